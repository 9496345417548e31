// zekt-toolhost: starts the engine's command and console-variable systems with printing to the
// terminal and GL on an off-screen context, loads the tools named by "-tool <name>", runs the "+"
// command lines as zekt does and drives the tools' frames until none is active or "quit" runs.
// Nothing of it reaches the network.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "corelib/Lib.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/host/Common.h"
#include "corelib/host/Sys.h"
#include "corelib/parse/CmdArgs.h"
#include "corelib/text/Str.h"
#include "framework/commands/CmdSystem.h"
#include "tests/support/GLTestContext.h"
#include "tools/host/ToolHost.h"

namespace {

bool quitRequested = false;

void Quit_f(const kyCmdArgs&) { quitRequested = true; }

void PrintToTerminal(int, const char* text) {
  kyStr plain = text;
  std::fputs(plain.RemoveColors().c_str(), stdout);
  std::fflush(stdout);
}

std::string ProgramFolder(const char* argv0) {
  const char* exe = Sys_EXEPath();
  const std::string self = exe[0] ? exe : argv0;
  const size_t slash = self.rfind('/');
  return slash == std::string::npos ? "." : self.substr(0, slash);
}

}  // namespace

int main(int argc, char** argv) {
  kyLib::sys = sys;
  kyLib::common = common;
  kyLib::cvarSystem = cvarSystem;
  kyLib::Init();
  cmdSystem->Init();
  cvarSystem->Init();
  static char redirect[16384];
  common->BeginRedirect(redirect, sizeof(redirect), 0, PrintToTerminal);
  cmdSystem->AddCommand("quit", Quit_f, CMDF_SYSTEM, "quits the tool host");

  kyGLTestContext gl;
  const bool haveGL = gl.Create(64, 64);
  if (!haveGL) {
    common->Warning("zekt-toolhost: no GL context (%s); tools run without GL", gl.Error().c_str());
  }
  int status = 0;
  {
    zuToolHost host(ProgramFolder(argv[0]).c_str(), haveGL ? kyGLTestContext::GetProcAddress : nullptr);
    host.ImportEngineServices();

    kyCmdArgs line;
    auto flush = [&] {
      if (line.Argc()) cmdSystem->BufferCommandArgs(CMD_EXEC_APPEND, line);
      line.Clear();
    };
    for (int i = 1; i < argc; i++) {
      if (std::strcmp(argv[i], "-tool") == 0 && i + 1 < argc) {
        flush();
        if (!host.LoadTool(argv[++i])) status = 1;
      } else if (argv[i][0] == '+') {
        flush();
        if (argv[i][1]) line.AppendArg(argv[i] + 1);
      } else if (line.Argc()) {
        line.AppendArg(argv[i]);
      }
    }
    flush();
    cmdSystem->ExecuteCommandBuffer();
    while (!quitRequested && host.NumActiveTools() > 0) {
      host.Frame();
      cmdSystem->ExecuteCommandBuffer();
      std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    host.UnloadAll();
  }
  common->EndRedirect();
  gl.Destroy();
  cvarSystem->Shutdown();
  cmdSystem->Shutdown();
  kyLib::ShutDown();
  return status;
}
