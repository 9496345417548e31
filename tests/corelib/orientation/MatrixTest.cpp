// Fixed-size matrices: inverses by both methods, determinants, transposes, rotation conversions,
// inertia tensors and barycentric texture coordinates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "corelib/math/Angles.h"
#include "corelib/math/Matrix.h"
#include "corelib/math/Quat.h"
#include "corelib/math/Random.h"
#include "corelib/math/Rotation.h"

namespace {

template <typename M>
bool BitIdentical(const M& a, const M& b) {
  return std::memcmp(&a, &b, sizeof(M)) == 0;
}

// A diagonally dominant matrix: well conditioned, invertible by both methods.
template <typename M, int N>
M WellConditioned(kyRandom& random) {
  M m;
  for (int i = 0; i < N; ++i) {
    for (int j = 0; j < N; ++j) m[i][j] = random.NextSignedFloat();
    m[i][i] += static_cast<float>(N) + 1.0f;
  }
  return m;
}

template <typename M, int N>
bool IsIdentity(const M& m, float eps) {
  for (int i = 0; i < N; ++i) {
    for (int j = 0; j < N; ++j) {
      if (!(std::fabs(m[i][j] - (i == j ? 1.0f : 0.0f)) <= eps)) return false;
    }
  }
  return true;
}

template <typename M>
struct Dim;
template <>
struct Dim<kyMat2> {
  static constexpr int N = 2;
};
template <>
struct Dim<kyMat3> {
  static constexpr int N = 3;
};
template <>
struct Dim<kyMat4> {
  static constexpr int N = 4;
};
template <>
struct Dim<kyMat5> {
  static constexpr int N = 5;
};
template <>
struct Dim<kyMat6> {
  static constexpr int N = 6;
};

template <typename M>
class MatrixSizes : public ::testing::Test {};
using AllSizes = ::testing::Types<kyMat2, kyMat3, kyMat4, kyMat5, kyMat6>;
TYPED_TEST_SUITE(MatrixSizes, AllSizes);

TYPED_TEST(MatrixSizes, BothInversesTimesOriginalGiveIdentity) {
  constexpr int N = Dim<TypeParam>::N;
  kyRandom random(1234);
  for (int trial = 0; trial < 20; ++trial) {
    TypeParam m = WellConditioned<TypeParam, N>(random);
    TypeParam a = m, b = m;
    ASSERT_TRUE(a.InverseSelf());
    ASSERT_TRUE(b.InverseFastSelf());
    EXPECT_TRUE((IsIdentity<TypeParam, N>(m * a, 1e-5f)));
    EXPECT_TRUE((IsIdentity<TypeParam, N>(b * m, 1e-5f)));
  }
}

TYPED_TEST(MatrixSizes, RefusedInverseLeavesMatrixBitIdentical) {
  constexpr int N = Dim<TypeParam>::N;
  kyRandom random(99);
  TypeParam m = WellConditioned<TypeParam, N>(random);
  // A zero row: singular for every method, and the leading block of the fast method is singular too.
  for (int j = 0; j < N; ++j) m[1][j] = 0.0f;
  const TypeParam before = m;
  EXPECT_FALSE(m.InverseSelf());
  EXPECT_TRUE(BitIdentical(m, before));
  EXPECT_FALSE(m.InverseFastSelf());
  EXPECT_TRUE(BitIdentical(m, before));
}

TYPED_TEST(MatrixSizes, ScaledIdentityAtTheAbsoluteThreshold) {
  constexpr int N = Dim<TypeParam>::N;
  // The threshold is absolute: a tiny but perfectly conditioned matrix is refused by the cofactor
  // method once its determinant drops below 1e-14.
  const float big = std::pow(10.0f, -12.0f / N);    // det 1e-12
  const float small = std::pow(10.0f, -16.0f / N);  // det 1e-16
  TypeParam a, b;
  a.Identity();
  a *= big;
  ASSERT_TRUE(a.InverseSelf());
  EXPECT_NEAR(a[0][0], 1.0f / big, 1e-3f / big);
  b.Identity();
  b *= small;
  const TypeParam before = b;
  EXPECT_FALSE(b.InverseSelf());
  EXPECT_TRUE(BitIdentical(b, before));
}

TEST(Mat4, FastInverseOnlyTestsItsBlocks) {
  kyMat4 m = mat4_identity * 0.0001f;  // det 1e-16, blocks 1e-8 each
  kyMat4 cof = m;
  EXPECT_FALSE(cof.InverseSelf());
  ASSERT_TRUE(m.InverseFastSelf());
  EXPECT_TRUE(m.Compare(mat4_identity * 10000.0f, 1e-2f));

  kyMat4 tiny = mat4_identity * 0.001f;
  kyMat4 tinyFast = tiny;
  ASSERT_TRUE(tiny.InverseSelf());
  ASSERT_TRUE(tinyFast.InverseFastSelf());
  EXPECT_TRUE(tiny.Compare(mat4_identity * 1000.0f, 1e-2f));
  EXPECT_TRUE(tinyFast.Compare(mat4_identity * 1000.0f, 1e-2f));
}

TEST(Mat4, FastInverseFailsOnSingularLeadingBlock) {
  // [0 I; I 0] is its own inverse, but its leading 2x2 block is zero.
  const kyMat4 swap(0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0);
  kyMat4 m = swap;
  ASSERT_TRUE(m.InverseSelf());
  EXPECT_TRUE(m.Compare(swap));
  m = swap;
  EXPECT_FALSE(m.InverseFastSelf());
  EXPECT_TRUE(BitIdentical(m, swap));
}

TEST(Mat2And3, FastInverseIsTheSameRoutine) {
  kyRandom random(7);
  kyMat2 m2 = WellConditioned<kyMat2, 2>(random), f2 = m2;
  kyMat3 m3 = WellConditioned<kyMat3, 3>(random), f3 = m3;
  ASSERT_TRUE(m2.InverseSelf());
  ASSERT_TRUE(f2.InverseFastSelf());
  ASSERT_TRUE(m3.InverseSelf());
  ASSERT_TRUE(f3.InverseFastSelf());
  EXPECT_TRUE(BitIdentical(m2, f2));
  EXPECT_TRUE(BitIdentical(m3, f3));
}

TYPED_TEST(MatrixSizes, DeterminantOfTriangularAndSwappedRows) {
  constexpr int N = Dim<TypeParam>::N;
  if constexpr (N >= 3) {
    TypeParam m;
    float product = 1.0f;
    for (int i = 0; i < N; ++i) {
      for (int j = 0; j < N; ++j) m[i][j] = j > i ? static_cast<float>(i + 2 * j) : 0.0f;
      m[i][i] = static_cast<float>(i + 2);
      product *= static_cast<float>(i + 2);
    }
    EXPECT_FLOAT_EQ(m.Determinant(), product);
    for (int j = 0; j < N; ++j) std::swap(m[0][j], m[N - 1][j]);
    EXPECT_FLOAT_EQ(m.Determinant(), -product);
  }
}

TYPED_TEST(MatrixSizes, TransposeLeavesReceiverAndTwiceRestores) {
  constexpr int N = Dim<TypeParam>::N;
  kyRandom random(5);
  TypeParam m = WellConditioned<TypeParam, N>(random);
  const TypeParam before = m;
  TypeParam t = m.Transpose();
  EXPECT_TRUE(BitIdentical(m, before));
  for (int i = 0; i < N; ++i) {
    for (int j = 0; j < N; ++j) EXPECT_EQ(t[i][j], m[j][i]);
  }
  m.TransposeSelf();
  EXPECT_TRUE(BitIdentical(m, t));
  m.TransposeSelf();
  EXPECT_TRUE(BitIdentical(m, before));
}

TEST(Mat3, ToAnglesRoundTripsAndClampsTheSine) {
  const kyAngles cases[] = {{0, 0, 0}, {30, 45, 60}, {-20, 170, -100}, {80, -30, 10}, {-89, 10, 5}};
  for (const kyAngles& a : cases) {
    kyAngles back = a.ToMat3().ToAngles();
    EXPECT_TRUE(back.Compare(a, 1e-3f)) << a.pitch << " " << a.yaw << " " << a.roll;
  }
  // Straight down: the near-vertical branch puts everything into yaw.
  kyMat3 down = kyAngles(90, 30, 0).ToMat3();
  down[0][2] = -1.0f;
  kyAngles d = down.ToAngles();
  EXPECT_FLOAT_EQ(d.pitch, 90.0f);
  EXPECT_EQ(d.roll, 0.0f);
  // A sine just past 1 from rounding is clamped, not turned into NaN.
  kyMat3 over = mat3_identity;
  over[0][2] = 1.0000001f;
  kyAngles o = over.ToAngles();
  EXPECT_FALSE(std::isnan(o.pitch) || std::isnan(o.yaw) || std::isnan(o.roll));
  EXPECT_FLOAT_EQ(o.pitch, -90.0f);
}

TEST(Mat3, RollPitchYawAgreesWithAnglesInBothBranches) {
  const kyAngles cases[] = {{30, 45, 60}, {90, 40, 0}, {-90, -120, 0}};
  for (const kyAngles& a : cases) {
    kyMat3 m = a.ToMat3();
    if (a.pitch == 90 || a.pitch == -90) m[0][2] = a.pitch > 0 ? -1.0f : 1.0f;  // force the vertical branch
    kyAngles ang = m.ToAngles();
    kyVec3 rpy = m.ToRollPitchYaw();
    EXPECT_EQ(rpy.x, ang.roll);
    EXPECT_EQ(rpy.y, ang.pitch);
    EXPECT_EQ(rpy.z, ang.yaw);
  }
}

TEST(Mat3, ToQuatBranchesAndCompressedSign) {
  kyQuat id = mat3_identity.ToQuat();
  EXPECT_TRUE(id.Compare(kyQuat(0, 0, 0, 1)));
  // Half turn about z: trace -1 takes the branch with i = 2.
  kyQuat half = kyMat3(-1, 0, 0, 0, -1, 0, 0, 0, 1).ToQuat();
  EXPECT_TRUE(half.Compare(kyQuat(0, 0, 1, 0)));
  // Round trip through the matrix gives q or -q, and the compressed form drops a non-negative w.
  kyRandom random(11);
  for (int i = 0; i < 50; ++i) {
    kyQuat q = kyAngles(random.NextSignedFloat() * 180, random.NextSignedFloat() * 180, random.NextSignedFloat() * 180).ToQuat();
    kyQuat back = q.ToMat3().ToQuat();
    if (back.Dot(q) < 0.0f) back = -back;
    EXPECT_TRUE(back.Compare(q, 1e-5f));
    kyCQuat c = q.ToMat3().ToCQuat();
    kyQuat neg = q.w < 0.0f ? -q : q;
    EXPECT_TRUE(c.Compare(kyCQuat(neg.x, neg.y, neg.z), 1e-5f));
  }
  // A turn of 200 degrees about z goes through the branch that gives w < 0: the vector part is negated.
  const float th = 200.0f * kyMath::DEG2RAD;
  kyMat3 m(std::cos(th), -std::sin(th), 0, std::sin(th), std::cos(th), 0, 0, 0, 1);
  kyQuat mq = m.ToQuat();
  ASSERT_LT(mq.w, 0.0f);
  kyCQuat mc = m.ToCQuat();
  EXPECT_TRUE(mc.Compare(kyCQuat(-mq.x, -mq.y, -mq.z)));
  EXPECT_LT(mc.z, 0.0f);
}

TEST(Mat3, ToRotationOfIdentityAndQuarterTurn) {
  kyRotation r = mat3_identity.ToRotation();
  EXPECT_EQ(r.angle, 0.0f);
  EXPECT_TRUE(r.vec.Compare(kyVec3(0, 0, 1)));
  EXPECT_TRUE(r.origin.Compare(vec3_zero));
  EXPECT_TRUE(r.axisValid);
  EXPECT_TRUE(r.axis.Compare(mat3_identity));

  const float c = std::cos(kyMath::HALF_PI), s = std::sin(kyMath::HALF_PI);
  kyMat3 quarter(1, 0, 0, 0, c, -s, 0, s, c);
  kyRotation q = quarter.ToRotation();
  EXPECT_EQ(std::fabs(q.vec.x), 1.0f);  // snapped exactly
  EXPECT_EQ(q.vec.y, 0.0f);
  EXPECT_EQ(q.vec.z, 0.0f);
  EXPECT_NEAR(q.angle, 90.0f, 1e-3f);
  kyVec3 av = quarter.ToAngularVelocity();
  EXPECT_NEAR(std::fabs(av.x), kyMath::HALF_PI, 1e-5f);
}

TEST(Mat3, InertiaTranslateFollowsTheParallelAxisTheorem) {
  const float mass = 2.0f;
  const kyMat3 body(1, 0, 0, 0, 2, 0, 0, 0, 3);  // about the centre of mass at the origin
  const kyVec3 t(1, 2, 3);
  kyMat3 moved = body.InertiaTranslate(mass, vec3_zero, t);
  // I + m (|t|^2 I - t t^T)
  const float tt = t * t;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      float expected = body[i][j] + mass * ((i == j ? tt : 0.0f) - t[i] * t[j]);
      EXPECT_FLOAT_EQ(moved[i][j], expected) << i << "," << j;
    }
  }
  // Moving the body away never lowers a moment of inertia.
  for (int i = 0; i < 3; ++i) EXPECT_GT(moved[i][i], body[i][i]);
  // And moving it back from where it now is restores the tensor.
  kyMat3 back = moved;
  back.InertiaTranslateSelf(mass, t, -t);
  EXPECT_TRUE(back.Compare(body, 1e-5f));
}

TEST(Mat3, InertiaRotateIsRTransposedMR) {
  const kyMat3 body(1, 0, 0, 0, 2, 0, 0, 0, 3);
  const kyMat3 rz(0, -1, 0, 1, 0, 0, 0, 0, 1);  // quarter turn about z swaps the x and y moments
  kyMat3 r = body.InertiaRotate(rz);
  EXPECT_TRUE(r.Compare(kyMat3(2, 0, 0, 0, 1, 0, 0, 0, 3), 1e-6f));
  kyMat3 self = body;
  self.InertiaRotateSelf(rz);
  EXPECT_TRUE(BitIdentical(self, r));
}

TEST(BarycentricTexCoords, CornersCentroidAndOutside) {
  const kyVec3 c[3] = {kyVec3(0, 0, 0), kyVec3(2, 0, 0), kyVec3(0, 2, 0)};
  const kyVec2 st[3] = {kyVec2(0.1f, 0.2f), kyVec2(0.9f, 0.3f), kyVec2(0.4f, 0.8f)};
  const kyVec3 n(0, 0, 1);
  const float area = 0.5f * (n * (c[1] - c[0]).Cross(c[2] - c[0]));
  float out[2];
  BarycentricTexCoords(out, c[0], n, area, c, st);
  EXPECT_FLOAT_EQ(out[0], 0.1f);
  EXPECT_FLOAT_EQ(out[1], 0.2f);
  BarycentricTexCoords(out, (c[0] + c[1] + c[2]) * (1.0f / 3.0f), n, area, c, st);
  EXPECT_NEAR(out[0], (0.1f + 0.9f + 0.4f) / 3.0f, 1e-6f);
  EXPECT_NEAR(out[1], (0.2f + 0.3f + 0.8f) / 3.0f, 1e-6f);
  // Past corner 1 along the edge from corner 0: extrapolated, not clamped.
  BarycentricTexCoords(out, kyVec3(4, 0, 0), n, area, c, st);
  EXPECT_NEAR(out[0], 0.1f + 2.0f * (0.9f - 0.1f), 1e-5f);
}

TEST(Mat3, ToStringIsRowMajor) {
  EXPECT_STREQ(kyMat3(1, 2, 3, 4, 5, 6, 7, 8, 9.5f).ToString(1), "1 2 3 4 5 6 7 8 9.5");
  EXPECT_STREQ(kyMat2(1, 0.25f, -2, 0).ToString(2), "1 0.25 -2 0");
}

}  // namespace
