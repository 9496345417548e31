// What the portal flow uses of the per-view records: a view rectangle with the whole depth range. The records live in frame memory until the frame's
// memory is rewound.
#pragma once

#include <cstdint>

#include "renderer/backend/DrawView.h"
#include "renderer/world/MapGeometry.h"

class kyRenderLightLocal;

// A copy of the rectangle with the whole depth range.
kyScreenRect R_ScreenRect(const kyScreenRect& rect);
