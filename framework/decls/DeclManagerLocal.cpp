// The declaration manager: indexes no declaration files yet.
#include "framework/decls/DeclManager.h"

class kyDeclManagerLocal : public kyDeclManager {
public:
  void Init() override {}
  void Shutdown() override {}
};

static kyDeclManagerLocal declManagerLocal;
kyDeclManager* declManager = &declManagerLocal;
