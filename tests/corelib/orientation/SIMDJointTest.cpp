// The generic joint, skinning and tangent operations: joint decompression and blending, joint
// matrix and quaternion conversion, hierarchies, weight-chain skinning and packed directions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "corelib/geometry/DrawVert.h"
#include "corelib/geometry/ModelTypes.h"
#include "corelib/math/Angles.h"
#include "corelib/math/JointTransform.h"
#include "corelib/math/Random.h"
#include "corelib/simd/SIMD_Generic.h"
#include "corelib/simd/SIMD_GenericJoint.h"

namespace {

// Runs the generic joint and skinning routines on small inputs and compares them with results
// built from the quaternion, matrix and joint classes. The tests follow the path of an animated
// mesh: unpacking joints, blending them, converting to matrices, multiplying down the parent
// chain, then moving vertices and packing their directions. Many output buffers are first filled
// with a marker, which shows what a routine leaves alone. Joint offsets and record steps are in
// bytes: 48 for a joint matrix, 12 for a weight record.
kySIMD_Generic simd;

// Gives a unit quaternion whose w can have either sign, so a test that rebuilds it from a matrix
// has to accept -q as well.
kyQuat RandomRotation(kyRandom& random) {
  return kyAngles(random.NextSignedFloat() * 180, random.NextSignedFloat() * 180, random.NextSignedFloat() * 180).ToQuat();
}

// SetRotation stores the transpose of its argument, so the rows passed in are the images of the x,
// y and z axes.
kyJointMat MakeJoint(const kyMat3& rotation, const kyVec3& t) {
  kyJointMat j;
  j.SetRotation(rotation);
  j.SetTranslation(t);
  return j;
}

// A byte that still reads 0xAB after a call was not written by it.
kyDrawVert BlankVert() {
  kyDrawVert v;
  std::memset(&v, 0xAB, sizeof(v));
  return v;
}

TEST(SIMDJoints, DecompressJointsFollowsTheIndexList) {
  // Rotation components are divided by 32767 and offsets scaled by 256 / 32767, so -32768 becomes
  // -256.0078. The fourth quaternion component is not stored but follows from unit length: for the
  // third entry 1 - 0.25 - 0.25 = 0.5, with root 0.7071.
  const compressedJoint c[3] = {
      {{32767, 0, 0}, {32767, 0, -32768}},
      {{0, 0, 0}, {0, 0, 0}},
      {{16384, -16384, 0}, {128, -128, 0}},
  };
  kyJointQuat joints[3];
  std::memset(joints, 0x7F, sizeof(joints));
  // The numbers select the same slot in source and destination: joint 2 comes from c[2], not from
  // the first entry because it is listed first.
  const int index[2] = {2, 0};
  simd.DecompressJoints(joints, c, index, 2);

  // In single precision q.x is exactly 1, so the rebuilt w is exactly 0.
  EXPECT_EQ(joints[0].q.x, 1.0f);
  EXPECT_EQ(joints[0].q.w, 0.0f);
  EXPECT_EQ(joints[0].t.x, 256.0f);
  EXPECT_EQ(joints[0].t.z, -256.0078125f);
  EXPECT_EQ(joints[0].w, 0.0f);
  EXPECT_NEAR(joints[2].q.x, 0.5f, 1e-4f);
  EXPECT_NEAR(joints[2].q.w, std::sqrt(0.5f), 1e-4f);
  EXPECT_NEAR(joints[2].t.x, 1.0f, 1e-2f);
  // Joint 1 is not in the list: untouched.
  kyJointQuat untouched;
  std::memset(&untouched, 0x7F, sizeof(untouched));
  EXPECT_EQ(std::memcmp(&joints[1], &untouched, sizeof(kyJointQuat)), 0);
}

TEST(SIMDJoints, BlendJointsInterpolatesListedJoints) {
  kyRandom random(41);
  kyJointQuat joints[2], blend[2];
  for (int i = 0; i < 2; ++i) {
    joints[i].q = RandomRotation(random);
    joints[i].t.Set(1, 2, 3);
    blend[i].q = RandomRotation(random);
    blend[i].t.Set(3, 2, 1);
  }
  // Blending overwrites its first argument, so each variant gets its own copy and the start values
  // remain for the expected results.
  kyJointQuat slow[2], fast[2];
  std::memcpy(slow, joints, sizeof(joints));
  std::memcpy(fast, joints, sizeof(joints));
  const int index[1] = {1};
  simd.BlendJoints(slow, blend, 0.25f, index, 1);
  simd.BlendJointsFast(fast, blend, 0.25f, index, 1);

  kyQuat s, l;
  s.Slerp(joints[1].q, blend[1].q, 0.25f);
  l.Lerp(joints[1].q, blend[1].q, 0.25f);
  EXPECT_TRUE(slow[1].q.Compare(s));
  EXPECT_TRUE(fast[1].q.Compare(l));
  // Both variants blend the translation linearly: x is 1 + 0.25 * (3 - 1) = 1.5 and z is 3 + 0.25
  // * (1 - 3) = 2.5.
  EXPECT_TRUE(slow[1].t.Compare(kyVec3(1.5f, 2, 2.5f)));
  EXPECT_TRUE(fast[1].t.Compare(kyVec3(1.5f, 2, 2.5f)));
  EXPECT_EQ(std::memcmp(&slow[0], &joints[0], sizeof(kyJointQuat)), 0);
}

TEST(SIMDJoints, BlendJointsMatchesQuatSlerpBitForBit) {
  kyRandom random(45);
  constexpr int N = 1000;
  static kyJointQuat joints[N], blend[N];
  static int index[N];
  for (int i = 0; i < N; i++) {
    joints[i].q = RandomRotation(random);
    joints[i].t.Set(0, 0, 0);
    joints[i].w = 0.0f;
    // Every fourth target is the same rotation or its opposite: the shortcut and the linear branch.
    blend[i].q = (i % 4 == 1) ? joints[i].q : (i % 4 == 2) ? -joints[i].q : RandomRotation(random);
    blend[i].t.Set(1, 1, 1);
    index[i] = i;
  }
  // A joint listed twice is blended twice, the second time from the first result.
  index[101] = 100;
  index[102] = 100;
  for (float t : {0.0f, 0.01f, 0.3f, 0.5f, 0.99f, 1.0f}) {
    static kyJointQuat work[N];
    std::memcpy(work, joints, sizeof(joints));
    simd.BlendJoints(work, blend, t, index, N);
    static kyQuat expected[N];
    for (int i = 0; i < N; i++) expected[i] = joints[i].q;
    // Walks the list in order, with the receiver also as the start rotation, so a repeated index
    // carries on from its last result.
    for (int k = 0; k < N; k++) expected[index[k]].Slerp(expected[index[k]], blend[index[k]].q, t);
    // A byte comparison also tells 0 from -0, so regrouping the arithmetic in either routine can
    // break this test even if the values stay close.
    for (int i = 0; i < N; i++) ASSERT_EQ(std::memcmp(&work[i].q, &expected[i], sizeof(kyQuat)), 0) << i << " t " << t;
  }
}

TEST(SIMDJoints, QuatsToMatsAndBack) {
  kyRandom random(42);
  kyJointQuat quats[64], back[64];
  kyJointMat mats[64];
  for (int i = 0; i < 64; ++i) {
    quats[i].q = RandomRotation(random);
    quats[i].t.Set(random.NextSignedFloat(), 2.0f, -3.0f);
    quats[i].w = 0.0f;
  }
  simd.ConvertJointQuatsToJointMats(mats, quats, 64);
  simd.ConvertJointMatsToJointQuats(back, mats, 64);
  for (int i = 0; i < 64; ++i) {
    // The matrix is the transposed rotation of q, exactly what SetRotation stores.
    EXPECT_TRUE(mats[i].Compare(MakeJoint(quats[i].q.ToMat3(), quats[i].t), 1e-6f)) << i;
    // A matrix does not record the sign of its quaternion, so the result is flipped to the side of
    // the original before comparing.
    kyQuat q = back[i].q.Dot(quats[i].q) < 0.0f ? -back[i].q : back[i].q;
    EXPECT_TRUE(q.Compare(quats[i].q, 1e-5f)) << i;
    EXPECT_TRUE(back[i].t.Compare(quats[i].t));
    EXPECT_EQ(back[i].w, 0.0f);
  }
}

TEST(SIMDJoints, MatsToQuatsBranches) {
  struct Case {
    kyMat3 rotation;
    kyQuat expected;
  };
  // A half turn has trace 1 - 1 - 1 = -1, which makes w zero and useless as a divisor. The
  // component has to come from the largest diagonal entry instead, and each of the three rows
  // makes a different entry the largest.
  const Case cases[] = {
      {kyMat3(1, 0, 0, 0, 1, 0, 0, 0, 1), kyQuat(0, 0, 0, 1)},    // trace > 0
      {kyMat3(1, 0, 0, 0, -1, 0, 0, 0, -1), kyQuat(1, 0, 0, 0)},  // half turn about x
      {kyMat3(-1, 0, 0, 0, 1, 0, 0, 0, -1), kyQuat(0, 1, 0, 0)},  // about y
      {kyMat3(-1, 0, 0, 0, -1, 0, 0, 0, 1), kyQuat(0, 0, 1, 0)},  // about z
  };
  for (const Case& c : cases) {
    kyJointMat m = MakeJoint(c.rotation, kyVec3(4, 5, 6));
    kyJointQuat q;
    simd.ConvertJointMatsToJointQuats(&q, &m, 1);
    EXPECT_TRUE(q.q.Compare(c.expected)) << c.expected.x << c.expected.y << c.expected.z;
    EXPECT_TRUE(q.t.Compare(kyVec3(4, 5, 6)));
  }
}

TEST(SIMDJoints, TransformAndUntransformHierarchy) {
  kyRandom random(43);
  // Joint 1 hangs from the root, joints 2 and 3 from joint 1. Each parent has a lower index than
  // its children, so one forward pass finds the parent already finished.
  const int parents[4] = {-1, 0, 1, 1};
  kyJointMat local[4];
  for (int i = 0; i < 4; ++i) {
    local[i] = MakeJoint(RandomRotation(random).ToMat3(), kyVec3(random.NextSignedFloat(), 1.0f, random.NextSignedFloat()));
  }
  kyJointMat world[4];
  std::memcpy(world, local, sizeof(local));
  // The last two arguments are the first and last joint, both included. Starting at 1 keeps the
  // root's -1 from being used as an index.
  simd.TransformJoints(world, parents, 1, 3);
  EXPECT_TRUE(world[0].Compare(local[0]));  // the root is not processed
  EXPECT_TRUE(world[1].Compare(local[0] * local[1], 1e-6f));
  EXPECT_TRUE(world[2].Compare(local[0] * local[1] * local[2], 1e-5f));
  EXPECT_TRUE(world[3].Compare(local[0] * local[1] * local[3], 1e-5f));

  kyJointMat undone[4];
  std::memcpy(undone, world, sizeof(world));
  // Undoing in place has to run from the last joint to the first: joint 2 needs joint 1 still in
  // its world form, and would get a wrong result if joint 1 had been made local before it.
  simd.UntransformJoints(undone, parents, 1, 3);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(undone[i].Compare(local[i], 1e-5f)) << i;

  // An empty range does nothing.
  kyJointMat same[4];
  std::memcpy(same, local, sizeof(local));
  simd.TransformJoints(same, parents, 3, 2);
  simd.UntransformJoints(same, parents, 3, 2);
  EXPECT_EQ(std::memcmp(same, local, sizeof(local)), 0);

  kyJointMat product[4];
  simd.MultiplyJoints(product, local, world, 4);
  // This is a plain product per index, in the order first times second, with no parents involved.
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(product[i].Compare(local[i] * world[i]));
}

// Two joints and three vertices: vertex 0 on joint 0, vertex 1 on both (records chained 24 then 12),
// vertex 2 on joint 1.
class SkinningFixture : public ::testing::Test {
protected:
  void SetUp() override {
    joints[0] = MakeJoint(mat3_identity, kyVec3(10, 0, 0));
    const float c = std::cos(kyMath::HALF_PI), s = std::sin(kyMath::HALF_PI);
    // Given as rows, this takes x to y: (1, 0, 0) becomes (0, 1, 0).
    joints[1] = MakeJoint(kyMat3(c, s, 0, -s, c, 0, 0, 0, 1), kyVec3(0, 0, 5));  // quarter turn about z
    // A record holds a weight, the byte offset of its joint and a step. The step of a vertex's
    // first record leads to the next vertex; a step of 12, one record, also marks the last record
    // of a chain.
    weights[0] = {1.0f, 0, 12};
    weights[1] = {0.25f, 0, 24};
    weights[2] = {0.75f, 48, 12};
    weights[3] = {1.0f, 48, 12};
    for (kyDrawVert& v : verts) v = BlankVert();
  }
  // Gives the share of one joint. If p is already multiplied by w, the result is w times the
  // transformed point: for joint 0, p = (0.25, 0, 0) and w = 0.25 it is 0.25 + 10 * 0.25 = 2.75 in
  // x. With w = 1 it is the ordinary point transform.
  kyVec3 J(int j, const kyVec3& p, float w) const {
    return joints[j].TransformVector(p) + joints[j].ToVec3() * w;
  }

  kyJointMat joints[2];
  skinWeight weights[4];
  kyDrawVert verts[3];
};

TEST_F(SkinningFixture, TransformVertsSumsEveryRecord) {
  // There is one entry per weight record, already multiplied by its weight, with the weight itself
  // as fourth component. The second and third entries are both the point (1, 0, 0), at 0.25 and
  // 0.75.
  const kyVec4 w[4] = {kyVec4(1, 2, 3, 1), kyVec4(0.25f, 0, 0, 0.25f), kyVec4(0.75f, 0, 0, 0.75f), kyVec4(0, 1, 0, 1)};
  simd.TransformVerts(verts, 3, joints, w, weights, 4);
  EXPECT_TRUE(verts[0].position.Compare(kyVec3(11, 2, 3)));
  // The shares are (2.75, 0, 0) and (0, 0.75, 3.75), which add up to (2.75, 0.75, 3.75).
  EXPECT_TRUE(verts[1].position.Compare(J(0, kyVec3(0.25f, 0, 0), 0.25f) + J(1, kyVec3(0.75f, 0, 0), 0.75f), 1e-6f));
  EXPECT_TRUE(verts[2].position.Compare(J(1, kyVec3(0, 1, 0), 1), 1e-6f));
  // The colour keeps its marker when the position is written.
  EXPECT_EQ(verts[0].color[0], 0xAB);
}

TEST(SIMDJoints, TransformVertsMatchesTheRecordByRecordSum) {
  // Chains of one to four records over 16 joints; each position must equal, to rounding, the sum
  // record by record of the three row dot products: a record skipped, repeated or paired with
  // another joint or weight is off by far more.
  kyRandom random(46);
  kyJointMat joints[16];
  for (kyJointMat& j : joints) j = MakeJoint(RandomRotation(random).ToMat3(), kyVec3(random.NextSignedFloat(), 2, -1));
  static skinWeight weights[2000];
  static kyVec4 w[2000];
  static kyDrawVert verts[500];
  int r = 0;
  for (int i = 0; i < 500; i++) {
    // Chain lengths cycle through 1 to 4, 2.5 on average, so 500 vertices take 1250 of the 2000
    // records.
    const int n = 1 + i % 4;
    for (int k = 0; k < n; k++, r++) {
      // The weight is 0 because this routine must take it from w. Middle records get step 0, which
      // belongs to no valid chain step, so the walk has to move one record at a time until it
      // meets a 12.
      weights[r] = {0.0f, (random.NextInt() % 16) * 48, k == n - 1 ? 12 : (k == 0 ? 12 * n : 0)};
      w[r] = kyVec4(random.NextSignedFloat(), random.NextSignedFloat(), random.NextSignedFloat(), random.NextSignedFloat());
    }
  }
  simd.TransformVerts(verts, 500, joints, w, weights, r);
  // Starts again at the first record to walk the same chains for the reference sum.
  r = 0;
  for (int i = 0; i < 500; i++) {
    float sum[3] = {0, 0, 0};
    for (bool first = true;; first = false) {
      // Dividing by 48 turns the byte offset back into an index. The matrix is read as three rows
      // of four floats, the fourth being the translation, which the weight in w scales.
      const float* m = joints[weights[r].jointOffset / 48].mat;
      for (int row = 0; row < 3; row++) {
        const float* q = m + 4 * row;
        float d = q[0] * w[r].x + q[1] * w[r].y + q[2] * w[r].z + q[3] * w[r].w;
        sum[row] = first ? d : sum[row] + d;
      }
      // The increment happens on the last record too, leaving r at the first record of the next
      // vertex.
      if (weights[r++].nextVertexStep == 12) break;
    }
    for (int c = 0; c < 3; c++) ASSERT_NEAR(verts[i].position[c], sum[c], 1e-5f) << i << " " << c;
  }
}

TEST_F(SkinningFixture, RigidFormsUseTheFirstRecordAndSkipTheRest) {
  kyDrawVert base[3];
  for (int i = 0; i < 3; ++i) base[i].position.Set(1.0f, static_cast<float>(i), 0.0f);
  // For vertex 1 the step of 24 jumps over the 0.75 record of joint 1, so joint 0 moves it with
  // full weight.
  simd.TransformShadowVerts(verts, 3, joints, base, weights, 4);
  EXPECT_TRUE(verts[0].position.Compare(J(0, base[0].position, 1)));
  EXPECT_TRUE(verts[1].position.Compare(J(0, base[1].position, 1)));  // joint 0: its first record
  EXPECT_TRUE(verts[2].position.Compare(J(1, base[2].position, 1), 1e-6f));

  // These overloads take one joint byte offset per vertex in place of weight records.
  const short offsets[3] = {48, 0, 48};
  kyDrawVert byOffset[3];
  simd.TransformShadowVerts(byOffset, 3, joints, base, offsets, 3);
  shadowCache_t cache[3];
  // A marker for the fourth component, which the call must leave as it is.
  for (shadowCache_t& c : cache) c.w = 7.0f;
  simd.TransformShadowVerts(cache, 3, joints, base, offsets, 3);
  for (int i = 0; i < 3; ++i) {
    kyVec3 expected = J(offsets[i] / 48, base[i].position, 1);
    EXPECT_TRUE(byOffset[i].position.Compare(expected, 1e-6f));
    EXPECT_TRUE(cache[i].position.Compare(expected, 1e-6f));
    EXPECT_EQ(cache[i].w, 7.0f);
  }
}

TEST_F(SkinningFixture, PackedVertsRenormaliseBlendedDirections) {
  // Per vertex: position, normal, tangent.
  kyVec4 bases[9];
  for (int i = 0; i < 3; ++i) {
    // The fourth component is 1 for a position and 0 for the two directions, so joint translation
    // moves the point but not the normal or tangent.
    bases[3 * i] = kyVec4(1, 1, 0, 1);
    bases[3 * i + 1] = kyVec4(1, 0, 0, 0);
    bases[3 * i + 2] = kyVec4(0, 0.6f, -0.8f, 0);
  }
  // Together with the 0xAB colour these mark fields that must pass through skinning unchanged.
  for (kyDrawVert& v : verts) v.texCoord[0] = 1234, v.bitangentSign = 9;
  simd.TransformPackedVerts(verts, 3, joints, bases, weights, 4);

  EXPECT_TRUE(verts[0].position.Compare(kyVec3(11, 1, 0)));
  EXPECT_EQ(verts[0].packedNormal[0], 32767);
  EXPECT_EQ(verts[0].packedNormal[1], 0);
  EXPECT_EQ(verts[0].normalSign, 0);
  // The blend of (1, 0, 0) and its quarter turn is shorter than 1; it is packed at unit length.
  kyVec3 blended = joints[0].TransformVector(kyVec3(1, 0, 0)) * 0.25f + joints[1].TransformVector(kyVec3(1, 0, 0)) * 0.75f;
  blended.Normalize();
  kyVec3 n = UnpackDirection(verts[1].packedNormal[0], verts[1].packedNormal[1], verts[1].normalSign);
  EXPECT_NEAR(n.Length(), 1.0f, 1e-3f);
  // Packing cuts off fractions of x and y, and the square root that rebuilds z enlarges what is
  // left: 0.0001 becomes 0.01. Hence the wider tolerance.
  EXPECT_TRUE(n.Compare(blended, 1e-2f));  // z of a horizontal direction decodes to about -0.01
  kyVec3 t = UnpackDirection(verts[2].packedTangent[0], verts[2].packedTangent[1], verts[2].tangentSign);
  EXPECT_TRUE(t.Compare(joints[1].TransformVector(kyVec3(0, 0.6f, -0.8f)), 1e-2f));
  for (const kyDrawVert& v : verts) {
    EXPECT_EQ(v.texCoord[0], 1234);
    EXPECT_EQ(v.bitangentSign, 9);
    EXPECT_EQ(v.color[2], 0xAB);
  }

  kyDrawVert rigid[3] = {BlankVert(), BlankVert(), BlankVert()};
  simd.TransformPackedVertsRigid(rigid, 3, joints, bases, weights, 4);
  // Joint 0 alone moves vertex 1, to (11, 1, 0), and its normal stays on +x, unlike in the blended
  // form.
  EXPECT_TRUE(rigid[1].position.Compare(J(0, kyVec3(1, 1, 0), 1)));
  EXPECT_EQ(rigid[1].packedNormal[0], 32767);
  EXPECT_TRUE(rigid[2].position.Compare(J(1, kyVec3(1, 1, 0), 1), 1e-6f));
}

TEST(SIMDJoints, PackedDirectionEncoding) {
  struct Case {
    kyVec3 dir;
    int16_t x, y;
    uint8_t sign;
  };
  // A component is limited to 1, multiplied by 32767 and cut toward zero: 0.5 gives 16383.5 and so
  // 16383, and -0.3 gives -9830. NaN packs as 0. The sign value is 2 for a positive z and 0 for
  // zero, negative or NaN.
  const Case cases[] = {
      {{1, 0, 0}, 32767, 0, 0},       {{0, 0, -1}, 0, 0, 0},          {{0.5f, 0, 0.866f}, 16383, 0, 2},
      {{-1, 0, 0}, -32767, 0, 0},     {{0, 0, 1}, 0, 0, 2},           {{-0.3f, 0.4f, 0}, -9830, 13106, 0},
      {{NAN, 2.0f, NAN}, 0, 32767, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PackDirectionComponent(c.dir.x), c.x) << c.dir.x;
    EXPECT_EQ(PackDirectionComponent(c.dir.y), c.y) << c.dir.y;
    EXPECT_EQ(PackDirectionSign(c.dir.z), c.sign) << c.dir.z;
  }
  // z is rebuilt from unit length, root(1 - 0.25) = 0.866, and the sign value 2 makes it positive.
  EXPECT_TRUE(UnpackDirection(16383, 0, 2).Compare(kyVec3(0.5f, 0, 0.866f), 1e-3f));
  EXPECT_TRUE(UnpackDirection(32767, 0, 0).Compare(kyVec3(1, 0, 0)));  // radicand 0: z is 0
}

TEST(SIMDJoints, DeriveUnsmoothedTangents) {
  kyDrawVert v[3] = {BlankVert(), BlankVert(), BlankVert()};
  v[0].position.Set(0, 0, 0);
  v[1].position.Set(1, 0, 0);
  v[2].position.Set(0, 1, 0);
  v[0].texCoord[1] = 0;
  v[1].texCoord[1] = 0;
  v[2].texCoord[1] = 4096;  // t = 1
  // Each entry starts with the two other corners of the triangle. For vertex 0, d0 = (1, 0, 0) and
  // d1 = (0, 1, 0), while the t differences are 0 and 1.
  dominantTri_t tris[3] = {{1, 2, 1.0f, -1.0f, -1.0f}, {2, 0, 1.0f, 1.0f, -1.0f}, {0, 1, 1.0f, 1.0f, -1.0f}};
  // The count of 1 limits the call to vertex 0, the one checked below.
  simd.DeriveUnsmoothedTangents(v, tris, 1);
  // n = -(d1 x d0) = +z; tan = d0 * dt2 - d1 * dt1 = +x.
  EXPECT_EQ(v[0].packedNormal[0], 0);
  EXPECT_EQ(v[0].packedNormal[1], 0);
  EXPECT_EQ(v[0].normalSign, 2);
  EXPECT_EQ(v[0].packedTangent[0], 32767);
  EXPECT_EQ(v[0].packedTangent[1], 0);
  EXPECT_EQ(v[0].tangentSign, 0);
  EXPECT_EQ(v[0].bitangentSign, 2);  // bt = -(tan x n) = +y agrees with N x T
  EXPECT_TRUE(v[0].position.Compare(vec3_zero));
  EXPECT_EQ(v[0].color[0], 0xAB);

  // Turning the second scale around makes the bitangent -y, against N x T = +y, so the stored sign
  // drops to 0.
  tris[0].normalizationScale[1] = 1.0f;
  simd.DeriveUnsmoothedTangents(v, tris, 1);
  EXPECT_EQ(v[0].bitangentSign, 0);

  // Equal t coordinates: a zero tangent.
  v[2].texCoord[1] = 0;
  // Both t differences are now 0, so d0 * 0 - d1 * 0 gives no direction.
  simd.DeriveUnsmoothedTangents(v, tris, 1);
  EXPECT_EQ(v[0].packedTangent[0], 0);
  EXPECT_EQ(v[0].packedTangent[1], 0);
  EXPECT_EQ(v[0].tangentSign, 0);
}

TEST(SIMDJoints, InterpolationHelpers) {
  kyRandom random(44);
  for (int i = 0; i < 100; ++i) {
    const kyQuat a = RandomRotation(random), b = RandomRotation(random);
    const float t = random.NextFloat();
    kyQuat exact, fast, nlerp;
    QuatSlerpExact(a, b, t, exact);
    QuatSlerpFast(a, b, t, fast);
    QuatNlerp(a, b, t, nlerp);
    // The fast form approximates the arc, so it gets a far wider tolerance than the unit length
    // checks.
    EXPECT_TRUE(fast.Compare(exact, 5e-3f)) << i << " " << fast.x - exact.x << " " << fast.w - exact.w;
    EXPECT_NEAR(exact.Length(), 1.0f, 1e-4f);
    EXPECT_NEAR(nlerp.Length(), 1.0f, 1e-6f);
    // A positive dot product shows that both took the same way round, also when a and b lie on
    // opposite sides.
    EXPECT_GT(nlerp.Dot(exact), 0.0f);
  }
  // No shortcut at the ends: t = 0 still goes through the arithmetic and gives from.
  kyQuat a = kyQuat(0, 0, 1, 0), r;
  // Equal inputs have an angle of 0, where the sine ratio would be 0 / 0, so this also needs the
  // linear branch.
  QuatSlerpExact(a, a, 0.0f, r);
  EXPECT_TRUE(r.Compare(a));
}

}  // namespace
