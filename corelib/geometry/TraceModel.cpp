// Trace models: derived data, transforms, queries, mass properties and the file form.
#include "corelib/geometry/TraceModel.h"

#include <cstring>

#include "corelib/Lib.h"
#include "corelib/host/File.h"
#include "corelib/math/Math.h"

namespace {

// The dot product below which two faces meet at a sharp edge, and the length of a sharp edge's normal.
constexpr float SHARP_EDGE_DOT = -0.7f;
constexpr float SHARP_EDGE_NORMAL_LENGTH = 3.3333333f;
// How far a vertex may lie in front of a face's plane before TestConvexity calls the model
// non-convex.
constexpr float CONVEXITY_EPSILON = 0.01f;
// The largest distance, on either side, between a loop vertex and its polygon's stored plane that
// ArePolygonsPlanar accepts.
constexpr float PLANARITY_EPSILON = 0.0001f;

int Abs(int e) { return e < 0 ? -e : e; }

}  // namespace

// Zeroes the object bytewise, so each member must be valid as all zero bytes and own nothing. The
// values after the memset don't rely on that pattern.
void kyTraceModel::Clear() {
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  type = TRM_INVALID;
  bounds.Zero();
  isConvex = false;
}

// Pair i becomes edge i + 1. Edge 0 stays blank because polygons store signed edge numbers and
// zero can't carry a direction. The count isn't checked against the array size, and normals are
// left to GenerateEdgeNormals.
void kyTraceModel::SetEdges(const int (*pairs)[2], int count) {
  numEdges = count;
  edges[0].v[0] = edges[0].v[1] = 0;
  for (int i = 0; i < count; i++) {
    edges[i + 1].v[0] = pairs[i][0];
    edges[i + 1].v[1] = pairs[i][1];
  }
}

// Entries are signed: +e walks edge e from v[0] to v[1], -e walks it backwards. They must form a
// closed loop in order, since other methods visit a polygon's vertices by taking the start of each
// entry.
void kyTraceModel::SetPolyEdges(int poly, const int* entries, int count) {
  polys[poly].numEdges = count;
  for (int i = 0; i < count; i++) {
    polys[poly].edges[i] = entries[i];
  }
}

// Takes the plane from the loop's first three vertices, which must not lie on one line. For
// (0,0,0), (1,0,0), (1,1,0), d1 x d2 gives normal (0,0,1) and dist 0, so the normal faces the side
// from which the loop runs counter-clockwise. Points on the plane satisfy normal * p = dist.
void kyTraceModel::PolyPlaneFromVerts(traceModelPoly_t& poly) const {
  const int e0 = poly.edges[0], e1 = poly.edges[1];
  const kyVec3 start = verts[EdgeStart(e0)];
  const kyVec3 d1 = verts[EdgeEnd(e0)] - start;
  const kyVec3 d2 = verts[EdgeEnd(e1)] - start;
  poly.normal = d1.Cross(d2);
  poly.normal.Normalize();
  poly.dist = poly.normal * start;
}

// The start of each entry is enough: in a closed loop each end is the next entry's start.
void kyTraceModel::PolyBoundsFromVerts(traceModelPoly_t& poly) const {
  poly.bounds.Clear();
  for (int i = 0; i < poly.numEdges; i++) {
    poly.bounds.AddPoint(verts[EdgeStart(poly.edges[i])]);
  }
}

// Builds each edge's normal from the faces that share it and returns the number of sharp edges. A
// zero normal means no face has reached the edge yet, hence the reset first. Polygon normals must
// be up to date.
int kyTraceModel::GenerateEdgeNormals() {
  for (int i = 0; i <= numEdges; i++) {
    edges[i].normal.Zero();
  }
  int numSharpEdges = 0;
  for (int i = 0; i < numPolys; i++) {
    const traceModelPoly_t& poly = polys[i];
    for (int j = 0; j < poly.numEdges; j++) {
      const int e = poly.edges[j];
      traceModelEdge_t& edge = edges[Abs(e)];
      if (edge.normal.x == 0.0f && edge.normal.y == 0.0f && edge.normal.z == 0.0f) {
        edge.normal = poly.normal;
        continue;
      }
      const float dot = edge.normal * poly.normal;
      // For the two sides of a flat polygon dot is -1, so the blend below would also divide by
      // zero.
      if (dot < SHARP_EDGE_DOT) {
        // Faces folding back on each other: the sum would be near zero, so take the direction
        // between the two faces across the edge.
        const kyVec3 dir = verts[EdgeEnd(e)] - verts[EdgeStart(e)];
        kyVec3 n = poly.normal.Cross(dir) - edge.normal.Cross(dir);
        n.Normalize();
        edge.normal = n * SHARP_EDGE_NORMAL_LENGTH;
        numSharpEdges++;
      } else {
        // The scale makes the result's dot product with both face normals 1, as n1 * (n1 + n2) = 1
        // + dot. Faces at a right angle have dot 0 and give the plain sum, of length 1.41; the
        // result is thus not a unit vector.
        edge.normal = (edge.normal + poly.normal) * (1.0f / (1.0f + dot));
      }
    }
  }
  return numSharpEdges;
}

// Tests each vertex against each face plane, so planes must be current and point outwards. A
// vertex 0.005 in front still passes; one 0.02 in front ends the test.
void kyTraceModel::TestConvexity() {
  isConvex = true;
  for (int i = 0; i < numPolys; i++) {
    for (int j = 0; j < numVerts; j++) {
      if (polys[i].normal * verts[j] - polys[i].dist > CONVEXITY_EPSILON) {
        isConvex = false;
        return;
      }
    }
  }
}

// Closed here means that each edge is used exactly twice over all polygon loops. Whether the two
// uses run in opposite directions isn't tested.
bool kyTraceModel::IsClosedSurface() const {
  int uses[MAX_TRACEMODEL_EDGES + 1] = {};
  for (int i = 0; i < numPolys; i++) {
    for (int j = 0; j < polys[i].numEdges; j++) {
      const int e = Abs(polys[i].edges[j]);
      if (e <= MAX_TRACEMODEL_EDGES) uses[e]++;
    }
  }
  for (int i = 1; i <= numEdges; i++) {
    if (uses[i] != 2) return false;
  }
  return true;
}

// Measures against the stored plane, so a plane left stale after moving vertices fails as well as
// a warped loop.
bool kyTraceModel::ArePolygonsPlanar() const {
  for (int i = 0; i < numPolys; i++) {
    const traceModelPoly_t& poly = polys[i];
    for (int j = 0; j < poly.numEdges; j++) {
      const float d = poly.normal * verts[EdgeStart(poly.edges[j])] - poly.dist;
      if (kyMath::Fabs(d) > PLANARITY_EPSILON) return false;
    }
  }
  return true;
}

// Zeroes the slots past each count, so nothing remains of a larger shape held earlier. The counts
// must already be final.
void kyTraceModel::ClearUnused() {
  for (int i = numVerts; i < MAX_TRACEMODEL_VERTS; i++) {
    verts[i].Zero();
  }
  // Edge 0 is never a real edge, so it is cleared with the unused slots, and the loop below starts
  // after numEdges rather than at it.
  std::memset(static_cast<void*>(&edges[0]), 0, sizeof(edges[0]));
  for (int i = numEdges + 1; i <= MAX_TRACEMODEL_EDGES; i++) {
    std::memset(static_cast<void*>(&edges[i]), 0, sizeof(edges[i]));
  }
  for (int i = 0; i < numPolys; i++) {
    for (int j = polys[i].numEdges; j < MAX_TRACEMODEL_POLYEDGES; j++) {
      polys[i].edges[j] = 0;
    }
  }
  for (int i = numPolys; i < MAX_TRACEMODEL_POLYS; i++) {
    std::memset(static_cast<void*>(&polys[i]), 0, sizeof(polys[i]));
  }
}

void kyTraceModel::ClearPolygonMaterials() {
  for (int i = 0; i < numPolys; i++) {
    polyMaterials[i] = nullptr;
  }
}

// Shifts the derived data along with the vertices instead of rebuilding it. Edge normals are
// directions and need no change.
void kyTraceModel::Translate(const kyVec3& translation) {
  for (int i = 0; i < numVerts; i++) {
    verts[i] += translation;
  }
  for (int i = 0; i < numPolys; i++) {
    // From normal * (p + t) = dist + normal * t: a plane with normal (0,0,1) and dist 2 moved by
    // (5,0,3) gets dist 5.
    polys[i].dist += polys[i].normal * translation;
    polys[i].bounds += translation;
  }
  offset += translation;
  bounds += translation;
}

// Turns the model about the origin of its coordinates. The matrix must be a pure rotation, because
// the normals go through it too and aren't renormalised.
void kyTraceModel::Rotate(const kyMat3& rotation) {
  for (int i = 0; i < numVerts; i++) {
    verts[i] = verts[i] * rotation;
  }
  // An axis-aligned box can't be turned, so both levels of bounds are refitted from the rotated
  // vertices.
  bounds.Clear();
  for (int i = 0; i < numPolys; i++) {
    traceModelPoly_t& poly = polys[i];
    poly.normal = poly.normal * rotation;
    poly.bounds.Clear();
    int start = 0;
    for (int j = 0; j < poly.numEdges; j++) {
      start = EdgeStart(poly.edges[j]);
      poly.bounds.AddPoint(verts[start]);
    }
    // Any vertex of the loop lies on the plane, so the last one visited serves to find dist.
    poly.dist = poly.normal * verts[start];
    bounds += poly.bounds;
  }
  GenerateEdgeNormals();
}

// A flat polygon has its edges shortened in place. Other models have their face planes moved
// inwards by margin and each vertex put back where three of the moved planes meet.
void kyTraceModel::Shrink(float margin) {
  if (type == TRM_POLYGON) {
    traceModelPoly_t& poly = polys[0];
    // Vertices move during the walk, so each edge sees what the edge before it did to their shared
    // vertex. An edge of length 10 with margin 1 becomes 8 long at its own step.
    for (int i = 0; i < numEdges && i < poly.numEdges; i++) {
      const int e = poly.edges[i];
      kyVec3& start = verts[EdgeStart(e)];
      kyVec3& end = verts[EdgeEnd(e)];
      kyVec3 dir = start - end;
      const float len = dir.Length();
      // An edge of almost no length can't be normalised; the division is kept out of this branch,
      // and a positive margin skips the edge.
      if (len < kyMath::FLT_EPS) {
        if (2.0f * margin > 0.0f) continue;
      } else {
        if (2.0f * margin > len) continue;
        dir *= 1.0f / len;
      }
      start -= dir * margin;
      end += dir * margin;
    }
    return;
  }

  // All planes move before any vertex is solved, as each vertex needs the new distances of several
  // faces. Normals must be unit length and point outwards for margin to be a distance inwards.
  for (int i = 0; i < numPolys; i++) {
    polys[i].dist -= margin;
  }
  for (int i = 0; i < numVerts; i++) {
    // The planes of the faces around the vertex, in polygon order.
    int around[MAX_TRACEMODEL_POLYS];
    int count = 0;
    for (int j = 0; j < numPolys && count < MAX_TRACEMODEL_POLYS; j++) {
      for (int k = 0; k < polys[j].numEdges; k++) {
        if (EdgeStart(polys[j].edges[k]) == i) {
          around[count++] = j;
          break;
        }
      }
    }
    // Fewer than three planes don't fix a point, so the vertex stays where it is.
    if (count < 3) continue;
    const traceModelPoly_t& p1 = polys[around[0]];
    int second = -1;
    float minDot = 1.0f;
    // The second plane is the one closest to perpendicular to the first, which gives the steadiest
    // intersection. Starting minDot at 1 with a strict test rejects parallel planes, for which 1 -
    // k12 * k12 would be zero.
    for (int k = 1; k < count; k++) {
      const float d = kyMath::Fabs(p1.normal * polys[around[k]].normal);
      if (d < minDot) {
        minDot = d;
        second = k;
      }
    }
    if (second < 0) continue;
    const traceModelPoly_t& p2 = polys[around[second]];
    const float k12 = p1.normal * p2.normal;
    const float inv = 1.0f / (1.0f - k12 * k12);
    // A point on the line shared by both planes. With normals x and y and both distances 7.5, k12
    // is 0 and the point is (7.5, 7.5, 0).
    const kyVec3 point = p1.normal * ((p1.dist - k12 * p2.dist) * inv) + p2.normal * ((p2.dist - k12 * p1.dist) * inv);
    const kyVec3 dir = p1.normal.Cross(p2.normal);
    int third = -1;
    float maxDot = 0.0f;
    // The third plane is the one that cuts this line most squarely. A plane parallel to the line
    // gives 0 and can't win, so the divisor below isn't zero.
    for (int k = 1; k < count; k++) {
      if (k == second) continue;
      const float d = kyMath::Fabs(dir * polys[around[k]].normal);
      if (d > maxDot) {
        maxDot = d;
        third = k;
      }
    }
    if (third < 0) continue;
    const traceModelPoly_t& p3 = polys[around[third]];
    // Slides the point along the line onto the third plane. Continuing the example with normal z
    // and dist 7.5, dir is z and the quotient -7.5, giving (7.5, 7.5, 7.5): the corner of a cube
    // of half size 8 shrunk by 0.5. Further faces around the vertex have no say.
    verts[i] = point - dir * ((p3.normal * point - p3.dist) / (dir * p3.normal));
  }
}

// The point must be behind or on each face plane, which describes the inside only for a convex
// model. A point exactly on a face counts as contained.
bool kyTraceModel::ContainsPoint(const kyVec3& p) const {
  for (int i = 0; i < numPolys; i++) {
    if (polys[i].normal * p > polys[i].dist) return false;
  }
  return true;
}

// Sums a fan of triangles from the loop's first vertex. The lengths are unsigned, so the result
// holds for convex polygons. A unit square adds 1 + 1, halved to 1; edges touching the base vertex
// add nothing. A bad polygon number gives 0.
float kyTraceModel::GetPolygonArea(int polyNum) const {
  if (polyNum < 0 || polyNum >= numPolys) return 0.0f;
  const traceModelPoly_t& poly = polys[polyNum];
  if (poly.numEdges <= 0) return 0.0f;
  const kyVec3 base = verts[EdgeStart(poly.edges[0])];
  float total = 0.0f;
  for (int i = 0; i < poly.numEdges; i++) {
    const kyVec3 v1 = verts[EdgeStart(poly.edges[i])] - base;
    const kyVec3 v2 = verts[EdgeEnd(poly.edges[i])] - base;
    total += v1.Cross(v2).Length();
  }
  return total * 0.5f;
}

// Finds the outline seen when looking along dir. Each face turned towards the viewer flips its
// edges' flags: an edge between two such faces flips back to 0, and one bordering a single such
// face stays 1. Returns the number of entries written.
int kyTraceModel::GetSilhouetteEdgesForDirection(const kyVec3& dir, int silEdges[MAX_TRACEMODEL_EDGES]) const {
  int edgeIsSil[MAX_TRACEMODEL_EDGES + 1] = {};
  for (int i = 0; i < numPolys; i++) {
    if (polys[i].normal * dir < 0.0f) {
      for (int j = 0; j < polys[i].numEdges; j++) {
        edgeIsSil[Abs(polys[i].edges[j])] ^= 1;
      }
    }
  }
  return OrderSilhouetteEdges(edgeIsSil, silEdges);
}

// As for a direction, but seen from a point, so the view vector differs from face to face.
int kyTraceModel::GetSilhouetteEdgesFromOrigin(const kyVec3& origin, int silEdges[MAX_TRACEMODEL_EDGES]) const {
  int edgeIsSil[MAX_TRACEMODEL_EDGES + 1] = {};
  for (int i = 0; i < numPolys; i++) {
    if (polys[i].numEdges <= 0) continue;
    // One vertex is enough: all points of the plane give the same dot product with the normal. A
    // face seen exactly edge-on gives 0 and counts as turned away.
    const kyVec3& v = verts[EdgeStart(polys[i].edges[0])];
    if (polys[i].normal * (v - origin) < 0.0f) {
      for (int j = 0; j < polys[i].numEdges; j++) {
        edgeIsSil[Abs(polys[i].edges[j])] ^= 1;
      }
    }
  }
  return OrderSilhouetteEdges(edgeIsSil, silEdges);
}

// Chains the flagged edges end to end, taking the lowest-numbered match at each step. Edges 1 (0
// to 1), 2 (1 to 2) and 3 (2 to 0) come out as 1, -3, -2: the walk leaves vertex 0 backwards over
// 3 to vertex 2, then backwards over 2 to vertex 1.
int kyTraceModel::OrderSilhouetteEdges(const int edgeIsSil[MAX_TRACEMODEL_EDGES + 1],
                                       int silEdges[MAX_TRACEMODEL_EDGES]) const {
  // The flagged edges not yet written, kept in ascending order.
  int remaining[MAX_TRACEMODEL_EDGES];
  int numRemaining = 0;
  for (int i = 1; i <= numEdges && i <= MAX_TRACEMODEL_EDGES; i++) {
    if (edgeIsSil[i]) remaining[numRemaining++] = i;
  }
  const int numSilEdges = numRemaining;
  if (numSilEdges == 0) return 0;

  // The first edge is listed as +e while the walk goes on from its v[0]: callers read the chain in
  // this form.
  silEdges[0] = remaining[0];
  int vertex = edges[remaining[0]].v[0];
  for (int i = 1; i < numRemaining; i++) remaining[i - 1] = remaining[i];
  numRemaining--;

  for (int k = 1; k < numSilEdges; k++) {
    int found = -1;
    for (int i = 0; i < numRemaining; i++) {
      const traceModelEdge_t& edge = edges[remaining[i]];
      if (edge.v[0] == vertex) {
        silEdges[k] = remaining[i];
        vertex = edge.v[1];
        found = i;
        break;
      }
      if (edge.v[1] == vertex) {
        silEdges[k] = -remaining[i];
        vertex = edge.v[0];
        found = i;
        break;
      }
    }
    if (found < 0) {
      // A gap in the chain: marked by edge number 1, the walk stays at the same vertex.
      silEdges[k] = 1;
      // No edge is consumed here, so the unmatched ones stay in the list while the returned count
      // still includes this entry.
      continue;
    }
    // Closing the hole by shifting, rather than by moving the last entry in, keeps the ascending
    // order that decides between several matches.
    for (int i = found + 1; i < numRemaining; i++) remaining[i - 1] = remaining[i];
    numRemaining--;
  }
  return numSilEdges;
}

// Compares exactly, without tolerance. Vertices are looked at only for the types listed in the
// switch; for the others equal type, counts, bounds and offset are enough. Planes, edge loops and
// materials aren't compared.
bool kyTraceModel::Compare(const kyTraceModel& trm) const {
  if (type != trm.type || numVerts != trm.numVerts || numEdges != trm.numEdges || numPolys != trm.numPolys) {
    return false;
  }
  if (bounds != trm.bounds || offset != trm.offset) return false;
  switch (type) {
    case TRM_BONE:
    case TRM_POLYGON:
    case TRM_POLYGONVOLUME:
    case TRM_CUSTOM:
      for (int i = 0; i < numVerts; i++) {
        if (verts[i] != trm.verts[i]) return false;
      }
      break;
    default:
      break;
  }
  return true;
}

// Extrudes the polygon by thickness against its normal. A square gives 8 vertices, 12 edges and 6
// faces. It relies on edge i + 1 running from vertex i to the next, and on polygons 0 and 1 being
// the front and the reversed back.
void kyTraceModel::MakePolygonVolume(kyTraceModel& out, float thickness) const {
  const int n = numVerts;
  out = *this;
  // Set ahead of the size check, so that GetMassProperties can't recurse on the result again even
  // when the polygon is too large to extrude.
  out.type = TRM_POLYGONVOLUME;
  if (n <= 0 || 2 * n > MAX_TRACEMODEL_VERTS || 3 * n > MAX_TRACEMODEL_EDGES || n + 2 > MAX_TRACEMODEL_POLYS) {
    return;
  }
  out.numVerts = 2 * n;
  out.numEdges = 3 * n;
  out.numPolys = n + 2;
  for (int i = 0; i < MAX_TRACEMODEL_POLYS; i++) {
    out.polyMaterials[i] = nullptr;
  }
  const kyVec3 normal = polys[0].normal;
  // Edges 1 to n are the original ring, n + 1 to 2n the far ring, and 2n + 1 to 3n join each
  // vertex to its copy. The side faces below depend on this numbering.
  for (int i = 0; i < n; i++) {
    out.verts[n + i] = verts[i] - normal * thickness;
    out.edges[n + 1 + i].v[0] = n + i;
    out.edges[n + 1 + i].v[1] = n + (i + 1) % n;
    out.edges[2 * n + 1 + i].v[0] = i;
    out.edges[2 * n + 1 + i].v[1] = n + i;
  }
  // The far cap keeps the reversed plane of polygon 1 but runs around the extruded vertices, as one
  // chained loop (-2n first, so that each entry ends where the next starts).
  out.polys[1].numEdges = n;
  for (int i = 0; i < n; i++) {
    out.polys[1].edges[i] = -(2 * n - i);
  }
  // For a polygon at z = 0 facing up and thickness 1, the copies lie at z = -1 and the cap's
  // normal (0,0,-1) gives dist 1.
  out.polys[1].dist = out.polys[1].normal * out.verts[n];
  // Each side runs back along its front edge, down, along the far ring and up again. For n = 4 and
  // i = 0 the entries are -1, 9, 5, -10, passing vertices 1, 0, 4, 5. Edge direction x polygon
  // normal points away from the polygon.
  for (int i = 0; i < n; i++) {
    traceModelPoly_t& side = out.polys[i + 2];
    side.numEdges = 4;
    side.edges[0] = -(i + 1);
    side.edges[1] = 2 * n + 1 + i;
    side.edges[2] = n + 1 + i;
    side.edges[3] = -(2 * n + 1 + (i + 1) % n);
    side.normal = (verts[(i + 1) % n] - verts[i]).Cross(normal);
    side.normal.Normalize();
    side.dist = side.normal * verts[i];
  }
  // Both calls read the face planes, so they come after all of them are set.
  out.GenerateEdgeNormals();
  out.TestConvexity();
}

// ---------------------------------------------------------------------------------------------
// Mass properties by exact integration over the polyhedron's faces (divergence theorem).

struct kyTraceModel::projectionIntegrals_t {
  // Integrals over a face projected onto the a-b plane: P1 of 1, Pa of a, Pab of a times b, and so
  // on.
  float P1, Pa, Pb, Paa, Pab, Pbb, Paaa, Paab, Pabb, Pbbb;
};

// Integrals over the face itself, the letters naming the integrand: Faab is that of a * a * b.
struct kyTraceModel::polygonIntegrals_t {
  float Fa, Fb, Fc, Faa, Fbb, Fcc, Faaa, Fbbb, Fccc, Faab, Fbbc, Fcca;
};

// Integrals over the volume: T0 of 1, T1 of x, y, z, T2 of their squares, TP of xy, yz, zx.
struct kyTraceModel::volumeIntegrals_t {
  float T0;
  kyVec3 T1, T2, TP;
};

// Turns each area integral into a sum over the loop's edges (Green's theorem). For the unit square
// run counter-clockwise only the edge at a = 1 counts: P1 = 2 / 2 = 1 and Pa = 3 / 6 = 0.5. A loop
// that projects clockwise gives negated values.
void kyTraceModel::ProjectionIntegrals(int polyNum, int a, int b, projectionIntegrals_t& integrals) const {
  std::memset(&integrals, 0, sizeof(integrals));
  const traceModelPoly_t& poly = polys[polyNum];
  for (int i = 0; i < poly.numEdges; i++) {
    const kyVec3& v1 = verts[EdgeStart(poly.edges[i])];
    const kyVec3& v2 = verts[EdgeEnd(poly.edges[i])];
    const float a0 = v1[a], b0 = v1[b], a1 = v2[a], b1 = v2[b];
    const float da = a1 - a0, db = b1 - b0;
    const float a0_2 = a0 * a0, a0_3 = a0_2 * a0, a0_4 = a0_3 * a0;
    const float b0_2 = b0 * b0, b0_3 = b0_2 * b0, b0_4 = b0_3 * b0;
    const float a1_2 = a1 * a1, a1_3 = a1_2 * a1;
    const float b1_2 = b1 * b1, b1_3 = b1_2 * b1;

    const float C1 = a1 + a0;
    const float Ca = a1 * C1 + a0_2;
    const float Caa = a1 * Ca + a0_3;
    const float Caaa = a1 * Caa + a0_4;
    const float Cb = b1 * (b1 + b0) + b0_2;
    const float Cbb = b1 * Cb + b0_3;
    const float Cbbb = b1 * Cbb + b0_4;
    const float Cab = 3.0f * a1_2 + 2.0f * a1 * a0 + a0_2;
    const float Kab = a1_2 + 2.0f * a1 * a0 + 3.0f * a0_2;
    const float Caab = a0 * Cab + 4.0f * a1_3;
    const float Kaab = a1 * Kab + 4.0f * a0_3;
    const float Cabb = 4.0f * b1_3 + 3.0f * b1_2 * b0 + 2.0f * b1 * b0_2 + b0_3;
    const float Kabb = b1_3 + 2.0f * b1_2 * b0 + 3.0f * b1 * b0_2 + 4.0f * b0_3;

    integrals.P1 += db * C1;
    integrals.Pa += db * Ca;
    integrals.Paa += db * Caa;
    integrals.Paaa += db * Caaa;
    integrals.Pb += da * Cb;
    integrals.Pbb += da * Cbb;
    integrals.Pbbb += da * Cbbb;
    integrals.Pab += db * (b1 * Cab + b0 * Kab);
    integrals.Paab += db * (b1 * Caab + b0 * Kaab);
    integrals.Pabb += da * (a1 * Cabb + a0 * Kabb);
  }
  integrals.P1 *= (1.0f / 2.0f);
  integrals.Pa *= (1.0f / 6.0f);
  integrals.Paa *= (1.0f / 12.0f);
  integrals.Paaa *= (1.0f / 20.0f);
  // The sums built on da have the opposite sign to those built on db for the same loop direction,
  // hence the negative factors here and in Pabb.
  integrals.Pb *= (1.0f / -6.0f);
  integrals.Pbb *= (1.0f / -12.0f);
  integrals.Pbbb *= (1.0f / -20.0f);
  integrals.Pab *= (1.0f / 24.0f);
  integrals.Paab *= (1.0f / 60.0f);
  integrals.Pabb *= (1.0f / -60.0f);
}

// Lifts the projected integrals back onto the face by replacing c with -(na * a + nb * b + w) /
// n[c]. The normal must be unit length and n[c] not zero.
void kyTraceModel::PolygonIntegrals(int polyNum, int a, int b, int c, polygonIntegrals_t& integrals) const {
  projectionIntegrals_t pi;
  ProjectionIntegrals(polyNum, a, b, pi);
  const kyVec3& n = polys[polyNum].normal;
  const float w = -polys[polyNum].dist;
  // Keeps its sign: it is negative just when the projected loop runs clockwise, which cancels the
  // sign of the projected integrals.
  const float k1 = 1.0f / n[c];
  const float k2 = k1 * k1;
  const float k3 = k2 * k1;
  const float k4 = k3 * k1;
  const float na = n[a], nb = n[b];

  integrals.Fa = k1 * pi.Pa;
  integrals.Fb = k1 * pi.Pb;
  integrals.Fc = -k2 * (na * pi.Pa + nb * pi.Pb + w * pi.P1);
  integrals.Faa = k1 * pi.Paa;
  integrals.Fbb = k1 * pi.Pbb;
  integrals.Fcc = k3 * (na * na * pi.Paa + 2.0f * na * nb * pi.Pab + nb * nb * pi.Pbb +
                        w * (2.0f * (na * pi.Pa + nb * pi.Pb) + w * pi.P1));
  integrals.Faaa = k1 * pi.Paaa;
  integrals.Fbbb = k1 * pi.Pbbb;
  integrals.Fccc = -k4 * (na * na * na * pi.Paaa + 3.0f * na * na * nb * pi.Paab + 3.0f * na * nb * nb * pi.Pabb +
                          nb * nb * nb * pi.Pbbb + 3.0f * w * (na * na * pi.Paa + 2.0f * na * nb * pi.Pab + nb * nb * pi.Pbb) +
                          w * w * (3.0f * (na * pi.Pa + nb * pi.Pb) + w * pi.P1));
  integrals.Faab = k1 * pi.Paab;
  integrals.Fbbc = -k2 * (na * pi.Pabb + nb * pi.Pbbb + w * pi.Pbb);
  integrals.Fcca = k3 * (na * na * pi.Paaa + 2.0f * na * nb * pi.Paab + nb * nb * pi.Pabb +
                         w * (2.0f * (na * pi.Paa + nb * pi.Pab) + w * pi.Pa));
}

void kyTraceModel::VolumeIntegrals(volumeIntegrals_t& integrals) const {
  std::memset(&integrals, 0, sizeof(integrals));
  for (int i = 0; i < numPolys; i++) {
    const kyVec3& n = polys[i].normal;
    const float nx = kyMath::Fabs(n.x), ny = kyMath::Fabs(n.y), nz = kyMath::Fabs(n.z);
    int c;
    // Projecting along the normal's largest component keeps the divisor in PolygonIntegrals away
    // from zero: for a unit normal it is at least about 0.577 in size.
    if (nx > ny && nx > nz) {
      c = 0;
    } else {
      c = (ny > nz) ? 1 : 2;
    }
    // The axes follow in cyclic order, c = 2 giving a = 0, b = 1 and c = 0 giving a = 1, b = 2.
    // This keeps the projection's handedness and lets TP[a] stand for the product of axis a and
    // the next.
    const int a = (c + 1) % 3;
    const int b = (a + 1) % 3;
    polygonIntegrals_t pi;
    PolygonIntegrals(i, a, b, c, pi);

    // The volume is the surface integral of n.x * x, so the face integral for axis 0 is picked,
    // whichever role that axis has here.
    integrals.T0 += n[0] * ((a == 0) ? pi.Fa : ((b == 0) ? pi.Fb : pi.Fc));
    integrals.T1[a] += n[a] * pi.Faa;
    integrals.T1[b] += n[b] * pi.Fbb;
    integrals.T1[c] += n[c] * pi.Fcc;
    integrals.T2[a] += n[a] * pi.Faaa;
    integrals.T2[b] += n[b] * pi.Fbbb;
    integrals.T2[c] += n[c] * pi.Fccc;
    integrals.TP[a] += n[a] * pi.Faab;
    integrals.TP[b] += n[b] * pi.Fbbc;
    integrals.TP[c] += n[c] * pi.Fcca;
  }
  // The factors come from integrating along the axis: x is the derivative of x * x / 2, and x * x
  // that of x * x * x / 3.
  integrals.T1 *= 0.5f;
  integrals.T2 *= (1.0f / 3.0f);
  integrals.TP *= 0.5f;
}

// Gives the mass, its centre and the inertia tensor about that centre. Faces must close the volume
// with outward normals, or the integrals don't describe a solid.
void kyTraceModel::GetMassProperties(float density, float& mass, kyVec3& centerOfMass, kyMat3& inertiaTensor) const {
  if (type == TRM_POLYGON) {
    kyTraceModel volume;
    // A flat polygon has no volume, so it is weighed as a slab of thickness 1; its mass is density
    // times area.
    MakePolygonVolume(volume, 1.0f);
    volume.GetMassProperties(density, mass, centerOfMass, inertiaTensor);
    return;
  }

  volumeIntegrals_t integrals;
  VolumeIntegrals(integrals);
  // Without volume the centre would be a division by zero, so a unit mass at the origin with
  // identity inertia is returned.
  if (integrals.T0 == 0.0f) {
    mass = 1.0f;
    centerOfMass.Zero();
    inertiaTensor.Identity();
    return;
  }

  mass = density * integrals.T0;
  centerOfMass = integrals.T1 / integrals.T0;
  const kyVec3& T2 = integrals.T2;
  const kyVec3& TP = integrals.TP;
  // Up to here the tensor is about the origin: the diagonal holds sums of two squares, the rest
  // negated products.
  inertiaTensor[0][0] = density * (T2[1] + T2[2]);
  inertiaTensor[1][1] = density * (T2[2] + T2[0]);
  inertiaTensor[2][2] = density * (T2[0] + T2[1]);
  inertiaTensor[0][1] = inertiaTensor[1][0] = -density * TP[0];
  inertiaTensor[1][2] = inertiaTensor[2][1] = -density * TP[1];
  inertiaTensor[2][0] = inertiaTensor[0][2] = -density * TP[2];

  const kyVec3& c = centerOfMass;
  // Moves the tensor to the centre of mass (parallel axis theorem). A unit cube from 0 to 1 with
  // density 1 has 2/3 on the diagonal, less 1 * (0.25 + 0.25), leaving 1/6.
  inertiaTensor[0][0] -= mass * (c[1] * c[1] + c[2] * c[2]);
  inertiaTensor[1][1] -= mass * (c[2] * c[2] + c[0] * c[0]);
  inertiaTensor[2][2] -= mass * (c[0] * c[0] + c[1] * c[1]);
  // Assignments group from the right: the second element is updated and copied to its mirror, so
  // the sum is added once and the tensor stays symmetric.
  inertiaTensor[0][1] = inertiaTensor[1][0] += mass * c[0] * c[1];
  inertiaTensor[1][2] = inertiaTensor[2][1] += mass * c[1] * c[2];
  inertiaTensor[2][0] = inertiaTensor[0][2] += mass * c[2] * c[0];
}

// ---------------------------------------------------------------------------------------------
// File form

namespace {

void WriteVec3(kyFile* file, const kyVec3& v) {
  file->WriteFloat(v.x);
  file->WriteFloat(v.y);
  file->WriteFloat(v.z);
}

// Reads the file's values while checking that each fits in what is left of it, so that a short or
// hostile file is refused with a message instead of raising the typed readers' errors.
class kyTraceModelReader {
public:
  explicit kyTraceModelReader(kyFile* file) : file(file) {}

  // Compares with the bytes left instead of adding to pos, so a large count can't overflow.
  // Callers must rule out negative counts first.
  bool Fits(int bytes) {
    const int length = file->Length();
    const int pos = file->Tell();
    return pos >= 0 && pos <= length && bytes <= length - pos;
  }
  bool Int(int& value) { return Fits(4) && file->ReadInt(value) == 4; }
  bool Float(float& value) { return Fits(4) && file->ReadFloat(value) == 4; }
  bool Vec3(kyVec3& v) { return Float(v.x) && Float(v.y) && Float(v.z); }
  bool Bool(bool& value) { return Fits(1) && file->ReadBool(value) == 1; }
  // Reads a length and that many characters. Negative or overlong lengths are refused before the
  // buffer is touched; 1024 still fits, with the terminator in the extra element. text changes
  // only on success.
  bool String(kyStr& text) {
    int length;
    if (!Int(length) || length < 0 || length > MAX_NAME || !Fits(length)) return false;
    char buffer[MAX_NAME + 1];
    if (length > 0 && file->Read(buffer, length) != length) return false;
    buffer[length] = '\0';
    text = buffer;
    return true;
  }

  static constexpr int MAX_NAME = 1024;

private:
  kyFile* file;
};

}  // namespace

// The order of values is the file format and must stay in step with Read. Edges are written from
// 1, as slot 0 is blank.
void kyTraceModel::Write(kyFile* file, traceModelMaterialName_t nameOfMaterial) const {
  file->WriteInt(type);
  file->WriteInt(numVerts);
  for (int i = 0; i < numVerts; i++) {
    WriteVec3(file, verts[i]);
  }
  file->WriteInt(numEdges);
  for (int i = 1; i <= numEdges; i++) {
    file->WriteInt(edges[i].v[0]);
    file->WriteInt(edges[i].v[1]);
    WriteVec3(file, edges[i].normal);
  }
  file->WriteInt(numPolys);
  for (int i = 0; i < numPolys; i++) {
    const traceModelPoly_t& poly = polys[i];
    WriteVec3(file, poly.normal);
    file->WriteFloat(poly.dist);
    WriteVec3(file, poly.bounds[0]);
    WriteVec3(file, poly.bounds[1]);
    file->WriteInt(poly.numEdges);
    for (int j = 0; j < poly.numEdges; j++) {
      file->WriteInt(poly.edges[j]);
    }
    // A missing material, callback or name becomes an empty string, which Read turns back into a
    // null material.
    const char* name = (nameOfMaterial && polyMaterials[i]) ? nameOfMaterial(polyMaterials[i]) : "";
    file->WriteString(name ? name : "");
  }
  WriteVec3(file, offset);
  WriteVec3(file, bounds[0]);
  WriteVec3(file, bounds[1]);
  file->WriteBool(isConvex);
}

// Fills a local model and copies it over only once everything has passed, so after a failure this
// object is unchanged.
bool kyTraceModel::Read(kyFile* file, traceModelMaterialFind_t materialFromName) {
  kyTraceModel trm;
  kyTraceModelReader in(file);
  const char* problem = nullptr;
  // Stays -1 unless the problem belongs to one edge or polygon, whose number the warning then
  // includes.
  int index = -1;

  // Each step either reads its values or names what is wrong.
  [&] {
    if (!in.Int(trm.type)) return void(problem = "truncated type");
    if (trm.type < TRM_INVALID || trm.type > TRM_CUSTOM) return void(problem = "unknown type");
    if (!in.Int(trm.numVerts)) return void(problem = "truncated vertex count");
    // Each count is checked before the loop that uses it, because the arrays have fixed sizes.
    if (trm.numVerts < 0 || trm.numVerts > MAX_TRACEMODEL_VERTS) return void(problem = "too many vertices");
    for (int i = 0; i < trm.numVerts; i++) {
      if (!in.Vec3(trm.verts[i])) return void(problem = "truncated vertices");
    }
    if (!in.Int(trm.numEdges)) return void(problem = "truncated edge count");
    if (trm.numEdges < 0 || trm.numEdges > MAX_TRACEMODEL_EDGES) return void(problem = "too many edges");
    for (int i = 1; i <= trm.numEdges; i++) {
      traceModelEdge_t& edge = trm.edges[i];
      if (!in.Int(edge.v[0]) || !in.Int(edge.v[1]) || !in.Vec3(edge.normal)) return void(problem = "truncated edges");
      // Later code indexes verts with these numbers unchecked; with 8 vertices only 0 to 7 pass.
      if (edge.v[0] < 0 || edge.v[0] >= trm.numVerts || edge.v[1] < 0 || edge.v[1] >= trm.numVerts) {
        index = i;
        return void(problem = "vertex number out of range in edge");
      }
    }
    if (!in.Int(trm.numPolys)) return void(problem = "truncated polygon count");
    if (trm.numPolys < 0 || trm.numPolys > MAX_TRACEMODEL_POLYS) return void(problem = "too many polygons");
    for (int i = 0; i < trm.numPolys; i++) {
      traceModelPoly_t& poly = trm.polys[i];
      if (!in.Vec3(poly.normal) || !in.Float(poly.dist) || !in.Vec3(poly.bounds[0]) || !in.Vec3(poly.bounds[1]) ||
          !in.Int(poly.numEdges)) {
        return void(problem = "truncated polygons");
      }
      if (poly.numEdges < 0 || poly.numEdges > MAX_TRACEMODEL_POLYEDGES) {
        index = i;
        return void(problem = "too many edges in polygon");
      }
      for (int j = 0; j < poly.numEdges; j++) {
        if (!in.Int(poly.edges[j])) return void(problem = "truncated polygons");
        const int e = poly.edges[j];
        // Zero is refused as it names the blank edge; with 12 edges, -12 to -1 and 1 to 12 pass.
        if (e == 0 || e < -trm.numEdges || e > trm.numEdges) {
          index = i;
          return void(problem = "edge number out of range in polygon");
        }
      }
      kyStr name;
      if (!in.String(name)) return void(problem = "bad material name");
      // The callback runs while reading, so materials may have been looked up even if a later
      // value makes the read fail.
      trm.polyMaterials[i] = (materialFromName && name.Length() > 0) ? materialFromName(name.c_str()) : nullptr;
    }
    if (!in.Vec3(trm.offset) || !in.Vec3(trm.bounds[0]) || !in.Vec3(trm.bounds[1]) || !in.Bool(trm.isConvex)) {
      return void(problem = "truncated bounds");
    }
  }();

  if (problem) {
    if (index >= 0) {
      kyLib::Warning("kyTraceModel::Read: %s %d of '%s'", problem, index, file->GetName());
    } else {
      kyLib::Warning("kyTraceModel::Read: %s in '%s'", problem, file->GetName());
    }
    return false;
  }
  *this = trm;
  return true;
}
