// The network front's LAN scan over the stand-alone service: a client at its menu searches on its
// own, and the "connect" completion offers the server the search found.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "corelib/host/Sys.h"
#include "framework/commands/CmdSystem.h"
#include "network/AsyncNetwork.h"
#include "tests/network/ServerFixture.h"
#include "tests/zunet/FakeInfoServer.h"
#include "zunet/NetServiceLocal.h"

namespace {

struct MenuGame : kyRecordingServerGame {
  bool IsMainMenuActive() override { return true; }
};

std::vector<std::string> completions;
void Collect(const char* text) { completions.push_back(text); }

}  // namespace

TEST(LANCompletion, AClientAtItsMenuFindsALoopbackServerForTheConnectCompletion) {
  kyServerFixture f;
  MenuGame game;
  game.trace = &f.trace;
  commonLocal.SetGame(&game);
  f.env.Use(net_autoLANScan);
  net_serverDedicated.SetInteger(0);
  net_autoLANScan.SetInteger(1);

  zuNetService_Local service;
  zuNetService* savedService = netService;
  netService = &service;
  service.Init();
  kyFakeInfoServer server;
  kyList<zuLANScanInterface> loopbackOnly;
  loopbackOnly.Append({0x7F000001, 0xFF000000});
  static_cast<zuNetSessionManager_Local*>(service.GetSessionManager())->SetScanInterfaces(&loopbackOnly, server.port);
  asyncNetwork->Init();
  while (Sys_Milliseconds() < 1100) {  // the first scan waits one interval from the clock's start
    Sys_Sleep(10);
  }

  const std::string wanted = "connect localhost:" + std::to_string(server.port);
  bool answered = false;
  for (int frame = 0; frame < 300; frame++) {
    // The common frame runs the service's frame before the network's.
    service.RunFrame();
    asyncNetwork->RunFrame();
    int32_t tag1, tag2;
    sockaddr_in from{};
    if (!answered && server.NextRequest(tag1, tag2, from, 0)) {
      server.Reply(from, tag1, tag2);
      answered = true;
    }
    completions.clear();
    cmdSystem->ArgCompletion("connect ", Collect);
    if (std::find(completions.begin(), completions.end(), wanted) != completions.end()) {
      break;
    }
    Sys_Sleep(10);
  }
  EXPECT_TRUE(answered);
  EXPECT_NE(std::find(completions.begin(), completions.end(), wanted), completions.end());
  asyncNetwork->Shutdown();
  service.Shutdown();
  netService = savedService;
  commonLocal.SetGame(nullptr);
}
