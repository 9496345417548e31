// The managed configuration files, the start-up order of every configuration file, language
// loading, device settings and machine-spec detection, with the console commands over them.
#pragma once

#include "corelib/text/LangDict.h"
#include "corelib/text/Str.h"
#include "corelib/text/WStr.h"
#include "framework/commands/CmdSystem.h"

class zuDeclLocStr;

// The five-line header at the top of each part of a managed file.
extern const char* const CONFIG_FILE_HEADER;

// Writes bindings and/or archived cvars to path under "fs_userpath" through a replacing write;
// false (after "Couldn't write %s: <reason>.") when it failed, leaving the old file in place.
bool Com_WriteConfigToFile(const char* path, bool bindings, bool cvars);
// The flagged cvars without a header, under "fs_savepath"; for the game module's own files.
void Com_WriteFlaggedCVarsToFile(const char* path, int flags, const char* setCommand);
// Rewrites "zektbinds.cfg" and "zektconfig.cfg" when an archived cvar changed since the last
// successful write; a failed write keeps the change pending so the next check tries again.
void Com_WriteConfiguration();
// Runs the configuration files in their start-up order unless a start-up group asks for a safe
// start, then the command line's set groups, then "device.startup".
void Com_ExecConfigs(bool resetConfigs);
// Configuration files run by appending them and running the buffer; when other text already
// waits (a reload runs from the buffer, "quit" may follow it) running the buffer would run that
// text in the middle of the reload, so the files then run at once on their own instead.
bool Com_ConfigTextRunsNow();
void Com_RunConfigText(const char* text, bool now);
// The console commands of this unit.
// The commands the common object carries itself; a null one is left out.
struct comOwnCommands_t {
  cmdFunction_t error;
  cmdFunction_t crash;
  cmdFunction_t quit;  // also "exit"
  cmdFunction_t reloadEngine;
  cmdFunction_t testSIMD;
  cmdFunction_t testWarning;
  cmdFunction_t showFPSBandings;
};
// Registers every common command, in the console's order.
void Com_RegisterCommonCommands(const comOwnCommands_t& own);

// Language (Language.cpp).
kyLangDict* Com_GetLanguageDict();
void Com_ReloadLanguage(bool reloadFonts);
// Keeps sys_lang a plain language name from now on (call once the cvars are registered).
void Com_GuardLanguageName();
// The text of the locString declaration of that name with its placeholders filled from args;
// "###name###" when there is none.
kyWStr Com_LocalizeText(const char* name, const kyList<kyWStr>& args);
// A warning names a declaration that cannot produce its text; null gives "###UNLOCALIZED STRING###".
kyWStr Com_LocalizeDeclText(const zuDeclLocStr* decl, const kyList<kyWStr>& args);
// The first free "#str_" identifier after id, as wide as the digits given; empty without digits.
kyStr Com_FindFreeStringId(const char* id);

// Machine spec (MachineSpec.cpp).
struct machineFacts_t {
  int cpuId = 0;
  float ghz = 0.0f;
  int logicalCpus = 1;
  int physicalCpus = 1;
  int videoRamMB = 0;
  int systemRamMB = 0;
  bool lessThanOptimalVideo = false;
  int desktopWidth = 0;
  int desktopHeight = 0;
};
enum machineTier_t { MACHINE_LOW, MACHINE_NORMAL, MACHINE_HIGH, MACHINE_ULTRA };
machineTier_t Com_ChooseMachineTier(int type, const machineFacts_t& facts);
// Measures this machine.
machineFacts_t Com_MeasureMachine();
void Com_SetMachineSpec(int type, bool detectOnly);
void Com_SetMachineSpec(int type, bool detectOnly, const machineFacts_t& facts);
// 1 for 16:9, 2 for 16:10, 3 for 5:4, else 0.
int Com_AspectRatioIndex(int width, int height);
// Applies one device settings file; a missing file does nothing.
void Com_ApplyDeviceSettings(const char* fileName, const char* vendor, const char* device);
void Com_ApplyDeviceSettings(const char* fileName);
