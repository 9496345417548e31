// Exact coded bytes of the run-length, adaptive Huffman, arithmetic, LZSS and LZW coders on small
// inputs, and their block and dictionary boundaries.
#include <gtest/gtest.h>

#include <memory>

#include "tests/framework/compressors/CompressorTestUtil.h"

namespace {

Bytes Repeat(int n, uint8_t b) { return Bytes(n, b); }

struct CodedCase {
  const char* what;
  kyCompressorFactory alloc;
  Bytes plain;
  Bytes coded;
};

void CheckCodedCases(const std::vector<CodedCase>& cases) {
  for (const CodedCase& c : cases) {
    std::unique_ptr<kyCompressor> comp(c.alloc());
    EXPECT_EQ(Compress(comp.get(), c.plain), c.coded) << c.what;
    EXPECT_EQ(Decompress(comp.get(), c.coded, static_cast<int>(c.plain.size())), c.plain) << c.what;
  }
}

Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(CompressorRunLength, CodesRunsBehindTheEscapeWord) {
  const auto rl = kyCompressor::AllocRunLength;
  CheckCodedCases({
      {"mixed", rl, {0x41, 0x41, 0x41, 0x41, 0x41, 0x42, 0xFF, 0x43, 0x43}, {0xFF, 0x41, 0x01, 0x42, 0xFF, 0xFF, 0x00, 0x43, 0x43}},
      {"run of 3", rl, {0x41, 0x41, 0x41}, {0x41, 0x41, 0x41}},
      {"259", rl, Repeat(259, 0x41), {0xFF, 0x41, 0xFF}},
      {"260", rl, Repeat(260, 0x41), {0xFF, 0x41, 0xFF, 0x41}},
      {"256 escapes", rl, Repeat(256, 0xFF), {0xFF, 0xFF, 0xFF}},
      {"257 escapes", rl, Repeat(257, 0xFF), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}},
  });
}

TEST(CompressorRunLength_ZeroBased, CodesOnlyZeroRuns) {
  const auto zb = kyCompressor::AllocRunLength_ZeroBased;
  CheckCodedCases({
      {"mixed", zb, {0, 0, 0, 5, 0, 7}, {0x00, 0x02, 0x05, 0x00, 0x00, 0x07}},
      {"256", zb, Repeat(256, 0), {0x00, 0xFF}},
      {"257", zb, Repeat(257, 0), {0x00, 0xFF, 0x00, 0x00}},
  });
}

TEST(CompressorRunLength, RoundTripsWithOtherWordLengths) {
  // Ends in a word that starts inside the last byte (5 and 12 bits do not divide 8003 bytes).
  const Bytes plain = Cat(Cat(DemoLikeData(5000, 2), Repeat(3000, 0)), {0xFF, 0x12, 0x34});
  for (int wordLength : {4, 5, 12, 16}) {
    for (kyCompressorFactory alloc : {kyCompressor::AllocRunLength, kyCompressor::AllocRunLength_ZeroBased}) {
      std::unique_ptr<kyCompressor> c(alloc());
      const Bytes coded = Compress(c.get(), plain, wordLength);
      EXPECT_EQ(Decompress(c.get(), coded, static_cast<int>(plain.size()), wordLength), plain) << wordLength;
    }
  }
}

TEST(CompressorHuffman, FirstBytesGoOutPlainThenAsTreePaths) {
  const auto hf = kyCompressor::AllocHuffman;
  CheckCodedCases({
      {"single", hf, {0x41}, {0x82}},
      {"repeat", hf, {0x41, 0x41}, {0x82, 0x01}},
  });
}

TEST(CompressorHuffman, AllByteValuesAndLongStreamsRoundTrip) {
  Bytes plain;
  for (int i = 0; i < 256; i++) {
    plain.push_back(static_cast<uint8_t>(i * 37));
  }
  // Past the 32 KiB flush and the 64 KiB decoding window several times.
  plain = Cat(plain, DemoLikeData(400000, 11));
  plain = Cat(plain, RandomData(200000, 12));
  std::unique_ptr<kyCompressor> c(kyCompressor::AllocHuffman());
  const Bytes coded = Compress(c.get(), plain, 8, 1000);
  EXPECT_EQ(Decompress(c.get(), coded, static_cast<int>(plain.size()), 8, 777), plain);
}

TEST(CompressorHuffman, ReadingPastTheEndStopsShort) {
  std::unique_ptr<kyCompressor> c(kyCompressor::AllocHuffman());
  const Bytes plain = DemoLikeData(1000, 4);
  const Bytes coded = Compress(c.get(), plain);
  const Bytes back = Decompress(c.get(), coded, 1000000);
  ASSERT_GE(back.size(), plain.size());
  EXPECT_LT(back.size(), 1000000u);
  EXPECT_EQ(Bytes(back.begin(), back.begin() + plain.size()), plain);
}

TEST(CompressorArithmetic, CodesSingleBytes) {
  const auto ar = kyCompressor::AllocArithmetic;
  CheckCodedCases({
      {"0x41", ar, {0x41}, {0x82, 0x02}},
      {"0x00", ar, {0x00}, {0x00, 0x02}},
  });
}

TEST(CompressorArithmetic, SeparatesBlocksOf16384BytesWithAMarker) {
  const Bytes block = DemoLikeData(16384, 6);
  std::unique_ptr<kyCompressor> c(kyCompressor::AllocArithmetic());
  const Bytes one = Compress(c.get(), block);
  const Bytes plain = Cat(block, {0x41});
  const Bytes two = Compress(c.get(), plain);
  // The first block codes the same; then end bits and zero padding up to the marker 0xFF, and the
  // last byte coded with a fresh model (0x82 0x02 as a stream of its own).
  ASSERT_GE(two.size(), one.size() + 3);
  EXPECT_EQ(Bytes(two.begin(), two.begin() + one.size()), one);
  EXPECT_EQ(Bytes(two.begin() + one.size(), two.end() - 3), Bytes(two.size() - one.size() - 3, 0));
  EXPECT_EQ(Bytes(two.end() - 3, two.end()), (Bytes{0xFF, 0x82, 0x02}));
  EXPECT_EQ(Decompress(c.get(), two, static_cast<int>(plain.size()), 8, 1000), plain);
}

// Text of eight letters of falling frequency with one zero byte, never seen before, late in the
// 16384-byte block. Seed and offset were found by a search over such texts: there the model's total
// (256 + 16239) has passed the coder's range (16446), so the zero byte's share of it is empty unless
// the counts are halved.
TEST(CompressorArithmetic, RareByteLateInABlockRoundTrips) {
  TestRandom rnd(613);
  Bytes plain(16384);
  for (uint8_t& b : plain) {
    int letter = 0;
    while (letter < 7 && rnd.Below(3) == 0) {
      letter++;
    }
    b = static_cast<uint8_t>('a' + letter);
  }
  plain[16239] = 0;
  std::unique_ptr<kyCompressor> c(kyCompressor::AllocArithmetic());
  const Bytes coded = Compress(c.get(), plain);
  EXPECT_EQ(Decompress(c.get(), coded, 16384), plain);
  EXPECT_EQ(Decompress(c.get(), coded, 16384, 8, 97), plain);
}

TEST(CompressorLZSS, CodesLiteralsAndNonOverlappingMatches) {
  const auto lz = kyCompressor::AllocLZSS;
  const auto wa = kyCompressor::AllocLZSS_WordAligned;
  const Bytes abc3 = {0x61, 0x62, 0x63, 0x61, 0x62, 0x63, 0x61, 0x62, 0x63};
  Bytes abcLiterals;
  for (uint8_t b : abc3) {
    abcLiterals.push_back(0);
    abcLiterals.push_back(b);
  }
  CheckCodedCases({
      {"abc x3", lz, abc3, {0xC2, 0x88, 0x19, 0x3B, 0x00, 0x70, 0x00, 0x00}},
      {"aligned a x8", wa, Repeat(8, 0x61), {0x00, 0x61, 0x00, 0x61, 0x00, 0x61, 0x00, 0x61, 0x01, 0x04, 0x00}},
      {"aligned abc x3", wa, abc3, abcLiterals},
  });
  // Eight 'a': three literals, a match of three at offset 3, two literals.
  std::unique_ptr<kyCompressor> c(kyCompressor::AllocLZSS());
  const Bytes coded = Compress(c.get(), Repeat(8, 0x61));
  // 3 x 9 + 17 + 2 x 9 = 62 bits.
  EXPECT_EQ(coded.size(), 8u);
  EXPECT_EQ(Decompress(c.get(), coded, 8), Repeat(8, 0x61));
}

TEST(CompressorLZSS, MatchesStayInsideTheirBlock) {
  // The second block's single byte repeats data of the first: it must be coded as a literal.
  Bytes plain = DemoLikeData(65535, 8);
  plain.push_back(plain[0]);
  for (kyCompressorFactory alloc : {kyCompressor::AllocLZSS, kyCompressor::AllocLZSS_WordAligned}) {
    std::unique_ptr<kyCompressor> c(alloc());
    const Bytes whole = Compress(c.get(), plain);
    const Bytes first = Compress(c.get(), Bytes(plain.begin(), plain.end() - 1));
    EXPECT_GT(whole.size(), first.size());
    EXPECT_EQ(Decompress(c.get(), whole, 65536, 8, 4096), plain);
  }
}

TEST(CompressorLZSS, RoundTripsWithOtherWordLengths) {
  // 16-bit words give the word-aligned kind a 32-bit offset field.
  const Bytes plain = Cat(DemoLikeData(20001, 31), {0x12, 0x34, 0x56});
  for (int wordLength : {4, 16}) {
    for (kyCompressorFactory alloc : {kyCompressor::AllocLZSS, kyCompressor::AllocLZSS_WordAligned}) {
      std::unique_ptr<kyCompressor> c(alloc());
      const Bytes coded = Compress(c.get(), plain, wordLength);
      EXPECT_EQ(Decompress(c.get(), coded, static_cast<int>(plain.size()), wordLength), plain) << wordLength;
    }
  }
}

// Packs fields least significant bit first, as the coders read them.
class BitPacker {
public:
  void Put(uint32_t value, int bits) {
    for (int i = 0; i < bits; i++, pos++) {
      if ((pos & 7) == 0) {
        bytes.push_back(0);
      }
      bytes.back() |= static_cast<uint8_t>(((value >> i) & 1) << (pos & 7));
    }
  }
  Bytes bytes;

private:
  int pos = 0;
};

TEST(CompressorLZSS, MatchReachingTheBlockEndStopsThere) {
  // Literal words with every bit set, then matches of the longest length that fill the 65535-byte
  // block and run past its end. The copy stops at the full block; the next block starts with the
  // tokens after it (literals 1 to 4). With 4-bit words the overrun once landed on the fields
  // after the block.
  for (int w : {4, 8, 16}) {
    const int minWords = (w + 16) / w;
    const int longest = 32 + minWords - 2;
    const int blockWords = (65535 * 8 + w - 1) / w;
    // The last match starts one word before the end, so all but one of its words run past it.
    const int literals = longest + (blockWords - longest - 1) % longest;
    BitPacker s;
    for (int i = 0; i < literals; i++) {
      s.Put(0, 1), s.Put((1u << w) - 1, w);
    }
    for (int filled = literals; filled < blockWords; filled += longest) {
      s.Put(1, 1), s.Put(static_cast<uint32_t>(longest), 11), s.Put(static_cast<uint32_t>(longest - minWords), 5);
    }
    BitPacker next;
    for (uint32_t v : {1, 2, 3, 4}) {
      s.Put(0, 1), s.Put(v, w);
      next.Put(v, w);
    }
    Bytes want(65535, 0xFF);
    want.insert(want.end(), next.bytes.begin(), next.bytes.end());
    for (int split : {0, 1000, 65535}) {
      std::unique_ptr<kyCompressor> c(kyCompressor::AllocLZSS());
      EXPECT_EQ(Decompress(c.get(), s.bytes, static_cast<int>(want.size()), w, split), want) << w << " " << split;
    }
  }
}

TEST(CompressorLZSS, ImpossibleMatchOrCutTokenEndsInAShortRead) {
  struct Case {
    const char* what;
    kyCompressorFactory alloc;
    Bytes coded;
    Bytes plain;
  };
  // Byte words. LZSS: literal 'a' (flag 0), then a match 5 words back from word 1, or 0 words back.
  BitPacker before, self;
  before.Put(0, 1), before.Put('a', 8), before.Put(1, 1), before.Put(5, 11), before.Put(0, 5);
  self.Put(0, 1), self.Put('a', 8), self.Put(1, 1), self.Put(0, 11), self.Put(0, 5);
  const std::vector<Case> cases = {
      {"match before the block", kyCompressor::AllocLZSS, before.bytes, {'a'}},
      {"match of the word itself", kyCompressor::AllocLZSS, self.bytes, {'a'}},
      {"aligned match before the block", kyCompressor::AllocLZSS_WordAligned, {0x00, 'a', 0x01, 0x02, 0x00}, {'a'}},
      {"aligned literal cut short", kyCompressor::AllocLZSS_WordAligned, {0x00, 'a', 0x00, 'b', 0x00}, {'a', 'b'}},
      {"bit stream", kyCompressor::AllocBitStream, {1, 2, 3}, {1, 2, 3}},
      {"run length cut in its run token", kyCompressor::AllocRunLength, {0x41, 0xFF, 0x42}, {0x41}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<kyCompressor> comp(c.alloc());
    EXPECT_EQ(Decompress(comp.get(), c.coded, 100), c.plain) << c.what;
    EXPECT_EQ(Decompress(comp.get(), c.coded, 100, 8, 1), c.plain) << c.what;
  }
}

TEST(Compressor, DecodingNeverWritesPastTheDestination) {
  // Odd word widths leave a partly written last byte; guard bytes behind the destination must stay.
  const Bytes noise = RandomData(600, 77);
  for (kyCompressorFactory alloc : {kyCompressor::AllocRunLength, kyCompressor::AllocRunLength_ZeroBased,
                                    kyCompressor::AllocLZSS, kyCompressor::AllocLZSS_WordAligned,
                                    kyCompressor::AllocBitStream}) {
    for (int wordLength : {3, 5, 7, 8, 13}) {
      for (int length : {1, 2, 3, 7, 64}) {
        std::unique_ptr<kyCompressor> c(alloc());
        kyFile_Memory in("coded", reinterpret_cast<const char*>(noise.data()), static_cast<int>(noise.size()));
        c->Init(&in, false, wordLength);
        Bytes out(length + 16, 0xA5);
        for (int i = 0; i < 8; i++) {
          const int r = c->Read(out.data(), length);
          ASSERT_LE(r, length);
        }
        for (int i = length; i < length + 16; i++) {
          ASSERT_EQ(out[i], 0xA5) << wordLength << " " << length;
        }
      }
    }
  }
}

TEST(CompressorLZW, CodesGrowingStrings) {
  const auto lzw = kyCompressor::AllocLZW;
  CheckCodedCases({
      {"ABABABA", lzw, {0x41, 0x42, 0x41, 0x42, 0x41, 0x42, 0x41}, {0x41, 0x84, 0x00, 0x14, 0x08}},
      {"single", lzw, {0x41}, {0x41, 0x00}},
  });
}

TEST(CompressorLZW, DecodesAcrossDictionaryResets) {
  // Random bytes fill the 3840 strings quickly; several resets and code widths are crossed.
  const Bytes plain = Cat(RandomData(30000, 21), DemoLikeData(100000, 22));
  std::unique_ptr<kyCompressor> c(kyCompressor::AllocLZW());
  const Bytes coded = Compress(c.get(), plain, 8, 999);
  EXPECT_EQ(Decompress(c.get(), coded, static_cast<int>(plain.size())), plain);
  EXPECT_EQ(Decompress(c.get(), coded, static_cast<int>(plain.size()), 8, 13), plain);
}

TEST(CompressorLZW, CodeBeyondTheDictionaryEndsDecoding) {
  // 9-bit codes 65, then 300 (past the next free code 256).
  const Bytes coded = {0x41, 0x58, 0x02};
  std::unique_ptr<kyCompressor> c(kyCompressor::AllocLZW());
  EXPECT_EQ(Decompress(c.get(), coded, 10), Bytes{0x41});
  // A first code that is not a plain byte yields nothing.
  EXPECT_EQ(Decompress(c.get(), Bytes{0xFF, 0xFF}, 4), Bytes{});
}

}  // namespace
