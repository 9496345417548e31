// The stamp browser dialog: its resources, controls, splitter, filter timer and tool bars.
#include "tools/vonostamp/StampBrowser.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "corelib/Lib.h"
#include "corelib/data/Dict.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/host/Common.h"
#include "tools/edkit/Module.h"
#include "tools/edkit/Preferences.h"
#include "tools/edkit/WindowedGameTool.h"
#include "tools/vonostamp/TextureBrowser.h"

namespace {

// Starts the program without a shell; the child leaves at once if exec fails, and is reaped by
// a grandchild's exit so no zombie stays behind.
void ForkExec(const std::vector<std::string>& argv) {
  if (argv.empty()) return;
  const pid_t child = fork();
  if (child < 0) return;
  if (child == 0) {
    if (fork() == 0) {
      // The argument vector borrows the strings of argv, which stay alive in the forked copy until
      // execvp replaces the process; execvp needs the closing null to find the end.
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
    }
    _exit(0);
  }
  // This waits just for the first child, which leaves right after its own fork, so the caller
  // isn't held up for as long as the started program runs.
  int status = 0;
  waitpid(child, &status, 0);
}

// Returns a reference so that SetLauncher can replace the stored function; until then OpenFolder
// goes through ForkExec.
CVonoStampBrowser::launcher_t& Launcher() {
  static CVonoStampBrowser::launcher_t launcher = ForkExec;
  return launcher;
}

// The real path of an existing path, or the lexical form without "." and ".." of one that does
// not exist; empty for a path that climbs above its start.
std::string Resolve(const std::string& path) {
  char buffer[PATH_MAX];
  // realpath also follows links, which the lexical walk below can't do, so the walk is left for
  // paths that realpath can't resolve.
  if (realpath(path.c_str(), buffer)) return buffer;
  std::vector<std::string> parts;
  size_t start = 0;
  // Walks the parts between slashes: "/a/./b//../c" keeps a and b, drops b at "..", then adds c
  // and gives "/a/c". The test is <= so that a path ending in a slash still gets its last, empty
  // part, which is skipped.
  while (start <= path.size()) {
    const size_t slash = path.find('/', start);
    const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part == "..") {
      if (parts.empty()) return "";
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += "/" + p;
  return out;
}

}  // namespace

// An empty launcher puts ForkExec back, so OpenFolder can call the stored function without a
// check.
void CVonoStampBrowser::SetLauncher(launcher_t launcher) { Launcher() = launcher ? std::move(launcher) : ForkExec; }

void CVonoStampBrowser::RegisterResources(zuEdKitModule* m) {
  if (!m) return;
  // Rectangles are x, y, width and height: the texture area starts at 111 and is 93 wide, so it
  // ends at 204, 7 short of the dialog's 211. The splitter covers 105 to 111, between the file
  // list and the textures.
  m->dialogs[IDD] = {"",
                     211,
                     213,
                     {{ID_TEXTURES, "Static", "", {111, 40, 93, 166}},
                      {ID_FILTER, "Edit", "", {49, 7, 155, 14}},
                      {static_cast<UINT>(-1), "Static", "Filter", {10, 10, 30, 8}},
                      {ID_FILES, "ListView", "", {7, 40, 97, 166}},
                      {ID_SPLITTER, "Static", "", {105, 41, 6, 163}},
                      {ID_PLACE_A, "GroupBox", "", {7, 21, 96, 17}},
                      {ID_PLACE_B, "GroupBox", "", {111, 21, 93, 17}}}};
  m->toolbars[ID_TOOLBAR_A] = {ID_PARENT_FOLDER, 0, ID_OPEN_FOLDER};
  m->toolbars[ID_TOOLBAR_B] = {ID_VIEW_DIFFUSE, ID_VIEW_LOCAL, ID_VIEW_MASK};
  m->strings[ID_VIEW_DIFFUSE] = "View diffuse\nView diffuse";
  m->strings[ID_VIEW_LOCAL] = "View local\nView local";
  m->strings[ID_VIEW_MASK] = "View mask\nView mask";
}

CVonoStampBrowser::CVonoStampBrowser(CWnd* parentWnd, zuWindowedGameTool* toolObject, zuStampMaterialSelection* sel)
    : CDialog(IDD, parentWnd), tool(toolObject), selection(sel) {
  // The layout has to exist before Create, because OnSize, OnSizing and OnEraseBkgnd use it
  // without a null check. Its entries are identifiers, as no control exists yet.
  layout = std::make_unique<CLayoutManager>(this);
  for (const auto& e : {std::pair<UINT, UINT>{ID_TEXTURES, 10}, {ID_FILES, 8}, {ID_FILTER, 2}, {ID_SPLITTER, 24},
                        {ID_TOOLBAR_A, 16}, {ID_TOOLBAR_B, 16}}) {
    layout->AddLayoutEntry(e.first, e.second);
  }
  MapNotify(EN_CHANGE, ID_FILTER, [this] {
    // Each change restarts the wait: edits at 0, 200 and 400 ms lead to one filter run at about
    // 900 ms, in OnTimer.
    if (filterTimer) KillTimer(filterTimer);
    filterTimer = SetTimer(FILTER_TIMER, 500);
  });
  MapNotify(FCN_SELCHANGE, ID_FILES, ID_FILES, [this](NMHDR*, LRESULT*) {
    // The texture browser is null until OnInitDialog has made it, hence the check here and in the
    // other handlers.
    if (textures) textures->SetFile(files.GetFileName());
  });
  MapMessage(CTabsDlg::ZU_END_DOCK_SETUP, [this](WPARAM, LPARAM) -> LRESULT {
    ReadSplitterPosition();
    RedrawWindow();
    return 0;
  });
  // Arrives because OnInitDialog registers this window with the tool; it refreshes both tool bars,
  // whose button states come from the update handlers mapped below.
  MapMessage(WM_KICKIDLE, [this](WPARAM, LPARAM) -> LRESULT {
    CToolCmdUI::UpdateToolbarUI(this, toolbarA);
    CToolCmdUI::UpdateToolbarUI(this, toolbarB);
    return 1;
  });
  MapCommand(ID_PARENT_FOLDER, [this] { files.MoveToParentFolder(); });
  // An empty path means the list is at its top, where there is no parent to move to.
  MapUpdate(ID_PARENT_FOLDER, ID_PARENT_FOLDER, [this](CCmdUI* ui) { ui->Enable(!files.GetFilePath().IsEmpty()); });
  MapCommand(ID_OPEN_FOLDER, [this] { OpenFolder(); });
  // The mode is the distance from the first identifier, so the three view commands must stay
  // consecutive and in mode order: 32777 - 32775 selects mode 2.
  MapCommand(ID_VIEW_DIFFUSE, ID_VIEW_MASK, [this](UINT id) {
    if (textures) textures->SetViewMode(static_cast<int>(id - ID_VIEW_DIFFUSE));
  });
  MapUpdate(ID_VIEW_DIFFUSE, ID_VIEW_MASK, [this](CCmdUI* ui) {
    ui->SetCheck(textures && textures->GetViewMode() == static_cast<int>(ui->m_nID - ID_VIEW_DIFFUSE) ? 1 : 0);
  });
  // Create comes after the mappings and the layout because OnInitDialog runs during it and needs
  // the members set. Called from a constructor, it reaches this class's overrides and not those of
  // a class derived from it.
  Create(IDD, parentWnd);
  SetWindowText("Stamp Browser");
}

CVonoStampBrowser::~CVonoStampBrowser() {
  // The window goes while the members still exist, since OnDestroy reads the splitter and the
  // tool; the texture browser object is freed after that.
  if (m_hWnd) DestroyWindow();
  delete textures;
  textures = nullptr;
}

// Empty on purpose: destroying the window must not delete this object, because the destructor
// itself calls DestroyWindow and the owner frees the object.
void CVonoStampBrowser::PostNcDestroy() {}

namespace {

// A control's rectangle in its dialog, the dialog's own when the control is missing; the control
// goes, as its replacement takes its place and identifier.
RECT TakePlace(CDialog* dialog, UINT id) {
  RECT r;
  dialog->GetClientRect(&r);
  if (CWnd* place = dialog->GetDlgItem(id)) {
    place->GetWindowRect(&r);
    place->DestroyWindow();
  }
  return r;
}

}  // namespace

// Swaps the template's placeholders for the real controls under the same identifiers, so layout
// entries and mapped notifications keep working.
BOOL CVonoStampBrowser::OnInitDialog() {
  CDialog::OnInitDialog();
  const RECT textureRect = TakePlace(this, ID_TEXTURES);
  textures = new CTextureBrowser(this, ID_TEXTURES, textureRect, selection);
  const RECT fileRect = TakePlace(this, ID_FILES);
  files.Create("FileChooser", "", WS_CHILD | WS_VISIBLE, fileRect, this, ID_FILES);
  files.SetFilter(".stamp");
  files.SetSource(0, "");
  files.SetInitialFolder("vonogen/stamps/");
  const RECT splitterRect = TakePlace(this, ID_SPLITTER);
  splitter.Create("ResizeGrip", "", WS_CHILD | WS_VISIBLE, splitterRect, this, ID_SPLITTER);
  splitter.SetMargins(150, 150);
  ReadSplitterPosition();
  CToolCmdUI::InitToolbar(this, toolbarA, ID_PLACE_A, ID_TOOLBAR_A);
  CToolCmdUI::InitToolbar(this, toolbarB, ID_PLACE_B, ID_TOOLBAR_B);
  // The last argument is 0 for the file list and 1 for the windows that the template puts to the
  // right of the splitter.
  splitter.AddWindow(&files, 0, 0);
  splitter.AddWindow(textures, 0, 1);
  splitter.AddWindow(&toolbarB, 1, 1);
  splitter.AddWindow(GetDlgItem(ID_PLACE_B), 1, 1);
  // Paired with UnregisterKickIdleWindow in OnDestroy.
  if (tool) tool->RegisterKickIdleWindow(this);
  return TRUE;
}

// Reads the key that OnDestroy writes, so both must use the same name and placement handle.
// Without a tool, preferences or a saved value the position is 0.
void CVonoStampBrowser::ReadSplitterPosition() {
  zuPreferences::zuPreferenceManager* prefs = tool ? tool->GetPreferences() : nullptr;
  const int position = prefs ? prefs->GetDictionary(tool->GetWindowPlacementHandle()).GetInt("sizerPosition", "0") : 0;
  splitter.SetPosition(position);
}

void CVonoStampBrowser::SetFile(const char* path) {
  if (textures) textures->SetFile(path);
}

void CVonoStampBrowser::OnSize(UINT type, int cx, int cy) {
  Default();
  layout->OnSize(type, cx, cy);
}

void CVonoStampBrowser::OnSizing(UINT side, RECT* r) {
  Default();
  layout->OnSizing(side, r);
}

BOOL CVonoStampBrowser::OnEraseBkgnd(CDC* dc) { return layout->EraseBackground(dc); }

void CVonoStampBrowser::OnDestroy() {
  CDialog::OnDestroy();
  // A filter run still waiting is dropped, so no timer message comes for a window that is going
  // away.
  if (filterTimer) KillTimer(filterTimer);
  filterTimer = 0;
  if (tool) {
    tool->UnregisterKickIdleWindow(this);
    if (zuPreferences::zuPreferenceManager* prefs = tool->GetPreferences()) {
      prefs->GetWritableDictionary(tool->GetWindowPlacementHandle())
          .Set("sizerPosition", std::to_string(splitter.GetPosition()).c_str());
    }
  }
}

void CVonoStampBrowser::OnTimer(UINT_PTR id) {
  if (id == FILTER_TIMER) {
    // A window timer repeats until it is killed, so it is stopped first to make the filter run
    // once; the zero tells the EN_CHANGE handler that nothing is pending.
    KillTimer(FILTER_TIMER);
    filterTimer = 0;
    if (CWnd* edit = GetDlgItem(ID_FILTER)) {
      if (textures) textures->SetFilter(edit->Text().c_str());
    }
  }
  Default();
}

bool CVonoStampBrowser::OpenFolder() {
  const std::string name = files.GetFileName().Str();
  // The host's variable, through the console-variable system the tool was handed.
  const char* devpath = cvarSystem ? cvarSystem->GetCVarString("fs_devpath") : "";
  // The root is resolved like the folder, because the prefix test below compares text: a root
  // reached through a link would otherwise not match.
  const std::string root = devpath && devpath[0] ? Resolve(devpath) : "";
  std::string folder = name;
  const size_t slash = folder.rfind('/');
  folder = slash == std::string::npos ? std::string() : folder.substr(0, slash);
  // With root "/work/base" and file "stamps/a.stamp" this gives "/work/base/stamps". The test
  // below adds a slash to the root so that "/work/base2" doesn't pass as a folder of "/work/base";
  // a file directly in the root gives the root itself, which is accepted.
  const std::string path = root.empty() || name.empty() ? std::string() : Resolve(root + "/" + folder);
  // Only a folder of the development tree: a name that climbs out of it, through ".." or a link,
  // starts nothing.
  if (path.empty() || (path != root && path.compare(0, root.size() + 1, root + "/") != 0)) {
    if (kyLib::common) {
      kyLib::common->Warning("CVonoStampBrowser::OpenFolder: '%s' is not inside fs_devpath", name.c_str());
    }
    return false;
  }
  // The path is one element of the vector, so spaces in it don't split it. The result true means
  // the launcher was called, not that the program started.
  Launcher()({"xdg-open", path});
  return true;
}
