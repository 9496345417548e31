// The one exit path: a program queued to replace the process runs there, and a failed replacement
// is a failing exit.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include "corelib/host/Sys.h"
#include "platform/linux/PlatformLocal.h"

namespace {
void QueueAndExit(const char* program) {
  Sys_StartProcess(program, nullptr, true);
  Sys_Exit(0);
}
}  // namespace

TEST(SysExitDeathTest, AQueuedProgramReplacesTheProcessAtExit) {
  EXPECT_EXIT(QueueAndExit("/bin/false"), ::testing::ExitedWithCode(1), "") << "the status is /bin/false's own";
  EXPECT_EXIT(QueueAndExit("/bin/true"), ::testing::ExitedWithCode(0), "");
}

TEST(SysExitDeathTest, AProgramThatCannotRunEndsTheProcessWithAFailingStatus) {
  EXPECT_EXIT(QueueAndExit("/nonexistent/program"), ::testing::ExitedWithCode(1), "");
}

// Named, not inlined and outside any anonymous namespace, so that the crash report can name it.
__attribute__((noinline)) void ZektCrashReportProbe() {
  raise(SIGSEGV);
}

TEST(SysExitDeathTest, AFaultReportsItsCallStackWithFunctionNames) {
  EXPECT_EXIT(
      {
        // The report goes to standard output; the death test reads standard error.
        dup2(STDERR_FILENO, STDOUT_FILENO);
        Sys_InitSignals();
        ZektCrashReportProbe();
      },
      ::testing::ExitedWithCode(128 + SIGSEGV), "signal caught: 'SIGSEGV'(.|\n)*callstack:\n(.|\n)*ZektCrashReportProbe");
}

TEST(SysExitDeathTest, ATerminationRequestNotActedOnEndsTheProcessAfterItsGrace) {
  EXPECT_EXIT(
      {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        Sys_InitSignals();
        raise(SIGTERM);
        // A main loop that never comes round to the request.
        for (;;) {
          pause();
        }
      },
      ::testing::ExitedWithCode(128 + SIGTERM), "'SIGTERM' not acted on within 5 s, ending the process");
}

TEST(SysExitDeathTest, AnOrderlyQuitOnceBegunIsNotCutShortByTheGrace) {
  EXPECT_EXIT(
      {
        Sys_InitSignals();
        raise(SIGTERM);
        if (Sys_TakePendingQuitSignal() == SIGTERM) {
          Sys_BeginQuitOnSignal();
        }
        sleep(6);  // a shutdown that takes longer than the grace
        _exit(3);
      },
      ::testing::ExitedWithCode(3), "");
}
