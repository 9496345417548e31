// The software mixer: its block clock one block ahead of the wall clock, the queue of channels,
// silence, voice, the 16-bit output and speaker reversal, and the request pool.
#include <gtest/gtest.h>

#include <memory>

#include "corelib/simd/SIMD.h"
#include "sound/SoundCVars.h"
#include "sound/SoundChannel.h"
#include "sound/SoundSystemLocal.h"
#include "tests/framework/FrameworkTestEnv.h"
#include "tests/sound/TestAudioHardware.h"

namespace {

// Remembers the positions the mixer asked it to update its channels for.
class RecordingWorld final : public kySoundWorld {
public:
  void StopAllSounds() override {}
  void UpdateChannels(int current44kHz) override { updates.push_back(current44kHz); }
  bool IsListenerOutsideWorld() const override { return outside; }
  std::vector<int> updates;
  bool outside = false;
};

class SoftwareMixer : public ::testing::Test {
protected:
  SoftwareMixer() {
    if (!kySIMD::activeProcessor) {
      kySIMD::Init();
    }
    env.Use(s_noSound);
    env.Use(s_volume_dB);
    env.Use(s_reverse);
    soundSystemLocal.Init();
    hardware->device = &device;
    kyTestAudioHardware* h = hardware.release();
    soundSystemLocal.AttachHardware(h);
    soundSystemLocal.SetPlayingSoundWorld(&world);
  }
  ~SoftwareMixer() override {
    soundSystemLocal.SetPlayingSoundWorld(nullptr);
    soundSystemLocal.SetMute(false);
    soundSystemLocal.Shutdown();
  }
  kyTestAudioHardware& Hardware() { return *static_cast<kyTestAudioHardware*>(soundSystemLocal.GetHardware()); }
  void Mix() { device.Mix(soundSystemLocal, SOUND_MIX_WORLD | SOUND_MIX_VOICE); }

  kyFrameworkTestEnv env;
  kyTestNetworkSystem net;
  kyNetworkSystemSwap swap{&net};
  kyTestAudioDevice device;
  std::unique_ptr<kyTestAudioHardware> hardware{new kyTestAudioHardware};
  RecordingWorld world;
};

TEST_F(SoftwareMixer, MixesTheBlockAfterTheWallClocksAndWaitsForTheClockToCatchUp) {
  device.clockBlock = 3;
  Mix();
  EXPECT_EQ(device.submits, 1);
  EXPECT_EQ(device.GetLastBlockIndex(), 4);
  EXPECT_EQ(soundSystemLocal.GetCurrent44kHzTime(), 4 * SOUND_BLOCK_FRAMES);
  EXPECT_EQ(world.updates, (std::vector<int>{4 * SOUND_BLOCK_FRAMES}));

  Mix();  // still inside block 3: block 4 is already mixed
  EXPECT_EQ(device.submits, 1);

  device.clockBlock = 4;
  Mix();
  EXPECT_EQ(device.submits, 2);
  EXPECT_EQ(device.GetLastMixPosition(), 5 * SOUND_BLOCK_FRAMES);

  // The clock skips past the last mixed block: nothing until it comes round to that index again.
  for (int block : {7, 9, 0, 3}) {
    device.clockBlock = block;
    Mix();
  }
  EXPECT_EQ(device.submits, 2);
  device.clockBlock = 5;
  Mix();
  EXPECT_EQ(device.submits, 3);
  EXPECT_EQ(device.GetLastMixPosition(), 6 * SOUND_BLOCK_FRAMES);
}

TEST_F(SoftwareMixer, PositionCountsRingWrapsAndRestartsPastItsLimit) {
  device.SetRing(9, 2);
  device.clockBlock = 9;
  Mix();
  EXPECT_EQ(device.GetLastMixPosition(), 3 * SOUND_RING_FRAMES);

  // 45875 wraps and block 2 pass 0x6FFFFFFF: the block keeps its position, the next starts over.
  device.SetRing(1, 45875);
  device.clockBlock = 1;
  Mix();
  EXPECT_EQ(device.GetLastMixPosition(), 45875 * SOUND_RING_FRAMES + 2 * SOUND_BLOCK_FRAMES);
  device.clockBlock = 2;
  Mix();
  EXPECT_EQ(soundSystemLocal.GetCurrent44kHzTime(), 3 * SOUND_BLOCK_FRAMES);
}

TEST_F(SoftwareMixer, VoiceIsAddedConvertedToClampedSamplesAndReversedOnTwoSpeakers) {
  struct Case {
    int speakers;
    bool reverse;
    std::vector<float> voice;
    std::vector<int16_t> frame;
  } cases[] = {
      {2, false, {100.0f, -200.0f}, {100, -200}},
      {2, true, {100.0f, -200.0f}, {-200, 100}},
      {2, false, {40000.0f, -40000.0f}, {32767, -32768}},
      {6, true, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
  };
  for (const Case& c : cases) {
    device.speakers = c.speakers;
    s_reverse.SetBool(c.reverse);
    net.voice = c.voice;
    device.clockBlock = device.GetLastBlockIndex() < 0 ? 0 : device.GetLastBlockIndex();
    const int submits = device.submits;
    Mix();
    ASSERT_EQ(device.submits, submits + 1);
    for (int f : {0, 1, SOUND_BLOCK_FRAMES - 1}) {
      for (int s = 0; s < c.speakers; s++) {
        EXPECT_EQ(device.output[f * c.speakers + s], c.frame[s]) << c.speakers << " speakers, frame " << f;
      }
    }
  }
  s_reverse.SetBool(false);
}

TEST_F(SoftwareMixer, SilenceKeepsRequestsQueuedButStillMixesVoice) {
  kySoundChannel channel;
  kyAudioHardware& h = Hardware();
  channel.audioChannel = h.AllocChannel();
  channel.mixRequest = h.AddToMix(nullptr, &channel);
  net.voice = {7.0f};

  soundSystemLocal.SetMute(true);
  device.clockBlock = 0;
  Mix();
  world.outside = true;
  soundSystemLocal.SetMute(false);
  device.clockBlock = 1;
  Mix();
  EXPECT_TRUE(world.updates.empty());
  EXPECT_EQ(h.NumMixRequestsInUse(), 1);
  EXPECT_NE(channel.mixRequest, nullptr);
  EXPECT_EQ(device.output[0], 7);
  EXPECT_EQ(device.submits, 2);

  world.outside = false;
  device.clockBlock = 2;
  Mix();
  EXPECT_EQ(world.updates.size(), 1u);
  EXPECT_EQ(h.NumMixRequestsInUse(), 0);
  EXPECT_EQ(channel.mixRequest, nullptr);
  EXPECT_EQ(h.NextMixRequest(nullptr), nullptr);
  delete channel.audioChannel;
}

TEST_F(SoftwareMixer, UpdatePollsTheMicrophoneBeforeMixing) {
  soundSystemLocal.StartVoiceCapture();
  Hardware().capture.pending = {11, 12};
  device.clockBlock = 0;
  EXPECT_GE(soundSystemLocal.AsyncUpdate(0), 0);
  EXPECT_EQ(net.captured, (std::vector<int16_t>{11, 12}));
  EXPECT_EQ(device.submits, 1);
  EXPECT_EQ(net.mixCalls, 1);
}

TEST(AudioMixRequests, ComeFromGroupsOf32AndLeaveTheQueueInOrder) {
  kyTestAudioHardware h;
  kySoundChannel channels[33];
  audioMixRequest_t* requests[33];
  for (int i = 0; i < 33; i++) {
    requests[i] = h.AddToMix(nullptr, &channels[i]);
  }
  EXPECT_EQ(h.NumMixRequestsAllocated(), 64);
  EXPECT_EQ(h.NumMixRequestsInUse(), 33);
  h.RemoveFromMix(requests[1]);
  EXPECT_EQ(requests[1]->next, requests[1]);
  audioMixRequest_t* again = h.AddToMix(nullptr, &channels[1]);
  EXPECT_EQ(again, requests[1]) << "the freed record is reused";
  EXPECT_EQ(h.NumMixRequestsAllocated(), 64);

  std::vector<kySoundChannel*> order;
  for (audioMixRequest_t* r = h.NextMixRequest(nullptr); r; r = h.NextMixRequest(r)) {
    order.push_back(r->emitterChannel);
  }
  ASSERT_EQ(order.size(), 33u);
  EXPECT_EQ(order[0], &channels[0]);
  EXPECT_EQ(order[1], &channels[2]);
  EXPECT_EQ(order.back(), &channels[1]);
}

}  // namespace

// The block clock at any uptime: every millisecond lands in the block an exact division gives, so
// after weeks of uptime no block is skipped or held (a single-precision division, with 64 ms
// between representable values there, jumped over whole blocks and stalled the mixer).
TEST(AudioBlockClock, CountsWholeBlocksExactlyAtAnyUptime) {
  const double alsaBlockMs = 92.87982177734375;  // exactly 1521743 / 16384
  for (int64_t start : {int64_t{0}, int64_t{1100000000}, int64_t{2147000000}}) {
    int previous = zuAudioDevice_Software::BlockIndexAt(static_cast<int>(start), alsaBlockMs);
    int changes = 0;
    for (int64_t ms = start; ms < start + 2000; ms++) {
      const int index = zuAudioDevice_Software::BlockIndexAt(static_cast<int>(ms), alsaBlockMs);
      ASSERT_EQ(index, static_cast<int>(ms * 16384 / 1521743 % 10)) << ms;
      if (index != previous) {
        ASSERT_EQ(index, (previous + 1) % 10) << ms;
        changes++;
      }
      previous = index;
    }
    EXPECT_GE(changes, 21);
  }
  // A block length from a rate the driver chose.
  EXPECT_EQ(zuAudioDevice_Software::BlockIndexAt(2000000000, 4096000.0 / 44103), 2000000000LL * 44103 / 4096000 % 10);
}
