// The managed configuration files and their header, the order in which configuration files run
// at start-up, writeConfig, and the common cvars and commands declared beside them.
#include "framework/common/VideoModes.h"
#include "framework/common/CommonConfig.h"
#include "renderer/Image.h"

#include <strings.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "corelib/data/Dict.h"
#include "corelib/host/CVar.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/host/Sys.h"
#include "corelib/parse/CmdArgs.h"
#include "framework/commands/CmdSystem.h"
#include "framework/commands/CmdSystemLocal.h"
#include "framework/common/CommonLocal.h"
#include "framework/common/EventLoop.h"
#include "framework/compressors/Compressor.h"
#include "framework/decls/DeclManager.h"
#include "framework/filesystem/FileSystemLocal.h"
#include "framework/game/Game.h"
#include "framework/input/KeyInputManager.h"
#include "zunet/NetService.h"

// Runs the configuration files at start-up, writes the managed ones back after a change and
// registers the common console commands. Com_ExecConfigs feeds the files to the command buffer,
// applies the command line over them and then clears the archive flag. Com_WriteConfiguration
// looks at that same flag, so it writes only if something was modified afterwards. Handlers that
// live in the common object arrive through comOwnCommands_t; the rest are defined here or belong
// to other subsystems.
const char* const CONFIG_FILE_HEADER =
    "// *********************************************************\n"
    "// This file is managed by ZEKT and will be overwritten\n"
    "// Any custom commands or bindings should be put into 'autoexec.cfg'\n"
    "// in the same folder as this file\n"
    "// *********************************************************\n\n";

kyCVar com_useBinaryDecls("com_useBinaryDecls", "2", CVF_INTEGER | CVF_SYSTEM | CVF_ARCHIVE,
                          " 1 = Load binary versions of declarations, falling back to text if not found\n 2 = Allow "
                          "text to override binary versions");
kyCVar com_writeBinaryDecls("com_writeBinaryDecls", "0", CVF_BOOL | CVF_SYSTEM, "Write binary versions of declarations");
kyCVar com_gpuSpec("com_gpuSpec", "3", CVF_INTEGER | CVF_SYSTEM | CVF_ARCHIVE,
                   "hardware classification, -1 = not detected, 0 = low quality, 1 = medium quality, 2 = high quality, "
                   "3 = ultra quality");
kyCVar com_purgeAll("com_purgeAll", "0", CVF_BOOL | CVF_SYSTEM | CVF_ARCHIVE, "purge everything between level loads");
kyCVar com_asyncSound("com_asyncSound", "3", CVF_INTEGER | CVF_SYSTEM | CVF_READONLY,
                      "0: mix sound inline, 1: memory mapped async mix, 2: callback mixing, 3: write async mix");
kyCVar com_allowConsole("com_allowConsole", "1", CVF_BOOL | CVF_SYSTEM | CVF_ARCHIVE,
                        "allow toggling console with the tilde key");
kyCVar com_showFPS("com_showFPS", "0", CVF_BOOL | CVF_SYSTEM | CVF_ARCHIVE | CVF_PROFILE,
                   "show frames rendered per second");
kyCVar com_showBPS("com_showBPS", "0", CVF_BOOL | CVF_SYSTEM | CVF_ARCHIVE | CVF_PROFILE,
                   "show bot think frames per second");
kyCVar com_showTPS("com_showTPS", "0", CVF_BOOL | CVF_SYSTEM | CVF_ARCHIVE | CVF_PROFILE,
                   "show vono tiles loaded per second");
kyCVar com_showMemoryUsage("com_showMemoryUsage", "0", CVF_BOOL | CVF_SYSTEM | CVF_NOCHEAT,
                           "show total and per frame memory usage");
kyCVar com_showSoundDecoders("com_showSoundDecoders", "0", CVF_BOOL | CVF_SYSTEM | CVF_NOCHEAT, "show sound decoders");
kyCVar timescale("timescale", "1", CVF_FLOAT | CVF_SYSTEM | CVF_NETWORKSYNC, "scales the time", 0.1f, 10.0f);
kyCVar com_makingRC("com_makingRC", "0", CVF_BOOL | CVF_SYSTEM, "1 when making a release candidate");
kyCVar com_videoRam("com_videoRam", "64", CVF_INTEGER | CVF_SYSTEM | CVF_ARCHIVE,
                    "holds the last amount of detected video ram");
kyCVar com_useFastVidRestart("com_useFastVidRestart", "0", CVF_BOOL | CVF_SYSTEM | CVF_ARCHIVE,
                             "Allow use of fast vid restarts");
kyCVar bot_hud("bot_hud", "0", CVF_INTEGER | CVF_SYSTEM | CVF_CHEAT,
               "Print out the bots debug info onto the players HUD. Set to the clientNum of the bot to debug. 0 = "
               "disable. Make sure bot_debug is 1.");
kyCVar com_unlockFPS("com_unlockFPS", "1", CVF_BOOL | CVF_SYSTEM | CVF_ARCHIVE | CVF_PROFILE,
                     "allow renderer to go faster than game ticks");
kyCVar com_unlock_safetyMargin("com_unlock_safetyMargin", "0.1", CVF_FLOAT | CVF_SYSTEM | CVF_NOCHEAT,
                               "percentage safety margin under which not to trigger an extra render");
kyCVar com_unlock_timingMethod("com_unlock_timingMethod", "2", CVF_INTEGER | CVF_SYSTEM | CVF_NOCHEAT,
                               "method of timing interpolated/extrapolated frames: 0 = whenever they fit;  1 = on "
                               "boundaries of framerate multiples of 30;  2 = like 1, but using total previous "
                               "everything time to estimate, not just render time");
kyCVar com_unlock_maxFPS("com_unlock_maxFPS", "60", CVF_INTEGER | CVF_SYSTEM | CVF_NOCHEAT,
                         "maximum FPS unlock will try to reach (only works in timing methods 1 & 2) - zero = no limit");
kyCVar com_timeServer("com_timeServer", "0", CVF_INTEGER | CVF_SYSTEM | CVF_NOCHEAT, "");

// Com_ExecConfigs spells both names out again in its "exec" lines, so a renamed file must be
// changed there too, or it would be written but not run at the next start.
static const char* const MANAGED_CONFIG = "zektconfig.cfg";
static const char* const MANAGED_BINDS = "zektbinds.cfg";

// Collects the whole text first and hands it to the file system in a single write below
// fs_userpath. Each part brings its own header, so a file with both bindings and cvars holds it
// twice. Returns false if the write failed, which Com_WriteConfiguration needs in order to try
// again.
bool Com_WriteConfigToFile(const char* path, bool bindings, bool cvars) {
  kyStr text;
  if (bindings) {
    text += CONFIG_FILE_HEADER;
    keyInputManager->WriteBindings(text);
  }
  if (cvars) {
    text += CONFIG_FILE_HEADER;
    cvarSystem->WriteFlaggedVariables(CVF_ARCHIVE, "seta", text);
  }
  if (fileSystem->WriteFile(path, text.c_str(), text.Length(), "fs_userpath") < 0) {
    common->Printf("Couldn't write %s: %s.\n", path, strerror(errno));
    return false;
  }
  return true;
}

// Differs from Com_WriteConfigToFile in that the file goes below fs_savepath, carries no header,
// and a failure is printed but not returned.
void Com_WriteFlaggedCVarsToFile(const char* path, int flags, const char* setCommand) {
  kyStr text;
  cvarSystem->WriteFlaggedVariables(flags, setCommand, text);
  if (fileSystem->WriteFile(path, text.c_str(), text.Length(), "fs_savepath") < 0) {
    common->Printf("Couldn't write %s: %s.\n", path, strerror(errno));
  }
}

// Does nothing before the start is complete, when the cvars may not hold the user's values yet and
// writing them would replace good files.
void Com_WriteConfiguration() {
  if (!common->IsInitialized()) {
    return;
  }
  // This one flag decides about the key bindings and the user's profile as well: a changed binding
  // reaches the disk only if the archive flag has been raised too.
  if (!(cvarSystem->GetModifiedFlags() & CVF_ARCHIVE)) {
    return;
  }
  // The start-up flag is switched on for the two writes and put back to what it was. With another
  // file system implementation the cast gives null, and the files are written without touching it.
  auto* localFiles = dynamic_cast<kyFileSystemLocal*>(fileSystem);
  bool startup = localFiles ? localFiles->GetStartupFlags() : false;
  if (localFiles) {
    localFiles->SetStartupFlags(true);
  }
  bool ok = Com_WriteConfigToFile(MANAGED_BINDS, true, false);
  // The call stands left of the && so that the second file is written even when the first one
  // failed.
  ok = Com_WriteConfigToFile(MANAGED_CONFIG, false, true) && ok;
  if (localFiles) {
    localFiles->SetStartupFlags(startup);
  }
  // Cleared only once both files are on disk, so a failed write is tried again.
  if (ok) {
    cvarSystem->ClearModifiedFlags(CVF_ARCHIVE);
  }
  // The signed-in user's profile and bindings are saved whether or not the two files were written.
  zuNetUser* user = netService ? netService->GetActiveUser() : nullptr;
  if (user) {
    user->Save(NETUSER_SAVE_PROFILE | NETUSER_SAVE_BINDINGS);
  }
}

// Text waiting in the main buffer means the start was triggered by a command with more behind it.
// In "reloadEngine; map x" the "map x" is still waiting: appended configuration lines would land
// after it, and executing the buffer would run it in the middle of the reload.
bool Com_ConfigTextRunsNow() { return cmdSystemLocal.BufferedLength() != 0; }

// Runs one piece of configuration text, either at once and past the waiting text, or by appending
// it and executing the buffer. The second way also runs whatever else the buffer holds, hence the
// test in Com_ConfigTextRunsNow.
void Com_RunConfigText(const char* text, bool now) {
  if (now) {
    cmdSystem->BufferCommandText(CMD_EXEC_NOW, text);
  } else {
    cmdSystem->BufferCommandText(CMD_EXEC_APPEND, text);
    cmdSystem->ExecuteCommandBuffer(true);
  }
}

// The order sets the priority, because a later file overwrites an earlier one: saved cvars,
// default bindings of the language, the user's own bindings, then autoexec.cfg. The command line
// is applied last and beats them all. A safe start skips the four files but still applies the
// command line.
void Com_ExecConfigs(bool resetConfigs) {
  // Deleted before the "exec" lines below, which would otherwise load the old settings again.
  if (resetConfigs) {
    fileSystem->RemoveFile(MANAGED_CONFIG);
    fileSystem->RemoveFile(MANAGED_BINDS);
  }
  // Asked once, before the first file runs, so that text a file leaves in the buffer cannot change
  // how the following ones are run.
  bool now = Com_ConfigTextRunsNow();
  if (!commonLocal.SafeModeRequested()) {
    Com_RunConfigText("exec zektconfig.cfg\n", now);
    kyStr binds = "exec \"localization/";
    // Read after zektconfig.cfg has run, so a language set there already counts. With sys_lang
    // "german" the line becomes exec "localization/german/defaultbinds.cfg"; the quotes keep the
    // path one argument.
    binds += cvarSystem->GetCVarString("sys_lang");
    binds += "/defaultbinds.cfg\"\n";
    Com_RunConfigText(binds.c_str(), now);
    Com_RunConfigText("exec zektbinds.cfg\n", now);
    Com_RunConfigText("exec autoexec.cfg\n", now);
  }
  commonLocal.StartupVariable(nullptr);
  // What the files and the command line have just set is no change worth saving. The clearing
  // comes before the device settings, so an archived cvar they modify does count as changed.
  cvarSystem->ClearModifiedFlags(CVF_ARCHIVE);
  Com_ApplyDeviceSettings("device.startup");
}

static void WriteConfig_f(const kyCmdArgs& args) {
  if (args.Argc() != 2) {
    common->Printf("Usage: writeconfig <filename>\n");
    return;
  }
  kyStr name = args.Argv(1);
  // A name without an extension gets one: "mine" is written as "mine.cfg".
  name.DefaultFileExtension(".cfg");
  common->Printf("Writing %s.\n", name.c_str());
  Com_WriteConfigToFile(name.c_str(), true, true);
}

// Without an argument the type is -1, the value that stands for not detected. The word "detect" is
// looked for in second place only, as in "setMachineSpec -1 detect".
static void SetMachineSpec_f(const kyCmdArgs& args) {
  int type = args.Argc() > 1 ? atoi(args.Argv(1)) : -1;
  bool detectOnly = args.Argc() > 2 && strcasecmp(args.Argv(2), "detect") == 0;
  Com_SetMachineSpec(type, detectOnly);
}

static void ReloadLanguage_f(const kyCmdArgs&) { Com_ReloadLanguage(true); }

static void FindFreeString_f(const kyCmdArgs& args) {
  if (args.Argc() < 2) {
    return;
  }
  // The tokenizer splits "#str_..." at the '#'; the pieces are joined back.
  kyStr typed;
  for (int i = 1; i < args.Argc(); i++) {
    typed += args.Argv(i);
  }
  kyStr id = Com_FindFreeStringId(typed.c_str());
  kyWStr wide;
  for (const char* p = id.c_str(); *p; p++) {
    // Going through unsigned char keeps a byte above 127 positive: where char is signed, 0xE9
    // would otherwise widen to -23 instead of 233.
    wide.Append(static_cast<wchar_t>(static_cast<unsigned char>(*p)));
  }
  // The identifier is plain ASCII, so its narrow form prints the same text.
  common->Printf("Found free string id: ^7%s^0\nCopying to clipboard.\n", id.c_str());
  sys->SetClipboardData(wide.c_str());
}

static void DoesNothing_f(const kyCmdArgs&) {}
static void ShowStringMemory_f(const kyCmdArgs&) { kyStr::ShowMemoryUsage_f(); }

extern kyCVar developer;

// Holds the calling thread in an empty loop that neither sleeps nor handles events.
static void Freeze_f(const kyCmdArgs& args) {
  if (args.Argc() != 2) {
    common->Printf("freeze <seconds>\n");
    return;
  }
  if (!developer.GetBool()) {
    common->Printf("freeze may only be used in developer mode\n");
    return;
  }
  double seconds = atof(args.Argv(1));
  int start = eventLoop->Milliseconds();
  // The comparison includes equality: "freeze 0" goes round until the clock has moved by a
  // millisecond, since 0 <= 0 still holds. A negative number ends it at once, and text that is no
  // number counts as 0.
  while ((eventLoop->Milliseconds() - start) * 0.001 <= seconds) {
  }
}

static void StartBuild_f(const kyCmdArgs&) {
  if (imageManager) {
    imageManager->StartBuild();
  }
}

// Lets the game finish first, then writes the binary declarations, then closes the images. Each of
// the three is tested because the command can be given without a game module loaded.
static void FinishBuild_f(const kyCmdArgs&) {
  if (kyGame* game = commonLocal.Game()) {
    game->FinishBuild();
  }
  if (declManager) {
    declManager->WriteBinaryDecls();
  }
  // The images' build script converts what the build entered into its lists.
  if (imageManager) {
    imageManager->FinishBuild();
  }
}

// A null function registers nothing, so whoever fills comOwnCommands_t may leave out commands it
// does not offer.
static void Add(const char* name, cmdFunction_t function, int flags, const char* description) {
  if (function) {
    cmdSystem->AddCommand(name, function, flags, description);
  }
}

// Called once the command system is up, as AddCommand needs it. For "error", "crash" and "freeze"
// the cheat flag is not the sole barrier: their handlers test the developer cvar as well.
void Com_RegisterCommonCommands(const comOwnCommands_t& own) {
  Add("error", own.error, CMDF_SYSTEM | CMDF_CHEAT, "causes an error");
  Add("crash", own.crash, CMDF_SYSTEM | CMDF_CHEAT, "causes a crash");
  Add("freeze", Freeze_f, CMDF_SYSTEM | CMDF_CHEAT, "freezes the game for a number of seconds");
  Add("quit", own.quit, CMDF_SYSTEM, "quits the game");
  Add("exit", own.quit, CMDF_SYSTEM, "exits the game");
  Add("writeConfig", WriteConfig_f, CMDF_SYSTEM, "writes a config file");
  Add("reloadEngine", own.reloadEngine, CMDF_SYSTEM, "reloads the engine down, including the file system");
  Add("setMachineSpec", SetMachineSpec_f, CMDF_SYSTEM,
      "detects system capabilities and sets com_machineSpec to appropriate value");
  Com_RegisterVideoCommands();
  Add("memoryDump", DoesNothing_f, CMDF_SYSTEM | CMDF_CHEAT, "creates a memory dump");
  Add("memoryDumpCompressed", DoesNothing_f, CMDF_SYSTEM | CMDF_CHEAT, "creates a compressed memory dump");
  Add("memoryDumpPerClass", DoesNothing_f, CMDF_SYSTEM | CMDF_CHEAT, "creates a memory dump per class");
  Add("memoryReport", DoesNothing_f, CMDF_SYSTEM | CMDF_CHEAT, "creates a memory report");
  Add("showStringMemory", ShowStringMemory_f, CMDF_SYSTEM, "shows memory used by strings");
  Add("showDictMemory", kyDict::ShowMemoryUsage_f, CMDF_SYSTEM, "shows memory used by dictionaries");
  Add("listDictKeys", kyDict::ListKeys_f, CMDF_SYSTEM | CMDF_CHEAT, "lists all keys used by dictionaries");
  Add("listDictValues", kyDict::ListValues_f, CMDF_SYSTEM | CMDF_CHEAT, "lists all values used by dictionaries");
  Add("testSIMD", own.testSIMD, CMDF_SYSTEM | CMDF_CHEAT, "test SIMD code");
  Add("testWarning", own.testWarning, CMDF_SYSTEM | CMDF_CHEAT, "test warnings!");
  Add("reloadLanguage", ReloadLanguage_f, CMDF_SYSTEM, "reload language dictionaries");
  Add("findFreeString", FindFreeString_f, CMDF_SYSTEM, "finds the next free string id");
  // The image manager's part of a build joins these with the images.
  Add("startBuild", StartBuild_f, CMDF_SYSTEM | CMDF_CHEAT, "prepares to make a build");
  Add("finishBuild", FinishBuild_f, CMDF_SYSTEM | CMDF_CHEAT, "finishes the build process");
  Add("buildFrequencies", kyCompressor::BuildFrequencies, CMDF_SYSTEM,
      "build a frequency table for the fixed huffman compressor");
  Add("showFPSBandings", own.showFPSBandings, CMDF_SYSTEM, "shows breakdown of fps");
}
