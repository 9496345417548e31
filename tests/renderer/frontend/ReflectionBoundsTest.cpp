// Precise device bounds of a draw surface: clip codes, facing, side-plane clipping.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "renderer/backend/DrawView.h"
#include "renderer/frontend/RenderMatrix.h"
#include "renderer/frontend/ReflectionBounds.h"
#include "renderer/trisurf/TriSurface.h"

namespace {

// A 90 x 90 degree view from the origin along +x, and a square of triangles in the plane x = 100.
class ReflectionBounds : public ::testing::Test {
protected:
  viewDef_t view;
  viewEntity_t space{};
  kyDrawVert verts[4];
  uint16_t indexes[6] = {0, 1, 2, 0, 2, 3};
  triSurface_t tri{};
  drawSurf_t surf;

  void SetUp() override {
    const kyMat3 identity(1, 0, 0, 0, 1, 0, 0, 0, 1);
    R_BuildViewMatrix(identity, kyVec3(0, 0, 0), view.worldEntity.modelViewMatrix);
    R_MakePerspectiveMatrix(-1, 1, -1, 1, 1, 1000, view.projectionMatrix);
    const float r = std::sqrt(0.5f);
    const kyVec3 normals[4] = {kyVec3(-r, -r, 0), kyVec3(-r, r, 0), kyVec3(-r, 0, -r), kyVec3(-r, 0, r)};
    for (int i = 0; i < 4; i++) view.frustum[i] = kyPlane(normals[i].x, normals[i].y, normals[i].z, 0.0f);
    view.numFrustumPlanes = 4;
    R_AxisToModelMatrix(identity, kyVec3(0, 0, 0), space.modelMatrix);
    memcpy(space.modelViewMatrix, view.worldEntity.modelViewMatrix, sizeof(space.modelViewMatrix));
    Square(kyVec3(100, 0, 0), 8);
    tri.verts = verts;
    tri.indexes = indexes;
    tri.numVerts = 4;
    tri.numIndexes = 6;
    surf.geo = &tri;
    surf.space = &space;
    R_SetCurrentView(&view);
  }
  void TearDown() override { R_SetCurrentView(nullptr); }
  // Facing the viewer at the origin.
  void Square(const kyVec3& centre, float half) {
    const float yz[4][2] = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
    for (int i = 0; i < 4; i++) {
      memset(&verts[i], 0, sizeof(kyDrawVert));
      verts[i].position = centre + kyVec3(0, yz[i][0], yz[i][1]);
    }
  }
};

}  // namespace

TEST_F(ReflectionBounds, AVisibleSquareGivesItsDeviceBounds) {
  kyBounds b;
  ASSERT_FALSE(R_PreciseSurfaceBounds(&surf, b));
  // Eye x is -y: the square spans +-8/100 across and up.
  EXPECT_NEAR(b[0].x, -0.08f, 1e-4f);
  EXPECT_NEAR(b[1].x, 0.08f, 1e-4f);
  EXPECT_NEAR(b[0].y, -0.08f, 1e-4f);
  EXPECT_NEAR(b[1].y, 0.08f, 1e-4f);
  kyVec3 device;
  R_WorldToDevice(kyVec3(100, 0, 0), &view, device);
  EXPECT_NEAR(b[0].z, device.z, 1e-4f);
}

TEST_F(ReflectionBounds, CulledWhollyToOneSideFacingAwayOrEmpty) {
  kyBounds b;
  Square(kyVec3(10, 50, 0), 2);  // left of the view: x <= -w for every vertex
  EXPECT_TRUE(R_PreciseSurfaceBounds(&surf, b));
  Square(kyVec3(100, 0, 0), 8);
  indexes[3] = 0, indexes[4] = 3, indexes[5] = 2;  // the second triangle faces away
  EXPECT_TRUE(R_PreciseSurfaceBounds(&surf, b));
  tri.numVerts = 0;
  EXPECT_TRUE(R_PreciseSurfaceBounds(&surf, b));
}

TEST_F(ReflectionBounds, ATriangleCutByASidePlaneGivesOnlyItsVisiblePart) {
  Square(kyVec3(100, -100, 0), 50);  // spans eye x from 50 to 150 at depth 100: half seen
  kyBounds b;
  ASSERT_FALSE(R_PreciseSurfaceBounds(&surf, b));
  EXPECT_NEAR(b[1].x, 1.0f, 1e-3f);
  EXPECT_NEAR(b[0].x, 0.5f, 1e-3f);
}
