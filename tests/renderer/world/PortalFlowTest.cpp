// The view's flow through portals, through a small hand-built view: what it gathers through open,
// closed and fading portals, the screen rectangles, and that pruning a grid of unclipped portals
// changes nothing it gathers.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <new>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "corelib/Lib.h"
#include "corelib/geometry/Winding.h"
#include "corelib/math/Random.h"
#include "corelib/sys/Thread.h"
#include "effects/DeclEffect.h"
#include "framework/decls/types/DeclAmbientCubeMap.h"
#include "renderer/Image.h"
#include "renderer/Material.h"
#include "renderer/ModelManager.h"
#include "renderer/backend/DebugTools.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/frontend/EntitySurfaces.h"
#include "renderer/frontend/FrameMemory.h"
#include "renderer/frontend/FrontEndCVars.h"
#include "renderer/frontend/RenderMatrix.h"
#include "renderer/frontend/ViewDef.h"
#include "renderer/model/RenderModelStatic.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/renderer/frontend/FrontEndTestEnv.h"
#include "tests/renderer/world/AreaMaps.h"
#include "tests/support/RecordingEffectManager.h"

extern kyCVar r_debugEntityRefs;

namespace {

// The fading portals' surfaces take vertex-cache entries when the map loads; no GL here.
class HeaderCache : public kyVertexCache {
public:
  void AllocTagged(const void*, int, vertCache_t** handle, const char*, int, bool, int) override {
    blocks.emplace_back(new vertCache_t());
    *handle = blocks.back().get();
  }
  void UnbindVertex() override {}
  void Rewrite(const void*, int size, vertCache_t*) override { rewritten += size; }
  std::vector<std::unique_ptr<vertCache_t>> blocks;
  int rewritten = 0;
};

class PortalFlow : public kyMapWorldTest {
protected:
  // A model that lists no areas of its own.
  struct BoxModel : kyRenderModelStatic {
    BoxModel() { InitEmpty("box"); }
  } boxModel;
  void SetUp() override {
    kyMapWorldTest::SetUp();
    if (!frameData) {
      R_InitFrameData();
      ownFrameData = true;
    }
    R_SetCurrentView(&view);
    savedCache = vertexCache;
    vertexCache = &cache;
  }
  void TearDown() override {
    R_SetCurrentView(nullptr);
    kyMapWorldTest::TearDown();
    vertexCache = savedCache;
    if (ownFrameData) R_ShutdownFrameData();
  }
  // One entity and one small light at the centre of each slab of width `spacing`.
  void Populate(int numAreas, float spacing) {
    for (int a = 0; a < numAreas; a++) {
      const float x = a * spacing + spacing * 0.5f;
      renderEntity_t e = {};
      e.model = &boxModel;
      e.axis[0][0] = e.axis[1][1] = e.axis[2][2] = 1.0f;
      e.origin[0] = x;
      e.origin[1] = e.origin[2] = 50;
      const float b[2][3] = {{-5, -5, -5}, {5, 5, 5}};
      memcpy(e.bounds, b, sizeof(b));
      entities.push_back(world->AddEntityDef(&e));
      renderLight_t l = {};
      l.axis[0][0] = l.axis[1][1] = l.axis[2][2] = 1.0f;
      l.origin[0] = x;
      l.origin[1] = l.origin[2] = 50;
      l.radius[0] = l.radius[1] = l.radius[2] = 10;
      l.flags = LIGHTFLAG_POINT;
      lights.push_back(world->AddLightDef(&l));
    }
    renderSystemLocal.FlushPendingUpdates();
  }
  // A view from the point along +x, 90 degrees each way, on a 480 x 480 viewport.
  void Aim(const kyVec3& origin) { Aim(origin, kyMat3(kyVec3(1, 0, 0), kyVec3(0, 1, 0), kyVec3(0, 0, 1))); }
  // The same along the axis's forward, left and up rows.
  void Aim(const kyVec3& origin, const kyMat3& axis) {
    renderSystemLocal.viewCount++;  // a new view, as R_RenderMainView counts one
    view.~viewDef_t();
    new (&view) viewDef_t();
    view.renderView.fovX = view.renderView.fovY = 90.0f;
    view.renderWorld = world.get();
    view.viewOrigin = view.initialViewAreaOrigin = origin;
    R_BuildViewMatrix(axis, origin, view.worldEntity.modelViewMatrix);
    R_MakePerspectiveMatrix(-1, 1, -1, 1, 1, 100000, view.projectionMatrix);
    const float r = std::sqrt(0.5f);
    const kyVec3 &f = axis[0], &l = axis[1], &u = axis[2];
    const kyVec3 normals[5] = {-((f - l) * r), -((f + l) * r), -((f - u) * r), -((f + u) * r), -f};
    for (int i = 0; i < 5; i++) {
      view.frustum[i].SetNormal(normals[i]);
      view.frustum[i].FitThroughPoint(i == 4 ? origin + f : origin);
    }
    view.numFrustumPlanes = 5;
    view.viewport = kyScreenRect{0, 0, 480, 480, 0.0f, 1.0f};
    view.scissor = view.viewport;
  }
  std::set<int> Entities() const {
    std::set<int> seen;
    for (const viewEntity_t* v = view.viewEntitys; v; v = v->next) seen.insert(v->entityDef->index);
    return seen;
  }
  std::set<int> Lights() const {
    std::set<int> seen;
    for (const viewLight_t* v = view.viewLights; v; v = v->next) seen.insert(v->lightDef->index);
    return seen;
  }
  const viewEntity_t* ViewEntity(int handle) const {
    for (const viewEntity_t* v = view.viewEntitys; v; v = v->next) {
      if (v->entityDef->index == handle) return v;
    }
    return nullptr;
  }
  // A random view in the box: from a point inside it, in any direction, tilted up to 35 degrees.
  void AimAtRandom(kyRandom& random, const kyVec3& size) {
    const kyVec3 origin(random.NextFloat() * size.x, random.NextFloat() * size.y,
                        5 + random.NextFloat() * (size.z - 10));
    const float yaw = random.NextFloat() * 2.0f * kyMath::PI, pitch = random.NextSignedFloat() * 0.6f;
    const kyVec3 f(std::cos(pitch) * std::cos(yaw), std::cos(pitch) * std::sin(yaw), std::sin(pitch));
    const kyVec3 l(-std::sin(yaw), std::cos(yaw), 0);
    Aim(origin, kyMat3(f, l, f.Cross(l)));
  }
  static bool Inside(const kyScreenRect& inner, const kyScreenRect& outer) {
    return inner.x1 >= outer.x1 && inner.y1 >= outer.y1 && inner.x2 <= outer.x2 && inner.y2 <= outer.y2;
  }

  viewDef_t view = {};
  std::vector<int> entities, lights;
  bool ownFrameData = false;
  HeaderCache cache;
  kyVertexCache* savedCache = nullptr;
};

TEST_F(PortalFlow, OpenPortalsNarrowTheRectangleAndAClosedOneHidesWhatIsBehindIt) {
  Load(kySlabMap({PORTAL_VIS, PORTAL_VIS}));
  Populate(3, 100);
  Aim(kyVec3(10, 50, 50));
  world->GatherViewRefs();
  EXPECT_EQ(view.areaNum, 0);
  EXPECT_EQ(Entities(), (std::set<int>{0, 1, 2, entities[0], entities[1], entities[2]}));
  EXPECT_EQ(Lights(), (std::set<int>{lights[0], lights[1], lights[2]}));
  // Seen through both portals: the far entity's rectangle lies within the first portal's.
  const kyScreenRect through1 = world->areaScreenRect[1];
  const kyScreenRect through2 = world->areaScreenRect[2];
  EXPECT_TRUE(Inside(through2, through1));
  EXPECT_LT(through1.x2 - through1.x1, 480);
  EXPECT_LT(through2.x2 - through2.x1, through1.x2 - through1.x1);
  EXPECT_TRUE(Inside(ViewEntity(entities[2])->scissorRect, through2));
  // The first portal at 90 units subtends 50 / 90 of the half screen either side.
  EXPECT_NEAR(through1.x1, 240 - 240 * 50.0f / 90.0f - 1, 2.0f);
  for (int a = 0; a < 3; a++) EXPECT_EQ(view.connectedAreas[a], 1);

  world->SetPortalState(2, PS_BLOCK_VIEW);
  Aim(kyVec3(10, 50, 50));
  world->GatherViewRefs();
  EXPECT_EQ(Entities(), (std::set<int>{0, 1, entities[0], entities[1]}));
  EXPECT_EQ(Lights(), (std::set<int>{lights[0], lights[1]}));
  EXPECT_EQ(view.connectedAreas[1], 1);
  EXPECT_EQ(view.connectedAreas[2], 0);
  // Bits 1 and 2 alone do not stop the view.
  world->SetPortalState(2, PS_BLOCK_LOCATION | PS_BLOCK_AIR);
  Aim(kyVec3(10, 50, 50));
  world->GatherViewRefs();
  EXPECT_EQ(Entities().count(entities[2]), 1u);
}

// A light that leaves the far area, and one added there after it went, are gathered with the area
// each time the view reaches it.
TEST_F(PortalFlow, ALightThatLeavesAnAreaAndComesBackIsGatheredAgain) {
  Load(kySlabMap({PORTAL_VIS, PORTAL_VIS}));
  renderLight_t l = {};
  l.axis[0][0] = l.axis[1][1] = l.axis[2][2] = 1.0f;
  l.origin[0] = 250;  // area 2 alone
  l.origin[1] = l.origin[2] = 50;
  l.radius[0] = l.radius[1] = l.radius[2] = 10;
  l.flags = LIGHTFLAG_POINT;
  auto gather = [&] {
    renderSystemLocal.FlushPendingUpdates();
    Aim(kyVec3(10, 50, 50));
    world->GatherViewRefs();
    return Lights();
  };
  const int light = world->AddLightDef(&l);
  EXPECT_EQ(gather(), (std::set<int>{light}));
  l.origin[0] = 50;  // area 0 alone
  world->UpdateLightDef(light, &l);
  EXPECT_EQ(gather(), (std::set<int>{light}));
  EXPECT_EQ(gather(), (std::set<int>{light}));
  l.origin[0] = 250;
  world->UpdateLightDef(light, &l);
  EXPECT_EQ(gather(), (std::set<int>{light})) << "back in area 2";
  world->FreeLightDef(light);
  EXPECT_EQ(gather(), (std::set<int>{}));
  const int added = world->AddLightDef(&l);
  EXPECT_EQ(gather(), (std::set<int>{added}));
}

TEST_F(PortalFlow, APortalItsOcclusionTestFindsHiddenIsCulled) {
  Load(kySlabMap({PORTAL_VIS, PORTAL_VIS}));
  Populate(3, 100);
  renderOcclusionTestParms_t test = {};
  world->doublePortals[1].occlusionTestHandle = world->AddOcclusionTestDef(&test);
  Aim(kyVec3(10, 50, 50));
  world->GatherViewRefs();
  EXPECT_EQ(Entities().count(entities[1]), 1u);
  EXPECT_EQ(Entities().count(entities[2]), 0u) << "no visible sample behind the second portal";
  world->UpdateOcclusionTests();
  Aim(kyVec3(10, 50, 50));
  world->GatherViewRefs();
  EXPECT_EQ(Entities().count(entities[2]), 1u);
}

TEST_F(PortalFlow, AnEntityBeyondItsVisibleDistanceIsNotGathered) {
  env.env.Use(r_useMaxVisDist);
  env.env.Use(r_visDistMult);
  env.env.Use(r_visDistOfs);
  Load(kySlabMap({PORTAL_VIS, PORTAL_VIS}));
  Populate(3, 100);
  renderEntity_t far = *world->GetRenderEntity(entities[2]);
  far.maxVisibleDistance = 100;  // the view is 240 units away
  const int handle = world->AddEntityDef(&far);
  renderSystemLocal.FlushPendingUpdates();
  for (const char* use : {"1", "0"}) {
    r_useMaxVisDist.SetString(use);
    Aim(kyVec3(10, 50, 50));
    world->GatherViewRefs();
    EXPECT_EQ(Entities().count(handle), use[0] == '0' ? 1u : 0u) << "r_useMaxVisDist " << use;
    EXPECT_EQ(Entities().count(entities[2]), 1u) << "its neighbour without a limit";
  }
}

// The view's bounds hold back an entity whose placed box lies outside them, and only while the
// view has bounds.
TEST_F(PortalFlow, AnEntityOutsideTheViewsBoundsIsNotGathered) {
  Load(kySlabMap({PORTAL_VIS, PORTAL_VIS}));
  Populate(3, 100);
  for (const bool bounded : {true, false}) {
    Aim(kyVec3(10, 50, 50));
    if (bounded) view.viewBounds = kyBounds(kyVec3(0, 0, 0), kyVec3(146, 100, 100));  // to just inside the middle box
    world->GatherViewRefs();
    EXPECT_EQ(Entities().count(entities[1]), 1u) << "bounded " << bounded;
    EXPECT_EQ(Entities().count(entities[2]), bounded ? 0u : 1u) << "bounded " << bounded;
  }
}

TEST_F(PortalFlow, WithoutPortalsEveryAreaIsSeenThroughTheViewsScissor) {
  Load(kySlabMap({PORTAL_VIS, PORTAL_VIS}));
  Populate(3, 100);
  world->SetPortalState(1, PS_BLOCK_ALL);
  r_usePortals.SetBool(false);
  Aim(kyVec3(10, 50, 50));
  world->GatherViewRefs();
  r_usePortals.SetBool(true);
  EXPECT_EQ(view.areaNum, -1);
  EXPECT_EQ(Entities().size(), 6u);
  for (int a = 0; a < 3; a++) {
    EXPECT_EQ(view.connectedAreas[a], 1);
    EXPECT_EQ(world->areaScreenRect[a].x2, 480);
  }
  const kyScreenRect& far = ViewEntity(entities[2])->scissorRect;
  EXPECT_EQ(far.x1, 0);
  EXPECT_EQ(far.x2, 480);
}

// r_singleEntity gathers that entity alone; r_debugEntityRefs outlines the entities of the areas
// it names (every area entered, the view's area, one area) and no others.
TEST_F(PortalFlow, OneEntityAloneOrTheOutlinesOfTheEntitiesOfTheChosenAreas) {
  env.env.Use(r_debugEntityRefs);
  Load(kySlabMap({PORTAL_VIS, PORTAL_VIS}));
  Populate(3, 100);
  r_singleEntity.SetInteger(entities[2]);
  Aim(kyVec3(10, 50, 50));
  world->GatherViewRefs();
  r_singleEntity.SetInteger(-1);
  EXPECT_EQ(Entities(), (std::set<int>{entities[2]}));
  EXPECT_EQ(Lights().size(), 3u);

  auto outlined = [&](int areas) {
    r_debugEntityRefs.SetInteger(areas);
    R_ClearDebugLines(0);
    Aim(kyVec3(10, 50, 50));
    world->GatherViewRefs();
    r_debugEntityRefs.SetInteger(-1);
    EXPECT_EQ(Entities().size(), 6u) << areas;
    return rb_numDebugLines;
  };
  // Each area references its own entity and the one at its centre: two boxes of 12 edges.
  EXPECT_EQ(outlined(-1), 0);
  EXPECT_EQ(outlined(-3), 2 * 12);
  EXPECT_EQ(outlined(1), 2 * 12);
  EXPECT_EQ(outlined(-2), 3 * 2 * 12);
}

TEST_F(PortalFlow, AFadingPortalFadesWithDistanceAndASecondTestGivesTheSameAnswer) {
  // Area 0 runs to x 300; the portal there fades over 200 units. From (300 - a, 0, 0) its corner
  // is a away and its centre sqrt(a * a + 5000).
  Load(kySlabMap({PORTAL_VIS}, 300.0f, 0, {200}));
  ASSERT_NE(world->portalFades, nullptr);
  const areaPortal_t* portal = world->doublePortals[0].portals[0];
  const struct {
    float centreDistance;
    float cornerDistance;  // 0: straight ahead of the centre
    bool culled;
    float fade;
    bool target;
  } cases[] = {
      {190, 176.3f, false, 0.8f, true},  // partly faded, passed
      {210, 197.7f, false, 1.0f, true},  // fully faded but a point is near: drawn opaque, passed
      {250, 0, true, 1.0f, true},        // every point beyond the fade distance
      {150, 0, false, 0.0f, false},      // near: no fade at all
  };
  for (const auto& c : cases) {
    const kyVec3 origin = c.cornerDistance > 0 ? kyVec3(300 - c.cornerDistance, 0.01f, 0.01f)
                                               : kyVec3(300 - c.centreDistance, 50, 50);
    Aim(origin);
    world->GatherViewRefs();
    const portalFadeState_t& fade = world->portalFades[0];
    EXPECT_EQ(fade.frameStamp, renderSystemLocal.viewCount) << c.centreDistance;
    EXPECT_NEAR(fade.fade, c.fade, 0.01f) << c.centreDistance;
    EXPECT_EQ(fade.targetPortal, c.target ? 0 : -1) << c.centreDistance;
    EXPECT_EQ(Entities().count(1), c.culled ? 0u : 1u) << c.centreDistance;
    EXPECT_EQ(world->PortalDistanceCulled(portal), c.culled) << "again in the same view, " << c.centreDistance;
    EXPECT_NEAR(fade.fade, c.fade, 0.01f);
    // Drawn opaque into the culled surface, else with its fade as alpha into the faded one.
    world->AddPortalSurfaces();
    const triSurface_t* culled = world->culledPortalSurface->geometry;
    const triSurface_t* faded = world->fadedPortalSurface->geometry;
    const triSurface_t* drawn = c.fade > 0.99f ? culled : faded;
    const triSurface_t* other = c.fade > 0.99f ? faded : culled;
    EXPECT_EQ(other->numVerts, 0) << c.centreDistance;
    EXPECT_EQ(drawn->numVerts, c.target ? 4 : 0) << c.centreDistance;
    if (c.target) {
      EXPECT_EQ(drawn->numIndexes, 12) << "both faces of two triangles";
      EXPECT_NEAR(drawn->verts[0].color[3], c.fade * 255.0f, 3.0f) << c.centreDistance;
      EXPECT_EQ(drawn->verts[0].color[0], 255) << "the portal's colour";
    }
  }
}

TEST_F(PortalFlow, APortalWhollyInItsFogLightsFogIsCulled) {
  // The portal at x 600; without a fog material the fog hides what lies 500 units away.
  Load(kySlabMap({PORTAL_VIS}, 600.0f));
  kyRenderLightLocal fog;
  world->doublePortals[0].fogLight = &fog;
  const struct {
    float x;
    bool culled;
  } cases[] = {{50, true}, {150, false}};
  for (const auto& c : cases) {
    Aim(kyVec3(c.x, 50, 50));
    world->GatherViewRefs();
    EXPECT_EQ(world->PortalFogCulled(world->doublePortals[0].portals[0]), c.culled) << c.x;
    EXPECT_EQ(Entities().count(1), c.culled ? 0u : 1u) << "the far area's entity, from " << c.x;
  }
  world->doublePortals[0].fogLight = nullptr;
}

// A forced distance cull hides a portal no point of which is nearer than the forced factor times
// its area (at 90 degrees); a portal with no fade, fog or occlusion test is culled by nothing else.
TEST_F(PortalFlow, AForcedDistanceCullHidesAPortalWithEveryPointBeyondItsLimit) {
  Load(kySlabMap({PORTAL_VIS}, 600.0f));
  const float area = world->doublePortals[0].portals[0]->w->GetArea();
  ASSERT_GT(area, 0.0f);
  const struct {
    float limit;  // 0: not forced
    bool culled;
  } cases[] = {{0, false}, {500, true}, {1000, false}};
  for (const auto& c : cases) {
    r_forceDistancePortalCull.SetFloat(c.limit / area);
    Aim(kyVec3(50, 50, 50));  // 550 units or more from every point of the portal
    world->GatherViewRefs();
    EXPECT_EQ(Entities().count(1), c.culled ? 0u : 1u) << "the far area's entity, limit " << c.limit;
  }
  r_forceDistancePortalCull.SetFloat(0);
}

TEST_F(PortalFlow, AWindingGivesAtMostTwentyEdgePlanesThroughTheOrigin) {
  kyGrowingWinding w;
  for (int i = 0; i < 24; i++) {
    const float a = i * 2.0f * kyMath::PI / 24;
    w.AddPoint(kyVec3(100, 50 * std::cos(a), 50 * std::sin(a)));
  }
  kyPlane planes[21];
  const kyVec3 origin(0, 0, 0);
  ASSERT_EQ(R_PortalEdgePlanes(w, origin, planes), 20);
  for (int i = 0; i < 20; i++) {
    EXPECT_NEAR(planes[i].Distance(origin), 0.0f, 1e-3f);
    // Outward: the winding's centre is behind every edge plane.
    EXPECT_LT(planes[i].Distance(kyVec3(100, 0, 0)), 0.0f) << i;
  }
}

TEST_F(PortalFlow, PruningAGridOfUnclippedPortalsGathersWhatTheFullWalkGathers) {
  Load(kyGridMap(3, 3, [](int, int) { return 0; }));
  Aim(kyVec3(50, 50, 50));
  world->pruneFlows = false;
  world->GatherViewRefs();
  const std::set<int> full = Entities();
  std::vector<kyScreenRect> fullRects(world->areaScreenRect, world->areaScreenRect + 9);
  const int fullEntries = world->flowEntries;
  world->pruneFlows = true;
  Aim(kyVec3(50, 50, 50));
  world->GatherViewRefs();
  EXPECT_EQ(Entities(), full);
  for (int a = 0; a < 9; a++) {
    EXPECT_EQ(world->areaScreenRect[a].x1, fullRects[a].x1) << a;
    EXPECT_EQ(world->areaScreenRect[a].x2, fullRects[a].x2) << a;
  }
  EXPECT_LT(world->flowEntries, fullEntries);

  Load(kyGridMap(10, 10, [](int, int) { return 0; }));
  Aim(kyVec3(50, 50, 50));
  world->GatherViewRefs();
  EXPECT_FALSE(Entities().empty());
  EXPECT_LE(world->flowEntries, 100) << "each area entered once: nothing clips";
}

// On a grid of "vis" portals an area is seen along many paths of portals; the pruned flow flows it
// once per portal it is seen through, with the hull of what each path sees of that portal, so it
// gathers at least what the full walk does and every rectangle covers the full walk's. Standing on
// a portal's plane the origin passes that portal both ways, a loop: the full walk runs then.
TEST_F(PortalFlow, PathsThroughOnePortalAreMergedIntoOneFlowOfTheirHull) {
  struct Case {
    kyVec3 origin;
    bool loop;
  };
  for (const Case& c : {Case{kyVec3(50, 50, 50), false}, Case{kyVec3(30, 240, 40), false},
                        Case{kyVec3(100, 50, 50), true}}) {
    SCOPED_TRACE(c.origin.ToString());
    Load(kyGridMap(8, 8, [](int, int) { return PORTAL_VIS; }));
    Aim(c.origin);
    world->pruneFlows = false;
    world->GatherViewRefs();
    const std::set<int> full = Entities();
    const std::vector<kyScreenRect> fullRects(world->areaScreenRect, world->areaScreenRect + 64);
    const int fullEntries = world->flowEntries;
    world->pruneFlows = true;
    Aim(c.origin);
    world->GatherViewRefs();
    const std::set<int> merged = Entities();
    EXPECT_GT(full.size(), 10u);
    for (int e : full) EXPECT_TRUE(merged.count(e)) << "entity " << e;
    for (int a = 0; a < 64; a++) {
      if (!fullRects[a].IsEmpty()) {
        EXPECT_TRUE(Inside(fullRects[a], world->areaScreenRect[a])) << "area " << a;
      }
    }
    if (c.loop) {
      EXPECT_EQ(merged, full);
    } else {
      EXPECT_LE(world->flowEntries, 2 * 64) << "once per portal an area is seen through";
      EXPECT_LT(world->flowEntries, fullEntries);
    }
  }
}

// The merged flow sees the same through every portal with its parts clipped in lanes straight to
// the screen as clipped one plane at a time: the same areas entered, rectangles and entities, from
// inside the grid, looking along it and from a corner of four areas.
TEST_F(PortalFlow, TheMergedFlowSeesTheSameWithItsPartsClippedInLanes) {
  if (!R_UsePortalLanesAVX2(true)) GTEST_SKIP() << "no AVX2 here";
  for (const kyVec3& origin : {kyVec3(50, 50, 50), kyVec3(30, 240, 40), kyVec3(200, 200, 70)}) {
    SCOPED_TRACE(origin.ToString());
    Load(kyGridMap(8, 8, [](int, int) { return PORTAL_VIS; }));
    std::set<int> entities[2];
    std::vector<kyScreenRect> rects[2];
    int entries[2];
    for (int lanes = 0; lanes < 2; lanes++) {
      R_UsePortalLanesAVX2(lanes == 1);
      Aim(origin);
      world->GatherViewRefs();
      entities[lanes] = Entities();
      rects[lanes].assign(world->areaScreenRect, world->areaScreenRect + 64);
      entries[lanes] = world->flowEntries;
    }
    R_UsePortalLanesAVX2(true);
    EXPECT_GT(entities[0].size(), 10u);
    EXPECT_EQ(entities[1], entities[0]);
    EXPECT_EQ(entries[1], entries[0]);
    EXPECT_EQ(0, std::memcmp(rects[1].data(), rects[0].data(), 64 * sizeof(kyScreenRect)));
  }
}

// The connected-area bytes are those of a search over every portal open for view, whatever the
// origin can pass: areas joined to the view's area only through portals behind the origin are
// connected too. The maps are loaded into one world, each with the last one's count of areas, so a
// flow still reading the last map's portals would show here.
TEST_F(PortalFlow, TheConnectedAreasAreThoseEveryPortalOpenForViewReaches) {
  kyRandom random(37);
  int beyondTheReach = 0;
  for (int m = 0; m < 4; m++) {
    SCOPED_TRACE(m);
    Load(kyGridMap(6, 6, [m](int a, int b) { return (a + b + m) % 3 ? PORTAL_VIS : 0; }));
    for (int v = 0; v < 20; v++) {
      for (int p = 1; p <= world->numInterAreaPortals; p++) {
        world->SetPortalState(p, random.NextInt() % 4 == 0 ? PS_BLOCK_VIEW : 0);
      }
      AimAtRandom(random, kyVec3(600, 600, 100));
      const int start = world->PointInArea(view.viewOrigin);
      ASSERT_GE(start, 0);
      // A plain search, and one over the portals the origin can pass alone.
      std::vector<uint8_t> open(36, 0), passed(36, 0);
      for (bool all : {true, false}) {
        std::vector<uint8_t>& marks = all ? open : passed;
        std::vector<int> stack = {start};
        marks[start] = 1;
        while (!stack.empty()) {
          const int a = stack.back();
          stack.pop_back();
          for (const areaPortal_t* p = world->portalAreas[a].portals; p; p = p->next) {
            if ((p->doublePortal->blockingBits & PS_BLOCK_VIEW) || marks[p->intoArea]) continue;
            if (!all && !(p->plane.Distance(view.viewOrigin) >= -0.1f)) continue;
            marks[p->intoArea] = 1;
            stack.push_back(p->intoArea);
          }
        }
      }
      for (int a = 0; a < 36; a++) beyondTheReach += open[a] && !passed[a];
      for (bool prune : {true, false}) {
        world->pruneFlows = prune;
        renderSystemLocal.viewCount++;
        world->GatherViewRefs();
        ASSERT_EQ(view.areaNum, start);
        EXPECT_EQ(std::vector<uint8_t>(view.connectedAreas, view.connectedAreas + 36), open)
            << "view " << v << (prune ? " merged" : " every path");
      }
      world->pruneFlows = true;
    }
  }
  EXPECT_GT(beyondTheReach, 100) << "areas connected only through portals the origin cannot pass";
}

// The flow clips a portal's part from the distances it sided the points by: the same points, bit
// for bit, as the winding's own clip by the plane's negation, on convex and other windings, through
// planes that snap crossings onto an axis and planes that pass through points.
TEST(PortalClip, ClippingBehindAPlaneKeepsWhatTheWindingsOwnClipKeeps) {
  kyRandom random(3);
  int cases = 0;
  for (int i = 0; i < 400; i++) {
    const int n = 3 + random.NextInt() % 10;
    const bool convex = i % 3 != 0;
    kyGrowingWinding w;
    for (int k = 0; k < n; k++) {
      const float angle = convex ? k * 2.0f * kyMath::PI / n : random.NextFloat() * 2.0f * kyMath::PI;
      const float radius = convex ? 50.0f : 10.0f + random.NextFloat() * 60.0f;
      w.AddPoint(kyVec5(radius * std::cos(angle), 20 + radius * std::sin(angle), 7 + random.NextFloat(),
                        random.NextFloat(), random.NextFloat()));
    }
    kyPlane plane;
    switch (i % 4) {
      case 0:  // an axis: crossings snap onto it
        plane = kyPlane(i % 8 < 4 ? 1.0f : -1.0f, 0, 0, 0.3f);
        break;
      case 1:  // through one of the points
        plane.SetNormal(kyVec3(random.NextSignedFloat(), random.NextSignedFloat(), 0.1f));
        plane.Normalize();
        plane.FitThroughPoint(w[random.NextInt() % n].ToVec3());
        break;
      default:
        plane.SetNormal(kyVec3(random.NextSignedFloat(), random.NextSignedFloat(), random.NextSignedFloat()));
        plane.Normalize();
        plane.FitThroughPoint(kyVec3(0, 20, 7) + kyVec3(random.NextSignedFloat(), random.NextSignedFloat(), 0) * 40);
    }
    double dists[MAX_POINTS_ON_WINDING];
    bool beyond = false, within = false;
    for (int k = 0; k < n; k++) {
      dists[k] = double(plane.a) * w[k].x + double(plane.b) * w[k].y + double(plane.c) * w[k].z + double(plane.d);
      beyond |= dists[k] > 0.0;
      within |= dists[k] < 0.0;
    }
    if (!beyond || !within) continue;  // the flow clips only a part the plane cuts
    cases++;
    kyVec5 out[MAX_POINTS_ON_WINDING + 5];
    const int count = R_ClipBehindPlane(w.Points(), dists, n, plane, out);
    ASSERT_TRUE(w.ClipInPlace(-plane, 0.0f));
    std::vector<float> ours, theirs;
    for (int k = 0; k < count; k++) ours.insert(ours.end(), &out[k].x, &out[k].x + 5);
    for (int k = 0; k < w.GetNumPoints(); k++) theirs.insert(theirs.end(), &w[k].x, &w[k].x + 5);
    ASSERT_EQ(ours, theirs) << "case " << i;
  }
  EXPECT_GT(cases, 200);

  // Parts of up to 64 points have their sides kept as bits of one word; wider ones, as the flow's
  // clipping buffers allow, are clipped one point at a time. Each cut across two edges of either
  // half, across the closing edge, or through the last point.
  for (int n : {62, 63, 64, 65, 90}) {
    for (int cut = 0; cut < 4; cut++) {
      kyGrowingWinding w;
      for (int k = 0; k < n; k++) {
        const float angle = (k + 0.5f) * 2.0f * kyMath::PI / n;
        w.AddPoint(kyVec5(50.0f * std::cos(angle), 50.0f * std::sin(angle), 3.0f, k * 0.01f, 1.0f - k * 0.01f));
      }
      kyPlane plane;
      if (cut == 0) {
        plane = kyPlane(0, 1.0f, 0, -10.0f);  // two edges of the first half
      } else if (cut == 1) {
        plane = kyPlane(0, -1.0f, 0, -10.0f);  // two edges of the second half
      } else if (cut == 2) {
        plane = kyPlane(0, 1.0f, 0, 0.0f);  // the closing edge and the one opposite
      } else {
        plane.SetNormal(kyVec3(0.3f, 0.9f, 0.0f));
        plane.Normalize();
        plane.FitThroughPoint(w[n - 1].ToVec3());
      }
      std::vector<double> dists(static_cast<size_t>(n));
      for (int k = 0; k < n; k++) {
        dists[k] = double(plane.a) * w[k].x + double(plane.b) * w[k].y + double(plane.c) * w[k].z + double(plane.d);
      }
      std::vector<kyVec5> out(static_cast<size_t>(n + 5));
      const int count = R_ClipBehindPlane(w.Points(), dists.data(), n, plane, out.data());
      ASSERT_TRUE(w.ClipInPlace(-plane, 0.0f));
      ASSERT_EQ(count, w.GetNumPoints()) << n << " points, cut " << cut;
      for (int k = 0; k < count; k++) {
        ASSERT_EQ(std::memcmp(&out[k], &w[k], sizeof(kyVec5)), 0) << n << " points, cut " << cut << ", point " << k;
      }
    }
  }
}

// Siding a part four points at a time answers as one point at a time, bit for bit: the first plane
// that cuts the part or has nothing within it, whether anything is within it, and every distance,
// for parts of one point to ninety-six, through points lying on planes and planes along an axis.
TEST(PortalClip, SidingFourPointsAtATimeGivesTheSameAnswersAndDistances) {
  if (!R_UsePortalLanesAVX2(true)) GTEST_SKIP() << "no AVX2 here";
  kyRandom random(11);
  int cut = 0, empty = 0, whole = 0;
  for (int i = 0; i < 3000; i++) {
    const int n = i % 5 == 0 ? 5 + random.NextInt() % (R_SIDE_MAX_POINTS - 4) : 1 + random.NextInt() % 4;
    std::vector<kyVec5> points;
    for (int k = 0; k < n; k++) {
      points.emplace_back(random.NextSignedFloat() * 60, random.NextSignedFloat() * 60, random.NextSignedFloat() * 60,
                          0.0f, 0.0f);
    }
    // Planes with every point well within them, and then one through a point (cutting the part or
    // touching it), one with every point beyond it, or none.
    kyPlane planes[21];
    const int numPlanes = 1 + random.NextInt() % 21;
    const int odd = random.NextInt() % numPlanes;
    for (int p = 0; p < numPlanes; p++) {
      if (p % 4 == 3) {
        planes[p] = kyPlane(0, random.NextInt() % 2 ? 1.0f : -1.0f, 0, -110.0f);
      } else {
        planes[p].SetNormal(kyVec3(random.NextSignedFloat(), random.NextSignedFloat(), random.NextSignedFloat()));
        planes[p].Normalize();
        planes[p].d = -110.0f - random.NextFloat() * 40.0f;
      }
      if (p != odd || i % 3 == 2) continue;
      planes[p].d = i % 3 == 0 ? -(planes[p].Normal() * points[random.NextInt() % n].ToVec3()) : 110.0f;
    }
    double ours[R_SIDE_MAX_POINTS], theirs[R_SIDE_MAX_POINTS];
    bool ourWithin = false, theirWithin = false;
    R_UsePortalLanesAVX2(true);
    const int ourPlane = R_FirstCuttingPlane(points.data(), n, planes, numPlanes, ours, ourWithin);
    R_UsePortalLanesAVX2(false);
    const int theirPlane = R_FirstCuttingPlane(points.data(), n, planes, numPlanes, theirs, theirWithin);
    ASSERT_EQ(ourPlane, theirPlane) << "case " << i;
    ASSERT_EQ(ourWithin, theirWithin) << "case " << i;
    if (ourPlane == numPlanes) {
      whole++;
    } else {
      ASSERT_EQ(0, std::memcmp(ours, theirs, n * sizeof(double))) << "case " << i;
      (ourWithin ? cut : empty)++;
    }
  }
  R_UsePortalLanesAVX2(true);
  EXPECT_GT(cut, 300);
  EXPECT_GT(empty, 300);
  EXPECT_GT(whole, 300);
}

// The part left of the points after the planes from `from` on, clipped one plane at a time.
std::vector<kyVec5> ClipOneAtATime(std::vector<kyVec5> part, const kyPlane* planes, int from, int numPlanes) {
  int plane = from;
  while (plane < numPlanes) {
    double dists[R_SIDE_MAX_POINTS];
    bool within = true;
    const int n = static_cast<int>(part.size());
    plane += R_FirstCuttingPlane(part.data(), n, planes + plane, numPlanes - plane, dists, within);
    if (plane == numPlanes) break;
    if (!within) return {};
    std::vector<kyVec5> out(static_cast<size_t>(n + 5));
    out.resize(static_cast<size_t>(R_ClipBehindPlane(part.data(), dists, n, planes[plane], out.data())));
    part = out;
    plane++;
  }
  return part;
}

// A part of one to eight points and up to 21 planes about it, for comparing clips.
struct laneClipCase_t {
  std::vector<kyVec5> points;
  kyPlane planes[21];
  int numPlanes;
};
laneClipCase_t MakeLaneClipCase(kyRandom& random, int i) {
  laneClipCase_t c;
  std::vector<kyVec5>& points = c.points;
  kyPlane* planes = c.planes;
  const int n = 1 + random.NextInt() % R_LANE_PART_POINTS;
  const bool convex = i % 4 != 0;
  const float turn = random.NextFloat();
  // Small parts anywhere, and large ones about the origin, whose crossings of a plane along an
  // axis land off it unless snapped.
  const bool large = i % 3 == 0;
  const float size = large ? 2000.0f : 40.0f;
  const kyVec3 centre = large ? kyVec3(0, 0, 0)
                              : kyVec3(random.NextSignedFloat() * 3000, random.NextSignedFloat() * 3000,
                                       random.NextFloat() * 300);
  for (int k = 0; k < n; k++) {
    const float angle = convex ? (k + turn) * 2.0f * kyMath::PI / n : random.NextFloat() * 2.0f * kyMath::PI;
    const float radius = convex ? size : size * (0.1f + random.NextFloat());
    points.emplace_back(centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle),
                        centre.z + random.NextFloat(), random.NextFloat(), random.NextFloat());
  }
  // About `cuts` planes through the part, the others with it well within them or, rarely, beyond.
  const int numPlanes = c.numPlanes = 1 + random.NextInt() % 21;
  const int cuts = 1 + random.NextInt() % 4;
  for (int p = 0; p < numPlanes; p++) {
    const kyVec3 near = points[random.NextInt() % n].ToVec3();
    const kyVec3 aside = centre + kyVec3(random.NextSignedFloat(), random.NextSignedFloat(), 0) * (0.5f * size);
    planes[p].SetNormal(kyVec3(random.NextSignedFloat(), random.NextSignedFloat(), random.NextSignedFloat() * 0.2f));
    planes[p].Normalize();
    if (random.NextInt() % numPlanes >= cuts) {
      planes[p].FitThroughPoint(near);
      planes[p].d += (random.NextInt() % 40 ? -5.0f : 5.0f) * size;
      continue;
    }
    const int kind = random.NextInt() % 5;
    if (kind < 2) {  // along an axis: crossings snap onto it
      const int axis = random.NextInt() % 2;
      const float sign = random.NextInt() % 2 ? 1.0f : -1.0f;
      planes[p] = kyPlane(axis == 0 ? sign : 0.0f, axis == 1 ? sign : 0.0f, 0.0f, 0.0f);
      planes[p].FitThroughPoint(aside);
    } else if (kind < 4) {
      planes[p].FitThroughPoint(aside);
    } else {  // through one of its points
      planes[p].FitThroughPoint(near);
    }
  }
  return c;
}

// A part clipped in lanes is the part clipped one plane at a time, bit for bit in every component,
// or hands back the part so far where one plane at a time must go on (a cut that would grow it
// past the lanes): for convex and other parts of one to eight points, through planes along an
// axis, through points, cutting nothing and leaving nothing.
TEST(PortalClip, PartsClippedInLanesAreThePartsClippedOnePlaneAtATime) {
  if (!R_UsePortalLanesAVX2(true)) GTEST_SKIP() << "no AVX2 here";
  const auto lanes = R_ClipPartInLanes;
  ASSERT_NE(lanes, nullptr);
  R_UsePortalLanesAVX2(false);
  EXPECT_EQ(R_ClipPartInLanes, nullptr) << "the plain path clips one plane at a time";
  kyRandom random(29);
  int whole = 0, empty = 0, clipped = 0, handedBack = 0, grown = 0;
  for (int i = 0; i < 6000; i++) {
    const laneClipCase_t c = MakeLaneClipCase(random, i);
    const std::vector<kyVec5>& points = c.points;
    const kyPlane* planes = c.planes;
    const int n = static_cast<int>(points.size()), numPlanes = c.numPlanes;
    const std::vector<kyVec5> expected = ClipOneAtATime(points, planes, 0, numPlanes);
    std::vector<kyVec5> out(static_cast<size_t>(R_LANE_PART_POINTS));
    int plane = -1;
    bool wasClipped = false;
    const int count = lanes(points.data(), n, planes, numPlanes, out.data(), plane, wasClipped);
    std::vector<kyVec5> ours;
    if (count > 0) {
      ours = wasClipped ? std::vector<kyVec5>(out.begin(), out.begin() + count) : points;
      ASSERT_EQ(static_cast<int>(ours.size()), count) << "case " << i;
      ASSERT_TRUE(plane >= 0 && plane <= numPlanes) << "case " << i;
      if (plane < numPlanes) {
        handedBack++;
        ours = ClipOneAtATime(ours, planes, plane, numPlanes);
        grown += ours.size() > static_cast<size_t>(R_LANE_PART_POINTS);
      }
    }
    ASSERT_EQ(ours.size(), expected.size()) << "case " << i;
    if (!ours.empty()) {
      ASSERT_EQ(0, std::memcmp(ours.data(), expected.data(), ours.size() * sizeof(kyVec5))) << "case " << i;
    }
    if (expected.empty()) {
      empty++;
    } else if (!wasClipped && plane == numPlanes) {
      whole++;
    } else {
      clipped++;
    }
  }
  R_UsePortalLanesAVX2(true);
  EXPECT_GT(whole, 300);
  EXPECT_GT(empty, 300);
  EXPECT_GT(clipped, 1000);
  EXPECT_GT(handedBack, 100);
  EXPECT_GT(grown, 10);
}

// A part clipped in x, y and z alone and taken to the screen from the lanes has the rectangle (within
// the bounds given) and the copied points of the part clipped one plane at a time, bit for bit, and
// nothing where that part is empty; it is handed back whole (-1, nothing written) exactly where the
// clip in lanes hands its part back. Seen from an eye amid the parts, some of them behind it.
TEST(PortalClip, PartsClippedToTheScreenInLanesHaveTheRectangleOfThePartsClippedOnePlaneAtATime) {
  if (!R_UsePortalLanesAVX2(true)) GTEST_SKIP() << "no AVX2 here";
  ASSERT_NE(R_ClipPartOnScreen, nullptr);
  const auto inLanes = R_ClipPartInLanes;
  R_UsePortalLanesAVX2(false);
  EXPECT_EQ(R_ClipPartOnScreen, nullptr);
  R_UsePortalLanesAVX2(true);
  viewDef_t view = {};
  const float r = std::sqrt(0.5f);
  R_BuildViewMatrix(kyMat3(kyVec3(r, r, 0), kyVec3(-r, r, 0), kyVec3(0, 0, 1)), kyVec3(-1500, -1500, 150),
                    view.worldEntity.modelViewMatrix);
  R_MakePerspectiveMatrix(-1, 1, -0.75f, 0.75f, 1, 100000, view.projectionMatrix);
  view.viewport = kyScreenRect{0, 0, 639, 479, 0.0f, 1.0f};
  screenRectView_t screen;
  R_PrepareScreenRect(view, screen, true);
  ASSERT_TRUE(screen.spread);
  kyRandom random(29);
  int seen = 0, empty = 0, handedBack = 0, behind = 0, narrowed = 0;
  for (int i = 0; i < 6000; i++) {
    const laneClipCase_t c = MakeLaneClipCase(random, i);
    const int n = static_cast<int>(c.points.size());
    const std::vector<kyVec5> expected = ClipOneAtATime(c.points, c.planes, 0, c.numPlanes);
    std::vector<kyVec5> scratch(static_cast<size_t>(R_LANE_PART_POINTS));
    int plane = -1;
    bool wasClipped = false;
    const bool grows = inLanes(c.points.data(), n, c.planes, c.numPlanes, scratch.data(), plane, wasClipped) > 0 &&
                       plane < c.numPlanes;
    const kyVec3 untouched(-7, -7, -7);
    std::vector<kyVec3> room(17, untouched);
    kyScreenRect rect;
    rect.Clear();
    const kyScreenRect cleared = rect;
    kyScreenRect bounds;
    bounds.x1 = static_cast<int16_t>(random.NextInt() % 700 - 100);
    bounds.y1 = static_cast<int16_t>(random.NextInt() % 500 - 100);
    bounds.x2 = static_cast<int16_t>(bounds.x1 + random.NextInt() % 800);
    bounds.y2 = static_cast<int16_t>(bounds.y1 + random.NextInt() % 600);
    bounds.zmin = 0.25f;
    bounds.zmax = 0.5f;
    const int count =
        R_ClipPartOnScreen(c.points.data(), n, c.planes, c.numPlanes, screen, bounds, room.data(), rect);
    ASSERT_EQ(0, std::memcmp(&room[16], &untouched, sizeof(kyVec3))) << "written past the room, case " << i;
    if (grows) {
      handedBack++;
      ASSERT_EQ(count, -1) << "case " << i;
      ASSERT_EQ(0, std::memcmp(&room[0], &untouched, sizeof(kyVec3))) << "case " << i;
      ASSERT_EQ(0, std::memcmp(&rect, &cleared, sizeof(kyScreenRect))) << "case " << i;
      continue;
    }
    ASSERT_EQ(count, static_cast<int>(expected.size())) << "case " << i;
    if (count == 0) {
      empty++;
      continue;
    }
    seen++;
    std::vector<kyVec3> copies(expected.size() + 8);
    const kyScreenRect whole =
        R_PointsScreenRect(screen, expected.data(), count, copies.data(), static_cast<int>(expected.size()));
    kyScreenRect expectedRect = whole;
    expectedRect.Intersect(bounds);
    ASSERT_EQ(0, std::memcmp(&rect, &expectedRect, sizeof(kyScreenRect))) << "case " << i;
    for (int k = 0; k < count; k++) {
      ASSERT_EQ(0, std::memcmp(&room[k], &expected[k], sizeof(kyVec3))) << "case " << i << " point " << k;
    }
    behind += whole.x2 - whole.x1 > 2000;
    narrowed += std::memcmp(&whole, &expectedRect, sizeof(kyScreenRect)) != 0;
  }
  EXPECT_GT(seen, 3000);
  EXPECT_GT(empty, 300);
  EXPECT_GT(handedBack, 100);
  EXPECT_GT(behind, 40);
  EXPECT_GT(narrowed, 1000);
}

// A part cut by a plane along any of the three axes, in lanes, is the part cut one plane at a time,
// whose crossings lie exactly on the plane: parts of three to eight points leaning across it.
TEST(PortalClip, PartsCutAlongEachAxisInLanesHaveTheirCrossingsOnThePlane) {
  if (!R_UsePortalLanesAVX2(true)) GTEST_SKIP() << "no AVX2 here";
  const auto lanes = R_ClipPartInLanes;
  ASSERT_NE(lanes, nullptr);
  R_UsePortalLanesAVX2(false);
  kyRandom random(31);
  int onPlane[3] = {};
  for (int i = 0; i < 900; i++) {
    const int axis = i % 3;
    const int n = 3 + random.NextInt() % (R_LANE_PART_POINTS - 2);
    const kyVec3 centre(random.NextSignedFloat() * 3000, random.NextSignedFloat() * 3000, random.NextSignedFloat() * 300);
    // Two directions with no component zero, so that the part leans across every axis' planes.
    kyVec3 u(0.3f + random.NextFloat(), 0.3f + random.NextFloat(), 0.3f + random.NextFloat());
    kyVec3 v(-0.3f - random.NextFloat(), 0.3f + random.NextFloat(), 0.3f + random.NextFloat());
    u.Normalize();
    v -= u * (v * u);
    v.Normalize();
    std::vector<kyVec5> points;
    const float turn = random.NextFloat();
    for (int k = 0; k < n; k++) {
      const float angle = (k + turn) * 2.0f * kyMath::PI / n;
      const kyVec3 q = centre + (u * std::cos(angle) + v * std::sin(angle)) * 500.0f;
      points.emplace_back(q.x, q.y, q.z, random.NextFloat(), random.NextFloat());
    }
    const float sign = random.NextInt() % 2 ? 1.0f : -1.0f;
    kyPlane plane(axis == 0 ? sign : 0.0f, axis == 1 ? sign : 0.0f, axis == 2 ? sign : 0.0f, 0.0f);
    kyVec3 through = centre;
    through[axis] += random.NextSignedFloat() * 200.0f;
    plane.FitThroughPoint(through);
    const std::vector<kyVec5> expected = ClipOneAtATime(points, &plane, 0, 1);
    std::vector<kyVec5> out(static_cast<size_t>(R_LANE_PART_POINTS));
    int stop = -1;
    bool wasClipped = false;
    const int count = lanes(points.data(), n, &plane, 1, out.data(), stop, wasClipped);
    ASSERT_EQ(stop, 1) << "case " << i;
    const std::vector<kyVec5> ours =
        count == 0 ? std::vector<kyVec5>() : wasClipped ? std::vector<kyVec5>(out.begin(), out.begin() + count) : points;
    ASSERT_EQ(ours.size(), expected.size()) << "case " << i;
    if (ours.empty()) continue;
    ASSERT_EQ(0, std::memcmp(ours.data(), expected.data(), ours.size() * sizeof(kyVec5))) << "case " << i;
    const float onIt = sign > 0.0f ? -plane.d : plane.d;
    for (const kyVec5& q : ours) onPlane[axis] += q[axis] == onIt;
  }
  R_UsePortalLanesAVX2(true);
  for (int axis = 0; axis < 3; axis++) EXPECT_GT(onPlane[axis], 200) << "axis " << axis;
}

// The edge planes built four edges at a time are those of R_PortalEdgePlane one edge at a time, bit
// for bit, from windings and from points: through edges along an axis (their normals made exact),
// edges too short or too nearly in line with the origin to keep, and windings of one to 24 points.
TEST(PortalClip, EdgePlanesInLanesAreTheOneAtATimePlanes) {
  kyRandom random(23);
  int axial = 0, dropped = 0;
  for (int i = 0; i < 4000; i++) {
    // Four edges at a time, and eight with AVX2 where the processor has it.
    R_UseEdgePlaneLanesAVX2(i % 2 == 0);
    const int n = 1 + random.NextInt() % 24;
    const kyVec3 origin(random.NextSignedFloat() * 100, random.NextSignedFloat() * 100, random.NextSignedFloat() * 100);
    kyGrowingWinding w;
    std::vector<kyVec3> points;
    for (int k = 0; k < n; k++) {
      kyVec3 q(100 + random.NextSignedFloat() * 50, random.NextSignedFloat() * 50, random.NextSignedFloat() * 50);
      switch (random.NextInt() / 5462) {  // the generator's high bits
        case 0:  // in a plane of the origin's along an axis: an edge to the next such point is axial
          q[i % 3] = origin[i % 3];
          break;
        case 1:  // the last point again: a zero-length edge
          if (k > 0) q = points.back();
          break;
        case 2:  // nearly in line with the origin and the last point
          if (k > 0) q = origin + (points.back() - origin) * 1.5f + kyVec3(0, 0, 1e-5f);
          break;
      }
      points.push_back(q);
      w.AddPoint(q);
    }
    kyPlane expected[21];
    int count = 0;
    for (int k = 0; k < n && k < 20; k++) {
      if (R_PortalEdgePlane(origin, points[k], points[(k + 1) % n], expected[count])) {
        const kyVec3& normal = expected[count].Normal();
        axial += std::fabs(normal.x) == 1.0f || std::fabs(normal.y) == 1.0f || std::fabs(normal.z) == 1.0f;
        count++;
      } else {
        dropped++;
      }
    }
    // Room for 20: the 21st stays as it was.
    kyPlane fromPoints[21], fromWinding[21];
    fromPoints[20] = fromWinding[20] = kyPlane(7, 7, 7, 7);
    ASSERT_EQ(R_PortalEdgePlanes(points.data(), n, origin, fromPoints), count) << "case " << i;
    ASSERT_EQ(R_PortalEdgePlanes(w, origin, fromWinding), count) << "case " << i;
    ASSERT_EQ(fromPoints[20].d, 7.0f) << "case " << i;
    ASSERT_EQ(fromWinding[20].d, 7.0f) << "case " << i;
    ASSERT_EQ(0, std::memcmp(fromPoints, expected, count * sizeof(kyPlane))) << "case " << i;
    ASSERT_EQ(0, std::memcmp(fromWinding, expected, count * sizeof(kyPlane))) << "case " << i;
  }
  R_UseEdgePlaneLanesAVX2(true);
  EXPECT_GT(axial, 200);
  EXPECT_GT(dropped, 200);
}

// An edge too short to keep is dropped without a division by its zero length, as one edge at a
// time drops it: a program that traps division by zero keeps running.
TEST(PortalClip, EdgePlanesOfAZeroLengthEdgeDivideByNothing) {
  const kyVec3 origin(0, 0, 0);
  const kyVec3 points[4] = {kyVec3(100, -10, -10), kyVec3(100, -10, -10), kyVec3(100, 10, 10), kyVec3(100, -10, 10)};
  kyPlane planes[21];
  // Eight at a time also fills its spare lanes with edges of no length.
  for (const bool lanes : {false, true}) {
    R_UseEdgePlaneLanesAVX2(lanes);
    std::feclearexcept(FE_ALL_EXCEPT);
    EXPECT_EQ(R_PortalEdgePlanes(points, 4, origin, planes), 3);
    EXPECT_FALSE(std::fetestexcept(FE_DIVBYZERO));
  }
  R_UseEdgePlaneLanesAVX2(true);
}

// Eight points at a time give one at a time's rectangle for every count of points, for points
// behind the eye or on its plane, far off the screen (past what 16 bits hold) or not numbers, and
// copy the points' x, y and z into their room without writing past it.
TEST(PortalClip, ScreenRectanglesEightPointsAtATimeAreOneAtATimesAndCopyThePoints) {
  viewDef_t view = {};
  const float r = std::sqrt(0.5f);
  R_BuildViewMatrix(kyMat3(kyVec3(r, r, 0), kyVec3(-r, r, 0), kyVec3(0, 0, 1)), kyVec3(50, 50, 50),
                    view.worldEntity.modelViewMatrix);
  R_MakePerspectiveMatrix(-1, 1, -0.75f, 0.75f, 1, 100000, view.projectionMatrix);
  view.viewport = kyScreenRect{0, 0, 639, 479, 0.0f, 1.0f};
  // Prepared both ways: for one rectangle, and with the factors spread for many.
  screenRectView_t preparedOnce, preparedMany;
  R_PrepareScreenRect(view, preparedOnce, false);
  R_PrepareScreenRect(view, preparedMany, true);
  kyRandom random(41);
  int offScreen = 0, wrapped = 0;
  for (int i = 0; i < 3000; i++) {
    const int n = 1 + i % 70;
    const int numCopied = n < 64 ? n : 64;
    std::vector<kyVec5> points(n);
    for (kyVec5& q : points) {
      kyVec3 p(50 + random.NextSignedFloat() * 400, 50 + random.NextSignedFloat() * 400,
               50 + random.NextSignedFloat() * 400);
      switch (random.NextInt() % 16) {
        case 0:  // on the eye's plane: a clip w of zero
          p = kyVec3(50, 50, 50) + kyVec3(-r, r, 0) * (random.NextSignedFloat() * 100);
          break;
        case 1:  // just ahead and far to the side, beyond 32767 pixels
          p = kyVec3(50, 50, 50) + kyVec3(r, r, 0) * 0.01f + kyVec3(-r, r, 0) * (random.NextSignedFloat() * 4000);
          break;
        case 2:
          p.x = std::nanf("");
          break;
      }
      q = kyVec5(p.x, p.y, p.z, random.NextFloat(), random.NextFloat());
    }
    kyScreenRect rects[2];
    std::vector<kyVec3> copies[2];
    const screenRectView_t& prepared = (i / 70) % 2 ? preparedOnce : preparedMany;
    for (int lanes = 0; lanes < 2; lanes++) {
      R_UseScreenRectLanesAVX2(lanes == 1);
      copies[lanes].assign(numCopied + 9, kyVec3(-7, -7, -7));
      rects[lanes] = R_PointsScreenRect(prepared, points.data(), n, copies[lanes].data(), numCopied);
      ASSERT_EQ(copies[lanes].back().x, -7.0f) << "written past the room, case " << i;
      for (int k = 0; k < numCopied; k++) {
        ASSERT_EQ(0, std::memcmp(&copies[lanes][k], &points[k], sizeof(kyVec3))) << "case " << i << " point " << k;
      }
    }
    R_UseScreenRectLanesAVX2(true);
    ASSERT_EQ(0, std::memcmp(&rects[0], &rects[1], sizeof(kyScreenRect))) << "case " << i;
    offScreen += rects[0].x1 < -1000;
    wrapped += rects[0].x2 > 32000;
  }
  EXPECT_GT(offScreen, 1000);
  EXPECT_GT(wrapped, 50);
}

// What a portal shows under a stack's planes is its winding clipped by the negation of each plane
// in turn, down to nothing or to the part seen: seen from random points of a grid, through the
// frustum and the edge planes of another portal of the area.
TEST_F(PortalFlow, APortalShowsItsWindingClippedByEachPlaneOfTheStack) {
  Load(kyGridMap(6, 6, [](int, int) { return PORTAL_VIS; }));
  kyRandom random(17);
  int seen = 0, hidden = 0;
  for (int i = 0; i < 60; i++) {
    AimAtRandom(random, kyVec3(600, 600, 100));
    for (int a = 0; a < 36; a++) {
      for (const areaPortal_t* through = world->portalAreas[a].portals; through; through = through->next) {
        portalClipStack_t top = {};
        top.numPlanes = view.numFrustumPlanes;
        for (int k = 0; k < top.numPlanes; k++) top.planes[k] = view.frustum[k];
        top.numPlanes += R_PortalEdgePlanes(*through->w, view.viewOrigin, top.planes + top.numPlanes);
        for (const areaPortal_t* p = world->portalAreas[a].portals; p; p = p->next) {
          if (p == through || p->plane.Distance(view.viewOrigin) < 1.0f) continue;
          kyGrowingWinding w, expected;
          const kyWinding* part = nullptr;
          const int answer = world->SeeThroughPortal(p, view.viewOrigin, top, w, part);
          R_CopyWinding(expected, *p->w);
          bool empty = false;
          for (int k = 0; k < top.numPlanes && !empty; k++) empty = !expected.ClipInPlace(-top.planes[k], 0.0f);
          ASSERT_EQ(answer, empty ? 0 : 2) << "view " << i << " area " << a;
          if (empty) {
            hidden++;
            continue;
          }
          seen++;
          std::vector<float> ours, theirs;
          for (int k = 0; k < part->GetNumPoints(); k++) {
            ours.insert(ours.end(), {(*part)[k].x, (*part)[k].y, (*part)[k].z});
          }
          for (int k = 0; k < expected.GetNumPoints(); k++) {
            theirs.insert(theirs.end(), {expected[k].x, expected[k].y, expected[k].z});
          }
          ASSERT_EQ(ours, theirs) << "view " << i << " area " << a;
        }
      }
    }
  }
  EXPECT_GT(seen, 300);
  EXPECT_GT(hidden, 300);
}

// A part that outgrows the caller's winding is never written past it: a winding of fixed size
// takes a 64-point portal cut at one corner (65 points) as passed unclipped, a growing one the part.
TEST_F(PortalFlow, APartTooLargeForAFixedWindingPassesThePortalUnclipped) {
  Load(kySlabMap({PORTAL_VIS}, 600.0f));
  Aim(kyVec3(0, 0, 0));
  interAreaPortal_t record = {};
  record.flags = PORTAL_VIS;
  record.occlusionTestHandle = -1;
  kyGrowingWinding ring;
  for (int k = 0; k < MAX_POINTS_ON_WINDING; k++) {
    const float angle = k * 2.0f * kyMath::PI / MAX_POINTS_ON_WINDING;
    ring.AddPoint(kyVec3(100, 50 * std::cos(angle), 50 * std::sin(angle)));
  }
  areaPortal_t portal = {};
  portal.w = &ring;
  portal.plane = kyPlane(-1, 0, 0, 100);  // the origin 100 units in front
  portal.doublePortal = &record;
  portalClipStack_t top = {};
  top.numPlanes = 1;
  top.planes[0] = kyPlane(0, 0, 1, -49.9f);  // only the top point beyond
  const kyWinding* part = nullptr;
  kyGrowingWinding growing;
  ASSERT_EQ(world->SeeThroughPortal(&portal, view.viewOrigin, top, growing, part), 2);
  EXPECT_EQ(part, &growing);
  EXPECT_EQ(growing.GetNumPoints(), MAX_POINTS_ON_WINDING + 1);
  kyFixedWinding fixed;
  part = nullptr;
  EXPECT_EQ(world->SeeThroughPortal(&portal, view.viewOrigin, top, fixed, part), 1);
  EXPECT_LE(fixed.GetNumPoints(), MAX_POINTS_ON_WINDING);
}

// The rectangle is the front end's projection of each point to the viewport, widened by a pixel.
TEST_F(PortalFlow, AWindingsScreenRectangleHoldsItsPointsProjectedWidenedByAPixel) {
  Load(kySlabMap({PORTAL_VIS}));
  kyRandom random(5);
  for (int i = 0; i < 40; i++) {
    AimAtRandom(random, kyVec3(100, 100, 100));
    kyGrowingWinding w;
    kyScreenRect expected;
    expected.Clear();
    for (int k = 0; k < 1 + i % 20; k++) {
      // 60 units ahead (the near plane faces back along the view), within 40 of that each way.
      const kyVec3 p = view.viewOrigin - view.frustum[4].Normal() * 60.0f +
                       kyVec3(random.NextSignedFloat(), random.NextSignedFloat(), random.NextSignedFloat()) * 40.0f;
      w.AddPoint(p);
      float eye[4], clip[4];
      kyVec3 ndc;
      R_PointToClip(p, view.worldEntity.modelViewMatrix, view.projectionMatrix, eye, clip);
      R_ClipToDevice(clip, ndc);
      expected.AddPoint((ndc.x + 1.0f) * 0.5f * 480, (ndc.y + 1.0f) * 0.5f * 480);
    }
    expected.Expand();
    const kyScreenRect rect = world->WindingScreenRect(w);
    EXPECT_EQ(std::vector<int>({rect.x1, rect.y1, rect.x2, rect.y2}),
              std::vector<int>({expected.x1, expected.y1, expected.x2, expected.y2}))
        << "view " << i;
  }
}

// Effects come into the view two ways: those linked into areas with the areas the flow reaches,
// the others with the cull sectors one of whose areas the flow reached and whose box the frustum
// keeps; both pass the effect's view filters first.
TEST_F(PortalFlow, EffectsComeWithTheirAreasOrWithTheCullSectorsTheViewReachesAndKeeps) {
  Load(kySlabMap({PORTAL_VIS, PORTAL_VIS}));
  kyRecordingEffectManager manager;
  woBSEManager* const savedManager = bseManager;
  bseManager = &manager;
  manager.bounds = kyBounds(kyVec3(-2, -2, -2), kyVec3(2, 2, 2));
  const kyVec3 cell(1.0f / world->cullSectorScale.x, 1.0f / world->cullSectorScale.y, 1.0f);
  auto column = [&](int c) { return world->cullSectorOrigin.x + (c + 0.5f) * cell.x; };
  auto sectorOf = [&](int c) -> const cullSector_t& { return world->cullSectors[4 * 8 + c]; };
  // The view stands at x 150 in area 1 and looks along +x: column 3 lies behind it in area 1,
  // column 5 ahead of it across areas 1 and 2, column 7 in area 2 alone.
  ASSERT_LE(sectorOf(3).bounds[1].x, 150.0f);
  ASSERT_GE(sectorOf(3).bounds[0].x, 100.0f);
  ASSERT_GE(sectorOf(7).bounds[0].x, 200.0f);
  const float y = world->cullSectorOrigin.y + 4.5f * cell.y;
  zuDeclAmbientCubeMap outdoors;
  world->portalAreas[2].ambientCubeMap = &outdoors;
  woDeclEffect lit;
  lit.flags |= EFLAG_SAMPLES_SCREEN;
  auto add = [&](float x, bool areaLinked, uint16_t suppress, uint16_t allow, const woDeclEffect* decl = nullptr) {
    renderEffectParms_t e = {};
    e.axis[0][0] = e.axis[1][1] = e.axis[2][2] = 1.0f;
    e.origin[0] = x;
    e.origin[1] = y;
    e.origin[2] = 50;
    e.options[3] = areaLinked;
    e.viewFilters[0] = suppress;
    e.viewFilters[1] = allow;
    e.effect = decl;
    return world->AddEffectDef(&e, 0);
  };
  const int behind = add(column(3), false, 0, 0);
  const int ahead = add(column(5), false, 0, 0);
  const int beyond = add(column(7), false, 0, 0, &lit);
  const int allowedElsewhere = add(column(5), false, 0, 9);
  const int inArea = add(190, true, 0, 0);
  const int suppressedHere = add(190, true, 7, 0);
  renderSystemLocal.FlushPendingUpdates();
  auto gathered = [&]() {
    std::set<int> seen;
    for (const viewEntity_t* v = view.effects; v; v = v->next) seen.insert(R_EffectDefOfViewEntity(v)->index);
    return seen;
  };
  auto viewEffect = [&](int handle) -> const viewEntity_t* {
    for (const viewEntity_t* v = view.effects; v; v = v->next) {
      if (R_EffectDefOfViewEntity(v)->index == handle) return v;
    }
    return nullptr;
  };

  Aim(kyVec3(150, 50, 50));
  view.renderView.viewId = 7;
  world->GatherViewRefs();
  EXPECT_EQ(gathered(), (std::set<int>{ahead, beyond, inArea}));
  EXPECT_EQ(sectorOf(3).viewCount, renderSystemLocal.viewCount) << "its area was reached; the frustum left it out";
  EXPECT_NE(sectorOf(3).frustumCount, renderSystemLocal.viewCount);
  EXPECT_EQ(sectorOf(7).frustumCount, renderSystemLocal.viewCount);
  const kyScreenRect& whole = world->areaScreenRect[1];
  const viewEntity_t* sectorEffect = viewEffect(beyond);
  ASSERT_NE(sectorEffect, nullptr);
  EXPECT_EQ(sectorEffect->scissorRect.x1, whole.x1) << "a sector's effect takes the whole view";
  EXPECT_EQ(sectorEffect->scissorRect.x2, whole.x2);
  EXPECT_EQ(sectorEffect->ambientCubeMap, &outdoors) << "the cube map chosen where it stands";
  EXPECT_EQ(viewEffect(ahead)->ambientCubeMap, nullptr);

  // A view that allows the one effect; the other filters are its own.
  Aim(kyVec3(150, 50, 50));
  view.renderView.viewId = 9;
  world->GatherViewRefs();
  EXPECT_EQ(gathered(), (std::set<int>{ahead, beyond, allowedElsewhere, inArea, suppressedHere}));

  // Behind a closed portal area 2 is not reached: its sectors add nothing, while column 5 still
  // comes with area 1.
  world->SetPortalState(2, PS_BLOCK_VIEW);
  Aim(kyVec3(150, 50, 50));
  view.renderView.viewId = 7;
  world->GatherViewRefs();
  EXPECT_EQ(gathered(), (std::set<int>{ahead, inArea}));

  for (int handle : {behind, ahead, beyond, allowedElsewhere, inArea, suppressedHere}) world->FreeEffectDef(handle);
  renderSystemLocal.FlushPendingUpdates();
  bseManager = savedManager;
}

// Flows the view on a thread of its own with a small stack, as the render thread runs the front end.
class FlowThread : public zuThreadProcess {
public:
  FlowThread(kyRenderWorldLocal* world, viewDef_t* view) : world(world), view(view) {}
  int Run(void*) override {
    R_SetCurrentView(view);
    world->GatherViewRefs();
    return 0;
  }
  kyRenderWorldLocal* world;
  viewDef_t* view;
};

TEST_F(PortalFlow, AFiveThousandAreaCorridorFlowsOnAThreadWithASmallStack) {
  Load(kySlabMap(std::vector<int>(4999, 0), 10.0f));
  Aim(kyVec3(5, 50, 50));
  FlowThread flow(world.get(), &view);
  zuThread thread(&flow, 2, 256 * 1024);
  ASSERT_TRUE(thread.Start());
  thread.Join();
  R_SetCurrentView(&view);
  EXPECT_EQ(world->flowEntries, 5000) << "every area once";
  EXPECT_EQ(Entities().size(), 5000u) << "the area entities";
  EXPECT_EQ(view.connectedAreas[4999], 1);
}

}  // namespace
