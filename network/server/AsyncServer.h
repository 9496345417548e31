// The server half of the UDP game protocol: its 33 client records, its port, the challenge table of
// connecting clients, the connectionless requests and their replies, and starting maps.
#pragma once

#include <cstdint>

#include "corelib/data/Dict.h"
#include "corelib/host/NetAdr.h"
#include "corelib/host/Port.h"
#include "corelib/text/Str.h"
#include "framework/input/UsercmdGen.h"
#include "network/NetworkSystem.h"
#include "network/channel/MsgChannel.h"
#include "network/voice/SpeexStream.h"

class kyBitMsg;
class kyFile;
class kyCmdArgs;
class kyCompressor_FixedHuffman;

enum serverClientState_t {
  SCS_FREE = 0,
  SCS_ZOMBIE = 1,
  SCS_PUREWAIT = 2,
  SCS_IMAGEPUREWAIT = 3,
  SCS_CONNECTED = 4,
  SCS_INGAME = 5,
};

enum challengeState_t {
  CDK_FREE = 0,
  CDK_CHALLENGED = 1,
  CDK_PUREWAIT = 3,
  CDK_PUREPASSED = 4,
};

// Reasons of the connectFailed reply that the server itself gives.
enum connectFailedReason_t {
  CONNECT_FAILED_NO_SLOT = 4,
  CONNECT_FAILED_NOT_SPAWNED = 5,
  CONNECT_FAILED_CHECKSUM = 7,
  CONNECT_FAILED_PROTOCOL = 11,
  CONNECT_FAILED_REPEATER = 14,
};

// Codes of the print reply.
enum serverPrintCode_t {
  SERVER_PRINT_MISC = 0,
  SERVER_PRINT_RCON = 1,
  SERVER_PRINT_BADCHALLENGE = 2,
};

// What a "downloadInfo" reply offers.
enum serverDownload_t {
  SERVER_DL_REDIRECT = 1,
  SERVER_DL_LIST = 2,
  SERVER_DL_NONE = 3,
};

constexpr int ASYNC_PROTOCOL_VERSION = (12 << 16) | 19;
constexpr int MAX_ASYNC_CLIENTS = 32;
constexpr int MAX_CHALLENGES = 1024;
constexpr int MAX_INFO_LIMITER = 512;
constexpr int MAX_INTERESTED = 128;
constexpr int MAX_CONNECTIONLESS_PACKET = 32768;
// The largest user information a client may send: it is queued to every other client.
constexpr int MAX_USERINFO_PAIRS = 64;
constexpr int MAX_USERINFO_KEY = 64;
constexpr int MAX_USERINFO_VALUE = 256;
constexpr int MAX_USERINFO_BYTES = 2048;

struct challenge_t {
  netadr_t address;
  int gameChannelId;
  int voiceChannelId;
  uint32_t challenge;
  int time;
  int pingTime;
  bool connected;
  challengeState_t authState;
  int OS;
  bool repeater;
};

// What both kinds of server keep of one client: identifiers, state, timing and the two channels.
class kyServerClientBase {
public:
  // Everything but the client number and the channels goes back to its start values.
  virtual void Clear();
  // Runs at the end of Init, for what the kind of record adds.
  virtual void OnInit() {}
  // A client takes the record: its own parameters, the time and game frame it starts at; the
  // channel's maximum rate is the requested one, capped by the server's.
  void Init(int gameId, const char* guidText, int voiceId, const char* name, uint64_t userId, int rate, int time,
            int frame, bool repeater);

  int OS = 0;
  int gameChannelId = 0;
  int voiceChannelId = 0;
  kyStr userName;
  uint64_t onlineUserId = 0;
  char guid[17] = {};
  serverClientState_t state = SCS_FREE;
  int prediction = 0;
  int timeDelta = 0;
  int requestedRate = 0;
  int ping = 0;
  int clientNum = 0;
  bool isBot = false;
  int gameInitSequence = 0;
  int lastCmdFrame = 0;
  int lastCmdTime = 0;
  uint32_t imageChecksum = 0;
  kyMsgChannel gameChannel;
  kyMsgChannel voiceChannel;
  int connectTime = 0;
  int lastEmptyTime = 0;
  int lastPingTime = 0;
  int lastSnapshotFrame = 0;
  int nextSnapshotFrame = 0;
  int lastPacketTime = 0;
  int lastInputTime = 0;
  int snapshotSequence = 1;
  int acknowledgeSnapshotSequence = 0;
  int numDuplicatedUsercmds = 0;

protected:
  ~kyServerClientBase() = default;
};

class kyServerClient final : public kyServerClientBase {
public:
  // Also leaves the in-game list and empties the command ring.
  void Clear() override;
  // Leaves the in-game list, empties the command ring, has the game module reset the slot and
  // empties the client's user information.
  void OnInit() override;

  // The name shown to others ("ui_realname"): a signed-in client's "ui_name" letters give way to
  // its account name, colour escapes kept. True when the dictionary changed.
  bool BuildRealName(kyDict& info) const;
  void ClearVoice();

  bool inGameList = false;
  usercmd_t usercmds[256] = {};
  // The voice target of the client's last voice message (0 to 3).
  int voiceTarget = 0;
  // Received voice waiting to be routed, and the packets listed for this client to hear.
  zuSpeexStream voice;
  // Voice frames the client may still have routed: real-time speech, at most a second in hand.
  float voiceAllowance = 0.0f;
};

// A table of IPv4 addresses with the time each was last seen, most recently used first, found
// through a hash of the address; when full, the entry used longest ago is handed out again.
template <int SIZE>
class kyAddressTimeTable {
public:
  kyAddressTimeTable() { Clear(); }
  void Clear();
  // The entry of the address (port ignored), or -1.
  int Find(const netadr_t& address) const;
  // Stamps the address's entry with time and moves it to the front, taking a new entry when it
  // has none.
  void Touch(const netadr_t& address, int time);
  // Removes every entry whose time is at least maxAge before now.
  void Expire(int now, int maxAge);
  int Count() const { return count; }
  int TimeAt(int entry) const { return entries[entry].time; }

private:
  static constexpr int HASH = 1024;
  struct entry_t {
    uint32_t ip;
    int time;
    int prev, next;  // use order
    int hashNext;
  };
  static uint32_t Key(const netadr_t& a) {
    return static_cast<uint32_t>(a.ip[0]) | (a.ip[1] << 8) | (a.ip[2] << 16) | (static_cast<uint32_t>(a.ip[3]) << 24);
  }
  void Unlink(int e);
  void LinkFront(int e);
  void Remove(int e);
  entry_t entries[SIZE];
  int hash[HASH];
  int head, tail, freeList, count;
};

// The server half shared by every kind of server: its port, clocks, the challenge table, the
// info-request limiter and the connectionless requests. What differs between kinds (the records,
// the game module's part, the names and numbers of the port) comes through the operations below,
// in this order.
class kyAsyncServerBase {
public:
  virtual bool AllowClientConnect(const netadr_t& from, uint64_t userId, const char* guid, const char* password,
                                  bool repeater) = 0;
  // n = -1: the periodic check of every client. False when client n may not stay.
  virtual bool CheckClientImagePure(int clientNum) = 0;
  virtual int GetSnapshotDelay() const = 0;
  virtual const char* GetClientTypeName() const = 0;
  virtual const kyDict& GetServerInfo() const = 0;
  virtual kyDict& GetUserInfo(int clientNum) = 0;
  virtual const kyDict& GetSyncedCVars() const = 0;
  // No range check.
  virtual kyServerClientBase& GetClientRecord(int clientNum) = 0;
  virtual const kyServerClientBase& GetClientRecord(int clientNum) const = 0;
  virtual int GetMaxClients() const = 0;
  virtual void ShutdownGameSide() = 0;
  virtual void OnClientDisconnect(int clientNum, const wchar_t* reason) = 0;
  virtual void OnClientFreed(int clientNum) = 0;
  virtual void OnClientEnterGame(int clientNum) = 0;
  virtual void OnClientBegin(int clientNum) = 0;
  virtual bool OnSnapshotAcknowledged(int clientNum, int sequence) = 0;
  virtual void ProcessUserCmds(int clientNum, const kyBitMsg& msg) = 0;
  virtual void DropRepeaterOriginSender(int clientNum) = 0;
  virtual void ProcessUserInfo(int clientNum, const kyBitMsg& msg) = 0;
  virtual void ProcessGameReliableMessage(int clientNum, const kyBitMsg& msg) = 0;
  virtual void AddInterestedAddress(const netadr_t& address) = 0;
  virtual const char* GetPortCvarName() const = 0;
  virtual int GetDefaultPort() const = 0;
  virtual void WriteSnapshot(int clientNum, int sequence, kyBitMsg& entityMsg, kyBitMsg& cmdMsg) = 0;
  virtual bool IsPure() const = 0;
  virtual int GetServerTime() const = 0;

  // Ports and intake.
  bool InitPort();
  void ClosePort();
  bool IsPortOpen() const { return portNumber != 0; }
  int GetPortNumber() const { return portNumber; }
  netadr_t GetBoundAddress() const { return ownPort.GetAdr(); }
  // The port the server sends through; a test may hand in its own (null: the server's).
  void SetPort(kyPort* sendPort) { port = sendPort ? sendPort : &ownPort; }
  kyPort& GetPort() { return *port; }
  void ProcessConnectionlessPackets();
  void DrainPort();
  // One datagram that began with -1 (already read). True only for a remote-console request.
  bool ConnectionlessMessage(const netadr_t& from, const kyBitMsg& msg);
  // "rcon": the password, then a command run at once with its printing sent back to the sender.
  void ProcessRemoteConsoleMessage(const netadr_t& from, const kyBitMsg& msg);
  // The console's redirect callback while an rcon command runs.
  void FlushRemoteConsoleOutput(const char* text);
  int UpdateTime(int limit);
  // While a map loads and no frame runs: requests are answered and every client is kept alive.
  void KeepAlive();

  // Index of the challenge record the sender completes, or -1 (answered as the protocol wants).
  int ValidateChallenge(const netadr_t& from, uint32_t challenge, int gameChannelId);
  const challenge_t& GetChallenge(int index) const { return challenges[index]; }

  // Unreliable messages on a record's game channel. The empty one goes at most every 500 ms
  // unless forced; true when it went.
  bool SendEmptyToClient(kyServerClientBase& client, bool force);
  void SendGameInitToClient(kyServerClientBase& client);

  bool IsActive() const { return active; }
  int GetGameInitId() const { return gameInitId; }
  int GetGameFrame() const { return gameFrame; }
  int GetGameTime() const { return gameTime; }
  int GetLocalClientNum() const { return localClientNum; }
  int GetGameChannelId() const { return gameChannelId; }
  int GetVoiceChannelId() const { return voiceChannelId; }
  bool IsLocalClient(const kyServerClientBase& client) const { return &client == &GetClientRecord(localClientNum); }
  int GetNumClients() const;

  void SendConnectFailed(const netadr_t& to, int reason);
  // The "connect" request of a client that holds a challenge: refused with a reply (or silently,
  // as the checks say), or given a record and answered with the connect response.
  void ProcessConnectMessage(const netadr_t& from, const kyBitMsg& msg);
  void InitClientChannels(kyServerClientBase& client, const netadr_t& address);
  void SendPrint(const netadr_t& to, int code, const char* text);

  // Pure lists: compares a client's list (from its address, or by record number on the reliable
  // channel) with the server's for that operating system; false with the reply text when they
  // differ. SendPureServerMessage is false when the server references no pack.
  bool ProcessPureMessage(int clientNum, const netadr_t* from, const kyBitMsg& msg, kyStr& reply, int os);
  bool SendPureServerMessage(const netadr_t& to, int os);
  // "pureClient": a connecting client's list; passing it lets the next connect through.
  void ProcessPureClientMessage(const netadr_t& from, const kyBitMsg& msg);
  // "downloadRequest": the packs a connecting client lacks, answered with what the game offers;
  // a list from the built-in server admits the client's address to it.
  void ProcessDownloadRequestMessage(const netadr_t& from, const kyBitMsg& msg);

protected:
  kyAsyncServerBase();
  ~kyAsyncServerBase() = default;

  // A received datagram as a message read from its start.
  static void ReadDatagram(kyBitMsg& msg, const uint8_t* data, int size);
  void HandleConnectionlessPacket(const netadr_t& from, const uint8_t* data, int size);
  void SendDisconnect(const netadr_t& to);
  void Send(const netadr_t& to, kyBitMsg& msg);
  void NewGameInit();
  void ClearChallenges();
  // An unreliable message of the given type on the record's game channel; its sequence.
  int SendUnreliable(kyServerClientBase& client, int type, kyBitMsg* body);

  kyPort ownPort;
  kyPort* port;
  int portNumber = 0;
  bool active = false;
  int realTime = 0;
  int gameTimeResidual = 0;
  int gameFrame = 0;
  int gameTime = 0;
  int32_t dataChecksum = 0;
  int serverTime = 0;
  int gameChannelId = 0;
  int voiceChannelId = 0;
  int gameInitId = 0;
  int localClientNum = MAX_ASYNC_CLIENTS;

private:
  void ProcessGetInfoMessage(const netadr_t& from, const kyBitMsg& msg, int kind);
  void ProcessChallengeMessage(const netadr_t& from, const kyBitMsg& msg);
  void SendBadChallenge(const netadr_t& to, int gameId, int voiceId);
  // The record a connect request takes (the sender's own, then a free or zombie one of its
  // address, then any free one), or -1.
  int FindConnectRecord(const netadr_t& from, int gameId, uint64_t userId) const;

  // True while the address is shut out after too many bad rcon passwords.
  bool RemoteConsoleBlocked(const netadr_t& from, int now);
  void NoteBadRemoteConsolePassword(const netadr_t& from, int now);

  challenge_t challenges[MAX_CHALLENGES];
  kyAddressTimeTable<MAX_INFO_LIMITER> infoLimiter;
  netadr_t rconReplyAddress = {};
  bool rconRedirectActive = false;
  struct rconFailure_t {
    uint32_t ip;
    int firstBad;
    int count;
    int blockedUntil;
  };
  static constexpr int MAX_RCON_FAILURES = 64;
  rconFailure_t rconFailures[MAX_RCON_FAILURES] = {};
};

class kyAsyncServer : public kyAsyncServerBase {
public:
  kyAsyncServer();
  virtual ~kyAsyncServer() = default;

  bool AllowClientConnect(const netadr_t& from, uint64_t userId, const char* guid, const char* password,
                          bool repeater) override;
  bool CheckClientImagePure(int clientNum) override;
  int GetSnapshotDelay() const override;
  const char* GetClientTypeName() const override { return "client"; }
  const kyDict& GetServerInfo() const override;
  kyDict& GetUserInfo(int clientNum) override;
  const kyDict& GetSyncedCVars() const override;
  kyServerClientBase& GetClientRecord(int clientNum) override { return clients[clientNum]; }
  const kyServerClientBase& GetClientRecord(int clientNum) const override { return clients[clientNum]; }
  int GetMaxClients() const override { return MAX_ASYNC_CLIENTS; }
  void ShutdownGameSide() override;
  void OnClientDisconnect(int clientNum, const wchar_t* reason) override;
  void OnClientFreed(int clientNum) override;
  void OnClientEnterGame(int clientNum) override;
  void OnClientBegin(int clientNum) override;
  bool OnSnapshotAcknowledged(int clientNum, int sequence) override;
  void ProcessUserCmds(int clientNum, const kyBitMsg& msg) override;
  void DropRepeaterOriginSender(int clientNum) override;
  void ProcessUserInfo(int clientNum, const kyBitMsg& msg) override;
  void ProcessGameReliableMessage(int clientNum, const kyBitMsg& msg) override;
  void AddInterestedAddress(const netadr_t& address) override;
  const char* GetPortCvarName() const override { return "net_port"; }
  int GetDefaultPort() const override { return 27733; }
  void WriteSnapshot(int clientNum, int sequence, kyBitMsg& entityMsg, kyBitMsg& cmdMsg) override;
  bool IsPure() const override;
  int GetServerTime() const override { return serverTime; }

  // One datagram read while the server is active: connectionless, or sequenced for a record.
  bool ProcessMessage(const netadr_t& from, kyBitMsg& msg);
  virtual void RunFrame();
  // A listen server's extra client-side frame before the next game frame; true ends the step.
  bool RunUnlockedFrame();
  // Moves one client's next snapshot a frame earlier when this frame's snapshots bunch up.
  void BalanceSnapshots(int count, const int* clientNums);

  // Map start.
  void Spawn(const char* name);
  void ChangeMap(const char* name);
  void ExecuteMapChange(const char* mapName, bool userMap);
  void ProcessQueuedMapCommand(const kyCmdArgs& args);
  void InitClientsForNewMap();
  void PrintServerInfo();
  // The record of a local player (a listen server's own, or a bot) without channel traffic,
  // in the game from the start.
  void InitLocalClient(int clientNum, const char* name, bool bot);
  // A listen server's own player starts the map: its real name, its user info, its begin.
  void BeginLocalClient();
  // The new bot's client number; -1 when maxPlayers records are in use or none is free.
  int AllocateBot(int maxPlayers);
  // 1, or -1 when the record holds no bot.
  int SetBotName(int clientNum, const char* name);
  int SetBotUserCmd(int clientNum, const usercmd_t& cmd);
  // Ends the running server: every record back to free, the game side shut down.
  void Kill();

  // Applies a changed maximum rate to every client record (repeaters: none are admitted).
  void ApplyMaxRate(bool repeater, int rate);

  // 0 to 32; a number above 32 is the caller's error.
  kyServerClient& GetClient(int clientNum);
  const kyServerClient& GetClient(int clientNum) const;
  int NumInterested() const { return interested.Count(); }

  // What the network system interface reads of the records (neutral values for records not in
  // use, as each says).
  bool IsClientInGame(int clientNum) const;
  int GetClientPing(int clientNum);
  int GetClientPrediction(int clientNum) const;
  int GetClientTimeSinceLastPacket(int clientNum) const;
  int GetClientTimeSinceLastInput(int clientNum) const;
  int GetClientOutgoingRate(int clientNum) const;
  int GetClientIncomingRate(int clientNum) const;
  float GetClientOutgoingCompression(int clientNum) const;
  float GetClientIncomingCompression(int clientNum) const;
  float GetClientIncomingPacketLoss(int clientNum) const;
  // The four address bytes and the port of a connected client's game channel; zeros otherwise.
  void GetClientAddress(int clientNum, uint8_t ip[4], uint16_t& port) const;
  int GetOutgoingRate() const;
  int GetIncomingRate() const;
  int GetOutgoingVoiceRate() const;
  int GetIncomingVoiceRate() const;
  int GetNumIdleClients() const;

  // Client messages.
  void ProcessReliableClientMessages(int clientNum);
  // Pure servers after a map change: the pack list on the reliable channel to one record (false
  // when no pack is referenced) or to every record in the pure wait (which connects without it);
  // the client's answer, and the image checksum of a client that just connected.
  bool SendReliablePureToClient(int clientNum);
  void SendReliablePureToAll();
  void ProcessReliablePure(int clientNum, const kyBitMsg& msg);
  void ProcessReliableImagePure(int clientNum, const kyBitMsg& msg);
  void ProcessReliableClientVoiceMessages(int clientNum);
  void ProcessUnreliableClientMessage(int clientNum, const kyBitMsg& msg);
  static bool IsUserInfoWithinBounds(const kyDict& info);

  // Reliable messages to clients; a client whose queue cannot take one is dropped.
  void SendReliableMessage(kyServerClient& client, const kyBitMsg& msg);
  void SendGameReliableMessage(int clientNum, const kyBitMsg& gameMsg);
  // Tells the players in game that a newer release is out (reliable message 10).
  void BroadcastUpdateNotice();
  void SendServerInfoChange(const char* key, const char* value);
  void SendSyncedCVarsToAll(const kyDict& cvars);
  void SendSyncedCVarsToClient(kyServerClient& client);
  void UpdateUserInfo(int clientNum, const kyDict& info, bool sendToAll, bool validate);
  void SendAllUserInfoToClient(kyServerClient& client);
  void SendVoiceSetup(kyServerClient& client);
  // Every in-game client, while the server runs.
  void SendVoiceSetupToAll();

  // Ends a client's connection: the others and the client hear why, the record stays a zombie
  // until its time-out.
  void DropClient(kyServerClient& client, const char* reason, bool localized);
  void DropClientByNumber(int clientNum, const char* reason, bool localized);
  void CheckClientTimeouts();
  // Routes what the speakers sent, as much as elapsedMsec of game time of speech.
  void RouteVoice(int elapsedMsec);
  // The records that got a snapshot this frame go to clientNums; their count.
  int SendMessagesToClients(int* clientNums);
  bool SendSnapshotToClient(kyServerClient& client);
  bool SendPingToClient(kyServerClient& client);
  // Client n's commands from the current game frame on, as many as it has sent (at most
  // net_serverMaxUsercmdRelay), for the snapshot being written.
  void WriteUserCmdRelay(int clientNum, kyBitMsg& msg);
  // For a network demo recorded here: makes the recorded record look freshly in game (a snapshot
  // the game module takes as acknowledged, its channel set up on the loopback address) and writes
  // the connection state block a playing client reads back.
  void WriteJumpStartState(kyFile* file);

private:
  // Reliable message 1: the client reloads its map by reconnecting.
  void SendReload(kyServerClient& client);
  // Image checks count the humans with a channel of their own.
  bool IsImageCheckedClient(int clientNum) const;
  // Drops the client when its image checksum is not the expected one; whether it was dropped.
  bool DropForImage(int clientNum, uint32_t expected);
  // A client's voice message: its target, then its packets, kept to what real-time speech makes.
  void ReadClientVoice(kyServerClient& client, const kyBitMsg& msg);
  // The packets listed for the client, as many as one voice message holds.
  void SendRelayedVoice(kyServerClient& client);
  // Takes the local player's command for game frame f into the local record.
  void SampleLocalUsercmd(int frame);
  // Repeats each record's command of the previous frame into frame f where f holds none newer;
  // record skip (or -1) is left alone.
  void DuplicateUsercmds(int frame, int skip);
  void PrintAsyncStats();
  void SendApplySnapshot(kyServerClient& client, int sequence);
  // To every in-game record but skip and the local client (and to the local one while a demo
  // records).
  void SendReliableToInGame(const kyBitMsg& msg, int skip);
  void WriteUserInfoMessage(kyBitMsg& msg, int clientNum, const kyDict& info);
  bool WriteSnapshotBlock(kyBitMsg& msg, const kyBitMsg& block, kyCompressor_FixedHuffman* compressor);

  kyServerClient clients[MAX_ASYNC_CLIENTS + 1];
  kyAddressTimeTable<MAX_INTERESTED> interested;
  int nextInterestedExpiry = 0;
  bool engineReloadDone = false;
  // The map argument of the last start or change, which the spawn after a full reload names again.
  kyStr mapArgument;
  int lastImagePureCheck = 0;
  int timingStart = 0;
  // Snapshot balancing.
  int snapshotsPerFrame[10] = {};
  int snapshotMinimum = MAX_ASYNC_CLIENTS;
  int snapshotMinimumFrame = 0;
  int lastSnapshotAdjustFrame = 0;
  uint32_t balanceState = 0;
  zuUsercmdRelayCoder relayCoder;
  // Game-frame time of the last ten frames, and the sum of the recent ones.
  int frameTimeRing[10] = {};
  int frameTimeSum = 0;
};

extern kyAsyncServer* asyncServer;
