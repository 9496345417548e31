// Collision model data: models made from trace models, the read-only views, polygon selection and
// drawing, growth of the record arrays and pools, blocks, and the check-count cache.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>

#include "collision/CollisionModelManagerLocal.h"
#include "collision/CollisionQuery.h"
#include "corelib/geometry/Winding.h"
#include "corelib/host/Common.h"
#include "corelib/memory/Heap.h"
#include "framework/decls/types/DeclSurfaceType.h"
#include "framework/decls/types/DeclSurfaceTypeMap.h"
#include "tests/collision/CollisionTestSupport.h"
#include "tests/support/TestDoubles.h"

namespace {

// Fixture for the model tests. A model made through FromTrm stays with the manager and no test
// deletes it, while a model taken from AllocModel belongs to the test, which deletes it before the
// manager shuts down. The declarations are a member ahead of the manager, so they are constructed
// before it and destroyed after it.
class CollisionModel : public ::testing::Test {
protected:
  void SetUp() override { manager.Init(); }
  void TearDown() override { manager.Shutdown(); }

  // Casts the manager's result to the local class so that tests can read the record arrays
  // directly. The name becomes the map name without its extension plus the given name, here
  // "maps/a/trm". Each call passes that same name, so a test that calls it repeatedly should
  // finish with one model before making the next.
  kyCollisionModelLocal* FromTrm(const kyTraceModel& trm, bool convexBrush = true) {
    return static_cast<kyCollisionModelLocal*>(manager.ModelFromTrm("maps/a.entities", "trm", trm, convexBrush));
  }

  kyCollisionTestEnv decls;
  kyCollisionModelManagerLocal manager;
};

TEST_F(CollisionModel, BoxTraceModelBecomesPolygonsBrushAndRootLeaf) {
  // The extents are fractional and of both signs, so that rounding outward gives other results
  // than truncation: -1.5 must become -2 and 2.25 must become 3.
  const kyTraceModel trm = BoxTrm(kyVec3(-1.5f, -2.0f, -0.25f), kyVec3(2.25f, 2.0f, 3.5f));
  kyCollisionModelLocal* m = FromTrm(trm);

  EXPECT_STREQ(m->GetName(), "maps/a/trm");
  EXPECT_TRUE(m->IsTraceModel());
  EXPECT_TRUE(m->IsConvex());
  EXPECT_EQ(m->numVertices, 8);
  EXPECT_EQ(m->maxVertices, 32);
  EXPECT_EQ(m->numEdges, 12);  // the trace model's count; edges occupy 1 to 12
  EXPECT_EQ(m->maxEdges, 33);
  ASSERT_EQ(m->GetNumPolygons(), 6);
  EXPECT_EQ(m->maxPolygons, 6);
  // Each of the six faces lists four edge numbers, so the 12 edges appear twice each in the pool.
  EXPECT_EQ(m->numPolygonEdges, 24);
  EXPECT_EQ(m->maxPolygonEdges, 24);
  for (int i = 1; i <= 12; i++) {
    EXPECT_EQ(m->edges[i].vertexNum[0], trm.edges[i].v[0]);
    EXPECT_EQ(m->edges[i].vertexNum[1], trm.edges[i].v[1]);
    EXPECT_EQ(m->edges[i].numUsers, 0);
  }
  for (int i = 0; i < 6; i++) {
    const collisionPolygon_t& p = m->polygons[i];
    EXPECT_EQ(p.plane.Normal(), trm.polys[i].normal);
    // The two structures store the plane with opposite signs. A trace model polygon has normal * p
    // = dist, a collision polygon has normal * p + d = 0, so the top face at z = 3.5 has dist 3.5
    // and d -3.5.
    EXPECT_FLOAT_EQ(p.plane.d, -trm.polys[i].dist);
    EXPECT_EQ(CM_MaterialForNumber(p.material), &decls.material);
    EXPECT_EQ(p.contents, 0x10001);
    // The low corner rounds down and the high corner rounds up, so the 16-bit bounds enclose the
    // exact ones. Rounding to nearest would cut off part of the polygon, for example 2.25 to 2,
    // and culling by these bounds could then lose hits.
    for (int axis = 0; axis < 3; axis++) {
      EXPECT_EQ(p.bounds.b[0][axis], static_cast<int16_t>(std::floor(trm.polys[i].bounds[0][axis])));
      EXPECT_EQ(p.bounds.b[1][axis], static_cast<int16_t>(std::ceil(trm.polys[i].bounds[1][axis])));
    }
  }
  // The root is a leaf that references every polygon (last made first) and the one brush.
  ASSERT_NE(m->node, nullptr);
  EXPECT_EQ(m->node->planeType, -1);
  int expected = 5;
  // A new reference goes to the head of the list, so the walk reads 5, 4, 3, 2, 1, 0. The check
  // after the loop also proves the count: a list of only five references would leave expected at 0
  // instead of -1.
  for (const collisionRef_t* ref = m->node->polygons; ref; ref = ref->next) EXPECT_EQ(ref->index, expected--);
  EXPECT_EQ(expected, -1);
  ASSERT_EQ(m->numBrushes, 1);
  ASSERT_NE(m->node->brushes, nullptr);
  EXPECT_EQ(m->node->brushes->next, nullptr);
  const collisionBrush_t& brush = m->brushes[0];
  EXPECT_EQ(brush.contents, -1);
  EXPECT_EQ(brush.numPlanes, 6);
  EXPECT_EQ(m->GetNumBrushPlanes(), 6);
  EXPECT_EQ(m->GetBrushPlane(3).Normal(), trm.polys[3].normal);
  EXPECT_EQ(brush.bounds.b[0][0], -2);
  EXPECT_EQ(brush.bounds.b[0][2], -1);
  EXPECT_EQ(brush.bounds.b[1][0], 3);
  EXPECT_EQ(brush.bounds.b[1][2], 4);
  EXPECT_EQ(m->GetBounds(), trm.bounds);
  EXPECT_EQ(m->GetContents(), -1);
  // References made here are not counted.
  EXPECT_EQ(m->numPolygonRefs, 0);
  EXPECT_EQ(m->numBrushRefs, 0);
  // The memory counts capacities and whole blocks: one node, six polygon refs, one brush ref.
  const int expectedMemory = static_cast<int>(sizeof(kyCollisionModelLocal)) + 24 * 2 +
                             33 * static_cast<int>(sizeof(collisionEdge_t)) +
                             6 * static_cast<int>(sizeof(collisionPolygon_t)) + 32 * 12 +
                             m->maxBrushPlanes * 16 + m->maxBrushes * static_cast<int>(sizeof(collisionBrush_t)) +
                             3 * static_cast<int>(sizeof(collisionBlock_t)) +
                             static_cast<int>(sizeof(collisionNode_t)) + 7 * static_cast<int>(sizeof(collisionRef_t));
  // In the sum, 24 * 2 is the pool of two-byte edge numbers and 32 * 12 the vertices of three
  // floats, counted at capacity although only 8 are in use. The three block headers belong to the
  // node, polygon reference and brush reference blocks.
  EXPECT_EQ(m->usedMemory, expectedMemory);
  // The main cache covers the new model.
  EXPECT_GE(manager.GetMainQuery()->checkCache.vertexCapacity, 32);
  // At least, not exactly, because the cache may already have grown for a bigger model. A capacity
  // below the model's would let a query stamp past the end of an array.
  EXPECT_GE(manager.GetMainQuery()->checkCache.edgeCapacity, 33);
  EXPECT_GE(manager.GetMainQuery()->checkCache.polygonCapacity, 6);
  EXPECT_GE(manager.GetMainQuery()->checkCache.brushCapacity, 1);
}

// Every shape's polygon windings, walked through the model's signed edges, lie on their planes and
// turn the way their normals face.
TEST_F(CollisionModel, WindingsOfShapesLieOnTheirPlanes) {
  kyTraceModel box = BoxTrm(kyVec3(-8, -8, 0), kyVec3(8, 8, 64));
  kyTraceModel cylinder;
  cylinder.SetupCylinder(kyBounds(kyVec3(-10, -10, -20), kyVec3(10, 10, 20)), 8);
  const kyVec3 points[] = {kyVec3(0, 0, 0), kyVec3(32, 0, 0), kyVec3(32, 16, 4), kyVec3(0, 16, 4)};
  kyTraceModel polygon;
  polygon.SetupPolygon(points, 4);
  // Most expected values come from the trace model itself. The brush count is written out because
  // a flat polygon gets no brush, even though FromTrm asks for one by default.
  struct Case {
    const char* name;
    const kyTraceModel* trm;
    int brushes;
  } cases[] = {{"box", &box, 1}, {"cylinder", &cylinder, 1}, {"polygon", &polygon, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kyCollisionModelLocal* m = FromTrm(*c.trm);
    ASSERT_EQ(m->GetNumPolygons(), c.trm->numPolys);
    EXPECT_EQ(m->IsConvex(), c.trm->isConvex);
    EXPECT_EQ(m->numBrushes, c.brushes);
    for (int i = 0; i < m->GetNumPolygons(); i++) {
      kyFixedWinding w;
      m->GetPolygonWinding(i, w);
      ASSERT_EQ(w.GetNumPoints(), c.trm->polys[i].numEdges);
      const kyPlane& plane = m->GetPolygonPlane(i);
      // The sum of a x b around a closed loop is a vector of twice the polygon's area, wherever
      // the origin lies. It points to the side from which the points run counterclockwise: the
      // unit square (0,0), (1,0), (1,1), (0,1) gives 0 + 1 + 1 + 0 = 2 along +z. A positive dot
      // product with the normal therefore proves the order of the points.
      kyVec3 turn = vec3_zero;
      for (int j = 0; j < w.GetNumPoints(); j++) {
        const kyVec3 a = w[j].ToVec3(), b = w[(j + 1) % w.GetNumPoints()].ToVec3();
        EXPECT_NEAR(plane.Distance(a), 0.0f, 1e-3f);
        turn += a.Cross(b);
      }
      EXPECT_GT(turn * plane.Normal(), 0.0f);
      EXPECT_EQ(m->GetPolygonMaterial(i), &decls.material);
    }
  }
}

// A trace model's edges occupy 1 to its edge count, the last one included.
TEST_F(CollisionModel, VertexAndEdgeNumbersAreChecked) {
  kyCollisionModelLocal* m = FromTrm(BoxTrm(kyVec3(-1, -1, -1), kyVec3(1, 1, 1)));
  for (int edge = 1; edge <= 12; edge++) {
    kyVec3 a, b, c, d;
    m->GetModelEdge(edge, a, b);
    m->GetModelEdge(-edge, c, d);
    // GetModelEdge uses only the magnitude of the number, so a negative edge returns its points in
    // stored order, not reversed. A caller that needs the walking direction has to look at the
    // sign itself.
    EXPECT_EQ(a, c);
    EXPECT_EQ(b, d);
    EXPECT_EQ(a, m->GetModelVertex(m->edges[edge].vertexNum[0]));
  }
  kyVec3 a, b;
  m->GetModelEdge(0, a, b);  // the reserved edge exists in a model with edges

  // The calls are wrapped in functions so that they run inside the throw check and not while the
  // table is built. The numbers sit right at the limits: vertices run from 0 to 7 and edges from 1
  // to 12. INT_MIN is there because its negation does not fit an int, so a check that only takes
  // the absolute value would not catch it.
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* message;
  } cases[] = {
      {"vertex -1", [&] { m->GetModelVertex(-1); }, "kyCollisionModelLocal::GetModelVertex: invalid vertex number"},
      {"vertex 8", [&] { m->GetModelVertex(8); }, "kyCollisionModelLocal::GetModelVertex: invalid vertex number"},
      {"edge 13", [&] { m->GetModelEdge(13, a, b); }, "kyCollisionModelLocal::GetModelEdge: invalid edge number"},
      {"edge -13", [&] { m->GetModelEdge(-13, a, b); }, "kyCollisionModelLocal::GetModelEdge: invalid edge number"},
      {"edge INT_MIN", [&] { m->GetModelEdge(INT32_MIN, a, b); },
       "kyCollisionModelLocal::GetModelEdge: invalid edge number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared for each case, otherwise errors[0] would still be the message of the first one.
    kyTestEnv::common.Clear();
    EXPECT_THROW(c.call(), kyException);
    ASSERT_EQ(kyTestEnv::common.errors.size(), 1u);
    EXPECT_EQ(kyTestEnv::common.errors[0], c.message);
  }
  // A model from an empty trace model has no edge array to hold the reserved edge, so number 0,
  // accepted above, is refused here. The map name may be null.
  kyCollisionModelLocal* empty = static_cast<kyCollisionModelLocal*>(manager.ModelFromTrm(nullptr, "e", kyTraceModel(), false));
  EXPECT_THROW(empty->GetModelEdge(0, a, b), kyException);
}

// A model with a split root: polygons sorted into the children, some with "collision" surfaces.
class CollisionModelTree : public CollisionModel {
protected:
  void SetUp() override {
    CollisionModel::SetUp();
    m = manager.AllocModel();
    // Sized by hand, since AddTriangle does not grow these arrays. Each triangle takes three
    // vertices and three edges, so five triangles fill 15 vertices and, with the reserved edge 0,
    // all 16 edges. A sixth would write past both ends.
    m->vertices = static_cast<kyVec3*>(Mem_ClearedAlloc(16 * sizeof(kyVec3)));
    m->maxVertices = 16;
    m->edges = static_cast<collisionEdge_t*>(Mem_ClearedAlloc(16 * sizeof(collisionEdge_t)));
    m->maxEdges = 16;
    // Edge 0 stays unused because polygons store signed edge numbers whose sign gives the
    // direction, and zero has no sign.
    m->numEdges = 1;
    m->node = manager.AllocNode(m, 8);
    // Plane type 0 splits along x and -1 marks a leaf. Child 0 takes the side above planeDist and
    // child 1 the side below.
    m->node->planeType = 0;
    m->node->planeDist = 0.0f;
    for (int side = 0; side < 2; side++) {
      m->node->children[side] = manager.AllocNode(m, 8);
      m->node->children[side]->planeType = -1;
      m->node->children[side]->parent = m->node;
    }
    // A triangle at x = 10 (child 0, "collision") and one at x = -20 (child 1, plain).
    AddTriangle(m->node->children[0], 10.0f, &collisionSurface);
    AddTriangle(m->node->children[1], -20.0f, &plainSurface);
  }
  // The model goes first, while the manager is still running; the base class then shuts the
  // manager down.
  void TearDown() override {
    delete m;
    CollisionModel::TearDown();
  }
  // Appends a triangle in the plane at the given x, facing +x, and references it from the leaf.
  // The first call makes vertices 0 to 2 and edges 1 to 3, the second vertices 3 to 5 and edges 4
  // to 6. The vertex at first + i starts edge numEdges + i, and the last edge returns to the first
  // vertex.
  void AddTriangle(collisionNode_t* leaf, float x, const kyMaterial* material) {
    const int first = m->numVertices;
    m->vertices[first] = kyVec3(x, 0, 0);
    m->vertices[first + 1] = kyVec3(x, 4, 0);
    m->vertices[first + 2] = kyVec3(x, 0, 4);
    for (int i = 0; i < 3; i++) {
      collisionEdge_t& e = m->edges[m->numEdges + i];
      e.vertexNum[0] = static_cast<uint16_t>(first + i);
      e.vertexNum[1] = static_cast<uint16_t>(first + (i + 1) % 3);
    }
    collisionPolygon_t* p = manager.AllocPolygon(m, 3);
    // The edge numbers are stored positive, so the polygon walks its edges forward. This must come
    // before numEdges is advanced, because it still names the first new edge.
    for (int i = 0; i < 3; i++) m->PolygonEdges(*p)[i] = static_cast<int16_t>(m->numEdges + i);
    m->numEdges += 3;
    m->numVertices += 3;
    p->plane = kyPlane(kyVec3(1, 0, 0), x);
    p->bounds = kyBoundsShort(static_cast<int16_t>(x), 0, 0, static_cast<int16_t>(x), 4, 4);
    p->material = CM_MaterialNumber(material);
    manager.AddPolygonRef(m, leaf, m->numPolygons - 1);
  }

  kyCollisionTestMaterial collisionSurface{"c", 1, 0x4};
  kyCollisionTestMaterial plainSurface{"p", 1, 0};
  kyCollisionModelLocal* m = nullptr;
};

TEST_F(CollisionModelTree, PolygonBoundsSelectBySurfaceFlags) {
  kyBounds b;
  m->GetPolygonBounds(b, 0x4, true);
  EXPECT_EQ(b, kyBounds(kyVec3(10, 0, 0), kyVec3(10, 4, 4)));
  m->GetPolygonBounds(b, 0x4, false);
  EXPECT_EQ(b, kyBounds(kyVec3(-20, 0, 0), kyVec3(-20, 4, 4)));
  // Neither material has this flag, so no polygon is added and the bounds keep their inverted
  // start values, minimum above maximum. Callers have to test for that before using the result as
  // a box.
  m->GetPolygonBounds(b, 0x200, true);
  EXPECT_TRUE(b.IsCleared());
  EXPECT_EQ(b[0].x, 1e30f);
  EXPECT_EQ(b[1].x, -1e30f);
  EXPECT_EQ(m->numPolygonRefs, 2);
}

TEST_F(CollisionModelTree, DrawPolygonsEmitsSelectedPolygonsLastEdgeFirst) {
  kyCollisionGLRecorder recorder;
  // Asks for surfaces without flag 0x4, which leaves only the triangle at x = -20, polygon 1. It
  // makes six calls: begin, normal, three vertices and end.
  m->DrawPolygons(0x4, false);
  const auto& calls = kyCollisionGLRecorder::calls();
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls[0].kind, 'b');
  EXPECT_EQ(calls[0].mode, 9u);
  EXPECT_EQ(calls[1].kind, 'n');
  // Comparing pointers shows that drawing hands over addresses inside the model's own arrays and
  // not temporary copies.
  EXPECT_EQ(calls[1].pointer, m->polygons[1].plane.Normal().ToFloatPtr());
  // Starting vertices of edges 3, 2, 1 of the polygon: vertices 5, 4, 3.
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(calls[2 + i].kind, 'v');
    EXPECT_EQ(calls[2 + i].pointer, m->vertices[5 - i].ToFloatPtr());
  }
  EXPECT_EQ(calls[5].kind, 'e');

  // The list of calls is shared, so it is emptied to count the second drawing alone: two triangles
  // of six calls each make 12.
  kyCollisionGLRecorder::calls().clear();
  m->DrawPolygons(0, false);  // every polygon: the node's own list, then child 0, then child 1
  ASSERT_EQ(kyCollisionGLRecorder::calls().size(), 12u);
  EXPECT_EQ(kyCollisionGLRecorder::calls()[1].pointer, m->polygons[0].plane.Normal().ToFloatPtr());
}

TEST_F(CollisionModelTree, PointInsidePolygonAllowsATenthOutside) {
  // In y and z the triangle has corners (0,0), (4,0) and (0,4). The samples bracket the tolerance
  // at its lower edge: 0.02 outside is accepted, 0.5 outside is refused. The point (5,5) lies
  // beyond the slanted edge, where y + z would have to be about 4.
  const collisionPolygon_t& p = m->polygons[0];
  EXPECT_TRUE(m->PointInsidePolygon(p, kyVec3(10, 1, 1)));
  EXPECT_TRUE(m->PointInsidePolygon(p, kyVec3(10, 1, -0.02f)));
  EXPECT_FALSE(m->PointInsidePolygon(p, kyVec3(10, 1, -0.5f)));
  EXPECT_FALSE(m->PointInsidePolygon(p, kyVec3(10, 5, 5)));
}

TEST_F(CollisionModel, PolygonEdgePoolGrowsAndMovesEveryEdgeList) {
  kyCollisionModelLocal* m = manager.AllocModel();
  // 100 polygons of 10 edges fill 1000 entries of the first 1024-entry pool.
  for (int i = 0; i < 100; i++) {
    collisionPolygon_t* p = manager.AllocPolygon(m, 10);
    for (int j = 0; j < 10; j++) m->PolygonEdges(*p)[j] = static_cast<int16_t>(i * 10 + j + 1);
  }
  EXPECT_EQ(m->maxPolygons, 1024);
  EXPECT_EQ(m->maxPolygonEdges, 1024);
  // Kept only to compare addresses. Once the pool has grown this pointer must not be read.
  const int16_t* firstPool = m->polygonEdges;
  // 1000 + 30 exceeds 1024, so the pool moves to a new block of 2048. Polygons store an offset
  // into the pool instead of a pointer, which is why the earlier 100 lists stay valid once their
  // contents are copied. The new list starts at 1000, directly after the last used entry.
  collisionPolygon_t* grown = manager.AllocPolygon(m, 30);
  EXPECT_EQ(m->maxPolygonEdges, 2048);
  EXPECT_NE(m->polygonEdges, firstPool);
  EXPECT_EQ(grown->edges, 1000u);
  for (int i = 0; i < 100; i++) {
    ASSERT_EQ(m->polygons[i].edges, static_cast<uint32_t>(i * 10));
    for (int j = 0; j < 10; j++) ASSERT_EQ(m->PolygonEdges(m->polygons[i])[j], i * 10 + j + 1);
  }
  EXPECT_EQ(reinterpret_cast<uintptr_t>(m->polygons) % 64, 0u);
  // One polygon longer than a growth step still gets all its room.
  manager.AllocPolygon(m, 3000);
  // The pool needs 1030 + 3000 = 4030 entries, while one more step of 1024 from 2048 would give
  // only 3072. Growth therefore has to cover the whole request and not just add a single step.
  EXPECT_GE(m->maxPolygonEdges, m->numPolygonEdges);
  EXPECT_EQ(m->numPolygonEdges, 4030);
  delete m;
}

TEST_F(CollisionModel, BrushArraysGrowInBoundedSteps) {
  kyCollisionModelLocal* m = manager.AllocModel();
  std::vector<int> brushCapacities, planeCapacities;
  for (int i = 0; i < 300; i++) {
    collisionBrush_t* b = manager.AllocBrush(m, 6);
    // Each plane carries its brush number in a and its own place in b, so a slice that ends up
    // with the wrong brush after growth shows in the values.
    for (int j = 0; j < 6; j++) b->planes[j] = kyPlane(static_cast<float>(i), static_cast<float>(j), 0, 0);
    b->primitiveNum = i;
    // A capacity is noted only when it differs from the last one, so the vectors hold the sequence
    // of growth steps and not 300 entries.
    if (brushCapacities.empty() || brushCapacities.back() != m->maxBrushes) brushCapacities.push_back(m->maxBrushes);
    if (planeCapacities.empty() || planeCapacities.back() != m->maxBrushPlanes) {
      planeCapacities.push_back(m->maxBrushPlanes);
    }
  }
  const std::vector<int> expectedBrushes = {4, 8, 16, 32, 64, 128, 256, 512};
  EXPECT_EQ(brushCapacities, expectedBrushes);
  // Steps of the current capacity, doubled while at most 256, 256 at a time above.
  const std::vector<int> expectedPlanes = {8, 16, 32, 64, 128, 256, 512, 768, 1024, 1280, 1536, 1792, 2048};
  // 300 brushes of six planes need 1800 planes, just over 1792, which brings in the final step to
  // 2048. At exactly 256 the capacity still doubles to 512; from there it grows by 256.
  EXPECT_EQ(planeCapacities, expectedPlanes);
  for (int i = 0; i < 300; i++) {
    // Brushes hold a real pointer to their planes, unlike polygons with their offsets. Whenever
    // the plane array moves, every brush's pointer must be set again, or it would refer to freed
    // memory.
    ASSERT_EQ(m->brushes[i].planes, m->brushPlanes + i * 6);
    ASSERT_EQ(m->brushes[i].planes[5].a, static_cast<float>(i));
    ASSERT_EQ(m->brushes[i].primitiveNum, i);
  }
  // A copy keeps its own plane slice and hangs from the root.
  m->node = manager.AllocNode(m, 8);
  m->node->planeType = -1;
  // The source lies in the array that the copy is added to. Here 301 of 512 brushes and 1806 of
  // 2048 planes fit, so neither array moves during the call.
  manager.AddBrushCopy(m, &m->brushes[7]);
  ASSERT_EQ(m->numBrushes, 301);
  EXPECT_EQ(m->brushes[300].planes, m->brushPlanes + 1800);
  EXPECT_EQ(m->brushes[300].planes[2].a, 7.0f);
  EXPECT_EQ(m->brushes[300].primitiveNum, 7);
  EXPECT_EQ(m->node->brushes->index, 300);
  EXPECT_EQ(m->numBrushRefs, 1);
  delete m;
}

TEST_F(CollisionModel, BlocksHandOutElementsFromTheHeadBlock) {
  kyCollisionModelLocal* m = manager.AllocModel();
  m->node = manager.AllocNode(m, 8);
  m->node->planeType = -1;
  std::vector<collisionNode_t*> nodes = {m->node};
  // The block size only matters when the current block is full. The first seven of these calls
  // still take nodes from the block of 8, and the last one makes a block of 256.
  for (int i = 0; i < 8; i++) nodes.push_back(manager.AllocNode(m, 256));
  for (collisionNode_t* n : nodes) EXPECT_EQ(n->parent, nullptr);
  // The first block held 8 nodes; the ninth came from a new 256-node block at the head.
  ASSERT_NE(m->nodeBlocks->next, nullptr);
  EXPECT_EQ(m->nodeBlocks->next->next, nullptr);
  // The elements of a block start directly behind its header, so the first one is found at header
  // + 1.
  EXPECT_EQ(nodes[8], reinterpret_cast<collisionNode_t*>(m->nodeBlocks + 1));
  EXPECT_EQ(nodes[1], nodes[0] + 1);

  // The model has no polygons at all; a reference stores just the number, and adding one does not
  // look at the polygon.
  for (int i = 0; i < 9; i++) manager.AddPolygonRef(m, m->node, i);
  EXPECT_EQ(m->numPolygonRefs, 9);
  int expected = 8;
  for (const collisionRef_t* ref = m->node->polygons; ref; ref = ref->next) EXPECT_EQ(ref->index, expected--);
  m->ComputeUsedMemory();
  // Two blocks for nodes and two for references give four headers. The references also went from a
  // block of 8 to one of 256, and the whole second block counts although it holds a single
  // reference.
  const int blockBytes = 2 * static_cast<int>(sizeof(collisionBlock_t)) * 2 +
                         (8 + 256) * static_cast<int>(sizeof(collisionNode_t)) +
                         (8 + 256) * static_cast<int>(sizeof(collisionRef_t));
  EXPECT_EQ(m->usedMemory, static_cast<int>(sizeof(kyCollisionModelLocal)) + blockBytes);
  delete m;
}

TEST_F(CollisionModel, ClearFreesStorageAndKeepsTheName) {
  kyCollisionModelLocal* m = FromTrm(BoxTrm(kyVec3(-1, -1, -1), kyVec3(1, 1, 1)));
  // Contents edits are kept apart from the geometry and have to survive Clear, as the name does.
  m->contentsEdits.Append(polygonContentsEdit_t{1, 2});
  m->Clear();
  EXPECT_STREQ(m->GetName(), "maps/a/trm");
  EXPECT_EQ(m->contentsEdits.Num(), 1);
  EXPECT_EQ(m->numPolygons, 0);
  EXPECT_EQ(m->polygons, nullptr);
  EXPECT_EQ(m->node, nullptr);
  EXPECT_TRUE(m->GetBounds().IsCleared());
  EXPECT_FALSE(m->IsTraceModel());
}

// Materials are numbered once for every model, so a polygon copied into another model keeps its
// material; its edge numbers go into the destination's own pool.
TEST_F(CollisionModel, CopiedPolygonsKeepTheirMaterialAndGetTheirOwnEdges) {
  kyCollisionTestMaterial stone("stone", 1, 0), wood("wood", 1, 0);
  EXPECT_EQ(CM_MaterialNumber(nullptr), 0u);
  EXPECT_EQ(CM_MaterialForNumber(0), nullptr);
  const uint32_t number = CM_MaterialNumber(&stone);
  EXPECT_EQ(CM_MaterialNumber(&stone), number);
  EXPECT_NE(CM_MaterialNumber(&wood), number);
  EXPECT_EQ(CM_MaterialForNumber(number), &stone);

  kyCollisionModelLocal* from = manager.AllocModel();
  kyCollisionModelLocal* to = manager.AllocModel();
  // With five entries already used, the copy's slice starts at 5 while the source's starts at 0. A
  // copy that also took over the source's offset would be noticed.
  manager.AllocPolygon(to, 5);  // the copy's slice starts further into its pool
  collisionPolygon_t* p = manager.AllocPolygon(from, 3);
  p->material = number;
  p->contents = 7;
  p->primitiveNum = 4;
  // The -2 is edge 2 walked backward, so the sign must survive the copy.
  const int16_t edges[3] = {1, -2, 3};
  for (int i = 0; i < 3; i++) from->PolygonEdges(*p)[i] = edges[i];
  collisionPolygon_t* q = manager.AllocPolygon(to, 3);
  // The destination must already be allocated with the same number of edges. The copy fills in its
  // values and edge numbers but leaves its place in the pool alone.
  manager.CopyPolygon(to, q, from, p);
  EXPECT_EQ(q->edges, 5u);
  EXPECT_EQ(q->numEdges, 3);
  EXPECT_EQ(q->contents, 7);
  EXPECT_EQ(q->primitiveNum, 4);
  EXPECT_EQ(to->GetPolygonMaterial(1), &stone);
  for (int i = 0; i < 3; i++) EXPECT_EQ(to->PolygonEdges(*q)[i], edges[i]);
  delete from;
  delete to;
}

TEST_F(CollisionModel, CheckCountWrapClearsEveryStamp) {
  collisionCheckCache_t& main = manager.GetMainQuery()->checkCache;
  FromTrm(BoxTrm(kyVec3(-1, -1, -1), kyVec3(1, 1, 1)));
  collisionCheckCache_t cache;
  manager.CreateThreadCheckCache(cache, main);
  EXPECT_EQ(cache.vertexCapacity, main.vertexCapacity);
  EXPECT_EQ(cache.edgeCapacity, main.edgeCapacity);
  EXPECT_EQ(cache.polygonCapacity, main.polygonCapacity);
  EXPECT_EQ(cache.brushCapacity, main.brushCapacity);
  EXPECT_NE(cache.vertexStamp, main.vertexStamp);
  EXPECT_EQ(cache.checkCount, 0);

  // Stamps are 16 bits wide and 65535 is the highest count. An element counts as visited when its
  // stamp equals the current count, so after a wrap an old stamp of 1 would look visited in the
  // new pass 1. The wrap therefore clears all stamps and restarts at 1, leaving 0 to mean never
  // visited.
  for (int i = 0; i < 65535; i++) manager.NextCheckCount(cache);
  EXPECT_EQ(cache.checkCount, 65535);
  cache.vertexStamp[3] = cache.checkCount;
  cache.edgeStamp[5] = cache.checkCount;
  cache.polygonStamp[1] = cache.checkCount;
  cache.brushStamp[0] = cache.checkCount;
  manager.NextCheckCount(cache);
  EXPECT_EQ(cache.checkCount, 1);
  EXPECT_EQ(cache.vertexStamp[3], 0);
  EXPECT_EQ(cache.edgeStamp[5], 0);
  EXPECT_EQ(cache.polygonStamp[1], 0);
  EXPECT_EQ(cache.brushStamp[0], 0);

  // Caches grow to a larger model and never shrink.
  kyCollisionModelLocal big;
  // Only the capacities are set and no arrays exist, since growing the cache works from these
  // numbers. Edges and brushes ask for less than the cache already has, so they must stay at 33
  // and 4.
  big.maxVertices = 1000;
  big.maxEdges = 10;
  big.maxPolygons = 2000;
  big.maxBrushes = 0;
  manager.GrowCheckCache(cache, big);
  EXPECT_EQ(cache.vertexCapacity, 1000);
  EXPECT_EQ(cache.edgeCapacity, 33);
  EXPECT_EQ(cache.polygonCapacity, 2000);
  EXPECT_EQ(cache.brushCapacity, 4);
  EXPECT_EQ(cache.vertexStamp[999], 0);
  EXPECT_EQ(cache.vertexSides[999], 0u);
  EXPECT_EQ(cache.vertexComputed[999], 0u);
  // Counts the four stamp arrays at two bytes an entry: 3037 entries make 6074 bytes. The
  // per-vertex side and computed arrays are not part of it.
  EXPECT_EQ(CM_CheckCacheStampBytes(cache), (1000 + 33 + 2000 + 4) * 2);
  manager.FreeCheckCache(cache);
  EXPECT_EQ(cache.vertexStamp, nullptr);
  EXPECT_EQ(cache.vertexCapacity, 0);
  EXPECT_EQ(cache.checkCount, 0);
}

TEST_F(CollisionModel, ContactSurfaceTypeWithoutMapIsTheMaterials) {
  struct ColouredMaterial : kyCollisionTestMaterial {
    ColouredMaterial() : kyCollisionTestMaterial("coloured", 1, 0) {}
    kyVec3 GetSurfaceColor() const override { return kyVec3(0.25f, 0.5f, 0.75f); }
  } material;
  contactInfo_t contact{};
  // The 9s are a marker no material returns, so an untouched array can be told from a written one.
  // The colour is written even when the returned type is null, and a null colour pointer is
  // accepted.
  float colour[3] = {9, 9, 9};
  EXPECT_EQ(manager.GetContactSurfaceType(contact, nullptr, colour), nullptr);
  EXPECT_EQ(colour[0], 9.0f);  // no material: nothing written
  contact.material = &material;
  EXPECT_EQ(manager.GetContactSurfaceType(contact, nullptr, colour), nullptr);
  EXPECT_EQ(colour[0], 0.25f);
  EXPECT_EQ(colour[1], 0.5f);
  EXPECT_EQ(colour[2], 0.75f);
  EXPECT_EQ(manager.GetContactSurfaceType(contact, nullptr, nullptr), nullptr);
}

// A map of "left" over s in [0, 0.5] and "right" over [0.5, 1] on a floor whose s is x / 64.
TEST_F(CollisionModel, ContactSurfaceTypeComesFromTheMapAtTheWrappedCoordinates) {
  kyCollisionTestDecl<zuDeclSurfaceType> left("left"), right("right");
  // Set before the map is parsed, because the text refers to both types by name.
  decls.extra = {&left, &right};
  kyCollisionTestDecl<zuDeclSurfaceTypeMap> map("floorMap");
  const char* text =
      "{ width 64 height 64 rect { surfaceType left surfaceColor (1 0 0) coords (0 0) (32 64) }"
      " rect { surfaceType right surfaceColor (0 0 1) coords (32 0) (64 64) } }";
  ASSERT_TRUE(map.Parse(text, static_cast<int>(std::strlen(text))));
  kyCollisionTestMaterial material("floor", 1, 0);
  material.surfaceTypeMapDecl = &map;
  // The material's own type is "left", so an answer of "right" can only have come from the map.
  material.surfaceType = &left;

  collisionPolygon_t floor{};
  floor.plane = kyPlane(kyVec3(0, 0, 1), 0);
  floor.texMatrix[0] = 1.0f / 64.0f;  // s = x / 64, t = y / 64
  floor.texMatrix[3] = 1.0f / 64.0f;
  struct Case {
    float x;
    // The offset is a 16-bit fraction of one repeat: 32768 / 65536 = 0.5. In the last case s is 16
    // / 64 + 0.5 = 0.75, which falls in the right half. At x = 64 a plain wrap would turn 1 into 0
    // and answer "left".
    uint16_t offsetS;
    const kyDecl* expected;
  } cases[] = {
      {16, 0, &left},        // s 0.25
      {48, 0, &right},       // s 0.75
      {-16, 0, &right},      // s -0.25 wraps to 0.75
      {64, 0, &right},       // s exactly 1 stays 1
      {80, 0, &left},        // s 1.25 wraps to 0.25
      {16, 32768, &right},   // the offset adds 0.5
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    floor.texOffset[0] = c.offsetS;
    contactInfo_t contact{};
    contact.material = &material;
    contact.point = kyVec3(c.x, 8, 0);
    float colour[3] = {};
    EXPECT_EQ(manager.GetContactSurfaceType(contact, &floor, colour), c.expected);
    EXPECT_EQ(colour[2], c.expected == &right ? 1.0f : 0.0f);
  }
  // A point on no area falls back to the material's own type.
  {
    kyCollisionTestDecl<zuDeclSurfaceTypeMap> partial("partialMap");
    const char* partialText = "{ width 64 height 64 rect { surfaceType right coords (0 0) (8 8) } }";
    ASSERT_TRUE(partial.Parse(partialText, static_cast<int>(std::strlen(partialText))));
    material.surfaceTypeMapDecl = &partial;
    contactInfo_t contact{};
    contact.material = &material;
    // The offset of the last case is still set, so s is 40 / 64 + 0.5, wrapped to 0.125, on the
    // border of the area. The point misses because t is 40 / 64 = 0.625 and the area ends at 8 /
    // 64 = 0.125.
    contact.point = kyVec3(40, 40, 0);
    EXPECT_EQ(manager.GetContactSurfaceType(contact, &floor, nullptr), &left);
  }
}

TEST_F(CollisionModel, TraceModelWithoutItsMaterialIsSolid) {
  kyDeclManager* installed = declManager;
  // Without a declaration manager no material can be looked up. The polygons then get number 0,
  // which stands for no material, and solid contents. The pointer is put back before the checks,
  // so the teardown finds it in place.
  declManager = nullptr;
  kyCollisionModelLocal* m = FromTrm(BoxTrm(kyVec3(-1, -1, -1), kyVec3(1, 1, 1)));
  declManager = installed;
  EXPECT_EQ(m->polygons[0].material, 0u);
  EXPECT_EQ(m->polygons[0].contents, CONTENTS_SOLID);
}

}  // namespace
