// CVonoStampMainFrm: the stamp editor's top-level window, titled after the stamp file being
// edited: the File and Help menus with the recent stamp files, the main tool bar, a status bar and
// the docked stamp browser. Its commands make, open and save the editing state's stamp files;
// closing it ends the tool. A file that did not read completely is named when it opens, and the
// first save over it asks before replacing it, so a damaged file never loses its unread stamps
// unasked.
#pragma once

#include <memory>
#include <string>

#include "tools/edkit/Frame.h"
#include "tools/edkit/Layout.h"

class CVonoStampBrowser;
class zuEdKitModule;
class zuVonoStampEdit;
class zuWindowedGameTool;

class CVonoStampMainFrm : public CXPFrameWnd {
public:
  enum : UINT {
    IDR_MAINFRAME = 2000,
    IDR_TOOLBAR = 2006,
    IDI_ICON = 101,
    ID_FILE_NEW = 57600,
    ID_FILE_OPEN = 57601,
    ID_FILE_SAVE = 57603,
    ID_FILE_SAVE_AS = 32779,
    ID_FILE_EXIT = 32780,
    ID_APP_ABOUT = 32773,
    ID_RECENT_FIRST = 30000,
    ID_RECENT_LAST = 30009,
    ID_RECENT_STAMP_FIRST = 31000,
    ID_RECENT_STAMP_LAST = 31009,
    ID_STATUS_BAR = 59393,
  };
  static constexpr const char* UNNAMED = "unnamed.vonostamp";

  // The menus and tool bars the frame and its browser are made from, into the plug-in's module.
  static void RegisterResources(zuEdKitModule* module);

  // Creates the window at (5, 5)-(300, 400), not yet shown.
  CVonoStampMainFrm(zuWindowedGameTool* tool, zuVonoStampEdit& edit, int recentHandle, int recentStampsHandle);
  ~CVonoStampMainFrm() override;

  void UpdateTitle();
  // Both recent lists, the bar state and the dock manager's settings into the preferences.
  void SaveSettings();

  // The commands; the save operations return the save's result.
  void OnFileNew();
  void OnFileOpen();
  bool OnFileSave();
  bool OnFileSaveAs();
  void OnRecentFile(UINT command);

  CVonoStampBrowser* GetBrowser() const { return browser.get(); }
  CMRU& GetRecentFiles() { return recentFiles; }
  CMRU& GetRecentStampFiles() { return recentStampFiles; }

protected:
  int OnCreate(CREATESTRUCT* cs) override;
  void OnClose() override;
  void OnDestroy() override;
  void OnSizing(UINT side, RECT* rect) override;
  void OnEnterSizeMove() override;

private:
  // False when the user cancelled, or answered Yes and the save failed.
  bool SavePrompt();
  // Saves the stamp file; a file that did not read completely is replaced only when the user says
  // so. The save's result.
  bool SaveStampFile();
  // The file at path becomes the stamp file and goes to the top of the recent list.
  void OpenStampFile(const char* path);
  // The file browser over stamp files in that mode; false unless the user chose one.
  static bool ChooseStampFile(int mode, const char* folder, int flags, CString& path);
  // Whether the path names the stamp file being edited ("\" and case aside).
  bool IsStampFile(const char* path) const;

  zuWindowedGameTool* tool;
  zuVonoStampEdit& edit;
  int recentHandle;
  int recentStampsHandle;
  CMRU recentFiles;
  CMRU recentStampFiles;
  std::unique_ptr<CVonoStampBrowser> browser;
  CSnapWindow snap;
  CToolBar toolbar;
  CStatusBar statusBar;
  // The name of a stamp file that opened without all its stamps; empty once it was replaced or
  // another file opened.
  std::string partialFile;
};
