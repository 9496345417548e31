// The terrain texture on the off-screen Mesa context: start bindings, level images in the format
// the file and the setting ask for, their contents read back slot by slot, and the bindings the
// per-frame update writes.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <memory>

#include "corelib/host/GLExtTable.h"
#include "corelib/host/GLTable.h"
#include "renderer/RenderSystem.h"
#include "renderer/backend/GLState.h"
#include "renderer/terraintexture/DCTCodec.h"
#include "renderer/world/MapGeometry.h"
#include "tests/renderer/terraintexture/VonoTestEnv.h"
#include "tests/renderer/terraintexture/VonoTestGL.h"
#include "tests/support/GLTestContext.h"

namespace {

// The fixture is rebuilt for each test, so each one gets its own context, environment and
// watchdog. Its order matters: GL comes up before the environment, whose constructor initialises
// the image manager, and goes down after it, because the environment's destructor still frees
// textures and purges images.
class VonoGL : public ::testing::Test {
protected:
  void SetUp() override {
    // A failed assertion here skips the test body but not TearDown, which then finds env still
    // null.
    ASSERT_TRUE(VONO_StartTestGL(gl)) << gl.Error();
    env = std::make_unique<kyVonoTestEnv>();
    // Set only after the environment exists: its constructor has saved the previous value by then,
    // and its destructor puts it back.
    env->Set("r_vonoTilesPerSecond", "0");
  }
  void TearDown() override {
    // On a null pointer this does nothing, so it also holds when SetUp stopped early.
    env.reset();
    VONO_StopTestGL(gl);
  }
  // Level 0 of a level image as RGBA bytes.
  std::vector<uint8_t> ReadBack(kyImage* image) {
    image->BindDirect();
    // A level image is 16 slots of 128 pixels a side, so 2048 by 2048. GL hands a compressed image
    // back decompressed, which lets the DXT and RGBA8 cases share this buffer layout.
    std::vector<uint8_t> pixels(2048u * 2048u * 4u);
    glActiveTable.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  }

  kyGLTestContext gl;
  std::unique_ptr<kyVonoTestEnv> env;
  // The limit of 300 seconds replaces the default 120 and runs from the fixture's construction, so
  // it covers SetUp and TearDown as well as the body.
  kyVonoWatchdog watchdog{300};
};

// What a solid DXT1 block of this colour decodes to: the 5:6:5 colour with its bits repeated.
void Expand565(const uint8_t in[4], uint8_t out[3]) {
  // Red 200 becomes 25 in five bits and comes back as 200 | 6 = 206; green 200 becomes 50 in six
  // bits and comes back as 200 | 3 = 203. Repeating the high bits below keeps 0 at 0 and takes 255
  // back to 255.
  const int r = in[0] >> 3, g = in[1] >> 2, b = in[2] >> 3;
  out[0] = static_cast<uint8_t>(r << 3 | r >> 2);
  out[1] = static_cast<uint8_t>(g << 2 | g >> 4);
  out[2] = static_cast<uint8_t>(b << 3 | b >> 2);
}

}  // namespace

TEST_F(VonoGL, LoadBindsTheStartValuesAndShowsTheCoarsestLevelComplete) {
  vonoWriterOptions_t o;
  o.size = 4096;
  o.flatLevels = ~0u;
  env->Write("gl", o);
  kyVonoTexture* texture = env->manager.FindVonoTexture("GL.tga");  // lower-cased, extension stripped
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->name, "gl");
  // No per-frame update has run yet, so every slot must still hold its start value, including
  // those beyond this file's two levels.
  for (int i = 0; i < VONO_MAX_LEVELS; i++) {
    const float* mask = env->Vector(BB_VONO_MASK_PARAMS + i);
    EXPECT_EQ(mask[0], -2.0f);
    EXPECT_EQ(mask[1], -2.0f);
    EXPECT_EQ(mask[2], 0.0f);
    EXPECT_EQ(mask[3], 1.0f);
    EXPECT_EQ(env->Image(BB_VONO_TEXTURE_LEVEL + i), env->manager.GetImage("_white"));
  }
  // A 4096 file has 32 tiles a side on level 0 and 16 on level 1, so the whole coarsest level fits
  // one window.
  EXPECT_EQ(texture->levels[1].PendingUploads(), 0);
  EXPECT_TRUE(texture->levels[1].hasContent);
  // The same texture again is the same object.
  EXPECT_EQ(env->manager.FindVonoTexture("gl"), texture);
  EXPECT_EQ(env->manager.vonoTextures.Num(), 1);
}

TEST_F(VonoGL, LevelImagesTakeTheFormatOfTheFileAndTheSetting) {
  struct formatCase_t {
    int compressionType;
    const char* setting;
    // The third case has the same file type as the first; only the setting turns its format into
    // RGBA8.
    int format;
  } cases[] = {{1, "1", GL_COMPRESSED_RGB_S3TC_DXT1_EXT},
               {5, "1", GL_COMPRESSED_RGBA_S3TC_DXT5_EXT},
               {1, "0", GL_RGBA8}};
  for (const formatCase_t& c : cases) {
    SCOPED_TRACE(c.format);
    env->Set("r_useVonoTextureImageCompression", c.setting);
    vonoWriterOptions_t o;
    o.compression = c.compressionType;
    o.flatLevels = ~0u;
    const std::string name = "format" + std::to_string(c.compressionType) + c.setting;
    env->Write(name.c_str(), o);
    kyVonoTexture texture;
    texture.name = name.c_str();
    texture.Load();
    ASSERT_FALSE(texture.unloaded);
    kyImage* image = env->manager.GetImage("_vonoLevel_0");
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->IsLoaded());
    EXPECT_EQ(image->internalFormat, c.format);
    EXPECT_EQ(image->uploadWidth, 2048);
    texture.Unload();
  }
}

// Each slot of the window holds its tile: flat tiles read back as the expanded 5:6:5 colour of
// their decoded pixels, slots past the edge black.
TEST_F(VonoGL, LevelImagesHoldTheTilesOfTheirWindowSlotBySlot) {
  for (const char* setting : {"1", "0"}) {
    SCOPED_TRACE(setting);
    env->Set("r_useVonoTextureImageCompression", setting);
    vonoWriterOptions_t o;
    o.size = 4096;
    o.flatLevels = ~0u;
    o.seed = 21;
    const std::string name = std::string("slots") + setting;
    const std::string path = env->Write(name.c_str(), o);
    kyVonoTexture texture;
    texture.name = name.c_str();
    texture.Load();
    ASSERT_FALSE(texture.unloaded);
    {
      // The lock covers only the window change; the closing brace releases it before the wait
      // below.
      zuScopedLock hold(texture.mutex);
      texture.levels[0].UpdateWindow(0.1f, 0.5f, false);  // columns -4 .. 11: four slots past the edge
    }
    texture.WaitForPendingTiles();
    const std::vector<uint8_t> pixels = ReadBack(texture.levels[0].image);
    const std::string file = env->Read(path);
    kyDCTDecoder decoder;
    std::vector<uint8_t> decoded(VONO_TILE_PIXEL_BYTES);
    int checked = 0;
    for (int i = 0; i < 16; i++) {
      for (int j = 0; j < 16; j++) {
        const kyVonoTextureTile& slot = texture.levels[0].Slot(i, j);
        uint8_t expected[3] = {0, 0, 0};
        // A slot without a tile has a negative x and keeps the black default.
        if (slot.x >= 0) {
          // Level 0 starts at tile 0 and has 32 tiles a row, so tile (3, 10) is entry 323 of the
          // tables with no first index to add.
          const size_t index = static_cast<size_t>(slot.y * 32 + slot.x);
          // A record takes three bytes more in the file than the payload size its table entry
          // gives.
          std::vector<uint8_t> record(file.begin() + texture.tables.offsets[index],
                                      file.begin() + texture.tables.offsets[index] + texture.tables.sizes[index] + 3);
          // Leaves room for the two marker bytes behind the record, as a slot buffer does.
          record.resize(record.size() + 2);
          VONO_DecodeColorTile(decoder, 1, record.data(), texture.tables.sizes[index], decoded.data());
          // Only the first decoded pixel serves as the expected colour below, so the tile has to
          // be flat for the comparison to mean anything.
          ASSERT_EQ(std::memcmp(decoded.data(), decoded.data() + 4 * 777, 4), 0) << "a flat tile decodes flat";
          if (setting[0] == '1') {
            Expand565(decoded.data(), expected);
          } else {
            std::memcpy(expected, decoded.data(), 3);
          }
        }
        // Rows 0, 37, 74, 111 and columns 0, 29, 58, 87, 116 give 20 samples a slot. Between them
        // they touch each row and each column position of a 4 by 4 DXT block.
        for (int y = 0; y < 128; y += 37) {
          for (int x = 0; x < 128; x += 29) {
            // Slot (i, j) starts at pixel column i * 128 and row j * 128. For i = 2, j = 1, x =
            // 29, y = 37 that is column 285 of row 165.
            const uint8_t* p = &pixels[((static_cast<size_t>(j) * 128 + y) * 2048 + i * 128 + x) * 4];
            ASSERT_EQ(p[0], expected[0]) << i << "," << j;
            ASSERT_EQ(p[1], expected[1]) << i << "," << j;
            ASSERT_EQ(p[2], expected[2]) << i << "," << j;
            checked++;
          }
        }
      }
    }
    EXPECT_GT(checked, 0);
    texture.Unload();
  }
}

TEST_F(VonoGL, PerFrameBindingsFollowTheLevelsFadesAndDebugSettings) {
  vonoWriterOptions_t o;
  o.size = 32768;
  o.uniformLevels = true;
  env->Write("frame", o);
  kyVonoTexture texture;
  texture.name = "frame";
  texture.Load();
  ASSERT_FALSE(texture.unloaded);
  kyRenderWorldMap world;
  texture.SetRenderWorld(&world);
  texture.lastFrame = -1;
  // The first update sets the windows, the wait lets their tiles arrive, and the second update
  // writes the bindings checked below with those tiles in place.
  texture.UpdateForView(kyVec3(0, 0, 0), 5000);
  texture.WaitForPendingTiles();
  texture.lastFrame = -1;
  texture.UpdateForView(kyVec3(0, 0, 0), 5000);
  // Slot i is level 4 - i; slot 0 the coarsest, whose mask scale is 0.25.
  EXPECT_FLOAT_EQ(env->Vector(BB_VONO_MASK_PARAMS + 0)[3], 0.25f);
  for (int i = 0; i < 5; i++) {
    EXPECT_EQ(env->Image(BB_VONO_TEXTURE_LEVEL + i), texture.levels[4 - i].image) << i;
    // The first component is the level's tiles per side over the window's 16: 1 for level 4, and
    // 256 / 16 = 16 for level 0 in slot 4.
    EXPECT_FLOAT_EQ(env->Vector(BB_VONO_TEXTURE_PARAMS + i)[0], static_cast<float>(1 << i));
  }
  // Five levels: slot 5 is black, the opacity vector has no component for it.
  EXPECT_EQ(env->Image(BB_VONO_TEXTURE_LEVEL + 5), env->manager.GetImage("_black"));
  // No detail images beside the file: the fallbacks.
  EXPECT_EQ(env->Image(R_VonoBindingIndex("vonoDetailTexture")), env->manager.GetImage("_gray"));
  EXPECT_EQ(env->Image(R_VonoBindingIndex("vonoDetailTextureMask")), env->manager.GetImage("_defaultDetailMask"));
  // A fade 750 ms into 1500 gives 0.5, after 1500 ms 1; a fade time of 0 shows the level at once.
  const int opacity = R_VonoBindingIndex("vonoTextureLevelOpacity_1_5");
  // Level 3 sits in slot 1, whose opacity is component 0 of this vector.
  texture.levels[3].fadeStart = 10000;
  struct fadeCase_t {
    const char* fadeTime;
    int time;
    // The last two cases update at the very moment the fade starts, where elapsed time over fade
    // time would not give 1; zero and negative fade times must both skip the fade.
    float opacity;
  } fades[] = {{"1500", 10750, 0.5f}, {"1500", 11500, 1.0f}, {"0", 10000, 1.0f}, {"-5", 10000, 1.0f}};
  for (const fadeCase_t& f : fades) {
    env->Set("r_vonoFadeTime", f.fadeTime);
    texture.UpdateForView(kyVec3(0, 0, 0), f.time);
    EXPECT_FLOAT_EQ(env->Vector(opacity)[0], f.opacity) << f.fadeTime << " at " << f.time;
  }
  env->Set("r_showVonoTextureLevels", "1");
  texture.UpdateForView(kyVec3(0, 0, 0), 20000);
  for (int i = 0; i < 5; i++) {
    EXPECT_EQ(env->Image(BB_VONO_TEXTURE_LEVEL + i), env->manager.GetImage(i & 1 ? "_black" : "_white")) << i;
  }
}

TEST_F(VonoGL, SkippedUploadsMarkTheSlotsShownAndLeaveTheImageAlone) {
  vonoWriterOptions_t o;
  o.size = 4096;
  o.flatLevels = ~0u;
  o.seed = 4;
  env->Write("skip", o);
  kyVonoTexture texture;
  texture.name = "skip";
  texture.Load();
  ASSERT_FALSE(texture.unloaded);
  {
    zuScopedLock hold(texture.mutex);
    // Fills the image with real tiles first, so that the later comparison has content that could
    // change.
    texture.levels[0].UpdateWindow(0.5f, 0.5f, false);
  }
  texture.WaitForPendingTiles();
  const std::vector<uint8_t> before = ReadBack(texture.levels[0].image);
  env->Set("r_skipVonoTextureUpload", "1");
  {
    zuScopedLock hold(texture.mutex);
    // Moving the window makes slots take other tiles. These must still stop counting as pending
    // although nothing is uploaded, while the image keeps the pixels of the earlier window.
    texture.levels[0].UpdateWindow(0.1f, 0.9f, false);
  }
  texture.WaitForPendingTiles();
  EXPECT_EQ(texture.levels[0].PendingUploads(), 0);
  EXPECT_TRUE(ReadBack(texture.levels[0].image) == before);
}
