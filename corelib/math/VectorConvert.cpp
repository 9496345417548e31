// Conversion of a direction vector to an orthonormal frame.
#include <cmath>

#include "corelib/math/Matrix.h"
#include "corelib/math/Vector.h"

kyMat3& kyVec3::OrthogonalBasis(kyMat3& m) const {
  m[0] = *this;
  float d = x * x + y * y;
  if (d != 0.0f) {
    float len = std::sqrt(d);
    m[1].Set(-y / len, x / len, 0.0f);
  } else {
    m[1].Set(1.0f, 0.0f, 0.0f);
  }
  m[2] = Cross(m[1]);
  return m;
}

kyMat3 kyVec3::ToMat3() const {
  kyMat3 m;
  OrthogonalBasis(m);
  return m;
}
