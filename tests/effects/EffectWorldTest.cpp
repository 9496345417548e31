// What running effects ask of the world around them: lights and decals through a recording render
// world of the game's session, traces and impact effects through a game object standing in for the
// game module over a floor, and the heap left alone by the frames of running effects.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "corelib/geometry/TraceModel.h"
#include "corelib/geometry/Winding.h"
#include "corelib/math/Math.h"
#include "effects/BSE.h"
#include "effects/GameServices.h"
#include "effects/Particle.h"
#include "effects/Segment.h"
#include "framework/common/CommonLocal.h"
#include "renderer/RenderEffect.h"
#include "renderer/model/RenderModel.h"
#include "renderer/trisurf/TriSurface.h"
#include "tests/effects/EffectsTestEnv.h"
#include "tests/framework/NullGame.h"
#include "tests/support/SessionStub.h"
#include "tests/support/TestRenderSystem.h"

namespace {

// Heap allocations made while counting is on.
std::atomic<bool> countAllocations{false};
std::atomic<long> allocations{0};

}  // namespace

// Replaces the global operator new for the whole test binary, so allocations made inside the
// effects code are counted as well as the test's own. A size of 0 is raised to 1 because operator
// new may not return null, while malloc(0) may.
void* operator new(size_t size) {
  if (countAllocations.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Counts for itself and calls malloc directly instead of going through the scalar form, so one
// new[] adds exactly 1 to the counter.
void* operator new[](size_t size) {
  if (countAllocations.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// The four deletes have to be replaced together with the news: the blocks come from malloc, so
// free must take them back. The sized forms ignore the size, and frees are not counted.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace {

// Every light and decal the effects hand to the game's world.
struct kyEffectsWorld : kyTestRenderWorld {
  // The handle given out is the light's index in lights, with live growing in step. In quiet mode
  // it is a bare counter value that indexes nothing, which is why the update and free calls leave
  // the vectors alone while quiet is set.
  int AddLightDef(const renderLight_t* light) override {
    if (quiet) return quietHandles++;
    lights.push_back(*light);
    live.push_back(true);
    log.push_back("add " + std::to_string(lights.size() - 1));
    return static_cast<int>(lights.size()) - 1;
  }
  // Updates are counted in both modes, since adding to an integer needs no heap; only the copy of
  // the light is left out when quiet.
  void UpdateLightDef(int handle, const renderLight_t* light) override {
    ++updates;
    if (!quiet) lights[handle] = *light;
  }
  // Logs a second free of the same handle as "free 0 again", so a test that compares the log sees
  // a double free rather than having it pass unnoticed.
  void FreeLightDef(int handle) override {
    if (quiet) return;
    log.push_back("free " + std::to_string(handle) + (live[handle] ? "" : " again"));
    live[handle] = false;
  }
  // Copies the winding's points and the four words out, so the tests can look at a decal after the
  // call has returned and the effect has been freed.
  void ProjectDecalOntoWorld(const kyWinding& winding, const kyVec3& origin, bool parallel,
                             const int32_t* words) override {
    if (quiet) {
      ++quietDecals;
      return;
    }
    decal_t d;
    for (int i = 0; i < winding.GetNumPoints(); ++i) d.points.push_back(winding[i]);
    d.origin = origin;
    d.parallel = parallel;
    for (int i = 0; i < 4; ++i) d.words[i] = words[i];
    decals.push_back(d);
  }
  struct decal_t {
    std::vector<kyVec5> points;
    kyVec3 origin;
    bool parallel;
    int32_t words[4];
  };
  // Entries are not removed when a light is freed, so handles stay valid as indices and
  // lights.back() is the newest light. Tests clear log between cases but not this, so handles go
  // on rising.
  std::vector<renderLight_t> lights;
  std::vector<bool> live;
  std::vector<std::string> log;
  int updates = 0;
  std::vector<decal_t> decals;
  // Counts without recording, so the world itself touches no heap.
  bool quiet = false;
  int quietHandles = 0;
  int quietDecals = 0;
};

struct kyEffectsSession : kySessionStub {
  kyRenderWorld* GameRenderWorld() const override { return world; }
  kyRenderWorld* world = nullptr;
};

// The game module's part: the view at viewOrigin with fov, traces against the floor plane z = 0
// (its normal up), and the impact effects it is asked to play.
class kyFloorGame : public kyNullGame {
public:
  void GetCurrentView(kyVec3& origin, kyMat3& axis, float& f) override {
    origin = viewOrigin;
    axis.Identity();
    f = fov;
  }
  void PlayEffect(int index, const kyVec3&, const kyVec3& origin, const kyMat3&, int, const kyVec3&, float) override {
    played.push_back({index, origin});
  }
  // The model is ignored, so a particle is traced as a point and comes to rest with its position
  // on the floor rather than its extent above it.
  void TraceModel(trace_t& result, const kyVec3& start, const kyVec3& end, const kyTraceModel*, int mask) override {
    Trace(result, start, end, mask);
  }
  void TracePoint(trace_t& result, const kyVec3& start, const kyVec3& end, int mask) override {
    Trace(result, start, end, mask);
  }
  // Only a motion that starts on or above the floor and ends below it hits. From z = 5 to z = -15
  // the fraction is 5 / 20 = 0.25 and endpos lies on z = 0. A start at exactly 0 going down hits
  // at fraction 0, while one already below passes through. The condition also keeps the divisor
  // above zero. On a miss the normal is not written.
  void Trace(trace_t& result, const kyVec3& start, const kyVec3& end, int mask) {
    ++traces;
    masks |= mask;
    result.fraction = 1.0f;
    result.endpos = end;
    if (start.z >= 0.0f && end.z < 0.0f) {
      result.fraction = start.z / (start.z - end.z);
      result.endpos = start + (end - start) * result.fraction;
      result.c.normal = kyVec3(0.0f, 0.0f, 1.0f);
    }
  }
  struct played_t {
    int index;
    kyVec3 origin;
  };
  kyVec3 viewOrigin = kyVec3(0.0f, 0.0f, 0.0f);
  float fov = 90.0f;
  std::vector<played_t> played;
  int traces = 0;
  // The union of the masks of all traces so far. Comparing it with one expected value shows that
  // no trace carried a bit outside that value.
  int masks = 0;
};

// Puts the recording world, session and game in place of the global ones for the length of one
// test. The base class has already set up the declarations and the effects manager by the time
// this constructor runs.
class EffectWorld : public EffectsTest {
protected:
  EffectWorld() {
    for (kyCVar* cvar : {&bse_render, &bse_detailLevel, &bse_physics, &bse_debris, &bse_speeds, &bse_rateLimit,
                         &bse_maxDecalDistance, &r_sortParticles}) {
      env.Use(*cvar);
    }
    savedSession = gameSession;
    session.world = &world;
    gameSession = &session;
    savedGame = commonLocal.Game();
    commonLocal.SetGame(&game);
    // A fixed seed makes whatever is drawn from this generator, such as a spawn position, repeat
    // from run to run.
    kyMath::randomSeed = 99;
  }
  ~EffectWorld() override {
    // The globals are put back before the members they point at are destroyed. The base
    // destructor, which shuts the effects manager down, runs after that, so tests free their
    // effects themselves while this world and game are still in place.
    commonLocal.SetGame(savedGame);
    gameSession = savedSession;
  }
  // Plays the effect at origin, gravity pulling down at 400 units/s^2.
  void Start(woRenderEffectLocal& def, const woDeclEffect* decl, bool loop, const kyVec3& origin) {
    def.index = 0;
    def.record.effect = decl;
    // Only the diagonal of the axis is written, so this gives an identity only for a def whose
    // other elements are still zero. Each test hands in a new one.
    for (int i = 0; i < 3; ++i) {
      def.record.axis[i][i] = 1.0f;
      def.record.origin[i] = origin[i];
    }
    def.record.values[REFV_GRAVITY + 2] = -400.0f;
    def.record.values[REFV_ATTENUATION_SCALE] = 1.0f;
    def.record.options[REFO_LOOP] = loop;
    for (int i = 0; i < 5; ++i) def.record.shaderParms[i] = 1.0f;
    // A failed ASSERT in a helper returns from the helper only; the calling test carries on. The
    // effect starts at time 0, which the seconds given to Service are measured from.
    ASSERT_TRUE(bseManagerLocal.PlayEffect(&def, 0.0f));
  }
  bool Service(woRenderEffectLocal& def, float seconds) {
    // The def keeps whole milliseconds while the manager takes seconds. Rounding, not truncating,
    // keeps a product just under a whole number from losing a millisecond.
    def.time = static_cast<int>(std::lround(seconds * 1000.0f));
    bool update = false;
    return bseManagerLocal.ServiceEffect(&def, seconds, update);
  }

  kyEffectsWorld world;
  kyEffectsSession session;
  kySession* savedSession = nullptr;
  kyFloorGame game;
  kyGame* savedGame = nullptr;
};

}  // namespace

TEST_F(EffectWorld, LightsTakeTheirFlagsAndRadiusAndAreFreedOnce) {
  struct Case {
    const char* name;
    const char* keywords;
    uint8_t flags;
  };
  // Bit 0x4 is expected in all four cases. The keyword shadows clears 0x1 and specular clears 0x2,
  // so a plain light has all three bits and one with both keywords has 0x4 alone.
  const Case cases[] = {{"plainLight", "", 0x4 | 0x1 | 0x2},
                        {"shadowLight", "shadows", 0x4 | 0x2},
                        {"specularLight", "specular", 0x4 | 0x1},
                        {"fullLight", "shadows specular", 0x4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world.log.clear();
    const std::string body = std::string("light a { duration 1, 1 light { ") + c.keywords +
                             " duration 1, 1 start { size { point 0.5, 40, 2 } tint { point 1, 0.5, 0.25 } } } }";
    woDeclEffect* decl = Effect(c.name, body);
    woRenderEffectLocal def;
    Start(def, decl, false, kyVec3(10.0f, 20.0f, 30.0f));
    Service(def, 0.1f);
    ASSERT_EQ(world.log.size(), 1u);
    const renderLight_t& light = world.lights.back();
    EXPECT_EQ(light.flags, c.flags);
    EXPECT_EQ(light.radius[0], 1.0f) << "a radius below 1 becomes 1";
    EXPECT_EQ(light.radius[1], 40.0f);
    EXPECT_EQ(light.radius[2], 2.0f);
    EXPECT_EQ(light.origin[0], 10.0f);
    EXPECT_EQ(light.shaderParms[1], 0.5f);
    // End of life frees it, once.
    Service(def, 1.5f);
    // Both services fall after the light's end at 1 s, and FreeEffect follows, so there are three
    // chances to free the light. The exact comparison of the log allows just one.
    Service(def, 1.6f);
    bseManagerLocal.FreeEffect(&def);
    EXPECT_EQ(world.log, (std::vector<std::string>{"add " + std::to_string(world.lights.size() - 1),
                                                   "free " + std::to_string(world.lights.size() - 1)}));
  }
}

TEST_F(EffectWorld, AConstantLightStaysUntilTheEffectStopsOrIsFreed) {
  woDeclEffect* decl = Effect("steadyLight", "light a { constant light { duration 0.2, 0.2 } }");
  for (bool stop : {true, false}) {
    world.log.clear();
    woRenderEffectLocal def;
    Start(def, decl, true, kyVec3(0.0f, 0.0f, 0.0f));
    // Thirty services over 3 s, fifteen times the light's duration of 0.2 s, so a light that ended
    // by its duration would show up as a second log entry.
    for (int ms = 100; ms <= 3000; ms += 100) Service(def, ms * 0.001f);
    EXPECT_EQ(world.log.size(), 1u) << "never freed by time";
    EXPECT_GT(world.updates, 0);
    // One pass stops the effect and services it once more before freeing it, the other frees it
    // while it still runs. Both must end with one add and one free.
    if (stop) {
      bseManagerLocal.StopEffect(&def);
      Service(def, 3.1f);
    }
    bseManagerLocal.FreeEffect(&def);
    ASSERT_EQ(world.log.size(), 2u);
    EXPECT_EQ(world.log[1].find("again"), std::string::npos);
  }
}

TEST_F(EffectWorld, DecalsProjectAlongTheNegatedFirstAxisWithinTheirDistance) {
  woDeclEffect* decl = Effect("scorch", "decal a { decal { material textures/scorch start { size { point 16, 16, 0 "
                                        "} } } }");
  struct Case {
    float fov;
    float distance;
    bool spawned;
  };
  // Each pair brackets the distance limit for its field of view, and the limit grows as the view
  // narrows: 4200 is already too far at 90 degrees, while 6100 still spawns at 60.
  for (const Case& c : {Case{90.0f, 4000.0f, true}, Case{90.0f, 4200.0f, false}, Case{60.0f, 6100.0f, true},
                        Case{60.0f, 6200.0f, false}}) {
    world.decals.clear();
    game.fov = c.fov;
    game.viewOrigin = kyVec3(c.distance, 0.0f, 0.0f);
    woRenderEffectLocal def;
    Start(def, decl, false, kyVec3(0.0f, 0.0f, 0.0f));
    Service(def, 0.05f);
    // Freed before the assertions, so that a failing ASSERT does not leave the effect running in
    // the manager.
    bseManagerLocal.FreeEffect(&def);
    ASSERT_EQ(world.decals.size(), c.spawned ? 1u : 0u) << c.fov << " " << c.distance;
    if (!c.spawned) continue;
    const kyEffectsWorld::decal_t& d = world.decals[0];
    // Along -x with the depth 8 a size depth of 0 becomes: the centre 8 in front, the origin 8 behind.
    EXPECT_TRUE(d.origin.Compare(kyVec3(8.0f, 0.0f, 0.0f), 1e-4f)) << d.origin.ToString();
    EXPECT_TRUE(d.parallel);
    ASSERT_EQ(d.points.size(), 4u);
    // The order of the corners matters as well as their values: the winding has to begin at (1, 1)
    // and go round through (0, 1), (0, 0) and (1, 0).
    const float st[4][2] = {{1, 1}, {0, 1}, {0, 0}, {1, 0}};
    for (int i = 0; i < 4; ++i) {
      EXPECT_FLOAT_EQ(d.points[i].x, -8.0f);
      EXPECT_EQ(d.points[i].s, st[i][0]);
      EXPECT_EQ(d.points[i].t, st[i][1]);
    }
    float depth;
    // The first word carries the bits of a float in an integer, so it is copied out bytewise; a
    // numeric conversion would give a different value.
    std::memcpy(&depth, &d.words[0], sizeof(depth));
    EXPECT_EQ(depth, 8.0f);
    EXPECT_EQ(d.words[2], 0);
    EXPECT_EQ(d.words[3], 0);
  }
  game.viewOrigin = kyVec3(0.0f, 0.0f, 0.0f);
  game.fov = 90.0f;
}

TEST_F(EffectWorld, BouncingParticlesComeToRestOnTheFloorAndRemoveEndsOthersAtImpact) {
  // Made before the effect whose impact names it, and kept so that its index can be compared with
  // the one the game is asked to play.
  woDeclEffect* child = Effect("puff", "spawner a { count 1, 1 sprite { duration 1, 1 } }");
  ASSERT_NE(child, nullptr);
  woDeclEffect* bouncy = Effect("bouncy", "spawner a { count 1, 1 sprite { duration 5, 5 gravity 1, 1 impact { "
                                          "bounce 0.1 } } }");
  woDeclEffect* sticky = Effect("sticky", "spawner a { count 1, 1 sprite { duration 5, 5 gravity 1, 1 impact { "
                                          "remove 1 effect puff } } }");
  for (woDeclEffect* decl : {bouncy, sticky}) {
    SCOPED_TRACE(decl->GetName());
    game.traces = 0;
    game.played.clear();
    woRenderEffectLocal def;
    // Starting 20 above the floor at 400 units/s^2, the fall takes sqrt(2 * 20 / 400), about 0.32
    // s. That is past the first 0.1 s without traces and far inside the 5 s life, so a particle
    // gone by 2 s was ended by its impact and not by age.
    Start(def, decl, false, kyVec3(0.0f, 0.0f, 20.0f));
    Service(def, 0.01f);
    Service(def, 0.05f);
    EXPECT_EQ(game.traces, 0) << "no trace in the first 0.1 s of a motion";
    for (int ms = 100; ms <= 2000; ms += 20) Service(def, ms * 0.001f);
    EXPECT_GT(game.traces, 0);
    EXPECT_EQ(game.masks, BSE_TRACE_CONTENTS);
    // The spawner makes a single particle, so the head of the list is that particle, or null once
    // it has been removed.
    const woParticle* p = def.instance->GetSegment(0).GetActiveList();
    if (decl == bouncy) {
      ASSERT_NE(p, nullptr);
      EXPECT_TRUE(p->IsStopped());
      EXPECT_NEAR(p->initialPosition.z, -20.0f, 0.5f) << "resting on the floor, in the effect's frame";
    } else {
      EXPECT_EQ(p, nullptr) << "removed at its impact";
      ASSERT_EQ(game.played.size(), 1u);
      EXPECT_EQ(game.played[0].index, child->GetIndex());
      // The game is given the impact in world space, so the height is near 0 here, whereas the
      // resting particle above is at -20 in the effect's own frame.
      EXPECT_NEAR(game.played[0].origin.z, 0.0f, 0.5f);
    }
    bseManagerLocal.FreeEffect(&def);
  }
  // With bse_physics 0 nothing traces.
  bse_physics.SetBool(false);
  // The same bouncing effect as in the first pass, run for 1 s and so well past the time it
  // reaches the floor; the setting alone accounts for the missing traces.
  game.traces = 0;
  woRenderEffectLocal def;
  Start(def, bouncy, false, kyVec3(0.0f, 0.0f, 20.0f));
  for (int ms = 10; ms <= 1000; ms += 20) Service(def, ms * 0.001f);
  EXPECT_EQ(game.traces, 0);
  bseManagerLocal.FreeEffect(&def);
  bse_physics.SetBool(true);
}

// Particles that fall and bounce move only through the collision pass (nothing draws them here); a
// depth-sorting segment's copy follows them, so its sort orders them as their positions do.
TEST_F(EffectWorld, BouncingParticlesOfASortingSegmentSortByWhereTheyAre) {
  woDeclEffect* decl = Effect("bouncySorted", "spawner a { count 40, 40 depthsort sprite { duration 5, 5 gravity 1, "
                                              "1 impact { bounce 0.5 } start { position { box -30, -30, 0, 30, 30, "
                                              "30 } velocity { box -40, -40, -40, 40, 40, 40 } } } }");
  woRenderEffectLocal def;
  Start(def, decl, false, kyVec3(0.0f, 0.0f, 20.0f));
  // Compared directly with lastPosition below, so it is a point in the same frame as the
  // particles' positions.
  const kyVec3 view(-100.0f, 30.0f, 5.0f);
  int traced = 0;
  for (int ms = 10; ms <= 1500; ms += 20) {
    const int tracesBefore = game.traces;
    Service(def, ms * 0.001f);
    // Counts frames with at least one trace, not traces. There are 75 frames, and more than 10 of
    // them must have traced for the checks on the copies to say anything about collisions.
    traced += game.traces > tracesBefore ? 1 : 0;
    woSegment& segment = def.instance->GetSegment(0);
    ASSERT_EQ(segment.NumLive(), 40);
    segment.DepthSort(view);
    // Starts below any squared length, so the first particle passes. From there the list must run
    // from nearest to farthest, with equal distances allowed.
    float previous = -1.0f;
    int position = 0;
    for (const woParticle* p = segment.GetActiveList(); p; p = p->next, ++position) {
      const woSortPosition* copy = segment.LiveSortPosition(position);
      ASSERT_NE(copy, nullptr);
      // Compared bit for bit: the copy has to be the very value the collision pass left, not one
      // worked out again that comes close.
      EXPECT_EQ(std::memcmp(&copy->position, &p->lastPosition, sizeof(kyVec3)), 0) << ms << " ms, " << position;
      const float distance = (p->lastPosition - view).LengthSqr();
      EXPECT_GE(distance, previous) << ms << " ms, " << position;
      previous = distance;
    }
  }
  EXPECT_GT(traced, 10) << "the particles were traced";
  bseManagerLocal.FreeEffect(&def);
}

// After a warm-up, servicing and drawing 50 running effects of every kind leaves the heap alone; only
// electricity segments, whose surfaces follow their bolts' steps, make theirs again each frame.
TEST_F(EffectWorld, FramesOfRunningEffectsAllocateNothing) {
  // Added before the declarations are parsed, since the model kind below refers to it by name.
  models.Add("pebble", {4});
  struct Kind {
    const char* body;
    bool draws;  // writes a surface of the effect's model
  };
  const Kind kinds[] = {
      {"emitter a { duration 100, 100 rate 20, 20 sprite { duration 1, 1 } }", true},
      {"emitter a { duration 100, 100 rate 20, 20 oriented { duration 1, 1 } }", true},
      {"emitter a { duration 100, 100 rate 20, 20 line { duration 1, 1 start { length { point 10, 0, 0 } } } }", true},
      {"emitter a { duration 100, 100 rate 20, 20 linked { duration 1, 1 } }", true},
      {"emitter a { duration 100, 100 rate 20, 20 orientedlinked { duration 1, 1 } }", true},
      {"emitter a { duration 100, 100 rate 20, 20 model { model pebble duration 1, 1 } }", true},
      {"emitter a { duration 100, 100 rate 20, 20 sprite { duration 1, 1 trailType burn trailCount 2, 2 trailTime "
       "0.2, 0.2 } }",
       true},
      {"emitter a { duration 100, 100 rate 20, 20 sprite { duration 1, 1 trailType motion trailCount 3, 3 trailTime "
       "0.2, 0.2 } }",
       true},
      {"emitter a { duration 100, 100 rate 20, 20 debris { duration 1, 1 } }", false},
      {"decal a { duration 0.3, 0.3 decal { material textures/scorch start { size { point 16, 16, 0 } } } }", false},
      {"light a { duration 0.5, 0.5 light { duration 0.5, 0.5 start { size { point 40, 40, 40 } } } }", false},
      {"light a { constant light { duration 0.2, 0.2 } }", false},
  };
  const int numKinds = static_cast<int>(sizeof(kinds) / sizeof(kinds[0]));
  woDeclEffect* bolt = Effect("quietBolt", "emitter a { duration 100, 100 rate 20, 20 electricity { duration 1, 1 "
                                           "fork 2 start { length { point 60, 0, 0 } } } }");
  world.quiet = true;
  std::vector<woRenderEffectLocal> defs(50);
  std::vector<woRenderEffectLocal> bolts(10);
  // Fifty effects over twelve kinds: the first two kinds run five times and the others four. Index
  // 12 comes back to kind 0 and the name quiet0.
  for (size_t i = 0; i < defs.size(); ++i) {
    const int kind = static_cast<int>(i) % numKinds;
    woDeclEffect* decl = Effect("quiet" + std::to_string(kind), kinds[kind].body);
    Start(defs[i], decl, true, kyVec3(static_cast<float>(i), 0.0f, 100.0f));
  }
  for (size_t i = 0; i < bolts.size(); ++i) Start(bolts[i], bolt, true, kyVec3(0.0f, static_cast<float>(i), 100.0f));
  renderView_t view = {};
  view.origin[0] = 500.0f;
  view.axis[0][0] = -1.0f;
  view.axis[1][1] = 1.0f;
  view.axis[2][2] = 1.0f;
  // One frame is 16 ms of time: service first, then render what that left. The model Render
  // returns is handed back to it in the next frame, so its storage can be used again instead of
  // being made anew.
  const auto frame = [&](std::vector<woRenderEffectLocal>& effects, int n) {
    const float t = static_cast<float>(n) * 0.016f;
    for (woRenderEffectLocal& def : effects) {
      Service(def, t);
      def.effectModel = def.instance->Render(def.effectModel, def.record, view, t);
    }
  };
  // The warm-up lasts 1.6 s, longer than the 1 s the particles live, so by its end births and
  // deaths go on side by side and the buffers have seen a full load.
  for (int n = 1; n <= 100; ++n) {
    frame(defs, n);
    frame(bolts, n);
  }
  const int lightsBefore = world.quietHandles, decalsBefore = world.quietDecals, updatesBefore = world.updates;
  // The counter sees what the heap is asked for.
  allocations = 0;
  countAllocations = true;
  // A new-expression may be elided by the optimiser; a direct call of the operator may not.
  ::operator delete(::operator new(sizeof(int)));
  countAllocations = false;
  ASSERT_EQ(allocations.load(), 1);
  allocations = 0;
  countAllocations = true;
  for (int n = 101; n <= 150; ++n) frame(defs, n);
  // Counting goes off before the expectation, because the test framework may allocate while it
  // evaluates or reports one.
  countAllocations = false;
  EXPECT_EQ(allocations.load(), 0);
  // The lights and decals went on being made, and the debris spawned, all in those frames.
  EXPECT_GT(world.quietHandles, lightsBefore);
  EXPECT_GT(world.quietDecals, decalsBefore);
  EXPECT_GT(world.updates, updatesBefore);
  // Bolts: at most the three blocks of one surface a segment a frame, not one for each of their
  // twenty live bolts.
  allocations = 0;
  countAllocations = true;
  // The bolts were not serviced during the frames counted above, so their first step here jumps
  // from 1.6 s to about 2.42 s.
  for (int n = 151; n <= 200; ++n) frame(bolts, n);
  countAllocations = false;
  // For 10 effects and 50 frames the bound is 3 * 10 * 50 = 1500 allocations. A single block for
  // each of twenty live bolts would already come to 10000.
  EXPECT_LE(allocations.load(), 3L * static_cast<long>(bolts.size()) * 50L);
  for (size_t i = 0; i < defs.size(); ++i) {
    // The same index arithmetic as at the start finds the effect's kind again. Kinds that draw
    // nothing are left out, as they need not have a surface to look at.
    if (kinds[i % numKinds].draws) {
      EXPECT_GT(defs[i].effectModel->Surface(0)->geometry->numVerts, 0) << kinds[i % numKinds].body;
    }
    bseManagerLocal.FreeEffect(&defs[i]);
  }
  for (woRenderEffectLocal& def : bolts) {
    EXPECT_GT(def.effectModel->Surface(0)->geometry->numVerts, 0);
    bseManagerLocal.FreeEffect(&def);
  }
  // Only now that all effects are freed: their light handles came from the quiet counter and would
  // index lights that were never recorded.
  world.quiet = false;
}

// An impact effect is asked of the rate limiter as an impact (kind 2): it costs that kind's budget,
// and a spent budget keeps the effect from playing while the particle still ends at its impact.
TEST_F(EffectWorld, ImpactEffectsAreRateLimitedAsImpacts) {
  ASSERT_NE(Effect("spark", "spawner a { count 1, 1 sprite { duration 1, 1 } }"), nullptr);
  woDeclEffect* sticky = Effect("rated", "spawner a { count 1, 1 sprite { duration 5, 5 gravity 1, 1 impact { "
                                         "remove 1 effect spark } } }");
  // This variable is not in the fixture's list, so the test hands it to the environment itself
  // before changing it.
  env.Use(bse_rateCost);
  bse_rateLimit.SetFloat(1.0f);
  bse_rateCost.SetFloat(1.0f);
  // Run before each pass so that what the previous one charged does not decide whether this one
  // may play.
  const auto drain = [] {
    for (int i = 0; i < 100; ++i) bseManagerLocal.UpdateRateTimes();
  };
  for (bool spent : {false, true}) {
    SCOPED_TRACE(spent ? "spent" : "fresh");
    drain();
    // Twenty accepted impacts fill the budget far past the limit of 1.
    if (spent) {
      // The answers are dropped on purpose; the calls matter for what they add. At 0.1 each,
      // twenty come to 2, twice the limit.
      for (int i = 0; i < 20; ++i) bseManagerLocal.CanPlayRateLimited(BSE_RATE_IMPACT);
    }
    // Read rather than taken as zero, so the later check measures only what this one impact added.
    const float impactBefore = bseManagerLocal.GetRateAccumulator(BSE_RATE_IMPACT);
    game.played.clear();
    woRenderEffectLocal def;
    Start(def, sticky, false, kyVec3(0.0f, 0.0f, 20.0f));
    for (int ms = 20; ms <= 2000; ms += 20) Service(def, ms * 0.001f);
    EXPECT_EQ(def.instance->GetSegment(0).GetActiveList(), nullptr) << "removed at its impact";
    EXPECT_EQ(game.played.size(), spent ? 0u : 1u);
    // Nothing may land on the game kind's budget, neither from starting the effect nor from its
    // impact.
    EXPECT_EQ(bseManagerLocal.GetRateAccumulator(BSE_RATE_GAME), 0.0f);
    if (!spent) {
      // With a cost setting of 1 a single impact adds 0.1. The loop above makes no UpdateRateTimes
      // call of its own that could lower it before it is read.
      EXPECT_NEAR(bseManagerLocal.GetRateAccumulator(BSE_RATE_IMPACT) - impactBefore, 0.1f, 1e-5f);
    }
    bseManagerLocal.FreeEffect(&def);
  }
  // The manager is global and outlives the test, so the spent budget is worked off before another
  // test asks it to play something.
  drain();
}
