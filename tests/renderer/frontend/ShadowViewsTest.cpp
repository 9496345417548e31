// Shadow-map focus points of a view and the two fits of a shadow view: the uniform box and the
// light-space perspective warp with its fall-back for degenerate light space.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "corelib/geometry/Bounds.h"
#include "corelib/geometry/Winding.h"
#include "renderer/backend/DrawView.h"
#include "renderer/frontend/FrameMemory.h"
#include "renderer/frontend/MainView.h"
#include "renderer/frontend/RenderMatrix.h"
#include "renderer/frontend/ShadowViews.h"
#include "renderer/system/RenderCVars.h"
#include "tests/renderer/frontend/FrontEndTestEnv.h"

extern kyCVar r_skipShadowviews, sm_clipfrustum, sm_boundsExpand, r_lispflipx, r_lispflipz, r_lispAlternateOrigin,
    r_lispAngle, r_lispAlternateZfar, r_lispCorrectForViewAngle, r_lispDebugFrustum, r_lispUseBodyVector;

namespace {

bool AllFinite(const shadowView_t& v) {
  const float* f = v.origin;
  for (size_t i = 0; i < sizeof(v) / sizeof(float); i++) {
    if (!std::isfinite(f[i])) return false;
  }
  return true;
}

kyBounds BoundsOf(const kyList<kyVec3>& points) {
  kyBounds b(kyVec3(1e30f, 1e30f, 1e30f), kyVec3(-1e30f, -1e30f, -1e30f));
  for (int i = 0; i < points.Num(); i++) b.AddPoint(points[i]);
  return b;
}

class ShadowViews : public ::testing::Test {
protected:
  void SetUp() override {
    renderView_t& r = view.renderView;
    r.width = r.height = 480;
    r.fovX = r.fovY = 90.0f;
    r.axis[0][0] = r.axis[1][1] = r.axis[2][2] = 1.0f;
    view.viewport = kyScreenRect{0, 0, 479, 479, 0, 1};
    R_SetupViewFrustum(&view);
    R_SetCurrentView(&view);
  }
  void TearDown() override { R_SetCurrentView(nullptr); }
  kyFrontEndTestEnv env{&r_skipShadowviews, &sm_clipfrustum,        &sm_boundsExpand,
                        &r_lispflipx,       &r_lispflipz,           &r_lispAlternateOrigin,
                        &r_lispAngle,       &r_lispAlternateZfar,   &r_lispCorrectForViewAngle,
                        &r_lispDebugFrustum, &r_lispUseBodyVector,  &r_znear};
  viewDef_t view;
  const kyBounds receivers = kyBounds(kyVec3(50, -20, -20), kyVec3(90, 20, 20));
};

}  // namespace

TEST_F(ShadowViews, TheSliceCornersAloneUnlessClippedToTheReceivers) {
  kyList<kyVec3> points;
  R_GatherShadowFocusPoints(10.0f, 100.0f, kyBounds(kyVec3(1e30f, 1e30f, 1e30f), kyVec3(-1e30f, -1e30f, -1e30f)),
                            kyVec3(0, 0, -1), points);
  // With sm_clipfrustum off the slice's six faces give their four corners each; empty receiver
  // bounds cut away every face of the receivers' part.
  ASSERT_EQ(points.Num(), 24);
  const kyBounds slice = BoundsOf(points);
  EXPECT_NEAR(slice[0].x, 10.0f, 0.2f);
  EXPECT_NEAR(slice[1].x, 100.0f, 0.2f);
  EXPECT_NEAR(slice[1].y, 100.0f, 0.2f);

  // Receivers inside the slice, lit from above: the receivers' faces along the light add what of
  // them lies in line with the slice; clipped, the slice itself shrinks to the receivers.
  R_GatherShadowFocusPoints(10.0f, 100.0f, receivers, kyVec3(0, 0, -1), points);
  EXPECT_GT(points.Num(), 24);
  EXPECT_NEAR(BoundsOf(points)[1].x, 100.0f, 0.2f) << "the slice's own corners are kept";
  sm_clipfrustum.SetBool(true);
  R_GatherShadowFocusPoints(10.0f, 100.0f, receivers, kyVec3(0, 0, -1), points);
  const kyBounds clipped = BoundsOf(points);
  EXPECT_NEAR(clipped[0].x, 50.0f, 0.2f);
  EXPECT_NEAR(clipped[1].x, 90.0f, 0.2f);
  EXPECT_NEAR(clipped[1].z, 20.0f, 0.2f);
}

TEST_F(ShadowViews, ALightWithoutDirectionSkipsItsEdgePlanes) {
  kyList<kyVec3> points;
  R_GatherShadowFocusPoints(10.0f, 100.0f, receivers, kyVec3(0, 0, 0), points);
  ASSERT_GT(points.Num(), 24);
  for (int i = 0; i < points.Num(); i++) {
    ASSERT_TRUE(std::isfinite(points[i].x) && std::isfinite(points[i].y) && std::isfinite(points[i].z)) << i;
  }
  // Every face of the receivers passes the facing test and, without edge planes, adds its corners.
  EXPECT_EQ(points.Num(), 24 + 6 * 6 * 4);
}

TEST_F(ShadowViews, SkippedShadowViewsKeepTheLastPoints) {
  shadowFocusPoints.Clear();
  shadowFocusPoints.Append(kyVec3(1, 2, 3));
  r_skipShadowviews.SetBool(true);
  R_AddShadowViews(&view);
  ASSERT_EQ(shadowFocusPoints.Num(), 1);
  EXPECT_EQ(shadowFocusPoints[0], kyVec3(1, 2, 3));
  shadowFocusPoints.Clear();
}

TEST_F(ShadowViews, TheUniformFitOfOnePointIsABoxOfTheExpansion) {
  kyList<kyVec3> points;
  points.Append(kyVec3(10, 20, 30));
  shadowView_t out;
  const kyVec3 L(0, 0, -1);
  R_FitUniformShadowView(L, view.renderView, points, out);
  // Centred on the point, 2 x 100 on every side: the ortho scale 2 / 200.
  EXPECT_NEAR(out.origin[0], 10.0f, 1e-4f);
  EXPECT_NEAR(out.origin[1], 20.0f, 1e-4f);
  EXPECT_NEAR(out.origin[2], 30.0f, 1e-4f);
  kyMat3 axis;
  R_ShadowAxisFromLight(L, view.renderView, axis);
  EXPECT_EQ(axis[1], L);
  float box[16], turn[16], want[16];
  R_MakeOrthoMatrix(-100, -100, -100, 100, 100, 100, box);
  R_MakeRotationX(-90.0f, turn);
  R_MatrixMultiply(box, turn, want);
  for (int i = 0; i < 16; i++) EXPECT_NEAR(out.projectionMatrix[i], want[i], 1e-6f) << i;
  for (int k = 0; k < 3; k++) {
    EXPECT_FLOAT_EQ(out.axis[0][k], -axis[2][k]);
    EXPECT_FLOAT_EQ(out.axis[1][k], -axis[0][k]);
    EXPECT_FLOAT_EQ(out.axis[2][k], axis[1][k]);
  }
}

TEST_F(ShadowViews, TheLightSpacePerspectiveFitAndItsFallBacks) {
  // The receivers' eight corners.
  kyList<kyVec3> points;
  kyVec3 corners[8];
  receivers.ToPoints(corners);
  for (const kyVec3& p : corners) points.Append(p);
  const kyVec3 L(0, 0.6f, -0.8f);
  shadowView_t out;
  R_FitLightSpacePerspectiveShadowView(L, 10.0f, 100.0f, view.renderView, points, out);
  ASSERT_TRUE(AllFinite(out));
  // The default rows: light space from the body vector B (the points' offsets from the eye
  // summed), X = B x L, Y = X x L, Z = Y x L; the output rows (-Y, -Z, L).
  const kyVec3 B(1, 0, 0);
  kyVec3 X = B.Cross(L);
  X.Normalize();
  kyVec3 Y = X.Cross(L);
  Y.Normalize();
  kyVec3 Z = Y.Cross(L);
  Z.Normalize();
  for (int k = 0; k < 3; k++) {
    EXPECT_NEAR(out.axis[0][k], -Y[k], 1e-5f) << k;
    EXPECT_NEAR(out.axis[1][k], -Z[k], 1e-5f) << k;
    EXPECT_NEAR(out.axis[2][k], L[k], 1e-5f) << k;
  }

  // The debug frustum ignores the points: the same projection for other points.
  r_lispDebugFrustum.SetInteger(1);
  shadowView_t a, b;
  R_FitLightSpacePerspectiveShadowView(L, 10.0f, 100.0f, view.renderView, points, a);
  kyList<kyVec3> far;
  far.Append(kyVec3(500, 300, -100));
  far.Append(kyVec3(900, -300, 100));
  R_FitLightSpacePerspectiveShadowView(L, 10.0f, 100.0f, view.renderView, far, b);
  for (int i = 0; i < 16; i++) EXPECT_FLOAT_EQ(a.projectionMatrix[i], b.projectionMatrix[i]) << i;
  r_lispDebugFrustum.SetInteger(0);

  // Light along the body vector, or along the view direction with the angle correction: the
  // uniform fit of the same points, never an infinite or undefined view.
  shadowView_t uniform, degenerate;
  const kyVec3 body(1, 0, 0);
  R_FitUniformShadowView(body, view.renderView, points, uniform);
  R_LightSpacePerspectiveShadowView(body, kyVec3(0, 1, 0), body, kyVec3(0, 0, 0), 10.0f, 100.0f, view.renderView,
                                    points, degenerate);
  ASSERT_TRUE(AllFinite(degenerate));
  for (int i = 0; i < 16; i++) EXPECT_FLOAT_EQ(degenerate.projectionMatrix[i], uniform.projectionMatrix[i]) << i;
  const kyVec3 alongView(1, 0, 0);
  R_FitUniformShadowView(alongView, view.renderView, points, uniform);
  R_LightSpacePerspectiveShadowView(alongView, alongView, kyVec3(0, 0, 1), kyVec3(0, 0, 0), 10.0f, 100.0f,
                                    view.renderView, points, degenerate);
  ASSERT_TRUE(AllFinite(degenerate));
  for (int k = 0; k < 3; k++) EXPECT_FLOAT_EQ(degenerate.origin[k], uniform.origin[k]);
}
