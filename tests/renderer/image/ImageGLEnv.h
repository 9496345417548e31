// The image tests that upload: the off-screen Mesa context with the GL tables and the GL
// configuration filled from what the driver offers, and an image manager of the test's own.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstring>

#include "corelib/host/GLExtTable.h"
#include "corelib/host/GLTable.h"
#include "renderer/Image.h"
#include "renderer/RenderSystem.h"
#include "renderer/backend/GLState.h"
#include "tests/renderer/image/ImageTestEnv.h"
#include "tests/support/GLTestContext.h"

// Gives each test its own off-screen GL context and an image manager that takes the place of the
// global one. SetUp follows dependency order: context, entry points, extension pointers, the
// configuration read through those entry points, and last the swap of imageManager. TearDown
// empties the manager while the context still exists, then puts the old pointer back and clears
// the tables. Upload and Level0 let a test store pixels in a texture and ask the driver what it
// holds.
class ImageGLTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(gl.Create(surface, surface)) << gl.Error();
    ASSERT_TRUE(GLimp_LoadEntryPointsWith(kyGLTestContext::GetProcAddress, nullptr));
    glExtTable = glExtTable_t{};
// One name supplies both the table field and the string looked up, so the two cannot drift apart.
#define RESOLVE(name) glExtTable.name = reinterpret_cast<decltype(glExtTable.name)>(kyGLTestContext::GetProcAddress(#name))
    RESOLVE(glActiveTextureARB);
    RESOLVE(glCompressedTexImage2DARB);
    RESOLVE(glTexImage3D);
    RESOLVE(glGenerateMipmapEXT);
#undef RESOLVE
    const char* extensions = reinterpret_cast<const char*>(glActiveTable.glGetString(GL_EXTENSIONS));
    auto has = [&](const char* name) { return extensions && std::strstr(extensions, name) != nullptr; };
    glConfig = glDriverConfig_t{};
    glActiveTable.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &glConfig.maxTextureSize);
    glActiveTable.glGetIntegerv(GL_MAX_TEXTURE_UNITS, &glConfig.maxTextureUnits);
    // A driver reporting 32 units is cut to 8, while one reporting 4 keeps 4.
    glConfig.maxTextureUnits = glConfig.maxTextureUnits > 8 ? 8 : glConfig.maxTextureUnits;
    glConfig.hasTextureCompression = has("GL_ARB_texture_compression") && has("GL_EXT_texture_compression_s3tc");
    glConfig.hasLatcCompression = has("GL_EXT_texture_compression_latc");
    glConfig.hasCubeMaps = has("GL_ARB_texture_cube_map");
    glConfig.hasTexture3D = has("GL_EXT_texture3D");
    glConfig.hasRectangleTextures = has("GL_ARB_texture_rectangle");
    glConfig.hasAnisotropicFilter = has("GL_EXT_texture_filter_anisotropic");
    glConfig.maxTextureAnisotropy = 1.0f;
    if (glConfig.hasAnisotropicFilter) {
      glActiveTable.glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &glConfig.maxTextureAnisotropy);
    }
    glConfig.hasTextureLodBias = true;
    glConfig.hasFrameBufferObjects = has("GL_EXT_framebuffer_object");
    glConfig.initialized = true;
    // Tracked bindings would describe an earlier test's context, so they are reset before the
    // first bind in this one.
    rbState = rbState_t{};
    GL_ForgetTextureState();
    savedManager = imageManager;
    imageManager = &manager;
  }
  void TearDown() override {
    // Textures are released before the entry points are cleared and the context is destroyed.
    manager.PurgeAllImages();
    manager.Shutdown();
    imageManager = savedManager;
    GLimp_ClearEntryPoints();
    glExtTable = glExtTable_t{};
    glConfig = glDriverConfig_t{};
    gl.Destroy();
  }
  // An image uploaded straight from pixels (not through the manager's names).
  kyImage* Upload(const char* name, const unsigned char* pixels, int w, int h, int depth, int repeat = TR_REPEAT) {
    kyImage* image = manager.AllocImage(name);
    image->GenerateImage(pixels, w, h, TF_DEFAULT, true, repeat, depth, mipColour_t{});
    return image;
  }
  // The query reads whatever is bound to GL_TEXTURE_2D, so the image is bound first and has to be
  // a 2D one.
  GLint Level0(kyImage* image, GLenum what) {
    image->BindDirect();
    GLint value = 0;
    glActiveTable.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, what, &value);
    return value;
  }

  // SetUp reads this for both width and height, so a derived fixture has to change it before SetUp
  // runs.
  int surface = 64;  // the side of the off-screen surface
  kyImageTestEnv env;
  kyGLTestContext gl;
  kyImageManagerLocal manager;
  kyImageManager* savedManager = nullptr;
};
