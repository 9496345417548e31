// The effects manager until effects exist: it holds no effects.
#include "effects/BSEManager.h"

namespace {

class woBSEManagerLocal final : public woBSEManager {
public:
  void Init() override {}
  void Shutdown() override {}
  void BeginLevelLoad() override {}
  void EndLevelLoad() override {}
};

woBSEManagerLocal bseManagerLocal;

}  // namespace

woBSEManager* bseManager = &bseManagerLocal;
