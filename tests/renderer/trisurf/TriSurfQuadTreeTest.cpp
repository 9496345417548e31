// The triangle octant tree: splitting, triangles on octant planes, the box query's capacity and the
// ray query's nearest hit.
#include "renderer/trisurf/TriSurfQuadTree.h"

#include <algorithm>
#include <memory>

#include "renderer/trisurf/TriSurfTangents.h"
#include "tests/renderer/trisurf/TriSurfTestSupport.h"

namespace {

class QuadTreeTest : public TriSurfTest {
protected:
  void TearDown() override {
    root.reset();
    if (tri) R_FreeStaticTriSurf(tri);
    TriSurfTest::TearDown();
  }
  // n small triangles in the z = 0 plane along x, each one unit wide, and extra ones after them.
  void Build(int n, const std::vector<testVert_t>& extra = {}) {
    std::vector<testVert_t> verts;
    std::vector<uint16_t> indexes;
    for (int i = 0; i < n; i++) {
      const float x = static_cast<float>(i) * 2.0f + 0.5f;
      verts.insert(verts.end(), {{x, 0.2f, 0, 0, 0}, {x + 0.5f, 0.2f, 0, 0, 0}, {x, 0.7f, 0, 0, 0}});
    }
    verts.insert(verts.end(), extra.begin(), extra.end());
    for (size_t i = 0; i < verts.size(); i++) indexes.push_back(static_cast<uint16_t>(i));
    tri = MakeSurface(verts, indexes);
    R_BoundTriSurf(tri);
    // room above and below, so the octant planes fall at z = 0
    tri->bounds.AddPoint(kyVec3(tri->bounds[0].x, tri->bounds[0].y, -10));
    tri->bounds.AddPoint(kyVec3(tri->bounds[1].x, tri->bounds[1].y, 10));
    R_DeriveFacePlanes(tri);
    kyTestEnv::common.printed.clear();
    root.reset(R_CreateQuadTree(tri));
  }
  std::vector<int> Query(const kyBounds& bounds, int capacity) {
    std::vector<int> out(static_cast<size_t>(capacity) + 1);
    int count = 0;
    R_QuadTreeBoundsQuery(root.get(), bounds, out.data(), count, capacity, tri->numIndexes / 3);
    out.resize(static_cast<size_t>(count));
    return out;
  }
  triSurface_t* tri = nullptr;
  std::unique_ptr<quadTreeNode_t> root;
};

TEST_F(QuadTreeTest, SixtyThreeTrianglesMakeOneLeaf) {
  Build(63);
  EXPECT_EQ(kyTestEnv::common.printed, "QuadTree Generated: 1 nodes, depth 0\n");
  ASSERT_NE(root->triangles, nullptr);
  EXPECT_EQ(root->triangles->Num(), 63);
  EXPECT_EQ(Query(tri->bounds, 62).size(), 0u);  // the leaf does not fit: skipped whole
  EXPECT_EQ(Query(tri->bounds, 63).size(), 63u);
}

TEST_F(QuadTreeTest, SplitsPastSixtyThreeAndKeepsTrianglesOnOctantPlanesInBoth) {
  Build(64);
  EXPECT_EQ(root->triangles, nullptr);
  EXPECT_NE(kyTestEnv::common.printed, "QuadTree Generated: 1 nodes, depth 0\n");
  // every triangle lies on the plane z = 0 and across the middle in y, so it is in two upper and two
  // lower octants...
  int upper = 0, lower = 0;
  for (int i = 0; i < 8; i++) {
    if (!root->children[i]) continue;
    ((i & 4) ? lower : upper) += root->children[i]->triangles ? root->children[i]->triangles->Num() : 0;
  }
  EXPECT_EQ(upper, 128);
  EXPECT_EQ(lower, 128);
  // ... and is still given once
  std::vector<int> all = Query(tri->bounds, 1000);
  std::sort(all.begin(), all.end());
  ASSERT_EQ(all.size(), 64u);
  EXPECT_EQ(all.front(), 0);
  EXPECT_EQ(all.back(), 63);
}

TEST_F(QuadTreeTest, ARayReportsTheNearestOfTwoHits) {
  // Two big triangles facing -z at z = 1 and z = 5 over the first one; enough others to split.
  Build(70, {{0, 0, 5, 0, 0}, {0, 2, 5, 0, 0}, {2, 0, 5, 0, 0}, {0, 0, 1, 0, 0}, {0, 2, 1, 0, 0}, {2, 0, 1, 0, 0}});
  quadTreeTrace_t trace{};
  trace.start = kyVec3(0.4f, 0.4f, -5);
  trace.dir = kyVec3(0, 0, 20);
  trace.minFraction = 0.0f;
  trace.maxFraction = 1.0f;
  ASSERT_TRUE(R_QuadTreeTrace(root.get(), trace));
  EXPECT_EQ(trace.triangle, 71);  // the one at z = 1
  EXPECT_FLOAT_EQ(trace.maxFraction, 0.3f);
  EXPECT_EQ(trace.hitSurface, tri);
  EXPECT_NEAR(trace.barycentric[0] + trace.barycentric[1] + trace.barycentric[2], 1.0f, 1e-4f);

  // the same ray from the other side meets their front sides: no hit
  quadTreeTrace_t back{};
  back.start = kyVec3(0.4f, 0.4f, 15);
  back.dir = kyVec3(0, 0, -20);
  back.maxFraction = 1.0f;
  EXPECT_FALSE(R_QuadTreeTrace(root.get(), back));
}

}  // namespace
