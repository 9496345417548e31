// Checksums and digests: standard check values, table entries, padding boundaries and split feeding.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "corelib/hashing/CRC16.h"
#include "corelib/hashing/CRC32.h"
#include "corelib/hashing/CRC7.h"
#include "corelib/hashing/CRC8.h"
#include "corelib/hashing/MD4.h"
#include "corelib/hashing/MD5.h"

namespace {

// Checks the CRC, MD4 and MD5 functions against known results and against each other. Each
// algorithm can be used in one block call or as a state that is initialised, fed in pieces and
// finished, and the split tests require both ways to agree. The nine characters here are the
// customary CRC check input; the tests pass the length 9, which leaves out the terminator. Bytes
// makes longer repeatable input, and Hex turns digests into the text form used in the tables.
const char kCheck[] = "123456789";

// Two digits a byte, high half first, so 0x0A gives "0a" and leading zeros stay.
std::string Hex(const unsigned char* d, int n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < n; i++) {
    s += digits[d[i] >> 4];
    s += digits[d[i] & 15];
  }
  return s;
}

// Byte i is (i * 37 + 11) modulo 256. As 37 is odd, 256 bytes in a row all differ, so misplaced or
// swapped pieces change the checksum. The vector has one element more than n, so callers pass the
// length themselves and do not use size().
std::vector<unsigned char> Bytes(int n) {
  std::vector<unsigned char> v(static_cast<size_t>(n) + 1);
  for (int i = 0; i < n; i++) {
    v[i] = static_cast<unsigned char>(i * 37 + 11);
  }
  return v;
}

}  // namespace

TEST(CRC, StandardCheckValuesAndEmptyInput) {
  EXPECT_EQ(CRC16_BlockChecksum(kCheck, 9), 0x29B1);
  EXPECT_EQ(CRC32_BlockChecksum(kCheck, 9), 0xCBF43926u);
  EXPECT_EQ(CRC8_BlockChecksum(kCheck, 9), 0xF4);

  // With no input the start value shows through the finishing step. CRC16 starts with all bits set
  // and is not inverted at the end; CRC32 is inverted, which turns the same start into 0.
  EXPECT_EQ(CRC16_BlockChecksum(kCheck, 0), 0xFFFF);
  EXPECT_EQ(CRC32_BlockChecksum(kCheck, 0), 0u);
  EXPECT_EQ(CRC8_BlockChecksum(kCheck, 0), 0);
  EXPECT_EQ(CRC7_BlockChecksum(kCheck, 0), 0u);
}

TEST(CRC, TableEntries) {
  EXPECT_EQ(crc16_table[1], 0x1021);
  EXPECT_EQ(crc16_table[255], 0x1EF0);
  EXPECT_EQ(crc32_table[1], 0x77073096u);
  EXPECT_EQ(crc32_table[255], 0x2D02EF8Du);
  EXPECT_EQ(crc8_table[1], 0x07);
  EXPECT_EQ(crc8_table[255], 0xF3);
  // By the formula below, i = 1 reverses to 64, giving 0x40000000 ^ 0x08000000, and i = 64
  // reverses to 1, giving 0x01000000 ^ 0x00200000.
  EXPECT_EQ(crc7_table[1], 0x48000000u);
  EXPECT_EQ(crc7_table[64], 0x01200000u);
  // Entry i is (R << 24) ^ (R << 21) with R the seven bits of i reversed.
  for (unsigned i = 0; i < 128; i++) {
    unsigned r = 0;
    for (int k = 0; k < 7; k++) {
      if (i & (1u << k)) r |= 1u << (6 - k);
    }
    ASSERT_EQ(crc7_table[i], (r << 24) ^ (r << 21)) << i;
  }
}

TEST(CRC, SevenBitChecksumValuesAndIgnoresTopBit) {
  EXPECT_EQ(CRC7_BlockChecksum("abc", 3), 0x6F2FED80u);
  EXPECT_EQ(CRC7_BlockChecksum("a", 1), 0x4B600000u);
  const unsigned char top = 0x80;
  // Without its top bit 0x80 is a zero byte, which leaves a zero state at zero.
  EXPECT_EQ(CRC7_BlockChecksum(&top, 1), 0u);

  unsigned char flipped[9];
  for (int i = 0; i < 9; i++) flipped[i] = static_cast<unsigned char>(kCheck[i] ^ 0x80);
  EXPECT_EQ(CRC7_BlockChecksum(flipped, 9), CRC7_BlockChecksum(kCheck, 9));
}

TEST(CRC, StateInterfaceInAnySplitEqualsBlockForm) {
  std::vector<unsigned char> data = Bytes(300);
  // A split of 1 uses the byte functions throughout, 7 and 64 leave a shorter last piece, and 299
  // mixes one block call with one byte call.
  for (int split : {1, 7, 64, 299}) {
    uint16_t c16;
    uint32_t c32, c7;
    uint8_t c8;
    CRC16_InitChecksum(c16);
    CRC32_InitChecksum(c32);
    CRC8_InitChecksum(c8);
    CRC7_InitChecksum(c7);
    for (int pos = 0; pos < 300; pos += split) {
      int n = std::min(split, 300 - pos);
      if (n == 1) {
        CRC16_UpdateChecksumByte(c16, data[pos]);
        CRC32_UpdateChecksumByte(c32, data[pos]);
        // The macro takes c8 by reference, so it is compared after the update: the returned value
        // must be the new state.
        EXPECT_EQ(CRC8_UpdateChecksumByte(c8, data[pos]), c8);
        CRC7_UpdateChecksumByte(c7, data[pos]);
      } else {
        CRC16_UpdateChecksum(c16, &data[pos], n);
        CRC32_UpdateChecksum(c32, &data[pos], n);
        EXPECT_EQ(CRC8_UpdateChecksum(c8, &data[pos], n), c8);
        CRC7_UpdateChecksum(c7, &data[pos], n);
      }
    }
    // The states can be compared with the block results only after this step, which for CRC32
    // inverts the bits.
    CRC16_FinishChecksum(c16);
    CRC32_FinishChecksum(c32);
    CRC8_FinishChecksum(c8);
    CRC7_FinishChecksum(c7);
    EXPECT_EQ(c16, CRC16_BlockChecksum(data.data(), 300)) << split;
    EXPECT_EQ(c32, CRC32_BlockChecksum(data.data(), 300)) << split;
    EXPECT_EQ(c8, CRC8_BlockChecksum(data.data(), 300)) << split;
    EXPECT_EQ(c7, CRC7_BlockChecksum(data.data(), 300)) << split;
  }
}

TEST(MD4, DigestsAtPaddingBoundariesAndFinalZeroesContext) {
  // Prefixes of "1234567890" repeated; lengths around the 56- and 64-byte boundaries.
  struct Case {
    // Padding adds one byte and an 8-byte length. 55 + 1 + 8 fills a 64-byte block exactly, while
    // 56 needs a second block.
    int length;
    const char* digest;
  } cases[] = {
      {0, "31d6cfe0d16ae931b73c59d7e0c089c0"},
      {55, "f75ceb87e3be2cf77aca6d243716358d"}, {56, "5358cc01e39183943dd45986f64cfaa3"},
      {63, "f8263e413d7ea919a884e9aee176ad73"}, {64, "c30a2de7d6eb547b4ceb82d65e28c029"},
      {65, "2c97929b5131067935064f2dc2fd5e64"}, {80, "e33b4ddc9c38f2199c3e7b164fcc0536"},
  };
  std::string text;
  for (int i = 0; i < 8; i++) text += "1234567890";
  for (const Case& c : cases) {
    if (!c.digest) continue;
    MD4_CTX ctx;
    unsigned char digest[16];
    MD4_InitContext(ctx);
    MD4_UpdateContext(ctx, text.data(), c.length);
    MD4_FinalContext(ctx, digest);
    EXPECT_EQ(Hex(digest, 16), c.digest) << c.length;
    const unsigned char* raw = reinterpret_cast<const unsigned char*>(&ctx);
    // Finishing wipes the whole context, so it must be initialised again before further use.
    EXPECT_TRUE(std::all_of(raw, raw + sizeof(ctx), [](unsigned char b) { return b == 0; }));
  }
  EXPECT_EQ(MD4_BlockChecksum("abc", 3), 0x5DA10E2Eu);
}

TEST(MD5, DigestsAtPaddingBoundariesAndFolds) {
  struct Case {
    int length;
    const char* digest;
  } cases[] = {
      {0, "d41d8cd98f00b204e9800998ecf8427e"},  {55, "c9ccf168914a1bcfc3229f1948e67da0"},
      {56, "49f193adce178490e34d1b3a4ec0064c"}, {63, "c3eb67ece68488bb394241d4f6a54244"},
      {64, "eb6c4179c0a7c82cc2828c1e6338e165"}, {65, "823cc889fc7318dd33dde0654a80b70a"},
  };
  std::string text;
  for (int i = 0; i < 8; i++) text += "1234567890";
  for (const Case& c : cases) {
    MD5_CTX ctx;
    unsigned char digest[16];
    MD5_InitContext(ctx);
    MD5_UpdateContext(ctx, text.data(), c.length);
    // One call gives both the 16-byte digest and its 32-bit fold, which must equal the block
    // checksum.
    uint32_t fold = MD5_FinalChecksum(ctx, digest);
    EXPECT_EQ(Hex(digest, 16), c.digest) << c.length;
    EXPECT_EQ(fold, MD5_BlockChecksum(text.data(), c.length)) << c.length;
  }
  EXPECT_EQ(MD5_BlockChecksum("abc", 3), 0x275FA452u);
  // The fold is the XOR of the digest's four little-endian words. For empty input these are
  // 0xD98C1DD4, 0x04B2008F, 0x980980E9 and 0x7E42F8EC, which give 0x3B75655E.
  EXPECT_EQ(MD5_BlockChecksum("", 0), 0x3B75655Eu);
}

TEST(MD5, FeedingInPiecesEqualsWholeBuffer) {
  std::vector<unsigned char> data = Bytes(1000);
  // The pieces end just before, on and just after the 64-byte block boundary, so the partly filled
  // block kept between calls is tested at its limits. 999 leaves a last piece of one byte.
  for (unsigned split : {1u, 55u, 63u, 64u, 65u, 999u}) {
    MD5_CTX md5;
    MD4_CTX md4;
    MD5_InitContext(md5);
    MD4_InitContext(md4);
    for (unsigned pos = 0; pos < 1000; pos += split) {
      unsigned n = std::min(split, 1000 - pos);
      MD5_UpdateContext(md5, &data[pos], n);
      MD4_UpdateContext(md4, &data[pos], n);
    }
    unsigned char d4[16];
    MD4_FinalContext(md4, d4);
    uint32_t fold4 = 0;
    // MD4_FinalContext gives only the digest, so the fold is made here. The highest byte is cast
    // before the shift because 0x80 or more shifted by 24 does not fit an int.
    for (int w = 0; w < 4; w++) {
      fold4 ^= static_cast<uint32_t>(d4[w * 4]) | (d4[w * 4 + 1] << 8) | (d4[w * 4 + 2] << 16) |
               (static_cast<uint32_t>(d4[w * 4 + 3]) << 24);
    }
    EXPECT_EQ(MD5_FinalChecksum(md5), MD5_BlockChecksum(data.data(), 1000)) << split;
    EXPECT_EQ(fold4, MD4_BlockChecksum(data.data(), 1000)) << split;
  }
}
