// Effect declarations with their segment and particle templates: derived flags, durations and
// size, the warnings of malformed text, precaching from dictionaries, kind defaults, per-particle
// counts, clamps, the copy-on-write of template records, and the game object's services.
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "corelib/data/Dict.h"
#include "corelib/geometry/TraceModel.h"
#include "corelib/parse/CmdArgs.h"
#include "effects/GameServices.h"
#include "framework/common/CommonLocal.h"
#include "framework/game/Game.h"
#include "tests/framework/NullGame.h"
#include "renderer/RenderEffect.h"
#include "renderer/Image.h"
#include "renderer/programs/DeclRenderBinding.h"
#include "renderer/programs/DeclRenderProgram.h"
#include "tests/support/TestMaterial.h"
#include "tests/effects/EffectsTestEnv.h"

namespace {

// A pool that has not been created yet counts as zero records, so a baseline can be taken before
// the first private record is allocated.
int InUse(const zuPool* pool) { return pool ? pool->inUse : 0; }
int DomainsInUse() { return InUse(woParticleParmsPool::Instance().GetPool()); }
int EnvelopesInUse() { return InUse(woEnvParmsPool::Instance().GetPool()); }

// Every record slot of the template, in one list.
std::vector<const void*> Records(const woParticleTemplate& p) {
  // The list holds 2 + SD_COUNT + 2 * MV_COUNT bare pointers and owns none of them. They are only
  // good for comparing identity, and become stale once the template is purged.
  std::vector<const void*> all = {p.trail, p.electricity};
  all.insert(all.end(), p.start, p.start + SD_COUNT);
  all.insert(all.end(), p.end, p.end + MV_COUNT);
  all.insert(all.end(), p.envelopes, p.envelopes + MV_COUNT);
  return all;
}

// Adds up the shared marks of the same slots that Records lists. The sum works as a count because
// a mark is 1 on a shared default record and 0 on a private one, so a template that owns
// everything gives 0.
int SharedRecords(const woParticleTemplate& p) {
  int shared = p.trail->shared + p.electricity->shared;
  for (const woParticleParms* d : p.start) shared += d->shared;
  for (const woParticleParms* d : p.end) shared += d->shared;
  for (const woEnvParms* e : p.envelopes) shared += e->shared;
  return shared;
}

}  // namespace

class DeclEffect : public EffectsTest {};

TEST_F(DeclEffect, FlagsDurationsAndSizeFollowTheSegments) {
  // Extents: a sprite's default size (1, 1) is sqrt 2 long; a position domain at (1, 2, 3) moves
  // the particle up to half its length.
  const float pointSize = std::sqrt(3.0f * 3.0f + 4.2f * 4.2f);
  // Sizes are rounded up to whole units: sqrt 2 is 1.41, which gives 2.
  const float sprite = std::ceil(std::sqrt(2.0f));
  // Half the length of (1, 2, 3) is 1.87. Added to the sprite's 1.41 that is 3.29, rounded up to
  // 4.
  const float endOrigin = std::ceil(std::sqrt(2.0f) + std::sqrt(14.0f) / 2.0f);
  // In the sized row the text asks for 300, but the expected size is the particle's own extent,
  // sqrt(9 + 17.64) = 5.16, rounded up to 6. In the timeline row the effect lasts start 1 +
  // duration 2 = 3, and its life span adds the longer particle duration, 3 + 3 = 6. Rows with a
  // particle but no duration get the smallest particle duration, 0.002, as life span, and the rows
  // whose segments have no particles expect size 8.
  struct Case {
    const char* name;
    const char* body;
    uint32_t flags;
    float duration, lifeSpan, size;
    int segments;
  } cases[] = {
      {"empty", "", 0, 0, 0, 0, 0},
      {"sized", "size 300 emitter e { sprite { start { size { point 3, 4.2 } } } }", 0, 0, 0.002f,
       std::ceil(pointSize), 1},
      {"soundOnly", "sound s { soundShader nothing/there }", EFLAG_HAS_SOUND, 0, 0, 8, 1},
      {"timeline", "spawner p { start 1, 1 duration 2, 2 sprite { duration 3, 1 } }", 0, 3, 6, sprite, 1},
      {"endOrigin", "emitter e { sprite { start { position { point 1, 2, 3 useEndOrigin } } } }",
       EFLAG_USES_END_ORIGIN, 0, 0.002f, endOrigin, 1},
      {"lightning", "spawner e { electricity { useLightningAxis } }", EFLAG_USES_END_ORIGIN, 0, 0.002f, 1, 1},
      {"attenuated", "shake s { attenuation 0, 100 } tunnel t { attenuation 0, 0 }", EFLAG_ATTENUATES, 0, 0, 8, 2},
      {"emitterAttenuates", "spawner s { attenuateEmitter sprite { } }", EFLAG_ATTENUATES, 0, 0.002f, sprite, 1},
      {"impact", "spawner s { sprite { impact { bounce 0.5 } } }", EFLAG_HAS_IMPACT, 0, 0.002f, sprite, 1},
  };
  // The rows are parsed one after another and the warnings are read once at the end, so a warning
  // from any row fails the test, including one about the sound shader that does not exist.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    woDeclEffect* effect = Effect(c.name, c.body);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->GetState(), DS_PARSED);
    EXPECT_EQ(effect->flags, c.flags);
    EXPECT_FLOAT_EQ(effect->duration, c.duration);
    EXPECT_FLOAT_EQ(effect->lifeSpan, c.lifeSpan);
    EXPECT_FLOAT_EQ(effect->size, c.size);
    EXPECT_EQ(effect->NumSegments(), c.segments);
  }
  EXPECT_EQ(Warnings(), "");
}

// The effect files of the fuzz corpus read as a content author would write them: no warnings, and
// the flags their segments call for.
TEST_F(DeclEffect, TheSampleEffectFilesParseCleanly) {
  struct Case {
    const char* file;
    const char* effect;
    int segments;
    uint32_t flags;
  } cases[] = {{"sparks.effect", "sparks", 5, EFLAG_HAS_SOUND | EFLAG_ATTENUATES | EFLAG_HAS_IMPACT},
               {"kinds.effect", "kinds", 11, EFLAG_USES_END_ORIGIN | EFLAG_ATTENUATES}};
  // The nested effect and the crate model are registered before a sample file is parsed, so a
  // reference to either name finds something and adds no warning.
  Effect("nested", "spawner s { sprite { } }");
  models.Add("crate", {2});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::ifstream in(std::string(ZEKT_SOURCE_DIR) + "/tests/data/fuzz/fuzz_effect_decl/" + c.file);
    std::stringstream text;
    text << in.rdbuf();
    // A file that could not be opened also leaves the text empty. Stopping here keeps a wrong path
    // from showing up later as a puzzling parse failure.
    ASSERT_FALSE(text.str().empty());
    const std::string path = std::string("effects/") + c.file;
    decls.AddFile(path, text.str());
    decls.LoadAndParse(path.c_str());
    // The last argument, false, keeps the lookup from making a default declaration. A file that
    // does not declare the expected effect therefore gives null and not an empty stand-alone
    // effect.
    auto* effect = static_cast<woDeclEffect*>(
        declManager->FindType(declManager->GetDeclTypeHandles().effect, c.effect, false));
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->GetState(), DS_PARSED);
    EXPECT_EQ(effect->NumSegments(), c.segments);
    EXPECT_EQ(effect->flags, c.flags);
    EXPECT_EQ(Warnings(), "");
  }
}

namespace {

// A material of one stage sampling one image.
struct kySampledMaterial : kyTestMaterial {
  // Only the image name varies between materials. The stage and image indexes passed to the
  // getters are ignored, because there is a single image to return.
  explicit kySampledMaterial(const char* imageName) : kyTestMaterial("sampled") { image.imgName = imageName; }
  int GetNumStages() const override { return 1; }
  int GetNumStageImages(int) const override { return 1; }
  kyImage* GetStageImage(int, int) const override { return &image; }
  // Mutable because GetStageImage is const but has to hand out a non-const pointer to this member.
  mutable kyImage image;
};

}  // namespace

TEST_F(DeclEffect, AMaterialSamplingTheFramePicturesMarksTheEffect) {
  // The trail column chooses whether the image is reached through the trail's material or the
  // particle's own. The last row only begins with the name of a frame picture and must not match,
  // so a test by prefix would fail here.
  struct Case {
    const char* image;
    bool trail;
    bool samples;
  } cases[] = {{"_currentRender", false, true},  {"_postProcessBuffer_0", true, true}, {"_cinematicU", false, true},
               {"_scratch", true, true},         {"textures/plain", false, false},    {"_currentRenderX", false, false}};
  // The burn trail gives the template a private trail record. Without it, the write to the trail's
  // material below would go into the default record that other templates share.
  woDeclEffect* effect = Effect("sampling", "spawner s { sprite { trailType burn } }");
  ASSERT_NE(effect, nullptr);
  woParticleTemplate& particle = effect->GetSegment(0).particle;
  const kyMaterial* material = particle.material;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    kySampledMaterial sampled(c.image);
    (c.trail ? particle.trail->material : particle.material) = &sampled;
    // Cleared before finishing again, so that a sampling flag left by the row before cannot pass
    // for a result of this one.
    effect->flags = 0;
    effect->Finish();
    EXPECT_EQ((effect->flags & EFLAG_SAMPLES_SCREEN) != 0, c.samples);
    // The sampled material is a local of this loop pass. Both slots get the particle's first
    // material back before it is destroyed, otherwise the effect would keep a dangling pointer
    // into the next pass and beyond the test.
    particle.material = particle.trail->material = material;
  }
}

// The frame picture reached through a stage's render program: the default image of one of the
// program's texture bindings.
TEST_F(DeclEffect, AProgramBindingTheFramePictureMarksTheEffect) {
  woDeclEffect* effect = Effect("programSampling", "spawner s { sprite { } }");
  ASSERT_NE(effect, nullptr);
  woParticleTemplate& particle = effect->GetSegment(0).particle;
  const kyMaterial* material = particle.material;
  for (const char* name : {"_currentRender", "textures/plain"}) {
    SCOPED_TRACE(name);
    kyImage image;
    image.imgName = name;
    // The chain under test runs from the particle's material to its stage, on to the stage's
    // program, to the program's first texture binding, and ends at that binding's default image.
    // Each link is a local object of this pass.
    zuDeclRenderBinding binding;
    binding.type = BINDING_TEXTURE;
    binding.defaultValue.texture.image = &image;
    zuDeclRenderProgram program;
    program.numTextures = 1;
    program.textures[0] = &binding;
    // Zeroed as a whole, so the render program set next is the only thing the stage refers to.
    materialStage stage = {};
    stage.renderProgram = &program;
    kyTestMaterial programmed("programmed");
    programmed.numStages = 1;
    programmed.stages = &stage;
    particle.material = &programmed;
    effect->flags = 0;
    effect->Finish();
    // The name is wrapped in a string so that the characters are compared. Comparing two character
    // pointers would compare addresses.
    EXPECT_EQ((effect->flags & EFLAG_SAMPLES_SCREEN) != 0, std::string(name) == "_currentRender");
    particle.material = material;
    // The stage is a local that the material does not own. It is detached here, after the particle
    // has let go of the material, so that the material is destroyed with no stages attached.
    programmed.numStages = 0;
    programmed.stages = nullptr;
  }
}

TEST_F(DeclEffect, SegmentsAreOrderedCheckedAndNamed) {
  woDeclEffect* effect = Effect("segments",
                                "emitter noKind { count 1, 2 }\n"
                                "emitter fixed { constant sprite { } }\n"
                                "spawner first { start 2, 1 sprite { } }\n"
                                "trail { start 4, 5 duration 1, 2 line { } }\n"
                                "spawner { debris { } }\n"
                                "light glow { light { } }\n"
                                "decal d { decal { } }\n");
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(Warnings(), "");
  // Seven segments are written and five stay. The emitter without a particle and the constant
  // emitter are dropped, and neither causes a warning, so the indexes below count from the spawner
  // named first.
  ASSERT_EQ(effect->NumSegments(), 5);
  const woSegmentTemplate& first = effect->GetSegment(0);
  EXPECT_EQ(first.name, "first");
  // The range was written as 2, 1. Its ends are swapped into ascending order when it is read.
  EXPECT_EQ(first.start[0], 1.0f);
  EXPECT_EQ(first.start[1], 2.0f);
  EXPECT_EQ(first.flags, STFLAG_ENABLED | STFLAG_HASPARTICLES);
  const woSegmentTemplate& trail = effect->GetSegment(1);
  // The number in a made-up name equals the segment's index among those that stay: the trail is at
  // 1 and the debris spawner at 2.
  EXPECT_EQ(trail.name, "unnamed1");
  // A trail segment does not keep its own timing: the start 4, 5 and the duration 1, 2 in the text
  // both end up as zero.
  EXPECT_EQ(trail.start[1], 0.0f);
  EXPECT_EQ(trail.duration[1], 0.0f);
  EXPECT_FLOAT_EQ(trail.detail, 0.7f);
  EXPECT_NE(trail.particle.flags & PTFLAG_TRAIL_SEGMENT, 0u);
  const woSegmentTemplate& debris = effect->GetSegment(2);
  EXPECT_EQ(debris.name, "unnamed2");
  // Debris counts as decal-like and not as having particles, although it is written as a particle
  // block inside a spawner. The decal segment below gets the same pair of flags.
  EXPECT_EQ(debris.flags & (STFLAG_HASPARTICLES | STFLAG_DECAL_LIKE), STFLAG_DECAL_LIKE);
  EXPECT_NE(effect->GetSegment(3).flags & STFLAG_COMPLEX, 0u);
  EXPECT_FLOAT_EQ(effect->GetSegment(4).detail, 0.9f);
  EXPECT_EQ(effect->GetSegment(4).flags & (STFLAG_HASPARTICLES | STFLAG_DECAL_LIKE), STFLAG_DECAL_LIKE);
  // Costs of the debug display: a light without particles, a sprite spawner for 10 particles.
  woSegmentTemplate light;
  // Only the kind is set after Init, so the cost below comes from the light itself.
  light.Init(effect);
  light.kind = SEG_LIGHT;
  EXPECT_EQ(light.EstimateCost(10), 100.0f);
  // Ten sprites at a cost of 3 each.
  EXPECT_EQ(first.EstimateCost(10), 30.0f);
}

TEST_F(DeclEffect, MalformedTextWarnsWithTheEffectFileAndLine) {
  std::string body =
      "bogus { a b }\n"                                            // line 3
      "spawner s {\n"                                              // 4
      "  wobble\n"                                                 // 5
      "  effect a effect b effect c effect d effect e\n"           // 6
      "  sprite {\n"                                               // 7
      "    sparkle\n"                                              // 8
      "    blend subtract\n"                                       // 9
      "    start { spin }\n"                                       // 10
      "    end { twirl }\n"                                        // 11
      "    motion { wiggle { } tint { curve { } } }\n"             // 12
      "    impact { effect a effect b effect c effect d effect e shatter }\n"  // 13
      "    timeout { effect a effect b effect c effect d effect e linger }\n"  // 14
      "  }\n"
      "}\n";
  woDeclEffect* effect = Effect("broken", body);
  ASSERT_NE(effect, nullptr);
  // The parser names its text after the file and the declaration.
  const std::string f = "(file: effects/broken.effect: broken, line: ";
  // The warnings come in the order of the text, because parsing goes on after each bad word. An
  // unknown word with a block loses the whole block: nothing is said about a and b inside bogus.
  // An unknown word without one loses only itself, so the effects after wobble are still read. The
  // spawner's fifth effect is the one warning that carries no file and line.
  EXPECT_EQ(Warnings(),
            "^4BSE:^1 Invalid segment type 'bogus' " + f + "3)\n"
            "^4BSE:^1 Invalid segment parameter 'wobble' " + f + "5)\n"
            "Unable to add effect 'e' - too many effects\n"
            "^4BSE:^1 Invalid particle keyword 'sparkle' in 'broken' " + f + "8)\n"
            "^4BSE:^1 Invalid blend type 'subtract' in 'broken' " + f + "9)\n"
            "^4BSE:^1 Invalid spawn type 'spin' in 'broken' " + f + "10)\n"
            "^4BSE:^1 Invalid end type 'twirl' in 'broken' " + f + "11)\n"
            "^4BSE:^1 Invalid motion domain 'wiggle' in broken " + f + "12)\n"
            "^4BSE:^1 Invalid motion parameter 'curve' " + f + "12)\n"
            "^4BSE:^1 too many impact effects 'e' in 'broken' " + f + "13)\n"
            "^4BSE:^1 Invalid impact parameter 'shatter' in 'broken' " + f + "13)\n"
            "^4BSE:^1 Too many timeout effects 'e' in 'broken' " + f + "14)\n"
            "^4BSE:^1 Invalid timeout parameter 'linger' in 'broken' " + f + "14)\n");
  // The invalid word still adds a segment of kind 0; the spawner keeps its first four effects.
  ASSERT_EQ(effect->NumSegments(), 2);
  EXPECT_EQ(effect->GetSegment(0).kind, SEG_NONE);
  const woSegmentTemplate& s = effect->GetSegment(1);
  // Five effects were named in each of the three lists, and each list stops at four with e left
  // out.
  EXPECT_EQ(s.effectCount, 4);
  EXPECT_EQ(s.particle.numImpactEffects, 4);
  EXPECT_EQ(s.particle.numTimeoutEffects, 4);
  // The unknown blend type leaves the blend as it was, not additive.
  EXPECT_EQ(s.particle.flags & PTFLAG_ADDITIVE, 0u);
}

TEST_F(DeclEffect, TextEndingInsideABlockNeverCrashes) {
  const char* const cuts[] = {"spawner s { sprite { start { position { box 1, 2",
                              "spawner s { sprite { motion { tint { rate 1,",
                              "emitter e { sprite { impact { effect",
                              "spawner s { model { model"};
  for (const char* cut : cuts) {
    SCOPED_TRACE(cut);
    const std::string path = std::string("effects/cut") + std::to_string(&cut - cuts) + ".effect";
    // The opening brace of the declaration is written but never closed, so the file ends exactly
    // where the cut ends.
    decls.AddFile(path, std::string("effect cut") + std::to_string(&cut - cuts) + "\n{\n" + cut);
    decls.LoadAndParse(path.c_str());
  }
  // The wording of these warnings is not checked. Reading them empties the log, so they do not
  // carry over.
  Warnings();
}

TEST_F(DeclEffect, CacheFromDictPrefersTheSimpleVersionOnlyOutsideBuilds) {
  // The simple version is chosen in the second row alone, where bse_simple is set and neither
  // build variable is. The third row shows that making a build overrides bse_simple.
  struct Case {
    bool simple, build, rc;
    bool full;  // the full version was looked up (made default)
  } cases[] = {{false, false, false, true}, {true, false, false, false}, {true, true, false, true},
               {false, true, false, true},  {false, false, true, true}};
  int n = 0;
  for (const Case& c : cases) {
    // Each row has a name of its own, because a default declaration made for one row would still
    // be found by the next.
    const std::string name = "fx/case" + std::to_string(n++);
    // Only the simple version is declared. The plain name can therefore exist later only if
    // CacheFromDict looked it up and had a default made for it.
    Effect(name + "_simple", "");
    bse_simple.SetBool(c.simple);
    kyTestEnv::cvars.Set("com_makingBuild", c.build ? "1" : "0");
    kyTestEnv::cvars.Set("com_makingRC", c.rc ? "1" : "0");
    kyDict dict;
    dict.Set("fx_main", name.c_str());
    dict.Set("fxEmpty", "");
    // The value looks like an effect name, but the key does not begin with fx. The lookup after
    // the loop proves that such a key is not followed.
    dict.Set("model", "fx/case_never");
    woDeclEffect::CacheFromDict(dict);
    SCOPED_TRACE(name);
    EXPECT_EQ(declManager->FindType(declManager->GetDeclTypeHandles().effect, name.c_str(), false) != nullptr, c.full);
    // Every row expects exactly this one warning, which works because reading the warnings also
    // clears them.
    EXPECT_EQ(Warnings(), "woDeclEffect::CacheFromDict: 'fxEmpty' has an empty value\n");
  }
  EXPECT_EQ(declManager->FindType(declManager->GetDeclTypeHandles().effect, "fx/case_never", false), nullptr);
}

TEST_F(DeclEffect, PlayedEffectsComeFromThePoolAndShutdownLeavesNoBlock) {
  woDeclEffect* effect = Effect("pooled", "spawner s { sprite { } }");
  ASSERT_NE(effect, nullptr);
  woRenderEffectLocal defs[3];
  for (woRenderEffectLocal& def : defs) {
    def.index = 0;
    def.record.effect = effect;
    EXPECT_TRUE(bseManagerLocal.PlayEffect(&def, 1.0f));
    ASSERT_NE(def.instance, nullptr);
  }
  EXPECT_EQ(effect->plays, 3);
  // Three plays already leave 256 effects in the pool, so it is filled a block at a time and not
  // one effect per play.
  EXPECT_EQ(bseManagerLocal.NumPooledEffects(), 256);
  EXPECT_EQ(bseManagerLocal.NumActiveEffects(), 3);
  bool update = true;
  EXPECT_TRUE(bseManagerLocal.ServiceEffect(&defs[0], 1.5f, update));
  // Stopping only marks the instance, which stays attached so that it can be restarted. Freeing,
  // further down, gives the slot back and clears the pointer.
  bseManagerLocal.StopEffect(&defs[1]);
  EXPECT_TRUE(defs[1].instance->IsStopped());
  bseManagerLocal.RestartEffect(&defs[1]);
  EXPECT_FALSE(defs[1].instance->IsStopped());
  bseManagerLocal.FreeEffect(&defs[0]);
  EXPECT_EQ(defs[0].instance, nullptr);
  EXPECT_EQ(bseManagerLocal.NumActiveEffects(), 2);
  // A freed slot is taken again before the pool grows.
  EXPECT_TRUE(bseManagerLocal.PlayEffect(&defs[0], 2.0f));
  EXPECT_EQ(bseManagerLocal.NumPooledEffects(), 256);
  // All three instances go back to the pool before Shutdown drops it, since the definitions would
  // otherwise be left pointing into released memory.
  for (woRenderEffectLocal& def : defs) {
    bseManagerLocal.FreeEffect(&def);
  }
  EXPECT_EQ(bseManagerLocal.NumActiveEffects(), 0);
  bseManagerLocal.Shutdown();
  EXPECT_EQ(bseManagerLocal.NumPooledEffects(), 0);
  EXPECT_EQ(bseManagerLocal.NumTraceModels(), 0);
  // The manager is a global that other tests use too, so it is started again after the shutdown.
  bseManagerLocal.Init();
}

TEST_F(DeclEffect, StatsAndLogCountSegmentsParticlesAndPlays) {
  // The two segments differ on purpose: the sound segment counts as a segment but not as one with
  // particles.
  Effect("statsA", "spawner a { count 5, 7 sprite { } } sound b { }");
  woDeclEffect* played = Effect("statsB", "emitter c { rate 2.5, 3.9 line { } }");
  ASSERT_NE(played, nullptr);
  // The counters are set by hand, so the log can be tested without playing anything.
  played->plays = 3;
  played->loops = 1;
  // Whatever the two declarations printed is removed, so the comparison below sees the output of
  // the two commands alone.
  kyTestEnv::common.printed.clear();
  woBSEManagerLocal::Stats_f(kyCmdArgs("bseStats all", false));
  woBSEManagerLocal::Log_f(kyCmdArgs("bseLog", false));
  // The averages follow from these sums: 4 segments / 3 effects = 1.33, 3 of 4 segments with
  // particles = 0.75, and 11 particles / 3 segments = 3.67. The number of registered effects is
  // asked for and not written out, and the log prints the name in lower case.
  const int count = declManager->GetNumDecls(declManager->GetDeclTypeHandles().effect);
  // The first declaration is skipped: 1 + 3 segments, 1 + 2 effects, 1 + 7 + 3 particles over
  // 1 + 2 segments with particles.
  EXPECT_EQ(kyTestEnv::common.printed,
            "... processing " + std::to_string(count) + " registered effects\n"
            "4 segments in 3 loaded effects (0 never referenced)\n"
            "1.33 segments per effect\n"
            "0.75 of segments have particles\n"
            "3.67 particles per segment with particles\n"
            "Processing " + std::to_string(count) + " effect decls....\n"
            "3 plays (1 loops): 'statsb'\n"
            "1 effects played or looped out of " + std::to_string(count) + "\n");
}

class ParticleTemplate : public EffectsTest {
protected:
  // Wraps the block in a spawner and returns its particle template by reference. The template
  // belongs to the effect declaration, so the reference lasts only as long as that effect's data.
  // Callers that hold several at once give each a different name, so that one does not replace
  // another.
  const woParticleTemplate& Particle(const std::string& name, const std::string& block) {
    woDeclEffect* effect = Effect(name, "spawner s { " + block + " }");
    if (!effect || effect->NumSegments() != 1) {
      ADD_FAILURE() << name << " has no particle segment";
      // The failure is recorded but does not end the calling test, which goes on to read the
      // result. Init fills every slot with a default record, so those reads find valid pointers,
      // and the object is static so that the reference outlives this call.
      static woParticleTemplate none;
      none.Init();
      return none;
    }
    return effect->GetSegment(0).particle;
  }
};

TEST_F(ParticleTemplate, KindDefaultsSetTheSizeAndRotateCounts) {
  using D = woParticleTemplate;
  // The count and the record are separate things. Debris uses no size components at all but still
  // points to the default record of three ones.
  struct Case {
    const char* word;
    int kind, size, rotate;
    D::defaultRecord_t sizeRecord, rotateRecord;
  } cases[] = {{"sprite", PTYPE_SPRITE, 2, 1, D::DEFAULT_ONE2, D::DEFAULT_ZERO1},
               {"line", PTYPE_LINE, 1, 0, D::DEFAULT_ONE1, D::DEFAULT_ZERO0},
               {"oriented", PTYPE_ORIENTED, 2, 3, D::DEFAULT_ONE2, D::DEFAULT_ZERO3},
               {"decal", PTYPE_DECAL, 3, 1, D::DEFAULT_ONE3, D::DEFAULT_ZERO1},
               {"model", PTYPE_MODEL, 3, 3, D::DEFAULT_ONE3, D::DEFAULT_ZERO3},
               {"light", PTYPE_LIGHT, 3, 0, D::DEFAULT_ONE3, D::DEFAULT_ZERO0},
               {"electricity", PTYPE_ELECTRICITY, 1, 0, D::DEFAULT_ONE1, D::DEFAULT_ZERO0},
               {"linked", PTYPE_LINKED, 1, 0, D::DEFAULT_ONE1, D::DEFAULT_ZERO0},
               {"orientedlinked", PTYPE_ORIENTEDLINKED, 1, 0, D::DEFAULT_ONE1, D::DEFAULT_ZERO0},
               {"debris", PTYPE_DEBRIS, 0, 3, D::DEFAULT_ONE3, D::DEFAULT_ZERO3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    const woParticleTemplate& p = Particle(std::string("kind_") + c.word, std::string(c.word) + " { }");
    EXPECT_EQ(p.kind, c.kind);
    EXPECT_EQ(p.sizeComponents, c.size);
    EXPECT_EQ(p.rotateComponents, c.rotate);
    // Pointers are compared here, not contents. An untouched slot must hold the one shared default
    // record of its kind and not a private copy with equal values.
    EXPECT_EQ(p.start[SD_SIZE], D::DefaultDomain(c.sizeRecord));
    EXPECT_EQ(p.end[MV_SIZE], D::DefaultDomain(c.sizeRecord));
    EXPECT_EQ(p.start[SD_ROTATE], D::DefaultDomain(c.rotateRecord));
    EXPECT_EQ(p.end[MV_ROTATE], D::DefaultDomain(c.rotateRecord));
  }
}

TEST_F(ParticleTemplate, SizeReadsAsManyNumbersAsTheKindUses) {
  const woParticleTemplate& sprite = Particle("sizeSprite", "sprite { start { size { box 2, 3, 5, 6 } } }");
  // The shape code is the shape plus the number of components, so a box on a sprite is PPSHAPE_BOX
  // + 2. All minimums are read first and then all maximums, and components the kind does not use
  // stay 0.
  EXPECT_EQ(sprite.start[SD_SIZE]->shapeCode, PPSHAPE_BOX + 2);
  EXPECT_EQ(sprite.start[SD_SIZE]->mins, kyVec3(2, 3, 0));
  EXPECT_EQ(sprite.start[SD_SIZE]->maxs, kyVec3(5, 6, 0));
  const woParticleTemplate& line = Particle("sizeLine", "line { start { size { point 7 } } }");
  EXPECT_EQ(line.start[SD_SIZE]->shapeCode, PPSHAPE_POINT + 1);
  EXPECT_EQ(line.start[SD_SIZE]->mins, kyVec3(7, 0, 0));
  // Debris reads no numbers for its size, so point is followed directly by the closing brace.
  // Reading even one number would consume that brace and cause a warning.
  const woParticleTemplate& debris = Particle("sizeDebris", "debris { start { size { point } } }");
  EXPECT_EQ(debris.start[SD_SIZE]->shapeCode, PPSHAPE_ZERO);
  EXPECT_EQ(Warnings(), "");
}

TEST_F(ParticleTemplate, VertexAndIndexCountsPerKind) {
  models.Add("crate", {4, 2});
  // A burn trail adds one quad per count to the particle's own: the upper count 3 gives 4 quads,
  // which is 16 vertexes and 24 indexes. A motion trail adds none. 40 forks are cut to 16, and
  // with the main bolt that makes 17 * 20 = 340 vertexes and 17 * 60 = 1020 indexes. For the model
  // only the first surface counts, 4 triangles of 3 vertexes each.
  struct Case {
    const char* name;
    const char* block;
    int verts, indexes;
  } cases[] = {{"burn", "sprite { trailType burn trailCount 2.5, 3 }", 16, 24},
               {"burnNone", "sprite { trailType burn trailCount 0, 0 }", 4, 6},
               {"motionTrail", "line { trailType motion trailCount 4, 4 }", 4, 6},
               {"forks", "electricity { fork 40 }", 340, 1020},
               {"debrisCounts", "debris { }", 0, 0},
               {"decalCounts", "decal { }", 4, 6},
               {"modelCounts", "model { model crate }", 12, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const woParticleTemplate& p = Particle(c.name, c.block);
    EXPECT_EQ(p.GetVertexCount(), c.verts);
    EXPECT_EQ(p.GetIndexCount(), c.indexes);
  }
}

TEST_F(ParticleTemplate, AModelParticleRegistersOneBoxTraceModelUntilItsEffectIsFreed) {
  models.Add("crate", {4});
  const int before = bseManagerLocal.NumTraceModels();
  woDeclEffect* effect = Effect("crateParticles", "spawner s { model { model crate } }");
  ASSERT_NE(effect, nullptr);
  const int index = effect->GetSegment(0).particle.traceModelIndex;
  ASSERT_GE(index, 0);
  kyTraceModel* trace = bseManagerLocal.GetTraceModel(index);
  ASSERT_NE(trace, nullptr);
  EXPECT_EQ(trace->bounds[1], kyVec3(1, 1, 0));
  // Only the one registered by the last finish is held.
  int held = 0;
  // Released slots stay in the list and read as null, so the models still held have to be counted
  // one by one.
  for (int i = 0; i < bseManagerLocal.NumTraceModels(); ++i) held += bseManagerLocal.GetTraceModel(i) != nullptr;
  EXPECT_EQ(held, 1);
  effect->FreeData();
  EXPECT_EQ(bseManagerLocal.GetTraceModel(index), nullptr);
  // The list may keep the empty slots, so the bound allows for two added entries and does not ask
  // for the old length.
  EXPECT_LE(bseManagerLocal.NumTraceModels(), before + 2);
}

TEST_F(ParticleTemplate, DurationTilingAndForksAreClamped) {
  // Both ends of the duration are held between 0.002 and 300, and tiling between 0.002 and 1024.
  // The lower limits keep a written 0 from staying 0.
  const woParticleTemplate& wide = Particle("clampWide", "sprite { duration 0, 1000 tiling 5000 }");
  EXPECT_FLOAT_EQ(wide.duration[0], 0.002f);
  EXPECT_FLOAT_EQ(wide.duration[1], 300.0f);
  EXPECT_FLOAT_EQ(wide.tiling, 1024.0f);
  EXPECT_NE(wide.flags & PTFLAG_TILING, 0u);
  // The reversed duration is put in order, and the keyword in capitals is read like the one in
  // small letters.
  const woParticleTemplate& swapped = Particle("clampSwapped", "sprite { duration 5, 1 TILING 0 }");
  EXPECT_FLOAT_EQ(swapped.duration[0], 1.0f);
  EXPECT_FLOAT_EQ(swapped.duration[1], 5.0f);
  EXPECT_FLOAT_EQ(swapped.tiling, 0.002f);
  EXPECT_EQ(Particle("clampForks", "electricity { fork 40 }").electricity->forkCount, 16);
}

TEST_F(ParticleTemplate, EndEntriesSwitchTheEnvelopeAndMotionBlocksReplaceIt) {
  const woParticleTemplate& ended = Particle("endTint", "sprite { end { tint { point 0, 0, 0 } } }");
  // An end value needs an envelope to move towards it, so naming tint under end switches tint from
  // the empty envelope to the default one. Fade has no end entry and keeps the empty envelope.
  EXPECT_EQ(ended.envelopes[MV_TINT], woParticleTemplate::DefaultEnvelope());
  EXPECT_EQ(ended.envelopes[MV_FADE], woParticleTemplate::EmptyEnvelope());
  const woParticleTemplate& moved =
      Particle("motionTint", "sprite { end { tint { point 0, 0, 0 } } motion { tint { envelope ramp rate 2, 2, 2 } } }");
  const woEnvParms* env = moved.envelopes[MV_TINT];
  // The motion block comes after the end block and replaces the default envelope with a private
  // record, so the shared default stays unchanged.
  EXPECT_EQ(env->shared, 0);
  EXPECT_EQ(env->table, Table("ramp"));
  EXPECT_EQ(env->isCount, 0);
  EXPECT_EQ(env->rate[2], 2.0f);
  EXPECT_EQ(env->fast, 1);
  // Naming the default envelope's table in count mode gives the shared default back.
  const woParticleTemplate& plain = Particle("motionLinear", "sprite { motion { fade { envelope linear } } }");
  EXPECT_EQ(plain.envelopes[MV_FADE], woParticleTemplate::DefaultEnvelope());
}

TEST_F(ParticleTemplate, ARecordBecomesPrivateOnItsFirstWriteAndPurgeReturnsEveryRecord) {
  // Both baselines are read before any template is set up. The last two checks compare against
  // them to show that no record was lost.
  const int domains = DomainsInUse();
  const int envelopes = EnvelopesInUse();
  woParticleTemplate fresh;
  fresh.Init();
  EXPECT_EQ(SharedRecords(fresh), 2 + SD_COUNT + 2 * MV_COUNT);

  woDeclEffect* effect = Effect("cow", "spawner s { sprite { start { tint { box 0,0,0, 1,1,0.5 } } trailType burn } }");
  ASSERT_NE(effect, nullptr);
  woParticleTemplate& p = effect->GetSegment(0).particle;
  EXPECT_EQ(p.start[SD_TINT]->shared, 0);
  EXPECT_EQ(p.trail->shared, 0);
  // Two of the 2 + SD_COUNT + 2 * MV_COUNT slots have been written, the start tint and the trail,
  // which leaves this many shared.
  EXPECT_EQ(SharedRecords(p), SD_COUNT + 2 * MV_COUNT);
  // Only the tint takes a record from the domain pool. The private trail record is not counted
  // there.
  EXPECT_EQ(DomainsInUse(), domains + 1);

  bseManagerLocal.MakeParticleTemplateUnique(&p);
  EXPECT_EQ(SharedRecords(p), 0);
  // The tint that was already private is kept and not duplicated, so the total above the baseline
  // is exactly one record per start and end slot.
  EXPECT_EQ(DomainsInUse(), domains + SD_COUNT + MV_COUNT);
  EXPECT_EQ(EnvelopesInUse(), envelopes + MV_COUNT);

  // A copy with its own records: nothing shared with the source, nothing shared at all.
  woSegmentTemplate copy;
  copy.Init(effect);
  bseManagerLocal.CopySegmentTemplate(&copy, &effect->GetSegment(0));
  EXPECT_EQ(copy.name, "s");
  // The segment copy keeps the destination's particle template bytes and makes its records private.
  EXPECT_EQ(SharedRecords(copy.particle), 0);
  std::vector<const void*> a = Records(p), b = Records(copy.particle);
  // No pointer may occur in both lists. A record owned by two templates would be returned to its
  // pool twice.
  for (const void* record : b) {
    EXPECT_EQ(std::find(a.begin(), a.end(), record), a.end());
  }
  copy.particle.Purge();
  // Purging returns the private records and points every slot back at a shared default, so the
  // template can still be read afterwards.
  EXPECT_EQ(SharedRecords(copy.particle), 2 + SD_COUNT + 2 * MV_COUNT);
  // The pool counts reach the baseline only because the copy was purged before. Freeing the effect
  // returns the records of its own template and not those of the copy.
  effect->FreeData();
  EXPECT_EQ(DomainsInUse(), domains);
  EXPECT_EQ(EnvelopesInUse(), envelopes);
}

TEST_F(ParticleTemplate, CopyBlocksAfterAMemberwiseCopyOwnsEveryRecord) {
  const int domains = DomainsInUse();
  woDeclEffect* effect = Effect("copies", "spawner s { sprite { start { size { box 1, 1, 2, 2 } } motion { fade { envelope ramp } } } }");
  ASSERT_NE(effect, nullptr);
  const woParticleTemplate& source = effect->GetSegment(0).particle;
  woParticleTemplate copy = source;
  // Right after the memberwise copy both templates point at the same private records. CopyBlocks
  // has to run before either one is purged, because the purge would return records that the other
  // still uses.
  copy.CopyBlocks();
  EXPECT_EQ(SharedRecords(copy), 0);
  EXPECT_NE(copy.start[SD_SIZE], source.start[SD_SIZE]);
  EXPECT_NE(copy.envelopes[MV_FADE], source.envelopes[MV_FADE]);
  // The pointers differ now, so Compare has to look at the contents of the records.
  EXPECT_TRUE(copy.Compare(source));
  copy.Purge();
  effect->FreeData();
  EXPECT_EQ(DomainsInUse(), domains);
}

TEST_F(ParticleTemplate, CompareLooksAtWhatShapesAParticle) {
  struct Case {
    const char* name;
    const char* block;
    bool equal;
  } cases[] = {{"same", "sprite { start { size { box 1, 1, 2, 2 } } }", true},
               {"tintRounds", "sprite { start { tint { point 0.5, 0.5, 0.5 } } }", false},
               {"otherSize", "sprite { start { size { box 1, 1, 3, 3 } } }", false},
               {"otherKind", "line { start { size { box 1, 1, 2, 2 } } }", false},
               {"otherFlag", "sprite { start { size { box 1, 1, 2, 2 } } persist }", false},
               {"rateOnly", "sprite { start { size { box 1, 1, 2, 2 } } motion { fade { envelope ramp rate 5 } } }", false},
               {"gravity", "sprite { start { size { box 1, 1, 2, 2 } } gravity 1, 2 }", false}};
  // This reference is held across the whole loop. The prefix on the names of the rows keeps them
  // from declaring the base effect again.
  const woParticleTemplate& base = Particle("compareBase", "sprite { start { size { box 1, 1, 2, 2 } } }");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Particle(std::string("compare_") + c.name, c.block).Compare(base), c.equal);
  }
  // Envelopes compare by table and mode only.
  const woParticleTemplate& rate1 = Particle("compareRate1", "sprite { motion { fade { envelope ramp rate 1 } } }");
  const woParticleTemplate& rate9 = Particle("compareRate9", "sprite { motion { fade { envelope ramp rate 9 } } }");
  EXPECT_TRUE(rate1.Compare(rate9));
}

TEST_F(ParticleTemplate, TheCentreIsTheMiddleOfThePositionDomain) {
  const char* box = "start { position { box -10, -10, 0, 10, 10, 20 } }";
  // The middle of -10 and 10 is 0, and that of 0 and 20 is 10. With generatedOriginNormal, on the
  // next check, the same box leaves the centre at the origin.
  EXPECT_EQ(Particle("centre", std::string("sprite { ") + box + " }").centre, kyVec3(0, 0, 10));
  EXPECT_EQ(Particle("originCentre", std::string("sprite { generatedOriginNormal ") + box + " }").centre,
            kyVec3(0, 0, 0));
  // A trail type that is not a built-in word is taken as the name of a segment. The time and count
  // written here are then dropped to zero, and because the effect has no segment of that name a
  // warning follows.
  const woParticleTemplate& named = Particle("namedTrail", "sprite { trailType other trailTime 1, 2 trailCount 3, 4 }");
  EXPECT_EQ(named.trail->type, TRAIL_SEGMENT);
  EXPECT_EQ(named.trail->name, "other");
  EXPECT_EQ(named.trail->time[1], 0.0f);
  EXPECT_EQ(named.trail->count[1], 0.0f);
  EXPECT_NE(Warnings().find("Unable to find segment 'other'"), std::string::npos);
}

TEST_F(ParticleTemplate, ATrailCountThatWouldWrapIsClampedWithAWarning) {
  const woParticleTemplate& p = Particle("longBurn", "sprite {\n trailType burn\n trailCount 20000, 20000 }");
  EXPECT_EQ(Warnings(), "^4BSE:^1 trailCount 20000 in 'longburn' clamped to 2374 (file: effects/longBurn.effect: longburn, line: 5)\n"
                        "^4BSE:^1 trailCount 20000 in 'longburn' clamped to 2374 (file: effects/longBurn.effect: longburn, line: 5)\n");
  EXPECT_LE(p.GetVertexCount(), BSE_MAX_DRAW_VERTS);
  EXPECT_LE(p.GetIndexCount(), BSE_MAX_DRAW_INDEXES);
  // One quad for each of the 2374 trail pieces and one for the particle itself, 9500 vertexes in
  // all.
  EXPECT_EQ(p.GetVertexCount(), 2374 * 4 + 4);
  // Negative counts wrap the 16-bit counts too.
  const woParticleTemplate& negative = Particle("negativeBurn", "sprite { trailType burn trailCount -9, -5 }");
  // Both counts are raised to 0, which leaves the particle's single quad.
  EXPECT_EQ(negative.GetVertexCount(), 4);
  EXPECT_EQ(negative.trail->count[0], 0.0f);
  EXPECT_NE(Warnings().find("trailCount -5 in 'negativeburn' clamped to 0"), std::string::npos);
  const woParticleTemplate& forks = Particle("negativeForks", "electricity { fork -3 }");
  // A negative fork count ends up as no forks, leaving the 20 vertexes of the main bolt.
  EXPECT_EQ(forks.GetVertexCount(), 20);
}

TEST_F(ParticleTemplate, AModelTooLargeToDrawFallsBackToTheDefaultModel) {
  // The default model has one triangle, so the 3 vertexes expected further down prove that the
  // counts were taken from the fallback and not from the huge model.
  kyRenderModelStatic* dflt = models.Add("_default", {1});
  kyRenderModelStatic* huge = models.Add("huge", {});
  kyTestModels::AddSurface(huge, 0, 70000, 60000);
  const woParticleTemplate& p = Particle("hugeModel", "model {\n model huge }");
  EXPECT_EQ(Warnings(),
            "^4BSE:^1 Model 'huge' in 'hugemodel' has 70000 vertexes and 60000 indexes in its first surface, more than a "
            "particle can draw (file: effects/hugeModel.effect: hugemodel, line: 4)\n");
  EXPECT_EQ(p.model, dflt);
  EXPECT_EQ(p.GetVertexCount(), 3);
  // No model of this name was added. Having no surfaces leads to the same fallback as being too
  // large, with a warning of its own.
  const woParticleTemplate& empty = Particle("emptyModel", "model { model nothing }");
  EXPECT_EQ(empty.model, dflt);
  EXPECT_NE(Warnings().find("No surfaces defined in model 'nothing' in 'emptymodel'"), std::string::npos);
}

namespace {

// Records what the effects ask of the game.
class kyEffectsGame : public kyNullGame {
public:
  // The numbers are written with six decimals by to_string, which is why the expected list has
  // 1.000000 and not 1.
  void ViewEffect(int kind, float a, float b) override { calls.push_back("view " + std::to_string(kind) + " " + std::to_string(a) + " " + std::to_string(b)); }
  void GetCurrentView(kyVec3& origin, kyMat3&, float& fov) override {
    origin.Set(1, 2, 3);
    fov = 90;
    calls.push_back("current view");
  }
  void PlayEffect(int index, const kyVec3&, const kyVec3&, const kyMat3&, int, const kyVec3&, float) override {
    calls.push_back("play " + std::to_string(index));
  }
  void TraceModel(trace_t& result, const kyVec3&, const kyVec3&, const kyTraceModel*, int mask) override {
    // The two traces report different fractions, 0.25 here and 0.5 for a point. Mixing them up
    // would show, and neither can be taken for the 1.0 of a miss.
    result.fraction = 0.25f;
    calls.push_back("trace model " + std::to_string(mask));
  }
  void TracePoint(trace_t& result, const kyVec3&, const kyVec3&, int mask) override {
    result.fraction = 0.5f;
    calls.push_back("trace point " + std::to_string(mask));
  }
  void SpawnDebris(const char* def, float, const kyVec3&, const kyMat3&, const kyVec3&, const kyVec3&, int) override {
    calls.push_back(std::string("debris ") + def);
  }
  std::vector<std::string> calls;
};

// Calls all six services and reports the two trace fractions.
std::pair<float, float> CallEveryService() {
  bseManager->ShakeView(1.0f, 2.0f);
  bseManager->TunnelView(3.0f, 4.0f);
  kyVec3 origin(0, 0, 0);
  kyMat3 axis;
  float fov = 0;
  BSE_GetCurrentView(origin, axis, fov);
  BSE_PlayEffect(7, kyVec3(1, 1, 1), origin, axis, 0.0f);
  trace_t model{}, point{};
  // Starts at -1, a value no trace reports, so a fraction of 1 afterwards must have been written
  // by the service and cannot be left over.
  model.fraction = point.fraction = -1.0f;
  kyTraceModel box;
  BSE_TraceModel(model, kyVec3(0, 0, 0), kyVec3(0, 0, 64), &box);
  BSE_TracePoint(point, kyVec3(0, 0, 0), kyVec3(0, 0, 64));
  BSE_SpawnDebris("debris_rock", 1000.0f, origin, axis, origin, origin);
  return {model.fraction, point.fraction};
}

}  // namespace

TEST(GameServices, WithoutAGameObjectNothingIsCalledAndTracesMiss) {
  kyGame* saved = commonLocal.Game();
  // The pass without a game object comes first. Every service has to return without calling
  // through the null pointer, and both traces have to report fraction 1, the full distance without
  // a hit.
  commonLocal.SetGame(nullptr);
  EXPECT_EQ(CallEveryService(), std::make_pair(1.0f, 1.0f));
  kyEffectsGame game;
  commonLocal.SetGame(&game);
  EXPECT_EQ(CallEveryService(), std::make_pair(0.25f, 0.5f));
  // The earlier game object is put back before the local one is destroyed, as the global would
  // otherwise point at a dead object. The checks above do not end the test when they fail, so this
  // line is always reached.
  commonLocal.SetGame(saved);
  // The exact list also checks order and number: each service reaches the game once. Shaking and
  // tunnelling share one call and differ by the kind 0 or 1, and both traces pass the same mask.
  EXPECT_EQ(game.calls, (std::vector<std::string>{"view 0 1.000000 2.000000", "view 1 3.000000 4.000000", "current view",
                                                  "play 7", "trace model 2049", "trace point 2049",
                                                  "debris debris_rock"}));
}
