// Lattice value noise, table gradient noise and improved gradient noise.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "corelib/math/Noise.h"

namespace {

TEST(Perlin, LatticeValueHashesIntegerPoints) {
  EXPECT_EQ(kyPerlin::LatticeValue(0, 0, 0), -0.28179097f);
  for (int x = -20; x <= 20; x += 3) {
    for (int y = -20; y <= 20; y += 7) {
      const float v = kyPerlin::LatticeValue(x, y, x * y);
      EXPECT_GT(v, -1.0f);
      EXPECT_LE(v, 1.0f);
    }
  }
  EXPECT_NE(kyPerlin::LatticeValue(1, 0, 0), kyPerlin::LatticeValue(0, 1, 0));
}

TEST(Perlin, InterpolatedNoiseMeetsLatticeValuesAndIsContinuousAcrossNegativeCoordinates) {
  EXPECT_FLOAT_EQ(kyPerlin::InterpolatedNoise(3.0f, -2.0f, 5.0f), kyPerlin::LatticeValue(3, -2, 5));
  EXPECT_FLOAT_EQ(kyPerlin::InterpolatedNoise(-1.0f, -2.0f, -5.0f), kyPerlin::LatticeValue(-1, -2, -5));
  // Either side of a negative lattice plane the values meet, in each axis.
  const float d = 1.0f / 4096.0f;
  for (float at : {-1.0f, -2.0f, -7.0f}) {
    EXPECT_NEAR(kyPerlin::InterpolatedNoise(at - d, 0.3f, 0.7f), kyPerlin::InterpolatedNoise(at + d, 0.3f, 0.7f), 1e-3f);
    EXPECT_NEAR(kyPerlin::InterpolatedNoise(0.3f, at - d, 0.7f), kyPerlin::InterpolatedNoise(0.3f, at + d, 0.7f), 1e-3f);
    EXPECT_NEAR(kyPerlin::InterpolatedNoise(0.3f, 0.7f, at - d), kyPerlin::InterpolatedNoise(0.3f, 0.7f, at + d), 1e-3f);
  }
  // Non-negative coordinates keep the values they always had.
  EXPECT_EQ(kyPerlin::InterpolatedNoise(0.25f, 0.5f, 0.0f), -0.0332464427f);
  EXPECT_EQ(kyPerlin::InterpolatedNoise(7.75f, 123.125f, 3.5f), 0.0798897147f);
  // Halfway between two lattice points along x: the mean of the two values.
  const float mid = kyPerlin::InterpolatedNoise(0.5f, 0.0f, 0.0f);
  EXPECT_NEAR(mid, 0.5f * (kyPerlin::LatticeValue(0, 0, 0) + kyPerlin::LatticeValue(1, 0, 0)), 1e-4f);
}

TEST(Perlin, NoiseIsZeroWithoutOctavesAndClampedWithThem) {
  EXPECT_EQ(kyPerlin(0.5f, 0, 1.0f).Noise(kyVec3(0.3f, 0.7f, 1.1f)), 0.0f);
  // Persistence 1 sums octaves of full amplitude: the raw sum leaves [-1, 1] and is clamped.
  const kyPerlin loud(1.0f, 8, 1.0f);
  bool clamped = false;
  for (int i = 0; i < 200; i++) {
    const kyVec3 p(0.37f * i, 0.11f * i, -0.23f * i);
    const float v = loud.Noise(p);
    EXPECT_GE(v, -1.0f);
    EXPECT_LE(v, 1.0f);
    clamped = clamped || v == 1.0f || v == -1.0f;
  }
  EXPECT_TRUE(clamped);
  // One octave is the interpolated noise at the scaled point.
  EXPECT_EQ(kyPerlin(0.5f, 1, 2.0f).Noise(kyVec3(0.3f, 0.7f, 1.1f)), kyPerlin::InterpolatedNoise(0.6f, 1.4f, 2.2f));
}

TEST(GradientNoise, SameSeedGivesSameTablesWithRepeatedEntries) {
  auto a = std::make_unique<kyGradientNoise>();
  auto b = std::make_unique<kyGradientNoise>();
  std::memset(a.get(), 0, sizeof(kyGradientNoise));
  std::memset(b.get(), 0, sizeof(kyGradientNoise));
  a->InitSeeded(1234);
  b->InitSeeded(1234);
  EXPECT_EQ(std::memcmp(a.get(), b.get(), sizeof(kyGradientNoise)), 0);
  EXPECT_EQ(a->initialised, 1);

  bool seen[256] = {};
  for (int i = 0; i < 256; i++) {
    ASSERT_GE(a->perm[i], 0);
    ASSERT_LT(a->perm[i], 256);
    seen[a->perm[i]] = true;
    EXPECT_GE(a->grad1[i], -1.0f);
    EXPECT_LT(a->grad1[i], 1.0f);
    EXPECT_NEAR(std::hypot(a->grad2[i][0], a->grad2[i][1]), 1.0f, 1e-5f);
  }
  for (bool s : seen) EXPECT_TRUE(s);
  for (int k = 0; k < 258; k++) {
    EXPECT_EQ(a->perm[256 + k], a->perm[k]);
    EXPECT_EQ(a->grad3[256 + k][2], a->grad3[k][2]);
  }
}

TEST(GradientNoise, ZeroGradientVectorsAreDrawnAgain) {
  // Seed 15 draws the components 0, 0 for the 2-D gradient of entry 172.
  auto n = std::make_unique<kyGradientNoise>();
  std::memset(n.get(), 0, sizeof(kyGradientNoise));
  n->InitSeeded(15);
  for (int i = 0; i < kyGradientNoise::ENTRIES; i++) {
    ASSERT_NEAR(std::hypot(n->grad2[i][0], n->grad2[i][1]), 1.0f, 1e-5f) << i;
    ASSERT_NEAR(std::sqrt(n->grad3[i][0] * n->grad3[i][0] + n->grad3[i][1] * n->grad3[i][1] + n->grad3[i][2] * n->grad3[i][2]),
                1.0f, 1e-5f) << i;
  }
  for (float x = -3.0f; x < 3.0f; x += 0.0625f) {
    ASSERT_TRUE(std::isfinite(n->Noise2(x, 0.5f * x))) << x;
  }
}

TEST(GradientNoise, ContinuousBelowTheCoordinateOffset) {
  auto n = std::make_unique<kyGradientNoise>();
  std::memset(n.get(), 0, sizeof(kyGradientNoise));
  n->InitSeeded(99);
  // Coordinates below -4096 put the lattice coordinate below 0; values meet at each lattice point.
  const float d = 1.0f / 512.0f;
  for (float at = -4110.0f; at <= -4097.0f; at += 1.0f) {
    EXPECT_NEAR(n->Noise1(at - d), n->Noise1(at + d), 0.02f) << at;
    EXPECT_NEAR(n->Noise2(at - d, 0.3f), n->Noise2(at + d, 0.3f), 0.02f) << at;
    EXPECT_NEAR(n->Noise3(0.3f, 0.6f, at - d), n->Noise3(0.3f, 0.6f, at + d), 0.02f) << at;
  }
}

TEST(GradientNoise, ZeroAtIntegerPointsAndFilledOnFirstUse) {
  auto n = std::make_unique<kyGradientNoise>();
  std::memset(n.get(), 0, sizeof(kyGradientNoise));
  // The first call fills the tables.
  EXPECT_EQ(n->Noise1(3.0f), 0.0f);
  EXPECT_EQ(n->initialised, 1);
  EXPECT_EQ(n->Noise1(-17.0f), 0.0f);
  EXPECT_EQ(n->Noise2(2.0f, -5.0f), 0.0f);
  EXPECT_EQ(n->Noise3(1.0f, 2.0f, 3.0f), 0.0f);
  const float v[2] = {0.3f, 0.8f};
  EXPECT_EQ(n->Noise2(v), n->Noise2(0.3f, 0.8f));
  EXPECT_EQ(n->Noise3(kyVec3(0.3f, 0.8f, 0.1f)), n->Noise3(0.3f, 0.8f, 0.1f));
  // Away from the lattice it varies.
  EXPECT_NE(n->Noise3(0.3f, 0.8f, 0.1f), n->Noise3(0.7f, 0.2f, 0.9f));
}

TEST(ImprovedNoise, ZeroAtIntegerPointsAndBoundedBetween) {
  EXPECT_EQ(ImprovedNoise(0.0f, 0.0f, 0.0f), 0.0f);
  EXPECT_EQ(ImprovedNoise(3.0f, -7.0f, 300.0f), 0.0f);
  bool varies = false;
  for (int i = 0; i < 100; i++) {
    const float v = ImprovedNoise(0.173f * i, 0.311f * i, -0.097f * i);
    EXPECT_LE(std::fabs(v), 2.0f);
    varies = varies || v != 0.0f;
  }
  EXPECT_TRUE(varies);
  // The table repeats every 256 lattice cells.
  EXPECT_EQ(ImprovedNoise(0.25f, 0.5f, 0.75f), ImprovedNoise(256.25f, 0.5f, 0.75f));
}

}  // namespace
