// Quaternions, compressed quaternions and joint matrices: conversions, interpolation and the joint
// quaternion and dual quaternion forms.
#include <gtest/gtest.h>

#include <cmath>

#include "corelib/math/Angles.h"
#include "corelib/math/JointTransform.h"
#include "corelib/math/Matrix.h"
#include "corelib/math/Quat.h"
#include "corelib/math/Random.h"
#include "corelib/math/Rotation.h"

namespace {

kyQuat RandomRotation(kyRandom& random) {
  return kyAngles(random.NextSignedFloat() * 180, random.NextSignedFloat() * 180, random.NextSignedFloat() * 180).ToQuat();
}

// Reference slerp in double precision.
kyQuat ExactSlerp(const kyQuat& a, kyQuat b, double t) {
  double c = a.Dot(b);
  if (c < 0) {
    b = -b;
    c = -c;
  }
  double om = std::acos(std::min(1.0, c));
  double s0 = std::sin((1 - t) * om) / std::sin(om), s1 = std::sin(t * om) / std::sin(om);
  return kyQuat(static_cast<float>(s0 * a.x + s1 * b.x), static_cast<float>(s0 * a.y + s1 * b.y),
                static_cast<float>(s0 * a.z + s1 * b.z), static_cast<float>(s0 * a.w + s1 * b.w));
}

TEST(Quat, ToMat3Convention) {
  EXPECT_TRUE(kyQuat(0, 0, 0, 1).ToMat3().Compare(mat3_identity));
  const float h = std::sin(kyMath::PI / 4);
  kyMat3 m = kyQuat(0, 0, h, std::cos(kyMath::PI / 4)).ToMat3();
  EXPECT_TRUE(m[0].Compare(kyVec3(0, -1, 0), 1e-6f));
  kyMat4 m4 = kyQuat(0, 0, h, std::cos(kyMath::PI / 4)).ToMat4();
  EXPECT_EQ(m4[1][0], m[0][1]);
  EXPECT_EQ(m4[3][3], 1.0f);
}

TEST(Quat, CompressedQuatKeepsWNonNegative) {
  kyCQuat c = kyQuat(0.5f, 0.5f, 0.5f, -0.5f).ToCQuat();
  EXPECT_TRUE(c.Compare(kyCQuat(-0.5f, -0.5f, -0.5f)));
  EXPECT_EQ(c.ToQuat().w, 0.5f);
  // A vector part longer than 1 still gives a real w.
  kyQuat q = kyCQuat(1.0f, 0.5f, 0.0f).ToQuat();
  EXPECT_FALSE(std::isnan(q.w));
  EXPECT_FLOAT_EQ(q.w, 0.5f);
}

TEST(Quat, ToRotationAndAngularVelocity) {
  kyRotation r = kyQuat(0, 0, 0, 1).ToRotation();
  EXPECT_TRUE(r.vec.Compare(kyVec3(0, 0, 1)));
  EXPECT_EQ(r.angle, 0.0f);
  // w = -1: angle pi, the zero axis is left as it is by Normalize and then snapped to -z.
  kyRotation n = kyQuat(0, 0, 0, -1).ToRotation();
  EXPECT_TRUE(n.vec.Compare(kyVec3(0, 0, -1)));
  EXPECT_FLOAT_EQ(n.angle, 360.0f);

  kyRandom random(4);
  for (int i = 0; i < 20; ++i) {
    kyQuat q = RandomRotation(random);
    EXPECT_TRUE(q.ToRotation().ToMat3().Compare(q.ToMat3(), 1e-4f));
    EXPECT_TRUE(q.ToAngles().ToMat3().Compare(q.ToMat3(), 1e-4f));
  }
  // Half the rotation angle, on the shorter arc: a quarter turn about x gives pi/4 along +x for both signs.
  kyQuat quarter = kyRotation(vec3_zero, kyVec3(1, 0, 0), 90).ToQuat();
  EXPECT_TRUE(quarter.ToAngularVelocity().Compare(kyVec3(kyMath::PI / 4, 0, 0), 1e-6f));
  EXPECT_TRUE((-quarter).ToAngularVelocity().Compare(kyVec3(kyMath::PI / 4, 0, 0), 1e-6f));
}

TEST(Quat, InterpolationEndsAndOppositeSigns) {
  kyRandom random(21);
  const kyQuat a = RandomRotation(random), b = RandomRotation(random);
  kyQuat r;
  EXPECT_TRUE(r.Slerp(a, b, 0.0f).Compare(a));
  EXPECT_TRUE(r.Slerp(a, b, 1.0f).Compare(b));
  EXPECT_TRUE(r.Lerp(a, b, -1.0f).Compare(a));
  EXPECT_TRUE(r.Lerp(a, b, 2.0f).Compare(b));
  // q and -q are the same rotation: the linear branch with the negated scale gives q back.
  for (float t : {0.25f, 0.5f, 0.9f}) {
    EXPECT_TRUE(r.Slerp(a, -a, t).Compare(a, 1e-6f));
    EXPECT_TRUE(r.Lerp(a, -a, t).Compare(a, 1e-6f));
  }
}

TEST(Quat, SlerpFollowsTheArcAndLerpIsUnit) {
  kyRandom random(22);
  for (int i = 0; i < 50; ++i) {
    const kyQuat a = RandomRotation(random), b = RandomRotation(random);
    for (float t : {0.1f, 0.5f, 0.8f}) {
      kyQuat s;
      s.Slerp(a, b, t);
      kyQuat e = ExactSlerp(a, b, t);
      EXPECT_TRUE(s.Compare(e, 2e-4f)) << i << " " << t;
      kyQuat l;
      l.Lerp(a, b, t);
      EXPECT_NEAR(l.Length(), 1.0f, 1e-6f);
      // Both go the short way: closer to the exact slerp than to its opposite.
      EXPECT_GT(l.Dot(e), 0.0f);
    }
  }
}

TEST(JointMat, ToJointQuatAndDualQuatOfTranslation) {
  kyJointMat m;
  m.Identity();
  m.SetTranslation(kyVec3(2, 0, 0));
  kyJointQuat jq = m.ToJointQuat();
  EXPECT_TRUE(jq.q.Compare(kyQuat(0, 0, 0, 1)));
  EXPECT_TRUE(jq.t.Compare(kyVec3(2, 0, 0)));
  EXPECT_EQ(jq.w, 0.0f);

  kyDualQuat dq;
  m.ToDualQuat(dq);
  EXPECT_EQ(dq.real.w, 1.0f);
  EXPECT_EQ(dq.real.x, 0.0f);
  EXPECT_TRUE(std::signbit(dq.real.x) && std::signbit(dq.real.y) && std::signbit(dq.real.z));
  EXPECT_EQ(dq.dual.w, 0.0f);
  EXPECT_EQ(dq.dual.x, 1.0f);
  EXPECT_EQ(dq.dual.y, 0.0f);
  EXPECT_EQ(dq.dual.z, 0.0f);
}

TEST(JointMat, RotationRoundTripsThroughJointQuat) {
  // The joint matrix holds the transposed rotation of its quaternion; ToJointQuat undoes that.
  kyRandom random(31);
  for (int i = 0; i < 100; ++i) {
    kyQuat q = RandomRotation(random);
    kyJointMat m;
    m.SetRotation(q.ToMat3());
    m.SetTranslation(kyVec3(1, 2, 3));
    kyJointQuat jq = m.ToJointQuat();
    kyQuat back = jq.q.Dot(q) < 0.0f ? -jq.q : jq.q;
    EXPECT_TRUE(back.Compare(q, 1e-5f)) << i;
    EXPECT_TRUE(jq.t.Compare(kyVec3(1, 2, 3)));
    EXPECT_TRUE(m.ToMat3().Compare(q.ToMat3()));
    // The dual quaternion's real part is the conjugate rotation.
    kyDualQuat dq;
    m.ToDualQuat(dq);
    EXPECT_EQ(dq.real.w, jq.q.w);
    EXPECT_EQ(dq.real.x, -jq.q.x);
  }
}

TEST(JointMat, ProductAndRigidInverse) {
  kyRandom random(32);
  kyJointMat a, b;
  a.SetRotation(RandomRotation(random).ToMat3());
  a.SetTranslation(kyVec3(1, -2, 3));
  b.SetRotation(RandomRotation(random).ToMat3());
  b.SetTranslation(kyVec3(-4, 5, 0.5f));
  const kyVec3 p(0.3f, -0.7f, 2.0f);
  EXPECT_TRUE((a * b).TransformPoint(p).Compare(a.TransformPoint(b.TransformPoint(p)), 1e-5f));
  kyJointMat id = a.InverseRigid() * a;
  kyJointMat expected;
  expected.Identity();
  EXPECT_TRUE(id.Compare(expected, 1e-5f));
}

TEST(JointMat, ToStringHasTwelveValues) {
  kyJointMat m;
  m.Identity();
  m.SetTranslation(kyVec3(1.5f, -2, 3));
  EXPECT_STREQ(m.ToString(1), "1 0 0 1.5 0 1 0 -2 0 0 1 3");
  EXPECT_STREQ(kyQuat(0, 0.5f, 0, 1).ToString(2), "0 0.5 0 1");
}

}  // namespace
