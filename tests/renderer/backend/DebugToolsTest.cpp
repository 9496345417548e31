// The debug-tool pass over views drawn on the EGL test context: the order of its displays, debug
// lines and polygons, the recolouring displays, the stencil statistics and the screen tests, read
// back by their pixels.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "renderer/Image.h"
#include "renderer/backend/DebugDisplays.h"
#include "renderer/backend/DrawPasses.h"
#include "renderer/backend/GLState.h"
#include "renderer/model/RenderModelStatic.h"
#include "renderer/system/RenderSystemLocal.h"
#include "tests/renderer/backend/ViewDrawTestEnv.h"

extern kyCVar r_depthRangeStartDefault;
extern kyCVar r_showOcclusions, r_useOcclusionQueries, r_debugEntityRefs;

namespace {

using Rgb = std::array<int, 3>;

std::vector<std::string> ran;
void RecordDisplay(const char* name) { ran.emplace_back(name); }

bool Near(const Rgb& a, const Rgb& b, int tolerance) {
  for (int i = 0; i < 3; i++) {
    if (std::abs(a[i] - b[i]) > tolerance) return false;
  }
  return true;
}

class DebugTools : public ViewDrawTest {
protected:
  void SetUp() override {
    ViewDrawTest::SetUp();
    env.Use(r_showParentFrustum);
    env.Use(r_selectedAmbientLight);
    env.Use(r_ambientLightDrawMode);
    env.Use(r_showOcclusions);
    env.Use(r_useOcclusionQueries);
    env.Use(r_debugEntityRefs);
    // The pass runs only for views that see entities.
    view.viewEntitys = &view.worldEntity;
    R_ClearDebugLines(0);
    R_ClearDebugPolygons(0);
    R_ClearDebugText(0);
    ran.clear();
  }
  void TearDown() override {
    RB_SetDebugDisplayObserver(nullptr);
    rendererTestImage = nullptr;
    R_ClearDebugLines(0);
    R_ClearDebugPolygons(0);
    R_ClearDebugText(0);
    ViewDrawTest::TearDown();
  }
};

TEST_F(DebugTools, ThePassRunsItsDisplaysInItsOrder) {
  for (kyCVar* c : {&r_showTris, &r_showBatchSize, &r_showDrawOrder, &r_showVertexColor, &r_showIntensity,
                    &r_showLights, &r_showPortals, &r_showTextureMemory}) {
    c->SetInteger(1);
  }
  RB_SetDebugDisplayObserver(RecordDisplay);
  Square red(0.0f, Material("red"), &view.worldEntity);
  Draw({&red});
  const std::vector<std::string> expected = {"vertexColor", "drawOrder", "tris", "batchSize", "lights", "portals",
                                             "intensity", "debugLines", "debugText", "debugPolygons",
                                             "textureMemory"};
  EXPECT_EQ(ran, expected);

  // A view that sees no entity, or that asks for none of the tools, runs none.
  ran.clear();
  view.viewEntitys = nullptr;
  Draw({&red});
  view.viewEntitys = &view.worldEntity;
  view.renderView.flags = RENDERVIEW_FLAG_NO_DEBUG_TOOLS;
  Draw({&red});
  EXPECT_TRUE(ran.empty());
}

TEST_F(DebugTools, DebugLinesShowThroughWallsUnlessDepthTested) {
  r_debugLineWidth.SetFloat(3.0f);
  Square red(0.0f, Material("red"), &view.worldEntity);
  const kyVec4 green(0, 1, 0, 1), blue(0, 0, 1, 1);
  // Both behind the square (farther in the depth range), one through it, one hidden by it.
  world->DebugLine(green, kyVec3(-1, 0.25f, 0.5f), kyVec3(1, 0.25f, 0.5f), 0, false);
  world->DebugLine(blue, kyVec3(-1, -0.25f, 0.5f), kyVec3(1, -0.25f, 0.5f), 0, true);
  Draw({&red});
  EXPECT_EQ(Pixel(32, 40), (Rgb{0, 255, 0})) << "through the wall";
  EXPECT_EQ(Pixel(32, 24), (Rgb{255, 0, 0})) << "hidden by it";
  EXPECT_EQ(Pixel(8, 24), (Rgb{0, 0, 255})) << "beside it, in view";
}

TEST_F(DebugTools, AFilledDebugPolygonBlendsItsAlpha) {
  Square red(0.0f, Material("red"), &view.worldEntity);
  kyWinding w;
  const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
  for (const auto& c : corners) w.AddPoint(kyVec3(c[0], c[1], -0.5f));
  world->DebugPolygon(kyVec4(0, 0, 1, 0.5f), w);
  Draw({&red});
  EXPECT_TRUE(Near(Pixel(32, 32), Rgb{128, 0, 128}, 2)) << Pixel(32, 32)[0] << " " << Pixel(32, 32)[2];
  EXPECT_TRUE(Near(Pixel(4, 4), Rgb{64, 64, 191}, 2));
}

TEST_F(DebugTools, WireframeColourComesFromTrisColor) {
  struct Case {
    const char* text;
    kyVec4 color;
  } cases[] = {{"0x00ff00ff", kyVec4(0, 1, 0, 1)},
               {"0xff000080", kyVec4(1, 0, 0, 128 / 255.0f)},
               {"0x00ff", kyVec4(1, 1, 1, 1)},
               {"1 0 0 0", kyVec4(1, 0, 0, 1)},
               {"0 0.5", kyVec4(0, 0.5f, 1, 1)}};
  for (const Case& c : cases) {
    EXPECT_EQ(R_ParseTrisColor(c.text), c.color) << c.text;
  }
  r_showTris.SetInteger(2);
  r_trisColor.SetString("0x00ff00ff");
  Square red(0.0f, Material("red"), &view.worldEntity);
  Draw({&red});
  // The diagonal of the square's two triangles runs through the middle.
  int green = 0;
  for (int d = -1; d <= 1; d++) green += Pixel(32 + d, 32 + d) == (Rgb{0, 255, 0});
  EXPECT_GT(green, 0);
  EXPECT_EQ(Pixel(40, 24), (Rgb{255, 0, 0})) << "inside a triangle the surface stays";
}

TEST_F(DebugTools, BatchSizeAndDrawOrderColourEachSurface) {
  struct Case {
    int indexes;
    kyVec4 color;
  } cases[] = {{30, kyVec4(1, 0, 1, 1)}, {31, kyVec4(1, 0, 0, 1)}, {600, kyVec4(1, 0, 0, 1)},
               {1500, kyVec4(1, 1, 0, 1)}, {1501, kyVec4(0, 1, 0, 1)}};
  for (const Case& c : cases) EXPECT_EQ(R_BatchSizeColor(c.indexes), c.color) << c.indexes;

  // Stacked squares: the last drawn shows. The first surface is black, the tenth of ten grey 0.9,
  // the eleventh red.
  r_showDrawOrder.SetInteger(10);
  std::vector<std::unique_ptr<Square>> squares;
  for (int i = 0; i < 11; i++) squares.push_back(std::make_unique<Square>(0.0f, Material("green"), &view.worldEntity));
  struct Stack {
    size_t count;
    Rgb color;
  } stacks[] = {{1, Rgb{0, 0, 0}}, {10, Rgb{230, 230, 230}}, {11, Rgb{255, 0, 0}}};
  for (const Stack& s : stacks) {
    std::vector<Square*> list;
    for (size_t i = 0; i < s.count; i++) list.push_back(squares[i].get());
    Draw(list);
    EXPECT_TRUE(Near(Pixel(32, 24), s.color, 1)) << s.count << ": " << Pixel(32, 24)[0];
  }
}

TEST_F(DebugTools, OverdrawKeepsTheChosenSurfacesAndTakesTheLightsChains) {
  Square a(0.0f, Material("red"), &view.worldEntity), b(0.0f, Material("green"), &view.worldEntity);
  drawSurf_t lit = a.surf;
  viewLight_t light = {};
  view.viewLights = &light;
  drawSurf_t* surfaces[2] = {&a.surf, &b.surf};
  auto reset = [&] {
    light.interactions = &lit;
    view.surfList = surfaces;
    view.surfCount = 2;
  };
  reset();
  rbState.drawnView = &view;
  r_showOverDraw.SetInteger(2);
  // Without the material nothing changes.
  RB_ApplyOverdrawMaterial();
  EXPECT_EQ(view.surfList, surfaces);
  EXPECT_EQ(view.surfCount, 2);
  EXPECT_EQ(light.interactions, &lit);
  EXPECT_EQ(a.surf.material, Material("red"));

  LoadMaterials("material textures/common/overdrawtest { { blend add map _white color 0.1, 0.1, 0.1, 1 } }\n",
                "overdraw.mtr");
  const kyMaterial* overdraw = Material("textures/common/overdrawtest");
  ASSERT_NE(overdraw, nullptr);
  struct Case {
    int mode;
    int count;
    drawSurf_t* first;
  } cases[] = {{1, 2, &a.surf}, {2, 1, &lit}, {3, 3, &a.surf}};
  for (const Case& c : cases) {
    reset();
    r_showOverDraw.SetInteger(c.mode);
    RB_ApplyOverdrawMaterial();
    ASSERT_EQ(view.surfCount, c.count) << c.mode;
    EXPECT_EQ(view.surfList[0], c.first) << c.mode;
    EXPECT_EQ(lit.material, overdraw);
    EXPECT_EQ(a.surf.material, overdraw);
    EXPECT_EQ(light.interactions, nullptr) << "the lights lose their chains for the frame";
  }
  view.viewLights = nullptr;
}

TEST_F(DebugTools, IntensityColoursByTheBrightestChannel) {
  struct Case {
    int m;
    Rgb rgb;
  } cases[] = {{0, Rgb{255, 0, 0}}, {64, Rgb{128, 128, 0}}, {127, Rgb{2, 254, 0}}, {128, Rgb{0, 254, 0}},
               {200, Rgb{0, 110, 144}}};
  for (const Case& c : cases) {
    uint8_t out[3];
    R_IntensityColor(c.m, out);
    EXPECT_EQ((Rgb{out[0], out[1], out[2]}), c.rgb) << c.m;
  }
  // Read back and drawn over the view: the grey frame (128) and the red square (255).
  r_showIntensity.SetBool(true);
  r_useVisDebugARBPrograms.SetBool(false);
  Square red(0.0f, Material("red"), &view.worldEntity);
  Draw({&red});
  EXPECT_EQ(Pixel(4, 4), (Rgb{0, 254, 0}));
  EXPECT_EQ(Pixel(32, 32), (Rgb{0, 0, 254}));
}

// A projection that keeps the stencil displays' polygon at eye depth 10 in view.
void PerspectiveProjection() {
  glActiveTable.glMatrixMode(GL_PROJECTION);
  glActiveTable.glLoadIdentity();
  glActiveTable.glFrustum(-1, 1, -1, 1, 1, 100);
  glActiveTable.glMatrixMode(GL_MODELVIEW);
}

TEST_F(DebugTools, StencilCountsBecomeColoursAndTheirAverageIsPrinted) {
  const Rgb colours[7] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 255, 255}, {255, 0, 255}, {255, 255, 255}};
  for (int v = 0; v <= 6; v++) {
    GL_SetDefaultState();
    PerspectiveProjection();
    glActiveTable.glStencilMask(255);
    glActiveTable.glClearStencil(v);
    glActiveTable.glClear(GL_STENCIL_BUFFER_BIT);
    glActiveTable.glEnable(GL_STENCIL_TEST);
    RB_ShowStencilCounts();
    glActiveTable.glDisable(GL_STENCIL_TEST);
    EXPECT_EQ(Pixel(20, 20), colours[v]) << v;
  }
  glActiveTable.glClearStencil(3);
  glActiveTable.glClear(GL_STENCIL_BUFFER_BIT);
  Printed();
  RB_PrintOverdraw();
  EXPECT_EQ(Printed(), "overdraw:   3.0\n");
}

TEST_F(DebugTools, LightCountCountsTheLitLayersInTheStencil) {
  Square red(0.0f, Material("red"), &view.worldEntity);
  for (int i = 0; i < 16; i += 5) view.projectionMatrix[i] = 0.0f;
  // Eye space at depth -10 through a real projection, so the counting polygon is in view.
  const float frustum[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -101.0f / 99, -1, 0, 0, -200.0f / 99, 0};
  memcpy(view.projectionMatrix, frustum, sizeof(frustum));
  for (kyDrawVert& v : red.verts) v.position = kyVec3(v.position.x * 10, v.position.y * 10, -10);
  red.tri.ambientCache = vertexCache->AllocFrameTemp(red.verts, sizeof(red.verts), false);
  drawSurf_t first = red.surf, second = red.surf;
  first.nextOnLight = &second;
  viewLight_t light = {};
  light.interactions = &first;
  view.viewLights = &light;
  r_showLightCount.SetInteger(3);
  Printed();
  Draw({&red});
  EXPECT_EQ(Pixel(32, 32), (Rgb{0, 255, 0})) << "two lit layers";
  EXPECT_EQ(Pixel(2, 2), (Rgb{0, 0, 0})) << "none";
  const std::string printed = Printed();
  EXPECT_NE(printed.find("overdraw:   0.5\n"), std::string::npos) << printed;  // a quarter of the window at 2
  view.viewLights = nullptr;
}

TEST_F(DebugTools, ScreenTestsDrawTheirPatterns) {
  Square red(0.0f, Material("red"), &view.worldEntity);
  r_testGamma.SetFloat(1.0f);
  Draw({&red});
  EXPECT_EQ(Pixel(10, 10), (Rgb{64, 64, 64})) << "the first grey band";
  r_testGamma.SetFloat(0.0f);
  r_testGammaBias.SetFloat(1.0f);
  Draw({&red});
  EXPECT_EQ(Pixel(10, 10), (Rgb{24, 24, 24})) << "bias -40";
  r_testGammaBias.SetFloat(0.0f);

  // The depth buffer's floats as colour bytes: the cleared far plane is 1.0f.
  r_showDepth.SetBool(true);
  Draw({&red});
  EXPECT_EQ(Pixel(2, 2), (Rgb{0, 0, 128}));
  r_showDepth.SetBool(false);

  // The test image centred at the bottom, half the view high.
  rendererTestImage = imageManager->whiteImage;
  Draw({&red});
  EXPECT_EQ(Pixel(32, 10), (Rgb{255, 255, 255}));
  EXPECT_EQ(Pixel(8, 10), (Rgb{128, 128, 128}));
  EXPECT_EQ(Pixel(32, 40), (Rgb{255, 0, 0}));
  rendererTestImage = nullptr;

  // Texture memory: a bar a category down the right fifth of the view, from the top.
  r_showTextureMemory.SetInteger(1);
  Draw({&red});
  int bars = 0;
  for (int y = 0; y < 64; y++) bars += Pixel(60, y) != (Rgb{128, 128, 128});
  EXPECT_GT(bars, 0);
  EXPECT_NE(Pixel(60, 63), (Rgb{128, 128, 128})) << "the first bar starts at the top";
  EXPECT_EQ(Pixel(40, 50), (Rgb{128, 128, 128})) << "left of the bars the view stays";
  r_showTextureMemory.SetInteger(0);

  // The render ring's second pair of stamps, 24 ms long, 16 ms after the base: a green bar.
  auto& render = renderSystemLocal.renderTimings;
  render.counter = 0;
  const int stamps[6] = {100, 110, 116, 140, 150, 160};
  for (int i = 0; i < 6; i++) render.stamps[(1000 + i) & 1023] = stamps[i];
  r_showFrameTimings.SetBool(true);
  Draw({&red});
  EXPECT_EQ(Pixel(14, 36), (Rgb{0, 255, 0}));
  r_showFrameTimings.SetBool(false);
}

}  // namespace

namespace {

// The eye looks down -z at the square from z = 1; a projection scaled to 0.3 keeps the 1-unit box
// about the hit inside the view.
class TraceDisplay : public DebugTools {
protected:
  void SetUp() override {
    DebugTools::SetUp();
    for (int i = 0; i < 15; i += 5) view.projectionMatrix[i] = 0.3f;
    view.renderView.origin[2] = 1.0f;
    view.renderView.axis[0][2] = -1.0f;
    view.renderView.axis[1][1] = view.renderView.axis[2][0] = 1.0f;
  }
};

TEST_F(TraceDisplay, TheSurfaceOnTheEyeRayIsTintedAndTheHitBoxed) {
  Square green(0.0f, Material("green"), &view.worldEntity);
  Draw({&green});
  EXPECT_EQ(Pixel(32, 32), (Rgb{0, 255, 0}));
  EXPECT_EQ(Pixel(22, 32), (Rgb{128, 128, 128}));

  r_showTrace.SetInteger(1);
  Draw({&green});
  EXPECT_TRUE(Near(Pixel(30, 30), Rgb{64, 191, 0}, 2)) << Pixel(30, 30)[0] << " " << Pixel(30, 30)[1];
  // The box reaches a unit either side of the hit: 0.3 of the half view, 9.6 pixels.
  EXPECT_EQ(Pixel(22, 32), (Rgb{255, 255, 255})) << "the hit box";
  EXPECT_EQ(Pixel(27, 30), (Rgb{255, 255, 255})) << "the surface's bounds";

  // With a radius of 5 the hit is still boxed (the grown outlines lie outside this view).
  r_showTrace.SetInteger(2);
  Draw({&green});
  EXPECT_EQ(Pixel(22, 32), (Rgb{255, 255, 255}));
}

}  // namespace

namespace {

// With the programs on, the intensity display draws the picture's copy through its own material.
TEST_F(DebugTools, IntensityThroughItsMaterialMatchesTheReadBack) {
  LoadMaterials(
      "material debugMaterials/show_intensity { sort postProcess { program debugTools/showIntensity map _currentRender } }\n",
      "intensity.mtr");
  r_showIntensity.SetBool(true);
  r_useVisDebugARBPrograms.SetBool(true);
  Square red(0.0f, Material("red"), &view.worldEntity);
  Draw({&red});
  EXPECT_TRUE(Near(Pixel(4, 4), Rgb{0, 254, 0}, 3)) << Pixel(4, 4)[0] << " " << Pixel(4, 4)[1] << " " << Pixel(4, 4)[2];
  EXPECT_TRUE(Near(Pixel(32, 32), Rgb{0, 0, 255}, 3)) << Pixel(32, 32)[0] << " " << Pixel(32, 32)[1] << " " << Pixel(32, 32)[2];
}

}  // namespace

namespace {

TEST_F(DebugTools, AnOcclusionCulledSurfaceIsSkippedByTheWalkAndShownRedByTheOcclusionDisplay) {
  viewEntity_t hidden = view.worldEntity;
  hidden.occluded = 1;
  Square red(0.0f, Material("green"), &hidden);
  r_showTris.SetInteger(2);
  r_trisColor.SetString("0xffff00ff");
  Draw({&red});
  for (int d = -1; d <= 1; d++) EXPECT_EQ(Pixel(32 + d, 32 + d), (Rgb{0, 255, 0})) << "no yellow wireframe on it";

  // The occlusion display draws the hidden entity's surfaces red in the wireframe's state (opaque
  // lines with an opaque r_trisColor).
  r_showTris.SetInteger(0);
  r_showOcclusions.SetBool(true);
  r_useOcclusionQueries.SetBool(true);
  Draw({&red});
  int marked = 0;
  for (int d = -1; d <= 1; d++) marked += Pixel(32 + d, 32 + d) == (Rgb{255, 0, 0});
  EXPECT_GT(marked, 0);
  r_showOcclusions.SetBool(false);
}

}  // namespace

namespace {


TEST_F(DebugTools, SurfaceInfoWritesWhatThePrimaryViewLooksAt) {
  LoadMaterials("material box { { map _white } }\n", "box.mtr");
  kyDefaultBox box(Material("box"));
  kyRenderWorldLocal* w = static_cast<kyRenderWorldLocal*>(world);
  w->SetupDefaultWorld();
  const renderEntity_t e = box.Entity(kyVec3(100, 0, 0));
  w->AddEntityDef(&e);
  renderSystemLocal.FlushPendingUpdates();
  viewDef_t primary;
  primary.renderWorld = w;
  primary.renderView.height = 480;
  primary.renderView.axis[0][0] = primary.renderView.axis[1][1] = primary.renderView.axis[2][2] = 1.0f;
  renderSystemLocal.SetPrimaryScene(w, &primary);
  rbState.drawnView = &view;
  r_showSurfaceInfo.SetInteger(1);
  RB_ShowSurfaceInfo(nullptr, 0);
  ASSERT_EQ(rb_numDebugText, 4) << Printed();
  EXPECT_STREQ(debugTexts[0].text.c_str(), box.Name());
  const std::string geometry = debugTexts[1].text.c_str();
  EXPECT_EQ(geometry.rfind("box : vtx ", 0), 0u) << geometry;
  EXPECT_STREQ(debugTexts[2].text.c_str(), "areas:0: nss 0 ns 0 mnss 0 mns 0");
  EXPECT_EQ(std::string(debugTexts[3].text.c_str()).find(" (1)"), std::string(debugTexts[3].text.c_str()).size() - 4);
  // 288 ahead of the eye, 72 - 0.4 x 480 up; lines 12 apart, centred.
  EXPECT_EQ(debugTexts[1].origin, kyVec3(288, 0, -120));
  EXPECT_EQ(debugTexts[0].origin, kyVec3(288, 0, -108));
  EXPECT_EQ(debugTexts[1].align, 1);

  // Looking away from the box nothing is written.
  R_ClearDebugText(0);
  primary.renderView.axis[0][0] = -1.0f;
  RB_ShowSurfaceInfo(nullptr, 0);
  EXPECT_EQ(rb_numDebugText, 0);
  renderSystemLocal.ForgetPrimaryView(&primary);
  w->FreeEntityDef(0);
  renderSystemLocal.FlushPendingUpdates();
}

}  // namespace
