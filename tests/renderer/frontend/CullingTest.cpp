// Visibility tests: boxes against plane sets, visible-distance windows and fades, screen
// rectangles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "renderer/backend/DrawView.h"
#include "renderer/frontend/Culling.h"
#include "renderer/frontend/FrontEndCVars.h"
#include "renderer/frontend/RenderMatrix.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/system/RenderSystemLocal.h"
#include "tests/renderer/frontend/FrontEndTestEnv.h"

namespace {

// Pins down the visibility helpers with geometry small enough to work out by hand, and compares
// forms of one test with each other where they must agree. A plane's positive side is the outside
// throughout, so a box is culled when it lies wholly on the positive side of at least one plane.
// The fixture supplies a view along +x with a 90 degree field of view; tests change its fields, or
// the cvars, just before the calls that depend on them. Steps inside a test therefore run in
// order: a cvar switched off near the end affects the checks after it.
class Culling : public ::testing::Test {
protected:
  kyFrontEndTestEnv env{&r_useCulling, &r_useMaxVisDist, &r_visDistMult, &r_visDistOfs, &r_useDepthBoundsTest,
                        &r_skipImposters};
  viewDef_t view;
  // Only the diagonal of the axis is written, so the identity rests on the other entries starting
  // at zero.
  Culling() {
    view.renderView.fovX = 90.0f;
    view.renderView.axis[0][0] = view.renderView.axis[1][1] = view.renderView.axis[2][2] = 1.0f;
  }
};

const kyBounds unitBox(kyVec3(-1, -1, -1), kyVec3(1, 1, 1));

kyMat3 RotationZ(float degrees) {
  // The factor is pi / 180. The first row is where local x goes: at 90 degrees it is (0, 1, 0), so
  // +x turns to +y.
  const float r = degrees * 0.017453292f, c = std::cos(r), s = std::sin(r);
  return kyMat3(c, s, 0, -s, c, 0, 0, 0, 1);
}
kyMat3 RotationX(float degrees) {
  const float r = degrees * 0.017453292f, c = std::cos(r), s = std::sin(r);
  return kyMat3(1, 0, 0, 0, c, s, 0, -s, c);
}

}  // namespace

TEST(ScreenRect, ClearAddPointUnionIntersectArea) {
  kyScreenRect r;
  r.Clear();
  EXPECT_TRUE(r.IsEmpty());
  EXPECT_EQ(r.GetArea(), 0);
  // Coordinates are cut to whole pixels, 10.7 to 10. One point gives equal edges: the rectangle is
  // not empty, yet its area is 0, because the area multiplies the edge differences.
  r.AddPoint(10.7f, 20.2f);
  EXPECT_EQ(r.x1, 10);
  EXPECT_EQ(r.x2, 10);
  EXPECT_EQ(r.y1, 20);
  EXPECT_EQ(r.y2, 20);
  EXPECT_FALSE(r.IsEmpty());
  EXPECT_EQ(r.GetArea(), 0);
  r.AddPoint(14.0f, 25.9f);
  EXPECT_EQ(r.GetArea(), 4 * 5);
  r.Expand();
  EXPECT_EQ(r.x1, 9);
  EXPECT_EQ(r.y2, 26);

  kyScreenRect u;
  u.Clear();
  // A cleared rectangle must act as the neutral element of a union, giving back the other
  // operand's edges unchanged.
  u.Union(r);
  EXPECT_EQ(u.x1, r.x1);
  EXPECT_EQ(u.y1, r.y1);
  EXPECT_EQ(u.x2, r.x2);
  EXPECT_EQ(u.y2, r.y2);
  kyScreenRect far = {100, 100, 120, 120, 0.0f, 1.0f};
  u.Intersect(far);
  // The x ranges 9..15 and 100..120 do not meet. Taking the larger minimum and smaller maximum
  // leaves -85 by -74, whose plain product is a positive 6290, so the area needs the empty case
  // handled.
  EXPECT_TRUE(u.IsEmpty());
  EXPECT_EQ(u.GetArea(), 0);
}

TEST_F(Culling, ABoxWhollyBehindOnePlaneIsCulledInAnyOrientation) {
  // The plane x = 10 facing +x: a box centred at x = 12 lies wholly outside however it turns
  // (its corners reach at most sqrt(3) from its centre); one centred at 10.5 straddles.
  const kyPlane plane(1, 0, 0, -10);
  struct Case {
    const char* what;
    kyMat3 axis;
  };
  // The box's reach along x is the sum of its axes' absolute x components: 1 for the identity,
  // 1.366 at 30 degrees about z, 1.414 at 45. A centre 2 past the plane clears them all, and one
  // 0.5 past clears none.
  const Case cases[] = {{"identity", kyMat3(1, 0, 0, 0, 1, 0, 0, 0, 1)},
                        {"30 about z", RotationZ(30)},
                        {"45 about z", RotationZ(45)},
                        {"60 about x", RotationX(60)},
                        {"45 about z then x", RotationZ(45) * RotationX(45)}};
  for (const Case& c : cases) {
    float m[16];
    R_AxisToModelMatrix(c.axis, kyVec3(12, 0, 0), m);
    EXPECT_TRUE(R_CullLocalBox(unitBox, m, 1, &plane)) << c.what;
    EXPECT_TRUE(R_CullOrientedBox(unitBox, c.axis, kyVec3(12, 0, 0), 1, &plane)) << c.what;
    // Classification answers 1 for outside, 0 for crossing and -1 for inside, so 1 has to go with
    // a culled box.
    EXPECT_EQ(R_ClassifyLocalBox(unitBox, m, 1, &plane), 1) << c.what;
    R_AxisToModelMatrix(c.axis, kyVec3(10.5f, 0, 0), m);
    EXPECT_FALSE(R_CullLocalBox(unitBox, m, 1, &plane)) << c.what;
    EXPECT_FALSE(R_CullOrientedBox(unitBox, c.axis, kyVec3(10.5f, 0, 0), 1, &plane)) << c.what;
    EXPECT_EQ(R_ClassifyLocalBox(unitBox, m, 1, &plane), 0) << c.what;
  }
  // A box outside by more than its half-extent but inside its sphere's reach is still culled by
  // the box test: the unit box at x = 11.2 (radius 1.73).
  EXPECT_TRUE(R_CullWorldBox(kyBounds(kyVec3(10.2f, -1, -1), kyVec3(12.2f, 1, 1)), 1, &plane));
}

TEST_F(Culling, ABoxAwayFromItsOriginIsPlacedWhereTheMatrixTurnsIt) {
  // Centred 10 along the local x axis, turned 90 degrees about z: the box lies about (0, 10, 0).
  const kyBounds box(kyVec3(9, -1, -1), kyVec3(11, 1, 1));
  float m[16];
  R_AxisToModelMatrix(RotationZ(90), kyVec3(0, 0, 0), m);
  // After the turn the box spans y 9..11 and x -1..1. Left unturned it would span x 9..11, and the
  // answers for pastY5 and pastX5 would swap.
  const kyPlane pastY5(0, 1, 0, -5), pastX5(1, 0, 0, -5), pastY15(0, 1, 0, -15);
  EXPECT_TRUE(R_CullLocalBox(box, m, 1, &pastY5));
  EXPECT_EQ(R_ClassifyLocalBox(box, m, 1, &pastY5), 1);
  EXPECT_FALSE(R_CullLocalBox(box, m, 1, &pastX5));
  EXPECT_EQ(R_ClassifyLocalBox(box, m, 1, &pastY15), -1);
  kyVec3 p(10, 0, 0);
  // Source and destination are one object, so the result is right only if the inputs are read
  // before they are overwritten.
  R_LocalPointToGlobal(m, p, p);  // in place
  EXPECT_NEAR(p.x, 0.0f, 1e-4f);
  EXPECT_NEAR(p.y, 10.0f, 1e-4f);
  R_LocalVectorToGlobal(m, p, p);
  EXPECT_NEAR(p.x, -10.0f, 1e-4f);
  EXPECT_NEAR(p.y, 0.0f, 1e-4f);
}

TEST_F(Culling, CullingOffAndInvertedBoundsNeverCull) {
  const kyPlane plane(1, 0, 0, -10);
  float m[16];
  R_AxisToModelMatrix(kyMat3(1, 0, 0, 0, 1, 0, 0, 0, 1), kyVec3(100, 0, 0), m);
  // Minimum x is 1 and maximum x is -1. Placed at x = 100 it is far past the plane, yet inverted
  // bounds must be kept and classified as crossing.
  const kyBounds inverted(kyVec3(1, -1, -1), kyVec3(-1, 1, 1));
  EXPECT_FALSE(R_CullLocalBox(inverted, m, 1, &plane));
  EXPECT_EQ(R_ClassifyLocalBox(inverted, m, 1, &plane), 0);
  for (const char* value : {"1", "2"}) {
    r_useCulling.SetString(value);
    EXPECT_TRUE(R_CullLocalBox(unitBox, m, 1, &plane)) << value;
  }
  r_useCulling.SetInteger(0);
  EXPECT_FALSE(R_CullLocalBox(unitBox, m, 1, &plane));
  EXPECT_FALSE(R_CullWorldBox(kyBounds(kyVec3(50, 0, 0), kyVec3(60, 1, 1)), 1, &plane));
  // With culling off the answer is 0, not -1: the box is not claimed to be inside.
  EXPECT_EQ(R_ClassifyLocalBox(unitBox, m, 1, &plane), 0);
}

TEST_F(Culling, TheBatchedFormAnswersAsTheOneBoxFormForEveryBox) {
  // Boxes of every size around the planes of a turned frustum, among them boxes touching a plane,
  // a box reaching past a plane by less than its sphere, inverted boxes and a count that leaves
  // three boxes over after the groups of four.
  const kyPlane planes[6] = {kyPlane(-0.7071f, 0.7071f, 0, 0), kyPlane(-0.7071f, -0.7071f, 0, 0),
                             kyPlane(-0.7071f, 0, 0.7071f, 0), kyPlane(-0.7071f, 0, -0.7071f, 0),
                             kyPlane(-1, 0, 0, 1),               kyPlane(1, 0, 0, -300)};
  float m[16];
  R_AxisToModelMatrix(RotationZ(25) * RotationX(10), kyVec3(30, -20, 5), m);
  std::vector<kyBounds> boxes;
  uint32_t seed = 3;
  auto next = [&seed] {
    // The fixed seed repeats the sequence in each run, and unsigned overflow wraps by definition.
    // Dropping 8 bits leaves 24, which a float holds exactly, so the result lies in 0 up to but
    // not including 1.
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / static_cast<float>(1 << 24);
  };
  for (int i = 0; i < 4001; i++) {
    const kyVec3 lo(next() * 800 - 400, next() * 800 - 400, next() * 800 - 400);
    const kyVec3 size(next() * 60, next() * 60, next() * 60);
    // Swapping the corners of each 97th box, starting with the first, mixes inverted bounds in
    // among ordinary ones.
    boxes.push_back(i % 97 == 0 ? kyBounds(lo + size, lo) : kyBounds(lo, lo + size));
  }
  boxes.push_back(kyBounds(kyVec3(299, -1, -1), kyVec3(300, 1, 1)));  // touches x = 300 after placing
  boxes.push_back(kyBounds(kyVec3(-1, -1, -1), kyVec3(1, 1, 1)));
  boxes.push_back(kyBounds(kyVec3(1, 0, 0), kyVec3(-1, 0, 0)));
  int culledCount = 0;
  for (const char* mode : {"2", "1", "0"}) {
    r_useCulling.SetString(mode);
    for (int numPlanes : {6, 1}) {
      // The fill value 7 is neither answer, so an entry the batch leaves unwritten fails the
      // comparison.
      std::vector<uint8_t> culled(boxes.size(), 7);
      R_CullLocalBoxes(boxes.data(), static_cast<int>(boxes.size()), m, numPlanes, planes, culled.data());
      for (size_t i = 0; i < boxes.size(); i++) {
        ASSERT_EQ(culled[i], R_CullLocalBox(boxes[i], m, numPlanes, planes) ? 1 : 0)
            << "box " << i << ", r_useCulling " << mode << ", " << numPlanes << " planes";
        culledCount += culled[i];
      }
    }
  }
  // The sum runs over six passes. Without this check the two forms could agree merely because
  // neither culled anything.
  EXPECT_GT(culledCount, 2000) << "the boxes exercise both answers";
  uint8_t untouched = 9;
  R_CullLocalBoxes(boxes.data(), 0, m, 6, planes, &untouched);
  EXPECT_EQ(untouched, 9);
}

TEST_F(Culling, ClassifyGivesInsideCrossingAndOutside) {
  // The slab |x| <= 10 as two outward planes.
  const kyPlane planes[2] = {kyPlane(1, 0, 0, -10), kyPlane(-1, 0, 0, -10)};
  struct Case {
    float x;
    int expected;
  };
  // Turned 20 degrees, the half-extent 0.5 reaches 0.64 along x. So 8.5 ends at 9.14, inside; 9.5
  // ends at 10.14, crossing; 12 starts at 11.36, outside. Being outside one of the two planes is
  // enough.
  const Case cases[] = {{0, -1}, {8.5f, -1}, {9.5f, 0}, {-10, 0}, {12, 1}, {-12, 1}};
  for (const Case& c : cases) {
    float m[16];
    R_AxisToModelMatrix(RotationZ(20), kyVec3(c.x, 0, 0), m);
    EXPECT_EQ(R_ClassifyLocalBox(kyBounds(kyVec3(-0.5f, -0.5f, -0.5f), kyVec3(0.5f, 0.5f, 0.5f)), m, 2, planes),
              c.expected)
        << c.x;
  }
}

TEST_F(Culling, BoxesOutsideTheViewBoundsAreCulledOnceTheyAreSet) {
  const kyMat3 axis(1, 0, 0, 0, 1, 0, 0, 0, 1);
  // With no frustum planes, the view bounds alone decide the answers below.
  view.numFrustumPlanes = 0;
  EXPECT_FALSE(R_CullBoxToView(unitBox, axis, kyVec3(500, 0, 0), &view));  // no view bounds yet
  view.viewBounds = kyBounds(kyVec3(-100, -100, -100), kyVec3(100, 100, 100));
  EXPECT_TRUE(R_CullBoxToView(unitBox, axis, kyVec3(500, 0, 0), &view));
  // The box spans x 99.5..101.5 and still overlaps the bounds, which end at 100.
  EXPECT_FALSE(R_CullBoxToView(unitBox, axis, kyVec3(100.5f, 0, 0), &view));
}

TEST_F(Culling, VisibleDistanceWindowScalesWithTheFieldOfView) {
  struct Case {
    float fovX, distance;
    bool visible;
  };
  // The limit grows by the ratio of the angles: 1000 * 90 / 45 = 2000. A ratio of tangents would
  // give about 2414 and let 2001 through.
  const Case cases[] = {{90, 999, true}, {90, 1001, false}, {45, 1001, true}, {45, 1999, true}, {45, 2001, false}};
  for (const Case& c : cases) {
    view.renderView.fovX = c.fovX;
    EXPECT_EQ(R_PointInVisibleRange(kyVec3(c.distance, 0, 0), 1000, 0, &view), c.visible) << c.fovX << " " << c.distance;
  }
  EXPECT_TRUE(R_PointInVisibleRange(kyVec3(1e6f, 0, 0), 0, 0, &view));  // no maximum
  EXPECT_TRUE(R_PointInVisibleRange(kyVec3(1e6f, 0, 0), 1000, 0, nullptr));
  view.renderView.fovX = 90;
  EXPECT_FALSE(R_PointInVisibleRange(kyVec3(100, 0, 0), 1000, 200, &view));  // nearer than the minimum
  r_useMaxVisDist.SetInteger(0);
  // Switching the cvar off does not make everything visible: with a minimum of 200, even a
  // distance of 500, well within the window, is refused.
  EXPECT_FALSE(R_PointInVisibleRange(kyVec3(500, 0, 0), 1000, 200, &view));
}

TEST_F(Culling, DistanceFadeOverTheWindow) {
  struct Case {
    int minimum, maximum;
    float distance, fade;
  };
  // Without a minimum the fade falls linearly from the eye to the maximum. With one it peaks
  // mid-window and reaches 0 at both ends: for 200..1000 the peak is 600, and 400 gives 200 / 400
  // = 0.5.
  const Case cases[] = {
      {0, 1000, 0, 1.0f},    {0, 1000, 500, 0.5f},   {0, 1000, 1001, 0.0f}, {200, 1000, 600, 1.0f},
      {200, 1000, 400, 0.5f}, {200, 1000, 800, 0.5f}, {200, 1000, 199, 0.0f},
      // A window of zero width: wholly opaque inside it, invisible outside.
      {500, 500, 500, 1.0f}, {500, 500, 501, 0.0f}, {500, 500, 499, 0.0f},
  };
  for (const Case& c : cases) {
    float distance = -1;
    const float fade = R_ComputeDistanceFade(kyVec3(0, c.distance, 0), c.maximum, c.minimum, &view, &distance);
    // A zero-width window invites 0 / 0, hence the explicit NaN check.
    EXPECT_FALSE(std::isnan(fade));
    EXPECT_NEAR(fade, c.fade, 1e-5f) << c.minimum << " " << c.maximum << " " << c.distance;
    EXPECT_FLOAT_EQ(distance, c.distance);
  }
  EXPECT_EQ(R_ComputeDistanceFade(kyVec3(5000, 0, 0), 0, 0, &view), 1.0f);
  r_useMaxVisDist.SetInteger(0);
  EXPECT_EQ(R_ComputeDistanceFade(kyVec3(500, 0, 0), 1000, 200, &view), 0.0f);
}

TEST_F(Culling, ProjectedSizeFade) {
  view.projectionMatrix[0] = 1.0f;
  const int savedWidth = renderSystemLocal.GetScreenWidth(), savedHeight = renderSystemLocal.GetScreenHeight();
  // The expected numbers need a width of 640. The render system is shared between tests, so its
  // former size is put back afterwards.
  renderSystemLocal.RestoreFrameSize(640, 480);
  // A sphere of radius 1 at distance 100 spans s = 640 / 100 pixels, area 2 pi s^2.
  const float a = 6.2831855f * 6.4f * 6.4f;
  float size = 0;
  EXPECT_EQ(R_ProjectedSizeFade(kyVec3(100, 0, 0), 1, a - 1, 10, &view, &size), 1.0f);
  EXPECT_NEAR(size, a, a * 1e-5f);
  // The size falls 5 short of the threshold with a fade range of 10, giving 1 - 5 / 10. Being 20
  // short, as below, exceeds the range and gives 0.
  EXPECT_NEAR(R_ProjectedSizeFade(kyVec3(100, 0, 0), 1, a + 5, 10, &view), 0.5f, 1e-3f);
  EXPECT_EQ(R_ProjectedSizeFade(kyVec3(100, 0, 0), 1, a + 20, 10, &view), 0.0f);
  // The range alone would give about 0.9 here, 1 short out of 10, so the 0 comes from the
  // tiny-size cutoff.
  EXPECT_EQ(R_ProjectedSizeFade(kyVec3(1e9f, 0, 0), 1, 1, 10, &view), 0.0f);  // below a thousandth of a pixel
  renderSystemLocal.RestoreFrameSize(savedWidth, savedHeight);
  EXPECT_EQ(R_ProjectedSizeFade(kyVec3(0.001f, 0, 0), 1, 1e9f, 10, &view), 1.0f);  // at the eye
  r_useMaxVisDist.SetInteger(0);
  // Here switching the cvar off means full opacity, unlike the distance fade with a minimum, which
  // gives 0.
  EXPECT_EQ(R_ProjectedSizeFade(kyVec3(1e6f, 0, 0), 1, 1e9f, 10, &view), 1.0f);
}

TEST_F(Culling, ScreenRectFromProjectionBounds) {
  view.viewport = kyScreenRect{0, 0, 640, 480, 0.0f, 1.0f};
  R_MakePerspectiveMatrix(-1, 1, -1, 1, 1, 100, view.projectionMatrix);
  // Lateral y runs from +1 at the left edge to -1 at the right; z from -1 at the bottom.
  const kyBounds projection(kyVec3(2, -0.5f, -1), kyVec3(10, 0.5f, 0));
  r_useDepthBoundsTest.SetBool(false);
  kyScreenRect r = R_ScreenRectFromProjectionBounds(projection, &view);
  EXPECT_EQ(r.x1, 160);
  EXPECT_EQ(r.x2, 480);
  EXPECT_EQ(r.y1, 0);
  EXPECT_EQ(r.y2, 240);
  EXPECT_EQ(r.zmin, 0.0f);
  EXPECT_EQ(r.zmax, 1.0f);
  r_useDepthBoundsTest.SetBool(true);
  r = R_ScreenRectFromProjectionBounds(projection, &view);
  // Depth along the view is negative in eye space, so the bounds 2 and 10 are projected as -2 and
  // -10. With the cvar off, the full 0..1 range is given instead.
  EXPECT_FLOAT_EQ(r.zmin, R_ProjectDepth(-2, &view));
  EXPECT_FLOAT_EQ(r.zmax, R_ProjectDepth(-10, &view));
  EXPECT_LT(r.zmin, r.zmax);
}
