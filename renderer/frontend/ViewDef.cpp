// A view rectangle with the whole depth range.
#include "renderer/frontend/ViewDef.h"

kyScreenRect R_ScreenRect(const kyScreenRect& rect) { return kyScreenRect{rect.x1, rect.y1, rect.x2, rect.y2, 0.0f, 1.0f}; }
