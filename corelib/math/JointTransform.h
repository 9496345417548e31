// Joint transforms of animated models: the joint quaternion (rotation and translation), the 3x4
// joint matrix and the dual quaternion the skinning back end reads. The layouts are fixed: the bulk
// joint operations address these records by byte offset.
#pragma once

#include "corelib/math/Matrix.h"
#include "corelib/math/Quat.h"

class kyJointQuat {
public:
  kyQuat q;
  kyVec3 t;
  float w;  // padding, always written 0
};

// Dual quaternion written (w, x, y, z): the rotation in real, half the translation times it in dual.
class kyDualQuat {
public:
  struct Part {
    float w, x, y, z;
  };
  Part real;
  Part dual;
};

// Three rows of four floats: elements 0-2 of a row are the rotation, element 3 the translation
// component. A point p maps to R p + T. The rows of R are the columns of the kyMat3 it is set from,
// so that the joint matrix applies the matrix the way row vectors do (p * m).
class kyJointMat {
public:
  float mat[12];

  void SetRotation(const kyMat3& m) {
    for (int r = 0; r < 3; ++r) {
      mat[4 * r + 0] = m[0][r];
      mat[4 * r + 1] = m[1][r];
      mat[4 * r + 2] = m[2][r];
    }
  }
  void SetTranslation(const kyVec3& t) {
    mat[3] = t.x;
    mat[7] = t.y;
    mat[11] = t.z;
  }
  void Identity() {
    for (int i = 0; i < 12; ++i) mat[i] = 0.0f;
    mat[0] = mat[5] = mat[10] = 1.0f;
  }
  // The kyMat3 SetRotation takes.
  kyMat3 ToMat3() const { return kyMat3(mat[0], mat[4], mat[8], mat[1], mat[5], mat[9], mat[2], mat[6], mat[10]); }
  kyVec3 ToVec3() const { return kyVec3(mat[3], mat[7], mat[11]); }
  kyMat4 ToMat4() const {
    return kyMat4(mat[0], mat[1], mat[2], mat[3], mat[4], mat[5], mat[6], mat[7], mat[8], mat[9], mat[10], mat[11], 0.0f, 0.0f, 0.0f,
                  1.0f);
  }

  // R p + T.
  kyVec3 TransformPoint(const kyVec3& p) const {
    return kyVec3(mat[0] * p.x + mat[1] * p.y + mat[2] * p.z + mat[3], mat[4] * p.x + mat[5] * p.y + mat[6] * p.z + mat[7],
                  mat[8] * p.x + mat[9] * p.y + mat[10] * p.z + mat[11]);
  }
  // R v, the translation left out.
  kyVec3 TransformVector(const kyVec3& v) const {
    return kyVec3(mat[0] * v.x + mat[1] * v.y + mat[2] * v.z, mat[4] * v.x + mat[5] * v.y + mat[6] * v.z,
                  mat[8] * v.x + mat[9] * v.y + mat[10] * v.z);
  }
  // The affine product this * a: rotation R_this R_a, translation R_this T_a + T_this.
  kyJointMat operator*(const kyJointMat& a) const {
    kyJointMat r;
    for (int i = 0; i < 3; ++i) {
      const float* row = mat + 4 * i;
      for (int j = 0; j < 4; ++j) {
        r.mat[4 * i + j] = row[0] * a.mat[j] + row[1] * a.mat[4 + j] + row[2] * a.mat[8 + j];
      }
      r.mat[4 * i + 3] += row[3];
    }
    return r;
  }
  // The rigid inverse: rotation R^T, translation -R^T T (R taken to be orthonormal).
  kyJointMat InverseRigid() const {
    kyJointMat r;
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) r.mat[4 * i + j] = mat[4 * j + i];
    }
    for (int i = 0; i < 3; ++i) {
      r.mat[4 * i + 3] = -(r.mat[4 * i] * mat[3] + r.mat[4 * i + 1] * mat[7] + r.mat[4 * i + 2] * mat[11]);
    }
    return r;
  }

  bool Compare(const kyJointMat& a) const {
    for (int i = 0; i < 12; ++i)
      if (mat[i] != a.mat[i]) return false;
    return true;
  }
  bool Compare(const kyJointMat& a, float epsilon) const {
    for (int i = 0; i < 12; ++i)
      if (!(kyMath::Fabs(mat[i] - a.mat[i]) <= epsilon)) return false;
    return true;
  }
  bool operator==(const kyJointMat& a) const { return Compare(a); }
  bool operator!=(const kyJointMat& a) const { return !Compare(a); }

  kyJointQuat ToJointQuat() const;
  void ToDualQuat(kyDualQuat& out) const;

  const float* ToFloatPtr() const { return mat; }
  float* ToFloatPtr() { return mat; }
  const char* ToString(int precision = 2) const;
};

static_assert(sizeof(kyJointQuat) == 32, "joint quaternion is quaternion, translation and one pad float");
static_assert(sizeof(kyJointMat) == 48, "joint matrix is twelve floats");
static_assert(sizeof(kyDualQuat) == 32, "dual quaternion is eight floats");
