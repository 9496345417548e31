// The millisecond clock, the time-stamp counter and its rate, CPU identity and counts, memory
// size and the floating-point unit's exception control.
#include <cpuid.h>
#include <errno.h>
#include <fcntl.h>
#include <fenv.h>
#include <sys/time.h>
#include <unistd.h>
#include <x86intrin.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "corelib/host/Common.h"
#include "corelib/host/Sys.h"
#include "platform/linux/PlatformLocal.h"

// Answers the engine's questions about time and hardware from the kernel, the cpuid instruction
// and /proc, and sets which floating-point exceptions trap. The slower answers are worked out on
// first use and kept in statics: the tick rate, the processor's flags and text, and the CPU
// counts. Parsing and rounding sit in functions that take plain text or numbers, while their
// callers do the reading and choose a fallback when it fails. sys_timeBase is set by the first
// Sys_Milliseconds call, with zero meaning not yet set.
long sys_timeBase = 0;

// Counts from the start of the second in which it was first called, so the first result is 0 to
// 999. With a first call at 100.250 s it returns 250, and at 102.100 s it returns 2 * 1000 + 100 =
// 2100.
int Sys_Milliseconds() {
  struct timeval tp;
  gettimeofday(&tp, nullptr);
  if (!sys_timeBase) {
    sys_timeBase = tp.tv_sec;
    return static_cast<int>(tp.tv_usec / 1000);
  }
  // Computed unsigned so that the value wraps instead of overflowing after about 24 days.
  uint32_t msec = static_cast<uint32_t>(tp.tv_sec - sys_timeBase) * 1000u + static_cast<uint32_t>(tp.tv_usec / 1000);
  return static_cast<int>(msec);
}

// A signal can end the sleep early; the rest is not made up and nothing is printed. The test for
// zero and below also keeps a negative value from becoming a huge unsigned one.
void Sys_Sleep(int msec) {
  if (msec <= 0) {
    return;
  }
  if (usleep(static_cast<useconds_t>(msec) * 1000u) == -1 && errno != EINTR) {
    Sys_Printf("usleep: %s\n", strerror(errno));
  }
}

double Sys_GetClockTicks() {
  unsigned int a, b, c, d;
  // The results go unused: cpuid is a serializing instruction, so earlier instructions finish
  // before the counter is read.
  __cpuid(0, a, b, c, d);
  return static_cast<double>(__rdtsc());
}

// Stays within length, since the text need not end in a zero byte. The first "cpu MHz" line
// decides, and -1 means no value was found.
double Sys_ParseCPUInfoMHz(const char* text, int length) {
  const char* end = text + length;
  const char* line = text;
  while (line < end) {
    const char* eol = static_cast<const char*>(memchr(line, '\n', static_cast<size_t>(end - line)));
    if (!eol) {
      return -1.0;  // the value must end with its line's newline
    }
    if (end - line >= 7 && strncmp(line, "cpu MHz", 7) == 0) {
      const char* colon = static_cast<const char*>(memchr(line, ':', static_cast<size_t>(eol - line)));
      if (!colon || colon + 2 > eol) {
        return -1.0;
      }
      char number[64];
      // The value starts after the colon and one space: "cpu MHz : 2400.000" gives the eight
      // characters "2400.000". A longer value is cut to 63 so that the closing zero byte fits.
      size_t n = static_cast<size_t>(eol - (colon + 2));
      if (n >= sizeof(number)) {
        n = sizeof(number) - 1;
      }
      memcpy(number, colon + 2, n);
      number[n] = '\0';
      return atof(number);
    }
    line = eol + 1;
  }
  return -1.0;
}

static double MeasureClockTicks() {
  double start = Sys_GetClockTicks();
  // Sleeping one second makes the tick difference the rate per second, but blocks the caller that
  // long.
  Sys_Sleep(1000);
  double ticks = Sys_GetClockTicks() - start;
  common->Printf("measured CPU frequency: %g MHz\n", ticks / 1000000.0);
  return ticks;
}

double Sys_ClockTicksPerSecond() {
  static bool init = false;
  static double ret;
  if (init) {
    return ret;
  }
  init = true;
  int fd = open("/proc/cpuinfo", O_RDONLY);
  if (fd == -1) {
    common->Printf("couldn't read /proc/cpuinfo\n");
    ret = MeasureClockTicks();
    return ret;
  }
  char buf[4097];
  // The block may end in the middle of a line. The parser turns down a line without its newline,
  // so a number cut short is not taken for the frequency.
  ssize_t len = read(fd, buf, 4096);
  close(fd);
  double mhz = len > 0 ? Sys_ParseCPUInfoMHz(buf, static_cast<int>(len)) : -1.0;
  if (mhz < 0.0) {
    common->Printf("failed parsing /proc/cpuinfo\n");
    ret = MeasureClockTicks();
    return ret;
  }
  common->Printf("/proc/cpuinfo CPU frequency: %g MHz\n", mhz);
  ret = mhz * 1000000.0;
  return ret;
}

void Sys_DescribeProcessor(int flags, char* text, int size) {
  char desc[256];
  if (flags == 1) {
    snprintf(text, static_cast<size_t>(size), "unsupported CPU");
    return;
  }
  snprintf(desc, sizeof(desc), "%s with ", (flags & 0x8) ? "AMD CPU" : "Intel CPU");
  if (flags & 0x10) strcat(desc, "MMX & ");
  if (flags & 0x20) strcat(desc, "3DNow! & ");
  if (flags & 0x40) strcat(desc, "SSE & ");
  if (flags & 0x80) strcat(desc, "SSE2 & ");
  if (flags & 0x100) strcat(desc, "SSE3 & ");
  size_t n = strlen(desc);
  // Each feature leaves a trailing separator, stripped here. Flags 0x58 give "AMD CPU with MMX &
  // SSE"; with no feature named, the loop after this one drops " with " and leaves "Intel CPU".
  while (n >= 3 && strcmp(desc + n - 3, " & ") == 0) {
    n -= 3;
    desc[n] = '\0';
  }
  while (n >= 6 && strcmp(desc + n - 6, " with ") == 0) {
    n -= 6;
    desc[n] = '\0';
  }
  snprintf(text, static_cast<size_t>(size), "%s", desc);
}

static int cpuFlags = 0;
static char cpuString[256];

static void IdentifyProcessor() {
  // Nonzero means already identified. This holds because every path below stores either 1 or a
  // value with a vendor bit, 0x4 or 0x8.
  if (cpuFlags) {
    return;
  }
  unsigned int a, b, c, d;
  if (!__get_cpuid(0, &a, &b, &c, &d)) {
    cpuFlags = 1;
  } else {
    char vendor[13];
    // Leaf 0 returns the vendor name in the order EBX, EDX, ECX.
    memcpy(vendor, &b, 4);
    memcpy(vendor + 4, &d, 4);
    memcpy(vendor + 8, &c, 4);
    vendor[12] = '\0';
    int flags = strcmp(vendor, "AuthenticAMD") == 0 ? 0x8 : 0x4;
    __cpuid(1, a, b, c, d);
    // Kept aside because the extended query below overwrites c and d, while the later feature
    // tests still need leaf 1.
    unsigned int edx1 = d, ecx1 = c;
    if (edx1 & (1u << 23)) flags |= 0x10;
    unsigned int maxExt = __get_cpuid_max(0x80000000, nullptr);
    if (maxExt & 0x80000000u) {
      if (maxExt >= 0x80000001u) {
        __cpuid(0x80000001, a, b, c, d);
        if (d & (1u << 31)) flags |= 0x20;
      }
    }
    if (edx1 & (1u << 25)) flags |= 0x40 | 0x4000;
    if (edx1 & (1u << 26)) flags |= 0x80;
    if (ecx1 & 1u) flags |= 0x100;
    if (edx1 & (1u << 15)) flags |= 0x2000;
    cpuFlags = flags;
  }
  Sys_DescribeProcessor(cpuFlags, cpuString, sizeof(cpuString));
  Sys_Printf("CPU: %s\n", cpuString);
}

int Sys_GetProcessorId() {
  IdentifyProcessor();
  return cpuFlags;
}

const char* Sys_GetProcessorString() {
  IdentifyProcessor();
  return cpuString;
}

bool Sys_ParseCPUInfoCounts(const char* text, int& logical, int& physical) {
  int maxProcessor = -1;
  int maxPhysical = -1;
  const char* line = text;
  while (*line) {
    const char* eol = strchr(line, '\n');
    size_t len = eol ? static_cast<size_t>(eol - line) : strlen(line);
    static const char processor[] = "processor";
    static const char physicalId[] = "physical id";
    if (len > sizeof(processor) - 1 && strncmp(line, processor, sizeof(processor) - 1) == 0 &&
        len >= sizeof(processor) - 1 + 3) {
      // Skips the name and the three characters before the number, a tab, a colon and a space.
      int v = atoi(line + sizeof(processor) - 1 + 3);
      if (v > maxProcessor) maxProcessor = v;
    } else if (len > sizeof(physicalId) - 1 && strncmp(line, physicalId, sizeof(physicalId) - 1) == 0 &&
               len >= sizeof(physicalId) - 1 + 3) {
      int v = atoi(line + sizeof(physicalId) - 1 + 3);
      if (v > maxPhysical) maxPhysical = v;
    }
    if (!eol) {
      break;
    }
    line = eol + 1;
  }
  // Accepted when several processors are listed; a missing "physical id" counts as one package.
  if (maxProcessor > 0) {
    // Numbering starts at 0, so the highest number plus one is the count: processors 0 to 7 with
    // physical id 0 give 8 logical and 1 physical.
    logical = maxProcessor + 1;
    physical = (maxPhysical >= 0 ? maxPhysical : 0) + 1;
    return true;
  }
  logical = 1;
  physical = 1;
  return false;
}

bool Sys_ReadCPUCounts(const char* path, int& logical, int& physical) {
  // Set first, so that a failed open or read still leaves the caller with usable counts.
  logical = physical = 1;
  int fd = open(path, O_RDONLY);
  if (fd == -1) {
    common->Printf("fopen failed\n");
    return false;
  }
  // The whole file: one processor takes more than a kilobyte, so a fixed buffer would cut the list.
  std::string text;
  char chunk[4096];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof(chunk));
    if (n == 0) {
      break;
    }
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) {
        continue;
      }
      common->Printf("read failed %d %s\n", errno, strerror(errno));
      close(fd);
      return false;
    }
    text.append(chunk, static_cast<size_t>(n));
  }
  close(fd);
  if (Sys_ParseCPUInfoCounts(text.c_str(), logical, physical)) {
    common->Printf("%d logical, %d physical CPU(s)\n", logical, physical);
    return true;
  }
  common->Printf("parse had a problem\n");
  return false;
}

int Sys_GetCPUCount(int& logical, int& physical) {
  static int keptLogical = 0;
  static int keptPhysical = 0;
  if (keptLogical) {
    logical = keptLogical;
    physical = keptPhysical;
    return 4;
  }
  common->Printf("parse /proc/cpuinfo for CPU information\n");
  Sys_ReadCPUCounts("/proc/cpuinfo", logical, physical);
  // At least 1 even after a failed read, so the test above succeeds from now on and the file is
  // read only once.
  keptLogical = logical;
  keptPhysical = physical;
  return 4;
}

// Rounds whole megabytes to the nearest multiple of 16, halves upward: 7812 + 8 = 7820, and
// clearing the low four bits gives 7808.
int Sys_RoundSystemRam(long long pages, long long pageSize) {
  long long mb = pages * pageSize / (1024 * 1024);
  return static_cast<int>((mb + 8) & ~15LL);
}

int Sys_GetSystemRam() {
  long pages = sysconf(_SC_PHYS_PAGES);
  if (pages == -1) {
    common->Printf("GetSystemRam: sysconf _SC_PHYS_PAGES failed\n");
    // Megabytes, the same unit as the normal result.
    return 512;
  }
  long pageSize = sysconf(_SC_PAGE_SIZE);
  if (pageSize == -1) {
    common->Printf("GetSystemRam: sysconf _SC_PAGE_SIZE failed\n");
    return 512;
  }
  return Sys_RoundSystemRam(pages, pageSize);
}

// The window layer answers the video memory; a dedicated server has none.

void Sys_SetPhysicalWorkMemory(int, int) { common->DPrintf("TODO: Sys_SetPhysicalWorkMemory\n"); }

int Sys_GetVideoDeviceIds(char*, char*) { return 0; }

// Index i here, the name at index i below and bit i of the Sys_FPU_EnableExceptions argument must
// stay in the same order.
static const int fpuExceptionBits[6] = {FE_INVALID, __FE_DENORM, FE_DIVBYZERO, FE_OVERFLOW, FE_UNDERFLOW, FE_INEXACT};
static const char* const fpuExceptionNames[6] = {"Invalid operation",  "Denormalized operand", "Divide-by-zero",
                                                 "Numeric overflow",   "Numeric underflow",    "Inexact result (precision)"};

// Sets the whole choice, not an addition to it: exceptions left out are masked again. The value 5,
// bits 0 and 2, selects invalid operation and divide-by-zero. Only the calling thread is affected,
// as each thread has its own floating-point environment.
void Sys_FPU_EnableExceptions(int exceptions) {
  int enable = 0;
  int all = 0;
  for (int i = 0; i < 6; i++) {
    all |= fpuExceptionBits[i];
    if (exceptions & (1 << i)) {
      enable |= fpuExceptionBits[i];
    }
  }
  fedisableexcept(all & ~enable);
  if (enable) {
    feenableexcept(enable);
  }
}

const char* Sys_FPU_GetSTate() {
  // One buffer per thread: the returned text lasts until the same thread calls again. The full
  // report stays well below 2048 characters, so length never passes the end.
  static thread_local char text[2048];
  int enabled = fegetexcept();
  fenv_t env;
  if (fegetenv(&env) != 0) {
    common->FatalError("Sys_FPU_GetSTate: fegetenv failed");
  }
  // These flags stay set until cleared, so they show past exceptions whether or not they trap.
  int raised = fetestexcept(FE_ALL_EXCEPT | __FE_DENORM);
  int length = snprintf(text, sizeof(text), "Exception Control:\n");
  for (int i = 0; i < 6; i++) {
    length += snprintf(text + length, sizeof(text) - static_cast<size_t>(length), "  %-30s = %s\n",
                       fpuExceptionNames[i], (enabled & fpuExceptionBits[i]) ? "true" : "false");
  }
  static const char* const precision[4] = {"Single Precision (24-bits)", "Reserved", "Double Precision (53-bits)",
                                           "Double Extended Precision (64-bits)"};
  // Bits 8 and 9 of the x87 control word hold the precision: 0x037F shifted by 8 and masked gives
  // 3, the 64-bit extended entry.
  length += snprintf(text + length, sizeof(text) - static_cast<size_t>(length), "  %-30s = %s\n", "Precision control",
                     precision[(env.__control_word >> 8) & 3]);
  const char* rounding;
  switch (fegetround()) {
    case FE_TONEAREST: rounding = "Round to nearest"; break;
    case FE_DOWNWARD: rounding = "Round down"; break;
    case FE_UPWARD: rounding = "Round up"; break;
    case FE_TOWARDZERO: rounding = "Round toward zero"; break;
    default: rounding = "????"; break;
  }
  length += snprintf(text + length, sizeof(text) - static_cast<size_t>(length), "  %-30s = %s\n", "Rounding control",
                     rounding);
  length += snprintf(text + length, sizeof(text) - static_cast<size_t>(length), "Exception Status:\n");
  for (int i = 0; i < 6; i++) {
    length += snprintf(text + length, sizeof(text) - static_cast<size_t>(length), "  %-30s = %s\n",
                       fpuExceptionNames[i], (raised & fpuExceptionBits[i]) ? "true" : "false");
  }
  return text;
}
