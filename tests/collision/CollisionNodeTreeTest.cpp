// The node tree of models built from polygon soups and the finishing passes: where references
// land, what a subdivided tree still reaches, edge normals and internal edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "collision/CollisionModelManagerLocal.h"
#include "collision/CollisionQuery.h"
#include "corelib/geometry/TraceModel.h"
#include "corelib/geometry/Winding.h"
#include "tests/collision/CollisionSoup.h"
#include "tests/collision/CollisionTestSupport.h"

namespace {

using Triangle = std::vector<kyVec3>;
const auto HeightField = CollisionHeightField;

// Fixture for the tree tests. The thread is registered after the manager starts, and teardown runs
// the other way round: models first, then the thread, then the manager.
class CollisionNodeTree : public ::testing::Test {
protected:
  void SetUp() override {
    manager.Init();
    manager.RegisterThread();
  }
  void TearDown() override {
    manager.PurgeModels();
    manager.UnregisterThread();
    manager.Shutdown();
  }
  // Starts a new visiting pass on the main cache. Tree walks stamp what they have handled with the
  // current count and skip it when they meet it again, so without a new count a second walk would
  // skip everything the first one touched.
  void Pass() { manager.NextCheckCount(manager.GetMainQuery()->checkCache); }

  kyCollisionTestEnv decls;
  kyCollisionModelManagerLocal manager;
};

// Walks the tree with the node's bounds and checks each split and each leaf's references.
void CheckSubtree(const kyCollisionModelLocal& model, const collisionNode_t* node, kyBounds bounds,
                  std::vector<const collisionNode_t*>& path) {
  // The path holds the nodes from the root down to the current one and is popped again at the end,
  // so both children see the same ancestors.
  path.push_back(node);
  if (node->planeType == -1) {
    for (int p = 0; p < model.numPolygons; p++) {
      const kyBoundsShort& b = model.polygons[p].bounds;
      bool touches = true;
      // Stops one short of the end, because the last entry is the leaf itself and has no split.
      for (size_t k = 0; k + 1 < path.size(); k++) {
        const collisionNode_t* n = path[k];
        const int a = n->planeType;
        const bool first = path[k + 1] == n->children[0];
        // Child 0 is touched when the polygon starts at or above the split or reaches beyond it,
        // child 1 only when it starts below. With a split at 100, a polygon from 50 to 100 belongs
        // to child 1 alone and one from 100 to 150 to child 0 alone. A polygon lying flat at 100
        // goes to child 0.
        if (first ? !(b.b[0][a] >= n->planeDist || n->planeDist < b.b[1][a]) : !(b.b[0][a] < n->planeDist)) {
          touches = false;
        }
      }
      if (!touches) continue;
      bool found = false;
      for (const collisionNode_t* n : path) {
        // Any node on the way down may hold the reference, since a polygon that crosses a split is
        // kept at that split and not copied into both children.
        for (const collisionRef_t* ref = n->polygons; ref; ref = ref->next) found |= ref->index == p;
      }
      EXPECT_TRUE(found) << "polygon " << p << " is not reachable from a leaf it touches";
    }
  } else {
    const int a = node->planeType;
    // A split has to leave more than 128 units on both sides, so a node of 256 units or less along
    // an axis cannot be split there.
    EXPECT_GT(node->planeDist - bounds[0][a], 128.0f);
    EXPECT_GT(bounds[1][a] - node->planeDist, 128.0f);
    kyBounds above = bounds, below = bounds;
    above[0][a] = node->planeDist;
    below[1][a] = node->planeDist;
    EXPECT_EQ(node->children[0]->parent, node);
    CheckSubtree(model, node->children[0], above, path);
    CheckSubtree(model, node->children[1], below, path);
  }
  path.pop_back();
}

TEST_F(CollisionNodeTree, EverySplitKeepsItsPolygonsReachable) {
  CollisionSoup soup(manager, 400, 1200);
  for (const Triangle& t : HeightField(16)) soup.Add(t);
  manager.BuildNodeTree(soup.model, soup.model->node);
  // Needed before the walk: with an unsplit root the only leaf would trivially hold every polygon
  // and the checks would prove nothing.
  ASSERT_NE(soup.model->node->planeType, -1);
  EXPECT_GT(soup.model->numNodes, 2);
  kyBounds bounds;
  manager.ComputeModelBounds(soup.model, bounds, soup.model->node);
  EXPECT_EQ(bounds[0], kyVec3(0, 0, 0));
  EXPECT_EQ(bounds[1], kyVec3(1024, 1024, 32));
  std::vector<const collisionNode_t*> path;
  CheckSubtree(*soup.model, soup.model->node, bounds, path);
  EXPECT_EQ(manager.TreeContents(soup.model, soup.model->node), 1);
}

TEST_F(CollisionNodeTree, SmallOrSparseNodesStayLeaves) {
  struct Case {
    const char* what;
    // Each case breaks one condition. In the first the width of 200 cannot leave more than 128 on
    // both sides. The second has the width but only two polygons. In the third the inner polygon
    // borders are 100, 120, 880 and 900, each at most 120 from an end of the 0 to 1000 range, so
    // no border is far enough in to split at.
    std::vector<std::vector<float>> floors;  // x0 y0 x1 y1
  } cases[] = {
      {"three polygons in 200 units", {{0, 0, 60, 60}, {70, 0, 130, 60}, {140, 0, 200, 60}}},
      {"two polygons across 1000 units", {{0, 0, 60, 60}, {940, 0, 1000, 60}}},
      {"polygons only near the borders", {{0, 0, 100, 60}, {0, 0, 120, 60}, {880, 0, 1000, 60}, {900, 0, 1000, 60}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CollisionSoup soup(manager);
    for (const auto& f : c.floors) soup.Floor(f[0], f[1], f[2], f[3], 0);
    manager.BuildNodeTree(soup.model, soup.model->node);
    EXPECT_EQ(soup.model->node->planeType, -1);
  }
}

TEST_F(CollisionNodeTree, APolygonStartingAtTheSplitGoesAboveOnly) {
  CollisionSoup soup(manager);
  collisionNode_t* root = soup.model->node;
  root->polygons = nullptr;
  for (int i = 0; i < 2; i++) {
    root->children[i] = manager.AllocNode(soup.model, 8);
    root->children[i]->planeType = -1;
    root->children[i]->parent = root;
  }
  root->planeType = 0;
  root->planeDist = 100;
  const int starting = soup.Floor(100, 0, 150, 50, 0);
  const int ending = soup.Floor(50, 0, 100, 50, 0);
  const int across = soup.Floor(50, 100, 150, 150, 0);
  // Adding a floor to the soup also references it from the root. The list is emptied so that only
  // the references placed by InsertPolygonRef are looked at.
  root->polygons = nullptr;
  for (int p : {starting, ending, across}) manager.InsertPolygonRef(soup.model, root, nullptr, p);
  const auto holds = [](const collisionNode_t* n, int p) {
    for (const collisionRef_t* ref = n->polygons; ref; ref = ref->next) {
      if (ref->index == p) return true;
    }
    return false;
  };
  EXPECT_TRUE(holds(root->children[0], starting));
  EXPECT_FALSE(holds(root->children[1], starting));
  EXPECT_TRUE(holds(root->children[1], ending));
  EXPECT_FALSE(holds(root->children[0], ending));
  // Leaves cross no further planes, so a straddling polygon stays at the split.
  EXPECT_TRUE(holds(root, across));
}

// The same sweeps against a flat soup and against the soup with its tree agree exactly.
TEST_F(CollisionNodeTree, SweepsThroughTheTreeMatchTheFlatModel) {
  CollisionSoup flat(manager, 400, 1200), tree(manager, 400, 1200);
  for (const Triangle& t : HeightField(16)) {
    flat.Add(t);
    tree.Add(t);
  }
  manager.BuildNodeTree(tree.model, tree.model->node);
  const kyTraceModel box = BoxTrm(kyVec3(-16, -16, 0), kyVec3(16, 16, 72));
  // A fixed seed repeats the same sweeps in each run, so a failing index can be looked into. Odd
  // sweeps use the box and even ones a point.
  std::mt19937 random(48);
  std::uniform_real_distribution<float> xy(-100, 1124), z(-20, 150);
  int hits = 0;
  for (int i = 0; i < 400; i++) {
    const kyVec3 from(xy(random), xy(random), z(random)), to(xy(random), xy(random), z(random));
    const kyTraceModel* trm = i % 2 ? &box : nullptr;
    if (trm && (to - from).LengthSqr() > 4096.0f * 4096.0f) continue;
    trace_t a{}, b{};
    manager.Translation(&a, from, to, trm, mat3_identity, -1, flat.model, vec3_zero, mat3_identity);
    manager.Translation(&b, from, to, trm, mat3_identity, -1, tree.model, vec3_zero, mat3_identity);
    // Exact equality is intended: the tree may only change which polygons are looked at, not the
    // arithmetic for a polygon, so even a difference in the last bit means that something was
    // missed or added.
    ASSERT_EQ(a.fraction, b.fraction) << i;
    if (a.fraction < 1.0f) {
      hits++;
      EXPECT_EQ(a.c.type, b.c.type);
      EXPECT_EQ(a.c.normal, b.c.normal);
    }
  }
  // Guards against a run that passes because nearly every sweep missed both models.
  EXPECT_GT(hits, 100);
}

TEST_F(CollisionNodeTree, EdgeNormalsAndInternalEdgesDoNotDependOnOrder) {
  // A height field with a deep fold: the two triangles of one tile turned almost back to back.
  std::vector<Triangle> soupPolys = HeightField(3);
  // Both triangles use the edge from (400,0,0) to (500,0,0), in opposite directions. Their normals
  // are (0,-1,0) and about (0,0.995,-0.1), with a dot product of about -0.995, so their sum nearly
  // vanishes and the edge has to be treated as sharp.
  soupPolys.push_back({kyVec3(400, 0, 0), kyVec3(500, 0, 0), kyVec3(450, 0, 100)});
  soupPolys.push_back({kyVec3(500, 0, 0), kyVec3(400, 0, 0), kyVec3(450, 10, 100)});
  std::vector<Triangle> shuffled = soupPolys;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));

  // Vertex and edge numbers depend on the order in which polygons were added, so edges are
  // compared by the positions of their end points, together with the normal and the internal flag.
  struct Built {
    std::vector<std::pair<std::pair<kyVec3, kyVec3>, std::pair<kyVec3, int>>> edges;
    int sharp, internal;
  };
  const auto build = [&](const std::vector<Triangle>& polys) {
    CollisionSoup soup(manager, 64, 128);
    for (const Triangle& t : polys) soup.Add(t);
    Pass();
    manager.ComputeEdgeNormals(soup.model, soup.model->node);
    Pass();
    manager.FindInternalEdges(soup.model, soup.model->node);
    Built out{{}, soup.model->numSharpEdges, soup.model->numInternalEdges};
    // Starts at 1, because edge 0 is reserved.
    for (int i = 1; i < soup.model->numEdges; i++) {
      const collisionEdge_t& e = soup.model->edges[i];
      kyVec3 a = soup.model->vertices[e.vertexNum[0]], b = soup.model->vertices[e.vertexNum[1]];
      // Puts the end points in order of x, then y, then z. The polygon added first decides the
      // stored direction of an edge, and without this the same edge could have different keys in
      // the two builds.
      if (b.x < a.x || (b.x == a.x && (b.y < a.y || (b.y == a.y && b.z < a.z)))) std::swap(a, b);
      out.edges.push_back({{a, b}, {e.normal, e.internal}});
    }
    std::sort(out.edges.begin(), out.edges.end(), [](const auto& l, const auto& r) {
      // Six floats from first.x on are the coordinates of both end points, as the pair holds two
      // vectors of three floats back to back.
      const float* x = &l.first.first.x;
      const float* y = &r.first.first.x;
      return std::lexicographical_compare(x, x + 6, y, y + 6);
    });
    return out;
  };
  const Built a = build(soupPolys), b = build(shuffled);
  EXPECT_EQ(a.sharp, 1);
  EXPECT_EQ(b.sharp, 1);
  EXPECT_EQ(a.internal, b.internal);
  ASSERT_EQ(a.edges.size(), b.edges.size());
  bool sawSharp = false;
  for (size_t i = 0; i < a.edges.size(); i++) {
    EXPECT_EQ(a.edges[i].first, b.edges[i].first);
    // The normals get a tolerance because adding them in another order rounds differently.
    // Positions and flags are not summed and must match exactly.
    EXPECT_NEAR((a.edges[i].second.first - b.edges[i].second.first).Length(), 0.0f, 1e-5f);
    EXPECT_EQ(a.edges[i].second.second, b.edges[i].second.second);
    // A sharp edge is recognised by the length of its normal, 10/3, so finding one shows that the
    // sharp count belongs to a normal actually stored on an edge.
    if (std::fabs(a.edges[i].second.first.Length() - 10.0f / 3.0f) < 1e-4f) sawSharp = true;
  }
  EXPECT_TRUE(sawSharp);
}

TEST_F(CollisionNodeTree, CoplanarNeighboursShareInternalEdges) {
  struct Case {
    const char* what;
    int secondContents;
    float secondHeight;
    int internal;
  } cases[] = {
      {"coplanar", 1, 0, 1},
      {"coplanar, other contents", 2, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CollisionSoup soup(manager);
    soup.Floor(0, 0, 64, 64, 0);
    // The second polygon shares the edge at x = 64 and walks it the other way. That edge is
    // internal only while both polygons lie in one plane and have the same contents, so changing
    // the contents to 2 brings the count to 0.
    soup.Add({kyVec3(64, 0, 0), kyVec3(128, 0, c.secondHeight), kyVec3(128, 64, c.secondHeight), kyVec3(64, 64, 0)},
             c.secondContents);
    Pass();
    manager.FindInternalEdges(soup.model, soup.model->node);
    EXPECT_EQ(soup.model->numInternalEdges, c.internal);
  }
}

TEST_F(CollisionNodeTree, GatheringATraceModelStopsAtSixteenPolygons) {
  for (int count : {16, 17}) {
    SCOPED_TRACE(count);
    CollisionSoup soup(manager, 128, 256);
    for (int i = 0; i < count; i++) {
      const int p = soup.Floor(i * 10.0f, 0, i * 10.0f + 5, 5, 0);
      soup.model->polygons[p].primitiveNum = 3;
    }
    // A polygon of another primitive that must not be gathered. With 16 matching ones already
    // filling the trace model, counting this one too would turn the result to false.
    const int other = soup.Floor(500, 0, 505, 5, 0);
    soup.model->polygons[other].primitiveNum = 4;
    kyTraceModel trm;
    // Gathering appends at numPolys, so the count must be zero on entry. With 17 matches the call
    // returns false but leaves 16 polygons written, so a caller must go by the result and not by
    // the count.
    trm.numPolys = 0;
    Pass();
    EXPECT_EQ(manager.GatherTrmPolygons(trm, soup.model, soup.model->node, 3), count <= 16);
    EXPECT_EQ(trm.numPolys, 16);
    EXPECT_EQ(trm.polys[0].normal, kyVec3(0, 0, 1));
  }
}

// The point sweep against a brute force over every polygon in double precision: the first
// polygon facing the movement whose plane the segment reaches within the clip distance, through
// its inside, answers. No tree, stamps or culling.
TEST_F(CollisionNodeTree, PointSweepsAgreeWithABruteForce) {
  CollisionSoup soup(manager, 400, 1200);
  for (const Triangle& t : HeightField(16)) soup.Add(t);
  manager.BuildNodeTree(soup.model, soup.model->node);
  const kyCollisionModelLocal& m = *soup.model;
  struct Hit {
    double fraction = 1.0;
    int polygon = -1;
  };
  const auto brute = [&](const kyVec3& from, const kyVec3& to) {
    Hit best;
    for (int p = 0; p < m.numPolygons; p++) {
      const collisionPolygon_t& poly = m.polygons[p];
      const kyVec3& n = poly.plane.Normal();
      const double dx = to.x - from.x, dy = to.y - from.y, dz = to.z - from.z;
      if (n.x * dx + n.y * dy + n.z * dz > 0.0) continue;
      const double da = n.x * double(from.x) + n.y * double(from.y) + n.z * double(from.z) + poly.plane.d;
      const double db = n.x * double(to.x) + n.y * double(to.y) + n.z * double(to.z) + poly.plane.d;
      // da and db are the distances of the start and the end from the plane. A polygon is skipped
      // if the end stays half a unit or more in front, if the start is behind it, or if the
      // movement does not approach it. The last test also keeps da - db above zero for the
      // divisions below.
      if (db >= 0.5 || da < 0.0 || da <= db) continue;
      // Where the segment's line crosses the plane must lie inside every edge.
      const double t = da / (da - db);
      // The crossing may lie past the end of the segment: with da = 4 and db = 0.25, t is 4 /
      // 3.75, about 1.07. The sweep still counts as a hit, since it came within the clip distance.
      const double x = from.x + t * dx, y = from.y + t * dy, z = from.z + t * dz;
      bool inside = true;
      for (int i = 0; i < poly.numEdges && inside; i++) {
        const kyVec3& s = m.vertices[m.EdgeStartVertex(m.PolygonEdges(poly)[i])];
        // The start of the next edge is the end of this one. Going through EdgeStartVertex takes
        // care of edges that are stored backward.
        const kyVec3& e = m.vertices[m.EdgeStartVertex(m.PolygonEdges(poly)[(i + 1) % poly.numEdges])];
        const double ex = e.x - s.x, ey = e.y - s.y, ez = e.z - s.z;
        // (point - s) . (edge x normal) <= 0 inside
        const double cx = ey * n.z - ez * n.y, cy = ez * n.x - ex * n.z, cz = ex * n.y - ey * n.x;
        if ((x - s.x) * cx + (y - s.y) * cy + (z - s.z) * cz > 0.0) inside = false;
      }
      if (!inside) continue;
      // The sweep stops half a unit before the plane: da = 10 and db = -10 give 9.5 / 20 = 0.475.
      // A start already within half a unit gives a negative value, which becomes 0.
      const double f = std::max(0.0, (da - 0.5) / (da - db));
      // Strictly less, so of two equal hits the lower polygon number stays. The sweep may pick the
      // other one, which is why a different polygon counts as a tie below.
      if (f < best.fraction) best = {f, p};
    }
    return best;
  };
  std::mt19937 random(1048);
  std::uniform_real_distribution<float> unit(0, 1);
  int hits = 0, compared = 0, ties = 0;
  for (int i = 0; i < 3000; i++) {
    const kyVec3 from(unit(random) * 1224 - 100, unit(random) * 1224 - 100, unit(random) * 200 - 30);
    // The smaller z offset tilts most directions downward, so that enough sweeps reach the ground.
    kyVec3 dir(unit(random) - 0.5f, unit(random) - 0.5f, unit(random) - 0.7f);
    dir.Normalize();
    const float length = i % 10 == 0 ? 1 + unit(random) * 4095 : 1 + unit(random) * 1023;
    const kyVec3 to = from + length * dir;
    trace_t tr{};
    manager.Translation(&tr, from, to, nullptr, mat3_identity, -1, soup.model, vec3_zero, mat3_identity);
    const Hit b = brute(from, to);
    compared++;
    if (b.polygon < 0) {
      EXPECT_EQ(tr.fraction, 1.0f) << i;
      continue;
    }
    hits++;
    ASSERT_LT(tr.fraction, 1.0f) << i;
    // Compared as distances, because the same error in the fraction means far more on a sweep of
    // 4000 units than on one of 10.
    EXPECT_NEAR(tr.fraction * length, b.fraction * length, 0.01) << i;
    if (tr.c.modelFeature != b.polygon) {
      // Two polygons met within 0.01 of each other (a shared edge or vertex).
      ties++;
      continue;
    }
    EXPECT_NEAR((tr.c.normal - m.polygons[b.polygon].plane.Normal()).Length(), 0.0f, 0.001f);
    EXPECT_EQ(tr.c.type, CONTACT_TRMVERTEX);
  }
  EXPECT_GT(hits, 500);
  // Ties have to stay rare: 850 hits allow at most 8. More would mean that the sweep often names a
  // wrong polygon at the right distance.
  EXPECT_LT(ties, hits / 100 + 1);
}

// Merging two polygons leaves one reference per node to the merged polygon; compaction
// renumbers references and signed edge numbers through their tables.
TEST_F(CollisionNodeTree, MergedAndRenumberedReferences) {
  CollisionSoup soup(manager);
  const int a = soup.Floor(0, 0, 64, 64, 0);
  const int b = soup.Floor(64, 0, 128, 64, 0);
  const int c = soup.Floor(300, 0, 364, 64, 0);
  const int merged = soup.Floor(0, 0, 128, 64, 0);
  const int refsBefore = soup.model->numPolygonRefs;
  manager.ReplacePolygonRefs(soup.model, soup.model->node, a, b, merged);
  std::vector<int> held;
  for (const collisionRef_t* ref = soup.model->node->polygons; ref; ref = ref->next) held.push_back(ref->index);
  std::sort(held.begin(), held.end());
  // One of the two references to the merged polygon comes from adding it to the soup, the other
  // took the place of those to a and b. Four references became three.
  EXPECT_EQ(held, (std::vector<int>{c, merged, merged}));
  EXPECT_EQ(soup.model->numPolygonRefs, refsBefore - 1);

  // Indexed by the old number: c goes from 2 to 1 and merged from 3 to 2. The entries of a and b
  // are not used, as nothing refers to them any more.
  const uint16_t polygonTable[4] = {0, 0, 1, 2};
  manager.RemapPolygonRefs(soup.model->node, polygonTable);
  held.clear();
  for (const collisionRef_t* ref = soup.model->node->polygons; ref; ref = ref->next) held.push_back(ref->index);
  std::sort(held.begin(), held.end());
  EXPECT_EQ(held, (std::vector<int>{1, 2, 2}));

  std::vector<uint16_t> edgeTable(soup.model->numEdges);
  for (size_t i = 0; i < edgeTable.size(); i++) edgeTable[i] = static_cast<uint16_t>(i + 100);
  const int16_t* edgesOfC = soup.model->PolygonEdges(soup.model->polygons[c]);
  // Copied first, because the remapping below overwrites the pool in place.
  const std::vector<int16_t> before(edgesOfC, edgesOfC + 4);
  Pass();
  // Only the references were renumbered above, not the polygon records, so c is still record 2 and
  // is now reached through the two references holding 2. The stamps of the new pass let it be
  // remapped once; a second time would shift its edges by 200.
  manager.RemapPolygonEdges(soup.model, soup.model->node, edgeTable.data());
  for (int i = 0; i < 4; i++) {
    const int e = before[i];
    // The table is indexed by the magnitude and the sign is put back afterward: 7 becomes 107 and
    // -7 becomes -107, so the walking direction is kept.
    EXPECT_EQ(soup.model->PolygonEdges(soup.model->polygons[c])[i], e >= 0 ? e + 100 : -(-e + 100));
  }
}

// A render BSP split at x = 0, each half split at the ground z = 0: solid below, empty above.
TEST_F(CollisionNodeTree, SolidRenderSpaceIsWhatTheRenderBSPHoldsBelowTheGround) {
  // The first child lies in front of the plane and the second behind it. A positive child is a
  // node number, 0 means solid and -1 empty. As 0 has that meaning, no child can lead to the root.
  const collisionProcNode_t nodes[3] = {
      {kyPlane(kyVec3(1, 0, 0), 0), {1, 2}},
      {kyPlane(kyVec3(0, 0, 1), 0), {-1, 0}},
      {kyPlane(kyVec3(0, 0, 1), 0), {-1, 0}},
  };
  const kyVec3 up(0, 0, 1), down(0, 0, -1);
  const auto flat = [](float x0, float x1, float z) {
    return std::vector<kyVec3>{kyVec3(x0, -32, z), kyVec3(x1, -32, z), kyVec3(x1, 32, z), kyVec3(x0, 32, z)};
  };
  const auto upright = [](float x0, float x1, float z0, float z1) {
    return std::vector<kyVec3>{kyVec3(x0, 0, z0), kyVec3(x1, 0, z0), kyVec3(x1, 0, z1), kyVec3(x0, 0, z1)};
  };
  std::vector<kyVec3> many;
  // All 65 points lie at z = -50 in solid space and the contents are solid too, so the expected
  // false can only come from the number of points.
  for (int i = 0; i < 65; i++) {
    const float a = 6.2831853f * static_cast<float>(i) / 65.0f;
    many.push_back(kyVec3(10 + 5 * std::cos(a), 5 * std::sin(a), -50));
  }
  // A winding counts as solid only if every piece of it ends in solid space and its contents
  // include 1. One that lies in a splitting plane goes to the side its normal faces, which is why
  // the two cases on the ground differ only in the normal.
  struct Case {
    const char* what;
    std::vector<kyVec3> points;
    kyVec3 normal;
    int contents;
    bool solid;
  } cases[] = {
      {"below the ground, one side", flat(10, 50, -50), up, 1, true},
      {"below the ground, across the split", flat(-32, 32, -50), up, 1, true},
      {"above the ground, across the split", flat(-32, 32, 50), up, 1, false},
      {"through the ground", upright(10, 50, -20, 20), up, 1, false},
      {"on the ground facing down", flat(-32, 32, 0), down, 1, true},
      {"on the ground facing up", flat(-32, 32, 0), up, 1, false},
      {"below the ground, not solid", flat(10, 50, -50), up, 2, false},
      {"more points than a fixed winding holds", many, up, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kyGrowingWinding w;
    for (const kyVec3& p : c.points) w.AddPoint(p);
    // Drops the nodes of the previous case. With no render BSP loaded the answer has to be false,
    // whatever the winding.
    manager.FreeProcNodes();
    EXPECT_FALSE(manager.IsInSolidRenderSpace(w, c.normal, c.contents));
    manager.CopyProcNodes(nodes, 3);
    EXPECT_EQ(manager.IsInSolidRenderSpace(w, c.normal, c.contents), c.solid);
  }
  // A child that leads back up the tree or out of it proves nothing.
  const collisionProcNode_t looped[2] = {{kyPlane(kyVec3(0, 0, 1), 0), {1, 1}}, {kyPlane(kyVec3(0, 0, 1), 0), {0, 1}}};
  const collisionProcNode_t outside[1] = {{kyPlane(kyVec3(0, 0, 1), 0), {7, 7}}};
  kyGrowingWinding w;
  for (const kyVec3& p : flat(10, 50, -50)) w.AddPoint(p);
  // The winding lies behind both planes, so it goes from node 0 to node 1 and from there to node 1
  // again. Unless such a child is refused, the walk would never end. In the other tree child 7 is
  // past the single node and would be read outside the array.
  manager.CopyProcNodes(looped, 2);
  EXPECT_FALSE(manager.IsInSolidRenderSpace(w, up, 1));
  manager.CopyProcNodes(outside, 1);
  EXPECT_FALSE(manager.IsInSolidRenderSpace(w, up, 1));
  manager.ClearModels();
  EXPECT_FALSE(manager.IsInSolidRenderSpace(w, up, 1));
}

}  // namespace
