// The sheet editor's main frame: its window, bars and resources, closing, and the commands that
// need no document.
#include "tools/sheetkit/AtlasFrame.h"

#include "corelib/host/Common.h"
#include "framework/commands/CmdSystem.h"
#include "framework/decls/DeclManager.h"
#include "tools/common/ToolLib.h"
#include "tools/edkit/Module.h"
#include "tools/edkit/Preferences.h"
#include "tools/edkit/ToolDialogs.h"
#include "tools/sheetkit/AtlasPreferences.h"
#include "tools/sheetkit/AtlasResources.h"
#include "tools/sheetkit/AtlasTool.h"
#include "tools/sheetkit/DeclStringMap.h"
#include "tools/sheetkit/WindowTabBar.h"

using namespace zuAtlasResources;

namespace {

// RefreshTitleAndTabs has a constant of its own with the same text in AtlasFrameDocuments.cpp; the
// two have to be changed together.
const char* const CAPTION = "Atlas Texture Sheet Editor";

}  // namespace

CAtlasFrame::CAtlasFrame() : snap(&atlasTool) {
  if (declManager) {
    declManager->RegisterDeclType(&atlasPreferencesDeclType);
    declManager->RegisterDeclFolder("tools/editsheets", ".prefs");
  }
  // The handle must be found and the commands mapped before CreateEx, because OnCreate runs from
  // inside that call and already reads the recent files through mruHandle.
  if (zuPreferences::zuPreferenceManager* prefs = atlasTool.GetPreferences()) {
    mruHandle = prefs->FindHandle("atlasMRU");
  }
  MapCommands();
  CreateEx(0x00000200 /* client edge */, "AtlasFrame", CAPTION, WS_OVERLAPPEDWINDOW, CRect(0, 0, 1024, 768), nullptr,
           0);
}

CAtlasFrame::~CAtlasFrame() {
  // The copied windings are the frame's.
  clipboard.Clear();
  if (zuPreferences::zuPreferenceManager* prefs = atlasTool.GetPreferences()) {
    if (mruHandle >= 0) {
      // The list is written back while the handle is still held, since the handle is the way to
      // the dictionary.
      mru.SaveSettings(prefs->GetWritableDictionary(mruHandle));
      prefs->ReleaseHandle(mruHandle);
    }
  }
  mruHandle = -1;
  if (declManager) {
    // A preferences declaration someone damaged by hand is an engine error when read again; it
    // must not leave a destructor.
    try {
      // Read while the declaration type is still registered. The unregistering below follows
      // whether or not this throws a kyException.
      declManager->LoadDeclFile("tools", ".prefs");
    } catch (const kyException& e) {
      if (zuToolLib::import.common) {
        zuToolLib::import.common->Warning("%s", e.GetError());
      }
    }
    declManager->UnregisterDeclType(&atlasPreferencesDeclType);
  }
}

int CAtlasFrame::OnCreate(CREATESTRUCT* cs) {
  // A result of -1 makes the creation of the window fail, so nothing of the frame is set up after
  // it.
  if (CXPFrameWnd::OnCreate(cs) == -1) {
    return -1;
  }
  m_menu.LoadMenuA(IDR_MAINFRAME);
  m_menu.LoadToolbar(IDR_TOOLBAR);
  CXPMenu::originalDrawMode = 1;
  CXPMenu::xpDrawMode = 1;
  SetMenu(&m_menu);
  if (CMenu* file = m_menu.GetSubMenu("&File")) {
    for (int i = 0; i < file->GetMenuItemCount(); i++) {
      // The submenu is found by its exact text, ampersand included. If the menu resource words it
      // differently, the recent files get no menu and nothing reports it.
      if (file->Items()[static_cast<size_t>(i)].text == "&Recent files") {
        mru.SetMenu(file->GetSubMenu(i), 0, ID_FILE_MRU_FIRST, 9);
      }
    }
  }
  zuPreferences::zuPreferenceManager* prefs = atlasTool.GetPreferences();
  if (prefs && mruHandle >= 0) {
    mru.LoadSettings(prefs->GetDictionary(mruHandle));
  }
  LoadAccelTable(IDR_ACCELERATORS);
  if (prefs) {
    prefs->RestoreWindowPlacement(this, atlasTool.GetWindowPlacementHandle(), "MainWindow");
  }
  snap.OnCreate(this);

  statusBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, IDC_STATUS_BAR);
  // One separator makes a single pane, which OnSize keeps as wide as the client area.
  const UINT separator = 0;
  statusBar.SetIndicators(&separator, 1);

  EnableDocking(CBRS_ALIGN_ANY);
  toolbar.CreateMainToolBar(this, IDR_TOOLBAR);

  // Owned by the frame and deleted in OnDestroy. The bars must exist and be docked before
  // RestoreBarState, which puts them back where they were.
  tabBar = new CDialogBarWindowTab;
  tabBar->Create(this);
  DockControlBar(tabBar);
  ShowControlBar(tabBar, TRUE, FALSE);
  if (prefs) {
    prefs->RestoreBarState(this, atlasTool.GetWindowPlacementHandle(), "Toolbars");
  }
  return 0;
}

// Destroys whatever documents are left without asking about changes; the asking belongs to
// OnClose. Clearing active and tabBar matters because the commands and RefreshTitleAndTabs test
// them for null.
void CAtlasFrame::OnDestroy() {
  for (int i = 0; i < documents.Num(); i++) {
    documents[i]->DestroyWindow();
    delete documents[i];
  }
  documents.Clear();
  active = nullptr;
  CXPFrameWnd::OnDestroy();
  snap.OnDestroy();
  delete tabBar;
  tabBar = nullptr;
}

void CAtlasFrame::OnClose() {
  kyCmdSystem* commands = zuToolLib::import.cmdSystem;
  // A cancel stops the closing, but documents closed before it stay closed: with three open and a
  // cancel at the second, the first is gone and two remain.
  if (!CloseAllDocuments() || !commands) {
    return;
  }
  // The window is not destroyed here. The command is appended to the buffer, and the engine's own
  // "quit" has to come after it so that the editor is shut down first.
  commands->BufferCommandText(CMD_EXEC_APPEND, "editSheets quit\n");
  const zuUtility::zuAtlasPreferences* prefs = atlasTool.GetProperties();
  if (prefs && prefs->CloseEngineOnExit()) {
    commands->BufferCommandText(CMD_EXEC_APPEND, "quit\n");
  }
}

void CAtlasFrame::OnSize(UINT type, int cx, int cy) {
  CXPFrameWnd::OnSize(type, cx, cy);
  statusBar.SetPaneInfo(0, 0, 0, cx);
}

void CAtlasFrame::OnSizing(UINT side, RECT* rect) {
  CXPFrameWnd::OnSizing(side, rect);
  snap.OnSizing(side, rect);
}

void CAtlasFrame::OnMoving(UINT side, RECT* rect) {
  CXPFrameWnd::OnMoving(side, rect);
  snap.OnMoving(side, rect);
}

void CAtlasFrame::OnEnterSizeMove() {
  CXPFrameWnd::OnEnterSizeMove();
  snap.OnEnterSizeMove();
}

LRESULT CAtlasFrame::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  const LRESULT result = CXPFrameWnd::DefWindowProc(message, wParam, lParam);
  // The menu states are brought up to date on this idle message, so a handler's answer shows
  // without the commands having to touch the menu.
  if (message == WM_IDLEUPDATECMDUI) {
    UpdateMenu(m_menu);
  }
  return result;
}

void CAtlasFrame::UpdateMenu(CMenu& menu) {
  for (int i = 0; i < menu.GetMenuItemCount(); i++) {
    if (CMenu* sub = menu.GetSubMenu(i)) {
      UpdateMenu(*sub);
      continue;
    }
    const UINT id = menu.GetMenuItemID(i);
    // Separators have the id 0 and items that open a submenu have -1; neither is a command with a
    // handler to ask.
    if (id == 0 || id == static_cast<UINT>(-1)) {
      continue;
    }
    CCmdUI ui;
    ui.m_nID = id;
    // Without an update handler the item keeps the state it has.
    if (!OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui)) {
      continue;
    }
    CMenu::item_t* item = menu.FindCommand(id);
    item->enabled = ui.enabled;
    item->checked = ui.checked;
    if (ui.textChanged) {
      item->text = ui.text;
    }
  }
  // This works on the frame's menu, not the one passed in, and runs at the end of each level of
  // the recursion. The outermost call comes last, when the whole tree is up to date.
  m_menu.UpdateTextFromBaseMenu();
}

void CAtlasFrame::MapCommands() {
  // Exit goes through WM_CLOSE so that OnClose gets to ask about unsaved documents.
  MapCommand(ID_FILE_EXIT, [this] { SendMessage(WM_CLOSE); });
  MapCommand(ID_PREFERENCES, [this] { ShowPreferences(); });
  MapCommand(ID_ABOUT, [this] { ShowAbout(); });
  MapDocumentCommands();
}

void CAtlasFrame::ShowPreferences() {
  CPreferencesDialog dialog(&atlasTool, this);
  dialog.AddPage(new CPrefsProperties(&atlasTool, atlasTool.GetProperties()), "Atlas", "Editing");
  dialog.AddPage(new CPrefsAbout(&atlasTool), "Help", "About");
  dialog.DoModal();
}

void CAtlasFrame::ShowAbout() {
  CPreferencesDialog dialog(&atlasTool, this);
  dialog.AddPage(new CPrefsAbout(&atlasTool), "Help", "About");
  dialog.DoModal();
}
