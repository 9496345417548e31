// Rotations of a trace model or a point against one placed collision model: the rotation is split
// into steps of less than half a turn, each carried into the model's space with bounds around the
// arcs of the trace model's vertices, and the node tree is walked along the chord of the step.
#include <cmath>

#include "collision/CollisionModelManagerLocal.h"
#include "collision/CollisionQuery.h"
#include "corelib/host/Common.h"

namespace {

int16_t ClampShort(int v) { return static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v)); }

// Integer bounds enclosing the arc of s about o to e, turning about axis, widened by a unit.
kyBoundsShort ArcBounds(const kyVec3& s, const kyVec3& e, const kyVec3& o, const kyVec3& axis) {
  // For a turn below 180 degrees, motion along one axis reverses at most once. The box is
  // therefore set by the two ends, except where a reversal between them pushes one side out.
  kyBoundsShort b;
  const float r2 = (s - o).LengthSqr();
  // Up to a common sign, u and w point along the motion at s and at e.
  const kyVec3 u = (s - o).Cross(axis);
  const kyVec3 w = (e - o).Cross(axis);
  for (int i = 0; i < 3; i++) {
    const float low = s[i] < e[i] ? s[i] : e[i];
    const float high = s[i] > e[i] ? s[i] : e[i];
    // The cast rounds toward zero, which would pull a negative lower bound inwards; the extra unit
    // outside the cast makes up for it.
    int lower = static_cast<int>(low - 1.0f) - 1;
    int upper = static_cast<int>(high + 1.0f) + 1;
    // Differing signs mean that the motion along this axis reversed on the way. With axis (0,0,1),
    // o at 0, s (8,6) and e (8,-6), u.x is 6 and w.x is -6. The extent is 100 and the ends lie
    // above o, so upper becomes int(sqrt(101)) + 1 = 11, while the ends alone would give 10.
    if (std::signbit(u[i]) != std::signbit(w[i])) {
      // The arc passes its extreme on this axis, sqrt(extent) from the axis point.
      const float extent = r2 * std::fabs(1.0f - axis[i] * axis[i]);
      if (o[i] < (s[i] + e[i]) * 0.5f) {
        upper = static_cast<int>(o[i] + std::sqrt(extent + 1.0f)) + 1;
      } else {
        // o - sqrt(extent - 1) lies up to a unit inside the extreme (and is undefined below 1):
        // the bound is the extreme widened by a unit where that is lower.
        const int widened = static_cast<int>(o[i] - std::sqrt(extent) - 1.0f) - 1;
        lower = widened;
        if (extent >= 1.0f) {
          const int narrow = static_cast<int>(o[i] - std::sqrt(extent - 1.0f)) - 1;
          if (narrow < lower) lower = narrow;
        }
      }
    }
    b.b[0][i] = ClampShort(lower);
    b.b[1][i] = ClampShort(upper);
  }
  return b;
}

// Grows to until it also holds b. Starting from the inverted box 32767..-32768 makes the first box
// added replace it whole.
void AddBounds(kyBoundsShort& to, const kyBoundsShort& b) {
  for (int i = 0; i < 3; i++) {
    if (b.b[0][i] < to.b[0][i]) to.b[0][i] = b.b[0][i];
    if (b.b[1][i] > to.b[1][i]) to.b[1][i] = b.b[1][i];
  }
}

kyVec3 Turn(const kyRotation& rotation, const kyVec3& p) {
  return rotation.GetOrigin() + (p - rotation.GetOrigin()) * rotation.ToMat3();
}

}  // namespace

void kyCollisionModelManagerLocal::Rotation(trace_t* results, const kyVec3& start, const kyRotation& rotation,
                                            const kyTraceModel* trm, const kyMat3& trmAxis, int contentMask,
                                            kyCollisionModel* model, const kyVec3& modelOrigin,
                                            const kyMat3& modelAxis) {
  // Without a model the whole turn is free. Only the fraction and the end pose are written; the
  // contact in results stays as the caller left it.
  if (!model) {
    results->fraction = 1.0f;
    results->endpos = Turn(rotation, start);
    results->endAxis = trmAxis * rotation.ToMat3();
    return;
  }
  const float angle = rotation.GetAngle();
  // A zero turn would begin with a maxTan of 0, and the exact tests accept only smaller tangents,
  // so a sweep could record no hit. The position test answers instead.
  if (angle == 0.0f) {
    results->c.material = nullptr;
    results->c.surfaceType = nullptr;
    PositionTest(results, start, trm, trmAxis, contentMask, model, modelOrigin, modelAxis);
    return;
  }
  const kyVec3& origin = rotation.GetOrigin();
  const kyVec3& vec = rotation.GetVec();
  // The solver works with the tangent of half the angle, which is finite and grows with the angle
  // only below half a turn. Both limits are therefore exclusive.
  if (angle > -180.0f && angle < 180.0f) {
    PartialRotation(results, origin, vec, 0.0f, angle, start, trm, trmAxis, contentMask, model, modelOrigin,
                    modelAxis);
    return;
  }
  // Whole turns beyond the first change nothing, so at most one is swept; a hit's fraction is
  // still measured against the whole requested angle.
  float step, limit;
  if (angle >= 360.0f) {
    step = 120.0f, limit = 361.0f;
  } else if (angle <= -360.0f) {
    step = -120.0f, limit = 361.0f;
  } else {
    // Two halves keep each step below 180 degrees. The spare degree in limit keeps rounding from
    // dropping the last step: 270 gives steps ending at 135 and 270, and 405 ends the loop.
    step = angle * 0.5f, limit = std::fabs(angle) + 1.0f;
  }
  float last = 0.0f;
  for (float a = step; std::fabs(a) < limit; a += step) {
    PartialRotation(results, origin, vec, last, a, start, trm, trmAxis, contentMask, model, modelOrigin, modelAxis);
    if (results->fraction < 1.0f) {
      // PartialRotation reports the fraction of its own step, while its end pose is already
      // measured from the original start, so only the fraction is rescaled. For 720 degrees, a hit
      // halfway through the second step gives (120 + 120 * 0.5) / 720 = 0.25.
      results->fraction = (last + step * results->fraction) / angle;
      return;
    }
    last = a;
  }
  results->fraction = 1.0f;
}

// Sweeps from startAngle to endAngle, both in degrees from the unturned start and less than 180
// apart. The set-up is done in the model's space, the polygon tests lower q->maxTan as they find
// earlier hits, and the tangent left over is turned back into a fraction and a world pose.
void kyCollisionModelManagerLocal::PartialRotation(trace_t* results, const kyVec3& rorg, const kyVec3& raxis,
                                                   float startAngle, float endAngle, const kyVec3& start,
                                                   const kyTraceModel* trm, const kyMat3& trmAxis, int contentMask,
                                                   kyCollisionModel* model, const kyVec3& modelOrigin,
                                                   const kyMat3& modelAxis) {
  collisionQuery_t* q = GetThreadQuery();
  if (!q) {
    common->Warning("kyCollisionModelManagerLocal::Rotation: the calling thread is not registered");
    const kyRotation end(rorg, raxis, endAngle);
    results->fraction = 1.0f;
    results->endpos = Turn(end, start);
    results->endAxis = trmAxis * end.ToMat3();
    return;
  }
  BeginQuery(q, static_cast<kyCollisionModelLocal*>(model), CQ_ROTATION, contentMask, true, nullptr, 0);

  q->angle = endAngle - startAngle;
  // PI / 360 turns degrees into half the angle in radians: 90 degrees gives tan(45) = 1. The size
  // alone is kept, and the direction stays in q->angle.
  q->maxTan = q->initialTan = std::fabs(std::tan((kyMath::PI / 360.0f) * q->angle));

  q->start = start - modelOrigin;
  q->axis = raxis;
  q->origin = rorg - modelOrigin;
  // Sliding the origin along the axis leaves the rotation unchanged but makes the next length the
  // true distance from the axis. With axis (0,0,1), an origin at z 10 and a start at z 50, the
  // origin moves to z 50. This relies on a unit axis.
  q->origin -= q->axis * ((q->axis * q->origin) - (q->axis * q->start));
  q->radius = (q->start - q->origin).Length();
  // The error is the height of an arc over a 64-unit chord: about 5.3 at radius 100. At radius 32
  // or less the root has no positive operand, and the whole radius is taken.
  const float r2 = q->radius * q->radius - 1024.0f;
  q->maxError = r2 > 0.0f ? q->radius - std::sqrt(r2) : q->radius;

  const bool modelRotated = CM_AxisIsRotated(modelAxis);
  if (modelRotated) {
    // q->start is not turned here, because a trace model's offset must first be added to it in
    // world space.
    q->axis = modelAxis * q->axis;
    q->origin = modelAxis * q->origin;
  }
  const kyRotation startRotation(q->origin, q->axis, startAngle);
  const kyRotation endRotation(q->origin, q->axis, endAngle);

  // For a vertical axis this vector has no length, so x is taken instead; axis (0,0,1) then gives
  // the frame x, y, z. A turn changes only the first two frame coordinates, which the quadratic's
  // coefficients depend on.
  kyVec3 left(-q->axis.y, q->axis.x, 0.0f);
  const float leftLength = left.Length();
  left = leftLength != 0.0f ? left * (1.0f / leftLength) : kyVec3(1.0f, 0.0f, 0.0f);
  q->frame[0] = left;
  q->frame[1] = -left.Cross(q->axis);
  q->frame[2] = q->axis;
  const auto toFrame = [q](const kyVec3& p) {
    const kyVec3 v = p - q->origin;
    return kyVec3(v * q->frame[0], v * q->frame[1], v * q->frame[2]);
  };
  const auto footOnAxis = [q](const kyVec3& p) { return q->origin + q->axis * (q->axis * (p - q->origin)); };

  if (!trm) {
    if (modelRotated) q->start = modelAxis * q->start;
    // The end is taken from the unturned start, so it must come before the start itself is turned.
    // In the second step of a 270 degree rotation the other order would turn by 135 and then 270.
    q->end = Turn(endRotation, q->start);
    if (startAngle != 0.0f) q->start = Turn(startRotation, q->start);
    queryVertex_t& v = q->vertices[0];
    v.p = q->start;
    v.endp = q->end;
    v.used = 1;
    v.rotationOrigin = footOnAxis(v.p);
    v.rotationBounds = ArcBounds(v.p, v.endp, v.rotationOrigin, q->axis);
    q->numVerts = 1;
    q->numEdges = 0;
    q->numPolys = 0;
    q->pointTrace = true;
    q->bounds = v.rotationBounds;
    q->extents = kyVec3(q->maxError + 1.0f, q->maxError + 1.0f, q->maxError + 1.0f);
    // The point stays in this plane throughout the turn, so polygons farther from it than
    // traceDist1 cannot be met.
    q->tracePlane1.SetNormal(q->axis);
    q->tracePlane1.FitThroughPoint(q->start);
    q->traceDist1 = 1.0f;
  } else {
    q->isConvex = trm->isConvex;
    const bool trmRotated = CM_AxisIsRotated(trmAxis);
    q->start += trmRotated ? trm->offset * trmAxis : trm->offset;
    kyMat3 transform = trmAxis;
    // Vertices are placed from the start without the offset that q->start has just received.
    kyVec3 vertexOrigin = start - modelOrigin;
    if (modelRotated) {
      q->start = modelAxis * q->start;
      // Multiplying by the transpose undoes the model's axis, so one matrix takes trace-model
      // vertices and normals straight into the model's space.
      transform = trmAxis * modelAxis.Transpose();
      vertexOrigin = modelAxis * vertexOrigin;
    }
    q->end = Turn(endRotation, q->start);
    if (startAngle != 0.0f) q->start = Turn(startRotation, q->start);
    q->tracePlane1.SetNormal(q->axis);
    q->tracePlane1.FitThroughPoint(q->start);
    q->traceDist1 = 0.0f;

    q->numVerts = trm->numVerts;
    q->numEdges = trm->numEdges;
    q->numPolys = trm->numPolys;
    kyVec3 framePos[MAX_TRACEMODEL_VERTS];
    for (int i = 0; i < trm->numVerts; i++) {
      queryVertex_t& v = q->vertices[i];
      v.p = trm->verts[i] * transform + vertexOrigin;
      v.endp = Turn(endRotation, v.p);
      if (startAngle != 0.0f) v.p = Turn(startRotation, v.p);
      v.rotationOrigin = footOnAxis(v.p);
      // Turning keeps a vertex's distance from this plane, so the largest distance at the start
      // holds for the whole sweep.
      const float d = std::fabs(q->tracePlane1.Distance(v.p));
      if (d > q->traceDist1) q->traceDist1 = d;
      framePos[i] = toFrame(v.p);
      v.rotationBounds = ArcBounds(v.p, v.endp, v.rotationOrigin, q->axis);
      // A vertex on the axis does not move.
      v.used = (v.p - v.rotationOrigin).LengthSqr() > 2.5e-5f ? 1 : 0;
    }
    q->traceDist1 += 1.0f;

    // Edges count from 1 because polygons refer to them by signed number, and 0 could not carry a
    // direction.
    for (int i = 1; i <= trm->numEdges; i++) {
      queryEdge_t& edge = q->edges[i];
      const int a = trm->edges[i].v[0], b = trm->edges[i].v[1];
      edge.vertexNum[0] = static_cast<int16_t>(a);
      edge.vertexNum[1] = static_cast<int16_t>(b);
      edge.used = static_cast<int16_t>(q->vertices[a].used | q->vertices[b].used);
      edge.pl = CM_Line(q->vertices[a].p, q->vertices[b].p);
      edge.frameLine = CM_Line(framePos[a], framePos[b]);
      // At each angle a point of the edge lies between its two ends, so a box holding both arcs
      // holds everything the edge sweeps.
      edge.rotationBounds = q->vertices[a].rotationBounds;
      AddBounds(edge.rotationBounds, q->vertices[b].rotationBounds);
    }

    q->bounds = kyBoundsShort(32767, 32767, 32767, -32768, -32768, -32768);
    const kyMat3* startTurn = startAngle != 0.0f ? &startRotation.ToMat3() : nullptr;
    for (int i = 0; i < trm->numPolys; i++) {
      const traceModelPoly_t& source = trm->polys[i];
      queryPolygon_t& poly = q->polys[i];
      poly.used = 1;
      poly.numEdges = static_cast<int16_t>(source.numEdges);
      poly.rotationBounds = kyBoundsShort(32767, 32767, 32767, -32768, -32768, -32768);
      for (int j = 0; j < source.numEdges; j++) {
        poly.edges[j] = static_cast<int16_t>(source.edges[j]);
        AddBounds(poly.rotationBounds, q->edges[std::abs(source.edges[j])].rotationBounds);
      }
      kyVec3 normal = source.normal * transform;
      if (startTurn) normal = normal * *startTurn;
      poly.plane.SetNormal(normal);
      const int first = std::abs(static_cast<int>(poly.edges[0]));
      // The vertices already stand at the start angle, so the plane must be fitted after their
      // loop. Either end of the first edge lies on the polygon, so the edge's sign does not
      // matter.
      poly.plane.FitThroughPoint(q->vertices[trm->edges[first].v[0]].p);
      AddBounds(q->bounds, poly.rotationBounds);
    }
    for (int i = 0; i < 3; i++) {
      // Measures how far the swept bounds reach from the start on each side. With the start at
      // 100, bounds 60..150 and a maxError of 5, low is 41, high is 51 and the half-width is 5 +
      // 51 + 1 = 57.
      const int low = std::abs(static_cast<int>(ClampShort(q->bounds.b[0][i] + static_cast<int>(-q->start[i] - 1.0f))));
      const int high = std::abs(static_cast<int>(ClampShort(q->bounds.b[1][i] + static_cast<int>(1.0f - q->start[i]))));
      q->extents[i] = q->maxError + static_cast<float>(low > high ? low : high) + 1.0f;
    }

    // Turning a model vertex backwards by this step's angle is the same relative motion as turning
    // the trace model forwards, so the trace model's polygons can stay at their start position.
    q->modelVertexRotation = kyRotation(q->origin, q->axis, -q->angle);
  }

  SweepModel(q);

  *results = q->trace;
  results->endpos = start;
  // Hits are accepted only below the current maxTan, so an unchanged value means a free turn. In a
  // 90 degree step, a hit at tangent 0.4142 is 45 degrees, a fraction of 0.5.
  results->fraction =
      q->maxTan == q->initialTan ? 1.0f : std::fabs(std::atan(q->maxTan) * (360.0f / kyMath::PI) / q->angle);
  // The end pose is built from the caller's world-space origin, axis and start, so nothing has to
  // be carried back out of the model's space.
  const kyRotation reached(rorg, raxis, startAngle + q->angle * results->fraction);
  results->endpos = Turn(reached, start);
  results->endAxis = trm ? trmAxis * reached.ToMat3() : mat3_identity;
  if (results->fraction < 1.0f) CM_ContactToWorld(results->c, modelOrigin, modelAxis, modelRotated);
}

// Returns true when no further polygon can matter: either the trace model is stuck at its start,
// or it is proved clear of a convex model. A recorded hit later in the turn still returns false,
// since another polygon may be met earlier.
bool kyCollisionModelManagerLocal::RotateTrmAgainstPolygon(collisionQuery_t* q, int polyNum) const {
  const kyCollisionModelLocal& model = *q->model;
  const collisionPolygon_t& poly = model.polygons[polyNum];
  // The stamp is set before the other rejections, so a polygon turned away below is not examined
  // again in this pass.
  if (!CM_FirstVisit(q->checkCache, polyNum)) return false;
  if (!(poly.contents & q->contentMask)) return false;
  for (int a = 0; a < 3; a++) {
    if (q->bounds.b[0][a] > poly.bounds.b[1][a] || poly.bounds.b[0][a] > q->bounds.b[1][a]) return false;
  }
  // The line cache filled below has room for this many edges; a larger polygon is passed over as
  // not hit.
  if (poly.numEdges > CM_MAX_POLYGON_EDGES) return false;
  // A polygon whose plane passes behind the start of a trace model the axis runs through is still
  // tested: the trace model may straddle the plane beside the polygon and turn into its edges.
  if (std::fabs(poly.bounds.PlaneDistance(q->tracePlane1)) > q->traceDist1) return false;
  // A convex model lies behind each of its planes, so a sweep wholly in front of one misses the
  // entire model. Otherwise only this polygon is ruled out.
  switch (q->bounds.PlaneSide(poly.plane, 0.1f)) {
    case kyPlane::SIDE_FRONT:
      if (model.isConvex) {
        q->quickExit = true;
        return true;
      }
      return false;
    case kyPlane::SIDE_BACK:
      return false;
    default:
      break;
  }
  const int16_t* edges = model.PolygonEdges(poly);
  for (int i = 0; i < poly.numEdges; i++) {
    const collisionEdge_t& edge = model.edges[std::abs(static_cast<int>(edges[i]))];
    // Lines run in the edge's stored direction and are indexed by place in the polygon. The tests
    // that read them apply the sign of the polygon's edge number themselves.
    q->polygonEdgePlueckerCache[i] = CM_Line(model.vertices[edge.vertexNum[0]], model.vertices[edge.vertexNum[1]]);
  }
  if (q->pointTrace) {
    RotatingTrmVertexAgainstPolygon(q, poly, polyNum, 0);
    return q->maxTan == 0.0f;
  }
  for (int i = 0; i < q->numVerts; i++) {
    if (q->vertices[i].used) RotatingTrmVertexAgainstPolygon(q, poly, polyNum, i);
  }
  for (int i = 1; i <= q->numEdges; i++) {
    if (q->edges[i].used) RotatingTrmEdgeAgainstPolygon(q, poly, i);
  }
  // This must follow the edge tests. It stamps the polygon's edges, and
  // RotatingTrmEdgeAgainstPolygon skips stamped ones, so running it first would leave no edge to
  // test. The stamps also keep a shared edge from being tested again for a neighbouring polygon.
  CM_ForEachNewPolygonVertex(q, poly, [&](int v, int, int) {
    const kyVec3& p = model.vertices[v];
    for (int a = 0; a < 3; a++) {
      if (p[a] < q->bounds.b[0][a] || p[a] > q->bounds.b[1][a]) return;
    }
    // The foot of the model vertex on the axis, the centre it turns about, is the same for every
    // trace-model polygon.
    const kyVec3 origin = q->origin + q->axis * (q->axis * (p - q->origin));
    for (int j = 0; j < q->numPolys; j++) {
      if (q->polys[j].used) ModelVertexAgainstRotatingTrmPolygon(q, q->polys[j], j, poly, v, origin);
    }
  });
  return q->maxTan == 0.0f;
}
