// The common object: starts every subsystem in a fixed order, runs the frames and the 33 ms tics,
// prints and escalates errors, loads the game module and shuts the engine down.
#pragma once

#include <atomic>
#include <cstdint>

#include "corelib/containers/StrList.h"
#include "corelib/host/Common.h"
#include "corelib/host/Sys.h"
#include "corelib/parse/CmdArgs.h"
#include "corelib/sys/SysLock.h"
#include "corelib/text/Str.h"

class kyGame;
class kyFile;
class kyEntityInfo;

enum errorLevel_t { ERP_NONE = 0, ERP_FATAL = 1, ERP_DROP = 2 };

// One asynchronous tic's timing.
struct asyncStats_t {
  int32_t milliseconds;
  int32_t deltaMsec;
  int32_t timeConsumed;
  int32_t unused[3];
};

// Per-frame timing counters that other subsystems fill.
struct frameTimes_t {
  int32_t gameMsec;
  int32_t gameFrames;
  int32_t soundMsec;
  int32_t gameSleepMsec;
  int32_t renderMsec;
  int32_t swapMsec;
};

class kyCommonLocal : public kyCommon {
public:
  static constexpr int USERCMD_MSEC = 33;
  static constexpr int MAX_CATCHUP_TICS = 10;
  static constexpr int MAX_STARTUP_GROUPS = 32;
  static constexpr int MAX_ASYNC_STATS = 1024;
  static constexpr int MAX_WARNING_LIST = 1024;
  static constexpr int MAX_PRINT_MSG_SIZE = 4096;

  kyCommonLocal();

  void Init(int argc, const char* const* argv, const char* commandLine) override;
  void Shutdown() override;
  [[noreturn]] void Quit() override;
  bool IsInitialized() const override { return isInitialized; }
  void Frame() override;
  void RunFixedTics() override;
  bool StartupVariable(const char* name) override;
  void WriteConfigToFile(const char* path, bool bindings, bool cvars) override;
  void WriteFlaggedCVarsToFile(const char* path, int flags, const char* setCommand) override;
  void BeginRedirect(char* buffer, int size, int context, redirectFlush_t flush) override;
  void EndRedirect() override;
  void SetRefreshOnPrint(bool set) override { refreshOnPrint = set; }
  void Printf(const char* fmt, ...) override KY_PRINTF_FMT(2, 3);
  void PrintfNoRefresh(const char* fmt, ...) override KY_PRINTF_FMT(2, 3);
  void VPrintf(const char* fmt, va_list args) override;
  void DPrintf(const char* fmt, ...) override KY_PRINTF_FMT(2, 3);
  void Warning(const char* fmt, ...) override KY_PRINTF_FMT(2, 3);
  void WarningNoRefresh(const char* fmt, ...) override KY_PRINTF_FMT(2, 3);
  void DWarning(const char* fmt, ...) override KY_PRINTF_FMT(2, 3);
  void PrintWarnings() override;
  void ClearWarnings(const char* reason) override;
  [[noreturn]] void Error(const char* fmt, ...) override KY_PRINTF_FMT(2, 3);
  [[noreturn]] void FatalError(const char* fmt, ...) override KY_PRINTF_FMT(2, 3);
  void DrawSplashScreen(const char* text) override;
  void EnableWarnings() override { warningsDisabled = false; }
  void DisableWarnings() override { warningsDisabled = true; }
  int GetNumVideoModes() const override;
  const vidMode_t* GetVideoMode(int index) const override;
  void SessionLoadingUpdate() override;
  void NotifyGame() override;
  void GameHook38(const wchar_t* text) override;
  kyLangDict* GetLanguageDict() override;
  kyWStr LocalizeText(const char* name, const kyList<kyWStr>& args) override;
  kyWStr LocalizeDeclText(const zuDeclLocStr* decl, const kyList<kyWStr>& args) override;
  kySoundWorld* GetGameSoundWorld() override;
  kySoundWorld* GetMenuSoundWorld() override;
  void WriteConfiguration() override;
  int GetConstant2() const override { return 2; }
  int GetLastTicTime() const override { return lastTicTime.load(std::memory_order_relaxed); }

  void InitSubsystems(bool resetConfigs);
  void ShutdownSubsystems(bool reloading);
  void LoadGameDLL();
  void UnloadGameDLL();
  // Splits the arguments into "+" groups; more than 32 groups are dropped with a notice.
  void ParseCommandLine(int argc, const char* const* argv);
  bool QueueStartupGroups();
  // True when a group asks for "safe" or "cvar_restart"; that group is emptied.
  bool SafeModeRequested();
  void SingleAsyncTic();
  // Runs the tics due at that clock reading; returns how many ran.
  int RunTicsUntil(int now);
  int TicNumber() const { return ticNumber.load(); }

  int NumStartupGroups() const { return numStartupGroups; }
  const kyCmdArgs& StartupGroup(int i) const { return startupGroups[i]; }
  const kyStrList& Warnings() const { return warningList; }
  int ErrorLevel() const { return errorLevel; }
  kyGame* Game() const { return game; }
  // The game module's entity-info interface; null without a game or when it offers none.
  kyEntityInfo* EntityInfo() const { return entityInfo; }
  // The module loader sets the game object; tests hand in their own.
  void SetGame(kyGame* newGame) { game = newGame; }

  // Counters the tics and frames keep; read by other subsystems.
  std::atomic<int32_t> ticNumber{0};
  int32_t frameNumber = 0;
  int32_t frameTime = 0;
  frameTimes_t frameTimes = {};
  int32_t renderMsecHistory[10] = {};
  int32_t renderMsecSum = 0;
  int32_t fpsBands[10] = {};
  // "showFPSBandings": the frame-rate histogram the frame-rate overlay fills, then empties it.
  static void ShowFPSBandings_f(const kyCmdArgs& args);

private:
  void VWarning(bool refresh, const char* fmt, va_list args);
  void StartUp(int argc, const char* const* argv, const char* commandLine);
  void RegisterCommands();
  void FormatMessage(const char* fmt, va_list args);
  bool IsRenderSide() const;
  void WriteToLog(const char* msg);
  void CloseLogFile();
  void WriteWarningsFile();

  static void Quit_f(const kyCmdArgs& args);
  static void ReloadEngine_f(const kyCmdArgs& args);
  static void Error_f(const kyCmdArgs& args);
  static void Crash_f(const kyCmdArgs& args);
  static void TestWarning_f(const kyCmdArgs& args);

  bool isInitialized = false;
  bool refreshOnPrint = false;
  int errorLevel = ERP_NONE;
  bool shuttingDown = false;
  kyFile* logFileHandle = nullptr;
  bool logFileFailed = false;
  bool logFileOpening = false;
  char errorMessage[MAX_PRINT_MSG_SIZE];
  char* redirectBuffer = nullptr;
  int redirectSize = 0;
  int redirectContext = 0;
  redirectFlush_t redirectFlush = nullptr;
  // The redirect a nested one interrupted, taken up again when that one ends.
  struct redirect_t {
    char* buffer;
    int size;
    int context;
    redirectFlush_t flush;
  } outerRedirect = {};
  kyStr warningCaption;
  kyStrList warningList;
  kyStrList errorList;
  bool warningsDisabled = false;
  sysDLLHandle_t gameDLL = 0;
  int nextConfigWriteTime = 0;
  int lastErrorTime = 0;
  int errorCount = 0;
  int lastFrameTime = 0;

  kyGame* game = nullptr;
  kyEntityInfo* entityInfo = nullptr;

  kyCmdArgs startupGroups[MAX_STARTUP_GROUPS];
  int numStartupGroups = 0;

  // Tics run under this lock and stop for good (or while the engine reloads) once the flag is
  // set under it, so no tic touches a subsystem that is being freed.
  zuSysMutex ticLock;
  bool ticsStopped = false;
  std::atomic<int32_t> lastTicTime{0};
  asyncStats_t asyncStats[MAX_ASYNC_STATS] = {};
};

extern kyCommonLocal commonLocal;
