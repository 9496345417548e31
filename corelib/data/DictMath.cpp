// The dictionary's getters of orientation types.
#include <cstdio>

#include "corelib/data/Dict.h"
#include "corelib/math/Angles.h"
#include "corelib/math/Matrix.h"

// Parses orientation values out of a pair's text, storing zeros or the identity before sscanf so
// that numbers the text lacks keep those values. The result tells only whether the key exists, not
// whether its text parsed.
bool kyDict::GetTriple(const char* key, const char* defaultText, kyAngles& out) const {
  bool found;
  const char* s = ValueOrDefault(key, defaultText ? defaultText : "0 0 0", found);
  out.pitch = out.yaw = out.roll = 0.0f;
  std::sscanf(s, "%f %f %f", &out.pitch, &out.yaw, &out.roll);
  return found;
}

bool kyDict::GetMatrix(const char* key, const char* defaultText, kyMat3& out) const {
  bool found;
  const char* s = ValueOrDefault(key, defaultText ? defaultText : "1 0 0 0 1 0 0 0 1", found);
  // A text of "2 0 0" replaces the first row only.
  out = kyMat3(1, 0, 0, 0, 1, 0, 0, 0, 1);
  std::sscanf(s, "%f %f %f %f %f %f %f %f %f", &out[0].x, &out[0].y, &out[0].z, &out[1].x, &out[1].y, &out[1].z,
              &out[2].x, &out[2].y, &out[2].z);
  return found;
}
