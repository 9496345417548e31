// The per-view records of entities and lights that the portal flow fills into the current view,
// and screen rectangles. The records live in frame memory until the frame's memory is rewound.
#pragma once

#include <cstdint>

#include "renderer/backend/DrawView.h"
#include "renderer/world/MapGeometry.h"

class kyRenderLightLocal;

// Screen rectangles; the view's own are inclusive pixel bounds of another record.
void R_EmptyScreenRect(kyScreenRect& rect);
bool R_ScreenRectIsEmpty(const kyScreenRect& rect);
kyScreenRect R_ScreenRect(const kyScreenRect& rect);  // with the whole depth range
void R_ScreenRectUnion(kyScreenRect& rect, const kyScreenRect& other);
void R_ScreenRectIntersect(kyScreenRect& rect, const kyScreenRect& other);

// The light's record for the current view (R_GetCurrentView), made (from frame memory, at the head
// of the view's list) the first time this view asks for it.
viewLight_t* R_SetLightDefViewLight(kyRenderLightLocal* light);
