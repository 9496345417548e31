// The server's choice of record for a connect request that presents a sign-in ticket: a verified
// account takes back its own record from a new address, a ticket the service cannot verify never
// displaces anyone.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "corelib/host/CVar.h"
#include "tests/network/ServerFixture.h"
#include "zunet/NetService.h"

extern kyCVar net_checkSync;

namespace {

// Vouches for the one ticket "good", as account 77.
struct OneTicketService : zuNetService {
  void Init() override {}
  void Shutdown() override {}
  void RunFrame() override {}
  bool VerifyAuthTicket(const uint8_t* data, int size, zuNetAuthTicket& ticket) override {
    if (size != 4 || std::memcmp(data, "good", 4) != 0) {
      return false;
    }
    ticket.accountId = 77;
    ticket.machineId = 5;
    std::strcpy(ticket.name, "Ann");
    return true;
  }
};

class TicketRecords : public ::testing::Test {
protected:
  TicketRecords() : savedService(netService) {
    netService = &service;
    f.env.Use(net_checkSync);
    net_checkSync.SetBool(false);
    f.server->Spawn("test");
  }
  ~TicketRecords() override { netService = savedService; }

  // Challenges, then connects with the ticket; the record the connect response names, -1 for
  // any other answer.
  int Connect(const netadr_t& from, int gameId, const char* ticket) {
    kyRequest challenge("challenge");
    challenge.msg.WriteBits(gameId, 16);
    challenge.msg.WriteBits(gameId + 100, 16);
    challenge.msg.WriteBits(0, 1);
    const std::vector<kyPipePacket> challenged = f.Send(challenge, from);
    if (challenged.size() != 1) {
      return -1;
    }
    kyReply value(challenged[0]);
    if (value.command != "challengeResponse") {
      return -1;
    }
    kyRequest connect("connect");
    connect.msg.WriteLong((12 << 16) | 19);
    connect.msg.WriteShort(2);
    connect.msg.WriteLong(0);
    connect.msg.WriteLong(value.msg.ReadLong());
    connect.msg.WriteShort(gameId);
    connect.msg.WriteShort(gameId + 100);
    connect.msg.WriteLong(16000);
    connect.msg.WriteBits(1, 1);
    connect.msg.WriteUShort(static_cast<int>(std::strlen(ticket)));
    connect.msg.WriteData(ticket, static_cast<int>(std::strlen(ticket)));
    connect.msg.WriteString("");
    const std::vector<kyPipePacket> replies = f.Send(connect, from);
    if (replies.size() != 1) {
      return -1;
    }
    kyReply response(replies[0]);
    if (response.command != "connectResponse") {
      return -1;
    }
    response.msg.ReadShort();
    response.msg.ReadShort();
    return response.msg.ReadLong();
  }
  const kyServerClientBase& Record(int n) { return f.server->GetClientRecord(n); }

  kyServerFixture f;
  OneTicketService service;
  zuNetService* savedService;
};

TEST_F(TicketRecords, AVerifiedAccountTakesBackItsRecordAndAnUnverifiedTicketDisplacesNobody) {
  ASSERT_TRUE(f.server->IsActive()) << f.env.Take();
  const netadr_t home = kyLoopback(5000, 2);
  ASSERT_EQ(Connect(home, 10, "good"), 0) << f.env.Take();
  EXPECT_EQ(Record(0).onlineUserId, 77u);
  EXPECT_GE(Record(0).state, SCS_CONNECTED);

  // A ticket the service does not vouch for connects as nobody in particular, into a free record.
  const netadr_t other = kyLoopback(6000, 3);
  EXPECT_EQ(Connect(other, 11, "gooX"), 1) << f.env.Take();
  EXPECT_EQ(Record(1).onlineUserId, 0u);
  EXPECT_EQ(Record(0).gameChannel.GetRemoteAddress().port, home.port);

  // The verified account from a new address reconnects into its own record.
  const netadr_t moved = kyLoopback(7000, 4);
  EXPECT_EQ(Connect(moved, 12, "good"), 0) << f.env.Take();
  EXPECT_EQ(Record(0).gameChannel.GetRemoteAddress().port, moved.port);
  EXPECT_EQ(Record(0).onlineUserId, 77u);
  EXPECT_EQ(Record(1).gameChannel.GetRemoteAddress().port, other.port);
}

}  // namespace
