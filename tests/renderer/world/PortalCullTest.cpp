// The box test of the portal flow, which sides several planes at a time: its answer is, for every
// box, matrix and plane count, the one of testing each plane alone.
#include <gtest/gtest.h>

#include <cmath>

#include "corelib/geometry/Bounds.h"
#include "corelib/math/Matrix.h"
#include "corelib/math/Plane.h"
#include "corelib/math/Random.h"
#include "renderer/frontend/RenderMatrix.h"
#include "renderer/world/RenderWorldLocal.h"

namespace {

// One plane after another: the nearest corner along each of the matrix's axes, placed by the
// matrix, in front of the plane.
bool CulledPlaneByPlane(const kyBounds& bounds, const float* m, const kyPlane* planes, int numPlanes) {
  for (int p = 0; p < numPlanes; p++) {
    const kyVec3& n = planes[p].Normal();
    kyVec3 nearest;
    for (int i = 0; i < 3; i++) {
      const float along = n.x * m[i * 4 + 0] + n.y * m[i * 4 + 1] + n.z * m[i * 4 + 2];
      nearest[i] = bounds[along > 0.0f ? 0 : 1][i];
    }
    const kyVec3 corner(nearest.x * m[0] + nearest.y * m[4] + nearest.z * m[8] + m[12],
                        nearest.x * m[1] + nearest.y * m[5] + nearest.z * m[9] + m[13],
                        nearest.x * m[2] + nearest.y * m[6] + nearest.z * m[10] + m[14]);
    if (planes[p].Distance(corner) > 0.0f) return true;
  }
  return false;
}

void CompareWithPlaneByPlane();

// Random boxes under turned and unturned matrices against 1 to 21 planes through points near the
// box; the unturned matrices at the origin with axial planes put normals exactly across an axis
// (along 0 and -0) and planes through a box's faces (distance 0), the others are moved and meet
// planes of any direction.
TEST(PortalCull, ABoxTestedSeveralPlanesAtATimeIsCulledExactlyWhenOnePlaneAloneCullsIt) {
  for (bool eight : {false, true}) {
    if (R_UseCullLanesAVX2(eight) != eight) continue;  // no AVX2 here
    SCOPED_TRACE(eight ? "eight lanes" : "four lanes");
    CompareWithPlaneByPlane();
  }
  R_UseCullLanesAVX2(true);
}

void CompareWithPlaneByPlane() {
  kyRandom random(37);
  int culled = 0, kept = 0;
  for (int round = 0; round < 4000; round++) {
    const bool axial = round % 4 == 0;
    const bool unturned = axial || round % 4 == 1;
    const kyVec3 origin(random.NextSignedFloat() * 500, random.NextSignedFloat() * 500, random.NextSignedFloat() * 500);
    kyMat3 axis(kyVec3(1, 0, 0), kyVec3(0, 1, 0), kyVec3(0, 0, 1));
    if (!unturned) {
      kyVec3 f(random.NextSignedFloat(), random.NextSignedFloat(), random.NextSignedFloat());
      if (f.Normalize() < 0.1f) f = kyVec3(1, 0, 0);
      kyVec3 l = f.Cross(std::fabs(f.z) < 0.9f ? kyVec3(0, 0, 1) : kyVec3(1, 0, 0));
      l.Normalize();
      axis = kyMat3(f, l, f.Cross(l));
    }
    float m[16];
    R_AxisToModelMatrix(axis, axial ? kyVec3(0, 0, 0) : origin, m);
    const kyVec3 half(1 + random.NextFloat() * 60, 1 + random.NextFloat() * 60, 1 + random.NextFloat() * 60);
    const kyBounds bounds(-half, half);
    const int numPlanes = 1 + round % 21;
    kyPlane planes[21];
    for (int p = 0; p < numPlanes; p++) {
      kyVec3 n;
      if (axial) {
        n = kyVec3(0, 0, 0);
        n[random.NextInt() % 3] = random.NextInt() % 2 ? 1.0f : -1.0f;
        if (random.NextInt() % 2) n = -n;
      } else {
        n = kyVec3(random.NextSignedFloat(), random.NextSignedFloat(), random.NextSignedFloat());
        if (n.Normalize() < 0.01f) n = kyVec3(0, 1, 0);
      }
      planes[p].SetNormal(n);
      // Through the box's face half the time on axial planes, else near the box.
      const kyVec3 at = axial && p % 2 ? kyVec3(half.x * n.x, half.y * n.y, half.z * n.z)
                                       : kyVec3(random.NextSignedFloat(), random.NextSignedFloat(),
                                                random.NextSignedFloat()) * 120.0f;
      planes[p].FitThroughPoint(axial ? at : at + origin);
    }
    // The room past the count holds planes that would cull any box: they take no part.
    for (int p = numPlanes; p < 21; p++) planes[p] = kyPlane(0, 0, 1, 1e6f);
    const bool expected = CulledPlaneByPlane(bounds, m, planes, numPlanes);
    ASSERT_EQ(R_CullLocalBoxByPlanes(bounds, m, planes, numPlanes), expected) << "round " << round;
    (expected ? culled : kept)++;
  }
  // Both answers come up often enough to matter.
  EXPECT_GT(culled, 400);
  EXPECT_GT(kept, 400);
}

}  // namespace
