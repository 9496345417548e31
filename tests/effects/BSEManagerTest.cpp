// The effect manager: start-up and shutdown, its variables and commands, the rate limiter, the
// pause, the trace-model table, the effect filter and the frame counters.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "corelib/geometry/TraceModel.h"
#include "corelib/math/Math.h"
#include "effects/BSEManagerLocal.h"
#include "framework/decls/DeclManager.h"
#include "renderer/ModelManager.h"
#include "renderer/RenderEffect.h"
#include "tests/framework/FrameworkTestEnv.h"
#include "tests/support/TestDoubles.h"

namespace {

// SetUp hands each of these to env.Use, so a variable added to the effect system belongs in this
// list as well if its tests are to treat it like the others.
kyCVar* const effectCVars[] = {&bse_enabled, &bse_render,     &bse_debug,       &bse_showBounds,
                               &bse_physics, &bse_debris,     &bse_singleEffect, &bse_speeds,
                               &bse_detailLevel, &bse_rateLimit, &bse_rateCost,   &bse_simple};

// Keeps every command the manager registers with its flags and description.
class kyRecordingCmdSystem : public kyCmdSystemLocal {
public:
  struct command_t {
    std::string name;
    int flags;
    std::string description;
    bool completes;
  };
  void AddCommand(const char* name, cmdFunction_t function, int flags, const char* description,
                  argCompletion_t completer) override {
    // The call is noted and then passed on to cmdSystemLocal; noting alone would leave the command
    // unregistered there. Of the completer only its presence is kept.
    added.push_back({name, flags, description, completer != nullptr});
    cmdSystemLocal.AddCommand(name, function, flags, description, completer);
  }
  std::vector<command_t> added;
};

// Records what the start-up precaches.
class kyPrecacheRecorder : public kyRenderModelManager, public kyDeclManager {
public:
  void WriteTouchCommands(kyFile*) override {}
  // Finding nothing is a valid answer for the start-up: Init has to succeed although each lookup
  // here returns null.
  kyRenderModel* FindModel(const char* name) override {
    lookups.push_back(std::string("model ") + name);
    return nullptr;
  }
  void Init() override {}
  void Shutdown() override {}
  kyDecl* FindType(int type, const char* name, bool makeDefault) override {
    // A note holds the type number, the name and "default" if one may be made, as in "7 _default
    // default".
    lookups.push_back(std::to_string(type) + " " + name + (makeDefault ? " default" : ""));
    return nullptr;
  }
  const declTypeHandles_t& GetDeclTypeHandles() override { return handles; }
  int GetNumDecls(int) override { return 1; }
  // Each handle has a different number, so the type in a recorded lookup tells which handle the
  // manager used.
  declTypeHandles_t handles = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
  std::vector<std::string> lookups;
};

class BSEManager : public ::testing::Test {
protected:
  // The globals are swapped before Init runs, because Init registers its commands through
  // cmdSystem and precaches through the two managers. With the old order of pointers the recorders
  // would stay empty.
  void SetUp() override {
    savedCommon = common;
    savedCmds = cmdSystem;
    common = &kyTestEnv::common;
    cmdSystem = &commands;
    savedModels = renderModelManager;
    savedDecls = declManager;
    renderModelManager = &precache;
    declManager = &precache;
    for (kyCVar* cvar : effectCVars) {
      env.Use(*cvar);
    }
    manager.Init();
    // Init prints its banners; dropping them here lets a test compare only what it caused itself.
    kyTestEnv::common.Clear();
  }
  void TearDown() override {
    // The manager is the engine's single object, so a pause left on would reach the next test. A
    // nonzero time covers both a pause that waits for its time (-1) and one that is frozen; one
    // toggle ends either.
    if (manager.GetPauseTime() != 0.0f) {
      woBSEManagerLocal::Pause_f(kyCmdArgs());
    }
    // Shutdown still runs on the test's own systems, so the saved pointers go back only after it.
    manager.Shutdown();
    cmdSystem = savedCmds;
    common = savedCommon;
    renderModelManager = savedModels;
    declManager = savedDecls;
    // Ending the pause and shutting down both print, and this text must not reach the next test.
    kyTestEnv::common.Clear();
  }
  // Reading also empties the buffer, so each call returns only what was printed since the one
  // before.
  std::string Printed() {
    std::string out = kyTestEnv::common.printed;
    kyTestEnv::common.Clear();
    return out;
  }

  kyFrameworkTestEnv env;
  // The globals point at this member and at commands while a test runs. Both outlive TearDown,
  // which puts the old pointers back.
  kyPrecacheRecorder precache;
  kyRenderModelManager* savedModels = nullptr;
  kyDeclManager* savedDecls = nullptr;
  kyRecordingCmdSystem commands;
  // The commands work on the engine's manager.
  woBSEManagerLocal& manager = bseManagerLocal;
  kyCommon* savedCommon = nullptr;
  kyCmdSystem* savedCmds = nullptr;
};

TEST_F(BSEManager, InitAndShutdownPrintTheirBannersAndInitWorksAgain) {
  // One entry in the table gives Shutdown something to drop; the count of 0 below checks that it
  // did.
  manager.AddTraceModel(new kyTraceModel());
  EXPECT_TRUE(manager.Shutdown());
  EXPECT_EQ(Printed(), "--------------- BSE Shutdown ----------------\n"
                       "---------------------------------------------\n");
  EXPECT_EQ(manager.NumTraceModels(), 0);
  // SetUp's Init has already recorded the same lookups once.
  precache.lookups.clear();
  EXPECT_TRUE(manager.Init());
  EXPECT_EQ(Printed(), "----------------- BSE Init ------------------\n"
                       "--------- BSE Created Successfully ----------\n");
  // The order counts as well as the content. The leading numbers are those set up in handles.
  const std::vector<std::string> expected = {"7 _default default", "2 _default default", "1 halfsintable default",
                                             "model _default"};
  EXPECT_EQ(precache.lookups, expected);
}

TEST_F(BSEManager, CommandsAndVariablesAreRegisteredAsDeclared) {
  const struct {
    const char* name;
    const char* description;
  } expectedCommands[] = {
      {"bseStats", "Dumps the stats of every registered effect - use all to force parse every effect"},
      {"bseLog", "Dumps the number of times an effect has been played since game start"},
      {"bsePause", "Use to pause all effects at the current time"},
  };
  // SetUp's Init registered them once; the table holds exactly those.
  ASSERT_EQ(commands.added.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(commands.added[i].name, expectedCommands[i].name);
    EXPECT_EQ(commands.added[i].description, expectedCommands[i].description);
    EXPECT_EQ(commands.added[i].flags, 0);
    EXPECT_FALSE(commands.added[i].completes);
  }

  const struct {
    kyCVar* cvar;
    const char* name;
    const char* value;
    int type;
    bool archived;
    const char* description;
  } cases[] = {
      {&bse_enabled, "bse_enabled", "1", CVF_BOOL, false, "set to false to disable all effects"},
      {&bse_render, "bse_render", "1", CVF_BOOL, false, "disable effect rendering"},
      {&bse_debug, "bse_debug", "0", CVF_INTEGER, false, "display debug info about effect"},
      {&bse_showBounds, "bse_showBounds", "0", CVF_INTEGER, false, "display debug bounding boxes effect"},
      {&bse_physics, "bse_physics", "1", CVF_BOOL, false, "disable effect physics"},
      {&bse_debris, "bse_debris", "1", CVF_BOOL, false, "disable effect debris"},
      {&bse_singleEffect, "bse_singleEffect", "", 0, false, "set to the name of the effect that is only played"},
      {&bse_speeds, "bse_speeds", "0", CVF_INTEGER, false, "print bse frame statistics"},
      {&bse_detailLevel, "bse_detailLevel", "1.0", CVF_FLOAT, true, "Detail setting for effects"},
      {&bse_rateLimit, "bse_rateLimit", "1.0", CVF_FLOAT, true, "rate limit for spawned effects"},
      {&bse_rateCost, "bse_rateCost", "1.0", CVF_FLOAT, true, "rate cost multiplier for spawned effects"},
      {&bse_simple, "bse_simple", "0", CVF_BOOL, true, "simple versions of effects"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(c.cvar->GetName(), c.name);
    // Values are compared as text, so a default of "1.0" must not be written "1".
    EXPECT_STREQ(c.cvar->GetString(), c.value) << c.name;
    // The mask leaves only the type bits. bse_singleEffect is plain text and has none of them,
    // hence the 0 in its row.
    EXPECT_EQ(c.cvar->GetFlags() & (CVF_BOOL | CVF_INTEGER | CVF_FLOAT), c.type) << c.name;
    EXPECT_EQ((c.cvar->GetFlags() & CVF_ARCHIVE) != 0, c.archived) << c.name;
    EXPECT_STREQ(c.cvar->GetDescription(), c.description) << c.name;
  }
}

// The limiter's steps, with its own copy of the global generator.
struct rateModel_t {
  float accumulator = 0.0f;
  int32_t seed = 0;
  // Up to half the limit a spawn passes without a draw. Above that it passes only if the total
  // after it is no more than a random number below the limit, so the chance shrinks as the total
  // grows: with limit 1, cost 0.1 and 0.6 used, the draw must reach 0.7. A refusal adds no cost
  // but has still moved the seed on.
  bool Accept(float limit, float cost) {
    if (accumulator <= limit * 0.5f) {
      accumulator += cost;
      return true;
    }
    // The step is done unsigned because it is meant to wrap, and signed overflow is undefined.
    seed = static_cast<int32_t>(static_cast<uint32_t>(seed) * 214013u + 2531011u);
    // The shift leaves 15 bits, 0 to 32767, so r stays below the limit. The order of the
    // operations matters, since the test compares the resulting floats exactly.
    const float r = 0.0f + static_cast<float>(static_cast<uint32_t>(seed) >> 17) * limit / 32768.0f;
    if (accumulator + cost <= r) {
      accumulator += cost;
      return true;
    }
    return false;
  }
};

TEST_F(BSEManager, RateLimiterFollowsItsStepsOnTheGlobalGenerator) {
  const struct {
    const char* limit;
    const char* cost;
  } settings[] = {{"1.0", "1.0"}, {"2.0", "0.5"}, {"0.5", "3.0"}};
  for (const auto& s : settings) {
    bse_rateLimit.SetString(s.limit);
    bse_rateCost.SetString(s.cost);
    // This sets the accumulators back to 0, where the model starts too; otherwise the second
    // setting would begin with what the first one left.
    manager.EndLevelLoad();
    kyMath::randomSeed = 12345;
    rateModel_t model;
    model.seed = 12345;
    const float limit = bse_rateLimit.GetFloat();
    // The variable is a multiplier on a base cost of 0.1, so "3.0" makes one spawn cost 0.3.
    const float cost = 0.1f * bse_rateCost.GetFloat();
    int accepted = 0;
    for (int frame = 0; frame < 20; ++frame) {
      for (int spawn = 0; spawn < 8; ++spawn) {
        const bool expected = model.Accept(limit, cost);
        ASSERT_EQ(manager.CanPlayRateLimited(BSE_RATE_GAME), expected) << s.limit << " frame " << frame;
        // Exact comparison works because the model does the same float operations in the same
        // order.
        ASSERT_EQ(manager.GetRateAccumulator(BSE_RATE_GAME), model.accumulator);
        accepted += expected;
      }
      manager.UpdateRateTimes();
      // A frame takes 0.1 off the total but does not let it go below 0.
      model.accumulator = std::max(0.0f, model.accumulator - 0.1f);
      ASSERT_EQ(manager.GetRateAccumulator(BSE_RATE_GAME), model.accumulator);
      ASSERT_GE(manager.GetRateAccumulator(BSE_RATE_GAME), 0.0f);
    }
    // Equal seeds at the end mean that the manager drew exactly as often as the model, so a draw
    // added anywhere else in the limiter would show here.
    EXPECT_EQ(kyMath::randomSeed, model.seed) << "draws only past half the limit";
    EXPECT_GT(accepted, 0);
    // Of the 160 tries some must be refused. With limit 0.5 and cost 0.3, for example, the first
    // spawn passes and takes the total to 0.3; a second in that frame would need a draw of 0.6,
    // which cannot come up below 0.5.
    EXPECT_LT(accepted, 160) << s.limit;
  }
}

TEST_F(BSEManager, RateLimiterDefaultsPassSixThenDecayAndCanBeSwitchedOff) {
  // Half the limit is 0.5 and a spawn costs 0.1, so the sixth try finds 0.5 used and still passes
  // without a draw.
  for (int i = 0; i < 6; ++i) {
    EXPECT_TRUE(manager.CanPlayRateLimited(BSE_RATE_IMPACT)) << i;
  }
  // Six spawns leave about 0.6, which six frames take away; the seventh covers rounding and shows
  // that the total stops at 0.
  for (int frame = 0; frame < 7; ++frame) {
    manager.UpdateRateTimes();
  }
  EXPECT_EQ(manager.GetRateAccumulator(BSE_RATE_IMPACT), 0.0f);

  // Kind 0 never costs nor refuses, and a limit of 0.1 or less turns limiting off.
  for (int i = 0; i < 100; ++i) {
    EXPECT_TRUE(manager.CanPlayRateLimited(BSE_RATE_NONE));
  }
  EXPECT_EQ(manager.GetRateAccumulator(BSE_RATE_NONE), 0.0f);
  bse_rateLimit.SetFloat(0.1f);
  // An unchanged seed proves that no random number is drawn while limiting is off, so other users
  // of the global generator see the same sequence.
  const int32_t seed = kyMath::randomSeed;
  for (int i = 0; i < 100; ++i) {
    EXPECT_TRUE(manager.CanPlayRateLimited(BSE_RATE_GAME));
  }
  EXPECT_EQ(manager.GetRateAccumulator(BSE_RATE_GAME), 0.0f);
  EXPECT_EQ(kyMath::randomSeed, seed);

  bse_rateLimit.SetFloat(1.0f);
  for (int i = 0; i < 20; ++i) {
    // The answer is of no interest here. The first six tries are enough to take the total past
    // 0.5, and EndLevelLoad then has to clear it.
    manager.CanPlayRateLimited(BSE_RATE_GAME);
  }
  EXPECT_GT(manager.GetRateAccumulator(BSE_RATE_GAME), 0.5f);
  manager.EndLevelLoad();
  EXPECT_EQ(manager.GetRateAccumulator(BSE_RATE_GAME), 0.0f);
}

// The variable is looked for anywhere in the effect's name, with case respected, so "fire" lets
// the torch through and "Fire" does not. Empty text filters nothing. The kind passed is the one
// that the limiter does not refuse, which leaves the name as the only reason for a result.
TEST_F(BSEManager, FilterKeepsOnlyEffectsNamingTheSingleEffect) {
  const struct {
    const char* single;
    const char* name;
    bool filtered;
  } cases[] = {
      {"", "effects/fire/torch", false},
      {"fire", "effects/fire/torch", false},
      {"Fire", "effects/fire/torch", true},
      {"smoke", "effects/fire/torch", true},
      {"effects/fire/torch", "effects/fire/torch", false},
  };
  for (const auto& c : cases) {
    bse_singleEffect.SetString(c.single);
    EXPECT_EQ(manager.Filtered(c.name, BSE_RATE_NONE), c.filtered) << c.single << " / " << c.name;
  }
}

TEST_F(BSEManager, PauseToggleFreezesAtTheNextServicedTime) {
  woRenderEffectLocal def;
  bool update = true;
  env.Run("bsePause");
  EXPECT_EQ(Printed(), "BSE Paused\n");
  // The command knows no effect time, so -1 marks a pause that was asked for but not yet frozen.
  // IsPaused stays false until a serviced effect supplies the time.
  EXPECT_EQ(manager.GetPauseTime(), -1.0f);
  EXPECT_FALSE(manager.IsPaused());
  // The first service after the command turns -1 into its own time, 2.5. Later services leave that
  // value alone.
  EXPECT_TRUE(manager.ServiceEffect(&def, 2.5f, update));
  EXPECT_FALSE(update);
  EXPECT_TRUE(manager.IsPaused());
  EXPECT_EQ(manager.GetPauseTime(), 2.5f);
  manager.ServiceEffect(&def, 3.0f, update);
  EXPECT_EQ(manager.GetPauseTime(), 2.5f) << "frozen";
  env.Run("bsePause");
  EXPECT_EQ(Printed(), "BSE Activated\n");
  EXPECT_EQ(manager.GetPauseTime(), 0.0f);

  // Two toggles with no service between return to running without freezing.
  env.Run("bsePause");
  env.Run("bsePause");
  EXPECT_EQ(Printed(), "BSE Paused\nBSE Activated\n");
  // The second toggle took back the waiting -1, so this time is not picked up.
  manager.ServiceEffect(&def, 4.0f, update);
  EXPECT_EQ(manager.GetPauseTime(), 0.0f);
  EXPECT_FALSE(manager.IsPaused());
}

TEST_F(BSEManager, TraceModelTableReusesFreedEntriesLowestFirst) {
  kyTraceModel* models[3] = {new kyTraceModel(), new kyTraceModel(), new kyTraceModel()};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(manager.AddTraceModel(models[i]), i);
  }
  manager.FreeTraceModel(2);
  // Entries are freed in the order 2, 0 so that reuse of the last freed entry could not be told
  // from lowest first by the count alone; the returned indices decide: 0, then 2, then a new entry
  // 3.
  manager.FreeTraceModel(0);
  EXPECT_EQ(manager.GetTraceModel(0), nullptr);
  EXPECT_EQ(manager.GetTraceModel(1), models[1]);
  kyTraceModel* again = new kyTraceModel();
  EXPECT_EQ(manager.AddTraceModel(again), 0);
  EXPECT_EQ(manager.GetTraceModel(0), again);
  EXPECT_EQ(manager.AddTraceModel(new kyTraceModel()), 2);
  EXPECT_EQ(manager.AddTraceModel(new kyTraceModel()), 3);
  // An index below 0, one equal to the entry count and one far past it all read as null, and
  // freeing them changes nothing.
  for (int index : {-1, 4, 1000}) {
    EXPECT_EQ(manager.GetTraceModel(index), nullptr) << index;
    manager.FreeTraceModel(index);
  }
  EXPECT_EQ(manager.NumTraceModels(), 4);
}

TEST_F(BSEManager, DefinitionsWithoutAnEffectAreDoneAndStopKeepsThemFromStarting) {
  woRenderEffectLocal def;
  def.index = 3;
  def.isNew = true;
  // Stopping a definition that has not started clears isNew and marks it finished, so it will not
  // be started later.
  manager.StopEffect(&def);
  EXPECT_FALSE(def.isNew);
  EXPECT_TRUE(def.finished);
  manager.StopEffect(nullptr);
  manager.RestartEffect(&def);
  manager.FreeEffect(&def);
  EXPECT_EQ(manager.EffectDuration(&def), 0.0f);
  EXPECT_EQ(manager.EffectDuration(nullptr), 0.0f);
  bool update = true;
  // True means that the effect is done; with no effect behind the definition there is nothing to
  // update either.
  EXPECT_TRUE(manager.ServiceEffect(&def, 1.0f, update));
  EXPECT_FALSE(update);

  bse_singleEffect.SetString("other");
  // The name filter refuses the effect before it starts, and the refusal prints nothing.
  EXPECT_FALSE(manager.PlayEffect(&def, 1.0f)) << "filtered";
  EXPECT_EQ(Printed(), "");
}

TEST_F(BSEManager, StatsAndLogOverNoEffectsButTheFirst) {
  // The single registered effect in both reports agrees with GetNumDecls of the recorder, which
  // answers 1 for whichever type is asked.
  env.Run("bseStats");
  EXPECT_EQ(Printed(), "... processing 1 registered effects\n1 segments in 1 loaded effects (0 never referenced)\n"
                       "1.00 segments per effect\n1.00 of segments have particles\n"
                       "1.00 particles per segment with particles\n");
  env.Run("bseLog");
  EXPECT_EQ(Printed(), "Processing 1 effect decls....\n0 effects played or looped out of 1\n");
}

TEST_F(BSEManager, AxisTableAndDefaultAxis) {
  // Entries 0 to 2 are the negative x, y and z directions and 3 to 5 the positive ones, so i and i
  // + 3 are opposites.
  const float expected[6][3] = {{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int i = 0; i < 6; ++i) {
    const kyVec3& v = manager.GetAxisVector(i);
    EXPECT_EQ(v.x, expected[i][0]);
    EXPECT_EQ(v.y, expected[i][1]);
    EXPECT_EQ(v.z, expected[i][2]);
  }
  const kyMat3& axis = manager.GetDefaultAxis();
  // The rows are the y, z and x directions in that order, not the identity matrix.
  EXPECT_EQ(axis[0].y, 1.0f);
  EXPECT_EQ(axis[1].z, 1.0f);
  EXPECT_EQ(axis[2].x, 1.0f);
  EXPECT_EQ(axis[0].x + axis[1].x + axis[1].y + axis[2].y + axis[2].z + axis[0].z, 0.0f);
}

TEST_F(BSEManager, FrameCountersPrintAndResetOnlyWithSpeeds) {
  woBSEManagerLocal::AddToCounter(woBSEManagerLocal::COUNT_ACTIVE, 2);
  woBSEManagerLocal::AddToCounter(woBSEManagerLocal::COUNT_PARTICLES, 30);
  woBSEManagerLocal::AddToCounter(woBSEManagerLocal::COUNT_TRACES, 4);
  // With bse_speeds at 0 neither call does anything: nothing is printed, and EndFrame leaves the
  // 30 particles in place.
  manager.DebugStats();
  manager.EndFrame();
  EXPECT_EQ(Printed(), "");
  EXPECT_EQ(woBSEManagerLocal::GetCounter(woBSEManagerLocal::COUNT_PARTICLES), 30);
  bse_speeds.SetInteger(1);
  // Printing comes before EndFrame, which clears the counters once bse_speeds is on. Texels show 0
  // because nothing was added to them.
  manager.DebugStats();
  EXPECT_EQ(Printed(), "bse_active: 2 particles: 30 traces: 4 texels: 0\n");
  manager.EndFrame();
  for (int c = 0; c < woBSEManagerLocal::NUM_COUNTERS; ++c) {
    EXPECT_EQ(woBSEManagerLocal::GetCounter(c), 0) << c;
  }
  bse_speeds.SetInteger(0);
}

// The game module resets the counters and the console toggles the pause on the main thread while
// the render thread services effects and adds to the counters.
TEST_F(BSEManager, PauseAndCountersAreSharedWithTheServicingThread) {
  // EndFrame resets the counters only with this on; without it the main thread would not write
  // what the other thread adds to.
  bse_speeds.SetInteger(1);
  // The definition and the update flag belong to this thread alone, so the manager's pause and
  // counters are what the two threads share.
  std::thread servicing([this] {
    woRenderEffectLocal def;
    bool update = false;
    for (int i = 0; i < 20000; ++i) {
      manager.ServiceEffect(&def, static_cast<float>(i + 1), update);
      manager.IsPaused();
      woBSEManagerLocal::AddToCounter(woBSEManagerLocal::COUNT_PARTICLES, 1);
    }
  });
  for (int i = 0; i < 2000; ++i) {
    woBSEManagerLocal::Pause_f(kyCmdArgs());
    manager.EndFrame();
  }
  // The thread has to end before the final read and before TearDown shuts the manager down under
  // it.
  servicing.join();
  bse_speeds.SetInteger(0);
  // Which time is left depends on how the threads interleave, so only the lower bound is checked:
  // the pause time can be -1, 0 or one of the serviced times, which start at 1.
  EXPECT_GE(manager.GetPauseTime(), -1.0f);
}

}  // namespace
