// View frustums: corners, planes, projections, culling, exact intersection and fitting.
#include "corelib/geometry/Frustum.h"

#include "corelib/geometry/Winding.h"

// Tests a symmetric view pyramid against points, boxes, spheres, other frustums and windings, and
// builds such pyramids or moves their far plane. The half sizes dLeft and dUp are measured at
// dFar, so dLeft * invFar is the slope of a side plane, and invFar has to change together with
// dFar. The culling tests work in frustum space (x forward, y left, z up) and report true when one
// frustum plane separates the shape. The IntersectsX tests reject that way first, then cross edges
// with faces, except for spheres, which are sorted by region. Corners come in index order for
// corner selection and in ring order for walking edges.
static inline int SignBit(float f) { return static_cast<int>(kyMath::FloatToBits(f) >> 31); }

// Keeps the side slopes by scaling both half sizes with the distance: dFar 100 and dLeft 50 moved
// to 40 give dLeft 20. The current dFar is a divisor, so it must not be zero.
void kyFrustum::MoveFarDistance(float newFar) {
  const float scale = newFar / dFar;
  dLeft *= scale;
  dUp *= scale;
  dFar = newFar;
  invFar = 1.0f / newFar;
}

// In index order bit 0 means the up side, bit 1 the left side and bit 2 the far plane, so 3 is
// near left-up and 4 is far right-down. MinCorner and MaxCorner build indices from these bits. The
// corner vectors run from origin to the far corners and do not include origin.
void kyFrustum::ToIndexPointsAndCornerVecs(kyVec3 indexPoints[8], kyVec3 cornerVecs[4]) const {
  const kyVec3 forward = dFar * axis[0];
  const kyVec3 left = dLeft * axis[1];
  const kyVec3 up = dUp * axis[2];
  cornerVecs[0] = forward - left - up;
  cornerVecs[1] = forward - left + up;
  cornerVecs[2] = forward + left - up;
  cornerVecs[3] = forward + left + up;
  // The near rectangle is the far one shrunk towards the apex. With dNear 0 all four near corners
  // fall on origin.
  const float scale = dNear * invFar;
  for (int i = 0; i < 4; i++) {
    indexPoints[i] = origin + scale * cornerVecs[i];
    indexPoints[i + 4] = origin + cornerVecs[i];
  }
}

void kyFrustum::ToIndexPoints(kyVec3 points[8]) const {
  kyVec3 cornerVecs[4];
  ToIndexPointsAndCornerVecs(points, cornerVecs);
}

// Ring position i holds index corner ringToIndex[i].
static const int ringToIndex[4] = {3, 1, 0, 2};

// Ring order visits left-up, right-up, right-down, left-down, so neighbouring entries share an
// edge, as hullEdges expects.
void kyFrustum::ToPoints(kyVec3 points[8]) const {
  kyVec3 index[8];
  ToIndexPoints(index);
  for (int i = 0; i < 4; i++) {
    points[i] = index[ringToIndex[i]];
    points[i + 4] = index[ringToIndex[i] + 4];
  }
}

// Each fraction slides one far corner along its own edge from the apex: 0 gives origin, 1 the full
// far corner. The fractions follow ring order, not index order.
void kyFrustum::ToClippedPoints(const float fractions[4], kyVec3 points[8]) const {
  kyVec3 index[8], cornerVecs[4];
  ToIndexPointsAndCornerVecs(index, cornerVecs);
  for (int i = 0; i < 4; i++) {
    points[i] = index[ringToIndex[i]];
    points[i + 4] = origin + fractions[i] * cornerVecs[ringToIndex[i]];
  }
}

// Normals point out of the frustum. The distances are relative to the apex: d holds no origin
// term, so a point must have origin subtracted before it is put into these planes.
void kyFrustum::ToPlanes(kyPlane planes[6]) const {
  planes[0].SetNormal(-axis[0]);
  planes[0].d = dNear;
  planes[1].SetNormal(axis[0]);
  planes[1].d = -dFar;
  kyVec3 index[8], cornerVecs[4];
  ToIndexPointsAndCornerVecs(index, cornerVecs);
  // The forward vector lies inside the pyramid, so a side normal with a positive dot against it
  // points inwards and is flipped. The ring pairs produce the side planes in the order up, right,
  // down, left.
  const kyVec3 inside = dFar * axis[0];
  for (int i = 0; i < 4; i++) {
    const kyVec3& a = cornerVecs[ringToIndex[i]];
    const kyVec3& b = cornerVecs[ringToIndex[(i + 1) & 3]];
    kyVec3 n = a.Cross(b);
    n.Normalize();
    if (n * inside > 0.0f) n = -n;
    planes[i + 2].SetNormal(n);
    // The side planes pass through the apex, which is the zero point here.
    planes[i + 2].d = 0.0f;
  }
}

// Index of the corner least along dir, for a frustum frame and its corner vectors.
static inline int MinCorner(const kyMat3& axis, const kyVec3 cornerVecs[4], const kyVec3& dir) {
  // A negative dot with the left axis means the left side lies lower along dir, which sets bit 1;
  // the up axis sets bit 0 the same way. A zero dot is a tie, so either corner gives the same
  // projection.
  const int k = (SignBit(axis[1] * dir) << 1) | SignBit(axis[2] * dir);
  // If the chosen edge runs against dir, moving out to the far plane lowers the projection
  // further, so the far bit is set; otherwise the near corner is the minimum.
  return k | (SignBit(cornerVecs[k] * dir) << 2);
}

static inline int MaxCorner(const kyMat3& axis, const kyVec3 cornerVecs[4], const kyVec3& dir) {
  // Subtracting from 3 flips both side bits, giving the edge opposite to the one MinCorner picks.
  // The far bit is then set when that edge runs along dir.
  const int k = 3 - ((SignBit(axis[1] * dir) << 1) | SignBit(axis[2] * dir));
  return k | (SignBit(-(cornerVecs[k] * dir)) << 2);
}

void kyFrustum::AxisProjectionOfPoints(const kyVec3 indexPoints[8], const kyVec3 cornerVecs[4], const kyVec3& dir,
                                       float& min, float& max) const {
  // The points and dir must share the space in which axis is expressed, since the corner is chosen
  // from axis and read from the points. Two dot products then replace eight.
  min = indexPoints[MinCorner(axis, cornerVecs, dir)] * dir;
  max = indexPoints[MaxCorner(axis, cornerVecs, dir)] * dir;
}

void kyFrustum::AxisProjection(const kyVec3& dir, float& min, float& max) const {
  kyVec3 indexPoints[8], cornerVecs[4];
  ToIndexPointsAndCornerVecs(indexPoints, cornerVecs);
  AxisProjectionOfPoints(indexPoints, cornerVecs, dir, min, max);
}

// Yields the extent along each row of ax. Origin is part of the corners, so the bounds are
// measured from the world zero, not from the apex.
void kyFrustum::AxisProjection(const kyMat3& ax, kyBounds& bounds) const {
  kyVec3 indexPoints[8], cornerVecs[4];
  ToIndexPointsAndCornerVecs(indexPoints, cornerVecs);
  for (int i = 0; i < 3; i++) AxisProjectionOfPoints(indexPoints, cornerVecs, ax[i], bounds[0][i], bounds[1][i]);
}

int kyFrustum::PlaneSide(const kyPlane& plane, float epsilon) const {
  float min, max;
  AxisProjection(plane.Normal(), min, max);
  if (min + plane.d > epsilon) return SIDE_FRONT;
  if (max + plane.d < epsilon) return SIDE_BACK;
  return SIDE_CROSS;
}

// Signed distance from the plane to the closest corner: positive in front, negative behind, and 0
// when the plane cuts the frustum. It is a true length only for a unit normal.
float kyFrustum::PlaneDistance(const kyPlane& plane) const {
  float min, max;
  AxisProjection(plane.Normal(), min, max);
  if (min + plane.d > 0.0f) return min + plane.d;
  if (max + plane.d <= 0.0f) return max + plane.d;
  return 0.0f;
}

// At depth x the half width is dLeft * invFar * x; with dLeft 5 and dFar 10, a point at depth 4
// may be up to 2 to either side. Points on the boundary count as inside.
bool kyFrustum::ContainsPoint(const kyVec3& point) const {
  const kyVec3 p = axis * (point - origin);
  if (p.x < dNear || p.x > dFar) return false;
  if (kyMath::Fabs(p.y) > dLeft * invFar * p.x) return false;
  if (kyMath::Fabs(p.z) > dUp * invFar * p.x) return false;
  return true;
}

bool kyFrustum::CullPoint(const kyVec3& point) const { return !ContainsPoint(point); }

// One bit per violated plane: 1 near, 2 far, 4 left, 8 right, 16 up, 32 down. With dNear 1, dFar
// 10 and dLeft 5, the point (2, 3, 0) exceeds the half width 1 and yields 4.
static inline int LocalPointCullBits(const kyFrustum& f, const kyVec3& p) {
  int bits = 0;
  if (p.x < f.dNear) {
    bits |= 1;
  } else if (p.x > f.dFar) {
    bits |= 2;
  }
  const float w = f.dLeft * f.invFar * p.x;
  if (kyMath::Fabs(p.y) > w) bits |= 4 << SignBit(p.y);
  const float h = f.dUp * f.invFar * p.x;
  if (kyMath::Fabs(p.z) > h) bits |= 16 << SignBit(p.z);
  return bits;
}

// The points must already be in frustum space, and pointCull needs room for numPoints entries. An
// empty set counts as culled and leaves pointCull untouched.
bool kyFrustum::CullLocalPoints(const kyVec3* points, int numPoints, int* pointCull) const {
  if (numPoints <= 0) return true;
  int culled = -1;
  for (int i = 0; i < numPoints; i++) {
    pointCull[i] = LocalPointCullBits(*this, points[i]);
    // A bit survives only if every point is outside that same plane. Points outside different
    // planes leave 0, because the shape between them may still cross the frustum.
    culled &= pointCull[i];
  }
  return culled != 0;
}

bool kyFrustum::CullLocalBox(const kyVec3& localOrigin, const kyVec3& extents, const kyMat3& localAxis) const {
  // The box's reach along the forward axis: each extent weighted by how far its axis leans into x.
  const float r = kyMath::Fabs(localAxis[0].x) * extents.x + kyMath::Fabs(localAxis[1].x) * extents.y +
                  kyMath::Fabs(localAxis[2].x) * extents.z;
  if ((dNear - localOrigin.x) - r > 0.0f) return true;
  if ((localOrigin.x - dFar) - r > 0.0f) return true;

  kyVec3 c = localOrigin;
  kyMat3 ax = localAxis;
  // The frustum is symmetric, so a box centred on the right is mirrored to the left and tested
  // against the left plane alone. The axes must be mirrored along with the centre, or the reach
  // below would belong to a different box.
  if (c.y < 0.0f) {
    c.y = -c.y;
    ax[0].y = -ax[0].y, ax[1].y = -ax[1].y, ax[2].y = -ax[2].y;
  }
  // Centre and reach are both measured along the unnormalised normal (-dLeft, dFar), so its length
  // scales both sides of the comparison and needs no square root.
  float s = kyMath::Fabs((ax[0].y * dFar - ax[0].x * dLeft) * extents.x) +
            kyMath::Fabs((ax[1].y * dFar - ax[1].x * dLeft) * extents.y) +
            kyMath::Fabs((ax[2].y * dFar - ax[2].x * dLeft) * extents.z);
  if ((c.y * dFar - c.x * dLeft) - s > 0.0f) return true;

  c = localOrigin;
  ax = localAxis;
  if (c.z < 0.0f) {
    c.z = -c.z;
    ax[0].z = -ax[0].z, ax[1].z = -ax[1].z, ax[2].z = -ax[2].z;
  }
  s = kyMath::Fabs((ax[0].z * dFar - ax[0].x * dUp) * extents.x) +
      kyMath::Fabs((ax[1].z * dFar - ax[1].x * dUp) * extents.y) +
      kyMath::Fabs((ax[2].z * dFar - ax[2].x * dUp) * extents.z);
  return (c.z * dFar - c.x * dUp) - s > 0.0f;
}

// The bounds as a box in frustum space.
static void LocalBoxOfBounds(const kyFrustum& f, const kyBounds& bounds, kyVec3& c, kyVec3& e, kyMat3& ax) {
  const kyVec3 center = (bounds[0] + bounds[1]) * 0.5f;
  e = bounds[1] - center;
  c = f.axis * (center - f.origin);
  // World axis i seen from the frustum is column i of axis, so the transpose holds the box axes as
  // rows.
  ax = f.axis.Transpose();
}

static void LocalBoxOfBox(const kyFrustum& f, const kyBox& box, kyVec3& c, kyMat3& ax) {
  c = f.axis * (box.center - f.origin);
  for (int i = 0; i < 3; i++) ax[i] = f.axis * box.axis[i];
}

bool kyFrustum::CullBounds(const kyBounds& bounds) const {
  kyVec3 c, e;
  kyMat3 ax;
  LocalBoxOfBounds(*this, bounds, c, e, ax);
  return CullLocalBox(c, e, ax);
}

bool kyFrustum::CullBox(const kyBox& box) const {
  kyVec3 c;
  kyMat3 ax;
  LocalBoxOfBox(*this, box, c, ax);
  return CullLocalBox(c, box.extents, ax);
}

// A sphere near an edge or corner can pass these plane tests without touching the frustum;
// IntersectsSphere settles those cases.
bool kyFrustum::CullSphere(const kySphere& sphere) const {
  const kyVec3 p = axis * (sphere.origin - origin);
  const float r = sphere.radius;
  if (dNear - p.x > r || p.x - dFar > r) return true;
  const float rs = r * r;
  // The value is the distance to the nearer side plane times the length of (dLeft, dFar). With
  // dLeft 3, dFar 4 and p (4, 8, 0) it is 20, a distance of 4, so radius 3 gives 400 > 25 * 9 and
  // culls. The sign is checked first because squaring would lose it.
  float t = dFar * kyMath::Fabs(p.y) - dLeft * p.x;
  if (t > 0.0f && t * t > (dLeft * dLeft + dFar * dFar) * rs) return true;
  t = dFar * kyMath::Fabs(p.z) - dUp * p.x;
  if (t <= 0.0f) return false;
  return rs * (dUp * dUp + dFar * dFar) < t * t;
}

// Only origin and axis are re-expressed. A rigid change of space keeps lengths, so the distances
// and half sizes carry over.
kyFrustum kyFrustum::ToLocal(const kyFrustum& other) const {
  kyFrustum local = other;
  local.origin = axis * (other.origin - origin);
  for (int i = 0; i < 3; i++) local.axis[i] = axis * other.axis[i];
  return local;
}

// One-sided: only this frustum's planes are tried. IntersectsFrustum repeats the test with the
// roles swapped.
bool kyFrustum::CullFrustum(const kyFrustum& frustum) const {
  const kyFrustum local = ToLocal(frustum);
  kyVec3 indexPoints[8], cornerVecs[4];
  local.ToIndexPointsAndCornerVecs(indexPoints, cornerVecs);
  return CullLocalFrustum(local, indexPoints, cornerVecs);
}

// For each plane, the corner least along its outward normal is the one most likely to be inside;
// if even that corner is outside, all eight are. indexPoints must be in index order, so this has
// to run before IndexToRing.
bool kyFrustum::CullLocalFrustum(const kyFrustum& localFrustum, const kyVec3 indexPoints[8],
                                 const kyVec3 cornerVecs[4]) const {
  const kyMat3& ax = localFrustum.axis;
  const float leftScale = dLeft * invFar;
  const float upScale = dUp * invFar;
  const kyVec3* p = &indexPoints[MinCorner(ax, cornerVecs, kyVec3(-1.0f, 0.0f, 0.0f))];
  if (dNear > p->x) return true;
  p = &indexPoints[MinCorner(ax, cornerVecs, kyVec3(1.0f, 0.0f, 0.0f))];
  if (p->x > dFar) return true;
  p = &indexPoints[MinCorner(ax, cornerVecs, kyVec3(-dLeft, dFar, 0.0f))];
  if (p->y > leftScale * p->x) return true;
  p = &indexPoints[MinCorner(ax, cornerVecs, kyVec3(-dLeft, -dFar, 0.0f))];
  if (-leftScale * p->x > p->y) return true;
  p = &indexPoints[MinCorner(ax, cornerVecs, kyVec3(-dUp, 0.0f, dFar))];
  if (p->z > upScale * p->x) return true;
  p = &indexPoints[MinCorner(ax, cornerVecs, kyVec3(-dUp, 0.0f, -dFar))];
  if (-upScale * p->x > p->z) return true;
  return false;
}

// ---- exact intersection

enum { PLANE_NEAR, PLANE_FAR, PLANE_LEFT, PLANE_RIGHT, PLANE_UP, PLANE_DOWN };

// The unnormalised plane functions in frustum space, positive outside.
static inline float PlaneValue(const kyFrustum& f, int plane, const kyVec3& p) {
  // The side values are scaled by the length of their normal. That does not matter to the callers,
  // which use only signs and the ratio d1 / (d1 - d2).
  switch (plane) {
    case PLANE_NEAR: return f.dNear - p.x;
    case PLANE_FAR: return p.x - f.dFar;
    case PLANE_LEFT: return f.dFar * p.y - f.dLeft * p.x;
    case PLANE_RIGHT: return -f.dFar * p.y - f.dLeft * p.x;
    case PLANE_UP: return f.dFar * p.z - f.dUp * p.x;
    default: return -f.dFar * p.z - f.dUp * p.x;
  }
}

// Whether a point on a plane lies on that plane's face.
static inline bool OnFace(const kyFrustum& f, int plane, const kyVec3& p) {
  const float leftScale = f.dLeft * f.invFar;
  const float upScale = f.dUp * f.invFar;
  switch (plane) {
    case PLANE_NEAR:
      return kyMath::Fabs(p.y) <= leftScale * f.dNear && kyMath::Fabs(p.z) <= upScale * f.dNear;
    case PLANE_FAR:
      return kyMath::Fabs(p.y) <= leftScale * f.dFar && kyMath::Fabs(p.z) <= upScale * f.dFar;
    case PLANE_LEFT:
    case PLANE_RIGHT:
      // The point is known to lie on this side plane, so only depth and the other lateral
      // coordinate are checked; testing its own coordinate would let rounding decide.
      return p.x >= f.dNear && p.x <= f.dFar && kyMath::Fabs(p.z) <= upScale * p.x;
    default:
      return p.x >= f.dNear && p.x <= f.dFar && kyMath::Fabs(p.y) <= leftScale * p.x;
  }
}

// True when the segment starts strictly inside or passes through a face. A segment that starts
// outside and ends inside is caught by the face it enters through.
bool kyFrustum::LocalLineIntersection(const kyVec3& start, const kyVec3& end) const {
  const kyVec3 dir = end - start;
  int startInside = 1;
  // With dNear 0 the near face has shrunk to the apex, so the loop skips it. This relies on
  // PLANE_NEAR being first and PLANE_DOWN last in the enum.
  for (int plane = dNear > 0.0f ? PLANE_NEAR : PLANE_FAR; plane <= PLANE_DOWN; plane++) {
    const float d1 = PlaneValue(*this, plane, start);
    startInside &= SignBit(d1);
    if (d1 == 0.0f) continue;
    const float d2 = PlaneValue(*this, plane, end);
    if (SignBit(d1) == SignBit(d2)) continue;
    // The signs differ here, so the divisor is not zero. Values 2 and -6 put the crossing at a
    // quarter of the segment.
    const float f = d1 / (d1 - d2);
    if (OnFace(*this, plane, start + f * dir)) return true;
  }
  return startInside != 0;
}

// The return value tells only whether start is inside. The scales are in units of dir and cover
// the whole line, so they are negative for crossings behind start. Without a crossing, scale1
// stays at infinity and scale2 at minus infinity.
bool kyFrustum::LocalRayIntersection(const kyVec3& start, const kyVec3& dir, float& scale1, float& scale2) const {
  const kyVec3 end = start + dir;
  scale1 = kyMath::INFINITY_F;
  scale2 = -kyMath::INFINITY_F;
  int startInside = 1;
  for (int plane = dNear > 0.0f ? PLANE_NEAR : PLANE_FAR; plane <= PLANE_DOWN; plane++) {
    const float d1 = PlaneValue(*this, plane, start);
    startInside &= SignBit(d1);
    const float d2 = PlaneValue(*this, plane, end);
    if (d1 == d2) continue;
    const float f = d1 / (d1 - d2);
    if (OnFace(*this, plane, start + f * dir)) {
      if (f < scale1) scale1 = f;
      if (f > scale2) scale2 = f;
    }
  }
  return startInside != 0;
}

// Pairs of ring-ordered corners: entries 0 to 3 join the two rings, 4 to 7 go round the first and
// 8 to 11 round the second. Loops skip 4 to 7 by index when the near ring has collapsed, so the
// row order matters.
static const int hullEdges[12][2] = {{0, 4}, {1, 5}, {2, 6}, {3, 7}, {0, 1}, {1, 2},
                                     {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}};

bool kyFrustum::LocalEdgesIntersect(const kyVec3 points[8], bool testFirstRing) const {
  for (int i = 0; i < 12; i++) {
    if (!testFirstRing && i >= 4 && i < 8) continue;
    if (LocalLineIntersection(points[hullEdges[i][0]], points[hullEdges[i][1]])) return true;
  }
  return false;
}

// The points and the bounds must share one space, and the points must be this frustum's corners,
// since its dNear decides whether the near ring is walked.
bool kyFrustum::EdgesIntersectBounds(const kyVec3 points[8], const kyBounds& bounds) const {
  for (int i = 0; i < 12; i++) {
    if (dNear <= 0.0f && i >= 4 && i < 8) continue;
    if (bounds.LineIntersection(points[hullEdges[i][0]], points[hullEdges[i][1]])) return true;
  }
  return false;
}

bool kyFrustum::BoundsCullLocalFrustum(const kyBounds& bounds, const kyFrustum& localFrustum,
                                       const kyVec3 indexPoints[8], const kyVec3 cornerVecs[4]) const {
  for (int i = 0; i < 3; i++) {
    kyVec3 dir(0.0f, 0.0f, 0.0f);
    dir[i] = 1.0f;
    // Along a unit axis the projection is simply the corner's own coordinate, so it can be
    // compared with the bounds directly.
    const float max = indexPoints[MaxCorner(localFrustum.axis, cornerVecs, dir)][i];
    if (max < bounds[0][i]) return true;
    const float min = indexPoints[MinCorner(localFrustum.axis, cornerVecs, dir)][i];
    if (min > bounds[1][i]) return true;
  }
  return false;
}

bool kyFrustum::LineIntersection(const kyVec3& start, const kyVec3& end) const {
  return LocalLineIntersection(axis * (start - origin), axis * (end - origin));
}

bool kyFrustum::RayIntersection(const kyVec3& start, const kyVec3& dir, float& scale1, float& scale2) const {
  if (LocalRayIntersection(axis * (start - origin), axis * dir, scale1, scale2)) return true;
  // On a miss the scales keep their starting values, infinity and minus infinity, and this
  // comparison is false.
  return scale1 <= scale2;
}

// Index order goes diagonally from corner 1 to 2. Swapping the last two of each four gives 0, 1,
// 3, 2, where neighbours differ in one bit and so share an edge.
static inline void IndexToRing(kyVec3 points[8]) {
  kyVec3 t = points[2];
  points[2] = points[3];
  points[3] = t;
  t = points[6];
  points[6] = points[7];
  points[7] = t;
}

bool kyFrustum::IntersectsBounds(const kyBounds& bounds) const {
  kyVec3 c, e;
  kyMat3 ax;
  LocalBoxOfBounds(*this, bounds, c, e, ax);
  if (CullLocalBox(c, e, ax)) return false;

  kyVec3 indexPoints[8], cornerVecs[4];
  ToIndexPointsAndCornerVecs(indexPoints, cornerVecs);
  if (BoundsCullLocalFrustum(bounds, *this, indexPoints, cornerVecs)) return false;

  // The bounds test above picks corners by index bits, so the reordering must wait until it is
  // done.
  IndexToRing(indexPoints);
  if (EdgesIntersectBounds(indexPoints, bounds)) return true;

  // The frustum's edges may all miss while a box edge pierces a face or the box lies wholly
  // inside, so the box edges are tried too, in frustum space.
  kyVec3 boxPoints[8];
  BoxToPoints(c, e, ax, boxPoints);
  return LocalEdgesIntersect(boxPoints, true);
}

bool kyFrustum::IntersectsBox(const kyBox& box) const {
  kyVec3 c;
  kyMat3 ax;
  LocalBoxOfBox(*this, box, c, ax);
  if (CullLocalBox(c, box.extents, ax)) return false;

  // Moving the frustum into the box's space turns the box into plain bounds around zero, so the
  // bounds tests can be reused.
  kyFrustum inBox = *this;
  inBox.origin = box.axis * (origin - box.center);
  for (int i = 0; i < 3; i++) inBox.axis[i] = box.axis * axis[i];
  kyVec3 indexPoints[8], cornerVecs[4];
  inBox.ToIndexPointsAndCornerVecs(indexPoints, cornerVecs);
  const kyBounds boxBounds(-box.extents, box.extents);
  if (BoundsCullLocalFrustum(boxBounds, inBox, indexPoints, cornerVecs)) return false;

  IndexToRing(indexPoints);
  if (EdgesIntersectBounds(indexPoints, boxBounds)) return true;

  kyVec3 boxPoints[8];
  BoxToPoints(c, box.extents, ax, boxPoints);
  return LocalEdgesIntersect(boxPoints, true);
}

bool kyFrustum::IntersectsFrustum(const kyFrustum& frustum) const {
  const kyFrustum localOther = ToLocal(frustum);
  kyVec3 otherPoints[8], otherVecs[4];
  localOther.ToIndexPointsAndCornerVecs(otherPoints, otherVecs);
  if (CullLocalFrustum(localOther, otherPoints, otherVecs)) return false;

  // Both frustums supply possible separating planes, so each is tested in the other's space before
  // the costlier edge tests.
  const kyFrustum localThis = frustum.ToLocal(*this);
  kyVec3 thisPoints[8], thisVecs[4];
  localThis.ToIndexPointsAndCornerVecs(thisPoints, thisVecs);
  if (frustum.CullLocalFrustum(localThis, thisPoints, thisVecs)) return false;

  IndexToRing(otherPoints);
  // The flag describes the frustum whose edges are walked: its near ring is skipped when its own
  // dNear is 0.
  if (LocalEdgesIntersect(otherPoints, frustum.dNear > 0.0f)) return true;

  IndexToRing(thisPoints);
  return frustum.LocalEdgesIntersect(thisPoints, dNear > 0.0f);
}

// After the plane rejections, the centre is sorted by which face, edge or corner of the frustum is
// closest to it, and only that feature is measured against the radius.
bool kyFrustum::IntersectsSphere(const kySphere& sphere) const {
  const kyVec3 p = axis * (sphere.origin - origin);
  const float r = sphere.radius;
  const float rs = r * r;
  const float ay = kyMath::Fabs(p.y), az = kyMath::Fabs(p.z);
  const float leftScale = dLeft * invFar, upScale = dUp * invFar;

  if (r < dNear - p.x || r < p.x - dFar) return false;
  float t = dFar * ay - dLeft * p.x;
  if (t > 0.0f && rs * (dLeft * dLeft + dFar * dFar) < t * t) return false;
  t = dFar * az - dUp * p.x;
  if (t > 0.0f && rs * (dUp * dUp + dFar * dFar) < t * t) return false;

  // Half width and height at the centre's depth, with the depth clamped to the near and far
  // planes.
  float w, h;
  if (p.x > dNear && p.x < dFar) {
    w = leftScale * p.x;
    h = upScale * p.x;
  } else if (p.x >= dFar) {
    w = dLeft;
    h = dUp;
  } else {
    w = leftScale * dNear;
    h = upScale * dNear;
  }
  // 0 none, 1 the +axis side (left / up), 2 the -axis side (right / down).
  const int lateralY = ay - w <= 0.0f ? 0 : 1 + SignBit(p.y);
  const int lateralZ = az - h <= 0.0f ? 0 : 1 + SignBit(p.z);

  enum { BETWEEN, NEAR, FAR } depth = BETWEEN;
  if (p.x >= dNear) {
    // A centre short of dFar can still be nearest to the far edge, because the side faces slant.
    // With dLeft 3 and dFar 4, a centre at depth 3.5 and 4 to the side passes the limit 4 + (3 -
    // 4) * 0.75 = 3.25 and counts as FAR.
    if (p.x > dFar || p.x > dFar + (dLeft - ay) * leftScale || p.x > dFar + (dUp - az) * upScale) depth = FAR;
  } else {
    const float wN = leftScale * dNear, hN = upScale * dNear;
    if (p.x < dNear + (wN - ay) * leftScale && p.x < dNear + (hN - az) * upScale) depth = NEAR;
  }

  const int sides = (lateralY != 0) + (lateralZ != 0);
  if (sides == 0) {
    if (depth == BETWEEN) return true;
    if (depth == NEAR) return dNear - p.x < r;
    return p.x - dFar < r;
  }
  if (sides == 1 && depth == BETWEEN) {
    if (lateralY != 0) {
      t = dFar * ay - dLeft * p.x;
      return t * t < (dLeft * dLeft + dFar * dFar) * rs;
    }
    t = dFar * az - dUp * p.x;
    return t * t < (dUp * dUp + dFar * dFar) * rs;
  }

  kyVec3 points[8];
  ToIndexPoints(points);
  const int far = depth == FAR ? 4 : 0;
  if (sides == 1) {
    // The edge of the near or far rectangle on that side.
    int a, b;
    if (lateralY != 0) {
      // Corners 2 and 3 bound the left side, 0 and 1 the right; below, 1 and 3 bound the top, 0
      // and 2 the bottom. Adding 4 moves to the far rectangle.
      const int l = lateralY == 1 ? 2 : 0;
      a = l, b = l | 1;
    } else {
      const int u = lateralZ == 1 ? 1 : 0;
      a = u, b = u | 2;
    }
    return sphere.LineIntersection(points[a + far], points[b + far]);
  }
  const int corner = (lateralY == 1 ? 2 : 0) | (lateralZ == 1 ? 1 : 0);
  // Outside on two sides, the closest feature is the slanted edge between near and far corner, or
  // a single corner when the centre lies beyond either end.
  if (depth == BETWEEN) return sphere.LineIntersection(points[corner], points[corner + 4]);
  return (points[corner + far] - sphere.origin).LengthSqr() <= rs;
}

// ---- construction and constraint

bool kyFrustum::FromProjectionOfSphere(const kySphere& sphere, const kyVec3& projectionOrigin, float farDist) {
  kyVec3 dir = sphere.origin - projectionOrigin;
  const float dist = dir.Normalize();
  const float r = sphere.radius;
  // The apex must be more than one unit outside the sphere. The negated form also refuses a NaN
  // distance. On failure the distances are zeroed, while origin and axis keep their old values.
  if (!(dist > r + 1.0f)) {
    dNear = dFar = invFar = 0.0f;
    return false;
  }
  origin = projectionOrigin;
  axis = dir.ToMat3();
  dNear = dist - r;
  dFar = farDist;
  invFar = 1.0f / farDist;
  // m is the length of the tangent line from the apex to the sphere, and the half size works out
  // to farDist * r / m. With dist 5 and r 3, m is 4, l is 2.4 and the slope 2.4 / 3.2 = 0.75.
  const float m = kyMath::Sqrt(dist * dist - r * r);
  const float l = m * (r / dist);
  dLeft = dUp = farDist * l / kyMath::Sqrt(m * m - l * l);
  return true;
}

bool kyFrustum::FromProjectionOfBox(const kyBox& box, const kyVec3& projectionOrigin, float farDist) {
  // Cleared first, so each early return leaves zero distances behind.
  dNear = dFar = invFar = 0.0f;
  kyVec3 dir = box.center - projectionOrigin;
  if (dir.Normalize() == 0.0f) return false;

  int bestAxis = 0;
  {
    const float e0 = box.extents[0] * box.extents[0];
    const float e1 = box.extents[1] * box.extents[1];
    const float e2 = box.extents[2] * box.extents[2];
    const float a0 = kyMath::Fabs(box.axis[0] * dir);
    const float a1 = kyMath::Fabs(box.axis[1] * dir);
    const float a2 = kyMath::Fabs(box.axis[2] * dir);
    float bestA = a0, bestE = e0;
    // Picks the box axis with the smallest |axis * dir| / extent squared, cross-multiplied to
    // avoid dividing by a zero extent. Alignments 0.6 and 0.8 with extents 1 and 2 compare 0.8 * 1
    // < 0.6 * 4, so the second axis wins.
    if (a1 * e0 < a0 * e1) bestAxis = 1, bestA = a1, bestE = e1;
    if (a2 * bestE < bestA * e2) bestAxis = 2;
  }

  // The first pass looks at the box centre and finds how far the silhouette sits off that line;
  // the second rebuilds the frame on the corrected direction and measures the final sizes.
  for (int pass = 0; pass < 2; pass++) {
    axis[0] = dir;
    axis[1] = box.axis[bestAxis] - dir * (box.axis[bestAxis] * dir);
    axis[1].Normalize();
    axis[2] = axis[0].Cross(axis[1]);

    const kyVec3 localCenter = axis * (box.center - projectionOrigin);
    kyMat3 localAxis;
    for (int j = 0; j < 3; j++) localAxis[j] = axis * box.axis[j];
    kyVec3 points[8];
    BoxToPoints(localCenter, box.extents, localAxis, points);
    for (int i = 0; i < 8; i++) {
      // Each corner must be more than one unit ahead. This also keeps x positive, which the
      // cross-multiplied slope comparisons and the divisions below depend on.
      if (points[i].x <= 1.0f) return false;
    }

    int nearest = 0, minY = 0, maxY = 0, minZ = 0, maxZ = 0;
    for (int i = 1; i < 8; i++) {
      const kyVec3& p = points[i];
      if (p.x < points[nearest].x) nearest = i;
      if (p.y * points[minY].x < points[minY].y * p.x) minY = i;
      if (p.y * points[maxY].x > points[maxY].y * p.x) maxY = i;
      if (p.z * points[minZ].x < points[minZ].z * p.x) minZ = i;
      if (p.z * points[maxZ].x > points[maxZ].z * p.x) maxZ = i;
    }

    if (pass == 0) {
      // The frustum is symmetric, so its axis should halve the angle between the extremes: -10 and
      // 30 degrees turn it by 10, leaving 20 on each side.
      const float aY = (kyMath::ATan16(points[minY].y, points[minY].x) + kyMath::ATan16(points[maxY].y, points[maxY].x)) * 0.5f;
      const float aZ = (kyMath::ATan16(points[minZ].z, points[minZ].x) + kyMath::ATan16(points[maxZ].z, points[maxZ].x)) * 0.5f;
      dir += kyMath::Tan16(aY) * axis[1] + kyMath::Tan16(aZ) * axis[2];
      dir.Normalize();
      continue;
    }
    origin = projectionOrigin;
    dNear = points[nearest].x;
    dFar = farDist;
    const float y0 = kyMath::Fabs(points[minY].y / points[minY].x), y1 = kyMath::Fabs(points[maxY].y / points[maxY].x);
    const float z0 = kyMath::Fabs(points[minZ].z / points[minZ].x), z1 = kyMath::Fabs(points[maxZ].z / points[maxZ].x);
    // The larger slope is used for both sides, so the symmetric pyramid covers the box even if the
    // re-aimed axis is not exactly central.
    dLeft = farDist * (y0 > y1 ? y0 : y1);
    dUp = farDist * (z0 > z1 ? z0 : z1);
    invFar = 1.0f / farDist;
    return true;
  }
  return false;
}

bool kyFrustum::FromProjectionOfBounds(const kyBounds& bounds, const kyVec3& projectionOrigin, float farDist) {
  const kyVec3 center = (bounds[0] + bounds[1]) * 0.5f;
  return FromProjectionOfBox(kyBox(center, bounds[1] - center, mat3_identity), projectionOrigin, farDist);
}

// A distance at or before the near plane cannot be used, so the far plane is put one unit past
// dNear and false is returned. A distance beyond the current dFar is accepted too and lengthens
// the frustum.
bool kyFrustum::ConstrainFar(float d) {
  if (d <= dNear) {
    MoveFarDistance(dNear + 1.0f);
    return false;
  }
  MoveFarDistance(d);
  return true;
}

bool kyFrustum::ConstrainToSphere(const kySphere& sphere) {
  return ConstrainFar(axis[0] * sphere.origin + sphere.radius - axis[0] * origin);
}

bool kyFrustum::ConstrainToBox(const kyBox& box) {
  // The box's half length along the view axis, so the far plane lands on its farthest corner.
  float reach = 0.0f;
  for (int i = 0; i < 3; i++) reach += kyMath::Fabs(axis[0] * box.axis[i]) * box.extents[i];
  return ConstrainFar(axis[0] * box.center + reach - axis[0] * origin);
}

bool kyFrustum::ConstrainToBounds(const kyBounds& bounds) {
  const kyVec3 c = (bounds[0] + bounds[1]) * 0.5f;
  float reach = 0.0f;
  for (int i = 0; i < 3; i++) reach += kyMath::Fabs((bounds[1][i] - c[i]) * axis[0][i]);
  return ConstrainFar(axis[0] * c + reach - axis[0] * origin);
}

bool kyFrustum::ConstrainToFrustum(const kyFrustum& frustum) {
  float min, max;
  // The projection is measured from the world zero, so the apex's own projection is subtracted to
  // get a distance.
  frustum.AxisProjection(axis[0], min, max);
  return ConstrainFar(max - axis[0] * origin);
}

// ---- windings: points are carried into frustum space one at a time, so no scratch storage is needed

static inline kyVec3 LocalWindingPoint(const kyFrustum& f, const kyWinding& w, int i) {
  const kyVec5& p = w[i];
  return f.axis * (kyVec3(p.x, p.y, p.z) - f.origin);
}

bool kyFrustum::CullWinding(const kyWinding& winding) const {
  const int n = winding.GetNumPoints();
  if (n <= 0) return true;
  int culled = -1;
  // Stops as soon as no plane is shared by the points seen so far, since further points cannot
  // bring a bit back.
  for (int i = 0; i < n && culled != 0; i++) culled &= LocalPointCullBits(*this, LocalWindingPoint(*this, winding, i));
  return culled != 0;
}

bool kyFrustum::IntersectsWinding(const kyWinding& winding) const {
  const int n = winding.GetNumPoints();
  if (n <= 0) return false;
  int culled = -1;
  for (int i = 0; i < n; i++) culled &= LocalPointCullBits(*this, LocalWindingPoint(*this, winding, i));
  if (culled != 0) return false;

  kyPlane plane;
  winding.GetPlane(plane);
  float min, max;
  AxisProjection(plane.Normal(), min, max);
  // The winding's plane must pass between the frustum's lowest and highest corner, otherwise
  // nothing on it can touch.
  if (!(min + plane.d <= 0.0f && max + plane.d >= 0.0f)) return false;

  kyVec3 prev = LocalWindingPoint(*this, winding, 0);
  int prevBits = LocalPointCullBits(*this, prev);
  // Running to n with i % n closes the loop with the edge from the last point back to the first.
  for (int i = 1; i <= n; i++) {
    const kyVec3 cur = LocalWindingPoint(*this, winding, i % n);
    const int curBits = LocalPointCullBits(*this, cur);
    // A shared bit means both ends are outside the same plane, so the edge cannot enter and the
    // costlier test is skipped.
    if ((prevBits & curBits) == 0 && LocalLineIntersection(prev, cur)) return true;
    prev = cur;
    prevBits = curBits;
  }

  // A winding wider than the frustum can be cut by it without any winding edge touching it, so the
  // frustum's edges are tried against the winding, in world space.
  kyVec3 points[8];
  ToPoints(points);
  for (int i = 0; i < 12; i++) {
    if (dNear <= 0.0f && i >= 4 && i < 8) continue;
    if (winding.LineIntersection(plane, points[hullEdges[i][0]], points[hullEdges[i][1]], false)) return true;
  }
  return false;
}
