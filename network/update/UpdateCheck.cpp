// The update check's messages, its state machine and the installer's digest and signature. The
// installer is only ever started when its detached signature verifies against the operator's key.
#include "network/update/UpdateCheck.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "corelib/data/BitMsg.h"
#include "corelib/host/CVar.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/host/Common.h"
#include "corelib/host/File.h"
#include "corelib/host/Sys.h"
#include "framework/commands/CmdSystem.h"
#include "framework/common/CommonAccess.h"
#include "framework/game/Game.h"
#include "network/NetworkSystem.h"
#include "network/client/AsyncClient.h"
#include "network/front/NetCVars.h"
#include "network/front/NetTexts.h"
#include "network/server/AsyncServer.h"
#include "zunet/NetService.h"

// Asks the update server for a newer release, fetches the installer it names and can start it.
// RunFrame drives this as a state machine, handling one state per call: SendVersionCheck leads to
// waiting, ProcessReply stores the answer, and prompts or console notices, the download and the
// signature fetch follow. Both transfers share the one download record, which the file system
// fills in the background and which may be reused only once it is completed. The reply's MD5
// digest decides whether a download is accepted, the signature whether it may run.
extern kyCVar fs_userpath;
extern kyCVar fs_savepath;

namespace {

const char* const FRAME_LINE = "==================================================\n";


// Each call writes two digits and a terminator that the next one overwrites; the last terminator
// lands in text[32], hence 33 chars. A byte of 10 becomes "0a".
void DigestText(const uint8_t digest[16], char text[33]) {
  for (int i = 0; i < 16; i++) std::snprintf(text + i * 2, 3, "%02x", digest[i]);
}

bool Dedicated() { return net_serverDedicated.GetInteger() > 0; }

// The addresses come from the server's reply, so they are tested here before a download starts or
// the system opens a page. Letter case does not matter.
bool IsWebAddress(const char* url) {
  return kyStr::CompareNoCaseN(url, "http://", 7) == 0 || kyStr::CompareNoCaseN(url, "https://", 8) == 0;
}

// Ports are not compared. The four address bytes count for NA_IP only; other types match on the
// type alone.
bool SameBase(const netadr_t& a, const netadr_t& b) {
  return a.type == b.type && (a.type != NA_IP || std::memcmp(a.ip, b.ip, 4) == 0);
}

bool ReadWholeFile(const char* path, std::vector<unsigned char>& bytes) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  bytes.clear();
  unsigned char block[65536];
  for (size_t n; (n = std::fread(block, 1, sizeof(block), f)) > 0;) bytes.insert(bytes.end(), block, block + n);
  // fread returns 0 both at the end and on an error, and only ferror tells them apart. An empty
  // file is a success with no bytes.
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

// The folder the installer is saved in: the user path, else the save path.
const char* InstallerFolder() { return fs_userpath.GetString()[0] ? fs_userpath.GetString() : fs_savepath.GetString(); }

}  // namespace

// Completed also stands for "no transfer running"; otherwise StartTransfer would refuse the first
// download.
kyUpdateCheck::kyUpdateCheck() { download.completed = true; }

kyUpdateCheck::~kyUpdateCheck() {
  // The file system was given the address of this record, so a running transfer has to be
  // cancelled before the record goes away.
  if (!download.completed && fileSystem) fileSystem->CancelBackgroundDownload(&download);
}

int kyUpdateCheck::Milliseconds() const { return Sys_Milliseconds(); }

netadr_t kyUpdateCheck::ResolveServerAddress() {
  const kyStr settings = kyStr(net_updateServer.GetString()) + " " + net_updateServerIP.GetString();
  // The result is kept until one of the two settings changes. A failed lookup is kept as well, so
  // it is not repeated with every message.
  if (resolved && settings == resolvedFor) return serverAddress;
  resolved = true;
  resolvedFor = settings;
  serverAddress = netadr_t{};
  const char* host = net_updateServer.GetString();
  // With net_updateServer empty nothing is looked up, even if net_updateServerIP is set.
  if (!host[0]) return serverAddress;
  if (!sys->StringToNetAdr(host, &serverAddress, true)) {
    common->Printf("Failed to resolve master %s - using IP %s\n", host, net_updateServerIP.GetString());
    serverAddress = netadr_t{};
    if (!net_updateServerIP.GetString()[0] || !sys->StringToNetAdr(net_updateServerIP.GetString(), &serverAddress, false)) {
      serverAddress = netadr_t{};
      return serverAddress;
    }
  }
  // Replaces any port that the setting's text gave.
  serverAddress.port = UPDATE_PORT;
  return serverAddress;
}

void kyUpdateCheck::Send(const uint8_t* data, int size) {
  const netadr_t to = ResolveServerAddress();
  if (to.type == NA_BAD) {
    common->DPrintf("no update server set (net_updateServer), nothing sent\n");
    return;
  }
  if (asyncClient->InitPort()) asyncClient->SendPacket(to, data, size);
}

// Starts a check from UPDATE_IDLE and repeats the question from UPDATE_WAITING. Other states are
// refused, since going back to waiting would abandon a prompt or a download.
void kyUpdateCheck::SendVersionCheck() {
  if (zuNetService::IsSteamUserSet()) {
    common->DPrintf("Steam is active, aborting update check..\n");
    return;
  }
  if (state != UPDATE_IDLE && state != UPDATE_WAITING) {
    common->DPrintf("SendVersionCheck: not in UPDATE_IDLE or UPDATE_WAITING state, check aborted\n");
    return;
  }
  if (!net_updateServer.GetString()[0]) {
    common->DPrintf("no update server set (net_updateServer), update check skipped\n");
    return;
  }
  common->DPrintf("checking for new release..\n");
  static uint8_t data[32768];
  kyBitMsg msg;
  msg.Init(data, sizeof(data));
  msg.WriteShort(-1);
  msg.WriteString("versionCheck");
  msg.WriteLong(PROTOCOL);
  msg.WriteShort(2);
  msg.WriteByte(net_serverDedicated.GetInteger());
  msg.WriteString(cvarSystem->GetCVarString("sys_lang"));
  msg.WriteString(cvarSystem->GetCVarString("si_version"));
  msg.WriteLong(BUILD);
  msg.WriteByte(networkSystem && networkSystem->ClientGetGameInitFlag() ? 1 : 0);
  Send(msg.GetData(), msg.GetSize());

  const int now = Milliseconds();
  lastSendTime = now;
  // Two hours; RunFrame uses it for the automatic checks of a dedicated server.
  nextCheckTime = now + 7200000;
  // Only the first question sets the deadline, so repeats do not push it back. Sent at 0, it is
  // repeated at 4001, 8002 and 12003 at the earliest, and RunFrame gives up once 15000 has passed.
  if (state == UPDATE_IDLE) replyDeadline = now + 15000;
  // Entered even if Send had no address to send to; the deadline then ends the wait.
  state = UPDATE_WAITING;
}

// Reports progress on the offered update, and does nothing when its id is 0. The events as used
// here: 1 put off, 2 download started, 3 downloaded, 4 file not created, 5 file not readable, 6
// wrong digest, 7 transfer failed, 8 web page chosen, 9 installer about to start.
void kyUpdateCheck::SendTalkBack(int event, const uint8_t* extra) {
  if (updateId == 0) return;
  uint8_t data[2048];
  kyBitMsg msg;
  msg.Init(data, sizeof(data));
  msg.WriteShort(-1);
  msg.WriteString("talkBack");
  msg.WriteLong(PROTOCOL);
  msg.WriteLong(static_cast<int>(updateId));
  msg.WriteByte(event);
  if (event == 6) {
    // Event 6 carries 16 bytes even when the caller has no digest to give.
    uint8_t none[16] = {};
    msg.WriteData(extra ? extra : none, 16);
  } else if (event == 7) {
    msg.WriteLong(download.resultCode);
    msg.WriteString(download.errorText);
  }
  Send(msg.GetData(), msg.GetSize());
}

void kyUpdateCheck::ProcessReply(const netadr_t& from, const kyBitMsg& msg) {
  const netadr_t server = ResolveServerAddress();
  if (server.type == NA_BAD || !SameBase(from, server)) {
    common->DPrintf("update message from a bad source: %s\n", sys->NetAdrToString(from));
    return;
  }
  // The first reply ends the waiting state, so a second one, caused by a repeated question, is
  // dropped here.
  if (state != UPDATE_WAITING) {
    common->DPrintf("message from update server. not UPDATE_WAITING. ignored\n");
    return;
  }
  replyKind = static_cast<uint8_t>(msg.ReadByte());
  // Kinds above 2 announce an update: 3 and 4 point to a web page only, 5 and 6 offer a download
  // as well. The fields must be read in exactly this order.
  if (replyKind > 2) {
    char text[1024];
    msg.ReadString(text, sizeof(text));
    updateMessage = text;
    msg.ReadString(text, sizeof(text));
    downloadAddress = text;
    msg.ReadData(expectedDigest, 16);
    DigestText(expectedDigest, expectedDigestText);
    msg.ReadString(text, sizeof(text));
    webPage = text;
    updateId = static_cast<uint32_t>(msg.ReadLong());
    msg.ReadString(text, sizeof(text));
    downloadNotice = text;
    state = UPDATE_RECEIVED;
    return;
  }
  common->DPrintf("Game is up to date\n");
  state = UPDATE_IDLE;
  if (kyGame* game = Com_Game()) game->ShortNotice(NetLocalized("guis/mainmenu/update/uptodate", nullptr).c_str());
}

void kyUpdateCheck::ApplyHTTPSettings(downloadRequest_t& record) {
  auto join = [](const kyCVar& user, const kyCVar& password) {
    // User "u" with password "p" gives "u:p"; without a user the result is empty, whatever the
    // password holds.
    return user.GetString()[0] ? kyStr(user.GetString()) + ":" + password.GetString() : kyStr();
  };
  record.credentials = join(net_httpUser, net_httpPassword);
  if (net_httpProxyMode.GetInteger() != 0 && net_httpProxy.GetString()[0]) {
    record.proxy = net_httpProxy.GetString();
    record.proxyCredentials = join(net_httpProxyUser, net_httpProxyPassword);
  } else {
    // The record is reused, so a proxy from an earlier transfer has to be cleared.
    record.proxy = "";
    record.proxyCredentials = "";
  }
}

void kyUpdateCheck::ClearDownloads() {
  // Cancelled before the file is closed, because a running transfer still writes to it.
  if (!download.completed && fileSystem) fileSystem->CancelBackgroundDownload(&download);
  if (download.file && fileSystem) fileSystem->CloseFile(download.file);
  download.file = nullptr;
  download.completed = true;
  download.url = "";
  download.credentials = "";
  download.proxy = "";
  download.proxyCredentials = "";
}

void kyUpdateCheck::Notice(const char* const* lines, int count) const {
  common->Printf("%s", FRAME_LINE);
  // Printed through "%s", so that a percent sign in the server's text is not taken as a format.
  for (int i = 0; i < count; i++) common->Printf("%s\n", lines[i]);
  common->Printf("%s", FRAME_LINE);
}

// The player's choice in the update dialog, 0 for none or without a game. As used in RunFrame: 1
// go ahead, 2 web page, 3 later, 4 web page after a failure or install after a download, 5 close
// the failure message, 6 cancel the download.
int kyUpdateCheck::GameAnswer() const {
  kyGame* game = Com_Game();
  return game ? game->DialogAnswer() : 0;
}

// The file's MD5 into computed; true when it matches the digest the reply gave.
bool kyUpdateCheck::CompareDigest(const char* path, uint8_t computed[16]) {
  // Cleared first, so that the caller has defined bytes to print and report even if the file
  // cannot be opened.
  std::memset(computed, 0, 16);
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  fileSystem->GetOSFileChecksum(f, computed);
  std::fclose(f);
  return std::memcmp(computed, expectedDigest, 16) == 0;
}

bool kyUpdateCheck::StartTransfer(const char* url, const char* path) {
  if (!download.completed) common->Error("UPDATE_INITIATE_DOWNLOAD: update download is already busy");
  download.file = fileSystem->OpenExplicitFileWrite(path);
  // Nothing has been started and completed is still true, so a later attempt is possible.
  if (!download.file) return false;
  download.kind = DOWNLOAD_URL;
  download.state = DOWNLOAD_WAITING;
  download.bytesTotal = 0;
  download.bytesReceived = 0;
  download.resultCode = 0;
  download.errorText[0] = '\0';
  // Has to be set before the hand-over below: set afterwards, it could wipe out the end of a quick
  // transfer.
  download.completed = false;
  download.url = url;
  ApplyHTTPSettings(download);
  fileSystem->BackgroundDownload(&download);
  return true;
}

void kyUpdateCheck::StartDownload() {
  answer = 0;
  if (!IsWebAddress(downloadAddress.c_str()) || downloadPath.IsEmpty()) {
    common->Printf("update download address is not a web address: %s\n", downloadAddress.c_str());
    state = UPDATE_DOWNLOAD_FAILED;
    return;
  }
  // Tells FinishTransfer that the installer, not its signature, is coming in.
  fetchingSignature = false;
  if (!StartTransfer(downloadAddress.c_str(), downloadPath.c_str())) {
    common->Printf("File creation failed (%s)\n", downloadPath.c_str());
    SendTalkBack(4);
    state = UPDATE_DOWNLOAD_FAILED;
    return;
  }
  state = UPDATE_DOWNLOADING;
  SendTalkBack(2);
  if (kyGame* game = Com_Game()) game->NetworkMessage(NetWiden(downloadNotice.c_str()).c_str());
}

// The detached signature lies beside the installer under the same address with ".sig" added.
void kyUpdateCheck::StartSignatureFetch() {
  const kyStr sigPath = downloadPath + ".sig";
  // A signature left from an earlier installer must not be taken for this one's.
  fileSystem->RemoveOSPath(sigPath.c_str());
  fetchingSignature = true;
  // Needed when the installer was already on disk and this is called straight from
  // UPDATE_RECEIVED.
  state = UPDATE_DOWNLOADING;
  if (!IsWebAddress(downloadAddress.c_str()) || !StartTransfer((downloadAddress + ".sig").c_str(), sigPath.c_str())) {
    fetchingSignature = false;
    // Without a signature the update still counts as downloaded; EnterDownloaded then finds that
    // it does not verify.
    EnterDownloaded();
  }
}

// Ends either transfer, with fetchingSignature telling which. The installer goes through the
// digest check and on to the signature fetch; the signature leads to EnterDownloaded whether or
// not it arrived.
void kyUpdateCheck::FinishTransfer() {
  // Closed before the file is opened again below, so that the digest covers everything written.
  if (download.file) fileSystem->CloseFile(download.file);
  download.file = nullptr;
  if (fetchingSignature) {
    fetchingSignature = false;
    if (download.state == DOWNLOAD_FAILED) {
      common->Printf("no signature for the update file: %s\n", download.errorText);
      // StartTransfer had already created the file, so a failed fetch leaves an empty or partial
      // one behind.
      fileSystem->RemoveOSPath((downloadPath + ".sig").c_str());
    }
    EnterDownloaded();
    return;
  }
  if (download.state == DOWNLOAD_FAILED) {
    common->Printf("download failed: curl errcode %d, error %s\n", download.resultCode, download.errorText);
    SendTalkBack(7);
    state = UPDATE_DOWNLOAD_FAILED;
    return;
  }
  FILE* f = std::fopen(downloadPath.c_str(), "rb");
  if (!f) {
    common->Printf("download failed: cannot open %s after download.\n", downloadPath.c_str());
    SendTalkBack(5);
    state = UPDATE_DOWNLOAD_FAILED;
    return;
  }
  std::fclose(f);
  common->Printf("checking %s...\n", downloadPath.c_str());
  uint8_t computed[16];
  if (CompareDigest(downloadPath.c_str(), computed)) {
    common->Printf("checksum correct, download successful\n");
    StartSignatureFetch();
    return;
  }
  char text[33];
  DigestText(computed, text);
  common->Printf("invalid md5 checksum\n");
  common->Printf("expected %s, downloaded file is %s\n", expectedDigestText, text);
  // The bad file stays on disk. When a later reply leads to the same path, UPDATE_RECEIVED checks
  // it again and removes it.
  SendTalkBack(6, computed);
  state = UPDATE_DOWNLOAD_FAILED;
}

void kyUpdateCheck::StepDownloading(int now) {
  if (download.completed) {
    FinishTransfer();
    return;
  }
  // The signature fetch shows no progress and takes no cancel answer.
  if (fetchingSignature) return;
  answer = GameAnswer();
  // This only asks for the cancel; the transfer ends through completed and FinishTransfer like any
  // other.
  if (answer == 6 && download.state == DOWNLOAD_TRANSFERRING) download.state = DOWNLOAD_CANCEL_REQUESTED;
  // Read once, so that the zero test and the division see the same value. Until the size is known
  // the progress stays at 0.
  const int total = download.bytesTotal;
  // Multiplied as float, because 30000000 bytes times 100 would not fit in an int.
  const float percent = total > 0 ? static_cast<float>(download.bytesReceived) * 100.0f / static_cast<float>(total) : 0.0f;
  if (kyGame* game = Com_Game()) game->SetProgress(percent / 100.0f);
  // Prints the first time, after 20 seconds, or when more than 5 points above the last whole
  // percent printed: after 10.9, stored as 10, the next line comes above 15.
  if (!printedProgress || now - lastPrintTime > 20000 || percent > static_cast<float>(lastPercent + 5)) {
    common->Printf("downloading %s: %2.1f%%\n", downloadFileName.c_str(), percent);
    printedProgress = true;
    lastPrintTime = now;
    lastPercent = static_cast<int>(percent);
  }
}

// True only if the signature verifies over the whole file. A missing key setting, an unreadable
// file and a key of another kind all give false.
bool kyUpdateCheck::VerifySignature(const char* filePath, const char* signaturePath, const char* publicKeyPath) {
  if (!publicKeyPath || !publicKeyPath[0]) return false;
  std::vector<unsigned char> data, signature;
  if (!ReadWholeFile(filePath, data) || !ReadWholeFile(signaturePath, signature)) return false;
  FILE* keyFile = std::fopen(publicKeyPath, "rb");
  if (!keyFile) return false;
  EVP_PKEY* key = PEM_read_PUBKEY(keyFile, nullptr, nullptr, nullptr);
  std::fclose(keyFile);
  if (!key) return false;
  bool good = false;
  if (EVP_PKEY_id(key) == EVP_PKEY_ED25519) {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    // Ed25519 takes no separate digest, hence the null type, and OpenSSL verifies it in a single
    // call over all the data, which is why the file is read into memory whole. Errors can return
    // negative values, so only 1 counts as success.
    good = context && EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, key) == 1 &&
           EVP_DigestVerify(context, signature.data(), signature.size(), data.data(), data.size()) == 1;
    EVP_MD_CTX_free(context);
  }
  EVP_PKEY_free(key);
  return good;
}

// Reads the files and the key setting anew on every call, so the answer fits what is on disk at
// that moment.
bool kyUpdateCheck::SignatureHolds() const {
  return VerifySignature(downloadPath.c_str(), (downloadPath + ".sig").c_str(), net_updatePublicKey.GetString());
}

void kyUpdateCheck::EnterDownloaded() {
  state = UPDATE_DOWNLOADED;
  // Kept for the choices and notices in RunFrame; Execute does not rely on it.
  signatureGood = SignatureHolds();
  if (!signatureGood) {
    common->Printf("the update file %s has no signature that net_updatePublicKey verifies: it is kept and not run\n",
                   downloadPath.c_str());
  }
}

void kyUpdateCheck::Execute() {
  // Set first, so that a refused installer also ends the update.
  state = UPDATE_IDLE;
  // Verified again because a player's answer or a changed setting may come long after the
  // download, and the file or key may have changed since.
  if (!SignatureHolds()) {
    common->Printf("the update file %s has no signature that net_updatePublicKey verifies: it is kept and not run\n",
                   downloadPath.c_str());
    return;
  }
  SendTalkBack(9);
  sys->StartProcess(downloadPath.c_str(), true);
}

// Handles the current state once; a state set here is acted on in the next call. The game may be
// null, so each use is tested.
void kyUpdateCheck::RunFrame() {
  const int now = Milliseconds();
  kyGame* game = Com_Game();
  switch (state) {
    case UPDATE_IDLE:
      // Only dedicated servers check by themselves, and not while the client has downloads listed.
      if (asyncClient->NumDownloadsListed() == 0 && now - nextCheckTime >= 0 && Dedicated() &&
          net_updateServer.GetString()[0]) {
        SendVersionCheck();
      }
      break;
    case UPDATE_WAITING:
      if (lastSendTime + 4000 - now < 0) SendVersionCheck();
      if (now - replyDeadline > 0) {
        common->Printf("The update server could not be reached.\nYou can check for updates at: %s\n",
                       net_updatePage.GetString());
        if (game) {
          game->ShortNotice(NetLocalized("guis/mainmenu/update/serverunavailable", net_updatePage.GetString()).c_str());
        }
        state = UPDATE_IDLE;
        // A kind that ProcessReply takes as "no update", so that an older offer is not left
        // standing.
        replyKind = 1;
      }
      break;
    case UPDATE_RECEIVED: {
      // Clears what the last update left, so that the first notice and the first progress line
      // appear at once.
      noticeTime = lastPercent = lastPrintTime = 0;
      printedProgress = false;
      alreadyDownloaded = false;
      downloadFileName = "";
      downloadPath = "";
      if (!downloadAddress.IsEmpty()) {
        downloadAddress.ExtractFileName(downloadFileName);
        // Such names would not give a file inside the folder, so a fixed one is used.
        if (downloadFileName.IsEmpty() || downloadFileName == "." || downloadFileName == "..") {
          downloadFileName = "update.bin";
        }
        downloadPath = kyStr(InstallerFolder()) + "/" + downloadFileName;
        if (kyFile* existing = fileSystem->OpenExplicitFileRead(downloadPath.c_str())) {
          fileSystem->CloseFile(existing);
          common->Printf("checking %s...\n", downloadPath.c_str());
          uint8_t computed[16];
          if (CompareDigest(downloadPath.c_str(), computed)) {
            common->Printf("update file already downloaded\n");
            common->Printf("matching md5 checksum: %s\n", expectedDigestText);
            // Skips the download but not the signature. The flag also keeps UPDATE_DOWNLOADED from
            // starting the file without a notice or prompt first.
            alreadyDownloaded = true;
            StartSignatureFetch();
            break;
          }
          common->Printf("update file downloaded to %s is corrupted, removing\n", downloadPath.c_str());
          fileSystem->RemoveOSPath(downloadPath.c_str());
        }
      }
      const int autoDownload = net_updateAutoDownload.GetInteger();
      if (replyKind == 5 || replyKind == 6) {
        // 2 downloads without asking everywhere, 1 on dedicated servers only; a player with 1
        // still gets the prompt.
        if (autoDownload == 2 || (Dedicated() && autoDownload == 1)) {
          state = UPDATE_INITIATE_DOWNLOAD;
        } else {
          state = Dedicated() ? UPDATE_NOTIFY : UPDATE_PROMPT;
        }
      } else {
        state = Dedicated() ? UPDATE_NOTIFY : UPDATE_PROMPT;
      }
      break;
    }
    case UPDATE_INITIATE_DOWNLOAD:
      StartDownload();
      break;
    case UPDATE_NOTIFY:
      if (now - noticeTime >= 0) {
        // Repeated every ten minutes for as long as this state lasts.
        noticeTime = now + 600000;
        asyncServer->BroadcastUpdateNotice();
        if (replyKind == 3 || replyKind == 4) {
          const char* lines[] = {updateMessage.c_str(), "go to the website for more information:", webPage.c_str()};
          Notice(lines, 3);
        } else {
          const char* lines[] = {updateMessage.c_str(), downloadAddress.c_str(),
                                 "to start downloading this update, set net_updateAutoDownload 1",
                                 "or review this update online at:", webPage.c_str()};
          Notice(lines, 5);
        }
      }
      // Tested in every frame, so setting net_updateAutoDownload works without waiting for the
      // next notice.
      if (replyKind != 3 && replyKind != 4 && net_updateAutoDownload.GetInteger() > 0) state = UPDATE_INITIATE_DOWNLOAD;
      break;
    case UPDATE_PROMPT: {
      static const char* const prompts[] = {"%s\nGo to website - Later\n", "%s\nGo to website\n",
                                            "%s\nDownload Now - Go to website - Later\n",
                                            "%s\nDownload Now - Go to website\n"};
      // Kind 3 uses the first text and kind 6 the last; the range test keeps the index inside the
      // table.
      if (replyKind >= 3 && replyKind <= 6) common->Printf(prompts[replyKind - 3], updateMessage.c_str());
      answer = 0;
      state = UPDATE_PROMPT_WAIT;
      if (game) {
        game->ShowUpdatePrompt(replyKind);
        game->NetworkMessage(NetWiden(updateMessage.c_str()).c_str());
      }
      break;
    }
    case UPDATE_PROMPT_WAIT:
      answer = GameAnswer();
      if (answer == 1) {
        // Only kinds 5 and 6 have something to download; for the others this answer just closes
        // the prompt.
        state = (replyKind == 5 || replyKind == 6) ? UPDATE_INITIATE_DOWNLOAD : UPDATE_IDLE;
      } else if (answer == 2) {
        SendTalkBack(8);
        if (IsWebAddress(webPage.c_str())) sys->OpenURL(webPage.c_str(), true);
        state = UPDATE_IDLE;
      } else if (answer == 3) {
        SendTalkBack(1);
        state = UPDATE_IDLE;
      }
      break;
    case UPDATE_DOWNLOADING:
      StepDownloading(now);
      break;
    case UPDATE_DOWNLOAD_FAILED:
      if (!Dedicated()) {
        answer = 0;
        if (game) {
          game->NetworkMessage(NetLocalized("guis/mainmenu/update/downloadfailed", nullptr).c_str());
          if (!game->IsMainMenuActive()) {
            game->ShortNotice(NetLocalized("guis/mainmenu/update/downloadfailed_short", nullptr).c_str());
          }
        }
        state = UPDATE_FAILED_WAIT;
      } else {
        const char* lines[] = {"Download failed. Go to the website for manual update:", webPage.c_str()};
        Notice(lines, 2);
        // Printed once, without a wait for an answer; the next automatic check still waits for
        // nextCheckTime.
        state = UPDATE_IDLE;
      }
      break;
    case UPDATE_FAILED_WAIT:
      answer = GameAnswer();
      if (answer == 4) {
        SendTalkBack(8);
        if (IsWebAddress(webPage.c_str())) sys->OpenURL(webPage.c_str(), true);
        state = UPDATE_IDLE;
      } else if (answer == 5) {
        state = UPDATE_IDLE;
      }
      break;
    case UPDATE_DOWNLOADED:
      SendTalkBack(3);
      // Makes the first notice of UPDATE_NOTIFY_DOWNLOADED due at once.
      noticeTime = 0;
      if (Dedicated()) {
        // A dedicated server needs the value 2 to install by itself, while any value above 0 is
        // enough for a player's game below.
        state = !alreadyDownloaded && net_updateAutoExecute.GetInteger() == 2 && signatureGood
                    ? UPDATE_EXECUTE
                    : UPDATE_NOTIFY_DOWNLOADED;
      } else if (!alreadyDownloaded && net_updateAutoExecute.GetInteger() > 0 && signatureGood) {
        state = UPDATE_EXECUTE;
      } else {
        answer = 0;
        state = UPDATE_EXECUTE_WAIT;
        if (game) {
          game->NetworkMessage(NetLocalized("guis/mainmenu/update/downloadcomplete", downloadPath.c_str()).c_str());
          if (!game->IsMainMenuActive()) {
            game->ShortNotice(NetLocalized("guis/mainmenu/update/downloadcomplete_short", downloadPath.c_str()).c_str());
          }
        }
      }
      break;
    case UPDATE_EXECUTE:
      Execute();
      break;
    case UPDATE_NOTIFY_DOWNLOADED:
      if (now - noticeTime >= 0) {
        noticeTime = now + 600000;
        asyncServer->BroadcastUpdateNotice();
        const char* lines[] = {updateMessage.c_str(),
                               "Download complete. Update file saved to:",
                               downloadPath.c_str(),
                               signatureGood ? "Set net_updateAutoExecute 2 to install now"
                                             : "It has no signature that net_updatePublicKey verifies and is not run",
                               "Review this update online at:",
                               webPage.c_str()};
        Notice(lines, 6);
      }
      // Also starts a file that was already on disk, once its notice has been printed.
      if (net_updateAutoExecute.GetInteger() == 2 && signatureGood) state = UPDATE_EXECUTE;
      break;
    case UPDATE_EXECUTE_WAIT:
      answer = GameAnswer();
      if (answer == 4) {
        // Reached even when signatureGood is false; Execute then refuses to start the file.
        state = UPDATE_EXECUTE;
      } else if (answer == 3) {
        state = UPDATE_IDLE;
      }
      break;
  }
  // Comes after the switch, so that the game's dialog gets the state just entered.
  if (game) game->SetDialogState(state);
}
