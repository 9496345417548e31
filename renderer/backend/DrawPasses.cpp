// The pass driver of a view and the passes over its surfaces and lights.
#include "renderer/backend/DrawPasses.h"
#include "renderer/backend/QueryTimers.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "corelib/host/CVar.h"
#include "corelib/host/Common.h"
#include "corelib/host/GLExtTable.h"
#include "corelib/host/GLTable.h"
#include "corelib/util/Timer.h"
#include "renderer/Image.h"
#include "renderer/Material.h"
#include "renderer/RenderSystem.h"
#include "renderer/backend/BindingRef.h"
#include "renderer/backend/DebugTools.h"
#include "renderer/backend/DrawAtmosphere.h"
#include "renderer/backend/DrawFogLights.h"
#include "renderer/backend/DrawShadows.h"
#include "renderer/backend/DrawStages.h"
#include "renderer/backend/DrawView.h"
#include "renderer/backend/GLState.h"
#include "renderer/backend/ProgramSelect.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/backend/ViewBindings.h"
#include "renderer/frontend/RenderMatrix.h"
#include "renderer/programs/DeclRenderBinding.h"
#include "renderer/programs/DeclRenderProgram.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/trisurf/TriSurface.h"
#include "renderer/world/RenderWorldLocal.h"

// Draws a whole view in a fixed order: set-up and clear, depth, lights, sorted materials with fog
// and atmosphere between them, post process, debug displays. RB_DrawViewPasses drives it, and the
// passes communicate through rbState: the drawn view, the current light, the program selection
// flags and the notes on which screen copies are fresh. The sorted passes share one ascending
// surface list, each going on where the last one stopped. Stage times add up in rbStageMsec until
// RB_PrintBackEndSpeeds prints and clears them.
kyCVar r_depthFill("r_depthFill", "0", CVF_RENDERER | CVF_STATIC, "Enable depth only pass");
kyCVar r_skipShadowViewsBackend("r_skipShadowViewsBackend", "0", CVF_RENDERER | CVF_BOOL | CVF_STATIC,
                                "Skip the rendering but all other setup is done.");
kyCVar r_AtmospherePostprocess("r_AtmospherePostprocess", "0", CVF_RENDERER | CVF_INTEGER | CVF_ARCHIVE | CVF_STATIC,
                               "Use post processing pass for atmosphere");

extern kyCVar r_depthFillNoColour;
extern kyCVar r_depthFillCutoff;
extern kyCVar r_multiSamples;

// Milliseconds added up over all views since the last print, indexed by stage.
float rbStageMsec[BES_NUM_STAGES];

namespace {

const kyBindingRef lightFalloffMap("lightFalloffMap");
const kyBindingRef fogDepths("fogDepths");
const kyBindingRef diffuseColor("diffuseColor");

// A bit of a light record's flags; r_skipAtmosInteractions leaves out the lights that carry it.
enum : uint8_t { LIGHT_PRIMARY = 0x10 };

bool HasWorld(const viewDef_t* view) { return view->renderWorld != nullptr; }

void StencilAlways(int reference) {
  glActiveTable.glStencilFunc(GL_ALWAYS, reference, 255);
}

// The flag mirrors the GL switch, so both are changed together and a repeated call costs no GL
// call.
void SampleCoverageOff() {
  if (rbState.sampleCoverage) {
    glActiveTable.glDisable(GL_SAMPLE_COVERAGE_ARB);
    rbState.sampleCoverage = false;
  }
}

const kyMaterial* LightMaterial(const viewLight_t* light) {
  return light->lightDef ? light->lightDef->lightMaterial : nullptr;
}

// These lights are drawn by RB_DrawFogAndBlendLights and must be kept out of the interaction
// passes.
bool FogOrBlendLight(const kyMaterial* material) {
  return material && (material->fogLight || material->blendLight);
}

// Each surface brings its own material and registers; the callback supplies what depends on the
// light.
void DrawChain(const drawSurf_t* chain, surfaceCallback_t callback) {
  for (const drawSurf_t* s = chain; s; s = s->nextOnLight) {
    RB_DrawMaterialStages(s, s->material, s->registers, callback);
  }
}

// A stage of the driver, timed into its accumulator; r_forceGLFinish above 1 makes it GPU time.
class kyStageTimer {
public:
  // The scope is the measured interval: construction starts the clock, and leaving the block adds
  // the time to its stage.
  explicit kyStageTimer(backEndStage_t s) : stage(s) { timer.Start(); }
  ~kyStageTimer() {
    if (r_forceGLFinish.GetInteger() > 1) {
      // Must come before the clock stops, so that the GPU work queued in the stage is counted. At
      // 1 only the start and end of the view wait for the GPU.
      glActiveTable.glFinish();
    }
    timer.Stop();
    rbStageMsec[stage] += static_cast<float>(timer.Milliseconds());
  }

private:
  backEndStage_t stage;
  kyTimer timer;
};

// Copies the depth buffer for soft particles and the atmosphere's post process.
void CopyDepth(const viewDef_t* view) {
  kyImage* depth = imageManager ? imageManager->currentDepthImage : nullptr;
  if (!depth || !(r_softParticles.GetBool() || r_AtmospherePostprocess.GetBool())) {
    return;
  }
  // A light pass may have left a narrower rectangle in force.
  rbState.activeScissor = view->scissor;
  const kyScreenRect& vp = view->viewport;
  const kyScreenRect& sc = view->scissor;
  glActiveTable.glScissor(vp.x1 + sc.x1, vp.y1 + sc.y1, sc.x2 + 1 - sc.x1, sc.y2 + 1 - sc.y1);
  depth->CopyDepthBuffer(0, 0, vp.x2 - vp.x1 + 1, vp.y2 - vp.y1 + 1);
}

}  // namespace

// What no stage timed is printed as other: a total of 10 ms with stages adding up to 8.5 shows
// 1.5. The primary light pass and the depth copy land there, as the driver runs them without a
// timer. The sum relies on BES_TOTAL coming after all the timed stages.
void RB_PrintBackEndSpeeds() {
  const float* t = rbStageMsec;
  float other = t[BES_TOTAL];
  for (int i = 0; i < BES_TOTAL; i++) {
    other -= t[i];
  }
  common->Printf(
      "be speeds: p: %.2f d:%.2f fda:%.2f fo:%.2f flpre:%.2f i:%.2f flpst:%.2f nld:%.2f nrnl:%.2f fln:%.2f a:%.2f "
      "nfnl:%.2f p:%.2f pst:%.2f rpfo:%.2f o:%.2f t:%.2f\n",
      t[BES_PREPARE], t[BES_DEPTH_FILL], t[BES_DEPTH], t[BES_OCCLUSION_ISSUE], t[BES_FOG_PRE], t[BES_INTERACTIONS],
      t[BES_FOG_POST], t[BES_NON_LIGHT_DEPENDENT], t[BES_NON_REFRACTING], t[BES_FOG_NEAR], t[BES_ATMOSPHERE],
      t[BES_NON_FOG], t[BES_POST_PROCESS], t[BES_POST_TOOLS], t[BES_OCCLUSION_READ], other, t[BES_TOTAL]);
  for (float& v : rbStageMsec) {
    v = 0.0f;
  }
}

void RB_SetLightScale() {
  rbState.lightScale = r_lightScale.GetFloat();
}

// Must run before any other pass of the view: the later ones rely on the cleared buffers and the
// forgotten caches.
void RB_SetupViewAndClear() {
  const viewDef_t* view = rbState.drawnView;
  const glTable_t& gl = glActiveTable;
  gl.glMatrixMode(GL_PROJECTION);
  gl.glLoadMatrixf(view->projectionMatrix);
  gl.glMatrixMode(GL_MODELVIEW);
  // The viewport is already placed in the crop (the render world and the 2D emit both map their
  // views with ViewportForRenderView): adding the crop's origin again would shift every tile of a
  // tiled screenshot twice.
  const kyScreenRect& vp = view->viewport;
  const kyScreenRect& sc = view->scissor;
  gl.glViewport(vp.x1, vp.y1, vp.x2 - vp.x1 + 1, vp.y2 - vp.y1 + 1);
  gl.glScissor(vp.x1 + sc.x1, vp.y1 + sc.y1, sc.x2 + 1 - sc.x1, sc.y2 + 1 - sc.y1);
  rbState.activeScissor = sc;
  GL_State(GLSTATE_DEPTHFUNC_ALWAYS);
  // A clear mode above 1 always clears colour, while mode 1 does so only with more than one
  // sample. Overdraw display keeps the colour buffer in either case.
  if (r_showOverDraw.GetInteger() == 0 &&
      (view->clearMode > 1 || (view->clearMode == 1 && r_multiSamples.GetInteger() > 1))) {
    gl.glClearColor(view->clearColor[0], view->clearColor[1], view->clearColor[2], view->clearColor[3]);
    gl.glClear(GL_COLOR_BUFFER_BIT);
  }
  if (HasWorld(view)) {
    // A clear writes only the bits the mask allows.
    gl.glStencilMask(255);
    const int bits = glConfig.stencilBits > 0 ? glConfig.stencilBits : 8;
    // Half of the stencil range: 8 bits give 1 << 7 = 128, the reference the light passes test
    // against, with room to count up and down. An unreported depth is taken as 8 bits.
    gl.glClearStencil(1 << (bits - 1));
    if (view->depthClearDistance > 0.0f) {
      // Starts the depth buffer at the given distance instead of the far value. The sign is turned
      // because eye-space z is negative ahead.
      gl.glClearDepth(R_ProjectDepth(-view->depthClearDistance, view));
    }
    gl.glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    gl.glEnable(GL_DEPTH_TEST);
    if (view->depthClearDistance > 0.0f) {
      // The clear depth is lasting GL state, so the default returns before the next view clears.
      gl.glClearDepth(1.0);
    }
  } else {
    // A view without a world leaves the stencil buffer uncleared and untested.
    gl.glClear(GL_DEPTH_BUFFER_BIT);
    gl.glEnable(GL_DEPTH_TEST);
    gl.glDisable(GL_STENCIL_TEST);
  }
  // An impossible cull type makes the next GL_Cull really issue its state.
  rbState.cachedCullType = -1;
  GL_Cull(CT_FRONT_SIDED);
  // From here on nothing the last view left counts as current: the space, material, program,
  // vertex data, screen copy and bound images are all set up anew.
  rbState.currentSpace = nullptr;
  rbState.lastMaterial = nullptr;
  rbState.repeatDraw.valid = false;
  rbState.lastProgram = nullptr;
  rbState.lastSkinnedGeometry = nullptr;
  rbState.currentVertexCache = nullptr;
  rbState.currentWeightsKey = nullptr;
  rbState.viewCopied = false;
  for (tmuState_t& unit : rbState.textureUnits) {
    unit.currentImage = nullptr;
  }
}

// Lays down depth for opaque surfaces only, leaving out entities whose screen rectangle has an
// area below r_depthFillCutoff. At r_depthFill 1 the depth pass still follows and catches what was
// left out.
void RB_DepthFill(drawSurf_t** surfaces, int count) {
  if (!rbState.drawnView || count == 0) {
    return;
  }
  glActiveTable.glEnable(GL_STENCIL_TEST);
  StencilAlways(1);
  programSelect_t& select = rbState.programSelect;
  select.depthFillNoColour = r_depthFillNoColour.GetBool();
  select.ambientPass = true;
  for (int i = 0; i < count; i++) {
    const drawSurf_t* s = surfaces[i];
    if (!s->space || !s->material || s->space->scissorRect.GetArea() < r_depthFillCutoff.GetInteger() ||
        s->material->GetSort() == SS_SUBVIEW || s->material->coverage != MC_OPAQUE) {
      continue;
    }
    RB_DrawMaterialStages(s, s->material, s->registers, nullptr);
  }
  RB_EndPass();
  // The selection flags live in rbState and would otherwise steer the programs of the next pass.
  select.depthFillNoColour = false;
  select.ambientPass = false;
}

void RB_DepthPass(drawSurf_t** surfaces, int count) {
  if (count == 0) {
    return;
  }
  glActiveTable.glEnable(GL_STENCIL_TEST);
  StencilAlways(1);
  rbState.programSelect.ambientPass = true;
  const bool terrain = r_vonoDrawMethod.GetInteger() != 0;
  for (int i = 0; i < count; i++) {
    const drawSurf_t* s = surfaces[i];
    if (!s->material || s->material->coverage == MC_TRANSLUCENT) {
      continue;
    }
    // A set bit in the space's mask takes the surface out of this pass. Value 37 means word 37 >>
    // 5 = 1 and bit 37 & 31 = 5. The range tests come first, because they keep the read inside the
    // mask.
    if (terrain && s->space && s->space->surfaceMask && s->interactionValue >= 0 &&
        s->interactionValue < s->space->maxSurfID &&
        (s->space->surfaceMask[s->interactionValue >> 5] & (1u << (s->interactionValue & 31)))) {
      continue;
    }
    RB_DrawMaterialStages(s, s->material, s->registers, nullptr);
  }
  // A fading surface may have turned coverage on.
  SampleCoverageOff();
  RB_EndPass();
  rbState.programSelect.ambientPass = false;
}

// Lights first and shadows afterwards: the chain is drawn fully lit, the volumes are counted into
// the stencil buffer, and one full-screen quad darkens the pixels inside them. Only runs with
// r_vonoDrawMethod nonzero and a sun light that is neither fog nor blend light.
void RB_DrawPrimaryLightPass() {
  if (r_vonoDrawMethod.GetInteger() == 0) {
    return;
  }
  rbState.programSelect.ambientPass = false;
  const viewDef_t* view = rbState.drawnView;
  const viewLight_t* light = view ? view->sunViewLight : nullptr;
  if (!light || FogOrBlendLight(LightMaterial(light))) {
    return;
  }
  lightFalloffMap.SetImage(light->lightDef ? light->lightDef->falloffMap : nullptr);
  rbState.vLight = light;
  glActiveTable.glEnable(GL_STENCIL_TEST);
  StencilAlways(128);
  float savedFog[4] = {};
  float* fog = fogDepths.Vector();
  // With atmosphere shadows the chain is lit without fog, and the atmosphere is laid over it at
  // the end, so it also covers the darkened pixels. The pointer gives the binding's own values,
  // hence the saved copy.
  const bool zeroFog = fog && view->atmosphereShadows && r_shadows.GetBool();
  if (zeroFog) {
    for (int i = 0; i < 4; i++) {
      savedFog[i] = fog[i];
      fog[i] = 0.0f;
    }
  }
  if (r_skipInteractions.GetInteger() != 2) {
    DrawChain(light->maskedInteractions, RB_LightInteractionCallback);
    RB_EndPass();
  }
  SampleCoverageOff();
  const zuDeclRenderProgram* shadow = RB_ShadowProgram(light);
  const zuDeclRenderProgram* invariant = RB_ShadowInvariantProgram();
  RB_DrawShadowVolumeChain(light->shadows, shadow, invariant, true, r_shadowPolygonFactorMT.GetFloat(),
                           r_shadowPolygonOffsetMT.GetFloat());
  RB_DrawShadowVolumeChain(light->directShadows, shadow, invariant, true, r_shadowPolygonFactorMT.GetFloat(),
                           r_shadowPolygonOffsetMT.GetFloat());
  rbState.vLight = nullptr;
  // The pixels inside shadow volumes take the light's shadow colour.
  glActiveTable.glStencilFunc(GL_LESS, 128, 255);
  RB_DrawFullScreenMaterial(R_FindMaterial("shadow/multiplitive", false),
                            light->lightDef ? light->lightDef->shadowColor : 0xffffffffu);
  StencilAlways(128);
  if (zeroFog) {
    // Put back before the atmosphere draws and for the passes after it.
    for (int i = 0; i < 4; i++) fog[i] = savedFog[i];
    RB_DrawAtmosphereList(light->maskedInteractions);
  }
}

// The order within a light decides who receives which shadow: direct interactions are drawn after
// the first volume chain only, the other interactions after both, and translucent ones with the
// stencil test open to all.
void RB_DrawLightInteractions() {
  if (r_skipInteractions.GetInteger() == 1 || !rbState.drawnView) {
    return;
  }
  const glTable_t& gl = glActiveTable;
  // The first shadowed light can use the stencil buffer as the view's set-up cleared it, unless
  // the primary light pass has counted volumes into it.
  bool clearStencil = r_vonoDrawMethod.GetInteger() != 0;
  for (const viewLight_t* light = rbState.drawnView->viewLights; light; light = light->next) {
    rbState.vLight = light;
    const bool primary = light->lightDef && (light->lightDef->record.flags & LIGHT_PRIMARY);
    // Skipping happens before clearStencil is raised, so lights that draw nothing do not cause a
    // clear.
    if (FogOrBlendLight(LightMaterial(light)) || (primary && r_skipAtmosInteractions.GetBool()) ||
        (!light->directInteractions && !light->interactions && !light->translucentInteractions)) {
      continue;
    }
    lightFalloffMap.SetImage(light->lightDef ? light->lightDef->falloffMap : nullptr);
    const zuDeclRenderProgram* shadow = RB_ShadowProgram(light);
    const zuDeclRenderProgram* invariant = RB_ShadowInvariantProgram();
    // Without volumes nothing needs counting, so the clear is saved; the flag stays up and a later
    // shadowed light still clears.
    if (!light->shadows && !light->directShadows) {
      StencilAlways(128);
    } else if (clearStencil) {
      rbState.activeScissor = light->scissorRect;
      if (r_useScissor.GetBool()) {
        const kyScreenRect& vp = rbState.drawnView->viewport;
        const kyScreenRect& r = light->scissorRect;
        gl.glScissor(vp.x1 + r.x1, vp.y1 + r.y1, r.x2 + 1 - r.x1, r.y2 + 1 - r.y1);
      }
      // Limited by the scissor just set, so only the light's rectangle is cleared when
      // r_useScissor is on.
      gl.glClear(GL_STENCIL_BUFFER_BIT);
    }
    SampleCoverageOff();
    RB_DrawShadowVolumeChain(light->shadows, shadow, invariant, false, r_shadowPolygonFactor.GetFloat(),
                             r_shadowPolygonOffset.GetFloat());
    // At 2 the volumes are still drawn and only the surfaces are left out; 1 returned at the top.
    if (r_skipInteractions.GetInteger() != 2) {
      DrawChain(light->directInteractions, RB_LightInteractionCallback);
      RB_EndPass();
    }
    SampleCoverageOff();
    RB_DrawShadowVolumeChain(light->directShadows, shadow, invariant, false, r_shadowPolygonFactor.GetFloat(),
                             r_shadowPolygonOffset.GetFloat());
    if (r_skipInteractions.GetInteger() != 2) {
      DrawChain(light->interactions, RB_LightInteractionCallback);
      RB_EndPass();
    }
    if (!r_skipTranslucent.GetBool()) {
      StencilAlways(128);
      DrawChain(light->translucentInteractions, RB_LightInteractionCallback);
      RB_EndPass();
    }
    clearStencil = true;
  }
  rbState.vLight = nullptr;
  rbState.lastMaterial = nullptr;
  StencilAlways(128);
}

// Uses the light in rbState, so the caller has to set that first. With the flag, surfaces without
// MF_VONOTEXTURE are passed over.
void RB_DrawInteractionChain(const drawSurf_t* chain, bool onlyTerrainMaterials) {
  for (const drawSurf_t* s = chain; s; s = s->nextOnLight) {
    if (onlyTerrainMaterials && !(s->material && (s->material->GetMaterialFlags() & MF_VONOTEXTURE))) {
      continue;
    }
    RB_DrawMaterialStages(s, s->material, s->registers, RB_LightInteractionCallback);
  }
  RB_EndPass();
}

// Expects surfaces in ascending sort and returns how many it dealt with, so the caller can go on
// from there. With sorts 0, 3, 7, 12 and limit 7 it draws two and returns 2.
int RB_DrawSortedMaterialPasses(drawSurf_t** surfaces, int count, int sortLimit) {
  const viewDef_t* view = rbState.drawnView;
  if (count == 0 || !view) {
    return 0;
  }
  if (HasWorld(view) && r_skipAmbient.GetBool()) {
    // Claims all surfaces as done, so the driver's later calls get a count of zero and draw
    // nothing either.
    return count;
  }
  const float firstSort = surfaces[0]->sort;
  // Looks only at the first surface, which is enough in a sorted list: a range that begins at sort
  // 7 up to 8, or at 100 and above, gets the screen copied before it is drawn.
  if (!rbState.viewCopied && firstSort < sortLimit && ((firstSort >= 7.0f && firstSort < 8.0f) || firstSort >= 100.0f) &&
      r_skipRefractCopy.GetInteger() == 0) {
    RB_FillPostProcessBuffers();
    rbState.viewCopied = true;
    rbState.surfaceCopied = true;
  }
  auto copyFor = [](const drawSurf_t* s) {
    // Copies before a surface whose material reads the screen, unless nothing has been drawn since
    // the last copy.
    if (s->material && (s->material->GetMaterialFlags() & MF_UPDATECURRENTRENDER) && !rbState.surfaceCopied) {
      RB_FillPostProcessBuffers();
      rbState.viewCopied = true;
      rbState.surfaceCopied = true;
    }
  };
  // The short route for 2D views: one space for the whole list, unlit stages only, and no check of
  // the single surface's sort.
  if (sortLimit == 101 && !HasWorld(view) && r_useMinimalGuiDraw.GetBool()) {
    const kyScreenRect& sc = view->scissor;
    kyScreenRect& active = rbState.activeScissor;
    // Compared field by field so that an unchanged rectangle costs no GL call.
    if (r_useScissor.GetBool() && (active.x1 != sc.x1 || active.y1 != sc.y1 || active.x2 != sc.x2 || active.y2 != sc.y2)) {
      active = sc;
      const kyScreenRect& vp = view->viewport;
      glActiveTable.glScissor(vp.x1 + sc.x1, vp.y1 + sc.y1, sc.x2 + 1 - sc.x1, sc.y2 + 1 - sc.y1);
    }
    RB_EndPass();
    RB_SetupSpace(&view->worldEntity, true);
    for (int i = 0; i < count; i++) {
      copyFor(surfaces[i]);
      RB_DrawGuiSurfaceStages(surfaces[i], surfaces[i]->registers);
    }
    return count;
  }
  int i = 0;
  for (; i < count && surfaces[i]->sort < sortLimit; i++) {
    const drawSurf_t* s = surfaces[i];
    copyFor(s);
    RB_DrawMaterialStages(s, s->material, s->registers, nullptr);
    // This surface may have changed the screen, so the next reader needs a new copy.
    rbState.surfaceCopied = false;
  }
  RB_EndPass();
  return i;
}

void RB_DrawGuiSurfaceStages(const drawSurf_t* surface, const float* registers) {
  const kyMaterial* material = surface->material;
  const triSurface_t* geo = surface->geo;
  if (!material || !geo || !geo->ambientCache) {
    return;
  }
  RB_SetupSurfaceVertexArrays(geo);
  // The first loop joins the vertex attributes of all stages that will draw, so the arrays are
  // switched once per surface. Its conditions must stay equal to those of the second loop, or a
  // stage could draw without an array it needs.
  uint32_t mask = 0;
  const int numStages = material->GetNumStages();
  for (int i = 0; i < numStages; i++) {
    const materialStage* stage = material->GetStage(i);
    if (registers[stage->conditionRegister] != 0.0f && !stage->implicitDepthStage && stage->renderProgram &&
        !stage->renderProgram->IsLit()) {
      mask |= static_cast<uint32_t>(stage->renderProgram->attribMask);
    }
  }
  GL_SetVertexAttribMask(mask);
  for (int i = 0; i < numStages; i++) {
    const materialStage* stage = material->GetStage(i);
    if (registers[stage->conditionRegister] == 0.0f || stage->implicitDepthStage || !stage->renderProgram ||
        stage->renderProgram->IsLit()) {
      continue;
    }
    diffuseColor.SetVector(1.0f, 1.0f, 1.0f, 1.0f);
    RB_SetupStageBindings(stage, registers, geo->auxScale);
    RB_ARB2_DrawWithSelectedProgram(geo, stage->renderProgram, stage->drawStateBits,
                                    RB_StageCullType(stage, material));
    rbState.surfaceCopied = false;
  }
}

// Needs a drawn view with its surfaces already sorted. The index drawn carries through the four
// sorted passes, while fog lights and atmosphere fall between them at set points.
void RB_DrawViewPasses() {
  const viewDef_t* view = rbState.drawnView;
  kyTimer total;
  total.Start();
  drawSurf_t** surfaces = view->surfList;
  const int count = view->surfCount;
  rbState.surfaceCopied = false;
  if (r_forceGLFinish.GetBool()) {
    glActiveTable.glFinish();
  }
  {
    kyStageTimer t(BES_PREPARE);
    RB_SetupViewAndClear();
    RB_SetLightScale();
    RB_SetViewRenderBindings(view);
  }
  RB_PrepareOcclusionEntities(surfaces, count);
  // At 0 only the depth pass runs, at 1 both run, and at 2 or more the fill replaces the depth
  // pass. A view without a world always takes the depth pass.
  if (r_depthFill.GetInteger() != 0 && HasWorld(view)) {
    kyStageTimer t(BES_DEPTH_FILL);
    RB_DepthFill(surfaces, count);
  }
  RB_DrawPrimaryLightPass();
  if (r_depthFill.GetInteger() <= 1 || !HasWorld(view)) {
    kyStageTimer t(BES_DEPTH);
    RB_DepthPass(surfaces, count);
  }
  // Placed after the depth passes so the copy is complete, and before the materials that may read
  // it.
  if (HasWorld(view)) {
    CopyDepth(view);
  }
  {
    kyStageTimer t(BES_OCCLUSION_ISSUE);
    RB_IssueOcclusionQueries(surfaces, count);
  }
  {
    kyStageTimer t(BES_FOG_PRE);
    RB_DrawFogAndBlendLights(-3);
  }
  const bool coverage = glConfig.multisampleSamples > 0 && r_useSampleCoverage.GetBool();
  if (coverage) {
    glActiveTable.glEnable(GL_SAMPLE_COVERAGE_ARB);
    if (glExtTable.glSampleCoverageARB) {
      glExtTable.glSampleCoverageARB(1.0f, GL_FALSE);
    }
    rbState.sampleCoverage = true;
  }
  {
    kyStageTimer t(BES_INTERACTIONS);
    RB_DrawLightInteractions();
  }
  // Lowering the flag with the GL switch lets the next fading space turn coverage on again.
  if (coverage) {
    SampleCoverageOff();
  }
  {
    kyStageTimer t(BES_FOG_POST);
    RB_DrawFogAndBlendLights(-2);
  }
  int drawn = 0;
  {
    kyStageTimer t(BES_NON_LIGHT_DEPENDENT);
    // Takes the sorts below 7; the next calls continue up to 11, 100 and 101. For sorts 3, 7, 12
    // and 100 each of the four calls draws one surface.
    drawn = RB_DrawSortedMaterialPasses(surfaces, count, 7);
  }
  {
    kyStageTimer t(BES_NON_REFRACTING);
    drawn += RB_DrawSortedMaterialPasses(surfaces + drawn, count - drawn, 11);
  }
  {
    kyStageTimer t(BES_FOG_NEAR);
    RB_DrawFogAndBlendLights(1);
  }
  {
    kyStageTimer t(BES_ATMOSPHERE);
    RB_DrawAtmosphere(surfaces, count);
  }
  {
    kyStageTimer t(BES_NON_FOG);
    drawn += RB_DrawSortedMaterialPasses(surfaces + drawn, count - drawn, 100);
  }
  if (!view->skipPostProcess) {
    kyStageTimer t(BES_POST_PROCESS);
    // The earlier copy lacks what was drawn since, so the post-process surfaces must get a new
    // one.
    rbState.viewCopied = false;
    drawn += RB_DrawSortedMaterialPasses(surfaces + drawn, count - drawn, 101);
  }
  {
    kyStageTimer t(BES_POST_TOOLS);
    // The debug displays start without leftover vertex arrays and on texture unit 0.
    GL_SetVertexAttribMask(0);
    if (rbState.activeTextureUnit != 0) {
      GL_SelectTexture(0);
    }
    RB_DebugToolPass(surfaces, count);
    R_ReportQueryTimers();
  }
  {
    kyStageTimer t(BES_OCCLUSION_READ);
    // Read at the very end, which gives the GPU the rest of the view to finish the queries issued
    // above.
    RB_ReadOcclusionQueries();
  }
  // A fading surface drawn last would leave coverage on for whatever is drawn after the view.
  SampleCoverageOff();
  if (r_forceGLFinish.GetBool()) {
    glActiveTable.glFinish();
  }
  total.Stop();
  rbStageMsec[BES_TOTAL] += static_cast<float>(total.Milliseconds());
}

// Draws the analysis material over the screen 16 times, each time with another colour, and counts
// the samples that pass. It then prints each band's share and count. Does nothing without a drawn
// view or the query functions.
void RB_SceneAnalysis() {
  const glExtTable_t& ext = glExtTable;
  if (!rbState.drawnView || !ext.glGenQueriesARB || !ext.glBeginQueryARB || !ext.glGetQueryObjectuivARB) {
    return;
  }
  enum { BANDS = 16 };
  // Made and freed each time: a diagnostic kept no names across a restarted context.
  GLuint queries[BANDS];
  ext.glGenQueriesARB(BANDS, queries);
  // Before the bands, so the copy holds the scene and not the first quads.
  RB_FillPostProcessBuffers();
  const kyMaterial* material = R_FindMaterial("sceneanalysis", false);
  for (int i = 0; i < BANDS; i++) {
    ext.glBeginQueryARB(GL_SAMPLES_PASSED_ARB, queries[i]);
    // Only the lowest byte, red, is ever set: band 1 gives 15 | 0x11 = 0x1F and band 15 gives 239
    // | 0x11 = 0xFF.
    RB_DrawFullScreenMaterial(material, static_cast<uint32_t>(((i * 255) / BANDS) | 0x11));
    ext.glEndQueryARB(GL_SAMPLES_PASSED_ARB);
  }
  GLuint counts[BANDS];
  uint64_t sum = 0;
  for (int i = 0; i < BANDS; i++) {
    // Asking for the result itself waits until the GPU has it, so this loop can stall.
    ext.glGetQueryObjectuivARB(queries[i], GL_QUERY_RESULT_ARB, &counts[i]);
    sum += counts[i];
  }
  ext.glDeleteQueriesARB(BANDS, queries);
  // No sample passed, so there is no share to work out and the division below would be by zero.
  // The queries are already deleted here.
  if (sum == 0) {
    return;
  }
  for (int i = 0; i < BANDS; i++) {
    // The 64-bit factor keeps counts above about 42.9 million from overflowing when multiplied by
    // 100. Shares are cut to whole numbers, so they may add up to less than 100.
    common->Printf("band %d %d %d\n", i, static_cast<int>(counts[i] * 100ull / sum), static_cast<int>(counts[i]));
  }
}
