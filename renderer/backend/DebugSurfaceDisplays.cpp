// The debug displays that redraw the view's own surfaces: wireframe, batches and their sizes,
// draw order, vertex colour, texel density, tangent space, silhouettes, what a surface has
// allocated, model types and the intensity of the finished picture; the draw-surface walker they
// share and the overdraw hook that runs before a view is drawn.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "corelib/host/GLExtTable.h"
#include "corelib/host/Common.h"
#include "corelib/host/GLTable.h"
#include "corelib/text/Str.h"
#include "framework/decls/DeclManager.h"
#include "renderer/Image.h"
#include "renderer/Material.h"
#include "renderer/backend/BindingRef.h"
#include "renderer/backend/DebugDisplays.h"
#include "renderer/backend/DrawPasses.h"
#include "renderer/backend/DrawPrimitives.h"
#include "renderer/backend/DrawStages.h"
#include "renderer/backend/DrawView.h"
#include "renderer/backend/GLState.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/frontend/FrameMemory.h"
#include "renderer/model/RenderModel.h"
#include "renderer/programs/DeclRenderProgram.h"
#include "renderer/system/FrameSettings.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/trisurf/TriSurface.h"
#include "renderer/world/RenderWorldLocal.h"

extern kyCVar r_showOcclusions;
extern kyCVar r_useOcclusionQueries;

namespace {

// Shared by the displays below: a display sets the values its program needs, and the callback run
// for each surface then replaces only diffuseColor or imageSize.
const kyBindingRef mapBinding("map");
const kyBindingRef diffuseColor("diffuseColor");
const kyBindingRef colorModulate("colorModulate");
const kyBindingRef colorAdd("colorAdd");
const kyBindingRef imageSize("imageSize");

const kyVec4 colorBlack(0, 0, 0, 1), colorWhite(1, 1, 1, 1), colorRed(1, 0, 0, 1), colorGreen(0, 1, 0, 1);
const kyVec4 colorYellow(1, 1, 0, 1), colorMagenta(1, 0, 1, 1), colorBlue(0, 0, 1, 1);

void SetColorBinding(const kyBindingRef& b, const kyVec4& c) { b.SetVector(c.x, c.y, c.z, c.w); }

// White "map", no vertex colour and the given colour added: solid colour through "trivial".
void SolidColorBindings(const kyVec4& color) {
  mapBinding.SetImage(imageManager ? imageManager->whiteImage : nullptr);
  SetColorBinding(diffuseColor, color);
  // RB_ShowVertexColor sets the opposite pair, modulate 1 and add 0, to let the vertex colours
  // through.
  colorModulate.SetVector(0, 0, 0, 0);
  colorAdd.SetVector(1, 1, 1, 1);
}

const zuDeclRenderProgram* Trivial() { return R_FindRenderProgram("trivial"); }

// A program of the debug tools, the declaration's default when the data has none.
const zuDeclRenderProgram* DebugProgram(const char* name) {
  if (!declManager) return nullptr;
  // The cast gives null if the declaration found is not a render program.
  return dynamic_cast<const zuDeclRenderProgram*>(
      declManager->FindType(declManager->GetDeclTypeHandles().renderProgram, name, true));
}

// The negative offset pulls lines towards the viewer so they win against the filled surface at the
// same depth. It acts only on polygons drawn in line mode, so callers pair it with
// GLSTATE_POLYMODE_LINE, and it stays enabled on return.
void PolygonOffsetLines() {
  glActiveTable.glPolygonOffset(-1.0f, -2.0f);
  glActiveTable.glEnable(GL_POLYGON_OFFSET_LINE);
}

// Gives RB_DrawSurfaceWithProgram the signature that the surface walker calls, dropping the
// surface index.
void DrawWithProgram(const drawSurf_t* surf, const zuDeclRenderProgram* program, int stateBits, int cullType, int) {
  RB_DrawSurfaceWithProgram(surf, program, stateBits, cullType);
}

// The wireframe modes 1 to 3: visible lines only, every front face, every face.
void WireframeMode(int mode, int& cullType) {
  // Any mode other than 1 and 3 acts as mode 2: front faces only, without a depth test. Mode 1
  // keeps the depth test and needs the offset instead.
  cullType = CT_FRONT_SIDED;
  if (mode == 1) {
    PolygonOffsetLines();
  } else {
    glActiveTable.glDisable(GL_DEPTH_TEST);
    if (mode == 3) cullType = CT_TWO_SIDED;
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // The terminating zero also ends up here, which HexBytes relies on to stop at the end of a short
  // string.
  return -1;
}

// The count is in characters and not in bytes. The scan stops at the first character that is not a
// hex digit, so it doesn't read beyond the terminator.
bool HexBytes(const char* text, int count) {
  for (int i = 0; i < count; i++) {
    if (HexDigit(text[i]) < 0) return false;
  }
  return true;
}

// Both characters must have passed HexBytes first, since a -1 from HexDigit would go into the sum
// unnoticed. "80" gives 128 / 255, about 0.502.
float HexByte(const char* text) { return static_cast<float>(HexDigit(text[0]) * 16 + HexDigit(text[1])) / 255.0f; }

bool SameRect(const kyScreenRect& a, const kyScreenRect& b) {
  return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}

// Copying the bytes gives the exact bit pattern, where a cast would round the value and a pointer
// cast would break the aliasing rules.
uint32_t FloatBits(float f) {
  uint32_t u;
  memcpy(&u, &f, sizeof(u));
  return u;
}

void BatchColor(const drawSurf_t* surf, const zuDeclRenderProgram* program, int stateBits, int cullType, int) {
  const triSurface_t* geo = surf->geo;
  const float* m = surf->space ? surf->space->modelMatrix : nullptr;
  // The colour is a hash of the geometry and its place, so a surface that stays put keeps its
  // colour from frame to frame. Equal geometry at different origins usually differs, because the
  // translation in elements 12 to 14 is mixed in.
  uint32_t key = FloatBits(geo->bounds[0].x) ^ static_cast<uint32_t>(geo->numVerts) ^
                 static_cast<uint32_t>(geo->numIndexes);
  if (m) key ^= FloatBits(m[12]) ^ FloatBits(m[13]) ^ FloatBits(m[14]);
  // Only the low 24 bits are shown. A minimum x of 1.0 (0x3F800000), 24 vertexes, 36 indexes and
  // no translation give 0x3F80003C, which is red 60, green 0 and blue 128.
  diffuseColor.SetVector(static_cast<float>(key & 255) / 255.0f, static_cast<float>((key >> 8) & 255) / 255.0f,
                         static_cast<float>((key >> 16) & 255) / 255.0f, 1.0f);
  RB_DrawSurfaceWithProgram(surf, program, stateBits, cullType);
}

// The walker's callback has no argument for it, so RB_ShowDrawOrder stores the limit here before
// it walks the surfaces.
int drawOrderLimit = 0;

void DrawOrderColor(const drawSurf_t* surf, const zuDeclRenderProgram* program, int stateBits, int cullType,
                    int index) {
  // With a limit of 200, surface 50 is drawn at grey 0.25 and surface 200 onwards in red. The
  // index is the position in the list, so surfaces the walker skips still use up a number.
  if (index < drawOrderLimit) {
    float x = static_cast<float>(index) / static_cast<float>(drawOrderLimit);
    x = x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
    diffuseColor.SetVector(x, x, x, 1.0f);
  } else {
    SetColorBinding(diffuseColor, colorRed);
  }
  RB_DrawSurfaceWithProgram(surf, program, stateBits, cullType);
}

void BatchSizeColor(const drawSurf_t* surf, const zuDeclRenderProgram* program, int stateBits, int cullType, int) {
  SetColorBinding(diffuseColor, R_BatchSizeColor(surf->geo->numIndexes));
  RB_DrawSurfaceWithProgram(surf, program, stateBits, cullType);
}

void TexelDensity(const drawSurf_t* surf, const zuDeclRenderProgram* program, int stateBits, int cullType, int) {
  const kyMaterial* m = surf->material;
  // The search ends at the first stage that has any images, and its first image supplies the size
  // the program measures against.
  for (int s = 0; m && s < m->GetNumStages(); s++) {
    if (m->GetNumStageImages(s) > 0) {
      if (kyImage* image = m->GetStageImage(s, 0)) {
        imageSize.SetVector(static_cast<float>(image->uploadWidth), static_cast<float>(image->uploadHeight), 0, 0);
      }
      break;
    }
  }
  RB_DrawSurfaceWithProgram(surf, program, stateBits, cullType);
}

// Set by RB_ShowSurfaceAllocated before the walk, for the same reason as drawOrderLimit.
int allocatedMode = 0;

void SurfaceAllocated(const drawSurf_t* surf, const zuDeclRenderProgram* program, int stateBits, int cullType, int) {
  const triSurface_t* geo = surf->geo;
  kyVec4 color = colorWhite;
  // A surface without the chosen data is left undrawn, so only owners of it appear. Mode 1 also
  // tells valid face planes (green) from allocated but invalid ones (red), and modes outside 1 to
  // 5 draw everything in white.
  switch (allocatedMode) {
    case 1:
      if (!geo->facePlanes) return;
      color = geo->facePlanesValid ? colorGreen : colorRed;
      break;
    case 2:
      if (!geo->silIndexes) return;
      color = colorGreen;
      break;
    case 3:
      if (!geo->silEdges) return;
      color = colorGreen;
      break;
    case 4:
      if (!geo->shadowVerts) return;
      color = colorGreen;
      break;
    case 5:
      if (!geo->weightsCache) return;
      color = colorGreen;
      break;
    default:
      break;
  }
  SetColorBinding(diffuseColor, color);
  RB_DrawSurfaceWithProgram(surf, program, stateBits, cullType);
}

void ModelTypeColor(const drawSurf_t* surf, const zuDeclRenderProgram* program, int stateBits, int cullType, int) {
  const kyRenderEntityLocal* def = surf->space ? surf->space->entityDef : nullptr;
  const char* name = def && def->record.model ? def->record.model->Name() : "";
  kyVec4 color = colorWhite;
  // The underscore is tested before "md5", so a name with both counts as an underscore name. A
  // name of just "_" is green, since name[1] is then the terminator. Surfaces without an entity or
  // model get an empty name and stay white.
  if (name[0] == '_') {
    color = name[1] == 'a' ? colorBlue : colorGreen;
  } else if (strstr(name, "md5")) {
    color = colorRed;
  }
  SetColorBinding(diffuseColor, color);
  RB_DrawSurfaceWithProgram(surf, program, stateBits, cullType);
}

}  // namespace

// The walker sets up matrix, depth range and scissor for each surface and then hands it to the
// callback with its list index. Callbacks may use surf->geo unchecked because surfaces without
// geometry are skipped here.
void RB_DrawSurfsWithFunction(drawSurf_t** surfaces, int count, debugSurfaceFunction_t function,
                              const zuDeclRenderProgram* program, int stateBits, int cullType) {
  const glTable_t& gl = glActiveTable;
  const viewDef_t* view = rbState.drawnView;
  rbState.currentSpace = nullptr;
  // Starting from null makes the first surface drawn set up its space, whatever matrix the
  // previous pass left loaded.
  const viewEntity_t* current = nullptr;
  for (int i = 0; i < count; i++) {
    const drawSurf_t* surf = surfaces[i];
    const viewEntity_t* space = surf->space;
    if (!surf->geo || !space || space->occluded) continue;
    const bool hack = space->weaponDepthHack || space->depthHack != 0.0f;
    if (space != current) {
      // Enters the space's depth hack as well.
      RB_SetupSpace(space, true);
    } else if (space->weaponDepthHack) {
      // The depth range is ended after every surface that uses a hack, so the next surface of the
      // same space has to enter it again even though its matrix is still loaded. The weapon hack
      // goes before the model hack.
      RB_BeginWeaponDepthRange(space->weaponFov[0], space->weaponFov[1]);
    } else if (space->depthHack != 0.0f) {
      RB_BeginModelDepthRange(space->depthHack);
    }
    // The scissor is changed only when the rectangle differs from the active one. The recorded
    // rectangle is relative to the viewport, while GL gets window coordinates.
    if (view && r_useScissor.GetBool() && !SameRect(surf->scissor, rbState.activeScissor)) {
      rbState.activeScissor = surf->scissor;
      const kyScreenRect& vp = view->viewport;
      const kyScreenRect& r = surf->scissor;
      gl.glScissor(vp.x1 + r.x1, vp.y1 + r.y1, r.x2 + 1 - r.x1, r.y2 + 1 - r.y1);
    }
    function(surf, program, stateBits, cullType, i);
    // Ended at once so that a following surface without a hack isn't drawn in a compressed depth
    // range.
    if (hack) RB_EndDepthRange();
    current = space;
    rbState.currentSpace = space;
  }
}

// Accepts hex digits after 0x or up to four decimal numbers. Null text, or hex with fewer than six
// valid digits, gives opaque white.
kyVec4 R_ParseTrisColor(const char* text) {
  kyVec4 c(1, 1, 1, 1);
  if (!text) return c;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    const char* hex = text + 2;
    if (!HexBytes(hex, 6)) return c;
    c.x = HexByte(hex);
    c.y = HexByte(hex + 2);
    c.z = HexByte(hex + 4);
    // Alpha is optional: 0xff8000 gives (1, 0.502, 0, 1), and 0xff800080 gives the same colour
    // with alpha 0.502.
    if (HexBytes(hex + 6, 2)) c.w = HexByte(hex + 6);
    return c;
  }
  // Components that can't be read keep their initial 1, so "0.5 0" becomes (0.5, 0, 1, 1).
  sscanf(text, "%f %f %f %f", &c.x, &c.y, &c.z, &c.w);
  // A decimal alpha of zero is taken as opaque, which keeps the lines from vanishing. The hex form
  // returns earlier and keeps a zero alpha.
  if (c.w == 0.0f) c.w = 1.0f;
  return c;
}

// The limits count indexes, three to a triangle: up to 10 triangles is magenta, up to 200 red, up
// to 500 yellow and more is green. The limits themselves belong to the smaller class, so 30 is
// magenta and 31 red.
kyVec4 R_BatchSizeColor(int numIndexes) {
  if (numIndexes <= 30) return colorMagenta;
  if (numIndexes <= 600) return colorRed;
  if (numIndexes <= 1500) return colorYellow;
  return colorGreen;
}

// Takes m from 0 to 255 and runs from red through green to blue. 64 gives (128, 128, 0), 127 gives
// (2, 254, 0) and 255 gives (0, 0, 254).
void R_IntensityColor(int m, uint8_t rgb[3]) {
  if (m <= 127) {
    // 256 - 2m would wrap to black for the darkest pixels, which must read full red.
    rgb[0] = m == 0 ? 255 : static_cast<uint8_t>(256 - 2 * m);
    rgb[1] = static_cast<uint8_t>(2 * m);
    rgb[2] = 0;
  } else {
    rgb[0] = 0;
    rgb[1] = static_cast<uint8_t>(510 - 2 * m);
    // At m = 128 the 256 wraps to 0, which is the wanted start of blue: the colour is (0, 254, 0)
    // and joins up with 127. From 129 on the byte holds 2m - 256.
    rgb[2] = static_cast<uint8_t>(2 * m);
  }
}

// The surfaces the occlusion queries judged, over the wireframe: red where the entity (or light) was
// found hidden, green where it was tested or asks to be.
void ShowOcclusions(drawSurf_t** surfaces, int count, int stateBits) {
  const viewDef_t* view = rbState.drawnView;
  const zuDeclRenderProgram* program = Trivial();
  glActiveTable.glDisable(GL_DEPTH_TEST);
  const viewEntity_t* current = nullptr;
  for (int i = 0; i < count; i++) {
    const drawSurf_t* surf = surfaces[i];
    const viewEntity_t* space = surf->space;
    // Hidden entities are exactly what must be shown here, so this loop can't use
    // RB_DrawSurfsWithFunction, which skips occluded spaces.
    if (!surf->geo || !space) continue;
    if (space->occluded) {
      diffuseColor.SetVector(1, 0, 0, 0.5f);
    } else if ((surf->material && surf->material->TestMaterialFlag(MF_OCCLUSIONQUERY)) || space->occlusionIndex >= 1) {
      diffuseColor.SetVector(0, 1, 0, 0.5f);
    } else {
      // An entity that was neither found hidden, nor tested, nor marked by its material for a
      // query has nothing to report and is left out.
      continue;
    }
    if (space != current) {
      glActiveTable.glLoadMatrixf(space->modelViewMatrix);
      current = space;
    }
    rbState.currentSpace = space;
    RB_DrawGeometryWithProgram(surf->geo, program, stateBits, CT_FRONT_SIDED);
  }
  if (!view) return;
  // The light frustums are drawn with the world entity's matrix, replacing that of the last
  // surface's space.
  glActiveTable.glLoadMatrixf(view->worldEntity.modelViewMatrix);
  rbState.currentSpace = &view->worldEntity;
  for (const viewLight_t* vl = view->viewLights; vl; vl = vl->next) {
    if (!vl->frustumTris) continue;
    if (vl->occluded) {
      diffuseColor.SetVector(1, 0, 0, 0.5f);
    } else {
      diffuseColor.SetVector(0, 1, 0, 0.5f);
    }
    RB_DrawGeometryWithProgram(vl->frustumTris, program, stateBits, CT_FRONT_SIDED);
  }
}

void RB_ShowTris(drawSurf_t** surfaces, int count) {
  const int mode = r_showTris.GetInteger();
  // Without the queries there are no results to colour, so the occlusion display needs both
  // settings. It can run on its own with the wireframe mode at 0.
  const bool occlusions = r_showOcclusions.GetBool() && r_useOcclusionQueries.GetBool();
  // As in the other displays, the early return comes before any GL state is changed, so
  // RB_EndDebugDisplay has to follow only once past this point.
  if (mode == 0 && !occlusions) return;
  const float* tris = R_FrameSettings().trisColor;
  const kyVec4 color(tris[0], tris[1], tris[2], tris[3]);
  glActiveTable.glDisable(GL_STENCIL_TEST);
  SolidColorBindings(color);
  int stateBits = GLSTATE_POLYMODE_LINE;
  // Blending is added only for a translucent colour; an opaque one is written straight over the
  // picture.
  if (color.w < 1.0f) stateBits |= GLSTATE_SRCBLEND_SRC_ALPHA | GLSTATE_DSTBLEND_ONE_MINUS_SRC_ALPHA;
  if (mode != 0) {
    int cullType;
    WireframeMode(mode, cullType);
    RB_DrawSurfsWithFunction(surfaces, count, DrawWithProgram, Trivial(), stateBits, cullType);
  }
  if (occlusions) ShowOcclusions(surfaces, count, stateBits);
  RB_EndDebugDisplay();
}

void RB_ShowBatchSize(drawSurf_t** surfaces, int count) {
  const int mode = r_showBatchSize.GetInteger();
  if (mode == 0) return;
  glActiveTable.glDisable(GL_STENCIL_TEST);
  SolidColorBindings(colorWhite);
  int cullType;
  WireframeMode(mode, cullType);
  RB_DrawSurfsWithFunction(surfaces, count, BatchSizeColor, Trivial(),
                           GLSTATE_POLYMODE_LINE | GLSTATE_VERTEX_PROGRAM | GLSTATE_FRAGMENT_PROGRAM, cullType);
  RB_EndDebugDisplay();
}

void RB_ShowBatches(drawSurf_t** surfaces, int count) {
  if (!r_showBatches.GetBool()) return;
  glActiveTable.glDisable(GL_STENCIL_TEST);
  SolidColorBindings(colorWhite);
  RB_DrawSurfsWithFunction(surfaces, count, BatchColor, Trivial(), GLSTATE_ALPHAMASK, CT_FRONT_SIDED);
  RB_EndDebugDisplay();
}

void RB_ShowDrawOrder(drawSurf_t** surfaces, int count) {
  // Stored before the test because DrawOrderColor reads the limit from the file scope during the
  // walk.
  drawOrderLimit = r_showDrawOrder.GetInteger();
  if (drawOrderLimit == 0) return;
  glActiveTable.glDisable(GL_STENCIL_TEST);
  SolidColorBindings(colorWhite);
  RB_DrawSurfsWithFunction(surfaces, count, DrawOrderColor, Trivial(), GLSTATE_ALPHAMASK, CT_FRONT_SIDED);
  RB_EndDebugDisplay();
}

void RB_ShowVertexColor(drawSurf_t** surfaces, int count) {
  if (!r_showVertexColor.GetBool()) return;
  mapBinding.SetImage(imageManager ? imageManager->whiteImage : nullptr);
  SetColorBinding(diffuseColor, colorWhite);
  // The vertex colour is taken unchanged, times 1 plus 0, over a white map and a white diffuse
  // colour.
  colorModulate.SetVector(1, 1, 1, 1);
  colorAdd.SetVector(0, 0, 0, 0);
  RB_DrawSurfsWithFunction(surfaces, count, DrawWithProgram, Trivial(), 0, CT_FRONT_SIDED);
  RB_EndDebugDisplay();
}

void RB_ShowTexelDensity(drawSurf_t** surfaces, int count) {
  if (!r_showTexelDensity.GetBool()) return;
  RB_DrawSurfsWithFunction(surfaces, count, TexelDensity, DebugProgram("debugTools/showTexelDensity"), 0,
                           CT_FRONT_SIDED);
  RB_EndDebugDisplay();
}

void RB_ShowTangentSpace(drawSurf_t** surfaces, int count) {
  const int m = r_showTangentSpace.GetInteger();
  if (m == 0) return;
  glActiveTable.glDisable(GL_STENCIL_TEST);
  // Mode 1 puts 0.5 in green, mode 2 in blue and any other nonzero mode in red.
  diffuseColor.SetVector(m != 1 && m != 2 ? 0.5f : 0.0f, m == 1 ? 0.5f : 0.0f, m == 2 ? 0.5f : 0.0f, 0.0f);
  RB_DrawSurfsWithFunction(surfaces, count, DrawWithProgram, DebugProgram("debugTools/showTangentSpace"),
                           GLSTATE_SRCBLEND_SRC_ALPHA | GLSTATE_DSTBLEND_ONE_MINUS_SRC_ALPHA | GLSTATE_ALPHAMASK,
                           CT_FRONT_SIDED);
  RB_EndDebugDisplay();
}

void RB_ShowSilhouette(drawSurf_t** surfaces, int count) {
  if (!r_showSilhouette.GetBool()) return;
  const glTable_t& gl = glActiveTable;
  const viewDef_t* view = rbState.drawnView;
  gl.glDisable(GL_STENCIL_TEST);
  gl.glDisable(GL_DEPTH_TEST);
  // All triangle edges are first drawn in black, from both sides and without a depth test, as the
  // ground for the red silhouette lines added below.
  SolidColorBindings(kyVec4(0, 0, 0, 0));
  RB_DrawSurfsWithFunction(surfaces, count, DrawWithProgram, Trivial(),
                           GLSTATE_POLYMODE_LINE | GLSTATE_VERTEX_PROGRAM | GLSTATE_FRAGMENT_PROGRAM, CT_TWO_SIDED);
  if (view) {
    // Where the shadow volumes' sides leave the caps: an edge between two cap vertexes (even
    // indexes) of a triangle that reaches one projected vertex (odd).
    RB_DebugWorldSpace();
    // Additive blending makes repeated edges brighter: one line adds half red, and a second on the
    // same pixels brings it to full red.
    GL_State(GLSTATE_SRCBLEND_ONE | GLSTATE_DSTBLEND_ONE | GLSTATE_DEPTHFUNC_ALWAYS);
    gl.glColor3f(0.5f, 0.0f, 0.0f);
    gl.glBegin(GL_LINES);
    for (const viewLight_t* vl = view->viewLights; vl; vl = vl->next) {
      for (const drawSurf_t* chain : {vl->shadows, vl->directShadows}) {
        for (const drawSurf_t* s = chain; s; s = s->nextOnLight) {
          const triSurface_t* tri = s->geo;
          // The edges are read from vertexes and indexes in main memory, so a shadow that exists
          // only in the vertex cache can't be shown.
          if (!tri || !tri->shadowVerts || !tri->indexes) continue;
          for (int j = 0; j + 2 < tri->numIndexes; j += 3) {
            const int i1 = tri->indexes[j], i2 = tri->indexes[j + 1], i3 = tri->indexes[j + 2];
            // The sum counts the odd indexes. Triangle 4, 6, 7 has one and draws the edge from 4
            // to 6; triangle 4, 7, 9 has two and is passed over.
            if (((i1 & 1) + (i2 & 1) + (i3 & 1)) != 1) continue;
            int a, b;
            if (!(i1 & 1) && !(i2 & 1)) {
              a = i1, b = i2;
            } else if (!(i1 & 1) && !(i3 & 1)) {
              a = i1, b = i3;
            } else {
              continue;
            }
            gl.glVertex3fv(tri->shadowVerts[a].position.ToFloatPtr());
            gl.glVertex3fv(tri->shadowVerts[b].position.ToFloatPtr());
          }
        }
      }
    }
    gl.glEnd();
  }
  RB_EndDebugDisplay();
}

void RB_ShowSurfaceAllocated(drawSurf_t** surfaces, int count) {
  // Kept at file scope for the SurfaceAllocated callback, which reads it once for each surface.
  allocatedMode = r_showSurfaceAllocated.GetInteger();
  if (allocatedMode == 0) return;
  PolygonOffsetLines();
  SolidColorBindings(colorWhite);
  RB_DrawSurfsWithFunction(surfaces, count, SurfaceAllocated, Trivial(), GLSTATE_POLYMODE_LINE, CT_FRONT_SIDED);
  RB_EndDebugDisplay();
}

void RB_ShowModelTypes(drawSurf_t** surfaces, int count) {
  if (!r_showModelTypes.GetBool()) return;
  PolygonOffsetLines();
  SolidColorBindings(colorWhite);
  RB_DrawSurfsWithFunction(surfaces, count, ModelTypeColor, Trivial(), GLSTATE_POLYMODE_LINE, CT_FRONT_SIDED);
  RB_EndDebugDisplay();
}

void RB_ShowIntensity() {
  if (!r_showIntensity.GetBool()) return;
  const viewDef_t* view = rbState.drawnView;
  if (!view) return;
  // This path leaves the work to a material drawn over the whole view. The one below reads the
  // picture back, recolours it on the CPU and draws it again, which stalls until the GPU has
  // finished.
  if (r_useVisDebugARBPrograms.GetBool()) {
    RB_DrawFullScreenMaterial(R_FindMaterial("debugMaterials/show_intensity", true), 0xffffffffu);
    RB_EndDebugDisplay();
    return;
  }
  const glTable_t& gl = glActiveTable;
  const kyScreenRect& vp = view->viewport;
  // The viewport rectangle includes its last row and column, hence the + 1. An empty one must be
  // turned away before the buffer is sized from it.
  const int w = vp.x2 - vp.x1 + 1, h = vp.y2 - vp.y1 + 1;
  if (w < 1 || h < 1) return;
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  gl.glReadPixels(vp.x1, vp.y1, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  for (size_t i = 0; i < pixels.size(); i += 4) {
    uint8_t* p = &pixels[i];
    // The intensity is the largest of the three channels. It has to be found before
    // R_IntensityColor overwrites the same bytes, and the alpha byte is left as it was read.
    int m = p[0] > p[1] ? p[0] : p[1];
    m = p[2] > m ? p[2] : m;
    R_IntensityColor(m, p);
  }
  RB_DrawPixelsAtViewCorner(w, h, GL_RGBA, pixels.data(), 0.0f);
  RB_EndDebugDisplay();
}

// Rewrites the view's surface list and light chains in place, so it has to run before the view is
// drawn. Afterwards the view holds only surfaces to be drawn with the overdraw material.
void RB_ApplyOverdrawMaterial() {
  const int mode = r_showOverDraw.GetInteger();
  viewDef_t* view = const_cast<viewDef_t*>(rbState.drawnView);
  if (mode == 0 || !view) return;
  const kyMaterial* material = R_FindMaterial("textures/common/overdrawtest", false);
  if (!material) return;
  // The interactions are counted first because the new list is allocated once, at its full size.
  int interactions = 0;
  for (viewLight_t* vl = view->viewLights; vl; vl = vl->next) {
    for (drawSurf_t* chain : {vl->interactions, vl->directInteractions}) {
      for (drawSurf_t* s = chain; s; s = s->nextOnLight) interactions++;
    }
  }
  const int total = view->surfCount + interactions;
  // The list comes from frame memory and is not freed here. If the allocation fails, the function
  // returns before the view has been touched.
  drawSurf_t** list = static_cast<drawSurf_t**>(
      R_FrameAlloc(total * static_cast<int>(sizeof(drawSurf_t*)), "renderer/tr_rendertools.cpp", __LINE__));
  if (!list) return;
  for (int i = 0; i < view->surfCount; i++) {
    list[i] = view->surfList[i];
    // Surfaces without a material keep none; only an existing material is replaced.
    if (list[i]->material) list[i]->material = material;
  }
  int n = view->surfCount;
  for (viewLight_t* vl = view->viewLights; vl; vl = vl->next) {
    // Pointers to the chain heads are used so that each head can be cleared after its surfaces are
    // listed. With empty chains the lights have no interactions left to draw, and the surfaces are
    // drawn only through the list.
    for (drawSurf_t** chain : {&vl->interactions, &vl->directInteractions}) {
      for (drawSurf_t* s = *chain; s; s = s->nextOnLight) {
        s->material = material;
        list[n++] = s;
      }
      *chain = nullptr;
    }
  }
  // With 100 surfaces and 40 interactions, mode 1 keeps the first 100, mode 2 the 40 that follow
  // them and any other mode all 140.
  switch (mode) {
    case 1:
      view->surfList = list;
      break;
    case 2:
      // The start of the interactions is computed from the old surfCount, so this must come before
      // the count is overwritten.
      view->surfList = list + view->surfCount;
      view->surfCount = interactions;
      break;
    default:
      view->surfList = list;
      view->surfCount = total;
      break;
  }
}

namespace {

// The average lengths of the geometry's two texture-space vectors (position along s and along t)
// over its triangles whose texture area is not nil.
void TextureSpaceLengths(const triSurface_t* tri, float& s, float& t) {
  s = t = 0.0f;
  int n = 0;
  // Missing vertexes or indexes end the loop before it starts, and both lengths are then returned
  // as zero.
  for (int i = 0; tri->verts && tri->indexes && i + 2 < tri->numIndexes; i += 3) {
    const kyDrawVert& a = tri->verts[tri->indexes[i]];
    const kyDrawVert& b = tri->verts[tri->indexes[i + 1]];
    const kyDrawVert& c = tri->verts[tri->indexes[i + 2]];
    // The second texture coordinate is stored in steps of 1 / 4096, so a stored 4096 is one full
    // repeat.
    const float d0s = b.GetTexCoordS() - a.GetTexCoordS(), d0t = (b.texCoord[1] - a.texCoord[1]) / 4096.0f;
    const float d1s = c.GetTexCoordS() - a.GetTexCoordS(), d1t = (c.texCoord[1] - a.texCoord[1]) / 4096.0f;
    const float area = d1t * d0s - d0t * d1s;
    // The two vectors below are divided by this area, so triangles whose texture mapping collapses
    // to a line or point are left out of the average.
    if (std::fabs(area) < 1.1920929e-7f) continue;
    // Solves for the change of position per unit of s, and the next line does the same for t. A
    // right triangle with 64 unit sides mapped from 0 to 1 along both has area 1 and gives 64 for
    // each.
    s += ((d1t * (b.position - a.position) - d0t * (c.position - a.position)) / area).Length();
    t += ((d0s * (c.position - a.position) - d1s * (b.position - a.position)) / area).Length();
    n++;
  }
  if (n > 0) {
    s /= static_cast<float>(n);
    t /= static_cast<float>(n);
  }
}

}  // namespace

void RB_ShowSurfaceInfo(drawSurf_t** surfaces, int count) {
  const int m = r_showSurfaceInfo.GetInteger();
  const viewDef_t* primary = renderSystemLocal.GetPrimaryView();
  if (m == 0 || !primary || !primary->renderWorld) return;
  kyRenderWorldLocal* world = primary->renderWorld;
  const renderView_t& rv = primary->renderView;
  const kyVec3 origin(rv.origin[0], rv.origin[1], rv.origin[2]);
  const kyMat3 axis(rv.axis[0][0], rv.axis[0][1], rv.axis[0][2], rv.axis[1][0], rv.axis[1][1], rv.axis[1][2],
                    rv.axis[2][0], rv.axis[2][1], rv.axis[2][2]);
  const kyVec3 &forward = axis[0], &left = axis[1], &up = axis[2];
  // The trace starts 32 units ahead of the eye and ends 1000 units further on.
  const kyVec3 start = origin + forward * 32.0f;
  renderTrace_t hit;
  memset(&hit, 0, sizeof(hit));
  // A fraction of 1 means the trace ran its full length without a hit. A hit without geometry is
  // refused too, since everything below reads it.
  if (!world->Trace(hit, start, start + forward * 1000.0f, 0.0f, false) || hit.fraction >= 1.0f || !hit.geometry) return;
  const glTable_t& gl = glActiveTable;

  // The surface hit in wireframe: the view's own draw surface of that geometry, else the geometry in
  // world space.
  PolygonOffsetLines();
  mapBinding.SetImage(imageManager ? imageManager->whiteImage : nullptr);
  SetColorBinding(diffuseColor, colorWhite);
  SetColorBinding(colorAdd, colorWhite);
  colorModulate.SetVector(0, 0, 0, 0);
  const drawSurf_t* matched = nullptr;
  // The first draw surface sharing the geometry pointer is used, and the walker is given a list of
  // just that one so its own matrix and depth hack apply.
  for (int i = 0; i < count && !matched; i++) {
    if (surfaces[i]->geo == hit.geometry) {
      matched = surfaces[i];
      RB_DrawSurfsWithFunction(surfaces + i, 1, DrawWithProgram, Trivial(), GLSTATE_POLYMODE_LINE, CT_FRONT_SIDED);
    }
  }
  if (!matched) {
    RB_DebugWorldSpace();
    RB_DrawGeometryWithProgram(hit.geometry, Trivial(), GLSTATE_POLYMODE_LINE, CT_FRONT_SIDED);
  }

  // The anchor of the text lies 288 units ahead and is lowered with the view height: 480 gives 72
  // - 192 = -120 units along up. The other lines are placed in steps of 12 from here.
  const kyVec3 a = origin + forward * 288.0f + up * (72.0f - 0.4f * static_cast<float>(rv.height));
  const kyVec4 red(1, 0, 0, 1), cyan(0, 1, 1, 1);
  const kyMaterial* material = hit.material;
  const kyRenderModel* model = hit.entity ? hit.entity->model : nullptr;
  // The world axis is the view's own, so the text faces the viewer.
  world->DrawText(model ? model->Name() : "", a + up * 12.0f, 0.35f, red, axis, 1, 0);
  char text[512];
  snprintf(text, sizeof(text), "%s : vtx %d : idx %d", material ? material->GetName() : "", hit.geometry->numVerts,
           hit.geometry->numIndexes);
  world->DrawText(text, a, 0.35f, cyan, axis, 1, 0);
  if (hit.entityDef) {
    kyStr areas = "areas:";
    char part[64];
    // An entity may stand in several areas, and the owner chain links all its references. The
    // result reads like "areas:3:7:".
    for (const areaLink* ref = hit.entityDef->areaRefs; ref; ref = ref->ownerChain) {
      if (!ref->area) continue;
      snprintf(part, sizeof(part), "%d:", ref->area->areaNum);
      areas += part;
    }
    const int flags = hit.entityDef->record.flags;
    const int materialFlags = material ? material->GetMaterialFlags() : 0;
    // Each flag is reduced to 0 or 1 before printing. A surface without a material prints zeros
    // for the last two.
    snprintf(part, sizeof(part), " nss %d ns %d mnss %d mns %d", flags & 1, (flags >> 1) & 1,
             (materialFlags & 0x10) ? 1 : 0, (materialFlags & 0x4) ? 1 : 0);
    areas += part;
    world->DrawText(areas.c_str(), a - up * 12.0f, 0.35f, cyan, axis, 1, 0);
  }
  if (material) {
    snprintf(text, sizeof(text), "%s (%d)", material->GetFileName(), material->GetLineNum());
    world->DrawText(text, a - up * 24.0f, 0.35f, cyan, axis, 1, 0);
  }
  int programLines = 0;
  if (m == 2 && material) {
    for (int k = 0; k < material->GetNumStages(); k++) {
      const materialStage* stage = material->GetStage(k);
      if (!stage || !stage->renderProgram) continue;
      snprintf(text, sizeof(text), "(%d) %s", k, stage->renderProgram->GetName());
      // Stage 0 is placed 36 units below the anchor, just under the file name at 24.
      world->DrawText(text, a - up * (12.0f * static_cast<float>(k + 3)), 0.35f, cyan, axis, 1, 0);
      programLines++;
    }
  }
  // The figures need the draw surface's material and not only the traced one, so nothing is
  // printed when no surface in the list matched. They go to the console rather than the screen.
  if (m == 3 && matched && matched->material) {
    float s, t;
    TextureSpaceLengths(hit.geometry, s, t);
    const kyMaterial* mm = matched->material;
    for (int k = 0; k < mm->GetNumStages(); k++) {
      for (int i = 0; i < mm->GetNumStageImages(k); i++) {
        const kyImage* image = mm->GetStageImage(k, i);
        if (!image) continue;
        const float w = static_cast<float>(image->uploadWidth), h = static_cast<float>(image->uploadHeight);
        // The tests on w and h keep an image with no uploaded size from causing a division by
        // zero; zeros are printed in its place.
        common->Printf("img %s %f %f\nratio %f %f\ncorrect for width %f %f\ncorrect for height %f %f\n",
                       image->GetName(), t, s, w > 0 ? t / w : 0.0f, h > 0 ? s / h : 0.0f, t, w > 0 ? h * t / w : 0.0f,
                       h > 0 ? w * s / h : 0.0f, s);
      }
    }
  }

  // The panel behind the texts darkens what it covers.
  const int n = 4 + programLines;
  gl.glDisable(GL_DEPTH_TEST);
  // The scissor still holds the rectangle of a surface drawn earlier and would clip the panel. It
  // is switched on again once the panel is drawn.
  gl.glDisable(GL_SCISSOR_TEST);
  RB_DebugWorldSpace();
  // The blend multiplies what is already there by the panel colour, so the picture behind is
  // reduced to a quarter of its brightness.
  GL_State(GLSTATE_SRCBLEND_ZERO | GLSTATE_DSTBLEND_SRC_COLOR);
  gl.glColor3f(0.25f, 0.25f, 0.25f);
  // The panel grows by 12 units with each program line. With none, n = 4 puts the bottom at -32,
  // just below the file name at -24; with two it is at -56.
  const float bottom = static_cast<float>(n - 2) * -12.0f - 8.0f;
  const kyVec3 corners[4] = {a - left * 272.0f + up * 24.0f, a - left * 272.0f + up * bottom, a + left * 272.0f + up * bottom,
                             a + left * 272.0f + up * 24.0f};
  gl.glBegin(GL_QUADS);
  for (const kyVec3& c : corners) gl.glVertex3fv(c.ToFloatPtr());
  gl.glEnd();
  gl.glEnable(GL_SCISSOR_TEST);
  RB_EndDebugDisplay();
}
