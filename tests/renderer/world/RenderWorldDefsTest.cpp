// Entity and light defs of the render world: handles, pending and current records, the change
// tests of the pending pass, what it rebuilds, and the reports for bad handles.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "corelib/math/JointTransform.h"
#include "corelib/parse/CmdArgs.h"
#include "effects/BSEManager.h"
#include "framework/decls/manager/DeclLocal.h"
#include "framework/decls/types/DeclImposter.h"
#include "renderer/model/ImposterGeometry.h"
#include "renderer/model/RenderModelStatic.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/renderer/frontend/FrontEndTestEnv.h"
#include "tests/support/TestMaterial.h"

namespace {

// Shared by the whole file, since a plain function pointer has nowhere else to keep a count. The
// fixture zeroes it before its tests, so those can compare against absolute numbers.
int callbacks = 0;
// Leaves the record it is given untouched, so the counter is the only trace of a call and record
// comparisons are not disturbed.
bool CountCallback(renderEntity_t*, const renderView_t*) {
  callbacks++;
  return false;
}

// base points at a member of the same object, so an instance has to stay where it was built. The
// name is what matters to the tests: imposter geometry is looked up and shared by it.
struct TestImposter : zuDeclImposter {
  explicit TestImposter(const char* name) {
    record.name = name;
    base = &record;
  }
  kyDeclLocal record;
};

// The callback makes the record acceptable without a model; a record with neither is turned away
// when added. The identity axis and the box from -8 to 8 are the baseline the change tables below
// measure against, so 8.009 there means a difference of 0.009.
renderEntity_t Entity() {
  renderEntity_t e = {};
  e.callback = CountCallback;
  e.axis[0][0] = e.axis[1][1] = e.axis[2][2] = 1.0f;
  e.bounds[0][0] = e.bounds[0][1] = e.bounds[0][2] = -8.0f;
  e.bounds[1][0] = e.bounds[1][1] = e.bounds[1][2] = 8.0f;
  return e;
}

// Baseline for the light change table: identity axis, origin and projection zero, radius 100 on
// all three axes. A radius of 100.02 in that table is therefore a change of 0.02.
renderLight_t Light() {
  renderLight_t l = {};
  l.axis[0][0] = l.axis[1][1] = l.axis[2][2] = 1.0f;
  l.flags = LIGHTFLAG_POINT;
  l.radius[0] = l.radius[1] = l.radius[2] = 100.0f;
  return l;
}

// World calls only touch pending records and handles here; a def's current record follows when the
// test calls Pass(). That lets a test look at the state on both sides of the pass.
class RenderWorldDefs : public ::testing::Test {
protected:
  void SetUp() override { callbacks = 0; }
  // The world has to go before the last pass, because destroying it is what queues its defs, and
  // the pass has to run while env still exists. Leaving this to the member destructors would skip
  // that pass.
  void TearDown() override {
    world.reset();
    Pass();  // destroys what the world left on the pending lists
  }
  void Pass() { renderSystemLocal.FlushPendingUpdates(); }
  // Returns what was printed since the previous call and empties the buffer. A bare call is used
  // to throw away earlier output before a block whose text is compared exactly.
  std::string Printed() {
    std::string text = env.recorded.printed;
    env.recorded.printed.clear();
    return text;
  }

  // Declared ahead of world so that it is built first and destroyed last. The cvars passed in are
  // the ones the tests of this fixture switch with set commands.
  kyFrontEndTestEnv env{{&r_skipUpdates, &r_useEntityCallbacks, &bse_enabled}};
  std::unique_ptr<kyRenderWorldLocal> world = std::make_unique<kyRenderWorldLocal>();
};

TEST_F(RenderWorldDefs, AddTakesTheLowestFreeHandleAndAFreedHandleIsReusedBeforeThePass) {
  const renderEntity_t e = Entity();
  EXPECT_EQ(world->AddEntityDef(&e), 0);
  EXPECT_EQ(world->AddEntityDef(&e), 1);
  EXPECT_EQ(world->AddEntityDef(&e), 2);
  Pass();
  // Kept to compare addresses and read the deleted flag before the next pass. That pass destroys
  // the def, so the pointer must not be followed afterwards.
  kyRenderEntityLocal* old = world->EntityDef(1);
  world->FreeEntityDef(1);
  EXPECT_EQ(world->GetRenderEntity(1), nullptr);
  EXPECT_EQ(Printed(), "kyRenderWorld::GetRenderEntity: handle 1 is NULL\n");

  renderEntity_t moved = Entity();
  moved.origin[0] = 64.0f;
  EXPECT_EQ(world->AddEntityDef(&moved), 1);
  EXPECT_NE(world->EntityDef(1), old);  // the freed def waits for the pass, the new one is another
  EXPECT_TRUE(old->deleted);
  // The counter is static and runs on across tests, so only the difference made by the pass is
  // checked, not its value.
  const int destroyed = kyRenderEntityLocal::destroyed;
  Pass();
  EXPECT_EQ(kyRenderEntityLocal::destroyed, destroyed + 1);
  // Destroying the old def must not clear the slot, which by now belongs to its successor. Origin
  // 64 shows that handle 1 still leads to the second record.
  ASSERT_NE(world->GetRenderEntity(1), nullptr);
  EXPECT_EQ(world->GetRenderEntity(1)->origin[0], 64.0f);

  // Lights follow the same rule: 0 and 1 are handed out, 0 is freed, and the next add gets 0 again
  // with no pass in between.
  const renderLight_t l = Light();
  EXPECT_EQ(world->AddLightDef(&l), 0);
  EXPECT_EQ(world->AddLightDef(&l), 1);
  world->FreeLightDef(0);
  EXPECT_EQ(world->AddLightDef(&l), 0);
}

TEST_F(RenderWorldDefs, TwoUpdatesInOneFrameQueueTheDefOnceAndThePassSeesTheSecond) {
  renderEntity_t e = Entity();
  const int handle = world->AddEntityDef(&e);
  // The add has already queued the def with origin 0; this second write replaces the pending
  // record and must not queue it again.
  e.origin[2] = 10.0f;
  world->UpdateEntityDef(handle, &e);
  kyRenderEntityLocal* def = world->EntityDef(handle);
  EXPECT_TRUE(def->pendingLink.InList());
  EXPECT_EQ(def->record.origin[2], 0.0f);  // the current copy waits for the pass
  Pass();
  EXPECT_FALSE(def->pendingLink.InList());
  EXPECT_EQ(def->record.origin[2], 10.0f);
  // Add and update together cost one push, because the def was on the pending list once when the
  // pass ran.
  EXPECT_EQ(def->pushes, 1);
  EXPECT_EQ(def->forcedChanges, 0);
  // Elements 12 to 14 hold the x, y and z of the translation, so origin[2] arrives at index 14.
  EXPECT_EQ(def->localToWorld[14], 10.0f);  // translation of the model matrix
  Pass();  // not queued again: nothing happens
  EXPECT_EQ(def->pushes, 1);
}

TEST_F(RenderWorldDefs, EveryFieldOfTheRecordSurvivesTheTripThroughTheWorld) {
  renderEntity_t e = Entity();
  // A byte pattern in every field the render world only copies, none of which is a pointer.
  memset(e.reserved3, 0x5a, sizeof(e.reserved3));
  memset(e.reserved5, 0xa5, sizeof(e.reserved5));
  memset(e.reserved9, 0x33, sizeof(e.reserved9));
  // A field only proves something here if it is not zero: one that was lost and came back as zero
  // would still match an unset field.
  e.entityNumber = 17, e.prelightNumber = 4, e.reserved1 = -3, e.reserved2 = 2.5f, e.reserved4 = 99;
  e.viewFilters[4] = 7, e.shadowLevel = 2, e.noCullCount = -1, e.shadowDistanceScale = 0.5f;
  // This bit of ownsJoints has to come back as given, unlike RENDERENTITY_OWNS_JOINTS, which the
  // sync decides for itself, as the joint test shows.
  e.minVisibleDistance = 128, e.shadowFadeSharpness = 3.0f, e.ownsJoints = RENDERENTITY_OWN_AMBIENT_AREA;
  const int handle = world->AddEntityDef(&e);
  Pass();
  // Read after the pass, so the comparison covers both copies: from the caller into the pending
  // record, and from there into the current one.
  const renderEntity_t* back = world->GetRenderEntity(handle);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(memcmp(back, &e, sizeof(e)), 0);
}

// The entity change test on a def whose current record is Entity(): the bits it returns and
// whether the pending origin was taken.
TEST(RenderEntitySync, ChangesDecideWhatIsRebuilt) {
  kyFrontEndTestEnv env;
  TestImposter imposter("imposters/tree");
  kyTestMaterial material("skins/red");
  kyRenderModelStatic model;
  struct Case {
    const char* what;
    // The table uses lambdas without captures so that they convert to plain function pointers.
    // Objects a row needs are therefore handed in as arguments, and rows that need none ignore
    // them.
    void (*change)(renderEntity_t& e, void* imposter, void* material, void* model);
    int bits;
    // Covers origin, axis and bounds together, not the origin alone. In rows that leave the
    // placement untouched it is true simply because both records were equal from the start.
    bool takesOrigin;
  };
  // The results are bit sets that add up. A surface mask gives 0x12, that is 0x10 and 2, and a new
  // model gives 0xf, which includes the 3 of a full change. A placement difference within
  // tolerance gives 0 and keeps the old placement, so small steps are measured against the last
  // accepted position and cannot creep past the tolerance unnoticed.
  const Case cases[] = {
      {"nothing", [](renderEntity_t&, void*, void*, void*) {}, 0, true},
      {"origin within 0.005", [](renderEntity_t& e, void*, void*, void*) { e.origin[1] = 0.004f; }, 0, false},
      {"origin beyond 0.005", [](renderEntity_t& e, void*, void*, void*) { e.origin[1] = 0.006f; }, 3, true},
      {"axis within 0.0005", [](renderEntity_t& e, void*, void*, void*) { e.axis[0][1] = 0.0004f; }, 0, false},
      {"axis beyond 0.0005", [](renderEntity_t& e, void*, void*, void*) { e.axis[0][1] = 0.0006f; }, 3, true},
      {"bounds within 0.01", [](renderEntity_t& e, void*, void*, void*) { e.bounds[1][2] = 8.009f; }, 0, false},
      {"bounds beyond 0.01", [](renderEntity_t& e, void*, void*, void*) { e.bounds[1][2] = 8.02f; }, 3, true},
      {"a shader parm", [](renderEntity_t& e, void*, void*, void*) { e.shaderParms[11] = 1.0f; }, 3, true},
      {"full-update flag", [](renderEntity_t& e, void*, void*, void*) { e.flags = RENDERENTITY_FLAG_FULL_UPDATE; }, 3, true},
      {"rebuild flag", [](renderEntity_t& e, void*, void*, void*) { e.flags = RENDERENTITY_FLAG_REBUILD; }, 3, true},
      {"rebuild key", [](renderEntity_t& e, void*, void*, void*) { e.rebuildKey2 = 1; }, 3, true},
      {"model", [](renderEntity_t& e, void*, void*, void* m) { e.model = static_cast<kyRenderModel*>(m); }, 0xf, true},
      {"surface mask", [](renderEntity_t& e, void*, void*, void*) { e.surfaceMask[1] = 1; }, 0x12, true},
      {"shadow light filter", [](renderEntity_t& e, void*, void*, void*) { e.viewFilters[2] = 3; }, 2, true},
      {"other view filter", [](renderEntity_t& e, void*, void*, void*) { e.viewFilters[0] = 3; }, 0, true},
      {"aux material",
       [](renderEntity_t& e, void*, void* m, void*) { e.auxMaterial = static_cast<kyMaterial*>(m); }, 2, true},
      {"flag bit 3", [](renderEntity_t& e, void*, void*, void*) { e.flags = 0x08; }, 2, true},
      {"flag bit 4 only", [](renderEntity_t& e, void*, void*, void*) { e.flags = 0x10; }, 0, true},
      {"visible distance", [](renderEntity_t& e, void*, void*, void*) { e.maxVisibleDistance = 500; }, 2, true},
      {"imposter bit", [](renderEntity_t& e, void*, void*, void*) { e.imposterFlags = RENDERENTITY_IMPOSTER; }, 0x20, true},
      {"imposter with a full change",
       [](renderEntity_t& e, void* i, void*, void*) {
         // RENDERENTITY_IMPOSTER is not set in this row. The shader parm alone would give 3, as in
         // the row for shader parms, and the imposter pointer adds 0x20, which makes 0x23.
         e.imposter = static_cast<zuDeclImposter*>(i);
         e.shaderParms[0] = 2.0f;
       },
       0x23, true},
  };
  for (const Case& c : cases) {
    // A fresh def for each row, with both records equal, so the returned bits come from that row's
    // single change and nothing carries over.
    kyRenderEntityLocal def;
    def.record = def.pendingRecord = Entity();
    c.change(def.pendingRecord, &imposter, &material, &model);
    // The second argument asks for a private copy of the joints. These records have none, so it is
    // false here.
    EXPECT_EQ(R_SyncRenderEntity(&def, false), c.bits) << c.what;
    const bool tookOrigin = memcmp(def.record.origin, def.pendingRecord.origin, sizeof(def.record.origin)) == 0 &&
                            memcmp(def.record.axis, def.pendingRecord.axis, sizeof(def.record.axis)) == 0 &&
                            memcmp(def.record.bounds, def.pendingRecord.bounds, sizeof(def.record.bounds)) == 0;
    EXPECT_EQ(tookOrigin, c.takesOrigin) << c.what;
    EXPECT_EQ(def.record.shaderParms[11], def.pendingRecord.shaderParms[11]) << c.what;  // the rest is copied
  }
}

TEST(RenderEntitySync, JointsAreCopiedForTheRenderThreadAndTheCopyIsFreedWhenNotNeeded) {
  kyFrontEndTestEnv env;
  kyJointMat pose[3];
  for (int i = 0; i < 3; i++) {
    float* m = reinterpret_cast<float*>(&pose[i]);
    // Twelve floats per joint, numbered through from 0 to 35, so a joint copied from the wrong
    // place or cut short does not match.
    for (int j = 0; j < 12; j++) m[j] = static_cast<float>(i * 12 + j);
  }
  kyRenderEntityLocal def;
  def.record = def.pendingRecord = Entity();
  def.pendingRecord.numJoints = 2;
  def.pendingRecord.joints = pose;
  def.pendingRecord.ownsJoints = RENDERENTITY_OWNS_JOINTS;  // not the game's to claim
  // With true the sync must leave the record pointing at its own array, aligned to 16 bytes, and
  // mark it as owned. Only the two joints counted by numJoints are compared, although pose holds
  // three.
  R_SyncRenderEntity(&def, true);
  kyJointMat* copy = def.record.joints;
  ASSERT_NE(copy, pose);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(copy) % 16, 0u);
  EXPECT_EQ(memcmp(static_cast<const void*>(copy), pose, 2 * sizeof(kyJointMat)), 0);
  EXPECT_TRUE(def.record.ownsJoints & RENDERENTITY_OWNS_JOINTS);

  // Changing the caller's array after the first sync shows that the copy does not alias it, and
  // that a later sync brings the new value over even though the pointer and the count are the
  // same.
  reinterpret_cast<float*>(&pose[0])[0] = -1.0f;
  R_SyncRenderEntity(&def, true);  // same count: the copy is reused and refreshed
  EXPECT_EQ(def.record.joints, copy);
  EXPECT_EQ(reinterpret_cast<const float*>(def.record.joints)[0], -1.0f);

  def.pendingRecord.numJoints = 3;
  R_SyncRenderEntity(&def, true);  // a new count: a new copy (the old one freed, or ASan says so)
  EXPECT_EQ(memcmp(static_cast<const void*>(def.record.joints), pose, 3 * sizeof(kyJointMat)), 0);

  // Going back to false has to release the private copy and clear the ownership bit as well. If
  // the bit stayed set, the free below would be applied to pose, which lives on the stack.
  R_SyncRenderEntity(&def, false);  // no copy needed any more: the game's pointer is used
  EXPECT_EQ(def.record.joints, pose);
  EXPECT_FALSE(def.record.ownsJoints & RENDERENTITY_OWNS_JOINTS);
  // With the ownership bit clear this must leave the pointer alone, which is why the record still
  // refers to pose afterwards.
  R_FreeEntityDefJoints(&def);  // does not free the game's array
  EXPECT_EQ(def.record.joints, pose);
}

TEST(RenderLightSync, OnlyShapeMaterialKeysAndShadowFlagsCountAsChanges) {
  kyFrontEndTestEnv env;
  kyTestMaterial material("lights/round");
  struct Case {
    const char* what;
    void (*change)(renderLight_t& l, void* material);
    int result;
  };
  // A light has just two outcomes here, 0 or 3. Shader parms and flag 0x02 give 0, and so does an
  // origin moved by 0.009, while 0.02 is beyond the tolerance of 0.01 and gives 3.
  const Case cases[] = {
      {"a shader parm", [](renderLight_t& l, void*) { l.shaderParms[0] = 0.5f; }, 0},
      {"origin within 0.01", [](renderLight_t& l, void*) { l.origin[0] = 0.009f; }, 0},
      {"origin beyond 0.01", [](renderLight_t& l, void*) { l.origin[0] = 0.02f; }, 3},
      {"axis beyond 0.001", [](renderLight_t& l, void*) { l.axis[2][0] = 0.002f; }, 3},
      {"radius beyond 0.01", [](renderLight_t& l, void*) { l.radius[1] = 100.02f; }, 3},
      {"projection beyond 0.001", [](renderLight_t& l, void*) { l.projection[LIGHTPROJ_END][2] = 0.002f; }, 3},
      {"material", [](renderLight_t& l, void* m) { l.material = static_cast<kyMaterial*>(m); }, 3},
      {"change key", [](renderLight_t& l, void*) { l.changeKey = 1; }, 3},
      {"change data", [](renderLight_t& l, void*) { l.changeData[31] = 1; }, 3},
      {"no-shadows flag", [](renderLight_t& l, void*) { l.flags |= LIGHTFLAG_NO_SHADOWS; }, 3},
      {"archived-only flag", [](renderLight_t& l, void*) { l.flags |= 0x02; }, 0},
  };
  for (const Case& c : cases) {
    kyRenderLightLocal def;
    def.record = def.pendingRecord = Light();
    c.change(def.pendingRecord, &material);
    EXPECT_EQ(R_SyncRenderLight(&def), c.result) << c.what;
    // Holds for the rows with result 0 too: a light whose parms changed gets the new values
    // without being reported as changed.
    EXPECT_EQ(memcmp(def.record.shaderParms, def.pendingRecord.shaderParms, sizeof(def.record.shaderParms)), 0)
        << c.what;
    // The row with origin 0.009 gives this check its weight: the difference is ignored, so the
    // current record must still read 0. In the other rows with result 0 the origin was never
    // moved.
    if (c.result == 0) {
      EXPECT_EQ(def.record.origin[0], 0.0f) << c.what << ": the old placement is kept";
    }
  }
}

TEST(RenderEffectSync, OnlyTheEffectItsKeysAndPlacementBeyondTheTolerancesCountAsChanges) {
  struct Case {
    const char* what;
    void (*change)(renderEffectParms_t& e);
    int result;
  };
  // The result is 0 or 1, and the tolerances are inclusive: an origin moved by exactly 0.5 is no
  // change, 0.51 is one. The row for the effect uses the record's own address merely as a pointer
  // that differs from null, so the sync may compare it but not follow it.
  const Case cases[] = {
      {"nothing", [](renderEffectParms_t&) {}, 0},
      {"a shader parm", [](renderEffectParms_t& e) { e.shaderParms[3] = 0.5f; }, 0},
      {"a value", [](renderEffectParms_t& e) { e.values[0] = 2.0f; }, 0},
      {"origin within 0.5", [](renderEffectParms_t& e) { e.origin[1] = 0.5f; }, 0},
      {"origin beyond 0.5", [](renderEffectParms_t& e) { e.origin[1] = 0.51f; }, 1},
      {"axis within 0.01", [](renderEffectParms_t& e) { e.axis[1][2] = 0.01f; }, 0},
      {"axis beyond 0.01", [](renderEffectParms_t& e) { e.axis[1][2] = 0.011f; }, 1},
      {"the effect", [](renderEffectParms_t& e) { e.effect = reinterpret_cast<const woDeclEffect*>(&e); }, 1},
      {"the first view filter", [](renderEffectParms_t& e) { e.viewFilters[0] = 1; }, 1},
      {"the second view filter", [](renderEffectParms_t& e) { e.viewFilters[1] = 1; }, 1},
      {"the effect key", [](renderEffectParms_t& e) { e.effectKey = 7; }, 1},
      {"the float key", [](renderEffectParms_t& e) { e.floatKey = 0.25f; }, 1},
      {"a forced full update", [](renderEffectParms_t& e) { e.options[2] = true; }, 1},
  };
  for (const Case& c : cases) {
    woRenderEffectLocal def;
    def.record = renderEffectParms_t{};
    def.record.axis[0][0] = def.record.axis[1][1] = def.record.axis[2][2] = 1.0f;
    def.pendingRecord = def.record;
    // Both records were made equal just above, so a result of 1 can only come from this call.
    c.change(def.pendingRecord);
    EXPECT_EQ(R_SyncRenderEffect(&def), c.result) << c.what;
    EXPECT_EQ(memcmp(def.record.shaderParms, def.pendingRecord.shaderParms, sizeof(def.record.shaderParms)), 0)
        << c.what << ": the rest of the record is taken";
    EXPECT_EQ(def.record.values[0], def.pendingRecord.values[0]) << c.what;
    if (c.result == 0) {
      EXPECT_EQ(def.record.origin[1], 0.0f) << c.what << ": the old placement is kept";
      EXPECT_EQ(def.record.axis[1][2], 0.0f) << c.what;
    } else {
      // A reported change takes the whole record, so the two must match byte for byte. Without
      // one, the checks above expect everything but the placement to be taken.
      EXPECT_EQ(memcmp(&def.record, &def.pendingRecord, sizeof(def.record)), 0) << c.what;
    }
  }
}

TEST_F(RenderWorldDefs, ThePassPushesAChangedLightOnlyAndKeepsTheWorldsOwnFlagBits) {
  kyTestMaterial material("lights/round");
  renderLight_t l = Light();
  // The check of pendingRecord runs before any pass, so these bits have to be masked off when the
  // record is stored, not when it is synced.
  l.flags |= 0xc0;  // the world's bits: not the game's to set
  const int handle = world->AddLightDef(&l);
  kyRenderLightLocal* def = world->LightDef(handle);
  EXPECT_EQ(def->pendingRecord.flags, LIGHTFLAG_POINT);
  Pass();
  EXPECT_EQ(def->pushes, 1);  // the first pass pushes every light
  EXPECT_TRUE(def->pushedOnce);
  EXPECT_FALSE(def->needsRederive);

  // A shader parm is no change for a light, so the pass leaves the push count at 1, yet the new
  // value must still reach the current record.
  l.shaderParms[0] = 0.25f;
  world->UpdateLightDef(handle, &l);
  Pass();
  EXPECT_EQ(def->pushes, 1);
  EXPECT_EQ(world->GetRenderLight(handle)->shaderParms[0], 0.25f);

  // The material is a real change and brings the second push. The caller's resetWord of 5 does not
  // survive it: the current record reads 0 after the pass.
  l.material = &material;
  l.resetWord = 5;
  world->UpdateLightDef(handle, &l);
  Pass();
  EXPECT_EQ(def->pushes, 2);
  EXPECT_TRUE(def->needsRederive);
  EXPECT_EQ(def->lightMaterial, &material);  // derived again
  EXPECT_EQ(def->record.resetWord, 0);
}

TEST_F(RenderWorldDefs, ThePassRebuildsWhatAnEntityChangeMadeStale) {
  // Two objects with one name: if geometry were shared by declaration address, the two entities
  // would get separate ones and the count below would be 2.
  TestImposter tree("imposters/tree");
  TestImposter same("imposters/tree");
  renderEntity_t e = Entity();
  e.imposter = &tree;
  e.imposterFlags = RENDERENTITY_IMPOSTER;
  const int a = world->AddEntityDef(&e);
  e.imposter = &same;  // another declaration object of the same name shares the geometry
  const int b = world->AddEntityDef(&e);
  Pass();
  kyRenderEntityLocal* defA = world->EntityDef(a);
  ASSERT_NE(defA->imposterGeometry, nullptr);
  EXPECT_STREQ(defA->imposterGeometry->Name(), "imposters/tree");
  EXPECT_EQ(world->EntityDef(b)->imposterGeometry, defA->imposterGeometry);
  EXPECT_EQ(world->ImposterGeometries().Num(), 1);

  // A new model drops the cached instances; a surface mask marks them stale.
  defA->dynamicModelCache[0].model = new kyRenderModelStatic;
  // Both flags are cleared by hand so that finding them set after the pass proves that this update
  // set them.
  defA->dynamicModelCache[0].needsUpdate = defA->dynamicModelCache[1].needsUpdate = false;
  kyRenderModelStatic model;
  e.model = &model;
  e.surfaceMask[0] = 1;
  world->UpdateEntityDef(a, &e);
  Pass();
  EXPECT_EQ(defA->dynamicModelCache[0].model, nullptr);
  EXPECT_TRUE(defA->dynamicModelCache[0].needsUpdate && defA->dynamicModelCache[1].needsUpdate);

  // Callbacks are issued by the pass only when they are not deferred to the view.
  EXPECT_EQ(callbacks, 0);
  env.env.Run("set r_useEntityCallbacks 0");
  // The pass only looks at queued defs, so switching the cvar is not enough; b has to be updated
  // for its callback to run.
  world->UpdateEntityDef(b, &e);
  Pass();
  EXPECT_EQ(callbacks, 1);

  // Asking for the model to draw issues the callback, which may change it.
  EXPECT_EQ(world->EntityDynamicModel(a), &model);  // a static model is drawn as it is
  // The request for the model issues the callback itself, apart from the pass, so the count goes
  // from 1 to 2.
  EXPECT_EQ(callbacks, 2);
  EXPECT_EQ(world->EntityDynamicModel(99), nullptr);
}

TEST_F(RenderWorldDefs, BadHandlesAreErrorsOnUpdateAndReportsOnFreeAndGet) {
  const renderLight_t l = Light();
  // 10000 is the highest index accepted. A light may be updated at an index that was never added,
  // and the list grows to index plus one, 10001 entries, which is the bound printed in the light
  // messages below.
  world->UpdateLightDef(10000, &l);
  EXPECT_EQ(world->LightDefs().Num(), 10001);
  const renderEntity_t e = Entity();
  struct Case {
    const char* what;
    void (*call)(kyRenderWorldLocal& w, const renderEntity_t& e, const renderLight_t& l);
    const char* error;
  };
  // Entities are stricter than lights. Index 20000 is refused as such, while 3 is refused because
  // no add has reserved it, and the two cases have different messages.
  const Case errors[] = {
      {"light 10001", [](kyRenderWorldLocal& w, const renderEntity_t&, const renderLight_t& l) { w.UpdateLightDef(10001, &l); },
       "kyRenderWorld::UpdateLightDef: index = 10001"},
      {"light -1", [](kyRenderWorldLocal& w, const renderEntity_t&, const renderLight_t& l) { w.UpdateLightDef(-1, &l); },
       "kyRenderWorld::UpdateLightDef: index = -1"},
      {"entity 20000", [](kyRenderWorldLocal& w, const renderEntity_t& e, const renderLight_t&) { w.UpdateEntityDef(20000, &e); },
       "kyRenderWorld::UpdateEntityDef: index = 20000"},
      {"entity never reserved",
       [](kyRenderWorldLocal& w, const renderEntity_t& e, const renderLight_t&) { w.UpdateEntityDef(3, &e); },
       "kyRenderWorld::UpdateEntityDef: index out of range"},
  };
  for (const Case& c : errors) {
    // Cleared for each row so that the size check proves one error per call, not a running total.
    env.recorded.errors.clear();
    EXPECT_THROW(c.call(*world, e, l), kyException) << c.what;
    ASSERT_EQ(env.recorded.errors.size(), 1u) << c.what;
    EXPECT_EQ(env.recorded.errors[0], c.error) << c.what;
  }
  // A refused update must not have grown the list on its way to the error.
  EXPECT_EQ(world->EntityDefs().Num(), 0);

  // A record with neither model nor callback reserves the handle and stores nothing.
  renderEntity_t empty = {};
  // The handle is used up although there is no def behind it, so the lookups below differ: 0 is in
  // range but NULL, 1 is outside.
  EXPECT_EQ(world->AddEntityDef(&empty), 0);
  EXPECT_EQ(env.recorded.warnings.back(), "kyRenderWorld::UpdateEntityDef: NULL hModel");
  Printed();
  EXPECT_EQ(world->GetRenderEntity(0), nullptr);
  EXPECT_EQ(world->GetRenderEntity(1), nullptr);
  world->FreeLightDef(10001);
  world->FreeLightDef(5);
  EXPECT_EQ(world->GetRenderLight(-1), nullptr);
  EXPECT_EQ(world->GetRenderLight(5), nullptr);
  // The second number in the brackets is the list length, so it is exclusive: handle 1 is invalid
  // in [0, 1], and 10001 in [0, 10001].
  EXPECT_EQ(Printed(),
            "kyRenderWorld::GetRenderEntity: handle 0 is NULL\n"
            "kyRenderWorld::GetRenderEntity: invalid handle 1 [0, 1]\n"
            "kyRenderWorld::FreeLightDef: invalid handle 10001 [0, 10001]\n"
            "kyRenderWorld::FreeLightDef: handle 5 is NULL\n"
            "kyRenderWorld::GetRenderLight: handle -1 > 10001\n"
            "kyRenderWorld::GetRenderLight: handle 5 is NULL\n");
  env.recorded.warnings.clear();
  // Freeing an entity reports through warnings, whereas freeing a light prints, so this block
  // checks the other recorder.
  world->FreeEntityDef(7);
  world->FreeEntityDef(0);
  world->PushEntityDef(nullptr);
  world->PushLightDef(nullptr);
  EXPECT_EQ(env.recorded.warnings, (std::vector<std::string>{"kyRenderWorld::FreeEntityDef: handle 7 > 1",
                                                             "kyRenderWorld::FreeEntityDef: handle 0 is NULL",
                                                             "kyRenderWorld::PushEntityDef: NULL entity def",
                                                             "kyRenderWorld::PushLightDef: NULL light def"}));
}

// Effects without an effect manager and occlusion tests without queries: handles, refusals and the
// messages for bad handles.
TEST_F(RenderWorldDefs, EffectAndOcclusionTestHandlesAnswerWithoutTheirSubsystems) {
  const renderEffectParms_t effect = {};
  EXPECT_EQ(world->AddEffectDef(&effect, 10), 0);
  EXPECT_EQ(world->AddEffectDef(&effect, 10), 1);
  // Set by hand, since without an effect manager nothing here plays the effect to its end.
  world->EffectDef(1)->finished = true;
  // UpdateEffectDef answers 1 when it refuses and 0 when it takes the update. Restarting clears
  // the finished state, after which the same call with time 30 goes through.
  EXPECT_EQ(world->UpdateEffectDef(1, &effect, 20), 1) << "a finished effect refuses updates";
  world->RestartEffectDef(1);
  EXPECT_EQ(world->UpdateEffectDef(1, &effect, 30), 0);
  EXPECT_EQ(world->EffectDef(1)->pendingTime, 30);
  Printed();
  world->StopEffectDef(5);
  // This first free succeeds and prints nothing. The later calls on handle 0 find an empty slot,
  // and the list keeps its length, so the range is still [0, 2].
  world->FreeEffectDef(0);
  world->RestartEffectDef(0);
  world->StopEffectDef(0);
  world->FreeEffectDef(0);
  world->FreeEffectDef(-1);
  world->RestartEffectDef(2);
  EXPECT_EQ(Printed(),
            "kyRenderWorld::StopEffectDef: invalid handle 5 [0, 2]\n"
            "kyRenderWorld::RestartEffectDef: handle 0 is NULL\n"
            "kyRenderWorld::StopEffectDef: handle 0 is NULL\n"
            "kyRenderWorld::FreeEffectDef: handle 0 is NULL\n"
            "kyRenderWorld::FreeEffectDef: invalid handle -1 [0, 2]\n"
            "kyRenderWorld::RestartEffectDef: invalid handle 2 [0, 2]\n");
  EXPECT_EQ(world->AddEffectDef(&effect, 40), 0) << "the freed handle first";

  renderOcclusionTestParms_t test = {};
  test.key = 3;
  EXPECT_EQ(world->AddOcclusionTestDef(&test), 0);
  // Until UpdateOcclusionTests has run once, a new test counts as not visible with 0 samples. With
  // no queries to wait for, that single call turns it visible.
  EXPECT_FALSE(world->OcclusionTestVisible(0)) << "no sample yet";
  EXPECT_EQ(world->GetOcclusionTestSamples(0), 0);
  world->UpdateOcclusionTests();
  EXPECT_TRUE(world->OcclusionTestVisible(0));
  test.bounds[1][2] = 5.0f;
  world->UpdateOcclusionTestDef(0, &test);
  // The overload taking a number must leave the bounds set on the line before as they are, so 5
  // and the new key 7 have to be found together.
  world->UpdateOcclusionTestDef(0, 7);
  EXPECT_EQ(world->occlusionTestDefs[0]->record.key, 7);
  EXPECT_EQ(world->occlusionTestDefs[0]->record.bounds[1][2], 5.0f) << "the key overload changes only the key";
  // Handle 4 was never added: the key overload creates the def and extends the list to five
  // entries, the 5 in the warning for handle 12 below.
  world->UpdateOcclusionTestDef(4, 9);
  EXPECT_EQ(world->occlusionTestDefs[4]->record.key, 9);
  EXPECT_EQ(world->occlusionTestDefs[4]->index, 4);
  // A handle with no test behind it answers visible with 1 sample, the opposite of a new test that
  // has not been sampled yet.
  EXPECT_TRUE(world->OcclusionTestVisible(40));
  EXPECT_EQ(world->GetOcclusionTestSamples(40), 1);
  env.recorded.warnings.clear();
  // The first free succeeds silently, the second finds the slot empty, and 12 lies beyond the
  // list, so three calls leave two warnings.
  world->FreeOcclusionTestDef(4);
  world->FreeOcclusionTestDef(4);
  world->FreeOcclusionTestDef(12);
  EXPECT_TRUE(world->OcclusionTestVisible(4)) << "a freed test reads nothing it no longer has";
  EXPECT_EQ(world->GetOcclusionTestSamples(4), 1);
  EXPECT_EQ(env.recorded.warnings, (std::vector<std::string>{"kyRenderWorld::FreeOcclusionTestDef: handle 4 is NULL",
                                                             "kyRenderWorld::FreeOcclusionTestDef: handle 12 > 5"}));
  env.recorded.errors.clear();
  EXPECT_THROW(world->UpdateOcclusionTestDef(10001, &test), kyException);
  EXPECT_EQ(env.recorded.errors.back(), "kyRenderWorld::UpdateOcclusionTestDef: index = 10001");
}

TEST_F(RenderWorldDefs, DisabledEffectsAreNeitherAddedNorUpdated) {
  const renderEffectParms_t effect = {};
  ASSERT_EQ(world->AddEffectDef(&effect, 10), 0);
  env.env.Run("set bse_enabled 0");
  // While effects are disabled an add yields -1 instead of a handle, and an update returns the
  // same 1 as for a finished effect. Existing defs stay: time 10 is kept, and handle 0 takes
  // updates again once the cvar is back.
  EXPECT_EQ(world->AddEffectDef(&effect, 20), -1);
  EXPECT_EQ(world->UpdateEffectDef(0, &effect, 30), 1);
  EXPECT_EQ(world->UpdateEffectDef(4, &effect, 30), 1);
  EXPECT_EQ(world->EffectDef(0)->pendingTime, 10);
  EXPECT_EQ(world->EffectDef(4), nullptr);
  env.env.Run("set bse_enabled 1");
  EXPECT_EQ(world->UpdateEffectDef(0, &effect, 40), 0);
  EXPECT_EQ(world->EffectDef(0)->pendingTime, 40);
}

TEST_F(RenderWorldDefs, SkippedUpdatesCreateNothing) {
  env.env.Run("set r_skipUpdates 1");
  const renderEntity_t e = Entity();
  const renderLight_t l = Light();
  // These counters are global and other tests raise them, so they are zeroed before the calls that
  // must not count.
  c_entityUpdates = c_lightUpdates = 0;
  world->AddEntityDef(&e);
  world->UpdateLightDef(2, &l);
  EXPECT_EQ(world->EntityDef(0), nullptr);
  EXPECT_EQ(world->LightDefs().Num(), 0);
  EXPECT_EQ(c_entityUpdates + c_lightUpdates, 0);
  env.env.Run("set r_skipUpdates 0");
  // The same call as before, now counted once, shows that the cvar was what held it back and not
  // the arguments.
  world->UpdateLightDef(2, &l);
  EXPECT_EQ(c_lightUpdates.load(), 1);
}

TEST_F(RenderWorldDefs, ListCommandsShowEveryHandleOfTheWorldLastRendered) {
  kyRenderModelStatic crate;
  crate.InitEmpty("models/crate");
  renderEntity_t e = Entity();
  e.model = &crate;
  world->AddEntityDef(&e);
  world->AddEntityDef(&e);
  world->FreeEntityDef(0);
  kyTestMaterial material("lights/round");
  renderLight_t l = Light();
  l.material = &material;
  // Index 1 is used directly, so slot 0 was never filled, unlike entity 0, which was added and
  // freed. The listing shows both as FREED.
  world->UpdateLightDef(1, &l);
  Pass();
  // The list commands take no world; they read the one from the last scene, so it has to be set
  // before they run.
  renderSystemLocal.SetLastScene(world.get(), renderView_t{});
  Printed();
  R_ListRenderEntityDefs_f(kyCmdArgs("listRenderEntityDefs", false));
  R_ListRenderLightDefs_f(kyCmdArgs("listRenderLightDefs", false));
  EXPECT_EQ(Printed(),
            "   0: FREED\n"
            "   1:   0 intr  0 refs models/crate\n"
            "total active: 1\n"
            "   0: FREED\n"
            "   1:   0 intr  0 refs lights/round\n"
            "1 lightDefs, 0 interactions, 0 areaRefs\n");
  // The world is destroyed in TearDown, so the render system must let go of it first or it would
  // keep a dangling pointer.
  renderSystemLocal.SetLastScene(nullptr, renderView_t{});
}

TEST_F(RenderWorldDefs, AViewWithoutAFieldOfViewIsRefusedWhenQueued) {
  // One row has a zero angle and one a negative, on different axes, so both values are checked.
  // The message prints them with six decimals.
  const struct {
    float x, y;
    const char* error;
  } cases[] = {
      {90, 0, "kyRenderWorld::RenderScene: bad FOVs: 90.000000, 0.000000"},
      {-1, 60, "kyRenderWorld::RenderScene: bad FOVs: -1.000000, 60.000000"},
  };
  for (const auto& c : cases) {
    renderView_t view = {};
    view.fovX = c.x;
    view.fovY = c.y;
    // Caught by hand because the message is compared too. Without an exception, ADD_FAILURE
    // records the failure and the loop still goes on to the next row.
    try {
      world->QueueRenderScene(view);
      ADD_FAILURE() << "no error";
    } catch (const kyException& e) {
      EXPECT_STREQ(e.GetError(), c.error);
    }
  }
}

}  // namespace
