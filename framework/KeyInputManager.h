// The key input manager's interface: registered keys, bindings and key state.
#pragma once

class zuKeyInputManager {
public:
  virtual ~zuKeyInputManager() = default;
  virtual void Init() = 0;
  virtual void Shutdown() = 0;
  // Lets the game classify every bound command again (after a game module loads).
  virtual void ReclassifyBindings() = 0;
};

extern zuKeyInputManager* keyInputManager;
