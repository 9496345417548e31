// Fuzz entry for a connected client: each input is a run of chunks (a flag byte, a 16-bit length,
// the bytes), each one datagram from the server's address or another one, a reliable or
// unreliable message of the server's game channel, or a snapshot whose two blocks the chunk
// holds, so that the input reaches the client's message handling through well-formed packets as
// well as raw ones. A chunk of kind 5 is a datagram to a client still connecting that awaits a
// download answer: pure lists, download answers and the download steps they lead to; one of kind 6
// is an update server's reply to an update check awaiting it, and the check's next steps. No input may
// read outside a datagram or reach an error of the common object.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "corelib/data/BitMsg.h"
#include "network/AsyncNetwork.h"
#include "network/front/NetCVars.h"
#include "network/update/UpdateCheck.h"
#include "tests/support/TestDoubles.h"
#include "tests/network/ClientFixture.h"

// An update check that waits for the reply of the server at that address.
struct kyUpdateCheckTestPeer {
  static void AwaitReply(kyUpdateCheck& c, const netadr_t& server) {
    c.resolved = true;
    c.resolvedFor = kyStr(net_updateServer.GetString()) + " " + net_updateServerIP.GetString();
    c.serverAddress = server;
    c.state = UPDATE_WAITING;
    c.replyDeadline = c.Milliseconds() + 15000;
  }
  static void Idle(kyUpdateCheck& c) { c.state = UPDATE_IDLE; }
};

namespace {

// A pure server's list always finds two packs missing; pack downloads cannot be opened.
struct kyMissingPacks : kyFileSystem {
  int SetPureServerChecksums(const int*, int, int missing[MAX_PURE_PAKS], int* missingGameCode, const char*) override {
    missing[0] = 0x2222;
    missing[1] = 0x3333;
    missing[2] = 0;
    *missingGameCode = 0;
    return PURE_REPLY_MISSING;
  }
};

kyClientFixture* Fixture() {
  static kyClientFixture* fixture = (kyTestEnv::BindLibraryOnce(), new kyClientFixture);
  return fixture;
}

// The chunk's first byte says where the rest splits into the entity block and the command block.
std::vector<uint8_t> SnapshotOf(int initId, const std::vector<uint8_t>& body) {
  if (body.empty()) {
    return Snapshot(initId, {}, {});
  }
  const size_t split = 1 + body[0] % body.size();
  return Snapshot(initId, std::vector<uint8_t>(body.begin() + 1, body.begin() + split),
                  std::vector<uint8_t>(body.begin() + split, body.end()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kyClientFixture* f = Fixture();
  f->Reset();
  static kyMissingPacks packs;
  static kyFileSystem noFiles;  // no installer is ever found or written
  kyFileSystem* savedFiles = fileSystem;
  try {
    f->Connect(5);
    size_t at = 0;
    while (at + 3 <= size) {
      const int flags = data[at];
      const size_t length = data[at + 1] | (data[at + 2] << 8);
      at += 3;
      const std::vector<uint8_t> body(data + at, data + at + (length < size - at ? length : size - at));
      at += body.size();
      switch (flags & 7) {
        case 0:
          f->Receive(body);
          break;
        case 1:
          f->Receive(body, kyLoopback(static_cast<uint16_t>(28000 + (flags >> 3)), 9));
          break;
        case 2:
          f->QueueReliable(body);
          break;
        case 3:
          f->ReceiveFromServer({}, body);
          break;
        case 5:
          kyAsyncClientTestPeer::SetState(*f->client, CS_CONNECTING, kyClientFixture::ServerAddress());
          kyAsyncClientTestPeer::AwaitDownloadInfo(*f->client, 77, {0x2222, 0x3333});
          fileSystem = &packs;
          f->Receive(body);
          for (int i = 0; i < 3; i++) kyAsyncClientTestPeer::HandleDownloads(*f->client);
          fileSystem = savedFiles;
          break;
        case 6:
          kyUpdateCheckTestPeer::AwaitReply(*updateCheck, kyClientFixture::ServerAddress());
          fileSystem = &noFiles;
          f->Receive(body);
          for (int i = 0; i < 4; i++) updateCheck->RunFrame();
          kyUpdateCheckTestPeer::Idle(*updateCheck);
          fileSystem = savedFiles;
          break;
        default:
          if (body.size() <= 30000) {
            f->ReceiveFromServer({}, SnapshotOf(5, body));
          }
          break;
      }
    }
  } catch (...) {
    std::abort();  // nothing a server sends may raise an error
  }
  fileSystem = savedFiles;
  f->env.Take();
  return 0;
}
