// Conversions of a direction vector to angles and to an orthonormal frame.
#include <cmath>

#include "corelib/math/Angles.h"
#include "corelib/math/Matrix.h"
#include "corelib/math/Vector.h"

namespace {

// Yaw and pitch of a direction in radians, each wrapped into [0, 2 pi).
void YawPitchRadians(const kyVec3& v, float& yaw, float& pitch) {
  if (v.x == 0.0f && v.y == 0.0f) {
    yaw = 0.0f;
    pitch = v.z > 0.0f ? kyMath::HALF_PI : 3.0f * kyMath::HALF_PI;
    return;
  }
  yaw = std::atan2(v.y, v.x);
  pitch = std::atan2(v.z, std::sqrt(v.x * v.x + v.y * v.y));
  if (yaw < 0.0f) yaw += kyMath::TWO_PI;
  if (pitch < 0.0f) pitch += kyMath::TWO_PI;
}

}  // namespace

kyAngles kyVec3::ToAngles() const {
  return kyAngles(-PitchDegrees(), YawDegrees(), 0.0f);
}

kyAnglesRad kyVec3::ToAnglesRadians() const {
  float yaw, pitch;
  YawPitchRadians(*this, yaw, pitch);
  return kyAnglesRad(-pitch, yaw, 0.0f);
}

kyMat3& kyVec3::OrthogonalBasis(kyMat3& m) const {
  m[0] = *this;
  float d = x * x + y * y;
  if (d != 0.0f) {
    float len = std::sqrt(d);
    m[1].Set(-y / len, x / len, 0.0f);
  } else {
    m[1].Set(1.0f, 0.0f, 0.0f);
  }
  m[2] = Cross(m[1]);
  return m;
}

kyMat3 kyVec3::ToMat3() const {
  kyMat3 m;
  OrthogonalBasis(m);
  return m;
}
