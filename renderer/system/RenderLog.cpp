// The render log file.
#include "renderer/system/RenderLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "corelib/host/CVar.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/host/Common.h"
#include "corelib/host/FileSystem.h"
#include "corelib/text/Str.h"

extern kyCVar r_logFile;

namespace {

struct renderLog_t {
  bool active = false;
  kyStr indent;
  int indentLevel = 0;
  FILE* file = nullptr;
  int framesLeft = 0;                  // of the open log, counted by the drawing thread
  std::atomic<int> framesLogged{0};    // not yet taken into r_logFile
  std::atomic<int> framesAsked{0};     // r_logFile as the main thread last read it
  // Where the log opens and the version its header names, read with the request on the main
  // thread: the file system and the cvar system read console text the main thread may replace.
  kyStr path;
  kyStr version;
};

renderLog_t renderLog;

}  // namespace

void R_LogPrintf(const char* fmt, ...) {
  if (!renderLog.active || !renderLog.file) {
    return;
  }
  fputs(renderLog.indent.c_str(), renderLog.file);
  va_list args;
  va_start(args, fmt);
  vfprintf(renderLog.file, fmt, args);
  va_end(args);
}

void R_LogIndent() {
  if (!renderLog.file) {
    return;
  }
  renderLog.indentLevel++;
  renderLog.indent += "    ";
}

void R_LogUnindent() {
  if (!renderLog.file || renderLog.indentLevel <= 0) {
    return;
  }
  renderLog.indentLevel--;
  renderLog.indent.CapLength(4 * renderLog.indentLevel);
}

void R_LogClose() {
  if (!renderLog.file) {
    return;
  }
  common->Printf("Closing logfile\n");
  fclose(renderLog.file);
  renderLog.file = nullptr;
  renderLog.active = false;
}

bool R_LogIsOpen() { return renderLog.file != nullptr; }

void R_LogFrame() {
  if (renderLog.file) {
    renderLog.framesLeft--;
    renderLog.framesLogged++;
    common->Printf("Frame logged.\n");
    if (renderLog.framesLeft < 1) {
      R_LogClose();
    }
    return;
  }
  int asked = renderLog.framesAsked.load();
  if (asked == 0) {
    return;
  }
  renderLog.indentLevel = 0;
  renderLog.indent = "";
  renderLog.active = true;
  renderLog.file = fopen(renderLog.path.c_str(), "wt");
  if (!renderLog.file) {
    renderLog.active = false;
    return;
  }
  renderLog.framesLeft = asked;
  common->Printf("Opening logfile %s\n", "renderlog.txt");
  time_t now = time(nullptr);
  fprintf(renderLog.file, "// %s", asctime(localtime(&now)));
  fprintf(renderLog.file, "// %s\n\n", renderLog.version.c_str());
}

void R_LogFrameEnd() {
  int logged = renderLog.framesLogged.exchange(0);
  if (logged != 0) {
    r_logFile.SetInteger(r_logFile.GetInteger() - logged);
  }
  // While a log is open its own count rules; a new request is read for the next opening.
  renderLog.framesAsked = renderLog.file ? 0 : r_logFile.GetInteger();
  if (renderLog.framesAsked != 0) {
    renderLog.path = fileSystem->RelativePathToOSPath("renderlog.txt", "fs_savepath");
    renderLog.version = cvarSystem ? cvarSystem->GetCVarString("si_version") : "";
  }
}
