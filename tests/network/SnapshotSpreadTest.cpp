// Ten clients of a dedicated zekt on 127.0.0.1 that join in one frame: the server spreads their
// snapshots over later frames instead of sending them all in the frame they fall in.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "corelib/data/BitMsg.h"
#include "framework/compressors/Compressor_FixedHuffman.h"
#include "network/AsyncNetwork.h"
#include "network/channel/MsgChannel.h"
#include "tests/framework/FrameworkTestEnv.h"
#include "tests/network/PacketPipe.h"
#include "tests/support/NetRig.h"

namespace {

constexpr int CLIENTS = 10;
constexpr int DELAY = 3;

netadr_t ServerAddress(int port) {
  netadr_t a{};
  a.type = NA_IP;
  a.ip[0] = 127;
  a.ip[3] = 1;
  a.port = static_cast<uint16_t>(port);
  return a;
}

// One client by hand: its socket, its channel to the server and the game frames of the snapshots
// it received.
struct kySnapshotCounter {
  kyUdpPeer peer;
  uint16_t gameId = 0;
  int serverGameId = 0;
  int initId = 0;
  kyMsgChannel channel;
  int lastSequence = 0;
  std::vector<int> snapshotFrames;

  // The header of an empty client message of the game init (type 0).
  std::vector<uint8_t> Empty() const {
    std::vector<uint8_t> data(16);
    kyBitMsg msg;
    msg.Init(data.data(), static_cast<int>(data.size()));
    msg.WriteLong(lastSequence);
    msg.WriteByte(initId);
    msg.WriteLong(0);
    msg.WriteBits(0, 3);
    data.resize(msg.GetSize());
    return data;
  }
  void SendEmpty(int port, int time) {
    for (const kyPipePacket& p : SendThrough(channel, Empty(), time)) {
      peer.Send(port, p.bytes);
    }
  }
  // Takes every waiting datagram of the server; the frame of each snapshot is kept.
  void Read(int time) {
    std::vector<uint8_t> bytes;
    while (peer.Receive(bytes, 0)) {
      const size_t size = bytes.size();
      bytes.resize(kyMsgChannel::MAX_MESSAGE_SIZE);
      kyBitMsg msg;
      msg.Init(bytes.data(), static_cast<int>(bytes.size()));
      msg.SetSize(static_cast<int>(size));
      msg.BeginReading();
      if (msg.ReadShort() != serverGameId) {
        continue;
      }
      int sequence = 0;
      if (!channel.ReceiveMessage(channel.GetRemoteAddress(), time, msg, sequence)) {
        continue;
      }
      lastSequence = sequence;
      uint8_t reliable[kyMsgChannel::MAX_MESSAGE_SIZE];
      kyBitMsg r;
      r.Init(reliable, sizeof(reliable));
      while (channel.TakeReliableMessage(r)) {
      }
      msg.ReadByte();
      if (msg.ReadByte() != 3) {
        continue;
      }
      // Both block offsets come first; the command block's plain length is in the two bytes
      // before its start.
      msg.ReadUShort();
      const int offset = msg.ReadUShort();
      const int start = msg.GetReadCount() + offset;
      if (msg.IsReadOverflowed() || start > msg.GetSize()) {
        continue;
      }
      const uint8_t* data = msg.GetReadData();
      const int length = static_cast<int16_t>(data[start - 2] | (data[start - 1] << 8));
      uint8_t plain[64] = {};
      if (length < 12 ||
          kyAsyncNetwork::GetUsercmdCompressor()->DecodeBlock(data + start, msg.GetSize() - start, plain, 12) < 0) {
        continue;
      }
      snapshotFrames.push_back(plain[4] | (plain[5] << 8) | (plain[6] << 16) | (plain[7] << 24));
    }
  }
};

}  // namespace

TEST(SnapshotSpread, TenClientsJoiningInOneFrameHaveTheirSnapshotsSpreadOverLaterFrames) {
  kyFrameworkTestEnv env;
  kyAsyncNetwork::CreateCompressors();
  const std::string base = SamplePackBase();
  const int port = FreeUdpPort();
  auto server = StartDedicatedServer(
      base, port,
      {"+set", "net_serverSnapshotDelay", std::to_string(DELAY), "+set", "net_checkSync", "0", "+spawnServer", "test"});
  ASSERT_TRUE(server->WaitFor("samplegame: map loaded\n")) << server->output;

  // Every challenge, then every connect, sent back to back so that the server takes them in one
  // packet wait.
  std::vector<std::unique_ptr<kySnapshotCounter>> clients;
  for (int i = 0; i < CLIENTS; i++) {
    clients.push_back(std::make_unique<kySnapshotCounter>());
    clients.back()->gameId = static_cast<uint16_t>(300 + i);
  }
  std::vector<uint32_t> challenges(CLIENTS);
  for (auto& c : clients) {
    c->peer.Send(port, kyRequestBytes("challenge").Short(c->gameId).Short(c->gameId + 1000).Byte(0).bytes);
  }
  for (int i = 0; i < CLIENTS; i++) {
    std::vector<uint8_t> reply;
    ASSERT_TRUE(clients[i]->peer.Receive(reply, 5000)) << server->output;
    ASSERT_EQ(ReplyCommand(reply), "challengeResponse");
    challenges[i] = LongAt(reply, 2 + 18);
    clients[i]->serverGameId = static_cast<int16_t>(LongAt(reply, 2 + 18 + 4) & 0xFFFF);
  }
  for (int i = 0; i < CLIENTS; i++) {
    kySnapshotCounter& c = *clients[i];
    kyRequestBytes connect("connect");
    connect.Long(0x000C0013).Short(2).Long(0).Long(challenges[i]).Short(c.gameId).Short(c.gameId + 1000).Long(0);
    c.peer.Send(port, connect.Byte(0).Byte(0).bytes);
  }
  for (auto& c : clients) {
    std::vector<uint8_t> reply;
    do {
      ASSERT_TRUE(c->peer.Receive(reply, 5000)) << server->output;
    } while (ReplyCommand(reply) != "connectResponse");
    const size_t fields = 2 + std::string("connectResponse").size() + 1;
    c->initId = reply[fields + 8];
    c->channel.Setup(ServerAddress(port), c->gameId);
  }
  // All enter the game at once; from then on they answer every 100 ms, which acknowledges what
  // the server sent.
  for (int t = 0; t <= 8000; t += 20) {
    for (auto& c : clients) {
      if (t % 100 == 0) {
        c->SendEmpty(port, t);
      }
      c->Read(t);
    }
    usleep(20 * 1000);
    if (t % 1000 == 0) {
      server->WaitFor("\x01", 1, server->output.size());  // keeps its output pipe from filling
    }
  }
  server->Signal(SIGTERM);
  server->Wait();

  // Per game frame, the clients that got a snapshot of it.
  std::map<int, int> perFrame;
  for (auto& c : clients) {
    ASSERT_GT(c->snapshotFrames.size(), 20u) << server->output;
    for (int frame : c->snapshotFrames) {
      perFrame[frame]++;
    }
  }
  const int first = perFrame.begin()->first;
  EXPECT_GE(perFrame.begin()->second + std::next(perFrame.begin())->second, CLIENTS - 1)
      << "the clients' first snapshots fall together";
  // A client's snapshots are never closer than the delay allows, and one frame closer only when
  // the server moved it to an earlier frame; no two moves lie within the delay of one another. (A
  // server held up by the machine may send later, never earlier.)
  std::vector<int> moves;
  for (auto& c : clients) {
    for (size_t k = 1; k < c->snapshotFrames.size(); k++) {
      const int gap = c->snapshotFrames[k] - c->snapshotFrames[k - 1];
      EXPECT_GE(gap, DELAY - 1);
      if (gap == DELAY - 1) {
        moves.push_back(c->snapshotFrames[k - 1]);
      }
    }
  }
  std::sort(moves.begin(), moves.end());
  EXPECT_FALSE(moves.empty());
  for (size_t k = 1; k < moves.size(); k++) {
    EXPECT_GT(moves[k] - moves[k - 1], DELAY) << "moves at frames " << moves[k - 1] << " and " << moves[k];
  }
  // Once spread, the frames that send snapshots send at most four (ten clients over three
  // frames); a frame the server ran late may gather two frames' clients now and then.
  int sending = 0;
  int spread = 0;
  for (const auto& [frame, count] : perFrame) {
    if (frame > first + 120) {
      sending++;
      spread += count <= 4 ? 1 : 0;
    }
  }
  ASSERT_GT(sending, 20);
  EXPECT_GE(spread * 4, sending * 3) << spread << " of " << sending << " frames with at most four snapshots";
  kyAsyncNetwork::FreeCompressors();
}
