// Planes and Pluecker lines: axis classification, plane intersection, least-squares fitting and
// line distances.
#include <gtest/gtest.h>

#include <cmath>

#include "corelib/math/Pluecker.h"
#include "corelib/math/Random.h"

namespace {

// Checks planes held as a normal and an offset, a*x + b*y + c*z + d = 0, so that z = 3 is (0, 0,
// 1, -3). Apart from the results, it fixes what happens to outputs on failure: a refused
// intersection leaves them alone, while a singular fit still writes a plane. The last test builds
// lines from pairs of such planes and so relies on the same sign of d.
TEST(Plane, AxisType) {
  struct Case {
    kyVec3 n;
    int type;
  };
  // The type follows from which components are zero and, if one is left, from its sign; length
  // does not matter, so (2, 0, 0) is AXIS_X. A zero normal is reported as AXIS_NEG_Z, so that
  // value does not prove a usable normal.
  const Case cases[] = {
      {{0, 0, 0}, kyPlane::AXIS_NEG_Z},     {{0, 0, 1}, kyPlane::AXIS_Z},           {{-1, 0, 0}, kyPlane::AXIS_NEG_X},
      {{2, 0, 0}, kyPlane::AXIS_X},         {{0, 3, 0}, kyPlane::AXIS_Y},           {{0, -1, 0}, kyPlane::AXIS_NEG_Y},
      {{0.6f, 0.8f, 0}, kyPlane::NORMAL_IN_XY}, {{0, -0.6f, 0.8f}, kyPlane::NORMAL_IN_YZ}, {{0.6f, 0, -0.8f}, kyPlane::NORMAL_IN_XZ},
      {{0.5f, 0.5f, 0.7f}, kyPlane::NON_AXIAL},
  };
  for (const Case& c : cases) EXPECT_EQ(kyPlane(c.n, 1.0f).AxisType(), c.type) << c.n.x << " " << c.n.y << " " << c.n.z;
}

TEST(Plane, IntersectionLine) {
  kyVec3 start(7, 7, 7), dir(8, 8, 8);
  EXPECT_FALSE(kyPlane(0, 0, 1, 0).IntersectionLine(kyPlane(0, 0, 2, -4), start, dir));
  EXPECT_TRUE(start.Compare(kyVec3(7, 7, 7)));
  EXPECT_TRUE(dir.Compare(kyVec3(8, 8, 8)));

  // z = 0 meets x = 1. The direction is the cross product of the normals in call order, (0, 0, 1)
  // x (1, 0, 0) = (0, 1, 0).
  ASSERT_TRUE(kyPlane(0, 0, 1, 0).IntersectionLine(kyPlane(1, 0, 0, -1), start, dir));
  EXPECT_TRUE(dir.Compare(kyVec3(0, 1, 0)));
  EXPECT_TRUE(start.Compare(kyVec3(1, 0, 0)));

  kyRandom random(17);
  for (int i = 0; i < 20; ++i) {
    kyPlane p(random.NextSignedFloat(), random.NextSignedFloat(), random.NextSignedFloat(), 5 * random.NextSignedFloat());
    kyPlane q(random.NextSignedFloat(), random.NextSignedFloat(), random.NextSignedFloat(), 5 * random.NextSignedFloat());
    // Unit normals make Distance a true length, so one tolerance fits all pairs.
    p.Normalize();
    q.Normalize();
    if (!p.IntersectionLine(q, start, dir)) continue;
    EXPECT_NEAR(p.Distance(start), 0.0f, 1e-3f);
    EXPECT_NEAR(q.Distance(start), 0.0f, 1e-3f);
    // A second point on the plane shows that dir lies in it.
    EXPECT_NEAR(p.Distance(start + dir), 0.0f, 1e-3f);
  }
}

TEST(Plane, FitToPoints) {
  kyPlane p;
  const kyVec3 one[] = {{1, 2, 3}};
  ASSERT_TRUE(p.FitToPoints(one, 1));
  EXPECT_TRUE(p.Compare(kyPlane(0, 0, 1, -3)));

  const kyVec3 two[] = {{0, 0, 0}, {1, 0, 0}};
  // Two points do not fix a plane; as with one point, the result is horizontal.
  ASSERT_TRUE(p.FitToPoints(two, 2));
  EXPECT_TRUE(p.Compare(kyPlane(0, 0, 1, 0)));

  const kyVec3 flat[] = {{0, 0, 5}, {1, 0, 5}, {0, 1, 5}, {3, 2, 5}};
  ASSERT_TRUE(p.FitToPoints(flat, 4));
  EXPECT_TRUE(p.Compare(kyPlane(0, 0, 1, -5)));

  // z = 0.5 x - 0.25 y + 3, sampled exactly: the fit finds the plane.
  kyVec3 tilted[9];
  for (int i = 0; i < 9; ++i) {
    // x runs over -1, 0, 1 and y over -1, 1, 3, so the y values are not centred on zero.
    float x = static_cast<float>(i % 3) - 1.0f, y = static_cast<float>(i / 3) * 2.0f - 1.0f;
    tilted[i].Set(x, y, 0.5f * x - 0.25f * y + 3.0f);
  }
  ASSERT_TRUE(p.FitToPoints(tilted, 9));
  kyVec3 n(-0.5f, 0.25f, 1.0f);
  n.Normalize();
  EXPECT_TRUE(p.Normal().Compare(n, 1e-6f));
  for (const kyVec3& v : tilted) EXPECT_NEAR(p.Distance(v), 0.0f, 1e-5f);

  // Points on one vertical line: the 2x2 system is singular.
  const kyVec3 vertical[] = {{1, 1, 0}, {1, 1, 4}, {1, 1, 9}};
  // The call returns false and yet replaces the tilted plane in p.
  EXPECT_FALSE(p.FitToPoints(vertical, 3));
  EXPECT_TRUE(p.Compare(kyPlane(0, 0, 1, -0)));

  const kyPlane before = p;
  EXPECT_FALSE(p.FitToPoints(vertical, 0));
  EXPECT_TRUE(p.Compare(before));
}

TEST(Pluecker, LinesFromPlanesAndTheirDistance) {
  kyPluecker a, b;
  EXPECT_FALSE(a.FromTwoPlanes(kyPlane(0, 0, 1, 0), kyPlane(0, 0, 1, -2)));
  // The x axis (z = 0, y = 0) and the line x = 0, z = 2 along y: 2 apart.
  ASSERT_TRUE(a.FromTwoPlanes(kyPlane(0, 0, 1, 0), kyPlane(0, 1, 0, 0)));
  ASSERT_TRUE(b.FromTwoPlanes(kyPlane(0, 0, 1, -2), kyPlane(1, 0, 0, 0)));
  // A zero cross product means parallel, whatever the sign or length of the direction.
  EXPECT_TRUE(a.Direction().Cross(kyVec3(1, 0, 0)).Compare(vec3_zero));
  EXPECT_TRUE(b.Direction().Cross(kyVec3(0, 1, 0)).Compare(vec3_zero));
  EXPECT_FLOAT_EQ(a.LineDistanceSqr(b), 4.0f);
  EXPECT_FLOAT_EQ(b.LineDistanceSqr(a), 4.0f);

  // Parallel lines: the x axis and the line y = 3, z = 0.
  kyPluecker c;
  ASSERT_TRUE(c.FromTwoPlanes(kyPlane(0, 0, 1, 0), kyPlane(0, 1, 0, -3)));
  // -1 marks parallel lines, since no squared distance is negative; the real gap of 3 is not
  // reported.
  EXPECT_EQ(a.LineDistanceSqr(c), -1.0f);
  for (float v : pluecker_zero.p) EXPECT_EQ(v, 0.0f);
}

}  // namespace
