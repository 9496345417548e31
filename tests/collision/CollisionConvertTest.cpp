// Render models as collision models: the model-export rules, the triangle order, loading by name
// with the compiled copy written and read back, and trace models made from converted models.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "collision/CollisionModelManagerLocal.h"
#include "collision/CollisionQuery.h"
#include "corelib/geometry/TraceModel.h"
#include "corelib/host/CVar.h"
#include "framework/decls/types/DeclModelExport.h"
#include "renderer/ModelManager.h"
#include "renderer/trisurf/TriSurface.h"
#include "tests/collision/CollisionMapSupport.h"
#include "tests/collision/CollisionTestSupport.h"

// These are process-wide settings that the tests switch; TearDown puts them back so that one test
// doesn't change the next.
extern kyCVar cm_showConversionWarnings;
extern kyCVar cm_storeCollisionModelStats;
extern kyCVar cm_writeCompiledCollisionModels;
extern kyCVar cm_loadRenderModels;

namespace {

struct triangle_t {
  kyVec3 a, b, c;  // wound as the renderer winds a front face
};

// The twelve triangles of a box, each face's two seen from outside.
std::vector<triangle_t> BoxTriangles(const kyVec3& lo, const kyVec3& hi) {
  std::vector<triangle_t> out;
  // Corners 0 to 3 go round the bottom and 4 to 7 lie above them in the same order. The face table
  // below relies on this numbering: {4, 5, 6, 7} is the top and {1, 2, 6, 5} the +x side.
  const kyVec3 p[8] = {kyVec3(lo.x, lo.y, lo.z), kyVec3(hi.x, lo.y, lo.z), kyVec3(hi.x, hi.y, lo.z),
                       kyVec3(lo.x, hi.y, lo.z), kyVec3(lo.x, lo.y, hi.z), kyVec3(hi.x, lo.y, hi.z),
                       kyVec3(hi.x, hi.y, hi.z), kyVec3(lo.x, hi.y, hi.z)};
  // Corners of each face counter-clockwise seen from outside.
  const int faces[6][4] = {{4, 5, 6, 7}, {0, 3, 2, 1}, {1, 2, 6, 5}, {0, 4, 7, 3}, {3, 7, 6, 2}, {0, 1, 5, 4}};
  for (const auto& f : faces) {
    // The renderer's front faces are clockwise: the reverse of the outward order.
    out.push_back({p[f[0]], p[f[2]], p[f[1]]});
    // Both triangles use the diagonal from f[0] to f[2], so they share an edge and the conversion
    // can merge them into one quad. The top face gives 4, 6, 5 and 4, 7, 6.
    out.push_back({p[f[0]], p[f[3]], p[f[2]]});
  }
  return out;
}

// Builds render models in memory and loads them through the collision manager. The fixture owns
// the models and their materials; the render model manager is only told about the models.
class CollisionConvert : public ::testing::Test {
protected:
  void SetUp() override {
    CM_StartCVars();
    manager.Init();
    // Drops what starting the manager printed, so that a test reads only messages that came later.
    kyTestEnv::common.Clear();
    cm_loadRenderModels.SetBool(true);
    saved = renderModelManager;
    for (kyDecl* d : {static_cast<kyDecl*>(&solid), static_cast<kyDecl*>(&marked), static_cast<kyDecl*>(&nonsolid),
                      static_cast<kyDecl*>(&clip), static_cast<kyDecl*>(&glass)}) {
      env.extra.push_back(d);
    }
  }
  // The collision manager goes first, while the render models still exist. Each model is then
  // taken off the render model manager's list before it is deleted, or the list would keep a
  // dangling pointer. Some tests have removed theirs already, so RemoveModel is called for those a
  // second time.
  void TearDown() override {
    manager.Shutdown();
    for (kyRenderModel* m : made) {
      renderModelManager->RemoveModel(m);
      delete m;
    }
    cm_showConversionWarnings.SetBool(false);
    cm_storeCollisionModelStats.SetBool(false);
    cm_writeCompiledCollisionModels.SetBool(false);
    cm_loadRenderModels.SetBool(true);
  }

  // A static render model of surfaces, each a material and its triangles, known to the render
  // model manager under the name.
  kyRenderModel* Model(const char* name, const std::vector<std::pair<const kyMaterial*, std::vector<triangle_t>>>& surfaces) {
    kyRenderModel* model = renderModelManager->AllocModel();
    model->InitEmpty(name);
    // Surfaces are numbered in the order given, from 0.
    int id = 0;
    for (const auto& s : surfaces) {
      const int n = static_cast<int>(s.second.size());
      triSurface_t* tri = model->AllocSurfaceTriangles(3 * n, 3 * n);
      // Triangles share no vertices: each brings three of its own, so index and vertex numbers are
      // the same. Finding equal corners and shared edges is left to the conversion.
      tri->numVerts = tri->numIndexes = 3 * n;
      for (int t = 0; t < n; t++) {
        const kyVec3 corners[3] = {s.second[t].a, s.second[t].b, s.second[t].c};
        for (int k = 0; k < 3; k++) {
          tri->verts[3 * t + k] = kyDrawVert{};
          tri->verts[3 * t + k].position = corners[k];
          // Indexes are 16-bit, which limits one surface to 65536 vertices, or 21845 triangles. A
          // larger model has to be split into several surfaces.
          tri->indexes[3 * t + k] = static_cast<uint16_t>(3 * t + k);
        }
      }
      // The bounds are taken from the vertices, so this has to follow the loop that fills them.
      R_BoundTriSurf(tri);
      model->AddSurface(modelSurface_t{id++, s.first, tri});
    }
    renderModelManager->AddModel(model);
    // The fixture keeps ownership and deletes the model in TearDown; callers only borrow the
    // returned pointer.
    made.push_back(model);
    return model;
  }
  // A failed load stays null through the cast, so tests can check the result directly.
  kyCollisionModelLocal* Load(const char* name) {
    return static_cast<kyCollisionModelLocal*>(manager.LoadModel(nullptr, name));
  }

  kyCollisionTestEnv env;
  kyCollisionModelManagerLocal manager;
  kyRenderModelManager* saved = nullptr;
  std::vector<kyRenderModel*> made;
  kyCollisionTestMaterial solid{"textures/solid", 1, 0};
  kyCollisionTestMaterial marked{"textures/marked", 1, 0x4};      // "collision"
  kyCollisionTestMaterial nonsolid{"textures/nonsolid", 1, 0x200};  // "nonsolid"
  kyCollisionTestMaterial clip{"textures/clip", 0x10000, 0};
  kyCollisionTestMaterial glass{"textures/glass", 2, 0};  // nothing under the collision mask
};

TEST_F(CollisionConvert, ATriangleBecomesThePolygonOfItsCornersReversed) {
  // Seen from above the corners run clockwise, and (b - a) x (c - a) points down. Reversed to c,
  // b, a they run counter-clockwise, which gives the polygon the normal (0, 0, 1) expected below.
  const triangle_t t{kyVec3(0, 0, 0), kyVec3(0, 64, 0), kyVec3(64, 0, 0)};
  Model("models/tri.obj", {{&solid, {t}}});
  const kyCollisionModelLocal* m = Load("models/tri.obj");
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->numPolygons, 1);
  const collisionPolygon_t& p = m->polygons[0];
  std::vector<kyVec3> order;
  // The corners are read by walking the polygon's edges and taking the vertex each one starts
  // from, so the check covers the direction of the edges as well as the vertex positions.
  for (int i = 0; i < 3; i++) order.push_back(m->vertices[m->EdgeStartVertex(m->PolygonEdges(p)[i])]);
  const std::vector<kyVec3> expected = {t.c, t.b, t.a};
  EXPECT_EQ(order, expected);
  EXPECT_EQ(p.plane.Normal(), kyVec3(0, 0, 1));
  // Loading leaves the caller holding one reference.
  EXPECT_EQ(m->refCount, 1);
  CM_ExpectFinished(*m);
}

TEST_F(CollisionConvert, TheModelExportRulesChooseTheSurfaces) {
  kyCollisionTestDecl<zuDeclModelExport> rules("models/rules");
  env.extra.insert(env.extra.begin(), &rules);
  // An entry holds its kind (0 makes solid, 1 nonsolid, 2 remaps), the replacement material, the
  // material to match, and a surface index, -1 when matching by material. Without entries, brox
  // mode converts only the marked surfaces if there is one and otherwise all solid ones, while
  // zekt mode drops just the nonsolid ones. Index 5 on a model of one surface matches nothing.
  struct Case {
    const char* what;
    int mode;
    std::vector<zuDeclModelExport::entry_t> entries;
    std::vector<const kyMaterial*> surfaces;
    std::vector<const kyMaterial*> converted;  // the materials of the polygons made, surface by surface
  } cases[] = {
      {"brox: all solid surfaces", zuDeclModelExport::MODE_BROX, {}, {&solid, &glass, &nonsolid}, {&solid, &nonsolid}},
      {"brox: only the marked ones", zuDeclModelExport::MODE_BROX, {}, {&solid, &marked}, {&marked}},
      {"zekt: not the nonsolid ones", zuDeclModelExport::MODE_ZEKT, {}, {&solid, &nonsolid, &marked}, {&solid, &marked}},
      {"nonsolid by material", zuDeclModelExport::MODE_BROX, {{1, nullptr, &solid, -1}}, {&solid, &clip}, {&clip}},
      {"solid by index", zuDeclModelExport::MODE_BROX, {{0, nullptr, nullptr, 1}}, {&solid, &glass}, {&solid, &glass}},
      {"an index past the surfaces", zuDeclModelExport::MODE_BROX, {{1, nullptr, nullptr, 5}}, {&solid}, {&solid}},
      {"remap by material", zuDeclModelExport::MODE_BROX, {{2, &clip, &solid, -1}}, {&solid}, {&clip}},
  };
  int n = 0;
  for (const Case& c : cases) {
    rules.mode = c.mode;
    rules.entries.Clear();
    for (const auto& e : c.entries) rules.entries.Append(e);
    std::vector<std::pair<const kyMaterial*, std::vector<triangle_t>>> surfaces;
    for (size_t i = 0; i < c.surfaces.size(); i++) {
      // Each triangle is 64 wide and starts 100 after the last, so none touch and each surface
      // gives a polygon of its own, in surface order.
      const float x = 100.0f * static_cast<float>(i);
      surfaces.push_back({c.surfaces[i], {{kyVec3(x, 0, 0), kyVec3(x, 64, 0), kyVec3(x + 64, 0, 0)}}});
    }
    const std::string name = "models/rules.obj";
    kyRenderModel* model = Model(name.c_str(), surfaces);
    // A new manager for each case: the model name is always the same, and one already loaded would
    // hide the effect of the changed rules.
    kyCollisionModelManagerLocal local;
    local.Init();
    kyCollisionModelLocal* m =
        local.LoadModelFromRenderModel(name.c_str(), 0, 0, nullptr, mat3_identity, vec3_zero, false);
    ASSERT_NE(m, nullptr) << c.what;
    std::vector<const kyMaterial*> materials;
    // Polygons store a material number, which is turned back into the pointer here, before the
    // manager is shut down.
    for (int p = 0; p < m->numPolygons; p++) materials.push_back(CM_MaterialForNumber(m->polygons[p].material));
    EXPECT_EQ(materials, c.converted) << c.what;
    local.Shutdown();
    // Taken off the list so that the next case's model of the same name is the one found. The
    // object itself lives until TearDown.
    renderModelManager->RemoveModel(model);
    n++;
  }
  // Has to be raised with each case added to the table.
  EXPECT_EQ(n, 7);
}

TEST_F(CollisionConvert, AModelWithoutUsableSurfacesIsSkipped) {
  Model("models/glass.obj", {{&glass, BoxTriangles(kyVec3(0, 0, 0), kyVec3(8, 8, 8))}});
  kyTestEnv::common.Clear();
  const kyCollisionModelLocal* m = Load("models/glass.obj");
  // A model whose surfaces are all left out still loads, as an empty model and not as null; the
  // printed line is what tells the two apart.
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->numPolygons, 0);
  EXPECT_NE(kyTestEnv::common.printed.find("Skipping model 'models/glass.obj', no collision geometry\n"),
            std::string::npos);
}

TEST_F(CollisionConvert, ADefaultedMaterialIsNamedAndStillConverted) {
  kyCollisionTestMaterial defaulted("textures/missing", 1, 0);
  // The state has to be set before the load, since the warning comes from the conversion.
  defaulted.record.state = DS_DEFAULTED;
  Model("models/d.obj", {{&defaulted, BoxTriangles(kyVec3(0, 0, 0), kyVec3(8, 8, 8))}});
  const kyCollisionModelLocal* m = Load("models/d.obj");
  ASSERT_NE(m, nullptr);
  // The box's twelve triangles merge to one polygon per face, so the defaulted material has cost
  // no geometry.
  EXPECT_EQ(m->numPolygons, 6);
  EXPECT_NE(kyTestEnv::common.TakeWarnings().find(
                "kyCollisionModelManagerLocal::ConvertRenderModel Defaulted material 'textures/missing' on 'models/d.obj'"),
            std::string::npos);
}

TEST_F(CollisionConvert, AConvertedModelIsWrittenAndReadBackByAFreshManager) {
  Model("models/crate.obj", {{&solid, BoxTriangles(kyVec3(-8, -8, 0), kyVec3(8, 8, 16))}});
  // Needed for the file checked below: writing is a separate setting.
  cm_writeCompiledCollisionModels.SetBool(true);
  cm_storeCollisionModelStats.SetBool(true);
  const kyCollisionModelLocal* m = Load("models/crate.obj");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->numPolygons, 6);
  EXPECT_EQ(m->numMergedPolygons, 6);
  // The file name is the model's with the extension replaced by cmb, under generated/cm:
  // models/crate.obj becomes generated/cm/models/crate.cmb.
  EXPECT_EQ(env.files.writeBases["generated/cm/models/crate.cmb"], "fs_devpath");
  ASSERT_NE(env.files.Find("generated/cm/models/crate.cmb"), nullptr);
  // Freed and loaded again: converted again, but the name is kept once.
  manager.FreeModel(const_cast<kyCollisionModelLocal*>(m));
  // Freeing gives back the reference and purging drops the unused model, so the next load has to
  // build it again.
  manager.PurgeModels();
  ASSERT_NE(Load("models/crate.obj"), nullptr);
  ASSERT_EQ(manager.GetConvertedModelNames().Num(), 1);
  EXPECT_STREQ(manager.GetConvertedModelNames()[0].c_str(), "models/crate.obj");
  // Without the render model the written copy serves.
  renderModelManager->RemoveModel(made.back());
  // A new manager has no crate in memory and the render model is gone, so the written file is the
  // only source left. Six polygons and the exact bounds show that it holds the whole shape.
  kyCollisionModelManagerLocal fresh;
  fresh.Init();
  const kyCollisionModelLocal* read = static_cast<kyCollisionModelLocal*>(fresh.LoadModel(nullptr, "models/crate.obj"));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->numPolygons, 6);
  EXPECT_EQ(read->bounds, kyBounds(kyVec3(-8, -8, 0), kyVec3(8, 8, 16)));
  fresh.Shutdown();
  // A name that climbs out of the folder is converted but not written.
  Model("models/../x.obj", {{&solid, BoxTriangles(kyVec3(0, 0, 0), kyVec3(8, 8, 8))}});
  kyTestEnv::common.Clear();
  // Refusing the path stops the write but not the load: the caller gets its model along with a
  // warning.
  EXPECT_NE(Load("models/../x.obj"), nullptr);
  EXPECT_EQ(env.files.Find("generated/cm/models/../x.cmb"), nullptr);
  EXPECT_NE(kyTestEnv::common.TakeWarnings().find("is not a relative path"), std::string::npos);
}

TEST_F(CollisionConvert, RenderModelsAreConvertedOnlyWhenAllowed) {
  Model("models/crate.lwo", {{&solid, BoxTriangles(kyVec3(0, 0, 0), kyVec3(8, 8, 8))}});
  cm_loadRenderModels.SetBool(false);
  EXPECT_EQ(Load("models/crate.lwo"), nullptr);
  cm_loadRenderModels.SetBool(true);
  // The same name loads once the setting is back on, so the earlier failure must not be
  // remembered.
  EXPECT_NE(Load("models/crate.lwo"), nullptr);
}

TEST_F(CollisionConvert, AStandaloneModelPastTheSixteenBitNumbersIsRefused) {
  std::vector<triangle_t> triangles;
  // 23334 triangles of three corners make 70002 vertices, more than a 16-bit number can count
  // (65535). They stand in rows of 200, 20 units apart and 8 wide, so no two share a corner and
  // merging cannot bring the number down.
  for (int i = 0; i < 23334; i++) {
    const float x = static_cast<float>(i % 200) * 20.0f, y = static_cast<float>(i / 200) * 20.0f;
    triangles.push_back({kyVec3(x, y, 0), kyVec3(x, y + 8, 0), kyVec3(x + 8, y, 0)});
  }
  // Two surfaces: a surface's indexes are 16-bit.
  const std::vector<triangle_t> first(triangles.begin(), triangles.begin() + 11667);
  // Each half has 11667 triangles and 35001 vertices, which fits a surface's indexes; only the
  // model as a whole is too large.
  const std::vector<triangle_t> second(triangles.begin() + 11667, triangles.end());
  Model("models/big.obj", {{&solid, first}, {&solid, second}});
  kyTestEnv::common.Clear();
  EXPECT_EQ(Load("models/big.obj"), nullptr);
  const std::string warnings = kyTestEnv::common.TakeWarnings();
  EXPECT_NE(warnings.find("model models/big.obj has 70002 vertices"), std::string::npos) << warnings;
  // The refused model must not stay behind in the manager's list.
  EXPECT_EQ(manager.GetModels().Num(), 0);
}

TEST_F(CollisionConvert, AClosedCubeGivesAConvexTraceModelAroundItsCentre) {
  Model("models/cube.obj", {{&solid, BoxTriangles(kyVec3(0, 0, 0), kyVec3(32, 32, 32))}});
  kyTraceModel trm;
  ASSERT_TRUE(manager.TrmFromModel(nullptr, "models/cube.obj", trm));
  EXPECT_EQ(trm.type, 9);
  // The render model brings 36 vertices and twelve triangles. Equal corners and face halves have
  // to be joined before 8 vertices, 12 edges and 6 polygons remain.
  EXPECT_EQ(trm.numVerts, 8);
  EXPECT_EQ(trm.numEdges, 12);
  EXPECT_EQ(trm.numPolys, 6);
  EXPECT_TRUE(trm.isConvex);
  // The cube spans 0 to 32, so its centre is at 16 on each axis.
  EXPECT_EQ(trm.offset, kyVec3(16, 16, 16));
  // The conversion's reference was given back.
  EXPECT_EQ(manager.GetModels()[0]->refCount, 0);
}

TEST_F(CollisionConvert, TraceModelsThatCannotBeMadeFail) {
  // An open quad; a fan merged into one polygon of 20 edges; 33 separate vertexes.
  Model("models/quad.obj", {{&solid, {{kyVec3(0, 0, 0), kyVec3(0, 8, 0), kyVec3(8, 0, 0)},
                                       {kyVec3(8, 0, 0), kyVec3(0, 8, 0), kyVec3(8, 8, 0)}}}});
  std::vector<triangle_t> fan;
  // i runs from 1 to 18: eighteen triangles around corner 0 cover the whole 20-sided outline. The
  // last two corners are swapped to give the renderer's clockwise order.
  for (int i = 1; i + 1 < 20; i++) {
    auto at = [](int k) {
      const float a = 2.0f * static_cast<float>(M_PI) * k / 20;
      return kyVec3(64 * std::cos(a), 64 * std::sin(a), 0);
    };
    fan.push_back({at(0), at(i + 1), at(i)});
  }
  Model("models/fan.obj", {{&solid, fan}});
  std::vector<triangle_t> many;
  for (int i = 0; i < 11; i++) many.push_back({kyVec3(20 * i, 0, 0), kyVec3(20 * i, 8, 0), kyVec3(20 * i + 8, 0, 0)});
  Model("models/many.obj", {{&solid, many}});
  // The fan and the separate triangles are open like the quad, yet the warning looked for is the
  // one about their size. A change to the order of the checks in TrmFromModel can therefore break
  // these cases.
  struct Case {
    const char* name;
    const char* warning;
  } cases[] = {
      {"models/quad.obj", "model models/quad.obj has dangling edges, the model has to be an enclosed hull."},
      {"models/fan.obj", "model models/fan.obj has too many polygons."},
      {"models/many.obj", "model models/many.obj has too many vertices."},
  };
  for (const Case& c : cases) {
    // The call must fail with the setting on or off; the setting decides only whether the reason
    // is reported.
    for (bool warn : {false, true}) {
      cm_showConversionWarnings.SetBool(warn);
      kyTestEnv::common.Clear();
      kyTraceModel trm;
      EXPECT_FALSE(manager.TrmFromModel(nullptr, c.name, trm)) << c.name;
      const std::string warnings = kyTestEnv::common.TakeWarnings();
      EXPECT_EQ(warnings.find(c.warning) != std::string::npos, warn) << c.name << ": " << warnings;
    }
  }
}

TEST_F(CollisionConvert, CompoundTraceModelsComeOnePerPrimitive) {
  std::vector<std::pair<const kyMaterial*, std::vector<triangle_t>>> boxes;
  for (int i = 0; i < 3; i++) {
    // Boxes 16 wide start at 0, 40 and 80, so they never touch. The third spans 80 to 96, which
    // puts its centre at the x = 88 checked below.
    boxes.push_back({&solid, BoxTriangles(kyVec3(40 * i, 0, 0), kyVec3(40 * i + 16, 16, 16))});
  }
  Model("models/three.obj", boxes);
  kyTraceModel trms[4];
  EXPECT_EQ(manager.CompoundTrmFromModel(nullptr, "models/three.obj", trms, 4), 3);
  EXPECT_EQ(trms[2].offset, kyVec3(88, 8, 8));
  EXPECT_EQ(trms[1].numVerts, 8);
  EXPECT_TRUE(trms[0].isConvex);
  // With room for two, the call fills two and returns 2; the third box is left out and this is no
  // failure.
  EXPECT_EQ(manager.CompoundTrmFromModel(nullptr, "models/three.obj", trms, 2), 2);
  // A primitive of 17 polygons after the first box stops the call there.
  std::vector<triangle_t> steps;
  for (int i = 0; i < 17; i++) {
    const float x = 100.0f + 10.0f * i;
    // Each triangle lies one unit higher than the last and 2 units beyond its end, so none can
    // merge and the surface keeps its 17 polygons.
    steps.push_back({kyVec3(x, 0, i), kyVec3(x, 8, i), kyVec3(x + 8, 0, i)});
  }
  Model("models/stop.obj", {boxes[0], {&solid, steps}, boxes[2]});
  kyTestEnv::common.Clear();
  // The first box counts, the stepped surface ends the work, and the box after it is not reached.
  EXPECT_EQ(manager.CompoundTrmFromModel(nullptr, "models/stop.obj", trms, 4), 1);
  EXPECT_NE(kyTestEnv::common.TakeWarnings().find("model models/stop.obj has a primitive with too many polygons."),
            std::string::npos);
  // An open primitive: nothing counts.
  Model("models/open.obj",
        {boxes[0], {&solid, {{kyVec3(100, 0, 0), kyVec3(100, 8, 0), kyVec3(108, 0, 0)}}}, boxes[2]});
  kyTestEnv::common.Clear();
  // Unlike the primitive with too many polygons, an open one makes the whole call answer 0,
  // although the box before it is closed. Callers have to go by the returned count and not by what
  // the array holds.
  EXPECT_EQ(manager.CompoundTrmFromModel(nullptr, "models/open.obj", trms, 4), 0);
  EXPECT_NE(kyTestEnv::common.TakeWarnings().find("has a primitive with dangling edges"), std::string::npos);
}

}  // namespace
