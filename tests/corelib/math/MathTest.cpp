// Scalar math: constants, the inverse-square-root table, the fast approximations and packed floats.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "corelib/math/Math.h"
#include "corelib/math/Vector.h"

namespace {

// Init fills rsqrtTable, which the table and Sqrt16 tests depend on. It runs again before each
// test of the fixture, so any of them can be run alone.
class MathTest : public ::testing::Test {
protected:
  void SetUp() override { kyMath::Init(); }
};

// Comparing bits tells -0 from +0, which == on floats does not.
uint32_t Bits(float f) { return kyMath::FloatToBits(f); }

// INFINITY_F is a large finite number, not the IEEE infinity: its exponent field is 0xE2, and
// infinity needs 0xFF.
TEST(Math, ConstantsHaveTheirExactBitPatterns) {
  struct Case {
    const char* name;
    float value;
    uint32_t bits;
  } cases[] = {
      {"PI", kyMath::PI, 0x40490FDB},          {"TWO_PI", kyMath::TWO_PI, 0x40C90FDB},
      {"HALF_PI", kyMath::HALF_PI, 0x3FC90FDB}, {"QUARTER_PI", kyMath::QUARTER_PI, 0x3F490FDB},
      {"THREE_QUARTER_PI", kyMath::THREE_QUARTER_PI, 0x4016CBE4},
      {"E", kyMath::E, 0x402DF854},             {"SQRT_TWO", kyMath::SQRT_TWO, 0x3FB504F3},
      {"SQRT_THREE", kyMath::SQRT_THREE, 0x3FDDB3D7}, {"SQRT_HALF", kyMath::SQRT_HALF, 0x3F3504F3},
      {"SQRT_THIRD", kyMath::SQRT_THIRD, 0x3F13CD3A}, {"DEG2RAD", kyMath::DEG2RAD, 0x3C8EFA35},
      {"RAD2DEG", kyMath::RAD2DEG, 0x42652EE0},  {"SEC2MS", kyMath::SEC2MS, 0x447A0000},
      {"MS2SEC", kyMath::MS2SEC, 0x3A83126F},    {"INFINITY_F", kyMath::INFINITY_F, 0x7149F2CA},
      {"FLT_EPS", kyMath::FLT_EPS, 0x34000000},
  };
  for (const Case& c : cases) EXPECT_EQ(Bits(c.value), c.bits) << c.name;
}

TEST_F(MathTest, TableHoldsOnlyMantissaBitsAndFixesEntryForOne) {
  EXPECT_TRUE(kyMath::initialized);
  // Entry 256 serves 1.0. The exact reciprocal root has no mantissa bits set, which under the
  // exponent for 0.5 to 1 would read as 0.5, so the entry holds all eight bits instead: 1.99609375
  // / 2 = 0.998046875.
  EXPECT_EQ(kyMath::rsqrtTable[256], 0x007F8000u);
  EXPECT_EQ(kyMath::rsqrtTable[0], 0x00350000u);
  for (uint32_t e : kyMath::rsqrtTable) EXPECT_EQ(e & ~0x007F8000u, 0u);
}

TEST_F(MathTest, Sqrt16IsOneNewtonStepFromTheTableEstimate) {
  // Estimate 0.998046875 for 1.0 and 0.70703125 for 2.0, then one Newton step.
  EXPECT_EQ(Bits(kyMath::Sqrt16(1.0f)), 0x3F7FFFA0u);
  EXPECT_NE(kyMath::Sqrt16(1.0f), 1.0f);
  EXPECT_EQ(Bits(kyMath::Sqrt16(2.0f)), 0x3FB504F3u);
  EXPECT_EQ(kyMath::Sqrt16(0.0f), 0.0f);
  for (float v : {1e-6f, 0.01f, 0.3f, 3.0f, 17.0f, 1234.5f, 1e6f, 3e20f}) {
    EXPECT_NEAR(kyMath::Sqrt16(v), std::sqrt(v), std::sqrt(v) * 2e-5f) << v;
  }
}

TEST(Math, RSqrtIsCloseToTheReciprocalRoot) {
  for (float v : {1e-4f, 0.25f, 1.0f, 2.0f, 100.0f, 1e8f}) {
    // The tolerance shrinks with the result: for 1e8 the answer is 1e-4 and only 2e-7 is allowed.
    EXPECT_NEAR(kyMath::RSqrt(v), 1.0f / std::sqrt(v), 2e-3f / std::sqrt(v)) << v;
  }
}

TEST(Math, FabsClearsOnlyTheSignBit) {
  EXPECT_EQ(Bits(kyMath::Fabs(-0.0f)), 0u);
  // NaN equals nothing, itself included, so only bit 31 is compared.
  EXPECT_EQ(Bits(kyMath::Fabs(-std::numeric_limits<float>::quiet_NaN())) >> 31, 0u);
  EXPECT_EQ(kyMath::Fabs(-3.5f), 3.5f);
}

TEST(Math, ExactArcWrappersClampTheirDomain) {
  // Without the clamp, arguments beyond -1 and 1 would give NaN from the standard functions.
  EXPECT_EQ(kyMath::ASin(-2.0f), -kyMath::HALF_PI);
  EXPECT_EQ(kyMath::ASin(1.0f), kyMath::HALF_PI);
  EXPECT_EQ(kyMath::ACos(-1.5f), kyMath::PI);
  EXPECT_EQ(kyMath::ACos(1.0f), 0.0f);
}

TEST(Math, SixteenFamilyTracksTheStandardFunctions) {
  // The sweep covers about three full turns each way, so reducing the angle is tested as well as
  // the approximation.
  for (float a = -20.0f; a <= 20.0f; a += 0.37f) {
    EXPECT_NEAR(kyMath::Sin16(a), std::sin(a), 2e-5f) << a;
    EXPECT_NEAR(kyMath::Cos16(a), std::cos(a), 2e-5f) << a;
    float s, c;
    kyMath::SinCos16(a, s, c);
    EXPECT_EQ(s, kyMath::Sin16(a));
    EXPECT_NEAR(c, std::cos(a), 2e-5f);
    // Tangent grows without bound near its poles, so those angles are skipped. Elsewhere the
    // tolerance follows its slope, 1 + tan^2: where the cosine is 0.05 the slope is 400, and 0.04
    // is allowed.
    if (std::fabs(std::cos(a)) > 0.05f) {
      EXPECT_NEAR(kyMath::Tan16(a), std::tan(a), 1e-4f * (1.0f + std::tan(a) * std::tan(a))) << a;
    }
    EXPECT_NEAR(kyMath::ATan16(a), std::atan(a), 1e-5f) << a;
  }
  for (float v = -0.99f; v < 1.0f; v += 0.03f) {
    EXPECT_NEAR(kyMath::ASin16(v), std::asin(v), 1e-4f) << v;
    EXPECT_NEAR(kyMath::ACos16(v), std::acos(v), 1e-4f) << v;
  }
  for (float x = -10.0f; x <= 10.0f; x += 0.61f) EXPECT_NEAR(kyMath::Exp16(x), std::exp(x), std::exp(x) * 1e-5f) << x;
  for (float x : {1e-3f, 0.1f, 0.5f, 1.0f, 2.0f, 10.0f, 1e5f}) EXPECT_NEAR(kyMath::Log16(x), std::log(x), 1e-5f) << x;
  EXPECT_NEAR(kyMath::Pow16(2.0f, 10.0f), 1024.0f, 0.05f);
}

TEST(Math, SixteenFamilySpecialValues) {
  EXPECT_EQ(Bits(kyMath::Sin16(kyMath::TWO_PI)), 0u);
  EXPECT_NEAR(kyMath::Sin16(-kyMath::HALF_PI), -1.0f, 1e-6f);
  // The float HALF_PI lies slightly above the true quarter turn, where std::tan gives a huge
  // negative number. Tan16 is expected to return positive infinity there.
  EXPECT_TRUE(std::isinf(kyMath::Tan16(kyMath::HALF_PI)) && kyMath::Tan16(kyMath::HALF_PI) > 0.0f);
  // The sign bit picks the branch, so -0 goes through the negative one.
  EXPECT_EQ(kyMath::ASin16(-0.0f), 1.57072878f - kyMath::HALF_PI);
  EXPECT_NEAR(kyMath::ASin16(-0.0f), -6.76e-5f, 1e-7f);
  // Positive zero takes the other branch and comes out near +6.76e-5, so neither zero maps to
  // exactly 0.
  EXPECT_EQ(kyMath::ASin16(0.0f), kyMath::HALF_PI - 1.57072878f);
  EXPECT_EQ(kyMath::ACos16(1.0f), 0.0f);
  EXPECT_EQ(kyMath::ACos16(-1.0f), kyMath::PI);
  EXPECT_EQ(kyMath::ASin16(2.0f), kyMath::HALF_PI);
  EXPECT_EQ(kyMath::ASin16(-2.0f), -kyMath::HALF_PI);
  EXPECT_EQ(kyMath::Exp16(0.0f), 1.0f);
  // No quadrant correction: x < 0 with |y| <= |x| stays within a quarter turn of zero.
  float a = kyMath::ATan16(0.5f, -1.0f);
  EXPECT_GE(a, -kyMath::QUARTER_PI);
  EXPECT_LE(a, kyMath::QUARTER_PI);
  // With |y| > |x| the result may pass a quarter turn; here it is about 1.107.
  EXPECT_NEAR(kyMath::ATan16(2.0f, 1.0f), std::atan(2.0f), 1e-5f);
  EXPECT_NEAR(kyMath::ATan16(-2.0f, 1.0f), std::atan(-2.0f), 1e-5f);
}

// The largest float is near e^88.72, so 88.7 must stay finite while 89 becomes infinity. At the
// low end e^-89 is about 2.2e-39, which only a subnormal could hold, and the expected result is 0.
TEST(Math, Exp16SaturatesOutsideTheFloatRange) {
  // The integer exponent used to wrap: large arguments gave negative or -infinite results.
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float x;
    float expected;
  } cases[] = {{89.0f, inf}, {200.0f, inf}, {1e10f, inf}, {-89.0f, 0.0f}, {-200.0f, 0.0f}, {-1e10f, 0.0f}};
  for (const Case& c : cases) EXPECT_EQ(kyMath::Exp16(c.x), c.expected) << c.x;
  // Near the top the product y * (q + p) used to overflow to infinity before its division.
  for (float x : {80.0f, 86.0f, 88.0f, 88.7f}) EXPECT_NEAR(kyMath::Exp16(x), std::exp(x), std::exp(x) * 1e-5f) << x;
  EXPECT_GT(kyMath::Exp16(-87.0f), 0.0f);
  EXPECT_TRUE(std::isnan(kyMath::Exp16(std::numeric_limits<float>::quiet_NaN())));
}

TEST(Math, PackedFloatsRoundTripAndSaturate) {
  // Only the sign bit: zero.
  EXPECT_EQ(Bits(kyMath::UnpackFloat(1 << 15, 5, 10)), 0u);
  EXPECT_EQ(kyMath::PackFloat(0.0f, 5, 10), 0);
  const float min = kyMath::UnpackFloat(1, 5, 10);
  // The format has 5 exponent and 10 mantissa bits, with the sign at bit 15. The top pattern
  // 0x7FFF is an ordinary largest value, and anything bigger is held to it with its sign kept.
  const float max = kyMath::UnpackFloat(0x7FFF, 5, 10);
  EXPECT_EQ(kyMath::PackFloat(min, 5, 10), 1);
  EXPECT_EQ(kyMath::PackFloat(-min, 5, 10), 0x8001);
  EXPECT_EQ(kyMath::PackFloat(min * 0.5f, 5, 10), 0);
  // A value too small to hold becomes plain zero and loses its sign.
  EXPECT_EQ(kyMath::PackFloat(-min * 0.5f, 5, 10), 0);
  EXPECT_EQ(kyMath::PackFloat(max * 4.0f, 5, 10), 0x7FFF);
  EXPECT_EQ(kyMath::PackFloat(-max * 4.0f, 5, 10), 0xFFFF);
  // Each of these fits in ten mantissa bits, so the round trip is exact.
  for (float v : {1.0f, -1.0f, 0.375f, 3.25f, -100.5f}) {
    EXPECT_EQ(kyMath::UnpackFloat(kyMath::PackFloat(v, 5, 10), 5, 10), v) << v;
  }
  // The mantissa is truncated, not rounded.
  EXPECT_EQ(kyMath::UnpackFloat(kyMath::PackFloat(1.0f + 0.9f / 1024.0f, 5, 10), 5, 10), 1.0f);
  // At eight exponent bits the format is IEEE single precision, sign at bit 31.
  for (float v : {1.0f, -1.5f, 123.456f, -7e-20f}) {
    EXPECT_EQ(static_cast<uint32_t>(kyMath::PackFloat(v, 8, 23)), Bits(v)) << v;
    EXPECT_EQ(Bits(kyMath::UnpackFloat(static_cast<int>(Bits(v)), 8, 23)), Bits(v)) << v;
  }
  // Eight exponent and fifteen mantissa bits, all ones: the exponent must stay all ones once
  // widened to a float.
  EXPECT_EQ(Bits(kyMath::UnpackFloat(0x7FFFFF, 8, 15)) & 0x7F800000u, 0x7F800000u);
}

TEST(Math, TriangleAreaAndIntegerBarycentricCoordinates) {
  const kyVec3 n(0, 0, 1);
  kyVec3 tri[3] = {kyVec3(0, 0, 0), kyVec3(2, 0, 0), kyVec3(0, 2, 0)};
  EXPECT_EQ(TriangleSignedArea(n, tri[0], tri[1], tri[2]), 2.0f);
  // Swapping two corners reverses the winding and with it the sign.
  EXPECT_EQ(TriangleSignedArea(n, tri[0], tri[2], tri[1]), -2.0f);
  const int16_t st[6] = {0, 0, 4096, 0, 0, 4096};
  float out[2];
  // The point has weights 0.25, 0.25 and 0.5 for the three corners. Corner 1 holds s = 4096 and
  // corner 2 holds t = 4096, so scaling by 1/4096 gives (0.25, 0.5). The 2.0 passed in is the
  // signed area found above.
  BarycentricTexCoordsInt16(out, kyVec3(0.5f, 1.0f, 0.0f), n, 2.0f, tri, st, 1.0f / 4096.0f);
  EXPECT_FLOAT_EQ(out[0], 0.25f);
  EXPECT_FLOAT_EQ(out[1], 0.5f);
}

}  // namespace
