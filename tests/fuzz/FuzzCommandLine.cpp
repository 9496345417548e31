// Fuzz entry for the program's command line: the NUL-separated arguments are split into "+" groups,
// the "set" groups applied and every group queued and run through the real command and cvar
// systems. No argument may start a command of its own, read outside a buffer or loop without end.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "corelib/Lib.h"
#include "corelib/host/FileSystem.h"
#include "corelib/host/Sys.h"
#include "framework/commands/CVarSystemLocal.h"
#include "framework/commands/CmdSystemLocal.h"
#include "framework/common/CommonLocal.h"

namespace {

void Sink(int, const char*) {}
char redirect[512];

bool Bind() {
  kyLib::sys = sys;
  kyLib::common = &commonLocal;
  kyLib::cvarSystem = cvarSystem;
  kyLib::fileSystem = fileSystem;
  kyLib::Init();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool bound = Bind();
  (void)bound;
  if (size > 4096) {
    return 0;
  }
  cmdSystemLocal.Init();
  cvarSystemLocal.Init();
  // Commands that write files stay out of the fuzzed set.
  for (const char* name : {"dumpCVars", "htmlCVars", "wikiCVars", "exec"}) {
    cmdSystemLocal.RemoveCommand(name);
  }
  commonLocal.BeginRedirect(redirect, sizeof(redirect), 0, Sink);

  std::vector<std::string> pieces;
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  while (start <= input.size()) {
    size_t end = input.find('\0', start);
    if (end == std::string::npos) {
      end = input.size();
    }
    pieces.push_back(input.substr(start, end - start));
    start = end + 1;
  }
  std::vector<const char*> argv;
  for (const std::string& p : pieces) {
    argv.push_back(p.c_str());
  }
  commonLocal.ParseCommandLine(static_cast<int>(argv.size()), argv.data());
  commonLocal.StartupVariable(nullptr);
  commonLocal.StartupVariable("sys_lang");
  commonLocal.SafeModeRequested();
  commonLocal.QueueStartupGroups();
  for (int i = 0; i < 4 && cmdSystemLocal.BufferedLength(); i++) {
    cmdSystemLocal.ExecuteCommandBuffer(false);
  }
  commonLocal.ParseCommandLine(0, nullptr);

  commonLocal.EndRedirect();
  cvarSystemLocal.Shutdown();
  cmdSystemLocal.Shutdown();
  return 0;
}
