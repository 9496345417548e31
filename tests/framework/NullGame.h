// A game object whose every operation does nothing, for tests that override the few they need.
#pragma once

#include "framework/game/Game.h"

// Fills in the whole game interface with empty bodies, so that a test can derive from it and
// override just the calls it watches. Calls that must answer return false, 0 or null, and
// parameters passed by reference are left as they came. A test that relies on such an output has
// to set it before the call or override the method.
struct kyNullGame : kyGame {
  void Init() override {}
  void Shutdown() override {}
  void UserInfoChanged(int) override {}
  void ServerInfoChanged(const kyDict&) override {}
  void LoadMapEntities(const char*, kyRenderWorld*, kySoundWorld*, bool, bool, int, int, bool) override {}
  void EndMap() override {}
  void FinishBuild() override {}
  void SetupLocalPlayer(int, int) override {}
  void RunTic(const usercmd_t&, int) override {}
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
  kyLanguageListener* GetLanguageListener() override { return nullptr; }
  void ShowLocalizedMessage(int, const wchar_t*, const zuDeclLocStr*) override {}
  void OnDisconnect() override {}
  // In the session tests a result of 0 refuses the map start, so a test that loads maps by command
  // must override this, return 1 and fill in the map name.
  int ResolveMapStart(const char*, kyStr&, kyStr&) override { return 0; }
  void CompleteMapArgs(const kyCmdArgs&, argCompletionCallback_t) override {}
  void RunFrame() override {}
  void OnBindingsInit() override {}
  void OnBindingsShutdown() override {}
  // With null no command is selected for any key, so binding tests that need one must supply their
  // own object.
  zuBoundCommand* SelectBoundCommand(zuKey*) override { return nullptr; }
  void ClassifyBoundCommand(const char*, int&, int&) override {}
  void GameAction(int, bool) override {}
  int GetBotThinkRate() override { return 0; }
  void GetBotInfo(int, botInfo_t&) override {}
};
