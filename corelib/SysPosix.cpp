// The POSIX thread layer under locks, signals and threads: the only code calling the thread library.
#include <cerrno>
#include <sys/time.h>

#include "corelib/Lib.h"
#include "corelib/SysLock.h"

void Sys_MutexInit(sysMutex_t* mutex) {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ERRORCHECK);
  pthread_mutex_init(mutex, &attr);
  pthread_mutexattr_destroy(&attr);
}

void Sys_MutexDestroy(sysMutex_t* mutex) { pthread_mutex_destroy(mutex); }

bool Sys_MutexLock(sysMutex_t* mutex, bool blocking) {
  if (!blocking) {
    return pthread_mutex_trylock(mutex) == 0;
  }
  int r = pthread_mutex_lock(mutex);
  // A relock would otherwise return at once and the first unlock would end the exclusion of both holders.
  KY_ASSERT(r != EDEADLK);
  (void)r;
  return true;
}

void Sys_MutexUnlock(sysMutex_t* mutex) { pthread_mutex_unlock(mutex); }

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
