// The process's set-up around the common start-up, its main loop and its one exit path.
#include <signal.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "corelib/host/CVar.h"
#include "corelib/host/Common.h"
#include "corelib/host/Sys.h"
#include "platform/linux/PlatformLocal.h"

kyCVar com_pid("com_pid", "0", CVF_INTEGER | CVF_SYSTEM | CVF_INIT, "process id");

extern long sys_timeBase;

void Sys_EarlyInit() {
  Sys_PendingProcessClear();
  Sys_InitSignals();
  Sys_Milliseconds();  // sets the time base
  Sys_InitThreads();
}

void Sys_LateInit() {
  Sys_StartTTY();
  com_pid.SetInteger(static_cast<int>(getpid()));
  common->Printf("pid: %d\n", com_pid.GetInteger());
  common->Printf("%1.0f MHz CPU\n", Sys_ClockTicksPerSecond() / 1000000.0);
  common->Printf("%d MB System Memory\n", Sys_GetSystemRam());
  common->Printf("%d MB Video Memory\n", Sys_GetVideoRam());
  Sys_StartAsyncThread();
}

void Sys_Exit(int status) {
  Sys_ClearPid();
  Sys_ShutdownTTY();
  Sys_ResetSignals();
  Sys_StopAsyncThread();
  fflush(stdout);
  Sys_ExecPendingProcess();
  exit(status);
}

void Sys_Quit() { Sys_Exit(0); }

void Sys_Error(const char* fmt, ...) {
  char text[4096];
  va_list args;
  va_start(args, fmt);
  vsnprintf(text, sizeof(text), fmt, args);
  va_end(args);
  Sys_Printf("Sys_Error: %s\n", text);
  Sys_Exit(1);
}

// Termination signals only leave a note; the orderly quit runs here, on the main thread, between
// frames, where the engine's state is consistent.
static void HandleQuitSignal(int sig) {
  if (sig == SIGHUP) {
    if (sys_nohup.GetBool()) {
      common->Printf("recevied SIGHUP - sys_nohup is on, ignoring\n");
      return;
    }
    common->Printf("received SIGHUP - shutting down as requested (parent process exited?)\n");
  } else {
    common->Printf("signal caught: '%s' - shutting down as requested\n", Sys_SignalName(sig));
  }
  common->Printf("Trying to exit gracefully..\n");
  Sys_BeginQuitOnSignal();
  common->Quit();
}

void Sys_MainLoop() {
  for (;;) {
    int sig = Sys_TakePendingQuitSignal();
    if (sig) {
      HandleQuitSignal(sig);
    }
    common->Frame();
  }
}
