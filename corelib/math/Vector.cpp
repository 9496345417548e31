// Out-of-line operations of the small vectors: interpolation, directions to angles, text output.
#include "corelib/math/Vector.h"

#include <cmath>

#include "corelib/math/Angles.h"
#include "corelib/text/Str.h"

namespace {

// Yaw and pitch of a direction, each wrapped into one full turn; degrees or radians.
void DirectionAngles(const kyVec3& v, float& yaw, float& pitch, bool degrees) {
  // Every constant is in the unit the caller asked for, because the wrap at the end adds full to
  // angles already converted to that unit.
  const float full = degrees ? 360.0f : kyMath::TWO_PI;
  const float quarter = degrees ? 90.0f : kyMath::HALF_PI;
  // With no horizontal part there is no heading, so yaw is fixed at 0. Straight up gives a pitch
  // of 90 degrees, straight down 270, which is -90 wrapped; the zero vector takes the downward
  // branch too.
  if (v.x == 0.0f && v.y == 0.0f) {
    yaw = 0.0f;
    pitch = v.z > 0.0f ? quarter : 3.0f * quarter;
    return;
  }
  yaw = std::atan2(v.y, v.x);
  // The horizontal length is never negative, so pitch stays within a quarter turn of level before
  // wrapping. For (1, 0, -1) it is -45 degrees and leaves as 315.
  pitch = std::atan2(v.z, std::sqrt(v.x * v.x + v.y * v.y));
  if (degrees) {
    yaw *= kyMath::RAD2DEG;
    pitch *= kyMath::RAD2DEG;
  }
  if (yaw < 0.0f) yaw += full;
  if (pitch < 0.0f) pitch += full;
}

// a when f <= 0, b when f >= 1, else a + f * (b - a) per component.
template <typename Vec>
void LerpClamped(Vec& out, const Vec& a, const Vec& b, float f) {
  // The ends are copied, not computed, so they are exact: a + 1 * (b - a) can round to something
  // other than b.
  if (f <= 0.0f) {
    out = a;
  } else if (f >= 1.0f) {
    out = b;
  } else {
    out = a + f * (b - a);
  }
}

}  // namespace

// The formatter gets a bare pointer, so the count must match the number of floats in the class.
const char* kyVec2::ToString(int precision) const { return kyStr::FloatArrayToString(ToFloatPtr(), 2, precision); }
const char* kyVec3::ToString(int precision) const { return kyStr::FloatArrayToString(ToFloatPtr(), 3, precision); }
const char* kyVec4::ToString(int precision) const { return kyStr::FloatArrayToString(ToFloatPtr(), 4, precision); }
const char* kyVec5::ToString(int precision) const { return kyStr::FloatArrayToString(ToFloatPtr(), 5, precision); }
const char* kyVec6::ToString(int precision) const { return kyStr::FloatArrayToString(ToFloatPtr(), 6, precision); }

void kyVec2::Lerp(const kyVec2& a, const kyVec2& b, float f) { LerpClamped(*this, a, b, f); }

void kyVec3::Lerp(const kyVec3& a, const kyVec3& b, float f) { LerpClamped(*this, a, b, f); }

void kyVec4::Lerp(const kyVec4& a, const kyVec4& b, float f) { LerpClamped(*this, a, b, f); }

// Written out because kyVec5 has no arithmetic operators for LerpClamped to use. Each line reads
// only the component it writes, so a or b may be this object.
void kyVec5::Lerp(const kyVec5& a, const kyVec5& b, float f) {
  if (f <= 0.0f) {
    *this = a;
  } else if (f >= 1.0f) {
    *this = b;
  } else {
    x = a.x + f * (b.x - a.x);
    y = a.y + f * (b.y - a.y);
    z = a.z + f * (b.z - a.z);
    s = a.s + f * (b.s - a.s);
    t = a.t + f * (b.t - a.t);
  }
}

void kyVec3::Slerp(const kyVec3& a, const kyVec3& b, float t) {
  if (t <= 0.0f) {
    *this = a;
    return;
  }
  if (t >= 1.0f) {
    *this = b;
    return;
  }
  // For unit vectors the dot product is the cosine of the angle between them.
  float c = a * b;
  float scale0 = 1.0f - t;
  float scale1 = t;
  // Nearly equal directions keep the linear weights, since sin(ang) would be close to zero as a
  // divisor. At 90 degrees apart and t = 0.5, s is 1 and both weights are sin(45 degrees), about
  // 0.707.
  if (1.0f - c > 1e-6f) {
    float ang = std::acos(c);
    float s = std::sin(ang);
    scale0 = static_cast<float>(std::sin(static_cast<double>((1.0f - t) * ang)) / s);
    scale1 = static_cast<float>(std::sin(static_cast<double>(t * ang)) / s);
  }
  *this = scale0 * a + scale1 * b;
}

float kyVec3::YawDegrees() const {
  float yaw, pitch;
  DirectionAngles(*this, yaw, pitch, true);
  return yaw;
}

float kyVec3::PitchDegrees() const {
  float yaw, pitch;
  DirectionAngles(*this, yaw, pitch, true);
  return pitch;
}

kyAngles kyVec3::ToAngles() const {
  float yaw, pitch;
  DirectionAngles(*this, yaw, pitch, true);
  // The sign is flipped after the wrap, so the first angle runs from 0 down towards -360: a pitch
  // of 315 is passed as -315, the same direction as 45.
  return kyAngles(-pitch, yaw, 0.0f);
}

kyAnglesRad kyVec3::ToAnglesRadians() const {
  float yaw, pitch;
  DirectionAngles(*this, yaw, pitch, false);
  return kyAnglesRad(-pitch, yaw, 0.0f);
}

kyPolarCoords kyVec3::ToPolarCoords() const {
  float yaw, pitch;
  DirectionAngles(*this, yaw, pitch, true);
  kyPolarCoords p;
  p.radius = Length();
  p.theta = yaw;
  p.phi = -pitch;
  return p;
}

kyVec3& kyVec3::LiftOntoSphere(float radius) {
  float r2 = radius * radius;
  float len = Length();
  if (len < 0.5f * r2) {
    z = std::sqrt(r2 - len);
  } else {
    z = r2 / (2.0f * std::sqrt(len));
  }
  return *this;
}
