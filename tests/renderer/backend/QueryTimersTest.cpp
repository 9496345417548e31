// Back-end timers through recording GL query entry points, on the CPU clock with the extension
// masked, and on Mesa's timer queries beside an occlusion query on the EGL test context.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corelib/host/GLExtTable.h"
#include "renderer/backend/QueryTimers.h"
#include "renderer/system/RenderCVars.h"
#include "tests/renderer/backend/ViewDrawTestEnv.h"

namespace {

// The recording query entry points: the names they generate, the queries begun and ended, and the
// results they report.
struct RecordedQueries {
  // Names are kept in the order they were begun, which shows when one is used again.
  std::vector<GLuint> begun;
  int ended = 0;
  int generated = 0;
  bool available = true;
  GLuint64EXT nanoseconds = 1500000;
} rec;
// Among the recording functions only GetQueryObjectiv moves this clock, and only while results are
// unready, so a wait takes the same time on each run.
int clockMsec = 0;
int TestClock() { return clockMsec; }

// Numbering starts at 5000 on each call, so a second generation would hand out the same names;
// only the generated count would show it.
void APIENTRY GenQueries(GLsizei n, GLuint* ids) {
  rec.generated += n;
  for (GLsizei i = 0; i < n; i++) ids[i] = 5000 + static_cast<GLuint>(i);
}
void APIENTRY BeginQuery(GLenum, GLuint id) { rec.begun.push_back(id); }
void APIENTRY EndQuery(GLenum) { rec.ended++; }
void APIENTRY GetQueryObjectiv(GLuint, GLenum, GLint* value) {
  // Each look at an unready result takes 10 ms of the clock the wait reads.
  *value = rec.available ? 1 : 0;
  if (!rec.available) clockMsec += 10;
}
void APIENTRY GetQueryObjectui64v(GLuint, GLenum, GLuint64EXT* value) { *value = rec.nanoseconds; }

class QueryTimers : public ViewDrawTest {
protected:
  void SetUp() override {
    ViewDrawTest::SetUp();
    savedExt = glExtTable;
    savedHasTimers = glConfig.hasTimerQueries;
    // The timers' state is global. Shutting down here makes each test begin without names from the
    // one before, so the names it uses come from the entry points it installs.
    R_ShutdownQueryTimers();
    R_SetQueryTimerClock(TestClock);
    rec = RecordedQueries{};
    r_showQueryTimers.SetBool(true);
    // Printed() hands over the text so far and empties it, so the checks see only what the test
    // itself prints.
    Printed();
    kyTestEnv::common.warnings.clear();
  }
  void TearDown() override {
    // The report stops a timer left running and empties the list. It and the shutdown come before
    // the table is restored, so the made-up names do not reach the real query calls.
    R_ReportQueryTimers();
    R_ShutdownQueryTimers();
    R_SetQueryTimerClock(nullptr);
    glExtTable = savedExt;
    glConfig.hasTimerQueries = savedHasTimers;
    ViewDrawTest::TearDown();
  }
  void UseRecordingQueries() {
    glConfig.hasTimerQueries = true;
    glExtTable.glGenQueriesARB = GenQueries;
    glExtTable.glBeginQueryARB = BeginQuery;
    glExtTable.glEndQueryARB = EndQuery;
    glExtTable.glGetQueryObjectivARB = GetQueryObjectiv;
    glExtTable.glGetQueryObjectui64vEXT = GetQueryObjectui64v;
    glExtTable.glDeleteQueriesARB = nullptr;
  }
  // The swap takes the warnings out, so each check sees only those since the last one.
  std::vector<std::string> Warnings() {
    std::vector<std::string> w;
    w.swap(kyTestEnv::common.warnings);
    return w;
  }
  glExtTable_t savedExt;
  bool savedHasTimers = false;
};

TEST_F(QueryTimers, AGpuTimerPrintsItsMicrosecondsBetweenTheHeaderAndTheFooter) {
  UseRecordingQueries();
  R_ReportQueryTimers();
  EXPECT_EQ(Printed(), "") << "no timer prints nothing";
  R_BeginQueryTimer("x");
  R_EndQueryTimer();
  R_BeginQueryTimer("y");  // left running: the report stops it
  R_ReportQueryTimers();
  EXPECT_EQ(Printed(), "--- Query Results ---\nTimer: x (1500 micro-s)\nTimer: y (1500 micro-s)\n--- --- --- ---\n");
  // One end comes from R_EndQueryTimer for "x", the other from the report, which stopped "y".
  EXPECT_EQ(rec.ended, 2);
  // The names come from the GL, once, and are used again by the next view.
  R_BeginQueryTimer("z");
  R_ReportQueryTimers();
  EXPECT_EQ(rec.generated, MAX_QUERY_TIMERS);
  // "x" and "y" take the first two names. The report empties the list, so "z" starts again at
  // 5000.
  EXPECT_EQ(rec.begun, (std::vector<GLuint>{5000, 5001, 5000}));
  Printed();
  r_showQueryTimers.SetBool(false);
  R_BeginQueryTimer("quiet");
  R_ReportQueryTimers();
  EXPECT_EQ(Printed(), "");
  EXPECT_TRUE(Warnings().empty());
}

TEST_F(QueryTimers, NestingStoppingNothingAndOverflowAreRefused) {
  UseRecordingQueries();
  R_EndQueryTimer();
  EXPECT_EQ(Warnings(), (std::vector<std::string>{"Stopped inactive timer"}));
  R_BeginQueryTimer("a");
  R_BeginQueryTimer("b");
  EXPECT_EQ(Warnings(), (std::vector<std::string>{"Another timer is still active."}));
  // "b" was refused without disturbing "a", so this stops "a" and the next call finds nothing
  // running.
  R_EndQueryTimer();
  R_EndQueryTimer();
  EXPECT_EQ(Warnings(), (std::vector<std::string>{"Stopped inactive timer"}));
  Printed();
  R_ReportQueryTimers();
  EXPECT_EQ(Printed(), "--- Query Results ---\nTimer: a (1500 micro-s)\n--- --- --- ---\n");

  // The bound is inclusive, which gives one timer more than the list holds. The report above
  // emptied the list, so "a" takes up no place in it.
  for (int i = 0; i <= MAX_QUERY_TIMERS; i++) {
    R_BeginQueryTimer("t");
    R_EndQueryTimer();
  }
  EXPECT_EQ(rec.begun.size(), 1u + MAX_QUERY_TIMERS) << "the 4097th timer is ignored";
  // Its start says nothing; its stop finds the last timer stopped already.
  EXPECT_EQ(Warnings(), (std::vector<std::string>{"Stopped inactive timer"}));
  // Switched off first, so that reporting the full list prints nothing.
  r_showQueryTimers.SetBool(false);
  R_ReportQueryTimers();
}

TEST_F(QueryTimers, AResultThatNeverArrivesIsGivenUpAfterAHundredMilliseconds) {
  UseRecordingQueries();
  rec.available = false;
  R_BeginQueryTimer("late");
  R_EndQueryTimer();
  R_ReportQueryTimers();
  // The report keeps asking while the result is unready: ten looks of 10 ms each reach the limit.
  EXPECT_EQ(clockMsec, 100);
  EXPECT_EQ(Printed().find("Timer:"), std::string::npos) << "the view's timers are dropped unread";
  const std::vector<std::string> warnings = Warnings();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "query timer results not available after 100 ms; 1 timers dropped");
  rec.available = true;
  // Results are ready again, so a timer still in the list would be printed now.
  R_ReportQueryTimers();
  EXPECT_EQ(Printed(), "") << "the list was emptied";
}

TEST_F(QueryTimers, WithoutTheExtensionTimersTakeTheMillisecondClock) {
  glConfig.hasTimerQueries = false;
  R_BeginQueryTimer("cpu");
  R_EndQueryTimer();
  R_ReportQueryTimers();
  const std::string printed = Printed();
  // Searching backwards from position 0 can only match at the very start, so this is a prefix
  // check. The measured value is left open; the unit after it must be ms, not micro-s.
  EXPECT_EQ(printed.rfind("--- Query Results ---\nTimer: cpu (", 0), 0u) << printed;
  EXPECT_NE(printed.find(" ms)\n--- --- --- ---\n"), std::string::npos) << printed;
}

TEST_F(QueryTimers, OnMesaATimerAndAnOcclusionQueryRunInOneView) {
  if (!glConfig.hasTimerQueries || !glExtTable.glGetQueryObjectui64vEXT) GTEST_SKIP() << "no GL_EXT_timer_query";
  const glExtTable_t& ext = glExtTable;
  GLuint occlusion = 0;
  ext.glGenQueriesARB(1, &occlusion);
  // Each call returns and clears a recorded error, so the check after the report sees only errors
  // raised from here on.
  while (glActiveTable.glGetError() != GL_NO_ERROR) {
  }
  R_BeginQueryTimer("view");
  R_EndQueryTimer();
  ext.glBeginQueryARB(GL_SAMPLES_PASSED_ARB, occlusion);
  ext.glEndQueryARB(GL_SAMPLES_PASSED_ARB);
  R_BeginQueryTimer("after");
  R_EndQueryTimer();
  // The test clock stands still with real queries, so a wait measured on it would never reach its
  // 100 ms limit. It is taken away before the report has to wait.
  R_SetQueryTimerClock(nullptr);
  R_ReportQueryTimers();
  EXPECT_EQ(glActiveTable.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  const std::string printed = Printed();
  EXPECT_NE(printed.find("Timer: view ("), std::string::npos) << printed;
  EXPECT_NE(printed.find("Timer: after ("), std::string::npos) << printed;
  // Starts at 1 so that the expected 0 must have been written by the query.
  GLuint samples = 1;
  ext.glGetQueryObjectuivARB(occlusion, GL_QUERY_RESULT_ARB, &samples);
  EXPECT_EQ(samples, 0u) << "nothing was drawn inside the occlusion query";
  ext.glDeleteQueriesARB(1, &occlusion);
}

}  // namespace
