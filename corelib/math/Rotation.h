// A rotation by an angle in degrees about an axis through a point, with its matrix built on first
// demand and cached inside the object.
#pragma once

#include "corelib/math/Matrix.h"

class kyAngles;
class kyQuat;

class kyRotation {
public:
  kyRotation() : axisValid(false) {}
  kyRotation(const kyVec3& origin_, const kyVec3& vec_, float angle_)
      : origin(origin_), vec(vec_), angle(angle_), axis(mat3_identity), axisValid(false) {}

  void Set(const kyVec3& origin_, const kyVec3& vec_, float angle_) {
    origin = origin_;
    vec = vec_;
    angle = angle_;
    axisValid = false;
  }
  void SetOrigin(const kyVec3& origin_) { origin = origin_; }
  // The axis is expected to be of unit length; nothing here normalises it.
  void SetVec(const kyVec3& vec_) {
    vec = vec_;
    axisValid = false;
  }
  void SetVec(float x, float y, float z) { SetVec(kyVec3(x, y, z)); }
  void SetAngle(float angle_) {
    angle = angle_;
    axisValid = false;
  }
  void Scale(float s) {
    angle *= s;
    axisValid = false;
  }
  void ReCalculateMatrix() {
    axisValid = false;
    ToMat3();
  }
  const kyVec3& GetOrigin() const { return origin; }
  const kyVec3& GetVec() const { return vec; }
  float GetAngle() const { return angle; }

  kyRotation operator-() const { return kyRotation(origin, vec, -angle); }
  kyRotation operator*(float s) const { return kyRotation(origin, vec, angle * s); }

  // (vec sin h, cos h) with h = half the angle in radians.
  kyQuat ToQuat() const;
  // The cached matrix, built first when the cache is invalid. Writes to the object: one thread at a time.
  const kyMat3& ToMat3() const;
  kyMat4 ToMat4() const;
  kyAngles ToAngles() const;
  // The axis times the angle in radians.
  kyVec3 ToAngularVelocity() const;

  // The angle into (-180, 180] and [0, 360); whole turns do not change the cached matrix.
  void Wrap180();
  void Wrap360();

  kyVec3 origin;
  kyVec3 vec;
  float angle;
  mutable kyMat3 axis;
  mutable bool axisValid;
};
