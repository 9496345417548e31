// Tetrahedra, boxes, octahedra and plane-bounded polytopes as triangle surfaces.
#include "corelib/geometry/Surface_Polytope.h"

#include <cstring>

#include "corelib/geometry/Winding.h"

void kySurface_Polytope::MakeFromUnitShape(const kyBounds& bounds, const kyVec3* unit, int numVerts, const int* tris,
                                           int numIndexes) {
  const kyVec3 c = (bounds[0] + bounds[1]) * 0.5f;
  const kyVec3 e = bounds[1] - c;
  verts.SetNum(numVerts);
  indexes.SetNum(numIndexes);
  for (int i = 0; i < numVerts; i++) {
    std::memset(&verts[i], 0, sizeof(kyDrawVert));
    verts[i].position = kyVec3(c.x + e.x * unit[i].x, c.y + e.y * unit[i].y, c.z + e.z * unit[i].z);
  }
  for (int i = 0; i < numIndexes; i++) {
    indexes[i] = static_cast<uint16_t>(tris[i]);
  }
  GenerateEdgeIndexes();
}

void kySurface_Polytope::MakeTetrahedron(const kyBounds& bounds) {
  static const kyVec3 unit[4] = {{0.0f, 0.0f, 1.0f},
                                 {0.94280905f, 0.0f, -0.33333334f},
                                 {-0.47140452f, 0.8164966f, -0.33333334f},
                                 {-0.47140452f, -0.8164966f, -0.33333334f}};
  static const int tris[12] = {0, 1, 2, 0, 2, 3, 0, 3, 1, 1, 3, 2};
  MakeFromUnitShape(bounds, unit, 4, tris, 12);
}

void kySurface_Polytope::MakeBox(const kyBounds& bounds) {
  static const kyVec3 unit[8] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                 {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
  static const int tris[36] = {0, 3, 2, 0, 2, 1, 0, 1, 5, 0, 5, 4, 0, 4, 7, 0, 7, 3,
                               6, 5, 1, 6, 1, 2, 6, 2, 3, 6, 3, 7, 6, 7, 4, 6, 4, 5};
  MakeFromUnitShape(bounds, unit, 8, tris, 36);
}

void kySurface_Polytope::MakeOctahedron(const kyBounds& bounds) {
  static const kyVec3 unit[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  static const int tris[24] = {4, 0, 2, 4, 2, 1, 4, 1, 3, 4, 3, 0, 5, 2, 0, 5, 1, 2, 5, 3, 1, 5, 0, 3};
  MakeFromUnitShape(bounds, unit, 6, tris, 24);
}

void kySurface_Polytope::MakeFromPlanes(const kyPlane* planes, int numPlanes) {
  kyFixedWinding w;
  int vertNums[MAX_POINTS_ON_WINDING];
  for (int i = 0; i < numPlanes; i++) {
    w.BaseForPlane(planes[i].Normal(), -planes[i].d, MAX_WORLD_COORD_WINDING);
    for (int j = 0; j < numPlanes && w.GetNumPoints() > 0; j++) {
      if (j == i) continue;
      if (!w.ClipInPlace(-planes[j], 0.1f, true)) break;
    }
    const int n = w.GetNumPoints();
    for (int k = 0; k < n; k++) {
      const kyVec3 pt = w[k].ToVec3();
      int found = -1;
      for (int v = 0; v < verts.Num(); v++) {
        const kyVec3& q = verts[v].position;
        if (kyMath::Fabs(q.x - pt.x) <= 0.1f && kyMath::Fabs(q.y - pt.y) <= 0.1f && kyMath::Fabs(q.z - pt.z) <= 0.1f) {
          found = v;
          break;
        }
      }
      if (found < 0) {
        kyDrawVert dv;
        std::memset(&dv, 0, sizeof(dv));
        dv.position = pt;
        found = verts.Append(dv);
      }
      vertNums[k] = found;
    }
    if (n > 2) {
      for (int k = 2; k < n; k++) {
        indexes.Append(static_cast<uint16_t>(vertNums[0]));
        indexes.Append(static_cast<uint16_t>(vertNums[k - 1]));
        indexes.Append(static_cast<uint16_t>(vertNums[k]));
      }
    }
  }
  GenerateEdgeIndexes();
}
