// View rectangles with the whole depth range: a copy of a rectangle, and the whole viewport of a
// view in the view's own pixels.
#pragma once

#include <cstdint>

#include "renderer/backend/DrawView.h"
#include "renderer/world/MapGeometry.h"

class kyRenderLightLocal;

// A copy of the rectangle with the whole depth range.
kyScreenRect R_ScreenRect(const kyScreenRect& rect);
// From the view's origin to its viewport's far corner.
kyScreenRect R_WholeViewportRect(const viewDef_t* view);
