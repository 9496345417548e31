// The particle-effects manager's interface, reached through one global pointer and handed to the
// game module.
#pragma once

class woBSEManager {
public:
  virtual ~woBSEManager() = default;
  virtual void Init() = 0;
  virtual void Shutdown() = 0;
  // Bracket a map load.
  virtual void BeginLevelLoad() = 0;
  virtual void EndLevelLoad() = 0;
};

extern woBSEManager* bseManager;
