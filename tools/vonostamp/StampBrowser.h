// CVonoStampBrowser: the stamp editor's dockable dialog: the stamp material files (".stamp" under
// "vonogen/stamps/") on the left, the texture browser of the chosen file on the right, a splitter
// between them whose position is kept in the tool's placement dictionary, a filter box that filters
// 500 ms after the last change, and two tool bars: the parent folder and the file's folder in the
// file explorer, and the picture the thumbnails show.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/edkit/Dialog.h"
#include "tools/edkit/Layout.h"

class CTextureBrowser;
class zuStampMaterialSelection;
class zuWindowedGameTool;
class zuEdKitModule;

class CVonoStampBrowser : public CDialog {
public:
  enum : UINT {
    IDD = 2004,
    ID_TEXTURES = 2001,
    ID_FILTER = 2002,
    ID_FILES = 2003,
    ID_SPLITTER = 3037,
    ID_TOOLBAR_A = 3029,
    ID_TOOLBAR_B = 3030,
    ID_PLACE_A = 3039,
    ID_PLACE_B = 3040,
    ID_PARENT_FOLDER = 32774,
    ID_VIEW_DIFFUSE = 32775,
    ID_VIEW_LOCAL = 32776,
    ID_VIEW_MASK = 32777,
    ID_OPEN_FOLDER = 32778,
    FILTER_TIMER = 1000,
  };
  // The dialog, tool bars and strings the browser is made from, into the plug-in's module.
  static void RegisterResources(zuEdKitModule* module);
  // How a folder is shown in the file explorer: the argument vector of the program to start.
  // Starts "xdg-open" with the folder as its one argument, through fork and exec, no shell.
  typedef std::function<void(const std::vector<std::string>& argv)> launcher_t;
  static void SetLauncher(launcher_t launcher);

  CVonoStampBrowser(CWnd* parent, zuWindowedGameTool* tool, zuStampMaterialSelection* selection);
  ~CVonoStampBrowser() override;

  void SetFile(const char* path);
  CTextureBrowser* GetTextureBrowser() const { return textures; }
  CFileChooser& GetFileList() { return files; }
  CResizeGrip& GetSplitter() { return splitter; }
  CToolBar& GetToolbarA() { return toolbarA; }
  CToolBar& GetToolbarB() { return toolbarB; }
  // Opens the selected file's folder in the file explorer when it lies inside fs_devpath; false
  // (with a warning) otherwise.
  bool OpenFolder();

  BOOL OnInitDialog() override;

protected:
  void OnSize(UINT type, int cx, int cy) override;
  void OnSizing(UINT side, RECT* rect) override;
  BOOL OnEraseBkgnd(CDC* dc) override;
  void OnDestroy() override;
  void OnTimer(UINT_PTR id) override;
  void PostNcDestroy() override;

private:
  void ReadSplitterPosition();
  CTextureBrowser* textures = nullptr;
  CFileChooser files;
  CResizeGrip splitter;
  CToolBar toolbarA;
  CToolBar toolbarB;
  std::unique_ptr<CLayoutManager> layout;
  UINT_PTR filterTimer = 0;
  zuWindowedGameTool* tool;
  zuStampMaterialSelection* selection;
};
