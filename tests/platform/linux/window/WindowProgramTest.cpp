// The zekt program as a windowed client on the virtual X server: the window's start-up lines, the
// video modes, vid_restart, a custom size, a screenshot of the cleared window and Alt+Return.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "tests/support/ZektProcess.h"

namespace {

int Count(const std::string& text, const std::string& what) {
  int count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    count++;
  }
  return count;
}

const char* const PIXEL_FORMAT = "8/8/8/8 RGBA bits, 24 depth bits, 8 stencil bits\n";

}  // namespace

TEST(WindowProgram, OpensTheWindowReportsItsFormatAndShutsSDLDown) {
  // The library's null PCM: without a sound card the default one fails, and says so.
  ZektProcess p({"+set", "r_fullscreen", "0", "+set", "r_mode", "3", "+set", "s_alsa_pcm", "null", "+quit"},
                MakeTempDir(), false);
  EXPECT_EQ(p.Wait(), 0) << p.output;
  ExpectInOrder(p.output, {"Initializing SDL subsystem\n", "Loading GL driver 'libGL.so.1' through SDL\n",
                           "Desktop resolution: 1024x768\n", PIXEL_FORMAT, "no multisampling\n", "vsync: off\n",
                           "initializating SDL Joysticks\n", "initialized 0 controller(s)\n",
                           "--- Common Initialization Complete ---\n", "Shutting down SDL subsystem\n"});
  EXPECT_EQ(Count(p.output, "Initializing SDL subsystem"), 1);  // the desktop query started SDL once
  EXPECT_EQ(p.output.find("Vendor:"), std::string::npos);
  EXPECT_EQ(p.output.find(" failed:"), std::string::npos) << p.output;  // no SDL call refused
}

TEST(WindowProgram, AWindowThatCannotOpenEndsStartUpNamingTheCause) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;
    std::string cause;
  };
  const Case cases[] = {
      {{"+set", "r_fullscreen", "0", "+quit"}, {{"DISPLAY", ":29999"}}, "SDL_Init failed: "},
      {{"+set", "r_fullscreen", "0", "+set", "r_glDriver", "libm.so.6", "+quit"}, {}, "SDL_GL_LoadLibrary libm.so.6 failed: "},
  };
  for (const Case& c : cases) {
    ZektProcess p(c.args, MakeTempDir(), false, std::string(ZEKT_BIN_DIR) + "/zekt", true, c.env);
    EXPECT_EQ(p.Wait(), 1) << p.output;
    EXPECT_NE(p.output.find("Sys_Error: Could not open the game window: " + c.cause), std::string::npos) << p.output;
    EXPECT_EQ(p.output.find("RGBA bits"), std::string::npos) << p.output;
  }
}

TEST(WindowProgram, ErrorsDropWhileGLRuns) {
  ZektProcess p({"+set", "r_fullscreen", "0", "+set", "developer", "1", "+error", "+quit"}, MakeTempDir(), false);
  EXPECT_EQ(p.Wait(), 0) << p.output;
  ExpectInOrder(p.output, {"********************\nERROR: Testing drop error\n", "samplegame: Shutdown"});
  EXPECT_EQ(p.output.find("Sys_Error:"), std::string::npos) << p.output;
}

TEST(WindowProgram, ModesRestartCustomSizeScreenshotAndAltReturn) {
  ZektProcess p({"+set", "r_fullscreen", "0", "+set", "r_mode", "3", "+set", "r_clear", "2", "+set", "com_asyncInput", "1", "+listModes",
                 "+vid_restart", "+seta", "r_mode", "-1", "+seta", "r_customWidth", "1000", "+seta", "r_customHeight",
                 "700", "+vid_restart"},
                MakeTempDir(), false);
  ASSERT_TRUE(p.WaitFor("Async thread started\n")) << p.output;
  // listModes: every mode is available on this platform; the first vid_restart changed nothing.
  ASSERT_TRUE(p.WaitFor("Mode  25: 1400x1050\n\n")) << p.output;
  EXPECT_NE(p.output.find("\nMode   0: 320x240\nMode   1: 400x300\n"), std::string::npos);
  EXPECT_EQ(p.output.find("Not available"), std::string::npos);
  ASSERT_TRUE(p.WaitFor(std::string("Mode  25: 1400x1050\n\n") + PIXEL_FORMAT)) << p.output;
  EXPECT_EQ(Count(p.output, PIXEL_FORMAT), 2);  // the start-up, then the custom size only

  std::string window = CommandOutput("xdotool search --sync --name '^ZEKT$' | head -1");
  ASSERT_FALSE(window.empty());
  window.erase(window.find_last_not_of("\n") + 1);
  std::string tree;
  for (int i = 0; i < 50 && tree.find("1000x700") == std::string::npos; i++) {
    tree = CommandOutput("xwininfo -root -tree | grep ZEKT");
  }
  EXPECT_NE(tree.find("1000x700"), std::string::npos) << tree;

  // The window cleared to black (r_clear 2), captured to a file of the test output.
  std::string folder = std::string(ZEKT_BIN_DIR) + "/../test-output";
  mkdir(folder.c_str(), 0755);
  std::string shot = folder + "/window.png";
  ASSERT_EQ(std::system(("import -window " + window + " " + shot).c_str()), 0);
  EXPECT_EQ(CommandOutput("identify -format '%wx%h' " + shot), "1000x700");
  EXPECT_EQ(CommandOutput("convert " + shot + " -format '%[fx:255*max(p{500,350}.r,max(p{500,350}.g,p{500,350}.b))]' info:"),
            "0");

  // Alt+Return queues the full-screen toggle and the restart that applies it.
  ASSERT_EQ(std::system(("xdotool mousemove --window " + window + " 10 10 key alt+Return").c_str()), 0);
  ASSERT_TRUE(p.WaitFor(std::string("set r_fullscreen = 1.000000\n") + PIXEL_FORMAT)) << p.output;
  p.Signal(SIGTERM);
  EXPECT_EQ(p.Wait(), 0) << p.output;
  EXPECT_NE(p.output.find("Shutting down SDL subsystem\n"), std::string::npos);
}
