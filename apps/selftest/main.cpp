// Runs the self-test operations of the libraries and prints their output to the terminal.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "corelib/Lib.h"
#include "framework/CVarSystem.h"
#include "framework/Common.h"
#include "framework/filesystem/FileSystem.h"
#include "platform/linux/Sys.h"

namespace {

class StdoutCommon : public kyCommon {
public:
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
};

class NoCVars : public kyCVarSystem {
public:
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
