// Vectors in double precision for the collision tests' brute-force references.
#pragma once

#include <cmath>
#include <vector>

#include "corelib/math/Matrix.h"
#include "corelib/math/Vector.h"

struct D3 {
  double x = 0, y = 0, z = 0;
  D3() = default;
  D3(double x, double y, double z) : x(x), y(y), z(z) {}
  explicit D3(const kyVec3& v) : x(v.x), y(v.y), z(v.z) {}
  double operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }
  D3 operator+(const D3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  D3 operator-(const D3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  D3 operator-() const { return {-x, -y, -z}; }
  D3 operator*(double s) const { return {x * s, y * s, z * s}; }
  double Dot(const D3& o) const { return x * o.x + y * o.y + z * o.z; }
  D3 Cross(const D3& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
  double Length() const { return std::sqrt(Dot(*this)); }
};

// v x M for a row vector, and v x transpose(M).
inline D3 Mul(const D3& v, const kyMat3& m) {
  return {v.x * m[0][0] + v.y * m[1][0] + v.z * m[2][0], v.x * m[0][1] + v.y * m[1][1] + v.z * m[2][1],
          v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2]};
}
inline D3 MulTransposed(const D3& v, const kyMat3& m) {
  return {v.x * m[0][0] + v.y * m[0][1] + v.z * m[0][2], v.x * m[1][0] + v.y * m[1][1] + v.z * m[1][2],
          v.x * m[2][0] + v.y * m[2][1] + v.z * m[2][2]};
}

// True when x lies in the convex polygon of the corners (in the plane of normal n), edges included.
inline bool InsideConvex(const std::vector<D3>& corners, const D3& n, const D3& x) {
  bool below = false, above = false;
  for (size_t i = 0; i < corners.size(); i++) {
    const D3& s = corners[i];
    const D3& e = corners[(i + 1) % corners.size()];
    const double side = (x - s).Dot((e - s).Cross(n));
    below |= side < 0.0;
    above |= side > 0.0;
  }
  return !(below && above);
}
