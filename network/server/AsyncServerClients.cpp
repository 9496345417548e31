// What the server exchanges with clients that hold a record: the sequenced packets of their two
// channels, their reliable and unreliable messages and user commands, the snapshots, pings and
// reliable messages it sends them, and dropping them, their time-outs and the server's shutdown.
#include <cstring>

#include "corelib/containers/List.h"
#include "corelib/data/BitMsg.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/host/Common.h"
#include "corelib/host/Sys.h"
#include "corelib/math/Math.h"
#include "corelib/text/WStr.h"
#include "framework/common/CommonAccess.h"
#include "framework/compressors/Compressor_FixedHuffman.h"
#include "framework/game/Game.h"
#include "framework/session/Session.h"
#include "network/AsyncNetwork.h"
#include "network/demo/Demo.h"
#include "network/front/NetCVars.h"
#include "network/server/AsyncServer.h"

namespace {

const char* AddressText(const netadr_t& a) { return sys->NetAdrToString(a); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Incoming packets

bool kyAsyncServer::ProcessMessage(const netadr_t& from, kyBitMsg& msg) {
  // The first 16 bits decide the path: -1 is a connectionless request, anything else a channel id
  // looked up together with the base address. Only the connectionless path can return true.
  const int id = msg.ReadShort();
  if (msg.IsReadOverflowed()) {
    return false;
  }
  if (id == -1) {
    return ConnectionlessMessage(from, msg);
  }
  if (msg.GetRemainingData() < 4) {
    common->DPrintf("%s: tiny packet\n", AddressText(from));
    return false;
  }
  for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
    kyServerClient& cl = clients[i];
    if (cl.state == SCS_FREE || !SameBaseAddress(cl.gameChannel.GetRemoteAddress(), from)) {
      continue;
    }
    int sequence = 0;
    if (id == cl.gameChannelId) {
      // The channel still takes in a zombie's packets, but their contents are ignored and
      // lastPacketTime stands still, so CheckClientTimeouts can free the record.
      if (cl.gameChannel.ReceiveMessage(from, serverTime, msg, sequence) && cl.state != SCS_ZOMBIE) {
        cl.lastPacketTime = serverTime;
        ProcessReliableClientMessages(i);
        ProcessUnreliableClientMessage(i, msg);
      }
      return false;
    }
    if (id == cl.voiceChannelId) {
      // Voice packets do not refresh lastPacketTime, so a client heard on this channel alone still
      // times out.
      if (cl.voiceChannel.ReceiveMessage(from, serverTime, msg, sequence) && cl.state != SCS_ZOMBIE) {
        ProcessReliableClientVoiceMessages(i);
        if (cl.state == SCS_INGAME && net_serverSpeexEnabled.GetBool()) {
          ReadClientVoice(cl, msg);
        }
      }
      return false;
    }
  }
  SendDisconnect(from);
  return false;
}

void kyAsyncServer::ProcessReliableClientMessages(int clientNum) {
  kyServerClient& cl = clients[clientNum];
  uint8_t data[kyMsgChannel::MAX_MESSAGE_SIZE];
  kyBitMsg msg;
  msg.Init(data, sizeof(data));
  // A message that dropped the client ends the loop: what it sent after is not read.
  while (cl.state > SCS_ZOMBIE && cl.gameChannel.TakeReliableMessage(msg)) {
    const int id = msg.ReadByte();
    switch (id) {
      case 0:
        ProcessReliablePure(clientNum, msg);
        break;
      case 1:
        ProcessReliableImagePure(clientNum, msg);
        break;
      case 2:
        ProcessUserInfo(clientNum, msg);
        break;
      case 3:
        DropClient(cl, "engine/disconnect/disconnected", true);
        break;
      case 4:
        ProcessGameReliableMessage(clientNum, msg);
        break;
      default:
        common->Printf("kyAsyncServer::ProcessReliableClientMessages Invalid Reliable Message\n");
        break;
    }
  }
}

void kyAsyncServer::ProcessReliableClientVoiceMessages(int clientNum) {
  uint8_t data[kyMsgChannel::MAX_MESSAGE_SIZE];
  kyBitMsg msg;
  msg.Init(data, sizeof(data));
  // No reliable message is defined for this channel, but each is taken out all the same so that
  // the queue empties.
  while (clients[clientNum].voiceChannel.TakeReliableMessage(msg)) {
    msg.ReadByte();
    common->Printf("kyAsyncServer::ProcessReliableClientVoiceMessages Invalid Reliable Message\n");
  }
}

void kyAsyncServer::ProcessUnreliableClientMessage(int clientNum, const kyBitMsg& msg) {
  kyServerClient& cl = clients[clientNum];
  if (cl.state == SCS_ZOMBIE) {
    return;
  }
  // The message starts with the last server sequence the client heard, its game init id, the
  // snapshot it acknowledges and a 3-bit type, and must be read in that order.
  const int sequence = msg.ReadLong();
  const int initId = msg.ReadByte();
  if (msg.IsReadOverflowed() || initId == 255) {
    return;
  }
  if (initId != gameInitId) {
    // With the game init sent as sequence 40, a message that reports 41 shows it was lost and it
    // is sent again; one that reports 39 or 40 may have been written before the client took it in,
    // and is ignored.
    if (cl.gameInitSequence < sequence) {
      // The client heard packets sent after its game init and still holds another: it lost it.
      cl.state = SCS_CONNECTED;
      SendGameInitToClient(cl);
    } else if (net_verbose.GetInteger() > 0) {
      common->Printf("ignore unreliable msg from %s %d, wrong gameInit, old sequence\n", GetClientTypeName(),
                     clientNum);
    }
    return;
  }
  cl.acknowledgeSnapshotSequence = msg.ReadLong();
  if (msg.IsReadOverflowed()) {
    return;
  }
  // The first message with the right game init id brings the client into the game. The state
  // changes before the sends, and user information and cvars go out ahead of message 9 and
  // OnClientBegin.
  if (cl.state == SCS_CONNECTED) {
    cl.state = SCS_INGAME;
    OnClientEnterGame(clientNum);
    SendAllUserInfoToClient(cl);
    SendSyncedCVarsToClient(cl);
    uint8_t data[8];
    kyBitMsg enter;
    enter.Init(data, sizeof(data));
    enter.WriteByte(9);
    SendReliableMessage(cl, enter);
    // The reliable sends above may overflow the queue and drop the client, so its state is read
    // again before the game is told that it begins.
    if (cl.state == SCS_INGAME) {
      OnClientBegin(clientNum);
      SendVoiceSetup(cl);
    }
  } else if (cl.state == SCS_INGAME && OnSnapshotAcknowledged(clientNum, cl.acknowledgeSnapshotSequence)) {
    SendApplySnapshot(cl, cl.acknowledgeSnapshotSequence);
  }
  if (cl.state <= SCS_ZOMBIE) {
    return;
  }
  const int type = msg.ReadBits(3);
  if (msg.IsReadOverflowed()) {
    return;
  }
  switch (type) {
    case 0:
      if (net_verbose.GetInteger() > 0) {
        common->Printf("received empty message for %s %d\n", GetClientTypeName(), clientNum);
      }
      break;
    case 1: {
      const int sent = msg.ReadLong();
      if (!cl.isBot && !msg.IsReadOverflowed()) {
        // The client sends back the realTime that SendPingToClient wrote, so a ping sent at 9000
        // and answered at 9080 gives 80.
        cl.ping = realTime - sent;
      }
      break;
    }
    case 2:
      ProcessUserCmds(clientNum, msg);
      break;
    case 3:
      DropRepeaterOriginSender(clientNum);
      break;
    default:
      common->Printf("unknown unreliable message %d from %s %d\n", type, GetClientTypeName(), clientNum);
      break;
  }
}

// Ring slots are taken as frame & 255: the frame numbers come from the client and may be negative.
void kyAsyncServer::ProcessUserCmds(int clientNum, const kyBitMsg& msg) {
  kyServerClient& cl = clients[clientNum];
  if (cl.state == SCS_PUREWAIT || cl.state == SCS_IMAGEPUREWAIT) {
    return;
  }
  const int prediction = msg.ReadShort();
  const int last = msg.ReadLong();
  const int sent = msg.ReadBits(4);
  const int repeats = msg.ReadBits(4);
  if (msg.IsReadOverflowed()) {
    return;
  }
  cl.prediction = prediction;
  const usercmd_t* base = nullptr;
  usercmd_t read[15];
  for (int i = 0; i < sent; i++) {
    // The client sends the number of its newest command: last at 100 with 3 sent gives frames 98,
    // 99 and 100.
    const int frame = last - sent + 1 + i;
    usercmd_t& cmd = read[i];
    // Commands are coded against the one before and the first against nothing, so they must be
    // read in order. The base points into the local array, which writes to the ring cannot change.
    kyAsyncNetwork::ReadDeltaUsercmd(msg, cmd, base);
    if (msg.IsReadOverflowed()) {
      return;  // a command cut short is no command: nothing of it reaches the ring
    }
    cmd.gameFrame = frame;
    cmd.duplicateCount = 0;
    usercmd_t& slot = cl.usercmds[frame & 255];
    slot = cmd;
    // Input counts as new when the command differs from the preceding frame's slot, so a held,
    // unchanged command does not renew lastInputTime.
    if (UsercmdDiffers(slot, cl.usercmds[(frame - 1) & 255])) {
      cl.lastInputTime = serverTime;
    }
    base = &cmd;
  }
  // Repeats stand for frames after the newest command: with last at 100 and 2 repeats, slots 101
  // and 102 get copies timed one and two USERCMD_MSEC later. lastCmdFrame stays at 100, the last
  // command really sent. With none sent, nothing but the prediction changes.
  if (base) {
    for (int j = 1; j <= repeats; j++) {
      const int frame = last + j;
      usercmd_t& slot = cl.usercmds[frame & 255];
      DuplicateUsercmd(*base, slot, frame, base->gameTime + USERCMD_MSEC * j);
      slot.duplicateCount = 0;
    }
    cl.lastCmdFrame = base->gameFrame;
    cl.lastCmdTime = base->gameTime;
  }
  if (net_verbose.GetInteger() > 2) {
    common->Printf("received user command for client %d, gameFrame, %d gameTime %d\n", clientNum, cl.lastCmdFrame,
                   cl.lastCmdTime);
  }
}

void kyAsyncServer::DropRepeaterOriginSender(int clientNum) {
  DropClient(clients[clientNum], "engine/disconnect/zekttv/sentuserorigin", true);
}

// A client's user information goes to every other client's reliable queue, so one far larger
// than any real one would overflow theirs and drop them: its sender is dropped instead.
bool kyAsyncServer::IsUserInfoWithinBounds(const kyDict& info) {
  // The number of pairs is tested first, which bounds the loop. Each pair counts its two lengths
  // plus 2, so ui_name with "Nova" adds 7 + 4 + 2 = 13.
  if (info.GetNumKeyVals() > MAX_USERINFO_PAIRS) {
    return false;
  }
  int total = 0;
  for (int i = 0; i < info.GetNumKeyVals(); i++) {
    const kyKeyValue* kv = info.GetKeyVal(i);
    const int key = kv->GetKey().Length();
    const int value = kv->GetValue().Length();
    if (key > MAX_USERINFO_KEY || value > MAX_USERINFO_VALUE) {
      return false;
    }
    total += key + value + 2;
  }
  return total <= MAX_USERINFO_BYTES;
}

void kyAsyncServer::ProcessUserInfo(int clientNum, const kyBitMsg& msg) {
  kyDict info;
  const kyDict& current = GetUserInfo(clientNum);
  // Read as a delta against the stored information into a separate dictionary, so a message cut
  // short drops the sender without its half-read values being stored.
  msg.ReadDeltaDict(info, &current);
  if (msg.IsReadOverflowed()) {
    DropClient(clients[clientNum], "malformed user information", false);
    return;
  }
  if (!IsUserInfoWithinBounds(info)) {
    DropClient(clients[clientNum], "user information too large", false);
    return;
  }
  UpdateUserInfo(clientNum, info, false, true);
}

// ---------------------------------------------------------------------------------------------
// Reliable messages to clients

void kyAsyncServer::SendReliableMessage(kyServerClient& client, const kyBitMsg& msg) {
  if (client.isBot || (IsLocalClient(client) && !netDemo->IsRecording())) {
    return;
  }
  if (!client.gameChannel.SendReliableMessage(msg)) {
    // The full queue has to be emptied first, because DropClient puts its own notice on the same
    // channel. Callers must expect that the client may be a zombie afterwards.
    client.gameChannel.ResetReliableQueues();
    DropClient(client, "engine/disconnect/reliableoverflow", true);
  }
}

void kyAsyncServer::SendApplySnapshot(kyServerClient& client, int sequence) {
  uint8_t data[8];
  kyBitMsg msg;
  msg.Init(data, sizeof(data));
  msg.WriteByte(7);
  msg.WriteLong(sequence);
  SendReliableMessage(client, msg);
}

// Passes the message to the clients in game apart from skip, where -1 skips nobody. The loop
// leaves the local client to the second test, as it is served just for a recording demo.
void kyAsyncServer::SendReliableToInGame(const kyBitMsg& msg, int skip) {
  for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
    if (i != skip && clients[i].state == SCS_INGAME && i != localClientNum) {
      SendReliableMessage(clients[i], msg);
    }
  }
  if (netDemo->IsRecording() && localClientNum != MAX_ASYNC_CLIENTS) {
    SendReliableMessage(clients[localClientNum], msg);
  }
}

void kyAsyncServer::WriteUserInfoMessage(kyBitMsg& msg, int clientNum, const kyDict& info) {
  msg.WriteByte(2);
  msg.WriteByte(clientNum);
  if (kyGame* game = Com_Game()) {
    game->WriteUserInfo(msg, info);
  }
}

void kyAsyncServer::UpdateUserInfo(int clientNum, const kyDict& info, bool sendToAll, bool validate) {
  kyDict copy = info;
  bool changed = false;
  if (validate) {
    if (kyGame* game = Com_Game()) {
      changed = game->ValidateUserInfo(clientNum, copy);
    }
    // BuildRealName stands first in the expression so that it runs even when the game has already
    // changed something; the other way round the || would pass it by.
    changed = clients[clientNum].BuildRealName(copy) || changed;
  }
  if (clientNum == localClientNum) {
    common->DPrintf("local user info modified by server\n");
    cvarSystem->SetCVarsFromDict(copy);
    cvarSystem->ClearModifiedFlags(CVF_USERINFO);
  }
  static uint8_t data[kyMsgChannel::MAX_MESSAGE_SIZE];
  kyBitMsg msg;
  msg.Init(data, sizeof(data));
  WriteUserInfoMessage(msg, clientNum, copy);
  for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
    if (clients[i].state != SCS_INGAME) {
      continue;
    }
    // The sender already holds what it sent, so it is passed by unless validation altered the
    // information or sendToAll asks for an echo.
    if (i == clientNum && !changed && !sendToAll && i != localClientNum) {
      continue;
    }
    SendReliableMessage(clients[i], msg);
  }
  if (netDemo->IsRecording() && localClientNum == MAX_ASYNC_CLIENTS) {
    SendReliableMessage(clients[localClientNum], msg);
  }
  GetUserInfo(clientNum) = copy;
  if (kyGame* game = Com_Game()) {
    game->UserInfoChanged(clientNum);
  }
}

void kyAsyncServer::SendAllUserInfoToClient(kyServerClient& client) {
  static uint8_t data[kyMsgChannel::MAX_MESSAGE_SIZE];
  // The state is part of the loop test because a full queue can drop the client halfway through.
  for (int i = 0; i < MAX_ASYNC_CLIENTS && client.state > SCS_ZOMBIE; i++) {
    const kyDict& info = GetUserInfo(i);
    if (i == client.clientNum || clients[i].state < SCS_CONNECTED || info.GetNumKeyVals() == 0) {
      continue;
    }
    kyBitMsg msg;
    msg.Init(data, sizeof(data));
    WriteUserInfoMessage(msg, i, info);
    SendReliableMessage(client, msg);
  }
}

void kyAsyncServer::SendSyncedCVarsToAll(const kyDict& cvars) {
  static uint8_t data[kyMsgChannel::MAX_MESSAGE_SIZE];
  kyBitMsg msg;
  msg.Init(data, sizeof(data));
  msg.WriteByte(4);
  // Clients in game already hold the session's current values, so they get the difference, while a
  // joining client gets the whole set from SendSyncedCVarsToClient. The stored values are replaced
  // after the delta is written; done earlier, it would come out empty.
  kyDict* current = gameSession ? gameSession->SyncedCVarsDict() : nullptr;
  msg.WriteDeltaDict(cvars, current);
  SendReliableToInGame(msg, -1);
  if (current) {
    *current = cvars;
  }
}

void kyAsyncServer::SendSyncedCVarsToClient(kyServerClient& client) {
  static uint8_t data[kyMsgChannel::MAX_MESSAGE_SIZE];
  kyBitMsg msg;
  msg.Init(data, sizeof(data));
  msg.WriteByte(4);
  msg.WriteDeltaDict(GetSyncedCVars(), nullptr);
  SendReliableMessage(client, msg);
}

void kyAsyncServer::SendServerInfoChange(const char* key, const char* value) {
  if (!active) {
    return;
  }
  static uint8_t data[kyMsgChannel::MAX_MESSAGE_SIZE];
  kyBitMsg msg;
  msg.Init(data, sizeof(data));
  msg.WriteByte(3);
  msg.WriteString(key);
  msg.WriteString(value);
  SendReliableToInGame(msg, -1);
}

void kyAsyncServer::SendGameReliableMessage(int clientNum, const kyBitMsg& gameMsg) {
  static uint8_t data[kyMsgChannel::MAX_MESSAGE_SIZE];
  kyBitMsg msg;
  msg.Init(data, sizeof(data));
  msg.WriteByte(8);
  // An empty game message is its number alone; the message writer refuses no bytes.
  if (gameMsg.GetSize() > 0) {
    msg.WriteData(gameMsg.GetReadData(), gameMsg.GetSize());
  }
  if (clientNum >= 0) {
    // The upper bound is inclusive because the array has one record past the clients, at
    // MAX_ASYNC_CLIENTS. A negative number means everyone in game.
    if (clientNum <= MAX_ASYNC_CLIENTS && clients[clientNum].state == SCS_INGAME) {
      SendReliableMessage(clients[clientNum], msg);
    }
    return;
  }
  for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
    if (clients[i].state == SCS_INGAME && i != localClientNum) {
      SendReliableMessage(clients[i], msg);
    }
  }
}

// Reliable message 10 tells every player in game that a newer release is out.
void kyAsyncServer::BroadcastUpdateNotice() {
  if (!active) {
    return;
  }
  uint8_t data[4];
  kyBitMsg msg;
  msg.Init(data, sizeof(data));
  msg.WriteByte(10);
  for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
    if (clients[i].state == SCS_INGAME && i != localClientNum) {
      SendReliableMessage(clients[i], msg);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Dropping clients

// The record is a zombie before anyone else hears of the drop: a notice that overflows another
// client's queue drops that one, and its own notice then passes this record by.
void kyAsyncServer::DropClient(kyServerClient& client, const char* reason, bool localized) {
  if (client.state <= SCS_ZOMBIE || IsLocalClient(client)) {
    return;
  }
  const bool bot = client.isBot;
  client.state = SCS_ZOMBIE;
  // CheckClientTimeouts passes bots by, so with the flag left on the record would stay a zombie
  // and its slot would not come free. The old value is kept above because a bot has no remote end
  // to notify.
  client.isBot = false;

  static uint8_t data[kyMsgChannel::MAX_MESSAGE_SIZE];
  kyBitMsg msg;
  msg.Init(data, sizeof(data));
  msg.WriteByte(6);
  msg.WriteLong(client.clientNum);
  msg.WriteBits(localized ? 1 : 0, 1);
  msg.WriteString(reason);
  if (active) {
    SendReliableToInGame(msg, client.clientNum);
  }
  if (!bot && !client.gameChannel.SendReliableMessage(msg)) {
    client.gameChannel.ResetReliableQueues();
  }

  kyWStr text;
  if (localized) {
    text = common->LocalizeText(reason, kyList<kyWStr>());
  } else {
    for (const char* c = reason; *c; c++) {
      text += static_cast<wchar_t>(static_cast<unsigned char>(*c));
    }
  }
  OnClientDisconnect(client.clientNum, text.c_str());
}

void kyAsyncServer::DropClientByNumber(int clientNum, const char* reason, bool localized) {
  if (clientNum >= 0 && clientNum < GetMaxClients()) {
    DropClient(clients[clientNum], reason, localized);
  }
}

// A silent client goes from timed out to zombie to free, both steps measured from its last packet.
// With a zombie limit of 2 seconds and a last packet at 5000, the record is freed once serverTime
// passes 7000.
void kyAsyncServer::CheckClientTimeouts() {
  const int zombieLimit = 1000 * net_serverZombieTimeout.GetInteger();
  const int clientLimit = 1000 * net_serverClientTimeout.GetInteger();
  for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
    kyServerClient& cl = clients[i];
    if (i == localClientNum || cl.isBot) {
      continue;
    }
    // serverTime returns to 0 in NewGameInit, so a stamp from the game before can lie ahead; it is
    // pulled back and the client gets the full limit anew.
    if (cl.lastPacketTime > serverTime) {
      cl.lastPacketTime = serverTime;
      continue;
    }
    if (cl.state == SCS_ZOMBIE && cl.lastPacketTime < serverTime - zombieLimit) {
      cl.state = SCS_FREE;
      OnClientFreed(i);
    } else if (cl.state > SCS_ZOMBIE && cl.lastPacketTime < serverTime - clientLimit) {
      DropClient(cl, "engine/disconnect/timedout", true);
    }
  }
}

// The drops come first, while the server is still active, since DropClient tells the others only
// then. Four rounds 10 ms apart then send the notices, with empty messages forced because the 500
// ms gap would stop those after the first.
void kyAsyncServer::Kill() {
  if (!active) {
    return;
  }
  for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
    DropClient(clients[i], "engine/disconnect/shutdown", true);
  }
  // The drop notices ride on the last messages the zombies get.
  for (int round = 0; round < 4; round++) {
    for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
      kyServerClient& cl = clients[i];
      if (cl.state != SCS_ZOMBIE) {
        continue;
      }
      if (cl.gameChannel.HasUnsentFragments()) {
        cl.gameChannel.SendFragment(*port, serverTime);
      } else {
        SendEmptyToClient(cl, true);
      }
    }
    Sys_Sleep(10);
  }
  active = false;
  ShutdownGameSide();
  for (int i = 0; i <= MAX_ASYNC_CLIENTS; i++) {
    clients[i].Clear();
  }
  ClearChallenges();
}

// ---------------------------------------------------------------------------------------------
// Unreliable messages to clients

int kyAsyncServer::SendMessagesToClients(int* clientNums) {
  // Writes the numbers of the clients that got a snapshot into clientNums, which needs room for
  // MAX_ASYNC_CLIENTS, and returns how many. Relayed voice goes out ahead of the game channel's
  // rate test, so that test does not hold it back.
  int count = 0;
  for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
    kyServerClient& cl = clients[i];
    if (cl.state == SCS_FREE || i == localClientNum || cl.isBot) {
      cl.voiceChannel.DecayRateCounters(serverTime);
      continue;
    }
    if (cl.voice.NumRelayed() > 0) {
      SendRelayedVoice(cl);
    }
    cl.voiceChannel.DecayRateCounters(serverTime);
    if (!cl.gameChannel.CanSendNow(serverTime)) {
      continue;
    }
    // A half-sent message goes on before a new one starts, one fragment a call. In game a ping is
    // tried just when no snapshot was sent.
    if (cl.gameChannel.HasUnsentFragments()) {
      cl.gameChannel.SendFragment(*port, serverTime);
    } else if (cl.state == SCS_INGAME) {
      if (SendSnapshotToClient(cl)) {
        clientNums[count++] = i;
      } else {
        SendPingToClient(cl);
      }
    } else {
      SendEmptyToClient(cl, false);
    }
  }
  return count;
}

bool kyAsyncServer::SendSnapshotToClient(kyServerClient& client) {
  const bool local = IsLocalClient(client);
  const int delay = local ? 0 : GetSnapshotDelay();
  if (gameFrame - client.lastSnapshotFrame < delay || client.nextSnapshotFrame > gameFrame) {
    return false;
  }
  if (net_verbose.GetInteger() > 1) {
    common->Printf("sending snapshot to %s %d: gameInitId = %u, gameFrame = %d, gameTime = %d\n",
                   GetClientTypeName(), client.clientNum, static_cast<unsigned>(gameInitId), gameFrame, gameTime);
  }
  // Tells the client how far its commands run ahead of the server: with the last command at 5040,
  // gameTime 5000 and a residual of 10, it is 30. A negative value means they lag behind. It is
  // clamped below to fit 16 bits.
  const int timeDelta = client.lastCmdTime - (gameTimeResidual + gameTime);

  // Kept between calls: three 32 KB buffers are too large for every frame's stack.
  static uint8_t entityData[kyMsgChannel::MAX_MESSAGE_SIZE];
  static uint8_t cmdData[kyMsgChannel::MAX_MESSAGE_SIZE];
  static uint8_t msgData[kyMsgChannel::MAX_MESSAGE_SIZE];
  kyBitMsg entityMsg;
  entityMsg.Init(entityData, sizeof(entityData));
  kyBitMsg cmdMsg;
  cmdMsg.Init(cmdData, sizeof(cmdData));
  cmdMsg.WriteLong(client.snapshotSequence);
  cmdMsg.WriteLong(gameFrame);
  cmdMsg.WriteLong(gameTime);
  cmdMsg.WriteBits(kyMath::ClampInt(-128, 127, client.numDuplicatedUsercmds), 8);
  cmdMsg.WriteShort(kyMath::ClampInt(-32768, 32767, timeDelta));
  WriteSnapshot(client.clientNum, client.snapshotSequence, entityMsg, cmdMsg);

  kyBitMsg msg;
  msg.Init(msgData, sizeof(msgData));
  msg.WriteByte(gameInitId);
  msg.WriteByte(3);
  // Two 16-bit offsets are filled in once the blocks are written, low byte first, each counted
  // from its own field. The header takes bytes 0 and 1, so the fields sit at 2 and 4; an entity
  // block from 6 to 107 gives 6 - 2 = 4 and 108 - 4 = 104.
  const int placeholders = msg.GetSize();
  msg.WriteShort(0);
  msg.WriteShort(0);
  msg.WriteByteAlign();
  const int entityStart = msg.GetSize();
  // On failure the sequence and lastSnapshotFrame are left as they were, so the next call may try
  // again.
  if (!WriteSnapshotBlock(msg, entityMsg, kyAsyncNetwork::GetEntityCompressor())) {
    return false;
  }
  const int cmdStart = msg.GetSize();
  if (!WriteSnapshotBlock(msg, cmdMsg, kyAsyncNetwork::GetUsercmdCompressor())) {
    return false;
  }
  uint8_t* bytes = msg.GetData();
  const int a = entityStart - placeholders;
  const int b = cmdStart - (placeholders + 2);
  bytes[placeholders] = static_cast<uint8_t>(a);
  bytes[placeholders + 1] = static_cast<uint8_t>(a >> 8);
  bytes[placeholders + 2] = static_cast<uint8_t>(b);
  bytes[placeholders + 3] = static_cast<uint8_t>(b >> 8);

  if (local) {
    // The local client's snapshots go only into a recording network demo.
    client.gameChannel.SendDemoMessage(serverTime, msg, netDemo);
    // No packet will come back from the local client, so its snapshot is acknowledged here at
    // once.
    if (OnSnapshotAcknowledged(client.clientNum, client.snapshotSequence)) {
      SendApplySnapshot(client, client.snapshotSequence);
    }
  } else {
    client.gameChannel.SendMessage(*port, serverTime, msg);
    if (client.gameChannel.HasUnsentFragments() && client.gameChannel.GetReliableSendUsedBytes() > 600) {
      // Unsent fragments together with more than 600 bytes of reliable data mean the channel is
      // behind, so snapshots pause: after one at frame 200 the next comes no earlier than 230.
      client.nextSnapshotFrame = gameFrame + 30;
    }
  }
  client.snapshotSequence++;
  client.lastSnapshotFrame = gameFrame;
  client.numDuplicatedUsercmds = 0;
  return true;
}

// Its plain length in 16 bits, then its bytes coded by the compressor; false when the message
// cannot hold them (the snapshot is then not sent).
bool kyAsyncServer::WriteSnapshotBlock(kyBitMsg& msg, const kyBitMsg& block, kyCompressor_FixedHuffman* compressor) {
  const int length = block.GetSize();
  const int coded = compressor->CodedSize(block.GetReadData(), length);
  // Both limits are tested before anything of the block is written. 0x7FFF keeps the length
  // positive in a signed 16-bit read, and the 2 is the room for the length itself.
  if (length > 0x7FFF || msg.GetRemainingSpace() < coded + 2) {
    common->Warning("kyAsyncServer::SendSnapshotToClient: snapshot of %d bytes does not fit", length);
    return false;
  }
  msg.WriteShort(length);
  if (coded > 0) {  // a game module may write nothing into a block
    compressor->EncodeBlock(block.GetReadData(), length, msg.GetByteSpace(coded));
  }
  return true;
}

bool kyAsyncServer::SendPingToClient(kyServerClient& client) {
  if (realTime - client.lastPingTime < 0) {
    client.lastPingTime = realTime;
  }
  if (realTime - client.lastPingTime < 500) {
    return false;
  }
  if (net_verbose.GetInteger() > 1) {
    common->Printf("pinging %s %d: gameInitId = %d, gameFrame = %d, gameTime = %d\n", GetClientTypeName(),
                   client.clientNum, gameInitId, gameFrame, gameTime);
  }
  uint8_t data[8];
  kyBitMsg body;
  body.Init(data, sizeof(data));
  body.WriteLong(realTime);
  SendUnreliable(client, 1, &body);
  client.lastPingTime = realTime;
  return true;
}

void kyAsyncServer::WriteUserCmdRelay(int clientNum, kyBitMsg& msg) {
  const kyServerClient& cl = GetClient(clientNum);
  if (cl.state == SCS_FREE) {
    return;
  }
  const int relay = kyMath::ClampInt(1, 10, net_serverMaxUsercmdRelay.GetInteger());
  const int last = cl.lastCmdFrame < gameFrame + relay ? cl.lastCmdFrame : gameFrame + relay;
  // At least one command is sent, even if the client is behind. With gameFrame 100 and a relay of
  // 5, a last command at 103 gives 3 commands, frames 100 to 102; at 120 it gives 5, and at 90
  // just the one for frame 100. The clamp to 10 keeps the count within its 4 bits.
  const int count = last - gameFrame < 1 ? 1 : last - gameFrame;
  msg.WriteBits(count, 4);
  for (int i = 0; i < count; i++) {
    relayCoder.Write(cl.usercmds[(gameFrame + i) & 255], msg);
  }
}
