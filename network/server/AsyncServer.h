// The server half of the UDP game protocol: its 33 client records, its port, the challenge table of
// connecting clients, the connectionless requests and their replies, and starting maps.
#pragma once

#include <cstdint>

#include "corelib/data/Dict.h"
#include "corelib/host/NetAdr.h"
#include "corelib/host/Port.h"
#include "corelib/text/Str.h"
#include "framework/input/UsercmdGen.h"
#include "network/channel/MsgChannel.h"

class kyBitMsg;
class kyCmdArgs;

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

constexpr int ASYNC_PROTOCOL_VERSION = (12 << 16) | 19;
constexpr int MAX_ASYNC_CLIENTS = 32;
constexpr int MAX_CHALLENGES = 1024;
constexpr int MAX_INFO_LIMITER = 512;
constexpr int MAX_INTERESTED = 128;
constexpr int MAX_CONNECTIONLESS_PACKET = 32768;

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

class kyServerClient {
public:
  // Everything but the client number and the channels goes back to its start values.
  void Clear();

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
  bool inGameList = false;
  usercmd_t usercmds[256] = {};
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

class kyAsyncServer {
public:
  kyAsyncServer();
  virtual ~kyAsyncServer() = default;

  // Ports and intake.
  bool InitPort();
  void ClosePort();
  bool IsPortOpen() const { return portNumber != 0; }
  int GetPortNumber() const { return portNumber; }
  // The port the server sends through; a test may hand in its own (null: the server's).
  void SetPort(kyPort* sendPort) { port = sendPort ? sendPort : &ownPort; }
  kyPort& GetPort() { return *port; }
  void ProcessConnectionlessPackets();
  void DrainPort();
  // One datagram that began with -1 (already read). True only for a remote-console request.
  bool ConnectionlessMessage(const netadr_t& from, const kyBitMsg& msg);
  // One datagram read while the server is active: connectionless, or sequenced for a record.
  bool ProcessMessage(const netadr_t& from, kyBitMsg& msg);
  virtual void RunFrame();
  int UpdateTime(int limit);

  // Index of the challenge record the sender completes, or -1 (answered as the protocol wants).
  int ValidateChallenge(const netadr_t& from, uint32_t challenge, int gameChannelId);

  // Map start.
  void Spawn(const char* name);
  void ChangeMap(const char* name);
  void ExecuteMapChange(const char* mapName, bool userMap);
  void ProcessQueuedMapCommand(const kyCmdArgs& args);
  void NewGameInit();
  void InitClientsForNewMap();
  void PrintServerInfo();
  // Ends the running server: every record back to free, the game side shut down.
  void Kill();

  // Applies a changed maximum rate to every client record (repeaters: none are admitted).
  void ApplyMaxRate(bool repeater, int rate);

  bool IsActive() const { return active; }
  int GetGameInitId() const { return gameInitId; }
  int GetServerTime() const { return serverTime; }
  int GetLocalClientNum() const { return localClientNum; }
  int GetGameChannelId() const { return gameChannelId; }
  int GetVoiceChannelId() const { return voiceChannelId; }
  kyServerClient& GetClient(int clientNum);
  bool IsLocalClient(const kyServerClient& client) const { return &client == &clients[localClientNum]; }
  const challenge_t& GetChallenge(int index) const { return challenges[index]; }
  int GetNumClients() const;
  const char* GetClientTypeName() const { return "client"; }
  const char* GetPortCvarName() const { return "net_port"; }
  int GetDefaultPort() const { return 27733; }
  int GetMaxClients() const { return MAX_ASYNC_CLIENTS; }
  int GetSnapshotDelay() const;
  bool IsPure() const;
  void AddInterestedAddress(const netadr_t& address);
  int NumInterested() const { return interested.Count(); }

  void SendConnectFailed(const netadr_t& to, int reason);
  void SendPrint(const netadr_t& to, int code, const char* text);

private:
  // A received datagram as a message read from its start.
  static void ReadDatagram(kyBitMsg& msg, const uint8_t* data, int size);
  void HandleConnectionlessPacket(const netadr_t& from, const uint8_t* data, int size);
  void ProcessGetInfoMessage(const netadr_t& from, const kyBitMsg& msg, int kind);
  void ProcessChallengeMessage(const netadr_t& from, const kyBitMsg& msg);
  void SendBadChallenge(const netadr_t& to, int gameId, int voiceId);
  void SendDisconnect(const netadr_t& to);
  void Send(const netadr_t& to, kyBitMsg& msg);
  void ShutdownGameSide();

  kyPort ownPort;
  kyPort* port;
  int portNumber = 0;
  bool active = false;
  int realTime = 0;
  int gameTimeResidual = 0;
  int gameFrame = 0;
  int gameTime = 0;
  int serverTime = 0;
  int32_t dataChecksum = 0;
  int gameChannelId = 0;
  int voiceChannelId = 0;
  int gameInitId = 0;
  int localClientNum = MAX_ASYNC_CLIENTS;
  bool engineReloadDone = false;
  int lastImagePureCheck = 0;
  int nextInterestedExpiry = 0;
  challenge_t challenges[MAX_CHALLENGES];
  kyAddressTimeTable<MAX_INFO_LIMITER> infoLimiter;
  kyAddressTimeTable<MAX_INTERESTED> interested;
  kyServerClient clients[MAX_ASYNC_CLIENTS + 1];
};

extern kyAsyncServer* asyncServer;
