// Building collision models from map primitives and finishing them: shared vertexes and edges,
// faces cut by the solid brushes around them, patches, two-sided materials, merging and
// compaction, and the compilation of a map's entities into named models.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "collision/CollisionModelManagerLocal.h"
#include "collision/CollisionQuery.h"
#include "tests/collision/CollisionMapSupport.h"
#include "tests/collision/CollisionTestSupport.h"

namespace {

// Exercises the collision builder at two levels: some tests call single steps, such as finding a
// vertex, sharing an edge or merging two polygons, on a model of their own, while others describe
// a map as boxes and patches, compile it and inspect the finished models. The fixture holds what
// both need: an initialised manager, a compile request to fill with entities, and materials that
// differ in contents and culling. Compiled models are read from the manager by index; a model made
// with NewModel() belongs to the test, which releases it with Free().
class CollisionBuild : public ::testing::Test {
protected:
  void SetUp() override {
    manager.Init();
    // Cleared after Init(), so that messages from the start-up do not count in a test's checks.
    kyTestEnv::common.Clear();
    // This cull type is what gives the material's faces a back face in the two-sided test.
    twoSided.cullType = 2;
    for (kyDecl* m : {static_cast<kyDecl*>(&solid), static_cast<kyDecl*>(&other), static_cast<kyDecl*>(&opaqueOnly),
                      static_cast<kyDecl*>(&twoSided)}) {
      env.extra.push_back(m);
    }
  }
  void TearDown() override { manager.Shutdown(); }

  // Compiles the request's entities into the manager's models.
  void Compile() {
    // The output files take their names from this one, as in maps/t.cm and maps/t.cmb.
    request.fileName = "maps/t";
    manager.CompileMapCollision(request);
  }
  kyCollisionModelLocal* Model(int i) { return manager.GetModels()[i]; }
  // Prepares the manager for direct calls to its build steps: the build state comes first, then
  // the hashes for a box of 1000 units each way, then the model itself. The tests that use it keep
  // their geometry inside that box.
  kyCollisionModelLocal* NewModel(const char* name) {
    manager.AllocBuildState();
    kyBounds b(kyVec3(-1000, -1000, -1000), kyVec3(1000, 1000, 1000));
    manager.ResetBuildHashes(b);
    return manager.NewBuildModel(name, 1, 1);
  }
  static void Free(kyCollisionModelLocal* m) {
    m->Clear();
    delete m;
  }

  // Declared before the manager, so it is constructed first and destroyed last.
  kyCollisionTestEnv env;
  kyCollisionModelManagerLocal manager;
  collisionCompileRequest_t request;
  kyCollisionTestMaterial solid{"textures/solid", 1, 0};
  kyCollisionTestMaterial other{"textures/other", 1, 0};
  kyCollisionTestMaterial opaqueOnly{"textures/glass", 2, 0};  // no collision contents under the mask
  kyCollisionTestMaterial twoSided{"textures/grate", 1, 0};
};

TEST_F(CollisionBuild, VertexesSnapAndShareWithinATenth) {
  kyCollisionModelLocal* m = NewModel("m");
  // The cases run in order on one model, and each relies on the vertexes stored before it. 10.2 is
  // more than a tenth from 10 and gets a new vertex. The fourth point is off by 0.09 and 0.05 on
  // two axes, about 0.103 in a straight line, and is still shared, so the tenth does not limit the
  // raw straight-line distance.
  struct Case {
    kyVec3 at;
    bool found;
    int index;
    kyVec3 stored;
  } cases[] = {
      {kyVec3(10.004f, 20, 30), false, 0, kyVec3(10, 20, 30)},
      {kyVec3(10.05f, 20, 30), true, 0, kyVec3(10, 20, 30)},
      {kyVec3(10.2f, 20, 30), false, 1, kyVec3(10.2f, 20, 30)},
      {kyVec3(10.2f, 20.09f, 29.95f), true, 1, kyVec3(10.2f, 20, 30)},
      {kyVec3(-4, 0, 0), false, 2, kyVec3(-4, 0, 0)},
  };
  for (const Case& c : cases) {
    int n = -1;
    EXPECT_EQ(manager.FindOrAddVertex(m, c.at, n, nullptr), c.found) << c.at.ToString();
    EXPECT_EQ(n, c.index) << c.at.ToString();
    EXPECT_EQ(m->vertices[n], c.stored) << c.at.ToString();
  }
  EXPECT_EQ(m->numVertices, 3);
  Free(m);
}

TEST_F(CollisionBuild, AnEdgeIsSharedOnceBackwardsAndNeverForwards) {
  kyCollisionModelLocal* m = NewModel("m");
  const kyVec3 a(0, 0, 0), b(64, 0, 0);
  int e1, e2, e3, e4, degenerate;
  // Two neighbouring faces wound the same way run along their common edge in opposite directions,
  // so only a request from b to a can share an edge stored from a to b.
  EXPECT_FALSE(manager.FindOrAddEdge(m, a, b, e1, -1, nullptr, nullptr));
  EXPECT_EQ(e1, 1);  // edge 0 is never handed out
  EXPECT_FALSE(manager.FindOrAddEdge(m, a, b, e2, -1, nullptr, nullptr));  // same direction: a new edge
  EXPECT_EQ(e2, 2);
  // Backwards: the newest edge of the bucket with one user is shared first.
  EXPECT_TRUE(manager.FindOrAddEdge(m, b, a, e3, -1, nullptr, nullptr));
  // The minus sign says that the face runs along edge 2 against its stored direction.
  EXPECT_EQ(e3, -2);
  // Two users fill an edge, which is why the next backwards request goes to edge 1.
  EXPECT_EQ(m->edges[2].numUsers, 2);
  EXPECT_TRUE(manager.FindOrAddEdge(m, b, a, e4, -1, nullptr, nullptr));
  EXPECT_EQ(e4, -1);
  EXPECT_FALSE(manager.FindOrAddEdge(m, b, a, e4, -1, nullptr, nullptr));  // both used twice: a third face gets its own
  EXPECT_EQ(e4, 3);
  // The end at 0.05 falls on the vertex at the origin, so both ends are one vertex. The call
  // returns true with the reserved number 0, and no edge is stored.
  EXPECT_TRUE(manager.FindOrAddEdge(m, a, kyVec3(0.05f, 0, 0), degenerate, -1, nullptr, nullptr));
  EXPECT_EQ(degenerate, 0);
  Free(m);
}

TEST_F(CollisionBuild, FacesInsideSolidBrushesGoAndFacesHalfInsideAreCut) {
  collisionCompileEntity_t& world = CM_NewEntity(request);
  CM_AddBox(world, kyVec3(0, 0, 0), kyVec3(64, 64, 64), &solid);
  CM_AddBox(world, kyVec3(32, 0, 0), kyVec3(96, 64, 128), &solid);
  Compile();
  ASSERT_EQ(manager.GetModels().Num(), 1);
  const kyCollisionModelLocal& m = *Model(0);
  EXPECT_STREQ(m.name.c_str(), "worldMap");
  // The first box's +x face lies inside the second; the second's -x face reaches above the first
  // and keeps that part.
  EXPECT_EQ(m.numRemovedPolygons, 1);
  bool cutTop = false;
  for (int p = 0; p < m.numPolygons; p++) {
    const collisionPolygon_t& polygon = m.polygons[p];
    // The second box has its top at 128, so an upward face at height 64 can only come from the
    // first box.
    if (polygon.plane.Normal() == kyVec3(0, 0, 1) && polygon.bounds.b[1][2] == 64) {
      EXPECT_EQ(polygon.bounds.b[0][0], 0);
      EXPECT_EQ(polygon.bounds.b[1][0], 32);  // the half under the taller box is gone
      cutTop = true;
    }
  }
  // Without this flag the test would also pass if the loop met no such face at all.
  EXPECT_TRUE(cutTop);
  CM_ExpectFinished(m);
}

TEST_F(CollisionBuild, CoplanarFacesStayWhenFacingTheSameWayAndGoWhenFacingEachOther) {
  collisionCompileEntity_t& world = CM_NewEntity(request);
  CM_AddBox(world, kyVec3(0, 0, 0), kyVec3(64, 64, 64), &solid);
  CM_AddBox(world, kyVec3(32, 0, 0), kyVec3(96, 64, 64), &solid);    // tops on one plane
  CM_AddBox(world, kyVec3(96, 0, 0), kyVec3(160, 64, 64), &solid);   // touching the second at x = 96
  Compile();
  const kyCollisionModelLocal& m = *Model(0);
  // The overlap's two inner faces and the touching pair facing each other.
  EXPECT_EQ(m.numRemovedPolygons, 4);
  // The second box covers the first one's top from x = 32 on, but both tops face up in one plane,
  // so the first must still reach x = 64. Counting, where a flag would do for presence, also
  // catches a top that is kept twice.
  int wholeFirstTop = 0;
  for (int p = 0; p < m.numPolygons; p++) {
    const collisionPolygon_t& polygon = m.polygons[p];
    if (polygon.plane.Normal() == kyVec3(0, 0, 1) && polygon.bounds.b[0][0] == 0) {
      wholeFirstTop += polygon.bounds.b[1][0] >= 64;
    }
    // A polygon whose lowest and highest x are both 96 lies in the plane where the second and
    // third boxes touch, and neither of their two faces may remain there.
    EXPECT_FALSE(polygon.plane.Normal().x != 0 && polygon.bounds.b[0][0] == 96 && polygon.bounds.b[1][0] == 96);
  }
  EXPECT_EQ(wholeFirstTop, 1);
  CM_ExpectFinished(m);
}

TEST_F(CollisionBuild, SidesWithoutCollisionContentsMakeNothing) {
  collisionCompileEntity_t& world = CM_NewEntity(request);
  CM_AddBox(world, kyVec3(0, 0, 0), kyVec3(64, 64, 64), &opaqueOnly);
  CM_AddBox(world, kyVec3(100, 0, 0), kyVec3(164, 64, 64), &solid);
  Compile();
  const kyCollisionModelLocal& m = *Model(0);
  // One brush and the six faces of one box are left, so the first box adds neither; the bounds
  // starting at 100 or beyond confirm that it does not widen the model either.
  EXPECT_EQ(m.numBrushes, 1);
  EXPECT_EQ(m.numPolygons, 6);
  EXPECT_GE(m.bounds[0].x, 100.0f);
}

TEST_F(CollisionBuild, AWindingReachingTheWorldsEdgeIsDegenerate) {
  collisionCompileEntity_t& world = CM_NewEntity(request);
  // The box extends to 131072, which is 2 to the 17th, while its other sides are ordinary.
  CM_AddBox(world, kyVec3(0, 0, 0), kyVec3(131072, 64, 64), &solid);
  Compile();
  EXPECT_NE(kyTestEnv::common.TakeWarnings().find(
                "kyCollisionModelManagerLocal::PolygonFromWinding: model worldMap primitive 0 is degenerate"),
            std::string::npos);
}

// Every pillar through the floor cuts its top face into more pieces, so a 16 x 16 grid of them
// overflows the chop list: the build warns instead of writing past it and keeps the whole face.
TEST_F(CollisionBuild, AFaceChoppedIntoTooManyPiecesWarns) {
  collisionCompileEntity_t& world = CM_NewEntity(request);
  CM_AddBox(world, kyVec3(0, 0, -16), kyVec3(1024, 1024, 0), &solid);
  for (int i = 0; i < 16; i++) {
    for (int j = 0; j < 16; j++) {
      // The offsets of 2 units per row and column keep neighbouring pillars from lining up, so
      // their sides cut the floor along different lines. The last pillar starts at 24 + 960 + 30 =
      // 1014 and ends at 1022, still inside the 1024 floor, and each one runs from -8 to 64,
      // through the floor's top at 0.
      const kyVec3 lo(24.0f + 64.0f * i + 2.0f * j, 24.0f + 64.0f * j + 2.0f * i, -8.0f);
      CM_AddBox(world, lo, lo + kyVec3(8, 8, 72), &solid);
    }
  }
  Compile();
  EXPECT_NE(kyTestEnv::common.TakeWarnings().find(
                "kyCollisionModelManagerLocal::ChopWindingWithBrush: primitive 0 more than 256 windings"),
            std::string::npos);
  ASSERT_EQ(manager.GetModels().Num(), 1);
  const kyCollisionModelLocal& m = *Model(0);
  bool floorKept = false;
  for (int p = 0; p < m.numPolygons; p++) {
    const collisionPolygon_t& polygon = m.polygons[p];
    if (polygon.plane.Normal() == kyVec3(0, 0, 1) && polygon.bounds.b[1][2] == 0) {
      // The pillars' tops are at 64, so an upward face at height 0 is the floor's. Spanning x from
      // 0 to 1024 in a single polygon shows that it was not left in pieces.
      floorKept = floorKept || (polygon.bounds.b[0][0] == 0 && polygon.bounds.b[1][0] == 1024);
    }
  }
  EXPECT_TRUE(floorKept);  // the pieces are dropped, never the face
  CM_ExpectFinished(m);
}

TEST_F(CollisionBuild, PatchCellsBecomeQuadsWhenPlanarAndTrianglesWhenTwisted) {
  // The fourth corner decides the shape: raised by 0.05 the cell still counts as flat and gives
  // one polygon of four edges, raised by 16 it is split into two triangles.
  struct Case {
    float raised;
    std::vector<int> polygons;
  } cases[] = {{0.05f, {4}}, {16.0f, {3, 3}}};
  for (const Case& c : cases) {
    collisionCompileRequest_t patchMap;
    collisionCompileEntity_t& world = CM_NewEntity(patchMap);
    CM_AddPatch(world, 2, 2, {kyVec3(0, 0, 0), kyVec3(64, 0, 0), kyVec3(0, 64, 0), kyVec3(64, 64, c.raised)}, &solid);
    patchMap.fileName = "maps/p";
    manager.CompileMapCollision(patchMap);
    // This holds in the second round too, so a compile replaces the models of the one before it.
    ASSERT_EQ(manager.GetModels().Num(), 1);
    const kyCollisionModelLocal& m = *Model(0);
    std::vector<int> sizes;
    for (int p = 0; p < m.numPolygons; p++) sizes.push_back(m.polygons[p].numEdges);
    EXPECT_EQ(sizes, c.polygons) << c.raised;
    CM_ExpectFinished(m);
  }
}

TEST_F(CollisionBuild, TwoSidedMaterialsGiveBackFacesOverTheSameEdges) {
  collisionCompileEntity_t& world = CM_NewEntity(request);
  CM_AddPatch(world, 2, 2, {kyVec3(0, 0, 0), kyVec3(64, 0, 0), kyVec3(0, 64, 0), kyVec3(64, 64, 0)}, &twoSided);
  Compile();
  const kyCollisionModelLocal& m = *Model(0);
  ASSERT_EQ(m.numPolygons, 2);
  // The planes are exact opposites, so the second polygon is the first one seen from behind.
  EXPECT_EQ(m.polygons[0].plane, -m.polygons[1].plane);
  // Four edges for the square plus the reserved edge 0, which is why the loop starts at 1. The
  // front and the back face use each edge once, in opposite directions.
  EXPECT_EQ(m.numEdges, 5);
  for (int e = 1; e < m.numEdges; e++) EXPECT_EQ(m.edges[e].numUsers, 2);
}

TEST_F(CollisionBuild, NeighboursOfOnePrimitiveMergeIntoOneConvexPolygon) {
  // Two planar cells of one patch share an edge; the union is a rectangle.
  collisionCompileEntity_t& world = CM_NewEntity(request);
  CM_AddPatch(world, 3, 2,
              {kyVec3(0, 0, 0), kyVec3(32, 0, 0), kyVec3(64, 0, 0), kyVec3(0, 32, 0), kyVec3(32, 32, 0),
               kyVec3(64, 32, 0)},
              &solid);
  Compile();
  const kyCollisionModelLocal& m = *Model(0);
  ASSERT_EQ(m.numPolygons, 1);
  EXPECT_EQ(m.polygons[0].numEdges, 4);
  EXPECT_EQ(m.numMergedPolygons, 1);
  EXPECT_EQ(m.numEdges, 5);  // the shared edge and the straight corners' old edges are gone
  // The patch has six points; (32, 0) and (32, 32) lie in the middle of straight sides after the
  // merge and are dropped.
  EXPECT_EQ(m.numVertices, 4);
  EXPECT_EQ(m.bounds, kyBounds(kyVec3(0, 0, 0), kyVec3(64, 32, 0)));
  CM_ExpectFinished(m);
}

TEST_F(CollisionBuild, PolygonsThatMayNotMergeStayApart) {
  // The first two cases form the same 64 x 32 rectangle that merges when it comes from one patch.
  // In the third, the outline runs from (0, 32) to (32, 32) and then climbs to (64, 64), which
  // makes an inward corner at (32, 32), so the union is not convex.
  struct Case {
    const char* what;
    std::vector<kyVec3> first, second;  // patches of 3 x 2 (one) or two 2 x 2 side by side
    bool secondMaterial;
  } cases[] = {
      {"two primitives", {kyVec3(0, 0, 0), kyVec3(32, 0, 0), kyVec3(0, 32, 0), kyVec3(32, 32, 0)},
       {kyVec3(32, 0, 0), kyVec3(64, 0, 0), kyVec3(32, 32, 0), kyVec3(64, 32, 0)}, false},
      {"two materials", {kyVec3(0, 0, 0), kyVec3(32, 0, 0), kyVec3(0, 32, 0), kyVec3(32, 32, 0)},
       {kyVec3(32, 0, 0), kyVec3(64, 0, 0), kyVec3(32, 32, 0), kyVec3(64, 32, 0)}, true},
      {"a concave union", {kyVec3(0, 0, 0), kyVec3(32, 0, 0), kyVec3(64, 0, 0), kyVec3(0, 32, 0),
                           kyVec3(32, 32, 0), kyVec3(64, 64, 0)}, {}, false},
  };
  for (const Case& c : cases) {
    collisionCompileRequest_t map;
    collisionCompileEntity_t& world = CM_NewEntity(map);
    // An empty second list means that the first one holds all six points of a single 3 x 2 patch.
    if (c.second.empty()) {
      CM_AddPatch(world, 3, 2, c.first, &solid);
    } else {
      CM_AddPatch(world, 2, 2, c.first, &solid);
      CM_AddPatch(world, 2, 2, c.second, c.secondMaterial ? &other : &solid);
    }
    map.fileName = "maps/p";
    manager.CompileMapCollision(map);
    const kyCollisionModelLocal& m = *Model(0);
    EXPECT_EQ(m.numPolygons, 2) << c.what;
    EXPECT_EQ(m.numMergedPolygons, 0) << c.what;
    CM_ExpectFinished(m);
  }
}

TEST_F(CollisionBuild, AMergePastSixtyFourEdgesIsRefused) {
  // Two half discs over one diameter: their union would have every arc edge.
  for (int points : {20, 40}) {
    kyCollisionModelLocal* m = NewModel("m");
    kyFixedWinding upper, lower;
    for (int i = 0; i < points; i++) {
      // Dividing by points - 1 puts the first and last points on the two ends of the diameter.
      // Rounding in the sine leaves the last one about 0.00002 off the axis, far within the
      // distance at which vertexes are shared, so both halves use the same end points.
      const float a = static_cast<float>(M_PI) * i / (points - 1);
      upper.AddPoint(kyVec3(256 * std::cos(a), 256 * std::sin(a), 0));
      // Negating both coordinates turns the half disc by 180 degrees and keeps its winding, so
      // both polygons face up and run along the diameter in opposite directions, as a shared edge
      // requires.
      lower.AddPoint(kyVec3(-256 * std::cos(a), -256 * std::sin(a), 0));
    }
    const kyPlane up(0, 0, 1, 0);
    manager.CreatePolygon(m, upper, up, &solid, 0, 0, 0);
    manager.CreatePolygon(m, lower, up, &solid, 0, 0, 0);
    ASSERT_EQ(m->numPolygons, 2);
    const int merged = manager.MergePolygonPair(m, 0, 1);
    if (points == 20) {
      ASSERT_GE(merged, 0);
      // Each half has 20 edges and loses the shared diameter, which leaves 19 + 19 = 38.
      EXPECT_EQ(m->polygons[merged].numEdges, 2 * points - 2);
    } else {
      // With 40 points the union would have 78 edges, over the limit of 64. The refusal returns -1
      // and leaves both polygons in the model.
      EXPECT_EQ(merged, -1);
      EXPECT_EQ(m->numPolygons, 2);
    }
    Free(m);
  }
}

TEST_F(CollisionBuild, AModelWithoutGeometryHasZeroBounds) {
  kyCollisionModelLocal* m = NewModel("empty");
  EXPECT_TRUE(manager.FinalizeModel(m));
  // With no vertexes to measure, the finished model still gets ordinary bounds, a single point at
  // the origin.
  EXPECT_EQ(m->bounds, kyBounds(kyVec3(0, 0, 0), kyVec3(0, 0, 0)));
  Free(m);
}

// Collects the progress callbacks as text. The handles count up from 1, so an end line can be
// matched to the begin line that was given the same number.
struct stepLog_t {
  std::vector<std::string> lines;
  int next = 1;
};

TEST_F(CollisionBuild, EntitiesAreNamedAndEveryStepIsReported) {
  CM_AddBox(CM_NewEntity(request), kyVec3(0, 0, 0), kyVec3(64, 64, 64), &solid);
  collisionCompileEntity_t& door = CM_NewEntity(request, "door_1");
  CM_AddBox(door, kyVec3(100, 0, 0), kyVec3(110, 64, 64), &solid);
  // The model key takes precedence over the entity's name: the result is called "door", not
  // "door_1".
  door.spawnArgs.Set("model", "door");
  CM_AddBox(CM_NewEntity(request, "lift"), kyVec3(200, 0, 0), kyVec3(210, 64, 64), &solid);
  // A later entity with the world's name does not become a second world model; it is reported and
  // stored as "inline model".
  CM_AddBox(CM_NewEntity(request, "worldspawn"), kyVec3(300, 0, 0), kyVec3(310, 64, 64), &solid);
  // An entity without primitives produces no steps and no model, so five entities give four
  // models.
  CM_NewEntity(request, "empty");
  stepLog_t log;
  // The callbacks capture nothing, so the log reaches them as an integer that they cast back to a
  // pointer. It has to outlive Compile().
  request.userData = reinterpret_cast<intptr_t>(&log);
  request.beginStep = [](intptr_t user, const char* text, int, int total) {
    stepLog_t& l = *reinterpret_cast<stepLog_t*>(user);
    l.lines.push_back(std::string("begin ") + text + " " + std::to_string(total));
    return l.next++;
  };
  request.endStep = [](intptr_t user, int handle, int) {
    reinterpret_cast<stepLog_t*>(user)->lines.push_back("end " + std::to_string(handle));
  };
  Compile();
  // Finishing is nested in processing, so the handles close in reverse: the world takes 1 and 2
  // and ends 2 before 1. Writing comes last, once for the whole map, with handle 9.
  const std::vector<std::string> expected = {
      "begin Processing 'worldMap' 2", "begin Finishing 'worldMap0' 0", "end 2", "end 1",
      "begin Processing 'door' 2", "begin Finishing 'door0' 0", "end 4", "end 3",
      "begin Processing 'lift' 2", "begin Finishing 'lift0' 0", "end 6", "end 5",
      "begin Processing 'inline model' 2", "begin Finishing 'inline model0' 0", "end 8", "end 7",
      "begin Writing 'maps/t' 0", "end 9"};
  EXPECT_EQ(log.lines, expected);
  ASSERT_EQ(manager.GetModels().Num(), 4);
  EXPECT_STREQ(Model(1)->name.c_str(), "door");
  EXPECT_STREQ(Model(3)->name.c_str(), "inline model");
  for (int i = 0; i < 4; i++) CM_ExpectFinished(*Model(i));
  EXPECT_NE(env.files.Find("maps/t.cm"), nullptr);
  EXPECT_NE(env.files.Find("maps/t.cmb"), nullptr);
  EXPECT_EQ(env.files.writeBases["maps/t.cm"], "fs_devpath");
}

TEST_F(CollisionBuild, LoadMapReadsTheFilesOnceAndReports) {
  CM_AddBox(CM_NewEntity(request), kyVec3(0, 0, 0), kyVec3(64, 64, 64), &solid);
  Compile();
  // Drops the compiled models, so those found below must come from the files that Compile() wrote.
  manager.ClearModels();
  kyTestEnv::common.Clear();
  // Read after the compile, so only files opened by the two loads are counted.
  const int before = env.files.opened;
  manager.LoadMap("maps/t.world", false);
  manager.LoadMap("maps/t.world", false);
  // A single open for two calls means that the second load of the same map does nothing, and that
  // one of the two written files is enough.
  EXPECT_EQ(env.files.opened - before, 1);
  ASSERT_EQ(manager.GetModels().Num(), 1);
  // A loaded model's name carries the map's path without its extension, unlike the plain
  // "worldMap" that a compile leaves.
  EXPECT_STREQ(Model(0)->name.c_str(), "maps/t/worldMap");
  const std::string out = kyTestEnv::common.printed;
  EXPECT_NE(out.find("collision data:\n     1 models\n     "), std::string::npos) << out;
  EXPECT_NE(out.find(" msec to load collision data.\n"), std::string::npos) << out;
}

}  // namespace
