// Locks and auto-reset wake-up signals, over the per-platform Sys_ function layer (POSIX threads here).
#pragma once

#include <pthread.h>
#include <ctime>

// A mutex of the error-checking kind.
typedef pthread_mutex_t sysMutex_t;

// An auto-reset wake-up event for one waiting thread.
struct sysSignal_t {
  pthread_mutex_t mutex;  // guards the two flags and the wait
  pthread_cond_t cond;
  bool signaled;  // a set that found no waiting thread, kept for the next wait
  bool waiting;   // a thread is between the start and the end of a wait
};

// The platform layer: the only code that calls the thread library.
void Sys_MutexInit(sysMutex_t* mutex);
void Sys_MutexDestroy(sysMutex_t* mutex);
// Blocking: waits and returns true. Locking a mutex the calling thread already holds is a programming
// error (an assertion in debug builds; otherwise it returns at once with the lock held once).
// Non-blocking: one try; false when the lock is busy, also when the caller holds it.
bool Sys_MutexLock(sysMutex_t* mutex, bool blocking);
// An unlock by a thread that does not hold the lock fails and changes nothing.
void Sys_MutexUnlock(sysMutex_t* mutex);

// Timeouts are in milliseconds; -1 waits without limit.
void Sys_SignalInit(sysSignal_t* signal);
void Sys_SignalDestroy(sysSignal_t* signal);
void Sys_SignalSet(sysSignal_t* signal);
void Sys_SignalClear(sysSignal_t* signal);
// Returns true in every case: a timeout, a wake-up and a spurious wake-up look the same.
bool Sys_SignalWait(sysSignal_t* signal, int timeout);
// Holding waitFor's lock, sets toSet as Sys_SignalSet does, then waits on waitFor.
bool Sys_SignalAndWait(sysSignal_t* toSet, sysSignal_t* waitFor, int timeout);
// The wall-clock deadline timeoutMs after the time given in seconds and microseconds.
timespec Sys_SignalDeadline(long seconds, long microseconds, int timeoutMs);

// Every engine lock. Owners hold it as a member or a static object.
class zuSysMutex {
public:
  zuSysMutex() { Sys_MutexInit(&handle); }
  ~zuSysMutex() { Sys_MutexDestroy(&handle); }
  zuSysMutex(const zuSysMutex&) = delete;
  zuSysMutex& operator=(const zuSysMutex&) = delete;

  // Blocking always returns true; non-blocking returns false when the lock is busy.
  bool Lock(bool blocking = true) { return Sys_MutexLock(&handle, blocking); }
  void Unlock() { Sys_MutexUnlock(&handle); }

private:
  sysMutex_t handle;
};

// Holds a zuSysMutex for the lifetime of the object.
class zuScopedLock {
public:
  explicit zuScopedLock(zuSysMutex& m) : mutex(m) { mutex.Lock(); }
  ~zuScopedLock() { mutex.Unlock(); }
  zuScopedLock(const zuScopedLock&) = delete;
  zuScopedLock& operator=(const zuScopedLock&) = delete;

private:
  zuSysMutex& mutex;
};

// An auto-reset wake-up signal serving one waiting thread at a time.
class zuSysSignal {
public:
  zuSysSignal() { Sys_SignalInit(&handle); }
  ~zuSysSignal() { Sys_SignalDestroy(&handle); }
  zuSysSignal(const zuSysSignal&) = delete;
  zuSysSignal& operator=(const zuSysSignal&) = delete;

  // Wakes the waiting thread, or keeps the signal set for the next wait when nobody waits.
  void Set() { Sys_SignalSet(&handle); }
  void Clear() { Sys_SignalClear(&handle); }
  // Returns true in every case; callers re-check their own state after each wait.
  bool Wait(int timeout = -1) { return Sys_SignalWait(&handle, timeout); }
  // Sets other, then waits on this signal; this signal's lock is taken first.
  bool SignalAndWait(zuSysSignal& other, int timeout = -1) { return Sys_SignalAndWait(&other.handle, &handle, timeout); }

  // True while a thread sleeps in a wait on this signal (for owners that must know a wait began).
  bool HasWaiter();

private:
  sysSignal_t handle;
};
