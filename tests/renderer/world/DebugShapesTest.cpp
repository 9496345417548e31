// The debug tables and the render world's debug shapes: what is stored, how long it lives, the
// lines each shape is made of, the vector text through recording GL entry points, and
// "setLightInfo".
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "corelib/geometry/Frustum.h"
#include "corelib/geometry/Winding.h"
#include "corelib/host/GLTable.h"
#include "corelib/parse/CmdArgs.h"
#include "renderer/backend/DebugTools.h"
#include "renderer/backend/SimplexFont.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/renderer/frontend/FrontEndTestEnv.h"

// Drives the render world's debug calls and checks what they leave in the global tables of lines,
// polygons and texts. Those tables belong to no world object, so the base fixture empties them
// before and after each test. The vector text fixture swaps recording functions into the GL table,
// and the tests compare the recorded points with positions worked out from the font. The light
// command fixture registers its world as the last scene, adds lights, runs the command text and
// reads the lights' pending flags.
extern kyCVar r_lockDebugLines;

namespace {

const kyVec4 white(1, 1, 1, 1);
const kyMat3 identity(1, 0, 0, 0, 1, 0, 0, 0, 1);

class DebugShapes : public ::testing::Test {
protected:
  void SetUp() override { ClearAll(); }
  void TearDown() override { ClearAll(); }
  // A clear at time 0 empties a table whatever lifetimes its entries have and sets the time base
  // back to 0, so lifetimes in the next test count from 0 again.
  static void ClearAll() {
    R_ClearDebugLines(0);
    R_ClearDebugPolygons(0);
    R_ClearDebugText(0);
  }
  // Copies the entries below the count; slots past it may still hold old lines. Being a copy, it
  // stays valid if the table is cleared or refilled.
  std::vector<debugLine_t> Lines() const { return std::vector<debugLine_t>(debugLines, debugLines + rb_numDebugLines); }

  // Lists the cvars these tests change, directly or through the command. Declared before the
  // world, so it is built first and destroyed after it.
  kyFrontEndTestEnv env{{&r_lockDebugLines, &r_debugArrowStep, &r_debugAxisLength, &r_znear, &r_showLightInfo}};
  kyRenderWorldLocal world;
};

TEST_F(DebugShapes, FullTablesDropTheNextEntryAndKeepWhatTheyHold) {
  // Each line carries its index in start.x. The extra line has -1 there, so finding
  // MAX_DEBUG_LINES - 1 in the last slot shows that the table did not overwrite its end.
  for (int i = 0; i < MAX_DEBUG_LINES; i++) {
    world.DebugLine(white, kyVec3(static_cast<float>(i), 0, 0), kyVec3(0, 0, 0));
  }
  world.DebugLine(white, kyVec3(-1, 0, 0), kyVec3(0, 0, 0));
  EXPECT_EQ(rb_numDebugLines, MAX_DEBUG_LINES);
  EXPECT_EQ(debugLines[MAX_DEBUG_LINES - 1].start.x, MAX_DEBUG_LINES - 1.0f);

  kyWinding w;
  w.AddPoint(kyVec3(0, 0, 0));
  w.AddPoint(kyVec3(1, 0, 0));
  w.AddPoint(kyVec3(0, 1, 0));
  // The bound is inclusive, so one polygon more than fits is offered. Its colour would be
  // MAX_DEBUG_POLYGONS, and the last slot must still show one less.
  for (int i = 0; i <= MAX_DEBUG_POLYGONS; i++) {
    world.DebugPolygon(kyVec4(static_cast<float>(i), 0, 0, 1), w);
  }
  EXPECT_EQ(rb_numDebugPolygons, MAX_DEBUG_POLYGONS);
  EXPECT_EQ(debugPolygons[MAX_DEBUG_POLYGONS - 1].color.x, MAX_DEBUG_POLYGONS - 1.0f);
  EXPECT_EQ(debugPolygons[MAX_DEBUG_POLYGONS - 1].winding.GetNumPoints(), 3);

  for (int i = 0; i <= MAX_DEBUG_TEXT; i++) {
    world.DrawText(i == MAX_DEBUG_TEXT ? "dropped" : "kept", kyVec3(0, 0, 0), 1.0f, white, identity);
  }
  EXPECT_EQ(rb_numDebugText, MAX_DEBUG_TEXT);
  EXPECT_STREQ(debugTexts[MAX_DEBUG_TEXT - 1].text.c_str(), "kept");
}

TEST_F(DebugShapes, EntriesLiveUntilAClearAtOrPastTheirTimeAndSurvivorsKeepTheirOrder) {
  // The clear time becomes the base for later lifetimes: 250, 100 and 300 are stored as 1250, 1100
  // and 1300.
  R_ClearDebugLines(1000);
  EXPECT_EQ(rb_debugLineTime, 1000);
  world.DebugLine(white, kyVec3(1, 0, 0), kyVec3(0, 0, 0), 250);
  world.DebugLine(white, kyVec3(2, 0, 0), kyVec3(0, 0, 0), 100);
  world.DebugLine(white, kyVec3(3, 0, 0), kyVec3(0, 0, 0), 300);
  // At 1249 just the entry ending at 1100 goes, and the third line moves down into slot 1. At 1250
  // the entry ending exactly then goes too, so the comparison includes equality.
  world.DebugClearLines(1249);
  ASSERT_EQ(rb_numDebugLines, 2);
  EXPECT_EQ(debugLines[0].start.x, 1.0f);
  EXPECT_EQ(debugLines[1].start.x, 3.0f);
  EXPECT_EQ(debugLines[0].lifeTime, 1250);
  world.DebugClearLines(1250);
  ASSERT_EQ(rb_numDebugLines, 1);
  EXPECT_EQ(debugLines[0].start.x, 3.0f);
  // Time 0 is a full reset: the line stored with 1300 goes as well, although its time is not
  // reached.
  world.DebugClearLines(0);
  EXPECT_EQ(rb_numDebugLines, 0);
  EXPECT_EQ(rb_debugLineTime, 0);

  // Polygons and texts compact the same way, each their own copy.
  kyWinding small, big;
  for (int i = 0; i < 3; i++) small.AddPoint(kyVec3(static_cast<float>(i), 0, 0));
  for (int i = 0; i < 9; i++) big.AddPoint(kyVec3(static_cast<float>(i), 1, 0));
  // The survivor has nine points and moves into the slot of a three-point winding, so the move has
  // to carry the point count and the points beyond the third.
  world.DebugPolygon(white, small, 10);
  world.DebugPolygon(white, big, 50);
  world.DrawText("first", kyVec3(0, 0, 0), 1, white, identity, 1, 10);
  world.DrawText("second", kyVec3(0, 0, 0), 1, white, identity, 1, 50);
  // Texts have no clear call of their own here; they expire along with these two.
  world.DebugClearPolygons(20);
  world.DebugClearLines(20);
  ASSERT_EQ(rb_numDebugPolygons, 1);
  ASSERT_EQ(debugPolygons[0].winding.GetNumPoints(), 9);
  EXPECT_EQ(debugPolygons[0].winding[8].x, 8.0f);
  ASSERT_EQ(rb_numDebugText, 1);
  EXPECT_STREQ(debugTexts[0].text.c_str(), "second");
}

TEST_F(DebugShapes, LockedDebugLinesFreezeLinesAndTextsButNotPolygons) {
  world.DebugLine(white, kyVec3(1, 0, 0), kyVec3(0, 0, 0));
  world.DrawText("kept", kyVec3(0, 0, 0), 1, white, identity);
  r_lockDebugLines.SetBool(true);
  world.DebugLine(white, kyVec3(2, 0, 0), kyVec3(0, 0, 0));
  world.DrawText("dropped", kyVec3(0, 0, 0), 1, white, identity);
  // Unlocked, a clear at 0 would empty the table; under the lock the line and the text stay, and
  // the later additions were refused.
  world.DebugClearLines(0);
  EXPECT_EQ(rb_numDebugLines, 1);
  EXPECT_EQ(rb_numDebugText, 1);
  kyWinding w;
  w.AddPoint(kyVec3(0, 0, 0));
  world.DebugPolygon(white, w);
  EXPECT_EQ(rb_numDebugPolygons, 1);
  world.DebugClearPolygons(0);
  EXPECT_EQ(rb_numDebugPolygons, 0);
  // Lifted before TearDown, so that its clears of lines and texts do not run under the lock.
  r_lockDebugLines.SetBool(false);
}

// The GL lines of the vector text, recorded.
std::vector<kyVec3> drawnVertexes;
int begins = 0;
// The GL table holds plain function pointers, so the recorders cannot carry state and write to
// globals, which the fixture resets for each test.
void RecordBegin(GLenum) { begins++; }
void RecordEnd() {}
void RecordVertex(const GLfloat* v) { drawnVertexes.emplace_back(v[0], v[1], v[2]); }
void RecordColor(const GLfloat*) {}

class VectorText : public DebugShapes {
protected:
  void SetUp() override {
    DebugShapes::SetUp();
    // The whole table is kept, so TearDown puts back all four replaced entries with one
    // assignment.
    saved = glActiveTable;
    glActiveTable.glBegin = RecordBegin;
    glActiveTable.glEnd = RecordEnd;
    glActiveTable.glVertex3fv = RecordVertex;
    glActiveTable.glColor3fv = RecordColor;
    drawnVertexes.clear();
    begins = 0;
  }
  void TearDown() override {
    glActiveTable = saved;
    DebugShapes::TearDown();
  }
  glTable_t saved;
};

void ExpectNear(const kyVec3& a, const kyVec3& b) {
  EXPECT_NEAR(a.x, b.x, 1e-4f);
  EXPECT_NEAR(a.y, b.y, 1e-4f);
  EXPECT_NEAR(a.z, b.z, 1e-4f);
}

// "I" is one stroke from (4, 21) down to (4, 0) with an advance of 8; row 1 of the axis (+y) is
// the reader's left, row 2 (+z) up.
TEST_F(VectorText, LinesAlignOnTheOriginAndBreakDownwards) {
  const kyVec3 o(10, 20, 30);
  const float s = 0.5f;
  const kyVec3 left(0, 1, 0), up(0, 0, 1);
  // Alignment 2 is right, 0 is left. At scale 0.5 from (10, 20, 30), the first point is at y = 20
  // + 8 - 2 = 26 and z = 30 + 10.5 = 40.5. Each "I" gives two vertexes, so index 3 is the foot of
  // the second letter and index 4 the top of the second line, 36 font units (18 here) lower.
  RB_DrawVectorText("II\nI", o, s, white, identity, 2);
  ASSERT_EQ(drawnVertexes.size(), 6u);
  // Right-aligned: the first line's pen starts two advances left of the origin and ends on it.
  ExpectNear(drawnVertexes[0], o + left * (16 * s) - left * (4 * s) + up * (21 * s));
  ExpectNear(drawnVertexes[3], o + left * (8 * s) - left * (4 * s));
  ExpectNear(drawnVertexes[4], o - up * (36 * s) + left * (8 * s) - left * (4 * s) + up * (21 * s));
  // All three strokes share a single glBegin.
  EXPECT_EQ(begins, 1);

  drawnVertexes.clear();
  // An empty first line still moves the pen down by a full line step.
  RB_DrawVectorText("\nI", o, s, white, identity, 0);
  ASSERT_EQ(drawnVertexes.size(), 2u);
  ExpectNear(drawnVertexes[0], o - up * (36 * s) - left * (4 * s) + up * (21 * s));

  // Control characters and those past 126 draw nothing and do not move the pen.
  drawnVertexes.clear();
  // The second "I" starts just one advance (8 * 0.5 = 4) to the right. Where char is signed, \x80
  // is negative, so the range check has to hold at the lower end too.
  RB_DrawVectorText("I\x01\x7f\x80I", o, s, white, identity, 0);
  ASSERT_EQ(drawnVertexes.size(), 4u);
  ExpectNear(drawnVertexes[2], o - left * (8 * s) - left * (4 * s) + up * (21 * s));

  drawnVertexes.clear();
  RB_DrawVectorText("", o, s, white, identity, 0);
  RB_DrawVectorText(nullptr, o, s, white, identity, 0);
  EXPECT_TRUE(drawnVertexes.empty());
}

TEST_F(VectorText, TextWidthSumsTheAdvancesOfDrawableCharacters) {
  // Two letters of advance 8 at scale 2 make 32. Alignment 1 gives half of that, 16, the offset
  // that centres the text.
  EXPECT_FLOAT_EQ(world.DebugTextWidth("I\x01\x80I", 2.0f, 0), 32.0f);
  EXPECT_FLOAT_EQ(world.DebugTextWidth("I\x01\x80I", 2.0f, 1), 16.0f);
  // "m" advances 30, the widest the glyph check below allows, and "I" adds 8.
  EXPECT_FLOAT_EQ(world.DebugTextWidth("mI", 1.0f, 0), 38.0f);
  EXPECT_EQ(world.DebugTextWidth("", 1.0f, 0), 0.0f);
  EXPECT_EQ(world.DebugTextWidth(nullptr, 1.0f, 0), 0.0f);
}

TEST(SimplexFont, EveryGlyphKeepsItsBounds) {
  for (int g = 0; g < SIMPLEX_GLYPHS; g++) {
    // A glyph is its pair count, its advance, then x, y pairs. A pair of two -1s counts as a pair
    // but is a marker, not a point, so the bounds skip it.
    const int* glyph = simplexFont[g];
    SCOPED_TRACE(g + SIMPLEX_FIRST_CHAR);
    ASSERT_GE(glyph[0], 0);
    ASSERT_LE(glyph[0], 55);
    EXPECT_GE(glyph[1], 8);
    EXPECT_LE(glyph[1], 30);
    for (int i = 0; i < glyph[0]; i++) {
      const int x = glyph[2 + i * 2], y = glyph[3 + i * 2];
      if (x == -1 && y == -1) continue;
      EXPECT_GE(x, 0);
      EXPECT_LE(x, glyph[1]);
      EXPECT_GE(y, -7);
      EXPECT_LE(y, 25);
    }
    // The unused tail starts after the counted pairs and must be filled with -1. With the largest
    // count, 55, it starts at index 2 + 110 = 112.
    for (int i = 2 + glyph[0] * 2; i < SIMPLEX_GLYPH_INTS; i++) {
      EXPECT_EQ(glyph[i], -1);
    }
  }
  EXPECT_EQ(simplexFont[0][0], 0);  // the blank draws nothing
  EXPECT_EQ(simplexFont['@' - SIMPLEX_FIRST_CHAR][0], 55);
}

TEST_F(DebugShapes, ArrowHeadFollowsTheStep) {
  r_debugArrowStep.SetInteger(10);
  world.DebugArrow(white, kyVec3(0, 0, 0), kyVec3(100, 0, 0), 8);
  EXPECT_EQ(rb_numDebugLines, 1);
  R_ClearDebugLines(0);
  // A step of 120 degrees gives 360 / 120 = 3 positions round the head, with one cone line and one
  // rim line each: 1 + 3 * 2 = 7. A step of 10 leaves the shaft alone.
  r_debugArrowStep.SetInteger(120);
  world.DebugArrow(white, kyVec3(0, 0, 0), kyVec3(100, 0, 0), 8);
  ASSERT_EQ(rb_numDebugLines, 7);
  for (int i = 1; i < 7; i += 2) {
    // Cone lines run from the rim, 8 back and 4 out, to the tip; rim lines join rim points.
    const debugLine_t& cone = debugLines[i];
    EXPECT_EQ(cone.end, kyVec3(100, 0, 0));
    EXPECT_NEAR(cone.start.x, 92.0f, 1e-4f);
    EXPECT_NEAR(kyVec3(0, cone.start.y, cone.start.z).Length(), 4.0f, 1e-4f);
    EXPECT_NEAR(debugLines[i + 1].start.x, 92.0f, 1e-4f);
    EXPECT_NEAR(debugLines[i + 1].end.x, 92.0f, 1e-4f);
  }
}

TEST_F(DebugShapes, BoundsBoxesAndFrustumsAreTheirEdges) {
  // Cleared bounds are inverted and have no edges to draw.
  kyBounds cleared;
  cleared.Clear();
  world.DebugBounds(white, cleared, kyVec3(0, 0, 0), identity);
  EXPECT_EQ(rb_numDebugLines, 0);
  world.DebugBounds(white, kyBounds(kyVec3(-1, -1, -1), kyVec3(1, 1, 1)), kyVec3(10, 0, 0), identity);
  ASSERT_EQ(rb_numDebugLines, 12);
  for (const debugLine_t& l : Lines()) {
    EXPECT_FALSE(l.depthTest);
    // A face diagonal of this box would be about 2.83 long, so a length of 2 rules one out.
    EXPECT_NEAR((l.start - l.end).Length(), 2.0f, 1e-5f);  // every edge, no diagonal
    EXPECT_GE(l.start.x, 9.0f);
  }

  kyFrustum f;
  f.origin = kyVec3(0, 0, 0);
  f.axis = identity;
  f.dNear = 0.0f;
  f.dFar = 100.0f;
  f.dLeft = 50.0f;
  f.dUp = 25.0f;
  // The fields are filled by hand, so this must stay 1 / dFar when dFar changes.
  f.invFar = 0.01f;
  struct Case {
    float dNear;
    bool fromOrigin;
    int lines;
  };
  // A near distance of 0 leaves 4 far edges and 4 sides, 8 lines. A near rectangle adds 4, making
  // 12, and drawing from the origin adds 4 more up to its corners, making 16.
  for (const Case& c : {Case{0.0f, true, 8}, Case{10.0f, false, 12}, Case{10.0f, true, 16}}) {
    R_ClearDebugLines(0);
    f.dNear = c.dNear;
    world.DebugFrustum(white, f, c.fromOrigin);
    EXPECT_EQ(rb_numDebugLines, c.lines) << c.dNear << " " << c.fromOrigin;
  }
  // With no near rectangle: the far one and the side edges from the apex.
  R_ClearDebugLines(0);
  f.dNear = 0.0f;
  world.DebugFrustum(white, f, false);
  int farEdges = 0;
  for (const debugLine_t& l : Lines()) {
    if (l.start.x == 100.0f && l.end.x == 100.0f) farEdges++;
  }
  EXPECT_EQ(farEdges, 4);
}

TEST_F(DebugShapes, CirclesConesAndAxesLieWhereTheyAreAsked) {
  world.DebugCircle(white, kyVec3(5, 5, 5), kyVec3(0, 0, 1), 3.0f, 12);
  ASSERT_EQ(rb_numDebugLines, 12);
  for (const debugLine_t& l : Lines()) {
    EXPECT_NEAR((l.start - kyVec3(5, 5, 5)).Length(), 3.0f, 1e-4f);
    EXPECT_NEAR(l.start.z, 5.0f, 1e-5f);
  }
  EXPECT_NEAR((debugLines[11].end - debugLines[0].start).Length(), 0.0f, 1e-4f);  // closed

  R_ClearDebugLines(0);
  world.DebugCone(white, kyVec3(0, 0, 0), kyVec3(0, 0, 10), 0.0f, 2.0f);
  EXPECT_EQ(rb_numDebugLines, 36);
  R_ClearDebugLines(0);
  // Giving the first radius a value too adds 18 lines to the 36 of the pointed cone.
  world.DebugCone(white, kyVec3(0, 0, 0), kyVec3(0, 0, 10), 1.0f, 2.0f);
  EXPECT_EQ(rb_numDebugLines, 54);

  R_ClearDebugLines(0);
  r_debugAxisLength.SetFloat(5.0f);
  world.DebugAxis(kyVec3(1, 1, 1), identity);
  ASSERT_EQ(rb_numDebugLines, 3);
  EXPECT_EQ(debugLines[0].end, kyVec3(6, 1, 1));
  EXPECT_EQ(debugLines[1].color, kyVec4(0, 1, 0, 1));
  EXPECT_EQ(debugLines[2].end, kyVec3(1, 1, 6));

  R_ClearDebugLines(0);
  world.DebugSphere(white, kySphere(kyVec3(0, 0, 0), 4.0f), 0, true);
  // Asserted first, since the loop below would pass on an empty table.
  ASSERT_GT(rb_numDebugLines, 0);
  for (const debugLine_t& l : Lines()) {
    EXPECT_NEAR(l.end.Length(), 4.0f, 1e-4f);
    EXPECT_TRUE(l.depthTest);
  }
}

TEST_F(DebugShapes, ScreenRectCornersStandJustPastTheNearPlane) {
  viewDef_t view;
  // The viewport's ends are inclusive, so 0 to 63 is 64 pixels wide, and the rectangle's 0 and 64
  // fall exactly on its edges.
  view.viewport = kyScreenRect{0, 0, 63, 63, 0.0f, 1.0f};
  view.renderView.fovX = view.renderView.fovY = 90.0f;
  view.renderView.origin[0] = 10.0f;
  view.renderView.axis[0][0] = view.renderView.axis[1][1] = view.renderView.axis[2][2] = 1.0f;
  r_znear.SetFloat(3.0f);
  // The corners stand at the near distance plus one, 3 + 1 = 4, which puts them at x = 10 + 4 =
  // 14. Half of 90 degrees has a tangent of 1, hence 4 to each side, with +y on the left.
  world.DebugScreenRect(white, kyScreenRect{0, 0, 64, 64, 0.0f, 1.0f}, &view);
  ASSERT_EQ(rb_numDebugLines, 4);
  // d = 4 in front; at 90 degrees the viewport's edges are d to either side.
  ExpectNear(debugLines[0].start, kyVec3(14, 4, -4));
  ExpectNear(debugLines[1].start, kyVec3(14, -4, -4));
  ExpectNear(debugLines[2].start, kyVec3(14, -4, 4));
  ExpectNear(debugLines[3].start, kyVec3(14, 4, 4));
  EXPECT_EQ(debugLines[0].lifeTime, 0);
  EXPECT_FALSE(debugLines[0].depthTest);
}

class SetLightInfo : public DebugShapes {
protected:
  void SetUp() override {
    DebugShapes::SetUp();
    renderView_t view = {};
    view.axis[0][0] = view.axis[1][1] = view.axis[2][2] = 1.0f;  // looking down +x from the origin
    renderSystemLocal.SetLastScene(&world, view);
  }
  void TearDown() override {
    // The render system is global and outlives this world, so it must drop the scene and flush
    // pending work before the world member is destroyed.
    renderSystemLocal.SetLastScene(nullptr, renderView_t{});
    renderSystemLocal.FlushPendingUpdates();
    DebugShapes::TearDown();
  }
  int AddLight(const kyVec3& at) {
    renderLight_t l = {};
    l.axis[0][0] = l.axis[1][1] = l.axis[2][2] = 1.0f;
    l.flags = LIGHTFLAG_POINT;
    l.radius[0] = l.radius[1] = l.radius[2] = 50.0f;
    for (int k = 0; k < 3; k++) l.origin[k] = at[k];
    const int handle = world.AddLightDef(&l);
    // Flushed at once, so the light is in place before a command looks for it. Handles count up
    // from 0 in each test, and the command texts rely on those numbers.
    renderSystemLocal.FlushPendingUpdates();
    return handle;
  }
  static void Run(const char* text) { R_SetLightInfo_f(kyCmdArgs(text, false)); }
  // Reads the pending record, because the command's change reaches the light's own record at the
  // next flush.
  uint8_t Flags(int handle) { return world.LightDef(handle)->pendingRecord.flags; }
};

TEST_F(SetLightInfo, PicksTheNearestLightOnTheViewRay) {
  const int off = AddLight(kyVec3(100, 30, 0));  // 30 units off the ray
  // Handle -1 asks for a search along the view ray. The ray passes inside this light's radius of
  // 50, yet the light is not picked: its origin's distance from the ray decides.
  Run("setLightInfo -1 shadowsoff");
  EXPECT_EQ(Flags(off) & LIGHTFLAG_NO_SHADOWS, 0);

  const int far = AddLight(kyVec3(300, 5, 0));
  const int near = AddLight(kyVec3(150, -5, 0));
  // Both new lights are 5 units off the ray, so the distance along it settles the choice: 150
  // beats 300, although the farther one has the lower handle.
  Run("setLightInfo -1 shadowsoff");
  EXPECT_EQ(Flags(near) & LIGHTFLAG_NO_SHADOWS, LIGHTFLAG_NO_SHADOWS);
  EXPECT_EQ(Flags(far) & LIGHTFLAG_NO_SHADOWS, 0);
  renderSystemLocal.FlushPendingUpdates();
  EXPECT_EQ(world.LightDef(near)->record.flags & LIGHTFLAG_NO_SHADOWS, LIGHTFLAG_NO_SHADOWS);

  // Handle 1 is the far light. The option is matched without regard to case.
  Run("setLightInfo 1 SHADOWSTOGGLE");
  EXPECT_EQ(Flags(far) & LIGHTFLAG_NO_SHADOWS, LIGHTFLAG_NO_SHADOWS);
  Run("setLightInfo 1 toggle");
  EXPECT_EQ(world.LightDef(far)->pendingRecord.hideInViewId, 1);
  Run("setLightInfo 2 select");
  EXPECT_EQ(r_showLightInfo.GetInteger(), 2);
  Run("setLightInfo 7 shadowsoff");  // past the last handle: nothing
}

TEST_F(SetLightInfo, AFreedLightIsNeverRead) {
  const int freed = AddLight(kyVec3(50, 0, 0));
  const int kept = AddLight(kyVec3(200, 0, 0));
  world.FreeLightDef(freed);
  renderSystemLocal.FlushPendingUpdates();
  ASSERT_EQ(world.LightDefs()[freed], nullptr);
  // The freed slot is null now. Both an explicit handle and the search have to pass over it, and
  // at 50 units it would otherwise have been nearer than the kept light at 200.
  Run("setLightInfo 0 shadowsoff");
  Run("setLightInfo -1 shadowsoff");
  EXPECT_EQ(Flags(kept) & LIGHTFLAG_NO_SHADOWS, LIGHTFLAG_NO_SHADOWS);
}

}  // namespace
