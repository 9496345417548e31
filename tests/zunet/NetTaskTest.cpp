// The service thread and its tasks: how "ZUNet" is started and what a failed start leaves, results
// handed over only inside RunFrame, cancels that wait, and the LAN search over loopback.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include "corelib/data/BitMsg.h"
#include "corelib/host/Sys.h"
#include "network/server/AsyncServer.h"
#include "tests/framework/FrameworkTestEnv.h"
#include "zunet/LANScan.h"
#include "tests/zunet/FakeInfoServer.h"
#include "zunet/NetServiceLocal.h"

namespace {

struct RecordingService : zuNetService_Local {
  zuThread* NewThread(int priority, int stackSize) override {
    asked.push_back(priority);
    asked.push_back(stackSize);
    // A thread object without a body refuses to start.
    return failStart ? new zuThread(nullptr, priority, stackSize) : zuNetService_Local::NewThread(priority, stackSize);
  }
  std::vector<int> asked;
  bool failStart = false;
};

struct ScriptedTask : zuNetTask_Local {
  explicit ScriptedTask(zuNetService_Local& s) : zuNetTask_Local(s) {}
  bool Step() override { return done.load(); }
  void OnCancel() override { cancelled++; }
  void Deliver() override { delivered++; }
  std::atomic<bool> done{false};
  std::atomic<int> cancelled{0};
  int delivered = 0;
};

// Waits, at most two seconds, until the task reaches the state.
bool WaitForState(const zuNetTask& task, int state) {
  for (int i = 0; i < 400 && task.GetState() != state; i++) {
    Sys_Sleep(5);
  }
  return task.GetState() == state;
}

}  // namespace

TEST(NetTask, TheThreadStartsAtItsLevelAndAFailedStartLeavesAServiceWithoutTasks) {
  kyFrameworkTestEnv env;
  RecordingService service;
  service.Init();
  EXPECT_EQ(service.asked, (std::vector<int>{1, 1048576}));
  EXPECT_TRUE(service.IsThreadRunning());
  service.Shutdown();
  EXPECT_FALSE(service.IsThreadRunning());

  RecordingService failing;
  failing.failStart = true;
  env.Take();
  failing.Init();
  const std::string said = env.Take();
  EXPECT_NE(said.find("ZUNet : failed to start thread"), std::string::npos) << said;
  EXPECT_NE(said.find("the online service started without its thread"), std::string::npos) << said;
  EXPECT_FALSE(failing.IsThreadRunning());
  kyList<zuNetSession*> sessions;
  EXPECT_EQ(failing.GetSessionManager()->FindSessions(sessions, zuNetSessionManager::SEARCH_LAN), nullptr);
  EXPECT_FALSE(failing.StartTask(new ScriptedTask(failing)));
  failing.Shutdown();
}

TEST(NetTask, ResultsArriveOnlyInRunFrameAndACancelledTaskDeliversNothing) {
  kyFrameworkTestEnv env;
  zuNetService_Local service;
  service.Init();
  auto* task = new ScriptedTask(service);
  ASSERT_TRUE(service.StartTask(task));
  EXPECT_EQ(task->GetState(), zuNetTask::RUNNING);
  task->done = true;
  ASSERT_TRUE(WaitForState(*task, zuNetTask::FINISHED));
  Sys_Sleep(120);  // more than two passes of the thread: it never frees a task itself
  EXPECT_EQ(task->GetState(), zuNetTask::FINISHED);
  EXPECT_EQ(task->delivered, 0);
  service.RunFrame();
  EXPECT_EQ(task->GetState(), zuNetTask::READY_TO_FREE);
  EXPECT_EQ(task->delivered, 1);
  service.RunFrame();
  EXPECT_EQ(task->delivered, 1);
  service.FreeTask(task);

  auto* endless = new ScriptedTask(service);
  ASSERT_TRUE(service.StartTask(endless));
  endless->Cancel(true);
  EXPECT_GE(endless->GetState(), zuNetTask::FINISHED);
  EXPECT_EQ(endless->cancelled.load(), 1);
  service.RunFrame();
  EXPECT_EQ(endless->GetState(), zuNetTask::READY_TO_FREE);
  EXPECT_EQ(endless->delivered, 0);
  service.FreeTask(endless);

  // Freeing a task that still runs cancels it and waits for the thread to let go of it.
  auto* running = new ScriptedTask(service);
  ASSERT_TRUE(service.StartTask(running));
  service.FreeTask(running);
  // A task nobody freed is cancelled and deleted by the shutdown.
  ASSERT_TRUE(service.StartTask(new ScriptedTask(service)));
  service.Shutdown();
}


TEST(NetTask, LANSearchKeepsOnlyTaggedWholeRepliesOnceEach) {
  kyFrameworkTestEnv env;
  zuNetService_Local service;
  service.Init();
  kyFakeInfoServer server;
  auto* manager = static_cast<zuNetSessionManager_Local*>(service.GetSessionManager());
  kyList<zuLANScanInterface> loopbackOnly;
  loopbackOnly.Append({0x7F000001, 0xFF000000});
  manager->SetScanInterfaces(&loopbackOnly, server.port);

  kyList<zuNetSession*> sessions;
  zuNetTask* task = manager->FindSessions(sessions, zuNetSessionManager::SEARCH_LAN);
  ASSERT_NE(task, nullptr);
  int32_t tag1 = 0, tag2 = 0;
  sockaddr_in from{};
  ASSERT_TRUE(server.NextRequest(tag1, tag2, from));
  server.Reply(from, tag1 + 1, tag2);               // another search's tags
  server.Reply(from, tag1, tag2, (12 << 16) | 18);  // another protocol
  server.Reply(from, tag1, tag2, ASYNC_PROTOCOL_VERSION, 3);  // a cut body
  server.Reply(from, tag1, tag2);
  server.Reply(from, tag1, tag2);  // the same server twice
  // Nothing reaches the list before the task is done and the main thread's frame hands it over.
  ASSERT_TRUE(WaitForState(*task, zuNetTask::FINISHED));
  EXPECT_EQ(sessions.Num(), 0);
  service.RunFrame();
  EXPECT_EQ(task->GetState(), zuNetTask::READY_TO_FREE);
  ASSERT_EQ(sessions.Num(), 1);
  EXPECT_STREQ(sessions[0]->GetHostText(), "");
  EXPECT_EQ(std::string(sessions[0]->GetAddressText()), "localhost:" + std::to_string(server.port));
  service.FreeTask(task);

  // A search cancelled with wait stops at once and delivers nothing.
  kyList<zuNetSession*> none;
  task = manager->FindSessions(none, zuNetSessionManager::SEARCH_LAN);
  ASSERT_NE(task, nullptr);
  task->Cancel(true);
  EXPECT_GE(task->GetState(), zuNetTask::FINISHED);
  service.RunFrame();
  EXPECT_EQ(none.Num(), 0);
  service.FreeTask(task);
  sessions.DeleteContents(true);
  service.Shutdown();
}

TEST(NetTask, LANReplyCheckStaysInsideTheDatagram) {
  uint8_t data[64] = {0xFF, 0xFF, 'i', 'n', 'f', 'o', 'R', 'e', 's', 'p', 'o', 'n', 's', 'e', 0};
  // Tags 0 and 0, the right protocol word and a body length far past the datagram.
  const int32_t words[] = {0, 0, ASYNC_PROTOCOL_VERSION, 0x7FFFFFF0};
  std::memcpy(data + 15, words, sizeof(words));
  for (int size = 0; size <= 31; size++) {
    EXPECT_FALSE(zuNetTask_LANScan::IsMatchingReply(data, size, 0, 0)) << size;
  }
}
