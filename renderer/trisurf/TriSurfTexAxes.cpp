// Texture axes of a triangle surface.
#include "renderer/trisurf/TriSurfTexAxes.h"

#include <cmath>

#include "corelib/math/Math.h"

namespace {

float S(const kyDrawVert& v) { return v.GetTexCoordS(); }
float T(const kyDrawVert& v) { return v.GetTexCoordT(); }

}  // namespace

void R_DeriveTexCoordAxes(const triSurface_t* tri, kyVec3& origin, kyVec3 axes[3]) {
  float minS = 999999.0f, minT = 999999.0f;
  float maxS = -999999.0f, maxT = -999999.0f;
  for (int i = 0; i < tri->numVerts; i++) {
    const float s = S(tri->verts[i]);
    const float t = T(tri->verts[i]);
    minS = s < minS ? s : minS;
    maxS = s > maxS ? s : maxS;
    minT = t < minT ? t : minT;
    maxT = t > maxT ? t : maxT;
  }
  // Rounding down moves the anchor by whole units of s and t. A span of s from -0.5 to 3.2 has its
  // centre at 1.35 and gives 1.
  const float centreS = std::floor((minS + maxS) * 0.5f);
  const float centreT = std::floor((minT + maxT) * 0.5f);

  const kyDrawVert& a = tri->verts[tri->indexes[0]];
  const kyDrawVert& b = tri->verts[tri->indexes[1]];
  const kyDrawVert& c = tri->verts[tri->indexes[2]];
  const kyVec3 e1 = b.position - a.position;
  const kyVec3 e2 = c.position - a.position;
  const float ds1 = S(b) - S(a), dt1 = T(b) - T(a);
  const float ds2 = S(c) - S(a), dt2 = T(c) - T(a);
  // The axes solve e1 = axes[0] * ds1 + axes[1] * dt1 and the same for e2, by Cramer's rule. With
  // ds1 = 2, dt1 = 0, ds2 = 0, dt2 = 4, det is 8, so axes[0] is e1 / 2 and axes[1] is e2 / 4.
  const float det = ds1 * dt2 - dt1 * ds2;
  if (kyMath::Fabs(det) < kyMath::FLT_EPS) {
    origin.Zero();
    axes[0].Zero();
    axes[1].Zero();
    axes[2].Zero();
    return;
  }
  const float inv = 1.0f / det;
  axes[0] = (e1 * dt2 - e2 * dt1) * inv;
  axes[1] = (e2 * ds1 - e1 * ds2) * inv;
  // This equals e2 x e1, so the normal points to the side from which a, b, c run clockwise.
  axes[2] = (a.position - b.position).Cross(c.position - b.position);
  axes[2].Normalize();
  axes[2].SnapAxialNormal();
  origin = a.position + axes[0] * (centreS - S(a)) + axes[1] * (centreT - T(a));
}
