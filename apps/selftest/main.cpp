// Runs the self-test operations of the libraries and prints their output to the terminal.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "corelib/Lib.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/host/Common.h"
#include "corelib/host/FileSystem.h"
#include "corelib/host/Sys.h"
#include "corelib/math/MatX.h"
#include "corelib/math/Math.h"
#include "corelib/math/Polynomial.h"
#include "corelib/simd/SIMD.h"
#include "corelib/simd/SIMD_TestHarness.h"
#include "corelib/simd/SIMD_TestMatrix.h"
#include "corelib/simd/SIMD_TestRoutines.h"
#include "corelib/text/Str.h"
#include "corelib/text/WStr.h"

namespace {

class StdoutCommon : public kyCommon {
public:
  void Init(int, const char* const*, const char*) override {}
  void Shutdown() override {}
  [[noreturn]] void Quit() override { std::exit(0); }
  bool IsInitialized() const override { return true; }
  void Frame() override {}
  void RunFixedTics() override {}
  bool StartupVariable(const char*) override { return false; }
  void BeginRedirect(char*, int, int, redirectFlush_t) override {}
  void EndRedirect() override {}
  void SetRefreshOnPrint(bool) override {}
  void PrintfNoRefresh(const char* fmt, ...) override {
    va_list args;
    va_start(args, fmt);
    std::vprintf(fmt, args);
    va_end(args);
  }
  void WarningNoRefresh(const char* fmt, ...) override {
    va_list args;
    va_start(args, fmt);
    std::printf("WARNING: ");
    std::vprintf(fmt, args);
    std::printf("\n");
    va_end(args);
    ++warnings;
  }
  void PrintWarnings() override {}
  void ClearWarnings(const char*) override {}
  void DrawSplashScreen(const char*) override {}
  void EnableWarnings() override {}
  void DisableWarnings() override {}
  void NotifyGame() override {}
  void WriteConfiguration() override {}
  int GetConstant2() const override { return 2; }
  int GetLastTicTime() const override { return 0; }
  void Printf(const char* fmt, ...) override {
    va_list args;
    va_start(args, fmt);
    std::vprintf(fmt, args);
    va_end(args);
  }
  void VPrintf(const char* fmt, va_list args) override { std::vprintf(fmt, args); }
  void DPrintf(const char* fmt, ...) override {
    va_list args;
    va_start(args, fmt);
    std::vprintf(fmt, args);
    va_end(args);
  }
  void Warning(const char* fmt, ...) override {
    va_list args;
    va_start(args, fmt);
    std::printf("WARNING: ");
    std::vprintf(fmt, args);
    std::printf("\n");
    va_end(args);
    ++warnings;
  }
  void DWarning(const char* fmt, ...) override {
    va_list args;
    va_start(args, fmt);
    std::vprintf(fmt, args);
    va_end(args);
  }
  [[noreturn]] void Error(const char* fmt, ...) override {
    char text[2048];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    throw kyException(text);
  }
  [[noreturn]] void FatalError(const char* fmt, ...) override {
    va_list args;
    va_start(args, fmt);
    std::printf("FATAL ERROR: ");
    std::vprintf(fmt, args);
    std::printf("\n");
    va_end(args);
    std::exit(1);
  }
  int warnings = 0;
};

class StdoutSys : public kySys {
public:
  void Printf(const char* fmt, ...) override {
    va_list args;
    va_start(args, fmt);
    std::vprintf(fmt, args);
    va_end(args);
  }
  int Milliseconds() override {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int>(ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
  }
  double GetClockTicks() override {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
  }
  double ClockTicksPerSecond() override { return 1e9; }
  void VPrintf(const char* fmt, va_list args) override { std::vprintf(fmt, args); }

  // The rest of the system interface is not used by the self-tests.
  void Init() override {}
  void InitPlatformService(int, const char* const*, const char*) override {}
  void Shutdown() override {}
  void GetCPUCount(sysCPUCount_t& count) override { count = sysCPUCount_t{1, 1, 4}; }
  int GetProcessorId() override { return 0; }
  void Sleep(int) override {}
  int RealTime(sysTime_t*) override { return 0; }
  const char* TimeToString(const sysTime_t&) override { return ""; }
  const char* DateTimeToString(const sysTime_t&) override { return ""; }
  int SecondsBetween(const sysTime_t&, const sysTime_t&) override { return 0; }
  void SecondsToTime(int, sysTime_t& time, bool) override { time = sysTime_t{}; }
  const char* GetProcessorString() override { return ""; }
  const char* TimeToLocalizedString(const sysTime_t&) override { return ""; }
  const char* SecondsToLocalizedString(int, bool) override { return ""; }
  const char* FPU_GetState() override { return ""; }
  bool FPU_StackIsEmpty() override { return true; }
  bool FPU_SetFTZ(bool enable) override { return enable; }
  bool FPU_SetDAZ(bool enable) override { return enable; }
  void FPU_EnableExceptions(int) override {}
  void GetCurrentMemoryStatus(sysMemoryStats_t&) override {}
  void GetExeLaunchMemoryStatus(sysMemoryStats_t&) override {}
  int PassThroughHook(int value) override { return value; }
  int GetCallStack(uintptr_t*, int) override { return 0; }
  const char* GetCallStackStr(int) override { return ""; }
  const char* PlatformTextHookA() override { return ""; }
  const char* PlatformTextHookB() override { return ""; }
  const char* PlatformTextHookC() override { return ""; }
  void PlatformHookA() override {}
  sysDLLHandle_t DLL_Load(const char*) override { return 0; }
  void* DLL_GetProcAddress(sysDLLHandle_t, const char*) override { return nullptr; }
  void DLL_Unload(sysDLLHandle_t) override {}
  int DLL_GetFileName(const char*, char*, int) override { return -1; }
  const char* EXEPath() override { return ""; }
  sysEvent_t* MakeNoneEvent() override { return nullptr; }
  sysEvent_t* MakeCharEvent(int) override { return nullptr; }
  sysEvent_t* MakeKeyEvent(int, bool) override { return nullptr; }
  sysEvent_t* MakeMouseButtonEvent(int, bool) override { return nullptr; }
  sysEvent_t* MakeMouseMoveEvent(int, int) override { return nullptr; }
  sysEvent_t* MakeType9Event(int) override { return nullptr; }
  void FreeEvent(sysEvent_t*) override {}
  sysEvent_t* GetEvent() override { return nullptr; }
  void QueueEvent(int, int, int, int, void*) override {}
  void ClearEvents() override {}
  void OpenURL(const char*, bool) override {}
  void StartProcess(const char*, bool) override {}
  int FileTimeStamp(FILE*) override { return 0; }
  int IsDirectory(const char*) override { return -1; }
  int MessageBox(const char*, const char*, int) override { return 0; }
  void PlatformHookB() override {}
  int PlatformQueryHook() override { return 0; }
  void PlatformHookC() override {}
  kyWStr GetClipboardData() override { return kyWStr(); }
  void SetClipboardData(const wchar_t*) override {}
  void SetServerInfoKey(const char*, const char*) override {}
  void UpdateServerInfo() override {}
  void InitInput() override {}
  void ShutdownInput() override {}
  void PlatformHookD() override {}
  void PlatformHookE() override {}
  void* GetPlatformService() override { return nullptr; }
  const char* NetAdrToString(const netadr_t&) override { return ""; }
  bool IsLANAddress(const netadr_t&) override { return false; }
  bool StringToNetAdr(const char*, netadr_t*, bool) override { return false; }
  int GetMACAddress(uint8_t*, int) override { return 0; }
};

class NoCVars : public kyCVarSystem {
public:
  void Init() override {}
  void Shutdown() override {}
  bool IsInitialized() const override { return false; }
  void Register(kyCVar*) override {}
  kyCVar* Find(const char*) override { return nullptr; }
  void SetCVarString(const char*, const char*, int) override {}
  void SetCVarBool(const char*, bool, int) override {}
  void SetCVarInteger(const char*, int, int) override {}
  void SetCVarFloat(const char*, float, int) override {}
  bool Command(const kyCmdArgs&) override { return false; }
  void SetModifiedFlags(int) override {}
  int GetModifiedFlags() const override { return 0; }
  void ClearModifiedFlags(int) override {}
  void ResetFlaggedVariables(int, int) override {}
  const char* GetCVarString(const char*) const override { return ""; }
  bool GetCVarBool(const char*) const override { return false; }
  int GetCVarInteger(const char*) const override { return 0; }
  float GetCVarFloat(const char*) const override { return 0.0f; }
};

class NoFiles : public kyFileSystem {};

StdoutCommon stdoutCommon;
StdoutSys stdoutSys;
NoCVars noCVars;
NoFiles noFiles;

struct SelfTest {
  const char* name;
  void (*run)();
};

// Each library adds its self-test operation here.
const SelfTest selfTests[] = {
    {"library frame", [] {}},
    {"strings", kyStr::Test},
    {"wide strings", kyWStr::Test},
    {"SIMD processors",
     [] {
       const bool own = kySIMD::genericProcessor == nullptr;
       if (own) kySIMD::Init();
       kySIMD::InitProcessor("ZEKT", false);
       const char* argv[] = {"testSIMD"};
       kySIMD::Test_f(1, argv);
       if (own) kySIMD::Shutdown();
     }},
    {"matrix algorithms", kyMatX::Test},
    {"further SIMD test routines",
     [] {
       const bool own = kySIMD::genericProcessor == nullptr;
       if (own) kySIMD::Init();
       kySIMD::InitProcessor("ZEKT", false);
       kySIMDTest::genericRef = kySIMD::genericProcessor;
       kySIMDTest::simdRef = kySIMD::chosenProcessor ? kySIMD::chosenProcessor : kySIMD::genericProcessor;
       kySIMDTest::MeasureBaseTicks();
       kySIMDTest::RunFurtherTests();
       kySIMDTest::genericRef = kySIMDTest::simdRef = nullptr;
       if (own) kySIMD::Shutdown();
     }},
    {"scalar math timing", kyMath::TimingTest},
    {"polynomial roots", kyPolynomial::SelfTest},
    {"matrix kernel test routines",
     [] {
       const bool own = kySIMD::genericProcessor == nullptr;
       if (own) kySIMD::Init();
       kySIMD::InitProcessor("ZEKT", false);
       kySIMDTest::genericRef = kySIMD::genericProcessor;
       kySIMDTest::simdRef = kySIMD::chosenProcessor ? kySIMD::chosenProcessor : kySIMD::genericProcessor;
       kySIMDTest::MeasureBaseTicks();
       kySIMDTest::RunMatrixKernelTests();
       kySIMDTest::genericRef = kySIMDTest::simdRef = nullptr;
       if (own) kySIMD::Shutdown();
     }},
};

}  // namespace

int main() {
  kyLib::sys = &stdoutSys;
  kyLib::common = &stdoutCommon;
  kyLib::cvarSystem = &noCVars;
  kyLib::fileSystem = &noFiles;
  kyLib::Init();
  int failed = 0;
  for (const SelfTest& t : selfTests) {
    std::printf("---- %s ----\n", t.name);
    try {
      t.run();
    } catch (const kyException& e) {
      std::printf("ERROR: %s\n", e.GetError());
      ++failed;
    }
  }
  kyLib::ShutDown();
  std::printf("%d self-tests run, %d failed, %d warnings\n", static_cast<int>(sizeof(selfTests) / sizeof(selfTests[0])), failed,
              stdoutCommon.warnings);
  return failed == 0 ? 0 : 1;
}
