// The graph manager: holds no graphs until something samples values.
#include "framework/console/GraphManager.h"

class zuGraphManagerLocal : public zuGraphManager {
public:
  void Init() override {}
  void Shutdown() override {}
};

static zuGraphManagerLocal graphManagerLocal;
zuGraphManager* graphManager = &graphManagerLocal;
