// The system-services interface: clocks, processor facts and the platform's own printing.
#pragma once

#include <cstdint>

#include "corelib/Defines.h"

class kySys {
public:
  virtual ~kySys() = default;

  // Prints to the standard output around the tty console's input line.
  virtual void Printf(const char* fmt, ...) KY_PRINTF_FMT(2, 3) = 0;
  // Milliseconds since the program started.
  virtual int Milliseconds() = 0;
  // The processor's time-stamp counter and its rate.
  virtual double GetClockTicks() = 0;
  virtual double ClockTicksPerSecond() = 0;
};

