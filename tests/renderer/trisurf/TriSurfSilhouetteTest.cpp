// Silhouette data: welding, edges, mirrored copies, dominant triangles and deform info.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "corelib/memory/Heap.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/trisurf/TriSurfSilhouette.h"
#include "tests/renderer/trisurf/TriSurfTestSupport.h"

namespace {

std::vector<uint16_t> SilIndexes(const triSurface_t* tri) {
  return std::vector<uint16_t>(tri->silIndexes, tri->silIndexes + tri->numIndexes);
}

}  // namespace

TEST_F(TriSurfTest, SilhouetteIndexesWeldEqualPositionsToTheLowestVertex) {
  // Vertexes 3 and 4 repeat 1 and 2 with other texture coordinates; 5 is near 0 but not equal.
  triSurface_t* tri = MakeSurface({{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}, {1, 0, 0, 5, 5},
                                   {0, 1, 0, 6, 6}, {0.0001f, 0, 0, 0, 0}},
                                  {0, 1, 2, 3, 4, 5});
  R_CreateSilIndexes(tri);
  EXPECT_EQ(SilIndexes(tri), (std::vector<uint16_t>{0, 1, 2, 1, 2, 5}));
  // Rebuilding frees the old array first.
  R_CreateSilIndexes(tri);
  EXPECT_EQ(SilIndexes(tri), (std::vector<uint16_t>{0, 1, 2, 1, 2, 5}));

  r_useSilRemap.SetBool(false);
  R_CreateSilIndexes(tri);
  EXPECT_EQ(SilIndexes(tri), Indexes(tri));
  r_useSilRemap.SetBool(true);
  R_FreeStaticTriSurfImmediate(tri);
}

// A floor of 40 x 40 quads, each with four vertexes of its own (the column at x 0 written as -0
// in every other quad): past the sizes of small models, every repeated position still welds to
// its first vertex and every inner edge finds its second triangle, in (tri1, tri2) order.
TEST_F(TriSurfTest, ALargeUnweldedFloorWeldsAndMatchesEveryInnerEdge) {
  constexpr int n = 40;
  std::vector<testVert_t> verts;
  std::vector<uint16_t> indexes;
  for (int y = 0; y < n; y++) {
    for (int x = 0; x < n; x++) {
      const uint16_t base = static_cast<uint16_t>(verts.size());
      for (int c = 0; c < 4; c++) {
        float px = static_cast<float>(x + (c & 1));
        if (px == 0.0f && (x + y) % 2) px = -0.0f;
        verts.push_back({px * 8.5f, (y + (c >> 1)) * 8.5f, 3.0f, 0, 0});
      }
      for (int k : {0, 1, 2, 1, 3, 2}) indexes.push_back(static_cast<uint16_t>(base + k));
    }
  }
  triSurface_t* tri = MakeSurface(verts, indexes);
  R_CreateSilIndexes(tri);
  for (int i = 0; i < tri->numIndexes; i++) {
    const kyVec3& p = tri->verts[tri->indexes[i]].position;
    int first = 0;
    while (!(tri->verts[first].position == p)) first++;
    ASSERT_EQ(tri->silIndexes[i], first) << i;
  }
  R_IdentifySilEdges(tri, false);
  const int numTris = tri->numIndexes / 3;
  EXPECT_EQ(tri->numSilEdges, 2 * n * (n + 1) + n * n);
  EXPECT_FALSE(tri->closedHull);
  int dangling = 0;
  for (int i = 0; i < tri->numSilEdges; i++) {
    const silEdge_t& e = tri->silEdges[i];
    dangling += e.tri2 == numTris;
    if (i > 0) {
      const silEdge_t& prev = tri->silEdges[i - 1];
      ASSERT_TRUE(prev.tri1 < e.tri1 || (prev.tri1 == e.tri1 && prev.tri2 <= e.tri2)) << i;
    }
  }
  EXPECT_EQ(dangling, 4 * n) << "the border";
  R_FreeStaticTriSurfImmediate(tri);
}

TEST_F(TriSurfTest, ACubeHasEighteenMatchedEdgesAndAnOpenOneDanglesThree) {
  triSurface_t* cube = MakeCube();
  R_CreateSilIndexes(cube);
  R_IdentifySilEdges(cube, false);
  EXPECT_EQ(cube->numSilEdges, 18);
  EXPECT_TRUE(cube->closedHull);
  for (int i = 0; i < cube->numSilEdges; i++) {
    const silEdge_t& e = cube->silEdges[i];
    EXPECT_NE(e.tri2, 12) << i;
    if (i > 0) {
      const silEdge_t& p = cube->silEdges[i - 1];
      EXPECT_TRUE(p.tri1 < e.tri1 || (p.tri1 == e.tri1 && p.tri2 <= e.tri2)) << i;
    }
  }
  // Doubled numbers address shadow vertexes: all even.
  R_IdentifySilEdges(cube, true);
  for (int i = 0; i < cube->numSilEdges; i++) {
    EXPECT_EQ(cube->silEdges[i].vert1 % 2, 0);
    EXPECT_EQ(cube->silEdges[i].vert2 % 2, 0);
  }

  // Without its last triangle: the three edges of the hole have no second triangle.
  cube->numIndexes -= 3;
  R_CreateSilIndexes(cube);
  R_IdentifySilEdges(cube, false);
  EXPECT_EQ(cube->numSilEdges, 18);
  EXPECT_FALSE(cube->closedHull);
  int dangling = 0;
  for (int i = 0; i < cube->numSilEdges; i++) {
    dangling += cube->silEdges[i].tri2 == 11;
  }
  EXPECT_EQ(dangling, 3);
  R_FreeStaticTriSurfImmediate(cube);
}

TEST_F(TriSurfTest, AnEdgeOfThreeTrianglesGivesOneMatchedAndOneDanglingEdge) {
  // Triangles 0 and 1 share the edge 0-1 in opposite directions; triangle 2 repeats 1's direction.
  triSurface_t* tri = MakeSurface({{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, -1, 0, 0, 0}, {0, 0, 1, 0, 0}},
                                  {0, 1, 2, 1, 0, 3, 1, 0, 4});
  R_CreateSilIndexes(tri);
  R_IdentifySilEdges(tri, false);
  int matched01 = 0, dangling01 = 0;
  for (int i = 0; i < tri->numSilEdges; i++) {
    const silEdge_t& e = tri->silEdges[i];
    const bool is01 = (e.vert1 == 0 && e.vert2 == 1) || (e.vert1 == 1 && e.vert2 == 0);
    if (is01) {
      (e.tri2 == 3 ? dangling01 : matched01)++;
    }
  }
  EXPECT_EQ(matched01, 1);
  EXPECT_EQ(dangling01, 1);
  R_FreeStaticTriSurfImmediate(tri);
}

// The edge rule step by step over a plain list: each directed edge takes the newest edge made the
// other way that has no second triangle yet, or else is made; then the list in (tri1, tri2) order,
// equal pairs as made.
std::vector<silEdge_t> EdgesByTheRule(const triSurface_t* tri) {
  const int numTris = tri->numIndexes / 3;
  std::vector<silEdge_t> made;
  for (int t = 0; t < numTris; t++) {
    for (int k = 0; k < 3; k++) {
      const uint16_t p = tri->silIndexes[3 * t + k], q = tri->silIndexes[3 * t + (k + 1) % 3];
      if (p == q) continue;
      bool matched = false;
      for (size_t e = made.size(); e-- > 0 && !matched;) {
        if (made[e].vert1 == q && made[e].vert2 == p && made[e].tri2 == numTris) {
          made[e].tri2 = static_cast<uint16_t>(t);
          matched = true;
        }
      }
      if (!matched) made.push_back({static_cast<uint16_t>(t), static_cast<uint16_t>(numTris), p, q});
    }
  }
  std::stable_sort(made.begin(), made.end(), [](const silEdge_t& a, const silEdge_t& b) {
    return a.tri1 != b.tri1 ? a.tri1 < b.tri1 : a.tri2 < b.tri2;
  });
  return made;
}

// Triangles drawn at random from a few positions: duplicated, tripled and many-times shared
// edges in both directions, degenerate corners, and vertexes on more edges than usual.
TEST_F(TriSurfTest, SilhouetteEdgesFollowTheRuleOnTangledSurfaces) {
  uint32_t seed = 99;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (const int positions : {3, 5, 9, 40}) {
    for (const int numTris : {1, 7, 60, 400}) {
      std::vector<testVert_t> verts;
      for (int v = 0; v < positions; v++) {
        verts.push_back({static_cast<float>(v % 7), static_cast<float>(v / 7), 0.0f, 0.0f, 0.0f});
      }
      std::vector<uint16_t> indexes;
      for (int i = 0; i < 3 * numTris; i++) indexes.push_back(static_cast<uint16_t>(next() % positions));
      triSurface_t* tri = MakeSurface(verts, indexes);
      R_CreateSilIndexes(tri);
      const std::vector<silEdge_t> want = EdgesByTheRule(tri);
      for (const bool doubled : {false, true}) {
        R_IdentifySilEdges(tri, doubled);
        ASSERT_EQ(tri->numSilEdges, static_cast<int>(want.size())) << positions << " " << numTris;
        bool open = false;
        for (size_t i = 0; i < want.size(); i++) {
          const silEdge_t& e = tri->silEdges[i];
          const int scale = doubled ? 2 : 1;
          EXPECT_TRUE(e.tri1 == want[i].tri1 && e.tri2 == want[i].tri2 && e.vert1 == want[i].vert1 * scale &&
                      e.vert2 == want[i].vert2 * scale)
              << positions << " " << numTris << " edge " << i;
          open |= want[i].tri2 == numTris;
        }
        EXPECT_EQ(tri->closedHull, !open) << positions << " " << numTris;
      }
      R_FreeStaticTriSurfImmediate(tri);
    }
  }
}

TEST_F(TriSurfTest, DegenerateSilhouetteTrianglesAreDropped) {
  // The second triangle's corners 1 and 3 weld: it goes; the third stays.
  triSurface_t* tri = MakeSurface({{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {1, 0, 0, 1, 1}, {1, 1, 0, 0, 0}},
                                  {0, 1, 2, 1, 3, 2, 1, 4, 2});
  R_CreateSilIndexes(tri);
  R_DropDegenerateSilTriangles(tri);
  EXPECT_EQ(Indexes(tri), (std::vector<uint16_t>{0, 1, 2, 1, 4, 2}));
  EXPECT_EQ(SilIndexes(tri), (std::vector<uint16_t>{0, 1, 2, 1, 4, 2}));
  R_FreeStaticTriSurfImmediate(tri);
}

TEST_F(TriSurfTest, AMirroredSeamCopiesTheSharedVertexes) {
  // A quad whose second triangle's texture runs the other way across the diagonal 1-2.
  triSurface_t* tri =
      MakeSurface({{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}, {1, 1, 0, 0, 0}}, {0, 1, 2, 2, 1, 3});
  R_DuplicateMirroredVertexes(tri);
  ASSERT_EQ(tri->numMirroredVerts, 2);
  EXPECT_EQ(tri->numVerts, 6);
  EXPECT_GE(tri->vertsCapacity, 6);
  EXPECT_EQ(tri->mirroredVerts[0], 1);
  EXPECT_EQ(tri->mirroredVerts[1], 2);
  EXPECT_EQ(Indexes(tri), (std::vector<uint16_t>{0, 1, 2, 5, 4, 3}));
  EXPECT_EQ(tri->verts[4].position, tri->verts[1].position);
  R_FreeStaticTriSurfImmediate(tri);

  // No seam: nothing changes.
  triSurface_t* plain =
      MakeSurface({{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}, {1, 1, 0, 1, 1}}, {0, 1, 2, 2, 1, 3});
  R_DuplicateMirroredVertexes(plain);
  EXPECT_EQ(plain->numMirroredVerts, 0);
  EXPECT_EQ(plain->mirroredVerts, nullptr);
  EXPECT_EQ(plain->numVerts, 4);
  R_FreeStaticTriSurfImmediate(plain);
}

TEST_F(TriSurfTest, DominantTrianglesPickTheLargestAndScaleByIt) {
  // Vertex 3 is used by no triangle; triangle 1 (0, 4, 5) is degenerate and larger ones win for 0.
  triSurface_t* tri = MakeSurface({{0, 0, 0, 0, 0}, {2, 0, 0, 1, 0}, {0, 2, 0, 0, 1}, {9, 9, 9, 0, 0},
                                   {1, 0, 0, 0, 0}, {2, 0, 0, 0, 0}},
                                  {0, 1, 2, 0, 4, 5});
  R_DeriveDominantTris(tri);
  ASSERT_NE(tri->dominantTris, nullptr);
  const dominantTri_t& d0 = tri->dominantTris[0];
  EXPECT_EQ(d0.vert2, 1);
  EXPECT_EQ(d0.vert3, 2);
  EXPECT_FLOAT_EQ(d0.normalizationScale[2], 1.0f / 4.0f);
  EXPECT_FLOAT_EQ(d0.normalizationScale[1], 1.0f);
  EXPECT_FLOAT_EQ(d0.normalizationScale[0], 1.0f / 2.0f);
  // Corner 1 of triangle 0: the corners that follow are 2 then 0.
  EXPECT_EQ(tri->dominantTris[1].vert2, 2);
  EXPECT_EQ(tri->dominantTris[1].vert3, 0);
  const dominantTri_t& unused = tri->dominantTris[3];
  EXPECT_EQ(unused.vert2, 0);
  EXPECT_EQ(unused.vert3, 0);
  EXPECT_EQ(unused.normalizationScale[2], 0.0f);
  // Vertex 4 only has the zero-area triangle.
  EXPECT_FLOAT_EQ(tri->dominantTris[4].normalizationScale[2], 1.0f / 0.001f);
  R_FreeStaticTriSurfImmediate(tri);
}

TEST_F(TriSurfTest, DeformInfoTakesTheArraysAndLeavesNoTemporaryVertexes) {
  triSurface_t* cube = MakeCube();
  deformInfo_t info{};
  R_BuildDeformInfo(&info, cube->numVerts, cube->verts, cube->numIndexes, cube->indexes, true);
  EXPECT_EQ(info.numSourceVerts, 8);
  EXPECT_EQ(info.numIndexes, 36);
  EXPECT_EQ(info.numSilEdges, 18);
  ASSERT_NE(info.silEdges, nullptr);
  EXPECT_EQ(info.silEdges[0].vert1 % 2, 0);
  EXPECT_NE(info.dominantTris, nullptr);
  EXPECT_NE(info.indexes, cube->indexes);
  R_FreeDeformInfo(&info);
  EXPECT_EQ(info.indexes, nullptr);

  deformInfo_t mirrored{};
  R_BuildDeformInfoMirrored(&mirrored, cube->numVerts, cube->verts, cube->numIndexes, cube->indexes, false);
  EXPECT_EQ(mirrored.numSilEdges, 0);
  EXPECT_EQ(mirrored.silEdges, nullptr);
  EXPECT_EQ(mirrored.dominantTris, nullptr);
  EXPECT_EQ(mirrored.numOutputVerts, mirrored.numSourceVerts + mirrored.numMirroredVerts);
  R_FreeDeformInfo(&mirrored);
  R_FreeStaticTriSurfImmediate(cube);
  // Nothing is left in the vertex pool: its base block is empty and goes back.
  R_PurgeTriSurfData(nullptr);
  EXPECT_EQ(R_TriSurfVertexPoolMemory(), 0);
}
