// The cube faces' axes as vectors, from the face table of the image filters.
#include "renderer/image/filters/CubeFaceAxis.h"

#include "corelib/math/Vector.h"
#include "renderer/imagefilters/CubeMapFaces.h"

void R_GetCubeFaceAxis(int face, kyVec3& p, kyVec3& q, kyVec3& r) {
  const float* a = R_GetCubeFaceAxis(face);
  p.Set(a[0], a[1], a[2]);
  q.Set(a[3], a[4], a[5]);
  r.Set(a[6], a[7], a[8]);
}
