// The render model manager until models load: it holds no models, so it has nothing to precache.
#include "renderer/ModelManager.h"

namespace {

class kyRenderModelManagerLocal final : public kyRenderModelManager {
public:
  void WritePrecacheCommands(kyFile*) override {}
};

kyRenderModelManagerLocal renderModelManagerLocal;

}  // namespace

kyRenderModelManager* renderModelManager = &renderModelManagerLocal;
