// The session object: the game's render and sound worlds, the server and user information, the
// loaded map, the screen wipe and the tic bookkeeping of each main-loop frame.
#pragma once

#include "corelib/data/Dict.h"
#include "corelib/sys/SysLock.h"
#include "corelib/text/Str.h"
#include "framework/input/UsercmdGen.h"
#include "framework/session/Session.h"
#include "renderer/RenderWorld.h"

class kyRenderWorld;
class kySoundWorld;
class kyDemoFile;
class kyMaterial;
class kyCmdArgs;
class kyVec4;

class kySessionLocal final : public kySession {
public:
  static constexpr int MAX_CLIENTS = 32;
  // One tic is 33 ms; seconds turn into tics at this rate (1000/33 in single precision).
  static constexpr float TIC_RATE = 30.30303f;
  static constexpr int MAX_CATCHUP_TICS = 10;
  // While a render demo is recorded or played, a demo frame spans this many tics.
  static constexpr int DEMO_FRAME_TICS = 2;
  static constexpr int WIPE_WIDTH = 640;
  static constexpr int WIPE_HEIGHT = 480;
  // Loading screens redraw only when more than this many milliseconds passed.
  static constexpr int LOADING_UPDATE_MSEC = 32;
  // More empty screens than this in a row fall back to the main menu.
  static constexpr int MAX_EMPTY_SCREENS = 5;

  kySessionLocal();

  void Init() override;
  void Shutdown() override;
  void Stop() override;
  void UpdateScreen(bool outOfSequence) override;
  void LoadingUpdate() override;
  void Frame() override;
  bool IsMultiplayer() override;
  bool ProcessEvent(const sysEvent_t* event) override;
  void ShowMainMenu() override;
  void NotifyWorldChange() override;
  void NotifyFrame(bool outOfSequence) override;
  void ShowLocalizedMessage(int kind, const wchar_t* text, const char* titleName) override;
  void SetPlayingSoundWorld() override;
  void AddToCounter(int n) override { counter += n; }
  bool IsGameInputActive() override { return mapRunning; }
  const char* GetCurrentMapName() override { return loadedMapName.c_str(); }

  // Reached through the system services object.
  void SetServerInfoKey(const char* key, const char* value) override;
  void UpdateServerInfo() override;
  // Set by the network client around a map change and when its connection is accepted.
  void SetConnectScreen(bool set) override { connectScreen = set; }
  void SetReloadScreen(bool set) override { reloadScreen = set; }
  bool IsConnectScreenShown() const override { return connectScreen; }
  bool IsReloadScreenShown() const override { return reloadScreen; }
  void SetGameInitFlag(bool set) override { gameInitFlag = set; }
  bool GetGameInitFlag() const override { return gameInitFlag; }
  void PurgeSplashScreen() override;

  // Loads a map; the one way a map gets loaded. An error while the map's contents load is
  // rethrown to the caller with the load undone.
  void ExecuteMapChange(const char* mapName, int spawnId, bool wipe, bool waitForWipe, bool userMap) override;
  kyDict* ServerInfoDict() override { return &serverInfo; }
  kyDict* UserInfoDict(int clientNum) override {
    return clientNum >= 0 && clientNum < MAX_CLIENTS ? &clientUserInfo[clientNum] : nullptr;
  }
  kyDict* SyncedCVarsDict() override { return &localSyncedCVars; }
  // A local game on that map (the map and devmap commands).
  void StartLocalMap(const char* mapName);
  void StartWipe(const char* materialName, bool hold) override;
  bool CaptureToImage(const char* imageName, int width, int height) override;
  // The local player's client number: -1 on a dedicated server that draws no client.
  int LocalClientIndex();

  // One game step; Frame runs it once per tic.
  void RunOneTic();

  // Render demos. Starting a recording while one runs stops it instead.
  void StartRecordingRenderDemo(const char* name);
  void StopRecordingRenderDemo();
  // Records a demo of exactly the next screen.
  void RecordOneFrameDemo(const char* name);
  void StartPlayingRenderDemo(kyStr name);
  // Plays the demo frames due this session frame (one when singleFrame).
  void PlayDemoFrames(bool singleFrame);
  void EndDemoPlayback();
  void EndDemoAndMap();
  // Plays a demo as fast as it can and reports its frame rate at the end; twice plays it once
  // beforehand so that the timed pass finds everything loaded.
  void StartDemoTiming(const char* name, bool twice);
  // Frame capture: every frame becomes "demos/<short>/<short>_NNNNN.tga" on a 30-per-second
  // timeline, with the video encoder's parameter file at the end.
  void StartFrameCapture(const char* name);
  void FinishFrameCapture();
  void CaptureDemoToImages(const char* name);
  void CaptureGameToImages(const char* name);
  void CompressDemoFile(const char* scheme, const char* name);
  kyDemoFile* RecordingDemo() const override { return recordingDemo; }
  kyDemoFile* PlaybackDemo() const { return playbackDemo; }
  bool CapturingFrames() const { return capturingFrames; }
  int DemoFramesPlayed() const { return demoFramesPlayed; }
  int DemoFrameTic() const { return demoFrameTic; }
  int DemoTiming() const { return demoTiming; }

  const kyDict& ServerInfo() const { return serverInfo; }
  const kyDict& UserInfo(int clientNum) const { return clientUserInfo[clientNum]; }
  // The title last handed to the window layer.
  const char* ConsoleTitle() const { return consoleTitle.c_str(); }
  bool MapRunning() const { return mapRunning; }
  bool LoadingMap() const { return loadingMap; }
  int FrameTic() const { return frameTic; }
  int NextGameTic() const { return nextGameTic; }
  int EmptyScreens() const { return emptyScreens; }
  int WipeFirstTic() const { return wipeFirstTic; }
  int WipeLastTic() const { return wipeLastTic; }
  bool WipeHeld() const { return wipeHeld; }
  kyRenderWorld* GameRenderWorld() const override { return gameRenderWorld; }
  kySoundWorld* GameSoundWorld() const override { return gameSoundWorld; }
  kySoundWorld* FrontEndSoundWorld() const override { return frontEndSoundWorld; }

  // Set by every asynchronous tic; the session frame and the server loop wait on it.
  zuSysSignal ticSignal;

private:
  void ResetFields();
  void ClearWipe();
  void ComposeScreen();
  void DrawWipe();
  void DrawYawGraph();
  void DrawFullScreenRect(const kyVec4& colour);
  void UpdateConsoleTitle();
  void SetPlayerRealName();
  void CloseLevelLoad();
  static void HandleMapCommand(const kyCmdArgs& args, bool developer);

  static void Map_f(const kyCmdArgs& args);
  static void DevMap_f(const kyCmdArgs& args);
  static void TestMap_f(const kyCmdArgs& args);
  static void WritePrecache_f(const kyCmdArgs& args);
  static void Disconnect_f(const kyCmdArgs& args);
  static void Hitch_f(const kyCmdArgs& args);
  static void DemoShot_f(const kyCmdArgs& args);
  // The frame-capture step of a session frame: the frame's images.
  void CaptureFrameStep();

  kyRenderWorld* gameRenderWorld;
  kySoundWorld* gameSoundWorld;
  kyDemoFile* playbackDemo;
  kyDemoFile* recordingDemo;
  int counter;
  kySoundWorld* frontEndSoundWorld;
  bool loadingMap;
  bool reloadScreen;
  bool connectScreen;
  bool gameLoadingMap;
  int lastLoadScreenTime;
  bool gameInitFlag;
  kyDict serverInfo;
  kyDict localSyncedCVars;
  kyDict receivedSyncedCVars;
  kyDict clientUserInfo[MAX_CLIENTS];
  usercmd_t spawnUsercmds[MAX_CLIENTS];
  kyStr loadedMapName;
  bool mapRunning;
  bool drawingScreen;
  int frameTic;
  int nextGameTic;
  int demoFrameTic;
  bool capturingFrames;
  kyStr captureName;
  float captureFrameClock;
  int captureFileNumber;
  int demoTiming;
  int demoTimingStart;
  int demoFramesPlayed;
  int demoTimeBase;
  renderView_t demoView;
  const kyMaterial* whiteMaterial;
  const kyMaterial* wipeMaterial;
  int wipeFirstTic;
  int wipeLastTic;
  bool wipeHeld;
  int emptyScreens;
  kyStr consoleTitle;
};

extern kySessionLocal sessLocal;

