// Fuzz entry for the server-information body a scanning client reads: byte 0 picks the kind
// (info, status, extended), the rest is the body. No input may read outside it or keep more
// than 32 players.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "corelib/data/BitMsg.h"
#include "corelib/host/Common.h"
#include "tests/support/TestDoubles.h"
#include "zunet/ServerInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kyTestEnv::BindLibraryOnce();
  common = &kyTestEnv::common;
  if (size < 1) {
    return 0;
  }
  kyTestEnv::Reset();
  // The body in a block of exactly its size, so a read past it lands outside the heap block.
  std::vector<uint8_t> body(data + 1, data + size);
  kyBitMsg msg;
  msg.InitRead(body.data(), static_cast<int>(body.size()));
  msg.SetSize(static_cast<int>(body.size()));
  msg.BeginReading();
  zuServerInfo info;
  try {
    const bool read = ReadServerInfo(msg, data[0] % 3, info);
    // The walk the service thread uses judges every body as the full reader does.
    msg.BeginReading();
    if (IsWholeServerInfo(msg, data[0] % 3) != read) {
      std::abort();
    }
  } catch (...) {
    std::abort();  // a hostile reply may not raise an error
  }
  if (info.players.Num() > 32) {
    std::abort();
  }
  return 0;
}
