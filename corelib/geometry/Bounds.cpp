// Axis-aligned bounds: construction from points, frames, sweeps, and plane, ray and segment tests.
#include "corelib/geometry/Bounds.h"

#include "corelib/math/Rotation.h"
#include "corelib/simd/SIMD.h"
#include "corelib/text/Str.h"

// Builds axis-aligned boxes, held as a minimum corner b[0] and a maximum corner b[1], around
// points, transformed boxes and swept motion, and tests them against points, planes, rays and
// segments. The plane tests, the segment test and the box transforms work from a centre and
// half-sizes, so they expect no minimum above its maximum. Both bounds forms share the plane
// helpers, and a rotating box is bounded through the arcs of its corners.
kyBounds bounds_zero(kyVec3(0.0f, 0.0f, 0.0f), kyVec3(0.0f, 0.0f, 0.0f));

float kyBounds::GetRadius() const {
  float total = 0.0f;
  for (int i = 0; i < 3; i++) {
    float b0 = kyMath::Fabs(b[0][i]);
    float b1 = kyMath::Fabs(b[1][i]);
    total += b0 > b1 ? b0 * b0 : b1 * b1;
  }
  return kyMath::Sqrt(total);
}

float kyBounds::GetRadius(const kyVec3& center) const {
  float total = 0.0f;
  for (int i = 0; i < 3; i++) {
    float b0 = kyMath::Fabs(center[i] - b[0][i]);
    float b1 = kyMath::Fabs(b[1][i] - center[i]);
    total += b0 > b1 ? b0 * b0 : b1 * b1;
  }
  return kyMath::Sqrt(total);
}

float kyBounds::ShortestDistance(const kyVec3& point) const {
  if (ContainsPoint(point)) return 0.0f;
  // Only axes on which the point lies outside add to the sum: for a box from 0 to 1 on each axis,
  // (4, 5, 0.5) gives 9 + 16 and a distance of 5.
  float distance = 0.0f;
  for (int i = 0; i < 3; i++) {
    if (point[i] < b[0][i]) {
      float delta = b[0][i] - point[i];
      distance += delta * delta;
    } else if (point[i] > b[1][i]) {
      float delta = point[i] - b[1][i];
      distance += delta * delta;
    }
  }
  return kyMath::Sqrt(distance);
}

// Centre distance and projected half-size of a box against a plane: the shared core of the
// plane tests of both bounds forms.
static inline void BoxPlaneExtent(const kyVec3& center, const kyVec3& extents, const kyPlane& plane, float& d1,
                                  float& d2) {
  // Along the normal the box covers d1 - d2 to d1 + d2. These are true distances only while the
  // normal has unit length.
  d1 = plane.Normal() * center + plane.d;
  d2 = kyMath::Fabs(extents.x * plane.a) + kyMath::Fabs(extents.y * plane.b) + kyMath::Fabs(extents.z * plane.c);
}

// With d1 = 5 and d2 = 2 the nearest part is 3 in front; d1 = -5 gives -3, and a box that reaches
// the plane gives 0.
static inline float PlaneDistanceFrom(float d1, float d2) {
  if (d1 - d2 > 0.0f) return d1 - d2;
  if (d1 + d2 < 0.0f) return d1 + d2;
  return 0.0f;
}

static inline int PlaneSideFrom(float d1, float d2, float epsilon) {
  if (d1 - d2 > epsilon) return SIDE_FRONT;
  if (d1 + d2 < -epsilon) return SIDE_BACK;
  return SIDE_CROSS;
}

float kyBounds::PlaneDistance(const kyPlane& plane) const {
  kyVec3 center = (b[0] + b[1]) * 0.5f;
  float d1, d2;
  BoxPlaneExtent(center, b[1] - center, plane, d1, d2);
  return PlaneDistanceFrom(d1, d2);
}

int kyBounds::PlaneSide(const kyPlane& plane, float epsilon) const {
  kyVec3 center = (b[0] + b[1]) * 0.5f;
  float d1, d2;
  BoxPlaneExtent(center, b[1] - center, plane, d1, d2);
  return PlaneSideFrom(d1, d2, epsilon);
}

// Of the face planes that separate start from the box, picks the one needing the largest step
// along dir, then checks the point reached there on the other two axes. scale keeps its sign, so a
// box behind start gives a negative value.
bool kyBounds::RayIntersection(const kyVec3& start, const kyVec3& dir, float& scale) const {
  int axis = -1;
  int inside = 0;
  scale = 0.0f;
  for (int i = 0; i < 3; i++) {
    int side;
    if (start[i] < b[0][i]) {
      side = 0;
    } else if (start[i] > b[1][i]) {
      side = 1;
    } else {
      inside++;
      continue;
    }
    // With no motion on this axis the ray stays outside the box; either the inside count or the
    // final range check then rejects it.
    if (dir[i] == 0.0f) continue;
    float f = start[i] - b[side][i];
    if (axis < 0 || kyMath::Fabs(f) > kyMath::Fabs(scale * dir[i])) {
      scale = -(f / dir[i]);
      axis = i;
    }
  }
  if (axis < 0) {
    scale = 0.0f;
    return inside == 3;
  }
  int a1 = (axis + 1) % 3;
  int a2 = (axis + 2) % 3;
  float h1 = start[a1] + scale * dir[a1];
  float h2 = start[a2] + scale * dir[a2];
  return h1 >= b[0][a1] && h1 <= b[1][a1] && h2 >= b[0][a2] && h2 <= b[1][a2];
}

// Separating-axis test on the segment's midpoint and half vector: first the three box axes, then
// their cross products with the segment. Touching counts as a hit, since only a strictly greater
// distance separates.
bool kyBounds::LineIntersection(const kyVec3& start, const kyVec3& end) const {
  const kyVec3 center = (b[0] + b[1]) * 0.5f;
  const kyVec3 extents = b[1] - center;
  const kyVec3 lineDir = (end - start) * 0.5f;
  const kyVec3 lineCenter = start + lineDir;
  const kyVec3 dir = lineCenter - center;
  const kyVec3 ad(kyMath::Fabs(lineDir.x), kyMath::Fabs(lineDir.y), kyMath::Fabs(lineDir.z));

  if (kyMath::Fabs(dir.x) > extents.x + ad.x) return false;
  if (kyMath::Fabs(dir.y) > extents.y + ad.y) return false;
  if (kyMath::Fabs(dir.z) > extents.z + ad.z) return false;

  const kyVec3 cross = lineDir.Cross(dir);
  if (kyMath::Fabs(cross.x) > extents.y * ad.z + extents.z * ad.y) return false;
  if (kyMath::Fabs(cross.y) > extents.x * ad.z + extents.z * ad.x) return false;
  if (kyMath::Fabs(cross.z) > extents.x * ad.y + extents.y * ad.x) return false;
  return true;
}

void kyBounds::FromPoints(const kyVec3* points, int numPoints) {
  if (numPoints <= 0 || points == nullptr) {
    Clear();
    return;
  }
  if (kySIMD::activeProcessor != nullptr) {
    kySIMD::activeProcessor->MinMax(b[0], b[1], points, numPoints);
    return;
  }
  Clear();
  for (int i = 0; i < numPoints; i++) AddPoint(points[i]);
}

void kyBounds::FromPointTranslation(const kyVec3& point, const kyVec3& translation) {
  for (int i = 0; i < 3; i++) {
    if (translation[i] < 0.0f) {
      b[0][i] = point[i] + translation[i];
      b[1][i] = point[i];
    } else {
      b[0][i] = point[i];
      b[1][i] = point[i] + translation[i];
    }
  }
}

void kyBounds::FromBoundsTranslation(const kyBounds& bounds, const kyVec3& origin, const kyMat3& axis,
                                     const kyVec3& translation) {
  // The rows of a rotation have unit length, so three ones on the diagonal mean the identity and
  // the box need only be moved.
  if (axis[0][0] == 1.0f && axis[1][1] == 1.0f && axis[2][2] == 1.0f) {
    b[0] = bounds[0] + origin;
    b[1] = bounds[1] + origin;
  } else {
    FromTransformedBounds(bounds, origin, axis);
  }
  for (int i = 0; i < 3; i++) {
    if (translation[i] < 0.0f) {
      b[0][i] += translation[i];
    } else {
      b[1][i] += translation[i];
    }
  }
}

void kyBounds::FromTransformedBounds(const kyBounds& bounds, const kyVec3& origin, const kyMat3& axis) {
  const kyVec3 center = (bounds[0] + bounds[1]) * 0.5f;
  const kyVec3 extents = bounds[1] - center;
  kyVec3 rotatedExtents;
  for (int i = 0; i < 3; i++) {
    // Absolute values add up the reach of each half-edge whichever way it points: half-sizes of 1
    // and 1 turned by 45 degrees reach about 1.41.
    rotatedExtents[i] = kyMath::Fabs(extents[0] * axis[0][i]) + kyMath::Fabs(extents[1] * axis[1][i]) +
                        kyMath::Fabs(extents[2] * axis[2][i]);
  }
  const kyVec3 c = origin + center * axis;
  b[0] = c - rotatedExtents;
  b[1] = c + rotatedExtents;
}

void kyBounds::FromMatrixTransformedBounds(const kyBounds& bounds, const float m[16]) {
  const kyVec3 c = (bounds[0] + bounds[1]) * 0.5f;
  const kyVec3 e = bounds[1] - c;
  for (int r = 0; r < 3; r++) {
    // Columns are stored one after another, with the translation in m[12] to m[14]. The bottom row
    // is not read, so the matrix must be affine.
    float center = m[r] * c.x + m[4 + r] * c.y + m[8 + r] * c.z + m[12 + r];
    float half = kyMath::Fabs(m[r] * e.x) + kyMath::Fabs(m[4 + r] * e.y) + kyMath::Fabs(m[8 + r] * e.z);
    b[0][r] = center - half;
    b[1][r] = center + half;
  }
}

kyBounds BoundsForPointRotation(const kyVec3& start, const kyRotation& rotation) {
  const kyVec3& origin = rotation.GetOrigin();
  const kyVec3& v = rotation.GetVec();
  const kyVec3 end = (start - origin) * rotation.ToMat3() + origin;

  // Projecting start onto the rotation axis gives the centre of its circle, which holds only for a
  // unit v.
  const kyVec3 center = origin + v * (v * (start - origin));
  const float radiusSqr = (start - center).LengthSqr();
  const kyVec3 v1 = (start - center).Cross(v);
  const kyVec3 v2 = (end - center).Cross(v);

  kyBounds bounds;
  for (int i = 0; i < 3; i++) {
    const float lo = start[i] < end[i] ? start[i] : end[i];
    const float hi = start[i] < end[i] ? end[i] : start[i];
    // These components follow the direction of travel. Opposite signs at the two ends mean the arc
    // passes an extreme on this axis, so its end points alone do not bound it.
    if ((v1[i] > 0.0f && v2[i] < 0.0f) || (v1[i] < 0.0f && v2[i] > 0.0f)) {
      float across = radiusSqr * (1.0f - v[i] * v[i]);
      // A non-unit axis can push the product below 0; the arc is then a point on this axis.
      const float x = across > 0.0f ? kyMath::Sqrt(across) : 0.0f;
      // In an arc under 180 degrees the chord's midpoint lies on the same side as the extreme. On
      // the unit circle about z, an arc from 45 to 135 degrees gets y from 0.707 to 1.
      if ((start[i] + end[i]) * 0.5f - center[i] > 0.0f) {
        bounds[0][i] = lo;
        bounds[1][i] = center[i] + x;
      } else {
        bounds[0][i] = center[i] - x;
        bounds[1][i] = hi;
      }
    } else {
      bounds[0][i] = lo;
      bounds[1][i] = hi;
    }
  }
  return bounds;
}

void kyBounds::FromPointRotation(const kyVec3& point, const kyRotation& rotation) {
  if (kyMath::Fabs(rotation.GetAngle()) < 180.0f) {
    *this = BoundsForPointRotation(point, rotation);
    return;
  }
  // From 180 degrees up the midpoint test no longer decides the side, so a cube around the whole
  // sphere through the point is used, larger than the arc needs.
  const float radius = (point - rotation.GetOrigin()).Length();
  const kyVec3 r(radius, radius, radius);
  b[0] = rotation.GetOrigin() - r;
  b[1] = rotation.GetOrigin() + r;
}

void kyBounds::FromBoundsRotation(const kyBounds& bounds, const kyVec3& origin, const kyMat3& axis,
                                  const kyRotation& rotation) {
  if (kyMath::Fabs(rotation.GetAngle()) < 180.0f) {
    Clear();
    kyVec3 corners[8];
    bounds.ToPoints(corners);
    // Corners are enough, because at each angle the box is the convex hull of its turned corners.
    for (int i = 0; i < 8; i++) AddBounds(BoundsForPointRotation(corners[i] * axis + origin, rotation));
    return;
  }
  const kyVec3 center = (bounds[0] + bounds[1]) * 0.5f;
  // Half the diagonal plus the distance between the two centres: 2 and 5 give 7, which no corner
  // can exceed.
  const float radius = (bounds[1] - center).Length() + ((center * axis + origin) - rotation.GetOrigin()).Length();
  const kyVec3 r(radius, radius, radius);
  b[0] = rotation.GetOrigin() - r;
  b[1] = rotation.GetOrigin() + r;
}

void kyBounds::ToPoints(kyVec3 points[8]) const {
  for (int i = 0; i < 8; i++) {
    // The exclusive or makes each group of four walk around its face's outline instead of jumping
    // across the diagonal.
    points[i].x = b[(i ^ (i >> 1)) & 1].x;
    points[i].y = b[(i >> 1) & 1].y;
    points[i].z = b[(i >> 2) & 1].z;
  }
}

void kyBounds::ToPlanes(kyPlane planes[6]) const {
  // Normals point outwards, so points inside give negative values: with a maximum z of 4, z = 1
  // gives -3.
  planes[0].Set(0.0f, 0.0f, 1.0f, -b[1].z);
  planes[1].Set(0.0f, 0.0f, -1.0f, b[0].z);
  planes[2].Set(0.0f, 1.0f, 0.0f, -b[1].y);
  planes[3].Set(0.0f, -1.0f, 0.0f, b[0].y);
  planes[4].Set(1.0f, 0.0f, 0.0f, -b[1].x);
  planes[5].Set(-1.0f, 0.0f, 0.0f, b[0].x);
}

const char* kyBounds::ToString(int precision) const {
  const float values[6] = {b[0].x, b[0].y, b[0].z, b[1].x, b[1].y, b[1].z};
  return kyStr::FloatArrayToString(values, 6, precision);
}

float kyBoundsShort::PlaneDistance(const kyPlane& plane) const {
  // Feeding the same helpers keeps the sign and epsilon rules equal to those of kyBounds.
  kyVec3 center(GetCenter(0), GetCenter(1), GetCenter(2));
  kyVec3 extents(GetHalfSize(0), GetHalfSize(1), GetHalfSize(2));
  float d1, d2;
  BoxPlaneExtent(center, extents, plane, d1, d2);
  return PlaneDistanceFrom(d1, d2);
}

int kyBoundsShort::PlaneSide(const kyPlane& plane, float epsilon) const {
  kyVec3 center(GetCenter(0), GetCenter(1), GetCenter(2));
  kyVec3 extents(GetHalfSize(0), GetHalfSize(1), GetHalfSize(2));
  float d1, d2;
  BoxPlaneExtent(center, extents, plane, d1, d2);
  return PlaneSideFrom(d1, d2, epsilon);
}
