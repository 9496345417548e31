// Traces against what the world draws, on a generated map of two areas between solid space: the
// area tree alone, the area models and the entities standing in the areas, and the material
// rules the traces share with the drawing.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "framework/decls/manager/DeclLocal.h"
#include "framework/decls/types/DeclSkin.h"
#include "framework/decls/types/DeclSurfaceType.h"
#include "renderer/backend/DrawView.h"
#include "renderer/frontend/EntitySurfaces.h"
#include "renderer/system/FrameSettings.h"
#include "tests/renderer/world/AreaMaps.h"
#include "tests/support/MapReaderDoubles.h"
#include "tests/support/QuadModel.h"
#include "tests/support/TestMaterial.h"

namespace {

// Materials made by name for the map and the override, in place of the declaration manager.
struct kyScopedMaterialDecls {
  // The initialiser reads the global before the body replaces it, so saved holds the previous
  // manager and the destructor can put it back.
  kyScopedMaterialDecls() : saved(declManager) { declManager = &decls; }
  ~kyScopedMaterialDecls() { declManager = saved; }
  kyNamedMaterialDecls decls;
  kyDeclManager* saved;
};

class WorldTraces : public kyMapWorldTest {
protected:
  // As a member it is in place before SetUp runs and is undone only after TearDown, so maps load
  // and are freed with these materials still available.
  kyScopedMaterialDecls materials;
  static kyVec3 Point(const renderTrace_t& t) { return kyVec3(t.point[0], t.point[1], t.point[2]); }
  static kyVec3 Normal(const renderTrace_t& t) { return kyVec3(t.normal[0], t.normal[1], t.normal[2]); }
};

TEST_F(WorldTraces, TheAreaTreeAloneAnswersWhereASegmentEntersSolidSpace) {
  Load(kyTwoRoomsMap());
  renderTrace_t t;
  // Filled with junk so that the comparison below shows the trace clearing the whole result
  // itself, even when it hits nothing.
  std::memset(&t, 0x5a, sizeof(t));
  EXPECT_FALSE(world->FastWorldTrace(t, kyVec3(120, 0, 0), kyVec3(180, 5, 5)));
  renderTrace_t cleared;
  // Both records are compared byte by byte, padding included, so the expected one is zeroed with
  // memset before its fraction is set.
  std::memset(&cleared, 0, sizeof(cleared));
  cleared.fraction = 1.0f;
  EXPECT_EQ(std::memcmp(&t, &cleared, sizeof(t)), 0) << "all zero but the fraction";

  struct Case {
    const char* what;
    kyVec3 start, end;
    float fraction;
    kyVec3 point, normal;
  } cases[] = {
      {"out of area 1 past x 200", kyVec3(150, 0, 0), kyVec3(250, 0, 0), 0.5f, kyVec3(200, 0, 0), kyVec3(1, 0, 0)},
      {"out of area 0 below x 0, the normal as stored", kyVec3(50, 0, 0), kyVec3(-50, 0, 0), 0.5f, kyVec3(0, 0, 0),
       kyVec3(-1, 0, 0)},
      {"through the portal and on into solid", kyVec3(50, 0, 0), kyVec3(250, 0, 0), 0.75f, kyVec3(200, 0, 0),
       kyVec3(1, 0, 0)},
      {"starting on the plane whose front is solid", kyVec3(200, 3, 4), kyVec3(150, 3, 4), 0.0f, kyVec3(200, 3, 4),
       kyVec3(1, 0, 0)},
  };
  for (const Case& c : cases) {
    // The fraction is the share of the segment before solid space. From x 50 to 250 the wall at
    // 200 gives 150 / 200 = 0.75, with the portal at x 100 passed on the way. The normal is the
    // plane's own and is not turned towards the start, so both end walls report one that points
    // into the solid. A start lying on the plane gives 0 even when the segment leads back into the
    // room.
    ASSERT_TRUE(world->FastWorldTrace(t, c.start, c.end)) << c.what;
    EXPECT_FLOAT_EQ(t.fraction, c.fraction) << c.what;
    EXPECT_EQ(Point(t), c.point) << c.what;
    EXPECT_EQ(Normal(t), c.normal) << c.what;
  }
  EXPECT_FALSE(world->FastWorldTrace(t, kyVec3(150, 0, 0), kyVec3(50, 0, 0))) << "the portal is not solid";
}

TEST_F(WorldTraces, ATraceFindsTheAreaModelsTriangleWithItsMaterialAndSurfaceType) {
  Load(kyTwoRoomsMap());
  kyRenderModel* areaModel = world->EntityDef(0)->record.model;
  // Surfaces hold their material as const, but this one was made by the test's declarations, so
  // the test may write to it. The type and colour set here are what the trace has to carry back.
  kyMaterial* material = const_cast<kyMaterial*>(areaModel->Surface(0)->material);
  ASSERT_NE(material, nullptr);
  zuDeclSurfaceType stone;
  kyDeclLocal stoneRecord;
  stoneRecord.name = "stone";
  stone.base = &stoneRecord;
  material->surfaceType = &stone;
  material->surfaceColor = kyVec3(0.25f, 0.5f, 0.75f);

  renderTrace_t t;
  // The triangle stands at x 50, so the segment from 10 to 90 meets it after 40 of its 80 units, a
  // fraction of 0.5.
  ASSERT_TRUE(world->Trace(t, kyVec3(10, 10, 10), kyVec3(90, 10, 10), 0.0f));
  EXPECT_FLOAT_EQ(t.fraction, 0.5f);
  EXPECT_EQ(Point(t), kyVec3(50, 10, 10));
  EXPECT_EQ(Normal(t), kyVec3(-1, 0, 0));
  EXPECT_EQ(t.material, material);
  EXPECT_EQ(t.surfaceType, &stone);
  EXPECT_EQ(kyVec3(t.surfaceColor[0], t.surfaceColor[1], t.surfaceColor[2]), kyVec3(0.25f, 0.5f, 0.75f));
  EXPECT_EQ(t.entityDef, world->EntityDef(0));
  EXPECT_EQ(t.entity, &world->EntityDef(0)->record);
  EXPECT_EQ(t.geometry, areaModel->Surface(0)->geometry);

  EXPECT_FALSE(world->Trace(t, kyVec3(90, 10, 10), kyVec3(10, 10, 10), 0.0f)) << "its back is not hit";
  EXPECT_FLOAT_EQ(t.fraction, 1.0f);
  // A miss reports the end of the segment as its point, to go with the fraction of 1.
  EXPECT_EQ(Point(t), kyVec3(10, 10, 10));
  EXPECT_FALSE(world->Trace(t, kyVec3(10, 80, 80), kyVec3(90, 80, 80), 0.0f)) << "past its edge";
  // The nearer of the two area models, from either end of a segment through both rooms.
  ASSERT_TRUE(world->Trace(t, kyVec3(10, 10, 10), kyVec3(190, 10, 10), 0.0f));
  // The segment runs on through the second room to x 190, and the hit at x 50 shows that the first
  // surface along it wins.
  EXPECT_EQ(Point(t), kyVec3(50, 10, 10));
}

// A model of quads in the planes x = 5, 10 and 20, each facing -x, one material each.
struct LayeredModel : kyRenderModelStatic {
  // Builds three separate surfaces in the order tool, a, b, so the material a trace returns also
  // tells which plane it hit: 5, 10 or 20.
  LayeredModel(const kyMaterial* tool, const kyMaterial* a, const kyMaterial* b, bool dynamic = false)
      : dynamic(dynamic) {
    InitEmpty(dynamic ? "layered_dynamic" : "layered");
    const float xs[3] = {5, 10, 20};
    const kyMaterial* materials[3] = {tool, a, b};
    for (int k = 0; k < 3; k++) {
      // The corners run in an order that makes the quad face -x, so the segments traced from x 0
      // meet its front. The reverse order would show them the back, which a trace passes through.
      const kyVec3 corners[4] = {kyVec3(xs[k], 20, -20), kyVec3(xs[k], 20, 20), kyVec3(xs[k], -20, 20),
                                 kyVec3(xs[k], -20, -20)};
      triSurface_t* tri = R_AllocStaticTriSurf();
      R_AllocStaticTriSurfVerts(tri, 4);
      R_AllocStaticTriSurfIndexes(tri, 6);
      for (int v = 0; v < 4; v++) {
        tri->verts[v] = kyDrawVert{};
        tri->verts[v].position = corners[v];
      }
      // Two triangles that share the diagonal from corner 0 to corner 2 and keep the corners'
      // winding, so both face the same way.
      const uint16_t order[6] = {0, 1, 2, 0, 2, 3};
      std::memcpy(tri->indexes, order, sizeof(order));
      tri->numVerts = 4;
      tri->numIndexes = 6;
      AddSurface(modelSurface_t{k, materials[k], tri});
    }
    FinishSurfaces(false, true, false);
  }
  int32_t IsDynamicModel() const override { return dynamic ? DM_CACHED : DM_STATIC; }
  // Puts a new model with the same three materials in the entity's cache slot for the current
  // frame data set. The copy leaves the dynamic flag at its default, so it counts as static and is
  // not instantiated in turn.
  void InstantiateDynamicModel(kyRenderEntityLocal* def, const viewDef_t*, int) override {
    instantiated++;
    def->dynamicModelCache[R_FrameDataSet()].model = new LayeredModel(Surface(0)->material, Surface(1)->material,
                                                                       Surface(2)->material);
  }
  bool dynamic;
  // Lets a test tell a model that was skipped from one that was built and then missed.
  int instantiated = 0;
};

TEST_F(WorldTraces, AModelTraceKeepsToTheSurfacesTheMaskNamesWhenItNamesAny) {
  kyTestMaterial tool("tool");
  kyTestLightMaterial a("a", 1.0f, kyVec3(1, 1, 1)), b("b", 1.0f, kyVec3(1, 1, 1));
  tool.surfaceFlags = 0x4;
  a.surfaceFlags = 0x1;
  b.surfaceFlags = 0x2 | 0x8;
  LayeredModel model(&tool, &a, &b);
  world->SetupDefaultWorld();
  const int handle = AddModelEntity(&model);
  struct Case {
    int mask;
    const kyMaterial* hit;
    float x;
  } cases[] = {{0x10, &a, 10}, {0x0, &a, 10}, {0x2, &b, 20}, {0x8 | 0x1, &a, 10}, {0x4, &tool, 5}};
  for (const Case& c : cases) {
    renderTrace_t t;
    ASSERT_TRUE(world->ModelTrace(t, handle, kyVec3(0, 0, 0), kyVec3(40, 0, 0), 0.0f, c.mask)) << c.mask;
    EXPECT_EQ(t.material, c.hit) << c.mask;
    EXPECT_FLOAT_EQ(t.point[0], c.x) << c.mask;
  }
  renderTrace_t t;
  // No entity has handle 7. The call counts as a miss with a fraction of 1 and raises no error.
  EXPECT_FALSE(world->ModelTrace(t, 7, kyVec3(0, 0, 0), kyVec3(40, 0, 0), 0.0f, 0)) << "a bad handle";
  EXPECT_FLOAT_EQ(t.fraction, 1.0f);
}

TEST_F(WorldTraces, SkippingDynamicModelsLeavesAnimatedEntitiesOut) {
  kyTestMaterial tool("tool");
  kyTestLightMaterial a("a", 1.0f, kyVec3(1, 1, 1)), b("b", 1.0f, kyVec3(1, 1, 1));
  LayeredModel animated(&tool, &a, &b, true);
  world->SetupDefaultWorld();
  AddModelEntity(&animated);
  renderTrace_t t;
  // The same segment is traced twice and only the last argument differs. With true the model is
  // not even instantiated, so the miss comes from skipping the entity and not from its geometry.
  EXPECT_FALSE(world->Trace(t, kyVec3(0, 0, 0), kyVec3(40, 0, 0), 0.0f, true));
  EXPECT_EQ(animated.instantiated, 0);
  ASSERT_TRUE(world->Trace(t, kyVec3(0, 0, 0), kyVec3(40, 0, 0), 0.0f, false));
  EXPECT_EQ(animated.instantiated, 1);
  // The tool quad at x 5 is the nearest. A world trace stops at it, whereas a model trace whose
  // mask matches nothing goes past it.
  EXPECT_EQ(t.material, &tool) << "every surface is traced, drawn or not";
}

TEST(RenderMaterialRules, SkinsCustomMaterialsAndOverridesFollowOneTable) {
  kyFrontEndTestEnv env{{&r_materialOverride}};
  // Declared after the environment and so destroyed before it, which puts the previous manager
  // back while the environment still exists.
  kyScopedMaterialDecls materials;
  kyTestMaterial tool("tool"), overrideByName("textures/override");
  kyTestLightMaterial drawn("drawn", 1.0f, kyVec3(1, 1, 1)), custom("custom", 1.0f, kyVec3(1, 1, 1)),
      deformed("deformed", 1.0f, kyVec3(1, 1, 1));
  // Any value other than DFRM_NONE marks the material as deformed.
  deformed.deform = DFRM_NONE + 1;
  kyDeclSkin skin;  // no pairs: remaps nothing
  kyDeclLocal skinRecord;
  skinRecord.name = "skin";
  skin.base = &skinRecord;

  struct Case {
    const char* what;
    const kyMaterial* material;
    const kyDeclSkin* skin;
    const kyMaterial* custom;
    const kyMaterial* expected;
  } cases[] = {
      {"nothing", nullptr, &skin, &custom, nullptr},
      {"a tool material is left alone", &tool, &skin, &custom, &tool},
      {"a custom material wins", &drawn, &skin, &custom, &custom},
      {"nothing over a deform", &deformed, nullptr, &custom, nullptr},
      {"a skin without its pair", &drawn, &skin, nullptr, &drawn},
      {"as it is", &drawn, nullptr, nullptr, &drawn},
  };
  // The rows show the order of the rules. A null or tool material comes back unchanged whatever
  // else is given, a custom material beats the skin, and a deformed material with a custom one
  // gives null. A skin that has no pair for the material leaves it as it is.
  for (const Case& c : cases) EXPECT_EQ(R_RemapShaderBySkin(c.material, c.skin, c.custom), c.expected) << c.what;

  const kyMaterial* m = &tool;
  // Hands the console variables' values over to the render side; the override is still unset at
  // this point.
  R_TakeFrameSettings();
  EXPECT_FALSE(R_ApplyMaterialOverride(m));
  m = &drawn;
  EXPECT_FALSE(R_ApplyMaterialOverride(m)) << "no override set";
  EXPECT_EQ(m, &drawn);
  r_materialOverride.SetString("textures/override");
  // The render side sees the override from the next frame's hand-over.
  EXPECT_FALSE(R_ApplyMaterialOverride(m)) << "not handed over yet";
  R_TakeFrameSettings();
  m = &tool;
  // The override is active by now, so it is the kind of material that prevents the swap.
  EXPECT_FALSE(R_ApplyMaterialOverride(m)) << "a tool material stays";
  m = &drawn;
  // The pointer is passed by reference: true means it was replaced, here by the material found
  // under the variable's name.
  EXPECT_TRUE(R_ApplyMaterialOverride(m));
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(m->GetName(), "textures/override");
  R_ClearFrameSettings();  // the material goes with the test's declarations
}

}  // namespace
