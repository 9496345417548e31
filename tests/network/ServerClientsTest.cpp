// The server's side of connected clients: what their messages may make it do, dropping them, and
// the user commands it keeps of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corelib/data/BitMsg.h"
#include "corelib/data/Dict.h"
#include "network/AsyncNetwork.h"
#include "network/server/AsyncServer.h"
#include "tests/network/ServerFixture.h"

namespace {

struct kyLeavingGame : kyRecordingServerGame {
  std::vector<int> gone;
  bool bigSnapshot = false;  // 3000 bytes that do not code smaller
  void WriteSnapshot(int, int, kyBitMsg& entityMsg, kyBitMsg&) override {
    uint32_t s = 5;
    for (int i = 0; bigSnapshot && i < 3000; i++) {
      s = s * 1664525u + 1013904223u;
      entityMsg.WriteByte(static_cast<int>(s >> 24));
    }
  }
  void ClientGone(int n, const wchar_t* reason) override {
    if (reason) gone.push_back(n);
  }
  void WriteUserInfo(kyBitMsg& msg, const kyDict& info) override { msg.WriteDeltaDict(info, nullptr); }
};

struct ClientsFixture : kyServerFixture {
  ClientsFixture() {
    env.Use(net_verbose);
    kyAsyncNetwork::CreateCompressors();
    leaving.trace = &trace;
    commonLocal.SetGame(&leaving);
    server->Spawn("test");
  }
  ~ClientsFixture() {
    commonLocal.SetGame(&game);
    kyAsyncNetwork::FreeCompressors();
  }
  // Record n in game for a client at 127.0.0.1:port.
  kyServerClient& InGame(int n, uint16_t port) {
    kyServerClient& cl = server->GetClient(n);
    cl.gameChannel.Setup(kyLoopback(port), server->GetGameChannelId());
    cl.Init(100 + n, "guid", 200 + n, "name", 0, 0, server->GetServerTime(), 0, false);
    cl.state = SCS_INGAME;
    return cl;
  }
  // Client n's game channel sends the reliable message with an empty unreliable one; the server
  // takes each of its packets.
  void SendFromClient(int n, uint16_t port, const kyBitMsg& reliable) {
    kyMsgChannel& channel = clientChannels[n];
    if (channel.GetId() != 100 + n) {
      channel.Setup(kyLoopback(27733), 100 + n);
    }
    channel.SendReliableMessage(reliable);
    const std::vector<uint8_t> header = {0, 0, 0, 0, static_cast<uint8_t>(server->GetGameInitId()), 0, 0, 0, 0, 0};
    for (const kyPipePacket& p : SendThrough(channel, header)) {
      Send(p.bytes, kyLoopback(port));
    }
  }

  kyLeavingGame leaving;
  kyMsgChannel clientChannels[32];
};

std::vector<uint8_t> Filler(int size) { return std::vector<uint8_t>(size, 0x42); }

void QueueReliable(kyServerClient& cl, const std::vector<uint8_t>& bytes) {
  kyBitMsg msg;
  msg.InitRead(bytes.data(), static_cast<int>(bytes.size()));
  msg.SetSize(static_cast<int>(bytes.size()));
  ASSERT_TRUE(cl.gameChannel.SendReliableMessage(msg));
}

}  // namespace

// A drop notice that overflows another client's queue drops that client as well, but the first
// one is already a zombie: nobody is dropped twice and the game hears each leave once.
TEST(ServerClients, ADropNoticeThatOverflowsAnotherClientDropsEachClientOnce) {
  ClientsFixture f;
  kyServerClient& first = f.InGame(1, 7001);
  kyServerClient& full = f.InGame(2, 7002);
  kyServerClient& other = f.InGame(3, 7003);
  // Room for less than a notice.
  while (full.gameChannel.GetReliableSendUsedBytes() < kyMsgQueue::RING_SIZE - 600) {
    QueueReliable(full, Filler(500));
  }
  QueueReliable(full, Filler(kyMsgQueue::RING_MASK - full.gameChannel.GetReliableSendUsedBytes() - 8 - 5));
  f.server->DropClient(first, "kicked", false);
  EXPECT_EQ(first.state, SCS_ZOMBIE);
  EXPECT_EQ(full.state, SCS_ZOMBIE);
  EXPECT_EQ(other.state, SCS_INGAME);
  EXPECT_EQ(f.leaving.gone, (std::vector<int>{2, 1}));
  EXPECT_NE(f.env.Take().find("client 2 ###engine/disconnect/reliableoverflow###\n"), std::string::npos);
}

// User information goes to every other client's queue: one past the bounds drops its sender,
// with a reason in plain text, and leaves the others in game.
TEST(ServerClients, UserInformationPastItsBoundsDropsOnlyItsSender) {
  struct Case {
    const char* what;
    int pairs;
    int keyLength;
    int valueLength;
    bool dropped;
  } cases[] = {
      {"a usual one", 10, 12, 20, false},
      {"too many pairs", MAX_USERINFO_PAIRS + 1, 4, 4, true},
      {"a key too long", 1, MAX_USERINFO_KEY + 1, 4, true},
      {"a value too long", 1, 8, MAX_USERINFO_VALUE + 1, true},
      {"too many bytes in all", 40, 20, 60, true},
  };
  for (const Case& c : cases) {
    ClientsFixture f;
    kyServerClient& sender = f.InGame(1, 7001);
    kyServerClient& listener = f.InGame(2, 7002);
    kyDict info;
    for (int i = 0; i < c.pairs; i++) {
      std::string key = "k" + std::to_string(i);
      key.resize(std::max<size_t>(key.size(), c.keyLength), 'k');
      info.Set(key.c_str(), std::string(c.valueLength, 'v').c_str());
    }
    uint8_t data[kyMsgChannel::MAX_MESSAGE_SIZE];
    kyBitMsg msg;
    msg.Init(data, sizeof(data));
    msg.WriteByte(2);
    msg.WriteDeltaDict(info, nullptr);
    f.env.Take();
    f.SendFromClient(1, 7001, msg);
    const std::string printed = f.env.Take();
    EXPECT_EQ(sender.state, c.dropped ? SCS_ZOMBIE : SCS_INGAME) << c.what;
    EXPECT_EQ(listener.state, SCS_INGAME) << c.what;
    EXPECT_EQ(printed.find("client 1 user information too large\n") != std::string::npos, c.dropped)
        << c.what << "\n" << printed;
    if (!c.dropped) {
      EXPECT_GE(f.session.userInfo[1].GetNumKeyVals(), c.pairs) << c.what;
    }
  }
}

// The frames of a client's commands are its own to choose; the ring takes them by their low bits.
TEST(ServerClients, UserCommandsOfNegativeFramesLandInTheRingByTheirLowBits) {
  ClientsFixture f;
  kyServerClient& cl = f.InGame(4, 7004);
  uint8_t data[256];
  kyBitMsg msg;
  msg.Init(data, sizeof(data));
  msg.WriteShort(50);
  msg.WriteLong(-3);
  msg.WriteBits(3, 4);
  msg.WriteBits(2, 4);
  const usercmd_t* base = nullptr;
  usercmd_t cmds[3] = {};
  for (int i = 0; i < 3; i++) {
    cmds[i].gameTime = 1000 + 33 * i;
    cmds[i].forwardmove = static_cast<int8_t>(10 * (i + 1));
    kyAsyncNetwork::WriteDeltaUsercmd(msg, cmds[i], base, 0);
    base = &cmds[i];
  }
  kyBitMsg in;
  in.InitRead(data, msg.GetSize());
  in.SetSize(msg.GetSize());
  f.server->ProcessUserCmds(4, in);
  for (int frame = -5; frame <= -1; frame++) {
    const usercmd_t& got = cl.usercmds[frame & 255];
    EXPECT_EQ(got.gameFrame, frame);
    EXPECT_EQ(got.forwardmove, frame <= -3 ? 10 * (frame + 6) : 30) << frame << ": the last repeated after -3";
  }
  EXPECT_EQ(cl.lastCmdFrame, -3);
  EXPECT_EQ(cl.prediction, 50);
}

// A game module that writes nothing into a snapshot's blocks still gets its snapshot sent.
TEST(ServerClients, ASnapshotWithEmptyBlocksIsSent) {
  ClientsFixture f;
  kyServerClient& cl = f.InGame(5, 7005);
  f.pipe.sent.clear();
  EXPECT_TRUE(f.server->SendSnapshotToClient(cl));
  EXPECT_EQ(f.pipe.sent.size(), 1u);
}

// At a snapshot delay of 3 a client gets a snapshot every third game frame; one whose channel
// lags (fragments left and more than 600 reliable bytes queued) is held back 30 frames.
TEST(ServerClients, SnapshotsKeepTheirDelayAndALaggingChannelIsHeldBack) {
  ClientsFixture f;
  f.env.Use(net_serverSnapshotDelay);
  net_serverSnapshotDelay.SetInteger(3);
  kyServerClient& cl = f.InGame(6, 7006);
  cl.lastSnapshotFrame = f.server->GetGameFrame() - 3;
  EXPECT_TRUE(f.server->SendSnapshotToClient(cl));
  EXPECT_FALSE(f.server->SendSnapshotToClient(cl)) << "the same frame";
  cl.lastSnapshotFrame -= 2;
  EXPECT_FALSE(f.server->SendSnapshotToClient(cl)) << "two frames later";
  cl.lastSnapshotFrame -= 1;
  EXPECT_TRUE(f.server->SendSnapshotToClient(cl)) << "three frames later";

  // Lagging: a snapshot that leaves fragments behind while the reliable queue is long.
  f.leaving.bigSnapshot = true;
  while (cl.gameChannel.GetReliableSendUsedBytes() <= 600) {
    QueueReliable(cl, Filler(200));
  }
  cl.lastSnapshotFrame -= 3;
  EXPECT_TRUE(f.server->SendSnapshotToClient(cl));
  ASSERT_TRUE(cl.gameChannel.HasUnsentFragments());
  EXPECT_EQ(cl.nextSnapshotFrame, f.server->GetGameFrame() + 30);
}
