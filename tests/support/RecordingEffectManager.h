// An effect manager that runs no particles: it records what the render world asks of it, gives
// each started effect a bare running instance with the bounds the test sets, and finishes an
// effect when the test says so.
#pragma once

#include <vector>

#include "corelib/math/Matrix.h"
#include "effects/BSE.h"
#include "effects/BSEManager.h"
#include "renderer/RenderEffect.h"

// A running effect of no segments; final, so it is deleted as what it is.
struct kyBareEffect final : woBSE {};

class kyRecordingEffectManager : public woBSEManager {
public:
  ~kyRecordingEffectManager() override {
    for (kyBareEffect* effect : running) delete effect;
  }
  bool Init() override { return true; }
  bool Shutdown() override { return true; }
  bool PlayEffect(woRenderEffectLocal* def, float) override {
    played.push_back(def->index);
    kyBareEffect* effect = new kyBareEffect;
    running.push_back(effect);
    def->instance = effect;
    def->effectBounds = bounds;
    return true;
  }
  bool ServiceEffect(woRenderEffectLocal* def, float, bool& update) override {
    serviced.push_back(def->index);
    update = false;
    return finishNext;
  }
  void StopEffect(woRenderEffectLocal* def) override { stopped.push_back(def->index); }
  void RestartEffect(woRenderEffectLocal* def) override { restarted.push_back(def->index); }
  void FreeEffect(woRenderEffectLocal* def) override {
    freed.push_back(def->index);
    for (kyBareEffect*& effect : running) {
      if (effect && effect == def->instance) {
        delete effect;
        effect = nullptr;
      }
    }
    def->instance = nullptr;
  }
  float EffectDuration(const woRenderEffectLocal*) override { return 0.0f; }
  void BeginLevelLoad() override {}
  void EndLevelLoad() override {}
  void EndFrame() override {}
  void DebugStats() override {}
  bool Filtered(const char*, int) override { return false; }
  void UpdateRateTimes() override {}
  bool CanPlayRateLimited(int) override { return true; }
  int AddTraceModel(kyTraceModel*) override { return -1; }
  kyTraceModel* GetTraceModel(int) override { return nullptr; }
  void FreeTraceModel(int) override {}
  const kyVec3& GetAxisVector(int) const override { return axisVector; }
  void ShakeView(float, float) override {}
  void TunnelView(float, float) override {}
  const kyMat3& GetDefaultAxis() const override { return axis; }
  bool IsPaused() const override { return false; }
  float GetPauseTime() const override { return 0.0f; }
  void MakeParticleTemplateUnique(woParticleTemplate*) override {}
  void CopySegmentTemplate(woSegmentTemplate*, const woSegmentTemplate*) override {}

  // What the next started effect's bounds are, and whether the next service finishes the effect.
  kyBounds bounds = kyBounds(kyVec3(-1.0f, -1.0f, -1.0f), kyVec3(1.0f, 1.0f, 1.0f));
  bool finishNext = false;
  std::vector<int> played, serviced, stopped, restarted, freed;

private:
  std::vector<kyBareEffect*> running;
  kyVec3 axisVector = kyVec3(1.0f, 0.0f, 0.0f);
  kyMat3 axis = kyMat3(kyVec3(1, 0, 0), kyVec3(0, 1, 0), kyVec3(0, 0, 1));
};
