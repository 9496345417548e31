// The system-services interface through which the engine and the game module reach the operating
// system, and the platform's free Sys_ functions that the framework calls directly.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "corelib/Defines.h"
#include "corelib/host/NetAdr.h"
#include "corelib/text/WStr.h"

// Calendar record: the fields of struct tm in this order, each 32 bits.
struct sysTime_t {
  int32_t tm_sec;
  int32_t tm_min;
  int32_t tm_hour;
  int32_t tm_mday;
  int32_t tm_mon;
  int32_t tm_year;
  int32_t tm_wday;
  int32_t tm_yday;
  int32_t tm_isdst;
};
static_assert(sizeof(sysTime_t) == 36, "calendar record is nine 32-bit integers");

struct sysCPUCount_t {
  int32_t logicalCount;
  int32_t physicalCount;
  int32_t reserved;  // always 4 on this platform
};
static_assert(sizeof(sysCPUCount_t) == 12, "CPU count record is three 32-bit integers");

// Filled by no operation on this platform; its layout belongs to the callers.
struct sysMemoryStats_t {
  int32_t memoryLoad;
  int32_t availPhysical;
  int32_t totalPhysical;
  int32_t availPageFile;
  int32_t totalPageFile;
  int32_t availVirtual;
  int32_t totalVirtual;
  int32_t availExtendedVirtual;
};

enum sysEventType_t {
  SE_NONE = 0,
  SE_KEY = 1,                // value: key number, value2: down flag
  SE_CHAR = 2,               // value: key number or 0, value2: character
  SE_MOUSE = 3,              // value: dx, value2: dy
  SE_MOUSE_BUTTON = 4,       // value: button, value2: down flag
  SE_CONTROLLER_BUTTON = 7,  // value: button, value2: device hash * 2 + down
  SE_CONSOLE = 8,            // data: one terminated command line
  SE_TYPE9 = 9,
};

// One system event. Records come from the system services' pool; a record owns its data
// (allocated with Mem_Alloc) until the record is reused or the events are cleared.
struct sysEvent_t {
  int32_t evType;
  int32_t evValue;
  int32_t evValue2;
  int32_t evPtrLength;
  void* evPtr;
  // Queue membership: an unlinked node points at itself.
  sysEvent_t* linkNext;
  sysEvent_t* linkPrev;
  sysEvent_t* linkOwner;
  sysEvent_t* nextFree;
};

class kyKeyboard;
class kyMouse;
class zuIME;
class zuControllerManager;

// Handle of a loaded shared library; 0 when none.
typedef intptr_t sysDLLHandle_t;

class kySys {
public:
  virtual ~kySys() = default;

  virtual void Init() = 0;
  virtual void InitPlatformService(int argc, const char* const* argv, const char* commandLine) = 0;
  virtual void Shutdown() = 0;
  // Prints to the standard output around the tty console's input line.
  virtual void Printf(const char* fmt, ...) KY_PRINTF_FMT(2, 3) = 0;
  virtual void VPrintf(const char* fmt, va_list args) = 0;
  virtual void GetCPUCount(sysCPUCount_t& count) = 0;
  // The processor's time-stamp counter and its rate.
  virtual double GetClockTicks() = 0;
  virtual double ClockTicksPerSecond() = 0;
  virtual int GetProcessorId() = 0;
  virtual void Sleep(int msec) = 0;
  // Milliseconds since the program started; wraps after about 24 days, so compare with differences.
  virtual int Milliseconds() = 0;
  // Seconds since 1970 (UTC); fills the record with the local calendar time when one is given.
  virtual int RealTime(sysTime_t* time) = 0;
  // The returned texts live in static buffers of the calling thread, overwritten by its next call.
  virtual const char* TimeToString(const sysTime_t& time) = 0;
  virtual const char* DateTimeToString(const sysTime_t& time) = 0;
  virtual int SecondsBetween(const sysTime_t& first, const sysTime_t& second) = 0;
  virtual void SecondsToTime(int seconds, sysTime_t& time, bool localTime) = 0;
  virtual const char* GetProcessorString() = 0;
  virtual const char* TimeToLocalizedString(const sysTime_t& time) = 0;
  virtual const char* SecondsToLocalizedString(int seconds, bool localTime) = 0;
  virtual const char* FPU_GetState() = 0;
  virtual bool FPU_StackIsEmpty() = 0;
  virtual bool FPU_SetFTZ(bool enable) = 0;
  virtual bool FPU_SetDAZ(bool enable) = 0;
  virtual void FPU_EnableExceptions(int exceptions) = 0;
  virtual void GetCurrentMemoryStatus(sysMemoryStats_t& stats) = 0;
  virtual void GetExeLaunchMemoryStatus(sysMemoryStats_t& stats) = 0;
  virtual int PassThroughHook(int value) = 0;
  // Fills at most max return addresses of the calling thread, zeroes the rest; returns the count.
  virtual int GetCallStack(uintptr_t* addresses, int max) = 0;
  virtual const char* GetCallStackStr(int depth) = 0;
  virtual const char* PlatformTextHookA() = 0;
  virtual const char* PlatformTextHookB() = 0;
  virtual const char* PlatformTextHookC() = 0;
  virtual void PlatformHookA() = 0;
  // 0 on failure (the loader's message is printed).
  virtual sysDLLHandle_t DLL_Load(const char* path) = 0;
  virtual void* DLL_GetProcAddress(sysDLLHandle_t handle, const char* name) = 0;
  virtual void DLL_Unload(sysDLLHandle_t handle) = 0;
  // "<base>x86.so" into the buffer; -1 when it had to be cut.
  virtual int DLL_GetFileName(const char* baseName, char* buffer, int size) = 0;
  virtual const char* EXEPath() = 0;
  // Events made here are not queued; give them back with FreeEvent.
  virtual sysEvent_t* MakeNoneEvent() = 0;
  virtual sysEvent_t* MakeCharEvent(int character) = 0;
  virtual sysEvent_t* MakeKeyEvent(int key, bool down) = 0;
  virtual sysEvent_t* MakeMouseButtonEvent(int button, bool down) = 0;
  virtual sysEvent_t* MakeMouseMoveEvent(int dx, int dy) = 0;
  virtual sysEvent_t* MakeType9Event(int value) = 0;
  virtual void FreeEvent(sysEvent_t* event) = 0;
  // The front of the queue, left queued; null when empty.
  virtual sysEvent_t* GetEvent() = 0;
  // The record takes ownership of data, which must come from Mem_Alloc.
  virtual void QueueEvent(int type, int value, int value2, int dataLength, void* data) = 0;
  virtual void ClearEvents() = 0;
  virtual void OpenURL(const char* url, bool doExit) = 0;
  // Runs the program at path (one argument, blanks and all) with no shell.
  virtual void StartProcess(const char* path, bool doExit) = 0;
  virtual int FileTimeStamp(FILE* file) = 0;
  // 1 directory, 0 anything else that exists, -1 when the path cannot be examined.
  virtual int IsDirectory(const char* path) = 0;
  virtual int MessageBox(const char* title, const char* text, int style) = 0;
  virtual void PlatformHookB() = 0;
  virtual int PlatformQueryHook() = 0;
  virtual void PlatformHookC() = 0;
#ifdef KY_TOOL_BUILD
  // The host's wide string (see kyCommon::LocalizeText): not for a plug-in.
  virtual kyHostWideString GetClipboardData() = 0;
#else
  virtual kyWStr GetClipboardData() = 0;
#endif
  virtual void SetClipboardData(const wchar_t* text) = 0;
  // Forwarded to the session.
  virtual void SetServerInfoKey(const char* key, const char* value) = 0;
  virtual void UpdateServerInfo() = 0;
  // Starts the keyboard, the input method and the game controllers; the reverse stops them.
  virtual void InitInput() = 0;
  virtual void ShutdownInput() = 0;
  // The input objects of the window layer; never null.
  virtual kyKeyboard* GetKeyboard() = 0;
  virtual kyMouse* GetMouse() = 0;
  virtual zuIME* GetIME() = 0;
  virtual void PlatformHookD() = 0;
  virtual void PlatformHookE() = 0;
  virtual zuControllerManager* GetControllerManager() = 0;
  // The platform's online-service object; null on this platform.
  virtual void* GetPlatformService() = 0;
  // Network-address helpers; the text lives in a buffer the next address text overwrites.
  virtual const char* NetAdrToString(const netadr_t& address) = 0;
  virtual bool IsLANAddress(const netadr_t& address) = 0;
  virtual bool StringToNetAdr(const char* text, netadr_t* address, bool resolve) = 0;
  // The first Ethernet hardware address, at most size bytes; the count copied, 0 when none.
  virtual int GetMACAddress(uint8_t* buffer, int size) = 0;
};

extern kySys* sys;

// Entry, set-up and the one exit path of the process.
void Sys_EarlyInit();
void Sys_LateInit();
[[noreturn]] void Sys_Quit();
[[noreturn]] void Sys_Error(const char* fmt, ...) KY_PRINTF_FMT(1, 2);
[[noreturn]] void Sys_Exit(int status);
// Runs the common object's frame until the process exits; turns termination signals into a quit.
[[noreturn]] void Sys_MainLoop();

// Terminal console.
void Sys_Printf(const char* fmt, ...) KY_PRINTF_FMT(1, 2);
void Sys_VPrintf(const char* fmt, va_list args);
void Sys_DebugPrintf(const char* fmt, ...) KY_PRINTF_FMT(1, 2);
void Sys_StartTTY();
void Sys_ShutdownTTY();
// A completed line in a static buffer, or null.
const char* Sys_ConsoleInput();
void Sys_PollConsoleInput();

// The platform's handle of a thread, kept opaque so that this header needs no thread library.
typedef uintptr_t sysThreadHandle_t;

// The record of a thread the platform layer started itself: its name and handle (at most 10 are
// listed at once).
struct sysThreadInfo_t {
  sysThreadHandle_t handle;
  bool running;
  char name[64];
};
typedef void* (*sysThreadMain_t)(void* arg);

// Signals, threads, the Async thread.
void Sys_InitSignals();
void Sys_ResetSignals();
void Sys_SetFatalError(const char* text);
void Sys_SetGameEntryPoint(const void* address);
const char* Sys_GetCallStackString(int depth);
void Sys_InitThreads();
// Starts a joinable thread and lists it; the priority is not used on this platform. A failure is a
// common error.
void Sys_CreateThread(sysThreadMain_t function, void* arg, int priority, sysThreadInfo_t& thread, const char* name);
// Waits for the thread to end (never the calling thread itself) and drops it from the list.
void Sys_DestroyThread(sysThreadInfo_t& thread);
int Sys_NumListedThreads();
void Sys_StartAsyncThread();
void Sys_StopAsyncThread();
// The termination signal received since the last call (SIGHUP, SIGINT, SIGTERM, ...), or 0.
int Sys_TakePendingQuitSignal();

// Clock, CPU, memory, floating point.
int Sys_Milliseconds();
void Sys_Sleep(int msec);
double Sys_GetClockTicks();
double Sys_ClockTicksPerSecond();
int Sys_GetProcessorId();
const char* Sys_GetProcessorString();
int Sys_GetCPUCount(int& logical, int& physical);
int Sys_GetSystemRam();
int Sys_GetVideoRam();
void Sys_SetPhysicalWorkMemory(int minBytes, int maxBytes);
int Sys_GetVideoDeviceIds(char* vendor, char* device);
void Sys_FPU_EnableExceptions(int exceptions);
const char* Sys_FPU_GetSTate();

// Files, paths, processes and libraries.
class kyStrList;
// The names (not paths) in the directory whose extension matches, unsorted; "/" lists
// directories. The count, or -1 when the directory cannot be opened.
int Sys_ListFiles(const char* directory, const char* extension, kyStrList& list);
void Sys_Mkdir(const char* path);
void Sys_Rmdir(const char* path);
bool Sys_CopyFile(const char* src, const char* dst, bool overwrite);
int Sys_FileTimeStamp(FILE* file);
const char* Sys_GetEnv(const char* name);
const char* Sys_EXEPath();
const char* Sys_DefaultBasePath();
const char* Sys_DefaultSavePath();
const char* Sys_DefaultCDPath();
// Runs program (a path, never split at blanks) with the null-terminated further arguments args (may
// be null), with no shell. With doExit it is kept for the exit path and "quit" is queued.
void Sys_StartProcess(const char* program, const char* const* args, bool doExit);
// Starts program with its arguments; with doFork in a detached process (the caller goes on), else in
// place of this process, which ends with status 1 when that fails.
void Sys_Exec(const char* program, const char* const* args, bool doFork);
// Runs the "openurl.sh" script of the save or base path with the URL as its one argument.
void Sys_OpenURL(const char* url, bool doExit);
sysDLLHandle_t Sys_DLL_Load(const char* path);
void* Sys_DLL_GetProcAddress(sysDLLHandle_t handle, const char* name);
void Sys_DLL_Unload(sysDLLHandle_t handle);
void Sys_CreatePidFile();
void Sys_ClearPid();
void Sys_Shutdown();
// The program queued by Sys_StartProcess to replace the process at exit; "" when none.
const char* Sys_PendingProcess();
// Replaces the process with the queued program and its arguments; returns when none is queued.
void Sys_ExecPendingProcess();

// Hooks that other platforms use; fixed answers here.
void Sys_Init();
void Sys_InitNetworking();
bool Sys_AlreadyRunning();
int Sys_MessageBox(const char* title, const char* text, int style);
void Sys_ShowConsole(int visLevel, int quitOnClose);
void Sys_PreVideoInit();
void Sys_VideoStateChanged(bool changing);
void Sys_ShowWindow();
bool Sys_IsAppActive();
bool Sys_WindowHasFocus();
void Sys_SetConsoleTitle(const char* title);
void Sys_InitInput();
void Sys_ShutdownInput();
void Sys_ShutdownControllers();
