// Out-of-line operations of the joint matrices: conversion to a joint quaternion and to a dual quaternion.
#include "corelib/math/JointTransform.h"

#include <cmath>

#include "corelib/text/Str.h"

namespace {

// The quaternion of a joint matrix's rotation (the matrix holds the transposed rotation of q).
void JointMatQuat(const float* m, float q[4]) {
  // Cyclic successor of an axis, so that i, j, k below stay in the order x, y, z.
  static const int next[3] = {1, 2, 0};
  auto R = [m](int r, int c) { return m[4 * r + c]; };
  float trace = R(0, 0) + R(1, 1) + R(2, 2);
  // A positive trace means q[3] is large enough to divide by. The identity has trace 3, s = 0.25
  // and q[3] = 4 * 0.25 = 1.
  if (trace > 0.0f) {
    float s = 0.5f / std::sqrt(trace + 1.0f);
    q[3] = (trace + 1.0f) * s;
    q[0] = (R(1, 2) - R(2, 1)) * s;
    q[1] = (R(2, 0) - R(0, 2)) * s;
    q[2] = (R(0, 1) - R(1, 0)) * s;
  } else {
    // Otherwise the largest diagonal element picks the component to divide by, which keeps u well
    // above 0. A half turn about x, diagonal (1, -1, -1), gives u = 4 and q[0] = 1.
    int i = 0;
    if (R(0, 0) < R(1, 1)) i = 1;
    if (R(2, 2) > R(i, i)) i = 2;
    int j = next[i];
    int k = next[j];
    float u = R(i, i) - (R(j, j) + R(k, k)) + 1.0f;
    float s = 0.5f / std::sqrt(u);
    q[i] = u * s;
    q[3] = (R(j, k) - R(k, j)) * s;
    q[j] = (R(i, j) + R(j, i)) * s;
    q[k] = (R(i, k) + R(k, i)) * s;
  }
}

}  // namespace

kyJointQuat kyJointMat::ToJointQuat() const {
  float q[4];
  JointMatQuat(mat, q);
  kyJointQuat jq;
  jq.q.Set(q[0], q[1], q[2], q[3]);
  jq.t.Set(mat[3], mat[7], mat[11]);
  jq.w = 0.0f;
  return jq;
}

void kyJointMat::ToDualQuat(kyDualQuat& out) const {
  float q[4];
  JointMatQuat(mat, q);
  out.real.w = q[3];
  // The vector part is negated because JointMatQuat returns the quaternion of the transposed
  // rotation.
  out.real.x = -q[0];
  out.real.y = -q[1];
  out.real.z = -q[2];
  const float a0 = out.real.w, a1 = out.real.x, a2 = out.real.y, a3 = out.real.z;
  const float tx = mat[3], ty = mat[7], tz = mat[11];
  // Half the product of the pure quaternion (0, T) and real, in that order. Without rotation, a
  // translation of (2, 4, 6) gives dual (0, 1, 2, 3).
  out.dual.w = -0.5f * (tx * a1 + ty * a2 + tz * a3);
  out.dual.x = 0.5f * (tx * a0 + ty * a3 - tz * a2);
  out.dual.y = 0.5f * (ty * a0 - tx * a3 + tz * a1);
  out.dual.z = 0.5f * (tx * a2 - ty * a1 + tz * a0);
}

const char* kyJointMat::ToString(int precision) const { return kyStr::FloatArrayToString(mat, 12, precision); }
