// Tests of axis-aligned bounds and their 16-bit form.
#include "corelib/geometry/Bounds.h"

#include <gtest/gtest.h>

#include <cstring>

#include "corelib/math/Rotation.h"

namespace {

const kyBounds unitCube(kyVec3(-1, -1, -1), kyVec3(1, 1, 1));

TEST(Bounds, AddPointToClearedSetsBothCornersAndBoundaryPointDoesNotGrow) {
  kyBounds b;
  // Cleared bounds are inside out, with the lower corner at 1e30 and the upper at -1e30, so the
  // first point replaces both corners without a special case.
  b.Clear();
  EXPECT_TRUE(b.AddPoint(kyVec3(1, 2, 3)));
  EXPECT_EQ(b[0], kyVec3(1, 2, 3));
  EXPECT_EQ(b[1], kyVec3(1, 2, 3));
  EXPECT_TRUE(b.AddPoint(kyVec3(-1, 5, 3)));
  // The return value tells whether the bounds grew. This point lies on the face x = -1, so nothing
  // changes.
  EXPECT_FALSE(b.AddPoint(kyVec3(-1, 2, 3)));
  // The bounds now run from (-1, 2, 3) to (1, 5, 3). A single point at z = 3 lies inside them,
  // while the next one at z = 4 raises the upper corner.
  EXPECT_FALSE(b.AddBounds(kyBounds(kyVec3(0, 3, 3))));
  EXPECT_TRUE(b.AddBounds(kyBounds(kyVec3(0, 3, 4))));
  EXPECT_EQ(b[1], kyVec3(1, 5, 4));
}

TEST(Bounds, FromPointsTakesMinimaAndMaximaAndEmptySetIsCleared) {
  const kyVec3 pts[3] = {kyVec3(1, -2, 3), kyVec3(-4, 5, 0), kyVec3(0, 0, 9)};
  kyBounds b;
  b.FromPoints(pts, 3);
  // The minima come from different points: -4 and 0 from the second, -2 from the first.
  EXPECT_EQ(b[0], kyVec3(-4, -2, 0));
  EXPECT_EQ(b[1], kyVec3(1, 5, 9));
  b.FromPoints(pts, 0);
  EXPECT_EQ(b[0], kyVec3(1e30f, 1e30f, 1e30f));
  EXPECT_EQ(b[1], kyVec3(-1e30f, -1e30f, -1e30f));
}

TEST(Bounds, VolumeIsZeroForFlatOrClearedBounds) {
  EXPECT_FLOAT_EQ(kyBounds(kyVec3(0, 0, 0), kyVec3(1, 2, 3)).GetVolume(), 6.0f);
  EXPECT_EQ(kyBounds(kyVec3(0, 0, 0), kyVec3(1, 0, 3)).GetVolume(), 0.0f);
  kyBounds c;
  c.Clear();
  // Multiplying the edges of cleared bounds would give a huge negative number, so the inside-out
  // state has to be caught first.
  EXPECT_EQ(c.GetVolume(), 0.0f);
}

TEST(Bounds, CornersFollowLowerThenUpperFaceOrder) {
  kyVec3 p[8];
  kyBounds(kyVec3(0, 0, 0), kyVec3(1, 2, 3)).ToPoints(p);
  // Corners 0 to 3 go round the lower face and 4 to 7 repeat the same x and y on the upper one.
  // The silhouette tests of boxes name corners by these numbers.
  const kyVec3 expected[8] = {kyVec3(0, 0, 0), kyVec3(1, 0, 0), kyVec3(1, 2, 0), kyVec3(0, 2, 0),
                              kyVec3(0, 0, 3), kyVec3(1, 0, 3), kyVec3(1, 2, 3), kyVec3(0, 2, 3)};
  for (int i = 0; i < 8; i++) EXPECT_EQ(p[i], expected[i]) << i;
}

TEST(Bounds, PlanesPointOutwardInFixedOrder) {
  kyPlane planes[6];
  kyBounds(kyVec3(0, 0, 0), kyVec3(1, 2, 3)).ToPlanes(planes);
  // A point lies on a plane when normal * point + d is 0, so the upper z face at 3 has d = -3. The
  // pairs run z, y, x, upper face first, and the lower faces pass through the origin.
  const float d[6] = {-3, 0, -2, 0, -1, 0};
  for (int i = 0; i < 6; i++) {
    EXPECT_EQ(planes[i].d, d[i]) << i;
    // The point is the centre of the bounds, so a positive distance would mean a normal that
    // points inward.
    EXPECT_LE(planes[i].Distance(kyVec3(0.5f, 1, 1.5f)), 0.0f) << i;
  }
  EXPECT_EQ(planes[0].Normal(), kyVec3(0, 0, 1));
  EXPECT_EQ(planes[5].Normal(), kyVec3(-1, 0, 0));
}

TEST(Bounds, PlaneSideAndDistance) {
  struct Case {
    float d;
    int side;
    float distance;
  };
  // Plane x = -d against the unit cube: d1 = d, d2 = 1.
  const Case cases[] = {
      {3.0f, SIDE_FRONT, 2.0f},  {1.05f, SIDE_CROSS, 0.05f},   {1.0f, SIDE_CROSS, 0.0f},
      {0.0f, SIDE_CROSS, 0.0f},  {-3.0f, SIDE_BACK, -2.0f},
  };
  for (const Case& c : cases) {
    kyPlane p(1, 0, 0, c.d);
    // At d = 1.05 the cube is 0.05 clear of the plane but still counts as crossing, because
    // PlaneSide has a default tolerance. PlaneDistance has none and reports the 0.05.
    EXPECT_EQ(unitCube.PlaneSide(p), c.side) << c.d;
    EXPECT_NEAR(unitCube.PlaneDistance(p), c.distance, 1e-6f) << c.d;
  }
  // d1 - d2 exactly equal to epsilon is a crossing.
  EXPECT_EQ(unitCube.PlaneSide(kyPlane(1, 0, 0, 1.5f), 0.5f), SIDE_CROSS);
  EXPECT_EQ(unitCube.PlaneSide(kyPlane(1, 0, 0, 1.5f), 0.25f), SIDE_FRONT);
}

TEST(Bounds, RadiusAndShortestDistance) {
  const kyBounds b(kyVec3(-1, -2, 0), kyVec3(2, 1, 2));
  EXPECT_FLOAT_EQ(b.GetRadius(), kyMath::Sqrt(4 + 4 + 4));
  // The radius reaches to the farthest corner, taking the larger side on each axis: 2, 2 and 2
  // from the origin give the root of 12. About (1, 0, 1) they are 2, 2 and 1, which gives 3.
  EXPECT_FLOAT_EQ(b.GetRadius(kyVec3(0, 0, 0)), 3.4641016f);
  EXPECT_FLOAT_EQ(b.GetRadius(kyVec3(1, 0, 1)), kyMath::Sqrt(4 + 4 + 1));
  EXPECT_EQ(unitCube.ShortestDistance(kyVec3(1, 1, 0)), 0.0f);
  EXPECT_EQ(unitCube.ShortestDistance(kyVec3(2, 0, 0)), 1.0f);
  // The point is outside by 3 on x and by 4 on y, so the distance is 5.
  EXPECT_FLOAT_EQ(unitCube.ShortestDistance(kyVec3(-4, 5, 0)), 5.0f);
}

TEST(Bounds, RayIntersection) {
  float scale = 99.0f;
  // A start inside the bounds answers 0 and overwrites the old 99.
  EXPECT_TRUE(unitCube.RayIntersection(kyVec3(0, 0, 0), kyVec3(1, 0, 0), scale));
  EXPECT_EQ(scale, 0.0f);
  EXPECT_TRUE(unitCube.RayIntersection(kyVec3(-3, 0, 0), kyVec3(2, 0, 0), scale));
  // The scale counts lengths of the direction, not units: the face is 2 away and the direction is
  // 2 long.
  EXPECT_FLOAT_EQ(scale, 1.0f);
  // Bounds behind the start: the line still meets them, with a negative scale.
  EXPECT_TRUE(unitCube.RayIntersection(kyVec3(3, 0, 0), kyVec3(1, 0, 0), scale));
  EXPECT_FLOAT_EQ(scale, -2.0f);
  // Outside on x, no motion on x: no candidate plane at all.
  scale = 5.0f;
  EXPECT_FALSE(unitCube.RayIntersection(kyVec3(3, 0, 0), kyVec3(0, 1, 0), scale));
  // The scale is written even on a miss, so the caller can't rely on its old value.
  EXPECT_EQ(scale, 0.0f);
  // Chooses the farther entry plane: enters through y = -1 at x = 1.5, which misses.
  EXPECT_FALSE(unitCube.RayIntersection(kyVec3(-2, -5, 0), kyVec3(1, 1, 0), scale));
  // The ray meets x = -1 at scale 1 and y = -1 at scale 1.5. The later one counts, and there x is
  // -0.5, within the face.
  EXPECT_TRUE(unitCube.RayIntersection(kyVec3(-2, -2.5f, 0), kyVec3(1, 1, 0), scale));
  EXPECT_FLOAT_EQ(scale, 1.5f);
}

TEST(Bounds, LineIntersection) {
  struct Case {
    kyVec3 start, end;
    bool hit;
  };
  // Touching counts as a hit. The two diagonals lie on x + y = 2.5 and x + y = 1.5, while the
  // cube's corner has the sum 2. The bounds of the first diagonal overlap the cube, so comparing
  // extents axis by axis is not enough to reject it.
  const Case cases[] = {
      {kyVec3(-3, 0, 0), kyVec3(3, 0, 0), true},    // through
      {kyVec3(-3, 1, 0), kyVec3(3, 1, 0), true},    // along a face
      {kyVec3(2, 0, 0), kyVec3(1, 0, 0), true},     // ends on a face
      {kyVec3(2, 0, 0), kyVec3(1.5f, 0, 0), false}, // stops short
      {kyVec3(1, 1, 1), kyVec3(1, 1, 1), true},     // zero length on a corner
      {kyVec3(1.01f, 0, 0), kyVec3(1.01f, 0, 0), false},
      {kyVec3(-3, 5.5f, 0), kyVec3(5.5f, -3, 0), false},  // passes the corner diagonally
      {kyVec3(-3, 4.5f, 0), kyVec3(4.5f, -3, 0), true},   // clips the corner
  };
  for (const Case& c : cases) EXPECT_EQ(unitCube.LineIntersection(c.start, c.end), c.hit) << c.start.x << " " << c.start.y;
}

TEST(Bounds, TransformedBounds) {
  const kyBounds src(kyVec3(0, 0, 0), kyVec3(2, 1, 1));
  // Rows are the frame's axes: local x along world y, local y along world -x.
  const kyMat3 axis(0, 1, 0, -1, 0, 0, 0, 0, 1);
  kyBounds b;
  b.FromTransformedBounds(src, kyVec3(10, 0, 0), axis);
  // Local x from 0 to 2 becomes world y from 0 to 2. Local y from 0 to 1 runs along -x from the
  // origin at 10, so world x goes from 10 down to 9.
  EXPECT_TRUE(b.Compare(kyBounds(kyVec3(9, 0, 0), kyVec3(10, 2, 1)), 1e-6f));

  // The translation stands in elements 12 to 14. The source corner (2, 1, 1) moves to (7, -5, 8).
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, -6, 7, 1};
  b.FromMatrixTransformedBounds(src, m);
  EXPECT_TRUE(b.Compare(kyBounds(kyVec3(5, -6, 7), kyVec3(7, -5, 8)), 1e-6f));
  // Column storage: element 1 is row 1 of column 0, so x feeds y.
  float swap[16] = {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  b.FromMatrixTransformedBounds(src, swap);
  EXPECT_TRUE(b.Compare(kyBounds(kyVec3(0, 0, 0), kyVec3(1, 2, 1)), 1e-6f));
}

TEST(Bounds, TranslationSweeps) {
  kyBounds b;
  b.FromPointTranslation(kyVec3(1, 1, 1), kyVec3(-2, 0, 3));
  // The bounds hold the start (1, 1, 1) and the end (-1, 1, 4), so a negative movement lowers the
  // minimum and a positive one raises the maximum.
  EXPECT_EQ(b, kyBounds(kyVec3(-1, 1, 1), kyVec3(1, 1, 4)));
  // Identity frame: exact corners, no rounding through centre and half-size.
  const kyBounds src(kyVec3(0.1f, 0.2f, 0.3f), kyVec3(0.7f, 1.9f, 2.3f));
  b.FromBoundsTranslation(src, kyVec3(0.3f, 0, 0), mat3_identity, kyVec3(0, -1, 1));
  // The expected values are the same float sums the sweep has to make, so they can be compared
  // exactly. The sweep of -1 on y lowers only the minimum, and that of 1 on z raises only the
  // maximum.
  EXPECT_EQ(b[0], kyVec3(0.1f + 0.3f, 0.2f - 1, 0.3f));
  EXPECT_EQ(b[1], kyVec3(0.7f + 0.3f, 1.9f, 2.3f + 1));
}

TEST(Bounds, PointRotationQuarterTurnReachesArcExtreme) {
  // Point (1,0,0) turned 90 degrees about z through the origin sweeps the arc to (0,-1,0).
  kyRotation rot(kyVec3(0, 0, 0), kyVec3(0, 0, 1), 90.0f);
  kyBounds b;
  b.FromPointRotation(kyVec3(1, 0, 0), rot);
  EXPECT_TRUE(b.Compare(kyBounds(kyVec3(0, -1, 0), kyVec3(1, 0, 0)), 1e-5f));
  // A half turn sweeps past the top of the circle.
  rot.Set(kyVec3(0, 0, 0), kyVec3(0, 0, 1), 170.0f);
  b.FromPointRotation(kyVec3(1, 0, 0), rot);
  // The lowest point is passed at 90 degrees, on the way. The end at 170 degrees has y = -0.17, so
  // bounds of start and end alone would be too small.
  EXPECT_NEAR(b[0].y, -1.0f, 1e-5f);
  EXPECT_NEAR(b[1].y, 0.0f, 1e-5f);
  EXPECT_NEAR(b[0].x, -0.98480775f, 1e-5f);
  for (float angle : {180.0f, -180.0f}) {
    rot.Set(kyVec3(1, 1, 1), kyVec3(0, 0, 1), angle);
    b.FromPointRotation(kyVec3(4, 5, 1), rot);
    // From 180 degrees on, the result is a cube round the rotation origin. The point is 3 and 4
    // away from (1, 1) on x and y, so the radius is 5 and the cube runs from -4 to 6, on z as
    // well.
    EXPECT_TRUE(b.Compare(kyBounds(kyVec3(-4, -4, -4), kyVec3(6, 6, 6)), 1e-5f)) << angle;
  }
}

TEST(Bounds, BoundsRotationHoldsEveryRotatedCorner) {
  const kyBounds src(kyVec3(1, -1, -1), kyVec3(3, 1, 1));
  kyRotation rot(kyVec3(0, 0, 0), kyVec3(0, 0, 1), 60.0f);
  kyBounds b;
  b.FromBoundsRotation(src, kyVec3(0, 0, 0), mat3_identity, rot);
  kyVec3 corners[8];
  src.ToPoints(corners);
  // Checking every 5 degrees catches bounds that hold the end positions but not the path between
  // them. Multiplying by the matrix alone is enough because the rotation's origin is zero.
  for (float a = 0.0f; a <= 60.0f; a += 5.0f) {
    kyRotation step(kyVec3(0, 0, 0), kyVec3(0, 0, 1), a);
    for (const kyVec3& c : corners) EXPECT_TRUE(b.Expand(1e-4f).ContainsPoint(c * step.ToMat3())) << a;
  }
  rot.SetAngle(200.0f);
  b.FromBoundsRotation(src, kyVec3(0, 0, 0), mat3_identity, rot);
  // Beyond a half turn a cube again holds the sweep. Its half-size is the distance from the origin
  // to the centre of the source, 2, plus half the source's diagonal, the root of 3.
  const float r = kyMath::Sqrt(3.0f) + 2.0f;
  EXPECT_TRUE(b.Compare(kyBounds(kyVec3(-r, -r, -r), kyVec3(r, r, r)), 1e-5f));
}

TEST(Bounds, ToStringDropsTrailingZeros) {
  EXPECT_STREQ(kyBounds(kyVec3(0, -1.5f, 2), kyVec3(1.25f, 3, 4)).ToString(2), "0 -1.5 2 1.25 3 4");
}

TEST(BoundsShort, CentreAndHalfSizeWithoutOverflow) {
  // The y range spans 65535, which a 16-bit value can't hold, so sums and differences need a wider
  // type. On x, -3 and 4 give the centre 0.5 and the half-size 3.5.
  const kyBoundsShort s(-3, -32768, 0, 4, 32767, 0);
  EXPECT_EQ(s.GetCenter(0), 0.5f);
  EXPECT_EQ(s.GetHalfSize(0), 3.5f);
  EXPECT_EQ(s.GetCenter(1), -0.5f);
  // The plane x = 10 lies beyond the largest x, 4. The next one, x = -2, lies between -3 and 4.
  EXPECT_EQ(s.PlaneSide(kyPlane(1, 0, 0, -10)), SIDE_BACK);
  EXPECT_EQ(s.PlaneSide(kyPlane(1, 0, 0, 2)), SIDE_CROSS);
  // The normal points along -x, so the nearest point has x = 4 and the distance is 10 - 4 = 6.
  EXPECT_FLOAT_EQ(s.PlaneDistance(kyPlane(-1, 0, 0, 10)), 6.0f);
}

}  // namespace
