// The view light of a light def and a view rectangle with the whole depth range.
#include "renderer/frontend/ViewDef.h"

#include "renderer/frontend/FrameMemory.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/world/RenderWorldLocal.h"

kyScreenRect R_ScreenRect(const kyScreenRect& rect) { return kyScreenRect{rect.x1, rect.y1, rect.x2, rect.y2, 0.0f, 1.0f}; }
