// The client's per-frame step: its clock, the wait for packets until the next game frame is due,
// and while connected one user command each 33 ms sent to the server, with the game module's
// client frames run ahead of the last snapshot and extra frames between game tics.
#include <cstring>

#include "corelib/data/BitMsg.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/host/Common.h"
#include "corelib/host/Sys.h"
#include "corelib/math/Math.h"
#include "framework/common/CommonAccess.h"
#include "framework/game/Game.h"
#include "framework/session/Session.h"
#include "network/AsyncNetwork.h"
#include "network/client/AsyncClient.h"
#include "network/demo/Demo.h"
#include "network/front/NetCVars.h"
#include "network/server/AsyncServer.h"
#include "network/voice/VoIPManager.h"
#include "renderer/RenderWorld.h"

namespace {

// The lower bound keeps the divisions by this count in RunUnlockedFrame away from zero, and the
// upper one matches the ten entries of frameTimeRing that GameStep sums.
int UnlockAvgFrames() { return kyMath::ClampInt(1, 10, cvarSystem->GetCVarInteger("com_unlock_avgFrames")); }

}  // namespace

// The mask picks the ring entry, so USERCMD_RING has to be a power of two. An entry is shared by
// frames a whole ring apart, and the gameFrame stamp tells whether it still holds the one asked
// for; if not, the result is null.
const usercmd_t* kyAsyncClient::GetUserCmd(int slot, int frame) const {
  if (slot < 0 || slot >= MAX_ASYNC_CLIENTS) {
    return nullptr;
  }
  const usercmd_t& cmd = userCmds[frame & (USERCMD_RING - 1)][slot];
  return cmd.gameFrame == frame ? &cmd : nullptr;
}

// The stamps follow the assignment because that replaces the whole command. The result refers into
// the ring, and a second call before gameFrame moves on overwrites the same entry, which is what
// happens when extra frames precede a game step.
usercmd_t& kyAsyncClient::MakeOwnUsercmd() {
  usercmd_t& cmd = UserCmd(gameFrame, clientNum);
  cmd = usercmdGen->MakeUsercmd(true);
  cmd.gameFrame = gameFrame;
  cmd.gameTime = gameTime;
  return cmd;
}

// While the local server runs the client plays no game of its own, but its port still takes the
// answers to what went out through it, such as the update server's reply to a server's check.
void kyAsyncClient::ReadConnectionlessPackets() {
  static uint8_t buffer[kyMsgChannel::MAX_MESSAGE_SIZE];
  netadr_t from;
  int size = 0;
  while (clientPort.GetPacket(from, buffer, size, sizeof(buffer))) {
    kyBitMsg msg;
    msg.InitRead(buffer, size);
    msg.SetSize(size);
    msg.BeginReading();
    // A first short of -1 marks a connectionless message. Anything else belongs to a channel and
    // is dropped here.
    if (size >= 2 && msg.ReadShort() == -1) {
      ProcessConnectionlessMessage(from, msg);
    }
  }
}

// Time owed to the game collects in gameTimeResidual, and a tic is due once that plus
// clientPredictTime passes 32. Demo playback, a closed port and a running local server each leave
// before the clock is read.
void kyAsyncClient::RunFrame() {
  if (playingDemo && netDemo->IsPlaying()) {
    RunDemoFrame();
    return;
  }
  if (!IsPortOpen()) {
    return;
  }
  if (asyncServer->IsActive()) {
    ReadConnectionlessPackets();
    return;
  }
  const int step = UpdateTime();
  HandleDownloads();
  gameTimeResidual += step;
  // An extra frame leaves the owed time in place, so later calls go on counting towards the same
  // tic.
  if (RunUnlockedFrame()) {
    return;
  }

  static uint8_t buffer[kyMsgChannel::MAX_MESSAGE_SIZE];
  const int waitStart = Sys_Milliseconds();
  // Starting with received set makes at least one read happen even if a tic is already due, and
  // the loop then goes on while packets keep arriving. With 20 ms owed the read may block for 12.
  for (bool received = true; received || gameTimeResidual + clientPredictTime <= 32;) {
    netadr_t from;
    int size = 0;
    received = clientPort.GetPacketBlocking(from, buffer, size, sizeof(buffer),
                                            32 - (gameTimeResidual + clientPredictTime));
    if (received) {
      // Writable: a channel rebuilds a message's body in place.
      kyBitMsg msg;
      msg.Init(buffer, sizeof(buffer));
      msg.SetSize(size);
      msg.BeginReading();
      ProcessPacket(from, msg);
    }
    // Time spent blocked counts as owed; without this a quiet network would never let the loop
    // end.
    gameTimeResidual += UpdateTime();
    if (!active) {
      break;  // a packet ended the connection
    }
  }
  Com_AddGameSleepMsec(Sys_Milliseconds() - waitStart);
  if (!active) {
    gameTimeResidual = USERCMD_MSEC;  // polls only, and never grows without bound
    return;
  }

  switch (clientState) {
    case CS_DISCONNECTED:
      // The command is made and thrown away in the states that run no game, and the owed time is
      // cleared so that no backlog of frames builds up.
      usercmdGen->MakeUsercmd(true);
      gameTimeResidual = clientPredictTime = 0;
      break;
    case CS_QUERYING:
    case CS_WAITINGFORSERVICE:
    case CS_CHALLENGING:
    case CS_CONNECTING:
      usercmdGen->MakeUsercmd(true);
      SetupConnection();
      gameTimeResidual = clientPredictTime = 0;
      break;
    case CS_CONNECTED:
    case CS_INGAME:
      if (CheckTimeout()) {
        break;
      }
      // Behind either screen no game frame runs. The server gets empty messages instead, which
      // SendEmptyToServer spaces out by itself.
      if (gameSession->IsReloadScreenShown() || gameSession->IsConnectScreenShown()) {
        usercmdGen->MakeUsercmd(true);
        SendEmptyToServer(false, false);
        gameTimeResidual = 0;
      } else {
        GameStep();
        return;  // the game step has run the session's hook and kept its figures
      }
      break;
  }
  gameSession->NotifyFrame(false);
}

// Runs each tic that is owed: makes the own command, sends it as net_clientSkipUsercmd selects,
// then brings the game module up to the client's frame. Leftover time stays for the next call.
void kyAsyncClient::GameStep() {
  kyGame* game = Com_Game();
  if (cvarSystem->GetModifiedFlags() & CVF_USERINFO) {
    SendUserInfoToServer();
    if (game) {
      game->UserInfoChanged(clientNum);
    }
    cvarSystem->ClearModifiedFlags(CVF_USERINFO);
  }
  // Reset only when a tic will run, so the count covers the game frames run in the latest step
  // that had one.
  if (gameTimeResidual + clientPredictTime > 32) {
    predictedFrames = 0;
  }
  const int stepStart = Sys_Milliseconds();
  const int startFrame = gameFrame;
  if (kyRenderWorld* world = gameSession->GameRenderWorld()) {
    world->UpdateOcclusionTests();
  }
  // With 70 ms owed this gives 2, and the loop below runs at 70 and 37 and stops at 4. So counter
  // equals frames on the first pass and 1 on the last, which the sending modes rely on.
  const int frames = (gameTimeResidual + clientPredictTime) / USERCMD_MSEC;
  if (voipManager->HasVoiceToSend()) {
    static uint8_t voice[kyMsgChannel::MAX_MESSAGE_SIZE];
    kyBitMsg msg;
    msg.Init(voice, sizeof(voice));
    voipManager->WriteVoice(msg);
    voiceChannel.SendMessage(*sendPort, clientTime, msg);
    while (voiceChannel.HasUnsentFragments()) {
      voiceChannel.SendFragment(*sendPort, clientTime);
    }
  }
  voiceChannel.DecayRateCounters(clientTime);

  const int skip = net_clientSkipUsercmd.GetInteger();
  for (int counter = frames; gameTimeResidual + clientPredictTime > 32; counter--) {
    const usercmd_t& own = MakeOwnUsercmd();
    if (netDemo->IsRecording()) {
      netDemo->WriteUserCmd(own);
    }
    switch (skip) {
      // One message for each frame.
      case 0:
        SendUsercmdsToServer(gameFrame, 0, gameFrame, 0);
        break;
      // The first frame goes out at once with the number of frames still to come as its duplicate
      // count; when there are several, the last message carries the real commands. Three frames
      // give a count of 2 first, then 2 extra commands.
      case 2:
        if (counter == frames) {
          SendUsercmdsToServer(gameFrame, frames - 1, gameFrame, 0);
        }
        if (counter == 1 && frames > 1) {
          SendUsercmdsToServer(gameFrame, 0, gameFrame, frames - 1);
        }
        break;
      // One message on the last pass, based on the step's first frame. Three frames give a time
      // offset of 66 ms and a duplicate count of 2.
      case 3:
        if (counter == 1) {
          SendUsercmdsToServer(gameFrame, frames - 1, startFrame, 0);
        }
        break;
      // One message on the last pass, with the step's earlier commands added as extras.
      default:
        if (counter == 1) {
          SendUsercmdsToServer(gameFrame, 0, gameFrame, frames - 1);
        }
        break;
    }
    gameFrame++;
    gameTime += USERCMD_MSEC;
    gameTimeResidual -= USERCMD_MSEC;

    // The game module runs every frame it has not run yet, up to the client's own.
    while (snapshotGameFrame < gameFrame) {
      const int f = snapshotGameFrame;
      predictedFrames++;
      usercmd_t cmds[MAX_ASYNC_CLIENTS];
      for (int c = 0; c < MAX_ASYNC_CLIENTS; c++) {
        const bool duped = DuplicateUsercmd(UserCmd(f - 1, c), UserCmd(f, c), f, snapshotGameTime);
        if (duped && c == clientNum) {
          common->DPrintf("duped self usercmds for frame %d\n", f);
        }
        // Copied after the duplicate check, so the game gets the entry as that call left it.
        cmds[c] = UserCmd(f, c);
      }
      lastFrameMsec = USERCMD_MSEC;
      if (game) {
        game->RunClientFrame(cmds, &cmds[clientNum]);
      }
      snapshotGameFrame++;
      snapshotGameTime += USERCMD_MSEC;
      Com_CountGameFrame();
    }
  }
  gameSession->NotifyFrame(false);

  const int spent = Com_AddGameMsec(Sys_Milliseconds() - stepStart);
  const int slot = gameFrame % 10;
  frameTimeRing[(slot + 10) % 10] = spent;
  frameTimeSum = 0;
  // The sum is rebuilt over the latest n ring entries, the same count RunUnlockedFrame divides by.
  // The added 10 wraps negative indexes: slot 1 less 3 is -2, which becomes 8.
  for (int i = 0, n = UnlockAvgFrames(); i < n; i++) {
    frameTimeSum += frameTimeRing[((slot - i) % 10 + 10) % 10];
  }
}

void kyAsyncClient::SendUsercmdsToServer(int frame, int duplicateCount, int baseFrame, int extra) {
  if (net_verbose.GetInteger() > 2) {
    common->Printf("sending usercmd to server: gameInitId = %d, gameFrame = %d, gameTime = %d\n", gameInitId, frame,
                   gameTime);
  }
  // The clamp gives 1 to 11 commands, which fits the 4 bits written below. Two extras and a backup
  // of 3 make 6, from frame - 5 to frame.
  const int count = kyMath::ClampInt(0, 10, extra + net_clientUsercmdBackup.GetInteger()) + 1;
  const int timeOffset = (frame - baseFrame) * USERCMD_MSEC;
  uint8_t data[1024];
  kyBitMsg msg;
  msg.Init(data, sizeof(data));
  WriteHeader(msg, gameInitId, 2);
  msg.WriteShort(clientPrediction);
  msg.WriteLong(baseFrame);
  msg.WriteBits(count, 4);
  msg.WriteBits(kyMath::ClampInt(0, 15, duplicateCount), 4);
  // The oldest command has no base and each later one is coded against the one before it, so the
  // reader has to take them in this order.
  const usercmd_t* base = nullptr;
  for (int f = frame - count + 1; f <= frame; f++) {
    const usercmd_t& cmd = UserCmd(f, clientNum);
    kyAsyncNetwork::WriteDeltaUsercmd(msg, cmd, base, timeOffset);
    base = &cmd;
  }
  SendToServer(msg);
}

// Returns true if it ran an extra frame between tics, and false to let RunFrame wait for packets
// and run the regular tic.
bool kyAsyncClient::RunUnlockedFrame() {
  // A clientNum of MAX_ASYNC_CLIENTS has no slot in the ring for an own command.
  if (!cvarSystem->GetCVarBool("com_unlockFPS") || clientNum == MAX_ASYNC_CLIENTS) {
    return false;
  }
  int remaining = USERCMD_MSEC - gameTimeResidual - clientPredictTime;
  const int avgFrames = UnlockAvgFrames();
  const int renderMsec = Com_RenderMsecSum() / avgFrames;
  const int stepMsec = frameTimeSum / avgFrames;
  const int method = cvarSystem->GetCVarInteger("com_unlock_timingMethod");
  float estimate;
  if (method < 0) {
    return false;
  }
  // Methods 0 and 1 add a margin of at least 1 ms to the render time: 10 ms with a margin factor
  // of 0.2 gives 12. Higher methods add the averaged game step instead.
  if (method <= 1) {
    const float margin = renderMsec * cvarSystem->GetCVarFloat("com_unlock_safetyMargin");
    estimate = renderMsec + (margin > 1.0f ? margin : 1.0f);
  } else {
    estimate = static_cast<float>(renderMsec + stepMsec);
  }
  if (method >= 1) {
    const int maxFPS = cvarSystem->GetCVarInteger("com_unlock_maxFPS");
    if (maxFPS > 0 && estimate < 1000.0f / (maxFPS + 2)) {
      estimate = 1000.0f / (maxFPS + 2);
    }
    if (!(remaining > estimate) || estimate <= 0.0f) {
      return false;
    }
    // The tic is split into equal slots and the frame is held until the next slot begins. An
    // estimate of 10 gives 3 slots of 11 ms; with 25 ms remaining k is 2 and target 11, so the
    // loop runs from 8 ms owed to 11 and leaves 22.
    const int perTic = static_cast<int>(USERCMD_MSEC / estimate);
    if (perTic < 2) {
      return false;
    }
    const float slot = static_cast<float>(USERCMD_MSEC) / perTic;
    const int k = static_cast<int>(remaining / slot);
    const int target = static_cast<int>(USERCMD_MSEC - slot * k);
    if (k < 1) {
      return false;
    }
    while (gameTimeResidual + clientPredictTime < target) {
      gameTimeResidual += UpdateTime();
    }
    remaining = USERCMD_MSEC - gameTimeResidual - clientPredictTime;
  }
  if (remaining < estimate) {
    return false;
  }
  // gameFrame does not advance and nothing is sent; the regular tic makes this frame's command
  // anew.
  const usercmd_t& own = MakeOwnUsercmd();
  if (kyGame* game = Com_Game()) {
    game->ExtraFrame(own, remaining);
  }
  return true;
}

int kyAsyncClient::RelayLimit() { return kyMath::ClampInt(1, 10, net_serverMaxUsercmdRelay.GetInteger()); }

// Writes a count and then the slot's commands from gameFrame on. A count of 0 stands for a bad
// slot or an empty entry, which a gameTime of 0 marks.
void kyAsyncClient::WriteUserCmdRelay(int slot, kyBitMsg& msg) {
  if (slot < 0 || slot >= MAX_ASYNC_CLIENTS || UserCmd(gameFrame, slot).gameTime == 0) {
    msg.WriteBits(0, 4);
    return;
  }
  int count = 1;
  while (count < RelayLimit()) {
    const usercmd_t& next = UserCmd(gameFrame + count, slot);
    // Stops at the first empty or duplicated command, so the relayed frames have no gap. The first
    // command is exempt from the duplicate test.
    if (next.gameTime == 0 || next.duplicateCount != 0) {
      break;
    }
    count++;
  }
  msg.WriteBits(count, 4);
  for (int i = 0; i < count; i++) {
    relayCoder.Write(UserCmd(gameFrame + i, slot), msg);
  }
}

// The relayed commands take the frames from the snapshot's on; the rest of the slot's ring is
// marked empty.
void kyAsyncClient::ReadUserCmdRelay(int slot, const kyBitMsg& msg) {
  if (slot < 0 || slot >= MAX_ASYNC_CLIENTS) {
    return;
  }
  const int count = msg.ReadBits(4);
  int j = 0;
  for (; j < count && !msg.IsReadOverflowed(); j++) {
    // Frame and time are not taken from the message but counted from the snapshot, so
    // ProcessSnapshot must have set both before. With the snapshot at frame 200, three commands
    // become frames 200 to 202, at 0, 33 and 66 ms after it.
    usercmd_t& cmd = UserCmd(snapshotGameFrame + j, slot);
    relayCoder.Read(cmd, msg);
    cmd.duplicateCount = 0;
    cmd.gameFrame = snapshotGameFrame + j;
    cmd.gameTime = snapshotGameTime + USERCMD_MSEC * j;
  }
  // j carries on from the loop above, so together they touch each entry of the slot's ring once
  // and no stale command survives.
  for (; j < USERCMD_RING; j++) {
    usercmd_t& cmd = UserCmd(snapshotGameFrame + j, slot);
    cmd.gameFrame = 0;
    cmd.gameTime = 0;
  }
}
