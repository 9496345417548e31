// The Linux system-services object: forwards to the platform functions and owns the event queue.
#pragma once

#include "corelib/host/Sys.h"

// Implements the kySys interface for Linux, reached through the global sys or directly as
// sysLocal. Its methods forward to platform functions, do small conversions or, for hooks with no
// work here, give a fixed answer inline. Its own state is the event pool and the queue threaded
// through it, which belong together and, after construction, change only under the event lock. A
// record goes from the free list to a caller or the queue, and FreeEvent brings it back.
class kySysLocal : public kySys {
public:
  kySysLocal();
  ~kySysLocal() override;

  void Init() override;
  void InitPlatformService(int argc, const char* const* argv, const char* commandLine) override;
  void Shutdown() override;
  void Printf(const char* fmt, ...) override KY_PRINTF_FMT(2, 3);
  void VPrintf(const char* fmt, va_list args) override;
  void GetCPUCount(sysCPUCount_t& count) override;
  double GetClockTicks() override;
  double ClockTicksPerSecond() override;
  int GetProcessorId() override;
  void Sleep(int msec) override;
  int Milliseconds() override;
  int RealTime(sysTime_t* time) override;
  const char* TimeToString(const sysTime_t& time) override;
  const char* DateTimeToString(const sysTime_t& time) override;
  int SecondsBetween(const sysTime_t& first, const sysTime_t& second) override;
  void SecondsToTime(int seconds, sysTime_t& time, bool localTime) override;
  const char* GetProcessorString() override;
  const char* TimeToLocalizedString(const sysTime_t& time) override;
  const char* SecondsToLocalizedString(int seconds, bool localTime) override;
  const char* FPU_GetState() override;
  bool FPU_StackIsEmpty() override { return true; }
  // Echoes the argument without touching the processor's mode, so the result says nothing about
  // the actual setting; the same holds for FPU_SetDAZ.
  bool FPU_SetFTZ(bool enable) override { return enable; }
  bool FPU_SetDAZ(bool enable) override { return enable; }
  void FPU_EnableExceptions(int exceptions) override;
  void GetCurrentMemoryStatus(sysMemoryStats_t& stats) override;
  void GetExeLaunchMemoryStatus(sysMemoryStats_t& stats) override;
  int PassThroughHook(int value) override { return value; }
  int GetCallStack(uintptr_t* addresses, int max) override;
  const char* GetCallStackStr(int depth) override;
  // The text hooks return an empty string rather than null, so the result can be printed or
  // compared directly.
  const char* PlatformTextHookA() override { return ""; }
  const char* PlatformTextHookB() override { return ""; }
  const char* PlatformTextHookC() override { return ""; }
  void PlatformHookA() override {}
  sysDLLHandle_t DLL_Load(const char* path) override;
  void* DLL_GetProcAddress(sysDLLHandle_t handle, const char* name) override;
  void DLL_Unload(sysDLLHandle_t handle) override;
  int DLL_GetFileName(const char* baseName, char* buffer, int size) override;
  const char* EXEPath() override;
  sysEvent_t* MakeNoneEvent() override;
  sysEvent_t* MakeCharEvent(int character) override;
  sysEvent_t* MakeKeyEvent(int key, bool down) override;
  sysEvent_t* MakeMouseButtonEvent(int button, bool down) override;
  sysEvent_t* MakeMouseMoveEvent(int dx, int dy) override;
  sysEvent_t* MakeType9Event(int value) override;
  void FreeEvent(sysEvent_t* event) override;
  sysEvent_t* GetEvent() override;
  // The queue owns data from this call on; the caller must not free it.
  void QueueEvent(int type, int value, int value2, int dataLength, void* data) override;
  void ClearEvents() override;
  void OpenURL(const char* url, bool doExit) override;
  void StartProcess(const char* path, bool doExit) override;
  int FileTimeStamp(FILE* file) override;
  int IsDirectory(const char* path) override;
  int MessageBox(const char* title, const char* text, int style) override;
  void PlatformHookB() override {}
  int PlatformQueryHook() override { return 0; }
  void PlatformHookC() override {}
  kyWStr GetClipboardData() override;
  void SetClipboardData(const wchar_t* text) override;
  void SetServerInfoKey(const char* key, const char* value) override;
  void UpdateServerInfo() override;
  void InitInput() override;
  void ShutdownInput() override;
  kyKeyboard* GetKeyboard() override;
  kyMouse* GetMouse() override;
  zuIME* GetIME() override;
  void PlatformHookD() override {}
  void PlatformHookE() override {}
  zuControllerManager* GetControllerManager() override;
  // Callers must test for null before using the result.
  void* GetPlatformService() override { return nullptr; }
  const char* NetAdrToString(const netadr_t& address) override;
  bool IsLANAddress(const netadr_t& address) override;
  bool StringToNetAdr(const char* text, netadr_t* address, bool resolve) override;
  int GetMACAddress(uint8_t* buffer, int size) override;

  // Pool figures, for the event tests.
  int EventsAllocated() const { return eventsTotal; }
  // Counts records handed out and not yet given back, queued or not: two queued events and one
  // from MakeKeyEvent make 3.
  int EventsInUse() const { return eventsInUse; }

private:
  // Memory is taken for this many records at a time, so eventsTotal is always a multiple of 128.
  static constexpr int EVENTS_PER_BLOCK = 128;
  struct eventBlock_t {
    sysEvent_t events[EVENTS_PER_BLOCK];
    // Chains the blocks, newest first, so that ClearEvents can find them all.
    eventBlock_t* next;
  };

  sysEvent_t* AllocEvent(int type, int value, int value2, int dataLength, void* data);
  static void Unlink(sysEvent_t* node);

  // Sentinel of the circular queue, never handed out: linkNext is the oldest event and linkPrev
  // the newest. Records store its address, so the object must not be copied or moved while events
  // are queued.
  sysEvent_t queueHead;
  // Owns the memory of all records; the queue and the free list only point into these blocks.
  eventBlock_t* blocks = nullptr;
  // Singly linked through nextFree; null makes AllocEvent add a block.
  sysEvent_t* freeEvents = nullptr;
  // Grows by whole blocks and falls back to 0 in ClearEvents; FreeEvent does not lower it.
  int eventsTotal = 0;
  int eventsInUse = 0;
};

// The object that sys points to, for code that needs members outside the interface, such as
// EventsInUse.
extern kySysLocal sysLocal;
