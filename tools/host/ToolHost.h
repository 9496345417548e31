// zuToolHost: the headless editor host. Loads tool plug-ins from its own folder, hands them the
// engine's services and its own interfaces, registers their commands and drives them once a frame.
// The game view is scripted, the clock is the caller's, and what the tools ask of the host is
// recorded for the caller to read.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "corelib/math/Angles.h"
#include "corelib/math/Vector.h"
#include "tools/common/ToolAPI.h"

class zuEdKitTest;
class zuToolHostGL;
class ky3DContext;

class zuToolHost final : public zuToolHostServices,
                         public zuGameView,
                         public zuEditorInterface,
                         public zuRenderStateInterface,
                         public zuRenderTargetAllocator {
public:
  typedef void* (*procLookup_t)(const char* name);

  // folder: where plug-ins are found (the program's own folder); lookup: the GL entry points of
  // the current context, or null without GL.
  zuToolHost(const char* folder, procLookup_t lookup);
  ~zuToolHost();
  zuToolHost(const zuToolHost&) = delete;
  zuToolHost& operator=(const zuToolHost&) = delete;

  // The engine's services handed to the tools; the caller fills what it started.
  toolImport_s& Import() { return import; }
  // Fills the import record from the library frame and the engine's systems as they stand: the
  // system, common, command, console-variable and file systems, the shared string allocators and
  // dictionary pools, and once StartEngine ran the render system, the declaration, image and
  // render-model managers.
  void ImportEngineServices();

  // Starts the engine's services the tools use, headless, on the GL context current on this thread
  // (window stands for it, its video mode parameters giving the host's own surface size): the file
  // system over fs_basepath (which must hold "fs.chk", as for zekt), the declarations, the render
  // system with its image and model managers, and the "map" and "setViewPos" commands; then fills
  // the import record again. Main thread only; stopped by StopEngine or the destructor.
  void StartEngine(ky3DContext* window);
  // Frees the map, unloads every tool (they hold engine objects) and stops what StartEngine started.
  void StopEngine();
  bool EngineRunning() const { return engineRunning; }
  // Loads "maps/<name>" (a name with a folder as it stands) into a render world of the host's and
  // makes it the scripted game view's map; false, with a warning, when the map cannot be read.
  bool LoadMap(const char* name);
  void FreeMap();
  // Draws the scripted game view over the host's own surface: a frame of the render system with
  // the map's view from the scripted origin and angles at the scripted time. Nothing without a
  // running engine or an active view of a map.
  void DrawGameView();
  // The host's own surface as RGBA rows from the bottom.
  std::vector<uint8_t> ReadGameView(int& width, int& height);

  // Loads "<folder>/<name>.so" and registers its tool's commands. A name is a plain file name:
  // letters, digits and '_' only. False, with a warning, when it cannot be loaded, has no entry,
  // refuses to load or answers with another version; the library is then unloaded again.
  bool LoadTool(const char* name);
  // Shuts its active tool down, removes its commands and unloads it.
  void UnloadTool(const char* name);
  void UnloadAll();
  bool IsLoaded(const char* name) const;
  int NumActiveTools() const;

  // Hands a message to a loaded tool's SendToolMessage; 0 when no tool of that name is loaded.
  int SendToolMessage(const char* name, int message, int argument, void* data);
  // The allocator of 16-bit characters every plug-in's wide text comes from (the host's own wide
  // text is of 32-bit characters).
  const kyToolWStrAllocator& GetToolWideTextAllocator() const { return *toolWideText; }

  // One host frame: both per-frame hooks of each active tool, then the game view drawn.
  void Frame();

  // Runs "<command> [args]" for a tool command: "<command> quit" shuts the tool down.
  void RunToolCommand(const kyCmdArgs& args);

  // The scripted game view.
  struct gameViewScript_t {
    bool active = false;
    std::string mapName;
    kyVec3 origin = kyVec3(0.0f, 0.0f, 0.0f);
    kyAngles angles = kyAngles(0.0f, 0.0f, 0.0f);
    kyVec3 position = kyVec3(0.0f, 0.0f, 0.0f);
    kyRenderWorld* renderWorld = nullptr;
    int timeMsec = 0;     // the host's clock: the view's time, advanced by the caller
    float fovX = 90.0f;   // the vertical field follows the surface's aspect
  } gameView;
  int firstToolArgument = 1;
  // When set, NotifyToolStarted raises it as an engine error once it has recorded the event: a
  // tool's start meeting an engine error.
  std::string notifyStartedError;
  // Every request, notification and drawing end the tools made, in order ("RequestUpdate 0 1 0",
  // "EndDrawing", "NotifyToolStarted", "NotifyToolShutdown", "EndRenderTargets", "FinishGL").
  std::vector<std::string> events;

  // zuToolHostServices
  void* GetMainWindow() override { return &mainWindow; }
  void PrepareWindowGL(void* deviceContext) override;
  void MakeCurrentGL(void* deviceContext) override;
  void FinishGL() override;
  void* GetHostDC() override { return &hostDC; }
  void* GetGLProcAddress(const char* name) override;
  void NotifyToolStarted() override;
  void NotifyToolShutdown() override { events.push_back("NotifyToolShutdown"); }
  // zuGameView
  bool IsGameViewActive() override { return gameView.active; }
  void GetGamePosition(kyVec3& out) override { out = gameView.position; }
  void GetViewAngles(kyAngles& out) override { out = gameView.angles; }
  void GetViewOrigin(kyVec3& out) override { out = gameView.origin; }
  kyRenderWorld* GetRenderWorld() override { return gameView.renderWorld; }
  const char* GetMapName() override { return gameView.mapName.c_str(); }
  // zuEditorInterface
  int GetFirstToolArgument() override { return firstToolArgument; }
  void RequestUpdate(int what, bool immediate, int reserved) override;
  // zuRenderStateInterface
  void EndDrawing() override { events.push_back("EndDrawing"); }
  // zuRenderTargetAllocator
  zuRenderTarget* AcquireRenderTarget(const char* name, const renderTargetParms_t& parms) override;
  void ReleaseRenderTarget(zuRenderTarget* target) override;
  void EndRenderTargets() override;

  // The unique name of the tool that offers that console command; null when none does.
  const char* ToolNameOfCommand(const char* command);
  // The window library's test interface while a loaded plug-in uses the library; null otherwise.
  zuEdKitTest* EdKit() const;

  // The window surface drawn into for a handle, read back as RGBA rows from the bottom; empty for
  // a handle never prepared.
  std::vector<uint8_t> ReadWindow(void* deviceContext, int& width, int& height);
  // The frame buffer object bound now (0: the host's own).
  int BoundFrameBuffer() const;
  // The targets handed out and not released, the window handles prepared.
  std::vector<zuRenderTarget*> RenderTargets() const;
  std::vector<void*> Windows() const;
  // A target's colour buffer as RGBA rows from the bottom; empty for another target or index.
  std::vector<uint8_t> ReadRenderTarget(zuRenderTarget* target, int index);

private:
  struct plugin_t {
    std::string name;
    void* library = nullptr;
    zuGameTool* tool = nullptr;
    std::vector<std::string> commands;
    std::vector<std::string> arguments;  // each command's own argument from the tool's table
    bool active = false;
  };
  void Unload(plugin_t& plugin);
  plugin_t* FindByCommand(const char* command);

  std::string folder;
  procLookup_t lookup;
  toolImport_s import{};
  toolGameRecord_s gameRecord{};
  renderBindingHandles_s bindings{};
  std::vector<std::unique_ptr<plugin_t>> plugins;
  std::unique_ptr<zuToolHostGL> gl;
  std::unique_ptr<kyToolWStrAllocator> toolWideText;
  bool engineRunning = false;
  ky3DContext* engineWindow = nullptr;
  ky3DContext* savedWindow = nullptr;
  kyFileSystem* savedLibFiles = nullptr;
  kyRenderWorld* mapWorld = nullptr;
  int mainWindow = 0;
  int hostDC = 0;
};
