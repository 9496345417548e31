// The client half of the UDP game protocol: its port, the connection to one server at a time and
// the connectionless requests and replies that lead to it.
#pragma once

#include <vector>

#include "corelib/host/FileSystem.h"
#include "corelib/host/NetAdr.h"
#include "corelib/host/Port.h"
#include "corelib/host/Sys.h"
#include "corelib/text/Str.h"
#include "framework/input/UsercmdGen.h"
#include "network/NetworkSystem.h"
#include "network/channel/MsgChannel.h"

class kyBitMsg;
class kyDict;
class kyFile;
struct demoConnectionState_t;

// In order: a test of being at or after CS_CONNECTED relies on it.
enum clientState_t {
  CS_DISCONNECTED,
  CS_QUERYING,
  CS_WAITINGFORSERVICE,
  CS_CHALLENGING,
  CS_CONNECTING,
  CS_CONNECTED,
  CS_INGAME,
};

class kyAsyncClient {
public:
  kyAsyncClient();
  virtual ~kyAsyncClient() = default;

  // Opens the client's port on a number the system chooses; true when it is open (else printed).
  bool InitPort();
  virtual void ClosePort();
  bool IsPortOpen() const { return clientPort.GetSocket() != 0; }
  // The port the client sends through; a test may hand in its own (null: the client's).
  void SetPort(kyPort* port) { sendPort = port ? port : &clientPort; }
  // Raw bytes out through the client's port (the update check's messages).
  void SendPacket(const netadr_t& to, const void* data, int size) { sendPort->SendPacket(to, data, size); }

  // The "connect" command: resolves the name (port 27733 when it names none) and connects.
  void ConnectToServerByName(const char* name);
  void ConnectToServer(const netadr_t& address);
  // The "reconnect" command: the last server connected to, when there is one.
  void Reconnect();
  virtual void DisconnectFromServer();
  void Clear();

  // The per-frame step: packets, the connection's requests, and in game the user commands and
  // the client's game frames.
  virtual void RunFrame();
  virtual bool IsActive() const { return active; }
  // The "serverInfo" command: without a server name, the connected server or the local one.
  virtual void GetServerInfo(const char* serverName);
  // A datagram that began with -1, read from after the marker.
  void ProcessConnectionlessMessage(const netadr_t& from, const kyBitMsg& msg);
  // Dispatches the connectionless datagrams waiting on the port, without waiting; others are dropped.
  void ReadConnectionlessPackets();
  void SendGetStatus(const netadr_t& to);

  clientState_t GetState() const { return clientState; }
  int GetClientNum() const { return clientNum; }
  const netadr_t& GetServerAddress() const { return serverAddress; }

  // While a long load stops the frames: an empty message at most every 500 ms keeps the server
  // waiting.
  void KeepAlive();
  // A datagram read from the port (the whole of it).
  void ProcessPacket(const netadr_t& from, kyBitMsg& msg);
  // Reliable game message 4 to the server, only in game.
  void SendReliableGameMessage(const kyBitMsg& gameMsg);
  // The "rcon" command: to the connected server, else to net_clientRemoteConsoleAddress.
  void RemoteConsole(const char* command);
  // "acceptDownload" and "denyDownload": the player's answer to a pending download.
  void AcceptDownload();
  void DenyDownload();
  bool IsDownloadPending() const { return downloadPending; }
  int NumDownloadsListed() const { return static_cast<int>(downloadList.size()); }

  // Figures for the network system interface and the statistics display.
  int GetPrediction() const { return clientState < CS_CONNECTED ? -1 : clientPrediction; }
  int GetTimeSinceLastPacket() const { return clientState < CS_CONNECTED ? -1 : clientTime - lastPacketTime; }
  int GetOutgoingRate() const { return clientState < CS_CONNECTED ? -1 : gameChannel.GetOutgoingBytesPerSecond(); }
  int GetIncomingRate() const { return clientState < CS_CONNECTED ? -1 : gameChannel.GetIncomingBytesPerSecond(); }
  float GetIncomingPacketLoss() const {
    return clientState < CS_CONNECTED ? 0.0f : gameChannel.GetIncomingLossPercent();
  }
  int GetPredictedFrames() const { return predictedFrames; }
  int GetGameFrame() const { return gameFrame; }
  int GetGameTime() const { return gameTime; }
  int GetSnapshotGameFrame() const { return snapshotGameFrame; }
  int GetLastFrameMsec() const { return lastFrameMsec; }
  // Other clients' commands in a snapshot: written from the client's ring (a recording client)
  // and read into it.
  void WriteUserCmdRelay(int clientNum, kyBitMsg& msg);
  void ReadUserCmdRelay(int clientNum, const kyBitMsg& msg);
  void SendInterested(const netadr_t& to);
  // Slot c's command of game frame f, or null when the ring holds none for that frame.
  const usercmd_t* GetUserCmd(int clientNum, int frame) const;

  // Sends the own commands of frames frame - count + 1 .. frame (count from extra and the backup
  // setting), the last duplicateCount times repeated by the server, times taken back by the frames
  // between baseFrame and frame.
  void SendUsercmdsToServer(int frame, int duplicateCount, int baseFrame, int extra);

  // Network demos. The connection state block of a recording client; reading one puts the client
  // in game on it (false, with reason, when the block is refused and nothing was changed).
  void WriteConnectionState(kyFile* file);
  bool ReadConnectionState(kyFile* file, int& gameTimeOut, const char*& reason);
  // The demo step that replaces the client's own while a demo plays.
  void RunDemoFrame();
  // The recorded own command of the current frame / of the frame it carries.
  void SetOwnUsercmd(const usercmd_t& cmd);
  void SetOwnUsercmdAtFrame(const usercmd_t& cmd);
  int GetTimeSinceDemoStart() const;
  bool IsPlayingDemo() const { return playingDemo; }
  void SetPlayingDemo(bool playing) { playingDemo = playing; }
  int GetClientTime() const { return clientTime; }
  // Loads the server's map through the session; a name that leaves the game folder ends the game.
  void StartServerMap(const kyDict& serverInfo, int time, bool wipe, bool waitForWipe);

protected:
  // The system clock in milliseconds; a test steps it by hand.
  virtual int Milliseconds() const { return Sys_Milliseconds(); }

private:
  friend struct kyAsyncClientTestPeer;
  static constexpr int USERCMD_RING = 256;

  // Advances the client's own clock by the elapsed real time, at most 100 ms a step.
  int UpdateTime();
  void DrawChannelIds(bool fresh);
  // Repeats the request of the connection's current step once a second.
  void SetupConnection();
  void SendChallenge();
  void SendConnect();
  void SendConnectionless(const netadr_t& to, kyBitMsg& msg);
  void ProcessInfoResponse(const netadr_t& from, const kyBitMsg& msg, bool status);
  void ProcessChallengeResponse(const netadr_t& from, const kyBitMsg& msg);
  void ProcessConnectResponse(const netadr_t& from, const kyBitMsg& msg);
  void ProcessConnectFailed(const kyBitMsg& msg);
  void ProcessDisconnect(const netadr_t& from);
  void ProcessBadChallenge(const netadr_t& from, const kyBitMsg& msg);
  void AddToServerHistory(const netadr_t& address);
  // True when the connection has timed out (and was ended).
  bool CheckTimeout();

  // Messages on the channels.
  void ProcessUnreliableServerMessage(const kyBitMsg& msg);
  void ProcessSnapshot(const kyBitMsg& msg);
  bool ReadSnapshotBlocks(kyBitMsg& entities, kyBitMsg& commands, const kyBitMsg& snapshot);
  void ProcessReliableServerMessages();
  void ProcessReliableServerVoiceMessages();
  // A new map start: clocks, commands and the session's dictionaries from the server's figures.
  void GameInitReset(int initId, int frame, int time, bool flag, const kyDict& serverInfo);
  void WriteHeader(kyBitMsg& msg, int initId, int type);
  void SendToServer(const kyBitMsg& msg);
  void SendEmptyToServer(bool force, bool loading);
  void SendPingResponseToServer(int time);
  void SendUserInfoToServer();
  // Queues a reliable message; a full queue is an error that stops the game.
  void SendReliable(const kyBitMsg& msg);

  // The frame.
  // Pure lists and pack downloads.
  // Applies a pure server's list; false when the client's packs do not match (and it acted on that).
  bool ProcessPureMessage(const netadr_t& from, const kyBitMsg& msg);
  void ProcessPureServerMessage(const netadr_t& from, const kyBitMsg& msg);
  void ProcessReliablePureMessage(const kyBitMsg& msg);
  void SendDownloadRequest(const netadr_t& to, const int missing[MAX_PURE_PAKS], int count);
  void ProcessDownloadInfoMessage(const netadr_t& from, const kyBitMsg& msg);
  kyStr ServerDownloadAddress(const char* url) const;
  // Forgets the download list and the pending question, withdrawing a running transfer.
  void ClearDownloads();
  // The download step of each frame.
  void HandleDownloads();
  static uint32_t TerrainTextureChecksum(int seed);
  void GameStep();
  bool RunUnlockedFrame();
  // How many frames of one client's commands a snapshot relays, 1 to 10.
  static int RelayLimit();
  // Builds the own command of the current frame into the ring.
  usercmd_t& MakeOwnUsercmd();
  usercmd_t& UserCmd(int frame, int clientNum) { return userCmds[frame & (USERCMD_RING - 1)][clientNum]; }

  kyPort clientPort;
  kyPort* sendPort = &clientPort;
  bool active = false;
  int realTime = 0;
  int clientTime = 0;
  uint32_t idSeed = 0;
  int gameChannelId = 0;
  int voiceChannelId = 0;
  int declChecksum = 0;
  int clientNum = 32;
  clientState_t clientState = CS_DISCONNECTED;
  netadr_t serverAddress = {};
  int serverGameChannelId = 0;
  int serverVoiceChannelId = 0;
  int serverChallenge = 0;
  kyStr serverVersion;
  netadr_t rconAddress = {};
  int rconTime = 0;
  int lastConnectTime = -9999;
  int lastPacketTime = -9999;
  int lastEmptyTime = -9999;
  int lastReceivedSequence = 0;
  int snapshotSequence = 0;
  int gameInitId = 254;
  int gameFrame = 0;
  int gameTime = 0;
  int gameTimeResidual = 0;
  int snapshotGameFrame = 0;
  int snapshotGameTime = 0;
  int clientPrediction = 0;
  int clientPredictTime = 0;
  int predictedFrames = 0;
  int lastFrameMsec = 0;
  int frameTimeRing[10] = {};
  int frameTimeSum = 0;
  kyMsgChannel gameChannel;
  kyMsgChannel voiceChannel;

  // A pack the client asked for, as the server offers it.
  struct downloadPak_t {
    kyStr url;
    kyStr fileName;
    int size;
    int checksum;
  };
  int downloadRequestId = -1;
  // Entry 0: the game-code pack, never asked for; then the packs of the last request.
  int requestedChecksums[MAX_PURE_PAKS + 1] = {};
  int requestedCount = 0;
  std::vector<downloadPak_t> downloadList;
  int totalFiles = 0;
  int totalSize = 0;
  bool downloadPending = false;
  bool downloadIsRedirect = false;
  kyStr redirectAddress;
  downloadRequest_t download;
  kyFile* downloadFile = nullptr;
  bool downloadInProgress = false;
  // The demo step: the scaled demo clock, one fixed step, the real-time step, one caught-up frame.
  void AdvanceDemoClock(bool toResidual);
  bool RunDemoFixedStep(int step);
  bool RunDemoRealTime();
  bool HandDemoPacket(int window);
  void CatchUpDemoFrame(int frame, bool realTime);

  usercmd_t userCmds[USERCMD_RING][32] = {};
  bool playingDemo = false;
  int demoTimeBase = 0;
  zuUsercmdRelayCoder relayCoder;
};

extern kyAsyncClient* asyncClient;
