// The exact tests of a translation against one model polygon: a trace-model vertex crossing the
// polygon, a trace-model edge crossing a polygon edge, and a polygon vertex (moving backwards)
// crossing a trace-model polygon. Each stops the mover 0.5 units in front of what it meets; the
// sides of lines are Pluecker products whose sign bits are cached per model vertex and edge for
// the whole query.
#include <cmath>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "collision/CollisionModelManagerLocal.h"
#include "collision/CollisionQuery.h"
#include "corelib/simd/ProcessorFeatures.h"

namespace {

#if defined(__SSE2__)
// Whether the lane tests take eight lanes at once (see CM_UsePackedLanesAVX2).
bool packedLanesAVX2 = CPU_HasAVX2();

// SideBits eight lanes at once.
__attribute__((target("avx2"))) uint32_t SideBitsAVX2(const kyPluecker& p, const float (*rows)[MAX_TRACEMODEL_VERTS],
                                                      int count) {
  const __m256 p0 = _mm256_set1_ps(p[0]), p1 = _mm256_set1_ps(p[1]), p2 = _mm256_set1_ps(p[2]);
  const __m256 p3 = _mm256_set1_ps(p[3]), p4 = _mm256_set1_ps(p[4]), p5 = _mm256_set1_ps(p[5]);
  uint32_t bits = 0;
  for (int i = 0; i < count; i += 8) {
    __m256 t = _mm256_mul_ps(p0, _mm256_load_ps(rows[4] + i));
    t = _mm256_add_ps(t, _mm256_mul_ps(p1, _mm256_load_ps(rows[5] + i)));
    t = _mm256_add_ps(t, _mm256_mul_ps(p2, _mm256_load_ps(rows[3] + i)));
    t = _mm256_add_ps(t, _mm256_mul_ps(p3, _mm256_load_ps(rows[2] + i)));
    t = _mm256_add_ps(t, _mm256_mul_ps(p4, _mm256_load_ps(rows[0] + i)));
    t = _mm256_add_ps(t, _mm256_mul_ps(p5, _mm256_load_ps(rows[1] + i)));
    bits |= static_cast<uint32_t>(_mm256_movemask_ps(t)) << i;
  }
  return bits;
}
#endif

// The side bits of line p against the first count lines of rows (laid out as the query's line
// rows): bit i is CM_SideBit(p, line i), the same products in the same order, four or eight lanes
// at once.
inline uint32_t SideBits(const kyPluecker& p, const float (*rows)[MAX_TRACEMODEL_VERTS], int count) {
  static_assert(MAX_TRACEMODEL_VERTS == MAX_TRACEMODEL_EDGES, "the vertices' and edges' rows are alike");
  uint32_t bits = 0;
#if defined(__SSE2__)
  if (packedLanesAVX2) return SideBitsAVX2(p, rows, count);
  const __m128 p0 = _mm_set1_ps(p[0]), p1 = _mm_set1_ps(p[1]), p2 = _mm_set1_ps(p[2]);
  const __m128 p3 = _mm_set1_ps(p[3]), p4 = _mm_set1_ps(p[4]), p5 = _mm_set1_ps(p[5]);
  for (int i = 0; i < count; i += 4) {
    __m128 t = _mm_mul_ps(p0, _mm_load_ps(rows[4] + i));
    t = _mm_add_ps(t, _mm_mul_ps(p1, _mm_load_ps(rows[5] + i)));
    t = _mm_add_ps(t, _mm_mul_ps(p2, _mm_load_ps(rows[3] + i)));
    t = _mm_add_ps(t, _mm_mul_ps(p3, _mm_load_ps(rows[2] + i)));
    t = _mm_add_ps(t, _mm_mul_ps(p4, _mm_load_ps(rows[0] + i)));
    t = _mm_add_ps(t, _mm_mul_ps(p5, _mm_load_ps(rows[1] + i)));
    bits |= static_cast<uint32_t>(_mm_movemask_ps(t)) << i;
  }
#else
  for (int i = 0; i < count; i++) {
    const kyPluecker line(rows[0][i], rows[1][i], rows[2][i], rows[3][i], rows[4][i], rows[5][i]);
    bits |= CM_SideBit(p, line) << i;
  }
#endif
  return bits;
}

// The fraction at which a point moving from a to b comes within the clip distance of the plane
// from its front; false when it does not, or not before what was found already.
bool PlaneFraction(const kyPlane& plane, const kyVec3& a, const kyVec3& b, float current, float& fraction) {
  const float db = plane.Distance(b);
  if (db >= CM_CLIP_EPSILON) return false;
  const float da = plane.Distance(a);
  if (da < 0.0f || da <= db) return false;
  fraction = (da - CM_CLIP_EPSILON) / (da - db);
  if (fraction >= current) return false;
  if (fraction < 0.0f) fraction = 0.0f;
  return true;
}

// Appends the current contact in a contact-gathering translation; true when it was stored.
bool GatherContact(collisionQuery_t* q) {
  if (q->kind != CQ_TRANSLATION_CONTACTS || q->numContacts >= q->maxContacts) return false;
  q->contacts[q->numContacts++] = q->trace.c;
  q->trace.fraction = 1.0f;
  return true;
}

// The query bounds after a hit: only the shorter movement can still meet anything. Clamped to the
// 16-bit range like the bounds the query starts with, so a movement near the limit cannot wrap.
void ShrinkQueryBounds(collisionQuery_t* q) {
  for (int a = 0; a < 3; a++) {
    CM_SetAxisBounds(q, a, q->start[a], q->start[a] + q->trace.fraction * q->dir[a]);
  }
}

// The rejections of a polygon that passed CM_NearMovement; false when it cannot be met.
bool PolygonMayBeMet(collisionQuery_t* q, const collisionPolygon_t& poly, int polyNum) {
  if (!CM_FirstVisit(q->checkCache, polyNum)) return false;
  if (!(poly.contents & q->contentMask)) return false;
  if (poly.plane.Normal() * q->dir > 0.0f) return false;
  // The caches hold one line per polygon edge.
  return poly.numEdges <= CM_MAX_POLYGON_EDGES;
}

// Makes the current contact the one where trace-model vertex `trmFeature`, moving from v.p to v.endp,
// meets the plane of polygon `polyNum` at fraction f.
void SetTrmVertexContact(collisionQuery_t* q, const collisionPolygon_t& poly, int polyNum, int trmFeature,
                         const queryVertex_t& v, float f) {
  contactInfo_t& c = q->trace.c;
  q->trace.fraction = f;
  c.type = CONTACT_TRMVERTEX;
  c.normal = poly.plane.Normal();
  c.dist = poly.plane.Dist();
  c.separation = poly.plane.Distance(v.p);
  c.modelFeature = polyNum;
  c.trmFeature = trmFeature;
  c.point = v.p + f * (v.endp - v.p);
}

}  // namespace

void kyCollisionModelManagerLocal::RecordContact(collisionQuery_t* q, const collisionPolygon_t& poly) const {
  contactInfo_t& c = q->trace.c;
  c.contents = poly.contents;
  c.material = CM_MaterialForNumber(poly.material);
  c.surfaceColor = kyVec3(1.0f, 1.0f, 1.0f);
  c.surfaceType = GetContactSurfaceType(c, &poly, &c.surfaceColor.x);
}

namespace {

// The plane part of the test: the box lies within the limits of both cull planes.
bool NearPlanes(const collisionQuery_t* q, const kyBoundsShort& bounds, float limit1, float limit2) {
  return std::fabs(bounds.PlaneDistance(q->tracePlane1)) <= limit1 &&
         std::fabs(bounds.PlaneDistance(q->tracePlane2)) <= limit2;
}

bool NearMovement(const collisionQuery_t* q, const kyBoundsShort& bounds, float limit1, float limit2) {
  for (int a = 0; a < 3; a++) {
    if (q->bounds.b[0][a] > bounds.b[1][a] || bounds.b[0][a] > q->bounds.b[1][a]) return false;
  }
  return NearPlanes(q, bounds, limit1, limit2);
}

}  // namespace

bool CM_NearMovement(const collisionQuery_t* q, const kyBoundsShort& bounds) {
  return NearMovement(q, bounds, q->traceDist1, q->traceDist2);
}

#if defined(__SSE2__)
namespace {

// The plane arithmetic of CM_LanesNearMovement, eight lanes at once.
__attribute__((target("avx2"))) uint32_t LanesNearPlanesAVX2(const collisionQuery_t* q,
                                                              const collisionPackedRefs_t& record, uint32_t lanes,
                                                              bool bounding) {
  __m256 centre[3], size[3];
  for (int a = 0; a < 3; a++) {
    const __m256i mins = _mm256_cvtepi16_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(record.mins[a])));
    const __m256i maxs = _mm256_cvtepi16_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(record.maxs[a])));
    centre[a] = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_add_epi32(mins, maxs)), _mm256_set1_ps(0.5f));
    size[a] = _mm256_sub_ps(_mm256_cvtepi32_ps(maxs), centre[a]);
  }
  const __m256 signBits = _mm256_set1_ps(-0.0f);
  uint32_t far = 0;
  for (int p = 0; p < 2; p++) {
    const kyPlane& plane = p ? q->tracePlane2 : q->tracePlane1;
    const float dist = p ? q->traceDist2 : q->traceDist1;
    const __m256 limit = _mm256_set1_ps(bounding ? CM_BoundingLimit(plane, dist) : dist);
    const __m256 na = _mm256_set1_ps(plane.a), nb = _mm256_set1_ps(plane.b), nc = _mm256_set1_ps(plane.c);
    const __m256 d1 = _mm256_add_ps(
        _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(na, centre[0]), _mm256_mul_ps(nb, centre[1])),
                      _mm256_mul_ps(nc, centre[2])),
        _mm256_set1_ps(plane.d));
    const __m256 d2 = _mm256_add_ps(_mm256_add_ps(_mm256_andnot_ps(signBits, _mm256_mul_ps(size[0], na)),
                                                  _mm256_andnot_ps(signBits, _mm256_mul_ps(size[1], nb))),
                                    _mm256_andnot_ps(signBits, _mm256_mul_ps(size[2], nc)));
    const __m256 beyond = _mm256_or_ps(_mm256_cmp_ps(_mm256_sub_ps(d1, d2), limit, _CMP_GT_OQ),
                                       _mm256_cmp_ps(_mm256_add_ps(d1, d2), _mm256_xor_ps(limit, signBits), _CMP_LT_OQ));
    far |= static_cast<uint32_t>(_mm256_movemask_ps(beyond));
  }
  return lanes & ~far;
}

}  // namespace
#endif

bool CM_UsePackedLanesAVX2(bool wanted) {
#if defined(__SSE2__)
  packedLanesAVX2 = wanted && CPU_HasAVX2();
  return packedLanesAVX2;
#else
  (void)wanted;
  return false;
#endif
}

uint32_t CM_LanesNearMovement(const collisionQuery_t* q, const collisionPackedRefs_t& record, int count,
                              bool bounding) {
  const uint32_t lanes = CM_LanesInBoundsOf(q, record, (1u << count) - 1u);
  return lanes ? CM_LanesNearPlanes(q, record, lanes, bounding) : 0;
}

uint32_t CM_LanesNearPlanes(const collisionQuery_t* q, const collisionPackedRefs_t& record, uint32_t lanes,
                            bool bounding) {
#if defined(__SSE2__)
  if (packedLanesAVX2) return LanesNearPlanesAVX2(q, record, lanes, bounding);
  // The same arithmetic as kyBoundsShort::PlaneDistance, four lanes at a time: with c the centre
  // and h the half-size, d1 = n . c + d and d2 = |h.x n.x| + |h.y n.y| + |h.z n.z|, and the distance
  // exceeds the limit t exactly when d1 - d2 > t or d1 + d2 < -t (d2 is never negative).
  const __m128 signBits = _mm_set1_ps(-0.0f);
  for (int half = 0; half < 2; half++) {
    if (!((lanes >> (4 * half)) & 0xfu)) continue;
    __m128 centre[3], size[3];
    for (int a = 0; a < 3; a++) {
      const __m128i mins16 = _mm_load_si128(reinterpret_cast<const __m128i*>(record.mins[a]));
      const __m128i maxs16 = _mm_load_si128(reinterpret_cast<const __m128i*>(record.maxs[a]));
      // Sign-extended to 32 bits.
      const __m128i mins32 = half ? _mm_srai_epi32(_mm_unpackhi_epi16(mins16, mins16), 16)
                                  : _mm_srai_epi32(_mm_unpacklo_epi16(mins16, mins16), 16);
      const __m128i maxs32 = half ? _mm_srai_epi32(_mm_unpackhi_epi16(maxs16, maxs16), 16)
                                  : _mm_srai_epi32(_mm_unpacklo_epi16(maxs16, maxs16), 16);
      centre[a] = _mm_mul_ps(_mm_cvtepi32_ps(_mm_add_epi32(mins32, maxs32)), _mm_set1_ps(0.5f));
      size[a] = _mm_sub_ps(_mm_cvtepi32_ps(maxs32), centre[a]);
    }
    uint32_t far = 0;
    for (int p = 0; p < 2; p++) {
      const kyPlane& plane = p ? q->tracePlane2 : q->tracePlane1;
      const float dist = p ? q->traceDist2 : q->traceDist1;
      const __m128 limit = _mm_set1_ps(bounding ? CM_BoundingLimit(plane, dist) : dist);
      const __m128 na = _mm_set1_ps(plane.a), nb = _mm_set1_ps(plane.b), nc = _mm_set1_ps(plane.c);
      const __m128 d1 = _mm_add_ps(
          _mm_add_ps(_mm_add_ps(_mm_mul_ps(na, centre[0]), _mm_mul_ps(nb, centre[1])), _mm_mul_ps(nc, centre[2])),
          _mm_set1_ps(plane.d));
      const __m128 d2 = _mm_add_ps(_mm_add_ps(_mm_andnot_ps(signBits, _mm_mul_ps(size[0], na)),
                                              _mm_andnot_ps(signBits, _mm_mul_ps(size[1], nb))),
                                   _mm_andnot_ps(signBits, _mm_mul_ps(size[2], nc)));
      const __m128 beyond = _mm_or_ps(_mm_cmpgt_ps(_mm_sub_ps(d1, d2), limit),
                                      _mm_cmplt_ps(_mm_add_ps(d1, d2), _mm_xor_ps(limit, signBits)));
      far |= static_cast<uint32_t>(_mm_movemask_ps(beyond));
    }
    lanes &= ~(far << (4 * half));
  }
  return lanes;
#else
  const float limit1 = bounding ? CM_BoundingLimit(q->tracePlane1, q->traceDist1) : q->traceDist1;
  const float limit2 = bounding ? CM_BoundingLimit(q->tracePlane2, q->traceDist2) : q->traceDist2;
  for (uint32_t left = lanes; left; left &= left - 1) {
    const int lane = __builtin_ctz(left);
    const kyBoundsShort b(record.mins[0][lane], record.mins[1][lane], record.mins[2][lane], record.maxs[0][lane],
                          record.maxs[1][lane], record.maxs[2][lane]);
    if (!NearPlanes(q, b, limit1, limit2)) lanes &= ~(1u << lane);
  }
  return lanes;
#endif
}

bool kyCollisionModelManagerLocal::SweepTrmAgainstPolygon(collisionQuery_t* q, int polyNum) const {
  return CM_NearMovement(q, q->model->polygons[polyNum].bounds) && SweepTrmAgainstNearPolygon(q, polyNum);
}

bool kyCollisionModelManagerLocal::SweepTrmAgainstNearPolygon(collisionQuery_t* q, int polyNum) const {
  const kyCollisionModelLocal& model = *q->model;
  const collisionPolygon_t& poly = model.polygons[polyNum];
  if (!PolygonMayBeMet(q, poly, polyNum)) return false;

  const float f0 = q->trace.fraction;
  const int side = q->bounds.PlaneSide(poly.plane, 0.1f);
  if (side == SIDE_FRONT) {
    // Nothing of a convex model lies beyond one of its own planes.
    if (model.isConvex) {
      q->quickExit = true;
      return true;
    }
    return false;
  }
  if (side == SIDE_BACK) return false;

  // The polygon's edges: from its starts where it has them, in one line asked for as the polygon
  // was, else from the edges' records and the vertices they name.
  collisionCheckCache_t& cache = q->checkCache;
  const int n = poly.numEdges;
  querySweptEdges_t edges;
  edges.numEdges = n;
  const collisionPolygonStarts_t* starts =
      polyNum < model.numLinedPolygons && model.polygonStarts[polyNum].edgeNum[0] ? &model.polygonStarts[polyNum]
                                                                                  : nullptr;
  bool internal[CM_MAX_POLYGON_EDGES];
  if (starts) {
    for (int i = 0; i < n; i++) {
      const int next = i + 1 < n ? i + 1 : 0;
      edges.edgeNum[i] = starts->edgeNum[i];
      internal[i] = (starts->vertexNum[i] & CM_STARTS_INTERNAL) != 0;
      edges.startVertex[i] = starts->vertexNum[i] & (CM_STARTS_INTERNAL - 1);
      edges.endVertex[i] = starts->vertexNum[next] & (CM_STARTS_INTERNAL - 1);
      edges.startPos[i] = &starts->start[i];
      edges.endPos[i] = &starts->start[next];
    }
  } else {
    const int16_t* polyEdges = model.PolygonEdges(poly);
    for (int i = 0; i < n; i++) {
      const int e = polyEdges[i];
      const collisionEdge_t& edge = model.edges[e < 0 ? -e : e];
      edges.edgeNum[i] = e;
      internal[i] = edge.internal != 0;
      edges.startVertex[i] = edge.vertexNum[e < 0 ? 1 : 0];
      edges.endVertex[i] = edge.vertexNum[e < 0 ? 0 : 1];
      edges.startPos[i] = &model.vertices[edges.startVertex[i]];
      edges.endPos[i] = &model.vertices[edges.endVertex[i]];
    }
  }

  // The sides every trace-model line passes each edge's line and each start vertex's line of
  // movement on, worked out once a query for each, all lanes at once, unless the element's stamp
  // still lags (a vertex is only stamped through an edge that is not internal); the trace-model
  // vertices that pass inside every edge.
  uint32_t inside = ~0u;
  for (int i = 0; i < n; i++) {
    const int e = edges.edgeNum[i];
    const int edgeNum = e < 0 ? -e : e;
    const kyPluecker line =
        e < 0 ? CM_Line(*edges.endPos[i], *edges.startPos[i]) : CM_Line(*edges.startPos[i], *edges.endPos[i]);
    q->polygonEdgePlueckerCache[i] = line;
    uint32_t& edgeCache = cache.edgeSides[edgeNum];
    if (cache.edgeStamp[edgeNum] != cache.checkCount) edgeCache = SideBits(line, q->vertexLineRows, q->numVerts);
    edges.edgeSides[i] = edgeCache;
    inside &= e < 0 ? edgeCache : ~edgeCache;
    const int v = edges.startVertex[i];
    uint32_t& vertexCache = cache.vertexSides[v];
    if (cache.vertexStamp[v] != cache.checkCount) {
      vertexCache = SideBits(CM_Line(*edges.startPos[i], *edges.startPos[i] - q->dir), q->edgeLineRows, q->numEdges);
    }
    edges.vertexSides[i] = vertexCache;
  }
  edges.vertexSides[n] = edges.vertexSides[0];
  // The trace-model edges that pass between the ends of each edge not met before.
  uint32_t anyCrossing = 0;
  for (int i = 0; i < n; i++) {
    const int e = edges.edgeNum[i];
    const int edgeNum = e < 0 ? -e : e;
    const bool skip = cache.edgeStamp[edgeNum] == cache.checkCount || internal[i];
    edges.crossing[i] = skip ? 0u : (edges.vertexSides[i] ^ edges.vertexSides[i + 1]) & q->usedEdgeBits;
    anyCrossing |= edges.crossing[i];
    // The edge's normal is read where a crossing is worked out; asked for now, it comes while the
    // vertices are tested.
    if (edges.crossing[i]) __builtin_prefetch(&model.edges[edgeNum]);
  }

  for (int k = 0; k < q->numVerts; k++) {
    if (q->vertices[k].used && ((inside >> k) & 1u)) SweepTrmVertexAgainstPolygon(q, poly, polyNum, k);
  }
  for (uint32_t crossing = anyCrossing; crossing; crossing &= crossing - 1) {
    SweepTrmEdgeAgainstPolygonEdges(q, poly, __builtin_ctz(crossing) + 1, edges);
  }
  // Each vertex of an edge that is not internal, not met before in this query, against the
  // trace-model polygons; the edges and vertices passed are stamped.
  for (int i = 0; i < n; i++) {
    const int e = edges.edgeNum[i];
    const int edgeNum = e < 0 ? -e : e;
    if (cache.edgeStamp[edgeNum] == cache.checkCount) continue;
    cache.edgeStamp[edgeNum] = cache.checkCount;
    if (internal[i]) continue;
    for (int j = 0; j < 2; j++) {
      const int v = j ? edges.endVertex[i] : edges.startVertex[i];
      if (cache.vertexStamp[v] == cache.checkCount) continue;
      cache.vertexStamp[v] = cache.checkCount;
      const kyVec3& p = j ? *edges.endPos[i] : *edges.startPos[i];
      bool within = true;
      for (int a = 0; a < 3; a++) {
        if (p[a] < q->bounds.b[0][a] || p[a] > q->bounds.b[1][a]) within = false;
      }
      if (!within) continue;
      const uint32_t sides = edges.vertexSides[i + j];
      const kyVec3 endp = p - q->dir;
      for (int t = 0; t < q->numPolys; t++) {
        if (q->polys[t].used && (sides & q->polyEdgeBits[t]) == q->polyInnerSides[t]) {
          SweepModelVertexAgainstTrmPolygon(q, q->polys[t], t, poly, v, p, endp);
        }
      }
    }
  }

  if (q->trace.fraction < f0 && q->kind != CQ_TRANSLATION_CONTACTS) ShrinkQueryBounds(q);
  return q->trace.fraction == 0.0f;
}

void kyCollisionModelManagerLocal::SweepTrmVertexAgainstPolygon(collisionQuery_t* q, const collisionPolygon_t& poly,
                                                                int polyNum, int k) const {
  queryVertex_t& v = q->vertices[k];
  float f;
  if (!PlaneFraction(poly.plane, v.p, v.endp, q->trace.fraction, f)) return;
  SetTrmVertexContact(q, poly, polyNum, k, v, f);
  RecordContact(q, poly);
  if (q->kind == CQ_TRANSLATION_CONTACTS) {
    GatherContact(q);
    // One contact per trace-model vertex and query.
    v.used = 0;
  }
}

void kyCollisionModelManagerLocal::SweepTrmEdgeAgainstPolygonEdges(collisionQuery_t* q, const collisionPolygon_t& poly,
                                                                   int trmEdge, const querySweptEdges_t& edges) const {
  const kyCollisionModelLocal& model = *q->model;
  const queryEdge_t& te = q->edges[trmEdge];
  const kyPluecker& L = te.pl;
  const kyVec3& c = te.cross;
  const int b = te.bitNum;
  const kyVec3& w0 = q->vertices[te.vertexNum[0]].p;
  const kyVec3& w1 = q->vertices[te.vertexNum[1]].p;
  for (int i = 0; i < edges.numEdges; i++) {
    if (!((edges.crossing[i] >> b) & 1u)) continue;
    // The model edge passes between the trace-model edge's ends too.
    const uint32_t sides = edges.edgeSides[i];
    if (!(((sides >> te.vertexNum[0]) ^ (sides >> te.vertexNum[1])) & 1u)) continue;
    const int e = edges.edgeNum[i];
    const collisionEdge_t& edge = model.edges[e < 0 ? -e : e];
    const kyPluecker& P = q->polygonEdgePlueckerCache[i];
    const float t = P[4] * c.x + P[5] * c.y + P[2] * c.z;
    if (t == 0.0f) continue;
    const float f1 = CM_PermutedInnerProduct(P, L) / t;
    if (f1 < 0.0f) continue;
    // The model edge moved half its edge normal out: where the trace-model edge comes within the
    // clip distance.
    const kyVec3& en = edge.normal;
    kyPluecker moved = P;
    moved[0] = P[0] + 0.5f * en.y * P[2] + 0.5f * en.x * P[5];
    moved[1] = P[1] - 0.5f * en.x * P[4] + 0.5f * en.z * P[2];
    moved[3] = P[3] - 0.5f * en.y * P[4] - 0.5f * en.z * P[5];
    float f2 = CM_PermutedInnerProduct(moved, L) / t;
    if (f2 > 1.0f || f1 < f2) continue;
    if (f2 < 0.0f) f2 = 0.0f;
    if (f2 >= q->trace.fraction) continue;

    const kyVec3& p1 = *edges.startPos[i];
    const kyVec3& p2 = *edges.endPos[i];
    kyVec3 normal = (p1 - p2).Cross(w1 - w0);
    const float length = normal.Length();
    if (length >= 1.1920929e-07f) normal *= 1.0f / length;
    if (normal * q->dir > 0.0f) normal = -normal;
    contactInfo_t& ct = q->trace.c;
    q->trace.fraction = f2;
    ct.type = CONTACT_EDGE;
    ct.normal = normal;
    ct.dist = normal * p1;
    ct.separation = normal * w0 - ct.dist;
    ct.modelFeature = e;
    ct.trmFeature = trmEdge;
    // Where the model edge crosses the plane the moving edge sweeps.
    const kyVec3 u(-c.z, c.y, -c.x);
    const float d1 = u * p1 - u * w0;
    const float d2 = u * p2 - u * w0;
    const float s = d1 != d2 ? d1 / (d1 - d2) : 0.0f;
    ct.point = p1 + s * (p2 - p1);
    RecordContact(q, poly);
    if (q->kind == CQ_TRANSLATION_CONTACTS) {
      GatherContact(q);
    } else if (q->trace.fraction == 0.0f) {
      return;
    }
  }
}

void kyCollisionModelManagerLocal::SweepModelVertexAgainstTrmPolygon(collisionQuery_t* q, const queryPolygon_t& trmPoly,
                                                                     int trmPolyNum, const collisionPolygon_t& poly,
                                                                     int vertexNum, const kyVec3& v,
                                                                     const kyVec3& endp) const {
  float f;
  if (!PlaneFraction(trmPoly.plane, v, endp, q->trace.fraction, f)) return;
  contactInfo_t& c = q->trace.c;
  const kyVec3& tn = trmPoly.plane.Normal();
  q->trace.fraction = f;
  c.type = CONTACT_MODELVERTEX;
  c.normal = -tn;
  c.dist = -(tn * v);
  c.separation = trmPoly.plane.Distance(v);
  c.modelFeature = vertexNum;
  c.trmFeature = trmPolyNum;
  c.point = v;
  RecordContact(q, poly);
  GatherContact(q);
}

bool kyCollisionModelManagerLocal::SweepPointAgainstPolygon(collisionQuery_t* q, int polyNum) const {
  return CM_NearMovement(q, q->model->polygons[polyNum].bounds) && SweepPointAgainstNearPolygon(q, polyNum);
}

bool kyCollisionModelManagerLocal::SweepPointAgainstNearPolygon(collisionQuery_t* q, int polyNum) const {
  const collisionPolygon_t& poly = q->model->polygons[polyNum];
  if (!PolygonMayBeMet(q, poly, polyNum)) return false;
  const float f0 = q->trace.fraction;
  SweepPointVertexAgainstPolygon(q, poly, polyNum);
  if (q->trace.fraction < f0 && q->kind != CQ_TRANSLATION_CONTACTS) ShrinkQueryBounds(q);
  return q->trace.fraction == 0.0f;
}

void kyCollisionModelManagerLocal::SweepPointVertexAgainstPolygon(collisionQuery_t* q, const collisionPolygon_t& poly,
                                                                  int polyNum) const {
  const kyCollisionModelLocal& model = *q->model;
  queryVertex_t& v = q->vertices[0];
  float f;
  if (!PlaneFraction(poly.plane, v.p, v.endp, q->trace.fraction, f)) return;
  if (polyNum < model.numLinedPolygons && poly.numEdges <= CM_LINED_POLYGON_EDGES) {
    // The point passes inside where it lies on the inner side of every edge as the polygon runs
    // it: the product with the run line is positive. A zero (or NaN) product decides by the sign
    // bit of the product with the edge's own line, which the run line is exactly the negation of.
    const kyPluecker* lines = model.polygonLines + CM_LINED_POLYGON_EDGES * polyNum;
    for (int i = 0; i < poly.numEdges; i++) {
      const float side = CM_PermutedInnerProduct(lines[i], v.pl);
      if (side > 0.0f) continue;
      if (side < 0.0f) return;
      const bool reversed = model.PolygonEdges(poly)[i] < 0;
      kyPluecker line = lines[i];
      if (reversed) {
        for (int k = 0; k < 6; k++) line[k] = -line[k];
      }
      if ((reversed ? 1u : 0u) != CM_SideBit(line, v.pl)) return;
    }
  } else {
    collisionCheckCache_t& cache = q->checkCache;
    for (int i = 0; i < poly.numEdges; i++) {
      const int e = q->model->PolygonEdges(poly)[i];
      const int edgeNum = e < 0 ? -e : e;
      if (cache.edgeStamp[edgeNum] != cache.checkCount) {
        cache.edgeStamp[edgeNum] = cache.checkCount;
        const collisionEdge_t& edge = model.edges[edgeNum];
        cache.edgeSides[edgeNum] =
            CM_SideBit(CM_Line(model.vertices[edge.vertexNum[0]], model.vertices[edge.vertexNum[1]]), v.pl);
      }
      if ((e < 0 ? 1u : 0u) != cache.edgeSides[edgeNum]) return;
    }
  }
  SetTrmVertexContact(q, poly, polyNum, 0, v, f);
  RecordContact(q, poly);
  GatherContact(q);
}
