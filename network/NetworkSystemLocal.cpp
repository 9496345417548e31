// The game module's networking interface: each operation goes to the server or the client while
// it runs, and the relay coder of the commands snapshots carry.
#include "network/NetworkSystem.h"

#include "corelib/data/BitMsg.h"
#include "corelib/data/Dict.h"
#include "framework/input/UsercmdGen.h"
#include "framework/session/Session.h"
#include "network/client/AsyncClient.h"
#include "network/demo/Demo.h"
#include "network/download/DownloadServer.h"
#include "network/front/NetCVars.h"
#include "network/server/AsyncServer.h"
#include "network/voice/VoIPManager.h"
#include "sound/SoundCVars.h"
#include "sound/SoundSystem.h"

// ---------------------------------------------------------------------------------------------
// Relay coder

namespace {

// Gives the two-bit code of a move: 0 for no move, 1 for 127, 2 for -127, and 3 for any other
// value, which must then be sent in full after the header.
int MoveCode(int move) { return move == 0 ? 0 : (move == 127 ? 1 : (move == -127 ? 2 : 3)); }

// Undoes codes 0 to 2. Code 3 would come out as 0 here, so Read fetches that value from the
// message instead of calling this.
int MoveOfCode(int code) { return code == 1 ? 127 : (code == 2 ? -127 : 0); }

}  // namespace

// The header holds the buttons from bit 0 and the move codes at bits 10, 12 and 14. With buttons 1
// and moves 127, 0 and -127 the codes are 1, 0 and 2, so h is 1 + 1024 + 32768 = 0x8401 and no
// move bytes follow.
void zuUsercmdRelayCoder::Write(const usercmd_t& cmd, kyBitMsg& msg) {
  const int moves[3] = {cmd.forwardmove, cmd.rightmove, cmd.upmove};
  const int8_t bases[3] = {forward, side, up};
  const int h = (cmd.buttons & 0xFFFF) | (MoveCode(moves[0]) << 10) | (MoveCode(moves[1]) << 12) |
                (MoveCode(moves[2]) << 14);
  auto field = [&](int base, int value, int bits) {
    // The first command has nothing to differ from and goes out in full; later ones are deltas
    // against the command before. Both ends must therefore start with a fresh coder and handle the
    // same commands in the same order.
    if (hasBase) {
      msg.WriteDelta(base, value, bits);
    } else {
      msg.WriteBits(value, bits);
    }
  };
  field(header, h & 0xFFFF, 16);
  for (int i = 0; i < 3; i++) {
    // Only a move that its code can't express costs a field of its own. The base is the real
    // previous move even if that went out as a code: 64 after 127 is a delta against 127.
    if (MoveCode(moves[i]) == 3) {
      field(bases[i], moves[i], -8);
    }
  }
  field(angle0, cmd.angles[0], -16);
  field(angle1, cmd.angles[1], -16);
  // The bases are replaced only after the last field is written, since every field above is coded
  // against the previous command.
  header = static_cast<uint16_t>(h);
  forward = static_cast<int8_t>(moves[0]);
  side = static_cast<int8_t>(moves[1]);
  up = static_cast<int8_t>(moves[2]);
  angle0 = cmd.angles[0];
  angle1 = cmd.angles[1];
  hasBase = true;
}

// Mirrors Write field by field, so a change to the order or a width there must be made here too.
// Fields of cmd other than the buttons, the moves and the first two angles keep what the caller
// put in them.
void zuUsercmdRelayCoder::Read(usercmd_t& cmd, const kyBitMsg& msg) {
  auto field = [&](int base, int bits) { return hasBase ? msg.ReadDelta(base, bits) : msg.ReadBits(bits); };
  const int h = field(header, 16) & 0xFFFF;
  int8_t* moves[3] = {&cmd.forwardmove, &cmd.rightmove, &cmd.upmove};
  const int8_t bases[3] = {forward, side, up};
  for (int i = 0; i < 3; i++) {
    // For the header 0x8401 the shifts by 10, 12 and 14 leave 1, 0 and 2 in the low two bits,
    // which gives back the moves 127, 0 and -127.
    const int code = (h >> (10 + 2 * i)) & 3;
    *moves[i] = static_cast<int8_t>(code == 3 ? field(bases[i], -8) : MoveOfCode(code));
  }
  cmd.buttons = static_cast<uint16_t>(h & 0x3FF);
  cmd.angles[0] = static_cast<int16_t>(field(angle0, -16));
  cmd.angles[1] = static_cast<int16_t>(field(angle1, -16));
  header = static_cast<uint16_t>(h);
  forward = cmd.forwardmove;
  side = cmd.rightmove;
  up = cmd.upmove;
  angle0 = cmd.angles[0];
  angle1 = cmd.angles[1];
  hasBase = true;
}

// ---------------------------------------------------------------------------------------------
// The interface

namespace {

bool ServerRuns() { return asyncServer->IsActive(); }
bool ClientRuns() { return asyncClient->IsActive(); }
// A server record: the 32 players and the dedicated server's local client.
bool IsRecord(int n) { return n >= 0 && n <= MAX_ASYNC_CLIENTS; }
// One of the 32 players, where a per-player table is indexed.
bool IsPlayer(int n) { return n >= 0 && n < MAX_ASYNC_CLIENTS; }
// The running check comes first, so no record is asked for while the server is down. With 32
// players, 0 to 32 pass, while -1 and 33 fail.
bool ServerHas(int n) { return ServerRuns() && IsRecord(n); }

// Holds no state of its own: calls are forwarded to the server, the client, the voice manager, the
// demo or the session. Where a query depends on a side that isn't running, it answers with a
// neutral value such as 0, -1 or null, so the game needs no check of its own.
class kyNetworkSystemLocal final : public kyNetworkSystem {
public:
  void ServerSendReliableMessage(int clientNum, const kyBitMsg& msg) override {
    if (ServerRuns() && (clientNum == -1 || IsRecord(clientNum))) asyncServer->SendGameReliableMessage(clientNum, msg);
    // A message to everyone (-1) is sent once more to the local client's record while a demo is
    // being recorded. A message to a single client gets no such second send.
    if (ServerRuns() && clientNum == -1 && netDemo->IsRecording()) {
      asyncServer->SendGameReliableMessage(asyncServer->GetLocalClientNum(), msg);
    }
  }
  int ServerGetClientPing(int n) override { return ServerHas(n) ? asyncServer->GetClientPing(n) : 0; }
  int ServerGetClientPrediction(int n) override { return ServerHas(n) ? asyncServer->GetClientPrediction(n) : 0; }
  int ServerGetClientTimeSinceLastPacket(int n) override {
    return ServerHas(n) ? asyncServer->GetClientTimeSinceLastPacket(n) : 0;
  }
  int ServerGetClientTimeSinceLastInput(int n) override {
    return ServerHas(n) ? asyncServer->GetClientTimeSinceLastInput(n) : 0;
  }
  int ServerGetClientOutgoingRate(int n) override { return ServerHas(n) ? asyncServer->GetClientOutgoingRate(n) : 0; }
  int ServerGetClientIncomingRate(int n) override { return ServerHas(n) ? asyncServer->GetClientIncomingRate(n) : 0; }
  float ServerGetClientIncomingPacketLoss(int n) override {
    return ServerHas(n) ? asyncServer->GetClientIncomingPacketLoss(n) : 0.0f;
  }
  // Without a record the base class fills in the answer, so its default applies instead of the
  // server's data.
  void ServerGetClientAddress(int n, clientAddress_t& out) override {
    if (!ServerHas(n)) {
      kyNetworkSystem::ServerGetClientAddress(n, out);
      return;
    }
    asyncServer->GetClientAddress(n, out.ip, out.port);
  }
  void ServerGetClientUserId(int n, uint64_t& out) override {
    out = ServerHas(n) ? asyncServer->GetClient(n).onlineUserId : 0;
  }
  const usercmd_t* ServerGetClientUserCmd(int n, int gameFrame) override {
    if (!ServerHas(n)) return nullptr;
    // The commands form a ring of 256, so frames 44, 300 and 556 share slot 44. The stored
    // gameFrame tells whether the slot still holds the wanted frame; if not, the result is null.
    // The pointer leads into the server's own ring, so use it before the slot is written again.
    const usercmd_t& cmd = asyncServer->GetClient(n).usercmds[gameFrame & 255];
    return cmd.gameFrame == gameFrame ? &cmd : nullptr;
  }
  void ServerDropClient(int n, const char* reason, bool localized) override {
    if (ServerHas(n)) asyncServer->DropClientByNumber(n, reason, localized);
  }
  int ServerAllocateBotSlot(int maxPlayers) override { return ServerRuns() ? asyncServer->AllocateBot(maxPlayers) : -1; }
  int ServerSetBotUserCmd(int n, int /*ignored*/, const usercmd_t& cmd) override {
    return ServerHas(n) ? asyncServer->SetBotUserCmd(n, cmd) : -1;
  }
  int ServerSetBotName(int n, const char* name) override { return ServerHas(n) ? asyncServer->SetBotName(n, name) : -1; }

  void ClientSendReliableMessage(const kyBitMsg& msg) override {
    if (ClientRuns()) asyncClient->SendReliableGameMessage(msg);
  }
  int ClientGetPrediction() override { return ClientRuns() ? asyncClient->GetPrediction() : 0; }
  int ClientGetTimeSinceLastPacket() override { return ClientRuns() ? asyncClient->GetTimeSinceLastPacket() : 0; }
  int ClientGetOutgoingRate() override { return ClientRuns() ? asyncClient->GetOutgoingRate() : 0; }
  int ClientGetIncomingRate() override { return ClientRuns() ? asyncClient->GetIncomingRate() : 0; }
  float ClientGetIncomingPacketLoss() override { return ClientRuns() ? asyncClient->GetIncomingPacketLoss() : 0.0f; }
  // Uses IsPlayer rather than IsRecord: the client's table has no entry for the extra number the
  // server keeps for its local client.
  const usercmd_t* ClientGetUserCmd(int n, int gameFrame) override {
    return ClientRuns() && IsPlayer(n) ? asyncClient->GetUserCmd(n, gameFrame) : nullptr;
  }
  void WriteUserCmdRelay(int n, kyBitMsg& msg) override {
    // The server takes precedence when both sides run. A bad number is then simply not written; it
    // doesn't fall through to the client.
    if (ServerRuns()) {
      if (IsRecord(n)) asyncServer->WriteUserCmdRelay(n, msg);
    } else if (ClientRuns() && IsPlayer(n)) {
      asyncClient->WriteUserCmdRelay(n, msg);
    }
  }
  void ReadUserCmdRelay(int n, const kyBitMsg& msg) override {
    if (ClientRuns() && IsPlayer(n)) asyncClient->ReadUserCmdRelay(n, msg);
  }

  // Reads the setting, not the state of the server, so it can be true while no server is running.
  bool IsDedicated() const override { return net_serverDedicated.GetInteger() != 0; }
  bool IsLANGame() const override { return net_LANServer.GetInteger() != 0; }
  bool IsActive() const override { return ServerRuns() || ClientRuns(); }
  bool IsClient() const override { return ClientRuns(); }
  netadr_t ClientGetServerAddress() const override {
    return ClientRuns() ? asyncClient->GetServerAddress() : netadr_t{};
  }
  netadr_t ServerGetBoundAddress() const override {
    return ServerRuns() ? asyncServer->GetBoundAddress() : netadr_t{};
  }

  // Reports the full count as taken, whatever the voice manager does with the samples.
  int AddVoiceCaptureSamples(const int16_t* samples, int count) override {
    voipManager->AddCaptureSamples(samples, count);
    return count;
  }
  int MixVoice(float* out, int numChannels, int numFrames) override {
    // The volume setting is in decibels and is converted on each call, so a change is heard from
    // the next mix on.
    return voipManager->MixVoice(out, numChannels, numFrames, Sound_DBToScale(s_volume_VoIPIn_dB.GetFloat()));
  }
  void DisableVoice() override {
    if (ClientRuns() || ServerRuns()) voipManager->Disable();
  }
  void EnableVoice() override {
    if (ClientRuns() || ServerRuns()) voipManager->Enable();
  }
  void StartVoiceTransmit(int channel) override { voipManager->StartTransmit(channel); }
  void StopVoiceTransmit() override { voipManager->StopTransmit(); }
  int GetLastVoiceSendTime() override { return voipManager->GetLastCaptureTime(); }
  int GetClientLastVoiceTime(int n) override { return voipManager->GetClientLastVoiceTime(n); }

  // Outside playback this is the client's last frame time. A paused demo gives 0, so time stands
  // still, and a positive fixed step replaces the measured time: a step of 16 returns 16, a step
  // of 0 the client's value.
  int GetFrameMsec() override {
    if (!netDemo->IsPlaying()) {
      return asyncClient->GetLastFrameMsec();
    }
    if (netDemo->IsPaused()) {
      return 0;
    }
    const int fixed = netDemo->FixedStepMsec();
    return fixed > 0 ? fixed : asyncClient->GetLastFrameMsec();
  }
  // Returns 0 while recording, 1 while playing and 2 while playback is paused; with neither going
  // on, the base class answers.
  int GetDemoState(int* demoTime, int* position, int* length, int* messageStart, int* fifth, int* cutStart,
                   int* cutEnd) override {
    if (!netDemo->IsRecording() && !netDemo->IsPlaying()) {
      return kyNetworkSystem::GetDemoState(demoTime, position, length, messageStart, fifth, cutStart, cutEnd);
    }
    const int pos = netDemo->GetFilePosition();
    const int len = netDemo->GetFileLength();
    const int start = netDemo->GetMessageStart();
    // The order must match outs below, as the two arrays are paired by index. For the fifth value,
    // a length of 1000, a command offset of 900 and a message start of 40 give 140; a negative
    // length gives 39.
    const int values[7] = {asyncClient->GetTimeSinceDemoStart(), pos, len, start,
                           len >= 0 ? len - netDemo->GetUserCmdOffset() + start : start - 1, netDemo->GetCutStart(),
                           netDemo->GetCutEnd()};
    int* outs[7] = {demoTime, position, length, messageStart, fifth, cutStart, cutEnd};
    for (int i = 0; i < 7; i++) {
      // Callers may pass null for values they don't want.
      if (outs[i]) *outs[i] = values[i];
    }
    if (netDemo->IsRecording()) {
      return 0;
    }
    return netDemo->IsPaused() ? 2 : 1;
  }
  const char* GetDemoName() override {
    return ClientRuns() && netDemo->GetState() != DS_IDLE ? netDemo->GetName() : "";
  }
  // A null name is checked as an empty one, so the demo code isn't handed a null pointer.
  bool IsValidDemo(const char* name) override { return netDemo->IsValidDemo(name ? name : ""); }
  // The session pointer may be null, so it is tested before use.
  kyDict* GetUserInfo(int n) override { return gameSession && IsPlayer(n) ? gameSession->UserInfoDict(n) : nullptr; }
  bool ClientGetGameInitFlag() override { return ClientRuns() && gameSession && gameSession->GetGameInitFlag(); }
  void StartVoiceTest(int durationMs) override { voipManager->StartVoiceTest(durationMs); }
  bool IsVoiceTestRecording() override { return voipManager->IsVoiceTestRecording(); }
  bool IsVoiceTestPlaying() override { return voipManager->IsVoiceTestPlaying(); }
  float GetVoiceTestProgress() override { return voipManager->GetVoiceTestProgress(); }
  int GetVoiceTransmitChannel() override { return voipManager->GetTransmitChannel(); }
  void SendInterested(const netadr_t& to) override { asyncClient->SendInterested(to); }
  // Returns the state after the call, not whether the request worked: false after enabling means
  // the start failed, false after disabling means it has stopped.
  bool EnableDownloadServer(bool enable) override {
    if (enable) {
      downloadServer->Start();
    } else {
      downloadServer->Shutdown();
    }
    return downloadServer->IsActive();
  }
};

kyNetworkSystemLocal networkSystemLocal;

}  // namespace

// Points at a static object, so callers must never delete it.
kyNetworkSystem* networkSystem = &networkSystemLocal;
