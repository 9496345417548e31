// Fuzz entry for a spawned server with one client in game: each input is a run of chunks (a flag
// byte, a 16-bit length, the bytes), each one datagram from the client's address or another one,
// or a reliable or unreliable message the client's own game or voice channel sends, so that the
// input reaches the server's message handling through well-formed packets as well as raw ones.
// No input may read outside a datagram, reach an error of the common object or stop the server.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "corelib/data/BitMsg.h"
#include "network/AsyncNetwork.h"
#include "tests/support/TestDoubles.h"
#include "tests/network/ServerFixture.h"

namespace {

constexpr uint16_t CLIENT_PORT = 27001;
constexpr int CLIENT = 2;

struct kyFuzzServer : kyServerFixture {
  kyFuzzServer() {
    kyAsyncNetwork::CreateCompressors();
    server->Spawn("test");
    if (!server->IsActive()) {
      std::abort();
    }
  }
  // The client back in game with fresh channels on both ends.
  void Reset() {
    kyServerClient& cl = server->GetClient(CLIENT);
    cl.gameChannel.Setup(kyLoopback(CLIENT_PORT), server->GetGameChannelId());
    cl.voiceChannel.Setup(kyLoopback(CLIENT_PORT), server->GetVoiceChannelId());
    cl.Init(100, "localhost", 200, "Player", 0, 0, server->GetServerTime(), server->GetGameFrame(), false);
    cl.state = SCS_INGAME;
    game.Setup(kyLoopback(27733), 100);
    voice.Setup(kyLoopback(27733), 200);
  }
  void SendFromClient(kyMsgChannel& channel, const std::vector<uint8_t>& unreliable) {
    for (const kyPipePacket& p : SendThrough(channel, unreliable)) {
      Send(p.bytes, kyLoopback(CLIENT_PORT));
    }
  }
  kyMsgChannel game;
  kyMsgChannel voice;
};

kyFuzzServer* Fixture() {
  static kyFuzzServer* fixture = (kyTestEnv::BindLibraryOnce(), new kyFuzzServer);
  return fixture;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kyFuzzServer* f = Fixture();
  f->Reset();
  try {
    size_t at = 0;
    while (at + 3 <= size) {
      const int flags = data[at];
      const size_t length = data[at + 1] | (data[at + 2] << 8);
      at += 3;
      const std::vector<uint8_t> body(data + at, data + at + (length < size - at ? length : size - at));
      at += body.size();
      kyMsgChannel& channel = (flags & 4) ? f->voice : f->game;
      switch (flags & 3) {
        case 0:
          f->Send(body, kyLoopback(CLIENT_PORT));
          break;
        case 1:
          f->Send(body, kyLoopback(static_cast<uint16_t>(28000 + (flags >> 3)), static_cast<uint8_t>(2 + (flags >> 3))));
          break;
        case 2:
          QueueReliable(channel, body);
          break;
        default:
          f->SendFromClient(channel, body);
          break;
      }
      if (!f->server->IsActive()) {
        std::abort();
      }
    }
  } catch (...) {
    std::abort();  // no datagram may raise an error
  }
  f->env.Take();
  return 0;
}
