// The 2D command buffer: overflow, batching into surfaces, clipping and the two emits.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "corelib/geometry/Winding2D.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/backend/DrawView.h"
#include "renderer/frontend/FrameMemory.h"
#include "renderer/gui/FontManager.h"
#include "renderer/gui/GuiModel.h"
#include "tests/renderer/gui/GuiTestSupport.h"
#include "renderer/backend/RenderSystemBackend.h"
#include "renderer/system/RenderSystemLocal.h"
#include "tests/framework/FrameworkTestEnv.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestMaterial.h"

// Console variables defined with the renderer. The tests pass them to env.Use before relying on
// them or changing them.
extern kyCVar r_screenFraction;
extern kyCVar r_aspectRatio;

namespace {

using NamedMaterial = kyTestMaterial;

// Fixture with a private command buffer. A test records commands into the model, Emit swaps the
// buffers and replays them, and the resulting views are collected in captured. The drawn surfaces
// live in frame memory, so they must be read before TearDown.
class GuiModel : public ::testing::Test {
protected:
  void SetUp() override {
    env.Use(r_screenFraction);
    // The 640 x 480 crop is what later expectations rest on, such as the viewport's last pixel
    // (639, 479) and the projection scales.
    renderSystemBackend.ResetRenderCrop(640, 480);
    // The replay's surfaces are frame memory.
    R_InitFrameData();
  }
  void TearDown() override { R_ShutdownFrameData(); }
  kyFrameworkTestEnv env;
  // Hands what was recorded to the replay and draws one full-screen sequence.
  const viewDef_t* Emit() {
    // Commands become readable through the swap; without it the replay would see the buffer of the
    // previous round.
    model.SwapBuffers();
    model.EmitFullScreen(-1);
    // Null means that the replay drew no view. Otherwise the pointer leads into the captured list,
    // so finish with it before another view is emitted or the list is cleared.
    return captured.views().empty() ? nullptr : &captured.views().back();
  }
  // Records a quad showing the whole texture. The code picks the plain, flagged or clipped form,
  // and flags has meaning for the flagged form.
  void Quad(float x, float y, float w, float h, const kyMaterial* m, int code = GUI_CMD_MATERIAL, int flags = 0) {
    model.MaterialCommand(code, x, y, w, h, 0, 0, 1, 1, m, flags, 0);
  }
  zuGuiModel model;
  kyCapturedViews captured;
  NamedMaterial a{"a"}, b{"b"};
};

TEST_F(GuiModel, OverflowWarnsKeepsTheStreamTerminatedAndLaterCommandsThatFitReplay) {
  model.BeginFullScreenCommand();
  // Quads (38 bytes each) until 50 to 88 bytes are left.
  int quads = 0;
  // Counts the next quad (38), the end marker (4) and a reserve of 50 bytes. The loop therefore
  // stops with too little room for the 528-byte polygon, but enough for a colour and one more
  // quad.
  while (model.GetCommandBufferSize() + 38 + 4 + 50 <= zuGuiModel::COMMAND_BUFFER_SIZE - 1) {
    Quad(0, 0, 1, 1, &a);
    quads++;
  }
  const int before = model.GetCommandBufferSize();
  kyWinding2D big;
  big.SetNumPoints(32);
  model.PolygonCommand(big, &a);  // 528 bytes: refused
  ASSERT_EQ(kyTestEnv::common.warnings.size(), 1u);
  EXPECT_EQ(kyTestEnv::common.warnings[0], "zuGuiModel::AllocCommandBuffer : Command buffer overflowed.");
  const int used = model.GetCommandBufferSize();
  // A refused command takes up no space, so the stream continues from the same offset.
  EXPECT_EQ(used, before);
  int32_t marker = -1;
  // Copied out with memcpy because 38-byte commands leave the offset unaligned for an int.
  memcpy(&marker, model.GetWriteData() + used, 4);
  EXPECT_EQ(marker, GUI_CMD_END) << "an end command sits where the refused command would have gone";
  model.ColorCommand(0xff00ff00u);  // fits after the warning
  Quad(5, 5, 1, 1, &b);
  const viewDef_t* view = Emit();
  ASSERT_NE(view, nullptr);
  // Four vertexes for each quad before the refusal and for the one after it; the polygon left
  // none.
  EXPECT_EQ(Vertexes(*view).size(), 4u * (quads + 1));
  const drawSurf_t* last = Surfaces(*view).back();
  ASSERT_EQ(last->material, &b);
  EXPECT_EQ(last->geo->verts[0].color[1], 0xff);
}

TEST_F(GuiModel, BatchesSplitAtTheLimitsTheMaterialTheFlagWordAndRegisters) {
  model.BeginFullScreenCommand();
  // 255 quads make 255 * 4 = 1020 vertexes and 255 * 6 = 1530 indexes. One more would reach 1024,
  // so the 256th opens a second surface with the same material.
  for (int i = 0; i < 256; i++) Quad(i, 0, 1, 1, &a);
  kyWinding2D poly;
  for (int i = 0; i < 32; i++) {
    // The step is 2 pi / 32, which spreads the points over a full circle. Drawn as a fan, 32
    // points give 30 triangles, or 90 indexes.
    poly.AddPoint(kyVec2(100 + 50 * std::cos(i * 0.19634954f), 100 + 50 * std::sin(i * 0.19634954f)));
  }
  model.PolygonCommand(poly, &b);
  // Same material as the polygon, so the flag word alone forces a new surface here and again at
  // the next quad.
  Quad(0, 0, 1, 1, &b, GUI_CMD_MATERIAL_FLAGS, 7);
  Quad(0, 0, 1, 1, &b, GUI_CMD_MATERIAL_FLAGS, 8);
  Quad(0, 0, 1, 1, &a);
  // A register change between two quads of the same material also splits them, because registers
  // are stored per surface: one surface keeps 1.0 and the next gets 0.5.
  model.RegisterCommand(3, 0.5f);
  Quad(0, 0, 1, 1, &a);
  model.EndCommand();
  const viewDef_t* view = Emit();
  ASSERT_NE(view, nullptr);
  struct Expect {
    int verts, indexes;
    const kyMaterial* material;
    int flags;
    float reg3;
  };
  const Expect expected[] = {
      {1020, 1530, &a, 0, 1.0f},  // 255 quads; the 256th would pass 1023 vertexes
      {4, 6, &a, 0, 1.0f},  {32, 90, &b, 0, 1.0f}, {4, 6, &b, 7, 1.0f},
      {4, 6, &b, 8, 1.0f},  {4, 6, &a, 0, 1.0f},   {4, 6, &a, 0, 0.5f},
  };
  const std::vector<const drawSurf_t*> surfaces = Surfaces(*view);
  ASSERT_EQ(surfaces.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); i++) {
    const drawSurf_t& s = *surfaces[i];
    EXPECT_EQ(s.geo->numVerts, expected[i].verts) << i;
    EXPECT_EQ(s.geo->numIndexes, expected[i].indexes) << i;
    EXPECT_EQ(s.material, expected[i].material) << i;
    EXPECT_EQ(s.space->guiSurfaceFlags, expected[i].flags) << i;
    // Slot 0 of the registers holds the time, so GUI register n is found at 1 + n.
    EXPECT_EQ(s.registers[1 + 3], expected[i].reg3) << i << ": register 3 is the fourth entity parameter";
  }
  // The quad's triangles are (P3, P0, P2) and (P2, P0, P1).
  const uint16_t* idx = surfaces[0]->geo->indexes;
  EXPECT_EQ(std::vector<int>(idx, idx + 6), (std::vector<int>{3, 0, 2, 2, 0, 1}));
}

TEST_F(GuiModel, ClippedQuadsKeepTheInsideAndTheirTextureFollows) {
  model.BeginFullScreenCommand();
  const float clip[4] = {0, 0, 100, 100};
  model.PushClipRectCommand(clip);
  // The quad spans x 50 to 150 and the clip ends at 100. Half of the width is left, so s stops at
  // 0.5, packed as 0.5 * 4096 = 2048. The height is untouched and t still reaches 4096.
  model.MaterialCommand(GUI_CMD_CLIPPED_MATERIAL, 50, 10, 100, 20, 0, 0, 1, 1, &a, 0, 0);  // right half outside
  model.MaterialCommand(GUI_CMD_CLIPPED_MATERIAL, 150, 10, 10, 10, 0, 0, 1, 1, &a, 0, 0);  // right of the clip
  model.MaterialCommand(GUI_CMD_CLIPPED_MATERIAL, -50, 10, 10, 10, 0, 0, 1, 1, &a, 0, 0);  // left: width < 0
  model.PopClipRectCommand();
  model.EndCommand();
  const viewDef_t* view = Emit();
  ASSERT_NE(view, nullptr);
  // The two quads wholly outside add no vertexes, so one surface with four corners remains.
  ASSERT_EQ(view->surfCount, 1);
  ASSERT_EQ(view->surfList[0]->geo->numVerts, 4);
  const kyDrawVert* v = view->surfList[0]->geo->verts;
  EXPECT_EQ(v[0].position.x, 50.0f);
  EXPECT_EQ(v[1].position.x, 100.0f);
  EXPECT_EQ(v[1].texCoord[0], 2048) << "s runs to half the texture";
  EXPECT_EQ(v[2].texCoord[1], 4096);
}

TEST_F(GuiModel, FullScreenViewHasTheOrthographicProjectionAndRespectsLimitAndSequence) {
  model.BeginFullScreenCommand();
  Quad(0, 0, 10, 10, &a);
  model.EndCommand();
  model.SwapBuffers();
  // The limited emit must not consume the sequence: the unlimited one right after it still finds
  // the quad.
  model.EmitFullScreen(0);
  EXPECT_TRUE(captured.views().empty()) << "a limit at the read position draws nothing";
  model.EmitFullScreen(-1);
  ASSERT_EQ(captured.views().size(), 1u);
  const viewDef_t& view = captured.views()[0];
  // The scales are 2 / 640 and -2 / 480 with offsets -1 and 1, so pixel (0, 0) lands on clip
  // position (-1, 1), the top left, and (640, 480) on (1, -1), the bottom right.
  const float expected[16] = {0.003125f, 0, 0, 0, 0, -0.004166667f, 0, 0, 0, 0, -2, 0, -1, 1, -1, 1};
  for (int i = 0; i < 16; i++) EXPECT_FLOAT_EQ(view.projectionMatrix[i], expected[i]) << i;
  EXPECT_EQ(view.viewport.x2, 639);
  EXPECT_EQ(view.viewport.y2, 479);
  EXPECT_TRUE(view.is2DGui);

  // A world sequence next: the full-screen emit leaves it alone.
  model.Clear();
  const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  model.BeginWorldCommand(m, 5, false);
  Quad(0, 0, 1, 1, &a);
  model.EndCommand();
  model.SwapBuffers();
  model.EmitFullScreen(-1);
  // The read position stays at the start of the world sequence and no second view appears.
  EXPECT_EQ(model.GetReadPosition(), 0);
  EXPECT_EQ(captured.views().size(), 1u);
}

TEST_F(GuiModel, FullScreenViewRunsAtTheTimeOfTheLast3DViewTheBackEndRendered) {
  // Two different times, so a constant or a value left from the first round would fail the second.
  for (int time : {1234, 5678}) {
    renderView_t scene = {};
    scene.width = 640;
    scene.height = 480;
    scene.time = time;
    // The scene is queued, the frame memory is toggled, and then the back end executes the queue.
    // The GUI view recorded afterwards takes over the time of this rendered scene.
    R_AddRenderSceneCommand(nullptr, scene);
    R_ToggleFrameData();
    RB_ExecuteBackEndCommands();
    // The model still holds the previous round's commands, which must go before a new sequence is
    // recorded.
    model.Clear();
    model.BeginFullScreenCommand();
    Quad(0, 0, 10, 10, &a);
    model.EndCommand();
    const viewDef_t* view = Emit();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->renderView.time, time);
    EXPECT_TRUE(view->is2DGui);
  }
}

TEST_F(GuiModel, WorldSequencesGoOnlyIntoViewsOfTheirNumberUntilABreak) {
  // The translation (10, 20, 30) sits in elements 12 to 14, the column-major layout.
  const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
  // Number 5 matches no view used here, while number 0 is drawn in a view of a different number as
  // well.
  for (int number : {5, 0}) {
    model.BeginWorldCommand(m, number, true);
    Quad(0, 0, 1, 1, &a);
    model.EndCommand();
  }
  model.AddBreakCommand();
  // Recorded after the break and with material b, so drawing past the break would show up as a
  // second surface.
  model.BeginWorldCommand(m, 0, false);
  Quad(0, 0, 1, 1, &b);
  model.EndCommand();
  model.SwapBuffers();

  viewDef_t six;
  six.renderView.viewId = 6;
  // Indexes divisible by five are the diagonal, which makes this the identity. The model-view
  // product then equals the GUI's own matrix, and element 12 is 10 in both matrices checked below.
  for (int i = 0; i < 16; i++) six.worldEntity.modelViewMatrix[i] = (i % 5) == 0 ? 1.0f : 0.0f;
  R_SetCurrentView(&six);
  model.EmitToCurrentView();
  // The view is a local variable, so the global pointer to it is reset before it goes out of
  // scope.
  R_SetCurrentView(nullptr);
  ASSERT_EQ(six.surfCount, 1) << "view 5's sequence skipped, view 0's drawn, stop at the break";
  const drawSurf_t* s = six.surfList[0];
  EXPECT_TRUE(s->space->guiWorldFlag);
  EXPECT_EQ(s->space->modelViewMatrix[12], 10.0f);
  EXPECT_EQ(s->space->modelMatrix[12], 10.0f);
  EXPECT_EQ(s->material, &a);
  EXPECT_EQ(s->geo->numVerts, 4);
}

// The 2D replay steps over a world sequence holding every kind of command and still draws the 2D
// after it; the world replay steps over the 2D likewise, and both stop after the same break.
TEST_F(GuiModel, EachReplayPassesOverTheOtherKindsSequencesWhateverTheyHold) {
  model.BeginFullScreenCommand();
  Quad(0, 0, 1, 1, &a);
  model.EndCommand();
  const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  model.BeginWorldCommand(m, 0, true);
  const float rect[4] = {0, 0, 100, 100};
  const float values[8] = {};
  kyWinding2D triangle;
  triangle.SetNumPoints(3);
  triangle.p[1].x = 10;
  triangle.p[2].y = 10;
  // From here to the EndCommand, the world sequence mixes commands of different lengths. A single
  // wrong length would make the skipping replay lose its place before the 2D that follows.
  // Material b marks everything drawn in the world, material a everything in 2D.
  model.ColorCommand(0xffffffffu);
  model.RegisterCommand(0, 0.5f);
  model.RegistersCommand(values);
  model.ClippingCommand(false);
  model.ClippingCommand(true);
  model.PushClipRectCommand(rect);
  Quad(0, 0, 1, 1, &b, GUI_CMD_CLIPPED_MATERIAL);
  model.PopClipRectCommand();
  Quad(0, 0, 1, 1, &b, GUI_CMD_MATERIAL_FLAGS, 3);
  model.ClippedCornersCommand(0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, &b, 0);
  model.PolygonCommand(triangle, &b);
  model.PolygonExCommand(triangle, &b, 0, 0, 10, 10);
  model.FontCommand(0);
  model.FontSizeCommand(12);
  model.TextCommand(L"world", rect, 0);
  Quad(0, 0, 1, 1, &b);
  model.EndCommand();
  model.BeginFullScreenCommand();
  Quad(0, 0, 1, 1, &a);
  model.EndCommand();
  model.AddBreakCommand();
  model.SwapBuffers();
  // The skip steps by the sizes the description reads.
  const uint8_t* data = model.GetReadData();
  const uint8_t* end = data + model.GetReadSize();
  // Walks the whole stream with the sizes from DescribeCommand and checks CommandSize against
  // each. A size of zero must stop the test, since the pointer would not move and the loop would
  // not end.
  for (const uint8_t* p = data; p < end;) {
    std::string line;
    const int size = zuGuiModel::DescribeCommand(p, end, line);
    ASSERT_GT(size, 0);
    EXPECT_EQ(zuGuiModel::CommandSize(p, end), size) << line;
    // With the end one byte too early, the size is 0: a command that is not complete is reported
    // as unreadable instead of being measured past the end.
    EXPECT_EQ(zuGuiModel::CommandSize(p, p + size - 1), 0) << "cut short: " << line;
    p += size;
  }

  // The world sequence separates the 2D into two sequences, and each becomes a view of its own.
  model.EmitFullScreenToBreak();
  ASSERT_EQ(captured.views().size(), 2u) << "the 2D on both sides of the world sequence";
  for (const viewDef_t& v : captured.views()) {
    for (const drawSurf_t* s : Surfaces(v)) EXPECT_EQ(s->material, &a);
  }
  // The break was the last command recorded, so having stepped over it means being at the end of
  // the stream.
  EXPECT_EQ(model.GetReadPosition(), model.GetReadSize());

  viewDef_t view;
  for (int i = 0; i < 16; i++) view.worldEntity.modelViewMatrix[i] = (i % 5) == 0 ? 1.0f : 0.0f;
  R_SetCurrentView(&view);
  model.EmitToCurrentView();
  R_SetCurrentView(nullptr);
  ASSERT_GE(view.surfCount, 1);
  for (const drawSurf_t* s : Surfaces(view)) {
    EXPECT_EQ(s->material, &b);
    EXPECT_TRUE(s->space->guiWorldFlag);
  }
  // The world replay keeps a position of its own. It starts at the beginning although the 2D
  // replay has already read to the end, and it finishes behind the same break.
  EXPECT_EQ(model.GetWorldPosition(), model.GetReadSize());
}

TEST_F(GuiModel, TruncatedOrUnknownCommandsEndTheReplay) {
  model.BeginFullScreenCommand();
  Quad(0, 0, 1, 1, &a);
  // Reserves four raw bytes in the stream, room for a code that belongs to no command.
  uint8_t* bad = model.AllocCommandBuffer(4);
  const int32_t code = 99;
  memcpy(bad, &code, 4);
  Quad(0, 0, 1, 1, &b);
  // The batch before the bad code is never finished: the sequence draws nothing.
  EXPECT_EQ(Emit(), nullptr);
  // Reading jumps to the end, so a later emit does not run into the same bad code again. The quad
  // with material b after it is lost as well.
  EXPECT_EQ(model.GetReadPosition(), model.GetReadSize());
}

// Plain quads are written straight from the stream: a flag word still splits them from the quad
// before, and every vertex is written whole (no corner values left from an earlier frame).
TEST_F(GuiModel, PlainQuadsSplitOnTheFlagWordAndCarryNoEarlierCornerValues) {
  model.BeginFullScreenCommand();
  // First frame: fills vertexes with nonzero corner values, so that anything the plain quads of
  // the second frame fail to write could show through. The packing scale is 1024, which turns the
  // 2 into 2048.
  model.ClippedCornersCommand(0, 0, 8, 8, 0, 0, 1, 1, 0.5f, 0.25f, 1.0f, 2.0f, &a, 0);
  model.EndCommand();
  const viewDef_t* view = Emit();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(Vertexes(*view)[2].packedNormal[1], 2048) << "c4 = 2 on P2";

  model.Clear();
  model.BeginFullScreenCommand();
  Quad(0, 0, 4, 4, &a, GUI_CMD_MATERIAL_FLAGS, 7);
  // The flag word falls back from 7 to 0, which starts a new surface. The next quad matches in
  // material and flags and joins it, giving 8 vertexes.
  Quad(10, 0, 4, 4, &a);
  Quad(20, 0, 4, 4, &a);
  model.EndCommand();
  view = Emit();
  ASSERT_NE(view, nullptr);
  const std::vector<const drawSurf_t*> surfaces = Surfaces(*view);
  ASSERT_EQ(surfaces.size(), 2u);
  EXPECT_EQ(surfaces[0]->space->guiSurfaceFlags, 7);
  EXPECT_EQ(surfaces[1]->space->guiSurfaceFlags, 0);
  EXPECT_EQ(surfaces[1]->geo->numVerts, 8);
  const std::vector<kyDrawVert> vertexes = Vertexes(*view);
  // 4 vertexes from the flagged quad plus 8 from the two plain ones. Each must carry the default
  // corner values, normal and signs, whatever the earlier frame left in memory.
  for (int i = 0; i < 12; i++) {
    const kyDrawVert& v = vertexes[i];
    EXPECT_EQ(v.packedNormal[0], 0) << i;
    EXPECT_EQ(v.packedNormal[1], 0) << i;
    EXPECT_EQ(v.packedTangent[0], 32767) << i;
    EXPECT_EQ(v.normalSign, 2) << i;
    EXPECT_EQ(v.bitangentSign, 2) << i;
    EXPECT_EQ(v.position.z, 0.0f) << i;
  }
  // The second surface's quads: x scaled corners and the texture rectangle per vertex.
  const kyDrawVert* q = surfaces[1]->geo->verts + 4;
  EXPECT_EQ(q[0].position.x, 20.0f);
  EXPECT_EQ(q[1].position.x, 24.0f);
  EXPECT_EQ(q[2].position.y, 4.0f);
  EXPECT_EQ(q[1].texCoord[0], 4096);
  EXPECT_EQ(q[1].texCoord[1], 0);
  EXPECT_EQ(q[3].texCoord[0], 0);
  EXPECT_EQ(q[3].texCoord[1], 4096);
  // The second quad's six indexes repeat the pattern 3, 0, 2, 2, 0, 1 with 4 added, because its
  // corners follow the first quad's four vertexes.
  const uint16_t* idx = surfaces[1]->geo->indexes + 6;
  EXPECT_EQ(std::vector<int>(idx, idx + 6), (std::vector<int>{7, 4, 6, 6, 4, 5}));
}

// Each surface's material registers are evaluated from its entity parameters (the GUI registers):
// the view's time first, the twelve parameters after it.
TEST_F(GuiModel, SurfacesCarryTheirMaterialsRegistersEvaluatedFromTheGuiRegisters) {
  model.BeginFullScreenCommand();
  Quad(0, 0, 1, 1, &a);
  // Changed between two quads of one material: the first surface must keep the old value 0 and the
  // second must carry 0.25 at slot 1 + 5.
  model.RegisterCommand(5, 0.25f);
  Quad(0, 0, 1, 1, &a);
  model.EndCommand();
  const viewDef_t* view = Emit();
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->surfCount, 2);
  const float expectedParms[2][12] = {{1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 0, 0.25f, 0, 0, 0, 0, 0, 0}};
  for (int i = 0; i < 2; i++) {
    const drawSurf_t& s = *view->surfList[i];
    const float* r = s.registers;
    // View time counts in milliseconds, and the material sees it in seconds.
    EXPECT_EQ(r[0], view->renderView.time * 0.001f) << i;
    for (int p = 0; p < 12; p++) EXPECT_EQ(r[1 + p], expectedParms[i][p]) << i << " parm " << p;
    EXPECT_EQ(r[21], 0.0f);
    EXPECT_EQ(s.programVariant, 0) << "no program variant";
  }
}

// Hands the replay scripted glyph quads for every text command: one call a glyph, or the whole
// list in one call as a kept layout does.
class kyScriptedGlyphs : public zuFontManager {
public:
  bool Init() override { return true; }
  void Shutdown() override {}
  void ReloadFonts() override {}
  void RequestReload() override {}
  void RequestClearGlyphCache() override {}
  void SetScale(float, float) override {}
  // The replay must install its renderer through this call before it draws text, because DrawText
  // uses the pointer unchecked. The pointer is borrowed, not owned.
  void SetFontRenderer(zuFontRenderer* r) override { renderer = r; }
  int RegisterFont(const char*) override { return -1; }
  void FreeFont(int) override {}
  int GetFontHeight(int, int, int) override { return 0; }
  void SetFont(int) override {}
  void SetFontSizePixels(int) override {}
  void SetFontSize(int, int) override {}
  void SetColor(const float*) override {}
  void SetKerning(int, int) override {}
  // Ignores the text and rectangle it is given and plays back the scripted quads. The one-call
  // path passes the whole list, clipped flags included; the other picks the draw call glyph by
  // glyph from that flag.
  void DrawText(const wchar_t*, const float*, int, uint32_t) override {
    if (together) {
      renderer->DrawGlyphs(quads.data(), static_cast<int>(quads.size()), material, 0);
      return;
    }
    for (const fontGlyphQuad_t& g : quads) {
      if (g.clipped) {
        renderer->DrawClippedGlyph(g.x, g.y, g.w, g.h, g.s1, g.t1, g.s2, g.t2, g.snap, material, g.colour, 0);
      } else {
        renderer->DrawGlyph(g.x, g.y, g.w, g.h, g.s1, g.t1, g.s2, g.t2, g.snap, material, g.colour, 0);
      }
    }
  }
  void GetTextDimensions(const wchar_t*, const float*, int, int, int, int, int*, int*, float*, int*,
                         kyList<int>*) override {}
  zuFontRenderer* renderer = nullptr;
  std::vector<fontGlyphQuad_t> quads;
  const kyMaterial* material = nullptr;
  bool together = false;
};

// Glyph snapping: with the snap flag the left edge rounds to the nearest pixel and the right edge
// up, and s grows with the width; a kept layout's glyphs handed over in one call give the same
// vertexes, bit for bit, as one call a glyph.
TEST_F(GuiModel, SnappedGlyphsLandOnPixelsAndAWholeLayoutDrawsAsGlyphByGlyph) {
  kyScriptedGlyphs glyphs;
  glyphs.material = &a;
  zuFontManager* const saved = fontManager;
  // Swaps the global font manager for a local object. It is restored at the end of the test, as
  // the pointer would dangle afterwards.
  fontManager = &glyphs;
  auto emit = [&](bool together) {
    glyphs.together = together;
    model.Clear();
    model.BeginFullScreenCommand();
    const float clip[4] = {0, 0, 400, 300};
    model.PushClipRectCommand(clip);
    const float rect[4] = {0, 0, 640, 480};
    model.TextCommand(L"t", rect, 0);
    model.PopClipRectCommand();
    model.EndCommand();
    // Without this, a replay that drew nothing would return the view of the run before, and the
    // comparison could pass on old vertexes.
    captured.views().clear();
    const viewDef_t* view = Emit();
    // The vertexes are copied out, so the result of one run stays valid while the next replay
    // reuses the model and the captured list.
    return view ? Vertexes(*view) : std::vector<kyDrawVert>();
  };
  // 10.3 pixels wide 7.4: drawn from pixel 10 to pixel 18, s grows by 8 / 7.4.
  glyphs.quads = {{10.3f, 5, 7.4f, 9, 0.25f, 0, 0.5f, 1, 0xffffffffu, false, true}};
  const std::vector<kyDrawVert> one = emit(false);
  ASSERT_EQ(one.size(), 4u);
  EXPECT_EQ(one[0].position.x, 10.0f);
  EXPECT_EQ(one[1].position.x, 18.0f);
  // The left edge 10.3 rounds to 10 and the right edge 17.7 goes up to 18. The s range grows from
  // 0.25 to 0.25 * 8 / 7.4 = 0.27027, so s ends at 0.52027, which packs to 2131.
  EXPECT_EQ(one[1].texCoord[0], static_cast<int16_t>((0.25f + 0.25f * 8.0f / 7.4f) * 4096.0f));
  EXPECT_EQ(one[2].position.y, 14.0f) << "y is not snapped";

  // A fixed seed keeps the quads the same from run to run, so a mismatch can be reproduced.
  std::mt19937 random(7);
  // Positions reach outside the 400 x 300 clip rectangle on all sides, and sizes may be negative,
  // so dropped, cut and degenerate glyphs are covered too.
  std::uniform_real_distribution<float> pos(-50.0f, 700.0f), size(-2.0f, 30.0f), tex(-0.5f, 1.5f);
  glyphs.quads.clear();
  for (int i = 0; i < 403; i++) {  // more than one batch
    // The low bits of the colour carry the glyph's number, so vertexes swapped between two glyphs
    // would differ. Every 37th glyph is clipped, and two of three are snapped.
    fontGlyphQuad_t g = {pos(random), pos(random), size(random), size(random), tex(random), tex(random), tex(random),
                         tex(random), 0xff000000u | static_cast<uint32_t>(i), i % 37 == 5, i % 3 != 0};
    if (i == 50) g.x = -0.75f, g.w = 0.5f;  // both edges round towards zero
    if (i == 51) g.x = 1e9f;    // past the range of the side-by-side rounding
    if (i == 52) g.w = std::numeric_limits<float>::quiet_NaN();
    glyphs.quads.push_back(g);
  }
  env.Use(r_aspectRatio);
  for (int aspect : {0, 1}) {  // horizontal scales 1 and 0.75
    r_aspectRatio.SetInteger(aspect);
    const std::vector<kyDrawVert> single = emit(false);
    const std::vector<kyDrawVert> together = emit(true);
    // Guards the test itself: a surface holds at most 1023 vertexes, so more than 1024 proves that
    // the run crossed from one surface into another.
    ASSERT_GT(single.size(), 1024u) << aspect;
    ASSERT_EQ(single.size(), together.size()) << aspect;
    // Compared as bytes, not as floats, because a NaN never equals itself and 0 equals -0.
    EXPECT_EQ(memcmp(single.data(), together.data(), single.size() * sizeof(kyDrawVert)), 0) << aspect;
  }
  fontManager = saved;
}

}  // namespace
