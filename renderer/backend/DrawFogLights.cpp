// Fog and blend lights: each such light's own material drawn over the surfaces of its chains, with
// texture-coordinate planes the back end computes per surface.
#include "renderer/backend/DrawFogLights.h"

#include <GL/gl.h>

#include "corelib/host/GLTable.h"
#include "renderer/Material.h"
#include "renderer/backend/BindingRef.h"
#include "renderer/backend/DrawStages.h"
#include "renderer/backend/DrawView.h"
#include "renderer/backend/GLState.h"
#include "renderer/frontend/RenderMatrix.h"
#include "renderer/frontend/ViewRecords.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/world/RenderWorldLocal.h"

namespace {

// The first three bindings are set once per light by RB_DrawFogAndBlendLights. The four falloff
// planes are set by the surface callbacks, since they depend on each surface's space.
const kyBindingRef fadeFraction("fadeFraction");
const kyBindingRef lightFalloffMap("lightFalloffMap");
const kyBindingRef lightRadius("lightRadius");
const kyBindingRef lightFalloff[4] = {kyBindingRef("lightFalloff_0"), kyBindingRef("lightFalloff_1"),
                                      kyBindingRef("lightFalloff_2"), kyBindingRef("lightFalloff_3")};

// World-space planes of the light being drawn, overwritten by the next one. Both chains of a light
// must therefore be drawn before another light is set up.
float fogPlanes[4][4];

// Offsets the fog programs expect on the depth and fade planes.
const float FOG_DEPTH_OFFSET = 0.5f;
const float FOG_FADE_OFFSET = 0.5078125f;

// The programs work in the surface's own coordinates, so a world plane has to be brought through
// the model matrix. The surface must have a space.
void PlaneToSpace(const drawSurf_t* surface, const float in[4], float out[4]) {
  kyPlane local;
  R_GlobalPlaneToLocal(surface->space->modelMatrix, kyPlane(in[0], in[1], in[2], in[3]), local);
  out[0] = local.a;
  out[1] = local.b;
  out[2] = local.c;
  out[3] = local.d;
}

// Draws with the light's material and registers; the surface supplies only its geometry and space.
void DrawChain(const drawSurf_t* chain, const viewLight_t* light, surfaceCallback_t callback) {
  for (const drawSurf_t* s = chain; s; s = s->nextOnLight) {
    RB_DrawMaterialStages(s, light->lightMaterial, light->registers, callback);
  }
}

}  // namespace

const float (*RB_FogPlanes())[4] { return fogPlanes; }

// Plane 0 measures depth along the view direction, plane 2 the distance to the fog plane, and
// plane 3 the same distance for the eye. A missing view, stage or register falls back to a
// default.
void RB_SetupFogPlanes(const viewLight_t* light) {
  const viewDef_t* view = rbState.drawnView;
  const kyMaterial* material = light->lightMaterial;
  const materialStage* stage = material && material->GetNumStages() > 0 ? material->GetStage(0) : nullptr;
  const float* registers = light->registers;
  // A fog material may have no stage, and a stage no colour: then the fog runs as for a distance
  // of 1 or less.
  float distance = 0.0f;
  if (stage && stage->colorVector && registers) distance = registers[stage->colorVector->registers[3]];
  // A distance of 500 gives -0.001, the same factor as the fallback. Eye-space z is negative
  // ahead, so a point 250 ahead gives 0.25, and 0.75 once the callback adds its offset; at 500 the
  // sum reaches 1.
  const float c = distance <= 1.0f ? -0.001f : -0.5f / distance;
  const float* mv = view ? view->worldEntity.modelViewMatrix : nullptr;
  // The elements 2, 6, 10 and 14 are the matrix's third row, the one that yields eye-space z.
  for (int i = 0; i < 4; i++) fogPlanes[0][i] = mv ? c * mv[i * 4 + 2] : 0.0f;
  // A negative index means that the stage has no such register.
  const float power = stage && registers && stage->specularPowerRegister >= 0 ? registers[stage->specularPowerRegister] : 0.0f;
  const float d = power > 0.0f ? power * 0.001f : 0.001f;
  const kyPlane& fog = light->fogPlane;
  const float p2[4] = {d * fog.a, d * fog.b, d * fog.c, d * fog.d};
  for (int i = 0; i < 4; i++) fogPlanes[2][i] = p2[i];
  const kyVec3 origin = view ? view->viewOrigin : kyVec3(0.0f, 0.0f, 0.0f);
  fogPlanes[3][0] = fogPlanes[3][1] = fogPlanes[3][2] = 0.0f;
  // The eye's distance is the same for the whole surface, so the normal is zero and only the
  // constant counts. The offset is already included here, and the callback must not add it again.
  // An eye 100 units in front of the plane at factor 0.001 gives 0.1 + 0.5078125 = 0.6078125.
  fogPlanes[3][3] = origin.x * p2[0] + origin.y * p2[1] + origin.z * p2[2] + p2[3] + FOG_FADE_OFFSET;
  for (int i = 0; i < 4; i++) fogPlanes[1][i] = 0.0f;
}

// Expects RB_SetupFogPlanes to have run for this light. The depth and fade planes get their
// offsets after the transform, while the second binding is a constant 0.5 and ignores plane 1.
void RB_FogSurfaceCallback(const drawSurf_t* surface) {
  float p[4];
  PlaneToSpace(surface, fogPlanes[0], p);
  lightFalloff[0].SetVector(p[0], p[1], p[2], p[3] + FOG_DEPTH_OFFSET);
  lightFalloff[1].SetVector(0.0f, 0.0f, 0.0f, 0.5f);
  PlaneToSpace(surface, fogPlanes[2], p);
  lightFalloff[2].SetVector(p[0], p[1], p[2], p[3] + FOG_FADE_OFFSET);
  PlaneToSpace(surface, fogPlanes[3], p);
  lightFalloff[3].SetVector(p);
}

// The light's projection planes are used as they are, with no offsets added.
void RB_BlendSurfaceCallback(const drawSurf_t* surface) {
  for (int i = 0; i < 4; i++) {
    float p[4];
    PlaneToSpace(surface, fogPlanes[i], p);
    lightFalloff[i].SetVector(p);
  }
}

// The sort must match exactly. The view driver asks for -3, -2 and 1, so a fog or blend material
// with another sort is not drawn by it.
void RB_DrawFogAndBlendLights(int sort) {
  if (r_skipFogLights.GetBool() || r_showOverDraw.GetBool()) return;
  const glTable_t& gl = glActiveTable;
  const viewDef_t* view = rbState.drawnView;
  gl.glDisable(GL_STENCIL_TEST);
  for (const viewLight_t* light = view ? view->viewLights : nullptr; light; light = light->next) {
    const kyMaterial* material = light->lightMaterial;
    if (!material || !(material->fogLight || material->blendLight) || material->GetSort() != static_cast<float>(sort)) {
      continue;
    }
    const float fade = light->fade;
    fadeFraction.SetVector(fade, fade, fade, fade);
    lightFalloffMap.SetImage(light->falloffMap);
    lightRadius.SetVector(light->radius.x, light->radius.y, light->radius.z, 0.0f);
    if (r_ignore.GetBool()) {
      // Each pixel fogged at most once by the light.
      rbState.activeScissor = light->scissorRect;
      if (r_useScissor.GetBool()) {
        const kyScreenRect& vp = view->viewport;
        const kyScreenRect& r = light->scissorRect;
        gl.glScissor(vp.x1 + r.x1, vp.y1 + r.y1, r.x2 + 1 - r.x1, r.y2 + 1 - r.y1);
      }
      // Clears to the value RB_SetupViewAndClear set, which is 128 with 8 stencil bits, so the
      // equal test below passes a pixel until its first increment.
      gl.glClear(GL_STENCIL_BUFFER_BIT);
      gl.glEnable(GL_STENCIL_TEST);
      gl.glStencilFunc(GL_EQUAL, 128, 255);
      gl.glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
    }
    // A material flagged as both kinds is treated as a fog light.
    if (material->fogLight) {
      RB_SetupFogPlanes(light);
      DrawChain(light->interactions, light, RB_FogSurfaceCallback);
      DrawChain(light->directInteractions, light, RB_FogSurfaceCallback);
    } else {
      for (int i = 0; i < 4; i++) {
        const kyPlane& p = light->projectionPlanes[i];
        fogPlanes[i][0] = p.a;
        fogPlanes[i][1] = p.b;
        fogPlanes[i][2] = p.c;
        fogPlanes[i][3] = p.d;
      }
      DrawChain(light->interactions, light, RB_BlendSurfaceCallback);
      DrawChain(light->directInteractions, light, RB_BlendSurfaceCallback);
    }
    // Closes the last surface's space before the next light changes the scissor and planes.
    RB_LeaveSpace();
    gl.glDisable(GL_STENCIL_TEST);
  }
  RB_LeaveSpace();
  // The stages were drawn with light materials, so the next surface must not be taken for a repeat
  // of the last one.
  rbState.lastMaterial = nullptr;
  gl.glEnable(GL_STENCIL_TEST);
}
