// Queries of a loaded navigation file against what the grid it was made from says: point and box
// searches, geometry, pushes into areas, both traces, the floor search and the walk.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/collision/AASReference.h"
#include "tests/collision/AASTestEnv.h"

namespace {

// Floors 0 to 24, walls, four rows.
const std::vector<std::string> ROWS = {"0120#", "3#0#1", "00220", "#1000"};

class AASQueriesTest : public ::testing::Test {
protected:
  std::unique_ptr<kyAASFileLocal> Load(kyAASGrid& g, const char* name = "maps/q.aas") {
    std::unique_ptr<kyAASFileLocal> f(env.WriteAndLoad(g, name));
    EXPECT_TRUE(f) << env.Warnings();
    return f;
  }
  kyVec3 RandomPoint(const kyAASGrid& g, float zLow, float zHigh) {
    std::uniform_real_distribution<float> x(0.5f, g.width * g.cellSize - 0.5f), y(0.5f, g.height * g.cellSize - 0.5f),
        z(zLow, zHigh);
    return kyVec3(x(random), y(random), z(random));
  }

  kyAASTestEnv env;
  std::mt19937 random{1234};
};

void ExpectNear(const kyVec3& a, const kyVec3& b, float epsilon, const std::string& what) {
  EXPECT_NEAR(a.x, b.x, epsilon) << what;
  EXPECT_NEAR(a.y, b.y, epsilon) << what;
  EXPECT_NEAR(a.z, b.z, epsilon) << what;
}

std::string Describe(const kyVec3& s, const kyVec3& e) {
  return "(" + std::to_string(s.x) + " " + std::to_string(s.y) + " " + std::to_string(s.z) + ") -> (" +
         std::to_string(e.x) + " " + std::to_string(e.y) + " " + std::to_string(e.z) + ")";
}

TEST_F(AASQueriesTest, PointAreaNumMatchesTheGrid) {
  kyAASGrid grid(ROWS);
  auto file = Load(grid);
  ASSERT_TRUE(file);
  for (int i = 0; i < 2000; i++) {
    const kyVec3 p = RandomPoint(grid, -20.0f, 170.0f);
    ASSERT_EQ(file->PointAreaNum(p), grid.AreaAt(p)) << p.x << " " << p.y << " " << p.z;
  }
  // On a plane the point goes to the back child: x = 64 belongs to the lower cell, the floor to solid.
  EXPECT_EQ(file->PointAreaNum(kyVec3(64.0f, 32.0f, 40.0f)), grid.areaOf[grid.Cell(0, 0)]);
  EXPECT_EQ(file->PointAreaNum(kyVec3(64.001f, 32.0f, 40.0f)), grid.areaOf[grid.Cell(1, 0)]);
  EXPECT_EQ(file->PointAreaNum(kyVec3(96.0f, 32.0f, 8.0f)), 0);
  EXPECT_EQ(file->PointAreaNum(kyVec3(96.0f, 32.0f, 136.0f)), grid.areaOf[grid.Cell(1, 0)]);
  EXPECT_EQ(file->PointAreaNum(kyVec3(288.0f, 32.0f, 40.0f)), 0);  // a wall
}

TEST_F(AASQueriesTest, AreaAndEdgeGeometry) {
  kyAASGrid grid(ROWS);
  auto file = Load(grid);
  ASSERT_TRUE(file);
  for (int a = 1; a < file->areas.Num(); a++) {
    const int c = grid.cellOf[a], i = c % grid.width, j = c / grid.width;
    const float z = static_cast<float>(grid.floor[c]);
    ExpectNear(file->AreaCenter(a), kyVec3((i + 0.5f) * 64, (j + 0.5f) * 64, z), 1e-4f, "centre");
    const kyBounds b = file->AreaBounds(a);
    ExpectNear(b[0], kyVec3(i * 64.0f, j * 64.0f, z), 0, "bounds");
    ExpectNear(b[1], kyVec3((i + 1) * 64.0f, (j + 1) * 64.0f, z), 0, "bounds");
    const kyBounds north = file->EdgeBounds(grid.sideEdges[a][kyAASGrid::SIDE_NORTH]);
    ExpectNear(north[0], kyVec3(i * 64.0f, (j + 1) * 64.0f, z), 0, "north edge");
    ExpectNear(north[1], kyVec3((i + 1) * 64.0f, (j + 1) * 64.0f, z), 0, "north edge");
  }
  // Area 0 has no edges; numbers outside the lists give the empty answers.
  for (int a : {0, -1, file->areas.Num(), 1 << 30}) {
    ExpectNear(file->AreaCenter(a), kyVec3(0, 0, 0), 0, "empty centre");
    EXPECT_TRUE(file->AreaBounds(a).IsCleared()) << a;
    EXPECT_FLOAT_EQ(file->AreaBounds(a)[0].x, 1e30f);
    kyVec3 p(5, 5, 5);
    EXPECT_FALSE(file->PushPointIntoArea(a, p));
  }
  EXPECT_TRUE(file->EdgeBounds(file->edges.Num()).IsCleared());
  EXPECT_TRUE(file->EdgeBounds(-file->edges.Num()).IsCleared());
  ExpectNear(file->EdgeCenter(-1), kyVec3(0, 0, 0), 0, "edge -1");
  ExpectNear(file->EdgeCenter(file->edges.Num()), kyVec3(0, 0, 0), 0, "edge past the list");
}

TEST_F(AASQueriesTest, FindAreaInBoundsSearchesBackSidesFirst) {
  kyAASGrid grid({"0000"});
  grid.areaFlags[1] = 0x4;
  grid.travelFlags[2] = 0x8;
  auto file = Load(grid);
  ASSERT_TRUE(file);
  const int a = grid.areaOf[0], b = grid.areaOf[1], c = grid.areaOf[2], d = grid.areaOf[3];
  auto across = [](float x) { return kyBounds(kyVec3(x - 4, 20, 40), kyVec3(x + 4, 30, 50)); };
  struct Case {
    kyBounds box;
    int mask, exclude, area;
  } cases[] = {
      {across(64), 0x1, 0, a},   {across(64), 0x4, 0, b},   {across(128), 0x1, 0, c},
      {across(128), 0x1, 0x8, 0}, {across(192), 0x1, 0x8, d}, {across(192), 0x1, 0, c},
      {kyBounds(kyVec3(10, 10, -30), kyVec3(20, 20, -20)), 0x1, 0, 0},  // below the floors
      {across(64), 0x0, 0, 0},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(file->FindAreaInBounds(k.box, k.mask, k.exclude), k.area) << k.box[0].x << " " << k.mask;
  }
}

TEST_F(AASQueriesTest, PushPointIntoArea) {
  kyAASGrid grid({"00"});
  kyAASFileLocal built;
  grid.Build(built);
  const int a = grid.areaOf[0];
  // The east edge of the second area is skipped by pushes.
  built.edges[std::abs(grid.sideEdges[grid.areaOf[1]][kyAASGrid::SIDE_EAST])].flags = EDGE_NO_PUSH;
  built.WriteText("maps/push.aas", 1);
  std::unique_ptr<kyAASFileLocal> file(new kyAASFileLocal);
  ASSERT_TRUE(file->Load("maps/push.aas", 1));
  struct Case {
    int area;
    kyVec3 point;
    bool moved;
    kyVec3 result;
  } cases[] = {
      {a, kyVec3(30, 30, 5), false, kyVec3(30, 30, 5)},        // inside the prism, at any height
      {a, kyVec3(64, 30, 500), false, kyVec3(64, 30, 500)},    // on its edge
      {a, kyVec3(80, 30, 5), true, kyVec3(64, 30, 5)},         // beside a side: onto the edge
      {a, kyVec3(80, 80, 5), true, kyVec3(64, 64, 5)},         // outside a corner: onto both edges
      {a, kyVec3(-10, -20, 9), true, kyVec3(0, 0, 9)},
      // Past the skipped edge the point is pushed onto the north line beyond every span: it falls
      // back to the start vertex nearest the given point (the first of two equally near).
      {grid.areaOf[1], kyVec3(150, 150, 5), true, kyVec3(64, 64, 0)},
  };
  for (const Case& c : cases) {
    kyVec3 p = c.point;
    EXPECT_EQ(file->PushPointIntoArea(c.area, p), c.moved) << c.point.x << " " << c.point.y;
    ExpectNear(p, c.result, 1e-4f, "push");
  }
}

TEST_F(AASQueriesTest, NamedValuesAndTableSizes) {
  kyAASGrid grid(ROWS);
  grid.areaFlags[grid.Cell(0, 0)] |= AREA_REACH_PAIRS;
  grid.areaFlags[grid.Cell(2, 2)] |= AREA_REACH_PAIRS;
  auto file = Load(grid);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->GetReachNameValue("WALK"), 1);
  EXPECT_EQ(file->GetReachNameValue("jump"), 2);  // the first of "Jump" and "JUMP"
  EXPECT_EQ(file->GetReachNameValue("Ladder"), 4);
  EXPECT_EQ(file->GetReachNameValue("run"), -1);

  const int n = file->areas.Num() - 1;
  EXPECT_EQ(file->ClusterTableSize(), 3 * (n * n + 2 * n));
  // (0,0) has two neighbouring areas, (2,2) four: leaving times entering, twice.
  EXPECT_EQ(file->ReachPairTableSize(), 2 * (2 * 2 + 4 * 4));
  file->clusters.Clear();
  EXPECT_EQ(file->ClusterTableSize(), 0);
}

TEST_F(AASQueriesTest, TracesFollowTheGrid) {
  kyAASGrid grid(ROWS);
  grid.areaFlags[grid.Cell(2, 2)] |= 0x20;
  grid.travelFlags[grid.Cell(3, 3)] = 0x40;
  auto file = Load(grid);
  ASSERT_TRUE(file);
  int checked = 0, stoppedInArea = 0, stoppedInSolid = 0, through = 0;
  std::vector<int> areas(64);
  std::vector<kyVec3> points(64);
  for (int i = 0; i < 4000 && checked < 600; i++) {
    const kyVec3 s = RandomPoint(grid, 10.0f, 120.0f);
    kyVec3 e = RandomPoint(grid, 10.0f, 120.0f);
    if (i % 3 == 0) e.z = s.z;  // level traces meet the walls and steps only
    const int stopFlags = i % 2 ? 0x20 : 0;
    const int stopTravel = i % 4 == 1 ? 0x40 : 0;
    const bool leaveSolid = i % 5 == 0;
    const kyAASTraceExpect want = ExpectTrace(grid, *file, s, e, stopFlags, stopTravel, leaveSolid);
    if (!want.usable) continue;
    checked++;
    kyAASTrace t;
    t.flags = stopFlags;
    t.travelFlags = stopTravel;
    t.leaveSolid = leaveSolid;
    t.maxAreas = static_cast<int>(areas.size());
    t.areas = areas.data();
    t.points = points.data();
    const std::string what = Describe(s, e);
    ASSERT_EQ(file->Trace(t, s, e), want.stopped) << what;
    EXPECT_EQ(t.blockingArea, want.blockingArea) << what;
    EXPECT_EQ(t.lastArea, want.lastArea) << what;
    EXPECT_NEAR(t.fraction, want.fraction, 1e-4f) << what;
    ExpectNear(t.endpos, want.endpos, 1e-2f, what);
    EXPECT_EQ(t.planeNum, want.planeNum) << what;
    ASSERT_EQ(t.numAreas, static_cast<int>(want.areas.size())) << what;
    for (int k = 0; k < t.numAreas; k++) EXPECT_EQ(areas[k], want.areas[k]) << what;
    if (t.numAreas && grid.AreaAt(s) == areas[0]) ExpectNear(points[0], s, 0, what);
    if (want.stopped) {
      (want.blockingArea ? stoppedInArea : stoppedInSolid)++;
    } else {
      through++;
    }
  }
  EXPECT_GE(checked, 600);
  EXPECT_GT(stoppedInArea, 20);
  EXPECT_GT(stoppedInSolid, 100);
  EXPECT_GT(through, 20);
}

TEST_F(AASQueriesTest, TraceRules) {
  kyAASGrid grid({"#00000#"});
  auto file = Load(grid);
  ASSERT_TRUE(file);
  int areas[8];
  kyVec3 points[8];
  const int xPlane6 = grid.xPlane[6];

  // Five areas crossed with room for two: the count stops at the room, the last area does not.
  kyAASTrace t;
  t.maxAreas = 2;
  t.areas = areas;
  t.points = points;
  EXPECT_FALSE(file->Trace(t, kyVec3(70, 32, 40), kyVec3(370, 32, 40)));
  EXPECT_EQ(t.numAreas, 2);
  EXPECT_EQ(areas[0], grid.areaOf[1]);
  EXPECT_EQ(areas[1], grid.areaOf[2]);
  EXPECT_EQ(t.lastArea, grid.areaOf[5]);
  EXPECT_FLOAT_EQ(t.fraction, 1.0f);
  ExpectNear(points[1], kyVec3(127.875f, 32, 40), 1e-3f, "second area entered");

  // From a wall: stopped at once, or with leaveSolid on until the next wall.
  kyAASTrace solid;
  EXPECT_TRUE(file->Trace(solid, kyVec3(20, 32, 40), kyVec3(440, 32, 40)));
  EXPECT_EQ(solid.fraction, 0.0f);
  ExpectNear(solid.endpos, kyVec3(20, 32, 40), 0, "solid start");
  EXPECT_EQ(solid.planeNum, 0);
  EXPECT_EQ(solid.lastArea, 0);
  kyAASTrace leave;
  leave.leaveSolid = 1;
  EXPECT_TRUE(file->Trace(leave, kyVec3(20, 32, 40), kyVec3(440, 32, 40)));
  EXPECT_EQ(leave.lastArea, grid.areaOf[5]);
  ExpectNear(leave.endpos, kyVec3(383.875f, 32, 40), 1e-3f, "leave solid");
  EXPECT_NEAR(leave.fraction, (383.875f - 20) / 420, 1e-5f);
  EXPECT_EQ(leave.planeNum, xPlane6 ^ 1);  // the trace runs along the plane's normal
  EXPECT_EQ(leave.blockingArea, 0);

  // Back the other way the plane keeps its number.
  kyAASTrace back;
  EXPECT_TRUE(file->Trace(back, kyVec3(350, 32, 40), kyVec3(30, 32, 40)));
  EXPECT_EQ(back.planeNum, grid.xPlane[1]);
  ExpectNear(back.endpos, kyVec3(64.125f, 32, 40), 1e-3f, "back");

  // Within 0.1 of x = 128 at both ends: no split, the whole segment counts as in front.
  kyAASTrace close;
  close.maxAreas = 8;
  close.areas = areas;
  EXPECT_FALSE(file->Trace(close, kyVec3(127.95f, 10, 40), kyVec3(128.05f, 50, 40)));
  EXPECT_EQ(close.numAreas, 1);
  EXPECT_EQ(areas[0], grid.areaOf[2]);
  kyAASTrace split;
  split.maxAreas = 8;
  split.areas = areas;
  EXPECT_FALSE(file->Trace(split, kyVec3(127.5f, 10, 40), kyVec3(128.5f, 50, 40)));
  EXPECT_EQ(split.numAreas, 2);

  // A trace inside one area.
  kyAASTrace inside;
  inside.maxAreas = 8;
  inside.areas = areas;
  EXPECT_FALSE(file->Trace(inside, kyVec3(70, 10, 40), kyVec3(120, 50, 60)));
  EXPECT_EQ(inside.numAreas, 1);
  EXPECT_EQ(inside.lastArea, grid.areaOf[1]);
  ExpectNear(inside.endpos, kyVec3(120, 50, 60), 0, "inside");
}

TEST_F(AASQueriesTest, EmptyTreeIsSolidEverywhere) {
  kyAASFileLocal file;
  kyAASTrace t;
  EXPECT_TRUE(file.Trace(t, kyVec3(1, 2, 3), kyVec3(40, 50, 60)));
  EXPECT_EQ(t.fraction, 0.0f);
  ExpectNear(t.endpos, kyVec3(1, 2, 3), 0, "empty tree");
  EXPECT_EQ(t.planeNum, 0);
  EXPECT_EQ(file.PointAreaNum(kyVec3(1, 2, 3)), 0);
  EXPECT_EQ(file.FindAreaInBounds(kyBounds(kyVec3(0, 0, 0), kyVec3(9, 9, 9)), -1, 0), 0);
  EXPECT_EQ(file.FindAreaForPoint(kyVec3(1, 2, 3), kyVec3(0, 0, 0), -1, 0), 0);
  kyAASHeightTrace h;
  kyVec3 points[4];
  h.maxPoints = 4;
  h.points = points;
  EXPECT_TRUE(file.Trace(h, kyVec3(1, 2, 3), kyVec3(40, 50, 60)));
  EXPECT_EQ(h.numPoints, 0);
  kyAASWalkTrace w;
  EXPECT_TRUE(file.WalkTrace(w, kyVec3(1, 2, 3), 1, kyVec3(40, 50, 60), 1, 1));
  EXPECT_EQ(w.areaNum, 0);
  EXPECT_EQ(w.fraction, 0.0f);
}

TEST_F(AASQueriesTest, HeightTraceRecordsTheHeightNodesCrossed) {
  kyAASGrid grid({"0#24"});
  auto file = Load(grid);
  ASSERT_TRUE(file);
  kyVec3 points[8];
  kyAASHeightTrace h;
  h.maxPoints = 8;
  h.points = points;
  EXPECT_TRUE(file->Trace(h, kyVec3(10, 32, 500), kyVec3(250, 32, -500)));
  ASSERT_EQ(h.numPoints, 3);  // the wall holds no height
  ExpectNear(points[0], kyVec3(10, 32, 0), 0, "first");
  ExpectNear(points[1], kyVec3(127.875f, 32, 16), 1e-3f, "second");
  ExpectNear(points[2], kyVec3(191.875f, 32, 32), 1e-3f, "third");
  h.maxPoints = 2;
  EXPECT_TRUE(file->Trace(h, kyVec3(10, 32, 500), kyVec3(250, 32, -500)));
  EXPECT_EQ(h.numPoints, 2);
}

TEST_F(AASQueriesTest, FindAreaForPoint) {
  // Floors 0 and 96 under high ceilings; the mover's box is 72 high and steps 14.
  kyAASGrid grid({"08"}, 64.0f, 12.0f, 256.0f);
  auto file = Load(grid);
  ASSERT_TRUE(file);
  const int low = grid.areaOf[0], high = grid.areaOf[1];
  struct Case {
    kyVec3 point;
    int mask;
    int area;
  } cases[] = {
      {kyVec3(30, 32, 30), 1, low},     // over its floor by less than the box height
      {kyVec3(100, 32, 90), 1, high},   // just below the high floor: the step up finds it
      {kyVec3(100, 32, 70), 1, 0},      // too far below it
      {kyVec3(30, 32, 100), 1, low},    // high over the floor, nothing nearer within the boxes
      {kyVec3(58, 32, 100), 1, high},   // the second box reaches the high floor, 4 below the point
      {kyVec3(30, 32, 30), 0x80, 0},    // no area accepted
  };
  for (const Case& c : cases) {
    EXPECT_EQ(file->FindAreaForPoint(c.point, kyVec3(0, 0, 0), c.mask, 0), c.area)
        << c.point.x << " " << c.point.z;
  }
  // An accepted area reached before any floor plane counts as stood on.
  kyAASFileLocal noFloor;
  noFloor.planes.Append(kyPlane(0, 0, 1, 0));
  noFloor.planes.Append(kyPlane(0, 0, -1, 0));
  noFloor.areas.SetNum(2);
  std::memset(noFloor.areas.Ptr(), 0, 2 * sizeof(kyAASArea));
  noFloor.areas[1].flags = 1;
  noFloor.nodes.SetNum(2);
  noFloor.nodes[1] = {0, 0, {-1, 0}};
  EXPECT_EQ(noFloor.FindAreaForPoint(kyVec3(5, 5, 900), kyVec3(0, 0, 0), 1, 0), 1);
}

TEST_F(AASQueriesTest, WalksFollowTheGrid) {
  kyAASGrid grid({"00112#10", "0#123000", "00001#00", "1200000#"});
  grid.travelFlags[grid.Cell(4, 0)] = 0x4;
  grid.inset[grid.Cell(5, 2)] = 0.05f;
  grid.inset[grid.Cell(6, 2)] = 0.05f;  // a gap of 0.1 between them, walked over
  grid.inset[grid.Cell(2, 3)] = 0.3f;   // a gap of 0.3 or more around it, not walked over
  auto file = Load(grid);
  ASSERT_TRUE(file);
  // A reachability that needs a travel kind of its own.
  for (kyAASReach& r : file->reachabilities) {
    if (r.fromAreaNum == grid.areaOf[grid.Cell(6, 3)] && r.toAreaNum == grid.areaOf[grid.Cell(5, 3)]) {
      r.travelFlags = 0x2;
      grid.reachTravel[{r.fromAreaNum, r.toAreaNum}] = 0x2;
    }
  }
  int checked = 0, whole = 0, partial = 0;
  std::uniform_int_distribution<int> pickArea(1, file->areas.Num() - 1);
  for (int i = 0; i < 6000 && checked < 800; i++) {
    const int startArea = pickArea(random);
    const int c = grid.cellOf[startArea];
    std::uniform_real_distribution<float> in(2.0f, 62.0f);
    const kyVec3 s((c % grid.width) * 64.0f + in(random), (c / grid.width) * 64.0f + in(random),
                   static_cast<float>(grid.floor[c]));
    kyVec3 e = RandomPoint(grid, 0.0f, 40.0f);
    const int endArea = i % 3 ? grid.AreaAt(kyVec3(e.x, e.y, 100)) : 0;
    const int travel = i % 4 == 0 ? 0x7 : 0x1;
    const kyAASWalkExpect want = ExpectWalk(grid, *file, s, startArea, e, endArea, travel);
    if (!want.usable) continue;
    checked++;
    kyAASWalkTrace w;
    const std::string what = Describe(s, e) + " from " + std::to_string(startArea);
    ASSERT_TRUE(file->WalkTrace(w, s, startArea, e, endArea, travel));
    EXPECT_NEAR(w.fraction, want.fraction, 1e-4f) << what;
    ExpectNear(w.endpos, want.endpos, 1e-2f, what);
    EXPECT_EQ(w.areaNum, want.areaNum) << what;
    EXPECT_EQ(w.edgeNum, want.edgeNum) << what;
    (want.fraction == 1.0f ? whole : partial)++;
  }
  EXPECT_GE(checked, 800);
  EXPECT_GT(whole, 50);
  EXPECT_GT(partial, 100);
  for (const kyAASArea& a : file->areas) EXPECT_EQ(a.flags & AREA_WALK_MARK, 0);
  EXPECT_EQ(file->visitedAreas.Num(), 0);
  EXPECT_GT(file->visitedAreas.NumAllocated(), 0);  // kept for the next walk
}

TEST_F(AASQueriesTest, WalkRules) {
  kyAASGrid grid({"0013"});  // steps of 0, 8 and 16
  auto file = Load(grid);
  ASSERT_TRUE(file);
  const int first = grid.areaOf[0], third = grid.areaOf[2];
  kyAASWalkTrace w;
  // Up the 8-unit step, then stopped by the 16-unit one at the edge where the third area ends.
  ASSERT_TRUE(file->WalkTrace(w, kyVec3(10, 32, 0), first, kyVec3(250, 32, 0), 0, 1));
  EXPECT_EQ(w.areaNum, third);
  ExpectNear(w.endpos, kyVec3(192, 32, 8), 1e-3f, "step");
  EXPECT_EQ(w.edgeNum, grid.sideEdges[third][kyAASGrid::SIDE_EAST]);
  EXPECT_NEAR(w.fraction, std::sqrt(182.0f * 182 + 64) / 240, 1e-5f);
  // Start and end in one area, and a start equal to the end.
  ASSERT_TRUE(file->WalkTrace(w, kyVec3(10, 32, 0), first, kyVec3(40, 20, 0), first, 1));
  EXPECT_EQ(w.fraction, 1.0f);
  ExpectNear(w.endpos, kyVec3(40, 20, 0), 0, "same area");
  ASSERT_TRUE(file->WalkTrace(w, kyVec3(10, 32, 0), first, kyVec3(10, 32, 0), 0, 1));
  EXPECT_EQ(w.fraction, 1.0f);
  EXPECT_EQ(w.areaNum, first);
  ExpectNear(w.endpos, kyVec3(10, 32, 0), 0, "no walk");
  // A travel kind not allowed stops at the first edge.
  ASSERT_TRUE(file->WalkTrace(w, kyVec3(10, 32, 0), first, kyVec3(250, 32, 0), 0, 0x2));
  EXPECT_EQ(w.areaNum, first);
  ExpectNear(w.endpos, kyVec3(64, 32, 0), 1e-3f, "not allowed");
  // A start area outside the list.
  ASSERT_TRUE(file->WalkTrace(w, kyVec3(10, 32, 0), 999, kyVec3(250, 32, 0), 0, 1));
  EXPECT_EQ(w.areaNum, 0);
  EXPECT_EQ(w.fraction, 0.0f);
}

TEST_F(AASQueriesTest, ConcurrentSearchesAndTracesAgree) {
  kyAASGrid grid(ROWS);
  auto file = Load(grid);
  ASSERT_TRUE(file);
  struct Query {
    kyVec3 a, b;
    int area, found, inBounds;
    float fraction;
    int heights;
  };
  std::vector<Query> queries;
  auto run = [&](const kyAASFileLocal& f, Query& q) {
    q.area = f.PointAreaNum(q.a);
    q.found = f.FindAreaForPoint(q.a, q.b, 1, 0);
    q.inBounds = f.FindAreaInBounds(kyBounds(q.a, q.a + kyVec3(20, 20, 20)), 1, 0);
    kyAASTrace t;
    f.Trace(t, q.a, q.b);
    q.fraction = t.fraction;
    kyVec3 points[16];
    kyAASHeightTrace h;
    h.maxPoints = 16;
    h.points = points;
    f.Trace(h, q.a, q.b);
    q.heights = h.numPoints;
  };
  for (int i = 0; i < 400; i++) {
    Query q = {RandomPoint(grid, 0, 140), RandomPoint(grid, 0, 140), 0, 0, 0, 0, 0};
    run(*file, q);
    queries.push_back(q);
  }
  std::vector<int> mismatches(8, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; t++) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; round++) {
        for (const Query& want : queries) {
          Query got = want;
          run(*file, got);
          if (got.area != want.area || got.found != want.found || got.inBounds != want.inBounds ||
              got.fraction != want.fraction || got.heights != want.heights) {
            mismatches[t]++;
          }
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < 8; t++) EXPECT_EQ(mismatches[t], 0) << t;
}

}  // namespace
