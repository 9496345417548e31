// Video memory from the DRI memory report: the first matching line, rounded to 16 MB.
#include <gtest/gtest.h>

#include <cstring>

#include "corelib/host/GLimp.h"

TEST(VideoRam, UmmReportLineRoundsToSixteenMegabytes) {
  struct Case {
    const char* text;
    int megabytes;
  };
  const Case cases[] = {
      {"total      LFB  = 134217728\n", 128},
      {"free       LFB  = 1\ntotal      LFB  = 100000000\n", 96},  // 95.4 MB
      {"total      LFB  =", 0},                                     // nothing behind the pattern
      {"total      LFB = 134217728\n", 0},
      {"total      LFB  = 134217728", 128},  // no final line break
      {"", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sys_VideoRamFromUmmReport(c.text, static_cast<int>(strlen(c.text))), c.megabytes) << c.text;
  }
}
