// Pixel operations: mip-map halving, resampling, flips, transposition, blends and border fills.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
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
  const std::vector<unsigned char> out = Take(R_ResampleImage(p.rgba.data(), 3, 5, 8, 2), 16);
  for (size_t i = 0; i < out.size(); i += 4) {
    EXPECT_EQ(out[i], 10);
    EXPECT_EQ(out[i + 3], 40);
  }
  // Doubling samples each source texel at both quarter points: the texel itself.
  const Picture q = Pattern(2, 2);
  const std::vector<unsigned char> doubled = Take(R_ResampleImage(q.rgba.data(), 2, 2, 4, 4), 16);
  EXPECT_TRUE(std::equal(&doubled[(1 * 4 + 2) * 4], &doubled[(1 * 4 + 2) * 4] + 4, q.At(1, 0)));
  const Picture wide = Pattern(8192, 1);
  // Asked for 8192 texels, it makes 4096 that still span the whole source.
  const std::vector<unsigned char> limited = Take(R_ResampleImage(wide.rgba.data(), 8192, 1, 8192, 1), 4096);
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
  R_BlendImageWithColor(texels, 2, colour, 51);
  const unsigned char over[8] = {51, 80, 170, 255, 255, 204, 214, 51};
  EXPECT_TRUE(std::equal(texels, texels + 8, over));
  const unsigned char factors[4] = {255, 0, 128, 0};
  R_BlendImagePerChannel(texels, 2, colour, factors);
  EXPECT_EQ(texels[0], 255);
  EXPECT_EQ(texels[1], 80);
  EXPECT_EQ(texels[2], (51 * 128 + 170 * 127) / 255);
  R_SetImageAlpha(texels, 2, 7);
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

TEST(ImageProcess, MipMapSmallShapes) {
  kyImageTestEnv env;
  // 2 x 1 gives one texel, the rounded-down mean.
  const unsigned char two[8] = {10, 21, 255, 0, 11, 20, 254, 3};
  EXPECT_EQ(Take(R_MipMap(two, 2, 1, false), 1), (std::vector<unsigned char>{10, 20, 254, 1}));
  // 4 x 4 with the border kept: all four texels are the first input texel.
  const Picture p = Pattern(4, 4);
  const std::vector<unsigned char> border = Take(R_MipMap(p.rgba.data(), 4, 4, true), 4);
  for (int i = 0; i < 4; i++) EXPECT_TRUE(std::equal(&border[i * 4], &border[i * 4] + 4, p.At(0, 0))) << i;
}

TEST(ImageProcess, MipMap3DHalvesEverySideAndKeepsTheBorderShell) {
  kyImageTestEnv env;
  // 2 x 2 x 2 into one texel: alpha is the mean of the eight alphas like every other channel.
  std::vector<unsigned char> cube(8 * 4);
  for (int i = 0; i < 8; i++) cube[i * 4 + 0] = 8, cube[i * 4 + 1] = 0, cube[i * 4 + 2] = 255, cube[i * 4 + 3] = 10 * i;
  EXPECT_EQ(Take(R_MipMap3D(cube.data(), 2, 2, 2, false), 1), (std::vector<unsigned char>{8, 0, 255, 35}));
  // Depth 1 is the 2D mip map.
  const Picture p = Pattern(4, 2);
  EXPECT_EQ(Take(R_MipMap3D(p.rgba.data(), 4, 2, 1, false), 2), Take(R_MipMap(p.rgba.data(), 4, 2, false), 2));
  // 6 x 6 x 6 into 3 x 3 x 3 with the border: only the centre texel of the middle slice is averaged.
  const Picture volume = Pattern(6, 36);
  const std::vector<unsigned char> shell = Take(R_MipMap3D(volume.rgba.data(), 6, 6, 6, true), 27);
  for (int i = 0; i < 27; i++) {
    if (i == 13) continue;
    EXPECT_TRUE(std::equal(&shell[i * 4], &shell[i * 4] + 4, volume.At(0, 0))) << i;
  }
  EXPECT_FALSE(std::equal(&shell[13 * 4], &shell[13 * 4] + 4, volume.At(0, 0)));
  // A volume with a side of 1 cannot halve.
  EXPECT_THROW(R_MipMap3D(cube.data(), 1, 2, 2, false), kyTestFatalError);
  EXPECT_EQ(kyTestEnv::common.fatalErrors.back(), "R_MipMap3D called with size 1,2,2");
}

TEST(ImageProcess, PointSampleCopiesAtTheSameSizeAndSamplesRowsAQuarterIn) {
  const Picture p = Pattern(5, 3);
  EXPECT_EQ(Take(R_PointSampleImage(p.rgba.data(), 5, 3, 5, 3), 15), p.rgba);
  // 4 rows into 2: rows 0 and 2 (1.25 x 2 truncates to 2); 4 columns into 3: 0, 1, 2.
  const Picture q = Pattern(4, 4);
  const std::vector<unsigned char> out = Take(R_PointSampleImage(q.rgba.data(), 4, 4, 3, 2), 6);
  const int rows[2] = {0, 2};
  for (int y = 0; y < 2; y++) {
    for (int x = 0; x < 3; x++) EXPECT_TRUE(std::equal(&out[(y * 3 + x) * 4], &out[(y * 3 + x) * 4] + 4, q.At(x, rows[y])));
  }
}

TEST(ImageProcess, NormalDivergenceToAlpha) {
  // A flat map: every neighbour agrees.
  std::vector<unsigned char> flat;
  for (int i = 0; i < 16; i++) flat.insert(flat.end(), {128, 128, 255, 9});
  R_NormalDivergenceToAlpha(flat.data(), 4, 4);
  for (int i = 0; i < 16; i++) {
    EXPECT_EQ(flat[i * 4 + 3], 255) << i;
    EXPECT_EQ(flat[i * 4 + 2], 255) << i;
  }
  // Columns alternating +x and -x: every texel has neighbours pointing the other way.
  std::vector<unsigned char> ridges;
  for (int y = 0; y < 4; y++) {
    for (int x = 0; x < 4; x++) ridges.insert(ridges.end(), {static_cast<unsigned char>(x % 2 ? 1 : 255), 128, 128, 9});
  }
  R_NormalDivergenceToAlpha(ridges.data(), 4, 4);
  for (int i = 0; i < 16; i++) EXPECT_EQ(ridges[i * 4 + 3], 0) << i;
  // Neighbours tilted by 45 degrees in one direction give 255 x cos 45, truncated.
  std::vector<unsigned char> tilt;
  for (int y = 0; y < 2; y++) {
    for (int x = 0; x < 2; x++) {
      tilt.insert(tilt.end(), {static_cast<unsigned char>(x ? 218 : 128), 128, static_cast<unsigned char>(x ? 218 : 255), 0});
    }
  }
  R_NormalDivergenceToAlpha(tilt.data(), 2, 2);
  EXPECT_NEAR(tilt[3], 180, 1);
}

TEST(ImageProcess, MipMapWithAlphaMinKeepsTheLeastAlpha) {
  kyImageTestEnv env;
  std::vector<unsigned char> map;
  for (int i = 0; i < 16; i++) map.insert(map.end(), {128, 128, 255, static_cast<unsigned char>(200 - i)});
  const std::vector<unsigned char> half = Take(R_MipMapWithAlphaMin(map.data(), 4, 4), 4);
  for (int i = 0; i < 4; i++) {
    EXPECT_NEAR(half[i * 4 + 0], 128, 1) << i;
    EXPECT_EQ(half[i * 4 + 2], 255) << i;
  }
  // Texel (0, 0) sees the wrapped neighbourhood, reaching texel 15 (alpha 185).
  EXPECT_EQ(half[3], 185);
  unsigned char one[4] = {};
  EXPECT_THROW(R_MipMapWithAlphaMin(one, 1, 1), kyTestFatalError);
  EXPECT_EQ(kyTestEnv::common.fatalErrors.back(), "R_MipMapWithAlphaMin called with size 1,1");
}

TEST(ImageProcess, VirtualTextureTilesEveryLevelWithPaddedBorders) {
  kyImageTestEnv env;
  const Picture p = Pattern(512, 256);
  for (bool clamp : {false, true}) {
    R_MakeVirtualTexture("vt/test.vt", 128, 4, p.rgba.data(), 512, 256, clamp);
    ASSERT_TRUE(env.files.Has("vt/test.vt"));
    const std::string& data = env.files.Data("vt/test.vt");
    ASSERT_EQ(data.size(), 739860u);
    int32_t header[5];
    std::memcpy(header, data.data(), 20);
    EXPECT_EQ(std::vector<int32_t>(header, header + 5), (std::vector<int32_t>{2, 512, 256, 4, 128}));
    const size_t side = 136;
    auto tileTexel = [&](int tile, int u, int v) {
      return reinterpret_cast<const unsigned char*>(data.data()) + 20 + tile * side * side * 4 + (v * side + u) * 4;
    };
    // Tile 0's inner texel (4, 4) is image texel (0, 0); tile 5 (row 1, column 1) starts at (128, 128).
    EXPECT_TRUE(std::equal(tileTexel(0, 4, 4), tileTexel(0, 4, 4) + 4, p.At(0, 0)));
    EXPECT_TRUE(std::equal(tileTexel(5, 10, 7), tileTexel(5, 10, 7) + 4, p.At(134, 131)));
    // The top-left border texel of tile 0 lies at (-4, -4): the far corner, or the edge repeated.
    const unsigned char* corner = clamp ? p.At(0, 0) : p.At(508, 252);
    EXPECT_TRUE(std::equal(tileTexel(0, 0, 0), tileTexel(0, 0, 0) + 4, corner)) << clamp;
    // Level 1 (tiles 8 and 9) is the mip map of level 0.
    const std::vector<unsigned char> level1 = Take(R_MipMap(p.rgba.data(), 512, 256, clamp), 256 * 128);
    EXPECT_TRUE(std::equal(tileTexel(9, 4, 4), tileTexel(9, 4, 4) + 4, &level1[(0 * 256 + 128) * 4]));
  }
  // Sizes are checked before any file is opened.
  EXPECT_THROW(R_MakeVirtualTexture("vt/bad.vt", 128, 4, p.rgba.data(), 500, 256, false), kyException);
  EXPECT_THROW(R_MakeVirtualTexture("vt/bad.vt", 1024, 4, p.rgba.data(), 512, 256, false), kyException);
  EXPECT_FALSE(env.files.Has("vt/bad.vt"));
}
