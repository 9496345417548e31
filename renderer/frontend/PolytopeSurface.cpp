// The closed surface of a convex volume: each plane's huge square clipped by every other plane.
#include "renderer/frontend/PolytopeSurface.h"

#include "corelib/geometry/Winding.h"
#include "corelib/host/Common.h"
#include "corelib/math/Plane.h"

triSurface_t* R_PolytopeSurface(int numPlanes, const kyPlane* planes, kyWinding** windings) {
  if (numPlanes > MAX_POLYTOPE_PLANES) {
    common->Error("R_PolytopeSurface: more than %d planes", static_cast<int>(MAX_POLYTOPE_PLANES));
  }
  kyFixedWinding faces[MAX_POLYTOPE_PLANES];
  for (int i = 0; i < numPlanes; i++) {
    kyFixedWinding& w = faces[i];
    w.BaseForPlane(planes[i]);
    for (int j = 0; j < numPlanes; j++) {
      if (j != i && !w.ClipInPlace(-planes[j], 0.1f)) {
        break;
      }
    }
  }
  if (windings) {
    for (int i = 0; i < numPlanes; i++) {
      windings[i] = faces[i].Copy();
    }
  }
  return nullptr;
}
