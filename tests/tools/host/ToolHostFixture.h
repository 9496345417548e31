// The headless editor host as a test fixture for plug-in tests: the real command and cvar systems,
// the recording common, GL on a 640 x 480 off-screen context with the engine's file system,
// declarations and render system started over it, and the host loading plug-ins from the program
// folder. The base folder is a scratch one holding only "fs.chk" unless a fixture derived from
// this one names another (a sample pack, a folder of its own files).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "corelib/host/CVar.h"
#include "effects/BSEManager.h"
#include "framework/filesystem/FileSystemPaths.h"
#include "renderer/system/RenderCVars.h"
#include "tests/framework/FrameworkTestEnv.h"
#include "tests/renderer/EGLWindow.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/TestDoubles.h"
#include "tools/host/ToolHost.h"

extern kyCVar com_useBinaryDecls;
extern kyCVar r_logFile;

// What a shell command prints.
inline std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[512];
  while (fgets(buffer, sizeof(buffer), pipe)) out += buffer;
  pclose(pipe);
  return out;
}

// Runs the host from a game folder of its own (a "base" with "fs.chk" and nothing else), as a
// designer runs it from the game's folder.
inline std::string RunProgram(const std::string& arguments) {
  kyScratchDir game("zekttoolgame");
  game.Write("base/fs.chk", "");
  const std::string command = "cd " + game.Path("") + " && HOME=" + game.Path("") + " " + std::string(ZEKT_BIN_DIR) +
                              "/zekt-toolhost " + arguments + " 2>&1";
  return RunCommand(command);
}

class ToolHostTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A static record reads its default only once registered: the render system's too.
    for (kyCVar* c : {&fs_basepath, &fs_savepath, &fs_userpath, &fs_devpath, &fs_cdpath, &com_useBinaryDecls,
                      &bse_effectsStats, &bse_enabled, &r_logFile}) {
      env.Use(*c);
    }
    for (kyCVar* c : rendererCVars) {
      env.Use(*c);
    }
    com_useBinaryDecls.SetInteger(0);
    std::string base = BasePath();
    if (base.empty()) {
      dir.Write("base/base/fs.chk", "");
      base = dir.Path("base");
    }
    dir.MakeDir("save/base");
    fs_basepath.SetString(base.c_str());
    fs_savepath.SetString(dir.Path("save").c_str());
    fs_userpath.SetString(dir.Path("save").c_str());
    fs_devpath.SetString(dir.Path("save").c_str());
    fs_cdpath.SetString("");
    window.gl = &gl;
    window.parms.width = 640;
    window.parms.height = 480;
    ASSERT_TRUE(gl.Create(window.parms.width, window.parms.height)) << gl.Error();
    host = std::make_unique<zuToolHost>(ZEKT_BIN_DIR, kyGLTestContext::GetProcAddress);
    host->StartEngine(&window);
    ASSERT_TRUE(host->EngineRunning());
    kyTestEnv::common.Clear();
  }
  void TearDown() override {
    host.reset();
    gl.Destroy();
  }
  // The folder holding "base" with "base/fs.chk"; "" for a scratch one with nothing else.
  virtual std::string BasePath() { return ""; }
  // Queues and runs command text as the console would.
  void Run(const char* text) { env.Run(text); }
  // Everything printed since the last call.
  std::string Printed() {
    std::string text = kyTestEnv::common.printed;
    kyTestEnv::common.printed.clear();
    return text;
  }

  kyFrameworkTestEnv env;
  kyScratchDir dir{"zekttoolhost"};
  kyGLTestContext gl;
  kyEGL3DContext window;
  std::unique_ptr<zuToolHost> host;
};
