// Out-of-line operations of the quaternions: conversions and interpolations.
#include "corelib/math/Quat.h"

#include <cmath>

#include "corelib/math/Angles.h"
#include "corelib/math/Matrix.h"
#include "corelib/math/Rotation.h"
#include "corelib/text/Str.h"

// Converts quaternions to matrices, angles and axis-angle rotations, and interpolates between
// them. The conversions assume unit length and do not enforce it. Angles are derived through the
// 3x3 matrix, and the compressed type first rebuilds w, then forwards to the full quaternion's
// methods. Both interpolations overwrite the object they are called on.
kyMat3 kyQuat::ToMat3() const {
  // A quarter turn about z has z = w = 0.7071, so zz and wz are both 1 and the first three
  // arguments are 0, -1, 0.
  float x2 = x + x, y2 = y + y, z2 = z + z;
  float xx = x * x2, xy = x * y2, xz = x * z2;
  float yy = y * y2, yz = y * z2, zz = z * z2;
  float wx = w * x2, wy = w * y2, wz = w * z2;
  return kyMat3(1.0f - (yy + zz), xy - wz, xz + wy, xy + wz, 1.0f - (xx + zz), yz - wx, xz - wy, yz + wx, 1.0f - (xx + yy));
}

kyMat4 kyQuat::ToMat4() const {
  kyMat3 m = ToMat3();
  return kyMat4(m[0][0], m[1][0], m[2][0], 0.0f, m[0][1], m[1][1], m[2][1], 0.0f, m[0][2], m[1][2], m[2][2], 0.0f, 0.0f, 0.0f, 0.0f,
                1.0f);
}

kyAngles kyQuat::ToAngles() const { return ToMat3().ToAngles(); }

kyRotation kyQuat::ToRotation() const {
  kyRotation r;
  r.origin = vec3_zero;
  r.axisValid = false;
  float ang = kyMath::ACos(w);
  // Without a turn the vector part gives no direction, so z stands in as a unit axis.
  if (ang == 0.0f) {
    r.vec.Set(0.0f, 0.0f, 1.0f);
    r.angle = 0.0f;
    return r;
  }
  r.vec.Set(x, y, z);
  r.vec.Normalize();
  r.vec.SnapAxialNormal();
  // acos(w) is half the angle: w = 0.7071 gives 45, hence 90 degrees. A negative w gives more than
  // 180.
  r.angle = ang * 2.0f * kyMath::RAD2DEG;
  return r;
}

kyCQuat kyQuat::ToCQuat() const {
  // q and -q are the same rotation, and ToQuat rebuilds w as non-negative: (0, 0, 0.6, -0.8) is
  // stored as (0, 0, -0.6).
  if (w < 0.0f) return kyCQuat(-x, -y, -z);
  return kyCQuat(x, y, z);
}

kyVec3 kyQuat::ToAngularVelocity() const {
  kyVec3 v;
  float ang;
  if (w > 0.0f) {
    v.Set(x, y, z);
    ang = kyMath::ACos(w);
  } else {
    v.Set(-x, -y, -z);
    ang = kyMath::ACos(-w);
  }
  v.Normalize();
  return v * ang;
}

kyQuat& kyQuat::Slerp(const kyQuat& from, const kyQuat& to, float t) {
  if (t <= 0.0f) {
    *this = from;
    return *this;
  }
  if (t >= 1.0f || from == to) {
    *this = to;
    return *this;
  }
  float c = from.Dot(to);
  float a = kyMath::Fabs(c);
  float scale0, scale1;
  // Nearly parallel inputs would divide by a sine close to 0, so they are blended linearly.
  if (1.0f - a > 1e-6f) {
    float s2 = 1.0f - a * a;
    float k = static_cast<float>(1.0 / std::sqrt(static_cast<double>(s2)));
    float s = s2 * k;
    float ang = kyMath::ATan16(s, a);
    scale0 = kyMath::Sin16((1.0f - t) * ang) * k;
    scale1 = kyMath::Sin16(t * ang) * k;
  } else {
    scale0 = 1.0f - t;
    scale1 = t;
  }
  if (c < 0.0f) scale1 = -scale1;
  // The scales are fixed by now and each component reads just its own counterpart, so from or to
  // may be this object.
  x = scale0 * from.x + scale1 * to.x;
  y = scale0 * from.y + scale1 * to.y;
  z = scale0 * from.z + scale1 * to.z;
  w = scale0 * from.w + scale1 * to.w;
  return *this;
}

kyQuat& kyQuat::Lerp(const kyQuat& from, const kyQuat& to, float t) {
  if (t <= 0.0f) {
    *this = from;
    return *this;
  }
  if (t >= 1.0f || from == to) {
    *this = to;
    return *this;
  }
  float s1 = from.Dot(to) < 0.0f ? -t : t;
  float s0 = 1.0f - t;
  x = s0 * from.x + s1 * to.x;
  y = s0 * from.y + s1 * to.y;
  z = s0 * from.z + s1 * to.z;
  w = s0 * from.w + s1 * to.w;
  // Blending shortens the result, to 0.7071 at worst for unit inputs, so the division is well
  // defined.
  float len = Length();
  x /= len, y /= len, z /= len, w /= len;
  return *this;
}

kyMat3 kyCQuat::ToMat3() const { return ToQuat().ToMat3(); }
kyMat4 kyCQuat::ToMat4() const { return ToQuat().ToMat4(); }
kyAngles kyCQuat::ToAngles() const { return ToQuat().ToAngles(); }
kyRotation kyCQuat::ToRotation() const { return ToQuat().ToRotation(); }

const char* kyQuat::ToString(int precision) const { return kyStr::FloatArrayToString(ToFloatPtr(), 4, precision); }
const char* kyCQuat::ToString(int precision) const { return kyStr::FloatArrayToString(ToFloatPtr(), 3, precision); }
