// Render matrices: 16 floats in the order OpenGL loads them, with the point, vector and plane
// transforms between an entity's space, the world and the eye.
#pragma once

#include <cstring>

#include "corelib/math/Matrix.h"
#include "corelib/math/Plane.h"
#include "corelib/math/Vector.h"

struct viewDef_t;

// out = a x b, out[r*4+c] = sum a[r*4+k] * b[k*4+c]; out may not alias a or b.
void R_MatrixMultiply(const float a[16], const float b[16], float out[16]);
// The same product for an out apart from a and b, in line: each row of out is the row of a
// weighting b's rows, summed in the plain order, so the results are R_MatrixMultiply's bit for bit.
inline void R_MatrixMultiplyApart(const float a[16], const float b[16], float out[16]) {
  typedef float row_t __attribute__((vector_size(16)));
  // b's rows each in a value of its own, which stays in a register (an array of them is kept in
  // memory and read again for every row of a).
  row_t b0, b1, b2, b3;
  std::memcpy(&b0, b, sizeof(b0));
  std::memcpy(&b1, b + 4, sizeof(b1));
  std::memcpy(&b2, b + 8, sizeof(b2));
  std::memcpy(&b3, b + 12, sizeof(b3));
  for (int r = 0; r < 4; r++) {
    const float* x = a + r * 4;
    const row_t sum = x[0] * b0 + x[1] * b1 + x[2] * b2 + x[3] * b3;
    std::memcpy(out + r * 4, &sum, sizeof(sum));
  }
}
// Elements 0-2, 4-6, 8-10 the axis rows, 12-14 the origin, 15 one.
inline void R_AxisToModelMatrix(const kyMat3& axis, const kyVec3& origin, float m[16]) {
  for (int row = 0; row < 3; row++) {
    m[row * 4 + 0] = axis[row].x;
    m[row * 4 + 1] = axis[row].y;
    m[row * 4 + 2] = axis[row].z;
    m[row * 4 + 3] = 0.0f;
  }
  m[12] = origin.x;
  m[13] = origin.y;
  m[14] = origin.z;
  m[15] = 1.0f;
}
void R_LocalPointToGlobal(const float modelMatrix[16], const kyVec3& in, kyVec3& out);
void R_LocalVectorToGlobal(const float modelMatrix[16], const kyVec3& in, kyVec3& out);
// Rigid matrices only.
inline void R_GlobalVectorToLocal(const float m[16], const kyVec3& in, kyVec3& out) {
  const kyVec3 v = in;  // out may be in
  out.x = v.x * m[0] + v.y * m[1] + v.z * m[2];
  out.y = v.x * m[4] + v.y * m[5] + v.z * m[6];
  out.z = v.x * m[8] + v.y * m[9] + v.z * m[10];
}
inline void R_GlobalPointToLocal(const float m[16], const kyVec3& in, kyVec3& out) {
  const kyVec3 t(in.x - m[12], in.y - m[13], in.z - m[14]);
  R_GlobalVectorToLocal(m, t, out);
}
void R_GlobalPlaneToLocal(const float modelMatrix[16], const kyPlane& in, kyPlane& out);
void R_TransformPlane(const float modelMatrix[16], const kyPlane& in, kyPlane& out);
void R_AxisPointToGlobal(const kyMat3& axis, const kyVec3& origin, const kyVec3& in, kyVec3& out);
// The viewer matrix times the flip into OpenGL eye axes (engine x becomes eye -z, y becomes -x).
void R_BuildViewMatrix(const kyMat3& viewAxis, const kyVec3& viewOrigin, float out[16]);
void R_MakePerspectiveMatrix(float left, float right, float bottom, float top, float zNear, float zFar, float out[16]);
// The depth row keeps a positive sign: minimum z maps to -1, maximum to +1.
void R_MakeOrthoMatrix(float x0, float y0, float z0, float x1, float y1, float z1, float out[16]);
// A rotation about x by degrees.
void R_MakeRotationX(float degrees, float out[16]);
// The point through the model-view matrix (w 1) into eye space, and that through the projection.
void R_PointToClip(const kyVec3& point, const float modelView[16], const float projection[16], float eye[4],
                   float clip[4]);
// x, y and z divided by w.
void R_ClipToDevice(const float clip[4], kyVec3& out);
// The six outward planes of a combined matrix: w-x, w+x, w+y, w-y, w+z, w-z, each scaled by
// -1 / the length of its normal (0 for a zero normal).
void R_FrustumPlanesFromMatrix(const float m[16], kyPlane planes[6]);
// A world point through the view's world model-view and projection: x and y divided by w, z
// mapped to (z + w) / (2w).
void R_WorldToDevice(const kyVec3& point, const viewDef_t* view, kyVec3& out);
// The window depth (0..1) of an eye-space z; 0 behind the eye (w <= 0).
float R_ProjectDepth(float eyeZ, const viewDef_t* view);
