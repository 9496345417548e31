// Effect defs through the pending pass with a recording effect manager: refusals, placement in the
// cull sectors with the cube map chosen there, finishing and restarting, freeing the stopped
// ones; and the occlusion tests a map's portals make.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "corelib/geometry/Winding.h"
#include "effects/DeclEffect.h"
#include "framework/decls/types/DeclAmbientCubeMap.h"
#include "network/NetworkSystem.h"
#include "tests/renderer/world/AreaMaps.h"
#include "tests/support/RecordingEffectManager.h"

namespace {

// Overrides only the dedicated answer, which is all the refusal test needs from the network
// system.
class kyDedicatedNetwork : public kyNetworkSystem {
public:
  bool IsDedicated() const override { return true; }
};

class EffectDefs : public kyMapWorldTest {
protected:
  // The base fixture is set up first, then the global effect manager is swapped for the recording
  // one. The old pointer is kept for TearDown.
  void SetUp() override {
    kyMapWorldTest::SetUp();
    savedManager = bseManager;
    bseManager = &manager;
  }
  void TearDown() override {
    // The base teardown runs while the recording manager is still installed, so effect calls made
    // on the way down land there and not in the saved manager.
    kyMapWorldTest::TearDown();
    bseManager = savedManager;
  }
  static renderEffectParms_t Effect(float x, float y, float z) {
    renderEffectParms_t e = {};
    e.axis[0][0] = e.axis[1][1] = e.axis[2][2] = 1.0f;
    e.origin[0] = x;
    e.origin[1] = y;
    e.origin[2] = z;
    return e;
  }
  // Adds, updates and frees are queued; tests call this before they look at what the effect
  // manager was asked to do.
  void Pass() { renderSystemLocal.FlushPendingUpdates(); }
  // The sectors (row * 8 + column) whose lists hold the def, and the cube map of those references.
  std::vector<int> SectorsOf(const woRenderEffectLocal* def, const zuDeclAmbientCubeMap** cubeMap = nullptr) {
    std::vector<int> sectors;
    // Searches the sectors' own lists instead of following the def's chain, so the two can be
    // checked against each other below. The result is in ascending sector order.
    for (int i = 0; i < world->numCullSectors; i++) {
      for (const cullSectorRef_t* ref = world->cullSectors[i].effectRefs; ref; ref = ref->next) {
        if (ref->effect != def) continue;
        sectors.push_back(i);
        // The last reference found wins, and the caller's value stays untouched if no sector holds
        // the def.
        if (cubeMap) *cubeMap = ref->ambientCubeMap;
      }
    }
    // Each reference sits on two lists, the sector's through next and the def's through
    // effectNext. Unequal counts mean that one of them was not linked or unlinked properly.
    int chained = 0;
    for (const cullSectorRef_t* ref = def->sectorRefs; ref; ref = ref->effectNext) chained++;
    EXPECT_EQ(chained, static_cast<int>(sectors.size())) << "the def's chain holds what the sectors hold";
    return sectors;
  }

  kyRecordingEffectManager manager;
  woBSEManager* savedManager = nullptr;
};

TEST_F(EffectDefs, NoDefIsMadeWhileEffectsAreOffOrOnADedicatedServer) {
  const renderEffectParms_t effect = Effect(0, 0, 0);
  bse_enabled.SetBool(false);
  EXPECT_EQ(world->AddEffectDef(&effect, 10), -1);
  // A refused update answers 1, a refused add -1. Handle 3 was never added, and the refused update
  // must not create it either.
  EXPECT_EQ(world->UpdateEffectDef(3, &effect, 10), 1);
  bse_enabled.SetBool(true);
  kyDedicatedNetwork dedicated;
  kyNetworkSystem* savedNetwork = networkSystem;
  // Points the global at a local object, so it has to be put back before the function ends.
  networkSystem = &dedicated;
  EXPECT_EQ(world->AddEffectDef(&effect, 10), -1);
  EXPECT_EQ(world->UpdateEffectDef(3, &effect, 10), 1);
  networkSystem = savedNetwork;
  Pass();
  // The range takes in handle 0, which a first add would have got, and handle 3, which the updates
  // named.
  for (int i = 0; i < 4; i++) EXPECT_EQ(world->EffectDef(i), nullptr);
  EXPECT_TRUE(manager.played.empty());

  env.recorded.errors.clear();
  // Unlike the refusals above, an index out of range is an error that throws, with the index in
  // the message.
  EXPECT_THROW(world->UpdateEffectDef(10001, &effect, 0), kyException);
  EXPECT_EQ(env.recorded.errors.back(), "kyRenderWorld::UpdateEffectDef: index = 10001");
}

TEST_F(EffectDefs, AnEffectTakesTheCullSectorsItsBoundsCoverAndGivesThemBackWhenItGoes) {
  Load(kySlabMap({0, 0}));
  ASSERT_EQ(world->numCullSectors, 64);
  const kyVec3 origin = world->cullSectorOrigin;
  // The scale is in sectors per unit, so its reciprocal is the size of one sector. The grid has no
  // z, and the third component is just a filler.
  const kyVec3 cell(1.0f / world->cullSectorScale.x, 1.0f / world->cullSectorScale.y, 1.0f);

  manager.bounds = kyBounds(kyVec3(-1e6f, -1e6f, -1e6f), kyVec3(1e6f, 1e6f, 1e6f));
  const renderEffectParms_t everywhere = Effect(0, 0, 0);
  ASSERT_EQ(world->AddEffectDef(&everywhere, 0), 0);
  Pass();
  // The bounds reach far past the grid on all sides, so each of the 8 * 8 sectors gets one
  // reference.
  EXPECT_EQ(SectorsOf(world->EffectDef(0)).size(), 64u);
  EXPECT_EQ(world->ActiveSectorRefs(), 64);

  // Left of the grid, in the middle of row 3: clamped into column 0 of that row.
  manager.bounds = kyBounds(kyVec3(-1, -1, -1), kyVec3(1, 1, 1));
  const renderEffectParms_t left = Effect(origin.x - 500.0f, origin.y + 3.5f * cell.y, 0);
  ASSERT_EQ(world->AddEffectDef(&left, 0), 1);
  Pass();
  EXPECT_EQ(SectorsOf(world->EffectDef(1)), (std::vector<int>{3 * 8 + 0}));

  // Turned a quarter about z, a box long in x covers a column of sectors instead of a row.
  manager.bounds = kyBounds(kyVec3(-2.4f * cell.y, -1, -1), kyVec3(2.4f * cell.y, 1, 1));
  // The centre is in the middle of column 4 and row 4. Once turned, the box runs along y from 4.5
  // - 2.4 = 2.1 to 4.5 + 2.4 = 6.9 sectors, which touches rows 2 to 6.
  renderEffectParms_t turned = Effect(origin.x + 4.5f * cell.x, origin.y + 4.5f * cell.y, 0);
  turned.axis[0][0] = turned.axis[1][1] = 0.0f;
  turned.axis[0][1] = 1.0f;
  turned.axis[1][0] = -1.0f;
  ASSERT_EQ(world->AddEffectDef(&turned, 0), 2);
  Pass();
  std::vector<int> columns = SectorsOf(world->EffectDef(2));
  std::sort(columns.begin(), columns.end());
  EXPECT_EQ(columns, (std::vector<int>{2 * 8 + 4, 3 * 8 + 4, 4 * 8 + 4, 5 * 8 + 4, 6 * 8 + 4}));

  world->FreeEffectDef(0);
  world->FreeEffectDef(1);
  Pass();
  // Of 64 + 1 + 5 = 70 references, only the turned effect's five are still in use.
  EXPECT_EQ(world->ActiveSectorRefs(), 5);
  EXPECT_EQ(manager.freed, (std::vector<int>{0, 1}));
  // The total counts pooled references whether used or not: the peak of 70 fitted into one block,
  // and freeing does not shrink it.
  EXPECT_EQ(world->TotalSectorRefs(), 1024) << "one pool block";
}

TEST_F(EffectDefs, AnEffectThatAsksForItTakesALaterAreasOutdoorCubeMapOverTheFirstAreas) {
  Load(kySlabMap({0}));
  zuDeclAmbientCubeMap first, later;
  first.indoors = true;
  manager.bounds = kyBounds(kyVec3(-150, -10, -10), kyVec3(150, 10, 10));
  const renderEffectParms_t probe = Effect(100, 50, 50);
  int areas[8];
  const kyBounds box(manager.bounds[0] + kyVec3(100, 50, 50), manager.bounds[1] + kyVec3(100, 50, 50));
  // The probe's box runs in x from 100 - 150 = -50 to 250 and so reaches two areas. Their order in
  // this array decides which one is first and which is later.
  ASSERT_EQ(world->BoundsInAreas(box, areas, 8), 2);
  world->portalAreas[areas[0]].ambientCubeMap = &first;
  world->portalAreas[areas[1]].ambientCubeMap = &later;

  woDeclEffect lit, plain;
  // Only this decl carries the bit that asks for a cube map; the plain one shows that without it
  // the references hold none.
  lit.flags |= 0x40;
  struct Case {
    const char* what;
    const woDeclEffect* effect;
    bool laterIndoors;
    const zuDeclAmbientCubeMap* expected;
  } cases[] = {{"an outdoor map later", &lit, false, &later},
               {"an indoor map later", &lit, true, &first},
               {"without the flag", &plain, false, nullptr}};
  // Each case adds a new effect and frees it again, so the cube map is chosen anew and not left
  // over from the previous case.
  for (const Case& c : cases) {
    later.indoors = c.laterIndoors;
    renderEffectParms_t effect = probe;
    effect.effect = c.effect;
    const int handle = world->AddEffectDef(&effect, 0);
    Pass();
    // Starts as a non-null value, so the null expected in the last case can only have been read
    // from a reference.
    const zuDeclAmbientCubeMap* chosen = &first;
    EXPECT_FALSE(SectorsOf(world->EffectDef(handle), &chosen).empty()) << c.what;
    EXPECT_EQ(chosen, c.expected) << c.what;
    world->FreeEffectDef(handle);
    Pass();
  }
}

TEST_F(EffectDefs, AFinishedEffectRefusesUpdatesUntilItIsRestarted) {
  const renderEffectParms_t effect = Effect(0, 0, 0);
  ASSERT_EQ(world->AddEffectDef(&effect, 100), 0);
  // Makes the recording manager report the effect as finished when the pass plays it.
  manager.finishNext = true;
  Pass();
  EXPECT_EQ(manager.played, (std::vector<int>{0}));
  ASSERT_TRUE(world->EffectDef(0)->finished);
  manager.finishNext = false;
  EXPECT_EQ(world->UpdateEffectDef(0, &effect, 200), 1);
  EXPECT_EQ(world->UpdateEffectDef(0, &effect, 300), 1);
  Pass();
  // Two refused updates and another pass have added nothing to the list.
  EXPECT_EQ(manager.serviced, (std::vector<int>{0})) << "a refused update queues nothing";
  EXPECT_EQ(world->AddEffectDef(&effect, 0), 1) << "handle 0 is still taken";

  world->RestartEffectDef(0);
  EXPECT_EQ(world->UpdateEffectDef(0, &effect, 400), 0);
  Pass();
  // The first entry is from the first pass. The other two are from this one: handle 1, added
  // above, and handle 0, played again because of the restart.
  EXPECT_EQ(manager.played, (std::vector<int>{0, 1, 0}));
  EXPECT_FALSE(world->EffectDef(0)->finished);
}

TEST_F(EffectDefs, FreeFlaggedFreesTheStoppedEffectsInHandleOrder) {
  const renderEffectParms_t effect = Effect(0, 0, 0);
  for (int i = 0; i < 4; i++) ASSERT_EQ(world->AddEffectDef(&effect, 0), i);
  // The pass has to come first, since the flags below are set on the instances that the defs hold
  // after it.
  Pass();
  // Handle 3 is flagged before handle 1, so the order {1, 3} expected at the end cannot come from
  // the order of flagging.
  world->EffectDef(3)->instance->flags |= BSEFLAG_STOPPED;
  world->EffectDef(1)->instance->flags |= BSEFLAG_STOPPED;
  // Looping alone is no reason to be freed; only the stopped flag is.
  world->EffectDef(2)->instance->flags |= BSEFLAG_LOOP;
  world->FreeFlaggedEffectDefs();
  // The slots read null before the next pass; the manager's own list of freed handles is checked
  // after it.
  EXPECT_EQ(world->EffectDef(1), nullptr);
  EXPECT_EQ(world->EffectDef(3), nullptr);
  EXPECT_NE(world->EffectDef(2), nullptr);
  Pass();
  EXPECT_EQ(manager.freed, (std::vector<int>{1, 3}));
}

TEST_F(EffectDefs, EachLoadOfAMapMakesItsPortalTestsAfreshAndFreesTheOldOnes) {
  renderOcclusionTestParms_t game = {};
  game.key = 4;
  for (int load = 0; load < 3; load++) {
    // Tests left over from an earlier load would show up as a count of 4, then 6.
    Load(kySlabMap({0x20, 0, 0x20}));
    int tests = 0;
    for (const zuOcclusionTestLocal* test : world->occlusionTestDefs) tests += test != nullptr;
    EXPECT_EQ(tests, 2) << "load " << load;
  }
  const int gameTest = world->AddOcclusionTestDef(&game);
  world->UpdatePortalOcclusionTests(9);
  int keyed = 0;
  for (int i = 0; i < world->numInterAreaPortals; i++) {
    const int handle = world->doublePortals[i].occlusionTestHandle;
    // A portal without an occlusion test has the handle -1, which must not be used as an index.
    if (handle == -1) continue;
    keyed++;
    EXPECT_EQ(world->occlusionTestDefs[handle]->record.key, 9);
    EXPECT_EQ(world->occlusionTestDefs[handle]->record.bounds[0][0], world->doublePortals[i].portals[0]->w->GetBoundsByValue()[0].x);
  }
  EXPECT_EQ(keyed, 2);
  // The update goes through the handles the portals hold, so a test added by the game keeps key 4
  // while the two portal tests take 9.
  EXPECT_EQ(world->occlusionTestDefs[gameTest]->record.key, 4) << "the game's own test keeps its key";
}

}  // namespace
