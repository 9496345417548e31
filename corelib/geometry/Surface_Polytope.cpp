// Tetrahedra, boxes, octahedra and plane-bounded polytopes as triangle surfaces.
#include "corelib/geometry/Surface_Polytope.h"

#include <cstring>
#include <utility>
#include <vector>

#include "corelib/geometry/Winding.h"

// Builds closed triangle surfaces from bounds or planes and cuts them in two. The bounds shapes
// scale constant unit corners through MakeFromUnitShape, which replaces the surface, while
// MakeFromPlanes clips one winding per plane and adds to what is there. SplitByPlane leaves the
// cutting to Split and hands each piece's list of in-plane edges to CloseCut, which caps the hole.
// CloseCut reads edge directions from edges and edgeIndexes, so these must match the indexes when
// it runs.
void kySurface_Polytope::MakeFromUnitShape(const kyBounds& bounds, const kyVec3* unit, int numVerts, const int* tris,
                                           int numIndexes) {
  const kyVec3 c = (bounds[0] + bounds[1]) * 0.5f;
  // Half the size on each axis, so unit corners at -1 and 1 land on the bounds: (0,0,0) to (4,2,2)
  // gives c = (2,1,1) and e = (2,1,1), and the corner (1,-1,1) becomes (4,0,2).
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

// The bounds shapes wind their triangles clockwise seen from outside, like every other surface (the
// triangle planes of the renderer and the polytope test face out of the solid).
void kySurface_Polytope::MakeTetrahedron(const kyBounds& bounds) {
  // The corners lie on the unit sphere, so the base sits a third of the half height below the
  // centre: bounds of -3 to 3 put the apex at z = 3 and the base at z = -1.
  static const kyVec3 unit[4] = {{0.0f, 0.0f, 1.0f},
                                 {0.94280905f, 0.0f, -0.33333334f},
                                 {-0.47140452f, 0.8164966f, -0.33333334f},
                                 {-0.47140452f, -0.8164966f, -0.33333334f}};
  static const int tris[12] = {0, 2, 1, 0, 3, 2, 0, 1, 3, 1, 2, 3};
  MakeFromUnitShape(bounds, unit, 4, tris, 12);
}

void kySurface_Polytope::MakeBox(const kyBounds& bounds) {
  static const kyVec3 unit[8] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                 {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
  // Each triangle starts at corner 0 or at the opposite corner 6; three faces meet at each of the
  // two.
  static const int tris[36] = {0, 2, 3, 0, 1, 2, 0, 5, 1, 0, 4, 5, 0, 7, 4, 0, 3, 7,
                               6, 1, 5, 6, 2, 1, 6, 3, 2, 6, 7, 3, 6, 4, 7, 6, 5, 4};
  MakeFromUnitShape(bounds, unit, 8, tris, 36);
}

void kySurface_Polytope::MakeOctahedron(const kyBounds& bounds) {
  static const kyVec3 unit[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  static const int tris[24] = {4, 2, 0, 4, 1, 2, 4, 3, 1, 4, 0, 3, 5, 0, 2, 5, 2, 1, 5, 1, 3, 5, 3, 0};
  MakeFromUnitShape(bounds, unit, 6, tris, 24);
}

void kySurface_Polytope::MakeFromPlanes(const kyPlane* planes, int numPlanes) {
  kyFixedWinding w;
  int vertNums[MAX_POINTS_ON_WINDING];
  for (int i = 0; i < numPlanes; i++) {
    // The plane equation is normal * x + d = 0, so the distance along the normal is -d.
    w.BaseForPlane(planes[i].Normal(), -planes[i].d, MAX_WORLD_COORD_WINDING);
    for (int j = 0; j < numPlanes && w.GetNumPoints() > 0; j++) {
      if (j == i) continue;
      // Negating the other plane makes its back side the one that is kept, which leaves the part
      // of the face behind all the other planes.
      if (!w.ClipInPlace(-planes[j], 0.1f, true)) break;
    }
    const int n = w.GetNumPoints();
    for (int k = 0; k < n; k++) {
      const kyVec3 pt = w[k].ToVec3();
      int found = -1;
      for (int v = 0; v < verts.Num(); v++) {
        const kyVec3& q = verts[v].position;
        // Welds corners that neighbouring faces compute slightly differently, axis by axis: x =
        // 10.00 and 10.08 share a vertex, 10.15 gets its own. Without shared numbers the faces
        // would have no common edges.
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
      // A fan around the first point: four points give (0,1,2) and (0,2,3).
      for (int k = 2; k < n; k++) {
        indexes.Append(static_cast<uint16_t>(vertNums[0]));
        indexes.Append(static_cast<uint16_t>(vertNums[k - 1]));
        indexes.Append(static_cast<uint16_t>(vertNums[k]));
      }
    }
  }
  GenerateEdgeIndexes();
}

int kySurface_Polytope::SplitByPlane(const kyPlane& plane, float epsilon, kySurface_Polytope** front,
                                     kySurface_Polytope** back) const {
  // Room for every index position of this surface: a piece never has more cut edges than that.
  const size_t room = static_cast<size_t>(indexes.Num()) + 1;
  std::vector<int> onPlane[2] = {std::vector<int>(room, -1), std::vector<int>(room, -1)};
  kySurface* pieces[2] = {nullptr, nullptr};
  const int side = Split(plane, epsilon, &pieces[0], &pieces[1], onPlane[0].data(), onPlane[1].data());
  kySurface_Polytope** out[2] = {front, back};
  for (int k = 0; k < 2; k++) {
    *out[k] = new kySurface_Polytope();
    // Split makes plain kySurface objects, so their triangles are moved into the polytopes and the
    // emptied shells deleted. A side without a piece keeps its empty polytope.
    if (pieces[k]) {
      (*out[k])->SwapTriangles(*pieces[k]);
      delete pieces[k];
    }
  }
  // On a miss no edge list was written and there is no hole to cap.
  if (side != SIDE_CROSS) return side;
  (*front)->CloseCut(onPlane[0].data());
  (*back)->CloseCut(onPlane[1].data());
  return side;
}

void kySurface_Polytope::CloseCut(int* chain) {
  // An entry runs from start to end as its triangle walks it.
  auto start = [&](int pos) {
    // The sign of an entry tells the direction: a negative one walks its edge from verts[1] to
    // verts[0].
    const int e = edgeIndexes[pos];
    return e >= 0 ? edges[e].verts[0] : edges[-e].verts[1];
  };
  auto end = [&](int pos) {
    const int e = edgeIndexes[pos];
    return e >= 0 ? edges[e].verts[1] : edges[-e].verts[0];
  };
  int count = 0;
  while (chain[count] >= 0) count++;
  if (count < 3) return;
  int chained = 1;
  int tail = end(chain[0]);
  // Sorts the edges in place so that each starts where the one before ends: 5-6, 8-5, 6-8 becomes
  // 5-6, 6-8, 8-5.
  for (int i = 1; i < count; i++) {
    int found = -1;
    for (int j = i; j < count; j++) {
      if (start(chain[j]) == tail) {
        found = j;
        break;
      }
    }
    // A broken loop (rounding in the cut) caps only the chained part.
    if (found < 0) break;
    std::swap(chain[i], chain[found]);
    tail = end(chain[i]);
    chained++;
  }
  const int apex = end(chain[0]);
  // Each cap triangle runs its cut edge against the edge's direction, matching its neighbour.
  std::vector<uint16_t> cap;
  // Edges 0 and 1 both touch the apex and need no triangle of their own. For 5-6, 6-8, 8-5 the
  // apex is 6 and the one triangle is (6, 5, 8); a loop of four edges gives two.
  for (int i = 2; i < chained; i++) {
    cap.push_back(static_cast<uint16_t>(apex));
    cap.push_back(static_cast<uint16_t>(end(chain[i])));
    cap.push_back(static_cast<uint16_t>(start(chain[i])));
  }
  for (uint16_t index : cap) indexes.Append(index);
  GenerateEdgeIndexes();
}
