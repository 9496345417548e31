// Models as the engine makes them (compiled from a map, read back from its files, converted from a
// render model, made from a trace model) come packed, and their translations, contacts and
// position tests answer as over their plain lists; a model changed after packing drops the
// packing and answers as when packed anew.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "collision/CollisionModelManagerLocal.h"
#include "collision/CollisionQuery.h"
#include "corelib/math/Angles.h"
#include "corelib/memory/Heap.h"
#include "renderer/ModelManager.h"
#include "renderer/trisurf/TriSurface.h"
#include "tests/collision/CollisionMapSupport.h"
#include "tests/collision/CollisionSoup.h"
#include "tests/collision/CollisionTestSupport.h"

namespace {

struct Query {
  enum kind_t { TRANSLATION, CONTACTS, CONTACTS_AT_REST, POSITION, CONTENTS } kind;
  kyVec3 start, end;
  const kyTraceModel* trm;
  kyMat3 trmAxis;
  kyVec3 origin;
  kyMat3 axis;
};

struct Answer {
  trace_t trace;
  int contents;
  int numContacts;
  contactInfo_t contacts[4];
};

class CollisionPacking : public ::testing::Test {
protected:
  void SetUp() override {
    manager.Init();
    manager.RegisterThread();
    env.extra.push_back(&solid);
    kyTestEnv::common.Clear();
    cylinder.SetupCylinder(kyBounds(kyVec3(-16, -16, 0), kyVec3(16, 16, 72)), 8);
  }
  void TearDown() override {
    for (kyCollisionModel* m : trmModels) manager.FreeModel(m);
    manager.UnregisterThread();
    manager.Shutdown();
  }

  // Movements, contact gatherings, position tests and contents near the model's bounds, of a box,
  // a turned cylinder and a point, against the model where it lies and placed and turned.
  std::vector<Query> Queries(const kyBounds& bounds, unsigned seed) const {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0, 1);
    const kyMat3 turned = kyAngles(20, 30, 40).ToMat3();
    std::vector<Query> out;
    for (int i = 0; i < 1200; i++) {
      Query q;
      q.kind = static_cast<Query::kind_t>(i % 8 < 4 ? Query::TRANSLATION : i % 8 - 3);
      kyVec3 local;
      for (int a = 0; a < 3; a++) local[a] = bounds[0][a] - 100 + unit(random) * (bounds[1][a] - bounds[0][a] + 200);
      kyVec3 dir(unit(random) - 0.5f, unit(random) - 0.5f, unit(random) - 0.8f);
      dir.Normalize();
      const int mover = i % 3;
      q.trm = mover == 0 ? &player : mover == 1 ? &cylinder : nullptr;
      q.trmAxis = mover == 1 ? turned : mat3_identity;
      const bool placed = i % 5 == 4;
      q.origin = placed ? kyVec3(300, -200, 50) : vec3_zero;
      q.axis = placed ? turned : mat3_identity;
      q.start = local * q.axis + q.origin;
      q.end = q.start + (1 + unit(random) * (i % 16 == 0 ? 3000 : 600)) * dir;
      out.push_back(q);
    }
    return out;
  }
  std::vector<Answer> Run(kyCollisionModel* model, const std::vector<Query>& queries) {
    std::vector<Answer> out(queries.size());
    for (size_t i = 0; i < queries.size(); i++) {
      const Query& q = queries[i];
      Answer& a = out[i];
      a = Answer{};
      switch (q.kind) {
        case Query::TRANSLATION:
          manager.Translation(&a.trace, q.start, q.end, q.trm, q.trmAxis, -1, model, q.origin, q.axis);
          break;
        case Query::CONTACTS: {
          const kyVec3 dir = q.end - q.start;
          a.numContacts = manager.Contacts(a.contacts, 4, q.start, &dir, 1.0f, q.trm, q.trmAxis, -1, model, q.origin,
                                           q.axis);
          break;
        }
        case Query::CONTACTS_AT_REST:
          a.numContacts = manager.Contacts(a.contacts, 4, q.start, nullptr, 4.0f, q.trm ? q.trm : &player, q.trmAxis,
                                           -1, model, q.origin, q.axis);
          break;
        case Query::POSITION:
          a.contents = manager.PositionTest(&a.trace, q.start, q.trm, q.trmAxis, -1, model, q.origin, q.axis);
          break;
        case Query::CONTENTS:
          a.contents = manager.Contents(q.start, q.trm, q.trmAxis, -1, model, q.origin, q.axis);
          break;
      }
    }
    return out;
  }
  // Every answer equal bit for bit; returns the movements that met something.
  static int ExpectSame(const std::vector<Answer>& got, const std::vector<Answer>& expected) {
    int hits = 0;
    for (size_t i = 0; i < got.size(); i++) {
      SCOPED_TRACE(i);
      const Answer& g = got[i];
      const Answer& e = expected[i];
      EXPECT_EQ(g.trace.fraction, e.trace.fraction);
      EXPECT_EQ(g.trace.endpos, e.trace.endpos);
      EXPECT_EQ(g.trace.endAxis, e.trace.endAxis);
      // A movement that meets nothing leaves the contact as earlier queries of the thread had it.
      if (e.trace.fraction < 1.0f) {
        EXPECT_TRUE(CM_SameContact(g.trace.c, e.trace.c));
      }
      EXPECT_EQ(g.contents, e.contents);
      EXPECT_EQ(g.numContacts, e.numContacts);
      for (int k = 0; k < g.numContacts && k < e.numContacts; k++) EXPECT_TRUE(CM_SameContact(g.contacts[k], e.contacts[k])) << k;
      hits += (e.trace.fraction < 1.0f && e.trace.fraction > 0.0f) || e.numContacts > 0;
    }
    return hits;
  }
  // The model packed as the engine left it, then with its packing dropped, answers alike.
  int ExpectPackedAnswersAsListed(kyCollisionModelLocal* model, unsigned seed) {
    SCOPED_TRACE(model->name.c_str());
    EXPECT_TRUE(model->packed);
    EXPECT_NE(model->walkNodes, nullptr);
    EXPECT_EQ(model->numLinedPolygons, model->numPolygons);
    const std::vector<Query> queries = Queries(model->bounds, seed);
    const std::vector<Answer> packed = Run(model, queries);
    model->DropPacking();
    EXPECT_FALSE(model->node->packed);
    EXPECT_EQ(model->polygonLines, nullptr);
    EXPECT_EQ(model->polygonStarts, nullptr);
    return ExpectSame(packed, Run(model, queries));
  }
  // The polygons whose edges' starts the packing kept, and the internal edges among theirs.
  static std::pair<int, int> Started(const kyCollisionModelLocal& model) {
    int started = 0, internal = 0;
    for (int p = 0; p < model.numLinedPolygons; p++) {
      const collisionPolygonStarts_t& s = model.polygonStarts[p];
      if (!s.edgeNum[0]) continue;
      started++;
      for (int k = 0; k < model.polygons[p].numEdges; k++) internal += (s.vertexNum[k] & CM_STARTS_INTERNAL) != 0;
    }
    return {started, internal};
  }
  kyCollisionModel* FromTrm(const kyTraceModel& trm) {
    trmModels.push_back(manager.ModelFromTrm(nullptr, "convex", trm, true));
    return trmModels.back();
  }

  kyCollisionTestEnv env;
  kyCollisionTestMaterial solid{"textures/solid", 1, 0};
  kyCollisionModelManagerLocal manager;
  std::vector<kyCollisionModel*> trmModels;
  const kyTraceModel player = BoxTrm(kyVec3(-16, -16, 0), kyVec3(16, 16, 72));
  kyTraceModel cylinder;
};

// A rolling field of 16 x 16 cells (twisted cells become two triangles, flat ones one quad) with
// boxes standing in it, a wall and a door of its own.
void SmallMap(collisionCompileRequest_t& request, const kyMaterial* material) {
  collisionCompileEntity_t& world = CM_NewEntity(request);
  std::vector<kyVec3> points;
  for (int j = 0; j <= 16; j++) {
    for (int i = 0; i <= 16; i++) points.push_back(kyVec3(i * 64.0f, j * 64.0f, static_cast<float>(((i * 7 + j * 13) % 5) * 8)));
  }
  CM_AddPatch(world, 17, 17, points, material);
  for (int b = 0; b < 12; b++) {
    const kyVec3 lo(40.0f + b * 80.0f, 60.0f + (b * 37) % 800, -8.0f);
    CM_AddBox(world, lo, lo + kyVec3(40.0f + b % 3 * 16, 32.0f + b % 4 * 20, 40.0f + b % 5 * 12), material);
  }
  CM_AddBox(world, kyVec3(-32, -32, -16), kyVec3(0, 1056, 200), material);
  collisionCompileEntity_t& door = CM_NewEntity(request, "door");
  CM_AddBox(door, kyVec3(500, 500, 0), kyVec3(520, 600, 120), material);
}

TEST_F(CollisionPacking, CompiledAndLoadedMapModelsAnswerAsTheirLists) {
  collisionCompileRequest_t request;
  SmallMap(request, &solid);
  request.fileName = "maps/packed";
  manager.CompileMapCollision(request);
  ASSERT_EQ(manager.GetModels().Num(), 2);
  ASSERT_NE(manager.GetModels()[0]->node->planeType, -1);
  // The world's sweeps compared below read both kept starts, internal edges among them, and the
  // edges' own records of the polygons that have none.
  const auto [started, internal] = Started(*manager.GetModels()[0]);
  EXPECT_GT(started, 0);
  EXPECT_LT(started, manager.GetModels()[0]->numPolygons);
  EXPECT_GT(internal, 0);
  int hits = 0;
  for (kyCollisionModelLocal* model : manager.GetModels()) hits += ExpectPackedAnswersAsListed(model, 48);
  EXPECT_GT(hits, 300);

  // Read back from the files the compilation wrote.
  kyCollisionModelManagerLocal loader;
  loader.Init();
  loader.LoadMap("maps/packed", false);
  ASSERT_EQ(loader.GetModels().Num(), 2);
  for (kyCollisionModelLocal* model : loader.GetModels()) {
    SCOPED_TRACE(model->name.c_str());
    EXPECT_TRUE(model->packed);
    EXPECT_NE(model->walkNodes, nullptr);
    EXPECT_EQ(model->numLinedPolygons, model->numPolygons);
  }
  loader.Shutdown();
}

// Short point movements, many lying within one cell of the walk's grid and some starting or
// ending on a cell's edge, go on from their cell's entry and answer as walked from the root.
TEST_F(CollisionPacking, ShortPointMovementsAnswerAsWalkedFromTheRoot) {
  collisionCompileRequest_t request;
  SmallMap(request, &solid);
  request.fileName = "maps/entries";
  manager.CompileMapCollision(request);
  kyCollisionModelLocal* world = manager.GetModels()[0];
  ASSERT_NE(world->walkEntries, nullptr);
  collisionWalkEntries_t* grid = world->walkEntries;
  // Cells whose entry lies below the root's children, which the walk would reach one by one.
  const collisionWalkNode_t* nodes = world->walkNodes;
  int deep = 0;
  for (int k = 0; k < grid->cells[0] * grid->cells[1]; k++) {
    const int entry = grid->Entries()[k];
    deep += entry > 0 && entry != nodes[0].children[0] && entry != nodes[0].children[1];
  }
  EXPECT_GT(deep, grid->cells[0] * grid->cells[1] / 4);

  std::mt19937 random(7);
  std::uniform_real_distribution<float> unit(0, 1);
  std::vector<Query> queries;
  for (int i = 0; i < 3000; i++) {
    Query q{Query::TRANSLATION, {}, {}, nullptr, mat3_identity, vec3_zero, mat3_identity};
    for (int a = 0; a < 3; a++) {
      q.start[a] = world->bounds[0][a] - 40 + unit(random) * (world->bounds[1][a] - world->bounds[0][a] + 80);
    }
    kyVec3 dir(unit(random) - 0.5f, unit(random) - 0.5f, unit(random) - 0.7f);
    dir.Normalize();
    q.end = q.start + (1 + unit(random) * 90) * dir;
    if (i % 4 == 0) {
      // On the lower or upper edge of a cell across x or y.
      const int a = i % 8 == 0 ? 0 : 1;
      const float edge = grid->origin[a] + CM_WALK_CELL_STEP * std::floor(unit(random) * grid->cells[a]);
      const float shift = edge - (i % 3 ? q.start[a] : q.end[a]);
      q.start[a] += shift;
      q.end[a] += shift;
    }
    queries.push_back(q);
  }
  const std::vector<Answer> entered = Run(world, queries);
  world->walkEntries = nullptr;
  const std::vector<Answer> fromRoot = Run(world, queries);
  world->walkEntries = grid;
  EXPECT_GT(ExpectSame(entered, fromRoot), 150);

  world->DropPacking();
  EXPECT_EQ(world->walkEntries, nullptr);
}

// The conversion of a render model (a twisted field and boxes, as the renderer winds them) and a
// model made from a trace model.
TEST_F(CollisionPacking, ConvertedAndTraceModelsAnswerAsTheirLists) {
  std::vector<kyVec3> corners;  // three a triangle, wound as a front face seen from the front
  const auto quad = [&](const kyVec3& a, const kyVec3& b, const kyVec3& c, const kyVec3& d) {
    // Counter-clockwise from the front: the renderer's front faces are clockwise.
    for (const kyVec3& v : {a, c, b, a, d, c}) corners.push_back(v);
  };
  const auto height = [](int i, int j) { return static_cast<float>(((i * 3 + j * 5) % 4) * 6); };
  for (int i = 0; i < 12; i++) {
    for (int j = 0; j < 12; j++) {
      quad(kyVec3(i * 48.0f, j * 48.0f, height(i, j)), kyVec3((i + 1) * 48.0f, j * 48.0f, height(i + 1, j)),
           kyVec3((i + 1) * 48.0f, (j + 1) * 48.0f, height(i + 1, j + 1)),
           kyVec3(i * 48.0f, (j + 1) * 48.0f, height(i, j + 1)));
    }
  }
  std::vector<std::vector<kyVec3>> boxes;
  for (int b = 0; b < 6; b++) {
    const kyVec3 lo(30.0f + b * 90.0f, 40.0f + b * 70.0f, -4.0f);
    CollisionAddBox(boxes, lo, lo + kyVec3(40, 50, 60));
  }
  for (const auto& f : boxes) quad(f[0], f[1], f[2], f[3]);
  kyRenderModel* render = renderModelManager->AllocModel();
  render->InitEmpty("models/packed.obj");
  const int n = static_cast<int>(corners.size());
  triSurface_t* tri = render->AllocSurfaceTriangles(n, n);
  tri->numVerts = tri->numIndexes = n;
  for (int k = 0; k < n; k++) {
    tri->verts[k] = kyDrawVert{};
    tri->verts[k].position = corners[static_cast<size_t>(k)];
    tri->indexes[k] = static_cast<uint16_t>(k);
  }
  R_BoundTriSurf(tri);
  render->AddSurface(modelSurface_t{0, &solid, tri});
  renderModelManager->AddModel(render);
  kyCollisionModelLocal* converted =
      manager.LoadModelFromRenderModel("models/packed.obj", 0, 0, nullptr, mat3_identity, vec3_zero, false);
  ASSERT_NE(converted, nullptr);
  ASSERT_NE(converted->node->planeType, -1);
  // The boxes' faces merged back into quads, and the flat cells of the field too.
  EXPECT_LT(converted->numPolygons, n / 3);
  EXPECT_GT(ExpectPackedAnswersAsListed(converted, 37), 200);
  renderModelManager->RemoveModel(render);
  delete render;

  kyTraceModel octahedron;
  octahedron.SetupOctahedron(kyBounds(kyVec3(-40, -40, -40), kyVec3(40, 40, 40)));
  for (const kyTraceModel* trm : {&player, &static_cast<const kyTraceModel&>(octahedron)}) {
    EXPECT_GT(ExpectPackedAnswersAsListed(static_cast<kyCollisionModelLocal*>(FromTrm(*trm)), 5), 40);
  }
}

// A model packed before it is final, then merged and compacted as finishing does: each change drops
// the packing, and the model answers as when packed again. Kept edge lines or packed lists would
// name the polygons by their old numbers once compaction renumbers them.
TEST_F(CollisionPacking, AModelChangedAfterPackingAnswersAsWhenPackedAgain) {
  manager.AllocBuildState();
  manager.ResetBuildHashes(kyBounds(kyVec3(-64, -64, -64), kyVec3(1100, 1100, 200)));
  kyCollisionModelLocal* model = manager.NewBuildModel("changing", 1, 1);
  // Flat squares of one primitive, which merge, between twisted triangles of others, which stay;
  // corners counter-clockwise seen from the front.
  const auto add = [&](const std::vector<kyVec3>& corners, int primitive) {
    kyFixedWinding w;
    for (const kyVec3& v : corners) w.AddPoint(v);
    kyVec3 normal = (corners[1] - corners[0]).Cross(corners[2] - corners[0]);
    normal.Normalize();
    kyPlane plane;
    plane.SetNormal(normal);
    plane.FitThroughPoint(corners[0]);
    manager.CreatePolygon(model, w, plane, &solid, primitive, 0, 0);
  };
  for (int i = 0; i < 16; i++) {
    for (int j = 0; j < 16; j++) {
      const float x = i * 64.0f, y = j * 64.0f;
      if ((i / 4 + j / 4) % 2 == 0) {
        add({kyVec3(x, y, 0), kyVec3(x + 64, y, 0), kyVec3(x + 64, y + 64, 0), kyVec3(x, y + 64, 0)}, 1);
        continue;
      }
      const kyVec3 a(x, y, 0), b(x + 64, y, 8.0f * (i % 3)), c(x + 64, y + 64, 8.0f * (j % 2)), d(x, y + 64, 4);
      add({a, b, c}, 2 + i * 16 + j);
      add({a, c, d}, 2 + i * 16 + j);
    }
  }
  manager.BuildNodeTree(model, model->node);
  manager.AddModel(model);
  collisionCheckCache_t& cache = manager.GetMainQuery()->checkCache;
  manager.GrowCheckCache(cache, *model);
  manager.NextCheckCount(cache);
  manager.ComputeEdgeNormals(model, model->node);
  manager.ComputeModelBounds(model, model->bounds, model->node);
  model->bounds.ExpandSelf(1.0f);
  const std::vector<Query> queries = Queries(model->bounds, 66);

  // Packed now, then changed: after each change the model answers as when packed again.
  manager.PackPolygonRefs(model);
  const int before = model->numPolygons;
  struct Step {
    const char* what;
    std::function<void()> change;
  } steps[] = {
      {"merged", [&] {
         // As finishing does first: within the limits the 16-bit numbers are exact.
         Mem_Free(model->wideEdgeVertices);
         model->wideEdgeVertices = nullptr;
         Mem_Free(model->widePolygonEdges);
         model->widePolygonEdges = nullptr;
         manager.GrowCheckCache(cache, *model);
         manager.NextCheckCount(cache);
         manager.MergeSubtreePolygons(model, model->node);
       }},
      {"compacted", [&] { manager.CompactModelArrays(model); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    EXPECT_FALSE(model->packed);
    EXPECT_FALSE(model->node->packed);
    EXPECT_EQ(model->numLinedPolygons, 0);
    const std::vector<Answer> changed = Run(model, queries);
    manager.PackPolygonRefs(model);
    EXPECT_GT(ExpectSame(changed, Run(model, queries)), 150);
  }
  EXPECT_LT(model->numPolygons, before - 100);
  EXPECT_GT(model->numMergedPolygons, 100);
  manager.FreeBuildState();
}

}  // namespace
