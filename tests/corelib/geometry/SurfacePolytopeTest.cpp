// Tests of polytope surfaces built from bounds and from planes.
#include "corelib/geometry/Surface_Polytope.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Counts triangles whose normal (clockwise seen from its front: (p2 - p0) x (p1 - p0)) points away
// from (outward) or toward the centroid.
void CountFacing(const kySurface_Polytope& s, int& outward, int& inward) {
  kyVec3 c(0, 0, 0);
  for (int i = 0; i < s.GetNumVertices(); i++) c += s[i].position;
  c *= 1.0f / float(s.GetNumVertices());
  outward = inward = 0;
  const kyList<uint16_t>& idx = s.GetIndexes();
  for (int t = 0; t + 2 < idx.Num(); t += 3) {
    const kyVec3 a = s[idx[t]].position, b = s[idx[t + 1]].position, d = s[idx[t + 2]].position;
    const kyVec3 n = (d - a).Cross(b - a);
    if (n * (a - c) > 0) {
      outward++;
    } else {
      inward++;
    }
  }
}

}  // namespace

TEST(SurfacePolytope, BoundsShapesFaceOutwardsAndArePolytopes) {
  kyBounds b(kyVec3(-1, -2, -3), kyVec3(1, 2, 3));
  kySurface_Polytope box;
  box.MakeBox(b);
  ASSERT_EQ(box.GetNumVertices(), 8);
  EXPECT_EQ(box.GetNumIndexes(), 36);
  EXPECT_TRUE(box[0].position.Compare(kyVec3(-1, -2, -3)));
  EXPECT_TRUE(box[6].position.Compare(kyVec3(1, 2, 3)));
  int out = 0, in = 0;
  CountFacing(box, out, in);
  EXPECT_EQ(out, 12);
  EXPECT_TRUE(box.IsPolytope());

  kySurface_Polytope oct;
  oct.MakeOctahedron(b);
  ASSERT_EQ(oct.GetNumVertices(), 6);
  EXPECT_TRUE(oct[0].position.Compare(kyVec3(1, 0, 0)));
  EXPECT_TRUE(oct[4].position.Compare(kyVec3(0, 0, 3)));
  CountFacing(oct, out, in);
  EXPECT_EQ(out, 8);
  EXPECT_TRUE(oct.IsPolytope());

  kySurface_Polytope tet;
  tet.MakeTetrahedron(b);
  ASSERT_EQ(tet.GetNumVertices(), 4);
  EXPECT_TRUE(tet[0].position.Compare(kyVec3(0, 0, 3)));
  CountFacing(tet, out, in);
  EXPECT_EQ(out, 4);
  EXPECT_TRUE(tet.IsPolytope());

  // Rebuilding replaces the lists.
  box.MakeTetrahedron(b);
  EXPECT_EQ(box.GetNumVertices(), 4);
  EXPECT_EQ(box.GetNumIndexes(), 12);
}

TEST(SurfacePolytope, FromPlanesSharesCornersAndFacesOutwards) {
  const kyPlane cube[6] = {{1, 0, 0, -1}, {-1, 0, 0, -1}, {0, 1, 0, -1},
                           {0, -1, 0, -1}, {0, 0, 1, -1}, {0, 0, -1, -1}};
  kySurface_Polytope s;
  s.MakeFromPlanes(cube, 6);
  EXPECT_EQ(s.GetNumVertices(), 8);
  EXPECT_EQ(s.GetNumIndexes(), 36);
  for (int i = 0; i < s.GetNumVertices(); i++) {
    EXPECT_FLOAT_EQ(kyMath::Fabs(s[i].position.x), 1.0f);
    EXPECT_FLOAT_EQ(kyMath::Fabs(s[i].position.z), 1.0f);
  }
  int out = 0, in = 0;
  CountFacing(s, out, in);
  EXPECT_EQ(out, 12);
  EXPECT_TRUE(s.IsPolytope());

  // Three planes leave open wedges; a plane clipped away entirely adds no face.
  kySurface_Polytope open;
  open.MakeFromPlanes(cube, 3);
  EXPECT_GT(open.GetNumIndexes(), 0);
  const kyPlane disjoint[2] = {{1, 0, 0, -1}, {-1, 0, 0, 5}};
  kySurface_Polytope none;
  none.MakeFromPlanes(disjoint, 2);
  EXPECT_EQ(none.GetNumIndexes(), 0);
}

TEST(SurfacePolytope, SplitByPlaneThroughTheCentreGivesTwoClosedBoxes) {
  kySurface_Polytope box;
  box.MakeBox(kyBounds(kyVec3(-1, -2, -3), kyVec3(1, 2, 3)));
  kySurface_Polytope* front = nullptr;
  kySurface_Polytope* back = nullptr;
  ASSERT_EQ(box.SplitByPlane(kyPlane(1, 0, 0, 0), 0.1f, &front, &back), SIDE_CROSS);
  std::unique_ptr<kySurface_Polytope> f(front), b(back);
  for (const kySurface_Polytope* piece : {front, back}) {
    const char* which = piece == front ? "front" : "back";
    EXPECT_TRUE(piece->IsPolytope()) << which;
    EXPECT_TRUE(piece->IsConnected()) << which;
    for (int i = 0; i < piece->GetNumVertices(); i++) {
      const float x = (*piece)[i].position.x;
      EXPECT_TRUE(piece == front ? x >= 0.0f : x <= 0.0f) << which;
    }
    // The cut crosses four face diagonals, so the cut loop has eight edges and its fan six
    // triangles (two of them flat along the loop's sides); together they cover the 4 x 6 section.
    const kyList<uint16_t>& idx = piece->GetIndexes();
    int caps = 0;
    float capArea = 0.0f, volume = 0.0f;
    for (int t = 0; t < idx.Num(); t += 3) {
      const kyVec3 p0 = (*piece)[idx[t]].position, p1 = (*piece)[idx[t + 1]].position, p2 = (*piece)[idx[t + 2]].position;
      volume += p0 * (p2.Cross(p1)) / 6.0f;
      if (p0.x == 0.0f && p1.x == 0.0f && p2.x == 0.0f) {
        caps++;
        capArea += 0.5f * (p1 - p0).Cross(p2 - p0).Length();
      }
    }
    EXPECT_EQ(caps, 6) << which;
    EXPECT_NEAR(capArea, 24.0f, 1e-4f) << which;
    EXPECT_NEAR(volume, 24.0f, 1e-3f) << which;
  }

  // A plane that misses gives one copy and one empty polytope.
  kySurface_Polytope* f2 = nullptr;
  kySurface_Polytope* b2 = nullptr;
  EXPECT_EQ(box.SplitByPlane(kyPlane(1, 0, 0, 5), 0.1f, &f2, &b2), SIDE_FRONT);
  std::unique_ptr<kySurface_Polytope> f2p(f2), b2p(b2);
  EXPECT_EQ(f2->GetNumIndexes(), 36);
  EXPECT_EQ(b2->GetNumIndexes(), 0);
}
