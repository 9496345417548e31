// The off-screen GL of the terrain texture's GL tests and the stamp editor's upload tests: the
// engine's GL tables from the test context, the extension entries the uploads and read-backs use,
// the driver configuration the image code reads, and fresh texture-unit state.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "corelib/host/GLExtTable.h"
#include "corelib/host/GLTable.h"
#include "renderer/RenderSystem.h"
#include "renderer/backend/GLState.h"
#include "tests/support/GLTestContext.h"

// False (the reason in gl.Error()) when the context or the GL entry points cannot be had.
inline bool VONO_StartTestGL(kyGLTestContext& gl) {
  if (!gl.Create(16, 16) || !GLimp_LoadEntryPointsWith(kyGLTestContext::GetProcAddress, nullptr)) {
    return false;
  }
  glExtTable = glExtTable_t{};
#define RESOLVE(name) glExtTable.name = reinterpret_cast<decltype(glExtTable.name)>(kyGLTestContext::GetProcAddress(#name))
  RESOLVE(glActiveTextureARB);
  RESOLVE(glCompressedTexImage2DARB);
  RESOLVE(glCompressedTexSubImage2DARB);
  RESOLVE(glGetCompressedTexImageARB);
#undef RESOLVE
  glConfig = glDriverConfig_t{};
  glActiveTable.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &glConfig.maxTextureSize);
  glActiveTable.glGetIntegerv(GL_MAX_TEXTURE_UNITS, &glConfig.maxTextureUnits);
  glConfig.maxTextureUnits = glConfig.maxTextureUnits > 8 ? 8 : glConfig.maxTextureUnits;
  const char* extensions = reinterpret_cast<const char*>(glActiveTable.glGetString(GL_EXTENSIONS));
  glConfig.hasTextureCompression = extensions && std::strstr(extensions, "GL_EXT_texture_compression_s3tc");
  glConfig.maxTextureAnisotropy = 1.0f;
  glConfig.initialized = true;
  rbState = rbState_t{};
  GL_ForgetTextureState();
  return true;
}

inline void VONO_StopTestGL(kyGLTestContext& gl) {
  GLimp_ClearEntryPoints();
  glExtTable = glExtTable_t{};
  glConfig = glDriverConfig_t{};
  gl.Destroy();
}
