// A world's scenes: the game's camera record turned into a view definition for the front end,
// queued among the 2D drawing of the frame, published as the primary view, or only turned into
// matrices.
#include <cmath>

#include "corelib/host/CVar.h"
#include "corelib/host/Common.h"
#include "corelib/math/Matrix.h"
#include "framework/decls/types/DeclAtmosphere.h"
#include "framework/session/Session.h"
#include "network/demo/Demo.h"
#include "renderer/RenderSystem.h"
#include "renderer/backend/DrawView.h"
#include "renderer/backend/RenderSystemBackend.h"
#include "renderer/capture/Screenshot.h"
#include "renderer/frontend/FrameMemory.h"
#include "renderer/frontend/MainView.h"
#include "renderer/gui/GuiModel.h"
#include "renderer/material/ImageSequence.h"
#include "renderer/model/RenderModel.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/world/RenderWorldLocal.h"

// After a scene, the bounds of every entity drawn with the default model, in green.
kyCVar r_showDefaultRenderEnts("r_showDefaultRenderEnts", "0", CVF_STATIC, "");
extern kyCVar r_flushPurgeableModels;

namespace {

// The values the view's programs and passes read, taken from the world's atmosphere for the frame.
const viewAtmosphere_t* ViewAtmosphere(const zuDeclAtmosphere& a) {
  viewAtmosphere_t* v = R_FrameNew<viewAtmosphere_t>();
  for (int i = 0; i < 3; i++) {
    v->sunDirection[i] = a.sunDir[i];
    v->sunColor[i] = a.sunColor[i];
    v->postTint[i] = a.currentPostProcessParms.tint[i];
    v->fogColor[i] = a.fogColor[i];
  }
  v->sunHalo[0] = a.sunHaloScale;
  v->sunHalo[1] = a.sunHaloBias;
  v->postSaturation = a.currentPostProcessParms.saturation;
  v->postContrast = a.currentPostProcessParms.contrast;
  for (int i = 0; i < 4; i++) v->postGlare[i] = a.currentPostProcessParms.glareParms[i];
  // Fog thins by half over its distance and its height half-lengths.
  v->fogA = a.fogDistHalf;
  v->fogB = a.fogHeightHalf;
  v->fogHeightOffset = a.fogHeightOffset;
  v->fogNear = a.fogStart;
  v->fogFar = a.fogEnd;
  v->skyGradient = a.skyGradientImage;
  v->fogStart = a.fogStart;
  v->fogEnd = a.fogEnd;
  v->atmosphereMaterial = a.atmosphereMaterial;
  return v;
}

// The radial jitter's generator, one seed for every scene of every world.
uint32_t radialSeed = 0;
float NextRadial() {
  radialSeed = radialSeed * 69069u + 1u;
  return static_cast<float>(radialSeed & 0x7fff) / 32768.0f;
}

// Moves the eye on a disc across the view and aims it back at the point r_jitterRadial ahead.
void JitterRadially(renderView_t& view) {
  const float r1 = NextRadial(), r2 = NextRadial();
  const float angle = r1 * 2.0f * 3.14159265f;
  const float r = r_jitterRadius.GetFloat();
  const float radius = r - (1.0f - r_jitterBias.GetFloat()) * r2 * r;
  kyMat3 axis(view.axis);
  kyVec3 origin(view.origin[0], view.origin[1], view.origin[2]);
  const kyVec3 focus = origin + axis[0] * r_jitterRadial.GetFloat();
  origin += axis[1] * (radius * std::sin(angle)) + axis[2] * (radius * std::cos(angle));
  kyVec3 forward = focus - origin;
  if (forward.Length() >= 1.1920929e-7f) forward.Normalize();
  axis = forward.ToMat3();
  for (int i = 0; i < 3; i++) {
    view.origin[i] = origin[i];
    for (int j = 0; j < 3; j++) view.axis[i][j] = axis[i][j];
  }
}

bool BadFieldsOfView(const renderView_t& view) { return view.fovX <= 0.0f || view.fovY <= 0.0f; }

}  // namespace

void kyRenderWorldLocal::QueueRenderScene(const renderView_t& view) {
  // The scene runs later, maybe on the render thread, where an error cannot be raised: a bad view
  // is refused here, on the main thread, with the scene's own message.
  if (BadFieldsOfView(view)) {
    common->Error("kyRenderWorld::RenderScene: bad FOVs: %f, %f", view.fovX, view.fovY);
  }
  // Written here, on the main thread, in order with the rest of the demo stream; only the
  // session's world is recorded.
  WriteRenderView(view);
  // A purge request is answered by the scene that follows it; reset here, on the thread the
  // console sets it on.
  if (r_flushPurgeableModels.GetBool()) r_flushPurgeableModels.SetBool(false);
  // The 2D queued so far is drawn below the scene, what comes after it on top.
  if (zuGuiModel* gui = renderSystemLocal.GetGuiModel()) gui->AddBreakCommand();
  R_AddRenderSceneCommand(this, view);
}

void kyRenderWorldLocal::RenderScene(const renderView_t& renderView) {
  if (!renderSystem->IsOpenGLRunning() || r_skipFrontEnd.GetBool()) return;
  // A network demo being played while it writes its key-frame file or is cut draws no scenes.
  if (netDemo && netDemo->IsPlaying() && (netDemo->IsWritingKeyFrames() || netDemo->IsCutting())) return;
  if (BadFieldsOfView(renderView)) {
    // An error cannot be raised on the render thread.
    if (renderSideMarker != 0) {
      common->Warning("kyRenderWorld::RenderScene: bad FOVs: %f, %f", renderView.fovX, renderView.fovY);
      return;
    }
    common->Error("kyRenderWorld::RenderScene: bad FOVs: %f, %f", renderView.fovX, renderView.fovY);
  }
  if (zuGuiModel* gui = renderSystemLocal.GetGuiModel()) gui->EmitFullScreenToBreak();

  viewDef_t* view = R_FrameNew<viewDef_t>();
  view->renderView = renderView;
  view->renderView.flags &= RENDERVIEW_FLAG_BITS;
  if (R_ScreenshotInProgress()) view->renderView.flags |= RENDERVIEW_FLAG_SCREENSHOT;
  if (r_jitterRadial.GetInteger() >= 1) JitterRadially(view->renderView);
  renderSystemBackend.ViewportForRenderView(view->renderView, view->viewport);
  view->scissor.x1 = 0;
  view->scissor.y1 = 0;
  view->scissor.x2 = static_cast<int16_t>(view->viewport.x2 - view->viewport.x1);
  view->scissor.y2 = static_cast<int16_t>(view->viewport.y2 - view->viewport.y1);
  view->eyeOrigin = kyVec3(renderView.origin[0], renderView.origin[1], renderView.origin[2]);
  view->timeSeconds = static_cast<float>(renderView.time) * 0.001f;
  view->renderWorld = this;
  if (atmosphere) view->atmosphere = ViewAtmosphere(*atmosphere);
  R_SetLastSceneTime(view->timeSeconds);
  view->isMirror = kyMat3(view->renderView.axis).Determinant() <= 0.0f;

  // A locked scene keeps the composition of the last one.
  if (r_lockSurfaces.GetBool()) return;

  renderSystemLocal.SetPrimaryScene(this, view);
  renderSystemLocal.SetPrimaryRenderView(renderView);
  R_FrameDestroyLater(view, [](void* v) { renderSystemLocal.ForgetPrimaryView(static_cast<viewDef_t*>(v)); });
  R_RenderMainView(view);

  if (r_showDefaultRenderEnts.GetBool()) {
    for (const kyRenderEntityLocal* def : entityDefs) {
      if (def && def->record.model && def->record.model->IsDefaultModel()) {
        R_DebugEntityBounds(this, kyVec4(0, 1, 0, 1), def->record);
      }
    }
  }
}

void kyRenderWorldLocal::SetRenderView(const renderView_t& view) { renderSystemLocal.SetPrimaryRenderView(view); }

int kyRenderWorldLocal::GetViewMatrices(const renderView_t& renderView, float projection[16], float modelView[16],
                                        bool jitter) {
  viewDef_t view;
  view.renderView = renderView;
  view.renderView.flags &= RENDERVIEW_FLAG_BITS;
  view.renderWorld = this;
  // The jitter moves by pixels: the rectangle's size on this thread's screen (the back end's crops
  // belong to the thread that draws).
  const int sw = renderSystem->GetScreenWidth(), sh = renderSystem->GetScreenHeight();
  view.viewport.x2 = static_cast<int16_t>(renderView.width * sw / 640 - 1);
  view.viewport.y2 = static_cast<int16_t>(renderView.height * sh / 480 - 1);
  R_BuildViewMatrices(&view, jitter);
  for (int i = 0; i < 16; i++) {
    projection[i] = view.projectionMatrix[i];
    modelView[i] = view.worldEntity.modelViewMatrix[i];
  }
  return 16;
}
