// The sheet editor's main frame: its documents (opening, saving, closing, the titles and tabs),
// the editing commands it hands to the active document, the batch compiles and the import from a
// material.
#include <string>

#include "corelib/host/Common.h"
#include "corelib/host/FileSystem.h"
#include "corelib/math/Math.h"
#include "corelib/text/Str.h"
#include "framework/decls/DeclManager.h"
#include "renderer/Image.h"
#include "renderer/Material.h"
#include "renderer/programs/DeclRenderProgram.h"
#include "tools/common/ToolLib.h"
#include "tools/edkit/GLUtility.h"
#include "tools/edkit/Module.h"
#include "tools/edkit/ToolDialogs.h"
#include "tools/sheetkit/AtlasFrame.h"
#include "tools/sheetkit/AtlasResources.h"
#include "tools/sheetkit/AtlasTool.h"
#include "tools/sheetkit/PropertyEditor.h"
#include "tools/sheetkit/WindowTabBar.h"
#include "tools/sheets/ImageWinding.h"
#include "tools/sheets/SheetWnd.h"

using namespace zuAtlasResources;

namespace {

const char* const CAPTION = "Atlas Texture Sheet Editor";

// The file part of a path without its extension.
std::string TabName(const kyStr& path) {
  // "atlas/gui/icons.atlas" gives "icons".
  kyStr name(kyStr::GetFileNamePart(path.c_str()));
  name.StripFileExtension();
  return name.c_str();
}

// The path with the extension "atlas": one after the last "." of the last component is replaced.
std::string WithAtlasExtension(const std::string& path) {
  kyStr named(path.c_str());
  // "icons" becomes "icons.atlas", but a dotted name loses its last part: "icons.v2" becomes
  // "icons.atlas" too.
  named.SetFileExtension("atlas");
  return named.c_str();
}

// A turn about the origin by that many degrees, counterclockwise: the sheet's y grows upwards, so
// a negative angle turns the way a clock's hands do on the screen.
kyMat2 Turn(float degrees) {
  const float t = degrees * kyMath::DEG2RAD;
  // For 90 degrees the entries are 0, -1, 1, 0; read as two rows, they take (1, 0) to (0, 1), a
  // counterclockwise quarter turn.
  return kyMat2(kyMath::Cos(t), -kyMath::Sin(t), kyMath::Sin(t), kyMath::Cos(t));
}

void AddAtlasFilter(CFileSystemBrowser& browser) {
  browser.AddFileFilter("atlas", va("Atlas Sheet files (*.%s)", "atlas"));
}

}  // namespace

// The frame owns the new document through the list. Neither the active document nor the tabs
// change here, so a caller has to see to both, as OpenDocument and the ID_FILE_NEW command do.
CSheetWnd* CAtlasFrame::NewDocument() {
  CSheetWnd* document = new CSheetWnd(this);
  document->ShowWindow(SW_SHOW);
  documents.Append(document);
  return document;
}

CSheetWnd* CAtlasFrame::OpenDocument(const char* path) {
  CSheetWnd* document = NewDocument();
  // The name has to be set first, because Load takes no path and works from the document's own
  // name.
  document->SetFileName(path);
  document->UpdateTitle();
  document->Load();
  if (document->IsPartlyLoaded()) {
    MessageBox(GetSafeHwnd(),
               va("'%s' was not read completely. Saving it replaces the file with what was read.", path),
               "Warning", MB_OK | MB_ICONWARNING);
  }
  active = document;
  RefreshTitleAndTabs();
  document->SetFocus();
  mru.AddFile(path, true);
  return document;
}

void CAtlasFrame::SetActiveDocument(CSheetWnd* document) {
  // Null is allowed: it gives the bare caption and no selected tab, and no window takes the focus.
  active = document;
  RefreshTitleAndTabs();
  if (document) {
    document->SetFocus();
  }
}

void CAtlasFrame::RefreshTitleAndTabs() {
  if (!active) {
    SetWindowText(CAPTION);
  } else if (active->GetFileName().Length() > 0) {
    SetWindowText(va("%s - %s", active->GetFileName().c_str(), CAPTION));
  } else {
    SetWindowText(va("Untitled - %s", CAPTION));
  }
  // There is no tab bar before OnCreate has made it or after OnDestroy. While a selection change
  // is under way the tabs must not be deleted and rebuilt beneath it, so only the caption is
  // refreshed then.
  if (!tabBar || tabBar->IsChangingSelection()) {
    return;
  }
  CWindowTabControl& tabs = tabBar->Tabs();
  tabs.DeleteAllItems();
  for (int i = 0; i < documents.Num(); i++) {
    // Tab i stands for documents[i] and carries its pointer. The text is a filler that the next
    // loop replaces.
    tabs.InsertItem(i, "sheet", reinterpret_cast<uintptr_t>(documents[i]));
  }
  // Stays -1 when there is no active document, which leaves no tab selected.
  int selected = -1;
  for (int i = 0; i < documents.Num(); i++) {
    const std::string name = documents[i]->GetFileName().Length() > 0 ? TabName(documents[i]->GetFileName()) : "unnamed";
    tabs.SetItemText(i, (name + (documents[i]->IsModified() ? "*" : "")).c_str());
    if (documents[i] == active) selected = i;
  }
  // The flag is up just for SetCurSel, so that a refresh set off by the selection change returns
  // early above and does not rebuild the tabs a second time.
  tabBar->SetChangingSelection(true);
  tabs.SetCurSel(selected);
  tabBar->SetChangingSelection(false);
}

bool CAtlasFrame::SaveDocument(CSheetWnd* document) {
  if (!document) {
    return false;
  }
  bool saved = false;
  if (document->GetFileName().Length() > 0) {
    // What was not read would be lost: the file stays as it is unless the user says otherwise.
    const bool replace =
        !document->IsPartlyLoaded() ||
        MessageBox(GetSafeHwnd(),
                   va("'%s' was not read completely when it was opened. Replace it with this sheet?",
                                 document->GetFileName().c_str()),
                   "Replace file?", MB_YESNO | MB_ICONQUESTION) == IDYES;
    // Save is not called when the user keeps the file. The result is then false, which also makes
    // CloseDocument leave the document open.
    saved = replace && document->Save();
  } else {
    saved = SaveDocumentAs(document);
  }
  zuSystemUtilities::Beep();
  return saved;
}

bool CAtlasFrame::SaveDocumentAs(CSheetWnd* document) {
  if (!document) {
    return false;
  }
  CFileSystemBrowser browser;
  browser.SetMode(CFileSystemBrowser::MODE_SAVE);
  browser.SetFlag(6);
  AddAtlasFilter(browser);
  browser.SetInitialFolder("/atlas/");
  if (browser.DoModal() != IDOK) {
    return false;
  }
  // The document takes the new name before it is written, since Save has no path argument. If the
  // save fails, the document keeps the new name.
  document->SetFileName(WithAtlasExtension(browser.GetFileName().Str()).c_str());
  document->UpdateTitle();
  return document->Save();
}

bool CAtlasFrame::CloseDocument(CSheetWnd* document) {
  const int index = documents.FindIndex(document);
  // A document that is not in the list counts as closed already. The pointer is only compared up
  // to here, not followed.
  if (index < 0) {
    return true;
  }
  if (document->IsModified()) {
    const kyStr name = document->GetFileName().Length() > 0 ? document->GetFileName() : kyStr("Untitled Sheet");
    const int answer = MessageBox(GetSafeHwnd(), va("Save changes to %s?", name.c_str()),
                                  "Save changes?", MB_YESNOCANCEL | MB_ICONQUESTION);
    // No goes on to close and drops the changes. Yes closes only when the save worked, so a
    // cancelled file dialog keeps the document open as Cancel does.
    if (answer == IDCANCEL || (answer == IDYES && !SaveDocument(document))) {
      return false;
    }
  }
  // The index is looked up again because the boxes above run message loops in which the list can
  // change. The document leaves the list before its window goes, so a refresh during the
  // destruction does not meet it.
  documents.RemoveIndex(documents.FindIndex(document));
  document->DestroyWindow();
  delete document;
  // The pointer is only compared after the delete. The last document in the list takes over: with
  // A, B and C open and A active, closing A makes C active.
  if (active == document) {
    active = documents.Num() > 0 ? documents[documents.Num() - 1] : nullptr;
  }
  RefreshTitleAndTabs();
  return true;
}

namespace {

// A document window asked to be closed; the window in lParam.
constexpr UINT WM_CLOSE_SHEET = WM_USER + 0x100;

}  // namespace

// The message carries a bare pointer and does not keep the document alive. The handler in
// MapDocumentCommands therefore looks it up in the list before using it, and a second request for
// the same window finds nothing to do.
void CAtlasFrame::OnSheetClose(CSheetWnd* sheet) { PostMessage(WM_CLOSE_SHEET, 0, reinterpret_cast<LPARAM>(sheet)); }

bool CAtlasFrame::CloseAllDocuments() {
  while (documents.Num() > 0) {
    // Each success takes the first document off the list, so the loop comes to an end; the first
    // refusal stops it with the rest still open.
    if (!CloseDocument(documents[0])) {
      return false;
    }
  }
  return true;
}

void CAtlasFrame::OpenWithBrowser() {
  CFileSystemBrowser browser;
  browser.SetMode(CFileSystemBrowser::MODE_OPEN);
  browser.SetFlag(5);
  AddAtlasFilter(browser);
  browser.SetInitialFolder("atlas");
  if (browser.DoModal() == IDOK) {
    OpenDocument(browser.GetFileName());
  }
}

// Needs an active document, which the callers get from withDocument. The undo step is begun before
// the selection changes, so that it can hold the state to go back to.
void CAtlasFrame::Transform(const kyMat2& m, const char* name) {
  active->BeginSelectionUndo(name, 1);
  active->TransformSelection(m);
}

// Wires the command ids to the active document. The handlers capture the frame and read active
// when they run, so one mapping serves whichever document is active at that moment.
void CAtlasFrame::MapDocumentCommands() {
  const auto document = [this](CCmdUI* ui) { ui->Enable(active != nullptr); };
  const auto selection = [this](CCmdUI* ui) { ui->Enable(active && active->HasSelection()); };
  const auto always = [](CCmdUI* ui) { ui->Enable(TRUE); };
  // Each command runs only on an active document; its update handler says when it is offered.
  const auto withDocument = [this](std::function<void(CSheetWnd*)> f) {
    // f is captured by value because the returned function outlives this call. The active document
    // is tested here as well as in the update handlers, since the command itself must not follow a
    // null pointer.
    return [this, f] {
      if (active) f(active);
    };
  };

  // NewDocument does not activate what it makes, so that is done here; this also adds the tab.
  MapCommand(ID_FILE_NEW, [this] { SetActiveDocument(NewDocument()); });
  MapUpdate(ID_FILE_NEW, ID_FILE_NEW, always);
  MapCommand(ID_FILE_OPEN, [this] { OpenWithBrowser(); });
  MapCommand(ID_FILE_MRU_FIRST, ID_FILE_MRU_FIRST + 9, [this](UINT id) {
    // The path is held in a local string because OpenDocument puts the file at the head of the
    // same list. An id without a file gives an empty path and is ignored.
    const CString path = mru.GetFileNameForID(id);
    if (!path.IsEmpty()) OpenDocument(path);
  });
  MapCommand(ID_FILE_SAVE, withDocument([this](CSheetWnd* d) { SaveDocument(d); }));
  MapCommand(ID_FILE_SAVE_AS, withDocument([this](CSheetWnd* d) { SaveDocumentAs(d); }));
  MapCommand(ID_FILE_CLOSE, withDocument([this](CSheetWnd* d) { CloseDocument(d); }));
  for (UINT id : {ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_FILE_CLOSE, ID_DOCUMENT_PROPERTIES, ID_DESELECT_ALL, ID_UNHIDE,
                  ID_NEW_IMAGE, ID_NEW_SURFACETYPE, ID_IMPORT_MATERIAL, ID_COMPILE, ID_COMPILE_SURFACETYPES}) {
    MapUpdate(id, id, document);
  }

  MapCommand(ID_EDIT_UNDO, withDocument([](CSheetWnd* d) {
               d->GetUndoManager().Undo();
               d->Invalidate();
             }));
  MapCommand(ID_EDIT_REDO, withDocument([](CSheetWnd* d) {
               d->GetUndoManager().Redo();
               d->Invalidate();
             }));
  MapUpdate(ID_EDIT_UNDO, ID_EDIT_UNDO, [this](CCmdUI* ui) {
    kyStr name;
    // A negative result means there is nothing to undo. Otherwise name is filled in, and after a
    // clockwise turn the item reads "Undo 'Rotate clockwise'", with the shortcut after the tab
    // character.
    const bool has = active && active->GetUndoManager().GetNewestUndo(&name) >= 0;
    ui->Enable(has);
    ui->SetText(has ? va("Undo '%s'\tCtrl+Z", name.c_str()) : "Undo\tCtrl+Z");
  });
  MapUpdate(ID_EDIT_REDO, ID_EDIT_REDO, [this](CCmdUI* ui) {
    kyStr name;
    const bool has = active && active->GetUndoManager().GetNewestRedo(&name) >= 0;
    ui->Enable(has);
    ui->SetText(has ? va("Redo '%s'\tCtrl+Y", name.c_str()) : "Redo\tCtrl+Y");
  });

  MapCommand(ID_EDIT_COPY, withDocument([this](CSheetWnd* d) {
               // Emptied first so that it holds the latest copy alone. It belongs to the frame,
               // not to a document, so windings copied in one sheet can be pasted into another.
               clipboard.Clear();
               d->CopySelection(clipboard);
             }));
  MapCommand(ID_EDIT_CUT, withDocument([this](CSheetWnd* d) {
               // The same steps as copying, and they must come before DeleteSelection, which takes
               // away the selection they read.
               clipboard.Clear();
               d->CopySelection(clipboard);
               d->DeleteSelection();
               d->Invalidate();
             }));
  // Stricter than the selection handler above: copying and cutting need selected windings, not
  // just any selection.
  const auto windingsSelected = [this](CCmdUI* ui) { ui->Enable(active && !active->SelectedWindings().empty()); };
  MapUpdate(ID_EDIT_COPY, ID_EDIT_COPY, windingsSelected);
  MapUpdate(ID_EDIT_CUT, ID_EDIT_CUT, windingsSelected);
  MapCommand(ID_EDIT_PASTE, withDocument([this](CSheetWnd* d) {
               d->PasteClipboard(clipboard);
               d->Invalidate();
             }));
  MapUpdate(ID_EDIT_PASTE, ID_EDIT_PASTE, [this](CCmdUI* ui) {
    // A list for the type can be there with nothing in it, so finding the list is not enough; it
    // must have an entry too.
    const zuSheetClassMap::list_t* copied = clipboard.Find(&zuSheetWinding::Type);
    ui->Enable(active && copied && copied->Next() != nullptr);
  });
  MapCommand(ID_DELETE, withDocument([](CSheetWnd* d) { d->DeleteSelection(); }));
  MapCommand(ID_DOCUMENT_PROPERTIES, withDocument([](CSheetWnd* d) { d->ShowDocumentProperties(); }));

  const int grids[][2] = {{ID_GRID_1, 1}, {ID_GRID_2, 2}, {ID_GRID_4, 4}, {ID_GRID_8, 8}, {ID_GRID_16, 16}, {ID_GRID_32, 32}};
  for (const auto& g : grids) {
    // A copy for the two handlers to capture, as they are called long after the table and g are
    // gone.
    const int size = g[1];
    MapCommand(static_cast<UINT>(g[0]), withDocument([size](CSheetWnd* d) {
                 d->gridSize = size;
                 d->Invalidate();
               }));
    MapUpdate(static_cast<UINT>(g[0]), static_cast<UINT>(g[0]), [this, size](CCmdUI* ui) {
      ui->Enable(active != nullptr);
      // The mark follows the active document's own grid: with gridSize 8 only ID_GRID_8 is marked,
      // and switching to another sheet can move the mark.
      ui->SetCheck(active && active->gridSize == size ? 1 : 0);
    });
  }
  const int flags[][2] = {{ID_SHOW_GRID, CSheetWnd::SHOW_GRID}, {ID_SHOW_GRID_NUMBERS, CSheetWnd::SHOW_GRID_NUMBERS}};
  for (const auto& f : flags) {
    const int bit = f[1];
    MapCommand(static_cast<UINT>(f[0]), withDocument([bit](CSheetWnd* d) {
                 // The exclusive or turns over this one bit and leaves the others, so switching
                 // the grid off does not touch its numbers.
                 d->displayFlags ^= bit;
                 d->Invalidate();
               }));
    MapUpdate(static_cast<UINT>(f[0]), static_cast<UINT>(f[0]), [this, bit](CCmdUI* ui) {
      ui->Enable(active != nullptr);
      ui->SetCheck(active && (active->displayFlags & bit) ? 1 : 0);
    });
  }

  MapCommand(ID_DESELECT_ALL, withDocument([](CSheetWnd* d) { d->DeselectAll(); }));
  const int nudges[][3] = {{ID_NUDGE_UP, 0, 1}, {ID_NUDGE_DOWN, 0, -1}, {ID_NUDGE_LEFT, -1, 0}, {ID_NUDGE_RIGHT, 1, 0}};
  for (const auto& n : nudges) {
    const float dx = static_cast<float>(n[1]);
    const float dy = static_cast<float>(n[2]);
    MapCommand(static_cast<UINT>(n[0]), withDocument([dx, dy](CSheetWnd* d) {
                 // The grid is read when the command runs, not when it is mapped. The table gives
                 // directions: with a grid of 8, ID_NUDGE_LEFT moves the selection by (-8, 0) and
                 // ID_NUDGE_UP by (0, 8).
                 const float g = static_cast<float>(d->gridSize);
                 d->MoveSelection(kyVec2(dx * g, dy * g));
               }));
  }
  MapCommand(ID_ROTATE_CW, withDocument([this](CSheetWnd*) { Transform(Turn(-90.0f), "Rotate clockwise"); }));
  MapCommand(ID_ROTATE_CCW, withDocument([this](CSheetWnd*) { Transform(Turn(90.0f), "Rotate counterclockwise"); }));
  // Negates y and keeps x, so (3, 2) goes to (3, -2); the horizontal flip below takes it to (-3,
  // 2).
  MapCommand(ID_FLIP_VERTICAL, withDocument([this](CSheetWnd*) { Transform(kyMat2(1, 0, 0, -1), "Vertical flip"); }));
  MapCommand(ID_FLIP_HORIZONTAL,
             withDocument([this](CSheetWnd*) { Transform(kyMat2(-1, 0, 0, 1), "Horizontal flip"); }));
  for (int delta : {1, -1}) {
    MapCommand(delta > 0 ? ID_SORT_FRONT : ID_SORT_BACK, withDocument([delta](CSheetWnd* d) {
                 CPropertyEditor* editor = atlasTool.GetPropertyEditor();
                 // The sorting is bracketed by BeginChanges and EndChanges whenever there is a
                 // property editor, and the two calls must stay paired. Without an editor the
                 // selection is sorted all the same.
                 if (editor) editor->BeginChanges();
                 d->SortSelection(delta);
                 if (editor) editor->EndChanges();
               }));
  }
  MapCommand(ID_SNAP_TO_GRID, withDocument([](CSheetWnd* d) { d->SnapSelection(); }));
  MapCommand(ID_HIDE, withDocument([](CSheetWnd* d) { d->HideSelection(); }));
  MapCommand(ID_UNHIDE, withDocument([](CSheetWnd* d) { d->UnhideAll(); }));
  for (UINT id : {ID_DELETE, ID_NUDGE_UP, ID_NUDGE_DOWN, ID_NUDGE_LEFT, ID_NUDGE_RIGHT, ID_ROTATE_CW, ID_ROTATE_CCW,
                  ID_FLIP_VERTICAL, ID_FLIP_HORIZONTAL, ID_SORT_FRONT, ID_SORT_BACK, ID_SNAP_TO_GRID, ID_HIDE}) {
    MapUpdate(id, id, selection);
  }

  MapCommand(ID_NEW_IMAGE, withDocument([](CSheetWnd* d) { d->NewWinding(&zuSheetWinding_Image::Type, nullptr); }));
  MapCommand(ID_NEW_SURFACETYPE,
             withDocument([](CSheetWnd* d) { d->NewWinding(&zuSheetWinding_SurfaceType::Type, nullptr); }));
  MapCommand(ID_IMPORT_MATERIAL, withDocument([this](CSheetWnd*) { ImportFromMaterial(); }));
  MapCommand(ID_COMPILE, withDocument([](CSheetWnd* d) { d->Compile(CSheetWnd::COMPILE_IMAGES | CSheetWnd::COMPILE_SURFACE_TYPES); }));
  MapCommand(ID_COMPILE_SURFACETYPES, withDocument([](CSheetWnd* d) { d->Compile(CSheetWnd::COMPILE_SURFACE_TYPES); }));
  // BatchCompile compares this number with COMPILE_SURFACE_TYPES to tell the two runs apart, so
  // the literals here depend on the values of the compile flags.
  MapCommand(ID_COMPILE_ALL, [this] { BatchCompile(1); });
  MapCommand(ID_COMPILE_ALL_SURFACETYPES, [this] { BatchCompile(2); });
  for (UINT id : {ID_FILE_OPEN, ID_FILE_EXIT, ID_PREFERENCES, ID_COMPILE_ALL, ID_COMPILE_ALL_SURFACETYPES, ID_ABOUT}) {
    MapUpdate(id, id, always);
  }
  MapUpdate(ID_FILE_MRU_FIRST, ID_FILE_MRU_FIRST + 9, always);

  MapMessage(WM_CLOSE_SHEET, [this](WPARAM, LPARAM l) -> LRESULT {
    CSheetWnd* sheet = reinterpret_cast<CSheetWnd*>(l);
    // A window closed meanwhile is not touched.
    if (documents.FindIndex(sheet) >= 0) CloseDocument(sheet);
    return 0;
  });
  MapNotify(OTN_ITEMCHANGED, CPropertyDialog::TREE_ID, CPropertyDialog::TREE_ID,
            [this](NMHDR* header, LRESULT* result) {
              OnPropertyEdited(header);
              *result = 0;
            });
}

void CAtlasFrame::OnPropertyEdited(NMHDR* header) {
  CPropertyEditor* editor = atlasTool.GetPropertyEditor();
  // The cast holds only for notifications that carry an NMOPTIONTREE, so this handler must stay
  // mapped to the option tree's own codes. The item can be null and is tested below.
  const COptionTreeItem* item = reinterpret_cast<NMOPTIONTREE*>(header)->item;
  if (!editor || !item) {
    return;
  }
  // The item's full URL tells the editor which property changed; the value goes to the objects
  // first, and then the documents are marked.
  editor->SaveChangesToObjects(item->GetFullURL().c_str());
  for (int i = 0; i < documents.Num(); i++) {
    documents[i]->SetModified();
  }
}

// Loads and compiles each sheet file under "atlas" in turn, using a single window that never joins
// documents, so it gets no tab and is not asked about on closing. The switches set before the loop
// are global to the editor; a cancel only leaves the loop, so the resetting below it still runs.
void CAtlasFrame::BatchCompile(int flags) {
  // Compared for equality, not tested as a bit: flags that ask for images as well count as a full
  // compile.
  const bool surfaceTypesOnly = flags == CSheetWnd::COMPILE_SURFACE_TYPES;
  atlasTool.SetBatchCompiling(true);
  CSheetWnd::editor.batchCompile = true;
  if (surfaceTypesOnly) {
    atlasTool.SetSkipTextures(true);
    zuSheetWinding_Image::skipTextures = true;
  }
  kyFileSystem* files = zuToolLib::import.fileSystem;
  // Without a file system or a list the count is 0; the loop is skipped, but the task and the
  // switches are still wound up below.
  fileList_t* list = files ? files->ListFilesTree("atlas", ".atlas", true) : nullptr;
  const int count = list ? list->GetNumFiles() : 0;
  CSheetWnd* hidden = new CSheetWnd(this);
  atlasTool.PushTask(va("Batch Compile of %i sheets", count), 0, count);
  atlasTool.AllowTaskCancel(true);
  for (int i = 0; i < count; i++) {
    // The name comes from the list, so the list may be freed only after the loop.
    hidden->SetFileName(list->GetFile(i));
    hidden->UpdateTitle();
    hidden->Load();
    hidden->Compile(flags);
    if (!surfaceTypesOnly) {
      atlasTool.StepTask(1);
      if (atlasTool.TaskCanceled()) break;
    } else if (i % 10 == 0) {
      atlasTool.StepTask(10);
      if (atlasTool.TaskCanceled()) break;
    }
  }
  if (list) {
    files->FreeFileList(list);
  }
  if (!surfaceTypesOnly) {
    atlasTool.AllowTaskCancel(false);
  }
  atlasTool.SetBatchCompiling(false);
  CSheetWnd::editor.batchCompile = false;
  atlasTool.SetSkipTextures(false);
  zuSheetWinding_Image::skipTextures = false;
  atlasTool.PopTask();
  hidden->DestroyWindow();
  delete hidden;
}

void CAtlasFrame::ImportFromMaterial() {
  CFileSystemBrowser browser;
  browser.SetMode(CFileSystemBrowser::MODE_OPEN);
  browser.SetTitle("Choose a material");
  browser.SetSource(1);
  // The active document is tested after the dialog, because it can change while the dialog's
  // message loop runs.
  if (browser.DoModal() != IDOK || !active) {
    return;
  }
  const CString name = browser.GetFileName();
  kyDecl* decl = declManager ? declManager->FindType(declManager->GetDeclTypeHandles().material, name, false) : nullptr;
  if (!decl) {
    MessageBox(GetSafeHwnd(), va("Could not find '%s'", name.GetString()), "Warning",
               MB_OK | MB_ICONINFORMATION);
    return;
  }
  const kyMaterial* material = static_cast<const kyMaterial*>(decl);
  // Each way out from here on has to call EndWaitCursor, the early return below included.
  BeginWaitCursor();
  const kyVec2 origin(0.0f, 0.0f);
  zuSheetWinding* made = active->NewWinding(&zuSheetWinding_Image::Type, &origin);
  // NewWinding returns the general winding type, so the type is checked before the cast to an
  // image winding.
  if (!made || !made->IsType(zuSheetWinding_Image::Type)) {
    EndWaitCursor();
    return;
  }
  zuSheetWinding_Image* winding = static_cast<zuSheetWinding_Image*>(made);
  const renderBindingHandles_s* handles = zuToolLib::import.renderBindings;
  // Without the binding handles no texture can be matched, so the loop does not start and the new
  // winding stays without textures from the material.
  for (int s = 0; handles && s < material->GetNumStages(); s++) {
    const materialStage* stage = material->GetStage(s);
    if (!stage || !stage->renderProgram || !(stage->renderProgram->flags & 4)) {
      continue;
    }
    for (int t = 0; t < stage->numTextures; t++) {
      const stageTexture& bound = stage->textures[t];
      if (!bound.image || !bound.binding) continue;
      zuProperties::zuPropertyValue<kyStr>* property = nullptr;
      // The slot is recognised by comparing binding handles, not names. A texture on another
      // binding leaves property null and is passed over.
      if (bound.binding == handles->diffuse) {
        property = &winding->TextureURLValue();
      } else if (bound.binding == handles->local) {
        property = &winding->LocalTextureURLValue();
      } else if (bound.binding == handles->specular) {
        property = &winding->SpecularTextureURLValue();
      }
      // Set replaces the earlier value, so the last match wins: if stages 0 and 2 both bind a
      // diffuse image, the winding ends up with the one from stage 2.
      if (property) property->Set(kyStr(bound.image->GetName()));
    }
  }
  // The new winding is the document's only selection already (NewWinding); the editor then shows
  // the textures as the winding stored them.
  CPropertyEditor* editor = atlasTool.GetPropertyEditor();
  if (editor) editor->BeginChanges();
  active->CentreOnSelection();
  if (editor) editor->EndChanges();
  EndWaitCursor();
}
