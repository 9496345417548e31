// The closed surface of a convex volume from its planes.
#include <gtest/gtest.h>

#include "corelib/geometry/Winding.h"
#include "renderer/frontend/PolytopeSurface.h"
#include "renderer/trisurf/TriSurface.h"
#include "tests/renderer/frontend/FrontEndTestEnv.h"

TEST(PolytopeSurface, ABoxsSixPlanesCloseWithTwelveTriangles) {
  kyFrontEndTestEnv env;
  // Outward planes of the box [-10, 30] x [-20, 20] x [0, 5].
  const kyPlane planes[6] = {{1, 0, 0, -30}, {-1, 0, 0, -10}, {0, 1, 0, -20},
                             {0, -1, 0, -20}, {0, 0, 1, -5}, {0, 0, -1, 0}};
  kyWinding* faces[6] = {};
  triSurface_t* tri = R_PolytopeSurface(6, planes, faces);
  ASSERT_NE(tri, nullptr);
  EXPECT_EQ(tri->numVerts, 24);
  EXPECT_EQ(tri->numIndexes, 36);
  EXPECT_EQ(tri->bounds[0], kyVec3(-10, -20, 0));
  EXPECT_EQ(tri->bounds[1], kyVec3(30, 20, 5));
  // Every triangle lies on its plane and faces out of the box; every index names a vertex.
  for (int t = 0; t < tri->numIndexes; t += 3) {
    const kyVec3& a = tri->verts[tri->indexes[t]].position;
    const kyVec3& b = tri->verts[tri->indexes[t + 1]].position;
    const kyVec3& c = tri->verts[tri->indexes[t + 2]].position;
    kyVec3 n = (a - b).Cross(c - b);
    n.Normalize();
    const int face = t / 6;  // two triangles a face, in plane order
    EXPECT_NEAR(n * planes[face].Normal(), 1.0f, 1e-5f) << t;
    EXPECT_NEAR(planes[face].Distance(a), 0.0f, 0.01f) << t;
    for (int k = 0; k < 3; k++) EXPECT_LT(tri->indexes[t + k], tri->numVerts);
  }
  for (kyWinding* face : faces) {
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->GetNumPoints(), 4);
    delete face;
  }
  R_FreeStaticTriSurf(tri);

  // A plane beyond another keeps no face: its winding comes back empty and adds no vertex.
  const kyPlane redundant[6] = {planes[0], planes[1], planes[2], planes[3], planes[4], {1, 0, 0, -50}};
  tri = R_PolytopeSurface(6, redundant, faces);
  EXPECT_EQ(tri->numVerts, 20);
  EXPECT_EQ(tri->numIndexes, 30);
  ASSERT_NE(faces[5], nullptr);
  EXPECT_EQ(faces[5]->GetNumPoints(), 0);
  for (kyWinding* face : faces) delete face;
  R_FreeStaticTriSurf(tri);
}

TEST(PolytopeSurface, MoreThanSixPlanesIsAnError) {
  kyFrontEndTestEnv env;
  kyPlane planes[7] = {};
  EXPECT_THROW(R_PolytopeSurface(7, planes, nullptr), kyException);
  ASSERT_EQ(env.recorded.errors.size(), 1u);
  EXPECT_EQ(env.recorded.errors[0], "R_PolytopeSurface: more than 6 planes");
}
