// View rectangles with the whole depth range.
#include "renderer/frontend/ViewDef.h"

kyScreenRect R_ScreenRect(const kyScreenRect& rect) { return kyScreenRect{rect.x1, rect.y1, rect.x2, rect.y2, 0.0f, 1.0f}; }

// Subtracting the near corner makes the rectangle start at 0: a viewport from 100 to 739 gives 0
// to 639.
kyScreenRect R_WholeViewportRect(const viewDef_t* view) {
  return kyScreenRect{0, 0, static_cast<int16_t>(view->viewport.x2 - view->viewport.x1),
                      static_cast<int16_t>(view->viewport.y2 - view->viewport.y1), 0.0f, 1.0f};
}
