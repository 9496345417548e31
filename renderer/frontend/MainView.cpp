// The main view's driver, its projection and frustum, the locked view and the material globals.
#include "renderer/frontend/MainView.h"

#include <cmath>
#include <cstring>

#include "framework/decls/types/DeclAtmosphere.h"
#include "renderer/Material.h"
#include "renderer/backend/DrawView.h"
#include "renderer/frontend/DrawSurfaces.h"
#include "renderer/frontend/EntitySurfaces.h"
#include "renderer/frontend/FrameMemory.h"
#include "renderer/frontend/FrontEndCVars.h"
#include "renderer/frontend/RenderMatrix.h"
#include "renderer/frontend/ShadowViews.h"
#include "renderer/frontend/ViewLights.h"
#include "renderer/gui/GuiModel.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/trisurf/TriSurface.h"
#include "renderer/world/RenderWorldLocal.h"

namespace {

// The view frozen by r_lockedView: culling and surface selection use it while the picture is
// drawn from the real eye.
struct lockedView_t {
  // These arrays are filled and read with memcpy sized by this struct or by renderView_t, so their
  // dimensions have to stay equal to the renderView_t fields of the same names.
  float origin[3];
  float axis[3][3];
  float secondaryAxis[3][3];
  float secondaryOrigin[3];
  kyVec3 areaOrigin;
};
// Holds the placement taken when a lock begins; R_RenderMainView is its only reader and writer.
lockedView_t lockedView;
// The r_lockedView value seen by the last main view drawn. A locked view whose number differs from
// it stores its placement instead of loading the stored one.
int lastLockedNumber = -1;

// Jitter and the random register step separate states, so turning jitter on or off does not shift
// the sequence that materials see.
uint32_t jitterState = 0;
uint32_t randomState = 0;

// A linear congruential step; unsigned arithmetic wraps modulo 2^32, so overflow is well defined.
// From state 0 it yields 1, then 69070. Callers keep only the low 15 bits.
inline uint32_t Step(uint32_t& state) {
  state = state * 69069u + 1u;
  return state;
}

void SaveViewPlacement(const viewDef_t* view, lockedView_t& out) {
  const renderView_t& r = view->renderView;
  memcpy(out.origin, r.origin, sizeof(out.origin));
  memcpy(out.axis, r.axis, sizeof(out.axis));
  memcpy(out.secondaryAxis, r.secondaryAxis, sizeof(out.secondaryAxis));
  memcpy(out.secondaryOrigin, r.secondaryOrigin, sizeof(out.secondaryOrigin));
  out.areaOrigin = view->initialViewAreaOrigin;
}

// Also resets viewOrigin, which BeginView derived from the earlier origin. Matrices and frustum
// are not rebuilt here, so the caller has to do that afterwards for the new placement to count.
void LoadViewPlacement(viewDef_t* view, const lockedView_t& in) {
  renderView_t& r = view->renderView;
  memcpy(r.origin, in.origin, sizeof(r.origin));
  memcpy(r.axis, in.axis, sizeof(r.axis));
  memcpy(r.secondaryAxis, in.secondaryAxis, sizeof(r.secondaryAxis));
  memcpy(r.secondaryOrigin, in.secondaryOrigin, sizeof(r.secondaryOrigin));
  view->initialViewAreaOrigin = in.areaOrigin;
  view->viewOrigin = kyVec3(r.origin[0], r.origin[1], r.origin[2]);
}

// Row 0 is forward, row 1 left and row 2 up, as R_SetupViewFrustum reads them.
kyVec3 AxisRow(const renderView_t& r, int row) { return kyVec3(r.axis[row][0], r.axis[row][1], r.axis[row][2]); }

// Takes the model-view matrix from the render view's origin and axis, so it has to run after any
// change of placement and before code that moves planes between the eye and the world.
void SetupWorldSpace(viewDef_t* view) {
  viewEntity_t& world = view->worldEntity;
  memset(&world, 0, sizeof(world));
  world.modelMatrix[0] = world.modelMatrix[5] = world.modelMatrix[10] = 1.0f;
  const renderView_t& r = view->renderView;
  const kyMat3 axis(AxisRow(r, 0), AxisRow(r, 1), AxisRow(r, 2));
  R_BuildViewMatrix(axis, kyVec3(r.origin[0], r.origin[1], r.origin[2]), world.modelViewMatrix);
}

// Shared by the frustum and the projection so that culling and drawing agree on the near distance.
// With the low flag bit set, a setting of 4 gives 1.
float ViewNear(const viewDef_t* view) {
  float zNear = r_znear.GetFloat();
  if (view->renderView.flags & 0x01) zNear *= 0.25f;
  return zNear;
}

// Shortens the frustum to far, scaling its far extents with it.
void PullFarIn(kyFrustum& frustum, float far) {
  // One factor for both extents keeps dLeft / dFar and dUp / dFar, and so the side slopes,
  // unchanged. Far has to be above 0 because of the reciprocal; both callers test that first.
  const float scale = far / frustum.dFar;
  frustum.dLeft *= scale;
  frustum.dUp *= scale;
  frustum.dFar = far;
  frustum.invFar = 1.0f / far;
}

}  // namespace

// Needs viewOrigin and, for an orthographic view, the world model-view matrix. Normals face out of
// the volume, so a point is inside when its distance to every plane is negative or zero.
void R_SetupViewFrustum(viewDef_t* view) {
  const renderView_t& r = view->renderView;
  const kyVec3 forward = AxisRow(r, 0), left = AxisRow(r, 1), up = AxisRow(r, 2);
  const kyVec3& origin = view->viewOrigin;
  if (r.orthoSize[0] != 0.0f) {
    // The sizes are half extents: the planes below stand at plus and minus w and h around the eye
    // axis.
    const float w = r.orthoSize[0], h = r.orthoSize[1];
    // Written in eye space, where the view looks down negative z: the eye plane, the far plane a
    // million units ahead, then top, bottom, right and left. This order differs from the
    // perspective branch, which starts with the sides.
    const kyPlane eyePlanes[6] = {kyPlane(0, 0, 1, 0),  kyPlane(0, 0, -1, -1000000.0f), kyPlane(0, 1, 0, -h),
                                  kyPlane(0, -1, 0, -h), kyPlane(1, 0, 0, -w),            kyPlane(-1, 0, 0, -w)};
    for (int i = 0; i < 6; i++) R_GlobalPlaneToLocal(view->worldEntity.modelViewMatrix, eyePlanes[i], view->frustum[i]);
    view->numFrustumPlanes = 6;
    kyFrustum& f = view->viewFrustum;
    // The volume type spreads from a point, so the point is set 2000 units behind the eye. Its
    // near distance then falls on the eye, where the half width is w: 501 * w at 1002000 scales
    // down by 2000 / 1002000 to w.
    f.origin = origin - forward * 2000.0f;
    f.axis = kyMat3(forward, left, up);
    f.dNear = 2000.0f;
    f.dFar = 1002000.0f;
    f.dLeft = w * 501.0f;
    f.dUp = h * 501.0f;
    f.invFar = 9.98004e-7f;
    return;
  }
  // Half angles, turned from degrees into radians.
  const float a = r.fovX * 0.5f * 0.017453292f, b = r.fovY * 0.5f * 0.017453292f;
  const float ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
  // The order is right, left, bottom, top, then the plane through the eye. With fovX 90 the first
  // normal is -0.707 * (left + forward), so a point straight ahead lies on its negative side.
  const kyVec3 normals[5] = {-(left * ca + forward * sa), -(forward * sa - left * ca), -(up * cb + forward * sb),
                             -(forward * sb - up * cb), -forward};
  for (int i = 0; i < 5; i++) {
    view->frustum[i].Normal() = normals[i];
    view->frustum[i].FitThroughPoint(origin);
  }
  // A far distance of zero takes the cvar's value. It is written back to the view because
  // R_RenderMainView later shortens viewFrustum with the same field; a negative distance stays and
  // gives no far plane.
  if (std::fabs(view->farDistance) < 1.1920929e-7f && r_farPlaneDist.GetFloat() > 0.0f) {
    view->farDistance = r_farPlaneDist.GetFloat();
  }
  view->numFrustumPlanes = 5;
  if (view->farDistance > 0.0f) {
    view->frustum[5].Normal() = forward;
    view->frustum[5].FitThroughPoint(origin + forward * view->farDistance);
    view->numFrustumPlanes = 6;
  }
  kyFrustum& f = view->viewFrustum;
  f.origin = origin;
  f.axis = kyMat3(forward, left, up);
  f.dNear = ViewNear(view);
  // A starting distance that R_RenderMainView may shorten. The extents are measured at this
  // distance, so with fovX 90 dLeft is about 262144 too.
  f.dFar = 262144.0f;
  f.invFar = 1.0f / 262144.0f;
  f.dLeft = std::tan(a) * f.dFar;
  f.dUp = std::tan(b) * f.dFar;
}

void R_ObliqueNearPlane(viewDef_t* view, const float plane[4]) {
  float* m = view->projectionMatrix;
  auto sign = [](float x) { return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f); };
  // The eye-space point that the projection sends to the far corner of the clip volume on the
  // plane's side. Taking its z as -1 relies on a perspective matrix with m[11] = -1, and m[0],
  // m[5] and m[14] must not be zero.
  const float q[4] = {(sign(plane[0]) + m[8]) / m[0], (sign(plane[1]) + m[9]) / m[5], -1.0f, (1.0f + m[10]) / m[14]};
  // Scaled so that this corner lands exactly on the far end of the depth range.
  const float scale = 2.0f / (plane[0] * q[0] + plane[1] * q[1] + plane[2] * q[2] + plane[3] * q[3]);
  m[2] = plane[0] * scale;
  m[6] = plane[1] * scale;
  // Adding 1 subtracts the w row (0, 0, -1, 0). A point on the plane then gets clip z = -w, the
  // near end of the range.
  m[10] = plane[2] * scale + 1.0f;
  m[14] = plane[3] * scale;
}

// Reads the viewport for the pixel size and, with a clip plane, the world model-view matrix, so
// SetupWorldSpace has to come first.
void R_BuildProjection(viewDef_t* view, bool jitter) {
  float jx = 0.0f, jy = 0.0f;
  if (jitter && r_jitter.GetBool()) {
    // Each offset lies in 0 up to but not including 1. The first pair drawn is 1 / 32768 and 3534
    // / 32768; when jitter is off the state does not advance.
    jx = static_cast<float>(Step(jitterState) & 0x7fff) / 32768.0f;
    jy = static_cast<float>(Step(jitterState) & 0x7fff) / 32768.0f;
  }
  float* m = view->projectionMatrix;
  memset(m, 0, sizeof(view->projectionMatrix));
  const renderView_t& r = view->renderView;
  if (r.orthoSize[0] != 0.0f) {
    const float w = r.orthoSize[0], h = r.orthoSize[1];
    m[0] = 1.0f / w;
    m[5] = 1.0f / h;
    // With m[14] this maps eye z 0 to -1 and eye z -1000000 to 1, the same depth range as the
    // orthographic frustum planes.
    m[10] = -2e-6f;
    m[12] = jx / w * 80.0f;
    m[13] = jy / h * 80.0f;
    m[14] = -1.0f;
    m[15] = 1.0f;
  } else {
    const float zNear = ViewNear(view);
    const float ymax = zNear * std::tan(r.fovY * 3.14159265f / 360.0f);
    const float xmax = zNear * std::tan(r.fovX * 3.14159265f / 360.0f);
    // Viewport corners are inclusive, so 0 to 1919 is 1920 pixels.
    const int pw = view->viewport.x2 - view->viewport.x1 + 1, ph = view->viewport.y2 - view->viewport.y1 + 1;
    // Reduces to 1 / tan(fovX / 2): fovX 90 gives 1.
    m[0] = 2.0f * zNear / (2.0f * xmax);
    m[5] = 2.0f * zNear / (2.0f * ymax);
    // Offsets of a fraction of a pixel (a view without pixels has none).
    if (pw > 0 && ph > 0) {
      // Two device units span the width, so 2 / pw is one pixel. The term is multiplied by eye z
      // and later divided by w = -z, which makes the shift the same at every depth.
      m[8] = 2.0f * jx / static_cast<float>(pw);
      m[9] = 2.0f * jy / static_cast<float>(ph);
    }
    // An infinite far plane.
    m[10] = -0.999f;
    // This makes clip w the distance d ahead of the eye. Device depth is then 0.999 - 2 * zNear /
    // d, which stays below 1 however far the point is.
    m[11] = -1.0f;
    m[14] = -2.0f * zNear;
  }
  if (view->clipPlaneEnabled) {
    kyPlane eye;
    // The clip plane is given in world space and is moved to the eye first. This step comes last
    // because R_ObliqueNearPlane reads the finished matrix elements.
    R_TransformPlane(view->worldEntity.modelViewMatrix, view->clipPlane, eye);
    const float plane[4] = {eye.a, eye.b, eye.c, eye.d};
    R_ObliqueNearPlane(view, plane);
  }
}

void R_SetupGlobalExpressionRegisters(const viewDef_t* view) {
  float* g = globalExpressionValues;
  // Materials read the sun, its halo, the night and the wind of the world's atmosphere; without
  // one the registers keep what the last atmosphere left.
  if (const zuDeclAtmosphere* a = view && view->renderWorld ? view->renderWorld->GetAtmosphere() : nullptr) {
    // Four fifths of roughly the mean colour, to which a fifth of each channel is added. Sun
    // colour (1, 0.5, 0) gives grey 0.396 and registers 0.596, 0.496 and 0.396.
    const float grey = 0.8f * 0.33f * (a->sunColor[0] + a->sunColor[1] + a->sunColor[2]);
    for (int k = 0; k < 3; k++) {
      g[2 + k] = a->sunDir[k];
      g[5 + k] = a->sunColor[k];
      g[8 + k] = grey + 0.2f * a->sunColor[k];
    }
    // Reverses the direction of turning and moves zero by a quarter turn: 0 becomes 90, 90 becomes
    // 0 and 270 becomes 180.
    float azimuth = std::fmod(360.0f - a->sunAzimuth + 90.0f, 360.0f);
    // fmod keeps the sign of its first argument, so an azimuth above 450 comes out negative: 500
    // gives -50, then 310.
    if (azimuth < 0.0f) azimuth += 360.0f;
    g[11] = azimuth;
    g[1] = a->sunHaloScale;
    g[0] = a->sunHaloBias;
    g[16] = a->isNight ? 1.0f : 0.0f;
    const float wind = a->windAngle * 0.017453292f;
    g[12] = std::cos(wind);
    g[13] = std::sin(wind);
  }
  g[15] = static_cast<float>(r_shaderQuality.GetInteger());
  // Drawn again on each call, in 0 up to but not including 1, with or without an atmosphere.
  globalExpressionValues[17] = static_cast<float>(Step(randomState) & 0x7fff) / 32768.0f;
}

// Leaves the frustum alone, which lets a locked view return to the real eye for drawing without
// changing what was culled.
void R_BuildViewMatrices(viewDef_t* view, bool jitter) {
  SetupWorldSpace(view);
  R_BuildProjection(view, jitter);
}

void R_AddOcclusionTests() {
  viewDef_t* view = R_GetCurrentView();
  if (!view->renderWorld) return;
  for (const zuOcclusionTestLocal* def : view->renderWorld->occlusionTestDefs) {
    // The definition list may hold null slots.
    if (!def || def->record.key != view->renderView.viewId) continue;
    viewOcclusionTest_t* test =
        static_cast<viewOcclusionTest_t*>(R_ClearedFrameAlloc(static_cast<int>(sizeof(viewOcclusionTest_t))));
    const renderOcclusionTestParms_t& parms = def->record;
    R_AxisToModelMatrix(kyMat3(parms.axis), kyVec3(parms.origin[0], parms.origin[1], parms.origin[2]),
                        test->modelMatrix);
    // Model matrix first, then world to eye, so the current view's world space must already be set
    // up.
    R_MatrixMultiply(test->modelMatrix, view->worldEntity.modelViewMatrix, test->modelViewMatrix);
    std::memcpy(test->bounds, parms.bounds, sizeof(test->bounds));
    test->queryHandle = def->index;
    // Records are put at the head, so the list runs in the reverse of definition order.
    test->next = view->occlusionTests;
    view->occlusionTests = test;
  }
}

namespace {

// Makes the view current under the one being drawn, which it returns, with a new view count and
// the eye of its render view.
viewDef_t* BeginView(viewDef_t* view) {
  // Read before the new view becomes current. The caller has to make this parent current again
  // when it finishes, or later work would go on in the wrong view.
  viewDef_t* parent = R_GetCurrentView();
  view->superView = parent;
  renderSystemLocal.viewCount++;
  R_SetCurrentView(view);
  translucentSortCounter = 0.0f;
  view->viewOrigin = view->initialViewAreaOrigin =
      kyVec3(view->renderView.origin[0], view->renderView.origin[1], view->renderView.origin[2]);
  // Milliseconds to seconds: 2500 becomes 2.5.
  view->timeSeconds = static_cast<float>(view->renderView.time) * 0.001f;
  return parent;
}

}  // namespace

void R_RenderMainView(viewDef_t* view) {
  // Returns before BeginView, so the current view and the view count stay untouched.
  if (view->renderView.width < 1 || view->renderView.height < 1) return;
  viewDef_t* parent = BeginView(view);

  const int viewNumber = view->renderView.viewId;
  const bool locked = viewNumber == r_lockedView.GetInteger();
  lockedView_t real;
  if (locked) {
    SaveViewPlacement(view, real);
    // If the previous main view saw the same lock number, the stored placement replaces this one;
    // otherwise this placement becomes the stored one. The real placement stays in the local copy
    // for drawing.
    if (lastLockedNumber == viewNumber) {
      LoadViewPlacement(view, lockedView);
    } else {
      lockedView = real;
    }
  }
  lastLockedNumber = r_lockedView.GetInteger();

  // Follows the placement swap, since the matrices and frustum must describe the eye used for
  // selection. World space precedes the other two because both can read its model-view matrix.
  SetupWorldSpace(view);
  R_SetupViewFrustum(view);
  R_BuildProjection(view, true);
  R_SetupGlobalExpressionRegisters(view);

  // Takes over the parent's list heads instead of gathering, so the two views share the same
  // linked records.
  if (r_keepOldViewEntities.GetBool() && parent) {
    view->viewLights = parent->viewLights;
    view->sunViewLight = parent->sunViewLight;
    view->viewEntitys = parent->viewEntitys;
    view->effects = parent->effects;
  } else if (view->renderWorld) {
    view->renderWorld->GatherViewRefs();
  }

  // Perspective views shorten their volume to what was gathered: the union of the placed entity
  // bounds and the light volumes.
  if (view->renderView.orthoSize[0] == 0.0f) {
    kyBounds visible;
    visible.Clear();
    for (const viewEntity_t* v = view->viewEntitys; v; v = v->next) {
      if (!v->entityDef) continue;
      const renderEntity_t& e = v->entityDef->record;
      kyBounds placed;
      placed.FromTransformedBounds(v->entityDef->areaBounds, kyVec3(e.origin[0], e.origin[1], e.origin[2]), kyMat3(e.axis));
      visible.AddBounds(placed);
    }
    for (const viewLight_t* l = view->viewLights; l; l = l->next) {
      if (l->lightDef && l->lightDef->frustumTris) visible.AddBounds(l->lightDef->frustumTris->bounds);
    }
    // With nothing gathered the box is still cleared, and the full distance is kept.
    if (!visible.IsCleared()) view->viewFrustum.ConstrainToBounds(visible);
    // Each limit can only shorten the volume. If dFar is 5000, farDistance 3000 and the cvar 4000,
    // the first cuts it to 3000 and the second does nothing.
    if (view->farDistance > 0.0f && view->farDistance < view->viewFrustum.dFar) PullFarIn(view->viewFrustum, view->farDistance);
    const float farCvar = r_useFrustumFarDistance.GetFloat();
    if (farCvar > 0.0f && farCvar < view->viewFrustum.dFar) PullFarIn(view->viewFrustum, farCvar);
  }

  R_AddLightSurfaces();
  R_AddEntitySurfaces();
  // The GUIs placed in the world that were queued before this scene.
  if (zuGuiModel* gui = renderSystemLocal.GetGuiModel()) gui->EmitToCurrentView();
  R_AddEffectSurfaces();
  R_AddImposterSurfaces();
  // A recording gets each definition the view draws, once a change.
  if (view->renderWorld) view->renderWorld->WriteVisibleDefs(view);
  R_AddOcclusionTests();
  if (!(view->renderView.flags & RENDERVIEW_FLAG_ONLY_IN_VIEW) && view->renderWorld) {
    view->renderWorld->AddPortalSurfaces();
  }
  // Finishing the lights and sorting follow all the steps that add surfaces, because a surface
  // added later would miss the sort.
  R_FinishViewLights();
  R_SortDrawSurfs(view);
  if (!view->subview) R_AddShadowViews(view);

  if (locked) {
    // Selection is done, so the real eye returns for drawing. The frustum planes stay those of the
    // frozen eye, which keeps the culling visible from outside.
    LoadViewPlacement(view, real);
    R_BuildViewMatrices(view, true);
    for (int i = 0; i < view->surfCount; i++) {
      viewEntity_t* space = const_cast<viewEntity_t*>(view->surfList[i]->space);
      R_MatrixMultiply(space->modelMatrix, view->worldEntity.modelViewMatrix, space->modelViewMatrix);
    }
  }
  // Drawn while this view is still current; only then does the parent return.
  RB_DrawView(view);
  R_SetCurrentView(parent);
}

void R_RenderUnlitView(viewDef_t* view) {
  if (view->renderView.width < 1 || view->renderView.height < 1) return;
  viewDef_t* parent = BeginView(view);
  SetupWorldSpace(view);
  // The entities' screen rectangles are projected through the view's frustum volume, as in a main
  // view; the planes that cull are what the caller's projection sees, moved from the eye into the
  // world.
  R_SetupViewFrustum(view);
  kyPlane eyePlanes[6];
  // Reads the projection as the caller left it, since nothing here builds one. It runs after
  // R_SetupViewFrustum to replace that function's planes while keeping its viewFrustum.
  R_FrustumPlanesFromMatrix(view->projectionMatrix, eyePlanes);
  for (int i = 0; i < 6; i++) R_GlobalPlaneToLocal(view->worldEntity.modelViewMatrix, eyePlanes[i], view->frustum[i]);
  view->numFrustumPlanes = 6;
  R_SetupGlobalExpressionRegisters(view);
  if (view->renderWorld) view->renderWorld->GatherViewRefs();
  // Cleared after the gather and before surfaces are added, so no light linked by the gather
  // reaches them.
  view->viewLights = nullptr;
  view->sunViewLight = nullptr;
  R_AddEntitySurfaces();
  R_AddImposterSurfaces();
  R_FinishViewLights();
  RB_DrawView(view);
  R_SetCurrentView(parent);
}
