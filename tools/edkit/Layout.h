// The tool-support library's window helpers whose inner working is ours: docking, snapping, layout,
// the splitter and the tool bars over placeholders are recorded calls with no layout of their own;
// the recent-file list and the file list are real.
#pragma once

#include <string>
#include <vector>

#include "tools/edkit/Dialog.h"
#include "tools/edkit/Frame.h"

class kyDict;
class zuWindowedGameTool;

class EDKIT_API CTabsDlg {
public:
  // Sent to every docked window once the dock manager has laid them out.
  enum : UINT { ZU_END_DOCK_SETUP = WM_USER + 0x1E0 };
};

class EDKIT_API CDockManager {
public:
  explicit CDockManager(zuWindowedGameTool* tool = nullptr) : tool(tool) {}
  void AddDockableWindow(CWnd* window);
  // Records the layout under key, then sends ZU_END_DOCK_SETUP to every docked window.
  void InitWindows(CFrameWnd* frame, const char* key);
  void SaveSettings();
  void RemoveAll() { windows.clear(); }
  const std::vector<CWnd*>& Windows() const { return windows; }

private:
  zuWindowedGameTool* tool;
  std::vector<CWnd*> windows;
  std::string key;
};

class EDKIT_API CSnapWindow {
public:
  explicit CSnapWindow(zuWindowedGameTool* tool = nullptr) : tool(tool) {}
  void OnCreate(CWnd* window);
  void OnDestroy();
  void OnEnterSizeMove();
  void OnMoving(UINT side, RECT* rect);
  void OnSizing(UINT side, RECT* rect);

private:
  void Record(const char* what);
  zuWindowedGameTool* tool;
  CWnd* window = nullptr;
};

// A modeless dialog that snaps to its neighbours.
class EDKIT_API CSnappedDialog : public CDialog {
public:
  CSnappedDialog(zuWindowedGameTool* tool, UINT resource, CWnd* parentWnd);

protected:
  int OnCreate(CREATESTRUCT* cs) override;
  void OnDestroy() override;
  void OnEnterSizeMove() override;
  void OnMoving(UINT side, RECT* rect) override;
  void OnSizing(UINT side, RECT* rect) override;
  CSnapWindow snap;
};

class EDKIT_API CLayoutManager {
public:
  explicit CLayoutManager(CWnd* window = nullptr) : window(window) {}
  void SetWindow(CWnd* w) { window = w; }
  void AddLayoutEntry(UINT control, UINT flags);
  void OnSize(UINT type, int cx, int cy);
  void OnSizing(UINT side, RECT* rect);
  BOOL EraseBackground(CDC* dc);
  struct entry_t {
    UINT control;
    UINT flags;
  };
  const std::vector<entry_t>& Entries() const { return entries; }

private:
  void Record(const std::string& line);
  CWnd* window;
  std::vector<entry_t> entries;
};

// The splitter between two halves of a dialog; it keeps its position, the windows it moves and its
// margins, and lays nothing out.
class EDKIT_API CResizeGrip : public CWnd {
public:
  CResizeGrip() { className = "ResizeGrip"; }
  void SetMargins(int first, int second);
  void AddWindow(CWnd* window, int sizeKind, int side);
  void SetPosition(int pos);
  int GetPosition() const { return position; }
  struct window_t {
    CWnd* window;
    int sizeKind;
    int side;
  };
  const std::vector<window_t>& Windows() const { return windows; }
  int marginFirst = 0;
  int marginSecond = 0;

private:
  std::vector<window_t> windows;
};

class EDKIT_API CToolCmdUI {
public:
  // Creates the tool bar as a child of window over the placeholder control and loads the resource;
  // FALSE when the placeholder or the resource is missing.
  static BOOL InitToolbar(CWnd* window, CToolBar& toolbar, UINT placeholder, UINT resource);
  // Each button takes the state the window's update handlers give.
  static void UpdateToolbarUI(CWnd* window, CToolBar& toolbar);
};

// The recent-file list: paths kept in a dictionary as "file0" .. "file<count-1>", shown in a
// submenu as commands first .. first+count-1.
class EDKIT_API CMRU {
public:
  void SetMenu(CMenu* submenu, int position, UINT firstCommand, int count);
  void LoadSettings(const kyDict& dict);
  void SaveSettings(kyDict& dict) const;
  // Puts the path first (an equal path, ignoring case and "\" against "/", moves up).
  void AddFile(const char* path, bool updateMenu = true);
  // Empty for a command outside the list.
  CString GetFileNameForID(UINT command) const;
  const std::vector<std::string>& Files() const { return files; }

private:
  void UpdateMenu();
  CMenu* menu = nullptr;
  int position = 0;
  UINT first = 0;
  int count = 0;
  std::vector<std::string> files;
};

// The file list: the folders and files of the file system (source 0) or of the declarations'
// files (source 1) under its folder; a change of selection tells the parent (FCN_SELCHANGE).
class EDKIT_API CFileChooser : public CListCtrl {
public:
  CFileChooser() { className = "FileChooser"; }
  void SetFilter(const char* extension);
  void SetSource(int source, const char* root);
  void SetInitialFolder(const char* folder);
  // The selected file's relative path; empty without a selected file.
  CString GetFileName() const;
  // The folder shown, relative to the root; empty at the root.
  CString GetFilePath() const { return folder; }
  void MoveToParentFolder();
  // Lists the folder again.
  void Refresh();
  // A user's choice of a row: a folder ("name/") is entered, a file selected.
  void Choose(int index) override;

private:
  std::string filter;
  std::string root;
  std::string folder;
  int source = 0;
};
