// Fuzz entry for the raw terminal's byte handling: any typed bytes, escape sequences included,
// must leave the input line and the history within their bounds.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/linux/RawTerminal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static kyRawTerminal* term = new kyRawTerminal;
  static int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  int in[2];
  if (pipe2(in, O_NONBLOCK | O_CLOEXEC) != 0) {
    return 0;
  }
  // TAB completes against the command and cvar systems, which this entry does not start.
  std::vector<uint8_t> bytes(data, data + (size < 60000 ? size : 60000));
  for (uint8_t& b : bytes) {
    if (b == '\t') {
      b = ' ';
    }
  }
  if (!bytes.empty() && write(in[1], bytes.data(), bytes.size()) < 0) {
    close(in[0]);
    close(in[1]);
    return 0;
  }
  term->Attach(in[0], devNull);
  term->SetActive(true);
  for (size_t calls = 0; calls <= bytes.size(); calls++) {
    const char* line = term->ReadInput();
    if (line && strlen(line) >= MAX_EDIT_LINE) {
      __builtin_trap();
    }
  }
  if (strlen(term->InputLine().GetBuffer()) >= MAX_EDIT_LINE) {
    __builtin_trap();
  }
  close(in[0]);
  close(in[1]);
  return 0;
}
