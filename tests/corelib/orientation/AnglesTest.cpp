// Euler angles: wrapping, axis vectors, the matrix, quaternion and rotation conversions and their
// sign conventions.
#include <gtest/gtest.h>

#include <cmath>

#include "corelib/math/Angles.h"
#include "corelib/math/Matrix.h"
#include "corelib/math/Quat.h"
#include "corelib/math/Random.h"
#include "corelib/math/Rotation.h"

namespace {

// Takes Euler angle triples through in-place wrapping and through conversion to axis vectors,
// matrices, quaternion, rotation and angular velocity. The 3x3 matrix from ToMat3 is the common
// reference: other forms are turned back into a matrix and compared with it, so a sign or order
// slip in one conversion shows as a disagreement. The random cases start from fixed seeds and so
// repeat from run to run.
TEST(Angles, Wrap180) {
  struct Case {
    kyAngles in, out;
  };
  // The range is open below and closed above: -180 comes out as 180, and 180 stays. Several turns
  // come off in one call: 1080.5 - 3 * 360 = 0.5.
  const Case cases[] = {
      {{190, -190, 540}, {-170, 170, 180}},
      {{360, 0, -360}, {0, 0, 0}},
      {{180, -180, 720}, {180, 180, 0}},
      {{-540, 1080.5f, 179.5f}, {180, 0.5f, 179.5f}},
  };
  for (const Case& c : cases) {
    kyAngles a = c.in;
    a.Wrap180();
    EXPECT_TRUE(a.Compare(c.out, 1e-4f)) << a.pitch << " " << a.yaw << " " << a.roll;
  }
}

TEST(AnglesRad, WrapPiAndWrap2Pi) {
  // Pitch lies above PI: 4.0 - 6.283 = -2.283. Yaw lies below -PI and gains a turn: -3.242 + 6.283
  // = 3.042.
  kyAnglesRad a(4.0f, -kyMath::PI - 0.1f, kyMath::PI);
  a.WrapPi();
  EXPECT_FLOAT_EQ(a.pitch, 4.0f - kyMath::TWO_PI);
  EXPECT_NEAR(a.yaw, kyMath::PI - 0.1f, 1e-6f);
  EXPECT_EQ(a.roll, kyMath::PI);  // not > PI, left alone

  kyAnglesRad b(-0.5f, 7.0f, 0.25f);
  b.Wrap2Pi();
  EXPECT_FLOAT_EQ(b.pitch, kyMath::TWO_PI - 0.5f);
  EXPECT_FLOAT_EQ(b.yaw, 7.0f - kyMath::TWO_PI);
  EXPECT_EQ(b.roll, 0.25f);
}

TEST(Angles, AxisVectorsAndMatrixRows) {
  EXPECT_TRUE(kyAngles(0, 0, 0).ToMat3().Compare(mat3_identity));
  kyMat3 yaw90 = kyAngles(0, 90, 0).ToMat3();
  EXPECT_TRUE(yaw90[0].Compare(kyVec3(0, 1, 0), 1e-6f));
  // A positive pitch tilts the forward vector down.
  EXPECT_LT(kyAngles(30, 0, 0).ForwardVector().z, 0.0f);

  kyAngles a(20, 30, 40);
  kyVec3 f, r, u;
  a.ToAxisVectors(&f, &r, &u);
  kyMat3 m = a.ToMat3();
  EXPECT_TRUE(m[0].Compare(f));
  // The second matrix row points left while ToAxisVectors yields right, hence the negation.
  EXPECT_TRUE(m[1].Compare(-r));
  EXPECT_TRUE(m[2].Compare(u));
  EXPECT_TRUE(f.Compare(a.ForwardVector()));
  // Right-handed frame: forward x left = up.
  EXPECT_TRUE(f.Cross(-r).Compare(u, 1e-6f));

  // Null pointers are skipped.
  kyVec3 onlyUp;
  a.ToAxisVectors(nullptr, nullptr, &onlyUp);
  EXPECT_TRUE(onlyUp.Compare(u));
  a.ToAxisVectors(nullptr, nullptr, nullptr);

  // The radian form reads the same components without conversion.
  kyVec3 rf;
  kyAnglesRad(20 * kyMath::DEG2RAD, 30 * kyMath::DEG2RAD, 40 * kyMath::DEG2RAD).ToAxisVectors(&rf, nullptr, nullptr);
  EXPECT_TRUE(rf.Compare(f, 1e-6f));
}

TEST(Angles, MatrixVariants) {
  kyRandom random(3);
  for (int i = 0; i < 20; ++i) {
    // Roll must stay 0 here, since ToMat3NoRoll leaves it out and would differ from ToMat3 for
    // other values.
    kyAngles a(random.NextSignedFloat() * 180, random.NextSignedFloat() * 180, 0);
    EXPECT_TRUE(a.ToMat3NoRoll().Compare(a.ToMat3(), 1e-6f));
  }
  kyAngles rpy(10, 20, 30);  // read as roll 10, pitch 20, yaw 30
  EXPECT_TRUE(rpy.ToMat3RollPitchYaw().Compare(kyAngles(20, 30, 10).ToMat3()));
  kyMat4 m4 = rpy.ToMat4();
  kyMat3 m3 = rpy.ToMat3();
  for (int i = 0; i < 3; ++i) {
    // The 4x4 form holds the transpose of the 3x3 form, with no translation in the fourth row or
    // column.
    for (int j = 0; j < 3; ++j) EXPECT_EQ(m4[i][j], m3[j][i]);
    EXPECT_EQ(m4[i][3], 0.0f);
    EXPECT_EQ(m4[3][i], 0.0f);
  }
  EXPECT_EQ(m4[3][3], 1.0f);
}

TEST(Angles, QuatAndRotationAgreeWithTheMatrix) {
  kyRandom random(8);
  for (int i = 0; i < 50; ++i) {
    kyAngles a(random.NextSignedFloat() * 180, random.NextSignedFloat() * 180, random.NextSignedFloat() * 180);
    kyMat3 m = a.ToMat3();
    // Comparing matrices instead of quaternions avoids the sign question, as q and -q give the
    // same matrix.
    EXPECT_TRUE(a.ToQuat().ToMat3().Compare(m, 1e-5f));
    kyRotation r = a.ToRotation();
    // No matrix is cached yet, so the ToMat3 call below has to build one from the axis and angle.
    EXPECT_FALSE(r.axisValid);
    EXPECT_TRUE(r.origin.Compare(vec3_zero));
    EXPECT_TRUE(r.ToMat3().Compare(m, 1e-4f));
  }
}

TEST(Angles, ToRotationSpecialCases) {
  struct Case {
    kyAngles in;
    kyVec3 axis;
    float angle;
  };
  // With at most one non-zero component the axis is a negated coordinate axis and the angle is
  // passed on exactly. The all-zero triple gives the roll axis with angle 0.
  const Case cases[] = {
      {{0, 0, 30}, {-1, 0, 0}, 30},
      {{0, 45, 0}, {0, 0, -1}, 45},
      {{10, 0, 0}, {0, -1, 0}, 10},
      {{0, 0, 0}, {-1, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    kyRotation r = c.in.ToRotation();
    EXPECT_TRUE(r.vec.Compare(c.axis));
    EXPECT_EQ(r.angle, c.angle);
  }
  // The special cases mean the same turn as the general formula.
  EXPECT_TRUE(kyAngles(0, 45, 0).ToRotation().ToMat3().Compare(kyAngles(0, 45, 0).ToMat3(), 1e-6f));
  kyVec3 av = kyAngles(0, 0, 30).ToAngularVelocity();
  EXPECT_TRUE(av.Compare(kyVec3(-30 * kyMath::DEG2RAD, 0, 0), 1e-6f));
}

}  // namespace
