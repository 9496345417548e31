// Tests of swept spline surfaces and the frame turning they sweep with.
#include "corelib/geometry/Surface_SweptSpline.h"

#include <gtest/gtest.h>

namespace {

// A straight open path along +z with the texture coordinate growing from 0 to 1.
kyCurve_Spline<kyVec4>* StraightPath() {
  kyCurve_NURBS<kyVec4>* path = new kyCurve_NURBS<kyVec4>();
  for (int i = 0; i < 4; i++) path->AddValue(100.0f * i, kyVec4(0, 0, 10.0f * i, i / 3.0f));
  return path;
}

void ExpectOrthonormal(const kyMat3& f) {
  for (int i = 0; i < 3; i++) {
    EXPECT_NEAR(f[i].Length(), 1.0f, 1e-5f);
    EXPECT_NEAR(f[i] * f[(i + 1) % 3], 0.0f, 1e-5f);
  }
  EXPECT_TRUE(f[0].Cross(f[1]).Compare(f[2], 1e-5f));
}

}  // namespace

TEST(SurfaceSweptSpline, CircleAlongAStraightPath) {
  kySurface_SweptSpline s;
  s.SetPath(StraightPath());
  s.SetCircularProfile(1.0f);
  s.Build(2, 4);
  ASSERT_EQ(s.GetNumVertices(), 8);
  // The profile is closed and the path open: one band of 4 quads.
  EXPECT_EQ(s.GetNumIndexes(), 4 * 2 * 3);
  for (int j = 0; j < 4; j++) {
    const kyDrawVert& a = s[j];
    const kyDrawVert& b = s[4 + j];
    EXPECT_EQ(a.texCoord[0], b.texCoord[0]) << j;
    EXPECT_NEAR(a.position.x, b.position.x, 1e-5f);
    EXPECT_NEAR(a.position.y, b.position.y, 1e-5f);
    EXPECT_GT(b.position.z - a.position.z, 1.0f);
    // The profile lies in the plane across the path, around it.
    EXPECT_NEAR(a.position.z, s[0].position.z, 1e-5f);
    EXPECT_GT(kyVec3(a.position.x, a.position.y, 0).Length(), 0.5f);
  }
  EXPECT_EQ(s[0].texCoord[1], 0);
  EXPECT_EQ(s[4].texCoord[1], 4096);

  // A closed path joins its last row to its first: a ring of two bands.
  kyCurve_NURBS<kyVec4>* ring = new kyCurve_NURBS<kyVec4>();
  ring->AddValue(0, kyVec4(10, 0, 0, 0));
  ring->AddValue(100, kyVec4(0, 10, 0, 0.25f));
  ring->AddValue(200, kyVec4(-10, 0, 0, 0.5f));
  ring->AddValue(300, kyVec4(0, -10, 0, 0.75f));
  ring->SetBoundaryType(kyCurve_Spline<kyVec4>::BT_CLOSED);
  ring->SetCloseTime(100);
  s.SetPath(ring);
  s.Build(8, 6);
  EXPECT_EQ(s.GetNumVertices(), 48);
  EXPECT_EQ(s.GetNumIndexes(), 8 * 6 * 6);
  EXPECT_TRUE(s.IsConnected());

  // Without a path, or with one that has no keys, the surface is emptied.
  s.SetPath(new kyCurve_NURBS<kyVec4>());
  s.Build(8, 6);
  EXPECT_EQ(s.GetNumVertices(), 0);
  s.SetPath(StraightPath());
  s.Build(8, 6);
  EXPECT_EQ(s.GetNumVertices(), 48);
  s.SetPath(nullptr);
  s.Build(8, 6);
  EXPECT_EQ(s.GetNumVertices(), 0);
  EXPECT_EQ(s.GetNumIndexes(), 0);
}

TEST(SurfaceSweptSpline, FrameTurnsOntoTheDirection) {
  kyMat3 f;
  f.Identity();
  kySurface_SweptSpline::TurnFrame(f, kyVec3(0, 0, 5));
  EXPECT_TRUE(f.Compare(kyMat3(1, 0, 0, 0, 1, 0, 0, 0, 1), 1e-6f));
  kySurface_SweptSpline::TurnFrame(f, kyVec3(0, 0, -1));
  EXPECT_TRUE(f.Compare(kyMat3(1, 0, 0, 0, -1, 0, 0, 0, -1), 1e-6f));

  struct Case {
    kyVec3 dir;
  } cases[] = {{{1, 0, 0}}, {{0, 1, 1}}, {{-3, 2, -1}}, {{0.001f, 0, -1}}};
  for (const Case& c : cases) {
    f.Identity();
    kySurface_SweptSpline::TurnFrame(f, c.dir);
    kyVec3 d = c.dir;
    d.Normalize();
    EXPECT_TRUE(f[2].Compare(d, 1e-5f));
    ExpectOrthonormal(f);
  }
  // Turning step by step around a circle keeps the frame orthonormal and on the tangent.
  f.Identity();
  for (int i = 0; i < 360; i++) {
    const float a = kyMath::DEG2RAD * i;
    kySurface_SweptSpline::TurnFrame(f, kyVec3(-kyMath::Sin(a), kyMath::Cos(a), 0.1f));
  }
  ExpectOrthonormal(f);
}
