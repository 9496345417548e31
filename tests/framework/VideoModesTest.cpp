// Video modes: the window request built from the settings, "listModes", "vid_restart" (nothing
// changed, a change, windowed, the fast path) and the splash screen frame.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "corelib/host/CVar.h"
#include "framework/common/CommonLocal.h"
#include "framework/common/VideoModes.h"
#include "renderer/RenderSystem.h"
#include "tests/framework/FrameworkTestEnv.h"
#include "tests/framework/Recording3DContext.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/DrawnText.h"

// Checks how the video settings become a window request and when a restart acts on it. The fixture
// swaps the global 3D context and system for doubles, and settings are mostly changed through
// console commands as a user would. The recording context logs each mode change as a string and
// keeps the parameters of the current window, which "vid_restart" compares with a newly built
// request. The splash screen test reads the renderer's draw log instead.
extern kyCVar r_mode;
extern kyCVar r_fullscreen;
extern kyCVar r_customWidth;
extern kyCVar r_customHeight;
extern kyCVar r_multiSamples;
extern kyCVar com_useFastVidRestart;

namespace {

class VideoModes : public ::testing::Test {
protected:
  void SetUp() override {
    for (kyCVar* cvar : {&r_mode, &r_fullscreen, &r_customWidth, &r_customHeight, &r_multiSamples,
                         &com_useFastVidRestart}) {
      env.Use(*cvar);
    }
    saved = context3D;
    savedSys = sys;
    context3D = &window;
    sys = &kyTestEnv::sys;
    // The fake system is shared between tests, so its controllers are replaced to start the
    // shutdown count at 0.
    kyTestEnv::sys.controllers = kyFakeControllerManager{};
    Com_InitVideoModeAvailability();
    Com_RegisterVideoCommands();
  }
  void TearDown() override {
    // Both globals go back before the fixture's members are destroyed, so context3D is not left
    // pointing at a dead window.
    context3D = saved;
    sys = savedSys;
  }
  kyFrameworkTestEnv env;
  kyRecording3DContext window;
  ky3DContext* saved = nullptr;
  kySys* savedSys = nullptr;
};

}  // namespace

TEST_F(VideoModes, RequestsComeFromTheModeTableOrTheCustomSize) {
  struct Case {
    const char* mode;
    bool windowedArgument;
    int width, height;
    bool fullScreen;
  };
  const Case cases[] = {
      {"3", false, 640, 480, true},
      {"25", true, 1400, 1050, false},
      {"-1", false, 1000, 700, true},
      {"26", false, 800, 600, true},  // outside the table: the default mode, with a warning
  };
  // The custom size is set for all cases, but only mode -1 may use it; the others show that it is
  // otherwise ignored.
  env.Run("set r_customWidth 1000; set r_customHeight 700; set r_multiSamples 772\n");
  for (const Case& c : cases) {
    r_mode.SetString(c.mode);
    videoModeParms_t parms;
    Com_BuildVideoModeParms(parms, c.windowedArgument);
    EXPECT_EQ(parms.width, c.width) << c.mode;
    EXPECT_EQ(parms.height, c.height) << c.mode;
    EXPECT_EQ(parms.fullScreen, c.fullScreen) << c.mode;
    EXPECT_TRUE(parms.modeAvailable);
    // The low byte holds the sample count and the part above it the extra value.
    EXPECT_EQ(parms.multiSamples, 4);       // 772 = 3 * 256 + 4
    EXPECT_EQ(parms.multiSamplesExtra, 3);
    EXPECT_EQ(parms.scale, 1.0f);
  }
  EXPECT_NE(env.Take().find("WARNING: ^1r_mode 26 is not a video mode, using mode 4"), std::string::npos);
}

TEST_F(VideoModes, ListModesPrintsEveryModeAsAvailable) {
  env.Run("listModes\n");
  std::string printed = env.Take();
  // Searching backwards from position 0 can match only at the start, so this is a "starts with"
  // test.
  EXPECT_EQ(printed.rfind("\nMode   0: 320x240\nMode   1: 400x300\n", 0), 0u);
  EXPECT_NE(printed.find("Mode  17: 2560x1600\nMode  18: 800x500\n"), std::string::npos);
  EXPECT_EQ(printed.substr(printed.size() - 21), "Mode  25: 1400x1050\n\n");
  EXPECT_EQ(printed.find("Not available"), std::string::npos);
  // 26 mode lines, one newline before them and one blank line after: 28.
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 28);
}

TEST_F(VideoModes, RestartChangesOnlyWhatChangedAndRestartsInput) {
  env.Run("set r_mode 3; set r_fullscreen 0\n");
  // Gives the recorded window the parameters these settings produce, so the first restart finds no
  // difference.
  Com_BuildVideoModeParms(window.parms, false);
  env.Run("vid_restart\n");
  EXPECT_TRUE(window.calls.empty());  // nothing changed: the window is not touched
  EXPECT_EQ(kyTestEnv::sys.controllers.shutdowns, 0);

  env.Run("set r_mode -1; set r_customWidth 1000; set r_customHeight 700; vid_restart\n");
  EXPECT_EQ(window.calls, std::vector<std::string>{"window.SetVideoMode 1000x700 windowed"});
  EXPECT_EQ(kyTestEnv::sys.controllers.shutdowns, 1);  // the controllers start again with input

  window.calls.clear();
  // The argument overrides r_fullscreen for this restart only. The request is again 1000x700
  // windowed, equal to the current window, so nothing is called. The setting itself stays on, and
  // the plain restart that follows goes to full screen.
  env.Run("set r_fullscreen 1; vid_restart windowed\n");  // full screen asked, windowed forced
  EXPECT_TRUE(window.calls.empty());
  env.Run("vid_restart\n");
  EXPECT_EQ(window.calls, std::vector<std::string>{"window.SetVideoMode 1000x700 full"});
  EXPECT_TRUE(r_fullscreen.GetBool());

  window.calls.clear();
  // With the fast path on, its own call must replace SetVideoMode, not come in addition to it.
  env.Run("set com_useFastVidRestart 1; set r_multiSamples 4; vid_restart\n");
  EXPECT_EQ(window.calls, std::vector<std::string>{"window.SetVideoModeFast"});
}

TEST_F(VideoModes, SplashScreenDrawsTheImageAndTheCentredStatusText) {
  std::vector<std::string> log;
  R_SetDrawLog(&log);
  // An empty status text skips the whole frame, not just the text.
  commonLocal.DrawSplashScreen("");
  EXPECT_TRUE(log.empty());
  commonLocal.DrawSplashScreen("INITIALIZING SOUND...");
  // The log is a local, so it is detached before an ASSERT can leave the function.
  R_SetDrawLog(nullptr);
  ASSERT_GE(log.size(), 5u);
  EXPECT_EQ(log[0], "begin");
  EXPECT_EQ(log[1], "color 0 0 0 1");
  // Black covers the 640x480 screen first. The image keeps a 16:9 shape at full height: 480 * 16 /
  // 9 = 853.333 wide, centred at (640 - 853.333) / 2 = -106.667, so both sides run off the screen.
  // The material name at the end of the entry is not compared.
  EXPECT_EQ(log[2].rfind("material 0 0 640 480 0 0 1 1 ", 0), 0u) << log[2];
  EXPECT_EQ(log[3], "color 1 1 1 1");
  EXPECT_EQ(log[4].rfind("material -106.667 0 853.333 480 0 0 1 1 ", 0), 0u) << log[4];
  // 21 characters of 8 units centred in 640: x = 236, the black shadow one unit right and down,
  // then the text in orange at 85% opacity.
  const std::vector<std::string> text = kyDrawnText(log);
  ASSERT_EQ(text.size(), 2u);
  EXPECT_EQ(text[0].rfind("237 385 8 16 \"INITIALIZING SOUND...\" ", 0), 0u) << text[0];
  EXPECT_EQ(text[1].rfind("236 384 8 16 \"INITIALIZING SOUND...\" ", 0), 0u) << text[1];
  EXPECT_NE(std::find(log.begin(), log.end(), "color 1 0.498039 0 0.847059"), log.end());
  EXPECT_EQ(log.back(), "end");
}
