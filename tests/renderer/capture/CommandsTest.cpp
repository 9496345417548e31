// The renderer's small commands, the graphics report on Mesa and the environment tools.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "corelib/image/ImageFile.h"
#include "corelib/memory/Heap.h"
#include "renderer/capture/EnvShots.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/renderer/capture/CaptureTestEnv.h"

namespace {

using RendererCommands = CaptureTest;

// Each case sets the fraction, runs one command and reads the variable back. Steps are ten wide
// but stop at 10 and 100: 15 goes down to 10, not 5, and 95 goes up to 100, not 105.
TEST_F(RendererCommands, SizeUpAndDownStepTheScreenFractionByTen) {
  struct Case {
    const char* command;
    int from, to;
  } cases[] = {{"sizeDown", 100, 90}, {"sizeDown", 20, 10}, {"sizeDown", 15, 10}, {"sizeDown", 19, 10},
               {"sizeUp", 90, 100},   {"sizeUp", 95, 100},  {"sizeUp", 10, 20}};
  for (const Case& c : cases) {
    r_screenFraction.SetInteger(c.from);
    env.Run(c.command);
    EXPECT_EQ(r_screenFraction.GetInteger(), c.to) << c.command << " at " << c.from;
  }
  // The variable is global, so it is left at full size.
  r_screenFraction.SetInteger(100);
}

TEST_F(RendererCommands, CalcMinDistNeedsFiveNumbers) {
  env.Run("calcMinDist 0 1000 0.5 2000 0.5");
  // a = 0: b' = 1000 - 0.5 * 1000 = 500; minDist = (500 - 2000 * 0.25) / 0.75 = 0.
  EXPECT_NE(Printed().find("minDist should be 0.000000, output is in clipboard\n"), std::string::npos);
  // With the fifth number missing the command prints its usage line.
  env.Run("calcMinDist 100 1000 0.5 2000");
  EXPECT_NE(Printed().find("calcMinDist [prevmindist] [prevmaxdist] [distmult] [newmaxdist] [newdistmult]\n"),
            std::string::npos);
}

TEST_F(RendererCommands, GfxInfoReportsTheDriverInTheOrderGiven) {
  // Drops what was printed during start-up, so the search below sees the report alone.
  Printed();
  env.Run("gfxInfo");
  const std::string out = Printed();
  const char* lines[] = {"\nGL_VENDOR: ", "GL_RENDERER: ", "GL_VERSION: ", "GL_EXTENSIONS: ", "GL_MAX_TEXTURE_SIZE: ",
                         "GL_MAX_TEXTURE_UNITS_ARB: ", "GL_MAX_TEXTURE_COORDS_ARB: ",
                         "GL_MAX_TEXTURE_IMAGE_UNITS_ARB: ", "\nPIXELFORMAT: color(", "MODE: ", " hz:N/A\n",
                         "Vendor:", "CPU: ", "-------\n", "glFinish not forced\n", "Vertex cache is fast\n"};
  size_t at = 0;
  for (const char* line : lines) {
    // Each search starts where the previous match began, so a line printed ahead of its
    // predecessor is not found and the test stops there with the whole report.
    const size_t found = out.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << "\n" << out;
    at = found;
  }
  EXPECT_NE(out.find("GL_VENDOR: Mesa"), std::string::npos) << out;
  EXPECT_NE(out.find("llvmpipe"), std::string::npos);
  // Either line passes, because which one is printed depends on the stencil setting in force.
  EXPECT_TRUE(out.find("Two sided stencil available but disabled\n") != std::string::npos ||
              out.find("Using two sided stencil\n") != std::string::npos)
      << out;
}

// No scene is recorded here, so a good name gets as far as "No primary view." while a name that
// climbs out of its folder or starts at the root gets the name refusal.
TEST_F(RendererCommands, ShotsNeedAPrimaryViewAndSafeNames) {
  struct Case {
    const char* command;
    const char* printed;
  } cases[] = {
      {"envshot", "USAGE: envshot <basename> [size] [blends]\n"},
      {"envshot sky", "No primary view.\n"},
      {"envshot ../sky", "is not a file name"},
      {"mapshot", "USAGE: mapshot <filename> [size] [blends] [tiles]\n"},
      {"mapshot town.tga", "No primary view.\n"},
      {"mapshot /etc/town", "is not a file name"},
      {"makeAmbientMap", "USAGE: makeAmbientMap <source name> [destination image size] [blur radius in degrees]\n"},
      {"makeAmbientMap ../../x", "is not a file name"},
      {"writeImage ../../x", "is not an image name"},
      {"writeImage _never", "Non-existant or defaulted image.\n"},
      {"reportImageDuplication", "Images with duplicated contents:\n0 / "},
  };
  for (const Case& c : cases) {
    // Empties the log before each command, so text from an earlier case cannot satisfy this one.
    Printed();
    env.Run(c.command);
    EXPECT_NE(Printed().find(c.printed), std::string::npos) << c.command;
  }
}

// The views the map shot queued, with the variables it set for them.
struct queuedScene_t {
  renderView_t view;
  // Read while the command is being observed, since the map shot sets both variables back after
  // each tile.
  int maxVisDist, skipAtmosphere;
};
// Kept outside the test because RecordScene is handed only the command. Clear it before each
// recording.
std::vector<queuedScene_t> queuedScenes;
void RecordScene(const renderCommand_t& command) {
  if (command.commandId != BECMD_RENDER_SCENE) return;
  queuedScenes.push_back({command.renderScene.viewCopy, r_useMaxVisDist.GetInteger(), r_skipAtmosphere.GetInteger()});
}

// A world without bounds is refused first. With bounds set, a two by two shot checks the queued
// views and the files, then shots with one tile and with none check the naming and the yaw.
TEST_F(RendererCommands, MapShotsLookStraightDownOnEveryTileOfTheWorldsBounds) {
  kyRenderWorldLocal* world = static_cast<kyRenderWorldLocal*>(renderSystem->AllocRenderWorld());
  renderView_t primary = {};
  primary.fovX = primary.fovY = 90;
  renderSystemLocal.SetLastScene(world, primary);
  Printed();
  env.Run("mapshot town 16 1");
  EXPECT_NE(Printed().find("the world has no geometry"), std::string::npos);

  // Two tiles a side over 1000 x 500 units make tiles of 500 x 250. Their centres lie at x 250 and
  // 750 and y 125 and 375, and the half sizes 250 and 125 are the orthoSize expected below.
  world->SetBounds(kyBounds(kyVec3(0, 0, -50), kyVec3(1000, 500, 100)));
  RB_SetCommandObserver(RecordScene);
  queuedScenes.clear();
  env.Run("mapshot maps/town.map 16 1 2");
  // Removed before the assertions, because a failing ASSERT leaves the test at once and would
  // leave the observer installed.
  RB_SetCommandObserver(nullptr);
  EXPECT_NE(Printed().find("Patience is a virtue! This will take at least 10 seconds!\n"), std::string::npos);
  ASSERT_EQ(queuedScenes.size(), 8u) << "each of four tiles taken twice";
  // Tiles run through y first, then x, and each is queued twice in a row, so tile t holds entries
  // 2t and 2t + 1.
  const float origins[4][2] = {{250, 125}, {250, 375}, {750, 125}, {750, 375}};
  for (int tile = 0; tile < 4; tile++) {
    for (int again = 0; again < 2; again++) {
      const queuedScene_t& q = queuedScenes[tile * 2 + again];
      EXPECT_FLOAT_EQ(q.view.origin[0], origins[tile][0]) << tile;
      EXPECT_FLOAT_EQ(q.view.origin[1], origins[tile][1]) << tile;
      // 2000 units above the top of the bounds, which is at z = 100.
      EXPECT_FLOAT_EQ(q.view.origin[2], 2100.0f);
      EXPECT_FLOAT_EQ(q.view.orthoSize[0], 250.0f);
      EXPECT_FLOAT_EQ(q.view.orthoSize[1], 125.0f);
      EXPECT_EQ(q.maxVisDist, 0);
      EXPECT_EQ(q.skipAtmosphere, 1);
    }
  }
  // Row 0 is the viewing direction, straight down z. The other two rows lie along the world's x
  // and y.
  const float down[3][3] = {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}};
  for (int r = 0; r < 3; r++) {
    for (int c = 0; c < 3; c++) EXPECT_NEAR(queuedScenes[0].view.axis[r][c], down[r][c], 1e-6f) << r << c;
  }
  EXPECT_EQ(r_useMaxVisDist.GetInteger(), 1) << "set back after each tile";
  EXPECT_EQ(r_skipAtmosphere.GetInteger(), 0);
  for (const char* name : {"maps/town_0_0.tga", "maps/town_0_1.tga", "maps/town_1_0.tga", "maps/town_1_1.tga"}) {
    // An 18-byte TGA header and 16 x 16 pixels of four bytes: 1042 bytes. The ".map" ending of the
    // argument is gone from the names.
    EXPECT_EQ(disk.Read(name).size(), 18u + 16 * 16 * 4) << name;
  }
  // With more than one tile, no file without a tile suffix is written.
  EXPECT_TRUE(disk.Read("maps/town.tga").empty());

  // One tile is the name with ".tga"; none writes nothing. A yaw turns the view about z.
  r_mapShotAngles.SetString("0 90 0");
  queuedScenes.clear();
  RB_SetCommandObserver(RecordScene);
  env.Run("mapshot single 16 1 1");
  env.Run("mapshot none 16 1 0");
  RB_SetCommandObserver(nullptr);
  // Set back before R_MapShotAxis is called below, so that it gives the unturned axes to compare
  // with.
  r_mapShotAngles.SetString("0 0 0");
  EXPECT_EQ(disk.Read("single.tga").size(), 18u + 16 * 16 * 4);
  EXPECT_TRUE(disk.Read("none.tga").empty());
  // Both entries belong to the single tile, taken twice; the shot with no tiles queues nothing.
  ASSERT_EQ(queuedScenes.size(), 2u);
  float expected[3][3];
  R_MapShotAxis(expected);  // with the angles back at 0: straight down
  EXPECT_NEAR(queuedScenes[0].view.axis[0][2], -1.0f, 1e-6f) << "still looking down";
  // Unturned, row 1 is (1, 0, 0). A quarter turn about z brings its x to 0 whichever way it goes,
  // a change of 1.
  EXPECT_GT(std::fabs(queuedScenes[0].view.axis[1][0] - expected[1][0]), 0.5f) << "but turned";
  // One tile spans all 1000 units of x, so the half size is 500.
  EXPECT_FLOAT_EQ(queuedScenes[0].view.orthoSize[0], 500.0f);
  renderSystem->FreeRenderWorld(world);
}

// Writes a size x size face of one colour.
void WriteFace(kyDiskFiles& disk, const std::string& name, int size, uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> rgba(static_cast<size_t>(size) * size * 4);
  for (size_t i = 0; i < rgba.size(); i += 4) {
    rgba[i] = r, rgba[i + 1] = g, rgba[i + 2] = b, rgba[i + 3] = 255;
  }
  unsigned char* file = nullptr;
  const int bytes = Image_EncodeTGA(&file, rgba.data(), size, size, 4, true, false);
  disk.WriteFile(name.c_str(), file, bytes, "fs_savepath");
  // The encoder allocates the file's bytes and the caller frees them, here once they are on disk.
  Mem_Free(file);
}

// The same command runs three times: with the +y face missing, with that face at 16 pixels against
// 8 for the others, and with a full matching set. Only the last may write output.
TEST_F(RendererCommands, AmbientMapsBlurTheFacesAndRefuseMissingOrMismatchedOnes) {
  const uint8_t colours[6][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};
  for (int i = 0; i < 6; i++) {
    // Face 2 is left out; it is the one the command must name as sky_py.
    if (i != 2) WriteFace(disk, std::string("env/sky") + cubeFaces[i].suffix, 8, colours[i][0], colours[i][1], colours[i][2]);
  }
  Printed();
  env.Run("makeAmbientMap sky 4 10");
  const std::string missing = Printed();
  EXPECT_NE(missing.find("loading env/sky_py.tga\nfailed.\n"), std::string::npos) << missing;
  EXPECT_TRUE(disk.Read("env/sky_b_px.tga").empty());

  WriteFace(disk, "env/sky_py.tga", 16, 0, 0, 255);
  env.Run("makeAmbientMap sky 4 10");
  EXPECT_NE(Printed().find("the faces must be square and of one size"), std::string::npos);
  EXPECT_TRUE(disk.Read("env/sky_b_px.tga").empty());

  // Replaces the 16-pixel file under the same name, so all six faces now match at 8.
  WriteFace(disk, "env/sky_py.tga", 8, 0, 0, 255);
  env.Run("makeAmbientMap sky 4 10");
  const std::string px = disk.Read("env/sky_b_px.tga");
  // The output has the size asked for, 4, not the 8 of the sources: 18 + 64 = 82 bytes.
  ASSERT_EQ(px.size(), 18u + 4 * 4 * 4);
  // A 10-degree blur at the face's centre sees only +X: red (stored blue, green, red, alpha).
  const uint8_t* texel = reinterpret_cast<const uint8_t*>(px.data()) + 18 + (1 * 4 + 1) * 4;
  EXPECT_EQ(texel[2], 255);
  EXPECT_EQ(texel[0], 0);
  EXPECT_EQ(texel[3], 255);
  EXPECT_EQ(disk.Read("env/sky_b_nz.tga").size(), px.size());
}

// Faces are numbered +x, -x, +y, -y, +z, -z. In the first case x and y tie and face 0 wins over 2;
// in the third y and -z tie and face 2 wins over 5. A plain TEST is enough, as only the function
// is called.
TEST(CubeMapTexel, FacesAreChosenByTheLargestComponentWithTiesToTheEarlierFace) {
  struct Case {
    kyVec3 d;
    int face;
  } cases[] = {{kyVec3(1, 1, 0), 0},  {kyVec3(-1, 0.5f, 0), 1}, {kyVec3(0, 1, -1), 2},
               {kyVec3(0, -1, 0.5f), 3}, {kyVec3(0.2f, 0, 1), 4}, {kyVec3(0, 0, -1), 5}};
  for (const Case& c : cases) EXPECT_EQ(R_CubeMapFace(c.d), c.face) << c.d.x << " " << c.d.y << " " << c.d.z;
}

}  // namespace
