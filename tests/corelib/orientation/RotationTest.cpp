// Rotations: the quaternion, the cached matrix and angle wrapping.
#include <gtest/gtest.h>

#include <cmath>

#include "corelib/math/Angles.h"
#include "corelib/math/Quat.h"
#include "corelib/math/Rotation.h"

namespace {

// Checks rotations given as an axis and an angle in degrees, above all the matrix they cache.
// ToMat3 keeps its result inside the object; SetAngle makes the next call rebuild it, but a direct
// write to a member has to be followed by ReCalculateMatrix. Quaternion and Euler forms act as
// cross-checks.
TEST(Rotation, ToQuatOfHalfTurn) {
  kyQuat q = kyRotation(vec3_zero, kyVec3(0, 0, 1), 180).ToQuat();
  EXPECT_EQ(q.x, 0.0f);
  EXPECT_EQ(q.y, 0.0f);
  EXPECT_EQ(q.z, 1.0f);
  // The cosine of half the angle is not exactly 0, because pi / 2 is rounded in single precision.
  EXPECT_NEAR(q.w, -4.37e-8f, 1e-9f);
}

TEST(Rotation, MatrixIsCachedUntilTheRotationChanges) {
  kyRotation r(kyVec3(5, 5, 5), kyVec3(0.6f, 0.8f, 0), 0);
  EXPECT_TRUE(r.ToMat3().Compare(mat3_identity));
  const kyMat3* first = &r.ToMat3();

  r.SetAngle(90);
  // This must be a copy: a reference would follow the stored matrix when it is recalculated.
  const kyMat3 quarter = r.ToMat3();
  EXPECT_FALSE(quarter.Compare(mat3_identity, 1e-3f));
  EXPECT_TRUE(quarter.Compare(r.ToQuat().ToMat3()));
  // Changing a member directly does not invalidate the cache: the second call does not recompute.
  r.angle = 45;
  EXPECT_EQ(&r.ToMat3(), first);
  EXPECT_TRUE(r.ToMat3().Compare(quarter));
  r.ReCalculateMatrix();
  EXPECT_TRUE(r.ToMat3().Compare(r.ToQuat().ToMat3()));
  // The origin takes no part in the matrix.
  kyRotation atOrigin(vec3_zero, r.vec, 45);
  EXPECT_TRUE(atOrigin.ToMat3().Compare(r.ToMat3()));
}

TEST(Rotation, AgreesWithMatrixConversion) {
  kyAngles a(25, -60, 110);
  kyRotation fromMat = a.ToMat3().ToRotation();
  // A rotation made from a matrix already carries that matrix, so a fresh one is needed to compute
  // it from axis and angle.
  kyRotation fresh(vec3_zero, fromMat.vec, fromMat.angle);
  EXPECT_TRUE(fresh.ToMat3().Compare(a.ToMat3(), 1e-5f));
  EXPECT_TRUE(fresh.ToAngles().Compare(a, 1e-3f));
  kyMat4 m4 = fresh.ToMat4();
  EXPECT_EQ(m4[0][1], fresh.ToMat3()[1][0]);
}

TEST(Rotation, AngularVelocity) {
  kyVec3 v = kyRotation(vec3_zero, kyVec3(1, 0, 0), 90).ToAngularVelocity();
  EXPECT_TRUE(v.Compare(kyVec3(kyMath::HALF_PI, 0, 0), 1e-6f));
}

TEST(Rotation, Wrap180AndWrap360) {
  struct Case {
    float in, wrap180, wrap360;
  };
  // Wrap180 gives (-180, 180] and Wrap360 gives [0, 360): 540 becomes 180 in both, 360 becomes 0.
  const Case cases[] = {
      {270, -90, 270}, {-190, 170, 170}, {180, 180, 180}, {540, 180, 180}, {-90, -90, 270}, {720, 0, 0}, {360, 0, 0},
  };
  for (const Case& c : cases) {
    kyRotation r(vec3_zero, kyVec3(0, 0, 1), c.in);
    // Fills the cache, so that the check after Wrap180 can show it survives.
    r.ToMat3();
    r.Wrap180();
    EXPECT_FLOAT_EQ(r.angle, c.wrap180) << c.in;
    EXPECT_TRUE(r.axisValid);  // whole turns do not change the matrix
    kyRotation s(vec3_zero, kyVec3(0, 0, 1), c.in);
    s.Wrap360();
    EXPECT_FLOAT_EQ(s.angle, c.wrap360) << c.in;
    EXPECT_FALSE(s.axisValid);
  }
}

}  // namespace
