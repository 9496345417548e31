// The body of the server's info replies read back by a client: the status headline keys, the
// players from the connected state on with their cleaned names and clan tags, the interested count;
// and a reader that stays inside a cut or hostile body.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corelib/data/BitMsg.h"
#include "tests/network/ServerFixture.h"
#include "zunet/NetService.h"
#include "zunet/ServerInfo.h"

extern kyCVar fs_game;

namespace {

kyCVar si_maxPlayers("si_maxPlayers", "12", CVF_INTEGER, "test copy");

kyRequest Info(const char* kind) {
  kyRequest r(kind);
  r.msg.WriteLong(1);
  r.msg.WriteLong(2);
  return r;
}

// The body of a reply, past its head (tags, protocol word, length).
std::vector<uint8_t> BodyOf(const std::vector<kyPipePacket>& replies) {
  if (replies.size() != 1) {
    return {};
  }
  kyReply r(replies[0]);
  r.msg.ReadLong();
  r.msg.ReadLong();
  r.msg.ReadLong();
  std::vector<uint8_t> body(r.msg.ReadLong());
  r.msg.ReadData(body.data(), static_cast<int>(body.size()));
  return body;
}

bool Read(const std::vector<uint8_t>& body, int size, int kind, zuServerInfo& out) {
  std::vector<uint8_t> copy(body.begin(), body.begin() + size);
  copy.resize(copy.size() + 1);
  kyBitMsg msg;
  msg.InitRead(copy.data(), size);
  msg.SetSize(size);
  msg.BeginReading();
  return ReadServerInfo(msg, kind, out);
}

// The fixture's server stands in for the global one, which the body is written from.
struct ServerWithPlayers : kyServerFixture {
  ServerWithPlayers() : saved(asyncServer) {
    asyncServer = server.get();
    env.Use(fs_game);
    env.Use(si_maxPlayers);
    fs_game.SetString("mymod");
    session.serverInfo.Set("si_name", "Loop Arena");
    session.serverInfo.Set("si_map", "maps/test");
    session.serverInfo.Set("si_version", "zekt 1.0");
    server->Spawn("test");
    Player(2, SCS_CONNECTED, "Ann", "", 40);
    Player(5, SCS_INGAME, "^1Bo^2^3b", "TAG", 75);
    session.userInfo[5].Set("ui_clanTagPosition", "1");
    Player(7, SCS_ZOMBIE, "Gone", "", 0);
    Player(9, SCS_PUREWAIT, "Waiting", "", 0);
    server->GetClient(5).isBot = true;
  }
  ~ServerWithPlayers() { asyncServer = saved; }
  void Player(int n, serverClientState_t state, const char* name, const char* clan, int ping) {
    kyServerClient& c = server->GetClient(n);
    c.state = state;
    c.ping = ping;
    session.userInfo[n].Set("ui_name", name);
    session.userInfo[n].Set("ui_clanTag", clan);
  }
  kyAsyncServer* saved;
};

}  // namespace

TEST(ServerInfo, StatusBodyCarriesTheHeadlineKeysAndCounts) {
  ServerWithPlayers f;
  ASSERT_TRUE(f.server->IsActive());
  const std::vector<uint8_t> body = BodyOf(f.Send(Info("getStatus"), kyLoopback(4000)));
  ASSERT_FALSE(body.empty());
  zuServerInfo info;
  ASSERT_TRUE(Read(body, static_cast<int>(body.size()), zuNetSessionManager::SERVERINFO_STATUS, info));
  EXPECT_STREQ(info.info.GetString("si_name"), "Loop Arena");
  EXPECT_STREQ(info.info.GetString("si_maxPlayers"), "12");
  EXPECT_STREQ(info.info.GetString("si_pure"), f.server->IsPure() ? "1" : "0");
  EXPECT_STREQ(info.info.GetString("si_map"), "maps/test");
  EXPECT_STREQ(info.info.GetString("fs_game"), "mymod");
  EXPECT_STREQ(info.info.GetString("si_version"), "zekt 1.0");
  EXPECT_EQ(info.numClients, 2);
  EXPECT_EQ(info.numBots, 1);
  EXPECT_FALSE(info.ranked);
}

TEST(ServerInfo, InfoBodyListsConnectedPlayersWithCleanNamesAndEndsItsList) {
  ServerWithPlayers f;
  // Two interested addresses: the count rides at the end of every body.
  f.Send(kyRequest("interested"), kyLoopback(4100, 3));
  f.Send(kyRequest("interested"), kyLoopback(4100, 4));
  for (const char* request : {"getInfo", "getInfoEx"}) {
    SCOPED_TRACE(request);
    const std::vector<uint8_t> body = BodyOf(f.Send(Info(request), kyLoopback(4000, request[7] ? 9 : 8)));
    ASSERT_FALSE(body.empty());
    zuServerInfo info;
    ASSERT_TRUE(Read(body, static_cast<int>(body.size()), zuNetSessionManager::SERVERINFO_INFO, info));
    EXPECT_STREQ(info.info.GetString("si_name"), "Loop Arena");
    ASSERT_EQ(info.players.Num(), 2);
    EXPECT_EQ(info.players[0].slot, 2);
    EXPECT_STREQ(info.players[0].name, "Ann");
    EXPECT_EQ(info.players[0].ping, 40);
    EXPECT_FALSE(info.players[0].isBot);
    EXPECT_STREQ(info.players[0].clanTag, "");
    EXPECT_EQ(info.players[1].slot, 5);
    EXPECT_STREQ(info.players[1].name, "^1Bo^3b");  // a run of colour codes keeps its last
    EXPECT_STREQ(info.players[1].clanTag, "^0TAG^0");
    EXPECT_EQ(info.players[1].clanTagPosition, 1);
    EXPECT_TRUE(info.players[1].isBot);
    EXPECT_EQ(info.interested, 2);
  }
}

TEST(ServerInfo, ReaderStaysInsideCutAndHostileBodies) {
  ServerWithPlayers f;
  const std::vector<uint8_t> body = BodyOf(f.Send(Info("getInfo"), kyLoopback(4000)));
  ASSERT_FALSE(body.empty());
  for (int size = 0; size < static_cast<int>(body.size()); size++) {
    zuServerInfo info;
    EXPECT_FALSE(Read(body, size, zuNetSessionManager::SERVERINFO_INFO, info)) << size;
  }
  // An endless run of player entries: at most 32 are kept, and the reader ends with the body.
  std::vector<uint8_t> hostile(4096);
  kyBitMsg msg;
  msg.Init(hostile.data(), static_cast<int>(hostile.size()));
  msg.WriteDeltaDict(kyDict(), nullptr);
  while (msg.GetRemainingSpace() > 8) {
    msg.WriteByte(1);
    msg.WriteShort(5);
    msg.WriteString("x");
    msg.WriteByte(0);
    msg.WriteString("");
    msg.WriteByte(0);
  }
  zuServerInfo info;
  EXPECT_FALSE(Read(hostile, msg.GetSize(), zuNetSessionManager::SERVERINFO_INFO, info));
  EXPECT_LE(info.players.Num(), 32);
}
