// A small game-logic module that runs and tests the engine: it binds its copy of the core library
// to the engine's allocators, prints markers at start-up, shutdown and map loads, offers the one
// map "test", and counts frames, tics and the milliseconds the tics are given.
#include <cstdint>
#include <cstring>

#include "corelib/Lib.h"
#include "corelib/data/Dict.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/host/Common.h"
#include "corelib/text/Str.h"
#include "corelib/text/WStr.h"
#include "framework/commands/CmdSystem.h"
#include "framework/game/Game.h"
#include "renderer/ModelManager.h"
#include "renderer/RenderWorld.h"
#include "renderer/model/RenderModel.h"

#ifndef SAMPLEGAME_VERSION
#define SAMPLEGAME_VERSION GAME_API_VERSION
#endif

namespace {

gameImport_s gameImport;

// The map the sample game can start, and the file that must exist for it.
constexpr const char* TEST_MAP = "test";
constexpr const char* TEST_MAP_FILE = "maps/test.world";

class kySampleLanguageListener final : public kyLanguageListener {
public:
  void OnLanguageReloaded() override { gameImport.common->Printf("samplegame: language reloaded\n"); }
};

kySampleLanguageListener languageListener;

class kySampleGame : public kyGame {
public:
  void Init() override {
    frames = 0;
    tics = 0;
    lastMsec = 0;
    totalMsec = 0;
    menuActive = false;
    gameImport.cmdSystem->AddCommand("sampleGameStats", Stats_f, CMDF_GAME, "prints the sample game's tic counts");
    // Long enough to live in the shared string allocator rather than inside the object.
    kyStr banner = "samplegame: Init";
    banner += " (API version ";
    banner += kyStr(SAMPLEGAME_VERSION);
    banner += ")";
    gameImport.common->Printf("%s\n", banner.c_str());
  }
  void Shutdown() override {
    gameImport.cmdSystem->RemoveCommand("sampleGameStats");
    gameImport.common->Printf("samplegame: Shutdown after %d frames and %d tics\n", frames, tics);
  }
  void UserInfoChanged(int) override {}
  void ServerInfoChanged(const kyDict&) override {}
  void LoadMapEntities(const char* mapName, kyRenderWorld* world, kySoundWorld*, bool, bool, int, int, bool) override {
    gameImport.common->Printf("samplegame: entities of %s\n", mapName);
    const float origin[3] = {0.0f, 0.0f, 0.0f}, forward[3] = {1.0f, 0.0f, 0.0f};
    ShowModel(world, origin, forward);
  }
  void EndMap() override {}
  void FinishBuild() override {}
  void SetupLocalPlayer(int, int) override {}
  void RunTic(const usercmd_t&, int msec) override {
    tics++;
    lastMsec = msec;
    totalMsec += msec;
  }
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
  void BeginMapLoad(const char* mapName) override { gameImport.common->Printf("samplegame: begin loading %s\n", mapName); }
  void EndMapLoad() override {
    menuActive = false;  // a started map closes the menu
    gameImport.common->Printf("samplegame: map loaded\n");
  }
  void BeginLevelLoad() override {}
  void EndLevelLoad() override {}
  void ActivateMainMenu() override { menuActive = true; }
  void OnWorldChange() override {}
  bool IsMainMenuActive() override { return menuActive; }
  void DrawMainMenu() override {}
  void DrawLoadScreen() override {}
  void DrawConnectScreen() override {}
  void DrawOverlays() override {}
  void OnFrame(bool) override {}
  kyLanguageListener* GetLanguageListener() override { return &languageListener; }
  void ShowLocalizedMessage(int, const wchar_t*, const zuDeclLocStr*) override {}
  void OnDisconnect() override {}
  int ResolveMapStart(const char* argument, kyStr& reason, kyStr& mapName) override {
    if (strcmp(argument, TEST_MAP) != 0) {
      reason = "the sample game has only the map \"test\"";
      return 0;
    }
    mapName = TEST_MAP_FILE;
    return 1;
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
  static void Stats_f(const kyCmdArgs&);
  // With sg_showModel naming a model, one entity of it 128 units ahead of the camera (identity
  // axis, the first four shader parameters 1).
  static void ShowModel(kyRenderWorld* world, const float origin[3], const float forward[3]) {
    const char* name = gameImport.cvarSystem ? gameImport.cvarSystem->GetCVarString("sg_showModel") : "";
    if (!world || !name || !name[0] || !gameImport.renderModelManager) return;
    kyRenderModel* model = gameImport.renderModelManager->FindModel(name);
    if (!model) return;
    renderEntity_t e = {};
    e.model = model;
    const kyBounds bounds = model->Bounds();
    for (int i = 0; i < 3; i++) {
      e.axis[i][i] = 1.0f;
      e.origin[i] = origin[i] + 128.0f * forward[i];
      e.bounds[0][i] = bounds[0][i];
      e.bounds[1][i] = bounds[1][i];
    }
    for (int i = 0; i < 4; i++) e.shaderParms[i] = 1.0f;
    world->AddEntityDef(&e);
    gameImport.common->Printf("samplegame: showing model %s (%d surfaces)%s\n", name, model->NumSurfaces(),
                              model->IsDefaultModel() ? " default" : "");
  }

  int frames = 0;
  int tics = 0;
  int lastMsec = 0;
  long long totalMsec = 0;
  bool menuActive = false;
};

kySampleGame sampleGame;
gameExport_s gameExport;

void kySampleGame::Stats_f(const kyCmdArgs&) {
  gameImport.common->Printf("samplegame: %d tics, %d msec in the last, %lld msec in all\n", sampleGame.tics,
                            sampleGame.lastMsec, sampleGame.totalMsec);
}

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
