// Printing: warning collection and summary, redirection limits and time stamps.
#include <gtest/gtest.h>

#include <string>

#include "corelib/host/CVar.h"
#include "tests/framework/FrameworkTestEnv.h"

// Checks the common object's printing by sending text through it and comparing what the test
// environment collected. Developer mode and time stamps are switched by cvars, while redirection
// diverts the text to a callback, so the environment then sees nothing.
extern kyCVar developer;
extern kyCVar com_timestampPrints;

TEST(CommonWarnings, DeveloperModeCollectsEachTextOnce) {
  kyFrameworkTestEnv env;
  env.Use(developer);
  commonLocal.ClearWarnings("test");
  commonLocal.Warning("not kept");
  EXPECT_EQ(commonLocal.Warnings().Num(), 0) << "outside developer mode warnings are only printed";
  developer.SetBool(true);
  commonLocal.Warning("b %d", 2);
  commonLocal.Warning("b %d", 2);
  commonLocal.Warning("A");
  EXPECT_EQ(env.Take(), "^3WARNING: ^1not kept\n^3WARNING: ^1b 2\n^3WARNING: ^1b 2\n^3WARNING: ^1A\n");
  commonLocal.PrintWarnings();
  // The summary is sorted, so A comes before b although it was raised later, and the repeated text
  // counts once.
  EXPECT_EQ(env.Take(),
            "------------- Warnings ---------------\nduring test...\n^3WARNING: ^1A\n^3WARNING: ^1b 2\n2 warnings\n");
  for (int i = 0; i < 1100; i++) {
    commonLocal.Warning("w%d", i);
  }
  EXPECT_EQ(commonLocal.Warnings().Num(), 1024);
  env.Take();
  commonLocal.PrintWarnings();
  std::string summary = env.Take();
  // The expected ending is 24 characters long, line break included.
  EXPECT_EQ(summary.substr(summary.size() - 24), "more than 1024 warnings\n");
  commonLocal.ClearWarnings("test");
}

namespace {
std::vector<std::string> flushed;
void Collect(int, const char* text) { flushed.push_back(text); }
}  // namespace

TEST(CommonRedirect, FullBufferFlushesFirstAndAnOversizedMessageGoesAlone) {
  kyFrameworkTestEnv env;
  env.Take();
  commonLocal.EndRedirect();
  flushed.clear();
  // Eight bytes hold "abcd" and its terminator, but not four characters more, so "efgh" flushes
  // first. Ten characters never fit and are passed on whole.
  char buffer[8];
  commonLocal.BeginRedirect(buffer, sizeof(buffer), 0, Collect);
  commonLocal.Printf("abcd");
  commonLocal.Printf("efgh");
  commonLocal.Printf("0123456789");
  commonLocal.Printf("xy");
  commonLocal.EndRedirect();
  EXPECT_EQ(flushed, (std::vector<std::string>{"abcd", "efgh", "0123456789", "xy"}));
  EXPECT_EQ(env.Take(), "");
}

TEST(CommonPrint, TimeStampsPrefixSecondsOrMilliseconds) {
  kyFrameworkTestEnv env;
  env.Use(com_timestampPrints);
  com_timestampPrints.SetInteger(1);
  commonLocal.Printf("x\n");
  std::string seconds = env.Take();
  com_timestampPrints.SetInteger(2);
  commonLocal.Printf("x\n");
  std::string msec = env.Take();
  com_timestampPrints.SetInteger(0);
  int s = -1, m = -1;
  ASSERT_EQ(sscanf(seconds.c_str(), "[%d]x", &s), 1) << seconds;
  ASSERT_EQ(sscanf(msec.c_str(), "[%d]x", &m), 1) << msec;
  // The second stamp is taken later, so its whole seconds can't be below the first.
  EXPECT_LE(s, m / 1000);
  EXPECT_GE(m, s * 1000);
}
