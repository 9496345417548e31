// The key input manager's interface: registered keys, bindings and key state.
#pragma once

#include "corelib/text/Str.h"

class zuKeyInputManager {
public:
  virtual ~zuKeyInputManager() = default;
  virtual void Init() = 0;
  virtual void Shutdown() = 0;
  // Lets the game classify every bound command again (after a game module loads).
  virtual void ReclassifyBindings() = 0;
  // "unbindall" and one bind line per binding, as the bindings file holds them.
  virtual void WriteBindings(kyStr& out) const { out += "unbindall\n"; }
};

extern zuKeyInputManager* keyInputManager;
