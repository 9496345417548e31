// The session's map change, loading screens, screen wipes and the composition of every screen.
#include <cstring>

#include "corelib/Lib.h"
#include "corelib/host/3DContext.h"
#include "corelib/host/CVar.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/host/FileSystem.h"
#include "corelib/host/Input.h"
#include "corelib/math/Matrix.h"
#include "corelib/math/Vector.h"
#include "corelib/parse/CmdArgs.h"
#include "corelib/util/Timer.h"
#include "effects/BSEManager.h"
#include "framework/commands/CmdSystem.h"
#include "framework/common/CommonLocal.h"
#include "framework/common/EventLoop.h"
#include "framework/console/Console.h"
#include "framework/console/GraphManager.h"
#include "framework/decls/DeclManager.h"
#include "framework/game/Game.h"
#include "framework/session/SessionLocal.h"
#include "network/AsyncNetwork.h"
#include "network/NetworkSystem.h"
#include "renderer/DeviceContext.h"
#include "renderer/Image.h"
#include "renderer/Material.h"
#include "renderer/RenderSystem.h"
#include "renderer/SurfaceTypeMapManager.h"
#include "sound/SoundSystem.h"

// Replaces the running map and draws what the player sees meanwhile. Console commands check and
// resolve a map name, then ExecuteMapChange tears down the old map, loads the new one and fades
// between the two. UpdateScreen, LoadingUpdate and the wipe captures all draw through
// ComposeScreen, which picks one kind of screen from shared state such as loadingMap,
// gameLoadingMap, playbackDemo and mapRunning. The order in which a map change sets those flags
// therefore decides what is drawn and what is captured.
extern kyCVar com_showAngles;
extern kyCVar com_skipGameDraw;
extern kyCVar com_wipeSeconds;
extern kyCVar com_allowConsole;
extern kyCVar developer;

namespace {

// The size of the window the window layer opened (0 x 0 while none is open).
void WindowSize(int& width, int& height) {
  const videoModeParms_t* parms = context3D->GetVideoModeParms();
  width = parms->width;
  height = parms->height;
}

// The tic at which a wipe started now ends, in single precision as the wipe length always was.
int WipeEndTic() {
  // The sum is cut to a whole tic. With com_wipeSeconds at 0 a wipe started at tic 1000 also ends
  // at 1000, and DrawWipe then draws nothing.
  return static_cast<int>(static_cast<float>(commonLocal.TicNumber()) +
                          com_wipeSeconds.GetFloat() * kySessionLocal::TIC_RATE);
}

}  // namespace

//===================== map change =====================

void kySessionLocal::ExecuteMapChange(const char* mapName, int spawnId, bool wipe, bool waitForWipe, bool userMap) {
  kyTimer loadTimer;
  loadTimer.Start();
  kyStr fullMapName = mapName ? mapName : "";
  kyGame* game = commonLocal.Game();

  sys->SetServerInfoKey("si_map", fullMapName.c_str());

  // The capture composes a whole screen, so it must come before loadingMap is set and the old map
  // ends; later it would show the loading screen instead. The wipe fields are filled only after
  // it, because ComposeScreen itself calls DrawWipe.
  if (wipe && CaptureToImage("_scratch", WIPE_WIDTH, WIPE_HEIGHT)) {
    wipeMaterial = R_FindMaterial("wipe2Material", false);
    wipeFirstTic = commonLocal.TicNumber();
    wipeLastTic = WipeEndTic();
    wipeHeld = true;
  }

  console->Close();
  if (game) {
    game->OnWorldChange();
  }
  if (gameSoundWorld && gameSoundWorld->IsPaused()) {
    gameSoundWorld->UnPause();
  }
  EndDemoAndMap();

  // Asking for the map that is already loaded gives false, and the subsystems then get neither the
  // BeginLevelLoad calls nor the matching ends. Later steps must test this same flag to keep the
  // pairs matched.
  bool levelLoad = fullMapName != loadedMapName;
  if (levelLoad) {
    loadedMapName = fullMapName;
    if (declManager) {
      declManager->BeginLevelLoad();
    }
    renderSystem->BeginLevelLoad();
    soundSystem->BeginLevelLoad();
    bseManager->BeginLevelLoad();
    surfaceTypeMapManager->BeginLevelLoad();
    if (game) {
      game->BeginLevelLoad();
    }
    if (gameSoundWorld) {
      gameSoundWorld->ResetListener();
    }
  }

  // From here ComposeScreen chooses the loading branch and LoadingUpdate may draw. Both ways out
  // of this method, the normal end and the exception handler, clear the flag again.
  loadingMap = true;
  fileSystem->ResetReadCount();
  networkSystem->DisableVoice();
  common->ClearWarnings(fullMapName.c_str());

  // While this is set LoadingUpdate returns at once, so BeginMapLoad can't trigger a redraw
  // through it, and a screen composed anyway shows the connect screen instead of the load screen.
  gameLoadingMap = true;
  if (game) {
    game->BeginMapLoad(fullMapName.c_str());
  }
  gameLoadingMap = false;

  if (levelLoad && !networkSystem->IsDedicated()) {
    imageManager->LoadPendingImages(false);
  }

  if (waitForWipe) {
    // At tic 0 the wipe is cancelled by ending it at 0, and a single screen is drawn instead of
    // waiting.
    if (commonLocal.TicNumber() == 0) {
      wipeLastTic = 0;
      UpdateScreen(true);
    } else {
      // The captured screen fades until the wipe's end.
      while (wipeLastTic > commonLocal.TicNumber()) {
        // Since loadingMap is set, ComposeScreen doesn't reach its empty-screen branch here;
        // zeroing the count keeps its debug message about empty frames quiet. The loop ends only
        // when the tic number reaches wipeLastTic, so tics must go on advancing while it draws.
        emptyScreens = 0;
        UpdateScreen(true);
      }
    }
  }

  // A held wipe has no end of its own: DrawWipe would go on drawing it over the loading screen for
  // the whole load.
  ClearWipe();
  LoadingUpdate();
  sys->GetMouse()->GrabMouse(false);
  // The msec figure printed after the load counts from here and leaves out the wipe, while
  // loadTimer has run since the method began, so the two printed times differ.
  int loadStart = Sys_Milliseconds();

  common->Printf("--------- Map Initialization ---------\n");
  common->Printf("Map: %s\n", fullMapName.c_str());

  try {
    if (!gameRenderWorld || !gameRenderWorld->InitFromMap(fullMapName.c_str())) {
      common->Error("couldn't load %s", fullMapName.c_str());
    }
    usercmdGen->InitForNewMap();
    memset(spawnUsercmds, 0, sizeof(spawnUsercmds));
    if (game) {
      game->LoadMapEntities(fullMapName.c_str(), gameRenderWorld, gameSoundWorld, asyncNetwork->IsServerActive(),
                            asyncNetwork->IsClientActive(), Sys_Milliseconds(), spawnId, userMap);
    }
    // Only a single-player game gets its local player here, always in slot 0, and only after
    // LoadMapEntities has run.
    if (!IsMultiplayer() && game) {
      game->SetupLocalPlayer(0, 0);
      SetPlayerRealName();
      game->UserInfoChanged(0);
    }
  } catch (const kyException& e) {
    // A failed load must still close the level-load bracket, switch voice back on and leave the
    // loading state, or later screens would stay on the loading branch. The error then goes on to
    // the caller as a new exception with the same text; mapRunning is not set on this path.
    if (levelLoad) {
      CloseLevelLoad();
    }
    networkSystem->EnableVoice();
    kyStr::FreeEmptyStringBlocks();
    loadingMap = false;
    throw kyException(e.GetError());
  }

  if (levelLoad) {
    CloseLevelLoad();
  }
  networkSystem->EnableVoice();
  renderSystem->ResetVonoTextures();
  kyStr::FreeEmptyStringBlocks();

  common->Printf("-----------------------------------\n");
  common->Printf("%6d msec to load %s\n", Sys_Milliseconds() - loadStart, fullMapName.c_str());

  if (gameRenderWorld) {
    gameRenderWorld->GenerateAllInteractions();
  }
  common->PrintWarnings();

  // loadingMap is still true here, so the captured picture is the loading screen. Moving this
  // below the line that clears the flag would capture another screen. The wipe isn't held this
  // time, so it ends by itself at wipeLastTic.
  if (CaptureToImage("_scratch", WIPE_WIDTH, WIPE_HEIGHT)) {
    // The loaded world fades in from the loading screen.
    wipeMaterial = R_FindMaterial("wipe2Material", false);
    wipeFirstTic = commonLocal.TicNumber();
    wipeLastTic = WipeEndTic();
    wipeHeld = false;
  }

  if (game) {
    game->EndMapLoad();
  }
  usercmdGen->Clear();
  frameTic = nextGameTic = commonLocal.TicNumber();  // the loading time is not caught up
  console->ClearNotifyLines();
  loadingMap = false;
  Sys_SetPhysicalWorkMemory(-1, -1);

  soundSystem->SetPlayingSoundWorld(gameSoundWorld);
  if (gameSoundWorld && gameSoundWorld->IsPaused()) {
    gameSoundWorld->UnPause();
  }
  // Set only once entities, sound world and tic counters are ready, because this flag lets
  // ComposeScreen draw the game view.
  mapRunning = true;
  sys->ClearEvents();

  loadTimer.Stop();
  common->Printf("Loaded map in %5.0f seconds\n", loadTimer.Milliseconds() * 0.001);

  renderSystem->UpdateRenderThreadState();
}

// Closes the bracket that a load of a new map opened, in the reverse order of the subsystems.
void kySessionLocal::CloseLevelLoad() {
  // Runs after a good load and after a failed one, but only if the map name had changed. The game
  // is told last, when the other subsystems have already ended their load.
  bseManager->EndLevelLoad();
  surfaceTypeMapManager->EndLevelLoad();
  renderSystem->EndLevelLoad();
  soundSystem->EndLevelLoad();
  if (declManager) {
    declManager->EndLevelLoad();
  }
  if (commonLocal.Game()) {
    commonLocal.Game()->EndLevelLoad();
  }
}

// Refuses while a server or client is active. Otherwise it copies the user-info variables into
// slot 0 and the network-synced ones into localSyncedCVars; a null dictionary leaves the earlier
// contents in place. The map change then runs with a wipe, waits for it, and is marked as a user
// map.
void kySessionLocal::StartLocalMap(const char* mapName) {
  if (asyncNetwork->IsServerActive()) {
    common->Printf("Server running, use spawnServer / serverMapRestart\n");
    return;
  }
  if (asyncNetwork->IsClientActive()) {
    common->Printf("Client running, disconnect from server first\n");
    return;
  }
  if (const kyDict* userInfo = cvarSystem->MoveCVarsToDict(CVF_USERINFO)) {
    clientUserInfo[0] = *userInfo;
  }
  if (const kyDict* synced = cvarSystem->MoveCVarsToDict(CVF_NETWORKSYNC)) {
    localSyncedCVars = *synced;
  }
  if (commonLocal.Game()) {
    commonLocal.Game()->ResetClientState(0, true);
  }
  ExecuteMapChange(mapName, 0, true, true, true);
}

void kySessionLocal::HandleMapCommand(const kyCmdArgs& args, bool devmap) {
  if (!renderSystem->IsOpenGLRunning()) {
    common->Printf("OpenGL Not Running, use spawnServer on a dedicated server.\n");
    return;
  }
  if (asyncNetwork->IsServerActive()) {
    common->Printf("Server running, use spawnServer / serverMapRestart\n");
    return;
  }
  if (asyncNetwork->IsClientActive()) {
    common->Printf("Client running, disconnect from server first\n");
    return;
  }
  kyGame* game = commonLocal.Game();
  if (!game) {
    return;
  }
  kyStr reason;
  kyStr mapName;
  // The game turns the typed argument into the map name to load. 0 means denied, with a reason to
  // print; 2 stops without a message; any other result goes on with mapName.
  int result = game->ResolveMapStart(args.Argc() > 1 ? args.Argv(1) : "", reason, mapName);
  if (result == 0) {
    common->Printf("User Map Start Denied '%s'\n", reason.c_str());
    return;
  }
  if (result == 2) {
    return;
  }
  switch (fileSystem->CheckMapFile(mapName.c_str())) {
    case 0:
      common->Printf("Can't find map %s\n", mapName.c_str());
      break;
    case 2: {
      common->Printf("map %s is in an addon pak - reloading\n", mapName.c_str());
      // The command is rebuilt with the resolved map name, not the typed argument, and keeps its
      // map or devmap form for the engine reload.
      kyCmdArgs again;
      again.AppendArg(devmap ? "devmap" : "map");
      again.AppendArg(mapName.c_str());
      cmdSystem->SetupReloadEngine(again);
      break;
    }
    default:
      // Plain map switches developer off and devmap switches it on, whatever its value was before.
      cvarSystem->SetCVarBool("developer", devmap);
      sessLocal.StartLocalMap(mapName.c_str());
      break;
  }
}

void kySessionLocal::Map_f(const kyCmdArgs& args) { HandleMapCommand(args, false); }

void kySessionLocal::DevMap_f(const kyCmdArgs& args) { HandleMapCommand(args, true); }

void kySessionLocal::TestMap_f(const kyCmdArgs& args) {
  if (args.Argc() < 2 || !args.Argv(1)[0]) {
    return;
  }
  kyStr name = args.Argv(1);
  name.StripFileExtension();
  // The name goes into command lines: quoted, and only when it is a plain path.
  if (!Session_IsSafeMapName(name.c_str())) {
    common->Warning("testmap: '%s' is not a relative map path", args.Argv(1));
    return;
  }
  // For the argument foo/bar.map the buffered lines are disconnect, then didiReriv -compile
  // "maps/foo/bar.map", then devmap "foo/bar". Disconnect comes first because devmap refuses to
  // run while a server or client is active.
  kyStr line = "didiReriv -compile \"maps/";
  line += name;
  line += ".map\"\n";
  cmdSystem->BufferCommandText(CMD_EXEC_APPEND, "disconnect\n");
  cmdSystem->BufferCommandText(CMD_EXEC_APPEND, line.c_str());
  line = "devmap \"";
  line += name;
  line += "\"\n";
  cmdSystem->BufferCommandText(CMD_EXEC_APPEND, line.c_str());
}

//===================== loading screen =====================

void kySessionLocal::LoadingUpdate() {
  if (networkSystem->IsDedicated()) {
    asyncNetwork->ClientKeepAlive();
    return;
  }
  // Draws only during a map change, outside the game's BeginMapLoad, and not from inside a screen
  // already being drawn, which would nest one frame in another.
  if (!loadingMap || gameLoadingMap || drawingScreen) {
    return;
  }
  int now = eventLoop->Milliseconds();
  // May be called as often as a loader likes: until more than LOADING_UPDATE_MSEC has passed, the
  // call does nothing, and that includes the keep-alive traffic below.
  if (now - lastLoadScreenTime <= LOADING_UPDATE_MSEC) {
    return;
  }
  lastLoadScreenTime = now;
  Sys_PollConsoleInput();
  UpdateScreen(true);
  asyncNetwork->ClientKeepAlive();
  asyncNetwork->ServerKeepAlive();
  if (commonLocal.Game()) {
    commonLocal.Game()->LoadingUpdate();
  }
}

//===================== screens =====================

void kySessionLocal::UpdateScreen(bool outOfSequence) {
  // drawingScreen guards against re-entry: code called while composing may ask for another screen,
  // and that request is dropped.
  if (!Sys_IsAppActive() || drawingScreen) {
    return;
  }
  drawingScreen = true;
  Sys_FPU_EnableExceptions(0);
  if (outOfSequence) {
    NotifyFrame(true);
    sys->GetMouse()->GrabMouse(false);
  }
  // A render thread of mode 2 keeps the context; otherwise this thread draws with it.
  if (renderSystem->GetThreadedMode() != 2) {
    context3D->MakeContextCurrent(context3D->GetGLContext());
  }
  int width, height;
  WindowSize(width, height);
  // Each side is at least 16, so with no window open (0 x 0) the frame is still 16 x 16.
  renderSystem->BeginFrame(width > 16 ? width : 16, height > 16 ? height : 16);
  renderSystem->SetFrameBuffer(renderSystem->GetDefaultFrameBuffer());
  ComposeScreen();
  renderSystem->EndFrame(true);
  drawingScreen = false;
}

bool kySessionLocal::CaptureToImage(const char* imageName, int width, int height) {
  console->Close();
  // Without OpenGL nothing is captured, and the callers in this document leave their wipe fields
  // as they were on false.
  if (!renderSystem->IsOpenGLRunning()) {
    return false;
  }
  int windowWidth, windowHeight;
  WindowSize(windowWidth, windowHeight);
  renderSystem->BeginFrame(windowWidth, windowHeight);
  // The screen is composed at the requested size instead of the window's. UnCrop has to follow the
  // capture and come before the frame ends. A wipe still running is drawn into the picture too.
  renderSystem->CropRenderSize(width, height, true);
  ComposeScreen();
  renderSystem->CaptureRenderToImage(imageName, -1, false);
  renderSystem->UnCrop();
  renderSystem->EndFrame(false);
  return true;
}

void kySessionLocal::StartWipe(const char* materialName, bool hold) {
  if (!CaptureToImage("_scratch", WIPE_WIDTH, WIPE_HEIGHT)) {
    return;
  }
  // Set after the capture on purpose: ComposeScreen calls DrawWipe, so fields set earlier would
  // draw the new wipe into its own source picture.
  wipeMaterial = R_FindMaterial(materialName, false);
  wipeFirstTic = commonLocal.TicNumber();
  wipeLastTic = WipeEndTic();
  wipeHeld = hold;
}

void kySessionLocal::DrawFullScreenRect(const kyVec4& colour) {
  // The width is in virtual units corrected for the window's shape: an aspect scale of 1 gives
  // 640, a scale of 0.75 about 853. The height stays 480.
  deviceContext->SetColor(colour);
  deviceContext->DrawMaterial(0.0f, 0.0f, 640.0f / deviceContext->GetAspectRatioScale(), 480.0f, 0.0f, 0.0f, 1.0f,
                              1.0f, whiteMaterial, 0.0f);
}

// The first matching state wins: loading or connecting, demo playback, main menu, running map,
// then the empty screen. Each branch opens the full-screen emit itself, and the shared tail closes
// it with End.
void kySessionLocal::ComposeScreen() {
  const kyVec4 black(0.0f, 0.0f, 0.0f, 1.0f);
  kyGame* game = commonLocal.Game();
  bool report = true;
  if (loadingMap || reloadScreen || connectScreen ||
      asyncNetwork->ClientConnectionState() == kyAsyncNetwork::CS_CONNECTED_NOT_IN_GAME) {
    deviceContext->BeginEmitFullScreen();
    DrawFullScreenRect(black);
    if (game) {
      // The load screen needs loadingMap or connectScreen, with neither an engine reload nor
      // BeginMapLoad in progress. A client that is merely connected but not in the game gets the
      // connect screen.
      if (!reloadScreen && (loadingMap || connectScreen) && !gameLoadingMap) {
        game->DrawLoadScreen();
      } else {
        game->DrawConnectScreen();
      }
    }
  } else if (playbackDemo) {
    deviceContext->BeginEmitFullScreen();
    if (gameRenderWorld) {
      gameRenderWorld->QueueRenderScene(demoView);
    }
  } else if (game && game->IsMainMenuActive()) {
    deviceContext->BeginEmitFullScreen();
    game->DrawMainMenu();
    game->DrawOverlays();
    if (frontEndSoundWorld) {
      frontEndSoundWorld->PlaceListener(kyVec3(0.0f, 0.0f, 0.0f), mat3_identity, -1, 0);
    }
  } else if (mapRunning) {
    if (com_skipGameDraw.GetBool()) {
      deviceContext->BeginEmitFullScreen();
      DrawFullScreenRect(black);
    } else {
      // BeginGameDraw comes before the full-screen emit is opened, and its result decides between
      // the game view and plain black.
      bool drew = game && game->BeginGameDraw();
      deviceContext->BeginEmitFullScreen();
      if (drew) {
        game->DrawGameView();
        game->DrawOverlays();
      } else {
        DrawFullScreenRect(black);
      }
    }
    if (recordingDemo) {
      renderSystem->WriteGuiModelToDemo();
    }
  } else {
    report = false;
    deviceContext->BeginEmitFullScreen();
    if (com_allowConsole.GetBool() || developer.GetBool()) {
      console->Draw(true);
    } else {
      // Counts screens that had nothing to show. The draw that takes the count past
      // MAX_EMPTY_SCREENS opens the main menu and restarts the count, so if the menu doesn't open,
      // the attempt repeats after as many draws again.
      emptyScreens++;
      if (emptyScreens > MAX_EMPTY_SCREENS) {
        common->Warning("kySession: triggering mainmenu watchdog");
        emptyScreens = 0;
        ShowMainMenu();
      }
      deviceContext->DrawMaterialScaled(0.0f, 0.0f, 640.0f, 480.0f, whiteMaterial, black, 1.0f, 1.0f, 0.0f,
                                        0.0f, 0.0f);
    }
  }
  // The first screen with real content after a run of empty ones reports how many there were and
  // clears the count.
  if (report && emptyScreens != 0) {
    common->DPrintf("kySession: %d empty frame draws\n", emptyScreens);
    emptyScreens = 0;
  }
  // Drawn over whichever screen was chosen, with the console last so that a wipe can't cover it.
  DrawWipe();
  DrawYawGraph();
  graphManager->Draw();
  console->Draw(false);
  deviceContext->End();
}

void kySessionLocal::DrawWipe() {
  int now = commonLocal.TicNumber();
  // An end not later than the start means there is no wipe, which also keeps the division below
  // from dividing by zero. A wipe that isn't held stops at its last tic; a held one goes on until
  // it is cleared.
  if (wipeFirstTic >= wipeLastTic || (!wipeHeld && now >= wipeLastTic)) {
    return;
  }
  // Above 1 while a held wipe waits for the load.
  float fraction = static_cast<float>(now - wipeFirstTic) / static_cast<float>(wipeLastTic - wipeFirstTic);
  // The wipe material reads its progress from register 3. For a wipe from tic 100 to 130, tic 115
  // gives 0.5, and a held wipe at tic 160 gives 2.
  deviceContext->SetRegister(3, fraction);
  deviceContext->DrawMaterial(0.0f, 0.0f, 640.0f / deviceContext->GetAspectRatioScale(), 480.0f, 0.0f, 0.0f, 1.0f,
                              1.0f, wipeMaterial, 0.0f);
}

void kySessionLocal::DrawYawGraph() {
  if (!com_showAngles.GetBool()) {
    return;
  }
  deviceContext->SetColorRGBA(0.1f, 0.1f, 0.1f, 1.0f);
  deviceContext->DrawMaterial(0.0f, 512.0f, 192.0f, 128.0f, 0.0f, 0.0f, 1.0f, 1.0f, whiteMaterial, 0.0f);
  deviceContext->SetColorRGBA(0.9f, 0.9f, 0.9f, 1.0f);
  // One bar for each of the 60 tics before frameTic, oldest at the left, three units apart.
  for (int i = 0; i < 60; i++) {
    usercmd_t cmd = usercmdGen->TicCmd(frameTic - 60 + i);
    // Keeps seven bits of the angle's high byte, so the height runs from 0 to 127 and repeats
    // every 32768 angle units. An angle of 16384 gives 64, and so does -16384, which the cast
    // turns into 49152; 32768 gives 0.
    int v = (static_cast<uint16_t>(cmd.angles[1]) >> 8) & 127;
    deviceContext->DrawMaterial(static_cast<float>(3 * i), static_cast<float>(640 - v), 1.0f, static_cast<float>(v),
                                0.0f, 0.0f, 1.0f, 1.0f, whiteMaterial, 0.0f);
  }
}

void kySessionLocal::ShowMainMenu() {
  kyGame* game = commonLocal.Game();
  if (!game || game->IsMainMenuActive()) {
    return;
  }
  // ComposeScreen tests for demo playback before the main menu, so a demo still playing would hide
  // the menu.
  if (playbackDemo) {
    EndDemoAndMap();
  }
  PurgeSplashScreen();
  renderSystem->StopRenderThread();
  game->ActivateMainMenu();
}

void kySessionLocal::PurgeSplashScreen() {
  kyMaterial* splash = R_FindMaterial("splashScreenPurge", true);
  if (!splash) {
    return;
  }
  for (int stage = 0; stage < splash->GetNumStages(); stage++) {
    for (int i = 0; i < splash->GetNumStageImages(stage); i++) {
      // A stage may have an empty image slot, which is skipped.
      if (kyImage* image = splash->GetStageImage(stage, i)) {
        image->PurgeImage();
      }
    }
  }
}
