// The session object: start-up and shutdown, tic pacing of the main-loop frame, events, the
// server information and the session's console commands.
#include "framework/session/SessionLocal.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "corelib/host/CVar.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/host/FileSystem.h"
#include "corelib/host/Input.h"
#include "corelib/parse/CmdArgs.h"
#include "corelib/sys/SysLock.h"
#include "effects/BSEManager.h"
#include "framework/commands/CmdSystem.h"
#include "framework/common/CommonLocal.h"
#include "framework/console/Console.h"
#include "framework/decls/DeclManager.h"
#include "framework/decls/types/DeclLocStr.h"
#include "framework/filesystem/File.h"
#include "framework/filesystem/SafePath.h"
#include "framework/game/Game.h"
#include "network/AsyncNetwork.h"
#include "renderer/Material.h"
#include "renderer/ModelManager.h"
#include "renderer/RenderSystem.h"
#include "renderer/SurfaceTypeMapManager.h"
#include "sound/SoundSystem.h"

// Runs the session around one global object, reached as sessLocal or through gameSession. Init
// allocates the worlds and registers the commands, and Shutdown frees them again. Frame is the
// centre: it waits on ticSignal until enough tics have passed, then either plays demo frames or
// calls RunOneTic for each tic between nextGameTic and frameTic. Each tic runs the game and
// afterwards the map lines queued for it. Stop is the common way back to a state without map, demo
// or connection, and callers that want the menu open it themselves.
kyCVar com_showAngles("com_showAngles", "0", CVF_BOOL | CVF_SYSTEM, "");
// Above 1, Frame waits until this many tics have gathered since nextGameTic; at 1 or below it
// waits for a single new tic.
kyCVar com_minTics("com_minTics", "1", CVF_INTEGER | CVF_SYSTEM, "");
kyCVar com_showTics("com_showTics", "0", CVF_BOOL | CVF_SYSTEM, "");
kyCVar com_showDemo("com_showDemo", "0", CVF_BOOL | CVF_SYSTEM, "");
kyCVar com_skipGameDraw("com_skipGameDraw", "0", CVF_BOOL | CVF_SYSTEM, "");
kyCVar com_aviDemoSamples("com_aviDemoSamples", "16", CVF_INTEGER | CVF_SYSTEM, "");
kyCVar com_aviDemoWidth("com_aviDemoWidth", "256", CVF_INTEGER | CVF_SYSTEM, "");
kyCVar com_aviDemoHeight("com_aviDemoHeight", "256", CVF_INTEGER | CVF_SYSTEM, "");
// The number of game tics Frame runs for each captured frame, whatever the real time that passed.
kyCVar com_aviDemoTics("com_aviDemoTics", "2", CVF_INTEGER | CVF_SYSTEM, "", 1.0f, 60.0f);
kyCVar com_wipeSeconds("com_wipeSeconds", "0.75", CVF_FLOAT | CVF_SYSTEM, "");

extern kyCVar com_asyncInput;
extern kyCVar com_asyncSound;
extern kyCVar timescale;
extern kyCVar net_serverDedicated;
extern kyCVar net_serverDrawClient;

kySessionLocal sessLocal;
kySession* gameSession = &sessLocal;

bool Session_IsSafeMapName(const char* name) {
  if (!IsSafeRelativePath(name)) {
    return false;
  }
  // Quotes, semicolons and control characters could end a command line the name is put into.
  for (const char* p = name; *p; p++) {
    // Without the unsigned cast, bytes from 0x80 up could turn negative and be refused as control
    // characters. As written, "a;b" is refused for its semicolon while UTF-8 letters pass this
    // loop.
    unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7f || c == '"' || c == ';') {
      return false;
    }
  }
  return true;
}

// sessLocal is a global, so this runs before main; ResetFields may only store plain values and
// must not call another subsystem.
kySessionLocal::kySessionLocal() { ResetFields(); }

// Pointers are only set to null, not freed, so their owners must be released first, as Shutdown
// does. The dictionaries are not touched here.
void kySessionLocal::ResetFields() {
  gameRenderWorld = nullptr;
  gameSoundWorld = nullptr;
  playbackDemo = nullptr;
  recordingDemo = nullptr;
  counter = 0;
  frontEndSoundWorld = nullptr;
  loadingMap = false;
  reloadScreen = false;
  connectScreen = false;
  gameLoadingMap = false;
  lastLoadScreenTime = 0;
  gameInitFlag = false;
  memset(spawnUsercmds, 0, sizeof(spawnUsercmds));
  loadedMapName.Clear();
  mapRunning = false;
  drawingScreen = false;
  frameTic = 0;
  nextGameTic = 0;
  demoFrameTic = -1;
  capturingFrames = false;
  captureName.Clear();
  captureFrameClock = 0.0f;
  captureFileNumber = 0;
  demoTiming = 0;
  demoTimingStart = 0;
  demoFramesPlayed = 0;
  demoTimeBase = 0;
  memset(&demoView, 0, sizeof(demoView));
  whiteMaterial = nullptr;
  wipeMaterial = nullptr;
  emptyScreens = 0;
  ClearWipe();
}

void kySessionLocal::ClearWipe() {
  // A last tic before the first tic is an empty range, which stands for no wipe.
  wipeLastTic = 0;
  wipeFirstTic = 1;
  wipeHeld = false;
}

static void CompleteMapNames(const kyCmdArgs& args, argCompletionCallback_t callback) {
  if (commonLocal.Game()) {
    commonLocal.Game()->CompleteMapArgs(args, callback);
  }
}

static void CompleteWorldFiles(const kyCmdArgs& args, argCompletionCallback_t callback) {
  cmdSystem->ArgCompletion_FolderExtension(args, callback, "maps/", true, ".world", nullptr);
}

void kySessionLocal::Init() {
  common->Printf("-------- Initializing Session --------\n");
  cmdSystem->AddCommand("writePrecache", WritePrecache_f, CMDF_SYSTEM | CMDF_CHEAT, "writes precache commands");
  cmdSystem->AddCommand("map", Map_f, CMDF_SYSTEM, "loads a map", CompleteMapNames);
  cmdSystem->AddCommand("devmap", DevMap_f, CMDF_SYSTEM, "loads a map in developer mode", CompleteMapNames);
  cmdSystem->AddCommand("testmap", TestMap_f, CMDF_SYSTEM, "tests a map", CompleteWorldFiles);
  cmdSystem->AddCommand("disconnect", Disconnect_f, CMDF_SYSTEM, "disconnects from a game");
  cmdSystem->AddCommand("hitch", Hitch_f, CMDF_SYSTEM | CMDF_CHEAT, "hitches the game");
  cmdSystem->AddCommand("demoShot", DemoShot_f, CMDF_SYSTEM, "writes a screenshot for a demo");
  // The render world has to exist first, as the game's sound world is created for it. The menus'
  // sound world belongs to no render world.
  gameRenderWorld = renderSystem->AllocRenderWorld();
  gameSoundWorld = soundSystem->AllocSoundWorld(gameRenderWorld);
  frontEndSoundWorld = soundSystem->AllocSoundWorld(nullptr);
  bseManager->Init();
  surfaceTypeMapManager->Clear();
  whiteMaterial = R_FindMaterial("_white", true);
  common->Printf("session initialized\n");
  common->Printf("--------------------------------------\n");
}

void kySessionLocal::Shutdown() {
  // Stop finishes a capture only when a demo is playing, so a capture of the running game has to
  // be closed here.
  FinishFrameCapture();
  Stop();
  surfaceTypeMapManager->PurgeAll();
  // The world's effect definitions give their effects back to the manager's pool, and the effects
  // their emitters to the sound world, before either goes.
  if (gameRenderWorld) {
    renderSystem->FreeRenderWorld(gameRenderWorld);
    gameRenderWorld = nullptr;
  }
  bseManager->Shutdown();
  if (gameSoundWorld) {
    soundSystem->FreeSoundWorld(gameSoundWorld);
    gameSoundWorld = nullptr;
  }
  if (frontEndSoundWorld) {
    soundSystem->FreeSoundWorld(frontEndSoundWorld);
    frontEndSoundWorld = nullptr;
  }
  serverInfo.Clear();
  localSyncedCVars.Clear();
  receivedSyncedCVars.Clear();
  for (kyDict& info : clientUserInfo) {
    info.Clear();
  }
  ResetFields();
}

// Leaves the worlds allocated and the session ready for another map or demo. It opens no menu and
// does not itself clear loadedMapName, so the last map's name can still be read afterwards.
void kySessionLocal::Stop() {
  ClearWipe();
  EndDemoAndMap();
  receivedSyncedCVars.Clear();
  asyncNetwork->DisconnectFromServer();
  asyncNetwork->KillServer();
  asyncNetwork->StopDemoIfActive();
  if (gameSoundWorld) {
    gameSoundWorld->StopAllSounds();
  }
  // Cleared so that no screen flag stays set after a load, a draw or a join that was cut short.
  drawingScreen = false;
  loadingMap = false;
  reloadScreen = false;
  connectScreen = false;
}

bool kySessionLocal::IsMultiplayer() { return asyncNetwork->IsServerActive() || asyncNetwork->IsClientActive(); }

void kySessionLocal::NotifyWorldChange() {
  if (commonLocal.Game()) {
    commonLocal.Game()->OnWorldChange();
  }
}

void kySessionLocal::NotifyFrame(bool outOfSequence) {
  if (commonLocal.Game()) {
    commonLocal.Game()->OnFrame(outOfSequence);
  }
}

void kySessionLocal::ShowLocalizedMessage(int kind, const wchar_t* text, const char* titleName) {
  kyGame* game = commonLocal.Game();
  if (!game) {
    return;
  }
  kyDecl* decl = nullptr;
  if (declManager) {
    decl = declManager->FindType(declManager->GetDeclTypeHandles().locString, titleName, true);
  }
  // The cast of a null or differently typed declaration gives null, so the message is still shown,
  // with a null title.
  game->ShowLocalizedMessage(kind, text, dynamic_cast<zuDeclLocStr*>(decl));
}

void kySessionLocal::SetPlayingSoundWorld() {
  kyGame* game = commonLocal.Game();
  if (game && game->IsMainMenuActive()) {
    soundSystem->SetPlayingSoundWorld(frontEndSoundWorld);
  } else {
    soundSystem->SetPlayingSoundWorld(gameSoundWorld);
  }
}

int kySessionLocal::LocalClientIndex() {
  // The client test comes first, as a joined client has the number the server gave it. A listen
  // server and a local game both use 0. A dedicated server set to draw client 3 returns 3 while
  // that client is in the game, otherwise -1.
  if (asyncNetwork->IsClientActive()) {
    return asyncNetwork->ClientNumber();
  }
  if (asyncNetwork->IsServerActive()) {
    if (net_serverDedicated.GetInteger() == 0) {
      return 0;
    }
    int drawn = net_serverDrawClient.GetInteger();
    return asyncNetwork->IsClientInGame(drawn) ? drawn : -1;
  }
  return 0;
}

// The displayed name of the local player, built by the network layer into its user info.
void kySessionLocal::SetPlayerRealName() {
  kyStr name = clientUserInfo[0].GetString("ui_name", "Player");
  asyncNetwork->SetRealName(name.c_str(), clientUserInfo[0], true, true);
}

//===================== tic pacing =====================

void kySessionLocal::Frame() {
  if (com_asyncSound.GetInteger() == 0) {
    // The asynchronous tics mix under the same lock.
    zuScopedLock lock(soundSystem->GetMutex());
    soundSystem->AsyncUpdate(Sys_Milliseconds());
  }
  // Placed after the sound update, so sound goes on while the application is inactive although no
  // tics are run.
  if (!Sys_IsAppActive()) {
    return;
  }
  sys->GetMouse()->GrabMouse(!console->Active() && Sys_WindowHasFocus());
  if (capturingFrames) {
    CaptureFrameStep();
  }
  int now = commonLocal.TicNumber();
  // The tic counter can be lower than the last frame's value. Without the clamp, a frameTic of 500
  // against a counter of 3 would wait for tic 501; with it the wait ends at 4.
  if (frameTic > now) {
    frameTic = now;
  }
  // With com_minTics at 3 and nextGameTic at 100 the frame waits for tic 103. The demo cases below
  // replace this value.
  int minTic = com_minTics.GetInteger() > 1 ? nextGameTic + com_minTics.GetInteger() : frameTic + 1;
  if (playbackDemo) {
    // A timed demo and its first frame do not wait.
    minTic = demoTiming != 0 || demoFramesPlayed == 1 ? frameTic : demoFrameTic + DEMO_FRAME_TICS;
  } else if (recordingDemo) {
    // Waiting for two tics past nextGameTic is what makes the recording check further down hold.
    minTic = nextGameTic + DEMO_FRAME_TICS;
  }
  // Waits without a time-out: the Async thread sets the signal after every tic.
  frameTic = commonLocal.TicNumber();
  // The counter decides, not the wake-up: when minTic is two tics ahead, one signal is not enough.
  while (frameTic < minTic) {
    ticSignal.Wait();
    frameTic = commonLocal.TicNumber();
  }
  NotifyFrame(false);
  if (playbackDemo) {
    PlayDemoFrames(false);
    return;
  }
  if (!mapRunning) {
    if (!com_asyncInput.GetBool()) {
      usercmdGen->MakeUsercmd(true);  // keeps consuming input while no map runs
    }
    return;
  }
  // User information and game tics below are handled here for a local game only.
  if (IsMultiplayer()) {
    return;
  }
  kyGame* game = commonLocal.Game();
  // Rebuilt only when a user information cvar has changed. The dictionary is replaced whole, so
  // the real name has to be put into it again before the game is told.
  if (cvarSystem->GetModifiedFlags() & CVF_USERINFO) {
    const kyDict* userInfo = cvarSystem->MoveCVarsToDict(CVF_USERINFO);
    if (userInfo) {
      clientUserInfo[0] = *userInfo;
    } else {
      clientUserInfo[0].Clear();
    }
    SetPlayerRealName();
    if (game) {
      game->UserInfoChanged(0);
    }
    cvarSystem->ClearModifiedFlags(CVF_USERINFO);
  }
  int behind = frameTic - nextGameTic;
  // With nextGameTic at 100 and frameTic at 150, nextGameTic moves to 140 and ten tics run instead
  // of fifty.
  if (behind > MAX_CATCHUP_TICS) {
    nextGameTic = frameTic - MAX_CATCHUP_TICS;  // a long hitch: older tics are dropped
  }
  if (recordingDemo) {
    if (behind < DEMO_FRAME_TICS) {
      common->Error("kySessionLocal::Frame: numCmdsToRun < fixedTic");
    }
    // Each recorded frame covers exactly two tics. If frameTic is 105 and nextGameTic was 100,
    // tics 103 and 104 run and the three before them are dropped.
    nextGameTic = frameTic - DEMO_FRAME_TICS;
  } else if (capturingFrames) {
    int tics = com_aviDemoTics.GetInteger();
    // Fixes the game time per captured frame, however long writing the images took. This can also
    // move nextGameTic back, when fewer tics than that have passed.
    nextGameTic = frameTic - (tics < 1 ? 1 : tics > 60 ? 60 : tics);
  }
  if (com_showTics.GetBool()) {
    common->Printf("%i ", frameTic - nextGameTic);
  }
  if (gameRenderWorld) {
    gameRenderWorld->UpdateOcclusionTests();
  }
  // Counted once before the loop because RunOneTic advances nextGameTic; testing the difference on
  // every pass would stop after about half of the tics. A negative count runs none.
  int numCmdsToRun = frameTic - nextGameTic;
  for (int i = 0; i < numCmdsToRun; i++) {
    RunOneTic();
    if (!mapRunning) {
      break;  // the tic ended the map
    }
  }
  // Asked for again, since the tics and any map change they started lie between this and the first
  // call.
  game = commonLocal.Game();
  if (game && !game->IsMainMenuActive()) {
    renderSystem->UpdateRenderThreadState();
  }
}

namespace {

// Map lines the game queued during its tic: "usermap <name>" and "map <name>".
class kyQueuedMapLines final : public kyCmdLineHandler {
public:
  void Handle(const kyCmdArgs& args) override {
    bool userMap = strcasecmp(args.Argv(0), "usermap") == 0;
    if (!userMap && strcasecmp(args.Argv(0), "map") != 0) {
      return;
    }
    const char* name = args.Argc() > 1 ? args.Argv(1) : "";
    // The line may come from a server or a demo, so the name must stay inside the game folder.
    if (!Session_IsSafeMapName(name)) {
      common->Warning("refusing to load map '%s': not a relative path inside the game folder", name);
      return;
    }
    sessLocal.ExecuteMapChange(name, 0, true, true, userMap);
  }
};

}  // namespace

// Runs the game for the tic numbered nextGameTic. With asynchronous input the command stored for
// that tic is fetched, otherwise one is made on the spot. The number is advanced before the game
// runs, so code called from the tic already sees the next one.
void kySessionLocal::RunOneTic() {
  usercmd_t cmd = com_asyncInput.GetBool() ? usercmdGen->TicCmd(nextGameTic) : usercmdGen->MakeUsercmd(true);
  nextGameTic++;
  int start = Sys_Milliseconds();
  int msec = kyCommonLocal::USERCMD_MSEC;
  float scale = timescale.GetFloat();
  if (scale != 1.0f) {
    // The result is cut to whole milliseconds: with a 33 ms tic, a scale of 0.5 gives 16. A scale
    // of 0.01 would give 0, so it is raised to 1 and game time still moves forward.
    msec = static_cast<int>(scale * kyCommonLocal::USERCMD_MSEC);
    if (msec <= 0) {
      msec = 1;
    }
  }
  if (commonLocal.Game()) {
    commonLocal.Game()->RunTic(cmd, msec);
  }
  // The platform service (none on this platform) would run its per-frame step here.
  commonLocal.frameTimes.gameMsec += Sys_Milliseconds() - start;
  kyQueuedMapLines lines;
  // Run after the game's step has returned, so that a map change does not replace the map in the
  // middle of it. The time a load takes is also left out of gameMsec.
  cmdSystem->RunQueuedCommandLines(lines);
}

//===================== events =====================

bool kySessionLocal::ProcessEvent(const sysEvent_t* event) {
  if (console->ProcessEvent(event, false)) {
    return true;
  }
  kyGame* game = commonLocal.Game();
  if (game && game->HandleEvent(event)) {
    return true;
  }
  if (mapRunning) {
    if (game && event->evType == SE_KEY && event->evValue == 27 && (event->evValue2 & 1)) {
      console->Close();
      if (!game->IsMainMenuActive()) {
        ShowMainMenu();
      }
      // Consumed even when the menu is already up, so this key press does not reach the player's
      // input.
      return true;
    }
    return usercmdGen->ProcessEvent(*event);
  }
  // With no map running the console gets the event a second time, now with the flag set, and the
  // event counts as consumed whatever it does with it.
  console->ProcessEvent(event, true);
  return true;
}

//===================== server information =====================

void kySessionLocal::SetServerInfoKey(const char* key, const char* value) {
  if (strcmp(serverInfo.GetString(key), value) == 0) {
    return;
  }
  // A client keeps the server's value in the dictionary only, so its own cvars are not overwritten
  // by the server it has joined.
  if (!asyncNetwork->IsClientActive()) {
    cvarSystem->SetCVarString(key, value, CVF_SERVERINFO);
  }
  serverInfo.Set(key, value);
  if (commonLocal.Game()) {
    commonLocal.Game()->ServerInfoChanged(serverInfo);
  }
  if (asyncNetwork->IsServerActive()) {
    asyncNetwork->SendServerInfoChange(key, value);
  }
  UpdateConsoleTitle();
}

// Takes the cvars as the source and brings serverInfo in line with them, the opposite direction to
// SetServerInfoKey. A running server sends each changed key separately, while the game is told
// once at the end, when the dictionary is complete.
void kySessionLocal::UpdateServerInfo() {
  kyDict fresh;
  if (const kyDict* cvars = cvarSystem->MoveCVarsToDict(CVF_SERVERINFO)) {
    fresh = *cvars;
  }
  for (int i = 0; i < serverInfo.GetNumKeyVals(); i++) {
    const kyKeyValue* kv = serverInfo.GetKeyVal(i);
    if (!fresh.FindKey(kv->GetKey().c_str())) {
      fresh.Set(kv->GetKey().c_str(), "");  // a vanished cvar empties its key
    }
  }
  bool changed = false;
  for (int i = 0; i < fresh.GetNumKeyVals(); i++) {
    const kyKeyValue* kv = fresh.GetKeyVal(i);
    // Both strings belong to the fresh dictionary, so they stay valid while serverInfo is being
    // changed.
    const char* key = kv->GetKey().c_str();
    const char* value = kv->GetValue().c_str();
    if (strcmp(serverInfo.GetString(key), value) == 0) {
      continue;
    }
    serverInfo.Set(key, value);
    changed = true;
    if (asyncNetwork->IsServerActive()) {
      asyncNetwork->SendServerInfoChange(key, value);
    }
  }
  if (changed && commonLocal.Game()) {
    commonLocal.Game()->ServerInfoChanged(serverInfo);
  }
  UpdateConsoleTitle();
}

void kySessionLocal::UpdateConsoleTitle() {
  kyStr title = serverInfo.GetString("si_name");
  if (title.IsEmpty()) {
    title = "ZEKT";
  }
  // Colour codes mean nothing in a window title and would show up as plain characters.
  title.RemoveColors();
  consoleTitle = title;
  Sys_SetConsoleTitle(title.c_str());
}

//===================== commands =====================

void kySessionLocal::Disconnect_f(const kyCmdArgs&) {
  // Everything is stopped before the menu opens, and the game hears of the disconnect last. The
  // sound is turned on at the end in case something such as StartDemoTiming had muted it.
  sessLocal.Stop();
  kyGame* game = commonLocal.Game();
  if (game && !game->IsMainMenuActive()) {
    console->Close();
  }
  sessLocal.ShowMainMenu();
  if (commonLocal.Game()) {
    commonLocal.Game()->OnDisconnect();
  }
  soundSystem->SetMute(false);
}

// Sleeps for the given number of milliseconds, 100 by default; a negative number becomes 0, as
// does text that is not a number. The world is fetched once, so the one paused is the one resumed,
// and the lock is released exactly when it was taken. With no world playing, it just sleeps.
void kySessionLocal::Hitch_f(const kyCmdArgs& args) {
  kySoundWorld* world = soundSystem->GetPlayingSoundWorld();
  if (world) {
    soundSystem->SetMute(true);
    world->Pause();
    soundSystem->GetMutex().Lock();  // stalls the Async thread's tics as well
  }
  int msec = 100;
  if (args.Argc() == 2) {
    msec = static_cast<int>(strtol(args.Argv(1), nullptr, 10));
    if (msec < 0) {
      msec = 0;
    }
  }
  Sys_Sleep(msec);
  if (world) {
    soundSystem->GetMutex().Unlock();
    world->UnPause();
    soundSystem->SetMute(false);
  }
}

void kySessionLocal::WritePrecache_f(const kyCmdArgs& args) {
  if (args.Argc() != 2) {
    common->Printf("USAGE: writePrecache <execFile>\n");
    return;
  }
  kyStr name = args.Argv(1);
  // "writePrecache foo" writes "foo.cfg"; a name that already has an extension keeps it.
  name.DefaultFileExtension(".cfg");
  kyFile* f = fileSystem->OpenFileWrite(name.c_str(), "fs_savepath");
  if (!f) {
    common->Warning("writePrecache: couldn't open %s", name.c_str());
    return;
  }
  // Declarations go first and models after them, into the same open file, which has to be closed
  // here.
  if (declManager) {
    declManager->WriteTouchCommands(f);
  }
  renderModelManager->WriteTouchCommands(f);
  fileSystem->CloseFile(f);
}
