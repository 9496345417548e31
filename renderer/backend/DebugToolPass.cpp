// The debug-tool pass: after a 3D view's passes, every display its console variable switches on,
// in one fixed order, over the finished view.
#include <GL/gl.h>

#include "corelib/host/GLTable.h"
#include "renderer/Image.h"
#include "renderer/backend/PerformanceQuery.h"
#include "renderer/backend/DebugDisplays.h"
#include "renderer/backend/DrawPasses.h"
#include "renderer/backend/DrawView.h"
#include "renderer/backend/GLState.h"
#include "renderer/system/FrameSettings.h"
#include "renderer/system/RenderCVars.h"

// Walks a constant table of displays over the view in rbState.drawnView: each row whose test
// answers true is reported by name to an optional observer and then drawn, and the performance
// queries follow the last row. Beside the pass stand helpers that load the world's space, put
// common GL state back and draw a block of pixels near the view's lower left corner. Wherever they
// set the scissor or a matrix in GL they also update rbState's record of it, because later passes
// compare against that record.
extern kyCVar r_showOcclusions;

namespace {

// Null means nobody is told; the pass tests it before each call.
debugDisplayObserver_t displayObserver = nullptr;

// One display of the pass: whether it runs this view, and how it draws.
struct debugDisplay_t {
  // Passed to the observer only; nothing here looks a row up by it.
  const char* name;
  // Asked anew for each view, so a changed variable takes effect at the next view drawn.
  bool (*enabled)();
  void (*draw)(drawSurf_t** surfaces, int count);
};

// For the debug line, text and polygon rows, which have no variable: an empty table draws nothing,
// so they can run in each view.
bool Always() { return true; }

// The lambdas capture nothing, which lets them convert to the plain function pointers of
// debugDisplay_t. The variable named must therefore have static storage.
#define DISPLAY_ON(var) [] { return var.GetBool(); }
#define DISPLAY_NONZERO(var) [] { return var.GetInteger() != 0; }
// For variables that may hold a fraction: 0.5 switches the display on, and so does a negative
// value; exactly 0 is off.
#define DISPLAY_FLOAT_ON(var) [] { return var.GetFloat() != 0.0f; }
// Adapts a display without parameters to the common signature by dropping the surfaces.
#define VIEW_ONLY(fn) [](drawSurf_t**, int) { fn(); }

// Row order is draw order, so moving a row changes which display can cover another. Most rows test
// one variable against zero, but some differ: tris answers to either of two variables, the gamma
// tests need a value above 0, and lightInfo is already on at -1, so only -2 and below switch it
// off.
const debugDisplay_t displays[] = {
    {"lightCount", DISPLAY_NONZERO(r_showLightCount), VIEW_ONLY(RB_ShowLightCount)},
    {"shadowCount", DISPLAY_NONZERO(r_showShadowCount), VIEW_ONLY(RB_ShowShadowCount)},
    {"nodePlanes", DISPLAY_ON(r_showNodePlanes), VIEW_ONLY(RB_ShowNodePlanes)},
    {"texturePolarity", DISPLAY_ON(r_showTexturePolarity), RB_ShowTexturePolarity},
    {"tangentSpace", DISPLAY_NONZERO(r_showTangentSpace), RB_ShowTangentSpace},
    {"vertexColor", DISPLAY_ON(r_showVertexColor), RB_ShowVertexColor},
    {"texelDensity", DISPLAY_ON(r_showTexelDensity), RB_ShowTexelDensity},
    {"batches", DISPLAY_ON(r_showBatches), RB_ShowBatches},
    {"drawOrder", DISPLAY_NONZERO(r_showDrawOrder), RB_ShowDrawOrder},
    {"tris", [] { return r_showTris.GetInteger() != 0 || r_showOcclusions.GetBool(); }, RB_ShowTris},
    {"batchSize", DISPLAY_NONZERO(r_showBatchSize), RB_ShowBatchSize},
    {"parentFrustum", DISPLAY_ON(r_showParentFrustum), VIEW_ONLY(RB_ShowParentFrustum)},
    {"unsmoothedTangents", DISPLAY_ON(r_showUnsmoothedTangents), RB_ShowUnsmoothedTangents},
    {"surfaceInfo", DISPLAY_NONZERO(r_showSurfaceInfo), RB_ShowSurfaceInfo},
    {"modelTypes", DISPLAY_NONZERO(r_showModelTypes), RB_ShowModelTypes},
    {"surfaceAllocated", DISPLAY_NONZERO(r_showSurfaceAllocated), RB_ShowSurfaceAllocated},
    {"instanceInfo", DISPLAY_NONZERO(r_showInstanceInfo), RB_ShowInstanceInfo},
    {"edges", DISPLAY_ON(r_showEdges), RB_ShowEdges},
    {"normals", DISPLAY_FLOAT_ON(r_showNormals), RB_ShowNormals},
    {"facePlanes", DISPLAY_FLOAT_ON(r_showFacePlanes), RB_ShowFacePlanes},
    {"viewEntities", DISPLAY_NONZERO(r_showviewEntities), VIEW_ONLY(RB_ShowViewEntitys)},
    {"lights", DISPLAY_NONZERO(r_showLights), VIEW_ONLY(RB_ShowLights)},
    {"lightInfo", [] { return r_showLightInfo.GetInteger() >= -1; }, VIEW_ONLY(RB_ShowLightInfo)},
    {"textureVectors", DISPLAY_FLOAT_ON(r_showTextureVectors), RB_ShowTextureVectors},
    {"dominantTris", DISPLAY_ON(r_showDominantTri), RB_ShowDominantTris},
    {"testGamma", [] { return r_testGamma.GetFloat() > 0.0f; }, VIEW_ONLY(RB_TestGamma)},
    {"testGammaBias", [] { return r_testGammaBias.GetFloat() > 0.0f; }, VIEW_ONLY(RB_TestGammaBias)},
    {"testImage", [] { return rendererTestImage.load() != nullptr; }, VIEW_ONLY(RB_TestImage)},
    {"portals", DISPLAY_NONZERO(r_showPortals), VIEW_ONLY(RB_ShowPortals)},
    {"atmosLightProjections", DISPLAY_ON(r_showAtmosLightProjections), VIEW_ONLY(RB_ShowAtmosLightProjections)},
    {"vonoTextureSTGrid", DISPLAY_ON(r_showVonoTextureSTGrid), VIEW_ONLY(RB_ShowVonoTextureSTGrid)},
    {"cullSectors", DISPLAY_NONZERO(r_showCullSectors), VIEW_ONLY(RB_ShowCullSectors)},
    {"envBounds", DISPLAY_NONZERO(r_showEnvBounds), VIEW_ONLY(RB_ShowEnvBounds)},
    {"silhouette", DISPLAY_ON(r_showSilhouette), RB_ShowSilhouette},
    {"depth", DISPLAY_ON(r_showDepth), VIEW_ONLY(RB_ShowDepthBuffer)},
    {"intensity", DISPLAY_ON(r_showIntensity), VIEW_ONLY(RB_ShowIntensity)},
    {"debugLines", Always, VIEW_ONLY(RB_DrawDebugLineTable)},
    {"debugText", Always, VIEW_ONLY(RB_DrawDebugTextTable)},
    {"debugPolygons", Always, VIEW_ONLY(RB_DrawDebugPolygonTable)},
    {"traces", DISPLAY_NONZERO(r_showTrace), R_ShowTraces},
    {"textureMemory", DISPLAY_NONZERO(r_showTextureMemory), VIEW_ONLY(RB_ShowTextureMemory)},
    {"frameTimings", DISPLAY_ON(r_showFrameTimings), VIEW_ONLY(RB_ShowFrameTimings)},
    {"ambientLights", [] { return R_FrameSettings().showAmbientLights; }, VIEW_ONLY(RB_ShowAmbientLights)},
    {"indexTreeBounds", DISPLAY_NONZERO(r_showIndexTreeBounds), RB_ShowIndexTreeBounds},
};

}  // namespace

void RB_SetDebugDisplayObserver(debugDisplayObserver_t observer) { displayObserver = observer; }

// Needs a drawn view, which it reads without a test. Recording the world entity as the current
// space keeps rbState in agreement with the matrix just loaded.
void RB_DebugWorldSpace() {
  const viewDef_t* view = rbState.drawnView;
  const glTable_t& gl = glActiveTable;
  gl.glLoadMatrixf(view->worldEntity.modelViewMatrix);
  rbState.currentSpace = &view->worldEntity;
  const kyScreenRect& vp = view->viewport;
  const kyScreenRect& sc = view->scissor;
  // Scissor corners are relative to the viewport and inclusive: with the viewport at x 100 and a
  // scissor from 10 to 19, the GL box starts at 110 and is 19 + 1 - 10 = 10 wide.
  gl.glScissor(vp.x1 + sc.x1, vp.y1 + sc.y1, sc.x2 + 1 - sc.x1, sc.y2 + 1 - sc.y1);
  rbState.activeScissor = sc;
  if (imageManager) imageManager->UnbindCurrentUnit();
}

// Undoes what a display may have changed: depth test, polygon offsets, depth range, state word and
// culling.
void RB_EndDebugDisplay() {
  const glTable_t& gl = glActiveTable;
  gl.glEnable(GL_DEPTH_TEST);
  gl.glDisable(GL_POLYGON_OFFSET_LINE);
  gl.glDisable(GL_POLYGON_OFFSET_FILL);
  gl.glDepthRange(0.0, 1.0);
  GL_State(GLSTATE_DEPTHFUNC_ALWAYS);
  GL_Cull(CT_FRONT_SIDED);
  // No space counts as loaded now, so the next surface has to set its matrix again.
  rbState.currentSpace = nullptr;
}

void RB_DrawPixelsAtViewCorner(int w, int h, unsigned int format, const void* pixels, float offset) {
  const glTable_t& gl = glActiveTable;
  GL_State(GLSTATE_DEPTHFUNC_ALWAYS);
  // GL textures the fragments of glDrawPixels like any others, so a texture left bound would tint
  // the block.
  if (imageManager) imageManager->UnbindCurrentUnit();
  gl.glDisable(GL_STENCIL_TEST);
  // The block may reach beyond the view's scissor, which would otherwise cut it.
  gl.glDisable(GL_SCISSOR_TEST);
  gl.glColor3f(1, 1, 1);
  gl.glMatrixMode(GL_PROJECTION);
  gl.glPushMatrix();
  gl.glLoadIdentity();
  gl.glOrtho(0, 1, 0, 1, -1, 1);
  gl.glMatrixMode(GL_MODELVIEW);
  gl.glPushMatrix();
  gl.glLoadIdentity();
  // GL transforms the raster position when it is set, so both matrices must be loaded first. A
  // position outside the 0 to 1 square is invalid and draws nothing.
  gl.glRasterPos2f(offset, offset);
  gl.glDrawPixels(w, h, format, GL_UNSIGNED_BYTE, pixels);
  gl.glPopMatrix();
  gl.glMatrixMode(GL_PROJECTION);
  gl.glPopMatrix();
  gl.glMatrixMode(GL_MODELVIEW);
  gl.glEnable(GL_SCISSOR_TEST);
  rbState.currentSpace = nullptr;
}

// The view's surfaces go unchanged to each display that takes them. The early return also holds
// back the rows that are otherwise always on and the performance queries.
void RB_DebugToolPass(drawSurf_t** surfaces, int count) {
  const viewDef_t* view = rbState.drawnView;
  if (!view || !view->viewEntitys || (view->renderView.flags & RENDERVIEW_FLAG_NO_DEBUG_TOOLS)) {
    return;
  }
  const glTable_t& gl = glActiveTable;
  GL_State(GLSTATE_DEPTHFUNC_ALWAYS);
  const kyScreenRect& vp = view->viewport;
  const kyScreenRect& sc = view->scissor;
  // The light passes narrow the scissor to single lights; the displays start from the whole view's
  // rectangle again.
  gl.glScissor(vp.x1 + sc.x1, vp.y1 + sc.y1, sc.x2 + 1 - sc.x1, sc.y2 + 1 - sc.y1);
  rbState.activeScissor = sc;
  for (const debugDisplay_t& d : displays) {
    if (!d.enabled()) continue;
    // Told before the draw, so the last name reported is that of the display now running.
    if (displayObserver) displayObserver(d.name);
    d.draw(surfaces, count);
  }
  R_DrawPerformanceQueries();
}
