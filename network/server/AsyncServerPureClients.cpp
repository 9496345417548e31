// A pure server's checks of connected clients: the pack list sent again after each map change and
// the client's answer on the reliable channel, and the terrain-texture checksums that the clients
// of one map compare by majority.
#include <utility>

#include "corelib/data/BitMsg.h"
#include "corelib/host/Common.h"
#include "corelib/host/FileSystem.h"
#include "network/AsyncNetwork.h"
#include "network/server/AsyncServer.h"

namespace {

// Checks the packs and textures of a pure server's clients before they go on into a map.
// SendReliablePureToAll sends the pack list to waiting clients; ProcessReliablePure takes the
// answer, or ProcessReliableImagePure where only the image part is owed. Both store the image
// checksum in the client's record, pass it to CheckClientImagePure and end in SCS_CONNECTED,
// unless the client is dropped or the answer is stale. The gameInitId sent with the list and
// expected back ties an answer to the current map.
constexpr int IMAGE_CHECK_MSEC = 10000;

}  // namespace

bool kyAsyncServer::SendReliablePureToClient(int clientNum) {
  kyServerClient& cl = clients[clientNum];
  int checksums[MAX_PURE_PAKS];
  int gameCode = 0;
  fileSystem->GetPureServerChecksums(checksums, cl.OS, &gameCode);
  // A first checksum of 0 means an empty list: nothing is sent, and false tells the caller that no
  // answer will come.
  if (checksums[0] == 0) {
    common->Warning("pure server has no pak files referenced");
    return false;
  }
  common->DPrintf("%s %d: sending pure pak list (reliable channel)\n", GetClientTypeName(), clientNum);
  // Forgets the value from the last map; 0 counts as lacking until the new answer is stored.
  cl.imageChecksum = 0;
  uint8_t data[MAX_PURE_PAKS * 4 + 16];
  kyBitMsg msg;
  msg.Init(data, sizeof(data));
  // The leading byte tells the messages apart: 0 for the pack list here, 1 in SendReload.
  msg.WriteByte(0);
  msg.WriteLong(gameInitId);
  WritePureList(msg, checksums, MAX_PURE_PAKS, gameCode);
  SendReliableMessage(cl, msg);
  return true;
}

void kyAsyncServer::SendReliablePureToAll() {
  for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
    kyServerClient& cl = clients[i];
    if (!cl.isBot && cl.state == SCS_PUREWAIT && !SendReliablePureToClient(i)) {
      // Without a list there is nothing to answer, so the client must not stay in SCS_PUREWAIT.
      cl.state = SCS_CONNECTED;
    }
  }
}

void kyAsyncServer::SendReload(kyServerClient& client) {
  uint8_t data[4];
  kyBitMsg msg;
  msg.Init(data, sizeof(data));
  msg.WriteByte(1);
  SendReliableMessage(client, msg);
}

void kyAsyncServer::ProcessReliablePure(int clientNum, const kyBitMsg& msg) {
  kyServerClient& cl = clients[clientNum];
  const int initId = msg.ReadLong();
  // Answers to an earlier map can still arrive after a change; they are ignored and the client's
  // state stays as it is.
  if (initId != gameInitId) {
    common->DPrintf("%s %d: ignoring reliable pure from an old gameInit (%d)\n", GetClientTypeName(), clientNum,
                    initId);
    return;
  }
  // An answer nobody waits for makes the client reload and sets it to SCS_CONNECTED, even from
  // SCS_INGAME.
  if (cl.state != SCS_PUREWAIT) {
    common->DPrintf("%s %d: got reliable pure while != SCS_PUREWAIT, sending a reload\n", GetClientTypeName(),
                    clientNum);
    SendReload(cl);
    cl.state = SCS_CONNECTED;
    return;
  }
  kyStr reply;
  if (!ProcessPureMessage(clientNum, nullptr, msg, reply, cl.OS)) {
    DropClient(cl, reply.c_str(), false);
    return;
  }
  // The image checksum follows the pack part in the message, so it can be read only after
  // ProcessPureMessage.
  cl.imageChecksum = static_cast<uint32_t>(msg.ReadLong());
  // On false the client has already been dropped, and its state must not be overwritten.
  if (CheckClientImagePure(clientNum)) {
    common->DPrintf("%s %d: passed pure checks (reliable channel)\n", GetClientTypeName(), clientNum);
    cl.state = SCS_CONNECTED;
  }
}

void kyAsyncServer::ProcessReliableImagePure(int clientNum, const kyBitMsg& msg) {
  kyServerClient& cl = clients[clientNum];
  const int initId = msg.ReadLong();
  if (initId != gameInitId) {
    common->DPrintf("%s %d: ignoring reliable image pure from an old gameInit (%d)\n", GetClientTypeName(),
                    clientNum, initId);
    return;
  }
  if (cl.state == SCS_IMAGEPUREWAIT) {
    cl.imageChecksum = static_cast<uint32_t>(msg.ReadLong());
    if (!CheckClientImagePure(clientNum)) {
      return;
    }
    common->DPrintf("%s %d: passed image pure check (reliable channel)\n", GetClientTypeName(), clientNum);
  } else {
    common->DPrintf("%s %d: got reliable image pure while != SCS_IMAGEPUREWAIT, sending a reload\n",
                    GetClientTypeName(), clientNum);
    SendReload(cl);
  }
  cl.state = SCS_CONNECTED;
}

bool kyAsyncServer::IsImageCheckedClient(int clientNum) const {
  const kyServerClient& cl = clients[clientNum];
  // The listen server's own player draws what the server loaded and sends no checksum.
  return !cl.isBot && clientNum != localClientNum;
}

bool kyAsyncServer::DropForImage(int clientNum, uint32_t expected) {
  kyServerClient& cl = clients[clientNum];
  if (cl.imageChecksum == expected) {
    return false;
  }
  common->Printf("client %d: invalid image pure checksum ( 0x%x, expected 0x%x )\n", clientNum, cl.imageChecksum,
                 expected);
  DropClient(cl, "engine/disconnect/invalidimagedata", true);
  return true;
}

// With -1 this sweeps the whole server, otherwise it judges one client. False means that the
// client asked about was dropped here; a sweep returns true even when it drops clients.
bool kyAsyncServer::CheckClientImagePure(int clientNum) {
  if (!IsPure()) {
    return true;
  }
  if (clientNum == -1) {
    // Sweeps are spaced out: after one at 50000, calls up to 59999 return at once and the call at
    // 60000 runs.
    if (serverTime - lastImagePureCheck < IMAGE_CHECK_MSEC) {
      return true;
    }
    lastImagePureCheck = serverTime;
  }
  int inGame = 0;
  for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
    if (IsImageCheckedClient(i) && clients[i].state == SCS_INGAME) inGame++;
  }
  // False for -1, bots and the local player, which also keeps clientNum from being used as an
  // index when it is out of range.
  const bool one = clientNum >= 0 && clientNum < MAX_ASYNC_CLIENTS && IsImageCheckedClient(clientNum);
  // With fewer than four checked clients in game no values are compared. If three play and a
  // fourth joins, any checksum but 0 lets it in.
  if (inGame < 4) {
    if (one && clients[clientNum].imageChecksum == 0) {
      common->Printf("client %d: lacking image pure checksum\n", clientNum);
      DropClient(clients[clientNum], "engine/disconnect/invalidimagedata", true);
      return false;
    }
    return true;
  }
  // The checksums in play, the most common first: each count that passes the one above it takes
  // its place, one step at a time.
  struct seen_t {
    uint32_t checksum;
    // One entry per client is the most that can be needed, so numSeen cannot run past the end.
    int count;
  } table[MAX_ASYNC_CLIENTS];
  int numSeen = 0;
  for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
    kyServerClient& cl = clients[i];
    if (!IsImageCheckedClient(i) || cl.state != SCS_INGAME) continue;
    if (cl.imageChecksum == 0) {
      common->Printf("client %d: lacking image pure checksum\n", i);
      DropClient(cl, "engine/disconnect/invalidimagedata", true);
      continue;
    }
    int j = 0;
    while (j < numSeen && table[j].checksum != cl.imageChecksum) j++;
    if (j == numSeen) {
      table[numSeen++] = {cl.imageChecksum, 1};
      continue;
    }
    table[j].count++;
    if (j > 0 && table[j].count > table[j - 1].count) std::swap(table[j], table[j - 1]);
  }
  // A tie decides nothing: with checksums A, A, B, B the counts are 2 and 2 and nobody is dropped.
  // The numSeen test comes first because table[1] is unset when there is only one entry.
  if (numSeen <= 1 || table[0].count == table[1].count) {
    return true;
  }
  const uint32_t expected = table[0].checksum;
  if (clientNum == -1) {
    for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
      const serverClientState_t state = clients[i].state;
      // Clients in SCS_CONNECTED are judged too although they were not counted above; those still
      // waiting have yet to answer.
      if (IsImageCheckedClient(i) && (state == SCS_CONNECTED || state == SCS_INGAME)) DropForImage(i, expected);
    }
    return true;
  }
  return !(one && DropForImage(clientNum, expected));
}
