// Index drawing, its counters and the depth hacks through recording GL entry points (nothing is
// passed on to the driver), and the boundary loop of a surface.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "corelib/host/GLExtTable.h"
#include "corelib/host/GLTable.h"
#include "renderer/backend/DrawPrimitives.h"
#include "renderer/backend/DrawView.h"
#include "renderer/backend/GLState.h"
#include "renderer/frontend/PolytopeSurface.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/trisurf/TriSurface.h"
#include "tests/renderer/RenderTestEnv.h"

// The depth hack test expects a range end of 0.3 and a depth translation scaled by 0.25, figures
// that come from these cvars, so its numbers hold just for those settings.
extern kyCVar r_depthRangeWeaponHackEnd;
extern kyCVar r_depthRangeWeaponHackScale;

namespace {

// The index pointer is kept for comparison by address and is not read through, so it need not stay
// valid after the draw.
struct Draw {
  GLenum mode;
  GLsizei count;
  const void* indexes;
};

struct Recorded {
  std::vector<Draw> draws;
  std::vector<GLenum> enabled, disabled;
  std::vector<float> pointSizes;
  std::vector<std::pair<double, double>> depthRanges;
  std::vector<std::vector<float>> matrices;
  std::vector<std::pair<GLenum, std::vector<float>>> texCoords;
};
// One record for the whole file, because the GL entry points are plain functions without a context
// argument. SetUp empties it, and a test that draws several cases empties it again between them.
Recorded rec;

void DrawElements(GLenum mode, GLsizei count, GLenum, const void* indexes) {
  rec.draws.push_back({mode, count, indexes});
}
void Enable(GLenum cap) { rec.enabled.push_back(cap); }
void Disable(GLenum cap) { rec.disabled.push_back(cap); }
void PointSize(GLfloat size) { rec.pointSizes.push_back(size); }
void DepthRange(GLclampd n, GLclampd f) { rec.depthRanges.emplace_back(n, f); }
// Copies the sixteen floats, since the caller may pass a matrix that is gone by the time the test
// looks.
void LoadMatrixf(const GLfloat* m) { rec.matrices.emplace_back(m, m + 16); }
// Empty but needed: the table entry would otherwise reach the driver, while the matrix loads
// around it do not.
void MatrixMode(GLenum) {}
void MultiTexCoord4fv(GLenum unit, const GLfloat* v) { rec.texCoords.push_back({unit, {v, v + 4}}); }

class DrawPrimitives : public RenderTest {
protected:
  // The base goes first, so the tables saved below are the ones it left. From there on the listed
  // entry points record and do nothing else, and the shared back end state starts from zero.
  void SetUp() override {
    RenderTest::SetUp();
    env.Use(r_singleTriangle);
    env.Use(r_useIndexBuffers);
    env.Use(r_depthRangeWeaponHackEnd);
    env.Use(r_depthRangeWeaponHackScale);
    // Without index buffers the pointer handed to the draw is the surface's own array, which is
    // what the tests compare against.
    r_useIndexBuffers.SetInteger(0);
    savedTable = glActiveTable;
    savedExt = glExtTable;
    glActiveTable.glDrawElements = DrawElements;
    glActiveTable.glEnable = Enable;
    glActiveTable.glDisable = Disable;
    glActiveTable.glPointSize = PointSize;
    glActiveTable.glDepthRange = DepthRange;
    glActiveTable.glLoadMatrixf = LoadMatrixf;
    glActiveTable.glMatrixMode = MatrixMode;
    glExtTable.glMultiTexCoord4fvARB = MultiTexCoord4fv;
    rec = Recorded{};
    memset(&rbDrawCounters, 0, sizeof(rbDrawCounters));
    memset(&space, 0, sizeof(space));
    rbState.drawnView = nullptr;
    // A zeroed space has no instance records and no depth hack, so a draw is a plain one unless
    // the test fills something in.
    rbState.currentSpace = &space;
    rbState.vLight = nullptr;

    // A quad of two triangles, 0-1-2 and 0-2-3, a unit square about the origin.
    memset(&quad, 0, sizeof(quad));
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int i = 0; i < 4; i++) verts[i].position = kyVec3(corners[i][0], corners[i][1], 0.0f);
    quad.numVerts = 4;
    quad.verts = verts;
    quad.numIndexes = 6;
    quad.indexes = indexes;
    quad.bounds = kyBounds(kyVec3(-1, -1, 0), kyVec3(1, 1, 0));
  }
  // Puts back the whole tables, not just the replaced entries, before the base takes its own
  // things down. The space and the view belong to the test, so the global state must not keep
  // pointing at them.
  void TearDown() override {
    glActiveTable = savedTable;
    glExtTable = savedExt;
    rbState.currentSpace = nullptr;
    rbState.drawnView = nullptr;
    RenderTest::TearDown();
  }

  glTable_t savedTable;
  glExtTable_t savedExt;
  viewEntity_t space;
  kyDrawVert verts[4] = {};
  uint16_t indexes[6] = {0, 1, 2, 0, 2, 3};
  // Points into verts and indexes above, and a copy such as lit shares those arrays.
  triSurface_t quad;
};

TEST_F(DrawPrimitives, IndexesAreSentAndCounted) {
  // r_singleTriangle cuts what is sent to one triangle, 3 indexes, but drawIndexes still counts
  // the surface's 6. That is why the counters for indexes drawn and indexes sent are checked
  // apart.
  struct Case {
    const char* what;
    int singleTriangle;
    int sent;
  } cases[] = {{"every index", 0, 6}, {"r_singleTriangle", 1, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    r_singleTriangle.SetInteger(c.singleTriangle);
    rec = Recorded{};
    memset(&rbDrawCounters, 0, sizeof(rbDrawCounters));
    RB_DrawIndexedCounted(&quad);
    ASSERT_EQ(rec.draws.size(), 1u);
    EXPECT_EQ(rec.draws[0].mode, static_cast<GLenum>(GL_TRIANGLES));
    EXPECT_EQ(rec.draws[0].count, c.sent);
    EXPECT_EQ(rec.draws[0].indexes, static_cast<const void*>(indexes)) << "no index cache: the surface's own";
    EXPECT_EQ(rbDrawCounters.drawElements, 1);
    EXPECT_EQ(rbDrawCounters.drawIndexes, 6);
    EXPECT_EQ(rbDrawCounters.indexesSent, c.sent);
    EXPECT_EQ(rbDrawCounters.lastIndexes, c.sent);
    EXPECT_EQ(rbDrawCounters.lastVertexes, 4);
    EXPECT_TRUE(rec.pointSizes.empty());
  }

  // A surface drawn from its ambient surface's arrays counts them as shared.
  triSurface_t lit = quad;
  // The copy has the same vertex and index pointers as quad, which is now also its ambient
  // surface. The counters are not cleared here; the shared ones were still 0, because quad has no
  // ambient surface, so 6 and 4 come from this draw.
  lit.ambientSurface = &quad;
  RB_DrawIndexedCounted(&lit);
  EXPECT_EQ(rbDrawCounters.drawRefIndexes, 6);
  EXPECT_EQ(rbDrawCounters.drawRefVertexes, 4);
}

TEST_F(DrawPrimitives, PointsAreSpritesOnlyForTheirDraw) {
  quad.primitiveType = TRI_POINTS;
  RB_DrawIndexedCounted(&quad);
  ASSERT_EQ(rec.draws.size(), 1u);
  EXPECT_EQ(rec.draws[0].mode, static_cast<GLenum>(GL_POINTS));
  ASSERT_EQ(rec.pointSizes.size(), 1u);
  EXPECT_EQ(rec.pointSizes[0], 64.0f);
  // Comparing the whole lists shows that the sprite state is switched on once and off once, and
  // that no other capability is touched around the draw.
  EXPECT_EQ(rec.enabled, std::vector<GLenum>{GL_POINT_SPRITE_ARB});
  EXPECT_EQ(rec.disabled, std::vector<GLenum>{GL_POINT_SPRITE_ARB});
}

TEST_F(DrawPrimitives, InstancesOutsideTheViewAreSkippedAndNoneDrawsNothing) {
  visibleInstance_t instances[2] = {};
  for (visibleInstance_t& instance : instances) {
    for (int i = 0; i < 3; i++) instance.axis[i][i] = 1.0f;
  }
  instances[0].color[0] = 255;
  instances[0].origin[0] = 10.0f;
  instances[1].origin[0] = 500.0f;  // past the view's one plane
  // A non-null record pointer is what makes the space instanced. With null records the same
  // surface draws normally, as in the tests above; with records and a count of 0 it must draw
  // nothing.
  space.instances = instances;

  // Records but a count of 0: nothing drawn, nothing counted.
  space.numInstances = 0;
  RB_DrawIndexedCounted(&quad);
  EXPECT_TRUE(rec.draws.empty());
  EXPECT_EQ(rbDrawCounters.drawElements, 0);

  viewDef_t view;
  view.numFrustumPlanes = 1;
  // The quad reaches 1 unit from its origin, so the first instance ends at x = 11, inside the
  // plane, and the second starts at x = 499, beyond it.
  view.frustum[0] = kyPlane(kyVec3(1, 0, 0), 100.0f);  // outside where x > 100
  rbState.drawnView = &view;
  space.numInstances = 2;
  RB_DrawIndexedCounted(&quad);
  ASSERT_EQ(rec.draws.size(), 1u) << "the instance at x = 500 is culled";
  EXPECT_EQ(rbDrawCounters.indexesSent, 6);
  // One instance sends four vectors: its colour, then three rows that each join an axis row with
  // one origin component. A second instance that was not culled would make it eight.
  ASSERT_EQ(rec.texCoords.size(), 4u);
  EXPECT_EQ(rec.texCoords[0].first, static_cast<GLenum>(GL_TEXTURE2_ARB));
  EXPECT_EQ(rec.texCoords[0].second, (std::vector<float>{1, 0, 0, 0})) << "colour bytes / 255";
  EXPECT_EQ(rec.texCoords[1].first, static_cast<GLenum>(GL_TEXTURE5_ARB));
  EXPECT_EQ(rec.texCoords[1].second, (std::vector<float>{1, 0, 0, 10})) << "the x row and origin x";
}

TEST_F(DrawPrimitives, DepthHacksChangeTheRangeAndProjection) {
  viewDef_t view;
  // Sixteen different values, so an element that is moved or overwritten shows up.
  for (int i = 0; i < 16; i++) view.projectionMatrix[i] = static_cast<float>(i + 1);
  view.projectionMatrix[14] = -6.0f;
  rbState.drawnView = &view;

  RB_BeginWeaponDepthRange(0.0f, 0.0f);
  ASSERT_EQ(rec.depthRanges.size(), 1u);
  EXPECT_DOUBLE_EQ(rec.depthRanges[0].first, 0.0);
  EXPECT_NEAR(rec.depthRanges[0].second, 0.3, 1e-6);
  ASSERT_EQ(rec.matrices.size(), 1u);
  // -6 x 0.25 = -1.5.
  EXPECT_FLOAT_EQ(rec.matrices[0][14], -1.5f) << "depth translation x 0.25";
  EXPECT_FLOAT_EQ(rec.matrices[0][0], 1.0f) << "no field of view given: the view's own";

  RB_BeginWeaponDepthRange(90.0f, 60.0f);
  // The scales are 1 / tan of half the angle: 90 degrees gives 1 / tan 45 = 1, and 60 gives 1 /
  // tan 30 = 1.732. Elements 8 and 9, the off-centre terms, were 9 and 10 in the view's matrix and
  // become 0.
  EXPECT_NEAR(rec.matrices[1][0], 1.0f, 1e-5);
  EXPECT_NEAR(rec.matrices[1][5], 1.7320508f, 1e-5);
  EXPECT_EQ(rec.matrices[1][8], 0.0f);
  EXPECT_EQ(rec.matrices[1][9], 0.0f);

  RB_BeginModelDepthRange(2.0f);
  // -6 - 2 = -8. The start is the view's own -6 and not the -1.5 of the weapon call, so the hacks
  // do not build on each other. Each call records one range and one matrix, hence index 2.
  EXPECT_FLOAT_EQ(rec.matrices[2][14], -8.0f);
  EXPECT_DOUBLE_EQ(rec.depthRanges[2].first, 0.0);
  EXPECT_DOUBLE_EQ(rec.depthRanges[2].second, 1.0);

  RB_EndDepthRange();
  // The view's matrix is reloaded unchanged, which also shows that the hacks worked on a copy of
  // it.
  EXPECT_EQ(rec.matrices[3], std::vector<float>(view.projectionMatrix, view.projectionMatrix + 16));
  EXPECT_DOUBLE_EQ(rec.depthRanges[3].second, 1.0);
}

TEST_F(DrawPrimitives, TheBoundaryLoopWalksTheOuterCorners) {
  int loop[8] = {};
  // The edge 0-2 belongs to both triangles and drops out; what is left is 0-1, 1-2, 2-3 and 3-0.
  EXPECT_EQ(R_GetBoundaryLoop(&quad, loop), 4);
  EXPECT_EQ(std::vector<int>(loop, loop + 4), (std::vector<int>{0, 1, 2, 3}));

  // Two quads side by side: the shared edge 1-4 is inside, the loop goes round all six corners.
  kyDrawVert strip[6] = {};
  // Four triangles have 12 edges. The edges 0-4, 1-4 and 1-3 are each used by two of them, which
  // removes 6 and leaves the 6 of the outline. The strip's positions are all zero, so the loop can
  // come only from the indexes.
  uint16_t stripIndexes[12] = {0, 1, 4, 0, 4, 5, 1, 2, 3, 1, 3, 4};
  triSurface_t tri = quad;
  tri.numVerts = 6;
  tri.verts = strip;
  tri.numIndexes = 12;
  tri.indexes = stripIndexes;
  EXPECT_EQ(R_GetBoundaryLoop(&tri, loop), 6);
  EXPECT_EQ(std::vector<int>(loop, loop + 6), (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

}  // namespace
