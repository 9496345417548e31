// The flows that serve lights, boxes and shadow frustums, on generated maps: which areas each
// reaches, that portal states do not stop them, that each area is linked once, and that loops
// and long chains of portals stay cheap.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "corelib/Lib.h"
#include "corelib/geometry/Box.h"
#include "corelib/geometry/Frustum.h"
#include "renderer/Image.h"
#include "renderer/Material.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/renderer/frontend/FrontEndTestEnv.h"
#include "tests/renderer/world/AreaMaps.h"

namespace {

class LightFlow : public kyMapWorldTest {
protected:
  // A point light of the given radius in its area, with no references yet.
  kyRenderLightLocal* Light(float x, float y, float radius) {
    renderLight_t l = {};
    l.axis[0][0] = l.axis[1][1] = l.axis[2][2] = 1.0f;
    l.origin[0] = x;
    l.origin[1] = y;
    l.origin[2] = 50;
    l.radius[0] = l.radius[1] = l.radius[2] = radius;
    l.flags = LIGHTFLAG_POINT;
    const int handle = world->AddLightDef(&l);
    renderSystemLocal.FlushPendingUpdates();
    kyRenderLightLocal* def = world->LightDef(handle);
    world->FreeAreaRefs(def->areaRefs);
    return def;
  }
  static std::set<int> Areas(const areaLink* chain) {
    std::set<int> areas;
    for (; chain; chain = chain->ownerChain) areas.insert(chain->area->areaNum);
    return areas;
  }
};

TEST_F(LightFlow, ALightReachesWhatItsFrustumSeesThroughPortalsWhateverTheirState) {
  Load(kySlabMap({PORTAL_VIS, PORTAL_VIS}));
  world->SetPortalState(1, PS_BLOCK_ALL);
  kyRenderLightLocal* wide = Light(50, 50, 300);
  EXPECT_EQ(wide->areaNum, 0);
  world->LightPortalFlow(wide);
  EXPECT_EQ(Areas(wide->areaRefs), (std::set<int>{0, 1, 2}));
  // Its frustum ends at x 170: the winding of the portal at 200 is clipped away.
  kyRenderLightLocal* small = Light(50, 50, 120);
  world->LightPortalFlow(small);
  EXPECT_EQ(Areas(small->areaRefs), (std::set<int>{0, 1}));
  EXPECT_EQ(R_CountAreaRefs(small->areaRefs), 2);
}

TEST_F(LightFlow, APrunedFlowLinksWhatTheFullWalkLinksAndEntersEachAreaBoundedTimes) {
  // Vis portals on every third join, the rest pass the planes on unclipped.
  const auto flags = [](int a, int b) { return (a + b) % 3 == 0 ? PORTAL_VIS : 0; };
  Load(kyGridMap(3, 3, flags));
  // From a corner every path away from the light is a path of the walk.
  kyRenderLightLocal* light = Light(50, 50, 400);
  world->pruneFlows = false;
  world->LightPortalFlow(light);
  const std::set<int> full = Areas(light->areaRefs);
  const int fullEntries = world->flowEntries;
  world->FreeAreaRefs(light->areaRefs);
  world->pruneFlows = true;
  world->LightPortalFlow(light);
  EXPECT_EQ(Areas(light->areaRefs), full);
  EXPECT_EQ(R_CountAreaRefs(light->areaRefs), static_cast<int>(full.size())) << "one reference an area";
  EXPECT_LE(world->flowEntries, fullEntries);

  // Without "vis" nothing clips: the full walk follows every path away from the corner.
  Load(kyGridMap(10, 10, [](int, int) { return 0; }));
  kyRenderLightLocal* big = Light(50, 50, 2000);
  world->pruneFlows = false;
  world->LightPortalFlow(big);
  EXPECT_GT(world->flowEntries, 100000);
  world->FreeAreaRefs(big->areaRefs);
  world->pruneFlows = true;
  world->LightPortalFlow(big);
  EXPECT_EQ(R_CountAreaRefs(big->areaRefs), 100);
  EXPECT_EQ(world->flowEntries, 100);
}

TEST_F(LightFlow, ALongCorridorFlowsWithoutDeepRecursion) {
  Load(kySlabMap(std::vector<int>(4999, 0), 10.0f));
  kyRenderLightLocal* light = Light(5, 50, 60000);
  world->LightPortalFlow(light);
  EXPECT_EQ(R_CountAreaRefs(light->areaRefs), 5000);
}

TEST_F(LightFlow, ABoxFloodCrossesPortalsByTheirFlagsAndLinksEachAreaOnce) {
  // Areas 0 - 1 without "vis", 1 - 2 "vis" at x 200, 2 - 3 "outside".
  Load(kySlabMap({0, PORTAL_VIS, PORTAL_OUTSIDE}));
  const renderEntity_t* area0 = world->GetRenderEntity(0);
  ASSERT_NE(area0, nullptr);
  kyRenderEntityLocal* def = world->EntityDef(0);
  world->FreeAreaRefs(def->areaRefs);
  const struct {
    kyBounds box;
    int start;  // the area of the box's centre
    std::set<int> areas;
  } cases[] = {
      {kyBounds(kyVec3(40, 40, 40), kyVec3(60, 60, 60)), 0, {0, 1}},        // the plain portal whatever the box
      {kyBounds(kyVec3(40, 40, 40), kyVec3(199.95f, 60, 60)), 1, {0, 1}},   // short of the vis portal
      {kyBounds(kyVec3(40, 40, 40), kyVec3(200, 60, 60)), 1, {0, 1, 2}},    // touching it
      {kyBounds(kyVec3(240, 40, 40), kyVec3(260, 60, 60)), 2, {2}},         // from the far side
      {kyBounds(kyVec3(40, 40, 40), kyVec3(390, 60, 60)), 2, {0, 1, 2}},    // never through "outside"
  };
  for (const auto& c : cases) {
    EXPECT_EQ(world->AddRefsByBoxFlood(kyBox(c.box), def, nullptr), c.start);
    EXPECT_EQ(Areas(def->areaRefs), c.areas);
    world->FreeAreaRefs(def->areaRefs);
  }

  // A ring of four areas: two paths reach the far corner, which is still linked once.
  Load(kyGridMap(2, 2, [](int, int) { return 0; }));
  kyRenderLightLocal* light = Light(50, 50, 10);
  EXPECT_EQ(world->AddRefsByBoxFlood(kyBox(kyBounds(kyVec3(40, 40, 40), kyVec3(60, 60, 60))), nullptr, light), 0);
  EXPECT_EQ(R_CountAreaRefs(light->areaRefs), 4);
  EXPECT_EQ(Areas(light->areaRefs), (std::set<int>{0, 1, 2, 3}));
}

TEST_F(LightFlow, AFrustumPassesOnlyPortalsItReachesAcross) {
  Load(kySlabMap({PORTAL_VIS, PORTAL_VIS}));
  kyFrustum frustum;
  frustum.origin = kyVec3(50, 50, 50);
  frustum.axis = mat3_identity;
  frustum.dNear = 1;
  frustum.dFar = 200;
  frustum.dLeft = frustum.dUp = 200;
  frustum.invFar = 1.0f / 200;
  EXPECT_EQ(world->FindFrustumAreas(frustum, nullptr), nullptr);

  const auto areasFrom = [&](const kyFrustum& f) {
    areaNumRef_t* start = world->NewAreaNumRef(0, nullptr);
    areaNumRef_t* list = world->FindFrustumAreas(f, start);
    std::vector<int> areas;
    for (const areaNumRef_t* n = list; n; n = n->next) areas.push_back(n->areaNum);
    world->FreeAreaNumRefs(list);
    return areas;
  };
  // From x 50 to 250: through the portal at 100 and the one at 200.
  EXPECT_EQ(areasFrom(frustum), (std::vector<int>{2, 1, 0}));
  // Ending at x 90: wholly on one side of the portal plane at 100.
  frustum.dFar = frustum.dLeft = frustum.dUp = 40;
  frustum.invFar = 1.0f / 40;
  EXPECT_EQ(areasFrom(frustum), (std::vector<int>{0}));
  EXPECT_EQ(world->ActiveAreaNumRefs(), 0);
  areaNumRef_t* kept = world->FindFrustumAreas(frustum, world->NewAreaNumRef(0, nullptr));
  (void)kept;  // left with the world, whose pool goes with it
  world->FreeWorld();
  EXPECT_EQ(world->ActiveAreaNumRefs(), 0);
}

}  // namespace
