// Tests of patch surfaces: layouts, sampling, normals and both subdivisions.
#include "corelib/geometry/Surface_Patch.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/TestDoubles.h"

namespace {

// A 3 x 3 patch with positions from a function of the column and row.
template <typename F>
void Fill(kySurface_Patch& p, F pos) {
  p.SetSize(3, 3);
  for (int y = 0; y < 3; y++) {
    for (int x = 0; x < 3; x++) {
      kyDrawVert v;
      std::memset(&v, 0, sizeof(v));
      v.position = pos(x, y);
      p[x + y * 3] = v;
    }
  }
}

}  // namespace

TEST(SurfacePatch, LayoutMisuseIsFatal) {
  kySurface_Patch p(5, 5);
  EXPECT_THROW(p.Collapse(), kyTestFatalError);
  EXPECT_EQ(kyTestEnv::common.fatalErrors.back(), "kySurface_Patch::Collapse: patch not expanded");
  p.SetSize(3, 3);
  p.Expand();
  EXPECT_THROW(p.Expand(), kyTestFatalError);
  EXPECT_EQ(kyTestEnv::common.fatalErrors.back(), "kySurface_Patch::Expand: patch alread expanded");
  EXPECT_THROW(p.SetSize(0, 3), kyTestFatalError);
  EXPECT_EQ(kyTestEnv::common.fatalErrors.back(), "kySurface_Patch::SetSize: invalid patchWidth");
}

TEST(SurfacePatch, ExpandAndCollapseKeepEveryVertex) {
  kySurface_Patch p(5, 4);
  Fill(p, [](int x, int y) { return kyVec3(float(x), float(y), 0); });
  p.Expand();
  EXPECT_EQ(p.GetNumVertices(), 20);
  EXPECT_TRUE(p[2 + 1 * 5].position.Compare(kyVec3(2, 1, 0)));
  p.GrowExpanded(4, 9);
  EXPECT_TRUE(p[2 + 2 * 9].position.Compare(kyVec3(2, 2, 0)));
  p.Collapse();
  ASSERT_EQ(p.GetNumVertices(), 9);
  for (int i = 0; i < 9; i++) EXPECT_TRUE(p[i].position.Compare(kyVec3(float(i % 3), float(i / 3), 0))) << i;
}

TEST(SurfacePatch, SubdivideByCountSamplesTheCurves) {
  kySurface_Patch p(3, 3);
  // A bump: the centre control point is raised by 4, so the surface centre is raised by 1.
  Fill(p, [](int x, int y) { return kyVec3(float(x), float(y), (x == 1 && y == 1) ? 4.0f : 0.0f); });
  kySurface_Patch corners(3, 3);
  Fill(corners, [](int x, int y) { return kyVec3(float(x), float(y), 0); });
  corners.SubdivideByCount(1, 1);
  ASSERT_EQ(corners.GetWidth(), 2);
  EXPECT_EQ(corners.GetNumVertices(), 4);
  EXPECT_EQ(corners.GetNumIndexes(), 6);
  EXPECT_TRUE(corners[3].position.Compare(kyVec3(2, 2, 0)));

  p.SubdivideByCount(4, 2);
  ASSERT_EQ(p.GetWidth(), 5);
  ASSERT_EQ(p.GetHeight(), 3);
  EXPECT_EQ(p.GetNumIndexes(), 4 * 2 * 6);
  EXPECT_NEAR(p[2 + 1 * 5].position.z, 1.0f, 1e-5f);
  EXPECT_NEAR(p[1 + 1 * 5].position.z, 0.75f, 1e-5f);
}

TEST(SurfacePatch, FlatPatchCollapsesToTwoTriangles) {
  kySurface_Patch p(3, 3);
  Fill(p, [](int x, int y) { return kyVec3(float(x), float(y), 0); });
  p.SubdivideByTolerance(0.5f, 0.5f, 0, true);
  EXPECT_EQ(p.GetWidth(), 2);
  EXPECT_EQ(p.GetHeight(), 2);
  EXPECT_EQ(p.GetNumIndexes(), 6);
  // One identical normal for a planar grid.
  for (int i = 0; i < p.GetNumVertices(); i++) {
    EXPECT_TRUE(kySurface_Patch::UnpackNormal(p[i]).Compare(kySurface_Patch::UnpackNormal(p[0]), 1e-4f));
  }
  EXPECT_NEAR(kyMath::Fabs(kySurface_Patch::UnpackNormal(p[0]).z), 1.0f, 1e-4f);
}

TEST(SurfacePatch, CurvedPatchSplitsUntilWithinTolerance) {
  kySurface_Patch p(3, 3);
  Fill(p, [](int x, int y) { return kyVec3(float(x) * 10, float(y) * 10, x == 1 ? 20.0f : 0.0f); });
  p.SubdivideByTolerance(0.5f, 0.5f, 0, false);
  EXPECT_GT(p.GetWidth(), 3);
  // Every vertex lies on the surface, whose peak is at height 10.
  for (int i = 0; i < p.GetNumVertices(); i++) {
    EXPECT_LE(p[i].position.z, 10.0f + 1e-4f);
    EXPECT_GE(p[i].position.z, 0.0f);
  }
  // Rows are straight along y, so they all collapse to two.
  EXPECT_EQ(p.GetHeight(), 2);
  EXPECT_EQ(p.GetNumIndexes(), (p.GetWidth() - 1) * 6);
}

TEST(SurfacePatch, RemoveStraightColumnsByDeviation) {
  for (float dev : {0.19f, 0.21f}) {
    kySurface_Patch p(3, 3);
    Fill(p, [dev](int x, int y) { return kyVec3(float(x), float(y) * 5, x == 1 ? dev : 0.0f); });
    p.Expand();
    p.RemoveStraightColumnsAndRows();
    EXPECT_EQ(p.GetWidth(), dev < 0.2f ? 2 : 3) << dev;
  }
}

TEST(SurfacePatch, NormalsWithoutNeighboursAreZero) {
  kySurface_Patch p(3, 3);
  // Every vertex at the same place: no direction is good.
  Fill(p, [](int, int) { return kyVec3(1, 1, 1); });
  p.ComputeNormals();
  EXPECT_EQ(p[4].packedNormal[0], 0);
  EXPECT_EQ(p[4].packedNormal[1], 0);
  EXPECT_EQ(p[4].normalSign, 0);
}
