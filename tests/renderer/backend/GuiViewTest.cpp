// Full-screen 2D drawn by the GUI model through the passes and the materials' render programs on
// the EGL test context: what its quads leave in the pixels, with the plain passes and with the
// reduced stage drawing of GUI views; and a GUI placed in the world, drawn in the scene between
// the 2D queued before and after it.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "renderer/DeviceContext.h"
#include "renderer/Image.h"
#include "renderer/backend/RenderSystemBackend.h"
#include "renderer/gui/GuiModel.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/renderer/backend/DrawTestEnv.h"
#include "tests/support/TestPng.h"

namespace {

// A 4 x 4 picture of distinct colours, top row first, sampled without filtering.
uint8_t TexelChannel(int x, int y, int channel) {
  const uint8_t values[3] = {static_cast<uint8_t>(20 + 60 * x), static_cast<uint8_t>(20 + 60 * y),
                             static_cast<uint8_t>(200 - 40 * x - 10 * y)};
  return values[channel];
}

void FourByFourImage(kyImage* image) {
  uint8_t pixels[4 * 4 * 4];
  for (int y = 0; y < 4; y++) {
    for (int x = 0; x < 4; x++) {
      uint8_t* p = pixels + (y * 4 + x) * 4;
      for (int c = 0; c < 3; c++) p[c] = TexelChannel(x, y, c);
      p[3] = 255;
    }
  }
  image->GenerateImage(pixels, 4, 4, TF_NEAREST, false, TR_CLAMP, TD_HIGH_QUALITY, mipColour_t{});
}
kyImageGeneratorFunctorGlobal fourByFour(FourByFourImage);

class GuiView : public DrawTest {
protected:
  void SetUp() override {
    DrawTest::SetUp();
    env.Use(r_useMinimalGuiDraw);
    renderSystemBackend.ResetRenderCrop(64, 64);
    imageManager->ImageFromFunction("_fourByFour", &fourByFour);
    LoadMaterials(
        "material stageGreen { { blend blend map _white color 0, 1, 0, 1 } }\n"
        "material vertexWhite { { blend blend map _white vertexColor } }\n"
        "material texels { { blend blend map _fourByFour vertexColor } }\n");
  }
  // Clears the frame to grey and draws one full-screen sequence of quads of (virtual) x, y, w, h
  // in the colour given.
  struct Quad {
    float x, y, w, h;
    const char* material;
    uint32_t colour;  // bytes r, g, b, a from the lowest
  };
  void Draw(std::initializer_list<Quad> quads) {
    glActiveTable.glDisable(GL_SCISSOR_TEST);
    glActiveTable.glClearColor(0.5f, 0.5f, 0.5f, 1);
    glActiveTable.glClear(GL_COLOR_BUFFER_BIT);
    model.Clear();
    model.BeginFullScreenCommand();
    for (const Quad& q : quads) {
      model.ColorCommand(q.colour);
      model.MaterialCommand(GUI_CMD_MATERIAL, q.x, q.y, q.w, q.h, 0, 0, 1, 1, Material(q.material), 0, 0);
    }
    model.EndCommand();
    model.SwapBuffers();
    model.EmitFullScreen(-1);
  }
  zuGuiModel model;
};

// 640 x 480 virtual units over 64 x 64 pixels: 10 units a pixel across, 7.5 down, y from the top.
TEST_F(GuiView, AQuadTakesItsStageOrVertexColourThroughItsProgram) {
  for (bool minimal : {false, true}) {
    r_useMinimalGuiDraw.SetBool(minimal);
    Draw({{0, 0, 320, 240, "stageGreen", 0xffffffffu}});
    EXPECT_EQ(Pixel(16, 48), (std::array<int, 3>{0, 255, 0})) << minimal << ": the upper left quarter";
    EXPECT_EQ(Pixel(48, 48), (std::array<int, 3>{128, 128, 128})) << minimal << ": the frame around it stays";
    EXPECT_EQ(Pixel(16, 16), (std::array<int, 3>{128, 128, 128})) << minimal;

    // Later quads over earlier ones, in the order drawn; the vertex colour through vertexColor,
    // half transparent blended over what is below.
    Draw({{0, 0, 640, 480, "vertexWhite", 0xffff0000u}, {320, 240, 320, 240, "vertexWhite", 0x800000ffu}});
    EXPECT_EQ(Pixel(16, 48), (std::array<int, 3>{0, 0, 255})) << minimal;
    const std::array<int, 3> blended = Pixel(48, 16);
    EXPECT_NEAR(blended[0], 128, 2) << minimal;
    EXPECT_NEAR(blended[1], 0, 2) << minimal;
    EXPECT_NEAR(blended[2], 127, 2) << minimal;
  }
}

// Console text needs texels landing on pixels one to one: a 4 x 4 image over 4 x 4 pixels reads
// back texel for texel.
TEST_F(GuiView, AnImageMappedTexelToPixelReadsBackItsTexels) {
  for (bool minimal : {false, true}) {
    r_useMinimalGuiDraw.SetBool(minimal);
    // Pixels 20..23 across and, from the top, 32..35 (rows 31 down to 28 from the bottom).
    Draw({{200, 240, 40, 30, "texels", 0xffffffffu}});
    for (int y = 0; y < 4; y++) {
      for (int x = 0; x < 4; x++) {
        const std::array<int, 3> p = Pixel(20 + x, 31 - y);
        for (int c = 0; c < 3; c++) {
          EXPECT_LE(std::abs(p[c] - TexelChannel(x, y, c)), 2) << minimal << " texel " << x << "," << y << " channel " << c;
        }
      }
    }
    EXPECT_EQ(Pixel(19, 30), (std::array<int, 3>{128, 128, 128})) << minimal;
    EXPECT_EQ(Pixel(24, 30), (std::array<int, 3>{128, 128, 128})) << minimal;
    EXPECT_EQ(Pixel(21, 32), (std::array<int, 3>{128, 128, 128})) << minimal;
    EXPECT_EQ(Pixel(21, 27), (std::array<int, 3>{128, 128, 128})) << minimal;
  }
}

// The stage times of every view of a frame (two 2D views here) are printed once, at the frame's end,
// as one line of seventeen figures.
int viewsDrawn = 0;
void CountView(const viewDef_t& view) { viewsDrawn += view.surfCount > 0; }

TEST_F(GuiView, TheBackEndSpeedsArePrintedOnceAFrame) {
  RB_SetDrawViewObserver(CountView);
  auto frames = [&](int count) {
    viewsDrawn = 0;
    Printed();
    for (int frame = 0; frame < count; frame++) {
      renderSystem->BeginFrame(64, 64);
      for (int view = 0; view < 2; view++) {
        deviceContext->BeginEmitFullScreen();
        deviceContext->SetColorRGBA(1, 1, 1, 1);
        deviceContext->DrawMaterial(0, 0, 320, 240, 0, 0, 1, 1, Material("vertexWhite"), 0);
        deviceContext->End();
      }
      renderSystem->EndFrame(true);
    }
    std::vector<std::string> lines;
    std::istringstream printed(Printed());
    for (std::string line; std::getline(printed, line);) {
      if (line.rfind("be speeds: ", 0) == 0) lines.push_back(line);
    }
    return lines;
  };
  env.Run("set r_showBackendSpeeds 1");
  const std::vector<std::string> lines = frames(3);
  EXPECT_EQ(viewsDrawn, 6);
  ASSERT_EQ(lines.size(), 3u);
  for (const std::string& line : lines) {
    float t[17];
    ASSERT_EQ(sscanf(line.c_str(),
                     "be speeds: p: %f d:%f fda:%f fo:%f flpre:%f i:%f flpst:%f nld:%f nrnl:%f fln:%f a:%f nfnl:%f "
                     "p:%f pst:%f rpfo:%f o:%f t:%f",
                     &t[0], &t[1], &t[2], &t[3], &t[4], &t[5], &t[6], &t[7], &t[8], &t[9], &t[10], &t[11], &t[12],
                     &t[13], &t[14], &t[15], &t[16]),
              17)
        << line;
  }
  env.Run("set r_showBackendSpeeds 0");
  EXPECT_TRUE(frames(1).empty());
  RB_SetDrawViewObserver(nullptr);
}

}  // namespace

namespace {

// A frame of the render system with a scene of an empty world: the eye at the origin looks along
// +x over 64 x 64 pixels (90 degrees, so a unit across at a unit ahead).
class WorldGui : public DrawTest {
protected:
  void SetUp() override {
    DrawTest::SetUp();
    LoadMaterials(
        "material blue { { map _white color 0, 0, 1, 1 } }\n"
        "material red { { map _white color 1, 0, 0, 1 } }\n"
        "material green { { map _white color 0, 1, 0, 1 } }\n"
        "material yellow { { map _white color 1, 1, 0, 1 } }\n");
    world = renderSystem->AllocRenderWorld();
    static_cast<kyRenderWorldLocal*>(world)->SetupDefaultWorld();
    eye.width = 640;
    eye.height = 480;
    eye.fovX = eye.fovY = 90.0f;
    eye.axis[0][0] = eye.axis[1][1] = eye.axis[2][2] = 1.0f;
    eye.viewId = 2;
    gui = renderSystemLocal.GetGuiModel();
  }
  void TearDown() override {
    renderSystem->FreeRenderWorld(world);
    DrawTest::TearDown();
  }
  void FullScreen(const char* material, float x, float y, float w, float h) {
    gui->BeginFullScreenCommand();
    gui->MaterialCommand(GUI_CMD_MATERIAL, x, y, w, h, 0, 0, 1, 1, Material(material), 0, 0);
    gui->EndCommand();
  }
  // A 20 x 20 GUI standing 40 units ahead and facing the eye, its top left corner at (40, left,
  // up): GUI x runs to the eye's right (-y), GUI y down (-z).
  void InWorld(const char* material, int number, float left, float up) {
    const float m[16] = {0, -1, 0, 0, 0, 0, -1, 0, 1, 0, 0, 0, 40, left, up, 1};
    gui->BeginWorldCommand(m, number, false);
    gui->MaterialCommand(GUI_CMD_MATERIAL, 0, 0, 20, 20, 0, 0, 1, 1, Material(material), 0, 0);
    gui->EndCommand();
  }
  zuGuiModel* gui = nullptr;
  kyRenderWorld* world = nullptr;
  renderView_t eye = {};
};

// 20 units at 40 ahead are a quarter of the 80 units across there: 16 of the 64 pixels.
TEST_F(WorldGui, AWorldGuiIsDrawnInTheSceneBetweenThe2DBeforeAndAfterIt) {
  renderSystem->BeginFrame(64, 64);
  FullScreen("blue", 0, 0, 640, 480);
  // Up and to the left of the centre: pixels 16 to 32 across, 32 to 48 up from the bottom.
  InWorld("red", 0, 20, 20);
  // Another view's: down and to the right, not drawn in this one.
  InWorld("yellow", 5, 0, 0);
  world->QueueRenderScene(eye);
  // Over the red GUI's lower right quarter: pixels 24 to 40 across, 24 to 40 up.
  FullScreen("green", 240, 180, 160, 120);
  // No scene follows: drawn as 2D it would cover the whole frame.
  gui->BeginWorldCommand(std::array<float, 16>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}.data(), 0, false);
  gui->MaterialCommand(GUI_CMD_MATERIAL, 0, 0, 640, 480, 0, 0, 1, 1, Material("yellow"), 0, 0);
  gui->EndCommand();
  renderSystem->EndFrame(true);

  std::vector<unsigned char> rgba(64 * 64 * 4);
  glActiveTable.glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  kyWriteTestPng("world-gui.png", rgba, 64, 64);
  const std::array<int, 3> blue{0, 0, 255}, red{255, 0, 0}, green{0, 1, 0};
  struct Case {
    int x, y;
    std::array<int, 3> colour;
    const char* what;
  };
  for (const Case& c : {Case{18, 46, red, "the world GUI alone"}, Case{30, 46, red, "inside its edges"}, Case{18, 34, red, "left of the 2D after"},
                        Case{14, 40, blue, "left of it"}, Case{18, 50, blue, "above it"},
                        Case{34, 40, blue, "right of it, above the 2D after"}, Case{28, 28, green, "the 2D after, over it"},
                        Case{38, 26, green, "the 2D after, beside it"}, Case{40, 20, blue, "the other view's GUI"},
                        Case{2, 2, blue, "a corner"}, Case{61, 61, blue, "the other corner"}}) {
    std::array<int, 3> want = c.colour;
    if (want == green) want = {0, 255, 0};
    EXPECT_EQ(Pixel(c.x, c.y), want) << c.what << " at " << c.x << ", " << c.y;
  }
  EXPECT_EQ(kyTestEnv::common.errors.size(), 0u);
}

}  // namespace
