// Tests of frustum projection bounds (scissor ranges of volumes inside a frustum).
#include "corelib/geometry/Frustum.h"

#include "corelib/geometry/Winding.h"

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

namespace {

// Apex at the origin looking down +x: |y| <= x, |z| <= x / 2, 1 <= x <= 10.
kyFrustum MakeFrustum() {
  kyFrustum f;
  f.origin.Zero();
  f.axis = mat3_identity;
  f.dNear = 1.0f;
  f.dFar = 10.0f;
  f.dLeft = 10.0f;
  f.dUp = 5.0f;
  f.invFar = 0.1f;
  return f;
}

TEST(FrustumProjection, SegmentFromBehindTheApexClampsTheNearDistance) {
  const kyFrustum f = MakeFrustum();
  kyBounds b;
  b.Clear();
  int sb, eb;
  // Through the apex: the crossings there have x = 0 and are not added.
  f.AddLineToProjectionBounds(kyVec3(-2, 0, 0), kyVec3(4, 2, 1), sb, eb, b);
  EXPECT_EQ(sb, 15);  // behind the apex every inward value is negative
  EXPECT_EQ(eb, 0);
  b.Clear();
  f.AddLineToProjectionBounds(kyVec3(-2, 0, 0), kyVec3(4, 0, 0), sb, eb, b);
  EXPECT_EQ(b, kyBounds(kyVec3(0, 0, 0), kyVec3(4, 0, 0)));
  // A segment crossing the left plane adds the crossing at y = +1.
  b.Clear();
  f.AddLineToProjectionBounds(kyVec3(5, 0, 0), kyVec3(5, 10, 0), sb, eb, b);
  EXPECT_EQ(eb, 1);
  EXPECT_EQ(b[1].y, 1.0f);
  EXPECT_FLOAT_EQ(b[0].y, 0.0f);
}

TEST(FrustumProjection, Sphere) {
  const kyFrustum f = MakeFrustum();
  kyBounds b;
  EXPECT_TRUE(f.ProjectionBoundsOfSphere(kySphere(kyVec3(5, 0, 0), 1), b));
  EXPECT_EQ(b, kyBounds(kyVec3(0, -1, -1), kyVec3(10, 1, 1)));
  EXPECT_FALSE(f.ProjectionBoundsOfSphere(kySphere(kyVec3(5, 9, 0), 1), b));
}

TEST(FrustumProjection, Boxes) {
  const kyFrustum f = MakeFrustum();
  kyBounds b;
  // Enclosing the origin: full lateral range and the box's depth range.
  EXPECT_TRUE(f.ProjectionBoundsOfBounds(kyBounds(kyVec3(-1, -1, -1), kyVec3(3, 1, 1)), b));
  EXPECT_EQ(b, kyBounds(kyVec3(-1, -1, -1), kyVec3(3, 1, 1)));
  // Inside.
  EXPECT_TRUE(f.ProjectionBoundsOfBounds(kyBounds(kyVec3(4, -1, -1), kyVec3(5, 1, 1)), b));
  EXPECT_TRUE(b.Compare(kyBounds(kyVec3(4, -0.25f, -0.5f), kyVec3(5, 0.25f, 0.5f)), 1e-5f));
  // Wholly beyond the left plane.
  EXPECT_FALSE(f.ProjectionBoundsOfBounds(kyBounds(kyVec3(4, 6, -1), kyVec3(5, 7, 1)), b));
  // Straddling the left plane only: clipped at y = +1.
  EXPECT_TRUE(f.ProjectionBoundsOfBounds(kyBounds(kyVec3(4, 3, -1), kyVec3(5, 7, 1)), b));
  EXPECT_EQ(b[1].y, 1.0f);
  EXPECT_FLOAT_EQ(b[0].y, 0.6f);
  // Straddling left and up with the (+L,+U) edge through it: the edge's entry and exit.
  EXPECT_TRUE(f.ProjectionBoundsOfBounds(kyBounds(kyVec3(4, 3.5f, 1.5f), kyVec3(6, 10, 10)), b));
  EXPECT_EQ(b[1].y, 1.0f);
  EXPECT_EQ(b[1].z, 1.0f);
  EXPECT_FLOAT_EQ(b[0].x, 4.0f);
}

TEST(FrustumProjection, Frustums) {
  const kyFrustum f = MakeFrustum();
  kyBounds b;
  EXPECT_TRUE(f.ProjectionBoundsOfFrustum(f, b));
  EXPECT_TRUE(b.Compare(kyBounds(kyVec3(1, -1, -1), kyVec3(10, 1, 1)), 1e-5f));
  kyFrustum wide = MakeFrustum();
  wide.origin.Set(-2, 0, 0);
  wide.dNear = 0.0f;
  EXPECT_TRUE(f.ProjectionBoundsOfFrustum(wide, b));
  EXPECT_EQ(b[0].y, -1.0f);
  EXPECT_EQ(b[1].z, 1.0f);
  EXPECT_FLOAT_EQ(b[1].x, 8.0f);
  kyFrustum aside = MakeFrustum();
  aside.origin.Set(5, 20, 0);
  aside.axis = kyMat3(0, 1, 0, -1, 0, 0, 0, 0, 1);  // looks further away along +y
  EXPECT_FALSE(f.ProjectionBoundsOfFrustum(aside, b));
}

TEST(FrustumProjection, ClipFrustumToBoxFractionsAndBits) {
  const kyFrustum f = MakeFrustum();
  float fractions[4];
  int bits[4];
  f.ClipFrustumToBox(kyBox(kyVec3(0, 0, 0), kyVec3(5, 100, 100), mat3_identity), fractions, bits);
  for (int i = 0; i < 4; i++) {
    EXPECT_FLOAT_EQ(fractions[i], 0.5f) << i;
    EXPECT_EQ(bits[i], 2) << i;
  }
  // A box behind the apex never gives less than (dNear + 1) / dFar.
  f.ClipFrustumToBox(kyBox(kyVec3(-10, 0, 0), kyVec3(1, 1, 1), mat3_identity), fractions, bits);
  for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(fractions[i], 0.2f) << i;
}

TEST(FrustumProjection, ClippedBoxStaysInsideTheUnclippedProjection) {
  const kyFrustum view = MakeFrustum();
  kyFrustum light = MakeFrustum();
  light.origin.Set(5, 0, 8);
  light.axis = kyMat3(0, 0, -1, 0, 1, 0, 1, 0, 0);  // looking down
  light.dNear = 1.0f;
  light.dFar = 10.0f, light.invFar = 0.1f, light.dLeft = 2.0f, light.dUp = 2.0f;
  const kyBox box(kyVec3(5, 0, 0), kyVec3(4, 4, 4), mat3_identity);
  kyBounds full, clipped;
  ASSERT_TRUE(view.ProjectionBoundsOfBox(box, full));
  EXPECT_TRUE(view.ClippedProjectionBoundsOfBox(light, box, clipped));
  ASSERT_LE(clipped[0].x, clipped[1].x);
  EXPECT_GE(clipped[0].x, full[0].x - 1e-4f);
  EXPECT_LE(clipped[1].x, full[1].x + 1e-4f);
  EXPECT_GE(clipped[0].y, full[0].y - 1e-4f);
  EXPECT_LE(clipped[1].y, full[1].y + 1e-4f);
  // The light cone under x = 5 is at most 0.8 wide near the box top: narrower than the box.
  EXPECT_LT(clipped[1].y - clipped[0].y, full[1].y - full[0].y);
  // Origin inside the clip frustum: the depth range clipped to it, full lateral range.
  kyFrustum around = MakeFrustum();
  around.origin.Set(-5, 0, 0);
  around.dNear = 0.0f;
  EXPECT_TRUE(view.ClippedProjectionBoundsOfBox(around, box, clipped));
  EXPECT_EQ(clipped[0].y, -1.0f);
  EXPECT_FLOAT_EQ(clipped[0].x, 1.0f);
  EXPECT_FLOAT_EQ(clipped[1].x, 5.0f);
}

// Boxes turned every way, most of them wholly within the side planes, some crossing them: the
// projection bounds must be those of the walk along the box's four long edges (the whole answer
// for a box no edge of which leaves the side planes), to the bit.
TEST(FrustumProjection, BoxWithinTheSidePlanesProjectsAsItsEdgeWalkDoes) {
  kyFrustum f = MakeFrustum();
  f.origin.Set(3, -2, 1);
  f.axis = kyMat3(0.6f, 0.8f, 0, -0.8f, 0.6f, 0, 0, 0, 1);
  uint32_t seed = 99;
  auto next = [&seed](float range) {
    seed = seed * 1664525u + 1013904223u;
    return (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f) * range;
  };
  int within = 0, crossing = 0;
  for (int n = 0; n < 2000; n++) {
    const kyVec3 ahead(2.0f + std::fabs(next(14.0f)), next(8.0f), next(4.0f));
    const kyVec3 centre = f.origin + ahead * f.axis;
    kyMat3 turn = kyMat3(kyVec3(1, next(2.0f), next(2.0f)), kyVec3(next(2.0f), 1, next(2.0f)), kyVec3(0, 0, 1));
    turn[0].Normalize();
    turn[2] = turn[0].Cross(turn[1]);
    turn[2].Normalize();
    turn[1] = turn[2].Cross(turn[0]);
    const kyBox box(centre, kyVec3(0.1f + std::fabs(next(2.0f)), 0.1f + std::fabs(next(1.0f)), 0.1f + std::fabs(next(0.5f))), turn);
    kyBounds got;
    const bool seen = f.ProjectionBoundsOfBox(box, got);
    kyMat3 localAxis;
    for (int j = 0; j < 3; j++) localAxis[j] = f.axis * box.axis[j];
    kyVec3 points[8];
    BoxToPoints(f.axis * (box.center - f.origin), box.extents, localAxis, points);
    kyBounds walked;
    walked.Clear();
    int bits[8], orBits = 0;
    for (int i = 0; i < 4; i++) f.AddLineToProjectionBounds(points[i], points[i + 4], bits[i], bits[i + 4], walked);
    for (int b : bits) orBits |= b;
    if (orBits != 0) {
      crossing++;
      continue;
    }
    within++;
    ASSERT_TRUE(seen) << n;
    for (int k = 0; k < 2; k++) {
      for (int c = 0; c < 3; c++) {
        uint32_t a, b;
        std::memcpy(&a, &got[k][c], 4);
        std::memcpy(&b, &walked[k][c], 4);
        ASSERT_EQ(a, b) << n << " " << k << " " << c;
      }
    }
  }
  EXPECT_GT(within, 500);
  EXPECT_GT(crossing, 100);
}

}  // namespace

namespace {

kyFrustum MakeWindingFrustum() {
  kyFrustum f;
  f.origin.Zero();
  f.axis = mat3_identity;
  f.dNear = 1.0f, f.dFar = 10.0f, f.dLeft = 10.0f, f.dUp = 5.0f, f.invFar = 0.1f;
  return f;
}

void MakeQuad(kyFixedWinding& w, float x, float half) {
  w.Clear();
  w.AddPoint(kyVec3(x, -half, -half));
  w.AddPoint(kyVec3(x, half, -half));
  w.AddPoint(kyVec3(x, half, half));
  w.AddPoint(kyVec3(x, -half, half));
}

TEST(FrustumWinding, CullIntersectAndProject) {
  const kyFrustum f = MakeWindingFrustum();
  kyFixedWinding w;
  EXPECT_TRUE(f.CullWinding(w));
  EXPECT_FALSE(f.IntersectsWinding(w));
  kyBounds b;
  EXPECT_FALSE(f.ProjectionBoundsOfWinding(w, b));

  MakeQuad(w, 5, 0.5f);  // inside
  EXPECT_FALSE(f.CullWinding(w));
  EXPECT_TRUE(f.IntersectsWinding(w));
  EXPECT_TRUE(f.ProjectionBoundsOfWinding(w, b));
  EXPECT_TRUE(b.Compare(kyBounds(kyVec3(5, -0.1f, -0.2f), kyVec3(5, 0.1f, 0.2f)), 1e-5f));

  MakeQuad(w, 12, 0.5f);  // beyond the far plane
  EXPECT_TRUE(f.CullWinding(w));
  EXPECT_FALSE(f.IntersectsWinding(w));

  // A large quad cutting the frustum with every point outside: found by the frustum's edges.
  MakeQuad(w, 5, 100.0f);
  EXPECT_FALSE(f.CullWinding(w));
  EXPECT_TRUE(f.IntersectsWinding(w));
  EXPECT_TRUE(f.ProjectionBoundsOfWinding(w, b));
  EXPECT_TRUE(b.Compare(kyBounds(kyVec3(5, -1, -1), kyVec3(5, 1, 1)), 1e-4f));
}

}  // namespace
