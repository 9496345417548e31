// Errors raised while a fatal error shuts the engine down still end the process with status 1.
#include <gtest/gtest.h>

#include "framework/common/CommonLocal.h"
#include "framework/session/Session.h"

namespace {

// A session whose shutdown raises an error of the given kind.
struct FailingSession : kySession {
  explicit FailingSession(bool fatal) : fatal(fatal) {}
  void Init() override {}
  void Shutdown() override {
    if (fatal) {
      common->FatalError("second fatal");
    }
    common->Error("error during shutdown");
  }
  void Frame() override {}
  void UpdateScreen(bool) override {}
  void ShowMainMenu() override {}
  void Stop() override {}
  bool ProcessEvent(const sysEvent_t*) override { return false; }
  bool IsMultiplayer() const override { return false; }
  void LoadingUpdate() override {}
  void SetServerInfoKey(const char*, const char*) override {}
  void UpdateServerInfo() override {}
  bool fatal;
};

void FatalWithFailingShutdown(bool fatal) {
  static FailingSession failing(fatal);
  session = &failing;
  commonLocal.FatalError("first fatal");
}

}  // namespace

TEST(CommonFatalErrorDeathTest, AFatalErrorDuringTheFatalShutdownEndsWithStatus1) {
  EXPECT_EXIT(FatalWithFailingShutdown(true), ::testing::ExitedWithCode(1), "");
}

TEST(CommonFatalErrorDeathTest, AnErrorDuringTheFatalShutdownEndsWithStatus1) {
  EXPECT_EXIT(FatalWithFailingShutdown(false), ::testing::ExitedWithCode(1), "");
}
