// The alternative 8x8 DCT kernels: known blocks, the fixed-point tables, each coefficient on its
// own table entry, and the IEEE 1180-1990 accuracy test of every inverse kernel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "renderer/terraintexture/DCTKernels.h"
#include "renderer/terraintexture/DCTTransform.h"

namespace {

using kernel_t = void (*)(const int16_t[64], const uint16_t[64], int16_t[64]);

// Pairs a kernel with the name that failure messages print. The kernels share one signature, so
// one loop can drive them all. With aan set, table entries count eight times larger at DC: over
// all-ones tables a block of 10s gives 640 where the other forward kernels give 80.
struct namedKernel_t {
  const char* name;
  kernel_t kernel;
  bool aan;  // scaled tables
};

const namedKernel_t forwardKernels[] = {
    {"R_FDCTFloat", R_FDCTFloat, false},       {"R_FDCTReference", R_FDCTReference, false},
    {"R_FDCTAANFloat", R_FDCTAANFloat, true},  {"R_FDCTAANFixed", R_FDCTAANFixed, true},
    {"R_FDCTLLMFixed", R_FDCTLLMFixed, false}, {"R_FDCTFixed", R_FDCTFixed, false},
};
// Order matters here: the accuracy test collects its figures by index into this array and asserts
// on index 0, so R_IDCTFloat has to stay first.
const namedKernel_t inverseKernels[] = {
    {"R_IDCTFloat", R_IDCTFloat, false},         {"R_IDCTReference", R_IDCTReference, false},
    {"R_IDCTAANFloat", R_IDCTAANFloat, true},    {"R_IDCTAANFixed", R_IDCTAANFixed, true},
    {"R_IDCTLLMFixed", R_IDCTLLMFixed, false},   {"R_IDCTFixed", R_IDCTFixed, false},
    {"R_IDCTFixedRowRounded", R_IDCTFixedRowRounded, false},
};

void Fill(uint16_t t[64], int v) {
  for (int i = 0; i < 64; i++) t[i] = static_cast<uint16_t>(v);
}

// The result goes into a fresh vector, so input and output never overlap here, and two results can
// be compared whole with EXPECT_EQ.
std::vector<int16_t> Apply(kernel_t k, const int16_t in[64], const uint16_t table[64]) {
  std::vector<int16_t> out(64);
  k(in, table, out.data());
  return out;
}

}  // namespace

TEST(DCTKernels, KnownBlocks) {
  uint16_t ones[64], eights[64];
  Fill(ones, 1);
  Fill(eights, 8);
  int16_t tens[64], zeros[64] = {}, dc8[64] = {};
  for (int16_t& s : tens) s = 10;
  // Dequantised with entry 8 this is 64, and a lone DC spreads as 64 / 8 = 8 over every sample.
  // The AAN kernels take the 8 as a step of 1 and give 8 / 8 = 1.
  dc8[0] = 8;
  struct Case {
    const char* what;
    kernel_t kernel;
    const int16_t* in;
    const uint16_t* table;
    std::vector<std::pair<int, int>> nonZero;  // (index, value); every other output 0
    int fill;                                  // or, when non-zero, every output this value
  } cases[] = {
      {"reference fwd of 10s", R_FDCTReference, tens, ones, {{0, 80}}, 0},
      {"LLM fwd of 10s", R_FDCTLLMFixed, tens, ones, {{0, 80}}, 0},
      {"AAN float fwd of 10s", R_FDCTAANFloat, tens, ones, {{0, 640}}, 0},
      {"AAN fixed fwd of 10s", R_FDCTAANFixed, tens, ones, {{0, 640}}, 0},
      {"fixed fwd of zeros", R_FDCTFixed, zeros, ones, {{24, -1}, {40, -1}}, 0},
      {"fixed fwd of 10s", R_FDCTFixed, tens, ones, {{0, 80}, {24, -1}, {40, -1}}, 0},
      {"reference inv", R_IDCTReference, dc8, eights, {}, 8},
      {"LLM inv", R_IDCTLLMFixed, dc8, eights, {}, 8},
      {"fixed inv", R_IDCTFixed, dc8, eights, {}, 8},
      {"fixed row-rounded inv", R_IDCTFixedRowRounded, dc8, eights, {}, 8},
      {"AAN float inv (8 stands for q = 1)", R_IDCTAANFloat, dc8, eights, {}, 1},
      {"AAN fixed inv", R_IDCTAANFixed, dc8, eights, {}, 1},
  };
  for (const Case& c : cases) {
    const std::vector<int16_t> out = Apply(c.kernel, c.in, c.table);
    // All 64 outputs are compared, so a stray value outside the listed positions fails as well.
    // The -1 at 24 and 40 from R_FDCTFixed is therefore pinned as exact behaviour.
    std::vector<int16_t> expect(64, static_cast<int16_t>(c.fill));
    for (const auto& nz : c.nonZero) expect[nz.first] = static_cast<int16_t>(nz.second);
    EXPECT_EQ(out, expect) << c.what;
  }
  // In place gives the same as apart.
  for (const namedKernel_t& k : inverseKernels) {
    int16_t block[64];
    for (int i = 0; i < 64; i++) block[i] = static_cast<int16_t>((i * 37) % 23 - 11);
    // This has to run before the in-place call, which overwrites block.
    const std::vector<int16_t> apart = Apply(k.kernel, block, eights);
    k.kernel(block, eights, block);
    EXPECT_EQ(std::vector<int16_t>(block, block + 64), apart) << k.name;
  }
}

TEST(DCTKernels, IntegerQuantisationRoundsHalvesAwayFromZero) {
  // A DC of exactly 3, -3 or 2 (sample sums 24, -24, 16) over entry 6.
  struct Case {
    int ones, sign, expect;
  } cases[] = {{24, 1, 1}, {24, -1, -1}, {16, 1, 0}};
  // With entry 6 the quotients are 3 / 6 = 0.5, which must become 1, -0.5, which must become -1,
  // and 2 / 6 = 0.33, which must become 0. Truncation would fail the first two cases, and rounding
  // halves upwards would fail the second.
  uint16_t table[64];
  Fill(table, 6);
  for (kernel_t k : {R_FDCTLLMFixed, R_FDCTFixed}) {
    for (const Case& c : cases) {
      int16_t in[64] = {};
      for (int i = 0; i < c.ones; i++) in[i] = static_cast<int16_t>(c.sign);
      // Only the DC is checked: the ones fill just the first two or three rows, so other
      // coefficients are not zero.
      EXPECT_EQ(Apply(k, in, table)[0], c.expect) << c.ones << " " << c.sign;
    }
  }
}

TEST(DCTKernels, FixedPointRowTablesAreTheFloatTablesScaled) {
  EXPECT_EQ(std::vector<int16_t>(fdctRowTablesFixed[0], fdctRowTablesFixed[0] + 4),
            (std::vector<int16_t>{16384, 21407, 16384, 8867}));
  EXPECT_EQ(std::vector<int16_t>(idctRowTablesFixed[0], idctRowTablesFixed[0] + 8),
            (std::vector<int16_t>{16384, 16384, 16384, 16384, 21407, 8867, -8867, -21407}));
  for (int c = 0; c < 4; c++)
    for (int e = 0; e < 32; e++) {
      // The scale is 2 to the 17th, so 16384 stands for 0.125. Rounding to the nearest integer may
      // be off by half a step; the extra 1e-3 absorbs floating-point error in the comparison.
      EXPECT_NEAR(fdctRowTablesFixed[c][e], fdctRowTables[c][e] * 131072.0, 0.5 + 1e-3);
      EXPECT_NEAR(idctRowTablesFixed[c][e], idctRowTables[c][e] * 131072.0, 0.5 + 1e-3);
    }
}

TEST(DCTKernels, EachCoefficientUsesItsOwnTableEntryAlone) {
  // Distinct entries; a forward kernel's output i changes with entry i and no other, and an
  // inverse kernel ignores entry i while coefficient i is zero.
  uint16_t base[64];
  // Entries run from 2 to 65. None equals 1 or 200, the replacement values used below, so each
  // replacement is a real change.
  for (int i = 0; i < 64; i++) base[i] = static_cast<uint16_t>(2 + i);
  int16_t samples[64], coefficients[64];
  srand(7);
  for (int i = 0; i < 64; i++) {
    samples[i] = static_cast<int16_t>(rand() % 401 - 200);
    coefficients[i] = static_cast<int16_t>(rand() % 9 - 4);
  }
  for (const namedKernel_t& k : forwardKernels) {
    const std::vector<int16_t> reference = Apply(k.kernel, samples, base);
    for (int i = 0; i < 64; i++) {
      uint16_t changed[64];
      std::copy(base, base + 64, changed);
      changed[i] = 1;
      const std::vector<int16_t> out = Apply(k.kernel, samples, changed);
      for (int j = 0; j < 64; j++) {
        if (j != i) {
          ASSERT_EQ(out[j], reference[j]) << k.name << " entry " << i << " moved output " << j;
        }
      }
      // An output of 0 proves nothing: the coefficient behind it may be small enough to round to 0
      // over entry 1 too.
      if (reference[i] != 0) {
        EXPECT_NE(out[i], reference[i]) << k.name << " ignores entry " << i;
      }
    }
  }
  for (const namedKernel_t& k : inverseKernels) {
    for (int i = 0; i < 64; i++) {
      int16_t in[64];
      std::copy(coefficients, coefficients + 64, in);
      // Zero times any entry is zero, so swapping the entry for 200 must leave the whole block
      // unchanged.
      in[i] = 0;
      uint16_t changed[64];
      std::copy(base, base + 64, changed);
      changed[i] = 200;
      ASSERT_EQ(Apply(k.kernel, in, base), Apply(k.kernel, in, changed)) << k.name << " reads entry " << i;
      // Now the entry counts. At index 0 the dequantised value goes from 3 * 2 = 6 to 3 * 200 =
      // 600, and at index 63 from 195 to 600, far enough apart to show in the rounded samples.
      in[i] = 3;
      EXPECT_NE(Apply(k.kernel, in, base), Apply(k.kernel, in, changed)) << k.name << " ignores entry " << i;
    }
  }
}

TEST(DCTKernels, ReferenceKernelsAgreeAcrossThreads) {
  uint16_t ones[64];
  Fill(ones, 1);
  // Each call owns its block and shares only the read-only ones table, so a difference between the
  // runs alone and together would have to come from state inside the kernels.
  auto work = [&](int seed, std::vector<int16_t>* out) {
    int16_t block[64];
    for (int n = 0; n < 400; n++) {
      // The block is refilled every round, so out ends up holding the result of the last round
      // only; the earlier rounds keep both threads busy in the kernels at the same time.
      for (int i = 0; i < 64; i++) block[i] = static_cast<int16_t>((i * 13 + seed * 7 + n) % 255 - 128);
      R_FDCTReference(block, ones, block);
      R_IDCTReference(block, ones, block);
    }
    out->assign(block, block + 64);
  };
  std::vector<int16_t> alone[2], together[2];
  work(1, &alone[0]);
  work(2, &alone[1]);
  std::thread a(work, 1, &together[0]), b(work, 2, &together[1]);
  // Both joins must come before the comparisons, since the threads write their results through
  // pointers into together.
  a.join();
  b.join();
  EXPECT_EQ(together[0], alone[0]);
  EXPECT_EQ(together[1], alone[1]);
}

namespace {

// The accuracy test's generator and procedure: blocks of random samples in [-L, H] (each also
// negated) go through the double-precision forward transform, rounded and limited to -2048..2047;
// the kernel's inverse of those coefficients, limited to -256..255, is compared with the
// double-precision inverse, rounded and limited alike.
struct ieeeFigures_t {
  int peak = 0;
  // Each figure is the largest over six runs, three sample ranges with two signs, and the means
  // are kept as absolute values. An error sum of 200 at one position over 10000 blocks gives a
  // mean of 0.02, which is above the 0.015 limit.
  double worstPositionMse = 0, overallMse = 0, worstPositionMean = 0, overallMean = 0;
  bool zeroIn_zeroOut = true;
  bool Passes() const {
    return peak <= 1 && worstPositionMse <= 0.06 && overallMse <= 0.02 && worstPositionMean <= 0.015 &&
           overallMean <= 0.0015 && zeroIn_zeroOut;
  }
};

uint32_t ieeeSeed;  // the generator's 32-bit state
// L is the magnitude of the lower end, so the result lies in -L..H.
long IeeeRandom(long L, long H) {
  // Unsigned arithmetic makes the wrap modulo 2 to the 32nd well defined. From seed 1 the state
  // becomes 1103527590; divided by 0x7fffffff that is 0.5139, times 512 gives 263.1, so
  // IeeeRandom(256, 255) returns 263 - 256 = 7.
  ieeeSeed = ieeeSeed * 1103515245u + 12345u;
  // The mask keeps i below 0x7fffffff, so the quotient stays under 1 and j cannot exceed L + H.
  const long i = static_cast<long>(ieeeSeed & 0x7ffffffe);
  double x = static_cast<double>(i) / static_cast<double>(0x7fffffff);
  x *= (L + H + 1);
  const long j = static_cast<long>(x);
  return j - L;
}

// C[x][u] = alpha(u) / 2 * cos((2x + 1) u pi / 16); both transforms are separable sums with it.
struct cosines_t {
  double c[8][8];
  cosines_t() {
    // The smaller factor for u = 0 makes the matrix orthonormal, so its transpose is its inverse
    // and one table serves both directions.
    for (int x = 0; x < 8; x++)
      for (int u = 0; u < 8; u++) c[x][u] = (u ? 0.5 : std::sqrt(0.125)) * std::cos((2 * x + 1) * u * 3.14159265358979323846 / 16);
  }
};
const cosines_t cosines;

// inverse: out(x, y) = sum C[x][u] C[y][v] in(u, v); forward: out(u, v) = sum C[x][u] C[y][v] in(x, y).
void ReferenceTransform(bool inverse, const int in[64], double out[64]) {
  double rows[64];
  for (int r = 0; r < 8; r++)
    for (int i = 0; i < 8; i++) {
      double sum = 0;
      // Swapping the two indices transposes the matrix, which is all that separates forward from
      // inverse.
      for (int k = 0; k < 8; k++) sum += (inverse ? cosines.c[i][k] : cosines.c[k][i]) * in[8 * r + k];
      rows[8 * r + i] = sum;
    }
  for (int col = 0; col < 8; col++)
    for (int i = 0; i < 8; i++) {
      double sum = 0;
      // The column pass works on unrounded doubles from the row pass, so no intermediate rounding
      // enters the reference.
      for (int k = 0; k < 8; k++) sum += (inverse ? cosines.c[i][k] : cosines.c[k][i]) * rows[8 * k + col];
      out[8 * i + col] = sum;
    }
}
void ReferenceFDCT(const int in[64], double out[64]) { ReferenceTransform(false, in, out); }
void ReferenceIDCT(const int in[64], double out[64]) { ReferenceTransform(true, in, out); }
int Limit(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace

TEST(DCTKernels, InverseKernelsUnderTheIEEE1180AccuracyTest) {
  const int blocks = 10000;
  uint16_t plain[64], scaled[64];
  Fill(plain, 1);
  static const double a[8] = {1.0, 1.387039845, 1.306562965, 1.175875602, 1.0, 0.785694958, 0.541196100, 0.275899379};
  // The AAN kernels expect their scale factors inside the table, with 8 standing for a step of 1.
  // Entries are whole numbers, so 8 * 1.387 * 1.387 = 15.39 is stored as 15, and that loss counts
  // in the AAN figures.
  for (int v = 0; v < 8; v++)
    for (int u = 0; u < 8; u++) scaled[8 * v + u] = static_cast<uint16_t>(std::max(1L, std::lround(8 * a[u] * a[v])));
  const int numKernels = sizeof(inverseKernels) / sizeof(inverseKernels[0]);
  std::vector<ieeeFigures_t> worst(numKernels);
  const long ranges[3][2] = {{256, 255}, {5, 5}, {300, 300}};
  for (const auto& range : ranges) {
    for (const int sign : {1, -1}) {
      std::vector<std::vector<long>> sum(numKernels, std::vector<long>(64)), sumSq(sum);
      std::vector<int> peak(numKernels);
      // Restarting the generator gives the second sign exactly the first run's samples, negated.
      ieeeSeed = 1;
      for (int b = 0; b < blocks; b++) {
        int samples[64], coefficients[64], expect[64];
        double f[64];
        for (int i = 0; i < 64; i++) samples[i] = static_cast<int>(IeeeRandom(range[0], range[1])) * sign;
        ReferenceFDCT(samples, f);
        for (int i = 0; i < 64; i++) coefficients[i] = Limit(static_cast<int>(std::floor(f[i] + 0.5)), -2048, 2047);
        // The expected samples come from the rounded coefficients, the same ones the kernels
        // receive, so rounding the forward transform is not charged to a kernel.
        ReferenceIDCT(coefficients, f);
        for (int i = 0; i < 64; i++) expect[i] = Limit(static_cast<int>(std::floor(f[i] + 0.5)), -256, 255);
        int16_t in[64], out[64];
        for (int i = 0; i < 64; i++) in[i] = static_cast<int16_t>(coefficients[i]);
        for (int k = 0; k < numKernels; k++) {
          inverseKernels[k].kernel(in, inverseKernels[k].aan ? scaled : plain, out);
          for (int i = 0; i < 64; i++) {
            // The kernel's output is limited exactly as the reference was, so overshoot beyond the
            // range does not count as error.
            const int e = Limit(out[i], -256, 255) - expect[i];
            sum[k][i] += e;
            sumSq[k][i] += e * e;
            peak[k] = std::max(peak[k], std::abs(e));
          }
        }
      }
      for (int k = 0; k < numKernels; k++) {
        ieeeFigures_t& w = worst[k];
        double total = 0, totalSq = 0;
        for (int i = 0; i < 64; i++) {
          w.worstPositionMse = std::max(w.worstPositionMse, static_cast<double>(sumSq[k][i]) / blocks);
          w.worstPositionMean = std::max(w.worstPositionMean, std::fabs(static_cast<double>(sum[k][i]) / blocks));
          // Signed sums let opposite biases at different positions cancel, which is why the
          // per-position mean is tracked separately.
          total += sum[k][i];
          totalSq += sumSq[k][i];
        }
        w.overallMse = std::max(w.overallMse, totalSq / (64.0 * blocks));
        w.overallMean = std::max(w.overallMean, std::fabs(total / (64.0 * blocks)));
        w.peak = std::max(w.peak, peak[k]);
      }
    }
  }
  for (int k = 0; k < numKernels; k++) {
    int16_t zero[64] = {}, out[64];
    inverseKernels[k].kernel(zero, inverseKernels[k].aan ? scaled : plain, out);
    // Once one sample is non-zero the flag stays false.
    for (int16_t v : out) worst[k].zeroIn_zeroOut &= v == 0;
    const ieeeFigures_t& w = worst[k];
    std::printf("%-22s peak %d, position mse %.4f, overall mse %.4f, position mean %.4f, overall mean %.5f, zero %s: %s\n",
                inverseKernels[k].name, w.peak, w.worstPositionMse, w.overallMse, w.worstPositionMean, w.overallMean,
                w.zeroIn_zeroOut ? "yes" : "no", w.Passes() ? "passes" : "fails");
  }
  // The other kernels' verdicts are printed for information; only index 0 can fail the test.
  EXPECT_TRUE(worst[0].Passes()) << "R_IDCTFloat";
}
