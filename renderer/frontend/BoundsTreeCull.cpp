// The bounds tree's cull walk against a view.
#include "renderer/frontend/BoundsTreeCull.h"

#include "renderer/backend/DrawView.h"
#include "renderer/frontend/Culling.h"
#include "renderer/trisurf/TriSurface.h"

namespace {

// The tree's depth is bounded by its split rule (each child holds at least a sixth of its parent's
// triangles), so a fixed stack serves any tree of 16-bit indexes; a deeper one falls back to the
// whole surface.
constexpr int CULL_STACK = 256;

int Whole(int* ranges, int maxInts, const triSurface_t* tri) {
  if (maxInts < 2) return 0;
  ranges[0] = 0;
  ranges[1] = tri->numIndexes;
  return 2;
}

}  // namespace

int R_BoundsTreeCullIndexes(int* ranges, int maxInts, const float modelMatrix[16], const viewDef_t* view,
                            const triSurface_t* tri) {
  if (!tri->boundsNodes || tri->numBoundsNodes <= 0) return Whole(ranges, maxInts, tri);
  int stack[CULL_STACK];
  int depth = 0;
  stack[depth++] = 0;
  int count = 0;
  while (depth > 0) {
    const int index = stack[--depth];
    if (index < 0 || index >= tri->numBoundsNodes) return Whole(ranges, maxInts, tri);
    const triBoundsNode_t& node = tri->boundsNodes[index];
    const bool leaf = node.child0 < 0;
    if (!leaf) {
      const int side = R_ClassifyLocalBox(node.bounds, modelMatrix, view->numFrustumPlanes, view->frustum);
      if (side == 1) continue;
      if (side == 0) {
        if (depth + 2 > CULL_STACK) return Whole(ranges, maxInts, tri);
        stack[depth++] = node.child1;
        stack[depth++] = node.child0;
        continue;
      }
    } else if (R_CullLocalBoundsToView(node.bounds, modelMatrix, view)) {
      continue;
    }
    if (count > 0 && ranges[count - 1] == node.firstIndex) {
      ranges[count - 1] = node.endIndex;
      continue;
    }
    if (count + 2 > maxInts) return Whole(ranges, maxInts, tri);
    ranges[count++] = node.firstIndex;
    ranges[count++] = node.endIndex;
  }
  return count;
}
