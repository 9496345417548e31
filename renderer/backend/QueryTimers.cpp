// Named back-end timers: the records of the current view, their GL queries and the report.
#include "renderer/backend/QueryTimers.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cinttypes>
#include <cstring>

#include "corelib/host/Common.h"
#include "corelib/host/GLExtTable.h"
#include "corelib/host/Sys.h"
#include "renderer/RenderSystem.h"
#include "renderer/system/RenderCVars.h"

namespace {

// Keeps a list of named timers that run one after another, never nested, and reports them
// together. R_BeginQueryTimer fills the next record, R_EndQueryTimer stops the last one, and
// R_ReportQueryTimers prints and empties the list. On the GPU path, record i is measured by query
// name i, so the shared index is the only tie between a name and its result.
struct queryTimer_t {
  int32_t elapsed;  // the start while running, then the elapsed milliseconds (CPU timers)
  bool active;
  char name[128];
};

queryTimer_t timers[MAX_QUERY_TIMERS];
int numTimers = 0;
// Generated once, so that they never take names the occlusion queries generate.
GLuint queryNames[MAX_QUERY_TIMERS];
bool queryNamesMade = false;
// Only the wait for results reads this clock; CPU timers call Sys_Milliseconds directly, so
// replacing it does not alter measured times.
int (*timerClock)() = Sys_Milliseconds;

constexpr int RESULT_WAIT_MSEC = 100;

bool UseTimerQueries() {
  const glExtTable_t& ext = glExtTable;
  return glConfig.hasTimerQueries && ext.glGenQueriesARB && ext.glBeginQueryARB && ext.glEndQueryARB &&
         ext.glGetQueryObjectivARB && ext.glGetQueryObjectui64vEXT;
}

void StopTimer(queryTimer_t& t, bool gpu) {
  t.active = false;
  if (gpu) {
    glExtTable.glEndQueryARB(GL_TIME_ELAPSED_EXT);
  } else {
    // The field held the start until now: started at 5000 and stopped at 5012, it becomes 12.
    t.elapsed = Sys_Milliseconds() - t.elapsed;
  }
}

}  // namespace

void R_BeginQueryTimer(const char* name) {
  if (numTimers >= MAX_QUERY_TIMERS) return;
  // GL allows a single active query per target, so a second begin has to be refused.
  if (numTimers > 0 && timers[numTimers - 1].active) {
    common->Warning("Another timer is still active.");
    return;
  }
  queryTimer_t& t = timers[numTimers];
  std::strncpy(t.name, name ? name : "", sizeof(t.name) - 1);
  // strncpy writes no terminator when the name fills the space, so longer names are cut to 127
  // characters here.
  t.name[sizeof(t.name) - 1] = '\0';
  t.active = true;
  if (UseTimerQueries()) {
    if (!queryNamesMade) {
      glExtTable.glGenQueriesARB(MAX_QUERY_TIMERS, queryNames);
      queryNamesMade = true;
    }
    glExtTable.glBeginQueryARB(GL_TIME_ELAPSED_EXT, queryNames[numTimers]);
  } else {
    t.elapsed = Sys_Milliseconds();
  }
  numTimers++;
}

void R_EndQueryTimer() {
  // With none counted there is no last record to stop.
  if (numTimers == 0 || !timers[numTimers - 1].active) {
    common->Warning("Stopped inactive timer");
    return;
  }
  StopTimer(timers[numTimers - 1], UseTimerQueries());
}

void R_ReportQueryTimers() {
  if (numTimers == 0) return;
  const bool gpu = UseTimerQueries() && queryNamesMade;
  if (timers[numTimers - 1].active) StopTimer(timers[numTimers - 1], gpu);
  bool readable = true;
  if (gpu) {
    const int start = timerClock();
    GLint available = 0;
    for (;;) {
      // Polling the last query is enough, since results of one target become available in order.
      glExtTable.glGetQueryObjectivARB(queryNames[numTimers - 1], GL_QUERY_RESULT_AVAILABLE_ARB, &available);
      if (available) break;
      if (timerClock() - start >= RESULT_WAIT_MSEC) {
        common->Warning("query timer results not available after %i ms; %i timers dropped", RESULT_WAIT_MSEC,
                        numTimers);
        readable = false;
        break;
      }
    }
  }
  if (readable && r_showQueryTimers.GetBool()) {
    common->Printf("--- Query Results ---\n");
    for (int i = 0; i < numTimers; i++) {
      if (gpu) {
        GLuint64EXT ns = 0;
        glExtTable.glGetQueryObjectui64vEXT(queryNames[i], GL_QUERY_RESULT_ARB, &ns);
        common->Printf("Timer: %s (%" PRIu64 " micro-s)\n", timers[i].name, static_cast<uint64_t>(ns / 1000));
      } else {
        common->Printf("Timer: %s (%i ms)\n", timers[i].name, timers[i].elapsed);
      }
    }
    common->Printf("--- --- --- ---\n");
  }
  // The list is emptied even when nothing was printed, so the next view starts again at record 0
  // and reuses the query names.
  numTimers = 0;
}

void R_ShutdownQueryTimers() {
  if (queryNamesMade && glExtTable.glDeleteQueriesARB) glExtTable.glDeleteQueriesARB(MAX_QUERY_TIMERS, queryNames);
  // Clearing the flag makes the next GPU timer generate new names.
  queryNamesMade = false;
  numTimers = 0;
}

void R_SetQueryTimerClock(int (*clock)()) { timerClock = clock ? clock : Sys_Milliseconds; }
