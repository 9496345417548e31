// The back end's GL state cache and the full-screen helpers built on it.
#include "renderer/backend/GLState.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "corelib/host/3DContext.h"
#include "corelib/host/Common.h"
#include "corelib/host/GLExtTable.h"
#include "corelib/host/GLTable.h"
#include "corelib/host/Sys.h"
#include "renderer/Image.h"
#include "renderer/RenderSystem.h"
#include "renderer/backend/DrawView.h"
#include "renderer/image/texture/ImageFormats.h"
#include "renderer/system/RenderCVars.h"

// Compares requested texture, culling, state-bit and vertex-array settings with the copy in
// rbState and passes the differences on to GL. Texture calls act on the active unit, so
// GL_SelectTexture comes before GL_BindTexture or GL_TexEnv when another unit is meant.
// GL_SetDefaultState brings GL and the cache to a common starting point. Code that changes a
// cached setting by calling GL directly must also reset the cache, or a later request may be
// dropped as unchanged.
rbState_t rbState;

namespace {

void Enable(GLenum cap, bool on) {
  if (on) {
    glActiveTable.glEnable(cap);
  } else {
    glActiveTable.glDisable(cap);
  }
}

// The units a texture coordinate can be selected on: the GL's coordinate sets, already capped by
// its image units and by 16 at start-up.
int SelectableUnits() {
  int units = glConfig.maxTextureCoords;
  return units > MAX_TEXTURE_UNITS ? MAX_TEXTURE_UNITS : units;
}

// The window's size, which the 2D projection and the image grid cover.
void WindowSize(int& width, int& height) {
  const videoModeParms_t* parms = context3D ? context3D->GetVideoModeParms() : nullptr;
  width = parms ? parms->width : 0;
  height = parms ? parms->height : 0;
}

GLenum SourceBlend(uint32_t bits) {
  // Just the low four bits count here. 0x2 and the values above 0x9 have no case and reach the
  // error; if that returns, the factor falls back to GL_ONE.
  switch (bits & GLSTATE_SRCBLEND_BITS) {
    case GLSTATE_SRCBLEND_ONE: return GL_ONE;
    case GLSTATE_SRCBLEND_ZERO: return GL_ZERO;
    case GLSTATE_SRCBLEND_DST_COLOR: return GL_DST_COLOR;
    case GLSTATE_SRCBLEND_ONE_MINUS_DST_COLOR: return GL_ONE_MINUS_DST_COLOR;
    case GLSTATE_SRCBLEND_SRC_ALPHA: return GL_SRC_ALPHA;
    case GLSTATE_SRCBLEND_ONE_MINUS_SRC_ALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case GLSTATE_SRCBLEND_DST_ALPHA: return GL_DST_ALPHA;
    case GLSTATE_SRCBLEND_ONE_MINUS_DST_ALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case GLSTATE_SRCBLEND_ALPHA_SATURATE: return GL_SRC_ALPHA_SATURATE;
    default: common->Error("GL_State: invalid src blend state bits");
  }
  return GL_ONE;
}

GLenum DestinationBlend(uint32_t bits) {
  switch (bits & GLSTATE_DSTBLEND_BITS) {
    case GLSTATE_DSTBLEND_ZERO: return GL_ZERO;
    case GLSTATE_DSTBLEND_ONE: return GL_ONE;
    case GLSTATE_DSTBLEND_SRC_COLOR: return GL_SRC_COLOR;
    case GLSTATE_DSTBLEND_ONE_MINUS_SRC_COLOR: return GL_ONE_MINUS_SRC_COLOR;
    case GLSTATE_DSTBLEND_SRC_ALPHA: return GL_SRC_ALPHA;
    case GLSTATE_DSTBLEND_ONE_MINUS_SRC_ALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case GLSTATE_DSTBLEND_DST_ALPHA: return GL_DST_ALPHA;
    case GLSTATE_DSTBLEND_ONE_MINUS_DST_ALPHA: return GL_ONE_MINUS_DST_ALPHA;
    default: common->Error("GL_State: invalid dst blend state bits");
  }
  return GL_ZERO;
}

GLenum BlendEquation(uint32_t bits) {
  switch (bits & GLSTATE_BLENDOP_BITS) {
    case GLSTATE_BLENDOP_ADD: return GL_FUNC_ADD;
    case GLSTATE_BLENDOP_SUB: return GL_FUNC_SUBTRACT;
    case GLSTATE_BLENDOP_REVSUB: return GL_FUNC_REVERSE_SUBTRACT;
    case GLSTATE_BLENDOP_MIN: return GL_MIN;
    case GLSTATE_BLENDOP_MAX: return GL_MAX;
    default: common->Error("GL_State: invalid blend func");
  }
  return GL_FUNC_ADD;
}

// The tests run in this order, so "equal" wins over the others; no bit is "less or equal".
GLenum DepthFunction(uint32_t bits) {
  if (bits & GLSTATE_DEPTHFUNC_EQUAL) return GL_EQUAL;
  if (bits & GLSTATE_DEPTHFUNC_LEQUAL) return GL_LEQUAL;
  if (bits & GLSTATE_DEPTHFUNC_ALWAYS) return GL_ALWAYS;
  if (bits & GLSTATE_DEPTHFUNC_LESS) return GL_LESS;
  return GL_LEQUAL;
}

}  // namespace

void GL_BindTexture(int type, uint32_t name) {
  tmuState_t& unit = rbState.textureUnits[rbState.activeTextureUnit];
  unit.currentImage = nullptr;
  // GL has these fixed-function enables only for the first maxTextureUnits units; beyond them the
  // type is neither switched nor recorded. The old target goes off before the new one goes on,
  // because with two enabled GL chooses by its own precedence.
  if (unit.textureType != type && rbState.activeTextureUnit < glConfig.maxTextureUnits) {
    if (GLenum old = R_TextureTarget(unit.textureType)) {
      glActiveTable.glDisable(old);
    }
    if (GLenum target = R_TextureTarget(type)) {
      glActiveTable.glEnable(target);
    }
    unit.textureType = type;
  }
  // Names are remembered per target type, so switching to another type and back rebinds nothing
  // while both names still stand. The range test keeps type inside currentName.
  if (type >= 1 && type <= 4 && unit.currentName[type] != name) {
    unit.currentName[type] = name;
    glActiveTable.glBindTexture(R_TextureTarget(type), name);
  }
}

void GL_SelectTexture(int unit) {
  if (unit == rbState.activeTextureUnit) {
    return;
  }
  if (unit < 0 || unit >= SelectableUnits()) {
    common->Warning("GL_SelectTexture: unit = %i", unit);
    return;
  }
  // Server and client selection move together, so coordinate-array calls address the same unit as
  // binds do.
  if (glExtTable.glActiveTextureARB) {
    glExtTable.glActiveTextureARB(GL_TEXTURE0_ARB + unit);
  }
  if (glExtTable.glClientActiveTextureARB) {
    glExtTable.glClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
  }
  rbState.activeTextureUnit = unit;
}

void GL_ForgetTextureState() {
  for (tmuState_t& unit : rbState.textureUnits) {
    unit.currentImage = nullptr;
    // Each name becomes 0xFFFFFFFF, which no ordinary request matches, 0 included. The enabled
    // target, the environment and the active unit are left as they are.
    std::memset(unit.currentName, 0xFF, sizeof(unit.currentName));
  }
}

void GL_TexEnv(int mode) {
  tmuState_t& unit = rbState.textureUnits[rbState.activeTextureUnit];
  if (mode == unit.texEnv) {
    return;
  }
  if (mode != GL_ADD && mode != GL_REPLACE && mode != GL_MODULATE && mode != GL_DECAL && mode != GL_COMBINE_ARB) {
    common->Error("GL_TexEnv: invalid env '%d' passed", mode);
  }
  unit.texEnv = mode;
  glActiveTable.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, mode);
}

void GL_Cull(int cullType) {
  // The cache holds the requested type and not the resulting GL face. A change of the view's
  // mirror flag alone goes unnoticed until cachedCullType is reset, as GL_SetDefaultState does.
  if (rbState.cachedCullType == cullType) {
    return;
  }
  if (cullType == CT_TWO_SIDED) {
    glActiveTable.glDisable(GL_CULL_FACE);
  } else {
    // Culling is switched on here only when leaving two-sided. Coming from the reset value -1,
    // this relies on GL_SetDefaultState having enabled it.
    if (rbState.cachedCullType == CT_TWO_SIDED) {
      glActiveTable.glEnable(GL_CULL_FACE);
    }
    bool mirrored = rbState.drawnView && rbState.drawnView->isMirror;
    // The inequality swaps the face: CT_FRONT_SIDED culls GL_FRONT in a normal view (true !=
    // false) and GL_BACK in a mirrored one (true != true).
    bool front = (cullType == CT_FRONT_SIDED) != mirrored;
    glActiveTable.glCullFace(front ? GL_FRONT : GL_BACK);
  }
  rbState.cachedCullType = cullType;
}

void GL_State(uint32_t stateBits) {
  if (!r_useAlphaToCoverage.GetBool()) {
    // Cleared before the comparison, so the cached word records what was applied and the bit
    // counts as a change once the cvar is turned on.
    stateBits &= ~GLSTATE_ALPHATOCOVERAGE;
  }
  uint32_t diff;
  uint32_t programChanged;
  if (r_useStateCaching.GetBool() && !rbState.forceFullState) {
    // Set bits mark what changed. From 0x10065 to 0x10165 the difference is 0x100, so glDepthMask
    // is the one call made.
    diff = stateBits ^ rbState.cachedStateBits;
    if (!diff) {
      return;
    }
    programChanged = diff & GLSTATE_GLSL_PROGRAM;
  } else {
    const bool shaderObjects = glConfig.hasShaderObjects;
    // Every bit counts as changed, except the shader-object bit where GL lacks such objects. With
    // caching switched off, each call takes this path.
    diff = shaderObjects ? 0xffffffffu : ~static_cast<uint32_t>(GLSTATE_GLSL_PROGRAM);
    programChanged = shaderObjects ? static_cast<uint32_t>(GLSTATE_GLSL_PROGRAM) : 0u;
    rbState.forceFullState = false;
  }
  const glTable_t& gl = glActiveTable;
  if (diff & GLSTATE_DEPTHFUNC_BITS) {
    gl.glDepthFunc(DepthFunction(stateBits));
  }
  if ((diff & GLSTATE_BLENDOP_BITS) && glExtTable.glBlendEquationEXT) {
    glExtTable.glBlendEquationEXT(BlendEquation(stateBits));
  }
  if (diff & (GLSTATE_SRCBLEND_BITS | GLSTATE_DSTBLEND_BITS)) {
    GLenum source = SourceBlend(stateBits);
    GLenum destination = DestinationBlend(stateBits);
    gl.glBlendFunc(source, destination);
  }
  if (diff & GLSTATE_DEPTHMASK) {
    gl.glDepthMask((stateBits & GLSTATE_DEPTHMASK) ? GL_FALSE : GL_TRUE);
  }
  if (diff & GLSTATE_ALPHATOCOVERAGE) {
    Enable(GL_SAMPLE_ALPHA_TO_COVERAGE_ARB, (stateBits & GLSTATE_ALPHATOCOVERAGE) != 0);
  }
  if (diff & (GLSTATE_COLORMASK | GLSTATE_ALPHAMASK)) {
    gl.glColorMask((stateBits & GLSTATE_REDMASK) ? GL_FALSE : GL_TRUE, (stateBits & GLSTATE_GREENMASK) ? GL_FALSE : GL_TRUE,
                   (stateBits & GLSTATE_BLUEMASK) ? GL_FALSE : GL_TRUE, (stateBits & GLSTATE_ALPHAMASK) ? GL_FALSE : GL_TRUE);
  }
  if (diff & GLSTATE_POLYMODE_LINE) {
    gl.glPolygonMode(GL_FRONT_AND_BACK, (stateBits & GLSTATE_POLYMODE_LINE) ? GL_LINE : GL_FILL);
  }
  // This only unbinds. When the bit is set, binding the program object is left to the caller.
  if (programChanged && !(stateBits & GLSTATE_GLSL_PROGRAM) && glExtTable.glUseProgramObjectARB) {
    glExtTable.glUseProgramObjectARB(0);
  }
  if (diff & (GLSTATE_VERTEX_PROGRAM | GLSTATE_FRAGMENT_PROGRAM)) {
    Enable(GL_VERTEX_PROGRAM_ARB, (stateBits & GLSTATE_VERTEX_PROGRAM) != 0);
    Enable(GL_FRAGMENT_PROGRAM_ARB, (stateBits & GLSTATE_FRAGMENT_PROGRAM) != 0);
  }
  rbState.cachedStateBits = stateBits;
}

void GL_SetVertexAttribMask(uint32_t mask) {
  uint32_t diff = mask ^ rbState.vertexAttribMask;
  if (diff && glConfig.maxVertexAttribs > 1 && glExtTable.glEnableVertexAttribArrayARB &&
      glExtTable.glDisableVertexAttribArrayARB) {
    // The mask has 32 bits, and shifting by 32 or more would be undefined. Going from 0x6 to 0xA
    // gives a difference of 0xC: array 2 is disabled, array 3 enabled and array 1 left alone.
    const int limit = glConfig.maxVertexAttribs < 32 ? glConfig.maxVertexAttribs : 32;
    for (int i = 1; i < limit && (diff >> i) != 0; i++) {
      const uint32_t bit = 1u << i;
      if (!(diff & bit)) {
        continue;
      }
      if (rbState.vertexAttribMask & bit) {
        glExtTable.glDisableVertexAttribArrayARB(i);
      } else {
        glExtTable.glEnableVertexAttribArrayARB(i);
      }
      diff &= ~bit;
    }
  }
  rbState.vertexAttribMask = mask;
}

void GL_ForceFullState() { rbState.forceFullState = true; }

void GL_SetDefaultState() {
  if (!rbState.currentFrameBuffer) {
    kyRenderContext* context = context3D ? context3D->GetCurrentRenderContext() : nullptr;
    if (!context) {
      common->FatalError("No current render context!\n");
    }
    context->SetDrawBuffers();
  }
  const glTable_t& gl = glActiveTable;
  gl.glClearDepth(1.0);
  gl.glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  // The coordinate-array switch below acts on the client's active unit, so unit 0 is selected
  // first.
  if (rbState.activeTextureUnit != 0) {
    GL_SelectTexture(0);
  }
  gl.glEnableClientState(GL_VERTEX_ARRAY);
  gl.glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  gl.glDisableClientState(GL_COLOR_ARRAY);
  GL_SetVertexAttribMask(0);

  // No unit's environment or target is known now (the loop below sets both on every unit); the
  // bound names are forgotten rather than zeroed, so a later bind of texture 0 still reaches GL.
  GL_ForgetTextureState();
  for (tmuState_t& unit : rbState.textureUnits) {
    unit.texEnv = 0;
    unit.textureType = 0;
  }
  rbState.activeTextureUnit = 0;
  rbState.cachedStateBits = 0;
  rbState.forceFullState = true;

  gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl.glEnable(GL_DEPTH_TEST);
  gl.glEnable(GL_BLEND);
  gl.glEnable(GL_SCISSOR_TEST);
  gl.glEnable(GL_CULL_FACE);
  gl.glDisable(GL_LIGHTING);
  gl.glDisable(GL_LINE_STIPPLE);
  gl.glDisable(GL_STENCIL_TEST);
  gl.glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  gl.glDepthMask(GL_TRUE);
  gl.glDepthFunc(GL_ALWAYS);
  gl.glCullFace(GL_FRONT_AND_BACK);
  // No cullType_t equals -1, so the next GL_Cull gets past the cache and replaces the setting just
  // made, which culls both faces.
  rbState.cachedCullType = -1;
  gl.glShadeModel(GL_SMOOTH);

  int units = glConfig.maxTextureUnits > 8 ? 8 : glConfig.maxTextureUnits;
  // Counting down leaves unit 0 active at the end: with 8 units the order is 7 to 0.
  for (int i = units - 1; i >= 0; i--) {
    GL_SelectTexture(i);
    gl.glTexGenf(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    gl.glTexGenf(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    gl.glTexGenf(GL_R, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    gl.glTexGenf(GL_Q, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    GL_TexEnv(GL_MODULATE);
    gl.glDisable(GL_TEXTURE_2D);
    if (glConfig.hasTexture3D) {
      gl.glDisable(GL_TEXTURE_3D);
    }
    if (glConfig.hasCubeMaps) {
      gl.glDisable(GL_TEXTURE_CUBE_MAP);
    }
  }
}

void RB_SetGL2D() {
  int width, height;
  WindowSize(width, height);
  const glTable_t& gl = glActiveTable;
  gl.glViewport(0, 0, width, height);
  if (r_useScissor.GetBool()) {
    gl.glScissor(0, 0, width, height);
  }
  gl.glMatrixMode(GL_PROJECTION);
  gl.glLoadIdentity();
  // Bottom is 480 and top is 0, so y grows downwards from the upper left corner. On a 1280 x 960
  // window the point (320, 240) lands in the centre.
  gl.glOrtho(0, 640, 480, 0, 0, 1);
  gl.glMatrixMode(GL_MODELVIEW);
  gl.glLoadIdentity();
  GL_State(GLSTATE_DEPTHFUNC_ALWAYS | GLSTATE_SRCBLEND_SRC_ALPHA | GLSTATE_DSTBLEND_ONE_MINUS_SRC_ALPHA);
  GL_Cull(CT_TWO_SIDED);
  // These two enables are not part of the cached word, so GL_State will not turn the depth test
  // back on; GL_SetDefaultState does.
  gl.glDisable(GL_DEPTH_TEST);
  gl.glDisable(GL_STENCIL_TEST);
}

void RB_ShowImages() {
  RB_SetGL2D();
  const glTable_t& gl = glActiveTable;
  // Work already queued is completed first, and the second glFinish waits for the quads, so the
  // printed time covers these draws alone.
  gl.glFinish();
  const int start = Sys_Milliseconds();
  int windowWidth, windowHeight;
  WindowSize(windowWidth, windowHeight);
  const int cellWidth = windowWidth / 20;
  const int cellHeight = windowHeight / 15;
  const kyList<kyImage*>& images = imageManager->images;
  for (int i = 0; i < images.Num(); i++) {
    kyImage* image = images[i];
    // The cell follows the list index, so a skipped image leaves a gap. Index 43 is column 3 of
    // row 2, both counted from 0.
    if (!image->IsLoaded()) {
      continue;
    }
    float w = static_cast<float>(cellWidth);
    float h = static_cast<float>(cellHeight);
    const float x = static_cast<float>(cellWidth * (i % 20));
    const float y = static_cast<float>(cellHeight * (i / 20));
    if (r_showImages.GetInteger() == 2) {
      w *= image->uploadWidth / 512.0f;
      h *= image->uploadHeight / 512.0f;
    }
    image->Bind();
    gl.glBegin(GL_QUADS);
    gl.glTexCoord2f(0, 0);
    gl.glVertex2f(x, y);
    gl.glTexCoord2f(1, 0);
    gl.glVertex2f(x + w, y);
    gl.glTexCoord2f(1, 1);
    gl.glVertex2f(x + w, y + h);
    gl.glTexCoord2f(0, 1);
    gl.glVertex2f(x, y + h);
    gl.glEnd();
  }
  gl.glFinish();
  common->Printf("%i msec to draw all images\n", Sys_Milliseconds() - start);
}
