// The render system on the off-screen EGL context: a window that hands the context between
// threads, the real command and cvar systems, and everything printed collected by the recording
// common object.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>

#include "corelib/host/Common.h"
#include "corelib/host/FileSystem.h"
#include "corelib/host/GLExtTable.h"
#include "corelib/host/GLTable.h"
#include "effects/BSEManager.h"
#include "renderer/RenderSystem.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/frontend/FrontEndCVars.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/system/RenderSystemLocal.h"
#include "tests/framework/FrameworkTestEnv.h"
#include "tests/renderer/EGLWindow.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/TestDoubles.h"

extern kyCVar r_logFile;

// Finds the stand-in shader runtime beside the test program and keeps the save path in a scratch
// folder.
class kyRenderTestFiles : public kyFileSystem {
public:
  void FindDLL(const char*, char dllPath[256], bool, bool) override {
    snprintf(dllPath, 256, "%s/libCgx86.so", ZEKT_BIN_DIR);
  }
  kyStr RelativePathToOSPath(const char* relativePath, const char*) override {
    return saveDir.Path(relativePath).c_str();
  }
  kyScratchDir saveDir;
};

class RenderTest : public ::testing::Test {
protected:
  void SetUp() override {
    savedCommon = common;
    savedFiles = fileSystem;
    saved3D = context3D;
    common = &kyTestEnv::common;
    kyTestEnv::common.Clear();
    for (kyCVar* cvar : rendererCVars) {
      env.Use(*cvar);
    }
    env.Use(bse_effectsStats);
    env.Use(bse_enabled);
    env.Use(r_logFile);
    // Off (-1) as in the program: unregistered it would read 0 and freeze every view numbered 0
    // at the first one drawn, whose placement the view store then hands to the next test's views.
    env.Use(r_lockedView);
    fileSystem = &files;
    context3D = &window;
    window.gl = &gl;
    ASSERT_TRUE(gl.Create(64, 64)) << gl.Error();
    ASSERT_TRUE(GLimp_LoadEntryPointsWith(kyGLTestContext::GetProcAddress, nullptr));
    executedCodes().clear();
    RB_SetCommandObserver(RecordCommand);
  }
  void TearDown() override {
    renderSystemLocal.Shutdown();
    RB_SetCommandObserver(nullptr);
    gl.MakeCurrent();
    GLimp_ClearEntryPoints();
    glExtTable = glExtTable_t{};
    glConfig = glDriverConfig_t{};
    gl.Destroy();
    common = savedCommon;
    fileSystem = savedFiles;
    context3D = saved3D;
  }
  // Everything printed since the last call.
  std::string Printed() {
    std::string text = kyTestEnv::common.printed;
    kyTestEnv::common.printed.clear();
    return text;
  }
  // The codes of the commands the back end ran since the last call, each followed by a space.
  std::string ExecutedCodes() {
    std::string codes;
    codes.swap(executedCodes());
    return codes;
  }
  static std::string& executedCodes() {
    static std::string codes;
    return codes;
  }
  static void RecordCommand(const renderCommand_t& command) {
    executedCodes() += std::to_string(command.commandId) + " ";
  }

  kyFrameworkTestEnv env;
  kyRenderTestFiles files;
  kyEGL3DContext window;
  kyGLTestContext gl;
  kyCommon* savedCommon = nullptr;
  kyFileSystem* savedFiles = nullptr;
  ky3DContext* saved3D = nullptr;
};
