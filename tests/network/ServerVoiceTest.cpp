// The server's voice: each client's voice message read into its record, routed to the listeners
// the game module lets hear it at the pace of real-time speech, and relayed on each listener's
// voice channel; the setup every in-game client gets when the quality changes.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "corelib/data/BitMsg.h"
#include "corelib/sys/SysLock.h"
#include "network/AsyncNetwork.h"
#include "network/server/AsyncServer.h"
#include "network/voice/VoIPManager.h"
#include "tests/network/ServerFixture.h"

extern kyCVar net_allowTalkBack;

namespace {

struct kyVoiceGame : kyRecordingServerGame {
  int deaf = -1;  // the listener the game keeps from hearing, -1 none
  int muted = -1;
  std::vector<int> speakTargets;
  bool MaySpeak(int speaker, int target) override {
    speakTargets.push_back(target);
    return speaker != muted;
  }
  bool MayHear(int, int listener, int) override { return listener != deaf; }
};

struct VoiceFixture : kyServerFixture {
  explicit VoiceFixture(bool dedicated = true) {
    net_serverDedicated.SetInteger(dedicated ? 1 : 0);
    env.Use(net_allowTalkBack);
    env.Use(net_serverSpeexEnabled);
    kyAsyncNetwork::CreateCompressors();
    voiceGame.trace = &trace;
    commonLocal.SetGame(&voiceGame);
    server->Spawn("test");
  }
  ~VoiceFixture() {
    commonLocal.SetGame(&game);
    kyAsyncNetwork::FreeCompressors();
  }
  kyServerClient& InGame(int n) {
    kyServerClient& cl = server->GetClient(n);
    server->InitClientChannels(cl, kyLoopback(Port(n)));
    cl.Init(100 + n, "guid", 200 + n, "name", 0, 0, server->GetServerTime(), 0, false);
    cl.state = SCS_INGAME;
    clientVoice[n].Setup(kyLoopback(27733), 200 + n);
    return cl;
  }
  static uint16_t Port(int n) { return static_cast<uint16_t>(7000 + n); }
  // Client n's voice message of frames coded frames on the voice target.
  void Speak(int n, int frames, int target = 1) {
    zuSpeexStream stream;
    std::vector<float> frame(320);
    for (int i = 0; i < 320; i++) frame[i] = 6000.0f * static_cast<float>(std::sin(i * 0.3));
    {
      zuScopedLock hold(Speex_VoiceLock());
      for (int i = 0; i < frames; i++) stream.EncodeFrame(frame.data(), -1);
    }
    while (stream.HasSendQueue()) {
      std::vector<uint8_t> bytes(kyMsgChannel::MAX_MESSAGE_SIZE);
      kyBitMsg msg;
      msg.Init(bytes.data(), static_cast<int>(bytes.size()));
      msg.WriteBits(target, 2);
      stream.WriteQueuedPackets(msg);
      bytes.resize(static_cast<size_t>(msg.GetSize()));
      for (const kyPipePacket& p : SendThrough(clientVoice[n], bytes)) Send(p.bytes, kyLoopback(Port(n)));
    }
  }
  kyVoiceGame voiceGame;
  kyMsgChannel clientVoice[MAX_ASYNC_CLIENTS];
};

}  // namespace

TEST(ServerVoice, VoiceReachesTheListenersTheGameLetsHearAndNeverTheSpeakerWithoutTalkBack) {
  VoiceFixture f;
  f.InGame(1);
  f.InGame(2);
  f.InGame(3);
  f.InGame(4).isBot = true;
  f.voiceGame.deaf = 3;
  net_allowTalkBack.SetBool(false);
  f.Speak(1, 2, 3);
  EXPECT_EQ(f.server->GetClient(1).voiceTarget, 3);
  EXPECT_EQ(f.server->GetClient(1).voice.NumReceived(), 2);
  f.server->RouteVoice(100);
  EXPECT_EQ(f.voiceGame.speakTargets, std::vector<int>{3});
  EXPECT_EQ(f.server->GetClient(1).voice.NumRelayed(), 0) << "no talk back";
  EXPECT_EQ(f.server->GetClient(2).voice.NumRelayed(), 2);
  EXPECT_EQ(f.server->GetClient(3).voice.NumRelayed(), 0) << "the game keeps it from hearing";
  EXPECT_EQ(f.server->GetClient(4).voice.NumRelayed(), 0) << "bots hear nothing";
  EXPECT_EQ(f.server->GetClient(2).voice.GetRelayList()[0]->clientNum, 1);

  net_allowTalkBack.SetBool(true);
  f.voiceGame.deaf = -1;
  f.Speak(1, 1);
  f.server->RouteVoice(100);
  EXPECT_EQ(f.server->GetClient(1).voice.NumRelayed(), 1) << "talk back";
  const zuSpeexPacket* shared = f.server->GetClient(3).voice.GetRelayList()[0];
  EXPECT_EQ(shared->refCount, 3) << "one packet, listed for three listeners";

  // A muted speaker's packets go back to the pool.
  const int before = Speex_PacketsInUse();
  f.voiceGame.muted = 2;
  f.Speak(2, 3);
  f.server->RouteVoice(100);
  EXPECT_EQ(Speex_PacketsInUse(), before);
  EXPECT_EQ(f.server->GetClient(2).voice.NumReceived(), 0);
}

// However much a client sends, the server keeps a second of speech, routes what real time
// allows, and the listener's voice message carries what fits.
TEST(ServerVoice, AFloodIsHeldToRealTimeSpeechAndRelayedWithoutOverflow) {
  VoiceFixture f;
  kyServerClient& speaker = f.InGame(1);
  kyServerClient& listener = f.InGame(2);
  f.Speak(1, 600);
  EXPECT_EQ(speaker.voice.NumReceived(), 69) << "a second's worth in hand, the oldest dropped";
  f.server->RouteVoice(33);
  EXPECT_EQ(listener.voice.NumRelayed(), 2) << "33 ms of game time carry two 14.5 ms frames";
  f.server->RouteVoice(33);
  EXPECT_EQ(listener.voice.NumRelayed(), 4) << "the part frame of the last step counts";
  f.server->RouteVoice(5000);
  EXPECT_EQ(listener.voice.NumRelayed(), 69);
  EXPECT_EQ(speaker.voice.NumReceived(), 0);

  f.pipe.sent.clear();
  int sends[MAX_ASYNC_CLIENTS];
  f.server->SendMessagesToClients(sends);
  EXPECT_EQ(listener.voice.NumRelayed(), 0);
  int voicePackets = 0;
  for (const kyPipePacket& p : f.pipe.sent) voicePackets += p.to.port == VoiceFixture::Port(2) ? 1 : 0;
  EXPECT_GT(voicePackets, 0);
}

TEST(ServerVoice, AQualityChangeSendsEveryInGameClientTheVoiceSetup) {
  VoiceFixture f;
  f.InGame(1);
  f.InGame(2);
  f.server->GetClient(3).state = SCS_CONNECTED;
  kyAsyncServer* saved = asyncServer;
  asyncServer = f.server.get();
  f.pipe.sent.clear();
  voipManager->SetQuality(4.0f);
  asyncServer = saved;
  std::vector<int> ports;
  for (const kyPipePacket& p : f.pipe.sent) ports.push_back(p.to.port);
  EXPECT_EQ(ports, (std::vector<int>{VoiceFixture::Port(1), VoiceFixture::Port(2)}));
  voipManager->SetQuality(6.0f);
}

// On a listen server the local player's voice goes to the others through its own record, and
// what others say reaches the local player's mix, with no channel traffic of its own.
TEST(ServerVoice, AListenServersOwnPlayerSpeaksAndHearsThroughItsRecord) {
  VoiceFixture f(false);
  ASSERT_EQ(f.server->GetLocalClientNum(), 0);
  auto local = std::make_unique<zuVoIPManager>();
  zuVoIPManager* savedVoice = voipManager;
  voipManager = local.get();
  kyServerClient& remote = f.InGame(1);
  local->StartTransmit(2);
  std::vector<int16_t> samples(320 * 3);
  for (size_t i = 0; i < samples.size(); i++) samples[i] = static_cast<int16_t>(5000.0 * std::sin(i * 0.2));
  local->AddCaptureSamples(samples.data(), static_cast<int>(samples.size()));
  f.Speak(1, 2);
  f.server->RouteVoice(100);
  EXPECT_EQ(f.server->GetClient(0).voiceTarget, 2) << "the local player's target is its transmit channel";
  ASSERT_EQ(remote.voice.NumRelayed(), 3);
  EXPECT_EQ(remote.voice.GetRelayList()[0]->clientNum, 0);
  EXPECT_EQ(f.server->GetClient(0).voice.NumRelayed(), 0) << "played at once";
  std::vector<float> out(4096 * 2);
  EXPECT_GT(local->MixVoice(out.data(), 2, 4096, 1.0f), 0) << "the remote player is heard";
  EXPECT_GE(local->GetClientLastVoiceTime(1), 0);
  voipManager = savedVoice;
}
