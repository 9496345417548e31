// Tests of cutting triangle surfaces by planes and of blending render vertices.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

#include "corelib/geometry/Surface.h"

namespace {

using Ints = std::vector<int>;

// Builds small surfaces from literal points and triangles and opens the protected lists of
// kySurface to the tests.
class TestSurface : public kySurface {
public:
  TestSurface(std::initializer_list<kyVec3> points, std::initializer_list<int> tris)
      : TestSurface(points, std::vector<int>(tris)) {}
  TestSurface(std::initializer_list<kyVec3> points, const std::vector<int>& tris) {
    for (const kyVec3& p : points) {
      kyDrawVert v{};
      v.position = p;
      verts.Append(v);
    }
    for (int i : tris) indexes.Append(static_cast<uint16_t>(i));
    // Edges are derived from the index list, so this has to come after both lists are filled.
    GenerateEdgeIndexes();
  }
  // Member pointers reach the lists of any surface, also those Split creates.
  static std::vector<int> Indexes(const kySurface& s) {
    // The pointer is named through TestSurface, which passes the access check, but its type
    // belongs to the base class that declares the list. It can therefore be applied to a plain
    // kySurface.
    const kyList<uint16_t>& l = s.*(&TestSurface::indexes);
    return std::vector<int>(l.begin(), l.end());
  }
  // The count includes the placeholder edge at number 0, so a single triangle gives 4.
  static int NumEdges(const kySurface& s) { return (s.*(&TestSurface::edges)).Num(); }
};

const kyPlane kPlaneX(1, 0, 0, 0);  // distance = x

void ExpectPos(const kySurface& s, int v, const kyVec3& p) {
  EXPECT_FLOAT_EQ(s[v].position.x, p.x) << v;
  EXPECT_FLOAT_EQ(s[v].position.y, p.y) << v;
  EXPECT_FLOAT_EQ(s[v].position.z, p.z) << v;
}

// Reads an on-plane list up to its closing -1. The caller's array needs room for that terminator
// as well as the entries.
Ints OnPlaneList(const int* list) {
  Ints out;
  for (int i = 0; i < 64 && list[i] != -1; i++) out.push_back(list[i]);
  return out;
}

// P in front, Q and R behind the plane x = 0.
TestSurface OneCornerInFront() {
  // The plane cuts P-Q at (0, 0, 0) and R-P at (0, 0.5, 0), while Q-R stays whole. S0 and S2 below
  // are these split vertices, numbered after the triangle edge they lie on.
  return TestSurface({kyVec3(1, 0, 0), kyVec3(-1, 0, 0), kyVec3(-1, 1, 0)}, {0, 1, 2});
}

TEST(DrawVert, InterpolateBlendsEveryAttribute) {
  kyDrawVert a{}, b{};
  a.position = kyVec3(0, 0, 0);
  b.position = kyVec3(2, 4, -8);
  a.texCoord[0] = 4096;  // 1.0
  b.texCoord[0] = 0;
  a.texCoord[1] = -4096;
  b.texCoord[1] = -4095;
  a.color[0] = 0;
  b.color[0] = 255;
  a.color[1] = 255;
  b.color[1] = 0;
  a.packedNormal[0] = 32767;
  b.packedNormal[0] = 0;
  a.normalSign = 2;
  b.normalSign = 2;
  a.packedTangent[1] = -32767;
  b.packedTangent[1] = 32767;
  a.tangentSign = 0;
  b.tangentSign = 0;
  a.bitangentSign = 2;
  b.bitangentSign = 0;
  kyDrawVert out;
  // A fraction of 0.25 weighs the first vertex by 0.75 and the second by 0.25, so the first
  // texture coordinate becomes 4096 * 0.75 = 3072.
  kyDrawVert::Interpolate(out, a, b, 0.25f);
  EXPECT_FLOAT_EQ(out.position.x, 0.5f);
  EXPECT_FLOAT_EQ(out.position.y, 1.0f);
  EXPECT_FLOAT_EQ(out.position.z, -2.0f);
  EXPECT_EQ(out.texCoord[0], 3072);
  EXPECT_EQ(out.texCoord[1], -4095);  // -4095.75 truncates toward zero
  EXPECT_EQ(out.color[0], 63);        // 63.75 truncated
  EXPECT_EQ(out.color[1], 191);       // 191.25 truncated
  // 32767 * 0.75 = 24575.25, and the fraction is dropped.
  EXPECT_EQ(out.packedNormal[0], 24575);
  EXPECT_EQ(out.normalSign, 2);  // z blends from 0 towards 1
  // -32767 + 0.25 * 65534 = -16383.5, truncated toward zero like the texture coordinates.
  EXPECT_EQ(out.packedTangent[1], -16383);
  EXPECT_EQ(out.tangentSign, 0);
  EXPECT_EQ(out.bitangentSign, 2);  // taken from the first vertex
}

TEST(DrawVert, InterpolateOppositeNormalsHalfwayHasNoPositiveZ) {
  kyDrawVert up{}, down{};
  // With the packed x and y at zero, the sign alone gives the normal: 2 is straight up along z and
  // 0 straight down.
  up.normalSign = 2;
  down.normalSign = 0;
  kyDrawVert out;
  // Halfway the z parts cancel to 0, which is not positive and so packs as 0. At 0.4 the blend is
  // 0.6 - 0.4 = 0.2, which packs as 2.
  kyDrawVert::Interpolate(out, up, down, 0.5f);
  EXPECT_EQ(out.normalSign, 0);
  kyDrawVert::Interpolate(out, up, down, 0.4f);
  EXPECT_EQ(out.normalSign, 2);
  // The output may be one of the inputs.
  kyDrawVert::Interpolate(up, up, down, 0.25f);
  EXPECT_EQ(up.normalSign, 2);
}

TEST(SurfaceSplit, OneCornerInFrontGivesOneFrontAndTwoBackTriangles) {
  const TestSurface s = OneCornerInFront();
  kySurface *front, *back;
  int frontOn[4], backOn[4];
  ASSERT_EQ(s.Split(kPlaneX, 0.1f, &front, &back, frontOn, backOn), kyPlane::SIDE_CROSS);
  // Split allocates the pieces and leaves them to the caller to delete.
  std::unique_ptr<kySurface> f(front), b(back);
  ASSERT_TRUE(front && back);
  // Split vertices are numbered first in each piece and the old vertices follow, so P becomes 2
  // here.
  EXPECT_EQ(TestSurface::Indexes(*front), (Ints{0, 1, 2}));  // (S0, S2, P)
  ASSERT_EQ(front->GetNumVertices(), 3);
  ExpectPos(*front, 0, kyVec3(0, 0, 0));
  ExpectPos(*front, 1, kyVec3(0, 0.5f, 0));
  ExpectPos(*front, 2, kyVec3(1, 0, 0));
  // Cutting off one corner leaves a quad behind the plane, which is stored as two triangles
  // sharing the diagonal S2-Q.
  EXPECT_EQ(TestSurface::Indexes(*back), (Ints{1, 0, 2, 2, 3, 1}));  // (S2, S0, Q), (Q, R, S2)
  ASSERT_EQ(back->GetNumVertices(), 4);
  ExpectPos(*back, 2, kyVec3(-1, 0, 0));
  ExpectPos(*back, 3, kyVec3(-1, 1, 0));
  // Entries are positions in the index list, not vertex numbers: each marks the corner where an
  // edge lying on the plane starts. Here position 0 starts the edge S0-S2, and in the back piece
  // S2-S0.
  EXPECT_EQ(OnPlaneList(frontOn), (Ints{0}));
  EXPECT_EQ(OnPlaneList(backOn), (Ints{0}));
  // The new surfaces carry their own edge structure.
  EXPECT_EQ(front->FindEdge(0, 1), 1);
  EXPECT_TRUE(back->IsConnected());
}

TEST(SurfaceSplit, ClipKeepsFrontCornerAfterSplitVertices) {
  TestSurface s = OneCornerInFront();
  ASSERT_TRUE(s.ClipInPlace(kPlaneX, 0.1f));
  // The vertices are ordered as in Split, but the triangle starts at the kept corner instead of at
  // a split vertex.
  EXPECT_EQ(TestSurface::Indexes(s), (Ints{2, 0, 1}));  // (P, S0, S2)
  ASSERT_EQ(s.GetNumVertices(), 3);
  ExpectPos(s, 0, kyVec3(0, 0, 0));
  ExpectPos(s, 1, kyVec3(0, 0.5f, 0));
  ExpectPos(s, 2, kyVec3(1, 0, 0));
  // The edges are rebuilt for the clipped triangle: three, plus the placeholder.
  EXPECT_EQ(TestSurface::NumEdges(s), 4);
}

TEST(SurfaceSplit, SharedCutEdgeGetsOneSplitVertex) {
  // A quad across x = 0 whose diagonal 0-2 is cut.
  TestSurface s({kyVec3(1, 0, 0), kyVec3(-1, 0, 0), kyVec3(-1, 1, 0), kyVec3(1, 1, 0)}, {0, 1, 2, 0, 2, 3});
  kySurface *front, *back;
  ASSERT_EQ(s.Split(kPlaneX, 0.1f, &front, &back), kyPlane::SIDE_CROSS);
  std::unique_ptr<kySurface> f(front), b(back);
  // The cuts are at y = 0, 0.5 and 1, the middle one on the diagonal used by both triangles. A
  // separate split vertex for each triangle would make the count six.
  EXPECT_EQ(front->GetNumVertices(), 5);  // three split vertices and two old ones
  EXPECT_EQ(back->GetNumVertices(), 5);
  EXPECT_TRUE(front->IsConnected());
  EXPECT_TRUE(back->IsConnected());

  ASSERT_TRUE(s.ClipInPlace(kPlaneX, 0.1f));
  // Vertices 0 to 2 are the split ones, 3 and 4 the old corners (1, 0, 0) and (1, 1, 0). The first
  // triangle keeps one corner and the second keeps two, hence the quad at the end.
  EXPECT_EQ(TestSurface::Indexes(s), (Ints{3, 0, 1, 3, 1, 2, 2, 4, 3}));
  ASSERT_EQ(s.GetNumVertices(), 5);
  ExpectPos(s, 2, kyVec3(0, 1, 0));
  EXPECT_TRUE(s.IsConnected());
}

TEST(SurfaceSplit, CornerAtEpsilonCountsAsOnPlane) {
  // P lies exactly epsilon in front: only the edge Q-R is cut.
  const TestSurface s({kyVec3(0.1f, 0, 0), kyVec3(1, 0, 0), kyVec3(-1, 1, 0)}, {0, 1, 2});
  kySurface *front, *back;
  int frontOn[4], backOn[4];
  ASSERT_EQ(s.Split(kPlaneX, 0.1f, &front, &back, frontOn, backOn), kyPlane::SIDE_CROSS);
  std::unique_ptr<kySurface> f(front), b(back);
  // An on-plane corner goes to both pieces under its own position. It is not moved onto the plane,
  // so only Q-R needs a new vertex.
  EXPECT_EQ(TestSurface::Indexes(*front), (Ints{0, 1, 2}));  // (S1, P, Q)
  EXPECT_EQ(TestSurface::Indexes(*back), (Ints{1, 0, 2}));   // (P, S1, R)
  EXPECT_EQ(front->GetNumVertices(), 3);
  ExpectPos(*front, 0, kyVec3(0, 0.5f, 0));
  EXPECT_EQ(OnPlaneList(frontOn), (Ints{0}));
  EXPECT_EQ(OnPlaneList(backOn), (Ints{0}));
}

TEST(SurfaceSplit, WhollyOnOneSide) {
  const TestSurface ahead({kyVec3(1, 0, 0), kyVec3(2, 0, 0), kyVec3(1, 1, 0)}, {0, 1, 2});
  const TestSurface behind({kyVec3(-1, 0, 0), kyVec3(-2, 0, 0), kyVec3(-1, 1, 0)}, {0, 1, 2});
  kySurface *front, *back;
  // The sevens are markers: without a crossing, Split leaves the on-plane lists unwritten, not
  // even storing a -1.
  int untouched[4] = {7, 7, 7, 7};
  ASSERT_EQ(ahead.Split(kPlaneX, 0.1f, &front, &back, untouched, untouched), kyPlane::SIDE_FRONT);
  std::unique_ptr<kySurface> f(front);
  ASSERT_NE(front, nullptr);
  EXPECT_EQ(back, nullptr);
  EXPECT_EQ(TestSurface::Indexes(*front), (Ints{0, 1, 2}));
  EXPECT_EQ(TestSurface::NumEdges(*front), 4);
  EXPECT_EQ(untouched[0], 7);
  ASSERT_EQ(behind.Split(kPlaneX, 0.1f, &front, &back), kyPlane::SIDE_BACK);
  std::unique_ptr<kySurface> b(back);
  EXPECT_EQ(front, nullptr);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetNumVertices(), 3);

  TestSurface keep = ahead, gone = behind;
  EXPECT_TRUE(keep.ClipInPlace(kPlaneX, 0.1f));
  EXPECT_EQ(TestSurface::Indexes(keep), (Ints{0, 1, 2}));
  // False means nothing is left, and the vertex, index and edge lists are all emptied.
  EXPECT_FALSE(gone.ClipInPlace(kPlaneX, 0.1f));
  EXPECT_EQ(gone.GetNumVertices(), 0);
  EXPECT_EQ(gone.GetNumIndexes(), 0);
  EXPECT_EQ(TestSurface::NumEdges(gone), 0);
}

TEST(SurfaceSplit, SurfaceInPlaneDecidedByFirstTriangleFacing) {
  // (0, 2, 1) has normal +x under (p0 - p1) x (p2 - p1); (0, 1, 2) has -x.
  struct Case {
    bool facing;
    int side;
  } cases[] = {{true, kyPlane::SIDE_FRONT}, {false, kyPlane::SIDE_BACK}};
  for (const Case& c : cases) {
    TestSurface s({kyVec3(0, 0, 0), kyVec3(0, 1, 0), kyVec3(0, 0, 1)},
                  c.facing ? Ints{0, 2, 1} : Ints{0, 1, 2});
    kySurface *front, *back;
    // With no corner off the plane, the facing breaks the tie: a normal along the plane's normal
    // goes to the front, an opposite one to the back.
    EXPECT_EQ(s.Split(kPlaneX, 0.1f, &front, &back), c.side) << c.facing;
    EXPECT_EQ(front != nullptr, c.facing);
    EXPECT_EQ(back != nullptr, !c.facing);
    delete front;
    delete back;
    // Passing false does not drop a surface that lies wholly in the plane; the facing alone
    // decides here.
    EXPECT_EQ(s.ClipInPlace(kPlaneX, 0.1f, false), c.facing);
    EXPECT_EQ(s.GetNumIndexes(), c.facing ? 3 : 0);
  }
}

TEST(SurfaceSplit, TriangleInPlaneBetweenSides) {
  // An in-plane triangle with a front neighbour and a back neighbour; no edge crosses.
  for (bool facing : {true, false}) {
    // Only the winding of the first triangle changes. The second, reaching x = 1, is in front and
    // the third, reaching x = -1, is behind.
    const Ints tris = facing ? Ints{0, 2, 1, 0, 3, 1, 0, 2, 4} : Ints{0, 1, 2, 0, 3, 1, 0, 2, 4};
    const TestSurface s({kyVec3(0, 0, 0), kyVec3(0, 1, 0), kyVec3(0, 0, 1), kyVec3(1, 0, 0), kyVec3(-1, 0, 0)}, tris);
    kySurface *front, *back;
    int frontOn[16], backOn[16];
    ASSERT_EQ(s.Split(kPlaneX, 0.1f, &front, &back, frontOn, backOn), kyPlane::SIDE_CROSS);
    std::unique_ptr<kySurface> f(front), b(back);
    if (facing) {
      EXPECT_EQ(TestSurface::Indexes(*front).size(), 6u);
      // The in-plane triangle joins the piece it faces and lists all three of its edges. Position
      // 5 is the front neighbour's edge from vertex 1 back to 0.
      EXPECT_EQ(OnPlaneList(frontOn), (Ints{0, 1, 2, 5}));
      EXPECT_EQ(OnPlaneList(backOn), (Ints{0}));
    } else {
      EXPECT_EQ(TestSurface::Indexes(*back).size(), 6u);
      EXPECT_EQ(OnPlaneList(frontOn), (Ints{2}));
      // Now the back piece holds the in-plane triangle, and its neighbour's edge 0-2 starts at
      // position 3.
      EXPECT_EQ(OnPlaneList(backOn), (Ints{0, 1, 2, 3}));
    }
    for (bool keepOn : {false, true}) {
      TestSurface clip = s;
      ASSERT_TRUE(clip.ClipInPlace(kPlaneX, 0.1f, keepOn));
      // In a mixed surface, unlike one wholly in the plane, the flag matters: the in-plane
      // triangle survives only if it is asked for and faces front. The front neighbour always
      // stays, giving 3 or 6 indexes.
      EXPECT_EQ(clip.GetNumIndexes(), keepOn && facing ? 6 : 3) << facing << keepOn;
    }
  }
}

}  // namespace
