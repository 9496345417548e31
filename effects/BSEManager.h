// The particle-effects manager's interface, reached through one global pointer and handed to the
// game module, which depends on the order of its operations.
#pragma once

#include "corelib/math/Matrix.h"
#include "corelib/math/Vector.h"

class kyCVar;
class kyTraceModel;
class woParticleTemplate;
class woRenderEffectLocal;
class woSegmentTemplate;

// Rate kinds of CanPlayRateLimited and Filtered: 0 is never limited (the engine's own checks), 1 is
// the game module's, 2 the impact effects particles spawn.
enum woBSERateKind { BSE_RATE_NONE = 0, BSE_RATE_GAME = 1, BSE_RATE_IMPACT = 2, BSE_RATE_KINDS = 3 };

class woBSEManager {
public:
  virtual ~woBSEManager() = default;
  // Both always return true.
  virtual bool Init() = 0;
  virtual bool Shutdown() = 0;
  // Starts the def's effect; false when Filtered refuses it (or no effect was started).
  virtual bool PlayEffect(woRenderEffectLocal* def, float seconds) = 0;
  // Advances the def's effect one frame; true when it finished or there is none. update: the
  // bounds moved. On the render thread when the renderer runs on its own thread.
  virtual bool ServiceEffect(woRenderEffectLocal* def, float seconds, bool& update) = 0;
  virtual void StopEffect(woRenderEffectLocal* def) = 0;
  virtual void RestartEffect(woRenderEffectLocal* def) = 0;
  // Returns the def's effect to the pool.
  virtual void FreeEffect(woRenderEffectLocal* def) = 0;
  // The running effect's duration; 0 without a valid def or an effect.
  virtual float EffectDuration(const woRenderEffectLocal* def) = 0;
  // Bracket a map load.
  virtual void BeginLevelLoad() = 0;
  virtual void EndLevelLoad() = 0;
  virtual void EndFrame() = 0;
  virtual void DebugStats() = 0;
  // True when the named effect must not run now.
  virtual bool Filtered(const char* name, int rateKind) = 0;
  // Lets the rate costs decay; once a frame.
  virtual void UpdateRateTimes() = 0;
  virtual bool CanPlayRateLimited(int rateKind) = 0;
  // The table owns the trace model; the index stays valid until FreeTraceModel.
  virtual int AddTraceModel(kyTraceModel* model) = 0;
  // Null outside the table.
  virtual kyTraceModel* GetTraceModel(int index) = 0;
  virtual void FreeTraceModel(int index) = 0;
  // index 0..5: -x, -y, -z, +x, +y, +z.
  virtual const kyVec3& GetAxisVector(int index) const = 0;
  virtual void ShakeView(float a, float b) = 0;
  virtual void TunnelView(float a, float b) = 0;
  virtual const kyMat3& GetDefaultAxis() const = 0;
  virtual bool IsPaused() const = 0;
  virtual float GetPauseTime() const = 0;
  // Gives the template private copies of the records it still shares.
  virtual void MakeParticleTemplateUnique(woParticleTemplate* particle) = 0;
  // Segment-level fields, with private copies of the particle template's records.
  virtual void CopySegmentTemplate(woSegmentTemplate* destination, const woSegmentTemplate* source) = 0;
};

extern woBSEManager* bseManager;

// While false the render world adds and updates no effect definitions.
extern kyCVar bse_enabled;
// Set to a part of a name: only the effects whose names hold it run.
extern kyCVar bse_singleEffect;
