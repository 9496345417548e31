// Stencil shadow volumes: a light's chain of shadow surfaces counted into the stencil buffer by
// z-pass or z-fail, with two-sided stencil where GL has it, before the light's interactions are
// drawn; and the visible drawings of the volumes for debugging.
#include "renderer/backend/DrawShadows.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <utility>

#include "corelib/geometry/Box.h"
#include "corelib/host/CVar.h"
#include "corelib/host/GLExtTable.h"
#include "corelib/host/GLTable.h"
#include "renderer/RenderSystem.h"
#include "renderer/backend/BindingRef.h"
#include "renderer/backend/DrawPrimitives.h"
#include "renderer/backend/DrawStages.h"
#include "renderer/backend/DrawView.h"
#include "renderer/backend/GLState.h"
#include "renderer/backend/ProgramSelect.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/programs/DeclRenderProgram.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/trisurf/TriSurface.h"
#include "renderer/world/RenderWorldLocal.h"

// Read by no drawing path: shadow-buffer rendering is not part of this renderer.
kyCVar sm_backOffsetFactor("sm_backOffsetFactor", "0", CVF_RENDERER | CVF_FLOAT, "Offet factor for shadow buffer rendering.");
kyCVar sm_backOffsetUnits("sm_backOffsetUnits", "0", CVF_RENDERER | CVF_FLOAT, "Offet units for shadow buffer rendering.");
kyCVar sm_frontOffsetFactor("sm_frontOffsetFactor", "3", CVF_RENDERER | CVF_FLOAT, "Offet factor for shadow buffer rendering.");
kyCVar sm_frontOffsetUnits("sm_frontOffsetUnits", "0", CVF_RENDERER | CVF_FLOAT, "Offet units for shadow buffer rendering.");
kyCVar sm_frontFaces("sm_frontFaces", "0", CVF_RENDERER | CVF_BOOL, "Render front faces as well as back faces.");

// These go straight to glStencilOp, so they hold GL operation enums, not amounts.
extern int stencilIncrOp;
extern int stencilDecrOp;

// Set for each volume before its program is set up, and cleared by the chain after each draw so it
// can't carry over to what is drawn next.
bool rbShadowDither = false;
shadowCapabilities_t shadowCapabilities;
// While true, Caps() hands back shadowCapabilities as it stands; otherwise the fields are worked
// out anew on every call.
bool shadowCapabilitiesOverridden = false;

namespace {

// The shadow cache the vertex pointer was last set to. The end of a chain clears it, because other
// drawing moves that pointer and a later match would be stale.
const vertCache_t* currentShadowCache = nullptr;
const kyBindingRef lightDirection("lightDirection");

const uint32_t SHADOW_STATE_COUNT = 0x81F00;  // depth less, colour, alpha and depth writes masked
const uint32_t SHADOW_STATE_OVERLAY = 0x81120;
const uint32_t SHADOW_STATE_LINES = 0x12000;  // depth always, lines

const shadowCapabilities_t& Caps() {
  if (!shadowCapabilitiesOverridden) {
    // A feature counts as present only when the configuration reports it and its entry point was
    // loaded, so callers can call through the pointer without testing it again.
    shadowCapabilities.twoSidedEXT = glConfig.hasTwoSidedStencil && glExtTable.glActiveStencilFaceEXT;
    shadowCapabilities.separateATI = glConfig.hasSeparateStencilATI && glExtTable.glStencilOpSeparateATI;
    shadowCapabilities.depthBounds = glConfig.hasDepthBoundsTest && glExtTable.glDepthBoundsEXT;
    shadowCapabilities.multisample = glConfig.multisampleSamples > 1;
  }
  return shadowCapabilities;
}

bool TwoSided() {
  const shadowCapabilities_t& c = Caps();
  return r_useTwoSidedStencil.GetBool() && (c.twoSidedEXT || c.separateATI);
}

bool DepthBounds() { return Caps().depthBounds && r_useDepthBoundsTest.GetBool(); }

void Color(float r, float g, float b) { glActiveTable.glColor3f(r, g, b); }

}  // namespace

// Each call is tallied both in the general counters and in their shadow share. One-sided counting
// calls this twice for a volume, so 600 indexes add 1200 to drawIndexes and shadowIndexes, while
// lastIndexes is assigned and stays 600.
void RB_DrawShadowElements(const triSurface_t* tri, int numIndexes) {
  rbDrawCounters.drawElements++;
  rbDrawCounters.drawIndexes += numIndexes;
  rbDrawCounters.drawVertexes += tri->numVerts;
  rbDrawCounters.lastIndexes = numIndexes;
  rbDrawCounters.lastVertexes = tri->numVerts;
  rbDrawCounters.shadowElements++;
  rbDrawCounters.shadowIndexes += numIndexes;
  rbDrawCounters.shadowVertexes += tri->numVerts;
  const int count = r_singleTriangle.GetBool() ? 3 : numIndexes;
  const void* indexes = tri->indexes;
  if (tri->indexCache && r_useIndexBuffers.GetBool()) {
    indexes = vertexCache->Position(tri->indexCache);
    rbDrawCounters.indexesSent += numIndexes;
  } else if (r_useIndexBuffers.GetBool()) {
    vertexCache->UnbindIndex();
  }
  glActiveTable.glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, indexes);
}

// Sets up and draws one volume, relying on the stencil function, polygon offset and depth bounds
// test that RB_DrawShadowVolumeChain switched on. A surface with no geometry or no shadow cache
// draws nothing and leaves the last-draw counters at 0.
void RB_DrawShadowVolume(const drawSurf_t* surf, const zuDeclRenderProgram* program, uint32_t stateBits) {
  rbDrawCounters.lastIndexes = 0;
  rbDrawCounters.lastVertexes = 0;
  const triSurface_t* tri = surf->geo;
  if (!tri || !tri->shadowCache) return;
  const glTable_t& gl = glActiveTable;
  const viewDef_t* view = rbState.drawnView;

  if (tri->shadowCache != currentShadowCache) {
    currentShadowCache = tri->shadowCache;
    gl.glVertexPointer(4, GL_FLOAT, 16, vertexCache->Position(tri->shadowCache));
    // The 32-byte vertex arrays must be set again before the next lit surface.
    rbState.currentVertexCache = nullptr;
  }
  // The old space is left before the new one is set up, and the light callback runs only after
  // that, once for each change of space.
  if (surf->space != rbState.currentSpace) {
    RB_LeaveSpace();
    RB_SetupSpace(surf->space, false);
    RB_LightInteractionCallback(surf);
  }
  // The direction's fourth component carries how far this volume may reach (0: unlimited), which
  // the parallel-light programs extrude to; consecutive volumes of one space share the direction.
  if (const float* d = lightDirection.Vector()) lightDirection.SetVector(d[0], d[1], d[2], surf->shadowLength);
  rbShadowDither = false;
  // Dithering is considered only when multisampled sample coverage isn't in use. It then needs an
  // entity and a low enough fade: 0.9 dithers, 0.95 doesn't.
  if (!(Caps().multisample && r_useSampleCoverage.GetBool())) {
    rbShadowDither = r_useShadowDitherMask.GetBool() && surf->space && surf->space->entityDef && surf->space->fade <= 0.93333334f;
  }
  if (r_useScissor.GetBool() && view && (surf->scissor.x1 != rbState.activeScissor.x1 || surf->scissor.y1 != rbState.activeScissor.y1 ||
                                             surf->scissor.x2 != rbState.activeScissor.x2 || surf->scissor.y2 != rbState.activeScissor.y2)) {
    rbState.activeScissor = surf->scissor;
    const kyScreenRect& vp = view->viewport;
    const kyScreenRect& s = surf->scissor;
    // Scissor rectangles are relative to the viewport and include their last pixel, hence the + 1.
    // With the viewport at x 100, x1 = 10 and x2 = 19 give a start of 110 and a width of 10.
    gl.glScissor(vp.x1 + s.x1, vp.y1 + s.y1, s.x2 + 1 - s.x1, s.y2 + 1 - s.y1);
  }
  const bool twoSided = TwoSided();
  // Both sides are drawn together when one draw counts both faces or when the volume is only being
  // shown. Otherwise this draws the first side, and the GL_Cull further down switches to the
  // other.
  RB_ARB2_SetupProgram(program, static_cast<int>(stateBits), twoSided || r_showShadows.GetBool() ? CT_TWO_SIDED : CT_FRONT_SIDED,
                       tri);
  // The surface's vertexes are the shadow cache: the program set-up may have pointed elsewhere.
  gl.glVertexPointer(4, GL_FLOAT, 16, vertexCache->Position(tri->shadowCache));
  rbState.currentVertexCache = nullptr;

  int numIndexes;
  bool zFail;
  const int external = r_useExternalShadows.GetInteger();
  const bool viewInside = (surf->flags & DSF_VIEW_INSIDE_SHADOW) != 0;
  // Z-pass counts go wrong once the viewer is inside the volume, as its near faces are cut off;
  // z-fail holds there but needs the volume closed. So a viewer outside gets the cheaper draw
  // without caps by z-pass, and one inside gets all indexes by z-fail. Value 0 forces z-fail with
  // all indexes, 2 z-fail without caps. The shorter count also starts at the first index, so cap
  // indexes must lie at the end of the array.
  if (external == 0) {
    numIndexes = tri->numIndexes;
    zFail = true;
  } else if (external == 2) {
    numIndexes = tri->numShadowIndexesNoCaps;
    zFail = true;
  } else if (!viewInside) {
    numIndexes = tri->numShadowIndexesNoCaps;
    zFail = false;
  } else {
    numIndexes = tri->numIndexes;
    zFail = true;
  }
  // Pixels whose stored depth lies outside these limits are skipped, which spares stencil work
  // where the volume can't matter. It has effect only while the chain has the depth bounds test
  // enabled.
  if (DepthBounds()) glExtTable.glDepthBoundsEXT(surf->scissor.zmin, surf->scissor.zmax);

  const int show = r_showShadows.GetInteger();
  // Any non-zero value draws the volume visibly and returns, so nothing is counted into the
  // stencil buffer.
  if (show) {
    if (show == 4 && view && view->renderWorld) {
      const kyVec3 c = tri->bounds.GetCenter();
      // The upper corner less the centre gives the half extents. With an entity, the centre is
      // rotated by the model matrix's axes and moved by its origin; without one, the bounds are
      // used as world coordinates.
      const kyVec3 e = tri->bounds[1] - c;
      if (rbState.currentSpace && rbState.currentSpace->entityDef) {
        const float* m = rbState.currentSpace->modelMatrix;
        const kyMat3 axis(kyVec3(m[0], m[1], m[2]), kyVec3(m[4], m[5], m[6]), kyVec3(m[8], m[9], m[10]));
        const kyVec3 origin(m[12], m[13], m[14]);
        view->renderWorld->DebugBox(kyVec4(1, 1, 1, 1), kyBox(origin + c * axis, e, axis));
      } else {
        view->renderWorld->DebugBox(kyVec4(1, 1, 1, 1), kyBox(c, e, mat3_identity));
      }
    }
    // Mode 3 colours by counting method, green for z-pass and red for z-fail. The other modes
    // colour by how many of the indexes are drawn; the full count is tested first, so it wins when
    // it equals the all-caps count as well.
    if (show == 3) {
      if (!zFail) {
        Color(0.1f, 1.0f, 0.1f);
      } else {
        Color(1.0f, 0.1f, 0.1f);
      }
    } else if (tri->shadowCapBits & 0x40) {
      if (numIndexes == tri->numIndexes) {
        Color(1.0f, 0.1f, 0.1f);
      } else {
        Color(1.0f, 0.4f, 0.1f);
      }
    } else if (numIndexes == tri->numIndexes) {
      Color(0.1f, 1.0f, 0.1f);
    } else if (numIndexes == tri->numShadowIndexesAllCaps) {
      Color(0.1f, 1.0f, 0.6f);
    } else {
      Color(0.6f, 1.0f, 0.1f);
    }
    gl.glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    // The test is off only for this draw, so the visible volume isn't masked by stencil values; it
    // goes back on because the rest of the chain needs it.
    gl.glDisable(GL_STENCIL_TEST);
    RB_DrawShadowElements(tri, numIndexes);
    gl.glEnable(GL_STENCIL_TEST);
    return;
  }

  int incr = stencilIncrOp, decr = stencilDecrOp;
  // Mirroring reverses the winding of every face. One draw handles both faces here, so the
  // operations are exchanged instead of the culling.
  if (view && view->isMirror && twoSided) std::swap(incr, decr);
  if (twoSided) {
    // Back faces (first) and front faces: z-pass counts where the depth test passes, z-fail where
    // it fails.
    const int back[3] = {GL_KEEP, zFail ? incr : GL_KEEP, zFail ? GL_KEEP : decr};
    const int front[3] = {GL_KEEP, zFail ? decr : GL_KEEP, zFail ? GL_KEEP : incr};
    if (Caps().twoSidedEXT) {
      glExtTable.glActiveStencilFaceEXT(GL_BACK);
      gl.glStencilOp(back[0], back[1], back[2]);
      // Front is chosen last and so stays the active face, the one that later plain glStencilOp
      // calls change.
      glExtTable.glActiveStencilFaceEXT(GL_FRONT);
      gl.glStencilOp(front[0], front[1], front[2]);
      gl.glEnable(GL_STENCIL_TEST_TWO_SIDE_EXT);
      RB_DrawShadowElements(tri, numIndexes);
      gl.glDisable(GL_STENCIL_TEST_TWO_SIDE_EXT);
    } else {
      glExtTable.glStencilOpSeparateATI(GL_BACK, back[0], back[1], back[2]);
      glExtTable.glStencilOpSeparateATI(GL_FRONT, front[0], front[1], front[2]);
      RB_DrawShadowElements(tri, numIndexes);
    }
    return;
  }
  // One side at a time; GL_Cull swaps the faces of a mirrored view itself.
  if (zFail) {
    gl.glStencilOp(GL_KEEP, stencilIncrOp, GL_KEEP);
  } else {
    gl.glStencilOp(GL_KEEP, GL_KEEP, stencilDecrOp);
  }
  RB_DrawShadowElements(tri, numIndexes);
  // Draws the faces the first draw left out, with the opposite operation, so the two cancel
  // wherever the depth test treats both sides alike. Both draws must use the same index count.
  GL_Cull(CT_BACK_SIDED);
  if (zFail) {
    gl.glStencilOp(GL_KEEP, stencilDecrOp, GL_KEEP);
  } else {
    gl.glStencilOp(GL_KEEP, GL_KEEP, stencilIncrOp);
  }
  RB_DrawShadowElements(tri, numIndexes);
}

// Runs a light's volumes between a counting set-up and a restore that readies the stencil test for
// the lit passes. With shadows off or an empty chain it returns before touching any GL state.
void RB_DrawShadowVolumeChain(const drawSurf_t* chain, const zuDeclRenderProgram* program,
                              const zuDeclRenderProgram* alternate, bool /*primary*/, float polygonFactor,
                              float polygonUnits) {
  if (!r_shadows.GetBool() || !chain) return;
  // r_shadowPass 0 draws every volume; 1 the near pass, the volumes the view may be inside of
  // (counted with their caps); 2 the far pass, all the others.
  const int pass = r_shadowPass.GetInteger();
  const glTable_t& gl = glActiveTable;
  const int show = r_showShadows.GetInteger();
  const uint32_t state = show == 0 ? SHADOW_STATE_COUNT : (show == 2 ? SHADOW_STATE_OVERLAY : SHADOW_STATE_LINES);
  const bool offset = polygonFactor != 0.0f || polygonUnits != 0.0f;
  if (offset) {
    // The units are negated on the way to GL: a factor of 1 and units of 2 become
    // glPolygonOffset(1, -2).
    gl.glPolygonOffset(polygonFactor, -polygonUnits);
    gl.glEnable(GL_POLYGON_OFFSET_FILL);
  }
  // Every fragment passes the stencil test while counting, so the depth test alone decides which
  // operation applies.
  gl.glStencilFunc(GL_ALWAYS, 1, 255);
  if (DepthBounds()) gl.glEnable(GL_DEPTH_BOUNDS_TEST_EXT);
  // The shadow cache supplies positions only, so no other vertex attribute is asked for.
  GL_SetVertexAttribMask(0);
  for (const drawSurf_t* s = chain; s; s = s->nextOnLight) {
    const bool near = (s->flags & DSF_VIEW_INSIDE_SHADOW) != 0;
    if ((pass == 1 && !near) || (pass == 2 && near)) continue;
    const bool alt = s->geo && (s->geo->surfaceFlags & 0x01);
    // Surfaces with flag 0x01 take the alternate program, or the ordinary one when the caller gave
    // no alternate.
    RB_DrawShadowVolume(s, alt && alternate ? alternate : program, state);
    rbShadowDither = false;
  }
  // The lit passes that follow read the direction without a length.
  if (const float* d = lightDirection.Vector()) lightDirection.SetVector(d[0], d[1], d[2], 0.0f);
  if (offset) gl.glDisable(GL_POLYGON_OFFSET_FILL);
  if (DepthBounds()) gl.glDisable(GL_DEPTH_BOUNDS_TEST_EXT);
  // GL compares the reference with the stored value, so this passes where 128 >= stencil: 128 is
  // drawn as lit and 129, one volume deep, is rejected. The keep operations set below stop the lit
  // passes from altering the counts.
  gl.glStencilFunc(GL_GEQUAL, 128, 255);
  // Two-sided stencil keeps separate operations for each face, so both have to be reset; the EXT
  // path again ends with front active.
  if (r_useTwoSidedStencil.GetBool() && Caps().twoSidedEXT) {
    glExtTable.glActiveStencilFaceEXT(GL_BACK);
    gl.glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glExtTable.glActiveStencilFaceEXT(GL_FRONT);
    gl.glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  } else if (r_useTwoSidedStencil.GetBool() && Caps().separateATI) {
    glExtTable.glStencilOpSeparateATI(GL_FRONT, GL_KEEP, GL_KEEP, GL_KEEP);
    glExtTable.glStencilOpSeparateATI(GL_BACK, GL_KEEP, GL_KEEP, GL_KEEP);
  } else {
    gl.glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  }
  RB_LeaveSpace();
  // The vertex pointer and program still belong to the last volume. Forgetting the cached cache,
  // program and material forces the next surface to set up its own rather than match old values.
  currentShadowCache = nullptr;
  rbState.currentVertexCache = nullptr;
  rbState.lastProgram = nullptr;
  rbState.lastMaterial = nullptr;
}

// The light matters only when it is parallel and r_useShadowFastParallel is on: it then gets
// "shadowParallel", or "shadowParallelNotInfinite" with r_useShadowInfinite off. All other cases,
// a null light included, get "shadow" or "shadowParallelProject" by that same cvar.
const zuDeclRenderProgram* RB_ShadowProgram(const viewLight_t* light) {
  const bool parallel = light && light->lightDef && (light->lightDef->record.flags & LIGHTFLAG_PARALLEL);
  const char* name = r_useShadowInfinite.GetBool() ? "shadow" : "shadowParallelProject";
  if (parallel && r_useShadowFastParallel.GetBool()) {
    name = r_useShadowInfinite.GetBool() ? "shadowParallel" : "shadowParallelNotInfinite";
  }
  return R_FindRenderProgram(name);
}

const zuDeclRenderProgram* RB_ShadowInvariantProgram() { return R_FindRenderProgram("shadow_invariant"); }
