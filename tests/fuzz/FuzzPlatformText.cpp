// Fuzz entry for the texts the platform layer and the event loop read from outside: journal
// records, "/proc/cpuinfo" and console input bytes. No input may make them read outside their
// buffers or trust a length from the data.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "corelib/memory/Heap.h"
#include "framework/common/EventLoop.h"
#include "platform/linux/PlatformLocal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0) {
    FILE* stream = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (stream) {
      for (;;) {
        char* record = nullptr;
        int n = kyEventLoop::ReadRecord(stream, &record);
        Mem_Free(record);
        if (n < 0) {
          break;
        }
      }
      fclose(stream);
    }
  }
  const char* text = reinterpret_cast<const char*>(data);
  Sys_ParseCPUInfoMHz(text, static_cast<int>(size));
  std::string terminated(text, size);
  int logical = 0, physical = 0;
  Sys_ParseCPUInfoCounts(terminated.c_str(), logical, physical);

  kyLineAssembler lines;
  size_t at = 0;
  while (at < size) {
    const size_t chunk = size - at < 97 ? size - at : 97;
    if (const char* got = lines.Feed(text + at, static_cast<int>(chunk), false)) {
      for (const char* p = got; *p; p++) {
        if ((static_cast<unsigned char>(*p) < 32 && *p != '\t' && *p != '\n') || *p == 127) {
          abort();  // control bytes never reach a command
        }
      }
      if (std::strlen(got) > static_cast<size_t>(kyLineAssembler::LINE_MAX) * 97) {
        abort();
      }
    }
    at += chunk;
  }
  lines.Feed(nullptr, 0, true);
  if (lines.HasPending()) {
    abort();
  }
  return 0;
}
