// The key input manager: no keys are registered before the window layer reads a keyboard.
#include "framework/KeyInputManager.h"

class zuKeyInputManagerLocal : public zuKeyInputManager {
public:
  void Init() override {}
  void Shutdown() override {}
  void ReclassifyBindings() override {}
};

static zuKeyInputManagerLocal keyInputManagerLocal;
zuKeyInputManager* keyInputManager = &keyInputManagerLocal;
