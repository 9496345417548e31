// The event pump over SDL's queue, the keyboard and mouse objects it fills, the empty input
// method, and the grab of the pointer.
#include <SDL/SDL.h>
#include <pthread.h>

#include <cstring>

#include "corelib/memory/Heap.h"

#include "corelib/host/CVar.h"
#include "framework/commands/CmdSystem.h"
#include "corelib/host/Common.h"
#include "framework/input/KeyCodes.h"
#include "corelib/host/Sys.h"
#include "corelib/sys/SysLock.h"
#include "platform/linux/input/ControllerManagerLocal.h"
#include "corelib/host/Input.h"
#include "platform/linux/input/InputLocal.h"
#include "platform/linux/window/WindowLocal.h"

// Drains SDL's queue and turns its events into engine events, poll entries and console commands.
// IN_PumpEvents feeds IN_HandleEvent one event at a time, and the key and mouse handlers both
// queue a system event and store entries in keyboardLocal or mouseLocal. The mouse's Poll runs the
// pump itself, while the keyboard's Poll only reports what a pump has stored. A reader calls Poll,
// then GetEvent for the indexes below the count, then EndPoll; without EndPoll the buffer fills
// and the pump stops early. Grab state passes between threads under the mouse's stateLock.
kyCVar in_nograb("in_nograb", "0", CVF_SYSTEM | CVF_NOCHEAT,
                 "don't grab cursor so debug breaks won't screw you up on X11 - ignored when fullscreen");

namespace {

// Capacity of each poll buffer, so the valid indexes are 0 to 49. The handlers check for room
// before they store, because the storing itself does not.
constexpr int POLL_ENTRIES = 50;

class kyKeyboardLocal : public kyKeyboard {
public:
  bool Init() override { return true; }
  void Shutdown() override {}
  void KeyboardHookA() override {}
  void KeyboardHookB() override {}
  int Poll() override { return numEntries; }
  // The index is checked against the capacity, not against numEntries, and the result is true in
  // either case. The caller must therefore stop at the count Poll returned: with 3 entries, index
  // 3 yields whatever an earlier poll left there.
  bool GetEvent(int index, int32_t& code, bool& isDown) override {
    if (index < 0 || index >= POLL_ENTRIES) {
      code = 0;
      isDown = false;
      return true;
    }
    code = codes[index];
    isDown = down[index];
    return true;
  }
  // Only the count is reset; the arrays keep their old contents until new events overwrite them.
  void EndPoll() override { numEntries = 0; }
  int KeyboardQuery(int) override { return 0; }
  void KeyboardHookC() override {}
  void KeyboardHookD() override {}
  void KeyboardHookE() override {}
  // Codes 0 to 127 map to the character of the same value, so 97 gives 'a'; a code such as 200
  // gives 0.
  char KeyCodeToChar(int code) override { return code >= 0 && code <= 127 ? static_cast<char>(code) : 0; }
  bool IsConsoleKey(const sysEvent_t& event) override { return event.evValue == K_GRAVE; }

  int32_t codes[POLL_ENTRIES] = {};
  bool down[POLL_ENTRIES] = {};
  int32_t numEntries = 0;
};

// The poll buffer belongs to the polling thread. The grab state is set on the main thread and read
// by the pump, which runs on the Async thread with com_asyncInput: stateLock guards it.
class kyMouseLocal : public kyMouse {
public:
  bool Init() override {
    numEntries = 0;
    zuScopedLock hold(stateLock);
    recenter = false;
    disabled = false;
    // This point stands until IN_SetRecenterPoint supplies half of the window's size.
    centerX = 320;
    centerY = 200;
    return true;
  }
  void Shutdown() override {}
  bool IsActive() override { return !Disabled(); }
  void Activate() override {
    zuScopedLock hold(stateLock);
    disabled = false;
  }
  void Deactivate() override {
    zuScopedLock hold(stateLock);
    disabled = true;
  }
  void GrabMouse(bool grab) override;
  // Pumping here also fills the keyboard's buffer, since keys and mouse share one SDL queue.
  int Poll() override {
    IN_PumpEvents();
    return numEntries;
  }
  bool GetEvent(int index, int32_t& action, int32_t& value) override {
    if (index < 0 || index >= POLL_ENTRIES) {
      action = 0;
      value = 0;
      return true;
    }
    action = actions[index];
    value = values[index];
    return true;
  }
  void EndPoll() override { numEntries = 0; }

  bool Disabled() {
    zuScopedLock hold(stateLock);
    return disabled;
  }
  // Whether motion is re-centred, and to where.
  bool Recenter(int32_t& x, int32_t& y) {
    // The flag and both coordinates are copied under one lock, so a caller never pairs an old x
    // with a new y.
    zuScopedLock hold(stateLock);
    x = centerX;
    y = centerY;
    return recenter;
  }
  void SetRecenter(bool on) {
    zuScopedLock hold(stateLock);
    recenter = on;
  }

  // Has no bounds check: the caller must have made sure of a free slot.
  void Store(int action, int value) {
    actions[numEntries] = action;
    values[numEntries] = value;
    numEntries++;
  }

  // Parallel arrays: actions[i] says what happened and values[i] by how much, or 1 and 0 for press
  // and release.
  int32_t actions[POLL_ENTRIES] = {};
  int32_t values[POLL_ENTRIES] = {};
  int32_t numEntries = 0;
  bool recenter = false;
  int32_t centerX = 320;
  int32_t centerY = 200;
  bool disabled = false;
  zuSysMutex stateLock;
};

// Static initialisation gives a usable value at once; IN_NoteMainThread replaces it with the
// thread that calls it.
pthread_t inputMainThread = pthread_self();

// Commands the pump raises (quit, the full-screen toggle). On the main thread they go straight to
// the command buffer; the Async thread (com_asyncInput) must not touch that buffer, so there they
// travel as a console event, which the main thread's event loop executes in order.
void AppendCommand(const char* text) {
  if (pthread_equal(pthread_self(), inputMainThread)) {
    cmdSystem->BufferCommandText(CMD_EXEC_APPEND, text);
    return;
  }
  // The event is read later and on another thread, so it carries its own heap copy. For "quit\n"
  // that is 6 bytes; the newline then becomes a second terminator and the length passed stays 6.
  size_t length = strlen(text);
  char* line = static_cast<char*>(Mem_Alloc(static_cast<int>(length + 1)));
  memcpy(line, text, length + 1);
  if (length > 0 && line[length - 1] == '\n') {
    line[length - 1] = '\0';
  }
  sys->QueueEvent(SE_CONSOLE, 0, 0, static_cast<int>(length + 1), line);
}

kyKeyboardLocal keyboardLocal;
kyMouseLocal mouseLocal;
zuIMEStub imeLocal;

// Full screen holds the pointer whatever the argument says. In a window, grab=false frees it, and
// grab=true holds it through SDL unless in_nograb is set, when the cursor stays visible and
// MouseMotion warps it back instead. The flag given to GLimp_SetGrab is true in that last case
// too.
void kyMouseLocal::GrabMouse(bool grab) {
  bool hold = GLimp_IsFullscreen() || grab;
  GLimp_SetGrab(hold);
  bool freePointer = !GLimp_IsFullscreen() && grab && in_nograb.GetInteger() != 0;
  if (!hold || freePointer) {
    // Free, or held only by moving it back to the centre after every motion.
    SetRecenter(freePointer);
    SDL_ShowCursor(1);
    SDL_WM_GrabInput(SDL_GRAB_OFF);
    return;
  }
  SetRecenter(false);
  SDL_ShowCursor(0);
  SDL_WM_GrabInput(SDL_GRAB_ON);
}

// False when the key buffer is full.
bool KeyEvent(const SDL_KeyboardEvent& key) {
  kyKeyboardLocal& kb = keyboardLocal;
  // Refuses from 49 entries on, which ends the pump until EndPoll makes room.
  if (kb.numEntries > POLL_ENTRIES - 2) {
    return false;
  }
  int code = Sys_KeyCodeForSDLKeysym(key.keysym.sym);
  // An unmapped key counts as handled, so that it does not stop the pump as a full buffer would.
  if (code < 0) {
    common->Printf("no local conversion for SDL keysym: %d\n", key.keysym.sym);
    return true;
  }
  bool down = key.type == SDL_KEYDOWN;
  kb.codes[kb.numEntries] = code;
  kb.down[kb.numEntries] = down;
  kb.numEntries++;
  sys->QueueEvent(SE_KEY, code, down, 0, nullptr);
  if (!down) {
    return true;
  }
  // Alt+Enter has already been queued and stored as a key; returning here only keeps it from
  // producing a character as well. The cvar must be toggled before vid_restart, which is why the
  // order of the two commands matters.
  if ((key.keysym.mod & (KMOD_LALT | KMOD_RALT)) && code == K_ENTER) {
    AppendCommand("toggle r_fullscreen\n");
    AppendCommand("vid_restart\n");
    return true;
  }
  // Characters from 128 up produce no SE_CHAR: 'a' (97) is sent, 233 is not. The field is filled
  // because the window's Init turns on SDL's UNICODE translation.
  if (key.keysym.unicode < 128) {
    sys->QueueEvent(SE_CHAR, code, key.keysym.unicode, 0, nullptr);
  }
  return true;
}

bool MouseButton(const SDL_MouseButtonEvent& button) {
  kyMouseLocal& mouse = mouseLocal;
  if (mouse.numEntries > POLL_ENTRIES - 2) {
    return false;
  }
  bool pressed = button.type == SDL_MOUSEBUTTONDOWN;
  if (button.button == SDL_BUTTON_WHEELUP || button.button == SDL_BUTTON_WHEELDOWN) {
    bool up = button.button == SDL_BUTTON_WHEELUP;
    sys->QueueEvent(SE_MOUSE_BUTTON, up ? M_MWHEELUP : M_MWHEELDOWN, pressed, 0, nullptr);
    // SDL 1.2 reports a wheel notch as a button press followed by a release. Both reach the event
    // queue, but only the press stores a delta, so one notch counts as 1 or -1 once.
    if (pressed) {
      mouse.Store(M_DELTAZ, up ? 1 : -1);
    }
    return true;
  }
  if (button.button > 12) {
    common->Printf("SDL button %d exceeds supported range\n", button.button);
    return true;
  }
  int code;
  int action;
  // SDL numbers the middle button 2 and the right button 3, the engine the other way round. A
  // right press arrives as 3 and becomes code 2, action 1; button 8 falls to the default and
  // becomes code 8, action 7.
  switch (button.button) {
    case SDL_BUTTON_LEFT:
      code = 1;
      action = 0;
      break;
    case SDL_BUTTON_MIDDLE:
      code = 3;
      action = 2;
      break;
    case SDL_BUTTON_RIGHT:
      code = 2;
      action = 1;
      break;
    default:
      code = button.button;
      action = button.button - 1;
      break;
  }
  sys->QueueEvent(SE_MOUSE_BUTTON, code, pressed, 0, nullptr);
  mouse.Store(action, pressed ? 1 : 0);
  return true;
}

bool MouseMotion(const SDL_MouseMotionEvent& motion) {
  kyMouseLocal& mouse = mouseLocal;
  int32_t centerX = 0;
  int32_t centerY = 0;
  bool recenter = mouse.Recenter(centerX, centerY);
  if (recenter && motion.x == centerX && motion.y == centerY) {
    return true;  // the echo of our own re-centring
  }
  // One motion can need two slots, one per axis, so the limit is one lower than for buttons: at 47
  // entries it still fits and ends at 49, at 48 it is refused.
  if (mouse.numEntries > POLL_ENTRIES - 3) {
    return false;
  }
  if (motion.xrel != 0) {
    mouse.Store(M_DELTAX, motion.xrel);
  }
  if (motion.yrel != 0) {
    mouse.Store(M_DELTAY, motion.yrel);
  }
  sys->QueueEvent(SE_MOUSE, motion.xrel, motion.yrel, 0, nullptr);
  // Warping back after each motion keeps the pointer off the window's edge, where relative motion
  // would stop. SDL reports the warp as a motion too, which the test at the top swallows.
  if (recenter) {
    SDL_WarpMouse(static_cast<Uint16>(centerX), static_cast<Uint16>(centerY));
  }
  return true;
}

// Null while there is no controller API, or when it knows no controller for the index; the callers
// then drop the event.
zuSDLInputController* JoystickController(int sdlIndex) {
  return sdlControllerAPI ? sdlControllerAPI->GetControllerForSDLIndex(sdlIndex) : nullptr;
}

}  // namespace

void IN_NoteMainThread() { inputMainThread = pthread_self(); }

kyKeyboard* IN_GetKeyboard() { return &keyboardLocal; }
kyMouse* IN_GetMouse() { return &mouseLocal; }
zuIME* IN_GetIME() { return &imeLocal; }

void IN_SetRecenterPoint(int x, int y) {
  zuScopedLock hold(mouseLocal.stateLock);
  mouseLocal.centerX = x;
  mouseLocal.centerY = y;
}

void IN_GetRecenterPoint(int& x, int& y) {
  int32_t cx = 0;
  int32_t cy = 0;
  mouseLocal.Recenter(cx, cy);
  x = cx;
  y = cy;
}

bool IN_HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_ACTIVEEVENT:
    case SDL_VIDEOEXPOSE:
      return true;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      return KeyEvent(event.key);
    case SDL_MOUSEMOTION:
      // While the mouse is deactivated its events are consumed as handled, so they neither pile up
      // nor stop the pump. Keys have no such filter.
      return mouseLocal.Disabled() || MouseMotion(event.motion);
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      return mouseLocal.Disabled() || MouseButton(event.button);
    case SDL_JOYAXISMOTION:
      if (zuSDLInputController* controller = JoystickController(event.jaxis.which)) {
        controller->OnAxis(event.jaxis.axis, event.jaxis.value);
      }
      return true;
    case SDL_JOYBALLMOTION:
      common->Printf("SDL_JOYBALLMOTION\n");
      return true;
    case SDL_JOYHATMOTION:
      common->Printf("SDL_JOYHATMOTION\n");
      return true;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
      if (zuSDLInputController* controller = JoystickController(event.jbutton.which)) {
        controller->OnButton(event.jbutton.button, event.jbutton.state == SDL_PRESSED);
      }
      return true;
    case SDL_QUIT:
      // Closing the window takes the same route as a typed quit, so the main thread carries it
      // out.
      AppendCommand("quit\n");
      return true;
    case SDL_SYSWMEVENT:
      common->Printf("SDL_SYSWMEVENT\n");
      return true;
    case SDL_VIDEORESIZE:
      common->Printf("SDL_VIDEORESIZE\n");
      return true;
    case SDL_USEREVENT:
      common->Printf("SDL_USEREVENT\n");
      return true;
    default:
      common->Printf("unknown SDL event '%d'. boo!\n", event.type);
      return true;
  }
}

void IN_PumpEvents() {
  if (!GLimp_IsWindowOpen()) {
    return;  // SDL's queue belongs to the window
  }
  SDL_Event event;
  // After a refusal the later events stay in SDL's queue for the next pump.
  while (SDL_PollEvent(&event)) {
    if (!IN_HandleEvent(event)) {
      return;
    }
  }
}
