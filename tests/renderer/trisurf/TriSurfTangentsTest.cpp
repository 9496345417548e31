// Face planes and tangent space packed into the draw vertexes.
#include <gtest/gtest.h>

#include <cstring>

#include "renderer/trisurf/TriSurfSilhouette.h"
#include "renderer/trisurf/TriSurfTangents.h"
#include "tests/renderer/trisurf/TriSurfTestSupport.h"

namespace {

// The slack of 1e-3 is far above one packing step (1.0 is stored as 32767, so a step is about
// 0.00003): rounding passes, a turned vector fails.
void ExpectNear(const kyVec3& a, const kyVec3& b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-3f) << what;
  EXPECT_NEAR(a.y, b.y, 1e-3f) << what;
  EXPECT_NEAR(a.z, b.z, 1e-3f) << what;
}

// A unit quad in z = 0 with s along x and t along y.
triSurface_t* Quad() {
  // Both triangles share the edge 1-2 and wind the same way, so their planes agree and each corner
  // normal equals the face normal.
  return MakeSurface({{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}, {1, 1, 0, 1, 1}}, {0, 1, 2, 2, 1, 3});
}

}  // namespace

TEST_F(TriSurfTest, AFlatQuadGetsItsNormalAndTangentsAlongTheTextureAxes) {
  triSurface_t* quad = Quad();
  R_DeriveTangents(quad);
  EXPECT_TRUE(quad->tangentsValid);
  EXPECT_TRUE(quad->facePlanesValid);
  // One plane per triangle: 6 indexes / 3 = 2.
  ASSERT_EQ(quad->numFacePlanes, 2);
  // The edges 0-1 and 0-2 have the cross product (1,0,0) x (0,1,0) = +z, yet the plane faces -z:
  // this winding convention takes the product in the opposite order.
  ExpectNear(quad->facePlanes[0].Normal(), kyVec3(0, 0, -1), "plane");
  for (int i = 0; i < 4; i++) {
    const kyDrawVert& v = quad->verts[i];
    ExpectNear(R_UnpackNormal(v), kyVec3(0, 0, -1), "normal");
    ExpectNear(R_UnpackTangent(v), kyVec3(1, 0, 0), "tangent");
    ExpectNear(R_UnpackBitangent(v), kyVec3(0, 1, 0), "bitangent");
    // A component of exactly 1 must reach the top of the packed range, which the tolerance above
    // would not pin down.
    EXPECT_EQ(v.packedTangent[0], 32767);
  }
  // A second call leaves the surface alone.
  quad->verts[0].packedNormal[0] = 123;
  // tangentsValid is already set, so the mark 123 survives; a new derivation would write the
  // normal's x, which is 0, over it.
  R_DeriveTangents(quad);
  EXPECT_EQ(quad->verts[0].packedNormal[0], 123);

  // Reversing twice restores indexes and normals.
  const std::vector<uint16_t> indexes = Indexes(quad);
  R_ReverseTriangles(quad);
  // Reversing swaps the first two indexes of a triangle, so 0,1,2 becomes 1,0,2, and it flips the
  // vertex normals with the winding.
  EXPECT_EQ(quad->indexes[0], indexes[1]);
  // Vertex 1 is checked because vertex 0 still carries the mark: 123 / 32767 is about 0.004,
  // outside the tolerance.
  ExpectNear(R_UnpackNormal(quad->verts[1]), kyVec3(0, 0, 1), "reversed");
  R_ReverseTriangles(quad);
  EXPECT_EQ(Indexes(quad), indexes);
  ExpectNear(R_UnpackNormal(quad->verts[1]), kyVec3(0, 0, -1), "restored");
  R_FreeStaticTriSurfImmediate(quad);
}

TEST_F(TriSurfTest, WeldedVertexesShareOneNormal) {
  // Two triangles folded along x: the fold's corners are repeated with other texture coordinates.
  auto fold = [] {
    // The first triangle faces -z and the second +y, so the folded faces are at right angles.
    // Vertexes 1 and 3 share one position, as do 0 and 4.
    return MakeSurface({{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}, {1, 0, 0, 2, 2}, {0, 0, 0, 3, 2},
                        {0, 0, -1, 2, 3}},
                       {0, 1, 2, 3, 4, 5});
  };
  triSurface_t* apart = fold();
  R_DeriveTangents(apart);
  const kyVec3 a1 = R_UnpackNormal(apart->verts[1]), a3 = R_UnpackNormal(apart->verts[3]);
  // Without silhouette indexes each copy keeps its own triangle's normal: (0,0,-1) against (0,1,0)
  // is a distance of about 1.41.
  EXPECT_GT((a1 - a3).Length(), 0.5f);
  R_FreeStaticTriSurfImmediate(apart);

  triSurface_t* welded = fold();
  // The silhouette indexes must exist before the derivation: they tell it which vertexes share a
  // position, and once tangentsValid is set a later call changes nothing.
  R_CreateSilIndexes(welded);
  R_DeriveTangents(welded);
  ExpectNear(R_UnpackNormal(welded->verts[1]), R_UnpackNormal(welded->verts[3]), "welded");
  ExpectNear(R_UnpackNormal(welded->verts[0]), R_UnpackNormal(welded->verts[4]), "welded");
  // The joined normal has to be normalized again: the sum of -z and +y has length 1.41 and their
  // mean only 0.71.
  EXPECT_NEAR(R_UnpackNormal(welded->verts[1]).Length(), 1.0f, 1e-3f);
  R_FreeStaticTriSurfImmediate(welded);
}

TEST_F(TriSurfTest, ATriangleWithoutTextureAreaAddsNoTangents) {
  // All three corners map to (1, 1), so the texture edges are zero while the triangle itself has a
  // real area and plane.
  auto flat = [] { return MakeSurface({{0, 0, 0, 1, 1}, {1, 0, 0, 1, 1}, {0, 1, 0, 1, 1}}, {0, 1, 2}); };
  triSurface_t* tri = flat();
  R_DeriveTangents(tri);
  for (int i = 0; i < 3; i++) {
    // On the path without silhouette indexes the normal is skipped along with the tangents, so
    // even a sound plane leaves the vertex normal zero.
    EXPECT_EQ(tri->verts[i].packedNormal[0], 0);
    EXPECT_EQ(tri->verts[i].packedNormal[1], 0);
    EXPECT_EQ(tri->verts[i].normalSign, 0);
    EXPECT_EQ(tri->verts[i].packedTangent[0], 0);
  }
  R_FreeStaticTriSurfImmediate(tri);
  // Its plane still reaches the welded normals.
  tri = flat();
  R_CreateSilIndexes(tri);
  R_DeriveTangents(tri);
  ExpectNear(R_UnpackNormal(tri->verts[0]), kyVec3(0, 0, -1), "welded plane");
  R_FreeStaticTriSurfImmediate(tri);
}

TEST_F(TriSurfTest, VertexArrayDerivationsMatchTheSurfaceAndReturnTheirPlanes) {
  triSurface_t* quad = Quad();
  R_DeriveTangents(quad);
  std::vector<kyDrawVert> verts16(quad->verts, quad->verts + 4), verts32 = verts16;
  // The copies start out fully derived, so the old normals are spoiled first. For this quad the
  // normal's x and y are 0 anyway; it is the sign of 7 that the calls must visibly replace.
  for (kyDrawVert& v : verts16) v.packedNormal[0] = v.packedNormal[1] = 0, v.normalSign = 7;
  for (kyDrawVert& v : verts32) v.packedNormal[0] = v.packedNormal[1] = 0, v.normalSign = 7;
  const uint16_t idx16[6] = {0, 1, 2, 2, 1, 3};
  const int32_t idx32[6] = {0, 1, 2, 2, 1, 3};
  R_DeriveTangentsForVertexArray(verts16.data(), 4, idx16, 6);
  R_DeriveTangentsForVertexArrayIntIndexes(verts32.data(), 4, idx32, 6);
  for (int i = 0; i < 4; i++) {
    // The comparison is bit for bit over the whole vertex, so positions, texture coordinates and
    // tangents must match as well as normals.
    EXPECT_EQ(memcmp(&verts16[i], &quad->verts[i], sizeof(kyDrawVert)), 0) << i;
    EXPECT_EQ(memcmp(&verts32[i], &quad->verts[i], sizeof(kyDrawVert)), 0) << i;
  }
  // The quad goes first, so that any plane or index memory still reported below could only belong
  // to the two array calls.
  R_FreeStaticTriSurfImmediate(quad);
  // Every plane and index array came back: the purged pools are empty.
  R_PurgeTriSurfData(nullptr);
  kyTestEnv::common.Clear();
  R_ShowTriSurfMemory_f();
  EXPECT_NE(kyTestEnv::common.printed.find("     0 kB tri plane memory (0 kB free in 0 blocks"), std::string::npos);
  EXPECT_NE(kyTestEnv::common.printed.find("     0 kB index memory (0 kB free in 0 blocks"), std::string::npos);
}

TEST_F(TriSurfTest, KeptNormalsStayWhileTangentsFollowTheTexture) {
  triSurface_t* quad = Quad();
  for (int i = 0; i < 4; i++) {
    // The normals point to +z, opposite to the -z the faces would give, so a derivation that
    // overwrote them would show.
    R_PackNormal(quad->verts[i], kyVec3(0, 0, 1));
  }
  R_DeriveTangentsKeepNormals(quad);
  EXPECT_TRUE(quad->tangentsValid);
  // With the normals given, this path builds no face planes.
  EXPECT_EQ(quad->facePlanes, nullptr);
  for (int i = 0; i < 4; i++) {
    ExpectNear(R_UnpackNormal(quad->verts[i]), kyVec3(0, 0, 1), "kept");
    ExpectNear(R_UnpackTangent(quad->verts[i]), kyVec3(1, 0, 0), "tangent");
  }
  R_FreeStaticTriSurfImmediate(quad);
}
