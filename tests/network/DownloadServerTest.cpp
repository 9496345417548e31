// The built-in HTTP download server on 127.0.0.1, stepped frame by frame against a clock of the
// test's: admitted and unknown peers, the replies to good and bad requests, the listening port's
// fallback, the per-connection rate and idle connections.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "corelib/host/FileSystem.h"
#include "network/NetworkSystem.h"
#include "network/download/DownloadServer.h"
#include "network/front/NetCVars.h"
#include "tests/framework/FrameworkTestEnv.h"
#include "tests/support/FreePort.h"
#include "tests/support/MemoryFileSystem.h"

extern kyCVar net_ip;

namespace {

// Packs found as the file system finds downloadable ones: the last whose OS path is longer than
// the request path and ends with it, never one whose name begins with "pak".
struct kyPackFiles : kyMemoryFileSystem {
  void AddPack(const std::string& osPath, const std::string& bytes) {
    AddFile(osPath, bytes);
    sizes[osPath] = static_cast<int>(bytes.size());
  }
  int FindDownloadablePak(const char* requestPath, char osPathOut[1024], bool& isBinaryOut) override {
    const std::string request = requestPath;
    osPathOut[0] = '\0';
    isBinaryOut = false;
    if (request.empty() || request[0] != '/') return 0;
    for (const auto& f : sizes) {
      const std::string& path = f.first;
      const std::string name = path.substr(path.rfind('/') + 1);
      if (path.size() > request.size() && path.compare(path.size() - request.size(), request.size(), request) == 0 &&
          name.compare(0, 3, "pak") != 0) {
        std::snprintf(osPathOut, 1024, "%s", path.c_str());
        return f.second;
      }
    }
    return 0;
  }
  std::map<std::string, int> sizes;
};

struct kyTestDownloadServer : kyDownloadServer {
  int clock = 1000;
  bool gameServer = true;
  int Milliseconds() const override { return clock; }
  bool GameServerRuns() const override { return gameServer; }
  // One engine frame, msec after the last.
  void Frame(int msec) {
    clock += msec;
    RunFrame();
  }
};

// A TCP peer of the test, from the loopback address it names.
struct Peer {
  int fd = -1;
  std::string got;
  bool closed = false;
  Peer(int port, const char* from = "127.0.0.1") {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in self = {};
    self.sin_family = AF_INET;
    inet_pton(AF_INET, from, &self.sin_addr);
    bind(fd, reinterpret_cast<sockaddr*>(&self), sizeof(self));
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof(to));
  }
  ~Peer() { close(fd); }
  void Send(const std::string& text) { send(fd, text.data(), text.size(), MSG_NOSIGNAL); }
  // Takes what arrives within waitMsec, and then what follows within moreMsec of each read; the
  // number of bytes taken.
  size_t Take(int waitMsec, int moreMsec = 5) {
    size_t taken = 0;
    pollfd p = {fd, POLLIN, 0};
    while (!closed && poll(&p, 1, waitMsec) > 0) {
      char buffer[65536];
      const ssize_t n = recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      if (n <= 0) {
        closed = true;
        break;
      }
      got.append(buffer, static_cast<size_t>(n));
      taken += static_cast<size_t>(n);
      waitMsec = moreMsec;
    }
    return taken;
  }
  // The bytes after the reply header of that length.
  size_t Body(size_t header) const { return got.size() > header ? got.size() - header : 0; }
};

std::string Bytes(int size) {
  std::string s(static_cast<size_t>(size), '\0');
  for (int i = 0; i < size; i++) s[static_cast<size_t>(i)] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return s;
}

netadr_t Address(uint8_t last) {
  netadr_t a = {};
  a.type = last == 1 ? NA_LOOPBACK : NA_IP;
  a.ip[0] = 127;
  a.ip[3] = last;
  a.port = 5555;
  return a;
}

const char OK_HEADER[] =
    "HTTP/1.1 200 OK\r\nServer: kyDownloadServer/1.0\r\nContent-Type: application/octet-stream\r\n"
    "Content-Length: 20000\r\nConnection: close\r\n\r\n";
const char BAD_REPLY[] = "HTTP/1.1 400 Bad Request\r\nServer: kyDownloadServer/1.0\r\nConnection: close\r\n\r\n";

class DownloadServer : public ::testing::Test {
protected:
  DownloadServer() {
    for (kyCVar* c : {&net_ip, &net_httpServerPort, &net_httpServerGlobalBW, &net_httpServerPlayerBW,
                      &net_httpServerBaseURL}) {
      env.Use(*c);
    }
    cvarSystem->SetCVarString("net_ip", "127.0.0.1");
    files.AddPack("/srv/game/base/zmaps.pk4", pack);
    files.AddPack("/srv/game/base/pak000.pk4", "base pack");
    fileSystem = &files;
  }
  ~DownloadServer() override {
    server.Close();
    fileSystem = savedFiles;
  }
  // Started on a free port of its own.
  void Start() {
    port = FreeTcpPort();
    net_httpServerPort.SetInteger(port);
    server.Start();
    ASSERT_TRUE(server.IsActive()) << env.Take();
  }
  // Frames until the peer's connection closes or 400 frames pass.
  void RunUntilClosed(Peer& peer, int msec = 40) {
    for (int i = 0; i < 400 && !peer.closed; i++) {
      server.Frame(msec);
      peer.Take(2);
    }
  }

  kyFrameworkTestEnv env;
  kyPackFiles files;
  kyFileSystem* savedFiles = fileSystem;
  kyTestDownloadServer server;
  const std::string pack = Bytes(20000);
  int port = 0;
};

}  // namespace

TEST_F(DownloadServer, AnAdmittedGetReceivesThePackInBlocksOfAFrameEachAndThenTheConnectionCloses) {
  Start();
  EXPECT_EQ(std::string(net_httpServerBaseURL.GetString()), "http://localhost:" + std::to_string(port) + "/");
  server.AllowClient(Address(1));
  Peer peer(port);
  peer.Send("GET /base/zmaps.pk4 HTTP/1.1\r\nHost: x\r\n\r\n");
  // The frame that accepts, the one that reads the request and writes the header, then a block
  // a frame.
  std::vector<size_t> frames;
  for (int i = 0; i < 20 && !peer.closed; i++) {
    server.Frame(40);
    const size_t got = peer.Take(i < 2 ? 200 : 50);
    if (got > 0) frames.push_back(got);
  }
  ASSERT_TRUE(peer.closed);
  const size_t header = sizeof(OK_HEADER) - 1;
  ASSERT_GE(peer.got.size(), header);
  EXPECT_EQ(peer.got.substr(0, header), OK_HEADER);
  EXPECT_TRUE(peer.got.substr(header) == pack) << "the pack's bytes, " << peer.Body(header) << " of them";
  EXPECT_EQ(frames, (std::vector<size_t>{header, 8192, 8192, 20000 - 2 * 8192}));
  EXPECT_EQ(server.NumSending(), 0);
  EXPECT_EQ(server.NumPending(), 1) << "the admission stays for another connection";

  // Escapes are decoded and backslashes taken for slashes.
  Peer again(port);
  again.Send("GET %5Cbase%2Fzmaps.pk4 HTTP/1.0\n\n");
  RunUntilClosed(again);
  EXPECT_EQ(again.got.substr(0, 17), "HTTP/1.1 200 OK\r\n");
}

TEST_F(DownloadServer, MalformedOrUnservableRequestsGetTheBadRequestReply) {
  Start();
  const char* requests[] = {
      "POST /base/zmaps.pk4 HTTP/1.1\r\n\r\n",
      "get /base/zmaps.pk4 HTTP/1.1\r\n\r\n",
      "GET /base/zmaps.pk4\r\n\r\n",
      "GET /base/zmaps.pk4 \r\n\r\n",
      "GET base/zmaps.pk4 HTTP/1.1\r\n\r\n",
      "GET /base/pak000.pk4 HTTP/1.1\r\n\r\n",
      "GET /base/other.pk4 HTTP/1.1\r\n\r\n",
      "GET /base/../base/zmaps.pk4 HTTP/1.1\r\n\r\n",
      "GET /base/%2e%2e/base/zmaps.pk4 HTTP/1.1\r\n\r\n",
      "GET /base/zmaps.pk4%00.txt HTTP/1.1\r\n\r\n",
      "GET /base/zm%0aaps.pk4 HTTP/1.1\r\n\r\n",
      "GET /base%5C..%5Czmaps.pk4 HTTP/1.1\r\n\r\n",
  };
  for (const char* request : requests) {
    SCOPED_TRACE(request);
    server.AllowClient(Address(1));
    Peer peer(port);
    peer.Send(request);
    RunUntilClosed(peer);
    EXPECT_EQ(peer.got, BAD_REPLY);
  }
  EXPECT_EQ(server.NumReading() + server.NumSending(), 0);
  const std::string printed = env.Take();
  EXPECT_NE(printed.find("HTTP: Bad request from localhost:"), std::string::npos) << printed;
}

TEST_F(DownloadServer, ARequestIsGatheredOverFramesAndOneLongerThan4095BytesIsDroppedWithoutAReply) {
  Start();
  server.AllowClient(Address(1));
  // The same admission serves each connection in turn, its request buffer taken afresh each time.
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    Peer split(port);
    for (const char* part : {"GET /base/zm", "aps.pk4 HTTP/1.1\r\n", "\r\n"}) {
      split.Send(part);
      for (int i = 0; i < 3; i++) {
        server.Frame(40);
        split.Take(5);
      }
    }
    RunUntilClosed(split);
    EXPECT_EQ(split.got.substr(0, sizeof(OK_HEADER) - 1), OK_HEADER);
    EXPECT_EQ(split.Body(sizeof(OK_HEADER) - 1), pack.size());

    Peer endless(port);
    endless.Send("GET /" + std::string(5000, 'a'));
    RunUntilClosed(endless);
    EXPECT_TRUE(endless.closed);
    EXPECT_EQ(endless.got, "");
    EXPECT_EQ(server.NumReading(), 0);
    EXPECT_EQ(server.NumPending(), 1) << "dropped: the admission stays";
  }
}

TEST_F(DownloadServer, PeersNotAdmittedOrWhoseAdmissionExpiredAreClosedWithoutAReply) {
  Start();
  server.AllowClient(Address(2));
  {
    Peer stranger(port, "127.0.0.1");
    stranger.Send("GET /base/zmaps.pk4 HTTP/1.1\r\n\r\n");
    RunUntilClosed(stranger);
    EXPECT_TRUE(stranger.closed);
    EXPECT_EQ(stranger.got, "");
  }
  EXPECT_EQ(server.NumPending(), 1) << "another address's admission stays";
  server.clock += kyDownloadServer::ADMISSION_MSEC;
  Peer late(port, "127.0.0.2");
  late.Send("GET /base/zmaps.pk4 HTTP/1.1\r\n\r\n");
  RunUntilClosed(late, 1);
  EXPECT_EQ(late.got, "") << "600000 ms after its admission";
  EXPECT_EQ(server.NumPending(), 0);
}

TEST_F(DownloadServer, EachAdmissionExpiresAtItsOwnTimeThoughAcceptsInBetweenFindNoneDue) {
  Start();
  // Admitted at 1000, 100000 and 200000: each lives 600000 ms.
  server.AllowClient(Address(2));
  server.clock = 100000;
  server.AllowClient(Address(3));
  server.clock = 200000;
  server.AllowClient(Address(5));
  // A stranger's connection makes the server look at the admissions at each of these times.
  struct Case {
    int clock;
    int pending;
  };
  const Case cases[] = {{600999, 3}, {601000, 2}, {650000, 2}, {699999, 2}, {700000, 1}, {799999, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clock);
    server.clock = c.clock;
    Peer stranger(port, "127.0.0.4");
    RunUntilClosed(stranger, 0);
    EXPECT_TRUE(stranger.closed);
    EXPECT_EQ(server.NumPending(), c.pending);
  }
  Peer last(port, "127.0.0.5");
  for (int i = 0; i < 50 && server.NumReading() == 0; i++) {
    server.Frame(0);
    last.Take(2);
  }
  EXPECT_EQ(server.NumReading(), 1) << "the last admission still takes its connection";
  EXPECT_EQ(server.NumPending(), 0);
}

TEST_F(DownloadServer, APerPlayerLimitOfTenEarnsFourHundredBytesAFrameAndSendsABlockPast8191) {
  net_httpServerPlayerBW.SetInteger(10);
  Start();
  server.AllowClient(Address(1));
  Peer peer(port);
  peer.Send("GET /base/zmaps.pk4 HTTP/1.1\r\n\r\n");
  const size_t header = sizeof(OK_HEADER) - 1;
  std::vector<int> blockFrames;
  for (int frame = 1; frame <= 45; frame++) {
    const size_t before = peer.Body(header);
    server.Frame(40);
    peer.Take(frame <= 2 ? 200 : 20);
    const size_t body = peer.Body(header) - before;
    if (body > 0) {
      EXPECT_EQ(body, 8192u) << frame;
      blockFrames.push_back(frame);
    }
  }
  EXPECT_EQ(peer.got.substr(0, header), OK_HEADER);
  // Writable from the third frame on: 21 frames of 400 bytes pass 8191, the 208 left take 20 more.
  EXPECT_EQ(blockFrames, (std::vector<int>{23, 43}));
}

TEST_F(DownloadServer, UnderARateLimitAStepAfterManyWithinOneMillisecondEarnsItsWholeTime) {
  net_httpServerPlayerBW.SetInteger(10);
  Start();
  server.AllowClient(Address(1));
  Peer peer(port);
  peer.Send("GET /base/zmaps.pk4 HTTP/1.1\r\n\r\n");
  for (int i = 0; i < 2; i++) {
    server.Frame(40);
    peer.Take(200);
  }
  ASSERT_EQ(server.NumSending(), 1);
  const size_t header = sizeof(OK_HEADER) - 1;
  // Steps faster than the clock earn nothing; each one 820 ms after them earns 8200 bytes and sends.
  const int fastSteps[] = {1, kyDownloadServer::CLOCK_STEPS - 1, 2 * kyDownloadServer::CLOCK_STEPS + 1};
  const size_t bodyAfter[] = {8192, 2 * 8192, 20000};
  for (int round = 0; round < 3; round++) {
    SCOPED_TRACE(fastSteps[round]);
    const size_t before = peer.Body(header);
    for (int i = 0; i < fastSteps[round]; i++) {
      server.Frame(0);
      peer.Take(0, 0);
    }
    EXPECT_EQ(peer.Body(header), before);
    server.Frame(820);
    peer.Take(200);
    EXPECT_EQ(peer.Body(header), bodyAfter[round]);
  }
}

TEST_F(DownloadServer, AConnectionThatSendsNothingIsRemovedAfterSixtySeconds) {
  Start();
  server.AllowClient(Address(1));
  Peer quiet(port);
  server.Frame(10);
  for (int i = 0; i < 50 && server.NumReading() == 0; i++) server.Frame(1);
  ASSERT_EQ(server.NumReading(), 1);
  server.Frame(kyDownloadServer::IDLE_MSEC - 100);
  EXPECT_EQ(server.NumReading(), 1);
  server.Frame(200);
  EXPECT_EQ(server.NumReading(), 0);
  EXPECT_EQ(server.NumPending(), 0) << "removed, not returned to the admissions";
  quiet.Take(200);
  EXPECT_TRUE(quiet.closed);
  EXPECT_EQ(quiet.got, "");
}

// Whether a TCP port of 127.0.0.1 can be listened on now.
bool PortFree(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
  const bool free = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 && listen(fd, 1) == 0;
  close(fd);
  return free;
}

TEST_F(DownloadServer, WithItsFirstPortTakenItListensOnTheNextAndSaysSo) {
  const int taken = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_port = htons(27733);
  inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
  // 27733 may already be held by another program; either way it is taken while the server opens.
  if (bind(taken, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0) listen(taken, 1);
  // Other programs of the machine may hold the later ones too: the first free one is expected.
  int expected = 27734;
  while (expected <= 27736 && !PortFree(expected)) expected++;
  if (expected > 27736) {
    close(taken);
    GTEST_SKIP() << "27734 to 27736 are all held by other programs";
  }
  net_httpServerPort.SetInteger(0);
  server.Start();
  close(taken);
  ASSERT_TRUE(server.IsActive()) << env.Take();
  EXPECT_EQ(server.GetListenAddress().port, expected);
  EXPECT_EQ(std::string(net_httpServerBaseURL.GetString()), "http://localhost:" + std::to_string(expected) + "/");
}

TEST_F(DownloadServer, TheGameModuleStartsAndStopsItAndItStopsWithTheGameServer) {
  port = FreeTcpPort();
  net_httpServerPort.SetInteger(port);
  kyDownloadServer* saved = downloadServer;
  downloadServer = &server;
  EXPECT_TRUE(networkSystem->EnableDownloadServer(true));
  EXPECT_FALSE(networkSystem->EnableDownloadServer(false));
  EXPECT_STREQ(net_httpServerBaseURL.GetString(), "");
  EXPECT_TRUE(networkSystem->EnableDownloadServer(true)) << "the listening socket stayed open";
  downloadServer = saved;

  server.AllowClient(Address(1));
  Peer peer(port);
  peer.Send("GET /base/zmaps.pk4 HTTP/1.1\r\n\r\n");
  for (int i = 0; i < 2; i++) {
    server.Frame(40);
    peer.Take(200);
  }
  EXPECT_EQ(server.NumSending(), 1) << "accepted, then its request read";
  server.gameServer = false;
  server.Frame(40);
  EXPECT_FALSE(server.IsActive());
  EXPECT_EQ(server.NumSending(), 0);
  EXPECT_STREQ(net_httpServerBaseURL.GetString(), "");
}

TEST_F(DownloadServer, WhileATransferRunsWithinOneMillisecondANewConnectionIsServedWithinThePollSteps) {
  const std::string big = Bytes(8192 * 4 * kyDownloadServer::POLL_STEPS);
  files.AddPack("/srv/game/base/zbig.pk4", big);
  Start();
  server.AllowClient(Address(1));
  Peer first(port);
  first.Send("GET /base/zbig.pk4 HTTP/1.1\r\n\r\n");
  for (int i = 0; i < 4; i++) {
    server.Frame(1);
    first.Take(20);
  }
  ASSERT_EQ(server.NumSending(), 1);
  // Steps with the clock standing still write without polling; the listening socket is polled
  // again within POLL_STEPS of them.
  server.AllowClient(Address(1));
  Peer second(port);
  second.Send("GET /base/zmaps.pk4 HTTP/1.1\r\n\r\n");
  usleep(20 * 1000);  // the connection and its request reach the server's socket
  int steps = 0;
  for (; steps < 2 * kyDownloadServer::POLL_STEPS && second.got.size() < sizeof(OK_HEADER) - 1; steps++) {
    server.Frame(0);
    first.Take(0, 0);
    second.Take(1, 0);
  }
  EXPECT_LE(steps, kyDownloadServer::POLL_STEPS + 1) << "one step to accept, one to read the request";
  ASSERT_GE(second.got.size(), sizeof(OK_HEADER) - 1);
  EXPECT_EQ(second.got.substr(0, sizeof(OK_HEADER) - 1), OK_HEADER);
  for (int i = 0; i < 20000 && !(first.closed && second.closed); i++) {
    server.Frame(0);
    first.Take(1, 0);
    second.Take(1, 0);
  }
  ASSERT_TRUE(first.closed);
  ASSERT_GE(first.got.size(), big.size());
  EXPECT_TRUE(first.got.substr(first.got.size() - big.size()) == big) << "the first pack whole";
  EXPECT_TRUE(second.got.substr(second.got.size() - pack.size()) == pack);
}
