// The per-view records of entities and lights, and screen rectangles.
#include "renderer/frontend/ViewDef.h"

#include "renderer/frontend/FrameMemory.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/world/RenderWorldLocal.h"

void R_EmptyScreenRect(kyScreenRect& rect) { rect.Clear(); }

bool R_ScreenRectIsEmpty(const kyScreenRect& rect) { return rect.IsEmpty(); }

kyScreenRect R_ScreenRect(const kyScreenRect& rect) { return kyScreenRect{rect.x1, rect.y1, rect.x2, rect.y2, 0.0f, 1.0f}; }

void R_ScreenRectUnion(kyScreenRect& rect, const kyScreenRect& other) { rect.Union(other); }

void R_ScreenRectIntersect(kyScreenRect& rect, const kyScreenRect& other) { rect.Intersect(other); }

viewLight_t* R_SetLightDefViewLight(kyRenderLightLocal* light) {
  if (light->viewCount == renderSystemLocal.viewCount) return light->viewLight;
  light->viewCount = renderSystemLocal.viewCount;
  viewLight_t* v = static_cast<viewLight_t*>(R_ClearedFrameAlloc(sizeof(viewLight_t)));
  v->lightDef = light;
  R_EmptyScreenRect(v->scissorRect);
  v->next = R_GetCurrentView()->viewLights;
  R_GetCurrentView()->viewLights = v;
  light->viewLight = v;
  return v;
}
