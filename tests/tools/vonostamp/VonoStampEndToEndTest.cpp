// A stamp from the stamp editor to the pixels zekt draws: the map's terrain texture written by
// mkvono from a picture, the editor run in zekt-toolhost over the map with a scripted view down
// onto a known point (the material's file chosen in the stamp browser, its thumbnail clicked, the
// stamp applied and saved under a name asked for), the document compiled by "vonoGen" into its
// output tile, the tile written back as the map's texture by mkvono, and zekt on the virtual X
// server looking straight down onto that point.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "corelib/image/ImageFile.h"
#include "corelib/memory/Heap.h"
#include "tests/support/TestPng.h"
#include "tests/support/ZektProcess.h"
#include "tests/tools/vonostamp/StampMapFiles.h"
#include "tools/surfacetree/VonoStamp.h"

namespace {

using namespace kyStampMap;

constexpr float POINT_X = 300.0f, POINT_Y = -200.0f, HEIGHT = 160.0f;
constexpr int WIDTH = 640, HEIGHT_PX = 480;
// The streamed terrain texture's tolerance: the largest channel error its end-to-end test allows.
constexpr int TOLERANCE = 40;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// RGBA rows from the top; empty when the file is no TGA.
std::vector<uint8_t> ReadTGA(const std::string& path, int& width, int& height) {
  const std::string bytes = ReadAll(path);
  unsigned char* pixels = Image_DecodeTGA(path.c_str(), reinterpret_cast<const unsigned char*>(bytes.data()),
                                          bytes.size(), &width, &height);
  std::vector<uint8_t> out;
  if (pixels) out.assign(pixels, pixels + static_cast<size_t>(width) * height * 4);
  Mem_Free(pixels);
  return out;
}

// Where a point of the ground shows on the straight-down screen over the point, with yaw 0: the
// top of the screen looks along +x, its right along -y, 90 degrees across.
void GroundToScreen(float x, float y, float& px, float& py) {
  const float nx = -(y - POINT_Y) / HEIGHT;
  const float ny = (x - POINT_X) / (0.75f * HEIGHT);
  px = (nx + 1.0f) * WIDTH / 2.0f;
  py = (1.0f - ny) * HEIGHT_PX / 2.0f;
}

void ScreenToGround(int px, int py, float& x, float& y) {
  const float nx = (px + 0.5f) / (WIDTH / 2.0f) - 1.0f;
  const float ny = 1.0f - (py + 0.5f) / (HEIGHT_PX / 2.0f);
  x = POINT_X + ny * 0.75f * HEIGHT;
  y = POINT_Y - nx * HEIGHT;
}

}  // namespace

TEST(VonoStampEndToEnd, AStampAppliedInTheEditorIsDrawnByTheEngine) {
  const std::string home = MakeTempDir();
  const std::string base = SamplePackBase();
  const std::string game = base + "/base";
  const std::string save = home + "/.zektcl/base";
  const std::string mkvono = std::string(ZEKT_BIN_DIR) + "/mkvono";
  const std::string picture = home + "/terrain.tga";
  ASSERT_TRUE(WritePicture(picture));
  ASSERT_TRUE(WriteTexture(mkvono, picture, game));
  ASSERT_TRUE(WriteLooseFiles(game, "vonogen/vonostamps/e2e.vonostamp"));

  // The editor: the view down onto the point, the edit area there, the material chosen in the
  // browsers, the stamp applied and saved as the document's stamp file, then the compiler.
  const std::string at = std::to_string(POINT_X) + " " + std::to_string(POINT_Y) + " " + std::to_string(HEIGHT);
  // The host finds its game folder as a designer runs it, from the folder that holds "base".
  std::string command = "cd '" + base + "' && HOME='" + home + "' '" + ZEKT_BIN_DIR + "/zekt-toolhost'";
  for (const std::string& a : std::vector<std::string>{"-tool", "vonostampx86", "-tool", "vonogenx86", "+map", "vono_terrain", "+setViewPos", std::to_string(POINT_X),
        std::to_string(POINT_Y), std::to_string(HEIGHT), "0", "90", "+editStamps", "+wait",
        "+wait", "+respotEditArea", "+uiChoose", "editStamps", "2003", "e2e.stamp", "+wait", "+wait", "+uiClickAt",
        "editStamps", "2001", "20", "20", "+wait", "+wait", "+stampApply", "+uiAnswer", "editStamps", "ok",
        "vonogen/vonostamps/e2e", "+stampSave", "+uiDump", "editStamps", home + "/windows.json",
        "+editStamps", "quit", "+vonoGen", "maps/vono_terrain.sft", "out/e2e", "+quit"}) {
    command += " '" + a + "'";
  }
  std::system(("mkdir -p '" + save + "' && touch '" + save + "/fs.chk'").c_str());
  struct {
    std::string output;
    int Wait() { return output.find("\nexit 0\n") != std::string::npos ? 0 : 1; }
  } editor{CommandOutput(command + " 2>&1; echo; echo exit $?")};
  ASSERT_EQ(editor.Wait(), 0) << editor.output;
  EXPECT_NE(editor.output.find("vonoGen: 1 areas of 'maps/vono_terrain.sft' written as 'out/e2e_<row>_<column>'"),
            std::string::npos)
      << editor.output;
  EXPECT_NE(ReadAll(home + "/windows.json").find("\"text\":\"vonogen/vonostamps/e2e.vonostamp - Stamp Browser\""),
            std::string::npos)
      << "saved under the name asked for: " << ReadAll(home + "/windows.json");
  const std::string stampFile = ReadAll(save + "/vonogen/vonostamps/e2e.vonostamp");
  ASSERT_NE(stampFile.find("material\t\"solid\""), std::string::npos) << stampFile << editor.output;

  // The compiled tile becomes the map's texture.
  const std::string tile = save + "/out/e2e_0_0_d.tga";
  ASSERT_EQ(std::system((mkvono + " -size " + std::to_string(SIDE) + " -image '" + tile + "' '" + game +
                         "/vonotextures/sample_terrain.vono' > /dev/null")
                            .c_str()),
            0);

  // Where the stamp's bounds put it: the texels it covers over the whole texture, on the ground,
  // then on screen.
  zuSurfaceTree::zuVonoStamp stamp;
  stamp.origin = kyVec2(GroundS(POINT_X), GroundT(POINT_Y));
  int bounds[4];
  stamp.GetBounds(zuSurfaceTree::stampArea_t{0.0f, 0.0f, 1.0f, 1.0f}, SIDE, bounds);
  float left, top, right, bottom;  // screen rectangle
  const auto texelToGround = [](int texel) { return texel / static_cast<float>(SIDE) * 2.0f * HALF - HALF; };
  // The largest x is the top of the screen, the largest y its left.
  GroundToScreen(texelToGround(bounds[2]), texelToGround(bounds[3]), left, top);
  GroundToScreen(texelToGround(bounds[0]), texelToGround(bounds[1]), right, bottom);
  ASSERT_LT(left, right);
  ASSERT_LT(top, bottom);
  const auto near = [](const uint8_t* p, const uint8_t* c) {
    return std::abs(p[0] - c[0]) <= TOLERANCE && std::abs(p[1] - c[1]) <= TOLERANCE && std::abs(p[2] - c[2]) <= TOLERANCE;
  };
  // Every pixel well inside the bounds shows the stamp, every pixel well outside the picture; the
  // pixels in the stamp's colour span its bounds. "Well" and "span": within the codec's ringing
  // along the sharp edge, half an 8 x 8 block of texels (4 pixels a texel here).
  constexpr float PIXELS_PER_TEXEL = WIDTH / (2.0f * HEIGHT) * (2.0f * HALF / SIDE);
  constexpr float MARGIN = 4.0f * PIXELS_PER_TEXEL;

  ZektProcess zekt({"+set", "fs_basepath", base, "+set", "r_fullscreen", "0", "+set", "r_mode", "3", "+set",
                    "s_alsa_pcm", "null", "+devmap", "vono_terrain"},
                   home, true);
  ASSERT_TRUE(zekt.WaitFor("samplegame: map loaded\n")) << zekt.output;
  zekt.Send("sampleGameFly " + at + " 500\n");
  char ended[96];
  std::snprintf(ended, sizeof(ended), "samplegame: flight ended at (%g %g %g)\n", POINT_X, POINT_Y, HEIGHT);
  ASSERT_TRUE(zekt.WaitFor(ended)) << zekt.output;
  // The finest tiles under the view are read, decoded and uploaded within a few frames: a
  // screenshot every two seconds until one shows them (the stamp's edges sharp), five at most.
  int w = 0, h = 0;
  std::vector<uint8_t> shot;
  const auto sharp = [&] {
    const auto at = [&](float x, float y) { return &shot[(static_cast<size_t>(y) * w + static_cast<size_t>(x)) * 4]; };
    const float edge = 6.0f * PIXELS_PER_TEXEL;
    return near(at(left + edge, h / 2.0f), STAMP_COLOR) && !near(at(left - edge, h / 2.0f), STAMP_COLOR) &&
           near(at(w / 2.0f, top + edge), STAMP_COLOR) && !near(at(w / 2.0f, top - edge), STAMP_COLOR);
  };
  for (int n = 1; n <= 5; n++) {
    usleep(2000 * 1000);
    zekt.Send("screenshot\n");
    char wrote[64];
    std::snprintf(wrote, sizeof(wrote), "Wrote screenshots/shot%05d.tga\n", n);
    ASSERT_TRUE(zekt.WaitFor(wrote)) << zekt.output;
    char name[64];
    std::snprintf(name, sizeof(name), "/screenshots/shot%05d.tga", n);
    shot = ReadTGA(save + name, w, h);
    ASSERT_EQ(w, WIDTH);
    ASSERT_EQ(h, HEIGHT_PX);
    if (sharp()) break;
  }
  zekt.Send("quit\n");
  EXPECT_EQ(zekt.Wait(), 0) << zekt.output;
  std::vector<uint8_t> bottomUp(shot.size());
  for (int y = 0; y < h; y++) {
    std::copy_n(&shot[static_cast<size_t>(y) * w * 4], w * 4, &bottomUp[static_cast<size_t>(h - 1 - y) * w * 4]);
  }
  kyWriteTestPng("vonostamp-end-to-end.png", bottomUp, w, h);

  const uint8_t* centre = &shot[(static_cast<size_t>(h / 2) * w + w / 2) * 4];
  EXPECT_TRUE(near(centre, STAMP_COLOR)) << "the stamp's colour at its centre: " << int(centre[0]) << " "
                                         << int(centre[1]) << " " << int(centre[2]);
  int inside = 0, insideWrong = 0, outside = 0, outsideWrong = 0;
  double squares = 0.0;
  int seenLeft = w, seenRight = -1, seenTop = h, seenBottom = -1;
  for (int py = 0; py < h; py++) {
    for (int px = 0; px < w; px++) {
      const uint8_t* p = &shot[(static_cast<size_t>(py) * w + px) * 4];
      if (near(p, STAMP_COLOR)) {
        seenLeft = std::min(seenLeft, px), seenRight = std::max(seenRight, px);
        seenTop = std::min(seenTop, py), seenBottom = std::max(seenBottom, py);
      }
      if (px > left + MARGIN && px < right - MARGIN && py > top + MARGIN && py < bottom - MARGIN) {
        inside++;
        insideWrong += near(p, STAMP_COLOR) ? 0 : 1;
      } else if (px < left - MARGIN || px > right + MARGIN || py < top - MARGIN || py > bottom + MARGIN) {
        float x, y;
        ScreenToGround(px, py, x, y);
        uint8_t expected[3];
        PictureTexel(static_cast<int>(GroundS(x) * SIDE), static_cast<int>(GroundT(y) * SIDE), expected);
        outside++;
        outsideWrong += near(p, expected) ? 0 : 1;
        for (int c = 0; c < 3; c++) squares += (p[c] - expected[c]) * (p[c] - expected[c]);
      }
    }
  }
  const double psnr = 10.0 * std::log10(255.0 * 255.0 / (squares / (outside * 3.0) + 1e-9));
  std::printf("stamp on screen: predicted (%.1f %.1f)-(%.1f %.1f), seen (%d %d)-(%d %d); %d of %d inside and %d of "
              "%d outside off; the picture outside at PSNR %.2f dB\n",
              left, top, right, bottom, seenLeft, seenTop, seenRight, seenBottom, insideWrong, inside, outsideWrong,
              outside, psnr);
  EXPECT_GE(psnr, 30.0);
  EXPECT_GT(inside, 200 * 200);
  EXPECT_EQ(insideWrong, 0) << "the screenshot is in test-output/vonostamp-end-to-end.png";
  EXPECT_EQ(outsideWrong, 0) << "the screenshot is in test-output/vonostamp-end-to-end.png";
  EXPECT_NEAR(seenLeft, left, MARGIN);
  EXPECT_NEAR(seenRight, right, MARGIN);
  EXPECT_NEAR(seenTop, top, MARGIN);
  EXPECT_NEAR(seenBottom, bottom, MARGIN);
  kyRemoveTree(base);
}
