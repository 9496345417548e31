// The stamp editor's inverse 8x8 transform: its tables, the DC cases on every path, the two
// fixed-point paths against each other, and all paths against the exact transform and the
// engine's on blocks of terrain-like pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "renderer/terraintexture/DCTCodecTables.h"
#include "renderer/terraintexture/DCTTransform.h"
#include "tests/tools/vonostamp/TilePictures.h"
#include "tools/vonostamp/InverseDCT.h"

namespace {

struct alignas(16) block_t {
  int16_t v[64];
};
struct alignas(16) factors_t {
  uint16_t v[64];
};

using transform_t = void (*)(const int16_t*, const uint16_t*, int16_t*);
struct path_t {
  const char* name;
  transform_t transform;
  bool fixedPoint;
};
const path_t paths[] = {
    {"generic", InverseDCT8x8, false},
    {"64-bit", InverseDCT8x8_MMX, true},
    {"128-bit", InverseDCT8x8_SSE2, true},
};

// The orthonormal inverse in double precision.
void ExactInverse(const int16_t* coefficients, const uint16_t* factors, double out[64]) {
  const double pi = 3.14159265358979323846;
  for (int y = 0; y < 8; y++) {
    for (int x = 0; x < 8; x++) {
      double sum = 0;
      for (int v = 0; v < 8; v++) {
        for (int u = 0; u < 8; u++) {
          const double cu = u == 0 ? std::sqrt(0.5) : 1.0, cv = v == 0 ? std::sqrt(0.5) : 1.0;
          sum += cu * cv * coefficients[8 * v + u] * factors[8 * v + u] * std::cos((2 * x + 1) * u * pi / 16) *
                 std::cos((2 * y + 1) * v * pi / 16);
        }
      }
      out[8 * y + x] = sum / 4;
    }
  }
}

long RoundHalfAway(double v) { return v > 0 ? static_cast<long>(v + 0.5) : static_cast<long>(v - 0.5); }

// Within single-precision error of a half, where the rounding of the float forms is not settled.
bool NearHalf(double v) { return std::fabs(std::fabs(v - std::trunc(v)) - 0.5) < 1e-3; }

// Quantised coefficient blocks of the luma of terrain-like pictures at several qualities.
struct codedBlock_t {
  block_t coefficients;
  factors_t factors;
};
std::vector<codedBlock_t> PictureBlocks() {
  std::vector<codedBlock_t> blocks;
  const int qualities[] = {30, 75, 95, 100};
  for (int q : qualities) {
    kyDCTCodec codec(q, q, q);
    codec.SetQuality(q, q, q);
    const std::vector<uint8_t> picture = tilePictures::Picture(64, 64, 7u + static_cast<uint32_t>(q));
    for (int by = 0; by < 64; by += 8) {
      for (int bx = 0; bx < 64; bx += 8) {
        int16_t samples[64];
        for (int i = 0; i < 64; i++) {
          const uint8_t* p = &picture[((by + i / 8) * 64 + bx + i % 8) * 4];
          samples[i] = static_cast<int16_t>(((p[0] + 2 * p[1] + p[2]) >> 2) - 128);
        }
        codedBlock_t b;
        std::copy(codec.LumaTable(), codec.LumaTable() + 64, b.factors.v);
        R_FDCTFloat(samples, b.factors.v, b.coefficients.v);
        blocks.push_back(b);
      }
    }
  }
  return blocks;
}

TEST(InverseDCT, GenericTablesTakePiInSinglePrecision) {
  const inverseDCTFloatTables_t& t = inverseDCTFloatTables;
  EXPECT_EQ(t.row[0][0], 0.12499999f);
  EXPECT_EQ(t.row[1][0], 0.17337997f);
  EXPECT_EQ(t.row[2][0], 0.16332036f);
  EXPECT_EQ(t.row[3][0], 0.14698444f);
  // With pi a little too large the weights of x2 are not symmetric: the last two lie one step
  // of single precision further from zero than the first two.
  const float table0[8] = {0.12499999f, 0.12499999f, 0.12499999f, 0.12499999f,
                           0.16332036f, 0.06764951f, -0.06764952f, -0.16332038f};
  for (int e = 0; e < 8; e++) {
    EXPECT_NEAR(t.row[0][e], table0[e], 1e-8) << "entry " << e;
  }
  // The engine's tables take pi in double precision: its DC weight is exactly one eighth.
  EXPECT_EQ(idctRowTables[0][0], 0.125f);
  EXPECT_NE(t.row[0][0], idctRowTables[0][0]);
  EXPECT_EQ(t.tan1, static_cast<float>(std::tan(static_cast<double>(3.14159274f) / 16)));
}

TEST(InverseDCT, FixedPointWeightsAreTheGenericOnesTimesTwoToTheSeventeenth) {
  const int16_t x0[4] = {16384, 16384, 16384, 16384};
  const int16_t x2[4] = {21407, 8867, -8867, -21407};
  const int16_t x1[4] = {22725, 19266, 12873, 4520};
  for (int n = 0; n < 4; n++) {
    EXPECT_EQ(inverseDCTFixedWeights[0][n], x0[n]);
    EXPECT_EQ(inverseDCTFixedWeights[0][4 + n], x2[n]);
    EXPECT_EQ(inverseDCTFixedWeights[0][16 + n], x1[n]);
  }
  for (int t = 0; t < 4; t++) {
    for (int e = 0; e < 32; e++) {
      EXPECT_NEAR(inverseDCTFixedWeights[t][e], 131072.0 * inverseDCTFloatTables.row[t][e], 0.5 + 1e-2);
    }
  }
}

TEST(InverseDCT, DCOnlyBlocksOnEveryPath) {
  struct dcCase_t {
    int16_t coefficient;
    uint16_t factor;
    int generic;
    int fixedByRow[8];
  } cases[] = {
      {10, 8, 10, {10, 10, 10, 10, 10, 10, 10, 10}},              // 80
      {40, 25, 125, {125, 125, 125, 125, 125, 125, 125, 125}},    // 1000
      {-16, 64, -128, {-128, -128, -128, -128, -128, -128, -128, -128}},  // -1024
      // Exactly a half: the generic DC weight lies just below 1/8, the fixed-point rounders
      // leave rows 3 and 4 below it.
      {4, 1, 0, {1, 1, 1, 0, 0, 1, 1, 1}},
  };
  for (const dcCase_t& c : cases) {
    for (const path_t& p : paths) {
      block_t in{}, out{};
      factors_t q{};
      in.v[0] = c.coefficient;
      for (uint16_t& f : q.v) f = c.factor;
      q.v[0] = c.factor;
      p.transform(in.v, q.v, out.v);
      for (int i = 0; i < 64; i++) {
        const int want = p.fixedPoint ? c.fixedByRow[i / 8] : c.generic;
        ASSERT_EQ(out.v[i], want) << p.name << " dc " << c.coefficient * c.factor << " sample " << i;
      }
    }
  }
}

TEST(InverseDCT, FixedPointPathsAreBitIdenticalOnAnyInput) {
  std::mt19937 rng(1234);
  for (int round = 0; round < 20000; round++) {
    block_t in, a, b;
    factors_t q;
    // Small, typical and full-range values, so wrapping products and saturating sums are hit.
    const int mode = round % 3;
    for (int i = 0; i < 64; i++) {
      const uint32_t r = rng();
      in.v[i] = mode == 0 ? static_cast<int16_t>(static_cast<int>(r % 64) - 32)
                          : mode == 1 ? static_cast<int16_t>(static_cast<int>(r % 2048) - 1024)
                                      : static_cast<int16_t>(r);
      q.v[i] = mode == 2 ? static_cast<uint16_t>(rng()) : static_cast<uint16_t>(1 + rng() % 255);
    }
    InverseDCT8x8_MMX(in.v, q.v, a.v);
    InverseDCT8x8_SSE2(in.v, q.v, b.v);
    for (int i = 0; i < 64; i++) {
      ASSERT_EQ(a.v[i], b.v[i]) << "round " << round << " sample " << i;
    }
  }
}

TEST(InverseDCT, InPlaceEqualsSeparateOutput) {
  const std::vector<codedBlock_t> blocks = PictureBlocks();
  for (const path_t& p : paths) {
    for (size_t n = 0; n < blocks.size(); n += 17) {
      block_t separate, inPlace = blocks[n].coefficients;
      p.transform(blocks[n].coefficients.v, blocks[n].factors.v, separate.v);
      p.transform(inPlace.v, blocks[n].factors.v, inPlace.v);
      for (int i = 0; i < 64; i++) ASSERT_EQ(separate.v[i], inPlace.v[i]) << p.name;
    }
  }
}

TEST(InverseDCT, PictureBlocksMatchTheExactTransform) {
  const std::vector<codedBlock_t> blocks = PictureBlocks();
  long samples = 0, ties = 0, fixedOff[2] = {0, 0};
  for (const codedBlock_t& b : blocks) {
    double exact[64];
    ExactInverse(b.coefficients.v, b.factors.v, exact);
    block_t generic, mmx, sse2;
    InverseDCT8x8(b.coefficients.v, b.factors.v, generic.v);
    InverseDCT8x8_MMX(b.coefficients.v, b.factors.v, mmx.v);
    InverseDCT8x8_SSE2(b.coefficients.v, b.factors.v, sse2.v);
    for (int i = 0; i < 64; i++, samples++) {
      const long want = RoundHalfAway(exact[i]);
      if (NearHalf(exact[i])) {
        ties++;
        EXPECT_LE(std::abs(generic.v[i] - want), 1);
      } else {
        ASSERT_EQ(generic.v[i], want) << "exact " << exact[i];
      }
      const block_t* fixed[2] = {&mmx, &sse2};
      for (int k = 0; k < 2; k++) {
        const long d = std::labs(fixed[k]->v[i] - want);
        ASSERT_LE(d, 1) << "exact " << exact[i];
        fixedOff[k] += d;
      }
    }
  }
  // About one sample in a hundred rounds apart on the fixed-point paths.
  EXPECT_LT(fixedOff[0], samples / 20);
  EXPECT_EQ(fixedOff[0], fixedOff[1]);
  EXPECT_LT(ties, samples / 50);
}

TEST(InverseDCT, GenericEqualsTheEngineTransformExceptNearAHalf) {
  const std::vector<codedBlock_t> blocks = PictureBlocks();
  for (const codedBlock_t& b : blocks) {
    double exact[64];
    ExactInverse(b.coefficients.v, b.factors.v, exact);
    block_t ours, engine;
    InverseDCT8x8(b.coefficients.v, b.factors.v, ours.v);
    R_IDCTFloat(b.coefficients.v, b.factors.v, engine.v);
    for (int i = 0; i < 64; i++) {
      if (NearHalf(exact[i])) {
        EXPECT_LE(std::abs(ours.v[i] - engine.v[i]), 1);
      } else {
        ASSERT_EQ(ours.v[i], engine.v[i]) << "exact " << exact[i];
      }
    }
  }
}

}  // namespace
