// Bounding spheres.
#include "corelib/geometry/Sphere.h"

#include "corelib/simd/SIMD.h"

// Fits a sphere around points and tests it against planes, segments, lines and boxes, working from
// origin and radius alone. The fit centres on the points' bounding box and then measures the
// farthest point, so it is not necessarily the smallest enclosing sphere. The segment and box
// tests compare squared distances, which spares them a square root.
void kySphere::FromPoints(const kyVec3* points, int numPoints) {
  if (points == nullptr || numPoints <= 0) {
    origin.Zero();
    radius = 0.0f;
    return;
  }
  kyBounds b;
  b.FromPoints(points, numPoints);
  origin = (b[0] + b[1]) * 0.5f;
  float radiusSqr = 0.0f;
  for (int i = 0; i < numPoints; i++) {
    const float d = (points[i] - origin).LengthSqr();
    if (d > radiusSqr) radiusSqr = d;
  }
  radius = kyMath::Sqrt(radiusSqr);
}

// The result is signed and 0 while plane and sphere touch: radius 2 with the centre at -5 gives
// -3.
float kySphere::PlaneDistance(const kyPlane& plane) const {
  const float d = plane.Distance(origin);
  if (d > radius) return d - radius;
  if (d < -radius) return d + radius;
  return 0.0f;
}

int kySphere::PlaneSide(const kyPlane& plane, float epsilon) const {
  const float d = plane.Distance(origin);
  if (d > radius + epsilon) return SIDE_FRONT;
  if (d < -radius - epsilon) return SIDE_BACK;
  return SIDE_CROSS;
}

bool kySphere::LineIntersection(const kyVec3& start, const kyVec3& end) const {
  const kyVec3 s = start - origin;
  const kyVec3 e = end - origin;
  const kyVec3 r = e - s;
  // The point nearest the centre lies at a / (r * r) along the segment. A zero-length segment has
  // a = 0 and returns at the start test, before the division.
  const float a = -(s * r);
  const float radiusSqr = radius * radius;
  if (a <= 0.0f) return s.LengthSqr() < radiusSqr;
  if (a >= r * r) return e.LengthSqr() < radiusSqr;
  const kyVec3 p = s + r * (a / (r * r));
  return p.LengthSqr() < radiusSqr;
}

bool kySphere::RayIntersection(const kyVec3& start, const kyVec3& dir, float& scale1, float& scale2) const {
  const kyVec3 p = start - origin;
  const double a = double(dir.x) * dir.x + double(dir.y) * dir.y + double(dir.z) * dir.z;
  const double b = double(dir.x) * p.x + double(dir.y) * p.y + double(dir.z) * p.z;
  const double c = double(p.x) * p.x + double(p.y) * p.y + double(p.z) * p.z - double(radius) * radius;
  // Discriminant of a*s*s + 2*b*s + c = 0; keeping the 2 out of b removes the usual factors 4 and
  // 2.
  const double disc = b * b - c * a;
  // A zero direction has no line to follow: report a miss instead of dividing by zero.
  if (disc < 0.0 || a <= 0.0) return false;
  const double q = kyMath::Sqrt(static_cast<float>(disc));
  const double inva = 1.0 / a;
  scale1 = static_cast<float>((-b + q) * inva);
  scale2 = static_cast<float>((-b - q) * inva);
  return true;
}

bool kySphere::IntersectsBounds(const kyBounds& bounds) const {
  // Adds the squared gap on the axes where the centre lies outside the box: gaps of 3 and 4 give
  // 25, which radius 5 just reaches.
  float total = 0.0f;
  for (int i = 0; i < 3; i++) {
    if (bounds[0][i] > origin[i]) {
      const float d = origin[i] - bounds[0][i];
      total += d * d;
    } else if (origin[i] > bounds[1][i]) {
      const float d = origin[i] - bounds[1][i];
      total += d * d;
    }
  }
  return total <= radius * radius;
}
