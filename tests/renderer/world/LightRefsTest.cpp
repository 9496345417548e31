// A light's area references by each of its routes, the errors of a bad frustum surface or area
// number, fog lights enclosing portal pairs, and what releasing a light gives back.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "renderer/Material.h"
#include "renderer/frontend/AreaRefs.h"
#include "renderer/model/RenderModelStatic.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/trisurf/TriSurface.h"
#include "renderer/world/LightDefData.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/renderer/frontend/FrontEndTestEnv.h"
#include "tests/renderer/world/AreaMaps.h"
#include "tests/support/TestMaterial.h"

namespace {

class LightRefs : public kyMapWorldTest {
protected:
  void SetUp() override {
    kyMapWorldTest::SetUp();
    env.env.Use(r_useLightPortalFlow);
    env.env.Use(r_showUpdates);
  }
  kyRenderLightLocal* Light(const kyVec3& origin, float radius, const kyMaterial* material, int flags = LIGHTFLAG_POINT) {
    renderLight_t l = {};
    l.axis[0][0] = l.axis[1][1] = l.axis[2][2] = 1.0f;
    for (int k = 0; k < 3; k++) l.origin[k] = origin[k];
    l.radius[0] = l.radius[1] = l.radius[2] = radius;
    l.flags = static_cast<uint8_t>(flags);
    l.material = material;
    const int handle = world->AddLightDef(&l);
    renderSystemLocal.FlushPendingUpdates();
    return world->LightDef(handle);
  }
  // Released and pushed again, as the pending pass does for a changed light.
  void Repush(kyRenderLightLocal* def) {
    R_FreeLightDefDerivedData(def);
    world->PushLightDef(def);
  }
  std::vector<int> AreasOf(const kyRenderLightLocal* def) {
    std::vector<int> areas;
    for (const areaLink* ref = def->areaRefs; ref; ref = ref->ownerChain) areas.push_back(ref->area->areaNum);
    std::sort(areas.begin(), areas.end());
    return areas;
  }
  kyTestMaterial plain{"lights/plain"};
  struct BoxModel : kyRenderModelStatic {
    BoxModel() { InitEmpty("prelight"); }
  } prelight;
};

}  // namespace

TEST_F(LightRefs, AFrustumSurfaceOfMoreThanFortyPointsIsAnError) {
  Load(kySlabMap({0}));
  kyRenderLightLocal* def = Light(kyVec3(50, 50, 50), 20, &plain);
  for (int points : {41, 40}) {
    triSurface_t* tri = R_AllocStaticTriSurf();
    R_AllocStaticTriSurfVerts(tri, points);
    for (int i = 0; i < points; i++) {
      tri->verts[i] = kyDrawVert{};
      tri->verts[i].position = kyVec3(50, 50, 50);
    }
    tri->numVerts = points;
    tri->bounds = kyBounds(kyVec3(40, 40, 40), kyVec3(60, 60, 60));
    R_FreeLightFrustumGeometry(def);
    def->frustumTris = tri;
    def->record.flags = 0;  // the points of a projected light's surface are pushed with its box
    world->FreeAreaRefs(def->areaRefs);
    EXPECT_EQ(ErrorOf([&] { R_CreateLightRefs(def); }),
              points == 41 ? "R_CreateLightRefs: 41 points in frustumTris!" : "")
        << points;
  }
  EXPECT_EQ(AreasOf(def), (std::vector<int>{0}));
}

TEST_F(LightRefs, NamedAreasAreLinkedInOrderAndANumberOutsideTheWorldIsAnError) {
  Load(kySlabMap({0, 0, 0, 0}));
  ASSERT_EQ(world->NumAreas(), 5);
  kyRenderLightLocal* def = Light(kyVec3(50, 50, 50), 20, &plain);
  def->numAreas = 2;
  def->areas[0] = 3;
  def->areas[1] = 1;
  Repush(def);
  EXPECT_EQ(AreasOf(def), (std::vector<int>{1, 3}));
  for (int bad : {5, -1}) {
    def->areas[1] = bad;
    world->FreeAreaRefs(def->areaRefs);
    EXPECT_EQ(ErrorOf([&] { R_CreateLightRefs(def); }), "R_CreateLightRefs: bad areaNum: " + std::to_string(bad));
  }
  def->numAreas = 0;
  world->FreeAreaRefs(def->areaRefs);
}

TEST_F(LightRefs, TheAreaComesFromTheOriginWhenTheShadowPointIsInSolidSpace) {
  Load(kySlabMap({0}));
  world->areaNodes[0].children[0] = 0;  // beyond x 100 is solid
  renderLight_t l = {};
  l.axis[0][0] = l.axis[1][1] = l.axis[2][2] = 1.0f;
  l.origin[0] = 50, l.origin[1] = l.origin[2] = 50;
  l.radius[0] = l.radius[1] = l.radius[2] = 20;
  l.center[0] = 200;  // the shadow point at x 250
  l.flags = LIGHTFLAG_POINT;
  l.material = &plain;
  kyRenderLightLocal* def = world->LightDef(world->AddLightDef(&l));
  renderSystemLocal.FlushPendingUpdates();
  EXPECT_EQ(world->PointInArea(def->worldLightOrigin), -1);
  EXPECT_EQ(def->areaNum, 0);
}

TEST_F(LightRefs, EachRouteReferencesTheAreasItReaches) {
  // Area 2 lies beyond an "outside" portal from areas 0 and 1.
  Load(kySlabMap({0, PORTAL_OUTSIDE}));
  // A point light spanning areas 0 and 1 is pushed through the area tree as a box.
  const int pushes = c_volumePushes;
  kyRenderLightLocal* point = Light(kyVec3(100, 50, 50), 30, &plain);
  EXPECT_EQ(AreasOf(point), (std::vector<int>{0, 1}));
  EXPECT_EQ(c_volumePushes, pushes + 1);

  // With a prelight model and a shadowing material it flows through portals from its area instead,
  // pushing nothing (portals without "vis" pass the flow unclipped, so it reaches area 2 too).
  point->record.areaShadowModel = &prelight;
  Repush(point);
  EXPECT_EQ(AreasOf(point), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(c_volumePushes, pushes + 1);
  r_useLightPortalFlow.SetBool(false);
  Repush(point);
  EXPECT_EQ(AreasOf(point), (std::vector<int>{0, 1}));
  EXPECT_EQ(c_volumePushes, pushes + 2);
  point->record.areaShadowModel = nullptr;

  // An outside-only light takes the areas joined to its origin; an inside-only one floods its box
  // from its area without crossing the "outside" portal.
  kyRenderLightLocal* sun = Light(kyVec3(50, 50, 50), 10, &plain, LIGHTFLAG_POINT | LIGHTFLAG_OUTSIDE_AREAS_ONLY);
  EXPECT_EQ(AreasOf(sun), (std::vector<int>{0, 1}));
  kyRenderLightLocal* inside = Light(kyVec3(210, 50, 50), 30, &plain, LIGHTFLAG_POINT | LIGHTFLAG_INSIDE_AREAS_ONLY);
  EXPECT_EQ(AreasOf(inside), (std::vector<int>{2}));

  // A projected light is pushed with its frustum surface's box and points.
  renderLight_t l = {};
  l.axis[0][0] = l.axis[1][1] = l.axis[2][2] = 1.0f;
  l.origin[0] = 20, l.origin[1] = l.origin[2] = 50;
  l.projection[LIGHTPROJ_TARGET][0] = 150;
  l.projection[LIGHTPROJ_RIGHT][1] = 20;
  l.projection[LIGHTPROJ_UP][2] = 20;
  l.projection[LIGHTPROJ_START][0] = 5;
  l.projection[LIGHTPROJ_END][0] = 150;
  l.material = &plain;
  kyRenderLightLocal* projected = world->LightDef(world->AddLightDef(&l));
  renderSystemLocal.FlushPendingUpdates();
  EXPECT_EQ(AreasOf(projected), (std::vector<int>{0, 1}));
}

TEST_F(LightRefs, FogLightsEncloseThePortalPairsInsideTheirVolumeOnce) {
  Load(kySlabMap({0, 0}));
  kyTestMaterial fog("lights/fog");
  fog.fogLight = true;
  kyTestMaterial unportalled("lights/unportalled");
  unportalled.fogLight = true;
  unportalled.materialFlags = MF_NOPORTALFOG;
  const int refsBefore = world->ActiveAreaRefs();

  // The box around the first portal (x 100, y and z 0 to 100) holds every point of it.
  kyRenderLightLocal* first = Light(kyVec3(100, 50, 50), 60, &fog);
  EXPECT_EQ(world->doublePortals[0].fogLight, first);
  EXPECT_EQ(world->doublePortals[1].fogLight, nullptr) << "the second portal lies outside the box";
  EXPECT_EQ(first->fogPortals, &world->doublePortals[0]);
  EXPECT_EQ(first->fogPortals->fogNext, nullptr) << "each pair once, though both its areas reference the light";

  // A second fog light keeps its hands off the claimed pair; one without portal fog takes none.
  kyRenderLightLocal* second = Light(kyVec3(100, 50, 50), 70, &fog);
  EXPECT_EQ(world->doublePortals[0].fogLight, first);
  EXPECT_EQ(second->fogPortals, nullptr);
  kyRenderLightLocal* none = Light(kyVec3(200, 50, 50), 60, &unportalled);
  EXPECT_EQ(world->doublePortals[1].fogLight, nullptr);
  EXPECT_EQ(none->fogPortals, nullptr);

  // Released, the pair is free for the next fog light; released again (as the def's destructor
  // does after the pending pass), the first light leaves the second's claim alone. Every reference
  // goes back to the pool.
  R_FreeLightDefDerivedData(first);
  EXPECT_EQ(world->doublePortals[0].fogLight, nullptr);
  Repush(second);
  EXPECT_EQ(world->doublePortals[0].fogLight, second);
  R_FreeLightDefDerivedData(first);
  EXPECT_EQ(world->doublePortals[0].fogLight, second);
  world->FreeLightDef(first->index);
  world->FreeLightDef(second->index);
  world->FreeLightDef(none->index);
  renderSystemLocal.FlushPendingUpdates();
  EXPECT_EQ(world->ActiveAreaRefs(), refsBefore);
}
