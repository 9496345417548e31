// The common object's command-line groups and tic pacing, and the per-frame notification store.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "framework/game/NotificationSystem.h"
#include "tests/framework/FrameworkTestEnv.h"

// Start-up words are parsed into groups on the global commonLocal, and the tests then check what
// those groups do when they are applied. Tic pacing is tried on a fresh kyCommonLocal for each
// case, with clock readings passed in by hand so that no real time is involved. The notification
// store is a local object filled up to its limits.
TEST(CommonStartupGroups, PlusStartsAGroupAndLeadingWordsFormTheFirst) {
  struct Case {
    std::vector<const char*> argv;
    std::vector<std::string> groups;  // each group's arguments joined with '|'
  };
  const Case cases[] = {
      {{}, {}},
      {{"+set", "a", "b"}, {"set|a|b"}},
      {{"a", "+set", "x", "1"}, {"a", "set|x|1"}},
      {{"+map", "m", "+quit"}, {"map|m", "quit"}},
  };
  for (const Case& c : cases) {
    // Parsing starts over on each call: a case expects its own groups only, although commonLocal
    // is shared.
    commonLocal.ParseCommandLine(static_cast<int>(c.argv.size()), c.argv.data());
    ASSERT_EQ(commonLocal.NumStartupGroups(), static_cast<int>(c.groups.size()));
    for (size_t g = 0; g < c.groups.size(); g++) {
      const kyCmdArgs& group = commonLocal.StartupGroup(static_cast<int>(g));
      std::string joined;
      for (int i = 0; i < group.Argc(); i++) {
        joined += (i ? "|" : "") + std::string(group.Argv(i));
      }
      EXPECT_EQ(joined, c.groups[g]);
    }
  }
}

TEST(CommonStartupGroups, MoreThan32GroupsAreDropped) {
  std::vector<std::string> words;
  for (int i = 0; i < 40; i++) {
    words.push_back("+g" + std::to_string(i));
  }
  std::vector<const char*> argv;
  // Runs after words is complete, because a growing vector moves its strings and would leave the
  // stored pointers dangling.
  for (const std::string& w : words) {
    argv.push_back(w.c_str());
  }
  commonLocal.ParseCommandLine(static_cast<int>(argv.size()), argv.data());
  EXPECT_EQ(commonLocal.NumStartupGroups(), 32);
  // The first 32 groups are kept, g0 to g31, and the other eight are dropped.
  EXPECT_STREQ(commonLocal.StartupGroup(31).Argv(0), "g31");
}

TEST(CommonStartupGroups, SetGroupsApplyAndSafeIsConsumed) {
  kyFrameworkTestEnv env;
  const char* argv[] = {"+set", "zz_a", "1", "+seta", "zz_b", "2", "safe", "+set", "zz_c"};
  commonLocal.ParseCommandLine(9, argv);
  // Applies just the groups for that name, which is matched without regard to case.
  EXPECT_TRUE(commonLocal.StartupVariable("ZZ_A"));
  EXPECT_STREQ(cvarSystemLocal.GetCVarString("zz_a"), "1");
  EXPECT_EQ(cvarSystemLocal.Find("zz_b"), nullptr) << "only \"set\" groups apply at start-up";
  // With no name, all "set" groups apply. The one for zz_c has no value and still creates the
  // variable.
  EXPECT_TRUE(commonLocal.StartupVariable(nullptr));
  EXPECT_NE(cvarSystemLocal.Find("zz_c"), nullptr);
  EXPECT_FALSE(commonLocal.SafeModeRequested()) << "safe is a word of the seta group, not a group";
  const char* safeArgv[] = {"+set", "x", "1", "+safe"};
  commonLocal.ParseCommandLine(4, safeArgv);
  EXPECT_TRUE(commonLocal.SafeModeRequested());
  // Asking for safe mode empties its group but leaves it in place, so the index stays valid.
  EXPECT_EQ(commonLocal.StartupGroup(1).Argc(), 0);
}

TEST(CommonTics, CatchUpIsCappedAndTheClockMayWrap) {
  struct Case {
    int start;     // first clock reading
    int later;     // second reading
    int first;     // tics of the first call
    int second;    // tics of the second call
  };
  const Case cases[] = {
      {1000, 1033, 1, 1},              // the first call runs one tic
      {1000, 2000, 1, 10},             // a one-second stall catches up at most ten
      {1000, 1032, 1, 0},              // not yet due
      {INT_MAX - 10, INT_MIN + 40, 1, 1},  // across the wrap of the millisecond clock
  };
  for (const Case& c : cases) {
    kyCommonLocal tics;
    // Only the difference is compared, so the starting number does not matter.
    int before = tics.TicNumber();
    EXPECT_EQ(tics.RunTicsUntil(c.start), c.first);
    EXPECT_EQ(tics.RunTicsUntil(c.later), c.second) << c.start << " -> " << c.later;
    EXPECT_EQ(tics.TicNumber() - before, c.first + c.second);
    // The tic time moves on in steps of 33 ms and does not jump to the clock reading: 1000 becomes
    // 1033 after one tic. After a stall at the cap of ten it is set to the clock, 2000, and the
    // remaining backlog is dropped. The sum is unsigned because the case near INT_MAX would
    // overflow an int; there the readings are 51 ms apart, enough for one tic.
    int expectedLast = c.second == 10 ? c.later
                                      : static_cast<int>(static_cast<unsigned>(c.start) + 33u * static_cast<unsigned>(c.second));
    EXPECT_EQ(tics.GetLastTicTime(), expectedLast);
  }
}

TEST(NotificationStore, LimitsOf16TextsAnd1024Bytes) {
  zuNotificationSystemLocal store;
  char text[1024] = {};
  EXPECT_TRUE(store.AddNotification(text, 1000));
  EXPECT_TRUE(store.AddNotification(text, 24)) << "ending exactly at byte 1024";
  EXPECT_FALSE(store.AddNotification(text, 1));
  // Two texts are stored, so index 2 is the first one past the end.
  EXPECT_EQ(store.GetNotification(2), nullptr);
  EXPECT_EQ(store.GetNotification(-1), nullptr);
  store.Clear();
  EXPECT_EQ(store.GetNumNotifications(), 0);
  for (int i = 0; i < 16; i++) {
    // The length of 2 includes the terminating zero, so sixteen texts take 32 bytes and the byte
    // limit is far away.
    EXPECT_TRUE(store.AddNotification("x", 2));
  }
  EXPECT_FALSE(store.AddNotification("x", 2)) << "a 17th text is refused although bytes remain";
  EXPECT_STREQ(store.GetNotification(15), "x");
  EXPECT_FALSE(store.AddNotification("x", -1));
}
