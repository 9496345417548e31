// The exact tests of a rotation against one model polygon: a turning trace-model vertex against the
// polygon's plane, a turning trace-model edge against the polygon's edges, and a model vertex turned
// backwards against a trace-model polygon. Each pair's separation along the turn is one quadratic in
// the tangent of half the angle, solved with a 0.5 unit margin; the smallest tangent wins.
#include <cmath>

#include "collision/CollisionModelManagerLocal.h"
#include "collision/CollisionQuery.h"

namespace {

// Roots of a r^2 + 2 b r + c = 0; false when there is none. q takes the sign of -b so that no
// digits cancel: the small root near a contact keeps its precision.
bool QuadraticRoots(float a, float b, float c, float& r1, float& r2) {
  if (a != 0.0f) {
    const float disc = b * b - a * c;
    if (disc <= 0.0f) return false;
    const float s = std::sqrt(disc);
    const float q = b < 0.0f ? -b + s : -b - s;
    r1 = q / a;
    r2 = c / q;
    return true;
  }
  if (b == 0.0f) return false;
  r1 = -c / (2.0f * b);
  r2 = 1e10f;
  return true;
}

// The half-angle tangent at which k0 + k1 sin t + k2 cos t reaches 0, no smaller in size than
// minTan; the current maximum (signed like the angle) when no root is closer. False without roots.
bool CollisionTangent(float k0, float k1, float k2, float minTan, float maxTan, float angle, float& tan) {
  float r1, r2;
  if (!QuadraticRoots(k0 - k2, k1, k0 + k2, r1, r2)) return false;
  if (angle < 0.0f) r1 = -r1, r2 = -r2;
  tan = maxTan;
  if (minTan <= r1 && r1 < tan) tan = r1;
  if (minTan <= r2 && r2 < tan) tan = r2;
  if (angle < 0.0f) tan = -tan;
  return true;
}

// The half-angle tangent at which a pair moving apart is farthest apart; false when none.
bool FurthestTangent(float k1, float k2, float angle, float& tan) {
  float r1, r2;
  if (!QuadraticRoots(-k1, -k2, k1, r1, r2)) return false;
  if (angle < 0.0f) r1 = -r1, r2 = -r2;
  if (r1 < 0.0f && r2 < 0.0f) return false;
  tan = r1 > r2 ? r1 : r2;
  if (angle < 0.0f) tan = -tan;
  return true;
}

kyVec3 TurnByTangent(const collisionQuery_t* q, const kyVec3& p, float r) {
  const kyVec3 v = p - q->origin;
  const kyVec3 h = q->axis * (q->axis * v);
  const kyVec3 w = v - h;
  const float inv = 1.0f / (1.0f + r * r);
  const float cosA = (1.0f - r * r) * inv, sinA = 2.0f * r * inv;
  return q->origin + h + cosA * w - sinA * q->axis.Cross(w);
}

kyVec3 Motion(const kyVec3& p, const kyVec3& c, const kyVec3& axis, float angle) {
  const kyVec3 m = (p - c).Cross(axis);
  return angle < 0.0f ? -m : m;
}

kyVec3 ToFrame(const collisionQuery_t* q, const kyVec3& p) {
  const kyVec3 v = p - q->origin;
  return kyVec3(v * q->frame[0], v * q->frame[1], v * q->frame[2]);
}

bool BoundsOverlap(const kyBoundsShort& a, const kyBoundsShort& b) {
  for (int i = 0; i < 3; i++) {
    if (a.b[0][i] > b.b[1][i] || b.b[0][i] > a.b[1][i]) return false;
  }
  return true;
}

// True when the segment a-b may meet the box (separating-axis test on the box axes and the cross
// products of the segment with them).
bool SegmentMeetsBox(const kyVec3& a, const kyVec3& b, const kyBoundsShort& box) {
  kyVec3 centre, half;
  for (int i = 0; i < 3; i++) {
    centre[i] = box.GetCenter(i);
    half[i] = box.GetHalfSize(i);
  }
  const kyVec3 d = (b - a) * 0.5f;
  const kyVec3 m = (a + b) * 0.5f - centre;
  const kyVec3 ad(std::fabs(d.x), std::fabs(d.y), std::fabs(d.z));
  for (int i = 0; i < 3; i++) {
    if (std::fabs(m[i]) > ad[i] + half[i]) return false;
  }
  if (std::fabs(m.y * d.z - m.z * d.y) > half.y * ad.z + half.z * ad.y) return false;
  if (std::fabs(m.z * d.x - m.x * d.z) > half.x * ad.z + half.z * ad.x) return false;
  if (std::fabs(m.x * d.y - m.y * d.x) > half.x * ad.y + half.y * ad.x) return false;
  return true;
}

// The turn coefficients of a model-edge line in frame coordinates against a trace-model frame line.
void EdgeCoefficients(const kyPluecker& l2, const kyPluecker& l1, float& k0, float& k1, float& k2) {
  k0 = l2[0] * l1[4] + l2[4] * l1[0];
  k1 = l2[1] * l1[2] - l2[2] * l1[1] + l2[5] * l1[3] - l2[3] * l1[5];
  k2 = l2[1] * l1[5] + l2[2] * l1[3] + l2[5] * l1[1] + l2[3] * l1[2];
}

}  // namespace

bool kyCollisionModelManagerLocal::RotatePointAgainstPlane(collisionQuery_t* q, const kyVec3& point,
                                                           const kyVec3& endPoint, const kyPlane& plane,
                                                           float angle, const kyVec3& origin, float& tan,
                                                           kyVec3& collisionPoint, kyVec3& direction) const {
  // A point behind the plane meets its front only after coming round: it is never held at the
  // start, and one turning deeper does not come round within the sub-rotation.
  const bool behind = plane.Distance(point) < 0.0f;
  kyPlane margin = plane;
  margin.d -= CM_CLIP_EPSILON;
  const float atOrigin = margin.Distance(origin);
  if (atOrigin * atOrigin > (point - origin).LengthSqr()) return false;
  const kyVec3& n = plane.Normal();
  if (Motion(point, origin, q->axis, angle) * n >= 0.0f) {
    if (margin.Distance(endPoint) >= 0.0f) return false;
    if (Motion(endPoint, origin, q->axis, angle) * n > 0.0f) return false;
  }
  const kyVec3 p = ToFrame(q, point);
  const kyVec3 fn(n * q->frame[0], n * q->frame[1], n * q->frame[2]);
  const float fd = margin.d + n * q->origin;
  const float k0 = fn.z * p.z + fd;
  const float k1 = fn.x * p.y - fn.y * p.x;
  const float k2 = fn.x * p.x + fn.y * p.y;
  if (margin.Distance(point) <= 1e-4f) {
    // Starting inside the margin: stuck unless it moves out, then only a return counts.
    const float dir = angle < 0.0f ? -k1 : k1;
    if (dir <= 0.0f) {
      if (behind) return false;
      tan = 0.0f;
    } else {
      float startTan;
      if (!FurthestTangent(k1, k2, angle, startTan)) return false;
      if (std::fabs(startTan) >= q->maxTan) return false;
      if (!CollisionTangent(k0, k1, k2, std::fabs(startTan), q->maxTan, angle, tan)) {
        // Never out of the margin: held where it is farthest out, unless it never reaches the front.
        if (behind) return false;
        tan = startTan;
      }
    }
  } else if (!CollisionTangent(k0, k1, k2, 0.0f, q->maxTan, angle, tan)) {
    return false;
  }
  if (std::fabs(tan) >= q->maxTan) return false;
  collisionPoint = tan != 0.0f ? TurnByTangent(q, point, tan) : point;
  direction = -n;
  return true;
}

void kyCollisionModelManagerLocal::RotatingTrmVertexAgainstPolygon(collisionQuery_t* q,
                                                                   const collisionPolygon_t& poly, int polyNum,
                                                                   int trmVertex) const {
  const queryVertex_t& v = q->vertices[trmVertex];
  if (!BoundsOverlap(v.rotationBounds, poly.bounds)) return;
  if (v.rotationBounds.PlaneSide(poly.plane, 0.1f) != kyPlane::SIDE_CROSS) return;
  float tan;
  kyVec3 point, direction;
  if (!RotatePointAgainstPlane(q, v.p, v.endp, poly.plane, q->angle, v.rotationOrigin, tan, point, direction)) return;
  const kyPluecker line = CM_Line(point, point + direction);
  const int16_t* edges = q->model->PolygonEdges(poly);
  for (int i = 0; i < poly.numEdges; i++) {
    const float d = CM_PermutedInnerProduct(line, q->polygonEdgePlueckerCache[i]);
    if (edges[i] >= 0 ? d < 0.0f : d > 0.0f) return;
  }
  q->maxTan = std::fabs(tan);
  contactInfo_t& c = q->trace.c;
  c.normal = poly.plane.Normal();
  c.dist = poly.plane.Dist();
  c.separation = poly.plane.Distance(v.p);
  c.type = CONTACT_TRMVERTEX;
  c.modelFeature = polyNum;
  c.trmFeature = trmVertex;
  c.point = point;
  RecordContact(q, poly);
}

void kyCollisionModelManagerLocal::ModelVertexAgainstRotatingTrmPolygon(collisionQuery_t* q,
                                                                        const queryPolygon_t& trmPoly,
                                                                        int trmPolyNum,
                                                                        const collisionPolygon_t& poly,
                                                                        int vertexNum,
                                                                        const kyVec3& origin) const {
  const kyVec3& v = q->model->vertices[vertexNum];
  for (int a = 0; a < 3; a++) {
    if (v[a] < trmPoly.rotationBounds.b[0][a] || v[a] > trmPoly.rotationBounds.b[1][a]) return;
  }
  if ((v - origin).LengthSqr() < 2.5e-5f) return;
  const kyMat3& back = q->modelVertexRotation.ToMat3();
  const kyVec3 end = q->origin + (v - q->origin) * back;
  float tan;
  kyVec3 point, direction;
  if (!RotatePointAgainstPlane(q, v, end, trmPoly.plane, -q->angle, origin, tan, point, direction)) return;
  const kyPluecker line = CM_Line(point, point + direction);
  for (int i = 0; i < trmPoly.numEdges; i++) {
    const int t = trmPoly.edges[i];
    const float d = CM_PermutedInnerProduct(line, q->edges[std::abs(t)].pl);
    if (t >= 0 ? d < 0.0f : d > 0.0f) return;
  }
  q->maxTan = std::fabs(tan);
  contactInfo_t& c = q->trace.c;
  c.normal = -trmPoly.plane.Normal();
  c.dist = c.normal * v;
  c.separation = trmPoly.plane.Distance(v);
  c.type = CONTACT_MODELVERTEX;
  c.modelFeature = vertexNum;
  c.trmFeature = trmPolyNum;
  c.point = v;
  RecordContact(q, poly);
}

bool kyCollisionModelManagerLocal::RotatedEdgeContactPoint(const collisionQuery_t* q, const queryVertex_t& v1,
                                                           const queryVertex_t& v2, const kyVec3& m1,
                                                           const kyVec3& m2, float tan, kyVec3& point,
                                                           kyVec3& normal) const {
  kyVec3 t1 = v1.p, t2 = v2.p;
  if (tan != 0.0f) {
    t1 = TurnByTangent(q, t1, tan);
    t2 = TurnByTangent(q, t2, tan);
  }
  const kyVec3 n = (t2 - t1).Cross(m2 - m1);
  const kyVec3 trmSide = (t2 - t1).Cross(n);
  if ((trmSide * (m1 - t1)) * (trmSide * (m2 - t1)) > 0.0f) return false;
  const kyVec3 modelSide = (m2 - m1).Cross(n);
  const float d1 = modelSide * (t1 - m1);
  const float d2 = modelSide * (t2 - m1);
  if (d1 * d2 > 0.0f) return false;
  if (d1 == d2) return false;
  point = t1 + (d1 / (d1 - d2)) * (t2 - t1);
  normal = n * Motion(point, q->origin, q->axis, q->angle) > 0.0f ? -n : n;
  return true;
}

void kyCollisionModelManagerLocal::RotatingTrmEdgeAgainstPolygon(collisionQuery_t* q, const collisionPolygon_t& poly,
                                                                 int trmEdge) const {
  const queryEdge_t& edge = q->edges[trmEdge];
  if (!BoundsOverlap(edge.rotationBounds, poly.bounds)) return;
  if (edge.rotationBounds.PlaneSide(poly.plane, 0.1f) != kyPlane::SIDE_CROSS) return;
  const kyCollisionModelLocal& model = *q->model;
  const collisionCheckCache_t& cache = q->checkCache;
  const int16_t* edges = model.PolygonEdges(poly);
  for (int i = 0; i < poly.numEdges; i++) {
    const int e = edges[i];
    const int edgeNum = e < 0 ? -e : e;
    if (cache.edgeStamp[edgeNum] == cache.checkCount) continue;
    const collisionEdge_t& modelEdge = model.edges[edgeNum];
    if (modelEdge.internal) continue;
    const kyVec3& first = model.vertices[modelEdge.vertexNum[0]];
    const kyVec3& second = model.vertices[modelEdge.vertexNum[1]];
    const kyVec3& a = e < 0 ? second : first;
    const kyVec3& b = e < 0 ? first : second;
    if (!SegmentMeetsBox(a, b, edge.rotationBounds)) continue;

    const float f1 = CM_PermutedInnerProduct(edge.pl, q->polygonEdgePlueckerCache[i]);
    const kyVec3 shift = modelEdge.normal * 0.5001f;
    const float f2 = CM_PermutedInnerProduct(edge.pl, CM_Line(first + shift, second + shift));
    float k0, k1, k2, tan;
    if (f1 * f2 > 0.0f) {
      const kyVec3 clip = modelEdge.normal * CM_CLIP_EPSILON;
      EdgeCoefficients(CM_Line(ToFrame(q, first + clip), ToFrame(q, second + clip)), edge.frameLine, k0, k1, k2);
      if (!CollisionTangent(k0, k1, k2, 0.0f, q->maxTan, q->angle, tan)) continue;
    } else {
      // The edge's line already passes within the margin: stuck unless the edges part.
      EdgeCoefficients(CM_Line(ToFrame(q, first), ToFrame(q, second)), edge.frameLine, k0, k1, k2);
      const float c0 = k0 + k2;
      const float dir = (q->angle > 0.0f) == (c0 > 0.0f) ? k1 : -k1;
      if (dir <= 0.0f) {
        tan = 0.0f;
      } else {
        float startTan;
        if (!FurthestTangent(k1, k2, q->angle, startTan)) continue;
        if (std::fabs(startTan) >= q->maxTan) continue;
        EdgeCoefficients(CM_Line(ToFrame(q, first + shift), ToFrame(q, second + shift)), edge.frameLine, k0, k1,
                         k2);
        if (!CollisionTangent(k0, k1, k2, std::fabs(startTan), q->maxTan, q->angle, tan)) tan = startTan;
      }
    }
    if (std::fabs(tan) >= q->maxTan) continue;
    kyVec3 point, normal;
    const queryVertex_t& v1 = q->vertices[edge.vertexNum[0]];
    if (!RotatedEdgeContactPoint(q, v1, q->vertices[edge.vertexNum[1]], a, b, tan, point, normal)) continue;
    if ((point - (q->origin + q->axis * (q->axis * (point - q->origin)))).LengthSqr() < 2.5e-5f) continue;
    q->maxTan = std::fabs(tan);
    const float length = normal.Length();
    if (length >= 1.1920929e-7f) normal *= 1.0f / length;
    contactInfo_t& c = q->trace.c;
    c.normal = normal;
    c.dist = normal * a;
    c.separation = normal * v1.p - c.dist;
    c.type = CONTACT_EDGE;
    c.modelFeature = e;
    c.trmFeature = trmEdge;
    c.point = point;
    RecordContact(q, poly);
    if (q->maxTan == 0.0f) return;
  }
}
