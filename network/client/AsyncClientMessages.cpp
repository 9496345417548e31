// The client's traffic on its two channels once connected: the server's unreliable messages and
// snapshots, its reliable messages, and the empty, ping-response and reliable messages the client
// sends back.
#include <cstring>

#include "corelib/containers/List.h"
#include "corelib/data/BitMsg.h"
#include "corelib/data/Dict.h"
#include "corelib/host/3DContext.h"
#include "corelib/host/CVar.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/host/Common.h"
#include "corelib/host/Sys.h"
#include "corelib/math/Math.h"
#include "corelib/text/WStr.h"
#include "framework/commands/CmdSystem.h"
#include "framework/common/CommonAccess.h"
#include "framework/compressors/Compressor_FixedHuffman.h"
#include "framework/game/Game.h"
#include "framework/session/Session.h"
#include "network/AsyncNetwork.h"
#include "network/client/AsyncClient.h"
#include "network/demo/Demo.h"
#include "network/demo/DemoCVars.h"
#include "network/front/NetCVars.h"
#include "network/server/AsyncServer.h"
#include "network/voice/VoIPManager.h"
#include "zunet/NetService.h"

namespace {

const char* AddressText(const netadr_t& a) { return sys->NetAdrToString(a); }

kyWStr Widen(const char* text) {
  kyWStr wide;
  for (const char* c = text; *c; c++) {
    // Going through unsigned char keeps bytes above 127 from being sign-extended: 0xE9 becomes
    // 0x00E9.
    wide += static_cast<wchar_t>(static_cast<unsigned char>(*c));
  }
  return wide;
}

void SetFlaggedCVarsFromDict(const kyDict& dict, int flag) { kyAsyncNetwork::SetFlaggedCVarsFromDict(dict, flag); }

void InvalidReliableMessage() { common->Warning("kyAsyncClient::ProcessReliableServerMessages Invalid Reliable Message"); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Incoming packets

void kyAsyncClient::ProcessPacket(const netadr_t& from, kyBitMsg& msg) {
  // Recorded before anything is read, since a channel may rebuild the body in place later.
  if (netDemo->IsRecording()) {
    netDemo->WriteMessage(clientTime, msg, clientPrediction);
  }
  const int id = msg.ReadShort();
  if (msg.IsReadOverflowed()) {
    return;
  }
  if (id == -1) {
    ProcessConnectionlessMessage(from, msg);
    return;
  }
  // Until the connection stands, only connectionless messages count.
  if (clientState < CS_CONNECTED) {
    return;
  }
  if (msg.GetRemainingData() < 4) {
    common->DPrintf("%s: tiny packet\n", AddressText(from));
    return;
  }
  if (SameBaseAddress(from, gameChannel.GetRemoteAddress())) {
    int sequence = 0;
    if (id == serverGameChannelId) {
      if (gameChannel.ReceiveMessage(from, clientTime, msg, sequence)) {
        lastReceivedSequence = sequence;
        lastPacketTime = clientTime;
        // Reliable messages go first, and one of them may end the connection, so the state is
        // tested again before the unreliable part is handled.
        ProcessReliableServerMessages();
        if (clientState >= CS_CONNECTED) {
          ProcessUnreliableServerMessage(msg);
        }
      }
      return;
    }
    if (id == serverVoiceChannelId) {
      if (voiceChannel.ReceiveMessage(from, clientTime, msg, sequence)) {
        ProcessReliableServerVoiceMessages();
        voipManager->ReadVoice(msg);
      }
      return;
    }
  }
  common->DPrintf("%s: sequenced server packet without connection\n", AddressText(from));
}

// Puts the client's clock and the snapshot's on the same server frame and time, so GameStep has no
// old frames to catch up on. From here on snapshots carrying another init id are ignored.
void kyAsyncClient::GameInitReset(int initId, int frame, int time, bool flag, const kyDict& serverInfo) {
  snapshotGameFrame = gameFrame = frame;
  gameInitId = initId;
  snapshotGameTime = gameTime = time;
  gameTimeResidual = 0;
  // Zeroed entries count as empty, because a gameTime of 0 is the mark for that.
  std::memset(userCmds, 0, sizeof(userCmds));
  for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
    if (kyDict* info = gameSession->UserInfoDict(i)) {
      info->Clear();
    }
  }
  gameSession->SetGameInitFlag(flag);
  if (kyDict* info = gameSession->ServerInfoDict()) {
    *info = serverInfo;
  }
  if (kyGame* game = Com_Game()) {
    game->ServerInfoChanged(serverInfo);
  }
}

// The map name comes from the server, so it is checked before it is used to load anything. A
// refused name stops the session.
void kyAsyncClient::StartServerMap(const kyDict& serverInfo, int time, bool wipe, bool waitForWipe) {
  const char* map = serverInfo.GetString("si_map", "");
  if (!Session_IsSafeMapName(map)) {
    common->Printf("the server's map '%s' is not a path inside the game folder\n", map);
    gameSession->Stop();
    return;
  }
  gameSession->ExecuteMapChange(map, time, wipe, waitForWipe, false);
}

// Each message opens with the init id and the type, one byte apiece. Only snapshots are matched
// against the current init id; a game init brings a new one.
void kyAsyncClient::ProcessUnreliableServerMessage(const kyBitMsg& msg) {
  const int initId = msg.ReadByte();
  const int type = msg.ReadByte();
  if (msg.IsReadOverflowed()) {
    return;
  }
  switch (type) {
    case 0:
      if (net_verbose.GetInteger() > 0) {
        common->Printf("received empty message from server\n");
      }
      break;
    case 1: {
      if (net_verbose.GetInteger() > 1) {
        common->Printf("received ping message from server\n");
      }
      const int time = msg.ReadLong();
      if (!msg.IsReadOverflowed()) {
        SendPingResponseToServer(time);
      }
      break;
    }
    // The whole message is read before anything changes, so a truncated one leaves the running
    // game as it was.
    case 2: {
      const int frame = msg.ReadLong();
      const int time = msg.ReadLong();
      const bool flag = msg.ReadBits(1) != 0;
      kyDict serverInfo;
      msg.ReadDeltaDict(serverInfo, nullptr);
      if (msg.IsReadOverflowed()) {
        return;
      }
      // With si_pure set no map is started from here. The current picture is captured and the
      // reload screen raised, and that screen keeps RunFrame out of GameStep.
      const bool pure = serverInfo.GetInt("si_pure", "0") != 0;
      if (pure) {
        const videoModeParms_t* parms = context3D->GetVideoModeParms();
        gameSession->CaptureToImage("_currentRender", parms->width, parms->height);
        gameSession->SetReloadScreen(true);
      }
      // The reset comes before the map change, so the new game's id, clock and server info are in
      // place when loading starts.
      GameInitReset(initId, frame, time, flag, serverInfo);
      gameChannel.ClearRateCounters();
      if (net_verbose.GetInteger() > 0) {
        common->Printf("received gameinit, gameInitId = %d, gameFrame = %d, gameTime = %d\n", gameInitId, gameFrame,
                       gameTime);
      }
      if (!pure) {
        StartServerMap(serverInfo, time, true, true);
      }
      // Stays up until ProcessSnapshot has taken a snapshot; until then RunFrame sends empty
      // messages instead of running tics.
      gameSession->SetConnectScreen(true);
      break;
    }
    case 3:
      if (initId != gameInitId) {
        if (net_verbose.GetInteger() > 0) {
          common->Printf("ignoring snapshot with != gameInitId\n");
        }
        return;
      }
      ProcessSnapshot(msg);
      break;
    default:
      common->Printf("unknown unreliable server message %d\n", type);
      break;
  }
}

// Unpacks the two blocks, moves the snapshot clock, lets the game apply the entities, and then
// corrects the client's own clock and prediction. A failure on the way returns early and leaves
// the later steps out.
void kyAsyncClient::ProcessSnapshot(const kyBitMsg& msg) {
  static uint8_t entityData[kyMsgChannel::MAX_MESSAGE_SIZE];
  static uint8_t cmdData[kyMsgChannel::MAX_MESSAGE_SIZE];
  kyBitMsg entities;
  entities.Init(entityData, sizeof(entityData));
  kyBitMsg commands;
  commands.Init(cmdData, sizeof(cmdData));
  if (!ReadSnapshotBlocks(entities, commands, msg)) {
    return;
  }
  // The commands block opens with the snapshot's own header. What follows it stays unread in the
  // message and is handed on to the game.
  const int sequence = commands.ReadLong();
  const int frame = commands.ReadLong();
  const int time = commands.ReadLong();
  const int duplicates = commands.ReadByte();
  const int timeDelta = commands.ReadShort();
  if (commands.IsReadOverflowed()) {
    common->Printf("bad user commands block in snapshot. ignored\n");
    return;
  }
  // Set before the game applies the snapshot, because ReadUserCmdRelay numbers and times the
  // relayed commands from these.
  snapshotSequence = sequence;
  snapshotGameFrame = frame;
  snapshotGameTime = time;
  // Relayed commands of this snapshot are decoded without state left from the one before.
  relayCoder.Clear();
  kyGame* game = Com_Game();
  if (game && !game->ApplySnapshot(sequence, frame, time, duplicates, timeDelta, entities, commands)) {
    return;
  }

  // Runs for the first applied snapshot of a connection only, since it moves the state on to
  // CS_INGAME. SendReliableGameMessage drops what it is given before that.
  if (clientState == CS_CONNECTED) {
    gameTimeResidual = 0;
    clientState = CS_INGAME;
    SendUserInfoToServer();
    if (net_verbose.GetInteger() > 0) {
      common->Printf("received first snapshot, gameInitId = %u, gameFrame %d gameTime %d\n",
                     static_cast<unsigned>(gameInitId), snapshotGameFrame, snapshotGameTime);
    }
    if (game) {
      game->FirstSnapshot();
    }
    if (netService) {
      if (netService->GetActiveUser()) {
        AddToServerHistory(serverAddress);
      }
      if (zuNetSessionManager* sessions = netService->GetSessionManager()) {
        sessions->SetCurrentServerAddress(serverAddress);
      }
    }
  }

  const int maxPrediction = net_clientMaxPrediction.GetInteger();
  // The client's time has to lie between the snapshot's and maxPrediction beyond it. With a limit
  // of 500 and a snapshot at 10000, a gameTime of 10600 falls back to 10000. The leftovers are
  // clamped as well, so an old backlog cannot push the clock straight out again.
  if (gameTime < snapshotGameTime || gameTime > snapshotGameTime + maxPrediction) {
    gameTime = snapshotGameTime;
    gameFrame = snapshotGameFrame;
    gameTimeResidual = kyMath::ClampInt(-maxPrediction, maxPrediction, gameTimeResidual);
    clientPredictTime = kyMath::ClampInt(-maxPrediction, maxPrediction, clientPredictTime);
    if (game) {
      game->ClientTimeReset(gameTime);
    }
  }
  if (playingDemo) {
    if (clientNum == MAX_ASYNC_CLIENTS) {
      clientPrediction = demo_prediction.GetInteger();  // a server-side demo has no own player
    }
  } else {
    // Prediction moves by 1 ms a snapshot: up while timeDelta is below net_clientPrediction, down
    // otherwise. The clamp makes that cvar the floor as well.
    clientPrediction += timeDelta < net_clientPrediction.GetInteger() ? 1 : -1;
    clientPrediction = kyMath::ClampInt(net_clientPrediction.GetInteger(), maxPrediction, clientPrediction);
  }
  // Positive when the client runs further ahead than its prediction asks. With gameTime 10100,
  // prediction 60 and the snapshot at 10000 the error is 40, and clientPredictTime drops by 11,
  // which makes the next tic due later. An error of -40 adds 11 and makes it due sooner.
  const int error = gameTime - clientPrediction - snapshotGameTime;
  clientPredictTime += (error < 0 ? 1 : -1) - error / 4;

  if (net_verbose.GetInteger() > 1) {
    common->Printf("received snapshot, gameInitId = %d, gameFrame = %d, gameTime = %d\n", gameInitId, snapshotGameFrame,
                   snapshotGameTime);
    if (duplicates != 0) {
      common->Printf("server duplicated %d user commands before snapshot %d\n", duplicates, snapshotSequence);
    }
  }
  gameSession->SetConnectScreen(false);
}

// Both offsets count from the read position just after them, so the first block's decoding leaves
// the position where the second offset is. A length that is negative, or blocks that lie outside
// the message, drop the snapshot.
bool kyAsyncClient::ReadSnapshotBlocks(kyBitMsg& entities, kyBitMsg& commands, const kyBitMsg& snapshot) {
  struct block_t {
    kyBitMsg* out;
    kyCompressor_FixedHuffman* compressor;
    const char* name;
  };
  const block_t blocks[2] = {{&entities, kyAsyncNetwork::GetEntityCompressor(), "entities"},
                             {&commands, kyAsyncNetwork::GetUsercmdCompressor(), "user commands"}};
  const uint8_t* data = snapshot.GetReadData();
  const int size = snapshot.GetSize();
  // The order is part of the format: the entities' offset is read first, the commands' offset
  // right after it.
  for (const block_t& b : blocks) {
    const int offset = snapshot.ReadUShort();
    // If the first offset ends at byte 12 and is 4, the block starts at 16 and its length sits in
    // bytes 14 and 15. That is why start must be at least 2.
    const int start = snapshot.GetReadCount() + offset;
    if (snapshot.IsReadOverflowed() || start > size || start < 2) {
      common->Printf("bad %s block offset in snapshot. ignored\n", b.name);
      return false;
    }
    // The length is little-endian and signed: bytes 34 12 in hex give 4660, while FF FF gives -1
    // and is refused.
    const int length = static_cast<int16_t>(data[start - 2] | (data[start - 1] << 8));
    if (length < 0) {
      common->Printf("bad %s block offset in snapshot. ignored\n", b.name);
      return false;
    }
    // The output never exceeds the caller's buffer, whatever length the message claims.
    const int plain = length < b.out->GetMaxSize() ? length : b.out->GetMaxSize();
    if (b.compressor->DecodeBlock(data + start, size - start, b.out->GetData(), plain) < 0) {
      common->Printf("%s data in snapshot cut short. ignored\n", b.name);
      return false;
    }
    // Size and read position are set by hand, as the decoder wrote straight into the buffer.
    b.out->SetSize(plain);
    b.out->BeginReading();
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Reliable messages from the server

void kyAsyncClient::ProcessReliableServerMessages() {
  uint8_t data[kyMsgChannel::MAX_MESSAGE_SIZE];
  kyBitMsg msg;
  msg.Init(data, sizeof(data));
  kyGame* game = Com_Game();
  // A message that ended the connection ends the loop.
  while (clientState >= CS_CONNECTED && gameChannel.TakeReliableMessage(msg)) {
    const int id = msg.ReadByte();
    switch (id) {
      case 0:
        ProcessReliablePureMessage(msg);
        break;
      case 1:
        if (net_verbose.GetInteger() > 0) {
          common->Printf("server is doing a full reload - client reloading as well\n");
        }
        // Appended to the command buffer rather than run here, so the connection is not torn down
        // while its own message is being handled.
        cmdSystem->BufferCommandText(CMD_EXEC_APPEND, "reconnect\n");
        break;
      case 2: {
        const int slot = msg.ReadByte();
        // The slot is a byte and may be up to 255, so it is tested before it is used to look up
        // the dictionary.
        kyDict* info = slot < MAX_ASYNC_CLIENTS ? gameSession->UserInfoDict(slot) : nullptr;
        if (msg.IsReadOverflowed() || !info) {
          InvalidReliableMessage();
          break;
        }
        if (game) {
          game->ReadUserInfo(msg, *info);
        }
        // The server may have changed the player's own info, so the cvars follow it. Clearing the
        // flag keeps GameStep from sending the same values straight back. A demo must not
        // overwrite the viewer's own settings.
        if (slot == clientNum && !playingDemo) {
          common->DPrintf("local user info modified by server\n");
          SetFlaggedCVarsFromDict(*info, CVF_USERINFO);
          cvarSystem->ClearModifiedFlags(CVF_USERINFO);
        }
        if (game) {
          game->UserInfoChanged(slot);
        }
        break;
      }
      case 3: {
        char key[1024];
        char value[1024];
        msg.ReadString(key, sizeof(key));
        msg.ReadString(value, sizeof(value));
        if (!asyncServer->IsActive()) {
          gameSession->SetServerInfoKey(key, value);
        }
        break;
      }
      case 4: {
        kyDict* synced = gameSession->SyncedCVarsDict();
        // The message holds changes against the last synced set, which may be absent. They are
        // read into a separate dictionary, so a truncated message leaves the old set whole as the
        // base for the next one.
        kyDict received;
        msg.ReadDeltaDict(received, synced);
        if (msg.IsReadOverflowed()) {
          InvalidReliableMessage();
          break;
        }
        if (synced) {
          *synced = received;
        }
        SetFlaggedCVarsFromDict(received, CVF_NETWORKSYNC);
        // Tested after the received values are set, so a change to net_allowCheats among them
        // counts at once.
        if (!net_allowCheats.GetBool()) {
          cvarSystem->ResetFlaggedVariables(CVF_CHEAT);
        }
        break;
      }
      case 5: {
        char text[1024];
        msg.ReadString(text, sizeof(text));
        common->Printf("%s\n", text);
        break;
      }
      case 6: {
        const int slot = msg.ReadLong();
        const bool localized = msg.ReadBits(1) != 0;
        char text[1024];
        msg.ReadString(text, sizeof(text));
        if (msg.IsReadOverflowed() || slot < 0 || slot >= MAX_ASYNC_CLIENTS) {
          InvalidReliableMessage();
          break;
        }
        // The text is either a key to be localized or plain text, which is only widened.
        const kyWStr shown = localized ? common->LocalizeText(text, kyList<kyWStr>()) : Widen(text);
        // The own slot means this client was dropped. The session is stopped before the message is
        // shown, and the return leaves any further messages untaken.
        if (slot == clientNum) {
          gameSession->Stop();
          gameSession->ShowLocalizedMessage(0, shown.c_str(), "game/errors/disconnectedfromserver");
          gameSession->PurgeSplashScreen();
          return;
        }
        kyDict* info = gameSession->UserInfoDict(slot);
        if (game) {
          kyWStr line;
          // The name is narrow and the text wide, hence the two formats. The line is built before
          // the info is cleared, as the name comes from it.
          line.Format(L"%hs^0 %ls", info ? info->GetString("ui_realname", "") : "", shown.c_str());
          game->ChatLine(line.c_str());
        }
        if (info) {
          info->Clear();
        }
        break;
      }
      case 7: {
        // Asks the game to apply a snapshot it has already buffered, by number. Failing that, the
        // two sides no longer agree on a base, so the session ends.
        const int sequence = msg.ReadLong();
        if (game && !game->ApplyBufferedSnapshot(sequence)) {
          gameSession->Stop();
          common->Error("couldn't apply snapshot %d", sequence);
        }
        break;
      }
      case 8:
        if (game) {
          game->ClientGameMessage(msg);
        }
        break;
      case 9:
        // The server asks for the user info. It has just been sent, so the modified flag is
        // cleared to save GameStep from sending it again.
        SendUserInfoToServer();
        if (game) {
          game->UserInfoChanged(clientNum);
        }
        cvarSystem->ClearModifiedFlags(CVF_USERINFO);
        break;
      case 10:
        common->Printf(
            "This server is running an outdated version of the game and needs to be updated.\nPlease contact the "
            "administrators.\n");
        if (game) {
          game->ChatLine(common->LocalizeText("game/messages/serveroutofdate", kyList<kyWStr>()).c_str());
        }
        break;
      default:
        InvalidReliableMessage();
        break;
    }
  }
}

// The voice channel has its own reliable queue, with message ids separate from the game channel's.
// An unknown id is skipped and the queue is still emptied.
void kyAsyncClient::ProcessReliableServerVoiceMessages() {
  uint8_t data[kyMsgChannel::MAX_MESSAGE_SIZE];
  kyBitMsg msg;
  msg.Init(data, sizeof(data));
  while (voiceChannel.TakeReliableMessage(msg)) {
    if (msg.ReadByte() != 0) {
      common->Warning("kyAsyncClient::ProcessReliableServerVoiceMessages Invalid Reliable Message");
      continue;
    }
    const int quality = msg.ReadByte();
    if (!msg.IsReadOverflowed()) {
      if (net_verbose.GetInteger()) {
        common->Printf("voice quality %d from the server\n", quality);
      }
      voipManager->SetQuality(static_cast<float>(quality));
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Messages to the server

void kyAsyncClient::WriteHeader(kyBitMsg& msg, int initId, int type) {
  msg.WriteLong(lastReceivedSequence);
  msg.WriteByte(initId);
  msg.WriteLong(snapshotSequence);
  msg.WriteBits(type, 3);
}

void kyAsyncClient::SendToServer(const kyBitMsg& msg) {
  if (playingDemo) {
    return;  // a played demo has no server to answer
  }
  gameChannel.SendMessage(*sendPort, clientTime, msg);
  // A message too large for one packet leaves in fragments, all of them sent before this returns.
  while (gameChannel.HasUnsentFragments()) {
    gameChannel.SendFragment(*sendPort, clientTime);
  }
}

// Sends at most one empty message in 500 ms unless force is set. The loading flag replaces the
// init id with 255.
void kyAsyncClient::SendEmptyToServer(bool force, bool loading) {
  // If the clock has gone back, the difference would stay negative and hold back messages until
  // the old time was reached again. Starting over from now limits the wait to 500 ms.
  if (realTime < lastEmptyTime) {
    lastEmptyTime = realTime;
  }
  if (!force && realTime - lastEmptyTime < 500) {
    return;
  }
  const int initId = loading ? 255 : gameInitId;
  if (net_verbose.GetInteger() > 0) {
    common->Printf("sending empty to server, gameInitId = %d\n", initId);
  }
  uint8_t data[16];
  kyBitMsg msg;
  msg.Init(data, sizeof(data));
  WriteHeader(msg, initId, 0);
  SendToServer(msg);
  lastEmptyTime = realTime;
}

void kyAsyncClient::SendPingResponseToServer(int time) {
  if (net_verbose.GetInteger() > 1) {
    common->Printf("sending ping response to server, gameInitId = %d\n", gameInitId);
  }
  // The header takes 75 bits and the time 32 more, 14 bytes in all, so 16 are enough.
  uint8_t data[16];
  kyBitMsg msg;
  msg.Init(data, sizeof(data));
  WriteHeader(msg, gameInitId, 1);
  // The server's own time goes back unchanged.
  msg.WriteLong(time);
  SendToServer(msg);
}

void kyAsyncClient::SendReliable(const kyBitMsg& msg) {
  if (playingDemo) {
    return;
  }
  // A reliable message must not be lost silently, so a full queue is raised as an error.
  if (!gameChannel.SendReliableMessage(msg)) {
    common->Error("client->server reliable messages overflow");
  }
}

// Sends the user info cvars as changes against the session's copy for the own slot, then makes
// that copy the new base. Nothing happens before the connection stands or when the slot has no
// dictionary.
void kyAsyncClient::SendUserInfoToServer() {
  kyDict* own = gameSession->UserInfoDict(clientNum);
  if (clientState < CS_CONNECTED || !own) {
    return;
  }
  kyDict info;
  if (const kyDict* cvars = cvarSystem->MoveCVarsToDict(CVF_USERINFO)) {
    info = *cvars;
  }
  // The server decides the name the others see.
  info.Set("ui_realname", own->GetString("ui_realname", ""));
  uint8_t data[kyMsgChannel::MAX_MESSAGE_SIZE];
  kyBitMsg msg;
  msg.Init(data, sizeof(data));
  msg.WriteByte(2);
  // Written before the copy is updated below; the other way round the two would be equal and no
  // change would be sent.
  msg.WriteDeltaDict(info, own);
  SendReliable(msg);
  *own = info;
}

void kyAsyncClient::SendReliableGameMessage(const kyBitMsg& gameMsg) {
  if (clientState != CS_INGAME) {
    return;
  }
  uint8_t data[kyMsgChannel::MAX_MESSAGE_SIZE];
  kyBitMsg msg;
  msg.Init(data, sizeof(data));
  // Ids towards the server are numbered apart from those it sends: 4 wraps a game message here,
  // while an incoming 4 carries synced cvars.
  msg.WriteByte(4);
  msg.WriteData(gameMsg.GetReadData(), gameMsg.GetSize());
  SendReliable(msg);
}
