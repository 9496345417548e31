// The server's client records: the slots both kinds of server are called through, a record taken
// by a client and started again at a map change with its game init, the keep-alive traffic of a
// long load, and what the network system interface reads of the records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corelib/host/Sys.h"
#include "network/AsyncNetwork.h"
#include "tests/network/ServerFixture.h"
#include "tests/support/VirtualSlots.h"

// Declared by hand; the type has to agree with the definition elsewhere in the program.
extern kyCVar bot_fakePing;

namespace {

// The server's game channel as a client sees it: the unreliable bytes of each packet that makes a
// whole message.
struct ClientSide {
  kyMsgChannel channel;
  // Large enough for a whole message, not just one packet. The parentheses matter: they give that
  // many zero bytes, where braces could be taken as a list of elements.
  std::vector<uint8_t> buffer = std::vector<uint8_t>(kyMsgChannel::MAX_MESSAGE_SIZE);
  explicit ClientSide(uint16_t serverPort) { channel.Setup(kyPipeAddress(serverPort), 1); }
  // out reads from the shared buffer, so a message has to be read before the next call overwrites
  // it. The result is false as long as the packet does not complete a message.
  bool Deliver(const kyPipePacket& p, kyBitMsg& out) {
    std::fill(buffer.begin(), buffer.end(), 0);
    std::copy(p.bytes.begin(), p.bytes.end(), buffer.begin());
    out.Init(buffer.data(), static_cast<int>(buffer.size()));
    out.SetSize(static_cast<int>(p.bytes.size()));
    out.BeginReading();
    // The first 16 bits come before the part the channel handles, so they are read off before
    // ReceiveMessage is called.
    out.ReadShort();
    int sequence = 0;
    return channel.ReceiveMessage(channel.GetRemoteAddress(), 0, out, sequence);
  }
};

// Provides a spawned server whose records the tests fill in directly, without going through the
// connect handshake.
struct RecordsFixture : kyServerFixture {
  RecordsFixture() {
    // The loop goes over pointers because a braced list of the variables themselves would hold
    // copies.
    for (kyCVar* v : {&net_verbose, &bot_fakePing, &net_channelShowPackets, &net_channelShowDrop}) {
      env.Use(*v);
    }
    kyAsyncNetwork::CreateCompressors();
    server->Spawn("test");
  }
  ~RecordsFixture() { kyAsyncNetwork::FreeCompressors(); }
  // Record n taken by a client at 127.0.0.1:port.
  kyServerClient& Connect(int n, uint16_t port, int rate = 0) {
    // The ids follow from n, so record 4 gets 104 and 204. Init leaves the record in
    // SCS_CONNECTED; a test that wants a zombie or a bot changes it through the returned
    // reference. A rate of 0 requests none, so the server's maximum applies.
    kyServerClient& cl = server->GetClient(n);
    cl.gameChannel.Setup(kyLoopback(port), server->GetGameChannelId());
    cl.Init(100 + n, "guid", 200 + n, "name", 0, rate, server->GetServerTime(), 0, false);
    return cl;
  }
  // Hands over the packets since the last call and clears the pipe. Tests also call it just to
  // discard traffic they don't check.
  std::vector<kyPipePacket> Sent() {
    std::vector<kyPipePacket> out(pipe.sent.begin(), pipe.sent.end());
    pipe.sent.clear();
    return out;
  }
};

}  // namespace

TEST(ServerRecords, BothKindsOfServerAndRecordKeepTheirOperationsInOrder) {
  using constRecord = const kyServerClientBase& (kyAsyncServerBase::*)(int) const;
  using record = kyServerClientBase& (kyAsyncServerBase::*)(int);
  // Callers reach these operations by their position in the virtual table, so inserting or moving
  // one has to fail here. GetClientRecord is overloaded on const, which makes its plain address
  // ambiguous; the two aliases select one overload each.
  ExpectSlotOrder("kyAsyncServerBase",
                  {
                      SLOT(kyAsyncServerBase, AllowClientConnect),
                      SLOT(kyAsyncServerBase, CheckClientImagePure),
                      SLOT(kyAsyncServerBase, GetSnapshotDelay),
                      SLOT(kyAsyncServerBase, GetClientTypeName),
                      SLOT(kyAsyncServerBase, GetServerInfo),
                      SLOT(kyAsyncServerBase, GetUserInfo),
                      SLOT(kyAsyncServerBase, GetSyncedCVars),
                      SLOT_OF(kyAsyncServerBase, GetClientRecord, record),
                      SLOT_OF(kyAsyncServerBase, GetClientRecord, constRecord),
                      SLOT(kyAsyncServerBase, GetMaxClients),
                      SLOT(kyAsyncServerBase, ShutdownGameSide),
                      SLOT(kyAsyncServerBase, OnClientDisconnect),
                      SLOT(kyAsyncServerBase, OnClientFreed),
                      SLOT(kyAsyncServerBase, OnClientEnterGame),
                      SLOT(kyAsyncServerBase, OnClientBegin),
                      SLOT(kyAsyncServerBase, OnSnapshotAcknowledged),
                      SLOT(kyAsyncServerBase, ProcessUserCmds),
                      SLOT(kyAsyncServerBase, DropRepeaterOriginSender),
                      SLOT(kyAsyncServerBase, ProcessUserInfo),
                      SLOT(kyAsyncServerBase, ProcessGameReliableMessage),
                      SLOT(kyAsyncServerBase, AddInterestedAddress),
                      SLOT(kyAsyncServerBase, GetPortCvarName),
                      SLOT(kyAsyncServerBase, GetDefaultPort),
                      SLOT(kyAsyncServerBase, WriteSnapshot),
                      SLOT(kyAsyncServerBase, IsPure),
                      SLOT(kyAsyncServerBase, GetServerTime),
                  },
                  0);
  // A virtual destructor would take up table entries of its own and shift what is declared after
  // it. Without one, an object must not be deleted through a pointer to this base.
  EXPECT_FALSE(std::has_virtual_destructor<kyAsyncServerBase>::value);
  ExpectSlotOrder("kyServerClientBase", {SLOT(kyServerClientBase, Clear), SLOT(kyServerClientBase, OnInit)}, 0);
  EXPECT_FALSE(std::has_virtual_destructor<kyServerClientBase>::value);
}

TEST(ServerRecords, InitTakesTheClientsParametersAndHasTheGameModuleResetTheSlot) {
  RecordsFixture f;
  ASSERT_TRUE(f.server->IsActive());
  net_serverMaxClientRate.SetInteger(16000);
  net_serverMaxRepeaterRate.SetInteger(32000);
  // The channel gets the requested rate, limited by the maximum for its kind, and 0 means that
  // maximum. So 20000 is cut to 16000 for a client but kept for a repeater, whose limit is 32000.
  struct Case {
    int requested;
    bool repeater;
    int channelRate;
  } cases[] = {{0, false, 16000}, {5000, false, 5000}, {20000, false, 16000}, {20000, true, 20000}, {0, true, 32000}};
  for (const Case& c : cases) {
    kyServerClient& cl = f.server->GetClient(3);
    // The record is filled with leftovers first, so that the checks after Init prove a reset and
    // not just a fresh record.
    f.session.userInfo[3].Set("ui_name", "old");
    cl.usercmds[7].forwardmove = 9;
    cl.inGameList = true;
    // Cleared right before Init, so the comparison at the end of the loop shows exactly one game
    // call, for slot 3.
    f.trace.calls.clear();
    cl.Init(11, "0123456789abcdefXYZ", 12, "user", 77, c.requested, 500, 40, c.repeater);
    EXPECT_EQ(cl.gameChannel.GetMaxOutgoingRate(), c.channelRate) << c.requested << " " << c.repeater;
    EXPECT_EQ(cl.state, SCS_CONNECTED);
    // -1 means no game init has been sent on this channel yet; a map change puts the sequence of
    // that message here.
    EXPECT_EQ(cl.gameInitSequence, -1);
    // The guid passed in has 19 characters, of which the record keeps the first 16.
    EXPECT_EQ(std::string(cl.guid), "0123456789abcdef");
    EXPECT_EQ(cl.connectTime, 500);
    EXPECT_EQ(cl.lastInputTime, 500);
    EXPECT_EQ(cl.lastSnapshotFrame, 40);
    EXPECT_EQ(cl.usercmds[7].forwardmove, 0);
    EXPECT_FALSE(cl.inGameList);
    EXPECT_EQ(f.session.userInfo[3].GetNumKeyVals(), 0);
    EXPECT_EQ(f.trace.calls, std::vector<std::string>{"ClientSlotReset 3"});
  }
}

TEST(ServerRecords, AMapChangeStartsEachConnectedClientAgainWithItsGameInit) {
  RecordsFixture f;
  f.session.serverInfo.Set("si_name", "loop");
  // Three kinds of record meet the map change: a client in game, a zombie and a bot. Only the
  // first is to be started again.
  kyServerClient& connected = f.Connect(2, 7002);
  f.Connect(5, 7005).state = SCS_ZOMBIE;
  kyServerClient& bot = f.Connect(6, 7006);
  bot.isBot = true;
  bot.state = SCS_INGAME;
  connected.state = SCS_INGAME;
  // A value that must be gone afterwards, showing that the record was really started anew.
  connected.lastCmdFrame = 99;
  f.Sent();

  f.server->ChangeMap("next");
  std::vector<kyPipePacket> sent = f.Sent();
  ASSERT_EQ(sent.size(), 1u) << "only the connected client hears of the new map";
  EXPECT_EQ(sent[0].to.port, 7002);
  EXPECT_EQ(connected.state, SCS_CONNECTED);
  EXPECT_EQ(connected.lastCmdFrame, 0);
  EXPECT_EQ(connected.gameInitSequence, 1) << "the first message on its channel";
  EXPECT_EQ(bot.state, SCS_ZOMBIE) << "a map change drops the bots";

  // The receiving channel is set up with the server's own port, as the packet would reach a real
  // client.
  ClientSide client(static_cast<uint16_t>(f.server->GetPortNumber()));
  kyBitMsg msg;
  ASSERT_TRUE(client.Deliver(sent[0], msg));
  EXPECT_EQ(msg.ReadByte(), f.server->GetGameInitId());
  // The first byte names the game init a message belongs to, the second its type: 2 here, and 0
  // for the empty message of the keep-alive test.
  EXPECT_EQ(msg.ReadByte(), 2);
  EXPECT_EQ(msg.ReadLong(), 0);  // game frame
  EXPECT_EQ(msg.ReadLong(), 0);  // game time
  EXPECT_EQ(msg.ReadBits(1), 0);
  kyDict info;
  // With no base dictionary to compare against, the message has to carry the complete server info.
  msg.ReadDeltaDict(info, nullptr);
  EXPECT_FALSE(msg.IsReadOverflowed());
  EXPECT_STREQ(info.GetString("si_name", ""), "loop");

  // A pure server then waits for the client's pack list.
  f.session.serverInfo.Set("si_pure", "1");
  f.server->ChangeMap("next");
  EXPECT_EQ(connected.state, SCS_PUREWAIT);
}

TEST(ServerRecords, KeepAliveSendsEachClientItsNextFragmentOrAnEmptyMessageAtMostTwiceASecond) {
  RecordsFixture f;
  kyServerClient& cl = f.Connect(4, 7004);
  f.Connect(9, 7009).state = SCS_ZOMBIE;
  ClientSide client(static_cast<uint16_t>(f.server->GetPortNumber()));
  f.Sent();

  // Moves the last empty message 600 ms into the past, beyond the 500 ms limit, so the test need
  // not wait for one to become due.
  cl.lastEmptyTime = Sys_Milliseconds() - 600;
  f.server->KeepAlive();
  std::vector<kyPipePacket> sent = f.Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].to.port, 7004);
  kyBitMsg msg;
  ASSERT_TRUE(client.Deliver(sent[0], msg));
  msg.ReadByte();
  EXPECT_EQ(msg.ReadByte(), 0) << "an empty message";
  // The call before has just renewed the time of the last empty message, so this one finds nothing
  // due.
  f.server->KeepAlive();
  EXPECT_TRUE(f.Sent().empty()) << "inside 500 ms";

  // A message left half sent goes on one fragment a call, whatever the time.
  std::vector<uint8_t> big(3000, 0x5A);
  kyBitMsg bigMsg;
  bigMsg.InitRead(big.data(), static_cast<int>(big.size()));
  bigMsg.SetSize(static_cast<int>(big.size()));
  // 3000 bytes do not fit into one packet, so the first fragment goes out here and the rest stays
  // in the channel.
  cl.gameChannel.SendMessage(f.server->GetPort(), 0, bigMsg);
  f.Sent();
  ASSERT_TRUE(cl.gameChannel.HasUnsentFragments());
  f.server->KeepAlive();
  sent = f.Sent();
  ASSERT_EQ(sent.size(), 1u);
  // The size tells the fragment from an empty message, which would be far smaller. It is sent
  // although the 500 ms since the last empty message have not passed.
  EXPECT_GT(sent[0].bytes.size(), 1000u);

  f.server->Kill();
  // Discards whatever the shutdown itself sent, so that the last check concerns KeepAlive alone.
  f.Sent();
  f.server->KeepAlive();
  EXPECT_TRUE(f.Sent().empty());
}

TEST(ServerRecords, TheNetworkSystemReadsNeutralValuesForRecordsNotInUse) {
  RecordsFixture f;
  // The record times are set relative to this one reading, so a last packet at now - 250 has to be
  // reported as exactly 250.
  const int now = f.server->GetServerTime();
  kyServerClient& cl = f.Connect(5, 7005);
  cl.ping = 42;
  cl.prediction = 7;
  cl.lastPacketTime = now - 250;
  // One millisecond past 30 s, just enough for the client to count as idle.
  cl.lastInputTime = now - 30001;
  kyServerClient& bot = f.Connect(6, 7006);
  bot.isBot = true;
  bot.state = SCS_INGAME;
  f.server->GetClient(8).state = SCS_ZOMBIE;

  // Free and zombie records read the same: 99999 for the three times and -1 for the rate. A rate
  // of 0 therefore still means a record in use, as for the client that has sent nothing.
  struct Case {
    int n;
    int ping, prediction, sincePacket, outRate;
    bool inGame;
  } cases[] = {
      {4, 99999, 99999, 99999, -1, false},   // free
      {8, 99999, 99999, 99999, -1, false},   // zombie
      {5, 42, 7, 250, 0, false},             // connected, nothing sent yet
      {6, 0, 0, 0, 0, true},                 // bot, no fake ping
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(f.server->GetClientPing(c.n), c.ping);
    EXPECT_EQ(f.server->GetClientPrediction(c.n), c.prediction);
    EXPECT_EQ(f.server->GetClientTimeSinceLastPacket(c.n), c.sincePacket);
    EXPECT_EQ(f.server->GetClientOutgoingRate(c.n), c.outRate);
    EXPECT_EQ(f.server->IsClientInGame(c.n), c.inGame);
    EXPECT_EQ(f.server->GetClientIncomingPacketLoss(c.n), 0.0f);
  }
  // The client in record 5 and the bot in record 6 count; the zombie in record 8 does not.
  EXPECT_EQ(f.server->GetNumClients(), 2);
  EXPECT_EQ(f.server->GetNumIdleClients(), 1) << "the client without input for over 30 s";

  // Filled with 9 so that values left unwritten would be noticed.
  uint8_t ip[4] = {9, 9, 9, 9};
  uint16_t port = 9;
  f.server->GetClientAddress(5, ip, port);
  EXPECT_EQ(std::vector<int>(ip, ip + 4), (std::vector<int>{127, 0, 0, 1}));
  EXPECT_EQ(port, 7005);
  // For a free record the outputs are set to zero, so the address read just before does not linger
  // in them.
  f.server->GetClientAddress(4, ip, port);
  EXPECT_EQ(std::vector<int>(ip, ip + 4), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(port, 0);

  // A bot's fake ping wanders around the setting and never reaches 0.
  bot_fakePing.SetInteger(50);
  // The value varies from call to call, so many calls are checked against the range 29 to 71,
  // which is 50 with 6 and 15 either way.
  for (int i = 0; i < 200; i++) {
    const int ping = f.server->GetClientPing(6);
    ASSERT_GE(ping, 50 - 6 - 15);
    ASSERT_LE(ping, 50 + 6 + 15);
  }
  // With a setting of 1 the same spread would reach down to -20, so this shows the lower limit of
  // 1 at work.
  bot_fakePing.SetInteger(1);
  for (int i = 0; i < 200; i++) {
    ASSERT_GE(f.server->GetClientPing(6), 1);
  }
  // A number outside the records is the caller's error, never a read past them.
  EXPECT_THROW(f.server->GetClient(33), kyException);
  // The range check covers negative numbers too, and it applies to the reading functions as well
  // as to GetClient.
  EXPECT_THROW(f.server->GetClientPrediction(-1), kyException);
  EXPECT_THROW(f.server->GetClientAddress(40, ip, port), kyException);
}
