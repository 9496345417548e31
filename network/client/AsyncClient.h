// The client half of the UDP game protocol: its port, the connection to one server at a time and
// the connectionless requests and replies that lead to it.
#pragma once

#include "corelib/host/NetAdr.h"
#include "corelib/host/Port.h"
#include "corelib/text/Str.h"
#include "network/channel/MsgChannel.h"

class kyBitMsg;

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

  // The "connect" command: resolves the name (port 27733 when it names none) and connects.
  void ConnectToServerByName(const char* name);
  void ConnectToServer(const netadr_t& address);
  // The "reconnect" command: the last server connected to, when there is one.
  void Reconnect();
  virtual void DisconnectFromServer();
  void Clear();

  virtual void RunFrame();
  virtual bool IsActive() const { return active; }
  // The "serverInfo" command: without a server name, the connected server or the local one.
  virtual void GetServerInfo(const char* serverName);
  // A datagram that began with -1, read from after the marker.
  void ProcessConnectionlessMessage(const netadr_t& from, const kyBitMsg& msg);
  void SendGetStatus(const netadr_t& to);

  clientState_t GetState() const { return clientState; }
  int GetClientNum() const { return clientNum; }
  const netadr_t& GetServerAddress() const { return serverAddress; }

private:
  // Advances the client's own clock by the elapsed real time, at most 100 ms a step.
  void UpdateTime();
  void DrawChannelIds(bool fresh);
  // Repeats the request of the connection's current step once a second.
  void SetupConnection();
  void SendChallenge();
  void SendConnect();
  void SendConnectionless(const netadr_t& to, kyBitMsg& msg);
  void ProcessInfoResponse(const netadr_t& from, const kyBitMsg& msg, bool status);
  void ProcessChallengeResponse(const netadr_t& from, const kyBitMsg& msg);
  void ProcessConnectResponse(const netadr_t& from, const kyBitMsg& msg);
  void ProcessDisconnect(const netadr_t& from);
  void ProcessBadChallenge(const netadr_t& from, const kyBitMsg& msg);

  kyPort clientPort;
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
  int lastConnectTime = -9999;
  int lastPacketTime = -9999;
  int gameInitId = 254;
  int gameFrame = 0;
  int gameTime = 0;
  int clientPrediction = 0;
  int clientPredictTime = 0;
  kyMsgChannel gameChannel;
  kyMsgChannel voiceChannel;
};

extern kyAsyncClient* asyncClient;
