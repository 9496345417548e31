// The sheet winding: points and handles, editing, containment, undo, drawing and its file block.
#include "tools/sheets/SheetWinding.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "corelib/data/TextUtilities.h"
#include "corelib/host/File.h"
#include "corelib/parse/Lexer.h"
#include "renderer/Image.h"
#include "renderer/RenderSystem.h"
#include "tools/common/QGL.h"
#include "tools/common/ToolLib.h"
#include "tools/edkit/GLUtility.h"

using zuUtility::zuPropertyInfo;

ZU_DEFINE_CREATABLE_CLASS(zuSheetWinding, "zuSheetWinding", "zuSerializable");
ZU_SHEET_DEFINE_POOLED(zuSheetWinding)

namespace {

// The range is text for the slider, while ChangeSortLevel clamps with its own constants, so a
// change to one needs a matching change to the other.
const zuPropertyInfo::metaData_t sortLevelMeta[] = {
    {"range", "-4|4"}, {"digits", "0"}, {"step", "1"}, {"commitOnScroll", ""}, {nullptr, nullptr}};
zuPropertyInfo sortLevelInfo("sortLevel", "slider", zuProperties::PT_INT, "View/Sort",
                             "Specifies the order of drawing and selection.", sortLevelMeta);

// A reader's failure inside one winding block.
struct zuParseException {};

}  // namespace

// With a render system the bits go through it. Without one, just two cases are set directly: alpha
// blending, and no blending for whatever other bits are passed.
void zuSheetGLState(uint32_t stateBits) {
  if (kyRenderSystem* rs = zuToolLib::import.renderSystem) {
    rs->GL_State(stateBits);
    return;
  }
  const auto& gl = qgl.gl;
  // A null glEnable stands for GL functions that are not loaded; the others used below are not
  // tested separately.
  if (!gl.glEnable) return;
  if (stateBits == SHEET_STATE_ALPHA_BLEND) {
    gl.glEnable(GL_BLEND);
    gl.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.glDepthFunc(GL_LEQUAL);
  } else {
    gl.glDisable(GL_BLEND);
    gl.glDepthFunc(GL_ALWAYS);
  }
}

// Numbers are formatted one at a time so that a "-0" can be caught and written as "0"; the pair
// "-0" and "3" becomes "0 3".
kyStr zuSheetNumbers(const float* values, int count) {
  kyStr out;
  for (int i = 0; i < count; i++) {
    const char* number = kyStr::FloatArrayToString(&values[i], 1, 2);
    if (i > 0) out += " ";
    out += std::strcmp(number, "-0") == 0 ? "0" : number;
  }
  return out;
}

// List walks get from a node back to its handle through the owner, so both nodes need it before
// they are linked.
zuSheetPointHandle::zuSheetPointHandle() {
  handleNode.SetOwner(this);
  selectedNode.SetOwner(this);
}

zuSheetWinding::zuSheetWinding() {
  for (kyLinkList<zuSheetWinding>& link : links) link.SetOwner(this);
  BindProperties();
}

// List links, handles, point selection and undo records are not taken from the source. Adding the
// points one by one gives the copy handles that point into its own arrays.
zuSheetWinding::zuSheetWinding(const zuSheetWinding& other) : zuEditable(other), sortLevel(other.sortLevel) {
  for (kyLinkList<zuSheetWinding>& link : links) link.SetOwner(this);
  BindProperties();
  for (int i = 0; i < other.points.GetNumPoints(); i++) AddPoint(other.points.p[i], other.points.st[i]);
}

zuSheetWinding::~zuSheetWinding() {
  ClearPoints();
  for (int i = 0; i < numLinks; i++) links[i].Remove();
}

zuUtility::zuClass* zuSheetWinding::Clone() const { return new zuSheetWinding(*this); }

void zuSheetWinding::BindProperties() { AddProperty(sortLevelInfo, "sortLevel", sortLevel); }

// A point beyond MAX_POINTS_ON_WINDING_2D is dropped without a message, so callers that care must
// check the count themselves.
void zuSheetWinding::AddPoint(const kyVec2& xy, const kyVec2& st) {
  const int n = points.GetNumPoints();
  if (n >= MAX_POINTS_ON_WINDING_2D) return;
  points.SetNumPoints(n + 1);
  points.p[n] = xy;
  points.st[n] = st;
  AddHandle(n);
}

// The winding owns the handle, and ClearHandles deletes it. Appending at the end keeps the handle
// list in point order, which RemoveSelectedPoints relies on when it collects the remaining points.
void zuSheetWinding::AddHandle(int index) {
  zuSheetPointHandle* handle = new zuSheetPointHandle();
  handle->index = index;
  handle->xy = &points.p[index];
  handle->st = &points.st[index];
  handle->handleNode.AddToEnd(handles);
}

void zuSheetWinding::ClearHandles() {
  // Unlinking the first handle makes the next one first, so the loop ends when the list is empty.
  // Both nodes leave their lists before the delete, or those lists would point at freed memory.
  while (zuSheetPointHandle* handle = handles.Next()) {
    handle->selectedNode.Remove();
    handle->handleNode.Remove();
    delete handle;
  }
  selectedPoints.Clear();
}

void zuSheetWinding::ClearPoints() {
  ClearHandles();
  points.SetNumPoints(0);
}

// Needed when points change places or handles no longer match them. The point selection is lost,
// so Transform notes it beforehand and selects again afterwards.
void zuSheetWinding::RebuildPointHandles() {
  ClearHandles();
  for (int i = 0; i < points.GetNumPoints(); i++) AddHandle(i);
}

// The old points are emptied first, so callers pass arrays separate from the winding's own.
void zuSheetWinding::SetPoints(const kyVec2* xy, const kyVec2* st, int count) {
  ClearPoints();
  for (int i = 0; i < count; i++) AddPoint(xy[i], st[i]);
}

// Also true for an empty winding, since 0 equals 0; Transform therefore tests the point count as
// well.
bool zuSheetWinding::AllPointsSelected() const { return selectedPoints.Num() == handles.Num(); }

void zuSheetWinding::SelectPoint(int i) {
  for (zuSheetPointHandle* h = handles.Next(); h; h = h->handleNode.Next()) {
    if (h->index == i && !h->IsSelected()) h->selectedNode.AddToEnd(selectedPoints);
  }
}

// Points on the border count as inside. Points selected earlier stay selected but are not counted,
// and min must not exceed max on either axis or nothing matches.
int zuSheetWinding::SelectPointsInRect(const kyVec2& min, const kyVec2& max) {
  int added = 0;
  for (zuSheetPointHandle* h = handles.Next(); h; h = h->handleNode.Next()) {
    const kyVec2& p = *h->xy;
    if (!h->IsSelected() && p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y) {
      h->selectedNode.AddToEnd(selectedPoints);
      added++;
    }
  }
  return added;
}

namespace {
bool IsNear(const kyVec2& p, const kyVec2& q, float zoom) {
  // The reach shrinks as the zoom grows: 2 units at zoom 2, 8 units at zoom 0.5. Zoom must be
  // above zero.
  const float reach = 4.0f / zoom;
  return std::fabs(p.x - q.x) < reach && std::fabs(p.y - q.y) < reach;
}
}  // namespace

// Handles out of reach lose their highlight in the same pass, so no separate clearing is needed.
int zuSheetWinding::HighlightPointsNear(const kyVec2& p, float zoom) {
  int set = 0;
  for (zuSheetPointHandle* h = handles.Next(); h; h = h->handleNode.Next()) {
    if (IsNear(p, *h->xy, zoom)) {
      h->flags |= zuSheetPointHandle::HIGHLIGHTED;
      set++;
    } else {
      h->flags &= ~zuSheetPointHandle::HIGHLIGHTED;
    }
  }
  return set;
}

int zuSheetWinding::TogglePointsNear(const kyVec2& p, float zoom) {
  int toggled = 0;
  // The next handle is taken before a toggle moves this one's selection node.
  for (zuSheetPointHandle* h = handles.Next(); h; h = h->handleNode.Next()) {
    if (!IsNear(p, *h->xy, zoom)) continue;
    if (h->IsSelected()) {
      // The walk follows handleNode, so moving selectedNode in or out of the selection does not
      // disturb it.
      h->selectedNode.Remove();
    } else {
      h->selectedNode.AddToEnd(selectedPoints);
    }
    toggled++;
  }
  return toggled;
}

// Selected points take precedence over a selected winding: with one of four points selected, just
// that one is edited. With neither selected, nothing happens.
template <class F>
void zuSheetWinding::ForEditedPoints(F&& f) {
  if (HasSelectedPoints()) {
    for (zuSheetPointHandle* h = selectedPoints.Next(); h; h = h->selectedNode.Next()) f(*h->xy);
  } else if (IsSelected()) {
    for (int i = 0; i < points.GetNumPoints(); i++) f(points.p[i]);
  }
}

void zuSheetWinding::MovePoints(const kyVec2& delta) {
  ForEditedPoints([&](kyVec2& p) { p += delta; });
}

void zuSheetWinding::SnapPoints(int gridSize) {
  const float g = static_cast<float>(gridSize);
  // A zero grid would divide by zero below.
  if (g == 0.0f) return;
  ForEditedPoints([&](kyVec2& p) {
    // Rounds to the nearest multiple, with halves going up: on a grid of 8, 13 gives floor(2.125)
    // = 2 and so 16, while -12 gives floor(-1.0) = -1 and so -8.
    p.x = g * std::floor(p.x / g + 0.5f);
    p.y = g * std::floor(p.y / g + 0.5f);
  });
}

void zuSheetWinding::Transform(const kyMat2& m) {
  const int n = points.GetNumPoints();
  // Unlike MovePoints, this works on the whole winding or not at all: a partial point selection
  // counts for nothing unless the winding itself is selected.
  if (!IsSelected() && !(n > 0 && AllPointsSelected())) return;
  const kyVec2 c = points.GetCenter();
  for (int i = 0; i < n; i++) {
    const kyVec2 d = points.p[i] - c;
    points.p[i] = kyVec2(m[0][0] * d.x + m[0][1] * d.y + c.x, m[1][0] * d.x + m[1][1] * d.y + c.y);
  }
  // The sign of the determinant tells a mirror from a rotation: flipping x gives -1 * 1 - 0 = -1
  // and goes on, a rotation gives 1 and is done.
  if (m[0][0] * m[1][1] - m[0][1] * m[1][0] >= 0.0f) return;
  // A mirror turns the winding around; reversed, it stays a winding that contains and samples.
  int selected[MAX_POINTS_ON_WINDING_2D];
  int numSelected = 0;
  for (zuSheetPointHandle* h = selectedPoints.Next(); h; h = h->selectedNode.Next()) {
    // Noted as the index after reversal, because the rebuild below deletes the handles. Of four
    // points, selected point 1 becomes point 2.
    selected[numSelected++] = n - 1 - h->index;
  }
  for (int i = 0; i < n / 2; i++) {
    std::swap(points.p[i], points.p[n - 1 - i]);
    // Image coordinates move along with their points, so the image stays attached to the same
    // corners.
    std::swap(points.st[i], points.st[n - 1 - i]);
  }
  RebuildPointHandles();
  for (int i = 0; i < numSelected; i++) SelectPoint(selected[i]);
}

// Stepping past either limit leaves the level at that limit.
void zuSheetWinding::ChangeSortLevel(int delta) {
  int level = sortLevel.Get() + delta;
  level = level < MIN_SORT_LEVEL ? MIN_SORT_LEVEL : level > MAX_SORT_LEVEL ? MAX_SORT_LEVEL : level;
  sortLevel.Set(level);
}

// The class list link is kept, so the winding still belongs to the document. Unhide clears just
// the flag and does not bring back the selection.
void zuSheetWinding::Hide() {
  flags |= FLAG_HIDDEN;
  selectedPoints.Clear();
  links[LINK_SELECTION].Remove();
  links[LINK_PICK].Remove();
}

void zuSheetWinding::Unhide() { flags &= ~FLAG_HIDDEN; }

void zuSheetWinding::UnlinkFromLists() {
  for (int i = 0; i < numLinks; i++) links[i].Remove();
}

void zuSheetWinding::SlicePoints(const kyVec2& start, const kyVec2& end) {
  const int n = points.GetNumPoints();
  if (n >= MAX_POINTS_ON_WINDING_2D) return;
  kyVec2 xy[MAX_POINTS_ON_WINDING_2D], st[MAX_POINTS_ON_WINDING_2D];
  int count = 0;
  const kyVec2 D = end - start;
  for (int i = 0; i < n; i++) {
    if (count == MAX_POINTS_ON_WINDING_2D) continue;
    xy[count] = points.p[i];
    st[count++] = points.st[i];
    if (count == MAX_POINTS_ON_WINDING_2D) continue;
    const int j = (i + 1) % n;
    const kyVec2 E = points.p[j] - points.p[i];
    // This is the cross product of edge and slice; close to zero they run parallel, and dividing
    // by it would give no usable crossing.
    const float den = E.y * D.x - D.y * E.x;
    if (std::fabs(den) < 0.001f) continue;
    const kyVec2 W = start - points.p[i];
    // u is the position along the slice and t along the edge; a crossing needs both within 0 to 1.
    // For the edge (0,0)-(10,0) and the slice (4,-5)-(4,5), den is -100, u is 0.5 and t is 0.4,
    // which adds the point (4,0).
    const float u = (E.x * W.y - E.y * W.x) / den;
    const float t = (D.x * W.y - D.y * W.x) / den;
    if (u >= 0.0f && u <= 1.0f && t >= 0.0f && t <= 1.0f) {
      xy[count] = points.p[i] + E * t;
      // The new point takes its image coordinates from the same fraction of the edge, so the image
      // does not shift along it.
      st[count++] = points.st[i] + (points.st[j] - points.st[i]) * t;
    }
  }
  SetPoints(xy, st, count);
}

void zuSheetWinding::RemoveSelectedPoints() {
  // With no point left the winding is kept but empty; it is not deleted here.
  if (AllPointsSelected()) {
    ClearPoints();
    return;
  }
  kyVec2 xy[MAX_POINTS_ON_WINDING_2D], st[MAX_POINTS_ON_WINDING_2D];
  int count = 0;
  for (zuSheetPointHandle* h = handles.Next(); h; h = h->handleNode.Next()) {
    if (!h->IsSelected()) {
      xy[count] = *h->xy;
      st[count++] = *h->st;
    }
  }
  // Fewer than three points would not enclose an area, so the removal is refused and the selection
  // stays: two of four points cannot be removed, one can.
  if (count < 3) return;
  SetPoints(xy, st, count);
}

bool zuSheetWinding::ContainsPoint(const kyVec2& p, float epsilon) const { return points.PointInside(p, epsilon); }

// Looks for the first point that differs from point 0, then for one off the line through both. For
// (0,0), (0,0), (4,0), (4,3) that is point 2, then 4 * 3 - 0 * 4 = 12, so true. Empty windings and
// windings whose points coincide give false.
bool zuSheetWinding::SpansArea() const {
  const int n = points.GetNumPoints();
  int second = 1;
  while (second < n && points.p[second] == points.p[0]) second++;
  for (int i = second + 1; i < n; i++) {
    const kyVec2 a = points.p[second] - points.p[0], b = points.p[i] - points.p[0];
    if (a.x * b.y - a.y * b.x != 0.0f) return true;
  }
  return false;
}

// The low corner of the bounds, which need not be a point of the winding: (0,5), (5,0), (5,5)
// gives (0,0).
kyVec2 zuSheetWinding::GetOrigin() const {
  kyVec2 bounds[2];
  points.GetBounds(bounds);
  return bounds[0];
}

void zuSheetWinding::DrawPointHandles() const {
  const auto& gl = qgl.gl;
  if (!gl.glBegin) return;
  gl.glPointSize(6.0f);
  gl.glBegin(GL_POINTS);
  for (zuSheetPointHandle* h = handles.Next(); h; h = h->handleNode.Next()) {
    if (h->IsSelected()) {
      gl.glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
    } else if (h->flags & zuSheetPointHandle::HIGHLIGHTED) {
      gl.glColor4f(0.4f, 0.7f, 1.0f, 1.0f);
    } else {
      gl.glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    }
    gl.glVertex2f(h->xy->x, h->xy->y);
  }
  gl.glEnd();
}

void zuSheetWinding::Draw(unsigned int font) {
  const auto& gl = qgl.gl;
  if (IsHidden() || !gl.glBegin) return;
  // A texture still bound would colour the lines and handles drawn below.
  if (zuToolLib::import.imageManager) zuToolLib::import.imageManager->UnbindCurrentUnit();
  zuSheetGLState(SHEET_STATE_NO_BLEND);
  if (IsSelected()) {
    gl.glLineWidth(2.0f);
    gl.glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
    // The points are passed as one run of floats, which needs x and y to lie next to each other
    // throughout the array.
    zuUtility::GL::Winding(points.p[0].ToFloatPtr(), points.GetNumPoints());
    for (zuSheetPointHandle* h = handles.Next(); h; h = h->handleNode.Next()) {
      zuUtility::GL::PrintString(font, h->xy->x, h->xy->y, zuSheetNumbers(h->st->ToFloatPtr(), 2).c_str());
    }
  }
  DrawPointHandles();
}

bool zuSheetWinding::Save(kyFile* file) {
  zuTextUtilities* text = zuTextUtilities::GetInstance();
  // The property table is refused before anything of the block is written.
  kyFile_Memory table;
  // The writer keeps indent levels per file, so this local file is forgotten before use and on
  // both ways out; a later file at the same address would otherwise inherit its level.
  text->ForgetFile(&table);
  // Gives the table the level it will have inside the block: one deeper than the target file, so
  // level 2 there means three indents here.
  for (int i = 0; i < text->GetIndentLevel(file) + 1; i++) text->Indent(&table);
  if (!WritePropertyTable(&table)) {
    text->ForgetFile(&table);
    return false;
  }
  text->ForgetFile(&table);
  // The block opens with the class name, by which the document reader creates the right class
  // before calling Load.
  text->Write(file, GetClassname(), true);
  text->Write(file, " {\n", false);
  text->Indent(file);
  // Copied as raw bytes, since the text already carries its indentation.
  if (table.Length() > 0) file->Write(table.GetDataPtr(), table.Length());
  text->Write(file, "winding {\n", true);
  text->Indent(file);
  for (int i = 0; i < points.GetNumPoints(); i++) {
    kyStr line;
    line.Format("( %s ) ( %s )\n", zuSheetNumbers(points.p[i].ToFloatPtr(), 2).c_str(),
                zuSheetNumbers(points.st[i].ToFloatPtr(), 2).c_str());
    text->Write(file, line.c_str(), true);
  }
  text->Unindent(file);
  text->Write(file, "}\n", true);
  text->Unindent(file);
  text->Write(file, "}\n", true);
  return true;
}

// The caller has already read the class name, so reading starts at the opening brace. On failure
// the winding is left without points, and the caller decides whether to delete it.
bool zuSheetWinding::Load(kyLexer& lexer) {
  ClearPoints();
  if (!lexer.ExpectTokenString("{")) return false;
  try {
    kyToken token;
    while (lexer.ReadToken(&token)) {
      if (token == "}") return true;
      if (token.CompareNoCase("propertyTable") == 0) {
        if (!ReadPropertyTable(lexer)) throw zuParseException();
      } else if (token.CompareNoCase("winding") == 0) {
        if (!lexer.ExpectTokenString("{")) throw zuParseException();
        while (lexer.ReadToken(&token)) {
          if (token == "}") break;
          // This token is the opening bracket of the next point, which the matrix read expects to
          // find itself.
          lexer.UnreadToken(&token);
          kyVec2 xy(0.0f, 0.0f), st(0.0f, 0.0f);
          // A number the matrix read could not take is an error it reports and reads past.
          if (!lexer.Parse1DMatrix(2, xy.ToFloatPtr()) || lexer.HadError()) {
            lexer.Error("zuSheetWinding::Load: failed to parse xy of winding point");
            throw zuParseException();
          }
          if (!lexer.Parse1DMatrix(2, st.ToFloatPtr()) || lexer.HadError()) {
            lexer.Error("zuSheetWinding::Load: failed to parse st of winding point");
            throw zuParseException();
          }
          AddPoint(xy, st);
        }
      }
      // Any other word is passed over by itself.
    }
    return true;
  } catch (const zuParseException&) {
    ClearPoints();
    return false;
  }
}

// A node in no list is its own head, so a winding that was unlinked when recorded stays unlinked.
// Otherwise it goes to the end of the list, not to its former place.
void zuSheetWinding::Relink(kyLinkList<zuSheetWinding>& link, kyLinkList<zuSheetWinding>* head) {
  link.Remove();
  if (head != &link) link.AddToEnd(*head);
}

void zuSheetWinding::SaveUndoState(int key, int undoFlags) {
  // Creates the record if the key is new; a second call with the same key adds to it, overwriting
  // just the parts its flags name.
  undoState_t& state = undoStates[key];
  if (undoFlags & SHEET_UNDO_POINTS) {
    state.numPoints = points.GetNumPoints();
    for (int i = 0; i < state.numPoints; i++) {
      state.xy[i] = points.p[i];
      state.st[i] = points.st[i];
    }
  }
  if (undoFlags & (SHEET_UNDO_CLASS_LIST | SHEET_UNDO_SELECTION)) {
    // Pointers to the list heads are stored, not copies, so the lists must outlive the record.
    state.classHead = links[LINK_CLASS].ListHead();
    state.selectionHead = links[LINK_SELECTION].ListHead();
  }
}

void zuSheetWinding::RestoreUndoState(int key, int undoFlags) {
  auto it = undoStates.find(key);
  if (it == undoStates.end()) return;
  const undoState_t& state = it->second;
  // A negative count marks a record without points, while 0 is a recorded empty winding and
  // empties this one. Restoring points also drops the point selection, as the handles are made
  // anew.
  if ((undoFlags & SHEET_UNDO_POINTS) && state.numPoints >= 0) SetPoints(state.xy, state.st, state.numPoints);
  if ((undoFlags & (SHEET_UNDO_CLASS_LIST | SHEET_UNDO_SELECTION)) && state.classHead) {
    Relink(links[LINK_CLASS], state.classHead);
  }
  // Depends on whether a head was recorded, not on the flags passed in.
  if (state.selectionHead) Relink(links[LINK_SELECTION], state.selectionHead);
}

// An unknown key is ignored.
void zuSheetWinding::ForgetUndoState(int key, int) { undoStates.erase(key); }
