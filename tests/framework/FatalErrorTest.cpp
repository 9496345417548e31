// Errors that end the process with status 1: those raised while a fatal error shuts the engine
// down, and those of a client whose renderer is not running.
#include <gtest/gtest.h>

#include <unistd.h>

#include "framework/common/CommonLocal.h"
#include "renderer/RenderSystem.h"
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

// A client whose renderer is not running has no menu to drop back to; with the renderer running
// the same error drops back.
namespace {

struct RunningRenderer : kyRenderSystem {
  void Init() override {}
  void Shutdown() override {}
  bool IsOpenGLRunning() const override { return true; }
  void FlushPendingUpdates() override {}
  int GetThreadedMode() const override { return 0; }
  int GetRenderThreadMarker() const override { return 0; }
};

void ErrorOnAClient(bool glRunning) {
  static kySessionStub quiet;
  static RunningRenderer running;
  gameSession = &quiet;
  if (glRunning) {
    renderSystem = &running;
  }
  try {
    commonLocal.Error("no renderer");
  } catch (const kyException&) {
    _exit(0);
  }
}

}  // namespace

TEST(CommonFatalErrorDeathTest, AnErrorOnAClientWithoutOpenGLIsFatal) {
  EXPECT_EXIT(ErrorOnAClient(false), ::testing::ExitedWithCode(1), "");
  EXPECT_EXIT(ErrorOnAClient(true), ::testing::ExitedWithCode(0), "");
}
