// Axis-aligned bounding boxes: the engine's most used volume type, plus a compact 16-bit form
// that collision primitives carry.
#pragma once

#include <cstdint>

#include "corelib/math/Math.h"
#include "corelib/math/Matrix.h"
#include "corelib/math/Plane.h"
#include "corelib/math/Vector.h"

class kyRotation;

// Side codes of the volume plane tests (the same values as kyPlane's).
enum {
  SIDE_FRONT = kyPlane::SIDE_FRONT,
  SIDE_BACK = kyPlane::SIDE_BACK,
  SIDE_ON = kyPlane::SIDE_ON,
  SIDE_CROSS = kyPlane::SIDE_CROSS,
};

class kyBounds {
public:
  kyBounds() = default;
  kyBounds(const kyVec3& mins, const kyVec3& maxs) {
    b[0] = mins;
    b[1] = maxs;
  }
  explicit kyBounds(const kyVec3& point) {
    b[0] = point;
    b[1] = point;
  }

  const kyVec3& operator[](int index) const { return b[index]; }
  kyVec3& operator[](int index) { return b[index]; }
  kyBounds operator+(const kyVec3& t) const { return kyBounds(b[0] + t, b[1] + t); }
  kyBounds& operator+=(const kyVec3& t) {
    b[0] += t;
    b[1] += t;
    return *this;
  }
  // Bounds of the bounds placed in a frame (rows of the matrix are the frame's axes).
  kyBounds operator*(const kyMat3& axis) const {
    kyBounds r;
    r.FromTransformedBounds(*this, kyVec3(0.0f, 0.0f, 0.0f), axis);
    return r;
  }
  kyBounds& operator*=(const kyMat3& axis) { return *this = *this * axis; }
  // Union.
  kyBounds operator+(const kyBounds& a) const {
    kyBounds r = *this;
    r.AddBounds(a);
    return r;
  }
  kyBounds& operator+=(const kyBounds& a) {
    AddBounds(a);
    return *this;
  }
  bool Compare(const kyBounds& a) const { return b[0].Compare(a.b[0]) && b[1].Compare(a.b[1]); }
  bool Compare(const kyBounds& a, float epsilon) const {
    return b[0].Compare(a.b[0], epsilon) && b[1].Compare(a.b[1], epsilon);
  }
  bool operator==(const kyBounds& a) const { return Compare(a); }
  bool operator!=(const kyBounds& a) const { return !Compare(a); }

  void Clear() {
    b[0].Set(kyMath::INFINITY_F, kyMath::INFINITY_F, kyMath::INFINITY_F);
    b[1].Set(-kyMath::INFINITY_F, -kyMath::INFINITY_F, -kyMath::INFINITY_F);
  }
  void Zero() {
    b[0].Set(0.0f, 0.0f, 0.0f);
    b[1].Set(0.0f, 0.0f, 0.0f);
  }
  // True when min > max on some axis (the cleared state included).
  bool IsCleared() const { return b[0].x > b[1].x; }

  // Grows the bounds to hold the point; true when a coordinate changed.
  bool AddPoint(const kyVec3& v) {
    bool expanded = false;
    for (int i = 0; i < 3; i++) {
      if (v[i] < b[0][i]) {
        b[0][i] = v[i];
        expanded = true;
      }
      if (v[i] > b[1][i]) {
        b[1][i] = v[i];
        expanded = true;
      }
    }
    return expanded;
  }
  bool AddBounds(const kyBounds& a) {
    bool expanded = false;
    for (int i = 0; i < 3; i++) {
      if (a.b[0][i] < b[0][i]) {
        b[0][i] = a.b[0][i];
        expanded = true;
      }
      if (a.b[1][i] > b[1][i]) {
        b[1][i] = a.b[1][i];
        expanded = true;
      }
    }
    return expanded;
  }
  // The overlap of the two bounds (min > max on an axis when they are apart).
  kyBounds Intersect(const kyBounds& a) const {
    kyBounds n;
    for (int i = 0; i < 3; i++) {
      n.b[0][i] = a.b[0][i] > b[0][i] ? a.b[0][i] : b[0][i];
      n.b[1][i] = a.b[1][i] < b[1][i] ? a.b[1][i] : b[1][i];
    }
    return n;
  }
  kyBounds Expand(float d) const {
    return kyBounds(kyVec3(b[0].x - d, b[0].y - d, b[0].z - d), kyVec3(b[1].x + d, b[1].y + d, b[1].z + d));
  }
  kyBounds& ExpandSelf(float d) { return *this = Expand(d); }

  kyVec3 GetCenter() const { return (b[0] + b[1]) * 0.5f; }
  kyVec3 GetSize() const { return b[1] - b[0]; }
  float GetVolume() const {
    if (b[0].x >= b[1].x || b[0].y >= b[1].y || b[0].z >= b[1].z) return 0.0f;
    return (b[1].x - b[0].x) * (b[1].y - b[0].y) * (b[1].z - b[0].z);
  }
  // Radius of the sphere about the world origin (or the given centre) that holds the bounds.
  float GetRadius() const;
  float GetRadius(const kyVec3& center) const;

  // Inclusive containment and touch tests.
  bool ContainsPoint(const kyVec3& p) const {
    return p.x >= b[0].x && p.y >= b[0].y && p.z >= b[0].z && p.x <= b[1].x && p.y <= b[1].y && p.z <= b[1].z;
  }
  bool IntersectsBounds(const kyBounds& a) const {
    return a.b[1].x >= b[0].x && a.b[1].y >= b[0].y && a.b[1].z >= b[0].z && a.b[0].x <= b[1].x &&
           a.b[0].y <= b[1].y && a.b[0].z <= b[1].z;
  }

  // Distance from the point to the bounds; 0 inside or on a face.
  float ShortestDistance(const kyVec3& point) const;
  // Signed distance of the bounds to the plane; 0 when the plane touches or cuts them.
  float PlaneDistance(const kyPlane& plane) const;
  // SIDE_FRONT, SIDE_BACK or SIDE_CROSS (within epsilon of the plane counts as crossing).
  int PlaneSide(const kyPlane& plane, float epsilon = 0.1f) const;

  // Where the line start + scale * dir enters the bounds; scale is negative when the entry lies
  // behind the start. False when the line misses.
  bool RayIntersection(const kyVec3& start, const kyVec3& dir, float& scale) const;
  // True when the segment touches the bounds.
  bool LineIntersection(const kyVec3& start, const kyVec3& end) const;

  // Overwrite the bounds.
  void FromPoints(const kyVec3* points, int numPoints);
  void FromPointTranslation(const kyVec3& point, const kyVec3& translation);
  void FromBoundsTranslation(const kyBounds& bounds, const kyVec3& origin, const kyMat3& axis,
                             const kyVec3& translation);
  void FromTransformedBounds(const kyBounds& bounds, const kyVec3& origin, const kyMat3& axis);
  // m: 4x4 floats stored column by column, translation in elements 12 to 14.
  void FromMatrixTransformedBounds(const kyBounds& bounds, const float m[16]);
  void FromPointRotation(const kyVec3& point, const kyRotation& rotation);
  void FromBoundsRotation(const kyBounds& bounds, const kyVec3& origin, const kyMat3& axis,
                          const kyRotation& rotation);

  // The eight corners in the library's corner order (0-3 around the lower z face, 4-7 above).
  void ToPoints(kyVec3 points[8]) const;
  // Six outward planes through the faces: +z, -z, +y, -y, +x, -x.
  void ToPlanes(kyPlane planes[6]) const;
  // The six floats min x y z, max x y z; the text lives in the formatter's rotating buffers.
  const char* ToString(int precision = 2) const;

  kyVec3 b[2];
};

// Bounds of the arc a point travels under a rotation of less than 180 degrees.
kyBounds BoundsForPointRotation(const kyVec3& start, const kyRotation& rotation);

extern kyBounds bounds_zero;

// Bounds in six signed 16-bit values: min x y z, max x y z.
class kyBoundsShort {
public:
  kyBoundsShort() = default;
  kyBoundsShort(int16_t minX, int16_t minY, int16_t minZ, int16_t maxX, int16_t maxY, int16_t maxZ) {
    b[0][0] = minX, b[0][1] = minY, b[0][2] = minZ;
    b[1][0] = maxX, b[1][1] = maxY, b[1][2] = maxZ;
  }
  // Centre and half-size; the sum is taken in 32 bits so extreme values do not overflow.
  float GetCenter(int axis) const { return static_cast<float>(int32_t(b[0][axis]) + int32_t(b[1][axis])) * 0.5f; }
  float GetHalfSize(int axis) const { return static_cast<float>(b[1][axis]) - GetCenter(axis); }

  float PlaneDistance(const kyPlane& plane) const;
  int PlaneSide(const kyPlane& plane, float epsilon = 0.1f) const;

  int16_t b[2][3];
};
static_assert(sizeof(kyBoundsShort) == 12, "short bounds are six 16-bit values");
