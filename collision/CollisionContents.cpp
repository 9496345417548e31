// Static questions about a placed trace model: the contents it overlaps (the first brush holding
// one of its vertices or the first polygon it cuts) and the contacts within a depth of it, at rest
// or along a direction.
#include <cmath>

#include "collision/CollisionModelManagerLocal.h"
#include "collision/CollisionQuery.h"

namespace {

// Answers overlap and contact questions by moving the trace model into the collision model's space
// and walking the model's tree. PositionTest and Contacts start a query with BeginQuery, place the
// trace model with SetupStaticQuery and run SweepModel; the per-brush and per-polygon tests below
// work on the query they get. Stamps in the query's check cache keep shared brushes, polygons and
// edges from being handled twice, and cached side bits are reused between neighbouring polygons.
// Contacts along a direction go through Translation instead, with the caller's array hooked into
// the cache.
bool BoundsOverlap(const kyBoundsShort& a, const kyBoundsShort& b) {
  for (int i = 0; i < 3; i++) {
    if (a.b[0][i] > b.b[1][i] || b.b[0][i] > a.b[1][i]) return false;
  }
  return true;
}

// The faces of the box count as inside.
bool PointInShortBounds(const kyBoundsShort& b, const kyVec3& p) {
  for (int i = 0; i < 3; i++) {
    if (p[i] < b.b[0][i] || p[i] > b.b[1][i]) return false;
  }
  return true;
}

// The cached bit of an element, computed by `compute` when missing.
template <typename Compute>
uint32_t CachedBit(uint32_t& sides, uint32_t& computed, int bit, const Compute& compute) {
  // Bits wrap at 32, so edge numbers 1 to 32 stay distinct, with 32 using bit 0. The sides word
  // counts only where computed is set, so zeroing computed is enough to discard old answers.
  const uint32_t mask = 1u << (bit & 31);
  if (!(computed & mask)) {
    computed |= mask;
    if (compute()) {
      sides |= mask;
    } else {
      sides &= ~mask;
    }
  }
  return (sides & mask) ? 1u : 0u;
}

// For a polygon that is not crossed, the callers return whether it ends the walk, so
// POLYGON_ENDS_WALK makes them return true without a hit.
enum { POLYGON_MISSED, POLYGON_CROSSES, POLYGON_ENDS_WALK };

// Whether a static query can touch the polygon: its contents and bounds, then the side of the
// whole query against its plane. Nothing of a convex model lies beyond one of its planes.
int AdmitPolygon(collisionQuery_t* q, const collisionPolygon_t& poly) {
  if (!(poly.contents & q->contentMask) || !BoundsOverlap(poly.bounds, q->bounds)) return POLYGON_MISSED;
  // The callers fill a line cache by edge position within the polygon, so longer polygons are
  // turned away before they get there.
  if (poly.numEdges > CM_MAX_POLYGON_EDGES) return POLYGON_MISSED;
  const int side = q->bounds.PlaneSide(poly.plane, 0.1f);
  if (side == SIDE_FRONT && q->model->isConvex) {
    q->quickExit = true;
    return POLYGON_ENDS_WALK;
  }
  return side == SIDE_CROSS ? POLYGON_CROSSES : POLYGON_MISSED;
}

}  // namespace

const collisionNode_t* kyCollisionModelManagerLocal::LeafForPoint(const kyVec3& p,
                                                                  const kyCollisionModelLocal& model) const {
  const collisionNode_t* node = model.node;
  while (node && node->planeType != -1) {
    // A point exactly on the node's plane goes to child 1. A missing child ends the descent at the
    // node itself, so null comes back only for a model without a tree.
    const collisionNode_t* next = node->children[p[node->planeType] > node->planeDist ? 0 : 1];
    if (!next) break;
    node = next;
  }
  return node;
}

int kyCollisionModelManagerLocal::LocalPointContents(const kyVec3& p, const kyCollisionModelLocal& model) const {
  // Brushes may hang on inner nodes as well, so the walk climbs from the leaf to the root. The
  // first brush that holds the point decides, and contents of several brushes are not combined.
  for (const collisionNode_t* node = LeafForPoint(p, model); node; node = node->parent) {
    for (const collisionRef_t* ref = node->brushes; ref; ref = ref->next) {
      if (ref->index < 0 || ref->index >= model.numBrushes) continue;
      const collisionBrush_t& brush = model.brushes[ref->index];
      if (!PointInShortBounds(brush.bounds, p)) continue;
      int i = 0;
      while (i < brush.numPlanes && brush.planes[i].Distance(p) < 0.0f) i++;
      // The point has to be strictly behind all planes; one lying on a face is outside. A brush
      // without planes passes at once and counts as its bounds.
      if (i == brush.numPlanes) return brush.contents;
    }
  }
  return 0;
}

int kyCollisionModelManagerLocal::ModelPointContents(const kyVec3& point, const kyCollisionModelLocal& model,
                                                     const kyVec3& modelOrigin, const kyMat3& modelAxis) const {
  // Moves the world point into model space: the origin is taken off first, then modelAxis,
  // multiplied from the left, undoes the model's rotation.
  kyVec3 p = point - modelOrigin;
  if (CM_AxisIsRotated(modelAxis)) p = modelAxis * p;
  return LocalPointContents(p, model);
}

// Carries the trace model into the model's space for a static query; depth widens the bounds.
void kyCollisionModelManagerLocal::SetupStaticQuery(collisionQuery_t* q, const kyVec3& start,
                                                    const kyTraceModel& trm, const kyMat3& trmAxis,
                                                    const kyVec3& modelOrigin, const kyMat3& modelAxis,
                                                    float depth) const {
  const bool trmRotated = CM_AxisIsRotated(trmAxis);
  const bool modelRotated = CM_AxisIsRotated(modelAxis);
  q->start = start - modelOrigin;
  // The offset belongs to the trace model, so it turns with trmAxis before the model's rotation is
  // undone.
  q->start += trmRotated ? trm.offset * trmAxis : trm.offset;
  if (modelRotated) q->start = modelAxis * q->start;
  q->end = q->start;
  q->dir = vec3_zero;
  q->numVerts = trm.numVerts;
  q->numEdges = trm.numEdges;
  q->numPolys = trm.numPolys;

  // A vector times trmAxis goes from the trace model out to the world, and modelAxis times a
  // vector goes from the world into the model. This carries directions only, without origins.
  const auto toModel = [&](const kyVec3& v) {
    const kyVec3 turned = trmRotated ? v * trmAxis : v;
    return modelRotated ? modelAxis * turned : turned;
  };
  kyVec3 lowest(1e30f, 1e30f, 1e30f), highest(-1e30f, -1e30f, -1e30f);
  for (int i = 0; i < trm.numVerts; i++) {
    queryVertex_t& v = q->vertices[i];
    kyVec3 p = (trmRotated ? trm.verts[i] * trmAxis : trm.verts[i]) + (start - modelOrigin);
    if (modelRotated) p = modelAxis * p;
    v.p = p;
    v.used = 1;
    for (int a = 0; a < 3; a++) {
      if (p[a] < lowest[a]) lowest[a] = p[a];
      if (p[a] > highest[a]) highest[a] = p[a];
    }
  }
  for (int a = 0; a < 3; a++) {
    // Extents are kept relative to the start and rounded outward, so vertices from -15.5 to 15.5
    // give -16 to 16.
    q->size.b[0][a] = static_cast<int16_t>(std::floor(lowest[a] - q->start[a]));
    q->size.b[1][a] = static_cast<int16_t>(std::ceil(highest[a] - q->start[a]));
  }
  // Edge numbers start at 1, because polygons refer to edges with a sign for direction. The
  // vertices have to be in place by now, since the edge lines are built from them.
  for (int i = 1; i <= trm.numEdges; i++) {
    queryEdge_t& e = q->edges[i];
    e.used = 1;
    e.vertexNum[0] = static_cast<int16_t>(trm.edges[i].v[0]);
    e.vertexNum[1] = static_cast<int16_t>(trm.edges[i].v[1]);
    e.bitNum = static_cast<int16_t>(i);
    e.pl = CM_Line(q->vertices[e.vertexNum[0]].p, q->vertices[e.vertexNum[1]].p);
    e.cross = toModel(trm.edges[i].normal);
  }
  for (int i = 0; i < trm.numPolys; i++) {
    queryPolygon_t& poly = q->polys[i];
    const traceModelPoly_t& source = trm.polys[i];
    poly.used = 1;
    poly.numEdges = static_cast<int16_t>(source.numEdges);
    for (int j = 0; j < source.numEdges; j++) poly.edges[j] = static_cast<int16_t>(source.edges[j]);
    poly.plane.SetNormal(toModel(source.normal));
    const int first = source.edges[0] < 0 ? -source.edges[0] : source.edges[0];
    // Rotating changes just the normal; the distance is found again from a moved vertex of the
    // polygon. Either end of its first edge lies on the plane, so the edge's direction does not
    // matter.
    poly.plane.FitThroughPoint(q->vertices[trm.edges[first].v[0]].p);
  }
  // The bounds reach depth around the start.
  const kyVec3 centre = q->start;
  // Moves start and end apart just for computing the bounds. With a start of 100 and a depth of 2
  // they span 98 to 102 before the size is added; then both go back to the centre, since the query
  // itself does not move.
  q->start = centre - kyVec3(depth, depth, depth);
  q->end = centre + kyVec3(depth, depth, depth);
  CM_SetQueryBounds(q);
  q->start = q->end = centre;
}

// Without a trace model this is a point test that ignores contentMask and fills in contents but no
// other contact field. With one, contents come from the first hit. If the thread query is not
// available, the result is zero contents and a fraction of 1. The model must not be null here;
// Contents checks that.
int kyCollisionModelManagerLocal::PositionTest(trace_t* results, const kyVec3& start, const kyTraceModel* trm,
                                               const kyMat3& trmAxis, int contentMask, kyCollisionModel* model,
                                               const kyVec3& modelOrigin, const kyMat3& modelAxis) {
  kyCollisionModelLocal* cm = static_cast<kyCollisionModelLocal*>(model);
  int contents = 0;
  collisionQuery_t* q = trm ? GetThreadQuery() : nullptr;
  if (!trm) {
    contents = ModelPointContents(start, *cm, modelOrigin, modelAxis);
    results->c.contents = contents;
  } else if (q) {
    BeginQuery(q, cm, CQ_POSITION, contentMask, trm->isConvex, nullptr, 0);
    // A miss must not hand on the material of an earlier query's contact.
    q->trace.c.material = nullptr;
    q->trace.c.surfaceType = nullptr;
    SetupStaticQuery(q, start, *trm, trmAxis, modelOrigin, modelAxis, 0.0f);
    SweepModel(q);
    contents = q->trace.c.contents;
    *results = q->trace;
  }
  // Nothing moves, so the fraction merely says whether something overlaps: 0 for contents, 1 for
  // none.
  results->fraction = contents ? 0.0f : 1.0f;
  results->endpos = start;
  results->endAxis = trmAxis;
  return contents;
}

int kyCollisionModelManagerLocal::Contents(const kyVec3& start, const kyTraceModel* trm, const kyMat3& trmAxis,
                                           int contentMask, kyCollisionModel* model, const kyVec3& modelOrigin,
                                           const kyMat3& modelAxis) {
  if (!model) return 0;
  trace_t discarded{};
  return PositionTest(&discarded, start, trm, trmAxis, contentMask, model, modelOrigin, modelAxis);
}

// Returns how many contacts were written, at most maxContacts. With a direction they are gathered
// along a move of depth times dir, otherwise around the resting trace model.
int kyCollisionModelManagerLocal::Contacts(contactInfo_t* contacts, int maxContacts, const kyVec3& start,
                                           const kyVec3* dir, float depth, const kyTraceModel* trm,
                                           const kyMat3& trmAxis, int contentMask, kyCollisionModel* model,
                                           const kyVec3& modelOrigin, const kyMat3& modelAxis) {
  if (!model || !contacts || maxContacts <= 0) return 0;
  collisionQuery_t* q = GetThreadQuery();
  if (!q) return 0;
  if (dir) {
    // Translation has no contact parameter here, so the array reaches it through this thread's
    // check cache.
    q->checkCache.contacts = contacts;
    q->checkCache.maxContacts = maxContacts;
    q->checkCache.numContacts = 0;
    trace_t discarded{};
    Translation(&discarded, start, start + depth * *dir, trm, trmAxis, contentMask, model, modelOrigin, modelAxis);
    const int found = q->checkCache.numContacts;
    // The hook has to come off, or a later query on this thread could still see the caller's
    // array. The count is read before it is reset.
    q->checkCache.contacts = nullptr;
    q->checkCache.maxContacts = 0;
    q->checkCache.numContacts = 0;
    return found;
  }
  // Contacts at rest are measured from the trace model's own features: without one there is
  // nothing to measure from.
  if (!trm) return 0;
  BeginQuery(q, static_cast<kyCollisionModelLocal*>(model), CQ_CONTACTS, contentMask, trm->isConvex, contacts,
             maxContacts);
  q->depth = depth;
  SetupStaticQuery(q, start, *trm, trmAxis, modelOrigin, modelAxis, depth);
  SweepModel(q);
  const bool rotated = CM_AxisIsRotated(modelAxis);
  // The contacts were found in model space, so they are turned into world space at the end, once
  // for each.
  for (int i = 0; i < q->numContacts; i++) CM_ContactToWorld(contacts[i], modelOrigin, modelAxis, rotated);
  return q->numContacts;
}

// Tests the trace model's vertices in turn and reports the first one inside the brush, with the
// brush face nearest to it as the contact plane.
bool kyCollisionModelManagerLocal::BrushContainsTrmVertex(collisionQuery_t* q, int brushNum) const {
  collisionCheckCache_t& cache = q->checkCache;
  if (cache.brushStamp[brushNum] == cache.checkCount) return false;
  cache.brushStamp[brushNum] = cache.checkCount;
  const collisionBrush_t& brush = q->model->brushes[brushNum];
  if (!(brush.contents & q->contentMask) || !BoundsOverlap(brush.bounds, q->bounds)) return false;
  for (int k = 0; k < q->numVerts; k++) {
    const kyVec3& p = q->vertices[k].p;
    const kyPlane* best = nullptr;
    bool inside = true;
    if (brush.numPlanes == 0) {
      // A brush without planes is its bounds, as the point search takes it.
      inside = PointInShortBounds(brush.bounds, p);
    } else {
      float bestDist = -1e30f;
      for (int i = 0; i < brush.numPlanes && inside; i++) {
        const float d = brush.planes[i].Distance(p);
        if (d >= 0.0f) {
          inside = false;
        } else if (d > bestDist) {
          // Inside, distances are negative and the largest is the nearest face: in a cube reaching
          // 8 units each way, a point at x = 7 is at -1 from the face x = 8 and at -8 or less from
          // the others.
          bestDist = d;
          best = &brush.planes[i];
        }
      }
    }
    if (!inside) continue;
    contactInfo_t& c = q->trace.c;
    q->trace.fraction = 0.0f;
    c.type = CONTACT_TRMVERTEX;
    c.normal = best ? best->Normal() : vec3_zero;
    c.dist = best ? best->Dist() : 0.0f;
    c.contents = brush.contents;
    c.material = brush.material;
    c.point = p;
    c.modelFeature = 0;
    c.trmFeature = k;
    c.surfaceColor = kyVec3(1.0f, 1.0f, 1.0f);
    // Comes last, because the lookup is given the contact and needs it filled in.
    c.surfaceType = GetContactSurfaceType(c, nullptr, &c.surfaceColor.x);
    return true;
  }
  return false;
}

// Looks for an overlap in three ways: a polygon vertex inside a convex trace model, a trace-model
// edge through the polygon, and a polygon edge through a trace-model face. The first hit is
// recorded and returns true.
bool kyCollisionModelManagerLocal::TrmIntersectsPolygon(collisionQuery_t* q, int polyNum) const {
  collisionCheckCache_t& cache = q->checkCache;
  if (!CM_FirstVisit(cache, polyNum)) return false;
  const kyCollisionModelLocal& model = *q->model;
  const collisionPolygon_t& poly = model.polygons[polyNum];
  const int admitted = AdmitPolygon(q, poly);
  if (admitted != POLYGON_CROSSES) return admitted == POLYGON_ENDS_WALK;

  contactInfo_t& c = q->trace.c;
  const auto hit = [&](int type, const kyVec3& normal, float dist, const kyVec3& point, int modelFeature,
                       int trmFeature) {
    q->trace.fraction = 0.0f;
    c.type = type;
    c.normal = normal;
    c.dist = dist;
    c.contents = poly.contents;
    c.material = CM_MaterialForNumber(poly.material);
    c.point = point;
    c.modelFeature = modelFeature;
    c.trmFeature = trmFeature;
    RecordContact(q, poly);
  };

  // A model vertex inside a convex trace model.
  if (q->isConvex) {
    for (int i = 0; i < poly.numEdges; i++) {
      const int e = q->model->PolygonEdges(poly)[i];
      const int edgeNum = e < 0 ? -e : e;
      // A stamped edge went through the whole test with an earlier polygon of this query, so its
      // ends need no second look.
      if (cache.edgeStamp[edgeNum] == cache.checkCount) continue;
      for (int j = 0; j < 2; j++) {
        const int v = model.edges[edgeNum].vertexNum[j];
        if (cache.vertexStamp[v] == cache.checkCount) continue;
        const kyVec3& p = model.vertices[v];
        int best = -1;
        float bestDist = -1e30f;
        bool inside = true;
        for (int t = 0; t < q->numPolys && inside; t++) {
          const float d = q->polys[t].plane.Distance(p);
          if (d >= 0.0f) {
            inside = false;
          } else if (d > bestDist) {
            bestDist = d;
            best = t;
          }
        }
        if (inside && best >= 0) {
          // Trace-model planes face outward, so the contact normal is the negated one. With the
          // normal negated, the plane's distance is d itself.
          hit(CONTACT_MODELVERTEX, -q->polys[best].plane.Normal(), q->polys[best].plane.d, p, v, 0);
          return true;
        }
      }
    }
  }

  for (int i = 0; i < poly.numEdges; i++) {
    const int e = q->model->PolygonEdges(poly)[i];
    const int edgeNum = e < 0 ? -e : e;
    const collisionEdge_t& edge = model.edges[edgeNum];
    // Side bits from an earlier query are discarded. An edge stamped in this query keeps its bits,
    // which saves work for the neighbouring polygon.
    if (cache.edgeStamp[edgeNum] != cache.checkCount) cache.edgeComputed[edgeNum] = 0;
    // The line follows the edge's stored direction, whichever way this polygon walks it, so a
    // cached bit suits both neighbours; the walking direction is applied when the bit is read.
    q->polygonEdgePlueckerCache[i] = CM_Line(model.vertices[edge.vertexNum[0]], model.vertices[edge.vertexNum[1]]);
    // Taking just the starting vertex of each edge reaches all corners, because the edges form a
    // closed loop.
    const int v = edge.vertexNum[e < 0 ? 1 : 0];
    if (cache.vertexStamp[v] != cache.checkCount) {
      cache.vertexComputed[v] = 0;
      cache.vertexStamp[v] = cache.checkCount;
    }
  }

  // A trace-model edge through the polygon.
  int sides[MAX_TRACEMODEL_VERTS];
  // A vertex exactly on the plane counts as in front, so an edge that touches from the front does
  // not cross.
  for (int k = 0; k < q->numVerts; k++) sides[k] = poly.plane.Distance(q->vertices[k].p) < 0.0f ? -1 : 1;
  for (int i = 1; i <= q->numEdges; i++) {
    const queryEdge_t& te = q->edges[i];
    if (sides[te.vertexNum[0]] == sides[te.vertexNum[1]]) continue;
    // An edge that starts behind the polygon passes through it the other way, so the side bits it
    // has to show are reversed.
    const uint32_t flip = sides[te.vertexNum[0]] == -1 ? 1u : 0u;
    bool through = true;
    for (int j = 0; j < poly.numEdges && through; j++) {
      const int e = q->model->PolygonEdges(poly)[j];
      const int edgeNum = e < 0 ? -e : e;
      const uint32_t bit = CachedBit(cache.edgeSides[edgeNum], cache.edgeComputed[edgeNum], i,
                                     [&] { return CM_SideBit(te.pl, q->polygonEdgePlueckerCache[j]) != 0; });
      // A reversed polygon edge turns the side round. The crossing is inside the outline only when
      // all corrected bits equal flip: with flip 0, a forward edge needs bit 0 and a reversed one
      // needs bit 1.
      if (((e < 0 ? 1u : 0u) ^ bit) != flip) through = false;
    }
    if (through) {
      // Reports the end of the trace-model edge that lies behind the polygon: its first vertex
      // when flip is 1, otherwise its second.
      hit(CONTACT_EDGE, poly.plane.Normal(), poly.plane.Dist(), q->vertices[te.vertexNum[flip ? 0 : 1]].p, polyNum, i);
      return true;
    }
  }

  // A model edge through a trace-model polygon.
  for (int i = 0; i < poly.numEdges; i++) {
    const int e = q->model->PolygonEdges(poly)[i];
    const int edgeNum = e < 0 ? -e : e;
    if (cache.edgeStamp[edgeNum] == cache.checkCount) continue;
    // Stamped only now, since the passes above use a missing stamp to tell that the edge is new.
    cache.edgeStamp[edgeNum] = cache.checkCount;
    const collisionEdge_t& edge = model.edges[edgeNum];
    for (int j = 0; j < q->numPolys; j++) {
      const queryPolygon_t& tp = q->polys[j];
      uint32_t bits[2];
      for (int k = 0; k < 2; k++) {
        const int v = edge.vertexNum[k];
        bits[k] = CachedBit(cache.vertexSides[v], cache.vertexComputed[v], j,
                            [&] { return tp.plane.Distance(model.vertices[v]) < 0.0f; });
      }
      if (bits[0] == bits[1]) continue;
      const uint32_t flip = bits[0];
      bool through = true;
      for (int k = 0; k < tp.numEdges && through; k++) {
        const int t = tp.edges[k];
        const int trmEdge = t < 0 ? -t : t;
        // Asks for the same pair of lines as the trace-edge pass and under the same bit, so sides
        // worked out there are not computed again.
        const uint32_t bit = CachedBit(cache.edgeSides[edgeNum], cache.edgeComputed[edgeNum], trmEdge, [&] {
          return CM_SideBit(q->edges[trmEdge].pl, q->polygonEdgePlueckerCache[i]) != 0;
        });
        if (((t < 0 ? 1u : 0u) ^ bit) != flip) through = false;
      }
      if (through) {
        hit(CONTACT_EDGE, -tp.plane.Normal(), tp.plane.d, model.vertices[edge.vertexNum[flip ? 0 : 1]], e, j);
        return true;
      }
    }
  }
  return false;
}

namespace {

// Appends a contact unless the array is full; false when it was.
bool AppendContact(collisionQuery_t* q, const contactInfo_t& c) {
  if (q->numContacts >= q->maxContacts) return false;
  q->contacts[q->numContacts++] = c;
  return true;
}

}  // namespace

// Gathers contacts from vertices near the polygon, from edge pairs and from polygon vertices near
// trace-model faces. Finding contacts does not end the walk; true comes back only when
// AdmitPolygon ends it.
bool kyCollisionModelManagerLocal::PolygonContacts(collisionQuery_t* q, int polyNum) const {
  collisionCheckCache_t& cache = q->checkCache;
  if (!CM_FirstVisit(cache, polyNum)) return false;
  const kyCollisionModelLocal& model = *q->model;
  const collisionPolygon_t& poly = model.polygons[polyNum];
  const int admitted = AdmitPolygon(q, poly);
  if (admitted != POLYGON_CROSSES) return admitted == POLYGON_ENDS_WALK;

  for (int i = 0; i < poly.numEdges; i++) {
    const int e = q->model->PolygonEdges(poly)[i];
    const collisionEdge_t& edge = model.edges[e < 0 ? -e : e];
    q->polygonEdgePlueckerCache[i] = CM_Line(model.vertices[edge.vertexNum[0]], model.vertices[edge.vertexNum[1]]);
  }

  const auto finish = [&](contactInfo_t& c) {
    c.contents = poly.contents;
    c.material = CM_MaterialForNumber(poly.material);
    c.surfaceColor = kyVec3(1.0f, 1.0f, 1.0f);
    c.surfaceType = GetContactSurfaceType(c, &poly, &c.surfaceColor.x);
    AppendContact(q, c);
  };

  // Trace-model vertices within the depth in front of the polygon and over it.
  const kyVec3& n = poly.plane.Normal();
  for (int k = 0; k < q->numVerts; k++) {
    if (!q->vertices[k].used || q->numContacts >= q->maxContacts) continue;
    const kyVec3& v = q->vertices[k].p;
    const float g = poly.plane.Distance(v);
    // Only vertices from the plane up to depth in front of it count: with a depth of 1, a distance
    // of 0.5 is kept and -0.1 is not.
    if (g > q->depth || g < 0.0f) continue;
    // A line through the vertex against the normal runs from front to back, so the vertex is over
    // the polygon when forward edges give bit 0 and reversed ones bit 1.
    const kyPluecker line = CM_Line(v + n, v);
    bool over = true;
    for (int i = 0; i < poly.numEdges && over; i++) {
      if (CM_SideBit(line, q->polygonEdgePlueckerCache[i]) != (q->model->PolygonEdges(poly)[i] < 0 ? 1u : 0u)) over = false;
    }
    if (!over) continue;
    contactInfo_t c = q->trace.c;
    c.type = CONTACT_TRMVERTEX;
    c.normal = n;
    c.dist = poly.plane.Dist();
    c.separation = g;
    c.modelFeature = polyNum;
    c.trmFeature = k;
    c.point = v;
    finish(c);
  }

  // Trace-model edges passing within the depth of the polygon's edges.
  const float depthSqr = q->depth * q->depth;
  for (int k = 1; k <= q->numEdges; k++) {
    const queryEdge_t& te = q->edges[k];
    if (!te.used) continue;
    const kyVec3& a = q->vertices[te.vertexNum[0]].p;
    const kyVec3& b = q->vertices[te.vertexNum[1]].p;
    for (int i = 0; i < poly.numEdges; i++) {
      const int e = q->model->PolygonEdges(poly)[i];
      const int edgeNum = e < 0 ? -e : e;
      const collisionEdge_t& edge = model.edges[edgeNum];
      if (cache.edgeStamp[edgeNum] == cache.checkCount || edge.internal) continue;
      const kyVec3& s = model.vertices[edge.vertexNum[e < 0 ? 1 : 0]];
      const kyVec3& f = model.vertices[edge.vertexNum[e < 0 ? 0 : 1]];
      const kyVec3 m = f - s, d = b - a;
      // N is perpendicular to both edges and so gives the direction of their shortest connection.
      kyVec3 N = m.Cross(d);
      const kyVec3 Q = N.Cross(m);
      // Q is the normal of the plane that holds the model edge and N; da and db are the scaled
      // distances of the trace edge's ends from it. Parallel edges make both zero and are skipped.
      const float k0 = Q * s, da = Q * a - k0, db = Q * b - k0;
      if (da == db) continue;
      // Where the trace edge meets that plane: da = 2 and db = -6 give t = 0.25. Values outside 0
      // to 1 lie beyond the edge's ends.
      const float t = da / (da - db);
      if (t < 0.0f || t > 1.0f) continue;
      const kyVec3 X = a + t * (b - a);
      const float mm = m * m;
      if (mm == 0.0f) continue;
      const float u = ((X - s) * m) / mm;
      if (u < 0.0f || u > 1.0f) continue;
      // What remains after removing the part along the model edge is the gap between the edges,
      // compared squared to save a root.
      const kyVec3 w = (X - s) - u * m;
      if (w * w > depthSqr) continue;
      if (q->numContacts >= q->maxContacts) break;
      // The cross product's sign depends on the edges' directions, so N is turned to point against
      // the trace edge's own normal.
      if (N * te.cross > 0.0f) N = -N;
      const float length = N.Length();
      if (length >= 1.1920929e-7f) N *= 1.0f / length;
      contactInfo_t c = q->trace.c;
      c.type = CONTACT_EDGE;
      c.normal = N;
      c.dist = N * s;
      // N is perpendicular to both edges, so any point on either one gives the same value, and the
      // end points s and a will do.
      c.separation = N * a - c.dist;
      c.modelFeature = e;
      c.trmFeature = k;
      c.point = X;
      finish(c);
    }
  }

  // Model vertices within the depth in front of a trace-model polygon and over it.
  CM_ForEachNewPolygonVertex(q, poly, [&](int vn, int, int) {
    const kyVec3& v = model.vertices[vn];
    // Leaves just this vertex, not the whole function. The query bounds already include the depth,
    // so nothing within reach is lost.
    if (!PointInShortBounds(q->bounds, v)) return;
    for (int t = 0; t < q->numPolys; t++) {
      const queryPolygon_t& tp = q->polys[t];
      if (!tp.used || q->numContacts >= q->maxContacts) continue;
      const float g = tp.plane.Distance(v);
      if (g > q->depth || g < 0.0f) continue;
      // The same test as for trace-model vertices with the roles swapped: the line runs against
      // the face's normal and is checked against the face's edges.
      const kyPluecker line = CM_Line(v + tp.plane.Normal(), v);
      bool over = true;
      for (int k = 0; k < tp.numEdges && over; k++) {
        const int te = tp.edges[k];
        if (CM_SideBit(line, q->edges[te < 0 ? -te : te].pl) != (te < 0 ? 1u : 0u)) over = false;
      }
      if (!over) continue;
      contactInfo_t c = q->trace.c;
      c.type = CONTACT_MODELVERTEX;
      c.normal = -tp.plane.Normal();
      // The contact plane goes through the model's vertex, not through the trace-model face, from
      // which it is g away.
      c.dist = c.normal * v;
      c.separation = g;
      c.modelFeature = vn;
      c.trmFeature = t;
      c.point = v;
      finish(c);
    }
  });
  return false;
}
