// Errors raised while a fatal error shuts the engine down still end the process with status 1.
#include <gtest/gtest.h>

#include "framework/common/CommonLocal.h"
#include "framework/session/Session.h"
#include "tests/support/SessionStub.h"

namespace {

// A session whose shutdown raises an error of the given kind.
struct FailingSession : kySessionStub {
  explicit FailingSession(bool fatal) : fatal(fatal) {}
  void Shutdown() override {
    if (fatal) {
      common->FatalError("second fatal");
    }
    common->Error("error during shutdown");
  }
  bool fatal;
};

void FatalWithFailingShutdown(bool fatal) {
  static FailingSession failing(fatal);
  gameSession = &failing;
  commonLocal.FatalError("first fatal");
}

}  // namespace

TEST(CommonFatalErrorDeathTest, AFatalErrorDuringTheFatalShutdownEndsWithStatus1) {
  EXPECT_EXIT(FatalWithFailingShutdown(true), ::testing::ExitedWithCode(1), "");
}

TEST(CommonFatalErrorDeathTest, AnErrorDuringTheFatalShutdownEndsWithStatus1) {
  EXPECT_EXIT(FatalWithFailingShutdown(false), ::testing::ExitedWithCode(1), "");
}
