// Renderer start-up on Mesa, and the GL configuration against injected driver answers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "renderer/backend/RenderSystemBackend.h"
#include "renderer/system/RenderInit.h"
#include "renderer/terraintexture/VonoTextureTileDecompressor.h"
#include "tests/renderer/RenderTestEnv.h"

namespace {

// Driver answers the GL start-up reads; the entry points still come from Mesa.
struct FakeDriver {
  // The defaults describe a driver that passes the start-up checks once Inject has filled in the
  // extensions. A test then changes just the answers it is about.
  std::string vendor = "Mesa";
  std::string version = "2.1 Mesa";
  std::string extensions;
  int maxTextureSize = 4096;
  int textureUnits = 4;
  int imageUnits = 16;
  int coords = 8;
};
// Global because the GL entry points are plain function pointers and cannot carry an object along.
FakeDriver fake;

// Names other than the three handled get the vendor text, so the caller never receives null. The
// pointer leads into a string of fake and goes stale when that string changes, so the answers have
// to be set before start-up runs.
const GLubyte* FakeGetString(GLenum name) {
  const std::string* text = name == 0x1F00   ? &fake.vendor
                            : name == 0x1F02 ? &fake.version
                            : name == 0x1F03 ? &fake.extensions
                                             : &fake.vendor;
  return reinterpret_cast<const GLubyte*>(text->c_str());
}

void FakeGetIntegerv(GLenum name, GLint* value) {
  switch (name) {
    case 0x0D33: *value = fake.maxTextureSize; break;
    case 0x84E2: *value = fake.textureUnits; break;
    case 0x8872: *value = fake.imageUnits; break;
    case 0x8871: *value = fake.coords; break;
    // A limit that is not faked reads as 0 instead of leaving the caller's variable unset.
    default: *value = 0;
  }
}

// The space that ends the first literal separates two names; without it they would join into one
// unknown extension.
const char* kRequired =
    "GL_ARB_multitexture GL_EXT_texture3D GL_ARB_texture_rectangle GL_ARB_occlusion_query GL_ARB_vertex_program "
    "GL_ARB_fragment_program";

class GLStartup : public RenderTest {
protected:
  // Resets every answer first, so nothing from an earlier case stays. Changes to fake therefore
  // have to come after this call. Only the two queries are replaced in the GL table.
  void Inject() {
    fake = FakeDriver{};
    fake.extensions = kRequired;
    glActiveTable.glGetString = FakeGetString;
    glActiveTable.glGetIntegerv = FakeGetIntegerv;
  }
  // R_InitOpenGL's error text, or "" when it started.
  std::string StartGL() {
    // "?" marks a throw for which no error was recorded, so that it cannot be taken for the empty
    // text of a successful start.
    try {
      R_InitOpenGL();
    } catch (const kyException&) {
      return kyTestEnv::common.errors.empty() ? "?" : kyTestEnv::common.errors.back();
    }
    return "";
  }
};

}  // namespace

TEST_F(GLStartup, StartsOnMesaAndReportsWhatTheDriverHas) {
  // A crop an earlier run left on the back end's stack is gone once the renderer starts.
  renderSystemBackend.CropRenderSize(320, 240, false);
  // Makes sure the crop is really on the stack, or the 0 after Init would prove nothing.
  ASSERT_EQ(renderSystemBackend.GetCurrentCropIndex(), 1);
  renderSystemLocal.Init();
  EXPECT_EQ(renderSystemBackend.GetCurrentCropIndex(), 0);
  std::string out = Printed();
  const char* lines[] = {"------- Initializing renderSystem --------\n", "----- R_InitOpenGL -----\n",
                         "...using GL_ARB_multitexture\n", "---------- R_ARB2_Init ----------\n", "Cg available.\n",
                         "renderSystem initialized.\n", "--------------------------------------\n"};
  size_t at = 0;
  // Each search starts where the last match began, so the lines must come in this order, with any
  // other output between them.
  for (const char* line : lines) {
    size_t found = out.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << "in\n" << out;
    at = found;
  }
  EXPECT_NE(out.find("X.."), std::string::npos) << "some optional extension is missing on every driver";
  const glDriverConfig_t* config = renderSystem->GetConfig();
  ASSERT_EQ(config, &glConfig);
  EXPECT_TRUE(renderSystem->IsOpenGLRunning());
  EXPECT_TRUE(config->hasMultitexture && config->hasTexture3D && config->hasOcclusionQueries &&
              config->hasVertexPrograms && config->hasFragmentPrograms && config->hasRectangleTextures);
  EXPECT_GT(config->maxTextureSize, 512);
  EXPECT_GE(config->maxTextureUnits, 2);
  // The upper bounds 8 and 16 are the renderer's own caps and hold however much the driver offers.
  EXPECT_LE(config->maxTextureUnits, 8);
  EXPECT_LE(config->maxTextureImageUnits, 16);
  EXPECT_LE(config->maxTextureCoords, config->maxTextureImageUnits);
  EXPECT_GE(config->versionNumber, 1.4f);
  EXPECT_TRUE(config->hasTextureLodBias);
  EXPECT_TRUE(config->programsReady && config->cgAvailable);
  EXPECT_NE(glExtTable.glActiveTextureARB, nullptr);
  EXPECT_NE(glExtTable.glBindProgramARB, nullptr);
  if (!config->hasAnisotropicFilter) {
    EXPECT_EQ(config->maxTextureAnisotropy, 1.0f);
  }
  // For whoever reads the test log: these values differ between machines, so they are printed and
  // not compared.
  printf("GL configuration on this machine: %s | %s | %s\n  version %.1f, texture size %d, units %d, image units %d,"
         " coords %d, anisotropy %.1f (%s), S3TC %d, LATC %d, FBO %d, GLSL %d, samples %d\n",
         config->vendorName, config->rendererName, config->versionText, config->versionNumber, config->maxTextureSize,
         config->maxTextureUnits, config->maxTextureImageUnits, config->maxTextureCoords,
         config->maxTextureAnisotropy, config->hasAnisotropicFilter ? "yes" : "no", config->hasTextureCompression,
         config->hasLatcCompression, config->hasFrameBufferObjects, config->hasShaderObjects,
         config->multisampleSamples);

  // A second GL start-up while GL runs is fatal.
  EXPECT_THROW(R_InitOpenGL(), kyTestFatalError);
}

TEST_F(GLStartup, StartsBothTerrainTileThreadsAndJoinsThemAtShutdown) {
  renderSystemLocal.Init();
  EXPECT_TRUE(vonoTileDecompressor.IsRunning());
  EXPECT_TRUE(vonoTileLoader.IsRunning());
  // The checks follow directly, so both threads must have ended by the time Shutdown returns; a
  // mere request to stop would not do.
  renderSystemLocal.Shutdown();
  EXPECT_FALSE(vonoTileDecompressor.IsRunning());
  EXPECT_FALSE(vonoTileLoader.IsRunning());
}

TEST_F(GLStartup, MissingRequiredFeaturesAreListedInOrder) {
  // The size has to be above 512, so 513 starts and 512 does not. A single texture unit counts as
  // lacking GL_ARB_multitexture even when the extension is listed. GL_EXT_texture3Dx shows that
  // names match whole and not by their beginning. Either rectangle extension will do, so the row
  // with the EXT one reports just the two others.
  struct Case {
    const char* extensions;
    int maxTextureSize;
    int textureUnits;
    const char* error;  // "" = starts
  } cases[] = {
      {kRequired, 4096, 4, ""},
      {kRequired, 513, 4, ""},
      {kRequired, 512, 4, "Max Texture Size greater than 512"},
      {kRequired, 0, 4, "Max Texture Size greater than 512"},  // 0 counts as 256
      {kRequired, 4096, 1, "GL_ARB_multitexture"},
      {"GL_ARB_multitexture GL_EXT_texture3Dx GL_ARB_texture_rectangle GL_ARB_occlusion_query "
       "GL_ARB_vertex_program GL_ARB_fragment_program",
       4096, 4, "GL_EXT_texture3D"},
      {"GL_ARB_multitexture GL_EXT_texture_rectangle GL_ARB_vertex_program GL_ARB_fragment_program", 4096, 4,
       "GL_EXT_texture3D GL_ARB_occlusion_query"},
      {"", 4096, 4,
       "GL_ARB_multitexture GL_EXT_texture3D GL_ARB_texture_rectangle or GL_EXT_texture_rectangle "
       "GL_ARB_occlusion_query GL_ARB_vertex_program GL_ARB_fragment_program"},
  };
  for (const Case& c : cases) {
    Inject();
    fake.extensions = c.extensions;
    fake.maxTextureSize = c.maxTextureSize;
    fake.textureUnits = c.textureUnits;
    // Starting while GL counts as running is fatal, and the previous case may have left it marked
    // so.
    glConfig = glDriverConfig_t{};
    // StartGL returns the last recorded error, so those of earlier cases have to go.
    kyTestEnv::common.Clear();
    std::string error = StartGL();
    if (c.error[0] == '\0') {
      EXPECT_EQ(error, "") << c.extensions;
      EXPECT_TRUE(glConfig.initialized);
    } else {
      EXPECT_EQ(error, std::string("The current video card / driver combination does not support the necessary "
                                   "features: ") +
                           c.error)
          << c.extensions << " " << c.maxTextureSize;
    }
  }
  // The texture-size refusal comes before GL counts as running; a missing feature after.
  Inject();
  fake.maxTextureSize = 512;
  glConfig = glDriverConfig_t{};
  StartGL();
  EXPECT_FALSE(glConfig.initialized);
}

TEST_F(GLStartup, LimitsVendorAndInhibitedExtensions) {
  Inject();
  fake.imageUnits = 32;
  fake.coords = 32;
  fake.textureUnits = 12;
  fake.vendor = "Tungsten Graphics (ati inside)";
  fake.version = "1.3.1";
  fake.extensions = std::string(kRequired) + " GL_EXT_framebuffer_object GL_EXT_texture_lod";
  env.Run("set r_inhibitFBO 1");
  ASSERT_EQ(StartGL(), "");
  // The driver offers 32 image units, 32 coordinate sets and 12 texture units; the configuration
  // keeps 16, 16 and 8.
  EXPECT_EQ(glConfig.maxTextureImageUnits, 16);
  EXPECT_EQ(glConfig.maxTextureCoords, 16);
  EXPECT_EQ(glConfig.maxTextureUnits, 8);
  // Only the first two parts of "1.3.1" count.
  EXPECT_FLOAT_EQ(glConfig.versionNumber, 1.3f);
  std::string out = Printed();
  // The log still names an inhibited extension as used, since the driver has it; the variable
  // shows only in the flag, which stays false.
  EXPECT_NE(out.find("...using GL_EXT_framebuffer_object\n"), std::string::npos);
  EXPECT_FALSE(glConfig.hasFrameBufferObjects);
  EXPECT_NE(out.find("...using GL_EXT_texture_lod\n...using GL_1.4_texture_lod_bias\n"), std::string::npos);
  EXPECT_STREQ(cvarSystem->GetCVarString("r_glDriverVendor"), "ATI");

  Inject();
  fake.imageUnits = 8;
  fake.coords = 16;
  // "Corporation" contains the letters "ati", and the case above shows that these are found in any
  // case and position. The NVIDIA name has to win over them.
  fake.vendor = "NVIDIA Corporation";
  glConfig = glDriverConfig_t{};
  env.Run("set r_inhibitFBO 0");
  ASSERT_EQ(StartGL(), "");
  EXPECT_EQ(glConfig.maxTextureImageUnits, 8);
  // Coordinate sets are also held to the number of image units: 16 offered, 8 kept.
  EXPECT_EQ(glConfig.maxTextureCoords, 8);
  EXPECT_STREQ(cvarSystem->GetCVarString("r_glDriverVendor"), "NVIDIA");
}

TEST_F(GLStartup, GammaRampIsTheIdentityAtOneAndSaturatesAtDoubleBrightness) {
  uint16_t table[256];
  R_BuildGammaTable(1.0f, 1.0f, table);
  for (int i = 0; i < 256; i++) {
    // 257 stretches 0..255 exactly over 16 bits: 255 * 257 = 65535.
    ASSERT_EQ(table[i], i * 257);
  }
  R_BuildGammaTable(2.0f, 1.0f, table);
  // Doubled, 127 gives 254 and still fits; 128 would give 256, past 255, so the ramp is full from
  // there on.
  EXPECT_EQ(table[127], 254 * 257);
  for (int i = 128; i < 256; i++) {
    ASSERT_EQ(table[i], 65535);
  }
  R_BuildGammaTable(1.0f, 2.0f, table);
  // Gamma bends the curve between its ends, while black and full white stay where they are.
  EXPECT_EQ(table[0], 0);
  EXPECT_EQ(table[255], 65535);
  EXPECT_GT(table[64], 64 * 257);  // a gamma above 1 lifts the dark end

  // Start-up hands the ramp to the window; a change is applied at the next back-end frame.
  renderSystemLocal.Init();
  EXPECT_EQ(window.ramps, 1);
  EXPECT_EQ(window.ramp[255], 65535);
  EXPECT_EQ(window.ramp[128], 128 * 257);
  env.Run("set r_brightness 2");
  renderSystem->BeginFrame(64, 64);
  renderSystem->EndFrame(true);
  EXPECT_EQ(window.ramps, 2);
  EXPECT_EQ(window.ramp[128], 65535);
  env.Run("set r_brightness 1");
}

TEST_F(GLStartup, SkippedRendererStartsWithoutGLOrThread) {
  env.Run("set com_skipRenderer 1; set r_useThreadedRenderer 2");
  renderSystemLocal.Init();
  EXPECT_FALSE(renderSystem->IsOpenGLRunning());
  // Mode 2 was asked for above, yet without GL this call must not start the thread, so the mode
  // stays 0.
  renderSystem->UpdateRenderThreadState();
  EXPECT_EQ(renderSystem->GetThreadedMode(), 0);
  renderSystem->BeginFrame(64, 64);
  renderSystem->EndFrame(true);  // would wait for ever on a thread that does not exist
  EXPECT_EQ(ExecutedCodes(), "");
  env.Run("set com_skipRenderer 0; set r_useThreadedRenderer 0");
}
