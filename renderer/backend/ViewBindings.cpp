// Per-view render-binding values.
#include "renderer/backend/ViewBindings.h"

#include "corelib/host/CVar.h"
#include "renderer/backend/DrawView.h"
#include "renderer/programs/DeclRenderBinding.h"
#include "renderer/programs/EnvRenderBindings.h"
#include "renderer/system/RenderCVars.h"

extern kyCVar r_renderProgramLodDistance;
extern kyCVar r_renderProgramLodFade;

namespace {

// Programs that do not read a binding leave it undeclared; nothing is written then.
void SetVector(const char* name, float x, float y, float z, float w) {
  zuDeclRenderBinding* binding = R_FindRenderBinding(name);
  if (!binding || !binding->IsVector()) {
    return;
  }
  float* v = binding->currentValue.vector;
  v[0] = x;
  v[1] = y;
  v[2] = z;
  v[3] = w;
}

}  // namespace

void RB_SetViewRenderBindings(const viewDef_t* view) {
  if (!view) {
    return;
  }
  const float* P = view->projectionMatrix;
  static const char* const rows[4] = {"transposedProjectionMatrix_x", "transposedProjectionMatrix_y",
                                      "transposedProjectionMatrix_z", "transposedProjectionMatrix_w"};
  for (int r = 0; r < 4; r++) {
    SetVector(rows[r], P[r], P[4 + r], P[8 + r], P[12 + r]);
  }
  SetVector("proj2View", P[10], P[14], 0.0f, 0.0f);
  const float w = static_cast<float>(view->viewport.x2 - view->viewport.x1 + 1);
  const float h = static_cast<float>(view->viewport.y2 - view->viewport.y1 + 1);
  if (P[0] != 0.0f && P[5] != 0.0f) {
    SetVector("pos2View", -1.0f / P[0], -1.0f / P[5], 2.0f / (w * P[0]), 2.0f / (h * P[5]));
  }
  const float fade = r_renderProgramLodFade.GetFloat();
  SetVector("detailFade", r_renderProgramLodDistance.GetFloat() - fade, -1.0f / fade, 0.0f, 0.0f);

  const renderView_t& rv = view->renderView;
  SetVector("viewOriginWorld", rv.origin[0], rv.origin[1], rv.origin[2], 0.0f);
  // The view's second axis points left.
  SetVector("viewDirectionWorld", rv.axis[0][0], rv.axis[0][1], rv.axis[0][2], 0.0f);
  SetVector("viewRightWorld", -rv.axis[1][0], -rv.axis[1][1], -rv.axis[1][2], 0.0f);
  SetVector("viewUpWorld", rv.axis[2][0], rv.axis[2][1], rv.axis[2][2], 0.0f);
  const float ambient = r_ambientScale.GetFloat();
  SetVector("ambientScale", ambient, ambient, ambient, ambient);
  R_UploadEnvRenderBindings();
}
