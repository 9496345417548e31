// Networking: until the protocol exists no server or client ever becomes active.
#include <cstring>

#include "corelib/data/Dict.h"
#include "corelib/host/CVar.h"
#include "network/AsyncNetwork.h"
#include "network/NetworkSystem.h"

kyCVar net_serverDedicated("net_serverDedicated", "0", CVF_INTEGER | CVF_SYSTEM | CVF_NOCHEAT,
                           "1 = text console dedicated server, 2 = graphical dedicated server", 0.0f, 2.0f);
kyCVar net_showAsyncStats("net_showAsyncStats", "0", CVF_BOOL | CVF_SYSTEM | CVF_NOCHEAT, "show async network stats");
kyCVar net_serverDrawClient("net_serverDrawClient", "-1", CVF_INTEGER | CVF_SYSTEM,
                            "number of client for which to draw view on dedicated server");
kyCVar net_serverAllowServerMod("net_serverAllowServerMod", "0", CVF_BOOL | CVF_SYSTEM | CVF_NOCHEAT | CVF_RL,
                                 "allow server-side mods");
kyCVar net_allowCheats("net_allowCheats", "0", CVF_BOOL | CVF_SYSTEM | CVF_NETWORKSYNC, "Allow cheats in network game");

class kyNetworkSystemLocal : public kyNetworkSystem {
public:
  bool IsDedicated() const override { return net_serverDedicated.GetInteger() != 0; }
};

class kyAsyncNetworkLocal : public kyAsyncNetwork {
public:
  void Init() override {}
  void RunFrame() override {}
  void Shutdown() override {}
  void InitServerPort() override {}
  void KillServer() override {}
  bool IsServerActive() const override { return false; }
  void ShutdownClient() override {}
  bool IsClientActive() const override { return false; }
};

bool kyAsyncNetwork::SetRealName(const char* name, kyDict& userInfo, bool, bool) {
  const char* old = userInfo.GetString("ui_realname");
  if (strcmp(old, name) == 0 && userInfo.FindKey("ui_realname")) {
    return false;
  }
  userInfo.Set("ui_realname", name);
  return true;
}

static kyNetworkSystemLocal networkSystemLocal;
kyNetworkSystem* networkSystem = &networkSystemLocal;
static kyAsyncNetworkLocal asyncNetworkLocal;
kyAsyncNetwork* asyncNetwork = &asyncNetworkLocal;
