// A hostile second client of a running server and client pair on 127.0.0.1: it completes the
// handshake, then sends malformed packets on its own channels and junk from other addresses.
// The server keeps serving, the real client keeps playing, and the hostile one is dropped or
// ignored.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "corelib/data/BitMsg.h"
#include "corelib/data/Dict.h"
#include "network/AsyncNetwork.h"
#include "network/channel/MsgChannel.h"
#include "tests/framework/FrameworkTestEnv.h"
#include "tests/network/PacketPipe.h"
#include "tests/support/NetRig.h"

namespace {

constexpr uint16_t GAME_ID = 41;
constexpr uint16_t VOICE_ID = 42;

std::vector<uint8_t> Bytes(const kyBitMsg& msg) { return std::vector<uint8_t>(msg.GetReadData(), msg.GetReadData() + msg.GetSize()); }

// A channel of the hostile client whose packets go out through its UDP socket.
struct kyHostileChannel {
  kyHostileChannel(kyUdpPeer& peer, int serverPort, uint16_t id) : peer(peer), serverPort(serverPort) {
    netadr_t server{};
    server.type = NA_IP;
    server.ip[0] = 127;
    server.ip[3] = 1;
    server.port = static_cast<uint16_t>(serverPort);
    channel.Setup(server, id);
  }
  void Reliable(const std::vector<uint8_t>& bytes) { QueueReliable(channel, bytes); }
  void Send(const std::vector<uint8_t>& unreliable) {
    for (const kyPipePacket& p : SendThrough(channel, unreliable)) {
      peer.Send(serverPort, p.bytes);
    }
  }
  kyUdpPeer& peer;
  int serverPort;
  kyMsgChannel channel;
};

std::vector<uint8_t> Random(std::mt19937& rng, size_t size) {
  std::vector<uint8_t> out(size);
  for (uint8_t& b : out) {
    b = static_cast<uint8_t>(rng());
  }
  return out;
}

// A raw sequenced packet of the channel: its identifier, a sequence, then the bytes.
std::vector<uint8_t> Raw(uint16_t id, uint32_t sequence, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> out = {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8)};
  for (int i = 0; i < 4; i++) {
    out.push_back(static_cast<uint8_t>(sequence >> (8 * i)));
  }
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// Reads what the process printed so far, so that its output pipe never fills and stops it.
void Drain(ZektProcess& p) { p.WaitFor("\x01", 20, p.output.size()); }

}  // namespace

TEST(HostileClient, MalformedPacketsOnItsOwnChannelsNeitherStopTheServerNorTouchTheOthers) {
  kyFrameworkTestEnv env;
  kyAsyncNetwork::CreateCompressors();
  const std::string base = SamplePackBase();
  const int port = FreeUdpPort();
  auto server = StartDedicatedServer(base, port, {"+set", "net_checkSync", "0", "+spawnServer", "test"});
  ASSERT_TRUE(server->WaitFor("samplegame: map loaded\n")) << server->output;
  auto client = StartClient(base, "127.0.0.1:" + std::to_string(port), {"+set", "sg_walk", "1"});
  ASSERT_TRUE(client->WaitFor("received first snapshot, gameInitId = ", 30000)) << client->output;

  // The hostile client's handshake, by hand.
  kyUdpPeer hostile;
  hostile.Send(port, kyRequestBytes("challenge").Short(GAME_ID).Short(VOICE_ID).Byte(0).bytes);
  std::vector<uint8_t> reply;
  ASSERT_TRUE(hostile.Receive(reply, 30000));
  ASSERT_EQ(ReplyCommand(reply), "challengeResponse");
  const uint32_t challenge = LongAt(reply, 2 + 18);
  kyRequestBytes connect("connect");
  connect.Long(0x000C0013).Short(2).Long(0).Long(challenge).Short(GAME_ID).Short(VOICE_ID).Long(16000).Byte(0).Byte(0);
  hostile.Send(port, connect.bytes);
  do {
    ASSERT_TRUE(hostile.Receive(reply, 30000)) << server->output;
  } while (ReplyCommand(reply) != "connectResponse");

  std::mt19937 rng(1234);
  kyHostileChannel game(hostile, port, GAME_ID);
  kyHostileChannel voice(hostile, port, VOICE_ID);
  uint32_t sequence = 1000;
  const auto header = [](int initId, int type) {
    std::vector<uint8_t> h = {0, 0, 0, 0, static_cast<uint8_t>(initId), 0, 0, 0, 0};
    h.push_back(static_cast<uint8_t>(type));  // the 3-bit type in the low bits of the next byte
    return h;
  };
  // First well-formed packets whose messages are junk, while the channel's own sequences are
  // the newest the server has seen.
  for (int round = 0; round < 20; round++) {
    // Well-formed packets whose messages are junk: every reliable number, user commands, user
    // information far too large, voice.
    for (int id = 0; id < 12; id++) {
      if (id == 3) {
        continue;  // the leave itself
      }
      std::vector<uint8_t> r = Random(rng, rng() % 60);
      r.insert(r.begin(), static_cast<uint8_t>(id));
      game.Reliable(r);
    }
    std::vector<uint8_t> cmds = header(rng() % 256, 2);
    std::vector<uint8_t> junk = Random(rng, 100);
    cmds.insert(cmds.end(), junk.begin(), junk.end());
    game.Send(cmds);
    voice.Reliable(Random(rng, 30));
    voice.Send(Random(rng, 200));
    Drain(*server);
  }
  kyDict huge;
  for (int i = 0; i < 100; i++) {
    huge.Set(("key" + std::to_string(i)).c_str(), std::string(40, 'v').c_str());
  }
  std::vector<uint8_t> infoData(kyMsgChannel::MAX_MESSAGE_SIZE);
  kyBitMsg info;
  info.Init(infoData.data(), static_cast<int>(infoData.size()));
  info.WriteByte(2);
  info.WriteDeltaDict(huge, nullptr);
  game.Reliable(Bytes(info));
  game.Send(header(0, 0));
  sequence = 100000;
  for (int round = 0; round < 20; round++) {
    // Random bodies and truncated headers on both identifiers.
    for (int i = 0; i < 20; i++) {
      hostile.Send(port, Raw(GAME_ID, sequence++, Random(rng, rng() % 200)));
      hostile.Send(port, Raw(VOICE_ID, sequence++, Random(rng, rng() % 200)));
      std::vector<uint8_t> cut = Raw(GAME_ID, sequence++, {});
      cut.resize(rng() % cut.size());
      hostile.Send(port, cut);
    }
    // A reliable block longer than the packet; fragments of illegal lengths and out of place.
    hostile.Send(port, Raw(GAME_ID, sequence++, {0xFF, 0xFF, 1, 2, 3}));
    for (int16_t start : {0, 1300, 5, -1, 32000}) {
      for (int16_t length : {0, 1300, 1301, -5, 32767}) {
        std::vector<uint8_t> frag = Raw(GAME_ID, (sequence++) | 0x80000000u, {});
        frag.push_back(static_cast<uint8_t>(start));
        frag.push_back(static_cast<uint8_t>(start >> 8));
        frag.push_back(static_cast<uint8_t>(length));
        frag.push_back(static_cast<uint8_t>(length >> 8));
        std::vector<uint8_t> junk = Random(rng, 40);
        frag.insert(frag.end(), junk.begin(), junk.end());
        hostile.Send(port, frag);
      }
    }
    // Junk from other senders.
    kyUdpPeer stranger;
    for (int i = 0; i < 10; i++) {
      stranger.Send(port, Random(rng, rng() % 300));
      // Identifiers past 15 bits, which no channel has: a stranger on the same address that hit a
      // real client's identifier would take its channel over, as the protocol has it.
      stranger.Send(port, Raw(static_cast<uint16_t>(0x8000 | rng()), sequence++, Random(rng, 50)));
    }
    Drain(*server);
    Drain(*client);
  }
  // A flood.
  for (int i = 0; i < 3000; i++) {
    hostile.Send(port, Raw(GAME_ID, sequence++, Random(rng, 64)));
    if (i % 100 == 0) {
      Drain(*server);
    }
  }

  // The server still answers, the real player still moves, nobody else was dropped.
  for (int i = 0; i < 25; i++) {
    Drain(*server);
    Drain(*client);
  }
  // The flood may still fill the server's socket when the request comes, and a full socket drops
  // it, as it would any datagram: the request is sent again each second, as a client would, for
  // up to a minute on a loaded machine.
  kyUdpPeer status;
  bool answered = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!answered && std::chrono::steady_clock::now() < deadline) {
    status.Send(port, kyRequestBytes("getStatus").Long(1).Long(2).bytes);
    while (!answered && status.Receive(reply, 1000)) {
      answered = ReplyCommand(reply) == "statusResponse";
    }
    Drain(*server);
    Drain(*client);
  }
  EXPECT_TRUE(answered) << server->output;
  // The player walks on: its position grows on both sides, however slowly a loaded machine runs
  // the frames.
  const long before = PlayerPosition(*client, 0);
  long after = before;
  while (after <= before && std::chrono::steady_clock::now() < deadline + std::chrono::seconds(30)) {
    for (int i = 0; i < 25; i++) {
      Drain(*server);
      Drain(*client);
    }
    after = PlayerPosition(*client, 0);
  }
  EXPECT_GT(after, before);
  EXPECT_GT(PlayerPosition(*server, 0), before);
  EXPECT_EQ(server->output.find("client 0 #"), std::string::npos) << server->output;
  EXPECT_EQ(client->output.find("samplegame: message 0 "), std::string::npos) << client->output;

  client->Signal(SIGTERM);
  client->Wait();
  server->Signal(SIGTERM);
  EXPECT_EQ(server->Wait(), 0) << server->output;
  EXPECT_EQ(server->output.find("ERROR:"), std::string::npos) << server->output;
  kyAsyncNetwork::FreeCompressors();
}
