// Small convex polygons in the plane with texture coordinates, clipped and tested by 2D lines.
#pragma once

#include "corelib/math/Vector.h"

constexpr int MAX_POINTS_ON_WINDING_2D = 32;

// A line (a, b, c) is held in a kyVec3 as x, y, z; the distance of a point is a*x + b*y + c.
class kyWinding2D {
public:
  kyWinding2D() = default;

  void Clear() { numPoints = 0; }
  int GetNumPoints() const { return numPoints; }
  // Sets the count clamped to 0 .. MAX_POINTS_ON_WINDING_2D; the caller fills new points.
  void SetNumPoints(int n) { numPoints = n < 0 ? 0 : (n > MAX_POINTS_ON_WINDING_2D ? MAX_POINTS_ON_WINDING_2D : n); }
  // Appends a point; false when the record is full.
  bool AddPoint(const kyVec2& point, const kyVec2& texCoord = kyVec2(0.0f, 0.0f));

  kyWinding2D* Copy() const;
  kyWinding2D* Reverse() const;
  void ReverseSelf();

  void GetBounds(kyVec2 bounds[2]) const;
  kyVec2 GetCenter() const;
  float GetArea() const;
  float GetRadius(const kyVec2& center) const;
  bool IsTiny() const;
  bool IsHuge() const;
  void Print() const;

  void Scale(const kyVec2& v);
  void Rotate(const kyVec2& origin, float angle);
  void RotateTexCoords(const kyVec2& origin, float angle);
  void ExpandEdges(float d);

  float PlaneDistance(const kyVec3& line) const;
  int PlaneSide(const kyVec3& line, float epsilon = 0.1f) const;
  bool PointInside(const kyVec2& point, float epsilon) const;
  // The normal of the edge a → b that PointInside tests against: (a.y − b.y, b.x − a.x), normalised
  // when at least FLT_EPS long. A point fails an edge when normal · point − normal · a > epsilon.
  static kyVec2 EdgeNormal(const kyVec2& a, const kyVec2& b);

  bool ClipInPlace(const kyVec3& line, float epsilon = 0.1f, bool keepOn = false);
  int Split(const kyVec3& line, float epsilon, kyWinding2D** front, kyWinding2D** back) const;
  // rect: left, top, right, bottom; true when nothing remains.
  bool ClipToBounds(const float rect[4], float epsilon = 0.1f);

  static bool MakeAxialBevel(const kyVec3& first, const kyVec3& second, const kyVec2& point, kyVec3& bevel);
  // bounds: the box's minimum and maximum corners relative to its reference point.
  void ExpandForBox(const kyVec2 bounds[2]);
  bool AddSegmentCrossings(const kyVec2& start, const kyVec2& end);
  bool RayIntersection(const kyVec2& start, const kyVec2& dir, float& scale1, float& scale2,
                       int* edgeNums = nullptr) const;
  bool LineIntersection(const kyVec2& start, const kyVec2& end) const;

  // The points are a plain record a caller may fill directly; the count is set through
  // SetNumPoints, which keeps it within the arrays, so no operation reads or writes past them.
  kyVec2 p[MAX_POINTS_ON_WINDING_2D];
  kyVec2 st[MAX_POINTS_ON_WINDING_2D];

private:
  int numPoints = 0;
};
