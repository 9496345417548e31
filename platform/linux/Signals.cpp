// Signal handling, the platform's thread table and the Async thread that drives the fixed tics.
#include <errno.h>
#include <execinfo.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <type_traits>
#include <cstdio>
#include <cstring>

#include "corelib/host/CVar.h"
#include "corelib/host/Common.h"
#include "corelib/host/Sys.h"
#include "corelib/sys/SysLock.h"
#include "platform/linux/PlatformLocal.h"

kyCVar sys_nohup("sys_nohup", "0", CVF_BOOL | CVF_SYSTEM | CVF_NOCHEAT,
                 "ignore SIGHUP signals. by default the server daemon will shutdown when getting those");
kyCVar sys_skipThreadPrio("sys_skipThreadPrio", "0", CVF_BOOL | CVF_SYSTEM | CVF_NOCHEAT,
                          "Do not attempt to set threading priorities");

namespace {

struct caughtSignal_t {
  int sig;
  const char* name;
  bool fault;  // a fault ends the process at once; the others ask for an orderly quit
};

const caughtSignal_t caughtSignals[] = {
    {SIGHUP, "SIGHUP", false},   {SIGINT, "SIGINT", false},   {SIGTERM, "SIGTERM", false},
    {SIGQUIT, "SIGQUIT", false}, {SIGPIPE, "SIGPIPE", false}, {SIGILL, "SIGILL", true},
    {SIGTRAP, "SIGTRAP", true},  {SIGABRT, "SIGABRT", true},  {SIGBUS, "SIGBUS", true},
    {SIGFPE, "SIGFPE", true},    {SIGSEGV, "SIGSEGV", true},
};

char fatalErrorText[1024];
const void* gameEntryPoint = nullptr;
volatile sig_atomic_t pendingQuitSignal = 0;
volatile sig_atomic_t quitSignalsSeen = 0;
// A termination request (SIGINT, SIGTERM, SIGQUIT) that the main loop has not acted on within this
// time ends the process from the signal path: a start-up step or a frame that never returns must
// not keep the program from ending. SIGHUP may be ignored by choice and SIGPIPE is no request.
constexpr unsigned QUIT_SIGNAL_GRACE_SECONDS = 5;
volatile sig_atomic_t watchedQuitSignal = 0;

const char* SignalName(int sig) {
  for (const caughtSignal_t& s : caughtSignals) {
    if (s.sig == sig) {
      return s.name;
    }
  }
  return "unknown signal";
}

// ---- async-signal-safe output ----

void SafeWrite(const char* text) {
  size_t length = strlen(text);
  while (length > 0) {
    ssize_t n = write(STDOUT_FILENO, text, length);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) {
        continue;
      }
      return;
    }
    text += n;
    length -= static_cast<size_t>(n);
  }
}

void SafeWriteInt(long value) {
  char text[32];
  char* p = text + sizeof(text) - 1;
  *p = '\0';
  bool negative = value < 0;
  unsigned long v = negative ? static_cast<unsigned long>(-value) : static_cast<unsigned long>(value);
  do {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v);
  if (negative) {
    *--p = '-';
  }
  SafeWrite(p);
}

void SafeWriteHex(uintptr_t value) {
  char text[2 + 2 * sizeof(uintptr_t) + 1];
  char* p = text + sizeof(text) - 1;
  *p = '\0';
  do {
    *--p = "0123456789abcdef"[value & 0xF];
    value >>= 4;
  } while (value);
  *--p = 'x';
  *--p = '0';
  SafeWrite(p);
}

const char* FPECodeName(int code) {
  switch (code) {
    case FPE_INTDIV: return "FPE_INTDIV\n";
    case FPE_INTOVF: return "FPE_INTOVF\n";
    case FPE_FLTDIV: return "FPE_FLTDIV\n";
    case FPE_FLTOVF: return "FPE_FLTOVF\n";
    case FPE_FLTUND: return "FPE_FLTUND\n";
    case FPE_FLTRES: return "FPE_FLTRES\n";
    case FPE_FLTINV: return "FPE_FLTINV\n";
    case FPE_FLTSUB: return "FPE_FLTSUB\n";
    default: return "\n";
  }
}

// A fault: report with signal-safe calls only, restore the terminal, drop the lock file and end
// with 128 + the signal number. The engine is not shut down here: its state cannot be trusted.
void FaultHandler(int sig, siginfo_t* info, void*) {
  if (sig == SIGFPE) {
    SafeWrite("SIGFPE: ");
    SafeWrite(FPECodeName(info ? info->si_code : 0));
  } else {
    SafeWrite("signal caught: '");
    SafeWrite(SignalName(sig));
    SafeWrite("', si_code ");
    SafeWriteInt(info ? info->si_code : 0);
    SafeWrite("\ncallstack:\n");
    // One line a frame with its function's name: the program's own from the table read at start-up,
    // those of shared libraries from their exports (that form writes straight to the descriptor).
    void* frames[32];
    int count = backtrace(frames, 32);
    for (int i = 0; i < count; i++) {
      const uintptr_t address = reinterpret_cast<uintptr_t>(frames[i]);
      const char* name = nullptr;
      uintptr_t offset = 0;
      // A return address may lie just past its caller's last instruction: look up the byte before.
      if (address > 0 && Sys_FindProgramSymbol(address - 1, &name, &offset)) {
        SafeWrite(name);
        SafeWrite("+");
        SafeWriteHex(offset + 1);
        SafeWrite(" [");
        SafeWriteHex(address);
        SafeWrite("]\n");
      } else {
        backtrace_symbols_fd(&frames[i], 1, STDOUT_FILENO);
      }
    }
  }
  if (fatalErrorText[0]) {
    SafeWrite("Was in fatal error shutdown: ");
    SafeWrite(fatalErrorText);
    SafeWrite("\n");
  }
  Sys_RestoreTTYSignalSafe();
  Sys_ClearPidSignalSafe();
  _exit(128 + sig);
}

// A termination request: the main loop turns it into an orderly quit. A further request after
// the quit has begun ends the process at once.
void QuitHandler(int sig, siginfo_t*, void*) {
  if (quitSignalsSeen < 0) {
    SafeWrite("double fault: '");
    SafeWrite(SignalName(sig));
    SafeWrite("', bailing out\n");
    Sys_RestoreTTYSignalSafe();
    Sys_ClearPidSignalSafe();
    _exit(128 + sig);
  }
  pendingQuitSignal = sig;
  if (sig != SIGHUP && sig != SIGPIPE && !watchedQuitSignal) {
    watchedQuitSignal = sig;
    alarm(QUIT_SIGNAL_GRACE_SECONDS);
  }
}

void QuitGraceHandler(int) {
  const int sig = watchedQuitSignal;
  if (quitSignalsSeen < 0 || !sig) {
    return;
  }
  SafeWrite("'");
  SafeWrite(SignalName(sig));
  SafeWrite("' not acted on within ");
  SafeWriteInt(QUIT_SIGNAL_GRACE_SECONDS);
  SafeWrite(" s, ending the process\n");
  Sys_RestoreTTYSignalSafe();
  Sys_ClearPidSignalSafe();
  _exit(128 + sig);
}

}  // namespace

void Sys_InitSignals() {
  fatalErrorText[0] = '\0';
  // The first backtrace may load its unwinder; do it now rather than inside a handler, and read the
  // program's function names while allocating is still safe.
  void* warm[2];
  backtrace(warm, 2);
  Sys_LoadProgramSymbols();
  for (const caughtSignal_t& s : caughtSignals) {
    struct sigaction action;
    memset(&action, 0, sizeof(action));
    sigemptyset(&action.sa_mask);
    // SA_RESTART: a signal during a blocked read or write must not make that call fail.
    action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_RESTART;
    action.sa_sigaction = s.fault ? FaultHandler : QuitHandler;
    if (sigaction(s.sig, &action, nullptr) == -1) {
      if (s.sig == SIGFPE) {
        Sys_Printf("Failed to set SIGFPE handler: %s\n", strerror(errno));
      } else {
        Sys_Printf("Failed to set %s handler: %s\n", s.name, strerror(errno));
      }
    }
  }
  watchedQuitSignal = 0;
  signal(SIGALRM, QuitGraceHandler);
  signal(SIGTTIN, SIG_IGN);
  signal(SIGTTOU, SIG_IGN);
  // Past a file-size limit a write fails with EFBIG, which the writer reports, instead of the
  // signal ending the process in the middle of a file.
  signal(SIGXFSZ, SIG_IGN);
}

void Sys_ResetSignals() {
  for (const caughtSignal_t& s : caughtSignals) {
    struct sigaction action;
    memset(&action, 0, sizeof(action));
    sigemptyset(&action.sa_mask);
    action.sa_handler = SIG_DFL;
    if (sigaction(s.sig, &action, nullptr) == -1) {
      Sys_Printf("Failed to reset %s handler: %s\n", s.name, strerror(errno));
    }
  }
  signal(SIGXFSZ, SIG_DFL);
  alarm(0);
  signal(SIGALRM, SIG_DFL);
}

int Sys_TakePendingQuitSignal() {
  int sig = pendingQuitSignal;
  pendingQuitSignal = 0;
  return sig;
}

void Sys_BeginQuitOnSignal() {
  quitSignalsSeen = -1;
  alarm(0);  // the orderly quit has begun; a further request ends the process at once
}

const char* Sys_SignalName(int sig) { return SignalName(sig); }

void Sys_SetFatalError(const char* text) { snprintf(fatalErrorText, sizeof(fatalErrorText), "%s", text ? text : ""); }

void Sys_SetGameEntryPoint(const void* address) { gameEntryPoint = address; }

int Sys_GetCallStack(uintptr_t* addresses, int max) {
  if (!addresses || max <= 0) {
    return 0;
  }
  void* frames[64];
  int want = max < 64 ? max : 64;
  int count = backtrace(frames, want);
  for (int i = 0; i < max; i++) {
    addresses[i] = i < count ? reinterpret_cast<uintptr_t>(frames[i]) : 0;
  }
  return count;
}

const char* Sys_GetCallStackString(int depth) {
  static thread_local char text[2048];
  int length = snprintf(text, 21, "0x%lx\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(gameEntryPoint)));
  if (length < 0) {
    length = 0;
  } else if (length > 20) {
    length = 20;
  }
  uintptr_t addresses[32];
  int max = depth < 32 ? depth : 32;
  if (max < 0) {
    max = 0;
  }
  Sys_GetCallStack(addresses, max);
  for (int i = 0; i < max; i++) {
    int room = 2047 - length;
    if (room <= 0) {
      break;
    }
    int n = snprintf(text + length, static_cast<size_t>(room) + 1, "[0x%08lx]\n", static_cast<unsigned long>(addresses[i]));
    length += (n < 0) ? 0 : (n > room ? room : n);
    if (addresses[i] == 0) {
      break;
    }
  }
  text[length] = '\0';
  return text;
}

// ---- thread table ----

namespace {

constexpr int MAX_THREADS = 10;

pthread_mutex_t threadTableLock;
sysThreadInfo_t* threadTable[MAX_THREADS];
int threadCount = 0;

sysThreadInfo_t asyncThread;
std::atomic<bool> asyncStop{false};
// The Async thread waits for its next tic on this signal, so a stop request ends the wait at once
// instead of leaving the exit path to join a thread that is still asleep.
zuSysSignal asyncWake;

// The public thread record holds the thread id as an opaque integer.
static_assert(std::is_integral<pthread_t>::value && sizeof(pthread_t) <= sizeof(sysThreadHandle_t),
              "a thread id fits the opaque thread handle");
pthread_t ThreadId(const sysThreadInfo_t& thread) { return static_cast<pthread_t>(thread.handle); }

}  // namespace

void Sys_CreateThread(sysThreadMain_t function, void* arg, int, sysThreadInfo_t& thread, const char* name) {
  pthread_mutex_lock(&threadTableLock);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  if (pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_JOINABLE) != 0) {
    pthread_attr_destroy(&attr);
    pthread_mutex_unlock(&threadTableLock);
    common->Error("ERROR: pthread_attr_setdetachstate %s failed\n", name);
  }
  pthread_t id;
  if (pthread_create(&id, &attr, function, arg) != 0) {
    pthread_attr_destroy(&attr);
    pthread_mutex_unlock(&threadTableLock);
    common->Error("ERROR: pthread_create %s failed\n", name);
  }
  thread.handle = static_cast<sysThreadHandle_t>(id);
  pthread_attr_destroy(&attr);
  thread.running = true;
  snprintf(thread.name, sizeof(thread.name), "%s", name);
  if (threadCount >= MAX_THREADS) {
    common->DPrintf("WARNING: MAX_THREADS reached\n");
  } else {
    threadTable[threadCount++] = &thread;
  }
  pthread_mutex_unlock(&threadTableLock);
}

void Sys_DestroyThread(sysThreadInfo_t& thread) {
  if (!thread.running) {
    return;
  }
  if (!pthread_equal(ThreadId(thread), pthread_self())) {
    if (pthread_join(ThreadId(thread), nullptr) != 0) {
      Sys_Printf("ERROR: pthread_join %s failed\n", thread.name);
    }
  } else {
    pthread_detach(ThreadId(thread));
  }
  thread.running = false;
  pthread_mutex_lock(&threadTableLock);
  for (int i = 0; i < threadCount; i++) {
    if (threadTable[i] == &thread) {
      memmove(&threadTable[i], &threadTable[i + 1], static_cast<size_t>(threadCount - i - 1) * sizeof(threadTable[0]));
      threadCount--;
      break;
    }
  }
  pthread_mutex_unlock(&threadTableLock);
}

int Sys_NumListedThreads() {
  pthread_mutex_lock(&threadTableLock);
  int count = threadCount;
  pthread_mutex_unlock(&threadTableLock);
  return count;
}

namespace {

void* AsyncThreadMain(void*) {
  while (!asyncStop.load()) {
    int last = common->GetLastTicTime();
    int wait = 33;
    if (last != 0) {
      // Wrap-safe: the difference of two clock readings, not their comparison.
      wait = static_cast<int>(static_cast<uint32_t>(last) + 33u - static_cast<uint32_t>(Sys_Milliseconds()));
    }
    if (wait > 33) {
      wait = 33;
    }
    if (wait > 0) {
      asyncWake.Wait(wait);
    }
    if (asyncStop.load()) {
      break;
    }
    common->RunFixedTics();
  }
  return nullptr;
}

}  // namespace

void Sys_InitThreads() {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ERRORCHECK);
  pthread_mutex_init(&threadTableLock, &attr);
  pthread_mutexattr_destroy(&attr);
  threadCount = 0;
  asyncThread = sysThreadInfo_t{};
}

void Sys_StartAsyncThread() {
  if (asyncThread.running) {
    common->Printf("Async thread already running\n");
  } else {
    asyncStop = false;
    asyncWake.Clear();  // a wake-up left by an earlier stop
    Sys_CreateThread(AsyncThreadMain, nullptr, 0, asyncThread, "Async");
  }
  common->Printf("Async thread started\n");
}

void Sys_StopAsyncThread() {
  asyncStop = true;
  asyncWake.Set();
  Sys_DestroyThread(asyncThread);
}

bool Sys_AsyncThreadRunning() { return asyncThread.running; }
