// A listen server and its bots through the network system interface: the local player without
// channel traffic, the interface's answers for record numbers in and out of range, bot slots,
// names, commands and pings, real names, and a map change that drops the bots.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "corelib/data/BitMsg.h"
#include "network/AsyncNetwork.h"
#include "network/NetworkSystem.h"
#include "network/client/AsyncClient.h"
#include "network/server/AsyncServer.h"
#include "tests/network/ServerFixture.h"

extern kyCVar bot_fakePing;

namespace {

struct kyBotGame : kyRecordingServerGame {
  void ClientBegin(int n, bool bot) override { trace->Note("ClientBegin " + std::to_string(n) + (bot ? " bot" : "")); }
  bool GetBotName(int n, kyStr& name) override {
    name = kyStr("bot") + kyStr(n);
    return true;
  }
};

// The fixture's server stands in for the program's while it lives, as a listen server.
struct ListenFixture : kyServerFixture {
  ListenFixture() {
    env.Use(bot_fakePing);
    kyAsyncNetwork::CreateCompressors();
    net_serverDedicated.SetInteger(0);
    botGame.trace = &trace;
    commonLocal.SetGame(&botGame);
    asyncServer = server.get();
    server->Spawn("test");
  }
  ~ListenFixture() {
    asyncServer = saved;
    commonLocal.SetGame(&game);
    kyAsyncNetwork::FreeCompressors();
  }
  bool Called(const std::string& call) const {
    for (const std::string& c : trace.calls) {
      if (c == call) return true;
    }
    return false;
  }
  kyBotGame botGame;
  kyAsyncServer* saved = asyncServer;
};

}  // namespace

TEST(ListenServer, TheLocalPlayerIsInTheGameWithoutChannelsAndTheInterfaceUsesTheServersSide) {
  ListenFixture f;
  ASSERT_EQ(f.server->GetLocalClientNum(), 0);
  const kyServerClient& local = f.server->GetClient(0);
  EXPECT_EQ(local.state, SCS_INGAME);
  EXPECT_FALSE(local.isBot);
  EXPECT_TRUE(f.Called("ClientBegin 0"));
  EXPECT_TRUE(f.session.userInfo[0].GetString("ui_realname")[0]) << "the real name is built at map start";
  EXPECT_TRUE(networkSystem->IsActive());
  EXPECT_FALSE(networkSystem->IsClient());

  // Relayed commands go through the server's coder; reading them is the client's part.
  uint8_t data[256];
  kyBitMsg msg;
  msg.Init(data, sizeof(data));
  networkSystem->WriteUserCmdRelay(0, msg);
  EXPECT_GT(msg.GetNumBitsWritten(), 4);
  kyBitMsg in;
  in.InitRead(data, msg.GetSize());
  in.SetSize(msg.GetSize());
  networkSystem->ReadUserCmdRelay(0, in);
  EXPECT_EQ(in.GetNumBitsRead(), 0);
  EXPECT_TRUE(f.pipe.sent.empty()) << "the local player has no channel traffic";
}

// Numbers outside the records get the neutral answers: no read before or past the arrays and no
// fatal error.
TEST(ListenServer, ClientNumbersOutsideTheRecordsGetTheNeutralAnswers) {
  ListenFixture f;
  clientAddress_t address;
  for (int n : {-1, -1000, 33, 1 << 20}) {
    SCOPED_TRACE(n);
    std::memset(&address, 0xAA, sizeof(address));
    networkSystem->ServerGetClientAddress(n, address);
    EXPECT_EQ(address.ip[0], 127);
    EXPECT_EQ(address.port, 0);
    EXPECT_EQ(networkSystem->ServerGetClientPing(n), 0);
    EXPECT_EQ(networkSystem->ServerGetClientPrediction(n), 0);
    EXPECT_EQ(networkSystem->ServerGetClientIncomingPacketLoss(n), 0.0f);
    EXPECT_EQ(networkSystem->ServerGetClientUserCmd(n, 0), nullptr);
    EXPECT_EQ(networkSystem->ServerSetBotName(n, "x"), -1);
    EXPECT_EQ(networkSystem->GetClientLastVoiceTime(n), -1);
    EXPECT_EQ(networkSystem->GetUserInfo(n), nullptr);
    uint64_t id = 7;
    networkSystem->ServerGetClientUserId(n, id);
    EXPECT_EQ(id, 0u);
    networkSystem->ServerDropClient(n, "x", false);
  }
  EXPECT_EQ(networkSystem->GetUserInfo(32), nullptr) << "32 dictionaries";
  // Every client (-1) keeps its meaning, and an empty game message is no fault.
  kyBitMsg empty;
  networkSystem->ServerSendReliableMessage(-1, empty);
  networkSystem->ServerSendReliableMessage(-2, empty);
  networkSystem->ServerSendReliableMessage(40, empty);
  EXPECT_EQ(networkSystem->GetFrameMsec(), asyncClient->GetLastFrameMsec()) << "outside demos, the client's";
  EXPECT_NE(networkSystem->GetUserInfo(31), nullptr);
  // A record not yet connected: six zeros.
  std::memset(&address, 0xAA, sizeof(address));
  networkSystem->ServerGetClientAddress(5, address);
  EXPECT_EQ(address.ip[0], 0);
  EXPECT_EQ(address.ip[3], 0);
  EXPECT_EQ(address.port, 0);
}

TEST(ListenServer, BotsFillSlotsUpToTheMaximumWithNamesCommandsAndFakePings) {
  ListenFixture f;
  // The local player and two humans are three of the sixteen.
  for (int n : {1, 2}) {
    kyServerClient& cl = f.server->GetClient(n);
    f.server->InitClientChannels(cl, kyLoopback(static_cast<uint16_t>(7000 + n)));
    cl.Init(100 + n, "guid", 200 + n, "human", 0, 0, 0, 0, false);
    cl.state = SCS_INGAME;
  }
  std::vector<int> bots;
  for (int i = 0; i < 20; i++) {
    const int n = networkSystem->ServerAllocateBotSlot(16);
    if (n < 0) break;
    bots.push_back(n);
  }
  ASSERT_EQ(bots.size(), 13u);
  EXPECT_EQ(bots[0], 3);
  EXPECT_TRUE(f.Called("ClientBegin 3 bot"));
  EXPECT_STREQ(f.session.userInfo[3].GetString("ui_name"), "bot3");
  EXPECT_STREQ(f.session.userInfo[3].GetString("ui_realname"), "bot3");
  EXPECT_STREQ(f.session.userInfo[3].GetString("ui_advancedFlightControls"), "0");

  EXPECT_EQ(networkSystem->ServerSetBotName(4, "Ann"), 1);
  EXPECT_STREQ(f.session.userInfo[4].GetString("ui_realname"), "Ann");
  EXPECT_EQ(networkSystem->ServerSetBotName(1, "Ann"), -1) << "a human is no bot";

  usercmd_t cmd = {};
  cmd.forwardmove = 55;
  EXPECT_EQ(networkSystem->ServerSetBotUserCmd(5, 0, cmd), 1);
  const usercmd_t* stored = networkSystem->ServerGetClientUserCmd(5, f.server->GetGameFrame());
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->forwardmove, 55);
  EXPECT_EQ(networkSystem->ServerSetBotUserCmd(2, 0, cmd), -1);

  bot_fakePing.SetInteger(0);
  EXPECT_EQ(networkSystem->ServerGetClientPing(3), 0);
  bot_fakePing.SetInteger(50);
  for (int i = 0; i < 200; i++) {
    const int ping = networkSystem->ServerGetClientPing(3);
    ASSERT_GE(ping, 50 - 6 - 15);
    ASSERT_LE(ping, 50 + 6 + 15);
  }
  bot_fakePing.SetInteger(2);
  for (int i = 0; i < 50; i++) ASSERT_GE(networkSystem->ServerGetClientPing(3), 1);

  // A map change drops the bots and sets the local player up again.
  f.trace.calls.clear();
  f.server->ChangeMap("next");
  for (int n : bots) EXPECT_EQ(f.server->GetClient(n).state, SCS_ZOMBIE) << n;
  EXPECT_EQ(f.server->GetClient(0).state, SCS_INGAME);
  EXPECT_TRUE(f.Called("ClientBegin 0"));
  EXPECT_EQ(networkSystem->ServerAllocateBotSlot(16), 16) << "the dropped bots' records wait out their time-out";
}

TEST(ServerClientRecord, ARealNameShowsTheAccountsNameThroughTheChosenNamesLetters) {
  struct Case {
    uint64_t userId;
    const char* userName;
    const char* uiName;
    const char* realName;
  } cases[] = {
      {0, "alice", "Bob", "Bob"},
      {7, "alice", "^2Bob", "^2alice"},
      {7, "alice", "^2ab", "^2alice"},
      {7, "al", "abcdef", "al"},
      {7, "alice", "^ xyz", "alice"},
  };
  kyFrameworkTestEnv env;
  for (const Case& c : cases) {
    kyServerClient cl;
    cl.onlineUserId = c.userId;
    cl.userName = c.userName;
    kyDict info;
    info.Set("ui_name", c.uiName);
    cl.BuildRealName(info);
    EXPECT_STREQ(info.GetString("ui_realname"), c.realName) << c.uiName << " / " << c.userName;
  }
}
