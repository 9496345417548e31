// A client zekt that joins a dedicated zekt on 127.0.0.1, loads its map and plays the sample
// game, and the ways its connection ends; a hand-written server for the refusals a real one does
// not give.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/support/NetRig.h"

namespace {

std::string Target(int port) { return "127.0.0.1:" + std::to_string(port); }
std::string Shown(int port) { return "localhost:" + std::to_string(port); }

// Ends each process in turn and reads its output to the end.
void StopInOrder(std::initializer_list<ZektProcess*> processes) {
  for (ZektProcess* p : processes) {
    p->Signal(SIGTERM);
    p->Wait();
  }
}

void ExpectNoError(const ZektProcess& process) {
  EXPECT_EQ(process.output.find("ERROR:"), std::string::npos) << process.output;
}

// A dedicated server on a free port with the map loaded, and a client of it in game.
struct kyPlayingPair {
  kyPlayingPair(const std::vector<std::string>& serverArgs, const std::vector<std::string>& clientArgs)
      : base(SamplePackBase()), port(FreeUdpPort()) {
    std::vector<std::string> args = serverArgs;
    args.insert(args.end(), {"+spawnServer", "test"});
    server = StartDedicatedServer(base, port, args);
    EXPECT_TRUE(server->WaitFor("samplegame: map loaded\n")) << server->output;
    client = StartClient(base, Target(port), clientArgs);
    inGame = client->WaitFor("received first snapshot, gameInitId = ", 30000);
    EXPECT_TRUE(inGame) << client->output << "\n--- server ---\n" << server->output;
  }
  std::string base;
  int port;
  std::unique_ptr<ZektProcess> server;
  std::unique_ptr<ZektProcess> client;
  bool inGame = false;
};

}  // namespace

TEST(ClientPlay, JoinsLoadsTheMapAndWalksInStepWithTheServer) {
  kyPlayingPair pair({"+set", "net_serverZombieTimeout", "1"}, {"+set", "sg_walk", "1"});
  ASSERT_TRUE(pair.inGame);
  ZektProcess& server = *pair.server;
  ZektProcess& client = *pair.client;
  ExpectInOrder(client.output, {"received connect response from " + Shown(pair.port) + "\n",
                                "samplegame: begin loading maps/test.world\n", "samplegame: map loaded\n",
                                "received first snapshot, gameInitId = "});

  // Walking: both sides see the position grow; the client marks its own player.
  const long server1 = PlayerPosition(server, 0);
  const long client1 = PlayerPosition(client, 0);
  usleep(400 * 1000);
  EXPECT_GT(PlayerPosition(server, 0), server1);
  EXPECT_GT(PlayerPosition(client, 0), client1);
  EXPECT_NE(client.output.find(" (local)\n", client.output.rfind("samplegame: player 0 at ")), std::string::npos);

  // Stopped: the last snapshot holds the server's final position.
  client.Send("sg_walk 0\n");
  usleep(1000 * 1000);
  const long stopped = PlayerPosition(server, 0);
  EXPECT_GT(stopped, 0);
  EXPECT_EQ(PlayerPosition(client, 0), stopped);
  EXPECT_EQ(PlayerPosition(server, 0), stopped);

  // Reconnecting from the same address takes the same record; the game hears the player leave
  // once and begin again.
  const size_t beforeReconnect = client.output.size();
  client.Send("reconnect\n");
  ASSERT_TRUE(client.WaitFor("received first snapshot, gameInitId = ", 30000, beforeReconnect)) << client.output;
  ASSERT_TRUE(server.WaitFor("samplegame: client 0 left\n", 10000)) << server.output;
  ASSERT_TRUE(server.WaitFor("samplegame: client 0 begins\n", 10000, server.output.find("samplegame: client 0 left\n")))
      << server.output;
  EXPECT_EQ(server.output.find("samplegame: no command of player"), std::string::npos) << server.output;

  // Leaving: the server hears why, the game module hears the player leave, and the zombie record
  // is freed after its time-out.
  const size_t beforeLeave = server.output.size();
  client.Send("disconnect\n");
  ASSERT_TRUE(server.WaitFor("samplegame: client 0 slot freed\n", 10000, beforeLeave)) << server.output;
  const std::string leave = server.output.substr(beforeLeave);
  ExpectInOrder(leave, {"client 0 ###engine/disconnect/disconnected###\n", "samplegame: client 0 left\n",
                        "samplegame: client 0 slot freed\n"});
  EXPECT_EQ(leave.find("samplegame: client 0 left\n", leave.find("samplegame: client 0 left\n") + 1),
            std::string::npos);
  // Twice in all: once for the reconnect, once for the leave.
  const std::string& all = server.output;
  size_t lefts = 0;
  for (size_t at = all.find("samplegame: client 0 left\n"); at != std::string::npos;
       at = all.find("samplegame: client 0 left\n", at + 1)) {
    lefts++;
  }
  EXPECT_EQ(lefts, 2u) << all;

  client.Signal(SIGTERM);
  client.Wait();
  server.Signal(SIGTERM);
  EXPECT_EQ(server.Wait(), 0) << server.output;
  ExpectNoError(server);
  ExpectNoError(client);
}

TEST(ClientPlay, AStoppedClientIsDroppedAfterTheClientTimeout) {
  kyPlayingPair pair({"+set", "net_serverClientTimeout", "2"}, {});
  ASSERT_TRUE(pair.inGame);
  pair.client->Signal(SIGSTOP);
  EXPECT_TRUE(pair.server->WaitFor("client 0 ###engine/disconnect/timedout###\n", 8000)) << pair.server->output;
  // Resumed, the client reads the reason on its old channel and leaves.
  pair.client->Signal(SIGCONT);
  EXPECT_TRUE(pair.client->WaitFor("samplegame: message 0 ###engine/disconnect/timedout###\n", 8000))
      << pair.client->output;
  pair.client->Signal(SIGTERM);
  pair.client->Wait();
  pair.server->Signal(SIGTERM);
  pair.server->Wait();
  ExpectNoError(*pair.server);
}

TEST(ClientPlay, AServerShutdownReachesItsClients) {
  kyPlayingPair pair({}, {});
  ASSERT_TRUE(pair.inGame);
  pair.server->Signal(SIGTERM);
  EXPECT_EQ(pair.server->Wait(), 0) << pair.server->output;
  EXPECT_TRUE(pair.client->WaitFor("samplegame: message 0 ###engine/disconnect/shutdown###\n", 8000))
      << pair.client->output;
  pair.client->Signal(SIGTERM);
  pair.client->Wait();
  ExpectNoError(*pair.client);
}

TEST(ClientPlay, ASilentServerLosesTheClientAfterTheServerTimeout) {
  kyPlayingPair pair({}, {"+set", "net_clientServerTimeout", "2"});
  ASSERT_TRUE(pair.inGame);
  pair.server->Signal(SIGSTOP);
  EXPECT_TRUE(pair.client->WaitFor("samplegame: message 0 ###game/errors/lostconnection###\n", 8000))
      << pair.client->output;
  pair.server->Signal(SIGCONT);
  pair.client->Signal(SIGTERM);
  pair.client->Wait();
  pair.server->Signal(SIGTERM);
  pair.server->Wait();
  ExpectNoError(*pair.client);
}

// A server that answers each status query with a refusal: the refusals a server may lift keep the
// client asking once a second; the others end its attempt.
TEST(ClientPlay, ConnectFailedReasonsShowTheirMessageAndRetryOrStop) {
  const int fakePort = FreeUdpPort();
  kyUdpPeer server(fakePort);
  ASSERT_TRUE(server.IsBound());
  const std::string base = SamplePackBase();
  auto client = StartClient(base, Target(fakePort));

  struct Case {
    uint32_t code;
    std::string shown;
    bool retries;
  };
  const Case cases[] = {
      {3, "samplegame: message 5 ###game/errors/serverspawning###\n", true},
      {4, "samplegame: message 5 ###game/errors/serverfull###\n", true},
      {6, "samplegame: message 5 ###game/errors/serverbadsetup###\n", true},
      {12, "samplegame: message 4 ###game/errors/needpass###\n", true},
      {11, "samplegame: message 0 ###game/errors/serverwrongversion###\n", false},
  };
  std::vector<uint8_t> request;
  ASSERT_TRUE(server.Receive(request, 20000)) << client->output;
  for (const Case& c : cases) {
    ASSERT_EQ(ReplyCommand(request), "getStatus") << c.code;
    server.ReplyToLast(kyRequestBytes("connectFailed").Long(c.code).bytes);
    EXPECT_TRUE(client->WaitFor(c.shown, 5000)) << c.code << "\n" << client->output;
    request.clear();
    EXPECT_EQ(server.Receive(request, 2500), c.retries) << c.code;
  }
  client->Signal(SIGTERM);
  client->Wait();
  ExpectNoError(*client);
}

// Through a proxy that loses, duplicates and reorders a quarter of the datagrams each way, the
// client still joins; each side's numbered reliable stream arrives whole and in order, the
// client measures about the loss, and the two positions agree once the walk stops.
TEST(ClientPlay, ALossyNetworkCarriesTheGameAndItsReliableStreamsWhole) {
  const std::string base = SamplePackBase();
  const int port = FreeUdpPort();
  auto server = StartDedicatedServer(base, port, {"+set", "sg_reliableStream", "1", "+spawnServer", "test"});
  ASSERT_TRUE(server->WaitFor("samplegame: map loaded\n")) << server->output;
  const int proxyPort = FreeUdpPort();
  auto proxy = StartUdpFault(proxyPort, port,
                             {"--seed", "11", "--loss", "25,25", "--dup", "25,25", "--reorder", "10,10", "--delay", "40"});
  ASSERT_TRUE(proxy->WaitFor("udpfault: listening on")) << proxy->output;
  auto client = StartClient(base, Target(proxyPort), {"+set", "sg_walk", "1", "+set", "sg_reliableStream", "1"});
  ASSERT_TRUE(client->WaitFor("received first snapshot, gameInitId = ", 30000)) << client->output;
  usleep(5000 * 1000);

  client->Send("sg_walk 0\n");
  // The stop reaches the server, and its last position the client, through the losses; how soon
  // depends on the machine's load, so the pair is asked until the server has stopped and the
  // client agrees, or a minute has passed.
  long stopped = -1, seen = -2;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  do {
    usleep(500 * 1000);
    const long before = PlayerPosition(*server, 0);
    seen = PlayerPosition(*client, 0);
    stopped = PlayerPosition(*server, 0);
    if (stopped == before && seen == stopped) break;
  } while (std::chrono::steady_clock::now() < deadline);
  EXPECT_GT(stopped, 0);
  EXPECT_EQ(seen, stopped);

  for (ZektProcess* p : {server.get(), client.get()}) {
    const size_t from = p->output.size();
    p->Send("sampleGameStats\n");
    ASSERT_TRUE(p->WaitFor(" out of order\n", 30000, from)) << p->output;
    const size_t line = p->output.find("samplegame: stream 0: ", from);
    ASSERT_NE(line, std::string::npos) << p->output;
    const int received = std::atoi(p->output.c_str() + line + std::string("samplegame: stream 0: ").size());
    EXPECT_GT(received, 50) << p->output.substr(line, 80);
    EXPECT_NE(p->output.find(" received, 0 out of order\n", line), std::string::npos) << p->output.substr(line, 80);
    EXPECT_EQ(p->output.find("samplegame: stream message "), std::string::npos);
  }
  // The client's figure follows the last few seconds' packets, a few hundred: one reading strays
  // by chance, so the mean of five over ten seconds is taken.
  const std::string lossLine = "samplegame: incoming packet loss ";
  float loss = 0.0f;
  for (int reading = 0; reading < 5; reading++) {
    if (reading > 0) usleep(2000 * 1000);
    const size_t from = client->output.size();
    client->Send("sampleGameStats\n");
    ASSERT_TRUE(client->WaitFor(lossLine, 30000, from)) << client->output;
    loss += std::atof(client->output.c_str() + client->output.find(lossLine, from) + lossLine.size()) / 5.0f;
  }
  EXPECT_GE(loss, 15.0f);
  EXPECT_LE(loss, 35.0f);

  StopInOrder({client.get(), proxy.get(), server.get()});
  ExpectNoError(*server);
  ExpectNoError(*client);
}

// A proxy that moves to a new source port in game: the server's channel takes the new port and
// the game goes on.
TEST(ClientPlay, ATranslatedPortInGameIsTakenOver) {
  const std::string base = SamplePackBase();
  const int port = FreeUdpPort();
  auto server = StartDedicatedServer(base, port, {"+spawnServer", "test"});
  ASSERT_TRUE(server->WaitFor("samplegame: map loaded\n")) << server->output;
  const int proxyPort = FreeUdpPort();
  auto proxy = StartUdpFault(proxyPort, port, {"--switch-source", "400"});
  ASSERT_TRUE(proxy->WaitFor("udpfault: listening on")) << proxy->output;
  auto client = StartClient(base, Target(proxyPort), {"+set", "sg_walk", "1"});
  ASSERT_TRUE(client->WaitFor("received first snapshot, gameInitId = ", 30000)) << client->output;
  ASSERT_TRUE(server->WaitFor("kyMsgChannel::Process: fixing up a translated port\n", 30000)) << server->output;
  const long before = PlayerPosition(*server, 0);
  usleep(500 * 1000);
  EXPECT_GT(PlayerPosition(*server, 0), before);
  EXPECT_GT(PlayerPosition(*client, 0), 0);
  StopInOrder({client.get(), proxy.get(), server.get()});
  ExpectNoError(*server);
}

namespace {

// The client's count of applied snapshots and its incoming rate, from "sampleGameStats".
void ClientFigures(ZektProcess& client, int& snapshots, int& rate) {
  const std::string line = "samplegame: ";
  const size_t from = client.output.size();
  client.Send("sampleGameStats\n");
  snapshots = rate = -1;
  if (!client.WaitFor(" snapshots applied, incoming rate ", 5000, from)) {
    return;
  }
  const size_t at = client.output.rfind(line, client.output.find(" snapshots applied, incoming rate ", from));
  snapshots = std::atoi(client.output.c_str() + at + line.size());
  rate = std::atoi(client.output.c_str() + client.output.find(" incoming rate ", at) + 15);
}

}  // namespace

// At a snapshot delay of 3 about ten snapshots a second reach the client; with snapshots far
// larger than the client's rate allows, the rate holds.
TEST(ClientPlay, SnapshotsFollowTheServersDelayAndRate) {
  {
    kyPlayingPair pair({"+set", "net_serverSnapshotDelay", "3"}, {});
    ASSERT_TRUE(pair.inGame);
    int first = 0, last = 0, rate = 0;
    ClientFigures(*pair.client, first, rate);
    usleep(3000 * 1000);
    ClientFigures(*pair.client, last, rate);
    EXPECT_GE(last - first, 24) << pair.client->output;
    EXPECT_LE(last - first, 36);
    StopInOrder({pair.client.get(), pair.server.get()});
  }
  {
    kyPlayingPair pair({"+set", "net_serverMaxClientRate", "16000", "+set", "net_serverSnapshotDelay", "1", "+set",
                        "sg_snapshotPad", "3000"},
                       {"+set", "net_clientMaxRate", "100000"});
    ASSERT_TRUE(pair.inGame);
    usleep(1500 * 1000);
    long sum = 0;
    int snapshots = 0, rate = 0, before = 0;
    ClientFigures(*pair.client, before, rate);
    for (int i = 0; i < 5; i++) {
      usleep(1000 * 1000);
      ClientFigures(*pair.client, snapshots, rate);
      sum += rate;
    }
    EXPECT_LE(sum / 5, 16000 + 1600) << pair.client->output;
    EXPECT_GT(sum / 5, 8000) << "the rate is used, not starved";
    EXPECT_GT(snapshots - before, 10) << "large snapshots still arrive";
    StopInOrder({pair.client.get(), pair.server.get()});
  }
}
