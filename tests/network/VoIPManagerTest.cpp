// The voice chat manager: capture to packets, received packets to the mixed voice block with its
// fades, the voice test's recording and playback, and the ducking of the game's sound.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "corelib/data/BitMsg.h"
#include "corelib/host/Sys.h"
#include "corelib/sys/SysLock.h"
#include "network/voice/VoIPManager.h"
#include "sound/SoundCVars.h"
#include "tests/framework/FrameworkTestEnv.h"

namespace {

// The phase starts at zero on each call and the peak of 8000 stays well inside int16_t, so no
// sample is clipped. 22050 is the voice sample rate, which makes 320 samples one speech frame of
// about 14.5 ms.
std::vector<int16_t> Samples(int n, float hz = 440.0f) {
  std::vector<int16_t> s(static_cast<size_t>(n));
  for (int i = 0; i < n; i++) s[i] = static_cast<int16_t>(8000.0 * std::sin(2.0 * M_PI * hz * i / 22050.0));
  return s;
}

// The server's voice block for one speaker's frames of a tone, as the client reads it.
std::vector<uint8_t> RelayBlock(int speaker, int frames) {
  // One stream plays the speaker: its encoded frames go from its send queue to its own received
  // list. They are then popped one by one into a second stream's relay list, which
  // WriteRelayPackets turns into the block.
  zuSpeexStream voice;
  std::vector<float> frame(320);
  for (int i = 0; i < 320; i++) frame[i] = 8000.0f * static_cast<float>(std::sin(2.0 * M_PI * 440.0 * i / 22050.0));
  zuSpeexStream listener;
  {
    zuScopedLock hold(Speex_VoiceLock());
    for (int i = 0; i < frames; i++) {
      zuSpeexPacket* p = voice.EncodeFrame(frame.data(), speaker);
      EXPECT_NE(p, nullptr);
    }
  }
  voice.MoveSendQueueTo(voice, speaker);
  {
    zuScopedLock hold(Speex_VoiceLock());
    while (zuSpeexPacket* p = voice.PopReceived()) listener.AddRelay(p);
  }
  std::vector<uint8_t> bytes(32768);
  kyBitMsg msg;
  msg.Init(bytes.data(), static_cast<int>(bytes.size()));
  listener.WriteRelayPackets(msg);
  // Cut to the written size, because Read takes the vector's size as the length of the message.
  bytes.resize(static_cast<size_t>(msg.GetSize()));
  return bytes;
}

// Returns ReadVoice's count of packets read, which includes packets that are then dropped: three
// frames from speaker 40 still give 3.
int Read(zuVoIPManager& voice, std::vector<uint8_t> bytes) {
  kyBitMsg msg;
  msg.InitRead(bytes.data(), static_cast<int>(bytes.size()));
  msg.SetSize(static_cast<int>(bytes.size()));
  return voice.ReadVoice(msg);
}

// Output frames per mix. Each voice sample fills two of them, so one block takes 2048 voice
// samples, or 6.4 speech frames.
constexpr int BLOCK = 4096;

// The console variables at their defaults, and a manager of their own.
class VoIPManager : public ::testing::Test {
protected:
  // Members are built in declaration order before this body runs: env, then the manager. They go
  // in reverse, so the manager is destroyed while env still exists.
  VoIPManager() { env.Use(s_volume_VoIPScale); }
  kyFrameworkTestEnv env;
  std::unique_ptr<zuVoIPManager> voice = std::make_unique<zuVoIPManager>();
};

}  // namespace

TEST_F(VoIPManager, OneFrameOfCapturedSamplesMakesOnePacketWithTheVoiceTarget) {
  const std::vector<int16_t> s = Samples(320);
  voice->AddCaptureSamples(s.data(), 320);
  EXPECT_FALSE(voice->HasVoiceToSend()) << "nothing is captured before transmission starts";
  voice->StartTransmit(2);
  // Also shows that the 320 samples given before StartTransmit were discarded: had they been kept,
  // a frame would be complete by now.
  voice->AddCaptureSamples(s.data(), 319);
  EXPECT_FALSE(voice->HasVoiceToSend()) << "319 samples wait for the frame's last";
  voice->AddCaptureSamples(s.data() + 319, 1);
  EXPECT_TRUE(voice->HasVoiceToSend());
  EXPECT_GE(voice->GetLastCaptureTime(), 0);

  std::vector<uint8_t> bytes(4096);
  kyBitMsg msg;
  msg.Init(bytes.data(), static_cast<int>(bytes.size()));
  voice->WriteVoice(msg);
  kyBitMsg in;
  in.InitRead(bytes.data(), msg.GetSize());
  in.SetSize(msg.GetSize());
  // The message opens with the channel given to StartTransmit in two bits, followed by the packet
  // count in a byte. Writing also empties the send queue, which the check after these reads relies
  // on.
  EXPECT_EQ(in.ReadBits(2), 2);
  EXPECT_EQ(in.ReadByte(), 1);
  EXPECT_FALSE(voice->HasVoiceToSend());

  voice->Disable();
  voice->AddCaptureSamples(s.data(), 320);
  EXPECT_FALSE(voice->HasVoiceToSend()) << "a disabled manager captures nothing";
}

// Voice that starts inside a block ends at the block's end; a speaker whose packets stop fades
// out over one frame; with nothing left the block is silence and the ducking eases off.
TEST_F(VoIPManager, VoiceStartingInsideABlockEndsAtItsEndAndFadesOutOverOneFrame) {
  EXPECT_FLOAT_EQ(voice->GetGameVolumeScale(), 1.0f) << "at rest";
  EXPECT_EQ(voice->GetClientLastVoiceTime(3), -1);
  // Filled with a value other than zero, so the zero check below fails if the mixer leaves the
  // silent start of the block unwritten.
  std::vector<float> out(BLOCK * 2, 123.0f);
  EXPECT_EQ(voice->MixVoice(out.data(), 2, BLOCK, 1.0f), 0) << "nothing received yet";
  // Activity takes half a second of voice to rise to full.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  // Taken before the packets are read, so it is a lower bound for the speaker's last voice time.
  const int start = Sys_Milliseconds();
  EXPECT_EQ(Read(*voice, RelayBlock(3, 2)), 2);

  ASSERT_EQ(voice->MixVoice(out.data(), 2, BLOCK, 1.0f), BLOCK * 2);
  // Two frames and the fade-out frame: 960 voice samples, each four output values.
  const int zeros = (2048 - 960) * 4;
  for (int i = 0; i < zeros; i++) ASSERT_EQ(out[i], 0.0f) << i;
  // Sample 639 is the last of the two decoded frames (2 * 320 - 1). It must not be near zero, or
  // the relative tolerances below would mean nothing.
  const float last = out[zeros + 639 * 4];
  ASSERT_GT(std::fabs(last), 1.0f);
  EXPECT_NEAR(out[zeros + 640 * 4], last, std::fabs(last) * 1e-4f) << "the fade starts at the last sample";
  // Sample 800 is 160 into the 320-sample fade, so the gain is 1 - 160/320 = 0.5. The + 3 picks
  // the last of the four values made from that sample.
  EXPECT_NEAR(out[zeros + 800 * 4 + 3], last * 0.5f, std::fabs(last) * 1e-3f) << "halfway down at half a frame";
  EXPECT_EQ(out[zeros + 1], out[zeros]) << "each sample fills two frames of two speakers";
  EXPECT_GE(voice->GetClientLastVoiceTime(3), start);
  EXPECT_FLOAT_EQ(voice->GetGameVolumeScale(), 0.5f) << "at full activity, with the default scale";
  s_volume_VoIPScale.SetFloat(1.0f);
  EXPECT_FLOAT_EQ(voice->GetGameVolumeScale(), 1.0f) << "a scale of 1 leaves the game's sound alone";

  EXPECT_EQ(voice->MixVoice(out.data(), 2, BLOCK, 1.0f), 0) << "after the fade, silence";
  EXPECT_EQ(voice->GetClientLastVoiceTime(40), -1);
}

TEST_F(VoIPManager, PacketsOfNoPlayerAndPacketsDuringAVoiceTestAreDropped) {
  // The packet pool is shared beyond this manager, so the test compares with the count at its
  // start instead of with zero.
  const int before = Speex_PacketsInUse();
  EXPECT_EQ(Read(*voice, RelayBlock(40, 3)), 3);
  std::vector<float> out(BLOCK * 2);
  EXPECT_EQ(voice->MixVoice(out.data(), 2, BLOCK, 1.0f), 0);
  EXPECT_EQ(Speex_PacketsInUse(), before);

  // Ten seconds is far longer than the rest of the test takes, so recording is still running at
  // each check below.
  voice->StartVoiceTest(10000);
  EXPECT_TRUE(voice->IsVoiceTestRecording());
  Read(*voice, RelayBlock(1, 3));
  EXPECT_EQ(Speex_PacketsInUse(), before) << "read and handed back to the pool";
  voice->StartTransmit(1);
  EXPECT_FALSE(voice->IsTransmitting()) << "a running test keeps transmission off";
  EXPECT_EQ(voice->GetTransmitChannel(), 0);
}

TEST_F(VoIPManager, TheVoiceTestRecordsForItsDurationThenPlaysBack) {
  EXPECT_EQ(voice->GetVoiceTestProgress(), 0.0f);
  voice->StartVoiceTest(100);
  const std::vector<int16_t> s = Samples(320 * 4);
  // The clock ends this loop, not the amount of sound: each pass adds four frames, about 58 ms of
  // tone, but only some 20 ms go by.
  while (voice->IsVoiceTestRecording()) {
    voice->AddCaptureSamples(s.data(), static_cast<int>(s.size()));
    const float progress = voice->GetVoiceTestProgress();
    EXPECT_GE(progress, 0.0f);
    EXPECT_LE(progress, 1.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_FALSE(voice->IsVoiceTestPlaying());
  EXPECT_FALSE(voice->HasVoiceToSend()) << "the test is not sent";
  // Recording that has run out does not start playback by itself. The next AddCaptureSamples call
  // makes the switch, and a single sample is enough.
  voice->AddCaptureSamples(s.data(), 1);
  ASSERT_TRUE(voice->IsVoiceTestPlaying()) << "the first capture after the end starts playback";
  std::vector<float> out(BLOCK * 2);
  int blocks = 0;
  float peak = 0.0f;
  // The limit of 100 blocks keeps a playback that never ends from hanging the test; the last check
  // would then fail because the test is still playing.
  while (voice->MixVoice(out.data(), 2, BLOCK, 1.0f) > 0 && blocks < 100) {
    blocks++;
    for (float v : out) peak = std::max(peak, std::fabs(v));
  }
  EXPECT_GT(blocks, 0);
  EXPECT_GT(peak, 1000.0f) << "the recorded tone plays";
  EXPECT_FALSE(voice->IsVoiceTestPlaying()) << "the test ends when the ring runs dry";
}
