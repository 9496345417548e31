// The sheet document window: its messages, mouse editing, selection commands and drawing.
#include "tools/sheets/SheetWnd.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "renderer/Image.h"
#include "renderer/RenderSystem.h"
#include "tools/common/QGL.h"
#include "tools/common/ToolLib.h"
#include "tools/edkit/GLUtility.h"
#include "tools/edkit/Module.h"
#include "tools/edkit/PropertyDialog.h"
#include "tools/sheets/SheetDocumentProperties.h"

zuSheetEditorContext CSheetWnd::editor;
bool CSheetWnd::compileScansWholeSheet = false;
// Shared by the sheet windows: 0 means not set up yet, so the first window's OnCreate makes the
// font and later windows reuse it.
unsigned int CSheetWnd::font = 0;

namespace {

constexpr int CULL_TWO_SIDED = 2;
// Styles of the window library that only this window passes.
constexpr DWORD WS_EX_TOOLWINDOW_STYLE = 0x00000080;
constexpr UINT MK_MIDDLE_BUTTON = 0x10;

// Null when the host gives no render system, so callers must test the result.
kyRenderSystem* RenderSystem() { return zuToolLib::import.renderSystem; }

}  // namespace

// ---- the class map

zuSheetClassMap::list_t& zuSheetClassMap::FindOrInsert(const zuUtility::zuClass::typeInfo_t* type) {
  // Each list is allocated on its own, so its head keeps its address when entries grows. Windings
  // link to these heads and their undo states store pointers to them.
  if (list_t* list = Find(type)) return *list;
  entries.emplace_back(type, std::make_unique<list_t>());
  return *entries.back().second;
}

zuSheetClassMap::list_t* zuSheetClassMap::Find(const zuUtility::zuClass::typeInfo_t* type) const {
  for (const auto& entry : entries) {
    // Compares the exact type pointer: a derived winding class has a list of its own and is not
    // found under its base.
    if (entry.first == type) return entry.second.get();
  }
  return nullptr;
}

int zuSheetClassMap::NumWindings() const {
  int n = 0;
  for (const auto& entry : entries) n += entry.second->Num();
  return n;
}

void zuSheetClassMap::Clear() {
  // Deletes the windings but keeps the entries, so a list obtained earlier from FindOrInsert can
  // still be used.
  ForEach([](zuSheetWinding* w) { delete w; });
}

// ---- construction

CSheetWnd::CSheetWnd(CWnd* parentWnd) : snap(editor.tool) {
  className = "SheetWnd";
  undoManager.RegisterListener(this);
  // The properties must exist before CreateEx, because creating the window delivers messages to
  // this object while the constructor is still running, and the drawing code reads properties
  // without a null test.
  properties = static_cast<zuSheetDocumentProperties*>(zuUtility::CreateClassByName("zuSheetDocumentProperties"));
  if (!properties) properties = new zuSheetDocumentProperties();
  CreateEx(WS_EX_TOOLWINDOW_STYLE, "SheetWnd", "Untitled", WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_OVERLAPPEDWINDOW,
           CRect(0, 0, 512, 512), parentWnd, 0);
  displayFlags = SHOW_GRID | SHOW_GRID_NUMBERS;
  const kyVec2& size = properties->outputSize.Get();
  // Starts the view on the middle of the output: a 512 by 512 sheet gives (256, 256).
  viewCentre = kyVec2(size.x * 0.5f, size.y * 0.5f);
}

CSheetWnd::~CSheetWnd() {
  // The undo records point at the windings: they go first.
  undoManager.UnregisterListener(this);
  // The listener is already unregistered, so clearing the records cannot call OnUndoChanged on a
  // window that is being torn down.
  undoManager.Clear();
  Clear();
  // The dialog may be showing properties or windings of this sheet, so it is emptied before
  // properties is deleted.
  if (editor.propertyEditor) editor.propertyEditor->DeleteAllItems();
  delete properties;
  properties = nullptr;
  // Destroying the window here, while the object is still a CSheetWnd, lets this class's OnDestroy
  // run and release the device context.
  if (m_hWnd) DestroyWindow();
}

// Runs inside CreateEx. The device context taken here is kept until OnDestroy, and a return of -1
// makes the window creation fail.
int CSheetWnd::OnCreate(CREATESTRUCT* cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  dc = GetDC();
  if (zuToolLib::import.hostServices) zuToolLib::import.hostServices->PrepareWindowGL(dc->m_hDC);
  snap.OnCreate(this);
  if (font == 0) font = zuUtility::GL::SetupFont(dc, "system font,12,bold");
  RECT client;
  GetClientRect(&client);
  clientWidth = client.right - client.left;
  clientHeight = client.bottom - client.top;
  return 0;
}

void CSheetWnd::OnDestroy() {
  if (dc) ReleaseDC(dc);
  // OnPaint tests dc, so a null here stops any later GL drawing to the released context.
  dc = nullptr;
  CWnd::OnDestroy();
  snap.OnDestroy();
}

void CSheetWnd::OnClose() {
  if (editor.propertyEditor && editor.propertyEditor->IsItemSelected(properties)) {
    editor.propertyEditor->DeselectObject(properties);
  }
  // With a frame, the frame decides what becomes of the window. Without one, the default handling
  // destroys it.
  if (editor.frame) {
    editor.frame->OnSheetClose(this);
  } else {
    CWnd::OnClose();
  }
}

void CSheetWnd::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  clientWidth = cx;
  clientHeight = cy;
  Invalidate();
}

void CSheetWnd::OnEnterSizeMove() {
  CWnd::OnEnterSizeMove();
  snap.OnEnterSizeMove();
}

void CSheetWnd::OnSizing(UINT side, RECT* rect) {
  CWnd::OnSizing(side, rect);
  snap.OnSizing(side, rect);
}

void CSheetWnd::OnMoving(UINT side, RECT* rect) {
  CWnd::OnMoving(side, rect);
  snap.OnMoving(side, rect);
}

void CSheetWnd::OnActivate(UINT state, CWnd* other, BOOL minimized) {
  CWnd::OnActivate(state, other, minimized);
  // State 0 is deactivation; activation by click and by other means both reach the frame.
  if (state != 0 && editor.frame) editor.frame->OnSheetActivated(this);
}

void CSheetWnd::OnUndoChanged(zuUndo::zuUndoManager&) { Invalidate(); }

// ---- coordinates and lists

kyVec2 CSheetWnd::ClientToSheet(int px, int py) const {
  // Client y grows downwards and sheet y upwards, hence the flip with its one-pixel correction. In
  // a 512 by 512 client at zoom 1 with the view centre at (256, 256), the bottom left pixel (0,
  // 511) gives (0, 0) and the top left pixel (0, 0) gives (0, 511).
  const float w = static_cast<float>(clientWidth), h = static_cast<float>(clientHeight);
  return kyVec2((static_cast<float>(px) - w / 2.0f) / zoom + viewCentre.x,
                (h - static_cast<float>(py) - 1.0f - h / 2.0f) / zoom + viewCentre.y);
}

// A snapshot of the class lists, hidden windings included. Callers may unlink or refile windings
// while they loop over it, as DeleteSelection does.
std::vector<zuSheetWinding*> CSheetWnd::Windings() const {
  std::vector<zuSheetWinding*> out;
  classMap.ForEach([&](zuSheetWinding* w) { out.push_back(w); });
  return out;
}

// Also a snapshot, in the order of selection, so a loop over it survives changes to the selection
// list.
std::vector<zuSheetWinding*> CSheetWnd::SelectedWindings() const {
  std::vector<zuSheetWinding*> out;
  for (zuSheetWinding* w = selection.Next(); w; w = w->GetLink(zuSheetWinding::LINK_SELECTION).Next()) {
    out.push_back(w);
  }
  return out;
}

// Rebuilds list through the given link of each winding, ordered by sort level. In both directions
// a winding goes in before those of equal level already placed: levels A0, B1, C0 come out as C,
// A, B ascending and as B, C, A descending.
void CSheetWnd::SortInto(kyLinkList<zuSheetWinding>& list, int link, bool ascending,
                         const std::vector<zuSheetWinding*>& windings) {
  list.Clear();
  std::vector<zuSheetWinding*> sorted;
  for (zuSheetWinding* w : windings) {
    const int level = w->GetSortLevel();
    auto at = std::find_if(sorted.begin(), sorted.end(), [&](zuSheetWinding* o) {
      return ascending ? o->GetSortLevel() >= level : o->GetSortLevel() <= level;
    });
    sorted.insert(at, w);
  }
  for (zuSheetWinding* w : sorted) w->GetLink(link).AddToEnd(list);
}

// Files the winding under its exact class. The sheet owns it from here on, as Clear deletes what
// the class map holds. The class link serves both the map and the deleted list, so a winding is in
// one or the other.
void CSheetWnd::AddWinding(zuSheetWinding* winding) {
  if (!winding) return;
  winding->GetLink(zuSheetWinding::LINK_CLASS).AddToEnd(classMap.FindOrInsert(&winding->GetType()));
}

// The first loop ends only because deleting a winding also takes it off the deleted list;
// otherwise Next would return the same pointer again.
void CSheetWnd::Clear() {
  while (zuSheetWinding* w = deleted.Next()) delete w;
  classMap.Clear();
}

// ---- titles and properties

void CSheetWnd::UpdateTitle() {
  kyStr title;
  title.Format("%s - Atlas Sheet%s", fileName.c_str(), modified ? "*" : "");
  SetWindowText(title.c_str());
  if (editor.frame) editor.frame->RefreshTitle();
}

void CSheetWnd::SetModified() {
  modified = true;
  Invalidate();
  UpdateTitle();
}

void CSheetWnd::ShowDocumentProperties() {
  CPropertyDialog* dialog = editor.propertyEditor;
  if (!dialog) return;
  dialog->ShowWindow(SW_SHOWNORMAL);
  // Emptied first, so the dialog shows the document's properties alone and not mixed with those of
  // selected windings.
  dialog->DeleteAllItems();
  dialog->SelectObject(properties);
  dialog->LoadChangesFromObjects();
}

// ---- selection and editing

void CSheetWnd::Select(zuSheetWinding* winding) {
  // Membership of this list is the selected state itself, as IsSelected only asks the link. The
  // property dialog is kept in step here and in ToggleSelected.
  winding->GetLink(zuSheetWinding::LINK_SELECTION).AddToEnd(selection);
  if (editor.propertyEditor) editor.propertyEditor->SelectObject(winding);
}

void CSheetWnd::ToggleSelected(zuSheetWinding* winding) {
  if (winding->IsSelected()) {
    winding->GetLink(zuSheetWinding::LINK_SELECTION).Remove();
    if (editor.propertyEditor) editor.propertyEditor->DeselectObject(winding);
  } else {
    Select(winding);
  }
}

// Acts on the first winding in list order that is hit, so the caller's ordering decides which of
// several overlapping windings wins. A winding's point handles are tried before its area, which
// lets a corner be picked without toggling the whole polygon.
bool CSheetWnd::Pick(kyLinkList<zuSheetWinding>& list, int link, const kyVec2& p) {
  for (zuSheetWinding* w = list.Next(); w; w = w->GetLink(link).Next()) {
    if (w->TogglePointsNear(p, zoom) > 0) {
      pickedHandle = true;
      return true;
    }
    if (w->ContainsPoint(p, 0.0f)) {
      // When list is the selection itself, the toggle takes w out of the list being walked, so the
      // walk has to stop here.
      ToggleSelected(w);
      return true;
    }
  }
  return pickedHandle;
}

zuSheetWinding* CSheetWnd::NewWinding(const zuUtility::zuClass::typeInfo_t* type, const kyVec2* where) {
  // This check is what makes the static_cast below valid.
  if (!type || !type->IsType(zuSheetWinding::Type)) return nullptr;
  kyVec2 p;
  if (where) {
    p = *where;
  } else {
    zuEdKitModule* module = zuEdKitModule::Current();
    POINT cursor = module ? module->cursor : POINT{0, 0};
    // The module's cursor is in screen coordinates; without a module the screen's corner stands
    // in, and a result off the sheet is centred below.
    ScreenToClient(&cursor);
    p = ClientToSheet(cursor.x, cursor.y);
  }
  const float g = static_cast<float>(gridSize);
  // Rounds to the nearest grid point: with a grid of 16, x = 25 gives floor(1.5625 + 0.5) = 2, so
  // 32. A grid of 0 leaves p as it is.
  if (g > 0.0f) p = kyVec2(g * std::floor(p.x / g + 0.5f), g * std::floor(p.y / g + 0.5f));
  const kyVec2& size = properties->outputSize.Get();
  // Tested after snapping and with the edges included. Written as a negation so that a NaN
  // coordinate also ends up in the centre.
  if (!(p.x >= 0.0f && p.x <= size.x && p.y >= 0.0f && p.y <= size.y)) p = kyVec2(size.x / 2.0f, size.y / 2.0f);
  zuUtility::zuClass* made = zuUtility::CreateClassByName(type->className);
  if (!made) return nullptr;
  zuSheetWinding* winding = static_cast<zuSheetWinding*>(made);
  // The winding is filed as deleted before its class list is recorded, so the state stored for
  // undo is the one in which it is not on the sheet. AddWinding then moves the link to the class
  // map.
  winding->GetLink(zuSheetWinding::LINK_CLASS).AddToEnd(deleted);
  const zuUndo::undoSession_t session = undoManager.BeginSession("New winding");
  undoManager.Record(session, winding, SHEET_UNDO_CLASS_LIST);
  undoManager.EndSession(session);
  DeselectAll();
  AddWinding(winding);
  if (editor.propertyEditor) editor.propertyEditor->DeleteAllItems();
  // Selection must come before MovePoints, which leaves a winding alone when neither it nor any of
  // its points is selected. p acts as an offset: a point created at (0, 0) lands on p.
  Select(winding);
  winding->MovePoints(p);
  SetModified();
  return winding;
}

void CSheetWnd::DeleteSelection() {
  const zuUndo::undoSession_t session = undoManager.BeginSession("Delete selection");
  for (zuSheetWinding* w : Windings()) {
    // The points are recorded before they are removed. All windings are visited, because points
    // can be selected on a winding that is not selected itself.
    undoManager.Record(session, w, SHEET_UNDO_POINTS);
    w->DeleteSelectedPoints();
    // A winding left without points by the line above goes as well, even if it was not selected.
    if (w->IsSelected() || w->NumPoints() == 0) {
      undoManager.Record(session, w, SHEET_UNDO_SELECTION);
      if (editor.propertyEditor && editor.propertyEditor->IsItemSelected(w)) editor.propertyEditor->DeselectObject(w);
      w->UnlinkFromLists();
      // Kept on the deleted list instead of being freed, because undo records still point at it.
      // Clear frees it at the end.
      w->GetLink(zuSheetWinding::LINK_CLASS).AddToEnd(deleted);
    }
  }
  undoManager.EndSession(session);
  SetModified();
}

void CSheetWnd::CopySelection(zuSheetClassMap& clipboard) {
  // Everything is filed under the base type, whatever its class, so PasteClipboard has a single
  // list to look up. The clones belong to the clipboard and are added to what it already holds;
  // emptying it first is up to the caller.
  zuSheetClassMap::list_t& list = clipboard.FindOrInsert(&zuSheetWinding::Type);
  for (zuSheetWinding* w : SelectedWindings()) {
    zuSheetWinding* copy = static_cast<zuSheetWinding*>(w->Clone());
    if (copy) copy->GetLink(zuSheetWinding::LINK_CLASS).AddToEnd(list);
  }
}

void CSheetWnd::PasteClipboard(zuSheetClassMap& clipboard) {
  zuSheetClassMap::list_t* list = clipboard.Find(&zuSheetWinding::Type);
  if (!list || list->IsListEmpty()) return;
  DeselectAll();
  if (editor.propertyEditor) editor.propertyEditor->BeginChanges();
  for (zuSheetWinding* w = list->Next(); w; w = w->GetLink(zuSheetWinding::LINK_CLASS).Next()) {
    // Pastes a clone of the clipboard's clone, so the clipboard stays intact and can be pasted
    // again. AddWinding files the copy under its real class.
    zuSheetWinding* copy = static_cast<zuSheetWinding*>(w->Clone());
    if (!copy) continue;
    AddWinding(copy);
    Select(copy);
  }
  if (editor.propertyEditor) editor.propertyEditor->EndChanges();
  SetModified();
}

void CSheetWnd::DeselectAll() {
  // Clears the point selection of every winding, since points can be selected without their
  // winding being selected.
  for (zuSheetWinding* w : Windings()) w->DeselectPoints();
  selection.Clear();
  if (editor.propertyEditor) editor.propertyEditor->DeleteAllItems();
  Invalidate();
}

void CSheetWnd::MoveSelection(const kyVec2& delta) {
  const std::vector<zuSheetWinding*> all = Windings();
  // Every winding gets the call and decides for itself: its selected points move, else all its
  // points if it is selected, else nothing.
  for (zuSheetWinding* w : all) w->MovePoints(delta);
  if (!all.empty()) SetModified();
}

void CSheetWnd::SnapSelection() {
  for (zuSheetWinding* w : Windings()) w->SnapPoints(gridSize);
  SetModified();
}

// Opens a session that stays open during the drag; OnLButtonUp ends it. Only windings that a move
// can change are recorded, and this has to happen before the first move so that the old points are
// stored.
void CSheetWnd::BeginSelectionUndo(const char* name, int flags) {
  openSession = undoManager.BeginSession(name);
  for (zuSheetWinding* w : Windings()) {
    if (w->IsSelected() || w->HasSelectedPoints()) undoManager.Record(openSession, w, flags);
  }
}

void CSheetWnd::TransformSelection(const kyMat2& m) {
  for (zuSheetWinding* w : Windings()) w->Transform(m);
  SetModified();
}

void CSheetWnd::SortSelection(int delta) {
  for (zuSheetWinding* w : SelectedWindings()) w->ChangeSortLevel(delta);
  Invalidate();
}

void CSheetWnd::HideSelection() {
  for (zuSheetWinding* w : SelectedWindings()) w->Hide();
  // Hidden windings do not stay selected; the remaining selection, points included, is dropped
  // with them.
  DeselectAll();
  Invalidate();
}

void CSheetWnd::UnhideAll() {
  for (zuSheetWinding* w : Windings()) w->Unhide();
  Invalidate();
}

bool CSheetWnd::HasSelection() const {
  if (!selection.IsListEmpty()) return true;
  for (zuSheetWinding* w : Windings()) {
    if (w->HasSelectedPoints()) return true;
  }
  return false;
}

void CSheetWnd::CentreOnSelection() {
  // Starts with inverted bounds so the first point sets both corners. Points (0, 0) and (64, 32)
  // centre the view on (32, 16). A winding with just some points selected still counts with all
  // its points, and with nothing selected the view goes to (0, 0).
  kyVec2 lower(1e30f, 1e30f), upper(-1e30f, -1e30f);
  bool any = false;
  for (zuSheetWinding* w : Windings()) {
    if (!w->IsSelected() && !w->HasSelectedPoints()) continue;
    for (int i = 0; i < w->NumPoints(); i++) {
      const kyVec2& p = w->GetPoints().p[i];
      lower = kyVec2(std::min(lower.x, p.x), std::min(lower.y, p.y));
      upper = kyVec2(std::max(upper.x, p.x), std::max(upper.y, p.y));
      any = true;
    }
  }
  viewCentre = any ? (lower + upper) * 0.5f : kyVec2(0.0f, 0.0f);
  Invalidate();
}

// ---- the mouse

BOOL CSheetWnd::OnMouseWheel(UINT, short delta, CPoint) {
  // The factors are reciprocal, so one notch forward and one back return to the same zoom.
  // viewCentre is untouched, so the zoom is about the middle of the window, not the cursor.
  zoom *= delta < 0 ? 0.8f : 1.25f;
  Invalidate();
  return TRUE;
}

void CSheetWnd::OnRButtonDown(UINT, CPoint point) {
  // The anchor of the pan: OnMouseMove keeps putting the hidden cursor back here, so a drag is not
  // stopped by the edge of the screen.
  lastMouse = point;
  SetCapture();
  ShowCursor(FALSE);
}

void CSheetWnd::OnRButtonUp(UINT, CPoint) {
  ReleaseCapture();
  // ShowCursor changes a counter, and the cursor is visible once it is 0 or more; the loop raises
  // it that far however often it was hidden.
  while (ShowCursor(TRUE) < 0) {
  }
}

void CSheetWnd::OnLButtonDown(UINT flags, CPoint point) {
  CWnd::OnLButtonDown(flags, point);
  SetCapture();
  lastMouse = point;
  const kyVec2 p = ClientToSheet(point.x, point.y);
  // The slice begins with no length. Its start is not stored separately: it is lastMouse,
  // converted when needed.
  sliceEnd = p;
  pickedHandle = false;
  if (zuSystemUtilities::KeyDownSync(VK_MENU)) {
    rubberBand[0] = rubberBand[1] = p;
  } else if (flags & MK_SHIFT) {
    CPropertyDialog* dialog = editor.propertyEditor;
    if (dialog) dialog->BeginChanges();
    // Selected windings are tried first, so a click on overlapping windings deselects the selected
    // one before it could select another. If none is hit, all windings are tried from the highest
    // sort level down.
    if (!Pick(selection, zuSheetWinding::LINK_SELECTION, p)) {
      SortInto(picking, zuSheetWinding::LINK_PICK, false, Windings());
      Pick(picking, zuSheetWinding::LINK_PICK, p);
    }
    if (dialog) dialog->EndChanges();
  } else if (flags & MK_CONTROL) {
    slicing = true;
  } else {
    // The session is opened on the press, before it is known whether a move will follow.
    BeginSelectionUndo("Move selection", SHEET_UNDO_POINTS);
  }
  Invalidate();
}

void CSheetWnd::OnMouseMove(UINT flags, CPoint point) {
  CWnd::OnMouseMove(flags, point);
  // In sheet units but with y still pointing down, which is why the pan adds d.y and the move
  // negates q.y. At zoom 2 a shift of 10 pixels is 5 units.
  const kyVec2 d(static_cast<float>(point.x - lastMouse.x) / zoom, static_cast<float>(point.y - lastMouse.y) / zoom);
  // Also swallows the mouse message caused by SetCursorPos below, as the cursor is then exactly at
  // lastMouse.
  if (d.x == 0.0f && d.y == 0.0f) return;
  lastMovement = d;
  const bool alt = zuSystemUtilities::KeyDownSync(VK_MENU);
  const UINT buttons = flags & (MK_LBUTTON | MK_RBUTTON | MK_MIDDLE_BUTTON);
  const kyVec2 p = ClientToSheet(point.x, point.y);
  // Compares all the flags, so a pan needs the right button alone, without Shift or Ctrl.
  if (flags == MK_RBUTTON && !alt) {
    viewCentre.x -= d.x;
    viewCentre.y += d.y;
    POINT screen{lastMouse.x, lastMouse.y};
    ClientToScreen(&screen);
    SetCursorPos(screen.x, screen.y);
  } else if (buttons == 0) {
    for (zuSheetWinding* w : Windings()) w->HighlightPointsNear(p, zoom);
  } else if (flags == MK_LBUTTON && !alt) {
    const float g = static_cast<float>(gridSize);
    // Whole grid steps only. With a grid of 8 at zoom 2, 10 pixels are 5 units, 5 / 8 + 0.5 rounds
    // down to 1, and the selection moves by 8.
    const kyVec2 q(g * std::floor(d.x / g + 0.5f), g * std::floor(d.y / g + 0.5f));
    if (q.x != 0.0f || q.y != 0.0f) {
      MoveSelection(kyVec2(q.x, -q.y));
      // lastMouse advances by the step applied, not to the cursor, so the difference carries over.
      // In that example it advances 16 pixels, the next d.x is -3 and rounds to 0, and nothing
      // moves twice.
      lastMouse.x += static_cast<int>(zoom * q.x);
      lastMouse.y += static_cast<int>(zoom * q.y);
    }
  } else if ((flags & MK_LBUTTON) && alt) {
    rubberBand[1] = p;
  } else if (slicing) {
    sliceEnd = p;
  } else {
    return;
  }
  Invalidate();
  // Paints at once; a paint message would otherwise wait until the queue has no more input, and
  // the drag would lag.
  UpdateWindow();
}

void CSheetWnd::OnLButtonUp(UINT flags, CPoint point) {
  const kyVec2 size = rubberBand[1] - rubberBand[0];
  // Both sides need some extent, so a plain click, with equal corners, selects nothing.
  if (std::fabs(size.x) >= 0.001f && std::fabs(size.y) >= 0.001f) {
    // The band can be dragged in any direction, so the corners are sorted before the bounds test.
    const kyVec2 lower(std::min(rubberBand[0].x, rubberBand[1].x), std::min(rubberBand[0].y, rubberBand[1].y));
    const kyVec2 upper(std::max(rubberBand[0].x, rubberBand[1].x), std::max(rubberBand[0].y, rubberBand[1].y));
    for (zuSheetWinding* w : Windings()) w->SelectPointsInRect(lower, upper);
  }
  // Equal corners mean no band; DrawDocument makes the same size test before drawing it.
  rubberBand[0] = rubberBand[1] = kyVec2(0.0f, 0.0f);
  if (openSession != zuUndo::INVALID_UNDO_SESSION) {
    undoManager.EndSession(openSession);
    openSession = zuUndo::INVALID_UNDO_SESSION;
  }
  if (slicing) {
    const kyVec2 start = ClientToSheet(lastMouse.x, lastMouse.y);
    const zuUndo::undoSession_t session = undoManager.BeginSession("Slice selection");
    for (zuSheetWinding* w : Windings()) {
      // Recorded for each winding just before its slice, so the stored points are those without
      // the inserted ones.
      undoManager.Record(session, w, SHEET_UNDO_POINTS);
      w->Slice(start, sliceEnd);
    }
    undoManager.EndSession(session);
    slicing = false;
  }
  CWnd::OnLButtonUp(flags, point);
  Invalidate();
  ReleaseCapture();
}

// ---- drawing

void CSheetWnd::OnPaint() {
  zuToolHostServices* host = zuToolLib::import.hostServices;
  if (!host || !dc || !qgl.gl.glClear) {
    // The default handling validates the window's region, which stops Windows from sending the
    // paint message again and again.
    Default();
    return;
  }
  host->MakeCurrentGL(dc->m_hDC);
  if (kyRenderSystem* rs = RenderSystem()) rs->GL_SetDefaultState();
  PreDraw();
  DrawDocument();
  PostDraw();
  // A second end of the paint ends nothing more.
  host->FinishGL();
  // The host's own context is made current again, so its later GL calls do not go to this window.
  host->MakeCurrentGL(host->GetHostDC());
  invalid = false;
}

void CSheetWnd::DrawDocument() {
  const auto& gl = qgl.gl;
  kyRenderSystem* rs = RenderSystem();
  const int w = clientWidth, h = clientHeight;
  zuSheetGLState(SHEET_STATE_NO_BLEND);
  gl.glViewport(0, 0, w, h);
  gl.glScissor(0, 0, w, h);
  gl.glMatrixMode(GL_PROJECTION);
  gl.glLoadIdentity();
  // One sheet unit covers zoom pixels, matching ClientToSheet. A width of 512 at zoom 2 around x =
  // 256 shows 128 to 384.
  gl.glOrtho(viewCentre.x - static_cast<float>(w / 2) / zoom, viewCentre.x + static_cast<float>(w / 2) / zoom,
             viewCentre.y - static_cast<float>(h / 2) / zoom, viewCentre.y + static_cast<float>(h / 2) / zoom, -10, 10);
  gl.glMatrixMode(GL_MODELVIEW);
  gl.glLoadIdentity();
  const zuColor3& background = properties->gridBackground.Get();
  gl.glClearColor(background.r, background.g, background.b, 1.0f);
  gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  DrawGrid();

  if (rs) rs->GL_Cull(CULL_TWO_SIDED);
  // Called besides GL_Cull because that is skipped without a render system. Windings must show
  // whichever way their points turn.
  gl.glDisable(GL_CULL_FACE);
  std::vector<zuSheetWinding*> visible;
  for (zuSheetWinding* winding : Windings()) {
    if (!winding->IsHidden()) visible.push_back(winding);
  }
  // Ascending, so higher sort levels are drawn after lower ones; picking sorts the other way to
  // reach the highest first.
  SortInto(drawing, zuSheetWinding::LINK_DRAW, true, visible);
  for (zuSheetWinding* winding = drawing.Next(); winding; winding = winding->GetLink(zuSheetWinding::LINK_DRAW).Next()) {
    winding->Draw(font);
  }
  // Through the image manager, whose record of the unit's state stays true.
  if (zuToolLib::import.imageManager) {
    zuToolLib::import.imageManager->UnbindCurrentUnit();
  } else {
    gl.glDisable(GL_TEXTURE_2D);
  }

  if (slicing) {
    const kyVec2 start = ClientToSheet(lastMouse.x, lastMouse.y);
    gl.glColor4f(0.0f, 0.0f, 1.0f, 0.75f);
    gl.glBegin(GL_LINES);
    gl.glVertex2f(start.x, start.y);
    gl.glVertex2f(sliceEnd.x, sliceEnd.y);
    gl.glEnd();
  }
  zuSheetGLState(SHEET_STATE_ALPHA_BLEND);
  gl.glColor4f(1.0f, 0.5f, 0.0f, 1.0f);
  // The alternating bits of 0xAAAA, each repeated 3 times, give dashes of 3 pixels with gaps of 3.
  gl.glLineStipple(3, 0xAAAA);
  gl.glEnable(GL_LINE_STIPPLE);
  for (zuSheetWinding* winding : SelectedWindings()) {
    gl.glBegin(GL_LINE_LOOP);
    // The outline follows the handle list, so the handles must be in the order of the polygon's
    // points.
    for (zuSheetPointHandle* hnd = winding->GetHandles().Next(); hnd; hnd = hnd->handleNode.Next()) {
      gl.glVertex2f(hnd->xy->x, hnd->xy->y);
    }
    gl.glEnd();
  }
  gl.glDisable(GL_LINE_STIPPLE);
  const kyVec2 band = rubberBand[1] - rubberBand[0];
  if (std::fabs(band.x) >= 0.001f && std::fabs(band.y) >= 0.001f) {
    gl.glColor4f(0.0f, 0.0f, 1.0f, 0.25f);
    gl.glBegin(GL_POLYGON);
    gl.glVertex2f(rubberBand[0].x, rubberBand[0].y);
    gl.glVertex2f(rubberBand[0].x, rubberBand[1].y);
    gl.glVertex2f(rubberBand[1].x, rubberBand[1].y);
    gl.glVertex2f(rubberBand[1].x, rubberBand[0].y);
    gl.glEnd();
  }
  zuSheetGLState(SHEET_STATE_NO_BLEND);
  if (zuToolLib::import.hostServices) zuToolLib::import.hostServices->FinishGL();
}

void CSheetWnd::DrawGrid() {
  const auto& gl = qgl.gl;
  lastGrid = gridStats_t();
  const kyVec2& size = properties->outputSize.Get();
  // At least 1, as a step of 0 would keep the minor line loops below from ending.
  const float g = static_cast<float>(gridSize > 0 ? gridSize : 1);
  const float w2 = 0.5f * static_cast<float>(clientWidth) / zoom;
  const float h2 = 0.5f * static_cast<float>(clientHeight) / zoom;
  const float M = std::max(g, 64.0f);
  // The visible range is cut to the sheet, then widened to whole multiples of M. With a sheet 512
  // wide, a view from 106 to 406 and M = 64, the lines run from 64 to 448.
  float x0 = M * std::floor(std::max(viewCentre.x - w2, 0.0f) / M);
  const float x1 = M * std::ceil(std::min(viewCentre.x + w2, size.x) / M);
  float y0 = M * std::floor(std::max(viewCentre.y - h2, 0.0f) / M);
  const float y1 = M * std::ceil(std::min(viewCentre.y + h2, size.y) / M);
  float S = M;
  // Reached at zooms of about 0.1 and below. S becomes the smallest power of two that keeps major
  // lines at least 6.4 pixels apart: zoom 0.04 needs 160 units, so S is 256.
  if (6.4f / zoom >= 64.0f) {
    S = 1.0f;
    while (S < 6.4f / zoom) S *= 2.0f;
  }
  lastGrid.majorSpacing = S;
  gl.glLineWidth(1.0f);
  if (displayFlags & SHOW_GRID) {
    gl.glBegin(GL_LINES);
    // Minor lines are left out when they would be closer than 4 pixels.
    if (zoom > 0.1f && g * zoom >= 4.0f) {
      const zuColor3& minor = properties->gridMinor.Get();
      gl.glColor4f(minor.r, minor.g, minor.b, 1.0f);
      // Picks out multiples of M, where major lines go, provided M is a power of two: with M = 64
      // the mask is 63, and 128 & 63 is 0.
      const int mask = static_cast<int>(M) - 1;
      for (float x = x0; x < x1; x += g) {
        if ((static_cast<int>(x) & mask) == 0) continue;
        gl.glVertex2f(x, y0);
        gl.glVertex2f(x, y1);
        lastGrid.minorLines++;
      }
      for (float y = y0; y < y1; y += g) {
        if ((static_cast<int>(y) & mask) == 0) continue;
        gl.glVertex2f(x0, y);
        gl.glVertex2f(x1, y);
        lastGrid.minorLines++;
      }
    }
    const zuColor3& major = properties->gridMajor.Get();
    gl.glColor4f(major.r, major.g, major.b, 1.0f);
    // The end is included, so the sheet's far edge gets its line; the minor loops stop short of
    // it.
    for (float x = x0; x <= x1; x += S) {
      gl.glVertex2f(x, y0);
      gl.glVertex2f(x, y1);
      lastGrid.majorLines++;
    }
    for (float y = y0; y <= y1; y += S) {
      gl.glVertex2f(x0, y);
      gl.glVertex2f(x1, y);
      lastGrid.majorLines++;
    }
    gl.glEnd();
  }
  gl.glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  if (displayFlags & SHOW_GRID_NUMBERS) {
    const zuColor3& textColour = properties->gridText.Get();
    gl.glColor4f(textColour.r, textColour.g, textColour.b, 1.0f);
    kyStr label;
    float sx = S;
    bool grew = false;
    // Doubles the label spacing for each 0.25 that zoom is short of 0.7, so numbers do not run
    // into each other. Zoom 0.3 passes 0.3 and 0.55, two doublings, and S = 64 gives 256.
    for (float z = zoom; z > 0.0f && z < 0.7f; z += 0.25f) {
      sx *= 2.0f;
      grew = true;
    }
    // Steps back to a multiple of sx, so labels stay on the same coordinates while the view
    // scrolls: with x0 = 320 and sx = 256 the first label is at 256.
    if (grew && static_cast<int>(sx) != 0) x0 -= static_cast<float>(static_cast<int>(x0) % static_cast<int>(sx));
    for (float x = x0; x <= x1; x += sx) {
      label.Format("%0.f", std::fabs(x));
      zuUtility::GL::PrintString(font, x, viewCentre.y + h2 - 10.0f / zoom, label.c_str());
      zuUtility::GL::PrintString(font, x, viewCentre.y - h2 + 10.0f / zoom, label.c_str());
    }
    float sy = S;
    grew = false;
    // The limit is lower than for x, as stacked rows need less room than numbers side by side:
    // zoom 0.3 doubles once here.
    for (float z = zoom; z > 0.0f && z < 0.4f; z += 0.25f) {
      sy *= 2.0f;
      grew = true;
    }
    if (grew && static_cast<int>(sy) != 0) y0 -= static_cast<float>(static_cast<int>(y0) % static_cast<int>(sy));
    for (float y = y0; y <= y1; y += sy) {
      // Rows are numbered from the top although sheet y grows upwards: on a sheet 512 high, y =
      // 512 is labelled 0 and y = 0 is labelled 512.
      label.Format("%0.f", size.y - std::fabs(y));
      zuUtility::GL::PrintString(font, viewCentre.x - w2 + 5.0f, y, label.c_str());
      zuUtility::GL::PrintString(font, viewCentre.x + w2 - 25.0f / zoom, y, label.c_str());
    }
  }
}
