// The two random generators: their sequences, ranges, reseeding and cone directions.
#include <gtest/gtest.h>

#include "corelib/math/Math.h"
#include "corelib/math/Random.h"
#include "tests/support/TestDoubles.h"

namespace {

// The seed is global, so it is reset on both sides of each test.
class GlobalRandom : public ::testing::Test {
protected:
  void SetUp() override { kyMath::randomSeed = 0; }
  void TearDown() override { kyMath::randomSeed = 0; }
};

TEST_F(GlobalRandom, SequenceFromZeroSeed) {
  // One step from seed 0 gives 2531011, and 2531011 >> 17 = 19. A draw is thus 15 bits wide, and
  // dividing by 32768 keeps it below 1.
  EXPECT_EQ(kyMath::RandomUnit(), 19.0f / 32768.0f);
  EXPECT_EQ(kyMath::randomSeed, 2531011);
  EXPECT_EQ(kyMath::RandomInt(0, 32767), 3859);
  EXPECT_EQ(kyMath::RandomFloat(10.0f, 20.0f), 10.0f + 27003.0f * 10.0f / 32768.0f);
  EXPECT_EQ(kyMath::RandomInRange(kyVec2(-1.0f, 1.0f)), -1.0f + 1218.0f * 2.0f / 32768.0f);
}

TEST_F(GlobalRandom, IntegerRangesStayInsideAndWideSpansDoNotOverflow) {
  for (int i = 0; i < 200; i++) EXPECT_EQ(kyMath::RandomInt(5, 5), 5);
  for (int i = 0; i < 2000; i++) {
    int32_t before = kyMath::randomSeed;
    int v = kyMath::RandomInt(-3, 65532);  // span 65536: the narrow product's result is kept
    int r = static_cast<int>(static_cast<uint32_t>(before * 214013u + 2531011u) >> 17);
    // The largest draw gives 32767 * 65536 = 2147418112, which still fits a signed 32-bit int.
    EXPECT_EQ(v, -3 + ((r * 65536) >> 15));
    // Here a draw times the span needs more than 32 bits.
    int w = kyMath::RandomInt(0, 2000000000);
    EXPECT_GE(w, 0);
    EXPECT_LE(w, 2000000000);
  }
}

TEST_F(GlobalRandom, ReseedMixesTheClockSoZeroDoesNotStayZero) {
  kyTestEnv::sys.milliseconds = 0;
  EXPECT_NE(kyMath::ReseedRandom(), 0);
  EXPECT_EQ(kyMath::randomSeed, 2531011);
  kyMath::randomSeed = 5;
  kyTestEnv::sys.milliseconds = 7;
  EXPECT_EQ(kyMath::ReseedRandom(), 5 * 7 + 7 + 2531011);
  // TearDown resets only the seed, so the fake clock is put back here.
  kyTestEnv::sys.milliseconds = 0;
}

TEST(Random, SequenceAndFloatForms) {
  kyRandom r(0);
  // The values match the low 15 bits of seed = 69069 * seed + 1: 0 gives 1, then 69070 & 32767 =
  // 3534.
  int expected[] = {1, 3534, 1015, 14284, 2653};
  for (int e : expected) EXPECT_EQ(r.NextInt(), e);
  kyRandom a(0);
  // The first draw is 1, and 2 * 1 / 32768 - 1 gives this value.
  EXPECT_EQ(a.NextSignedFloat(), -0.99993896484375f);
  EXPECT_EQ(a.NextFloat(), 3534.0f / 32768.0f);
  kyRandom b(12345), c(12345);
  for (int i = 0; i < 100; i++) EXPECT_EQ(b.NextInt(), c.NextInt());
  kyRandom d = b;
  EXPECT_EQ(d.NextInt(), b.NextInt());
}

TEST(Random, ConeDirections) {
  kyRandom r(7);
  kyVec3 v = kyRandom::RandomConeDirectionZ(r, 0.0f);
  EXPECT_TRUE(v.Compare(kyVec3(0, 0, 1), 1e-6f));
  kyRandom twoDraws(7);
  twoDraws.NextInt();
  twoDraws.NextInt();
  // Even a zero-width cone uses up two draws, so the sequence advances equally for any angle
  // tested here.
  EXPECT_EQ(r.seed, twoDraws.seed);

  int below = 0;
  for (int i = 0; i < 500; i++) {
    // The angle is measured from the axis, so 180 degrees covers the whole sphere.
    kyVec3 s = kyRandom::RandomConeDirectionZ(r, 180.0f);
    EXPECT_NEAR(s.Length(), 1.0f, 1e-4f);
    below += s.z < 0.0f;
  }
  EXPECT_GT(below, 150);

  // Around +Z the frame is the identity permutation of the Z draw.
  kyRandom p(99), q(99);
  EXPECT_TRUE(kyRandom::RandomConeDirection(p, kyVec3(0, 0, 1), 30.0f).Compare(kyRandom::RandomConeDirectionZ(q, 30.0f), 1e-6f));
  const kyVec3 dir(0.6f, 0.0f, 0.8f);
  for (int i = 0; i < 200; i++) {
    kyVec3 s = kyRandom::RandomConeDirection(p, dir, 10.0f);
    // dir has length one, so the dot product is the cosine of the angle between them.
    EXPECT_GE(s * dir, std::cos(10.0f * kyMath::DEG2RAD) - 1e-5f);
    EXPECT_NEAR(s.Length(), 1.0f, 1e-4f);
  }
}

}  // namespace
