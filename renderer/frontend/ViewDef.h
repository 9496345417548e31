// The per-view records of entities and lights that the portal flow fills into the current view,
// and screen rectangles. The records live in frame memory until the frame's memory is rewound.
#pragma once

#include <cstdint>

#include "renderer/backend/DrawView.h"
#include "renderer/world/MapGeometry.h"

class kyImage;
class kyRenderEntityLocal;
class kyRenderLightLocal;
class zuDeclAmbientCubeMap;

// An entity as one view sees it: made once per view, the first time the flow reaches it.
struct viewEntity_t {
  viewEntity_t* next;
  kyRenderEntityLocal* entityDef;
  kyScreenRect scissorRect;  // the union of the rectangles it was seen through
  const zuDeclAmbientCubeMap* ambientCubeMap;
  kyImage* environmentImage;
};

struct viewLight_t {
  viewLight_t* next;
  kyRenderLightLocal* lightDef;
  kyScreenRect scissorRect;
  float fade;  // 0 .. 1 from the light's visible distance
};

// Screen rectangles; the view's own are inclusive pixel bounds of another record.
void R_EmptyScreenRect(kyScreenRect& rect);
bool R_ScreenRectIsEmpty(const kyScreenRect& rect);
kyScreenRect R_ScreenRect(const screenRect_t& rect);
void R_ScreenRectUnion(kyScreenRect& rect, const kyScreenRect& other);
void R_ScreenRectIntersect(kyScreenRect& rect, const kyScreenRect& other);

// The def's record for the current view (R_GetCurrentView), made (from frame memory, at the head of the view's list)
// the first time this view asks for it.
viewEntity_t* R_SetEntityDefViewEntity(kyRenderEntityLocal* def);
viewLight_t* R_SetLightDefViewLight(kyRenderLightLocal* light);
