// 2D drawing on Mesa read back, and screenshots written as TGA files.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>

#include "renderer/Image.h"
#include "renderer/backend/FrameBuffer.h"
#include "renderer/capture/Screenshot.h"
#include "renderer/gui/FontManagerLocal.h"
#include "tests/support/FontFiles.h"
#include "tests/renderer/capture/CaptureTestEnv.h"

namespace {

using Screenshot = CaptureTest;

TEST_F(Screenshot, ADebugDrawnRectangleIsReadBackInPlace) {
  session.UpdateScreen(false);
  // 640 x 480 virtual units on 64 x 64 pixels: the rectangle covers x 32..63 and the upper rows.
  EXPECT_EQ(Pixel(48, 48), 0xff0000ffu);
  EXPECT_EQ(Pixel(16, 48), 0xff000000u);
  EXPECT_EQ(Pixel(48, 16), 0xff000000u);
  EXPECT_EQ(Pixel(32, 63), 0xff0000ffu);
  EXPECT_EQ(Pixel(31, 63), 0xff000000u);
}

// The file name of the last "Wrote %s" line printed.
std::string Written(const std::string& printed) {
  const size_t at = printed.rfind("Wrote ");
  if (at == std::string::npos) return "";
  return printed.substr(at + 6, printed.find('\n', at) - at - 6);
}

uint32_t FilePixel(const std::string& file, int width, int x, int y) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(file.data()) + 18 + (static_cast<size_t>(y) * width + x) * 4;
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

TEST_F(Screenshot, TheCommandWritesNumberedFilesWithTheHeaderAndBottomUpBGRA) {
  session.UpdateScreen(false);
  // The screenshot counter lasts for the whole run: in an empty folder the first name is the next
  // number, shot00001 for the run's first screenshot.
  Printed();
  env.Run("screenshot");
  const std::string name = Written(Printed());
  EXPECT_EQ(name.rfind("screenshots/shot", 0), 0u);
  EXPECT_EQ(name.size(), std::string("screenshots/shot00001.tga").size());
  const std::string file = disk.Read(name);
  ASSERT_EQ(file.size(), 18u + 64 * 64 * 4);
  const uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 64, 0, 64, 0, 32, 0};
  EXPECT_EQ(memcmp(file.data(), header, 18), 0);
  // Blue, green, red, alpha; the first row is the bottom one.
  EXPECT_EQ(FilePixel(file, 64, 48, 48), 0xffff0000u);
  EXPECT_EQ(FilePixel(file, 64, 48, 10), 0xff000000u);
  EXPECT_EQ(disk.lastBase, "fs_userpath");
  env.Run("screenshot");
  const std::string next = Written(Printed());
  EXPECT_GT(next, name);
  EXPECT_EQ(disk.Read(next).size(), file.size());
}

TEST_F(Screenshot, ALargeBlendedScreenshotIsRenderedTileByTile) {
  r_useOffscreenScreenshotBuffer.SetBool(false);
  session.UpdateScreen(false);  // the window's size is the last frame's
  session.screens = 0;
  Printed();
  env.Run("screenshot 128 96 3");
  const std::string file = disk.Read(Written(Printed()));
  ASSERT_EQ(file.size(), 18u + 128 * 96 * 4);
  EXPECT_EQ(session.screens, 3 * 2 * 2) << "three blends of two by two tiles";
  // The whole picture is the screen at 128 x 96: the rectangle on its right half, upper half.
  EXPECT_EQ(FilePixel(file, 128, 100, 80), 0xffff0000u);
  EXPECT_EQ(FilePixel(file, 128, 70, 50), 0xffff0000u);
  EXPECT_EQ(FilePixel(file, 128, 60, 50), 0xff000000u);
  EXPECT_EQ(FilePixel(file, 128, 100, 40), 0xff000000u);
}

TEST_F(Screenshot, TheOffScreenBufferDrawsTheWindowsPictureInOnePiece) {
  session.UpdateScreen(false);
  r_useOffscreenScreenshotBuffer.SetBool(false);
  session.screens = 0;
  Printed();
  env.Run("screenshot 128 96");
  const std::string tiled = disk.Read(Written(Printed()));
  ASSERT_EQ(tiled.size(), 18u + 128 * 96 * 4);
  EXPECT_EQ(session.screens, 4);

  r_useOffscreenScreenshotBuffer.SetBool(true);
  session.screens = 0;
  env.Run("screenshot 128 96");
  const std::string offscreen = disk.Read(Written(Printed()));
  EXPECT_EQ(session.screens, 1) << "one frame at the picture's size";
  EXPECT_TRUE(offscreen == tiled) << "the same bytes as the tiles drawn in the window";
  // The buffer lives for one screenshot; the window is the target again and keeps its size.
  EXPECT_EQ(frameBufferManager.NumFrameBuffers(), 0);
  EXPECT_EQ(frameBufferManager.NumRenderBuffers(), 0);
  EXPECT_EQ(renderSystem->GetDefaultFrameBuffer(), nullptr);
  EXPECT_EQ(renderSystem->GetScreenWidth(), 64);
  GLint bound = -1;
  glActiveTable.glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
  EXPECT_EQ(bound, 0);

  // A picture no larger than the window needs no buffer; a driver without frame buffer objects
  // gets the tiles.
  session.screens = 0;
  env.Run("screenshot 64 32");
  EXPECT_EQ(session.screens, 1);
  glConfig.hasFrameBufferObjects = false;
  session.screens = 0;
  env.Run("screenshot 128 96");
  EXPECT_EQ(session.screens, 4);
  EXPECT_TRUE(disk.Read(Written(Printed())) == tiled);
  // The render system's own operation (the demo frame capture's) is the same capture.
  EXPECT_TRUE(renderSystem->TakeScreenshot(128, 96, "demos/frame.tga", 1, nullptr, false, false));
  EXPECT_TRUE(disk.Read("demos/frame.tga") == tiled);
}

TEST_F(Screenshot, RefusedNamesSizesAndFailedWritesAreReported) {
  struct Case {
    const char* command;
    const char* printed;
  } cases[] = {
      {"screenshot ../escape.tga", "is not a file name inside the user path"},
      {"screenshot /tmp/abs.tga", "is not a file name inside the user path"},
      {"screenshot 0 64", "Failed to write"},
      {"screenshot 20000 64", "Failed to write"},
      {"screenshot a b c d", "usage: screenshot\n       screenshot <filename>\n"},
  };
  for (const Case& c : cases) {
    Printed();
    env.Run(c.command);
    EXPECT_NE(Printed().find(c.printed), std::string::npos) << c.command;
  }
  disk.failWrites = true;
  Printed();
  env.Run("screenshot shot.tga");
  const std::string out = Printed();
  EXPECT_NE(out.find("Failed to write shot.tga"), std::string::npos);
  EXPECT_EQ(out.find("Wrote"), std::string::npos);
}

TEST_F(Screenshot, NamedScreenshotsOverwriteAndNumbersSkipExistingFiles) {
  disk.WriteFile("screenshots/shot00001.tga", "x", 1, "fs_userpath");
  int counter = 0;  // a counter of its own, not the command's
  kyStr name;
  ASSERT_TRUE(R_NextScreenshotName(counter, "screenshots/shot", name));
  EXPECT_STREQ(name.c_str(), "screenshots/shot00002.tga");
  counter = 99998;
  EXPECT_FALSE(R_NextScreenshotName(counter, "screenshots/shot", name)) << "no names are left past 99998";
}

}  // namespace

namespace {

TEST_F(Screenshot, TextIsUploadedToTheGlyphTextureAndDrawnFromIt) {
  std::ifstream face(kyFontFileSystem::DEJAVU_SANS, std::ios::binary);
  ASSERT_TRUE(face) << "fonts-dejavu-core is not installed";
  const std::string bytes((std::istreambuf_iterator<char>(face)), std::istreambuf_iterator<char>());
  disk.WriteFile("fonts/DejaVuSans.ttf", bytes.data(), static_cast<int>(bytes.size()), "fs_savepath");
  const std::string description = "file fonts/DejaVuSans.ttf\n";
  disk.WriteFile("localization/english/fonts/sans.font", description.data(), static_cast<int>(description.size()),
                 "fs_savepath");
  const int font = deviceContext->RegisterFont("sans");
  ASSERT_GE(font, 0);
  // The lit pixels and the area of the box around them.
  struct Lit {
    int pixels = 0, box = 0;
  };
  auto drawW = [&] {
    renderSystem->BeginFrame(64, 64);
    deviceContext->BeginEmitFullScreen();
    deviceContext->SetFont(font);
    deviceContext->SetFontSize(300);
    deviceContext->SetColorRGBA(1, 1, 1, 1);
    const float rect[4] = {0, 0, 640, 480};
    deviceContext->DrawText(L"W", rect, DTF_LEFT);
    deviceContext->End();
    renderSystem->EndFrame(true);
    Lit lit;
    int x1 = 64, y1 = 64, x2 = -1, y2 = -1;
    for (int y = 0; y < 64; y++) {
      for (int x = 0; x < 64; x++) {
        if ((Pixel(x, y) & 0xff) <= 200) continue;
        lit.pixels++;
        x1 = std::min(x1, x), y1 = std::min(y1, y), x2 = std::max(x2, x), y2 = std::max(y2, y);
      }
    }
    lit.box = lit.pixels ? (x2 - x1 + 1) * (y2 - y1 + 1) : 0;
    return lit;
  };
  const Lit w = drawW();
  EXPECT_NE(imageManager->ImageFromFile("_glyphCache", imageParms_t{})->texnum, 0u);
  EXPECT_GT(w.pixels, 40) << "the W's strokes";
  EXPECT_LT(w.pixels, w.box * 6 / 10) << "but not the filled box around them";
  // The texture made again holds the glyphs placed before.
  env.Run("reloadImages");
  EXPECT_EQ(drawW().pixels, w.pixels);
  deviceContext->FreeFont(font);
}

}  // namespace
