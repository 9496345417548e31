// Render matrix arithmetic.
#include "renderer/frontend/RenderMatrix.h"

#include <cmath>
#include <cstring>

#include "renderer/backend/DrawView.h"

namespace {

// Turns viewer axes into GL eye axes for row vectors: forward becomes -z, left becomes -x and up
// becomes +y.
const float flipMatrix[16] = {0, 0, -1, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1};

}  // namespace

// With the row-vector layout used here, a is applied first and b second, so a model matrix goes
// before the world's model-view matrix.
void R_MatrixMultiply(const float a[16], const float b[16], float out[16]) {
  // A row of the product at a time, its four columns side by side, each summed in the plain
  // order; when out overlaps an operand, element by element as that order reads them.
  if ((out + 16 <= a || out >= a + 16) && (out + 16 <= b || out >= b + 16)) {
    R_MatrixMultiplyApart(a, b, out);
    return;
  }
  for (int r = 0; r < 4; r++) {
    for (int c = 0; c < 4; c++) {
      out[r * 4 + c] = a[r * 4 + 0] * b[0 * 4 + c] + a[r * 4 + 1] * b[1 * 4 + c] + a[r * 4 + 2] * b[2 * 4 + c] +
                       a[r * 4 + 3] * b[3 * 4 + c];
    }
  }
}

// Translation sits in elements 12 to 14. The fourth column is ignored and nothing is divided, so
// the matrix has to be affine.
void R_LocalPointToGlobal(const float m[16], const kyVec3& in, kyVec3& out) {
  const kyVec3 v = in;  // out may be in
  out.x = v.x * m[0] + v.y * m[4] + v.z * m[8] + m[12];
  out.y = v.x * m[1] + v.y * m[5] + v.z * m[9] + m[13];
  out.z = v.x * m[2] + v.y * m[6] + v.z * m[10] + m[14];
}

// Leaves translation out, as suits directions. Any scale in the matrix stays in the result.
void R_LocalVectorToGlobal(const float m[16], const kyVec3& in, kyVec3& out) {
  const kyVec3 v = in;  // out may be in
  out.x = v.x * m[0] + v.y * m[4] + v.z * m[8];
  out.y = v.x * m[1] + v.y * m[5] + v.z * m[9];
  out.z = v.x * m[2] + v.y * m[6] + v.z * m[10];
}

// Substitutes the transform into the plane equation, so no inverse is needed. With a move of 10
// along x, the global plane (1, 0, 0, -15) becomes (1, 0, 0, -5): local x 5 is global x 15.
void R_GlobalPlaneToLocal(const float m[16], const kyPlane& in, kyPlane& out) {
  const kyPlane p = in;
  out.a = p.a * m[0] + p.b * m[1] + p.c * m[2];
  out.b = p.a * m[4] + p.b * m[5] + p.c * m[6];
  out.c = p.a * m[8] + p.b * m[9] + p.c * m[10];
  out.d = p.a * m[12] + p.b * m[13] + p.c * m[14] + p.d;
}

// The opposite direction: the normal is rotated and d is refitted to the translation. It holds for
// rotation and translation only, since scale would need the inverse. A move of 10 along x turns
// (1, 0, 0, -5) into (1, 0, 0, -15).
void R_TransformPlane(const float m[16], const kyPlane& in, kyPlane& out) {
  const kyPlane p = in;
  out.a = p.a * m[0] + p.b * m[4] + p.c * m[8];
  out.b = p.a * m[1] + p.b * m[5] + p.c * m[9];
  out.c = p.a * m[2] + p.b * m[6] + p.c * m[10];
  out.d = p.d - (m[12] * out.a + m[13] * out.b + m[14] * out.c);
}

void R_AxisPointToGlobal(const kyMat3& axis, const kyVec3& origin, const kyVec3& in, kyVec3& out) {
  out = axis[0] * in.x + axis[1] * in.y + axis[2] * in.z + origin;
}

// Inverts the placement by transposing the axis, which requires unit, perpendicular rows. From
// origin (100, 0, 0) with an identity axis, the point (110, 0, 0) becomes (10, 0, 0) for the
// viewer and (0, 0, -10) in the eye.
void R_BuildViewMatrix(const kyMat3& axis, const kyVec3& origin, float out[16]) {
  float viewer[16];
  viewer[0] = axis[0].x, viewer[4] = axis[0].y, viewer[8] = axis[0].z;
  viewer[1] = axis[1].x, viewer[5] = axis[1].y, viewer[9] = axis[1].z;
  viewer[2] = axis[2].x, viewer[6] = axis[2].y, viewer[10] = axis[2].z;
  viewer[12] = -(origin * axis[0]);
  viewer[13] = -(origin * axis[1]);
  viewer[14] = -(origin * axis[2]);
  viewer[3] = viewer[7] = viewer[11] = 0.0f;
  viewer[15] = 1.0f;
  R_MatrixMultiply(viewer, flipMatrix, out);
}

// Maps eye z -n to device depth -1 and -f to 1. Opposite sides must differ, and so must n and f,
// or a division by zero follows.
void R_MakePerspectiveMatrix(float l, float r, float b, float t, float n, float f, float m[16]) {
  memset(m, 0, 16 * sizeof(float));
  m[0] = 2.0f * n / (r - l);
  m[8] = (r + l) / (r - l);
  m[5] = 2.0f * n / (t - b);
  m[9] = (t + b) / (t - b);
  m[10] = -(f + n) / (f - n);
  m[14] = -2.0f * f * n / (f - n);
  m[11] = -1.0f;
}

void R_MakeOrthoMatrix(float x0, float y0, float z0, float x1, float y1, float z1, float m[16]) {
  memset(m, 0, 16 * sizeof(float));
  m[0] = 2.0f / (x1 - x0);
  m[12] = -(x1 + x0) / (x1 - x0);
  m[5] = 2.0f / (y1 - y0);
  m[13] = -(y1 + y0) / (y1 - y0);
  // The z sign is not flipped: z0 maps to -1 and z1 to 1.
  m[10] = 2.0f / (z1 - z0);
  m[14] = -(z1 + z0) / (z1 - z0);
  m[15] = 1.0f;
}

// A turn of 90 degrees takes +y to +z.
void R_MakeRotationX(float degrees, float m[16]) {
  const float a = degrees * (3.14159265358979323846f / 180.0f);
  const float c = std::cos(a), s = std::sin(a);
  memset(m, 0, 16 * sizeof(float));
  m[0] = 1.0f;
  m[5] = c;
  m[6] = s;
  m[9] = -s;
  m[10] = c;
  m[15] = 1.0f;
}

// Takes the point's w as 1 and leaves the result undivided, so callers can compare against clip[3]
// even for points behind the eye.
void R_PointToClip(const kyVec3& p, const float mv[16], const float proj[16], float eye[4], float clip[4]) {
  for (int c = 0; c < 4; c++) {
    eye[c] = p.x * mv[c] + p.y * mv[4 + c] + p.z * mv[8 + c] + mv[12 + c];
  }
  for (int c = 0; c < 4; c++) {
    clip[c] = eye[0] * proj[c] + eye[1] * proj[4 + c] + eye[2] * proj[8 + c] + eye[3] * proj[12 + c];
  }
}

// The clip w must not be zero. Depth keeps the -1 to 1 range here, whereas R_WorldToDevice gives 0
// to 1.
void R_ClipToDevice(const float clip[4], kyVec3& out) {
  const float inv = 1.0f / clip[3];
  out.Set(clip[0] * inv, clip[1] * inv, clip[2] * inv);
}

void R_FrustumPlanesFromMatrix(const float m[16], kyPlane planes[6]) {
  // Row r of the transposed matrix: the elements r, 4 + r, 8 + r, 12 + r.
  auto row = [m](int r, int k) { return m[k * 4 + r]; };
  // Right, left, bottom, top, near, far: the order of the perspective planes in
  // R_SetupViewFrustum.
  const int axis[6] = {0, 0, 1, 1, 2, 2};
  const float sign[6] = {-1, 1, 1, -1, 1, -1};
  for (int i = 0; i < 6; i++) {
    float v[4];
    for (int k = 0; k < 4; k++) {
      v[k] = row(3, k) + sign[i] * row(axis[i], k);
    }
    const float lengthSqr = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    // The negative factor turns the inward normals outward and makes them unit length. A zero
    // normal gives an all-zero plane instead of a division by zero.
    const float scale = lengthSqr > 0.0f ? -1.0f / std::sqrt(lengthSqr) : 0.0f;
    planes[i].Set(v[0] * scale, v[1] * scale, v[2] * scale, v[3] * scale);
  }
}

void R_WorldToDevice(const kyVec3& point, const viewDef_t* view, kyVec3& out) {
  float eye[4], clip[4];
  R_PointToClip(point, view->worldEntity.modelViewMatrix, view->projectionMatrix, eye, clip);
  out.x = clip[0] / clip[3];
  out.y = clip[1] / clip[3];
  // Moves depth from -1..1 to 0..1; x and y stay in -1..1.
  out.z = (clip[2] + clip[3]) / (2.0f * clip[3]);
}

float R_ProjectDepth(float eyeZ, const viewDef_t* view) {
  const float* p = view->projectionMatrix;
  const float w = eyeZ * p[11] + p[15];
  // A point at or behind the eye of a perspective view has no valid depth and gives 0. For zNear 4
  // and eyeZ -8 the result is -0.001 * 0.5 + 0.5 = 0.4995.
  if (w <= 0.0f) return 0.0f;
  return ((p[14] + eyeZ * p[10]) / w) * 0.5f + 0.5f;
}
