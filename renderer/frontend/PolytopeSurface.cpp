// The closed surface of a convex volume: each plane's huge square clipped by every other plane,
// turned into a fan of triangles.
#include "renderer/frontend/PolytopeSurface.h"

#include <cstring>

#include "corelib/geometry/Winding.h"
#include "corelib/host/Common.h"
#include "corelib/math/Plane.h"
#include "renderer/trisurf/TriSurface.h"

triSurface_t* R_PolytopeSurface(int numPlanes, const kyPlane* planes, kyWinding** windings) {
  if (numPlanes > MAX_POLYTOPE_PLANES) {
    common->Error("R_PolytopeSurface: more than %d planes", static_cast<int>(MAX_POLYTOPE_PLANES));
  }
  kyFixedWinding faces[MAX_POLYTOPE_PLANES];
  int numVerts = 0;
  int numIndexes = 0;
  for (int i = 0; i < numPlanes; i++) {
    kyFixedWinding& w = faces[i];
    w.BaseForPlane(planes[i]);
    for (int j = 0; j < numPlanes; j++) {
      if (j != i && !w.ClipInPlace(-planes[j], 0.1f)) {
        break;
      }
    }
    if (w.GetNumPoints() > 2) {
      numVerts += w.GetNumPoints();
      numIndexes += (w.GetNumPoints() - 2) * 3;
    }
  }

  triSurface_t* tri = R_AllocStaticTriSurf();
  R_AllocStaticTriSurfVerts(tri, numVerts);
  R_AllocStaticTriSurfIndexes(tri, numIndexes);
  for (int i = 0; i < numPlanes; i++) {
    const kyFixedWinding& w = faces[i];
    const int points = w.GetNumPoints();
    if (points <= 2) {
      continue;
    }
    const int first = tri->numVerts;
    for (int k = 0; k < points; k++) {
      kyDrawVert& v = tri->verts[tri->numVerts++];
      memset(&v, 0, sizeof(v));
      v.position = w[k].ToVec3();
    }
    for (int k = 1; k < points - 1; k++) {
      tri->indexes[tri->numIndexes++] = static_cast<uint16_t>(first);
      tri->indexes[tri->numIndexes++] = static_cast<uint16_t>(first + k);
      tri->indexes[tri->numIndexes++] = static_cast<uint16_t>(first + k + 1);
    }
  }
  if (windings) {
    for (int i = 0; i < numPlanes; i++) {
      windings[i] = faces[i].Copy();
    }
  }
  R_BoundTriSurf(tri);
  return tri;
}
