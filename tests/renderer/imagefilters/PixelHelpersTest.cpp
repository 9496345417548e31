// Mip chains, box resizing and the colour-space conversions of the tile pipeline.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "renderer/imagefilters/CubeMapFaces.h"
#include "renderer/imagefilters/PixelHelpers.h"

namespace {

std::vector<uint8_t> Random(size_t bytes, unsigned seed) {
  std::vector<uint8_t> v(bytes);
  // A fixed seed makes the noise repeatable, so a failure can be reproduced with the same bytes.
  srand(seed);
  for (uint8_t& b : v) b = static_cast<uint8_t>(rand());
  return v;
}

}  // namespace

TEST(PixelHelpers, MipChainOfATileFillsExactlyItsLevels) {
  // The chain is the sum of the levels from 128 down to 4: 65,536 + 16,384 + 4,096 + 1,024 + 256 +
  // 64 = 87,360 bytes.
  const size_t base = 128 * 128 * 4, chain = 87360;
  std::vector<uint8_t> image = Random(base, 1);
  // The filler marks the levels that are still to be written and 64 guard bytes behind them. After
  // the run the guard must still read 0xCD, while the last level must not.
  image.resize(chain + 64, 0xCD);
  std::vector<uint8_t> fast = image;
  R_GenerateMipChain(image.data(), 7);
  R_GenerateMipChainFast(fast.data(), 7);
  EXPECT_EQ(image, fast);
  EXPECT_TRUE(R_VerifyMipChain(image.data(), 7));
  for (size_t i = chain; i < image.size(); i++) ASSERT_EQ(image[i], 0xCD) << i;
  // Level offsets 65,536 / 81,920 / 86,016 / 87,040 / 87,296: the 4x4 level is the last.
  EXPECT_NE(std::vector<uint8_t>(image.begin() + 87296, image.begin() + chain),
            std::vector<uint8_t>(64, 0xCD));
  // This flips the lowest bit of one channel in the 16 x 16 level, so the verifier has to notice a
  // difference of a single step deep in the chain.
  image[86016 + 5] ^= 1;
  EXPECT_FALSE(R_VerifyMipChain(image.data(), 7));

  // Sides of 2 and 4 are already at or below the last level, so the buffer must read the same
  // afterwards and the verifier must accept it.
  for (int n : {1, 2}) {
    std::vector<uint8_t> small((1 << n) * (1 << n) * 4 + 64, 7);
    R_GenerateMipChain(small.data(), n);
    EXPECT_EQ(small, std::vector<uint8_t>(small.size(), 7));
    EXPECT_TRUE(R_VerifyMipChain(small.data(), n));
  }
  // Averages truncate: 0, 1, 1, 1 gives 0.
  std::vector<uint8_t> eight(8 * 8 * 4 + 4 * 4 * 4, 0);
  eight[4] = eight[32] = eight[36] = 1;  // texels (1,0), (0,1), (1,1)
  R_GenerateMipChain(eight.data(), 3);
  // Byte 256 is the first of the 4 x 4 level. The sum is 3, and 3 >> 2 = 0; rounding to nearest
  // would give 1.
  EXPECT_EQ(eight[8 * 8 * 4], 0);
}

// The four-texel form against the one-texel form on the inputs where carries and rounding show:
// saturated channels, neighbours that differ only in their lowest bits, and random noise.
TEST(PixelHelpers, FastMipChainEqualsTheScalarChain) {
  struct Case {
    const char* name;
    uint8_t (*texel)(int x, int y, int k);
  };
  // The white case has the largest sums, 4 * 255 = 1020, which no longer fit a byte. In the
  // checker each 2 x 2 block holds two 255s and two zeros, so its mean is 510 >> 2 = 127 after
  // truncation. The low-bit case stays within 252 to 255, and the ramp wraps past 255 through the
  // cast.
  const Case cases[] = {
      {"white", [](int, int, int) -> uint8_t { return 255; }},
      {"checker", [](int x, int y, int) -> uint8_t { return ((x ^ y) & 1) ? 255 : 0; }},
      {"low bits", [](int x, int y, int k) -> uint8_t { return static_cast<uint8_t>(252 + ((x + 2 * y + k) & 3)); }},
      {"ramp", [](int x, int y, int k) -> uint8_t { return static_cast<uint8_t>(x * 3 + y * 5 + k * 77); }},
  };
  for (int n : {3, 4, 8}) {
    const int side = 1 << n;
    // Four thirds of the base bounds the whole chain, and 64 bytes follow as a guard. For n = 3
    // that is 341 + 64 = 405 bytes, of which the levels use 256 + 64 = 320. Comparing whole
    // vectors therefore also catches the two forms differing behind the last level.
    const size_t bytes = static_cast<size_t>(side) * side * 4 * 4 / 3 + 64;
    std::vector<std::vector<uint8_t>> images;
    for (const Case& c : cases) {
      std::vector<uint8_t> image(bytes, 0xCD);
      for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++)
          for (int k = 0; k < 4; k++) image[(y * side + x) * 4 + k] = c.texel(x, y, k);
      images.push_back(image);
    }
    std::vector<uint8_t> noise = Random(bytes, 7 + n);
    images.push_back(noise);
    for (size_t i = 0; i < images.size(); i++) {
      std::vector<uint8_t> scalar = images[i], fast = images[i];
      R_GenerateMipChain(scalar.data(), n);
      R_GenerateMipChainFast(fast.data(), n);
      // The noise image is the fifth and has no entry in the case table, hence the bound on i
      // before the name is looked up.
      EXPECT_EQ(scalar, fast) << "n " << n << " " << (i < 4 ? cases[i].name : "noise");
      EXPECT_TRUE(R_VerifyMipChain(fast.data(), n));
    }
  }
}

TEST(PixelHelpers, BoxDownsampleShapes) {
  std::vector<uint8_t> src(8 * 4 * 4);
  for (size_t i = 0; i < src.size(); i++) src[i] = static_cast<uint8_t>(i);
  uint8_t dst[64];
  // A single pixel has nothing left to halve and a zero side has no pixels, so both calls report
  // false.
  EXPECT_FALSE(R_DownsampleBox(src.data(), 1, 1, dst));
  EXPECT_FALSE(R_DownsampleBox(src.data(), 0, 4, dst));
  // A 1 x 8 line: four pixels, each the mean of a pair.
  ASSERT_TRUE(R_DownsampleBox(src.data(), 1, 8, dst));
  // Output pixel i averages source pixels 2i and 2i + 1; for i = 0 that is (0 + 4) >> 1 = 2.
  for (int i = 0; i < 4; i++) EXPECT_EQ(dst[i * 4], (src[i * 8] + src[i * 8 + 4]) >> 1);
  // Width 3: the first two columns of each row pair; the third is ignored.
  ASSERT_TRUE(R_DownsampleBox(src.data(), 3, 4, dst));
  // A row of three pixels is 12 bytes, so the block's second row starts at byte 12: (0 + 4 + 12 +
  // 16) >> 2 = 8. The output is one pixel wide, which puts the next row's result at byte 4.
  EXPECT_EQ(dst[0], (src[0] + src[4] + src[12] + src[16]) >> 2);
  EXPECT_EQ(dst[4], (src[24] + src[28] + src[36] + src[40]) >> 2);
  // 8 x 4 -> 4 x 2, the same as the strided form with a stride of 8.
  uint8_t strided[32];
  ASSERT_TRUE(R_DownsampleBox(src.data(), 8, 4, dst));
  R_DownsampleBoxStrided(src.data(), 8, 4, 8, strided);
  EXPECT_TRUE(std::equal(strided, strided + 32, dst));
  // Byte 17 is the second channel of the first pixel in output row 1. It comes from source rows 2
  // and 3, at bytes 64 and 96: (65 + 69 + 97 + 101) >> 2 = 83.
  EXPECT_EQ(dst[4 * 4 + 1], (src[64 + 1] + src[68 + 1] + src[96 + 1] + src[100 + 1]) >> 2);

  // Bilinear doubling of the top-left 2 x 2 window of a 3 x 3 image.
  uint8_t three[36];
  for (int i = 0; i < 36; i++) three[i] = static_cast<uint8_t>(i * 7);
  uint8_t big[16 * 4];
  // The fourth argument is the source stride in pixels, 3, while the window is only 2 wide.
  R_UpsampleBilinear2x(three, 2, 2, 3, big);
  EXPECT_EQ(big[0], three[0]);
  EXPECT_EQ(big[4], (three[0] + three[4]) >> 1);
  EXPECT_EQ(big[16], (three[0] + three[12]) >> 1);
  EXPECT_EQ(big[20], (three[0] + three[4] + three[12] + three[16]) >> 2);
  // The last output pixel blends source pixels (1,1), (2,1), (1,2) and (2,2), so the filter reads
  // one column and one row beyond the 2 x 2 window. The source must have them.
  EXPECT_EQ(big[3 * 16 + 12], (three[16] + three[20] + three[28] + three[32]) >> 2);
}

TEST(PixelHelpers, ColourConversionsOfKnownPixels) {
  using convert_t = void (*)(uint8_t*, int, int);
  struct Case {
    convert_t convert;
    // The expected bytes follow from integer steps and clamping. For {0, 255, 0}: Y = 0, Co = 127,
    // Cg = -128, so green is 0 - 128, cut to 0; Y - Cg = 128, red is 128 + 127 = 255 and blue is
    // 128 - 127 = 1. In the CoCgAY order alpha moves to byte 2 and Y to byte 3.
    uint8_t in[4], out[4];
  } cases[] = {
      {R_ConvertYCoCgToRGB, {128, 128, 128, 9}, {128, 128, 128, 9}},
      {R_ConvertYCoCgToRGB, {0, 255, 0, 9}, {255, 0, 1, 9}},
      {R_ConvertRGBToYCoCg, {255, 255, 255, 9}, {255, 128, 128, 9}},
      {R_ConvertRGBToYCoCg, {255, 0, 0, 9}, {64, 255, 64, 9}},
      {R_ConvertRGBToYCbCr, {255, 255, 255, 9}, {255, 128, 128, 9}},
      {R_ConvertRGBToYCbCr, {0, 0, 0, 9}, {0, 128, 128, 9}},
      {R_ConvertYCbCrToRGB, {255, 128, 128, 9}, {255, 255, 255, 9}},
      {R_ConvertRGBAToCoCgAY, {255, 0, 0, 9}, {255, 64, 9, 64}},
      {R_ConvertCoCgAYToRGBA, {128, 128, 9, 200}, {200, 200, 200, 9}},
  };
  for (const Case& c : cases) {
    uint8_t p[4] = {c.in[0], c.in[1], c.in[2], c.in[3]};
    c.convert(p, 1, 1);
    // The casts to int make a failure print numbers, since a uint8_t would be streamed as a
    // character.
    for (int k = 0; k < 4; k++) EXPECT_EQ(p[k], c.out[k]) << int(c.in[0]) << "," << int(c.in[1]) << " byte " << k;
  }
}

TEST(PixelHelpers, ColourConversionsRoundTripWithinTheirRounding) {
  const int w = 64, h = 64;
  std::vector<uint8_t> src = Random(w * h * 4, 3);
  struct Case {
    void (*forward)(uint8_t*, int, int);
    void (*back)(uint8_t*, int, int);
    // The largest difference per colour channel that the pair may show after going there and back.
    int bound;
  } cases[] = {{R_ConvertRGBToYCoCg, R_ConvertYCoCgToRGB, 2},
               {R_ConvertRGBAToCoCgAY, R_ConvertCoCgAYToRGBA, 2},
               {R_ConvertRGBToYCbCr, R_ConvertYCbCrToRGB, 3}};
  for (const Case& c : cases) {
    std::vector<uint8_t> p = src;
    c.forward(p.data(), w, h);
    c.back(p.data(), w, h);
    for (size_t i = 0; i < p.size(); i++) {
      if (i % 4 == 3) {
        // In the CoCgAY pair alpha sits in byte 2 between the two calls, so this also checks that
        // it returns to byte 3.
        ASSERT_EQ(p[i], src[i]);  // alpha rides along untouched
      } else {
        ASSERT_LE(std::abs(p[i] - src[i]), c.bound) << i;
      }
    }
  }
  // White and black survive YCoCg exactly.
  uint8_t px[8] = {255, 255, 255, 1, 0, 0, 0, 2};
  R_ConvertRGBToYCoCg(px, 2, 1);
  R_ConvertYCoCgToRGB(px, 2, 1);
  const uint8_t expect[8] = {255, 255, 255, 1, 0, 0, 0, 2};
  EXPECT_TRUE(std::equal(px, px + 8, expect));
}

TEST(PixelHelpers, PackedYCoCg420LayoutAndRoundTrip) {
  const int w = 4, h = 4;
  // Each 2x2 block one colour, so only the chroma means' rounding is lost.
  const uint8_t colours[4][3] = {{200, 30, 40}, {10, 250, 90}, {128, 128, 128}, {0, 0, 255}};
  std::vector<uint8_t> img(w * h * 4);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      // The block index counts two blocks to a row: pixel (3, 1) gives 0 * 2 + 1 = 1, the second
      // colour.
      const uint8_t* c = colours[(y / 2) * 2 + x / 2];
      uint8_t* p = &img[(y * w + x) * 4];
      // Alpha differs in each pixel, but the packed form has no place for it, so the comparison at
      // the end skips byte 3.
      p[0] = c[0], p[1] = c[1], p[2] = c[2], p[3] = static_cast<uint8_t>(x + y * 4);
    }
  std::vector<uint8_t> ycocg = img;
  R_ConvertRGBToYCoCg(ycocg.data(), w, h);
  std::vector<uint8_t> packed = img;
  R_PackYCoCg420(packed.data(), w, h);
  // Block (0,0) at byte 0; block row 1 starts at byte 4 * w * 1 = 16.
  for (int row = 0; row < 2; row++) {
    for (int bx = 0; bx < 2; bx++) {
      // A block is six bytes: four Y values, then Co, then Cg. Block (1,1) starts at 16 + 6 = 22,
      // and its reference is pixel (2, 2) of the converted image, at byte (8 + 2) * 4 = 40. One
      // reference Y serves all four because the block has one colour.
      const uint8_t* b = &packed[row * 16 + bx * 6];
      const uint8_t* ref = &ycocg[((row * 2) * w + bx * 2) * 4];
      for (int i = 0; i < 4; i++) EXPECT_EQ(b[i], ref[0]);
      EXPECT_EQ(b[4], ref[1]);
      EXPECT_EQ(b[5], ref[2]);
    }
  }
  // Unpacking works in place and grows the data back to four bytes a pixel, so the buffer must
  // keep its full w * h * 4 size.
  R_UnpackYCoCg420(packed.data(), w, h);
  for (size_t i = 0; i < img.size(); i++) {
    if (i % 4 != 3) {
      EXPECT_LE(std::abs(packed[i] - img[i]), 2) << i;
    }
  }
}

TEST(CubeMapFaces, FaceTableAndTexelLookup) {
  // Every face's three vectors are orthonormal, and the six directions are the six axes.
  for (int f = 0; f < 6; f++) {
    const float* a = R_GetCubeFaceAxis(f);
    for (int i = 0; i < 3; i++) {
      for (int j = 0; j < 3; j++) {
        const float dot = a[i * 3] * a[j * 3] + a[i * 3 + 1] * a[j * 3 + 1] + a[i * 3 + 2] * a[j * 3 + 2];
        EXPECT_EQ(dot, i == j ? 1.0f : 0.0f) << f;
      }
    }
    // The first vector is the face's direction. f / 2 picks the axis and an odd f the negative
    // side: face 3 has -1 in y.
    EXPECT_EQ(a[f / 2], (f & 1) ? -1.0f : 1.0f);
  }
  // An index outside 0 to 5, here 9, yields the very pointer of face 0.
  EXPECT_EQ(R_GetCubeFaceAxis(9), R_GetCubeFaceAxis(0));
  const float minusX[9] = {-1, 0, 0, 0, 0, -1, 0, 1, 0};
  EXPECT_TRUE(std::equal(minusX, minusX + 9, R_GetCubeFaceAxis(1)));

  const int n = 16;
  std::vector<uint8_t> storage(6 * n * n * 4);
  uint8_t* faces[6];
  // The faces lie 1,024 bytes apart in one block, so the returned address alone tells face, column
  // and row; the texel values play no part.
  for (int f = 0; f < 6; f++) faces[f] = storage.data() + f * n * n * 4;
  // Directions need not be unit length: {0, -2, 0} still lands on the centre texel. Ties go to the
  // x face, as {1, 1, 0} and {1, -1, -1} show, and the latter's position at the far edge is held
  // to 15, the last row and column. A zero vector gives the first texel of face 0.
  struct Case {
    float d[3];
    int face, column, row;
  } cases[] = {
      {{0, 0, -1}, 5, 8, 8},     {{1, 1, 0}, 0, 8, 0},       {{-1, 0, 0}, 1, 8, 8},  {{0, 1, 0}, 2, 8, 8},
      {{0, -2, 0}, 3, 8, 8},     {{0.2f, 0.1f, 1}, 4, 9, 7}, {{1, 0, 0.999f}, 0, 0, 8},
      {{1, -1, -1}, 0, 15, 15},  {{0, 0, 0}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const uint8_t* texel = R_CubeMapTexelForDirection(c.d, n, faces);
    EXPECT_EQ(texel, faces[c.face] + (c.column + c.row * n) * 4) << c.d[0] << "," << c.d[1] << "," << c.d[2];
  }
}

// Whole images go eight pixels a step; each pixel must come out as it does converted on its own
// (the one-pixel loop), over every value of each channel with the others at their extremes and at
// random, and for a pixel count that leaves a tail.
TEST(PixelHelpers, YCoCgImagesConvertAsTheirPixelsOneByOne) {
  std::vector<uint8_t> image;
  for (int v = 0; v < 256; v++) {
    for (const int other : {0, 255, 128}) {
      // The three pixels put v into byte 0, 1 and 2 in turn, so each colour channel runs through
      // its 256 values against fixed neighbours.
      const uint8_t px[3][4] = {{static_cast<uint8_t>(v), static_cast<uint8_t>(other), static_cast<uint8_t>(255 - other), static_cast<uint8_t>(v ^ 0x5A)},
                                {static_cast<uint8_t>(other), static_cast<uint8_t>(v), static_cast<uint8_t>(other), 7},
                                {static_cast<uint8_t>(255 - other), static_cast<uint8_t>(other), static_cast<uint8_t>(v), 200}};
      for (const auto& p : px) image.insert(image.end(), p, p + 4);
    }
  }
  srand(5);
  for (int i = 0; i < 4 * 1003; i++) image.push_back(static_cast<uint8_t>(rand()));
  const int count = static_cast<int>(image.size() / 4);
  // There are 256 * 3 * 3 + 1003 = 3,307 pixels, which leaves 3 after the groups of eight. Without
  // a remainder the tail would go untested.
  ASSERT_NE(count % 8, 0);
  std::vector<uint8_t> whole = image;
  R_ConvertYCoCgToRGB(whole.data(), count, 1);
  for (int i = 0; i < count; i++) {
    uint8_t one[4] = {image[i * 4], image[i * 4 + 1], image[i * 4 + 2], image[i * 4 + 3]};
    R_ConvertYCoCgToRGB(one, 1, 1);
    for (int c = 0; c < 4; c++) ASSERT_EQ(whole[i * 4 + c], one[c]) << "pixel " << i << " channel " << c;
  }
}
