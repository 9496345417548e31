// Interactions of boxes with point lights: what creation builds (empty pairs, light triangles and
// their culling, who casts shadows, precomputed shadow models) and what adding a pair to a view
// puts in the view light's lists.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "corelib/memory/Heap.h"
#include "corelib/parse/CmdArgs.h"
#include "renderer/Material.h"
#include "renderer/backend/DrawView.h"
#include "renderer/frontend/FrameMemory.h"
#include "renderer/frontend/FrontEndCVars.h"
#include "renderer/frontend/EntitySurfaces.h"
#include "renderer/frontend/MainView.h"
#include "renderer/frontend/ViewLights.h"
#include "renderer/frontend/ViewRecords.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/world/Interaction.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/renderer/frontend/FrontEndTestEnv.h"
#include "tests/support/QuadModel.h"
#include "tests/support/RecordingVertexCache.h"
#include "tests/support/TestMaterial.h"
#include "tests/support/TestModels.h"

namespace {

// A marker that creation stores in cullBits in place of an array when the whole surface is inside
// the light. It is only for comparing and must never be dereferenced or freed as an array.
uint8_t* const ALL_INSIDE = reinterpret_cast<uint8_t*>(static_cast<intptr_t>(-1));

// A surface material of one lit stage.
struct LitMaterial : kyTestMaterial {
  explicit LitMaterial(const char* name, int flags = 0, int coverageKind = MC_OPAQUE) : kyTestMaterial(name) {
    numRegisters = FIXED_REGISTERS + 1;
    // Registers and stage come zeroed, so anything not set here reads as zero.
    expressionRegisters = static_cast<float*>(Mem_ClearedAlloc(numRegisters * static_cast<int>(sizeof(float))));
    numStages = 1;
    // One stage, none of them ambient, is what makes the material count as lit.
    numAmbientStages = 0;
    stages = static_cast<materialStage*>(Mem_ClearedAlloc(static_cast<int>(sizeof(materialStage))));
    materialFlags = flags;
    coverage = coverageKind;
  }
};

// Reports itself as dynamic but still has its quads, for cases where only the answer to
// IsDynamicModel matters and nothing is instanced.
struct DynamicBox : kyQuadModel {
  using kyQuadModel::kyQuadModel;
  int32_t IsDynamicModel() const override { return DM_CACHED; }
};

// A dynamic box whose instance is a static copy of its quads.
struct InstancedBox : kyQuadModel {
  // Keeps its own material pointer and a copy of the quads, because the instance is built from
  // them later.
  InstancedBox(const kyMaterial* m, const std::vector<std::array<kyVec3, 4>>& q) : kyQuadModel("dynamic box", m, q), material(m), quads(q) {}
  int32_t IsDynamicModel() const override { return DM_CACHED; }
  void InstantiateDynamicModel(kyRenderEntityLocal* def, const viewDef_t*, int) override {
    instances++;
    // The instance goes into the cache slot of the current frame data set on the def; the model
    // itself stays unchanged.
    def->dynamicModelCache[R_FrameDataSet()].model = new kyQuadModel("dynamic box instance", material, quads);
  }
  const kyMaterial* material;
  std::vector<std::array<kyVec3, 4>> quads;
  // Lets a test check how often an instance was asked for.
  int instances = 0;
};

class Interactions : public ::testing::Test {
protected:
  kyFrontEndTestEnv env{&r_lightAllBackFaces, &r_usePreciseTriangleInteractions, &r_useOptimizedShadows, &r_shadows,
                        &r_useShadowInfinite, &r_skipSuppress, &r_useInteractionCulling, &r_useInteractionScissors,
                        &r_znear, &r_useIndexBuffers, &r_useShadowCulling, &r_useCulling, &r_vonoDrawMethod};
  kyRecordingVertexCache cache;
  std::unique_ptr<kyRenderWorldLocal> world;
  kyTestLightMaterial white{"lights/white", 1.0f, kyVec3(1, 1, 1)};
  LitMaterial lit{"lit"};
  std::vector<std::unique_ptr<kyQuadModel>> models;

  // Frame data and interaction memory are set up before the world that draws on them, and TearDown
  // shuts them down only after the world is gone.
  void SetUp() override {
    R_InitFrameData();
    R_InitInteractionMemory();
    world = std::make_unique<kyRenderWorldLocal>();
    world->SetupDefaultWorld();
    r_useIndexBuffers.SetBool(false);
  }
  // The order matters. The world goes first and the queued work is flushed while the models still
  // exist, because entity records hold plain pointers to them. Only then are the models destroyed,
  // and the interaction and frame memory shut down last.
  void TearDown() override {
    R_SetCurrentView(nullptr);
    world.reset();
    renderSystemLocal.FlushPendingUpdates();
    models.clear();
    // Report hands the world's plain pointer to the render system, so it is replaced with null
    // here.
    renderSystemLocal.SetLastScene(nullptr, renderView_t{});
    R_ShutdownInteractionMemory();
    R_ShutdownFrameData();
  }
  // The fixture owns the model, and the returned pointer is good until TearDown. Without a
  // material the box gets the lit one.
  kyQuadModel* Box(const kyVec3& a, const kyVec3& b, const kyMaterial* material = nullptr, bool dynamic = false) {
    const auto quads = R_TestBoxQuads(a, b);
    models.push_back(dynamic ? std::make_unique<DynamicBox>("box", material ? material : &lit, quads)
                             : std::make_unique<kyQuadModel>("box", material ? material : &lit, quads));
    return models.back().get();
  }
  // Makes a point light with an unturned axis and the same radius on all three axes. The caller
  // keeps ownership of a material it passes in, which has to outlive the light.
  kyRenderLightLocal* Light(const kyVec3& origin, float radius, const kyMaterial* material = nullptr, int flags = 0) {
    renderLight_t l = {};
    l.axis[0][0] = l.axis[1][1] = l.axis[2][2] = 1.0f;
    for (int k = 0; k < 3; k++) l.origin[k] = origin[k];
    l.radius[0] = l.radius[1] = l.radius[2] = radius;
    l.flags = static_cast<uint8_t>(LIGHTFLAG_POINT | flags);
    l.material = material ? material : &white;
    for (int k = 0; k < 4; k++) l.shaderParms[k] = 1.0f;
    const int handle = world->AddLightDef(&l);
    // The add is only queued, so the flush has to run before the def is looked up by its handle.
    renderSystemLocal.FlushPendingUpdates();
    return world->LightDef(handle);
  }
  kyRenderEntityLocal* Entity(kyRenderModel* model, const kyVec3& origin = kyVec3(0, 0, 0)) {
    renderEntity_t e = {};
    e.model = model;
    e.axis[0][0] = e.axis[1][1] = e.axis[2][2] = 1.0f;
    for (int k = 0; k < 3; k++) e.origin[k] = origin[k];
    // The record's bounds are copied from the model, so they are in the model's space and are not
    // moved by the origin.
    const kyBounds b = model->Bounds();
    for (int k = 0; k < 3; k++) e.bounds[0][k] = b[0][k], e.bounds[1][k] = b[1][k];
    const int handle = world->AddEntityDef(&e);
    renderSystemLocal.FlushPendingUpdates();
    return world->EntityDef(handle);
  }
  // Links the pair and builds its surfaces at once, without a view. The model is passed as it is,
  // so a dynamic one is not instanced on this path.
  kyInteraction* Create(kyRenderEntityLocal* e, kyRenderLightLocal* l) {
    kyInteraction* inter = kyInteraction::AllocAndLink(e, l);
    inter->CreateInteraction(e->record.model);
    return inter;
  }
  static bool CastsShadow(const kyInteraction* inter) {
    for (int i = 0; i < inter->numSurfaces; i++) {
      const interactionSurface_t& s = inter->surfaces[i];
      // The count is checked first, so entry 0 is read only where there is one.
      if (s.numShadowTris > 0 && s.shadowTris[0]) return true;
    }
    return false;
  }
  // Makes the fixture's world the last scene for the report, and clears the printed text first so
  // that the result holds this one report only.
  std::string Report() {
    renderSystemLocal.SetLastScene(world.get(), renderView_t{});
    env.recorded.printed.clear();
    R_InteractionMemoryReport_f(kyCmdArgs("showInteractionMemory", false));
    return env.recorded.printed;
  }
};

}  // namespace

TEST_F(Interactions, AnEntityOutsideTheLightIsEmptyAtTheBackOfBothChainsAndIsBuiltAgainAfterARelease) {
  // The light reaches 50 units. The box moved to x 500 starts at 492 and is well outside it, while
  // the one at the origin ends at 8.
  kyRenderLightLocal* light = Light(kyVec3(0, 0, 0), 50);
  kyRenderEntityLocal* inside = Entity(Box(kyVec3(-8, -8, -8), kyVec3(8, 8, 8)));
  kyRenderEntityLocal* outside = Entity(Box(kyVec3(-8, -8, -8), kyVec3(8, 8, 8)), kyVec3(500, 0, 0));
  // The outside pair is made first, so the inside pair is linked after it and ends up at the front
  // of the light's chain.
  kyInteraction* far = Create(outside, light);
  kyInteraction* near = Create(inside, light);
  ASSERT_EQ(light->interactions, near);
  // Released and built again with the other pair present: being found empty must put it at the
  // back of both the light's chain and the entity's.
  far->ReleaseSurfaces();
  far->CreateInteraction(outside->record.model);
  EXPECT_TRUE(far->IsEmpty());
  EXPECT_EQ(light->lastInteraction, far);
  EXPECT_EQ(outside->lastInteraction, far);
  EXPECT_FALSE(near->IsEmpty());
  far->ReleaseSurfaces();
  // A released pair counts as deferred, not as empty, until it is built again. The counts then
  // swap from 1 and 0 to 0 and 1, and the lit pair is in neither.
  EXPECT_NE(Report().find("1 deferred interactions, 0 empty interactions"), std::string::npos) << Report();
  far->CreateInteraction(outside->record.model);
  EXPECT_TRUE(far->IsEmpty());
  EXPECT_NE(Report().find("0 deferred interactions, 1 empty interactions"), std::string::npos);
}

TEST_F(Interactions, GeneratingALightsInteractionsBuildsDynamicModelsFromTheirInstance) {
  kyRenderLightLocal* light = Light(kyVec3(0, 0, 60), 200);
  kyRenderEntityLocal* still = Entity(Box(kyVec3(-8, -8, -8), kyVec3(8, 8, 8)));
  // Held by the test itself and not by the fixture's list, so it is destroyed when this function
  // returns.
  auto dynamicBox = std::make_unique<InstancedBox>(&lit, R_TestBoxQuads(kyVec3(-8, -8, -8), kyVec3(8, 8, 8)));
  kyRenderEntityLocal* moving = Entity(dynamicBox.get(), kyVec3(30, 0, 0));
  world->CreateLightDefInteractions(light);
  // One entity uses the model and one call was made for the light, so exactly one instance is
  // expected.
  EXPECT_EQ(dynamicBox->instances, 1);
  for (kyRenderEntityLocal* e : {still, moving}) {
    const kyInteraction* inter = R_FindInteraction(e, light);
    ASSERT_NE(inter, nullptr);
    // The box is a single surface. For the moving entity it comes from the instance, since its own
    // model is dynamic.
    EXPECT_EQ(inter->numSurfaces, 1);
    EXPECT_TRUE(CastsShadow(inter));
  }
  R_SetCurrentView(nullptr);
  // The def has to go before the local model it points to does, and TearDown would be too late for
  // that.
  world->FreeEntityDef(moving->index);
  renderSystemLocal.FlushPendingUpdates();
}

TEST_F(Interactions, ASurfaceWhollyInsideTheLightHasNoCullArrayAndKeepsEveryTriangle) {
  // The light sits in the middle of the box and so sees all its faces from behind. With this
  // setting on, those triangles are kept too.
  r_lightAllBackFaces.SetBool(true);
  kyRenderLightLocal* light = Light(kyVec3(0, 0, 0), 100);
  kyQuadModel* box = Box(kyVec3(-8, -8, -8), kyVec3(8, 8, 8));
  kyRenderEntityLocal* e = Entity(box);
  surfaceCullInfo_t cull = {};
  // Calls the builder directly, with no interaction to own the results, so the test frees both the
  // triangles and the cull info itself.
  triSurface_t* tris = R_CreateInteractionLightTris(e, box->Tris(), light, &lit, cull);
  ASSERT_NE(tris, nullptr);
  EXPECT_EQ(cull.cullBits, ALL_INSIDE);
  EXPECT_EQ(cull.facing, nullptr) << "every triangle is taken: no facing is made";
  EXPECT_EQ(tris->numIndexes, box->Tris()->numIndexes);
  R_FreeInteractionCullInfo(cull);
  R_FreeStaticTriSurf(tris);
}

TEST_F(Interactions, AHalfLitBoxKeepsOnlyTheTrianglesTheLightReaches) {
  r_lightAllBackFaces.SetBool(true);
  // The light's box spans x 30 .. 90: both end faces of the long box lie outside it.
  kyRenderLightLocal* light = Light(kyVec3(60, 0, 0), 30);
  // Runs from -100 to 100 in x, so the light at x 60 is inside this box too and needs back faces
  // to be lit.
  kyQuadModel* box = Box(kyVec3(-100, -8, -8), kyVec3(100, 8, 8));
  kyRenderEntityLocal* e = Entity(box);
  surfaceCullInfo_t cull = {};
  triSurface_t* tris = R_CreateInteractionLightTris(e, box->Tris(), light, &lit, cull);
  ASSERT_NE(tris, nullptr);
  // Four sides of two triangles each make 24 indexes out of the box's 36.
  EXPECT_EQ(tris->numIndexes, 8 * 3) << "the four long sides";
  // An end face has the same x at all its corners, while a triangle of a long side runs from x
  // -100 to 100. Equal extremes therefore give away an end face.
  for (int i = 0; i < tris->numIndexes; i += 3) {
    float minX = 1e9f, maxX = -1e9f;
    for (int k = 0; k < 3; k++) {
      const float x = tris->verts[tris->indexes[i + k]].position.x;
      minX = std::min(minX, x);
      maxX = std::max(maxX, x);
    }
    EXPECT_LT(minX, maxX) << "an end face's triangle was kept";
  }
  R_FreeInteractionCullInfo(cull);
  R_FreeStaticTriSurf(tris);
}

TEST_F(Interactions, WhoCastsShadows) {
  struct Case {
    const char* what;
    int surfaceFlags;
    bool fog, blend, staticOnly, dynamic;
    int lightFlags;
    bool casts;
  } cases[] = {
      {"a plain surface", 0, false, false, false, false, 0, true},
      {"noShadows", MF_NOSHADOWS, false, false, false, false, 0, false},
      {"noShadows with forceShadows", MF_NOSHADOWS | MF_FORCESHADOWS, false, false, false, false, 0, true},
      {"a fog light", 0, true, false, false, false, 0, false},
      {"a blend light", 0, false, true, false, false, 0, false},
      {"a light with flag bit 0", 0, false, false, false, false, LIGHTFLAG_NO_SHADOWS, false},
      {"a dynamic model, static casters only", 0, false, false, true, true, 0, false},
      {"a static model, static casters only", 0, false, false, true, false, 0, true},
  };
  // Materials are made anew for each case and die with the loop body, so the entity and the light
  // are freed and flushed before it ends.
  for (const Case& c : cases) {
    LitMaterial surface("surface", c.surfaceFlags);
    kyTestLightMaterial lightMaterial("lights/case", 1.0f, kyVec3(1, 1, 1));
    lightMaterial.fogLight = c.fog;
    lightMaterial.blendLight = c.blend;
    if (c.staticOnly) lightMaterial.materialFlags |= MF_SHADOWSCASTONLYFROMSTATICOBJECTS;
    // The light is at z 40, above the box's top at 8 and within its radius of 100. The box is
    // therefore lit from outside, and only the flags under test can stop a shadow.
    kyRenderLightLocal* light = Light(kyVec3(0, 0, 40), 100, &lightMaterial, c.lightFlags);
    // A dynamic case still has surfaces to build from, because the box keeps its quads. The
    // missing shadow is then due to the model's kind, not to a lack of geometry.
    kyRenderEntityLocal* e = Entity(Box(kyVec3(-8, -8, -8), kyVec3(8, 8, 8), &surface, c.dynamic));
    kyInteraction* inter = Create(e, light);
    EXPECT_EQ(CastsShadow(inter), c.casts) << c.what;
    world->FreeEntityDef(e->index);
    world->FreeLightDef(light->index);
    renderSystemLocal.FlushPendingUpdates();
  }
}

TEST_F(Interactions, PrecomputedShadowModelsOutliveAReleaseAndOneWithoutShadowVertexesIsReplaced) {
  kyTestModels manager;
  kyRenderModelManager* saved = renderModelManager;
  // Creation looks the shadow models up by name through this global, so it must point at the
  // test's manager until the pairs are gone.
  renderModelManager = &manager;
  // "_prelightinteraction_<light>_<entity>_<n>": pair 1-2 has a good model, pair 1-3 one without
  // shadow vertexes.
  kyRenderModelStatic* good = manager.Add("_prelightinteraction_1_2_0", {2});
  triSurface_t* goodTris = good->Surface(0)->geometry;
  // This is the only difference between the two models: the second never gets shadow vertexes.
  R_AllocStaticTriSurfShadowVerts(goodTris, goodTris->numVerts);
  manager.Add("_prelightinteraction_1_3_0", {2});
  kyRenderLightLocal* light = Light(kyVec3(0, 0, 40), 100);
  // The names are put together from these numbers, light first: 1 and 2 lead to the good model, 1
  // and 3 to the other. They are set before Create, which does the lookup.
  light->record.prelightNumber = 1;
  kyRenderEntityLocal* withModel = Entity(Box(kyVec3(-8, -8, -8), kyVec3(8, 8, 8)));
  withModel->record.prelightNumber = 2;
  kyRenderEntityLocal* badModel = Entity(Box(kyVec3(-8, -8, -8), kyVec3(8, 8, 8)), kyVec3(20, 0, 0));
  badModel->record.prelightNumber = 3;

  kyInteraction* inter = Create(withModel, light);
  EXPECT_TRUE(inter->hasPrelightShadows);
  ASSERT_EQ(inter->surfaces[0].numShadowTris, 1);
  // The interaction points straight at the model's geometry and holds no copy, so it must not free
  // it.
  EXPECT_EQ(inter->surfaces[0].shadowTris[0], goodTris);
  // Releasing drops the pair's surfaces but has to leave the borrowed geometry, and the shadow
  // vertexes in it, with the model.
  inter->ReleaseSurfaces();
  EXPECT_EQ(good->Surface(0)->geometry, goodTris);
  EXPECT_NE(goodTris->shadowVerts, nullptr) << "the model's surface is left alone";

  env.recorded.warnings.clear();
  // The unusable model is given up with one warning and the shadow is built from the box, so the
  // pair still casts but does not count as prelit.
  kyInteraction* replaced = Create(badModel, light);
  EXPECT_FALSE(replaced->hasPrelightShadows);
  EXPECT_TRUE(CastsShadow(replaced)) << "the pair casts its own volume";
  ASSERT_EQ(env.recorded.warnings.size(), 1u);
  EXPECT_EQ(env.recorded.warnings[0],
            "kyInteraction::CreateInteraction: prelight model '_prelightinteraction_1_3_0' without shadowVertexes");
  // Both pairs go while the local manager and its models still exist; the global is put back only
  // after that.
  world->FreeEntityDef(withModel->index);
  world->FreeEntityDef(badModel->index);
  renderSystemLocal.FlushPendingUpdates();
  renderModelManager = saved;
}

namespace {

// A pair added to a view, both records made for the view.
class InteractionsInView : public Interactions {
protected:
  // The pair's scissor is the light's: no portal flow gives the areas their rectangles here.
  void SetUp() override {
    Interactions::SetUp();
    r_useInteractionScissors.SetInteger(0);
  }
  // The view becomes the current one, which Prepare reads, so it has to be made first. The caller
  // must keep the returned view alive as long as it is in use.
  std::unique_ptr<viewDef_t> View(const kyVec3& origin, int number = 1) { return R_TestView(world.get(), origin, number); }
  // The view's records of the pair, both seeing the whole view, its surfaces marked as seen.
  viewLight_t* Prepare(kyInteraction* inter) {
    // Has to be repeated for each new view, since the records belong to the view that is current
    // at the time. It also needs a pair that is already linked to its light and entity.
    viewLight_t* vLight = R_ViewLightForDef(inter->lightDef);
    vLight->scissorRect = R_GetCurrentView()->scissor;
    viewEntity_t* vEntity = R_ViewEntityForDef(inter->entityDef);
    vEntity->scissorRect = R_GetCurrentView()->scissor;
    kyRenderModel* model = inter->entityDef->record.model;
    // Stamps the geometry with the present view count, which is how a surface is known to have
    // been seen in this view. A stamp from an earlier view no longer matches.
    for (int i = 0; i < model->NumSurfaces(); i++) model->Surface(i)->geometry->lastViewCount = renderSystemLocal.viewCount;
    return vLight;
  }
  // Follows nextOnLight, the link shared by the lists of a view light. An empty list gives 0.
  static int Count(const drawSurf_t* chain) {
    int n = 0;
    for (; chain; chain = chain->nextOnLight) n++;
    return n;
  }
};

}  // namespace

TEST_F(InteractionsInView, APairWhoseFrustumCannotBeBuiltIsNeverCulledAndTakesTheLightsScissor) {
  // The light's origin is the centre of the entity's box, which spans 80 to 120 in x. From a point
  // inside the bounds there is no frustum that encloses them.
  kyRenderLightLocal* light = Light(kyVec3(100, 0, 0), 60);
  kyRenderEntityLocal* e = Entity(Box(kyVec3(-20, -20, -20), kyVec3(20, 20, 20)), kyVec3(100, 0, 0));
  auto view = View(kyVec3(0, 0, 0));
  kyInteraction* inter = kyInteraction::AllocAndLink(e, light);
  viewLight_t* vLight = Prepare(inter);
  // Differs from the view's own rectangle, so the result below can be traced to the light.
  vLight->scissorRect = kyScreenRect{10, 20, 300, 400, 0.0f, 1.0f};
  // Turns the pair scissors on again after SetUp switched them off; otherwise the light's
  // rectangle would be returned without any look at the frustum.
  r_useInteractionScissors.SetInteger(2);
  EXPECT_FALSE(inter->CullByFrustum());
  // The failed attempt is remembered as state 1, and the pair counts as visible instead of culled.
  EXPECT_EQ(inter->frustumState, 1);
  const kyScreenRect rect = inter->CalcScissorRect();
  EXPECT_EQ(rect.x1, 10);
  EXPECT_EQ(rect.y1, 20);
  EXPECT_EQ(rect.x2, 300);
  EXPECT_EQ(rect.y2, 400);
}

TEST_F(InteractionsInView, ChangingInfiniteShadowsRebuildsTheLightTriangles) {
  kyRenderLightLocal* light = Light(kyVec3(100, 0, 40), 100);
  kyRenderEntityLocal* e = Entity(Box(kyVec3(-8, -8, -8), kyVec3(8, 8, 8)), kyVec3(100, 0, 0));
  kyInteraction* inter = kyInteraction::AllocAndLink(e, light);
  auto first = View(kyVec3(0, 0, 0));
  Prepare(inter);
  inter->AddToView();
  ASSERT_GT(inter->numSurfaces, 0);
  // Taken as a baseline after the first build. The counter is not set back between views, so the
  // later checks compare against it.
  const int built = renderSystemLocal.frontEndCounters[21];
  // Each view stays in a variable of its own, so the earlier ones are still alive when the next is
  // made.
  auto second = View(kyVec3(0, 0, 0));
  Prepare(inter);
  inter->AddToView();
  EXPECT_EQ(renderSystemLocal.frontEndCounters[21], built) << "nothing changed";
  // Flipped instead of set, so the value changes whatever it was before.
  r_useShadowInfinite.SetBool(!r_useShadowInfinite.GetBool());
  auto third = View(kyVec3(0, 0, 0));
  Prepare(inter);
  inter->AddToView();
  // Surfaces built under the other setting are thrown away and made once more, which adds exactly
  // one.
  EXPECT_EQ(renderSystemLocal.frontEndCounters[21], built + 1);
}

TEST_F(InteractionsInView, ShadowsHiddenInTheViewAreSkippedUnlessSuppressionIsOff) {
  kyRenderLightLocal* light = Light(kyVec3(100, 0, 40), 100);
  kyRenderEntityLocal* e = Entity(Box(kyVec3(-8, -8, -8), kyVec3(8, 8, 8)), kyVec3(100, 0, 0));
  // Hides the entity's shadow in the view with number 7; view 8 serves as the control.
  e->record.viewFilters[1] = 7;
  kyInteraction* inter = kyInteraction::AllocAndLink(e, light);
  // Four combinations run on the same interaction, so the filter has to be applied on each
  // AddToView and not be fixed when the surfaces are built. Only view 7 with suppression active
  // loses the shadow.
  for (bool skipSuppress : {false, true}) {
    r_skipSuppress.SetBool(skipSuppress);
    for (int number : {7, 8}) {
      auto view = View(kyVec3(0, 0, 0), number);
      viewLight_t* vLight = Prepare(inter);
      inter->AddToView();
      EXPECT_EQ(Count(vLight->shadows) > 0, skipSuppress || number != 7) << number << " " << skipSuppress;
      // The filter concerns shadows alone: the lit surface is there in all four.
      EXPECT_EQ(Count(vLight->interactions), 1);
    }
  }
}

TEST_F(InteractionsInView, AViewNearTheCastersBoundsIsInsideItsShadow) {
  r_znear.SetFloat(3.0f);
  // With culling off, the shadow reaches the list from both positions, and only its flag can
  // differ.
  r_useShadowCulling.SetBool(false);
  r_useInteractionCulling.SetBool(false);
  kyRenderLightLocal* light = Light(kyVec3(100, 0, 100), 200);
  kyRenderEntityLocal* e = Entity(Box(kyVec3(-8, -8, -8), kyVec3(8, 8, 8)), kyVec3(100, 0, 0));
  kyInteraction* inter = kyInteraction::AllocAndLink(e, light);
  // The bounds end at y 8 and 16 near-plane distances are 48 units; from y 300 the segment to the
  // light passes above them.
  for (float y : {50.0f, 300.0f}) {
    // At y 50 the view is 50 - 8 = 42 units from the bounds, less than 48. From y 300 the line to
    // the light at z 100 is already at about z 81 when it comes to y 56, above the 8 + 48 = 56
    // that the widened top reaches.
    auto view = View(kyVec3(100, y, 0));
    viewLight_t* vLight = Prepare(inter);
    inter->AddToView();
    ASSERT_NE(vLight->shadows, nullptr);
    EXPECT_EQ((vLight->shadows->flags & DSF_VIEW_INSIDE_SHADOW) != 0, y == 50.0f) << y;
  }
}

TEST_F(InteractionsInView, TheLightTrianglesAreDrawnWithThePrimaryViewsOverrideMaterial) {
  LitMaterial other("other");
  kyRenderLightLocal* light = Light(kyVec3(100, 0, 40), 100);
  kyRenderEntityLocal* e = Entity(Box(kyVec3(-8, -8, -8), kyVec3(8, 8, 8)), kyVec3(100, 0, 0));
  kyInteraction* inter = kyInteraction::AllocAndLink(e, light);
  // The casts give both entries the same pointer type, without which the list's type could not be
  // deduced. Null stands for no override.
  for (const kyMaterial* override : {static_cast<const kyMaterial*>(nullptr), static_cast<const kyMaterial*>(&other)}) {
    auto view = View(kyVec3(0, 0, 0));
    view->renderView.overrideMaterial = override;
    // The override is taken from the primary view, so this view is registered as such after the
    // material is set and before the pair is added.
    renderSystemLocal.SetPrimaryScene(world.get(), view.get());
    viewLight_t* vLight = Prepare(inter);
    inter->AddToView();
    // The view dies with the loop body, so the render system must let go of it first.
    renderSystemLocal.ForgetPrimaryView(view.get());
    ASSERT_NE(vLight->interactions, nullptr);
    EXPECT_EQ(vLight->interactions->material, override ? override : &lit);
  }
}

TEST_F(InteractionsInView, LightTrianglesAndShadowsGoToTheListsTheirMaterialAndEntityAsk) {
  struct Case {
    const char* what;
    int materialFlags, coverageKind, entityFlags, localView;
    int global, local, translucent, globalShadows, localShadows;
  } cases[] = {
      {"plain", 0, MC_OPAQUE, 0, 0, 1, 0, 0, 1, 0},
      {"translucent coverage", 0, MC_TRANSLUCENT, 0, 0, 0, 0, 1, 1, 0},
      {"translucentInteraction", MF_TRANSLUCENTINTERACTION, MC_OPAQUE, 0, 0, 0, 0, 1, 1, 0},
      {"noSelfShadow", MF_NOSELFSHADOW, MC_OPAQUE, 0, 0, 0, 1, 0, 0, 1},
      {"entity flag bit 0", 0, MC_OPAQUE, 0x01, 0, 0, 1, 0, 0, 1},
      {"fifth view filter of this view", 0, MC_OPAQUE, 0, 1, 0, 1, 0, 0, 1},
  };
  // In each row the light triangles go to exactly one of three lists and the shadow to one of two.
  // Translucent surfaces still cast into the global shadows, while the three local rows move both
  // to the direct lists.
  for (const Case& c : cases) {
    LitMaterial surface("surface", c.materialFlags, c.coverageKind);
    kyRenderLightLocal* light = Light(kyVec3(100, 0, 40), 100);
    kyRenderEntityLocal* e = Entity(Box(kyVec3(-8, -8, -8), kyVec3(8, 8, 8), &surface), kyVec3(100, 0, 0));
    e->record.flags = static_cast<uint8_t>(c.entityFlags);
    // The view below has number 1, so only the last row's filter matches it; 0 in the other rows
    // names no view.
    e->record.viewFilters[4] = static_cast<uint16_t>(c.localView);
    kyInteraction* inter = kyInteraction::AllocAndLink(e, light);
    auto view = View(kyVec3(0, 0, 0), 1);
    viewLight_t* vLight = Prepare(inter);
    inter->AddToView();
    EXPECT_EQ(Count(vLight->interactions), c.global) << c.what;
    EXPECT_EQ(Count(vLight->directInteractions), c.local) << c.what;
    EXPECT_EQ(Count(vLight->translucentInteractions), c.translucent) << c.what;
    EXPECT_EQ(Count(vLight->shadows), c.globalShadows) << c.what;
    EXPECT_EQ(Count(vLight->directShadows), c.localShadows) << c.what;
    // The view is about to die with the loop body, so it stops being the current one before the
    // defs go. The flush then finishes the frees while the case's material still exists.
    R_SetCurrentView(nullptr);
    world->FreeEntityDef(e->index);
    world->FreeLightDef(light->index);
    renderSystemLocal.FlushPendingUpdates();
  }
}
