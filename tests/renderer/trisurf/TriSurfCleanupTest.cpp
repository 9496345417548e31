// Surface finishing: index checks, degenerate removal, the bounds tree and its walk, triangle order.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <tuple>

#include "renderer/Material.h"
#include "renderer/backend/DrawView.h"
#include "renderer/frontend/BoundsTreeCull.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/trisurf/TriSurfCleanup.h"
#include "renderer/trisurf/TriSurfSilhouette.h"
#include "tests/renderer/trisurf/TriSurfTestSupport.h"
#include "tests/support/TestMaterial.h"

namespace {

// numTris separate triangles in a row along x, each in its own unit cell.
triSurface_t* Strip(int numTris) {
  // Triangle t owns vertexes 3t to 3t + 2 and shares none, so numVerts and numIndexes are both 3 *
  // numTris. The count must keep the last vertex number within 16 bits.
  std::vector<testVert_t> verts;
  std::vector<uint16_t> indexes;
  for (int t = 0; t < numTris; t++) {
    // Cells are two units apart and triangles one unit wide: triangle 0 spans x 0 to 1, triangle 1
    // spans 2 to 3. The gap lets a box or plane separate neighbours.
    const float x = static_cast<float>(t * 2);
    verts.push_back({x, 0, 0, 0, 0});
    verts.push_back({x + 1, 0, 0, 1, 0});
    verts.push_back({x, 1, 0, 0, 1});
    for (int k = 0; k < 3; k++) indexes.push_back(static_cast<uint16_t>(t * 3 + k));
  }
  return MakeSurface(verts, indexes);
}

// side x side separate triangles on a square grid in z = 0.
triSurface_t* Grid(int side) {
  std::vector<testVert_t> verts;
  std::vector<uint16_t> indexes;
  // Rows are the outer loop, so before a tree is built a row's triangles are consecutive in index
  // order. Grid(40) gives 1600 triangles and 4800 indexes.
  for (int j = 0; j < side; j++) {
    for (int i = 0; i < side; i++) {
      const float x = static_cast<float>(i * 2), y = static_cast<float>(j * 2);
      // Must be read before the three pushes below, while size() is still the number of this
      // triangle's first vertex.
      const uint16_t first = static_cast<uint16_t>(verts.size());
      verts.push_back({x, y, 0, 0, 0});
      verts.push_back({x + 1, y, 0, 1, 0});
      verts.push_back({x, y + 1, 0, 0, 1});
      indexes.insert(indexes.end(), {first, static_cast<uint16_t>(first + 1), static_cast<uint16_t>(first + 2)});
    }
  }
  return MakeSurface(verts, indexes);
}

// Triangles as rotated-to-smallest-first tuples: the set an order change must keep.
std::multiset<std::tuple<int, int, int>> Triangles(const std::vector<uint16_t>& idx) {
  // A multiset also counts repeats, so a triangle lost or listed twice shows up as a difference.
  std::multiset<std::tuple<int, int, int>> out;
  for (size_t i = 0; i + 2 < idx.size(); i += 3) {
    int c[3] = {idx[i], idx[i + 1], idx[i + 2]};
    const int r = static_cast<int>(std::min_element(c, c + 3) - c);
    // Rotation keeps the winding: {2, 0, 1} becomes (0, 1, 2), while the reversed {2, 1, 0}
    // becomes (0, 2, 1) and compares as another triangle.
    out.insert({c[r], c[(r + 1) % 3], c[(r + 2) % 3]});
  }
  return out;
}

// Material with chosen flags and stage counts, handed to R_CleanupTriangles to steer what it
// keeps. The remaining behaviour comes from kyTestMaterial.
struct FlaggedMaterial : kyTestMaterial {
  FlaggedMaterial(int flags, int stages, int ambient) : kyTestMaterial("flagged"), flags(flags), stages(stages), ambient(ambient) {}
  int GetMaterialFlags() const override { return flags; }
  int GetNumStages() const override { return stages; }
  int GetNumAmbientStages() const override { return ambient; }
  int flags, stages, ambient;
};

}  // namespace

TEST_F(TriSurfTest, TheMaterialDecidesWhetherEdgesAndFacePlanesStay) {
  struct Case {
    int flags, stages, ambient;
    bool edges, planes;
  } cases[] = {
      {0, 1, 1, true, true},
      {MF_NOSHADOWS, 2, 1, false, false},
      {MF_NOSHADOWS | MF_FORCESHADOWS, 1, 1, true, true},
      {MF_NOSELFSHADOW, 2, 1, true, true},
  };
  // Each row gets a fresh cube, because cleanup changes the surface in place.
  for (const Case& c : cases) {
    FlaggedMaterial material(c.flags, c.stages, c.ambient);
    triSurface_t* cube = MakeCube();
    R_CleanupTriangles(cube, &material, true, 1, false, false);
    // Count and pointer are checked separately: a surface without edges must have a zero count and
    // no array, so that neither outlives the other.
    EXPECT_EQ(cube->numSilEdges != 0, c.edges) << c.flags;
    EXPECT_EQ(cube->silEdges != nullptr, c.edges) << c.flags;
    EXPECT_EQ(cube->facePlanes != nullptr, c.planes) << c.flags;
    EXPECT_EQ(cube->facePlanesValid, c.planes) << c.flags;
    R_FreeStaticTriSurfImmediate(cube);
  }
}

// Each row puts false counts on a real surface and names the error it must raise. An empty string
// means the check passes.
TEST_F(TriSurfTest, RangeCheckReportsBadCountsAndIndexes) {
  struct Case {
    int numVerts, numIndexes;
    uint16_t lastIndex;
    const char* error;
  } cases[] = {
      {3, -3, 0, "R_RangeCheckIndexes: numIndexes < 0"},
      {-1, 3, 0, "R_RangeCheckIndexes: numVerts < 0"},
      {3, 4, 0, "R_RangeCheckIndexes: numIndexes % 3"},
      {5, 3, 5, "R_RangeCheckIndexes: index out of range"},
      {5, 3, 4, ""},
  };
  for (const Case& c : cases) {
    // The real arrays hold five vertexes and four indexes, so even the row claiming four indexes
    // reads inside them.
    triSurface_t* tri = MakeSurface({{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {2, 2, 0, 0, 0}},
                                    {0, 1, 2, 0});
    // Index 2 is the last one the three-index rows look at. With five vertexes the valid numbers
    // are 0 to 4, so 5 fails and 4 passes.
    tri->indexes[2] = c.lastIndex;
    tri->numVerts = c.numVerts;
    tri->numIndexes = c.numIndexes;
    EXPECT_EQ(ErrorOf([&] { R_RangeCheckIndexes(tri); }), c.error);
    // The count was falsified above, so the surface is freed with zero indexes instead of -3 or 4.
    tri->numIndexes = 0;
    R_FreeStaticTriSurfImmediate(tri);
  }
  // More vertexes than indexes only warns.
  ASSERT_FALSE(Warnings().empty());
  // The last row has 5 vertexes and 3 indexes, passes without an error and leaves this as the
  // newest warning.
  EXPECT_EQ(Warnings().back(), "R_RangeCheckIndexes: tri->numVerts > tri->numIndexes");
}

TEST_F(TriSurfTest, CleanupDropsTrianglesThatWeldDegenerate) {
  // Triangle 1 has corners 1 and 3 at one position; triangle 0 stays.
  triSurface_t* tri =
      MakeSurface({{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}, {1, 0, 0, 5, 5}}, {0, 1, 2, 1, 3, 2});
  tri->deriveNormals = true;
  R_CleanupTriangles(tri, nullptr, true, 1, false, false);
  EXPECT_EQ(tri->numIndexes, 3);
  // Compared as a set of triangles because cleanup may rotate or reorder what it keeps.
  EXPECT_EQ(Triangles(Indexes(tri)), Triangles({0, 1, 2}));
  // The welded indexes serve only during cleanup. The edges counted below remain after they are
  // gone.
  EXPECT_EQ(tri->silIndexes, nullptr);
  EXPECT_TRUE(tri->tangentsValid);
  EXPECT_TRUE(tri->facePlanesValid);
  // The one triangle left has three edges and no neighbour, so each edge is unmatched and the hull
  // counts as open.
  EXPECT_EQ(tri->numSilEdges, 3);
  EXPECT_FALSE(tri->closedHull);
  EXPECT_EQ(tri->bounds[1], kyVec3(1, 1, 0));
  R_FreeStaticTriSurfImmediate(tri);

  // Nothing but such triangles: nothing left.
  triSurface_t* only = MakeSurface({{0, 0, 0, 0, 0}, {0, 0, 0, 1, 0}, {0, 1, 0, 0, 1}}, {0, 1, 2});
  // Corners 0 and 1 differ only in texture coordinates, so they weld and the sole triangle
  // collapses. Cleanup must come through with zero indexes, and the surface must still be
  // freeable.
  R_CleanupTriangles(only, nullptr, true, 2, true, false);
  EXPECT_EQ(only->numIndexes, 0);
  R_FreeStaticTriSurfImmediate(only);
}

TEST_F(TriSurfTest, CleanupOfAClosedMeshKeepsEveryTriangle) {
  triSurface_t* cube = MakeCube();
  // Taken before cleanup, which rewrites the index array in place.
  const auto before = Triangles(Indexes(cube));
  R_CleanupTriangles(cube, nullptr, true, 2, false, false);
  // Mirrored copies stand for the vertexes they copy.
  std::vector<uint16_t> after = Indexes(cube);
  for (uint16_t& i : after) {
    // The cube starts with 8 vertexes and copies are appended behind them, so index 8 + n maps
    // back to mirroredVerts[n]; index 9, for example, becomes mirroredVerts[1].
    if (i >= 8) i = static_cast<uint16_t>(cube->mirroredVerts[i - 8]);
  }
  EXPECT_EQ(Triangles(after), before);
  EXPECT_TRUE(cube->closedHull);
  // Twelve triangles have 36 sides, and in a closed mesh two sides make one edge, hence 18. Each
  // triangle also has one face plane.
  EXPECT_EQ(cube->numSilEdges, 18);
  EXPECT_EQ(cube->numFacePlanes, 12);
  R_FreeStaticTriSurfImmediate(cube);
}

TEST_F(TriSurfTest, BoundsTreesAreBuiltOnlyPastNineHundredIndexes) {
  // 300 triangles make exactly 900 indexes, the largest count that still gets no tree. The next
  // surface has 903.
  triSurface_t* small = Strip(300);
  R_BuildBoundsTree(small);
  EXPECT_EQ(small->boundsNodes, nullptr);
  R_FreeStaticTriSurfImmediate(small);

  triSurface_t* tri = Strip(301);
  // Kept as a set of triangles, since building the tree may reorder the index array.
  const auto before = Triangles(Indexes(tri));
  R_BuildBoundsTree(tri);
  ASSERT_NE(tri->boundsNodes, nullptr);
  const triBoundsNode_t& root = tri->boundsNodes[0];
  EXPECT_EQ(root.firstIndex, 0);
  // Ranges are half open: the end is one past the last index or vertex. With separate triangles
  // both ends are 3 * 301 = 903.
  EXPECT_EQ(root.endIndex, 903);
  EXPECT_EQ(root.firstVertex, 0);
  EXPECT_EQ(root.endVertex, 903);
  EXPECT_EQ(Triangles(Indexes(tri)), before);
  // Every node's recorded vertex range and bounds hold its triangles.
  for (int n = 0; n < tri->numBoundsNodes; n++) {
    const triBoundsNode_t& node = tri->boundsNodes[n];
    for (int i = node.firstIndex; i < node.endIndex; i++) {
      EXPECT_GE(tri->indexes[i], node.firstVertex);
      EXPECT_LT(tri->indexes[i], node.endVertex);
      const kyVec3& p = tri->verts[tri->indexes[i]].position;
      // Testing x is enough to tell nodes apart, as the strip's triangles differ only along that
      // axis.
      EXPECT_TRUE(p.x >= node.bounds[0].x && p.x <= node.bounds[1].x) << n;
    }
    // A negative child0 marks a leaf. The children of an inner node split its index range with no
    // gap or overlap: child0 begins where the node does, child1 starts where child0 ends, and
    // child1 ends with the node.
    if (node.child0 >= 0) {
      EXPECT_EQ(tri->boundsNodes[node.child0].firstIndex, node.firstIndex);
      EXPECT_EQ(tri->boundsNodes[node.child1].endIndex, node.endIndex);
      EXPECT_EQ(tri->boundsNodes[node.child0].endIndex, tri->boundsNodes[node.child1].firstIndex);
    }
  }
  R_FreeStaticTriSurfImmediate(tri);
}

TEST_F(TriSurfTest, TheBoundsWalkReturnsTheRangesTheQueryTouches) {
  triSurface_t* tri = Strip(1000);
  R_BuildBoundsTree(tri);
  ASSERT_GT(tri->numBoundsNodes, 1);
  // Results come in quadruples of first index, end index, first vertex and end vertex, so 64 ints
  // hold 16 ranges. The return value counts ints, not ranges.
  int out[64];
  // Everything: one quadruple of the whole surface and the tree's vertex range.
  kyBounds all(kyVec3(-1, -1, -1), kyVec3(3000, 2, 1));
  // The box encloses the strip, whose x runs from 0 to 1999, so the answer must be one range
  // rather than one for each leaf.
  ASSERT_EQ(R_BoundsTreeIndexesInBounds(out, 64, all, tri), 4);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 3000);
  EXPECT_EQ(out[2], tri->boundsNodes[0].firstVertex);
  EXPECT_EQ(out[3], tri->boundsNodes[0].endVertex);
  // Far away: nothing.
  EXPECT_EQ(R_BoundsTreeIndexesInBounds(out, 64, kyBounds(kyVec3(5000, 0, 0), kyVec3(5001, 1, 1)), tri), 0);
  // Around one triangle: a range that holds it and not the whole surface.
  const kyBounds one(kyVec3(100, 0, 0), kyVec3(101, 1, 0));
  const int n = R_BoundsTreeIndexesInBounds(out, 64, one, tri);
  ASSERT_EQ(n, 4);
  EXPECT_LT(out[1] - out[0], 3000);
  bool found = false;
  // The triangle is looked up by position because the tree may have moved it away from index 150.
  // The exact comparison works since 100 is stored in a float without rounding.
  for (int i = out[0]; i < out[1]; i++) found |= tri->verts[tri->indexes[i]].position.x == 100.0f;
  EXPECT_TRUE(found);
  R_FreeStaticTriSurfImmediate(tri);

  // A row across a grid touches leaves that are apart in index order; without room for them
  // all, the answer is the whole surface.
  triSurface_t* grid = Grid(40);
  R_BuildBoundsTree(grid);
  // Only the first row is touched: it spans y 0 to 1 and the next begins at y = 2. In x the box
  // covers all 40 columns.
  const kyBounds row(kyVec3(-1, 0, 0), kyVec3(100, 1, 0));
  EXPECT_GT(R_BoundsTreeIndexesInBounds(out, 64, row, grid), 4);
  ASSERT_EQ(R_BoundsTreeIndexesInBounds(out, 4, row, grid), 4);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], grid->numIndexes);
  EXPECT_EQ(out[3], grid->numVerts);
  R_FreeStaticTriSurfImmediate(grid);

  triSurface_t* noTree = Strip(2);
  // The box lies near x = 100 while this strip ends at x = 3. Without a tree there is nothing to
  // test against, so the whole surface is returned.
  ASSERT_EQ(R_BoundsTreeIndexesInBounds(out, 64, one, noTree), 4);
  EXPECT_EQ(out[1], 6);
  EXPECT_EQ(out[3], 6);
  R_FreeStaticTriSurfImmediate(noTree);
}

TEST_F(TriSurfTest, IndexOrderKeepsTrianglesAndWindingsAndNeverMissesMore) {
  // The first three indexes miss and the repeats hit.
  EXPECT_EQ(R_CountCacheMisses(6, std::vector<uint16_t>{0, 1, 2, 0, 1, 2}.data()), 3);
  std::vector<uint16_t> distinct;
  for (int i = 0; i < 25; i++) distinct.push_back(static_cast<uint16_t>(i));
  distinct.push_back(0);
  // Index 0 misses again after 24 other vertexes, so it has already left the simulated cache.
  EXPECT_EQ(R_CountCacheMisses(26, distinct.data()), 26);

  // A 12 x 12 grid of quads listed in a scattered order.
  std::vector<uint16_t> grid;
  for (int k = 0; k < 144; k++) {
    // 53 and 144 have no common factor, so each quad appears exactly once. For k = 1, q is 53,
    // giving x = 5 and y = 4.
    const int q = (k * 53) % 144, x = q % 12, y = q / 12;
    // Twelve quads need 13 vertexes per row. The quad at (5, 4) gets a = 57, b = 58, c = 70 and d
    // = 71.
    const uint16_t a = static_cast<uint16_t>(y * 13 + x), b = static_cast<uint16_t>(a + 1);
    const uint16_t c = static_cast<uint16_t>(a + 13), d = static_cast<uint16_t>(c + 1);
    grid.insert(grid.end(), {a, b, c, c, b, d});
  }
  std::vector<uint16_t> ordered = grid;
  R_OptimizeIndexOrder(static_cast<int>(ordered.size()), ordered.data());
  EXPECT_EQ(Triangles(ordered), Triangles(grid));
  EXPECT_LT(R_CountCacheMisses(static_cast<int>(ordered.size()), ordered.data()),
            R_CountCacheMisses(static_cast<int>(grid.size()), grid.data()));
  std::vector<uint16_t> again = ordered;
  // Running the second function on an already ordered list may change it but must not add misses.
  R_OrderIndexes(static_cast<int>(again.size()), again.data());
  EXPECT_LE(R_CountCacheMisses(static_cast<int>(again.size()), again.data()),
            R_CountCacheMisses(static_cast<int>(ordered.size()), ordered.data()));

  std::vector<uint16_t> single = {2, 0, 1};
  R_OptimizeIndexOrder(3, single.data());
  // Compared exactly, so even the rotation of a lone triangle must stay.
  EXPECT_EQ(single, (std::vector<uint16_t>{2, 0, 1}));

  // With the variable off, both functions must leave the list untouched, index for index.
  r_orderIndexes.SetBool(false);
  std::vector<uint16_t> untouched = grid;
  R_OptimizeIndexOrder(static_cast<int>(untouched.size()), untouched.data());
  R_OrderIndexes(static_cast<int>(untouched.size()), untouched.data());
  EXPECT_EQ(untouched, grid);
  r_orderIndexes.SetBool(true);
}

TEST_F(TriSurfTest, DuplicatedTrianglesAreRemovedInAnyRotation) {
  triSurface_t* tri = MakeSurface({{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}},
                                  {0, 1, 2, 1, 2, 0, 2, 1, 0});
  // Duplicate removal needs these to exist first. All positions differ here, so they equal the
  // plain indexes.
  R_CreateSilIndexes(tri);
  // Empties the log so that the comparison below sees only the removal message.
  kyTestEnv::common.Clear();
  R_RemoveDuplicatedTriangles(tri);
  // The reversed winding is another triangle.
  EXPECT_EQ(Indexes(tri), (std::vector<uint16_t>{0, 1, 2, 2, 1, 0}));
  EXPECT_EQ(kyTestEnv::common.printed, "removed 1 duplicated triangles\n");
  R_FreeStaticTriSurfImmediate(tri);
}

TEST_F(TriSurfTest, TheCullWalkGivesTheRangesAViewMaySee) {
  cvars->Use(r_useCulling);
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  viewDef_t view;
  view.numFrustumPlanes = 2;
  // A point is outside when a plane gives it a positive distance. For slab(1000, 1100), x = 1050
  // gives -50 on both planes and is inside, while x = 1200 gives 100 on the first and is outside.
  auto slab = [&](float from, float to) {
    view.frustum[0] = kyPlane(1, 0, 0, -to);    // outside beyond x = to
    view.frustum[1] = kyPlane(-1, 0, 0, from);  // outside before x = from
  };
  int out[64];
  triSurface_t* tri = Strip(1000);  // x from 0 to 2000
  R_BuildBoundsTree(tri);
  ASSERT_GT(tri->numBoundsNodes, 1);
  slab(-10, 3000);
  // This walk returns pairs of first and end index, without vertex ranges, so a single range is a
  // count of 2.
  ASSERT_EQ(R_BoundsTreeCullIndexes(out, 64, identity, &view, tri), 2);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 3000);
  slab(-200, -100);
  EXPECT_EQ(R_BoundsTreeCullIndexes(out, 64, identity, &view, tri), 0);
  // A slab in the middle: ranges that hold every triangle inside it, short of the whole.
  slab(1000, 1100);
  const int n = R_BoundsTreeCullIndexes(out, 64, identity, &view, tri);
  ASSERT_GE(n, 2);
  int covered = 0;
  for (int r = 0; r < n; r += 2) covered += out[r + 1] - out[r];
  EXPECT_LT(covered, 3000);
  for (int i = 0; i < tri->numIndexes; i++) {
    const float x = tri->verts[tri->indexes[i]].position.x;
    // Vertexes lie at whole x values, so this skips those exactly on the planes and checks 1001 to
    // 1099.
    if (x < 1000.5f || x > 1099.5f) continue;
    bool inRange = false;
    // The walk may return several pairs; being in one of them is enough.
    for (int r = 0; r < n; r += 2) inRange |= i >= out[r] && i < out[r + 1];
    ASSERT_TRUE(inRange) << i;
  }
  R_FreeStaticTriSurfImmediate(tri);

  // A row across a grid is seen in leaves apart in index order: with room for one pair only, the
  // answer is the whole surface.
  triSurface_t* grid = Grid(40);
  R_BuildBoundsTree(grid);
  // The planes keep y from 0.5 to 1.5, which cuts through the first row and ends before the second
  // at y = 2.
  view.frustum[0] = kyPlane(0, 1, 0, -1.5f);
  view.frustum[1] = kyPlane(0, -1, 0, 0.5f);
  EXPECT_GT(R_BoundsTreeCullIndexes(out, 64, identity, &view, grid), 2);
  ASSERT_EQ(R_BoundsTreeCullIndexes(out, 2, identity, &view, grid), 2);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], grid->numIndexes);
  R_FreeStaticTriSurfImmediate(grid);

  triSurface_t* noTree = Strip(2);
  slab(-200, -100);
  // The slab misses the strip entirely, yet without a tree all 6 indexes are returned: the walk
  // itself rejects nothing here.
  ASSERT_EQ(R_BoundsTreeCullIndexes(out, 64, identity, &view, noTree), 2);
  EXPECT_EQ(out[1], 6);
  R_FreeStaticTriSurfImmediate(noTree);
}
