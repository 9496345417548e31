// The one exit path: a program queued to replace the process runs there, and a failed replacement
// is a failing exit.
#include <gtest/gtest.h>

#include "corelib/host/Sys.h"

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
