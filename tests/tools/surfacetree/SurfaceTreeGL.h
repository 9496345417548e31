// The surface-tree tests that upload: the off-screen Mesa context, the engine's GL tables and an
// image manager of the test's own for the cache's source textures, and the plug-in's own GL
// binding (qgl) resolved through a host that answers from the same context.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "corelib/host/GLExtTable.h"
#include "corelib/host/GLTable.h"
#include "renderer/Image.h"
#include "renderer/RenderSystem.h"
#include "renderer/backend/GLState.h"
#include "tests/support/GLTestContext.h"
#include "tests/tools/common/TestToolHost.h"
#include "tests/tools/surfacetree/SurfaceTreeEnv.h"
#include "tools/common/QGL.h"

class SurfaceTreeGLTest : public SurfaceTreeTest {
protected:
  // Starts GL, then the library over the files.
  void StartGL(const std::vector<kyTestPackEntry>& files) {
    ASSERT_TRUE(gl.Create(64, 64)) << gl.Error();
    ASSERT_TRUE(GLimp_LoadEntryPointsWith(kyGLTestContext::GetProcAddress, nullptr));
    glExtTable = glExtTable_t{};
#define RESOLVE(name) glExtTable.name = reinterpret_cast<decltype(glExtTable.name)>(kyGLTestContext::GetProcAddress(#name))
    RESOLVE(glActiveTextureARB);
    RESOLVE(glCompressedTexImage2DARB);
    RESOLVE(glGenerateMipmapEXT);
#undef RESOLVE
    const char* extensions = reinterpret_cast<const char*>(glActiveTable.glGetString(GL_EXTENSIONS));
    auto has = [&](const char* name) { return extensions && std::strstr(extensions, name) != nullptr; };
    glConfig = glDriverConfig_t{};
    glActiveTable.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &glConfig.maxTextureSize);
    glConfig.maxTextureUnits = 1;
    glConfig.hasTextureCompression = has("GL_ARB_texture_compression") && has("GL_EXT_texture_compression_s3tc");
    glConfig.initialized = true;
    rbState = rbState_t{};
    GL_ForgetTextureState();
    savedManager = imageManager;
    imageManager = &manager;
    ASSERT_TRUE(QGL_Init(&host));
    StartLibrary(files);
    zuToolLib::import.imageManager = &manager;
  }
  void TearDown() override {
    SurfaceTreeTest::TearDown();
    QGL_Shutdown();
    manager.PurgeAllImages();
    manager.Shutdown();
    imageManager = savedManager;
    GLimp_ClearEntryPoints();
    glExtTable = glExtTable_t{};
    glConfig = glDriverConfig_t{};
    gl.Destroy();
  }
  // The internal format and size of the texture bound on the current unit.
  GLint Bound(GLenum what) {
    GLint value = 0;
    qgl.gl.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, what, &value);
    return value;
  }

  kyTestToolHost host;
  kyGLTestContext gl;
  kyImageManagerLocal manager;
  kyImageManager* savedManager = nullptr;
};
