// The engine-core interface through which every subsystem prints, warns and raises errors.
#pragma once

#include <cstdarg>

#include "corelib/Defines.h"

// Raised by kyCommon::Error; the start-up or the frame catches it.
class kyException {
public:
  static constexpr int MAX_ERROR_LEN = 2048;

  kyException(const char* text = "");
  const char* GetError() const { return error; }

private:
  char error[MAX_ERROR_LEN];
};

class kyCommon {
public:
  virtual ~kyCommon() = default;

  // Prints to the console and the log without a prefix.
  virtual void Printf(const char* fmt, ...) KY_PRINTF_FMT(2, 3) = 0;
  virtual void VPrintf(const char* fmt, va_list args) = 0;
  // Prints only when developer mode is on.
  virtual void DPrintf(const char* fmt, ...) KY_PRINTF_FMT(2, 3) = 0;
  // Prints "^3WARNING: ^1%s" and keeps the text for the warning summary; returns normally.
  virtual void Warning(const char* fmt, ...) KY_PRINTF_FMT(2, 3) = 0;
  virtual void DWarning(const char* fmt, ...) KY_PRINTF_FMT(2, 3) = 0;
  // Recoverable error: never returns to the caller, raises kyException.
  virtual void Error(const char* fmt, ...) KY_PRINTF_FMT(2, 3) KY_NORETURN = 0;
  // Shuts the engine down and ends the program.
  virtual void FatalError(const char* fmt, ...) KY_PRINTF_FMT(2, 3) KY_NORETURN = 0;
};
