// The server's frame step: its clocks, the wait for packets until the next game frame, the game
// frames with every client's command, what each client is owed, and spreading the snapshots.
#include <cmath>

#include "corelib/data/BitMsg.h"
#include "corelib/data/Dict.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/host/Common.h"
#include "corelib/host/Sys.h"
#include "corelib/parse/CmdArgs.h"
#include "framework/commands/CmdSystem.h"
#include "framework/common/CommonAccess.h"
#include "framework/game/Game.h"
#include "framework/session/Session.h"
#include "network/AsyncNetwork.h"
#include "network/NetworkSystem.h"
#include "network/demo/Demo.h"
#include "network/front/NetCVars.h"
#include "network/server/AsyncServer.h"
#include "renderer/RenderWorld.h"

namespace {

// Advances the server by one step: it updates the clock, handles packets until a tic is due, runs
// the due tics and then sends voice and snapshots. gameTimeResidual ties this together as the time
// gained but not yet simulated; waiting adds to it and each tic takes from it. With a local
// player, RunUnlockedFrame may use the step for an extra frame between tics, judging by the frame
// times that RunFrame measured. Commands sit in rings of 256 per client, indexed by the low bits
// of gameFrame.
constexpr int GAME_FRAME_MSEC = USERCMD_MSEC;
// The server time restarts the map well before it could wrap.
constexpr int MAX_SERVER_TIME = 0x70000000;

int TimeServerFrames() { return cvarSystem->GetCVarInteger("com_timeServer"); }

// Clamped to 1..10 because the result is used as a divisor and as the number of entries summed
// from the ten-slot frameTimeRing.
int UnlockAvgFrames() {
  const int n = cvarSystem->GetCVarInteger("com_unlock_avgFrames");
  return n < 1 ? 1 : (n > 10 ? 10 : n);
}

}  // namespace

void kyAsyncServer::RunFrame() {
  const int stepStart = Sys_Milliseconds();
  const int elapsed = UpdateTime(100);
  if (!IsPortOpen()) {
    return;
  }
  static uint8_t buffer[MAX_CONNECTIONLESS_PACKET];
  netadr_t from;
  int size = 0;
  const bool dedicated = networkSystem->IsDedicated();
  if (!active) {
    ProcessConnectionlessPackets();
    // A dedicated server paces itself on the tic: it waits in the socket, answering what comes,
    // until a tic's time has passed since the step began.
    for (int left = GAME_FRAME_MSEC; dedicated && left > 0;
         left = GAME_FRAME_MSEC - (Sys_Milliseconds() - stepStart)) {
      // The remaining time is counted from stepStart, not from the last packet, so steady traffic
      // cannot stretch the wait.
      if (ownPort.GetPacketBlocking(from, buffer, size, sizeof(buffer), left)) {
        HandleConnectionlessPacket(from, buffer, size);
      }
    }
    return;
  }
  if (localClientNum == MAX_ASYNC_CLIENTS && elapsed > 32) {
    common->Printf("hitch (%d msec)\n", elapsed);
  }
  const int timeServer = TimeServerFrames();
  // With com_timeServer set, the residual is a full tic from the start, so frames run as fast as
  // they can instead of following the clock.
  gameTimeResidual = timeServer ? GAME_FRAME_MSEC : gameTimeResidual + elapsed;
  if (RunUnlockedFrame()) {
    return;
  }

  // A remote-console request goes on like any other packet: ending the step at each one would let
  // a stream of them from anyone stop the game frames.
  const int waitStart = Sys_Milliseconds();
  // Starting with received set makes the socket get read at least once even when a tic is already
  // due. The loop ends only when a read comes back empty and the tic is due, so queued packets,
  // and the commands in them, are handled before the game runs.
  for (bool received = true; received || gameTimeResidual < GAME_FRAME_MSEC;) {
    received = ownPort.GetPacketBlocking(from, buffer, size, sizeof(buffer), 32 - gameTimeResidual);
    if (received) {
      // Writable: a channel rebuilds a message's body in place.
      kyBitMsg msg;
      msg.Init(buffer, sizeof(buffer));
      msg.SetSize(size);
      msg.BeginReading();
      ProcessMessage(from, msg);
    }
    gameTimeResidual += UpdateTime(100);
  }
  Com_AddGameSleepMsec(Sys_Milliseconds() - waitStart);
  if (timeServer) {
    // The wait loop has added real time, which would otherwise count toward the tics of a timed
    // run.
    gameTimeResidual = GAME_FRAME_MSEC;
  }

  const int now = Sys_Milliseconds();
  if (NumInterested() > 0 && now - nextInterestedExpiry >= 0) {
    nextInterestedExpiry = now + 1000;
    interested.Expire(now, 30000);
  }

  CheckClientTimeouts();
  CheckClientImagePure(-1);

  // 0x70000000 msec is about 21.7 days, while a signed 32-bit count wraps after about 24.9.
  if (serverTime > MAX_SERVER_TIME) {
    ExecuteMapChange(gameSession->GetCurrentMapName(), true);
    return;
  }

  const int modified = cvarSystem->GetModifiedFlags();
  if (modified & CVF_NETWORKSYNC) {
    if (const kyDict* synced = cvarSystem->MoveCVarsToDict(CVF_NETWORKSYNC)) {
      SendSyncedCVarsToAll(*synced);
    }
    cvarSystem->ClearModifiedFlags(CVF_NETWORKSYNC);
  }
  if (modified & CVF_USERINFO) {
    if (localClientNum != MAX_ASYNC_CLIENTS) {
      if (const kyDict* info = cvarSystem->MoveCVarsToDict(CVF_USERINFO)) {
        UpdateUserInfo(localClientNum, *info, false, true);
      }
    }
    cvarSystem->ClearModifiedFlags(CVF_USERINFO);
  }

  const int gameStart = Sys_Milliseconds();
  if (kyRenderWorld* world = gameSession->GameRenderWorld()) {
    world->UpdateOcclusionTests();
  }

  const float timescale = cvarSystem->GetCVarFloat("timescale");
  int frameMsec = GAME_FRAME_MSEC;
  // The scale changes how much game time a tic covers, not how often tics run: with a 33 msec tic,
  // 0.5 gives 16 msec. The floor of 1 keeps gameTime moving at very small scales.
  if (timescale != 1.0f) {
    frameMsec = static_cast<int>(timescale * GAME_FRAME_MSEC);
    frameMsec = frameMsec < 1 ? 1 : frameMsec;
  }
  kyGame* game = Com_Game();
  const int gameTimeBefore = gameTime;
  // Catches up on every tic that is due. With a 33 msec tic, a residual of 70 runs two and leaves
  // 4 for the next step.
  while (gameTimeResidual > 32) {
    if (localClientNum != MAX_ASYNC_CLIENTS) {
      SampleLocalUsercmd(gameFrame);
    }
    // The local player's command was just taken: at game time 0 it looks no newer than the empty
    // slot before it and would be overwritten.
    DuplicateUsercmds(gameFrame, localClientNum);
    usercmd_t cmds[MAX_ASYNC_CLIENTS];
    for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
      cmds[i] = clients[i].usercmds[gameFrame & 255];
    }
    gameFrame++;
    gameTime += frameMsec;
    gameTimeResidual -= GAME_FRAME_MSEC;
    if (game) {
      game->RunServerFrame(cmds, frameMsec);
    }
    struct mapCommandRunner_t : kyCmdLineHandler {
      kyAsyncServer* server;
      void Handle(const kyCmdArgs& args) override { server->ProcessQueuedMapCommand(args); }
    } runner;
    runner.server = this;
    cmdSystem->RunQueuedCommandLines(runner);
    Com_CountGameFrame();
    if (!active) {
      return;  // a queued command ended the server
    }
    if (timeServer > 0 && gameFrame > timeServer) {
      const int msec = Sys_Milliseconds() - timingStart;
      common->Printf("=====================\n");
      common->Printf("%1.2f seconds, (average FPS = %1.2f)\n", msec / 1000.0,
                     msec > 0 ? timeServer * 1000.0 / msec : 0.0);
      cmdSystem->BufferCommandText(CMD_EXEC_APPEND, "disconnect\n");
      cvarSystem->SetCVarInteger("com_timeServer", 0);
    }
  }
  gameSession->NotifyFrame(false);

  // The ring keeps the game time of the last ten steps by frame number, and the sum takes the
  // newest n. At gameFrame 21 with n = 3 it adds slots 1, 0 and 9; the + 10 keeps the index from
  // going negative.
  const int gameMsec = Com_AddGameMsec(Sys_Milliseconds() - gameStart);
  const int slot = gameFrame % 10;
  frameTimeRing[slot] = gameMsec;
  frameTimeSum = 0;
  for (int i = 0, n = UnlockAvgFrames(); i < n; i++) {
    frameTimeSum += frameTimeRing[(slot - i + 10) % 10];
  }

  // gameFrame now names the coming frame. Its slot is filled for clients in use, and -1 skips
  // nobody.
  DuplicateUsercmds(gameFrame, -1);

  RouteVoice(gameTime - gameTimeBefore);
  int snapshotClients[MAX_ASYNC_CLIENTS];
  const int numSnapshots = SendMessagesToClients(snapshotClients);
  if (net_serverBalanceSnapshotTimes.GetBool()) {
    BalanceSnapshots(numSnapshots, snapshotClients);
  }
  if (netDemo->IsRecording()) {
    SendSnapshotToClient(clients[localClientNum]);
  }
  if (net_showAsyncStats.GetBool() && localClientNum == MAX_ASYNC_CLIENTS) {
    PrintAsyncStats();
  }
}

// Needs a local client. Extra frames sample into the same slot as the tic that follows, so the
// tic's own sample is the one the game runs.
void kyAsyncServer::SampleLocalUsercmd(int frame) {
  kyServerClient& local = clients[localClientNum];
  usercmd_t& cmd = local.usercmds[frame & 255];
  cmd = usercmdGen->MakeUsercmd(true);
  cmd.gameFrame = frame;
  cmd.gameTime = gameTime;
  // At frame 0 the previous slot is (0 - 1) & 255 = 255. lastInputTime moves only when the command
  // changed, whereas lastPacketTime moves with each sample.
  if (UsercmdDiffers(cmd, local.usercmds[(frame - 1) & 255])) {
    local.lastInputTime = serverTime;
  }
  local.lastCmdFrame = frame;
  local.lastCmdTime = gameTime;
  local.lastPacketTime = serverTime;
  if (netDemo->IsRecording()) {
    netDemo->WriteUserCmd(cmd);
  }
}

// Fills the frame's slot from the one before it where DuplicateUsercmd finds that necessary, and
// counts those cases per client. The skipped client is one whose command is already in place.
void kyAsyncServer::DuplicateUsercmds(int frame, int skip) {
  for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
    kyServerClient& cl = clients[i];
    if (cl.state == SCS_FREE || i == skip) {
      continue;
    }
    if (DuplicateUsercmd(cl.usercmds[(frame - 1) & 255], cl.usercmds[frame & 255], frame, gameTime)) {
      cl.numDuplicatedUsercmds++;
    }
  }
}

// Returns true if an extra frame was run, which ends RunFrame's step before it waits or simulates;
// the time gained stays in gameTimeResidual. Method 0 runs the frame at once if its estimated cost
// fits before the tic, while the others line extra frames up on even steps within the tic.
bool kyAsyncServer::RunUnlockedFrame() {
  if (!cvarSystem->GetCVarBool("com_unlockFPS") || localClientNum == MAX_ASYNC_CLIENTS) {
    return false;
  }
  const int avgFrames = UnlockAvgFrames();
  const int untilFrame = GAME_FRAME_MSEC - gameTimeResidual;
  const int renderMsec = Com_RenderMsecSum() / avgFrames;
  const int method = cvarSystem->GetCVarInteger("com_unlock_timingMethod");
  kyServerClient& local = clients[localClientNum];
  auto extraFrame = [&](int msecToFrame) {
    SampleLocalUsercmd(gameFrame);
    if (kyGame* game = Com_Game()) {
      game->ExtraFrame(local.usercmds[gameFrame & 255], msecToFrame);
    }
    return true;
  };
  int cost;
  if (method <= 1) {
    // The margin is at least 1 msec: a render time of 10 with a safety margin of 0.25 gives a cost
    // of 12, and with 0.05 a cost of 11.
    const float margin = cvarSystem->GetCVarFloat("com_unlock_safetyMargin") * renderMsec;
    cost = renderMsec + static_cast<int>(margin > 1.0f ? margin : 1.0f);
    if (method == 0) {
      return untilFrame >= cost ? extraFrame(untilFrame) : false;
    }
  } else {
    cost = frameTimeSum / avgFrames + renderMsec;
  }
  const int maxFPS = cvarSystem->GetCVarInteger("com_unlock_maxFPS");
  if (maxFPS > 0 && cost < 1000 / (maxFPS + 2)) {
    cost = 1000 / (maxFPS + 2);
  }
  // A cost of 0, possible when the measured times are all 0, must stop here because it is the
  // divisor below.
  if (cost <= 0 || cost >= untilFrame) {
    return false;
  }
  const int frames = GAME_FRAME_MSEC / cost;
  if (frames <= 1) {
    return false;
  }
  // Splits the tic into equal steps and aims for the next step boundary. With a 33 msec tic, a
  // cost of 8 and a residual of 3: frames is 4, step 8.25, k = 30 / 8.25 = 3 and target = floor(33
  // - 24.75) = 8, so the frame starts 8 msec into the tic.
  const float step = static_cast<float>(GAME_FRAME_MSEC) / frames;
  const int k = static_cast<int>(untilFrame / step);
  if (k <= 0) {
    return false;
  }
  const int target = static_cast<int>(std::floor(GAME_FRAME_MSEC - k * step));
  while (gameTimeResidual < target) {
    gameTimeResidual += UpdateTime(100);
  }
  const int left = GAME_FRAME_MSEC - gameTimeResidual;
  // The loop can overshoot its target, so the cost is checked again against what is really left.
  return cost <= left ? extraFrame(left) : false;
}

void kyAsyncServer::BalanceSnapshots(int count, const int* clientNums) {
  const int delay = net_serverSnapshotDelay.GetInteger();
  const int frame = gameFrame;
  snapshotsPerFrame[frame % 10] = count;
  // Keeps the smallest count of the last delay frames. A rescan is needed only once the frame that
  // held the minimum has left that window.
  if (count < snapshotMinimum) {
    snapshotMinimum = count;
    snapshotMinimumFrame = frame;
  } else if (frame - snapshotMinimumFrame >= delay) {
    snapshotMinimum = MAX_ASYNC_CLIENTS;
    for (int f = frame - delay + 1; f <= frame; f++) {
      // Early on f can be negative, and the second modulo brings it back into the ring: f = -2
      // reads slot 8.
      const int n = snapshotsPerFrame[((f % 10) + 10) % 10];
      // On a tie the later frame wins, as it stays in the window longer and puts off the next
      // rescan.
      if (n <= snapshotMinimum) {
        snapshotMinimum = n;
        snapshotMinimumFrame = f;
      }
    }
  }
  // Acts only when this frame sends at least two more snapshots than the quietest one: 5 against 3
  // qualifies, 4 against 3 does not, since moving one client would merely swap the two. It also
  // means count is at least 2 here.
  if (frame - lastSnapshotAdjustFrame > delay && snapshotMinimum + 1 < count) {
    balanceState = balanceState * 1664525u + 1013904223u;
    int log2 = 0;
    while ((2 << log2) <= count) {
      log2++;
    }
    const int index = static_cast<int>(((balanceState & 0x7FFF) >> (15 - log2)) % count);
    clients[clientNums[index]].lastSnapshotFrame--;
    lastSnapshotAdjustFrame = frame;
  }
}

void kyAsyncServer::PrintAsyncStats() {
  common->Printf("delay = %d msec, total outgoing rate = %d KB/s, total incoming rate = %d KB/s\n", gameTimeResidual,
                 GetOutgoingRate() >> 10, GetIncomingRate() >> 10);
  for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
    const int out = GetClientOutgoingRate(i);
    const int in = GetClientIncomingRate(i);
    // A rate of -1 marks a client with no figures to print.
    if (out != -1 && in != -1) {
      common->Printf("time %d, client %d: out rate = %d B/s (% -2.1f%%), in rate = %d B/s (% -2.1f%%)\n", serverTime, i,
                     out, GetClientOutgoingCompression(i), in, GetClientIncomingCompression(i));
    }
  }
}

