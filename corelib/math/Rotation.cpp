// Out-of-line operations of the rotations: the cached matrix, conversions and angle wrapping.
#include "corelib/math/Rotation.h"

#include <cmath>

#include "corelib/math/Angles.h"
#include "corelib/math/Quat.h"

namespace {

// angle - floor(angle / 360) * 360 with the product taken in double precision.
float RemoveTurns(float angle) {
  // floor rounds down for negative angles too: -90 has turns = -1 and becomes 270, while 725 has
  // turns = 2 and becomes 5.
  float turns = std::floor(angle / 360.0f);
  return static_cast<float>(static_cast<double>(angle) - static_cast<double>(turns) * 360.0);
}

}  // namespace

kyQuat kyRotation::ToQuat() const {
  float h = angle * kyMath::DEG2RAD * 0.5f;
  float s = std::sin(h), c = std::cos(h);
  return kyQuat(vec.x * s, vec.y * s, vec.z * s, c);
}

const kyMat3& kyRotation::ToMat3() const {
  // Code that writes the public vec or angle directly must also clear axisValid, or the old matrix
  // is returned here.
  if (axisValid) return axis;
  float h = angle * kyMath::DEG2RAD * 0.5f;
  float s = std::sin(h), c = std::cos(h);
  axis = kyQuat(vec.x * s, vec.y * s, vec.z * s, c).ToMat3();
  axisValid = true;
  return axis;
}

kyMat4 kyRotation::ToMat4() const {
  const kyMat3& m = ToMat3();
  // Elements go in with their two indexes swapped, as in kyQuat::ToMat4.
  return kyMat4(m[0][0], m[1][0], m[2][0], 0.0f, m[0][1], m[1][1], m[2][1], 0.0f, m[0][2], m[1][2], m[2][2], 0.0f, 0.0f, 0.0f, 0.0f,
                1.0f);
}

kyAngles kyRotation::ToAngles() const { return ToMat3().ToAngles(); }

// Uses the full angle, whereas kyQuat::ToAngularVelocity uses half of it.
kyVec3 kyRotation::ToAngularVelocity() const { return vec * (angle * kyMath::DEG2RAD); }

void kyRotation::Wrap180() {
  angle = RemoveTurns(angle);
  // 270 becomes -90, while exactly 180 stays.
  if (angle > 180.0f) {
    angle -= 360.0f;
  } else if (angle < -180.0f) {
    angle += 360.0f;
  }
}

void kyRotation::Wrap360() {
  angle = RemoveTurns(angle);
  if (angle > 360.0f) {
    angle -= 360.0f;
  } else if (angle < 0.0f) {
    angle += 360.0f;
  }
}
