// Fuzz entry for voice: each input is a run of chunks (a flag byte, a 16-bit length, the bytes):
// a reliable or unreliable message of a connected client's voice channel (the setup message and
// the server's voice block), or a client-to-server block or a server-to-client block read by a
// stream directly. What was read is then decoded and mixed. No input may read outside its
// message, leak a pooled packet or reach an error of the common object.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "corelib/data/BitMsg.h"
#include "network/voice/VoIPManager.h"
#include "tests/network/ClientFixture.h"
#include "tests/support/TestDoubles.h"

namespace {

kyClientFixture* Fixture() {
  static kyClientFixture* fixture = (kyTestEnv::BindLibraryOnce(), new kyClientFixture);
  return fixture;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kyClientFixture* f = Fixture();
  f->Reset();
  voipManager->Reset();
  const int pooled = Speex_PacketsInUse();
  try {
    f->Connect(5);
    kyMsgChannel serverVoice;
    serverVoice.Setup(kyClientFixture::ClientAddress(), 22);
    zuSpeexStream stream;
    size_t at = 0;
    while (at + 3 <= size) {
      const int flags = data[at];
      const size_t length = data[at + 1] | (data[at + 2] << 8);
      at += 3;
      const std::vector<uint8_t> body(data + at, data + at + (length < size - at ? length : size - at));
      at += body.size();
      kyBitMsg msg;
      msg.InitRead(body.data(), static_cast<int>(body.size()));
      msg.SetSize(static_cast<int>(body.size()));
      switch (flags & 3) {
        case 0:
          ::QueueReliable(serverVoice, body);
          for (const kyPipePacket& p : SendThrough(serverVoice, {0, 0, 0, 0})) f->Receive(p.bytes);
          break;
        case 1:
          for (const kyPipePacket& p : SendThrough(serverVoice, body)) f->Receive(p.bytes);
          break;
        case 2:
          stream.ReadQueuedPackets(msg, (flags & 4) ? -1 : (flags >> 3));
          break;
        default:
          stream.ReadRelayPackets(msg);
          break;
      }
    }
    std::vector<float> out(4096 * 2);
    for (int i = 0; i < 8 && voipManager->MixVoice(out.data(), 2, 4096, 1.0f) > 0; i++) {
    }
    stream.Clear();
    voipManager->Reset();
  } catch (...) {
    abort();
  }
  if (Speex_PacketsInUse() != pooled) abort();
  return 0;
}
