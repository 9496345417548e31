// Tests of polytope surfaces built from bounds and from planes.
#include "corelib/geometry/Surface_Polytope.h"

#include <gtest/gtest.h>

namespace {

// Counts triangles whose right-hand normal points away from (outward) or toward the centroid.
void CountFacing(const kySurface_Polytope& s, int& outward, int& inward) {
  // The average of the corners lies inside a convex shape, so the side of it that a normal points
  // to tells which way the face looks.
  kyVec3 c(0, 0, 0);
  for (int i = 0; i < s.GetNumVertices(); i++) c += s[i].position;
  c *= 1.0f / float(s.GetNumVertices());
  outward = inward = 0;
  const kyList<uint16_t>& idx = s.GetIndexes();
  for (int t = 0; t + 2 < idx.Num(); t += 3) {
    const kyVec3 a = s[idx[t]].position, b = s[idx[t + 1]].position, d = s[idx[t + 2]].position;
    const kyVec3 n = (b - a).Cross(d - a);
    // This is a dot product. Zero, as from a triangle without area, counts as inward, so an
    // outward count equal to the number of triangles proves that none is flat.
    if (n * (a - c) > 0) {
      outward++;
    } else {
      inward++;
    }
  }
}

}  // namespace

TEST(SurfacePolytope, BoundsShapesFaceOutwards) {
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

  kySurface_Polytope oct;
  oct.MakeOctahedron(b);
  ASSERT_EQ(oct.GetNumVertices(), 6);
  // Corners sit at the centres of the sides of the bounds, here x = 1 and, for corner 4, z = 3.
  EXPECT_TRUE(oct[0].position.Compare(kyVec3(1, 0, 0)));
  EXPECT_TRUE(oct[4].position.Compare(kyVec3(0, 0, 3)));
  CountFacing(oct, out, in);
  EXPECT_EQ(out, 8);

  kySurface_Polytope tet;
  tet.MakeTetrahedron(b);
  ASSERT_EQ(tet.GetNumVertices(), 4);
  EXPECT_TRUE(tet[0].position.Compare(kyVec3(0, 0, 3)));
  CountFacing(tet, out, in);
  EXPECT_EQ(out, 4);

  // Rebuilding replaces the lists.
  box.MakeTetrahedron(b);
  EXPECT_EQ(box.GetNumVertices(), 4);
  EXPECT_EQ(box.GetNumIndexes(), 12);
}

TEST(SurfacePolytope, FromPlanesSharesCornersAndFacesInwards) {
  const kyPlane cube[6] = {{1, 0, 0, -1}, {-1, 0, 0, -1}, {0, 1, 0, -1},
                           {0, -1, 0, -1}, {0, 0, 1, -1}, {0, 0, -1, -1}};
  kySurface_Polytope s;
  s.MakeFromPlanes(cube, 6);
  // Six faces of four corners would make 24 vertices; 8 shows that the faces share them. The
  // normals point out of the cube, which is behind all six planes.
  EXPECT_EQ(s.GetNumVertices(), 8);
  EXPECT_EQ(s.GetNumIndexes(), 36);
  for (int i = 0; i < s.GetNumVertices(); i++) {
    EXPECT_FLOAT_EQ(kyMath::Fabs(s[i].position.x), 1.0f);
    EXPECT_FLOAT_EQ(kyMath::Fabs(s[i].position.z), 1.0f);
  }
  int out = 0, in = 0;
  CountFacing(s, out, in);
  EXPECT_EQ(in, 12);

  // Three planes leave open wedges; a plane clipped away entirely adds no face.
  kySurface_Polytope open;
  open.MakeFromPlanes(cube, 3);
  EXPECT_GT(open.GetNumIndexes(), 0);
  const kyPlane disjoint[2] = {{1, 0, 0, -1}, {-1, 0, 0, 5}};
  kySurface_Polytope none;
  // The inside is behind each plane: x <= 1 for the first and x >= 5 for the second, which leaves
  // nothing.
  none.MakeFromPlanes(disjoint, 2);
  EXPECT_EQ(none.GetNumIndexes(), 0);
}
