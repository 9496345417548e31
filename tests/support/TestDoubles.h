// Test doubles of the engine interfaces the libraries call back into.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "framework/CVarSystem.h"
#include "framework/Common.h"
#include "framework/filesystem/FileSystem.h"
#include "platform/linux/Sys.h"

// Captures everything printed; Error throws kyException, FatalError throws kyTestFatalError.
class kyRecordingCommon : public kyCommon {
public:
  void Printf(const char* fmt, ...) override KY_PRINTF_FMT(2, 3);
  void VPrintf(const char* fmt, va_list args) override;
  void DPrintf(const char* fmt, ...) override KY_PRINTF_FMT(2, 3);
  void Warning(const char* fmt, ...) override KY_PRINTF_FMT(2, 3);
  void DWarning(const char* fmt, ...) override KY_PRINTF_FMT(2, 3);
  [[noreturn]] void Error(const char* fmt, ...) override KY_PRINTF_FMT(2, 3);
  [[noreturn]] void FatalError(const char* fmt, ...) override KY_PRINTF_FMT(2, 3);

  void Clear();
  // Everything printed, concatenated.
  std::string printed;
  std::vector<std::string> warnings;
  std::vector<std::string> errors;
  std::vector<std::string> fatalErrors;
};

// What a FatalError becomes under test, so a test can assert it instead of the program ending.
struct kyTestFatalError {
  std::string text;
};

// A clock the test moves by hand; Printf is captured.
class kyFakeSys : public kySys {
public:
  void Printf(const char* fmt, ...) override KY_PRINTF_FMT(2, 3);
  int Milliseconds() override { return milliseconds; }
  double GetClockTicks() override { return clockTicks; }
  double ClockTicksPerSecond() override { return ticksPerSecond; }

  int milliseconds = 0;
  double clockTicks = 0.0;
  double ticksPerSecond = 1000000.0;
  std::string printed;
};

// Console variables held in a plain map (names compare ignoring case).
class kyFakeCVarSystem : public kyCVarSystem {
public:
  const char* GetCVarString(const char* name) const override;
  bool GetCVarBool(const char* name) const override;
  int GetCVarInteger(const char* name) const override;
  float GetCVarFloat(const char* name) const override;

  void Set(const std::string& name, const std::string& value);
  void Clear() { values.clear(); }

private:
  std::map<std::string, std::string> values;  // lower-cased names
};

class kyFakeFileSystem : public kyFileSystem {};

// The doubles every test program binds to kyLib before its tests run.
struct kyTestEnv {
  static kyRecordingCommon common;
  static kyFakeSys sys;
  static kyFakeCVarSystem cvars;
  static kyFakeFileSystem fileSystem;
  // Clears recordings between tests.
  static void Reset();
};
