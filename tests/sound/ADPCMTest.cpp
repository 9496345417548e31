// IMA ADPCM blocks: sizes, nibble order, silence, saturation and the quality of a tone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "sound/ADPCM.h"
#include "tests/sound/SoundFixtures.h"

namespace {

// Each block is decoded on its own from its packed bytes, with no state passed from one call to
// the next.
std::vector<int16_t> RoundTrip(const std::vector<int16_t>& pcm) {
  const int n = static_cast<int>(pcm.size());
  std::vector<uint8_t> packed(static_cast<size_t>(ADPCM_CompressedSize(n)));
  ADPCM_Compress(pcm.data(), n, packed.data());
  std::vector<int16_t> out(pcm.size());
  for (int done = 0; done < n; done += ADPCM_BLOCK_SAMPLES) {
    // done is a multiple of the block's samples, so the division is exact: sample 128 is found at
    // byte 68. The last count is cut to what is left, which keeps the decoder inside out.
    ADPCM_DecodeBlock(packed.data() + done / ADPCM_BLOCK_SAMPLES * ADPCM_BLOCK_BYTES, out.data() + done,
                      n - done < ADPCM_BLOCK_SAMPLES ? n - done : ADPCM_BLOCK_SAMPLES);
  }
  return out;
}

TEST(ADPCM, CompressedSizeIsFourBytesABlockAndHalfAByteASample) {
  // Each block has 4 header bytes plus a byte for every two samples, rounded up: 129 samples take
  // 4 + 64 and then 4 + 1, which is 73.
  const struct {
    int samples;
    int bytes;
  } cases[] = {{1, 5}, {2, 5}, {3, 6}, {128, 68}, {129, 73}, {256, 136}, {8192, 4352}};
  for (const auto& c : cases) {
    EXPECT_EQ(ADPCM_CompressedSize(c.samples), c.bytes) << c.samples;
  }
}

TEST(ADPCM, OneSampleBlockIsHeaderAndHighNibble) {
  const int16_t sample = 1000;
  uint8_t block[8];
  // The fill is neither 0 nor a likely code, so an untouched byte or a stale low nibble shows up
  // in the checks.
  std::memset(block, 0xAA, sizeof(block));
  adpcmState_t state = {0, 0};
  ADPCM_EncodeBlock(&sample, block, 1, state);
  EXPECT_EQ(block[0], 0);  // step index, little-endian
  EXPECT_EQ(block[1], 0);
  EXPECT_EQ(block[2], 0);  // predicted sample
  EXPECT_EQ(block[3], 0);
  EXPECT_EQ(block[4] & 0x0F, 0);
  EXPECT_EQ(block[4] >> 4, 7);  // a large positive step: magnitude 7, no sign
  EXPECT_EQ(block[5], 0xAA);    // nothing past the fifth byte
  // The header keeps the state from before the sample, while the caller's state has moved on: code
  // 7 raises the index from 0 to 8.
  EXPECT_EQ(state.index, 8);
}

TEST(ADPCM, SilenceStaysSilentAtIndexZero) {
  std::vector<int16_t> zeros(128, 0);
  uint8_t block[ADPCM_BLOCK_BYTES];
  adpcmState_t state = {0, 0};
  ADPCM_EncodeBlock(zeros.data(), block, 128, state);
  for (int i = 0; i < ADPCM_BLOCK_BYTES; i++) {
    EXPECT_EQ(block[i], 0) << i;
  }
  EXPECT_EQ(state.index, 0);
  EXPECT_EQ(state.valPrev, 0);
  // Filled with 99 so that the zeros compared below must come from the decoder.
  std::vector<int16_t> out(128, 99);
  ADPCM_DecodeBlock(block, out.data(), 128);
  EXPECT_EQ(out, zeros);
}

TEST(ADPCM, FullScaleStepsSaturateWithoutWrapping) {
  std::vector<int16_t> pcm(128, 32767);
  pcm.insert(pcm.end(), 128, -32768);
  const std::vector<int16_t> out = RoundTrip(pcm);
  // The prediction overshoots into the clamps and rings there: a wrap would flip its sign.
  const auto top = std::max_element(out.begin(), out.begin() + 128);
  const auto bottom = std::min_element(out.begin() + 128, out.end());
  EXPECT_EQ(*top, 32767);
  EXPECT_EQ(*bottom, -32768);
  EXPECT_GE(*std::min_element(out.begin(), out.begin() + 128), 0);
  // The first 12 samples of the second block are left out, because the prediction needs several
  // steps to fall from the top to below zero.
  EXPECT_LT(*std::max_element(out.begin() + 140, out.end()), 0);

  // The difference of 767 is small against the largest step and gives code 0, which still adds an
  // eighth of that step, 4095. The sum of 36095 must clamp to 32767.
  adpcmState_t state = {32000, 88};
  uint8_t block[ADPCM_BLOCK_BYTES];
  ADPCM_EncodeBlock(pcm.data(), block, 8, state);
  EXPECT_EQ(state.valPrev, 32767);
}

TEST(ADPCM, DecodingThreeSamplesReadsHighThenLowNibbleThenNextHigh) {
  // Step 7 at index 0: codes 1, 2, 3 add (7 * 3) >> 3, (7 * 5) >> 3 and (7 * 7) >> 3.
  const uint8_t block[ADPCM_BLOCK_BYTES] = {0, 0, 0, 0, 0x12, 0x3F};
  // The fourth value is a guard: the low nibble 0xF of the last byte must not be decoded as a
  // sample.
  int16_t out[4] = {0, 0, 0, 555};
  ADPCM_DecodeBlock(block, out, 3);
  EXPECT_EQ(out[0], 2);
  EXPECT_EQ(out[1], 6);
  EXPECT_EQ(out[2], 12);
  EXPECT_EQ(out[3], 555);
}

TEST(ADPCM, ToneKeepsThirtyDecibelsOfSignalToNoise) {
  const std::vector<int16_t> pcm = soundFixtures::Tone(44100, 1, 44100);
  const std::vector<int16_t> out = RoundTrip(pcm);
  double signal = 0, noise = 0;
  for (size_t i = 0; i < pcm.size(); i++) {
    signal += static_cast<double>(pcm[i]) * pcm[i];
    // The product is taken in double, since the square of a large difference would overflow int.
    noise += static_cast<double>(pcm[i] - out[i]) * (pcm[i] - out[i]);
  }
  EXPECT_GE(10.0 * std::log10(signal / noise), 30.0);
}

}  // namespace
