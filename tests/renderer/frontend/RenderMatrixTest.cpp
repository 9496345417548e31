// Render matrices: model placement, the view matrix and the projections.
#include <gtest/gtest.h>

#include <cstring>

#include "corelib/math/Random.h"

#include "renderer/backend/DrawView.h"
#include "renderer/frontend/RenderMatrix.h"

namespace {

const kyMat3 identity(1, 0, 0, 0, 1, 0, 0, 0, 1);

void Transform4(const float m[16], const float in[4], float out[4]) {
  for (int c = 0; c < 4; c++) out[c] = in[0] * m[c] + in[1] * m[4 + c] + in[2] * m[8 + c] + in[3] * m[12 + c];
}

}  // namespace

TEST(RenderMatrix, ModelMatricesMovePointsVectorsAndPlanes) {
  float m[16];
  R_AxisToModelMatrix(identity, kyVec3(1, 2, 3), m);
  kyVec3 p, back;
  R_LocalPointToGlobal(m, kyVec3(1, 0, 0), p);
  EXPECT_EQ(p, kyVec3(2, 2, 3));
  R_GlobalPointToLocal(m, p, back);
  EXPECT_EQ(back, kyVec3(1, 0, 0));

  // A quarter turn about z: local x is world y.
  const kyMat3 turn(0, 1, 0, -1, 0, 0, 0, 0, 1);
  R_AxisToModelMatrix(turn, kyVec3(10, 0, 0), m);
  EXPECT_EQ(m[15], 1.0f);
  EXPECT_EQ(m[3], 0.0f);
  kyVec3 v;
  R_LocalVectorToGlobal(m, kyVec3(1, 0, 0), v);
  EXPECT_EQ(v, kyVec3(0, 1, 0));
  R_GlobalVectorToLocal(m, v, v);
  EXPECT_EQ(v, kyVec3(1, 0, 0));
  R_AxisPointToGlobal(turn, kyVec3(10, 0, 0), kyVec3(1, 0, 0), p);
  EXPECT_EQ(p, kyVec3(10, 1, 0));

  // The world plane y = 1 is the local plane x = 1 and back.
  kyPlane local, world;
  R_GlobalPlaneToLocal(m, kyPlane(0, 1, 0, -1), local);
  EXPECT_EQ(local, kyPlane(1, 0, 0, -1));
  R_TransformPlane(m, local, world);
  EXPECT_EQ(world, kyPlane(0, 1, 0, -1));
}

TEST(RenderMatrix, ViewAndProjectionMatrices) {
  float view[16];
  R_BuildViewMatrix(identity, kyVec3(0, 0, 0), view);
  const float forward[4] = {1, 0, 0, 1};
  float eye[4];
  Transform4(view, forward, eye);
  EXPECT_FLOAT_EQ(eye[0], 0.0f);
  EXPECT_FLOAT_EQ(eye[1], 0.0f);
  EXPECT_FLOAT_EQ(eye[2], -1.0f);

  float ortho[16];
  R_MakeOrthoMatrix(-1, -1, 2, 1, 1, 10, ortho);
  const float nearPoint[4] = {0, 0, 2, 1}, farPoint[4] = {0, 0, 10, 1};
  float clip[4];
  Transform4(ortho, nearPoint, clip);
  EXPECT_FLOAT_EQ(clip[2] / clip[3], -1.0f);
  Transform4(ortho, farPoint, clip);
  EXPECT_FLOAT_EQ(clip[2] / clip[3], 1.0f);

  float persp[16];
  R_MakePerspectiveMatrix(-1, 1, -1, 1, 1, 100, persp);
  const float onNear[4] = {0, 0, -1, 1};
  Transform4(persp, onNear, clip);
  EXPECT_FLOAT_EQ(clip[2] / clip[3], -1.0f);

  float product[16];
  R_MatrixMultiply(view, ortho, product);
  float viaProduct[4], twoSteps[4];
  Transform4(product, forward, viaProduct);
  Transform4(view, forward, eye);
  Transform4(ortho, eye, twoSteps);
  for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(viaProduct[i], twoSteps[i]);
}

TEST(RenderMatrix, FrustumPlanesFaceOutAndPointsReachTheDevice) {
  float ortho[16];
  R_MakeOrthoMatrix(-1, -2, -3, 1, 2, 3, ortho);
  kyPlane planes[6];
  R_FrustumPlanesFromMatrix(ortho, planes);
  // Order: w-x, w+x, w+y, w-y, w+z, w-z; inside is negative, each just past its face positive.
  const kyVec3 outside[6] = {kyVec3(1.5f, 0, 0), kyVec3(-1.5f, 0, 0), kyVec3(0, -2.5f, 0),
                             kyVec3(0, 2.5f, 0), kyVec3(0, 0, -3.5f), kyVec3(0, 0, 3.5f)};
  for (int i = 0; i < 6; i++) {
    EXPECT_NEAR(planes[i].Normal().Length(), 1.0f, 1e-6f) << i;
    EXPECT_LT(planes[i].Normal() * kyVec3(0, 0, 0) + planes[i].d, 0.0f) << i;
    EXPECT_GT(planes[i].Normal() * outside[i] + planes[i].d, 0.0f) << i;
  }
  float zero[16] = {};
  R_FrustumPlanesFromMatrix(zero, planes);
  EXPECT_EQ(planes[0], kyPlane(0, 0, 0, 0));

  float identity4[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float eye[4], clip[4];
  R_PointToClip(kyVec3(0.5f, 1, 3), identity4, ortho, eye, clip);
  EXPECT_EQ(eye[3], 1.0f);
  kyVec3 device;
  R_ClipToDevice(clip, device);
  EXPECT_FLOAT_EQ(device.x, 0.5f);
  EXPECT_FLOAT_EQ(device.y, 0.5f);
  EXPECT_FLOAT_EQ(device.z, 1.0f);

  // A quarter turn about x takes y to z.
  float rotation[16];
  R_MakeRotationX(90, rotation);
  R_PointToClip(kyVec3(0, 1, 0), rotation, identity4, eye, clip);
  EXPECT_NEAR(eye[0], 0.0f, 1e-6f);
  EXPECT_NEAR(eye[1], 0.0f, 1e-6f);
  EXPECT_NEAR(eye[2], 1.0f, 1e-6f);
}

TEST(RenderMatrix, WorldToDeviceAndProjectDepthAgainstWorkedPoints) {
  viewDef_t view;
  R_BuildViewMatrix(identity, kyVec3(0, 0, 0), view.worldEntity.modelViewMatrix);
  // Near 1, far 100: m10 = -101/99, m14 = -200/99, m11 = -1.
  R_MakePerspectiveMatrix(-1, 1, -1, 1, 1, 100, view.projectionMatrix);
  // Engine (10, 5, 2) is eye (-5, 2, -10): clip (-5, 2, 810/99, 10).
  kyVec3 device;
  R_WorldToDevice(kyVec3(10, 5, 2), &view, device);
  EXPECT_FLOAT_EQ(device.x, -0.5f);
  EXPECT_FLOAT_EQ(device.y, 0.2f);
  EXPECT_NEAR(device.z, (810.0f / 99.0f + 10.0f) / 20.0f, 1e-6f);

  struct Case {
    float eyeZ, depth;
  };
  const Case cases[] = {{-1, 0.0f}, {-100, 1.0f}, {-2, 0.5f + 0.5f * (-200.0f / 99 + 2 * 101.0f / 99) / 2}, {1, 0.0f},
                        {0, 0.0f}};
  for (const Case& c : cases) EXPECT_NEAR(R_ProjectDepth(c.eyeZ, &view), c.depth, 1e-6f) << c.eyeZ;
}

// The product, row by row with the columns side by side, is bit for bit the plain sum of each
// element, also for an output that is one of its operands.
TEST(RenderMatrix, AProductIsEachElementsPlainSumBitForBit) {
  kyRandom random(12);
  auto plain = [](const float* a, const float* b, float* out) {
    float o[16];
    for (int r = 0; r < 4; r++) {
      for (int c = 0; c < 4; c++) {
        o[r * 4 + c] = a[r * 4 + 0] * b[c] + a[r * 4 + 1] * b[4 + c] + a[r * 4 + 2] * b[8 + c] + a[r * 4 + 3] * b[12 + c];
      }
    }
    std::memcpy(out, o, sizeof(o));
  };
  for (int round = 0; round < 500; round++) {
    float a[16], b[16];
    for (int i = 0; i < 16; i++) {
      // Wide and tiny magnitudes, so the order of the additions shows in the bits.
      a[i] = random.NextSignedFloat() * (i % 3 == 0 ? 1e6f : 1.0f);
      b[i] = random.NextSignedFloat() * (i % 5 == 0 ? 1e-4f : 3.0f);
    }
    float want[16], got[16];
    plain(a, b, want);
    R_MatrixMultiply(a, b, got);
    ASSERT_EQ(std::memcmp(want, got, sizeof(got)), 0) << "round " << round;
  }
  // In place the plain order reads each element as the writes before it left it.
  float m[16], n[16];
  for (int i = 0; i < 16; i++) m[i] = random.NextSignedFloat(), n[i] = random.NextSignedFloat();
  float want[16];
  std::memcpy(want, m, sizeof(m));
  for (int r = 0; r < 4; r++) {
    for (int c = 0; c < 4; c++) {
      want[r * 4 + c] = want[r * 4 + 0] * n[c] + want[r * 4 + 1] * n[4 + c] + want[r * 4 + 2] * n[8 + c] +
                        want[r * 4 + 3] * n[12 + c];
    }
  }
  R_MatrixMultiply(m, n, m);
  EXPECT_EQ(std::memcmp(want, m, sizeof(m)), 0);
}
