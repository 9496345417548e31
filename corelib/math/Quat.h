// Quaternions (x, y, z, w) and compressed quaternions (x, y, z with a non-negative w rebuilt), with
// their matrix, angle and rotation conversions and interpolations.
#pragma once

#include "corelib/math/Vector.h"

class kyAngles;
class kyMat3;
class kyMat4;
class kyRotation;
class kyCQuat;

class kyQuat {
public:
  float x, y, z, w;

  kyQuat() = default;
  constexpr kyQuat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

  void Set(float x_, float y_, float z_, float w_) { x = x_, y = y_, z = z_, w = w_; }
  float operator[](int i) const { return (&x)[i]; }
  float& operator[](int i) { return (&x)[i]; }
  kyQuat operator-() const { return kyQuat(-x, -y, -z, -w); }
  kyQuat operator+(const kyQuat& a) const { return kyQuat(x + a.x, y + a.y, z + a.z, w + a.w); }
  kyQuat operator-(const kyQuat& a) const { return kyQuat(x - a.x, y - a.y, z - a.z, w - a.w); }
  kyQuat operator*(float a) const { return kyQuat(x * a, y * a, z * a, w * a); }
  friend kyQuat operator*(float a, const kyQuat& q) { return q * a; }
  // Hamilton product: the rotation of a followed by this one.
  kyQuat operator*(const kyQuat& a) const {
    return kyQuat(w * a.x + x * a.w + y * a.z - z * a.y, w * a.y + y * a.w + z * a.x - x * a.z,
                  w * a.z + z * a.w + x * a.y - y * a.x, w * a.w - x * a.x - y * a.y - z * a.z);
  }
  kyQuat& operator+=(const kyQuat& a) { return *this = *this + a; }
  kyQuat& operator-=(const kyQuat& a) { return *this = *this - a; }
  kyQuat& operator*=(float a) { return *this = *this * a; }
  kyQuat& operator*=(const kyQuat& a) { return *this = *this * a; }
  // Four-component dot product.
  float Dot(const kyQuat& a) const { return x * a.x + y * a.y + z * a.z + w * a.w; }

  bool Compare(const kyQuat& a) const { return x == a.x && y == a.y && z == a.z && w == a.w; }
  bool Compare(const kyQuat& a, float epsilon) const {
    return kyMath::Fabs(x - a.x) <= epsilon && kyMath::Fabs(y - a.y) <= epsilon && kyMath::Fabs(z - a.z) <= epsilon &&
           kyMath::Fabs(w - a.w) <= epsilon;
  }
  bool operator==(const kyQuat& a) const { return Compare(a); }
  bool operator!=(const kyQuat& a) const { return !Compare(a); }

  // The conjugate, which inverts a unit quaternion.
  kyQuat Inverse() const { return kyQuat(-x, -y, -z, w); }
  float Length() const { return kyMath::Sqrt(x * x + y * y + z * z + w * w); }
  // Scales to unit length; a zero quaternion is left as it is.
  kyQuat& Normalize() {
    float len = Length();
    if (len != 0.0f) {
      float inv = 1.0f / len;
      x *= inv, y *= inv, z *= inv, w *= inv;
    }
    return *this;
  }
  // The non-negative w that makes (x, y, z, w) a unit quaternion.
  float CalcW() const { return kyMath::Sqrt(kyMath::Fabs(1.0f - (x * x + y * y + z * z))); }

  kyMat3 ToMat3() const;
  kyMat4 ToMat4() const;
  kyAngles ToAngles() const;
  kyRotation ToRotation() const;
  kyCQuat ToCQuat() const;
  // Axis times half the rotation angle in radians, on the shorter arc.
  kyVec3 ToAngularVelocity() const;

  // Spherical interpolation with the library's fast arc tangent and sine; not renormalised.
  kyQuat& Slerp(const kyQuat& from, const kyQuat& to, float t);
  // Linear interpolation on the shorter arc, normalised.
  kyQuat& Lerp(const kyQuat& from, const kyQuat& to, float t);

  int GetDimension() const { return 4; }
  const float* ToFloatPtr() const { return &x; }
  float* ToFloatPtr() { return &x; }
  const kyVec3& ToVec3() const { return *reinterpret_cast<const kyVec3*>(this); }
  kyVec3& ToVec3() { return *reinterpret_cast<kyVec3*>(this); }
  const char* ToString(int precision = 2) const;
};

// The vector part of a unit quaternion whose w is taken as non-negative.
class kyCQuat {
public:
  float x, y, z;

  kyCQuat() = default;
  constexpr kyCQuat(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

  void Set(float x_, float y_, float z_) { x = x_, y = y_, z = z_; }
  float operator[](int i) const { return (&x)[i]; }
  float& operator[](int i) { return (&x)[i]; }
  bool Compare(const kyCQuat& a) const { return x == a.x && y == a.y && z == a.z; }
  bool Compare(const kyCQuat& a, float epsilon) const {
    return kyMath::Fabs(x - a.x) <= epsilon && kyMath::Fabs(y - a.y) <= epsilon && kyMath::Fabs(z - a.z) <= epsilon;
  }
  bool operator==(const kyCQuat& a) const { return Compare(a); }
  bool operator!=(const kyCQuat& a) const { return !Compare(a); }

  // w = sqrt(|1 - |v|^2|), real even for a vector part longer than 1.
  kyQuat ToQuat() const { return kyQuat(x, y, z, kyMath::Sqrt(kyMath::Fabs(1.0f - (x * x + y * y + z * z)))); }
  kyMat3 ToMat3() const;
  kyMat4 ToMat4() const;
  kyAngles ToAngles() const;
  kyRotation ToRotation() const;

  int GetDimension() const { return 3; }
  const float* ToFloatPtr() const { return &x; }
  float* ToFloatPtr() { return &x; }
  const char* ToString(int precision = 2) const;
};

static_assert(sizeof(kyQuat) == 16 && sizeof(kyCQuat) == 12, "quaternions are packed floats");

inline constexpr kyQuat quat_identity(0.0f, 0.0f, 0.0f, 1.0f);
