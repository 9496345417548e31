// The lights of a view over a world of one area: the view light of a def, its scissor, the light
// pass (dropped lights, suppression, the soft-source jitter, fog caches, prelight shadows), the
// links between lights and entities, and the finish of a view's lights.
#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "corelib/memory/Heap.h"
#include "renderer/Material.h"
#include "renderer/backend/DrawView.h"
#include "renderer/frontend/DrawSurfaces.h"
#include "renderer/frontend/FrameMemory.h"
#include "renderer/frontend/FrontEndCVars.h"
#include "renderer/frontend/MainView.h"
#include "renderer/frontend/ViewLights.h"
#include "renderer/model/RenderModelStatic.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/trisurf/TriSurface.h"
#include "renderer/world/Interaction.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/renderer/frontend/FrontEndTestEnv.h"
#include "tests/support/RecordingVertexCache.h"
#include "tests/support/TestMaterial.h"

namespace {

using LightMaterial = kyTestLightMaterial;

// Has a name and no surfaces. Entities built on it take their size from the bounds in their own
// record, and the prelight test relies on both facts: the warning it expects complains of missing
// surfaces and quotes 'box'.
struct BoxModel : kyRenderModelStatic {
  BoxModel() { InitEmpty("box"); }
};

// A world that keeps the debug lines and rectangles handed to it.
struct RecordingWorld : kyRenderWorldLocal {
  // Stores copies of the colour and rectangle, so a test can compare them after the light pass has
  // returned. The view argument is dropped.
  void DebugScreenRect(const kyVec4& color, const kyScreenRect& rect, const viewDef_t*) override {
    rects.push_back({color, rect});
  }
  struct rect_t {
    kyVec4 color;
    kyScreenRect rect;
  };
  std::vector<rect_t> rects;
};

// Compares the four edges and nothing else. The last two values of the rectangle literals in these
// tests (0 and 1) take no part, so a match says nothing about them.
bool SameRect(const kyScreenRect& a, const kyScreenRect& b) {
  return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}

// Gives each test its own world of one area plus helpers that add a def, flush the pending updates
// and return the world's local def. A test then makes a view, asks for view lights by hand and
// runs one step of the light code on them. The material and model are members, so they outlive the
// world that TearDown destroys.
class ViewLights : public ::testing::Test {
protected:
  kyFrontEndTestEnv env{&r_useLightScissors, &r_showLightScissors, &r_useClippedLightScissors,
                        &r_lightSourceRadius, &r_useOptimizedShadows, &r_useShadowCulling, &r_useInteractionTable,
                        &r_useShadowSurfaceScissor, &r_sortInteractions, &r_skipSuppress, &r_useCulling, &r_znear};
  kyRecordingVertexCache cache;
  std::unique_ptr<RecordingWorld> world;
  LightMaterial white{"lights/white", 1.0f, kyVec3(1, 1, 1)};
  BoxModel model;

  // The memory the front end draws on is set up before the world is made, and TearDown releases
  // the world before it shuts down interaction and frame memory.
  void SetUp() override {
    R_InitTriSurfData();
    R_InitFrameData();
    R_InitInteractionMemory();
    world = std::make_unique<RecordingWorld>();
    world->SetupDefaultWorld();
  }
  // A test's views are locals of its body and are already destroyed here, so the pointer to the
  // current view is cleared first. The world goes next, and the flush runs while interaction and
  // frame memory still exist.
  void TearDown() override {
    R_SetCurrentView(nullptr);
    world.reset();
    renderSystemLocal.FlushPendingUpdates();
    R_ShutdownInteractionMemory();
    R_ShutdownFrameData();
  }
  // A 90 x 90 degree view of 480 x 480 pixels from the point looking down +x, made current.
  std::unique_ptr<viewDef_t> View(const kyVec3& origin, int number = 1) { return R_TestView(world.get(), origin, number); }
  // Adds an unrotated light whose volume is a cube reaching radius units from the origin along
  // each axis. The flush comes before the def is handed out, so callers get it with its updates
  // applied. Tests that change def->record afterwards write to it directly and send no further
  // update.
  kyRenderLightLocal* PointLight(const kyVec3& origin, float radius, const kyMaterial* material, int flags = 0) {
    renderLight_t l = {};
    l.axis[0][0] = l.axis[1][1] = l.axis[2][2] = 1.0f;
    for (int k = 0; k < 3; k++) l.origin[k] = origin[k];
    l.radius[0] = l.radius[1] = l.radius[2] = radius;
    l.flags = static_cast<uint8_t>(LIGHTFLAG_POINT | flags);
    l.material = material;
    const int handle = world->AddLightDef(&l);
    renderSystemLocal.FlushPendingUpdates();
    return world->LightDef(handle);
  }
  // Adds an unrotated cube centred on the origin given. With the default half size of 8, an entity
  // at x = 100 spans 92 to 108.
  kyRenderEntityLocal* Entity(const kyVec3& origin, float half = 8.0f) {
    renderEntity_t e = {};
    e.model = &model;
    e.axis[0][0] = e.axis[1][1] = e.axis[2][2] = 1.0f;
    for (int k = 0; k < 3; k++) {
      e.origin[k] = origin[k];
      e.bounds[0][k] = -half;
      e.bounds[1][k] = half;
    }
    const int handle = world->AddEntityDef(&e);
    renderSystemLocal.FlushPendingUpdates();
    return world->EntityDef(handle);
  }
  // Follows the list from its head, so the result also shows the order in which the view holds its
  // lights.
  std::vector<const kyRenderLightLocal*> ListedLights(const viewDef_t* view) {
    std::vector<const kyRenderLightLocal*> lights;
    for (const viewLight_t* l = view->viewLights; l; l = l->next) lights.push_back(l->lightDef);
    return lights;
  }
  // Keeps list order too. New view entities go in at the head, so the one made last is read first.
  std::vector<const kyRenderEntityLocal*> ViewEntities(const viewDef_t* view) {
    std::vector<const kyRenderEntityLocal*> entities;
    for (const viewEntity_t* v = view->viewEntitys; v; v = v->next) entities.push_back(v->entityDef);
    return entities;
  }
};

}  // namespace

// Traces the insertion rule: a gives {a}, b goes second for {a, b}, the sun takes the head for
// {sun, a, b}, and c goes second again for {sun, c, a, b}. The light that was head is thus pushed
// back by the sun, while later lights land between the sun and the older ones.
TEST_F(ViewLights, TheSunComesFirstAndEveryOtherLightSecond) {
  kyRenderLightLocal* a = PointLight(kyVec3(100, 0, 0), 50, &white);
  kyRenderLightLocal* b = PointLight(kyVec3(200, 0, 0), 50, &white);
  // This flag is what makes the light the sun: it earns the head of the list and the view's
  // sunViewLight pointer.
  kyRenderLightLocal* sun = PointLight(kyVec3(300, 0, 0), 50, &white, LIGHTFLAG_OUTSIDE_AREAS_ONLY);
  kyRenderLightLocal* c = PointLight(kyVec3(400, 0, 0), 50, &white);
  auto view = View(kyVec3(0, 0, 0));
  for (kyRenderLightLocal* def : {a, b, sun, c}) R_ViewLightForDef(def);
  EXPECT_EQ(ListedLights(view.get()), (std::vector<const kyRenderLightLocal*>{sun, c, a, b}));
  EXPECT_EQ(view->sunViewLight, sun->viewLight);
  EXPECT_EQ(R_ViewLightForDef(a), a->viewLight) << "made once a view";
  // The repeated request for a above must not have linked it a second time.
  EXPECT_EQ(ListedLights(view.get()).size(), 4u);
}

// The light's cube ends at x = 100 and the margin is 32 units. A viewer at 120 is 20 beyond the
// plane and still counts as inside; at 140 it is 40 beyond and does not.
TEST_F(ViewLights, AViewerJustOutsideAVolumePlaneStillCountsAsInsideTheLight) {
  kyRenderLightLocal* def = PointLight(kyVec3(0, 0, 0), 100, &white);
  struct Case {
    float x;
    uint8_t inside;
  } cases[] = {{50, 1}, {120, 1}, {140, 0}};
  for (const Case& c : cases) {
    auto view = View(kyVec3(c.x, 0, 0));
    const viewLight_t* light = R_ViewLightForDef(def);
    EXPECT_EQ(light->viewInsideLight, c.inside) << c.x;
    if (c.inside) {
      // 63 is six set bits, one for each of the light's frusta.
      EXPECT_EQ(light->insidePlaneBits, 63) << c.x;
    } else {
      // Only the frustum of the face the viewer stands beyond keeps it within 32 units.
      ASSERT_EQ(std::bitset<32>(static_cast<uint32_t>(light->insidePlaneBits)).count(), 1u);
      // The assertion above has established that exactly one bit is set, which is why this search
      // is sure to end.
      int i = 0;
      while (!(light->insidePlaneBits & (1 << i))) i++;
      // A normal along -x identifies the frustum of the +x face, the side on which the viewer at x
      // = 140 stands.
      EXPECT_NEAR(def->lightFrusta[i].planes[5].Normal().x, -1.0f, 1e-5f);
    }
    EXPECT_EQ(light->lightOrigin, def->worldLightOrigin);
    EXPECT_EQ(light->lightMaterial, &white);
    EXPECT_EQ(light->frustumTris, def->frustumTris);
    EXPECT_FLOAT_EQ(light->radiusLength, kyVec3(100, 100, 100).Length());
  }
  // The light's origin ahead of the viewer is inside its side planes; behind it is not.
  auto ahead = View(kyVec3(-200, 0, 0));
  // The light sits at the world origin and the view looks down +x, so from x = -200 it is 200
  // units ahead, and from x = 200 it is the same distance behind.
  EXPECT_EQ(R_ViewLightForDef(def)->lightOriginInView, 1);
  auto behind = View(kyVec3(200, 0, 0));
  EXPECT_EQ(R_ViewLightForDef(def)->lightOriginInView, 0);
}

TEST_F(ViewLights, ScissorsOfABoxLightAndOfAProjectedLightReachingBehindTheEye) {
  kyRenderLightLocal* box = PointLight(kyVec3(200, 0, 0), 50, &white);
  auto view = View(kyVec3(0, 0, 0));
  // Read before the first rectangle is asked for, so the check further down measures a difference
  // and does not depend on earlier use of the counter.
  const int counted = renderSystemLocal.frontEndCounters[26];
  // The cube's near side is at x = 150 and reaches 50 units each way. At 90 degrees, 150 units
  // cover the 240 pixels of half the screen, so the side covers 80 pixels either way of the centre
  // at 240: 160 to 320.
  const kyScreenRect boxRect = R_LightScissorRect(R_ViewLightForDef(box));
  // The box spans 50 / 150 of the half screen each way at its near side.
  EXPECT_NEAR(boxRect.x1, 160, 3);
  EXPECT_NEAR(boxRect.x2, 320, 3);
  EXPECT_NEAR(boxRect.y1, 160, 3);
  EXPECT_NEAR(boxRect.y2, 320, 3);

  // A projected light whose apex lies behind the eye, its volume off to the left of the view.
  renderLight_t l = {};
  // The apex is at (-50, 60, 0) and the light points down +x. Its volume runs from 10 to 250 units
  // out, that is from x = -40 to x = 200, so with the eye at x = 0 the near corners are behind it
  // and the far ones ahead.
  l.axis[0][0] = l.axis[1][1] = l.axis[2][2] = 1.0f;
  l.origin[0] = -50, l.origin[1] = 60;
  l.projection[LIGHTPROJ_TARGET][0] = 250;
  l.projection[LIGHTPROJ_RIGHT][1] = 20;
  l.projection[LIGHTPROJ_UP][2] = 20;
  l.projection[LIGHTPROJ_START][0] = 10;
  l.projection[LIGHTPROJ_END][0] = 250;
  l.material = &white;
  kyRenderLightLocal* projected = world->LightDef(world->AddLightDef(&l));
  renderSystemLocal.FlushPendingUpdates();
  auto again = View(kyVec3(0, 0, 0));
  const viewLight_t* light = R_ViewLightForDef(projected);
  // The three settings are tried on one view light: 0 gives the viewport, 2 clips the volume's
  // faces to the view, and 1 goes by the corners but must give the clipped result here.
  r_useClippedLightScissors.SetInteger(0);
  EXPECT_TRUE(SameRect(R_LightScissorRect(light), kyScreenRect{0, 0, 479, 479, 0, 1})) << "the whole viewport";
  r_useClippedLightScissors.SetInteger(2);
  const kyScreenRect clipped = R_LightScissorRect(light);
  EXPECT_FALSE(clipped.IsEmpty());
  // Clamped into the view's scissor, then widened by a pixel.
  EXPECT_GE(clipped.x1, -1);
  EXPECT_LE(clipped.x2, 480);
  EXPECT_LT(clipped.GetArea(), 479 * 479 / 2) << "the faces cut to what the view sees";
  r_useClippedLightScissors.SetInteger(1);
  EXPECT_TRUE(SameRect(R_LightScissorRect(light), clipped)) << "a corner behind the eye falls back to the clip";
  // Seen from x = -300 the apex is 250 units ahead, so no corner of the volume lies behind the eye
  // and the corners can be used.
  auto behind = View(kyVec3(-300, 60, 0));
  EXPECT_FALSE(R_LightScissorRect(R_ViewLightForDef(projected)).IsEmpty());
  // Five rectangles have been asked for since the counter was read, and just one of them may raise
  // it.
  EXPECT_EQ(renderSystemLocal.frontEndCounters[26], counted + 1)
      << "lightScissors counts a rectangle made from the corners, and only that";

  // The pass cuts the light's rectangle to its scissor and shows it in the light's colour.
  r_useLightScissors.SetBool(true);
  r_showLightScissors.SetBool(true);
  auto shown = View(kyVec3(0, 0, 0));
  viewLight_t* shownLight = R_ViewLightForDef(box);
  // Starts the scissor at the full viewport, so that ending up equal to boxRect shows the pass did
  // the cutting.
  shownLight->scissorRect = kyScreenRect{0, 0, 479, 479, 0, 1};
  R_AddLightSurfaces();
  // One entry, because the box is the one light requested in this view; asking for rectangles
  // directly, as above, shows nothing.
  ASSERT_EQ(world->rects.size(), 1u);
  EXPECT_TRUE(SameRect(world->rects[0].rect, boxRect));
  EXPECT_TRUE(SameRect(shownLight->scissorRect, boxRect));
}

TEST_F(ViewLights, LightsThatGiveNoLightOrAreSuppressedLeaveTheView) {
  // Red is small but not zero, so a light counts as black below a tolerance and not just at exact
  // zero.
  LightMaterial black("lights/black", 1.0f, kyVec3(0.0005f, 0, 0));
  LightMaterial off("lights/off", 0.0f, kyVec3(1, 1, 1));
  // Its colour is zero like that of a black light, yet it must be kept: without colour registers
  // there is no value to judge it by.
  LightMaterial uncoloured("lights/uncoloured", 1.0f, kyVec3(0, 0, 0), false);
  LightMaterial fog("lights/fog", 1.0f, kyVec3(0, 0, 0));
  fog.fogLight = true;
  kyRenderEntityLocal* entity = Entity(kyVec3(100, 0, 0));
  struct Case {
    const char* what;
    const kyMaterial* material;
    // A hide or only value of 0 means no restriction. The ids are 16 bits wide, so the rows for -1
    // and -2 write them as 0xffff and 0xfffe.
    uint16_t hide, only, viewId;
    bool kept;
  } cases[] = {
      {"white", &white, 0, 0, 1, true},
      {"black in every stage", &black, 0, 0, 1, false},
      {"its one stage disabled", &off, 0, 0, 1, false},
      {"a stage without colour registers", &uncoloured, 0, 0, 1, true},
      {"a fog light, black or not", &fog, 0, 0, 1, true},
      {"hidden in this view", &white, 1, 0, 1, false},
      {"hidden in another view", &white, 2, 0, 1, true},
      {"only in another view", &white, 0, 2, 1, false},
      {"only in this view", &white, 0, 1, 1, true},
      {"the light-filter view drops -1", &white, 0xffff, 0, RENDERVIEW_IGNORE_LIGHT_FILTERS, false},
      {"the light-filter view drops -2", &white, 0xfffe, 0, RENDERVIEW_IGNORE_LIGHT_FILTERS, false},
      {"the light-filter view keeps 1", &white, 1, 0, RENDERVIEW_IGNORE_LIGHT_FILTERS, true},
  };
  for (const Case& c : cases) {
    kyRenderLightLocal* def = PointLight(kyVec3(100, 0, 0), 100, c.material);
    // Set after the def is added and before its view light is made; the pass reads the filters
    // from the def's record.
    def->record.hideInViewId = c.hide;
    def->record.onlyInViewId = c.only;
    auto view = View(kyVec3(0, 0, 0), c.viewId);
    R_ViewLightForDef(def);
    R_AddLightSurfaces();
    EXPECT_EQ(ListedLights(view.get()).size(), c.kept ? 1u : 0u) << c.what;
    if (!c.kept) {
      // A dropped light gives up its view number: -1 matches no view, so the def no longer counts
      // as present in this one. It also has no interactions, although the entity stands at its
      // very centre.
      EXPECT_EQ(def->viewCount, -1) << c.what;
      EXPECT_EQ(def->interactions, nullptr) << c.what;
    }
    // Removes the light before the next row, so the following case starts with the entity alone.
    world->FreeLightDef(def->index);
    renderSystemLocal.FlushPendingUpdates();
  }
  // Lights that were kept may have been linked to the entity, but freeing them took their
  // interactions off its list as well.
  EXPECT_EQ(entity->interactions, nullptr);

  // With suppression skipped every number passes.
  r_skipSuppress.SetBool(true);
  kyRenderLightLocal* hidden = PointLight(kyVec3(100, 0, 0), 100, &white);
  // The same setting as the row "hidden in this view", which was dropped; the changed variable is
  // the sole reason it stays now.
  hidden->record.hideInViewId = 1;
  auto view = View(kyVec3(0, 0, 0));
  R_ViewLightForDef(hidden);
  R_AddLightSurfaces();
  EXPECT_EQ(ListedLights(view.get()).size(), 1u);
}

TEST_F(ViewLights, ALightWithoutAMaterialIsAnError) {
  kyRenderLightLocal* def = PointLight(kyVec3(100, 0, 0), 100, &white);
  auto view = View(kyVec3(0, 0, 0));
  R_ViewLightForDef(def);
  // Cleared after the view light exists, so the error comes from the pass and not from making the
  // def or its view light.
  def->lightMaterial = nullptr;
  std::string error;
  try {
    R_AddLightSurfaces();
  } catch (const kyException& e) {
    error = e.GetError();
  }
  EXPECT_EQ(error, "R_AddLightSurfaces: NULL lightMaterial");
  // Put back because the def is still in the world and TearDown has yet to free it.
  def->lightMaterial = &white;
}

TEST_F(ViewLights, ASoftSourceJittersEachViewsCopyAndTheDefStaysPut) {
  kyRenderLightLocal* def = PointLight(kyVec3(100, 0, 0), 100, &white);
  const kyVec3 origin = def->worldLightOrigin;
  r_lightSourceRadius.SetFloat(10.0f);
  bool moved = false;
  // Repeated because a single random offset could be tiny or zero; one visible move in a hundred
  // views is enough. The limit holds for each axis alone, so the whole offset may be longer than
  // 10, up to about 17.3.
  for (int i = 0; i < 100; i++) {
    auto view = View(kyVec3(0, 0, 0));
    const viewLight_t* light = R_ViewLightForDef(def);
    R_AddLightSurfaces();
    for (int k = 0; k < 3; k++) EXPECT_LE(kyMath::Fabs(light->lightOrigin[k] - origin[k]), 10.0f);
    moved |= !(light->lightOrigin == origin);
  }
  EXPECT_TRUE(moved);
  // The jitter belongs to the view light. Were it written to the def, the offsets would add up
  // from view to view.
  EXPECT_EQ(def->worldLightOrigin, origin);
}

TEST_F(ViewLights, FogLightsCacheTheirVolumeAndBadPrelightModelsAreWarnedAboutAndSkipped) {
  LightMaterial fog("lights/fog", 1.0f, kyVec3(1, 1, 1));
  fog.fogLight = true;
  kyRenderLightLocal* fogDef = PointLight(kyVec3(100, 0, 0), 100, &fog);
  auto view = View(kyVec3(0, 0, 0));
  R_ViewLightForDef(fogDef);
  R_AddLightSurfaces();
  // The cache hangs on the def's frustumTris, the same geometry the view light points to, so it
  // belongs to the light and not to one view.
  ASSERT_NE(fogDef->frustumTris->ambientCache, nullptr);
  EXPECT_GE(fogDef->frustumTris->ambientCache->frameUsed, 1) << "touched";
  world->FreeLightDef(fogDef->index);
  renderSystemLocal.FlushPendingUpdates();

  r_useOptimizedShadows.SetBool(true);
  // With culling on, a missing shadow could also mean one that was culled. With it off, the model
  // alone decides.
  r_useShadowCulling.SetBool(false);
  BoxModel empty;
  kyRenderModelStatic noShadowVerts;
  noShadowVerts.InitEmpty("flat");
  // Allocated without shadow vertices, so this model passes the check for surfaces and fails the
  // next one.
  triSurface_t* flat = R_AllocStaticTriSurf();
  noShadowVerts.AddSurface(modelSurface_t{0, nullptr, flat});
  kyRenderModelStatic shadowed;
  shadowed.InitEmpty("shadowed");
  // The smallest volume that serves: four shadow vertices and one triangle. Their contents are not
  // filled in, since the test looks at which surface is added and not at its shape.
  triSurface_t* volume = R_AllocStaticTriSurf();
  R_AllocStaticTriSurfShadowVerts(volume, 4);
  volume->numVerts = 4;
  R_AllocStaticTriSurfIndexes(volume, 3);
  volume->numIndexes = 3;
  shadowed.AddSurface(modelSurface_t{0, nullptr, volume});
  struct Case {
    kyRenderModel* model;
    std::string warning;
    bool added;
  } cases[] = {
      {&empty, "no surfs in prelight model 'box'", false},
      {&noShadowVerts, "R_AddLightSurfaces: prelight model 'flat' without shadowVertexes", false},
      {&shadowed, "", true},
  };
  for (const Case& c : cases) {
    // Warnings collect across cases, so they are cleared for the comparison to see this case's
    // alone.
    env.recorded.warnings.clear();
    // Lights of earlier cases stay in the world but get no view light in the new view, so the pass
    // does not reach them.
    kyRenderLightLocal* def = PointLight(kyVec3(100, 0, 0), 100, &white);
    def->record.areaShadowModel = c.model;
    auto v = View(kyVec3(0, 0, 0));
    viewLight_t* light = R_ViewLightForDef(def);
    R_AddLightSurfaces();
    EXPECT_EQ(env.recorded.warnings, c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.warning});
    ASSERT_EQ(light->shadows != nullptr, c.added) << c.model->Name();
    if (c.added) {
      EXPECT_EQ(light->shadows->geo, volume);
      // A prelight volume is drawn without a material and in the space of the view's world entity,
      // as its vertices are not relative to any entity.
      EXPECT_EQ(light->shadows->material, nullptr);
      EXPECT_EQ(light->shadows->kind, DSK_SHADOW);
      EXPECT_EQ(light->shadows->space, &v->worldEntity);
      EXPECT_NE(volume->shadowCache, nullptr);
    }
    // The models are locals that end with this test, while the def lives until TearDown, so the
    // def must not keep pointing at one.
    def->record.areaShadowModel = nullptr;
  }
}

// There are two roads: walking the entities of the light's areas, or, if the light was linked in
// the frame before, following the interactions it already has. Both must produce the same view
// entities.
TEST_F(ViewLights, LinkingGivesTouchedEntitiesInteractionsAndViewEntitiesOnBothRoads) {
  r_useInteractionTable.SetBool(true);
  // Made with 16 entries a side. An interaction is found at light index times 16 plus entity
  // index, so light 1 and entity 2 would use entry 18.
  world->BuildInteractionTable(16, 16, false);
  kyRenderEntityLocal* inside = Entity(kyVec3(100, 0, 0));
  // The light reaches x = 200 and this box begins at x = 392.
  kyRenderEntityLocal* outside = Entity(kyVec3(400, 0, 0));  // same area, beyond the light's planes
  kyRenderEntityLocal* other = Entity(kyVec3(150, 50, 0));
  kyRenderLightLocal* def = PointLight(kyVec3(100, 0, 0), 100, &white);
  auto view = View(kyVec3(0, 0, 0));
  R_ViewLightForDef(def);
  R_LinkLightInteractions(world.get(), def);
  EXPECT_EQ(ViewEntities(view.get()), (std::vector<const kyRenderEntityLocal*>{other, inside}));
  EXPECT_EQ(outside->interactions, nullptr);
  EXPECT_EQ(outside->lightLinkPass, world->lightLinkPass) << "stamped by the pass that culled it";
  for (kyRenderEntityLocal* e : {inside, other}) {
    ASSERT_NE(e->interactions, nullptr);
    EXPECT_EQ(world->interactionTable[def->index * 16 + e->index], e->interactions) << "the table and the list agree";
  }
  EXPECT_EQ(def->interactionsLinkedFrame, renderSystemLocal.GetFrameCount());

  // Linked in the frame before: the light's interactions give the same view entities, and an empty
  // one gives none on either road.
  auto next = View(kyVec3(0, 0, 0));
  // Backdates the mark so the shortcut is taken without advancing the frame counter.
  def->interactionsLinkedFrame = renderSystemLocal.GetFrameCount() - 1;
  R_LinkLightInteractions(world.get(), def);
  std::vector<const kyRenderEntityLocal*> seen = ViewEntities(next.get());
  // The two roads need not visit entities in the same order, so both sides are sorted and only
  // membership is compared.
  std::sort(seen.begin(), seen.end());
  std::vector<const kyRenderEntityLocal*> want{inside, other};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(seen, want);
  // An empty interaction stays linked as the record that this pair has nothing to draw, which
  // saves making it again but yields no view entity.
  other->interactions->MarkEmpty();
  for (bool shortcut : {true, false}) {
    auto v = View(kyVec3(0, 0, 0));
    // -1 can't be the previous frame, so it forces the area walk.
    def->interactionsLinkedFrame = shortcut ? renderSystemLocal.GetFrameCount() - 1 : -1;
    R_LinkLightInteractions(world.get(), def);
    EXPECT_EQ(ViewEntities(v.get()), (std::vector<const kyRenderEntityLocal*>{inside})) << shortcut;
  }
  // Four links have run by now, and the count is still one record each for inside and other.
  EXPECT_EQ(world->interactionAllocator.GetAllocCount(), 2) << "no record made twice";

  // An entity pushed into the light's area is met by the area walk at the next link.
  kyRenderEntityLocal* late = Entity(kyVec3(60, 0, 0));
  // Adding the entity reset the mark. Otherwise the shortcut could run, and it would miss an
  // entity that has no interaction with the light yet.
  EXPECT_EQ(def->interactionsLinkedFrame, -1);
  auto last = View(kyVec3(0, 0, 0));
  R_LinkLightInteractions(world.get(), def);
  EXPECT_NE(late->interactions, nullptr);
}

// The entity references standing in one of an area's two extra rings, in ring order.
std::vector<const kyRenderEntityLocal*> RingEntities(const worldArea_t* area, areaLink::ringLinks_t areaLink::*ring) {
  std::vector<const kyRenderEntityLocal*> found;
  // The area's own entityRefs member heads both rings and holds no entity. The member pointer
  // picks which pair of links to follow, and an empty ring leads straight back to the head, giving
  // an empty result.
  const areaLink* sentinel = &area->entityRefs;
  for (const areaLink* e = (sentinel->*ring).next; e != sentinel; e = (e->*ring).next) found.push_back(e->entity);
  return found;
}

TEST_F(ViewLights, LinkingMovesEntitiesLeftAloneOntoTheIdleRingAndReleasesKeepTheRingsWhole) {
  kyRenderEntityLocal* fresh = Entity(kyVec3(100, 0, 0));
  kyRenderEntityLocal* twoFrames = Entity(kyVec3(110, 0, 0));
  kyRenderEntityLocal* stale = Entity(kyVec3(120, 0, 0));
  const worldArea_t* area = fresh->areaRefs->area;
  // New references join the active ring at its tail, so it reads in the order of adding.
  ASSERT_EQ(RingEntities(area, &areaLink::active),
            (std::vector<const kyRenderEntityLocal*>{fresh, twoFrames, stale}));
  EXPECT_TRUE(RingEntities(area, &areaLink::idle).empty());

  const int frame = renderSystemLocal.GetFrameCount();
  // Two frames without an update still counts as active and three does not; these two entities
  // stand on either side of that limit.
  twoFrames->lastUpdateFrame = frame - 2;
  stale->lastUpdateFrame = frame - 3;
  kyRenderLightLocal* def = PointLight(kyVec3(100, 0, 0), 100, &white);
  auto view = View(kyVec3(0, 0, 0));
  R_LinkLightInteractions(world.get(), def);
  EXPECT_EQ(RingEntities(area, &areaLink::active), (std::vector<const kyRenderEntityLocal*>{fresh, twoFrames}));
  EXPECT_EQ(RingEntities(area, &areaLink::idle), (std::vector<const kyRenderEntityLocal*>{stale}));
  EXPECT_NE(stale->interactions, nullptr) << "an idle entity is still lit";

  // Freeing the interactions alone keeps the references, as idle ones stamped with this frame.
  fresh->lastUpdateFrame = frame - 5;
  R_FreeEntityDefDerivedData(fresh, ENTITY_CHANGE_FREE_INTERACTIONS);
  EXPECT_EQ(fresh->interactions, nullptr);
  ASSERT_NE(fresh->areaRefs, nullptr);
  EXPECT_EQ(fresh->lastUpdateFrame, frame);
  EXPECT_EQ(RingEntities(area, &areaLink::active), (std::vector<const kyRenderEntityLocal*>{twoFrames}));
  // Fresh goes in behind stale: the idle ring grows at its tail as well.
  EXPECT_EQ(RingEntities(area, &areaLink::idle), (std::vector<const kyRenderEntityLocal*>{stale, fresh}));
  R_FreeEntityDefDerivedData(fresh, ENTITY_CHANGE_FREE_INTERACTIONS);
  EXPECT_EQ(RingEntities(area, &areaLink::idle), (std::vector<const kyRenderEntityLocal*>{stale, fresh}))
      << "never joins a ring twice";

  // Released references leave every ring: the next walks meet no freed record.
  for (kyRenderEntityLocal* e : {fresh, twoFrames, stale}) world->FreeEntityDef(e->index);
  renderSystemLocal.FlushPendingUpdates();
  EXPECT_TRUE(RingEntities(area, &areaLink::active).empty());
  EXPECT_TRUE(RingEntities(area, &areaLink::idle).empty());
  auto next = View(kyVec3(0, 0, 0));
  // Nothing is asserted after this walk; it has to get through the emptied rings and return.
  R_LinkLightInteractions(world.get(), def);
}

TEST_F(ViewLights, EntitiesSuppressedExcludedOrUnlitGetNoInteraction) {
  LightMaterial fog("lights/fog", 1.0f, kyVec3(1, 1, 1));
  fog.fogLight = true;
  LightMaterial unshadowed("lights/unshadowed", 1.0f, kyVec3(1, 1, 1));
  unshadowed.materialFlags = MF_NOSHADOWS;
  // Fog lights are normally not linked, but forcing shadows overrides that, as the last row
  // expects.
  LightMaterial forced("lights/forced", 1.0f, kyVec3(1, 1, 1));
  forced.fogLight = true;
  forced.materialFlags = MF_FORCESHADOWS;
  struct Case {
    const char* what;
    const kyMaterial* material;
    // The rows use three of the four slots: the first hides the entity in a view, the third
    // excludes a light by number, and the fourth names the single view it may appear in, which
    // counts with RENDERVIEW_FLAG_ONLY_IN_VIEW set. The second stays 0.
    uint16_t filters[4];
    uint8_t viewFlags;
    uint8_t entityFlags;
    int lightNumber;
    bool linked;
    uint8_t recordFlags = 0;
    // The area's mark and the entity's flag must both be set to leave the entity unlit; the rows
    // try each without the other.
    bool areaUnlit = false;
  } cases[] = {
      {"a plain entity", &white, {0, 0, 0, 0}, 0, 0, 0, true},
      {"flagged in an area marked unlit", &white, {0, 0, 0, 0}, 0, 0, 0, false, RENDERENTITY_FLAG_AREA_UNLIT, true},
      {"flagged in an area not marked", &white, {0, 0, 0, 0}, 0, 0, 0, true, RENDERENTITY_FLAG_AREA_UNLIT, false},
      {"unflagged in an area marked unlit", &white, {0, 0, 0, 0}, 0, 0, 0, true, 0, true},
      {"hidden in this view", &white, {1, 0, 0, 0}, 0, 0, 0, false},
      {"hidden in another view", &white, {2, 0, 0, 0}, 0, 0, 0, true},
      {"excluded from this light", &white, {0, 0, 7, 0}, 0, 0, 7, false},
      {"excluded from another light", &white, {0, 0, 7, 0}, 0, 0, 8, true},
      {"restricted to another view", &white, {0, 0, 0, 2}, RENDERVIEW_FLAG_ONLY_IN_VIEW, 0, 0, false},
      {"restricted to this view", &white, {0, 0, 0, 1}, RENDERVIEW_FLAG_ONLY_IN_VIEW, 0, 0, true},
      {"not lit", &white, {0, 0, 0, 0}, 0, RENDERENTITY_NOT_LIT, 0, false},
      {"a fog light", &fog, {0, 0, 0, 0}, 0, 0, 0, false},
      {"a light casting no shadows", &unshadowed, {0, 0, 0, 0}, 0, 0, 0, false},
      {"a fog light forcing shadows", &forced, {0, 0, 0, 0}, 0, 0, 0, true},
  };
  for (const Case& c : cases) {
    kyRenderEntityLocal* entity = Entity(kyVec3(100, 0, 0));
    std::memcpy(entity->record.viewFilters, c.filters, sizeof(c.filters));
    // RENDERENTITY_NOT_LIT is carried in the record's ownsJoints field, separate from the flags
    // field set below it.
    entity->record.ownsJoints = c.entityFlags;
    entity->record.flags = c.recordFlags;
    // Written in every round, true or false, so a mark set by one case does not carry into the
    // next.
    world->SetAreaEntitiesUnlit(0, c.areaUnlit);
    kyRenderLightLocal* def = PointLight(kyVec3(100, 0, 0), 100, c.material);
    def->record.lightNumber = c.lightNumber;
    auto view = View(kyVec3(0, 0, 0));
    view->renderView.flags = c.viewFlags;
    R_LinkLightInteractions(world.get(), def);
    EXPECT_EQ(entity->interactions != nullptr, c.linked) << c.what;
    // Both defs go, so each case has a single entity and a single light and a link can't come from
    // an earlier pair.
    world->FreeLightDef(def->index);
    world->FreeEntityDef(entity->index);
    renderSystemLocal.FlushPendingUpdates();
  }
}

TEST_F(ViewLights, FinishingDropsIdleShadowsTightensScissorsAndSortsStably) {
  auto view = View(kyVec3(0, 0, 0));
  kyRenderLightLocal* idleDef = PointLight(kyVec3(100, 0, 0), 100, &white);
  kyRenderLightLocal* litDef = PointLight(kyVec3(100, 0, 0), 100, &white);
  viewLight_t* idle = R_ViewLightForDef(idleDef);
  viewLight_t* lit = R_ViewLightForDef(litDef);
  // As wide as the viewport, so the tightening at the end has something to cut.
  lit->scissorRect = kyScreenRect{0, 0, 479, 479, 0, 1};
  triSurface_t tris[3] = {};
  vertCache_t caches[2] = {};
  // Surfaces 0 and 2 are different geometry sharing one cache. They tie in the sort, and that tie
  // is what shows whether equal surfaces keep their order.
  tris[0].ambientCache = &caches[1];
  tris[1].ambientCache = &caches[0];
  tris[2].ambientCache = &caches[1];
  LightMaterial m1("m1", 1, kyVec3(1, 1, 1)), m2("m2", 1, kyVec3(1, 1, 1));
  // The sort goes by the material's address, and the order of two locals in memory isn't fixed, so
  // the lower one is picked at run time.
  const kyMaterial* low = &m1 < &m2 ? static_cast<const kyMaterial*>(&m1) : &m2;
  const kyMaterial* high = low == &m1 ? static_cast<const kyMaterial*>(&m2) : &m1;
  // A null material stands for a shadow surface here. The rectangle is passed by value and its
  // address is good only during the call, which suffices because the draw surface holds its own
  // scissor.
  auto add = [&](drawSurf_t** chain, const triSurface_t* geo, const kyMaterial* m, kyScreenRect rect) {
    return R_AddLightDrawSurf(chain, geo, nullptr, m, &rect, m == nullptr, 0);
  };
  // This light gets shadows but no interactions: with no surface lit, there is nothing for them to
  // darken, and both chains must be dropped.
  R_AddLightDrawSurf(&idle->shadows, &tris[0], nullptr, nullptr, &lit->scissorRect, true, 0);
  R_AddLightDrawSurf(&idle->directShadows, &tris[0], nullptr, nullptr, &lit->scissorRect, true, 0);
  // Prepended: the chain reads last added first.
  drawSurf_t* e = add(&lit->interactions, &tris[2], low, kyScreenRect{50, 50, 60, 60, 0, 1});
  drawSurf_t* d = add(&lit->interactions, &tris[1], low, kyScreenRect{10, 10, 20, 20, 0, 1});
  drawSurf_t* c = add(&lit->interactions, &tris[2], high, kyScreenRect{10, 10, 20, 20, 0, 1});
  drawSurf_t* b = add(&lit->interactions, &tris[0], low, kyScreenRect{10, 10, 20, 20, 0, 1});
  drawSurf_t* a = add(&lit->interactions, &tris[2], low, kyScreenRect{10, 10, 20, 20, 0, 1});
  drawSurf_t* shadow = add(&lit->shadows, &tris[0], nullptr, kyScreenRect{0, 0, 479, 479, 0, 1});
  drawSurf_t* directShadow = add(&lit->directShadows, &tris[0], nullptr, kyScreenRect{0, 0, 479, 479, 0, 1});
  auto chain = [](const drawSurf_t* s) {
    std::vector<const drawSurf_t*> order;
    for (; s; s = s->nextOnLight) order.push_back(s);
    return order;
  };

  // The first run has the scissor setting off: idle shadows are dropped all the same, while the
  // lit light's chain and shadow scissors stay as they were.
  r_useShadowSurfaceScissor.SetBool(false);
  R_FinishViewLights();
  EXPECT_EQ(idle->shadows, nullptr);
  EXPECT_EQ(idle->directShadows, nullptr);
  EXPECT_EQ(chain(lit->interactions), (std::vector<const drawSurf_t*>{a, b, c, d, e})) << "nothing sorted";
  EXPECT_TRUE(SameRect(shadow->scissor, kyScreenRect{0, 0, 479, 479, 0, 1}));

  r_useShadowSurfaceScissor.SetBool(true);
  r_sortInteractions.SetBool(true);
  R_FinishViewLights();
  // By material, then vertex cache, equal surfaces in the order they stood.
  const bool cache0First = &caches[0] < &caches[1];
  // Surface d alone uses caches[0], so it moves to the front or the back of the low material's
  // group depending on which cache has the lower address. The tied a, b and e keep their order
  // either way, and c follows with the higher material.
  const std::vector<const drawSurf_t*> lowOrder =
      cache0First ? std::vector<const drawSurf_t*>{d, a, b, e} : std::vector<const drawSurf_t*>{a, b, e, d};
  std::vector<const drawSurf_t*> want = lowOrder;
  want.push_back(c);
  EXPECT_EQ(chain(lit->interactions), want);
  // The shadows reach no further than the surfaces they may darken.
  const kyScreenRect onLit{10, 10, 60, 60, 0, 1};
  EXPECT_TRUE(SameRect(directShadow->scissor, onLit));
  EXPECT_TRUE(SameRect(shadow->scissor, onLit));
  EXPECT_TRUE(SameRect(lit->scissorRect, onLit));
}
