// The compressor interface, the bit reader and writer, and round trips of every kind.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "corelib/Lib.h"
#include "tests/framework/compressors/CompressorTestUtil.h"
#include "tests/support/TestDoubles.h"

namespace {

// Opens the bit reader and writer to the tests.
class BitStreamProbe : public kyCompressor_BitStream {
public:
  using kyCompressor_BitStream::BeginCompress;
  using kyCompressor_BitStream::BeginDecompress;
  using kyCompressor_BitStream::ReadBits;
  using kyCompressor_BitStream::UngetBits;
  using kyCompressor_BitStream::WriteBits;
};

// A wrapped file that counts the reads it is asked for.
class CountingFile : public kyFile_Memory {
public:
  CountingFile(const char* data, int length) : kyFile_Memory("counted", data, length) {}
  // Counts calls, not bytes, and passes them on: the compressor sees an ordinary memory file while
  // the test can tell whether its input was touched.
  int Read(void* buffer, int len) override {
    reads++;
    return kyFile_Memory::Read(buffer, len);
  }
  int reads = 0;
};

// 5 fills bits 0 to 2 and 0xFF bits 3 to 10, giving 0x7FD. FinishCompress pads these 11 bits with
// zeros to two bytes, low byte first: 0xFD, 0x07.
TEST(CompressorBitStream, WritesBitsLeastSignificantFirstAndPadsTheLastByte) {
  BitStreamProbe c;
  kyFile_Memory out("bits");
  c.Init(&out, true, 8);
  c.BeginCompress(nullptr, 0);
  c.WriteBits(5, 3);
  c.WriteBits(0xFF, 8);
  c.FinishCompress();
  EXPECT_EQ(MemoryBytes(out), (Bytes{0xFD, 0x07}));
}

TEST(CompressorBitStream, ReadBitsAndUngetBitsWalkTheSameBits) {
  const Bytes data = {0xFD, 0x07, 0xA5, 0x3C};
  BitStreamProbe c;
  kyFile_Memory in("bits", reinterpret_cast<const char*>(data.data()), 4);
  c.Init(&in, false, 8);
  uint8_t sink[4];
  c.BeginDecompress(sink, 4);
  EXPECT_EQ(c.ReadBits(3), 5);
  EXPECT_EQ(c.ReadBits(8), 0xFF);
  c.UngetBits(8);
  EXPECT_EQ(c.ReadBits(8), 0xFF);
  EXPECT_EQ(c.ReadBits(5), 0);
  EXPECT_EQ(c.ReadBits(8), 0xA5);  // a byte-aligned read after the ungets
  // From bit 24 back to bit 11: the 13 bits read next are the five zero bits of padding, then
  // 0xA5, so that byte lands five places up.
  c.UngetBits(13);
  EXPECT_EQ(c.ReadBits(13), 0xA5 << 5);
  c.UngetBits(100);  // never before the start of the input
  EXPECT_EQ(c.ReadBits(16), 0x07FD);
}

TEST(CompressorBitStream, CompareBitsCountsEqualLeadingBitsOnEveryPath) {
  Bytes a = RandomData(64, 7);
  Bytes b = a;
  b[40] ^= 0x10;  // first difference at bit 324
  struct Case {
    int posA, posB, maxBits, expected;
  };
  // Counts are relative to the start: from bit 3 the difference at 324 is 321 bits away, and a
  // start at 325 lies past it. maxBits caps the result; zero or a negative value gives 0.
  const Case cases[] = {
      {0, 0, 0, 0},         {0, 0, -5, 0},        {0, 0, 16, 16},      {0, 0, 500, 324},
      {3, 3, 500, 321},     {3, 3, 200, 200},     {0, 0, 324, 324},    {0, 0, 325, 324},
      {324, 324, 10, 0},    {325, 325, 100, 100},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kyCompressor_BitStream::CompareBits(a.data(), c.posA, b.data(), c.posB, c.maxBits), c.expected)
        << c.posA << " " << c.maxBits;
  }
  // Different offsets within the byte fall back to single bits: compare against a shifted copy.
  Bytes shifted(65, 0);
  // Copies bit i of a to bit i + 5 of shifted, which takes 517 bits and hence the 65th byte.
  for (int i = 0; i < 64 * 8; i++) {
    if ((a[i >> 3] >> (i & 7)) & 1) {
      shifted[(i + 5) >> 3] |= static_cast<uint8_t>(1 << ((i + 5) & 7));
    }
  }
  EXPECT_EQ(kyCompressor_BitStream::CompareBits(a.data(), 0, shifted.data(), 5, 400), 400);
  shifted[10] ^= 0x01;  // bit 80 of shifted = bit 75 of a
  EXPECT_EQ(kyCompressor_BitStream::CompareBits(a.data(), 0, shifted.data(), 5, 400), 75);
}

// With a word length of 8 this coder changes nothing, so the plain bytes serve both as the
// expected output and as the coded input for Decompress.
TEST(CompressorBitStream, StreamIsThePlainBytesWhateverTheWriteSplit) {
  const Bytes plain = DemoLikeData(200000);
  for (int split : {0, 1, 7, 65536, 70000}) {
    std::unique_ptr<kyCompressor> c(kyCompressor::AllocBitStream());
    EXPECT_EQ(Compress(c.get(), plain, 8, split), plain) << split;
  }
  std::unique_ptr<kyCompressor> c(kyCompressor::AllocBitStream());
  EXPECT_EQ(Decompress(c.get(), plain, static_cast<int>(plain.size()), 8, 333), plain);
}

TEST(Compressor, ForwardsNamesAndLengthsOfTheWrappedFile) {
  std::unique_ptr<kyCompressor> c(kyCompressor::AllocHuffman());
  EXPECT_STREQ(c->GetName(), "");
  EXPECT_STREQ(c->GetFullPath(), "");
  EXPECT_EQ(c->GetWrappedLength(), 0);
  EXPECT_EQ(c->Tell(), 0);
  kyFile_Memory out("demos/take1.demo");
  // Written before Init, so the wrapped file already has length and position 4 when c takes it
  // over; the compressor's own Length stays 0.
  out.Write("abcd", 4);
  c->Init(&out, true, 8);
  EXPECT_STREQ(c->GetName(), "demos/take1.demo");
  EXPECT_EQ(c->Length(), 0);
  EXPECT_EQ(c->GetWrappedLength(), 4);
  EXPECT_EQ(c->Tell(), 4);
}

TEST(Compressor, SeekAndRewindRaiseTheSeekError) {
  std::unique_ptr<kyCompressor> c(kyCompressor::AllocLZSS());
  kyFile_Memory out("x");
  c->Init(&out, true, 8);
  kyTestEnv::Reset();
  EXPECT_THROW(c->Rewind(), kyException);
  EXPECT_THROW(c->Seek(4, FS_SEEK_CUR), kyException);
  ASSERT_EQ(kyTestEnv::common.errors.size(), 2u);
  EXPECT_EQ(kyTestEnv::common.errors[0], "cannot seek on kyCompressor");
}

// Fits the table coder to kyCompressorFactory, which takes no arguments. Equal counts give
// eight-bit codes, so the coded bytes its Read counts match the plain bytes asked for, as
// Decompress expects. Static storage keeps the table in place after the return.
kyCompressor* AllocEqualFixedHuffman() {
  static int table[256];
  for (int& f : table) {
    f = 1;
  }
  return kyCompressor::AllocFixedHuffman(table);
}

// The loops below run over this table, so a new coder is covered by adding a line. Names are also
// compared with strcmp to treat some kinds apart; a renamed entry must be renamed there too.
const struct Kind {
  const char* name;
  kyCompressorFactory alloc;
} kinds[] = {
    {"None", kyCompressor::AllocNone},
    {"BitStream", kyCompressor::AllocBitStream},
    {"RunLength", kyCompressor::AllocRunLength},
    {"RunLength_ZeroBased", kyCompressor::AllocRunLength_ZeroBased},
    {"Huffman", kyCompressor::AllocHuffman},
    {"Arithmetic", kyCompressor::AllocArithmetic},
    {"LZSS", kyCompressor::AllocLZSS},
    {"LZSS_WordAligned", kyCompressor::AllocLZSS_WordAligned},
    {"LZW", kyCompressor::AllocLZW},
    {"FixedHuffman", AllocEqualFixedHuffman},
};

TEST(Compressor, WrongDirectionAndEmptyRequestsDoNothing) {
  for (const Kind& k : kinds) {
    std::unique_ptr<kyCompressor> c(k.alloc());
    const char coded[4] = {1, 2, 3, 4};
    CountingFile in(coded, 4);
    c->Init(&in, false, 8);
    uint8_t buf[4] = {};
    EXPECT_EQ(c->Read(buf, 0), 0) << k.name;
    EXPECT_EQ(c->Write("ab", 2), 0) << k.name;
    // Neither Init, the empty read nor the write in the wrong direction may fetch input.
    EXPECT_EQ(in.reads, 0) << k.name;
    kyFile_Memory out("out");
    c->Init(&out, true, 8);
    EXPECT_EQ(c->Read(buf, 4), 0) << k.name;
    EXPECT_EQ(c->Write("ab", 0), 0) << k.name;
    EXPECT_EQ(out.Length(), 0) << k.name;
  }
}

TEST(Compressor, FinishWithoutAnyWriteIsSafe) {
  for (const Kind& k : kinds) {
    std::unique_ptr<kyCompressor> c(k.alloc());
    // A coder may flush up to two bytes for an empty stream. With length 0 Decompress runs Init on
    // them but makes no Read.
    const Bytes coded = Compress(c.get(), {});
    EXPECT_LE(coded.size(), 2u) << k.name;
    EXPECT_EQ(Decompress(c.get(), coded, 0), Bytes{}) << k.name;
  }
}

TEST(Compressor, EveryKindRestoresItsInputWithAnyReadSplit) {
  const Bytes demo = DemoLikeData(150000, 3);  // more than two LZSS blocks
  const Bytes noise = RandomData(40000, 9);
  for (const Kind& k : kinds) {
    for (const Bytes* plain : {&demo, &noise}) {
      std::unique_ptr<kyCompressor> c(k.alloc());
      const int n = static_cast<int>(plain->size());
      // Coded once and decoded three times through the same object, so Init must clear what the
      // earlier passes left behind.
      const Bytes coded = Compress(c.get(), *plain, 8, 4099);
      EXPECT_EQ(Decompress(c.get(), coded, n), *plain) << k.name;
      EXPECT_EQ(Decompress(c.get(), coded, n, 8, 1), *plain) << k.name;
      EXPECT_EQ(Decompress(c.get(), coded, n, 8, 70001), *plain) << k.name;
    }
  }
}

TEST(Compressor, EveryKindRoundTripsRandomSizesWithRandomSplits) {
  // One generator runs through the whole test: adding or reordering kinds or draws changes the
  // data of what follows, but a run repeats exactly.
  TestRandom rnd(20261219);
  for (const Kind& k : kinds) {
    const bool plainCounts = std::strcmp(k.name, "FixedHuffman") != 0;
    for (int trial = 0; trial < 4; trial++) {
      // Always an empty and a full-size stream, then two sizes anywhere up to 300 kB.
      const int size = trial == 0 ? 0 : trial == 1 ? 300000 : rnd.Below(300001);
      // Stretches of demo-like data, noise and long runs, so that every coder meets all three.
      Bytes plain;
      while (static_cast<int>(plain.size()) < size) {
        const int piece = 1 + rnd.Below(40000);
        const uint32_t seed = rnd.Next();
        // One third each: Below(3) picks noise, then Below(2) halves the rest between a run of one
        // byte and demo-like data.
        const Bytes part = rnd.Below(3) == 0   ? RandomData(piece, seed)
                           : rnd.Below(2) == 0 ? Bytes(piece, static_cast<uint8_t>(seed))
                                               : DemoLikeData(piece, seed);
        plain.insert(plain.end(), part.begin(), part.end());
      }
      // The last piece can overshoot; cut back to the size wanted.
      plain.resize(size);
      // Pieces from single bytes to past the 64 KiB buffers.
      const int maxPiece = trial % 2 == 0 ? 17 : 90000;
      std::unique_ptr<kyCompressor> c(k.alloc());
      const Bytes coded = CompressRandomSplits(c.get(), plain, rnd, maxPiece);
      // The read limit mirrors the write limit: 90017 - 17 = 90000 and 90017 - 90000 = 17, so tiny
      // writes meet large reads and the other way round.
      EXPECT_EQ(DecompressRandomSplits(c.get(), coded, size, rnd, 90017 - maxPiece, plainCounts), plain)
          << k.name << " " << size;
    }
  }
}

TEST(Compressor, CodersShrinkDemoLikeData) {
  const Bytes demo = DemoLikeData(60000, 5);
  for (const Kind& k : kinds) {
    // BitStream puts out the plain bytes and the equal table spends eight bits on each, so neither
    // can meet the strict size check.
    if (std::strcmp(k.name, "None") == 0 || std::strcmp(k.name, "BitStream") == 0 ||
        std::strcmp(k.name, "FixedHuffman") == 0) {
      continue;
    }
    std::unique_ptr<kyCompressor> c(k.alloc());
    const Bytes coded = Compress(c.get(), demo);
    EXPECT_LT(coded.size(), demo.size()) << k.name;
    EXPECT_GT(c->GetCompressionRatio(), 0.0f) << k.name;
  }
}

}  // namespace
