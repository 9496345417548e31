// Out-of-line operations of the planes: axis classification, the line of two planes and the
// least-squares fit through points.
#include "corelib/math/Plane.h"

#include "corelib/math/Matrix.h"
#include "corelib/text/Str.h"

int kyPlane::AxisType() const {
  if (a == 0.0f) {
    // The comparisons with zero are exact, so a nearly axial normal is not reported as axial. An
    // all-zero normal ends up as AXIS_NEG_Z.
    if (b == 0.0f) return c > 0.0f ? AXIS_Z : AXIS_NEG_Z;
    if (c == 0.0f) return b > 0.0f ? AXIS_Y : AXIS_NEG_Y;
    return NORMAL_IN_YZ;
  }
  if (b == 0.0f) {
    if (c == 0.0f) return a > 0.0f ? AXIS_X : AXIS_NEG_X;
    return NORMAL_IN_XZ;
  }
  if (c == 0.0f) return NORMAL_IN_XY;
  return NON_AXIAL;
}

bool kyPlane::IntersectionLine(const kyPlane& other, kyVec3& start, kyVec3& dir) const {
  const kyVec3& n = Normal();
  const kyVec3& m = other.Normal();
  double nn = n * n;
  double mm = m * m;
  double nm = n * m;
  // This equals the squared length of the cross product, so it nears 0 for parallel planes; start
  // and dir are then left untouched.
  double det = nn * mm - nm * nm;
  if (kyMath::Fabs(static_cast<float>(det)) < 1e-6f) return false;
  double inv = 1.0 / det;
  // gn and gm place start on both planes. For x = 2 and y = 3, with d = -2 and -3, they are 2 and
  // 3, giving start (2, 3, 0) and dir (0, 0, 1).
  float gn = static_cast<float>((nm * other.d - mm * d) * inv);
  float gm = static_cast<float>((nm * d - nn * other.d) * inv);
  dir = n.Cross(m);
  start = gn * n + gm * m;
  return true;
}

bool kyPlane::FitToPoints(const kyVec3* points, int count) {
  if (count <= 0 || points == nullptr) return false;
  if (count == 1) {
    Set(0.0f, 0.0f, 1.0f, -points[0].z);
    return true;
  }
  if (count == 2) {
    kyVec3 e = points[1] - points[0];
    kyVec3 t = e.Cross(kyVec3(0.0f, 0.0f, 1.0f));
    // Perpendicular to e and leaning towards +z: e = (1, 0, 0) gives t = (0, -1, 0) and normal (0,
    // 0, 1).
    kyVec3 normal = t.Cross(e);
    normal.Normalize();
    normal.SnapAxialNormal();
    SetNormal(normal);
    d = -(normal * points[0]);
    return true;
  }

  kyVec3 sum = vec3_zero;
  for (int i = 0; i < count; ++i) sum += points[i];
  kyVec3 centre = sum * (1.0f / static_cast<float>(count));

  // No z * z sum is needed, because the fit minimises the error along z only.
  float sxx = 0.0f, sxy = 0.0f, syy = 0.0f, sxz = 0.0f, syz = 0.0f;
  for (int i = 0; i < count; ++i) {
    kyVec3 dv = points[i] - centre;
    sxx += dv.x * dv.x;
    sxy += dv.x * dv.y;
    syy += dv.y * dv.y;
    sxz += dv.x * dv.z;
    syz += dv.y * dv.z;
  }
  kyMat2 m(sxx, sxy, sxy, syy);
  if (!m.InverseSelf()) {
    Set(0.0f, 0.0f, 1.0f, -points[0].z);
    return false;
  }
  // A plane z = p * x + q * y + r has the normal (-p, -q, 1), hence the minus signs.
  kyVec3 normal(-(m[0][0] * sxz + m[0][1] * syz), -(m[1][0] * sxz + m[1][1] * syz), 1.0f);
  normal.Normalize();
  normal.SnapAxialNormal();
  SetNormal(normal);
  // Computed after snapping, so that the final normal's plane still passes through the centre.
  d = -(normal * centre);
  return true;
}

const char* kyPlane::ToString(int precision) const { return kyStr::FloatArrayToString(ToFloatPtr(), 4, precision); }
