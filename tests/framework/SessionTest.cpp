// The session: tic pacing and game steps, the map change sequence and its failure, queued map
// lines, the map commands, server information and the screens it composes, against recording
// stand-ins of the subsystems it drives.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "corelib/Lib.h"
#include "corelib/host/FileSystem.h"
#include "corelib/parse/CmdArgs.h"
#include "effects/BSEManagerLocal.h"
#include "framework/decls/DeclManager.h"
#include "framework/demo/DemoFile.h"
#include "framework/game/Game.h"
#include "framework/session/SessionLocal.h"
#include "renderer/Image.h"
#include "renderer/RenderSystem.h"
#include "renderer/RenderWorld.h"
#include "renderer/SurfaceTypeMapManager.h"
#include "renderer/world/RenderDemo.h"
#include "sound/SoundSystem.h"
#include "tests/framework/FrameworkTestEnv.h"
#include "tests/support/MemoryFileSystem.h"
#include "tests/support/TestRenderSystem.h"

extern kyCVar com_minTics;
extern kyCVar com_allowConsole;
extern kyCVar developer;
extern kyCVar timescale;
extern kyCVar com_wipeSeconds;
extern kyCVar com_showTics;
extern kyCVar com_aviDemoWidth;
extern kyCVar com_aviDemoHeight;
extern kyCVar com_aviDemoSamples;
extern kyCVar com_aviDemoTics;
extern kyCVar com_asyncSound;

namespace {

std::vector<std::string> trace;
void Note(const std::string& what) { trace.push_back(what); }

struct RecGame : kyGame {
  void Init() override {}
  void Shutdown() override {}
  void UserInfoChanged(int n) override { Note("game.UserInfoChanged " + std::to_string(n)); }
  void ServerInfoChanged(const kyDict& info) override {
    Note(std::string("game.ServerInfoChanged ") + info.GetString("si_name"));
  }
  void LoadMapEntities(const char* map, kyRenderWorld*, kySoundWorld*, bool, bool, int, int spawnId,
                       bool userMap) override {
    Note(std::string("game.LoadMapEntities ") + map + " " + std::to_string(spawnId) + (userMap ? " user" : ""));
  }
  void EndMap() override { Note("game.EndMap"); }
  void FinishBuild() override {}
  void SetupLocalPlayer(int, int) override { Note("game.SetupLocalPlayer"); }
  void RunTic(const usercmd_t&, int msec) override {
    tics++;
    lastMsec = msec;
    // Lets a test have the game queue a command line from inside a tic. The pointer is cleared at
    // once, so the line is queued a single time even if the frame runs several tics.
    if (queueOnTic) {
      cmdSystem->QueueCommandLine(queueOnTic);
      queueOnTic = nullptr;
    }
  }
  bool BeginGameDraw() override { return false; }
  void DrawGameView() override {}
  bool HandleEvent(const sysEvent_t*) override { return false; }
  void ResetClientState(int, bool) override { Note("game.ResetClientState"); }
  void LoadingUpdate() override {}
  void Notify() override {}
  bool MovementHook(float&, float&, float&, usercmd_t&) override { return false; }
  void ControllerHook(bool, int, const int*, const float* const*, float*, usercmd_t&) override {}
  void ViewDeltaHook(const float*, float*, bool&) override {}
  void MouseScaleHook(float&, float&, bool&) override {}
  void UsercmdFinishedHook(usercmd_t&) override {}
  void BeginMapLoad(const char* map) override { Note(std::string("game.BeginMapLoad ") + map); }
  void EndMapLoad() override { Note("game.EndMapLoad"); }
  void BeginLevelLoad() override { Note("game.BeginLevelLoad"); }
  void EndLevelLoad() override { Note("game.EndLevelLoad"); }
  void ActivateMainMenu() override {
    Note("game.ActivateMainMenu");
    // By default the menu is not active after it was shown, so the session goes on drawing as if
    // nothing were up. Tests that need the menu on screen set keepMenu first.
    menuActive = keepMenu;
  }
  void OnWorldChange() override { Note("game.OnWorldChange"); }
  bool IsMainMenuActive() override { return menuActive; }
  void DrawMainMenu() override { Note("game.DrawMainMenu"); }
  void DrawLoadScreen() override { Note("game.DrawLoadScreen"); }
  void DrawConnectScreen() override {}
  void DrawOverlays() override {}
  void OnFrame(bool) override {}
  kyLanguageListener* GetLanguageListener() override { return nullptr; }
  void ShowLocalizedMessage(int, const wchar_t*, const zuDeclLocStr*) override {}
  void OnDisconnect() override {}
  int ResolveMapStart(const char* argument, kyStr& reason, kyStr& mapName) override {
    // The argument "deny" plays a game that refuses the start and gives a reason. Anything else is
    // accepted with the folder put in front, so "test" becomes "maps/test".
    if (strcmp(argument, "deny") == 0) {
      reason = "not here";
      return 0;
    }
    mapName = kyStr("maps/") + argument;
    return 1;
  }
  void CompleteMapArgs(const kyCmdArgs&, argCompletionCallback_t) override {}
  void RunFrame() override {}
  void OnBindingsInit() override {}
  void OnBindingsShutdown() override {}
  zuBoundCommand* SelectBoundCommand(zuKey*) override { return nullptr; }
  void ClassifyBoundCommand(const char*, int&, int&) override {}
  void GameAction(int, bool) override {}
  int GetBotThinkRate() override { return 0; }
  void GetBotInfo(int, botInfo_t&) override {}

  int tics = 0;
  int lastMsec = 0;
  bool menuActive = false;
  bool keepMenu = false;
  const char* queueOnTic = nullptr;
};

struct RecWorld : kyTestRenderWorld {
  bool InitFromMap(const char* map) override {
    Note(std::string("world.InitFromMap ") + map);
    // With loads set to false, this is how a test makes the map's geometry fail.
    return loads;
  }
  void GenerateAllInteractions() override { Note("world.GenerateAllInteractions"); }
  // Render demos as the render world writes and plays them.
  void StartWritingDemo(kyDemoFile* demo) override { RD_WriteLoadMap(demo, "maps/test"); }
  bool ProcessDemoCommand(kyDemoFile* demo, renderView_t* view, int*) override {
    return RD_ProcessDemoCommand(demo, *this, view);
  }
  bool loads = true;
};

struct RecRender : kyTestRenderSystem {
  kyRenderWorld* AllocRenderWorld() override { return &world; }
  void BeginLevelLoad() override { Note("render.BeginLevelLoad"); }
  void EndLevelLoad() override { Note("render.EndLevelLoad"); }
  void BeginFrame(int, int) override { frames++; }
  // These go through the real demo writer, which is what puts the DC_GUI_MODEL and DC_END_FRAME
  // entries into the stream that the demoShot test reads back.
  void EndFrame(bool) override { RD_WriteEndFrame(RD_RecordingDemo()); }
  void WriteGuiModelToDemo() override { RD_WriteGuiModel(RD_RecordingDemo()); }
  bool TakeScreenshot(int width, int height, const char* fileName, int blends, renderView_t*, bool, bool) override {
    Note(std::string("render.TakeScreenshot ") + std::to_string(width) + "x" + std::to_string(height) + " " +
         fileName + " " + std::to_string(blends));
    return true;
  }
  RecWorld world;
  int frames = 0;
};

struct RecSoundWorld : kySoundWorld {
  void StopAllSounds() override {}
  void Pause() override { Note("soundWorld.Pause"); }
  void UnPause() override { Note("soundWorld.UnPause"); }
  void ResetListener() override { Note("soundWorld.ResetListener"); }
  void StartSoundCapture(const char* folder, const char* name) override {
    Note(std::string("soundWorld.StartSoundCapture ") + folder + " " + name);
  }
  void StopSoundCapture() override { Note("soundWorld.StopSoundCapture"); }
};

struct RecSound : kySoundSystem {
  void Init() override {}
  bool InitHW() override { return false; }
  void Shutdown() override {}
  void ClearBuffer() override {}
  zuSysMutex& GetMutex() override { return mutex; }
  int AsyncUpdate(int) override {
    // A try-lock by the holder fails: it tells whether the caller holds the mixing mutex.
    updates++;
    if (mutex.Lock(false)) {
      // The lock was free, so it is given back at once; otherwise this object would itself keep
      // the mutex and the next call would count as locked.
      mutex.Unlock();
    } else {
      lockedUpdates++;
    }
    return 0;
  }
  int updates = 0;
  int lockedUpdates = 0;
  kySoundWorld* GetPlayingSoundWorld() override { return playing; }
  // The session asks for two worlds: the one tied to a render world is for the game, the one
  // without is for the menus.
  kySoundWorld* AllocSoundWorld(kyRenderWorld* renderWorld) override { return renderWorld ? &game : &menus; }
  void SetPlayingSoundWorld(kySoundWorld* world) override { playing = world; }
  void SetMute(bool mute) override { Note(mute ? "sound.SetMute on" : "sound.SetMute off"); }
  void BeginLevelLoad() override { Note("sound.BeginLevelLoad"); }
  void EndLevelLoad() override { Note("sound.EndLevelLoad"); }
  zuSysMutex mutex;
  RecSoundWorld game, menus;
  kySoundWorld* playing = nullptr;
};

struct RecDecls : kyDeclManager {
  void Init() override {}
  void Shutdown() override {}
  void BeginLevelLoad() override { Note("decls.BeginLevelLoad"); }
  void EndLevelLoad() override { Note("decls.EndLevelLoad"); }
};

struct RecEffects : woBSEManagerLocal {
  bool Init() override { return true; }
  bool Shutdown() override { return true; }
  void BeginLevelLoad() override { Note("effects.BeginLevelLoad"); }
  void EndLevelLoad() override { Note("effects.EndLevelLoad"); }
};

struct RecSurfaceTypes : zuSurfaceTypeMapManager {
  zuSurfaceTypeMap* FindSurfaceTypeMap(const char*, bool) override { return nullptr; }
  void Clear() override {}
  void BeginLevelLoad() override { Note("surfaceTypes.BeginLevelLoad"); }
  void EndLevelLoad() override { Note("surfaceTypes.EndLevelLoad"); }
  void PurgeAll() override {}
};

// "maps/test" exists; "maps/addon" lies in an addon pack that is not searched yet.
struct MapFiles : kyMemoryFileSystem {
  // The map "maps/a" gets 0 here, yet loads in many tests, because LoadMap goes straight to
  // ExecuteMapChange. The map commands are the ones whose messages follow this answer.
  int CheckMapFile(const char* path) override {
    return strcmp(path, "maps/test") == 0 ? 1 : strcmp(path, "maps/addon") == 0 ? 2 : 0;
  }
  int WriteFile(const char* path, const void* buffer, int size, const char*) override {
    // Written files land in the same memory store that the readers use, so demos and capture files
    // can be opened again in the same test.
    AddFile(path, std::string(static_cast<const char*>(buffer), static_cast<size_t>(size)));
    return size;
  }
  // Only the length is asked for here.
  int ReadFile(const char* path, void** buffer, unsigned int*, bool) override {
    if (buffer) *buffer = nullptr;
    kyFile* f = OpenFileReadDefault(path, true, nullptr, false);
    if (!f) return -1;
    const int length = f->Length();
    // The opened file belongs to this function, so it is deleted once its length is known.
    delete f;
    return length;
  }
};

struct RecImages : kyImageManager {
  int LoadPendingImages(bool) override {
    Note("images.LoadPendingImages");
    return 0;
  }
};

// The session started against the recording subsystems, with the game object loaded.
class SessionTest : public ::testing::Test {
protected:
  void SetUp() override {
    trace.clear();
    // The values go into the members of saved in their declared order, so this list and that
    // structure have to change together.
    saved = {renderSystem, soundSystem, declManager, bseManager, surfaceTypeMapManager, imageManager, fileSystem};
    fileSystem = &files;
    savedLibFiles = kyLib::fileSystem;
    // The library keeps a file system pointer of its own, so both pointers have to be replaced
    // here and put back in TearDown.
    kyLib::fileSystem = &files;
    renderSystem = &render;
    soundSystem = &sound;
    declManager = &decls;
    bseManager = &effects;
    surfaceTypeMapManager = &surfaceTypes;
    imageManager = &images;
    for (kyCVar* c : {&com_minTics, &com_allowConsole, &developer, &timescale, &com_wipeSeconds, &com_showTics,
                      &com_aviDemoWidth, &com_aviDemoHeight, &com_aviDemoSamples, &com_aviDemoTics}) {
      env.Use(*c);
    }
    // Wipes would wait for tics nobody produces.
    env.Run("set com_wipeSeconds 0");
    // A known starting point that several tests calculate with: a wipe started right away begins
    // at tic 100, and a demo's first counted frame is at 101.
    commonLocal.ticNumber.store(100);
    commonLocal.SetGame(&game);
    R_SetDrawLog(&drawn);
    // Comes last, because Init asks the installed render and sound systems for the worlds that it
    // keeps.
    sessLocal.Init();
  }
  void TearDown() override {
    sessLocal.Shutdown();
    R_SetDrawLog(nullptr);
    commonLocal.SetGame(nullptr);
    commonLocal.ticNumber.store(0);
    renderSystem = saved.render;
    soundSystem = saved.sound;
    declManager = saved.decls;
    bseManager = saved.effects;
    surfaceTypeMapManager = saved.surfaceTypes;
    imageManager = saved.images;
    fileSystem = saved.files;
    kyLib::fileSystem = savedLibFiles;
  }
  // Advances the tic counter the way the Async thread does, then runs one session frame.
  void FrameAfter(int tics) {
    // The counter has to move first: without a new tic, Frame waits for the tic signal, which
    // nothing here sets. A timed demo is the exception and may be run with 0.
    commonLocal.ticNumber.fetch_add(tics);
    sessLocal.Frame();
  }
  // Skips the map commands and their checks, and loads as a normal map with spawn id 0, which is
  // the number at the end of the LoadMapEntities note.
  void LoadMap(const char* name) { sessLocal.ExecuteMapChange(name, 0, false, false, false); }

  struct {
    kyRenderSystem* render;
    kySoundSystem* sound;
    kyDeclManager* decls;
    woBSEManager* effects;
    zuSurfaceTypeMapManager* surfaceTypes;
    kyImageManager* images;
    kyFileSystem* files;
  } saved;
  kyFileSystem* savedLibFiles = nullptr;
  kyFrameworkTestEnv env;
  RecGame game;
  RecRender render;
  RecSound sound;
  RecDecls decls;
  RecEffects effects;
  RecSurfaceTypes surfaceTypes;
  RecImages images;
  MapFiles files;
  // The 2D context's calls, one text line each.
  std::vector<std::string> drawn;
};

// The calls of a load without the loading-screen draws, whose number depends on the clock.
std::vector<std::string> WithoutLoadScreens(const std::vector<std::string>& calls) {
  std::vector<std::string> kept;
  for (const std::string& c : calls) {
    if (c != "game.DrawLoadScreen") {
      kept.push_back(c);
    }
  }
  return kept;
}

TEST_F(SessionTest, InitPrintsItsBannerAndAllocatesTheWorlds) {
  // SetUp has already started the session, so it is stopped and started again, with the output
  // emptied in between, to have the banner by itself.
  sessLocal.Shutdown();
  env.Take();
  sessLocal.Init();
  EXPECT_EQ(env.Take(),
            "-------- Initializing Session --------\nsession initialized\n--------------------------------------\n");
  EXPECT_EQ(sessLocal.GameRenderWorld(), &render.world);
  EXPECT_EQ(sessLocal.GameSoundWorld(), &sound.game);
  EXPECT_EQ(sessLocal.FrontEndSoundWorld(), &sound.menus);
}

TEST_F(SessionTest, FramesRunOneGameTicPerTicAndCatchUpAtMostTen) {
  LoadMap("maps/a");
  struct Case {
    const char* minTics;
    int ticsAhead;
    int expected;
  };
  const Case cases[] = {
      {"1", 1, 1},
      {"1", 4, 4},
      {"1", 30, 10},  // a one-second stall runs ten tics, not thirty
      {"3", 3, 3},
      {"1", 11, 10},
  };
  for (const Case& c : cases) {
    env.Run((std::string("set com_minTics ") + c.minTics).c_str());
    game.tics = 0;
    FrameAfter(c.ticsAhead);
    EXPECT_EQ(game.tics, c.expected) << "com_minTics " << c.minTics << ", " << c.ticsAhead << " tics";
    // The frame catches up in the counter even where it didn't run all the tics: with 30 tics
    // ahead, ten run and the other twenty are dropped, not kept for the next frame.
    EXPECT_EQ(sessLocal.NextGameTic(), commonLocal.TicNumber());
  }
}

TEST_F(SessionTest, InlineSoundMixesUnderTheMixingMutex) {
  env.Use(com_asyncSound);
  // With 0 there is no asynchronous mixing, so each session frame has to mix by itself, once,
  // holding the mutex.
  com_asyncSound.SetInteger(0);
  FrameAfter(1);
  FrameAfter(1);
  EXPECT_EQ(sound.updates, 2);
  EXPECT_EQ(sound.lockedUpdates, 2);
  com_asyncSound.SetInteger(3);
  FrameAfter(1);
  EXPECT_EQ(sound.updates, 2) << "the asynchronous tics mix";
}

TEST_F(SessionTest, FrameWaitsForTheNextTicBeforeRunningAnything) {
  LoadMap("maps/a");
  std::atomic<bool> ticked{false};
  // The flag is set before the counter moves, so a frame that sees the new tic must also see the
  // flag. The signal then wakes the waiting frame.
  std::thread async([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ticked = true;
    commonLocal.ticNumber.fetch_add(1);
    sessLocal.ticSignal.Set();
  });
  sessLocal.Frame();
  EXPECT_TRUE(ticked) << "with no new tic the frame waits on the tic signal";
  EXPECT_EQ(game.tics, 1);
  // The thread uses the local flag by reference, so it must have ended before this function
  // returns.
  async.join();
}

TEST_F(SessionTest, TimescaleSetsTheMillisecondsOfEachTic) {
  LoadMap("maps/a");
  struct Case {
    const char* scale;
    int msec;
  };
  // The fraction is cut, not rounded: half speed gives 16 where rounding would give 17.
  for (const Case& c : {Case{"1", 33}, Case{"0.5", 16}, Case{"2", 66}, Case{"0.1", 3}}) {
    env.Run((std::string("set timescale ") + c.scale).c_str());
    FrameAfter(1);
    EXPECT_EQ(game.lastMsec, c.msec) << "timescale " << c.scale;
  }
}

TEST_F(SessionTest, WithoutAMapFramesRunNoGameTics) {
  // Five tics pass, but with no map running they are not handed to the game.
  FrameAfter(5);
  EXPECT_EQ(game.tics, 0);
  EXPECT_FALSE(sessLocal.IsGameInputActive());
}

TEST_F(SessionTest, ANewMapLoadsInTheFixedOrderAndTheSameMapKeepsItsResources) {
  env.Take();
  LoadMap("maps/a");
  // The order is part of the contract. All subsystems open their level load before the map is
  // touched and close it after the entities and the local player exist. Closing isn't the reverse
  // of opening: effects close first, and the declarations, opened first, close just before the
  // game. The server info note comes from si_map taking the new name; si_name is empty, so nothing
  // follows the text.
  const std::vector<std::string> fresh = {
      "game.ServerInfoChanged ", "game.OnWorldChange", "game.EndMap", "decls.BeginLevelLoad", "render.BeginLevelLoad", "sound.BeginLevelLoad",
      "effects.BeginLevelLoad", "surfaceTypes.BeginLevelLoad", "game.BeginLevelLoad", "soundWorld.ResetListener",
      "game.BeginMapLoad maps/a", "images.LoadPendingImages", "world.InitFromMap maps/a",
      "game.LoadMapEntities maps/a 0", "game.SetupLocalPlayer", "game.UserInfoChanged 0", "effects.EndLevelLoad",
      "surfaceTypes.EndLevelLoad", "render.EndLevelLoad", "sound.EndLevelLoad", "decls.EndLevelLoad",
      "game.EndLevelLoad", "world.GenerateAllInteractions", "game.EndMapLoad"};
  EXPECT_EQ(WithoutLoadScreens(trace), fresh);
  EXPECT_NE(std::find(trace.begin(), trace.end(), "game.DrawLoadScreen"), trace.end()) << "the loading screen shows";
  std::string out = env.Take();
  // The positions are kept so that the order of the lines can be compared; the times between them
  // depend on the clock and are not checked.
  size_t init = out.find("--------- Map Initialization ---------\nMap: maps/a\n");
  size_t msec = out.find(" msec to load maps/a\n");
  size_t loaded = out.find("Loaded map in ");
  ASSERT_NE(init, std::string::npos) << out;
  ASSERT_NE(msec, std::string::npos) << out;
  EXPECT_NE(out.find("-----------------------------------\n", init), std::string::npos);
  EXPECT_LT(init, msec);
  EXPECT_LT(msec, loaded);
  EXPECT_NE(out.find(" seconds\n", loaded), std::string::npos);
  EXPECT_TRUE(sessLocal.MapRunning());
  EXPECT_FALSE(sessLocal.LoadingMap());
  EXPECT_STREQ(sessLocal.GetCurrentMapName(), "maps/a");
  EXPECT_STREQ(sessLocal.ServerInfo().GetString("si_map"), "maps/a");
  EXPECT_EQ(sound.playing, &sound.game);

  trace.clear();
  LoadMap("maps/a");
  // Reloading the current map leaves out the level load brackets, the pending images and the
  // listener reset, so loaded resources stay. The geometry and the entities are set up anew all
  // the same. No server info note appears either, because si_map keeps its value.
  const std::vector<std::string> same = {"game.OnWorldChange",      "game.EndMap",
                                         "game.BeginMapLoad maps/a", "world.InitFromMap maps/a",
                                         "game.LoadMapEntities maps/a 0", "game.SetupLocalPlayer",
                                         "game.UserInfoChanged 0",  "world.GenerateAllInteractions",
                                         "game.EndMapLoad"};
  EXPECT_EQ(WithoutLoadScreens(trace), same);
}

TEST_F(SessionTest, AMapWhoseGeometryFailsRethrowsWithTheLoadUndone) {
  // Makes InitFromMap report failure, which the session turns into an error that leaves
  // ExecuteMapChange as an exception.
  render.world.loads = false;
  try {
    LoadMap("maps/broken");
    FAIL() << "the error reaches the caller";
  } catch (const kyException& e) {
    EXPECT_STREQ(e.GetError(), "couldn't load maps/broken");
  }
  EXPECT_FALSE(sessLocal.MapRunning());
  EXPECT_FALSE(sessLocal.LoadingMap());
  // Gives the index of the first note with this text, or the size of the trace when there is none,
  // a number above any real index.
  auto at = [](const char* what) { return std::find(trace.begin(), trace.end(), what) - trace.begin(); };
  EXPECT_LT(at("world.InitFromMap maps/broken"), at("effects.EndLevelLoad")) << "the bracket is closed";
  EXPECT_LT(at("effects.EndLevelLoad"), at("game.EndLevelLoad"));
  // Entities must not be created on a map without geometry, so the load has to stop before this
  // call.
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "game.LoadMapEntities maps/broken 0"), 0);
  // The error is printed as well as thrown.
  EXPECT_NE(env.Take().find("ERROR: couldn't load maps/broken"), std::string::npos);
}

TEST_F(SessionTest, QueuedMapLinesChangeTheMapOnlyForSafeNames) {
  struct Case {
    const char* line;
    const char* loads;  // the LoadMapEntities note, or null when nothing loads
    bool warns;
  };
  // The command word is matched in any case, and "usermap" loads with the user flag that "map"
  // leaves off. Other commands neither load nor warn. Paths that leave the folder, are absolute or
  // name a drive are refused with a warning, and so is a line without a name.
  const Case cases[] = {
      {"usermap maps/b", "game.LoadMapEntities maps/b 0 user", false},
      {"MAP maps/sub/c", "game.LoadMapEntities maps/sub/c 0", false},
      {"echo maps/d", nullptr, false},
      {"map ../outside", nullptr, true},
      {"map /etc/passwd", nullptr, true},
      {"map c:/maps/e", nullptr, true},
      {"map", nullptr, true},
  };
  for (const Case& c : cases) {
    // A map has to be running for the game to get a tic at all, and the previous row may have left
    // another one loaded.
    LoadMap("maps/a");
    trace.clear();
    env.Take();
    game.queueOnTic = c.line;
    FrameAfter(1);
    // A row without an expected load searches for an empty text, which no note ever has, so loaded
    // stays false. A wrong load would show up as the missing warning in the rows that expect one.
    bool loaded = std::find(trace.begin(), trace.end(), c.loads ? c.loads : "") != trace.end();
    EXPECT_EQ(loaded, c.loads != nullptr) << c.line;
    bool warned = env.Take().find("refusing to load map") != std::string::npos;
    EXPECT_EQ(warned, c.warns) << c.line;
  }
}

TEST(SessionMapNames, OnlyPlainRelativePathsAreSafe) {
  // Dots are fine as long as they don't form a whole ".." component, which is why "a..b" and "./x"
  // pass.
  for (const char* good : {"test", "maps/test.world", "a/b/c", "./x", "a..b"}) {
    EXPECT_TRUE(Session_IsSafeMapName(good)) << good;
  }
  // Besides climbing and absolute paths, this covers empty components such as "a//b" and "a/",
  // colons and backslashes, and the quote, semicolon and line break that would end a name inside a
  // command line.
  for (const char* bad : {"", "/abs", "..", "a/../b", "a/..", "c:x", "a\\..\\b", "a//b", "a/", "x\"; quit",
                          "x;quit", "a\nb"}) {
    EXPECT_FALSE(Session_IsSafeMapName(bad)) << bad;
  }
}

TEST_F(SessionTest, MapCommandsResolveThroughTheGameAndRefuseWithoutOpenGL) {
  env.Take();
  env.Run("map deny");
  EXPECT_EQ(env.Take(), "User Map Start Denied 'not here'\n");
  // The game accepts the name, so the refusal comes from the file check, which answers 0 for
  // "maps/missing". The next command gets 2 for the addon map and the one after it 1.
  env.Run("devmap missing");
  EXPECT_EQ(env.Take(), "Can't find map maps/missing\n");
  env.Run("map addon");
  EXPECT_NE(env.Take().find("map maps/addon is in an addon pak - reloading\n"), std::string::npos);
  env.Run("devmap test");
  EXPECT_TRUE(sessLocal.MapRunning());
  EXPECT_STREQ(sessLocal.GetCurrentMapName(), "maps/test");
  EXPECT_TRUE(developer.GetBool()) << "devmap turns developer mode on";
  EXPECT_NE(std::find(trace.begin(), trace.end(), "game.LoadMapEntities maps/test 0 user"), trace.end());
  env.Take();
  // The same map loaded a moment ago, so the refusal can only come from the renderer's state.
  render.glRunning = false;
  env.Run("devmap test");
  EXPECT_EQ(env.Take(), "OpenGL Not Running, use spawnServer on a dedicated server.\n");
}

TEST_F(SessionTest, TestmapQuotesTheNameAndRefusesUnsafeNames) {
  // Static, so that the lambda below can use it without a capture.
  static std::vector<std::string> lines;
  lines.clear();
  // Keeps the last argument, which for a command without arguments is the command's own name; that
  // is why "disconnect" shows up in the list.
  auto record = [](const kyCmdArgs& args) { lines.push_back(args.Argv(args.Argc() - 1)); };
  // The real commands are removed so that the recorders take their names and no map is loaded by
  // this test.
  cmdSystem->RemoveCommand("disconnect");
  cmdSystem->RemoveCommand("devmap");
  cmdSystem->AddCommand("disconnect", record, CMDF_SYSTEM, "");
  cmdSystem->AddCommand("didiReriv", record, CMDF_SYSTEM, "");
  cmdSystem->AddCommand("devmap", record, CMDF_SYSTEM, "");
  env.Run("testmap \"my map.world\"");
  // The extension is changed for the first tool and removed for devmap: "my map.world" becomes
  // "maps/my map.map" and then "my map". If quoting were lost, the last argument would be just
  // "map.map" and "map".
  EXPECT_EQ(lines, (std::vector<std::string>{"disconnect", "maps/my map.map", "my map"}))
      << "each name stays one argument";
  lines.clear();
  env.Take();
  // The arguments are built by hand, because a typed line would already be split at the quote
  // before testmap saw it.
  kyCmdArgs injected;
  injected.AppendArg("testmap");
  injected.AppendArg("x\"; quit; \"");
  cmdSystem->BufferCommandArgs(CMD_EXEC_NOW, injected);
  env.Run("testmap ../../etc/x");
  EXPECT_TRUE(lines.empty());
  std::string out = env.Take();
  EXPECT_NE(out.find("testmap: '../../etc/x' is not a relative map path"), std::string::npos) << out;
}

TEST_F(SessionTest, ServerInfoChangesReachTheGameAndTheTitleOnlyWhenAValueChanges) {
  sessLocal.SetServerInfoKey("si_name", "^1Red ^7Base");
  EXPECT_EQ(trace, (std::vector<std::string>{"game.ServerInfoChanged ^1Red ^7Base"}));
  // The colour codes are left out of the title, while the cvar checked next keeps them.
  EXPECT_STREQ(sessLocal.ConsoleTitle(), "Red Base");
  EXPECT_STREQ(cvarSystem->GetCVarString("si_name"), "^1Red ^7Base");
  trace.clear();
  sessLocal.SetServerInfoKey("si_name", "^1Red ^7Base");
  EXPECT_TRUE(trace.empty()) << "an unchanged value does nothing";
  sessLocal.UpdateServerInfo();
  EXPECT_TRUE(trace.empty()) << "no key differs from its cvar";
  // Sets the cvar alone, so the server information is behind until UpdateServerInfo compares the
  // two. With an empty name, the title falls back to its default.
  cvarSystem->SetCVarString("si_name", "", CVF_SERVERINFO);
  sessLocal.UpdateServerInfo();
  EXPECT_EQ(trace, (std::vector<std::string>{"game.ServerInfoChanged "}));
  EXPECT_STREQ(sessLocal.ConsoleTitle(), "ZEKT");
}

TEST_F(SessionTest, TheSixthEmptyScreenInARowShowsTheMainMenu) {
  env.Run("set com_allowConsole 0; set developer 0");
  env.Take();
  // Five screens with nothing to show only raise the counter. The sixth calls for the menu and
  // sets the counter back to 0.
  for (int i = 0; i < 5; i++) {
    sessLocal.UpdateScreen(false);
  }
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "game.ActivateMainMenu"), 0);
  EXPECT_EQ(sessLocal.EmptyScreens(), 5);
  sessLocal.UpdateScreen(false);
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "game.ActivateMainMenu"), 1);
  EXPECT_NE(env.Take().find("kySession: triggering mainmenu watchdog"), std::string::npos);
  EXPECT_EQ(sessLocal.EmptyScreens(), 0);
  // The empty screen is drawn black with the white material; with no material declarations loaded
  // that material is null and the device context records nothing between begin and end.
  drawn.clear();
  // The menu was asked for but keepMenu is off, so this is an empty screen once more.
  sessLocal.UpdateScreen(false);
  EXPECT_EQ(drawn, (std::vector<std::string>{"begin", "end"}));
}

TEST_F(SessionTest, ScreensShowTheLoadScreenTheMenuOrTheGame) {
  game.keepMenu = true;
  sessLocal.ShowMainMenu();
  trace.clear();
  sessLocal.UpdateScreen(false);
  // With the menu up, its drawing is the only call to the game, and the screen still counts as one
  // rendered frame.
  EXPECT_EQ(trace, (std::vector<std::string>{"game.DrawMainMenu"}));
  EXPECT_EQ(render.frames, 1);
  trace.clear();
  // Escape while the menu is up is consumed without showing it again.
  LoadMap("maps/a");
  trace.clear();
  game.menuActive = true;
  sysEvent_t escape = {};
  escape.evType = SE_KEY;
  escape.evValue = 27;
  escape.evValue2 = 1;
  EXPECT_TRUE(sessLocal.ProcessEvent(&escape));
  EXPECT_TRUE(trace.empty());
  game.menuActive = false;
  // The same key is consumed here too, but with no menu up it now opens it. The return value can't
  // tell the two cases apart, so the trace does.
  EXPECT_TRUE(sessLocal.ProcessEvent(&escape));
  EXPECT_EQ(trace, (std::vector<std::string>{"game.ActivateMainMenu"}));
}

TEST_F(SessionTest, DisconnectEndsTheMapAndHitchStallsThePlayingWorld) {
  LoadMap("maps/a");
  trace.clear();
  env.Run("disconnect");
  EXPECT_FALSE(sessLocal.MapRunning());
  EXPECT_EQ(trace, (std::vector<std::string>{"game.EndMap", "game.ActivateMainMenu", "sound.SetMute off"}));
  trace.clear();
  // Set by hand because the map was ended by the disconnect; hitch pauses whichever world is
  // playing.
  sound.playing = &sound.game;
  env.Run("hitch 1");
  EXPECT_EQ(trace, (std::vector<std::string>{"sound.SetMute on", "soundWorld.Pause", "soundWorld.UnPause",
                                             "sound.SetMute off"}));
  sound.mutex.Lock();  // released again after the hitch
  sound.mutex.Unlock();
  env.Take();
  env.Run("writePrecache");
  EXPECT_EQ(env.Take(), "USAGE: writePrecache <execFile>\n");
}

TEST_F(SessionTest, WipesLastTheirSecondsInTicsAndStartOnlyWithOpenGL) {
  // At 30 tics a second this is 22.5 tics, cut to 22, so a wipe started at tic 100 ends at 122.
  env.Run("set com_wipeSeconds 0.75");
  sessLocal.StartWipe("wipeMaterial", true);
  EXPECT_EQ(sessLocal.WipeFirstTic(), 100);
  EXPECT_EQ(sessLocal.WipeLastTic(), 122) << "0.75 s is 22 tics";
  EXPECT_TRUE(sessLocal.WipeHeld());
  drawn.clear();
  sessLocal.UpdateScreen(false);
  EXPECT_NE(std::find(drawn.begin(), drawn.end(), "register 3 0"), drawn.end())
      << "the wipe's fraction goes to register 3";
  sessLocal.Stop();
  render.glRunning = false;
  sessLocal.StartWipe("wipeMaterial", true);
  EXPECT_EQ(sessLocal.WipeLastTic(), 0) << "no capture, no wipe";
}

//===================== render demos =====================

// A demo of the given number of frames on "maps/test", written as the render side writes one.
void WriteDemo(const char* name, int frames) {
  kyDemoFile demo;
  // A failed assertion leaves only this helper, not the test that called it; the test then goes on
  // and fails where it opens the demo.
  ASSERT_TRUE(demo.OpenForWriting(name));
  RD_WriteLoadMap(&demo, "maps/test");
  for (int i = 0; i < frames; i++) {
    RD_WriteGuiModel(&demo);
    RD_WriteEndFrame(&demo);
  }
  demo.Close();
}

// The stream's 32-bit values up to the end token; a run of n characters shows as the count -n.
std::vector<int> DemoValues(const char* name, int mapBytes) {
  kyDemoFile demo;
  std::vector<int> values;
  // A demo that can't be opened gives an empty list, so the comparison in the test fails instead
  // of the reading.
  if (!demo.OpenForReading(name)) {
    return values;
  }
  int v = 0;
  while (demo.ReadInt(v)) {
    values.push_back(v);
    if (v == DEMO_END) {
      break;
    }
    // After the load entry and its version number comes the map name as single characters. They
    // have to be read one by one, or the following 32-bit values would be read from the wrong
    // place.
    if (values.size() >= 3 && values[values.size() - 3] == DEMO_RENDER && values[values.size() - 2] == DC_LOADMAP) {
      char c;
      for (int i = 0; i < mapBytes; i++) demo.ReadChar(c);
      values.push_back(-mapBytes);
    }
  }
  return values;
}

TEST_F(SessionTest, DemoShotRecordsTheNextScreenUnderTheNextFreeNumber) {
  LoadMap("maps/test");
  env.Take();
  env.Run("demoShot");
  EXPECT_EQ(env.Take(), "recording to demos/shot000.demo\nstopped recording demos/shot000.demo.\n");
  // The first file now exists in the memory store, which is why the next free number is 1. A given
  // name is used instead of the number, behind "shot_".
  env.Run("demoShot");
  EXPECT_EQ(env.Take(), "recording to demos/shot001.demo\nstopped recording demos/shot001.demo.\n");
  env.Run("demoShot intro");
  EXPECT_EQ(env.Take(), "recording to demos/shot_intro.demo\nstopped recording demos/shot_intro.demo.\n");
  // The map, the screen's 2D drawing, the end of the frame, the end of the demo.
  EXPECT_EQ(DemoValues("demos/shot000.demo", RENDER_DEMO_MAP_NAME_BYTES),
            (std::vector<int>{DEMO_RENDER, DC_LOADMAP, RENDER_DEMO_VERSION, -RENDER_DEMO_MAP_NAME_BYTES, DEMO_RENDER,
                              DC_GUI_MODEL, DEMO_RENDER, DC_END_FRAME, DEMO_END}));
  // Demo files stay below the save path's demo folder.
  env.Run("demoShot ../../../outside");
  EXPECT_EQ(env.Take(),
            "error opening demos/shot_../../../outside.demo\nkySessionLocal::StopRecordingRenderDemo: not recording\n");
  EXPECT_EQ(sessLocal.RecordingDemo(), nullptr);
}

TEST_F(SessionTest, PlaybackCatchesUpAtMostFiveFramesAndEndsInTheMenu) {
  WriteDemo("demos/run.demo", 12);
  sessLocal.StartPlayingRenderDemo("demos/run");
  ASSERT_NE(sessLocal.PlaybackDemo(), nullptr);
  EXPECT_NE(std::find(trace.begin(), trace.end(), "world.InitFromMap maps/test"), trace.end());
  EXPECT_EQ(sessLocal.DemoFramesPlayed(), 1) << "the first frame is shown at once";
  FrameAfter(1);  // tic 101: counting starts
  EXPECT_EQ(sessLocal.DemoFramesPlayed(), 1);
  // The counter stands at 113, 13 tics past 100. At two tics a frame six frames would be due, but
  // one engine frame plays five at most, so the count goes from 1 to 6.
  FrameAfter(12);  // 13 tics since the count started: five frames
  EXPECT_EQ(sessLocal.DemoFramesPlayed(), 6);
  EXPECT_EQ(sessLocal.DemoFrameTic(), 112) << "the latched tic rounded down to even";
  FrameAfter(2);
  // The frame lost to the limit isn't made up later: two more tics bring exactly one more frame.
  EXPECT_EQ(sessLocal.DemoFramesPlayed(), 7);
  trace.clear();
  env.Take();
  // Five frames are left at two tics each. The limit of ten rounds keeps a playback that doesn't
  // end from hanging the test.
  for (int i = 0; i < 10 && sessLocal.PlaybackDemo(); i++) {
    FrameAfter(2);
  }
  EXPECT_EQ(sessLocal.PlaybackDemo(), nullptr);
  EXPECT_EQ(sessLocal.DemoFramesPlayed(), 12);
  EXPECT_NE(env.Take().find("stopped playing demos/run.demo.\n"), std::string::npos);
  EXPECT_NE(std::find(trace.begin(), trace.end(), "game.ActivateMainMenu"), trace.end());

  sessLocal.StartPlayingRenderDemo("demos/missing");
  EXPECT_EQ(sessLocal.PlaybackDemo(), nullptr);
  EXPECT_NE(env.Take().find("couldn't open demos/missing.demo\n"), std::string::npos);
}

TEST_F(SessionTest, ATimedDemoPlaysEveryFrameAndReportsItsRate) {
  WriteDemo("demos/run.demo", 5);
  sessLocal.StartDemoTiming("demos/run", true);
  EXPECT_EQ(sessLocal.DemoTiming(), 1);
  env.Take();
  trace.clear();
  for (int i = 0; i < 10 && sessLocal.PlaybackDemo(); i++) {
    FrameAfter(0);  // a timed demo does not wait for tics
  }
  EXPECT_EQ(sessLocal.PlaybackDemo(), nullptr);
  const std::string out = env.Take();
  // Searched for in the output, since the report isn't the only thing that may be printed when the
  // demo ends.
  const size_t at = out.find("5 frames rendered in ");
  ASSERT_NE(at, std::string::npos) << out;
  float seconds = -1.0f, fps = -1.0f;
  // A result of 2 means that both numbers were there in this exact form. Their size depends on the
  // machine, so it is hardly checked.
  EXPECT_EQ(sscanf(out.c_str() + at, "5 frames rendered in %f seconds = %f fps\n", &seconds, &fps), 2);
  EXPECT_GE(seconds, 0.0f);
  EXPECT_EQ(sessLocal.DemoTiming(), 0);
  EXPECT_NE(std::find(trace.begin(), trace.end(), "sound.SetMute on"), trace.end());
}

TEST_F(SessionTest, ABadDemoTokenEndsThePlayback) {
  kyDemoFile demo;
  ASSERT_TRUE(demo.OpenForWriting("demos/bad.demo"));
  // A bare 7 stands where a stream token is expected. The first frame is read while playback
  // starts, so the error comes out of the start call itself.
  demo.WriteInt(7);
  demo.Close();
  try {
    sessLocal.StartPlayingRenderDemo("demos/bad");
    ADD_FAILURE() << "no error";
  } catch (const kyException& e) {
    EXPECT_STREQ(e.GetError(), "Bad render demo token");
  }
  EXPECT_EQ(sessLocal.PlaybackDemo(), nullptr) << "the error path stops the session and closes the demo";
}

TEST_F(SessionTest, FrameCaptureWritesImagesOnTheThirtyPerSecondTimeline) {
  LoadMap("maps/test");
  trace.clear();
  sessLocal.CaptureGameToImages("demos/clip.game");
  EXPECT_TRUE(sessLocal.CapturingFrames());
  for (int i = 0; i < 3; i++) {
    FrameAfter(2);
  }
  std::vector<std::string> shots;
  for (const std::string& t : trace) {
    // Finding the text at position 0 means that the note begins with it, which keeps the sound
    // notes out.
    if (t.rfind("render.TakeScreenshot", 0) == 0) shots.push_back(t);
  }
  // 1.98 video frames an engine frame at two tics: the clock stands at 5.94 after three frames.
  EXPECT_EQ(shots, (std::vector<std::string>{
                       "render.TakeScreenshot 256x256 demos/clip/clip_00000.tga 16",
                       "render.TakeScreenshot 256x256 demos/clip/clip_00001.tga 16",
                       "render.TakeScreenshot 256x256 demos/clip/clip_00002.tga 16",
                       "render.TakeScreenshot 256x256 demos/clip/clip_00003.tga 16",
                       "render.TakeScreenshot 256x256 demos/clip/clip_00004.tga 16",
                       "render.TakeScreenshot 256x256 demos/clip/clip_00005.tga 16",
                   }));
  // The trace was cleared just before the capture began, so being first means that the sound
  // capture starts ahead of the first image. The extension is removed from the name to form the
  // folder.
  EXPECT_EQ(trace.front(), "soundWorld.StartSoundCapture demos/clip/ clip");
  env.Take();
  sessLocal.CaptureGameToImages(nullptr);  // a second call finishes the capture
  EXPECT_FALSE(sessLocal.CapturingFrames());
  // The clock's 5.94 is cut to 5 in the message, although six images, numbered 0 to 5, were taken:
  // each image number below the clock gets one.
  EXPECT_EQ(env.Take(), "captured 5 frames for clip.\n");
  EXPECT_GT(files.ReadFile("demos/clip/clip.roqParam", nullptr, nullptr, true), 0);
  // Without a name the capture takes the first free "demos/gameNNN.game" and reserves it.
  sessLocal.CaptureGameToImages(nullptr);
  sessLocal.FinishFrameCapture();
  sessLocal.CaptureGameToImages(nullptr);
  sessLocal.FinishFrameCapture();
  // The reserving file is one byte long. Its existence is what makes the second unnamed capture
  // move on to number 001.
  EXPECT_EQ(files.ReadFile("demos/game000.game", nullptr, nullptr, true), 1);
  EXPECT_EQ(files.ReadFile("demos/game001.game", nullptr, nullptr, true), 1);
}

}  // namespace
