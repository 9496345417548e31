// Decals, overlays and cheap decals placed through the world on its entities, and the ambient cube
// maps of areas: who receives a mark, in which space, and what a recorded demo gets.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "corelib/geometry/Winding.h"
#include "corelib/math/JointTransform.h"
#include "framework/decls/types/DeclAmbientCubeMap.h"
#include "framework/decls/types/DeclDecal.h"
#include "framework/demo/DemoFile.h"
#include "renderer/model/RenderModelCheapDecal.h"
#include "renderer/model/RenderModelDecal.h"
#include "renderer/world/RenderDemo.h"
#include "tests/renderer/world/AreaMaps.h"
#include "tests/support/MapReaderDoubles.h"
#include "tests/support/QuadModel.h"
#include "tests/support/SessionStub.h"

namespace {

// Puts decals, overlays, cheap decals and ambient cube maps into a render world and reads the
// outcome straight from its entity and area records. The fixture swaps the global declaration
// manager and session for doubles, so the mark's index resolves to a test material and a test can
// switch demo recording on around a single call. Each test sets up a world before it adds entities
// or calls the world. The projection tests then count triangle indexes, where one whole quad gives
// six.
constexpr int MARK_MATERIAL = 100;  // the index the game names the decal material by
constexpr int MARK_DECAL = 0;

// Materials made by name, and by index the mark's material and the cheap decal's declaration.
struct DecalDecls : kyNamedMaterialDecls {
  DecalDecls() : mark("textures/mark") {
    mark.allowOverlays = true;
    // The declaration points at the mark held in this same object, so a copy of the struct would
    // still point into the original.
    decal.material = &mark;
  }
  // The index alone chooses the result; the type and the flag are ignored. That works while the
  // two indexes differ: 100 gives the mark, 0 the cheap decal's declaration, and anything else
  // null.
  kyDecl* DeclByIndex(int, int index, bool) override {
    if (index == MARK_MATERIAL) return &mark;
    if (index == MARK_DECAL) return &decal;
    return nullptr;
  }
  kyTestMaterial mark;
  zuDeclDecal decal;
};

struct RecordingSession : kySessionStub {
  // Null until a test sets the field, so just the calls made while it is set are recorded.
  kyDemoFile* RecordingDemo() const override { return demo; }
  kyDemoFile* demo = nullptr;
};

// A model whose instances are made per entity (it is its own instance, unchanged).
struct CachedQuadModel : kyQuadModel {
  using kyQuadModel::kyQuadModel;
  // This answer is the one difference from a plain quad, so a decal refused on this model is
  // refused for being dynamic and not for its geometry.
  int32_t IsDynamicModel() const override { return DM_CACHED; }
  void InstantiateDynamicModel(kyRenderEntityLocal*, const viewDef_t*, int) override {}
};

class WorldDecals : public kyMapWorldTest {
protected:
  void SetUp() override {
    kyMapWorldTest::SetUp();
    savedDecls = declManager;
    declManager = &decls;
    savedSession = gameSession;
    gameSession = &session;
    // The quads are made with this material, so when one of them gets no decal the cause lies in
    // the entity or its replacement material.
    wall.allowOverlays = true;
  }
  void TearDown() override {
    // The base tears down first, while the doubles are still installed; the previous globals come
    // back only afterwards.
    kyMapWorldTest::TearDown();
    declManager = savedDecls;
    gameSession = savedSession;
  }
  // A 20-unit square facing -x in the plane x, centred on (y, z).
  static std::vector<std::array<kyVec3, 4>> Square(float x, float y, float z) {
    // The order of the corners sets the facing, and reversing it would turn the quad towards +x.
    // Square(50, 40, 0) covers y 30 to 50 and z -10 to 10.
    return {{kyVec3(x, y + 10, z - 10), kyVec3(x, y + 10, z + 10), kyVec3(x, y - 10, z + 10), kyVec3(x, y - 10, z - 10)}};
  }
  // Projects the mark along +x onto what faces -x between x 30 and 70 within y, z of -20 .. 220.
  void ProjectMark() {
    kyWinding w;
    // Behind the surfaces, wound so that its plane faces the origin in front of them.
    const float corners[4][2] = {{-20, -20}, {220, -20}, {220, 220}, {-20, 220}};
    const float st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // Each point is a position followed by its texture coordinates. The winding is 240 units wide
    // and the coordinates run from 0 to 1 across it, so a 20-unit quad takes a twelfth of the
    // image each way.
    for (int i = 0; i < 4; i++) w.AddPoint(kyVec5(70, corners[i][0], corners[i][1], st[i][0], st[i][1]));
    int32_t words[4];
    const float fadeDepth = 5.0f;
    // The words are integers, so the float goes in by its bits. Plain assignment would store the
    // integer 5, which reads back as a float close to zero.
    std::memcpy(&words[0], &fadeDepth, sizeof(fadeDepth));
    words[1] = MARK_MATERIAL;
    words[2] = 0;
    words[3] = 1000;
    // The origin faces the middle of the winding, (-20 + 220) / 2 = 100 in y and z, from 40 units
    // in front of it. The quads at x 50 lie between the two.
    world->ProjectDecalOntoWorld(w, kyVec3(30, 100, 100), true, words);
  }
  // Adds up the whole chain, because an entity can hold several linked decals. An empty chain
  // gives 0, one copy of a quad 6 and two copies 12. The handle must name a live entity, since its
  // record is dereferenced unchecked.
  int DecalIndexes(int handle) {
    int n = 0;
    for (const kyRenderModelDecal* d = world->EntityDef(handle)->decals; d; d = d->next) n += d->tri.numIndexes;
    return n;
  }
  static overlayProjectionInfo_t CheapDecal(const kyVec3& at, int joint) {
    struct {
      float position[3], direction[3];
      int32_t joint, decal;
    } parms = {{at.x, at.y, at.z}, {0, 0, 1}, joint, MARK_DECAL};
    overlayProjectionInfo_t info;
    // Fills the record by its raw layout: six floats and two 32-bit integers, 32 bytes. The copy
    // reads sizeof(info) bytes from the local struct, so the two sizes and the field order have to
    // stay in step.
    std::memcpy(&info, &parms, sizeof(info));
    return info;
  }

  DecalDecls decls;
  kyDeclManager* savedDecls = nullptr;
  RecordingSession session;
  kySession* savedSession = nullptr;
  kyTestMaterial wall{"textures/wall"};
};

// Changes nothing; what counts is that the entity has a callback at all.
bool Callback(renderEntity_t*, const renderView_t*) { return false; }

TEST_F(WorldDecals, ProjectedDecalsReachOnlyStaticEntitiesWhoseMaterialsAllowThem) {
  world->SetupDefaultWorld();
  kyTestMaterial closed("textures/closed"), open("textures/open");
  closed.allowOverlays = false;
  open.allowOverlays = true;
  // The five quads share the plane x 50 and stand 40 units apart in y, from -10 to 170 overall.
  // All of them lie inside the mark, so position cannot explain why one is left out.
  kyQuadModel plain("plain", &wall, Square(50, 0, 0));
  kyQuadModel called("called", &wall, Square(50, 40, 0));
  CachedQuadModel animated("animated", &wall, Square(50, 80, 0));
  kyQuadModel forbidden("forbidden", &wall, Square(50, 120, 0));
  kyQuadModel allowed("allowed", &wall, Square(50, 160, 0));
  const int handles[5] = {AddModelEntity(&plain), AddModelEntity(&called, nullptr, Callback), AddModelEntity(&animated), AddModelEntity(&forbidden, &closed),
                          AddModelEntity(&allowed, &open)};
  ProjectMark();
  const bool expected[5] = {true, false, false, false, true};
  const char* what[5] = {"plain", "with a callback", "dynamic", "replacement forbids overlays", "replacement allows"};
  for (int i = 0; i < 5; i++) EXPECT_EQ(DecalIndexes(handles[i]) > 0, expected[i]) << what[i];
  // The quad lies wholly inside the mark, so clipping adds no triangles: 2 * 3 = 6 indexes.
  EXPECT_EQ(DecalIndexes(handles[0]), 6) << "the square's two triangles";
  world->RemoveAllDecals();
  EXPECT_EQ(world->EntityDef(handles[0])->decals, nullptr);
}

TEST_F(WorldDecals, AnEntityInTwoAreasTakesOneDecalAProjection) {
  Load(kySlabMap({0}, 100.0f, 2));  // areas stacked in z, split at z 100
  // Centred on the split, the quad covers z 90 to 110 and so reaches into both areas.
  kyQuadModel across("across", &wall, Square(50, 50, 100));
  const int handle = AddModelEntity(&across);
  // Without two area references the count below would prove nothing about duplicates.
  ASSERT_EQ(R_CountAreaRefs(world->EntityDef(handle)->areaRefs), 2);
  ProjectMark();
  EXPECT_EQ(DecalIndexes(handle), 6) << "not a second copy for the second area";
}

TEST_F(WorldDecals, CheapDecalsGoOnTheWorldsModelOrIntoAJointOfTheEntity) {
  world->SetupDefaultWorld();
  // Handle -1 addresses the world itself, so the decal lands in the world's own model and not in
  // an entity's.
  world->AddCheapDecal(-1, CheapDecal(kyVec3(1, 2, 3), -1), 1000.0f);
  zuRenderModelCheapDecal* worldDecals = world->cheapDecals;
  ASSERT_NE(worldDecals, nullptr);
  // Four vertices a quad, so 1024 vertices hold 256 quads; the entity's model further down holds
  // 64 / 4 = 16.
  EXPECT_EQ(worldDecals->QuadsPerSurface() * 4, 1024);
  world->AddCheapDecal(-1, CheapDecal(kyVec3(4, 5, 6), -1), 1000.0f);
  EXPECT_EQ(world->cheapDecals, worldDecals) << "made once";
  ASSERT_EQ(worldDecals->NumSurfaces(), 1);
  EXPECT_EQ(worldDecals->Surface(0)->geometry->numVerts, 8) << "two quads";

  kyQuadModel body("body", &wall, Square(50, 0, 0));
  kyJointMat joints[2];
  joints[0].SetRotation(kyMat3(1, 0, 0, 0, 1, 0, 0, 0, 1));
  joints[0].SetTranslation(kyVec3(0, 0, 0));
  joints[1] = joints[0];
  joints[1].SetTranslation(kyVec3(0, 0, 40));
  renderEntity_t e = {};
  e.model = &body;
  // The record starts zeroed, so the diagonal has to be set to give an identity axis; a zero axis
  // would collapse the model to a point.
  e.axis[0][0] = e.axis[1][1] = e.axis[2][2] = 1.0f;
  e.numJoints = 2;
  e.joints = joints;
  const int handle = world->AddEntityDef(&e);
  renderSystemLocal.FlushPendingUpdates();
  world->AddCheapDecal(handle, CheapDecal(kyVec3(50, 0, 0), -1), 1000.0f);
  zuRenderModelCheapDecal* own = world->EntityDef(handle)->cheapDecals;
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->QuadsPerSurface() * 4, 64);
  ASSERT_EQ(own->JointSlotCount(), 1);
  EXPECT_EQ(own->JointIndex(0), 0) << "joint -1 is joint 0";
  // Emptied so that the single warning counted below can only come from the next call.
  env.recorded.warnings.clear();
  // With two joints the valid numbers are 0 and 1, so 2 is the first one out of range. The call
  // warns and leaves both the joint slots and the four vertices of the earlier quad as they were.
  world->AddCheapDecal(handle, CheapDecal(kyVec3(50, 0, 0), 2), 1000.0f);
  EXPECT_EQ(own->JointSlotCount(), 1);
  EXPECT_EQ(own->Surface(0)->geometry->numVerts, 4) << "no decal for a joint the entity lacks";
  ASSERT_EQ(env.recorded.warnings.size(), 1u);
  EXPECT_EQ(env.recorded.warnings[0], "kyRenderWorld::AddCheapDecal: joint 2 outside the entity's 2 joints");
  // The joints and the model are locals of this test while the world lives on until TearDown, so
  // the entity is freed before they go.
  world->FreeEntityDef(handle);
}

TEST_F(WorldDecals, OverlaysNeedACachedModelAndBadHandlesAreErrors) {
  world->SetupDefaultWorld();
  kyQuadModel still("still", &wall, Square(50, 0, 0));
  const int handle = AddModelEntity(&still);
  overlayProjectionInfo_t planes = {};
  world->ProjectOverlay(handle, planes, MARK_MATERIAL);
  EXPECT_EQ(world->EntityDef(handle)->overlay, nullptr) << "a static model takes no overlay";
  EXPECT_FALSE(world->EntityDef(handle)->overlayChanged);
  EXPECT_EQ(ErrorOf([&] { world->ProjectOverlay(99, planes, MARK_MATERIAL); }), "kyRenderWorld::ProjectOverlay: index = 99");
  EXPECT_EQ(ErrorOf([&] { world->RemoveDecals(-2); }), "kyRenderWorld::ProjectOverlay: index = -2");
  kyWinding w;
  const int32_t words[4] = {};
  // The winding is empty and the words are zero, yet the error is about the handle.
  EXPECT_EQ(ErrorOf([&] { world->ProjectDecal(42, w, kyVec3(0, 0, 0), false, words); }),
            "kyRenderWorld::ProjectOverlay: index = 42");
  env.recorded.warnings.clear();
  // A model of another kind gives null and a warning, while a decal model comes back as the same
  // pointer.
  EXPECT_EQ(world->CheckDecalModel(&still), nullptr);
  EXPECT_EQ(env.recorded.warnings, (std::vector<std::string>{"kyRenderWorldLocal::ResetDecalModel Invalid Model"}));
  std::unique_ptr<zuRenderModelDecal> model(world->CreateDecalModel());
  EXPECT_EQ(world->CheckDecalModel(model.get()), model.get());
}

TEST_F(WorldDecals, AProjectionIntoADecalModelTakesTheTrianglesItCovers) {
  world->SetupDefaultWorld();
  kyQuadModel plain("plain", &wall, Square(50, 0, 0));
  const int handle = AddModelEntity(&plain);
  std::unique_ptr<zuRenderModelDecal> model(world->CreateDecalModel());
  kyWinding w;
  const float corners[4][2] = {{-20, -20}, {220, -20}, {220, 220}, {-20, 220}};
  const float st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  // The same winding as in ProjectMark, so the quad at x 50 is again covered completely.
  for (int i = 0; i < 4; i++) w.AddPoint(kyVec5(70, corners[i][0], corners[i][1], st[i][0], st[i][1]));
  decalProjectionInfo_t info = {};
  const float white[4] = {1, 1, 1, 1};
  // The colour's four floats fill the first 16 bytes of the words by their bits; the rest stays
  // zero.
  std::memcpy(info.words, white, sizeof(white));
  // The triangles come from the entity named by the handle but go into the caller's model, which
  // the test owns.
  world->AddToProjectedDecal(w, kyVec3(30, 100, 100), true, info, model.get(), handle, nullptr, 0);
  ASSERT_GT(model->NumSurfaces(), 0);
  EXPECT_EQ(model->Surface(0)->geometry->numIndexes, 6) << "the square's two triangles";
}

TEST_F(WorldDecals, AreaCubeMapsReselectTheEnvironmentAndAreRecorded) {
  Load(kyTwoRoomsMap());
  // x -50 is outside both rooms, so no area number is returned and neither area gets a volume.
  EXPECT_EQ(world->AddAmbientCubeMapVolume(kyVec3(-50, 50, 50), kyVec3(10, 10, 10), "env/none"), -1) << "solid";
  EXPECT_EQ(world->portalAreas[0].envVolumes, nullptr);
  EXPECT_EQ(world->portalAreas[1].envVolumes, nullptr);
  EXPECT_EQ(world->AddAmbientCubeMapVolume(kyVec3(150, 50, 50), kyVec3(10, 10, 10), "env/one"), 1);
  ASSERT_NE(world->portalAreas[1].envVolumes, nullptr);
  // The second vector is a half size: 150 - 10 = 140 and 50 - 10 = 40.
  EXPECT_EQ(world->portalAreas[1].envVolumes->bounds[0], kyVec3(140, 40, 40));

  kyQuadModel box("box", &wall, Square(150, 50, 50));
  const int handle = AddModelEntity(&box);
  zuDeclAmbientCubeMap sky;
  kyDeclLocal skyRecord;
  skyRecord.name = "sky";
  sky.base = &skyRecord;
  kyDemoFile demo;
  ASSERT_TRUE(demo.OpenForWriting("demos/cube.demo"));
  // Set around this one call, so the file holds nothing of the earlier set-up.
  session.demo = &demo;
  world->SetAreaAmbientCubeMap(1, &sky);
  session.demo = nullptr;
  demo.Close();
  EXPECT_EQ(world->EntityDef(handle)->ambientCubeMap, &sky) << "the entity chose again";

  kyFile* f = files.OpenFileReadDefault("demos/cube.demo", true, nullptr, true);
  ASSERT_NE(f, nullptr);
  std::vector<int32_t> ints(3);
  ASSERT_EQ(f->Read(ints.data(), 12), 12);
  EXPECT_EQ(ints, (std::vector<int32_t>{1, 21, 1}));
  files.CloseFile(f);
  kyDemoFile back;
  ASSERT_TRUE(back.OpenForReading("demos/cube.demo"));
  int32_t word = 0;
  // Steps over the three integers already checked, because the name follows them in the file.
  for (int i = 0; i < 3; i++) back.ReadInt(word);
  EXPECT_STREQ(back.ReadHashString(), "sky");

  // The map has areas 0 and 1, so 2 is the first number past the end.
  EXPECT_EQ(ErrorOf([&] { world->SetAreaAmbientCubeMap(2, &sky); }), "kyRenderWorld::SetAreaAmbientCubeMap: bad areanum 2");
}

}  // namespace
