// CPU and memory facts parsed from their sources, and the millisecond clock.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "corelib/host/Common.h"
#include "corelib/host/Sys.h"
#include "platform/linux/PlatformLocal.h"
#include "tests/support/TestDoubles.h"

// A result of -1 means that no usable line was found. In the first case the later 1.0 must not
// replace 2400.
TEST(CPUInfo, FrequencyComesFromTheFirstCpuMHzLine) {
  struct Case {
    const char* text;
    double mhz;
  };
  const Case cases[] = {
      {"processor\t: 0\ncpu MHz\t\t: 2400.000\ncpu MHz\t\t: 1.0\n", 2400.0},
      {"model name\t: x\n", -1.0},
      {"cpu MHz\t\t: 2400.000", -1.0},  // the value must end with its newline
      {"cpu MHz\n", -1.0},              // no ':' on the line
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(Sys_ParseCPUInfoMHz(c.text, static_cast<int>(strlen(c.text))), c.mhz) << c.text;
  }
}

// Counts come from the highest index, not from the number of lines: processor 3 gives 4 logical,
// and physical id 1 gives 2 physical although it appears twice.
TEST(CPUInfo, CountsAreTheLargestNumbersPlusOne) {
  int logical = 0, physical = 0;
  EXPECT_TRUE(Sys_ParseCPUInfoCounts(
      "processor\t: 0\nphysical id\t: 0\nprocessor\t: 1\nphysical id\t: 0\nprocessor\t: 2\nphysical id\t: 1\n"
      "processor\t: 3\nphysical id\t: 1\n",
      logical, physical));
  EXPECT_EQ(logical, 4);
  EXPECT_EQ(physical, 2);
  // A lone processor gives false, yet both counts are still set to 1, so a caller can use them
  // whatever the result.
  EXPECT_FALSE(Sys_ParseCPUInfoCounts("processor\t: 0\nphysical id\t: 0\n", logical, physical));
  EXPECT_EQ(logical, 1);
  EXPECT_EQ(physical, 1);
}

TEST(CPUInfo, WholeListingIsReadPastItsFirstKilobytes) {
  // Recorded on a 15-core machine: about 18 KB, one processor entry every 1.2 KB.
  common = &kyTestEnv::common;
  kyTestEnv::Reset();
  int logical = 0, physical = 0;
  EXPECT_TRUE(Sys_ReadCPUCounts(ZEKT_SOURCE_DIR "/tests/data/platform/cpuinfo_15cores.txt", logical, physical));
  EXPECT_EQ(logical, 15);
  EXPECT_EQ(physical, 1);
  EXPECT_EQ(kyTestEnv::common.printed, "15 logical, 1 physical CPU(s)\n");
  kyTestEnv::Reset();
  EXPECT_FALSE(Sys_ReadCPUCounts(ZEKT_SOURCE_DIR "/tests/data/platform/missing.txt", logical, physical));
  // A file that can't be opened overwrites the earlier 15 with the fallback of one processor.
  EXPECT_EQ(logical, 1);
  EXPECT_EQ(physical, 1);
}

// The first feature follows "with" and later ones are joined by "&"; a processor with no listed
// feature gets neither word.
TEST(CPUInfo, DescriptionListsFeaturesInOrder) {
  struct Case {
    int flags;
    const char* text;
  };
  const Case cases[] = {
      {0x4 | 0x10 | 0x40 | 0x80, "Intel CPU with MMX & SSE & SSE2"},
      {0x8, "AMD CPU"},
      {0x8 | 0x20 | 0x100, "AMD CPU with 3DNow! & SSE3"},
      {1, "unsupported CPU"},
  };
  for (const Case& c : cases) {
    char text[256];
    Sys_DescribeProcessor(c.flags, text, sizeof(text));
    EXPECT_STREQ(text, c.text);
  }
}

// The arguments are a page count and a page size; 256 pages of 4096 bytes make 1 MB. 1000 MB is
// 62.5 steps of 16, and the half rounds up to 63 steps, or 1008.
TEST(SystemRam, RoundsToTheNearestMultipleOf16MB) {
  EXPECT_EQ(Sys_RoundSystemRam(3LL * 1024 * 256, 4096), 3072);
  EXPECT_EQ(Sys_RoundSystemRam(1000LL * 256, 4096), 1008);
  EXPECT_EQ(Sys_RoundSystemRam(1007LL * 256, 4096), 1008);
}

TEST(Clock, MillisecondsStartNearZeroAndNeverGoBack) {
  int first = Sys_Milliseconds();
  EXPECT_LT(first, 60000);
  int second = Sys_Milliseconds();
  EXPECT_GE(second - first, 0);
}

TEST(CallStack, TextHoldsAtMost32AddressesAfterTheEntryLine) {
  std::string text = Sys_GetCallStackString(50);
  int lines = 0;
  for (char c : text) {
    lines += c == '\n';
  }
  // Fifty entries are asked for, but the text stops at 32 address lines plus the entry line.
  EXPECT_LE(lines, 1 + 32);
  // Searching backwards from position 0 can only match at the very start, so this is a test for
  // the prefix.
  EXPECT_EQ(text.rfind("0x", 0), 0u);
}
