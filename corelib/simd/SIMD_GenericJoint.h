// Quaternion interpolation helpers of the generic joint code, and the packed direction encoding of
// the render vertex that the skinning and tangent operations write.
#pragma once

#include <cstdint>

#include "corelib/math/Quat.h"

// Normalised linear interpolation on the shorter arc; no shortcuts at t = 0 or 1.
void QuatNlerp(const kyQuat& from, const kyQuat& to, float t, kyQuat& result);
// Spherical interpolation with the exact arc cosine and sines; not normalised.
void QuatSlerpExact(const kyQuat& from, const kyQuat& to, float t, kyQuat& result);
// Spherical interpolation with the reciprocal-square-root estimate and the polynomial arc tangent
// and sine of the library's fast functions; not normalised.
void QuatSlerpFast(const kyQuat& from, const kyQuat& to, float t, kyQuat& result);

// A direction's x or y times 32767, truncated toward zero; NaN packs as 0 and values beyond
// [-1, 1] saturate instead of overflowing the conversion.
inline int16_t PackDirectionComponent(float v) {
  const float s = v * 32767.0f;
  if (!(s == s)) return 0;
  if (s >= 32767.0f) return 32767;
  if (s <= -32767.0f) return -32767;
  return static_cast<int16_t>(static_cast<int>(s));
}
// 2 when z > 0, else 0 (also for 0 and NaN).
inline uint8_t PackDirectionSign(float z) { return z > 0.0f ? 2 : 0; }
// The direction of two packed components and a sign byte.
kyVec3 UnpackDirection(int16_t x, int16_t y, uint8_t sign);
