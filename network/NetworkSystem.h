// The game module's networking interface: one object whose operations reach the server, the
// client, voice chat and network demos, each with its neutral answer while the side it needs does
// not run or the client number names no record. The operations keep this order: a game module
// calls them by their place.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "corelib/host/NetAdr.h"

class kyBitMsg;
class kyDict;
struct usercmd_t;

// A client's address as the game module reads it: the four IPv4 bytes, then the port.
struct clientAddress_t {
  uint8_t ip[4];
  uint16_t port;
};
static_assert(sizeof(clientAddress_t) == 6, "a client address is six bytes");

// Other clients' commands inside a snapshot, each coded against the one coded before it (the
// first of a snapshot against none): a 16-bit header with the buttons and a code for each move
// (0, 127, -127 or written out), the written-out moves and the first two angles.
class zuUsercmdRelayCoder {
public:
  void Clear() { hasBase = false; }
  void Write(const usercmd_t& cmd, kyBitMsg& msg);
  // Fills the buttons, moves and first two angles of cmd; its other members stay.
  void Read(usercmd_t& cmd, const kyBitMsg& msg);

private:
  int16_t angle0 = 0;
  int16_t angle1 = 0;
  uint16_t header = 0;
  int8_t forward = 0;
  int8_t side = 0;
  int8_t up = 0;
  bool hasBase = false;
};

class kyNetworkSystem {
public:
  virtual ~kyNetworkSystem() = default;

  // The server's side: neutral answers while no server runs.
  // clientNum -1: every client.
  virtual void ServerSendReliableMessage(int clientNum, const kyBitMsg& msg) { (void)clientNum, (void)msg; }
  virtual int ServerGetClientPing(int /*clientNum*/) { return 0; }
  virtual int ServerGetClientPrediction(int /*clientNum*/) { return 0; }
  virtual int ServerGetClientTimeSinceLastPacket(int /*clientNum*/) { return 0; }
  virtual int ServerGetClientTimeSinceLastInput(int /*clientNum*/) { return 0; }
  virtual int ServerGetClientOutgoingRate(int /*clientNum*/) { return 0; }
  virtual int ServerGetClientIncomingRate(int /*clientNum*/) { return 0; }
  virtual float ServerGetClientIncomingPacketLoss(int /*clientNum*/) { return 0.0f; }
  // Zeros for a client not yet connected; 127.0.0.1 and port 0 without a server.
  virtual void ServerGetClientAddress(int clientNum, clientAddress_t& out) {
    (void)clientNum;
    out = clientAddress_t{{127, 0, 0, 1}, 0};
  }
  virtual void ServerGetClientUserId(int clientNum, uint64_t& out) {
    (void)clientNum;
    out = 0;
  }
  // The command of the client for that game frame, null when the ring holds another frame's.
  virtual const usercmd_t* ServerGetClientUserCmd(int clientNum, int gameFrame) {
    (void)clientNum, (void)gameFrame;
    return nullptr;
  }
  virtual void ServerDropClient(int clientNum, const char* reason, bool localized) {
    (void)clientNum, (void)reason, (void)localized;
  }
  // Bots: -1 while the server hosts none.
  virtual int ServerAllocateBotSlot(int /*maxPlayers*/) { return -1; }
  virtual int ServerSetBotUserCmd(int clientNum, int ignored, const usercmd_t& cmd) {
    (void)clientNum, (void)ignored, (void)cmd;
    return -1;
  }
  virtual int ServerSetBotName(int clientNum, const char* name) {
    (void)clientNum, (void)name;
    return -1;
  }

  // The client's side: neutral answers while no client runs.
  virtual void ClientSendReliableMessage(const kyBitMsg& msg) { (void)msg; }
  virtual int ClientGetPrediction() { return 0; }
  virtual int ClientGetTimeSinceLastPacket() { return 0; }
  virtual int ClientGetOutgoingRate() { return 0; }
  virtual int ClientGetIncomingRate() { return 0; }
  virtual float ClientGetIncomingPacketLoss() { return 0.0f; }
  virtual const usercmd_t* ClientGetUserCmd(int clientNum, int gameFrame) {
    (void)clientNum, (void)gameFrame;
    return nullptr;
  }
  // The relayed commands of a client inside a snapshot: written by the server (or a client that
  // records), read by the client.
  virtual void WriteUserCmdRelay(int clientNum, kyBitMsg& msg) { (void)clientNum, (void)msg; }
  virtual void ReadUserCmdRelay(int clientNum, const kyBitMsg& msg) { (void)clientNum, (void)msg; }

  // net_serverDedicated is non-zero.
  virtual bool IsDedicated() const = 0;
  virtual bool IsLANGame() const { return false; }
  // A server or a client runs.
  virtual bool IsActive() const { return false; }
  virtual bool IsClient() const { return false; }
  virtual netadr_t ClientGetServerAddress() const { return netadr_t{}; }
  virtual netadr_t ServerGetBoundAddress() const { return netadr_t{}; }

  // Voice: called by the audio mixer under the sound system's mutex: captured 16-bit mono samples
  // at 22050 Hz, and the received voice written into a block of numFrames frames; the number of
  // values MixVoice wrote, 0 when no voice came.
  virtual int AddVoiceCaptureSamples(const int16_t* samples, int count) {
    (void)samples, (void)count;
    return 0;
  }
  virtual int MixVoice(float* out, int numChannels, int numFrames) {
    (void)out, (void)numChannels, (void)numFrames;
    return 0;
  }
  // Voice chat is switched off while a map loads.
  virtual void DisableVoice() {}
  virtual void EnableVoice() {}
  // channel: the voice target, 0 to 3.
  virtual void StartVoiceTransmit(int channel) { (void)channel; }
  virtual void StopVoiceTransmit() {}
  // Sys_Milliseconds of the last captured batch, -1 before any.
  virtual int GetLastVoiceSendTime() { return -1; }
  // Sys_Milliseconds when that client's voice last sounded; -1 when never or outside 0 to 31.
  virtual int GetClientLastVoiceTime(int /*clientNum*/) { return -1; }

  // The game time the client advanced in its last frame.
  virtual int GetFrameMsec() { return 0; }
  // Network demos: -1 (and every figure -1) while none records or plays.
  virtual int GetDemoState(int* demoTime, int* position, int* length, int* messageStart, int* fifth, int* cutStart,
                           int* cutEnd) {
    for (int* v : {demoTime, position, length, messageStart, fifth, cutStart, cutEnd}) {
      if (v) *v = -1;
    }
    return -1;
  }
  virtual const char* GetDemoName() { return ""; }
  virtual bool IsValidDemo(const char* name) {
    (void)name;
    return false;
  }
  // One of the 32 shared user-information dictionaries; null outside 0 to 31.
  virtual kyDict* GetUserInfo(int clientNum) {
    (void)clientNum;
    return nullptr;
  }
  // The flag of the last game init the client applied.
  virtual bool ClientGetGameInitFlag() { return false; }
  virtual void StartVoiceTest(int durationMs) { (void)durationMs; }
  virtual bool IsVoiceTestRecording() { return false; }
  virtual bool IsVoiceTestPlaying() { return false; }
  virtual float GetVoiceTestProgress() { return 0.0f; }
  virtual int GetVoiceTransmitChannel() { return 0; }
  virtual void SendInterested(const netadr_t& to) { (void)to; }
  // Starts or stops the download server; whether it runs afterwards.
  virtual bool EnableDownloadServer(bool enable) {
    (void)enable;
    return false;
  }
};

extern kyNetworkSystem* networkSystem;
