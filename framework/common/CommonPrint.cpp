// Printing to the console and the terminal, warnings and their summary, and errors with their
// escalation to fatal errors.
#include "framework/common/CommonLocal.h"

#include <cstdio>
#include <cstring>

#include "corelib/host/CVar.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/host/File.h"
#include "corelib/host/FileSystem.h"
#include "framework/commands/CmdSystem.h"
#include "framework/console/Console.h"
#include "framework/session/Session.h"
#include "network/NetworkSystem.h"
#include "corelib/host/3DContext.h"
#include "renderer/RenderSystem.h"

// Sends formatted text to its outputs and turns errors into either an abandoned frame or the end
// of the process. Prints meet in VPrintf, which fills a redirect buffer when one is active and
// otherwise feeds the console, the terminal and the log file. Warnings pass through the same path
// and may also be kept for a summary. Error chooses between throwing kyException and shutting
// down, while FatalError always ends the process. Both share errorLevel and errorMessage, which is
// how an error raised while another is being handled gets noticed.
extern kyCVar developer;
extern kyCVar com_timestampPrints;
extern kyCVar com_skipWarnings;
extern kyCVar com_makingBuild;
extern kyCVar logFile;
extern kyCVar logFileName;
extern kyCVar logTimeStamps;
extern kyCVar si_version;

bool kyCommonLocal::IsRenderSide() const { return renderSideMarker != 0; }

// An error on the render thread while it runs touches nothing of the main thread's: it leaves its
// text in "smp_error.log" under the save path and ends the process.
static bool OnRunningRenderThread() {
  // All three must hold: the renderer is threaded, the caller carries a render marker, and that
  // marker is the render thread's own.
  return renderSystem->GetThreadedMode() != 0 && renderSideMarker != 0 &&
         renderSideMarker == renderSystem->GetRenderThreadMarker();
}

static void WriteSMPErrorLog(const char* prefix, const char* message) {
  kyFile* f = fileSystem->OpenFileWrite("smp_error.log", "fs_savepath");
  if (f) {
    f->Write(prefix, static_cast<int>(strlen(prefix)));
    f->Write(message, static_cast<int>(strlen(message)));
    fileSystem->CloseFile(f);
  }
}

void kyCommonLocal::BeginRedirect(char* buffer, int size, int context, redirectFlush_t flush) {
  if (!buffer || !size || !flush) {
    return;
  }
  // One level of nesting: what the running redirect holds goes out before the new one starts.
  if (redirectFlush) {
    if (redirectBuffer[0]) {
      redirectFlush(redirectContext, redirectBuffer);
      redirectBuffer[0] = '\0';
    }
    // There is one slot for an interrupted redirect, so no more than two may be open at a time.
    outerRedirect = redirect_t{redirectBuffer, redirectSize, redirectContext, redirectFlush};
  }
  redirectBuffer = buffer;
  redirectSize = size;
  redirectContext = context;
  redirectFlush = flush;
  buffer[0] = '\0';
}

void kyCommonLocal::EndRedirect() {
  // Sends out what is still buffered before the outer redirect returns. With no outer one, the
  // restored fields are null and printing goes back to the console.
  if (redirectFlush && redirectBuffer[0]) {
    redirectFlush(redirectContext, redirectBuffer);
  }
  redirectBuffer = outerRedirect.buffer;
  redirectSize = outerRedirect.size;
  redirectContext = outerRedirect.context;
  redirectFlush = outerRedirect.flush;
  outerRedirect = {};
}

void kyCommonLocal::VPrintf(const char* fmt, va_list args) {
  // The cvar test comes first because com_timestampPrints is read below; text printed before the
  // cvars are ready is dropped.
  if (IsRenderSide() || !cvarSystem->IsInitialized()) {
    return;
  }
  char msg[MAX_PRINT_MSG_SIZE];
  int prefix = 0;
  int stamp = com_timestampPrints.GetInteger();
  if (stamp) {
    int t = Sys_Milliseconds();
    // At 12345 ms a value of 1 gives "[12]", and any other nonzero value gives "[12345]".
    if (stamp == 1) {
      t /= 1000;
    }
    prefix = snprintf(msg, sizeof(msg), "[%i]", t);
  }
  int room = MAX_PRINT_MSG_SIZE - prefix;
  int n = vsnprintf(msg + prefix, static_cast<size_t>(room), fmt, args);
  // vsnprintf returns the length it wanted, so a value equal to room already means a lost
  // character. The newline is put back to keep the line ended, and the notice uses Sys_Printf so
  // as not to enter this method again.
  if (n >= room) {
    msg[MAX_PRINT_MSG_SIZE - 2] = '\n';
    msg[MAX_PRINT_MSG_SIZE - 1] = '\0';
    Sys_Printf("kyCommon::VPrintf: truncated to %d characters\n", static_cast<int>(strlen(msg)) - 1);
  }
  if (redirectBuffer) {
    int length = static_cast<int>(strlen(msg));
    int used = static_cast<int>(strlen(redirectBuffer));
    // One byte is kept for the terminator. With size 1024, 1000 characters held and 50 new ones,
    // 1050 exceeds 1023, so the held text goes out first and the message starts an empty buffer.
    if (length + used > redirectSize - 1) {
      redirectFlush(redirectContext, redirectBuffer);
      redirectBuffer[0] = '\0';
      used = 0;
    }
    // A message longer than the whole buffer goes to the flush function on its own.
    if (length > redirectSize - 1) {
      redirectFlush(redirectContext, msg);
      return;
    }
    // The extra byte copies the terminator. Redirected text ends here and reaches neither console,
    // terminal nor log.
    memcpy(redirectBuffer + used, msg, static_cast<size_t>(length) + 1);
    return;
  }
  console->Print(msg);
  // Strips the color codes in place, so it must follow the console print, which gets them, and
  // precede the terminal and the log, which get plain text.
  kyStr::RemoveColors(msg);
  Sys_Printf("%s", msg);
  WriteToLog(msg);
  // A fatal error is tearing the engine down, so the screen is left alone.
  if (errorLevel != ERP_FATAL && refreshOnPrint) {
    gameSession->UpdateScreen(true);
  }
}

void kyCommonLocal::Printf(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  VPrintf(fmt, args);
  va_end(args);
}

void kyCommonLocal::PrintfNoRefresh(const char* fmt, ...) {
  // The old value is restored rather than set to true, so a caller that had refreshing off keeps
  // it off.
  bool old = refreshOnPrint;
  refreshOnPrint = false;
  va_list args;
  va_start(args, fmt);
  VPrintf(fmt, args);
  va_end(args);
  refreshOnPrint = old;
}

void kyCommonLocal::DPrintf(const char* fmt, ...) {
  if (!cvarSystem->IsInitialized() || !developer.GetBool()) {
    return;
  }
  char msg[MAX_PRINT_MSG_SIZE];
  va_list args;
  va_start(args, fmt);
  vsnprintf(msg, sizeof(msg), fmt, args);
  va_end(args);
  // The text is already formatted and goes in as an argument; passed as the format, a percent sign
  // in it would be read as a conversion.
  PrintfNoRefresh("^8%s", msg);
}

static void FormatInto(char* text, int size, const char* fmt, va_list args) {
  vsnprintf(text, static_cast<size_t>(size), fmt, args);
  text[size - 1] = '\0';
}

// Prints one warning line and keeps it for the developer's list; the two public forms differ only
// in whether the print may refresh the screen.
void kyCommonLocal::VWarning(bool refresh, const char* fmt, va_list args) {
  char msg[MAX_PRINT_MSG_SIZE];
  FormatInto(msg, sizeof(msg), fmt, args);
  if (refresh) {
    Printf("^3WARNING: ^1%s\n", msg);
  } else {
    PrintfNoRefresh("^3WARNING: ^1%s\n", msg);
  }
  // Kept only in developer mode and without repeats, so the summary counts distinct texts. At 1024
  // entries the list stops growing, but warnings are still printed.
  if (developer.GetBool() && warningList.Num() < MAX_WARNING_LIST) {
    warningList.AddUnique(kyStr(msg));
  }
}

void kyCommonLocal::Warning(const char* fmt, ...) {
  if (IsRenderSide() || warningsDisabled || com_skipWarnings.GetBool()) {
    return;
  }
  va_list args;
  va_start(args, fmt);
  VWarning(true, fmt, args);
  va_end(args);
}

void kyCommonLocal::WarningNoRefresh(const char* fmt, ...) {
  if (IsRenderSide() || warningsDisabled || com_skipWarnings.GetBool()) {
    return;
  }
  va_list args;
  va_start(args, fmt);
  VWarning(false, fmt, args);
  va_end(args);
}

void kyCommonLocal::DWarning(const char* fmt, ...) {
  // Unlike Warning, this ignores DisableWarnings and com_skipWarnings, and the text does not enter
  // the summary list.
  if (IsRenderSide() || !developer.GetBool()) {
    return;
  }
  char msg[MAX_PRINT_MSG_SIZE];
  va_list args;
  va_start(args, fmt);
  FormatInto(msg, sizeof(msg), fmt, args);
  va_end(args);
  Printf("^3WARNING: %s\n", msg);
}

void kyCommonLocal::PrintWarnings() {
  if (warningList.Num() == 0) {
    return;
  }
  warningList.SortNoCase();
  Printf("------------- Warnings ---------------\n");
  Printf("during %s...\n", warningCaption.c_str());
  for (int i = 0; i < warningList.Num(); i++) {
    Printf("^3WARNING: ^1%s\n", warningList[i].c_str());
  }
  // A full list no longer tells how many warnings there were, so no exact count is given.
  if (warningList.Num() >= MAX_WARNING_LIST) {
    Printf("more than %d warnings\n", MAX_WARNING_LIST);
  } else {
    Printf("%d warnings\n", warningList.Num());
  }
}

void kyCommonLocal::ClearWarnings(const char* reason) {
  warningCaption = reason;
  warningList.Clear();
}

void kyCommonLocal::FormatMessage(const char* fmt, va_list args) {
  // Writes the one shared message buffer, so an earlier error's text is lost here; FatalError
  // prints that text first when it recurses.
  vsnprintf(errorMessage, sizeof(errorMessage), fmt, args);
  errorMessage[sizeof(errorMessage) - 1] = '\0';
}

// A full-screen window would hide the message and the terminal behind it.
static void LeaveFullscreenForError(bool prepareRestart) {
  if (!renderSystem->IsOpenGLRunning() || !context3D->IsFullscreen()) {
    return;
  }
  // Executed at once, not queued, because the callers go straight on to shut the engine down.
  cmdSystem->BufferCommandText(CMD_EXEC_NOW, "vid_restart windowed\n");
  if (prepareRestart) {
    context3D->PrepareWindowedRestart();
  }
}

void kyCommonLocal::Error(const char* fmt, ...) {
  refreshOnPrint = false;
  int level = ERP_DROP;
  // An error starts as a drop and can only be raised from there: by these build settings, by
  // having no running renderer on a machine that is not a dedicated server, by an error still
  // being handled, or by a burst of errors.
  if (cvarSystem->GetCVarInteger("fs_copyfiles") || com_makingBuild.GetBool()) {
    level = ERP_FATAL;
  }
  if (!renderSystem->IsOpenGLRunning() && !networkSystem->IsDedicated()) {
    level = ERP_FATAL;
  }
  // A finished drop resets the level to ERP_NONE, so any other value means this error was raised
  // while another was being handled, for example from gameSession->Stop below.
  if (errorLevel != ERP_NONE) {
    if (errorLevel == ERP_FATAL) {
      // An error while a fatal error shuts down: the shutdown cannot go on.
      Sys_Printf("Error during a fatal error shutdown\n");
      Sys_Exit(1);
    }
    level = ERP_FATAL;
  }
  int now = Sys_Milliseconds();
  // Each error less than 100 ms after the previous one counts. The first sets the count to 0, the
  // next four raise it to 4, so the fifth in a row is fatal. This breaks a loop in which every
  // frame drops with the same error.
  if (static_cast<int>(static_cast<uint32_t>(now) - static_cast<uint32_t>(lastErrorTime)) < 100) {
    if (++errorCount > 3) {
      level = ERP_FATAL;
    }
  } else {
    errorCount = 0;
  }
  lastErrorTime = now;

  errorLevel = level;
  va_list args;
  va_start(args, fmt);
  FormatMessage(fmt, args);
  va_end(args);

  // Checked before anything below touches the session, the console or the window; this path leaves
  // without Shutdown.
  if (OnRunningRenderThread()) {
    WriteSMPErrorLog("", errorMessage);
    Sys_Exit(1);
  }

  kyStr message(errorMessage);
  // Kept once per text for the error section of "warnings.txt".
  if (errorList.FindIndex(message) < 0) {
    errorList.Append(message);
  }
  gameSession->Stop();

  if (level == ERP_DROP) {
    Printf("********************\nERROR: %s\n********************\n", errorMessage);
    // Must be cleared before the throw, or the next error would look nested and turn fatal. Frame
    // catches the exception.
    errorLevel = ERP_NONE;
    throw kyException(errorMessage);
  }
  Printf("********************\nERROR: %s\n********************\n", errorMessage);
  // Windowed mode needs the renderer, so it comes before Shutdown. errorLevel stays ERP_FATAL
  // throughout, so an Error during the shutdown exits at once instead of recursing.
  LeaveFullscreenForError(false);
  Sys_SetFatalError(errorMessage);
  Shutdown();
  Sys_Error("%s", errorMessage);
}

void kyCommonLocal::FatalError(const char* fmt, ...) {
  va_list args;
  // Any error in progress counts, including a drop. The older message is printed before the new
  // one overwrites it, and the process exits without another shutdown attempt.
  if (errorLevel != ERP_NONE) {
    Sys_Printf("FATAL: recursed fatal error:\n%s\n", errorMessage);
    va_start(args, fmt);
    FormatMessage(fmt, args);
    va_end(args);
    Sys_Printf("%s\n", errorMessage);
    Sys_Exit(1);
  }
  errorLevel = ERP_FATAL;
  va_start(args, fmt);
  FormatMessage(fmt, args);
  va_end(args);
  if (OnRunningRenderThread()) {
    WriteSMPErrorLog("********************FATAL ERROR\n", errorMessage);
    Sys_Exit(1);
  }
  Printf("********************\nFATAL ERROR: %s\n********************\n", errorMessage);
  LeaveFullscreenForError(true);
  // Shown before Shutdown, while the engine's subsystems still exist.
  sys->MessageBox("Fatal Error", errorMessage, 2);
  Sys_SetFatalError(errorMessage);
  Shutdown();
  Sys_Error("%s", errorMessage);
}

static void ReplaceAll(kyStr& text, const char* what, int value, const char* format) {
  char number[16];
  // Turns one number into fixed-width text for a file name: month 3 with "%02d" becomes "03",
  // which keeps names sorting by time.
  snprintf(number, sizeof(number), format, value);
  text.Replace(what, number);
}

void kyCommonLocal::WriteToLog(const char* msg) {
  if (!logFile.GetInteger() || logFileFailed || !fileSystem->IsInitialized()) {
    return;
  }
  // Opening the file can itself print and come back here. The flag stops a second open, and such
  // text is dropped by the null check below.
  if (!logFileHandle && !logFileOpening) {
    sysTime_t t;
    sys->RealTime(&t);
    kyStr name = logFileName.GetString()[0] ? logFileName.GetString() : "console.log";
    // Years count from 1900 and months from 0, so 124 becomes "2024" and month 2 becomes "03".
    // Case matters: "$M" is the month and "$m" the minute.
    ReplaceAll(name, "$Y", t.tm_year + 1900, "%04d");
    ReplaceAll(name, "$M", t.tm_mon + 1, "%02d");
    ReplaceAll(name, "$D", t.tm_mday, "%02d");
    ReplaceAll(name, "$h", t.tm_hour, "%02d");
    ReplaceAll(name, "$m", t.tm_min, "%02d");
    ReplaceAll(name, "$s", t.tm_sec, "%02d");
    logFileOpening = true;
    logFileHandle = fileSystem->OpenFileWrite(name.c_str(), "fs_userpath");
    logFileOpening = false;
    if (!logFileHandle) {
      // Set before FatalError, whose own print comes through here and would otherwise try to open
      // the file again.
      logFileFailed = true;
      FatalError("failed to open log file '%s'\n", name.c_str());
    }
    // These prints re-enter with the handle set, so they land in the file ahead of the message
    // that caused the opening.
    Printf("log file '%s' opened on %d-%d-%d, %02d:%02d:%02d\n", name.c_str(), t.tm_year + 1900, t.tm_mon + 1,
           t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    Printf("si_version: %s\n", si_version.GetString());
    Printf("g_version: %s\n", cvarSystem->GetCVarString("g_version"));
  }
  if (!logFileHandle) {
    return;
  }
  if (logTimeStamps.GetBool()) {
    sysTime_t t;
    sys->RealTime(&t);
    char stamp[128];
    int n = snprintf(stamp, sizeof(stamp), "%04d-%02d-%02d %02d:%02d:%02d : ", t.tm_year + 1900, t.tm_mon + 1,
                     t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    logFileHandle->Write(stamp, n);
  }
  logFileHandle->Write(msg, static_cast<int>(strlen(msg)));
  // Flushed after each message, so the last lines are not left in the buffer if the process ends
  // abruptly.
  logFileHandle->Flush();
}

void kyCommonLocal::CloseLogFile() {
  if (logFileHandle) {
    fileSystem->CloseFile(logFileHandle);
    logFileHandle = nullptr;
  }
  // Without this, the next print would find no handle and open the log anew.
  logFile.SetInteger(0);
}

void kyCommonLocal::WriteWarningsFile() {
  // The warnings decide whether a file is written; errors alone do not produce one.
  if (warningList.Num() == 0) {
    return;
  }
  kyFile* f = fileSystem->OpenFileWrite("warnings.txt", "fs_devpath");
  if (!f) {
    return;
  }
  auto put = [f](const char* fmt, ...) {
    char line[MAX_PRINT_MSG_SIZE];
    va_list args;
    va_start(args, fmt);
    int n = vsnprintf(line, sizeof(line), fmt, args);
    va_end(args);
    if (n > 0) {
      // For a longer line vsnprintf returns the full wanted length, so the count is capped at the
      // 4095 characters that line really holds.
      f->Write(line, n < static_cast<int>(sizeof(line)) ? n : static_cast<int>(sizeof(line)) - 1);
    }
  };
  warningList.SortNoCase();
  put("------------- Warnings ---------------\r\n\r\n");
  put("during %s...\r\n", warningCaption.c_str());
  for (int i = 0; i < warningList.Num(); i++) {
    // Works on a copy, so the stored warning keeps its color codes.
    kyStr text = warningList[i];
    text.RemoveColors();
    put("WARNING: %s\r\n", text.c_str());
  }
  if (warningList.Num() >= MAX_WARNING_LIST) {
    put("\r\nmore than %d warnings!\r\n", MAX_WARNING_LIST);
  } else {
    put("\r\n%d warnings.\r\n", warningList.Num());
  }
  put("\r\n\r\n-------------- Errors ---------------\r\n\r\n");
  errorList.SortNoCase();
  for (int i = 0; i < errorList.Num(); i++) {
    kyStr text = errorList[i];
    text.RemoveColors();
    put("ERROR: %s", text.c_str());
  }
  f->ForceFlush();
  fileSystem->CloseFile(f);
}
