// The zekt client on a virtual X server: the renderer starts on Mesa's GL through the window, runs
// its frames on a render thread in mode 2 and stops it again.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "tests/support/ScratchDir.h"
#include "tests/support/ZektProcess.h"

TEST(RendererProgram, StartsOnTheWindowsGLAndRunsFramesOnARenderThread) {
  kyScratchDir home("zektrhome");
  kyScratchDir base("zektrbase");
  base.Write("base/maps/test.world", "a test map\n");
  base.Write("base/maps/test.proc", "mapProcFile010\nmodel { \"_area0\" 0 0 }\n");
  // The render thread runs while a map does.
  ZektProcess p({std::string(ZEKT_BIN_DIR) + "/zekt", "+set", "fs_basepath", base.Path(""), "+set",
                 "r_useThreadedRenderer", "2", "+devmap", "test"},
                home.Path(""), true, XVFB_TEST_RUNNER);
  ASSERT_TRUE(p.WaitFor("Loaded map in ")) << p.output;
  ExpectInOrder(p.output, {"------- Initializing renderSystem --------\n", "----- R_InitOpenGL -----\n",
                           "...using GL_ARB_multitexture\n", "...using GL_ARB_vertex_program\n",
                           "---------- R_ARB2_Init ----------\n", "Cg available.\n", "renderSystem initialized.\n"});
  EXPECT_NE(p.output.find("X.."), std::string::npos) << "some optional extension is missing on every driver";
  // Frames run threaded for a while; the console still answers, and the threaded mode can be left.
  p.Send("wait 20\necho threaded frames ran\nset r_useThreadedRenderer 0\nwait 5\necho back to one thread\n");
  ASSERT_TRUE(p.WaitFor("back to one thread")) << p.output;
  ExpectInOrder(p.output, {"Render thread: unlocked from game frames\n", "threaded frames ran",
                           "Render thread: off\n", "back to one thread"});
  p.Send("quit\n");
  EXPECT_EQ(p.Wait(), 0) << p.output;
  EXPECT_NE(p.output.find("kyRenderSystem::Shutdown()\n"), std::string::npos);
}
