// Timers over a hand-driven clock: the one-time calibration, accumulation, duration text and the
// timing report.
#include <gtest/gtest.h>

#include "corelib/Lib.h"
#include "corelib/util/Timer.h"
#include "tests/support/TestDoubles.h"

namespace {

// Every read advances the clock by the next step of a repeating pattern.
class SteppingSys : public kyFakeSys {
public:
  double GetClockTicks() override {
    static const double steps[3] = {7.0, 2.0, 9.0};
    now += steps[reads++ % 3];
    return now;
  }
  double now = 0.0;
  int reads = 0;
};

// Reads return exactly what the test set.
class ScriptedClock {
public:
  ScriptedClock() {
    kyLib::sys = &kyTestEnv::sys;
    if (kyTimer::BaseClockTicks() < 0.0) {
      kyTimer::InitBaseClockTicks();  // over the still clock: base 0
    }
  }
  ~ScriptedClock() { kyLib::sys = &kyTestEnv::sys; }
  // Times a pair that the clock sees as 'ticks' long.
  void Time(kyTimer& t, double ticks) {
    kyTestEnv::sys.clockTicks = 1000.0;
    t.Start();
    kyTestEnv::sys.clockTicks = 1000.0 + ticks;
    t.Stop();
  }
};

}  // namespace

// Needs to be the first stop of the process, which runs the calibration.
TEST(Timer, FirstStopCalibratesWithCheapestEmptyPairAndKeepsShortMeasurement) {
  if (kyTimer::BaseClockTicks() >= 0.0) {
    GTEST_SKIP() << "the calibration already ran in this process";
  }
  SteppingSys clock;
  kyLib::sys = &clock;
  kyTimer t;
  t.Start();
  t.Stop();
  kyLib::sys = &kyTestEnv::sys;
  EXPECT_EQ(kyTimer::BaseClockTicks(), 2.0);
  EXPECT_EQ(clock.reads, 2 + 2000);
  // The measured pair took 2 ticks, no more than base: it stays as measured.
  EXPECT_EQ(t.ClockTicks(), 2.0);
}

TEST(Timer, AccumulatesIntervalsLessBaseAndClearDropsThem) {
  ScriptedClock clock;
  double base = kyTimer::BaseClockTicks();
  ASSERT_GE(base, 0.0);
  kyTimer t;
  clock.Time(t, 50.0 + base);
  clock.Time(t, 60.0 + base);
  EXPECT_DOUBLE_EQ(t.ClockTicks(), 110.0);
  t.Clear();
  clock.Time(t, 60.0 + base);
  EXPECT_DOUBLE_EQ(t.ClockTicks(), 60.0);
}

TEST(Timer, DurationTextByMagnitude) {
  ScriptedClock clock;
  kyTestEnv::sys.ticksPerSecond = 1000.0;  // one tick a millisecond
  struct Case {
    double seconds;
    const char* text;
  } cases[] = {{65.0, "01:05"}, {12.0, "12"}, {3725.0, "01:02:05"}, {0.5, "00"}};
  for (const Case& c : cases) {
    kyTimer t;
    clock.Time(t, c.seconds * 1000.0 + kyTimer::BaseClockTicks());
    EXPECT_DOUBLE_EQ(t.Milliseconds(), c.seconds * 1000.0);
    EXPECT_STREQ(t.ToString(), c.text);
  }
  kyTestEnv::sys.ticksPerSecond = 1000000.0;
}

TEST(TimerReport, AddsTimeByNameIgnoringCaseAndPrints) {
  ScriptedClock clock;
  kyTestEnv::sys.ticksPerSecond = 1000.0;
  kyTimerReport report;
  report.SetReportName(nullptr);
  EXPECT_STREQ(report.GetReportName(), "Timer Report");
  report.SetReportName("load");
  EXPECT_EQ(report.AddReport(""), -1);
  EXPECT_EQ(report.AddReport(nullptr), -1);
  EXPECT_EQ(report.Num(), 0);

  kyTimer t;
  clock.Time(t, 1500.0 + kyTimer::BaseClockTicks());
  report.AddTime("Images", &t);
  report.AddTime("IMAGES", &t);
  report.AddTime("sound", &t);
  report.AddTime("", &t);
  ASSERT_EQ(report.Num(), 2);
  EXPECT_STREQ(report.GetName(0), "Images");
  EXPECT_DOUBLE_EQ(report.GetTimer(0)->ClockTicks(), 3000.0);

  kyTestEnv::common.Clear();
  report.PrintReport();
  EXPECT_EQ(kyTestEnv::common.printed,
            "Timing Report for load\n-------------------------------\n"
            "Images consumed  3.00 seconds\nsound consumed  1.50 seconds\n"
            "Total time for report load was  4.50\n\n");

  report.Reset();
  EXPECT_EQ(report.GetTimer(1)->ClockTicks(), 0.0);
  EXPECT_EQ(report.Num(), 2);
  report.Clear();
  EXPECT_EQ(report.Num(), 0);
  EXPECT_STREQ(report.GetReportName(), "");
  kyTestEnv::sys.ticksPerSecond = 1000000.0;
}
