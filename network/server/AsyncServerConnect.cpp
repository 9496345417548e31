// Admitting a client that holds a challenge: the checks of its connect request, the record it is
// given and the connect response that sets up its channels.
#include "corelib/data/BitMsg.h"
#include "corelib/host/CVar.h"
#include "corelib/host/Common.h"
#include "corelib/host/Sys.h"
#include "corelib/text/Str.h"
#include "network/AsyncNetwork.h"
#include "network/server/AsyncServer.h"
#include "zunet/NetService.h"

// Turns a connect request from an address that holds a valid challenge into a client record. The
// request runs through a chain of checks, and the record is chosen only after they pass. The
// challenge entry carries state from one request to the next: a pure server parks it in
// CDK_PUREWAIT until the client's pack list is accepted, and the client must then ask again. On
// success the response goes out, the record is filled and the challenge is cleared.
extern kyCVar net_checkSync;

namespace {

// The password field of a connect request keeps this many characters.
constexpr int MAX_PASSWORD = 16;

}  // namespace

void kyAsyncServerBase::InitClientChannels(kyServerClientBase& client, const netadr_t& address) {
  client.gameChannel.Setup(address, gameChannelId);
  client.voiceChannel.Setup(address, voiceChannelId);
}

// Tries three passes in falling preference: the record this client already has, a zombie or free
// record last used from the same base address, then a free one. The first pass ignores the state,
// so it can return a live record, which the caller must disconnect. -1 means there is no slot.
int kyAsyncServerBase::FindConnectRecord(const netadr_t& from, int gameId, uint64_t userId) const {
  for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
    const kyServerClientBase& cl = GetClientRecord(i);
    const netadr_t& adr = cl.gameChannel.GetRemoteAddress();
    // The base address alone is not enough, since several players can share one, so the channel id
    // or the port must match too. A userId of 0 means no online identity and must not match, or
    // unrelated players would share a record.
    if ((SameBaseAddress(adr, from) && (cl.gameChannelId == gameId || adr.port == from.port)) ||
        (userId != 0 && cl.onlineUserId == userId)) {
      return i;
    }
  }
  for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
    const kyServerClientBase& cl = GetClientRecord(i);
    if (cl.state <= SCS_ZOMBIE && SameBaseAddress(cl.gameChannel.GetRemoteAddress(), from)) {
      return i;
    }
  }
  for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
    if (GetClientRecord(i).state == SCS_FREE) {
      return i;
    }
  }
  return -1;
}

void kyAsyncServerBase::ProcessConnectMessage(const netadr_t& from, const kyBitMsg& msg) {
  const int protocol = msg.ReadLong();
  const int os = msg.ReadShort();
  const int checksum = msg.ReadLong();
  const uint32_t challengeValue = static_cast<uint32_t>(msg.ReadLong());
  const int gameId = msg.ReadShort();
  const int voiceId = msg.ReadShort();
  const int rate = msg.ReadLong();
  // One test after the fixed fields covers all the reads above, before any value is used.
  if (msg.IsReadOverflowed()) {
    return;
  }
  if (protocol != ASYNC_PROTOCOL_VERSION) {
    SendConnectFailed(from, CONNECT_FAILED_PROTOCOL);
    return;
  }
  // A pure server puts this comparison off until the pack checks are behind it, further down.
  if (net_checkSync.GetBool() && !IsPure() && checksum != dataChecksum) {
    SendConnectFailed(from, CONNECT_FAILED_CHECKSUM);
    return;
  }
  const int ichallenge = ValidateChallenge(from, challengeValue, gameId);
  if (ichallenge < 0) {
    return;
  }
  // A reference into the table, so the OS and authState set below are still there for the client's
  // later messages.
  challenge_t& c = challenges[ichallenge];
  if (c.gameChannelId != gameId || c.voiceChannelId != voiceId) {
    return;
  }
  c.OS = os;

  // A ticket the service cannot vouch for still connects, as a player without an online identity.
  uint64_t machineId = 0;
  uint64_t userId = 0;
  kyStr userName;
  zuNetService::ReadAuthTicket(netService, msg, machineId, userId, userName);

  char guid[33] = {};
  if (from.type == NA_LOOPBACK || (from.type == NA_IP && from.ip[0] == 127)) {
    kyStr::Copynz(guid, "localhost", sizeof(guid));
  } else if (from.type == NA_IP) {
    kyStr::Copynz(guid, sys->NetAdrToString(from), sizeof(guid));
  }

  // A client still answering the pure list is sent it again.
  if (c.authState == CDK_PUREWAIT) {
    SendPureServerMessage(from, c.OS);
    return;
  }
  char password[MAX_PASSWORD + 1];
  msg.ReadString(password, sizeof(password));
  if (msg.IsReadOverflowed()) {
    return;
  }
  if (!AllowClientConnect(from, userId, guid, password, c.repeater)) {
    return;
  }
  // The state moves to CDK_PUREWAIT only if a list was really sent; with no packs to list, the
  // connect goes on.
  if (IsPure() && c.authState != CDK_PUREPASSED && SendPureServerMessage(from, c.OS)) {
    c.authState = CDK_PUREWAIT;
    return;
  }
  if (IsPure() && checksum != dataChecksum) {
    SendConnectFailed(from, CONNECT_FAILED_CHECKSUM);
    return;
  }
  common->Printf("challenge from %s (guid: %s) connecting with %d ping\n", sys->NetAdrToString(from), guid,
                 serverTime - c.pingTime);
  c.connected = true;

  const int clientNum = FindConnectRecord(from, gameId, userId);
  if (clientNum < 0) {
    SendConnectFailed(from, CONNECT_FAILED_NO_SLOT);
    return;
  }
  kyServerClientBase& client = GetClientRecord(clientNum);
  InitClientChannels(client, from);
  client.OS = os;
  if (client.state == SCS_CONNECTED || client.state == SCS_INGAME) {
    OnClientDisconnect(clientNum, nullptr);
  }

  common->Printf("sending connect response to %s (guid: %s)\n", sys->NetAdrToString(from), guid);
  static uint8_t data[MAX_CONNECTIONLESS_PACKET];
  kyBitMsg reply;
  BeginConnectionlessMessage(reply, data, sizeof(data), "connectResponse");
  reply.WriteShort(gameId);
  reply.WriteShort(voiceId);
  reply.WriteLong(clientNum);
  reply.WriteByte(gameInitId);
  reply.WriteLong(gameFrame);
  reply.WriteLong(gameTime);
  reply.WriteBits(0, 1);
  reply.WriteDeltaDict(GetServerInfo(), nullptr);
  Send(from, reply);

  client.Init(gameId, guid, voiceId, userName.c_str(), userId, rate, serverTime, gameFrame, c.repeater);
  // The connect response stands for the first game init.
  client.gameInitSequence = 1;
  if (IsPure()) {
    client.state = SCS_IMAGEPUREWAIT;
  }
  // Comes last because c is a reference and Init above still reads c.repeater.
  c = challenge_t{};
}
