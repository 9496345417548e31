// Docking, snapping, layout, splitter, tool bars over placeholders, recent files and the file list.
#include "tools/edkit/Layout.h"

#include <strings.h>

#include <algorithm>

#include "corelib/Lib.h"
#include "corelib/data/Dict.h"
#include "corelib/host/FileSystem.h"
#include "corelib/text/Str.h"
#include "tools/edkit/Module.h"

namespace {

// Turns each docking, snapping, layout and splitter call into one line of a module's record, the
// call's name first and its values after " | ", and moves no window for them. A line goes to the
// window's own module, else to the current one, and is dropped when there is neither.
// CSnappedDialog passes its messages to the base dialog first and then to its snap helper. CMRU
// keeps one list of paths, newest first, that it copies to and from a dictionary and mirrors in a
// menu. CFileChooser lists root plus folder and tells its parent when a file is chosen.
void RecordIn(CWnd* window, const std::string& line) {
  zuEdKitModule* m = window && window->GetModule() ? window->GetModule() : zuEdKitModule::Current();
  if (m) m->Record(line);
}

// A null window is written as id 0, so a line keeps its shape without one.
std::string Id(CWnd* w) { return std::to_string(w ? w->GetDlgCtrlID() : 0); }

std::string RectText(const RECT* r) {
  if (!r) return "-";
  return std::to_string(r->left) + " " + std::to_string(r->top) + " " + std::to_string(r->right) + " " +
         std::to_string(r->bottom);
}

// Folding case and slashes swaps one character for one, so paths of different length can be
// refused at once. "Maps\A.map" equals "maps/a.map", but "maps//a.map" does not.
bool SamePath(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    // The cast to unsigned char matters: std::tolower is undefined for the negative values a plain
    // char can hold beyond ASCII.
    char x = a[i] == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(a[i])));
    char y = b[i] == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(b[i])));
    if (x != y) return false;
  }
  return true;
}

}  // namespace

void CDockManager::AddDockableWindow(CWnd* window) {
  // A window is kept once however often it is added, so InitWindows sends it a single end-of-setup
  // message.
  if (!window || std::find(windows.begin(), windows.end(), window) != windows.end()) return;
  windows.push_back(window);
  RecordIn(window, "AddDockableWindow | " + Id(window) + " | " + window->Text());
}

void CDockManager::InitWindows(CFrameWnd* frame, const char* layoutKey) {
  key = layoutKey ? layoutKey : "";
  RecordIn(frame, "InitWindows | " + key + " | " + std::to_string(windows.size()));
  // A copy: a window may leave the manager when it hears of the end.
  const std::vector<CWnd*> docked = windows;
  for (CWnd* w : docked) {
    // A window that has not been created yet is passed over; it stays in the list but does not get
    // the message later from here.
    if (w->GetSafeHwnd()) w->SendMessage(CTabsDlg::ZU_END_DOCK_SETUP, 0, 0);
  }
}

void CDockManager::SaveSettings() {
  // The first docked window decides which module gets the line; with none docked it is the current
  // module. The key is the one given to the last InitWindows, empty before that.
  RecordIn(windows.empty() ? nullptr : windows.front(), "DockSaveSettings | " + key);
}

void CSnapWindow::Record(const char* what) { RecordIn(window, std::string("Snap") + what + " | " + Id(window)); }

void CSnapWindow::OnCreate(CWnd* w) {
  window = w;
  Record("OnCreate");
}

void CSnapWindow::OnDestroy() {
  // Recorded before the pointer is cleared, because both the id and the choice of module come from
  // the window.
  Record("OnDestroy");
  window = nullptr;
}

void CSnapWindow::OnEnterSizeMove() { Record("OnEnterSizeMove"); }

void CSnapWindow::OnMoving(UINT, RECT* r) { RecordIn(window, "SnapOnMoving | " + Id(window) + " | " + RectText(r)); }

void CSnapWindow::OnSizing(UINT, RECT* r) { RecordIn(window, "SnapOnSizing | " + Id(window) + " | " + RectText(r)); }

CSnappedDialog::CSnappedDialog(zuWindowedGameTool* tool, UINT resource, CWnd* parentWnd)
    : CDialog(resource, parentWnd), snap(tool) {}

int CSnappedDialog::OnCreate(CREATESTRUCT* cs) {
  const int result = CDialog::OnCreate(cs);
  // A result of -1 means the creation failed. The helper is then not attached, and its window
  // stays null.
  if (result != -1) snap.OnCreate(this);
  return result;
}

void CSnappedDialog::OnDestroy() {
  CDialog::OnDestroy();
  snap.OnDestroy();
}

void CSnappedDialog::OnEnterSizeMove() {
  CDialog::OnEnterSizeMove();
  snap.OnEnterSizeMove();
}

void CSnappedDialog::OnMoving(UINT side, RECT* r) {
  CDialog::OnMoving(side, r);
  // The helper runs after the base handler, so it records the rectangle as that handler left it.
  snap.OnMoving(side, r);
}

void CSnappedDialog::OnSizing(UINT side, RECT* r) {
  CDialog::OnSizing(side, r);
  snap.OnSizing(side, r);
}

void CLayoutManager::Record(const std::string& line) { RecordIn(window, line); }

void CLayoutManager::AddLayoutEntry(UINT control, UINT flags) {
  entries.push_back({control, flags});
  Record("AddLayoutEntry | " + std::to_string(control) + " | " + std::to_string(flags));
}

void CLayoutManager::OnSize(UINT, int cx, int cy) {
  Record("LayoutOnSize | " + std::to_string(cx) + " | " + std::to_string(cy));
}

void CLayoutManager::OnSizing(UINT, RECT* r) { Record("LayoutOnSizing | " + RectText(r)); }

BOOL CLayoutManager::EraseBackground(CDC*) {
  Record("LayoutEraseBackground");
  // TRUE reports the background as erased, though nothing is drawn here.
  return TRUE;
}

void CResizeGrip::SetMargins(int a, int b) {
  marginFirst = a;
  marginSecond = b;
  RecordIn(this, "GripSetMargins | " + std::to_string(a) + " | " + std::to_string(b));
}

void CResizeGrip::AddWindow(CWnd* window, int sizeKind, int side) {
  windows.push_back({window, sizeKind, side});
  RecordIn(this, "GripAddWindow | " + Id(window) + " | " + std::to_string(sizeKind) + " | " + std::to_string(side));
}

void CResizeGrip::SetPosition(int pos) {
  position = pos;
  RecordIn(this, "GripSetPosition | " + std::to_string(pos));
}

BOOL CToolCmdUI::InitToolbar(CWnd* window, CToolBar& toolbar, UINT placeholder, UINT resource) {
  // No window and no such control end the same way: FALSE before the tool bar is touched.
  CWnd* place = window ? window->GetDlgItem(placeholder) : nullptr;
  if (!place) return FALSE;
  RECT r;
  place->GetWindowRect(&r);
  if (!toolbar.Create(window, WS_CHILD | WS_VISIBLE, resource)) return FALSE;
  toolbar.MoveWindow(r, FALSE);
  // If only this step fails, FALSE is returned although the tool bar already exists and has been
  // moved into place.
  return toolbar.LoadToolBar(resource);
}

void CToolCmdUI::UpdateToolbarUI(CWnd* window, CToolBar& toolbar) { toolbar.UpdateCmdUI(window); }

void CMRU::SetMenu(CMenu* submenu, int pos, UINT firstCommand, int entries) {
  menu = submenu;
  position = pos;
  first = firstCommand;
  // A negative count becomes 0, and 0 makes the other methods work with ten entries. Call this
  // before LoadSettings, which reads only as many keys as the count allows.
  count = entries > 0 ? entries : 0;
  UpdateMenu();
}

void CMRU::LoadSettings(const kyDict& dict) {
  files.clear();
  for (int i = 0; i < count || (count == 0 && i < 10); i++) {
    const std::string key = "file" + std::to_string(i);
    const char* path = dict.GetString(key.c_str(), "");
    // Missing and empty entries are skipped, which closes gaps: "a", "", "b" in file0 to file2
    // load as two files, a and b.
    if (path[0]) files.push_back(path);
  }
  UpdateMenu();
}

void CMRU::SaveSettings(kyDict& dict) const {
  const int keep = count > 0 ? count : 10;
  for (int i = 0; i < keep; i++) {
    const std::string key = "file" + std::to_string(i);
    if (i < static_cast<int>(files.size())) {
      dict.Set(key.c_str(), files[static_cast<size_t>(i)].c_str());
    } else {
      // Keys past the end of the list are deleted, or a shortened list would bring old paths back
      // at the next load. With count 4 and two files, file0 and file1 are set, file2 and file3
      // removed.
      dict.Delete(key.c_str());
    }
  }
}

void CMRU::AddFile(const char* path, bool updateMenu) {
  if (!path || !path[0]) return;
  // Copied first, since path may point into an entry of files that the erase below moves or
  // destroys.
  const std::string p = path;
  files.erase(std::remove_if(files.begin(), files.end(), [&](const std::string& f) { return SamePath(f, p); }),
              files.end());
  // The new spelling replaces the old one: adding "B" to a, b, c gives B, a, c.
  files.insert(files.begin(), p);
  const size_t keep = static_cast<size_t>(count > 0 ? count : 10);
  // The list is cut at its end, where the paths used longest ago stand.
  if (files.size() > keep) files.resize(keep);
  if (updateMenu) UpdateMenu();
}

CString CMRU::GetFileNameForID(UINT command) const {
  if (command < first) return CString();
  // The subtraction is unsigned, so commands below first were turned away above. With first 100,
  // command 102 gives files[2].
  const size_t index = command - first;
  return index < files.size() ? CString(files[index]) : CString();
}

void CMRU::UpdateMenu() {
  if (!menu) return;
  // Our entries, and the placeholder item an empty list shows.
  for (int i = menu->GetMenuItemCount() - 1; i >= 0; i--) {
    // Going from the last item to the first keeps the positions still to be visited right after a
    // deletion.
    const UINT cmd = menu->GetMenuItemID(i);
    // Submenus report -1 and are left alone. The range is half open: first 100 and count 4 remove
    // commands 100 to 103.
    if (cmd != static_cast<UINT>(-1) && cmd >= first && cmd < first + static_cast<UINT>(count > 0 ? count : 10)) {
      menu->DeleteMenu(static_cast<UINT>(i), MF_BYPOSITION);
    }
  }
  for (size_t i = 0; i < files.size(); i++) {
    const std::string label = "&" + std::to_string(i + 1) + " " + files[i];
    // Both position and command grow with i, so the entries stand in list order and
    // GetFileNameForID can turn a command back into an index.
    menu->InsertMenu(static_cast<UINT>(position) + static_cast<UINT>(i), MF_BYPOSITION | MF_STRING,
                     first + static_cast<UINT>(i), label.c_str());
  }
}

void CFileChooser::SetFilter(const char* extension) {
  filter = extension ? extension : "";
  // Refresh puts the dot back, so "map" and ".map" both list files ending in ".map".
  if (!filter.empty() && filter[0] == '.') filter.erase(0, 1);
}

// Neither this nor SetFilter lists anything. Call them before SetInitialFolder, or call Refresh
// afterwards.
void CFileChooser::SetSource(int src, const char* rootFolder) {
  source = src;
  root = rootFolder ? rootFolder : "";
  while (!root.empty() && root.back() == '/') root.pop_back();
}

void CFileChooser::SetInitialFolder(const char* initial) {
  folder = initial ? initial : "";
  // Backslashes are turned round before the end is trimmed, so "maps\game\" becomes "maps/game".
  std::replace(folder.begin(), folder.end(), '\\', '/');
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  Refresh();
}

void CFileChooser::MoveToParentFolder() {
  if (folder.empty()) return;
  const size_t slash = folder.rfind('/');
  // "maps/game" goes up to "maps", and "maps" to the empty folder, which is the root.
  folder = slash == std::string::npos ? "" : folder.substr(0, slash);
  Refresh();
}

void CFileChooser::Refresh() {
  // Cleared before the file system is checked, so without one the list is empty and not out of
  // date.
  ResetContent();
  kyFileSystem* fs = kyLib::fileSystem;
  if (!fs) return;
  std::string listed = root;
  // The slash is added only between two parts: root "base" and folder "maps" give "base/maps", an
  // empty root gives "maps".
  if (!folder.empty()) listed += (listed.empty() ? "" : "/") + folder;
  if (fileList_t* dirs = fs->ListFiles(listed.c_str(), "/", true)) {
    for (int i = 0; i < dirs->GetNumFiles(); i++) {
      const std::string name = dirs->GetFile(i);
      // The added "/" is what marks a row as a folder; GetFileName and Choose test for it.
      if (name != "." && name != ".." && !name.empty()) AddString((name + "/").c_str());
    }
    fs->FreeFileList(dirs);
  }
  const std::string ext = filter.empty() ? "" : "." + filter;
  if (fileList_t* list = fs->ListFiles(listed.c_str(), ext.c_str(), true)) {
    for (int i = 0; i < list->GetNumFiles(); i++) AddString(list->GetFile(i));
    fs->FreeFileList(list);
  }
}

CString CFileChooser::GetFileName() const {
  if (selection < 0 || selection >= GetCount()) return CString();
  const std::string& name = items[static_cast<size_t>(selection)];
  if (!name.empty() && name.back() == '/') return CString();
  // The root is put in front as well: root "base", folder "maps" and row "e1.map" give
  // "base/maps/e1.map".
  std::string path = folder.empty() ? name : folder + "/" + name;
  if (!root.empty()) path = root + "/" + path;
  return CString(path);
}

void CFileChooser::Choose(int index) {
  if (!enabled || index < 0 || index >= GetCount()) return;
  const std::string name = items[static_cast<size_t>(index)];
  if (!name.empty() && name.back() == '/') {
    // The marker slash is dropped before joining: "game/" chosen in "maps" leads to "maps/game".
    // Entering a folder sends the parent nothing.
    folder = folder.empty() ? name.substr(0, name.size() - 1) : folder + "/" + name.substr(0, name.size() - 1);
    Refresh();
    return;
  }
  // Selected before the parent is told, so its handler can already ask GetFileName for the new
  // file.
  SetCurSel(index);
  if (parent && m_hWnd) {
    // The header lives on the stack, so it is valid only while SendMessage runs; the parent must
    // not keep the pointer.
    NMHDR header{m_hWnd, id, FCN_SELCHANGE};
    parent->SendMessage(WM_NOTIFY, id, reinterpret_cast<LPARAM>(&header));
  }
}
