// The common object's start-up in its fixed order, the command-line groups, and the shutdown.
#include "framework/common/CommonLocal.h"

#include <strings.h>

#include <csignal>

#include <cstdio>
#include <cstring>

#include "collision/CollisionModelManager.h"
#include "corelib/Lib.h"
#include "corelib/data/Dict.h"
#include "corelib/host/CVar.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/host/FileSystem.h"
#include "corelib/memory/Heap.h"
#include "corelib/simd/SIMD.h"
#include "corelib/sys/SysLock.h"
#include "corelib/host/CVar.h"
#include "corelib/host/CVarSystem.h"
#include "framework/common/VideoModes.h"
#include "framework/commands/CmdSystem.h"
#include "framework/common/CommonConfig.h"
#include "framework/common/EventLoop.h"
#include "framework/console/Console.h"
#include "framework/console/GraphManager.h"
#include "framework/input/KeyInputManager.h"
#include "framework/input/UsercmdGen.h"
#include "framework/session/Session.h"
#include "framework/decls/DeclManager.h"
#include "framework/input/KeyInputManager.h"
#include "framework/input/UsercmdGen.h"
#include "framework/session/Session.h"
#include "network/AsyncNetwork.h"
#include "network/NetworkSystem.h"
#include "corelib/host/3DContext.h"
#include "renderer/RenderSystem.h"
#include "sound/SoundSystem.h"
#include "zunet/NetService.h"

// Starts, reloads and ends the engine, bringing the subsystems up in a fixed order and taking them
// down roughly backwards. Init hooks up kyLib and calls StartUp, which cuts the command line into
// groups, starts commands and cvars and then runs InitSubsystems. ReloadEngine_f reuses
// ShutdownSubsystems and InitSubsystems while console, commands and cvars stay up; Shutdown ends
// those as well. The groups in startupGroups are shared: ParseCommandLine has to fill them before
// StartupVariable, SafeModeRequested and QueueStartupGroups read them. The flags ticsStopped and
// shuttingDown are written under ticLock.
#define ENGINE_VERSION_MAJOR 1
#define ENGINE_VERSION_MINOR 4
#define ENGINE_BUILD_A 12343
#define ENGINE_BUILD_B 12343

static char versionString[256];

// The initializer of si_version calls this while globals are still being constructed, so the text
// goes into a static buffer that outlives the call. __DATE__ and __TIME__ belong to this source's
// own compilation: rebuilding other sources alone leaves them as they were.
static const char* BuildVersionString() {
  snprintf(versionString, sizeof(versionString), "%s %d.%d.%d.%d %s %s %s %s", "ZEKT", ENGINE_VERSION_MAJOR,
           ENGINE_VERSION_MINOR, ENGINE_BUILD_A, ENGINE_BUILD_B, "", "linux-x86", __DATE__, __TIME__);
  return versionString;
}

kyCVar si_version("si_version", BuildVersionString(), CVF_SYSTEM | CVF_SERVERINFO | CVF_READONLY, "engine version");
kyCVar developer("developer", "0", CVF_BOOL | CVF_SYSTEM | CVF_NOCHEAT, "developer mode");
kyCVar com_skipRenderer("com_skipRenderer", "0", CVF_BOOL | CVF_SYSTEM, "skip the renderer completely");
kyCVar com_machineSpec("com_machineSpec", "-1", CVF_INTEGER | CVF_SYSTEM | CVF_ARCHIVE,
                       "hardware classification, -1 = not detected, 0 = low quality, 1 = medium quality, 2 = high "
                       "quality");
kyCVar com_asyncInput("com_asyncInput", "0", CVF_BOOL | CVF_SYSTEM, "sample input from the async thread");
kyCVar com_forceGenericSIMD("com_forceGenericSIMD", "0", CVF_BOOL | CVF_SYSTEM | CVF_NOCHEAT,
                            "force generic platform independent SIMD");
kyCVar com_allowFullConsole("com_allowFullConsole", "0", CVF_BOOL | CVF_SYSTEM | CVF_NOCHEAT,
                            "allow a full-screen console when running the game with command line commands");
kyCVar com_speeds("com_speeds", "0", CVF_BOOL | CVF_SYSTEM | CVF_NOCHEAT, "show engine timings");
kyCVar com_testHitches("com_testHitches", "0", CVF_INTEGER | CVF_SYSTEM | CVF_NOCHEAT, "show hitches");
kyCVar com_timestampPrints("com_timestampPrints", "0", CVF_SYSTEM,
                           "print time with each console print, 1 = msec, 2 = sec", 0.0f, 2.0f);
kyCVar com_skipWarnings("com_skipWarnings", "0", CVF_BOOL | CVF_SYSTEM | CVF_NOCHEAT, "skip all warnings");
kyCVar com_makingBuild("com_makingBuild", "0", CVF_BOOL | CVF_SYSTEM, "1 when making a build");
kyCVar com_unlock_avgFrames("com_unlock_avgFrames", "4", CVF_INTEGER | CVF_SYSTEM | CVF_NOCHEAT,
                            "average out render times over n frames for extra renders management", 1.0f, 10.0f);

kyCVar logFile("logFile", "0", CVF_SYSTEM | CVF_NOCHEAT, "1 = buffer log, 2 = flush after each print", 0.0f, 2.0f);
kyCVar logFileName("logFileName", "console.log", CVF_SYSTEM | CVF_NOCHEAT,
                   "name of log file, if empty, console.log will be used. $Y = year, $M = month, $D = day, $h = "
                   "hour, $m = minute, $s = second");
kyCVar logTimeStamps("logTimeStamps", "0", CVF_BOOL | CVF_SYSTEM | CVF_NOCHEAT, "add time stamps to console log");

kyCommonLocal commonLocal;
kyCommon* common = &commonLocal;

kyCommonLocal::kyCommonLocal() { errorMessage[0] = '\0'; }

void kyCommonLocal::Init(int argc, const char* const* argv, const char* commandLine) {
  // Set ahead of kyLib::Init, so the library already has the engine's interfaces while it starts.
  kyLib::sys = sys;
  kyLib::common = this;
  kyLib::cvarSystem = cvarSystem;
  kyLib::fileSystem = fileSystem;
  try {
    kyLib::Init();
  } catch (const kyException&) {
    Sys_Error("Error during kyLib initialization");
  }
  sys->Init();
  Com_InitVideoModeAvailability();
  StartUp(argc, argv, commandLine);
  sys->InitPlatformService(argc, argv, commandLine);
}

// Cuts the arguments into one group per '+' and strips that sign: "+set a 1 +map x" becomes {set,
// a, 1} and {map, x}. The first argument opens a group even without a '+', so the index
// numStartupGroups - 1 further down is valid.
void kyCommonLocal::ParseCommandLine(int argc, const char* const* argv) {
  numStartupGroups = 0;
  bool dropping = false;
  for (int i = 0; i < argc; i++) {
    const char* arg = argv[i];
    if (arg[0] == '+' || numStartupGroups == 0) {
      if (numStartupGroups == MAX_STARTUP_GROUPS) {
        // The printing is not up yet; say so on the terminal.
        if (!dropping) {
          Sys_Printf("more than %d command line groups, ignoring '%s' and the rest\n", MAX_STARTUP_GROUPS, arg);
        }
        // Stays set once the table is full, so the plain arguments that belong to an ignored '+'
        // are skipped too instead of being added to the last group kept.
        dropping = true;
        continue;
      }
      dropping = false;
      startupGroups[numStartupGroups++].Clear();
      if (arg[0] == '+') {
        arg++;
      }
    } else if (dropping) {
      continue;
    }
    kyCmdArgs& group = startupGroups[numStartupGroups - 1];
    // Counts what the group occupies, one terminating byte per argument: {set, a, 1} takes 4 + 2 +
    // 2 = 8 bytes. The new argument with its own terminator may fill the limit exactly but not
    // pass it.
    size_t used = 0;
    for (int a = 0; a < group.Argc(); a++) {
      used += strlen(group.Argv(a)) + 1;
    }
    if (used + strlen(arg) + 1 > static_cast<size_t>(kyCmdArgs::MAX_COMMAND_STRING)) {
      // A cut argument would be another value (a save path cut short names another folder), so
      // the group goes whole.
      Sys_Printf("command line group '%s' is longer than %d characters, ignoring it\n",
                 group.Argc() ? group.Argv(0) : "", kyCmdArgs::MAX_COMMAND_STRING - 1);
      // The emptied group keeps its slot, and QueueStartupGroups passes over it because its count
      // is 0. The next '+' ends the dropping and opens a fresh group.
      group.Clear();
      dropping = true;
      continue;
    }
    group.AppendArg(arg);
  }
}

// A non-null commandLine replaces argc and argv altogether. An exception from any step ends in the
// full Shutdown, which can therefore meet subsystems whose Init has not run yet.
void kyCommonLocal::StartUp(int argc, const char* const* argv, const char* commandLine) {
  try {
    ClearWarnings("ZEKT initialization");
    kyCmdArgs lineArgs;
    // Holds pointers to the arguments inside lineArgs, so both must stay alive until
    // ParseCommandLine is done. The copy relies on Argc() staying within MAX_COMMAND_ARGS.
    const char* lineArgv[kyCmdArgs::MAX_COMMAND_ARGS];
    if (commandLine) {
      lineArgs.TokenizeString(commandLine, true, false);
      argc = lineArgs.Argc();
      for (int i = 0; i < argc; i++) {
        lineArgv[i] = lineArgs.Argv(i);
      }
      argv = lineArgv;
    }
    ParseCommandLine(argc, argv);

    cmdSystem->Init();
    cvarSystem->Init();
    // Registers the cvars declared as globals, such as those at the top of this source. It has to
    // precede StartupVariable, which looks up their flags to leave the read-only ones alone.
    kyCVar::RegisterStaticVars();
    Com_GuardLanguageName();

    Printf("%s\n", si_version.GetString());

    keyInputManager->Init();
    console->Init();

    Sys_Init();
    Sys_InitNetworking();

    // First of two passes over the "set" groups: the SIMD choice below already depends on a cvar
    // the command line may set. Com_ExecConfigs makes the second pass, after the configuration
    // files may have overwritten these values.
    StartupVariable(nullptr);

    // A dedicated server may run beside another instance; for it the && ends before
    // Sys_AlreadyRunning is called.
    if (!networkSystem->IsDedicated() && Sys_AlreadyRunning()) {
      Sys_MessageBox(nullptr, "Another game instance is already running. Use win_allowMultipleInstances to force", 2);
      Sys_Quit();
    }

    kySIMD::InitProcessor("ZEKT", com_forceGenericSIMD.GetBool());
    com_forceGenericSIMD.ClearModified();

    RegisterCommands();

    InitSubsystems(false);

    // QueueStartupGroups stands on the left so that it runs in any case; the other way round, ||
    // would skip the queueing whenever com_allowFullConsole is 0. The menu stays away only if a
    // group other than "set" was queued and the cvar is on: "+set com_allowFullConsole 1 +map x"
    // starts without it, "+set developer 1" alone shows it.
    if (!QueueStartupGroups() || !com_allowFullConsole.GetBool()) {
      gameSession->ShowMainMenu();
    }

    memset(renderMsecHistory, 0, sizeof(renderMsecHistory));
    renderMsecSum = 0;
    memset(fpsBands, 0, sizeof(fpsBands));

    Printf("--- Common Initialization Complete ---\n");
    PrintWarnings();
    console->ClearNotifyLines();
    // Raised last, because ReloadEngine_f does nothing until then: a reload in the middle of the
    // start would tear down half-built subsystems.
    isInitialized = true;
  } catch (const kyException&) {
    Shutdown();
    Sys_Error("Error during initialization");
  }
}

// Answers true once per matching group, since the group is cleared on the way. That keeps "safe"
// from being queued as a command later, and a reload of the engine runs the configuration files
// again.
bool kyCommonLocal::SafeModeRequested() {
  for (int i = 0; i < numStartupGroups; i++) {
    const char* first = startupGroups[i].Argv(0);
    if (strcasecmp(first, "safe") == 0 || strcasecmp(first, "cvar_restart") == 0) {
      startupGroups[i].Clear();
      return true;
    }
  }
  return false;
}

// Runs at the first start and again on each engine reload, so nothing here may count on being
// called once. The file system comes first because the language file and the configuration files
// are read through it.
void kyCommonLocal::InitSubsystems(bool resetConfigs) {
  (void)resetConfigs;
  double startTicks = Sys_GetClockTicks();

  fileSystem->Init(false);
  Sys_CreatePidFile();

  declManager->Init();
  R_InitEnvRenderBindings();

  // A language given on the command line wins, and language.cfg is then not even read. Either way
  // sys_lang is settled before Com_ExecConfigs, which builds the path of the default key bindings
  // from it.
  if (!StartupVariable("sys_lang")) {
    void* buffer = nullptr;
    if (fileSystem->ReadFile("language.cfg", &buffer) >= 0 && buffer) {
      cvarSystem->SetCVarString("sys_lang", static_cast<const char*>(buffer), 0);
      fileSystem->FreeFile(buffer);
    }
  }

  // The configuration files are executed here unless a group asked for a safe start.
  Com_ExecConfigs(resetConfigs);
  // Read after the configuration files and the command line have had their say: -1 now means that
  // neither supplied a tier. The answer is kept because the cvar may no longer be -1 when the
  // second pass further down asks.
  bool detectedSpec = com_machineSpec.GetInteger() == -1;
  if (detectedSpec) {
    Com_SetMachineSpec(-1, false);
  }

  NetService_ChooseBackEnd();
  netService->Init();
  Sys_PreVideoInit();
  Sys_VideoStateChanged(false);
  Com_InitVideo();

  renderSystem->Init();
  Com_ReloadLanguage(false);

  DrawSplashScreen("INITIALIZING COLLISION MANAGER...");
  collisionModelManager->Init();
  DrawSplashScreen("INITIALIZING CONSOLE GRAPHICS...");
  console->LoadGraphics();
  DrawSplashScreen("INITIALIZING EVENTS...");
  eventLoop->Init();
  DrawSplashScreen("INITIALIZING USER COMMAND INPUT...");
  usercmdGen->Init();
  DrawSplashScreen("INITIALIZING SOUND...");
  soundSystem->Init();
  if (!networkSystem->IsDedicated()) {
    soundSystem->InitHW();
  }
  DrawSplashScreen("INITIALIZING INPUT...");
  Sys_InitInput();
  DrawSplashScreen("INITIALIZING NETWORK...");
  asyncNetwork->Init();
  if (networkSystem->IsDedicated()) {
    asyncNetwork->InitServerPort();
    cvarSystem->SetCVarBool("s_noSound", true, 0);
  }
  DrawSplashScreen("INITIALIZING SESSION...");
  gameSession->Init();
  graphManager->Init();
  DrawSplashScreen("INITIALIZING GAME...");
  LoadGameDLL();
  // The repeat applies the tier to what the game module registered and restarts the sound: a
  // dedicated server draws and plays nothing, so its one detection above is all it needs.
  if (detectedSpec && !networkSystem->IsDedicated()) {
    Com_SetMachineSpec(-1, false);
    cmdSystem->BufferCommandText(CMD_EXEC_NOW, "s_restart\n");
    cmdSystem->ExecuteCommandBuffer(true);
  }

  {
    // Lowered only after the game module is loaded. ShutdownSubsystems raises the same flag as its
    // first step, so the tics stand still for the whole of a reload.
    zuScopedLock lock(ticLock);
    ticsStopped = false;
  }

  double ticks = Sys_GetClockTicks() - startTicks;
  // Ticks per second times 0.001 is ticks per millisecond: at 1,000,000 ticks a second, 2,500,000
  // ticks make 2500 ms.
  double msec = ticks / (Sys_ClockTicksPerSecond() * 0.001);
  kyStr text(static_cast<float>(msec));
  Printf("------------- Initialized in %s -------------\n", text.c_str());
}

// Applies the "set" groups directly, without the command buffer, in command line order, so of
// "+set a 1 +set a 2" the 2 remains. With a name it applies just that cvar and reports whether the
// command line had it; with null it applies all but existing read-only ones. A cvar not known yet
// is set as well.
bool kyCommonLocal::StartupVariable(const char* name) {
  bool applied = false;
  for (int i = 0; i < numStartupGroups; i++) {
    const kyCmdArgs& group = startupGroups[i];
    if (strcasecmp(group.Argv(0), "set") != 0) {
      continue;
    }
    const char* cvarName = group.Argv(1);
    if (name) {
      if (strcasecmp(cvarName, name) != 0) {
        continue;
      }
    } else {
      kyCVar* existing = cvarSystem->Find(cvarName);
      if (existing && (existing->GetFlags() & CVF_READONLY)) {
        continue;
      }
    }
    cvarSystem->SetCVarString(cvarName, group.Argv(2), 0);
    applied = true;
  }
  return applied;
}

// Hands the groups to the command buffer, where they wait until it is next executed. Returns true
// if one of them was a real command, which StartUp uses to decide about the menu.
bool kyCommonLocal::QueueStartupGroups() {
  bool added = false;
  for (int i = 0; i < numStartupGroups; i++) {
    const kyCmdArgs& group = startupGroups[i];
    if (group.Argc() == 0) {
      continue;
    }
    // Compares three letters only, so "seta" counts as setting a cvar too. StartupVariable wants
    // exactly "set", which means a "seta" group takes effect through this queue alone.
    if (strncasecmp(group.Argv(0), "set", 3) != 0) {
      added = true;
    } else {
      kyCVar* existing = cvarSystem->Find(group.Argv(1));
      // StartupVariable has already given CVF_INIT cvars their value and passed over the read-only
      // ones, so neither kind is sent through the buffer.
      if (existing && (existing->GetFlags() & (CVF_INIT | CVF_READONLY))) {
        continue;
      }
    }
    // The group travels as the arguments it already is: joined into text and split again, a quote
    // or ';' inside an argument would start further commands.
    cmdSystem->BufferCommandArgs(CMD_EXEC_APPEND, group);
  }
  return added;
}

// Also serves as the clean-up of a failed StartUp. The configuration is written first, while
// cvars, key bindings and the file system are still there to write it from.
void kyCommonLocal::Shutdown() {
  WriteConfiguration();
  {
    zuScopedLock lock(ticLock);
    shuttingDown = true;
  }
  asyncNetwork->KillServer();
  // ShutdownSubsystems makes this call again, because a reload comes in there directly; the call
  // has to bear being repeated.
  asyncNetwork->ShutdownClient();
  ShutdownSubsystems(false);
  Sys_Shutdown();
  console->Shutdown();
  keyInputManager->Shutdown();
  cvarSystem->Shutdown();
  cmdSystem->Shutdown();
  // These containers outlive a reload, so they are emptied here, while the heap is still up to
  // take their memory back.
  ClearWarnings("ZEKT shutdown");
  warningCaption.Clear();
  errorList.Clear();
  Com_GetLanguageDict()->Clear();
  Mem_Shutdown();
  sys->Shutdown();
  kyDict::Shutdown();
  kyLib::ShutDown();
}

// Keeps close to the reverse of InitSubsystems, so that a subsystem goes before the ones it was
// built on. A step added there needs its counterpart here, or a reload starts it twice.
void kyCommonLocal::ShutdownSubsystems(bool reloading) {
  {
    zuScopedLock lock(ticLock);
    ticsStopped = true;
  }
  // The render thread may still be drawing the last frame (unlocked from game frames it runs a
  // frame behind): it finishes and hands GL back before anything it draws (fonts, GUI models, the
  // game's worlds) is freed.
  renderSystem->StopRenderThread();
  UnloadGameDLL();
  kySoundWorld* world = soundSystem->GetPlayingSoundWorld();
  if (world) {
    world->StopAllSounds();
  }
  soundSystem->ClearBuffer();
  asyncNetwork->ShutdownClient();
  asyncNetwork->Shutdown();
  graphManager->Shutdown();
  gameSession->Shutdown();
  soundSystem->Shutdown();
  usercmdGen->Shutdown();
  eventLoop->Shutdown();
  collisionModelManager->Shutdown();
  context3D->Shutdown();
  renderSystem->Shutdown();
  R_ShutdownEnvRenderBindings();
  declManager->Shutdown();
  netService->Shutdown();
  // The warnings and the log are finished before the file system goes, which is why it comes last.
  WriteWarningsFile();
  CloseLogFile();
  fileSystem->Shutdown(reloading);
}

// Once an error level is set, the orderly Shutdown is skipped and the process goes straight to
// Sys_Quit.
void kyCommonLocal::Quit() {
  if (errorLevel == ERP_NONE) {
    Shutdown();
  }
  Sys_Quit();
}

void kyCommonLocal::WriteConfiguration() { Com_WriteConfiguration(); }

void kyCommonLocal::WriteConfigToFile(const char* path, bool bindings, bool cvars) {
  Com_WriteConfigToFile(path, bindings, cvars);
}

void kyCommonLocal::WriteFlaggedCVarsToFile(const char* path, int flags, const char* setCommand) {
  Com_WriteFlaggedCVarsToFile(path, flags, setCommand);
}

void kyCommonLocal::SessionLoadingUpdate() {
  if (gameSession) {
    gameSession->LoadingUpdate();
  }
}

kySoundWorld* kyCommonLocal::GetGameSoundWorld() { return gameSession ? gameSession->GameSoundWorld() : nullptr; }

kySoundWorld* kyCommonLocal::GetMenuSoundWorld() {
  return gameSession ? gameSession->FrontEndSoundWorld() : nullptr;
}

void kyCommonLocal::Quit_f(const kyCmdArgs&) { commonLocal.Quit(); }

// Takes the engine down to the file system and up again within one command. The parameters are all
// read before anything is shut down.
void kyCommonLocal::ReloadEngine_f(const kyCmdArgs& args) {
  if (!commonLocal.isInitialized) {
    return;
  }
  bool menu = false;
  bool resetConfigs = false;
  for (int i = 1; i < args.Argc(); i++) {
    if (strcasecmp(args.Argv(i), "menu") == 0) {
      menu = true;
    } else if (strcasecmp(args.Argv(i), "resetConfigs") == 0) {
      // The reset of the cvars is half of the work: InitSubsystems gets the flag as well and has
      // the managed files deleted, or they would bring the old values back.
      cvarSystem->ResetFlaggedVariables(CVF_ARCHIVE, CVF_PROFILE);
      resetConfigs = true;
    } else {
      commonLocal.Warning("Unknown reloadEngine parameter '%s'", args.Argv(i));
    }
  }
  commonLocal.Printf("============= ReloadEngine start =============\n");
  commonLocal.ShutdownSubsystems(true);
  // Kept in a local so that the two Sys_VideoStateChanged calls around the restart stay paired.
  bool dedicated = networkSystem->IsDedicated();
  if (!menu && !dedicated) {
    Sys_VideoStateChanged(true);
  }
  commonLocal.InitSubsystems(resetConfigs);
  {
    // The tics run again, and with them the Async thread's polls.
    zuScopedLock devices(kyUsercmdGen::DeviceLock());
    // InitSubsystems has already run Sys_InitInput, so the controllers are closed before it runs a
    // second time.
    Sys_ShutdownControllers();
    Sys_InitInput();
  }
  if (!menu && !dedicated) {
    Sys_VideoStateChanged(false);
  }
  commonLocal.Printf("============= ReloadEngine end ===============\n");
  // What the caller of SetupReloadEngine asked to run afterwards ("reconnect" after a pure
  // restart) is buffered now; the menu shows only when nothing was.
  if (!cmdSystem->PostReloadEngine() && menu) {
    gameSession->ShowMainMenu();
  }
}

void kyCommonLocal::Error_f(const kyCmdArgs& args) {
  if (!developer.GetBool()) {
    commonLocal.Printf("error may only be used in developer mode\n");
    return;
  }
  if (args.Argc() > 1) {
    // Any argument selects the fatal error. The code counts on FatalError not returning, since the
    // drop error would follow otherwise.
    commonLocal.FatalError("Testing fatal error");
  }
  commonLocal.Error("Testing drop error");
}

void kyCommonLocal::Crash_f(const kyCmdArgs&) {
  if (!developer.GetBool()) {
    commonLocal.Printf("crash may only be used in developer mode\n");
    return;
  }
  raise(SIGSEGV);
}

void kyCommonLocal::TestWarning_f(const kyCmdArgs&) { commonLocal.Warning("Test Warning!"); }

// Prints how many frames fell into each band of 4 fps: band 3 stands for 12 to 16. The counts are
// cleared afterwards, so the next call covers only the time since this one.
void kyCommonLocal::ShowFPSBandings_f(const kyCmdArgs&) {
  int total = 0;
  for (int band : commonLocal.fpsBands) {
    total += band;
  }
  // Also guards the percentage below against dividing by 0. That division drops the fraction: 1
  // sample of 3 shows as 33%.
  if (total == 0) {
    commonLocal.Printf("insufficient data - com_showFPS needs to be enabled\n");
    return;
  }
  commonLocal.Printf("----------------------------------------------------------\n");
  for (int i = 0; i < 10; i++) {
    commonLocal.Printf("%d) minFPS %d masFPS %d : samples %d(%d%%)\n", i, 4 * i, 4 * i + 4, commonLocal.fpsBands[i],
                       commonLocal.fpsBands[i] * 100 / total);
  }
  commonLocal.Printf("----------------------------------------------------------\n");
  memset(commonLocal.fpsBands, 0, sizeof(commonLocal.fpsBands));
}

// Gives Com_RegisterCommonCommands the handlers defined here in a table. It starts out zeroed, and
// an entry left null is not registered.
void kyCommonLocal::RegisterCommands() {
  comOwnCommands_t own = {};
  own.error = Error_f;
  own.crash = Crash_f;
  own.quit = Quit_f;
  own.reloadEngine = ReloadEngine_f;
  own.testSIMD = [](const kyCmdArgs& args) {
    // The arguments come in const, so the argv for Test_f is taken from a copy, which lives until
    // Test_f has returned.
    kyCmdArgs copy(args);
    int count = 0;
    const char** argv = copy.GetArgs(&count);
    kySIMD::Test_f(count, argv);
  };
  own.testWarning = TestWarning_f;
  own.showFPSBandings = ShowFPSBandings_f;
  Com_RegisterCommonCommands(own);
}
