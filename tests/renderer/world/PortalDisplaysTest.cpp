// The render world's debug displays of its portal structure on a loaded map of two areas: the
// portals the view reached through recording GL entry points, the cull sectors and environment
// volumes as debug lines, the atmosphere light projections and the area nodes' planes.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "corelib/host/GLTable.h"
#include "renderer/Material.h"
#include "renderer/backend/DebugTools.h"
#include "renderer/backend/DebugDisplays.h"
#include "renderer/backend/GLState.h"
#include "renderer/frontend/LocalTrace.h"
#include "renderer/trisurf/TriSurface.h"
#include "tests/renderer/world/AreaMaps.h"

namespace {

// One glBegin to glEnd group. The colour is the one current at Begin, so a colour change between
// two vertices does not show here.
struct Primitive {
  GLenum mode;
  kyVec4 color;
  std::vector<kyVec3> points;
};
// Global because the GL entry points are plain functions with no fixture to reach. Tests clear it
// between draws, so indexes such as drawn[0] count from the latest draw.
std::vector<Primitive> drawn;
kyVec4 currentColor;

void Begin(GLenum mode) { drawn.push_back({mode, currentColor, {}}); }
void End() {}
// Appends to the group opened last, so a Begin must have come first: back() on an empty vector is
// undefined.
void Vertex3f(GLfloat x, GLfloat y, GLfloat z) { drawn.back().points.emplace_back(x, y, z); }
void Vertex3fv(const GLfloat* v) { Vertex3f(v[0], v[1], v[2]); }
// Alpha becomes 1, as in GL, which is why colours set without an alpha are compared with a fourth
// component of 1.
void Color3f(GLfloat r, GLfloat g, GLfloat b) { currentColor = kyVec4(r, g, b, 1); }
void Color4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) { currentColor = kyVec4(r, g, b, a); }
// GL_State's calls, taken and dropped.
void Ignore1(GLenum) {}
void Ignore2(GLenum, GLenum) {}
void IgnoreBool(GLboolean) {}
void IgnoreMask(GLboolean, GLboolean, GLboolean, GLboolean) {}
void IgnoreMatrix(const GLfloat*) {}
void IgnoreRect(GLint, GLint, GLsizei, GLsizei) {}
void IgnoreRange(GLclampd, GLclampd) {}

// Swaps recording functions into the GL table and loads two areas that meet at x 100, joined by
// one portal with two flags. Tests mark areas or sectors with the view stamp, call a display, then
// read the recorded primitives, debug lines or texts.
class PortalDisplays : public kyMapWorldTest {
protected:
  void SetUp() override {
    kyMapWorldTest::SetUp();
    for (kyCVar* c : {&r_showPortals, &r_showCullSectors}) env.env.Use(*c);
    // The whole table is copied before any entry is replaced, so TearDown can put back everything
    // at once.
    saved = glActiveTable;
    glActiveTable.glBegin = Begin;
    glActiveTable.glEnd = End;
    glActiveTable.glVertex3f = Vertex3f;
    glActiveTable.glVertex3fv = Vertex3fv;
    glActiveTable.glColor3f = Color3f;
    glActiveTable.glColor4f = Color4f;
    glActiveTable.glEnable = Ignore1;
    glActiveTable.glDisable = Ignore1;
    glActiveTable.glDepthFunc = Ignore1;
    glActiveTable.glBlendFunc = Ignore2;
    glActiveTable.glPolygonMode = Ignore2;
    glActiveTable.glDepthMask = IgnoreBool;
    glActiveTable.glColorMask = IgnoreMask;
    glActiveTable.glLoadMatrixf = IgnoreMatrix;
    glActiveTable.glScissor = IgnoreRect;
    glActiveTable.glDepthRange = IgnoreRange;
    glActiveTable.glCullFace = Ignore1;
    drawn.clear();
    R_ClearDebugLines(0);
    R_ClearDebugText(0);
    Load(kySlabMap({PORTAL_VIS | PORTAL_AUDIO}));
    view.renderWorld = world.get();
    view.renderView.axis[0][0] = view.renderView.axis[1][1] = view.renderView.axis[2][2] = 1.0f;
    rbState.drawnView = &view;
    // A fresh count that no earlier view used: an area or sector counts as reached in this view
    // only once a test writes the stamp into it.
    stamp = ++renderSystemLocal.viewCount;
  }
  void TearDown() override {
    // The view is a member of the fixture, so the global pointer must be dropped before the
    // fixture is destroyed.
    rbState.drawnView = nullptr;
    glActiveTable = saved;
    R_ClearDebugLines(0);
    R_ClearDebugText(0);
    kyMapWorldTest::TearDown();
  }
  // Copies only the lines in use, since the global array may hold stale ones past
  // rb_numDebugLines.
  std::vector<debugLine_t> Lines() const { return std::vector<debugLine_t>(debugLines, debugLines + rb_numDebugLines); }

  glTable_t saved;
  viewDef_t view;
  int stamp = 0;
};

TEST_F(PortalDisplays, PortalsOfReachedAreasAreGreenIntoReachedAreasAndRedOtherwise) {
  r_showPortals.SetInteger(1);
  world->portalAreas[0].viewCount = stamp;
  world->ShowPortals();
  ASSERT_EQ(drawn.size(), 1u) << "only area 0 was reached: its one portal";
  EXPECT_EQ(drawn[0].mode, static_cast<GLenum>(GL_LINE_LOOP));
  EXPECT_EQ(drawn[0].color, kyVec4(1, 0, 0, 1));
  EXPECT_EQ(drawn[0].points.size(), 4u);
  EXPECT_EQ(drawn[0].points[0].x, 100.0f);

  drawn.clear();
  // With both areas reached, each draws its own side of the same opening, hence two loops, and
  // both lead into a reached area.
  world->portalAreas[1].viewCount = stamp;
  world->ShowPortals();
  ASSERT_EQ(drawn.size(), 2u);
  for (const Primitive& p : drawn) EXPECT_EQ(p.color, kyVec4(0, 1, 0, 1));

  // Mode 2 adds lines from the pair's centre to each point and along the normal.
  drawn.clear();
  r_showPortals.SetInteger(2);
  world->ShowPortals();
  // Two portals, each an outline followed by a group of lines.
  ASSERT_EQ(drawn.size(), 4u);
  EXPECT_EQ(drawn[1].mode, static_cast<GLenum>(GL_LINES));
  // Five lines of two points: four from the centre to the winding's points and one along the
  // normal.
  EXPECT_EQ(drawn[1].points.size(), 10u);
  EXPECT_EQ(rb_numDebugText, 0) << "no labels but in mode 3";
}

TEST_F(PortalDisplays, FlagLabelsStack12UnitsApartOnThePortalFacingTheViewer) {
  r_showPortals.SetInteger(3);
  world->portalAreas[0].viewCount = world->portalAreas[1].viewCount = stamp;
  // One viewpoint on either side of the portal's plane at x 100.
  for (float x : {50.0f, 150.0f}) {
    R_ClearDebugText(0);
    view.viewOrigin = kyVec3(x, 50, 50);
    world->ShowPortals();
    // Whichever side the viewer stands on, one of the pair's two portals faces it.
    ASSERT_EQ(rb_numDebugText, 2) << x;
    EXPECT_STREQ(debugTexts[0].text.c_str(), "vis");
    EXPECT_STREQ(debugTexts[1].text.c_str(), "audio");
    EXPECT_EQ(debugTexts[0].origin - debugTexts[1].origin, kyVec3(0, 0, 12));
    EXPECT_EQ(debugTexts[0].scale, 0.35f);
    EXPECT_EQ(debugTexts[0].align, 1);
  }
}

TEST_F(PortalDisplays, CullSectorsAreMagentaWhenTheyPassedTheFrustum) {
  ASSERT_EQ(world->numCullSectors, 64);
  world->cullSectors[5].frustumCount = stamp;
  // The stamp of the view before: the sector must stay yellow, so an old pass does not count as a
  // current one.
  world->cullSectors[9].frustumCount = stamp - 1;
  r_showCullSectors.SetInteger(1);
  world->ShowAreaGrid();
  ASSERT_EQ(rb_numDebugLines, 64 * 12);
  for (int i = 0; i < rb_numDebugLines; i++) {
    const bool passed = i / 12 == 5;
    EXPECT_EQ(debugLines[i].color, passed ? kyVec4(1, 0, 1, 1) : kyVec4(1, 1, 0, 1)) << i;
  }
  // Mode 2 keeps the sectors holding effects.
  R_ClearDebugLines(0);
  r_showCullSectors.SetInteger(2);
  world->ShowAreaGrid();
  EXPECT_EQ(rb_numDebugLines, 0) << "no sector holds an effect";
  cullSectorRef_t ref = {};
  world->cullSectors[9].effectRefs = &ref;
  world->ShowAreaGrid();
  // The reference is a local, so the sector must let go of it before the test returns.
  world->cullSectors[9].effectRefs = nullptr;
  ASSERT_EQ(rb_numDebugLines, 12);
  EXPECT_EQ(debugLines[0].color, kyVec4(1, 1, 0, 1));
  EXPECT_EQ(debugLines[0].start.z, world->cullSectors[9].bounds[0].z);
}

TEST_F(PortalDisplays, EnvironmentVolumesAreYellowBounds) {
  envVolume_t volume = {};
  volume.bounds = kyBounds(kyVec3(10, 10, 10), kyVec3(20, 20, 20));
  // The area's own list is set aside while it points at a local volume, and is put back before
  // that local goes away.
  envVolume_t* kept = world->portalAreas[1].envVolumes;
  world->portalAreas[1].envVolumes = &volume;
  world->ShowAmbientCubeMapVolumes();
  world->portalAreas[1].envVolumes = kept;
  int yellow = 0;
  for (const debugLine_t& l : Lines()) yellow += l.color == kyVec4(1, 1, 0, 1) && l.start.x >= 10.0f;
  EXPECT_EQ(yellow, 12);
}

TEST_F(PortalDisplays, AtmosphereLightProjectionsDrawAllButTheLastColumn) {
  // Three rows of three, row by row: the 255 is row 0, column 1.
  uint8_t samples[9] = {0, 255, 0, 0, 0, 0, 0, 0, 0};
  atmosLightProjection_t p = {};
  p.axis = kyMat3(1, 0, 0, 0, 1, 0, 0, 0, 1);
  p.bounds = kyBounds(kyVec3(0, 0, 0), kyVec3(100, 30, 30));
  p.samples = samples;
  // Size 3 gives three primitives of (3 - 1) * 8 = 16 points. Size 1 has no quad to draw, yet
  // still opens one primitive, with no points.
  for (int size : {3, 1}) {
    drawn.clear();
    p.gridSize = size;
    // The list gets the address of a local, so it is emptied right after the draw.
    world->atmosLightProjections.Append(&p);
    world->ShowAtmosLightProjections();
    world->atmosLightProjections.Clear();
    ASSERT_EQ(drawn.size(), static_cast<size_t>(size)) << "one primitive a row";
    for (const Primitive& row : drawn) {
      EXPECT_EQ(row.points.size(), static_cast<size_t>((size - 1) * 8)) << "four lines a quad, N - 1 quads";
    }
  }
  // Row 0, column 1 stands at the full height of its sample.
  drawn.clear();
  // The loop above left the size at 1.
  p.gridSize = 3;
  world->atmosLightProjections.Append(&p);
  world->ShowAtmosLightProjections();
  world->atmosLightProjections.Clear();
  // Points 0 to 7 are the first quad, so point 8 starts the second, at column 1. Sample 255
  // reaches the far x bound, 100; a column is 30 / 3 = 10 wide in y; row 0 is at z 0.
  EXPECT_EQ(drawn[0].points[8], kyVec3(100, 10, 0));
}

TEST_F(PortalDisplays, AreaNodesAreEachAPlaneInItsNormalsColour) {
  world->ShowAreaNodes();
  ASSERT_EQ(static_cast<int>(drawn.size()), world->numAreaNodes);
  EXPECT_EQ(drawn[0].mode, static_cast<GLenum>(GL_POLYGON));
  // The first node's plane divides the two areas at x 100; its normal lies along x, which gives
  // red.
  EXPECT_EQ(drawn[0].color, kyVec4(1, 0, 0, 0.35f));
  for (const kyVec3& p : drawn[0].points) EXPECT_EQ(p.x, 100.0f);
}

// A subview shows the frustum of the view it is drawn for, closed 4000 units ahead: lines between
// the corners of its faces, all within that frustum and reaching its far corners.
TEST_F(PortalDisplays, ASubviewShowsItsParentsFrustum) {
  std::unique_ptr<viewDef_t> parent = R_TestView(world.get(), kyVec3(0, 0, 0));
  R_SetCurrentView(nullptr);
  RB_ShowParentFrustum();
  EXPECT_TRUE(drawn.empty()) << "a view of its own has no parent";
  view.superView = parent.get();
  RB_ShowParentFrustum();
  ASSERT_EQ(drawn.size(), 1u);
  const std::vector<kyVec3>& points = drawn[0].points;
  ASSERT_GT(points.size(), 0u);
  // The limits in the loop would also hold for a frustum closed too near, so one point must also
  // lie at x 4000 with y and z at 4000 either way.
  bool farCorner = false;
  for (const kyVec3& p : points) {
    // 90 x 90 degrees down +x: |y| and |z| stay within x.
    EXPECT_LE(p.x, 4000.1f);
    EXPECT_LE(std::fabs(p.y), p.x + 0.1f);
    EXPECT_LE(std::fabs(p.z), p.x + 0.1f);
    farCorner = farCorner || (std::fabs(p.x - 4000) < 0.5f && std::fabs(std::fabs(p.y) - 4000) < 0.5f &&
                              std::fabs(std::fabs(p.z) - 4000) < 0.5f);
  }
  EXPECT_TRUE(farCorner);
  // The parent is destroyed when the test returns, before the fixture's view, so the pointer is
  // cleared first.
  view.superView = nullptr;
}

TEST_F(PortalDisplays, ExpandedTrianglesFacingThePointAreGrownByTheRadius) {
  kyDrawVert verts[3] = {};
  verts[0].position = kyVec3(0, 0, 0);
  verts[1].position = kyVec3(10, 0, 0);
  verts[2].position = kyVec3(0, 10, 0);
  // This order gives (10, 0, 0) x (0, 10, 0) = (0, 0, 100); swapping two indexes would flip which
  // of the two points below is skipped.
  uint16_t indexes[3] = {0, 1, 2};
  triSurface_t tri = {};
  tri.numVerts = 3;
  tri.verts = verts;
  tri.numIndexes = 3;
  tri.indexes = indexes;
  // (b - a) x (c - a) points up: a point above is on the side it points to and is skipped.
  R_DrawExpandedTriangles(&tri, 2.0f, kyVec3(3, 3, 5));
  EXPECT_TRUE(drawn.empty());
  R_DrawExpandedTriangles(&tri, 2.0f, kyVec3(3, 3, -5));
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].mode, static_cast<GLenum>(GL_LINE_LOOP));
  ASSERT_EQ(drawn[0].points.size(), 15u) << "five points a corner";
  // Points come in runs of five, corner by corner in index order, each lying on a circle of the
  // radius around its own corner.
  for (int c = 0; c < 3; c++) {
    for (int k = 0; k < 5; k++) {
      EXPECT_NEAR((drawn[0].points[c * 5 + k] - verts[c].position).Length(), 2.0f, 1e-4f) << c << " " << k;
    }
  }
  // At corner a the loop leaves along the outward side of c->a (-x) and ends on that of a->b (-y).
  EXPECT_NEAR(drawn[0].points[0].x, -2.0f, 1e-4f);
  EXPECT_NEAR(drawn[0].points[4].y, -2.0f, 1e-4f);
}

}  // namespace
