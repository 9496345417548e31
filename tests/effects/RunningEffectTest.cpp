// Running effects: the time line of an effect instance, the spawn work of its segments and the
// geometry its particles write into the effect's model, checked in the triangle surfaces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "corelib/Lib.h"
#include "corelib/math/Math.h"
#include "effects/BSE.h"
#include "effects/DepthKeys.h"
#include "effects/Particle.h"
#include "effects/ParticleEvaluate.h"
#include "effects/ParticleTemplate.h"
#include "effects/Segment.h"
#include "renderer/RenderEffect.h"
#include "renderer/model/RenderModel.h"
#include "renderer/system/RenderSystemUtilities.h"
#include "renderer/trisurf/TriSurface.h"
#include "tests/effects/EffectsTestEnv.h"

namespace {

// One effect definition driven as the render world drives it: played, serviced at game times
// (seconds) and drawn from a view.
class kyEffectRun {
public:
  explicit kyEffectRun(const woDeclEffect* decl, bool loop = false) {
    def.index = 0;
    def.record.effect = decl;
    for (int i = 0; i < 3; ++i) def.record.axis[i][i] = 1.0f;
    def.record.options[REFO_LOOP] = loop;
    def.record.values[REFV_ATTENUATION_SCALE] = 1.0f;
    for (int i = 0; i < 3; ++i) def.record.values[REFV_MATERIAL_COLOR + i] = 1.0f;
    for (int i = 0; i < 4; ++i) def.record.shaderParms[REF_COLOR_PARM + i] = 1.0f;
    def.record.shaderParms[REF_BRIGHTNESS_PARM] = 1.0f;
  }
  ~kyEffectRun() { bseManagerLocal.FreeEffect(&def); }
  bool Play(float seconds) {
    def.time = static_cast<int>(seconds * 1000.0f);
    return bseManagerLocal.PlayEffect(&def, seconds);
  }
  // True once the effect finished.
  bool Service(float seconds) {
    def.time = static_cast<int>(std::lround(seconds * 1000.0f));
    bool update = false;
    return bseManagerLocal.ServiceEffect(&def, seconds, update);
  }
  // The model drawn from a view at viewOrigin looking down -x (left +y, up +z).
  kyRenderModel* Render(float seconds, const kyVec3& viewOrigin = kyVec3(100.0f, 0.0f, 0.0f)) {
    renderView_t view = {};
    for (int i = 0; i < 3; ++i) view.origin[i] = viewOrigin[i];
    view.axis[0][0] = -1.0f;
    view.axis[1][1] = 1.0f;
    view.axis[2][2] = 1.0f;
    view.time = static_cast<int>(seconds * 1000.0f);
    if (def.instance->TakeModelStale()) {
      delete def.effectModel;
      def.effectModel = nullptr;
    }
    kyRenderModel* model = def.instance->Render(def.effectModel, def.record, view, seconds);
    if (model != def.effectModel) {
      delete def.effectModel;
      def.effectModel = model;
    }
    return model;
  }
  // Played at 0, serviced at 0.1 s and drawn at 0.5 s.
  kyRenderModel* PlayAndDraw() {
    Play(0.0f);
    Service(0.1f);
    return Render(0.5f);
  }
  woBSE& Effect() { return *def.instance; }
  const triSurface_t* Surface(int index) { return def.effectModel->Surface(index)->geometry; }

  woRenderEffectLocal def;
};

class RunningEffect : public EffectsTest {
protected:
  RunningEffect() {
    for (kyCVar* cvar : {&bse_render, &bse_detailLevel, &bse_physics, &bse_debris, &bse_speeds, &bse_rateLimit,
                         &bse_maxDecalDistance, &r_sortParticles, &bse_singleEffect}) {
      env.Use(*cvar);
    }
    kyMath::randomSeed = 1234;
  }
  std::string Printed() {
    std::string out = kyTestEnv::common.printed;
    kyTestEnv::common.printed.clear();
    return out;
  }
};

// The spawn times of an emitter's particles: birth times of its live particles, oldest first.
std::vector<float> Births(const woSegment& segment) {
  std::vector<float> births;
  for (const woParticle* p = segment.GetActiveList(); p; p = p->next) births.insert(births.begin(), p->birthTime);
  return births;
}

// Gives the run's effect a colour beyond 0..1 and a material colour, then plays it and serves its
// first tenth of a second.
void StartColoured(kyEffectRun& run) {
  const float colour[5] = {0.8f, 0.6f, 1.0f, 0.7f, 1.3f};
  for (int i = 0; i < 5; ++i) run.def.record.shaderParms[REF_COLOR_PARM + i] = colour[i];
  for (int i = 0; i < 3; ++i) run.def.record.values[REFV_MATERIAL_COLOR + i] = 0.5f + 0.25f * static_cast<float>(i);
  run.Play(0.0f);
  run.Service(0.1f);
}

// Draws the effect at seconds and holds what its first segment wrote (every vertex and index byte,
// the surface's bounds and each particle's last position) against one Render of each of its
// sprites, from the view the segment builds, and the bounds of what those wrote.
void ExpectEachSpritesRenderWritesTheSame(kyEffectRun& run, const woDeclEffect* decl, float seconds,
                                          int leastVerts) {
  const kyVec3 viewOrigin(120.0f, 30.0f, -20.0f);
  ASSERT_NE(run.Render(seconds, viewOrigin), nullptr);
  const triSurface_t* drawn = run.Surface(0);
  const woSegment& segment = run.Effect().GetSegment(0);
  ASSERT_GT(drawn->numVerts, leastVerts) << "most of the sprites are alive";
  std::vector<kyVec3> lastPositions;
  for (const woParticle* p = segment.GetActiveList(); p; p = p->next) lastPositions.push_back(p->lastPosition);

  const auto& parms = run.def.record;
  const kyMat3 axis(parms.axis);
  const kyVec3 origin(parms.origin[0], parms.origin[1], parms.origin[2]);
  const woBSE& effect = run.Effect();
  woParticleView view;
  if (renderSystemUtilities) {
    float modelMatrix[16];
    renderSystemUtilities->AxisToModelMatrix(axis, origin, modelMatrix);
    renderSystemUtilities->GlobalVectorToLocal(modelMatrix, effect.viewAxis[1], view.left);
    renderSystemUtilities->GlobalVectorToLocal(modelMatrix, effect.viewAxis[2], view.up);
  } else {
    view.left = axis * effect.viewAxis[1];
    view.up = axis * effect.viewAxis[2];
  }
  view.origin = axis * (effect.viewOrigin - origin);
  std::vector<kyDrawVert> verts(static_cast<size_t>(drawn->numVerts) + 4);
  std::vector<uint16_t> indexes(static_cast<size_t>(drawn->numIndexes) + 6);
  triSurface_t each = {};
  each.verts = verts.data();
  each.indexes = indexes.data();
  const woParticleTemplate* pt = &decl->GetSegment(0).particle;
  size_t i = 0;
  int lastPositionsDiffering = 0;
  for (woParticle* p = segment.GetActiveList(); p; p = p->next, ++i) {
    ASSERT_LE(each.numVerts + 4, static_cast<int>(verts.size()));
    p->Render(&effect, pt, view, &each, seconds, 1.0f);
    if (std::memcmp(&p->lastPosition, &lastPositions[i], sizeof(kyVec3)) != 0) {
      ++lastPositionsDiffering;
      ADD_FAILURE() << "particle " << i << " last position " << lastPositions[i].ToString() << " against "
                    << p->lastPosition.ToString();
      if (lastPositionsDiffering > 10) return;
    }
  }
  ASSERT_EQ(each.numVerts, drawn->numVerts);
  ASSERT_EQ(each.numIndexes, drawn->numIndexes);
  int differing = 0;
  for (int v = 0; v < drawn->numVerts && differing <= 10; ++v) {
    if (std::memcmp(&drawn->verts[v], &each.verts[v], sizeof(kyDrawVert)) != 0) {
      ++differing;
      ADD_FAILURE() << "vertex " << v << ": " << drawn->verts[v].position.ToString() << " against "
                    << each.verts[v].position.ToString();
    }
  }
  EXPECT_EQ(std::memcmp(drawn->indexes, each.indexes, sizeof(uint16_t) * static_cast<size_t>(drawn->numIndexes)), 0);
  R_BoundTriSurf(&each);
  for (int b = 0; b < 2; ++b) {
    EXPECT_EQ(std::memcmp(&drawn->bounds[b], &each.bounds[b], sizeof(kyVec3)), 0)
        << (b ? "max " : "min ") << drawn->bounds[b].ToString() << " against " << each.bounds[b].ToString();
  }
}

}  // namespace

TEST_F(RunningEffect, LoopingAndStoppingFollowTheTimeLine) {
  // No segment raises the duration: a loop every lifeSpan + 0.5.
  woDeclEffect* plain = Effect("loopPlain", "spawner a { count 1, 1 sprite { duration 2, 2 } }");
  // The segment's duration of 3 becomes the loop length.
  woDeclEffect* timed = Effect("loopTimed", "spawner a { duration 3, 3 count 1, 1 sprite { duration 1, 1 } }");
  ASSERT_TRUE(plain && timed);
  struct Case {
    woDeclEffect* decl;
    float step;  // the loop length expected
  };
  for (const Case& c : {Case{plain, plain->lifeSpan + 0.5f}, Case{timed, 3.0f}}) {
    SCOPED_TRACE(c.decl->GetName());
    kyEffectRun run(c.decl, true);
    ASSERT_TRUE(run.Play(0.0f));
    const int loopsBefore = c.decl->loops;
    // In milliseconds: the plain one restarts at its first service, the timed one once its
    // duration has passed.
    const int stepMs = static_cast<int>(std::lround(c.step * 1000.0f));
    int expectedStartMs = 0;
    int loops = 0;
    for (int ms = 100; ms <= 7000; ms += 100) {
      EXPECT_FALSE(run.Service(ms * 0.001f));
      if (c.decl == timed ? expectedStartMs + stepMs <= ms : expectedStartMs < ms) {
        expectedStartMs += stepMs;
        ++loops;
      }
      EXPECT_NEAR(run.Effect().startTime, expectedStartMs * 0.001f, 1e-3f) << "at " << ms;
    }
    EXPECT_EQ(c.decl->loops - loopsBefore, loops);
    // Stopped, it ends with its last active segment; a restart before that keeps it looping.
    bseManagerLocal.StopEffect(&run.def);
    bseManagerLocal.RestartEffect(&run.def);
    EXPECT_FALSE(run.Service(7.05f));
    bseManagerLocal.StopEffect(&run.def);
    EXPECT_TRUE(run.Service(7.1f));
  }
}

TEST_F(RunningEffect, AnEffectThatDoesNotLoopFinishesAfterItsDuration) {
  woDeclEffect* decl = Effect("once", "spawner a { duration 1, 1 count 1, 1 sprite { duration 2, 2 } }");
  kyEffectRun run(decl);
  ASSERT_TRUE(run.Play(10.0f));
  const float duration = bseManagerLocal.EffectDuration(&run.def);
  EXPECT_FLOAT_EQ(duration, 3.0f);  // the segment's end plus its particles' life
  EXPECT_FALSE(run.Service(10.0f + duration - 0.01f));
  EXPECT_TRUE(run.Service(10.0f + duration + 0.01f));
}

TEST_F(RunningEffect, DebugLevelTwoPrintsEachLoopAndNoRenderGivesNoModel) {
  woDeclEffect* decl = Effect("debugLoop", "spawner a { count 1, 1 sprite { duration 1, 1 } }");
  kyEffectRun run(decl, true);
  run.Play(0.0f);
  bse_debug.SetInteger(2);
  Printed();
  run.Service(0.1f);
  EXPECT_NE(Printed().find("BSE: Looping duration: " + std::to_string(static_cast<int>(decl->lifeSpan)) +
                           (decl->lifeSpan == std::floor(decl->lifeSpan) ? ".5\n" : "")),
            std::string::npos);
  bse_debug.SetInteger(0);
  bse_render.SetBool(false);
  EXPECT_EQ(run.Render(0.2f), nullptr);
  bse_render.SetBool(true);
  EXPECT_NE(run.Render(0.2f), nullptr);
}

TEST_F(RunningEffect, EmittersSpawnAtTheirDetailRateAndOnlyWhenTimeMoves) {
  woDeclEffect* decl = Effect("stream", "emitter a { duration 10, 10 rate 20, 40 sprite { duration 5, 5 } }");
  struct Case {
    float detail;
    float interval;
  };
  for (const Case& c : {Case{1.0f, 1.0f / 40.0f}, Case{0.0f, 1.0f / 20.0f}}) {
    SCOPED_TRACE(c.detail);
    bse_detailLevel.SetFloat(c.detail);
    kyEffectRun run(decl);
    run.Play(0.0f);
    for (int ms = 16; ms <= 496; ms += 16) run.Service(ms * 0.001f);
    const std::vector<float> births = Births(run.Effect().GetSegment(0));
    ASSERT_GE(births.size(), 8u);
    for (size_t i = 1; i < births.size(); ++i) EXPECT_NEAR(births[i] - births[i - 1], c.interval, 1e-4f);
    // Serviced again at nearly the same time: the effect's time moved by 0.002 s or less.
    const int before = run.Effect().GetSegment(0).NumActive();
    run.Service(0.497f);
    EXPECT_EQ(run.Effect().GetSegment(0).NumActive(), before);
  }
  bse_detailLevel.SetFloat(1.0f);
}

TEST_F(RunningEffect, SpawnersPassEvenSpawnParametersAndCapLargeBursts) {
  woDeclEffect* three = Effect("three", "spawner a { count 3, 3 sprite { duration 1, 1 } }");
  kyEffectRun run(three);
  run.Play(0.0f);
  run.Service(0.01f);
  std::vector<float> parms;
  for (const woParticle* p = run.Effect().GetSegment(0).GetActiveList(); p; p = p->next) {
    parms.insert(parms.begin(), p->spawnParameter);
  }
  EXPECT_EQ(parms, (std::vector<float>{0.0f, 0.5f, 1.0f}));

  // The array is capped at 2048 with its warning; a burst of 2500 says so and spawns 1024.
  woDeclEffect* many = Effect("many", "spawner a { count 2500, 2500 sprite { duration 1, 1 } }");
  Warnings();
  kyEffectRun big(many);
  big.Play(0.0f);
  EXPECT_EQ(big.Effect().GetSegment(0).ArraySize(), 2048);
  EXPECT_EQ(Warnings(), "^4BSE:^1 'many'\nMore than MAX_PARTICLES required for segment a\n");
  big.Service(0.01f);
  EXPECT_EQ(Warnings(), "^4BSE: Exceed MAX_PARTICLES ( tried to spawn 2500 )\n");
  EXPECT_EQ(big.Effect().GetSegment(0).NumActive(), 1024);
}

TEST_F(RunningEffect, ASegmentStartingLaterSpawnsNothingYet) {
  woDeclEffect* decl = Effect("later", "spawner a { start 5, 5 count 4, 4 sprite { duration 1, 1 } }");
  kyEffectRun run(decl);
  run.Play(0.0f);
  run.Service(1.0f);
  EXPECT_EQ(run.Effect().GetSegment(0).NumActive(), 0);
  run.Service(5.01f);
  EXPECT_EQ(run.Effect().GetSegment(0).NumActive(), 4);
}

TEST_F(RunningEffect, ConstantParticlesLiveUntilTheEffectStops) {
  woDeclEffect* decl = Effect("steady", "spawner a { count 1, 1 constant sprite { duration 0.5, 0.5 } }");
  kyEffectRun run(decl, true);
  run.Play(0.0f);
  for (int ms = 100; ms <= 3000; ms += 100) {
    run.Service(ms * 0.001f);
    run.Render(ms * 0.001f);
  }
  EXPECT_EQ(run.Effect().GetSegment(0).NumActive(), 1);
  bseManagerLocal.StopEffect(&run.def);
  EXPECT_TRUE(run.Service(3.1f));
  EXPECT_EQ(run.Effect().GetSegment(0).NumActive(), 0);
}

TEST_F(RunningEffect, ASpriteWritesItsFourCornersColourSignsAndTextureCoordinates) {
  woDeclEffect* decl = Effect("sprite",
                              "spawner a { count 1, 1 sprite { duration 2, 2 start { size { point 10, 20 } "
                              "tint { point 1, 0.5, 0 } fade { point 0.5 } } } }");
  kyEffectRun run(decl);
  ASSERT_NE(run.PlayAndDraw(), nullptr);
  const triSurface_t* tri = run.Surface(0);
  ASSERT_EQ(tri->numVerts, 4);
  ASSERT_EQ(tri->numIndexes, 6);
  // The view looks down -x: left is +y, up is +z; W along left, H along up, the first corner P - H - W.
  const kyVec3 corners[4] = {kyVec3(0, -10, -20), kyVec3(0, 10, -20), kyVec3(0, 10, 20), kyVec3(0, -10, 20)};
  const int16_t st[4][2] = {{40, 40}, {0, 40}, {0, 0}, {40, 0}};
  const float colour[4] = {1.0f, 0.5f, 0.0f, 0.5f};
  const uint32_t packed = PackColor(colour);
  for (int i = 0; i < 4; ++i) {
    const kyDrawVert& v = tri->verts[i];
    EXPECT_TRUE(v.position.Compare(corners[i], 1e-4f)) << i << ": " << v.position.ToString();
    uint32_t c;
    std::memcpy(&c, v.color, 4);
    EXPECT_EQ(c, packed);
    EXPECT_EQ(v.color[0], 255) << "red in the low byte";
    EXPECT_EQ(v.texCoord[0], st[i][0]);
    EXPECT_EQ(v.texCoord[1], st[i][1]);
    // R = the left vector (0, 1, 0): each component x 127 + 128.
    EXPECT_EQ(v.normalSign, 128);
    EXPECT_EQ(v.tangentSign, 255);
    EXPECT_EQ(v.bitangentSign, 128);
  }
  const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
  EXPECT_EQ(std::memcmp(tri->indexes, quad, sizeof(quad)), 0);
}

TEST_F(RunningEffect, FramesPickAQuarterOfTheTexture) {
  woDeclEffect* decl = Effect("frames", "spawner a { count 1, 1 sprite { numFrames 4 duration 2, 2 } }");
  for (int seed : {1, 2, 3, 4, 5, 6}) {
    kyMath::randomSeed = seed;
    kyEffectRun run(decl);
    run.PlayAndDraw();
    const triSurface_t* tri = run.Surface(0);
    ASSERT_EQ(tri->numVerts, 4);
    const int low = tri->verts[1].texCoord[0];
    EXPECT_EQ(tri->verts[0].texCoord[0] - low, 10);
    EXPECT_TRUE(low == 0 || low == 10 || low == 20 || low == 30) << low;
  }
}

TEST_F(RunningEffect, LinkedStripsJoinEachPairToThePrevious) {
  woDeclEffect* decl = Effect("strip", "spawner a { count 4, 4 linked { duration 2, 2 } }");
  kyEffectRun run(decl);
  run.PlayAndDraw();
  const triSurface_t* tri = run.Surface(0);
  EXPECT_EQ(tri->numVerts, 8);
  EXPECT_EQ(tri->numIndexes, 18);
  const uint16_t second[6] = {0, 1, 2, 1, 3, 2};
  EXPECT_EQ(std::memcmp(tri->indexes, second, sizeof(second)), 0);
}

TEST_F(RunningEffect, TwoRunsFromOneSeedSpawnEqualParticles) {
  woDeclEffect* decl = Effect("random", "spawner a { count 5, 5 sprite { duration 1, 3 start { position { box -10, "
                                        "-10, -10, 10, 10, 10 } velocity { box 0, 0, 0, 50, 50, 50 } } } }");
  std::vector<float> runs[2];
  for (std::vector<float>& values : runs) {
    kyMath::randomSeed = 77;
    kyEffectRun run(decl);
    run.Play(0.0f);
    run.Service(0.1f);
    for (const woParticle* p = run.Effect().GetSegment(0).GetActiveList(); p; p = p->next) {
      values.insert(values.end(), {p->initialPosition.x, p->initialPosition.y, p->initialPosition.z, p->velocity.x,
                                   p->deathTime});
    }
  }
  ASSERT_EQ(runs[0].size(), 25u);
  EXPECT_EQ(runs[0], runs[1]);
}

// Mends: counts from the text that no integer or array can hold, and an emitter whose interval
// stops moving a float time, end in bounded work.
TEST_F(RunningEffect, ExtremeCountsAndTimesStayBounded) {
  struct Case {
    const char* name;
    const char* body;
    float time;
    float attenuationScale;
  };
  const Case cases[] = {
      {"negative", "emitter a { duration 1, 1 rate -5, -1 sprite { duration 1, 1 } }", 1.0f, 1.0f},
      {"negativeCount", "spawner a { count -5, -1 sprite { duration 1, 1 } }", 1.0f, 1.0f},
      {"huge", "emitter a { duration 1, 1 rate 1e30, 1e30 sprite { duration 1000, 1000 } }", 1.0f, 1.0f},
      {"farIntoTheGame",
       "emitter a { duration 100000, 100000 rate 1000, 1000 attenuateEmitter sprite { duration 1, 1 } }", 70000.0f,
       1000.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    woDeclEffect* decl = Effect(c.name, c.body);
    kyEffectRun run(decl);
    run.def.record.values[REFV_ATTENUATION_SCALE] = c.attenuationScale;
    run.Play(c.time);
    for (int i = 1; i <= 3; ++i) run.Service(c.time + i * 0.05f);
    run.Render(c.time + 0.2f);
    const woSegment& s = run.Effect().GetSegment(0);
    EXPECT_LE(s.ArraySize(), BSE_MAX_PARTICLES);
    EXPECT_GE(s.ArraySize(), 0);
    EXPECT_LE(s.NumActive(), s.ArraySize());
  }
  Warnings();
}

// A model particle is a scaled copy of the model's first surface; a model whose first surface grew
// past what the segment reserved draws nothing rather than writing past the reservation.
TEST_F(RunningEffect, ModelParticlesCopyTheirModelAndNeverPastTheReservation) {
  kyRenderModelStatic* rock = models.Add("rock", {2});
  woDeclEffect* decl = Effect("rocks", "spawner a { count 2, 2 model { model rock duration 2, 2 start { size { point "
                                       "2, 2, 2 } } } }");
  kyEffectRun run(decl);
  run.PlayAndDraw();
  const triSurface_t* tri = run.Surface(0);
  const triSurface_t* source = rock->Surface(0)->geometry;
  ASSERT_EQ(tri->numVerts, 12);
  ASSERT_EQ(tri->numIndexes, 12);
  for (int i = 0; i < 6; ++i) {
    EXPECT_TRUE(tri->verts[i].position.Compare(source->verts[i].position * 2.0f, 1e-4f)) << i;
    EXPECT_EQ(tri->indexes[6 + i], source->indexes[i] + 6);
  }
  // Reloaded with a first surface of 30 triangles (another model's, lent for the draw).
  kyRenderModelStatic* larger = models.Add("larger", {30});
  triSurface_t*& first = const_cast<modelSurface_t*>(rock->Surface(0))->geometry;
  triSurface_t*& lent = const_cast<modelSurface_t*>(larger->Surface(0))->geometry;
  std::swap(first, lent);
  run.Render(0.6f);
  std::swap(first, lent);
  EXPECT_EQ(run.Surface(0)->numVerts, 0);
  EXPECT_EQ(run.Surface(0)->numIndexes, 0);
}

// A declaration parsed again while its effects run: their segments go with the old text and the
// effects start afresh from the new one.
TEST_F(RunningEffect, AReparsedDeclarationRestartsItsRunningEffects) {
  woDeclEffect* decl = Effect("reparsed", "spawner a { count 2, 2 sprite { duration 5, 5 } }");
  kyEffectRun run(decl, true);
  run.Play(0.0f);
  run.Service(0.1f);
  run.Render(0.2f);
  ASSERT_EQ(run.Effect().GetSegment(0).NumActive(), 2);
  const std::string text = "effect reparsed\n{\nspawner a { count 5, 5 sprite { duration 5, 5 } }\n"
                           "spawner b { count 1, 1 linked { duration 5, 5 } }\n}\n";
  decl->FreeData();
  EXPECT_EQ(run.Effect().NumSegments(), 0);
  decl->Parse(text.c_str(), static_cast<int>(text.size()));
  run.Service(0.3f);
  ASSERT_EQ(run.Effect().NumSegments(), 2);
  EXPECT_EQ(run.Effect().GetSegment(0).NumActive(), 5);
  ASSERT_NE(run.Render(0.4f), nullptr);
  EXPECT_EQ(run.Surface(0)->numVerts, 20);
}

// ---- lightning bolts, drawn straight into a surface of the test's

namespace {

struct kyBoltSurface {
  explicit kyBoltSurface(int verts, int indexes) : v(verts), i(indexes) {
    tri.verts = v.data();
    tri.indexes = i.data();
    tri.vertsCapacity = verts;
    tri.indexesCapacity = indexes;
  }
  std::vector<kyDrawVert> v;
  std::vector<uint16_t> i;
  triSurface_t tri = {};
};

}  // namespace

TEST_F(RunningEffect, BoltStepsFollowTheirLength) {
  struct Case {
    float length;
    int steps;
  };
  for (const Case& c : {Case{40.0f, 3}, Case{200.0f, 13}, Case{2000.0f, 50}}) {
    const std::string body = "spawner a { count 1, 1 electricity { duration 2, 2 start { length { point " +
                             std::to_string(c.length) + ", 0, 0 } } } }";
    woDeclEffect* decl = Effect("bolt" + std::to_string(c.steps), body);
    kyEffectRun run(decl);
    run.Play(0.0f);
    run.Service(0.1f);
    EXPECT_EQ(run.Effect().GetSegment(0).mActiveCount, c.steps) << c.length;
  }
}

TEST_F(RunningEffect, ABoltWritesNinePairsAStepAndLeavesTheGlobalSeedAlone) {
  woDeclEffect* decl = Effect("bolt5", "spawner a { count 1, 1 electricity { duration 2, 2 start { length { point "
                                       "80, 0, 0 } } } }");
  kyEffectRun run(decl);
  run.Play(0.0f);
  run.Service(0.1f);
  woElectricityParticle* bolt = static_cast<woElectricityParticle*>(run.Effect().GetSegment(0).GetActiveList());
  ASSERT_NE(bolt, nullptr);
  ASSERT_EQ(bolt->segmentCount, 5);
  const woParticleTemplate* pt = &decl->GetSegment(0).particle;
  const woParticleView view = {kyVec3(100.0f, 0.0f, 0.0f), kyVec3(0.0f, 1.0f, 0.0f), kyVec3(0.0f, 0.0f, 1.0f)};
  kyBoltSurface big(2000, 6000);
  const int32_t seed = kyMath::randomSeed;
  bolt->jitterRate = 0.25f;
  ASSERT_TRUE(bolt->Render(&run.Effect(), pt, view, &big.tri, 0.5f, 1.0f));
  EXPECT_EQ(kyMath::randomSeed, seed);
  EXPECT_EQ(big.tri.numVerts, 92);
  EXPECT_EQ(big.tri.numIndexes, 270);
  // The same shape within the jitter rate, another after it.
  const std::vector<kyDrawVert> first(big.v.begin(), big.v.begin() + 92);
  const auto samePositions = [&](const kyBoltSurface& s) {
    for (int k = 0; k < 92; ++k) {
      if (!s.v[k].position.Compare(first[k].position, 1e-5f)) return false;
    }
    return true;
  };
  kyBoltSurface again(2000, 6000);
  bolt->Render(&run.Effect(), pt, view, &again.tri, 0.7f, 1.0f);
  EXPECT_TRUE(samePositions(again));
  kyBoltSurface later(2000, 6000);
  bolt->Render(&run.Effect(), pt, view, &later.tri, 0.8f, 1.0f);
  EXPECT_FALSE(samePositions(later));
  // 40 free vertexes or fewer: nothing.
  kyBoltSurface tight(40, 600);
  bolt->Render(&run.Effect(), pt, view, &tight.tri, 0.8f, 1.0f);
  EXPECT_EQ(tight.tri.numVerts, 0);
  EXPECT_EQ(tight.tri.numIndexes, 0);
}

TEST_F(RunningEffect, LargestBoltSegmentsAndScaledTexturesStayInTheirSurfaces) {
  // 2048 bolts of 50 steps with 16 forks each, and a bolt whose texture scale shrinks its steps.
  woDeclEffect* many = Effect("boltStorm", "spawner a { count 2048, 2048 electricity { duration 2, 2 fork 16 "
                                           "forkMins -50, -50, -50 forkMaxs 50, 50, 50 start { length { point 5000, 0, "
                                           "0 } } } }");
  woDeclEffect* tiled = Effect("boltFrames", "spawner a { count 1, 1 electricity { numFrames 4 duration 2, 2 start "
                                             "{ length { point 900, 0, 0 } } } }");
  for (woDeclEffect* decl : {many, tiled}) {
    kyEffectRun run(decl);
    ASSERT_NE(run.PlayAndDraw(), nullptr);
    const triSurface_t* tri = run.Surface(0);
    EXPECT_LE(tri->numVerts, tri->vertsCapacity);
    EXPECT_LE(tri->numIndexes, tri->indexesCapacity);
    EXPECT_GT(tri->numVerts, 0);
  }
  Warnings();
}

TEST_F(RunningEffect, AMotionTrailWritesAPairForEachStep) {
  woDeclEffect* decl = Effect("ribbon", "spawner a { count 1, 1 sprite { duration 2, 2 trailType motion trailCount 3, 3 "
                                        "trailTime 0.2, 0.2 start { velocity { point 100, 0, 0 } } } }");
  kyEffectRun run(decl);
  ASSERT_NE(run.PlayAndDraw(), nullptr);
  ASSERT_GE(run.def.effectModel->NumSurfaces(), 2);
  const triSurface_t* trail = run.Surface(1);
  EXPECT_EQ(trail->numVerts, 8);
  EXPECT_EQ(trail->numIndexes, 18);
  // The last pair is fully transparent and at the far end of the texture.
  EXPECT_EQ(trail->verts[6].color[3], 0);
  EXPECT_EQ(trail->verts[0].texCoord[1], 0);
}

TEST_F(RunningEffect, ATrailSegmentHoldsWhatItsFeederNeeds) {
  struct Case {
    int count;
    int held;
  };
  for (const Case& c : {Case{100, 500}, Case{1000, 2048}}) {
    const std::string name = "fed" + std::to_string(c.count);
    woDeclEffect* decl = Effect(name, "spawner s { count " + std::to_string(c.count) + ", " + std::to_string(c.count) +
                                          " sprite { duration 1, 1 trailType t } } trail t { rate 3, 3 sprite { "
                                          "duration 1, 1 } }");
    kyEffectRun run(decl);
    run.Play(0.0f);
    ASSERT_EQ(run.Effect().NumSegments(), 2);
    EXPECT_EQ(run.Effect().GetSegment(1).ArraySize(), c.held) << c.count;
  }
  Warnings();
}

TEST_F(RunningEffect, AnOrientedParticleIsADiamondInItsOwnPlane) {
  woDeclEffect* decl = Effect("diamond", "spawner a { count 1, 1 oriented { duration 2, 2 start { size { point 10, 20 "
                                         "} } } }");
  kyEffectRun run(decl);
  run.PlayAndDraw();
  const triSurface_t* tri = run.Surface(0);
  ASSERT_EQ(tri->numVerts, 4);
  // All angles 0: left (0, 1, 0), up (0, 0, 1).
  const kyVec3 corners[4] = {kyVec3(0, 10, 0), kyVec3(0, 0, -20), kyVec3(0, -10, 0), kyVec3(0, 0, 20)};
  const int16_t st[4][2] = {{0, 0}, {40, 0}, {40, 40}, {0, 40}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(tri->verts[i].position.Compare(corners[i], 1e-4f)) << i << ": " << tri->verts[i].position.ToString();
    EXPECT_EQ(tri->verts[i].texCoord[0], st[i][0]);
    EXPECT_EQ(tri->verts[i].texCoord[1], st[i][1]);
  }
}

// With r_sortParticles 0 a "depthsort" segment draws in its list order (newest first); with 1 the
// nearest first.
TEST_F(RunningEffect, DepthSortingFollowsItsVariable) {
  woDeclEffect* decl = Effect("sorted", "spawner a { count 3, 3 depthsort sprite { duration 2, 2 start { position { "
                                        "line 0, 0, 0, 100, 0, 0 linearSpacing } } } }");
  for (bool sort : {false, true}) {
    r_sortParticles.SetBool(sort);
    kyEffectRun run(decl);
    run.Play(0.0f);
    run.Service(0.1f);
    run.Render(0.5f, kyVec3(-500.0f, 0.0f, 0.0f));
    run.Render(0.6f, kyVec3(-500.0f, 0.0f, 0.0f));  // distances come from the positions last drawn
    const triSurface_t* tri = run.Surface(0);
    ASSERT_EQ(tri->numVerts, 12);
    // The list holds the last spawned (x 100) first; sorted, the nearest to x -500 (x 0) comes first.
    EXPECT_NEAR(tri->verts[0].position.x, sort ? 0.0f : 100.0f, 1e-3f) << sort;
  }
  r_sortParticles.SetBool(true);
}

// A line stops at the effect's end origin and is not drawn from beyond it.
TEST_F(RunningEffect, LinesStopAtTheEndOrigin) {
  struct Case {
    float start;  // the particle's distance along x
    int verts;
    float end;  // where the line ends
  };
  for (const Case& c : {Case{95.0f, 4, 100.0f}, Case{101.0f, 0, 0.0f}, Case{50.0f, 4, 60.0f}}) {
    const std::string body = "spawner a { count 1, 1 line { duration 2, 2 start { position { point " +
                             std::to_string(c.start) + ", 0, 0 } length { point 10, 0, 0 } } } }";
    woDeclEffect* decl = Effect("toEnd" + std::to_string(static_cast<int>(c.start)), body);
    kyEffectRun run(decl);
    run.def.record.options[REFO_HAS_END_ORIGIN] = true;
    run.def.record.values[REFV_END_ORIGIN] = 100.0f;
    run.PlayAndDraw();
    const triSurface_t* tri = run.Surface(0);
    ASSERT_EQ(tri->numVerts, c.verts) << c.start;
    if (c.verts) {
      EXPECT_NEAR(tri->verts[2].position.x, c.end, 1e-3f);
    }
  }
}

// "fadeIn": the particle with no successor in the list (the oldest) is drawn transparent.
TEST_F(RunningEffect, FadeInLeavesOnlyTheLastOfTheListTransparent) {
  woDeclEffect* decl = Effect("fading", "spawner a { count 3, 3 linked { fadeIn duration 2, 2 } }");
  kyEffectRun run(decl);
  run.PlayAndDraw();
  const triSurface_t* tri = run.Surface(0);
  ASSERT_EQ(tri->numVerts, 6);
  EXPECT_EQ(tri->verts[0].color[3], 255);
  EXPECT_EQ(tri->verts[2].color[3], 255);
  EXPECT_EQ(tri->verts[4].color[3], 0);
  EXPECT_EQ(tri->verts[5].color[3], 0);
}

// Where a sprite is drawn, from the closed-form motion of its spawn values: friction, a turned
// offset, a flipped velocity, a life reaching the end origin, and the frame of an effect that moves
// after the spawn, with and without "locked". Each case's position and life are worked out here from
// the formulas of the motion, not read back from the particle.
TEST_F(RunningEffect, ParticlesMoveAsTheirSpawnValuesSay) {
  const float pi = 3.14159265f;
  // The effect, played at 0 at the origin and serviced at 0.1, may move before the service at 0.3: to (0, 50, 0), turned a quarter about z (rows (0, 1, 0), (-1, 0, 0), (0, 0, 1)).
  const kyVec3 movedOrigin(0.0f, 50.0f, 0.0f);
  const kyVec3 movedRows[3] = {kyVec3(0, 1, 0), kyVec3(-1, 0, 0), kyVec3(0, 0, 1)};
  const auto intoMovedFrame = [&](const kyVec3& world) {
    const kyVec3 d = world - movedOrigin;
    return kyVec3(d * movedRows[0], d * movedRows[1], d * movedRows[2]);
  };
  const float a = 0.4f;  // the age at the draw at 0.4 (a burst is born at the effect's start)
  // Offset rows for pitch 1/8 turn and yaw 1/4 turn, roll 0: forward = (cp cy, cp sy, -sp).
  const float op = 0.125f * 2.0f * pi, oy = 0.25f * 2.0f * pi;
  const kyVec3 forward(std::cos(op) * std::cos(oy), std::cos(op) * std::sin(oy), -std::sin(op));
  struct Case {
    const char* name;
    std::string body;
    float endOriginX;  // 0: none
    bool moves;
    kyVec3 position;  // in the effect's frame at the draw
    float life;
  };
  const std::string still = "sprite { duration 2, 2 start { position { point 10, 0, 0 } } }";
  const Case cases[] = {
      // friction 1 over a life of 2: coefficient 1/3, t = a - a^2/6.
      {"withFriction", "spawner a { count 1, 1 sprite { duration 2, 2 start { velocity { point 100, 0, 0 } friction { point 1, "
                   "0, 0 } } } }",
       0.0f, false, kyVec3(100.0f * (a - 0.5f * a * a / 3.0f), 0, 0), 2.0f},
      {"offsetTurned", "spawner a { count 1, 1 sprite { duration 2, 2 start { offset { point 10, 0, 0 } angle { point "
                       "0.125, 0.25, 0 } } end { offset { point 10, 0, 0 } angle { point 0.125, 0.25, 0 } } } }",
       0.0f, false, forward * 10.0f, 2.0f},
      {"flipped", "spawner a { count 1, 1 sprite { flipNormal duration 2, 2 start { velocity { point 100, 0, 0 } } } }",
       0.0f, false, kyVec3(-100.0f * a, 0, 0), 2.0f},
      // 50 units to the end origin at 100 units/s.
      {"toTheEnd", "spawner a { calcDuration count 1, 1 sprite { duration 2, 2 start { velocity { point 100, 0, 0 } } } }",
       50.0f, false, kyVec3(100.0f * a, 0, 0), 0.5f},
      // With acceleration 100: the root of 100 t + 50 t^2 = 50.
      {"toTheEndFaster", "spawner a { calcDuration count 1, 1 sprite { duration 2, 2 start { velocity { point 100, 0, 0 "
                         "} acceleration { point 100, 0, 0 } } } }",
       50.0f, false, kyVec3(100.0f * a + 50.0f * a * a, 0, 0), std::sqrt(2.0f) - 1.0f},
      // Moving away backwards: no travel time, the duration range holds.
      {"toTheEndBackwards", "spawner a { calcDuration count 1, 1 sprite { duration 2, 2 start { velocity { point -100, "
                            "0, 0 } } } }",
       50.0f, false, kyVec3(-100.0f * a, 0, 0), 2.0f},
      // Left where it was spawned (10, 0, 0) while the effect moves on.
      {"leftBehind", "spawner a { count 1, 1 " + still + " }", 0.0f, true, intoMovedFrame(kyVec3(10, 0, 0)), 2.0f},
      {"carried", "spawner a { locked count 1, 1 " + still + " }", 0.0f, true, kyVec3(10, 0, 0), 2.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    woDeclEffect* decl = Effect(c.name, c.body);
    ASSERT_NE(decl, nullptr);
    kyEffectRun run(decl);
    if (c.endOriginX != 0.0f) {
      run.def.record.options[REFO_HAS_END_ORIGIN] = true;
      run.def.record.values[REFV_END_ORIGIN] = c.endOriginX;
    }
    run.Play(0.0f);
    run.Service(0.1f);
    ASSERT_EQ(run.Effect().NumSegments(), 1) << Warnings();
    const woParticle* p = run.Effect().GetSegment(0).GetActiveList();
    ASSERT_NE(p, nullptr);
    EXPECT_NEAR(p->birthTime, 0.0f, 1e-4f);
    EXPECT_NEAR(p->deathTime - p->birthTime, c.life, 1e-4f);
    if (c.moves) {
      for (int i = 0; i < 3; ++i) {
        run.def.record.origin[i] = movedOrigin[i];
        for (int j = 0; j < 3; ++j) run.def.record.axis[i][j] = movedRows[i][j];
      }
    }
    run.Service(0.3f);
    ASSERT_NE(run.Render(0.4f), nullptr);
    const triSurface_t* tri = run.Surface(0);
    ASSERT_EQ(tri->numVerts, 4);
    kyVec3 centre(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < 4; ++i) centre += tri->verts[i].position * 0.25f;
    EXPECT_TRUE(centre.Compare(c.position, 1e-2f)) << centre.ToString() << " against " << c.position.ToString();
  }
}

// A model particle's copy is turned by its rotation (radians: pitch, yaw, roll) and then scaled per
// axis, and placed at the particle.
TEST_F(RunningEffect, AModelParticleIsATurnedAndScaledCopy) {
  kyRenderModelStatic* rock = models.Add("turnedRock", {2});
  woDeclEffect* decl = Effect("turnedRocks", "spawner a { count 1, 1 model { model turnedRock duration 2, 2 start { "
                                             "position { point 5, 0, 0 } size { point 2, 3, 4 } rotate { point 0, "
                                             "1.5707964, 0 } } end { size { point 2, 3, 4 } rotate { point 0, "
                                             "1.5707964, 0 } } } }");
  kyEffectRun run(decl);
  ASSERT_NE(run.PlayAndDraw(), nullptr);
  const triSurface_t* tri = run.Surface(0);
  const triSurface_t* source = rock->Surface(0)->geometry;
  ASSERT_EQ(tri->numVerts, source->numVerts);
  // Yaw a quarter: forward (0, 1, 0), left (-1, 0, 0), up (0, 0, 1).
  for (int i = 0; i < source->numVerts; ++i) {
    const kyVec3& s = source->verts[i].position;
    const kyVec3 turned = s.x * kyVec3(0, 1, 0) + s.y * kyVec3(-1, 0, 0) + s.z * kyVec3(0, 0, 1);
    const kyVec3 expected = kyVec3(turned.x * 2.0f, turned.y * 3.0f, turned.z * 4.0f) + kyVec3(5, 0, 0);
    EXPECT_TRUE(tri->verts[i].position.Compare(expected, 1e-3f)) << i << ": " << tri->verts[i].position.ToString();
  }
}

// A fork ends halfway between its start and the bolt's end, moved by a random offset from its box; one
// that would be longer than the main bolt is not drawn, so such a bolt writes only its own 92 vertexes.
TEST_F(RunningEffect, ForksLongerThanTheBoltAreSkipped) {
  struct Case {
    const char* name;
    const char* box;
    bool forksDrawn;
  };
  const Case cases[] = {
      {"farForks", "forkMins 500, 500, 500 forkMaxs 600, 600, 600", false},
      {"nearForks", "forkMins -2, -2, -2 forkMaxs 2, 2, 2", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    woDeclEffect* decl = Effect(c.name, std::string("spawner a { count 1, 1 electricity { duration 2, 2 fork 4 ") +
                                            c.box + " start { length { point 80, 0, 0 } } } }");
    kyEffectRun run(decl);
    ASSERT_NE(run.PlayAndDraw(), nullptr);
    const triSurface_t* tri = run.Surface(0);
    if (c.forksDrawn) {
      EXPECT_GT(tri->numVerts, 92);
      EXPECT_GT(tri->numIndexes, 270);
    } else {
      EXPECT_EQ(tri->numVerts, 92);
      EXPECT_EQ(tri->numIndexes, 270);
    }
  }
}

// The largest trail count the text may ask for, clamped with a warning, on a burst of 2048: the
// motion ribbon and the burn copies stay within their surfaces and every index names a written vertex.
TEST_F(RunningEffect, TheLongestTrailsOnAFullSegmentStayInTheirSurfaces) {
  for (const char* type : {"motion", "burn"}) {
    SCOPED_TRACE(type);
    const std::string name = std::string("longtrail_") + type;
    Warnings();
    woDeclEffect* decl = Effect(name, std::string("spawner a { count 2048, 2048 sprite { duration 2, 2 trailType ") +
                                          type + " trailCount 1e9, 1e9 trailTime 1, 1 start { velocity { box -100, "
                                                 "-100, -100, 100, 100, 100 } } } }");
    ASSERT_NE(decl, nullptr);
    EXPECT_NE(Warnings().find("trailCount 1e+09 in '" + name + "' clamped to " +
                              std::to_string(BSE_MAX_TRAIL_COUNT)),
              std::string::npos);
    kyEffectRun run(decl);
    ASSERT_NE(run.PlayAndDraw(), nullptr);
    EXPECT_EQ(run.Effect().GetSegment(0).NumActive(), 2048);
    run.Render(0.9f);
    for (int s = 0; s < run.def.effectModel->NumSurfaces(); ++s) {
      const triSurface_t* tri = run.Surface(s);
      EXPECT_LE(tri->numVerts, tri->vertsCapacity) << s;
      EXPECT_LE(tri->numIndexes, tri->indexesCapacity) << s;
      EXPECT_LE(tri->numVerts, 65536) << s;
      int highest = -1;
      for (int i = 0; i < tri->numIndexes; ++i) highest = std::max(highest, static_cast<int>(tri->indexes[i]));
      EXPECT_LT(highest, tri->numVerts) << s;
    }
    EXPECT_GT(run.Surface(0)->numVerts, 0);
    Warnings();
  }
}

// Particles an emitter spawns within one frame of a moving effect lie along the path the effect took
// in that frame, not all at its new origin.
TEST_F(RunningEffect, ParticlesSpawnedWithinAFrameLieAlongTheEffectsPath) {
  woDeclEffect* decl = Effect("trailing", "emitter a { duration 10, 10 rate 100, 100 sprite { duration 5, 5 } }");
  kyEffectRun run(decl);
  run.Play(0.0f);
  run.Service(0.1f);
  std::vector<const woParticle*> still;  // spawned before the effect moved
  for (const woParticle* p = run.Effect().GetSegment(0).GetActiveList(); p; p = p->next) still.push_back(p);
  run.def.record.origin[0] = 100.0f;
  run.Service(0.2f);
  ASSERT_NE(run.Render(0.25f), nullptr);  // still: drawn later, each where it was born
  // Spawned by the service at 0.2 and born at b (an emitter spawns up to one interval ahead): at
  // x = 100 (b - 0.1) / 0.1 in the world, x - 100 in the effect's frame now; the others at x = 0.
  std::vector<float> expected;
  for (const woParticle* p = run.Effect().GetSegment(0).GetActiveList(); p; p = p->next) {
    const bool moved = std::find(still.begin(), still.end(), p) == still.end();
    expected.push_back(moved ? 1000.0f * (p->birthTime - 0.1f) - 100.0f : -100.0f);
  }
  ASSERT_GE(expected.size() - still.size(), 8u);
  const triSurface_t* tri = run.Surface(0);
  ASSERT_EQ(tri->numVerts, 4 * static_cast<int>(expected.size()));
  std::vector<float> drawn;
  for (int q = 0; q < tri->numVerts; q += 4) {
    float x = 0.0f;
    for (int i = 0; i < 4; ++i) x += tri->verts[q + i].position.x * 0.25f;
    drawn.push_back(x);
  }
  std::sort(expected.begin(), expected.end());
  std::sort(drawn.begin(), drawn.end());
  for (size_t i = 0; i < drawn.size(); ++i) EXPECT_NEAR(drawn[i], expected[i], 0.05f) << i;
}

// The packed table the particle pass and the drawing walk stays the active list, particle for
// particle with its death time, after every service and every draw, while particles of random
// lives die out of list order, depth sorts reorder the list, "constant" draws push deaths on and a
// stop empties it; the plain pass counts exactly the particles the list holds.
TEST_F(RunningEffect, TheLiveTableFollowsTheActiveListThroughDeathsSortsAndStops) {
  struct Case {
    const char* name;
    const char* body;
    bool countsList;  // the kind's Update counts each particle once
  };
  const Case cases[] = {
      {"tableRandom", "emitter a { duration 3, 3 rate 60, 60 sprite { duration 0.1, 0.9 } }", true},
      {"tableSorted", "emitter a { duration 3, 3 rate 60, 60 depthsort sprite { duration 0.1, 0.9 start { position { "
                      "box -50, -50, -50, 50, 50, 50 } } } }", true},
      {"tableInverse", "emitter a { duration 3, 3 rate 40, 40 depthsort inverseDrawOrder line { duration 0.2, 0.6 start "
                       "{ position { sphere -30, -30, -30, 30, 30, 30 } length { point 4, 0, 0 } } } }", true},
      {"tableConstant", "spawner a { count 20, 20 constant sprite { duration 0.1, 0.1 } }", false},
      {"tableBolts", "emitter a { duration 3, 3 rate 30, 30 electricity { duration 0.1, 0.5 start { length { point 100, "
                     "0, 0 } } } }", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    woDeclEffect* decl = Effect(c.name, c.body);
    ASSERT_NE(decl, nullptr);
    kyEffectRun run(decl, true);
    ASSERT_TRUE(run.Play(0.0f));
    const woSegment& segment = run.Effect().GetSegment(0);
    const auto expectTableIsList = [&](const char* after, int frame) {
      int position = 0;
      for (const woParticle* p = segment.GetActiveList(); p && position <= segment.NumLive(); p = p->next, ++position) {
        ASSERT_EQ(segment.LiveParticle(position), p) << after << " frame " << frame << " position " << position;
        ASSERT_EQ(segment.LiveDeathTime(position), p->deathTime) << after << " frame " << frame;
      }
      ASSERT_EQ(segment.NumLive(), position) << after << " frame " << frame;
    };
    for (int frame = 1; frame <= 120; ++frame) {
      const float t = frame * 0.016f;
      if (frame == 100) bseManagerLocal.StopEffect(&run.def);
      run.Service(t);
      expectTableIsList("service", frame);
      if (c.countsList) {
        EXPECT_EQ(segment.mActiveCount, segment.NumLive()) << "frame " << frame;
      }
      // A view circling the effect keeps reordering what the sort sees.
      run.Render(t, kyVec3(300.0f * std::cos(t * 7.0f), 300.0f * std::sin(t * 7.0f), 20.0f));
      expectTableIsList("draw", frame);
    }
    EXPECT_EQ(segment.NumLive(), 0) << "the stop let every particle go";
  }
}

// A particle whose position broke down (NaN, from effect text no float holds) sorts as the
// farthest: the others still come nearest first and every particle stays in the list.
TEST_F(RunningEffect, DepthSortingPutsParticlesWithoutAPositionLast) {
  woDeclEffect* decl = Effect("sortedNaN", "spawner a { count 300, 300 depthsort sprite { duration 2, 2 } }");
  kyEffectRun run(decl);
  run.Play(0.0f);
  run.Service(0.1f);
  woSegment& segment = run.Effect().GetSegment(0);
  ASSERT_EQ(segment.NumLive(), 300);
  const float nan = std::nanf("");
  kyMath::randomSeed = 77;
  for (int i = 0; i < segment.NumLive(); ++i) {
    // Every third one lost, the others at shuffled distances.
    const float x = i % 3 == 1 ? nan : kyMath::RandomFloat(0.0f, 1000.0f);
    segment.SetLivePosition(i, kyVec3(x, 0.0f, 0.0f));
  }
  segment.DepthSort(kyVec3(-1.0f, 0.0f, 0.0f));
  std::vector<float> xs;
  for (const woParticle* p = segment.GetActiveList(); p; p = p->next) xs.push_back(p->lastPosition.x);
  ASSERT_EQ(xs.size(), 300u);
  ASSERT_EQ(segment.NumLive(), 300);
  const size_t firstNaN = std::find_if(xs.begin(), xs.end(), [](float x) { return std::isnan(x); }) - xs.begin();
  EXPECT_EQ(firstNaN, 200u) << "the 200 with a position come first";
  EXPECT_TRUE(std::is_sorted(xs.begin(), xs.begin() + 200));
  EXPECT_TRUE(std::all_of(xs.begin() + 200, xs.end(), [](float x) { return std::isnan(x); }));
  int position = 0;
  for (const woParticle* p = segment.GetActiveList(); p; p = p->next) EXPECT_EQ(segment.LiveParticle(position++), p);
  // Sorted once, the order holds: a second sort finds it in order and leaves it.
  const woParticle* head = segment.GetActiveList();
  segment.DepthSort(kyVec3(-1.0f, 0.0f, 0.0f));
  EXPECT_EQ(segment.GetActiveList(), head);
}

// The depth order over inputs of every shape: nearest first, a NaN distance as the farthest, and
// particles at equal distances in the reverse of their list order when the list is reordered; a
// list already in order (ties too) is left as it is. 300 particles run the wide key loop and its
// tail, 5 only the tail.
TEST_F(RunningEffect, DepthSortingOrdersEveryShapeOfList) {
  struct Case {
    const char* name;
    float (*x)(int i, int n);  // the x of list position i, viewed from x = -1
  };
  const Case cases[] = {
      {"sorted", [](int i, int) { return static_cast<float>(i); }},
      {"sortedWithTies", [](int i, int) { return static_cast<float>(i / 3); }},
      {"reverse", [](int i, int n) { return static_cast<float>(n - i); }},
      {"random", [](int, int) { return kyMath::RandomFloat(0.0f, 1000.0f); }},
      {"ties", [](int i, int) { return static_cast<float>((i * 7) % 4); }},
      {"nanAndInfinity",
       [](int i, int) { return i % 5 == 0 ? std::nanf("") : i % 5 == 1 ? 1e30f : static_cast<float>(-i); }},
      {"allEqual", [](int, int) { return 3.0f; }},
  };
  woDeclEffect* decl300 = Effect("sortShapes300", "spawner a { count 300, 300 depthsort sprite { duration 2, 2 } }");
  woDeclEffect* decl5 = Effect("sortShapes5", "spawner a { count 5, 5 depthsort sprite { duration 2, 2 } }");
  for (woDeclEffect* decl : {decl300, decl5}) {
    for (const Case& c : cases) {
      kyEffectRun run(decl);
      run.Play(0.0f);
      run.Service(0.1f);
      woSegment& segment = run.Effect().GetSegment(0);
      const int n = segment.NumLive();
      ASSERT_GE(n, 5);
      kyMath::randomSeed = 3;
      std::vector<const woParticle*> before;
      std::vector<float> distance;
      for (int i = 0; i < n; ++i) {
        woParticle* p = segment.LiveParticle(i);
        const float x = c.x(i, n);
        segment.SetLivePosition(i, kyVec3(x, 0.0f, 0.0f));
        before.push_back(p);
        distance.push_back((kyVec3(x, 0.0f, 0.0f) - kyVec3(-1.0f, 0.0f, 0.0f)).LengthSqr());
      }
      // Expected: nearest first, NaN last, ties later-listed first, unless the list was already
      // in that order.
      const auto nearer = [&](int a, int b) {
        const float da = distance[static_cast<size_t>(a)], db = distance[static_cast<size_t>(b)];
        return std::isnan(db) ? !std::isnan(da) : da < db;
      };
      std::vector<int> order(static_cast<size_t>(n));
      for (int i = 0; i < n; ++i) order[static_cast<size_t>(i)] = i;
      const bool inOrder = std::is_sorted(order.begin(), order.end(), nearer);
      if (!inOrder) {
        std::sort(order.begin(), order.end(), [&](int a, int b) { return nearer(a, b) || (!nearer(b, a) && a > b); });
      }
      segment.DepthSort(kyVec3(-1.0f, 0.0f, 0.0f));
      int position = 0;
      for (const woParticle* p = segment.GetActiveList(); p; p = p->next, ++position) {
        ASSERT_LT(position, n) << c.name;
        EXPECT_EQ(p, before[static_cast<size_t>(order[static_cast<size_t>(position)])])
            << c.name << " " << n << " at " << position;
        EXPECT_EQ(segment.LiveParticle(position), p) << c.name;
      }
      EXPECT_EQ(position, n) << c.name;
    }
  }
}

// Through spawns and deaths (the live table packed again and again) each sort still orders the
// live particles by their last positions.
TEST_F(RunningEffect, DepthSortingHoldsThroughSpawnsAndDeaths) {
  woDeclEffect* decl = Effect("sortChurn", "emitter a { duration 10, 10 rate 400, 400 depthsort sprite { duration "
                                           "0.05, 0.4 start { velocity { box -300, -300, -300, 300, 300, 300 } } } }");
  kyEffectRun run(decl);
  run.Play(0.0f);
  const kyVec3 view(-200.0f, 50.0f, 10.0f);
  int sorted = 0;
  for (int frame = 1; frame <= 40; ++frame) {
    const float t = 0.016f * static_cast<float>(frame);
    run.Service(t);
    run.Render(t, view);
    woSegment& segment = run.Effect().GetSegment(0);
    segment.DepthSort(view);
    float previous = -1.0f;
    int position = 0;
    for (const woParticle* p = segment.GetActiveList(); p; p = p->next, ++position) {
      const float distance = (p->lastPosition - view).LengthSqr();
      EXPECT_GE(distance, previous) << "frame " << frame << " position " << position;
      previous = distance;
      EXPECT_EQ(segment.LiveParticle(position), p);
    }
    EXPECT_EQ(position, segment.NumLive());
    sorted += position > 10 ? 1 : 0;
  }
  EXPECT_GT(sorted, 30) << "the segment kept particles to sort";
}

// The wide key loop gives the plain loop's bits for NaNs, infinities, signed zeros, tiny and huge
// coordinates, and every count up to past a block; the order test agrees too.
TEST_F(RunningEffect, DepthKeysAreThePlainLoopsBitForBit) {
  const float values[] = {0.0f, -0.0f, 1.0f, -3.5f, 1e-40f, 1e19f, -1e19f, 3e38f, std::nanf(""),
                          -std::nanf(""), std::numeric_limits<float>::infinity(), 0.1f, 7.25f};
  std::vector<woSortPosition> positions(64);
  kyMath::randomSeed = 11;
  for (size_t i = 0; i < positions.size(); ++i) {
    positions[i].position = kyVec3(values[i % 13], values[(i * 5 + 1) % 13], values[(i * 7 + 3) % 13]);
    if (i % 4 == 3) positions[i].position = kyVec3(kyMath::RandomFloat(-100.0f, 100.0f), 2.0f, -1.0f);
    positions[i].zero = 0.0f;
  }
  // From the start and from one row in (a sort's first slot need not be the table's).
  for (const kyVec3& origin : {kyVec3(0.0f, 0.0f, 0.0f), kyVec3(-1.5f, 2.0f, 1e10f)}) {
    for (int n : {1, 7, 8, 9, 17, 63}) {
     for (size_t start : {size_t{0}, size_t{1}}) {
      const woSortPosition* rows = positions.data() + start;
      std::vector<uint32_t> wide(static_cast<size_t>(n)), plain(static_cast<size_t>(n));
      BSE_DepthKeys(rows, n, origin, wide.data(), true);
      BSE_DepthKeys(rows, n, origin, plain.data(), false);
      EXPECT_EQ(wide, plain) << n;
      for (int i = 0; i < n; ++i) {
        const float d = (rows[i].position - origin).LengthSqr();
        uint32_t bits;
        std::memcpy(&bits, &d, sizeof(bits));
        EXPECT_EQ(plain[static_cast<size_t>(i)], std::isnan(d) ? 0xffffffffu : bits) << i;
      }
     }
    }
  }
  // Descending runs of 1 .. 40 keys, each broken in turn at every place.
  for (int n = 1; n <= 40; ++n) {
    std::vector<uint32_t> keys(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) keys[static_cast<size_t>(i)] = 0xfffffff0u - static_cast<uint32_t>(i / 2) * 0x800000u;
    EXPECT_TRUE(BSE_KeysDescend(keys.data(), n, true)) << n;
    EXPECT_TRUE(BSE_KeysDescend(keys.data(), n, false)) << n;
    for (int at = 1; at < n; ++at) {
      std::vector<uint32_t> broken = keys;
      broken[static_cast<size_t>(at)] = broken[static_cast<size_t>(at - 1)] + 1;
      EXPECT_FALSE(BSE_KeysDescend(broken.data(), n, true)) << n << " " << at;
      EXPECT_FALSE(BSE_KeysDescend(broken.data(), n, false)) << n << " " << at;
    }
  }
}

// A sorting segment's copy of the positions follows every way a particle's position is written:
// the sprite run, a sprite's own Render (offsets), burn copies, motion trails, lines and strips.
TEST_F(RunningEffect, ASortingSegmentsPositionCopyFollowsEveryWriter) {
  const char* bodies[] = {
      "sprite { duration 2, 2 start { velocity { box -50, -50, -50, 50, 50, 50 } } }",
      "sprite { duration 2, 2 start { offset { box -5, -5, -5, 5, 5, 5 } angle { box 0, 0, 0, 1, 1, 1 } } }",
      "sprite { duration 2, 2 trailType burn trailCount 3, 3 trailTime 0.2, 0.2 start { velocity { point 100, 0, 0 } "
      "} }",
      "sprite { duration 2, 2 trailType motion trailCount 3, 3 trailTime 0.2, 0.2 start { velocity { point 0, 100, 0 "
      "} } }",
      "line { duration 2, 2 start { velocity { box -50, -50, -50, 50, 50, 50 } length { point 10, 0, 0 } } }",
      "linked { duration 2, 2 start { velocity { box -50, -50, -50, 50, 50, 50 } } }",
  };
  int k = 0;
  for (const char* body : bodies) {
    woDeclEffect* decl = Effect("copyFollows" + std::to_string(k++),
                                std::string("spawner a { count 20, 20 depthsort ") + body + " }");
    kyEffectRun run(decl);
    run.Play(0.0f);
    run.Service(0.1f);
    for (float t : {0.3f, 0.5f, 0.9f}) {
      run.Service(t);
      run.Render(t, kyVec3(-500.0f, 20.0f * t, 0.0f));
      const woSegment& segment = run.Effect().GetSegment(0);
      ASSERT_EQ(segment.NumLive(), 20) << body;
      for (int i = 0; i < segment.NumLive(); ++i) {
        const woParticle* p = segment.LiveParticle(i);
        const woSortPosition* copy = segment.LiveSortPosition(i);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(std::memcmp(&copy->position, &p->lastPosition, sizeof(kyVec3)), 0) << body << " " << i;
        EXPECT_EQ(copy->zero, 0.0f);
      }
    }
  }
}

// Segments draw their sprites in one run of their own; what it writes (every byte of the vertexes
// and indexes, and each particle's last position) is what each sprite's Render writes, for moving
// effects and every branch of the colour, the envelopes and the frames.
TEST_F(RunningEffect, ASegmentsSpritesAreWhatEachSpritesRenderWrites) {
  const std::string start =
      "start { position { box -10, -10, -10, 10, 10, 10 } velocity { box -50, -50, -50, 50, 50, 50 } acceleration "
      "{ box -9, -9, -9, 9, 9, 9 } friction { point 1, 0, 0 } size { box 1, 2, 8, 9 } rotate { box -0.5, 0.5 } tint { "
      "box 0, 0, 0, 1.5, 1.5, 1.5 } fade { box -0.2, 1.2 } } end { size { box 3, 3, 5, 5 } tint { point 0.2, 0.4, "
      "0.6 } fade { point 0.5 } rotate { point 0.25 } }";
  struct Case {
    const char* name;
    std::string segmentWords;
    std::string spriteWords;
  };
  const Case cases[] = {
      {"plain", "", ""},
      {"envelopes", "",
       "motion { tint { envelope ramp rate 2, 3, 4 offset 0.1, 0.2, 0.3 } fade { envelope ramp count 2 } size { "
       "envelope wide rate 1, 2 } rotate { envelope halfsintable } }"},
      {"sharedEnvelope", "", "motion { tint { envelope ramp count 3, 3, 3 } size { envelope ramp count 1, 1 } }"},
      {"additive", "useMaterialColor", "blend add"},
      {"locked", "locked", ""},
      {"constant", "constant", ""},
      {"frames", "", "numFrames 4"},
      {"offsets", "", "start { offset { box -5, -5, -5, 5, 5, 5 } angle { box 0, 0, 0, 1, 1, 1 } }"},
      {"unturned", "", "end { rotate { point 0 } } start { rotate { point 0 } }"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    woDeclEffect* decl = Effect(std::string("batch_") + c.name,
                                "spawner a { " + c.segmentWords + " count 40, 40 sprite { duration 1, 3 " + start + " " +
                                    c.spriteWords + " } }");
    ASSERT_NE(decl, nullptr);
    EXPECT_EQ(Warnings(), "");
    kyEffectRun run(decl);
    StartColoured(run);
    // The effect moves and turns before it is drawn, so positions are carried into its new frame.
    const float turn = 0.3f;
    const kyVec3 rows[3] = {kyVec3(std::cos(turn), std::sin(turn), 0), kyVec3(-std::sin(turn), std::cos(turn), 0),
                            kyVec3(0, 0, 1)};
    for (int i = 0; i < 3; ++i) {
      run.def.record.origin[i] = 7.0f + static_cast<float>(i);
      for (int j = 0; j < 3; ++j) run.def.record.axis[i][j] = rows[i][j];
    }
    run.Service(0.3f);
    ExpectEachSpritesRenderWritesTheSame(run, decl, 0.9f, 40);
  }
}

// The same over records of every kind a sprite's drawing tells apart, shuffled so that runs of
// eight mix them: stopped, locked, material-coloured and offset sprites, ones not yet born, dead
// or within the last moments of their life, turned and unturned (signed zeros), colours beyond
// 0..1 and NaN, for each envelope form (none, a table of one value, the linear table in its
// shared and per-component forms, with rates and counts) and both blends.
TEST_F(RunningEffect, SpritesOfEveryKindAreWhatEachSpritesRenderWrites) {
  decls.AddFile("tables/single.tbl", "table single { { 0.75 } }\n");
  decls.LoadAndParse("tables/single.tbl");
  const std::string ends = "end { size { point 3, 5 } tint { point 0.2, 0.4, 0.6 } fade { point 0.5 } rotate { "
                           "point 0.25 } }";
  struct Case {
    const char* name;
    std::string segmentWords;
    std::string spriteWords;
    // Every corner a zero or a NaN, the first one drawn -0 and the others +0: the bounds keep the
    // first zero.
    bool zeros;
  };
  const Case cases[] = {
      {"noEnvelopes", "", "", false},
      {"linearShared", "", ends, false},
      {"linearApart", "",
       ends + " motion { tint { envelope linear rate 2, 3, 4 offset 0.1, -0.2, 0.3 } fade { envelope linear count 2 "
              "offset -0.5 } size { envelope linear rate 1, 2 } rotate { envelope linear count 3 } }",
       false},
      {"single", "", ends + " motion { tint { envelope single } size { envelope single count 1, 2 } }", false},
      {"additive", "useMaterialColor", ends + " blend add", false},
      {"constant", "constant", ends, false},
      {"lookedUp", "", ends + " motion { fade { envelope ramp } }", false},
      {"zeros", "", "", true},
  };
  std::mt19937 random(66);
  const auto between = [&](float low, float high) {
    return std::uniform_real_distribution<float>(low, high)(random);
  };
  const auto oneIn = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random) == 0; };
  const float now = 0.9f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    woDeclEffect* decl = Effect(std::string("kinds_") + c.name, "spawner a { " + c.segmentWords +
                                                                   " count 600, 600 sprite { duration 5, 5 " +
                                                                   c.spriteWords + " } }");
    ASSERT_NE(decl, nullptr);
    EXPECT_EQ(Warnings(), "");
    kyEffectRun run(decl);
    StartColoured(run);
    // Turned about a slanted axis, so that no product of the frame change is by 0 or 1.
    const float yaw = 0.3f, roll = 0.5f;
    const kyVec3 rows[3] = {kyVec3(std::cos(yaw), std::sin(yaw) * std::cos(roll), std::sin(yaw) * std::sin(roll)),
                            kyVec3(-std::sin(yaw), std::cos(yaw) * std::cos(roll), std::cos(yaw) * std::sin(roll)),
                            kyVec3(0, -std::sin(roll), std::cos(roll))};
    for (int i = 0; i < 3 && !c.zeros; ++i) {
      run.def.record.origin[i] = 7.0f + static_cast<float>(i);
      for (int j = 0; j < 3; ++j) run.def.record.axis[i][j] = rows[i][j];
    }
    run.Service(0.3f);
    const woSegment& segment = run.Effect().GetSegment(0);
    ASSERT_EQ(segment.NumLive(), 600);
    for (woParticle* p = segment.GetActiveList(); p; p = p->next) {
      auto* sprite = static_cast<woSpriteParticle*>(p);
      p->flags &= ~(PFLAG_STOPPED | PFLAG_LOCKED | PFLAG_HAS_OFFSET | PFLAG_USE_MATERIAL_COLOR);
      if (oneIn(4)) p->flags |= PFLAG_STOPPED;
      if (oneIn(4)) p->flags |= PFLAG_LOCKED;
      if (oneIn(3)) p->flags |= PFLAG_USE_MATERIAL_COLOR;
      if (oneIn(64)) p->flags |= PFLAG_HAS_OFFSET;
      p->birthTime = between(0.0f, 0.8f);
      p->deathTime = p->birthTime + between(0.3f, 3.0f);
      if (oneIn(24)) p->deathTime = between(now - 0.3f, now);                    // dead
      if (oneIn(24)) p->birthTime = between(now, now + 0.1f);                    // not yet born
      if (oneIn(12)) p->deathTime = now + between(0.0f, BSE_PARTICLE_TIME_EPSILON);  // its age held back
      if (oneIn(12)) {
        // Held back from exactly now on.
        p->deathTime = now + BSE_PARTICLE_TIME_EPSILON;
        while (p->deathTime - BSE_PARTICLE_TIME_EPSILON < now) p->deathTime = std::nextafter(p->deathTime, 1.0f);
        while (p->deathTime - BSE_PARTICLE_TIME_EPSILON > now) p->deathTime = std::nextafter(p->deathTime, 0.0f);
      }
      p->motionStartTime = p->birthTime + between(0.0f, 0.2f);
      p->friction = between(0.0f, 1.0f);
      p->textureScale = between(0.25f, 4.0f);
      p->textureOffset = between(-2.0f, 2.0f);
      for (int i = 0; i < 3; ++i) {
        p->spawnOrigin[i] = between(-40.0f, 40.0f);
        p->initialPosition[i] = between(-50.0f, 50.0f);
        p->velocity[i] = between(-50.0f, 50.0f);
        p->acceleration[i] = between(-20.0f, 20.0f);
        for (int j = 0; j < 3; ++j) p->spawnAxis[i][j] = between(-1.0f, 1.0f);
      }
      for (float& t : p->tint) t = oneIn(64) ? std::nanf("") : between(-0.5f, 1.5f);
      for (float& f : p->fade) f = between(-0.5f, 1.5f);
      for (float& s : sprite->size) s = between(0.5f, 20.0f);
      if (oneIn(64)) p->initialPosition[std::uniform_int_distribution<int>(0, 2)(random)] = std::nanf("");
      if (oneIn(2)) {
        sprite->rotation[0] = oneIn(2) ? 0.0f : -0.0f;
        sprite->rotation[1] = oneIn(3) ? between(-3.0f, 3.0f) : 0.0f;
      } else {
        for (float& r : sprite->rotation) r = between(-3.0f, 3.0f);
      }
      if (c.zeros) {
        // Unturned and of size 0 in an unturned effect, each corner is its position plus and minus
        // +0: from -0 only the first corner stays -0.
        p->flags = (p->flags & ~PFLAG_HAS_OFFSET) | PFLAG_STOPPED | PFLAG_LOCKED;
        p->birthTime = 0.1f;
        p->deathTime = 2.0f;
        const bool first = p == segment.GetActiveList();
        for (int i = 0; i < 3; ++i) p->initialPosition[i] = first ? -0.0f : (oneIn(16) ? std::nanf("") : 0.0f);
        for (float& s : sprite->size) s = 0.0f;
        for (float& r : sprite->rotation) r = 0.0f;
      }
    }
    ExpectEachSpritesRenderWritesTheSame(run, decl, now, 400);
    if (c.zeros) {
      const triSurface_t* drawn = run.Surface(0);
      for (int b = 0; b < 2; ++b) {
        for (int i = 0; i < 3; ++i) {
          EXPECT_TRUE(drawn->bounds[b][i] == 0.0f && std::signbit(drawn->bounds[b][i])) << b << " " << i;
        }
      }
    }
  }
}

// A surface with room for fewer sprites than are alive takes whole sprites up to its room and no
// vertex more, wherever in a run of eight the room ends.
TEST_F(RunningEffect, SpritesStopAtTheSurfacesRoom) {
  woDeclEffect* decl = Effect("roomy", "spawner a { count 100, 100 sprite { duration 5, 5 } }");
  ASSERT_NE(decl, nullptr);
  kyEffectRun run(decl);
  ASSERT_NE(run.PlayAndDraw(), nullptr);
  auto* tri = const_cast<triSurface_t*>(run.Surface(0));
  ASSERT_EQ(tri->numVerts, 400);
  const int fullCapacity = tri->vertsCapacity;
  for (int sprites : {1, 7, 8, 9, 37, 40}) {
    SCOPED_TRACE(sprites);
    // The last sprite drawn starts at most 4 short of the limit.
    tri->vertsCapacity = 4 * sprites + 3;
    run.Render(0.6f);
    EXPECT_EQ(tri->numVerts, 4 * sprites);
    EXPECT_EQ(tri->numIndexes, 6 * sprites);
    for (int i = 0; i < tri->numIndexes; ++i) ASSERT_LT(tri->indexes[i], tri->numVerts) << "index " << i;
  }
  tri->vertsCapacity = fullCapacity;
}
