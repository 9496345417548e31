// The POSIX thread layer under locks, signals and threads: the only code calling the thread library.
#include <sched.h>
#include <sys/resource.h>
#include <sys/time.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "corelib/Lib.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/sys/SpinLock.h"
#include "corelib/sys/SysLock.h"
#include "corelib/sys/Thread.h"

namespace {

constexpr int LOCK_SPIN_TRIES = 100;

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

}  // namespace

void zuSpinLock::LockContended() {
  // Pauses double up to a cap; past a number of rounds every look also yields.
  constexpr int MAX_PAUSES = 256;
  constexpr int ROUNDS_BEFORE_YIELD = 16;
  int pauses = 1;
  int rounds = 0;
  for (;;) {
    while (state.load(std::memory_order_relaxed) != 0) {
      for (int i = 0; i < pauses; i++) {
        CpuRelax();
      }
      if (pauses < MAX_PAUSES) {
        pauses *= 2;
      } else if (++rounds >= ROUNDS_BEFORE_YIELD) {
        sched_yield();
      }
    }
    if (state.exchange(1, std::memory_order_acquire) == 0) {
      return;
    }
  }
}

#if KY_ASSERTS_ENABLED
uintptr_t zuSpinLock::Self() { return static_cast<uintptr_t>(pthread_self()); }
#endif

void Sys_MutexInit(sysMutex_t* mutex) {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
#ifdef KY_TOOL_BUILD
  // The plug-ins' locks may be re-entered by the thread that holds them.
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
#else
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ERRORCHECK);
#endif
  pthread_mutex_init(mutex, &attr);
  pthread_mutexattr_destroy(&attr);
}

void Sys_MutexDestroy(sysMutex_t* mutex) { pthread_mutex_destroy(mutex); }

bool Sys_MutexLock(sysMutex_t* mutex, bool blocking) {
  if (!blocking) {
    return pthread_mutex_trylock(mutex) == 0;
  }
#ifdef KY_TOOL_BUILD
  pthread_mutex_lock(mutex);
  return true;
#endif
  // Engine locks are held briefly (allocator operations); a short spin avoids sleeping in the kernel
  // under contention.
  for (int i = 0; i < LOCK_SPIN_TRIES; i++) {
    if (pthread_mutex_trylock(mutex) == 0) {
      return true;
    }
    CpuRelax();
  }
  int r = pthread_mutex_lock(mutex);
  // A relock would otherwise return at once and the first unlock would end the exclusion of both holders.
  KY_ASSERT(r != EDEADLK);
  (void)r;
  return true;
}

void Sys_MutexUnlock(sysMutex_t* mutex) { pthread_mutex_unlock(mutex); }

// The editor plug-ins have no wake-up signals and start no threads: their build leaves both out,
// so a plug-in that used either would not link.
#ifndef KY_TOOL_BUILD

void Sys_SignalInit(sysSignal_t* signal) {
  Sys_MutexInit(&signal->mutex);
  pthread_cond_init(&signal->cond, nullptr);
  signal->signaled = false;
  signal->waiting = false;
}

void Sys_SignalDestroy(sysSignal_t* signal) {
  pthread_mutex_destroy(&signal->mutex);
  pthread_cond_destroy(&signal->cond);
}

namespace {

// The caller holds the signal's lock.
void SetLocked(sysSignal_t* signal) {
  if (signal->waiting) {
    pthread_cond_signal(&signal->cond);
  } else {
    signal->signaled = true;
  }
}

// The caller holds the signal's lock; it is released on return.
bool WaitLocked(sysSignal_t* signal, int timeout) {
  if (signal->signaled) {
    signal->signaled = false;
    pthread_mutex_unlock(&signal->mutex);
    return true;
  }
  signal->waiting = true;
  if (timeout == -1) {
    pthread_cond_wait(&signal->cond, &signal->mutex);
  } else {
    timeval now;
    gettimeofday(&now, nullptr);
    // Other negative timeouts do not wait.
    timespec deadline = Sys_SignalDeadline(now.tv_sec, now.tv_usec, timeout < 0 ? 0 : timeout);
    pthread_cond_timedwait(&signal->cond, &signal->mutex, &deadline);
  }
  signal->waiting = false;
  pthread_mutex_unlock(&signal->mutex);
  return true;
}

}  // namespace

timespec Sys_SignalDeadline(long seconds, long microseconds, int timeoutMs) {
  timespec ts;
  ts.tv_sec = seconds + timeoutMs / 1000;
  ts.tv_nsec = microseconds * 1000 + static_cast<long>(timeoutMs % 1000) * 1000000;
  if (ts.tv_nsec >= 1000000000) {
    ts.tv_sec++;
    ts.tv_nsec -= 1000000000;
  }
  return ts;
}

void Sys_SignalSet(sysSignal_t* signal) {
  pthread_mutex_lock(&signal->mutex);
  SetLocked(signal);
  pthread_mutex_unlock(&signal->mutex);
}

void Sys_SignalClear(sysSignal_t* signal) {
  pthread_mutex_lock(&signal->mutex);
  signal->signaled = false;
  pthread_mutex_unlock(&signal->mutex);
}

bool Sys_SignalWait(sysSignal_t* signal, int timeout) {
  pthread_mutex_lock(&signal->mutex);
  return WaitLocked(signal, timeout);
}

bool Sys_SignalAndWait(sysSignal_t* toSet, sysSignal_t* waitFor, int timeout) {
  pthread_mutex_lock(&waitFor->mutex);
  pthread_mutex_lock(&toSet->mutex);
  SetLocked(toSet);
  pthread_mutex_unlock(&toSet->mutex);
  return WaitLocked(waitFor, timeout);
}

bool zuSysSignal::HasWaiter() {
  pthread_mutex_lock(&handle.mutex);
  bool w = handle.waiting;
  pthread_mutex_unlock(&handle.mutex);
  return w;
}

// ---------------------------------------------------------------------------------------------
// Threads

namespace {

// The nice value seen by the previous start; any value, -1 included, is a valid nice value.
bool haveLastPriority = false;
int lastPriority = 0;

// getpriority may legitimately return -1, so failure shows only through errno.
bool ReadNice(int& value) {
  errno = 0;
  value = getpriority(PRIO_PROCESS, 0);
  return !(value == -1 && errno != 0);
}

}  // namespace

bool zuSysThread::Create(sysThreadProc_t proc, void* arg, sysThread_t* handle, int level, int stackSize) {
  (void)stackSize;  // every thread gets the platform's default stack
  handle->proc = proc;
  handle->arg = arg;
  handle->level = level < 0 ? 0 : (level > 2 ? 2 : level);
  handle->running = false;
  return true;
}

bool zuSysThread::Start(sysThread_t* handle) {
  sysThreadProc_t entry = handle->proc;
  void* arg = handle->arg;
  bool skip = kyLib::cvarSystem && kyLib::cvarSystem->GetCVarBool("sys_skipThreadPrio");
  if (!skip) {
    int prio;
    if (!ReadNice(prio)) {
      int err = errno;
      kyLib::Error("zuSysThread::Start getpriority failed %d %s", err, std::strerror(err));
    }
    if (haveLastPriority && lastPriority != prio) {
      kyLib::Warning("zuSysThread::Start: process priority has changed: %d -> %d\n", lastPriority, prio);
    }
    lastPriority = prio;
    haveLastPriority = true;
    if (handle->level != 2) {
      entry = setPriorityProc;
      arg = handle;
    }
  }
  int r = pthread_create(&handle->thread, nullptr, entry, arg);
  if (r != 0) {
    kyLib::Error("zuSysThread::Create ERROR: pthread_create failed - %d %s", r, std::strerror(r));
  }
  handle->running = true;
  return true;
}

void zuSysThread::Join(sysThread_t* handle) {
  if (!handle->running) {
    return;  // never created: nothing to wait for
  }
  int r = pthread_join(handle->thread, nullptr);
  if (r != 0) {
    kyLib::Printf("zuSysThread::Join pthread_join failed: %d %s\n", r, std::strerror(r));
  }
  handle->running = false;
}

void zuSysThread::Exit(int value) { pthread_exit(reinterpret_cast<void*>(static_cast<intptr_t>(value))); }

void* zuSysThread::setPriorityProc(void* arg) {
  sysThread_t* handle = static_cast<sysThread_t*>(arg);
  int prio;
  if (!ReadNice(prio)) {
    int err = errno;
    kyLib::Error("zuSysThread::setPriorityProc getpriority failed %d %s", err, std::strerror(err));
  }
  int wanted = prio + 2 - handle->level;
  // On Linux this changes only the calling thread.
  if (setpriority(PRIO_PROCESS, 0, wanted) != 0) {
    int err = errno;
    std::printf("zuSysThread::setPriorityProc setpriority failed %d %s\n", err, std::strerror(err));
  } else {
    std::printf("thread priority set to %d\n", wanted);
  }
  std::fflush(stdout);
  return handle->proc(handle->arg);
}

#endif  // KY_TOOL_BUILD
