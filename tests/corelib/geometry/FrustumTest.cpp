// Tests of view frustums: corners, planes, projection, culling, exact tests and fitting.
#include "corelib/geometry/Frustum.h"

#include <gtest/gtest.h>

namespace {

// Apex at the origin looking down +x: |y| <= x, |z| <= x / 2, 1 <= x <= 10.
kyFrustum MakeFrustum(float dNear = 1.0f) {
  kyFrustum f;
  f.origin.Zero();
  f.axis = mat3_identity;
  // A near distance of zero is allowed: the near face then collapses into the apex, which several
  // tests use as a case of its own.
  f.dNear = dNear;
  f.dFar = 10.0f;
  f.dLeft = 10.0f;
  f.dUp = 5.0f;
  // Nothing derives invFar here, so it has to be kept equal to 1 / dFar by hand. The side slopes
  // are dLeft * invFar = 1 and dUp * invFar = 0.5, and a stale value would tilt the side planes.
  f.invFar = 0.1f;
  return f;
}

TEST(Frustum, CornerOrders) {
  const kyFrustum f = MakeFrustum();
  kyVec3 ring[8], index[8];
  f.ToPoints(ring);
  f.ToIndexPoints(index);
  // Both calls give the same eight corners, near face first. ToPoints walks round each face, while
  // in ToIndexPoints the index is a bit pattern: 1 for +z, 2 for +y, 4 for the far face. Index 6
  // is therefore far, +y, -z, which is (10, 10, -5) or ring[7].
  EXPECT_EQ(ring[0], kyVec3(1, 1, 0.5f));
  EXPECT_EQ(ring[2], kyVec3(1, -1, -0.5f));
  EXPECT_EQ(ring[7], kyVec3(10, 10, -5));
  EXPECT_EQ(index[0], kyVec3(1, -1, -0.5f));
  EXPECT_EQ(index[7], kyVec3(10, 10, 5));
  const int ringOfIndex[8] = {2, 1, 3, 0, 6, 5, 7, 4};
  for (int i = 0; i < 8; i++) EXPECT_EQ(index[i], ring[ringOfIndex[i]]) << i;

  const float ones[4] = {1, 1, 1, 1};
  kyVec3 clipped[8];
  f.ToClippedPoints(ones, clipped);
  for (int i = 0; i < 8; i++) EXPECT_TRUE(clipped[i].Compare(ring[i], 1e-5f)) << i;
  // A fraction scales its far corner measured from the apex, not from the near face: half of (10,
  // 10, 5) is (5, 5, 2.5), whereas halfway from the near corner (1, 1, 0.5) would be (5.5, 5.5,
  // 2.75).
  const float halves[4] = {0.5f, 1, 1, 1};
  f.ToClippedPoints(halves, clipped);
  EXPECT_TRUE(clipped[4].Compare(kyVec3(5, 5, 2.5f), 1e-5f));

  f.ToPoints(ring);
  const kyFrustum apex = MakeFrustum(0.0f);
  apex.ToPoints(ring);
  for (int i = 0; i < 4; i++) EXPECT_EQ(ring[i], kyVec3(0, 0, 0));
}

TEST(Frustum, PlanesFaceOutward) {
  const kyFrustum f = MakeFrustum();
  kyPlane planes[6];
  // The plane order matters to callers that index it: 2 is the upper side, 3 the -L side, 4 the
  // lower side and 5 the +L side. A point is inside when its distance to all six is negative.
  f.ToPlanes(planes);
  const kyVec3 inside(5, 0, 0);
  for (int i = 0; i < 6; i++) EXPECT_LT(planes[i].Distance(inside), 0.0f) << i;
  EXPECT_GT(planes[2].Distance(kyVec3(5, 0, 3)), 0.0f);   // above
  EXPECT_GT(planes[3].Distance(kyVec3(5, -6, 0)), 0.0f);  // -L side
  EXPECT_GT(planes[4].Distance(kyVec3(5, 0, -3)), 0.0f);
  EXPECT_GT(planes[5].Distance(kyVec3(5, 6, 0)), 0.0f);
  EXPECT_NEAR(planes[5].Distance(kyVec3(5, 5, 0)), 0.0f, 1e-5f);
}

TEST(Frustum, AxisProjectionPlaneSideAndDistance) {
  const kyFrustum f = MakeFrustum();
  float min, max;
  // The range comes from the extreme corners. Across the view the far face decides, with y = -10
  // and +10; along the view it runs from the near to the far distance.
  f.AxisProjection(kyVec3(0, 1, 0), min, max);
  EXPECT_FLOAT_EQ(min, -10.0f);
  EXPECT_FLOAT_EQ(max, 10.0f);
  f.AxisProjection(kyVec3(1, 0, 0), min, max);
  EXPECT_FLOAT_EQ(min, 1.0f);
  EXPECT_FLOAT_EQ(max, 10.0f);
  f.AxisProjection(kyVec3(-1, 1, 0), min, max);  // far corner (10, -10), then a +L corner
  EXPECT_FLOAT_EQ(min, -20.0f);
  EXPECT_FLOAT_EQ(max, 0.0f);

  // With d = -0.5 the frustum's distances to the plane run from 1 - 0.5 = 0.5 to 10 - 0.5 = 9.5.
  // FRONT needs the minimum to be strictly above epsilon, so 0.5 still counts as crossing and 0.25
  // does not.
  EXPECT_EQ(f.PlaneSide(kyPlane(1, 0, 0, -0.5f), 0.5f), SIDE_CROSS);  // min + d exactly epsilon
  EXPECT_EQ(f.PlaneSide(kyPlane(1, 0, 0, -0.5f), 0.25f), SIDE_FRONT);
  EXPECT_EQ(f.PlaneSide(kyPlane(1, 0, 0, -9.5f), 0.5f), SIDE_CROSS);  // max + d exactly epsilon
  EXPECT_EQ(f.PlaneSide(kyPlane(1, 0, 0, -11.0f), 0.5f), SIDE_BACK);
  // The apex lies exactly on this plane, so even a zero epsilon gives a crossing.
  EXPECT_EQ(MakeFrustum(0.0f).PlaneSide(kyPlane(1, 0, 0, 0), 0.0f), SIDE_CROSS);
  // The result is the signed distance of the nearest part: 1 + 2 = 3 in front, 10 - 12 = -2
  // behind, and zero as soon as the plane cuts the frustum.
  EXPECT_FLOAT_EQ(f.PlaneDistance(kyPlane(1, 0, 0, 2)), 3.0f);
  EXPECT_FLOAT_EQ(f.PlaneDistance(kyPlane(1, 0, 0, -12)), -2.0f);
  EXPECT_EQ(f.PlaneDistance(kyPlane(1, 0, 0, -5)), 0.0f);
}

TEST(Frustum, PointTestsCountTheBoundaryAsInside) {
  const kyFrustum f = MakeFrustum();
  struct Case {
    kyVec3 p;
    bool inside;
  };
  const Case cases[] = {
      {kyVec3(5, 5, 0), true},    {kyVec3(5, 0, -2.5f), true}, {kyVec3(1, 0, 0), true},
      {kyVec3(10, 0, 0), true},   {kyVec3(0.9f, 0, 0), false}, {kyVec3(10.1f, 0, 0), false},
      {kyVec3(5, -5.1f, 0), false}, {kyVec3(5, 0, 2.6f), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(f.ContainsPoint(c.p), c.inside) << c.p.x << " " << c.p.y << " " << c.p.z;
    // The two tests must stay exact complements, boundary included, or a point on a plane could be
    // both contained and culled.
    EXPECT_EQ(f.CullPoint(c.p), !c.inside);
  }
  int bits[3];
  // These points are already in frustum space. Each gets a mask of the planes it lies outside: 1
  // near, 2 far, 4 the +L side, 32 the -U side. For x = 20 the limits are y = 20 and z = -10, so
  // (20, 30, -40) fails far, +L and -U.
  const kyVec3 pts[3] = {kyVec3(5, 6, 0), kyVec3(0, 1, 0), kyVec3(20, 30, -40)};
  EXPECT_TRUE(f.CullLocalPoints(pts, 3, bits));
  EXPECT_EQ(bits[0], 4);
  EXPECT_EQ(bits[1], 1 | 4);
  EXPECT_EQ(bits[2], 2 | 4 | 32);
  // With no points there is nothing to keep, so the empty set counts as culled.
  EXPECT_TRUE(f.CullLocalPoints(pts, 0, bits));
  // Both points are outside, but on opposite sides. Culling needs one plane that all points are
  // beyond, because the span between these two passes through the frustum.
  const kyVec3 spread[2] = {kyVec3(5, 6, 0), kyVec3(5, -6, 0)};
  EXPECT_FALSE(f.CullLocalPoints(spread, 2, bits));
}

TEST(Frustum, CullVolumes) {
  const kyFrustum f = MakeFrustum();
  EXPECT_FALSE(f.CullBounds(kyBounds(kyVec3(4, -1, -1), kyVec3(6, 1, 1))));
  EXPECT_TRUE(f.CullBounds(kyBounds(kyVec3(11, -1, -1), kyVec3(12, 1, 1))));
  EXPECT_TRUE(f.CullBounds(kyBounds(kyVec3(4, 7, -1), kyVec3(6, 9, 1))));
  EXPECT_TRUE(f.CullBounds(kyBounds(kyVec3(4, -9, -1), kyVec3(6, -7, 1))));  // mirror image
  EXPECT_TRUE(f.CullBounds(kyBounds(kyVec3(4, -1, -9), kyVec3(6, 1, -7))));
  // Beyond the far plane but inside the side wedge.
  EXPECT_TRUE(f.CullBox(kyBox(kyVec3(15, 0, 0), kyVec3(1, 1, 1), mat3_identity)));
  const float h = 0.70710678f;
  // The box is turned by 45 degrees, so one of its axes is normal to the plane y = x. Its centre
  // is 1.2 / sqrt(2) = 0.85 beyond that plane, less than the extent of 1, so it reaches inside.
  EXPECT_FALSE(f.CullBox(kyBox(kyVec3(5, 6.2f, 0), kyVec3(1, 1, 1), kyMat3(h, h, 0, -h, h, 0, 0, 0, 1))));

  EXPECT_FALSE(f.CullSphere(kySphere(kyVec3(0, 0, 0), 1.0f)));  // touches the near plane
  EXPECT_TRUE(f.CullSphere(kySphere(kyVec3(-0.1f, 0, 0), 1.0f)));
  // The distance to the side plane is (6 - 5) / sqrt(2) = 0.71, below the radius. At y = 8 it is
  // 2.12, and the sphere is culled.
  EXPECT_FALSE(f.CullSphere(kySphere(kyVec3(5, 6, 0), 1.0f)));  // centre beyond a side by less than r
  EXPECT_TRUE(f.CullSphere(kySphere(kyVec3(5, 8, 0), 1.0f)));

  kyFrustum other = MakeFrustum();
  EXPECT_FALSE(f.CullFrustum(other));
  other.origin.Set(20, 0, 0);
  EXPECT_TRUE(f.CullFrustum(other));
  other.origin.Set(5, 0, 0);
  other.axis = kyMat3(0, 1, 0, -1, 0, 0, 0, 0, 1);  // looking along +y from inside
  EXPECT_FALSE(f.CullFrustum(other));
}

TEST(Frustum, MoveFarDistanceKeepsTheSidePlanes) {
  kyFrustum f = MakeFrustum();
  // Halving the far distance must halve dLeft and dUp and double invFar, so that the slopes stay
  // at 1 and 0.5.
  f.MoveFarDistance(5.0f);
  EXPECT_FLOAT_EQ(f.dLeft, 5.0f);
  EXPECT_FLOAT_EQ(f.dUp, 2.5f);
  EXPECT_FLOAT_EQ(f.invFar, 0.2f);
}

TEST(Frustum, SegmentAndRay) {
  const kyFrustum f = MakeFrustum();
  EXPECT_TRUE(f.LineIntersection(kyVec3(4, 0, 0), kyVec3(6, 0, 0)));      // wholly inside
  EXPECT_TRUE(f.LineIntersection(kyVec3(5, -20, 0), kyVec3(5, 20, 0)));   // through both sides
  EXPECT_FALSE(f.LineIntersection(kyVec3(5, 6, 0), kyVec3(6, 7, 0)));     // outside one side
  EXPECT_TRUE(f.LineIntersection(kyVec3(-5, 0, 0), kyVec3(20, 0, 0)));    // through near and far
  EXPECT_FALSE(f.LineIntersection(kyVec3(-5, 0, 0), kyVec3(0.5f, 0, 0)));
  // With no near face the apex region is inside.
  EXPECT_TRUE(MakeFrustum(0.0f).LineIntersection(kyVec3(-5, 0, 0), kyVec3(0.5f, 0, 0)));

  float s1, s2;
  EXPECT_TRUE(f.RayIntersection(kyVec3(5, 0, 0), kyVec3(1, 0, 0), s1, s2));
  EXPECT_TRUE(f.RayIntersection(kyVec3(-5, 0, 0), kyVec3(1, 0, 0), s1, s2));
  // The distances run along the direction from the start: x = -5 reaches the near face at 1 after
  // 6 units and the far face at 10 after 15.
  EXPECT_FLOAT_EQ(s1, 6.0f);
  EXPECT_FLOAT_EQ(s2, 15.0f);
  // The frustum lies behind the start: the line still meets it.
  EXPECT_TRUE(f.RayIntersection(kyVec3(20, 0, 0), kyVec3(1, 0, 0), s1, s2));
  // Negative distances mark a hit behind the start, so a true return alone does not mean that the
  // frustum lies ahead.
  EXPECT_FLOAT_EQ(s1, -19.0f);
  EXPECT_FLOAT_EQ(s2, -10.0f);
  EXPECT_FALSE(f.RayIntersection(kyVec3(20, 0, 0), kyVec3(0, 1, 0), s1, s2));
}

TEST(Frustum, IntersectsBoundsAndBoxes) {
  const kyFrustum f = MakeFrustum();
  // Containment in either direction has to be found without any face being crossed by an edge of
  // the other shape.
  EXPECT_TRUE(f.IntersectsBounds(kyBounds(kyVec3(-100, -100, -100), kyVec3(100, 100, 100))));  // contains it
  EXPECT_TRUE(f.IntersectsBounds(kyBounds(kyVec3(4, -0.5f, -0.5f), kyVec3(5, 0.5f, 0.5f))));    // inside it
  EXPECT_FALSE(f.IntersectsBounds(kyBounds(kyVec3(11, -1, -1), kyVec3(12, 1, 1))));
  // Near the apex outside the near plane, where only the slabs or edges decide.
  EXPECT_FALSE(f.IntersectsBounds(kyBounds(kyVec3(-1, -0.2f, -0.2f), kyVec3(0.5f, 0.2f, 0.2f))));
  // Passes the cull test (not separated by one frustum plane) but misses the corner region.
  EXPECT_FALSE(f.IntersectsBounds(kyBounds(kyVec3(9.5f, 10.2f, -1), kyVec3(11, 11, 1))));
  EXPECT_TRUE(f.IntersectsBounds(kyBounds(kyVec3(9.5f, 9.4f, -1), kyVec3(11, 11, 1))));

  const float h = 0.70710678f;
  const kyMat3 rot(h, h, 0, -h, h, 0, 0, 0, 1);
  EXPECT_TRUE(f.IntersectsBox(kyBox(kyVec3(5, 0, 0), kyVec3(0.5f, 0.5f, 0.5f), rot)));
  EXPECT_TRUE(f.IntersectsBox(kyBox(kyVec3(5, 0, 0), kyVec3(50, 50, 50), rot)));
  // The centre is 2.5 / sqrt(2) = 1.77 beyond the left plane, more than the extent of 1. At y = 6
  // it is only 0.71.
  EXPECT_FALSE(f.IntersectsBox(kyBox(kyVec3(5, 7.5f, 0), kyVec3(1, 1, 1), rot)));
  EXPECT_TRUE(f.IntersectsBox(kyBox(kyVec3(5, 6, 0), kyVec3(1, 1, 1), rot)));
}

TEST(Frustum, IntersectsFrustum) {
  const kyFrustum f = MakeFrustum();
  EXPECT_TRUE(f.IntersectsFrustum(f));
  kyFrustum small = MakeFrustum();
  small.origin.Set(4, 0, 0);
  // The small frustum spans x from 4.5 to 5 and is at most 0.5 to each side. No edges cross, so
  // asking both ways round covers the containing and the contained role.
  small.dFar = 1.0f, small.invFar = 1.0f, small.dNear = 0.5f, small.dLeft = 0.5f, small.dUp = 0.5f;
  EXPECT_TRUE(f.IntersectsFrustum(small));  // wholly inside
  EXPECT_TRUE(small.IntersectsFrustum(f));
  kyFrustum away = small;
  away.origin.Set(5, 20, 0);
  EXPECT_FALSE(f.IntersectsFrustum(away));
  // Looking away from the first frustum, from behind its apex.
  kyFrustum back = MakeFrustum();
  back.origin.Set(-0.5f, 0, 0);
  // This one covers x from -1.5 to -10.5, entirely behind the near face of the first.
  back.axis = kyMat3(-1, 0, 0, 0, -1, 0, 0, 0, 1);
  EXPECT_FALSE(f.IntersectsFrustum(back));
}

TEST(Frustum, IntersectsSphereByClosestFeature) {
  const kyFrustum f = MakeFrustum();
  struct Case {
    kyVec3 c;
    float r;
    bool hit;
  };
  // Radii are chosen just above and below the distance to the closest feature. The far edge at
  // (10, 10) is sqrt(2) = 1.41 from (11, 11, 0). The side edge runs along (2, 2, 1) / 3, and (5,
  // 5.5, 3) projects to 8 on it, which leaves a distance of sqrt(64.25 - 64) = 0.5.
  const Case cases[] = {
      {kyVec3(5, 0, 0), 0.1f, true},      // centre inside
      {kyVec3(0.5f, 0, 0), 0.6f, true},   // near face
      {kyVec3(0.5f, 0, 0), 0.4f, false},
      {kyVec3(11, 0, 0), 1.1f, true},     // far face
      {kyVec3(11, 0, 0), 0.9f, false},
      {kyVec3(5, 5.5f, 0), 0.5f, true},   // left face, just beyond by less than r
      {kyVec3(5, 6.5f, 0), 0.5f, false},
      {kyVec3(11, 11, 0), 1.5f, true},    // far edge on the left
      {kyVec3(11, 11, 0), 1.3f, false},
      {kyVec3(11, 11, 6), 1.8f, true},    // far corner (10, 10, 5): distance sqrt(3)
      {kyVec3(11, 11, 6), 1.7f, false},
      {kyVec3(5, 5.5f, 3), 0.9f, true},   // side edge between left and up
      {kyVec3(5, 5.5f, 3), 0.4f, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(f.IntersectsSphere(kySphere(c.c, c.r)), c.hit) << c.c.x << " " << c.c.y << " " << c.c.z << " r " << c.r;
  }
}

TEST(Frustum, FromProjectionOfSphere) {
  kyFrustum f;
  // The origin is outside the sphere, yet its clearance of 3 - 2 = 1 is refused, while 3.5 - 2 =
  // 1.5 below is accepted. A failed fit leaves near and far at zero.
  EXPECT_FALSE(f.FromProjectionOfSphere(kySphere(kyVec3(5, 0, 0), 2.0f), kyVec3(2, 0, 0), 100.0f));
  EXPECT_EQ(f.dNear, 0.0f);
  EXPECT_EQ(f.dFar, 0.0f);
  EXPECT_TRUE(f.FromProjectionOfSphere(kySphere(kyVec3(5, 0, 0), 2.0f), kyVec3(1.5f, 0, 0), 100.0f));
  EXPECT_FLOAT_EQ(f.dNear, 1.5f);
  EXPECT_EQ(f.axis[0], kyVec3(1, 0, 0));
  // The sides are tangent to the sphere, so the slope is r / sqrt(d * d - r * r), not r / d, which
  // would cut off the sphere's flanks.
  EXPECT_NEAR(f.dLeft, 100.0f * 2.0f / kyMath::Sqrt(3.5f * 3.5f - 4.0f), 1e-3f);
  EXPECT_EQ(f.dLeft, f.dUp);
}

TEST(Frustum, FromProjectionOfBoxContainsEveryCorner) {
  const float h = 0.70710678f;
  const kyBox boxes[] = {
      kyBox(kyVec3(10, 0, 0), kyVec3(1, 2, 3), mat3_identity),
      kyBox(kyVec3(10, 4, -3), kyVec3(1, 2, 0.5f), kyMat3(h, h, 0, -h, h, 0, 0, 0, 1)),
  };
  for (const kyBox& box : boxes) {
    kyFrustum f;
    ASSERT_TRUE(f.FromProjectionOfBox(box, kyVec3(0, 0, 0), 262144.0f));
    kyVec3 corners[8];
    box.ToPoints(corners);
    for (const kyVec3& c : corners) {
      // Subtracting the origin and multiplying by the axis gives frustum space, where x is the
      // depth and the allowed width at that depth is slope times x.
      const kyVec3 p = f.axis * (c - f.origin);
      EXPECT_GE(p.x, f.dNear - 1e-3f);
      EXPECT_LE(kyMath::Fabs(p.y), f.dLeft * f.invFar * p.x * 1.001f + 1e-4f);
      EXPECT_LE(kyMath::Fabs(p.z), f.dUp * f.invFar * p.x * 1.001f + 1e-4f);
    }
  }
  // Head-on: the axis goes through the centre and the extremes are symmetric.
  kyFrustum f;
  ASSERT_TRUE(f.FromProjectionOfBounds(kyBounds(kyVec3(9, -1, -2), kyVec3(11, 1, 2)), kyVec3(0, 0, 0), 100.0f));
  EXPECT_TRUE(f.axis[0].Compare(kyVec3(1, 0, 0), 1e-4f));
  EXPECT_NEAR(f.dNear, 9.0f, 1e-3f);
  // The nearest face sets the slope, as it looks widest from the origin: 1 / 9 in y and 2 / 9 in
  // z, each scaled by the far distance of 100.
  EXPECT_NEAR(f.dLeft, 100.0f / 9.0f, 1e-2f);
  EXPECT_NEAR(f.dUp, 200.0f / 9.0f, 1e-2f);
  // Projection origin inside the box fails.
  EXPECT_FALSE(f.FromProjectionOfBox(boxes[0], kyVec3(10, 0, 0), 100.0f));
  // This origin is 0.5 in front of the face at x = 9, so being outside the box is not enough
  // either.
  EXPECT_FALSE(f.FromProjectionOfBox(boxes[0], kyVec3(8.5f, 0, 0), 100.0f));
  EXPECT_EQ(f.dNear, 0.0f);
  EXPECT_EQ(f.dFar, 0.0f);
}

TEST(Frustum, ConstrainFarDistance) {
  kyFrustum f = MakeFrustum();
  // The far distance moves to the deepest point of the volume, which can lengthen the frustum as
  // well as shorten it, and dLeft follows to keep the slope.
  EXPECT_TRUE(f.ConstrainToBounds(kyBounds(kyVec3(15, -1, -1), kyVec3(20, 1, 1))));
  EXPECT_FLOAT_EQ(f.dFar, 20.0f);
  EXPECT_FLOAT_EQ(f.dLeft, 20.0f);
  f = MakeFrustum();
  EXPECT_FALSE(f.ConstrainToSphere(kySphere(kyVec3(-5, 0, 0), 1.0f)));
  // A volume wholly behind gives false, but the frustum is still changed: its far distance becomes
  // dNear + 1 = 2.
  EXPECT_FLOAT_EQ(f.dFar, 2.0f);
  f = MakeFrustum();
  EXPECT_TRUE(f.ConstrainToBox(kyBox(kyVec3(4, 0, 0), kyVec3(1, 1, 1), kyMat3(0.6f, 0.8f, 0, -0.8f, 0.6f, 0, 0, 0, 1))));
  // The reach along x is the centre plus each extent times the x part of its axis, taken as
  // absolute values: 4 + 0.6 + 0.8 = 5.4.
  EXPECT_FLOAT_EQ(f.dFar, 4 + 0.6f + 0.8f);
  f = MakeFrustum();
  kyFrustum other = MakeFrustum();
  other.origin.Set(2, 0, 0);
  EXPECT_TRUE(f.ConstrainToFrustum(other));
  EXPECT_FLOAT_EQ(f.dFar, 12.0f);
}

}  // namespace
