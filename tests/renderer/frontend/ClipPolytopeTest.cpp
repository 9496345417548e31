// Convex polytopes in homogeneous coordinates: the cube template, planes through points at
// infinity, extrusions away from a point, segment clipping and the interaction scissor with its
// debug drawing.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "corelib/geometry/Bounds.h"
#include "renderer/backend/DrawView.h"
#include "renderer/frontend/ClipPolytope.h"
#include "renderer/frontend/FrameMemory.h"
#include "renderer/frontend/MainView.h"
#include "renderer/frontend/RenderMatrix.h"
#include "renderer/frontend/ViewLights.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/trisurf/TriSurface.h"
#include "renderer/world/LightDefData.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/renderer/frontend/FrontEndTestEnv.h"

namespace {

struct DebugWorld : kyRenderWorldLocal {
  void DebugLine(const kyVec4& color, const kyVec3& start, const kyVec3& end, int, bool) override {
    lines.push_back({color, start, end});
  }
  void DebugScreenRect(const kyVec4& color, const kyScreenRect& rect, const viewDef_t*) override {
    rects.push_back({color, rect});
  }
  struct line_t {
    kyVec4 color;
    kyVec3 start, end;
  };
  struct rect_t {
    kyVec4 color;
    kyScreenRect rect;
  };
  std::vector<line_t> lines;
  std::vector<rect_t> rects;
  int Count(const kyVec4& color) const {
    int n = 0;
    for (const line_t& l : lines) n += l.color == color;
    return n;
  }
};

int PolysSeenFrom(const clipPolytope_t& p, const clipVec4_t& point) {
  int n = 0;
  for (int i = 0; i < p.numPolys; i++) {
    const clipVec4_t& pl = p.polys[i].plane;
    n += pl.x * point.x + pl.y * point.y + pl.z * point.z + pl.w * point.w > 0.0f;
  }
  return n;
}

}  // namespace

TEST(ClipPolytope, TheBoxHasTwelveEdgesFourNeighboursAFaceAndOutwardPlanes) {
  clipPolytope_t box = R_PolytopeFromBounds(kyBounds(kyVec3(-1, -2, -3), kyVec3(4, 5, 6)));
  EXPECT_EQ(box.numVerts, 8);
  EXPECT_EQ(box.numPolys, 6);
  EXPECT_EQ(box.numEdges, 12);
  for (int i = 0; i < box.numPolys; i++) {
    for (int k = 0; k < 4; k++) EXPECT_GE(box.polys[i].neighbours[k], 0) << i << " " << k;
    EXPECT_EQ(box.polys[i].numNeighbours, 4);
  }
  // Each plane has the box's centre behind it and lies on the box's face.
  const clipVec4_t centre{1.5f, 1.5f, 1.5f, 1.0f};
  EXPECT_EQ(PolysSeenFrom(box, centre), 0);
  EXPECT_NEAR(box.polys[0].plane.z, 1.0f, 1e-6f);
  EXPECT_NEAR(box.polys[0].plane.w, -6.0f, 1e-5f);
  EXPECT_EQ(PolysSeenFrom(box, clipVec4_t{10, 1, 1, 1}), 1);
}

TEST(ClipPolytope, PlanesThroughPointsAtInfinity) {
  clipVec4_t plane{9, 9, 9, 9};
  // Two finite points and a direction: the plane z = 2 holds them all.
  EXPECT_TRUE(R_PlaneFromHomogeneousPoints({0, 0, 2, 1}, {1, 0, 2, 1}, {0, 1, 0, 0}, plane));
  EXPECT_NEAR(plane.z, 1.0f, 1e-6f);
  EXPECT_NEAR(plane.w, -2.0f, 1e-6f);
  // The first finite point is the reference whichever place it holds.
  clipVec4_t rotated{};
  EXPECT_TRUE(R_PlaneFromHomogeneousPoints({0, 1, 0, 0}, {0, 0, 2, 1}, {1, 0, 2, 1}, rotated));
  EXPECT_NEAR(rotated.z, 1.0f, 1e-6f);
  EXPECT_NEAR(rotated.w, -2.0f, 1e-6f);
  const clipVec4_t before = plane;
  EXPECT_FALSE(R_PlaneFromHomogeneousPoints({1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, plane));
  EXPECT_EQ(plane.w, before.w) << "nothing written";
}

TEST(ClipPolytope, ExtrusionsFromACornerAndFromInside) {
  const clipPolytope_t box = R_PolytopeFromBounds(kyBounds(kyVec3(0, 0, 0), kyVec3(10, 10, 10)));
  // A point beyond a corner sees three faces: they and six side quads, 15 edges.
  const clipPolytope_t corner = R_ExtrudePolytopeFromPoint(box, clipVec4_t{20, 20, 20, 1});
  EXPECT_EQ(corner.numPolys, 9);
  EXPECT_EQ(corner.numEdges, 15);
  EXPECT_EQ(corner.numVerts, 16);
  EXPECT_EQ(corner.verts[8 + 6].w, 0.0f) << "the far corner pushed to infinity";
  // A point inside the shadow is inside every plane; the point itself and the box's near side
  // are not.
  EXPECT_EQ(PolysSeenFrom(corner, clipVec4_t{-5, -5, -5, 1}), 0);
  EXPECT_GT(PolysSeenFrom(corner, clipVec4_t{20, 20, 20, 1}), 0);
  EXPECT_GT(PolysSeenFrom(corner, clipVec4_t{12, 5, 5, 1}), 0);
  // The cached topology serves a second point with the same code.
  const clipPolytope_t again = R_ExtrudePolytopeFromPoint(box, clipVec4_t{30, 40, 15, 1});
  EXPECT_EQ(again.numPolys, 9);
  EXPECT_EQ(PolysSeenFrom(again, clipVec4_t{-5, -5, -5, 1}), 0);

  // One face seen: that face and four sides.
  EXPECT_EQ(R_ExtrudePolytopeFromPoint(box, clipVec4_t{5, 5, 30, 1}).numPolys, 5);
  const clipPolytope_t inside = R_ExtrudePolytopeFromPoint(box, clipVec4_t{5, 5, 5, 1});
  EXPECT_EQ(inside.numPolys, 0);
  EXPECT_EQ(inside.numEdges, 0);
}

TEST(ClipPolytope, SegmentsAreCutAtPlanesAndDroppedOutsideOne) {
  const clipPolytope_t box = R_PolytopeFromBounds(kyBounds(kyVec3(0, 0, 0), kyVec3(10, 10, 10)));
  clipSegments_t in{}, out{};
  auto add = [&](clipVec4_t a, clipVec4_t b) {
    in.points[in.numPoints++] = a;
    in.points[in.numPoints++] = b;
  };
  add({-5, 5, 5, 1}, {5, 5, 5, 1});    // crosses x = 0
  add({20, 1, 1, 1}, {30, 9, 9, 1});   // wholly beyond x = 10
  add({2, 2, 2, 1}, {3, 3, 3, 1});     // wholly inside
  add({5, 5, 5, 1}, {1, 0, 0, 0});     // towards infinity along +x
  EXPECT_TRUE(R_ClipSegmentsToPolytope(box, in, out));
  ASSERT_EQ(out.numPoints, 6);
  EXPECT_FLOAT_EQ(out.points[0].x / out.points[0].w, 0.0f);
  EXPECT_FLOAT_EQ(out.points[1].x, 5.0f);
  EXPECT_FLOAT_EQ(out.points[2].x, 2.0f);
  // The cut of a direction is a finite point (w above 0) on the plane.
  EXPECT_GT(out.points[5].w, 0.0f);
  EXPECT_FLOAT_EQ(out.points[5].x / out.points[5].w, 10.0f);
  EXPECT_FLOAT_EQ(out.points[5].y / out.points[5].w, 5.0f);

  // A full list takes no more: nothing is written past its end.
  clipSegments_t full{};
  full.numPoints = clipSegments_t::MAX_POINTS - 2;
  EXPECT_FALSE(R_ClipSegmentsToPolytope(box, in, full));
  EXPECT_EQ(full.numPoints, clipSegments_t::MAX_POINTS);
}

class InteractionScissor : public ::testing::Test {
protected:
  void SetUp() override {
    R_InitTriSurfData();
    R_InitFrameData();
    world.SetupDefaultWorld();
    light.world = &world;
    light.record.axis[0][0] = light.record.axis[1][1] = light.record.axis[2][2] = 1.0f;
    light.record.flags = LIGHTFLAG_POINT;
    light.record.radius[0] = light.record.radius[1] = light.record.radius[2] = 100.0f;
    light.record.origin[0] = 300;
    R_DeriveLightData(&light);
    entity.world = &world;
    entity.areaBounds = kyBounds(kyVec3(-10, -10, -10), kyVec3(10, 10, 10));
    R_AxisToModelMatrix(kyMat3(1, 0, 0, 0, 1, 0, 0, 0, 1), kyVec3(300, 0, -50), entity.localToWorld);

    view.renderView.width = view.renderView.height = 480;
    view.renderView.fovX = view.renderView.fovY = 90.0f;
    view.renderView.axis[0][0] = view.renderView.axis[1][1] = view.renderView.axis[2][2] = 1.0f;
    view.viewport = kyScreenRect{0, 0, 479, 479, 0, 1};
    view.scissor = view.viewport;
    view.renderWorld = &world;
    R_BuildViewMatrices(&view, false);
    R_SetupViewFrustum(&view);
    renderSystemLocal.viewCount++;
    R_SetCurrentView(&view);
    R_ViewLightForDef(&light)->scissorRect = kyScreenRect{0, 0, 479, 479, 0, 1};
  }
  void TearDown() override {
    R_SetCurrentView(nullptr);
    R_ShutdownFrameData();
    light.world = nullptr;
  }
  kyFrontEndTestEnv env{&r_useInteractionScissors, &r_znear};
  DebugWorld world;
  kyRenderLightLocal light;
  kyRenderEntityLocal entity;
  viewDef_t view;
};

TEST_F(InteractionScissor, TheRectangleCoversTheShadowInsideTheLightAndIsDrawnInDebug) {
  r_useInteractionScissors.SetInteger(-2);
  // The entity hangs below the light: its shadow runs down to the light box's floor.
  const kyScreenRect rect = R_InteractionScissorFromPolytopes(&light, &entity, &view);
  ASSERT_FALSE(rect.IsEmpty());
  // In the picture the shadow lies below the middle, as wide as the entity or wider.
  EXPECT_LT(rect.y2, 240);
  EXPECT_LT(rect.x1, 240);
  EXPECT_GT(rect.x2, 240);
  EXPECT_EQ(world.Count(kyVec4(1, 0, 0, 1)), 12) << "the light box";
  EXPECT_EQ(world.Count(kyVec4(0, 0, 1, 1)), 12) << "the entity box";
  EXPECT_GT(world.Count(kyVec4(0, 1, 0, 1)), 0) << "the segments";
  ASSERT_EQ(world.rects.size(), 1u);
  EXPECT_EQ(world.rects[0].color, kyVec4(1, 1, 0, 1));

  // A light inside the entity box sees no face: the light box alone gives the rectangle.
  world.lines.clear();
  world.rects.clear();
  R_AxisToModelMatrix(kyMat3(1, 0, 0, 0, 1, 0, 0, 0, 1), kyVec3(300, 0, 0), entity.localToWorld);
  const kyScreenRect whole = R_InteractionScissorFromPolytopes(&light, &entity, &view);
  EXPECT_EQ(world.Count(kyVec4(0, 1, 0, 1)), 12) << "every edge of the light box survives";
  EXPECT_LT(whole.y1, rect.y1 + 1);
  EXPECT_GT(whole.y2, 240);

  // Off, nothing is drawn.
  r_useInteractionScissors.SetInteger(-1);
  world.lines.clear();
  R_InteractionScissorFromPolytopes(&light, &entity, &view);
  EXPECT_TRUE(world.lines.empty());
}

TEST_F(InteractionScissor, APointBehindTheEyeGivesTheLightsRectangle) {
  light.record.origin[0] = 0;
  R_DeriveLightData(&light);
  R_ViewLightForDef(&light)->scissorRect = kyScreenRect{3, 4, 50, 60, 0, 1};
  // The entity behind the eye: its shadow runs on behind it.
  R_AxisToModelMatrix(kyMat3(1, 0, 0, 0, 1, 0, 0, 0, 1), kyVec3(-30, 0, -50), entity.localToWorld);
  const kyScreenRect rect = R_InteractionScissorFromPolytopes(&light, &entity, &view);
  EXPECT_EQ(rect.x1, 3);
  EXPECT_EQ(rect.y2, 60);
}

TEST_F(InteractionScissor, TheMostSegmentsBothPassesGiveAreKept) {
  // The light inside its box near a corner, beyond a corner of a small entity box inside the
  // light box: all 15 edges of the shadow lie in the light box, and the three edges of the light
  // box's far corner run through the shadow.
  entity.areaBounds = kyBounds(kyVec3(-5, -5, -5), kyVec3(5, 5, 5));
  R_AxisToModelMatrix(kyMat3(1, 0, 0, 0, 1, 0, 0, 0, 1), kyVec3(375, 75, 75), entity.localToWorld);
  light.worldLightOrigin = kyVec3(390, 90, 90);
  r_useInteractionScissors.SetInteger(-2);
  const kyScreenRect rect = R_InteractionScissorFromPolytopes(&light, &entity, &view);
  EXPECT_FALSE(rect.IsEmpty());
  EXPECT_EQ(world.Count(kyVec4(0, 1, 0, 1)), 15 + 3);
}
