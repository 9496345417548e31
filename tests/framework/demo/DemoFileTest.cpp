// The demo stream: its byte layout, the string table, the "huff" switch, round trips plain and
// compressed, and hostile files that must end in a named recoverable error.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "corelib/Lib.h"
#include "corelib/data/Dict.h"
#include "corelib/host/Common.h"
#include "corelib/math/Matrix.h"
#include "corelib/math/Vector.h"
#include "framework/compressors/Compressor.h"
#include "framework/demo/DemoFile.h"
#include "tests/support/MemoryFileSystem.h"
#include "tests/support/TestDoubles.h"

namespace {

using Bytes = std::vector<uint8_t>;

// 32-bit little-endian values, as the stream stores them.
Bytes Le(std::initializer_list<int32_t> ints) {
  Bytes b;
  for (int32_t v : ints) {
    for (int i = 0; i < 4; i++) {
      // The cast to unsigned makes a negative value shift as its two's complement bits: -1 gives
      // FF FF FF FF, and 10 gives 0A 00 00 00.
      b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    }
  }
  return b;
}

// Runs each test over its own in-memory file system, put in place of the library's. The switches
// live in shared cvars that outlast a test, so they are set both before and after it.
class DemoFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    saved = kyLib::fileSystem;
    kyLib::fileSystem = &files;
    Switches(false, false, false);
  }
  void TearDown() override {
    kyLib::fileSystem = saved;
    // Preloading is left on for the tests that follow, unlike the all-off state that SetUp gives.
    Switches(false, false, true);
  }

  static void Switches(bool compress, bool logDemos, bool preload) {
    kyTestEnv::cvars.SetCVarBool("com_compressDemos", compress);
    kyTestEnv::cvars.SetCVarBool("com_logDemos", logDemos);
    kyTestEnv::cvars.SetCVarBool("com_preloadDemos", preload);
  }

  std::string Contents(const char* name) {
    kyFile* f = files.OpenFileReadDefault(name, true, nullptr, true);
    if (!f) {
      // Differs from "", so a file that is absent can't pass for an empty one.
      return "<missing>";
    }
    std::string s(static_cast<size_t>(f->Length()), '\0');
    if (!s.empty()) {
      f->Read(&s[0], static_cast<int>(s.size()));
    }
    files.CloseFile(f);
    return s;
  }
  // The text is built from a range and not from a C string, so zero bytes are kept.
  void Put(const char* name, const Bytes& b) { files.AddFile(name, std::string(b.begin(), b.end())); }

  // The text of the recoverable error fn raises, or "" when it raises none.
  static std::string ErrorOf(const std::function<void()>& fn) {
    try {
      fn();
    } catch (const kyException& e) {
      return e.GetError();
    }
    return "";
  }

  static void Append(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }

  // Runs the bytes straight through the Huffman compressor, which gives the tests a reference for
  // what a compressed demo must hold and a way to make coded input.
  static Bytes Huffman(const Bytes& plain) {
    kyFile_Memory out("coded");
    kyCompressor* c = kyCompressor::AllocHuffman();
    c->Init(&out, true, 8);
    c->Write(plain.data(), static_cast<int>(plain.size()));
    // Must come before the output is measured, since the coder may hold bits back until then.
    c->FinishCompress();
    delete c;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(out.GetDataPtr());
    return Bytes(p, p + out.Length());
  }

  kyMemoryFileSystem files;
  kyFileSystem* saved = nullptr;
};

// Close itself appends the end token, a 32-bit 0, so a recording with no values is four zero
// bytes.
TEST_F(DemoFileTest, AnEmptyRecordingHoldsOnlyTheEndToken) {
  kyDemoFile demo;
  ASSERT_TRUE(demo.OpenForWriting("demos/empty.demo"));
  demo.Close();
  EXPECT_EQ(Contents("demos/empty.demo"), std::string(4, '\0'));

  // Compressed, the same four bytes pass through the coder.
  Switches(true, false, false);
  ASSERT_TRUE(demo.OpenForWriting("demos/empty.huff"));
  demo.Close();
  const std::string coded = Contents("demos/empty.huff");
  EXPECT_EQ(Bytes(coded.begin(), coded.end()), Huffman(Le({0})));
}

// A new string is stored as -1, its length and its characters with no terminator; a known one as
// just its table index. The first string takes 4 + 4 + 10 bytes, its repeat 4.
TEST_F(DemoFileTest, ARepeatedHashStringIsWrittenOnceThenByIndex) {
  kyDemoFile demo;
  ASSERT_TRUE(demo.OpenForWriting("demos/hash.demo"));
  demo.WriteHashString("models/box");
  demo.WriteHashString("models/box");
  demo.WriteHashString("Models/box");  // the table compares with case
  demo.WriteString("");
  demo.Close();

  Bytes want = Le({-1, 10});
  Append(want, "models/box");
  // Index 0 for the repeat, then -1 and a length of 10 again, because the capital M makes it a new
  // string.
  Bytes tail = Le({0, -1, 10});
  want.insert(want.end(), tail.begin(), tail.end());
  Append(want, "Models/box");
  tail = Le({0, 0});  // the empty string, then the end token
  want.insert(want.end(), tail.begin(), tail.end());
  const std::string got = Contents("demos/hash.demo");
  EXPECT_EQ(Bytes(got.begin(), got.end()), want);

  ASSERT_TRUE(demo.OpenForReading("demos/hash.demo"));
  const char* first = demo.ReadHashString();
  const char* second = demo.ReadHashString();
  EXPECT_STREQ(first, "models/box");
  EXPECT_EQ(first, second);  // the same table entry
  EXPECT_STREQ(demo.ReadHashString(), "Models/box");
  // Starts as "x" so that a read which leaves it untouched is noticed.
  kyStr empty("x");
  EXPECT_TRUE(demo.ReadString(empty));
  EXPECT_STREQ(empty.c_str(), "");
  int end = 1;
  demo.ReadInt(end);
  EXPECT_EQ(end, 0);
}

// Writes one of every value, reads them back and compares.
struct RoundTripCase {
  const char* writeName;
  const char* readName;
  // Has to agree with the extension of readName, since reading picks the coder by the name and not
  // by this switch.
  bool compress;
  bool preload;
};

class DemoRoundTrip : public DemoFileTest, public ::testing::WithParamInterface<RoundTripCase> {};

// The stream carries no type marks, so the reads must follow the order of the writes exactly.
TEST_P(DemoRoundTrip, EveryValueComesBack) {
  const RoundTripCase& c = GetParam();
  Switches(c.compress, false, c.preload);
  const kyVec3 v3(1.5f, -2.25f, 1e6f);
  const kyVec6 v6(1, 2, 3, 4, 5, 6);
  const kyMat3 m(kyVec3(1, 2, 3), kyVec3(4, 5, 6), kyVec3(7, 8, 9));
  kyDict d;
  d.Set("classname", "light");
  // The same value as classname: dictionary strings go through the hash string table, so this
  // repeat and the later WriteHashString("light") are stored as indices.
  d.Set("name", "light");
  d.Set("origin", "0 0 64");
  const std::string longText(10000, 'q');  // longer than one coder chunk

  kyDemoFile demo;
  ASSERT_TRUE(demo.OpenForWriting(c.writeName));
  demo.WriteInt(DEMO_RENDER);
  // This value, 65000 and 250 don't fit the signed type of their size, so a mix-up of signs would
  // show.
  demo.WriteUnsignedInt(0xDEADBEEFu);
  demo.WriteShort(-1234);
  demo.WriteUnsignedShort(65000);
  demo.WriteChar('z');
  demo.WriteUnsignedChar(250);
  demo.WriteFloat(3.5f);
  demo.WriteBool(true);
  demo.WriteBool(false);
  demo.WriteString(longText.c_str());
  demo.WriteVec2(kyVec2(7, 8));
  demo.WriteVec3(v3);
  demo.WriteVec4(kyVec4(1, 2, 3, 4));
  demo.WriteVec6(v6);
  demo.WriteMat3(m);
  demo.WriteDict(d);
  demo.WriteHashString("light");
  demo.Close();

  ASSERT_TRUE(demo.OpenForReading(c.readName));
  int i = 0;
  unsigned int u = 0;
  short s = 0;
  unsigned short us = 0;
  char ch = 0;
  unsigned char uc = 0;
  float f = 0;
  // Each starts as the opposite of what was written, so a read that does nothing fails.
  bool yes = false, no = true;
  kyStr text;
  kyVec2 r2;
  kyVec3 r3;
  kyVec4 r4;
  kyVec6 r6;
  kyMat3 rm;
  kyDict rd;
  EXPECT_TRUE(demo.ReadInt(i));
  EXPECT_TRUE(demo.ReadUnsignedInt(u));
  EXPECT_TRUE(demo.ReadShort(s));
  EXPECT_TRUE(demo.ReadUnsignedShort(us));
  EXPECT_TRUE(demo.ReadChar(ch));
  EXPECT_TRUE(demo.ReadUnsignedChar(uc));
  EXPECT_TRUE(demo.ReadFloat(f));
  EXPECT_TRUE(demo.ReadBool(yes));
  EXPECT_TRUE(demo.ReadBool(no));
  EXPECT_TRUE(demo.ReadString(text));
  EXPECT_TRUE(demo.ReadVec2(r2));
  EXPECT_TRUE(demo.ReadVec3(r3));
  EXPECT_TRUE(demo.ReadVec4(r4));
  EXPECT_TRUE(demo.ReadVec6(r6));
  EXPECT_TRUE(demo.ReadMat3(rm));
  EXPECT_TRUE(demo.ReadDict(rd));
  EXPECT_STREQ(demo.ReadHashString(), "light");
  int end = 1;
  demo.ReadInt(end);

  EXPECT_EQ(i, DEMO_RENDER);
  EXPECT_EQ(u, 0xDEADBEEFu);
  EXPECT_EQ(s, -1234);
  EXPECT_EQ(us, 65000);
  EXPECT_EQ(ch, 'z');
  EXPECT_EQ(uc, 250);
  EXPECT_EQ(f, 3.5f);
  EXPECT_TRUE(yes);
  EXPECT_FALSE(no);
  EXPECT_EQ(std::string(text.c_str()), longText);
  EXPECT_EQ(r2.x, 7.0f);
  EXPECT_EQ(r2.y, 8.0f);
  EXPECT_TRUE(r3 == v3);
  EXPECT_EQ(r4.w, 4.0f);
  EXPECT_EQ(std::memcmp(r6.ToFloatPtr(), v6.ToFloatPtr(), sizeof(float) * 6), 0);
  EXPECT_EQ(std::memcmp(rm.ToFloatPtr(), m.ToFloatPtr(), sizeof(float) * 9), 0);
  ASSERT_EQ(rd.GetNumKeyVals(), 3);
  for (int k = 0; k < 3; k++) {
    EXPECT_STREQ(rd.GetKeyVal(k)->GetKey().c_str(), d.GetKeyVal(k)->GetKey().c_str());
    EXPECT_STREQ(rd.GetKeyVal(k)->GetValue().c_str(), d.GetKeyVal(k)->GetValue().c_str());
  }
  EXPECT_EQ(end, DEMO_END);
}

// Both settings of compression are paired with both of preloading. The last name is in mixed case,
// as the extension is matched without case.
INSTANTIATE_TEST_SUITE_P(Layers, DemoRoundTrip,
                         ::testing::Values(RoundTripCase{"demos/plain.demo", "demos/plain.demo", false, true},
                                           RoundTripCase{"demos/plain.demo", "demos/plain.demo", false, false},
                                           RoundTripCase{"demos/packed.huff", "demos/packed.huff", true, true},
                                           RoundTripCase{"demos/PACKED.HuFf", "demos/PACKED.HuFf", true, false}));

// The two directions decide differently: writing follows com_compressDemos whatever the name,
// reading follows the extension whatever the switch.
TEST_F(DemoFileTest, OnlyTheHuffExtensionReadsThroughTheCoder) {
  Switches(true, false, true);
  kyDemoFile demo;
  ASSERT_TRUE(demo.OpenForWriting("demos/misnamed.demo"));  // compressed whatever the name
  demo.WriteInt(12345);
  demo.Close();
  const std::string coded = Contents("demos/misnamed.demo");
  EXPECT_EQ(Bytes(coded.begin(), coded.end()), Huffman(Le({12345, 0})));

  // Read plain, the coded bytes are not the value.
  ASSERT_TRUE(demo.OpenForReading("demos/misnamed.demo"));
  int v = 0;
  demo.ReadInt(v);
  EXPECT_NE(v, 12345);

  for (const char* name : {"demos/a.huff", "demos/a.HUFF", "demos/a.demo.Huff"}) {
    files.AddFile(name, coded);
    ASSERT_TRUE(demo.OpenForReading(name)) << name;
    // Cleared so that the value read under the previous name can't pass for this one.
    v = 0;
    demo.ReadInt(v);
    EXPECT_EQ(v, 12345) << name;
  }
}

// A single float in a plain demo goes through the file layer, which gives back 1e-30 and NaN as 0;
// in a compressed demo it keeps its bits.
TEST_F(DemoFileTest, PlainFloatsKeepTheFileLayersEncodingCompressedOnesKeepTheirBits) {
  for (bool compress : {false, true}) {
    Switches(compress, false, true);
    const char* name = compress ? "demos/f.huff" : "demos/f.demo";
    kyDemoFile demo;
    ASSERT_TRUE(demo.OpenForWriting(name));
    demo.WriteFloat(1e-30f);
    demo.WriteFloat(std::numeric_limits<float>::quiet_NaN());
    demo.WriteVec2(kyVec2(-1e-30f, std::numeric_limits<float>::infinity()));
    demo.Close();
    ASSERT_TRUE(demo.OpenForReading(name));
    // Both start at 1, so the 0 expected from the plain demo must have been read.
    float tiny = 1, nan = 1;
    kyVec2 pair;
    demo.ReadFloat(tiny);
    demo.ReadFloat(nan);
    demo.ReadVec2(pair);
    if (compress) {
      EXPECT_EQ(tiny, 1e-30f);
      // NaN compares unequal even to itself, so EXPECT_EQ could not check it.
      EXPECT_TRUE(std::isnan(nan));
    } else {
      EXPECT_EQ(tiny, 0.0f);
      EXPECT_EQ(nan, 0.0f);
    }
    // The file layer stores vector components as their bits, so either way they come back.
    EXPECT_EQ(pair.x, -1e-30f);
    EXPECT_TRUE(std::isinf(pair.y));
  }
}

// Hostile and broken demos: each read ends in a recoverable error that names the fault.
struct BadDemo {
  const char* what;
  // The bytes before coding; the test passes them through Huffman when compressed is set.
  Bytes plain;
  bool compressed;
  // 0 string, 1 hash string, 2 dictionary, 3 int
  int read;
  const char* error;
};

// Works on its own copy of a, so calls can be nested to build a stream piece by piece.
Bytes Cat(Bytes a, const std::string& s) {
  a.insert(a.end(), s.begin(), s.end());
  return a;
}

class DemoHostile : public DemoFileTest, public ::testing::WithParamInterface<BadDemo> {};

TEST_P(DemoHostile, EndsInANamedError) {
  const BadDemo& c = GetParam();
  Switches(false, true, true);
  const char* name = c.compressed ? "demos/bad.huff" : "demos/bad.demo";
  Put(name, c.compressed ? Huffman(c.plain) : c.plain);
  kyDemoFile demo;
  ASSERT_TRUE(demo.OpenForReading(name));
  demo.SetLog(true, "test");
  const std::string error = ErrorOf([&] {
    kyStr s;
    kyDict d;
    int v;
    switch (c.read) {
      case 0: demo.ReadString(s); break;
      case 1: demo.ReadHashString(); break;
      case 2: demo.ReadDict(d); break;
      default: demo.ReadInt(v); break;
    }
  });
  // ErrorOf gives "" when nothing is raised, and no case's text can be found in that, so a read
  // that goes through fails here too.
  EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
  demo.Close();
}

// The index past the table, traced: count 1, then the key as -1, length 1 and "a", then 5 as the
// value's index while the table holds one string. A length of 0x7FFFFFFF is refused up front in a
// plain file, by the file's size; in a coded one the read runs on until the stream ends, hence the
// different error.
INSTANTIATE_TEST_SUITE_P(
    Cases, DemoHostile,
    ::testing::Values(
        BadDemo{"index into an empty table", Le({0}), false, 1, "demo hash index out of range"},
        BadDemo{"index past the table", Cat(Cat(Le({1, -1, 1}), "a"), std::string("\5\0\0\0", 4)), false, 2, "demo hash index out of range"},
        BadDemo{"index below -1", Le({-2}), true, 1, "demo hash index out of range"},
        BadDemo{"string longer than the file", Cat(Le({0x7FFFFFFF}), "abc"), false, 0, "demo string length"},
        BadDemo{"negative string length", Le({-5}), false, 0, "demo string length"},
        BadDemo{"negative string length, coded", Le({-5}), true, 0, "demo string length"},
        BadDemo{"coded string longer than the stream", Cat(Le({0x7FFFFFFF}), "abc"), true, 0, "ends inside a value"},
        BadDemo{"dictionary count past the file", Le({1000000, 0, 0}), false, 2, "demo dictionary count"},
        BadDemo{"negative dictionary count", Le({-1}), true, 2, "demo dictionary count"},
        BadDemo{"coded dictionary cut short", Le({1000000}), true, 2, "ends inside a value"},
        BadDemo{"plain int cut short", Bytes{1, 2}, false, 3, "did not read sufficient data"},
        BadDemo{"coded int cut short", Bytes{}, true, 3, "ends inside a value"}));

TEST_F(DemoFileTest, ABadIndexClosesTheTextLogKeepingWhatWasRead) {
  Switches(false, true, true);
  // 7 is read as a plain int; 3 is then taken as an index into a table that is still empty.
  Put("demos/bad.demo", Le({7, 3}));
  kyDemoFile demo;
  ASSERT_TRUE(demo.OpenForReading("demos/bad.demo"));
  demo.SetLog(true, "pb");
  int v = 0;
  demo.ReadInt(v);
  EXPECT_EQ(ErrorOf([&] { demo.ReadHashString(); }), "demo hash index out of range");
  // The demo is not closed yet: the text is complete because the error closed the log. The failed
  // index has no line of its own.
  EXPECT_EQ(Contents("demoin.txt"), "pb > Reading 4 bytes from 0\npb > Reading hash string\n");
}

// Writing to a demo that was never opened does nothing, while reading from one raises an error.
TEST_F(DemoFileTest, ClosedOrMissingFilesWriteNothingAndCannotBeRead) {
  kyDemoFile demo;
  demo.WriteInt(5);
  demo.WriteHashString("x");
  EXPECT_FALSE(demo.OpenForReading("demos/none.demo"));
  EXPECT_FALSE(demo.IsOpen());
  int v = 0;
  EXPECT_NE(ErrorOf([&] { demo.ReadInt(v); }), "");
  EXPECT_EQ(Contents("demoin.txt"), "<missing>");
}

TEST_F(DemoFileTest, TheWriteLogNamesEachValuesSizeAndPosition) {
  Switches(false, true, true);
  kyDemoFile demo;
  ASSERT_TRUE(demo.OpenForWriting("demos/logged.demo"));
  demo.SetLog(true, "rec");
  demo.WriteInt(1);
  demo.WriteHashString("ab");
  demo.SetLog(false, nullptr);
  demo.WriteShort(2);
  demo.Log("free text\n");
  // Log writes its text even with logging switched off, and without the prefix.
  demo.Close();
  // The int is at 0 and the hash string's -1 marker at 4. The 2 bytes are the characters of "ab",
  // logged at 8, where the string's length begins. The short has no line because logging was off
  // by then.
  EXPECT_EQ(Contents("demoout.txt"),
            "rec > Writing 4 bytes to 0\n"
            "rec > Writing hash string\n"
            "rec > Writing 4 bytes to 4\n"
            "rec > Writing 2 bytes to 8\n"
            "free text\n");
}

}  // namespace
