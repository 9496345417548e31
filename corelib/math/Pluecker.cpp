// Out-of-line operations of the Pluecker lines: the line of two planes and the distance of two lines.
#include "corelib/math/Pluecker.h"

#include "corelib/text/Str.h"

const kyPluecker pluecker_zero(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);

bool kyPluecker::FromTwoPlanes(const kyPlane& p1, const kyPlane& p2) {
  p[0] = p2.d * p1.c - p2.c * p1.d;
  p[1] = p1.d * p2.b - p1.b * p2.d;
  p[2] = p1.b * p2.c - p2.b * p1.c;
  p[3] = p2.d * p1.a - p2.a * p1.d;
  p[4] = p1.a * p2.b - p2.a * p1.b;
  p[5] = p1.a * p2.c - p2.a * p1.c;
  return p[2] != 0.0f || p[5] != 0.0f || p[4] != 0.0f;
}

float kyPluecker::LineDistanceSqr(const kyPluecker& a) const {
  // The common perpendicular's direction: the cross product of the two line directions.
  float e0 = p[5] * a[4] - a[5] * p[4];
  float e1 = p[2] * a[4] - a[2] * p[4];
  float e2 = a[5] * p[2] - a[2] * p[5];
  if (e0 == 0.0f && e1 == 0.0f && e2 == 0.0f) return -1.0f;
  float n = p[0] * a[4] + p[1] * a[5] + p[2] * a[3] + p[3] * a[2] + p[4] * a[0] + p[5] * a[1];
  float den = (-p[5] * e2 - e1 * p[4]) * a[2] + (p[2] * e2 - p[4] * e0) * a[5] + (e0 * p[5] + e1 * p[2]) * a[4];
  float s = n / den;
  return s * s * (e0 * e0 + e1 * e1 + e2 * e2);
}

const char* kyPluecker::ToString(int precision) const { return kyStr::FloatArrayToString(p, 6, precision); }
