// The exhaustive and farthest-pair DXT encoders: progress lines, search order ties, the farthest
// pair's swap rule, exact-error index choice, and the streams of thin mip levels (shared with the
// bounding-box encoders).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "renderer/terraintexture/DXTCodec.h"
#include "tests/support/TestDoubles.h"

namespace {

// Pixels of a narrow colour range, so the exhaustive search stays quick.
std::vector<uint8_t> NarrowImage(int w, int h, unsigned seed) {
  std::vector<uint8_t> img(static_cast<size_t>(w) * h * 4);
  srand(seed);
  for (int i = 0; i < w * h; i++) {
    img[i * 4 + 0] = static_cast<uint8_t>(100 + rand() % 24);
    img[i * 4 + 1] = static_cast<uint8_t>(60 + rand() % 20);
    img[i * 4 + 2] = static_cast<uint8_t>(30 + rand() % 16);
    img[i * 4 + 3] = static_cast<uint8_t>(rand());
  }
  return img;
}

// Squared RGB error of a decoded DXT1 block stream against the source (published decoding).
long StreamError(const std::vector<uint8_t>& src, const uint8_t* stream, int w, int h) {
  std::vector<uint8_t> decoded(src.size());
  kyDXTCodec codec;
  codec.DecodeDXT1(stream, decoded.data(), w, h);
  long sum = 0;
  for (size_t i = 0; i < src.size(); i++) {
    if (i % 4 != 3) sum += (src[i] - decoded[i]) * (src[i] - decoded[i]);
  }
  return sum;
}

}  // namespace

TEST(DXTCodecSearch, ExhaustiveEncodersPrintTheirProgress) {
  struct Case {
    int w, h;
    const char* printed;
  } cases[] = {{8, 8, "\r  0%\r 25%\r 50%\r 75%\r100%\n"}, {2, 2, ""}, {4, 4, "\r  0%\r100%\n"}, {6, 4, ""}};
  for (const Case& c : cases) {
    for (const bool five : {false, true}) {
      const std::vector<uint8_t> img = NarrowImage(c.w, c.h, 5);
      std::vector<uint8_t> out(256);
      kyDXTCodec codec;
      int bytes = 0;
      kyTestEnv::common.printed.clear();
      if (five) {
        codec.EncodeDXT5Exhaustive(img.data(), out.data(), c.w, c.h, bytes);
      } else {
        codec.EncodeDXT1Exhaustive(img.data(), out.data(), c.w, c.h, bytes);
      }
      EXPECT_EQ(kyTestEnv::common.printed, c.printed) << c.w << "x" << c.h;
    }
  }
}

TEST(DXTCodecSearch, SearchFindsTheLeastErrorAndKeepsTheFirstTie) {
  // Brute force over the widened box in the search's order (red a up, red b down, green, blue),
  // without the separation rule, which a uniform block does not use.
  for (const int grey : {0, 100, 131, 255}) {
    uint8_t pixels[64];
    for (int i = 0; i < 16; i++) {
      pixels[i * 4] = static_cast<uint8_t>(grey);
      pixels[i * 4 + 1] = static_cast<uint8_t>(255 - grey);
      pixels[i * 4 + 2] = static_cast<uint8_t>(grey / 2);
      pixels[i * 4 + 3] = 255;
    }
    const int q[3] = {grey >> 3, (255 - grey) >> 2, (grey / 2) >> 3};
    const int top[3] = {31, 63, 31};
    int lo[3], hi[3];
    for (int c = 0; c < 3; c++) {
      lo[c] = q[c] > 0 ? q[c] - 1 : 0;
      hi[c] = q[c] < top[c] ? q[c] + 1 : top[c];
    }
    int best = 1 << 30, first = -1, second = -1;
    for (int ra = lo[0]; ra <= hi[0]; ra++)
      for (int rb = hi[0]; rb >= lo[0]; rb--)
        for (int ga = lo[1]; ga <= hi[1]; ga++)
          for (int gb = hi[1]; gb >= lo[1]; gb--)
            for (int ba = lo[2]; ba <= hi[2]; ba++)
              for (int bb = hi[2]; bb >= lo[2]; bb--) {
                const int a = (ra << 11) | (ga << 5) | ba, b = (rb << 11) | (gb << 5) | bb;
                const int e = std::min(kyDXTCodec::ColorBlockError(pixels, b, a, 1 << 30),
                                       kyDXTCodec::ColorBlockError(pixels, a, b, 1 << 30));
                if (e < best) best = e, first = a, second = b;
              }
    uint8_t p[4], r[4];
    kyDXTCodec::SearchColorEndpoints(pixels, p, r, false);
    const int found0 = ((p[0] >> 3) << 11) | ((p[1] >> 2) << 5) | (p[2] >> 3);
    const int found1 = ((r[0] >> 3) << 11) | ((r[1] >> 2) << 5) | (r[2] >> 3);
    EXPECT_EQ(found0, first) << grey;
    EXPECT_EQ(found1, second) << grey;
    EXPECT_EQ(std::min(kyDXTCodec::ColorBlockError(pixels, found0, found1, 1 << 30),
                       kyDXTCodec::ColorBlockError(pixels, found1, found0, 1 << 30)),
              best);
  }
}

TEST(DXTCodecSearch, FarthestPairSwapsByRed) {
  struct Case {
    uint8_t x[4], y[4];
    bool swapped;
  } cases[] = {
      {{10, 200, 30, 7}, {90, 0, 0, 250}, false},
      {{90, 0, 0, 7}, {10, 200, 30, 250}, true},
      {{50, 0, 0, 1}, {50, 255, 255, 2}, false},  // equal red: no swap
  };
  for (const Case& c : cases) {
    uint8_t pixels[64];
    for (int i = 0; i < 16; i++) std::memcpy(pixels + i * 4, i == 0 || i % 3 ? c.x : c.y, 4);
    uint8_t a[4], b[4];
    kyDXTCodec::FindFarthestPair(pixels, a, b);
    const uint8_t* expectA = c.swapped ? c.y : c.x;
    const uint8_t* expectB = c.swapped ? c.x : c.y;
    EXPECT_EQ(0, std::memcmp(a, expectA, 3));
    EXPECT_EQ(0, std::memcmp(b, expectB, 3));
    // The alphas follow their own pair and do not swap.
    EXPECT_EQ(a[3], c.x[3]);
    EXPECT_EQ(b[3], c.y[3]);
  }
}

TEST(DXTCodecSearch, IndicesByExactErrorTieToTheLowerIndex) {
  // Pixels halfway between two palette entries go to the lower index.
  uint8_t pixels[64] = {};
  for (int i = 0; i < 16; i++) pixels[i * 4 + 3] = static_cast<uint8_t>(i < 8 ? 101 : 113);
  uint8_t indices[6];
  // Palette of (114, 100): 114, 100, 112, 110, ..., 102; 101 lies between entries 1 and 7, 113
  // between entries 0 and 2.
  const int error = kyDXTCodec::FindAlphaIndices(pixels, 114, 100, indices);
  EXPECT_EQ(error, 16);
  uint64_t bits = 0;
  for (int i = 0; i < 6; i++) bits |= static_cast<uint64_t>(indices[i]) << (8 * i);
  for (int i = 0; i < 16; i++) EXPECT_EQ((bits >> (3 * i)) & 7, i < 8 ? 1u : 0u) << i;
  uint32_t word = 0;
  for (int i = 0; i < 16; i++) pixels[i * 4] = pixels[i * 4 + 1] = pixels[i * 4 + 2] = 0;
  EXPECT_EQ(kyDXTCodec::FindColorIndices(pixels, 0, 0, word), 0);
  EXPECT_EQ(word, 0u);
}

TEST(DXTCodecSearch, ExhaustiveBlocksBeatTheCheaperEncoders) {
  const int w = 16, h = 8;
  const std::vector<uint8_t> img = NarrowImage(w, h, 11);
  std::vector<uint8_t> exhaustive(64), farthest(64), box(64);
  kyDXTCodec codec;
  int bytes = 0;
  ASSERT_TRUE(codec.EncodeDXT1Exhaustive(img.data(), exhaustive.data(), w, h, bytes));
  EXPECT_EQ(bytes, 64);
  ASSERT_TRUE(codec.EncodeDXT1FarthestPair(img.data(), farthest.data(), w, h, bytes));
  ASSERT_TRUE(codec.EncodeDXT1BoundingBox(img.data(), box.data(), w, h, bytes));
  const long e = StreamError(img, exhaustive.data(), w, h);
  EXPECT_LE(e, StreamError(img, farthest.data(), w, h));
  EXPECT_LE(e, StreamError(img, box.data(), w, h));
  EXPECT_FALSE(codec.EncodeDXT5FarthestPair(img.data(), farthest.data(), 6, 8, bytes));
}

TEST(DXTCodecSearch, ThinLevelsGetABlockPerCell) {
  // An 8 x 2 level has two cells: one block each, the last row repeated; a single cell below four
  // pixels stays one solid block of the first pixel.
  struct Case {
    int w, h, blocks;
  } cases[] = {{8, 2, 2}, {2, 8, 2}, {16, 1, 4}, {4, 2, 1}, {2, 2, 1}};
  using encoder_t = bool (kyDXTCodec::*)(const uint8_t*, uint8_t*, int, int, int&);
  const struct {
    encoder_t encode;
    int blockBytes;
  } encoders[] = {{&kyDXTCodec::EncodeDXT1BoundingBox, 8}, {&kyDXTCodec::EncodeDXT5BoundingBox, 16},
                  {&kyDXTCodec::EncodeATI2BoundingBox, 16}, {&kyDXTCodec::EncodeDXT1Exhaustive, 8},
                  {&kyDXTCodec::EncodeDXT5FarthestPair, 16}};
  for (const Case& c : cases) {
    const std::vector<uint8_t> img = NarrowImage(c.w, c.h, 3);
    for (const auto& e : encoders) {
      std::vector<uint8_t> out(static_cast<size_t>(c.blocks) * e.blockBytes + 16, 0xEE);
      kyDXTCodec codec;
      int bytes = -1;
      ASSERT_TRUE((codec.*e.encode)(img.data(), out.data(), c.w, c.h, bytes));
      EXPECT_EQ(bytes, c.blocks * e.blockBytes) << c.w << "x" << c.h;
      EXPECT_EQ(out[static_cast<size_t>(bytes)], 0xEE);
    }
    if (c.blocks > 1) {
      // Cells of alternating red and blue decode close to their own pixels, not to the first one's.
      std::vector<uint8_t> cells(img.size());
      for (int y = 0; y < c.h; y++)
        for (int x = 0; x < c.w; x++) {
          const bool red = ((x / 4 + y / 4) & 1) == 0;
          const uint8_t pixel[4] = {static_cast<uint8_t>(red ? 200 : 20), 20, static_cast<uint8_t>(red ? 20 : 200), 255};
          std::memcpy(&cells[(y * c.w + x) * 4], pixel, 4);
        }
      std::vector<uint8_t> out(static_cast<size_t>(c.blocks) * 8);
      kyDXTCodec codec;
      int bytes = 0;
      codec.EncodeDXT1BoundingBox(cells.data(), out.data(), c.w, c.h, bytes);
      EXPECT_LT(StreamError(cells, out.data(), c.w, c.h), 200L * c.w * c.h) << c.w << "x" << c.h;
    }
  }
}
