// The render vertex's packed unit vectors: x and y as 16-bit values (times 32767, truncated) and a sign
// byte for z (2 when z is positive, else 0).
#pragma once

#include <cstdint>

#include "corelib/math/Math.h"
#include "corelib/math/Vector.h"

namespace kyPackedUnit {

// Truncates toward zero into the range of T; NaN gives 0.
template <typename T>
inline T TruncClamp(float v, float lo, float hi) {
  if (!(v >= lo)) return v != v ? T(0) : static_cast<T>(lo);
  if (v > hi) return static_cast<T>(hi);
  return static_cast<T>(v);
}

// z is rebuilt from x and y with the sign byte, 0 when the radicand is not positive.
inline kyVec3 Unpack(const int16_t xy[2], uint8_t sign) {
  const float x = xy[0], y = xy[1];
  const float r = 1.0f - (x * x + y * y) / 1073676288.0f;  // 32767 squared in single precision
  return kyVec3(x / 32767.0f, y / 32767.0f, (static_cast<float>(sign) - 1.0f) * (r > 0.0f ? kyMath::Sqrt(r) : 0.0f));
}

// Packs v as it stands (callers normalise first).
inline void Pack(const kyVec3& v, int16_t xy[2], uint8_t& sign) {
  xy[0] = TruncClamp<int16_t>(v.x * 32767.0f, -32768.0f, 32767.0f);
  xy[1] = TruncClamp<int16_t>(v.y * 32767.0f, -32768.0f, 32767.0f);
  sign = v.z > 0.0f ? 2 : 0;
}

}  // namespace kyPackedUnit
