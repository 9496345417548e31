// The front end of one view: its matrices, its frustum, the world's portal flow and the drawing.
#include "renderer/frontend/MainView.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "renderer/backend/DrawView.h"
#include "renderer/frontend/RenderMatrix.h"
#include "renderer/frontend/ViewRecords.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/world/RenderWorldLocal.h"

namespace {

// The projection's jitter: its own generator, stepped twice a jittered projection.
uint32_t jitterSeed = 0;
float NextJitter() {
  jitterSeed = jitterSeed * 69069u + 1u;
  return static_cast<float>(jitterSeed & 0x7fff) / 32768.0f;
}

void BuildProjection(viewDef_t* view, bool jitter) {
  float jx = 0.0f, jy = 0.0f;
  if (jitter && r_jitter.GetBool()) {
    jx = NextJitter();
    jy = NextJitter();
  }
  const renderView_t& r = view->renderView;
  float* m = view->projectionMatrix;
  std::memset(m, 0, sizeof(view->projectionMatrix));
  if (r.orthoSize[0] != 0.0f) {
    m[0] = 1.0f / r.orthoSize[0];
    m[5] = 1.0f / r.orthoSize[1];
    m[10] = -2e-6f;
    m[12] = jx / r.orthoSize[0] * 80.0f;
    m[13] = jy / r.orthoSize[1] * 80.0f;
    m[14] = -1.0f;
    m[15] = 1.0f;
    return;
  }
  float zNear = r_znear.GetFloat();
  if (r.flags & 1) zNear *= 0.25f;
  const float ymax = zNear * std::tan(r.fovY * 3.14159265f / 360.0f);
  const float xmax = zNear * std::tan(r.fovX * 3.14159265f / 360.0f);
  m[0] = 2.0f * zNear / (2.0f * xmax);
  m[5] = 2.0f * zNear / (2.0f * ymax);
  // Offsets of a fraction of a pixel (a view without pixels has none).
  const int pw = view->viewport.x2 - view->viewport.x1 + 1, ph = view->viewport.y2 - view->viewport.y1 + 1;
  if (pw > 0 && ph > 0) {
    m[8] = 2.0f * jx / static_cast<float>(pw);
    m[9] = 2.0f * jy / static_cast<float>(ph);
  }
  m[10] = -0.999f;
  m[11] = -1.0f;
  m[14] = -2.0f * zNear;
}

// Outward planes: five through the eye for a perspective view (no far plane), the six sides of the
// box an orthographic view covers.
void BuildFrustum(viewDef_t* view) {
  const renderView_t& r = view->renderView;
  const kyMat3 axis(r.axis);
  const kyVec3 origin(r.origin[0], r.origin[1], r.origin[2]);
  if (r.orthoSize[0] != 0.0f) {
    const float w = r.orthoSize[0], h = r.orthoSize[1];
    const kyPlane eye[6] = {kyPlane(0, 0, 1, 0),  kyPlane(0, 0, -1, -1000000.0f), kyPlane(0, 1, 0, -h),
                            kyPlane(0, -1, 0, -h), kyPlane(1, 0, 0, -w),           kyPlane(-1, 0, 0, -w)};
    for (int i = 0; i < 6; i++) R_GlobalPlaneToLocal(view->worldEntity.modelViewMatrix, eye[i], view->frustum[i]);
    view->numFrustumPlanes = 6;
    return;
  }
  const float a = r.fovX * 0.5f * 0.017453292f, b = r.fovY * 0.5f * 0.017453292f;
  const kyVec3 normals[5] = {
      -(axis[1] * std::cos(a) + axis[0] * std::sin(a)), -(axis[0] * std::sin(a) - axis[1] * std::cos(a)),
      -(axis[2] * std::cos(b) + axis[0] * std::sin(b)), -(axis[0] * std::sin(b) - axis[2] * std::cos(b)), -axis[0]};
  for (int i = 0; i < 5; i++) {
    view->frustum[i].SetNormal(normals[i]);
    view->frustum[i].FitThroughPoint(origin);
  }
  view->numFrustumPlanes = 5;
}

}  // namespace

void R_BuildViewMatrices(viewDef_t* view, bool jitter) {
  const renderView_t& r = view->renderView;
  view->worldEntity = viewEntity_t{};
  view->worldEntity.modelMatrix[0] = view->worldEntity.modelMatrix[5] = view->worldEntity.modelMatrix[10] = 1.0f;
  R_BuildViewMatrix(kyMat3(r.axis), kyVec3(r.origin[0], r.origin[1], r.origin[2]), view->worldEntity.modelViewMatrix);
  BuildProjection(view, jitter);
}

void R_FrontEndView(viewDef_t* view) {
  const renderView_t& r = view->renderView;
  if (r.width < 1 || r.height < 1) return;
  viewDef_t* parent = R_GetCurrentView();
  R_SetCurrentView(view);
  R_BuildViewMatrices(view, true);
  BuildFrustum(view);
  view->viewOrigin = view->initialViewAreaOrigin = kyVec3(r.origin[0], r.origin[1], r.origin[2]);
  if (view->renderWorld) view->renderWorld->GatherViewRefs();
  RB_DrawView(view);
  R_SetCurrentView(parent);
}
