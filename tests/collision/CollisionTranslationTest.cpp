// Translations: the free cases, the refused huge movement, the movement carried into a placed
// model's space with the trace model's polygons, edges and vertices prepared, and the node walk.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "collision/CollisionModelManagerLocal.h"
#include "collision/CollisionQuery.h"
#include "corelib/math/Angles.h"
#include "tests/collision/CollisionTestSupport.h"
#include "tests/support/SessionStub.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestRenderSystem.h"

namespace {

// 90 degrees about z: model x points along world y.
const kyMat3 quarterTurn(0, 1, 0, -1, 0, 0, 0, 0, 1);

// Each test gets its own manager holding one solid cube, 64 units to each side of its origin. The
// tests call Translation and check two things: the trace result handed back, and the working state
// the call leaves in the manager's main query, such as the moved start and end, the marked faces
// and the stamps. TearDown undoes the steps of SetUp in reverse order.
class CollisionTranslation : public ::testing::Test {
protected:
  void SetUp() override {
    manager.Init();
    manager.RegisterThread();
    target = manager.ModelFromTrm(nullptr, "target", BoxTrm(kyVec3(-64, -64, -64), kyVec3(64, 64, 64)), true);
  }
  void TearDown() override {
    manager.FreeModel(target);
    manager.UnregisterThread();
    manager.Shutdown();
  }
  // Holds what the latest Translation left behind, so a test has to read it before it makes the
  // next call.
  collisionQuery_t& Query() { return *manager.GetMainQuery(); }

  // Declared ahead of the manager, so it is constructed first and destroyed last.
  kyCollisionTestEnv decls;
  kyCollisionModelManagerLocal manager;
  kyCollisionModel* target = nullptr;
  // Reaches 4 units from its centre along each axis. The extents and distances of 5 expected in
  // the tests below are this reach plus one unit.
  const kyTraceModel mover = BoxTrm(kyVec3(-4, -4, -4), kyVec3(4, 4, 4));
};

TEST_F(CollisionTranslation, WithoutAModelTheMovementIsFree) {
  trace_t tr{};
  // A marker value: if the call wrote a contact type, the 77 would be gone.
  tr.c.type = 77;
  manager.Translation(&tr, kyVec3(1, 2, 3), kyVec3(40, 50, 60), &mover, quarterTurn, -1, nullptr, vec3_zero,
                      mat3_identity);
  EXPECT_EQ(tr.fraction, 1.0f);
  EXPECT_EQ(tr.endpos, kyVec3(40, 50, 60));
  EXPECT_EQ(tr.endAxis, quarterTurn);
  EXPECT_EQ(tr.c.type, 77);  // nothing else is written
  // The manager is new for this test, so a count still at zero shows that no check was started.
  EXPECT_EQ(Query().checkCache.checkCount, 0);
}

// With equal start and end there is nothing to sweep, so the answer is one of two values: 0 when
// the place is solid, 1 when it is free. At x = 200 the box reaches down to 196, well clear of the
// cube's face at 64, while (1, 2, 3) lies deep inside.
TEST_F(CollisionTranslation, NoMovementIsAPositionTest) {
  struct Case {
    const char* what;
    const kyTraceModel* trm;
    kyVec3 at;
    float fraction;
  } cases[] = {
      {"box outside", &mover, kyVec3(200, 2, 3), 1.0f},
      {"point outside", nullptr, kyVec3(200, 2, 3), 1.0f},
      {"box inside", &mover, kyVec3(1, 2, 3), 0.0f},
      {"point inside", nullptr, kyVec3(1, 2, 3), 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    trace_t tr{};
    tr.c.material = &decls.material;
    // Serves as a non-null marker; the test compares the pointer with null and never reads through
    // it. A null afterwards proves that the call cleared the field.
    tr.c.surfaceType = reinterpret_cast<const zuDeclSurfaceType*>(&decls);
    manager.Translation(&tr, c.at, c.at, c.trm, quarterTurn, -1, target, vec3_zero, mat3_identity);
    EXPECT_EQ(tr.fraction, c.fraction);
    EXPECT_EQ(tr.endpos, c.at);
    EXPECT_EQ(tr.endAxis, quarterTurn);
    EXPECT_EQ(tr.c.contents, c.fraction == 0.0f ? -1 : 0);
    // The box inside the cube is left out of this check. The point inside is not: it reports solid
    // contents, yet its material and surface type must still be null.
    if (c.fraction == 1.0f || !c.trm) {
      EXPECT_EQ(tr.c.material, nullptr);
      EXPECT_EQ(tr.c.surfaceType, nullptr);
    }
  }
}

// Keeps the debug arrows drawn into it.
struct ArrowWorld : kyTestRenderWorld {
  struct arrow_t {
    kyVec4 color;
    kyVec3 start, end;
    int size, lifetime;
  };
  void DebugArrow(const kyVec4& color, const kyVec3& start, const kyVec3& end, int size, int lifetime,
                  bool) override {
    arrows.push_back({color, start, end, size, lifetime});
  }
  std::vector<arrow_t> arrows;
};

// Hands out whatever world the test sets. The pointer is not owned, and null plays the part of a
// session without a game world.
struct ArrowSession : kySessionStub {
  kyRenderWorld* GameRenderWorld() const override { return world; }
  kyRenderWorld* world = nullptr;
};

// The limit is inclusive and holds for trace models alone: a box may move exactly 4096 units,
// 4096.01 is refused, and a point passes with 100000. A refusal leaves the mover at its start with
// fraction 0, resets the contact, prints a message and draws the refused movement as an arrow.
TEST_F(CollisionTranslation, TraceModelsMoveAtMost4096UnitsAtOnce) {
  ArrowWorld world;
  ArrowSession session;
  session.world = &world;
  kySession* savedSession = gameSession;
  gameSession = &session;
  struct Case {
    const char* what;
    const kyTraceModel* trm;
    float distance;
    float fraction;
  } cases[] = {
      {"box by 4096", &mover, 4096.0f, 1.0f},
      {"box by 4096.01", &mover, 4096.01f, 0.0f},
      {"point by 100000", nullptr, 100000.0f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Printed text piles up across cases. Without this the point case, which expects silence,
    // would still see the message of the refused box before it.
    kyTestEnv::common.Clear();
    trace_t tr{};
    // These contact fields start with values that differ from the expected ones, so a field the
    // call forgot to reset would show.
    tr.c.contents = 5;
    tr.c.type = CONTACT_EDGE;
    tr.c.modelFeature = 9;
    tr.c.trmFeature = 4;
    tr.c.material = &decls.material;
    // At z = 200 the box's underside is at 196, far above the cube's top at 64, so nothing can
    // block the way and a fraction of 0 can come only from the refusal. Floats near 4196 are about
    // 0.0005 apart, so the extra 0.01 survives being added to the start.
    const kyVec3 start(100, 0, 200), end = start + kyVec3(c.distance, 0, 0);
    manager.Translation(&tr, start, end, c.trm, quarterTurn, -1, target, vec3_zero, mat3_identity);
    EXPECT_EQ(tr.fraction, c.fraction);
    if (c.fraction == 0.0f) {
      EXPECT_EQ(tr.endpos, start);
      EXPECT_EQ(tr.endAxis, quarterTurn);
      EXPECT_EQ(tr.c.point, start);
      EXPECT_EQ(tr.c.normal, vec3_zero);
      EXPECT_EQ(tr.c.material, nullptr);
      EXPECT_EQ(tr.c.surfaceColor, kyVec3(1, 1, 1));
      // Nothing of the caller's earlier contact survives.
      EXPECT_EQ(tr.c.contents, 0);
      EXPECT_EQ(tr.c.type, CONTACT_NONE);
      EXPECT_EQ(tr.c.modelFeature, 0);
      EXPECT_EQ(tr.c.trmFeature, 0);
      EXPECT_EQ(kyTestEnv::common.printed, "kyCollisionModelManagerLocal::Translation: huge translation\n");
      // Stops here if no arrow was drawn, since the next lines index the first one.
      ASSERT_EQ(world.arrows.size(), 1u);
      EXPECT_EQ(world.arrows[0].color, kyVec4(1, 0, 0, 1));
      EXPECT_EQ(world.arrows[0].start, start);
      EXPECT_EQ(world.arrows[0].end, end);
      EXPECT_EQ(world.arrows[0].size, 1);
      EXPECT_EQ(world.arrows[0].lifetime, 0);
    } else {
      EXPECT_EQ(tr.endpos, end);
      EXPECT_EQ(tr.c.type, CONTACT_NONE);
      EXPECT_EQ(tr.c.contents, 0);
      EXPECT_EQ(kyTestEnv::common.printed, "");
      EXPECT_TRUE(world.arrows.empty());
    }
    world.arrows.clear();
  }
  // Without a game world the refusal only prints.
  session.world = nullptr;
  trace_t tr{};
  manager.Translation(&tr, vec3_zero, kyVec3(5000, 0, 0), &mover, mat3_identity, -1, target, vec3_zero, mat3_identity);
  EXPECT_EQ(tr.fraction, 0.0f);
  gameSession = savedSession;
}

// A box moved along world x against a model at (100, 0, 0) turned a quarter about z: in model
// space it moves along -y from (20, -10, 0) to (20, -30, 0).
TEST_F(CollisionTranslation, TraceModelIsCarriedIntoThePlacedModelsSpace) {
  trace_t tr{};
  // Relative to the model origin the start is (10, 20, 0). The model's x axis is world y, giving
  // 20, and its y axis is world -x, giving -10. The end, relative (30, 20, 0), becomes (20, -30,
  // 0) in the same way.
  const kyVec3 start(110, 20, 0), end(130, 20, 0);
  manager.Translation(&tr, start, end, &mover, mat3_identity, -1, target, kyVec3(100, 0, 0), quarterTurn);
  // The whole path lies inside the cube and reaches none of its faces, so the sweep is free
  // although it starts in solid. A position test at such a place would return 0.
  EXPECT_EQ(tr.fraction, 1.0f);
  EXPECT_EQ(tr.endpos, end);
  EXPECT_EQ(tr.endAxis, mat3_identity);

  const collisionQuery_t& q = Query();
  EXPECT_EQ(q.start, kyVec3(20, -10, 0));
  EXPECT_EQ(q.end, kyVec3(20, -30, 0));
  EXPECT_EQ(q.dir, kyVec3(0, -20, 0));
  EXPECT_EQ(q.kind, CQ_TRANSLATION);
  EXPECT_FALSE(q.pointTrace);
  EXPECT_TRUE(q.isConvex);
  // Only the vertices of the leading face count for the size.
  const kyBoundsShort size(-4, -4, -4, 4, -4, 4), bounds(14, -36, -6, 26, -12, 6);
  // Movement is towards -y, so the leading face is the one at y = -4 and the size's y range
  // shrinks to that single value, while x and z keep -4 to 4.
  EXPECT_EQ(std::memcmp(&q.size, &size, sizeof(size)), 0);
  // The size swept from start to end, widened by 2 units. In y the low side is -30 - 4 - 2 = -36
  // and the high side -10 - 4 + 2 = -12; in x, 20 - 4 - 2 = 14 and 20 + 4 + 2 = 26.
  EXPECT_EQ(std::memcmp(&q.bounds, &bounds, sizeof(bounds)), 0);
  EXPECT_EQ(q.extents, kyVec3(5, 5, 5));
  // Both cull planes hold the line of movement; the box reaches 4 units from each.
  EXPECT_FLOAT_EQ(q.tracePlane1.Distance(q.start), 0.0f);
  EXPECT_FLOAT_EQ(q.tracePlane1.Distance(q.end), 0.0f);
  EXPECT_FLOAT_EQ(q.tracePlane2.Distance(q.end), 0.0f);
  EXPECT_FLOAT_EQ(q.traceDist1, 5.0f);
  EXPECT_FLOAT_EQ(q.traceDist2, 5.0f);

  // Only the face towards the movement takes part, with its 4 edges and 4 vertices.
  int usedPolys = 0, usedEdges = 0, usedVerts = 0;
  // Faces that take no part stay in the array with their flag off, so counting has to go by the
  // flag and not by numPolys.
  for (int i = 0; i < q.numPolys; i++) {
    if (!q.polys[i].used) continue;
    usedPolys++;
    EXPECT_EQ(q.polys[i].plane.Normal(), kyVec3(0, -1, 0));
    // The plane is stored so that normal * p + d = 0. The leading face lies at y = -10 - 4 = -14,
    // and with normal -y that gives d = -14.
    EXPECT_FLOAT_EQ(q.polys[i].plane.d, -14.0f);
  }
  for (int i = 0; i < q.numVerts; i++) {
    if (!q.vertices[i].used) continue;
    usedVerts++;
    EXPECT_FLOAT_EQ(q.vertices[i].p.y, -14.0f);
    EXPECT_EQ(q.vertices[i].endp, q.vertices[i].p + q.dir);
  }
  // Edges are numbered from 1, whereas their bit numbers start at 0, hence the i - 1 below.
  for (int i = 1; i <= q.numEdges; i++) {
    const queryEdge_t& e = q.edges[i];
    if (!e.used) continue;
    usedEdges++;
    EXPECT_EQ(e.bitNum, i - 1);
    // The sweep vector encodes the normal of the plane the moving edge sweeps.
    const kyVec3 swept = (q.vertices[e.vertexNum[0]].p - q.vertices[e.vertexNum[1]].p).Cross(q.dir);
    // The components of the swept normal are stored in reverse order, with the first and last
    // negated. An 8-unit edge along x moved by (0, -20, 0) sweeps a normal of 160 units along z,
    // its sign set by the vertex order, and that value is found negated in cross.x.
    EXPECT_NEAR(-e.cross.z, swept.x, 1e-3f);
    EXPECT_NEAR(e.cross.y, swept.y, 1e-3f);
    EXPECT_NEAR(-e.cross.x, swept.z, 1e-3f);
  }
  EXPECT_EQ(usedPolys, 1);
  EXPECT_EQ(usedEdges, 4);
  EXPECT_EQ(usedVerts, 4);
}

// Moving up along z, the top face leads, the bottom one trails and the four sides are parallel to
// the path. The convex box uses just the top; the same box flagged as non-convex adds the sides, 1
// + 4 = 5. The trailing face counts in neither case.
TEST_F(CollisionTranslation, FacesParallelToTheMovementCountOnlyForNonConvexModels) {
  kyTraceModel concave = mover;
  concave.isConvex = false;
  struct Case {
    const kyTraceModel* trm;
    int polys;
  } cases[] = {{&mover, 1}, {&concave, 5}};
  for (const Case& c : cases) {
    trace_t tr{};
    manager.Translation(&tr, kyVec3(0, 0, 100), kyVec3(0, 0, 140), c.trm, mat3_identity, -1, target, vec3_zero,
                        mat3_identity);
    int used = 0;
    for (int i = 0; i < Query().numPolys; i++) used += Query().polys[i].used ? 1 : 0;
    EXPECT_EQ(used, c.polys);
    EXPECT_EQ(Query().isConvex, c.trm->isConvex);
  }
}

TEST_F(CollisionTranslation, PointIsSweptInModelSpaceAndEndsUnrotated) {
  trace_t tr{};
  manager.Translation(&tr, kyVec3(110, 20, 5), kyVec3(110, 60, 5), nullptr, quarterTurn, -1, target,
                      kyVec3(100, 0, 0), quarterTurn);
  // In model space the point goes from x = 20 to x = 60 and stops 4 units short of the cube's face
  // at 64, so it crosses nothing.
  EXPECT_EQ(tr.fraction, 1.0f);
  EXPECT_EQ(tr.endpos, kyVec3(110, 60, 5));
  // The quarter turn passed in is dropped for a moving point. When start equals end, the given
  // axis comes back for points as well.
  EXPECT_EQ(tr.endAxis, mat3_identity);
  const collisionQuery_t& q = Query();
  EXPECT_TRUE(q.pointTrace);
  EXPECT_EQ(q.numVerts, 1);
  EXPECT_EQ(q.numEdges, 0);
  EXPECT_EQ(q.start, kyVec3(20, -10, 5));
  EXPECT_EQ(q.end, kyVec3(60, -10, 5));
  EXPECT_EQ(q.vertices[0].p, q.start);
  EXPECT_EQ(q.extents, kyVec3(1, 1, 1));
  EXPECT_EQ(q.traceDist1, 1.0f);
}

// A tree split at x = 0 with one polygon on each side: the walk reaches only the sides the
// movement (widened by the trace model's extents) passes through.
TEST_F(CollisionTranslation, NodeWalkVisitsOnlyTheSidesTheMovementReaches) {
  kyCollisionModelLocal* m = manager.AllocModel();
  m->node = manager.AllocNode(m, 8);
  // Type 0 splits on x, and -1 below marks a leaf. Child 0 takes the side above the split, child 1
  // the side below.
  m->node->planeType = 0;
  m->node->planeDist = 0.0f;
  for (int side = 0; side < 2; side++) {
    collisionNode_t* leaf = manager.AllocNode(m, 8);
    leaf->planeType = -1;
    leaf->parent = m->node;
    m->node->children[side] = leaf;
    // Bounds that every query reaches, so each polygon the walk reaches is stamped.
    manager.AllocPolygon(m, 0)->bounds = kyBoundsShort(-1000, -1000, -1000, 1000, 1000, 1000);
    // Polygons are referred to by number. One is allocated per pass, so the loop counter is also
    // the number of the polygon just made.
    manager.AddPolygonRef(m, leaf, side);  // polygon 0 above the split, 1 below
  }
  manager.AddModel(m);

  struct Case {
    const char* what;
    const kyTraceModel* trm;
    // The ends of the movement in world x. The extent is 1 for a point and 5 for the box, and
    // touching the split exactly does not count: from 0.5 a point reaches below it, from 1.0 it
    // does not, and likewise 4.5 against 5.0 for the box.
    float x1, x2;
    bool above, below;
  } cases[] = {
      {"point above", nullptr, 10, 20, true, false},
      {"point below", nullptr, -5, -20, false, true},
      {"point across", nullptr, 10, -10, true, true},
      {"point within its extent of the split", nullptr, 0.5f, 5, true, true},
      {"point just beyond its extent", nullptr, 1.0f, 5, true, false},
      {"box within its extent", &mover, 4.5f, 30, true, true},
      {"box beyond its extent", &mover, 5.0f, 30, true, false},
      {"box placed across by the model origin", &mover, 20, 30, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The label decides the placement here, so rewording the last case without "origin" would
    // change what it tests.
    const bool shifted = std::string(c.what).find("origin") != std::string::npos;
    // With the model at 22, the movement from 20 to 30 runs from -2 to 8 in model space and so
    // crosses the split.
    const kyVec3 origin = shifted ? kyVec3(22, 0, 0) : vec3_zero;
    trace_t tr{};
    manager.Translation(&tr, kyVec3(c.x1, 3, 3), kyVec3(c.x2, 3, 3), c.trm, mat3_identity, -1, m, origin,
                        mat3_identity);
    const collisionCheckCache_t& cache = Query().checkCache;
    // Stamps from earlier cases stay in the cache. A polygon was reached by this call only if its
    // stamp equals the current count, which is why the comparison is not against zero.
    EXPECT_EQ(cache.polygonStamp[0] == cache.checkCount, c.above);
    EXPECT_EQ(cache.polygonStamp[1] == cache.checkCount, c.below);
    EXPECT_EQ(tr.fraction, 1.0f);
  }
  manager.FreeModel(m);
  manager.PurgeModels();
}

}  // namespace
