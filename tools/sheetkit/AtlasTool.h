// zuAtlasTool: the texture sheet editor's tool ("editSheets"), the one object the host drives; its
// application object CAtlasApp with the message pump the host's frames run; the main frame and the
// property editor it opens.
#pragma once

#include "tools/edkit/WinApp.h"
#include "tools/edkit/WindowedGameTool.h"

class CAtlasFrame;
class CPropertyEditor;
class kyException;

namespace zuUtility {
class zuAtlasPreferences;
}

class CAtlasApp : public CWinApp {
public:
  CAtlasApp() : CWinApp(nullptr) {}
  BOOL InitInstance() override {
    CWinApp::InitInstance();
    return TRUE;
  }
  // One pass over the queue, or none while the host's main window has the keyboard focus: its
  // keys are the host's then, and the editor's windows wait, queued messages included.
  int Run() override;
  // Mouse, non-client mouse and timer messages end no idle time.
  BOOL IsIdleMessage(MSG* msg) override;
};

class zuAtlasTool : public zuWindowedGameTool {
public:
  zuAtlasTool() = default;

  int GetNumCommands() const override { return 1; }
  const toolCommand_s* GetCommand(int index) const override { return index == 0 ? &command : nullptr; }
  // 1 once started (an engine error on the way is shown and printed, and still gives 1); the base's
  // 0 or 2 unchanged.
  eToolInitResult Init(const kyCmdArgs& args) override;
  bool FlagQueryA() override { return true; }
  bool Shutdown() override;
  bool Frame() override;
  bool PostFrame() override { return true; }
  bool FlagQueryB(int) override { return true; }
  // 1: close every document (asking to save each modified one); 1 when all closed, 3 when the
  // user cancelled.
  int SendToolMessage(int message, int argument, void* data) override;
  const char* GetToolName() const override { return "zuAtlasTool-{4E8D3C12-DDB0-4a54-9471-257E071F5ECC}"; }
  bool PreTranslateMessage(void* message) override;
  const char* GetPreferencesFile() const override { return "tools/editsheets/tool.prefs"; }
  const char* GetToolFolder() const override { return "tools/editsheets"; }
  const char* GetWindowPlacementKey() const override { return "atlasWindowPlacement"; }
  zuUtility::zuSerializable* AcquirePreferencesSource() override;
  void FreePreferencesSource(zuUtility::zuSerializable* object) override;

  // The preferences object when it is the editor's own; null otherwise.
  zuUtility::zuAtlasPreferences* GetProperties();

  CAtlasFrame* GetFrame() const { return frame; }
  CPropertyEditor* GetPropertyEditor() const { return propertyEditor; }
  // Set while "Compile All SurfaceTypes" runs: image windings leave their textures unloaded.
  bool SkipTextures() const { return skipTextures; }
  void SetSkipTextures(bool on) { skipTextures = on; }
  // Set while a batch compile runs: the compiler saves nothing and shows no box.
  bool BatchCompiling() const { return batchCompile; }
  void SetBatchCompiling(bool on) { batchCompile = on; }
  int GetSurfaceTypeMapHandle() const { return surfaceTypeMapType; }

  // An engine error at an entry point: a box owned by the host's main window, and a warning.
  void ShowError(const kyException& error);

private:
  void ReleaseMouse();
  void DestroyWindows(bool storeState);

  CAtlasFrame* frame = nullptr;
  CPropertyEditor* propertyEditor = nullptr;
  bool uiCreated = false;
  bool skipTextures = false;
  bool batchCompile = false;
  int surfaceTypeMapType = -1;
  CAtlasApp* app = nullptr;
  const toolCommand_s command = {"editSheets", "", "launches the Atlas Texture Sheet editor", ""};
};

// The plug-in's one tool.
extern zuAtlasTool atlasTool;
