// A dedicated zekt as its own process: its status and info bodies read back by the scanning
// client's reader, and a LAN search that finds it inside a network namespace of the test's own
// holding only loopback, so no broadcast leaves the test.
#include <gtest/gtest.h>

#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "corelib/data/BitMsg.h"
#include "tests/framework/FrameworkTestEnv.h"
#include "tests/support/NetRig.h"
#include "zunet/NetServiceLocal.h"
#include "zunet/ServerInfo.h"

namespace {

// The body of the first reply of that command within three seconds, read by the client's reader.
bool ReadReplyBody(kyUdpPeer& peer, const std::string& command, int kind, zuServerInfo& info) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  std::vector<uint8_t> reply;
  while (std::chrono::steady_clock::now() < end) {
    if (!peer.Receive(reply, 100) || ReplyCommand(reply) != command) {
      continue;
    }
    reply.push_back(0);  // never a zero-sized buffer
    kyBitMsg msg;
    msg.InitRead(reply.data(), static_cast<int>(reply.size() - 1));
    msg.SetSize(static_cast<int>(reply.size() - 1));
    msg.BeginReading();
    char text[64];
    msg.ReadShort();
    msg.ReadString(text, sizeof(text));
    msg.ReadLong();
    msg.ReadLong();
    if (static_cast<uint32_t>(msg.ReadLong()) != 0x000C0013u) {
      return false;
    }
    const int length = msg.ReadLong();
    if (length != msg.GetRemainingData()) {
      return false;
    }
    kyBitMsg body;
    body.InitRead(reply.data() + msg.GetReadCount(), length);
    body.SetSize(length);
    body.BeginReading();
    return ReadServerInfo(body, kind, info);
  }
  return false;
}

// A network namespace of this test process alone, its loopback up; false when the system refuses.
bool EnterOwnNetworkNamespace() {
  if (unshare(CLONE_NEWNET) != 0) {
    return false;
  }
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  request.ifr_flags |= IFF_UP;
  up = up && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  if (fd >= 0) {
    close(fd);
  }
  return up;
}

}  // namespace

TEST(OnlineProgram, StatusAndInfoBodiesOfARunningServerReadBack) {
  const std::string base = SamplePackBase();
  const int port = FreeUdpPort();
  auto server = StartDedicatedServer(base, port, {"+set", "si_name", "Program Arena"});
  ASSERT_TRUE(server->WaitFor("Async thread started")) << server->output;
  server->Send("spawnServer test\n");
  ASSERT_TRUE(server->WaitFor("samplegame: map loaded\n")) << server->output;

  kyUdpPeer peer;
  peer.Send(port, kyRequestBytes("getStatus").Long(1).Long(2).bytes);
  zuServerInfo status;
  ASSERT_TRUE(ReadReplyBody(peer, "statusResponse", zuNetSessionManager::SERVERINFO_STATUS, status)) << server->output;
  EXPECT_STRNE(status.info.GetString("si_map"), "");
  EXPECT_NE(std::string(status.info.GetString("si_map")).find("test"), std::string::npos)
      << status.info.GetString("si_map");
  EXPECT_EQ(status.numClients, 0);

  usleep(1100 * 1000);  // the server answers each address once a second
  peer.Send(port, kyRequestBytes("getInfo").Long(3).Long(4).bytes);
  zuServerInfo info;
  ASSERT_TRUE(ReadReplyBody(peer, "infoResponse", zuNetSessionManager::SERVERINFO_INFO, info)) << server->output;
  EXPECT_EQ(info.players.Num(), 0);
  EXPECT_STREQ(info.info.GetString("si_map"), status.info.GetString("si_map"));
}

TEST(OnlineProgram, LANSearchFindsADedicatedServerOnItsSecondPort) {
  if (!EnterOwnNetworkNamespace()) {
    GTEST_SKIP() << "no network namespace of our own here (needs root)";
  }
  const std::string base = SamplePackBase();
  auto server = StartDedicatedServer(base, 27734);
  ASSERT_TRUE(server->WaitFor("Async thread started")) << server->output;
  server->Send("spawnServer test\n");
  ASSERT_TRUE(server->WaitFor("samplegame: map loaded\n")) << server->output;

  // The search lists this namespace's interfaces (loopback alone) and asks ports 27733 to 27736.
  kyFrameworkTestEnv env;
  zuNetService_Local service;
  service.Init();
  kyList<zuNetSession*> sessions;
  zuNetTask* task = service.GetSessionManager()->FindSessions(sessions, zuNetSessionManager::SEARCH_LAN);
  ASSERT_NE(task, nullptr);
  for (int i = 0; i < 300 && task->GetState() != zuNetTask::READY_TO_FREE; i++) {
    service.RunFrame();
    usleep(10000);
  }
  ASSERT_EQ(task->GetState(), zuNetTask::READY_TO_FREE);
  service.FreeTask(task);
  ASSERT_EQ(sessions.Num(), 1) << server->output;
  EXPECT_STREQ(sessions[0]->GetAddressText(), "localhost:27734");
  sessions.DeleteContents(true);
  service.Shutdown();
}

// The same search run by a client zekt at its menu, on a terminal of its own (the line editor's
// completion needs one): the "connect" completion offers the server it found.
TEST(OnlineProgram, AClientAtItsMenuOffersTheServerItFoundToTheConnectCompletion) {
  if (access("/usr/bin/script", X_OK) != 0) {
    GTEST_SKIP() << "no script(1) to give the client a terminal";
  }
  if (!EnterOwnNetworkNamespace()) {
    GTEST_SKIP() << "no network namespace of our own here (needs root)";
  }
  const std::string base = SamplePackBase();
  auto server = StartDedicatedServer(base, 27734, {"+spawnServer", "test"});
  ASSERT_TRUE(server->WaitFor("samplegame: map loaded\n")) << server->output;

  const std::string client = std::string(ZEKT_BIN_DIR) + "/zekt +set fs_basepath " + base +
                             " +set com_skipRenderer 1 +set s_noSound 1 +set net_autoLANScan 1";
  ZektProcess terminal({"-qfec", client, "/dev/null"}, MakeTempDir(), true, "/usr/bin/script", true,
                       {{"TERM", "xterm"}});
  ASSERT_TRUE(terminal.WaitFor("terminal support enabled")) << terminal.output;
  // The client searches once a scan interval has passed at its menu; until then the completion
  // lists no server.
  bool offered = false;
  for (int attempt = 0; attempt < 15 && !offered; attempt++) {
    const size_t from = terminal.output.size();
    terminal.Send("connect \t");
    offered = terminal.WaitFor("connect localhost:27734\r\n", 1000, from);
    terminal.Send(std::string(40, '\x7f'));  // the line is rubbed out for the next try
  }
  EXPECT_TRUE(offered) << terminal.output;
  terminal.Send("quit\n");
  EXPECT_EQ(terminal.Wait(), 0) << terminal.output;
  server->Signal(SIGTERM);
  server->Wait();
}
