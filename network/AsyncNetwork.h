// The engine's side of multiplayer networking: start-up, the per-frame client and server work, and
// the helpers client and server share (the protocol's Huffman compressors, user-command coding,
// player names).
#pragma once

#include <cstdint>

class kyBitMsg;
class kyCompressor_FixedHuffman;
class kyDict;
class kyStr;
struct usercmd_t;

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

// Starts an out-of-band packet in data: the -1 marker that sets it apart from channel traffic,
// then its command name.
void BeginConnectionlessMessage(kyBitMsg& msg, uint8_t* data, int size, const char* command);
// A pure list as both sides write it: the checksums up to the first 0, the 0, the game-code pack.
void WritePureList(kyBitMsg& msg, const int* checksums, int count, int gameCode);
// Control characters as \xNN, so that outside text cannot rewrite a log line.
void EscapeControls(const char* text, char* out, int outSize);

// Fills a frame that has no command of its own with the previous one: false when cmd is newer
// than prev. A command repeated more than 25 times loses button 0 and halves its larger moves, so
// a lost client stops firing and slows down.
bool DuplicateUsercmd(const usercmd_t& prev, usercmd_t& cmd, int frame, int time);
// The buttons, the moves or the first two angles differ.
bool UsercmdDiffers(const usercmd_t& a, const usercmd_t& b);

class kyAsyncNetwork {
public:
  virtual ~kyAsyncNetwork() = default;

  // The three fixed-table coders of the protocol: the reliable block of every channel message, the
  // entity block and the user-command block of snapshots. Null until Init and after Shutdown.
  static kyCompressor_FixedHuffman* GetMessageCompressor();
  static kyCompressor_FixedHuffman* GetEntityCompressor();
  static kyCompressor_FixedHuffman* GetUsercmdCompressor();
  // Init and Shutdown make and free them; also usable alone (tools, tests).
  static void CreateCompressors();
  static void FreeCompressors();
  // The byte frequencies each coder is built over; both ends of a connection share them.
  static const int* MessageFrequencies();
  static const int* EntityFrequencies();
  static const int* UsercmdFrequencies();

  // One user command against the command written before it in the same message (none for the
  // first); the game time goes out relative to timeBase. The reader gets the relative time back.
  static void WriteDeltaUsercmd(kyBitMsg& msg, const usercmd_t& cmd, const usercmd_t* base, int timeBase);
  static void ReadDeltaUsercmd(const kyBitMsg& msg, usercmd_t& cmd, const usercmd_t* base);

  // The displayed player name: with clanTag the user info's "ui_clanTag" (at most 16 visible
  // characters, between "^0" marks) goes before or after the name by "ui_clanTagPosition";
  // without keepText the name is emptied first. Runs of colour codes collapse to their last.
  static void MakeRealName(kyStr& name, const kyDict& userInfo, bool keepText, bool clanTag);

  // Sets the named console variables that carry the flag; other names are left alone, so a server
  // or a demo file cannot reach the commands, libraries and paths that other variables name.
  static void SetFlaggedCVarsFromDict(const kyDict& dict, int flag);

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
  // MakeRealName of name into the user info's "ui_realname"; true when the dictionary changed.
  virtual bool SetRealName(const char* name, kyDict& userInfo, bool keepText, bool clanTag);
  // Keep-alive traffic while a long load stops the frames; each does its work only while active.
  virtual void ClientKeepAlive() {}
  virtual void ServerKeepAlive() {}
  virtual void DisconnectFromServer() {}
  // Stops the network demo being recorded or played, if any.
  virtual void StopDemoIfActive() {}
  // After the screen update of a frame in which the client is active: a render demo's capture.
  virtual void CaptureRenderDemoFrame() {}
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
