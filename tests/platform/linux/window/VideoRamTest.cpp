// The window layer's machine questions: video memory from the setting or the DRI memory report
// (the first matching line, rounded to 16 MB), and the desktop without a display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "corelib/host/CVar.h"
#include "corelib/host/GLimp.h"
#include "tests/framework/FrameworkTestEnv.h"

extern kyCVar sys_videoRam;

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

// Without a display the desktop is 0x0 and the failed start says why; the setting skips detection.
TEST(MachineQuestions, NoDisplayGivesNoDesktopAndTheSettingGivesTheVideoMemory) {
  kyFrameworkTestEnv env;
  env.Use(sys_videoRam);
  setenv("DISPLAY", ":29999", 1);
  int width = -1, height = -1;
  GLimp_GetDesktopResolution(width, height);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
  std::string printed = env.Take();
  EXPECT_NE(printed.find("Initializing SDL subsystem\n^3WARNING: ^1SDL_Init failed: "), std::string::npos) << printed;

  env.Run("set sys_videoRam 512\n");
  EXPECT_EQ(Sys_GetVideoRam(), 512);
  EXPECT_EQ(env.Take(), "sys_videoRam is set to 512, override and skip detection\n");
}
