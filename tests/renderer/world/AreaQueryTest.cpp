// Areas of a loaded map: points and bounds located in areas, the portals of an area, the area
// references the pending pass makes for entities and lights, cull-sector links, the interaction
// table and what freeing the world leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "corelib/Lib.h"
#include "corelib/parse/CmdArgs.h"
#include "renderer/Image.h"
#include "renderer/Material.h"
#include "renderer/ModelManager.h"
#include "renderer/model/RenderModel.h"
#include "corelib/geometry/Box.h"
#include "renderer/model/RenderModelStatic.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/renderer/frontend/FrontEndTestEnv.h"
#include "tests/renderer/world/AreaMaps.h"

namespace {

class AreaQuery : public kyMapWorldTest {
protected:
  // A model that lists no areas of its own.
  struct BoxModel : kyRenderModelStatic {
    BoxModel() { InitEmpty("box"); }
  } boxModel;
  void TearDown() override {
    renderSystemLocal.SetLastScene(nullptr, renderView_t{});
    kyMapWorldTest::TearDown();
  }
  // An entity whose bounds run from x0 to x1 (y and z inside every slab).
  renderEntity_t Box(float x0, float x1) {
    renderEntity_t e = {};
    e.model = &boxModel;
    e.axis[0][0] = e.axis[1][1] = e.axis[2][2] = 1.0f;
    const float b[2][3] = {{x0, 10, 10}, {x1, 20, 20}};
    memcpy(e.bounds, b, sizeof(b));
    return e;
  }
  renderLight_t Light(float x, float radius, int flags) {
    renderLight_t l = {};
    l.axis[0][0] = l.axis[1][1] = l.axis[2][2] = 1.0f;
    l.origin[0] = x;
    l.origin[1] = l.origin[2] = 50;
    l.radius[0] = l.radius[1] = l.radius[2] = radius;
    l.flags = static_cast<uint8_t>(LIGHTFLAG_POINT | flags);
    return l;
  }
  std::vector<int> AreasOf(const areaLink* chain) {
    std::vector<int> areas;
    for (; chain; chain = chain->ownerChain) areas.insert(areas.begin(), chain->area->areaNum);
    return areas;
  }
  // The cells of the grid the area's links lead to, one bit a cell.
  uint64_t LinkedCells(const worldArea_t& area) {
    uint64_t cells = 0;
    for (const areaLink* r = area.cullSectorLinks.inAreaNext; r != &area.cullSectorLinks; r = r->inAreaNext) {
      cells |= uint64_t{1} << (r->cullSector - world->cullSectors);
    }
    return cells;
  }
  int RingLength(const areaLink& sentinel) {
    int n = 0;
    for (const areaLink* r = sentinel.inAreaNext; r != &sentinel; r = r->inAreaNext) n++;
    return n;
  }
};

TEST_F(AreaQuery, PointsAndBoundsAreLocatedByTheNodePlanes) {
  Load(kySlabMap({0, 0, 0}));
  EXPECT_EQ(world->NumAreas(), 4);
  EXPECT_EQ(world->PointInArea(kyVec3(150, 50, 50)), 1);
  EXPECT_EQ(world->PointInArea(kyVec3(100, 50, 50)), 0) << "a point on a plane goes to its back child";
  EXPECT_EQ(world->PointInArea(kyVec3(100.001f, 50, 50)), 1);

  int areas[8] = {};
  // The back side of a crossed plane is walked first; each area is listed once.
  ASSERT_EQ(world->BoundsInAreas(kyBounds(kyVec3(150, 0, 0), kyVec3(350, 10, 10)), areas, 8), 3);
  EXPECT_EQ(std::vector<int>(areas, areas + 3), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(world->BoundsInAreas(kyBounds(kyVec3(150, 0, 0), kyVec3(350, 10, 10)), areas, 1), 1);
  EXPECT_EQ(areas[0], 1);
  // Within 0.1 of a plane counts as touching both sides.
  EXPECT_EQ(world->BoundsInAreas(kyBounds(kyVec3(120, 0, 0), kyVec3(199.95f, 10, 10)), areas, 8), 2);
  EXPECT_EQ(world->BoundsInAreas(kyBounds(kyVec3(120, 0, 0), kyVec3(199.8f, 10, 10)), areas, 8), 1);
}

TEST_F(AreaQuery, HugeBoundsAreSearchedOnlyNearTheirCentreAcrossButWholeInHeight) {
  // A box 32000 wide centred at 20050 reaches 4050 to 36050; only 10050 to 30050 is searched.
  const kyBounds wide(kyVec3(4050, 10, 10), kyVec3(36050, 20, 20));
  Load(kySlabMap({0, 0, 0}, 10000.0f, 0));
  int areas[8] = {};
  ASSERT_EQ(world->BoundsInAreas(wide, areas, 8), 3);
  EXPECT_EQ(std::vector<int>(areas, areas + 3), (std::vector<int>{1, 2, 3}));

  Load(kySlabMap({0, 0, 0}, 10000.0f, 2));
  const kyBounds tall(kyVec3(10, 20, 4050), kyVec3(20, 30, 36050));
  EXPECT_EQ(world->BoundsInAreas(tall, areas, 8), 4);
}

TEST_F(AreaQuery, PortalsOfAnAreaAndTheAreaPortalFlags) {
  Load(kySlabMap({PORTAL_VIS, PORTAL_AUDIO}));
  EXPECT_EQ(world->NumPortalsInArea(0), 1);
  EXPECT_EQ(world->NumPortalsInArea(1), 2);
  // Newest first: the portal to area 2 was read last.
  const portalInfo_t info = world->GetPortal(1, 0);
  EXPECT_EQ(info.areas[0], 1);
  EXPECT_EQ(info.areas[1], 2);
  EXPECT_EQ(info.portalNumber, 2);
  EXPECT_EQ(info.portalFlags, PORTAL_AUDIO);
  EXPECT_EQ(info.blockingBits, 0);
  EXPECT_EQ(info.w, world->portalAreas[1].portals->w);
  EXPECT_EQ(kyVec3(info.center[0], info.center[1], info.center[2]), kyVec3(200, 50, 50));
  EXPECT_FLOAT_EQ(std::fabs(info.plane[0]), 1.0f);
  EXPECT_FLOAT_EQ(std::fabs(info.plane[3]), 200.0f);
  EXPECT_EQ(world->GetPortal(1, 1).portalNumber, 1);

  world->SetAreaPortalFlags(2, 0x12);
  EXPECT_EQ(world->GetAreaPortalFlags(2), 0x12);

  const struct {
    std::function<void()> call;
    const char* error;
  } bad[] = {
      {[&] { world->NumPortalsInArea(3); }, "kyRenderWorld::NumPortalsInArea: bad areanum 3"},
      {[&] { world->NumPortalsInArea(-1); }, "kyRenderWorld::NumPortalsInArea: bad areanum -1"},
      {[&] { world->GetPortal(3, 0); }, "kyRenderWorld::GetPortal: areaNum > numAreas"},
      {[&] { world->GetPortal(1, 2); }, "kyRenderWorld::GetPortal: portalNum > numPortals"},
      {[&] { world->SetAreaPortalFlags(7, 0); }, "kyRenderWorld::SetAreaPortalFlags: bad areanum 7"},
      {[&] { world->GetAreaPortalFlags(-2); }, "kyRenderWorld::GetAreaPortalFlags: bad areanum -2"},
  };
  for (const auto& c : bad) EXPECT_EQ(ErrorOf(c.call), c.error);
}

TEST_F(AreaQuery, EntitiesAreReferencedInEveryAreaTheirBoundsTouchAndListed) {
  Load(kySlabMap({0, 0}));
  const renderEntity_t spanning = Box(150, 250);
  const int handle = world->AddEntityDef(&spanning);
  renderSystemLocal.FlushPendingUpdates();
  kyRenderEntityLocal* def = world->EntityDef(handle);
  EXPECT_EQ(AreasOf(def->areaRefs), (std::vector<int>{1, 2}));
  // Entity references go at the end of an area's ring, after the area's own entity.
  EXPECT_EQ(world->portalAreas[1].entityRefs.inAreaPrev->entity, def);
  EXPECT_EQ(world->portalAreas[1].entityRefs.inAreaNext->entity, world->EntityDef(1));

  renderSystemLocal.SetLastScene(world.get(), renderView_t{});
  env.recorded.printed.clear();
  R_ListRenderEntityDefs_f(kyCmdArgs("listRenderEntityDefs", false));
  EXPECT_EQ(env.recorded.printed,
            "   0:   0 intr  1 refs _area0\n   1:   0 intr  1 refs _area1\n   2:   0 intr  1 refs _area2\n"
            "   3:   0 intr  2 refs box\ntotal active: 4\n");

  const renderEntity_t moved = Box(260, 280);
  world->UpdateEntityDef(handle, &moved);
  renderSystemLocal.FlushPendingUpdates();
  EXPECT_EQ(AreasOf(def->areaRefs), (std::vector<int>{2}));
  EXPECT_EQ(RingLength(world->portalAreas[1].entityRefs), 1);

  // A rotated entity is pushed as its oriented box: a thin box along y turned onto x.
  renderEntity_t turned = Box(0, 0);
  const float b[2][3] = {{-5, -60, 10}, {5, 60, 20}};
  memcpy(turned.bounds, b, sizeof(b));
  turned.origin[0] = 150;
  turned.origin[1] = 50;
  turned.axis[0][0] = turned.axis[1][1] = 0;
  turned.axis[0][1] = 1;
  turned.axis[1][0] = -1;
  world->UpdateEntityDef(handle, &turned);
  renderSystemLocal.FlushPendingUpdates();
  EXPECT_EQ(AreasOf(def->areaRefs), (std::vector<int>{0, 1, 2}));
}

TEST_F(AreaQuery, LightsKeepToOutsideOrInsideAreasByTheirFlags) {
  // The "outside" portal 2 marks areas 0 and 1, reached from its record's first area.
  Load(kySlabMap({0, PORTAL_OUTSIDE}));
  ASSERT_EQ(world->GetAreaPortalFlags(1) & 2, 2);
  ASSERT_EQ(world->GetAreaPortalFlags(2) & 2, 0);
  // An inside-only light floods from its area without crossing the "outside" portal; the others
  // are pushed through the area tree (an outside-only one linked only where the flag allows).
  const struct {
    float x;
    int flags;
    std::vector<int> areas;
  } cases[] = {
      {150, 0, {0, 1, 2}},
      {150, LIGHTFLAG_OUTSIDE_AREAS_ONLY, {0, 1}},
      {250, LIGHTFLAG_INSIDE_AREAS_ONLY, {2}},
  };
  for (const auto& c : cases) {
    const renderLight_t light = Light(c.x, 120, c.flags);
    const int handle = world->AddLightDef(&light);
    renderSystemLocal.FlushPendingUpdates();
    kyRenderLightLocal* def = world->LightDef(handle);
    std::vector<int> areas = AreasOf(def->areaRefs);
    std::sort(areas.begin(), areas.end());
    EXPECT_EQ(areas, c.areas) << "flags " << c.flags;
    EXPECT_EQ(world->portalAreas[c.areas[0]].lightRefs.inAreaNext->light, def) << "at the front";
    world->FreeLightDef(handle);
    renderSystemLocal.FlushPendingUpdates();
  }
  for (int a = 0; a < 3; a++) EXPECT_EQ(RingLength(world->portalAreas[a].lightRefs), 0);
}

TEST_F(AreaQuery, DefsAreLinkedIntoOutsideAreasOrTheAreasJoinedToAPoint) {
  // The "outside" portal 2 marks areas 0 and 1; area 2 is the other region of that flag.
  Load(kySlabMap({0, PORTAL_OUTSIDE}));
  kyRenderEntityLocal* def = world->EntityDef(0);
  world->FreeAreaRefs(def->areaRefs);
  world->AddRefsToOutsideAreas(def, nullptr);
  EXPECT_EQ(AreasOf(def->areaRefs), (std::vector<int>{0, 1}));
  world->FreeAreaRefs(def->areaRefs);

  kyRenderLightLocal light;
  light.world = world.get();
  light.record.flags = LIGHTFLAG_OUTSIDE_AREAS_ONLY;
  world->AddRefsToConnectedAreas(kyVec3(250, 50, 50), def, &light);
  EXPECT_EQ(AreasOf(def->areaRefs), (std::vector<int>{2}));
  EXPECT_EQ(light.areaRefs, nullptr) << "area 2 is not an outside area";
  world->FreeAreaRefs(def->areaRefs);
  world->AddRefsToConnectedAreas(kyVec3(50, 50, 50), def, &light);
  EXPECT_EQ(AreasOf(def->areaRefs), (std::vector<int>{0, 1}));
  EXPECT_EQ(AreasOf(light.areaRefs), (std::vector<int>{0, 1}));
  world->FreeAreaRefs(light.areaRefs);
}

TEST_F(AreaQuery, CullSectorsLinkTheAreasTheyOverlap) {
  Load(kySlabMap({0}));
  // The world runs from x 0 to 175 (the origin to area 1's triangle): column 4 holds the plane.
  const auto areasOf = [&](int sector) { return AreasOf(world->cullSectors[sector].areaLinks); };
  EXPECT_EQ(areasOf(0), (std::vector<int>{0}));
  EXPECT_EQ(areasOf(3), (std::vector<int>{0}));
  EXPECT_EQ(areasOf(8 + 4), (std::vector<int>{0, 1}));
  EXPECT_EQ(areasOf(7), (std::vector<int>{1}));
  EXPECT_EQ(RingLength(world->portalAreas[0].cullSectorLinks), 5 * 8);
  world->AddAreaToAllGridCells(1);
  EXPECT_EQ(RingLength(world->portalAreas[1].cullSectorLinks), 4 * 8 + 64);
  EXPECT_EQ(world->cullSectors[63].areaLinks->area, &world->portalAreas[1]);
  // Each area's bits name the cells its links lead to, through adding and removing the links.
  for (int i = 0; i < 2; i++) EXPECT_EQ(world->portalAreas[i].cullSectorBits, LinkedCells(world->portalAreas[i]));
  EXPECT_EQ(world->portalAreas[1].cullSectorBits, ~uint64_t{0});
  world->RemoveCullSectorRefs(8 + 4);
  world->RemoveCullSectorRefs(63);
  for (int i = 0; i < 2; i++) {
    EXPECT_EQ(world->portalAreas[i].cullSectorBits, LinkedCells(world->portalAreas[i])) << "area " << i;
    EXPECT_FALSE(world->portalAreas[i].cullSectorBits & (uint64_t{1} << (8 + 4))) << "area " << i;
  }
  EXPECT_FALSE(world->portalAreas[1].cullSectorBits & (uint64_t{1} << 63));
}

TEST_F(AreaQuery, FreeingTheWorldEmptiesEveryPoolQuietly) {
  Load(kySlabMap({0, 0}));
  const renderEntity_t e = Box(50, 250);
  world->AddEntityDef(&e);
  const renderLight_t l = Light(150, 100, 0);
  world->AddLightDef(&l);
  renderSystemLocal.FlushPendingUpdates();
  int sectorLinks = 0;
  for (int i = 0; i < world->numCullSectors; i++) sectorLinks += R_CountAreaRefs(world->cullSectors[i].areaLinks);
  EXPECT_EQ(world->ActiveAreaRefs(), 3 + 3 + 3 + sectorLinks);  // area entities, entity, light
  world->FreeWorld();
  EXPECT_EQ(world->ActiveAreaRefs(), 0);
  EXPECT_EQ(world->TotalAreaRefs(), 0);
  EXPECT_EQ(world->ActiveAreaNumRefs(), 0);
  EXPECT_TRUE(env.recorded.warnings.empty());
}

TEST_F(AreaQuery, ReferencesLeftInAnAreaAreWarnedAboutAndFreedWithTheWorld) {
  Load(kySlabMap({0}));
  // A def the world does not own (so FreeAllDefs cannot reach it) linked by hand.
  kyRenderLightLocal stray;
  stray.world = world.get();
  world->LinkLightIntoArea(&stray, &world->portalAreas[1]);
  world.reset();
  EXPECT_EQ(env.recorded.warnings, (std::vector<std::string>{"FreeWorld: unexpected remaining lightRefs"}));
  EXPECT_EQ(stray.areaRefs, nullptr);
  stray.world = nullptr;
}

TEST_F(AreaQuery, TheInteractionTableCoversEveryHandleTheGameCanUpdate) {
  Load(kySlabMap({0}));
  kyInteraction* marker = reinterpret_cast<kyInteraction*>(&marker);
  world->BuildInteractionTable(3, 4, false);
  EXPECT_EQ(env.recorded.printed.substr(env.recorded.printed.rfind("interactionTable")),
            "interactionTable size: 96 bytes\n");
  world->interactionTable[1 * 3 + 2] = marker;  // light 1, entity 2

  // Appending entity handle 3 (past the width) widens the table by 100.
  const renderEntity_t e = Box(10, 20);
  EXPECT_EQ(world->AddEntityDef(&e), 2) << "the two area entities hold 0 and 1";
  EXPECT_EQ(world->interactionTableWidth, 3);
  EXPECT_EQ(world->AddEntityDef(&e), 3);
  EXPECT_EQ(world->interactionTableWidth, 103);
  EXPECT_EQ(world->interactionTable[1 * 103 + 2], marker);
  EXPECT_EQ(env.recorded.warnings,
            (std::vector<std::string>{
                "kyRenderWorldLocal::ResizeInteractionTable: overflowed interactionTableWidth (entities), reallocating"}));

  // An update far past the height grows it once, by as many hundreds as needed.
  const renderLight_t l = Light(50, 10, 0);
  world->UpdateLightDef(250, &l);
  EXPECT_EQ(world->interactionTableHeight, 304);
  EXPECT_EQ(env.recorded.warnings.size(), 2u);
  EXPECT_EQ(world->interactionTable[1 * 103 + 2], marker);
  world->interactionTable[250 * 103 + 102] = marker;  // the last entry is inside the table
  world->interactionTable[1 * 103 + 2] = nullptr;
  world->interactionTable[250 * 103 + 102] = nullptr;
  renderSystemLocal.FlushPendingUpdates();
  world->FreeWorld();
  EXPECT_EQ(world->interactionTable, nullptr);
}

}  // namespace

TEST_F(AreaQuery, AModelsAreaListPlacesTheEntityAndABadAreaNumberIsSkippedWithAWarning) {
  Load(kySlabMap({0, 0}));
  kyRenderModelStatic listed;
  listed.InitEmpty("listed");
  kyList<int32_t> areas;
  for (const int32_t a : {1, 7, -1, 2}) areas.Append(a);
  listed.SetAreaList(areas);
  renderEntity_t e = Box(0, 10);  // the bounds lie in area 0: the list decides
  e.model = &listed;
  const int handle = world->AddEntityDef(&e);
  renderSystemLocal.FlushPendingUpdates();
  EXPECT_EQ(AreasOf(world->EntityDef(handle)->areaRefs), (std::vector<int>{1, 2}));
  ASSERT_EQ(env.recorded.warnings.size(), 2u);
  EXPECT_EQ(env.recorded.warnings[0], "R_AddEntityAreaRefs: entity 3: bad areaNum 7");
  EXPECT_EQ(env.recorded.warnings[1], "R_AddEntityAreaRefs: entity 3: bad areaNum -1");

  // Empty bounds: no references at all.
  renderEntity_t empty = Box(10, 0);
  const int none = world->AddEntityDef(&empty);
  renderSystemLocal.FlushPendingUpdates();
  EXPECT_EQ(world->EntityDef(none)->areaRefs, nullptr);
}

// An area-linked effect volume is referenced by the areas its box reaches, placed anew at each
// push, and gives its references back when it goes.
TEST_F(AreaQuery, AnEffectVolumeIsReferencedWhereItsBoxReachesUntilItIsFreed) {
  Load(kySlabMap({0, 0}));
  const int before = world->ActiveAreaRefs();
  renderEffectParms_t effect = {};
  effect.axis[0][0] = effect.axis[1][1] = effect.axis[2][2] = 1.0f;
  effect.origin[0] = 150;
  effect.origin[1] = effect.origin[2] = 50;
  effect.options[3] = true;
  world->UpdateEffectDef(0, &effect, 0);
  woRenderEffectLocal* def = world->EffectDef(0);
  def->effectBounds = kyBounds(kyVec3(-40, -5, -5), kyVec3(60, 5, 5));
  renderSystemLocal.FlushPendingUpdates();
  EXPECT_EQ(AreasOf(def->areaRefs), (std::vector<int>{1, 2}));
  EXPECT_EQ(world->ActiveAreaRefs(), before + 2);
  effect.origin[0] = 250;
  world->RestartEffectDef(0);  // the stand-in effect has finished: a restart runs it again
  world->UpdateEffectDef(0, &effect, 10);
  renderSystemLocal.FlushPendingUpdates();
  EXPECT_EQ(AreasOf(def->areaRefs), (std::vector<int>{2})) << "placed anew, not added to";
  EXPECT_EQ(world->ActiveAreaRefs(), before + 1);
  world->FreeEffectDef(0);
  renderSystemLocal.FlushPendingUpdates();
  EXPECT_EQ(world->ActiveAreaRefs(), before);
  env.recorded.warnings.clear();
  world->FreeWorld();
  EXPECT_TRUE(env.recorded.warnings.empty());
}

TEST_F(AreaQuery, EachMaskBitFreesItsOwnPartOfAnEntitysDerivedData) {
  Load(kySlabMap({0, 0}));
  const renderEntity_t e = Box(150, 250);
  kyRenderEntityLocal* def = world->EntityDef(world->AddEntityDef(&e));
  renderSystemLocal.FlushPendingUpdates();
  const int refs = world->ActiveAreaRefs();
  auto cacheModels = [&] {
    for (auto& cache : def->dynamicModelCache) {
      delete cache.model;
      cache.model = new kyRenderModelStatic;
    }
  };
  cacheModels();
  // Interactions alone (and decals alone) keep the references and the models.
  for (const int bits : {ENTITY_CHANGE_FREE_INTERACTIONS, ENTITY_CHANGE_FREE_DECALS}) {
    R_FreeEntityDefDerivedData(def, bits);
    EXPECT_EQ(AreasOf(def->areaRefs), (std::vector<int>{1, 2})) << bits;
    EXPECT_EQ(world->ActiveAreaRefs(), refs) << bits;
    EXPECT_NE(def->dynamicModelCache[1].model, nullptr) << bits;
  }
  R_FreeEntityDefDerivedData(def, ENTITY_CHANGE_FREE_MODELS);
  EXPECT_EQ(def->dynamicModelCache[0].model, nullptr);
  EXPECT_EQ(def->dynamicModelCache[1].model, nullptr);
  EXPECT_EQ(world->ActiveAreaRefs(), refs);
  cacheModels();
  R_FreeEntityDefDerivedData(def, ENTITY_CHANGE_PUSH);
  EXPECT_EQ(def->areaRefs, nullptr);
  EXPECT_EQ(world->ActiveAreaRefs(), refs - 2);
  EXPECT_NE(def->dynamicModelCache[0].model, nullptr);
  R_FreeEntityDefDerivedData(def, ENTITY_CHANGE_FREE_MODELS);

  // A skin change frees the interactions only: the entity stays in its areas.
  renderEntity_t skinned = e;
  skinned.auxMaterial = reinterpret_cast<const kyMaterial*>(&skinned);
  world->PushEntityDef(def);
  world->UpdateEntityDef(def->index, &skinned);
  renderSystemLocal.FlushPendingUpdates();
  EXPECT_EQ(AreasOf(def->areaRefs), (std::vector<int>{1, 2}));
}

TEST_F(AreaQuery, RegeneratingTheWorldReferencesEveryDefAgainAndTheAreaEntitiesInTheirOwnArea) {
  world.reset(static_cast<kyRenderWorldLocal*>(renderSystemLocal.AllocRenderWorld()));
  Load(kySlabMap({0, 0}));
  const renderEntity_t e = Box(150, 250);
  const renderEntity_t other = Box(20, 30);
  kyRenderEntityLocal* def = world->EntityDef(world->AddEntityDef(&e));
  kyRenderEntityLocal* keep = world->EntityDef(world->AddEntityDef(&other));
  renderSystemLocal.FlushPendingUpdates();
  // Whatever an area entity's bounds say, it ends in its own area alone.
  world->FreeAreaRefs(world->EntityDef(1)->areaRefs);
  renderSystemLocal.viewCount++;  // a new mark, as a def's area references take one
  // Two boxes of one def under one mark: area 1, which both reach, is referenced once.
  world->PushVolumeThroughAreas(world->EntityDef(1), nullptr, nullptr,
                                kyBox(kyBounds(kyVec3(0, 0, 0), kyVec3(150, 100, 100))), nullptr, 0);
  world->PushVolumeThroughAreas(world->EntityDef(1), nullptr, nullptr,
                                kyBox(kyBounds(kyVec3(120, 0, 0), kyVec3(300, 100, 100))), nullptr, 0);
  ASSERT_EQ(R_CountAreaRefs(world->EntityDef(1)->areaRefs), 3);
  env.recorded.printed.clear();
  R_RegenerateWorld();
  EXPECT_EQ(env.recorded.printed, "Regenerated world, staticAllocCount = 0.\n");
  for (int i = 0; i < 3; i++) EXPECT_EQ(AreasOf(world->EntityDef(i)->areaRefs), (std::vector<int>{i})) << i;
  EXPECT_EQ(AreasOf(def->areaRefs), (std::vector<int>{1, 2}));

  // Only the defs of a model that goes lose their references.
  kyRenderModelStatic going;
  going.InitEmpty("going");
  def->record.model = &going;
  R_FreeEntityDefsUsingModel(&going);
  EXPECT_EQ(def->areaRefs, nullptr);
  EXPECT_EQ(AreasOf(keep->areaRefs), (std::vector<int>{0}));
  def->record.model = &boxModel;
  renderSystemLocal.FreeRenderWorld(world.release());
}
