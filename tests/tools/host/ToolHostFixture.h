// The headless editor host as a test fixture for plug-in tests: the real command and cvar systems,
// the recording common, the test clock, GL on the off-screen context, and the host loading plug-ins
// from the program folder.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/framework/FrameworkTestEnv.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/TestDoubles.h"
#include "tools/host/ToolHost.h"

class ToolHostTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(gl.Create(64, 64)) << gl.Error();
    host = std::make_unique<zuToolHost>(ZEKT_BIN_DIR, kyGLTestContext::GetProcAddress);
    host->ImportEngineServices();
    kyTestEnv::common.Clear();
  }
  void TearDown() override {
    host.reset();
    gl.Destroy();
  }
  // Queues and runs command text as the console would.
  void Run(const char* text) { env.Run(text); }
  // Everything printed since the last call.
  std::string Printed() {
    std::string text = kyTestEnv::common.printed;
    kyTestEnv::common.printed.clear();
    return text;
  }

  kyFrameworkTestEnv env;
  kyGLTestContext gl;
  std::unique_ptr<zuToolHost> host;
};
