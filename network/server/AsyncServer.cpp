// The asynchronous server: client records, its UDP port, the connectionless requests with their
// replies and the challenge table, spawning the server and changing maps.
#include "network/server/AsyncServer.h"

#include <sys/random.h>

#include <cerrno>

#include <cstring>

#include "corelib/data/BitMsg.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/host/Common.h"
#include "corelib/host/FileSystem.h"
#include "corelib/host/Sys.h"
#include "corelib/parse/CmdArgs.h"
#include "framework/commands/CmdSystem.h"
#include "framework/common/CommonAccess.h"
#include "framework/decls/DeclManager.h"
#include "framework/game/Game.h"
#include "framework/session/Session.h"
#include "network/NetworkSystem.h"
#include "network/front/NetCVars.h"
#include "network/update/UpdateCheck.h"
#include "network/voice/VoIPManager.h"
#include "zunet/NetService.h"

kyCVar bot_fakePing("bot_fakePing", "0", CVF_SYSTEM | CVF_INTEGER | CVF_STATIC | CVF_NOCHEAT,
                    "Have the bots display fake pings in the scoreboard");
kyCVar net_checkSync("net_checkSync", "1", CVF_SYSTEM | CVF_BOOL | CVF_NOCHEAT | CVF_STATIC,
                     "enable data synchronization");
kyCVar net_allowTalkBack("net_allowTalkBack", "0", CVF_SYSTEM | CVF_BOOL | CVF_NOCHEAT | CVF_STATIC, "");

namespace {

constexpr int INFO_REPLY_BODY = zuNetSessionManager::MAX_SERVERINFO_BODY;
constexpr int GAME_FRAME_MSEC = 33;
constexpr int RECONNECT_GUARD_MSEC = 2000;
constexpr int INFO_WINDOW_MSEC = 1000;

// The same machine, whatever the port.
bool SameBaseAddress(const netadr_t& a, const netadr_t& b) {
  return a.type == b.type && std::memcmp(a.ip, b.ip, sizeof(a.ip)) == 0;
}

const char* AddressText(const netadr_t& a) { return sys->NetAdrToString(a); }

// An off-path sender must not guess the value a challenge reply carries, so it comes from the
// system's random source rather than from a generator seeded with the time.
uint32_t RandomChallenge() {
  uint32_t value = 0;
  uint8_t* out = reinterpret_cast<uint8_t*>(&value);
  size_t got = 0;
  while (got < sizeof(value)) {
    ssize_t n = getrandom(out + got, sizeof(value) - got, 0);
    if (n > 0) {
      got += static_cast<size_t>(n);
    } else if (errno != EINTR) {
      common->FatalError("kyAsyncServer: no random source for challenges (%s)", std::strerror(errno));
    }
  }
  return value;
}

const kyDict emptyDict;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Address tables

template <int SIZE>
void kyAddressTimeTable<SIZE>::Clear() {
  for (int i = 0; i < HASH; i++) {
    hash[i] = -1;
  }
  for (int i = 0; i < SIZE; i++) {
    entries[i] = entry_t{0, 0, -1, i + 1 < SIZE ? i + 1 : -1, -1};
  }
  head = tail = -1;
  freeList = 0;
  count = 0;
}

template <int SIZE>
int kyAddressTimeTable<SIZE>::Find(const netadr_t& address) const {
  const uint32_t key = Key(address);
  for (int e = hash[key & (HASH - 1)]; e >= 0; e = entries[e].hashNext) {
    if (entries[e].ip == key) {
      return e;
    }
  }
  return -1;
}

template <int SIZE>
void kyAddressTimeTable<SIZE>::Unlink(int e) {
  entry_t& x = entries[e];
  (x.prev >= 0 ? entries[x.prev].next : head) = x.next;
  (x.next >= 0 ? entries[x.next].prev : tail) = x.prev;
  x.prev = x.next = -1;
}

template <int SIZE>
void kyAddressTimeTable<SIZE>::LinkFront(int e) {
  entries[e].prev = -1;
  entries[e].next = head;
  if (head >= 0) {
    entries[head].prev = e;
  } else {
    tail = e;
  }
  head = e;
}

template <int SIZE>
void kyAddressTimeTable<SIZE>::Remove(int e) {
  Unlink(e);
  int* link = &hash[entries[e].ip & (HASH - 1)];
  while (*link != e) {
    link = &entries[*link].hashNext;
  }
  *link = entries[e].hashNext;
  count--;
}

template <int SIZE>
void kyAddressTimeTable<SIZE>::Touch(const netadr_t& address, int time) {
  int e = Find(address);
  if (e >= 0) {
    entries[e].time = time;
    Unlink(e);
    LinkFront(e);
    return;
  }
  if (freeList >= 0) {
    e = freeList;
    freeList = entries[e].next;
  } else {
    e = tail;
    Remove(e);
  }
  entry_t& x = entries[e];
  x.ip = Key(address);
  x.time = time;
  const int bucket = static_cast<int>(x.ip & (HASH - 1));
  x.hashNext = hash[bucket];
  hash[bucket] = e;
  count++;
  LinkFront(e);
}

template <int SIZE>
void kyAddressTimeTable<SIZE>::Expire(int now, int maxAge) {
  // Oldest at the back: stop at the first entry young enough.
  while (tail >= 0 && now - entries[tail].time >= maxAge) {
    const int e = tail;
    Remove(e);
    entries[e].next = freeList;
    freeList = e;
  }
}

template class kyAddressTimeTable<MAX_INFO_LIMITER>;
template class kyAddressTimeTable<MAX_INTERESTED>;

// ---------------------------------------------------------------------------------------------
// Client records

void kyServerClient::Clear() {
  gameChannelId = voiceChannelId = 0;
  state = SCS_FREE;
  prediction = timeDelta = requestedRate = ping = 0;
  gameInitSequence = 0;
  lastCmdFrame = lastCmdTime = 0;
  connectTime = lastEmptyTime = lastPingTime = 0;
  lastSnapshotFrame = nextSnapshotFrame = lastPacketTime = lastInputTime = 0;
  snapshotSequence = 1;
  acknowledgeSnapshotSequence = 0;
  numDuplicatedUsercmds = 0;
  isBot = false;
  inGameList = false;
  std::memset(usercmds, 0, sizeof(usercmds));
}

// ---------------------------------------------------------------------------------------------
// The server

kyAsyncServer::kyAsyncServer() : port(&ownPort) {
  std::memset(challenges, 0, sizeof(challenges));
  for (int i = 0; i <= MAX_ASYNC_CLIENTS; i++) {
    clients[i].clientNum = i;
  }
}

kyServerClient& kyAsyncServer::GetClient(int clientNum) {
  if (clientNum < 0 || clientNum > MAX_ASYNC_CLIENTS) {
    common->Error("kyAsyncServer::GetClient Invalid Client Number");
  }
  return clients[clientNum];
}

int kyAsyncServer::GetNumClients() const {
  int n = 0;
  for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
    n += clients[i].state >= SCS_CONNECTED ? 1 : 0;
  }
  return n;
}

int kyAsyncServer::GetSnapshotDelay() const { return net_serverSnapshotDelay.GetInteger(); }

bool kyAsyncServer::IsPure() const {
  const kyDict* info = gameSession ? gameSession->ServerInfoDict() : nullptr;
  int pure = 0;
  if (info) {
    info->GetInt("si_pure", "0", pure);
  }
  return pure != 0;
}

bool kyAsyncServer::InitPort() {
  if (IsPortOpen()) {
    return true;
  }
  const int wanted = cvarSystem->GetCVarInteger(GetPortCvarName());
  if (wanted != 0) {
    if (!IPSocket(ownPort, wanted)) {
      common->Printf("Unable to open server on port %d (%s)\n", wanted, GetPortCvarName());
      return false;
    }
  } else {
    bool opened = false;
    for (int p = GetDefaultPort(); p < GetDefaultPort() + 4 && !opened; p++) {
      opened = IPSocket(ownPort, p);
    }
    if (!opened) {
      common->Printf("Unable to open server network port.\n");
      return false;
    }
  }
  portNumber = ownPort.GetAdr().port;
  return true;
}

void kyAsyncServer::ClosePort() {
  ownPort.Close();
  portNumber = 0;
}

void kyAsyncServer::Send(const netadr_t& to, kyBitMsg& msg) {
  port->SendPacket(to, msg.GetData(), msg.GetSize());
}

void kyAsyncServer::ReadDatagram(kyBitMsg& msg, const uint8_t* data, int size) {
  msg.InitRead(data, size);
  msg.SetSize(size);
  msg.BeginReading();
}

void kyAsyncServer::HandleConnectionlessPacket(const netadr_t& from, const uint8_t* data, int size) {
  kyBitMsg msg;
  ReadDatagram(msg, data, size);
  if (msg.ReadShort() == -1 && !msg.IsReadOverflowed()) {
    ConnectionlessMessage(from, msg);
  }
}

void kyAsyncServer::ProcessConnectionlessPackets() {
  netadr_t from;
  int size = 0;
  // Larger datagrams are dropped whole by the port rather than read cut.
  static uint8_t buffer[MAX_CONNECTIONLESS_PACKET];
  while (IsPortOpen() && ownPort.GetPacket(from, buffer, size, sizeof(buffer))) {
    HandleConnectionlessPacket(from, buffer, size);
  }
}

void kyAsyncServer::DrainPort() {
  netadr_t from;
  int size = 0;
  static uint8_t buffer[MAX_CONNECTIONLESS_PACKET];
  while (IsPortOpen() && ownPort.GetPacket(from, buffer, size, sizeof(buffer))) {
  }
}

bool kyAsyncServer::ConnectionlessMessage(const netadr_t& from, const kyBitMsg& msg) {
  if (!networkSystem->IsDedicated()) {
    return false;
  }
  char command[2048];
  msg.ReadString(command, sizeof(command));
  if (msg.IsReadOverflowed()) {
    return false;  // no terminated command word: not a request
  }
  if (kyStr::CompareNoCase(command, "upd") == 0) {
    updateCheck->ProcessUpdateMessage(from, msg);
    return false;
  }
  if (kyStr::CompareNoCase(command, "getInfo") == 0) {
    ProcessGetInfoMessage(from, msg, 0);
    return false;
  }
  if (kyStr::CompareNoCase(command, "getInfoEx") == 0) {
    ProcessGetInfoMessage(from, msg, 2);
    return false;
  }
  if (kyStr::CompareNoCase(command, "getStatus") == 0) {
    ProcessGetInfoMessage(from, msg, 1);
    return false;
  }
  if (kyStr::CompareNoCase(command, "rcon") == 0) {
    SendPrint(from, SERVER_PRINT_MISC, "No rcon available.\n");
    return true;
  }
  if (!active) {
    SendConnectFailed(from, CONNECT_FAILED_NOT_SPAWNED);
    return false;
  }
  if (kyStr::CompareNoCase(command, "challenge") == 0) {
    ProcessChallengeMessage(from, msg);
  } else if (kyStr::CompareNoCase(command, "interested") == 0) {
    AddInterestedAddress(from);
  }
  // "connect", "pureClient" and "downloadRequest" are answered once connections and pure checks
  // exist; any other word is ignored.
  return false;
}

void kyAsyncServer::ProcessGetInfoMessage(const netadr_t& from, const kyBitMsg& msg, int kind) {
  if (!active) {
    return;
  }
  const int tag1 = msg.ReadLong();
  const int tag2 = msg.ReadLong();
  if (msg.IsReadOverflowed()) {
    return;
  }
  const int now = Sys_Milliseconds();
  const int entry = infoLimiter.Find(from);
  if (entry >= 0 && now - infoLimiter.TimeAt(entry) < INFO_WINDOW_MSEC) {
    return;
  }
  infoLimiter.Touch(from, now);
  common->DPrintf("Sending info response to %s\n", AddressText(from));

  uint8_t bodyData[INFO_REPLY_BODY];
  kyBitMsg body;
  body.Init(bodyData, sizeof(bodyData));
  zuNetSessionManager::WriteServerInfo(body, kind);

  static const char* const names[] = {"infoResponse", "statusResponse", "infoExResponse"};
  uint8_t replyData[INFO_REPLY_BODY + 64];
  kyBitMsg reply;
  reply.Init(replyData, sizeof(replyData));
  reply.WriteShort(-1);
  reply.WriteString(names[kind]);
  reply.WriteLong(tag1);
  reply.WriteLong(tag2);
  reply.WriteLong(ASYNC_PROTOCOL_VERSION);
  reply.WriteLong(body.GetSize());
  reply.WriteData(bodyData, body.GetSize());
  Send(from, reply);
}

void kyAsyncServer::SendBadChallenge(const netadr_t& to, int gameId, int voiceId) {
  uint8_t data[64];
  kyBitMsg msg;
  msg.Init(data, sizeof(data));
  msg.WriteShort(-1);
  msg.WriteString("badChallenge");
  msg.WriteShort(gameId);
  msg.WriteShort(voiceId);
  Send(to, msg);
}

void kyAsyncServer::ProcessChallengeMessage(const netadr_t& from, const kyBitMsg& msg) {
  const int gameId = msg.ReadBits(16) & 0x7FFF;
  const int voiceId = msg.ReadBits(16) & 0x7FFF;
  const int repeater = msg.ReadBits(1);
  if (msg.IsReadOverflowed()) {
    return;
  }
  if (repeater == 1) {
    SendConnectFailed(from, CONNECT_FAILED_REPEATER);
    return;
  }
  int match = -1;
  int oldest = 0;
  for (int i = 0; i < MAX_CHALLENGES; i++) {
    const challenge_t& c = challenges[i];
    if (!c.connected && SameBaseAddress(c.address, from) && c.gameChannelId == gameId && c.voiceChannelId == voiceId) {
      match = i;
      break;
    }
    // A record never used counts as older than any: records made in the server's first
    // millisecond would otherwise all take the same slot and push each other out.
    const bool unused = c.address.type == NA_BAD;
    const bool oldestUnused = challenges[oldest].address.type == NA_BAD;
    if (!oldestUnused && (unused || c.time < challenges[oldest].time)) {
      oldest = i;
    }
  }
  if (match < 0) {
    bool clash = gameId == voiceId;
    for (int i = 0; i < MAX_CHALLENGES && !clash; i++) {
      const challenge_t& c = challenges[i];
      clash = !c.connected && SameBaseAddress(c.address, from) &&
              (c.gameChannelId == gameId || c.gameChannelId == voiceId || c.voiceChannelId == gameId ||
               c.voiceChannelId == voiceId);
    }
    for (int i = 0; i < MAX_ASYNC_CLIENTS && !clash; i++) {
      const kyServerClient& cl = clients[i];
      clash = cl.state != SCS_FREE && SameBaseAddress(cl.gameChannel.GetRemoteAddress(), from) &&
              (cl.gameChannelId == gameId || cl.voiceChannelId == gameId || cl.voiceChannelId == voiceId);
    }
    if (clash) {
      SendBadChallenge(from, gameId, voiceId);
      return;
    }
    challenge_t& c = challenges[oldest];
    c.address = from;
    c.gameChannelId = gameId;
    c.voiceChannelId = voiceId;
    c.challenge = RandomChallenge();
    c.time = serverTime;
    c.connected = false;
    c.authState = CDK_FREE;
    c.repeater = repeater != 0;
    match = oldest;
  }
  challenge_t& c = challenges[match];
  c.pingTime = serverTime;
  common->Printf("sending challenge 0x%x to %s\n", c.challenge, AddressText(from));
  c.authState = CDK_CHALLENGED;

  uint8_t data[512];
  kyBitMsg reply;
  reply.Init(data, sizeof(data));
  reply.WriteShort(-1);
  reply.WriteString("challengeResponse");
  reply.WriteLong(static_cast<int>(c.challenge));
  reply.WriteShort(gameChannelId);
  reply.WriteShort(voiceChannelId);
  reply.WriteLong(0);
  reply.WriteLong(0);
  reply.WriteString(cvarSystem->GetCVarString("fs_game_base"));
  reply.WriteString(cvarSystem->GetCVarString("fs_game"));
  Send(from, reply);
}

int kyAsyncServer::ValidateChallenge(const netadr_t& from, uint32_t challenge, int gameId) {
  for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
    const kyServerClient& cl = clients[i];
    if (cl.state == SCS_FREE) {
      continue;
    }
    const netadr_t& adr = cl.gameChannel.GetRemoteAddress();
    if (SameBaseAddress(adr, from) && (cl.gameChannelId == gameId || adr.port == from.port)) {
      if (serverTime - cl.connectTime < RECONNECT_GUARD_MSEC) {
        common->Printf("%s: reconnect rejected : too soon\n", AddressText(from));
        return -1;
      }
      break;
    }
  }
  for (int i = 0; i < MAX_CHALLENGES; i++) {
    const challenge_t& c = challenges[i];
    if (SameBaseAddress(c.address, from) && c.address.port == from.port && c.challenge == challenge) {
      return i;
    }
  }
  SendPrint(from, SERVER_PRINT_BADCHALLENGE, "Bad challenge.\n");
  return -1;
}

void kyAsyncServer::AddInterestedAddress(const netadr_t& address) { interested.Touch(address, Sys_Milliseconds()); }

void kyAsyncServer::SendConnectFailed(const netadr_t& to, int reason) {
  uint8_t data[64];
  kyBitMsg msg;
  msg.Init(data, sizeof(data));
  msg.WriteShort(-1);
  msg.WriteString("connectFailed");
  msg.WriteLong(reason);
  Send(to, msg);
}

void kyAsyncServer::SendPrint(const netadr_t& to, int code, const char* text) {
  uint8_t data[MAX_CONNECTIONLESS_PACKET];
  kyBitMsg msg;
  msg.Init(data, sizeof(data));
  msg.WriteShort(-1);
  msg.WriteString("print");
  msg.WriteLong(code);
  msg.WriteString(text, -1, false);
  Send(to, msg);
}

void kyAsyncServer::SendDisconnect(const netadr_t& to) {
  uint8_t data[32];
  kyBitMsg msg;
  msg.Init(data, sizeof(data));
  msg.WriteShort(-1);
  msg.WriteString("disconnect");
  Send(to, msg);
}

bool kyAsyncServer::ProcessMessage(const netadr_t& from, kyBitMsg& msg) {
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
    const kyServerClient& cl = clients[i];
    if (cl.state != SCS_FREE && SameBaseAddress(cl.gameChannel.GetRemoteAddress(), from) &&
        (id == cl.gameChannelId || id == cl.voiceChannelId)) {
      return false;  // a record's channels take their packets once clients connect
    }
  }
  SendDisconnect(from);
  return false;
}

int kyAsyncServer::UpdateTime(int limit) {
  const int now = Sys_Milliseconds();
  int elapsed = now - realTime;
  elapsed = elapsed < 0 ? 0 : (elapsed > limit ? limit : elapsed);
  serverTime += elapsed;
  realTime = now;
  return elapsed;
}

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
      if (ownPort.GetPacketBlocking(from, buffer, size, sizeof(buffer), left)) {
        HandleConnectionlessPacket(from, buffer, size);
      }
    }
    return;
  }
  if (dedicated && elapsed > 32) {
    common->Printf("hitch (%d msec)\n", elapsed);
  }
  gameTimeResidual += elapsed;
  // A remote-console request goes on like any other packet: ending the step at each one would let
  // a stream of them from anyone stop the game frames.
  for (bool received = true; received || gameTimeResidual < GAME_FRAME_MSEC;) {
    received = ownPort.GetPacketBlocking(from, buffer, size, sizeof(buffer), 32 - gameTimeResidual);
    if (received) {
      kyBitMsg msg;
      ReadDatagram(msg, buffer, size);
      ProcessMessage(from, msg);
    }
    gameTimeResidual += UpdateTime(100);
  }
  const int now = Sys_Milliseconds();
  if (interested.Count() > 0 && now - nextInterestedExpiry >= 0) {
    nextInterestedExpiry = now + 1000;
    interested.Expire(now, 30000);
  }

  const float timescale = cvarSystem->GetCVarFloat("timescale");
  int frameMsec = GAME_FRAME_MSEC;
  if (timescale != 1.0f) {
    frameMsec = static_cast<int>(timescale * GAME_FRAME_MSEC);
    frameMsec = frameMsec < 1 ? 1 : frameMsec;
  }
  kyGame* game = Com_Game();
  while (gameTimeResidual > 32) {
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
    if (!active) {
      break;  // a queued command ended the server
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Maps

void kyAsyncServer::Spawn(const char* name) {
  if (active || !InitPort()) {
    return;
  }
  gameSession->Stop();
  if (!net_allowCheats.GetBool()) {
    cvarSystem->ResetFlaggedVariables(CVF_CHEAT);
  }
  for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
    clients[i].Clear();
  }
  DrainPort();
  std::memset(challenges, 0, sizeof(challenges));

  kyGame* game = Com_Game();
  if (!game) {
    common->Printf("Spawn: no game module to start '%s'\n", name);
    return;
  }
  kyStr reason;
  kyStr mapName;
  const int start = game->ResolveMapStart(name, reason, mapName);
  if (start == 0) {
    common->Error("User Map Start Denied '%s'", reason.c_str());
  }
  if (start == 2) {
    return;
  }
  dataChecksum = declManager ? declManager->GetChecksum() : 0;

  uint16_t s = static_cast<uint16_t>(static_cast<uint32_t>(Sys_Milliseconds()) * 69069u + 1u);
  gameChannelId = (s & 0x7FFF) % 32767;
  do {
    s = static_cast<uint16_t>(s * 69069u + 1u);
    voiceChannelId = (s & 0x7FFF) % 32767;
  } while (voiceChannelId == gameChannelId);

  active = true;
  common->Printf("Server spawned on port %i.\n", portNumber);
  ExecuteMapChange(mapName.c_str(), true);
}

void kyAsyncServer::ChangeMap(const char* name) {
  kyGame* game = Com_Game();
  if (!game) {
    return;
  }
  kyStr reason;
  kyStr mapName;
  const int start = game->ResolveMapStart(name, reason, mapName);
  if (start == 0) {
    common->Printf("User Map Changed Denied '%s'\n", reason.c_str());
  } else if (start != 2) {
    ExecuteMapChange(mapName.c_str(), true);
  }
}

void kyAsyncServer::ProcessQueuedMapCommand(const kyCmdArgs& args) {
  const char* map = args.Argc() > 1 ? args.Argv(1) : "";
  if (kyStr::CompareNoCase(args.Argv(0), "usermap") == 0) {
    ExecuteMapChange(map, false);
  } else if (kyStr::CompareNoCase(args.Argv(0), "map") == 0) {
    ExecuteMapChange(map, true);
  }
}

void kyAsyncServer::NewGameInit() {
  gameInitId = (gameInitId + 1) % 256;
  if (gameInitId > 253) {
    gameInitId = 0;
  }
  serverTime = 0;
  gameFrame = 0;
  gameTime = 0;
  gameTimeResidual = 0;
}

void kyAsyncServer::InitClientsForNewMap() {
  for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
    kyServerClient& cl = clients[i];
    if (i == localClientNum || cl.isBot || cl.state <= SCS_ZOMBIE) {
      continue;
    }
    cl.connectTime = serverTime;
    cl.lastCmdFrame = 0;
    cl.lastSnapshotFrame = cl.nextSnapshotFrame = 0;
    cl.snapshotSequence = 1;
    std::memset(cl.usercmds, 0, sizeof(cl.usercmds));
    cl.state = IsPure() ? SCS_PUREWAIT : SCS_CONNECTED;
  }
}

void kyAsyncServer::ExecuteMapChange(const char* mapName, bool userMap) {
  if (!active) {
    return;
  }
  voipManager->SetQuality(static_cast<float>(net_serverSpeexQuality.GetInteger()));
  sys->SetServerInfoKey("si_map", mapName);
  fileSystem->ClearPureChecksums();
  engineReloadDone = false;
  lastImagePureCheck = 0;
  NewGameInit();
  const bool dedicated = networkSystem->IsDedicated();
  localClientNum = dedicated ? MAX_ASYNC_CLIENTS : 0;
  kyGame* game = Com_Game();
  if (game) {
    game->ResetClientState(localClientNum, true);
  }
  InitClientsForNewMap();
  if (game) {
    for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
      game->UserInfoChanged(i);
    }
  }
  gameSession->ExecuteMapChange(mapName, 0, dedicated, dedicated, userMap);
}

void kyAsyncServer::ShutdownGameSide() {
  fileSystem->ClearPureChecksums();
  if (kyGame* game = Com_Game()) {
    game->ServerShutdown();
  }
  gameSession->Stop();
}

void kyAsyncServer::Kill() {
  if (!active) {
    return;
  }
  active = false;
  for (int i = 0; i <= MAX_ASYNC_CLIENTS; i++) {
    clients[i].Clear();
  }
  std::memset(challenges, 0, sizeof(challenges));
  ShutdownGameSide();
}

void kyAsyncServer::ApplyMaxRate(bool repeater, int rate) {
  if (repeater) {
    return;  // no repeater is ever admitted
  }
  for (int i = 0; i <= MAX_ASYNC_CLIENTS; i++) {
    kyServerClient& cl = clients[i];
    cl.gameChannel.SetMaxOutgoingRate(cl.requestedRate != 0 && cl.requestedRate <= rate ? cl.requestedRate : rate);
  }
}

void kyAsyncServer::PrintServerInfo() {
  const kyDict* infoDict = gameSession ? gameSession->ServerInfoDict() : nullptr;
  const kyDict& info = infoDict ? *infoDict : emptyDict;
  common->Printf("%s server '%s' IP = %s\nprotocol %d.%d OS mask 0x%x\n", "unranked", info.GetString("si_name", ""),
                 AddressText(ownPort.GetAdr()), 12, 19, fileSystem->GetOSMask());
  info.Print();
  for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
    const kyServerClient& cl = clients[i];
    if (cl.state < SCS_CONNECTED) {
      continue;
    }
    const kyDict* user = gameSession->UserInfoDict(i);
    common->Printf("client %2d: %s, ping = %d, rate = %d\n", i, user ? user->GetString("ui_realname", "Player") : "Player",
                   cl.ping, cl.gameChannel.GetMaxOutgoingRate());
  }
}
