// The closed surface of a convex volume: each plane's huge square clipped by every other plane,
// turned into a fan of triangles.
#include "renderer/frontend/PolytopeSurface.h"

#include <cstring>

#include "corelib/geometry/Winding.h"
#include "corelib/host/Common.h"
#include "corelib/math/Plane.h"
#include "renderer/trisurf/TriSurface.h"

// Works in two passes: the first clips the faces and counts, the second fills a surface allocated
// to exactly those counts.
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
      // The normals face outward, so each other plane is negated to keep the part of the face
      // behind it. A false result means nothing is left, and further clipping is pointless.
      if (j != i && !w.ClipInPlace(-planes[j], 0.1f)) {
        break;
      }
    }
    if (w.GetNumPoints() > 2) {
      numVerts += w.GetNumPoints();
      // A face of n points makes n - 2 triangles. A box has 6 faces of 4 points: 24 vertexes and
      // 36 indexes.
      numIndexes += (w.GetNumPoints() - 2) * 3;
    }
  }

  triSurface_t* tri = R_AllocStaticTriSurf();
  R_AllocStaticTriSurfVerts(tri, numVerts);
  R_AllocStaticTriSurfIndexes(tri, numIndexes);
  for (int i = 0; i < numPlanes; i++) {
    const kyFixedWinding& w = faces[i];
    const int points = w.GetNumPoints();
    // Must match the test in the counting pass, or the fill would not fit the allocation.
    if (points <= 2) {
      continue;
    }
    // Faces do not share corners. The surface's own counts serve as write positions, and first
    // marks where this face begins.
    const int first = tri->numVerts;
    for (int k = 0; k < points; k++) {
      kyDrawVert& v = tri->verts[tri->numVerts++];
      memset(&v, 0, sizeof(v));
      v.position = w[k].ToVec3();
    }
    for (int k = 1; k < points - 1; k++) {
      // A quad starting at vertex 4 gives 4, 5, 6 and 4, 6, 7.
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
  // Needs the final positions, so it follows the fill.
  R_BoundTriSurf(tri);
  return tri;
}

namespace {

// Whether some triangle has the edge a -> b.
bool HasEdge(const triSurface_t* tri, int a, int b) {
  // A linear scan over whole triangles, repeated for each edge R_GetBoundaryLoop considers, so the
  // loop suits small surfaces.
  for (int i = 0; i + 2 < tri->numIndexes; i += 3) {
    for (int k = 0; k < 3; k++) {
      if (tri->indexes[i + k] == a && tri->indexes[i + (k + 1) % 3] == b) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

// For triangles 0, 1, 2 and 0, 2, 3 the walk goes 0, 1, 2. There the edge 2 to 0 is skipped
// because the second triangle has 0 to 2, so it goes on to 3 and returns 4.
int R_GetBoundaryLoop(const triSurface_t* tri, int* out) {
  if (tri->numIndexes < 3 || tri->numVerts < 1) {
    return 0;
  }
  int count = 0;
  out[count++] = tri->indexes[0];
  while (count < tri->numVerts) {
    const int a = out[count - 1];
    int next = -1;
    for (int i = 0; i + 2 < tri->numIndexes && next < 0; i += 3) {
      for (int k = 0; k < 3 && next < 0; k++) {
        if (tri->indexes[i + k] != a) {
          continue;
        }
        const int b = tri->indexes[i + (k + 1) % 3];
        if (HasEdge(tri, b, a)) {
          continue;  // an inside edge
        }
        // After the first step the start is not compared, so the loop may close onto it.
        bool written = count == 1 && b == out[0];
        for (int j = 1; j < count && !written; j++) {
          written = out[j] == b;
        }
        if (!written) {
          next = b;
        }
      }
    }
    if (next < 0) {
      break;
    }
    out[count++] = next;
  }
  return count;
}
