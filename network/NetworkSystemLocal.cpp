// The game module's networking interface; until the client and server exist it answers their
// neutral values.
#include "network/NetworkSystem.h"
#include "network/front/NetCVars.h"

namespace {

class kyNetworkSystemLocal : public kyNetworkSystem {
public:
  bool IsDedicated() const override { return net_serverDedicated.GetInteger() != 0; }
};

kyNetworkSystemLocal networkSystemLocal;

}  // namespace

kyNetworkSystem* networkSystem = &networkSystemLocal;
