// The per-view records of entities and lights, and screen rectangles.
#include "renderer/frontend/ViewDef.h"

#include "renderer/frontend/FrameMemory.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/world/RenderWorldLocal.h"

void R_EmptyScreenRect(kyScreenRect& rect) {
  rect.x1 = rect.y1 = 32000;
  rect.x2 = rect.y2 = -32000;
  rect.zmin = 0.0f;
  rect.zmax = 1.0f;
}

bool R_ScreenRectIsEmpty(const kyScreenRect& rect) { return rect.x2 < rect.x1 || rect.y2 < rect.y1; }

kyScreenRect R_ScreenRect(const screenRect_t& rect) { return kyScreenRect{rect.x1, rect.y1, rect.x2, rect.y2, 0.0f, 1.0f}; }

void R_ScreenRectUnion(kyScreenRect& rect, const kyScreenRect& other) {
  if (other.x1 < rect.x1) rect.x1 = other.x1;
  if (other.y1 < rect.y1) rect.y1 = other.y1;
  if (other.x2 > rect.x2) rect.x2 = other.x2;
  if (other.y2 > rect.y2) rect.y2 = other.y2;
}

void R_ScreenRectIntersect(kyScreenRect& rect, const kyScreenRect& other) {
  if (other.x1 > rect.x1) rect.x1 = other.x1;
  if (other.y1 > rect.y1) rect.y1 = other.y1;
  if (other.x2 < rect.x2) rect.x2 = other.x2;
  if (other.y2 < rect.y2) rect.y2 = other.y2;
}

viewEntity_t* R_SetEntityDefViewEntity(kyRenderEntityLocal* def) {
  if (def->viewCount == renderSystemLocal.viewCount) return def->viewEntity;
  def->viewCount = renderSystemLocal.viewCount;
  viewEntity_t* v = static_cast<viewEntity_t*>(R_ClearedFrameAlloc(sizeof(viewEntity_t)));
  v->entityDef = def;
  R_EmptyScreenRect(v->scissorRect);
  v->next = R_GetCurrentView()->viewEntitys;
  R_GetCurrentView()->viewEntitys = v;
  def->viewEntity = v;
  return v;
}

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
