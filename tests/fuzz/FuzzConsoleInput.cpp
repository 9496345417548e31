// Fuzz entry for console input: the bytes arrive on standard input (a pipe, read in line mode) and
// are polled into console-line events. Every event must hold whole lines without control bytes
// other than tab, and together no more than what was sent.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "corelib/host/Sys.h"
#include "platform/linux/PlatformLocal.h"
#include "tests/support/TestDoubles.h"

namespace {

bool Bind() {
  kyTestEnv::BindLibrary();
  common = &kyTestEnv::common;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool bound = Bind();
  (void)bound;
  kyTestEnv::Reset();
  if (size > 60000) {
    return 0;  // what a pipe holds without a reader
  }
  int in[2];
  if (pipe(in) != 0) {
    abort();
  }
  if (size > 0 && write(in[1], data, size) != static_cast<ssize_t>(size)) {
    abort();
  }
  close(in[1]);
  const int savedStdin = dup(STDIN_FILENO);
  dup2(in[0], STDIN_FILENO);
  close(in[0]);
  Sys_ResetConsoleInput();

  size_t delivered = 0;
  for (int frame = 0; frame < 8; frame++) {
    Sys_PollConsoleInput();
    while (sysEvent_t* ev = sys->GetEvent()) {
      if (ev->evType == SE_CONSOLE && ev->evPtr) {
        const char* text = static_cast<const char*>(ev->evPtr);
        const size_t length = strnlen(text, static_cast<size_t>(ev->evPtrLength));
        if (length + 1 != static_cast<size_t>(ev->evPtrLength)) {
          abort();
        }
        for (size_t i = 0; i < length; i++) {
          const unsigned char c = static_cast<unsigned char>(text[i]);
          if ((c < 32 && c != '\t' && c != '\n') || c == 127) {
            abort();
          }
        }
        delivered += length;
      }
      sys->FreeEvent(ev);
    }
  }
  if (delivered > size) {
    abort();
  }
  dup2(savedStdin, STDIN_FILENO);
  close(savedStdin);
  Sys_ResetConsoleInput();
  return 0;
}
