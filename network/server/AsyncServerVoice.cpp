// The server's voice: the setup message of each client's voice channel, the packets clients
// send, their routing from speakers to listeners and the relayed packets each listener gets.
#include <algorithm>

#include "corelib/data/BitMsg.h"
#include "corelib/sys/SysLock.h"
#include "framework/common/CommonAccess.h"
#include "framework/game/Game.h"
#include "network/front/NetCVars.h"
#include "network/server/AsyncServer.h"
#include "network/voice/VoIPManager.h"

// Passes voice packets from speaking clients to those allowed to hear them. ReadClientVoice queues
// what a client sent, RouteVoice moves packets from the speakers' queues to the listeners' relay
// queues at no more than the rate of real speech, and SendRelayedVoice writes a listener's relay
// queue to its voice channel. A local player takes part through voipManager instead of the
// network. Queues are trimmed and routed under Speex_VoiceLock.
extern kyCVar net_allowTalkBack;

namespace {

// One wideband frame of 320 samples at 22050 Hz lasts 14.5 ms; a speaker may have a second's
// worth routed at once, and no more waits.
constexpr float VOICE_FRAME_MSEC = 320.0f * 1000.0f / 22050.0f;
// 1000 / 14.51 is 68.9, rounded up to 69. It limits both the received packets kept and the
// allowance a speaker can save up.
constexpr int MAX_VOICE_BACKLOG = 69;

}  // namespace

void kyAsyncServer::SendVoiceSetup(kyServerClient& client) {
  if (IsLocalClient(client) || client.isBot) {
    return;
  }
  uint8_t data[8];
  kyBitMsg setup;
  setup.Init(data, sizeof(data));
  setup.WriteByte(0);
  setup.WriteByte(net_serverSpeexQuality.GetInteger());
  client.voiceChannel.SendReliableMessage(setup);
  uint8_t zeroData[8];
  kyBitMsg zero;
  zero.Init(zeroData, sizeof(zeroData));
  zero.WriteLong(0);
  client.voiceChannel.SendMessage(*port, serverTime, zero);
  // Sends the remaining fragments now, so that none are left over for a later frame.
  while (client.voiceChannel.HasUnsentFragments()) {
    client.voiceChannel.SendFragment(*port, serverTime);
  }
}

void kyAsyncServer::SendVoiceSetupToAll() {
  if (!active) {
    return;
  }
  for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
    if (clients[i].state == SCS_INGAME) {
      SendVoiceSetup(clients[i]);
    }
  }
}

void kyAsyncServer::ReadClientVoice(kyServerClient& client, const kyBitMsg& msg) {
  // Two bits give a target from 0 to 3, which RouteVoice passes to the game's MaySpeak and
  // MayHear.
  client.voiceTarget = msg.ReadBits(2);
  if (msg.IsReadOverflowed()) {
    return;
  }
  client.voice.ReadQueuedPackets(msg, client.clientNum);
  zuScopedLock hold(Speex_VoiceLock());
  client.voice.TrimReceived(MAX_VOICE_BACKLOG);
}

void kyAsyncServer::SendRelayedVoice(kyServerClient& client) {
  // The buffer is static and shared by all calls, so two calls must not overlap.
  static uint8_t data[kyMsgChannel::MAX_MESSAGE_SIZE];
  kyBitMsg msg;
  msg.Init(data, sizeof(data));
  client.voice.WriteRelayPackets(msg);
  client.voiceChannel.SendMessage(*port, serverTime, msg);
  while (client.voiceChannel.HasUnsentFragments()) {
    client.voiceChannel.SendFragment(*port, serverTime);
  }
}

void kyAsyncServer::RouteVoice(int elapsedMsec) {
  // An index outside the client array means that there is no local player.
  const bool listen = localClientNum < MAX_ASYNC_CLIENTS;
  if (listen) {
    kyServerClient& local = clients[localClientNum];
    // The local player's target and packets go into its client record first, so the loop below
    // treats it like any other speaker.
    local.voiceTarget = voipManager->GetTransmitChannel();
    voipManager->SendLocalVoice(local.voice, localClientNum);
  }
  // Time that ran backwards counts as none; 50 ms give 3.45 frames.
  const float frames = (elapsedMsec > 0 ? elapsedMsec : 0) / VOICE_FRAME_MSEC;
  kyGame* game = Com_Game();
  const bool enabled = net_serverSpeexEnabled.GetBool();
  const bool talkBack = net_allowTalkBack.GetBool();
  for (int speaker = 0; speaker < MAX_ASYNC_CLIENTS; speaker++) {
    kyServerClient& from = clients[speaker];
    if (from.state != SCS_INGAME) {
      continue;
    }
    // The fraction carries over: 0.4 left plus 3.45 makes 3.85, so three packets go out and 0.85
    // stays. Silent speakers save up too, as far as the cap.
    from.voiceAllowance = std::min(from.voiceAllowance + frames, float(MAX_VOICE_BACKLOG));
    if (from.voice.NumReceived() == 0) {
      continue;
    }
    // The game module is asked before the lock is taken: its answers hold for the whole batch.
    const bool allowed = enabled && (!game || game->MaySpeak(speaker, from.voiceTarget));
    // Stays all false for a speaker who may not speak. The packets are still taken out below, so
    // they are discarded and not heard later.
    bool hears[MAX_ASYNC_CLIENTS] = {};
    for (int listener = 0; allowed && listener < MAX_ASYNC_CLIENTS; listener++) {
      const kyServerClient& to = clients[listener];
      hears[listener] = to.state == SCS_INGAME && !to.isBot && (listener != speaker || talkBack) &&
                        (!game || game->MayHear(speaker, listener, from.voiceTarget));
    }
    zuScopedLock hold(Speex_VoiceLock());
    while (from.voiceAllowance >= 1.0f) {
      zuSpeexPacket* packet = from.voice.PopReceived();
      if (!packet) {
        break;
      }
      from.voiceAllowance -= 1.0f;
      for (int listener = 0; listener < MAX_ASYNC_CLIENTS; listener++) {
        if (hears[listener]) {
          clients[listener].voice.AddRelay(packet);
        }
      }
      // No listener took the packet, so it has to go back here or it would be lost to the pool.
      if (packet->refCount == 0) {
        Speex_ReturnPacket(packet);
      }
    }
  }
  // Comes after the loop, so that the local player gets what was routed in this same call.
  if (listen) {
    voipManager->ReceiveLocalVoice(clients[localClientNum].voice);
  }
}
