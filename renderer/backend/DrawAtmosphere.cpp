// The atmosphere over a view: every lit opaque surface drawn once more with the atmosphere's
// material, a stencil test keeping overlapping surfaces from taking it twice; or the whole screen
// drawn once with the post-process material fed with the fog's depth range.
#include "renderer/backend/DrawAtmosphere.h"

#include <GL/gl.h>

#include <vector>

#include "corelib/host/CVar.h"
#include "corelib/host/GLTable.h"
#include "framework/decls/types/DeclSkin.h"
#include "renderer/Material.h"
#include "renderer/backend/BindingRef.h"
#include "renderer/backend/DebugTools.h"
#include "renderer/backend/DrawStages.h"
#include "renderer/backend/DrawView.h"
#include "renderer/backend/GLState.h"
#include "renderer/frontend/ViewRecords.h"
#include "renderer/programs/DeclRenderProgram.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/trisurf/TriSurface.h"

// Both entry points check the variables and the view, then give SurfacePass a closure that yields
// surfaces from an array or from a light chain, so the filter, the stencil set-up and the draw
// exist once. SurfacePass evaluates the atmosphere material's registers a single time and uses
// them for all surfaces. The post-process route visits no surface: it fills the fogDepths binding
// and hands over to RB_DrawFullScreenMaterial. The view driver calls the array form, and the
// primary light pass calls the chain form.
kyCVar r_noDoubleAtmosphere("r_noDoubleAtmosphere", "1", CVF_RENDERER | CVF_STATIC | CVF_ARCHIVE,
                            "Uses the stencil buffer to avoid atmosphere-ing");
// Also read in DrawPasses.cpp, where it makes the driver copy the depth buffer.
extern kyCVar r_AtmospherePostprocess;

atmosphereCounters_t rbAtmosphereCounters;

namespace {

// Start, end, scale and bias of the fog range. RB_DrawPrimaryLightPass may zero the binding of
// this name while it lights, and restores it before it calls in here.
const kyBindingRef fogDepths("fogDepths");

// Whether a stage draws through a lit interaction program (the implicit depth stage does not).
bool HasLitStage(const kyMaterial* m) {
  for (int i = 0; i < m->GetNumStages(); i++) {
    const zuDeclRenderProgram* program = m->GetStage(i)->renderProgram;
    if (program && program->IsLit()) return true;
  }
  return false;
}

// MF_FORCEATMOSPHERE overrides the sort, coverage and lit-stage tests but not MF_NOAMBIENT: a
// translucent material with the force flag is drawn, and one with both flags is not.
bool Skipped(const drawSurf_t* s) {
  const kyMaterial* m = s->material;
  if (!m || !s->geo) return true;
  if (!m->TestMaterialFlag(MF_FORCEATMOSPHERE) &&
      (m->GetSort() == SS_SUBVIEW || m->coverage == MC_TRANSLUCENT || !HasLitStage(m))) {
    return true;
  }
  return m->TestMaterialFlag(MF_NOAMBIENT);
}

// The surface pass over the surfaces next() hands out until it gives null.
template <typename Next>
void SurfacePass(const viewDef_t* view, Next next) {
  const kyMaterial* material = view->atmosphere->atmosphereMaterial;
  if (material && view->renderView.globalSkin) {
    // The view's global skin may replace the material, also with null, which ends the pass before
    // any GL state is touched.
    material = static_cast<const kyMaterial*>(view->renderView.globalSkin->RemapMaterial(material));
  }
  if (!material) return;
  const glTable_t& gl = glActiveTable;
  rbState.activeScissor = view->scissor;
  const kyScreenRect& vp = view->viewport;
  const kyScreenRect& sc = view->scissor;
  gl.glScissor(vp.x1 + sc.x1, vp.y1 + sc.y1, sc.x2 - sc.x1 + 1, sc.y2 - sc.y1 + 1);
  std::vector<float> registers(static_cast<size_t>(material->GetNumRegisters()));
  R_EvaluateExpression(material, registers.data(), nullptr, view->timeSeconds, view->globalShaderParms, nullptr, 0);
  // The material reads the rendered image, so the copy has to be made before the first surface is
  // drawn. The flags keep it from being made twice.
  if (material->TestMaterialFlag(MF_UPDATECURRENTRENDER) && !rbState.surfaceCopied) {
    RB_FillPostProcessBuffers();
    rbState.viewCopied = true;
    rbState.surfaceCopied = true;
  }
  gl.glDisable(GL_STENCIL_TEST);
  const bool once = r_noDoubleAtmosphere.GetBool();
  if (once) {
    // A pixel starts at 128, passes the equal test once and is raised to 129, so a second surface
    // over it fails. The clear obeys the scissor set above and leaves stencil values outside the
    // view alone.
    gl.glClearStencil(128);
    gl.glClear(GL_STENCIL_BUFFER_BIT);
    gl.glEnable(GL_STENCIL_TEST);
    gl.glStencilFunc(GL_EQUAL, 128, 255);
    // Only a fragment that passes the depth test raises the count, so a hidden surface does not
    // use up the pixel's one turn.
    gl.glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
  }
  for (const drawSurf_t* s = next(); s; s = next()) {
    if (Skipped(s)) continue;
    rbAtmosphereCounters.surfaces++;
    rbAtmosphereCounters.triangles += s->geo->numIndexes / 3;
    rbAtmosphereCounters.lastVertexes = s->geo->numVerts;
    RB_DrawMaterialStages(s, material, registers.data(), nullptr);
  }
  if (once) {
    // The stencil test is switched on again below; without this, later draws would still be held
    // to the pixels at 128.
    gl.glStencilFunc(GL_ALWAYS, 128, 255);
    gl.glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  }
  RB_EndPass();
  gl.glEnable(GL_STENCIL_TEST);
}

}  // namespace

// With r_vonoDrawMethod nonzero only the post process can run from here; the surface form is then
// left to RB_DrawAtmosphereList.
void RB_DrawAtmosphere(drawSurf_t** surfaces, int count) {
  const viewDef_t* view = rbState.drawnView;
  if (r_skipAtmosphere.GetBool()) return;
  if (r_vonoDrawMethod.GetInteger() != 0 && !r_AtmospherePostprocess.GetBool()) return;
  if (!view || !view->atmosphere) return;
  if (r_AtmospherePostprocess.GetBool()) {
    const viewAtmosphere_t& a = *view->atmosphere;
    const float range = a.fogEnd - a.fogStart;
    // Makes depth * scale + bias run from 0 at the start to 1 at the end. Start 100 and end 600
    // give scale 0.002 and bias -0.2, so depth 350 maps to 0.5. An empty range gives scale 0
    // instead of a division by zero.
    const float scale = range != 0.0f ? 1.0f / range : 0.0f;
    fogDepths.SetVector(a.fogStart, a.fogEnd, scale, -a.fogStart * scale);
    RB_DrawFullScreenMaterial(R_FindMaterial("atmospheres/postprocess", true), 0xffffffffu);
    return;
  }
  int i = 0;
  SurfacePass(view, [&]() -> const drawSurf_t* { return i < count ? surfaces[i++] : nullptr; });
}

void RB_DrawAtmosphereList(const drawSurf_t* chain) {
  const viewDef_t* view = rbState.drawnView;
  if (r_skipAtmosphere.GetBool() || r_AtmospherePostprocess.GetBool() || !view || !view->atmosphere) return;
  const drawSurf_t* s = chain;
  SurfacePass(view, [&]() -> const drawSurf_t* {
    // Steps on before handing the surface out; at the end of the chain it gives null, which stops
    // the pass.
    const drawSurf_t* current = s;
    if (s) s = s->nextOnLight;
    return current;
  });
}
