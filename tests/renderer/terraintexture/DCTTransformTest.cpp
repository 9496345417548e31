// The 8x8 DCT pair against the transform's definition evaluated in double precision.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "renderer/terraintexture/DCTTransform.h"

namespace {

const double pi = 3.14159265358979323846;

// The factor for index 0 makes the basis orthonormal together with the 0.25 below. A constant
// block of value s then has the first coefficient 0.25 * 0.5 * 64 * s = 8s.
double Alpha(int k) { return k == 0 ? 1.0 / std::sqrt(2.0) : 1.0; }

// Sums all 64 samples for each of the 64 coefficients and shares no table or shortcut with the
// kernels under test. Coefficients are stored by rows, with u the horizontal frequency. Nothing is
// rounded or quantised here; callers do that.
void ReferenceForward(const int16_t f[64], double F[64]) {
  for (int v = 0; v < 8; v++) {
    for (int u = 0; u < 8; u++) {
      double sum = 0;
      for (int y = 0; y < 8; y++) {
        for (int x = 0; x < 8; x++) {
          sum += f[8 * y + x] * std::cos((2 * x + 1) * u * pi / 16) * std::cos((2 * y + 1) * v * pi / 16);
        }
      }
      F[8 * v + u] = 0.25 * Alpha(u) * Alpha(v) * sum;
    }
  }
}

void ReferenceInverse(const double F[64], double f[64]) {
  for (int y = 0; y < 8; y++) {
    for (int x = 0; x < 8; x++) {
      double sum = 0;
      for (int v = 0; v < 8; v++) {
        for (int u = 0; u < 8; u++) {
          // The scale factors belong inside the sum here, since they depend on the summed u and v;
          // in the forward direction they are constant over the samples.
          sum += Alpha(u) * Alpha(v) * F[8 * v + u] * std::cos((2 * x + 1) * u * pi / 16) *
                 std::cos((2 * y + 1) * v * pi / 16);
        }
      }
      f[8 * y + x] = 0.25 * sum;
    }
  }
}

// Halves away from zero, as both kernels round.
int RoundAway(double v) { return static_cast<int>(v >= 0 ? v + 0.5 : v - 0.5); }

void Fill(uint16_t table[64], uint16_t value) {
  for (int i = 0; i < 64; i++) table[i] = value;
}

// Entries 1..64 in a scrambled order: each coefficient has its own divisor.
void DistinctTable(uint16_t table[64]) {
  // Since 37 is odd, i * 37 runs through all remainders of 64 once, so no divisor occurs twice.
  // The first entries are 1, 38 and 11. A kernel that mixed up two coefficients would divide by
  // the wrong one and be noticed.
  for (int i = 0; i < 64; i++) table[i] = static_cast<uint16_t>(1 + (i * 37) % 64);
}

}  // namespace

TEST(DCTTransform, RowTablesHoldTheScaledBasisValues) {
  const double expectForward[8] = {0.125, 0.16332, 0.125, 0.06765};
  const double expectForwardOdd[4] = {0.17338, 0.14698, 0.09821, 0.03449};
  for (int j = 0; j < 4; j++) {
    // The expected numbers are cosines divided by 4 * sqrt(2). For example cos(pi / 8) = 0.92388
    // gives 0.16332, and cos(pi / 16) = 0.98079 gives 0.17338 for the odd part, which begins at
    // entry 16.
    EXPECT_NEAR(fdctRowTables[0][j], expectForward[j], 1e-5);
    EXPECT_NEAR(fdctRowTables[0][16 + j], expectForwardOdd[j], 1e-5);
  }
  const double expectInverse[8] = {0.125, 0.125, 0.125, 0.125, 0.16332, 0.06765, -0.06765, -0.16332};
  for (int j = 0; j < 8; j++) EXPECT_NEAR(idctRowTables[0][j], expectInverse[j], 1e-5);
  // Running the initialisers again gives the same single-precision values.
  float saved = idctRowTables[3][29];
  R_InitFDCTFloatTables();
  R_InitIDCTFloatTables();
  EXPECT_EQ(idctRowTables[3][29], saved);
}

TEST(DCTTransform, KnownBlocks) {
  uint16_t ones[64], sixteen[64], fours[64], threes[64];
  Fill(ones, 1);
  Fill(sixteen, 16);
  Fill(fours, 4);
  Fill(threes, 3);
  int16_t in[64], out[64];

  struct DcCase {
    int16_t sample;
    const uint16_t* table;
    // The sample times 8, divided by the table entry: 10 gives 80, while 1 under sixteens gives
    // 0.5. That half must become 1, and its negative -1.
    int16_t dc;
  } forward[] = {{10, ones, 80}, {1, sixteen, 1}, {-1, sixteen, -1}, {0, ones, 0}};
  for (const DcCase& c : forward) {
    for (int i = 0; i < 64; i++) in[i] = c.sample;
    R_FDCTFloat(in, c.table, out);
    EXPECT_EQ(out[0], c.dc) << c.sample;
    for (int i = 1; i < 64; i++) EXPECT_EQ(out[i], 0) << i;
  }

  struct InverseCase {
    int16_t dc;
    const uint16_t* table;
    // The coefficient times the entry, divided by 8: 1 * 4 / 8 is exactly one half and goes to 1,
    // while 1 * 3 / 8 = 0.375 goes to 0.
    int16_t sample;
  } inverse[] = {{1, fours, 1}, {-1, fours, -1}, {1, threes, 0}, {-1, threes, 0}};
  for (const InverseCase& c : inverse) {
    for (int i = 0; i < 64; i++) in[i] = 0;
    in[0] = c.dc;
    R_IDCTFloat(in, c.table, out);
    for (int i = 0; i < 64; i++) ASSERT_EQ(out[i], c.sample) << c.dc << " at " << i;
  }

  // One horizontal cosine: its energy lands on coefficient (1, 0).
  for (int y = 0; y < 8; y++) {
    for (int x = 0; x < 8; x++) {
      in[8 * y + x] = static_cast<int16_t>(std::lround(100 * std::cos((2 * x + 1) * pi / 16)));
    }
  }
  R_FDCTFloat(in, ones, out);
  // The exact cosine would give 0.25 / sqrt(2) * 8 * 100 * 4 = 565.7.
  EXPECT_EQ(out[1], 566);
  for (int i = 0; i < 64; i++) {
    if (i != 1) {
      // The samples were rounded to integers, so the block is not a pure cosine and a little
      // energy reaches other coefficients.
      EXPECT_LE(std::abs(out[i]), 2) << i;
    }
  }
}

TEST(DCTTransform, MatchesTheDefinitionWithEveryCoefficientOnItsOwnTableEntry) {
  srand(7);
  uint16_t table[64];
  DistinctTable(table);
  for (int trial = 0; trial < 200; trial++) {
    int16_t samples[64];
    // Level-shifted samples and, now and then, refinement-sized differences.
    const int range = trial % 5 == 0 ? 767 : 256;
    // The usual range gives -128 to 127. In each fifth trial it is 767 wide and gives -383 to 383.
    for (int i = 0; i < 64; i++) samples[i] = static_cast<int16_t>(rand() % range - range / 2);
    double F[64];
    ReferenceForward(samples, F);
    int16_t q[64];
    R_FDCTFloat(samples, table, q);
    for (int i = 0; i < 64; i++) {
      // One unit of slack where the exact quotient sits on a rounding boundary.
      ASSERT_LE(std::abs(q[i] - RoundAway(F[i] / table[i])), 1) << "trial " << trial << " coefficient " << i;
    }
    double dequantised[64], f[64];
    // The kernel's own quantised output is fed to the reference inverse, so an off-by-one from the
    // forward step reaches both inverses alike and does not count against the one under test.
    for (int i = 0; i < 64; i++) dequantised[i] = static_cast<double>(q[i]) * table[i];
    ReferenceInverse(dequantised, f);
    int16_t back[64];
    R_IDCTFloat(q, table, back);
    for (int i = 0; i < 64; i++) ASSERT_LE(std::abs(back[i] - RoundAway(f[i])), 1) << "trial " << trial;
  }
}

TEST(DCTTransform, RoundTripWithUnitTablesStaysWithinOneAndRunsInPlace) {
  srand(11);
  uint16_t ones[64];
  Fill(ones, 1);
  uint16_t table[64];
  DistinctTable(table);
  for (int trial = 0; trial < 100; trial++) {
    int16_t samples[64], coefficients[64], back[64];
    for (int i = 0; i < 64; i++) samples[i] = static_cast<int16_t>(rand() % 256 - 128);
    R_FDCTFloat(samples, ones, coefficients);
    R_IDCTFloat(coefficients, ones, back);
    for (int i = 0; i < 64; i++) ASSERT_LE(std::abs(back[i] - samples[i]), 1);

    int16_t block[64];
    std::copy(samples, samples + 64, block);
    R_FDCTFloat(samples, table, coefficients);
    // Source and destination are the same array, so the kernel must have read what it needs before
    // it overwrites it. The result has to equal the separate-buffer run exactly, with no
    // tolerance.
    R_FDCTFloat(block, table, block);
    ASSERT_TRUE(std::equal(block, block + 64, coefficients));
    R_IDCTFloat(coefficients, table, back);
    // The block now holds the same coefficients as the separate array, as just asserted, so the
    // two inverse runs start from equal input.
    R_IDCTFloat(block, table, block);
    ASSERT_TRUE(std::equal(block, block + 64, back));
  }
}

// The vector inverse must give the scalar kernel's samples bit for bit: random coefficients under
// the codec's tables, the int16 extremes under the largest entries (the limits and the 16-bit
// wrap of the rounding), blocks of F(0,0) alone and of zero rows, and in place.
TEST(DCTTransform, VectorInverseGivesTheScalarSamples) {
  uint16_t ones[64], distinct[64], largest[64], mixed[64];
  Fill(ones, 1);
  DistinctTable(distinct);
  Fill(largest, 65535);
  // Odd entries are large, down to 2598 at i = 63, and even ones at most 187, so neighbouring
  // coefficients are scaled very differently.
  for (int i = 0; i < 64; i++) mixed[i] = static_cast<uint16_t>(i & 1 ? 65535 - i * 999 : 1 + i * 3);
  const uint16_t* tables[] = {ones, distinct, largest, mixed};
  srand(11);
  for (int round = 0; round < 400; round++) {
    const uint16_t* table = tables[round % 4];
    int16_t c[64];
    for (int i = 0; i < 64; i++) {
      const int pick = rand() % 8;
      // An eighth of the draws is each int16 extreme, a quarter is zero and the rest lies in -1024
      // to 1023. Even 32767 * 65535 = 2147385345 and -32768 * 65535 = -2147450880 fit in a signed
      // 32-bit integer.
      c[i] = static_cast<int16_t>(pick == 0 ? 32767 : pick == 1 ? -32768 : pick < 4 ? 0 : rand() % 2048 - 1024);
    }
    // Blocks of F(0,0) alone and blocks with whole rows of zeros take the short ways.
    const int shape = (round / 4) % 3;
    for (int i = 1; i < 64; i++) {
      // F(0,0) is kept in each shape because the loop starts at 1. In round 8, for example, the
      // third shape keeps rows 2 and 5 whole. Table and shape change at different rates, so twelve
      // rounds cover each pairing.
      if (shape == 1 || (shape == 2 && ((i / 8) * 5 + round) % 3 != 0)) c[i] = 0;
    }
    int16_t expected[64], vector[64], narrow[64], inPlace[64];
    R_IDCTFloatReference(c, table, expected);
    R_IDCTFloat(c, table, vector);
    R_IDCTFloatSSE2(c, table, narrow);
    // The in-place run gets its own copy, since it destroys its input.
    for (int i = 0; i < 64; i++) inPlace[i] = c[i];
    R_IDCTFloat(inPlace, table, inPlace);
    for (int i = 0; i < 64; i++) {
      ASSERT_EQ(vector[i], expected[i]) << "round " << round << " sample " << i;
      ASSERT_EQ(narrow[i], expected[i]) << "128-bit, round " << round << " sample " << i;
      ASSERT_EQ(inPlace[i], expected[i]) << "round " << round << " sample " << i;
    }
  }
}
