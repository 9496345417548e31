// The reference two-times resampling filters: kernel values at a step edge, border handling,
// windows inside larger images, and the formula-weight forms against the table forms.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "renderer/imagefilters/Resample2x.h"
#include "renderer/imagefilters/Upsample2xWide.h"

namespace {

std::vector<uint8_t> Random(int w, int h, unsigned seed) {
  std::vector<uint8_t> img(static_cast<size_t>(w) * h * 4);
  srand(seed);
  for (uint8_t& b : img) b = static_cast<uint8_t>(rand());
  return img;
}

}  // namespace

TEST(Resample2x, StepEdgeUndershootsAndOvershootsAreCut) {
  // 8 x 2 image, columns 0..3 black and 4..7 white, in all four channels.
  std::vector<uint8_t> src(8 * 2 * 4);
  for (int y = 0; y < 2; y++)
    for (int x = 0; x < 8; x++)
      for (int c = 0; c < 4; c++) src[(y * 8 + x) * 4 + c] = x < 4 ? 0 : 255;
  struct Case {
    int kernel;
    int expect[16];
  } cases[] = {
      {0, {0, 0, 0, 0, 0, 0, 0, 57, 197, 255, 255, 255, 255, 255, 255, 255}},
      {1, {0, 0, 0, 0, 0, 0, 0, 44, 210, 255, 255, 255, 255, 255, 255, 255}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> dst(16 * 4 * 4, 0xCD);
    R_Upsample2x(src.data(), 8, 2, 8, dst.data(), c.kernel);
    for (int y = 0; y < 4; y++)
      for (int x = 0; x < 16; x++)
        for (int ch = 0; ch < 4; ch++) ASSERT_EQ(dst[(y * 16 + x) * 4 + ch], c.expect[x]) << c.kernel << " x " << x;
  }
}

TEST(Resample2x, UniformImagesAndSinglePixels) {
  std::vector<uint8_t> grey(6 * 5 * 4, 201), white(6 * 5 * 4, 255);
  std::vector<uint8_t> dst(12 * 10 * 4);
  R_Upsample2x(grey.data(), 6, 5, 6, dst.data(), 0);
  EXPECT_EQ(dst, std::vector<uint8_t>(dst.size(), 201));
  // Kernel 1's single-precision taps do not sum to exactly one: truncation may lose a level.
  R_Upsample2x(white.data(), 6, 5, 6, dst.data(), 1);
  for (uint8_t v : dst) ASSERT_GE(v, 254);
  // Any kernel number but 1 is kernel 0.
  std::vector<uint8_t> src = Random(6, 5, 1), a(dst.size()), b(dst.size());
  R_Upsample2x(src.data(), 6, 5, 6, a.data(), 0);
  R_Upsample2x(src.data(), 6, 5, 6, b.data(), 7);
  EXPECT_EQ(a, b);

  const uint8_t pixel[4] = {10, 20, 30, 40};
  uint8_t four[16];
  R_Upsample2x(pixel, 1, 1, 1, four, 0);
  for (int i = 0; i < 16; i++) EXPECT_EQ(four[i], pixel[i % 4]);
  // Nothing is written for empty sizes.
  uint8_t untouched[4] = {1, 2, 3, 4};
  R_Upsample2x(pixel, 0, 3, 1, untouched, 0);
  R_Downsample2x(pixel, 2, 1, 2, untouched, 0);
  EXPECT_EQ(untouched[0], 1);
}

TEST(Resample2x, QuadrantOfAParentTileReadsNothingOutsideItsWindow) {
  // The tile pipeline's call: one 64 x 64 quadrant of a 128 x 128 tile, stride 128.
  std::vector<uint8_t> parent = Random(128, 128, 2);
  const size_t offset = 1 * 32768 + 1 * 256;  // the bottom-right quadrant
  std::vector<uint8_t> quadrant(64 * 64 * 4);
  for (int y = 0; y < 64; y++)
    std::copy_n(&parent[offset + y * 512], 256, &quadrant[y * 256]);
  std::vector<uint8_t> fromParent(128 * 128 * 4, 0xCD), fromCopy(128 * 128 * 4);
  R_Upsample2x(parent.data() + offset, 64, 64, 128, fromParent.data(), 1);
  R_Upsample2x(quadrant.data(), 64, 64, 64, fromCopy.data(), 1);
  EXPECT_EQ(fromParent, fromCopy);
  // The other three quadrants can change freely.
  for (int y = 0; y < 128; y++)
    for (int x = 0; x < 128; x++)
      if (y < 64 || x < 64) std::fill_n(&parent[(y * 128 + x) * 4], 4, static_cast<uint8_t>(x ^ y));
  R_Upsample2x(parent.data() + offset, 64, 64, 128, fromParent.data(), 1);
  EXPECT_EQ(fromParent, fromCopy);
}

TEST(Resample2x, FormulaWeightFormsMatchTheTableForms) {
  const struct {
    int w, h;
  } sizes[] = {{1, 1}, {3, 2}, {8, 8}, {13, 6}};
  for (const auto& s : sizes) {
    std::vector<uint8_t> src = Random(s.w, s.h, s.w * 31 + s.h);
    std::vector<uint8_t> a(s.w * s.h * 16), b(s.w * s.h * 16);
    R_Upsample2x(src.data(), s.w, s.h, s.w, a.data(), 0);
    R_Upsample2xBicubic(src.data(), s.w, s.h, b.data());
    EXPECT_EQ(a, b) << s.w << "x" << s.h;
  }
  const struct {
    int w, h;
  } even[] = {{2, 2}, {8, 6}, {14, 9}};
  for (const auto& s : even) {
    std::vector<uint8_t> src = Random(s.w, s.h, s.w * 7 + s.h);
    std::vector<uint8_t> a((s.w / 2) * (s.h / 2) * 4), b(a.size());
    R_Downsample2x(src.data(), s.w, s.h, s.w, a.data(), 0);
    R_Downsample2xCubic(src.data(), s.w, s.h, b.data());
    EXPECT_EQ(a, b) << s.w << "x" << s.h;
  }
}

TEST(Resample2x, HalvingUsesClampedRowsAndItsKernels) {
  // 4 x 3 source with rows 0, 32 and 64: one output row from rows 0, 0, 1, 2.
  std::vector<uint8_t> src(4 * 3 * 4);
  for (int y = 0; y < 3; y++) std::fill_n(&src[y * 16], 16, static_cast<uint8_t>(32 * y));
  std::vector<uint8_t> dst(2 * 4 * 2, 0xCD);
  R_Downsample2x(src.data(), 4, 3, 4, dst.data(), 0);
  for (int i = 0; i < 8; i++) EXPECT_EQ(dst[i], 17);  // (16 * 0 + 15 * 32 + 64) / 32
  EXPECT_EQ(dst[8], 0xCD);                            // a single row
  // Kernel 1 weighs even and odd outputs differently: a symmetric ramp becomes asymmetric.
  std::vector<uint8_t> ramp(8 * 2 * 4);
  for (int y = 0; y < 2; y++)
    for (int x = 0; x < 8; x++) std::fill_n(&ramp[(y * 8 + x) * 4], 4, static_cast<uint8_t>(x * 30));
  std::vector<uint8_t> half(4 * 4);
  R_Downsample2x(ramp.data(), 8, 2, 8, half.data(), 1);
  // x = 1 (odd phase): sources 1..4 weighted 0.034, 0.547, 0.391, 0.028 -> 72.4.
  EXPECT_EQ(half[4], 72);
  R_Downsample2x(ramp.data(), 8, 2, 8, half.data(), 0);
  EXPECT_EQ(half[4], 75);
}

// The 256-bit loops regroup the sums; they must give the 128-bit loops' bytes for both kernels, on
// noise, on hard 0/255 stripes (the clamps at both ends) and on windows inside wider rows.
TEST(Resample2x, WideLoopsGiveTheNarrowLoopsBytes) {
  if (!R_Upsample2xWideAvailable()) GTEST_SKIP() << "no 256-bit loops on this processor";
  const struct {
    int w, h, stride;
    bool stripes;
  } cases[] = {{1, 1, 1, false}, {2, 3, 2, false}, {5, 7, 9, false}, {13, 4, 13, true}, {64, 64, 128, false}, {64, 64, 64, true}};
  for (const auto& c : cases) {
    std::vector<uint8_t> src = Random(c.stride, c.h, static_cast<unsigned>(c.w * 17 + c.h));
    if (c.stripes) {
      for (size_t i = 0; i < src.size(); i++) src[i] = ((i / 4) % 3) ? 255 : 0;
    }
    for (const int kernel : {0, 1}) {
      std::vector<uint8_t> wide(static_cast<size_t>(c.w) * c.h * 16, 7), narrow(wide.size(), 9);
      R_Upsample2x(src.data(), c.w, c.h, c.stride, wide.data(), kernel);
      R_Upsample2xSSE2(src.data(), c.w, c.h, c.stride, narrow.data(), kernel);
      EXPECT_EQ(wide, narrow) << c.w << "x" << c.h << " kernel " << kernel;
    }
  }
}
