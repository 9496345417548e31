// The user-command generator: without input devices every command is empty.
#include "framework/UsercmdGen.h"

class kyUsercmdGenLocal : public kyUsercmdGen {
public:
  void Init() override {}
  void Shutdown() override {}
  void UsercmdInterrupt() override {}
};

static kyUsercmdGenLocal usercmdGenLocal;
kyUsercmdGen* usercmdGen = &usercmdGenLocal;
