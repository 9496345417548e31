// A pure server's pack list on the client ("pureServer", and reliable message 0 in game), the
// download request for the packs it lacks, the server's "downloadInfo" answer, the player's
// "acceptDownload" or "denyDownload", and the transfers one pack after another.
#include <cstdio>
#include <cstring>

#include "corelib/data/BitMsg.h"
#include "corelib/data/Dict.h"
#include "corelib/host/CVar.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/host/Common.h"
#include "corelib/host/File.h"
#include "corelib/host/FileSystem.h"
#include "corelib/host/Sys.h"
#include "corelib/parse/CmdArgs.h"
#include "framework/commands/CmdSystem.h"
#include "framework/common/CommonAccess.h"
#include "framework/game/Game.h"
#include "framework/session/Session.h"
#include "network/AsyncNetwork.h"
#include "network/client/AsyncClient.h"
#include "network/demo/Demo.h"
#include "network/front/NetCVars.h"
#include "network/front/NetTexts.h"
#include "network/server/AsyncServer.h"
#include "network/update/UpdateCheck.h"

namespace {

const char* AddressText(const netadr_t& a) { return sys->NetAdrToString(a); }

// Only web addresses are fetched or handed to the browser.
bool IsWebAddress(const char* url) {
  return kyStr::CompareNoCaseN(url, "http://", 7) == 0 || kyStr::CompareNoCaseN(url, "https://", 8) == 0;
}


// Callers pass kind 0 for a failure and 3 for a question the player answers with acceptDownload or
// denyDownload. Before there is a session the message is dropped.
void Show(int kind, const char* key, const char* arg, const char* title) {
  if (gameSession) gameSession->ShowLocalizedMessage(kind, NetLocalized(key, arg).c_str(), title);
}

// CMD_EXEC_NOW runs the command before returning, so code after a call works on a connection
// already ended.
void DisconnectNow() { cmdSystem->BufferCommandText(CMD_EXEC_NOW, "disconnect"); }

}  // namespace

bool kyAsyncClient::ProcessPureMessage(const netadr_t& from, const kyBitMsg& msg) {
  int checksums[MAX_PURE_PAKS] = {};
  for (int i = 0;; i++) {
    const int value = msg.ReadLong();
    // The limit is tested before the value, so the last array element stays 0: with a limit of 8,
    // six checksums and their closing 0 are accepted and an eighth read is refused.
    if (i == MAX_PURE_PAKS - 1) {
      common->Warning("MAX_PURE_PAKS ( %d ) exceeded in kyAsyncClient::ProcessPureMessage", MAX_PURE_PAKS);
      return false;
    }
    if (msg.IsReadOverflowed()) {
      common->DPrintf("pure list from %s ends early, ignored\n", AddressText(from));
      return false;
    }
    checksums[i] = value;
    if (value == 0) break;
  }
  const int gameCode = msg.ReadLong();
  if (msg.IsReadOverflowed()) {
    common->DPrintf("pure list from %s ends early, ignored\n", AddressText(from));
    return false;
  }
  int missing[MAX_PURE_PAKS] = {};
  int missingGameCode = 0;
  const int result =
      fileSystem->SetPureServerChecksums(checksums, gameCode, missing, &missingGameCode, serverVersion.c_str());
  switch (result) {
    case PURE_REPLY_OK:
      return true;
    case PURE_REPLY_RESTART: {
      // The restart checksums go in after the disconnect and before the reload, which then runs
      // reconnect to meet the same server again.
      DisconnectNow();
      fileSystem->SetRestartChecksums(checksums, gameCode);
      kyCmdArgs after;
      after.AppendArg("reconnect");
      cmdSystem->SetupReloadEngine(after);
      return false;
    }
    case PURE_REPLY_MISSING: {
      kyStr list;
      int count = 0;
      char number[16];
      for (; count < MAX_PURE_PAKS && missing[count]; count++) {
        std::snprintf(number, sizeof(number), "0x%x ", missing[count]);
        list += number;
      }
      // Game code is never taken from a server: without it the client cannot join.
      if (net_clientDownload.GetInteger() != 0 && !missingGameCode) {
        // The request is connectionless and belongs to the time before the connection. In game a
        // reconnect comes first, so that the pure check is repeated in a state where the request
        // can be sent.
        if (clientState < CS_CONNECTED) {
          common->DPrintf("missing %d paks: %s\n", count, list.c_str());
          SendDownloadRequest(from, missing, count);
        } else {
          cmdSystem->BufferCommandText(CMD_EXEC_NOW, "reconnect");
        }
        return false;
      }
      char line[256];
      std::snprintf(line, sizeof(line), "Can't connect to the pure server at %s:\n", AddressText(from));
      kyStr text = line;
      if (count > 0) {
        std::snprintf(line, sizeof(line), "Missing %d media pak files: ", count);
        text += line;
        text += list;
        text += "\n";
      }
      if (missingGameCode) {
        std::snprintf(line, sizeof(line), "Missing game code pak file: 0x%x\n", missingGameCode);
        text += line;
      }
      common->Printf("%s", text.c_str());
      DisconnectNow();
      if (gameSession) gameSession->ShowLocalizedMessage(0, NetWiden(text.c_str()).c_str(), "game/errors/connectfailed");
      return false;
    }
    default:
      common->Printf("The pure server at %s didn't provide a reference to executable code\n", AddressText(from));
      DisconnectNow();
      return false;
  }
}

void kyAsyncClient::SendDownloadRequest(const netadr_t& to, const int missing[MAX_PURE_PAKS], int count) {
  // A repeat of the request still waiting keeps its id, so an answer to an earlier copy is
  // accepted as well.
  bool same = downloadRequestId != -1 && requestedChecksums[0] == 0;
  for (int i = 0; same && i < count; i++) same = missing[i] == requestedChecksums[i + 1];
  if (!same) {
    requestedChecksums[0] = 0;
    // Stored one place up because entry 0 belongs to the game code: missing A and B become 0, A,
    // B. The answer is matched by these positions.
    for (int i = 0; i < MAX_PURE_PAKS; i++) requestedChecksums[i + 1] = i < count ? missing[i] : 0;
    requestedCount = count;
    // The mask keeps the id within 0 to 32767, so it cannot equal -1, the mark for no request.
    downloadRequestId = (Milliseconds() * 69069 + 1) & 0x7FFF;
  }
  uint8_t data[MAX_PURE_PAKS * 4 + 64];
  kyBitMsg msg;
  BeginConnectionlessMessage(msg, data, sizeof(data), "downloadRequest");
  msg.WriteLong(serverChallenge);
  msg.WriteShort(gameChannelId);
  msg.WriteLong(downloadRequestId);
  // This 0 holds the game code's place, and the 0 after the loop ends the list.
  msg.WriteLong(0);
  for (int i = 0; i < count; i++) msg.WriteLong(missing[i]);
  msg.WriteLong(0);
  SendConnectionless(to, msg);
}

void kyAsyncClient::ProcessPureServerMessage(const netadr_t& from, const kyBitMsg& msg) {
  if (clientState != CS_CONNECTING) {
    common->Printf("clientState != CS_CONNECTING, pure msg ignored\n");
    return;
  }
  if (!ProcessPureMessage(from, msg)) {
    return;
  }
  int checksums[MAX_PURE_PAKS];
  int gameCode = 0;
  // The reply is built from what the file system reports after taking the list, not copied from
  // the server's message.
  fileSystem->GetPureServerChecksums(checksums, -1, &gameCode);
  uint8_t data[MAX_PURE_PAKS * 4 + 64];
  kyBitMsg reply;
  BeginConnectionlessMessage(reply, data, sizeof(data), "pureClient");
  reply.WriteLong(serverChallenge);
  reply.WriteShort(gameChannelId);
  WritePureList(reply, checksums, MAX_PURE_PAKS, gameCode);
  SendConnectionless(from, reply);
}

void kyAsyncClient::ProcessReliablePureMessage(const kyBitMsg& msg) {
  // A recording stops even when the message turns out to be outdated, since the id is read
  // afterwards.
  if (netDemo->IsRecording()) {
    netDemo->StopIfActive();
  }
  const int initId = msg.ReadLong();
  // A list sent for an earlier map start must not reload the present one.
  if (initId != gameInitId) {
    common->DPrintf("ignoring pure server checksum from an outdated gameInitId (%d)\n", initId);
    return;
  }
  if (!ProcessPureMessage(serverAddress, msg)) {
    return;
  }
  if (net_verbose.GetInteger() != 0) {
    common->Printf("received new pure server info. ExecuteMapChange and report back\n");
  }
  gameSession->SetReloadScreen(false);
  const kyDict* info = gameSession->ServerInfoDict();
  // Loads the current map again at the current game time under the new list. The checksums are
  // read afterwards, so the report describes the state after the load.
  gameSession->ExecuteMapChange(info ? info->GetString("si_map", "") : "", gameTime, false, false, false);
  int checksums[MAX_PURE_PAKS];
  int gameCode = 0;
  fileSystem->GetPureServerChecksums(checksums, -1, &gameCode);
  uint8_t data[MAX_PURE_PAKS * 4 + 64];
  kyBitMsg reply;
  reply.Init(data, sizeof(data));
  reply.WriteByte(0);
  reply.WriteLong(gameInitId);
  WritePureList(reply, checksums, MAX_PURE_PAKS, gameCode);
  // gameInitId is both the map start being answered for and the seed of the terrain checksum.
  reply.WriteLong(static_cast<int>(TerrainTextureChecksum(gameInitId)));
  SendReliable(reply);
}

// ---------------------------------------------------------------------------------------------
// Downloads

void kyAsyncClient::ClearDownloads() {
  // The transfer is cancelled before its file is finished, since it may still be writing there.
  // The list is cleared after that, because finishing the file takes the name from entry 0.
  if (!download.completed) {
    fileSystem->CancelBackgroundDownload(&download);
  }
  download.completed = true;
  if (downloadFile) {
    fileSystem->FinishPackDownload(downloadFile, downloadList.empty() ? "" : downloadList[0].fileName.c_str(), 0);
    downloadFile = nullptr;
  }
  downloadRequestId = -1;
  downloadInProgress = false;
  downloadPending = false;
  downloadIsRedirect = false;
  downloadList.clear();
  if (kyGame* game = Com_Game()) game->SetDownloading(false);
}

// The server's own address in place of a placeholder host, the scheme and the port kept.
kyStr kyAsyncClient::ServerDownloadAddress(const char* url) const {
  if (kyStr::CompareNoCaseN(url, "http://0.0.0.0:", 15) != 0) {
    return url;
  }
  const char* kept = url + 14;  // from the colon before the port
  kyStr server = kyStr("http://") + AddressText(serverAddress);
  // The search starts behind the scheme, so it finds the colon before the server's port and not
  // the one after http. HOST:27733 is cut to HOST, and appending a kept part of :8080/a.pk4 gives
  // HOST:8080/a.pk4 behind the scheme.
  const int colon = server.FindChar(':', 7);
  if (colon >= 0) server.CapLength(colon);
  server += kept;
  if (server.Length() > 1023) server.CapLength(1023);
  return server;
}

void kyAsyncClient::ProcessDownloadInfoMessage(const netadr_t& from, const kyBitMsg& msg) {
  (void)from;
  const int id = msg.ReadLong();
  const int type = msg.ReadByte();
  if (msg.IsReadOverflowed() || downloadRequestId == -1 || downloadRequestId != id) {
    common->Warning("bad download id from server, ignored");
    return;
  }
  // Used up by the first answer, so a repeated datagram is refused.
  downloadRequestId = -1;
  if (downloadPending) {
    common->Warning("ignoring download info, downloads still pending");
    return;
  }
  char url[1024];
  char name[1024];
  if (type == SERVER_DL_REDIRECT) {
    msg.ReadString(url, sizeof(url));
    DisconnectNow();
    if (!IsWebAddress(url)) {
      common->Warning("refusing the download redirect to '%s': not an http or https address", url);
      common->Printf("unable to download required content, disconnecting\n");
      Show(0, "engine/errors/missingpaks/nodownload", nullptr, "game/errors/connectdenied");
      return;
    }
    redirectAddress = url;
    downloadIsRedirect = true;
    downloadPending = true;
    common->Printf("server redirect download request pending, use acceptDownload or denyDownload to continue\n");
    Show(3, "engine/errors/missingpaks/web", url, "game/errors/connectdenied");
    return;
  }
  if (type != SERVER_DL_LIST) {
    DisconnectNow();
    common->Printf("unable to download required content, disconnecting\n");
    Show(0, "engine/errors/missingpaks/nodownload", nullptr, "game/errors/connectdenied");
    return;
  }
  DisconnectNow();
  if (!downloadList.empty()) {
    common->Warning("tried to process a download list while already busy downloading things");
    return;
  }
  totalSize = 0;
  bool allAvailable = true;
  int entries = 0;
  for (;;) {
    // Code 0 is followed by a name alone, 1 by name, address and size, and 2 ends the list; other
    // codes are skipped. Each pass reads at least one byte, so a list without an end stops at the
    // overflow test.
    const int code = msg.ReadByte();
    if (msg.IsReadOverflowed() || code == 2) break;
    if (code != 0 && code != 1) continue;
    msg.ReadString(name, sizeof(name));
    // The checksum comes from the client's own request by position, not from the server, and the
    // finished file is held against it later. Beyond the array it is 0, which the test below
    // refuses.
    const int checksum = entries <= MAX_PURE_PAKS ? requestedChecksums[entries] : 0;
    if (code == 1) {
      msg.ReadString(url, sizeof(url));
      const int size = msg.ReadLong();
      // An entry cut off in its fields is dropped before it is counted, so it is not taken for an
      // answered one.
      if (msg.IsReadOverflowed()) break;
      if (entries == 0) {
        // Game code is never taken from a server, whatever it offers.
        common->Warning("ignoring the game code pak %s the server offers", name);
      } else if (checksum == 0 || entries > requestedCount) {
        common->Warning("ignoring the pak %s the server offers: it was not asked for", name);
      } else if (!IsWebAddress(url)) {
        common->Warning("ignoring the pak %s the server offers from '%s': not an http or https address", name, url);
        allAvailable = false;
      } else {
        const kyStr address = ServerDownloadAddress(url);
        totalSize += size;
        downloadList.push_back({address, name, size, checksum});
        common->Printf("download %s from %s ( 0x%x )\n", name, address.c_str(), checksum);
      }
    } else if (entries > 0 || requestedChecksums[0] != 0) {
      common->Printf("no download offered for %s ( 0x%x )\n", name, checksum);
      allAvailable = false;
    }
    // Refused entries count as well, or the later ones would be matched with the wrong checksum.
    entries++;
  }
  // The one extra is the game code's entry: with 3 packs asked for and 2 entries answered, 4 - 2 =
  // 2 were ignored.
  if (entries < requestedCount + 1) {
    common->Printf("%d files were ignored by the server\n", requestedCount + 1 - entries);
    allAvailable = false;
  }
  totalFiles = static_cast<int>(downloadList.size());
  kyStr sizeText;
  sizeText.FormatBestUnit("%.2f", static_cast<float>(totalSize), MEASURE_SIZE);
  DisconnectNow();
  if (totalSize == 0 || downloadList.empty()) {
    downloadList.clear();
    Show(0, "engine/errors/missingpaks/nodownload", nullptr, "game/errors/connectdenied");
    return;
  }
  if (allAvailable) {
    // At 1 the player is asked first. Other values leave downloadPending false, so HandleDownloads
    // starts on the list in its next call. A partial list is put to the player in either case.
    if (net_clientDownload.GetInteger() == 1) {
      downloadPending = true;
      common->Printf("full pak list download request pending, use acceptDownload or denyDownload to continue\n");
      Show(3, "engine/errors/missingpaks/downloadall", sizeText.c_str(), "game/errors/connectdenied");
    }
    return;
  }
  downloadPending = true;
  common->Printf("partial pak list download request pending, use acceptDownload or denyDownload to continue\n");
  Show(3, "engine/errors/missingpaks/notallavailable", sizeText.c_str(), "game/errors/connectdenied");
}

void kyAsyncClient::AcceptDownload() {
  if (!downloadPending) {
    return;
  }
  // For a list this is enough: HandleDownloads finds it no longer pending and starts the first
  // pack. A redirect has no list and goes to the browser.
  downloadPending = false;
  if (downloadIsRedirect) {
    downloadIsRedirect = false;
    // Only a web address was kept as a redirect.
    sys->OpenURL(redirectAddress.c_str(), true);
  }
}

void kyAsyncClient::DenyDownload() {
  if (downloadPending) {
    ClearDownloads();
  }
}

void kyAsyncClient::HandleDownloads() {
  kyGame* game = Com_Game();
  if (downloadPending) {
    // A dedicated client with automatic downloads gives the answer itself; otherwise nothing moves
    // until the question is answered.
    if (!networkSystem->IsDedicated() || !net_clientRepeaterAutoDownload.GetBool()) {
      return;
    }
    downloadPending = false;
    common->Printf("Download pending, and autodownload enabled, starting download.\n");
    if (downloadIsRedirect) {
      common->Printf("Download was http redirect, cannot download automatically, disconnecting from server.\n");
      downloadIsRedirect = false;
      DisconnectFromServer();
      return;
    }
  }
  if (!download.completed) {
    const int total = download.bytesTotal;
    if (game) {
      // 512 of 2048 bytes gives 0.25; an unknown total shows 0 and avoids a division by zero.
      game->SetProgress(total > 0 ? static_cast<float>(download.bytesReceived) / static_cast<float>(total) : 0.0f);
      game->SetDialogState(7);
      if (game->DialogAnswer() == 6) {
        // Answer 6 gives up the whole list, not just the pack under way.
        ClearDownloads();
      }
    }
    return;
  }
  // Still set here means a transfer has ended and its result is not yet dealt with, which tells it
  // apart from having nothing started.
  if (downloadInProgress) {
    downloadInProgress = false;
    kyFile* file = downloadFile;
    // Forgotten before the file is finished below, so ClearDownloads cannot finish it a second
    // time.
    downloadFile = nullptr;
    const downloadPak_t entry = downloadList.front();
    if (download.state != DOWNLOAD_FINISHED) {
      common->Warning("download failed: %s", download.url.c_str());
      if (download.errorText[0]) common->Warning("curl error: %s", download.errorText);
      fileSystem->FinishPackDownload(file, entry.fileName.c_str(), 0);
      Show(0, "engine/errors/missingpaks/downloadfailed", nullptr, "game/errors/error");
      downloadList.clear();
      if (game) game->SetDownloading(false);
      return;
    }
    common->Printf("file downloaded\n");
    const int checksum = fileSystem->FinishPackDownload(file, entry.fileName.c_str(), static_cast<unsigned>(entry.checksum));
    // A checksum of 0 is a failure too. One bad pack drops the rest of the list, and no reconnect
    // follows.
    if (checksum == 0 || checksum != entry.checksum) {
      Show(0, "engine/errors/missingpaks/downloadfailed", nullptr, "game/errors/error");
      downloadList.clear();
      if (game) game->SetDownloading(false);
      return;
    }
    common->Printf("saved as %s\n", entry.fileName.c_str());
    downloadList.erase(downloadList.begin());
    if (downloadList.empty()) {
      if (game) game->SetDownloading(false);
      // The reconnect goes through the pure check again, now with the packs in place.
      cmdSystem->BufferCommandText(CMD_EXEC_APPEND, "reconnect\n");
    }
  }
  if (downloadList.empty()) {
    return;
  }
  const downloadPak_t& next = downloadList.front();
  common->Printf("start download for %s\n", next.url.c_str());
  downloadFile = fileSystem->OpenPackDownload(next.fileName.c_str());
  if (!downloadFile) {
    common->Warning("could not create temporary file");
    Show(0, "engine/errors/missingpaks/downloadfailed", nullptr, "game/errors/error");
    downloadList.clear();
    return;
  }
  download.file = downloadFile;
  download.kind = DOWNLOAD_URL;
  // Cleared before the request is handed over, as completed is what the next calls watch. The
  // request is a member, so it outlives this call while the transfer runs.
  download.completed = false;
  download.state = DOWNLOAD_WAITING;
  download.bytesReceived = 0;
  download.bytesTotal = next.size;
  download.url = next.url;
  download.errorText[0] = '\0';
  downloadInProgress = true;
  if (game) game->SetDownloading(true);
  download.referer = AddressText(serverAddress);
  kyUpdateCheck::ApplyHTTPSettings(download);
  fileSystem->BackgroundDownload(&download);
  kyStr counter;
  if (totalFiles > 1) {
    char text[32];
    // The current pack is still in the list, hence the + 1: of 3 packs the first shows 3 - 3 + 1 =
    // 1 and the second 3 - 2 + 1 = 2.
    std::snprintf(text, sizeof(text), " (%d/%d)", totalFiles - static_cast<int>(downloadList.size()) + 1, totalFiles);
    counter = text;
  }
  if (game) {
    kyList<kyWStr> args;
    args.Append(NetWiden(next.fileName.c_str()));
    args.Append(NetWiden(counter.c_str()));
    game->ShortNotice(common->LocalizeText("engine/errors/missingpaks/downloading", args).c_str());
  }
}
