// The fixed-table Huffman coder: codes from the table, bit counts, end-of-input errors, and the
// table-building console command.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>
#include <memory>
#include <string>

#include "corelib/Lib.h"
#include "corelib/host/FileSystem.h"
#include "corelib/parse/CmdArgs.h"
#include "framework/compressors/Compressor_FixedHuffman.h"
#include "tests/framework/compressors/CompressorTestUtil.h"
#include "tests/support/TestDoubles.h"

namespace {

// One count per byte value, in the plain int array the coder takes. A test fills it evenly, then
// changes single values before it makes the coder.
struct Table {
  int f[256];
  explicit Table(int all) {
    for (int& v : f) {
      v = all;
    }
  }
};

// 256 equal counts give a balanced tree eight levels deep, so three bytes code to three. The exact
// bytes also pin which code belongs to which value.
TEST(CompressorFixedHuffman, EqualFrequenciesGiveEightBitCodes) {
  Table t(1);
  std::unique_ptr<kyCompressor> c(kyCompressor::AllocFixedHuffman(t.f));
  const Bytes coded = Compress(c.get(), {0x00, 0xFF, 0x41}, -1);
  EXPECT_EQ(coded, (Bytes{0xAA, 0x55, 0x28}));
  EXPECT_EQ(Decompress(c.get(), coded, 3, -1), (Bytes{0x00, 0xFF, 0x41}));
}

// The other 254 values weigh 254 together; with 500 for 0x42 that is 754, still under 1000, so
// 0x41 gets one bit and 0x42 two.
TEST(CompressorFixedHuffman, FrequentBytesGetShortCodes) {
  Table t(1);
  t.f[0x41] = 1000;
  t.f[0x42] = 500;
  kyCompressor_FixedHuffman c(t.f);
  EXPECT_EQ(c.GetCodeLength(0x41), 1);
  EXPECT_EQ(c.GetCodeBits(0x41)[0], 1u);
  EXPECT_EQ(c.GetCodeLength(0x42), 2);
  EXPECT_EQ(c.GetCodeBits(0x42)[0], 2u);  // bits 0, 1
  EXPECT_EQ(Compress(&c, {0x41, 0x42}, -1), Bytes{0x05});
}

TEST(CompressorFixedHuffman, ZeroFrequenciesStillGetLongWorkingCodes) {
  Table t(0);
  t.f[7] = 1;
  kyCompressor_FixedHuffman c(t.f);
  EXPECT_EQ(c.GetCodeLength(7), 1);
  int longest = 0;
  for (int i = 0; i < 256; i++) {
    longest = std::max(longest, c.GetCodeLength(i));
  }
  // 256 leaves can go no deeper than 255 levels, when the tree is a single chain. Random bytes
  // then average about 128 bits, so codes of several words are written and read back.
  EXPECT_EQ(longest, 255);
  const Bytes plain = RandomData(3000, 5);
  const Bytes coded = Compress(&c, plain, -1);
  EXPECT_EQ(Decompress(&c, coded, 3000, -1), plain);
}

TEST(CompressorFixedHuffman, BitCountTellsWhereTheMessageEnds) {
  Table t(1);
  for (int i = 'a'; i <= 'z'; i++) {
    t.f[i] = 50;
  }
  kyCompressor_FixedHuffman c(t.f);
  const std::string text = "the quick brown fox";
  const Bytes plain(text.begin(), text.end());
  Bytes message = Compress(&c, plain, -1);
  const size_t codedSize = message.size();
  message.insert(message.end(), {0xDE, 0xAD});  // what follows the coded part in a packet
  kyFile_Memory in("msg", reinterpret_cast<const char*>(message.data()), static_cast<int>(message.size()));
  c.Init(&in, false, -1);
  Bytes back(plain.size());
  c.Read(back.data(), static_cast<int>(back.size()));
  EXPECT_EQ(back, plain);
  // GetBitCount covers the codes decoded, not input fetched ahead; rounded up to bytes it gives
  // where the rest of the packet starts. 83 bits, say, are 11 bytes.
  EXPECT_EQ((c.GetBitCount() + 7) / 8, static_cast<int>(codedSize));
}

TEST(CompressorFixedHuffman, TruncatedInputSignalsItsEndWithoutAnError) {
  Table t(1);
  t.f['a'] = 40;
  kyCompressor_FixedHuffman c(t.f);
  const Bytes plain = {'a', 1, 2, 'a', 3};
  Bytes coded = Compress(&c, plain, -1);
  struct Case {
    const char* what;
    size_t keep;   // coded bytes left
    int want;      // plain bytes asked for
    int produced;  // plain bytes decoded whole before the input ran out
  };
  // 'a' codes in a few bits, the other values in eight or nine.
  const Case cases[] = {
      {"one byte more than the message", coded.size(), 6, 5},
      {"cut inside the third code", 2, 5, 2},
      {"empty", 0, 1, 0},
  };
  // In the second case 'a' takes 3 bits and the other values at least 8, so the third code ends at
  // bit 19 or later, past the 16 bits left. In the first, the sixth byte finds at most the bits
  // that pad the last byte.
  for (const Case& k : cases) {
    kyFile_Memory in("msg", reinterpret_cast<const char*>(coded.data()), static_cast<int>(k.keep));
    c.Init(&in, false, -1);
    Bytes out(k.want, 0xEE);
    // The return value and InputExhausted are the whole signal; the log is cleared here so that
    // the checks below can show nothing was raised or printed.
    kyTestEnv::Reset();
    EXPECT_EQ(c.Read(out.data(), k.want), -1) << k.what;
    EXPECT_TRUE(c.InputExhausted()) << k.what;
    EXPECT_EQ(c.GetPlainRead(), k.produced) << k.what;
    EXPECT_EQ(Bytes(out.begin(), out.begin() + k.produced), Bytes(plain.begin(), plain.begin() + k.produced)) << k.what;
    // Once out of input the stream stays ended.
    EXPECT_EQ(c.Read(out.data(), 1), -1) << k.what;
    EXPECT_TRUE(kyTestEnv::common.errors.empty()) << k.what;
    EXPECT_TRUE(kyTestEnv::common.warnings.empty()) << k.what;
    EXPECT_EQ(kyTestEnv::common.printed, "") << k.what;
  }
  // A message read with its own length is whole; Init clears the signal.
  kyFile_Memory in("msg", reinterpret_cast<const char*>(coded.data()), static_cast<int>(coded.size()));
  c.Init(&in, false, -1);
  EXPECT_FALSE(c.InputExhausted());
  Bytes out(5);
  // Read returns coded bytes, so five plain bytes come back as a smaller number here; GetPlainRead
  // holds the plain count.
  EXPECT_GE(c.Read(out.data(), 5), 0);
  EXPECT_EQ(out, plain);
  EXPECT_EQ(c.GetPlainRead(), 5);
}

TEST(CompressorFixedHuffman, DecodingFollowsTheCodeLengthsAtEveryCutAndSplit) {
  // Demo-like counts with a few values never seen: codes from 2 to well past the 12 bits decoded
  // at once, and a message whose coded form passes the 1024-byte read-ahead.
  Table t(1);
  const Bytes sample = DemoLikeData(20000, 3);
  for (uint8_t b : sample) {
    t.f[b] += 20;
  }
  for (int v = 200; v < 216; v++) {
    t.f[v] = 0;
  }
  kyCompressor_FixedHuffman c(t.f);
  Bytes plain = DemoLikeData(2600, 9);
  // 97 leaves 1 when divided by 16, so the 27 planted bytes run through 200 to 215 in turn and
  // each of these long codes is met.
  for (size_t i = 0; i < plain.size(); i += 97) {
    plain[i] = static_cast<uint8_t>(200 + i % 16);
  }
  const Bytes coded = Compress(&c, plain, -1);
  ASSERT_GT(coded.size(), 1100u);
  std::vector<int> codeEnd;  // bit where each plain byte's code ends
  int bits = 0;
  int longest = 0;
  for (uint8_t b : plain) {
    bits += c.GetCodeLength(b);
    longest = std::max(longest, c.GetCodeLength(b));
    codeEnd.push_back(bits);
  }
  ASSERT_GT(longest, 12);

  std::vector<size_t> cuts;
  for (size_t cut = 0; cut < coded.size(); cut += 11) {
    cuts.push_back(cut);
  }
  // Byte by byte round the 1024-byte read-ahead, where a code can lie across two fetches.
  for (size_t cut = 1000; cut < 1050; cut++) {
    cuts.push_back(cut);
  }
  for (size_t cut = coded.size() - 3; cut <= coded.size(); cut++) {
    cuts.push_back(cut);
  }
  const int want = static_cast<int>(plain.size());
  for (size_t cut : cuts) {
    kyFile_Memory in("msg", reinterpret_cast<const char*>(coded.data()), static_cast<int>(cut));
    c.Init(&in, false, -1);
    Bytes out(plain.size(), 0xEE);
    // Counts the codes that end at or before the cut. With ends at 3, 11 and 20 and a cut after 2
    // bytes, the 16 bits hold two; a code ending right on the cut counts as whole.
    const int whole = static_cast<int>(std::upper_bound(codeEnd.begin(), codeEnd.end(), static_cast<int>(cut * 8)) -
                                       codeEnd.begin());
    const int r = c.Read(out.data(), want);
    if (whole == want) {
      EXPECT_EQ(r, bits / 8) << cut;  // whole bytes consumed
      EXPECT_EQ(c.GetBitCount(), bits) << cut;
    } else {
      EXPECT_EQ(r, -1) << cut;
      EXPECT_EQ(c.GetPlainRead(), whole) << cut;
    }
    ASSERT_EQ(Bytes(out.begin(), out.begin() + whole), Bytes(plain.begin(), plain.begin() + whole)) << cut;
  }
  for (int split : {1, 3, 17, 250, 1031}) {
    kyFile_Memory in("msg", reinterpret_cast<const char*>(coded.data()), static_cast<int>(coded.size()));
    c.Init(&in, false, -1);
    Bytes out(plain.size());
    int total = 0;
    for (int i = 0; i < want; i += split) {
      const int n = std::min(split, want - i);
      // r counts finished coded bytes and may be 0 for a short code, so the loop steps by n. A
      // partly used byte is counted by a later call, which is why the sum comes to bits / 8.
      const int r = c.Read(out.data() + i, n);
      ASSERT_GE(r, 0) << split;
      total += r;
      // The bit count must stand at the end of the last code handed out, even where the decoder
      // has looked further ahead.
      ASSERT_EQ(c.GetBitCount(), codeEnd[i + n - 1]) << split;
    }
    EXPECT_EQ(out, plain) << split;
    EXPECT_EQ(total, bits / 8) << split;
  }
}

// The block entry points against the stream coder: the same bytes out, the same bits taken back,
// and the input running out at the same code, for 8-bit codes, codes past the 12 bits looked up
// at once, and codes longer than a 32-bit word.
TEST(CompressorFixedHuffman, BlocksCodeAndDecodeAsTheStream) {
  Table equal(1), demo(1), skewed(0);
  for (uint8_t b : DemoLikeData(20000, 3)) {
    demo.f[b] += 20;
  }
  for (int v = 200; v < 216; v++) {
    demo.f[v] = 0;
  }
  skewed.f[7] = 1;
  for (Table* t : {&equal, &demo, &skewed}) {
    kyCompressor_FixedHuffman c(t->f);
    for (int size : {0, 1, 4, 300, 2600}) {
      Bytes plain = DemoLikeData(size, 9);
      for (int i = 0; i < size; i += 37) {
        plain[i] = static_cast<uint8_t>(200 + i % 56);
      }
      const Bytes stream = Compress(&c, plain, -1);
      // CodedSize must be exact, as EncodeBlock is given no limit and the caller sizes the buffer
      // from it.
      ASSERT_EQ(c.CodedSize(plain.data(), size), static_cast<int>(stream.size())) << size;
      // One byte more than needed: the 0xEE at the end shows whether EncodeBlock writes past its
      // size.
      Bytes block(stream.size() + 1, 0xEE);
      c.EncodeBlock(plain.data(), size, block.data());
      EXPECT_EQ(Bytes(block.begin(), block.end() - 1), stream) << size;
      EXPECT_EQ(block.back(), 0xEE) << size;

      int bits = 0;
      for (uint8_t b : plain) bits += c.GetCodeLength(b);
      Bytes packet = stream;
      packet.insert(packet.end(), {0xDE, 0xAD});  // what follows the block in a packet
      Bytes out(size, 0);
      EXPECT_EQ(c.DecodeBlock(packet.data(), static_cast<int>(packet.size()), out.data(), size), bits) << size;
      EXPECT_EQ(out, plain) << size;
      // The step grows with the stream, which keeps it to 23 cuts at most: 1000 bytes give steps
      // of 44.
      for (size_t cut = 0; size > 0 && cut < stream.size(); cut += 1 + stream.size() / 23) {
        kyFile_Memory in("msg", reinterpret_cast<const char*>(stream.data()), static_cast<int>(cut));
        c.Init(&in, false, -1);
        Bytes fromStream(size, 0xEE), fromBlock(size, 0xEE);
        ASSERT_EQ(c.Read(fromStream.data(), size), -1) << cut;
        EXPECT_EQ(c.DecodeBlock(stream.data(), static_cast<int>(cut), fromBlock.data(), size), -1) << cut;
        // DecodeBlock answers just -1, so the stream coder tells how many bytes were whole; the
        // block must have put the same ones in place.
        const int whole = c.GetPlainRead();
        EXPECT_EQ(Bytes(fromBlock.begin(), fromBlock.begin() + whole), Bytes(plain.begin(), plain.begin() + whole))
            << cut;
      }
    }
  }
}

TEST(CompressorFixedHuffman, InitWithoutTableAndFrequencyOverflowRaiseErrors) {
  kyCompressor_FixedHuffman none(nullptr);
  kyFile_Memory f("x");
  kyTestEnv::Reset();
  EXPECT_THROW(none.Init(&f, true, -1), kyException);
  // One below the largest int, so counting a single byte is enough to raise the overflow.
  Table t(2147483646);
  kyCompressor_FixedHuffman c(t.f);
  const uint8_t b = 9;
  EXPECT_THROW(c.BuildFrequencies(&b, 1), kyException);
  ASSERT_EQ(kyTestEnv::common.errors.size(), 2u);
  EXPECT_EQ(kyTestEnv::common.errors[0], "kyCompressor_FixedHuffman::Init: no huffman frequency table set");
  EXPECT_EQ(kyTestEnv::common.errors[1], "kyCompressor_FixedHuffman::BuildFrequencies: overflow");
}

// Files kept in memory by name; written files appear when closed.
class MemoryFileSystem : public kyFileSystem {
public:
  std::map<std::string, std::string> files;
  kyFile* OpenFileReadDefault(const char* path, bool, const char*, bool) override {
    auto it = files.find(path);
    if (it == files.end()) {
      return nullptr;
    }
    // A std::map does not move its elements, so the pointer into this string holds while the
    // command adds its output files.
    return new kyFile_Memory(path, static_cast<const char*>(it->second.data()), static_cast<int>(it->second.size()));
  }
  kyFile* OpenFileWrite(const char* path, const char*) override { return new kyFile_Memory(path); }
  // The cast holds because both open calls make a kyFile_Memory. A name not yet in files is stored
  // with what was written; one already there keeps its contents. The file is deleted here, so
  // callers must not use f afterwards.
  void CloseFile(kyFile* f) override {
    auto* m = static_cast<kyFile_Memory*>(f);
    if (files.find(m->GetName()) == files.end()) {
      files[m->GetName()] = std::string(m->GetDataPtr() ? m->GetDataPtr() : "", m->Length());
    }
    delete f;
  }
};

class BuildFrequenciesCommand : public ::testing::Test {
protected:
  void SetUp() override {
    saved = kyLib::fileSystem;
    // The command reaches files through this global, so the fake goes in after the old pointer is
    // saved, and TearDown puts it back for the tests that follow.
    kyLib::fileSystem = &fs;
    kyTestEnv::Reset();
  }
  void TearDown() override { kyLib::fileSystem = saved; }
  // The first token is the command's own name, so the file name comes second.
  void Run(const char* text) {
    kyCmdArgs args;
    args.TokenizeString(text, false);
    kyCompressor::BuildFrequencies(args);
  }
  MemoryFileSystem fs;
  kyFileSystem* saved = nullptr;
};

TEST_F(BuildFrequenciesCommand, WithoutAFileNamePrintsUsageAndCreatesNothing) {
  Run("buildFrequencies");
  EXPECT_EQ(kyTestEnv::common.printed, "usage: buildFrequencies filename\n");
  Run("buildFrequencies missing.bin");
  // printed still holds the first call's usage line, as nothing resets it in between.
  EXPECT_EQ(kyTestEnv::common.printed, "usage: buildFrequencies filename\nfailed to open missing.bin\n");
  EXPECT_TRUE(fs.files.empty());
}

TEST_F(BuildFrequenciesCommand, CountsCompressesTestsAndPrintsTheTable) {
  // Counts start at 1: 1000 'a' become 0x3e9 and 200 'b' become 0xc9, with untouched neighbours at
  // 1.
  std::string sample(1000, 'a');
  sample += std::string(200, 'b');
  fs.files["sample.bin"] = sample;
  Run("buildFrequencies sample.bin");
  const std::string& out = kyTestEnv::common.printed;
  EXPECT_NE(out.find("write block size 1200 at 0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("static int huffmanFrequencies[] = {\n"), std::string::npos);
  // 'a' (0x61) is counts 96-103, the second of that line.
  EXPECT_NE(out.find("\t0x00000001, 0x000003e9, 0x000000c9, 0x00000001,"), std::string::npos) << out;
  EXPECT_EQ(out.substr(out.size() - 3), "};\n");
  // Checked before the lookup because operator[] would create a missing entry.
  ASSERT_EQ(fs.files.count("sample.bin.decompressed"), 1u);
  EXPECT_EQ(fs.files["sample.bin.decompressed"], sample);
  ASSERT_EQ(fs.files.count("sample.bin.compressed"), 1u);
  // One bit for 'a' and two for 'b' make 1400 bits, or 175 bytes.
  EXPECT_LT(fs.files["sample.bin.compressed"].size(), 400u);
}

}  // namespace
