// The small vector value types kyVec2 .. kyVec6: packed floats with inline arithmetic.
#pragma once

#include "corelib/math/Math.h"

// Names are enough here, because kyVec3 uses these types only in declarations. Code that calls
// ToAngles or ToMat3 needs the full class from its own header; kyPolarCoords is completed further
// down.
class kyAngles;
class kyAnglesRad;
class kyMat3;
class kyPolarCoords;

//===================== kyVec2 =====================

class kyVec2 {
public:
  // Order and adjacency matter: operator[] and ToFloatPtr step from x to y as if they were an
  // array, so a member added before or between them would shift the indices.
  float x, y;

  // A plain declaration leaves the components unset, so they must be written before they are read;
  // kyVec2{} gives zeros.
  kyVec2() = default;
  constexpr kyVec2(float x_, float y_) : x(x_), y(y_) {}

  void Set(float x_, float y_) { x = x_, y = y_; }
  void Zero() { x = y = 0.0f; }

  // There is no range check: i must be 0 or 1.
  float operator[](int i) const { return (&x)[i]; }
  float& operator[](int i) { return (&x)[i]; }
  kyVec2 operator-() const { return kyVec2(-x, -y); }
  // Dot product. The right operand's type picks the meaning, since the overload taking a float
  // scales instead.
  float operator*(const kyVec2& a) const { return x * a.x + y * a.y; }
  kyVec2 operator*(float a) const { return kyVec2(x * a, y * a); }
  kyVec2 operator/(float a) const {
    // One division and then multiplications, so the last bit can differ from x / a. A zero divisor
    // gives infinite or NaN components.
    float inv = 1.0f / a;
    return kyVec2(x * inv, y * inv);
  }
  kyVec2 operator+(const kyVec2& a) const { return kyVec2(x + a.x, y + a.y); }
  kyVec2 operator-(const kyVec2& a) const { return kyVec2(x - a.x, y - a.y); }
  kyVec2& operator+=(const kyVec2& a) {
    x += a.x, y += a.y;
    return *this;
  }
  kyVec2& operator-=(const kyVec2& a) {
    x -= a.x, y -= a.y;
    return *this;
  }
  kyVec2& operator*=(float a) {
    x *= a, y *= a;
    return *this;
  }
  kyVec2& operator/=(float a) {
    float inv = 1.0f / a;
    x *= inv, y *= inv;
    return *this;
  }
  // Lets the scalar stand on the left, the form LerpClamped uses in f * (b - a).
  friend kyVec2 operator*(float a, const kyVec2& b) { return kyVec2(b.x * a, b.y * a); }

  // Exact match: 0 equals -0, and a NaN component makes the result false even against itself.
  bool Compare(const kyVec2& a) const { return x == a.x && y == a.y; }
  // The tolerance applies to each axis and includes its limit; it is not a distance. With epsilon
  // 0.5, (0, 0) matches (0.5, 0.5) although the points are about 0.71 apart.
  bool Compare(const kyVec2& a, float epsilon) const { return kyMath::Fabs(x - a.x) <= epsilon && kyMath::Fabs(y - a.y) <= epsilon; }
  bool operator==(const kyVec2& a) const { return Compare(a); }
  bool operator!=(const kyVec2& a) const { return !Compare(a); }

  float Length() const { return kyMath::Sqrt(x * x + y * y); }
  // A square times its reciprocal root is the root: for (3, 4) that is 25 * 0.2 = 5. The result is
  // only as precise as RSqrt.
  float LengthFast() const {
    float sq = x * x + y * y;
    return sq * kyMath::RSqrt(sq);
  }
  // Saves the root when lengths are only compared; the limit must then be squared as well.
  float LengthSqr() const { return x * x + y * y; }
  // Returns the length before normalising; a zero vector stays zero.
  float Normalize() {
    // The zero test comes first because zero has no usable reciprocal root. For (3, 4), sq is 25
    // and inv 0.2, so the vector becomes (0.6, 0.8) and the return value is 0.2 * 25 = 5.
    float sq = x * x + y * y;
    if (sq == 0.0f) return 0.0f;
    float inv = kyMath::InvSqrt(sq);
    x *= inv, y *= inv;
    return inv * sq;
  }

  int GetDimension() const { return 2; }
  const float* ToFloatPtr() const { return &x; }
  float* ToFloatPtr() { return &x; }
  // Text of the components; the pointer is valid until the formatter's rotating buffers wrap.
  const char* ToString(int precision = 2) const;

  // this = a when f <= 0, b when f >= 1, else a + f * (b - a).
  void Lerp(const kyVec2& a, const kyVec2& b, float f);
};

//===================== kyVec3 =====================

class kyVec3 {
public:
  // Must stay adjacent and in this order: indexing counts from x, and ToVec2 views the first two
  // as a kyVec2.
  float x, y, z;

  kyVec3() = default;
  // Explicit, so that a lone float is not silently turned into a vector where a kyVec3 is
  // expected.
  constexpr explicit kyVec3(float xyz) : x(xyz), y(xyz), z(xyz) {}
  constexpr kyVec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

  void Set(float x_, float y_, float z_) { x = x_, y = y_, z = z_; }
  void Zero() { x = y = z = 0.0f; }

  float operator[](int i) const { return (&x)[i]; }
  float& operator[](int i) { return (&x)[i]; }
  kyVec3 operator-() const { return kyVec3(-x, -y, -z); }
  // Dot product.
  float operator*(const kyVec3& a) const { return x * a.x + y * a.y + z * a.z; }
  kyVec3 operator*(float a) const { return kyVec3(x * a, y * a, z * a); }
  kyVec3 operator/(float a) const {
    float inv = 1.0f / a;
    return kyVec3(x * inv, y * inv, z * inv);
  }
  kyVec3 operator+(const kyVec3& a) const { return kyVec3(x + a.x, y + a.y, z + a.z); }
  kyVec3 operator-(const kyVec3& a) const { return kyVec3(x - a.x, y - a.y, z - a.z); }
  kyVec3& operator+=(const kyVec3& a) {
    x += a.x, y += a.y, z += a.z;
    return *this;
  }
  kyVec3& operator-=(const kyVec3& a) {
    x -= a.x, y -= a.y, z -= a.z;
    return *this;
  }
  kyVec3& operator*=(float a) {
    x *= a, y *= a, z *= a;
    return *this;
  }
  kyVec3& operator/=(float a) {
    float inv = 1.0f / a;
    x *= inv, y *= inv, z *= inv;
    return *this;
  }
  // Divides component by component, with a real division for each, so no component of a should be
  // zero.
  kyVec3& operator/=(const kyVec3& a) {
    x /= a.x, y /= a.y, z /= a.z;
    return *this;
  }
  friend kyVec3 operator*(float a, const kyVec3& b) { return kyVec3(b.x * a, b.y * a, b.z * a); }

  bool Compare(const kyVec3& a) const { return x == a.x && y == a.y && z == a.z; }
  bool Compare(const kyVec3& a, float epsilon) const {
    return kyMath::Fabs(x - a.x) <= epsilon && kyMath::Fabs(y - a.y) <= epsilon && kyMath::Fabs(z - a.z) <= epsilon;
  }
  bool operator==(const kyVec3& a) const { return Compare(a); }
  bool operator!=(const kyVec3& a) const { return !Compare(a); }

  // Perpendicular to both operands, and zero when they are parallel. Swapping the operands flips
  // the sign: (1, 0, 0) cross (0, 1, 0) is (0, 0, 1), the reverse is (0, 0, -1).
  kyVec3 Cross(const kyVec3& a) const { return kyVec3(y * a.z - z * a.y, z * a.x - x * a.z, x * a.y - y * a.x); }
  // Stores a cross b in this vector. Neither argument may be this same object, because x is
  // overwritten before the next two lines read a.x and b.x.
  kyVec3& Cross(const kyVec3& a, const kyVec3& b) {
    x = a.y * b.z - a.z * b.y;
    y = a.z * b.x - a.x * b.z;
    z = a.x * b.y - a.y * b.x;
    return *this;
  }

  float Length() const { return kyMath::Sqrt(x * x + y * y + z * z); }
  float LengthSqr() const { return x * x + y * y + z * z; }
  float LengthFast() const {
    float sq = x * x + y * y + z * z;
    return sq * kyMath::RSqrt(sq);
  }
  // Scales to unit length and returns the old length; vectors shorter than FLT_EPS are left unchanged.
  float Normalize() {
    float len = kyMath::Sqrt(x * x + y * y + z * z);
    // The limit keeps the division away from tiny lengths. The caller can tell from the returned
    // length whether scaling took place.
    if (len >= kyMath::FLT_EPS) {
      float inv = 1.0f / len;
      x *= inv, y *= inv, z *= inv;
    }
    return len;
  }
  // Normalises with the reciprocal-square-root estimate; returns the estimated old length.
  float NormalizeFast() {
    // There is no branch for short vectors as in Normalize: the components are scaled whatever the
    // length.
    float sq = x * x + y * y + z * z;
    float inv = kyMath::RSqrt(sq);
    x *= inv, y *= inv, z *= inv;
    return inv * sq;
  }
  // Cuts the vector down to the given length when it is longer.
  kyVec3& Truncate(float length) {
    // A limit of zero needs no root, so the vector is simply cleared.
    if (length == 0.0f) {
      Zero();
    } else {
      float sq = LengthSqr();
      // Comparing squares avoids a root for vectors that are already short enough. For (3, 4, 0)
      // and length 2.5, 25 > 6.25, so s = 2.5 * 0.2 = 0.5 and the result is (1.5, 2, 0).
      if (sq > length * length) {
        float s = length * kyMath::InvSqrt(sq);
        x *= s, y *= s, z *= s;
      }
    }
    return *this;
  }
  void Clamp(const kyVec3& min, const kyVec3& max) {
    // Each axis is limited on its own, so the direction can change. The bounds are inclusive and
    // min should not exceed max; a NaN component fails both tests and stays.
    for (int i = 0; i < 3; ++i) {
      if ((*this)[i] < min[i]) {
        (*this)[i] = min[i];
      } else if ((*this)[i] > max[i]) {
        (*this)[i] = max[i];
      }
    }
  }
  // Rounds each component to the nearest integer.
  void Snap() {
    // Halves go up, not away from zero: 2.5 becomes 3 and -2.5 becomes -2.
    x = kyMath::Floor(x + 0.5f);
    y = kyMath::Floor(y + 0.5f);
    z = kyMath::Floor(z + 0.5f);
  }
  // Cleans a unit normal meant to be axial: a single non-zero component becomes +-1, and a
  // component of exactly +-1 zeroes the other two.
  void SnapAxialNormal() {
    // Counts exact zeros, and -0 is one of them. A component that is merely tiny does not count
    // and is left to the tests for exactly 1 further down.
    int zeros = (x == 0.0f) + (y == 0.0f) + (z == 0.0f);
    if (zeros >= 2) {
      // A reference, so the assignment below writes straight into the chosen component. When all
      // three are zero it refers to z, which then becomes -1.
      float& r = (x != 0.0f) ? x : ((y != 0.0f) ? y : z);
      r = (r <= 0.0f) ? -1.0f : 1.0f;
      return;
    }
    // Handles a normal such as (1, 1e-9, 0), where rounding left a trace on another axis. One with
    // no component at exactly 1 or -1, such as (0.6, 0.8, 0), is not changed.
    if (kyMath::Fabs(x) == 1.0f) {
      y = z = 0.0f;
    } else if (kyMath::Fabs(y) == 1.0f) {
      x = z = 0.0f;
    } else if (kyMath::Fabs(z) == 1.0f) {
      x = y = 0.0f;
    }
  }
  // Two vectors perpendicular to this unit vector and to each other.
  void NormalVectors(kyVec3& left, kyVec3& down) const {
    // The squared horizontal length. When it is zero the vector is vertical and (-y, x) has no
    // direction, so the x axis is used for left.
    float d = x * x + y * y;
    if (d == 0.0f) {
      left.Set(1.0f, 0.0f, 0.0f);
    } else {
      d = kyMath::InvSqrt(d);
      left.Set(-y * d, x * d, 0.0f);
    }
    // Reads this vector after left has been written, so left must be a different object. For (1,
    // 0, 0), left is (0, 1, 0) and down is (0, 0, -1).
    down = left.Cross(*this);
  }
  // Removes the component along the normal.
  void ProjectOntoPlane(const kyVec3& normal) { *this -= (*this * normal) * normal; }

  int GetDimension() const { return 3; }
  const float* ToFloatPtr() const { return &x; }
  float* ToFloatPtr() { return &x; }
  // A view of x and y in place, not a copy: it follows later changes and lasts only as long as
  // this vector.
  const kyVec2& ToVec2() const { return *reinterpret_cast<const kyVec2*>(this); }
  kyVec2& ToVec2() { return *reinterpret_cast<kyVec2*>(this); }
  const char* ToString(int precision = 2) const;

  // Heading of (x, y) in degrees, [0, 360); 0 for a vertical vector.
  float YawDegrees() const;
  // Elevation in degrees wrapped into [0, 360).
  float PitchDegrees() const;
  // The first angle is minus the pitch, the second the yaw, the third 0. For (1, 0, 1) that is
  // (-45, 0, 0).
  kyAngles ToAngles() const;
  // Same layout and signs as ToAngles, in radians.
  kyAnglesRad ToAnglesRadians() const;
  kyPolarCoords ToPolarCoords() const;
  // Orthonormal frame whose row 0 is this vector (not normalised).
  kyMat3 ToMat3() const;
  // Fills m and returns it. Row 1 is horizontal and perpendicular to this vector, row 2 is this
  // vector cross row 1: (1, 0, 0) gives rows (1, 0, 0), (0, 1, 0), (0, 0, 1). The vector must be
  // of unit length for the frame to be orthonormal.
  kyMat3& OrthogonalBasis(kyMat3& m) const;

  void Lerp(const kyVec3& a, const kyVec3& b, float f);
  // Spherical interpolation of two unit vectors; the result is not renormalised.
  void Slerp(const kyVec3& a, const kyVec3& b, float t);
  // Replaces z so the point lies on a virtual trackball of the given radius.
  kyVec3& LiftOntoSphere(float radius);
};

// Radius, theta (yaw, degrees), phi (minus the pitch, degrees).
class kyPolarCoords {
public:
  // For (0, 0, 2) these are 2, 0 and -90. A vector below the horizon has a wrapped pitch, so (0,
  // 0, -2) gives a phi of -270.
  float radius, theta, phi;
};

//===================== kyVec4 =====================

class kyVec4 {
public:
  // Keep w last: ToVec3 and ToVec2 view the leading components in place.
  float x, y, z, w;

  kyVec4() = default;
  constexpr kyVec4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  constexpr kyVec4(const kyVec3& v, float w_) : x(v.x), y(v.y), z(v.z), w(w_) {}

  void Set(float x_, float y_, float z_, float w_) { x = x_, y = y_, z = z_, w = w_; }
  void Zero() { x = y = z = w = 0.0f; }

  float operator[](int i) const { return (&x)[i]; }
  float& operator[](int i) { return (&x)[i]; }
  kyVec4 operator-() const { return kyVec4(-x, -y, -z, -w); }
  float operator*(const kyVec4& a) const { return x * a.x + y * a.y + z * a.z + w * a.w; }
  kyVec4 operator*(float a) const { return kyVec4(x * a, y * a, z * a, w * a); }
  kyVec4 operator/(float a) const {
    float inv = 1.0f / a;
    return kyVec4(x * inv, y * inv, z * inv, w * inv);
  }
  kyVec4 operator+(const kyVec4& a) const { return kyVec4(x + a.x, y + a.y, z + a.z, w + a.w); }
  kyVec4 operator-(const kyVec4& a) const { return kyVec4(x - a.x, y - a.y, z - a.z, w - a.w); }
  kyVec4& operator+=(const kyVec4& a) {
    x += a.x, y += a.y, z += a.z, w += a.w;
    return *this;
  }
  kyVec4& operator-=(const kyVec4& a) {
    x -= a.x, y -= a.y, z -= a.z, w -= a.w;
    return *this;
  }
  kyVec4& operator*=(float a) {
    x *= a, y *= a, z *= a, w *= a;
    return *this;
  }
  friend kyVec4 operator*(float a, const kyVec4& b) { return b * a; }

  bool Compare(const kyVec4& a) const { return x == a.x && y == a.y && z == a.z && w == a.w; }
  bool Compare(const kyVec4& a, float epsilon) const {
    return kyMath::Fabs(x - a.x) <= epsilon && kyMath::Fabs(y - a.y) <= epsilon && kyMath::Fabs(z - a.z) <= epsilon &&
           kyMath::Fabs(w - a.w) <= epsilon;
  }
  bool operator==(const kyVec4& a) const { return Compare(a); }
  bool operator!=(const kyVec4& a) const { return !Compare(a); }

  float Length() const { return kyMath::Sqrt(x * x + y * y + z * z + w * w); }
  float LengthSqr() const { return x * x + y * y + z * z + w * w; }
  // Scales all four components, w included, and returns the old length; a zero vector is left as
  // it is and returns 0.
  float Normalize() {
    float sq = LengthSqr();
    if (sq == 0.0f) return 0.0f;
    float inv = kyMath::InvSqrt(sq);
    x *= inv, y *= inv, z *= inv, w *= inv;
    return inv * sq;
  }

  int GetDimension() const { return 4; }
  // The first three components in place; w is ignored, not divided out.
  const kyVec3& ToVec3() const { return *reinterpret_cast<const kyVec3*>(this); }
  kyVec3& ToVec3() { return *reinterpret_cast<kyVec3*>(this); }
  const kyVec2& ToVec2() const { return *reinterpret_cast<const kyVec2*>(this); }
  const float* ToFloatPtr() const { return &x; }
  float* ToFloatPtr() { return &x; }
  const char* ToString(int precision = 2) const;

  void Lerp(const kyVec4& a, const kyVec4& b, float f);
};

//===================== kyVec5 =====================

// A point with texture coordinates.
class kyVec5 {
public:
  // The point comes first so that ToVec3 can view it in place; s and t are indices 3 and 4.
  float x, y, z, s, t;

  kyVec5() = default;
  constexpr kyVec5(float x_, float y_, float z_, float s_, float t_) : x(x_), y(y_), z(z_), s(s_), t(t_) {}
  constexpr kyVec5(const kyVec3& xyz, const kyVec2& st) : x(xyz.x), y(xyz.y), z(xyz.z), s(st.x), t(st.y) {}

  float operator[](int i) const { return (&x)[i]; }
  float& operator[](int i) { return (&x)[i]; }
  void Zero() { x = y = z = s = t = 0.0f; }
  // Exact on all five floats, so points at the same place with different texture coordinates are
  // not equal.
  bool operator==(const kyVec5& a) const { return x == a.x && y == a.y && z == a.z && s == a.s && t == a.t; }

  int GetDimension() const { return 5; }
  const kyVec3& ToVec3() const { return *reinterpret_cast<const kyVec3*>(this); }
  kyVec3& ToVec3() { return *reinterpret_cast<kyVec3*>(this); }
  const float* ToFloatPtr() const { return &x; }
  float* ToFloatPtr() { return &x; }
  const char* ToString(int precision = 2) const;

  // Blends the texture coordinates with the same f as the position, with f limited to 0 to 1.
  void Lerp(const kyVec5& a, const kyVec5& b, float f);
};

//===================== kyVec6 =====================

class kyVec6 {
public:
  // A real array, so indexing does not depend on how separate members are laid out; i must be 0 to
  // 5.
  float p[6];

  kyVec6() = default;
  // Puts v in all six elements; explicit for the same reason as in kyVec3.
  constexpr explicit kyVec6(float v) : p{v, v, v, v, v, v} {}
  constexpr kyVec6(float a1, float a2, float a3, float a4, float a5, float a6) : p{a1, a2, a3, a4, a5, a6} {}

  float operator[](int i) const { return p[i]; }
  float& operator[](int i) { return p[i]; }
  kyVec6 operator-() const { return kyVec6(-p[0], -p[1], -p[2], -p[3], -p[4], -p[5]); }
  float operator*(const kyVec6& a) const {
    return p[0] * a[0] + p[1] * a[1] + p[2] * a[2] + p[3] * a[3] + p[4] * a[4] + p[5] * a[5];
  }
  kyVec6 operator*(float a) const { return kyVec6(p[0] * a, p[1] * a, p[2] * a, p[3] * a, p[4] * a, p[5] * a); }
  kyVec6 operator+(const kyVec6& a) const {
    return kyVec6(p[0] + a[0], p[1] + a[1], p[2] + a[2], p[3] + a[3], p[4] + a[4], p[5] + a[5]);
  }
  kyVec6 operator-(const kyVec6& a) const {
    return kyVec6(p[0] - a[0], p[1] - a[1], p[2] - a[2], p[3] - a[3], p[4] - a[4], p[5] - a[5]);
  }
  kyVec6& operator+=(const kyVec6& a) {
    for (int i = 0; i < 6; ++i) p[i] += a[i];
    return *this;
  }
  kyVec6& operator-=(const kyVec6& a) {
    for (int i = 0; i < 6; ++i) p[i] -= a[i];
    return *this;
  }
  kyVec6& operator*=(float a) {
    for (int i = 0; i < 6; ++i) p[i] *= a;
    return *this;
  }
  friend kyVec6 operator*(float a, const kyVec6& b) { return b * a; }

  bool Compare(const kyVec6& a) const {
    for (int i = 0; i < 6; ++i)
      if (p[i] != a[i]) return false;
    return true;
  }
  bool Compare(const kyVec6& a, float epsilon) const {
    // Written as a negated <= so that a NaN difference counts as unequal; a plain > test would let
    // it through.
    for (int i = 0; i < 6; ++i)
      if (!(kyMath::Fabs(p[i] - a[i]) <= epsilon)) return false;
    return true;
  }
  bool operator==(const kyVec6& a) const { return Compare(a); }
  bool operator!=(const kyVec6& a) const { return !Compare(a); }

  void Zero() {
    for (float& v : p) v = 0.0f;
  }
  // The product of the vector with itself is the dot product, hence the squared length.
  float Length() const { return kyMath::Sqrt(*this * *this); }
  float LengthSqr() const { return *this * *this; }

  int GetDimension() const { return 6; }
  // Index 0 views p[0] to p[2] and index 1 views p[3] to p[5]; any other index reaches outside the
  // array.
  const kyVec3& SubVec3(int index) const { return *reinterpret_cast<const kyVec3*>(p + index * 3); }
  kyVec3& SubVec3(int index) { return *reinterpret_cast<kyVec3*>(p + index * 3); }
  const float* ToFloatPtr() const { return p; }
  float* ToFloatPtr() { return p; }
  const char* ToString(int precision = 2) const;
};

// Indexing from x, ToFloatPtr and the in-place views all need floats without padding, so a new
// member or a virtual method must fail to compile here.
static_assert(sizeof(kyVec2) == 8 && sizeof(kyVec3) == 12 && sizeof(kyVec4) == 16, "vectors are packed floats");
static_assert(sizeof(kyVec5) == 20 && sizeof(kyVec6) == 24 && sizeof(kyPolarCoords) == 12, "vectors are packed floats");

// Inline constants: every source file that includes this header shares one object for each.
inline constexpr kyVec2 vec2_zero(0.0f, 0.0f);
inline constexpr kyVec2 vec2_one(1.0f, 1.0f);
inline constexpr kyVec3 vec3_zero(0.0f, 0.0f, 0.0f);
inline constexpr kyVec3 vec3_one(1.0f, 1.0f, 1.0f);
inline constexpr kyVec4 vec4_zero(0.0f, 0.0f, 0.0f, 0.0f);
inline constexpr kyVec4 vec4_one(1.0f, 1.0f, 1.0f, 1.0f);
inline constexpr kyVec5 vec5_zero(0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
inline constexpr kyVec5 vec5_one(1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
inline constexpr kyVec6 vec6_zero(0.0f);
inline constexpr kyVec6 vec6_one(1.0f);
// All six elements are INFINITY_F, through the constructor that takes a single value.
inline constexpr kyVec6 vec6_infinity(kyMath::INFINITY_F);
