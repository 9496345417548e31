// Scenes of a render world through the real render system: the view the front end is handed (its
// mirror flag, jitter and matrices), the refusal of bad fields of view on either thread, and where a
// queued scene falls among the frame's 2D drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "framework/decls/types/DeclAtmosphere.h"
#include "network/demo/Demo.h"
#include "renderer/backend/RenderSystemBackend.h"
#include "renderer/frontend/FrameMemory.h"
#include "renderer/gui/GuiModel.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/renderer/RenderTestEnv.h"
#include "tests/renderer/gui/GuiTestSupport.h"
#include "tests/support/TestMaterial.h"

namespace {

class RenderScene : public RenderTest {
protected:
  void SetUp() override {
    RenderTest::SetUp();
    renderSystemLocal.Init();
    Printed();
    kyTestEnv::common.warnings.clear();
    world = renderSystem->AllocRenderWorld();
    // The window's crop, as the frame's first back-end command sets it.
    renderSystemBackend.ResetRenderCrop(64, 64);
    // An eye at (10, 20, 30) looking along +x with 90 degrees both ways. Width and height are the
    // view's own units, not pixels: drawn into the 64-pixel crop, it covers the whole window.
    view.width = 640;
    view.height = 480;
    view.fovX = view.fovY = 90.0f;
    view.origin[0] = 10;
    view.origin[1] = 20;
    view.origin[2] = 30;
    view.axis[0][0] = view.axis[1][1] = view.axis[2][2] = 1.0f;
  }
  void TearDown() override {
    // A test that stops early may leave the marker at 1, and the world would then be freed as if
    // on the render thread.
    renderSideMarker = 0;
    renderSystem->FreeRenderWorld(world);
    RenderTest::TearDown();
  }
  // Renders the scene now, as the back end does, and returns the 3D views drawn.
  std::vector<viewDef_t> Render(const renderView_t& v) {
    kyCapturedViews captured;
    world->RenderScene(v);
    std::vector<viewDef_t> scenes;
    for (const viewDef_t& d : captured.views()) {
      // The 2D views are left out, so the size of the result is the number of scenes drawn. The
      // views are copied as structs; pointers inside them still refer to the originals' data.
      if (!d.is2DGui) scenes.push_back(d);
    }
    return scenes;
  }
  kyRenderWorld* world = nullptr;
  renderView_t view = {};
};

}  // namespace

TEST_F(RenderScene, BadFieldsOfViewAreAnErrorOnTheMainThreadAndAWarningOnTheRenderThread) {
  view.fovY = 0;
  kyTestEnv::common.errors.clear();
  // On the main thread the bad value is refused when the scene is queued, before it gets to the
  // back end; the direct RenderScene call below throws as well.
  EXPECT_THROW(world->QueueRenderScene(view), kyException);
  ASSERT_FALSE(kyTestEnv::common.errors.empty());
  EXPECT_EQ(kyTestEnv::common.errors.back(), "kyRenderWorld::RenderScene: bad FOVs: 90.000000, 0.000000");
  EXPECT_THROW(world->RenderScene(view), kyException);

  // The marker makes this thread count as the render thread, where the same check must warn and
  // return instead of throwing.
  renderSideMarker = 1;
  kyTestEnv::common.warnings.clear();
  EXPECT_TRUE(Render(view).empty());
  renderSideMarker = 0;
  ASSERT_EQ(kyTestEnv::common.warnings.size(), 1u);
  EXPECT_EQ(kyTestEnv::common.warnings[0], "kyRenderWorld::RenderScene: bad FOVs: 90.000000, 0.000000");
  // A refused scene must not become the primary view either.
  EXPECT_EQ(renderSystemLocal.GetPrimaryView(), nullptr);
}

TEST_F(RenderScene, NoSceneIsDrawnWhileANetworkDemoPlaysAndWritesItsFiles) {
  // Playing is true in all three cases, so the last one shows that playback alone does not stop a
  // scene; writing key frames or cutting does, each by itself.
  struct PlayingDemo : zuDemo {
    bool IsPlaying() const override { return true; }
    bool IsWritingKeyFrames() const override { return keyFrames; }
    bool IsCutting() const override { return cutting; }
    bool keyFrames = false, cutting = false;
  } demo;
  zuDemo* saved = netDemo;
  netDemo = &demo;
  struct Case {
    bool keyFrames, cutting;
    size_t scenes;
  };
  for (const Case& c : {Case{true, false, 0}, Case{false, true, 0}, Case{false, false, 1}}) {
    demo.keyFrames = c.keyFrames;
    demo.cutting = c.cutting;
    // An EXPECT rather than an ASSERT, so a failing case still reaches the line that restores
    // netDemo. Otherwise the global would keep pointing at a local object.
    EXPECT_EQ(Render(view).size(), c.scenes) << c.keyFrames << c.cutting;
  }
  netDemo = saved;
}

TEST_F(RenderScene, TheSceneBecomesThePrimaryViewWithItsOwnFlagsAndTime) {
  // Has bits on both sides of the boundary: 0xf5 & 0x0f leaves 0x05.
  view.flags = 0xf5;
  view.time = 1500;
  const std::vector<viewDef_t> drawn = Render(view);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].renderView.flags, 0x05) << "bits 0 to 3 only";
  EXPECT_FLOAT_EQ(drawn[0].timeSeconds, 1.5f);
  EXPECT_FALSE(drawn[0].isMirror);
  // The rectangle's end is inclusive, so 64 pixels run from 0 to 63.
  EXPECT_EQ(drawn[0].viewport.x2 - drawn[0].viewport.x1, 63) << "the whole 64-pixel window";
  EXPECT_EQ(drawn[0].scissor.x2, 63);
  ASSERT_NE(renderSystemLocal.GetPrimaryView(), nullptr);
  EXPECT_EQ(renderSystemLocal.GetLastSceneWorld(), world);
  // The frame's memory goes with the frame: the primary view with it.
  R_ResetFrameData();
  EXPECT_EQ(renderSystemLocal.GetPrimaryView(), nullptr);

  // SetRenderView publishes only the record, keeping the high flag bits of the primary one.
  renderView_t primary = view;
  primary.flags = 0xf0;
  // Set by hand because resetting the frame's memory has just dropped the primary view.
  renderSystemLocal.SetLastScene(static_cast<kyRenderWorldLocal*>(world), primary);
  renderView_t other = view;
  other.flags = 0x03;
  other.origin[0] = 99;
  world->SetRenderView(other);
  renderView_t published = {};
  ASSERT_TRUE(renderSystemLocal.GetLastSceneView(published));
  EXPECT_EQ(published.origin[0], 99);
  // The high bits come from the primary record and the low ones from the new record: 0xf0 | 0x03 =
  // 0xf3. The origin is the new one.
  EXPECT_EQ(published.flags, 0xf3);
}

TEST_F(RenderScene, TheViewTakesTheWorldsAtmosphere) {
  EXPECT_EQ(Render(view).at(0).atmosphere, nullptr) << "a world without one";
  kyTestMaterial material("atmospheres/test");
  zuDeclAtmosphere atmosphere;
  // The values differ from one another so that a field copied to the wrong place fails a check
  // below.
  atmosphere.fogStart = 200.0f;
  atmosphere.fogEnd = 700.0f;
  atmosphere.fogDistHalf = 300.0f;
  atmosphere.fogHeightHalf = 50.0f;
  atmosphere.fogHeightOffset = 12.0f;
  atmosphere.fogColor[1] = 0.5f;
  atmosphere.sunDir[2] = -1.0f;
  atmosphere.sunColor[0] = 0.75f;
  atmosphere.currentPostProcessParms.saturation = 0.25f;
  atmosphere.atmosphereMaterial = &material;
  world->SetAtmosphere(&atmosphere);
  const std::vector<viewDef_t> drawn = Render(view);
  ASSERT_EQ(drawn.size(), 1u);
  const viewAtmosphere_t* a = drawn[0].atmosphere;
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->atmosphereMaterial, &material);
  EXPECT_FLOAT_EQ(a->fogStart, 200.0f);
  EXPECT_FLOAT_EQ(a->fogEnd, 700.0f);
  // The start and end distances each fill two fields of the view: the start also becomes fogNear
  // and the end fogFar. The two half values arrive as fogA and fogB.
  EXPECT_FLOAT_EQ(a->fogNear, 200.0f);
  EXPECT_FLOAT_EQ(a->fogFar, 700.0f);
  EXPECT_FLOAT_EQ(a->fogA, 300.0f);
  EXPECT_FLOAT_EQ(a->fogB, 50.0f);
  EXPECT_FLOAT_EQ(a->fogHeightOffset, 12.0f);
  EXPECT_FLOAT_EQ(a->fogColor[1], 0.5f);
  EXPECT_FLOAT_EQ(a->sunDirection[2], -1.0f);
  EXPECT_FLOAT_EQ(a->sunColor[0], 0.75f);
  EXPECT_FLOAT_EQ(a->postSaturation, 0.25f);
  // The atmosphere is a local object that is gone before TearDown frees the world, so the world
  // has to let go of it here.
  world->SetAtmosphere(nullptr);
}

TEST_F(RenderScene, AnAxisWithANegativeDeterminantMakesAMirrorView) {
  // Flipping one axis of the identity gives a determinant of -1. Flipping two would give +1, which
  // is a plain rotation and no mirror.
  view.axis[1][1] = -1.0f;
  const std::vector<viewDef_t> drawn = Render(view);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_TRUE(drawn[0].isMirror);
}

TEST_F(RenderScene, RadialJitterMovesTheEyeButKeepsThePointAheadAtTheCentre) {
  // The radial value is the distance at which the view stays fixed: 64 units ahead of x = 10 is
  // the point (74, 20, 30) used below. The radius sets how far the eye may wander around its
  // place.
  r_jitterRadial.SetString("64");
  r_jitterRadius.SetString("4");
  kyVec3 eyes[2];
  for (kyVec3& eye : eyes) {
    const std::vector<viewDef_t> drawn = Render(view);
    ASSERT_EQ(drawn.size(), 1u);
    const renderView_t& r = drawn[0].renderView;
    eye = kyVec3(r.origin[0], r.origin[1], r.origin[2]);
    EXPECT_EQ(drawn[0].eyeOrigin, kyVec3(10, 20, 30)) << "the eye before the jitter";
    EXPECT_NEAR(eye.x, 10.0f, 1e-4f) << "moved across the view only";
    EXPECT_GT((eye - kyVec3(10, 20, 30)).Length(), 0.5f);
    const kyVec3 toFocus = kyVec3(74, 20, 30) - eye;
    const kyVec3 forward(r.axis[0][0], r.axis[0][1], r.axis[0][2]);
    // Following the turned forward axis for the eye's distance to the focus must land on the
    // focus. Moving the eye without turning the axis would miss it by the size of the move.
    EXPECT_NEAR((eye + forward * toFocus.Length() - kyVec3(74, 20, 30)).Length(), 0.0f, 1e-3f);
  }
  EXPECT_GT((eyes[0] - eyes[1]).Length(), 1e-3f) << "two scenes, two eyes";

  // Zero here switches the jitter off even though the radius is still 4.
  r_jitterRadial.SetString("0");
  const std::vector<viewDef_t> still = Render(view);
  ASSERT_EQ(still.size(), 1u);
  EXPECT_EQ(still[0].renderView.origin[1], 20.0f);
}

TEST_F(RenderScene, ViewMatricesAreThoseTheFrontEndDrawsWith) {
  float projection[16], modelView[16];
  EXPECT_EQ(world->GetViewMatrices(view, projection, modelView, false), 16);
  const std::vector<viewDef_t> drawn = Render(view);
  ASSERT_EQ(drawn.size(), 1u);
  // Both matrices must equal those of a scene really drawn from the same view, so code that asks
  // for them projects points where the picture shows them.
  for (int i = 0; i < 16; i++) {
    EXPECT_FLOAT_EQ(projection[i], drawn[0].projectionMatrix[i]) << i;
    EXPECT_FLOAT_EQ(modelView[i], drawn[0].worldEntity.modelViewMatrix[i]) << i;
  }
  // 90 degrees: one unit across at one unit ahead; the engine's forward is the eye's -z.
  EXPECT_FLOAT_EQ(projection[0], 1.0f);
  const kyVec3 ahead(11, 20, 30);
  const float* m = modelView;
  // The matrix is stored by columns, so elements 2, 6, 10 and 14 form the row that gives the
  // eye-space z of a point. One unit ahead must come out as -1.
  EXPECT_NEAR(ahead.x * m[2] + ahead.y * m[6] + ahead.z * m[10] + m[14], -1.0f, 1e-5f);
}

TEST_F(RenderScene, TwoDQueuedBeforeTheSceneIsDrawnBeforeItAndTheRestAfter) {
  kyTestMaterial before("before"), after("after");
  zuGuiModel* gui = renderSystemLocal.GetGuiModel();
  kyCapturedViews captured;
  renderSystem->BeginFrame(64, 64);
  // The cast gives both pointers one type, which the braced list needs.
  for (const kyMaterial* m : {static_cast<const kyMaterial*>(&before), static_cast<const kyMaterial*>(&after)}) {
    gui->BeginFullScreenCommand();
    gui->MaterialCommand(GUI_CMD_MATERIAL, 0, 0, 10, 10, 0, 0, 1, 1, m, 0, 0);
    gui->EndCommand();
    // The scene is queued between the two full-screen sequences, so it has to split the GUI
    // model's single stream in two.
    if (m == &before) world->QueueRenderScene(view);
  }
  renderSystem->EndFrame(true);
  // The scene is the 6. There is one GUI command, 7, and it comes after the scene, so the 2D
  // queued earlier has to be drawn as part of running the scene's command.
  EXPECT_EQ(ExecutedCodes(), "3 5 6 7 4 ");
  std::string order;
  for (const viewDef_t& v : captured.views()) {
    // A 2D view is named by its first surface; "?" would reveal an empty one.
    order += v.is2DGui ? std::string(v.surfCount == 0 ? "?" : v.surfList[0]->material->GetName()) : "scene";
    order += " ";
  }
  EXPECT_EQ(order, "before scene after ");
}

// World GUIs go into the 3D view of the scene queued after them (view number 0 or the view's own),
// placed by their matrix; the 2D between them is still drawn before that scene, and world
// sequences that no scene takes are never drawn as 2D.
TEST_F(RenderScene, EachSceneTakesTheWorldGuisQueuedBeforeItsBreak) {
  kyTestMaterial before("before"), between("between"), after("after"), first("first"), second("second"),
      seven("seven"), three("three"), late("late");
  zuGuiModel* gui = renderSystemLocal.GetGuiModel();
  auto fullScreen = [&](const kyMaterial* m) {
    gui->BeginFullScreenCommand();
    gui->MaterialCommand(GUI_CMD_MATERIAL, 0, 0, 10, 10, 0, 0, 1, 1, m, 0, 0);
    gui->EndCommand();
  };
  // 40 units ahead of the eye at (10, 20, 30), which looks along +x.
  const float ahead[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 50, 20, 30, 1};
  auto inWorld = [&](const kyMaterial* m, int number) {
    gui->BeginWorldCommand(ahead, number, true);
    gui->MaterialCommand(GUI_CMD_MATERIAL, 0, 0, 10, 10, 0, 0, 1, 1, m, 0, 0);
    gui->EndCommand();
  };
  renderView_t sceneA = view, sceneB = view;
  sceneA.viewId = 3;
  sceneB.viewId = 7;
  kyCapturedViews captured;
  renderSystem->BeginFrame(64, 64);
  fullScreen(&before);
  inWorld(&first, 0);
  // Number 7 matches the second scene, but the sequence lies before the first scene's break. The
  // first scene, number 3, does not take it and the second no longer can.
  inWorld(&seven, 7);
  fullScreen(&between);
  world->QueueRenderScene(sceneA);
  // The opposite case: number 3 fits only the scene already queued, so the next one, number 7,
  // leaves it out.
  inWorld(&three, 3);
  inWorld(&second, 0);
  world->QueueRenderScene(sceneB);
  fullScreen(&after);
  // No scene follows, so this one must vanish instead of turning up among the 2D drawn at the end
  // of the frame.
  inWorld(&late, 0);
  renderSystem->EndFrame(true);

  std::string order;
  for (const viewDef_t& v : captured.views()) {
    order += v.is2DGui ? "" : "scene" + std::to_string(v.renderView.viewId) + ":";
    for (const drawSurf_t* s : Surfaces(v)) order += std::string(s->material->GetName()) + ",";
    order += " ";
  }
  // Missing from the list are "seven", "three" and "late". "between" still precedes the first
  // scene although world sequences were queued ahead of it.
  EXPECT_EQ(order, "before, between, scene3:first, scene7:second, after, ");

  // Index 2, after the two separate 2D views for "before" and "between".
  const viewDef_t& scene = captured.views().at(2);
  ASSERT_EQ(scene.surfCount, 1);
  const viewEntity_t* space = scene.surfList[0]->space;
  EXPECT_TRUE(space->guiWorldFlag);
  EXPECT_EQ(space->modelMatrix[12], 50.0f);
  // The GUI's origin in eye space: 40 units ahead, on the axis.
  EXPECT_NEAR(space->modelViewMatrix[12], 0.0f, 1e-4f);
  EXPECT_NEAR(space->modelViewMatrix[13], 0.0f, 1e-4f);
  // Forward is -z in eye space, so the GUI's 40 units ahead appear as -40.
  EXPECT_NEAR(space->modelViewMatrix[14], -40.0f, 1e-4f);
}
