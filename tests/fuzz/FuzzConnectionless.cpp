// Fuzz entry for a spawned dedicated server's datagram intake: every input is one datagram from
// one of a few loopback senders, handed to the server as its port would (connectionless requests
// to ConnectionlessMessage, anything else to the sequenced dispatch). No input may read outside
// the datagram, reach an error of the common object or stop the server.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tests/network/ServerFixture.h"

namespace {

kyServerFixture* SpawnedServer() {
  static kyServerFixture* fixture = [] {
    auto* f = new kyServerFixture;
    f->server->Spawn("test");
    if (!f->server->IsActive()) {
      std::abort();
    }
    return f;
  }();
  return fixture;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kyServerFixture* f = SpawnedServer();
  const std::vector<uint8_t> bytes(data, data + size);
  // A few senders, so repeated challenges and the limiter see more than one address.
  const uint8_t sender = static_cast<uint8_t>(1 + (size & 3));
  try {
    f->Send(bytes, kyLoopback(static_cast<uint16_t>(27000 + sender), sender));
  } catch (...) {
    std::abort();  // no datagram may raise an error
  }
  if (!f->server->IsActive()) {
    std::abort();
  }
  f->env.Take();
  return 0;
}
