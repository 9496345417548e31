// The particle-effects manager: rate limiter, pause, frame counters, the trace models of the
// particle templates, the effect console variables and the three effect commands.
#pragma once

#include <atomic>

#include "corelib/containers/List.h"
#include "corelib/memory/BlockAlloc.h"
#include "corelib/host/CVar.h"
#include "effects/BSE.h"
#include "effects/BSEManager.h"

class kyCmdArgs;
class woDeclEffect;

class woBSEManagerLocal : public woBSEManager {
public:
  bool Init() override;
  bool Shutdown() override;
  bool PlayEffect(woRenderEffectLocal* def, float seconds) override;
  bool ServiceEffect(woRenderEffectLocal* def, float seconds, bool& update) override;
  void StopEffect(woRenderEffectLocal* def) override;
  void RestartEffect(woRenderEffectLocal* def) override;
  void FreeEffect(woRenderEffectLocal* def) override;
  float EffectDuration(const woRenderEffectLocal* def) override;
  void BeginLevelLoad() override {}
  void EndLevelLoad() override;
  void EndFrame() override;
  void DebugStats() override;
  bool Filtered(const char* name, int rateKind) override;
  void UpdateRateTimes() override;
  bool CanPlayRateLimited(int rateKind) override;
  int AddTraceModel(kyTraceModel* model) override;
  kyTraceModel* GetTraceModel(int index) override;
  void FreeTraceModel(int index) override;
  const kyVec3& GetAxisVector(int index) const override;
  void ShakeView(float a, float b) override;
  void TunnelView(float a, float b) override;
  const kyMat3& GetDefaultAxis() const override;
  bool IsPaused() const override { return GetPauseTime() > 0.0f; }
  float GetPauseTime() const override { return pauseTime.load(std::memory_order_relaxed); }
  void MakeParticleTemplateUnique(woParticleTemplate* particle) override;
  void CopySegmentTemplate(woSegmentTemplate* destination, const woSegmentTemplate* source) override;

  // Indexes of the frame counters; texels stays 0.
  enum { COUNT_ACTIVE, COUNT_TRACES, COUNT_PARTICLES, COUNT_TEXELS, COUNT_SPARE, NUM_COUNTERS };
  // Segments, particles and traces add here while bse_speeds is on, possibly on the render thread
  // while the game module resets them on the main thread.
  static void AddToCounter(int counter, int amount);
  static int GetCounter(int counter);
  float GetRateAccumulator(int rateKind) const { return rateAccumulators[rateKind]; }
  int NumTraceModels() const { return traceModels.Num(); }
  // Effects in the pool's blocks, and those taken.
  int NumPooledEffects() const { return effectPool.GetTotalCount(); }
  int NumActiveEffects() const { return effectPool.GetAllocCount(); }

  // Frees the segments of every running effect of the declaration, which is about to be parsed
  // again; each starts afresh from the new text at its next service.
  void ReleaseEffectsOf(const woDeclEffect* decl);

  static void Stats_f(const kyCmdArgs& args);
  static void Log_f(const kyCmdArgs& args);
  static void Pause_f(const kyCmdArgs& args);

private:
  // 0 running, -1 pause asked (takes the time of the next service), above 0 frozen at that time.
  // Set by the console on the main thread, read by services on the render thread.
  std::atomic<float> pauseTime{0.0f};
  float rateAccumulators[BSE_RATE_KINDS] = {};
  kyList<kyTraceModel*> traceModels;
  int playCount = 0;
  // Blocks are kept until Shutdown, so starting and freeing effects does not touch the heap.
  kyBlockAlloc<woBSE, 256> effectPool;
  // The effects taken from the pool; each knows its place here.
  kyList<woBSE*> liveEffects{256};
};

extern woBSEManagerLocal bseManagerLocal;

extern kyCVar bse_enabled;
extern kyCVar bse_render;
extern kyCVar bse_debug;
extern kyCVar bse_showBounds;
extern kyCVar bse_physics;
extern kyCVar bse_debris;
extern kyCVar bse_singleEffect;
extern kyCVar bse_speeds;
extern kyCVar bse_detailLevel;
extern kyCVar bse_rateLimit;
extern kyCVar bse_rateCost;
extern kyCVar bse_simple;
