// The test image display and the full-screen material draw.
#include "renderer/backend/DebugTools.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "corelib/geometry/DrawVert.h"
#include "corelib/host/GLTable.h"
#include "renderer/Image.h"
#include "renderer/Material.h"
#include "renderer/backend/DrawPasses.h"
#include "renderer/backend/DrawView.h"
#include "renderer/backend/GLState.h"
#include "renderer/backend/RenderSystemBackend.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/frontend/DrawSurfaces.h"
#include "renderer/gui/GuiModel.h"
#include "renderer/trisurf/TriSurface.h"

// Holds two draws that cover screen space instead of world geometry. The test image goes straight
// to GL in immediate mode and afterwards makes the state caches forget what they knew. The
// full-screen material instead builds a surface on the stack and sends it through
// RB_DrawSortedMaterialPasses, so it follows the same stage, register and copy rules as a view's
// own surfaces.
std::atomic<kyImage*> rendererTestImage{nullptr};

void RB_TestImage() {
  // Loaded once, so a command that swaps the image during the draw cannot mix two images' sizes
  // and textures.
  kyImage* image = rendererTestImage;
  const glTable_t& gl = glActiveTable;
  if (!image || !gl.glBegin || (image->type != TT_2D && image->type != TT_RECT)) {
    return;
  }
  const int w = image->uploadWidth, h = image->uploadHeight;
  const renderCrop_t& frame = renderSystemBackend.GetBaseCrop();
  // Guards the divisions below: side and frame.width are both at least 1 after this.
  if (w < 1 || h < 1 || frame.width < 1 || frame.height < 1) {
    return;
  }
  const float side = static_cast<float>(w > h ? w : h);
  // The longer side is scaled to a fixed share and the frame's aspect is divided out. A 256 x 128
  // image in a 640 x 480 frame gives halfWidth 0.75 * 0.25 = 0.1875 and top 0.25, which is 240 x
  // 120 pixels and still 2:1. A square image reaches 0.5, the greatest height.
  const float halfWidth = (static_cast<float>(frame.height) / frame.width) * (w * 0.25f / side);
  const float top = h * 0.25f / side * 2.0f;
  // Rectangle textures are addressed in texels.
  const float s = image->type == TT_RECT ? static_cast<float>(w) : 1.0f;
  const float t = image->type == TT_RECT ? static_cast<float>(h) : 1.0f;
  const GLenum target = image->type == TT_RECT ? GL_TEXTURE_RECTANGLE_ARB : GL_TEXTURE_2D;

  gl.glMatrixMode(GL_PROJECTION);
  gl.glPushMatrix();
  gl.glLoadIdentity();
  gl.glOrtho(0, 1, 0, 1, -1, 1);
  gl.glMatrixMode(GL_MODELVIEW);
  gl.glLoadIdentity();
  // Drawn fixed-function: the state word also turns off the render program the frame's views left on.
  GL_State(GLSTATE_SRCBLEND_SRC_ALPHA | GLSTATE_DSTBLEND_ONE_MINUS_SRC_ALPHA | GLSTATE_DEPTHFUNC_ALWAYS);
  // These switches go to GL directly, past the state word, and are turned off again by hand below.
  gl.glEnable(GL_BLEND);
  gl.glEnable(GL_DEPTH_TEST);
  // Left off afterwards, as the view drawing leaves it.
  gl.glDisable(GL_SCISSOR_TEST);
  gl.glColor4f(1, 1, 1, 1);
  GL_SelectTexture(0);
  gl.glEnable(target);
  gl.glBindTexture(target, image->texnum);
  gl.glBegin(GL_QUADS);
  // The t coordinate runs downwards: the bottom corners take t and the top ones 0, so the image's
  // first row ends up at the top.
  gl.glTexCoord2f(0, t);
  gl.glVertex2f(0.5f - halfWidth, 0);
  gl.glTexCoord2f(0, 0);
  gl.glVertex2f(0.5f - halfWidth, top);
  gl.glTexCoord2f(s, 0);
  gl.glVertex2f(0.5f + halfWidth, top);
  gl.glTexCoord2f(s, t);
  gl.glVertex2f(0.5f + halfWidth, 0);
  gl.glEnd();
  gl.glDisable(target);
  gl.glDepthFunc(GL_LEQUAL);
  gl.glDisable(GL_DEPTH_TEST);
  gl.glDisable(GL_BLEND);
  gl.glMatrixMode(GL_PROJECTION);
  gl.glPopMatrix();
  gl.glMatrixMode(GL_MODELVIEW);
  // The binds and the depth function above went around the caches.
  GL_ForgetTextureState();
  GL_ForceFullState();
}

// The vertexes, indexes, space and surface all live on this stack frame, which works because the
// pass has finished drawing before it returns. A refused vertex allocation skips the draw but
// still restores the projection.
void RB_DrawFullScreenMaterial(const kyMaterial* material, uint32_t packedColor) {
  const viewDef_t* view = rbState.drawnView;
  if (!view || !material) {
    return;
  }
  const glTable_t& gl = glActiveTable;
  // x 0..640 to -1..1, y 0..480 to 1..-1.
  static const float screen[16] = {2.0f / 640, 0, 0, 0, 0, -2.0f / 480, 0, 0, 0, 0, -2, 0, -1, 1, -1, 1};
  gl.glMatrixMode(GL_PROJECTION);
  // Column order, as GL expects: x 640 gives 640 * 2 / 640 - 1 = 1, y 480 gives -2 + 1 = -1, and z
  // 0 lands at -1, on the near plane.
  gl.glLoadMatrixf(screen);
  gl.glMatrixMode(GL_MODELVIEW);

  kyDrawVert verts[4];
  const float corners[4][2] = {{0, 0}, {640, 0}, {640, 480}, {0, 480}};
  const int16_t st[4][2] = {{0, 0}, {4096, 0}, {4096, 4096}, {0, 4096}};
  for (int i = 0; i < 4; i++) {
    zuGuiModel::SetVertex(verts[i], corners[i][0], corners[i][1], packedColor, st[i][0], st[i][1]);
  }
  static_assert(sizeof(verts) == 128, "four 32-byte vertexes");
  uint16_t indexes[6];
  zuGuiModel::QuadIndexes(indexes, 0);
  vertCache_t* cache = vertexCache ? vertexCache->AllocFrameTemp(verts, sizeof(verts), false) : nullptr;
  if (cache) {
    triSurface_t tri;
    // Fields not filled in below stay zero or null.
    memset(&tri, 0, sizeof(tri));
    tri.numVerts = 4;
    tri.verts = verts;
    tri.numIndexes = 6;
    tri.indexes = indexes;
    tri.auxScale = 1.0f;
    tri.bounds = kyBounds(kyVec3(0, 0, 0), kyVec3(640, 480, 0));
    tri.ambientCache = cache;
    viewEntity_t space;
    memset(&space, 0, sizeof(space));
    // Steps of 5 hit elements 0, 5, 10 and 15, the diagonal, which makes both matrices the
    // identity.
    for (int i = 0; i < 16; i += 5) {
      space.modelMatrix[i] = 1.0f;
      space.modelViewMatrix[i] = 1.0f;
    }
    space.fade = 1.0f;
    // The first four parms are 1; the other eight are zero-initialised.
    const float shaderParms[12] = {1, 1, 1, 1};
    drawSurf_t surf;
    surf.geo = &tri;
    surf.space = &space;
    surf.material = material;
    surf.sort = material->GetSort();
    surf.registers = R_SurfaceRegisters(material, shaderParms, nullptr, view, 0);
    surf.scissor = view->scissor;
    drawSurf_t* list[1] = {&surf};
    // The pass draws sorts below its limit, so the limit is one above the truncated sort: 3.5
    // gives 4. The pass's own conditions apply too: in a view with a world, r_skipAmbient
    // suppresses this quad as well.
    RB_DrawSortedMaterialPasses(list, 1, static_cast<int>(surf.sort) + 1);
  }
  gl.glMatrixMode(GL_PROJECTION);
  gl.glLoadMatrixf(view->projectionMatrix);
  gl.glMatrixMode(GL_MODELVIEW);
}
