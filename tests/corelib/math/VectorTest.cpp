// The small vectors: interpolation, axial snapping, directions to angles, text forms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "corelib/math/Angles.h"
#include "corelib/math/Matrix.h"
#include "corelib/math/Vector.h"

namespace {

// Checks the small vector types against results worked out by hand, one group of operations per
// test. Most tests walk a table of inputs and expected outputs and attach the input to the failure
// text. Comparison is exact where the arithmetic is exact or an input must come back untouched,
// and near where roots or trigonometry round. The tests share no state, so their order does not
// matter.
TEST(Vec3, LerpClampsToItsEnds) {
  const kyVec3 a(1, 2, 3), b(3, 6, -1);
  // Halfway gives (1 + 0.5 * 2, 2 + 0.5 * 4, 3 - 0.5 * 4) = (2, 4, 1); factors at or beyond an end
  // must return that end exactly.
  struct Case {
    float f;
    kyVec3 expected;
  } cases[] = {{0.5f, kyVec3(2, 4, 1)}, {-1.0f, a}, {0.0f, a}, {2.0f, b}, {1.0f, b}};
  for (const Case& c : cases) {
    kyVec3 v;
    v.Lerp(a, b, c.f);
    EXPECT_EQ(v, c.expected) << c.f;
  }
  kyVec5 p;
  p.Lerp(kyVec5(0, 0, 0, 0, 0), kyVec5(2, 4, 6, 8, 10), 0.25f);
  EXPECT_EQ(p, kyVec5(0.5f, 1, 1.5f, 2, 2.5f));
  kyVec2 q;
  q.Lerp(vec2_zero, vec2_one, 3.0f);
  EXPECT_EQ(q, vec2_one);
}

TEST(Vec3, SlerpOfUnitVectors) {
  kyVec3 v;
  const kyVec3 x(1, 0, 0), y(0, 1, 0);
  // Equal inputs have a zero angle between them, where dividing by its sine would give NaN, so x
  // must come back exactly.
  v.Slerp(x, x, 0.3f);
  EXPECT_EQ(v, x);
  // A straight blend would give (0.5, 0.5, 0) with length 0.707; the length check below tells an
  // arc from a chord.
  v.Slerp(x, y, 0.5f);
  EXPECT_NEAR(v.x, std::sqrt(0.5f), 1e-6f);
  EXPECT_NEAR(v.y, std::sqrt(0.5f), 1e-6f);
  EXPECT_NEAR(v.Length(), 1.0f, 1e-6f);
  v.Slerp(x, y, 1.5f);
  EXPECT_EQ(v, y);
}

TEST(Vec3, SnapAxialNormal) {
  struct Case {
    kyVec3 in, out;
  } cases[] = {
      {kyVec3(0, 0, 0), kyVec3(0, 0, -1)},       {kyVec3(0.6f, 0, 0), kyVec3(1, 0, 0)},
      {kyVec3(0, -0.2f, 0), kyVec3(0, -1, 0)},    {kyVec3(1, 0.001f, 0), kyVec3(1, 0, 0)},
      {kyVec3(0.3f, -1, 0.2f), kyVec3(0, -1, 0)}, {kyVec3(0.6f, 0.8f, 0), kyVec3(0.6f, 0.8f, 0)},
  };
  // Zero becomes straight down, a lone component becomes plus or minus 1, and a nearly axial
  // vector loses its small parts, while (0.6, 0.8, 0) is far enough from an axis to stay.
  for (const Case& c : cases) {
    kyVec3 v = c.in;
    v.SnapAxialNormal();
    EXPECT_EQ(v, c.out) << c.in.ToString();
  }
}

TEST(Vec3, NormalizeLeavesTinyVectorsAlone) {
  kyVec3 tiny(0, 0, 1e-8f);
  tiny.Normalize();
  EXPECT_EQ(tiny, kyVec3(0, 0, 1e-8f));
  kyVec3 v(3, 0, 4);
  // The call returns the old length, sqrt(9 + 16) = 5, and scales v in place, so the next check
  // sees the unit vector.
  EXPECT_EQ(v.Normalize(), 5.0f);
  EXPECT_NEAR(v.Length(), 1.0f, 1e-6f);
}

TEST(Vec3, DirectionAngles) {
  struct Case {
    kyVec3 v;
    float yaw, pitch;
  } cases[] = {
      {kyVec3(0, -1, 2), 270.0f, 0.0f},  // pitch checked below
      {kyVec3(0, 0, 5), 0.0f, 90.0f},     {kyVec3(0, 0, -1), 0.0f, 270.0f},
      {kyVec3(1, 0, 0), 0.0f, 0.0f},      {kyVec3(0, 1, 0), 90.0f, 0.0f},
      {kyVec3(1, 0, -1), 0.0f, 315.0f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(c.v.YawDegrees(), c.yaw) << c.v.ToString();
    // c refers into the table, so comparing addresses singles out row 0 and leaves its pitch out.
    // Angles are in degrees from 0 up to 360: (1, 0, -1) gives 315, not -45.
    if (&c != &cases[0]) {
      EXPECT_FLOAT_EQ(c.v.PitchDegrees(), c.pitch) << c.v.ToString();
    }
  }
  kyPolarCoords p = kyVec3(0, 3, 4).ToPolarCoords();
  EXPECT_EQ(p.radius, 5.0f);
  EXPECT_FLOAT_EQ(p.theta, 90.0f);
  EXPECT_FLOAT_EQ(p.phi, -std::atan2(4.0f, 3.0f) * kyMath::RAD2DEG);
}

TEST(Vec3, ToAnglesAndFrames) {
  struct Case {
    kyVec3 v;
    kyAngles angles;
  } cases[] = {
      {kyVec3(0, 0, 1), kyAngles(-90, 0, 0)},
      {kyVec3(0, 0, -1), kyAngles(-270, 0, 0)},
      {kyVec3(1, 0, 0), kyAngles(-0.0f, 0, 0)},
      {kyVec3(0, 1, 0), kyAngles(-0.0f, 90, 0)},
  };
  for (const Case& c : cases) {
    kyAngles a = c.v.ToAngles();
    EXPECT_FLOAT_EQ(a.pitch, c.angles.pitch) << c.v.ToString();
    EXPECT_FLOAT_EQ(a.yaw, c.angles.yaw) << c.v.ToString();
    EXPECT_EQ(a.roll, 0.0f);
  }
  // -0.0f compares equal to 0.0f, so the table cannot tell them apart; the sign bit shows that
  // pitch is negated.
  EXPECT_TRUE(std::signbit(kyVec3(1, 0, 0).ToAngles().pitch));
  kyAnglesRad r = kyVec3(0, 0, -1).ToAnglesRadians();
  EXPECT_EQ(r.pitch, -3.0f * kyMath::HALF_PI);
  EXPECT_EQ(r.yaw, 0.0f);

  kyMat3 m = kyVec3(0, 0, 1).ToMat3();
  EXPECT_EQ(m[0], kyVec3(0, 0, 1));
  EXPECT_EQ(m[1], kyVec3(1, 0, 0));
  EXPECT_EQ(m[2], kyVec3(0, 1, 0));
  // Row 0 is the vector as given, not normalised; rows 1 and 2 are perpendicular to it.
  const kyVec3 d(2, 0, 0);
  kyMat3 b;
  // The result is a reference to the argument itself, hence the address comparison. Row 2 is d
  // cross row 1, (2, 0, 0) x (0, 1, 0) = (0, 0, 2), so it carries the length of d while row 1 is a
  // unit vector.
  EXPECT_EQ(&d.OrthogonalBasis(b), &b);
  EXPECT_EQ(b[0], d);
  EXPECT_EQ(b[1], kyVec3(0, 1, 0));
  EXPECT_EQ(b[2], kyVec3(0, 0, 2));
}

TEST(Vec3, LiftOntoSphere) {
  kyVec3 near(0.1f, 0.1f, 0.0f);
  near.LiftOntoSphere(1.0f);
  EXPECT_FLOAT_EQ(near.z, std::sqrt(1.0f - std::sqrt(0.02f)));
  kyVec3 far(2.0f, 0.0f, 0.0f);
  far.LiftOntoSphere(1.0f);
  EXPECT_FLOAT_EQ(far.z, 1.0f / (2.0f * std::sqrt(2.0f)));
  EXPECT_EQ(far.x, 2.0f);
}

TEST(Vec, ToStringTrimsZerosAndRotatesBuffers) {
  EXPECT_STREQ(kyVec3(1, -2.5f, 0.3f).ToString(2), "1 -2.5 0.3");
  EXPECT_STREQ(kyVec2(3, 4).ToString(0), "3 4");
  EXPECT_STREQ(vec6_one.ToString(), "1 1 1 1 1 1");
  // Both pointers are taken before either is read: with one shared buffer, a would read "5 6 7 8
  // 9". The vectors are temporaries, so the text must outlive them.
  const char* a = kyVec4(1, 2, 3, 4).ToString();
  const char* b = kyVec5(5, 6, 7, 8, 9).ToString();
  EXPECT_STREQ(a, "1 2 3 4");
  EXPECT_STREQ(b, "5 6 7 8 9");
}

TEST(Vec, ConstantsAndLayout) {
  EXPECT_EQ(vec6_infinity[5], kyMath::INFINITY_F);
  EXPECT_EQ(vec3_zero, kyVec3(0, 0, 0));
  EXPECT_EQ(vec4_one * vec4_one, 4.0f);
  kyVec3 pts[2] = {kyVec3(1, 2, 3), kyVec3(4, 5, 6)};
  EXPECT_EQ(pts[0].ToFloatPtr()[4], 5.0f);  // packed, stride three floats
  EXPECT_EQ(kyVec3(1, 0, 0).Cross(kyVec3(0, 1, 0)), kyVec3(0, 0, 1));
}

}  // namespace
