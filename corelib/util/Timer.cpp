// The timer calibration, its duration text and the timing reports.
#include "corelib/util/Timer.h"

#include "corelib/host/Common.h"

// Calibrates the cost of an empty start/stop pair, formats a timer's duration and sums named
// timers into a printed report. A negative base means not yet calibrated: the first Stop sees it,
// runs InitBaseClockTicks and then subtracts the result, as later stops do. A report adds to ticks
// directly instead of going through Stop, so times that were already corrected are not corrected
// again.
double kyTimer::base = -1.0;

kyTimer::~kyTimer() {}

void kyTimer::InitBaseClockTicks() {
  // Zero is no longer negative, so the Stop calls in the loop neither start another calibration
  // nor subtract anything.
  base = 0.0;
  kyTimer timer;
  double smallest = 0.0;
  for (int i = 0; i < 1000; i++) {
    timer.Clear();
    timer.Start();
    timer.Stop();
    if (i == 0 || timer.ClockTicks() < smallest) {
      smallest = timer.ClockTicks();
    }
  }
  base = smallest;
}

const char* kyTimer::ToString() const { return kyStr::FormatDuration(Milliseconds(), false, false, true); }

kyTimerReport::~kyTimerReport() { Clear(); }

void kyTimerReport::SetReportName(const char* name) { title = name ? name : "Timer Report"; }

int kyTimerReport::AddReport(const char* name) {
  if (name == nullptr || name[0] == '\0') {
    return -1;
  }
  // Names and timers are appended together, so one index serves both lists.
  names.Append(kyStr(name));
  return timers.Append(new kyTimer());
}

void kyTimerReport::AddTime(const char* name, kyTimer* time) {
  if (name == nullptr) {
    return;
  }
  // The first match takes the time; AddReport itself accepts duplicate names.
  for (int i = 0; i < names.Num(); i++) {
    if (kyStr::CompareNoCase(names[i].c_str(), name) == 0) {
      timers[i]->ticks += time->ClockTicks();
      return;
    }
  }
  int index = AddReport(name);
  if (index >= 0) {
    timers[index]->Clear();
    timers[index]->ticks += time->ClockTicks();
  }
}

void kyTimerReport::Reset() {
  for (int i = 0; i < timers.Num(); i++) {
    timers[i]->Clear();
  }
}

void kyTimerReport::Clear() {
  timers.DeleteContents(true);
  names.Clear();
  title.Clear();
}

void kyTimerReport::PrintReport() {
  kyLib::common->Printf("Timing Report for %s\n", title.c_str());
  kyLib::common->Printf("-------------------------------\n");
  float total = 0.0f;
  for (int i = 0; i < names.Num(); i++) {
    kyLib::common->Printf("%s consumed %5.2f seconds\n", names[i].c_str(), timers[i]->Milliseconds() * 0.001);
    total += static_cast<float>(timers[i]->Milliseconds());
  }
  kyLib::common->Printf("Total time for report %s was %5.2f\n\n", title.c_str(), total * 0.001);
}
