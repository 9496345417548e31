// Which back end serves the run: the DemonWare one when net_onlineServiceAddress names its
// service, else the stand-alone one.
#include "corelib/host/CVar.h"
#include "zunet/DemonWare/NetServiceDemonWare.h"
#include "zunet/NetService.h"

void NetService_ChooseBackEnd() {
  zuNetService* local = NetService_Local();
  zuNetService* demonWare = NetService_DemonWare();
  if (netService != local && netService != demonWare) {
    return;  // a service put in place by its caller stays
  }
  netService = net_onlineServiceAddress.GetString()[0] != '\0' ? demonWare : local;
}
