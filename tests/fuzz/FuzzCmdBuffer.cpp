// Fuzz entry for command-buffer text: line splitting, quotes, aliases, cvar reads and sets, wait,
// vstr nesting and the listings, through the real command and cvar systems. Each NUL-separated
// piece is buffered in the mode its first byte picks; nothing may read or write outside a buffer
// or loop without end.
#include <cstddef>
#include <cstdint>
#include <string>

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

void Start() {
  static bool bound = Bind();
  (void)bound;
  cmdSystemLocal.Init();
  cvarSystemLocal.Init();
  // Commands that write files stay out of the fuzzed set.
  for (const char* name : {"dumpCVars", "htmlCVars", "wikiCVars", "exec"}) {
    cmdSystemLocal.RemoveCommand(name);
  }
  cmdSystemLocal.AddAlias("al", "echo alias");
  commonLocal.BeginRedirect(redirect, sizeof(redirect), 0, Sink);
}

void Stop() {
  commonLocal.EndRedirect();
  cvarSystemLocal.Shutdown();
  cmdSystemLocal.Shutdown();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Start();
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  while (start <= input.size()) {
    size_t end = input.find('\0', start);
    if (end == std::string::npos) {
      end = input.size();
    }
    std::string piece = input.substr(start, end - start);
    int mode = piece.empty() ? 2 : static_cast<unsigned char>(piece[0]) % 4;
    if (mode == 3) {
      kyCmdArgs args;
      args.TokenizeString(piece.c_str(), false, false);
      cmdSystemLocal.BufferCommandArgs(CMD_EXEC_APPEND, args);
    } else {
      cmdSystemLocal.BufferCommandText(static_cast<kyCmdExecMode>(mode), piece.c_str());
    }
    cmdSystemLocal.ExecuteCommandBuffer(true);
    start = end + 1;
  }
  // Whatever a wait held back runs now.
  for (int i = 0; i < 4 && cmdSystemLocal.BufferedLength(); i++) {
    cmdSystemLocal.ExecuteCommandBuffer(false);
  }
  Stop();
  return 0;
}
