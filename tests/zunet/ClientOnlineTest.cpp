// A client's road to a server with the DemonWare back end against the stand-in service on
// 127.0.0.1: it challenges in the step the service turns ready, and the ticket it presents keeps
// its record from anyone who forges one.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "corelib/data/BitMsg.h"
#include "corelib/host/CVar.h"
#include "tests/framework/cvar/CvarTestFiles.h"
#include "tests/network/ClientFixture.h"
#include "tests/zunet/KitService.h"
#include "zunet/DemonWare/NetServiceDemonWare.h"

extern kyCVar net_checkSync;

namespace {

const char* const PASSWORD = "correct horse battery";

struct CountingDemonWare : zuNetService_DemonWare {
  int Milliseconds() override { return clock; }
  int64_t WallSeconds() override { return 1800000000; }
  bool IsReadyForConnect() override {
    asked++;
    return zuNetService_DemonWare::IsReadyForConnect();
  }
  // The answer without counting a question.
  bool Ready() { return zuNetService_DemonWare::IsReadyForConnect(); }
  int clock = 0;
  int asked = 0;
};

struct OnlineClientFixture : kyClientFixture {
  OnlineClientFixture() : files(env), savedService(netService) {
    env.Use(net_onlineServiceAddress);
    env.Use(net_checkSync);
    net_checkSync.SetBool(false);
    net_onlineServiceAddress.SetString(kit.Endpoint().c_str());
    kit.AddAccount("ann", PASSWORD, "Ann Lee", 41);
    netService = &service;
    client->SetPort(&clientPipe);
  }
  ~OnlineClientFixture() {
    service.Shutdown();
    netService = savedService;
  }
  bool WaitUntilReady() {
    for (int i = 0; i < 300 && !service.Ready(); i++) {
      usleep(10000);
    }
    return service.Ready();
  }
  bool Finish(zuNetTask* task) { return FinishNetTask(service, task); }
  // What the client sent reaches the server, and the server's answers the client.
  void Exchange() {
    while (!clientPipe.sent.empty()) {
      const kyPipePacket p = clientPipe.sent.front();
      clientPipe.sent.pop_front();
      for (const kyPipePacket& reply : Send(p.bytes, ClientAddress())) {
        Receive(reply.bytes);
      }
    }
  }

  kyScratchFiles files;
  kyKitService kit;
  CountingDemonWare service;
  zuNetService* savedService;
  kyPacketPipe clientPipe;
};

}  // namespace

TEST(ClientOnline, AWaitingClientChallengesInTheStepTheServiceTurnsReady) {
  OnlineClientFixture f;
  f.kit.answering = false;
  f.service.Init();
  kyAsyncClientTestPeer::SetState(*f.client, CS_WAITINGFORSERVICE, kyClientFixture::ServerAddress());
  kyAsyncClientTestPeer::SetupConnection(*f.client, 1000);
  EXPECT_EQ(f.service.asked, 1);
  EXPECT_EQ(f.client->GetState(), CS_WAITINGFORSERVICE);

  f.kit.answering = true;
  ASSERT_TRUE(f.WaitUntilReady()) << "the connect task finished against the service";
  kyAsyncClientTestPeer::SetupConnection(*f.client, 1500);
  EXPECT_EQ(f.service.asked, 1) << "not again within the second";
  EXPECT_TRUE(f.clientPipe.sent.empty());
  kyAsyncClientTestPeer::SetupConnection(*f.client, 2000);
  EXPECT_EQ(f.service.asked, 2);
  EXPECT_EQ(f.client->GetState(), CS_CHALLENGING);
  ASSERT_EQ(f.clientPipe.sent.size(), 1u);
  EXPECT_EQ(kyReply(f.clientPipe.sent[0]).command, "challenge") << "in the same step";
}

TEST(ClientOnline, AForgedTicketNeverTakesTheRecordOfAConnectedPlayer) {
  OnlineClientFixture f;
  f.service.Init();
  ASSERT_TRUE(f.WaitUntilReady());
  ASSERT_TRUE(f.Finish(f.service.SignIn("ann", PASSWORD)));
  // One program plays both ends: the server answers as a dedicated one, and the client asks as a
  // client (a dedicated program's requests are a repeater's).
  net_serverDedicated.SetInteger(1);
  f.server->Spawn("test");
  ASSERT_TRUE(f.server->IsActive()) << f.env.Take();

  // The signed-in client's own road: challenge, connect with its ticket, the connect response.
  kyAsyncClientTestPeer::SetState(*f.client, CS_CHALLENGING, kyClientFixture::ServerAddress());
  for (int t = 1000; t <= 3000 && f.client->GetState() < CS_CONNECTED; t += 1000) {
    net_serverDedicated.SetInteger(0);
    kyAsyncClientTestPeer::SetupConnection(*f.client, t);
    net_serverDedicated.SetInteger(1);
    f.Exchange();
  }
  ASSERT_EQ(f.client->GetState(), CS_CONNECTED) << f.env.Take();
  const int own = f.client->GetClientNum();
  const kyServerClientBase& record = f.server->GetClientRecord(own);
  EXPECT_EQ(record.onlineUserId, 41u);

  // Ann's ticket, changed: one byte of its signature, one byte of the machine it claims. Each
  // still names ann's account and comes from another address with a new client's connect.
  const uint8_t* data = nullptr;
  const int size = f.service.GetActiveUser()->GetAuthTicket(data);
  ASSERT_GT(size, 64);
  const std::vector<uint8_t> ticket(data, data + size);
  std::vector<uint8_t> badSignature = ticket;
  badSignature[ticket.size() - 1] ^= 1;
  std::vector<uint8_t> badClaim = ticket;
  badClaim[9] ^= 0x10;
  int gameId = 500;
  for (const std::vector<uint8_t>& forged : {badSignature, badClaim}) {
    const netadr_t from = kyLoopback(static_cast<uint16_t>(6000 + gameId), 9);
    kyRequest challenge("challenge");
    challenge.msg.WriteShort(gameId);
    challenge.msg.WriteShort(gameId + 1);
    challenge.msg.WriteBits(0, 1);
    const std::vector<kyPipePacket> challenged = f.Send(challenge.Bytes(), from);
    ASSERT_EQ(challenged.size(), 1u);
    kyReply value(challenged[0]);
    kyRequest connect("connect");
    connect.msg.WriteLong(0x000C0013);
    connect.msg.WriteShort(2);
    connect.msg.WriteLong(0);
    connect.msg.WriteLong(value.msg.ReadLong());
    connect.msg.WriteShort(gameId);
    connect.msg.WriteShort(gameId + 1);
    connect.msg.WriteLong(16000);
    connect.msg.WriteBits(1, 1);
    connect.msg.WriteUShort(static_cast<int>(forged.size()));
    connect.msg.WriteData(forged.data(), static_cast<int>(forged.size()));
    connect.msg.WriteString("");
    const std::vector<kyPipePacket> replies = f.Send(connect.Bytes(), from);
    ASSERT_EQ(replies.size(), 1u);
    kyReply response(replies[0]);
    ASSERT_EQ(response.command, "connectResponse");
    response.msg.ReadShort();
    response.msg.ReadShort();
    EXPECT_NE(response.msg.ReadLong(), own) << "the forger gets a record of its own";
    EXPECT_TRUE(SameBaseAddress(record.gameChannel.GetRemoteAddress(), kyClientFixture::ClientAddress()));
    EXPECT_EQ(record.gameChannel.GetRemoteAddress().port, kyClientFixture::ClientAddress().port);
    EXPECT_EQ(record.onlineUserId, 41u);
    EXPECT_GE(record.state, SCS_CONNECTED);
    gameId += 2;
  }
  EXPECT_EQ(f.client->GetState(), CS_CONNECTED);
}
