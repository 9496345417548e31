// Pixel operations: mip-map halving, resampling, flips, transposition, blends and border fills.
#include <gtest/gtest.h>

#include <vector>

#include "corelib/memory/Heap.h"
#include "renderer/image/process/ImageProcess.h"
#include "tests/renderer/image/ImageFixtures.h"
#include "tests/renderer/image/ImageTestEnv.h"

using kyImageFixtures::Pattern;
using kyImageFixtures::Picture;

namespace {

std::vector<unsigned char> Take(unsigned char* p, size_t texels) {
  std::vector<unsigned char> v(p, p + texels * 4);
  Mem_Free(p);
  return v;
}

}  // namespace

TEST(ImageProcess, MipMapAveragesBlocksRoundingDown) {
  kyImageTestEnv env;
  const Picture p = Pattern(6, 4);
  const std::vector<unsigned char> half = Take(R_MipMap(p.rgba.data(), 6, 4, false), 6);
  for (int y = 0; y < 2; y++) {
    for (int x = 0; x < 3; x++) {
      for (int c = 0; c < 4; c++) {
        const int sum = p.At(2 * x, 2 * y)[c] + p.At(2 * x + 1, 2 * y)[c] + p.At(2 * x, 2 * y + 1)[c] +
                        p.At(2 * x + 1, 2 * y + 1)[c];
        EXPECT_EQ(half[(y * 3 + x) * 4 + c], sum / 4) << x << "," << y << "," << c;
      }
    }
  }
  // A side of 1 stays 1 and pairs are averaged along the other side.
  const Picture column = Pattern(1, 4);
  const std::vector<unsigned char> pair = Take(R_MipMap(column.rgba.data(), 1, 4, false), 2);
  EXPECT_EQ(pair[4], (column.At(0, 2)[0] + column.At(0, 3)[0]) / 2);
  const Picture row = Pattern(4, 1);
  const std::vector<unsigned char> rowPair = Take(R_MipMap(row.rgba.data(), 4, 1, false), 2);
  EXPECT_EQ(rowPair[7], (row.At(2, 0)[3] + row.At(3, 0)[3]) / 2);
}

TEST(ImageProcess, MipMapPreservedBorderTakesTheFirstTexel) {
  kyImageTestEnv env;
  const Picture p = Pattern(8, 8);
  const std::vector<unsigned char> half = Take(R_MipMap(p.rgba.data(), 8, 8, true), 16);
  for (int i = 0; i < 16; i++) {
    const int x = i % 4;
    const int y = i / 4;
    if (x == 0 || y == 0 || x == 3 || y == 3) {
      EXPECT_TRUE(std::equal(&half[i * 4], &half[i * 4] + 4, p.At(0, 0))) << i;
    }
  }
  EXPECT_FALSE(std::equal(&half[5 * 4], &half[5 * 4] + 4, p.At(0, 0)));
}

TEST(ImageProcess, MipMapOfNothingIsFatal) {
  kyImageTestEnv env;
  unsigned char texel[4] = {};
  EXPECT_THROW(R_MipMap(texel, 1, 1, false), kyTestFatalError);
  EXPECT_THROW(R_MipMap(texel, 0, 4, false), kyTestFatalError);
  ASSERT_EQ(kyTestEnv::common.fatalErrors.size(), 2u);
  EXPECT_EQ(kyTestEnv::common.fatalErrors[0], "R_MipMap called with size 1,1");
}

TEST(ImageProcess, MipMap3DAveragesEightTexels) {
  kyImageTestEnv env;
  const Picture p = Pattern(4, 4 * 2);  // 4 x 4 x 2 slices
  const std::vector<unsigned char> half = Take(R_MipMap3D(p.rgba.data(), 4, 4, 2, false), 4);
  int sum = 0;
  for (int z = 0; z < 2; z++) {
    for (int y = 0; y < 2; y++) {
      for (int x = 0; x < 2; x++) {
        sum += p.At(x, z * 4 + y)[1];
      }
    }
  }
  EXPECT_EQ(half[1], sum / 8);
}

TEST(ImageProcess, ResampleKeepsUniformColourAndLimitsSides) {
  kyImageTestEnv env;
  Picture p = Pattern(3, 5);
  for (size_t i = 0; i < p.rgba.size(); i += 4) {
    p.rgba[i] = 10, p.rgba[i + 1] = 20, p.rgba[i + 2] = 30, p.rgba[i + 3] = 40;
  }
  const std::vector<unsigned char> out = Take(R_ResampleTexture(p.rgba.data(), 3, 5, 8, 2), 16);
  for (size_t i = 0; i < out.size(); i += 4) {
    EXPECT_EQ(out[i], 10);
    EXPECT_EQ(out[i + 3], 40);
  }
  // Doubling samples each source texel at both quarter points: the texel itself.
  const Picture q = Pattern(2, 2);
  const std::vector<unsigned char> doubled = Take(R_ResampleTexture(q.rgba.data(), 2, 2, 4, 4), 16);
  EXPECT_TRUE(std::equal(&doubled[(1 * 4 + 2) * 4], &doubled[(1 * 4 + 2) * 4] + 4, q.At(1, 0)));
  const Picture wide = Pattern(8192, 1);
  // Asked for 8192 texels, it makes 4096 that still span the whole source.
  const std::vector<unsigned char> limited = Take(R_ResampleTexture(wide.rgba.data(), 8192, 1, 8192, 1), 4096);
  EXPECT_EQ(limited[4095 * 4], (2 * wide.At(8190, 0)[0] + 2 * wide.At(8191, 0)[0]) >> 2);
}

TEST(ImageProcess, FlipsAndTransposeMoveTexels) {
  const Picture p = Pattern(3, 3);
  Picture h = p, v = p, t = p;
  R_HorizontalFlip(h.rgba.data(), 3, 3);
  R_VerticalFlip(v.rgba.data(), 3, 3);
  R_TransposeImage(t.rgba.data(), 3);
  for (int y = 0; y < 3; y++) {
    for (int x = 0; x < 3; x++) {
      EXPECT_TRUE(std::equal(h.At(x, y), h.At(x, y) + 4, p.At(2 - x, y)));
      EXPECT_TRUE(std::equal(v.At(x, y), v.At(x, y) + 4, p.At(x, 2 - y)));
      EXPECT_TRUE(std::equal(t.At(x, y), t.At(x, y) + 4, p.At(y, x)));
    }
  }
}

TEST(ImageProcess, BlendsAndFills) {
  unsigned char texels[8] = {0, 100, 200, 255, 255, 255, 255, 0};
  const unsigned char colour[4] = {255, 0, 51, 255};
  R_BlendColourOver(texels, 2, colour, 51);
  const unsigned char over[8] = {51, 80, 170, 255, 255, 204, 214, 51};
  EXPECT_TRUE(std::equal(texels, texels + 8, over));
  const unsigned char factors[4] = {255, 0, 128, 0};
  R_BlendColourPerChannel(texels, 2, colour, factors);
  EXPECT_EQ(texels[0], 255);
  EXPECT_EQ(texels[1], 80);
  EXPECT_EQ(texels[2], (51 * 128 + 170 * 127) / 255);
  R_SetAlphaChannel(texels, 2, 7);
  EXPECT_EQ(texels[3], 7);
  EXPECT_EQ(texels[7], 7);

  Picture p = Pattern(4, 3);
  const Picture before = p;
  const unsigned char fill[4] = {1, 2, 3, 4};
  R_FillBorderTexels(p.rgba.data(), 4, 3, fill);
  for (int y = 0; y < 3; y++) {
    for (int x = 0; x < 4; x++) {
      const bool border = x == 0 || y == 0 || x == 3 || y == 2;
      EXPECT_TRUE(std::equal(p.At(x, y), p.At(x, y) + 4, border ? fill : before.At(x, y))) << x << "," << y;
    }
  }
}
