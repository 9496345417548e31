// Oriented bounding boxes: corners, silhouettes, plane, segment, ray and box tests, growth and fitting.
#pragma once

#include "corelib/geometry/Bounds.h"

class kyBox {
public:
  kyBox() = default;
  kyBox(const kyVec3& center_, const kyVec3& extents_, const kyMat3& axis_)
      : center(center_), extents(extents_), axis(axis_) {}
  explicit kyBox(const kyBounds& bounds) : center(bounds.GetCenter()), extents(bounds[1] - bounds.GetCenter()), axis(mat3_identity) {}

  void Clear() {
    center.Zero();
    extents.Set(-kyMath::INFINITY_F, -kyMath::INFINITY_F, -kyMath::INFINITY_F);
    axis = mat3_identity;
  }
  bool IsCleared() const { return extents[0] < 0.0f; }
  float GetVolume() const { return extents[0] * extents[1] * extents[2] * 8.0f; }

  // Grow the box to hold the point or box, choosing the candidate frame of smallest volume;
  // true when the box changed.
  bool AddPoint(const kyVec3& v);
  bool AddBox(const kyBox& a);
  // Fits the box to the points along their principal axes; count must be at least 1 (a count of 0
  // clears the box).
  void FromPoints(const kyVec3* points, int numPoints);

  // Corners in the library's corner order.
  void ToPoints(kyVec3 points[8]) const;
  // The outline corners seen from the eye point or along a direction; returns their count (0 to 6).
  int GetProjectionSilhouetteVerts(const kyVec3& projectionOrigin, kyVec3 silVerts[6]) const;
  int GetParallelProjectionSilhouetteVerts(const kyVec3& projectionDir, kyVec3 silVerts[6]) const;
  // Bounds of the box in the frame whose axes are the rows of ax.
  void AxisProjection(const kyMat3& ax, kyBounds& bounds) const;

  float PlaneDistance(const kyPlane& plane) const;
  int PlaneSide(const kyPlane& plane, float epsilon = 0.1f) const;
  // True when the segment touches the box.
  bool LineIntersection(const kyVec3& start, const kyVec3& end) const;
  // Entry (scale1) and exit (scale2) of the line start + s * dir; false when it misses.
  bool RayIntersection(const kyVec3& start, const kyVec3& dir, float& scale1, float& scale2) const;
  bool IntersectsBox(const kyBox& a) const;

  kyVec3 center;
  kyVec3 extents;
  kyMat3 axis;
};

void BoxToPoints(const kyVec3& center, const kyVec3& extents, const kyMat3& axis, kyVec3 points[8]);

// Outline corners indexed by face-visibility bits: a count, then up to six corner numbers.
extern const int boxSilhouetteTable[64][7];
