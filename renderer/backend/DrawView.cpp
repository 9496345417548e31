// The back end's entry for a view: 3D surfaces through the pass driver, the 2D replay's surfaces
// fixed-function with their vertex colours blended over the frame under the material's texture.
#include "renderer/backend/DrawView.h"

#include <cstddef>
#include <cstring>
#include <map>

#include "corelib/host/GLTable.h"
#include "renderer/Image.h"
#include "renderer/Material.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/backend/DrawPasses.h"
#include "renderer/backend/DrawPrimitives.h"
#include "renderer/system/RenderCVars.h"
#include "corelib/host/3DContext.h"
#include "renderer/backend/GLState.h"
#include "renderer/programs/EnvRenderBindings.h"

namespace {

viewDef_t* currentView = nullptr;
drawViewObserver_t observer = nullptr;
std::map<const kyMaterial*, GLuint>& MaterialTextures() {
  static std::map<const kyMaterial*, GLuint> textures;
  return textures;
}

enum : GLenum {
  DV_TRIANGLES = 0x0004,
  DV_TEXTURE_2D = 0x0DE1,
  DV_BLEND = 0x0BE2,
  DV_SRC_ALPHA = 0x0302,
  DV_ONE_MINUS_SRC_ALPHA = 0x0303,
  DV_SCISSOR_TEST = 0x0C11,
  DV_DEPTH_TEST = 0x0B71,
  DV_CULL_FACE = 0x0B44,
  DV_PROJECTION = 0x1701,
  DV_MODELVIEW = 0x1700,
  DV_FLOAT = 0x1406,
  DV_SHORT = 0x1402,
  DV_UNSIGNED_BYTE = 0x1401,
  DV_UNSIGNED_SHORT = 0x1403,
  DV_VERTEX_ARRAY = 0x8074,
  DV_COLOR_ARRAY = 0x8076,
  DV_TEXTURE_COORD_ARRAY = 0x8078,
  DV_TEXTURE = 0x1702,
};

// What a material's surfaces are textured with: the texture given for it (the glyph cache), else
// its first stage's first image, else the image it shows in editors (the one "qer_editorimage"
// names); 0 when it has only the default image, so the surface shows its vertex colour.
GLuint StandInTexture(const kyMaterial* material) {
  auto found = MaterialTextures().find(material);
  if (found != MaterialTextures().end()) {
    return found->second;
  }
  if (!material || !imageManager) {
    return 0;
  }
  const kyImage* image = material->GetStageImage(0, 0);
  if (!image || image == imageManager->defaultImage || image->defaulted) {
    image = const_cast<kyMaterial*>(material)->GetEditorImage();
  }
  if (!image || image == imageManager->defaultImage || image->defaulted) {
    return 0;
  }
  return image->texnum;
}

}  // namespace

int viewDef_t::AddDrawSurf(const kyDrawVert* verts, int numVerts, const uint16_t* idx, int numIdx,
                           const drawSurf_t& parms) {
  drawSurf_t s = parms;
  s.firstVertex = static_cast<int>(vertexes.size());
  s.numVertexes = numVerts;
  s.firstIndex = static_cast<int>(indexes.size());
  s.numIndexes = numIdx;
  vertexes.insert(vertexes.end(), verts, verts + numVerts);
  indexes.insert(indexes.end(), idx, idx + numIdx);
  viewDef_t* const previous = R_GetCurrentView();
  R_SetCurrentView(this);
  R_AddGuiDrawSurf(s, parms.shaderParms, -1);
  R_SetCurrentView(previous);
  return static_cast<int>(drawSurfs.size()) - 1;
}

drawSurf_t* R_AddGuiDrawSurf(const drawSurf_t& surface, const float shaderParms[12], int programVariant) {
  viewDef_t* view = R_GetCurrentView();
  if (!view) {
    return nullptr;
  }
  drawSurf_t& s = view->drawSurfs.emplace_back(surface);
  s.programVariant = programVariant < 0 ? 0 : programVariant + 1;
  s.sort = s.material ? s.material->GetSort() : 0.0f;
  // A material whose registers do not depend on the entity shares one block; the view keeps a copy.
  kyMaterial* material = const_cast<kyMaterial*>(s.material);
  const int n = material ? material->GetNumRegisters() : kyMaterial::FIXED_REGISTERS;
  s.firstRegister = static_cast<int>(view->registers.size());
  s.numRegisters = n;
  view->registers.resize(view->registers.size() + static_cast<size_t>(n));
  float* out = view->registers.data() + s.firstRegister;
  const float* shared = material ? material->EvaluateRegistersCached(shaderParms, view->renderView.time) : nullptr;
  if (shared) {
    memcpy(out, shared, sizeof(float) * static_cast<size_t>(n));
  } else {
    R_EvaluateExpression(material, out, shaderParms, static_cast<float>(view->renderView.time) * 0.001f,
                         view->globalShaderParms, nullptr, 0);
  }
  return &s;
}

viewDef_t* R_GetCurrentView() { return currentView; }
void R_SetCurrentView(viewDef_t* view) { currentView = view; }
void RB_SetDrawViewObserver(drawViewObserver_t o) { observer = o; }

// The texture a material's quads are drawn with by the debug drawing; 0 forgets it.
void RB_SetMaterialTexture(const kyMaterial* material, unsigned int texture) {
  if (texture) {
    MaterialTextures()[material] = texture;
  } else {
    MaterialTextures().erase(material);
  }
}

// The 2D replay's surfaces, fixed-function: vertex colours blended over the frame under the
// material's texture.
static void RB_DrawGuiSurfacesFixed(const viewDef_t* view) {
  const glTable_t& gl = glActiveTable;
  R_UploadEnvRenderBindings();
  const kyScreenRect& vp = view->viewport;
  gl.glViewport(vp.x1, vp.y1, vp.x2 + 1 - vp.x1, vp.y2 + 1 - vp.y1);
  gl.glEnable(DV_SCISSOR_TEST);
  gl.glScissor(vp.x1 + view->scissor.x1, vp.y1 + view->scissor.y1, view->scissor.x2 + 1 - view->scissor.x1,
               view->scissor.y2 + 1 - view->scissor.y1);
  gl.glMatrixMode(DV_PROJECTION);
  gl.glLoadMatrixf(view->projectionMatrix);
  gl.glMatrixMode(DV_TEXTURE);
  // Texture coordinates are 4.12 fixed point.
  static const float texScale[16] = {1.0f / 4096, 0, 0, 0, 0, 1.0f / 4096, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  gl.glLoadMatrixf(texScale);
  gl.glMatrixMode(DV_MODELVIEW);
  gl.glDisable(DV_DEPTH_TEST);
  gl.glDisable(DV_CULL_FACE);
  gl.glEnable(DV_BLEND);
  gl.glBlendFunc(DV_SRC_ALPHA, DV_ONE_MINUS_SRC_ALPHA);
  gl.glEnableClientState(DV_VERTEX_ARRAY);
  gl.glEnableClientState(DV_COLOR_ARRAY);
  gl.glEnableClientState(DV_TEXTURE_COORD_ARRAY);
  // Indexes are read from the view's array, never from an index buffer.
  if (vertexCache->IsFast()) {
    vertexCache->UnbindIndex();
  }
  for (const drawSurf_t& s : view->drawSurfs) {
    gl.glLoadMatrixf(s.modelViewMatrix);
    if (const GLuint texture = StandInTexture(s.material)) {
      gl.glEnable(DV_TEXTURE_2D);
      gl.glBindTexture(DV_TEXTURE_2D, texture);
    } else {
      gl.glDisable(DV_TEXTURE_2D);
    }
    // From the vertex cache the position is an offset into the bound buffer (or an address in
    // plain memory); otherwise the view's own array.
    const uint8_t* v = s.ambientCache ? static_cast<const uint8_t*>(vertexCache->Position(s.ambientCache))
                                      : reinterpret_cast<const uint8_t*>(view->vertexes.data() + s.firstVertex);
    gl.glVertexPointer(3, DV_FLOAT, sizeof(kyDrawVert), v + offsetof(kyDrawVert, position));
    gl.glColorPointer(4, DV_UNSIGNED_BYTE, sizeof(kyDrawVert), v + offsetof(kyDrawVert, color));
    gl.glTexCoordPointer(2, DV_SHORT, sizeof(kyDrawVert), v + offsetof(kyDrawVert, texCoord));
    gl.glDrawElements(DV_TRIANGLES, s.numIndexes, DV_UNSIGNED_SHORT, view->indexes.data() + s.firstIndex);
    if (s.ambientCache) {
      vertexCache->UnbindVertex();
    }
  }
  gl.glDisableClientState(DV_VERTEX_ARRAY);
  gl.glDisableClientState(DV_COLOR_ARRAY);
  gl.glDisableClientState(DV_TEXTURE_COORD_ARRAY);
  gl.glDisable(DV_TEXTURE_2D);
  gl.glDisable(DV_BLEND);
  gl.glDisable(DV_SCISSOR_TEST);
  gl.glMatrixMode(DV_TEXTURE);
  gl.glLoadIdentity();
  gl.glMatrixMode(DV_MODELVIEW);
  gl.glLoadIdentity();
  // This drawing went past the state cache: what it changed is recorded or forgotten, so the next
  // settings reach GL (culling is off, the unit's 2D texture disabled and its binding unknown).
  tmuState_t& unit = rbState.textureUnits[rbState.activeTextureUnit];
  unit.currentImage = nullptr;
  unit.currentName[1] = 0xffffffffu;
  if (unit.textureType == 1) {
    unit.textureType = 0;
  }
  rbState.cachedCullType = CT_TWO_SIDED;
  GL_ForceFullState();
}

void RB_DrawView(const viewDef_t* view) {
  if (!view) {
    return;
  }
  if (observer) {
    observer(*view);
  }
  if (!glActiveTable.glDrawElements) {
    return;
  }
  if (!view->drawSurfs.empty()) {
    rbState.drawnView = view;
    RB_DrawGuiSurfacesFixed(view);
  }
  if (view->surfCount == 0) {
    return;
  }
  GL_SetDefaultState();
  rbState.drawnView = view;
  const bool world = view->renderWorld != nullptr;
  if (r_skipRender.GetInteger() == 2 || (r_skipRender.GetInteger() == 1 && world)) {
    return;
  }
  const bool dropContext = r_skipRenderContext.GetBool() && world && context3D;
  if (dropContext) {
    context3D->MakeContextCurrent(nullptr);
  }
  rbDrawCounters.drawSurfaces += view->surfCount;
  RB_ApplyOverdrawMaterial();
  if (!view->skipPasses) {
    RB_DrawViewPasses();
  }
  if (dropContext) {
    context3D->MakeContextCurrent(context3D->GetGLContext());
    GL_SetDefaultState();
  }
}
