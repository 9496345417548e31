// The window and its GL context in the test process on the virtual X server: the pixel format,
// the context handed to another thread and back, mode changes, the grab, and XTEST input reaching
// the system event queue.
#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "corelib/host/CVar.h"
#include "corelib/host/GLimp.h"
#include "corelib/host/Sys.h"
#include "corelib/host/GLTable.h"
#include "corelib/host/Input.h"
#include "platform/linux/input/InputLocal.h"
#include "corelib/host/3DContext.h"
#include "platform/linux/window/WindowLocal.h"
#include "renderer/RenderSystem.h"
#include "tests/framework/FrameworkTestEnv.h"
#include "tests/platform/linux/input/SysEvents.h"

// The grab test writes this setting directly; it decides whether a requested grab also becomes an
// SDL input grab.
extern kyCVar in_nograb;

namespace {

const GLenum kColorBufferBit = 0x4000;
const GLenum kRGBA = 0x1908;
const GLenum kUnsignedByte = 0x1401;


// Each test opens its own window on the shared context3D. TearDown runs before env is destroyed
// and closes the window even where the test already did so, so Shutdown must accept a second call.
// Draining the events keeps input left over from one test out of the next.
class Window : public ::testing::Test {
protected:
  void Open(int width, int height, bool fullScreen = false) {
    videoModeParms_t parms = {};
    parms.width = width;
    parms.height = height;
    parms.fullScreen = fullScreen;
    parms.scale = 1.0f;
    context3D->Init(&parms);
  }
  void TearDown() override {
    context3D->Shutdown();
    TakeEvents();
  }
  // Returns the red byte alone of the pixel at (2, 2), counted from the lower left corner. The
  // context must be current on the calling thread. A green clear reads as 0, a red one as 255.
  unsigned char ReadPixel() {
    unsigned char pixel[4] = {};
    glActiveTable.glReadPixels(2, 2, 1, 1, kRGBA, kUnsignedByte, pixel);
    return pixel[0];
  }
  kyFrameworkTestEnv env;
};

}  // namespace

TEST_F(Window, OpensReportsTheFormatAndHandsTheContextToAnotherThread) {
  Open(320, 240);
  std::string printed = env.Take();
  EXPECT_NE(printed.find("8/8/8/8 RGBA bits, 24 depth bits, 8 stencil bits\nno multisampling\nvsync: off\n"),
            std::string::npos)
      << printed;
  EXPECT_EQ(glConfig.colorBits, 8);  // the red channel alone
  EXPECT_EQ(glConfig.depthBits, 24);
  EXPECT_EQ(glConfig.stencilBits, 8);
  int x = 0, y = 0;
  IN_GetRecenterPoint(x, y);
  EXPECT_EQ(x, 160);
  EXPECT_EQ(y, 120);
  ASSERT_NE(glActiveTable.glClear, nullptr);

  context3D->GetRenderContext()->SetDrawBuffers();
  glActiveTable.glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
  glActiveTable.glClear(kColorBufferBit);
  EXPECT_EQ(ReadPixel(), 0);

  // The main thread lets the context go; a worker takes it, draws, gives it back.
  glActiveTable.glFinish();
  // A GL context can be current on only one thread at a time, so it has to be released here before
  // the worker can take it.
  ASSERT_TRUE(context3D->ReleaseContext(context3D->GetGLContext()));
  unsigned char workerRed = 0;
  std::thread worker([&] {
    context3D->MakeContextCurrent(context3D->GetGLContext());
    glActiveTable.glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glActiveTable.glClear(kColorBufferBit);
    workerRed = ReadPixel();
    glActiveTable.glFinish();
    context3D->ReleaseContext(context3D->GetGLContext());
  });
  // The join orders the worker's write to workerRed, and its release of the context, before the
  // main thread uses either.
  worker.join();
  EXPECT_EQ(workerRed, 255);
  ASSERT_TRUE(context3D->MakeContextCurrent(context3D->GetGLContext()));
  EXPECT_EQ(ReadPixel(), 255);  // the same drawable, now on this thread again

  EXPECT_TRUE(context3D->SetVideoMode(context3D->GetVideoModeParms()));
  // A copy, so that the new size reaches SetVideoMode as a request and the context's own record is
  // not edited beforehand.
  videoModeParms_t odd = *context3D->GetVideoModeParms();
  odd.width = 1023;
  odd.height = 767;
  ASSERT_TRUE(context3D->SetVideoMode(&odd));
  // The centre is half the size, rounded down: 1023 / 2 = 511 and 767 / 2 = 383.
  IN_GetRecenterPoint(x, y);
  EXPECT_EQ(x, 511);
  EXPECT_EQ(y, 383);
  EXPECT_EQ(context3D->GetVideoModeParms()->width, 1023);

  // Drops the text printed so far, because the next comparison is exact and must see the output of
  // Shutdown alone.
  env.Take();
  context3D->Shutdown();
  EXPECT_EQ(env.Take(), "Shutting down SDL subsystem\n");
  // Shutdown empties the active table but leaves the driver table filled.
  EXPECT_EQ(glActiveTable.glClear, nullptr);
  EXPECT_NE(glDriverTable.glClear, nullptr);
  EXPECT_FALSE(GLimp_IsWindowOpen());
  uint16_t ramp[256] = {};
  context3D->SetGammaRamp(ramp, ramp, ramp);  // closed: nothing to do

  int width = 0, height = 0;
  GLimp_GetDesktopResolution(width, height);  // starts SDL again, keeps the size read first
  EXPECT_EQ(width, 1024);
  EXPECT_EQ(height, 768);
  EXPECT_EQ(env.Take().find("Desktop resolution"), std::string::npos);
}

TEST_F(Window, GrabFollowsFullScreenAndTheNoGrabSetting) {
  env.Use(in_nograb);
  Open(320, 240);
  kyMouse* mouse = IN_GetMouse();
  mouse->Init();
  IN_SetRecenterPoint(160, 120);
  struct Case {
    const char* nograb;
    bool grab;
    SDL_GrabMode input;
    int cursor;
  };
  // GLimp_GetGrab reports what was requested, while SDL holds the pointer and hides the cursor
  // only when the grab is requested and in_nograb is 0. The second row separates the two:
  // requested, yet SDL stays off.
  const Case cases[] = {
      {"0", true, SDL_GRAB_ON, 0},
      {"1", true, SDL_GRAB_OFF, 1},  // the pointer stays free and is moved back after every motion
      {"0", false, SDL_GRAB_OFF, 1},
  };
  for (const Case& c : cases) {
    in_nograb.SetString(c.nograb);
    mouse->GrabMouse(c.grab);
    EXPECT_EQ(GLimp_GetGrab(), c.grab);
    EXPECT_EQ(SDL_WM_GrabInput(SDL_GRAB_QUERY), c.input) << c.nograb << c.grab;
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), c.cursor) << c.nograb << c.grab;
  }

  // Re-centring: a motion is kept, its echo at the centre is not.
  in_nograb.SetString("1");
  mouse->GrabMouse(true);
  TakeEvents();
  // A move from the centre (160, 120) to (200, 100), hence the relative 40, -20.
  SDL_Event motion = {};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.x = 200;
  motion.motion.y = 100;
  motion.motion.xrel = 40;
  motion.motion.yrel = -20;
  IN_HandleEvent(motion);
  // The warp back lands exactly on the centre with -40, 20. If it were queued too, the two motions
  // would cancel out and the view would never turn.
  motion.motion.x = 160;
  motion.motion.y = 120;
  motion.motion.xrel = -40;
  motion.motion.yrel = 20;
  IN_HandleEvent(motion);
  EXPECT_EQ(TakeEvents(), (std::vector<queuedEvent_t>{{SE_MOUSE, 40, -20}}));
  mouse->EndPoll();
  in_nograb.SetString("0");
  mouse->GrabMouse(false);

  // Full screen holds the pointer whatever the caller asks.
  context3D->Shutdown();
  Open(640, 480, true);
  mouse->GrabMouse(false);
  EXPECT_TRUE(GLimp_GetGrab());
  EXPECT_EQ(SDL_WM_GrabInput(SDL_GRAB_QUERY), SDL_GRAB_ON);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), 0);
}

TEST_F(Window, XTestInputReachesTheEventQueue) {
  Open(320, 240);
  IN_GetMouse()->Init();
  IN_GetMouse()->GrabMouse(false);
  TakeEvents();
  FILE* search = popen("xdotool search --sync --name '^ZEKT$' | head -1", "r");
  char window[64] = "";
  ASSERT_NE(fgets(window, sizeof(window), search), nullptr);
  pclose(search);
  std::string id(window);
  // fgets keeps the line break, which would split the shell command built from the id below.
  id.erase(id.find_last_not_of("\n") + 1);
  // Puts the pointer inside the 320x240 window, so the clicks land there and the later move by 7,
  // 3 ends at (57, 53), still inside.
  ASSERT_EQ(std::system(("xdotool mousemove --sync --window " + id + " 50 50").c_str()), 0);
  // Polls for about 400 ms (20 rounds of 20 ms) so that events caused by placing the pointer
  // arrive and are thrown away before the recorded input starts.
  for (int i = 0; i < 20; i++) {
    IN_GetMouse()->Poll();
    IN_GetMouse()->EndPoll();
    usleep(20000);
  }
  TakeEvents();
  ASSERT_EQ(std::system("xdotool key a click 1 click 3 mousemove_relative --sync 7 3"), 0);

  // The order counts. A key press gives a key event and then a character, its release only a key
  // event; X button 3 arrives as button 2.
  const std::vector<queuedEvent_t> expected = {{SE_KEY, 'a', 1},          {SE_CHAR, 'a', 'a'},         {SE_KEY, 'a', 0},
                                         {SE_MOUSE_BUTTON, 1, 1},   {SE_MOUSE_BUTTON, 1, 0},     {SE_MOUSE_BUTTON, 2, 1},
                                         {SE_MOUSE_BUTTON, 2, 0},   {SE_MOUSE, 7, 3}};
  std::vector<queuedEvent_t> events;
  int keys = 0;
  // Input arrives asynchronously, so this polls until eight events are in or 250 rounds, about 5
  // seconds, have passed. Surplus events in the last round are kept and make the comparison fail.
  for (int i = 0; i < 250 && events.size() < expected.size(); i++) {
    IN_GetMouse()->Poll();
    keys += IN_GetKeyboard()->Poll();
    IN_GetKeyboard()->EndPoll();
    IN_GetMouse()->EndPoll();
    for (const queuedEvent_t& e : TakeEvents()) {
      events.push_back(e);
    }
    usleep(20000);
  }
  EXPECT_EQ(events, expected);
  EXPECT_EQ(keys, 2);  // the press and the release were buffered for the user commands too
}
