// Material stage drawing with render programs, the space of a surface and the frame-buffer copies.
#include "renderer/backend/DrawStages.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "corelib/geometry/DrawVert.h"
#include "corelib/host/CVar.h"
#include "corelib/host/GLExtTable.h"
#include "corelib/host/GLTable.h"
#include "corelib/math/Plane.h"
#include "framework/decls/types/DeclAmbientCubeMap.h"
#include "renderer/DeviceContext.h"
#include "renderer/Image.h"
#include "renderer/Material.h"
#include "renderer/RenderSystem.h"
#include "renderer/backend/BindingRef.h"
#include "renderer/backend/DrawPrimitives.h"
#include "renderer/backend/DrawView.h"
#include "renderer/backend/GLState.h"
#include "renderer/backend/ProgramSelect.h"
#include "renderer/frontend/RenderMatrix.h"
#include "renderer/programs/DeclRenderBinding.h"
#include "renderer/programs/DeclRenderProgram.h"
#include "renderer/programs/RenderShader.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/system/RenderLog.h"
#include "renderer/trisurf/TriSurface.h"
#include "renderer/world/RenderWorldLocal.h"

extern kyCVar com_gpuSpec;
extern kyCVar r_renderProgramLodDistance;
extern kyCVar r_stateCache;

namespace {

// Writes go through SetVector and SetImage. In-place edits go through Vector(), whose result is
// tested for null before use.
const kyBindingRef diffuseColor("diffuseColor");
const kyBindingRef specularColor("specularColor");
// One binding for each row of the model matrix, refilled by RB_SetupSpace.
const kyBindingRef transposedModel[4] = {kyBindingRef("transposedModelMatrix_x"), kyBindingRef("transposedModelMatrix_y"),
                                         kyBindingRef("transposedModelMatrix_z"), kyBindingRef("transposedModelMatrix_w")};
const kyBindingRef ditherMask("dithermask");
const kyBindingRef coverageBinding("coverage");
const kyBindingRef viewOrigin("viewOrigin");
const kyBindingRef viewOriginWorld("viewOriginWorld");
// The order must match the cubes array in AmbientBindings, and slot 3 is the one a space's own
// environmentImage replaces.
const kyBindingRef ambientCubeMaps[4] = {kyBindingRef("ambientCubeMap"), kyBindingRef("ambientCubeMapSun"),
                                         kyBindingRef("specularCubeMap"), kyBindingRef("environmentCubeMap")};
const kyBindingRef gradientMap("gradientMap");
const kyBindingRef ambientBrightness("ambientBrightness");
const kyBindingRef ambientAvgColor("ambientAvgColor");
const kyBindingRef stuffParameters("stuffParameters");
const kyBindingRef lightOrigin("lightOrigin");
const kyBindingRef lightDirection("lightDirection");
const kyBindingRef lightProjectS("lightProject_s");
const kyBindingRef lightProjectT("lightProject_t");
const kyBindingRef lightProjectQ("lightProject_q");
const kyBindingRef lightFalloffS("lightFalloff_s");
const kyBindingRef currentRenderTexelSize("currentRenderTexelSize");
const kyBindingRef aspectSize("aspectSize");
// These attribute bindings are read here, not written: RB_DrawGeometryWithProgram turns their
// attribute numbers into bits of the vertex attribute mask.
const kyBindingRef texCoordAttrib("texCoordAttrib");
const kyBindingRef tangentAttrib("tangentAttrib");
const kyBindingRef normalAttrib("normalAttrib");
const kyBindingRef colorAttrib("colorAttrib");
const kyBindingRef signAttrib("signAttrib");
const kyBindingRef weightIndexAttrib("weightIndexAttrib");
const kyBindingRef weightValueAttrib("weightValueAttrib");

enum { DITHER_IMAGES = 16 };

bool Multisampling() { return glConfig.multisampleSamples > 0; }

// Chooses the program's coverage variant for a fading space. It yields to GL sample coverage,
// which RB_SetupSpace drives from the same fade, so a surface is not thinned out twice. A null
// space or a fade of 1 or more needs no coverage.
bool Coverage(const viewEntity_t* space) {
  if (Multisampling() && r_useSampleCoverage.GetBool()) {
    return false;
  }
  return r_useDitherMask.GetBool() && space && space->fade < 1.0f;
}

// World position of the drawn view, or the world origin when no view is being drawn.
kyVec3 ViewOriginWorld() {
  const viewDef_t* view = rbState.drawnView;
  return view ? kyVec3(view->renderView.origin[0], view->renderView.origin[1], view->renderView.origin[2])
              : kyVec3(0.0f, 0.0f, 0.0f);
}

// Looked up by name each time: a start-up of the image manager frees the images it made before.
kyImage* DitherImage(float fade) {
  if (!imageManager) {
    return nullptr;
  }
  // The fade is cut into 16 steps: 0.5 gives image 8. A fade of 1.0 would give 16 and is clamped
  // to 15, and a negative fade is clamped to 0.
  const int n = std::clamp(static_cast<int>(fade * DITHER_IMAGES), 0, DITHER_IMAGES - 1);
  char name[64];
  snprintf(name, sizeof(name), "textures/common/dither%02i.tga", n);
  return imageManager->ImageFromFile(name, imageParms_t{});
}

// The plane in the space's coordinates.
void PlaneToLocal(const viewEntity_t* space, const float in[4], float out[4]) {
  kyPlane global(in[0], in[1], in[2], in[3]);
  kyPlane local;
  R_GlobalPlaneToLocal(space->modelMatrix, global, local);
  for (int i = 0; i < 4; i++) out[i] = local[i];
}

// Bindings keep their values between draws, so both branches write the same set; a value left out
// of one would carry over from the space drawn before.
void AmbientBindings(const viewEntity_t* space) {
  if (const zuDeclAmbientCubeMap* a = space->ambientCubeMap) {
    kyImage* const cubes[4] = {a->ambientCubeImage, a->lightCubeImage, a->specularCubeImage, a->envMapImage};
    for (int i = 0; i < 4; i++) ambientCubeMaps[i].SetImage(cubes[i]);
    gradientMap.SetImage(a->gradientImage);
    ambientBrightness.SetVector(a->brightness, a->brightness, a->brightness, a->brightness);
    ambientAvgColor.SetVector(a->averageColor[0], a->averageColor[1], a->averageColor[2], 0.0f);
  } else {
    kyImage* cube = imageManager ? imageManager->blackCubeMapImage : nullptr;
    for (const kyBindingRef& b : ambientCubeMaps) b.SetImage(cube);
    gradientMap.SetImage(imageManager ? imageManager->whiteImage : nullptr);
    ambientBrightness.SetVector(1.0f, 1.0f, 1.0f, 1.0f);
    ambientAvgColor.SetVector(0.0f, 0.0f, 0.0f, 0.0f);
  }
  // Must come after the branches above, because it overrides the environment cube that either of
  // them has just set.
  if (space->environmentImage) {
    ambientCubeMaps[3].SetImage(space->environmentImage);
  }
}

// Rectangles are relative to the viewport and include both corners, so x1 = 10 and x2 = 19 give a
// width of 10.
void Scissor(const kyScreenRect& r) {
  const viewDef_t* view = rbState.drawnView;
  if (!r_useScissor.GetBool() || !view) {
    return;
  }
  kyScreenRect& active = rbState.activeScissor;
  // The cached rectangle is the one before the viewport offset is added, so the skip relies on the
  // viewport origin and the GL scissor not having been changed elsewhere since.
  if (active.x1 == r.x1 && active.y1 == r.y1 && active.x2 == r.x2 && active.y2 == r.y2) {
    return;
  }
  active = r;
  glActiveTable.glScissor(view->viewport.x1 + r.x1, view->viewport.y1 + r.y1, r.x2 + 1 - r.x1, r.y2 + 1 - r.y1);
}

// The slope factor comes from r_offsetfactor alone; units scales only r_offsetunits and is ignored
// when switching off.
void PolygonOffset(bool on, float units) {
  if (on) {
    glActiveTable.glEnable(GL_POLYGON_OFFSET_FILL);
    glActiveTable.glPolygonOffset(r_offsetfactor.GetFloat(), r_offsetunits.GetFloat() * units);
  } else {
    glActiveTable.glDisable(GL_POLYGON_OFFSET_FILL);
  }
}

// An index other than 0 or 1 gives null, which makes BeginDestination and EndDestination leave the
// viewport and textures alone.
kyImage* PostProcessBuffer(int index) {
  if (!imageManager) {
    return nullptr;
  }
  return index == 0 ? imageManager->postProcessBuffer0 : index == 1 ? imageManager->postProcessBuffer1 : nullptr;
}

// The frame buffer's lower-left corner into the bound rectangle texture.
void CopyIntoRectangle(kyImage* image, int width, int height) {
  // Binding and copying disturb the texture state a repeated draw relies on, so the next surface
  // has to take the full path.
  rbState.repeatDraw.valid = false;
  image->Bind();
  // This call writes into existing storage and cannot enlarge it, so the texture must already be
  // at least width by height.
  glActiveTable.glCopyTexSubImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, 0, 0, 0, 0, width, height);
}

// Gives the image new storage at another size. Callers compare uploadWidth and uploadHeight first
// and then fill the new storage with CopyIntoRectangle.
void Remake(kyImage* image, int width, int height) {
  image->Bind();
  image->FromParameters(width, height, GL_RGBA8, 4, 0, 1);
}

// A stage drawn into post-process buffer n: the viewport of the buffer, restored by the copy.
void BeginDestination(int buffer) {
  if (kyImage* image = PostProcessBuffer(buffer)) {
    // The viewport starts at 0, 0 because the stage still draws into the frame buffer, and
    // EndDestination copies from that same lower-left corner.
    glActiveTable.glViewport(0, 0, image->uploadWidth, image->uploadHeight);
  }
}

// Pairs with BeginDestination around a single stage. The pixels drawn stay in the frame buffer
// after the copy.
void EndDestination(int buffer) {
  kyImage* image = PostProcessBuffer(buffer);
  const viewDef_t* view = rbState.drawnView;
  if (!image || !view) {
    return;
  }
  CopyIntoRectangle(image, image->uploadWidth, image->uploadHeight);
  const kyScreenRect& vp = view->viewport;
  glActiveTable.glViewport(vp.x1, vp.y1, vp.x2 + 1 - vp.x1, vp.y2 + 1 - vp.y1);
}

// A null lightColour leaves the stage's colours as its bindings set them, as for plain stages and
// baked sunlight.
void DrawStage(const materialStage* stage, const kyMaterial* material, const float* registers,
               const triSurface_t* geo, const float* lightColour) {
  RB_SetupStageBindings(stage, registers, geo->auxScale);
  if (lightColour) {
    // The tint is multiplied in place, so it has to follow the stage's binding set-up and precede
    // the draw. A diffuse red of 0.5 under a light red of 1.5 becomes 0.75.
    for (const kyBindingRef* b : {&diffuseColor, &specularColor}) {
      if (float* v = b->Vector()) {
        for (int i = 0; i < 4; i++) v[i] *= lightColour[i];
      }
    }
  }
  RB_ARB2_DrawWithProgram(geo, stage->renderProgram, stage->drawStateBits, RB_StageCullType(stage, material));
  rbState.surfaceCopied = false;
}

// Draws the enabled stages (the first only in an ambient pass); returns the stage drawn when it was
// the only one, else null.
const materialStage* PlainStages(const drawSurf_t* surface, const kyMaterial* material, const float* registers,
                                 const bool* enabled) {
  const materialStage* only = nullptr;
  int drawn = 0;
  const triSurface_t* geo = surface->geo;
  // The material's offset stays on for the whole loop. A stage with a private offset replaces it
  // for its own draw, and the material's value is put back afterwards.
  const bool materialOffset = (material->GetMaterialFlags() & MF_POLYGONOFFSET) != 0;
  if (materialOffset) {
    PolygonOffset(true, material->polygonOffset);
  }
  for (int i = 0; i < material->GetNumStages(); i++) {
    if (!enabled[i]) {
      continue;
    }
    const materialStage* stage = material->GetStage(i);
    const bool lines = (stage->drawStateBits & GLSTATE_POLYMODE_LINE) != 0;
    if (lines) {
      glActiveTable.glLineWidth(stage->lineWidth);
    }
    if (stage->privatePolygonOffset != 0.0f) {
      PolygonOffset(true, stage->privatePolygonOffset);
    }
    if (stage->destinationBuffer >= 0) {
      BeginDestination(stage->destinationBuffer);
    }
    // White is set before the stage's own set-up, so a colour left by an earlier stage or by a
    // light's tint does not show through a stage that sets none.
    diffuseColor.SetVector(1.0f, 1.0f, 1.0f, 1.0f);
    DrawStage(stage, material, registers, geo, nullptr);
    only = stage;
    drawn++;
    if (lines) {
      glActiveTable.glLineWidth(1.0f);
    }
    if (stage->privatePolygonOffset != 0.0f) {
      // GL holds one offset at a time, so leaving a private one means either reinstating the
      // material's or switching the offset off.
      if (materialOffset) {
        PolygonOffset(true, material->polygonOffset);
      } else {
        PolygonOffset(false, 0.0f);
      }
    }
    if (stage->destinationBuffer >= 0) {
      EndDestination(stage->destinationBuffer);
    }
    // The ambient pass needs a single draw of the surface, so the first enabled stage ends the
    // loop.
    if (rbState.programSelect.ambientPass) {
      break;
    }
  }
  if (materialOffset) {
    PolygonOffset(false, 0.0f);
  }
  return drawn == 1 ? only : nullptr;
}

// Whether a surface after this one may repeat its draw: one plain stage whose setup depends only
// on the material, the registers and the space, with nothing copied or drawn elsewhere between.
bool Repeatable(const kyMaterial* material, const materialStage* stage, const triSurface_t* geo) {
  const int materialFlags = material->GetMaterialFlags();
  // Each excluded feature depends on something the repeat does not compare or restore, such as
  // line width, a viewport change or skinning weights. An open log also rules repeats out, so
  // every surface then takes the full path.
  return stage && rbState.repeatDraw.program && !(materialFlags & (MF_POLYGONOFFSET | MF_UPDATECURRENTRENDER)) &&
         !(stage->drawStateBits & GLSTATE_POLYMODE_LINE) && stage->privatePolygonOffset == 0.0f &&
         stage->destinationBuffer < 0 && !stage->vonoTexture && !stage->imageSequence && !geo->weightsCache &&
         !geo->hardSkinning && r_useStateCaching.GetBool() && r_stateCache.GetBool() && !R_LogIsOpen();
}

// The draw of a surface that repeats the one before (see repeatDraw_t): the vertex arrays, the
// surface's stuff parameter and scissor, and the draw call; the program's state, units and
// parameters are made good again should anything have moved them.
bool DrawRepeat(const drawSurf_t* surface, const kyMaterial* material, const float* registers) {
  repeatDraw_t& r = rbState.repeatDraw;
  const programSelect_t& select = rbState.programSelect;
  const triSurface_t* geo = surface->geo;
  // Registers and space are compared by pointer, not by content. Testing lastMaterial,
  // currentSpace and lastProgram as well makes a repeat fail once other drawing or RB_EndPass has
  // moved them.
  if (!r.valid || material != r.material || material != rbState.lastMaterial || registers != r.registers ||
      surface->space != r.space || surface->space != rbState.currentSpace || rbState.vLight != r.light ||
      (surface->flags & DSF_WANTS_DEPTH) != r.wantsDepth || select.ambientPass != r.ambientPass ||
      select.depthFillNoColour != r.depthFillNoColour || geo->weightsCache || geo->hardSkinning ||
      rbState.lastProgram != r.program) {
    return false;
  }
  RB_SetupSurfaceVertexArrays(geo);
  GL_State(r.stateBits);
  GL_Cull(r.cullType);
  // The parameters are uploaded only when this value differs from the last one sent. Recording it
  // in r keeps the comparison true for a run of several repeats.
  if (geo->stuffParameter != r.stuffParameter) {
    if (float* stuff = stuffParameters.Vector()) {
      stuff[3] = geo->stuffParameter;
    }
    r.stuffParameter = geo->stuffParameter;
    r.program->program->UploadParameters();
  }
  for (int i = 0; i < r.numTextures; i++) {
    if (r.images[i]) {
      r.images[i]->BindToUnit(i);
    }
  }
  Scissor(surface->scissor);
  RB_DrawIndexedCounted(geo);
  rbState.surfaceCopied = false;
  return true;
}

// Draws every enabled surface stage once for each active light stage: two light stages and three
// surface stages make six draws. The light must not be null.
void LightStages(const drawSurf_t* surface, const kyMaterial* material, const float* registers,
                 const bool* enabled) {
  const viewLight_t* light = rbState.vLight;
  const kyRenderLightLocal* def = light->lightDef;
  const kyMaterial* lightMaterial = def ? def->lightMaterial : nullptr;
  if (!lightMaterial) {
    return;
  }
  // A light the front end did not evaluate has every stage on at the plain light colour.
  const float* lightRegisters = light->registers;
  // With the sun's colour already baked into the material, DrawStage gets no tint, so lightScale
  // and the light's fade are not applied through it either.
  const bool baked = (material->GetMaterialFlags() & MF_BAKEDINATMOSLIGHTCOL) &&
                     rbState.drawnView && light == rbState.drawnView->sunViewLight;
  for (int l = 0; l < lightMaterial->GetNumStages(); l++) {
    const materialStage* lightStage = lightMaterial->GetStage(l);
    if (lightStage->implicitDepthStage || (lightRegisters && lightRegisters[lightStage->conditionRegister] == 0)) {
      continue;
    }
    // RB_LightInteractionCallback fills these in the space's coordinates, in the order S, T, Q and
    // falloff. They stay valid for every surface of that space under this light.
    const float(*planes)[4] = rbState.localLightPlanes;
    if (lightStage->diffuseTextureMatrix && lightRegisters) {
      float m[16], s[4], t[4];
      RB_EvaluateStageTextureMatrix(lightStage->diffuseTextureMatrix->registers, lightRegisters, m);
      RB_LightProjectWithTextureMatrix(planes, m, s, t);
      lightProjectS.SetVector(s);
      lightProjectT.SetVector(t);
    } else {
      lightProjectS.SetVector(planes[0]);
      lightProjectT.SetVector(planes[1]);
    }
    lightProjectQ.SetVector(planes[2]);
    lightFalloffS.SetVector(planes[3]);
    // The scale applies to red, green and blue only. With lightScale 2 and fade 0.5 it is 1, so a
    // register of 0.8 stays 0.8; alpha is taken unscaled.
    const float scale = rbState.lightScale * light->fade;
    float colour[4] = {scale, scale, scale, 1.0f};
    if (lightStage->colorVector && lightRegisters) {
      const int* r = lightStage->colorVector->registers;
      for (int i = 0; i < 3; i++) colour[i] = scale * lightRegisters[r[i]];
      colour[3] = lightRegisters[r[3]];
    }
    for (int i = 0; i < lightStage->numTextures; i++) {
      if (const zuDeclRenderBinding* b = lightStage->textures[i].binding) {
        // The light stage's images go straight into the bindings' current values, which must
        // happen before the surface stages below draw. The cast is needed because the stage holds
        // its bindings as const.
        const_cast<zuDeclRenderBinding*>(b)->currentValue.texture.image = lightStage->textures[i].image;
      }
    }
    for (int i = 0; i < material->GetNumStages(); i++) {
      if (enabled[i]) {
        DrawStage(material->GetStage(i), material, registers, surface->geo, baked ? nullptr : colour);
      }
    }
  }
}

}  // namespace

// Sorts stages by pass. The ambient pass takes implicit depth stages and programs with an ambient
// version, a light takes lit programs, and any other pass takes what is neither lit nor implicit
// depth. Null registers skip the condition test.
bool RB_StageEnabled(const materialStage* stage, const float* registers) {
  if (!stage || !stage->renderProgram || (registers && registers[stage->conditionRegister] == 0.0f)) {
    return false;
  }
  const zuDeclRenderProgram* program = stage->renderProgram;
  const bool lit = program && program->IsLit();
  if (rbState.programSelect.ambientPass) {
    return stage->implicitDepthStage || (program && program->HasAmbientVersion());
  }
  if (rbState.vLight) {
    return lit;
  }
  return !stage->implicitDepthStage && !lit;
}

// The material is read only when the stage inherits its culling, and must not be null then.
int RB_StageCullType(const materialStage* stage, const kyMaterial* material) {
  return stage->cullFace == SCULL_INHERIT ? material->cullType : stage->cullFace;
}

// Draws one surface in the current pass. A repeat of the previous draw is tried first; otherwise
// stages are filtered, program selection is filled in, the space is entered if it changed, and the
// stages are drawn plainly or once per light stage. The callback runs only on a change of space.
void RB_DrawMaterialStages(const drawSurf_t* surface, const kyMaterial* material, const float* registers,
                           surfaceCallback_t callback) {
  const viewEntity_t* space = surface->space;
  const triSurface_t* geo = surface->geo;
  const int numStages = material ? material->GetNumStages() : 0;
  // Without its vertex cache a surface would draw from whatever vertexes were bound last.
  if (!space || !geo || !geo->ambientCache || numStages == 0 || space->suppress) {
    return;
  }
  if (DrawRepeat(surface, material, registers)) {
    return;
  }
  // Indexed by stage number, so a material may have no more than MAX_MATERIAL_STAGES stages.
  bool enabled[MAX_MATERIAL_STAGES];
  int first = -1;
  for (int i = 0; i < numStages; i++) {
    enabled[i] = RB_StageEnabled(material->GetStage(i), registers);
    if (enabled[i] && first < 0) {
      first = i;
    }
  }
  if (first < 0) {
    return;
  }
  const bool weightsChanged = RB_SetupSurfaceVertexArrays(geo);
  bool lodVersion = false;
  bool alphaToCoverage = false;
  // These flags are gathered over all enabled stages: one stage that asks for alpha to coverage
  // sets it for the whole surface.
  for (int i = first; i < numStages; i++) {
    if (!enabled[i]) continue;
    const materialStage* stage = material->GetStage(i);
    lodVersion |= stage->renderProgram && stage->renderProgram->versionForLOD;
    alphaToCoverage |= (stage->drawStateBits & GLSTATE_ALPHATOCOVERAGE) != 0;
  }

  programSelect_t& select = rbState.programSelect;
  select.specLevel = std::max(static_cast<int>(space->specLevel), com_gpuSpec.GetInteger());
  select.instancing = space->numInstances > 0;
  select.coverage = Coverage(space);
  select.alphaToCoverage = r_useAlphaToCoverage.GetBool() && Multisampling() && alphaToCoverage;
  select.depth = (surface->flags & DSF_WANTS_DEPTH) && r_softParticles.GetBool();
  select.earlyCull = space->earlyCull && rbState.drawnView && rbState.drawnView->earlyCullDistance > 0.0f;
  // True outside a light, or under the view's sun light, provided r_vonoDrawMethod is not zero.
  select.ambLit = r_vonoDrawMethod.GetInteger() != 0 &&
                  (!rbState.vLight || (rbState.drawnView && rbState.vLight == rbState.drawnView->sunViewLight));

  // The mask is the union of the attributes the enabled stages' chosen versions read. It is kept
  // while the material stays the same, but a change in skinning weights alters the arrays needed
  // and forces a new one.
  if (weightsChanged || material != rbState.lastMaterial) {
    uint32_t mask = 0;
    for (int i = first; i < numStages; i++) {
      const materialStage* stage = material->GetStage(i);
      if (enabled[i] && stage->renderProgram) {
        mask |= static_cast<uint32_t>(RB_SelectProgramVersion(stage->renderProgram)->attribMask);
      }
    }
    GL_SetVertexAttribMask(mask);
    rbState.lastMaterial = material;
  }

  if (space != rbState.currentSpace) {
    // Leaving comes first because it reads the old currentSpace to decide whether a depth range
    // has to be ended, and RB_SetupSpace overwrites that pointer.
    RB_LeaveSpace();
    RB_SetupSpace(space, true);
    if (callback) {
      // The callback runs once per space, not per surface, so what it computes must hold for all
      // following surfaces of the space. A new light therefore needs the space left first, as
      // RB_EndPass does.
      callback(surface);
    }
    AmbientBindings(space);
  }
  // Belongs to the geometry, not the space, so it is set for every surface. Only the fourth
  // component is written.
  if (float* stuff = stuffParameters.Vector()) {
    stuff[3] = geo->stuffParameter;
  }

  if (lodVersion) {
    float distance;
    // With the entity's own bounds the distance is measured in world space, from the placed box.
    // Otherwise the view origin is moved into model space and measured against the surface's
    // bounds.
    if (space->useDefBoundsForDistance && space->entityDef) {
      const renderEntity_t& e = space->entityDef->record;
      kyBounds placed;
      placed.FromTransformedBounds(space->entityDef->areaBounds, kyVec3(e.origin[0], e.origin[1], e.origin[2]),
                                   kyMat3(e.axis));
      distance = placed.ShortestDistance(ViewOriginWorld());
    } else {
      kyVec3 local;
      R_GlobalPointToLocal(space->modelMatrix, ViewOriginWorld(), local);
      distance = geo->bounds.ShortestDistance(local);
    }
    select.lod = distance > r_renderProgramLodDistance.GetFloat();
  }
  Scissor(surface->scissor);

  // The ambient pass draws plain stages even while a light is set.
  if (!rbState.vLight || select.ambientPass) {
    const materialStage* only = PlainStages(surface, material, registers, enabled);
    // A surface with a distance-dependent version is not offered for repeating, since the next one
    // may lie on the other side of the threshold.
    if (!lodVersion && Repeatable(material, only, geo)) {
      // Fills in the rest of the key that DrawRepeat compares; Repeatable has already required the
      // record's program to be set.
      repeatDraw_t& r = rbState.repeatDraw;
      r.valid = true;
      r.material = material;
      r.registers = registers;
      r.space = space;
      r.light = rbState.vLight;
      r.wantsDepth = surface->flags & DSF_WANTS_DEPTH;
      r.ambientPass = select.ambientPass;
      r.depthFillNoColour = select.depthFillNoColour;
      r.stuffParameter = geo->stuffParameter;
    }
  } else {
    LightStages(surface, material, registers, enabled);
  }

  // The two pass-wide flags survive the reset; everything chosen for this surface is dropped so
  // that later draws do not inherit it.
  const bool ambientPass = select.ambientPass;
  const bool depthFillNoColour = select.depthFillNoColour;
  select = programSelect_t{};
  select.ambientPass = ambientPass;
  select.depthFillNoColour = depthFillNoColour;
  select.specLevel = 999;
}

// Makes a space current: modelview matrix, depth range, fade and local view origin. A previous
// space with a depth hack must have been left through RB_LeaveSpace, or its depth range would not
// be ended.
void RB_SetupSpace(const viewEntity_t* space, bool allowCoverage) {
  rbState.currentSpace = space;
  glActiveTable.glLoadMatrixf(space->modelViewMatrix);
  const float* m = space->modelMatrix;
  for (int r = 0; r < 4; r++) {
    // The matrix is stored by columns, so row r is picked at steps of four: row 0 is m[0], m[4],
    // m[8], m[12], the last being the x translation.
    transposedModel[r].SetVector(m[r], m[4 + r], m[8 + r], m[12 + r]);
  }
  if (space->weaponDepthHack) {
    RB_BeginWeaponDepthRange(space->weaponFov[0], space->weaponFov[1]);
  }
  if (space->depthHack != 0.0f) {
    RB_BeginModelDepthRange(space->depthHack);
  }
  if (Multisampling() && r_useSampleCoverage.GetBool()) {
    // A fade of 0.5 covers about half the samples of each pixel. The flag in rbState spares
    // redundant enables, and the other branch switches coverage off when an unfaded space follows
    // a faded one.
    if (allowCoverage && space->fade != 1.0f) {
      if (!rbState.sampleCoverage) {
        glActiveTable.glEnable(GL_SAMPLE_COVERAGE_ARB);
        rbState.sampleCoverage = true;
      }
      if (glExtTable.glSampleCoverageARB) {
        glExtTable.glSampleCoverageARB(space->fade, GL_FALSE);
      }
    } else if (rbState.sampleCoverage) {
      glActiveTable.glDisable(GL_SAMPLE_COVERAGE_ARB);
      rbState.sampleCoverage = false;
    }
  }
  if (r_useDitherMask.GetBool()) {
    ditherMask.SetImage(DitherImage(space->fade));
  }
  coverageBinding.SetVector(space->fade, space->fade, space->fade, space->fade);
  kyVec3 origin;
  // Programs get the view position in model space as well, so the vector changes with each space
  // even though the view does not.
  R_GlobalPointToLocal(space->modelMatrix, ViewOriginWorld(), origin);
  viewOrigin.SetVector(origin.x, origin.y, origin.z, 1.0f);
}

// Ends the depth range RB_SetupSpace began, if any. A second call finds no current space and
// changes nothing.
void RB_LeaveSpace() {
  const viewEntity_t* space = rbState.currentSpace;
  if (space && (space->weaponDepthHack || space->depthHack != 0.0f)) {
    RB_EndDepthRange();
  }
  rbState.currentSpace = nullptr;
}

// Clears what lets the next surface skip work, so the first surface of the next pass sets up its
// space, attribute mask and program afresh.
void RB_EndPass() {
  rbState.repeatDraw.valid = false;
  RB_LeaveSpace();
  rbState.lastMaterial = nullptr;
}

// Meant to be passed to RB_DrawMaterialStages: it moves the light into the space of the surface.
// Without a light definition, or in the ambient pass, it leaves the bindings and planes as they
// were.
void RB_LightInteractionCallback(const drawSurf_t* surface) {
  const viewLight_t* light = rbState.vLight;
  if (!light || !light->lightDef || rbState.programSelect.ambientPass) {
    return;
  }
  const viewEntity_t* space = surface->space;
  const kyRenderLightLocal* def = light->lightDef;
  const renderLight_t& r = def->record;
  kyVec3 origin;
  R_GlobalPointToLocal(space->modelMatrix, kyVec3(r.origin[0], r.origin[1], r.origin[2]), origin);
  lightOrigin.SetVector(origin.x, origin.y, origin.z, 0.0f);
  kyVec3 direction;
  // The centre is transformed as a vector, so the model's translation does not affect it, unlike
  // the origin above.
  R_GlobalVectorToLocal(space->modelMatrix, kyVec3(r.center[0], r.center[1], r.center[2]), direction);
  lightDirection.SetVector(direction.x, direction.y, direction.z, 0.0f);
  for (int i = 0; i < 4; i++) {
    PlaneToLocal(space, def->projectionPlanes[i].ToFloatPtr(), rbState.localLightPlanes[i]);
  }
}

void RB_EvaluateStageTextureMatrix(const int registers[6], const float* values, float matrix[16]) {
  float r[6];
  for (int i = 0; i < 6; i++) {
    r[i] = values[registers[i]];
  }
  // Only the two translations are reduced. Dropping whole units looks the same on a repeating
  // texture and keeps precision when a scroll has run for long: 41.25 becomes 0.25 and -50.5
  // becomes -0.5, while 40 is left alone.
  for (int i : {2, 5}) {
    if (r[i] < -40.0f || r[i] > 40.0f) {
      r[i] -= std::trunc(r[i]);
    }
  }
  // Rows S (r0, r1, 0, r2), T (r3, r4, 0, r5), Z and W, stored column by column.
  const float rows[4][4] = {{r[0], r[1], 0, r[2]}, {r[3], r[4], 0, r[5]}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  for (int row = 0; row < 4; row++) {
    for (int col = 0; col < 4; col++) {
      // The translations land in matrix[12] and matrix[13], where RB_LightProjectWithTextureMatrix
      // reads them.
      matrix[col * 4 + row] = rows[row][col];
    }
  }
}

void RB_LightProjectWithTextureMatrix(const float lightPlanes[4][4], const float matrix[16], float s[4], float t[4]) {
  // Row 0 is (m[0], m[4], m[12]) against S, T and Q; row 1 (m[1], m[5], m[13]).
  for (int i = 0; i < 4; i++) {
    // The translation multiplies Q because the projected coordinate is later divided by it. A
    // scale of 2 with a shift of 0.5 gives 2S + 0.5Q, which is 2s + 0.5 after the division. The
    // output must not overlap lightPlanes.
    s[i] = matrix[0] * lightPlanes[0][i] + matrix[4] * lightPlanes[1][i] + matrix[12] * lightPlanes[2][i];
    t[i] = matrix[1] * lightPlanes[0][i] + matrix[5] * lightPlanes[1][i] + matrix[13] * lightPlanes[2][i];
  }
}

void RB_CopyCurrentRender() {
  const viewDef_t* view = rbState.drawnView;
  kyImage* image = imageManager ? imageManager->currentRenderImage : nullptr;
  if (!view || !image) {
    return;
  }
  // The viewport includes both corners, so 0 to 639 is 640 wide.
  const int w = view->viewport.x2 - view->viewport.x1 + 1;
  const int h = view->viewport.y2 - view->viewport.y1 + 1;
  currentRenderTexelSize.SetVector(static_cast<float>(w), static_cast<float>(h), 1.0f / w, 1.0f / h);
  aspectSize.SetVector(deviceContext ? deviceContext->GetAspectRatioScale() : 1.0f, 0.0f, 0.0f, 0.0f);
  // The storage is remade only when the viewport's size has changed; the copy itself runs on every
  // call.
  if (image->uploadWidth != w || image->uploadHeight != h) {
    Remake(image, w, h);
  }
  CopyIntoRectangle(image, w, h);
}

void RB_SizePostProcessBuffers() {
  const viewDef_t* view = rbState.drawnView;
  kyImage* first = PostProcessBuffer(0);
  if (!view || !first) {
    return;
  }
  // A quarter of the viewport each way, rounded down: 1280 by 720 gives 320 by 180, and a width of
  // 642 gives 160.
  const int w = (view->viewport.x2 - view->viewport.x1 + 1) >> 2;
  const int h = (view->viewport.y2 - view->viewport.y1 + 1) >> 2;
  // The first buffer's size stands for both, which holds as long as the two are remade together,
  // as in the loop below.
  if (first->uploadWidth == w && first->uploadHeight == h) {
    return;
  }
  for (int i = 0; i < 2; i++) {
    if (kyImage* image = PostProcessBuffer(i)) {
      Remake(image, w, h);
      CopyIntoRectangle(image, w, h);
    }
  }
}

// Sizes the quarter-size buffers if needed, then refreshes the full-size current render image. The
// buffers' own contents change here only when they are remade.
void RB_FillPostProcessBuffers() {
  RB_SizePostProcessBuffers();
  RB_CopyCurrentRender();
}

// Draws geometry with a given program instead of a material's stages. Geometry without a vertex
// cache is drawn immediately, and the program, state bits and cull type are not used then.
void RB_DrawGeometryWithProgram(const triSurface_t* geo, const zuDeclRenderProgram* program, int stateBits,
                                int cullType) {
  if (!geo->ambientCache) {
    RB_DrawElementsImmediate(geo);
    return;
  }
  RB_SetupSurfaceVertexArrays(geo);
  // The mask is built from the standard attribute bindings, whatever the program reads. An
  // attribute number of 8 sets bit 8, value 256; a missing binding or one that is not an attribute
  // adds nothing.
  uint32_t mask = 0;
  for (const kyBindingRef* b : {&texCoordAttrib, &tangentAttrib, &normalAttrib, &colorAttrib}) {
    const zuDeclRenderBinding* binding = b->Get();
    if (binding && binding->IsAttrib()) mask |= 1u << (binding->currentValue.attrib & 31);
  }
  if (geo->weightsCache || geo->hardSkinning) {
    const kyBindingRef* extra[2] = {&weightIndexAttrib, &weightValueAttrib};
    // Hard skinning wins over weights when both are present and needs one extra attribute, the
    // sign, in place of the weight index and value.
    const int count = geo->hardSkinning ? 1 : 2;
    if (geo->hardSkinning) extra[0] = &signAttrib;
    for (int i = 0; i < count; i++) {
      const zuDeclRenderBinding* binding = extra[i]->Get();
      if (binding && binding->IsAttrib()) mask |= 1u << (binding->currentValue.attrib & 31);
    }
  }
  GL_SetVertexAttribMask(mask);
  RB_ARB2_DrawWithProgram(geo, program, stateBits, cullType);
  // Cleared so that the next draw, perhaps of unskinned geometry, does not select a skinned
  // version.
  rbState.programSelect.hwSkinning = false;
  rbState.programSelect.hardSkinning = false;
}

// Only the current space pointer and the instancing flag are switched for the draw. No matrix is
// loaded and no depth range begun, so the caller must have set the transform.
void RB_DrawSurfaceWithProgram(const drawSurf_t* surface, const zuDeclRenderProgram* program, int stateBits,
                               int cullType) {
  const viewEntity_t* savedSpace = rbState.currentSpace;
  const bool savedInstancing = rbState.programSelect.instancing;
  rbState.currentSpace = surface->space;
  rbState.programSelect.instancing = surface->space && surface->space->numInstances > 0;
  RB_DrawGeometryWithProgram(surface->geo, program, stateBits, cullType);
  // Restoring the pointer keeps RB_DrawMaterialStages' test for a change of space in step with the
  // matrices actually loaded.
  rbState.currentSpace = savedSpace;
  rbState.programSelect.instancing = savedInstancing;
}
