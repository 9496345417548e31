// The main view and the entity pass over a world of one area holding all space: frustum and far
// distance, the projections, jitter, the locked view, and the models entities draw.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "renderer/Material.h"
#include "renderer/backend/DrawView.h"
#include "renderer/frontend/DrawSurfaces.h"
#include "renderer/frontend/EntitySurfaces.h"
#include "renderer/frontend/FrameMemory.h"
#include "renderer/frontend/FrontEndCVars.h"
#include "renderer/frontend/MainView.h"
#include "renderer/frontend/RenderMatrix.h"
#include "framework/decls/types/DeclAtmosphere.h"
#include "renderer/model/RenderModelOverlay.h"
#include "renderer/model/RenderModelStatic.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/trisurf/TriSurface.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/renderer/frontend/FrontEndTestEnv.h"
#include "tests/support/RecordingVertexCache.h"
#include "tests/support/TestMaterial.h"

extern kyCVar r_debugEntityRefs;  // the view flow's boxes of the entities an area references

namespace {

// A material with one stage (the stage itself is never read here).
struct StagedMaterial : kyTestMaterial {
  explicit StagedMaterial(const char* name) : kyTestMaterial(name) { coverage = MC_OPAQUE; }
  int GetNumStages() const override { return 1; }
};

// A model of `n` surfaces, each a 16-unit square facing -x at x = 0.
kyRenderModelStatic* SquareModel(int n, const kyMaterial* material) {
  kyRenderModelStatic* model = new kyRenderModelStatic;
  model->InitEmpty("squares");
  for (int s = 0; s < n; s++) {
    triSurface_t* tri = R_AllocStaticTriSurf();
    R_AllocStaticTriSurfVerts(tri, 4);
    R_AllocStaticTriSurfIndexes(tri, 6);
    const float yz[4][2] = {{-8, -8}, {8, -8}, {8, 8}, {-8, 8}};
    for (int i = 0; i < 4; i++) {
      memset(&tri->verts[i], 0, sizeof(kyDrawVert));
      tri->verts[i].position = kyVec3(0, yz[i][0], yz[i][1]);
      memset(tri->verts[i].color, 255, 4);
    }
    const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
    memcpy(tri->indexes, idx, sizeof(idx));
    tri->numVerts = 4;
    tri->numIndexes = 6;
    tri->bounds = kyBounds(kyVec3(0, -8, -8), kyVec3(0, 8, 8));
    model->AddSurface(modelSurface_t{s, material, tri});
  }
  return model;
}

// A model instantiated again every frame, counting its instantiations.
struct ContinuousModel : kyRenderModelStatic {
  explicit ContinuousModel(const kyMaterial* m) : material(m) {
    InitEmpty("continuous");
    SetBounds(kyBounds(kyVec3(-1, -8, -8), kyVec3(1, 8, 8)));
  }
  int32_t IsDynamicModel() const override { return DM_CONTINUOUS; }
  float DepthHack() const override { return depthHack; }
  void InstantiateDynamicModel(kyRenderEntityLocal* def, const viewDef_t*, int) override {
    instantiations++;
    kyRenderModel* made = SquareModel(1, material);
    def->dynamicModelCache[R_FrameDataSet()].model = made;
  }
  const kyMaterial* material;
  int instantiations = 0;
  float depthHack = 0.0f;
};

// A world that keeps the debug boxes and rectangles handed to it.
struct DebugWorld : kyRenderWorldLocal {
  void DebugBounds(const kyVec4& color, const kyBounds& b, const kyVec3& origin, const kyMat3&, int) override {
    bounds.push_back({color, b, origin});
  }
  void DebugScreenRect(const kyVec4& color, const kyScreenRect& rect, const viewDef_t*) override {
    rects.push_back({color, rect});
  }
  struct box_t {
    kyVec4 color;
    kyBounds bounds;
    kyVec3 origin;
  };
  struct rect_t {
    kyVec4 color;
    kyScreenRect rect;
  };
  std::vector<box_t> bounds;
  std::vector<rect_t> rects;
};

int drawnViews = 0;
void CountViews(const viewDef_t& view) {
  if (!view.is2DGui) drawnViews++;
}

class MainView : public ::testing::Test {
protected:
  kyFrontEndTestEnv env{&r_farPlaneDist, &r_jitter, &r_lockedView, &r_znear, &r_useEntityScissors, &r_singleSurface,
                        &r_useFrustumFarDistance, &r_useIndexBuffers, &r_keepOldViewEntities, &r_useCulling,
                        &r_skipDeforms, &r_useConstantMaterials, &r_lockSurfaces, &r_usePortals,
                        &r_showEntityScissors, &r_debugViewEntities, &r_singleEntity, &r_debugEntityRefs,
                        &r_skipOverlays};
  kyRecordingVertexCache cache;
  std::unique_ptr<kyRenderWorldLocal> world;
  StagedMaterial material{"squares"};

  void SetUp() override {
    R_InitTriSurfData();
    R_InitFrameData();
    world = std::make_unique<kyRenderWorldLocal>();
    world->SetupDefaultWorld();
    drawnViews = 0;
    RB_SetDrawViewObserver(CountViews);
  }
  void TearDown() override {
    RB_SetDrawViewObserver(nullptr);
    world.reset();
    renderSystemLocal.FlushPendingUpdates();
    R_ShutdownFrameData();
  }
  // An entity with the model, its bounds the model's, at the origin looking down the x axis.
  int AddEntity(kyRenderModel* model, const kyVec3& origin) {
    renderEntity_t e = {};
    e.model = model;
    e.axis[0][0] = e.axis[1][1] = e.axis[2][2] = 1.0f;
    e.origin[0] = origin.x;
    e.origin[1] = origin.y;
    e.origin[2] = origin.z;
    const kyBounds b = model->Bounds();
    for (int k = 0; k < 3; k++) {
      e.bounds[0][k] = b[0][k];
      e.bounds[1][k] = b[1][k];
    }
    const int handle = world->AddEntityDef(&e);
    renderSystemLocal.FlushPendingUpdates();
    return handle;
  }
  // A 90 x 90 degree view of 480 x 480 pixels from the point along +x.
  std::unique_ptr<viewDef_t> View(const kyVec3& origin, int number = 1) {
    auto view = std::make_unique<viewDef_t>();
    renderView_t& r = view->renderView;
    r.viewId = static_cast<uint16_t>(number);
    r.width = r.height = 480;
    r.fovX = r.fovY = 90.0f;
    r.axis[0][0] = r.axis[1][1] = r.axis[2][2] = 1.0f;
    r.origin[0] = origin.x;
    r.origin[1] = origin.y;
    r.origin[2] = origin.z;
    view->viewport = kyScreenRect{0, 0, 479, 479, 0.0f, 1.0f};
    view->scissor = view->viewport;
    view->renderWorld = world.get();
    view->initialViewAreaOrigin = origin;
    return view;
  }
};

}  // namespace

TEST_F(MainView, AViewWithoutWidthDrawsNothingAndCountsNoView) {
  auto view = View(kyVec3(0, 0, 0));
  view->renderView.width = 0;
  const int before = renderSystemLocal.viewCount;
  R_RenderMainView(view.get());
  EXPECT_EQ(renderSystemLocal.viewCount, before);
  EXPECT_EQ(drawnViews, 0);
  view->renderView.width = 480;
  R_RenderMainView(view.get());
  EXPECT_EQ(drawnViews, 1);
  EXPECT_EQ(R_GetCurrentView(), nullptr);  // the parent is restored
}

TEST_F(MainView, FrustumPlanesAndTheFarDistance) {
  std::unique_ptr<kyRenderModelStatic> model(SquareModel(1, &material));
  AddEntity(model.get(), kyVec3(1000, 0, 0));
  auto view = View(kyVec3(0, 0, 0));
  R_RenderMainView(view.get());
  ASSERT_EQ(view->numFrustumPlanes, 5);
  // Every plane passes through the eye and faces out: a point ahead is inside all of them, one
  // behind is outside the near side, one far left outside the left side.
  for (int i = 0; i < 5; i++) EXPECT_NEAR(view->frustum[i].Distance(kyVec3(0, 0, 0)), 0.0f, 1e-4f) << i;
  for (int i = 0; i < 5; i++) EXPECT_LT(view->frustum[i].Distance(kyVec3(100, 0, 0)), 0.0f) << i;
  EXPECT_GT(view->frustum[4].Distance(kyVec3(-1, 0, 0)), 0.0f);
  EXPECT_GT(view->frustum[1].Distance(kyVec3(10, 100, 0)), 0.0f);
  // 262144 without a far distance, pulled in to the one entity seen 1000 ahead.
  EXPECT_NEAR(view->viewFrustum.dFar, 1000.0f, 1.0f);
  EXPECT_NEAR(view->viewFrustum.dLeft, view->viewFrustum.dFar, 1.0f);
  ASSERT_EQ(view->surfCount, 1);

  r_farPlaneDist.SetFloat(5000.0f);
  auto far = View(kyVec3(0, 0, 0));
  R_RenderMainView(far.get());
  ASSERT_EQ(far->numFrustumPlanes, 6);
  EXPECT_NEAR(far->frustum[5].Distance(kyVec3(5000, 0, 0)), 0.0f, 1e-2f);
  EXPECT_GT(far->frustum[5].Distance(kyVec3(5001, 0, 0)), 0.0f);

  // With nothing seen the far distance stays 262144.
  r_farPlaneDist.SetFloat(0.0f);
  auto empty = View(kyVec3(0, 0, 0));
  empty->renderView.axis[0][0] = -1.0f;  // looking away, mirrored
  empty->renderView.axis[1][1] = -1.0f;
  empty->renderWorld = nullptr;
  R_RenderMainView(empty.get());
  EXPECT_FLOAT_EQ(empty->viewFrustum.dFar, 262144.0f);
  EXPECT_FLOAT_EQ(empty->viewFrustum.invFar, 1.0f / 262144.0f);
}

TEST_F(MainView, ProjectionsPerspectiveOrthographicAndObliqueNear) {
  auto view = View(kyVec3(0, 0, 0));
  r_znear.SetFloat(4.0f);
  R_BuildViewMatrices(view.get(), false);
  const float* m = view->projectionMatrix;
  // 90 degrees each way: element 0 = 5 = zNear / (zNear tan 45).
  EXPECT_NEAR(m[0], 1.0f, 1e-5f);
  EXPECT_NEAR(m[5], 1.0f, 1e-5f);
  EXPECT_EQ(m[10], -0.999f);
  EXPECT_EQ(m[11], -1.0f);
  EXPECT_EQ(m[14], -8.0f);
  EXPECT_EQ(m[8], 0.0f);
  // A point on the near plane goes to window depth 0 (device z -1); the far end tends to 1.
  EXPECT_NEAR(R_ProjectDepth(-4.0f, view.get()), 0.0f, 1e-3f);
  EXPECT_GT(R_ProjectDepth(-1e6f, view.get()), 0.999f);
  view->renderView.flags = 0x01;  // a quarter of the near distance
  R_BuildProjection(view.get(), false);
  EXPECT_EQ(m[14], -2.0f);

  view->renderView.orthoSize[0] = 100.0f;
  view->renderView.orthoSize[1] = 50.0f;
  R_BuildProjection(view.get(), false);
  EXPECT_FLOAT_EQ(m[0], 0.01f);
  EXPECT_FLOAT_EQ(m[5], 0.02f);
  EXPECT_FLOAT_EQ(m[10], -2e-6f);
  EXPECT_EQ(m[14], -1.0f);
  EXPECT_EQ(m[15], 1.0f);
  EXPECT_EQ(m[11], 0.0f);

  // An oblique near plane: eye z = -10 (the plane 0, 0, -1, -10 faces away from the eye);
  // points on it reach device z -1.
  view->renderView.orthoSize[0] = view->renderView.orthoSize[1] = 0.0f;
  view->renderView.flags = 0;
  R_BuildProjection(view.get(), false);
  const float plane[4] = {0.0f, 0.0f, 1.0f, 10.0f};
  R_ObliqueNearPlane(view.get(), plane);
  for (const float x : {0.0f, 3.0f, -7.0f}) {
    const float eye[4] = {x, 2.0f, -10.0f, 1.0f};
    float clip[4];
    for (int c = 0; c < 4; c++) clip[c] = eye[0] * m[c] + eye[1] * m[4 + c] + eye[2] * m[8 + c] + eye[3] * m[12 + c];
    EXPECT_NEAR(clip[2] / clip[3], -1.0f, 1e-4f) << x;
  }
}

TEST_F(MainView, JitteredFramesDifferByLessThanAPixel) {
  r_jitter.SetBool(true);
  auto view = View(kyVec3(0, 0, 0));
  R_BuildProjection(view.get(), true);
  const float x1 = view->projectionMatrix[8], y1 = view->projectionMatrix[9];
  R_BuildProjection(view.get(), true);
  const float x2 = view->projectionMatrix[8], y2 = view->projectionMatrix[9];
  EXPECT_TRUE(x1 != x2 || y1 != y2);
  // A pixel spans 2 / 480 of the device range.
  for (const float o : {x1, y1, x2, y2}) {
    EXPECT_GE(o, 0.0f);
    EXPECT_LT(o, 2.0f / 480.0f);
  }
  R_BuildProjection(view.get(), false);
  EXPECT_EQ(view->projectionMatrix[8], 0.0f);
}

TEST_F(MainView, ALockedViewKeepsWhatItDrewWhileThePictureFollowsTheCamera) {
  std::unique_ptr<kyRenderModelStatic> model(SquareModel(1, &material));
  AddEntity(model.get(), kyVec3(1000, 0, 0));
  r_lockedView.SetInteger(7);
  auto first = View(kyVec3(0, 0, 0), 7);
  R_RenderMainView(first.get());
  ASSERT_EQ(first->surfCount, 1);
  R_ResetFrameData();
  // Turned round: the entity is behind the camera now.
  auto second = View(kyVec3(50, 0, 0), 7);
  second->renderView.axis[0][0] = -1.0f;
  second->renderView.axis[1][1] = -1.0f;
  R_RenderMainView(second.get());
  ASSERT_EQ(second->surfCount, 1) << "the frozen view still selects the entity";
  // Drawn from the real eye: the view matrix and the entity's model-view follow the camera.
  float expected[16];
  R_BuildViewMatrix(kyMat3(-1, 0, 0, 0, -1, 0, 0, 0, 1), kyVec3(50, 0, 0), expected);
  for (int i = 0; i < 16; i++) EXPECT_NEAR(second->worldEntity.modelViewMatrix[i], expected[i], 1e-4f) << i;
  float modelView[16];
  R_MatrixMultiply(second->surfList[0]->space->modelMatrix, expected, modelView);
  for (int i = 0; i < 16; i++) EXPECT_NEAR(second->surfList[0]->space->modelViewMatrix[i], modelView[i], 1e-3f) << i;
  EXPECT_EQ(second->renderView.origin[0], 50.0f);

  r_lockedView.SetInteger(-1);
  R_ResetFrameData();
  auto unlocked = View(kyVec3(50, 0, 0), 7);
  unlocked->renderView.axis[0][0] = -1.0f;
  unlocked->renderView.axis[1][1] = -1.0f;
  R_RenderMainView(unlocked.get());
  EXPECT_EQ(unlocked->surfCount, 0);
}

TEST_F(MainView, EntitySurfacesSingleSurfaceEmptyScissorAndEmptyModels) {
  std::unique_ptr<kyRenderModelStatic> four(SquareModel(4, &material));
  AddEntity(four.get(), kyVec3(100, 0, 0));
  auto view = View(kyVec3(0, 0, 0));
  R_RenderMainView(view.get());
  EXPECT_EQ(view->surfCount, 4);

  r_singleSurface.SetInteger(2);
  auto single = View(kyVec3(0, 0, 0));
  R_RenderMainView(single.get());
  ASSERT_EQ(single->surfCount, 1);
  EXPECT_EQ(single->surfList[0]->geo, four->Surface(2)->geometry);
  EXPECT_EQ(single->surfList[0]->programVariant, 3);
  r_singleSurface.SetInteger(-1);

  // Seen through an empty rectangle the entity adds nothing.
  auto scissored = View(kyVec3(0, 0, 0));
  scissored->scissor = kyScreenRect{10, 10, 5, 5, 0.0f, 1.0f};
  R_RenderMainView(scissored.get());
  EXPECT_EQ(scissored->surfCount, 0);

  std::unique_ptr<kyRenderModelStatic> none(new kyRenderModelStatic);
  none->InitEmpty("nothing");
  none->SetBounds(kyBounds(kyVec3(-1, -1, -1), kyVec3(1, 1, 1)));
  world->FreeEntityDef(0);
  AddEntity(none.get(), kyVec3(100, 0, 0));
  auto empty = View(kyVec3(0, 0, 0));
  R_RenderMainView(empty.get());
  EXPECT_EQ(empty->surfCount, 0);
}

TEST_F(MainView, EntityDebugShowsScissorsAndTheBoundsOfDrawnAndDroppedEntities) {
  DebugWorld* debug = new DebugWorld;
  world.reset(debug);
  world->SetupDefaultWorld();
  std::unique_ptr<kyRenderModelStatic> square(SquareModel(1, &material));
  AddEntity(square.get(), kyVec3(100, 0, 0));
  const int second = AddEntity(square.get(), kyVec3(100, 30, 0));

  // Nothing is shown unless asked for.
  auto plain = View(kyVec3(0, 0, 0));
  R_RenderMainView(plain.get());
  EXPECT_TRUE(debug->bounds.empty());
  EXPECT_TRUE(debug->rects.empty());

  // Each entity's scissor in the colour of its index; the bounds of each drawn entity in green.
  r_useEntityScissors.SetBool(true);
  r_showEntityScissors.SetBool(true);
  r_debugViewEntities.SetInteger(1);
  auto shown = View(kyVec3(0, 0, 0));
  R_RenderMainView(shown.get());
  ASSERT_EQ(debug->rects.size(), 2u);
  EXPECT_NE(debug->rects[0].color, debug->rects[1].color);
  for (const DebugWorld::rect_t& r : debug->rects) EXPECT_FALSE(r.rect.IsEmpty());
  ASSERT_EQ(debug->bounds.size(), 2u);
  for (const DebugWorld::box_t& b : debug->bounds) EXPECT_EQ(b.color, kyVec4(0, 1, 0, 1));
  EXPECT_EQ(debug->bounds[0].bounds, square->Bounds());

  // Seen through an empty rectangle: no scissor is shown, and only bit 1 draws the dropped
  // entities' bounds, in red.
  debug->bounds.clear();
  debug->rects.clear();
  r_debugViewEntities.SetInteger(2);
  auto dropped = View(kyVec3(0, 0, 0));
  dropped->scissor = kyScreenRect{10, 10, 5, 5, 0.0f, 1.0f};
  R_RenderMainView(dropped.get());
  EXPECT_TRUE(debug->rects.empty());
  ASSERT_EQ(debug->bounds.size(), 2u);
  for (const DebugWorld::box_t& b : debug->bounds) EXPECT_EQ(b.color, kyVec4(1, 0, 0, 1));
  EXPECT_EQ(debug->bounds[0].origin.y + debug->bounds[1].origin.y, 30.0f) << "both entities, entity " << second;
}

TEST_F(MainView, AViewDrawsTheOcclusionTestsOfItsNumberPlacedInIt) {
  renderOcclusionTestParms_t test = {};
  test.axis[0][1] = 1.0f;  // turned 90 degrees about z
  test.axis[1][0] = -1.0f;
  test.axis[2][2] = 1.0f;
  test.origin[0] = 50.0f;
  test.origin[1] = 10.0f;
  test.bounds[0][0] = test.bounds[0][1] = test.bounds[0][2] = -4.0f;
  test.bounds[1][0] = test.bounds[1][1] = test.bounds[1][2] = 4.0f;
  test.key = 7;
  const int first = world->AddOcclusionTestDef(&test);
  test.key = 8;
  world->AddOcclusionTestDef(&test);
  test.key = 7;
  test.origin[2] = 20.0f;
  const int third = world->AddOcclusionTestDef(&test);

  auto view = View(kyVec3(0, 0, 0), 7);
  R_RenderMainView(view.get());
  std::vector<const viewOcclusionTest_t*> tests;
  for (const viewOcclusionTest_t* t = view->occlusionTests; t; t = t->next) tests.push_back(t);
  ASSERT_EQ(tests.size(), 2u);
  EXPECT_EQ(tests[0]->queryHandle, third) << "newest first";
  EXPECT_EQ(tests[1]->queryHandle, first);
  // The local x axis points along world y; the box keeps its own bounds.
  kyVec3 placed;
  R_LocalPointToGlobal(tests[0]->modelMatrix, kyVec3(1, 0, 0), placed);
  EXPECT_EQ(placed, kyVec3(50, 11, 20));
  EXPECT_EQ(tests[0]->bounds[1][2], 4.0f);
  float expected[16];
  R_MatrixMultiply(tests[0]->modelMatrix, view->worldEntity.modelViewMatrix, expected);
  for (int i = 0; i < 16; i++) EXPECT_FLOAT_EQ(tests[0]->modelViewMatrix[i], expected[i]) << i;

  auto other = View(kyVec3(0, 0, 0), 9);
  R_RenderMainView(other.get());
  EXPECT_EQ(other->occlusionTests, nullptr);
}

// A model made once and kept until something marks it stale.
struct CachedModel : ContinuousModel {
  explicit CachedModel(const kyMaterial* m) : ContinuousModel(m) {}
  int32_t IsDynamicModel() const override { return DM_CACHED; }
};

TEST_F(MainView, AnInstanceTakesItsEntitysOverlayUnlessOverlaysAreSkippedAndLosesItWithTheOverlay) {
  StagedMaterial painted("painted");
  painted.allowOverlays = true;
  CachedModel model(&painted);
  const int handle = AddEntity(&model, kyVec3(100, 0, 0));
  kyRenderEntityLocal* def = world->EntityDef(handle);
  auto overlaySurfaces = [](const kyRenderModel* m) {
    int n = 0;
    for (int i = 0; i < m->NumSurfaces(); i++) n += m->Surface(i)->surfaceId < 0;
    return n;
  };
  kyRenderModel* plain = R_EntityDefDynamicModel(def);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(overlaySurfaces(plain), 0);

  // The texture planes s = (y + 8) / 16 and t = (z + 8) / 16 cover the whole square.
  const kyPlane axes[2] = {kyPlane(0, 1.0f / 16, 0, 0.5f), kyPlane(0, 0, 1.0f / 16, 0.5f)};
  def->overlay = kyRenderModelOverlay::Alloc();
  def->overlay->CreateOverlay(def, plain, axes, &material);
  def->OverlayChanged();
  kyRenderModel* overlaid = R_EntityDefDynamicModel(def);
  EXPECT_EQ(model.instantiations, 2) << "the change made the instance again";
  EXPECT_EQ(overlaySurfaces(overlaid), 1);
  EXPECT_EQ(overlaid->NumBaseSurfaces(), 1);
  EXPECT_EQ(R_EntityDefDynamicModel(def), overlaid) << "kept until the next change";

  r_skipOverlays.SetBool(true);
  def->OverlayChanged();
  EXPECT_EQ(overlaySurfaces(R_EntityDefDynamicModel(def)), 0);
  r_skipOverlays.SetBool(false);

  R_FreeEntityDefDerivedData(def, ENTITY_CHANGE_FREE_DECALS);
  EXPECT_EQ(def->overlay, nullptr);
  EXPECT_EQ(overlaySurfaces(R_EntityDefDynamicModel(def)), 0) << "freed with the overlay";
  EXPECT_EQ(model.instantiations, 4);
}

TEST_F(MainView, TheWorldsAtmosphereFillsTheSunNightAndWindRegisters) {
  zuDeclAtmosphere atmosphere;
  const float dir[3] = {0.0f, 0.6f, 0.8f}, colour[3] = {1.0f, 0.5f, 0.25f};
  for (int k = 0; k < 3; k++) {
    atmosphere.sunDir[k] = dir[k];
    atmosphere.sunColor[k] = colour[k];
  }
  atmosphere.sunAzimuth = 30.0f;
  atmosphere.sunHaloScale = 0.7f;
  atmosphere.sunHaloBias = 0.1f;
  atmosphere.isNight = true;
  atmosphere.windAngle = 90.0f;
  world->SetAtmosphere(&atmosphere);
  auto view = View(kyVec3(0, 0, 0));
  R_RenderMainView(view.get());
  const float* g = globalExpressionValues;
  EXPECT_FLOAT_EQ(g[0], 0.1f);
  EXPECT_FLOAT_EQ(g[1], 0.7f);
  const float grey = 0.8f * 0.33f * 1.75f;
  for (int k = 0; k < 3; k++) {
    EXPECT_FLOAT_EQ(g[2 + k], dir[k]);
    EXPECT_FLOAT_EQ(g[5 + k], colour[k]);
    EXPECT_FLOAT_EQ(g[8 + k], grey + 0.2f * colour[k]) << "desaturated channel " << k;
  }
  EXPECT_FLOAT_EQ(g[11], 60.0f) << "360 - 30 + 90, wrapped";
  EXPECT_NEAR(g[12], 0.0f, 1e-6f);
  EXPECT_FLOAT_EQ(g[13], 1.0f);
  EXPECT_FLOAT_EQ(g[16], 1.0f);
  atmosphere.sunAzimuth = 500.0f;
  atmosphere.isNight = false;
  auto again = View(kyVec3(0, 0, 0));
  R_RenderMainView(again.get());
  EXPECT_FLOAT_EQ(g[11], 310.0f) << "a negative angle wraps up into [0, 360)";
  EXPECT_FLOAT_EQ(g[16], 0.0f);
  world->SetAtmosphere(nullptr);
}

TEST_F(MainView, AnUnlitViewDrawsTheEntitiesItsProjectionSeesAndNoLight) {
  std::unique_ptr<kyRenderModelStatic> square(SquareModel(1, &material));
  const int ahead = AddEntity(square.get(), kyVec3(100, 0, 0));
  const int behind = AddEntity(square.get(), kyVec3(-100, 0, 0));
  auto full = View(kyVec3(0, 0, 0));
  R_RenderMainView(full.get());

  auto view = View(kyVec3(0, 0, 0));
  R_BuildViewMatrices(view.get(), false);
  R_RenderUnlitView(view.get());
  EXPECT_EQ(view->viewLights, nullptr);
  EXPECT_EQ(view->numFrustumPlanes, 6);
  std::set<int> drawn;
  for (int i = 0; i < view->surfCount; i++) drawn.insert(view->surfList[i]->space->entityDef->index);
  EXPECT_EQ(drawn, (std::set<int>{ahead})) << "the square behind the eye is outside the projection's frustum";
  // The projection's side planes are the main view's.
  for (int i = 0; i < 4; i++) {
    const kyVec3 n = view->frustum[i].Normal();
    bool matched = false;
    for (int k = 0; k < 4; k++) matched |= (n - full->frustum[k].Normal()).Length() < 1e-3f;
    EXPECT_TRUE(matched) << "plane " << i;
  }
  (void)behind;
}

TEST_F(MainView, DynamicModelsOncePerFrameInEachSetAndTheCallbackMustSetOne) {
  ContinuousModel model(&material);
  std::unique_ptr<kyRenderModelStatic> still(SquareModel(1, &material));
  const int handle = AddEntity(&model, kyVec3(100, 0, 0));
  kyRenderEntityLocal* def = world->EntityDef(handle);
  auto view = View(kyVec3(0, 0, 0));
  R_RenderMainView(view.get());
  auto again = View(kyVec3(0, 0, 0));
  R_RenderMainView(again.get());
  EXPECT_EQ(model.instantiations, 1) << "two views of one frame";
  EXPECT_EQ(again->surfCount, 1);
  kyRenderModel* mainSet = def->dynamicModelCache[0].model;
  ASSERT_NE(mainSet, nullptr);

  // The render thread's front end uses set 1: its own model, never the main thread's.
  kyRenderModel* renderSet = nullptr;
  std::thread([&] {
    renderSideMarker = 1;
    renderSet = R_EntityDefDynamicModel(def);
    renderSideMarker = 0;
  }).join();
  EXPECT_NE(renderSet, nullptr);
  EXPECT_NE(renderSet, mainSet);
  EXPECT_EQ(def->dynamicModelCache[1].model, renderSet);
  EXPECT_EQ(world->EntityDynamicModel(handle), mainSet);
  EXPECT_EQ(model.instantiations, 2);

  // The depth hack is kept at the entity's depth in the view: device z of the origin.
  model.depthHack = 0.5f;
  R_SetCurrentView(view.get());
  mainSet = R_EntityDefDynamicModel(def);
  R_SetCurrentView(nullptr);
  kyVec3 device;
  R_WorldToDevice(kyVec3(100, 0, 0), view.get(), device);
  const float z = 2.0f * device.z - 1.0f;  // device z, not the window depth
  EXPECT_NEAR(def->depthHack, 0.5f * (1.0f - z), 1e-5f);

  // A static model is drawn as it is and caches nothing.
  def->record.model = still.get();
  EXPECT_EQ(R_EntityDefDynamicModel(def), still.get());
  EXPECT_EQ(def->dynamicModelCache[0].model, nullptr);
  delete mainSet;

  // A callback that leaves no model is an error.
  def->record.model = nullptr;
  def->record.callback = [](renderEntity_t*, const renderView_t*) { return true; };
  EXPECT_THROW(R_EntityDefDynamicModel(def), kyException);
  ASSERT_FALSE(env.recorded.errors.empty());
  EXPECT_EQ(env.recorded.errors.back(), "R_IssueEntityDefCallback: dynamic entity callback didn't set model");
  def->record.callback = nullptr;
  def->record.model = still.get();
  delete def->dynamicModelCache[1].model;
  def->dynamicModelCache[1].model = nullptr;
}
