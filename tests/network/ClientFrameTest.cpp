// The client's game step: the user-command messages each skip setting sends, and the commands
// of other clients a snapshot relays into the client's ring.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "corelib/data/BitMsg.h"
#include "framework/common/CommonLocal.h"
#include "network/AsyncNetwork.h"
#include "tests/network/ClientFixture.h"

extern kyCVar com_unlockFPS;
extern kyCVar com_unlock_timingMethod;
extern kyCVar com_unlock_safetyMargin;
extern kyCVar com_unlock_avgFrames;
extern kyCVar com_unlock_maxFPS;

namespace {

// The user-command messages the client's channel put on the wire, as the server reads their
// fields: the duplicate count, the base frame and the commands' frames and times.
struct kySentCommands {
  int count;
  int duplicates;
  int baseFrame;
  std::vector<int> times;
};

std::vector<kySentCommands> ReadCommandMessages(const kyPacketPipe& pipe) {
  std::vector<kySentCommands> out;
  kyClientFixture::ForEachChannelMessage(pipe, [&](kyMsgChannel&, kyBitMsg& msg) {
    msg.ReadLong();
    msg.ReadByte();
    msg.ReadLong();
    if (msg.ReadBits(3) != 2) {
      return;
    }
    kySentCommands sent;
    msg.ReadShort();
    sent.baseFrame = msg.ReadLong();
    sent.count = msg.ReadBits(4);
    sent.duplicates = msg.ReadBits(4);
    const usercmd_t* base = nullptr;
    usercmd_t cmds[16] = {};
    for (int i = 0; i < sent.count; i++) {
      kyAsyncNetwork::ReadDeltaUsercmd(msg, cmds[i], base);
      sent.times.push_back(cmds[i].gameTime);
      base = &cmds[i];
    }
    out.push_back(sent);
  });
  return out;
}

}  // namespace

// Three frames due at once: what each value of net_clientSkipUsercmd sends, with a backup of 2.
TEST(ClientFrame, SkippingUserCommandsSendsAsItsSettingSays) {
  struct Case {
    int skip;
    std::vector<std::vector<int>> messages;  // per message: count, duplicates, base frame offset
  } cases[] = {
      {0, {{3, 0, 0}, {3, 0, 1}, {3, 0, 2}}},
      {1, {{5, 0, 2}}},
      {2, {{3, 2, 0}, {5, 0, 2}}},
      {3, {{3, 2, -2}}},
  };
  for (const Case& c : cases) {
    kyClientFixture f;
    f.env.Use(net_clientSkipUsercmd);
    net_clientUsercmdBackup.SetInteger(2);
    net_clientSkipUsercmd.SetInteger(c.skip);
    f.Connect();
    kyPacketPipe pipe;
    f.client->SetPort(&pipe);
    kyAsyncClientTestPeer::RunGameStep(*f.client, 99);
    const std::vector<kySentCommands> sent = ReadCommandMessages(pipe);
    ASSERT_EQ(sent.size(), c.messages.size()) << "skip " << c.skip;
    for (size_t i = 0; i < sent.size(); i++) {
      const int lastFrame = 100 + static_cast<int>(c.messages[i][2] < 0 ? 2 : c.messages[i][2]);
      EXPECT_EQ(sent[i].count, c.messages[i][0]) << "skip " << c.skip << " message " << i;
      EXPECT_EQ(sent[i].duplicates, c.messages[i][1]) << "skip " << c.skip << " message " << i;
      EXPECT_EQ(sent[i].baseFrame, c.messages[i][2] < 0 ? 100 : lastFrame) << "skip " << c.skip << " message " << i;
      // The last command is the frame's own; with a base frame behind, its time goes back with it.
      const int shift = c.messages[i][2] < 0 ? 66 : 0;
      EXPECT_EQ(sent[i].times.back(), 3300 + 33 * (lastFrame - 100) - shift) << "skip " << c.skip;
    }
  }
}

TEST(ClientFrame, ADuplicateCountOverFifteenIsSentAsFifteen) {
  kyClientFixture f;
  f.Connect();
  kyPacketPipe pipe;
  f.client->SetPort(&pipe);
  f.client->SendUsercmdsToServer(100, 40, 100, 0);
  const std::vector<kySentCommands> sent = ReadCommandMessages(pipe);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].duplicates, 15);
}

TEST(ClientFrame, RelayedCommandsFillTheirFramesAndClearTheRestOfTheSlot) {
  kyClientFixture f;
  f.Connect();
  f.ReceiveFromServer({}, Snapshot(5, {0}, CommandBlock(1, 200, 6600)));
  ASSERT_EQ(f.client->GetSnapshotGameFrame(), 200);
  const auto relay = [&](int count) {
    std::vector<uint8_t> data(64);
    kyBitMsg msg;
    msg.Init(data.data(), static_cast<int>(data.size()));
    msg.WriteBits(count, 4);
    zuUsercmdRelayCoder coder;
    for (int i = 0; i < count; i++) {
      usercmd_t cmd = {};
      cmd.forwardmove = static_cast<int8_t>(10 + i);
      coder.Write(cmd, msg);
    }
    kyBitMsg in;
    in.InitRead(data.data(), msg.GetSize());
    in.SetSize(msg.GetSize());
    kyAsyncClientTestPeer::ClearRelayBase(*f.client);
    f.client->ReadUserCmdRelay(6, in);
  };
  relay(2);
  for (int i = 0; i < 2; i++) {
    const usercmd_t* cmd = f.client->GetUserCmd(6, 200 + i);
    ASSERT_NE(cmd, nullptr) << i;
    EXPECT_EQ(cmd->forwardmove, 10 + i);
    EXPECT_EQ(cmd->gameTime, 6600 + 33 * i);
  }
  EXPECT_EQ(f.client->GetUserCmd(6, 202), nullptr);
  relay(0);
  EXPECT_EQ(f.client->GetUserCmd(6, 200), nullptr) << "a count of 0 clears the slot";
}

namespace {

// A client whose clock moves one millisecond each time it is read.
struct kySteppedClockClient : kyAsyncClient {
  mutable int now = 5000;
  int Milliseconds() const override { return now++; }
};

}  // namespace

// Extra frames between game tics: each timing method's estimate of a frame against the time left
// before the next tic, and the wait for the slot the frame goes in.
TEST(ClientFrame, ExtraFramesRunWhenTheirEstimateFitsBeforeTheNextTic) {
  struct Case {
    const char* what;
    bool unlock;
    int method;
    int residual;  // of the 33 ms tic, already gone
    int stepSum;   // the game steps' time over the averaged frames
    int ran;       // the extra frame's time to the tic, -1 for none
    int residualAfter;
  } cases[] = {
      // 10 ms to render: 11 with the margin, at least 1000 / 62 at 60 frames a second: two slots
      // of 16.5 ms, so with 30 ms left it waits for the second slot.
      {"method 1 waits for its slot", true, 1, 3, 0, 17, 16},
      {"method 1 without room", true, 1, 20, 0, -1, 20},
      {"method 0 runs at once", true, 0, 3, 0, 30, 3},
      {"method 0 without room", true, 0, 25, 0, -1, 25},
      {"method 2 adds the game step", true, 2, 3, 4 * 4, 17, 16},
      {"method 2 with a step too long for two slots", true, 2, 3, 4 * 8, -1, 3},
      {"a negative method", true, -1, 3, 0, -1, 3},
      {"unlocking off", false, 1, 3, 0, -1, 3},
  };
  for (const Case& c : cases) {
    kyClientFixture f;
    for (kyCVar* v : {&com_unlockFPS, &com_unlock_timingMethod, &com_unlock_safetyMargin, &com_unlock_avgFrames,
                      &com_unlock_maxFPS}) {
      f.env.Use(*v);
    }
    com_unlockFPS.SetBool(c.unlock);
    com_unlock_timingMethod.SetInteger(c.method);
    com_unlock_safetyMargin.SetFloat(0.1f);
    com_unlock_avgFrames.SetInteger(4);
    com_unlock_maxFPS.SetInteger(60);
    commonLocal.renderMsecSum = 4 * 10;
    f.client = std::make_unique<kySteppedClockClient>();
    auto& client = static_cast<kySteppedClockClient&>(*f.client);
    f.Connect();
    f.gen.cmd.forwardmove = 55;
    f.trace.calls.clear();
    int after = 0;
    const bool ran = kyAsyncClientTestPeer::RunUnlockedFrame(client, c.residual, c.stepSum, client.now, after);
    commonLocal.renderMsecSum = 0;
    EXPECT_EQ(ran, c.ran >= 0) << c.what;
    EXPECT_EQ(after, c.residualAfter) << c.what;
    if (c.ran >= 0) {
      ASSERT_FALSE(f.trace.calls.empty()) << c.what;
      EXPECT_EQ(f.trace.calls.back(), "ExtraFrame " + std::to_string(c.ran)) << c.what;
      const usercmd_t* own = client.GetUserCmd(3, client.GetGameFrame());
      ASSERT_NE(own, nullptr) << c.what;
      EXPECT_EQ(own->forwardmove, 55) << c.what << ": the extra frame's own command is in the ring";
    }
  }

  // Without a slot of its own (before the connect response) the client never does.
  kyClientFixture f;
  f.env.Use(com_unlockFPS);
  com_unlockFPS.SetBool(true);
  int after = 0;
  EXPECT_FALSE(kyAsyncClientTestPeer::RunUnlockedFrame(*f.client, 3, 0, 0, after));
}
