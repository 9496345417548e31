// The tile encoder's quality search, its error measure, the encoder of YCoCg bytes and the
// block-level single-channel coders.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "renderer/terraintexture/DCTCodec.h"
#include "renderer/terraintexture/DCTQualitySearch.h"

namespace {

// Both the colour and the alpha formulas below depend on this side. The alpha ramp 90 + y ends at
// 217 for y = 127; a side above 166 would carry it past 255 and wrap the byte.
constexpr int SIDE = 128;

// A tile with smooth colour, grain of a given strength and an alpha ramp.
std::vector<uint8_t> GeneratedTile(unsigned seed, int grain) {
  std::vector<uint8_t> img(SIDE * SIDE * 4);
  srand(seed);
  // The two remainders give each seed from 1 to 12 its own pair of frequencies. Seed 5, for
  // example, has fx = 0.03 and fy = 0.10.
  const double fx = 0.03 + 0.02 * (seed % 5), fy = 0.05 + 0.01 * (seed % 7);
  for (int y = 0; y < SIDE; y++) {
    for (int x = 0; x < SIDE; x++) {
      uint8_t* p = &img[(y * SIDE + x) * 4];
      // One grain value is shared by the three colour channels of a pixel, so it moves luma and
      // leaves the colour differences nearly as they were. A grain of 24 gives -12 to 12. A grain
      // of 0 draws no random number at all.
      const int n = grain > 0 ? rand() % (grain + 1) - grain / 2 : 0;
      // The clamp comes before the cast because converting a double outside the byte's range is
      // undefined. With a grain of 40 the red value stays within 20 to 220, so the clamp matters
      // only for stronger grain.
      p[0] = static_cast<uint8_t>(std::min(255.0, std::max(0.0, 120 + 80 * std::sin(x * fx + y * fy) + n)));
      p[1] = static_cast<uint8_t>(std::min(255.0, std::max(0.0, 110 + 60 * std::cos(y * fy) + n)));
      p[2] = static_cast<uint8_t>(std::min(255, std::max(0, 60 + (x + y) / 3 + n)));
      // The left half is opaque and the right half ramps from 90 at the top to 217 at the bottom.
      // The step between them is at x = 64, a multiple of 8 and 16.
      p[3] = static_cast<uint8_t>(x < SIDE / 2 ? 255 : 90 + y);
    }
  }
  return img;
}

// Size is the byte count the search returned. The qualities stand in the order luma, chroma,
// alpha, the same order as the thresholds and the error arrays of this file.
struct SearchResult {
  int size;
  int quality[3];
};

// The coded bytes are dropped on return. A caller keeps the size and the qualities, and reads the
// pass history from the search object it handed in. The size limit reaches only the encoder
// without alpha; with alpha set the argument has no effect.
SearchResult RunSearch(kyDCTQualitySearch& search, const std::vector<uint8_t>& tile, bool alpha, int sizeLimit = 0) {
  std::vector<uint8_t> out(DCT_MaxCodedBytes(SIDE, SIDE)), scratch(SIDE * SIDE * 4);
  SearchResult r;
  r.size = alpha ? search.EncodeYCoCgA(tile.data(), SIDE, SIDE, out.data(), scratch.data(), &r.quality[0],
                                       &r.quality[1], &r.quality[2])
                 : search.EncodeYCoCg(tile.data(), SIDE, SIDE, out.data(), scratch.data(), &r.quality[0],
                                      &r.quality[1], &r.quality[2], sizeLimit);
  return r;
}

// The errors of the tile coded at the given qualities.
void CodedErrors(const std::vector<uint8_t>& tile, const int q[3], bool alpha, int error[3]) {
  // Codes the tile once at fixed qualities and decodes it again, apart from any search, so the
  // errors come from a full round trip and not from what the search recorded about itself.
  kyDCTCodec encoder;
  kyDCTDecoder decoder;
  encoder.SetQuality(q[0], q[1], q[2]);
  // The decoder gets the qualities here and not through the decode call, so these two lines must
  // stay alike or the measured error would include a mismatch between the two sides.
  decoder.SetQuality(q[0], q[1], q[2]);
  std::vector<uint8_t> out(DCT_MaxCodedBytes(SIDE, SIDE)), decoded(SIDE * SIDE * 4);
  int bytes = 0;
  if (alpha) {
    encoder.EncodeYCoCgA(tile.data(), out.data(), SIDE, SIDE, &bytes);
    decoder.DecodeYCoCgA(out.data(), decoded.data(), SIDE, SIDE, bytes);
  } else {
    encoder.EncodeYCoCg(tile.data(), out.data(), SIDE, SIDE, &bytes);
    decoder.DecodeYCoCg(out.data(), decoded.data(), SIDE, SIDE, bytes);
  }
  // The third error is filled in even when the tile was coded without alpha. It says nothing about
  // the codec then, and the caller below skips it.
  R_MeasureYCoCgError(tile.data(), decoded.data(), SIDE, SIDE, &error[0], &error[1], &error[2]);
}

}  // namespace

TEST(DCTQualitySearch, SearchEdgeCases) {
  const std::vector<uint8_t> tile = GeneratedTile(3, 24);
  struct Case {
    const char* what;
    // An error is at least 0 and at most 255, so a threshold of 255 is met by each pass and a
    // threshold of -1 by none. That fixes the path of the search whatever the tile holds.
    int thresholds[3];
    // Zero sets no limit. A limit of one byte overrules the thresholds: although no pass meets -1,
    // the expected quality is the lowest, 50, and not 100.
    int sizeLimit;
    int expectQuality;
    std::vector<int> passQualities;  // empty: not checked
  } cases[] = {
      {"every pass meets", {255, 255, 255}, 0, 50, {50, 50, 50, 50, 50, 50, 50, 50}},
      {"no pass meets", {-1, -1, -1}, 0, 100, {50, 75, 88, 94, 97, 99, 100, 100}},
      {"size limit below every encoding", {-1, -1, -1}, 1, 50, {}},
  };
  for (const Case& c : cases) {
    kyDCTQualitySearch search;
    search.SetErrorThresholds(c.thresholds[0], c.thresholds[1], c.thresholds[2]);
    const SearchResult r = RunSearch(search, tile, false, c.sizeLimit);
    for (int k = 0; k < 3; k++) EXPECT_EQ(r.quality[k], c.expectQuality) << c.what << " channel " << k;
    for (size_t p = 0; p < c.passQualities.size(); p++) {
      // Only the luma quality of each pass is compared with the list; the final qualities are
      // checked for all three channels above.
      EXPECT_EQ(search.LastPasses()[p].quality[0], c.passQualities[p]) << c.what << " pass " << p;
    }
  }
}

TEST(DCTQualitySearch, ReturnsOnlyMeasuredQualitiesThatMetTheirThreshold) {
  // Beside the bisection's untested next step (what the search would return if it stepped once
  // more after the last pass), counted over the same tiles.
  int breaksMeasured[3] = {}, breaksStepped[3] = {}, tiles = 0;
  for (unsigned seed = 1; seed <= 12; seed++) {
    for (const bool alpha : {false, true}) {
      const std::vector<uint8_t> tile = GeneratedTile(seed, static_cast<int>(seed % 4) * 12);
      kyDCTQualitySearch search;
      // Seed 1 asks for 5, 9 and 6. Over the seeds luma runs from 4 to 8 and chroma from 8 to 14.
      // The array on the next line repeats the expressions for the checks, so both must change
      // together.
      search.SetErrorThresholds(4 + static_cast<int>(seed % 5), 8 + static_cast<int>(seed % 7), 6);
      const int thresholds[3] = {4 + static_cast<int>(seed % 5), 8 + static_cast<int>(seed % 7), 6};
      const SearchResult r = RunSearch(search, tile, alpha);
      const dctSearchPass_t* passes = search.LastPasses();
      int stepped[3];
      for (int c = 0; c < 3; c++) {
        bool found = false;
        bool anyMet = false;
        for (int p = 0; p < kyDCTQualitySearch::NUM_PASSES; p++) {
          anyMet |= passes[p].met[c];
          found |= passes[p].met[c] && passes[p].quality[c] == r.quality[c];
        }
        // A channel that met its threshold in some pass must return the quality of such a pass. A
        // channel that never met it must return 100, the top of the range.
        EXPECT_TRUE(anyMet ? found : r.quality[c] == 100) << "seed " << seed << " channel " << c;
        // The step after the last pass, from that pass's outcome.
        int low = 50, high = 100, q = 50;
        for (int p = 0; p < kyDCTQualitySearch::NUM_PASSES; p++) {
          // The quality is taken from the record at each turn, so the replay follows the real
          // passes, and only the step after the last one is computed without having been tried.
          q = passes[p].quality[c];
          if (passes[p].met[c]) {
            high = q;
            // A met threshold lowers the quality towards the last one that failed. With 50 failed
            // and 75 met, the step is (75 - 50 + 1) >> 1 = 13 and the next quality 62.
            q -= (q - low + 1) >> 1;
          } else {
            low = q;
            // Adding one before halving lets the climb reach the top. From 50 the failures lead to
            // 75, 88, 94, 97, 99 and 100; at 99 the step is (100 - 99 + 1) >> 1 = 1, where plain
            // halving would stay at 99.
            q += (high - q + 1) >> 1;
          }
        }
        stepped[c] = q;
      }
      int measured[3], steppedError[3];
      CodedErrors(tile, r.quality, alpha, measured);
      CodedErrors(tile, stepped, alpha, steppedError);
      for (int c = 0; c < (alpha ? 3 : 2); c++) {
        // The comparison adds 0 or 1. These counts go to the printed line only and no expectation
        // reads them.
        breaksMeasured[c] += measured[c] > thresholds[c];
        breaksStepped[c] += steppedError[c] > thresholds[c];
      }
      tiles++;
    }
  }
  std::printf("threshold breaks over %d tiles (luma, chroma, alpha): measured %d %d %d, stepped %d %d %d\n", tiles,
              breaksMeasured[0], breaksMeasured[1], breaksMeasured[2], breaksStepped[0], breaksStepped[1],
              breaksStepped[2]);
}

TEST(DCTQualitySearch, SizeLimitLowersAllThreeQualities) {
  const std::vector<uint8_t> tile = GeneratedTile(5, 40);
  kyDCTQualitySearch search;
  // Thresholds of 0 accept nothing but an exact match, which pushes the unlimited search upwards
  // and leaves room for the limit to lower each quality.
  search.SetErrorThresholds(0, 0, 0);
  const SearchResult unlimited = RunSearch(search, tile, false);
  // Half of the unlimited size is used in place of a fixed byte count, so the limit binds whatever
  // size the encoder reaches on this tile.
  const SearchResult limited = RunSearch(search, tile, false, unlimited.size / 2);
  for (int c = 0; c < 3; c++) EXPECT_LT(limited.quality[c], unlimited.quality[c]) << c;
  EXPECT_LT(limited.size, unlimited.size);
}

TEST(DCTQualitySearch, ErrorMeasureOnKnownPixels) {
  struct Case {
    uint8_t a[4], b[4];
    // Chroma is a single number for both colour differences: a change in U alone and a change in V
    // alone each have to show up in it.
    int luma, chroma, alpha;
  } cases[] = {
      {{10, 20, 30, 40}, {10, 20, 30, 40}, 0, 0, 0},
      // Y = (R + 2G + B + 2) >> 2: 0 against 64.
      {{0, 0, 0, 255}, {64, 64, 64, 255}, 64, 0, 0},
      // Equal Y, U = (2R - 2B + 514) >> 2 of 256 against 1, equal V.
      {{255, 0, 0, 0}, {0, 0, 255, 200}, 0, 255, 200},
      // Equal Y and U, V = (2G - R - B + 514) >> 2 of 256 against 1.
      {{0, 255, 0, 9}, {255, 0, 255, 0}, 0, 255, 9},
      {{0, 0, 0, 0}, {255, 255, 255, 255}, 255, 0, 255},
  };
  for (const Case& c : cases) {
    // No case expects -1, so an output that the measure leaves unwritten fails the comparison.
    int l = -1, ch = -1, al = -1;
    R_MeasureYCoCgError(c.a, c.b, 1, 1, &l, &ch, &al);
    EXPECT_EQ(l, c.luma);
    EXPECT_EQ(ch, c.chroma);
    EXPECT_EQ(al, c.alpha);
  }
  // The maxima over the pixels, whichever pixel holds them.
  const uint8_t a[8] = {0, 0, 0, 0, 100, 100, 100, 100};
  // The first pixel holds the largest luma error, 4, and the second the largest alpha error, 10
  // against 7. A measure that looked at one pixel only would miss one of them.
  const uint8_t b[8] = {4, 4, 4, 7, 100, 100, 100, 90};
  int l, ch, al;
  R_MeasureYCoCgError(a, b, 2, 1, &l, &ch, &al);
  EXPECT_EQ(l, 4);
  EXPECT_EQ(ch, 0);
  EXPECT_EQ(al, 10);
}

TEST(DCTCodec, EncodeFromYCoCgRoundTripsDecodedYCoCg) {
  const int w = 40, h = 24;  // cut macroblocks at both edges
  std::vector<uint8_t> tile(w * h * 4);
  for (int i = 0; i < w * h; i++) {
    tile[i * 4 + 0] = static_cast<uint8_t>(40 + (i * 7) % 170);
    tile[i * 4 + 1] = static_cast<uint8_t>(90 + (i / w) * 3);
    tile[i * 4 + 2] = static_cast<uint8_t>(200 - (i % w) * 2);
    tile[i * 4 + 3] = 255;
  }
  for (const int q : {100, 75}) {
    kyDCTCodec encoder(q, q, q);
    kyDCTDecoder decoder;
    decoder.SetQuality(q, q, q);
    std::vector<uint8_t> coded(DCT_MaxCodedBytes(w, h)), first(w * h * 4), second(w * h * 4);
    int bytes = 0;
    encoder.EncodeYCoCg(tile.data(), coded.data(), w, h, &bytes);
    decoder.DecodeToYCoCg(coded.data(), first.data(), w, h, bytes);
    // The second generation is coded from the decoded YCoCg bytes, so the loss of the first
    // encoding and of the colour conversion is left out of the comparison. The coded buffer can be
    // reused because its first content has already been decoded.
    ASSERT_TRUE(encoder.EncodeFromYCoCg(first.data(), coded.data(), w, h, &bytes));
    decoder.DecodeToYCoCg(coded.data(), second.data(), w, h, bytes);
    int worst = 0;
    for (size_t i = 0; i < first.size(); i++) worst = std::max(worst, std::abs(first[i] - second[i]));
    // Quality 100 keeps only the transform's rounding; 75 its quantisation as well.
    EXPECT_LE(worst, q == 100 ? 1 : 16) << q;
  }
}

TEST(DCTCodec, BlockLevelCodersMatchTheImageCoders) {
  const int w = 20, h = 12;  // blocks cut at the right and bottom
  // The image size rounded up to whole 8 x 8 blocks: three blocks across and two down.
  const int pw = 24, ph = 16;
  std::vector<uint8_t> grey(pw * ph), rgba(pw * ph * 4), reference(pw * ph * 4);
  for (int y = 0; y < ph; y++) {
    for (int x = 0; x < pw; x++) {
      const int sx = std::min(x, w - 1), sy = std::min(y, h - 1);  // repeated edges, as the encoder pads
      grey[y * pw + x] = static_cast<uint8_t>(30 + sx * 9 + sy * 5);
      // Only byte 0 of each four-byte pixel is given a value; the other three stay 0 in both
      // images.
      rgba[(y * pw + x) * 4] = static_cast<uint8_t>(60 + sx * 7 - sy * 2);
      reference[(y * pw + x) * 4] = static_cast<uint8_t>(50 + sx * 6);
    }
  }
  kyDCTCodec encoder(80, 80, 80);
  kyDCTDecoder decoder;
  decoder.SetQuality(80, 80, 80);
  // Image coders over the w x h window, block coders over the padded buffer.
  std::vector<uint8_t> window(w * h), windowRgba(w * h * 4), windowRef(w * h * 4);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      // The image coders take a width and height but no stride, so the window has to be copied out
      // of the padded buffer into tightly packed rows.
      window[y * w + x] = grey[y * pw + x];
      for (int k = 0; k < 4; k++) {
        windowRgba[(y * w + x) * 4 + k] = rgba[(y * pw + x) * 4 + k];
        windowRef[(y * w + x) * 4 + k] = reference[(y * pw + x) * 4 + k];
      }
    }
  std::vector<uint8_t> imageCoded(DCT_MaxCodedBytes(w, h)), blockCoded(DCT_MaxCodedBytes(w, h));
  for (const bool refinement : {false, true}) {
    int imageBytes = 0;
    if (refinement) {
      encoder.EncodeLumaRefinement(windowRgba.data(), windowRef.data(), imageCoded.data(), w, h, &imageBytes);
    } else {
      encoder.EncodeGrey(window.data(), imageCoded.data(), w, h, &imageBytes);
    }
    // The block calls must stand between BeginEncode and FinishEncode, which returns the byte
    // count. The size given is the real 20 x 12, while the loop delivers all six padded blocks,
    // row by row from the left.
    encoder.BeginEncode(blockCoded.data(), w, h);
    for (int by = 0; by < ph; by += 8)
      for (int bx = 0; bx < pw; bx += 8) {
        if (refinement) {
          // The stride is in bytes: 96 for the four-byte pixels here, 24 for the grey ones below.
          encoder.EncodeLumaRefinementBlock(&rgba[(by * pw + bx) * 4], &reference[(by * pw + bx) * 4], pw * 4);
        } else {
          encoder.EncodeGreyBlock(&grey[by * pw + bx], pw);
        }
      }
    const int blockBytes = encoder.FinishEncode();
    ASSERT_EQ(blockBytes, imageBytes) << refinement;
    EXPECT_TRUE(std::equal(imageCoded.begin(), imageCoded.begin() + imageBytes, blockCoded.begin())) << refinement;

    // Decoding: the image decoder's w x h window equals the block decoder's blocks there.
    std::vector<uint8_t> imageOut(refinement ? windowRef : std::vector<uint8_t>(w * h));
    // The refinement decoders are passed no reference image. Their output buffer has to hold it
    // beforehand, so it starts as a copy; the grey output starts at zero.
    std::vector<uint8_t> blockOut(refinement ? reference : std::vector<uint8_t>(pw * ph));
    if (refinement) {
      decoder.DecodeLumaRefinement(imageCoded.data(), imageOut.data(), w, h, imageBytes);
    } else {
      decoder.DecodeGrey(imageCoded.data(), imageOut.data(), w, h, imageBytes);
    }
    decoder.BeginDecode(imageCoded.data(), w, h, imageBytes);
    for (int by = 0; by < ph; by += 8)
      for (int bx = 0; bx < pw; bx += 8) {
        if (refinement) {
          decoder.DecodeLumaRefinementBlock(&blockOut[(by * pw + bx) * 4], pw * 4);
        } else {
          decoder.DecodeGreyBlock(&blockOut[by * pw + bx], pw);
        }
      }
    const int bpp = refinement ? 4 : 1;
    // Rows are 20 pixels apart in one buffer and 24 in the other. The padding that the block
    // decoder also writes lies outside the comparison.
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w * bpp; x++)
        ASSERT_EQ(imageOut[y * w * bpp + x], blockOut[y * pw * bpp + x]) << refinement << " at " << x << "," << y;
  }
}
