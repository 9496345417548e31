// The collision model manager's registry: model names, shared counted models, trace models,
// purging, start-up and shutdown, and the listings.
#include <gtest/gtest.h>

#include <string>

#include "collision/CollisionModelManagerLocal.h"
#include "collision/CollisionQuery.h"
#include "tests/collision/CollisionTestSupport.h"
#include "tests/support/TestDoubles.h"

namespace {

// Gives each test a freshly started manager. The tests enter shared models through AddShared
// instead of reading files, and look at the shared and trace model lists apart.
class CollisionManager : public ::testing::Test {
protected:
  void SetUp() override { manager.Init(); }
  void TearDown() override { manager.Shutdown(); }

  // A shared model as a builder or reader would enter it.
  kyCollisionModelLocal* AddShared(const char* name) {
    // The name is set before the model enters the list, where lookups go by name. The model starts
    // with no references: only LoadModel counts them, so an unloaded one goes at the next purge.
    kyCollisionModelLocal* model = manager.AllocModel();
    model->name = name;
    manager.AddModel(model);
    return model;
  }

  // Declared before the manager, so it outlives it.
  kyCollisionTestEnv decls;
  kyCollisionModelManagerLocal manager;
};

TEST_F(CollisionManager, BuildModelNamePutsMapModelsUnderTheMap) {
  struct Case {
    const char* map;
    const char* model;
    const char* expected;
  } cases[] = {
      {"maps/a.entities", "models/x.lwo", "models/x.lwo"},
      {"maps/a.entities", "MODELS\\x.lwo", "MODELS\\x.lwo"},
      {"maps/a.entities", "maps/a/worldMap", "maps/a/worldMap"},
      {"maps/a.entities", "MAPS\\A\\door", "MAPS\\A\\door"},
      {"maps/valley.entities", "worldMap", "maps/valley/worldMap"},
      {nullptr, "door", "door"},
      {"", "door", "door"},
      {"maps/a", "b", "maps/a/b"},
  };
  // Names under models/ or maps/ stay as given, in either case and with either slash. Others get
  // the map name without its extension in front: "maps/valley.entities" and "worldMap" give
  // "maps/valley/worldMap". With a null or empty map there is nothing to put in front.
  for (const Case& c : cases) {
    kyStr out;
    manager.BuildModelName(out, c.map, c.model);
    EXPECT_STREQ(out.c_str(), c.expected) << (c.map ? c.map : "(null)") << " + " << c.model;
  }
}

TEST_F(CollisionManager, SharedModelsAreCountedAndPurgedWhenReleased) {
  kyCollisionModelLocal* door = AddShared("maps/a/door");
  kyCollisionModelLocal* lift = AddShared("maps/a/lift");

  kyCollisionModel* first = manager.LoadModel("maps/a.entities", "door");
  // Neither the map's nor the model's letter case matters, so this finds the same object and
  // raises its count to 2.
  kyCollisionModel* second = manager.LoadModel("maps/A.entities", "DOOR");
  EXPECT_EQ(first, door);
  EXPECT_EQ(second, door);
  EXPECT_EQ(door->refCount, 2);

  manager.FreeModel(first);
  EXPECT_EQ(door->refCount, 1);
  manager.PurgeModels();  // the unloaded lift goes; the door stays
  ASSERT_EQ(manager.GetModels().Num(), 1);
  EXPECT_EQ(manager.FindModel("maps/a/door"), door);
  EXPECT_EQ(manager.FindModel("maps/a/lift"), nullptr);
  (void)lift;

  // Dropping the last reference does not delete a shared model; it stays listed until the next
  // purge.
  manager.FreeModel(second);
  EXPECT_EQ(manager.GetModels().Num(), 1);
  manager.PurgeModels();
  EXPECT_EQ(manager.GetModels().Num(), 0);
  EXPECT_EQ(manager.FindModel("maps/a/door"), nullptr);
  // Null is accepted and does nothing, so callers need not check what LoadModel returned.
  manager.FreeModel(nullptr);
}

TEST_F(CollisionManager, ModelsThatCannotBeHadAreNull) {
  EXPECT_EQ(manager.LoadModel("maps/a.entities", "models/mapobjects/crate.md5mesh"), nullptr);
  EXPECT_EQ(manager.LoadModel("maps/a.entities", "models/mapobjects/crate.lwo"), nullptr);
  EXPECT_EQ(manager.LoadModel(nullptr, "door"), nullptr);
  EXPECT_EQ(manager.GetModels().Num(), 0);
  // A model that cannot be had is an ordinary answer: null, no entry in the list and no warning.
  EXPECT_TRUE(kyTestEnv::common.warnings.empty());
}

TEST_F(CollisionManager, TraceModelsAreFreedAtOnceAndSurvivePurgeAndClear) {
  // A trace model without polygons still gives a valid model, not null. The last argument asks for
  // a brush as well.
  kyCollisionModel* empty = manager.ModelFromTrm("maps/a.entities", "nothing", kyTraceModel(), true);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->GetNumPolygons(), 0);
  EXPECT_TRUE(empty->IsTraceModel());
  EXPECT_STREQ(empty->GetName(), "maps/a/nothing");
  kyCollisionModel* box = manager.ModelFromTrm(nullptr, "models/box", BoxTrm(kyVec3(-4, -4, -4), kyVec3(4, 4, 4)), false);
  EXPECT_EQ(static_cast<kyCollisionModelLocal*>(box)->numBrushes, 0);  // no brush asked for
  ASSERT_EQ(manager.GetTraceModels().Num(), 2);

  // Purge and clear work on the shared list only. Trace models belong to whoever made them.
  manager.PurgeModels();
  manager.ClearModels();
  EXPECT_EQ(manager.GetTraceModels().Num(), 2);

  // Unlike a shared model, a trace model leaves its list in the call itself, without waiting for a
  // purge.
  manager.FreeModel(empty);
  ASSERT_EQ(manager.GetTraceModels().Num(), 1);
  EXPECT_EQ(manager.GetTraceModels()[0], box);
  EXPECT_EQ(manager.GetModels().Num(), 0);
  // Freed by hand, because Shutdown leaves trace models in place.
  manager.FreeModel(box);
  EXPECT_EQ(manager.GetTraceModels().Num(), 0);
}

TEST_F(CollisionManager, InitAndShutdownOwnTheMainQueryAndTheSharedModels) {
  ASSERT_NE(manager.GetMainQuery(), nullptr);
  collisionQuery_t* main = manager.GetMainQuery();
  // The query record must start on a 64-byte boundary.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(main) % 64, 0u);
  EXPECT_EQ(main->checkCache.checkCount, 0);
  AddShared("maps/a/door");
  // Made before the second start and the shutdown, to show that a trace model outlives both.
  kyCollisionModel* trm = manager.ModelFromTrm(nullptr, "t", BoxTrm(kyVec3(-1, -1, -1), kyVec3(1, 1, 1)), true);

  manager.Init();  // a second start clears the shared models and keeps the record
  EXPECT_EQ(manager.GetMainQuery(), main);
  EXPECT_EQ(manager.GetModels().Num(), 0);
  AddShared("maps/a/door");

  manager.Shutdown();
  EXPECT_EQ(manager.GetMainQuery(), nullptr);
  EXPECT_EQ(manager.GetModels().Num(), 0);
  EXPECT_EQ(manager.GetTraceModels().Num(), 1);
  // Freeing a trace model still works after Shutdown.
  manager.FreeModel(trm);
  // Started again so that the Shutdown in TearDown has a running manager to stop.
  manager.Init();
}

TEST_F(CollisionManager, ModelStatisticsPrintCountsWithTheirKilobytes) {
  struct Case {
    int vertices;
    // Kilobytes are rounded down: at 12 bytes a vertex, 100 make 1200 bytes and print 1 kB, while
    // 85 make 1020 and print 0.
    const char* line;
  } cases[] = {{100, "   100 vertices (1 kB)\n"}, {85, "    85 vertices (0 kB)\n"}, {0, "     0 vertices (0 kB)\n"}};
  for (const Case& c : cases) {
    kyCollisionModelLocal model;
    model.numVertices = c.vertices;
    kyTestEnv::common.Clear();
    manager.PrintModelStats(model);
    // Position 0 means the vertex line must open the output, not merely occur in it.
    EXPECT_EQ(kyTestEnv::common.printed.find(c.line), 0u) << kyTestEnv::common.printed;
  }
}

// The expected statistics block. The "(0 kB)" parts and the zero lines are fixed text, so it fits
// only models whose arrays each stay under 1 kB and which count no nodes or references.
std::string StatsText(int vertices, int edges, int polygons, int polygonEdges, int brushes, int planes, int kB) {
  char text[1024];
  snprintf(text, sizeof(text),
           "%6i vertices (0 kB)\n%6i edges (0 kB)\n%6i polygons (0 kB)\n%6i polygon edges (0 kB)\n"
           "%6i brushes (0 kB)\n%6i brush planes (0 kB)\n     0 nodes (0 kB)\n     0 polygon refs (0 kB)\n"
           "     0 brush refs (0 kB)\n     0 internal edges\n     0 sharp edges\n     0 contained polygons removed\n"
           "     0 polygons merged\n%6i kB total memory used\n",
           vertices, edges, polygons, polygonEdges, brushes, planes, kB);
  return text;
}

TEST_F(CollisionManager, ListModelsPrintsEachListThenTheTotals) {
  kyCollisionModelLocal* door = AddShared("maps/a/door");
  // Set by hand to 3077 bytes, which prints as 3 kB; the 5 extra bytes are lost in the shift.
  door->usedMemory = 3 * 1024 + 5;
  kyCollisionModelLocal* box = static_cast<kyCollisionModelLocal*>(
      manager.ModelFromTrm(nullptr, "models/box", BoxTrm(kyVec3(-4, -4, -4), kyVec3(4, 4, 4)), true));
  const int boxKB = box->usedMemory >> 10;
  // The bytes are added before the shift, as the remainders of two models can make up one more
  // kilobyte than their rounded sizes added together.
  const int totalKB = (door->usedMemory + box->usedMemory) >> 10;
  // 72 * 2 = 144 bytes, which rounds down to 0 kB.
  const int cacheKB = ((32 + 33 + 6 + 1) * 2) >> 10;

  kyTestEnv::common.Clear();
  manager.ListModels();
  char lines[512];
  snprintf(lines, sizeof(lines), "   0: %5d kB   maps/a/door\n", 3);
  // A model's statistics come before the line with its index, size and name. The shared list is
  // printed first, then the trace models, and the index starts again at 0.
  std::string expected = StatsText(0, 0, 0, 0, 0, 0, 3) + lines;
  snprintf(lines, sizeof(lines), "   0: %5d kB   models/box\n", boxKB);
  // The box: 8 vertexes, 12 edges, 6 faces with 4 edges each, so 24 polygon edges, and one brush
  // of 6 planes.
  expected += StatsText(8, 12, 6, 24, 1, 6, boxKB) + lines;
  // The door has no geometry, so the totals repeat the box's counts and differ only in memory.
  expected += StatsText(8, 12, 6, 24, 1, 6, totalKB);
  // The models line counts both lists together, so the trace model is in it too.
  snprintf(lines, sizeof(lines), "%4d kB in 1 tracemodels\n%4d kB in 2 models\n%4d kB in thread cache\n", boxKB,
           totalKB, cacheKB);
  expected += lines;
  EXPECT_EQ(kyTestEnv::common.printed, expected);

  kyTestEnv::common.Clear();
  // An index of -1 asks for the totals over both lists, without the lines for single models.
  manager.PrintModelInfo(-1);
  snprintf(lines, sizeof(lines), "%4d kB in thread cache\n", cacheKB);
  EXPECT_EQ(kyTestEnv::common.printed, StatsText(8, 12, 6, 24, 1, 6, totalKB) + lines);

  kyTestEnv::common.Clear();
  // Indexes count in the shared list, so 0 is the door, and 1 is already past the end although a
  // trace model exists.
  manager.PrintModelInfo(0);
  EXPECT_EQ(kyTestEnv::common.printed, StatsText(0, 0, 0, 0, 0, 0, 3));
  kyTestEnv::common.Clear();
  manager.PrintModelInfo(1);  // past the list: a message, not a read beyond it
  EXPECT_EQ(kyTestEnv::common.printed, "no collision model 1 (1 models)\n");
}

}  // namespace
