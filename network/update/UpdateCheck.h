// The check for a newer release: the question to the update server, its answer, the installer's
// download in the background, its digest and signature, and the prompts and notices on the way.
#pragma once

#include <cstdint>

#include "corelib/host/FileSystem.h"
#include "corelib/host/NetAdr.h"
#include "corelib/text/Str.h"

class kyBitMsg;
class kyFile;

// The state machine's states; the game module is told the value after every step.
enum updateState_t {
  UPDATE_IDLE = 0,
  UPDATE_WAITING = 1,
  UPDATE_RECEIVED = 2,
  UPDATE_INITIATE_DOWNLOAD = 3,
  UPDATE_NOTIFY = 4,
  UPDATE_PROMPT = 5,
  UPDATE_PROMPT_WAIT = 6,
  UPDATE_DOWNLOADING = 7,
  UPDATE_DOWNLOAD_FAILED = 8,
  UPDATE_FAILED_WAIT = 9,
  UPDATE_DOWNLOADED = 10,
  UPDATE_EXECUTE = 11,
  UPDATE_NOTIFY_DOWNLOADED = 12,
  UPDATE_EXECUTE_WAIT = 13,
};

class kyUpdateCheck {
public:
  static constexpr int UPDATE_PORT = 27733;
  static constexpr int PROTOCOL = 0x000C0013;
  static constexpr int BUILD = 5037;

  kyUpdateCheck();
  virtual ~kyUpdateCheck();
  kyUpdateCheck(const kyUpdateCheck&) = delete;
  kyUpdateCheck& operator=(const kyUpdateCheck&) = delete;

  // The "checkNewVersion" command, and the dedicated server's own check; nothing goes out without
  // an update server set, or while the online service has a Steam user.
  void SendVersionCheck();
  // A progress report; extra is the digest (16 bytes) of event 6, ignored otherwise.
  void SendTalkBack(int event, const uint8_t* extra = nullptr);
  // An "upd" datagram, read from after the command word, from whichever port it reached.
  void ProcessReply(const netadr_t& from, const kyBitMsg& msg);
  // One step of the state machine; main thread, once an engine frame.
  virtual void RunFrame();
  // The update server's address (port 27733); its type is NA_BAD when no server is set.
  netadr_t ResolveServerAddress();
  // The proxy and HTTP credentials of the settings, into a background download.
  static void ApplyHTTPSettings(downloadRequest_t& record);
  // Forgets the download's names and addresses, withdrawing a running transfer.
  virtual void ClearDownloads();

  int GetState() const { return state; }
  int GetReplyKind() const { return replyKind; }
  const char* GetDownloadPath() const { return downloadPath.c_str(); }
  // True when the file verifies against the signature file with the public key file (Ed25519).
  static bool VerifySignature(const char* filePath, const char* signaturePath, const char* publicKeyPath);

protected:
  friend struct kyUpdateCheckTestPeer;
  // The engine's frame time; a test hands in its own clock.
  virtual int Milliseconds() const;

private:
  void Send(const uint8_t* data, int size);
  void Notice(const char* const* lines, int count) const;
  bool CompareDigest(const char* path, uint8_t computed[16]);
  void StartDownload();
  bool StartTransfer(const char* url, const char* path);
  void StepDownloading(int now);
  void FinishTransfer();
  void StartSignatureFetch();
  void Execute();
  bool SignatureHolds() const;
  void EnterDownloaded();
  int GameAnswer() const;

  bool resolved = false;
  kyStr resolvedFor;  // the settings the address was resolved from
  netadr_t serverAddress{};
  int nextCheckTime = 0;
  int lastSendTime = 0;
  int replyDeadline = 0;
  uint8_t replyKind = 0;
  kyStr updateMessage, downloadAddress, downloadNotice, webPage;
  uint8_t expectedDigest[16] = {};
  char expectedDigestText[33] = {};
  uint32_t updateId = 0;
  int state = UPDATE_IDLE;
  int answer = 0;
  int noticeTime = 0;
  int lastPercent = 0;
  int lastPrintTime = 0;
  bool printedProgress = false;
  kyStr downloadFileName, downloadPath;
  bool alreadyDownloaded = false;
  bool fetchingSignature = false;  // the transfer running is the installer's signature
  bool signatureGood = false;
  downloadRequest_t download;
};

extern kyUpdateCheck* updateCheck;
