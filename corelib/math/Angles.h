// Euler angles: kyAngles in degrees (pitch, yaw, roll) and kyAnglesRad in radians, with their
// conversions to direction vectors, matrices, quaternions and rotations.
#pragma once

#include "corelib/math/Vector.h"

class kyMat3;
class kyMat4;
class kyQuat;
class kyRotation;

// Yaw turns about +Z (x toward y); a positive pitch tilts the forward vector downward.
class kyAngles {
public:
  float pitch, yaw, roll;

  kyAngles() = default;
  constexpr kyAngles(float pitch_, float yaw_, float roll_) : pitch(pitch_), yaw(yaw_), roll(roll_) {}
  explicit kyAngles(const kyVec3& v) : pitch(v.x), yaw(v.y), roll(v.z) {}

  void Set(float pitch_, float yaw_, float roll_) { pitch = pitch_, yaw = yaw_, roll = roll_; }
  kyAngles& Zero() {
    pitch = yaw = roll = 0.0f;
    return *this;
  }

  float operator[](int i) const { return (&pitch)[i]; }
  float& operator[](int i) { return (&pitch)[i]; }
  kyAngles operator-() const { return kyAngles(-pitch, -yaw, -roll); }
  kyAngles operator+(const kyAngles& a) const { return kyAngles(pitch + a.pitch, yaw + a.yaw, roll + a.roll); }
  kyAngles operator-(const kyAngles& a) const { return kyAngles(pitch - a.pitch, yaw - a.yaw, roll - a.roll); }
  kyAngles operator*(float a) const { return kyAngles(pitch * a, yaw * a, roll * a); }
  kyAngles operator/(float a) const {
    float inv = 1.0f / a;
    return kyAngles(pitch * inv, yaw * inv, roll * inv);
  }
  kyAngles& operator+=(const kyAngles& a) {
    pitch += a.pitch, yaw += a.yaw, roll += a.roll;
    return *this;
  }
  kyAngles& operator-=(const kyAngles& a) {
    pitch -= a.pitch, yaw -= a.yaw, roll -= a.roll;
    return *this;
  }
  kyAngles& operator*=(float a) {
    pitch *= a, yaw *= a, roll *= a;
    return *this;
  }
  friend kyAngles operator*(float a, const kyAngles& b) { return b * a; }

  bool Compare(const kyAngles& a) const { return pitch == a.pitch && yaw == a.yaw && roll == a.roll; }
  bool Compare(const kyAngles& a, float epsilon) const {
    return kyMath::Fabs(pitch - a.pitch) <= epsilon && kyMath::Fabs(yaw - a.yaw) <= epsilon && kyMath::Fabs(roll - a.roll) <= epsilon;
  }
  bool operator==(const kyAngles& a) const { return Compare(a); }
  bool operator!=(const kyAngles& a) const { return !Compare(a); }

  // Every component into (-180, 180].
  kyAngles& Wrap180();

  kyVec3 ForwardVector() const;
  // Any pointer may be null and is then skipped.
  void ToAxisVectors(kyVec3* forward, kyVec3* right, kyVec3* up) const;
  // Rows forward, left (minus right) and up.
  kyMat3 ToMat3() const;
  // As ToMat3 with roll taken as 0.
  kyMat3 ToMat3NoRoll() const;
  // ToMat3 of the components read as (roll, pitch, yaw).
  kyMat3 ToMat3RollPitchYaw() const;
  // The transpose of ToMat3 in the upper-left block, no translation.
  kyMat4 ToMat4() const;
  kyQuat ToQuat() const;
  // About an axis through the origin; the rotation's matrix cache is left invalid.
  kyRotation ToRotation() const;
  // The rotation axis times the full rotation angle in radians.
  kyVec3 ToAngularVelocity() const;

  int GetDimension() const { return 3; }
  const float* ToFloatPtr() const { return &pitch; }
  float* ToFloatPtr() { return &pitch; }
  const char* ToString(int precision = 2) const;
};

// Euler angles in radians, same component order.
class kyAnglesRad {
public:
  float pitch, yaw, roll;

  kyAnglesRad() = default;
  constexpr kyAnglesRad(float pitch_, float yaw_, float roll_) : pitch(pitch_), yaw(yaw_), roll(roll_) {}

  void Set(float pitch_, float yaw_, float roll_) { pitch = pitch_, yaw = yaw_, roll = roll_; }
  void Zero() { pitch = yaw = roll = 0.0f; }
  float operator[](int i) const { return (&pitch)[i]; }
  float& operator[](int i) { return (&pitch)[i]; }
  kyAnglesRad operator+(const kyAnglesRad& a) const { return kyAnglesRad(pitch + a.pitch, yaw + a.yaw, roll + a.roll); }
  kyAnglesRad operator-(const kyAnglesRad& a) const { return kyAnglesRad(pitch - a.pitch, yaw - a.yaw, roll - a.roll); }
  kyAnglesRad operator*(float a) const { return kyAnglesRad(pitch * a, yaw * a, roll * a); }
  bool operator==(const kyAnglesRad& a) const { return pitch == a.pitch && yaw == a.yaw && roll == a.roll; }
  bool operator!=(const kyAnglesRad& a) const { return !(*this == a); }

  // Every component into [0, TWO_PI).
  kyAnglesRad& Wrap2Pi();
  // Every component into [-PI, PI].
  kyAnglesRad& WrapPi();
  void ToAxisVectors(kyVec3* forward, kyVec3* right, kyVec3* up) const;
};

static_assert(sizeof(kyAngles) == 12 && sizeof(kyAnglesRad) == 12, "Euler angles are three floats");

inline constexpr kyAngles ang_zero(0.0f, 0.0f, 0.0f);
