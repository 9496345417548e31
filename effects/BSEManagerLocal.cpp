// The particle-effects manager: the pool of running effects, rate limiter, pause, counters, trace
// models and the effect commands.
#include "effects/BSEManagerLocal.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "corelib/geometry/TraceModel.h"
#include "corelib/host/Common.h"
#include "corelib/math/Math.h"
#include "corelib/text/Str.h"
#include "framework/commands/CmdSystem.h"
#include "corelib/parse/CmdArgs.h"
#include "framework/decls/DeclManager.h"
#include "effects/DeclEffect.h"
#include "effects/GameServices.h"
#include "effects/ParticleTemplate.h"
#include "effects/SegmentTemplate.h"
#include "renderer/ModelManager.h"
#include "renderer/RenderEffect.h"
#include "renderer/RenderSystem.h"
#include "renderer/system/FrameSettings.h"

// Runs particle effects for render definitions: PlayEffect takes a woBSE from a pool and ties it
// to the definition, ServiceEffect steps it with the given or the frozen time, and FreeEffect
// hands it back. A true result from ServiceEffect does not release the effect; that is left to
// FreeEffect. The list of live effects lets a declaration that is about to be reparsed reach the
// effects still using its segments. Filtered joins the single-effect name filter with a rate
// limiter, whose accumulators rise with accepted requests and fall in UpdateRateTimes. The pause
// time and the frame counters are atomics because they are shared between threads.
kyCVar bse_enabled("bse_enabled", "1", CVF_BOOL, "set to false to disable all effects");
kyCVar bse_render("bse_render", "1", CVF_BOOL, "disable effect rendering");
kyCVar bse_debug("bse_debug", "0", CVF_INTEGER, "display debug info about effect");
kyCVar bse_showBounds("bse_showBounds", "0", CVF_INTEGER, "display debug bounding boxes effect");
kyCVar bse_physics("bse_physics", "1", CVF_BOOL, "disable effect physics");
kyCVar bse_debris("bse_debris", "1", CVF_BOOL, "disable effect debris");
kyCVar bse_singleEffect("bse_singleEffect", "", 0, "set to the name of the effect that is only played");
kyCVar bse_speeds("bse_speeds", "0", CVF_INTEGER, "print bse frame statistics");
kyCVar bse_detailLevel("bse_detailLevel", "1.0", CVF_FLOAT | CVF_ARCHIVE, "Detail setting for effects");
kyCVar bse_rateLimit("bse_rateLimit", "1.0", CVF_FLOAT | CVF_ARCHIVE, "rate limit for spawned effects");
kyCVar bse_rateCost("bse_rateCost", "1.0", CVF_FLOAT | CVF_ARCHIVE, "rate cost multiplier for spawned effects");
kyCVar bse_simple("bse_simple", "0", CVF_BOOL | CVF_ARCHIVE, "simple versions of effects");

namespace {

// What one accepted spawn of each rate kind costs before bse_rateCost.
constexpr float rateCosts[BSE_RATE_KINDS] = {0.0f, 0.1f, 0.1f};
// What UpdateRateTimes takes off every accumulator once a frame.
constexpr float rateDecay = 0.1f;

// Entries i and i + 3 are opposite directions, so index 1 is -y and index 4 is +y.
const kyVec3 axisVectors[6] = {kyVec3(-1.0f, 0.0f, 0.0f), kyVec3(0.0f, -1.0f, 0.0f), kyVec3(0.0f, 0.0f, -1.0f),
                               kyVec3(1.0f, 0.0f, 0.0f),  kyVec3(0.0f, 1.0f, 0.0f),  kyVec3(0.0f, 0.0f, 1.0f)};
// A pure rotation: the unit axes in cyclic order, neither mirrored nor scaled.
const kyMat3 defaultAxis(0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f);

// Static storage, so the counters start at zero. They are plain totals that order no other data
// between threads, which is why relaxed operations are enough.
std::atomic<int> frameCounters[woBSEManagerLocal::NUM_COUNTERS];

// A definition without an effect yields an empty name, never null. While bse_singleEffect holds
// text, that empty name cannot contain it and is filtered out.
const char* EffectName(const woRenderEffectLocal* def) {
  return def->record.effect ? def->record.effect->GetName() : "";
}

}  // namespace

woBSEManagerLocal bseManagerLocal;
woBSEManager* bseManager = &bseManagerLocal;

void woBSEManagerLocal::AddToCounter(int counter, int amount) {
  frameCounters[counter].fetch_add(amount, std::memory_order_relaxed);
}

int woBSEManagerLocal::GetCounter(int counter) { return frameCounters[counter].load(std::memory_order_relaxed); }

// Each subsystem pointer is tested on its own, so a null one skips just its lookups or its
// commands, and Init still succeeds.
bool woBSEManagerLocal::Init() {
  common->Printf("----------------- BSE Init ------------------\n");
  if (declManager) {
    const declTypeHandles_t& types = declManager->GetDeclTypeHandles();
    declManager->FindType(types.effect, "_default", true);
    declManager->FindType(types.material, "_default", true);
    declManager->FindType(types.table, "halfsintable", true);
  }
  if (renderModelManager) {
    renderModelManager->FindModel("_default");
  }
  if (cmdSystem) {
    cmdSystem->AddCommand("bseStats", Stats_f, 0,
                          "Dumps the stats of every registered effect - use all to force parse every effect");
    cmdSystem->AddCommand("bseLog", Log_f, 0, "Dumps the number of times an effect has been played since game start");
    cmdSystem->AddCommand("bsePause", Pause_f, 0, "Use to pause all effects at the current time");
  }
  common->Printf("--------- BSE Created Successfully ----------\n");
  return true;
}

bool woBSEManagerLocal::Shutdown() {
  common->Printf("--------------- BSE Shutdown ----------------\n");
  woParticleTemplate::MarkDefaultsUnbuilt();
  traceModels.DeleteContents(true);
  liveEffects.Clear();
  effectPool.Shutdown();
  for (float& accumulator : rateAccumulators) {
    accumulator = 0.0f;
  }
  common->Printf("---------------------------------------------\n");
  return true;
}

// The checks come before the allocation, so a refused start takes nothing from the pool and is not
// counted as a play. The rate kind passed here is never limited, which leaves the name filter as
// the sole reason for Filtered to refuse.
bool woBSEManagerLocal::PlayEffect(woRenderEffectLocal* def, float seconds) {
  if (!def || !def->record.effect || Filtered(EffectName(def), BSE_RATE_NONE)) {
    return false;
  }
  if (bse_debug.GetInteger() != 0) {
    ++playCount;
    common->Printf("Playing effect %d: %s at %g\n", playCount, EffectName(def), seconds);
  }
  const woDeclEffect* decl = def->record.effect;
  // The definition holds its declaration as const, but the play count is bookkeeping for Log_f and
  // not parsed content. woDeclEffect::Init and Finish leave it alone, so it survives a new parse.
  ++const_cast<woDeclEffect*>(decl)->plays;
  woBSE* effect = effectPool.Alloc();
  // The object is constructed in place in the pool's slot; FreeEffect makes the matching explicit
  // destructor call before it returns the slot.
  new (effect) woBSE();
  effect->Init(decl, def->record, seconds);
  // The effect remembers its place in the live list, so FreeEffect can remove it without a search.
  effect->liveIndex = liveEffects.Append(effect);
  // The definition must not hold an instance already: the pointer is simply overwritten, and the
  // earlier effect would stay taken in the pool and in the live list.
  def->instance = effect;
  return true;
}

bool woBSEManagerLocal::ServiceEffect(woRenderEffectLocal* def, float seconds, bool& update) {
  float expected = -1.0f;
  // Turns a requested pause (-1) into a frozen time exactly once. After Pause_f, a service at 12.5
  // stores 12.5, and a later one at 12.6 fails the exchange and also runs at 12.5, so all effects
  // freeze at the same moment. It comes before the checks on def, so even a call without an effect
  // fixes the time.
  pauseTime.compare_exchange_strong(expected, seconds, std::memory_order_relaxed);
  update = false;
  if (!def || def->index < 0 || !def->instance) {
    return true;
  }
  woBSE* effect = def->instance;
  // Values of 0 (running) and -1 (pause still pending) both fail the test for above zero, so the
  // caller's time is used in those states.
  const float frozen = GetPauseTime();
  const float time = frozen > 0.0f ? frozen : seconds;
  // Asked again at each service, so setting bse_singleEffect also ends effects that are already
  // running. The caller sees them as finished.
  if (Filtered(EffectName(def), BSE_RATE_NONE)) {
    return true;
  }
  // The third argument tells the effect whether the definition's time has moved since its last
  // completed service. A second service at the same def->time passes false, because serviceTime is
  // brought up to date below.
  if (effect->Service(def->record, time, def->serviceTime < def->time, update)) {
    return true;
  }
  def->serviceTime = def->time;
  def->effectBounds = effect->GetLocalBounds();
  if (bse_speeds.GetInteger() != 0) {
    AddToCounter(COUNT_ACTIVE, 1);
  }
  if (bse_debug.GetInteger() != 0) {
    effect->UpdateCost(-1);
  }
  return false;
}

// With a running instance this just sets its stopped flag; the instance stays in the pool and goes
// on being serviced. Without one, the definition itself is marked finished.
void woBSEManagerLocal::StopEffect(woRenderEffectLocal* def) {
  if (!def) {
    return;
  }
  if (def->index >= 0 && def->instance) {
    if (bse_debug.GetInteger() != 0) {
      common->Printf("Stopping effect: %s\n", EffectName(def));
    }
    def->instance->SetStopped(true);
    return;
  }
  // The effect has not started: keep it from starting.
  def->isNew = false;
  def->finished.store(true, std::memory_order_relaxed);
}

// Undoes StopEffect for a running instance. A definition stopped before it started has no
// instance, so nothing changes for it here.
void woBSEManagerLocal::RestartEffect(woRenderEffectLocal* def) {
  if (def && def->index >= 0 && def->instance) {
    if (bse_debug.GetInteger() != 0) {
      common->Printf("Restarting effect: %s\n", EffectName(def));
    }
    def->instance->SetStopped(false);
  }
}

void woBSEManagerLocal::FreeEffect(woRenderEffectLocal* def) {
  if (!def || def->index < 0 || !def->instance) {
    return;
  }
  if (bse_debug.GetInteger() != 0) {
    common->Printf("Freeing effect: %s\n", EffectName(def));
  }
  woBSE* effect = def->instance;
  const int slot = effect->liveIndex;
  // The place is used only if the list still holds this very effect there; otherwise a wrong entry
  // would be removed.
  if (slot >= 0 && slot < liveEffects.Num() && liveEffects[slot] == effect) {
    liveEffects.RemoveIndexFast(slot);
    // The fast removal fills the gap with the last entry, whose stored place must follow it. With
    // five effects, freeing place 1 moves the one at 4 to 1 and sets its liveIndex to 1; freeing
    // place 4 moves nothing, and the test skips the update.
    if (slot < liveEffects.Num()) liveEffects[slot]->liveIndex = slot;
  }
  // The order matters: segments are freed while the object is alive, then it is destroyed, and
  // only then does its slot go back to the pool. Clearing the pointer makes a second FreeEffect on
  // this definition return at once.
  def->instance->FreeSegments();
  def->instance->~woBSE();
  effectPool.Free(def->instance);
  def->instance = nullptr;
}

float woBSEManagerLocal::EffectDuration(const woRenderEffectLocal* def) {
  if (!def || def->index < 0 || !def->instance) {
    return 0.0f;
  }
  return def->instance->GetDuration();
}

// The effects stay in the live list and in the pool; just their segments go.
// woDeclEffect::FreeData calls this before it clears the segment list they point into.
void woBSEManagerLocal::ReleaseEffectsOf(const woDeclEffect* decl) {
  for (int i = 0; i < liveEffects.Num(); ++i) {
    if (liveEffects[i]->GetDecl() == decl) {
      liveEffects[i]->ReleaseForReparse();
    }
  }
}

// Costs built up before or during the load would otherwise count against the first effects of the
// new map.
void woBSEManagerLocal::EndLevelLoad() {
  for (float& accumulator : rateAccumulators) {
    accumulator = 0.0f;
  }
}

// DebugStats has to run before this in a frame, or it prints zeros.
void woBSEManagerLocal::EndFrame() {
  if (bse_speeds.GetInteger() != 0) {
    for (std::atomic<int>& counter : frameCounters) {
      counter.store(0, std::memory_order_relaxed);
    }
  }
}

void woBSEManagerLocal::DebugStats() {
  if (bse_speeds.GetInteger() != 0) {
    // The texel count is shown in whole units of 1048576; the integer division drops the
    // remainder.
    common->Printf("bse_active: %i particles: %i traces: %i texels: %i\n", GetCounter(COUNT_ACTIVE),
                   GetCounter(COUNT_PARTICLES), GetCounter(COUNT_TRACES), GetCounter(COUNT_TEXELS) / 1048576);
  }
}

bool woBSEManagerLocal::Filtered(const char* name, int rateKind) {
  // The render side services and draws effects while the console may replace the cvar's text: it
  // reads the copy taken when its frame was handed over.
  const char* single = renderSideMarker != 0 ? R_FrameSettings().singleEffect.c_str() : bse_singleEffect.GetString();
  // The match is a case-sensitive part of the name: "fire" lets "effects/fire_small" through and
  // refuses "effects/Fire". A refusal here returns before the rate limiter, so it costs nothing.
  if (single && single[0] && !std::strstr(name ? name : "", single)) {
    return true;
  }
  // This is not a pure query: for a limited kind, being let through adds the cost to the
  // accumulator. Ask once per spawn.
  return !CanPlayRateLimited(rateKind);
}

void woBSEManagerLocal::UpdateRateTimes() {
  for (float& accumulator : rateAccumulators) {
    // Clamped at zero, so quiet frames do not save up credit for a later burst.
    accumulator = std::max(0.0f, accumulator - rateDecay);
  }
}

// Accepts freely up to half the limit, then with falling probability. With a limit of 1 and a cost
// of 0.1, an accumulator of 0.5 or less always passes; at 0.6 the sum 0.7 must not exceed a random
// number from 0 to 1, about a 30% chance, and at 0.8 about 10%. Refusals add nothing, so the decay
// of 0.1 a frame soon makes room again.
bool woBSEManagerLocal::CanPlayRateLimited(int rateKind) {
  // Besides exempting the unlimited kind, this range check guards the two array accesses below.
  if (rateKind <= BSE_RATE_NONE || rateKind >= BSE_RATE_KINDS) {
    return true;
  }
  const float limit = bse_rateLimit.GetFloat();
  // A bse_rateLimit of 0.1 or less switches limiting off instead of refusing everything.
  if (limit <= 0.1f) {
    return true;
  }
  const float cost = rateCosts[rateKind] * bse_rateCost.GetFloat();
  const float accumulator = rateAccumulators[rateKind];
  if (accumulator <= limit * 0.5f) {
    rateAccumulators[rateKind] = accumulator + cost;
    return true;
  }
  if (accumulator + cost <= kyMath::RandomFloat(0.0f, limit)) {
    rateAccumulators[rateKind] = accumulator + cost;
    return true;
  }
  return false;
}

// Reuses the first empty slot before growing the table. With models at 0, 1 and 2, freeing 1 makes
// the next call return 1.
int woBSEManagerLocal::AddTraceModel(kyTraceModel* model) {
  for (int i = 0; i < traceModels.Num(); ++i) {
    if (!traceModels[i]) {
      traceModels[i] = model;
      return i;
    }
  }
  return traceModels.Append(model);
}

kyTraceModel* woBSEManagerLocal::GetTraceModel(int index) {
  return index >= 0 && index < traceModels.Num() ? traceModels[index] : nullptr;
}

void woBSEManagerLocal::FreeTraceModel(int index) {
  if (index >= 0 && index < traceModels.Num()) {
    delete traceModels[index];
    // The slot is emptied, not removed, because removing it would shift the indexes that other
    // particle templates hold.
    traceModels[index] = nullptr;
  }
}

// The index is not checked; callers must pass 0 to 5.
const kyVec3& woBSEManagerLocal::GetAxisVector(int index) const { return axisVectors[index]; }

void woBSEManagerLocal::ShakeView(float a, float b) { BSE_ViewEffect(0, a, b); }
void woBSEManagerLocal::TunnelView(float a, float b) { BSE_ViewEffect(1, a, b); }

void woBSEManagerLocal::MakeParticleTemplateUnique(woParticleTemplate* particle) { particle->MakeUnique(); }

void woBSEManagerLocal::CopySegmentTemplate(woSegmentTemplate* destination, const woSegmentTemplate* source) {
  destination->CopyWithParticleBlocks(*source);
}

const kyMat3& woBSEManagerLocal::GetDefaultAxis() const { return defaultAxis; }

void woBSEManagerLocal::Pause_f(const kyCmdArgs&) {
  // Toggles: both a pending pause (-1) and a frozen time count as paused, so a second command
  // cancels a pause that no service has picked up yet.
  if (bseManagerLocal.pauseTime.load(std::memory_order_relaxed) != 0.0f) {
    bseManagerLocal.pauseTime.store(0.0f, std::memory_order_relaxed);
    common->Printf("BSE Activated\n");
  } else {
    bseManagerLocal.pauseTime.store(-1.0f, std::memory_order_relaxed);
    common->Printf("BSE Paused\n");
  }
}

void woBSEManagerLocal::Stats_f(const kyCmdArgs& args) {
  const bool forceParse = kyStr::CompareNoCase(args.Argv(1), "all") == 0;
  const int type = declManager->GetDeclTypeHandles().effect;
  const int count = declManager->GetNumDecls(type);
  common->Printf("... processing %d registered effects\n", count);
  // These totals are divisors in the averages below. Starting at 1 keeps the divisions defined
  // when nothing is loaded, and the printed counts include that 1.
  int segments = 1;
  int loaded = 1;
  int particles = 1;
  int withParticles = 1;
  int neverReferenced = 0;
  for (int i = 1; i < count; ++i) {
    // Without "all", declarations not yet parsed are not forced, so they fail the state test and
    // can only add to the never-referenced count.
    const kyDecl* decl = declManager->DeclByIndex(type, i, forceParse);
    if (!decl || decl->GetState() != DS_PARSED) {
      if (decl && !decl->EverReferenced()) {
        ++neverReferenced;
      }
      continue;
    }
    const woDeclEffect* effect = static_cast<const woDeclEffect*>(decl);
    segments += effect->NumSegments();
    ++loaded;
    for (int j = 0; j < effect->NumSegments(); ++j) {
      const woSegmentTemplate& segment = effect->GetSegment(j);
      if (segment.HasParticles()) {
        ++withParticles;
        // Counts come from effect text: kept within an int before the conversion.
        particles += static_cast<int>(std::min(segment.count[1], 1e9f));
      }
    }
  }
  common->Printf("%d segments in %d loaded effects (%d never referenced)\n", segments, loaded, neverReferenced);
  common->Printf("%.2f segments per effect\n", static_cast<float>(segments) / static_cast<float>(loaded));
  common->Printf("%.2f of segments have particles\n", static_cast<float>(withParticles) / static_cast<float>(segments));
  common->Printf("%.2f particles per segment with particles\n",
                 static_cast<float>(particles) / static_cast<float>(withParticles));
}

void woBSEManagerLocal::Log_f(const kyCmdArgs&) {
  const int type = declManager->GetDeclTypeHandles().effect;
  const int count = declManager->GetNumDecls(type);
  common->Printf("Processing %d effect decls....\n", count);
  int played = 0;
  for (int i = 1; i < count; ++i) {
    // Passing false keeps this listing from parsing declarations just to read their counters.
    const woDeclEffect* effect = static_cast<const woDeclEffect*>(declManager->DeclByIndex(type, i, false));
    if (effect && (effect->plays != 0 || effect->loops != 0)) {
      common->Printf("%d plays (%d loops): '%s'\n", effect->plays, effect->loops, effect->GetName());
      ++played;
    }
  }
  common->Printf("%d effects played or looped out of %d\n", played, count);
}
