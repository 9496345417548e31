// Fuzz entry for address texts: any bytes parse or fail without reading past the text, and an
// address that parses prints to a text that parses back to the same address.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "corelib/Lib.h"
#include "corelib/host/Common.h"
#include "platform/linux/Net.h"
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
  // The parser sees a terminated text exactly as long as the input, so any read past its end
  // lands outside the heap block.
  char* text = static_cast<char*>(malloc(size + 1));
  memcpy(text, data, size);
  text[size] = '\0';

  netadr_t adr;
  // Never resolve: arbitrary names must not reach the name resolver.
  // Loopback prints as "localhost", which only a resolving parse turns back into an address.
  if (Sys_StringToNetAdr(text, &adr, false) && adr.type == NA_IP) {
    std::string printed = Sys_NetAdrToString(adr);
    netadr_t back;
    if (!Sys_StringToNetAdr(printed.c_str(), &back, false) || back.type != adr.type ||
        memcmp(back.ip, adr.ip, 4) != 0 || back.port != adr.port) {
      abort();
    }
  }
  uint8_t ip[4];
  uint16_t port;
  Sys_ParseNetAddress(text, false, ip, &port);
  free(text);
  return 0;
}
