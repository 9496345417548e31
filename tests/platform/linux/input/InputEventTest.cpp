// The event pump's handling of SDL events, fed as synthetic events: key and character events,
// Alt+Return, mouse buttons, the wheel, motion, full buffers and the close request; the grab state
// changed on the main thread while another thread pumps.
#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "corelib/host/CVar.h"
#include "framework/commands/CmdSystemLocal.h"
#include "corelib/host/Sys.h"
#include "corelib/host/Input.h"
#include "platform/linux/input/InputLocal.h"
#include "tests/framework/FrameworkTestEnv.h"
#include "tests/platform/linux/input/SysEvents.h"

extern kyCVar r_fullscreen, in_nograb;

namespace {


// Builds a key event as SDL would deliver it. With unicode left at 0 a press still queues a
// character event, whose character is 0.
SDL_Event Key(int sym, bool down, int unicode = 0, int mod = 0) {
  SDL_Event e = {};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.type = e.type;
  e.key.keysym.sym = static_cast<SDLKey>(sym);
  e.key.keysym.unicode = static_cast<Uint16>(unicode);
  e.key.keysym.mod = static_cast<SDLMod>(mod);
  return e;
}

// SDL reports wheel steps as buttons too, so this helper also makes the wheel events.
SDL_Event Button(int button, bool down) {
  SDL_Event e = {};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.type = e.type;
  e.button.button = static_cast<Uint8>(button);
  return e;
}

// Filled by the commands registered in SetUp, whose function captures nothing and so needs a
// global to write to. It keeps growing within a test.
std::vector<std::string> commands;

// Input ends up in three places: the mouse buffer, the keyboard buffer and the system event queue.
// Mouse and keyboard are objects shared by the whole program, so all three are drained before and
// after each test.
class InputEvents : public ::testing::Test {
protected:
  void SetUp() override {
    env.Use(r_fullscreen);
    commands.clear();
    // Replaces the two commands the pump can issue with recorders, so running the command buffer
    // neither quits nor restarts the video.
    for (const char* name : {"quit", "vid_restart"}) {
      cmdSystemLocal.AddCommand(name, [](const kyCmdArgs& args) { commands.push_back(args.Argv(0)); }, 0, "");
    }
    // The pump compares the calling thread with the one noted here to choose between the command
    // buffer and a console event, so this must come before any event is handled.
    IN_NoteMainThread();
    mouse->Init();
    mouse->EndPoll();
    keyboard->EndPoll();
    TakeEvents();
  }
  void TearDown() override {
    mouse->EndPoll();
    keyboard->EndPoll();
    TakeEvents();
  }
  kyFrameworkTestEnv env;
  kyMouse* mouse = IN_GetMouse();
  kyKeyboard* keyboard = IN_GetKeyboard();
};

}  // namespace

TEST_F(InputEvents, KeysQueueKeyAndCharacterEvents) {
  IN_HandleEvent(Key('a', true, 'a'));
  IN_HandleEvent(Key('a', false));
  IN_HandleEvent(Key(SDLK_LSHIFT, true));
  IN_HandleEvent(Key(SDLK_KP7, true));
  IN_HandleEvent(Key(SDLK_LSUPER, true));
  IN_HandleEvent(Key(SDLK_KP_ENTER, true, 13, KMOD_LALT));  // the keypad's Enter does not toggle
  // Each entry is type, key and value. A press gives a key event followed by a character event, a
  // release only the key event.
  EXPECT_EQ(TakeEvents(), (std::vector<queuedEvent_t>{{SE_KEY, 97, 1},
                                                {SE_CHAR, 97, 97},
                                                {SE_KEY, 97, 0},
                                                {SE_KEY, 142, 1},
                                                {SE_CHAR, 142, 0},
                                                {SE_KEY, 165, 1},
                                                {SE_CHAR, 165, 0},
                                                {SE_KEY, 137, 1},
                                                {SE_CHAR, 137, 0},
                                                {SE_KEY, 174, 1},
                                                {SE_CHAR, 174, 13}}));
  // The keyboard buffer takes one entry per key press or release and no characters, so the eleven
  // queued events stand for six here. Index 1 is the release of 'a'.
  ASSERT_EQ(keyboard->Poll(), 6);
  int32_t code = 0;
  bool down = true;
  keyboard->GetEvent(1, code, down);
  EXPECT_EQ(code, 97);
  EXPECT_FALSE(down);

  // A key without a conversion is reported and dropped, leaving nothing in the queue.
  IN_HandleEvent(Key(255, true));
  EXPECT_EQ(env.Take(), "no local conversion for SDL keysym: 255\n");
  EXPECT_TRUE(TakeEvents().empty());
  EXPECT_EQ(keyboard->KeyCodeToChar(97), 'a');
  EXPECT_EQ(keyboard->KeyCodeToChar(142), 0);
}

TEST_F(InputEvents, AltReturnQueuesTheFullScreenToggleAndRestart) {
  // Starting from full screen makes the toggle visible as a change to false.
  r_fullscreen.SetBool(true);
  IN_HandleEvent(Key(SDLK_RETURN, true, 13, KMOD_RALT));
  EXPECT_EQ(TakeEvents(), (std::vector<queuedEvent_t>{{SE_KEY, 13, 1}}));  // no character
  // The key only puts the commands into the buffer; they take effect when it is executed, and the
  // restart is recorded in place of being run.
  cmdSystemLocal.ExecuteCommandBuffer(true);
  EXPECT_FALSE(r_fullscreen.GetBool());
  EXPECT_EQ(commands, std::vector<std::string>{"vid_restart"});

  SDL_Event quit = {};
  quit.type = SDL_QUIT;
  IN_HandleEvent(quit);
  cmdSystemLocal.ExecuteCommandBuffer(true);
  EXPECT_EQ(commands, (std::vector<std::string>{"vid_restart", "quit"}));
}

TEST_F(InputEvents, OffTheMainThreadCommandsTravelAsConsoleEvents) {
  // This thread is not the one noted in SetUp. It is joined before the checks, so they read
  // settled state.
  std::thread pump([] {
    SDL_Event quit = {};
    quit.type = SDL_QUIT;
    IN_HandleEvent(quit);
  });
  pump.join();
  EXPECT_EQ(cmdSystemLocal.BufferedLength(), 0);  // the Async thread never touches the buffer
  // The command text travels in evPtr, to be run later by whoever takes the event from the queue.
  sysEvent_t* event = sys->GetEvent();
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(event->evType, SE_CONSOLE);
  EXPECT_STREQ(static_cast<const char*>(event->evPtr), "quit");
  TakeEvents();
}

TEST_F(InputEvents, MouseButtonsWheelAndMotion) {
  // The queue numbers buttons differently from SDL, where middle is 2 and right is 3: here right
  // is 2 and middle is 3. Wheel up becomes 14 and wheel down 13. SDL's own button 13 is refused,
  // so the 13 in the expected list comes from the wheel.
  const SDL_Event events[] = {Button(SDL_BUTTON_LEFT, true), Button(SDL_BUTTON_RIGHT, true),
                              Button(SDL_BUTTON_MIDDLE, false), Button(SDL_BUTTON_WHEELUP, true),
                              Button(SDL_BUTTON_WHEELUP, false), Button(SDL_BUTTON_WHEELDOWN, true),
                              Button(9, true), Button(13, true)};
  for (const SDL_Event& e : events) {
    IN_HandleEvent(e);
  }
  SDL_Event motion = {};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.xrel = 5;
  IN_HandleEvent(motion);
  EXPECT_EQ(TakeEvents(), (std::vector<queuedEvent_t>{{SE_MOUSE_BUTTON, 1, 1},
                                                {SE_MOUSE_BUTTON, 2, 1},
                                                {SE_MOUSE_BUTTON, 3, 0},
                                                {SE_MOUSE_BUTTON, 14, 1},
                                                {SE_MOUSE_BUTTON, 14, 0},
                                                {SE_MOUSE_BUTTON, 13, 1},
                                                {SE_MOUSE_BUTTON, 9, 1},
                                                {SE_MOUSE, 5, 0}}));
  EXPECT_EQ(env.Take(), "SDL button 13 exceeds supported range\n");
  const std::pair<int32_t, int32_t> actions[] = {{0, 1}, {1, 1}, {2, 0}, {10, 1}, {10, -1}, {8, 1}, {8, 5}};
  // One fewer than the eight queued events: a wheel step reaches the poll buffer on its press
  // only, as +1 or -1, while the wheel's release goes to the event queue alone.
  ASSERT_EQ(mouse->Poll(), 7);
  for (int i = 0; i < 7; i++) {
    int32_t action = -1, value = -1;
    mouse->GetEvent(i, action, value);
    EXPECT_EQ(std::make_pair(action, value), actions[i]) << i;
  }
}

TEST_F(InputEvents, FullBuffersStopThePumpAndDeactivatedMiceDropEverything) {
  int stored = 0;
  for (int i = 0; i < 50; i++) {
    // A false answer tells the pump to stop because the buffer is full.
    if (!IN_HandleEvent(Key('b', true, 'b'))) {
      break;
    }
    stored++;
  }
  EXPECT_EQ(stored, 49);
  EXPECT_EQ(keyboard->Poll(), 49);
  // The refused fiftieth key left neither a key nor a character event behind, so the queue and the
  // keyboard buffer agree.
  EXPECT_EQ(TakeEvents().size(), 98u);  // 49 keys with their characters

  // An inactive mouse drops input from both the event queue and the poll buffer.
  mouse->Deactivate();
  IN_HandleEvent(Button(SDL_BUTTON_LEFT, true));
  EXPECT_TRUE(TakeEvents().empty());
  EXPECT_EQ(mouse->Poll(), 0);
  // The mouse object is shared with the other tests, so it must not stay inactive.
  mouse->Activate();

  SDL_Event odd = {};
  odd.type = 20;
  IN_HandleEvent(odd);
  EXPECT_EQ(env.Take(), "unknown SDL event '20'. boo!\n");
}

// With com_asyncInput the pump runs on the Async thread while the session frame grabs and frees the
// mouse and a mode change moves the re-centring point; ThreadSanitizer sees what they share.
TEST_F(InputEvents, GrabStateChangesWhileAnotherThreadPumps) {
  env.Use(in_nograb);
  in_nograb.SetString("1");  // windowed and wanted: the pointer is re-centred after every motion
  // The test's own shared variables are atomic, so a race that ThreadSanitizer reports here lies
  // in the input code.
  std::atomic<bool> stop{false};
  std::atomic<int> handled{0};
  std::thread pump([&] {
    SDL_Event motion = {};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.xrel = 1;
    while (!stop.load()) {
      // The absolute position runs through 0 to 63, the same range as the re-centring points set
      // below, while the relative motion stays 1.
      motion.motion.x = static_cast<Uint16>(handled.load() % 64);
      IN_HandleEvent(motion);
      // Empties the poll buffer on every round, so a full buffer does not bring the pumping to a
      // halt.
      mouse->EndPoll();
      handled++;
    }
  });
  // Without this wait the 500 rounds could be over before the other thread handled its first
  // event, and nothing would overlap.
  while (handled.load() == 0) {
    std::this_thread::yield();
  }
  for (int i = 0; i < 500; i++) {
    // Even rounds grab the mouse and odd rounds free it, so the state flips on every pass.
    mouse->GrabMouse(i % 2 == 0);
    IN_SetRecenterPoint(i % 64, 0);
    // Ten times in the run the mouse also goes inactive for a moment, and motion handled just then
    // is dropped.
    if (i % 50 == 0) {
      mouse->Deactivate();
      mouse->Activate();
    }
    std::this_thread::yield();
  }
  stop = true;
  // Joining comes before the final state is read, so the checks below no longer compete with the
  // pump.
  pump.join();
  mouse->GrabMouse(false);
  in_nograb.SetString("0");
  int x = -1, y = -1;
  IN_GetRecenterPoint(x, y);
  // The last round had i = 499, which gives 51: the final point must have been stored whole.
  EXPECT_EQ(x, 499 % 64);
  EXPECT_EQ(y, 0);
  EXPECT_TRUE(mouse->IsActive());
  // How many events survive depends on timing, so only their content is checked: each must be one
  // step to the right, never a value produced by re-centring.
  for (const queuedEvent_t& e : TakeEvents()) {
    ASSERT_EQ(e, (queuedEvent_t{SE_MOUSE, 1, 0}));
  }
}
