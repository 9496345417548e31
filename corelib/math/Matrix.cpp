// Out-of-line operations of the 2x2 and 3x3 matrices: inverses, the determinant, the rotation
// conversions, the inertia tensor transforms and barycentric texture coordinates.
#include "corelib/math/Matrix.h"

#include <cmath>

#include "corelib/math/Angles.h"
#include "corelib/math/Quat.h"
#include "corelib/math/Rotation.h"
#include "corelib/text/Str.h"

namespace {

// 180 / pi and pi / 180 as the single-precision factors the conversions multiply by.
constexpr double RAD2DEG_F = 57.2957763671875;
// Turns the degrees that ToRotation returns back into radians for ToAngularVelocity.
constexpr float DEG2RAD_F = 0.017453292f;

// Shared by ToAngles and ToRollPitchYaw: the pitch, yaw and roll of a rotation matrix in degrees.
void MatrixAngles(const kyMat3& m, float& pitch, float& yaw, float& roll) {
  // Rounding can leave this element slightly outside -1 to 1, where asin returns NaN, so it is
  // clamped first.
  double sp = m[0][2];
  if (sp > 1.0) {
    sp = 1.0;
  } else if (sp < -1.0) {
    sp = -1.0;
  }
  // The sign is flipped, so a forward row pointing along +z, with sp = 1, gives a pitch of -90
  // degrees.
  double theta = -std::asin(sp);
  double cp = std::cos(theta);
  // The limit works out to 2^-10, about 0.00098, so the other branch is taken within roughly 0.056
  // degrees of vertical. There the four elements used below shrink towards zero with cp and atan2
  // would return mostly rounding noise.
  if (cp > 8192.0 * 1.1920929e-7) {
    pitch = static_cast<float>(theta * RAD2DEG_F);
    // Yaw is the heading of the forward row in the xy plane: a row of (0, 1, 0) gives atan2(1, 0),
    // or 90 degrees.
    yaw = static_cast<float>(std::atan2(static_cast<double>(m[0][1]), static_cast<double>(m[0][0])) * RAD2DEG_F);
    roll = static_cast<float>(std::atan2(static_cast<double>(m[1][2]), static_cast<double>(m[2][2])) * RAD2DEG_F);
  } else {
    // Looking straight up or down: yaw and roll turn about the same axis, so all of it goes to yaw.
    pitch = static_cast<float>(theta * RAD2DEG_F);
    yaw = static_cast<float>(-std::atan2(static_cast<double>(m[1][0]), static_cast<double>(m[1][1])) * RAD2DEG_F);
    roll = 0.0f;
  }
}

}  // namespace

//===================== inverses and determinants =====================

bool kyMat2::InverseSelf() {
  float det = mat[0].x * mat[1].y - mat[0].y * mat[1].x;
  if (kyMath::Fabs(det) < MATRIX_INVERSE_EPSILON) return false;
  float inv = 1.0f / det;
  // All four elements are copied before the first write, because each result needs an element that
  // an earlier assignment would have replaced. Rows (2, 0) and (0, 4) have determinant 8 and
  // become (0.5, 0) and (0, 0.25).
  float a = mat[0].x, b = mat[0].y, c = mat[1].x, d = mat[1].y;
  mat[0].x = d * inv;
  mat[0].y = -b * inv;
  mat[1].x = -c * inv;
  mat[1].y = a * inv;
  return true;
}

// Builds the adjugate in a separate matrix and divides it by the determinant. Since m is an alias
// of this matrix, nothing may be written back until all nine cofactors are known.
bool kyMat3::InverseSelf() {
  const kyMat3& m = *this;
  kyMat3 adj;
  // These three cofactors come first because they also give the determinant; the other six are
  // computed once the singular test has passed.
  adj[0][0] = m[1][1] * m[2][2] - m[1][2] * m[2][1];
  adj[1][0] = m[1][2] * m[2][0] - m[1][0] * m[2][2];
  adj[2][0] = m[1][0] * m[2][1] - m[1][1] * m[2][0];
  float det = m[0][0] * adj[0][0] + m[0][1] * adj[1][0] + m[0][2] * adj[2][0];
  if (kyMath::Fabs(det) < MATRIX_INVERSE_EPSILON) return false;
  float inv = 1.0f / det;
  adj[0][1] = m[0][2] * m[2][1] - m[0][1] * m[2][2];
  adj[0][2] = m[0][1] * m[1][2] - m[0][2] * m[1][1];
  adj[1][1] = m[0][0] * m[2][2] - m[0][2] * m[2][0];
  adj[1][2] = m[0][2] * m[1][0] - m[0][0] * m[1][2];
  adj[2][1] = m[0][1] * m[2][0] - m[0][0] * m[2][1];
  adj[2][2] = m[0][0] * m[1][1] - m[0][1] * m[1][0];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) mat[i][j] = adj[i][j] * inv;
  }
  return true;
}

// Expands along the first row. c1 is computed without its cofactor sign, hence the subtraction.
// Unlike InverseSelf, no threshold is applied.
float kyMat3::Determinant() const {
  float c0 = mat[1][1] * mat[2][2] - mat[2][1] * mat[1][2];
  float c1 = mat[1][0] * mat[2][2] - mat[2][0] * mat[1][2];
  float c2 = mat[1][0] * mat[2][1] - mat[1][1] * mat[2][0];
  return mat[0][0] * c0 - mat[0][1] * c1 + mat[0][2] * c2;
}

//===================== rotation conversions =====================

kyAngles kyMat3::ToAngles() const {
  kyAngles a;
  MatrixAngles(*this, a.pitch, a.yaw, a.roll);
  return a;
}

kyVec3 kyMat3::ToRollPitchYaw() const {
  float pitch, yaw, roll;
  MatrixAngles(*this, pitch, yaw, roll);
  return kyVec3(roll, pitch, yaw);
}

// Expects a pure rotation and does not normalise the result. Rows (0, 1, 0), (-1, 0, 0), (0, 0,
// 1), a yaw of +90 degrees, have trace 1, so t = 2, s is about 0.354, w about 0.707 and z about
// -0.707; the negative z belongs to this convention.
kyQuat kyMat3::ToQuat() const {
  static const int next[3] = {1, 2, 0};
  const kyMat3& m = *this;
  kyQuat q;
  float trace = m[0][0] + m[1][1] + m[2][2];
  if (trace > 0.0f) {
    // For a rotation t equals 4w^2 and s equals 1 / (4w), so s * t is w. The identity gives t = 4,
    // s = 0.25 and w = 1.
    float t = trace + 1.0f;
    float s = 0.5f / kyMath::Sqrt(t);
    q.w = s * t;
    q.x = (m[2][1] - m[1][2]) * s;
    q.y = (m[0][2] - m[2][0]) * s;
    q.z = (m[1][0] - m[0][1]) * s;
  } else {
    // With w small, dividing by it would lose precision, so the largest diagonal element picks the
    // component to solve for, which keeps t at 1 or more for a rotation. A half turn about z,
    // diagonal (-1, -1, 1), picks i = 2 and gives t = 4, z = 1 and w = 0.
    int i = 0;
    if (m[1][1] > m[0][0]) i = 1;
    if (m[2][2] > m[i][i]) i = 2;
    int j = next[i];
    int k = next[j];
    float t = m[i][i] - (m[j][j] + m[k][k]) + 1.0f;
    float s = 0.5f / kyMath::Sqrt(t);
    q[i] = s * t;
    q.w = (m[k][j] - m[j][k]) * s;
    q[j] = (m[j][i] + m[i][j]) * s;
    q[k] = (m[k][i] + m[i][k]) * s;
  }
  return q;
}

kyCQuat kyMat3::ToCQuat() const {
  kyQuat q = ToQuat();
  // The compact form is built from x, y and z alone, so the sign of w would be lost. Since q and
  // -q are the same rotation, negating picks the one whose w is not negative.
  if (q.w < 0.0f) return kyCQuat(-q.x, -q.y, -q.z);
  return kyCQuat(q.x, q.y, q.z);
}

kyRotation kyMat3::ToRotation() const {
  kyQuat q = ToQuat();
  kyRotation r;
  r.origin.Zero();
  r.vec.Set(q.x, q.y, q.z);
  // w is the cosine of half the rotation angle, so angle holds half the angle in radians until the
  // last branch doubles it and converts it to degrees. A w of -0.5 gives 120 degrees here and 240
  // in the end.
  r.angle = kyMath::ACos(q.w);
  if (kyMath::Fabs(r.angle) < 1e-10f) {
    // With no measurable turn the axis is undefined, so z stands in for it with an angle of zero.
    r.vec.Set(0.0f, 0.0f, 1.0f);
    r.angle = 0.0f;
  } else {
    float len = r.vec.Length();
    // Guards the division by len below when the vector part has vanished although the angle has
    // not.
    if (len < kyMath::FLT_EPS) {
      r.vec.Set(0.0f, 0.0f, 1.0f);
      r.angle = 0.0f;
    } else {
      r.vec *= 1.0f / len;
      r.vec.SnapAxialNormal();
      r.angle *= static_cast<float>(2.0 * RAD2DEG_F);
    }
  }
  r.axis = *this;
  r.axisValid = true;
  return r;
}

// Scales the unit axis by the angle in radians, so the vector's length is the angle turned.
kyVec3 kyMat3::ToAngularVelocity() const {
  kyRotation r = ToRotation();
  return r.vec * (r.angle * DEG2RAD_F);
}

//===================== inertia tensors =====================

kyMat3 kyMat3::InertiaTranslate(float mass, const kyVec3& centerOfMass, const kyVec3& translation) const {
  kyMat3 m = *this;
  return m.InertiaTranslateSelf(mass, centerOfMass, translation);
}

// Parallel-axis shift: the tensor gains mass * (S(n) - S(c)) with S(v) = |v|^2 I - v v^T, where c is the
// old and n the new position of the centre of mass, so moving the body outward only adds inertia.
kyMat3& kyMat3::InertiaTranslateSelf(float mass, const kyVec3& centerOfMass, const kyVec3& translation) {
  const kyVec3& c = centerOfMass;
  kyVec3 n = centerOfMass + translation;
  // A mass of 2 moved from the origin by (3, 0, 0) adds nothing about x and 2 * 9 = 18 about both
  // y and z.
  mat[0][0] += mass * ((n.y * n.y + n.z * n.z) - (c.y * c.y + c.z * c.z));
  mat[1][1] += mass * ((n.x * n.x + n.z * n.z) - (c.x * c.x + c.z * c.z));
  mat[2][2] += mass * ((n.x * n.x + n.y * n.y) - (c.x * c.x + c.y * c.y));
  float xy = mass * (c.x * c.y - n.x * n.y);
  float yz = mass * (c.y * c.z - n.y * n.z);
  float xz = mass * (c.x * c.z - n.x * n.z);
  // Mirrored elements receive the same amount, so a symmetric tensor stays symmetric.
  mat[0][1] += xy;
  mat[1][0] += xy;
  mat[1][2] += yz;
  mat[2][1] += yz;
  mat[0][2] += xz;
  mat[2][0] += xz;
  return *this;
}

kyMat3 kyMat3::InertiaRotate(const kyMat3& rotation) const { return rotation.Transpose() * *this * rotation; }

// The whole product is formed in temporaries before the assignment, so rotation may even be this
// matrix.
kyMat3& kyMat3::InertiaRotateSelf(const kyMat3& rotation) {
  *this = rotation.Transpose() * *this * rotation;
  return *this;
}

//===================== triangles =====================

void BarycentricTexCoords(float st[2], const kyVec3& point, const kyVec3& normal, float area, const kyVec3 corners[3],
                          const kyVec2 cornerSt[3]) {
  const kyVec3& c0 = corners[0];
  const kyVec3& c1 = corners[1];
  const kyVec3& c2 = corners[2];
  // Each weight is the signed area of the triangle formed by the point and the other two corners.
  // For corners (0, 0, 0), (4, 0, 0), (0, 4, 0), normal z and area 8, the point (1, 1, 0) gives 4,
  // 2 and 2, hence shares of 0.5, 0.25 and 0.25.
  float w0 = 0.5f * (normal * (c1 - point).Cross(c2 - point));
  float w1 = 0.5f * (normal * (point - c0).Cross(c2 - c0));
  float w2 = 0.5f * (normal * (c1 - c0).Cross(point - c0));
  float inv = 1.0f / area;
  st[0] = (cornerSt[0].x * w0 + cornerSt[1].x * w1 + cornerSt[2].x * w2) * inv;
  st[1] = (cornerSt[0].y * w0 + cornerSt[1].y * w1 + cornerSt[2].y * w2) * inv;
}

//===================== text =====================

const char* kyMat2::ToString(int precision) const { return kyStr::FloatArrayToString(ToFloatPtr(), 4, precision); }
// The count passed here is the number of floats, N * N, and must agree with the class, since it is
// read from one pointer across all rows.
const char* kyMat3::ToString(int precision) const { return kyStr::FloatArrayToString(ToFloatPtr(), 9, precision); }
const char* kyMat4::ToString(int precision) const { return kyStr::FloatArrayToString(ToFloatPtr(), 16, precision); }
const char* kyMat5::ToString(int precision) const { return kyStr::FloatArrayToString(ToFloatPtr(), 25, precision); }
const char* kyMat6::ToString(int precision) const { return kyStr::FloatArrayToString(ToFloatPtr(), 36, precision); }
