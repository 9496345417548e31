// Test doubles of the engine interfaces the libraries call back into.
#pragma once

#include <cstring>
#include <map>
#include <utility>
#include <string>
#include <vector>

#include "corelib/host/CVarSystem.h"
#include "corelib/host/Common.h"
#include "corelib/host/FileSystem.h"
#include "corelib/host/Sys.h"
#include "corelib/host/ControllerManager.h"
#include "corelib/host/Input.h"

// What a FatalError becomes under test, so a test can assert it instead of the program ending.
struct kyTestFatalError {
  std::string text;
};

// Captures everything printed; Error throws kyException, FatalError throws kyTestFatalError. With
// toStdout set (the self-test program) prints go to standard output instead of being kept.
class kyRecordingCommon : public kyCommon {
public:
  void Init(int, const char* const*, const char*) override {}
  void Shutdown() override {}
  [[noreturn]] void Quit() override { throw kyTestFatalError{"quit"}; }
  bool IsInitialized() const override { return true; }
  void Frame() override {}
  void RunFixedTics() override {}
  bool StartupVariable(const char*) override { return false; }
  void WriteConfigToFile(const char*, bool, bool) override {}
  void WriteFlaggedCVarsToFile(const char*, int, const char*) override {}
  void BeginRedirect(char*, int, int, redirectFlush_t) override {}
  void EndRedirect() override {}
  void SetRefreshOnPrint(bool set) override { refreshChanges.push_back(set); }
  void PrintfNoRefresh(const char* fmt, ...) override KY_PRINTF_FMT(2, 3);
  void WarningNoRefresh(const char* fmt, ...) override KY_PRINTF_FMT(2, 3);
  void PrintWarnings() override {}
  void ClearWarnings(const char*) override {}
  void DrawSplashScreen(const char*) override {}
  void EnableWarnings() override {}
  void DisableWarnings() override {}
  void SessionLoadingUpdate() override {}
  // Texts are their names, widened; the loading texts handed on are kept.
  kyWStr LocalizeText(const char* name, const kyList<kyWStr>&) override {
    const std::wstring wide(name, name + strlen(name));
    return kyWStr(wide.c_str());
  }
  void GameHook38(const wchar_t* text) override { loadingTexts.emplace_back(text); }
  std::vector<std::wstring> loadingTexts;
  kySoundWorld* GetGameSoundWorld() override { return nullptr; }
  kySoundWorld* GetMenuSoundWorld() override { return nullptr; }
  void NotifyGame() override {}
  void WriteConfiguration() override {}
  int GetConstant2() const override { return 2; }
  int GetLastTicTime() const override { return 0; }
  void Printf(const char* fmt, ...) override KY_PRINTF_FMT(2, 3);
  void VPrintf(const char* fmt, va_list args) override;
  void DPrintf(const char* fmt, ...) override KY_PRINTF_FMT(2, 3);
  void Warning(const char* fmt, ...) override KY_PRINTF_FMT(2, 3);
  void DWarning(const char* fmt, ...) override KY_PRINTF_FMT(2, 3);
  [[noreturn]] void Error(const char* fmt, ...) override KY_PRINTF_FMT(2, 3);
  [[noreturn]] void FatalError(const char* fmt, ...) override KY_PRINTF_FMT(2, 3);

  void Clear();
  // Every warning since the last call, one a line; the warnings are then forgotten.
  std::string TakeWarnings();
  // Everything printed, concatenated.
  std::string printed;
  std::vector<std::string> warnings;
  std::vector<std::string> errors;
  std::vector<std::string> fatalErrors;
  // Every SetRefreshOnPrint argument, in order.
  std::vector<bool> refreshChanges;
  bool toStdout = false;

private:
  void Print(const std::string& text);
};

// Input objects that answer scripted entries and record what they were asked.
class kyFakeKeyboard : public kyKeyboard {
public:
  bool Init() override { return true; }
  void Shutdown() override {}
  void KeyboardHookA() override {}
  void KeyboardHookB() override {}
  int Poll() override { return static_cast<int>(entries.size()); }
  bool GetEvent(int index, int32_t& code, bool& down) override {
    code = entries[index].first;
    down = entries[index].second;
    return true;
  }
  void EndPoll() override { entries.clear(); }
  int KeyboardQuery(int) override { return 0; }
  void KeyboardHookC() override {}
  void KeyboardHookD() override {}
  void KeyboardHookE() override {}
  char KeyCodeToChar(int code) override { return code >= 0 && code <= 127 ? static_cast<char>(code) : 0; }
  bool IsConsoleKey(const sysEvent_t& event) override { return event.evValue == 96; }
  std::vector<std::pair<int32_t, bool>> entries;  // (code, down) of the next poll
};

class kyFakeMouse : public kyMouse {
public:
  bool Init() override { return true; }
  void Shutdown() override {}
  bool IsActive() override { return active; }
  void Activate() override { active = true; }
  void Deactivate() override { active = false; }
  void GrabMouse(bool grab) override { grabs.push_back(grab); }
  int Poll() override { return static_cast<int>(entries.size()); }
  bool GetEvent(int index, int32_t& action, int32_t& value) override {
    action = entries[index].first;
    value = entries[index].second;
    return true;
  }
  void EndPoll() override { entries.clear(); }
  bool active = true;
  std::vector<bool> grabs;                        // every GrabMouse argument, in order
  std::vector<std::pair<int32_t, int32_t>> entries;  // (action, value) of the next poll
};

// The platform's input method that remembers whether it was enabled.
class kyFakeIME : public zuIMEStub {
public:
  void Enable(bool enable) override { enabled = enable; }
  bool IsEnabled() override { return enabled; }
  bool enabled = false;
};

class kyFakeControllerManager : public zuControllerManager {
public:
  void Init() override { inits++; }
  void Shutdown() override { shutdowns++; }
  int GetAPIState(const char*) override { return 0; }
  int GetNumConnectedControllers() override { return 0; }
  int inits = 0;
  int shutdowns = 0;
};

// A clock the test moves by hand; Printf is captured. With realTime set (the self-test program) the
// clock is the system's monotonic one, in nanoseconds, and prints go to standard output.
class kyFakeSys : public kySys {
public:
  void Printf(const char* fmt, ...) override KY_PRINTF_FMT(2, 3);
  void VPrintf(const char* fmt, va_list args) override;
  int Milliseconds() override;
  double GetClockTicks() override;
  double ClockTicksPerSecond() override { return realTime ? 1e9 : ticksPerSecond; }

  void Init() override {}
  void InitPlatformService(int, const char* const*, const char*) override {}
  void Shutdown() override {}
  void GetCPUCount(sysCPUCount_t& count) override { count = sysCPUCount_t{1, 1, 4}; }
  int GetProcessorId() override { return processorId; }
  void Sleep(int) override {}
  int RealTime(sysTime_t* time) override {
    if (time) {
      *time = sysTime_t{};
    }
    return 0;
  }
  const char* TimeToString(const sysTime_t&) override { return ""; }
  const char* DateTimeToString(const sysTime_t&) override { return ""; }
  int SecondsBetween(const sysTime_t&, const sysTime_t&) override { return 0; }
  void SecondsToTime(int, sysTime_t& time, bool) override { time = sysTime_t{}; }
  const char* GetProcessorString() override { return "test CPU"; }
  const char* TimeToLocalizedString(const sysTime_t&) override { return ""; }
  const char* SecondsToLocalizedString(int, bool) override { return ""; }
  const char* FPU_GetState() override { return ""; }
  bool FPU_StackIsEmpty() override { return true; }
  bool FPU_SetFTZ(bool enable) override {
    ftzCalls++;
    return enable;
  }
  bool FPU_SetDAZ(bool enable) override {
    dazCalls++;
    return enable;
  }
  void FPU_EnableExceptions(int) override {}
  void GetCurrentMemoryStatus(sysMemoryStats_t&) override {}
  void GetExeLaunchMemoryStatus(sysMemoryStats_t&) override {}
  int PassThroughHook(int value) override { return value; }
  int GetCallStack(uintptr_t*, int) override { return 0; }
  const char* GetCallStackStr(int) override { return ""; }
  const char* PlatformTextHookA() override { return ""; }
  const char* PlatformTextHookB() override { return ""; }
  const char* PlatformTextHookC() override { return ""; }
  void PlatformHookA() override {}
  sysDLLHandle_t DLL_Load(const char*) override { return 0; }
  void* DLL_GetProcAddress(sysDLLHandle_t, const char*) override { return nullptr; }
  void DLL_Unload(sysDLLHandle_t) override {}
  int DLL_GetFileName(const char*, char* buffer, int size) override {
    if (size > 0) {
      buffer[0] = '\0';
    }
    return -1;
  }
  const char* EXEPath() override { return ""; }
  sysEvent_t* MakeNoneEvent() override { return nullptr; }
  sysEvent_t* MakeCharEvent(int) override { return nullptr; }
  sysEvent_t* MakeKeyEvent(int, bool) override { return nullptr; }
  sysEvent_t* MakeMouseButtonEvent(int, bool) override { return nullptr; }
  sysEvent_t* MakeMouseMoveEvent(int, int) override { return nullptr; }
  sysEvent_t* MakeType9Event(int) override { return nullptr; }
  void FreeEvent(sysEvent_t*) override {}
  sysEvent_t* GetEvent() override { return nullptr; }
  void QueueEvent(int, int, int, int, void*) override {}
  void ClearEvents() override {}
  void OpenURL(const char*, bool) override {}
  void StartProcess(const char*, bool) override {}
  int FileTimeStamp(FILE*) override { return 0; }
  int IsDirectory(const char*) override { return -1; }
  int MessageBox(const char*, const char*, int) override { return 0; }
  void PlatformHookB() override {}
  int PlatformQueryHook() override { return 0; }
  void PlatformHookC() override {}
  kyWStr GetClipboardData() override { return kyWStr(); }
  void SetClipboardData(const wchar_t*) override {}
  void SetServerInfoKey(const char*, const char*) override {}
  void UpdateServerInfo() override {}
  void InitInput() override {}
  void ShutdownInput() override {}
  kyKeyboard* GetKeyboard() override { return &keyboard; }
  kyMouse* GetMouse() override { return &mouse; }
  zuIME* GetIME() override { return &ime; }
  void PlatformHookD() override {}
  void PlatformHookE() override {}
  zuControllerManager* GetControllerManager() override { return &controllers; }
  void* GetPlatformService() override { return nullptr; }
  const char* NetAdrToString(const netadr_t&) override { return ""; }
  bool IsLANAddress(const netadr_t&) override { return false; }
  bool StringToNetAdr(const char*, netadr_t*, bool) override { return false; }
  int GetMACAddress(uint8_t*, int) override { return 0; }

  kyFakeKeyboard keyboard;
  kyFakeMouse mouse;
  kyFakeIME ime;
  kyFakeControllerManager controllers;
  int milliseconds = 0;
  int processorId = 0;  // the CPU feature flags GetProcessorId answers
  int ftzCalls = 0;
  int dazCalls = 0;
  double clockTicks = 0.0;
  double ticksPerSecond = 1000000.0;
  std::string printed;
  bool realTime = false;
};

// Console variables held in a plain map (names compare ignoring case).
class kyFakeCVarSystem : public kyCVarSystem {
public:
  void Init() override {}
  void Shutdown() override {}
  bool IsInitialized() const override { return true; }
  void Register(kyCVar*) override {}
  kyCVar* Find(const char*) override { return nullptr; }
  void SetCVarString(const char* name, const char* value, int = 0) override { Set(name, value); }
  void SetCVarBool(const char* name, bool value, int = 0) override { Set(name, value ? "1" : "0"); }
  void SetCVarInteger(const char* name, int value, int = 0) override { Set(name, std::to_string(value)); }
  void SetCVarFloat(const char* name, float value, int = 0) override { Set(name, std::to_string(value)); }
  bool Command(const kyCmdArgs&) override { return false; }
  void SetModifiedFlags(int) override {}
  int GetModifiedFlags() const override { return 0; }
  void ClearModifiedFlags(int) override {}
  void ResetFlaggedVariables(int, int = 0) override {}
  const char* GetCVarString(const char* name) const override;
  bool GetCVarBool(const char* name) const override;
  int GetCVarInteger(const char* name) const override;
  float GetCVarFloat(const char* name) const override;

  void Set(const std::string& name, const std::string& value);
  void Clear() { values.clear(); }

private:
  // Names compared case aside, and looked up without making a string: the engine's code asks for
  // variables on paths the benchmarks time.
  struct NoCaseLess {
    using is_transparent = void;
    static bool Less(const char* a, size_t na, const char* b, size_t nb);
    bool operator()(const std::string& a, const std::string& b) const { return Less(a.data(), a.size(), b.data(), b.size()); }
    bool operator()(const std::string& a, const char* b) const { return Less(a.data(), a.size(), b, std::strlen(b)); }
    bool operator()(const char* a, const std::string& b) const { return Less(a, std::strlen(a), b.data(), b.size()); }
  };
  std::map<std::string, std::string, NoCaseLess> values;  // lower-cased names
};

class kyFakeFileSystem : public kyFileSystem {};

// The doubles every test program binds to kyLib before its tests run.
struct kyTestEnv {
  static kyRecordingCommon common;
  static kyFakeSys sys;
  static kyFakeCVarSystem cvars;
  static kyFakeFileSystem fileSystem;
  // Clears recordings between tests.
  static void Reset();
  // Points the library frame at the doubles (files: another file system, e.g. an in-memory one) and starts it.
  static void BindLibrary(kyFileSystem* files = nullptr);
  // Binds on the first call only; fuzz entries call it at the top of every input.
  static void BindLibraryOnce(kyFileSystem* files = nullptr) {
    static const bool bound = (BindLibrary(files), true);
    (void)bound;
  }
};
