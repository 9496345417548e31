// TCP listening, accepting, reading and writing over loopback, closed peers, copies and poll sets.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "corelib/host/Common.h"
#include "corelib/host/Poll.h"
#include "corelib/host/TCP.h"
#include "tests/support/TestDoubles.h"

namespace {

// A plain blocking client socket connected to the server's loopback port.
int ConnectClient(const kyTCPServer& server) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa;
  memset(&sa, 0, sizeof(sa));
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sa.sin_port = htons(server.GetAddress().port);
  if (connect(s, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0) {
    close(s);
    return -1;
  }
  return s;
}

// Connects a client and waits on a poll set until the server has the connection pending; the
// client's socket, or -1.
int ConnectAndWaitPending(const kyTCPServer& server) {
  const int client = ConnectClient(server);
  if (client < 0) {
    return -1;
  }
  pollSet_t set;
  Sys_PollClear(set);
  Sys_PollAddServer(set, server, POLL_READ);
  EXPECT_EQ(Sys_Poll(set, 5000), 1);
  EXPECT_EQ(Sys_PollServerState(set, server), POLL_READ);
  return client;
}

uint16_t LocalPort(int s) {
  sockaddr_in sa;
  socklen_t length = sizeof(sa);
  getsockname(s, reinterpret_cast<sockaddr*>(&sa), &length);
  return ntohs(sa.sin_port);
}

class TCP : public ::testing::Test {
protected:
  void SetUp() override {
    common = &kyTestEnv::common;
    kyTestEnv::Reset();
    ASSERT_TRUE(server.Listen("127.0.0.1", -1));
  }
  void TearDown() override {
    if (client >= 0) {
      close(client);
    }
  }

  // Connects a client and accepts it, waiting on a poll set for the pending connection.
  void Open() {
    client = ConnectAndWaitPending(server);
    ASSERT_GE(client, 0);
    ASSERT_TRUE(server.Accept(connection));
  }

  // Waits until the connection has something to read (or the peer's end).
  void WaitReadable(const kyTCP& c) {
    pollSet_t set;
    Sys_PollClear(set);
    Sys_PollAddConnection(set, c, POLL_READ);
    ASSERT_EQ(Sys_Poll(set, 5000), 1);
  }

  kyTCPServer server;
  kyTCP connection;
  int client = -1;
};

}  // namespace

TEST_F(TCP, ListenBindsAndReportsThePort) {
  EXPECT_EQ(server.GetAddress().type, NA_LOOPBACK);
  EXPECT_NE(server.GetAddress().port, 0);
  EXPECT_NE(server.GetSocket(), 0);
  EXPECT_EQ(kyTestEnv::common.printed, "Opened TCP connection (listen)\n");

  // A second Listen warns and replaces the socket.
  kyTestEnv::Reset();
  ASSERT_TRUE(server.Listen(nullptr, -1));
  ASSERT_EQ(kyTestEnv::common.warnings.size(), 1u);
  EXPECT_EQ(kyTestEnv::common.warnings[0], "kyTCPServer::Listen: already initialized?\n");
  EXPECT_EQ(server.GetAddress().type, NA_IP);  // any address

  server.Close();
  EXPECT_EQ(server.GetSocket(), 0);
  EXPECT_EQ(server.GetAddress().port, 0);
}

TEST_F(TCP, ListenFailures) {
  kyTCPServer other;
  kyTestEnv::Reset();
  EXPECT_FALSE(other.Listen("192.0.2.1", -1));  // not this machine
  EXPECT_EQ(kyTestEnv::common.printed, "ERROR: kyTCPServer::Listen: bind: Cannot assign requested address\n");
  EXPECT_EQ(other.GetSocket(), 0);

  kyTestEnv::Reset();
  EXPECT_FALSE(other.Listen("127.0.0.1", server.GetAddress().port));
  EXPECT_EQ(kyTestEnv::common.printed, "ERROR: kyTCPServer::Listen: bind: Address already in use\n");

  kyTestEnv::Reset();
  EXPECT_FALSE(other.Listen("127.0.0.1", 65536));
  EXPECT_EQ(kyTestEnv::common.printed, "ERROR: kyTCPServer::Listen: bad port 65536\n");
  EXPECT_EQ(other.GetSocket(), 0);

  // A named host that does not resolve never falls back to every interface. (A malformed dotted
  // address fails without asking a name server.)
  kyTestEnv::Reset();
  EXPECT_FALSE(other.Listen("127.0.0.300", -1));
  EXPECT_EQ(kyTestEnv::common.printed, "ERROR: kyTCPServer::Listen: host '127.0.0.300' does not resolve\n");
  EXPECT_EQ(other.GetSocket(), 0);
}

TEST_F(TCP, AcceptWithoutAPendingConnectionIsSilent) {
  kyTestEnv::Reset();
  EXPECT_FALSE(server.Accept(connection));
  EXPECT_EQ(kyTestEnv::common.printed, "");
  kyTCPServer unopened;
  EXPECT_FALSE(unopened.Accept(connection));
  EXPECT_EQ(kyTestEnv::common.printed, "kyTCPServer::Accept: not initialized\n");
}

TEST_F(TCP, AcceptedConnectionCarriesBytesBothWays) {
  Open();
  EXPECT_EQ(connection.GetAddress().type, NA_LOOPBACK);
  EXPECT_EQ(connection.GetAddress().port, LocalPort(client));

  char buffer[64];
  kyTestEnv::Reset();
  EXPECT_EQ(connection.Read(buffer, sizeof(buffer)), 0);  // nothing waiting yet
  EXPECT_EQ(kyTestEnv::common.printed, "");

  ASSERT_EQ(send(client, "GET / HTTP/1.0\r\n", 16, 0), 16);
  WaitReadable(connection);
  ASSERT_EQ(connection.Read(buffer, sizeof(buffer)), 16);
  EXPECT_EQ(std::string(buffer, 16), "GET / HTTP/1.0\r\n");

  EXPECT_EQ(connection.Write("HTTP/1.0 200 OK\r\n", 17), 17);
  char reply[32];
  ASSERT_EQ(recv(client, reply, 17, MSG_WAITALL), 17);
  EXPECT_EQ(std::string(reply, 17), "HTTP/1.0 200 OK\r\n");
}

TEST_F(TCP, ReadAfterThePeerClosedReportsTheEnd) {
  Open();
  close(client);
  client = -1;
  WaitReadable(connection);
  char buffer[8];
  kyTestEnv::Reset();
  EXPECT_EQ(connection.Read(buffer, sizeof(buffer)), -1);
  EXPECT_EQ(kyTestEnv::common.printed, "kyTCP::Read: read 0 bytes - assume connection closed\n");
}

TEST_F(TCP, WriteToAGonePeerFailsWithoutASignal) {
  Open();
  // Reset rather than an orderly close, so the next writes fail at once.
  linger hard = {1, 0};
  setsockopt(client, SOL_SOCKET, SO_LINGER, &hard, sizeof(hard));
  close(client);
  client = -1;
  WaitReadable(connection);

  struct sigaction before, after;
  sigaction(SIGPIPE, nullptr, &before);
  kyTestEnv::Reset();
  int result = 0;
  for (int i = 0; i < 4 && result >= 0; i++) {
    result = connection.Write("data", 4);
  }
  EXPECT_EQ(result, -1);
  const std::string& printed = kyTestEnv::common.printed;
  EXPECT_TRUE(printed == "ERROR: kyTCP::Write: Connection reset by peer\n" ||
              printed == "ERROR: kyTCP::Write: Broken pipe\n")
      << printed;
  sigaction(SIGPIPE, nullptr, &after);
  EXPECT_EQ(before.sa_handler, after.sa_handler);
}

TEST_F(TCP, UnopenedConnectionsRefuseReadsAndWrites) {
  kyTCP none;
  char buffer[4];
  kyTestEnv::Reset();
  EXPECT_EQ(none.Read(buffer, 4), -1);
  EXPECT_EQ(none.Write(buffer, 4), -1);
  EXPECT_EQ(kyTestEnv::common.printed, "kyTCP::Read: not initialized\nkyTCP::Write: not initialized\n");
}

TEST_F(TCP, CopyOwnsItsOwnDescriptor) {
  Open();
  kyTCP copy;
  copy.Copy(connection);
  ASSERT_NE(copy.GetSocket(), 0);
  EXPECT_NE(copy.GetSocket(), connection.GetSocket());
  EXPECT_EQ(copy.GetAddress().port, connection.GetAddress().port);
  connection.Close();
  EXPECT_EQ(copy.Write("still", 5), 5);
  char reply[8];
  ASSERT_EQ(recv(client, reply, 5, MSG_WAITALL), 5);
  EXPECT_EQ(std::string(reply, 5), "still");

  // Copying an unopened connection drops the copy's socket.
  kyTCP none;
  copy.Copy(none);
  EXPECT_EQ(copy.GetSocket(), 0);
}

TEST_F(TCP, TheListenerCountsTheConnectionsWaitingToBeAccepted) {
  EXPECT_EQ(server.NumWaiting(), 0);
  const int first = ConnectAndWaitPending(server);
  const int second = ConnectAndWaitPending(server);
  // The second handshake may still be finishing in the system's own time.
  for (int i = 0; i < 5000 && server.NumWaiting() < 2; i++) usleep(1000);
  EXPECT_EQ(server.NumWaiting(), 2);
  ASSERT_TRUE(server.Accept(connection));
  EXPECT_EQ(server.NumWaiting(), 1);
  kyTCP other;
  ASSERT_TRUE(server.Accept(other));
  EXPECT_EQ(server.NumWaiting(), 0);
  close(first);
  close(second);
  kyTCPServer unopened;
  EXPECT_EQ(unopened.NumWaiting(), -1);
}

TEST_F(TCP, TakeMovesTheDescriptorAndClosesTheTakersOwn) {
  Open();
  kyTCP taker;
  taker.Copy(connection);
  const int previous = taker.GetSocket();
  const int socket = connection.GetSocket();
  taker.Take(connection);
  EXPECT_EQ(taker.GetSocket(), socket);
  EXPECT_EQ(connection.GetSocket(), 0);
  EXPECT_EQ(fcntl(previous, F_GETFD), -1) << "the taker's own descriptor is closed";
  connection.Close();
  EXPECT_EQ(taker.Write("moved", 5), 5);
  char reply[8];
  ASSERT_EQ(recv(client, reply, 5, MSG_WAITALL), 5);
  EXPECT_EQ(std::string(reply, 5), "moved");
}

TEST(PollSet, InterestIsSetChangedAndRemoved) {
  common = &kyTestEnv::common;
  kyTestEnv::Reset();
  kyTCPServer quiet, busy;
  ASSERT_TRUE(quiet.Listen("127.0.0.1", -1));
  ASSERT_TRUE(busy.Listen("127.0.0.1", -1));
  const int client = ConnectClient(busy);
  ASSERT_GE(client, 0);
  pollSet_t set;
  Sys_PollClear(set);
  Sys_PollAddServer(set, quiet, POLL_READ);
  Sys_PollAddServer(set, busy, POLL_WRITE);
  // A listening socket is never writable: nothing is ready until the interest changes to reading.
  EXPECT_EQ(Sys_Poll(set, 0), 0);
  Sys_PollAddServer(set, busy, POLL_READ | POLL_ERROR);
  EXPECT_EQ(Sys_Poll(set, 5000), 1);
  EXPECT_EQ(Sys_PollServerState(set, busy), POLL_READ);
  EXPECT_EQ(Sys_PollServerState(set, quiet), 0);
  // Interest 0 takes the socket out: its state is 0 and it counts no more.
  Sys_PollAddServer(set, busy, 0);
  EXPECT_EQ(Sys_Poll(set, 0), 0);
  EXPECT_EQ(Sys_PollServerState(set, busy), 0);

  // Owners without a socket are left out.
  kyTCP none;
  Sys_PollAddConnection(set, none, POLL_READ);
  EXPECT_EQ(Sys_PollConnectionState(set, none), 0);
  close(client);
}

TEST(PollSet, HoldsDescriptorsAbove1024) {
  common = &kyTestEnv::common;
  kyTestEnv::Reset();
  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max < 1100) {
    GTEST_SKIP() << "the hard descriptor limit is below 1100";
  }
  rlimit raised = saved;
  raised.rlim_cur = 1100;
  if (saved.rlim_cur < raised.rlim_cur) {
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &raised), 0);
  }
  // Fill the low descriptors so that the server's socket lands above 1024.
  std::vector<int> filler;
  for (int fd = dup(2); fd >= 0; fd = dup(2)) {
    filler.push_back(fd);
    if (fd >= 1030) {
      break;
    }
  }
  {
    kyTCPServer server;
    ASSERT_TRUE(server.Listen("127.0.0.1", -1));
    EXPECT_GT(server.GetSocket(), 1024);
    const int client = ConnectAndWaitPending(server);
    EXPECT_GE(client, 0);
    close(client);
  }
  for (int fd : filler) {
    close(fd);
  }
  setrlimit(RLIMIT_NOFILE, &saved);
}

TEST_F(TCP, PollReportsReadyAndIdleSockets) {
  pollSet_t set;
  Sys_PollClear(set);
  Sys_PollAddServer(set, server, POLL_READ);
  EXPECT_EQ(Sys_Poll(set, 0), 0);  // nobody connecting
  EXPECT_EQ(Sys_PollServerState(set, server), 0);

  Open();
  Sys_PollClear(set);
  Sys_PollAddServer(set, server, POLL_READ);
  Sys_PollAddConnection(set, connection, POLL_READ | POLL_WRITE);
  EXPECT_EQ(Sys_Poll(set, 5000), 1);
  EXPECT_EQ(Sys_PollServerState(set, server), 0);
  EXPECT_EQ(Sys_PollConnectionState(set, connection), POLL_WRITE);

  ASSERT_EQ(send(client, "x", 1, 0), 1);
  Sys_PollAddConnection(set, connection, POLL_READ);
  EXPECT_EQ(Sys_Poll(set, 5000), 1);
  EXPECT_EQ(Sys_PollConnectionState(set, connection), POLL_READ);

  // An empty set just times out.
  Sys_PollClear(set);
  EXPECT_EQ(Sys_Poll(set, 0), 0);
}
