// zuRenderPass: what the compiler hands a layer for one pass over an area of the terrain texture:
// the kind of result drawn, its resolution, the render target holding the results so far (the
// layer draws over them and leaves its own there) and the ground the target covers.
#pragma once

#include "tools/surfacetree/VonoStamp.h"

class zuRenderTarget;

namespace zuSurfaceTree {

enum {
  PASS_KIND_NONE = 0,            // no stamps drawn
  PASS_KIND_DIFFUSE_LOCAL = 1,   // diffuse result in image 0, local result in image 1
  PASS_KIND_NO_STAMPS = 2,       // no stamps drawn
  PASS_KIND_SURFACE_TYPE = 4,    // the surface-type mask in image 0
  PASS_KIND_DETAIL_MASK = 5,     // one detail texture's mask in image 0
};

struct zuRenderPass {
  int kind = PASS_KIND_DIFFUSE_LOCAL;
  int resolution = 2048;
  zuRenderTarget* target = nullptr;
  stampArea_t area = {0.0f, 0.0f, 1.0f, 1.0f};
  float stampScale = 1.0f;
  // The detail texture of a mask pass: bit 4, 8, 16 or 32, or the index itself.
  int channelBits = 0;
};

}  // namespace zuSurfaceTree
