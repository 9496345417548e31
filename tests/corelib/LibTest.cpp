// The library frame: forwarding of printing and errors, assertions, byte order and colours.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>

#include "corelib/Lib.h"
#include "tests/support/TestDoubles.h"

// The message is formatted before it is recorded, and control leaves through the exception, so no
// code placed after such a call would run.
TEST(Lib, ErrorRaisesException) {
  EXPECT_THROW(kyLib::Error("bad %d", 3), kyException);
  ASSERT_EQ(kyTestEnv::common.errors.size(), 1u);
  EXPECT_EQ(kyTestEnv::common.errors[0], "bad 3");
}

TEST(Lib, PrintfCutsAt1023AndPassesPercentLiterally) {
  std::string longText(2000, 'x');
  // The 2000 characters are cut to 1023 without an error.
  kyLib::Printf("%s", longText.c_str());
  EXPECT_EQ(kyTestEnv::common.printed, std::string(1023, 'x'));

  kyTestEnv::Reset();
  // The percent sign arrives through an argument. If the finished text were used as a format
  // string again, the %d would read an argument that does not exist.
  kyLib::Printf("%s", "value %d here");
  EXPECT_EQ(kyTestEnv::common.printed, "value %d here");

  // The long text alone fills the 1023 characters, so the "%d" falls off the end. The short
  // warning below keeps its own and shows that it stays literal.
  kyLib::Warning("%s %s", longText.c_str(), "%d");
  ASSERT_EQ(kyTestEnv::common.warnings.size(), 1u);
  EXPECT_EQ(kyTestEnv::common.warnings[0], std::string(1023, 'x'));
  kyLib::Warning("w%s", "%d");
  EXPECT_EQ(kyTestEnv::common.warnings[1], "w%d");
}

TEST(Lib, AssertFailedPrintsThroughSysAndReturnsWhenResumed) {
  // With the trap ignored, execution resumes as it would from a debugger.
  auto old = std::signal(SIGTRAP, SIG_IGN);
  // The default action of SIGTRAP would end the test process here, so the ignoring handler must
  // already be in place.
  AssertFailed("file.cpp", 42, "x != 0");
  std::signal(SIGTRAP, old);
  EXPECT_EQ(kyTestEnv::sys.printed, "\n\nASSERTION FAILED!\nfile.cpp(42): 'x != 0'\n");
}

TEST(ByteOrder, LittleEndianHostTable) {
  // The expected values below hold for a little-endian host only, so the test stops at once on
  // another one.
  ASSERT_TRUE(kyByteOrder::HostIsLittleEndian());
  EXPECT_EQ(BigShort(0x1234), 0x3412);
  // Swapping gives 0x8000, which read as a signed 16-bit value is -32768. The long case below
  // checks the sign in the same way.
  EXPECT_EQ(BigShort(0x0080), -32768);
  EXPECT_EQ(LittleShort(0x1234), 0x1234);
  EXPECT_EQ(BigLong(0x12345678), 0x78563412);
  EXPECT_EQ(BigLong(0x000000FF), static_cast<int32_t>(0xFF000000u));
  EXPECT_EQ(LittleLong(-5), -5);
  EXPECT_EQ(LittleFloat(1.5f), 1.5f);
  EXPECT_EQ(LittleDouble(-2.25), -2.25);

  float f = BigFloat(1.0f);  // 0x3F800000 reversed
  uint32_t bits;
  // The swapped float is compared by its bits, since as a number it is a meaningless tiny value.
  // Swapping it once more must give back 1.0.
  std::memcpy(&bits, &f, 4);
  EXPECT_EQ(bits, 0x0000803Fu);
  EXPECT_EQ(BigFloat(f), 1.0f);
  EXPECT_EQ(kyByteOrder::DoubleSwap(kyByteOrder::DoubleSwap(3.75)), 3.75);
}

TEST(ByteOrder, RevBytesByElementSize) {
  struct Case {
    int elsize, count;
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {1, 6, "abcdef", "abcdef"},
      {2, 3, "abcdef", "badcfe"},
      {4, 2, "abcdefgh", "dcbahgfe"},
      {3, 2, "abcdef", "cbafed"},
      {8, 1, "abcdefgh", "hgfedcba"},
  };
  // Elements are reversed one by one while their order stays: with size 2, "abcdef" becomes
  // "badcfe". Odd sizes keep their middle byte, and size 1 changes nothing. The buffer is zeroed
  // and longer than the inputs, so the result stays terminated for the string comparison.
  for (const Case& c : cases) {
    char buf[16] = {};
    std::strcpy(buf, c.in);
    BigRevBytes(buf, c.elsize, c.count);
    EXPECT_STREQ(buf, c.out) << "element size " << c.elsize;
    LittleRevBytes(buf, c.elsize, c.count);  // nothing on this host
    EXPECT_STREQ(buf, c.out);
  }
}

TEST(ByteOrder, BitFieldReversal) {
  unsigned char field[3] = {0x01, 0x80, 0x0F};
  LittleBitField(field, 3);  // nothing on a little-endian host
  EXPECT_EQ(field[0], 0x01);
  // The field is turned round as one run of 24 bits: the bytes change places and the bits inside
  // each are mirrored. The last byte 0x0F thus comes first as 0xF0, and 0x01 ends up last as 0x80.
  kyByteOrder::RevBitFieldSwap(field, 3);
  EXPECT_EQ(field[0], 0xF0);
  EXPECT_EQ(field[1], 0x01);
  EXPECT_EQ(field[2], 0x80);
}

TEST(ByteOrder, Sextets) {
  struct Case {
    uint32_t value;
    unsigned char sextets[4];
    uint32_t back;
  };
  const Case cases[] = {
      {0x00ABCDEFu, {59, 60, 54, 43}, 0x00ABCDEFu},
      {0x7FABCDEFu, {59, 60, 54, 43}, 0x00ABCDEFu},  // the top byte is dropped
      {0x00000000u, {0, 0, 0, 0}, 0},
      {0x00FFFFFFu, {63, 63, 63, 63}, 0x00FFFFFFu},
  };
  for (const Case& c : cases) {
    unsigned char out[4];
    // This column takes the bytes lowest first and cuts each from its top bits. 0xEF is 11101111,
    // giving 111011 = 59; its last two bits, 11, join 1100 from 0xCD to give 111100 = 60.
    IntToSextets(out, static_cast<int32_t>(c.value));
    EXPECT_EQ(std::memcmp(out, c.sextets, 4), 0) << std::hex << c.value;
    EXPECT_EQ(static_cast<uint32_t>(SextetsToInt(out)), c.back);
  }
  // The big-endian column splits the value's low 24 bits six at a time, lowest first.
  unsigned char out[4];
  kyByteOrder::SixtetsForIntBig(out, 0x00ABCDEF);
  EXPECT_EQ(out[0], 0xEF & 63);
  EXPECT_EQ(out[3], 0xAB >> 2);
  EXPECT_EQ(kyByteOrder::IntForSixtetsBig(out), 0x00ABCDEF);
}

// Red goes into the lowest byte and alpha into the highest. Channels are clamped to 0..1, scaled
// by 255 and cut off, not rounded: 0.5 gives 127.5 and so 0x7F, 0.999 gives 0xFE, and 2.0 ends as
// 0xFF.
TEST(Color, PackClampsAndTruncates) {
  struct Case {
    float c[4];
    uint32_t packed;
  };
  const Case cases[] = {
      {{1.0f, 0.5f, 0.0f, 2.0f}, 0xFF007FFFu},
      {{-0.5f, 0.999f, 1.0f, 0.0f}, 0x00FFFE00u},
      {{0.0f, 0.0f, 0.0f, 1.0f}, 0xFF000000u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PackColor(c.c), c.packed);
  }
  const float rgb[3] = {1.0f, 0.0f, 0.5f};
  // Three channels without an alpha leave the top byte 0; the call with a second argument fills
  // it.
  EXPECT_EQ(PackColor(rgb), 0x007F00FFu);
  EXPECT_EQ(PackColor(rgb, 1.0f), 0xFF7F00FFu);
  EXPECT_EQ(PackColor(colorOrange), 0xFF007FFFu);
}

TEST(Color, UnpackScalesEachByte) {
  float c4[4];
  UnpackColor(0xFF0080FFu, c4);
  EXPECT_EQ(c4[0], 1.0f);
  // Packing and unpacking is not exact: 0x80 reads back as about 0.502, while 0.5 packs to 0x7F.
  EXPECT_FLOAT_EQ(c4[1], 128.0f / 255.0f);
  EXPECT_EQ(c4[2], 0.0f);
  EXPECT_EQ(c4[3], 1.0f);
  float c3[3] = {9, 9, 9};
  UnpackColor(0x00FF0000u, c3);
  EXPECT_EQ(c3[0], 0.0f);
  EXPECT_EQ(c3[2], 1.0f);
}

TEST(Color, LerpClampsAtEnds) {
  const float start[4] = {0.0f, 1.0f, 0.2f, 1.0f};
  const float end[4] = {1.0f, 0.0f, 0.6f, 0.0f};
  struct Case {
    float f;
    float expect[4];
  };
  const Case cases[] = {
      {-0.5f, {0.0f, 1.0f, 0.2f, 1.0f}},
      {1.5f, {1.0f, 0.0f, 0.6f, 0.0f}},
      {0.25f, {0.25f, 0.75f, 0.3f, 0.75f}},
  };
  // Factors outside 0..1 give the nearer end itself. In between, channels move linearly: the third
  // at 0.25 is 0.2 + 0.25 * 0.4 = 0.3.
  for (const Case& c : cases) {
    float out[4];
    LerpColor(out, start, end, c.f);
    for (int i = 0; i < 4; i++) {
      EXPECT_FLOAT_EQ(out[i], c.expect[i]) << "f " << c.f << " channel " << i;
    }
  }
  const float s3[3] = {0, 0, 0}, e3[3] = {1, 2, 4};
  float o3[3];
  LerpColor(o3, s3, e3, 0.5f);
  EXPECT_FLOAT_EQ(o3[2], 2.0f);
}
