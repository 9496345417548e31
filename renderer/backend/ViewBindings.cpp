// Per-view render-binding values.
#include "renderer/backend/ViewBindings.h"

#include <cmath>
#include <vector>

#include "corelib/host/CVar.h"
#include "corelib/math/Vector.h"
#include "renderer/Image.h"
#include "renderer/backend/BindingRef.h"
#include "renderer/backend/DrawView.h"
#include "renderer/backend/GLState.h"
#include "renderer/frontend/RenderMatrix.h"
#include "renderer/programs/DeclRenderBinding.h"
#include "renderer/programs/EnvRenderBindings.h"
#include "renderer/system/RenderCVars.h"
#include "sound/SoundEmitter.h"

extern kyCVar r_stuffFadeStart;
extern kyCVar r_stuffFadeEnd;

extern kyCVar r_renderProgramLodDistance;
extern kyCVar r_renderProgramLodFade;
extern kyCVar r_AtmospherePostprocess;

namespace {

constexpr float PI = 3.14159265358979f;

// The index is the matrix row, so the loop in RB_SetViewRenderBindings can fill all four bindings
// with the same expression.
const kyBindingRef transposedProjection[4] = {
    kyBindingRef("transposedProjectionMatrix_x"), kyBindingRef("transposedProjectionMatrix_y"),
    kyBindingRef("transposedProjectionMatrix_z"), kyBindingRef("transposedProjectionMatrix_w")};
const kyBindingRef proj2View("proj2View");
const kyBindingRef pos2View("pos2View");
const kyBindingRef detailFade("detailFade");
const kyBindingRef viewOriginWorld("viewOriginWorld");
const kyBindingRef foliageHackDistance("foliageHackDistance");
const kyBindingRef viewDirectionWorld("viewDirectionWorld");
const kyBindingRef viewRightWorld("viewRightWorld");
const kyBindingRef viewUpWorld("viewUpWorld");
const kyBindingRef viewMovement("viewMovement");
const kyBindingRef stuffParameters("stuffParameters");
const kyBindingRef ambientScale("ambientScale");
const kyBindingRef skyGradientCubeMap("skyGradientCubeMap");
const kyBindingRef sunDirectionWorld("sunDirectionWorld");
const kyBindingRef sunDirection("sunDirection");
const kyBindingRef sunColor("sunColor");
const kyBindingRef sunHaloParameters("sunHaloParameters");
const kyBindingRef postTint("postTint");
const kyBindingRef postSaturationContrast("postSaturationContrast");
const kyBindingRef postGlareParameters("postGlareParameters");
const kyBindingRef fogUpInView("fogUpInView");
const kyBindingRef fogEyePrecalc("fogEyePrecalc");
const kyBindingRef fogParams("fogParams");
const kyBindingRef fogColor("fogColor");
const kyBindingRef fogDepths("fogDepths");
const kyBindingRef fogViewMatrix[3] = {kyBindingRef("fogViewMatrix_x"), kyBindingRef("fogViewMatrix_y"),
                                       kyBindingRef("fogViewMatrix_z")};
const kyBindingRef fogRotation[3] = {kyBindingRef("fogRotation_x"), kyBindingRef("fogRotation_y"),
                                     kyBindingRef("fogRotation_z")};
// The order Y, U, V is relied on by index: UploadCinematicFrame and the fallback in
// RB_RefreshCinematic pair their images with it.
const kyBindingRef cinematic[3] = {kyBindingRef("cinematicY"), kyBindingRef("cinematicU"), kyBindingRef("cinematicV")};

// A reference that resolves to no declaration is skipped. Installing again for every view is
// harmless, since it stores the same pointer.
void Install(const kyBindingRef& ref, renderBindingRefresh_t refresh) {
  if (zuDeclRenderBinding* binding = ref.Get()) {
    binding->refreshCallback = refresh;
  }
}

// A world vector in the current space's coordinates (world space outside a surface).
void ToCurrentSpace(const kyVec3& world, float out[4]) {
  // Without a current space this copy is already the result; otherwise the transform overwrites
  // it.
  kyVec3 local = world;
  if (const viewEntity_t* space = rbState.currentSpace) {
    R_GlobalVectorToLocal(space->modelMatrix, world, local);
  }
  out[0] = local.x;
  out[1] = local.y;
  out[2] = local.z;
  // A direction has w = 0, so a translation cannot affect it.
  out[3] = 0.0f;
}

void RefreshFogRotation(zuDeclRenderBinding* binding, int axis) {
  const viewDef_t* view = rbState.drawnView;
  // The type is checked too, because the result goes straight into the vector member of the
  // binding's value.
  if (!view || !view->atmosphere || !binding->IsVector()) {
    return;
  }
  // The angle is 450 degrees less the fog rotation, wrapped into [0, 360): a rotation of 30 gives
  // 420 and then 60. The floor also wraps negative angles: a rotation of 500 gives -50 and then
  // 310.
  float phi = 360.0f - view->atmosphere->fogRotation + 90.0f;
  if (phi < 0.0f || phi >= 360.0f) {
    phi -= std::floor(phi / 360.0f) * 360.0f;
  }
  phi *= PI / 180.0f;
  // Two perpendicular horizontal axes turned by phi, and world up, which the rotation leaves
  // alone. A rotation of 0 gives phi = 90, so the first axis is world y and the second is world
  // -x.
  const kyVec3 axes[3] = {kyVec3(std::cos(phi), std::sin(phi), 0.0f), kyVec3(-std::sin(phi), std::cos(phi), 0.0f),
                          kyVec3(0.0f, 0.0f, 1.0f)};
  ToCurrentSpace(axes[axis], binding->currentValue.vector);
}

// One plane of a video frame as the grey RGBA texels of the image: the scratch upload takes four
// bytes a texel.
void UploadPlane(kyImage* image, const uint8_t* plane, int width, int height) {
  // The buffer is shared by all calls and keeps its capacity, so the smaller colour planes reuse
  // the luma plane's memory. It must not be filled from two threads at once.
  static std::vector<uint8_t> texels;
  texels.resize(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0, n = static_cast<size_t>(width) * height; i < n; i++) {
    // The plane is read as tightly packed rows of width bytes; a source with padded rows would
    // come out skewed.
    texels[4 * i] = texels[4 * i + 1] = texels[4 * i + 2] = plane[i];
    texels[4 * i + 3] = 255;
  }
  image->UploadScratch(texels.data(), width, height);
}

// The frame of the current space's movie, uploaded into the three cinematic images; false when
// the space plays none or its frame lacks a plane.
bool UploadCinematicFrame() {
  const viewEntity_t* space = rbState.currentSpace;
  kySoundEmitter* emitter = space ? space->soundEmitter : nullptr;
  if (!emitter || !emitter->CurrentlyPlaying()) {
    return false;
  }
  const videoFrame_t frame = emitter->GetVideoFrame();
  kyImage* images[3] = {imageManager->cinematicYImage, imageManager->cinematicUImage, imageManager->cinematicVImage};
  // Both sides must be at least 2, as the U and V planes are uploaded at half size: a 320 x 240
  // frame has 160 x 120 colour planes, while a side of 1 would halve to 0.
  if (!frame.y || !frame.u || !frame.v || frame.width < 2 || frame.height < 2 || !images[0] || !images[1] ||
      !images[2]) {
    return false;
  }
  UploadPlane(images[0], frame.y, frame.width, frame.height);
  UploadPlane(images[1], frame.u, frame.width / 2, frame.height / 2);
  UploadPlane(images[2], frame.v, frame.width / 2, frame.height / 2);
  for (int i = 0; i < 3; i++) cinematic[i].SetImage(images[i]);
  return true;
}

void AtmosphereBindings(const viewDef_t* view, const viewAtmosphere_t& a) {
  const float* M = view->worldEntity.modelViewMatrix;
  skyGradientCubeMap.SetImage(a.skyGradient);
  sunDirectionWorld.SetVector(a.sunDirection[0], a.sunDirection[1], a.sunDirection[2], 0.0f);
  const float scale = rbState.lightScale;
  sunColor.SetVector(scale * a.sunColor[0], scale * a.sunColor[1], scale * a.sunColor[2], 0.0f);
  sunHaloParameters.SetVector(a.sunHalo[0], a.sunHalo[1], 0.0f, 0.0f);
  postTint.SetVector(a.postTint[0], a.postTint[1], a.postTint[2], 0.0f);
  postSaturationContrast.SetVector(a.postSaturation, a.postContrast, 0.0f, 0.0f);
  postGlareParameters.SetVector(a.postGlare);
  // World up through the world space's model-view rotation.
  fogUpInView.SetVector(M[8], M[9], M[10], 0.0f);
  // Clamping at zero keeps the factor below from exceeding 1 when the eye is under the fog's base
  // height.
  const float height = std::fmax(0.0f, view->renderView.origin[2] + a.fogHeightOffset);
  // Density halves with every fogB units of height: with fogB = 128, an eye 256 units up gets
  // 0.25.
  const float eye = std::pow(0.5f, height / a.fogB);
  fogEyePrecalc.SetVector(eye, eye, eye, eye);
  fogParams.SetVector(1.0f / a.fogA, 1.0f / a.fogB, a.fogHeightOffset, 0.0f);
  fogColor.SetVector(a.fogColor[0], a.fogColor[1], a.fogColor[2], 0.0f);
  if (r_AtmospherePostprocess.GetBool()) {
    fogDepths.SetVector(0.0f, 0.0f, 0.0f, 0.0f);
  } else {
    const float n = a.fogNear, f = a.fogFar;
    // The last two values are a scale and bias that take the near depth to 0 and the far depth to
    // 1. For 100 and 600 they are 0.002 and -0.2, so depth 350 gives 0.5.
    fogDepths.SetVector(n, f, 1.0f / (f - n), -n / (f - n));
  }
  const float theta = a.fogRotation * PI / 180.0f;
  const float c = std::cos(theta), s = std::sin(theta);
  const float* o = view->fogOffset;
  // The matrix is stored by columns, so these are the world x and y axes as seen in view space.
  // Used as rows they turn a view-space position back to world axes, with the fog offset as the
  // translation in w.
  const float rx[4] = {M[0], M[1], M[2], o[0]};
  const float ry[4] = {M[4], M[5], M[6], o[1]};
  // The two horizontal rows are turned about world up, offsets included: at 0 degrees they stay as
  // they are, at 90 the first becomes ry and the second -rx. The vertical row needs no turn.
  fogViewMatrix[0].SetVector(c * rx[0] + s * ry[0], c * rx[1] + s * ry[1], c * rx[2] + s * ry[2], c * rx[3] + s * ry[3]);
  fogViewMatrix[1].SetVector(c * ry[0] - s * rx[0], c * ry[1] - s * rx[1], c * ry[2] - s * rx[2], c * ry[3] - s * rx[3]);
  fogViewMatrix[2].SetVector(M[8], M[9], M[10], o[2]);
  ambientScale.SetVector(r_ambientScale.GetFloat(), a.ambientScale[0], a.ambientScale[1], 1.0f);
  // These values depend on the space being drawn, so they are computed by callbacks instead of
  // once here. The callbacks stay installed for later views; without an atmosphere the fog ones
  // return and leave the old value.
  Install(fogRotation[0], RB_RefreshFogRotationX);
  Install(fogRotation[1], RB_RefreshFogRotationY);
  Install(fogRotation[2], RB_RefreshFogRotationZ);
  Install(sunDirection, RB_RefreshSunDirection);
}

}  // namespace

void RB_RefreshFogRotationX(zuDeclRenderBinding* binding) { RefreshFogRotation(binding, 0); }
void RB_RefreshFogRotationY(zuDeclRenderBinding* binding) { RefreshFogRotation(binding, 1); }
void RB_RefreshFogRotationZ(zuDeclRenderBinding* binding) { RefreshFogRotation(binding, 2); }

// Derives the local direction from sunDirectionWorld, which AtmosphereBindings must have set for
// the view first.
void RB_RefreshSunDirection(zuDeclRenderBinding* binding) {
  const float* world = sunDirectionWorld.Vector();
  if (world && binding->IsVector()) {
    ToCurrentSpace(kyVec3(world[0], world[1], world[2]), binding->currentValue.vector);
  }
}

// The movie's frame follows its sound: the emitter hands out the frame for what it plays now.
void RB_RefreshCinematic(zuDeclRenderBinding*) {
  if (!imageManager) {
    return;
  }
  // Skipping shows the default image in all three planes and leaves the emitter unqueried.
  if (r_skipDynamicTextures.GetBool()) {
    for (const kyBindingRef& b : cinematic) b.SetImage(imageManager->defaultImage);
    return;
  }
  if (UploadCinematicFrame()) {
    return;
  }
  // Zero luma with mid-grey colour planes, the neutral chroma, shows as black.
  cinematic[0].SetImage(imageManager->blackImage);
  cinematic[1].SetImage(imageManager->grayImage);
  cinematic[2].SetImage(imageManager->grayImage);
}

// Sets the values that hold for a whole view and installs callbacks for those that vary by
// surface. Each value is left from the previous view where its condition below fails.
void RB_SetViewRenderBindings(const viewDef_t* view) {
  if (!view) {
    return;
  }
  const float* P = view->projectionMatrix;
  for (int r = 0; r < 4; r++) {
    // Gathers row r from column-major storage: row 3 is elements 3, 7, 11 and 15.
    transposedProjection[r].SetVector(P[r], P[4 + r], P[8 + r], P[12 + r]);
  }
  proj2View.SetVector(P[10], P[14], 0.0f, 0.0f);
  // Viewport bounds are inclusive, hence the 1: 0 to 639 is 640 pixels.
  const float w = static_cast<float>(view->viewport.x2 - view->viewport.x1 + 1);
  const float h = static_cast<float>(view->viewport.y2 - view->viewport.y1 + 1);
  if (P[0] != 0.0f && P[5] != 0.0f) {
    // Bias in the first two values, scale per pixel in the last two, giving the view-plane
    // position at unit depth. With P[0] = 1 and a width of 640, pixel 0 maps to -1, pixel 320 to 0
    // and pixel 640 to 1.
    pos2View.SetVector(-1.0f / P[0], -1.0f / P[5], 2.0f / (w * P[0]), 2.0f / (h * P[5]));
  }
  const float fade = r_renderProgramLodFade.GetFloat();
  // Start and slope of the fade band that ends at the LOD distance: distance 1000 and fade 250
  // give 750 and -0.004, which falls by 1 across the band.
  detailFade.SetVector(r_renderProgramLodDistance.GetFloat() - fade, -1.0f / fade, 0.0f, 0.0f);

  const renderView_t& rv = view->renderView;
  viewOriginWorld.SetVector(rv.origin[0], rv.origin[1], rv.origin[2], 0.0f);
  const float cull = view->earlyCullDistance;
  foliageHackDistance.SetVector(cull, cull, cull, cull);
  // The view's second axis points left.
  const kyVec3 forward(rv.axis[0][0], rv.axis[0][1], rv.axis[0][2]);
  const kyVec3 right(-rv.axis[1][0], -rv.axis[1][1], -rv.axis[1][2]);
  const kyVec3 up(rv.axis[2][0], rv.axis[2][1], rv.axis[2][2]);
  viewDirectionWorld.SetVector(forward.x, forward.y, forward.z, 0.0f);
  viewRightWorld.SetVector(right.x, right.y, right.z, 0.0f);
  viewUpWorld.SetVector(up.x, up.y, up.z, 0.0f);
  if (view->renderWorld) {
    // The movement is projected onto the view's right and up axes; its part along the view
    // direction is dropped.
    viewMovement.SetVector(view->movement * right, view->movement * up, 0.0f, 0.0f);
  }
  const float s = r_stuffFadeStart.GetFloat(), e = r_stuffFadeEnd.GetFloat();
  // The second value times distance, less the third, runs from 0 at the start to 1 at the end: 100
  // and 600 give 0.002 and 0.2. The bias is stored positive, unlike the one in fogDepths. The two
  // distances must differ.
  stuffParameters.SetVector(s, 1.0f / (e - s), s / (e - s), 1.0f);
  if (view->atmosphere) {
    AtmosphereBindings(view, *view->atmosphere);
  } else {
    const float ambient = r_ambientScale.GetFloat();
    ambientScale.SetVector(ambient, ambient, ambient, ambient);
  }
  // One callback on the Y binding is enough, as it sets all three images; U and V hold whatever
  // the last refresh of Y gave them.
  Install(cinematic[0], RB_RefreshCinematic);
  R_UploadEnvRenderBindings();
}
