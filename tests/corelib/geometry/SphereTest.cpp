// Tests of bounding spheres.
#include "corelib/geometry/Sphere.h"

#include <gtest/gtest.h>

namespace {

TEST(Sphere, FromPointsCentresOnTheBoundsNotTheMean) {
  const kyVec3 pts[3] = {kyVec3(0, 0, 0), kyVec3(2, 0, 0), kyVec3(0, 1, 0)};
  kySphere s;
  s.FromPoints(pts, 3);
  // The bounds run from (0, 0, 0) to (2, 1, 0), so the centre is (1, 0.5, 0), where the mean would
  // be (2/3, 1/3, 0). Each point is then sqrt(1 + 0.25) away.
  EXPECT_EQ(s.origin, kyVec3(1, 0.5f, 0));
  EXPECT_FLOAT_EQ(s.radius, kyMath::Sqrt(1.25f));
  // A count of zero must clear the sphere left by the call before, not keep it.
  s.FromPoints(pts, 0);
  EXPECT_EQ(s.origin, kyVec3(0, 0, 0));
  EXPECT_EQ(s.radius, 0.0f);
}

TEST(Sphere, PlaneSideAndDistance) {
  const kySphere s(kyVec3(0, 0, 0), 1.0f);
  // The centre is 1.5 in front, so the nearest surface point is 0.5 in front. An epsilon of
  // exactly 0.5 still counts as crossing.
  EXPECT_EQ(s.PlaneSide(kyPlane(1, 0, 0, 1.5f), 0.5f), SIDE_CROSS);
  EXPECT_EQ(s.PlaneSide(kyPlane(1, 0, 0, 1.5f), 0.25f), SIDE_FRONT);
  EXPECT_EQ(s.PlaneSide(kyPlane(1, 0, 0, -1.5f), 0.25f), SIDE_BACK);
  EXPECT_FLOAT_EQ(s.PlaneDistance(kyPlane(1, 0, 0, -3)), -2.0f);
  EXPECT_EQ(s.PlaneDistance(kyPlane(1, 0, 0, 0.5f)), 0.0f);
}

TEST(Sphere, LineIntersectionIsStrict) {
  const kySphere s(kyVec3(0, 0, 0), 1.0f);
  struct Case {
    kyVec3 start, end;
    bool hit;
  };
  const Case cases[] = {
      {kyVec3(-3, 1, 0), kyVec3(3, 1, 0), false},  // tangent
      {kyVec3(-3, 0, 0), kyVec3(-1, 0, 0), false}, // ends on the surface
      {kyVec3(-3, 0, 0), kyVec3(-0.9f, 0, 0), true},
      {kyVec3(0.2f, 0, 0), kyVec3(0.2f, 0, 0), true},
      {kyVec3(-3, 0.5f, 0), kyVec3(3, 0.5f, 0), true},  // nearest point mid-segment
      {kyVec3(2, 0, 0), kyVec3(3, 0, 0), false},
  };
  for (const Case& c : cases) EXPECT_EQ(s.LineIntersection(c.start, c.end), c.hit) << c.start.x << " " << c.end.x;
}

TEST(Sphere, RayIntersection) {
  const kySphere s(kyVec3(0, 0, 0), 1.0f);
  float s1 = 7, s2 = 8;
  // The direction has length 2 and scales are in units of it: the surface at x = 1 is 4 / 2 = 2
  // away and at x = -1 it is 2 / 2 = 1. The far hit comes first.
  EXPECT_TRUE(s.RayIntersection(kyVec3(-3, 0, 0), kyVec3(2, 0, 0), s1, s2));
  EXPECT_FLOAT_EQ(s1, 2.0f);
  EXPECT_FLOAT_EQ(s2, 1.0f);
  // Unlike LineIntersection, a tangent ray counts as a hit, with both scales equal.
  EXPECT_TRUE(s.RayIntersection(kyVec3(-3, 1, 0), kyVec3(1, 0, 0), s1, s2));
  EXPECT_FLOAT_EQ(s1, 3.0f);
  EXPECT_EQ(s1, s2);
  s1 = 7, s2 = 8;
  EXPECT_FALSE(s.RayIntersection(kyVec3(-3, 1.5f, 0), kyVec3(1, 0, 0), s1, s2));
  EXPECT_FALSE(s.RayIntersection(kyVec3(0, 0, 0), kyVec3(0, 0, 0), s1, s2));
  EXPECT_EQ(s1, 7.0f);
  EXPECT_EQ(s2, 8.0f);
}

TEST(Sphere, IntersectsBounds) {
  const kyBounds b(kyVec3(-1, -1, -1), kyVec3(1, 1, 1));
  EXPECT_TRUE(kySphere(kyVec3(2, 0, 0), 1.0f).IntersectsBounds(b));
  // The box point nearest to (2, 2, 0) is (1, 1, 0), sqrt(2) or about 1.414 away, which lies
  // between the two radii.
  EXPECT_FALSE(kySphere(kyVec3(2, 2, 0), 1.4f).IntersectsBounds(b));
  EXPECT_TRUE(kySphere(kyVec3(2, 2, 0), 1.42f).IntersectsBounds(b));
  EXPECT_TRUE(kySphere(kyVec3(0.5f, 0, 0), 0.0f).IntersectsBounds(b));
}

}  // namespace
