// The client's side of network demos: its connection state block, and the demo step that feeds
// it the recorded packets and its own recorded commands in place of a server.
#include <cstring>
#include <memory>

#include "corelib/data/BitMsg.h"
#include "corelib/host/Common.h"
#include "framework/commands/CmdSystem.h"
#include "framework/common/CommonAccess.h"
#include "framework/game/Game.h"
#include "framework/input/UsercmdGen.h"
#include "framework/session/Session.h"
#include "network/AsyncNetwork.h"
#include "network/client/AsyncClient.h"
#include "network/demo/Demo.h"
#include "network/demo/DemoCVars.h"
#include "network/demo/DemoState.h"
#include "network/server/AsyncServer.h"
#include "renderer/RenderWorld.h"

namespace {

// Queued command lines of the game module are not run during playback.
class kyDiscardLines final : public kyCmdLineHandler {
public:
  void Handle(const kyCmdArgs&) override {}
};

}  // namespace

// The block is built on the heap because it holds the whole command ring, 256 frames by 32
// clients. Its members mirror what ReadConnectionState restores, so a value added here has to be
// added there too.
void kyAsyncClient::WriteConnectionState(kyFile* file) {
  auto s = std::make_unique<demoConnectionState_t>();
  s->declChecksum = declChecksum;
  s->clientTime = clientTime;
  s->gameChannelId = gameChannelId;
  s->clientNum = clientNum;
  s->clientPrediction = clientPrediction;
  s->clientPredictTime = clientPredictTime;
  s->lastConnectTime = lastConnectTime;
  s->serverAddress = serverAddress;
  s->serverGameChannelId = serverGameChannelId;
  s->serverChallenge = serverChallenge;
  s->lastReceivedSequence = lastReceivedSequence;
  s->snapshotSequence = snapshotSequence;
  s->snapshotGameFrame = snapshotGameFrame;
  s->snapshotGameTime = snapshotGameTime;
  s->gameInitId = static_cast<uint8_t>(gameInitId);
  s->gameFrame = gameFrame;
  s->gameTime = gameTime;
  s->gameTimeResidual = gameTimeResidual;
  std::memcpy(s->userCmds, userCmds, sizeof(userCmds));
  gameChannel.GetReceiveState(s->channel);
  Demo_WriteConnectionState(file, *s);
}

bool kyAsyncClient::ReadConnectionState(kyFile* file, int& gameTimeOut, const char*& reason) {
  auto s = std::make_unique<demoConnectionState_t>();
  // Decoded into a separate block first, so a refusal leaves the members below untouched.
  if (!Demo_ReadConnectionState(file, *s, reason)) {
    return false;
  }
  lastPacketTime = -9999;
  active = true;
  clientState = CS_INGAME;
  demoTimeBase = 0;
  declChecksum = s->declChecksum;
  clientTime = s->clientTime;
  gameChannelId = s->gameChannelId;
  clientNum = s->clientNum;
  clientPrediction = s->clientPrediction;
  clientPredictTime = s->clientPredictTime;
  lastConnectTime = s->lastConnectTime;
  serverAddress = s->serverAddress;
  serverGameChannelId = s->serverGameChannelId;
  serverChallenge = s->serverChallenge;
  lastReceivedSequence = s->lastReceivedSequence;
  snapshotSequence = s->snapshotSequence;
  snapshotGameFrame = s->snapshotGameFrame;
  snapshotGameTime = s->snapshotGameTime;
  gameInitId = s->gameInitId;
  gameFrame = s->gameFrame;
  gameTime = s->gameTime;
  gameTimeResidual = s->gameTimeResidual;
  std::memcpy(userCmds, s->userCmds, sizeof(userCmds));
  relayCoder.Clear();
  if (kyGame* game = Com_Game()) {
    game->SetupLocalPlayer(clientNum, 0);
  }
  // Setup takes the address and channel id restored above, and the recorded receive state goes in
  // after it, so this order has to stay.
  gameChannel.Setup(serverAddress, gameChannelId);
  gameChannel.SetReceiveState(s->channel);
  AdvanceDemoClock(false);
  gameTimeOut = gameTime;
  return true;
}

// Files the command under the client's current frame, whatever frame number it carries, while
// SetOwnUsercmdAtFrame goes by that number. The ring wraps at 256, so frame 300 lands in row 44.
void kyAsyncClient::SetOwnUsercmd(const usercmd_t& cmd) { UserCmd(gameFrame, clientNum) = cmd; }

void kyAsyncClient::SetOwnUsercmdAtFrame(const usercmd_t& cmd) { UserCmd(cmd.gameFrame, clientNum) = cmd; }

int kyAsyncClient::GetTimeSinceDemoStart() const { return gameTime - netDemo->GetDemoStartTime(); }

void kyAsyncClient::AdvanceDemoClock(bool toResidual) {
  const bool rebase = demo_scale.IsModified();
  demo_scale.ClearModified();
  const int advance = Demo_ScaledAdvance(Milliseconds(), demo_scale.GetFloat(), rebase, demoTimeBase, realTime);
  clientTime += advance;
  // The residual is game time not yet run as frames; RunDemoRealTime pays it off one USERCMD_MSEC
  // at a time.
  if (toResidual) {
    gameTimeResidual += advance;
  }
}

// The next record due within the window, handed to the packet handling as from the server; false
// when none was due (or the demo ended).
bool kyAsyncClient::HandDemoPacket(int window) {
  // One static buffer serves successive calls, so a packet's bytes last until the next call, and
  // handling a packet must not lead back into this function.
  static uint8_t buffer[kyMsgChannel::MAX_MESSAGE_SIZE];
  int length = 0;
  int prediction = 0;
  if (!netDemo->PlayMessage(clientTime, buffer, length, sizeof(buffer), window, prediction)) {
    return false;
  }
  // Set before ProcessPacket, so the handling of this packet sees the prediction recorded with it.
  clientPrediction = prediction;
  kyBitMsg msg;
  msg.Init(buffer, sizeof(buffer));
  msg.SetSize(length);
  msg.BeginReading();
  ProcessPacket(serverAddress, msg);
  return true;
}

void kyAsyncClient::CatchUpDemoFrame(int f, bool realTime) {
  for (int c = 0; c < MAX_ASYNC_CLIENTS; c++) {
    // Offers the command of frame f - 1 as the source for frame f, slot by slot. For f = 0 that is
    // -1, which the ring mask turns into row 255.
    const bool duped = DuplicateUsercmd(UserCmd(f - 1, c), UserCmd(f, c), f, snapshotGameTime);
    if (duped && c == clientNum && demo_debug.GetBool()) {
      common->Printf("duped self usercmds for frame %d\n", f);
    }
  }
  usercmd_t live;
  const usercmd_t* liveCmd = nullptr;
  if (realTime) {
    // An own command not stamped with snapshotGameTime does not belong to this frame, so the
    // buffered recorded one takes its slot, restamped to match. A clientNum of MAX_ASYNC_CLIENTS
    // has no slot in the ring and is skipped.
    if (clientNum != MAX_ASYNC_CLIENTS && UserCmd(f, clientNum).gameTime != snapshotGameTime &&
        !netDemo->UserCmdStreamEnded()) {
      usercmd_t recorded = netDemo->BufferedUserCmd();
      recorded.gameFrame = f;
      recorded.gameTime = snapshotGameTime;
      UserCmd(f, clientNum) = recorded;
    }
    lastFrameMsec = USERCMD_MSEC;
    // The viewer's present input travels apart from the recorded commands, stamped with the newest
    // frame and not with f. A fixed step passes null in its place.
    live = usercmdGen->MakeUsercmd(false);
    live.gameFrame = gameFrame;
    live.gameTime = gameTime;
    liveCmd = &live;
  }
  usercmd_t cmds[MAX_ASYNC_CLIENTS];
  for (int c = 0; c < MAX_ASYNC_CLIENTS; c++) {
    cmds[c] = UserCmd(f, c);
  }
  if (kyGame* game = Com_Game()) {
    game->RunClientFrame(cmds, liveCmd);
  }
  kyDiscardLines discard;
  cmdSystem->RunQueuedCommandLines(discard);
  // Moves the callers' loops towards gameFrame. They advance snapshotGameTime themselves, by the
  // step or by lastFrameMsec.
  snapshotGameFrame++;
}

bool kyAsyncClient::RunDemoFixedStep(int step) {
  clientTime += step;
  // The window is one short of a step: with a step of 16 it is 15, so a record a full step ahead
  // waits for the next call. A packet may end the demo, hence the test before each one.
  while (netDemo->IsPlaying() && HandDemoPacket(step - 1)) {
  }
  if (!netDemo->IsPlaying()) {
    return false;
  }
  // Fetched under the number before the increment because the loop runs the frames below
  // gameFrame: at 100 this asks for command 100, gameFrame becomes 101 and frame 100 is run.
  netDemo->NextUserCmd(gameFrame);
  gameFrame++;
  gameTime += step;
  while (snapshotGameFrame < gameFrame) {
    CatchUpDemoFrame(snapshotGameFrame, false);
    snapshotGameTime += step;
  }
  zuDemo::WaitForVonoTiles();
  return true;
}

bool kyAsyncClient::RunDemoRealTime() {
  AdvanceDemoClock(true);
  for (;;) {
    // The window is the time left until a frame falls due: a clientPredictTime of 10 and a
    // residual of 6 leave 16 ms.
    const bool given = HandDemoPacket(32 - (clientPredictTime + gameTimeResidual));
    if (!netDemo->IsPlaying()) {
      return false;
    }
    // Time spent on the packet counts too. After a packet the loop looks for another at once; it
    // ends when none is due and the sum has passed 32.
    AdvanceDemoClock(true);
    if (!given) {
      if (clientPredictTime + gameTimeResidual > 32) {
        break;
      }
      Sys_Sleep(1);  // waits on the clock for the next game frame
    }
  }
  predictedFrames = 0;
  // After a slow frame several passes may be needed: each takes USERCMD_MSEC off the residual
  // until the sum is back at 32 or less.
  while (clientPredictTime + gameTimeResidual > 32) {
    if (clientNum != MAX_ASYNC_CLIENTS) {
      netDemo->NextUserCmd(gameFrame);
    }
    gameFrame++;
    gameTime += USERCMD_MSEC;
    gameTimeResidual -= USERCMD_MSEC;
    while (snapshotGameFrame < gameFrame) {
      predictedFrames++;
      CatchUpDemoFrame(snapshotGameFrame, true);
      snapshotGameTime += lastFrameMsec;
    }
  }
  return true;
}

void kyAsyncClient::RunDemoFrame() {
  if (kyRenderWorld* world = gameSession->GameRenderWorld()) {
    world->UpdateOcclusionTests();
  }
  // While paused no clock moves and the same recorded frame is run again, but with fresh live
  // input. The frame is not counted.
  if (netDemo->IsPaused()) {
    usercmd_t live = usercmdGen->MakeUsercmd(false);
    live.gameFrame = gameFrame;
    live.gameTime = gameTime;
    usercmd_t cmds[MAX_ASYNC_CLIENTS];
    for (int c = 0; c < MAX_ASYNC_CLIENTS; c++) {
      cmds[c] = UserCmd(snapshotGameFrame, c);
    }
    if (kyGame* game = Com_Game()) {
      game->RunClientFrame(cmds, &live);
    }
    gameSession->NotifyFrame(false);
    return;
  }
  const int step = netDemo->FixedStepMsec();
  if (step > 0) {
    if (netDemo->IsMakingKeyFrames() && !netDemo->IsRenderDemo() && !netDemo->IsTimeDemo()) {
      netDemo->WriteKeyFrame(clientTime);
    }
    if (!RunDemoFixedStep(step)) {
      return;
    }
  } else if (!RunDemoRealTime()) {
    return;
  }
  gameSession->NotifyFrame(false);
  netDemo->CountFrame();
}
