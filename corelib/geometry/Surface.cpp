// The surface's lists are freed with it.
#include "corelib/geometry/Surface.h"

kySurface::~kySurface() {}

void kySurface::SwapTriangles(kySurface& other) {
  verts.Swap(other.verts);
  indexes.Swap(other.indexes);
  edges.Swap(other.edges);
  edgeIndexes.Swap(other.edgeIndexes);
}
