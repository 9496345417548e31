// Views drawn through the passes with the sample game's render programs on the EGL test context:
// what reaches the pixels, the stencil and the stage timers, and which passes take which surfaces.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "renderer/backend/DrawPasses.h"
#include "renderer/backend/DrawPrimitives.h"
#include "renderer/backend/DrawStages.h"
#include "renderer/ModelManager.h"
#include "renderer/backend/DrawView.h"
#include "renderer/backend/GLState.h"
#include "renderer/backend/RenderSystemBackend.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/programs/DeclRenderBinding.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/trisurf/TriSurface.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/renderer/backend/ViewDrawTestEnv.h"

namespace {
// Adds nothing to the base fixture, which supplies view, env, Draw and Pixel. rbState,
// rbStageMsec, the cvars and glActiveTable are globals that outlive a test, which is why several
// tests below end by putting values back.
class DrawPasses : public ViewDrawTest {};
}  // namespace


TEST_F(DrawPasses, AWorldSurfaceDrawsItsStageColourThroughItsProgram) {
  Square red(0.0f, Material("red"), &view.worldEntity);
  Draw({&red});
  // Pixel (32, 32) lies inside the square and (2, 2) outside it, so the pair shows both that the
  // stage drew and that it stayed within its geometry. The grey 128 is a clear value of 0.5, since
  // 0.5 x 255 = 127.5.
  EXPECT_EQ(Pixel(32, 32), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(Pixel(2, 2), (std::array<int, 3>{128, 128, 128})) << "outside the square the frame stays";

  // The nearer square hides the farther whatever their order.
  Square green(-0.5f, Material("green"), &view.worldEntity);
  // Green goes in first, so drawing in list order without a depth test would leave red on top; the
  // green pixel can come only from the depth comparison.
  Draw({&green, &red});
  EXPECT_EQ(Pixel(32, 32), (std::array<int, 3>{0, 255, 0}));
}

TEST_F(DrawPasses, AWorldViewClearsTheStencilTo128) {
  // RB_SetupViewAndClear works on rbState.drawnView, so the view has to be set before the call.
  rbState.drawnView = &view;
  GL_SetDefaultState();
  RB_SetupViewAndClear();
  // Starts at 0 so that a read that writes nothing fails the comparison with 128 below.
  unsigned char stencil = 0;
  glActiveTable.glReadPixels(10, 10, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &stencil);
  EXPECT_EQ(stencil, 128);
}

TEST_F(DrawPasses, BothStagesOfAPlainPassBlendButTheAmbientPassTakesOnlyTheFirst) {
  Square two(0.0f, Material("twoStages"), &view.worldEntity);
  Draw({&two});
  // Had the second stage replaced the first instead of adding to it, the pixel would be 255, 0, 0.
  EXPECT_EQ(Pixel(32, 32), (std::array<int, 3>{255, 0, 255})) << "blue, then red added";

  rbState.drawnView = &view;
  RB_SetupViewAndClear();
  // Set by hand because RB_StageEnabled reads the pass kind from this shared state and takes no
  // argument for it. It is cleared again below, or later draws would count as ambient too.
  rbState.programSelect.ambientPass = true;
  // In an ambient pass only stages with an ambient version or depth stages are on: none here.
  EXPECT_FALSE(RB_StageEnabled(Material("twoStages")->GetStage(0), two.registers.data()));
  rbState.programSelect.ambientPass = false;
}

TEST_F(DrawPasses, ViewsWithoutSurfacesLeaveTheStageTimes) {
  // The times are global and may hold what an earlier test's draws added, so they start from 0
  // here.
  for (float& t : rbStageMsec) t = 0.0f;
  Draw({});
  for (float t : rbStageMsec) EXPECT_EQ(t, 0.0f);
  // Total and prepare are the two times set. The line's o: figure is what the named stages leave
  // of the total: 2.00 - 0.50 = 1.50.
  rbStageMsec[BES_TOTAL] = 2.0f;
  rbStageMsec[BES_PREPARE] = 0.5f;
  // Drops the text captured so far, so that the next Printed() returns just the speeds line.
  Printed();
  RB_PrintBackEndSpeeds();
  const std::string line = Printed();
  // rfind with position 0 can match only at the start of the string, so this tests a prefix.
  EXPECT_EQ(line.rfind("be speeds: p: 0.50 d:0.00 ", 0), 0u) << line;
  EXPECT_NE(line.find(" o:1.50 t:2.00\n"), std::string::npos) << line;
  EXPECT_EQ(rbStageMsec[BES_TOTAL], 0.0f) << "printing resets the times";
}

TEST_F(DrawPasses, SortedPassesSplitTheSurfacesBySortAndSkipAmbientTakesThemAll) {
  Square a(0.0f, Material("red"), &view.worldEntity), b(0.0f, Material("red"), &view.worldEntity),
      c(0.0f, Material("red"), &view.worldEntity);
  // The list rises by sort (1, 6, 9). With a limit of 7 the walk takes 1 and 6 and stops at 9.
  a.surf.sort = 1;
  b.surf.sort = 6;
  c.surf.sort = 9;
  drawSurf_t* surfaces[3] = {&a.surf, &b.surf, &c.surf};
  rbState.drawnView = &view;
  GL_SetDefaultState();
  RB_SetupViewAndClear();
  // The result is the number of surfaces taken, which tells a caller where to resume: 2 here, so
  // the next call starts at surfaces + 2 with one surface left and a higher limit.
  EXPECT_EQ(RB_DrawSortedMaterialPasses(surfaces, 3, 7), 2);
  EXPECT_EQ(RB_DrawSortedMaterialPasses(surfaces + 2, 1, 11), 1);
  env.Run("set r_skipAmbient 1");
  // Same list and same limit of 7 as the first call, yet the surface of sort 9 is counted as well.
  EXPECT_EQ(RB_DrawSortedMaterialPasses(surfaces, 3, 7), 3);
  env.Run("set r_skipAmbient 0");
}

TEST_F(DrawPasses, StageTextureTranslationsOutsideFortyKeepTheirFraction) {
  // Each register index equals its position, so values[i] is simply element i of a matrix of two
  // rows of three, with the translation last in each row.
  const int registers[6] = {0, 1, 2, 3, 4, 5};
  struct Case {
    float translation, used;
  } cases[] = {{45.5f, 0.5f}, {40.0f, 40.0f}, {-41.25f, -0.25f}, {3.0f, 3.0f}};
  for (const Case& c : cases) {
    const float values[6] = {1, 0, c.translation, 0, 1, c.translation};
    float m[16];
    RB_EvaluateStageTextureMatrix(registers, values, m);
    // Elements 12 and 13 are the translation of a column-major matrix. The whole part is cut
    // towards zero: -41.25 becomes -0.25, where rounding down would give 0.75. The limit itself is
    // left alone, so 40 stays 40.
    EXPECT_FLOAT_EQ(m[12], c.used) << c.translation;
    EXPECT_FLOAT_EQ(m[13], c.used) << c.translation;
    EXPECT_FLOAT_EQ(m[0], 1.0f);
    EXPECT_FLOAT_EQ(m[10], 1.0f);
  }
}

namespace {

// Every copy of the frame buffer into a texture, by its width.
std::vector<int> copyWidths;
// The driver's own entry point, kept so that CountCopy can pass the call on and the copies still
// happen.
void (*realCopyTexSubImage2D)(GLenum, GLint, GLint, GLint, GLint, GLint, GLsizei, GLsizei) = nullptr;
// A GL table entry is a plain function pointer and can carry no state, so the widths go to a
// variable of the file.
void CountCopy(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y, GLsizei width,
               GLsizei height) {
  copyWidths.push_back(width);
  realCopyTexSubImage2D(target, level, xoffset, yoffset, x, y, width, height);
}

}  // namespace

TEST_F(DrawPasses, EachUpdateCurrentRenderSurfaceGetsACopyAndTheQuarterBuffersAreMadeOnce) {
  LoadMaterials(
      "material current { updateCurrentRender sort refraction { map _white } }\n"
      "material refract { sort refraction { map _white } }\n",
      "copies.mtr");
  Square a(0.0f, Material("current"), &view.worldEntity), b(0.0f, Material("current"), &view.worldEntity),
      c(0.0f, Material("refract"), &view.worldEntity);
  // Checks that the sort keyword reached the surface before the entry point is swapped. A failed
  // ASSERT returns at once, and after the swap it would leave CountCopy in the table.
  ASSERT_EQ(a.surf.sort, 7.0f);
  drawSurf_t* surfaces[3] = {&a.surf, &b.surf, &c.surf};
  realCopyTexSubImage2D = glActiveTable.glCopyTexSubImage2D;
  glActiveTable.glCopyTexSubImage2D = CountCopy;
  rbState.drawnView = &view;
  GL_SetDefaultState();
  // Two frames, because the first also makes the quarter-size buffers. Their copies are 64 / 4 =
  // 16 wide, which is how they are told from the full 64-wide pictures.
  for (int frame = 0; frame < 2; frame++) {
    copyWidths.clear();
    RB_SetupViewAndClear();
    EXPECT_EQ(RB_DrawSortedMaterialPasses(surfaces, 3, 11), 3);
    const long pictures = std::count(copyWidths.begin(), copyWidths.end(), 64);
    const long quarters = std::count(copyWidths.begin(), copyWidths.end(), 16);
    // The first surface's copy serves it; the second asks for its own; the refraction after them
    // reads the last.
    EXPECT_EQ(pictures, 2) << "frame " << frame;
    EXPECT_EQ(quarters, frame == 0 ? 2 : 0) << "the quarter-size buffers are made when the size changes";
  }
  // The table is global, so later tests would go on counting without this.
  glActiveTable.glCopyTexSubImage2D = realCopyTexSubImage2D;
}

TEST_F(DrawPasses, DepthFillTwoReplacesTheDepthPassOfAWorldView) {
  Square red(0.0f, Material("red"), &view.worldEntity);
  view.worldEntity.scissorRect = kyScreenRect{0, 0, 63, 63, 0.0f, 1.0f};  // above r_depthFillCutoff
  // A null renderWorld stands for a view that is not of a world. Worked through: r_depthFill 1 in
  // a world runs the fill, the depth pass and the colour stage, so 3 draws; at 2 the fill stands
  // in for the depth pass, so 2; outside a world the setting changes nothing.
  struct Case {
    int depthFill;
    bool world;
    int draws;  // the depth stage in each depth pass that runs, then the colour stage
  } cases[] = {{0, true, 2}, {1, true, 3}, {2, true, 2}, {2, false, 2}, {1, false, 2}};
  kyRenderWorldLocal* world = view.renderWorld;
  for (const Case& c : cases) {
    r_depthFill.SetInteger(c.depthFill);
    view.renderWorld = c.world ? world : nullptr;
    // Cleared for each case so that the count belongs to this one Draw.
    rbDrawCounters = backEndDrawCounters_t{};
    Draw({&red});
    EXPECT_EQ(rbDrawCounters.drawElements, c.draws) << "r_depthFill " << c.depthFill << (c.world ? " world" : "");
    // The colour stage has to pass against depth laid down by whichever pass ran, so a fill that
    // left wrong depths would show here.
    EXPECT_EQ(Pixel(32, 32), (std::array<int, 3>{255, 0, 0}));
  }
  view.renderWorld = world;
}

TEST_F(DrawPasses, AGuiViewsLastCallDrawsEveryRemainingSurfaceWithTheReducedStages) {
  env.Use(r_useMinimalGuiDraw);
  Square late(0.0f, Material("green"), &view.worldEntity), early(0.0f, Material("red"), &view.worldEntity);
  late.surf.sort = 200;  // past the limit: only the reduced drawing takes it
  early.surf.sort = 5;
  drawSurf_t* surfaces[2] = {&late.surf, &early.surf};
  // Without a world the view counts as a gui view, one of the conditions for the reduced drawing.
  view.renderWorld = nullptr;
  rbState.drawnView = &view;
  // In the reduced case both surfaces are taken and red, second in the list, ends on top. In the
  // other case the first surface's sort of 200 is past the limit of 101 and stops the walk, so
  // even the surface of sort 5 behind it is not reached and the grey stays.
  struct Case {
    bool minimal;
    int taken;
    std::array<int, 3> centre;
  } cases[] = {{true, 2, {255, 0, 0}}, {false, 0, {128, 128, 128}}};
  for (const Case& c : cases) {
    r_useMinimalGuiDraw.SetBool(c.minimal);
    // glClear is confined to the scissor box, so the test goes off first and the grey fills the
    // whole frame.
    glActiveTable.glDisable(GL_SCISSOR_TEST);
    glActiveTable.glClearColor(0.5f, 0.5f, 0.5f, 1);
    glActiveTable.glClear(GL_COLOR_BUFFER_BIT);
    GL_SetDefaultState();
    RB_SetupViewAndClear();
    EXPECT_EQ(RB_DrawSortedMaterialPasses(surfaces, 2, 101), c.taken) << c.minimal;
    EXPECT_EQ(Pixel(32, 32), c.centre) << "in list order, whatever the sort: the later surface over the first";
  }
}

TEST_F(DrawPasses, AFadingSpaceBindsTheDitherImageOfItsFade) {
  env.Use(r_useDitherMask);
  r_useDitherMask.SetBool(true);
  // A copy, so that changing its fade leaves the view's own world entity as it was.
  viewEntity_t space = view.worldEntity;
  rbState.drawnView = &view;
  // The images run from dither00 to dither15. A fade of 1.0 stays at the last one instead of
  // running past it, and 0.97 already shares it.
  struct Case {
    float fade;
    const char* image;
  } cases[] = {{0.5f, "textures/common/dither08"}, {0.0f, "textures/common/dither00"},
               {1.0f, "textures/common/dither15"}, {0.97f, "textures/common/dither15"}};
  for (const Case& c : cases) {
    space.fade = c.fade;
    RB_SetupSpace(&space, true);
    const zuDeclRenderBinding* dither = R_FindRenderBinding("dithermask");
    // Asserted because the next line calls a method through the pointer.
    ASSERT_NE(dither->currentValue.texture.image, nullptr);
    EXPECT_STREQ(dither->currentValue.texture.image->GetName(), c.image) << c.fade;
    EXPECT_FLOAT_EQ(R_FindRenderBinding("coverage")->currentValue.vector[3], c.fade);
    // Leaves the space before the loop enters it again with another fade.
    RB_LeaveSpace();
  }
}

TEST_F(DrawPasses, ASurfaceWithoutAVertexCacheIsNotDrawn) {
  env.Use(r_useMinimalGuiDraw);
  Square red(0.0f, Material("red"), &view.worldEntity), uncached(0.0f, Material("green"), &view.worldEntity);
  uncached.tri.ambientCache = nullptr;  // drawn, it would reuse the red square's vertexes
  drawSurf_t* surfaces[2] = {&red.surf, &uncached.surf};
  kyRenderWorldLocal* world = view.renderWorld;
  rbState.drawnView = &view;
  struct Case {
    bool gui;  // the reduced drawing of a gui view's last call, else a world view's sorted pass
    int sortLimit;
  } cases[] = {{false, 7}, {true, 101}};
  for (const Case& c : cases) {
    view.renderWorld = c.gui ? nullptr : world;
    r_useMinimalGuiDraw.SetBool(c.gui);
    glActiveTable.glDisable(GL_SCISSOR_TEST);
    glActiveTable.glClearColor(0.5f, 0.5f, 0.5f, 1);
    glActiveTable.glClear(GL_COLOR_BUFFER_BIT);
    GL_SetDefaultState();
    RB_SetupViewAndClear();
    rbDrawCounters = backEndDrawCounters_t{};
    // Both surfaces count as taken though one of them draws nothing; the result is a position in
    // the list and not a number of draws. The draw counter below tells the two apart.
    EXPECT_EQ(RB_DrawSortedMaterialPasses(surfaces, 2, c.sortLimit), 2) << c.gui;
    EXPECT_EQ(rbDrawCounters.drawElements, 1) << c.gui;
    EXPECT_EQ(Pixel(32, 32), (std::array<int, 3>{255, 0, 0})) << c.gui;
  }
  view.renderWorld = world;
}

extern kyCVar net_serverDedicated;

TEST_F(DrawPasses, ScenesDrawThroughThePassesOnTheRenderThreadWhileTheNextFrameIsFilled) {
  env.Use(net_serverDedicated);
  LoadMaterials("material _default { { map _white color 1, 0, 0, 1 } }\n", "default.mtr");
  kyRenderWorldLocal* scene = static_cast<kyRenderWorldLocal*>(renderSystem->AllocRenderWorld());
  scene->SetupDefaultWorld();
  env.Run("set r_useThreadedRenderer 2");
  renderSystem->UpdateRenderThreadState();
  // Mode 2 is required for what follows: if the renderer had stayed on one thread, the loop would
  // prove nothing about drawing while the next frame is filled.
  ASSERT_EQ(renderSystem->GetThreadedMode(), 2);
  renderView_t eye = {};
  eye.width = 640;
  eye.height = 480;
  eye.fovX = eye.fovY = 90.0f;
  eye.axis[0][0] = eye.axis[1][1] = eye.axis[2][2] = 1.0f;
  renderEntity_t box = {};
  box.model = renderModelManager->FindModel("_default");
  box.axis[0][0] = box.axis[1][1] = box.axis[2][2] = 1.0f;
  box.bounds[0][0] = box.bounds[0][1] = box.bounds[0][2] = -8.0f;
  box.bounds[1][0] = box.bounds[1][1] = box.bounds[1][2] = 8.0f;
  // Places the box in front of an eye at the origin. The loop shifts it sideways by 0, 0.5 or 1.0,
  // small against its bounds of -8 to 8, so the centre pixel stays on it in whichever frame is
  // drawn last.
  box.origin[0] = 40.0f;
  const int handle = scene->AddEntityDef(&box);
  // The back end's counters are printed and cleared at the end of each frame it draws.
  env.Use(r_showBatchInfo);
  r_showBatchInfo.SetBool(true);
  kyTestEnv::common.printed.clear();
  for (int frame = 0; frame < 30; frame++) {
    renderSystem->BeginFrame(64, 64);
    // The main thread changes the next frame's entity while the render thread draws this one.
    box.origin[1] = static_cast<float>(frame % 3) * 0.5f;
    scene->UpdateEntityDef(handle, &box);
    scene->QueueRenderScene(eye);
    renderSystem->EndFrame(true);
  }
  // Stopped before the printed text and the frame buffer are read, so nothing is still being
  // written while the test looks at them.
  renderSystem->StopRenderThread();
  env.Run("set r_useThreadedRenderer 0");
  int framesWithDraws = 0;
  const std::string& printed = kyTestEnv::common.printed;
  // Walks the totals in the printed text; at + 5 skips the five characters of the label, and atoi
  // reads the number behind it. A frame adds 1 if its total is above 0, whatever the size.
  for (size_t at = printed.find("tot: "); at != std::string::npos; at = printed.find("tot: ", at + 1)) {
    framesWithDraws += std::atoi(printed.c_str() + at + 5) > 0;
  }
  EXPECT_GT(framesWithDraws, 0) << "the box reached the draw calls";
  EXPECT_EQ(kyTestEnv::common.errors.size(), 0u);
  const auto centre = Pixel(32, 32);
  EXPECT_GT(centre[0], 200) << "the box's stage colour";
  EXPECT_LT(centre[1], 30);
  // The entity goes before the world that holds it.
  scene->FreeEntityDef(handle);
  renderSystem->FreeRenderWorld(scene);
}
