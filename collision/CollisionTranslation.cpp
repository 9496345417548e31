// Translations of a trace model or a point against one placed collision model: the movement is
// carried into the model's space once, the node tree is walked along it and the result is carried
// back to world space.
#include <cmath>
#include <cstddef>

#include "collision/CollisionModelManagerLocal.h"
#include "collision/CollisionQuery.h"
#include "corelib/host/Common.h"
#include "corelib/math/Rotation.h"
#include "framework/session/Session.h"
#include "renderer/RenderWorld.h"

namespace {

// The rate the edge's line coordinates change while it moves along dir, negated.
kyVec3 SweepVector(const kyPluecker& p, const kyVec3& d) {
  return kyVec3(-(p[2] * d.y + p[5] * d.x), p[4] * d.x - p[2] * d.z, p[4] * d.y + p[5] * d.z);
}

}  // namespace

namespace {

// Where a movement that a node's plane divides (t1 and t2 its ends' distances from the plane, w
// the walk's half-width) leaves the near side and enters the far one: the near child (0 above the
// plane, 1 below) and the two fractions of the movement, clamped to [0, 1]. Both walks divide by
// it, so they reach the same children with the same parts.
struct movementSplit_t {
  int side;
  float g1, g2;  // where the near part ends, where the far part begins
};
inline movementSplit_t SplitMovement(float t1, float t2, float w) {
  movementSplit_t split;
  if (t1 < t2) {
    const float inv = 1.0f / (t1 - t2);
    split.side = 1;
    split.g1 = (t1 - w) * inv;
    split.g2 = (t1 + w) * inv;
  } else if (t1 > t2) {
    const float inv = 1.0f / (t1 - t2);
    split.side = 0;
    split.g1 = (t1 + w) * inv;
    split.g2 = (t1 - w) * inv;
  } else {
    split.side = 0;
    split.g1 = 1.0f;
    split.g2 = 0.0f;
  }
  split.g1 = split.g1 < 0.0f ? 0.0f : (split.g1 > 1.0f ? 1.0f : split.g1);
  split.g2 = split.g2 < 0.0f ? 0.0f : (split.g2 > 1.0f ? 1.0f : split.g2);
  return split;
}

// The bounds part of CM_NearMovement. All six comparisons are made and joined without a branch:
// the walk asks it of boxes on both sides of the movement, which no predictor guesses.
inline bool MeetsQueryBounds(const collisionQuery_t* q, const kyBoundsShort& b) {
  const kyBoundsShort& m = q->bounds;
  return (m.b[0][0] <= b.b[1][0]) & (b.b[0][0] <= m.b[1][0]) & (m.b[0][1] <= b.b[1][1]) & (b.b[0][1] <= m.b[1][1]) &
         (m.b[0][2] <= b.b[1][2]) & (b.b[0][2] <= m.b[1][2]);
}

// MeetsQueryBounds as the node walk asks it of node after node: the query bounds spread once (and
// again after each test, which may shrink them), so that one comparison of a box's six values
// answers. Lanes 0-2 of upper hold the limits of the box's minimums, lanes 3-5 of lower those of
// its maximums; the other lanes hold values no box value passes.
struct boxLimits_t {
#if defined(__SSE2__)
  __m128i upper, lower;
#else
  kyBoundsShort bounds;
#endif
};
static_assert(offsetof(collisionQuery_t, bounds) + 16 <= offsetof(collisionQuery_t, extents),
              "the query bounds are read 16 bytes at a time");
inline boxLimits_t SpreadBoxLimits(const collisionQuery_t* q) {
  boxLimits_t limits;
#if defined(__SSE2__)
  // The query's minimums lie in lanes 0-2 and its maximums in lanes 3-5: each goes over to the
  // lanes of the box values it limits.
  const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&q->bounds));
  limits.upper = _mm_or_si128(_mm_and_si128(_mm_srli_si128(m, 6), _mm_setr_epi16(-1, -1, -1, 0, 0, 0, 0, 0)),
                              _mm_setr_epi16(0, 0, 0, 32767, 32767, 32767, 32767, 32767));
  limits.lower = _mm_or_si128(_mm_and_si128(_mm_slli_si128(m, 6), _mm_setr_epi16(0, 0, 0, -1, -1, -1, 0, 0)),
                              _mm_setr_epi16(-32768, -32768, -32768, 0, 0, 0, -32768, -32768));
#else
  limits.bounds = q->bounds;
#endif
  return limits;
}
// Reads the 16 bytes from b on, so only for bounds with 4 more bytes of their record after them.
inline bool MeetsLimits(const boxLimits_t& limits, const kyBoundsShort& b) {
#if defined(__SSE2__)
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&b));
  return _mm_movemask_epi8(_mm_or_si128(_mm_cmpgt_epi16(v, limits.upper), _mm_cmpgt_epi16(limits.lower, v))) == 0;
#else
  const kyBoundsShort& m = limits.bounds;
  return (m.b[0][0] <= b.b[1][0]) & (b.b[0][0] <= m.b[1][0]) & (m.b[0][1] <= b.b[1][1]) & (b.b[0][1] <= m.b[1][1]) &
         (m.b[0][2] <= b.b[1][2]) & (b.b[0][2] <= m.b[1][2]);
#endif
}
static_assert(offsetof(collisionWalkNode_t, subtreeBounds) + 16 <= sizeof(collisionWalkNode_t) &&
                  offsetof(collisionWalkNode_t, listBounds) + 16 <= sizeof(collisionWalkNode_t),
              "a walk node's bounds are read 16 bytes at a time");

// The plane part of SubtreeNearMovement, for bounds that meet the query bounds.
inline bool SubtreeNearPlanes(const collisionQuery_t* q, const kyBoundsShort& b) {
  // Bounds holding the query bounds hold every moving vertex's start, which lies within the cull
  // distances of both planes, so the plane test would pass: the usual answer at the root, known
  // without the plane arithmetic. (Passing more than the test would only walk more.)
  if (b.b[0][0] <= q->bounds.b[0][0] && b.b[0][1] <= q->bounds.b[0][1] && b.b[0][2] <= q->bounds.b[0][2] &&
      q->bounds.b[1][0] <= b.b[1][0] && q->bounds.b[1][1] <= b.b[1][1] && q->bounds.b[1][2] <= b.b[1][2]) {
    return true;
  }
  float centre[3], half[3];
  for (int a = 0; a < 3; a++) {
    centre[a] = (static_cast<float>(b.b[0][a]) + static_cast<float>(b.b[1][a])) * 0.5f;
    half[a] = (static_cast<float>(b.b[1][a]) - static_cast<float>(b.b[0][a])) * 0.5f;
  }
  for (int p = 0; p < 2; p++) {
    const kyPlane& plane = p ? q->tracePlane2 : q->tracePlane1;
    const float d = plane.a * centre[0] + plane.b * centre[1] + plane.c * centre[2] + plane.d;
    const float r = std::fabs(plane.a) * half[0] + std::fabs(plane.b) * half[1] + std::fabs(plane.c) * half[2];
    if (std::fabs(d) - r > CM_BoundingLimit(plane, p ? q->traceDist2 : q->traceDist1)) return false;
  }
  return true;
}

// CM_NearMovement for the bounds of a subtree's polygons, inline as the node walk asks it at every
// node, with the widened limits of CM_BoundingLimit, which also cover the rounding of this
// shorter arithmetic.
inline bool SubtreeNearMovement(const collisionQuery_t* q, const kyBoundsShort& b) {
  return MeetsQueryBounds(q, b) && SubtreeNearPlanes(q, b);
}
// The same with the query bounds spread, for a walk node's subtree bounds.
inline bool SubtreeNearMovement(const collisionQuery_t* q, const boxLimits_t& limits, const kyBoundsShort& b) {
  return MeetsLimits(limits, b) && SubtreeNearPlanes(q, b);
}

// Two planes through the start that both contain the line of movement.
__attribute__((always_inline)) inline void SetCullPlanes(collisionQuery_t* q) {
  kyVec3 u = q->dir;
  u.Normalize();
  kyVec3 n1;
  const float xy = u.x * u.x + u.y * u.y;
  if (xy != 0.0f) {
    const float inv = 1.0f / std::sqrt(xy);
    n1 = kyVec3(-u.y * inv, u.x * inv, 0.0f);
  } else {
    n1 = kyVec3(1.0f, 0.0f, 0.0f);
  }
  const kyVec3 n2 = n1.Cross(u);
  q->tracePlane1.SetNormal(n1);
  q->tracePlane1.FitThroughPoint(q->start);
  q->tracePlane2.SetNormal(n2);
  q->tracePlane2.FitThroughPoint(q->start);
}

// A movement nothing stopped: the whole fraction and no contact.
void SetFreeMovement(trace_t* results, const kyVec3& endpos, const kyMat3& axis) {
  results->fraction = 1.0f;
  results->endpos = endpos;
  results->endAxis = axis;
  results->c.type = CONTACT_NONE;
  results->c.contents = 0;
}

// Where a point's walk goes on from (see collisionWalkEntries_t): the entry of a cell the
// movement from p1 to p2 lies within, or 0. A NaN fails every test.
inline int WalkEntry(const collisionWalkEntries_t& grid, const kyVec3& p1, const kyVec3& p2) {
  const float x0 = p1.x < p2.x ? p1.x : p2.x, x1 = p1.x < p2.x ? p2.x : p1.x;
  const float y0 = p1.y < p2.y ? p1.y : p2.y, y1 = p1.y < p2.y ? p2.y : p1.y;
  const float fx = (x0 - grid.origin[0]) * (1.0f / CM_WALK_CELL_STEP);
  const float fy = (y0 - grid.origin[1]) * (1.0f / CM_WALK_CELL_STEP);
  if (!(fx >= 0.0f && fy >= 0.0f && fx < static_cast<float>(grid.cells[0]) && fy < static_cast<float>(grid.cells[1]))) {
    return 0;
  }
  const int i = static_cast<int>(fx), j = static_cast<int>(fy);
  const float lowerX = grid.origin[0] + static_cast<float>(i * CM_WALK_CELL_STEP);
  const float lowerY = grid.origin[1] + static_cast<float>(j * CM_WALK_CELL_STEP);
  if (!(x0 >= lowerX && y0 >= lowerY && x1 <= lowerX + 2.0f * CM_WALK_CELL_STEP &&
        y1 <= lowerY + 2.0f * CM_WALK_CELL_STEP)) {
    return 0;
  }
  return grid.Entries()[j * grid.cells[0] + i];
}

// Asks for the count lines that end at end. Those before the start of a short block are asked
// for to no purpose; prefetches never fault, and the addresses are worked out as integers, never
// as pointers outside the block.
inline void PrefetchLinesBefore(const void* end, int count) {
  const uintptr_t last = reinterpret_cast<uintptr_t>(end);
  for (int i = 1; i <= count; i++) {
    __builtin_prefetch(reinterpret_cast<const void*>(last - 64 * static_cast<uintptr_t>(i)));
  }
}

}  // namespace

void CM_ContactToWorld(contactInfo_t& c, const kyVec3& origin, const kyMat3& axis, bool rotated) {
  if (rotated) {
    c.normal = c.normal * axis;
    c.point = c.point * axis;
  }
  if (origin.x != 0.0f || origin.y != 0.0f || origin.z != 0.0f) {
    c.point += origin;
    c.dist += origin * c.normal;
  }
}

namespace {

// BeginQuery's work, inline where a translation starts, which every point query pays for.
inline void StartQuery(const kyCollisionModelManagerLocal& manager, collisionQuery_t* q, kyCollisionModelLocal* model,
                       int kind, int contentMask, bool convex, contactInfo_t* contacts, int maxContacts) {
  // A thread's stamps were sized when it registered; models built since may be larger.
  collisionCheckCache_t& cache = q->checkCache;
  if (cache.vertexCapacity < model->maxVertices || cache.edgeCapacity < model->maxEdges ||
      cache.polygonCapacity < model->maxPolygons || cache.brushCapacity < model->maxBrushes) {
    manager.GrowCheckCache(cache, *model);
  }
  if (cache.checkCount != 0xffff) {
    cache.checkCount++;
  } else {
    manager.NextCheckCount(cache);
  }
  q->trace.fraction = 1.0f;
  q->trace.c.type = CONTACT_NONE;
  q->trace.c.contents = 0;
  q->contentMask = contentMask;
  q->isConvex = convex;
  q->kind = kind;
  q->pointTrace = false;
  q->quickExit = false;
  q->walkEntry = 0;
  q->model = model;
  q->contacts = contacts;
  q->maxContacts = maxContacts;
  q->numContacts = 0;
}

}  // namespace

void kyCollisionModelManagerLocal::BeginQuery(collisionQuery_t* q, kyCollisionModelLocal* model, int kind,
                                              int contentMask, bool convex, contactInfo_t* contacts,
                                              int maxContacts) const {
  StartQuery(*this, q, model, kind, contentMask, convex, contacts, maxContacts);
}

void kyCollisionModelManagerLocal::Translation(trace_t* results, const kyVec3& start, const kyVec3& end,
                                               const kyTraceModel* trm, const kyMat3& trmAxis, int contentMask,
                                               kyCollisionModel* model, const kyVec3& modelOrigin,
                                               const kyMat3& modelAxis) {
  if (!model) {
    results->fraction = 1.0f;
    results->endpos = end;
    results->endAxis = trmAxis;
    return;
  }
  if (start.x == end.x && start.y == end.y && start.z == end.z) {
    results->c.material = nullptr;
    results->c.surfaceType = nullptr;
    PositionTest(results, start, trm, trmAxis, contentMask, model, modelOrigin, modelAxis);
    return;
  }
  kyCollisionModelLocal* local = static_cast<kyCollisionModelLocal*>(model);
  const bool modelRotated = CM_AxisIsRotated(modelAxis);
  collisionQuery_t* q = GetThreadQuery();
  if (!q) {
    common->Warning("kyCollisionModelManagerLocal::Translation: the calling thread is not registered");
    SetFreeMovement(results, end, trmAxis);
    return;
  }
  StartQuery(*this, q, local, q->checkCache.contacts ? CQ_TRANSLATION_CONTACTS : CQ_TRANSLATION, contentMask, true,
             q->checkCache.contacts, q->checkCache.maxContacts);
  q->start = start - modelOrigin;
  q->end = end - modelOrigin;
  q->dir = q->end - q->start;

  if (!trm) {
    TranslatePoint(q, results, start, end, modelOrigin, modelAxis, modelRotated);
  } else {
    TranslateTrm(q, results, start, end, *trm, trmAxis, modelOrigin, modelAxis, modelRotated);
  }
}

void kyCollisionModelManagerLocal::TranslatePoint(collisionQuery_t* q, trace_t* results, const kyVec3& start,
                                                  const kyVec3& end, const kyVec3& modelOrigin,
                                                  const kyMat3& modelAxis, bool modelRotated) const {
  if (modelRotated) {
    q->start = modelAxis * q->start;
    q->end = modelAxis * q->end;
    q->dir = modelAxis * q->dir;
  }
  const kyCollisionModelLocal* local = q->model;
  // A short movement's walk entry is found first, so that the entry's line is on its way while
  // the rest is set up, instead of after the nodes above it, which the walk no longer reads.
  if (std::fabs(q->dir.x) <= CM_WALK_CELL_STEP && std::fabs(q->dir.y) <= CM_WALK_CELL_STEP && local->walkEntries) {
    q->walkEntry = WalkEntry(*local->walkEntries, q->start, q->end);
    if (q->walkEntry > 0) __builtin_prefetch(&local->walkNodes[q->walkEntry]);
  }
  // CM_SetQueryBounds for a trace model of no size, without reading the size back.
  q->size = kyBoundsShort(0, 0, 0, 0, 0, 0);
  for (int a = 0; a < 3; a++) {
    CM_SetAxisBoundsWidened(q, a, q->start[a], q->end[a], 0, 0);
    q->extents[a] = 1.0f;
  }
  SetCullPlanes(q);
  q->traceDist1 = q->traceDist2 = 1.0f;

  queryVertex_t& v = q->vertices[0];
  v.p = q->start;
  v.endp = q->start + q->dir;
  v.pl = CM_Line(v.p, v.endp);
  v.used = 1;
  q->numVerts = 1;
  q->numEdges = 0;
  q->numPolys = 0;
  q->pointTrace = true;
  SweepModel(q);

  results->fraction = q->trace.fraction;
  results->c = q->trace.c;
  results->endpos = start + results->fraction * (end - start);
  results->endAxis = mat3_identity;
  if (results->fraction < 1.0f) CM_ContactToWorld(results->c, modelOrigin, modelAxis, modelRotated);
  if (q->kind == CQ_TRANSLATION_CONTACTS) {
    for (int i = 0; i < q->numContacts; i++) CM_ContactToWorld(q->contacts[i], modelOrigin, modelAxis, modelRotated);
    q->checkCache.numContacts = q->numContacts;
  }
}

void kyCollisionModelManagerLocal::TranslateTrm(collisionQuery_t* q, trace_t* results, const kyVec3& start,
                                                const kyVec3& end, const kyTraceModel& trm, const kyMat3& trmAxis,
                                                const kyVec3& modelOrigin, const kyMat3& modelAxis,
                                                bool modelRotated) const {
  if (q->dir.LengthSqr() > CM_MAX_TRANSLATION_SQR) {
    results->fraction = 0.0f;
    results->endpos = start;
    results->endAxis = trmAxis;
    results->c.normal = vec3_zero;
    results->c.material = nullptr;
    results->c.surfaceType = nullptr;
    results->c.surfaceColor = kyVec3(1.0f, 1.0f, 1.0f);
    results->c.point = start;
    // The whole contact is written, so no field of an earlier query's contact survives.
    results->c.type = CONTACT_NONE;
    results->c.contents = 0;
    results->c.modelFeature = 0;
    results->c.trmFeature = 0;
    results->c.dist = 0.0f;
    results->c.separation = 0.0f;
    if (gameSession) {
      if (kyRenderWorld* world = gameSession->GameRenderWorld()) {
        world->DebugArrow(kyVec4(1.0f, 0.0f, 0.0f, 1.0f), start, end, 1);
      }
    }
    common->Printf("kyCollisionModelManagerLocal::Translation: huge translation\n");
    return;
  }
  q->isConvex = trm.isConvex;

  const bool trmRotated = CM_AxisIsRotated(trmAxis);
  const kyVec3 offset = trmRotated ? trm.offset * trmAxis : trm.offset;
  q->start += offset;
  q->end += offset;
  const kyVec3 trmDir = trmRotated ? trmAxis * q->dir : q->dir;

  kyMat3 transform = trmAxis;
  kyVec3 vertexOrigin = start - modelOrigin;
  if (modelRotated) {
    q->start = modelAxis * q->start;
    q->end = modelAxis * q->end;
    q->dir = modelAxis * q->dir;
    transform = trmAxis * modelAxis.Transpose();
    vertexOrigin = modelAxis * vertexOrigin;
  }

  q->numVerts = trm.numVerts;
  q->numEdges = trm.numEdges;
  q->numPolys = trm.numPolys;
  for (int i = 0; i < trm.numVerts; i++) q->vertices[i].used = 0;
  for (int i = 1; i <= trm.numEdges; i++) q->edges[i].used = 0;

  // Only polygons facing the movement can meet anything first (all non-back-facing ones for a
  // trace model that is not convex).
  for (int i = 0; i < trm.numPolys; i++) {
    const traceModelPoly_t& source = trm.polys[i];
    queryPolygon_t& poly = q->polys[i];
    const float d = source.normal * trmDir;
    poly.used = (d > 0.0f || (d == 0.0f && !trm.isConvex)) ? 1 : 0;
    if (!poly.used) continue;
    poly.numEdges = static_cast<int16_t>(source.numEdges);
    for (int j = 0; j < source.numEdges; j++) {
      const int e = source.edges[j];
      poly.edges[j] = static_cast<int16_t>(e);
      const int edgeNum = e < 0 ? -e : e;
      q->edges[edgeNum].used = 1;
      q->vertices[trm.edges[edgeNum].v[e < 0 ? 1 : 0]].used = 1;
    }
  }

  SetCullPlanes(q);
  q->traceDist1 = q->traceDist2 = 0.0f;
  kyVec3 lowest(kyMath::INFINITY_F, kyMath::INFINITY_F, kyMath::INFINITY_F);
  kyVec3 highest(-kyMath::INFINITY_F, -kyMath::INFINITY_F, -kyMath::INFINITY_F);
  for (int i = 0; i < trm.numVerts; i++) {
    queryVertex_t& v = q->vertices[i];
    if (!v.used) continue;
    v.p = trm.verts[i] * transform + vertexOrigin;
    v.endp = v.p + q->dir;
    v.pl = CM_Line(v.p, v.endp);
    const float d1 = std::fabs(q->tracePlane1.Distance(v.p));
    const float d2 = std::fabs(q->tracePlane2.Distance(v.p));
    if (d1 > q->traceDist1) q->traceDist1 = d1;
    if (d2 > q->traceDist2) q->traceDist2 = d2;
    for (int a = 0; a < 3; a++) {
      if (v.p[a] < lowest[a]) lowest[a] = v.p[a];
      if (v.p[a] > highest[a]) highest[a] = v.p[a];
    }
  }
  for (int a = 0; a < 3; a++) {
    q->size.b[0][a] = static_cast<int16_t>(std::floor(lowest[a] - q->start[a]));
    q->size.b[1][a] = static_cast<int16_t>(std::ceil(highest[a] - q->start[a]));
  }
  q->traceDist1 += 1.0f;
  q->traceDist2 += 1.0f;

  for (int i = 1; i <= trm.numEdges; i++) {
    queryEdge_t& edge = q->edges[i];
    if (!edge.used) continue;
    edge.vertexNum[0] = static_cast<int16_t>(trm.edges[i].v[0]);
    edge.vertexNum[1] = static_cast<int16_t>(trm.edges[i].v[1]);
    edge.pl = CM_Line(q->vertices[edge.vertexNum[0]].p, q->vertices[edge.vertexNum[1]].p);
    edge.cross = SweepVector(edge.pl, q->dir);
    edge.bitNum = static_cast<int16_t>(i - 1);
  }
  for (int i = 0; i < trm.numPolys; i++) {
    queryPolygon_t& poly = q->polys[i];
    if (!poly.used) continue;
    const kyVec3 normal = trm.polys[i].normal * transform;
    poly.plane.SetNormal(normal);
    const int first = poly.edges[0] < 0 ? -poly.edges[0] : poly.edges[0];
    poly.plane.FitThroughPoint(q->vertices[trm.edges[first].v[0]].p);
    // A model vertex passes inside where its line passes each edge on the side the edge's sign
    // asks; an edge listed twice with both signs lets none pass.
    uint32_t bits = 0, inner = 0;
    bool contradicts = false;
    for (int j = 0; j < poly.numEdges; j++) {
      const int g = poly.edges[j];
      const uint32_t bit = 1u << ((g < 0 ? -g : g) - 1);
      if ((bits & bit) && ((inner & bit) != 0) != (g < 0)) contradicts = true;
      bits |= bit;
      if (g < 0) inner |= bit;
    }
    q->polyEdgeBits[i] = contradicts ? 0u : bits;
    q->polyInnerSides[i] = contradicts ? 1u : inner;
  }
  // The lines by coordinate, in whole groups of eight lanes.
  const int vertexLanes = (trm.numVerts + 7) & ~7;
  for (int i = 0; i < vertexLanes; i++) {
    const bool used = i < trm.numVerts && q->vertices[i].used;
    for (int k = 0; k < 6; k++) q->vertexLineRows[k][i] = used ? q->vertices[i].pl[k] : 0.0f;
  }
  const int edgeLanes = (trm.numEdges + 7) & ~7;
  q->usedEdgeBits = 0;
  for (int i = 0; i < edgeLanes; i++) {
    const bool used = i < trm.numEdges && q->edges[i + 1].used;
    for (int k = 0; k < 6; k++) q->edgeLineRows[k][i] = used ? q->edges[i + 1].pl[k] : 0.0f;
    if (used) q->usedEdgeBits |= 1u << i;
  }

  CM_SetQueryBounds(q);
  SweepModel(q);

  if (q->kind == CQ_TRANSLATION_CONTACTS) {
    for (int i = 0; i < q->numContacts; i++) CM_ContactToWorld(q->contacts[i], modelOrigin, modelAxis, modelRotated);
    q->checkCache.numContacts = q->numContacts;
    return;
  }
  *results = q->trace;
  results->endpos = start + results->fraction * (end - start);
  results->endAxis = trmAxis;
  if (results->fraction >= 1.0f) return;
  if (results->fraction > 0.0f && results->endpos.x == start.x && results->endpos.y == start.y &&
      results->endpos.z == start.z) {
    results->fraction = 0.0f;
  }
  CM_ContactToWorld(results->c, modelOrigin, modelAxis, modelRotated);
}

void kyCollisionModelManagerLocal::SweepModel(collisionQuery_t* q) const {
  const kyCollisionModelLocal* model = q->model;
  if ((q->kind == CQ_TRANSLATION || q->kind == CQ_TRANSLATION_CONTACTS) && model->walkNodes &&
      model->node == model->walkRoot && model->node->packed) {
    WalkPackedTree(q);
    return;
  }
  SweepNode(q, model->node, 0.0f, 1.0f, q->start, q->end);
}

// WalkNode over the walk nodes of a packed tree, without recursion: the same nodes in the same
// order with the same arithmetic, so the same polygons are tested in the same order. Where the
// movement divides, the far part waits on a stack and is dropped when it is popped if a hit came
// before it.
void kyCollisionModelManagerLocal::WalkPackedTree(collisionQuery_t* q) const {
  struct Pending {
    int node;
    float f1, f2;
    kyVec3 p1, p2;
  };
  Pending pending[CM_MAX_WALK_DEPTH];
  int numPending = 0;
  const collisionWalkNode_t* nodes = q->model->walkNodes;
  int n = 0;
  float f1 = 0.0f, f2 = 1.0f;
  kyVec3 p1 = q->start, p2 = q->end;
  bool askSubtree = true;
  boxLimits_t limits = SpreadBoxLimits(q);
  // A short point movement within a cell of the grid passes the root and the nodes down to the
  // cell's entry on one side, with nothing to test on the way: the walk goes on from the entry.
  if (q->walkEntry) {
    if (!SubtreeNearMovement(q, limits, nodes[0].subtreeBounds)) return;
    n = q->walkEntry;
    askSubtree = false;
  }
  for (;;) {
    if (n >= 0 && !q->quickExit) {
      const collisionWalkNode_t& node = nodes[n];
      const bool packedLeaf = node.planeType == -1 && node.list == CM_WALK_PACKED_LIST;
      if (!askSubtree || packedLeaf || SubtreeNearMovement(q, limits, node.subtreeBounds)) {
        if (node.list == CM_WALK_PACKED_LIST) {
          if (MeetsLimits(limits, node.listBounds)) {
            TestPackedList(q, node.records, node.numPolygons, node.numLevels);
            limits = SpreadBoxLimits(q);
          }
        } else if (node.list == CM_WALK_REF_LIST) {
          TestNodePrimitives(q, node.node);
          limits = SpreadBoxLimits(q);
        }
        if (node.planeType != -1) {
          const int a = node.planeType;
          const float t1 = p1[a] - node.planeDist;
          const float t2 = p2[a] - node.planeDist;
          const float w = q->extents[a];
          if ((t1 >= w && t2 >= w) || (t1 < -w && t2 < -w)) {
            if (q->trace.fraction > f1) {
              n = node.children[t1 >= w ? 0 : 1];
              // Nodes below that the movement passes on one side, without a list or with a packed
              // list whose bounds miss the query's, change nothing of the query, so the walk goes
              // on past them without a visit's other questions. The side is picked by index: it
              // is either, at random, where the branch that is left is nearly always taken.
              while (n >= 0) {
                const collisionWalkNode_t& next = nodes[n];
                if (next.planeType == -1 || next.list == CM_WALK_REF_LIST ||
                    (next.list == CM_WALK_PACKED_LIST && MeetsLimits(limits, next.listBounds))) {
                  break;
                }
                const int b = next.planeType;
                const float s1 = p1[b] - next.planeDist;
                const float s2 = p2[b] - next.planeDist;
                const float e = q->extents[b];
                const bool above = (s1 >= e) & (s2 >= e);
                const bool below = (s1 < -e) & (s2 < -e);
                if (!(above | below)) break;
                n = next.children[below ? 1 : 0];
              }
              askSubtree = false;
              continue;
            }
          } else {
            const movementSplit_t split = SplitMovement(t1, t2, w);
            Pending& far = pending[numPending++];
            far.node = node.children[split.side ^ 1];
            far.f1 = f1 + split.g2 * (f2 - f1);
            far.f2 = f2;
            far.p1 = p1 + split.g2 * (p2 - p1);
            far.p2 = p2;
            if (q->trace.fraction > f1) {
              const kyVec3 m1 = p1 + split.g1 * (p2 - p1);
              f2 = f1 + split.g1 * (f2 - f1);
              p2 = m1;
              n = node.children[split.side];
              askSubtree = true;
              continue;
            }
          }
        }
      }
    }
    // The next waiting part that a hit has not made too far.
    while (numPending > 0 && q->trace.fraction <= pending[numPending - 1].f1) numPending--;
    if (numPending == 0) return;
    const Pending& next = pending[--numPending];
    n = next.node;
    f1 = next.f1;
    f2 = next.f2;
    p1 = next.p1;
    p2 = next.p2;
    askSubtree = true;
  }
}

void kyCollisionModelManagerLocal::SweepNode(collisionQuery_t* q, const collisionNode_t* node, float f1, float f2,
                                             const kyVec3& p1, const kyVec3& p2) const {
  WalkNode(q, node, f1, f2, p1, p2, true);
}

void kyCollisionModelManagerLocal::WalkNode(collisionQuery_t* q, const collisionNode_t* node, float f1, float f2,
                                            const kyVec3& p1, const kyVec3& p2, bool askSubtree) const {
  if (!node || q->quickExit) return;
  // A translation has nothing to test where no polygon of the subtree is near the movement. The
  // question is only worth its price where the walk divides: a child the whole segment lies in
  // holds what its parent's subtree held there, which the parent's test let through, and a packed
  // leaf asks the same of its list's top record at once.
  if (askSubtree && (q->kind == CQ_TRANSLATION || q->kind == CQ_TRANSLATION_CONTACTS) && node->packed &&
      !(node->planeType == -1 && node->packedPolygons) && !SubtreeNearMovement(q, node->subtreeBounds)) {
    return;
  }
  if (node->polygons || (q->kind == CQ_POSITION && node->brushes)) TestNodePrimitives(q, node);
  if (q->kind == CQ_POSITION && q->trace.fraction == 0.0f) return;
  if (node->planeType == -1) return;

  const int a = node->planeType;
  const float t1 = p1[a] - node->planeDist;
  const float t2 = p2[a] - node->planeDist;
  const float w = q->extents[a];
  if (t1 >= w && t2 >= w) {
    if (q->trace.fraction > f1) WalkNode(q, node->children[0], f1, f2, p1, p2, false);
    return;
  }
  if (t1 < -w && t2 < -w) {
    if (q->trace.fraction > f1) WalkNode(q, node->children[1], f1, f2, p1, p2, false);
    return;
  }
  const movementSplit_t split = SplitMovement(t1, t2, w);
  if (q->trace.fraction > f1) {
    const kyVec3 m1 = p1 + split.g1 * (p2 - p1);
    WalkNode(q, node->children[split.side], f1, f1 + split.g1 * (f2 - f1), p1, m1, true);
  }
  const float fm = f1 + split.g2 * (f2 - f1);
  if (q->trace.fraction <= fm) return;
  const kyVec3 m2 = p1 + split.g2 * (p2 - p1);
  WalkNode(q, node->children[split.side ^ 1], fm, f2, m2, p2, true);
}

namespace {

// Marks lane's polygon of a lowest-level record as passed, at its place in the node's list, and
// asks for its record; returns its number.
inline int MarkPackedPolygon(collisionQuery_t* q, const collisionPackedRefs_t& record, int lane) {
  const int place = CM_PackedPlace(record.place[lane]);
  const int polyNum = CM_PackedPolygon(record.place[lane]);
  q->packedPassed[place >> 6] |= uint64_t(1) << (place & 63);
  q->packedPolygonNums[place] = polyNum;
  __builtin_prefetch(&q->model->polygons[polyNum]);
  return polyNum;
}

// Marks the places of the packed list's polygons that pass the first rejections, going down from
// the top record through the lanes that pass. Boxes above the polygons only decide which records
// below are read, where each polygon is asked everything. A movement whose bounds are this narrow
// across x and y asks those boxes only whether they meet its bounds: the cull planes would turn
// few away, for the price of the plane arithmetic. The bounds stay as they are while it marks.
constexpr int NARROW_QUERY = 128;

void MarkNearPolygons(collisionQuery_t* q, const collisionPackedRefs_t* records, const int* starts, int numPolygons,
                      const int* sizes, int numLevels, bool narrow) {
  collisionLaneBounds_t spread;
  CM_SpreadQueryBounds(q, spread);
  // For each level, the record being gone through and its lanes still to go down.
  int record[CM_MAX_PACKED_LEVELS];
  uint32_t pending[CM_MAX_PACKED_LEVELS];
  int level = numLevels - 1;
  int r = 0;
  for (;;) {
    // The lanes of record r of the level that pass.
    const collisionPackedRefs_t& packed = records[starts[level] + r];
    const int below = level ? sizes[level - 1] : numPolygons;
    const int count = below - 8 * r < 8 ? below - 8 * r : 8;
    uint32_t near = CM_LanesInSpreadBounds(spread, packed, (1u << count) - 1u);
    if (near && !(level && narrow)) near = CM_LanesNearPlanes(q, packed, near, level > 0);
    if (level) {
      // The records below that are read, asked for together before the first is tested.
      for (uint32_t lanes = near; lanes; lanes &= lanes - 1) {
        const char* line = reinterpret_cast<const char*>(&records[starts[level - 1] + 8 * r + __builtin_ctz(lanes)]);
        __builtin_prefetch(line);
        __builtin_prefetch(line + 64);
      }
      record[level] = r;
      pending[level] = near;
    } else {
      for (uint32_t lanes = near; lanes; lanes &= lanes - 1) {
        // Every marked polygon's record is read, tested or asked again; asked for as it is
        // marked, they arrive together instead of one after another behind each test. So do its
        // stamp and a point's lines of the polygon's edges, which it reads once the polygon's
        // plane is crossed.
        const int polyNum = MarkPackedPolygon(q, packed, __builtin_ctz(lanes));
        __builtin_prefetch(&q->checkCache.polygonStamp[polyNum]);
        if (q->pointTrace && polyNum < q->model->numLinedPolygons) {
          const char* lines = reinterpret_cast<const char*>(q->model->polygonLines + CM_LINED_POLYGON_EDGES * polyNum);
          __builtin_prefetch(lines);
          __builtin_prefetch(lines + CM_LINED_POLYGON_EDGES * sizeof(kyPluecker) - 1);
        } else if (polyNum < q->model->numLinedPolygons) {
          // A trace model's sweep reads where the polygon's edges start instead.
          __builtin_prefetch(&q->model->polygonStarts[polyNum]);
        }
      }
      level = 1;
    }
    // The next lane still to go down, at the lowest level that has one.
    while (level < numLevels && !pending[level]) level++;
    if (level >= numLevels) return;
    const uint32_t lanes = pending[level];
    pending[level] = lanes & (lanes - 1);
    r = 8 * record[level] + __builtin_ctz(lanes);
    level--;
  }
}

// Marks the places of the polygons below record r of the level whose bounds meet the query
// bounds, which a static query rejects every other polygon by first.
void MarkPolygonsInQueryBounds(collisionQuery_t* q, const collisionPackedRefs_t* const* levels, int numPolygons,
                               const int* sizes, int level, int r) {
  const collisionPackedRefs_t& record = levels[level][r];
  const int below = level ? sizes[level - 1] : numPolygons;
  const int count = below - 8 * r < 8 ? below - 8 * r : 8;
  for (uint32_t lanes = CM_LanesInQueryBounds(q, record, count); lanes; lanes &= lanes - 1) {
    const int lane = __builtin_ctz(lanes);
    if (level) {
      MarkPolygonsInQueryBounds(q, levels, numPolygons, sizes, level - 1, 8 * r + lane);
    } else {
      MarkPackedPolygon(q, record, lane);
    }
  }
}

// Calls test, in list order, for each polygon of the packed list whose bounds meet the query
// bounds, until it returns true. The others would be turned away by their bounds alone; as a
// static query's bounds never change, skipping them (and their stamps) answers as the list does.
template <typename Test>
void ForEachPackedPolygonInQueryBounds(collisionQuery_t* q, const collisionPackedPolygons_t& packed, const Test& test) {
  if (!MeetsQueryBounds(q, packed.bounds)) return;
  int sizes[CM_MAX_PACKED_LEVELS];
  CM_PackedLevels(packed.numPolygons, sizes);
  const collisionPackedRefs_t* levels[CM_MAX_PACKED_LEVELS];
  const collisionPackedRefs_t* records = packed.levels[0];
  for (int i = 0; i < packed.numLevels; i++) {
    levels[i] = records;
    records += sizes[i];
  }
  const int words = (packed.numPolygons + 63) / 64;
  for (int w = 0; w < words; w++) q->packedPassed[w] = 0;
  MarkPolygonsInQueryBounds(q, levels, packed.numPolygons, sizes, packed.numLevels - 1, 0);
  for (int w = 0; w < words; w++) {
    for (uint64_t bits = q->packedPassed[w]; bits; bits &= bits - 1) {
      if (test(q->packedPolygonNums[64 * w + __builtin_ctzll(bits)])) return;
    }
  }
}

}  // namespace

void kyCollisionModelManagerLocal::TestPackedPolygons(collisionQuery_t* q, const collisionPackedPolygons_t& packed) const {
  // Most lists above the leaves hold a few polygons along a split, which a short movement misses.
  if (!MeetsQueryBounds(q, packed.bounds)) return;
  TestPackedList(q, packed.levels[0], packed.numPolygons, packed.numLevels);
}

void kyCollisionModelManagerLocal::TestPackedList(collisionQuery_t* q, const collisionPackedRefs_t* records,
                                                  int numPolygons, int numLevels) const {
  // The records of every level and where each starts, worked out for all the levels a list may
  // have, without a loop that stops at the list's own: level i has a record for each 8^(i + 1)
  // polygons or part of them, as a ceiling of ceilings is the ceiling of the product. The levels
  // past the top have one record each and are never read.
  int sizes[CM_MAX_PACKED_LEVELS], starts[CM_MAX_PACKED_LEVELS];
  int start = 0;
  for (int i = 0; i < CM_MAX_PACKED_LEVELS; i++) {
    sizes[i] = (numPolygons + (8 << (3 * i)) - 1) >> (3 * i + 3);
    starts[i] = start;
    start += sizes[i];
  }
  // The levels above the polygons lie together after them, the top last; asked for at once, a
  // short list's boxes arrive together instead of one level after another. Always the last 16
  // lines, below the levels into the polygons' records for a short list: a fixed count keeps the
  // loop's exit predicted.
  if (numLevels > 1) PrefetchLinesBefore(records + starts[numLevels - 1] + 1, 16);
  // Most lists have at most 256 polygons: their words are cleared without a call.
  const int words = (numPolygons + 63) / 64;
  for (int w = 0; w < 4; w++) q->packedPassed[w] = 0;
  for (int w = 4; w < words; w++) q->packedPassed[w] = 0;
  const bool narrow = q->bounds.b[1][0] - q->bounds.b[0][0] <= NARROW_QUERY &&
                      q->bounds.b[1][1] - q->bounds.b[0][1] <= NARROW_QUERY;
  MarkNearPolygons(q, records, starts, numPolygons, sizes, numLevels, narrow);

  const collisionPolygon_t* polygons = q->model->polygons;
  // The marked polygons in list order. Until a hit shrinks the query bounds the marks are what
  // the first rejections answer now; after one, each is asked again whether it still meets the
  // bounds, the one part of the rejections that a hit changes.
  const float fraction = q->trace.fraction;
  for (int w = 0; w < words; w++) {
    for (uint64_t bits = q->packedPassed[w]; bits; bits &= bits - 1) {
      const int polyNum = q->packedPolygonNums[64 * w + __builtin_ctzll(bits)];
      if (q->trace.fraction != fraction && !MeetsQueryBounds(q, polygons[polyNum].bounds)) continue;
      if (q->pointTrace ? SweepPointAgainstNearPolygon(q, polyNum) : SweepTrmAgainstNearPolygon(q, polyNum)) return;
    }
  }
}

void kyCollisionModelManagerLocal::TestNodePrimitives(collisionQuery_t* q, const collisionNode_t* node) const {
  const int numPolygons = q->model->numPolygons;
  if (q->kind == CQ_TRANSLATION || q->kind == CQ_TRANSLATION_CONTACTS) {
    if (node->packedPolygons) {
      TestPackedPolygons(q, *node->packedPolygons);
      return;
    }
    for (const collisionRef_t* ref = node->polygons; ref; ref = ref->next) {
      if (ref->index < 0 || ref->index >= numPolygons) continue;
      const bool done =
          q->pointTrace ? SweepPointAgainstPolygon(q, ref->index) : SweepTrmAgainstPolygon(q, ref->index);
      if (done) return;
    }
    return;
  }
  if (q->kind == CQ_CONTACTS) {
    if (node->packedPolygons) {
      ForEachPackedPolygonInQueryBounds(q, *node->packedPolygons, [&](int polyNum) {
        PolygonContacts(q, polyNum);
        return false;
      });
      return;
    }
    for (const collisionRef_t* ref = node->polygons; ref; ref = ref->next) {
      if (ref->index >= 0 && ref->index < numPolygons) PolygonContacts(q, ref->index);
    }
    return;
  }
  if (q->kind == CQ_ROTATION) {
    for (const collisionRef_t* ref = node->polygons; ref; ref = ref->next) {
      if (ref->index >= 0 && ref->index < numPolygons && RotateTrmAgainstPolygon(q, ref->index)) return;
    }
    return;
  }
  if (q->kind != CQ_POSITION || q->trace.fraction == 0.0f) return;
  const int numBrushes = q->model->numBrushes;
  for (const collisionRef_t* ref = node->brushes; ref; ref = ref->next) {
    if (ref->index >= 0 && ref->index < numBrushes && BrushContainsTrmVertex(q, ref->index)) return;
  }
  if (q->pointTrace) return;
  if (node->packedPolygons) {
    ForEachPackedPolygonInQueryBounds(q, *node->packedPolygons,
                                      [&](int polyNum) { return TrmIntersectsPolygon(q, polyNum); });
    return;
  }
  for (const collisionRef_t* ref = node->polygons; ref; ref = ref->next) {
    if (ref->index >= 0 && ref->index < numPolygons && TrmIntersectsPolygon(q, ref->index)) return;
  }
}
