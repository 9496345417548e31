// Out-of-line operations of the Euler angles: wrapping and the conversions to vectors, matrices,
// quaternions and rotations.
#include "corelib/math/Angles.h"

#include <cmath>

#include "corelib/math/Matrix.h"
#include "corelib/math/Quat.h"
#include "corelib/math/Rotation.h"
#include "corelib/text/Str.h"

namespace {

// Brings a value of whole turns offset into [0, 360); values already there are left untouched.
float WrapTo360(float v) {
  // NaN fails both comparisons and is returned unchanged.
  if (v >= 360.0f || v < 0.0f) {
    // floor counts turns downward, so negative input lands in range too: -30 gives -1 turn and
    // 330, 725 gives 2 turns and 5.
    float turns = std::floor(v / 360.0f);
    v = static_cast<float>(static_cast<double>(v) - static_cast<double>(turns) * 360.0);
    // Rounding to float can reach the end of the range: -1e-8 becomes 360.0f here and is brought
    // back to 0. The next line catches a quotient that rounded up to a whole turn and left v just
    // below 0.
    if (v >= 360.0f) v -= 360.0f;
    if (v < 0.0f) v += 360.0f;
  }
  return v;
}

void AxisVectors(float pitch, float yaw, float roll, kyVec3* forward, kyVec3* right, kyVec3* up) {
  float sp = std::sin(pitch), cp = std::cos(pitch);
  float sy = std::sin(yaw), cy = std::cos(yaw);
  float sr = std::sin(roll), cr = std::cos(roll);
  // Zero angles give forward (1, 0, 0), right (0, -1, 0) and up (0, 0, 1); a yaw of 90 degrees
  // turns forward to (0, 1, 0) and right to (1, 0, 0).
  if (forward) forward->Set(cp * cy, cp * sy, -sp);
  if (right) right->Set(-sr * sp * cy + cr * sy, -sr * sp * sy - cr * cy, -sr * cp);
  if (up) up->Set(cr * sp * cy + sr * sy, cr * sp * sy - sr * cy, cr * cp);
}

}  // namespace

kyAngles& kyAngles::Wrap180() {
  pitch = WrapTo360(pitch);
  yaw = WrapTo360(yaw);
  roll = WrapTo360(roll);
  // The test is strict: 180 stays, -180 has already become 180, and 190 becomes -170.
  if (pitch > 180.0f) pitch -= 360.0f;
  if (yaw > 180.0f) yaw -= 360.0f;
  if (roll > 180.0f) roll -= 360.0f;
  return *this;
}

kyVec3 kyAngles::ForwardVector() const {
  kyVec3 f;
  AxisVectors(pitch * kyMath::DEG2RAD, yaw * kyMath::DEG2RAD, roll * kyMath::DEG2RAD, &f, nullptr, nullptr);
  return f;
}

void kyAngles::ToAxisVectors(kyVec3* forward, kyVec3* right, kyVec3* up) const {
  AxisVectors(pitch * kyMath::DEG2RAD, yaw * kyMath::DEG2RAD, roll * kyMath::DEG2RAD, forward, right, up);
}

kyMat3 kyAngles::ToMat3() const {
  kyVec3 f, r, u;
  ToAxisVectors(&f, &r, &u);
  // Negating right makes zero angles give the identity and keeps the three rows a right-handed
  // basis.
  return kyMat3(f, -r, u);
}

kyMat3 kyAngles::ToMat3NoRoll() const {
  float sp = std::sin(pitch * kyMath::DEG2RAD), cp = std::cos(pitch * kyMath::DEG2RAD);
  float sy = std::sin(yaw * kyMath::DEG2RAD), cy = std::cos(yaw * kyMath::DEG2RAD);
  // The formulas of AxisVectors with sin(roll) = 0 and cos(roll) = 1 put in, right negated as in
  // ToMat3.
  return kyMat3(cp * cy, cp * sy, -sp, -sy, cy, 0.0f, sp * cy, sp * sy, cp);
}

// Fields (10, 20, 30) build angles of pitch 20, yaw 30 and roll 10.
kyMat3 kyAngles::ToMat3RollPitchYaw() const { return kyAngles(yaw, roll, pitch).ToMat3(); }

kyMat4 kyAngles::ToMat4() const {
  kyMat3 m = ToMat3();
  return kyMat4(m[0][0], m[1][0], m[2][0], 0.0f, m[0][1], m[1][1], m[2][1], 0.0f, m[0][2], m[1][2], m[2][2], 0.0f, 0.0f, 0.0f, 0.0f,
                1.0f);
}

kyQuat kyAngles::ToQuat() const {
  float sx = std::sin(roll * kyMath::DEG2RAD * 0.5f), cx = std::cos(roll * kyMath::DEG2RAD * 0.5f);
  float sy = std::sin(pitch * kyMath::DEG2RAD * 0.5f), cy = std::cos(pitch * kyMath::DEG2RAD * 0.5f);
  float sz = std::sin(yaw * kyMath::DEG2RAD * 0.5f), cz = std::cos(yaw * kyMath::DEG2RAD * 0.5f);
  // Positive angles give a negative vector part: a yaw of 90 yields about (0, 0, -0.707, 0.707),
  // which matches the negative axes used in ToRotation.
  float sxcy = sx * cy, cxcy = cx * cy, sxsy = sx * sy, cxsy = cx * sy;
  return kyQuat(cxsy * sz - sxcy * cz, -cxsy * cz - sxcy * sz, sxsy * cz - cxcy * sz, cxcy * cz + sxsy * sz);
}

kyRotation kyAngles::ToRotation() const {
  kyRotation r;
  r.origin = vec3_zero;
  r.axisValid = false;
  // Turns about a single axis skip the quaternion and keep their angle as given, so a yaw of 450
  // stays 450. Zero angles take the first case: angle 0 about -X.
  if (pitch == 0.0f) {
    if (yaw == 0.0f) {
      r.vec.Set(-1.0f, 0.0f, 0.0f);
      r.angle = roll;
      return r;
    }
    if (roll == 0.0f) {
      r.vec.Set(0.0f, 0.0f, -1.0f);
      r.angle = yaw;
      return r;
    }
  } else if (yaw == 0.0f && roll == 0.0f) {
    r.vec.Set(0.0f, -1.0f, 0.0f);
    r.angle = pitch;
    return r;
  }
  // Any other angles: the rotation of their quaternion.
  return ToQuat().ToRotation();
}

kyVec3 kyAngles::ToAngularVelocity() const {
  kyRotation r = ToRotation();
  return r.vec * (r.angle * kyMath::DEG2RAD);
}

kyAnglesRad& kyAnglesRad::Wrap2Pi() {
  // fmod keeps the sign of its input and stays within one turn of 0, so a single addition below is
  // enough.
  pitch = std::fmod(pitch, kyMath::TWO_PI);
  yaw = std::fmod(yaw, kyMath::TWO_PI);
  roll = std::fmod(roll, kyMath::TWO_PI);
  if (pitch < 0.0f) pitch += kyMath::TWO_PI;
  if (yaw < 0.0f) yaw += kyMath::TWO_PI;
  if (roll < 0.0f) roll += kyMath::TWO_PI;
  return *this;
}

kyAnglesRad& kyAnglesRad::WrapPi() {
  for (int i = 0; i < 3; ++i) {
    // One correction of a full turn suffices after fmod: 1.5 PI becomes -0.5 PI, while exactly PI
    // or -PI stays as it is.
    float v = std::fmod((*this)[i], kyMath::TWO_PI);
    if (v < -kyMath::PI) v += kyMath::TWO_PI;
    if (v > kyMath::PI) v -= kyMath::TWO_PI;
    (*this)[i] = v;
  }
  return *this;
}

void kyAnglesRad::ToAxisVectors(kyVec3* forward, kyVec3* right, kyVec3* up) const {
  AxisVectors(pitch, yaw, roll, forward, right, up);
}

const char* kyAngles::ToString(int precision) const { return kyStr::FloatArrayToString(ToFloatPtr(), 3, precision); }
