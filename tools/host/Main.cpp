// zekt-toolhost: starts the engine's command and console-variable systems with printing to the
// terminal, GL on an off-screen context and over it the file system, the declarations and the
// render system; loads the tools named by "-tool <name>", runs the "+" command lines as zekt does
// ("+set" lines before the engine starts, so that "+set fs_basepath <folder>" is seen) and drives
// the tools' frames until none is active or "quit" runs. The "ui" commands act on a windowed
// tool's windows as its user would ("wait" lets frames pass). Nothing of it reaches the network.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "corelib/Lib.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/host/Common.h"
#include "corelib/host/Sys.h"
#include "corelib/parse/CmdArgs.h"
#include "corelib/text/Str.h"
#include "framework/commands/CmdSystem.h"
#include "tests/renderer/EGLWindow.h"
#include "tests/support/GLTestContext.h"
#include "tools/host/ToolHost.h"
#include "tools/host/ToolHostUI.h"

namespace {

bool quitRequested = false;

// A "+set" group ("set", "seta", "sets", "setu"), run before the engine starts; a command that only
// begins with the letters ("setViewPos") runs with the others.
bool IsSetLine(const kyCmdArgs& line) {
  if (!line.Argc() || kyStr::CompareNoCaseN(line.Argv(0), "set", 3) != 0) return false;
  const char* rest = line.Argv(0) + 3;
  return !rest[0] || (!rest[1] && std::strchr("asuASU", rest[0]));
}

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
  kyCVar::RegisterStaticVars();
  static char redirect[16384];
  common->BeginRedirect(redirect, sizeof(redirect), 0, PrintToTerminal);
  cmdSystem->AddCommand("quit", Quit_f, CMDF_SYSTEM, "quits the tool host");

  // The host's own surface: the size of zekt's virtual screen.
  kyGLTestContext gl;
  kyEGL3DContext window;
  window.gl = &gl;
  window.parms.width = 640;
  window.parms.height = 480;
  const bool haveGL = gl.Create(window.parms.width, window.parms.height);
  if (!haveGL) {
    common->Warning("zekt-toolhost: no GL context (%s); tools run without GL", gl.Error().c_str());
  }
  int status = 0;
  {
    zuToolHost host(ProgramFolder(argv[0]).c_str(), haveGL ? kyGLTestContext::GetProcAddress : nullptr);
    ToolHostUI_Register(&host);

    // The command lines in order, each "-tool" as a line of its own.
    std::vector<kyCmdArgs> lines;
    for (int i = 1; i < argc; i++) {
      if (std::strcmp(argv[i], "-tool") == 0 && i + 1 < argc) {
        lines.emplace_back();
        lines.back().AppendArg("-tool");
        lines.back().AppendArg(argv[++i]);
      } else if (argv[i][0] == '+') {
        lines.emplace_back();
        if (argv[i][1]) lines.back().AppendArg(argv[i] + 1);
      } else if (!lines.empty() && lines.back().Argc() && std::strcmp(lines.back().Argv(0), "-tool") != 0) {
        lines.back().AppendArg(argv[i]);
      }
    }
    for (const kyCmdArgs& line : lines) {
      if (IsSetLine(line)) {
        cmdSystem->BufferCommandArgs(CMD_EXEC_APPEND, line);
      }
    }
    cmdSystem->ExecuteCommandBuffer();
    host.StartEngine(&window);
    for (const kyCmdArgs& line : lines) {
      if (!line.Argc() || IsSetLine(line)) continue;
      if (std::strcmp(line.Argv(0), "-tool") == 0) {
        if (!host.LoadTool(line.Argv(1))) status = 1;
      } else {
        cmdSystem->BufferCommandArgs(CMD_EXEC_APPEND, line);
      }
    }
    cmdSystem->ExecuteCommandBuffer();
    while (!quitRequested && host.NumActiveTools() > 0) {
      host.Frame();
      cmdSystem->ExecuteCommandBuffer();
      std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    ToolHostUI_Unregister();
    host.StopEngine();
  }
  common->EndRedirect();
  gl.Destroy();
  cvarSystem->Shutdown();
  cmdSystem->Shutdown();
  kyLib::ShutDown();
  return status;
}
