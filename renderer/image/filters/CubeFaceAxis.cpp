// The cube faces' axes.
#include "renderer/image/filters/CubeFaceAxis.h"

#include "corelib/math/Vector.h"

void R_GetCubeFaceAxis(int face, kyVec3& p, kyVec3& q, kyVec3& r) {
  static const float axes[6][3][3] = {
      {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},   {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{0, 1, 0}, {-1, 0, 0}, {0, 0, -1}},
      {{0, -1, 0}, {-1, 0, 0}, {0, 0, 1}}, {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}},
  };
  const float(&a)[3][3] = axes[face < 0 || face > 5 ? 0 : face];
  p.Set(a[0][0], a[0][1], a[0][2]);
  q.Set(a[1][0], a[1][1], a[1][2]);
  r.Set(a[2][0], a[2][1], a[2][2]);
}
