// The client with the sample game's pack on the virtual X server, as a new player starts it: the
// console opened with its key and typed into, read back from the window's pixels and from the
// engine's own screenshot.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tests/renderer/model/ASESamples.h"
#include "tests/renderer/model/LWOSamples.h"
#include "tests/renderer/model/MD3Samples.h"
#include "tests/renderer/model/MD5Samples.h"
#include "tests/support/ZektProcess.h"
#include "tests/tools/VonoWriter.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An RGB picture, rows from the top.
struct picture_t {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  // The brightest channel: the console's text is cyan, its background a dark blue-grey.
  int Brightness(int x, int y) const {
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    return std::max(p[0], std::max(p[1], p[2]));
  }
  // Pixels of the rectangle [x0, x1) x [y0, y1) brighter than 100 and darker than 80.
  void Count(int x0, int y0, int x1, int y1, int& light, int& dark) const {
    light = dark = 0;
    for (int y = y0; y < y1 && y < height; y++) {
      for (int x = x0; x < x1 && x < width; x++) {
        const int l = Brightness(x, y);
        light += l > 100;
        dark += l < 80;
      }
    }
  }
  int Light(int x0, int y0, int x1, int y1) const {
    int light, dark;
    Count(x0, y0, x1, y1, light, dark);
    return light;
  }
};

// A binary PPM ("P6", 8 bits), as import writes it.
picture_t ReadPPM(const std::string& path) {
  picture_t p;
  const std::string data = ReadAll(path);
  int maxValue = 0, consumed = 0;
  if (sscanf(data.c_str(), "P6 %d %d %d%n", &p.width, &p.height, &maxValue, &consumed) != 3 || maxValue != 255) {
    return picture_t();
  }
  const size_t start = static_cast<size_t>(consumed) + 1;
  if (data.size() < start + static_cast<size_t>(p.width) * p.height * 3) {
    return picture_t();
  }
  p.rgb.assign(data.begin() + static_cast<std::ptrdiff_t>(start), data.end());
  return p;
}

// An uncompressed 24- or 32-bit TGA, as the screenshot command writes it.
picture_t ReadTGA(const std::string& path) {
  picture_t p;
  const std::string data = ReadAll(path);
  if (data.size() < 18 || data[2] != 2) {
    return p;
  }
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(data[i]); };
  const int width = byte(12) | byte(13) << 8, height = byte(14) | byte(15) << 8, bits = byte(16);
  const bool topDown = (byte(17) & 0x20) != 0;
  const size_t bytes = static_cast<size_t>(bits / 8);
  const size_t start = 18 + byte(0);
  if ((bits != 24 && bits != 32) || data.size() < start + static_cast<size_t>(width) * height * bytes) {
    return p;
  }
  p.width = width;
  p.height = height;
  p.rgb.resize(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; y++) {
    const int row = topDown ? y : height - 1 - y;
    for (int x = 0; x < width; x++) {
      const size_t from = start + (static_cast<size_t>(row) * width + x) * bytes;
      uint8_t* to = &p.rgb[(static_cast<size_t>(y) * width + x) * 3];
      to[0] = byte(from + 2), to[1] = byte(from + 1), to[2] = byte(from);
    }
  }
  return p;
}

std::string TestOutput(const std::string& name) {
  const std::string folder = std::string(ZEKT_BIN_DIR) + "/../test-output";
  mkdir(folder.c_str(), 0755);
  return folder + "/" + name;
}

// Grabs the window until the picture passes the check (true), at most about ten seconds; the last
// grab stays in the test output under the name given.
bool GrabUntil(const std::string& window, const std::string& name, picture_t& shot,
               const std::function<bool(const picture_t&)>& check) {
  const std::string file = TestOutput(name);
  for (int attempt = 0; attempt < 50; attempt++) {
    if (std::system(("import -window " + window + " -depth 8 " + file + ".ppm").c_str()) == 0) {
      shot = ReadPPM(file + ".ppm");
      if (shot.width > 0 && check(shot)) {
        std::system(("convert " + file + ".ppm " + file + ".png && rm -f " + file + ".ppm").c_str());
        return true;
      }
    }
    usleep(200 * 1000);
  }
  std::system(("convert " + file + ".ppm " + file + ".png && rm -f " + file + ".ppm").c_str());
  return false;
}

// Rows of the console at 640 x 480 with the panel down to half the screen: the input line, then
// the text lines upwards, 16 pixels each, the newest (still empty) line lowest.
constexpr int INPUT_ROW = 208;
constexpr int NEWEST_ROW = 192;
constexpr int ROW_HEIGHT = 16;
constexpr int PANEL_EDGE_ROW = 238;

}  // namespace

TEST(ClientConsole, TheSamplePackGivesAReadableConsoleAndOverlays) {
  const std::string home = MakeTempDir();
  // Sound into the library's null PCM: without a sound card the default one fails with a warning.
  // Every frame is cleared to black, so what the console leaves when it closes is gone.
  ZektProcess p({"+set", "fs_basepath", SamplePackBase(), "+set", "r_fullscreen", "0", "+set", "r_mode", "3", "+set",
                 "con_speed", "0", "+set", "com_showFPS", "1", "+set", "s_alsa_pcm", "null", "+set", "r_clear", "2"},
                home, true);
  ASSERT_TRUE(p.WaitFor("Async thread started\n")) << p.output;
  EXPECT_EQ(p.output.find("WARNING:"), std::string::npos) << p.output;
  // The pack's render programs hold every name the render system looks up, and each compiles.
  ExpectInOrder(p.output, {"---------- R_ARB2_Init ----------\n", "Cg available.\n",
                           "---------------------------------\n", "renderSystem initialized.\n"});
  for (const char* problem : {"Unable to find render program", "Unable to find render binding", "is defaulted",
                              "Link failure", "GL_PROGRAM_ERROR_STRING_ARB"}) {
    EXPECT_EQ(p.output.find(problem), std::string::npos) << problem << "\n" << p.output;
  }
  std::string window = CommandOutput("xdotool search --sync --name '^ZEKT$' | head -1");
  window.erase(window.find_last_not_of("\n") + 1);
  ASSERT_FALSE(window.empty());
  // An empty console, so that each row shows only what this test writes.
  p.Send("echo cleared\nclear\n");
  ASSERT_TRUE(p.WaitFor("cleared")) << p.output;

  picture_t shot;
  ASSERT_EQ(std::system(("xdotool mousemove --window " + window + " 10 10 key grave").c_str()), 0);
  // Open: the panel's background over the top half, the "]" prompt on the input line, nothing typed.
  ASSERT_TRUE(GrabUntil(window, "console-open", shot, [](const picture_t& s) {
    return s.Brightness(320, 100) > 10 && s.Light(8, INPUT_ROW, 16, INPUT_ROW + ROW_HEIGHT) > 0;
  }));
  EXPECT_EQ(shot.width, 640);
  const int cursorFree = 24;  // past the cursor at the line's start
  EXPECT_EQ(shot.Light(cursorFree, INPUT_ROW, 48, INPUT_ROW + ROW_HEIGHT), 0);

  // Typed characters show on the input line as they are typed.
  ASSERT_EQ(std::system("xdotool type --delay 20 echo"), 0);
  EXPECT_TRUE(GrabUntil(window, "console-typed", shot, [&](const picture_t& s) {
    return s.Light(cursorFree, INPUT_ROW, 48, INPUT_ROW + ROW_HEIGHT) > 0;
  }));

  ASSERT_EQ(std::system("xdotool type --delay 20 ' hello' && xdotool key Return"), 0);
  ASSERT_TRUE(p.WaitFor("hello")) << p.output;
  const int helloRow = NEWEST_ROW - ROW_HEIGHT;
  // Until "hello" has pushed the echoed command up a row.
  ASSERT_TRUE(GrabUntil(window, "console-hello", shot, [&](const picture_t& s) {
    return s.Light(8, helloRow - ROW_HEIGHT, 96, helloRow) > 0 && s.Light(8, helloRow, 48, helloRow + ROW_HEIGHT) > 0;
  }));
  // Glyphs, not boxes: the row of "hello" is light and dark in parts, an empty row only dark.
  int light, dark;
  shot.Count(8, helloRow, 48, helloRow + ROW_HEIGHT, light, dark);
  EXPECT_GT(light, 40);
  EXPECT_GT(dark, light);
  const int emptyRow = 48;
  shot.Count(0, emptyRow, 640, emptyRow + ROW_HEIGHT, light, dark);
  EXPECT_EQ(light, 0);
  EXPECT_EQ(dark, 640 * ROW_HEIGHT);
  // The echoed command above it; the input line empty again.
  EXPECT_GT(shot.Light(8, helloRow - ROW_HEIGHT, 96, helloRow), 40);
  EXPECT_EQ(shot.Light(cursorFree, INPUT_ROW, 200, INPUT_ROW + ROW_HEIGHT), 0);
  // The frame-rate figure at the top right.
  EXPECT_GT(shot.Light(540, 0, 640, 20), 40);
  // A material without an image of its own keeps its plain colour: the panel's cyan edge.
  for (int x = 0; x < shot.width; x += 7) {
    const uint8_t* edge = &shot.rgb[(static_cast<size_t>(PANEL_EDGE_ROW) * shot.width + x) * 3];
    ASSERT_EQ(edge[0] * 65536 + edge[1] * 256 + edge[2], 0x00ffff) << "at x " << x;
  }

  // The engine's own screenshot closes the console first: the frame-rate figure remains, drawn as
  // glyphs on black (light and dark pixels around it, not a filled box).
  p.Send("screenshot\n");
  ASSERT_TRUE(p.WaitFor("Wrote screenshots/shot00001.tga\n")) << p.output;
  const std::string tga = home + "/.zektcl/base/screenshots/shot00001.tga";
  std::system(("convert " + tga + " -auto-orient " + TestOutput("console-screenshot.png")).c_str());
  picture_t engine = ReadTGA(tga);
  ASSERT_EQ(engine.width, 640) << tga;
  int x0 = engine.width, y0 = engine.height, x1 = -1, y1 = -1;
  for (int y = 0; y < engine.height; y++) {
    for (int x = 0; x < engine.width; x++) {
      if (engine.Brightness(x, y) > 100) {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
    }
  }
  ASSERT_GE(x1, 0) << "nothing drawn";
  EXPECT_GE(x0, 500) << "only the figure at the right";
  engine.Count(x0, y0, x1 + 1, y1 + 1, light, dark);
  EXPECT_GT(dark, light);

  p.Send("quit\n");
  EXPECT_EQ(p.Wait(), 0) << p.output;
  EXPECT_EQ(p.output.find("WARNING:"), std::string::npos) << p.output;
}

// Without the sample pack the client says once, by name, what its text would have been drawn with.
TEST(ClientConsole, AMissingCharacterSetAndFontAreNamedOnce) {
  ZektProcess p({"+set", "r_fullscreen", "0", "+quit"}, MakeTempDir(), false);
  EXPECT_EQ(p.Wait(), 0) << p.output;
  for (const char* warning :
       {"WARNING: Couldn't find the console's character set: no material textures/bigchars in materials/*.mtr\n",
        "WARNING: Couldn't load font: localization/english/fonts/dinpro.font\n"}) {
    const size_t first = p.output.find(warning);
    EXPECT_NE(first, std::string::npos) << warning << p.output;
    EXPECT_EQ(p.output.find(warning, first + 1), std::string::npos) << warning << p.output;
  }
}

// The performance-query commands answer at the client's console; this platform has no driver
// counters to offer.
TEST(ClientConsole, PerformanceQueryCommandsAnswer) {
  ZektProcess p({"+set", "r_fullscreen", "0", "+addPerformanceQuery", "+addPerformanceQuery", "gpu_fps",
                 "+gpuPerformanceQueries", "+listPerformanceQueries", "+quit"},
                MakeTempDir(), false);
  EXPECT_EQ(p.Wait(), 0) << p.output;
  for (const char* line : {"Usage: AddPerformanceQuery query_name\n",
                           "Requested performance query 'gpu_fps' not supported on this platform\n",
                           "Requested performance query 'Gpu_driverwait' not supported on this platform\n",
                           "                           Cpu_0: Percentage of cpu 0 time that is used\n",
                           "         c_numResolveOriginCalls: \n"}) {
    EXPECT_NE(p.output.find(line), std::string::npos) << line << p.output;
  }
}

// A map whose render geometry is one area holding all space, and sg_showModel naming a model
// that does not exist: the default box stands in front of the camera.
TEST(ClientScene, AMissingModelShowsAsTheDefaultBoxAheadOfTheCamera) {
  const std::string home = MakeTempDir();
  for (const char* dir : {"/.zektcl", "/.zektcl/base", "/.zektcl/base/maps"}) mkdir((home + dir).c_str(), 0755);
  std::ofstream(home + "/.zektcl/base/maps/test.world") << "a test map\n";
  std::ofstream(home + "/.zektcl/base/maps/test.proc") << "mapProcFile010\nmodel { \"_area0\" 0 0 }\n";
  ZektProcess p({"+set", "fs_basepath", SamplePackBase(), "+set", "r_fullscreen", "0", "+set", "r_mode", "3", "+set",
                 "s_alsa_pcm", "null", "+set", "sg_showModel", "models/missing.lwo", "+devmap",
                 "test"},
                home, true);
  ASSERT_TRUE(p.WaitFor("samplegame: map loaded\n")) << p.output;
  EXPECT_NE(p.output.find("samplegame: showing model models/missing.lwo (1 surfaces) default\n"), std::string::npos)
      << p.output;
  p.Send("quit\n");
  EXPECT_EQ(p.Wait(), 0) << p.output;
}

// The map of one area holding all space with a wall 200 units ahead, the missing model shown in
// front of it and sg_showLight's light between camera and model: once a frame has drawn the light
// it has one interaction for each entity inside it (the model and the area's wall) and its one
// area reference.
TEST(ClientScene, TheShownLightLinksTheModelAndTheWallItReaches) {
  const std::string home = MakeTempDir();
  for (const char* dir : {"/.zektcl", "/.zektcl/base", "/.zektcl/base/maps"}) mkdir((home + dir).c_str(), 0755);
  std::ofstream(home + "/.zektcl/base/maps/test.world") << "a test map\n";
  std::ofstream(home + "/.zektcl/base/maps/test.proc")
      << "mapProcFile010\nmaterials 1 \"textures/wall\"\nmodel { \"_area0\" 1 0 { 0 0 4 6 0 ( 200 -100 -100 0 0 0 0 1 )"
         " ( 200 100 -100 1 0 0 0 1 )"
         " ( 200 100 100 1 1 0 0 1 ) ( 200 -100 100 0 1 0 0 1 ) 0 1 2 0 2 3 } }\n";
  ZektProcess p({"+set", "fs_basepath", SamplePackBase(), "+set", "r_fullscreen", "0", "+set", "r_mode", "3", "+set",
                 "s_alsa_pcm", "null", "+set", "sg_showModel", "models/missing.lwo", "+set", "sg_showLight", "1",
                 "+devmap", "test"},
                home, true);
  ASSERT_TRUE(p.WaitFor("samplegame: map loaded\n")) << p.output;
  EXPECT_NE(p.output.find("samplegame: showing a light at (64 0 64)\n"), std::string::npos) << p.output;
  // The light links its entities when a view draws it: ask until a frame has.
  bool linked = false;
  for (int i = 0; i < 50 && !linked; i++) {
    const size_t from = p.output.size();
    p.Send("listRenderLightDefs\n");
    if (!p.WaitFor(" areaRefs\n", 10000, from)) break;
    linked = p.output.find("1 lightDefs, 2 interactions, 1 areaRefs\n", from) != std::string::npos;
    if (!linked) usleep(100000);
  }
  EXPECT_TRUE(linked) << p.output;
  p.Send("quit\n");
  EXPECT_EQ(p.Wait(), 0) << p.output;
}

// The centre row of a screenshot from a to b (fractions of the width): how many pixels are within
// 3 of white, within 3 of (64, 64, 64) and of the colour given, and how often it turns from one of
// the two greys to the other.
struct rowCount_t {
  int pixels = 0, white = 0, grey = 0, colour = 0, changes = 0;
};
rowCount_t CountRow(const picture_t& p, float a, float b, const uint8_t colour[3]) {
  rowCount_t c;
  const int y = p.height / 2;
  int last = -1;
  for (int x = static_cast<int>(a * p.width); x < static_cast<int>(b * p.width); x++) {
    const uint8_t* px = &p.rgb[(static_cast<size_t>(y) * p.width + x) * 3];
    auto near = [&](int r, int g, int bl) { return std::abs(px[0] - r) <= 3 && std::abs(px[1] - g) <= 3 && std::abs(px[2] - bl) <= 3; };
    c.pixels++;
    const int kind = near(255, 255, 255) ? 1 : near(64, 64, 64) ? 2 : 0;
    c.white += kind == 1;
    c.grey += kind == 2;
    c.colour += near(colour[0], colour[1], colour[2]);
    if (kind && last && kind != last) c.changes++;
    if (kind) last = kind;
  }
  return c;
}

// An OBJ cube the test writes, shown by sg_showModel: read from its source, drawn over the centre
// of the screenshot in its crate texture; with a damaged binary cache of it beside, the cache is
// passed over with a warning and the same cube is drawn.
TEST(ClientScene, AnOBJModelDrawsAheadOfTheCameraAndADamagedCacheFallsBackToItsSource) {
  const std::string home = MakeTempDir();
  const std::string base = home + "/.zektcl/base";
  for (const char* dir : {"/.zektcl", "/.zektcl/base", "/.zektcl/base/maps", "/.zektcl/base/models",
                          "/.zektcl/base/generated", "/.zektcl/base/generated/modelb",
                          "/.zektcl/base/generated/modelb/models"}) {
    mkdir((home + dir).c_str(), 0755);
  }
  std::ofstream(base + "/maps/test.world") << "a test map\n";
  std::ofstream(base + "/maps/test.proc") << "mapProcFile010\nmodel { \"_area0\" 0 0 }\n";
  {
    // a cube of side 64 around the point 128 units ahead of the camera's model origin
    std::ofstream obj(base + "/models/cube.obj");
    obj << "usemtl textures/sample/crate\n";
    for (int i = 0; i < 8; i++) {
      obj << "v " << (i & 1 ? 32 : -32) << " " << (i & 2 ? 32 : -32) << " " << (i & 4 ? 32 : -32) << "\n";
    }
    obj << "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n";
    static const int quads[6][4] = {{1, 3, 4, 2}, {5, 6, 8, 7}, {1, 2, 6, 5}, {3, 7, 8, 4}, {1, 5, 7, 3}, {2, 4, 8, 6}};
    for (const auto& q : quads) {
      obj << "f " << q[0] << "/1 " << q[1] << "/2 " << q[2] << "/3\n";
      obj << "f " << q[0] << "/1 " << q[2] << "/3 " << q[3] << "/4\n";
    }
  }
  const uint8_t blue[3] = {0, 0, 255};
  int centre[2] = {};
  for (int run = 0; run < 2; run++) {
    SCOPED_TRACE(run ? "damaged cache" : "source");
    if (run == 1) std::ofstream(base + "/generated/modelb/models/cube.modelb") << "\x01\x00\x00";
    ZektProcess p({"+set", "fs_basepath", SamplePackBase(), "+set", "r_fullscreen", "0", "+set", "r_mode", "3", "+set",
                   "s_alsa_pcm", "null", "+set", "r_clear", "0 0 1", "+set", "sg_showModel", "models/cube.obj",
                   "+devmap", "test"},
                  home, true);
    ASSERT_TRUE(p.WaitFor("samplegame: map loaded\n")) << p.output;
    EXPECT_NE(p.output.find("samplegame: showing model models/cube.obj (1 surfaces)\n"), std::string::npos) << p.output;
    EXPECT_EQ(p.output.find("Couldn't load model"), std::string::npos) << p.output;
    EXPECT_EQ(p.output.find("LoadBinaryModel:") != std::string::npos, run == 1) << p.output;
    usleep(1000 * 1000);
    p.Send("screenshot\n");
    ASSERT_TRUE(p.WaitFor("Wrote screenshots/shot0000" + std::to_string(run + 1) + ".tga\n")) << p.output;
    const std::string tga = base + "/screenshots/shot0000" + std::to_string(run + 1) + ".tga";
    std::system(("convert " + tga + " -auto-orient " + TestOutput(run ? "obj-cube-damaged-cache.png" : "obj-cube.png")).c_str());
    const picture_t shot = ReadTGA(tga);
    ASSERT_EQ(shot.width, 640);
    // the cube covers the middle fifth of the centre row; the clear colour shows at the edges
    const rowCount_t middle = CountRow(shot, 0.4f, 0.6f, blue);
    EXPECT_EQ(middle.colour, 0);
    const rowCount_t edge = CountRow(shot, 0.0f, 0.05f, blue);
    EXPECT_EQ(edge.colour, edge.pixels);
    const uint8_t* px = &shot.rgb[(static_cast<size_t>(shot.height / 2) * shot.width + shot.width / 2) * 3];
    if (run == 0) {
      centre[0] = px[0], centre[1] = px[1];
    } else {
      EXPECT_EQ(px[0], centre[0]);
      EXPECT_EQ(px[1], centre[1]);
    }
    p.Send("quit\n");
    EXPECT_EQ(p.Wait(), 0) << p.output;
  }
}

// A client home whose base holds a one-area map "test" (no surfaces) and an empty "models" folder.
static std::string OneAreaMapHome() {
  const std::string home = MakeTempDir();
  for (const char* dir : {"/.zektcl", "/.zektcl/base", "/.zektcl/base/maps", "/.zektcl/base/models"}) {
    mkdir((home + dir).c_str(), 0755);
  }
  std::ofstream(home + "/.zektcl/base/maps/test.world") << "a test map\n";
  std::ofstream(home + "/.zektcl/base/maps/test.proc") << "mapProcFile010\nmodel { \"_area0\" 0 0 }\n";
  return home;
}

// A windowed client on the sample pack that shows the named model from map "test" over a blue clear colour.
static std::vector<std::string> ShowModelArgs(const std::string& model) {
  return {"+set", "fs_basepath", SamplePackBase(), "+set", "r_fullscreen", "0", "+set", "r_mode", "3", "+set",
          "s_alsa_pcm", "null", "+set", "r_clear", "0 0 1", "+set", "sg_showModel", model, "+devmap", "test"};
}

// A skinned box the test writes (two joints, the far half bound to the second), shown by
// sg_showModel in its default pose: it loads as itself and covers the centre of the screenshot;
// with r_MD5WriteBinary its cache is written under the save path, and a later run without the
// text draws the same centre pixel from the cache alone.
TEST(ClientScene, ASkinnedModelDrawsInItsDefaultPoseAndAgainFromItsCache) {
  const std::string home = OneAreaMapHome();
  const std::string base = home + "/.zektcl/base";
  // The bar of the skinned-model tests grown to a box of 64 units around the model's origin.
  md5SampleMesh box = BarMesh("textures/sample/crate");
  for (md5SampleWeight& w : box.weights) {
    w.pos[0] *= 2.0f;
    w.pos[1] *= 16.0f;
    w.pos[2] *= 16.0f;
  }
  const std::vector<md5SampleJoint> joints = {{"root", -1, {-32, 0, 0}, {0, 0, 0}}, {"tip", 0, {0, 0, 0}, {0, 0, 0}}};
  std::ofstream(base + "/models/box.md5mesh") << MD5MeshText(joints, {box});
  const uint8_t blue[3] = {0, 0, 255};
  int centre[3] = {};
  for (int run = 0; run < 2; run++) {
    SCOPED_TRACE(run ? "from the cache" : "from the text");
    if (run == 1) std::remove((base + "/models/box.md5mesh").c_str());
    ZektProcess p({"+set", "fs_basepath", SamplePackBase(), "+set", "r_fullscreen", "0", "+set", "r_mode", "3", "+set",
                   "s_alsa_pcm", "null", "+set", "r_clear", "0 0 1", "+set", "r_MD5WriteBinary", run ? "0" : "1",
                   "+set", "sg_showModel", "models/box.md5mesh", "+devmap", "test"},
                  home, true);
    ASSERT_TRUE(p.WaitFor("samplegame: map loaded\n")) << p.output;
    EXPECT_NE(p.output.find("samplegame: showing model models/box.md5mesh (0 surfaces)\n"), std::string::npos)
        << p.output;
    EXPECT_EQ(p.output.find("MD5 Software skinning"), std::string::npos) << p.output;
    usleep(1000 * 1000);
    p.Send("screenshot\n");
    ASSERT_TRUE(p.WaitFor("Wrote screenshots/shot0000" + std::to_string(run + 1) + ".tga\n")) << p.output;
    const std::string tga = base + "/screenshots/shot0000" + std::to_string(run + 1) + ".tga";
    std::system(("convert " + tga + " -auto-orient " + TestOutput(run ? "md5-box-cache.png" : "md5-box.png")).c_str());
    const picture_t shot = ReadTGA(tga);
    ASSERT_EQ(shot.width, 640);
    const rowCount_t middle = CountRow(shot, 0.4f, 0.6f, blue);
    EXPECT_EQ(middle.colour, 0) << "the clear colour shows at the centre";
    const rowCount_t edge = CountRow(shot, 0.0f, 0.05f, blue);
    EXPECT_EQ(edge.colour, edge.pixels);
    const uint8_t* px = &shot.rgb[(static_cast<size_t>(shot.height / 2) * shot.width + shot.width / 2) * 3];
    if (run == 0) {
      for (int k = 0; k < 3; k++) centre[k] = px[k];
      std::ifstream cache(base + "/generated/md5binary/models/box.md5b", std::ios::binary);
      EXPECT_TRUE(cache.good()) << "the cache is written under the save path";
    } else {
      for (int k = 0; k < 3; k++) EXPECT_EQ(px[k], centre[k]) << k;
    }
    p.Send("quit\n");
    EXPECT_EQ(p.Wait(), 0) << p.output;
  }
}

// Model files the test writes, an LWO2 cube and an ASE cube 64 units across, shown by sg_showModel
// 128 units ahead of the camera: each loads as itself (not the default box) and covers the centre
// of the engine's screenshot, where the clear colour would show without it.
TEST(ClientScene, LightWaveAndASECubesCoverTheCentre) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* png;
  } cases[] = {
      {"models/cube.lwo", LWO2Bytes(LWOCube("textures/sample/crate", 32.0f)), "lwo-cube.png"},
      {"models/cube.ase", ASEMaterials({"textures/sample/crate.tga"}) + ASEObject(ASECube(32.0f)), "ase-cube.png"},
  };
  const uint8_t blue[3] = {0, 0, 255};
  for (const Case& c : cases) {
    const std::string home = OneAreaMapHome();
    std::ofstream(home + "/.zektcl/base/" + c.name, std::ios::binary) << c.bytes;
    ZektProcess p(ShowModelArgs(c.name), home, true);
    ASSERT_TRUE(p.WaitFor("samplegame: map loaded\n")) << p.output;
    EXPECT_NE(p.output.find(std::string("samplegame: showing model ") + c.name + " (1 surfaces)\n"), std::string::npos)
        << p.output;
    usleep(1000 * 1000);
    p.Send("screenshot\n");
    ASSERT_TRUE(p.WaitFor("Wrote screenshots/shot00001.tga\n")) << p.output;
    const std::string tga = home + "/.zektcl/base/screenshots/shot00001.tga";
    std::system(("convert " + tga + " -auto-orient " + TestOutput(c.png)).c_str());
    const picture_t shot = ReadTGA(tga);
    ASSERT_EQ(shot.width, 640) << c.name;
    const rowCount_t centre = CountRow(shot, 0.4f, 0.6f, blue);
    EXPECT_EQ(centre.colour, 0) << c.name << ": the clear colour shows at the centre";
    const rowCount_t edge = CountRow(shot, 0.0f, 0.05f, blue);
    EXPECT_EQ(edge.colour, edge.pixels) << c.name << ": the cube fills more than its place";
    p.Send("quit\n");
    EXPECT_EQ(p.Wait(), 0) << p.output;
  }
}

// The map "flat_box" seen from above through the render programs: the checkered floor in the
// middle of the engine's screenshot, the frame's clear colour around it; a frame without a map is
// all clear colour.
TEST(ClientScene, TheFlatBoxShowsItsCheckerFloorFromAbove) {
  const std::string home = MakeTempDir();
  ZektProcess p({"+set", "fs_basepath", SamplePackBase(), "+set", "r_fullscreen", "0", "+set", "r_mode", "3", "+set",
                 "s_alsa_pcm", "null", "+set", "r_clear", "0 0 1"},
                home, true);
  ASSERT_TRUE(p.WaitFor("Async thread started\n")) << p.output;
  const uint8_t blue[3] = {0, 0, 255};
  const std::string folder = home + "/.zektcl/base/screenshots/";
  p.Send("screenshot\n");
  ASSERT_TRUE(p.WaitFor("Wrote screenshots/shot00001.tga\n")) << p.output;
  const picture_t cleared = ReadTGA(folder + "shot00001.tga");
  ASSERT_EQ(cleared.width, 640);
  EXPECT_EQ(CountRow(cleared, 0.3f, 0.7f, blue).colour, CountRow(cleared, 0.3f, 0.7f, blue).pixels);

  p.Send("devmap flat_box\n");
  ASSERT_TRUE(p.WaitFor("samplegame: map loaded\n")) << p.output;
  usleep(1000 * 1000);
  p.Send("screenshot\n");
  ASSERT_TRUE(p.WaitFor("Wrote screenshots/shot00002.tga\n")) << p.output;
  std::system(("convert " + folder + "shot00002.tga -auto-orient " + TestOutput("flat-box.png")).c_str());
  const picture_t shot = ReadTGA(folder + "shot00002.tga");
  ASSERT_EQ(shot.width, 640);
  ASSERT_EQ(shot.height, 480);
  const rowCount_t floor = CountRow(shot, 0.3f, 0.7f, blue);
  EXPECT_GE(floor.white + floor.grey, floor.pixels * 8 / 10);
  EXPECT_GT(floor.white, 0);
  EXPECT_GT(floor.grey, 0);
  EXPECT_GE(floor.changes, 10);
  const rowCount_t around = CountRow(shot, 0.05f, 0.15f, blue);
  EXPECT_EQ(around.colour, around.pixels);
  p.Send("quit\n");
  EXPECT_EQ(p.Wait(), 0) << p.output;
}

// Once the map has loaded and drawn for a second: the first screenshot, read back and kept in the
// test output (converted with the options given) under the name given; false when it is missing or
// not 640 x 480.
bool FirstMapShot(ZektProcess& p, const std::string& home, const std::string& convertOptions, const std::string& png,
                  picture_t& shot) {
  if (!p.WaitFor("samplegame: map loaded\n")) return false;
  usleep(1000 * 1000);
  const std::string folder = home + "/.zektcl/base/screenshots/";
  p.Send("screenshot\n");
  if (!p.WaitFor("Wrote screenshots/shot00001.tga\n")) return false;
  std::system(("convert " + folder + "shot00001.tga " + convertOptions + " " + TestOutput(png)).c_str());
  shot = ReadTGA(folder + "shot00001.tga");
  return shot.width == 640 && shot.height == 480;
}

// The sample pack's own map "test" as a player starts it: the panel the sample game draws in the
// world each frame hangs on the wall left of the column, its deep blue face in a pale frame with
// the crate texture on its left and its text, white, on its right; nothing of that blue shows
// anywhere else (drawn as 2D it would cover the screen). The same whether or not the renderer
// runs on its own thread.
class ClientPanel : public ::testing::TestWithParam<int> {};

TEST_P(ClientPanel, TheTestMapShowsItsPanelOnTheWall) {
  const std::string home = MakeTempDir();
  const std::string threaded = std::to_string(GetParam());
  ZektProcess p({"+set", "fs_basepath", SamplePackBase(), "+set", "r_fullscreen", "0", "+set", "r_mode", "3", "+set",
                 "s_alsa_pcm", "null", "+set", "r_useThreadedRenderer", threaded, "+devmap", "test"},
                home, true);
  picture_t shot;
  ASSERT_TRUE(FirstMapShot(p, home, "-auto-orient", "test-map-panel-" + threaded + ".png", shot)) << p.output;
  p.Send("quit\n");
  EXPECT_EQ(p.Wait(), 0) << p.output;
  // The panel's corners seen from the map's camera fall at about (8, 137) and (134, 224), rows
  // from the top.
  const auto inPanel = [](int x, int y) { return x >= 4 && x < 140 && y >= 130 && y < 230; };
  const auto at = [&](int x, int y) { return &shot.rgb[(static_cast<size_t>(y) * shot.width + x) * 3]; };
  int face = 0, faceOutside = 0, white = 0, whiteOutside = 0, whiteInText = 0;
  for (int y = 0; y < shot.height; y++) {
    for (int x = 0; x < shot.width; x++) {
      const uint8_t* px = at(x, y);
      // The face's (0.1, 0.25, 0.75).
      if (std::abs(px[0] - 26) <= 8 && std::abs(px[1] - 64) <= 8 && std::abs(px[2] - 191) <= 8) {
        face++;
        faceOutside += !inPanel(x, y);
      }
      if (std::min(px[0], std::min(px[1], px[2])) > 200) {
        white++;
        whiteOutside += !inPanel(x, y);
        // The text's place: the right half of the face, around its middle row.
        whiteInText += x >= 80 && x < 128 && y >= 172 && y < 202;
      }
    }
  }
  EXPECT_GE(face, 4000) << "the face covers most of the panel";
  EXPECT_EQ(faceOutside, 0);
  EXPECT_GE(whiteInText, 40) << "the text";
  EXPECT_EQ(whiteInText, white);
  EXPECT_EQ(whiteOutside, 0);
  // The crate texture around the middle of the picture on the face's left: orange-brown texels.
  for (int y = 179; y < 188; y++) {
    for (int x = 44; x < 53; x++) {
      const uint8_t* px = at(x, y);
      EXPECT_TRUE(px[0] > px[1] && px[1] > px[2] && px[0] - px[2] > 70 && px[2] < 60)
          << x << ", " << y << ": " << int(px[0]) << " " << int(px[1]) << " " << int(px[2]);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(RendererThreads, ClientPanel, ::testing::Values(0, 2));

// The flat box with the wireframe display on, coloured by r_trisColor's hexadecimal form: green
// lines cross the checker floor and the checker's own colours show between them.
TEST(ClientScene, TheFlatBoxWireframeDrawsInTheTrisColourOverTheChecker) {
  const std::string home = MakeTempDir();
  ZektProcess p({"+set", "fs_basepath", SamplePackBase(), "+set", "r_fullscreen", "0", "+set", "r_mode", "3", "+set",
                 "s_alsa_pcm", "null", "+set", "r_clear", "0 0 1", "+set", "r_showTris", "2", "+set", "r_trisColor",
                 "0x00ff00ff", "+devmap", "flat_box"},
                home, true);
  picture_t shot;
  ASSERT_TRUE(FirstMapShot(p, home, "-auto-orient", "flat-box-wireframe.png", shot)) << p.output;
  // Inside the floor (the middle of the picture) every row holds wireframe and checker pixels.
  int green = 0, checker = 0, blue = 0;
  for (int y = shot.height * 4 / 10; y < shot.height * 6 / 10; y++) {
    for (int x = shot.width * 4 / 10; x < shot.width * 6 / 10; x++) {
      const uint8_t* px = &shot.rgb[(static_cast<size_t>(y) * shot.width + x) * 3];
      auto near = [&](int r, int g, int b) { return std::abs(px[0] - r) <= 3 && std::abs(px[1] - g) <= 3 && std::abs(px[2] - b) <= 3; };
      green += near(0, 255, 0);
      checker += near(255, 255, 255) || near(64, 64, 64);
      blue += near(0, 0, 255);
    }
  }
  EXPECT_GT(green, 0) << "the wireframe";
  EXPECT_GT(checker, green) << "the checker between its lines";
  EXPECT_EQ(blue, 0) << "the floor covers the middle";
  p.Send("quit\n");
  EXPECT_EQ(p.Wait(), 0) << p.output;
}

namespace {

// The largest channel of a pixel, and the largest of it over a block (fractions of the picture).
int Brightest(const picture_t& p, int x, int y) {
  const uint8_t* px = &p.rgb[(static_cast<size_t>(y) * p.width + x) * 3];
  return std::max(std::max(px[0], px[1]), px[2]);
}
int BrightestInBlock(const picture_t& p, float x0, float x1, float y0, float y1) {
  int most = 0;
  for (int y = static_cast<int>(y0 * p.height); y < static_cast<int>(y1 * p.height); y++) {
    for (int x = static_cast<int>(x0 * p.width); x < static_cast<int>(x1 * p.width); x++) most = std::max(most, Brightest(p, x, y));
  }
  return most;
}

}  // namespace

// The map "lit_box" from above: the light left of the wall lights the checker on its side, the
// wall's shadow leaves the floor on the other side black (the map has no ambient light), and the
// clear colour shows beyond the floor; without shadows the shadowed block is lit too.
TEST(ClientScene, TheLitBoxLightsItsCheckerAndTheWallShadowsTheOtherSide) {
  const std::string home = MakeTempDir();
  ZektProcess p({"+set", "fs_basepath", SamplePackBase(), "+set", "r_fullscreen", "0", "+set", "r_mode", "3", "+set",
                 "s_alsa_pcm", "null", "+set", "r_clear", "0 0 1", "+devmap", "lit_box"},
                home, true);
  picture_t shot;
  ASSERT_TRUE(FirstMapShot(p, home, "", "lit-box.png", shot)) << p.output;
  const std::string folder = home + "/.zektcl/base/screenshots/";
  const int row = shot.height / 2;
  int lit = 0;
  for (int x = static_cast<int>(0.36f * shot.width); x < static_cast<int>(0.44f * shot.width); x++) {
    lit = std::max(lit, Brightest(shot, x, row));
  }
  EXPECT_GE(lit, 96);
  int changes = 0;
  for (int x = static_cast<int>(0.30f * shot.width); x + 1 < static_cast<int>(0.48f * shot.width); x++) {
    changes += std::abs(Brightest(shot, x + 1, row) - Brightest(shot, x, row)) > 40;
  }
  EXPECT_GE(changes, 6);
  EXPECT_LE(BrightestInBlock(shot, 0.56f, 0.64f, 0.45f, 0.55f), 8);
  const uint8_t blue[3] = {0, 0, 255};
  const rowCount_t around = CountRow(shot, 0.05f, 0.15f, blue);
  EXPECT_EQ(around.colour, around.pixels);

  p.Send("r_shadows 0\n");
  usleep(500 * 1000);
  p.Send("screenshot\n");
  ASSERT_TRUE(p.WaitFor("Wrote screenshots/shot00002.tga\n")) << p.output;
  std::system(("convert " + folder + "shot00002.tga " + TestOutput("lit-box-no-shadows.png")).c_str());
  const picture_t unshadowed = ReadTGA(folder + "shot00002.tga");
  ASSERT_EQ(unshadowed.width, 640);
  EXPECT_GE(BrightestInBlock(unshadowed, 0.56f, 0.64f, 0.45f, 0.55f), 24);

  p.Send("listRenderLightDefs\n");
  EXPECT_TRUE(p.WaitFor("1 lightDefs, 1 interactions, 1 areaRefs")) << p.output;
  p.Send("quit\n");
  EXPECT_EQ(p.Wait(), 0) << p.output;
}

// The shown model in front of a lit wall: the wall (and the model) take no light without one, and
// sg_showLight's point light between the camera and the model makes the picture brighter.
TEST(ClientScene, TheShownLightBrightensTheWallBehindTheShownModel) {
  const std::string home = MakeTempDir();
  const std::string base = home + "/.zektcl/base";
  for (const char* dir : {"/.zektcl", "/.zektcl/base", "/.zektcl/base/maps"}) mkdir((home + dir).c_str(), 0755);
  std::ofstream(base + "/maps/test.world") << "a test map\n";
  // A wall 200 units ahead of the camera's origin, facing it, in a lit material.
  std::ofstream(base + "/maps/test.proc")
      << "mapProcFile010\n\nmaterials 1\n\"textures/test/wall_lit\"\n\nmodel { \"_area0\" 1 1 0\n{ 0 0 4 6 0\n"
         "( 200 200 200 0 0 -1 0 0 )\n( 200 -200 200 4 0 -1 0 0 )\n( 200 -200 -200 4 4 -1 0 0 )\n"
         "( 200 200 -200 0 4 -1 0 0 )\n0 1 2 0 2 3\n}\n}\n\ninterAreaPortals { 1 0 }\n\nnodes { 1\n( 0 0 1 0 ) -1 -1\n}\n";
  long brightness[2] = {};
  for (int light = 0; light < 2; light++) {
    SCOPED_TRACE(light ? "sg_showLight 1" : "no light");
    ZektProcess p({"+set", "fs_basepath", SamplePackBase(), "+set", "r_fullscreen", "0", "+set", "r_mode", "3", "+set",
                   "s_alsa_pcm", "null", "+set", "sg_showModel", "models/sample/pyramid.obj", "+set", "sg_showLight",
                   light ? "1" : "0", "+devmap", "test"},
                  home, true);
    ASSERT_TRUE(p.WaitFor("samplegame: map loaded\n")) << p.output;
    usleep(1000 * 1000);
    p.Send("screenshot\n");
    const std::string name = "shot0000" + std::to_string(light + 1) + ".tga";
    ASSERT_TRUE(p.WaitFor("Wrote screenshots/" + name + "\n")) << p.output;
    std::system(("convert " + base + "/screenshots/" + name + " " + TestOutput(light ? "shown-light.png" : "shown-no-light.png")).c_str());
    const picture_t shot = ReadTGA(base + "/screenshots/" + name);
    ASSERT_EQ(shot.width, 640);
    for (uint8_t c : shot.rgb) brightness[light] += c;
    p.Send("quit\n");
    EXPECT_EQ(p.Wait(), 0) << p.output;
  }
  EXPECT_GT(brightness[1], brightness[0] + 640L * 480 * 3 * 10) << "at least 10 levels brighter on average";
}

namespace {

// The source terrain of the streamed-texture test: the writer's procedural terrain with diagonal
// stripes 16 texels apart on top, fine enough that only the two finest levels show them.
void TerrainSourceTexel(uint32_t seed, int side, int x, int y, uint8_t rgb[3]) {
  uint8_t rgba[4];
  VONO_ProceduralTexel(seed, side, x, y, rgba);
  const int phase = (x + y) & 15;
  const int stripe = (phase < 8 ? phase : 16 - phase) * 6 - 24;  // -24 .. 24
  for (int c = 0; c < 3; c++) rgb[c] = static_cast<uint8_t>(std::min(255, std::max(0, rgba[c] + stripe)));
}

// An uncompressed 24-bit TGA, rows from the bottom as the format has them by default.
bool WriteTerrainTGA(const std::string& path, uint32_t seed, int side) {
  std::ofstream out(path, std::ios::binary);
  const uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(side & 255),
                              static_cast<uint8_t>(side >> 8), static_cast<uint8_t>(side & 255),
                              static_cast<uint8_t>(side >> 8), 24, 0};
  out.write(reinterpret_cast<const char*>(header), sizeof(header));
  std::vector<char> row(static_cast<size_t>(side) * 3);
  for (int y = side - 1; y >= 0; y--) {
    for (int x = 0; x < side; x++) {
      uint8_t rgb[3];
      TerrainSourceTexel(seed, side, x, y, rgb);
      row[static_cast<size_t>(x) * 3] = static_cast<char>(rgb[2]);
      row[static_cast<size_t>(x) * 3 + 1] = static_cast<char>(rgb[1]);
      row[static_cast<size_t>(x) * 3 + 2] = static_cast<char>(rgb[0]);
    }
    out.write(row.data(), static_cast<std::streamsize>(row.size()));
  }
  return static_cast<bool>(out);
}

// The streaming counters and each level's share of shown slots, as "vonoTestStreamingPerformance"
// prints them (levels[k] for level k).
struct streamingCounts_t {
  int read = -1, cached = -1, decoded = -1, parents = -1;
  std::vector<int> levels;
  bool AllUpToDate() const {
    return !levels.empty() && std::all_of(levels.begin(), levels.end(), [](int percent) { return percent == 100; });
  }
};

// Runs the command (with what goes before it on the same line, in the same frame) and reads the
// counters it prints; false when they do not come.
bool StreamingCounts(ZektProcess& p, streamingCounts_t& counts, const std::string& before = "") {
  const size_t from = p.output.size();
  p.Send(before + "vonoTestStreamingPerformance\n");
  if (!p.WaitFor(" parents decoded\n", 120000, from) || !p.WaitFor("level 0: ", 30000, from) ||
      !p.WaitFor("%\n", 30000, p.output.find("level 0: ", from))) {
    return false;
  }
  const size_t line = p.output.rfind('\n', p.output.find(" tile records read", from));
  counts = streamingCounts_t();
  if (sscanf(p.output.c_str() + (line == std::string::npos ? 0 : line + 1),
             "%d tile records read, %d of tiles the cache held, %d tiles decoded, %d parents decoded", &counts.read,
             &counts.cached, &counts.decoded, &counts.parents) != 4) {
    return false;
  }
  for (size_t at = p.output.find("\nlevel ", from); at != std::string::npos; at = p.output.find("\nlevel ", at + 1)) {
    int level = -1, percent = -1;
    if (sscanf(p.output.c_str() + at + 1, "level %d: %d%%", &level, &percent) != 2 || level < 0) {
      return false;
    }
    if (counts.levels.size() <= static_cast<size_t>(level)) counts.levels.resize(static_cast<size_t>(level) + 1, -1);
    counts.levels[static_cast<size_t>(level)] = percent;
    if (level == 0) break;
  }
  return !counts.levels.empty();
}

}  // namespace

// The map "vono_terrain" with a terrain texture mkvono writes from a generated image: the camera
// flies a fixed path 160 units above the ground, the tile threads stream the finest levels after
// it (the loader's and decompressor's counters grow, no tile the cache held is read again, every
// level fills once the view stops), and a screenshot of the last frame, looking straight down,
// shows the source image at the points each pixel sees (a coarser level alone would blur the
// stripes away). A map shot then waits for the tiles of its own view.
TEST(ClientScene, TheStreamedTerrainShowsItsSourceImageUnderTheFlightPath) {
  constexpr int SIDE = 8192;
  constexpr uint32_t SEED = 7;
  constexpr float HALF = 2048.0f;  // the ground's half width in the sample map
  constexpr float HEIGHT = 160.0f;
  const float end[2] = {600.0f, 400.0f};
  const std::string home = MakeTempDir();
  const std::string base = SamplePackBase();
  const std::string vono = base + "/base/vonotextures/sample_terrain.vono";
  mkdir((base + "/base/vonotextures").c_str(), 0755);
  const std::string source = home + "/terrain.tga";
  ASSERT_TRUE(WriteTerrainTGA(source, SEED, SIDE));
  const std::string write = std::string(ZEKT_BIN_DIR) + "/mkvono -size " + std::to_string(SIDE) + " -image " + source +
                            " -detail " + vono;
  ASSERT_EQ(std::system(write.c_str()), 0) << write;
  std::remove(source.c_str());
  ZektProcess p({"+set", "fs_basepath", base, "+set", "r_fullscreen", "0", "+set", "r_mode", "3", "+set", "s_alsa_pcm",
                 "null", "+devmap", "vono_terrain"},
                home, true);
  ASSERT_TRUE(p.WaitFor("samplegame: map loaded\n")) << p.output;
  p.Send("sampleGameFly " + std::to_string(end[0]) + " " + std::to_string(end[1]) + " " + std::to_string(HEIGHT) +
         " 3000\n");
  // Halfway: the windows follow the view, so tiles have been read and decoded.
  usleep(1500 * 1000);
  streamingCounts_t moving;
  ASSERT_TRUE(StreamingCounts(p, moving)) << p.output;
  EXPECT_GT(moving.read, 0);
  EXPECT_GT(moving.decoded, 0);
  ASSERT_TRUE(p.WaitFor("samplegame: flight ended at (600 400 160)\n")) << p.output;
  // Once the view stops, every level's window fills: waited for under a deadline.
  streamingCounts_t stopped;
  for (int attempt = 0; attempt < 100; attempt++) {
    ASSERT_TRUE(StreamingCounts(p, stopped)) << p.output;
    if (stopped.AllUpToDate()) break;
    usleep(200 * 1000);
  }
  ASSERT_TRUE(stopped.AllUpToDate()) << p.output;
  ASSERT_EQ(stopped.levels.size(), 3u) << "8192 texels: levels of 64, 32 and 16 tiles a side";
  EXPECT_GE(stopped.read, moving.read);
  EXPECT_GE(stopped.decoded, moving.decoded);
  // The path runs one way, so no tile the windows left comes back; and none the cache still held
  // was read again.
  EXPECT_EQ(stopped.cached, 0);
  EXPECT_EQ(stopped.parents, 0) << "no refinement levels in this file";
  p.Send("screenshot\n");
  ASSERT_TRUE(p.WaitFor("Wrote screenshots/shot00001.tga\n")) << p.output;
  const std::string tga = home + "/.zektcl/base/screenshots/shot00001.tga";
  std::system(("convert " + tga + " -auto-orient " + TestOutput("vono-terrain.png")).c_str());
  const picture_t shot = ReadTGA(tga);
  ASSERT_EQ(shot.width, 640);
  ASSERT_EQ(shot.height, 480);

  // "mapshot" takes the whole ground from above, 16 units a pixel. Its view moves every window to
  // the centre, and it waits for their tiles before its last picture: the counters run in the same
  // frame, right behind it, and find every level up to date.
  streamingCounts_t mapShot;
  ASSERT_TRUE(StreamingCounts(p, mapShot, "mapshot vono_map; ")) << p.output;
  EXPECT_TRUE(mapShot.AllUpToDate()) << p.output.substr(p.output.rfind("tile records read"));
  EXPECT_GT(mapShot.read, stopped.read) << "the centre's tiles were read for it";
  EXPECT_EQ(mapShot.cached, 0);
  const std::string mapTga = home + "/.zektcl/base/vono_map.tga";
  std::system(("convert " + mapTga + " -auto-orient " + TestOutput("vono-terrain-mapshot.png")).c_str());
  const picture_t map = ReadTGA(mapTga);
  p.Send("quit\n");
  EXPECT_EQ(p.Wait(), 0) << p.output;
  EXPECT_EQ(p.output.find("WARNING:"), std::string::npos) << p.output;
  ASSERT_EQ(map.width, 256);
  ASSERT_EQ(map.height, 256);
  // Each pixel against the mean of 4 x 4 source texels spread over the 32 x 32 it covers (x to
  // the right, y up); the stripes, finer than a pixel, leave some aliasing.
  double mapSquares = 0.0;
  for (int py = 0; py < map.height; py++) {
    for (int px = 0; px < map.width; px++) {
      int mean[3] = {0, 0, 0};
      for (int sy = 0; sy < 4; sy++) {
        for (int sx = 0; sx < 4; sx++) {
          uint8_t source[3];
          TerrainSourceTexel(SEED, SIDE, px * 32 + sx * 8 + 4, (map.height - 1 - py) * 32 + sy * 8 + 4, source);
          for (int c = 0; c < 3; c++) mean[c] += source[c];
        }
      }
      const uint8_t* drawn = &map.rgb[(static_cast<size_t>(py) * map.width + px) * 3];
      for (int c = 0; c < 3; c++) {
        const double d = drawn[c] - mean[c] / 16.0;
        mapSquares += d * d;
      }
    }
  }
  const double mapPsnr = 10.0 * std::log10(255.0 * 255.0 / (mapSquares / (map.width * map.height * 3.0)));
  std::printf("mapshot: PSNR %.2f dB\n", mapPsnr);
  EXPECT_GE(mapPsnr, 25.0) << "the map shot is in " << TestOutput("vono-terrain-mapshot.png");

  // Straight down with yaw 0: the top of the screen looks along +x, its right along -y; 90 degrees
  // across, so the view is 2 x 160 units wide and 0.75 of that high.
  double squares = 0.0;
  int worst = 0;
  for (int py = 0; py < shot.height; py++) {
    for (int px = 0; px < shot.width; px++) {
      const float nx = (px + 0.5f) / (shot.width / 2.0f) - 1.0f;
      const float ny = 1.0f - (py + 0.5f) / (shot.height / 2.0f);
      const float x = end[0] + ny * 0.75f * HEIGHT;
      const float y = end[1] - nx * HEIGHT;
      const int tx = static_cast<int>((x + HALF) / (2.0f * HALF) * SIDE);
      const int ty = static_cast<int>((y + HALF) / (2.0f * HALF) * SIDE);
      uint8_t source[3];
      TerrainSourceTexel(SEED, SIDE, tx, ty, source);
      const uint8_t* drawn = &shot.rgb[(static_cast<size_t>(py) * shot.width + px) * 3];
      for (int c = 0; c < 3; c++) {
        const int d = drawn[c] - source[c];
        squares += d * d;
        worst = std::max(worst, std::abs(d));
      }
    }
  }
  const double psnr = 10.0 * std::log10(255.0 * 255.0 / (squares / (shot.width * shot.height * 3.0)));
  EXPECT_GE(psnr, 30.0) << "the screenshot is in " << TestOutput("vono-terrain.png");
  std::printf("terrain screenshot: PSNR %.2f dB, largest channel error %d\n", psnr, worst);
  EXPECT_LE(worst, 40);
}

namespace {

// How many of the centre 16 x 16 pixels lie within 12 of the colour in every channel.
int CentreNear(const picture_t& p, int r, int g, int b) {
  int n = 0;
  for (int y = p.height / 2 - 8; y < p.height / 2 + 8; y++) {
    for (int x = p.width / 2 - 8; x < p.width / 2 + 8; x++) {
      const uint8_t* px = &p.rgb[(static_cast<size_t>(y) * p.width + x) * 3];
      n += std::abs(px[0] - r) <= 12 && std::abs(px[1] - g) <= 12 && std::abs(px[2] - b) <= 12;
    }
  }
  return n;
}

// The centre pixels in the checker's two colours.
int CentreChecker(const picture_t& p) { return CentreNear(p, 255, 255, 255) + CentreNear(p, 64, 64, 64); }

class ClientEffect : public ::testing::TestWithParam<int> {};

}  // namespace

// A red sprite effect 100 units above flat_box's floor, on the camera's axis: drawn red over the
// centre of the screenshot, gone with bse_render 0 and a few frames after it is stopped; the same
// whether or not the renderer runs on its own thread.
TEST_P(ClientEffect, ARedSpriteCoversTheCentreUntilItIsStopped) {
  const std::string home = MakeTempDir();
  const std::string threaded = std::to_string(GetParam());
  ZektProcess p({"+set", "fs_basepath", SamplePackBase(), "+set", "r_fullscreen", "0", "+set", "r_mode", "3", "+set",
                 "s_alsa_pcm", "null", "+set", "r_clear", "0 0 1", "+set", "r_useThreadedRenderer", threaded},
                home, true);
  ASSERT_TRUE(p.WaitFor("Async thread started\n")) << p.output;
  const std::string folder = home + "/.zektcl/base/screenshots/";
  int shots = 0;
  const auto shoot = [&]() {
    usleep(500 * 1000);
    p.Send("screenshot\n");
    char name[64];
    snprintf(name, sizeof(name), "shot%05d.tga", ++shots);
    EXPECT_TRUE(p.WaitFor(std::string("Wrote screenshots/") + name + "\n")) << p.output;
    return folder + name;
  };
  p.Send("devmap flat_box\n");
  ASSERT_TRUE(p.WaitFor("samplegame: map loaded\n")) << p.output;
  p.Send("sampleGamePlayEffect test/redSprite 0 0 100\n");
  ASSERT_TRUE(p.WaitFor("samplegame: playing effect test/redSprite at (0 0 100)\n")) << p.output;
  const std::string drawn = shoot();
  std::system(("convert " + drawn + " -auto-orient " + TestOutput("effect-red-sprite-" + threaded + ".png")).c_str());
  const picture_t red = ReadTGA(drawn);
  ASSERT_EQ(red.width, 640);
  EXPECT_GE(CentreNear(red, 255, 0, 0), 256 * 9 / 10);

  p.Send("bse_render 0\n");
  const picture_t hidden = ReadTGA(shoot());
  ASSERT_EQ(hidden.width, 640);
  EXPECT_EQ(CentreChecker(hidden), 256);
  p.Send("bse_render 1\n");
  EXPECT_GE(CentreNear(ReadTGA(shoot()), 255, 0, 0), 256 * 9 / 10);

  p.Send("sampleGameStopEffect\n");
  ASSERT_TRUE(p.WaitFor("samplegame: stopped 1 effects\n")) << p.output;
  const picture_t stopped = ReadTGA(shoot());
  ASSERT_EQ(stopped.width, 640);
  EXPECT_EQ(CentreChecker(stopped), 256);
  p.Send("quit\n");
  EXPECT_EQ(p.Wait(), 0) << p.output;
}

INSTANTIATE_TEST_SUITE_P(RendererThreads, ClientEffect, ::testing::Values(0, 2));

// A vertex-animated triangle the test writes, shown by sg_showModel 128 units ahead of the camera:
// it loads as itself and covers the centre of the screenshot where the clear colour would show.
// A liquid whose update rate is refused is the default model and, having no grid, draws nothing.
TEST(ClientScene, AnMD3TriangleCoversTheCentreAndARefusedLiquidDrawsNothing) {
  // Both windings, in the plane facing the camera, 120 units across: a third of the centre row.
  md3Sample triangle;
  triangle.frameBounds = {{0, -60, -60, 0, 60, 90}};
  triangle.surfaces[0].shaders = {"textures/sample/crate"};
  triangle.surfaces[0].st = {0, 0, 1, 0, 0.5f, 1};
  triangle.surfaces[0].frames = {{0, -60 * 64, -60 * 64, 0, 60 * 64, -60 * 64, 0, 0, 90 * 64}};
  triangle.surfaces[0].indexes = {0, 1, 2, 0, 2, 1};
  struct Case {
    const char* name;
    std::string bytes;
    const char* shown;
    bool covers;
    const char* png;
  } cases[] = {
      {"models/tri.md3", triangle.Write(), "samplegame: showing model models/tri.md3 (0 surfaces)\n", true,
       "md3-triangle.png"},
      {"models/pool.liquid", "update_rate 61\n", "samplegame: showing model models/pool.liquid (1 surfaces) default\n",
       false, "liquid-refused.png"},
  };
  const uint8_t blue[3] = {0, 0, 255};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string home = OneAreaMapHome();
    std::ofstream(home + "/.zektcl/base/" + c.name, std::ios::binary) << c.bytes;
    ZektProcess p(ShowModelArgs(c.name), home, true);
    ASSERT_TRUE(p.WaitFor("samplegame: map loaded\n")) << p.output;
    EXPECT_NE(p.output.find(c.shown), std::string::npos) << p.output;
    EXPECT_EQ(p.output.find("Invalid update_rate.  Must be between 0 and 60.  Using default model.") !=
                  std::string::npos,
              !c.covers)
        << p.output;
    usleep(1000 * 1000);
    p.Send("screenshot\n");
    ASSERT_TRUE(p.WaitFor("Wrote screenshots/shot00001.tga\n")) << p.output;
    const std::string tga = home + "/.zektcl/base/screenshots/shot00001.tga";
    std::system(("convert " + tga + " -auto-orient " + TestOutput(c.png)).c_str());
    const picture_t shot = ReadTGA(tga);
    ASSERT_EQ(shot.width, 640);
    const rowCount_t centre = CountRow(shot, 0.45f, 0.55f, blue);
    EXPECT_EQ(centre.colour, c.covers ? 0 : centre.pixels) << "the clear colour at the centre";
    const rowCount_t edge = CountRow(shot, 0.0f, 0.05f, blue);
    EXPECT_EQ(edge.colour, edge.pixels);
    p.Send("quit\n");
    EXPECT_EQ(p.Wait(), 0) << p.output;
  }
}

// A clutter model the test writes, shown by sg_showModel: a wall of small stones 128 units ahead of
// the camera, drawn from its cached leaf surface over the centre of the screenshot; the model
// commands answer at the console.
TEST(ClientScene, AClutterWallOfStonesDrawsAheadOfTheCameraAndTheModelCommandsAnswer) {
  const std::string home = OneAreaMapHome();
  const std::string base = home + "/.zektcl/base";
  mkdir((base + "/stuff").c_str(), 0755);
  {
    // an octahedron 12 units across; OBJ files stand y up
    std::ofstream obj(base + "/models/stone.obj");
    obj << "usemtl textures/sample/crate\nv 6 0 0\nv -6 0 0\nv 0 6 0\nv 0 -6 0\nv 0 0 6\nv 0 0 -6\n"
           "vt 0 0\nvt 1 0\nvt 0.5 1\n";
    for (const char* f : {"1 3 5", "3 2 5", "2 4 5", "4 1 5", "3 1 6", "2 3 6", "4 2 6", "1 4 6"}) {
      int a, b, c;
      sscanf(f, "%d %d %d", &a, &b, &c);
      obj << "f " << a << "/1 " << b << "/2 " << c << "/3\n";
    }
  }
  std::ofstream(base + "/stuff/sample.stuff") << "stuffType stones { model models/stone.obj }\n";
  {
    std::ofstream clust(base + "/models/wall.clust");
    clust << "version 1\nsurface {\n NumInstances 81\n StuffType stones\n InstanceList\n";
    for (int i = 0; i < 81; i++) {
      clust << " { Origin 0 " << (i % 9 - 4) * 10 << " " << (i / 9 - 4) * 10 << " Angles 0 " << i * 17 << " 0 }\n";
    }
    clust << "}\n";
  }
  const uint8_t blue[3] = {0, 0, 255};
  ZektProcess p(ShowModelArgs("models/wall.clust"), home, true);
  ASSERT_TRUE(p.WaitFor("samplegame: map loaded\n")) << p.output;
  EXPECT_NE(p.output.find("Loaded 'models/wall.clust' in "), std::string::npos) << p.output;
  EXPECT_EQ(p.output.find("using default model"), std::string::npos) << p.output;
  usleep(1000 * 1000);
  p.Send("screenshot\n");
  ASSERT_TRUE(p.WaitFor("Wrote screenshots/shot00001.tga\n")) << p.output;
  const std::string tga = base + "/screenshots/shot00001.tga";
  std::system(("convert " + tga + " -auto-orient " + TestOutput("clutter-wall.png")).c_str());
  const picture_t shot = ReadTGA(tga);
  ASSERT_EQ(shot.width, 640);
  // the stones cover most of the middle of the centre row; the clear colour shows at the edges
  const rowCount_t middle = CountRow(shot, 0.4f, 0.6f, blue);
  EXPECT_LT(middle.colour, middle.pixels / 2);
  const rowCount_t edge = CountRow(shot, 0.0f, 0.05f, blue);
  EXPECT_EQ(edge.colour, edge.pixels);

  p.Send("listModels\nreloadModels\necho models listed\n");
  ASSERT_TRUE(p.WaitFor("models listed")) << p.output;
  ExpectInOrder(p.output, {" mem   srf verts tris\n", "_default", "_beam", "_sprite", "models/wall.clust",
                           " loaded models\n", "total memory: ", "Checking for changed model files...\n",
                           "models listed"});
  p.Send("quit\n");
  EXPECT_EQ(p.Wait(), 0) << p.output;
}
