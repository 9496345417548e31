// The plane a x + b y + c z + d = 0: (a, b, c) is the normal and a point's signed distance is
// normal . p + d.
#pragma once

#include "corelib/math/Vector.h"

class kyPlane {
public:
  // AxisType results.
  enum {
    AXIS_X = 0,
    AXIS_Y = 1,
    AXIS_Z = 2,
    AXIS_NEG_X = 3,
    AXIS_NEG_Y = 4,
    AXIS_NEG_Z = 5,
    NORMAL_IN_YZ = 6,
    NORMAL_IN_XZ = 7,
    NORMAL_IN_XY = 8,
    NON_AXIAL = 9,
  };
  // Side results.
  enum { SIDE_FRONT = 0, SIDE_BACK = 1, SIDE_ON = 2, SIDE_CROSS = 3 };

  float a, b, c, d;

  kyPlane() = default;
  constexpr kyPlane(float a_, float b_, float c_, float d_) : a(a_), b(b_), c(c_), d(d_) {}
  constexpr kyPlane(const kyVec3& normal, float dist) : a(normal.x), b(normal.y), c(normal.z), d(-dist) {}

  float operator[](int i) const { return (&a)[i]; }
  float& operator[](int i) { return (&a)[i]; }
  kyPlane operator-() const { return kyPlane(-a, -b, -c, -d); }
  bool Compare(const kyPlane& p) const { return a == p.a && b == p.b && c == p.c && d == p.d; }
  bool Compare(const kyPlane& p, float epsilon) const {
    return kyMath::Fabs(a - p.a) <= epsilon && kyMath::Fabs(b - p.b) <= epsilon && kyMath::Fabs(c - p.c) <= epsilon &&
           kyMath::Fabs(d - p.d) <= epsilon;
  }
  bool operator==(const kyPlane& p) const { return Compare(p); }
  bool operator!=(const kyPlane& p) const { return !Compare(p); }

  void Set(float a_, float b_, float c_, float d_) { a = a_, b = b_, c = c_, d = d_; }
  void Zero() { a = b = c = d = 0.0f; }
  const kyVec3& Normal() const { return *reinterpret_cast<const kyVec3*>(&a); }
  kyVec3& Normal() { return *reinterpret_cast<kyVec3*>(&a); }
  void SetNormal(const kyVec3& n) { a = n.x, b = n.y, c = n.z; }
  // The distance of the plane from the origin along its normal: -d.
  float Dist() const { return -d; }
  void SetDist(float dist) { d = -dist; }
  // Scales the normal to unit length (d follows); returns the old length of the normal.
  float Normalize() {
    float len = Normal().Length();
    if (len >= kyMath::FLT_EPS) {
      float inv = 1.0f / len;
      a *= inv, b *= inv, c *= inv, d *= inv;
    }
    return len;
  }
  // Puts the plane through the point, keeping the normal.
  void FitThroughPoint(const kyVec3& p) { d = -(Normal() * p); }
  // The plane through three points, normal (p2 - p1) x (p3 - p1) made unit; false for collinear points.
  bool FromPoints(const kyVec3& p1, const kyVec3& p2, const kyVec3& p3) {
    SetNormal((p2 - p1).Cross(p3 - p1));
    if (Normal().Normalize() < kyMath::FLT_EPS) return false;
    d = -(Normal() * p1);
    return true;
  }

  float Distance(const kyVec3& p) const { return a * p.x + b * p.y + c * p.z + d; }
  int Side(const kyVec3& p, float epsilon = 0.0f) const {
    float dist = Distance(p);
    if (dist > epsilon) return SIDE_FRONT;
    if (dist < -epsilon) return SIDE_BACK;
    return SIDE_ON;
  }

  // Which axis the normal lies along or which axial plane it lies in; exact tests with 0.
  int AxisType() const;
  // The line shared with another plane: false, with start and dir untouched, when the planes are
  // (nearly) parallel. dir = this normal x other normal, not normalised.
  bool IntersectionLine(const kyPlane& other, kyVec3& start, kyVec3& dir) const;
  // Least-squares plane z = alpha x + beta y + gamma through the points (one point: horizontal;
  // two: vertical through the segment). False when no such fit exists.
  bool FitToPoints(const kyVec3* points, int count);

  const kyVec4& ToVec4() const { return *reinterpret_cast<const kyVec4*>(&a); }
  kyVec4& ToVec4() { return *reinterpret_cast<kyVec4*>(&a); }
  int GetDimension() const { return 4; }
  const float* ToFloatPtr() const { return &a; }
  float* ToFloatPtr() { return &a; }
  const char* ToString(int precision = 2) const;
};

static_assert(sizeof(kyPlane) == 16, "plane is four floats");

inline constexpr kyPlane plane_origin(0.0f, 0.0f, 0.0f, 0.0f);
