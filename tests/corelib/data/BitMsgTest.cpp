// Bit messages: bit order, signed fields, overflow, strings, counters, directions and delta dictionaries.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "corelib/data/BitMsg.h"
#include "corelib/data/Dict.h"
#include "tests/support/TestDoubles.h"

namespace {

// Drives the kyBitMsg bit reader and writer and compares the raw bytes, both positions, the errors
// and the warnings with worked-out values. Most tests write into the fixture's 64-byte buffer,
// rewind and read the same fields back in the same order and widths. The range, packing and delta
// tests set up messages of their own, and the packing test checks the bytes against BitModel, a
// slow but plain definition of the format. ErrorOf turns a thrown error into text so that it can
// be compared. Warnings and printed text are collected in kyTestEnv::common, which the tests
// share.
class BitMsgTest : public ::testing::Test {
protected:
  void SetUp() override {
    kyDict::Init();
    // The fill is not zero, so a writer that only ORs its bits into a stale byte would show up:
    // three bits written into 0xCC must still give 0x07.
    std::memset(buffer, 0xCC, sizeof(buffer));
    msg.Init(buffer, sizeof(buffer));
  }
  // Copies the first GetSize() bytes, a partly filled last byte included, so the unused high bits
  // of that byte are compared too.
  std::vector<int> Written() const { return std::vector<int>(buffer, buffer + msg.GetSize()); }
  // Reads back what was written from the start.
  void Rewind() { msg.BeginReading(); }

  // msg writes straight into this array (GetByteSpace returns a pointer into it), so the tests can
  // look at the bytes without asking the message.
  uint8_t buffer[64];
  kyBitMsg msg;
};

// Runs f and names the kind of exception by prefix: "error: " for kyException, "fatal: " for
// kyTestFatalError. The tests thereby pin down which of the two a failure raises as well as its
// text.
template <typename F>
std::string ErrorOf(F f) {
  try {
    f();
  } catch (const kyException& e) {
    return std::string("error: ") + e.GetError();
  } catch (const kyTestFatalError& e) {
    return "fatal: " + e.text;
  }
  // Empty when f returned normally, so an error that fails to occur makes the comparison fail.
  return "";
}

}  // namespace

// The byte count and the bit offset of each position have their own setters; each leaves the other
// figure as it was, a bit offset on an empty message and a negative read count included.
TEST_F(BitMsgTest, PositionSettersKeepTheOtherFigure) {
  // Each step starts from the state the one before it left, so the rows cannot be reordered or
  // removed on their own.
  struct WriteStep {
    const char* what;
    std::function<void()> op;
    // The expected figures obey bitsWritten = size * 8 - ((8 - bit) & 7): a nonzero offset means
    // the last counted byte is only partly used. Size 3 with bit 5 gives 24 - 3 = 21, and size 0
    // with bit 5 gives -3.
    int size, bit, bitsWritten;
  } writes[] = {
      {"bit offset on an empty message", [&] { msg.SetWriteBit(5); }, 0, 5, -3},
      {"size set", [&] { msg.SetSize(3); }, 3, 5, 21},
      {"bit offset taken modulo 8", [&] { msg.SetWriteBit(12); }, 3, 4, 20},
      {"a bit joins the last byte", [&] { msg.WriteBits(1, 1); }, 3, 5, 21},
      {"aligned", [&] { msg.WriteByteAlign(); }, 3, 0, 24},
      {"size clamped to the buffer", [&] { msg.SetSize(100); }, 64, 0, 512},
      {"size clamped at zero", [&] { msg.SetSize(-4); }, 0, 0, 0},
      {"partial byte", [&] { msg.SetSize(2), msg.SetWriteBit(3); }, 2, 3, 11},
      {"byte space aligns first", [&] { EXPECT_EQ(msg.GetByteSpace(2), buffer + 2); }, 4, 0, 32},
  };
  for (const WriteStep& w : writes) {
    w.op();
    EXPECT_EQ(msg.GetSize(), w.size) << w.what;
    EXPECT_EQ(msg.GetWriteBit(), w.bit) << w.what;
    EXPECT_EQ(msg.GetNumBitsWritten(), w.bitsWritten) << w.what;
    // Follows the bit count even below zero: -3 bits written leave 515 of the 512 bits.
    EXPECT_EQ(msg.GetRemainingWriteBits(), 64 * 8 - w.bitsWritten) << w.what;
    EXPECT_EQ(msg.GetRemainingSpace(), 64 - w.size) << w.what;
  }

  // Reading starts with a message of 4 bytes, the size left by the last write step; the remaining
  // counts below rest on that.
  struct ReadStep {
    const char* what;
    std::function<void()> op;
    // Same relation as for writing: count 2 with bit 3 is 16 - 5 = 11 bits read. In the row that
    // continues at offset 6, two of the four bits come from the current byte and two from the
    // next, giving count 3, bit 2 and 24 - 6 = 18.
    int count, bit, bitsRead;
  } reads[] = {
      {"count and offset", [&] { msg.SetReadCount(2), msg.SetReadBit(11); }, 2, 3, 11},
      {"a negative count keeps the offset", [&] { msg.SetReadCount(-2); }, -2, 3, -21},
      {"nothing is read below zero",
       [&] {
         // A failed read returns -1 and leaves the position alone, hence the unchanged -2 and 3
         // expected after this step.
         EXPECT_EQ(msg.ReadBits(1), -1);
         EXPECT_TRUE(msg.IsReadOverflowed());
       },
       -2, 3, -21},
      {"offset cleared", [&] { msg.SetReadBit(0); }, -2, 0, -16},
      {"data reads align", [&] { msg.SetReadCount(1), msg.SetReadBit(2), msg.ReadData(nullptr, 1); }, 2, 0, 16},
      {"a field continues the offset", [&] { msg.SetReadBit(6), msg.ReadBits(4); }, 3, 2, 18},
      {"restart", [&] { msg.BeginReading(); }, 0, 0, 0},
  };
  for (const ReadStep& r : reads) {
    r.op();
    EXPECT_EQ(msg.GetReadCount(), r.count) << r.what;
    EXPECT_EQ(msg.GetReadBit(), r.bit) << r.what;
    EXPECT_EQ(msg.GetNumBitsRead(), r.bitsRead) << r.what;
    EXPECT_EQ(msg.GetRemainingReadBits(), 4 * 8 - r.bitsRead) << r.what;
    EXPECT_EQ(msg.GetRemainingData(), 4 - r.count) << r.what;
  }
}

TEST_F(BitMsgTest, BitsFillBytesFromTheLowEnd) {
  msg.WriteBits(1, 1);
  msg.WriteBits(3, 2);
  // The first field takes bit 0 and the second bits 1 and 2: 1 | (3 << 1) = 7.
  EXPECT_EQ(Written(), (std::vector<int>{0x07}));
  EXPECT_EQ(msg.GetWriteBit(), 3);
  // Gives up the five unused bits of byte 0, so the next field starts at byte 1.
  msg.WriteByteAlign();
  EXPECT_EQ(msg.GetSize(), 1);
  EXPECT_EQ(msg.GetWriteBit(), 0);
  msg.WriteBits(255, 8);
  EXPECT_EQ(Written(), (std::vector<int>{0x07, 0xFF}));

  msg.BeginWriting();
  msg.WriteBits(5, 3);
  msg.WriteBits(31, 6);
  // 5 | (31 << 3) fills byte 0 with 0xFD, and the sixth bit of 31, a zero, goes to byte 1. That
  // byte held 0xFF from the earlier message, so the writer has to clear a byte when it enters it.
  EXPECT_EQ(Written(), (std::vector<int>{0xFD, 0x00}));
  EXPECT_EQ(msg.GetWriteBit(), 1);
  Rewind();
  EXPECT_EQ(msg.ReadBits(3), 5);
  EXPECT_EQ(msg.ReadBits(6), 31);
}

TEST_F(BitMsgTest, SignedAndUnsignedFieldsRoundTrip) {
  struct Case {
    // A negative width marks a signed field, which the reader sign-extends. Width 32 returns the
    // whole int, so negative values survive there without a sign mark.
    int value, bits;
  } cases[] = {{-1, -8}, {-128, -8}, {127, -8}, {-2, -3}, {-32768, -16}, {65535, 16},
               {-1, 32}, {0x7FFFFFFF, 32}, {int(0x80000000u), 32}, {-1073741824, -31}, {1, 1}, {12345, 17}};
  for (const Case& c : cases) {
    msg.WriteBits(c.value, c.bits);
  }
  EXPECT_TRUE(kyTestEnv::common.warnings.empty());
  Rewind();
  for (const Case& c : cases) {
    EXPECT_EQ(msg.ReadBits(c.bits), c.value) << c.bits;
  }
  EXPECT_FALSE(msg.IsReadOverflowed());

  msg.BeginWriting();
  msg.WriteBits(-1, -8);
  Rewind();
  // The sign mark is not stored. The same eight set bits read as -1 with width -8 and as 255 with
  // width 8, so writer and reader must agree on it.
  EXPECT_EQ(msg.ReadBits(8), 255);
}

TEST_F(BitMsgTest, ValueOutOfRangeWarnsAndWritesLowBits) {
  msg.WriteBits(256, 8);
  msg.WriteBits(-1, 32);
  // 256 is 0x100, whose low eight bits are zero. The value is cut and writing goes on, so the
  // following field keeps its place.
  EXPECT_EQ(Written(), (std::vector<int>{0x00, 0xFF, 0xFF, 0xFF, 0xFF}));
  ASSERT_EQ(kyTestEnv::common.warnings.size(), 1u);
  EXPECT_EQ(kyTestEnv::common.warnings[0], "kyBitMsg::WriteBits: value overflow 256 8");
}

// The values at each edge of a width's range, written both where the buffer has room for whole
// words and where only the last bytes are left: the same warnings and the same low bits either way.
TEST(BitMsgRange, EdgeValuesWarnTheSameNearTheEndAndAwayFromIt) {
  struct Case {
    int value, numBits;
    // An unsigned width n below 32 takes 0 to 2^n - 1, and a signed width n takes -2^(n-1) to
    // 2^(n-1) - 1. One signed bit therefore holds 0 and -1 but not 1. Width 32 takes every int and
    // has no warning case.
    bool warns;
  } cases[] = {{1, 1, false},           {2, 1, true},           {-1, 1, true},          {255, 8, false},
               {256, 8, true},          {-1, 8, true},          {0x7FFFFFFF, 31, false}, {int(0x80000000u), 31, true},
               {-1, 32, false},         {int(0x80000000u), 32, false}, {0, -1, false},  {-1, -1, false},
               {1, -1, true},           {127, -8, false},       {-128, -8, false},      {128, -8, true},
               {-129, -8, true},        {-1073741824, -31, false}, {1073741823, -31, false},
               {1073741824, -31, true}, {-1073741825, -31, true}, {int(0x80000000u), -31, true}};
  // Five bytes are the least that hold the largest case, 3 + 32 = 35 bits.
  for (int size : {5, 64}) {
    for (const Case& c : cases) {
      // The list is shared and keeps growing, so it is emptied before each count.
      kyTestEnv::common.warnings.clear();
      // The eight extra bytes lie outside the size given to the message and show writes past its
      // end.
      std::vector<uint8_t> buffer(size + 8, 0xA5);
      kyBitMsg msg;
      msg.Init(buffer.data(), size);
      // Puts the tested field at bit 3, so that fields wider than five bits cross a byte boundary.
      msg.WriteBits(1, 3);
      msg.WriteBits(c.value, c.numBits);
      EXPECT_EQ(kyTestEnv::common.warnings.size(), c.warns ? 1u : 0u) << c.value << " " << c.numBits << " in " << size;
      int bits = c.numBits < 0 ? -c.numBits : c.numBits;
      // Keeps the low bits of the value. For -129 in width -8 that is 0x7F, and the line below
      // makes it 1 | (0x7F << 3) = 0x3F9. The mask is built in 64 bits because shifting a 32-bit
      // one by 32 is undefined.
      uint64_t field = static_cast<uint64_t>(static_cast<uint32_t>(c.value)) & ((uint64_t(1) << bits) - 1);
      uint64_t expect = 1 | (field << 3);
      uint64_t got = 0;
      for (int i = 0; i < msg.GetSize(); i++) {
        // Joins the message bytes with the first one lowest. At most five bytes are written, so
        // they fit in 64 bits.
        got |= static_cast<uint64_t>(buffer[i]) << (i * 8);
      }
      EXPECT_EQ(got, expect) << c.value << " " << c.numBits << " in " << size;
      EXPECT_EQ(buffer[msg.GetSize()], 0xA5);
    }
  }
  kyTestEnv::common.warnings.clear();
}

TEST_F(BitMsgTest, BadCountsAndMissingBuffers) {
  EXPECT_EQ(ErrorOf([&] { msg.WriteBits(1, 0); }), "error: kyBitMsg::WriteBits: bad numBits 0");
  EXPECT_EQ(ErrorOf([&] { msg.WriteBits(1, 33); }), "error: kyBitMsg::WriteBits: bad numBits 33");
  // Width 32 is accepted but -32 is not; the widest signed field has 31 bits.
  EXPECT_EQ(ErrorOf([&] { msg.WriteBits(-1, -32); }), "error: kyBitMsg::WriteBits: bad numBits -32");
  // Bad widths are fatal when reading, while the same mistake in writing raises kyException.
  EXPECT_EQ(ErrorOf([&] { msg.ReadBits(-33); }), "fatal: kyBitMsg::ReadBits: bad numBits -33");
  EXPECT_EQ(ErrorOf([&] { msg.ReadBits(-32); }), "fatal: kyBitMsg::ReadBits: bad numBits -32");
  kyBitMsg readOnly;
  readOnly.InitRead(buffer, 4);
  EXPECT_EQ(ErrorOf([&] { readOnly.WriteBits(1, 1); }), "error: kyBitMsg::WriteBits: cannot write to message");
  // Strings are written through GetByteSpace, so the failure carries that function's name and is
  // fatal, unlike the one from WriteBits.
  EXPECT_EQ(ErrorOf([&] { readOnly.WriteString("a"); }), "fatal: kyBitMsg::GetByteSpace: cannot write to message");
  kyBitMsg none;
  EXPECT_EQ(ErrorOf([&] { none.ReadBits(1); }), "fatal: kyBitMsg::ReadBits: cannot read from message");
  // A limit of 0 leaves no room even for the terminator, so zero bytes are requested, which
  // GetByteSpace refuses.
  EXPECT_EQ(ErrorOf([&] { msg.WriteString("abc", 0); }),
            "fatal: kyBitMsg::GetByteSpace: length must be greater than zero ( was 0 )");
}

TEST_F(BitMsgTest, OverflowEmptiesTheMessageOrIsAnError) {
  uint8_t small[4];
  kyBitMsg m;
  m.Init(small, 4);
  // Fills the four bytes exactly, so a single further bit overflows.
  m.WriteBits(0x12345678, 32);
  EXPECT_EQ(ErrorOf([&] { m.WriteBits(1, 1); }), "error: kyBitMsg: overflow without allowOverflow set");

  m.BeginWriting();
  m.SetAllowOverflow(true);
  m.WriteBits(0x12345678, 32);
  EXPECT_FALSE(m.IsOverflowed());
  m.WriteBits(1, 1);
  EXPECT_TRUE(m.IsOverflowed());
  // Overflow drops what was written before and also the bit that did not fit. A caller has to look
  // at IsOverflowed, as the size alone looks like a fresh message.
  EXPECT_EQ(m.GetSize(), 0);
  EXPECT_EQ(kyTestEnv::common.printed, "kyBitMsg: overflow\n");
  // Later writes fill the emptied message.
  m.WriteData("xy", 2);
  EXPECT_EQ(m.GetSize(), 2);
  m.BeginWriting();
  EXPECT_TRUE(m.IsOverflowed());  // the mark outlives a restart of writing

  kyBitMsg three;
  three.Init(small, 3);
  three.SetAllowOverflow(true);
  // A request larger than the whole buffer, here 32 bits against 24, could not fit even after
  // emptying, so it is an error although overflow is allowed.
  EXPECT_EQ(ErrorOf([&] { three.WriteBits(1, 32); }), "error: kyBitMsg: 32 is > full message size");
  EXPECT_EQ(ErrorOf([&] { three.WriteData("abcd", 4); }), "error: kyBitMsg: 32 is > full message size");
  // 0x20000000 bytes are 2^32 bits, too many for an int. The reported count stops at 2147483647
  // instead of wrapping to 0, which would look as if it fitted.
  EXPECT_EQ(ErrorOf([&] { three.GetByteSpace(0x20000000); }), "error: kyBitMsg: 2147483647 is > full message size");
}

TEST_F(BitMsgTest, ReadPastTheEndIsFlagged) {
  msg.WriteBits(0xAB, 8);
  Rewind();
  EXPECT_EQ(msg.ReadBits(8), 0xAB);
  EXPECT_FALSE(msg.IsReadOverflowed());
  // -1 can also be the real value of a signed or 32-bit field, so only IsReadOverflowed tells the
  // two apart.
  EXPECT_EQ(msg.ReadBits(1), -1);
  EXPECT_EQ(msg.GetReadCount(), 1);
  EXPECT_TRUE(msg.IsReadOverflowed());
  Rewind();
  // Restarting the read clears its flag, whereas the write overflow mark survives BeginWriting.
  EXPECT_FALSE(msg.IsReadOverflowed());
  char data[4];
  // A short read copies what is left, here one byte of four, returns that number and sets the
  // flag.
  EXPECT_EQ(msg.ReadData(data, 4), 1);
  EXPECT_TRUE(msg.IsReadOverflowed());
  netadr_t adr;
  // With nothing left, each part of the address reads as -1, which becomes 255 in a byte and 65535
  // in the port. The type is set all the same, so it does not show that an address was read.
  msg.ReadNetadr(&adr);
  EXPECT_EQ(adr.type, NA_IP);
  EXPECT_EQ(adr.ip[0], 255);
  EXPECT_EQ(adr.port, 65535);

  // A read count below zero reads no data from before the buffer.
  Rewind();
  msg.SetReadCount(-2);
  std::memset(data, 0x5A, sizeof(data));
  EXPECT_EQ(msg.ReadData(data, 4), 0);
  // The destination keeps its earlier content when nothing can be read.
  EXPECT_EQ(data[0], 0x5A);
  EXPECT_TRUE(msg.IsReadOverflowed());
  EXPECT_EQ(msg.GetReadCount(), -2);
}

TEST_F(BitMsgTest, StringsAndCutting) {
  struct Case {
    const char* text;
    // The limit counts the terminator: 3 keeps "ab" and the zero. With -1 the text is not cut.
    int maxLength;
    // Replaces a character above 127 by a dot, 0x2E; without it the byte is stored as it is.
    bool make7Bit;
    std::vector<int> bytes;
  } cases[] = {
      {"abc", -1, false, {0x61, 0x62, 0x63, 0x00}},
      {"abc", 3, false, {0x61, 0x62, 0x00}},
      {"\xE9t", -1, true, {0x2E, 0x74, 0x00}},
      {"\xE9", -1, false, {0xE9, 0x00}},
      {nullptr, -1, false, {0x00}},
  };
  for (const Case& c : cases) {
    msg.BeginWriting();
    msg.WriteString(c.text, c.maxLength, c.make7Bit);
    EXPECT_EQ(Written(), c.bytes) << (c.text ? c.text : "null");
  }

  msg.BeginWriting();
  msg.WriteBits(1, 1);
  msg.WriteString("ab");
  // A string starts on a byte boundary, so the single bit before it takes up all of byte 0.
  EXPECT_EQ(Written(), (std::vector<int>{0x01, 0x61, 0x62, 0x00}));

  msg.BeginWriting();
  // The length is given because the data has a zero inside, where a string function would stop.
  msg.WriteData("abcd\0z\xFFq", 8);
  Rewind();
  char out[3];
  EXPECT_EQ(msg.ReadString(out, 3), 2);
  EXPECT_STREQ(out, "ab");
  // The two characters that did not fit in out are still consumed together with the terminator (4
  // + 1 bytes), so the next read starts at "z".
  EXPECT_EQ(msg.GetReadCount(), 5);
  EXPECT_EQ(msg.ReadString(out, 3), 1);  // 0xFF ends a string like 0
  EXPECT_STREQ(out, "z");
  EXPECT_EQ(msg.ReadString(out, 3), 1);  // the message ends without a terminator
  EXPECT_STREQ(out, "q");
  EXPECT_TRUE(msg.IsReadOverflowed());
}

TEST_F(BitMsgTest, WideStringsAndAddresses) {
  msg.WriteWideString(L"a\u20AC");
  netadr_t adr = {NA_LOOPBACK, {127, 0, 0, 1}, 27733};
  msg.WriteNetadr(adr);
  // Wide characters take two bytes, low byte first, whatever the size of wchar_t: 0x20AC becomes
  // AC 20. The port follows the same order, 27733 = 0x6C55 giving 55 6C.
  EXPECT_EQ(Written(), (std::vector<int>{0x61, 0x00, 0xAC, 0x20, 0x00, 0x00, 127, 0, 0, 1, 0x55, 0x6C}));
  Rewind();
  wchar_t w[8];
  EXPECT_EQ(msg.ReadWideString(w, 8), 2);
  EXPECT_EQ(std::wstring(w), L"a\u20AC");
  netadr_t back = {};
  msg.ReadNetadr(&back);
  // The address type is not sent, so a loopback address comes back as NA_IP.
  EXPECT_EQ(back.type, NA_IP);
  EXPECT_EQ(std::vector<int>(back.ip, back.ip + 4), (std::vector<int>{127, 0, 0, 1}));
  EXPECT_EQ(back.port, 27733);
}

TEST_F(BitMsgTest, DeltaValuesAndCounters) {
  msg.WriteDelta(3, 3, 8);
  msg.WriteDelta(3, 4, 8);
  // An unchanged value costs one flag bit, a changed one the flag and its eight bits. The reader
  // must pass the same old value, as it is what an unchanged field returns.
  EXPECT_EQ(msg.GetNumBitsWritten(), 1 + 9);
  Rewind();
  EXPECT_EQ(msg.ReadDelta(3, 8), 3);
  EXPECT_EQ(msg.ReadDelta(3, 8), 4);

  msg.BeginWriting();
  msg.WriteDeltaLongCounter(5, 7);
  EXPECT_EQ(msg.GetNumBitsWritten(), 7);
  // 5 ^ 7 = 2, so the highest changed bit is bit 1 and two low bits are sent. The count 2 takes
  // five bits and is followed by 7 & 3 = 3. The reader takes the upper bits from its old value: 4
  // | 3 = 7.
  EXPECT_EQ(buffer[0], 2 | (3 << 5));
  msg.WriteDeltaLongCounter(5, 5);
  // No change is a count of 0 with no bits after it, five bits in all.
  EXPECT_EQ(msg.GetNumBitsWritten(), 12);
  msg.WriteDeltaByteCounter(32, 33);   // a change in bit 0 alone is still a change
  msg.WriteDeltaShortCounter(100, 0x7FFF);
  // Bit 30 is the highest that changes, giving 31, the largest count five bits can hold.
  msg.WriteDeltaLongCounter(0, 0x7FFFFFFF);
  Rewind();
  EXPECT_EQ(msg.ReadDeltaLongCounter(5), 7);
  EXPECT_EQ(msg.ReadDeltaLongCounter(5), 5);
  EXPECT_EQ(msg.ReadDeltaByteCounter(32), 33);
  EXPECT_EQ(msg.ReadDeltaShortCounter(100), 0x7FFF);
  EXPECT_EQ(msg.ReadDeltaLongCounter(0), 0x7FFFFFFF);
  EXPECT_EQ(msg.ReadDeltaLongCounter(9), -1);  // nothing left

  // A change of the top bit cannot be carried by the count field.
  EXPECT_EQ(ErrorOf([&] { msg.WriteDeltaByteCounter(0, 0x80); }),
            "error: kyBitMsg::WriteDeltaByteCounter: change from 0 to 128 does not fit the counter");
  // From 0 to -1 bit 31 changes as well. The count would be 32, which five bits would store as 0,
  // meaning no change.
  EXPECT_EQ(ErrorOf([&] { msg.WriteDeltaLongCounter(0, -1); }),
            "error: kyBitMsg::WriteDeltaLongCounter: change from 0 to -1 does not fit the counter");
}

TEST_F(BitMsgTest, DeltaData) {
  const char base[4] = {1, 2, 3, 4};
  const char same[4] = {1, 2, 3, 4};
  const char other[4] = {1, 2, 3, 5};
  msg.WriteDeltaData(base, same, 4);
  msg.WriteDeltaData(base, other, 4);
  // The two flag bits share byte 0, and the changed block follows from the next byte boundary.
  EXPECT_EQ(msg.GetSize(), 1 + 4);
  Rewind();
  char out[4] = {};
  msg.ReadDeltaData(base, out, 4);
  // out was all zeros, so its content can only have come from base: an unchanged block is copied
  // from there.
  EXPECT_EQ(std::memcmp(out, base, 4), 0);
  msg.ReadDeltaData(base, out, 4);
  EXPECT_EQ(std::memcmp(out, other, 4), 0);
}

TEST_F(BitMsgTest, Directions) {
  EXPECT_EQ(kyBitMsg::PackDirection(kyVec3(0, 0, 1), 24), 127);
  kyVec3 v = kyBitMsg::UnpackDirection(127, 24);
  EXPECT_EQ(v.x, 0.0f);
  EXPECT_EQ(v.y, 0.0f);
  // A component of 1 does not come back exactly; the largest magnitude unpacks to slightly less.
  EXPECT_NEAR(v.z, 0.9983f, 0.0001f);
  // The sign of -0 is kept.
  EXPECT_EQ(kyBitMsg::PackDirection(kyVec3(-0.0f, 0, 1), 24), (1 << 23) | 127);
  kyVec3 d(0.6f, -0.8f, 0.0f);
  kyVec3 back = kyBitMsg::UnpackDirection(kyBitMsg::PackDirection(d, 24), 24);
  // Each component has only eight of the 24 bits, so the result is near the input but not equal to
  // it.
  EXPECT_NEAR(back.x, 0.6f, 0.01f);
  EXPECT_NEAR(back.y, -0.8f, 0.01f);
}

TEST_F(BitMsgTest, DeltaDictionaries) {
  kyDict base, dict;
  base.Set("a", "1");
  base.Set("b", "2");
  dict.Set("a", "1");
  EXPECT_TRUE(msg.WriteDeltaDict(dict, &base));
  // Changed pairs come first and end with an empty key, then the removed keys, ended the same way.
  // Here no pair changed and "b" was removed.
  EXPECT_EQ(Written(), (std::vector<int>{0x00, 'b', 0x00, 0x00}));
  Rewind();
  kyDict read;
  EXPECT_TRUE(msg.ReadDeltaDict(read, &base));
  EXPECT_EQ(read.GetNumKeyVals(), 1);
  EXPECT_STREQ(read.GetString("a"), "1");

  // A change of case only is sent and stored.
  kyDict lower, upper;
  lower.Set("name", "bob");
  upper.Set("name", "Bob");
  msg.BeginWriting();
  EXPECT_TRUE(msg.WriteDeltaDict(upper, &lower));
  Rewind();
  EXPECT_TRUE(msg.ReadDeltaDict(read, &lower));
  EXPECT_STREQ(read.GetString("name"), "Bob");

  msg.BeginWriting();
  EXPECT_FALSE(msg.WriteDeltaDict(lower, &lower));
  // Both end marks are written even when nothing changed, so the reader has to be called in either
  // case to stay in step.
  EXPECT_EQ(Written(), (std::vector<int>{0x00, 0x00}));

  msg.BeginWriting();
  EXPECT_TRUE(msg.WriteDeltaDict(base, nullptr));
  Rewind();
  EXPECT_TRUE(msg.ReadDeltaDict(read, nullptr));
  // read still held "name" from the step before; a count of 2 shows that reading replaces the
  // content instead of adding to it.
  EXPECT_EQ(read.GetNumKeyVals(), 2);
  EXPECT_STREQ(read.GetString("b"), "2");
}

TEST(BitMsgDelta, FieldsAgainstABase) {
  kyDict::Init();
  uint8_t baseBuf[64], deltaBuf[64], newBuf[64];
  kyBitMsg base, delta, newBase;
  base.Init(baseBuf, sizeof(baseBuf));
  delta.Init(deltaBuf, sizeof(deltaBuf));
  newBase.Init(newBuf, sizeof(newBuf));
  // The old values have to stand in the order and widths in which the delta fields are written
  // below, because each delta call reads its counterpart from base.
  base.WriteBits(7, 8);
  base.WriteBits(6, 8);
  base.WriteString("same");
  base.WriteDeltaDict([] { kyDict d; d.Set("k", "v"); return d; }(), nullptr);

  kyBitMsgDelta w;
  w.Init(&base, &newBase, &delta);
  w.WriteBits(7, 8);
  EXPECT_FALSE(w.HasChanged());
  // Equal to the 7 in base, so one flag bit is enough.
  EXPECT_EQ(delta.GetNumBitsWritten(), 1);
  w.WriteBits(7, 8);
  EXPECT_TRUE(w.HasChanged());
  // The old value here is 6, so the flag is followed by the eight bits of the new one.
  EXPECT_EQ(delta.GetNumBitsWritten(), 1 + 9);
  w.WriteString("same");
  kyDict dict;
  dict.Set("k", "v");
  dict.Set("n", "1");
  w.WriteDict(dict);
  EXPECT_TRUE(w.HasChanged());
  EXPECT_EQ(ErrorOf([&] { w.WriteData(deltaBuf, 1025); }),
            "error: kyBitMsgDelta::WriteData: length 1025 is not within 0 to 1024");

  // Writing the delta read through base, so it is rewound before the reader goes through the same
  // fields.
  base.BeginReading();
  kyBitMsg readBase;
  readBase.Init(newBuf, sizeof(newBuf));
  // Starts empty over the writer's buffer; r fills it again with the full values it decodes.
  readBase.SetSize(0);
  kyBitMsgDelta r;
  r.InitReading(&base, &readBase, &delta);
  EXPECT_EQ(r.ReadBits(8), 7);
  // The first 7 came from base and this one from delta, and the caller sees no difference.
  EXPECT_EQ(r.ReadBits(8), 7);
  char s[16];
  r.ReadString(s, sizeof(s));
  EXPECT_STREQ(s, "same");
  kyDict got;
  r.ReadDict(got);
  EXPECT_EQ(got.GetNumKeyVals(), 2);
  EXPECT_STREQ(got.GetString("n"), "1");
  EXPECT_TRUE(r.HasChanged());
  char big[1025];
  EXPECT_EQ(ErrorOf([&] { r.ReadData(big, 1025); }),
            "error: kyBitMsgDelta::ReadData: length 1025 is not within 0 to 1024");
  // newBase now holds the full values: it reads as the next base.
  readBase.BeginReading();
  EXPECT_EQ(readBase.ReadBits(8), 7);
  EXPECT_EQ(readBase.ReadBits(8), 7);
}

namespace {

// The format defined one bit at a time: bit k of a field goes to bit (pos % 8) of byte pos / 8.
struct BitModel {
  std::vector<uint8_t> bytes;
  int pos = 0;
  // Puts the low bits of v in place, lowest first. Put(5, 3) followed by Put(31, 6) gives 0xFD,
  // 0x00.
  void Put(uint32_t v, int bits) {
    for (int k = 0; k < bits; k++, pos++) {
      // A byte is added, zeroed, when its first bit is reached, so the length is pos / 8 rounded
      // up, which must match GetSize().
      if ((pos & 7) == 0) {
        bytes.push_back(0);
      }
      bytes[pos >> 3] |= static_cast<uint8_t>(((v >> k) & 1) << (pos & 7));
    }
  }
};

}  // namespace

// Random widths, signs and byte-aligned interruptions over buffers whose end falls at every offset,
// so fields are packed both by whole words and byte by byte near the end.
TEST(BitMsgPacking, RandomFieldsMatchTheBitByBitFormat) {
  // The constant seed makes each run test the same fields, so a failure can be repeated.
  uint32_t seed = 12345;
  auto next = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    // The low bits of such a generator repeat after short periods, so they are dropped. 24 bits
    // remain.
    return seed >> 8;
  };
  for (int size = 1; size <= 40; size++) {
    for (int round = 0; round < 20; round++) {
      std::vector<uint8_t> buffer(size + 8, 0xA5);
      kyBitMsg msg;
      msg.Init(buffer.data(), size);
      BitModel model;
      struct Field {
        int numBits;
        int value;
      };
      std::vector<Field> fields;
      for (;;) {
        int bits = 1 + static_cast<int>(next() % 32);
        // Width 32 stays unsigned because -32 is refused.
        bool isSigned = bits < 32 && (next() & 1);
        // Stops before a field that would overflow, so the buffer ends with 0 to 31 unused bits.
        if (model.pos + bits > size * 8) {
          break;
        }
        // One draw has 24 bits; a second, shifted by 16, covers the rest of the word.
        uint32_t raw = next() ^ (next() << 16);
        uint32_t mask = bits == 32 ? 0xFFFFFFFFu : ((1u << bits) - 1);
        int value;
        if (isSigned) {
          uint32_t v = raw & mask;
          if (v & (1u << (bits - 1))) {
            // Extends the sign so that the value lies in the signed range and reads back equal.
            // With 3 bits, 6 has bit 2 set and becomes -2.
            v |= ~mask;
          }
          value = static_cast<int>(v);
        } else {
          value = bits == 32 ? static_cast<int>(raw) : static_cast<int>(raw & mask);
        }
        int numBits = isSigned ? -bits : bits;
        msg.WriteBits(value, numBits);
        model.Put(static_cast<uint32_t>(value), bits);
        fields.push_back({numBits, value});
        ASSERT_EQ(msg.GetNumBitsWritten(), model.pos);
      }
      ASSERT_EQ(msg.GetSize(), static_cast<int>(model.bytes.size()));
      ASSERT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + msg.GetSize()), model.bytes);
      // Starts right behind the message, still inside the buffer, so a whole-word store that
      // spills over its last byte is caught as well.
      for (size_t i = msg.GetSize(); i < buffer.size(); i++) {
        ASSERT_EQ(buffer[i], 0xA5) << "byte " << i << " past the message was touched";
      }
      kyBitMsg in;
      in.InitRead(buffer.data(), size);
      // Cuts the readable length to what was written, so that reading too far sets the overflow
      // flag.
      in.SetSize(msg.GetSize());
      for (const Field& f : fields) {
        ASSERT_EQ(in.ReadBits(f.numBits), f.value);
      }
      EXPECT_EQ(in.GetNumBitsRead(), model.pos);
      EXPECT_FALSE(in.IsReadOverflowed());
    }
  }
}

// A bit offset set before anything was written or read has no byte to continue.
TEST(BitMsgPacking, BitOffsetOnAnEmptyMessageStartsAtTheFirstByte) {
  uint8_t buffer[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  kyBitMsg msg;
  msg.Init(buffer, 3);
  msg.SetWriteBit(5);
  msg.WriteBits(0x3, 2);
  EXPECT_EQ(msg.GetSize(), 1);
  // The value lies in bits 0 and 1, not at bit 5, and the old 0xEE is cleared from the rest of the
  // byte.
  EXPECT_EQ(buffer[0], 0x03);
  // Reading ignores its offset in the same way; from bit 3 the result would be 0.
  msg.SetReadBit(3);
  EXPECT_EQ(msg.ReadBits(2), 3);
  EXPECT_EQ(buffer[3], 0xEE);
}
