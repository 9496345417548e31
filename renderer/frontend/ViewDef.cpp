// The view light of a light def and a view rectangle with the whole depth range.
#include "renderer/frontend/ViewDef.h"

#include "renderer/frontend/FrameMemory.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/world/RenderWorldLocal.h"

kyScreenRect R_ScreenRect(const kyScreenRect& rect) { return kyScreenRect{rect.x1, rect.y1, rect.x2, rect.y2, 0.0f, 1.0f}; }

viewLight_t* R_SetLightDefViewLight(kyRenderLightLocal* light) {
  if (light->viewCount == renderSystemLocal.viewCount) return light->viewLight;
  light->viewCount = renderSystemLocal.viewCount;
  viewLight_t* v = static_cast<viewLight_t*>(R_ClearedFrameAlloc(sizeof(viewLight_t)));
  v->lightDef = light;
  v->scissorRect.Clear();
  v->next = R_GetCurrentView()->viewLights;
  R_GetCurrentView()->viewLights = v;
  light->viewLight = v;
  return v;
}
