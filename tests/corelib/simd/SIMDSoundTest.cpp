// The generic processor's up-sampling, ramped mixing and conversion to 16-bit samples.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "corelib/simd/SIMD_Generic.h"

namespace {

// Feeds small made-up inputs to a generic processor and compares the output exactly with expected
// values. Up-sampling writes into buffers prefilled with a marker value, so a write past the
// expected end shows as a lost marker. The mixers add to what the buffer already holds, so they
// are checked against a plain scalar loop that starts from a copy of the same buffer, with the
// wide mixers switched on and off. The last step clamps mixed values to 16-bit samples.
constexpr float kCanary = -777.0f;

class SIMDSound : public ::testing::Test {
protected:
  kySIMD_Generic simd;
};

TEST_F(SIMDSound, UpSamplingRepeatsFramesAndWritesExactlyTheirCount) {
  const short pcm[4] = {100, -200, 300, -400};
  struct Case {
    // The count is in samples over all channels, not frames: 22050 Hz stereo with count 4 is two
    // frames, each written twice, which gives eight values. At 48000 Hz nothing is written.
    int rate, channels, count;
    std::vector<float> want;
  } cases[] = {
      {11025, 1, 3, {100, 100, 100, 100, -200, -200, -200, -200, 300, 300, 300, 300}},
      {22050, 2, 4, {100, -200, 100, -200, 300, -400, 300, -400}},
      {22050, 1, 2, {100, 100, -200, -200}},
      {11025, 2, 2, {100, -200, 100, -200, 100, -200, 100, -200}},
      {44100, 2, 3, {100, -200, 300}},
      {48000, 1, 4, {}},
  };
  for (const Case& c : cases) {
    std::vector<float> out(20, kCanary);
    simd.UpSamplePCMTo44kHz(out.data(), pcm, c.count, c.rate, c.channels);
    for (size_t i = 0; i < out.size(); i++) {
      EXPECT_EQ(out[i], i < c.want.size() ? c.want[i] : kCanary) << c.rate << "/" << c.channels << " " << i;
    }
  }

  const float left[3] = {0.5f, -1.0f, 0.25f}, right[3] = {-0.5f, 1.0f, 0.0f};
  // OGG input has one array per channel, while the output is interleaved and scaled by 32768, so
  // 0.5f becomes 16384.
  const float* ogg[2] = {left, right};
  std::vector<float> out(12, kCanary);
  simd.UpSampleOGGTo44kHz(out.data(), ogg, 5, 44100, 2);  // two frames
  // 1.0f gives 32768, one above the largest short: up-sampling does not clamp, that is left to
  // MixedSoundToSamples.
  const float want[5] = {16384, -16384, -32768, 32768, kCanary};
  for (int i = 0; i < 5; i++) EXPECT_EQ(out[i], want[i]) << i;
  std::fill(out.begin(), out.end(), kCanary);
  simd.UpSampleOGGTo44kHz(out.data(), ogg, 2, 22050, 1);
  const float mono[5] = {16384, 16384, -32768, -32768, kCanary};
  for (int i = 0; i < 5; i++) EXPECT_EQ(out[i], mono[i]) << i;
  // Past four frames the mono frames go four at a time, then one at a time.
  const float ramp[7] = {0.5f, -0.25f, 0.125f, 1.0f, -1.0f, 0.75f, -0.5f};
  const float* rampChannels[1] = {ramp};
  std::vector<float> wide(16, kCanary);
  simd.UpSampleOGGTo44kHz(wide.data(), rampChannels, 7, 22050, 1);
  for (int i = 0; i < 14; i++) EXPECT_EQ(wide[i], ramp[i / 2] * 32768.0f) << i;
  EXPECT_EQ(wide[14], kCanary);
  std::fill(out.begin(), out.end(), kCanary);
  simd.UpSampleOGGTo44kHz(out.data(), ogg, 2, 11025, 2);
  const float st[9] = {16384, -16384, 16384, -16384, 16384, -16384, 16384, -16384, kCanary};
  for (int i = 0; i < 9; i++) EXPECT_EQ(out[i], st[i]) << i;
  std::fill(out.begin(), out.end(), kCanary);
  simd.UpSampleOGGTo44kHz(out.data(), ogg, 3, 8000, 1);
  EXPECT_EQ(out[0], kCanary);
}

typedef void (kySIMDProcessor::*mixer_t)(float*, const float*, const int, const float*, const float*);

// Tells the reference loop how one mixer routes its data; it reads just the first "speakers"
// entries of both arrays. In FourStereo, output channel 2 has volumeIndex 4 and input 0, so it
// takes the left sample at volume 4. The four-speaker mixers skip volumes 2 and 3.
struct MixerCase {
  const char* name;
  mixer_t op;
  int speakers;
  bool stereo;
  int volumeIndex[8];  // per output channel
  int input[8];        // 0 left/mono, 1 right
};

const MixerCase kMixers[] = {
    {"TwoMono", &kySIMDProcessor::MixSoundTwoSpeakerMono, 2, false, {0, 1}, {0, 0}},
    {"TwoStereo", &kySIMDProcessor::MixSoundTwoSpeakerStereo, 2, true, {0, 1}, {0, 1}},
    {"FourMono", &kySIMDProcessor::MixSoundFourSpeakerMono, 4, false, {0, 1, 4, 5}, {0, 0, 0, 0}},
    {"FourStereo", &kySIMDProcessor::MixSoundFourSpeakerStereo, 4, true, {0, 1, 4, 5}, {0, 1, 0, 1}},
    {"SixMono", &kySIMDProcessor::MixSoundSixSpeakerMono, 6, false, {0, 1, 2, 3, 4, 5}, {0, 0, 0, 0, 0, 0}},
    {"SixStereo", &kySIMDProcessor::MixSoundSixSpeakerStereo, 6, true, {0, 1, 2, 3, 4, 5}, {0, 1, 0, 0, 0, 1}},
    {"EightMono", &kySIMDProcessor::MixSoundEightSpeakerMono, 8, false, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 0, 0, 0, 0, 0, 0, 0}},
    {"EightStereo", &kySIMDProcessor::MixSoundEightSpeakerStereo, 8, true, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 0, 0, 0, 1, 0, 1}},
};

TEST_F(SIMDSound, MixersRampEachSpeakerAndMixFullBlocks) {
  const int F = MIXER_BLOCK_FRAMES;
  std::vector<float> samples(2 * F);
  // Negative zeros in the samples and the mix: the sum keeps the sign of zero as a scalar loop does.
  for (int i = 0; i < 2 * F; i++) samples[i] = (i % 11) ? static_cast<float>((i * 37) % 2001 - 1000) : -0.0f;
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  struct Volumes {
    const char* name;
    float start[8], end[8];
  } volumes[] = {
      // Distinct per speaker index (2 and 3 too, so a wrong index shows); exact ramps through zero.
      {"wide", {0.0f, 0.5f, -9.0f, -9.5f, 0.25f, 1.0f, 0.75f, -0.5f}, {1.0f, 0.5f, 9.0f, 9.5f, -0.25f, 0.0f, 0.125f, 0.5f}},
      // Ordinary ramps whose steps round, up and down, through several powers of two.
      {"rounding", {0.1f, 0.9f, 0.3f, 0.7f, 0.05f, 0.6f, 0.33f, 1.7f}, {0.9f, 0.1f, 0.65f, 0.2f, 0.55f, 0.01f, 0.77f, 0.3f}},
      // Steady volumes, negative zero among them, and ramps too small to move some lanes at all.
      {"steady", {-0.0f, 0.3f, 0.3f, 1.0f, 1.0f, 0.0f, 0.7f, 1e-30f},
       {-0.0f, 0.3f, 0.30000001f, 1.0000001f, 1.0f, 1e-30f, 0.7f, 1e-30f}},
      // Non-finite volumes only in some lanes: their neighbours keep the finite result.
      {"non-finite", {inf, 0.5f, nan, 0.25f, 0.1f, -inf, 0.9f, 0.0f}, {inf, 0.25f, 1.0f, nan, 0.2f, 1.0f, 0.9f, 1e-38f}},
  };
  for (bool wide : {true, false}) {
    // The setting is static and outlives this test, so the previous value is kept and put back
    // after the pass.
    const bool was = kySIMD_Generic::UseWideMixers(wide);
    for (const Volumes& vol : volumes) {
      for (const MixerCase& m : kMixers) {
        const int S = m.speakers;
        std::vector<float> mix(S * F + 4);
        // The mix starts with non-zero contents, so a mixer that overwrites instead of adding
        // fails. Four markers follow the last frame.
        for (size_t i = 0; i < mix.size(); i++) mix[i] = (i < static_cast<size_t>(S * F)) ? ((i % 7) ? 0.5f * (i % 7) : -0.0f) : kCanary;
        std::vector<float> want(mix);
        for (int c = 0; c < S; c++) {
          const int k = m.volumeIndex[c];
          // The factor is 1 / 4096, one step per frame: a ramp from 0.25 to -0.25 moves by
          // -0.0001220703125 each time.
          const float inc = (vol.end[k] - vol.start[k]) * 0.000244140625f;
          float v = vol.start[k];
          for (int i = 0; i < F; i++) {
            const float s = m.stereo ? samples[2 * i + m.input[c]] : samples[i];
            // For FourStereo channel 2, frame 3 adds samples[6] * v to want[14].
            want[i * S + c] += s * v;
            // The volume grows by repeated addition, not as start + i * inc, because the two can
            // round differently and the comparison below is bit for bit.
            v += inc;
          }
        }
        // The count argument is not read: a block is always 4096 frames.
        (simd.*m.op)(mix.data(), samples.data(), 100, vol.start, vol.end);
        for (size_t i = 0; i < mix.size(); i++) {
          // Bits are compared because == takes 0.0f and -0.0f as equal and a NaN as unequal to
          // itself; both kinds of value occur here.
          ASSERT_EQ(kyMath::FloatToBits(mix[i]), kyMath::FloatToBits(want[i])) << m.name << " " << vol.name << (wide ? " wide" : "") << " value " << i;
        }
      }
    }
    kySIMD_Generic::UseWideMixers(was);
  }
}

TEST_F(SIMDSound, RampFromZeroToOneEndsOneStepShort) {
  const int F = MIXER_BLOCK_FRAMES;
  std::vector<float> samples(F, 1000.0f), mix(2 * F, 0.0f);
  const float start[8] = {0, 2, 0, 0, 0, 0, 0, 0}, end[8] = {1, 2, 0, 0, 0, 0, 0, 0};
  simd.MixSoundTwoSpeakerMono(mix.data(), samples.data(), F, start, end);
  EXPECT_EQ(mix[0], 0.0f);
  // The volume steps after a frame is mixed, so frame 4095 has had 4095 steps of 1 / 4096 and
  // plays at 0.999755859375. The end volume is not reached inside the block.
  EXPECT_EQ(mix[2 * 4095], 1000.0f * 0.999755859375f);
  EXPECT_EQ(mix[1], 2000.0f);
  EXPECT_EQ(mix[2 * 4095 + 1], 2000.0f);
}

TEST_F(SIMDSound, MixedSoundToSamplesClampsAndTruncates) {
  const float in[9] = {40000.0f, -40000.0f, 32767.5f, -32768.5f, 1.9f, -0.7f, 32766.9f,
                       std::numeric_limits<float>::quiet_NaN(), 5.0f};
  // Fractions are cut towards zero, so -0.7f gives 0 and not -1, and a NaN becomes 0. The ninth
  // value is the untouched prefill, since the count passed is 8.
  const short want[9] = {32767, -32768, 32767, -32768, 1, 0, 32766, 0, 0x5555};
  short out[9];
  std::fill(out, out + 9, 0x5555);
  simd.MixedSoundToSamples(out, in, 8);
  for (int i = 0; i < 9; i++) EXPECT_EQ(out[i], want[i]) << i;
}

}  // namespace
