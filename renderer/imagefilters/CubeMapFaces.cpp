// Cube-map face axes and the texel look-up by direction.
#include "renderer/imagefilters/CubeMapFaces.h"

#include <cmath>

namespace {

// Constant data: ready before static initialisation of any caller.
const float faceAxes[6][9] = {
    {1, 0, 0, 0, 0, 1, 0, 1, 0},  {-1, 0, 0, 0, 0, -1, 0, 1, 0}, {0, 1, 0, -1, 0, 0, 0, 0, -1},
    {0, -1, 0, -1, 0, 0, 0, 0, 1}, {0, 0, 1, -1, 0, 0, 0, 1, 0},  {0, 0, -1, 1, 0, 0, 0, 1, 0},
};

float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Truncation toward zero into 0..n-1; a NaN (from a zero direction) lands on 0.
int ClampToFace(float v, int n) {
  if (!(v > 0.0f)) {
    return 0;
  }
  return v >= static_cast<float>(n) ? n - 1 : static_cast<int>(v);
}

}  // namespace

const float* R_GetCubeFaceAxis(int face) { return faceAxes[face < 0 || face > 5 ? 0 : face]; }

uint8_t* R_CubeMapTexelForDirection(const float d[3], int n, uint8_t* const faces[6]) {
  const float x = d[0], y = d[1], z = d[2];
  const float ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
  int face;
  if (x >= ay && x >= az) {
    face = 0;
  } else if (-x >= ay && -x >= az) {
    face = 1;
  } else if (y >= ax && y >= az) {
    face = 2;
  } else if (-y >= ax && -y >= az) {
    face = 3;
  } else if (z >= ay && z >= 0) {
    face = 4;
  } else {
    face = 5;
  }
  const float* axes = faceAxes[face];
  const float along = Dot(d, axes);
  const float half = static_cast<float>(n) * 0.5f;
  const int column = ClampToFace(half * (1.0f - Dot(d, axes + 3) / along), n);
  const int row = ClampToFace(half * (1.0f - Dot(d, axes + 6) / along), n);
  return faces[face] + (column + static_cast<long>(row) * n) * 4;
}
