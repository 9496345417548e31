// A surface's facing toward a light and the release of its test arrays.
#include <gtest/gtest.h>

#include "renderer/system/RenderCVars.h"
#include "renderer/trisurf/TriSurface.h"
#include "renderer/world/InteractionCull.h"
#include "renderer/world/LightDefData.h"
#include "renderer/frontend/RenderMatrix.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/renderer/frontend/FrontEndTestEnv.h"

namespace {

// Two triangles in the plane z = 0 of model space: the first faces +z, the second -z.
triSurface_t* TwoSidedSquare() {
  triSurface_t* tri = R_AllocStaticTriSurf();
  R_AllocStaticTriSurfVerts(tri, 3);
  R_AllocStaticTriSurfIndexes(tri, 6);
  const kyVec3 corners[3] = {{0, 0, 0}, {0, 10, 0}, {10, 0, 0}};
  for (const kyVec3& c : corners) {
    kyDrawVert v = {};
    v.position = c;
    tri->verts[tri->numVerts++] = v;
  }
  for (uint16_t i : {0, 1, 2, 0, 2, 1}) tri->indexes[tri->numIndexes++] = i;
  return tri;
}

class InteractionCull : public ::testing::Test {
protected:
  void SetUp() override {
    R_InitInteractionMemory();
    // The entity sits 100 units up, turned half round x (its +z is world -z).
    R_AxisToModelMatrix(kyMat3(1, 0, 0, 0, -1, 0, 0, 0, -1), kyVec3(0, 0, 100), entity.localToWorld);
  }
  void TearDown() override {
    R_FreeStaticTriSurf(tri);
    R_ShutdownInteractionMemory();
  }
  // A point light box of +-100 round the world origin; the entity unturned at the origin.
  void PointLightBoxAtTheEntity() {
  R_AxisToModelMatrix(kyMat3(1, 0, 0, 0, 1, 0, 0, 0, 1), kyVec3(0, 0, 0), entity.localToWorld);
  light.record.flags = LIGHTFLAG_POINT;
  for (int i = 0; i < 3; i++) light.record.radius[i] = 100;
  light.record.axis[0][0] = light.record.axis[1][1] = light.record.axis[2][2] = 1;
  R_DeriveLightData(&light);
  }
  kyFrontEndTestEnv env{&r_useShadowFastParallel};
  kyRenderEntityLocal entity;
  kyRenderLightLocal light;
  triSurface_t* tri = TwoSidedSquare();
  surfaceCullInfo_t cull = {};
};

}  // namespace

TEST_F(InteractionCull, FacingSaysWhichTrianglesSeeTheLightInTheEntitysSpace) {
  struct Case {
    const char* what;
    kyVec3 lightOrigin;
    bool parallel;
    kyVec3 center;
    uint8_t first, second;
  };
  const Case cases[] = {
      // World z 50 is model z +50: in front of the first triangle.
      {"point below the entity", kyVec3(3, 3, 50), false, kyVec3(0, 0, 0), 1, 0},
      {"point above the entity", kyVec3(3, 3, 150), false, kyVec3(0, 0, 0), 0, 1},
      {"parallel from above", kyVec3(0, 0, 0), true, kyVec3(0, 0, 1), 0, 1},
      {"parallel without a direction", kyVec3(0, 0, 0), true, kyVec3(0, 0, 0), 0, 1},
  };
  env.env.Run("set r_useShadowFastParallel 1");
  for (const Case& c : cases) {
    // Facing uses the point shadows are cast from.
    light.worldLightOrigin = c.lightOrigin;
    light.record.flags = c.parallel ? LIGHTFLAG_PARALLEL : 0;
    light.record.center[0] = c.center.x, light.record.center[1] = c.center.y, light.record.center[2] = c.center.z;
    R_CalcInteractionFacing(&entity, tri, &light, cull);
    ASSERT_NE(cull.facing, nullptr) << c.what;
    EXPECT_EQ(cull.facing[0], c.first) << c.what;
    EXPECT_EQ(cull.facing[1], c.second) << c.what;
    EXPECT_EQ(cull.facing[2], 1) << c.what;  // the byte past the last triangle
    EXPECT_EQ(tri->numFacePlanes, 2) << c.what;
    R_FreeInteractionCullInfo(cull);
    EXPECT_EQ(cull.facing, nullptr) << c.what;
    EXPECT_EQ(cull.facingAligned, nullptr) << c.what;
  }
}

TEST_F(InteractionCull, FacingIsMadeOnceAndFreeingSparesTheAllInsideMarker) {
  light.worldLightOrigin = kyVec3(3, 3, 50);
  R_CalcInteractionFacing(&entity, tri, &light, cull);
  uint8_t* first = cull.facing;
  light.worldLightOrigin = kyVec3(3, 3, 150);
  R_CalcInteractionFacing(&entity, tri, &light, cull);
  EXPECT_EQ(cull.facing, first);
  EXPECT_EQ(cull.facing[0], 1);  // not recomputed

  uint8_t* allInside = reinterpret_cast<uint8_t*>(static_cast<intptr_t>(-1));
  cull.cullBits = cull.cullBitsAligned = allInside;
  R_FreeInteractionCullInfo(cull);  // the marker is no array: nothing goes back to a pool
  EXPECT_EQ(cull.cullBits, nullptr);
  EXPECT_EQ(cull.cullBitsAligned, nullptr);
  EXPECT_EQ(cull.facing, nullptr);
}

TEST_F(InteractionCull, EveryVertexAndTriangleOfALongSurfaceGetsItsOwnBitsAndFacing) {
  // Eleven vertexes across and past a light box of +-100 (blocks of four and a tail), in a strip
  // of nine triangles of alternating winding.
  PointLightBoxAtTheEntity();
  light.worldLightOrigin = kyVec3(0, 0, 40);
  R_FreeStaticTriSurf(tri);
  tri = R_AllocStaticTriSurf();
  const int n = 11;
  R_AllocStaticTriSurfVerts(tri, n);
  R_AllocStaticTriSurfIndexes(tri, 3 * (n - 2));
  for (int i = 0; i < n; i++) {
    kyDrawVert v = {};
    v.position = kyVec3(-150.0f + 30.0f * static_cast<float>(i), (i % 3) * 99.95f - 99.95f, (i % 2) ? 120.0f : 5.0f);
    tri->verts[tri->numVerts++] = v;
  }
  for (int i = 0; i + 2 < n; i++) {
    const uint16_t a = static_cast<uint16_t>(i), b = static_cast<uint16_t>(i + 1), c = static_cast<uint16_t>(i + 2);
    for (uint16_t k : {a, (i % 2) ? c : b, (i % 2) ? b : c}) tri->indexes[tri->numIndexes++] = k;
  }
  R_BoundTriSurf(tri);
  R_ComputeSurfaceCullBits(&entity, tri, &light, cull);
  R_CalcInteractionFacing(&entity, tri, &light, cull);
  ASSERT_NE(cull.cullBits, nullptr);
  ASSERT_NE(cull.facing, nullptr);
  int outside = 0;
  for (int i = 0; i < n; i++) {
    int expected = 0;
    for (int k = 0; k < 6; k++) {
      if (cull.localClipPlanes[k].Distance(tri->verts[i].position) < 0.1f) expected |= 1 << k;
    }
    EXPECT_EQ(cull.cullBits[i], expected) << i;
    outside += expected != 0;
  }
  EXPECT_GT(outside, 3);
  int facing = 0;
  for (int t = 0; t < n - 2; t++) {
    const kyPlane& p = tri->facePlanes[t];
    EXPECT_EQ(cull.facing[t], p.Distance(kyVec3(0, 0, 40)) >= 0.0f ? 1 : 0) << t;
    facing += cull.facing[t];
  }
  EXPECT_GT(facing, 0);
  EXPECT_LT(facing, n - 2);
  EXPECT_EQ(cull.facing[n - 2], 1);
  R_FreeInteractionCullInfo(cull);
}

TEST_F(InteractionCull, CullBitsMarkVertexesOutsideOrNearEachLightPlane) {
  PointLightBoxAtTheEntity();

  // Wholly inside: the marker, no array.
  R_BoundTriSurf(tri);
  R_ComputeSurfaceCullBits(&entity, tri, &light, cull);
  EXPECT_EQ(cull.cullBits, reinterpret_cast<uint8_t*>(static_cast<intptr_t>(-1)));
  R_FreeInteractionCullInfo(cull);

  // One vertex past x = 100 and one within 0.1 of it: both carry the bit of the x <= 100 plane.
  tri->verts[1].position = kyVec3(150, 0, 0);
  tri->verts[2].position = kyVec3(99.95f, 0, 0);
  R_BoundTriSurf(tri);
  R_ComputeSurfaceCullBits(&entity, tri, &light, cull);
  ASSERT_NE(cull.cullBits, nullptr);
  EXPECT_EQ(cull.cullBits[0], 0);
  EXPECT_EQ(cull.cullBits[1], 1 << 2);
  EXPECT_EQ(cull.cullBits[2], 1 << 2);
  // The planes in the entity's space face into the light.
  EXPECT_GT(cull.localClipPlanes[2].Distance(kyVec3(0, 0, 0)), 0.0f);
  R_FreeInteractionCullInfo(cull);

  // An outside-areas light takes no per-vertex test.
  light.record.flags |= LIGHTFLAG_OUTSIDE_AREAS_ONLY;
  R_ComputeSurfaceCullBits(&entity, tri, &light, cull);
  EXPECT_EQ(cull.cullBits, reinterpret_cast<uint8_t*>(static_cast<intptr_t>(-1)));
  R_FreeInteractionCullInfo(cull);
}
