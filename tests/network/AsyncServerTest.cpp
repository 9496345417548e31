// The dedicated server's connectionless side: who gets answered before and after a spawn, the
// info replies and their per-address limiter, challenges and their validation, unknown sequenced
// packets, map starts and the game module's calls on the way.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "corelib/host/Common.h"
#include "tests/network/ServerFixture.h"

namespace {

kyRequest Challenge(int gameId, int voiceId, int repeater = 0) {
  kyRequest r("challenge");
  r.msg.WriteBits(gameId, 16);
  r.msg.WriteBits(voiceId, 16);
  r.msg.WriteBits(repeater, 1);
  return r;
}

kyRequest Info(const char* kind, int tag1 = 0x11223344, int tag2 = 0x55667788) {
  kyRequest r(kind);
  r.msg.WriteLong(tag1);
  r.msg.WriteLong(tag2);
  return r;
}

// The challenge value of a challengeResponse; -1 for any other reply.
int64_t ChallengeOf(const std::vector<kyPipePacket>& replies) {
  if (replies.size() != 1) {
    return -1;
  }
  kyReply r(replies[0]);
  return r.command == "challengeResponse" ? static_cast<uint32_t>(r.msg.ReadLong()) : -1;
}

std::string CommandOf(const std::vector<kyPipePacket>& replies) {
  return replies.size() == 1 ? kyReply(replies[0]).command : std::to_string(replies.size()) + " replies";
}

void Spawn(kyServerFixture& f) {
  f.server->Spawn("test");
  ASSERT_TRUE(f.server->IsActive()) << f.env.Take();
}

}  // namespace

TEST(AsyncServer, WhoIsAnsweredBeforeAndAfterTheSpawn) {
  kyServerFixture f;
  const netadr_t from = kyLoopback(5000);
  struct Case {
    int dedicated;
    bool spawned;
    kyRequest request;
    const char* reply;  // command word, or "0 replies"
  } cases[] = {
      {0, false, Challenge(1, 2), "0 replies"},
      {0, false, Info("getStatus"), "0 replies"},
      {0, false, kyRequest("rcon"), "0 replies"},
      {1, false, Challenge(1, 2), "connectFailed"},
      {1, false, kyRequest("connect"), "connectFailed"},
      {1, false, Info("getInfo"), "0 replies"},
      {1, false, Info("getStatus"), "0 replies"},
      {1, false, kyRequest("rcon"), "print"},
      {1, true, kyRequest("noSuchRequest"), "0 replies"},
      {1, true, kyRequest("connect"), "0 replies"},
      {1, true, kyRequest("interested"), "0 replies"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.reply);
    if (c.spawned && !f.server->IsActive()) {
      Spawn(f);
    }
    net_serverDedicated.SetInteger(c.dedicated);
    std::vector<kyPipePacket> replies = f.Send(c.request, from);
    EXPECT_EQ(CommandOf(replies), c.reply);
    if (CommandOf(replies) == "connectFailed") {
      EXPECT_EQ(kyReply(replies[0]).msg.ReadLong(), CONNECT_FAILED_NOT_SPAWNED);
    }
    if (CommandOf(replies) == "print") {
      kyReply r(replies[0]);
      EXPECT_EQ(r.msg.ReadLong(), SERVER_PRINT_MISC);
      EXPECT_EQ(r.String(), "No rcon available.\n");
    }
  }
  EXPECT_EQ(f.server->NumInterested(), 1);
}

TEST(AsyncServer, StatusReplyFramesItsBodyAndTheLimiterServesEachAddressOncePerSecond) {
  kyServerFixture f;
  f.session.serverInfo.Set("si_name", "loop");
  Spawn(f);
  const std::string printed = f.env.Take();
  EXPECT_NE(printed.find("Server spawned on port " + std::to_string(f.server->GetPortNumber()) + ".\n"),
            std::string::npos)
      << printed;

  std::vector<kyPipePacket> replies = f.Send(Info("getStatus", 7, -9), kyLoopback(6000));
  ASSERT_EQ(replies.size(), 1u);
  kyReply r(replies[0]);
  EXPECT_EQ(r.marker, -1);
  EXPECT_EQ(r.command, "statusResponse");
  EXPECT_EQ(r.msg.ReadLong(), 7);
  EXPECT_EQ(r.msg.ReadLong(), -9);
  EXPECT_EQ(static_cast<uint32_t>(r.msg.ReadLong()), 0x000C0013u);
  const int length = r.msg.ReadLong();
  EXPECT_EQ(length, r.msg.GetRemainingData());
  EXPECT_EQ(r.String(), "loop");

  // Same address from another port, and any kind of info request: inside the window.
  EXPECT_TRUE(f.Send(Info("getStatus"), kyLoopback(6001)).empty());
  EXPECT_TRUE(f.Send(Info("getInfo"), kyLoopback(6000)).empty());
  // A request without its tags is not answered, and uses no window.
  EXPECT_TRUE(f.Send(kyRequest("getInfo"), kyLoopback(6002, 2)).empty());
  EXPECT_EQ(CommandOf(f.Send(Info("getInfoEx"), kyLoopback(6002, 2))), "infoExResponse");

  // 512 entries: the 513th address takes the entry of the one served longest ago (127.0.0.1),
  // which is then served again while the others stay inside their window.
  for (int i = 3; i < 514; i++) {
    netadr_t a = kyLoopback(1, static_cast<uint8_t>(i & 0xFF));
    a.ip[2] = static_cast<uint8_t>(i >> 8);
    ASSERT_EQ(CommandOf(f.Send(Info("getInfo"), a)), "infoResponse") << i;
  }
  EXPECT_EQ(CommandOf(f.Send(Info("getInfo"), kyLoopback(6000))), "infoResponse");
  EXPECT_TRUE(f.Send(Info("getInfo"), kyLoopback(6002, 3)).empty());
}

TEST(AsyncServer, ChallengesRefuseClashingIdentifiersAndRepeatTheirValue) {
  kyServerFixture f;
  Spawn(f);
  const netadr_t a = kyLoopback(7000);
  const int64_t first = ChallengeOf(f.Send(Challenge(10, 20), a));
  ASSERT_GE(first, 0);
  f.env.Take();
  // The same identifiers from the same machine, even from another port, get the same value.
  EXPECT_EQ(ChallengeOf(f.Send(Challenge(10, 20), kyLoopback(7001))), first);
  char expected[64];
  std::snprintf(expected, sizeof(expected), "sending challenge 0x%x to ", static_cast<unsigned>(first));
  EXPECT_NE(f.env.Take().find(expected), std::string::npos);

  kyServerClient& client = f.server->GetClient(3);
  client.state = SCS_CONNECTED;
  client.gameChannelId = 30;
  client.voiceChannelId = 31;
  client.gameChannel.Setup(kyLoopback(7100, 9), 30);
  struct Case {
    kyRequest request;
    uint8_t machine;
    const char* reply;
  } cases[] = {
      {Challenge(5, 5), 1, "badChallenge"},
      {Challenge(10, 21), 1, "badChallenge"},  // another record holds 10
      {Challenge(21, 10), 1, "badChallenge"},
      {Challenge(20, 22), 1, "badChallenge"},
      {Challenge(10, 21), 2, "challengeResponse"},  // another machine
      {Challenge(30, 40), 9, "badChallenge"},       // the client's game identifier
      {Challenge(41, 30), 9, "challengeResponse"},  // its game identifier as a voice one is free
      {Challenge(40, 31), 9, "badChallenge"},
      {Challenge(31, 40), 9, "badChallenge"},      // as a game identifier it is its voice one
      {Challenge(50, 51, 1), 1, "connectFailed"},  // repeaters are never admitted
      {kyRequest("challenge"), 1, "0 replies"},    // no identifiers
  };
  for (Case& c : cases) {
    std::vector<kyPipePacket> replies = f.Send(c.request, kyLoopback(7000, c.machine));
    EXPECT_EQ(CommandOf(replies), c.reply) << c.request.Bytes().size();
    if (CommandOf(replies) == "badChallenge") {
      kyReply r(replies[0]);
      EXPECT_EQ(r.msg.GetRemainingData(), 4);
    }
    if (CommandOf(replies) == "connectFailed") {
      EXPECT_EQ(kyReply(replies[0]).msg.ReadLong(), CONNECT_FAILED_REPEATER);
    }
  }
}

TEST(AsyncServer, ChallengeValuesAreUnpredictableAndAFullTableOverwritesItsOldest) {
  kyServerFixture f;
  Spawn(f);
  // The server time stands still here: values made of it and a seeded generator would repeat
  // or follow one another.
  std::set<int64_t> values;
  uint32_t orBits = 0, andBits = ~0u;
  for (int i = 0; i < MAX_CHALLENGES; i++) {
    netadr_t a = kyLoopback(8000, static_cast<uint8_t>(i & 0xFF));
    a.ip[2] = static_cast<uint8_t>(i >> 8);
    const int64_t v = ChallengeOf(f.Send(Challenge(1, 2), a));
    ASSERT_GE(v, 0);
    values.insert(v);
    orBits |= static_cast<uint32_t>(v);
    andBits &= static_cast<uint32_t>(v);
  }
  EXPECT_EQ(values.size(), static_cast<size_t>(MAX_CHALLENGES));
  EXPECT_EQ(orBits, ~0u);
  EXPECT_EQ(andBits, 0u);

  const uint32_t secondValue = f.server->GetChallenge(1).challenge;
  netadr_t newcomer = kyLoopback(8000, 7);
  newcomer.ip[1] = 1;
  ASSERT_GE(ChallengeOf(f.Send(Challenge(1, 2), newcomer)), 0);
  EXPECT_EQ(f.server->GetChallenge(0).address.ip[1], 1) << "the oldest record went to the newcomer";
  EXPECT_EQ(f.server->GetChallenge(1).challenge, secondValue);
}

TEST(AsyncServer, ValidateChallengeAnswersBadValuesAndGuardsAgainstFastReconnects) {
  kyServerFixture f;
  Spawn(f);
  const netadr_t a = kyLoopback(9000);
  const int64_t value = ChallengeOf(f.Send(Challenge(10, 20), a));
  ASSERT_GE(value, 0);

  f.pipe.sent.clear();
  EXPECT_EQ(f.server->ValidateChallenge(a, static_cast<uint32_t>(value), 10), 0);
  EXPECT_TRUE(f.pipe.sent.empty());
  // Another port of the machine holds no challenge; a wrong value gets the bad-challenge print.
  for (const netadr_t& from : {kyLoopback(9001), a}) {
    const uint32_t tried = from.port == 9001 ? static_cast<uint32_t>(value) : static_cast<uint32_t>(value) ^ 1u;
    EXPECT_EQ(f.server->ValidateChallenge(from, tried, 10), -1);
    ASSERT_EQ(f.pipe.sent.size(), 1u);
    kyReply r(f.pipe.sent.front());
    f.pipe.sent.clear();
    EXPECT_EQ(r.command, "print");
    EXPECT_EQ(r.msg.ReadLong(), SERVER_PRINT_BADCHALLENGE);
    EXPECT_EQ(r.String(), "Bad challenge.\n");
  }

  // A record in use from that machine, connected just now, with the same game identifier or the
  // same port: rejected without a reply.
  kyServerClient& client = f.server->GetClient(0);
  client.state = SCS_CONNECTED;
  client.connectTime = f.server->GetServerTime();
  struct Case {
    int recordId;
    uint16_t recordPort;
  } cases[] = {{10, 9500}, {99, 9000}};
  for (const Case& c : cases) {
    client.gameChannelId = c.recordId;
    client.gameChannel.Setup(kyLoopback(c.recordPort), c.recordId);
    f.env.Take();
    EXPECT_EQ(f.server->ValidateChallenge(a, static_cast<uint32_t>(value), 10), -1);
    EXPECT_TRUE(f.pipe.sent.empty());
    const std::string printed = f.env.Take();
    EXPECT_NE(printed.find(":9000: reconnect rejected : too soon\n"), std::string::npos) << printed;
  }
  // Another identifier on another port is someone else: the challenge holds.
  client.gameChannelId = 99;
  client.gameChannel.Setup(kyLoopback(9500), 99);
  EXPECT_EQ(f.server->ValidateChallenge(a, static_cast<uint32_t>(value), 10), 0);
}

TEST(AsyncServer, UnknownSequencedPacketsAreToldToDisconnect) {
  kyServerFixture f;
  Spawn(f);
  std::vector<uint8_t> packet = {0x34, 0x12, 1, 0, 0, 0, 9, 9};
  EXPECT_EQ(CommandOf(f.Send(packet, kyLoopback(9100))), "disconnect");
  packet.resize(5);  // fewer than 4 bytes after the identifier
  EXPECT_TRUE(f.Send(packet, kyLoopback(9100)).empty());
}

TEST(AsyncServer, MapStartsCallTheGameModuleAndGameInitIdsSkip254And255) {
  kyServerFixture f;
  f.server->Spawn("first");
  ASSERT_TRUE(f.server->IsActive());
  std::vector<std::string> expected = {"session.Stop", "ResolveMapStart first", "MapStart 32 true"};
  for (int i = 0; i < 32; i++) {
    expected.push_back("UserInfoChanged " + std::to_string(i));
  }
  expected.push_back("session.ExecuteMapChange maps/first 0 111");
  EXPECT_EQ(f.trace.calls, expected);
  EXPECT_EQ(f.server->GetLocalClientNum(), 32);
  EXPECT_NE(f.server->GetGameChannelId(), f.server->GetVoiceChannelId());
  EXPECT_EQ(f.server->GetGameInitId(), 1);

  std::vector<int> ids;
  for (int i = 0; i < 254; i++) {
    f.server->ChangeMap("next");
    ids.push_back(f.server->GetGameInitId());
  }
  for (int i = 0; i < 252; i++) {
    ASSERT_EQ(ids[i], i + 2) << i;
  }
  EXPECT_EQ(ids[252], 0);
  EXPECT_EQ(ids[253], 1);

  f.env.Take();
  f.trace.calls.clear();
  f.game.mapStartAnswer = 0;
  f.server->ChangeMap("refused");
  EXPECT_NE(f.env.Take().find("User Map Changed Denied 'no such map'\n"), std::string::npos);
  EXPECT_EQ(f.trace.calls, std::vector<std::string>{"ResolveMapStart refused"});
  EXPECT_TRUE(f.server->IsActive());

  f.server->Kill();
  EXPECT_FALSE(f.server->IsActive());
  bool raised = false;
  try {
    f.server->Spawn("refused");
  } catch (const kyException& e) {
    raised = std::string(e.GetError()).find("User Map Start Denied 'no such map'") != std::string::npos;
  }
  EXPECT_TRUE(raised);
  EXPECT_FALSE(f.server->IsActive());
}
