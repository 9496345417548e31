// A small game-logic module that runs and tests the engine: it binds its copy of the core library
// to the engine's allocators, prints markers at start-up and shutdown, and counts frames and tics.
#include <cstdint>

#include "corelib/Lib.h"
#include "corelib/data/Dict.h"
#include "corelib/host/Common.h"
#include "corelib/text/Str.h"
#include "corelib/text/WStr.h"
#include "framework/game/Game.h"

#ifndef SAMPLEGAME_VERSION
#define SAMPLEGAME_VERSION GAME_API_VERSION
#endif

namespace {

gameImport_s gameImport;

class kySampleGame : public kyGame {
public:
  void Init() override {
    frames = 0;
    tics = 0;
    // Long enough to live in the shared string allocator rather than inside the object.
    kyStr banner = "samplegame: Init";
    banner += " (API version ";
    banner += kyStr(SAMPLEGAME_VERSION);
    banner += ")";
    gameImport.common->Printf("%s\n", banner.c_str());
  }
  void Shutdown() override {
    gameImport.common->Printf("samplegame: Shutdown after %d frames and %d tics\n", frames, tics);
  }
  void UserInfoChanged(int) override {}
  void ServerInfoChanged(const kyDict&) override {}
  void LoadMapEntities(const char*, kyRenderWorld*, kySoundWorld*, bool, bool, int, int, bool) override {}
  void EndMap() override {}
  void FinishBuild() override {}
  void SetupLocalPlayer(int, int) override {}
  void RunTic(const usercmd_t&, int) override { tics++; }
  bool BeginGameDraw() override { return false; }
  void DrawGameView() override {}
  bool HandleEvent(const sysEvent_t*) override { return false; }
  void ResetClientState(int, bool) override {}
  void LoadingUpdate() override {}
  void Notify() override {}
  bool MovementHook(float&, float&, float&, usercmd_t&) override { return false; }
  void ControllerHook(bool, int, const int*, const float* const*, float*, usercmd_t&) override {}
  void ViewDeltaHook(const float*, float*, bool&) override {}
  void MouseScaleHook(float&, float&, bool&) override {}
  void UsercmdFinishedHook(usercmd_t&) override {}
  void BeginMapLoad(const char*) override {}
  void EndMapLoad() override {}
  void BeginLevelLoad() override {}
  void EndLevelLoad() override {}
  void ActivateMainMenu() override {}
  void OnWorldChange() override {}
  bool IsMainMenuActive() override { return false; }
  void DrawMainMenu() override {}
  void DrawLoadScreen() override {}
  void DrawConnectScreen() override {}
  void DrawOverlays() override {}
  void OnFrame(bool) override {}
  void* GetLanguageListener() override { return nullptr; }
  void ShowLocalizedMessage(int, const wchar_t*, const zuDeclLocStr*) override {}
  void OnDisconnect() override {}
  int ResolveMapStart(const kyCmdArgs&, kyStr& reason, kyStr&) override {
    reason = "the sample game has no maps";
    return 0;
  }
  void CompleteMapArgs(const kyCmdArgs&, argCompletionCallback_t) override {}
  void RunFrame() override { frames++; }
  void OnBindingsInit() override {}
  void OnBindingsShutdown() override {}
  zuBoundCommand* SelectBoundCommand(zuKey*) override { return nullptr; }
  void ClassifyBoundCommand(const char*, int& kind, int& button) override {
    kind = 0;
    button = 0;
  }
  void GameAction(int, bool) override {}
  int GetBotThinkRate() override { return 0; }
  void GetBotInfo(int, botInfo_t&) override {}

private:
  int frames = 0;
  int tics = 0;
};

kySampleGame sampleGame;
gameExport_s gameExport;

}  // namespace

extern "C" __attribute__((visibility("default"))) gameExport_s* GetGameAPI(gameImport_s* import) {
  gameImport = *import;
  // Strings and dictionaries made on either side of the module boundary share the engine's
  // allocators and interning pools.
  kyLib::sys = import->sys;
  kyLib::common = import->common;
  kyLib::cvarSystem = import->cvarSystem;
  kyLib::fileSystem = import->fileSystem;
  if (import->strAllocator) {
    kyStr::SetStringAllocator(import->strAllocator);
  }
  if (import->wstrAllocator) {
    kyWStr::SetStringAllocator(import->wstrAllocator);
  }
  if (import->dictKeyPool && import->dictValuePool) {
    kyDict::SetStringPools(import->dictKeyPool, import->dictValuePool);
  }
  gameExport.version = SAMPLEGAME_VERSION;
#ifdef SAMPLEGAME_NULL_GAME
  gameExport.game = nullptr;
#else
  gameExport.game = &sampleGame;
#endif
  gameExport.entityInfo = nullptr;
  return &gameExport;
}
