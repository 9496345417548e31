// Fuzz entry for the download server's request reader: any text of at most 4095 bytes (the most
// a connection may send) is read or refused without reading past its terminator; a path it reads
// carries no backslash, and one it passes as harmless holds no control character and no ".."
// component.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "network/download/DownloadServer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4095) size = 4095;
  // Exactly as long as the input, so a read past its end lands outside the heap block.
  char* text = static_cast<char*>(malloc(size + 1));
  std::memcpy(text, data, size);
  text[size] = '\0';
  httpRequestLine_t request;
  if (kyDownloadServer::ReadRequestLine(text, request)) {
    if (std::strncmp(text, "GET ", 4) != 0 || std::strchr(request.path, '\\')) abort();
    if (std::strlen(request.version) >= sizeof(request.version)) abort();
    if (!request.hostile) {
      for (const char* p = request.path; *p; p++) {
        if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F) abort();
      }
      if (std::strstr(request.path, "/../") || std::strncmp(request.path, "../", 3) == 0) abort();
      const size_t n = std::strlen(request.path);
      if (std::strcmp(request.path, "..") == 0 || (n >= 3 && std::strcmp(request.path + n - 3, "/..") == 0)) abort();
    }
  }
  free(text);
  return 0;
}
