// Sounds reach the listener through portals: the spatialised distance and origin on a row of
// areas with an open and a closed portal, the search depth, known areas, "occlude_once", and the
// debug shapes of s_drawSounds and s_debugSoundEmitter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "sound/SoundCVars.h"
#include "sound/SoundShader.h"
#include "sound/SoundSystemLocal.h"
#include "sound/SoundWorldLocal.h"
#include "tests/sound/SoundDeclTestEnv.h"
#include "tests/sound/SoundFileTestEnv.h"
#include "tests/sound/GridRenderWorld.h"

extern kyCVar s_debugSoundEmitter;

namespace {

using namespace soundFixtures;

constexpr float METRES = 0.0254f;

class SoundOcclusion : public SoundDeclTest {
protected:
  SoundOcclusion() {
    for (kyCVar* c : {&s_useOcclusion, &s_doorDistanceAdd, &s_drawSounds, &s_drawSoundScale, &s_debugSoundEmitter,
                      &s_quadraticFalloff}) {
      env.Use(*c);
    }
    decls.AddFile("s/a.wav", Wave(1, 44100, Tone(44100, 1, 44100)));
  }
  ~SoundOcclusion() override {
    if (world) soundSystemLocal.FreeSoundWorld(world);
  }
  // A world over render areas in a row, area 1's far portal (the second) closed.
  void MakeWorld(int areas) {
    render.reset(new kyGridRenderWorld(areas, 1, {1}));
    world = static_cast<kySoundWorldLocal*>(soundSystemLocal.AllocSoundWorld(render.get()));
    emitter = static_cast<kySoundEmitterLocal*>(world->AllocSoundEmitter());
  }
  // Plays a sound of another listener at origin (units) and moves the listener, which searches.
  void Play(const kyVec3& origin, const kyVec3& listener, int knownArea = 0, const char* flags = "") {
    emitter->StopSound(0);
    kySoundParms parms = {};
    parms.knownArea = knownArea;
    emitter->UpdateEmitter(origin, 1, &parms);
    emitter->StartSound(Shader("o" + std::to_string(shaders++), std::string("minDistance 1 maxDistance 40 ") + flags + " s/a.wav"),
                        0, 0, 0.0f, 0);
    Listen(listener);
  }
  void Listen(const kyVec3& listener) { world->PlaceListener(listener, mat3_identity, 0, gameTime += 16); }

  std::unique_ptr<kyGridRenderWorld> render;
  kySoundWorldLocal* world = nullptr;
  kySoundEmitterLocal* emitter = nullptr;
  int shaders = 0;
  int gameTime = 0;
};

TEST_F(SoundOcclusion, PathsThroughPortalsGiveTheDistanceAndTheDoorway) {
  MakeWorld(3);
  const float d = std::sqrt(50.0f * 50.0f + 10.0f * 10.0f);
  const struct {
    const char* what;
    kyVec3 origin, listener;
    int knownArea;
    const char* flags;
    float units;        // the spatialised distance
    kyVec3 heardFrom;
  } cases[] = {
      {"same area", kyVec3(50, 10, 0), kyVec3(20, -10, 0), 0, "", std::sqrt(30.0f * 30.0f + 20.0f * 20.0f), kyVec3(50, 10, 0)},
      {"open portal", kyVec3(50, 10, 0), kyVec3(150, -10, 0), 0, "", 2 * d, kyVec3(100, 0, 0)},
      {"the line misses the portal", kyVec3(50, 100, 0), kyVec3(150, 100, 0), 0, "", 2 * std::sqrt(50.0f * 50.0f + 80.0f * 80.0f),
       kyVec3(100, 20, 0)},
      {"closed portal", kyVec3(150, 0, 0), kyVec3(250, 0, 0), 0, "", 100 + 150, kyVec3(200, 0, 0)},
      {"both portals", kyVec3(50, 0, 0), kyVec3(250, 0, 0), 0, "", 200 + 150, kyVec3(200, 0, 0)},
      {"no occlusion", kyVec3(50, 0, 0), kyVec3(250, 0, 0), 0, "no_occlusion", 200, kyVec3(50, 0, 0)},
      {"known to be the listener's area", kyVec3(50, 0, 0), kyVec3(150, 0, 0), 2, "", 0, kyVec3(50, 0, 0)},
      // From the listener through portal centres, without the leg to the emitter.
      {"known area", kyVec3(0, 0, 0), kyVec3(150, 30, 0), 1, "", std::sqrt(50.0f * 50.0f + 30.0f * 30.0f), kyVec3(100, 0, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Play(c.origin, c.listener, c.knownArea, c.flags);
    const float want = c.units * METRES;
    EXPECT_NEAR(emitter->realDistance, want, 0.002f * want + 1e-6f);
    // Pulling a point into the portal divides by an edge length measured to within 0.2 %.
    for (int i = 0; i < 3; i++) EXPECT_NEAR(emitter->spatializedOrigin[i], c.heardFrom[i], 0.3f) << i;
    EXPECT_NEAR(emitter->directDistance, (c.origin - c.listener).Length() * METRES, 0.01f);
  }
}

TEST_F(SoundOcclusion, TheSearchStopsAfterTenPortals) {
  MakeWorld(12);
  render->SetPortalState(2, 0);  // all open
  Play(kyVec3(50, 0, 0), kyVec3(1050, 0, 0));
  EXPECT_NEAR(emitter->realDistance, 1000 * METRES, 0.05f) << "ten portals";
  Play(kyVec3(50, 0, 0), kyVec3(1150, 0, 0));
  EXPECT_NEAR(emitter->realDistance, 40.5f, 0.01f) << "eleven portals: the search limit, beyond the sound's reach";
  EXPECT_EQ(emitter->ActiveChannels()[0]->ComputeVolume(emitter, soundSystemLocal.GetCurrent44kHzTime()), 0.0f);
}

TEST_F(SoundOcclusion, OccludeOnceRecomputesOnlyTheLastLeg) {
  MakeWorld(3);
  for (const char* flags : {"occlude_once", ""}) {
    SCOPED_TRACE(flags);
    Play(kyVec3(50, 10, 0), kyVec3(150, -10, 0), 0, flags);
    Listen(kyVec3(150, 50, 0));
    const bool once = *flags != 0;
    // Kept: the doorway of the first search; searched again: the line now meets the portal's edge.
    const kyVec3 doorway = once ? kyVec3(100, 0, 0) : kyVec3(100, 20, 0);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(emitter->spatializedOrigin[i], doorway[i], 0.05f) << i;
    const float units = once ? std::sqrt(2600.0f) + std::sqrt(5000.0f) : std::sqrt(2500.0f + 100.0f) + std::sqrt(2500.0f + 900.0f);
    EXPECT_NEAR(emitter->realDistance, units * METRES, 0.002f * units * METRES);
  }
}

TEST_F(SoundOcclusion, DebugDrawingHandsItsShapesToTheRenderWorld) {
  MakeWorld(3);
  s_drawSounds.SetInteger(1);
  Play(kyVec3(50, 10, 0), kyVec3(150, -10, 0));
  ASSERT_EQ(render->shapes.size(), 3u);
  const auto& box = render->shapes[0];
  EXPECT_EQ(box.kind, "bounds");
  const float grey = 1.0f - emitter->realDistance / 40.0f;
  EXPECT_NEAR(box.color.x, grey, 1e-5f);
  EXPECT_FLOAT_EQ(box.color.w, 0.25f);
  EXPECT_EQ(box.a, kyVec3(40, 0, -10));
  EXPECT_EQ(render->shapes[1].kind, "arrow");
  EXPECT_EQ(render->shapes[1].color, kyVec4(1, 0, 0, 1));
  EXPECT_NEAR(render->shapes[1].b.x, 100.0f, 0.05f) << "to the doorway";
  EXPECT_EQ(render->shapes[2].kind, "text");
  EXPECT_EQ(render->shapes[2].text, "1");
  EXPECT_NEAR(render->shapes[2].a.z, -8.0f, 1e-4f);

  render->shapes.clear();
  s_drawSounds.SetInteger(3);
  Listen(kyVec3(150, -10, 0));
  ASSERT_EQ(render->shapes.size(), 6u);
  EXPECT_EQ(render->shapes[1].kind, "text") << "no arrow to the doorway above 2";
  EXPECT_EQ(render->shapes[2].kind, "circle");
  EXPECT_NEAR(render->shapes[2].size, 39.37f, 1e-3f);
  EXPECT_EQ(render->shapes[2].color, kyVec4(0, 1, 0, 1));
  EXPECT_NEAR(render->shapes[3].size, 40 * 39.37f, 1e-2f);
  EXPECT_EQ(render->shapes[3].lifetime, 2000);
  EXPECT_EQ(render->shapes[4].kind, "arrow");
  EXPECT_EQ(render->shapes[4].color, kyVec4(1, 1, 0, 1));
  EXPECT_EQ(render->shapes[5].text, "test/o0 (2/2 1/40)");
  EXPECT_NEAR(render->shapes[5].a.z, 0.0f, 1e-4f) << "the next line up";

  // Out of reach: a blue box from 2 on, nothing below.
  render->shapes.clear();
  s_drawSounds.SetInteger(1);
  Play(kyVec3(50, 0, 0), kyVec3(250, 0, 0));
  emitter->ActiveChannels()[0]->parms.maxDistance = 5;
  render->shapes.clear();
  Listen(kyVec3(250, 0, 0));
  EXPECT_TRUE(render->shapes.empty());
  s_drawSounds.SetInteger(2);
  Listen(kyVec3(250, 0, 0));
  ASSERT_EQ(render->shapes.size(), 2u);
  EXPECT_EQ(render->shapes[0].color, kyVec4(0, 0, 1, 1));

  // The search toward a known area draws its steps for the emitter s_debugSoundEmitter names.
  s_drawSounds.SetInteger(0);
  s_debugSoundEmitter.SetInteger(emitter->Index());
  render->shapes.clear();
  Play(kyVec3(0, 0, 0), kyVec3(150, 30, 0), 1);
  const auto step = std::find_if(render->shapes.begin(), render->shapes.end(), [](const kyGridRenderWorld::shape_t& s) {
    return (s.a - kyVec3(150, 30, 0)).Length() < 0.05f;  // from the listener, placed last, in metres and back
  });
  ASSERT_NE(step, render->shapes.end());
  EXPECT_EQ(step->kind, "arrow");
  EXPECT_EQ(step->color, kyVec4(0, 0, 1, 1));
  EXPECT_EQ(step->b, kyVec3(100, 0, 0)) << "to the portal's centre";
  EXPECT_EQ(step->size, 8.0f);
  s_debugSoundEmitter.SetInteger(-1);
}

// Every path of up to ten portals, tried one by one without cutting any branch, with true lengths:
// the shortest total from the point through the portals to the listener.
float ExhaustiveUnits(kyGridRenderWorld& grid, int area, const kyVec3& point, int listenerArea, const kyVec3& listener,
                      std::vector<int>& path, float door) {
  if (area == listenerArea) return (point - listener).Length();
  if (path.size() == 11) return 1e30f;
  float best = 1e30f;
  for (int i = 0; i < grid.NumPortalsInArea(area); i++) {
    const portalInfo_t portal = grid.GetPortal(area, i);
    const int next = portal.areas[1];
    if (std::find(path.begin(), path.end(), next) != path.end()) continue;
    const kyVec3 normal(portal.plane[0], portal.plane[1], portal.plane[2]);
    const kyVec3 d = listener - point;
    kyVec3 hit(portal.center[0], portal.center[1], portal.center[2]);
    if (normal * d != 0.0f) {
      hit = point - ((normal * point + portal.plane[3]) / (normal * d)) * d;
      const int n = portal.w->GetNumPoints();
      for (int j = 0; j < n; j++) {
        const kyVec3 a = (*portal.w)[j].ToVec3(), b = (*portal.w)[(j + 1) % n].ToVec3();
        const kyVec3 edge = normal.Cross(b - a);
        const float s = edge * (hit - b);
        if (s > 0.0f) hit = hit - (s / (edge * edge)) * edge;
      }
    }
    path.push_back(next);
    const float rest = ExhaustiveUnits(grid, next, hit, listenerArea, listener, path, door);
    path.pop_back();
    best = std::min(best, (hit - point).Length() + (portal.blockingBits ? door : 0.0f) + rest);
  }
  return best;
}

// The search cuts branches that cannot win and tries the promising ones first; on a grid with
// many ways round it finds what trying every way finds.
TEST_F(SoundOcclusion, TheSearchFindsTheShortestOfAllWays) {
  render.reset(new kyGridRenderWorld(4, 4, {1, 5, 14}));
  world = static_cast<kySoundWorldLocal*>(soundSystemLocal.AllocSoundWorld(render.get()));
  emitter = static_cast<kySoundEmitterLocal*>(world->AllocSoundEmitter());
  const kyVec3 listener(250, 830, 0);
  for (const kyVec3& origin : {kyVec3(30, -150, 0), kyVec3(370, -20, 5), kyVec3(80, 1300, -30), kyVec3(390, 1390, 0),
                               kyVec3(150, 420, 0)}) {
    SCOPED_TRACE(origin.x + origin.y);
    Play(origin, listener);
    std::vector<int> path = {render->PointInArea(origin)};
    const float want = ExhaustiveUnits(*render, path[0], origin, render->PointInArea(listener), listener, path, 150.0f);
    EXPECT_NEAR(emitter->realDistance, want * METRES, 0.003f * want * METRES);
  }
}

}  // namespace

namespace {

// A winding of points in the plane x = 100.
std::unique_ptr<kyWinding> Winding(std::initializer_list<kyVec3> points) {
  std::unique_ptr<kyWinding> w(new kyWinding);
  for (const kyVec3& p : points) w->AddPoint(p);
  return w;
}

// The edges kept between searches are those of the portal as it is now: another winding, a moved
// plane or a reset makes them again.
TEST_F(SoundOcclusion, KeptPortalEdgesFollowTheWindingThePlaneAndANewMap) {
  MakeWorld(3);
  kySoundPortalEdges& kept = world->portalEdges;
  std::unique_ptr<kyWinding> square = Winding({kyVec3(100, -20, -20), kyVec3(100, -20, 20), kyVec3(100, 20, 20), kyVec3(100, 20, -20)});
  std::unique_ptr<kyWinding> triangle = Winding({kyVec3(100, 0, 0), kyVec3(100, 50, 0), kyVec3(100, 0, 50)});
  portalInfo_t portal = {};
  portal.w = square.get();
  portal.plane[0] = 1.0f;
  portal.plane[3] = -100.0f;
  portal.portalNumber = 3;
  int n = 0;
  const kySoundPortalEdges::edge_t* edges = kept.Edges(portal, n);
  ASSERT_EQ(n, 4);
  EXPECT_EQ(edges[0].end, kyVec3(100, -20, 20));
  EXPECT_EQ(edges[3].end, kyVec3(100, -20, -20)) << "the last edge closes the winding";
  EXPECT_EQ(edges[0].normal, kyVec3(1, 0, 0).Cross(kyVec3(0, 0, 40)));
  EXPECT_EQ(kept.Edges(portal, n), edges) << "kept";

  portal.w = triangle.get();
  edges = kept.Edges(portal, n);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(edges[0].end, kyVec3(100, 50, 0));

  portal.plane[0] = -1.0f;
  portal.plane[3] = 100.0f;
  edges = kept.Edges(portal, n);
  EXPECT_EQ(edges[0].normal, kyVec3(-1, 0, 0).Cross(kyVec3(0, 50, 0))) << "the plane turned";

  // The same winding changed in place, as a map load that reuses its memory could: the world's
  // reset of the listener before a new map forgets the old edges.
  (*triangle)[1] = kyVec5(100, 60, 0, 0, 0);
  world->ResetListener();
  edges = kept.Edges(portal, n);
  EXPECT_EQ(edges[0].end, kyVec3(100, 60, 0));
}

}  // namespace
