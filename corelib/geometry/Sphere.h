// Bounding spheres: construction from points and tests against planes, segments, rays and bounds.
#pragma once

#include "corelib/geometry/Bounds.h"

class kySphere {
public:
  kySphere() = default;
  kySphere(const kyVec3& origin_, float radius_) : origin(origin_), radius(radius_) {}

  // Centre of the points' bounds and the radius that reaches the farthest point; no points give
  // the zero sphere.
  void FromPoints(const kyVec3* points, int numPoints);

  float PlaneDistance(const kyPlane& plane) const;
  int PlaneSide(const kyPlane& plane, float epsilon = 0.1f) const;
  // True when the segment passes strictly inside the sphere (touching does not count).
  bool LineIntersection(const kyVec3& start, const kyVec3& end) const;
  // The two scales where the line start + s * dir meets the sphere (scale1 the larger); false,
  // with the scales untouched, when it misses or dir is zero.
  bool RayIntersection(const kyVec3& start, const kyVec3& dir, float& scale1, float& scale2) const;
  // True when the bounds touch the sphere.
  bool IntersectsBounds(const kyBounds& bounds) const;

  kyVec3 origin;
  float radius;
};
