// The server's side of a network demo it records: the connection state block that makes a
// playing client look connected to this server through the recorded record.
#include <cstring>
#include <memory>

#include "corelib/data/BitMsg.h"
#include "network/demo/DemoState.h"
#include "network/server/AsyncServer.h"

void kyAsyncServer::WriteJumpStartState(kyFile* file) {
  kyServerClient& local = clients[localClientNum];
  local.snapshotSequence = 1;
  {
    // The game module takes the snapshot of sequence 1 as seen; its bytes are not kept.
    static uint8_t entityData[kyMsgChannel::MAX_MESSAGE_SIZE];
    static uint8_t cmdData[kyMsgChannel::MAX_MESSAGE_SIZE];
    kyBitMsg entityMsg;
    entityMsg.Init(entityData, sizeof(entityData));
    kyBitMsg cmdMsg;
    cmdMsg.Init(cmdData, sizeof(cmdData));
    WriteSnapshot(localClientNum, 1, entityMsg, cmdMsg);
    OnSnapshotAcknowledged(localClientNum, 1);
  }
  local.snapshotSequence = 2;
  local.numDuplicatedUsercmds = 0;
  local.lastSnapshotFrame = gameFrame;
  local.state = SCS_INGAME;

  netadr_t loopback = {};
  loopback.type = NA_IP;
  loopback.ip[0] = 127;
  loopback.ip[3] = 1;
  loopback.port = 28004;
  local.gameChannel.Setup(loopback, gameChannelId);

  auto s = std::make_unique<demoConnectionState_t>();
  s->declChecksum = dataChecksum;
  s->clientTime = gameTime;
  s->gameChannelId = 0;
  s->clientNum = localClientNum;
  s->clientPrediction = 0;
  s->clientPredictTime = 0;
  s->lastConnectTime = gameTime;
  s->serverAddress = loopback;
  s->serverGameChannelId = gameChannelId;
  s->serverChallenge = 0;
  s->lastReceivedSequence = 1;
  s->snapshotSequence = 2;
  s->snapshotGameFrame = gameFrame;
  s->snapshotGameTime = gameTime;
  s->gameInitId = static_cast<uint8_t>(gameInitId);
  s->gameFrame = gameFrame;
  s->gameTime = gameTime;
  s->gameTimeResidual = gameTimeResidual;
  for (int c = 0; c < MAX_ASYNC_CLIENTS; c++) {
    for (int n = 0; n < 256; n++) {
      s->userCmds[n][c] = clients[c].usercmds[n];
    }
  }
  local.gameChannel.GetReceiveState(s->channel);
  Demo_WriteConnectionState(file, *s);
}
