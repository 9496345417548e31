// The DCT tile codec: quality tables, the fixed Huffman tables, hand-made bit streams, round trips
// of every layout through the encoder, and damaged payloads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "renderer/imagefilters/PixelHelpers.h"
#include "renderer/terraintexture/DCTCodec.h"
#include "renderer/terraintexture/DCTCodecTables.h"

namespace {

const int lumaBase[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                          14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                          18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                          49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};

std::vector<uint8_t> TileImage(int w, int h, unsigned seed, bool noisyAlpha = true) {
  std::vector<uint8_t> img(static_cast<size_t>(w) * h * 4);
  srand(seed);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      uint8_t* p = &img[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = static_cast<uint8_t>(128 + 90 * std::sin(x * 0.11 + y * 0.05));
      p[1] = static_cast<uint8_t>(120 + 70 * std::cos(y * 0.09));
      p[2] = static_cast<uint8_t>(100 + (x + y) / 4 + rand() % 6);
      p[3] = noisyAlpha ? static_cast<uint8_t>(x < w / 2 ? 40 + y : 230) : 255;
    }
  }
  return img;
}

int MaxChannelError(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int channel) {
  int worst = 0;
  for (size_t i = channel; i < a.size(); i += 4) worst = std::max(worst, std::abs(a[i] - b[i]));
  return worst;
}

// Encodes with the given qualities; the result holds the coded bytes only (no header).
std::vector<uint8_t> Encode(kyDCTCodec& codec, const uint8_t* src, int w, int h, int kind,
                            const uint8_t* reference = nullptr) {
  std::vector<uint8_t> out(DCT_MaxCodedBytes(w, h));
  int bytes = -1;
  switch (kind) {
    case 0: EXPECT_TRUE(codec.EncodeYCoCg(src, out.data(), w, h, &bytes)); break;
    case 1: EXPECT_TRUE(codec.EncodeYCoCgA(src, out.data(), w, h, &bytes)); break;
    case 2: EXPECT_TRUE(codec.EncodeGrey(src, out.data(), w, h, &bytes)); break;
    default: EXPECT_TRUE(codec.EncodeLumaRefinement(src, reference, out.data(), w, h, &bytes)); break;
  }
  out.resize(bytes);
  return out;
}

// The coded bytes in a heap block of exactly their size, so a read past them is caught.
std::unique_ptr<uint8_t[]> Exact(const std::vector<uint8_t>& bytes) {
  std::unique_ptr<uint8_t[]> p(new uint8_t[bytes.size() + (bytes.empty() ? 1 : 0)]);
  std::copy(bytes.begin(), bytes.end(), p.get());
  return p;
}

}  // namespace

TEST(DCTCodec, QualityRuleScalesTheExampleTables) {
  kyDCTCodec codec;
  struct Case {
    int quality;
    int first, second, third;  // luma entries 0 (16), 1 (11), 2 (10)
  } cases[] = {{50, 16, 11, 10}, {100, 1, 1, 1}, {255, 1, 1, 1}, {0, 255, 255, 255},
               {1, 255, 255, 255}, {75, 8, 5, 5}, {95, 1, 1, 1}, {-3, 255, 255, 255}};
  for (const Case& c : cases) {
    codec.SetQuality(c.quality, c.quality, c.quality);
    EXPECT_EQ(codec.LumaTable()[0], c.first) << c.quality;
    EXPECT_EQ(codec.LumaTable()[1], c.second) << c.quality;
    EXPECT_EQ(codec.LumaTable()[2], c.third) << c.quality;
  }
  codec.SetQuality(50, 50, 50);
  for (int i = 0; i < 64; i++) {
    EXPECT_EQ(codec.LumaTable()[i], lumaBase[i]);
    EXPECT_EQ(codec.AlphaTable()[i], lumaBase[i]);
    EXPECT_EQ(codec.ChromaTable()[i], dctChromaQuantBase[i] / 256);
  }
  EXPECT_EQ(codec.ChromaTable()[0], 17);
  EXPECT_EQ(codec.ChromaTable()[63], 99);
  // Luma, chroma and alpha each follow their own quality.
  codec.SetQuality(100, 50, 1);
  EXPECT_EQ(codec.LumaTable()[10], 1);
  EXPECT_EQ(codec.ChromaTable()[10], 26);
  EXPECT_EQ(codec.AlphaTable()[10], 255);
  EXPECT_EQ(kyDCTCodec::QualityScale(30), 166);
  EXPECT_EQ(kyDCTCodec::QualityScale(101), 0);
}

TEST(DCTCodec, HuffmanTablesGiveTheExampleCodes) {
  struct Case {
    const uint8_t* bits;
    const uint8_t* values;
    int symbol;
    uint32_t code;
    int length;
  } cases[] = {
      {dctLumaDCBits, dctLumaDCValues, 0, 0b00, 2},
      {dctLumaDCBits, dctLumaDCValues, 1, 0b010, 3},
      {dctLumaDCBits, dctLumaDCValues, 11, 0b111111110, 9},
      {dctChromaDCBits, dctChromaDCValues, 0, 0b00, 2},
      {dctChromaDCBits, dctChromaDCValues, 11, 0b11111111110, 11},
      {dctLumaACBits, dctLumaACValues, 0x00, 0b1010, 4},
      {dctLumaACBits, dctLumaACValues, 0x01, 0b00, 2},
      {dctLumaACBits, dctLumaACValues, 0xF0, 0b11111111001, 11},
      {dctLumaACBits, dctLumaACValues, 0xFA, 0xFFFE, 16},
      {dctChromaACBits, dctChromaACValues, 0x00, 0b00, 2},
      {dctChromaACBits, dctChromaACValues, 0xF0, 0b1111111010, 10},
      {dctChromaACBits, dctChromaACValues, 0xFA, 0xFFFE, 16},
  };
  for (const Case& c : cases) {
    dctHuffTable_t t;
    kyDCTCodec::BuildHuffmanTable(t, c.bits, c.values);
    EXPECT_EQ(t.codeLength[c.symbol], c.length) << std::hex << c.symbol;
    EXPECT_EQ(t.code[c.symbol], c.code) << std::hex << c.symbol;
    if (c.length <= 8) {
      const int at = static_cast<int>(c.code << (8 - c.length));
      EXPECT_EQ(t.lookAheadLength[at], c.length);
      EXPECT_EQ(t.lookAheadSymbol[at], c.symbol);
    }
  }
  // The AC tables code every run/size pair of sizes 1..10, end of block and the zero run.
  for (const uint8_t* values : {dctLumaACValues, dctChromaACValues}) {
    std::set<int> expect{0x00, 0xF0};
    for (int r = 0; r < 16; r++)
      for (int s = 1; s <= 10; s++) expect.insert((r << 4) | s);
    EXPECT_EQ(std::set<int>(values, values + 162), expect);
  }
  // The zig-zag order walks the anti-diagonals, alternating direction.
  int k = 0;
  for (int d = 0; d < 15; d++) {
    for (int i = 0; i <= d; i++) {
      const int a = d % 2 ? i : d - i;  // row on odd diagonals grows
      const int row = a, col = d - a;
      if (row < 8 && col < 8) {
        EXPECT_EQ(dctZigZag[k], row * 8 + col) << k;
        k++;
      }
    }
  }
  for (int i = 64; i < 80; i++) EXPECT_EQ(dctZigZag[i], 63);
}

TEST(DCTCodec, HandMadeStreamsDecodeBitExactly) {
  kyDCTDecoder decoder;
  decoder.SetQuality(100, 100, 100);  // all table entries 1
  struct Case {
    std::vector<uint8_t> coded;
    int w, h;
    std::vector<int> blockValues;  // one value per 8x8 block
  } cases[] = {
      // DC 0 ("00"), end of block ("1010"), zero fill: every sample 0 + 128.
      {{0x28}, 8, 8, {128}},
      // DC category 4 ("101") with 1000 = 8 -> F(0,0) 8, samples 1.
      {{0xB1, 0x40}, 8, 8, {129}},
      // The predictor runs on: the second block's DC difference 0 keeps 129.
      {{0xB1, 0x45, 0x00}, 16, 8, {129, 129}},
      // Four blocks of 6 bits end on a byte boundary; no flush byte.
      {{0x28, 0xA2, 0x8A}, 32, 8, {128, 128, 128, 128}},
  };
  for (const Case& c : cases) {
    auto coded = Exact(c.coded);
    std::vector<uint8_t> grey(c.w * c.h, 0);
    ASSERT_TRUE(decoder.DecodeGrey(coded.get(), grey.data(), c.w, c.h, static_cast<int>(c.coded.size())));
    for (int y = 0; y < c.h; y++)
      for (int x = 0; x < c.w; x++) ASSERT_EQ(grey[y * c.w + x], c.blockValues[x / 8]) << x << "," << y;
  }
  // The encoder writes the same streams.
  kyDCTCodec encoder(100, 100, 100);
  std::vector<uint8_t> flat(32 * 8, 128);
  EXPECT_EQ(Encode(encoder, flat.data(), 8, 8, 2), std::vector<uint8_t>({0x28}));
  EXPECT_EQ(Encode(encoder, flat.data(), 32, 8, 2), std::vector<uint8_t>({0x28, 0xA2, 0x8A}));
  std::vector<uint8_t> one(16 * 8, 129);
  EXPECT_EQ(Encode(encoder, one.data(), 16, 8, 2), std::vector<uint8_t>({0xB1, 0x45, 0x00}));
}

TEST(DCTCodec, RangeLimitWrapsAsTheTableSays) {
  kyDCTDecoder decoder;
  struct Case {
    int index;  // 128 + x
    int value;
  } cases[] = {{-256, 0}, {-1, 0}, {0, 0}, {77, 77}, {255, 255}, {256, 255}, {639, 255},
               {640, 0},  {1023, 0}, {1024, 0}, {1100, 76}, {1151, 127}};
  for (const Case& c : cases) {
    EXPECT_EQ(decoder.RangeLimitTable(c.index), c.value) << c.index;
    EXPECT_EQ(kyDCTDecoder::RangeLimit(c.index - 128), c.value) << c.index;
  }
  // The computed form agrees with the table everywhere and repeats it outside.
  for (int i = -256; i <= 1151; i++) ASSERT_EQ(kyDCTDecoder::RangeLimit(i - 128), decoder.RangeLimitTable(i)) << i;
  EXPECT_EQ(kyDCTDecoder::RangeLimit(5000 - 128), decoder.RangeLimitTable(5000 - 4096));
  EXPECT_EQ(kyDCTDecoder::RangeLimit(-3000 - 128), decoder.RangeLimitTable(-3000 + 3072));
}

TEST(DCTCodec, ColourTilesRoundTripWithinQuantisationError) {
  const int w = 128, h = 128;
  std::vector<uint8_t> tile = TileImage(w, h, 5);
  kyDCTCodec encoder;
  kyDCTDecoder decoder;
  struct Case {
    int quality, lumaBound, alphaBound;
  } cases[] = {{100, 4, 2}, {90, 8, 6}, {75, 14, 12}};
  for (const Case& c : cases) {
    encoder.SetQuality(c.quality, c.quality, c.quality);
    decoder.SetQuality(c.quality, c.quality, c.quality);
    std::vector<uint8_t> coded = Encode(encoder, tile.data(), w, h, 1);
    EXPECT_EQ(Encode(encoder, tile.data(), w, h, 1), coded);  // encoding is repeatable
    auto exact = Exact(coded);
    std::vector<uint8_t> rgba(w * h * 4), again(w * h * 4);
    ASSERT_TRUE(decoder.DecodeYCoCgA(exact.get(), rgba.data(), w, h, static_cast<int>(coded.size())));
    ASSERT_TRUE(decoder.DecodeYCoCgA(exact.get(), again.data(), w, h, static_cast<int>(coded.size())));
    EXPECT_EQ(rgba, again);  // nothing but the tables carries over
    // Chroma is subsampled: compare each channel loosely, luma and alpha tightly.
    std::vector<uint8_t> src = tile, dec = rgba;
    R_ConvertRGBToYCoCg(src.data(), w, h);
    R_ConvertRGBToYCoCg(dec.data(), w, h);
    EXPECT_LE(MaxChannelError(src, dec, 0), c.lumaBound) << c.quality;
    EXPECT_LE(MaxChannelError(src, dec, 1), 2 * c.lumaBound + 4) << c.quality;
    EXPECT_LE(MaxChannelError(tile, rgba, 3), c.alphaBound) << c.quality;

    // The colour layout: alpha 255, and the YCoCg form converts to the same colours.
    coded = Encode(encoder, tile.data(), w, h, 0);
    exact = Exact(coded);
    std::vector<uint8_t> rgb(w * h * 4), ycocg(w * h * 4);
    ASSERT_TRUE(decoder.DecodeYCoCg(exact.get(), rgb.data(), w, h, static_cast<int>(coded.size())));
    ASSERT_TRUE(decoder.DecodeToYCoCg(exact.get(), ycocg.data(), w, h, static_cast<int>(coded.size())));
    for (size_t i = 3; i < rgb.size(); i += 4) ASSERT_EQ(rgb[i], 255);
    R_ConvertYCoCgToRGB(ycocg.data(), w, h);
    EXPECT_EQ(ycocg, rgb);
    for (int ch = 0; ch < 3; ch++) EXPECT_EQ(MaxChannelError(rgb, rgba, ch), 0);
  }
}

TEST(DCTCodec, PartialMacroblocksRepeatTheEdgeAndDecodeOnlyTheImage) {
  const int w = 20, h = 20;
  std::vector<uint8_t> image = TileImage(w, h, 9);
  kyDCTCodec encoder(100, 100, 100);
  kyDCTDecoder decoder(100, 100, 100);
  decoder.SetQuality(100, 100, 100);
  std::vector<uint8_t> coded = Encode(encoder, image.data(), w, h, 1);
  auto exact = Exact(coded);
  // The destination is exactly W x H in its own heap block: a write past it is caught.
  std::unique_ptr<uint8_t[]> out(new uint8_t[w * h * 4]);
  ASSERT_TRUE(decoder.DecodeYCoCgA(exact.get(), out.get(), w, h, static_cast<int>(coded.size())));
  std::vector<uint8_t> decoded(out.get(), out.get() + w * h * 4);
  EXPECT_LE(MaxChannelError(image, decoded, 3), 1);
  EXPECT_LE(MaxChannelError(image, decoded, 1), 12);

  // The same image grown to 32 x 32 by repeating its last column and row codes the same bytes.
  std::vector<uint8_t> grown(32 * 32 * 4);
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 32; x++)
      std::copy_n(&image[((std::min(y, h - 1)) * w + std::min(x, w - 1)) * 4], 4, &grown[(y * 32 + x) * 4]);
  EXPECT_EQ(Encode(encoder, grown.data(), 32, 32, 1), coded);

  // Grey: a 13 x 9 image with an exactly sized destination.
  std::vector<uint8_t> grey(13 * 9);
  for (size_t i = 0; i < grey.size(); i++) grey[i] = static_cast<uint8_t>(i * 7);
  coded = Encode(encoder, grey.data(), 13, 9, 2);
  exact = Exact(coded);
  std::unique_ptr<uint8_t[]> greyOut(new uint8_t[13 * 9]);
  ASSERT_TRUE(decoder.DecodeGrey(exact.get(), greyOut.get(), 13, 9, static_cast<int>(coded.size())));
  for (size_t i = 0; i < grey.size(); i++) EXPECT_LE(std::abs(greyOut[i] - grey[i]), 1) << i;
}

TEST(DCTCodec, LumaRefinementAddsOntoChannelZeroOnly) {
  const int w = 24, h = 16;
  std::vector<uint8_t> reference = TileImage(w, h, 3);
  std::vector<uint8_t> target = reference;
  for (size_t i = 0; i < target.size(); i += 4) target[i] = static_cast<uint8_t>(255 - target[i] / 2);
  kyDCTCodec encoder(100, 100, 100);
  kyDCTDecoder decoder(100, 100, 100);
  // A difference of zero everywhere leaves the image as it is.
  std::vector<uint8_t> coded = Encode(encoder, reference.data(), w, h, 3, reference.data());
  auto exact = Exact(coded);
  std::vector<uint8_t> image = reference;
  ASSERT_TRUE(decoder.DecodeLumaRefinement(exact.get(), image.data(), w, h, static_cast<int>(coded.size())));
  EXPECT_EQ(image, reference);
  // A real difference restores channel 0 of the target; the other channels stay the reference's.
  coded = Encode(encoder, target.data(), w, h, 3, reference.data());
  exact = Exact(coded);
  image = reference;
  ASSERT_TRUE(decoder.DecodeLumaRefinement(exact.get(), image.data(), w, h, static_cast<int>(coded.size())));
  EXPECT_LE(MaxChannelError(image, target, 0), 1);
  for (int ch = 1; ch < 4; ch++) EXPECT_EQ(MaxChannelError(image, reference, ch), 0);
  // A difference of -255 needs a DC category the example codes lack: the first block is coded
  // limited instead of cut short, so every later block still decodes in step.
  std::vector<uint8_t> black(w * h * 4, 0), white(w * h * 4, 255);
  coded = Encode(encoder, black.data(), w, h, 3, white.data());
  exact = Exact(coded);
  image = white;
  ASSERT_TRUE(decoder.DecodeLumaRefinement(exact.get(), image.data(), w, h, static_cast<int>(coded.size())));
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      const int v = image[(y * w + x) * 4];
      if (x < 8 && y < 8) {
        EXPECT_LT(v, 255);
      } else {
        EXPECT_EQ(v, 0) << x << "," << y;
      }
    }
  }
}

TEST(DCTCodec, DamagedAndTruncatedPayloadsStayInsideTheirBuffers) {
  const int w = 40, h = 24;
  std::vector<uint8_t> tile = TileImage(w, h, 13);
  kyDCTCodec encoder(90, 80, 70);
  kyDCTDecoder decoder;
  decoder.SetQuality(90, 80, 70);
  std::vector<uint8_t> coded = Encode(encoder, tile.data(), w, h, 1);
  srand(17);
  for (int trial = 0; trial < 60; trial++) {
    std::vector<uint8_t> damaged(coded.begin(), coded.begin() + (trial * 7) % (coded.size() + 1));
    if (trial % 3 == 1) {
      for (int i = 0; i < 8 && !damaged.empty(); i++) damaged[rand() % damaged.size()] ^= 1 << (rand() % 8);
    } else if (trial % 3 == 2) {
      for (uint8_t& b : damaged) b = static_cast<uint8_t>(rand());
    }
    auto exact = Exact(damaged);
    const int n = static_cast<int>(damaged.size());
    std::unique_ptr<uint8_t[]> rgba(new uint8_t[w * h * 4]);
    std::unique_ptr<uint8_t[]> grey(new uint8_t[w * h]);
    EXPECT_TRUE(decoder.DecodeYCoCgA(exact.get(), rgba.get(), w, h, n));
    EXPECT_TRUE(decoder.DecodeYCoCg(exact.get(), rgba.get(), w, h, n));
    EXPECT_TRUE(decoder.DecodeToYCoCg(exact.get(), rgba.get(), w, h, n));
    EXPECT_TRUE(decoder.DecodeLumaRefinement(exact.get(), rgba.get(), w, h, n));
    EXPECT_TRUE(decoder.DecodeGrey(exact.get(), grey.get(), w, h, n));
  }
  // All-ones streams reach the longest codes and the symbols past the last code.
  std::vector<uint8_t> ones(64, 0xFF);
  auto exact = Exact(ones);
  std::unique_ptr<uint8_t[]> rgba(new uint8_t[w * h * 4]);
  EXPECT_TRUE(decoder.DecodeYCoCgA(exact.get(), rgba.get(), w, h, 64));
  // Empty images decode nothing.
  EXPECT_TRUE(decoder.DecodeYCoCg(exact.get(), nullptr, 0, 16, 64));
  EXPECT_TRUE(decoder.DecodeGrey(exact.get(), nullptr, 16, -1, 64));
}

// The vector colour conversion against the per-pixel loop on samples over the whole 16-bit range
// (damaged streams reach them): the wrap of the sums, both saturation bands and the chroma sharing;
// and on macroblocks whose samples all lie within 170 either way (real tiles), which skip the wrap,
// at that bound, one past it and well past it.
TEST(DCTCodec, VectorColourConversionGivesThePerPixelBytes) {
  srand(23);
  int16_t y[4][64], a[4][64], co[64], cg[64];
  // Half the samples at +-e, the others anywhere between.
  auto extremes = [](int e) { return static_cast<int16_t>(rand() % 2 ? (rand() % 2 ? e : -e) : rand() % (2 * e + 1) - e); };
  auto sample = [&](int round) {
    switch (round % 4) {
      case 0: return static_cast<int16_t>(rand() & 0xFFFF);
      case 1: return static_cast<int16_t>(rand() % 1400 - 400);  // near the 0..255 band and its edges
      case 2: return extremes(171 + round / 4 * 5);               // sums past -512..511 from 171 on
      default: return extremes(170);
    }
  };
  for (int round = 0; round < 80; round++) {
    for (int b = 0; b < 4; b++) {
      for (int i = 0; i < 64; i++) {
        y[b][i] = sample(round);
        a[b][i] = sample(round);
      }
    }
    for (int i = 0; i < 64; i++) {
      co[i] = sample(round);
      cg[i] = sample(round);
    }
    if (round % 8 == 7) {
      // One sample past the bound takes the whole macroblock through the wrap.
      (round & 8 ? co[rand() % 64] : y[rand() % 4][rand() % 64]) = static_cast<int16_t>(round & 16 ? 171 : -171);
    }
    for (const auto kind : {kyDCTDecoder::OUTPUT_RGB, kyDCTDecoder::OUTPUT_RGBA, kyDCTDecoder::OUTPUT_YCOCG}) {
      uint8_t vector[16 * 16 * 4], reference[16 * 16 * 4];
      std::memset(vector, 1, sizeof(vector));
      std::memset(reference, 2, sizeof(reference));
      kyDCTDecoder::ConvertMacroblock(kind, y, co, cg, a, vector);
      kyDCTDecoder::ConvertMacroblockReference(kind, y, co, cg, a, reference);
      ASSERT_EQ(std::memcmp(vector, reference, sizeof(vector)), 0) << "round " << round << " kind " << kind;
    }
  }
}

// The 64-bit reader with its look-ahead of symbols and extra bits must decode as the plain 16-bit
// reader with the code search: a real tile and damaged streams (which reach invalid and overlong
// codes) and streams cut at odd and even lengths (the plain reader's last byte twice, then zeros)
// decode alike both ways, in every layout.
TEST(DCTCodec, LookAheadReadsTheSameSymbolsAsTheSearch) {
  const int w = 48, h = 32;
  std::vector<uint8_t> tile = TileImage(w, h, 29);
  kyDCTCodec encoder(95, 90, 85);
  std::vector<uint8_t> coded = Encode(encoder, tile.data(), w, h, 1);
  kyDCTDecoder fast, search;
  fast.SetQuality(95, 90, 85);
  search.SetQuality(95, 90, 85);
  search.SearchEveryCode();
  srand(31);
  for (int trial = 0; trial < 60; trial++) {
    std::vector<uint8_t> stream = coded;
    if (trial % 3 == 1) {
      for (uint8_t& b : stream) b = static_cast<uint8_t>(rand());
    } else if (trial % 3 == 2) {
      // Cut short, the cut at an odd length every other time.
      stream.resize(static_cast<size_t>(rand() % (stream.size() / 2)) * 2 + (trial & 1));
    } else if (trial > 0) {
      for (int i = 0; i < 6; i++) stream[rand() % stream.size()] ^= 1 << (rand() % 8);
    }
    auto exact = Exact(stream);
    const int n = static_cast<int>(stream.size());
    std::vector<uint8_t> a(w * h * 4), b(w * h * 4);
    fast.DecodeYCoCgA(exact.get(), a.data(), w, h, n);
    search.DecodeYCoCgA(exact.get(), b.data(), w, h, n);
    ASSERT_EQ(a, b) << "trial " << trial;
    fast.DecodeYCoCg(exact.get(), a.data(), w, h, n);
    search.DecodeYCoCg(exact.get(), b.data(), w, h, n);
    ASSERT_EQ(a, b) << "colour, trial " << trial;
    fast.DecodeLumaRefinement(exact.get(), a.data(), w, h, n);
    search.DecodeLumaRefinement(exact.get(), b.data(), w, h, n);
    ASSERT_EQ(a, b) << "refinement, trial " << trial;
    fast.DecodeGrey(exact.get(), a.data(), w, h, n);
    search.DecodeGrey(exact.get(), b.data(), w, h, n);
    ASSERT_EQ(a, b) << "grey, trial " << trial;
  }
}
