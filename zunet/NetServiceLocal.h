// The stand-alone online service: the users kept under the save path, the "ZUNet" thread that runs
// the service's tasks, and the session manager's LAN search. The DemonWare back end builds on it.
#pragma once

#include <atomic>

#include "corelib/containers/List.h"
#include "corelib/host/NetAdr.h"
#include "corelib/sys/SysLock.h"
#include "corelib/sys/Thread.h"
#include "zunet/NetService.h"

class zuNetService_Local;
class zuNetUser_Local;

// A task of the service thread. Step runs there; Deliver runs on the main thread in the service's
// RunFrame, once, after the task finished without being cancelled.
class zuNetTask_Local : public zuNetTask {
public:
  explicit zuNetTask_Local(zuNetService_Local& service) : service(service) {}
  int GetState() const override { return state.load(); }
  void Cancel(bool wait) override;

  // Service thread: one slice of work that must not block for long; true when the task is done.
  virtual bool Step() = 0;
  // Service thread: a cancelled task gives up what it holds.
  virtual void OnCancel() {}
  // Main thread: hands the results over.
  virtual void Deliver() {}

protected:
  zuNetService_Local& service;

private:
  friend class zuNetService_Local;
  std::atomic<int> state{RUNNING};
  bool cancelled = false;  // set on the service thread before the state becomes FINISHED
};

// An interface a LAN search broadcasts through; host byte order.
struct zuLANScanInterface {
  uint32_t address;
  uint32_t netmask;
};

class zuNetSessionManager_Local : public zuNetSessionManager {
public:
  explicit zuNetSessionManager_Local(zuNetService_Local& service) : service(service) {}
  // The LAN search, or the back end's search of the online lobby; null when the service thread does
  // not run or the back end has no search of that kind.
  zuNetTask* FindSessions(kyList<zuNetSession*>& result, int kind) override;
  void SetCurrentServerAddress(const netadr_t& address) override;
  // The server the local player is on; all zero for none.
  const netadr_t& GetCurrentServerAddress() const { return currentServer; }

  // The four ports a LAN search asks, from the first (27733, the server's default).
  static constexpr int LAN_SCAN_FIRST_PORT = 27733;
  static constexpr int LAN_SCAN_PORTS = 4;
  // Fixes what later searches broadcast through (null: the machine's own interfaces, read at each
  // search) and their first port; for a search that must stay on chosen interfaces.
  void SetScanInterfaces(const kyList<zuLANScanInterface>* list, int firstPort = LAN_SCAN_FIRST_PORT);

private:
  zuNetService_Local& service;
  netadr_t currentServer{};
  bool fixedInterfaces = false;
  kyList<zuLANScanInterface> scanInterfaces;
  int scanFirstPort = LAN_SCAN_FIRST_PORT;
};

class zuNetService_Local : public zuNetService, public zuThreadProcess {
public:
  static constexpr int THREAD_PRIORITY = 1;
  static constexpr int THREAD_STACK_SIZE = 1048576;
  // The longest the thread sleeps between passes when nothing wakes it.
  static constexpr int THREAD_WAKE_MSEC = 50;

  zuNetService_Local();
  ~zuNetService_Local() override;

  // Lists the users kept under the save path and starts the service thread.
  void Init() override;
  // Deactivates the active user (which saves it), then stops the thread and frees users and tasks.
  void Shutdown() override;
  void RunFrame() override;

  zuNetUser* GetActiveUser() override;
  int32_t GetNumUsers() const override { return users.Num(); }
  zuNetUser* GetUser(int32_t index) override;
  zuNetUser* CreateUser(const char* rawName) override;
  zuNetSessionManager* GetSessionManager() override { return &sessionManager; }
  void FreeTask(zuNetTask* task) override;
  // The search of SEARCH_ONLINE: the stand-alone service has no lobby.
  virtual zuNetTask* FindOnlineSessions(kyList<zuNetSession*>& result) {
    (void)result;
    return nullptr;
  }

  // Main thread: hands a new task to the service thread, which owns it until FreeTask. False (and
  // the task deleted) when the thread does not run.
  bool StartTask(zuNetTask_Local* task);
  bool IsThreadRunning() const { return thread != nullptr; }
  // Raises the signal the service thread sleeps on.
  void WakeThread() { wake.Set(); }

  // Users call these when they change state.
  void SetActiveUser(zuNetUser_Local* user) { activeUser = user; }
  zuNetUser_Local* GetActiveLocalUser() const { return activeUser; }

  // zuThreadProcess: the service thread's body and its stop request.
  int Run(void* parms) override;
  void Stop() override;

protected:
  // The thread object; a test makes it fail to start.
  virtual zuThread* NewThread(int priority, int stackSize);
  // The back end's own work at each pass of the service thread.
  virtual void RunThreadPass() {}
  // A user object of this back end for a folder.
  virtual zuNetUser_Local* NewUser(const char* rawName);

private:
  void ListUsers();
  void StopThread();
  bool StartThread();

  zuThread* thread = nullptr;
  zuSysSignal wake;
  zuSysSignal taskFinished;
  zuSysMutex taskLock;  // the task list, between the main thread and the service thread
  kyList<zuNetTask_Local*> tasks;
  kyList<zuNetUser_Local*> users;
  zuNetUser_Local* activeUser = nullptr;
  zuNetSessionManager_Local sessionManager;
  friend class zuNetTask_Local;
};

// The stand-alone back end object of the run.
zuNetService_Local* NetService_Local();
