// The Linux system-services object: the event pool and queue, calendar texts and fixed hooks.
#include "platform/linux/SysLocal.h"

#include <pthread.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "corelib/host/CVar.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/host/Common.h"
#include "corelib/parse/CmdArgs.h"
#include "framework/session/Session.h"
#include "platform/linux/Net.h"
#include "platform/linux/PlatformLocal.h"
#include "platform/linux/input/ControllerManagerLocal.h"
#include "corelib/host/Input.h"
#include "platform/linux/input/InputLocal.h"

// Passes clocks, processor facts, library loading and address work on to the Sys_ functions, and
// handles calendar texts and the event queue itself. Events live in a pool of blocks: the Make
// methods and QueueEvent draw records from a free list, QueueEvent also links them into a ring,
// GetEvent shows the oldest, and FreeEvent unlinks a record and returns it to the pool. One mutex
// guards pool and ring together. The functions at the end go the other way: Sys_ calls that reach
// input through the global sys or give fixed answers.
static const char* const sysLanguages[] = {"english", "french", "german", "polish", "russian", "spanish", "italian",
                                           "korean"};

// Declared ahead because the constructor of sys_lang takes it as the completion callback.
static void CompleteLanguage(const kyCmdArgs& args, argCompletionCallback_t callback);

kyCVar sys_lang("sys_lang", "english", CVF_SYSTEM | CVF_ARCHIVE, "", CompleteLanguage);

kySysLocal sysLocal;
// The pointer is set by constant initialisation, but a call through it needs the constructor of
// sysLocal to have run, which static constructors in other files cannot count on.
kySys* sys = &sysLocal;

// The Async thread may queue events while the main thread takes them.
static pthread_mutex_t eventLock = PTHREAD_MUTEX_INITIALIZER;

namespace {
// Holds eventLock for a scope, so early returns release it too. The mutex is not recursive: a
// method that holds it must not call another that takes it, which is why AllocEvent and Unlink
// leave locking to their callers.
struct EventLock {
  EventLock() { pthread_mutex_lock(&eventLock); }
  ~EventLock() { pthread_mutex_unlock(&eventLock); }
};
}  // namespace

// An empty queue is a head linked to itself, so linking and unlinking need no null checks. The
// head's linkOwner stays null, whereas AllocEvent points a real record's linkOwner at the record.
kySysLocal::kySysLocal() {
  queueHead = sysEvent_t{};
  queueHead.linkNext = &queueHead;
  queueHead.linkPrev = &queueHead;
  queueHead.linkOwner = nullptr;
}

kySysLocal::~kySysLocal() { ClearEvents(); }

void kySysLocal::Init() {}

void kySysLocal::InitPlatformService(int, const char* const*, const char*) {}

// ClearEvents leaves an empty pool that can be used again, so the destructor may repeat it, and an
// event queued after Shutdown simply allocates a new block.
void kySysLocal::Shutdown() { ClearEvents(); }

void kySysLocal::Printf(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  Sys_VPrintf(fmt, args);
  va_end(args);
}

void kySysLocal::VPrintf(const char* fmt, va_list args) { Sys_VPrintf(fmt, args); }

void kySysLocal::GetCPUCount(sysCPUCount_t& count) {
  int logical = 1;
  int physical = 1;
  Sys_GetCPUCount(logical, physical);
  count.logicalCount = logical;
  count.physicalCount = physical;
  count.reserved = 4;
}

double kySysLocal::GetClockTicks() { return Sys_GetClockTicks(); }
double kySysLocal::ClockTicksPerSecond() { return Sys_ClockTicksPerSecond(); }
int kySysLocal::GetProcessorId() { return Sys_GetProcessorId(); }
void kySysLocal::Sleep(int msec) { Sys_Sleep(msec); }
int kySysLocal::Milliseconds() { return Sys_Milliseconds(); }

static void ToSysTime(const struct tm& in, sysTime_t& out) {
  out.tm_sec = in.tm_sec;
  out.tm_min = in.tm_min;
  out.tm_hour = in.tm_hour;
  out.tm_mday = in.tm_mday;
  out.tm_mon = in.tm_mon;
  out.tm_year = in.tm_year;
  out.tm_wday = in.tm_wday;
  out.tm_yday = in.tm_yday;
  out.tm_isdst = in.tm_isdst;
}

static struct tm FromSysTime(const sysTime_t& in) {
  struct tm out = {};
  out.tm_sec = in.tm_sec;
  out.tm_min = in.tm_min;
  out.tm_hour = in.tm_hour;
  out.tm_mday = in.tm_mday;
  out.tm_mon = in.tm_mon;
  out.tm_year = in.tm_year;
  out.tm_wday = in.tm_wday;
  out.tm_yday = in.tm_yday;
  out.tm_isdst = in.tm_isdst;
  return out;
}

// Returns the seconds since 1970 even when time is null or the conversion to local time fails; a
// failure only clears the struct.
int kySysLocal::RealTime(sysTime_t* time) {
  time_t now = ::time(nullptr);
  if (time) {
    struct tm local;
    if (localtime_r(&now, &local)) {
      ToSysTime(local, *time);
    } else {
      *time = sysTime_t{};
    }
  }
  return static_cast<int>(now);
}

// Each thread gets its own text buffers, so two threads never overwrite each other's result.
const char* kySysLocal::TimeToString(const sysTime_t& time) {
  static thread_local char text[1024];
  struct tm t = FromSysTime(time);
  // strftime returns 0 when the text does not fit and then leaves the buffer's contents undefined,
  // so it is made an empty string.
  if (strftime(text, sizeof(text), "%X", &t) == 0) {
    text[0] = '\0';
  }
  return text;
}

// The result lies in a buffer separate from that of TimeToString and lasts until the same thread
// calls this method again.
const char* kySysLocal::DateTimeToString(const sysTime_t& time) {
  static thread_local char text[1024];
  struct tm t = FromSysTime(time);
  if (strftime(text, sizeof(text), "%x %X", &t) == 0) {
    text[0] = '\0';
  }
  return text;
}

// Positive when second is the later one: 10:00:00 and 10:01:30 on the same day give 90. mktime
// reads both as local time and may normalise its argument, so it gets copies and the caller's
// values stay as they are.
int kySysLocal::SecondsBetween(const sysTime_t& first, const sysTime_t& second) {
  struct tm a = FromSysTime(first);
  struct tm b = FromSysTime(second);
  return static_cast<int>(difftime(mktime(&b), mktime(&a)));
}

// The seconds count from 1970 in UTC; localTime only chooses the zone of the result. With 0 and
// false, tm_year is 70, tm_mon is 0 and tm_mday is 1.
void kySysLocal::SecondsToTime(int seconds, sysTime_t& time, bool localTime) {
  time_t t = seconds;
  struct tm out;
  struct tm* ok = localTime ? localtime_r(&t, &out) : gmtime_r(&t, &out);
  if (ok) {
    ToSysTime(out, time);
  } else {
    time = sysTime_t{};
  }
}

const char* kySysLocal::GetProcessorString() { return Sys_GetProcessorString(); }

const char* kySysLocal::TimeToLocalizedString(const sysTime_t& time) {
  static thread_local char text[1024];
  // The comparison ignores case. For tm_mon 2, tm_mday 5, tm_year 124 and 15:07, English gives
  // 03/05/2024, a tab and 03:07pm; another language gives 05/03/2024, a tab and 15:07.
  if (strcasecmp(sys_lang.GetString(), "english") == 0) {
    char hour[16];
    // A 12-hour clock has no hour 0: hour 0 prints as 12 am and hour 12 as 12 pm, while 13 becomes
    // 01.
    if (time.tm_hour > 12) {
      snprintf(hour, sizeof(hour), "%02d", time.tm_hour - 12);
    } else if (time.tm_hour >= 1) {
      snprintf(hour, sizeof(hour), "%02d", time.tm_hour);
    } else {
      snprintf(hour, sizeof(hour), "12");
    }
    snprintf(text, sizeof(text), "%02d/%02d/%d\t%s:%02d%s", time.tm_mon + 1, time.tm_mday, time.tm_year + 1900, hour,
             time.tm_min, time.tm_hour < 12 ? "am" : "pm");
  } else {
    snprintf(text, sizeof(text), "%02d/%02d/%d\t%02d:%02d", time.tm_mday, time.tm_mon + 1, time.tm_year + 1900,
             time.tm_hour, time.tm_min);
  }
  return text;
}

// The text is in the buffer of TimeToLocalizedString, so a later call to either method on the same
// thread replaces it.
const char* kySysLocal::SecondsToLocalizedString(int seconds, bool localTime) {
  sysTime_t t;
  SecondsToTime(seconds, t, localTime);
  return TimeToLocalizedString(t);
}

const char* kySysLocal::FPU_GetState() { return Sys_FPU_GetSTate(); }
void kySysLocal::FPU_EnableExceptions(int exceptions) { Sys_FPU_EnableExceptions(exceptions); }

void kySysLocal::GetCurrentMemoryStatus(sysMemoryStats_t&) { common->Printf("FIXME: Sys_GetCurrentMemoryStatus\n"); }

void kySysLocal::GetExeLaunchMemoryStatus(sysMemoryStats_t&) {
  common->Printf("FIXME: Sys_GetExeLaunchMemoryStatus\n");
}

int kySysLocal::GetCallStack(uintptr_t* addresses, int max) { return Sys_GetCallStack(addresses, max); }
const char* kySysLocal::GetCallStackStr(int depth) { return Sys_GetCallStackString(depth); }

sysDLLHandle_t kySysLocal::DLL_Load(const char* path) { return Sys_DLL_Load(path); }
void* kySysLocal::DLL_GetProcAddress(sysDLLHandle_t handle, const char* name) {
  return Sys_DLL_GetProcAddress(handle, name);
}
void kySysLocal::DLL_Unload(sysDLLHandle_t handle) { Sys_DLL_Unload(handle); }

int kySysLocal::DLL_GetFileName(const char* baseName, char* buffer, int size) {
  if (!buffer || size <= 0) {
    return -1;
  }
  int n = snprintf(buffer, static_cast<size_t>(size), "%sx86.so", baseName);
  // snprintf returns the length the whole name needs, so n >= size means it was cut. The base name
  // "game" makes 10 characters: size 11 returns 10, while size 10 returns -1 and leaves the cut
  // text in buffer.
  return (n < 0 || n >= size) ? -1 : n;
}

const char* kySysLocal::EXEPath() { return Sys_EXEPath(); }

// ---- events ----

void kySysLocal::Unlink(sysEvent_t* node) {
  // The neighbours are joined first, while the node's links still name them. The node then links
  // to itself, so unlinking a record that is in no queue changes nothing.
  node->linkPrev->linkNext = node->linkNext;
  node->linkNext->linkPrev = node->linkPrev;
  node->linkNext = node;
  node->linkPrev = node;
}

// Takes the first free record, adding a block when there is none; the caller must hold eventLock.
// With 128 records in use, the next call adds a second block and eventsTotal becomes 256. The
// record takes over data and later releases it with Sys_MemFree, so data must come from the
// matching allocator.
sysEvent_t* kySysLocal::AllocEvent(int type, int value, int value2, int dataLength, void* data) {
  if (!freeEvents) {
    eventBlock_t* block = static_cast<eventBlock_t*>(Sys_MemAlloc(sizeof(eventBlock_t)));
    for (sysEvent_t& ev : block->events) {
      // Clearing gives evPtr a defined value before the release further down reads it, and the
      // self-links let Unlink work on a record that was never queued.
      ev = sysEvent_t{};
      ev.linkNext = &ev;
      ev.linkPrev = &ev;
    }
    block->next = blocks;
    blocks = block;
    // The last record of the block is taken first.
    for (sysEvent_t& ev : block->events) {
      ev.nextFree = freeEvents;
      freeEvents = &ev;
    }
    eventsTotal += EVENTS_PER_BLOCK;
  }
  sysEvent_t* ev = freeEvents;
  freeEvents = ev->nextFree;
  ev->nextFree = nullptr;
  eventsInUse++;
  // FreeEvent leaves the payload on the record, so the previous one is released here, on reuse.
  Sys_MemFree(ev->evPtr);
  ev->evType = type;
  ev->evValue = value;
  ev->evValue2 = value2;
  ev->evPtrLength = dataLength;
  ev->evPtr = data;
  ev->linkOwner = ev;
  return ev;
}

// The Make methods return a record that counts as in use but is not in the queue; the caller gives
// it back with FreeEvent.
sysEvent_t* kySysLocal::MakeNoneEvent() {
  EventLock lock;
  return AllocEvent(SE_NONE, 0, 0, 0, nullptr);
}
// The character travels in evValue2 with evValue 0, unlike a key event, whose key is in evValue.
sysEvent_t* kySysLocal::MakeCharEvent(int character) {
  EventLock lock;
  return AllocEvent(SE_CHAR, 0, character, 0, nullptr);
}
sysEvent_t* kySysLocal::MakeKeyEvent(int key, bool down) {
  EventLock lock;
  return AllocEvent(SE_KEY, key, down ? 1 : 0, 0, nullptr);
}
sysEvent_t* kySysLocal::MakeMouseButtonEvent(int button, bool down) {
  EventLock lock;
  return AllocEvent(SE_MOUSE_BUTTON, button, down ? 1 : 0, 0, nullptr);
}
sysEvent_t* kySysLocal::MakeMouseMoveEvent(int dx, int dy) {
  EventLock lock;
  return AllocEvent(SE_MOUSE, dx, dy, 0, nullptr);
}
sysEvent_t* kySysLocal::MakeType9Event(int value) {
  EventLock lock;
  return AllocEvent(SE_TYPE9, value, 0, 0, nullptr);
}

// Takes queued and unqueued records alike. A record must be given back once per allocation: a
// second time could link the free list to itself and would lower eventsInUse twice.
void kySysLocal::FreeEvent(sysEvent_t* event) {
  if (!event) {
    return;
  }
  EventLock lock;
  Unlink(event);
  // The free list is last in, first out, so this record is the next to be handed out, and its
  // payload must not be used after this call.
  event->nextFree = freeEvents;
  freeEvents = event;
  eventsInUse--;
}

// Shows the oldest event without removing it: repeated calls return the same record until
// FreeEvent takes it out. The pointer outlives the lock because blocks are freed only in
// ClearEvents.
sysEvent_t* kySysLocal::GetEvent() {
  EventLock lock;
  if (queueHead.linkNext == &queueHead) {
    return nullptr;
  }
  return queueHead.linkNext;
}

void kySysLocal::QueueEvent(int type, int value, int value2, int dataLength, void* data) {
  EventLock lock;
  sysEvent_t* ev = AllocEvent(type, value, value2, dataLength, data);
  Unlink(ev);
  // The head's linkPrev is the tail, so the record goes in just before the head and events come
  // out in the order they were queued.
  ev->linkNext = &queueHead;
  ev->linkPrev = queueHead.linkPrev;
  queueHead.linkPrev->linkNext = ev;
  queueHead.linkPrev = ev;
}

// Frees the records still held by callers too, so pointers from GetEvent or the Make methods are
// dead afterwards.
void kySysLocal::ClearEvents() {
  EventLock lock;
  while (blocks) {
    eventBlock_t* block = blocks;
    blocks = block->next;
    for (int i = EVENTS_PER_BLOCK - 1; i >= 0; i--) {
      sysEvent_t& ev = block->events[i];
      Sys_MemFree(ev.evPtr);
      ev.evPtr = nullptr;
      ev.evPtrLength = 0;
      // Neighbours in the ring may lie in other blocks, so each record is unlinked before its
      // block is freed; otherwise a later Unlink would write into freed memory.
      Unlink(&ev);
    }
    Sys_MemFree(block);
  }
  freeEvents = nullptr;
  eventsTotal = 0;
  eventsInUse = 0;
  queueHead.linkNext = &queueHead;
  queueHead.linkPrev = &queueHead;
}

void kySysLocal::OpenURL(const char* url, bool doExit) { Sys_OpenURL(url, doExit); }
void kySysLocal::StartProcess(const char* path, bool doExit) { Sys_StartProcess(path, nullptr, doExit); }
int kySysLocal::FileTimeStamp(FILE* file) { return Sys_FileTimeStamp(file); }

// Returns 1 for a directory, 0 for anything else, and -1 for a null path or a failed stat. Compare
// with 1, since -1 also counts as true. stat follows symbolic links, so a link to a directory
// gives 1.
int kySysLocal::IsDirectory(const char* path) {
  struct stat st;
  if (!path || stat(path, &st) != 0) {
    return -1;
  }
  return S_ISDIR(st.st_mode) ? 1 : 0;
}

int kySysLocal::MessageBox(const char* title, const char* text, int style) { return Sys_MessageBox(title, text, style); }

kyWStr kySysLocal::GetClipboardData() {
  Sys_Printf("TODO: Sys_GetClipboardData\n");
  return kyWStr();
}

void kySysLocal::SetClipboardData(const wchar_t*) { Sys_Printf("TODO: Sys_SetClipboardData\n"); }

void kySysLocal::SetServerInfoKey(const char* key, const char* value) { gameSession->SetServerInfoKey(key, value); }

void kySysLocal::UpdateServerInfo() { gameSession->UpdateServerInfo(); }

// Answers false while cvarSystem is null, so it can be asked before the variables exist.
bool Sys_IsDedicatedServer() { return cvarSystem && cvarSystem->GetCVarInteger("net_serverDedicated") != 0; }

// The keyboard, input-method and controller objects come with the window layer.
void kySysLocal::InitInput() {
  IN_NoteMainThread();
  IN_GetKeyboard()->Init();
  IN_GetIME()->Init();
  controllerManagerLocal.Init();
}

// Shuts down in the reverse order of InitInput.
void kySysLocal::ShutdownInput() {
  controllerManagerLocal.Shutdown();
  IN_GetIME()->Shutdown();
  IN_GetKeyboard()->Shutdown();
}

kyKeyboard* kySysLocal::GetKeyboard() { return IN_GetKeyboard(); }
kyMouse* kySysLocal::GetMouse() { return IN_GetMouse(); }
zuIME* kySysLocal::GetIME() { return IN_GetIME(); }
zuControllerManager* kySysLocal::GetControllerManager() { return &controllerManagerLocal; }

static void CompleteLanguage(const kyCmdArgs& args, argCompletionCallback_t callback) {
  const char* cmd = args.Argc() > 0 ? args.Argv(0) : "";
  char text[256];
  for (const char* lang : sysLanguages) {
    // For sys_lang the first text is "sys_lang english". The buffer is overwritten for each
    // language, so a callback that keeps the text must copy it.
    snprintf(text, sizeof(text), "%s %s", cmd, lang);
    callback(text);
  }
}

// ---- network-address helpers ----

const char* kySysLocal::NetAdrToString(const netadr_t& address) { return Sys_NetAdrToString(address); }
bool kySysLocal::IsLANAddress(const netadr_t& address) { return Sys_IsLANAddress(address); }
bool kySysLocal::StringToNetAdr(const char* text, netadr_t* address, bool resolve) {
  return Sys_StringToNetAdr(text, address, resolve);
}
int kySysLocal::GetMACAddress(uint8_t* buffer, int size) { return Sys_GetMACAddress(buffer, size); }

// ---- hooks with fixed answers on this platform ----

void Sys_Init() {}
bool Sys_AlreadyRunning() { return false; }
// Shows nothing; kySysLocal::MessageBox passes this 0 on as its answer.
int Sys_MessageBox(const char*, const char*, int) { return 0; }
void Sys_ShowConsole(int, int) {}
void Sys_PreVideoInit() {}
void Sys_VideoStateChanged(bool) {}
void Sys_ShowWindow() {}
// This and the focus query below consult no window state, so callers see the program as active and
// focused at all times.
bool Sys_IsAppActive() { return true; }
bool Sys_WindowHasFocus() { return true; }
void Sys_SetConsoleTitle(const char*) {}
void Sys_InitInput() { sys->InitInput(); }
void Sys_ShutdownInput() { sys->ShutdownInput(); }
// Runs just the controller step of ShutdownInput and leaves the keyboard and input method alone.
void Sys_ShutdownControllers() { sys->GetControllerManager()->Shutdown(); }
