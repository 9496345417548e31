// The texture-unit cache of the back end's GL state.
#include "renderer/backend/GLState.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "corelib/host/GLExtTable.h"
#include "corelib/host/GLTable.h"
#include "renderer/RenderSystem.h"

glState_t glState;

namespace {

GLenum TargetOf(int type) {
  switch (type) {
    case 1: return GL_TEXTURE_2D;
    case 2: return GL_TEXTURE_3D;
    case 3: return GL_TEXTURE_CUBE_MAP;
    case 4: return GL_TEXTURE_RECTANGLE;
    default: return 0;
  }
}

}  // namespace

void GL_BindTexture(int type, uint32_t name) {
  tmuState_t& unit = glState.tmu[glState.currentTexture];
  unit.currentImage = nullptr;
  if (unit.textureType != type && glState.currentTexture < glConfig.maxTextureUnits) {
    if (GLenum old = TargetOf(unit.textureType)) {
      glActiveTable.glDisable(old);
    }
    if (GLenum target = TargetOf(type)) {
      glActiveTable.glEnable(target);
    }
    unit.textureType = type;
  }
  if (type >= 1 && type <= 4 && unit.currentName[type] != name) {
    unit.currentName[type] = name;
    glActiveTable.glBindTexture(TargetOf(type), name);
  }
}

void GL_SelectTexture(int unit) {
  if (unit == glState.currentTexture || unit < 0 || unit >= MAX_TEXTURE_UNITS) {
    return;
  }
  if (glExtTable.glActiveTextureARB) {
    glExtTable.glActiveTextureARB(GL_TEXTURE0_ARB + unit);
  }
  glState.currentTexture = unit;
}

void GL_ForgetTextureState() {
  for (tmuState_t& unit : glState.tmu) {
    unit.currentImage = nullptr;
    std::memset(unit.currentName, 0xFF, sizeof(unit.currentName));
  }
}
