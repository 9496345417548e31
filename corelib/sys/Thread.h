// Named worker threads with priority levels: the body (zuThreadProcess), the thread object (zuThread)
// and the platform layer beneath them (zuSysThread, POSIX threads here).
#pragma once

#include <pthread.h>

#include <atomic>

#include "corelib/text/Str.h"

typedef void* (*sysThreadProc_t)(void*);

// A thread's handle and the start recorded for it by zuSysThread::Create.
struct sysThread_t {
  pthread_t thread;
  sysThreadProc_t proc;
  void* arg;
  int level;  // 0, 1 or 2
  bool running;
};

// The platform's thread operations. Levels: 2 runs at the creator's nice value, 1 one step lower in
// priority, 0 two steps lower; unless sys_skipThreadPrio is set, which leaves every thread at the
// creator's value.
class zuSysThread {
public:
  // Records the procedure, its argument and the level; nothing runs yet. The stack size is not applied.
  static bool Create(sysThreadProc_t proc, void* arg, sysThread_t* handle, int level, int stackSize);
  // Creates the recorded thread; a failure is an engine error. Call from the owner's thread.
  static bool Start(sysThread_t* handle);
  // Waits for the thread to end; a failure only prints.
  static void Join(sysThread_t* handle);
  // Ends the calling thread.
  [[noreturn]] static void Exit(int value);
  // Where a thread of level 0 or 1 starts: lowers its own priority, then runs the recorded procedure.
  static void* setPriorityProc(void* arg);
};

// The body a thread runs. Run loops until StopRequested(); overrides of Stop also wake their thread.
class zuThreadProcess {
public:
  virtual ~zuThreadProcess() = default;
  // Clears the stop request; called by zuThread::Start before the thread is created.
  virtual void Start() { stopRequested.store(false); }
  virtual int Run(void* parms) = 0;
  virtual void Stop() { stopRequested.store(true); }

  bool StopRequested() const { return stopRequested.load(); }

private:
  std::atomic<bool> stopRequested{false};
};

// A named thread running one body, once: construct, SetName, Start, then Stop, Join and Delete.
class zuThread {
public:
  // The process is not owned.
  zuThread(zuThreadProcess* process, int level, int stackSize = 0);
  // Frees the parameter block; neither stops nor joins the thread (owners do that first).
  ~zuThread();
  zuThread(const zuThread&) = delete;
  zuThread& operator=(const zuThread&) = delete;

  void SetName(const char* name) { this->name = name; }
  const char* GetName() const { return name.c_str(); }

  // False without a process or when already started. The body gets its own copy of the size bytes
  // at parameters, so the caller may reuse its buffer at once.
  bool Start(const void* parameters = nullptr, int size = 0);
  // Asks the body to stop; does not wait.
  void Stop();
  // Waits for the thread, then frees the parameter block. The thread stays started: it runs once.
  void Join();
  bool IsStarted() const { return started; }

  // Destroys the object; null is allowed.
  static void Delete(zuThread* thread) { delete thread; }

private:
  static void* ThreadProc(void* self);

  zuThreadProcess* process;
  void* parms = nullptr;
  int level;
  sysThread_t handle;
  bool started = false;
  kyStr name;
};
