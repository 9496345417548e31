// The real-time DXT encoders on their three paths, and the mip chain they encode.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <vector>

#include "renderer/imagefilters/PixelHelpers.h"
#include "renderer/terraintexture/DXTCodec.h"
#include "renderer/terraintexture/DXTEncodeBlock.h"

namespace {

const int kPaths[] = {DXT_PATH_GENERIC, DXT_PATH_MMX, DXT_PATH_SSE2};
const char* const kPathNames[] = {"generic", "MMX", "SSE2"};

bool Encode(int path, bool alpha, const std::vector<uint8_t>& rgba, int w, int h, std::vector<uint8_t>& out,
            int& bytes) {
  kyDXTCodec codec;
  return codec.EncodeDXT(path, alpha, rgba.data(), out.data(), w, h, &bytes);
}

std::vector<uint8_t> Fill(int w, int h, const uint8_t texel[4]) {
  std::vector<uint8_t> v(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < v.size(); i++) v[i] = texel[i & 3];
  return v;
}

// A small fast generator: the million-block comparison spends its time in the encoders.
struct xorshift_t {
  uint32_t state;
  uint32_t operator()() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
};

// Random 4x4-block images whose blocks lean on what the comparisons and the inset are sensitive
// to: full-range noise, narrow ranges (insets of 0 and 1), a few repeated values (equal distances
// to two palette entries), only the extremes, and a single channel varying.
std::vector<uint8_t> RandomBlocks(int w, int h, xorshift_t& rng) {
  std::vector<uint8_t> v(static_cast<size_t>(w) * h * 4);
  for (int by = 0; by < h; by += 4) {
    for (int bx = 0; bx < w; bx += 4) {
      const uint32_t pick = rng();
      const int mode = static_cast<int>(pick % 5);
      const uint32_t range = 1 + (pick >> 8) % 40;
      const int channel = static_cast<int>((pick >> 16) & 3);
      const uint32_t base = rng();
      const uint32_t values[3] = {rng(), rng(), rng()};
      for (int y = by; y < std::min(h, by + 4); y++) {
        for (int x = bx; x < std::min(w, bx + 4); x++) {
          uint8_t* p = &v[(static_cast<size_t>(y) * w + x) * 4];
          const uint32_t r = rng();
          for (int c = 0; c < 4; c++) {
            const uint32_t b = (base >> (8 * c)) & 255;
            const uint32_t rc = (r >> (8 * c)) & 255;
            switch (mode) {
              case 0: p[c] = static_cast<uint8_t>(rc); break;
              case 1: p[c] = static_cast<uint8_t>(std::min<uint32_t>(255, b + rc % range)); break;
              case 2: p[c] = static_cast<uint8_t>(values[(r >> (2 * c)) % 3] >> (8 * c)); break;
              case 3: p[c] = (rc & 1) ? 255 : 0; break;
              default: p[c] = static_cast<uint8_t>(c == channel ? rc : b); break;
            }
          }
        }
      }
    }
  }
  return v;
}

}  // namespace

TEST(DXTRealTime, PathsFollowTheProcessorFlags) {
  const struct {
    int flags;
    int path;
  } cases[] = {{0, DXT_PATH_GENERIC},    {0x10, DXT_PATH_GENERIC},   {0x40, DXT_PATH_GENERIC},
               {0x10 | 0x40, DXT_PATH_MMX}, {0x80, DXT_PATH_SSE2}, {0x10 | 0x40 | 0x80 | 0x100, DXT_PATH_SSE2},
               {0x20 | 0x2000, DXT_PATH_GENERIC}};
  for (const auto& c : cases) EXPECT_EQ(R_DXTPathForProcessor(c.flags), c.path) << std::hex << c.flags;
}

TEST(DXTRealTime, EdgeCasesOnEveryPath) {
  const uint8_t first[4] = {0x47, 0x7C, 0x0C, 0xE4};
  const std::vector<uint8_t> solid1 = {0xE1, 0x43, 0, 0, 0, 0, 0, 0};
  std::vector<uint8_t> solid5 = {0xE4, 0, 0, 0, 0, 0, 0, 0};
  solid5.insert(solid5.end(), solid1.begin(), solid1.end());
  // The alpha ramp 0, 17, ..., 255 over a grey block.
  std::vector<uint8_t> ramp(64, 90);
  for (int i = 0; i < 16; i++) ramp[i * 4 + 3] = static_cast<uint8_t>(17 * i);
  const int rampIndex[16] = {1, 1, 7, 7, 6, 6, 5, 5, 4, 4, 3, 3, 2, 2, 0, 0};

  for (int p = 0; p < 3; p++) {
    SCOPED_TRACE(kPathNames[p]);
    for (bool alpha : {false, true}) {
      SCOPED_TRACE(alpha ? "DXT5" : "DXT1");
      // Refused sizes leave the output and the count alone.
      for (const auto& size : {std::pair<int, int>{6, 8}, {8, 6}}) {
        std::vector<uint8_t> rgba(static_cast<size_t>(size.first) * size.second * 4, 1);
        std::vector<uint8_t> out(64, 0xAB);
        int bytes = -7;
        EXPECT_FALSE(Encode(kPaths[p], alpha, rgba, size.first, size.second, out, bytes));
        EXPECT_EQ(bytes, -7);
        EXPECT_EQ(out, std::vector<uint8_t>(64, 0xAB));
      }
      // Below a block: one solid block of the first texel, whatever follows it.
      for (const auto& size : {std::pair<int, int>{2, 2}, {1, 1}, {4, 2}}) {
        std::vector<uint8_t> rgba = Fill(size.first, size.second, first);
        for (size_t i = 4; i < rgba.size(); i++) rgba[i] = static_cast<uint8_t>(i * 37);
        std::vector<uint8_t> out(32, 0xAB);
        int bytes = 0;
        ASSERT_TRUE(Encode(kPaths[p], alpha, rgba, size.first, size.second, out, bytes));
        const std::vector<uint8_t>& want = alpha ? solid5 : solid1;
        ASSERT_EQ(bytes, static_cast<int>(want.size()));
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + bytes), want) << size.first << "x" << size.second;
        EXPECT_EQ(out[bytes], 0xAB);
      }
      // A uniform block: equal endpoints, colour indices 0, alpha indices all 1.
      std::vector<uint8_t> uniform = Fill(4, 4, first);
      std::vector<uint8_t> out(16, 0xAB);
      int bytes = 0;
      ASSERT_TRUE(Encode(kPaths[p], alpha, uniform, 4, 4, out, bytes));
      const uint8_t* colour = out.data() + (alpha ? 8 : 0);
      EXPECT_EQ(colour[0] | colour[1] << 8, colour[2] | colour[3] << 8);
      EXPECT_EQ(colour[0] | colour[1] << 8, 0x43E1);
      EXPECT_EQ(colour[4] | colour[5] | colour[6] | colour[7], 0);
      if (alpha) {
        EXPECT_EQ(out[0], 0xE4);
        EXPECT_EQ(out[1], 0xE4);
        uint64_t bits = 0;
        for (int i = 0; i < 6; i++) bits |= static_cast<uint64_t>(out[2 + i]) << (8 * i);
        EXPECT_EQ(bits, 0x249249249249ull);  // sixteen 3-bit ones
      }
    }
    std::vector<uint8_t> out(16);
    int bytes = 0;
    ASSERT_TRUE(Encode(kPaths[p], true, ramp, 4, 4, out, bytes));
    EXPECT_EQ(out[0], 240);
    EXPECT_EQ(out[1], 15);
    uint64_t bits = 0;
    for (int i = 0; i < 6; i++) bits |= static_cast<uint64_t>(out[2 + i]) << (8 * i);
    for (int i = 0; i < 16; i++) EXPECT_EQ(static_cast<int>((bits >> (3 * i)) & 7), rampIndex[i]) << "texel " << i;
  }
}

// A million random blocks through the SIMD paths and the engine's bounding-box encoders, which the
// generic path is (EncodeDXT1 and EncodeDXT5 forward to them), in images of several shapes, thin
// mip levels and rows of an odd number of blocks among them.
TEST(DXTRealTime, ThreePathsGiveTheBoundingBoxEncodersBytes) {
  xorshift_t rng{73};
  const std::pair<int, int> shapes[] = {{256, 256}, {128, 64}, {4, 256}, {8, 2}, {16, 4}, {148, 8}};
  long blocks = 0;
  int image = 0;
  while (blocks < 1000000) {
    const auto shape = shapes[image++ % 6];
    const int w = shape.first, h = shape.second;
    const std::vector<uint8_t> rgba = RandomBlocks(w, h, rng);
    for (bool alpha : {false, true}) {
      const size_t size = static_cast<size_t>((w + 3) / 4) * ((h + 3) / 4) * (alpha ? 16 : 8);
      std::vector<uint8_t> reference(size + 16, 0xCD);
      int referenceBytes = 0;
      kyDXTCodec engine;
      ASSERT_TRUE(alpha ? engine.EncodeDXT5BoundingBox(rgba.data(), reference.data(), w, h, referenceBytes)
                        : engine.EncodeDXT1BoundingBox(rgba.data(), reference.data(), w, h, referenceBytes));
      ASSERT_EQ(referenceBytes, static_cast<int>(size));
      // The MMX path, then the 128-bit path in its two-operand and (where the processor has AVX)
      // three-operand encodings.
      for (int variant = 0; variant < 3; variant++) {
        const int p = variant == 0 ? 1 : 2;
        std::vector<uint8_t> out(size + 16, 0xCD);
        int bytes = 0;
        R_DXTAllowVexEncoding(variant == 2);
        const bool encoded = Encode(kPaths[p], alpha, rgba, w, h, out, bytes);
        R_DXTAllowVexEncoding(true);
        ASSERT_TRUE(encoded);
        ASSERT_EQ(bytes, referenceBytes);
        ASSERT_EQ(out, reference) << kPathNames[p] << (variant == 1 ? " two-operand" : "")
                                  << (alpha ? " DXT5 " : " DXT1 ") << w << "x" << h << " image " << image;
      }
    }
    blocks += static_cast<long>((w + 3) / 4) * ((h + 3) / 4);
  }
}

// Every alpha range an encoder meets, each block holding its two extremes and, after the inset,
// each of the seven thresholds and the value above it, where a threshold off by one changes an
// index: the SIMD paths give the generic path's bytes.
TEST(DXTRealTime, EveryAlphaRangeWithValuesOnItsThresholdsGivesTheGenericBytes) {
  const int blocksPerRow = 256;
  const int w = 4 * blocksPerRow, h = 4 * ((256 * 257 / 2 + blocksPerRow - 1) / blocksPerRow);
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4, 0);
  int block = 0;
  for (int lo = 0; lo < 256; lo++) {
    for (int hi = lo; hi < 256; hi++, block++) {
      const int inset = (hi - lo) >> 4;
      int threshold[7];
      DXT_AlphaThresholds(lo + inset, hi - inset, threshold);
      int values[16] = {lo, hi};
      for (int k = 0; k < 7; k++) {
        values[2 + 2 * k] = threshold[k];
        values[3 + 2 * k] = std::min(255, threshold[k] + 1);
      }
      const int bx = block % blocksPerRow, by = block / blocksPerRow;
      for (int i = 0; i < 16; i++) {
        uint8_t* p = &rgba[((static_cast<size_t>(by) * 4 + i / 4) * w + bx * 4 + i % 4) * 4];
        p[0] = static_cast<uint8_t>(lo);
        p[1] = static_cast<uint8_t>(hi);
        p[2] = static_cast<uint8_t>(16 * i);
        p[3] = static_cast<uint8_t>(values[i]);
      }
    }
  }
  const size_t size = static_cast<size_t>(w / 4) * (h / 4) * 16;
  std::vector<uint8_t> reference(size);
  int bytes = 0;
  ASSERT_TRUE(Encode(DXT_PATH_GENERIC, true, rgba, w, h, reference, bytes));
  for (int variant = 0; variant < 3; variant++) {
    std::vector<uint8_t> out(size);
    R_DXTAllowVexEncoding(variant == 2);
    const bool encoded = Encode(variant == 0 ? DXT_PATH_MMX : DXT_PATH_SSE2, true, rgba, w, h, out, bytes);
    R_DXTAllowVexEncoding(true);
    ASSERT_TRUE(encoded);
    for (size_t b = 0; b < size; b += 16) {
      ASSERT_EQ(std::memcmp(&out[b], &reference[b], 16), 0) << "variant " << variant << ", block " << b / 16;
    }
  }
}

// The index writers' twins against the generic writers for endpoints anywhere in the block's
// range, not only the inset corners the encoders pass. The writers append at the cursor an encoder
// leaves: a 1x1 encode places it behind its solid block.
TEST(DXTRealTime, IndexWriterTwinsWriteTheGenericBytes) {
  xorshift_t rng{5};
  for (int n = 0; n < 20000; n++) {
    const std::vector<uint8_t> block = RandomBlocks(4, 4, rng);
    uint8_t low[4], high[4];
    for (int c = 0; c < 4; c++) {
      const int a = static_cast<int>(rng() & 255), b = static_cast<int>(rng() & 255);
      low[c] = static_cast<uint8_t>(std::min(a, b));
      high[c] = static_cast<uint8_t>(std::max(a, b));
    }
    const int channel = n & 3;
    uint8_t out[3][18] = {};
    for (int p = 0; p < 3; p++) {
      kyDXTCodec codec;
      int bytes = 0;
      ASSERT_TRUE(codec.EncodeDXT1(block.data(), out[p], 1, 1, &bytes));  // cursor = out + 8
      switch (kPaths[p]) {
        case DXT_PATH_GENERIC:
          codec.WriteColorIndices(block.data(), low, high);
          codec.WriteAlphaIndices(block.data(), channel, low[channel], high[channel]);
          break;
        case DXT_PATH_MMX:
          codec.WriteColorIndices_MMX(block.data(), low, high);
          codec.WriteAlphaIndices_MMX(block.data(), channel, low[channel], high[channel]);
          break;
        default:
          codec.WriteColorIndices_SSE2(block.data(), low, high);
          codec.WriteAlphaIndices_SSE2(block.data(), channel, low[channel], high[channel]);
          break;
      }
    }
    ASSERT_EQ(std::memcmp(out[0], out[1], sizeof(out[0])), 0) << "MMX, block " << n;
    ASSERT_EQ(std::memcmp(out[0], out[2], sizeof(out[0])), 0) << "SSE2, block " << n;
  }
}

TEST(DXTRealTime, MipChainReturnsItsLastLevelAndTruncates) {
  for (int n : {0, 1, 2}) {
    std::vector<uint8_t> image(static_cast<size_t>(4) << (2 * n), 9);
    image.resize(image.size() + 64, 0xCD);
    const std::vector<uint8_t> before = image;
    EXPECT_EQ(R_GenerateMipChain(image.data(), n), 1 << n);
    EXPECT_EQ(image, before) << n;
  }
  for (int n : {3, 7, 9}) {
    const int side = 1 << n;
    xorshift_t rng{static_cast<uint32_t>(n)};
    std::vector<uint8_t> image(static_cast<size_t>(side) * side * 4);
    for (uint8_t& b : image) b = static_cast<uint8_t>(rng());
    size_t chain = 0;
    for (int s = side; s >= 4; s /= 2) chain += static_cast<size_t>(s) * s * 4;
    image.resize(chain + 64, 0xCD);
    EXPECT_EQ(R_GenerateMipChain(image.data(), n), 4);
    EXPECT_TRUE(R_VerifyMipChain(image.data(), n));
    for (size_t i = chain; i < image.size(); i++) ASSERT_EQ(image[i], 0xCD) << n;
  }
  // 7 levels of a tile: 21,840 texels; four texels of 1, 1, 1, 2 average to 1.
  std::vector<uint8_t> eight(8 * 8 * 4 + 4 * 4 * 4, 1);
  eight[4] = 2;
  EXPECT_EQ(R_GenerateMipChain(eight.data(), 3), 4);
  EXPECT_EQ(eight[8 * 8 * 4], 1);
}
