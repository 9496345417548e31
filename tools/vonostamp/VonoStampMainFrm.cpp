// The stamp editor's main frame: its resources, menus and bars, the file commands and the prompts.
#include "tools/vonostamp/VonoStampMainFrm.h"

#include <cstring>

#include "corelib/Lib.h"
#include "corelib/host/FileSystem.h"
#include "corelib/text/Str.h"
#include "framework/commands/CmdSystem.h"
#include "tools/common/ToolLib.h"
#include "tools/edkit/Module.h"
#include "tools/edkit/Preferences.h"
#include "tools/edkit/ToolDialogs.h"
#include "tools/edkit/WindowedGameTool.h"
#include "tools/surfacetree/VonoStamp.h"
#include "tools/vonostamp/StampBrowser.h"
#include "tools/vonostamp/StampEdit.h"

using zuSurfaceTree::zuVonoStampFile;

namespace {

// Runs the stamp editor's frame window and asks before edits to the stamp file are lost. The
// constructor maps the menu commands to handlers and then creates the window; OnCreate builds the
// menus, recent lists, browser and bars. New, Open and the recent list go through SavePrompt
// before they replace the file, because the edit state deletes the previous one unsaved. Saves
// meet in SaveStampFile, which asks before overwriting a file that was read in part; partialFile
// holds that file's path.
constexpr int RECENT_ENTRIES = 9;
constexpr UINT ID_SEPARATOR = 0;

bool SamePath(const char* a, const char* b) { return kyStr::IcmpPath(a, b) == 0; }

// The window library keeps no pictures; an icon is its resource number and size.
HICON Icon(UINT resource, int size) { return reinterpret_cast<HICON>(static_cast<uintptr_t>(resource << 8 | size)); }

}  // namespace

// OnCreate loads the menu and toolbar under these ids, so the resources have to be registered
// before a frame is made.
void CVonoStampMainFrm::RegisterResources(zuEdKitModule* m) {
  if (!m) return;
  // The recent list fills its submenu; until it does, the submenu holds a placeholder of its range.
  m->menus[IDR_MAINFRAME] = {
      {0,
       "&File",
       {{ID_FILE_NEW, "New", {}},
        {ID_FILE_OPEN, "&Open...\tCtrl+O", {}},
        {0, "&Recent Files", {{ID_RECENT_FIRST, "Recent File", {}}}},
        {ID_FILE_SAVE, "&Save\tCtrl+S", {}},
        {ID_FILE_SAVE_AS, "S&ave as...\tCtrl+Shift+S", {}},
        {ID_FILE_EXIT, "&Exit...\tAlt+F4", {}}}},
      {0, "Help", {{ID_APP_ABOUT, "&About...", {}}}}};
  m->toolbars[IDR_TOOLBAR] = {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE};
  CVonoStampBrowser::RegisterResources(m);
}

CVonoStampMainFrm::CVonoStampMainFrm(zuWindowedGameTool* toolObject, zuVonoStampEdit& editState, int recent,
                                     int recentStamps)
    : tool(toolObject), edit(editState), recentHandle(recent), recentStampsHandle(recentStamps), snap(toolObject) {
  MapCommand(ID_FILE_NEW, [this] { OnFileNew(); });
  MapCommand(ID_FILE_OPEN, [this] { OnFileOpen(); });
  MapCommand(ID_FILE_SAVE, [this] { OnFileSave(); });
  MapCommand(ID_FILE_SAVE_AS, [this] { OnFileSaveAs(); });
  // Exit takes the same way as a close of the window, so OnClose and its save question apply.
  MapCommand(ID_FILE_EXIT, [this] { SendMessage(WM_CLOSE); });
  MapCommand(ID_RECENT_FIRST, ID_RECENT_LAST, [this](UINT id) { OnRecentFile(id); });
  MapCommand(ID_RECENT_STAMP_FIRST, ID_RECENT_STAMP_LAST, [this](UINT id) {
    const CString path = recentStampFiles.GetFileNameForID(id);
    // The browser is made in OnCreate, after this mapping, hence the null test; an empty path is
    // ignored.
    if (browser && !path.IsEmpty()) browser->SetFile(path);
  });
  MapCommand(ID_APP_ABOUT, [this] {
    CPreferencesDialog about(tool, this);
    about.AddPage(new CPrefsAbout(tool), "Help", "About");
    about.DoModal();
  });
  MapUpdate(ID_FILE_SAVE, ID_FILE_SAVE, [this](CCmdUI* ui) { ui->Enable(edit.GetStampFile() != nullptr); });
  MapUpdate(ID_FILE_SAVE_AS, ID_FILE_SAVE_AS, [this](CCmdUI* ui) { ui->Enable(edit.GetStampFile() != nullptr); });
  CreateEx(WS_EX_APPWINDOW, nullptr, "", WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_OVERLAPPEDWINDOW,
           CRect(5, 5, 300, 400), nullptr, 0);
  SetIcon(Icon(IDI_ICON, 32), TRUE);
  SetIcon(Icon(IDI_ICON, 16), FALSE);
}

CVonoStampMainFrm::~CVonoStampMainFrm() {
  // Has to precede DestroyWindow: SaveSettings stores the bar layout just while the window exists,
  // and OnDestroy empties the dock manager.
  if (tool && tool->GetPreferences()) SaveSettings();
  if (m_hWnd) DestroyWindow();
}

int CVonoStampMainFrm::OnCreate(CREATESTRUCT* cs) {
  if (CXPFrameWnd::OnCreate(cs) == -1) return -1;
  zuPreferences::zuPreferenceManager* prefs = tool ? tool->GetPreferences() : nullptr;
  const int placement = tool ? tool->GetWindowPlacementHandle() : -1;
  SetWindowText("Stamp Browser");
  snap.OnCreate(this);
  if (prefs) prefs->RestoreWindowPlacement(this, placement, "MainWindow");

  m_menu.LoadMenuA(IDR_MAINFRAME);
  m_menu.LoadToolbar(IDR_TOOLBAR);
  CXPMenu::originalDrawMode = 1;
  CXPMenu::xpDrawMode = 1;
  SetMenu(&m_menu);

  CMenu* file = m_menu.GetSubMenu("&File");
  CMenu* recent = file ? static_cast<CXPMenu*>(file)->GetSubMenu("&Recent Files") : nullptr;
  recentFiles.SetMenu(recent, 0, ID_RECENT_FIRST, RECENT_ENTRIES);
  if (prefs) {
    recentFiles.LoadSettings(prefs->GetDictionary(recentHandle));
    recentStampFiles.LoadSettings(prefs->GetDictionary(recentStampsHandle));
  }

  browser = std::make_unique<CVonoStampBrowser>(this, tool, &edit);
  if (tool && tool->GetDockManager()) tool->GetDockManager()->AddDockableWindow(browser.get());

  statusBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, ID_STATUS_BAR);
  statusBar.SetIndicators(&ID_SEPARATOR, 1);

  EnableDocking(CBRS_ALIGN_ANY);
  toolbar.CreateMainToolBar(this, IDR_TOOLBAR);
  // The bars have to exist before their saved state can be put on them.
  if (prefs) prefs->RestoreBarState(this, placement, "Toolbars");

  if (tool && tool->GetDockManager()) tool->GetDockManager()->InitWindows(this, "Stamps");
  // The library's dock manager lays nothing out; a docked window shows as it would once docked.
  browser->ShowWindow(SW_SHOW);
  return 0;
}

void CVonoStampMainFrm::OnDestroy() {
  if (zuPreferences::zuPreferenceManager* prefs = tool ? tool->GetPreferences() : nullptr) {
    // Here prefs is non-null only when tool is, so tool needs no check of its own. The placement
    // has to be read while the window still exists.
    prefs->StoreWindowPlacement(this, tool->GetWindowPlacementHandle(), "MainWindow");
  }
  snap.OnDestroy();
  // The docked browser goes with the frame's window.
  if (tool && tool->GetDockManager()) tool->GetDockManager()->RemoveAll();
}

void CVonoStampMainFrm::OnSizing(UINT side, RECT* r) {
  Default();
  snap.OnSizing(side, r);
}

void CVonoStampMainFrm::OnEnterSizeMove() { snap.OnEnterSizeMove(); }

void CVonoStampMainFrm::UpdateTitle() {
  const zuVonoStampFile* file = edit.GetStampFile();
  if (!file) {
    SetWindowText("Stamp Browser");
    return;
  }
  SetWindowText(kyStr::FormatTemp("%s - Stamp Browser%s", file->GetName().c_str(), file->modified ? "*" : ""));
}

void CVonoStampMainFrm::SaveSettings() {
  zuPreferences::zuPreferenceManager* prefs = tool ? tool->GetPreferences() : nullptr;
  if (!prefs) return;
  recentFiles.SaveSettings(prefs->GetWritableDictionary(recentHandle));
  recentStampFiles.SaveSettings(prefs->GetWritableDictionary(recentStampsHandle));
  if (m_hWnd) prefs->StoreBarState(this, tool->GetWindowPlacementHandle(), "Toolbars");
  if (tool->GetDockManager()) tool->GetDockManager()->SaveSettings();
}

bool CVonoStampMainFrm::SaveStampFile() {
  zuVonoStampFile* file = edit.GetStampFile();
  if (!file) return false;
  // Asks just when the target is the file that was read in part. A save under another name goes
  // ahead unasked and leaves partialFile set, so a later save back to the old name still asks.
  if (!partialFile.empty() && SamePath(partialFile.c_str(), file->GetName().c_str())) {
    const kyStr question = kyStr::FormatTemp(
        "%s was not read completely: saving writes only the %d stamps that were read over it.\n"
        "Replace the file on disk?",
        file->GetName().c_str(), file->stamps.Num());
    if (MessageBox(m_hWnd, question.c_str(), "Stamp Browser", MB_YESNO | MB_ICONWARNING) != IDYES) {
      return false;
    }
  }
  // A failed write keeps partialFile, so the next try asks again.
  if (!file->Save()) return false;
  // Written whole now: later saves replace it without asking.
  if (SamePath(partialFile.c_str(), file->GetName().c_str())) partialFile.clear();
  return true;
}

// True means the caller may go on and replace or close the file. Yes counts just when the save
// succeeds, so a failed or refused write stops the caller as Cancel does; No goes on and gives up
// the edits.
bool CVonoStampMainFrm::SavePrompt() {
  const zuVonoStampFile* file = edit.GetStampFile();
  if (!file || !file->modified) return true;
  const kyStr question = kyStr::FormatTemp("Save changes to %s?", file->GetName().c_str());
  switch (MessageBox(m_hWnd, question.c_str(), "Stamp Browser", MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDYES: return SaveStampFile();
    case IDNO: return true;
    default: return false;
  }
}

void CVonoStampMainFrm::OnClose() {
  if (!SavePrompt()) return;
  // The window is not destroyed here: the quit goes to the end of the command buffer and runs
  // after this handler has returned.
  if (zuToolLib::import.cmdSystem) zuToolLib::import.cmdSystem->BufferCommandText(CMD_EXEC_APPEND, "editStamps quit\n");
}

void CVonoStampMainFrm::OnFileNew() {
  if (!SavePrompt()) return;
  edit.SetStampFile(new zuVonoStampFile(UNNAMED));
  partialFile.clear();
  UpdateTitle();
}

void CVonoStampMainFrm::OpenStampFile(const char* path) {
  zuVonoStampFile* file = new zuVonoStampFile(path);
  // A path with no file on disk does not count as partial, since there is nothing a save could
  // overwrite.
  const bool partial = !file->LoadedCompletely() && kyLib::fileSystem && kyLib::fileSystem->FileExists(path);
  // The edit state owns the file from here on and keeps it as its current one, so the uses of file
  // below remain valid.
  edit.SetStampFile(file);
  partialFile = partial ? path : "";
  recentFiles.AddFile(path, true);
  UpdateTitle();
  if (partial) {
    const kyStr text = kyStr::FormatTemp(
        "%s could not be read completely: %d stamps were read. The file on disk is replaced only when you say so.",
        path, file->stamps.Num());
    // Shown last, when the file, title and partialFile already agree, because the box runs its own
    // message loop.
    MessageBox(m_hWnd, text.c_str(), "Stamp Browser", MB_OK | MB_ICONWARNING);
  }
}

// Writes path just when the dialog is confirmed; on cancel it returns false and leaves path as it
// was.
bool CVonoStampMainFrm::ChooseStampFile(int mode, const char* folder, int flags, CString& path) {
  CFileSystemBrowser chooser;
  const kyStr filterText = kyStr::FormatTemp("VonoStamp files (*.%s)", "vonostamp");
  chooser.AddFileFilter("vonostamp", filterText.c_str());
  chooser.SetInitialFolder(folder);
  chooser.SetMode(mode);
  chooser.SetFlag(flags);
  if (chooser.DoModal() != IDOK) return false;
  path = chooser.GetFileName();
  return true;
}

bool CVonoStampMainFrm::IsStampFile(const char* path) const {
  const zuVonoStampFile* current = edit.GetStampFile();
  return current && SamePath(path, current->GetName().c_str());
}

void CVonoStampMainFrm::OnFileOpen() {
  if (!SavePrompt()) return;
  CString path;
  if (!ChooseStampFile(CFileSystemBrowser::MODE_OPEN, "vonogen/vonostamps", 5, path)) return;
  // Choosing the file already being edited does nothing, so it is not read again from disk over
  // the edits in memory.
  if (!IsStampFile(path)) OpenStampFile(path);
}

void CVonoStampMainFrm::OnRecentFile(UINT command) {
  const CString path = recentFiles.GetFileNameForID(command);
  // The tests run left to right, so an empty entry or the current file ends here before the save
  // question is asked.
  if (path.IsEmpty() || IsStampFile(path) || !SavePrompt()) return;
  OpenStampFile(path);
}

bool CVonoStampMainFrm::OnFileSave() {
  zuVonoStampFile* file = edit.GetStampFile();
  if (!file) return false;
  // A file still under the placeholder name has no chosen path yet, so it goes through Save as.
  if (file->GetName().CompareNoCase(UNNAMED) == 0) return OnFileSaveAs();
  const bool saved = SaveStampFile();
  SaveSettings();
  UpdateTitle();
  return saved;
}

bool CVonoStampMainFrm::OnFileSaveAs() {
  zuVonoStampFile* file = edit.GetStampFile();
  if (!file) return false;
  CString chosen;
  if (!ChooseStampFile(CFileSystemBrowser::MODE_SAVE, "vonogen/vonostamps/", 6, chosen)) return false;
  kyStr path = chosen.GetString();
  // An extension is a dot in the file's own name, not in a folder's.
  const char* name = path.c_str();
  for (const char* c = path.c_str(); *c; c++) {
    if (*c == '/' || *c == '\\') name = c + 1;
  }
  // In a.b/rocks the name is rocks, so the result is a.b/rocks.vonostamp, while rocks.v2 stays as
  // it is. The append may move the buffer, so name is not to be used after it.
  if (!std::strchr(name, '.')) path += ".vonostamp";
  // Renamed before the save, so SaveStampFile tests the new path against partialFile and writes
  // there.
  file->name = path;
  const bool saved = SaveStampFile();
  SaveSettings();
  UpdateTitle();
  return saved;
}
