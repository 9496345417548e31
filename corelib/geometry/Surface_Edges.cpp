// Triangle surfaces: edge structure, neighbourhood, plane and ray queries.
#include <vector>

#include "corelib/geometry/Surface.h"

// Derives a shared edge list from a triangle surface and answers connectivity, convexity, plane
// and ray questions about it. GenerateEdgeIndexes must run after verts or indexes change and
// before FindEdge, IsConnected, IsPolytope or the ray tests, which read edges and edgeIndexes as
// they stand. An edge is stored once with its lower vertex first, and a triangle corner refers to
// it by a signed number whose sign gives the direction of travel. The plane queries need only the
// vertices.
static inline int SignBit(float f) { return static_cast<int>(kyMath::FloatToBits(f) >> 31); }

void kySurface::GenerateEdgeIndexes() {
  const int numVerts = verts.Num();
  const int numIndexes = indexes.Num() - indexes.Num() % 3;
  if (numVerts == 0 || numIndexes == 0) return;

  // Small surfaces keep their work arrays on the stack.
  constexpr int STACK_INTS = 4096;
  int stackInts[STACK_INTS];
  std::vector<int> heapInts;
  int* work = stackInts;
  // One list head per vertex, then one chain link per edge number. Edges number at most one per
  // corner and start at 1, hence the extra slot.
  const int needed = numVerts + numIndexes + 1;
  if (needed > STACK_INTS) {
    heapInts.resize(needed);
    work = heapInts.data();
  }
  int* vertexEdges = work;
  int* edgeChain = work + numVerts;
  // Edges are chained under their lower vertex, with -1 ending a chain, so a lookup walks only the
  // edges that share that vertex.
  for (int i = 0; i < numVerts; i++) vertexEdges[i] = -1;

  edgeIndexes.SetNum(indexes.Num());
  edges.Clear();
  edges.SetGranularity(numIndexes / 3 > 0 ? numIndexes / 3 : 16);
  edges.Resize(numIndexes / 3 + 1);
  // Occupying entry 0 makes real edge numbers start at 1, so a corner can carry a sign and 0 can
  // mean no edge. Its tris of 0 also pass the open-edge test in IsPolytope.
  surfaceEdge_t placeholder = {{0, 0}, {0, 0}};
  edges.Append(placeholder);

  for (int i = 0; i < numIndexes; i += 3) {
    const int v[3] = {indexes[i], indexes[i + 1], indexes[i + 2]};
    for (int k = 0; k < 3; k++) {
      const int v0 = v[k], v1 = v[(k + 1) % 3];
      // Vertex numbers past the vertex list cannot be chained; such corners get no edge.
      if (v0 >= numVerts || v1 >= numVerts) {
        edgeIndexes[i + k] = 0;
        continue;
      }
      const int lo = v0 < v1 ? v0 : v1;
      const int hi = v0 < v1 ? v1 : v0;
      int e = vertexEdges[lo];
      while (e >= 0 && edges[e].verts[1] != hi) e = edgeChain[e];
      if (e < 0) {
        surfaceEdge_t edge = {{lo, hi}, {-1, -1}};
        e = edges.Append(edge);
        edgeChain[e] = vertexEdges[lo];
        vertexEdges[lo] = e;
      }
      // The triangle running low to high takes tris[0] and a positive number, the opposite one
      // tris[1] and a negative number: corner 5 to 2 finds edge (2, 5) and stores -e. tris holds
      // the index position i, three times the triangle number.
      if (v0 == lo) {
        edges[e].tris[0] = i;
        edgeIndexes[i + k] = e;
      } else {
        edges[e].tris[1] = i;
        edgeIndexes[i + k] = -e;
      }
    }
  }
  edges.SetGranularity(16);
  edges.Resize(edges.Num());
}

int kySurface::FindEdge(int v1, int v2) const {
  if (edges.Num() < 2) return 0;
  const int lo = v1 < v2 ? v1 : v2;
  const int hi = v1 < v2 ? v2 : v1;
  for (int e = 1; e < edges.Num(); e++) {
    if (edges[e].verts[0] == lo && edges[e].verts[1] == hi) return v1 < v2 ? e : -e;
  }
  return 0;
}

bool kySurface::IsConnected() const {
  const int numTris = indexes.Num() / 3;
  if (numTris == 0 || edgeIndexes.Num() < numTris * 3) return false;
  std::vector<int> island(numTris, -1);
  std::vector<int> queue;
  queue.reserve(numTris);
  int numIslands = 0;
  for (int t = 0; t < numTris; t++) {
    // Flood fill: an unmarked triangle starts a new island, and marking on entry to the queue
    // keeps a triangle from being queued twice.
    if (island[t] != -1) continue;
    island[t] = numIslands;
    queue.clear();
    queue.push_back(t);
    for (size_t q = 0; q < queue.size(); q++) {
      const int cur = queue[q];
      for (int k = 0; k < 3; k++) {
        const int s = edgeIndexes[cur * 3 + k];
        if (s == 0) continue;
        // A negative number means this triangle sits in tris[1], so the neighbour is in tris[0],
        // and the reverse for a positive one; -1 marks an open side.
        const int pos = s < 0 ? edges[-s].tris[0] : edges[s].tris[1];
        if (pos < 0) continue;
        const int other = pos / 3;
        if (island[other] == -1) {
          island[other] = numIslands;
          queue.push_back(other);
        }
      }
    }
    numIslands++;
  }
  return numIslands == 1;
}

// The plane of triangle i (index position 3t), normal (p0 - p1) x (p2 - p1) with axial snapping;
// false for a degenerate triangle, which the queries skip.
static bool TrianglePlane(const kyVec3& p0, const kyVec3& p1, const kyVec3& p2, kyPlane& plane) {
  // Corners (1,0,0), (0,0,0), (0,1,0) give normal (0,0,1), so the normal faces the side from which
  // the winding looks clockwise.
  kyVec3 n = (p0 - p1).Cross(p2 - p1);
  if (n.Normalize() < kyMath::FLT_EPS) return false;
  for (int i = 0; i < 3; i++) {
    const int a = (i + 1) % 3, b = (i + 2) % 3;
    // Rounding can leave an axial normal slightly off; both branches bring it to exactly one
    // component of 1 or -1 and two zeros.
    if (n[a] == 0.0f && n[b] == 0.0f) {
      n[i] = n[i] > 0.0f ? 1.0f : -1.0f;
      break;
    }
    if (kyMath::Fabs(n[i]) == 1.0f) {
      n[a] = n[b] = 0.0f;
      break;
    }
  }
  plane.SetNormal(n);
  plane.d = -(n * p1);
  return true;
}

bool kySurface::IsPolytope(float epsilon) const {
  // An edge with only one triangle means the surface is open. The convexity test that follows
  // costs triangles times vertices.
  for (int e = 0; e < edges.Num(); e++) {
    if (edges[e].tris[0] < 0 || edges[e].tris[1] < 0) return false;
  }
  const int numIndexes = indexes.Num() - indexes.Num() % 3;
  for (int i = 0; i < numIndexes; i += 3) {
    if (indexes[i] >= verts.Num() || indexes[i + 1] >= verts.Num() || indexes[i + 2] >= verts.Num()) return false;
    kyPlane plane;
    if (!TrianglePlane(verts[indexes[i]].position, verts[indexes[i + 1]].position, verts[indexes[i + 2]].position,
                       plane)) {
      continue;
    }
    for (int j = 0; j < verts.Num(); j++) {
      if (plane.Distance(verts[j].position) > epsilon) return false;
    }
  }
  return true;
}

int kySurface::PlaneSide(const kyPlane& plane, float epsilon) const {
  bool front = false, back = false;
  for (int i = 0; i < verts.Num(); i++) {
    const float d = plane.Distance(verts[i].position);
    if (d < -epsilon) {
      back = true;
    } else if (d > epsilon) {
      front = true;
    }
    if (front && back) return kyPlane::SIDE_CROSS;
  }
  // Getting here means the vertices are not on both sides; with none beyond epsilon, or no
  // vertices at all, the answer is SIDE_ON.
  if (back) return kyPlane::SIDE_BACK;
  if (front) return kyPlane::SIDE_FRONT;
  return kyPlane::SIDE_ON;
}

float kySurface::PlaneDistance(const kyPlane& plane) const {
  float min = kyMath::INFINITY_F, max = -kyMath::INFINITY_F;
  for (int i = 0; i < verts.Num(); i++) {
    const float d = plane.Distance(verts[i].position);
    if (d < min) min = d;
    if (d > max) max = d;
    // Distances of both signs end the scan early. Otherwise 3 and 5 give 3, -6 and -2 give -2, and
    // a surface without vertices gives INFINITY_F.
    if (min < 0.0f && max >= 0.0f) return 0.0f;
  }
  if (min >= 0.0f) return min;
  if (max < 0.0f) return max;
  return 0.0f;
}

bool kySurface::RayIntersection(const kyVec3& start, const kyVec3& dir, float& scale, bool backFaceCull) const {
  scale = kyMath::INFINITY_F;
  const int numIndexes = indexes.Num() - indexes.Num() % 3;
  if (edgeIndexes.Num() < numIndexes) return false;

  std::vector<uint8_t> sidedness(edges.Num());
  for (int e = 0; e < edges.Num(); e++) {
    const int va = edges[e].verts[0], vb = edges[e].verts[1];
    if (va >= verts.Num() || vb >= verts.Num()) {
      sidedness[e] = 2;  // no usable edge
      continue;
    }
    const kyVec3 a = verts[va].position - start;
    const kyVec3 b = verts[vb].position - start;
    // The sign tells on which side of the edge the ray's line passes. It is computed once per
    // edge, so two triangles sharing the edge work from the same answer.
    sidedness[e] = static_cast<uint8_t>(SignBit(dir * a.Cross(b)));
  }

  float best = kyMath::INFINITY_F;
  for (int i = 0; i < numIndexes; i += 3) {
    int c[3];
    bool usable = true;
    for (int k = 0; k < 3; k++) {
      const int s = edgeIndexes[i + k];
      const int e = s < 0 ? -s : s;
      if (s == 0 || e >= edges.Num() || sidedness[e] > 1) {
        usable = false;
        break;
      }
      // Flips the bit where the triangle runs the edge high to low, putting the three bits in the
      // triangle's own winding. The line passes through the triangle when all three agree.
      c[k] = sidedness[e] ^ (s < 0 ? 1 : 0);
    }
    if (!usable) continue;
    const bool along = c[0] & c[1] & c[2];
    const bool against = !(c[0] | c[1] | c[2]);
    // Culling passes by triangles the ray meets from behind (moving along the normal), as the
    // windings do.
    if (!against && !(along && !backFaceCull)) continue;

    const kyVec3& p0 = verts[indexes[i]].position;
    const kyVec3& p1 = verts[indexes[i + 1]].position;
    const kyVec3& p2 = verts[indexes[i + 2]].position;
    kyPlane plane;
    // Reversing the corners for a triangle met head-on turns its plane normal along dir; the hit
    // scale is the same for either facing.
    if (!(along ? TrianglePlane(p0, p1, p2, plane) : TrianglePlane(p2, p1, p0, plane))) continue;
    const float nd = plane.Normal() * dir;
    if (nd == 0.0f) continue;
    const float t = -(plane.Normal() * start + plane.d) / nd;
    // Compared by absolute value, so a hit at -1 replaces one at 3.
    if (kyMath::Fabs(t) < kyMath::Fabs(best)) {
      best = t;
      scale = t;
    }
  }
  return kyMath::Fabs(best) < kyMath::INFINITY_F;
}

bool kySurface::LineIntersection(const kyVec3& start, const kyVec3& end) const {
  float scale;
  // With end - start as direction, scales 0 to 1 span the segment; a miss leaves INFINITY_F, which
  // fails the range test.
  RayIntersection(start, end - start, scale, false);
  return scale >= 0.0f && scale <= 1.0f;
}
