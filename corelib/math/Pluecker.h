// Pluecker coordinates of a line in space: six floats; a line built from two planes has the
// direction (p[2], -p[5], p[4]).
#pragma once

#include "corelib/math/Plane.h"

class kyPluecker {
public:
  float p[6];

  kyPluecker() = default;
  constexpr kyPluecker(float a0, float a1, float a2, float a3, float a4, float a5) : p{a0, a1, a2, a3, a4, a5} {}

  float operator[](int i) const { return p[i]; }
  float& operator[](int i) { return p[i]; }
  bool operator==(const kyPluecker& a) const {
    for (int i = 0; i < 6; ++i)
      if (p[i] != a.p[i]) return false;
    return true;
  }
  bool operator!=(const kyPluecker& a) const { return !(*this == a); }
  void Zero() {
    for (float& v : p) v = 0.0f;
  }

  kyVec3 Direction() const { return kyVec3(p[2], -p[5], p[4]); }

  // The line both planes contain; false when the planes are parallel.
  bool FromTwoPlanes(const kyPlane& p1, const kyPlane& p2);
  // Squared distance between the two lines, or -1 for parallel lines.
  float LineDistanceSqr(const kyPluecker& a) const;

  int GetDimension() const { return 6; }
  const float* ToFloatPtr() const { return p; }
  float* ToFloatPtr() { return p; }
  const char* ToString(int precision = 2) const;
};

static_assert(sizeof(kyPluecker) == 24, "Pluecker coordinates are six floats");

extern const kyPluecker pluecker_zero;
