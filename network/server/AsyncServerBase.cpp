// The server half that every kind of server shares: its UDP port and clocks, the connectionless
// requests with their replies, the challenge table and the info-request limiter.
#include "network/server/AsyncServer.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "corelib/data/BitMsg.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/host/Common.h"
#include "corelib/host/Sys.h"
#include "network/AsyncNetwork.h"
#include "network/NetworkSystem.h"
#include "network/front/NetCVars.h"
#include "network/update/UpdateCheck.h"
#include "zunet/NetService.h"

namespace {

constexpr int INFO_REPLY_BODY = zuNetSessionManager::MAX_SERVERINFO_BODY;
constexpr int RECONNECT_GUARD_MSEC = 2000;
constexpr int INFO_WINDOW_MSEC = 1000;

const char* AddressText(const netadr_t& a) { return sys->NetAdrToString(a); }

// An off-path sender must not guess the value a challenge reply carries, so it comes from the
// system's random source rather than from a generator seeded with the time.
uint32_t RandomChallenge() {
  uint32_t value = 0;
  uint8_t* out = reinterpret_cast<uint8_t*>(&value);
  size_t got = 0;
  // getrandom may fill fewer bytes than asked or be interrupted by a signal, so the loop goes on
  // from the byte reached and tries again on EINTR. Any other error is fatal.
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

}  // namespace

// ---------------------------------------------------------------------------------------------
// Address tables

template <int SIZE>
void kyAddressTimeTable<SIZE>::Clear() {
  for (int i = 0; i < HASH; i++) {
    hash[i] = -1;
  }
  for (int i = 0; i < SIZE; i++) {
    // A free entry uses next as the link of the free list, so after Clear the chain runs 0, 1, 2
    // up to SIZE - 1 and ends in -1.
    entries[i] = entry_t{0, 0, -1, i + 1 < SIZE ? i + 1 : -1, -1};
  }
  head = tail = -1;
  freeList = 0;
  count = 0;
}

// Returns the entry's index or -1. The low bits of the key choose the bucket, which needs HASH to
// be a power of two, and the full key is compared because different addresses can share a bucket.
// A later Touch or Expire may give the index to another address.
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

// Takes the entry out of the age list and its hash chain but does not put it on the free list:
// Expire does that itself, and Touch reuses the entry at once. The walk has no end test, so e must
// be in use and still hold the ip it was hashed by.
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

// Stamps the address and moves it to the front, which keeps the list sorted by age as long as
// callers pass times that do not go back. A new address takes a free entry, or the tail's when
// none is left, so a full table forgets the address touched longest ago.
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

// An entry goes once its age reaches maxAge: with now at 5000 and maxAge 1000, one stamped 4000 is
// freed and one stamped 4001 ends the loop.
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
// The server

kyAsyncServerBase::kyAsyncServerBase() : port(&ownPort) { ClearChallenges(); }

// ProcessChallengeMessage tells an unused record by the address type NA_BAD, so zeroed memory has
// to read as that type.
void kyAsyncServerBase::ClearChallenges() { std::memset(challenges, 0, sizeof(challenges)); }

int kyAsyncServerBase::GetNumClients() const {
  int n = 0;
  for (int i = 0; i < GetMaxClients(); i++) {
    n += GetClientRecord(i).state >= SCS_CONNECTED ? 1 : 0;
  }
  return n;
}

// Succeeds at once if the port is already open. A port set in the cvar is the only one tried; zero
// means a search from the default port, so a default of 5000 tries 5000 to 5003 and keeps the
// first that opens.
bool kyAsyncServerBase::InitPort() {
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
  // Asked of the socket because the search does not keep the number: its counter has already moved
  // one past the port that opened.
  portNumber = ownPort.GetAdr().port;
  return true;
}

void kyAsyncServerBase::ClosePort() {
  ownPort.Close();
  portNumber = 0;
}

void kyAsyncServerBase::Send(const netadr_t& to, kyBitMsg& msg) {
  port->SendPacket(to, msg.GetData(), msg.GetSize());
}

void kyAsyncServerBase::ReadDatagram(kyBitMsg& msg, const uint8_t* data, int size) {
  msg.InitRead(data, size);
  msg.SetSize(size);
  msg.BeginReading();
}

void kyAsyncServerBase::HandleConnectionlessPacket(const netadr_t& from, const uint8_t* data, int size) {
  kyBitMsg msg;
  ReadDatagram(msg, data, size);
  if (msg.ReadShort() == -1 && !msg.IsReadOverflowed()) {
    ConnectionlessMessage(from, msg);
  }
}

void kyAsyncServerBase::ProcessConnectionlessPackets() {
  netadr_t from;
  int size = 0;
  // Larger datagrams are dropped whole by the port rather than read cut.
  static uint8_t buffer[MAX_CONNECTIONLESS_PACKET];
  while (IsPortOpen() && ownPort.GetPacket(from, buffer, size, sizeof(buffer))) {
    HandleConnectionlessPacket(from, buffer, size);
  }
}

void kyAsyncServerBase::DrainPort() {
  netadr_t from;
  int size = 0;
  static uint8_t buffer[MAX_CONNECTIONLESS_PACKET];
  while (IsPortOpen() && ownPort.GetPacket(from, buffer, size, sizeof(buffer))) {
  }
}

// Returns true for rcon alone. The order of the tests matters: update replies, info requests and
// rcon are taken before the check for a running game, so rcon reaches its handler on a server that
// has not spawned one.
bool kyAsyncServerBase::ConnectionlessMessage(const netadr_t& from, const kyBitMsg& msg) {
  if (!networkSystem->IsDedicated()) {
    return false;
  }
  char command[2048];
  msg.ReadString(command, sizeof(command));
  if (msg.IsReadOverflowed()) {
    return false;  // no terminated command word: not a request
  }
  if (kyStr::CompareNoCase(command, "upd") == 0) {
    updateCheck->ProcessReply(from, msg);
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
    ProcessRemoteConsoleMessage(from, msg);
    return true;
  }
  // Every word from here on needs a running game. Without one the sender is told so, even if the
  // word is unknown.
  if (!active) {
    SendConnectFailed(from, CONNECT_FAILED_NOT_SPAWNED);
    return false;
  }
  if (kyStr::CompareNoCase(command, "challenge") == 0) {
    ProcessChallengeMessage(from, msg);
  } else if (kyStr::CompareNoCase(command, "connect") == 0) {
    ProcessConnectMessage(from, msg);
  } else if (kyStr::CompareNoCase(command, "interested") == 0) {
    AddInterestedAddress(from);
  } else if (kyStr::CompareNoCase(command, "pureClient") == 0) {
    ProcessPureClientMessage(from, msg);
  } else if (kyStr::CompareNoCase(command, "downloadRequest") == 0) {
    ProcessDownloadRequestMessage(from, msg);
  }
  // Any other word is ignored.
  return false;
}

// The kind is also the index into names, so it must stay within 0 to 2: getInfo passes 0,
// getStatus 1 and getInfoEx 2. The two tags go back unchanged, which lets the asker match the
// reply to its request.
void kyAsyncServerBase::ProcessGetInfoMessage(const netadr_t& from, const kyBitMsg& msg, int kind) {
  if (!active) {
    return;
  }
  const int tag1 = msg.ReadLong();
  const int tag2 = msg.ReadLong();
  if (msg.IsReadOverflowed()) {
    return;
  }
  // The system clock is used because serverTime goes back to 0 in NewGameInit. A sender answered
  // at 10000 is ignored up to 10999 and answered again at 11000. Ignored requests do not touch the
  // limiter, so asking too often does not prolong the wait.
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
  BeginConnectionlessMessage(reply, replyData, sizeof(replyData), names[kind]);
  reply.WriteLong(tag1);
  reply.WriteLong(tag2);
  reply.WriteLong(ASYNC_PROTOCOL_VERSION);
  reply.WriteLong(body.GetSize());
  reply.WriteData(bodyData, body.GetSize());
  Send(from, reply);
}

void kyAsyncServerBase::SendBadChallenge(const netadr_t& to, int gameId, int voiceId) {
  uint8_t data[64];
  kyBitMsg msg;
  BeginConnectionlessMessage(msg, data, sizeof(data), "badChallenge");
  msg.WriteShort(gameId);
  msg.WriteShort(voiceId);
  Send(to, msg);
}

// A repeated request with the same base address and channel ids gets the same challenge again, so
// a first reply that comes late is still good. A new request takes the oldest record, provided its
// ids clash with nobody at that address.
void kyAsyncServerBase::ProcessChallengeMessage(const netadr_t& from, const kyBitMsg& msg) {
  // The top bit is cut off so that an id can never be -1, the connectionless marker: 0xFFFF
  // becomes 0x7FFF, and ids stay within 0 to 32767.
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
    // With times 50 and 20 followed by an unused record, oldest goes 0, 1, 2 and then stays, since
    // an unused choice is not replaced.
    if (!oldestUnused && (unused || c.time < challenges[oldest].time)) {
      oldest = i;
    }
  }
  if (match < 0) {
    // ProcessMessage finds a client by base address and channel id, so two clients behind one
    // address must not share an id, nor may one client use the same id for both channels. Pending
    // challenges and client records are both searched.
    bool clash = gameId == voiceId;
    for (int i = 0; i < MAX_CHALLENGES && !clash; i++) {
      const challenge_t& c = challenges[i];
      clash = !c.connected && SameBaseAddress(c.address, from) &&
              (c.gameChannelId == gameId || c.gameChannelId == voiceId || c.voiceChannelId == gameId ||
               c.voiceChannelId == voiceId);
    }
    for (int i = 0; i < GetMaxClients() && !clash; i++) {
      const kyServerClientBase& cl = GetClientRecord(i);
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
  // Set on repeats too, whereas time is set when the record is made, so repeating a request does
  // not save a record from being replaced as the oldest.
  c.pingTime = serverTime;
  common->Printf("sending challenge 0x%x to %s\n", c.challenge, AddressText(from));
  c.authState = CDK_CHALLENGED;

  uint8_t data[512];
  kyBitMsg reply;
  BeginConnectionlessMessage(reply, data, sizeof(data), "challengeResponse");
  reply.WriteLong(static_cast<int>(c.challenge));
  reply.WriteShort(gameChannelId);
  reply.WriteShort(voiceChannelId);
  reply.WriteLong(0);
  reply.WriteLong(0);
  reply.WriteString(cvarSystem->GetCVarString("fs_game_base"));
  reply.WriteString(cvarSystem->GetCVarString("fs_game"));
  Send(from, reply);
}

// Returns the index of the challenge record, or -1 when the request is turned down. A sender
// counts as already connected when its base address matches and so does its game channel id or its
// port. A client connected at 5000 is refused up to 6999; that refusal is only logged, whereas a
// wrong challenge is answered.
int kyAsyncServerBase::ValidateChallenge(const netadr_t& from, uint32_t challenge, int gameId) {
  for (int i = 0; i < GetMaxClients(); i++) {
    const kyServerClientBase& cl = GetClientRecord(i);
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

void kyAsyncServerBase::SendConnectFailed(const netadr_t& to, int reason) {
  uint8_t data[64];
  kyBitMsg msg;
  BeginConnectionlessMessage(msg, data, sizeof(data), "connectFailed");
  msg.WriteLong(reason);
  Send(to, msg);
}

void kyAsyncServerBase::SendPrint(const netadr_t& to, int code, const char* text) {
  uint8_t data[MAX_CONNECTIONLESS_PACKET];
  kyBitMsg msg;
  BeginConnectionlessMessage(msg, data, sizeof(data), "print");
  msg.WriteLong(code);
  msg.WriteString(text, -1, false);
  Send(to, msg);
}

void kyAsyncServerBase::SendDisconnect(const netadr_t& to) {
  uint8_t data[32];
  kyBitMsg msg;
  BeginConnectionlessMessage(msg, data, sizeof(data), "disconnect");
  Send(to, msg);
}

// Advances serverTime by the real time passed, held within 0 to limit, and returns that step.
// realTime takes the full clock, so time over the limit is lost and not made up later: with a
// limit of 100, a stall of 350 ms moves serverTime by 100 and realTime by 350.
int kyAsyncServerBase::UpdateTime(int limit) {
  const int now = Sys_Milliseconds();
  int elapsed = now - realTime;
  elapsed = elapsed < 0 ? 0 : (elapsed > limit ? limit : elapsed);
  serverTime += elapsed;
  realTime = now;
  return elapsed;
}

void kyAsyncServerBase::NewGameInit() {
  // The id runs from 0 to 253 and then starts over: 253 becomes 254, which the test turns into 0.
  // That keeps it clear of 255, the value ProcessUnreliableClientMessage ignores.
  gameInitId = (gameInitId + 1) % 256;
  if (gameInitId > 253) {
    gameInitId = 0;
  }
  serverTime = 0;
  gameFrame = 0;
  gameTime = 0;
  gameTimeResidual = 0;
}


// ---------------------------------------------------------------------------------------------
// Messages to clients

int kyAsyncServerBase::SendUnreliable(kyServerClientBase& client, int type, kyBitMsg* body) {
  // The header of game init id and type goes ahead of the body, which may be null.
  // SendGameInitToClient keeps the result as a sequence, to tell later whether the client missed
  // the game init.
  static uint8_t data[kyMsgChannel::MAX_MESSAGE_SIZE];
  kyBitMsg msg;
  msg.Init(data, sizeof(data));
  msg.WriteByte(gameInitId);
  msg.WriteByte(type);
  if (body) {
    msg.WriteData(body->GetData(), body->GetSize());
  }
  return client.gameChannel.SendMessage(*port, serverTime, msg);
}

bool kyAsyncServerBase::SendEmptyToClient(kyServerClientBase& client, bool force) {
  if (realTime - client.lastEmptyTime < 0) {
    client.lastEmptyTime = realTime;
  }
  if (!force && realTime - client.lastEmptyTime < 500) {
    return false;
  }
  if (net_verbose.GetInteger() > 0) {
    common->Printf("sending empty to %s %d: gameInitId = %d, gameFrame = %d, gameTime = %d\n", GetClientTypeName(),
                   client.clientNum, gameInitId, gameFrame, gameTime);
  }
  SendUnreliable(client, 0, nullptr);
  client.lastEmptyTime = realTime;
  return true;
}

void kyAsyncServerBase::SendGameInitToClient(kyServerClientBase& client) {
  if (net_verbose.GetInteger() > 0) {
    common->Printf("sending gameinit to %s %d: gameInitId = %d, gameFrame = %d, gameTime = %d\n", GetClientTypeName(),
                   client.clientNum, gameInitId, gameFrame, gameTime);
  }
  // The game init must not be held behind a half-sent message, nor hold the next one back.
  while (client.gameChannel.HasUnsentFragments()) {
    client.gameChannel.SendFragment(*port, serverTime);
  }
  static uint8_t data[kyMsgChannel::MAX_MESSAGE_SIZE];
  kyBitMsg body;
  body.Init(data, sizeof(data));
  body.WriteLong(gameFrame);
  body.WriteLong(gameTime);
  body.WriteBits(0, 1);
  body.WriteDeltaDict(GetServerInfo(), nullptr);
  client.gameInitSequence = SendUnreliable(client, 2, &body);
  while (client.gameChannel.HasUnsentFragments()) {
    client.gameChannel.SendFragment(*port, serverTime);
  }
}

// Keeps connections alive without running a game frame: a remote client gets a waiting fragment
// or, at most every 500 ms, an empty message. The limit of 100 ms keeps a long gap between calls
// from pushing serverTime far ahead.
void kyAsyncServerBase::KeepAlive() {
  if (!active) {
    return;
  }
  UpdateTime(100);
  ProcessConnectionlessPackets();
  for (int i = 0; i < GetMaxClients(); i++) {
    kyServerClientBase& client = GetClientRecord(i);
    if (client.state <= SCS_ZOMBIE || client.isBot || IsLocalClient(client)) {
      continue;
    }
    if (client.gameChannel.HasUnsentFragments()) {
      client.gameChannel.SendFragment(*port, serverTime);
    } else {
      SendEmptyToClient(client, false);
    }
  }
}
