// The running server's frame step: game frames paced by the residual or one a step for a timing
// run, the time scale, commands repeated into frames a client left empty, a listen server's extra
// frame, snapshots spread over the frames when they bunch up, remote-console requests that leave
// the game frames running, and the rate statistics of a dedicated server.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "network/AsyncNetwork.h"
#include "tests/network/ServerFixture.h"

// Drives RunFrame by hand and checks what each step did through the server's counters, the call
// trace and the commands CommandGame keeps. Setting com_timeServer makes a step run one 33 ms game
// frame whatever the clock says, so steps can be counted as frames; the listen-server test leaves
// it alone and works with the server's clock instead. FrameFixture puts its own game and command
// generator in place and creates the compressors before a test calls Spawn.
extern kyCVar com_timeServer;
extern kyCVar timescale;
extern kyCVar com_unlockFPS;
extern kyCVar com_unlock_timingMethod;
extern kyCVar com_unlock_safetyMargin;
extern kyCVar com_unlock_avgFrames;
extern kyCVar com_unlock_maxFPS;

namespace {

// Keeps the commands each game frame got.
struct CommandGame : kyRecordingServerGame {
  std::vector<usercmd_t> seen[MAX_ASYNC_CLIENTS];
  void RunServerFrame(const usercmd_t* cmds, int msec) override {
    kyRecordingServerGame::RunServerFrame(cmds, msec);
    for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
      seen[i].push_back(cmds[i]);
    }
  }
};

struct FrameFixture : kyServerFixture {
  FrameFixture() {
    for (kyCVar* v : {&com_timeServer, &timescale, &com_unlockFPS, &com_unlock_timingMethod, &com_unlock_safetyMargin,
                      &com_unlock_avgFrames, &com_unlock_maxFPS, &net_serverSnapshotDelay}) {
      env.Use(*v);
    }
    game.trace = &trace;
    // This game hides the base fixture's member of the same name, which the base constructor has
    // installed, so it must be installed anew.
    commonLocal.SetGame(&game);
    savedGen = usercmdGen;
    usercmdGen = &gen;
    kyAsyncNetwork::CreateCompressors();
  }
  ~FrameFixture() {
    usercmdGen = savedGen;
    kyAsyncNetwork::FreeCompressors();
  }
  // Whole entries are compared, so "RunServerFrame 33" does not count "RunServerFrame 3".
  int Count(const std::string& call) const { return static_cast<int>(std::count(trace.calls.begin(), trace.calls.end(), call)); }

  CommandGame game;
  kyFixedUsercmdGen gen;
  kyUsercmdGen* savedGen;
};

}  // namespace

TEST(ServerFrame, ATimingRunTakesOneGameFramePerStepAndEndsAfterItsFrames) {
  FrameFixture f;
  com_timeServer.SetInteger(3);
  f.server->Spawn("test");
  ASSERT_TRUE(f.server->IsActive());
  f.env.Take();
  for (int i = 0; i < 3; i++) {
    f.server->RunFrame();
  }
  EXPECT_EQ(f.Count("RunServerFrame 33"), 3);
  EXPECT_EQ(f.server->GetGameFrame(), 3);
  EXPECT_EQ(f.server->GetGameTime(), 99);
  EXPECT_EQ(f.env.Take().find("====="), std::string::npos);

  // The figures come one step after the third frame, and that step runs a game frame too, hence
  // the four times 33 ms in the last time check.
  f.server->RunFrame();
  const std::string printed = f.env.Take();
  EXPECT_NE(printed.find("=====================\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find(" seconds, (average FPS = "), std::string::npos) << printed;
  EXPECT_EQ(com_timeServer.GetInteger(), 0);

  // The time scale shortens each frame's game time, never below 1 ms.
  com_timeServer.SetInteger(1000);
  timescale.SetFloat(0.1f);
  f.server->RunFrame();
  // 33 ms at a scale of 0.1 is 3.3, which becomes 3; the game clock goes on from 132 to 135.
  EXPECT_EQ(f.trace.calls.back(), "RunServerFrame 3");
  EXPECT_EQ(f.server->GetGameTime(), 4 * 33 + 3);
  timescale.SetFloat(1.0f);
}

TEST(ServerFrame, ACommandIsRepeatedIntoEachFrameItsClientLeftEmpty) {
  FrameFixture f;
  com_timeServer.SetInteger(1000);
  f.server->Spawn("test");
  kyServerClient& cl = f.server->GetClient(3);
  cl.state = SCS_CONNECTED;
  usercmd_t& first = cl.usercmds[0];
  first.gameTime = 5;
  first.forwardmove = 100;
  first.buttons = 3;
  for (int i = 0; i < 3; i++) {
    f.server->RunFrame();
  }
  ASSERT_EQ(f.game.seen[3].size(), 3u);
  EXPECT_EQ(f.game.seen[3][0].forwardmove, 100);
  for (int i = 1; i < 3; i++) {
    EXPECT_EQ(f.game.seen[3][i].forwardmove, 100);
    EXPECT_EQ(f.game.seen[3][i].gameFrame, i);
    EXPECT_EQ(f.game.seen[3][i].gameTime, i * 33);
  }
  // Each step also fills the frame that comes next: the game has seen frames 0 to 2, and frame 3
  // already holds a copy.
  EXPECT_EQ(cl.numDuplicatedUsercmds, 3) << "the frames 1 to 3";
  EXPECT_EQ(f.game.seen[4].back().forwardmove, 0) << "a free record gets nothing";

  // Past 25 repeats a command stops its fire button and halves its larger moves.
  struct Case {
    int repeats;
    int buttons, forward, right, up;
  } cases[] = {{0, 3, 100, -2, -100}, {24, 3, 100, -2, -100}, {25, 2, 50, -2, -50}};
  // 24 repeats become 25 and the command stays whole; 25 become 26, so buttons lose their lowest
  // bit, 3 to 2, and 100 and -100 shrink to 50 and -50, while -2 stays as it is.
  for (const Case& c : cases) {
    usercmd_t prev = {};
    prev.gameTime = 10;
    prev.buttons = 3;
    prev.forwardmove = 100;
    prev.rightmove = -2;
    prev.upmove = -100;
    prev.duplicateCount = c.repeats;
    usercmd_t cmd = {};
    ASSERT_TRUE(DuplicateUsercmd(prev, cmd, 8, 40));
    EXPECT_EQ(cmd.duplicateCount, c.repeats + 1);
    EXPECT_EQ(cmd.gameFrame, 8);
    EXPECT_EQ(cmd.gameTime, 40);
    EXPECT_EQ(cmd.buttons, c.buttons) << c.repeats;
    EXPECT_EQ(cmd.forwardmove, c.forward) << c.repeats;
    EXPECT_EQ(cmd.rightmove, c.right) << c.repeats;
    EXPECT_EQ(cmd.upmove, c.up) << c.repeats;
  }
  usercmd_t prev = {}, newer = {};
  prev.gameTime = 10;
  newer.gameTime = 11;
  newer.forwardmove = 1;
  // A slot whose time, 11, is later than the 10 of the command before it holds a command of its
  // own and is left untouched.
  EXPECT_FALSE(DuplicateUsercmd(prev, newer, 8, 40));
  EXPECT_EQ(newer.forwardmove, 1);
}

TEST(ServerFrame, AListenServerGivesItsPlayerAnExtraFrameWhileTheNextGameFrameIsFarOff) {
  FrameFixture f;
  net_serverDedicated.SetInteger(0);
  com_unlockFPS.SetBool(true);
  com_unlock_timingMethod.SetInteger(0);
  f.gen.cmd.forwardmove = 127;
  f.server->Spawn("test");
  ASSERT_EQ(f.server->GetLocalClientNum(), 0);
  f.server->UpdateTime(100);  // the clock taken now: the next game frame is a whole frame away
  f.trace.calls.clear();
  f.server->RunFrame();
  ASSERT_FALSE(f.trace.calls.empty());
  EXPECT_EQ(f.trace.calls.back().rfind("ExtraFrame ", 0), 0u) << f.trace.calls.back();
  EXPECT_EQ(f.Count("RunServerFrame 33"), 0);
  // No game frame has run yet, but the generator's command is already in the slot of frame 0.
  EXPECT_EQ(f.server->GetClient(0).usercmds[0].forwardmove, 127) << "the local player's command";

  // A dedicated server never does.
  com_unlockFPS.SetBool(false);
  f.trace.calls.clear();
  // The time since the clock was taken may not fill a frame yet, so up to three steps are allowed;
  // stopping at the first game frame lets the check below also catch a step that runs two.
  for (int i = 0; i < 3 && f.Count("RunServerFrame 33") == 0; i++) {
    f.server->RunFrame();
  }
  EXPECT_EQ(f.Count("RunServerFrame 33"), 1);
  EXPECT_EQ(f.game.seen[0].back().forwardmove, 127);
}

TEST(ServerFrame, SnapshotsThatBunchUpSpreadOverLaterFramesOneClientAtATime) {
  FrameFixture f;
  com_timeServer.SetInteger(100000);
  const int delay = 3;
  net_serverSnapshotDelay.SetInteger(delay);
  f.server->Spawn("test");
  const int numClients = 10;
  // The ten start in step, so nobody is due at frames 1 and 2 and the whole group falls due
  // together at frame 3.
  for (int i = 0; i < numClients; i++) {
    f.server->GetClient(i).lastSnapshotFrame = 0;
  }
  // Each frame, the clients whose delay has passed get a snapshot, as the send loop gives them.
  int lastAdjust = -100;
  int worst = 0;
  for (int frame = 0; frame < 300; frame++) {
    f.server->RunFrame();
    const int now = f.server->GetGameFrame();
    int list[MAX_ASYNC_CLIENTS];
    int count = 0;
    for (int i = 0; i < numClients; i++) {
      kyServerClient& cl = f.server->GetClient(i);
      if (now - cl.lastSnapshotFrame >= delay) {
        cl.lastSnapshotFrame = now;
        list[count++] = i;
      }
    }
    int before[numClients];
    for (int i = 0; i < numClients; i++) {
      before[i] = f.server->GetClient(i).lastSnapshotFrame;
    }
    // A move takes one frame off a client's last snapshot, which makes its next one due a frame
    // sooner: 30 becomes 29, due at 32 and not 33.
    f.server->BalanceSnapshots(count, list);
    int moved = 0;
    for (int i = 0; i < numClients; i++) {
      const int change = before[i] - f.server->GetClient(i).lastSnapshotFrame;
      ASSERT_TRUE(change == 0 || change == 1);
      moved += change;
    }
    ASSERT_LE(moved, 1);
    if (moved) {
      // Strictly greater, so after a move at frame 20 the next may come at 24 at the earliest.
      ASSERT_GT(now - lastAdjust, delay) << "at most one move in every " << delay << " frames";
      lastAdjust = now;
    }
    // The first 200 frames are left for the spreading; the peak is taken over the last 100.
    if (frame >= 200) {
      worst = std::max(worst, count);
    }
  }
  // Spread as evenly as can be, the ten fall 4, 3 and 3 to a frame, so 4 is the lowest peak
  // possible.
  EXPECT_LE(worst, 4) << "ten clients over three frames";
}

TEST(ServerFrame, RemoteConsoleRequestsDuringThePacketWaitDoNotStopTheGameFrames) {
  FrameFixture f;
  com_timeServer.SetInteger(1000);
  f.server->Spawn("test");
  ASSERT_TRUE(f.server->IsActive());
  // The requests travel through a real socket to the port the server opened, while its replies
  // still land in the pipe.
  kyPort sender;
  ASSERT_TRUE(IPSocket(sender, -1));
  netadr_t to = kyLoopback(static_cast<uint16_t>(f.server->GetPortNumber()));
  kyRequest rcon("rcon");
  rcon.msg.WriteString("password");
  rcon.msg.WriteString("quit");
  const std::vector<uint8_t> bytes = rcon.Bytes();
  for (int i = 0; i < 5; i++) {
    sender.SendPacket(to, bytes.data(), static_cast<int>(bytes.size()));
  }
  f.trace.calls.clear();
  f.pipe.sent.clear();
  // Loopback delivers at once, but a loaded machine may take a step or two to hand all five over.
  int steps = 0;
  for (; steps < 20 && f.pipe.sent.size() < 5; steps++) {
    f.server->RunFrame();
  }
  ASSERT_EQ(f.pipe.sent.size(), 5u);
  for (const kyPipePacket& p : f.pipe.sent) {
    kyReply r(p);
    EXPECT_EQ(r.command, "print");
    EXPECT_EQ(r.msg.ReadLong(), 0);
    EXPECT_EQ(r.String(), "No rcon available.\n");
  }
  EXPECT_EQ(f.server->GetGameFrame(), steps) << "every step ran its game frame";
  EXPECT_EQ(f.Count("RunServerFrame 33"), steps);
}

TEST(ServerFrame, RateStatisticsPrintAfterEachStepOfADedicatedServer) {
  FrameFixture f;
  f.env.Use(net_showAsyncStats);
  com_timeServer.SetInteger(1000);
  f.server->Spawn("test");
  kyServerClient& cl = f.server->GetClient(2);
  cl.gameChannel.Setup(kyLoopback(7002), f.server->GetGameChannelId());
  cl.Init(1, "", 2, "", 0, 0, f.server->GetServerTime(), 0, false);
  net_showAsyncStats.SetBool(true);
  f.env.Take();
  f.server->RunFrame();
  const std::string printed = f.env.Take();
  EXPECT_NE(printed.find("delay = 0 msec, total outgoing rate = 0 KB/s, total incoming rate = 0 KB/s\n"),
            std::string::npos)
      << printed;
  // The step has sent the connected client its empty message.
  const size_t line = printed.find("client 2: out rate = ");
  ASSERT_NE(line, std::string::npos) << printed;
  EXPECT_NE(printed.find(" B/s ( 0.0%), in rate = 0 B/s ( 0.0%)\n", line), std::string::npos) << printed;
  EXPECT_EQ(printed.find("client 3:"), std::string::npos) << "a free record's rates are not known";
}
