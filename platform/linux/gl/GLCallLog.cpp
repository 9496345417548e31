// The GL call log: the logging wrapper of every entry point, the enumeration names and the
// switch that swaps the wrappers into the active table.
#include "platform/linux/gl/GLCallLog.h"

#include <cstdio>
#include <ctime>

#include "corelib/host/CVar.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/host/Common.h"
#include "corelib/host/FileSystem.h"
#include "corelib/text/Str.h"
#include "corelib/host/GLTable.h"

// Turns GL call logging on and off by rewriting the active table, so that calls go straight to the
// driver's functions while it is off. The shared glLog state holds the open file, its path and
// whether logging is on. GLimp_SetCallLog drives everything: it opens a log, installs the
// wrappers, counts frames down in r_logFile and puts the driver's entries back at the end.
kyCVar r_logFile("r_logFile", "0", CVF_INTEGER | CVF_RENDERER, "number of frames to emit GL logs");

namespace {

struct glLogState_t {
  bool active = false;
  FILE* stream = nullptr;
  kyStr path;
  int startCount = 0;
};
glLogState_t glLog;

struct glEnumName_t {
  uint32_t value;
  const char* name;
};
const glEnumName_t enumNames[] = {
#include "platform/linux/gl/GLEnumNames.inc"
};

char fallbackNames[8][1024];
int fallbackIndex = 0;

}  // namespace

const char* GLimp_EnumName(uint32_t value) {
  for (const glEnumName_t& row : enumNames) {
    if (row.value == value) {
      return row.name;
    }
  }
  // The ninth unnamed lookup reuses the buffer of the first, so a caller must not keep the pointer
  // for long.
  char* text = fallbackNames[fallbackIndex];
  fallbackIndex = (fallbackIndex + 1) % 8;
  snprintf(text, sizeof(fallbackNames[0]), "0x%x", value);
  return text;
}

#include "platform/linux/gl/GLLogWrappers.inc"

// Leaves glLog.active alone; GLimp_SetCallLog sets it.
void GLimp_InstallLogWrappers() {
#define GL_ENTRY(ret, name, params, args) glActiveTable.name = log_##name;
#include "corelib/host/GLEntryList.inc"
#undef GL_ENTRY
}

bool GLimp_CallLogActive() { return glLog.active; }

// A fresh numbered log under the developer path, with its header; false when it cannot be made.
static bool OpenNewLog() {
  // Kept for the closing message, since r_logFile itself is counted down to 0.
  glLog.startCount = r_logFile.GetInteger();
  char name[64];
  for (int i = 0; i < 9999; i++) {
    snprintf(name, sizeof(name), "renderlog_%i.txt", i);
    // Without a buffer this only probes for the file, and -1 means the name is free: with logs 0
    // and 1 present, the new one is renderlog_2.txt.
    if (fileSystem->ReadFile(name, nullptr, nullptr) == -1) {
      break;
    }
  }
  glLog.path = fileSystem->RelativePathToOSPath(name, "fs_devpath");
  glLog.stream = fopen(glLog.path.c_str(), "wt");
  if (!glLog.stream) {
    common->Warning("couldn't open GL log file '%s'", glLog.path.c_str());
    return false;
  }
  time_t now = time(nullptr);
  struct tm local;
  char stamp[64];
  // asctime_r ends its text with a newline, so the format has none.
  fprintf(glLog.stream, "// %s", asctime_r(localtime_r(&now, &local), stamp));
  fprintf(glLog.stream, "// %s\n\n", cvarSystem->GetCVarString("si_version"));
  return true;
}

void GLimp_SetCallLog(bool enable) {
  if (glLog.active) {
    if (!enable) {
      // The stream stays open, so the next start goes on in the same file without a new header or
      // start count.
      glLog.active = false;
      GLimp_RestoreEntryPoints();
      return;
    }
    // With r_logFile at 3, the starting call leaves it at 3, the next two bring it to 2 and 1, and
    // the fourth reaches 0 and closes the log after three frames.
    r_logFile.SetInteger(r_logFile.GetInteger() - 1);
    if (r_logFile.GetInteger() != 0) {
      return;
    }
    common->Printf("closing GL logfile '%s' after %i frames.\n", glLog.path.c_str(), glLog.startCount);
    fclose(glLog.stream);
    // A null stream makes the next start open a fresh log.
    glLog.stream = nullptr;
    glLog.active = false;
    GLimp_RestoreEntryPoints();
    return;
  }
  if (!enable) {
    return;
  }
  if (!glLog.stream && !OpenNewLog()) {
    return;
  }
  glLog.active = true;
  GLimp_InstallLogWrappers();
}
