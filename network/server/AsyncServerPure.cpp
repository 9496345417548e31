// A pure server's checks of a connecting client's packs ("pureServer", "pureClient") and its
// answer to the download request of a client that lacks some ("downloadInfo").
#include <cstdio>
#include <cstring>
#include <vector>

#include "corelib/data/BitMsg.h"
#include "corelib/host/Common.h"
#include "corelib/host/FileSystem.h"
#include "corelib/host/Sys.h"
#include "corelib/text/Str.h"
#include "framework/common/CommonAccess.h"
#include "framework/game/Game.h"
#include "network/AsyncNetwork.h"
#include "network/download/DownloadServer.h"
#include "network/server/AsyncServer.h"

namespace {

// Checks that a connecting client uses the server's packs and offers it the ones it lacks. The
// server sends its list, and the connect code then holds the client's challenge in CDK_PUREWAIT,
// the only state in which a pure answer or a download request is taken. A matching answer moves
// the challenge to CDK_PUREPASSED, which lets the client's next connect request through. A
// mismatch leaves the state alone, so the client can fetch packs and answer again.
const char* AddressText(const netadr_t& a) { return sys->NetAdrToString(a); }

// Who a pure message came from: the address, or the record's number on the reliable channel.
const char* SourceText(const netadr_t* from, int clientNum, char* buffer, size_t size) {
  if (from) return AddressText(*from);
  std::snprintf(buffer, size, "%d", clientNum);
  return buffer;
}

}  // namespace

// Reads a zero-terminated run of checksums and then the game code, and compares them with the
// server's list for that OS. Order counts: the same packs in another order fail. On failure, reply
// holds the text for the client; on success it is left untouched.
bool kyAsyncServerBase::ProcessPureMessage(int clientNum, const netadr_t* from, const kyBitMsg& msg, kyStr& reply,
                                           int os) {
  int theirs[MAX_PURE_PAKS];
  int n = 0;
  for (;;) {
    // Tested before the read, so the write below stays inside the array however long the message
    // is.
    if (n == MAX_PURE_PAKS - 1) {
      common->Warning("MAX_PURE_PAKS ( %d ) exceeded in kyAsyncServer::ProcessPureMessage", MAX_PURE_PAKS);
      reply = "MAX_PURE_PAKS exceeded.\n";
      return false;
    }
    theirs[n] = msg.ReadLong();
    // Comes before the zero test so that a message cut short is not taken for a list that ended.
    if (msg.IsReadOverflowed()) {
      reply = "Invalid pure message.\n";
      return false;
    }
    if (theirs[n] == 0) break;
    n++;
  }
  const int theirGameCode = msg.ReadLong();
  int ours[MAX_PURE_PAKS];
  int ourGameCode = 0;
  fileSystem->GetPureServerChecksums(ours, os, &ourGameCode);
  char number[16];
  const char* source = SourceText(from, clientNum, number, sizeof(number));
  if (theirGameCode != ourGameCode) {
    common->Printf("%s %s: invalid game code pak ( 0x%x )\n", GetClientTypeName(), source, theirGameCode);
    reply = "Invalid game code pak.\n";
    return false;
  }
  char text[64];
  // The first difference decides. If ours is A, B, 0, then A, 0 fails at index 1 with B missing,
  // and A, B, C, 0 fails at index 2 with C as extra. The walk never passes the client's
  // terminating zero, so unfilled entries of theirs are not read.
  for (int i = 0; i < MAX_PURE_PAKS; i++) {
    if (ours[i] == 0) {
      if (theirs[i] != 0) {
        common->DPrintf("%s %s: extra pak file referenced ( 0x%x )\n", GetClientTypeName(), source, theirs[i]);
        std::snprintf(text, sizeof(text), "extra pak file referenced ( 0x%x )\n", theirs[i]);
        reply = text;
        return false;
      }
      return true;
    }
    if (theirs[i] != ours[i]) {
      common->DPrintf("%s %s: pak missing ( 0x%x )\n", GetClientTypeName(), source, ours[i]);
      std::snprintf(text, sizeof(text), "pak missing ( 0x%x )\n", ours[i]);
      reply = text;
      return false;
    }
  }
  return true;
}

// Returns false with nothing sent if the server has no packs to list. The connect code relies on
// this to avoid making a client wait for a list that never comes.
bool kyAsyncServerBase::SendPureServerMessage(const netadr_t& to, int os) {
  int checksums[MAX_PURE_PAKS];
  int gameCode = 0;
  fileSystem->GetPureServerChecksums(checksums, os, &gameCode);
  if (checksums[0] == 0) {
    common->Warning("pure server has no pak files referenced");
    return false;
  }
  common->DPrintf("%s %s: sending pure pak list\n", GetClientTypeName(), AddressText(to));
  uint8_t data[MAX_CONNECTIONLESS_PACKET];
  kyBitMsg msg;
  BeginConnectionlessMessage(msg, data, sizeof(data), "pureServer");
  WritePureList(msg, checksums, MAX_PURE_PAKS, gameCode);
  Send(to, msg);
  return true;
}

void kyAsyncServerBase::ProcessPureClientMessage(const netadr_t& from, const kyBitMsg& msg) {
  const uint32_t challenge = static_cast<uint32_t>(msg.ReadLong());
  const int gameId = msg.ReadShort();
  if (msg.IsReadOverflowed()) {
    return;
  }
  const int ichallenge = ValidateChallenge(from, challenge, gameId);
  if (ichallenge < 0) {
    return;
  }
  challenge_t& c = challenges[ichallenge];
  // Only a client that was sent the list may answer it, so a repeated answer after passing is
  // dropped here.
  if (c.authState != CDK_PUREWAIT) {
    common->DPrintf("%s %s: got pure message, not in CDK_PUREWAIT\n", GetClientTypeName(), AddressText(from));
    return;
  }
  kyStr reply;
  if (!ProcessPureMessage(-1, &from, msg, reply, c.OS)) {
    SendPrint(from, SERVER_PRINT_MISC, reply.c_str());
    return;
  }
  common->DPrintf("%s %s: passed pure checks\n", GetClientTypeName(), AddressText(from));
  c.authState = CDK_PUREPASSED;
}

// Matches packs to URLs by position: paks, the joined names and the game's offer share one order,
// the offer having its type in front. An unknown pack therefore keeps its place with an empty name
// and size 0 instead of being dropped.
void kyAsyncServerBase::ProcessDownloadRequestMessage(const netadr_t& from, const kyBitMsg& msg) {
  const uint32_t challenge = static_cast<uint32_t>(msg.ReadLong());
  const int gameId = msg.ReadShort();
  const int requestId = msg.ReadLong();
  if (msg.IsReadOverflowed()) {
    return;
  }
  const int ichallenge = ValidateChallenge(from, challenge, gameId);
  if (ichallenge < 0) {
    return;
  }
  if (challenges[ichallenge].authState != CDK_PUREWAIT) {
    common->DPrintf("%s %s: got download request message, not in CDK_PUREWAIT\n", GetClientTypeName(),
                    AddressText(from));
    return;
  }

  // Entry 0 is the game-code pack; a client asks for at most the packs of one pure list.
  struct requested_t {
    kyStr name;
    int size;
  };
  std::vector<requested_t> paks;
  int missing = 0;
  char name[1024];
  const int gameCode = msg.ReadLong();
  int size = 0;
  name[0] = '\0';
  if (gameCode != 0 && !msg.IsReadOverflowed()) {
    size = fileSystem->ValidateDownloadPak(gameCode, name, true);
    if (size == 0) {
      common->Warning("client requested unknown game pak 0x%x", gameCode);
      name[0] = '\0';
    }
  }
  // A game code of 0 and an unknown one both end up here with an empty name, and entry 0 is added
  // either way.
  if (!name[0]) missing++;
  paks.push_back({name, size});
  for (;;) {
    const int checksum = msg.ReadLong();
    // Besides the zero, an over-read or a full list ends the loop. The size counts entry 0, so up
    // to MAX_PURE_PAKS further packs are taken.
    if (checksum == 0 || msg.IsReadOverflowed() || static_cast<int>(paks.size()) > MAX_PURE_PAKS) break;
    size = fileSystem->ValidateDownloadPak(checksum, name, false);
    if (size == 0) {
      common->Warning("client requested an unknown pak 0x%x", checksum);
      name[0] = '\0';
      missing++;
    }
    paks.push_back({name, size});
  }
  // An unknown middle pack leaves an empty field, as in "x;;z", so the game can still tell
  // positions apart.
  kyStr joined;
  for (size_t i = 0; i < paks.size(); i++) {
    if (i) joined += ";";
    joined += paks[i].name;
  }
  common->DPrintf("got download request for %d paks - %s\n", static_cast<int>(paks.size()) - missing, joined.c_str());

  uint8_t data[MAX_CONNECTIONLESS_PACKET];
  kyBitMsg reply;
  BeginConnectionlessMessage(reply, data, sizeof(data), "downloadInfo");
  reply.WriteLong(requestId);
  kyGame* game = Com_Game();
  kyStr offer;
  if (!game || !game->OfferDownloads(AddressText(from), "", joined.c_str(), offer)) {
    common->Printf("game: no downloads\n");
    reply.WriteByte(SERVER_DL_NONE);
    Send(from, reply);
    return;
  }
  std::vector<kyStr> tokens;
  // Empty fields are kept, since dropping one would shift the later URLs to the wrong packs:
  // "a;;b" gives "a", "" and "b". Even an empty offer gives one token, so tokens[0] exists.
  for (const char* p = offer.c_str();;) {
    const char* end = std::strchr(p, ';');
    tokens.emplace_back(p, 0, end ? static_cast<int>(end - p) : static_cast<int>(std::strlen(p)));
    if (!end) break;
    p = end + 1;
  }
  const int type = std::atoi(tokens[0].c_str());
  if (type == SERVER_DL_REDIRECT) {
    const char* url = tokens.size() > 1 ? tokens[1].c_str() : "";
    common->Printf("download request: redirect to URL %s\n", url);
    reply.WriteByte(SERVER_DL_REDIRECT);
    reply.WriteString(url);
    Send(from, reply);
    return;
  }
  if (type != SERVER_DL_LIST) {
    common->Printf("wrong op type %d\n", type);
    return;
  }
  reply.WriteByte(SERVER_DL_LIST);
  int offered = 0;
  int totalSize = 0;
  for (size_t i = 0; i < paks.size(); i++) {
    // Token 0 is the type, so pack i has its URL at i + 1. An offer that is too short counts as no
    // URL.
    const char* url = i + 1 < tokens.size() ? tokens[i + 1].c_str() : "";
    const bool listed = paks[i].size != 0 && url[0];
    // Adds up the flag byte, the name and its terminator and, for a listed pack, the URL with its
    // terminator and four bytes of size. A 10-character name with a 30-character URL takes 12 + 35
    // = 47 bytes.
    const int length = 1 + paks[i].name.Length() + 1 + (listed ? static_cast<int>(std::strlen(url)) + 1 + 4 : 0);
    // Keeps at least 6 bytes free after each entry, so the end marker always fits. The first entry
    // that does not fit ends the list, and the packs after it are left out.
    if (reply.GetRemainingSpace() - length < 6) {
      break;
    }
    // 1 announces that a URL and a size follow the name, 0 that the name stands alone; the 2
    // written after the loop ends the list.
    reply.WriteByte(listed ? 1 : 0);
    reply.WriteString(paks[i].name.c_str());
    if (listed) {
      reply.WriteString(url);
      reply.WriteLong(paks[i].size);
      offered++;
      totalSize += paks[i].size;
    }
  }
  reply.WriteByte(2);
  common->Printf("download request: download %d paks, %d bytes\n", offered, totalSize);
  Send(from, reply);
  // Only the list reply gets this far; the other outcomes return earlier without admitting the
  // address to the download server.
  downloadServer->AllowClient(from);
}
