// The stamp editor's tile decoder: quality tables, hand-made streams, the three paths against each
// other and against the engine's decoder on tiles of the engine's encoder, clipped sizes, damaged
// payloads inside guarded buffers, and the choice of path from the processor flags.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "renderer/terraintexture/DCTCodec.h"
#include "renderer/terraintexture/DCTCodecTables.h"
#include "tests/support/TestDoubles.h"
#include "tests/tools/vonostamp/TilePictures.h"
#include "tools/vonostamp/DCTTileCodec.h"
#include "tools/vonostamp/InverseDCT.h"

namespace {

using setQuality_t = void (kyDCTTileCodec::*)(int, int, int);
using decode_t = bool (kyDCTTileCodec::*)(const uint8_t*, uint8_t*, int, int, int);
struct path_t {
  const char* name;
  setQuality_t setQuality;
  decode_t rgb;
  decode_t rgba;
};
const path_t generic = {"generic", &kyDCTTileCodec::SetQuality, &kyDCTTileCodec::DecodeImageRGB,
                        &kyDCTTileCodec::DecodeImageRGBA};
const path_t mmx = {"64-bit", &kyDCTTileCodec::SetQuality_MMX, &kyDCTTileCodec::DecodeImageRGB_MMX,
                    &kyDCTTileCodec::DecodeImageRGBA_MMX};
const path_t sse2 = {"128-bit", &kyDCTTileCodec::SetQuality_SSE2, &kyDCTTileCodec::DecodeImageRGB_SSE2,
                     &kyDCTTileCodec::DecodeImageRGBA_SSE2};
const path_t paths[] = {generic, mmx, sse2};

constexpr size_t GUARD = 64;
constexpr uint8_t GUARD_BYTE = 0xCD;

// An RGBA image with guard bytes on both sides; the texels start 16-byte aligned.
struct guardedImage_t {
  guardedImage_t(int w, int h) : width(w), height(h), bytes(GUARD * 2 + static_cast<size_t>(w > 0 ? w : 0) * (h > 0 ? h : 0) * 4, GUARD_BYTE) {}
  uint8_t* texels() { return bytes.data() + GUARD; }
  const uint8_t* texel(int x, int y) const { return bytes.data() + GUARD + (static_cast<size_t>(y) * width + x) * 4; }
  bool GuardsIntact() const {
    for (size_t i = 0; i < GUARD; i++) {
      if (bytes[i] != GUARD_BYTE || bytes[bytes.size() - 1 - i] != GUARD_BYTE) return false;
    }
    return true;
  }
  std::vector<uint8_t> Texels() const { return std::vector<uint8_t>(bytes.begin() + GUARD, bytes.end() - GUARD); }
  int width, height;
  std::vector<uint8_t> bytes;
};

// Decodes on one path from a copy of the data in a block of exactly its size, so that a read past
// the data is caught by the address sanitizer.
guardedImage_t Decode(const path_t& p, const std::vector<uint8_t>& data, int w, int h, bool alpha, int luma = 75,
                      int chroma = 75, int alphaQuality = 75) {
  kyDCTTileCodec codec;
  (codec.*p.setQuality)(luma, chroma, alphaQuality);
  std::unique_ptr<uint8_t[]> exact(data.empty() ? nullptr : new uint8_t[data.size()]);
  std::copy(data.begin(), data.end(), exact.get());
  guardedImage_t image(w, h);
  const bool ok = (codec.*(alpha ? p.rgba : p.rgb))(exact.get(), image.texels(), w, h, static_cast<int>(data.size()));
  EXPECT_TRUE(ok) << p.name;
  EXPECT_TRUE(image.GuardsIntact()) << p.name << " " << w << "x" << h;
  return image;
}

// Bits most significant first.
class bitWriter_t {
public:
  bitWriter_t& Put(const std::string& bits) {
    for (char c : bits) {
      if (used % 8 == 0) bytes.push_back(0);
      if (c == '1') bytes.back() |= static_cast<uint8_t>(0x80 >> (used % 8));
      used++;
    }
    return *this;
  }
  std::vector<uint8_t> bytes;
  int used = 0;
};

// Codes of the fixed tables: DC difference 0 and end of block, luma and chroma.
const char* const LUMA_ZERO_BLOCK = "001010";
const char* const CHROMA_ZERO_BLOCK = "0000";

int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, long* differing = nullptr) {
  int worst = 0;
  for (size_t i = 0; i < a.size(); i++) {
    const int d = std::abs(a[i] - b[i]);
    worst = d > worst ? d : worst;
    if (differing && d) ++*differing;
  }
  return worst;
}

TEST(DCTTileCodec, QualityToScale) {
  const int cases[][2] = {{-5, 5000}, {0, 5000}, {1, 5000}, {25, 200}, {49, 102}, {50, 100}, {75, 50}, {100, 0}, {101, 0}};
  for (const auto& c : cases) EXPECT_EQ(kyDCTTileCodec::QualityToScale(c[0]), c[1]) << c[0];
}

TEST(DCTTileCodec, QualityTablesOnEveryPath) {
  struct qualityCase_t {
    int quality;
    int (*expected)(uint16_t base);  // from a base entry (256 x the example table)
  } cases[] = {
      {50, [](uint16_t b) { return b / 256; }},  // the example tables themselves
      {100, [](uint16_t) { return 1; }},
      {0, [](uint16_t) { return 255; }},
      {75, [](uint16_t b) { return b / 512 < 1 ? 1 : b / 512; }},  // halved, rounding down
      {-3, [](uint16_t) { return 255; }},
      {250, [](uint16_t) { return 1; }},
  };
  for (const qualityCase_t& c : cases) {
    for (const path_t& p : paths) {
      kyDCTTileCodec codec;
      (codec.*p.setQuality)(c.quality, c.quality, c.quality);
      for (int i = 0; i < 64; i++) {
        ASSERT_EQ(codec.LumaTable()[i], c.expected(dctLumaQuantBase[i])) << p.name << " q" << c.quality << " " << i;
        ASSERT_EQ(codec.ChromaTable()[i], c.expected(dctChromaQuantBase[i])) << p.name << " q" << c.quality;
        ASSERT_EQ(codec.AlphaTable()[i], c.expected(dctLumaQuantBase[i])) << p.name << " q" << c.quality;
      }
    }
  }
  // The first luma entries at quality 50 and a chroma entry past the upper-left corner.
  kyDCTTileCodec codec;
  codec.SetQuality(50, 50, 50);
  EXPECT_EQ(codec.LumaTable()[1], 11);
  EXPECT_EQ(codec.ChromaTable()[63], 99);
  codec.SetQuality(75, 75, 75);
  EXPECT_EQ(codec.LumaTable()[1], 5);
}

TEST(DCTTileCodec, HandMadeStreamsOnEveryPath) {
  std::string zeroRGB, zeroRGBA;
  for (int i = 0; i < 4; i++) zeroRGB += LUMA_ZERO_BLOCK;
  zeroRGB += std::string(CHROMA_ZERO_BLOCK) + CHROMA_ZERO_BLOCK;
  zeroRGBA = zeroRGB;
  for (int i = 0; i < 4; i++) zeroRGBA += LUMA_ZERO_BLOCK;
  // The first luma block's DC is 2047 (category 11, code 111111110 and eleven ones), the second's
  // difference -2047 (eleven zeros) brings the predictor back: the stream holds FF 7F FA FF 00 0A,
  // bytes a marker-aware reader would take for a marker and a stuffed zero.
  const std::string bright = std::string("111111110") + "11111111111" + "1010" + "111111110" + "00000000000" + "1010" +
                             LUMA_ZERO_BLOCK + LUMA_ZERO_BLOCK + CHROMA_ZERO_BLOCK + CHROMA_ZERO_BLOCK;
  struct streamCase_t {
    const char* name;
    std::vector<uint8_t> data;
    bool alpha;
    uint8_t brightCorner;  // texel value of the top-left 8 x 8 (grey 128 elsewhere)
    uint8_t alphaValue;
  } cases[] = {
      {"zero macroblock", bitWriter_t().Put(zeroRGB).bytes, false, 128, 255},
      {"zero macroblock with alpha", bitWriter_t().Put(zeroRGBA).bytes, true, 128, 128},
      {"0xFF as data", bitWriter_t().Put(bright).bytes, false, 255, 255},
      // Sixteen ones are no code of any table: every DC and AC symbol reads as 0, a zero block.
      {"codes of no symbol", std::vector<uint8_t>(64, 0xFF), false, 128, 255},
  };
  ASSERT_EQ(cases[2].data[3], 0xFF);
  ASSERT_EQ(cases[2].data[4], 0x00);
  for (const streamCase_t& c : cases) {
    for (const path_t& p : paths) {
      const guardedImage_t image = Decode(p, c.data, 16, 16, c.alpha, 100, 100, 100);
      for (int y = 0; y < 16; y++) {
        for (int x = 0; x < 16; x++) {
          const uint8_t want = x < 8 && y < 8 ? c.brightCorner : 128;
          const uint8_t* t = image.texel(x, y);
          ASSERT_TRUE(t[0] == want && t[1] == want && t[2] == want && t[3] == c.alphaValue)
              << c.name << " on " << p.name << " at " << x << "," << y << ": " << int(t[0]) << " " << int(t[1])
              << " " << int(t[2]) << " " << int(t[3]);
        }
      }
    }
  }
}

struct tileCase_t {
  int quality;
  bool alpha;
  uint32_t seed;
};
const tileCase_t tileCases[] = {{10, false, 1}, {50, true, 2}, {75, false, 3}, {75, true, 4}, {90, true, 5}, {100, false, 6}};

TEST(DCTTileCodec, PathsAgreeOnEncodedTiles) {
  for (const tileCase_t& c : tileCases) {
    const std::vector<uint8_t> picture = tilePictures::Picture(128, 128, c.seed, c.alpha);
    const std::vector<uint8_t> coded = tilePictures::Encode(picture, 128, 128, c.quality, c.quality, c.quality, c.alpha);
    const std::vector<uint8_t> g = Decode(generic, coded, 128, 128, c.alpha, c.quality, c.quality, c.quality).Texels();
    const std::vector<uint8_t> m = Decode(mmx, coded, 128, 128, c.alpha, c.quality, c.quality, c.quality).Texels();
    const std::vector<uint8_t> s = Decode(sse2, coded, 128, 128, c.alpha, c.quality, c.quality, c.quality).Texels();
    ASSERT_EQ(m, s) << "quality " << c.quality;
    EXPECT_LE(MaxDifference(g, s), 3) << "quality " << c.quality;
    // The decode is the picture again, up to the coding loss.
    if (c.quality >= 90) {
      long error = 0;
      for (size_t i = 0; i < g.size(); i++) error += std::abs(g[i] - picture[i]);
      EXPECT_LT(error, static_cast<long>(g.size()) * 4) << "quality " << c.quality;
    }
    if (!c.alpha) {
      for (const std::vector<uint8_t>* image : {&g, &m, &s}) {
        for (size_t i = 3; i < image->size(); i += 4) ASSERT_EQ((*image)[i], 255);
      }
    }
  }
}

TEST(DCTTileCodec, GenericPathMatchesTheEngineDecoder) {
  for (const tileCase_t& c : tileCases) {
    const std::vector<uint8_t> picture = tilePictures::Picture(128, 128, c.seed + 100, c.alpha);
    const std::vector<uint8_t> coded = tilePictures::Encode(picture, 128, 128, c.quality, c.quality, c.quality, c.alpha);
    const std::vector<uint8_t> ours = Decode(generic, coded, 128, 128, c.alpha, c.quality, c.quality, c.quality).Texels();
    kyDCTDecoder engine(c.quality, c.quality, c.quality);
    engine.SetQuality(c.quality, c.quality, c.quality);
    std::vector<uint8_t> theirs(ours.size());
    if (c.alpha) {
      engine.DecodeYCoCgA(coded.data(), theirs.data(), 128, 128, static_cast<int>(coded.size()));
    } else {
      engine.DecodeYCoCg(coded.data(), theirs.data(), 128, 128, static_cast<int>(coded.size()));
    }
    // Only samples within single-precision error of a half round apart, by one, so a channel
    // (up to three samples) by at most three. Exact halves are common where a factor makes a
    // DC-only block's samples multiples of 1/8 with an odd numerator of 4; at quality 75 every DC
    // factor is a multiple of 8, so there the images are all but equal.
    long differing = 0;
    EXPECT_LE(MaxDifference(ours, theirs, &differing), 3) << "quality " << c.quality;
    if (c.quality == 75) {
      EXPECT_LT(differing, static_cast<long>(ours.size()) / 200) << "quality " << c.quality;
    }
  }
}

TEST(DCTTileCodec, SizesNotAMultipleOfSixteenAreClipped) {
  const std::vector<uint8_t> picture = tilePictures::Picture(32, 32, 9, true);
  for (bool alpha : {false, true}) {
    const std::vector<uint8_t> coded = tilePictures::Encode(picture, 32, 32, 80, 80, 80, alpha);
    for (const path_t& p : paths) {
      const guardedImage_t whole = Decode(p, coded, 32, 32, alpha, 80, 80, 80);
      // Four whole macroblocks are read; only the 20 x 20 texels are written.
      const guardedImage_t clipped = Decode(p, coded, 20, 20, alpha, 80, 80, 80);
      for (int y = 0; y < 20; y++) {
        for (int x = 0; x < 20; x++) {
          ASSERT_EQ(0, std::memcmp(clipped.texel(x, y), whole.texel(x, y), 4)) << p.name << " " << x << "," << y;
        }
      }
    }
  }
}

TEST(DCTTileCodec, DamagedPayloadsStayInsideTheirBuffers) {
  const std::vector<uint8_t> picture = tilePictures::Picture(128, 128, 11, true);
  const std::vector<uint8_t> coded = tilePictures::Encode(picture, 128, 128, 75, 75, 75, true);
  std::mt19937 rng(77);
  std::vector<uint8_t> random(3000);
  for (uint8_t& b : random) b = static_cast<uint8_t>(rng());
  struct payloadCase_t {
    const char* name;
    std::vector<uint8_t> data;
  } cases[] = {
      {"empty", {}},
      {"one byte", {coded[0]}},
      {"three bytes", {coded.begin(), coded.begin() + 3}},
      {"half", {coded.begin(), coded.begin() + coded.size() / 2}},
      {"random", random},
      {"zeros", std::vector<uint8_t>(500, 0)},
  };
  const int sizes[][2] = {{128, 128}, {16, 16}, {20, 20}, {33, 7}, {0, 16}, {-16, 16}};
  for (const payloadCase_t& c : cases) {
    for (const path_t& p : paths) {
      for (const auto& size : sizes) {
        for (bool alpha : {false, true}) {
          SCOPED_TRACE(std::string(c.name) + " on " + p.name + " at " + std::to_string(size[0]) + "x" +
                       std::to_string(size[1]));
          Decode(p, c.data, size[0], size[1], alpha, 75, 10, 100);
        }
      }
    }
  }
  // The paths agree on damaged data as they do on sound data: the SIMD paths exactly.
  for (const payloadCase_t& c : cases) {
    for (bool alpha : {false, true}) {
      EXPECT_EQ(Decode(mmx, c.data, 128, 128, alpha).Texels(), Decode(sse2, c.data, 128, 128, alpha).Texels()) << c.name;
    }
  }
}

// The 64-bit path works in MMX registers, which alias the x87 stack: each of its entries must end
// with _mm_empty, or x87 arithmetic after it (long double here) finds a full stack and gives NaN.
TEST(DCTTileCodec, SixtyFourBitPathLeavesTheX87StackFree) {
  const std::vector<uint8_t> picture = tilePictures::Picture(32, 32, 31, true);
  const std::vector<uint8_t> coded = tilePictures::Encode(picture, 32, 32, 75, 75, 75, true);
  kyDCTTileCodec codec;
  std::vector<uint8_t> out(32 * 32 * 4);
  alignas(16) int16_t block[64] = {80};
  alignas(16) uint16_t factors[64] = {1};
  const std::function<void()> entries[] = {
      [&] { codec.SetQuality_MMX(50, 50, 50); },
      [&] { codec.DecodeImageRGB_MMX(coded.data(), out.data(), 32, 32, static_cast<int>(coded.size())); },
      [&] { codec.DecodeImageRGBA_MMX(coded.data(), out.data(), 32, 32, static_cast<int>(coded.size())); },
      [&] { InverseDCT8x8_MMX(block, factors, block); },
  };
  for (size_t i = 0; i < sizeof(entries) / sizeof(entries[0]); i++) {
    entries[i]();
    volatile long double a = 1.25L, b = 3.0L;
    const long double product = a * b;
    EXPECT_EQ(product, 3.75L) << "entry " << i;
  }
}

TEST(DCTTileCodec, ProcessorFlagsPickThePath) {
  const struct {
    int flags;
    dctTilePath_t path;
  } cases[] = {
      {0, DCT_TILE_PATH_GENERIC},    {0x10, DCT_TILE_PATH_GENERIC}, {0x40, DCT_TILE_PATH_GENERIC},
      {0x50, DCT_TILE_PATH_MMX},     {0x2150, DCT_TILE_PATH_MMX},   {0x80, DCT_TILE_PATH_SSE2},
      {0xD0, DCT_TILE_PATH_SSE2},    {0x1F0, DCT_TILE_PATH_SSE2},
  };
  for (const auto& c : cases) EXPECT_EQ(kyDCTTileCodec::PathForFlags(c.flags), c.path) << std::hex << c.flags;

  // A tile record decodes on the path the system's flags select at the call.
  const std::vector<uint8_t> picture = tilePictures::Picture(128, 128, 21, true);
  for (bool alpha : {false, true}) {
    const std::vector<uint8_t> coded = tilePictures::Encode(picture, 128, 128, 60, 70, 80, alpha);
    const std::vector<uint8_t> record = tilePictures::Record(coded, 60, 70, 80);
    const struct {
      int flags;
      const path_t* path;
    } forced[] = {{0x1D0, &sse2}, {0x50, &mmx}, {0x10, &generic}};
    std::vector<std::vector<uint8_t>> decoded;
    kyDCTTileCodec codec;
    for (const auto& f : forced) {
      kyTestEnv::sys.processorId = f.flags;
      guardedImage_t image(128, 128);
      ASSERT_TRUE(codec.DecodeTileRecord(record.data(), static_cast<int>(record.size()), alpha ? 2 : 1, image.texels(),
                                         128, 128));
      EXPECT_EQ(image.Texels(), Decode(*f.path, coded, 128, 128, alpha, 60, 70, 80).Texels()) << f.path->name;
      decoded.push_back(image.Texels());
    }
    EXPECT_EQ(decoded[0], decoded[1]);
    EXPECT_NE(decoded[0], decoded[2]);  // the generic path rounds some samples apart
  }
  // Other tile types and records without their quality bytes are refused, the image untouched.
  kyDCTTileCodec codec;
  guardedImage_t image(128, 128);
  const std::vector<uint8_t> before = image.Texels();
  const uint8_t record[3] = {75, 75, 75};
  EXPECT_FALSE(codec.DecodeTileRecord(record, 3, 3, image.texels(), 128, 128));
  EXPECT_FALSE(codec.DecodeTileRecord(record, 3, 0, image.texels(), 128, 128));
  EXPECT_FALSE(codec.DecodeTileRecord(record, 2, 1, image.texels(), 128, 128));
  EXPECT_EQ(image.Texels(), before);
  EXPECT_TRUE(codec.DecodeTileRecord(record, 3, 1, image.texels(), 128, 128));
  kyTestEnv::sys.processorId = 0;
}

}  // namespace
