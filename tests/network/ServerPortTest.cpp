// A dedicated server's port: the number net_port names, else the first free of the four default
// numbers, else a message saying none could be opened. These tests hold the default numbers and
// share one lock with every test that starts a server without net_port.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/NetRig.h"

TEST(ServerPort, TakesNetPortElseTheFirstFreeDefaultNumber) {
  const int named = FreeUdpPort();
  struct Case {
    int netPort;
    std::vector<int> taken;
    std::string printed;
  } cases[] = {
      {named, {}, "Opening IP socket: 127.0.0.1:" + std::to_string(named) + "\n"},
      {0, {}, "Opening IP socket: 127.0.0.1:27733\n"},
      {0, {27733}, "Opening IP socket: 127.0.0.1:27734\n"},
      {0, {27733, 27734, 27735}, "Opening IP socket: 127.0.0.1:27736\n"},
      {0, {27733, 27734, 27735, 27736}, "Unable to open server network port.\n"},
      {named, {named}, "Unable to open server on port " + std::to_string(named) + " (net_port)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printed);
    std::vector<std::unique_ptr<kyUdpPeer>> holders;
    for (int p : c.taken) {
      holders.push_back(std::make_unique<kyUdpPeer>(p));
      ASSERT_TRUE(holders.back()->IsBound()) << p;
    }
    const std::string base = MakeTempDir();
    ASSERT_EQ(std::system(("mkdir -p " + base + "/base && touch " + base + "/base/fs.chk").c_str()), 0);
    auto server = StartDedicatedServer(base, c.netPort, {"+quit"});
    server->CloseInput();
    EXPECT_EQ(server->Wait(), 0) << server->output;
    EXPECT_NE(server->output.find(c.printed), std::string::npos) << server->output;
  }
}
