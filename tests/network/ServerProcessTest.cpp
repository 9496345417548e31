// A dedicated server run as its own zekt process on 127.0.0.1: what it answers before and after
// "spawnServer", talked to directly and through the UDP fault proxy, and a campaign of malformed
// datagrams after which it still answers, has printed no error and has not grown.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/NetRig.h"

namespace {

// The reply that comes within the time, skipping any the filter rejects; empty when none.
std::vector<uint8_t> AwaitReply(kyUdpPeer& peer, const std::string& command, int timeoutMs = 3000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::vector<uint8_t> reply;
  while (std::chrono::steady_clock::now() < end) {
    const int left =
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
    if (peer.Receive(reply, left > 0 ? left : 0) && ReplyCommand(reply) == command) {
      return reply;
    }
  }
  return {};
}

std::vector<uint8_t> Status(uint32_t tag1 = 0xA1B2C3D4, uint32_t tag2 = 0x01020304) {
  return kyRequestBytes("getStatus").Long(tag1).Long(tag2).bytes;
}

std::vector<uint8_t> Challenge(uint16_t gameId, uint16_t voiceId) {
  return kyRequestBytes("challenge").Short(gameId).Short(voiceId).Byte(0).bytes;
}

// The status reply names the request's tags, the protocol word and the length of what follows.
void ExpectStatusReply(const std::vector<uint8_t>& reply, uint32_t tag1, uint32_t tag2) {
  ASSERT_EQ(ReplyCommand(reply), "statusResponse");
  const size_t at = 2 + std::string("statusResponse").size() + 1;
  EXPECT_EQ(LongAt(reply, at), tag1);
  EXPECT_EQ(LongAt(reply, at + 4), tag2);
  EXPECT_EQ(LongAt(reply, at + 8), 0x000C0013u);
  EXPECT_EQ(LongAt(reply, at + 12), reply.size() - (at + 16));
}

}  // namespace

TEST(ServerProcess, AnswersChallengesOnlyOnceSpawnedDirectlyAndThroughTheFaultProxy) {
  const std::string base = SamplePackBase();
  const int port = FreeUdpPort();
  auto server = StartDedicatedServer(base, port);
  ASSERT_TRUE(server->WaitFor("Opening IP socket: 127.0.0.1:" + std::to_string(port) + "\n")) << server->output;
  ASSERT_TRUE(server->WaitFor("Async thread started")) << server->output;

  kyUdpPeer peer;
  peer.Send(port, Status());
  peer.Send(port, kyRequestBytes("getInfo").Long(1).Long(2).bytes);
  peer.Send(port, Challenge(3, 4));
  std::vector<uint8_t> reply = AwaitReply(peer, "connectFailed");
  ASSERT_FALSE(reply.empty()) << server->output;
  EXPECT_EQ(LongAt(reply, 2 + 14), 5u);
  EXPECT_FALSE(peer.Receive(reply, 300)) << "the info requests are not answered before the spawn";

  server->Send("spawnServer test\n");
  ASSERT_TRUE(server->WaitFor("Server spawned on port " + std::to_string(port) + ".\n")) << server->output;
  ASSERT_TRUE(server->WaitFor("samplegame: map loaded\n")) << server->output;
  peer.Send(port, Status(7, 9));
  reply = AwaitReply(peer, "statusResponse");
  ExpectStatusReply(reply, 7, 9);
  // Another port of the same address inside the second.
  kyUdpPeer other;
  other.Send(port, Status());
  EXPECT_FALSE(other.Receive(reply, 300));

  // Through the proxy, with loss, duplicates and held-back datagrams both ways: every challenge
  // reply carries the one value of this sender's identifiers.
  const int proxyPort = FreeUdpPort();
  auto proxy = StartUdpFault(proxyPort, port,
                             {"--seed", "7", "--loss", "20,20", "--dup", "30,30", "--reorder", "30,30", "--delay", "40"});
  ASSERT_TRUE(proxy->WaitFor("udpfault: listening on 127.0.0.1:" + std::to_string(proxyPort))) << proxy->output;
  std::set<uint32_t> values;
  int replies = 0;
  for (int i = 0; i < 60; i++) {
    peer.Send(proxyPort, Challenge(11, 22));
    std::vector<uint8_t> r;
    while (peer.Receive(r, i == 59 ? 500 : 20)) {
      if (ReplyCommand(r) == "challengeResponse") {
        values.insert(LongAt(r, 2 + 18));
        replies++;
      }
    }
  }
  EXPECT_GT(replies, 10);
  EXPECT_EQ(values.size(), 1u);
  proxy->Signal(SIGTERM);
  EXPECT_EQ(proxy->Wait(), 0);
  EXPECT_NE(proxy->output.find("udpfault: to server forwarded"), std::string::npos) << proxy->output;
  EXPECT_EQ(proxy->output.find(" lost 0 "), std::string::npos) << proxy->output;
  EXPECT_EQ(proxy->output.find(" duplicated 0 "), std::string::npos) << proxy->output;
  EXPECT_EQ(proxy->output.find(" reordered 0 "), std::string::npos) << proxy->output;

  server->Signal(SIGTERM);
  EXPECT_EQ(server->Wait(), 0) << server->output;
  EXPECT_EQ(server->output.find("ERROR:"), std::string::npos) << server->output;
}

// The sample game starts only a map whose file it holds, and never one outside its maps folder.
TEST(ServerProcess, SpawnServerRefusesAMapTheGameDoesNotHold) {
  const std::string base = SamplePackBase();
  for (const std::string name : {"nosuchmap", "../maps/test"}) {
    SCOPED_TRACE(name);
    auto server = StartDedicatedServer(base, FreeUdpPort(), {"+spawnServer", name});
    EXPECT_TRUE(server->WaitFor("User Map Start Denied 'the sample game has no map \"" + name + "\"'", 20000))
        << server->output;
    EXPECT_EQ(server->output.find("samplegame: map loaded"), std::string::npos) << server->output;
    server->Signal(SIGTERM);
    server->Wait();
  }
}

TEST(ServerProcess, MalformedDatagramsNeverStopTheServer) {
  const std::string base = SamplePackBase();
  const int port = FreeUdpPort();
  auto server = StartDedicatedServer(base, port, {"+spawnServer", "test"});
  ASSERT_TRUE(server->WaitFor("samplegame: map loaded\n")) << server->output;
  kyUdpPeer peer;
  peer.Send(port, Status());
  ASSERT_FALSE(AwaitReply(peer, "statusResponse").empty()) << server->output;
  const long residentBefore = ResidentKB(server->pid);
  ASSERT_GT(residentBefore, 0);

  const std::vector<std::vector<uint8_t>> requests = {
      Status(),
      kyRequestBytes("getInfo").Long(1).Long(2).bytes,
      kyRequestBytes("getInfoEx").Long(1).Long(2).bytes,
      Challenge(5, 6),
      kyRequestBytes("challenge").Short(5).Short(6).Byte(1).bytes,
      kyRequestBytes("connect").Long(0x000C0013).Long(9).Short(5).bytes,
      kyRequestBytes("rcon").bytes,
      kyRequestBytes("pureClient").Long(9).Short(5).Long(0).bytes,
      kyRequestBytes("downloadRequest").Long(9).Short(5).Long(1).Long(0).bytes,
      kyRequestBytes("interested").bytes,
      kyRequestBytes("upd").bytes,
  };
  std::mt19937 rng(12345);
  auto send = [&](int to, const std::vector<uint8_t>& bytes) {
    peer.Send(to, bytes);
    peer.Drain();
  };
  auto campaign = [&](int to) {
    for (const std::vector<uint8_t>& r : requests) {
      for (size_t cut = 0; cut < r.size(); cut++) {
        send(to, std::vector<uint8_t>(r.begin(), r.begin() + cut));
      }
      for (int k = 0; k < 40; k++) {
        std::vector<uint8_t> flipped = r;
        flipped[rng() % flipped.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
        send(to, flipped);
      }
      std::vector<uint8_t> unterminated = r;
      unterminated.resize(2);
      unterminated.insert(unterminated.end(), 3000, 'A');  // a command word that never ends
      send(to, unterminated);
    }
    for (int k = 0; k < 300; k++) {
      std::vector<uint8_t> junk(1 + rng() % 200);
      for (uint8_t& b : junk) {
        b = static_cast<uint8_t>(rng());
      }
      send(to, junk);
      // Sequenced-looking: an identifier no record holds, then a sequence and a body.
      std::vector<uint8_t> sequenced = {static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng() & 0x7F), 1, 0, 0, 0};
      sequenced.insert(sequenced.end(), junk.begin(), junk.end());
      send(to, sequenced);
    }
    for (size_t size : {32769u, 40000u, 65000u}) {
      std::vector<uint8_t> huge = Status();
      huge.resize(size, 0x5A);
      send(to, huge);
    }
  };
  campaign(port);
  const int proxyPort = FreeUdpPort();
  auto proxy = StartUdpFault(proxyPort, port, {"--seed", "3", "--truncate", "50,0", "--flip", "50,0", "--junk", "20,0"});
  ASSERT_TRUE(proxy->WaitFor("udpfault: listening on")) << proxy->output;
  campaign(proxyPort);
  proxy->Signal(SIGTERM);
  EXPECT_EQ(proxy->Wait(), 0);
  const std::string toServer = proxy->output.substr(proxy->output.find("to server"));
  EXPECT_EQ(toServer.substr(0, toServer.find('\n')).find(" truncated 0 "), std::string::npos) << proxy->output;

  // Past the info window of the campaign's own status requests.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  peer.Drain();
  peer.Send(port, Status(1, 2));
  ExpectStatusReply(AwaitReply(peer, "statusResponse"), 1, 2);
  // The server's tables are fixed in size: the campaign may not make it grow by more than its
  // buffers' worth.
  EXPECT_LT(ResidentKB(server->pid), residentBefore + 32 * 1024);
  server->Signal(SIGTERM);
  EXPECT_EQ(server->Wait(), 0);
  EXPECT_EQ(server->output.find("ERROR:"), std::string::npos) << server->output;
}
