// Channels mixed into the block: a sound started on an emitter reaches the 16-bit output, pitch
// reads the truncated indexes, speaker gains for two to eight speakers, masks and clipping, the
// first block without a ramp, looping entries and the amplitude read from the samples.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sound/SoundCVars.h"
#include "sound/SoundCache.h"
#include "sound/SoundShader.h"
#include "sound/SoundSystemLocal.h"
#include "sound/SoundWorldLocal.h"
#include "tests/sound/SoundDeclTestEnv.h"
#include "tests/sound/SoundFileTestEnv.h"

extern kyCVar timescale;

namespace {

using namespace soundFixtures;

// Sample values equal to their interleaved index, so a value read back names where it came from.
std::vector<int16_t> Ramp(int values) {
  std::vector<int16_t> out(static_cast<size_t>(values));
  for (int i = 0; i < values; i++) out[static_cast<size_t>(i)] = static_cast<int16_t>(i);
  return out;
}

std::vector<int16_t> Constant(int frames, int16_t value) { return std::vector<int16_t>(static_cast<size_t>(frames), value); }

constexpr float M = 1.0f / 0.0254f;  // game units per metre

class SoundMix : public SoundDeclTest {
protected:
  SoundMix() {
    for (kyCVar* c : {&s_useOcclusion, &s_earSeperationAlgo, &s_clipVolumes, &s_showPurgedSounds, &s_constantAmplitude,
                      &s_globalFraction, &s_subFraction, &s_dotbias2, &s_dotbias4, &s_dotbias6, &s_dotbias8, &s_minVolume2,
                      &s_minVolume4, &s_minVolume6, &s_minVolume8, &s_esa1_minVolume, &s_esa1_maxWindow,
                      &s_spatializationDecay, &timescale}) {
      env.Use(*c);
    }
    decls.AddFile("s/ramp.wav", Wave(1, 44100, Ramp(20000)));
    decls.AddFile("s/ramp2.wav", Wave(2, 44100, Ramp(20000)));
    decls.AddFile("s/tone.wav", Wave(1, 44100, Tone(44100, 1, 44100)));
    for (int i = 1; i <= 3; i++) {
      decls.AddFile("s/dc" + std::to_string(i) + ".wav", Wave(1, 44100, Constant(1000, static_cast<int16_t>(1000 * i))));
    }
    world = static_cast<kySoundWorldLocal*>(soundSystemLocal.AllocSoundWorld(nullptr));
    emitter = static_cast<kySoundEmitterLocal*>(world->AllocSoundEmitter());
  }
  ~SoundMix() override {
    soundSystemLocal.SetPlayingSoundWorld(nullptr);
    soundSystemLocal.FreeSoundWorld(world);
  }
  // Starts the shader on a fresh channel of an emitter heard by another listener at a position (units).
  kySoundChannel* Start(const std::string& body, const kyVec3& origin = kyVec3(0, 0, 0), int flags = 0) {
    emitter->StopSound(0);
    kySoundParms parms = {};
    parms.knownArea = -1;
    emitter->UpdateEmitter(origin, 1, &parms);
    EXPECT_GT(emitter->StartSound(Shader("m" + std::to_string(shaders++), body), 0, 0, 0.0f, flags), 0);
    emitter->Spatialize(world->listenerPos, 0, nullptr);
    kySoundChannel* channel = emitter->ActiveChannels()[0];
    channel->lastVolume = 1.0f;
    return channel;
  }
  // One block of the channel alone, as its first block.
  std::vector<float> MixAlone(kySoundChannel* channel, int speakers) {
    std::vector<float> mix(static_cast<size_t>(SOUND_BLOCK_FRAMES * speakers));
    channel->start44kHzTime = 12288;
    channel->Mix(emitter, 12288, speakers, mix.data());
    return mix;
  }

  kySoundWorldLocal* world = nullptr;
  kySoundEmitterLocal* emitter = nullptr;
  int shaders = 0;
};

TEST_F(SoundMix, AnEmittersSoundReachesTheOutputBlock) {
  soundSystemLocal.SetPlayingSoundWorld(world);
  const std::vector<int16_t> tone = Tone(44100, 1, 44100);
  // Heard by its own listener: unpanned, at s_globalFraction on both speakers.
  emitter->StartSound(Shader("tone", "s/tone.wav"), 1, 1, 0.0f, SSF_GLOBAL);
  soundSystemLocal.AsyncUpdate(0);
  float peak = 0.0f;
  for (int f = 0; f < SOUND_BLOCK_FRAMES; f++) {
    const float want = tone[static_cast<size_t>(f)] * 0.8f;
    ASSERT_NEAR(device.output[2 * f], want, 1.0f) << f;
    ASSERT_EQ(device.output[2 * f + 1], device.output[2 * f]) << f;
    peak = std::max(peak, static_cast<float>(device.output[2 * f]));
  }
  EXPECT_NEAR(peak, 16383 * 0.8f, 2.0f);

  // The next block goes on in the sample, where the first left off.
  device.clockBlock++;
  soundSystemLocal.AsyncUpdate(0);
  EXPECT_NEAR(device.output[0], tone[SOUND_BLOCK_FRAMES] * 0.8f, 1.0f);

  // Another listener's emitter to the left, 3 m away: louder on the left speaker.
  emitter->StopSound(0);
  kySoundParms parms = {};
  parms.knownArea = -1;
  emitter->UpdateEmitter(kyVec3(0, 3 * M, 0), 1, &parms);
  emitter->StartSound(Shader("far", "minDistance 1 maxDistance 10 s/tone.wav"), 1, 1, 0.0f, 0);
  device.clockBlock++;
  soundSystemLocal.AsyncUpdate(0);
  int left = 0, right = 0;
  for (int f = 0; f < SOUND_BLOCK_FRAMES; f++) {
    left = std::max(left, static_cast<int>(device.output[2 * f]));
    right = std::max(right, static_cast<int>(device.output[2 * f + 1]));
  }
  // Volume 1 - (3 - 1) / 9; left (1.1 + 1) / 2.1, right the 0.25 floor.
  const float volume = 1.0f - 2.0f / 9.0f;
  // The distance is measured to within 0.2 %.
  EXPECT_NEAR(left, 16383 * volume * 1.0f, 16383 * 0.002f);
  EXPECT_NEAR(right, 16383 * volume * 0.25f, 16383 * 0.002f);
}

// A stereo frame is read whole: both values of frame (int)(i * pitch), so a pitch that lands
// between frames never hands a left value to the right speaker.
TEST_F(SoundMix, PitchReadsTruncatedIndexes) {
  const struct {
    const char* file;
    float pitch;
  } cases[] = {{"s/ramp.wav", 2.0f}, {"s/ramp.wav", 0.5f}, {"s/ramp.wav", 1.5f}, {"s/ramp2.wav", 2.0f}, {"s/ramp2.wav", 0.5f},
               {"s/ramp2.wav", 1.5f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.pitch));
    kySoundChannel* channel = Start(c.file, kyVec3(0, 0, 0), SSF_GLOBAL);
    channel->currentPitch = c.pitch;
    const std::vector<float> mix = MixAlone(channel, 2);
    const bool stereo = std::string(c.file) == "s/ramp2.wav";
    for (int i = 0; i < SOUND_BLOCK_FRAMES; i++) {
      const int frame = static_cast<int>(i * c.pitch);
      const int l = stereo ? 2 * frame : frame;
      const int r = stereo ? 2 * frame + 1 : l;
      ASSERT_FLOAT_EQ(mix[static_cast<size_t>(2 * i)], l * 0.8f) << i;
      ASSERT_FLOAT_EQ(mix[static_cast<size_t>(2 * i + 1)], r * 0.8f) << i;
    }
  }
}

TEST_F(SoundMix, SpeakerGainsFollowTheDirectionToTheListener) {
  const float k = 0.70700002f;
  const struct {
    int speakers;
    int esa;
    kyVec3 origin;     // units; the listener looks down +x with +y to its left
    float minDistance;
    float gains[8];
  } cases[] = {
      // Straight ahead, outside minDistance: the bias alone.
      {2, 0, kyVec3(10 * M, 0, 0), 1, {1.1f / 2.1f, 1.1f / 2.1f}},
      // Half way inside minDistance: the denominator moves half way to the decay.
      {2, 0, kyVec3(0.5f * M, 0, 0), 1, {1.1f / 2.55f, 1.1f / 2.55f}},
      // Hard left: the right speaker at its floor.
      {2, 0, kyVec3(0, 10 * M, 0), 1, {2.1f / 2.1f, 0.25f}},
      {2, 1, kyVec3(0, 10 * M, 0), 1, {1.0f, 0.15f}},
      {2, 1, kyVec3(10 * M, 0, 0), 1, {0.15f + 0.85f * 0.5f / 0.6f, 0.15f + 0.85f * 0.5f / 0.6f}},
      {4, 0, kyVec3(0, 10 * M, 0), 1, {(k + 0.9f) / 1.9f, (0.9f - k) / 1.9f, 0, 0, (k + 0.9f) / 1.9f, (0.9f - k) / 1.9f}},
      {6, 0, kyVec3(10 * M, 0, 0), 1,
       {(k + 0.8f) / 1.8f, (k + 0.8f) / 1.8f, (k + 0.8f) / 1.8f, 0.75f, (0.8f - k) / 1.8f, (0.8f - k) / 1.8f}},
      {8, 0, kyVec3(0, -10 * M, 0), 1,
       {0, (k + 0.7f) / 1.7f, 0.7f / 1.7f, 0.75f, 0, (k + 0.7f) / 1.7f, 0, (k + 0.7f) / 1.7f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.speakers) + " speakers, algorithm " + std::to_string(c.esa) + ", y " +
                 std::to_string(c.origin.y));
    s_earSeperationAlgo.SetInteger(c.esa);
    kySoundChannel* channel = Start("minDistance " + std::to_string(c.minDistance) + " maxDistance 100 s/tone.wav", c.origin);
    float gains[8];
    channel->ComputeGains(*emitter, c.speakers, gains);
    // The near ratio comes from a distance measured to within 0.2 %.
    for (int s = 0; s < 8; s++) EXPECT_NEAR(gains[s], c.gains[s], 5e-4f) << "speaker " << s;
  }
}

TEST_F(SoundMix, MasksClippingAndUnpannedSounds) {
  const struct {
    const char* body;
    int flags;
    float volume;
    int speakers;
    float gains[8];
  } cases[] = {
      {"mask_center s/tone.wav", SSF_GLOBAL, 1, 2, {0, 0, 0.8f}},
      {"mask_center s/tone.wav", SSF_GLOBAL, 1, 6, {0, 0, 0.8f}},
      {"mask_left mask_lfe s/tone.wav", SSF_GLOBAL, 1, 6, {0.8f, 0, 0, 0.75f}},
      {"s/tone.wav", SSF_GLOBAL, 4, 2, {1, 1, 1, 1, 1, 1, 1, 1}},
      {"unclamped s/tone.wav", SSF_GLOBAL, 4, 2, {3.2f, 3.2f, 3.2f, 3.0f, 3.2f, 3.2f, 3.2f, 3.2f}},
      // A stereo sample to the left is not panned.
      {"minDistance 1 maxDistance 100 s/ramp2.wav", 0, 1, 2, {0.8f, 0.8f, 0.8f, 0.75f, 0.8f, 0.8f, 0.8f, 0.8f}},
      {"omnidirectional minDistance 1 maxDistance 100 s/tone.wav", 0, 1, 2, {0.8f, 0.8f, 0.8f, 0.75f, 0.8f, 0.8f, 0.8f, 0.8f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.body) + " on " + std::to_string(c.speakers));
    kySoundChannel* channel = Start(c.body, kyVec3(0, 10 * M, 0), c.flags);
    channel->lastVolume = c.volume;
    float gains[8];
    channel->ComputeGains(*emitter, c.speakers, gains);
    for (int s = 0; s < 8; s++) EXPECT_NEAR(gains[s], c.gains[s], 1e-5f) << "speaker " << s;
  }
  // The silent mask adds nothing to the block.
  const std::vector<float> mix = MixAlone(Start("mask_center s/tone.wav", kyVec3(0, 0, 0), SSF_GLOBAL), 4);
  for (float v : mix) ASSERT_EQ(v, 0.0f);
}

TEST_F(SoundMix, OnlyTheFirstBlockStartsAtItsFinalGains) {
  kySoundChannel* channel = Start("s/dc3.wav", kyVec3(0, 0, 0), SSF_GLOBAL);
  std::vector<float> mix = MixAlone(channel, 2);
  EXPECT_FLOAT_EQ(mix[0], 3000 * 0.8f);
  EXPECT_FLOAT_EQ(mix[999 * 2], 3000 * 0.8f);
  EXPECT_EQ(mix[1000 * 2], 0.0f) << "past the end of a sound that does not loop";

  // A later block ramps from the gains of the last one; the volume halved.
  std::fill(mix.begin(), mix.end(), 0.0f);
  channel->lastVolume = 0.5f;
  channel->Mix(emitter, 12288 + SOUND_BLOCK_FRAMES, 2, mix.data());
  EXPECT_FLOAT_EQ(mix[0], 3000 * 0.8f);
  EXPECT_NEAR(mix[998 * 2], 3000 * (0.8f - 0.4f * 998 / 4096), 0.2f);
}

TEST_F(SoundMix, LoopsRepeatTheirEntryOrDrawANewOneAtEachWrap) {
  std::vector<float> out(8192 + 8);
  // Which entry each 1000-sample stretch came from, after the first sample.
  auto entries = [&]() {
    std::string seen;
    for (int i = 1000; i < 8000; i += 1000) seen += static_cast<char>('0' + static_cast<int>(out[static_cast<size_t>(i)]) / 1000);
    return seen;
  };
  Start("looping s/dc1.wav s/dc2.wav s/dc3.wav")->GatherSamples(0, 8192, out.data());
  EXPECT_EQ(out[0], 1000.0f);
  EXPECT_EQ(entries(), "1111111");

  kySoundChannel* channel = Start("looping randomize s/dc1.wav s/dc2.wav s/dc3.wav");
  channel->GatherSamples(0, 8192, out.data());
  EXPECT_NE(entries().find_first_not_of(entries()[0]), std::string::npos) << "one entry every time: " << entries();

  // A purged entry ends the block in silence, said under s_showPurgedSounds.
  channel = Start("looping s/dc1.wav s/dc2.wav");
  channel->entryIndex = 1;
  channel->soundShader->GetEntry(1)->PurgeSoundSample();
  s_showPurgedSounds.SetBool(true);
  channel->GatherSamples(0, 4096, out.data());
  EXPECT_EQ(out[999], 1000.0f);
  EXPECT_EQ(out[1000], 0.0f);
  EXPECT_EQ(out[4095], 0.0f);
  EXPECT_NE(kyTestEnv::common.printed.find("^1Tried to play a purged sample: 's/dc2.wav'\n"), std::string::npos);

  // Silence before the start, then the sample.
  Start("s/dc2.wav")->GatherSamples(-10, 20, out.data());
  EXPECT_EQ(out[9], 0.0f);
  EXPECT_EQ(out[10], 2000.0f);
}

TEST_F(SoundMix, AmplitudeIsReadFromTheSamplesWithoutATable) {
  s_constantAmplitude.SetFloat(-1.0f);
  kySoundChannel* channel = Start("s/tone.wav", kyVec3(0, 0, 0), SSF_GLOBAL);
  EXPECT_EQ(world->GetEmitterAmplitude(emitter, channel->start44kHzTime - 600, nullptr, 0, false), 0.0f)
      << "before the start the channel is silent";
  // A half-scale tone swings over the full 32766: atan(1) / (pi / 4).
  EXPECT_NEAR(world->GetEmitterAmplitude(emitter, channel->start44kHzTime + 100, nullptr, 0, false), 1.0f, 1e-3f);
  EXPECT_EQ(world->GetEmitterAmplitude(emitter, channel->start44kHzTime + 50000, nullptr, 0, false), 0.0f)
      << "after the end";
}

}  // namespace
