// The particle-effects manager's interface, reached through one global pointer and handed to the
// game module.
#pragma once

class woRenderEffectLocal;

class woBSEManager {
public:
  virtual ~woBSEManager() = default;
  virtual void Init() = 0;
  virtual void Shutdown() = 0;
  // Bracket a map load.
  virtual void BeginLevelLoad() = 0;
  virtual void EndLevelLoad() = 0;

  // The render system's side, until effect instances exist: nothing runs and every def counts
  // as done.
  // Lets the three effect-rate costs decay; once a frame.
  virtual void UpdateRateTimes() {}
  // Starts the def's effect instance.
  virtual void PlayEffect(woRenderEffectLocal* def, float seconds) { (void)def, (void)seconds; }
  // Updates the def's instance; true when it has none or it finished. update: the bounds moved.
  virtual bool ServiceEffect(woRenderEffectLocal* def, float seconds, bool& update) {
    (void)def, (void)seconds;
    update = false;
    return true;
  }
  // Returns the def's instance to the pool.
  virtual void FreeEffect(woRenderEffectLocal* def) { (void)def; }
};

extern woBSEManager* bseManager;
