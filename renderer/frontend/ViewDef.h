// What the portal flow uses of the per-view records: the light's record for the current view and
// a view rectangle with the whole depth range. The records live in frame memory until the frame's
// memory is rewound.
#pragma once

#include <cstdint>

#include "renderer/backend/DrawView.h"
#include "renderer/world/MapGeometry.h"

class kyRenderLightLocal;

// A copy of the rectangle with the whole depth range.
kyScreenRect R_ScreenRect(const kyScreenRect& rect);

// The light's record for the current view (R_GetCurrentView), made (from frame memory, at the head
// of the view's list) the first time this view asks for it.
viewLight_t* R_SetLightDefViewLight(kyRenderLightLocal* light);
