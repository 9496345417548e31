// zuVonoStampTool: the stamp editor plug-in's tool ("editStamps"), and CVonoStampApp, its
// application object whose pump runs one pass a host frame. Init opens the main frame and starts
// the in-view editing; Shutdown stops the editing, stores the frame's settings and destroys the
// windows and the application.
#pragma once

#include "tools/edkit/WinApp.h"
#include "tools/edkit/WindowedGameTool.h"

class CVonoStampMainFrm;

class CVonoStampApp : public CWinApp {
public:
  explicit CVonoStampApp(zuWindowedGameTool* tool) : tool(tool) {}
  BOOL InitInstance() override;
  // One pass: the idle handler and the tool's KickIdle while nothing waits, then every waiting
  // message; the exit handling's result once the quit message comes, else 0.
  int Run() override;

private:
  zuWindowedGameTool* tool;
};

class zuVonoStampTool final : public zuWindowedGameTool {
public:
  zuVonoStampTool() = default;
  ~zuVonoStampTool() override;

  int GetNumCommands() const override { return 1; }
  const toolCommand_s* GetCommand(int index) const override;
  eToolInitResult Init(const kyCmdArgs& args) override;
  bool FlagQueryA() override { return true; }
  bool Shutdown() override;
  // The message pump, then the in-view editing.
  bool Frame() override;
  bool PostFrame() override;
  bool FlagQueryB(int) override { return true; }
  const char* GetToolName() const override { return "zuVonoStampTool-{259C74A1-1C2E-4d9a-9AC2-639D79FDD267}"; }
  bool PreTranslateMessage(void* message) override;
  const char* GetPreferencesFile() const override { return "tools/editstamps/tool.prefs"; }
  const char* GetToolFolder() const override { return "tools/editstamps"; }
  const char* GetWindowPlacementKey() const override { return "zuVonoStampWindowPlacement"; }

  CVonoStampMainFrm* GetMainFrame() const { return frame; }

private:
  bool initCompleted = false;
  CVonoStampMainFrm* frame = nullptr;
  int recentHandle = -1;
  int recentStampsHandle = -1;
  CVonoStampApp* app = nullptr;
};
