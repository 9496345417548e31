// The back end's entry for a view: its surfaces through the pass driver and their render programs.
#include "renderer/backend/DrawView.h"

#include "corelib/host/3DContext.h"
#include "corelib/host/GLTable.h"
#include "renderer/backend/DrawPasses.h"
#include "renderer/backend/DrawPrimitives.h"
#include "renderer/backend/GLState.h"
#include "renderer/system/RenderCVars.h"

namespace {

// Hands one view to the pass driver, after the checks that can end the draw early. The view set
// through R_SetCurrentView is a plain pointer kept for other code; RB_DrawView neither reads nor
// changes it, and records its own argument in rbState.drawnView.
viewDef_t* currentView = nullptr;
drawViewObserver_t observer = nullptr;

}  // namespace

viewDef_t* R_GetCurrentView() { return currentView; }
void R_SetCurrentView(viewDef_t* view) { currentView = view; }
void RB_SetDrawViewObserver(drawViewObserver_t o) { observer = o; }

void RB_DrawView(const viewDef_t* view) {
  if (!view) {
    return;
  }
  // Runs before the early returns below, so the observer also sees views without surfaces.
  if (observer) {
    observer(*view);
  }
  if (!glActiveTable.glDrawElements || view->surfCount == 0) {
    return;
  }
  GL_SetDefaultState();
  rbState.drawnView = view;
  const bool world = view->renderWorld != nullptr;
  if (r_skipRender.GetInteger() == 2 || (r_skipRender.GetInteger() == 1 && world)) {
    return;
  }
  const bool dropContext = r_skipRenderContext.GetBool() && world && context3D;
  if (dropContext) {
    context3D->MakeContextCurrent(nullptr);
  }
  rbDrawCounters.drawSurfaces += view->surfCount;
  RB_ApplyOverdrawMaterial();
  if (!view->skipPasses) {
    RB_DrawViewPasses();
  }
  if (dropContext) {
    context3D->MakeContextCurrent(context3D->GetGLContext());
    // GL calls made while no context was current set nothing, so the default state is set again
    // once the context is back.
    GL_SetDefaultState();
  }
}
