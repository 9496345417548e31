// View frustums: a pyramid with its apex at the origin, cut by a near and a far distance, with
// rectangular cross-sections. Culling (surely outside), exact intersection, fitting to volumes.
#pragma once

#include "corelib/geometry/Box.h"
#include "corelib/geometry/Sphere.h"

class kyWinding;

class kyFrustum {
public:
  kyFrustum() = default;

  // Changes the far distance keeping the side planes where they are.
  void MoveFarDistance(float newFar);

  // Corners: near ring 0-3, far ring 4-7, in ring order (+L+U, -L+U, -L-U, +L-U).
  void ToPoints(kyVec3 points[8]) const;
  // The same corners in index order (bit 0 +U, bit 1 +L, bit 2 far).
  void ToIndexPoints(kyVec3 points[8]) const;
  // Index points plus the four offsets from the origin to the far corners, in index order.
  void ToIndexPointsAndCornerVecs(kyVec3 indexPoints[8], kyVec3 cornerVecs[4]) const;
  // Near corners in ring order, far points pulled back along the ring edges by the fractions.
  void ToClippedPoints(const float fractions[4], kyVec3 points[8]) const;
  // Six planes relative to the origin (test p - origin), all facing outward: near, far, then
  // the +U, -L, -U and +L side planes through the apex.
  void ToPlanes(kyPlane planes[6]) const;

  void AxisProjection(const kyVec3& dir, float& min, float& max) const;
  void AxisProjection(const kyMat3& ax, kyBounds& bounds) const;
  void AxisProjectionOfPoints(const kyVec3 indexPoints[8], const kyVec3 cornerVecs[4], const kyVec3& dir,
                              float& min, float& max) const;

  int PlaneSide(const kyPlane& plane, float epsilon = 0.1f) const;
  float PlaneDistance(const kyPlane& plane) const;

  bool ContainsPoint(const kyVec3& point) const;

  // Cull tests: true only when the object is surely outside.
  bool CullPoint(const kyVec3& point) const;
  bool CullLocalPoints(const kyVec3* points, int numPoints, int* pointCull) const;
  bool CullBounds(const kyBounds& bounds) const;
  bool CullBox(const kyBox& box) const;
  bool CullLocalBox(const kyVec3& localOrigin, const kyVec3& extents, const kyMat3& localAxis) const;
  bool CullSphere(const kySphere& sphere) const;
  bool CullFrustum(const kyFrustum& frustum) const;
  bool CullLocalFrustum(const kyFrustum& localFrustum, const kyVec3 indexPoints[8], const kyVec3 cornerVecs[4]) const;
  // A winding without points is culled.
  bool CullWinding(const kyWinding& winding) const;

  // Exact tests: true when the objects touch.
  bool LocalLineIntersection(const kyVec3& start, const kyVec3& end) const;
  // Returns whether the start is strictly inside; the scales span the face crossings found.
  bool LocalRayIntersection(const kyVec3& start, const kyVec3& dir, float& scale1, float& scale2) const;
  bool LocalEdgesIntersect(const kyVec3 points[8], bool testFirstRing) const;
  bool EdgesIntersectBounds(const kyVec3 points[8], const kyBounds& bounds) const;
  bool BoundsCullLocalFrustum(const kyBounds& bounds, const kyFrustum& localFrustum, const kyVec3 indexPoints[8],
                              const kyVec3 cornerVecs[4]) const;
  bool LineIntersection(const kyVec3& start, const kyVec3& end) const;
  bool RayIntersection(const kyVec3& start, const kyVec3& dir, float& scale1, float& scale2) const;
  bool IntersectsBounds(const kyBounds& bounds) const;
  bool IntersectsBox(const kyBox& box) const;
  bool IntersectsFrustum(const kyFrustum& frustum) const;
  bool IntersectsSphere(const kySphere& sphere) const;
  bool IntersectsWinding(const kyWinding& winding) const;

  // Projection bounds: (distance along axis[0], lateral y, lateral z) with the side planes at
  // -1 and +1; false when the volume lies wholly beyond one side plane. min.x > max.x is empty.
  bool ProjectionBoundsOfSphere(const kySphere& sphere, kyBounds& projectionBounds) const;
  bool ProjectionBoundsOfBox(const kyBox& box, kyBounds& projectionBounds) const;
  bool ProjectionBoundsOfBounds(const kyBounds& bounds, kyBounds& projectionBounds) const;
  bool ProjectionBoundsOfWinding(const kyWinding& winding, kyBounds& projectionBounds) const;
  bool ProjectionBoundsOfFrustum(const kyFrustum& frustum, kyBounds& projectionBounds) const;
  // The part of the box inside the clip frustum, projected into this one; always true.
  bool ClippedProjectionBoundsOfBox(const kyFrustum& clipFrustum, const kyBox& box, kyBounds& projectionBounds) const;

  // Segment helpers in frustum space; the bits are the side bits (1 left, 2 right, 4 up, 8 down).
  void AddLineToProjectionBounds(const kyVec3& start, const kyVec3& end, int& startBits, int& endBits,
                                 kyBounds& bounds) const;
  void AddCulledLineToProjectionBounds(const kyVec3& start, const kyVec3& end, int startBits, int endBits,
                                       kyBounds& bounds) const;
  void BoundsRayIntersection(const kyBounds& bounds, const kyVec3& start, const kyVec3& dir, float& scale1,
                             float& scale2) const;
  // Where each frustum edge (ring order) leaves the box, as fractions of the edge, and the face bits.
  void ClipFrustumToBox(const kyBox& box, float clipFractions[4], int clipPlanes[4]) const;
  bool ClipLine(const kyVec3 localPoints[8], const kyVec3 points[8], int startIndex, int endIndex, kyVec3& start,
                kyVec3& end, int& startClip, int& endClip) const;

  // Fitting to a volume seen from a point; on failure dNear = dFar = invFar = 0.
  bool FromProjectionOfBox(const kyBox& box, const kyVec3& projectionOrigin, float dFar);
  bool FromProjectionOfBounds(const kyBounds& bounds, const kyVec3& projectionOrigin, float dFar);
  bool FromProjectionOfSphere(const kySphere& sphere, const kyVec3& projectionOrigin, float dFar);

  // Fit the far plane to how far the volume reaches along axis[0]; false (far = near + 1) when it
  // lies wholly before the near plane.
  bool ConstrainToSphere(const kySphere& sphere);
  bool ConstrainToBox(const kyBox& box);
  bool ConstrainToBounds(const kyBounds& bounds);
  bool ConstrainToFrustum(const kyFrustum& frustum);

  // The frustum placed in this frustum's space.
  kyFrustum ToLocal(const kyFrustum& other) const;

  kyVec3 origin;
  kyMat3 axis;  // forward, left, up
  float dNear;
  float dFar;
  float dLeft;
  float dUp;
  float invFar;

private:
  bool ConstrainFar(float d);
};
