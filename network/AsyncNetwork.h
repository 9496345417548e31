// The engine's side of multiplayer networking: the per-frame client and server work.
#pragma once

class kyDict;

// What the network-rate overlay shows of a running server; rates in bytes per second, -1 for a
// client slot not in use (0 for a bot).
struct asyncServerStats_t {
  static constexpr int MAX_CLIENTS = 32;
  int delayMsec;
  int outgoingRate, incomingRate, outgoingVoiceRate, incomingVoiceRate;
  int clientOutgoingRate[MAX_CLIENTS];
  int clientIncomingRate[MAX_CLIENTS];
  float clientOutgoingCompression[MAX_CLIENTS];  // percent
  float clientIncomingCompression[MAX_CLIENTS];
};

// The same for an active client; rates are -1 until it is in the game.
struct asyncClientStats_t {
  int outgoingRate, incomingRate;
  float outgoingCompression, incomingCompression;  // percent
  int outgoingVoiceRate, incomingVoiceRate;
  float incomingPacketLoss;  // percent
  int predictionMsec;
  int predictedFrames;
};

class kyAsyncNetwork {
public:
  virtual ~kyAsyncNetwork() = default;

  virtual void Init() = 0;
  virtual void RunFrame() = 0;
  virtual void Shutdown() = 0;
  // Opens the server's UDP port (dedicated start-up).
  virtual void InitServerPort() = 0;
  // Disconnects every client and closes the server.
  virtual void KillServer() = 0;
  virtual bool IsServerActive() const = 0;
  virtual void ShutdownClient() = 0;
  virtual bool IsClientActive() const = 0;
  // Filled only while the server runs / the client is active; false otherwise.
  virtual bool GetServerStats(asyncServerStats_t& stats) const {
    (void)stats;
    return false;
  }
  virtual bool GetClientStats(asyncClientStats_t& stats) const {
    (void)stats;
    return false;
  }

  // The operations below do nothing in a network layer that lacks them.
  // Builds the displayed player name from name into the user info ("ui_realname"); true when the
  // dictionary changed.
  virtual bool SetRealName(const char* name, kyDict& userInfo, bool keepText, bool clanTag);
  // Keep-alive traffic while a long load stops the frames; each does its work only while active.
  virtual void ClientKeepAlive() {}
  virtual void ServerKeepAlive() {}
  virtual void DisconnectFromServer() {}
  // Stops the network demo being recorded or played, if any.
  virtual void StopDemoIfActive() {}
  // Sends one changed server-info key to the server's clients.
  virtual void SendServerInfoChange(const char* key, const char* value) { (void)key, (void)value; }
  // The client's connection state; CS_CONNECTED_NOT_IN_GAME while it loads the server's game.
  static constexpr int CS_CONNECTED_NOT_IN_GAME = 7;
  virtual int ClientConnectionState() const { return 0; }
  // The client's own number while the client is active.
  virtual int ClientNumber() const { return 0; }
  virtual bool IsClientInGame(int clientNum) const {
    (void)clientNum;
    return false;
  }
};

extern kyAsyncNetwork* asyncNetwork;
