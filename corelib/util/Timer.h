// Timers that accumulate processor clock ticks between starts and stops, less the calibrated cost of
// an empty start/stop pair, and reports of named timers.
#pragma once

#include "corelib/Lib.h"
#include "corelib/containers/List.h"
#include "corelib/host/Sys.h"
#include "corelib/text/Str.h"

class kyTimer {
public:
  kyTimer() = default;
  virtual ~kyTimer();

  void Start() {
    state = TS_STARTED;
    start = kyLib::sys->GetClockTicks();
  }
  void Stop() {
    ticks += kyLib::sys->GetClockTicks() - start;
    if (base < 0.0) {
      InitBaseClockTicks();
    }
    // A measurement at or below the cost of an empty pair stays as measured.
    if (ticks > base) {
      ticks -= base;
    }
    state = TS_STOPPED;
  }
  void Clear() { ticks = 0.0; }
  double ClockTicks() const { return ticks; }
  double Milliseconds() const { return ticks / (kyLib::sys->ClockTicksPerSecond() * 0.001); }
  // The duration as "%02i", "%02i:%02i" or "%02i:%02i:%02i" in a rotating temporary buffer.
  const char* ToString() const;

  // Measures the cheapest of 1000 empty start/stop pairs; the first stop of the process runs it.
  static void InitBaseClockTicks();
  static double BaseClockTicks() { return base; }

private:
  friend class kyTimerReport;
  enum { TS_STARTED = 0, TS_STOPPED = 1 };

  static double base;
  int state = TS_STOPPED;
  double start = 0.0;
  double ticks = 0.0;
};

class kyTimerReport {
public:
  kyTimerReport() = default;
  kyTimerReport(const kyTimerReport&) = delete;
  kyTimerReport& operator=(const kyTimerReport&) = delete;
  ~kyTimerReport();

  // A null name gives "Timer Report".
  void SetReportName(const char* name);
  // The new timer's index, or -1 for a null or empty name (nothing is added then).
  int AddReport(const char* name);
  // Adds time's ticks to the timer of that name (letter case ignored), adding the name when missing.
  void AddTime(const char* name, kyTimer* time);
  void Reset();
  void Clear();
  void PrintReport();

  int Num() const { return timers.Num(); }
  const kyTimer* GetTimer(int index) const { return timers[index]; }
  const char* GetName(int index) const { return names[index].c_str(); }
  const char* GetReportName() const { return title.c_str(); }

private:
  kyList<kyTimer*> timers{16};
  kyList<kyStr> names{1};
  kyStr title;
};
