// The trace work record of one running collision query: the trace model carried into the model's
// space, the movement, the node-walk bounds and the result under construction. Each registered
// thread owns one, so queries of different threads share nothing but the read-only models.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "collision/CollisionModelLocal.h"
#include "collision/CollisionModelManager.h"
#include "corelib/geometry/TraceModel.h"
#include "corelib/math/Pluecker.h"
#include "corelib/math/Rotation.h"

// How far in front of what it hits every sweep stops.
constexpr float CM_CLIP_EPSILON = 0.5f;
// Trace models sweep at most this far (the square of 4096 units) in one translation.
constexpr float CM_MAX_TRANSLATION_SQR = 4096.0f * 4096.0f;
// A model polygon has at most this many edges.
constexpr int CM_MAX_POLYGON_EDGES = 64;

// An axis whose three diagonal elements are exactly 1 counts as unrotated; nothing else is looked at.
inline bool CM_AxisIsRotated(const kyMat3& axis) {
  return axis[0][0] != 1.0f || axis[1][1] != 1.0f || axis[2][2] != 1.0f;
}

// The Pluecker line from a to b.
inline kyPluecker CM_Line(const kyVec3& a, const kyVec3& b) {
  return kyPluecker(a.x * b.y - b.x * a.y, a.x * b.z - b.x * a.z, a.x - b.x, a.y * b.z - b.y * a.z, a.z - b.z,
                    b.y - a.y);
}

// Its sign tells on which side one line passes the other.
inline float CM_PermutedInnerProduct(const kyPluecker& p, const kyPluecker& q) {
  return p[0] * q[4] + p[1] * q[5] + p[2] * q[3] + p[3] * q[2] + p[4] * q[0] + p[5] * q[1];
}

// 1 for a negative product (and for -0), else 0.
inline uint32_t CM_SideBit(const kyPluecker& p, const kyPluecker& q) {
  return std::signbit(CM_PermutedInnerProduct(p, q)) ? 1u : 0u;
}

enum collisionQueryKind_t {
  CQ_TRANSLATION = 0,
  CQ_TRANSLATION_CONTACTS = 1,
  CQ_CONTACTS = 2,
  CQ_ROTATION = 3,
  CQ_POSITION = 4
};

struct queryVertex_t {
  kyVec3 p;  // start position in model space
  int32_t used;
  kyVec3 endp;  // p + direction
  kyPluecker pl;  // movement line from p to endp
  // Rotations: p and endp are the positions at the start and end angle of the sub-rotation.
  kyVec3 rotationOrigin;         // foot of the vertex on the rotation axis
  kyBoundsShort rotationBounds;  // encloses the vertex's arc
};

struct queryEdge_t {
  int16_t used;
  int16_t bitNum;  // side-bit number: edge number - 1 for translations
  kyVec3 cross;    // sweep vector of the edge's line for the movement direction
  kyPluecker pl;   // line from the first vertex to the second at the start
  int16_t vertexNum[2];
  kyPluecker frameLine;          // rotations: the line in rotation-frame coordinates
  kyBoundsShort rotationBounds;  // union of its vertices' arcs
};

struct queryPolygon_t {
  kyPlane plane;
  int16_t used;
  int16_t numEdges;
  int16_t edges[MAX_TRACEMODEL_POLYEDGES];
  kyBoundsShort rotationBounds;  // union of its edges' arcs
};

// A model polygon's edges as a trace-model translation tests them: each edge's signed number and
// the numbers and positions of the vertices it runs from and to; the sides the trace-model lines
// pass the edge's line on (bit k for vertex k) and the start vertex's line of movement on (bit i
// for edge i + 1); the trace-model edges that pass between the edge's ends where the edge is
// still to be tested.
struct querySweptEdges_t {
  int32_t numEdges;
  int32_t edgeNum[CM_MAX_POLYGON_EDGES];
  int32_t startVertex[CM_MAX_POLYGON_EDGES];
  int32_t endVertex[CM_MAX_POLYGON_EDGES];
  const kyVec3* startPos[CM_MAX_POLYGON_EDGES];
  const kyVec3* endPos[CM_MAX_POLYGON_EDGES];
  uint32_t edgeSides[CM_MAX_POLYGON_EDGES];
  uint32_t vertexSides[CM_MAX_POLYGON_EDGES + 1];
  uint32_t crossing[CM_MAX_POLYGON_EDGES];
};

// One per registered thread, on its own cache lines so threads never share one.
struct alignas(64) collisionQuery_t {
  queryVertex_t vertices[MAX_TRACEMODEL_VERTS];
  queryEdge_t edges[MAX_TRACEMODEL_EDGES + 1];
  queryPolygon_t polys[MAX_TRACEMODEL_POLYS];
  int32_t numVerts, numEdges, numPolys;
  kyVec3 start, end;
  kyVec3 dir;
  kyBoundsShort bounds;  // everything the movement can touch
  kyBoundsShort size;    // the trace model about the start
  kyVec3 extents;        // half-widths the node walk uses
  int32_t contentMask;
  kyCollisionModelLocal* model;
  kyPlane tracePlane1, tracePlane2;  // both contain the line of movement
  float traceDist1, traceDist2;      // how far from them a polygon may lie and still be met
  int32_t kind;  // collisionQueryKind_t
  bool pointTrace;
  bool isConvex;
  bool quickExit;  // a test proved that nothing further can be hit
  // Where a point's walk over a packed tree goes on from, found with the set-up (see
  // collisionWalkEntries_t); 0 to walk from the root.
  int32_t walkEntry;
  // Rotations, in the model's space.
  kyVec3 origin;           // the rotation origin moved into the rotation plane of the start
  kyVec3 axis;             // unit rotation axis
  kyVec3 frame[3];         // left, -down and axis: frame coordinates put the axis on z
  float angle;             // degrees of the sub-rotation, |angle| < 180
  float maxTan;            // tangent of half the angle still free of collision
  float initialTan;
  float radius;            // distance of the start from the axis
  float maxError;          // how far the arc strays from the chord the node walk follows
  kyRotation modelVertexRotation;  // turns model vertices backwards; its matrix is built on first use
  trace_t trace;
  contactInfo_t* contacts;
  int32_t maxContacts;
  int32_t numContacts;
  float depth;
  uint64_t packedPassed[CM_MAX_PACKED_POLYGONS / 64];  // places in a node's list a packed scan passed
  int32_t packedPolygonNums[CM_MAX_PACKED_POLYGONS];   // by place, the polygons of the passed places
  kyPluecker polygonEdgePlueckerCache[CM_MAX_POLYGON_EDGES];
  // Trace-model translations: the movement lines of the vertices and the lines of the edges, one
  // row a coordinate, lane i of the vertices' rows for vertex i and of the edges' rows for edge
  // i + 1 (zero for those unused), so that one model edge or vertex finds its side of all of them
  // at once.
  alignas(32) float vertexLineRows[6][MAX_TRACEMODEL_VERTS];
  alignas(32) float edgeLineRows[6][MAX_TRACEMODEL_EDGES];
  uint32_t usedEdgeBits;  // bit i: edge i + 1 is used
  // Of each used trace-model polygon, bit i set for edge i + 1 bounding it, and the side bits a
  // model vertex's line needs of those edges to pass inside it.
  uint32_t polyEdgeBits[MAX_TRACEMODEL_POLYS];
  uint32_t polyInnerSides[MAX_TRACEMODEL_POLYS];
  collisionCheckCache_t checkCache;
};

// Sets axis a of the query's integer bounds around the span s..e, widened by below and above and
// clamped to the 16-bit range node bounds use.
inline void CM_SetAxisBoundsWidened(collisionQuery_t* q, int a, float s, float e, int below, int above) {
  int lower = static_cast<int>((s < e ? s : e) - 1.0f) - 1 + below;
  int upper = static_cast<int>((s > e ? s : e) + 1.0f) + 1 + above;
  if (lower < -32768) lower = -32768;
  if (upper > 32767) upper = 32767;
  q->bounds.b[0][a] = static_cast<int16_t>(lower);
  q->bounds.b[1][a] = static_cast<int16_t>(upper);
}
// The same widened by the trace model's size.
inline void CM_SetAxisBounds(collisionQuery_t* q, int a, float s, float e) {
  CM_SetAxisBoundsWidened(q, a, s, e, q->size.b[0][a], q->size.b[1][a]);
}
// The 16-bit bounds of everything the query can touch, from its start, end and size, clamped to
// the 16-bit range, and the half-widths of the node walk.
inline void CM_SetQueryBounds(collisionQuery_t* q) {
  for (int a = 0; a < 3; a++) {
    CM_SetAxisBounds(q, a, q->start[a], q->end[a]);
    const int low = std::abs(static_cast<int>(q->size.b[0][a]));
    const int high = std::abs(static_cast<int>(q->size.b[1][a]));
    q->extents[a] = static_cast<float>((low > high ? low : high) + 1);
  }
}

// The first rejections of a translation test, which depend only on a polygon's bounds: they must
// meet the query bounds and lie near both cull planes. Neither changes during a query except that
// the query bounds shrink, so a polygon they turn away needs no stamp.
bool CM_NearMovement(const collisionQuery_t* query, const kyBoundsShort& bounds);
// The widened cull-plane limit of bounds standing for several polygons: a box holding smaller ones
// lies no nearer a plane than they do, but the float distances of the boxes round differently, by
// a few units in 2^24 of the coordinates and the plane's value; this adds far more than that.
inline float CM_BoundingLimit(const kyPlane& plane, float limit) {
  return limit + 1.0f + std::fabs(plane.d) * (1.0f / 65536.0f);
}
// Whether packed records, and a model edge or vertex against a trace model's lines, are tested
// eight lanes at once with AVX2, as they are from the start where the processor has it; the
// four-lane SSE2 tests answer the same. Asks for AVX2 or not
// (granted only where the processor has it) and returns what is used from now on; not while
// queries run.
bool CM_UsePackedLanesAVX2(bool wanted);
// CM_NearMovement for the first count lanes of a packed record: bit i is set for lane i passing.
// Lanes that stand for several polygons (bounding) pass whenever one of the polygons may, with
// the limits of CM_BoundingLimit.
uint32_t CM_LanesNearMovement(const collisionQuery_t* query, const collisionPackedRefs_t& record, int count,
                              bool bounding);
// The plane part of CM_LanesNearMovement: those of lanes, which met the query bounds, that also lie
// near both cull planes.
uint32_t CM_LanesNearPlanes(const collisionQuery_t* query, const collisionPackedRefs_t& record, uint32_t lanes,
                            bool bounding);
// The query bounds spread across a record's lanes, once for a scan that asks many records while
// the bounds stay as they are.
struct collisionLaneBounds_t {
#if defined(__SSE2__)
  __m128i lower[3], upper[3];
#else
  kyBoundsShort bounds;
#endif
};
inline void CM_SpreadQueryBounds(const collisionQuery_t* q, collisionLaneBounds_t& out) {
#if defined(__SSE2__)
  for (int a = 0; a < 3; a++) {
    out.lower[a] = _mm_set1_epi16(q->bounds.b[0][a]);
    out.upper[a] = _mm_set1_epi16(q->bounds.b[1][a]);
  }
#else
  out.bounds = q->bounds;
#endif
}
// The lanes of valid (a mask of the record's eight) whose boxes meet the spread bounds.
inline uint32_t CM_LanesInSpreadBounds(const collisionLaneBounds_t& spread, const collisionPackedRefs_t& record,
                                       uint32_t valid) {
#if defined(__SSE2__)
  __m128i outside = _mm_setzero_si128();
  for (int a = 0; a < 3; a++) {
    const __m128i mins = _mm_load_si128(reinterpret_cast<const __m128i*>(record.mins[a]));
    const __m128i maxs = _mm_load_si128(reinterpret_cast<const __m128i*>(record.maxs[a]));
    outside = _mm_or_si128(outside, _mm_cmpgt_epi16(mins, spread.upper[a]));
    outside = _mm_or_si128(outside, _mm_cmpgt_epi16(spread.lower[a], maxs));
  }
  return ~static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(outside, outside))) & valid;
#else
  uint32_t lanes = 0;
  for (int lane = 0; lane < 8; lane++) {
    bool meets = true;
    for (int a = 0; a < 3; a++) {
      if (spread.bounds.b[0][a] > record.maxs[a][lane] || record.mins[a][lane] > spread.bounds.b[1][a]) meets = false;
    }
    if (meets) lanes |= 1u << lane;
  }
  return lanes & valid;
#endif
}
// The lanes of valid (a mask of the record's eight) whose boxes meet the query bounds: the bounds
// part of the lane test, which the plane arithmetic of CM_LanesNearMovement follows on every path.
inline uint32_t CM_LanesInBoundsOf(const collisionQuery_t* q, const collisionPackedRefs_t& record, uint32_t valid) {
  collisionLaneBounds_t spread;
  CM_SpreadQueryBounds(q, spread);
  return CM_LanesInSpreadBounds(spread, record, valid);
}
// The bounds part alone: the first count lanes whose boxes meet the query bounds.
inline uint32_t CM_LanesInQueryBounds(const collisionQuery_t* q, const collisionPackedRefs_t& record, int count) {
  return CM_LanesInBoundsOf(q, record, (1u << count) - 1u);
}

// Carries a contact from the model's space back to world space.
void CM_ContactToWorld(contactInfo_t& contact, const kyVec3& modelOrigin, const kyMat3& modelAxis, bool rotated);

// False when the polygon was met before in this check pass; stamps it otherwise.
inline bool CM_FirstVisit(collisionCheckCache_t& cache, int polygonNum) {
  if (cache.polygonStamp[polygonNum] == cache.checkCount) return false;
  cache.polygonStamp[polygonNum] = cache.checkCount;
  return true;
}

// Calls visit(vertex number, polygon edge index, 0 or 1) for each vertex of the polygon's
// non-internal edges not met before in this check pass, in winding order, stamping the edges and
// vertices it passes.
template <typename Visit>
void CM_ForEachNewPolygonVertex(collisionQuery_t* q, const collisionPolygon_t& poly, const Visit& visit) {
  collisionCheckCache_t& cache = q->checkCache;
  const kyCollisionModelLocal& model = *q->model;
  for (int i = 0; i < poly.numEdges; i++) {
    const int e = model.PolygonEdges(poly)[i];
    const int edgeNum = e < 0 ? -e : e;
    if (cache.edgeStamp[edgeNum] == cache.checkCount) continue;
    cache.edgeStamp[edgeNum] = cache.checkCount;
    const collisionEdge_t& edge = model.edges[edgeNum];
    if (edge.internal) continue;
    for (int j = 0; j < 2; j++) {
      const int v = edge.vertexNum[j ^ (e < 0 ? 1 : 0)];
      if (cache.vertexStamp[v] == cache.checkCount) continue;
      cache.vertexStamp[v] = cache.checkCount;
      visit(v, i, j);
    }
  }
}
