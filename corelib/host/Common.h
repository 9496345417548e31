// The engine-core interface through which every subsystem prints, warns and raises errors, and
// which starts the engine up, runs its frames and shuts it down.
#pragma once

#include <cstdarg>

#include "corelib/Defines.h"
#include "corelib/containers/List.h"
#include "corelib/text/WStr.h"

class kyLangDict;
class kySoundWorld;
struct vidMode_t;
class zuDeclLocStr;

// Raised by kyCommon::Error; the start-up or the frame catches it.
class kyException {
public:
  static constexpr int MAX_ERROR_LEN = 2048;

  kyException(const char* text = "");
  const char* GetError() const { return error; }

private:
  char error[MAX_ERROR_LEN];
};

// Receives redirected print text: flush(context, text).
typedef void (*redirectFlush_t)(int context, const char* text);

// The slot order of the operations is part of the game-module interface: a module built against it
// calls them by position, so new operations go after the last one.
class kyCommon {
public:
  virtual ~kyCommon() = default;

  // Starts every subsystem in the fixed order; the arguments are those after the program name.
  virtual void Init(int argc, const char* const* argv, const char* commandLine) = 0;
  virtual void Shutdown() = 0;
  // Shuts the engine down (unless an error is being handled) and ends the process with status 0.
  [[noreturn]] virtual void Quit() = 0;
  virtual bool IsInitialized() const = 0;
  // One main-loop frame; main thread only.
  virtual void Frame() = 0;
  // Runs the 33 ms tics that have fallen due; the Async thread calls it.
  virtual void RunFixedTics() = 0;
  // Applies start-up "set" groups for that cvar (every cvar when null); true when one was applied.
  virtual bool StartupVariable(const char* name) = 0;
  // Writes the bindings and/or the archived cvars to path under "fs_userpath".
  virtual void WriteConfigToFile(const char* path, bool bindings, bool cvars) = 0;
  // Writes the cvars with a bit of flags as setCommand lines to path under "fs_savepath", without
  // a header; the game module writes its own files through it.
  virtual void WriteFlaggedCVarsToFile(const char* path, int flags, const char* setCommand) = 0;
  virtual void BeginRedirect(char* buffer, int size, int context, redirectFlush_t flush) = 0;
  virtual void EndRedirect() = 0;
  virtual void SetRefreshOnPrint(bool set) = 0;

  // Prints to the console and the log without a prefix.
  virtual void Printf(const char* fmt, ...) KY_PRINTF_FMT(2, 3) = 0;
  virtual void PrintfNoRefresh(const char* fmt, ...) KY_PRINTF_FMT(2, 3) = 0;
  virtual void VPrintf(const char* fmt, va_list args) = 0;
  // Prints only when developer mode is on.
  virtual void DPrintf(const char* fmt, ...) KY_PRINTF_FMT(2, 3) = 0;
  // Prints "^3WARNING: ^1%s" and keeps the text for the warning summary; returns normally.
  virtual void Warning(const char* fmt, ...) KY_PRINTF_FMT(2, 3) = 0;
  virtual void WarningNoRefresh(const char* fmt, ...) KY_PRINTF_FMT(2, 3) = 0;
  virtual void DWarning(const char* fmt, ...) KY_PRINTF_FMT(2, 3) = 0;
  virtual void PrintWarnings() = 0;
  virtual void ClearWarnings(const char* reason) = 0;
  // Recoverable error: never returns to the caller, raises kyException.
  virtual void Error(const char* fmt, ...) KY_PRINTF_FMT(2, 3) KY_NORETURN = 0;
  // Shuts the engine down and ends the program.
  virtual void FatalError(const char* fmt, ...) KY_PRINTF_FMT(2, 3) KY_NORETURN = 0;
  virtual void DrawSplashScreen(const char* statusText) = 0;
  virtual void EnableWarnings() = 0;
  virtual void DisableWarnings() = 0;
  // Keeps the loading screen and the network alive from a long loading loop (the session's).
  virtual void SessionLoadingUpdate() = 0;
  // Tells the game object, when a game module is loaded.
  virtual void NotifyGame() = 0;
  // The language table and the texts of localized-string declarations, their placeholders "%1",
  // "%2", ... filled with the arguments in order; a common object without a language answers no
  // table and empty texts.
  virtual kyLangDict* GetLanguageDict() { return nullptr; }
#ifdef KY_TOOL_BUILD
  // The host's wide strings are of 32-bit characters, a plug-in's of 16: the slots stay, but a
  // plug-in cannot call them.
  virtual kyHostWideString LocalizeText(const char*, const kyList<kyHostWideString>&) = 0;
  virtual kyHostWideString LocalizeDeclText(const zuDeclLocStr*, const kyList<kyHostWideString>&) = 0;
#else
  virtual kyWStr LocalizeText(const char*, const kyList<kyWStr>&) { return kyWStr(); }
  virtual kyWStr LocalizeDeclText(const zuDeclLocStr*, const kyList<kyWStr>&) { return kyWStr(); }
#endif
  // The selectable video modes; GetVideoMode takes an index below GetNumVideoModes().
  virtual int GetNumVideoModes() const { return 0; }
  virtual const vidMode_t* GetVideoMode(int) const { return nullptr; }
  // The session's sound world of the game (bound to its render world) and of the menus; null
  // without a session.
  virtual kySoundWorld* GetGameSoundWorld() = 0;
  virtual kySoundWorld* GetMenuSoundWorld() = 0;
  // Writes the configuration when an archived cvar changed.
  virtual void WriteConfiguration() = 0;
  virtual int GetConstant2() const = 0;
  // Hands the loading screen its status text: the game module's, when one is loaded.
  virtual void GameHook38(const wchar_t* text) { (void)text; }

  // The time the last asynchronous tic was due (Sys_Milliseconds clock), 0 before the first;
  // read by the Async thread without a lock.
  virtual int GetLastTicTime() const = 0;
};

extern kyCommon* common;
