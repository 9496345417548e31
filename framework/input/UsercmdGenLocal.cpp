// The user-command generator: held buttons, mouse motion and controllers become one user command
// per tic, kept in a ring of the last 64 tics. With com_asyncInput the Async thread builds the
// commands while the main thread processes events, so one lock guards the generator's state.
#include <cmath>
#include <cstring>

#include "corelib/Lib.h"
#include "corelib/host/CVar.h"
#include "corelib/host/Sys.h"
#include "framework/common/CommonLocal.h"
#include "framework/game/Game.h"
#include "framework/input/KeyCodes.h"
#include "framework/input/KeyInputManagerLocal.h"
#include "framework/input/UsercmdGen.h"
#include "corelib/host/ControllerManager.h"
#include "corelib/host/Input.h"
#include "corelib/sys/SysLock.h"

// Turns key presses, mouse motion and controller axes into user commands. ProcessEvent sums mouse
// motion and passes a newly pressed key's command to ButtonEvent, which updates a button counter,
// stores an impulse or hands the action to the game or the command buffer. BuildCurrentUsercmd and
// MakeUsercmd poll the devices, then call Build, which continues from the view angles and impulse
// left by the last build and adds keys, MouseMove's result and the controller hook in that order.
// Both use up the gathered mouse motion and pending impulse, so a command made on demand takes
// them from the next tic's. The device lock is taken before the generator's lock.
extern kyCVar timescale;

static void Completion_1To8(const kyCmdArgs& args, argCompletionCallback_t callback) {
  for (int i = 1; i <= 8; i++) {
    callback(kyStr::FormatTemp("%s %d", args.Argv(0), i));
  }
}

static constexpr int USERCMD_FLAGS = CVF_SYSTEM | CVF_ARCHIVE | CVF_PROFILE;
kyCVar in_yawspeed("in_yawspeed", "140", CVF_FLOAT | USERCMD_FLAGS,
                   "yaw change speed when holding down _left or _right button");
kyCVar in_pitchspeed("in_pitchspeed", "140", CVF_FLOAT | USERCMD_FLAGS,
                     "pitch change speed when holding down look _lookUp or _lookDown button");
kyCVar in_anglespeedkey("in_anglespeedkey", "1.5", CVF_FLOAT | USERCMD_FLAGS,
                        "angle change scale when holding down _speed button");
kyCVar in_freeLook("in_freeLook", "1", CVF_BOOL | USERCMD_FLAGS, "look around with mouse (reverse _mlook button)");
kyCVar in_toggleRun("in_toggleRun", "0", CVF_BOOL | USERCMD_FLAGS, "pressing _speed button toggles run on/off");
kyCVar in_toggleSprint("in_toggleSprint", "0", CVF_BOOL | USERCMD_FLAGS,
                       "pressing _sprint button toggles run on/off");
kyCVar sensitivity("sensitivity", "5", CVF_FLOAT | USERCMD_FLAGS, "mouse view sensitivity");
kyCVar m_pitch("m_pitch", "0.022", CVF_FLOAT | USERCMD_FLAGS, "mouse pitch scale");
kyCVar m_yaw("m_yaw", "0.022", CVF_FLOAT | USERCMD_FLAGS, "mouse yaw scale");
kyCVar m_strafeScale("m_strafeScale", "6.25", CVF_FLOAT | USERCMD_FLAGS, "mouse strafe movement scale");
// The upper limit of 8 equals MOUSE_HISTORY, the number of samples kept; MouseMove clamps the
// count to that range again before it reads the history.
kyCVar m_smooth("m_smooth", "1", CVF_INTEGER | USERCMD_FLAGS, "number of samples blended for mouse viewing", 1, 8,
                Completion_1To8);
kyCVar m_strafeSmooth("m_strafeSmooth", "4", CVF_INTEGER | USERCMD_FLAGS,
                      "number of samples blended for mouse moving", 1, 8, Completion_1To8);
kyCVar m_showMouseRate("m_showMouseRate", "0", CVF_BOOL | CVF_SYSTEM, "shows mouse movement");

void usercmd_t::ByteSwap() {
  for (int16_t& a : angles) {
    a = LittleShort(a);
  }
}

namespace {

// Button counter roles.
enum {
  UB_UP = 0,
  UB_DOWN = 1,
  UB_LEFT = 2,
  UB_RIGHT = 3,
  UB_FORWARD = 4,
  UB_BACK = 5,
  UB_LOOKUP = 6,
  UB_LOOKDOWN = 7,
  UB_STRAFE = 8,
  UB_MOVELEFT = 9,
  UB_MOVERIGHT = 10,
  UB_BUTTON0 = 11,
  UB_SPEED = 12,
  UB_BUTTON2 = 13,
  UB_SPRINT = 14,
  UB_BUTTON5 = 15,
  // First of four consecutive counters, 16 to 19, which Build reaches as UB_EXTRA0 + i and packs
  // into bits 0 to 3 of extraButtons.
  UB_EXTRA0 = 16,
  UB_MLOOK = 20,
  UB_BUTTON6 = 21,
  // Counter order differs from bit order here: counter 22 sets bit 9 of the command's buttons,
  // while 23 and 24 set bits 7 and 8.
  UB_BUTTON9 = 22,
  UB_BUTTON7 = 23,
  UB_BUTTON8 = 24,
};

// Bits of usercmd_t::buttons. The two _OFF bits are inverted: set means the feature is off.
constexpr uint16_t BUTTON_RUN_OFF = 1 << 1;
constexpr uint16_t BUTTON_MLOOK_OFF = 1 << 3;
constexpr uint16_t BUTTON_SPRINT = 1 << 4;

// In toggle mode, flips state once per press: held remembers that the current press has been
// counted, so a button kept down over ten builds flips it once. Outside toggle mode state simply
// follows the button.
struct toggle_t {
  bool state = false;
  bool held = false;
  void Update(bool pressed, bool toggleMode) {
    if (!toggleMode) {
      held = false;
      state = pressed;
    } else if (!pressed) {
      held = false;
    } else if (!held) {
      held = true;
      state = !state;
    }
  }
};

// Guarded by the generator's lock, as its members are.
constexpr int MOUSE_HISTORY = 8;
// Column 0 is x, column 1 is y. Indices are masked with MOUSE_HISTORY - 1, so the size must stay a
// power of two.
int mouseHistory[MOUSE_HISTORY][2];
int mouseHistoryCounter;

// Converts to the signed byte of a move, dropping the fraction toward zero: 12.9 gives 12, 254
// gives 127, -300 gives -128. The range is checked before the conversion because converting an
// out-of-range float to an integer is undefined.
int8_t ClampMove(float value) {
  if (!(value > -128.0f)) {  // NaN clamps too
    return -128;
  }
  return static_cast<int8_t>(value > 127.0f ? 127 : static_cast<int>(value));
}

}  // namespace

// Public methods take the lock themselves, while the Locked helpers, Held, Build and MouseMove
// expect the caller to hold it.
class kyUsercmdGenLocal : public kyUsercmdGen {
public:
  void Init() override {
    zuScopedLock hold(lock);
    initialized = true;
    ClearLocked();
  }
  void InitForNewMap() override {
    zuScopedLock hold(lock);
    impulseKept = 0;
    impulseSequenceKept = 0;
    // Run starts switched on, which matters in toggle mode; otherwise the next build overwrites
    // the state with the button's.
    speedToggle = toggle_t{true, false};
    sprintToggle = toggle_t{false, false};
    ClearLocked();
    ClearAnglesLocked();
  }
  void Shutdown() override {
    zuScopedLock hold(lock);
    initialized = false;
  }
  void Clear() override {
    zuScopedLock hold(lock);
    ClearLocked();
  }
  void ClearAngles() override {
    zuScopedLock hold(lock);
    ClearAnglesLocked();
  }

  usercmd_t TicCmd(int ticNumber) override {
    if (ticNumber > commonLocal.TicNumber() + 1) {
      common->Error("kyUsercmdGenLocal::TicCmd ticNumber > com_ticNumber");
    }
    zuScopedLock hold(lock);
    // Masking maps tic 130 to slot 2, the slot tic 66 used, so a tic more than 63 behind the
    // newest built one yields a later tic's command.
    return buffered[ticNumber & (MAX_BUFFERED - 1)];
  }

  void BuildCurrentUsercmd() override {
    {
      // Scoped so that the generator's lock is released before the poll, which takes other locks.
      zuScopedLock hold(lock);
      if (!initialized) {
        return;
      }
    }
    // Declared before the generator's lock, so it is released after it and the axis values stay
    // protected throughout Build. When the lock is not obtained, the command is still built, from
    // the state already gathered and without controllers.
    deviceHold_t devices;
    if (devices.held) {
      PollInputDevices();
    }
    zuScopedLock hold(lock);
    Build(true, devices.held);
    // Repeated builds before the tic number advances overwrite the same slot.
    buffered[(commonLocal.TicNumber() + 1) & (MAX_BUFFERED - 1)] = cmd;
  }

  usercmd_t MakeUsercmd(bool gameHooks) override {
    deviceHold_t devices;
    if (devices.held) {
      PollInputDevices();
    }
    zuScopedLock hold(lock);
    Build(gameHooks, devices.held);
    cmd.duplicateCount = 0;
    return cmd;
  }

  void ButtonEvent(zuBoundCommand* bound, bool down) override {
    if (!bound) {
      return;
    }
    kyGame* game = commonLocal.Game();
    switch (bound->kind) {
      case zuBoundCommand::BUTTON:
        if (bound->buttonIndex >= 0 && bound->buttonIndex < NUM_USERCMD_BUTTONS) {
          zuScopedLock hold(lock);
          int& counter = buttonState[bound->buttonIndex];
          // Counts presses, so two keys bound to one button give 2, and releasing one leaves 1,
          // still held. Stopping at zero absorbs a release whose press was wiped by Clear.
          counter = down ? counter + 1 : (counter > 0 ? counter - 1 : 0);
        }
        break;
      case zuBoundCommand::IMPULSE:
        if (down) {
          zuScopedLock hold(lock);
          // There is one slot, so a second impulse before the next build replaces the first.
          pendingImpulse = bound->buttonIndex;
        }
        break;
      case zuBoundCommand::GAME_ACTION:
        if (game) {
          game->GameAction(bound->buttonIndex, down);
        }
        break;
      default:
        if (down) {
          zuKeyInputManagerLocal::ExecuteBoundCommand(*bound);
        }
        break;
    }
  }

  bool ProcessEvent(const sysEvent_t& event) override {
    if (event.evType == SE_MOUSE) {
      zuScopedLock hold(lock);
      // Added rather than assigned, since several mouse events can arrive between two builds.
      mouseDx += event.evValue;
      mouseDy += event.evValue2;
      return true;
    }
    if (event.evType != SE_KEY && event.evType != SE_MOUSE_BUTTON && event.evType != SE_CONTROLLER_BUTTON) {
      return false;
    }
    bool down = false;
    zuKey* key = keyInputManagerLocal.GetKeyForEvent(event, down);
    if (!key) {
      return false;
    }
    // Releases and key repeats count as handled but trigger nothing here. The test needs the key's
    // previous down flag: if the flag were stored before this call, a first press would look like
    // a repeat.
    if (!down || key->down == down) {
      return true;
    }
    if (kyGame* game = commonLocal.Game()) {
      if (zuBoundCommand* bound = game->SelectBoundCommand(key)) {
        // Remembered on the key so that the release reaches the command that was pressed, even if
        // the game would select another by then.
        key->active = bound;
        ButtonEvent(bound, true);
      }
    }
    return true;
  }

private:
  void ClearLocked() {
    memset(buttonState, 0, sizeof(buttonState));
    mouseDx = 0;
    mouseDy = 0;
  }
  void ClearAnglesLocked() { viewAngles[0] = viewAngles[1] = viewAngles[2] = 0.0f; }
  bool Held(int button) const { return buttonState[button] > 0; }

  // The device lock for one build, when no video restart holds it.
  struct deviceHold_t {
    deviceHold_t() : held(DeviceLock().Lock(false)) {}
    ~deviceHold_t() {
      if (held) {
        DeviceLock().Unlock();
      }
    }
    deviceHold_t(const deviceHold_t&) = delete;
    deviceHold_t& operator=(const deviceHold_t&) = delete;
    const bool held;
  };
  // With the device lock held, before the generator's lock is taken: the poll touches none of the
  // generator's state, and it takes the event queue's and the command buffer's locks of its own.
  static void PollInputDevices();
  // Builds into cmd with the lock held; the controllers are read only with the device lock held
  // too (while they are re-made the command has none).
  void Build(bool gameHooks, bool devicesHeld);
  void MouseMove(bool gameHooks);

  // Must be a power of two, because tic numbers are masked with MAX_BUFFERED - 1.
  static constexpr int MAX_BUFFERED = 64;

  float viewAngles[3] = {};
  int impulseSequenceKept = 0;
  int impulseKept = 0;
  toggle_t speedToggle{true, false};
  toggle_t sprintToggle;
  int buttonState[NUM_USERCMD_BUTTONS] = {};
  bool initialized = false;
  usercmd_t cmd = {};
  usercmd_t buffered[MAX_BUFFERED] = {};
  int mouseDx = 0;
  int mouseDy = 0;
  // -1 means none, which leaves 0 usable as an impulse number.
  int pendingImpulse = -1;
  // Guards every member above and the mouse history. The game hooks run under it: the game module
  // never calls back into the generator.
  zuSysMutex lock;
};

zuSysMutex& kyUsercmdGen::DeviceLock() {
  // A function-local static is constructed on first use, so the lock is ready even if another
  // file's static initializer asks for it.
  static zuSysMutex devices;
  return devices;
}

// The mouse poll pumps the window's input into the system event queue; controller buttons become
// controller-button events and the axes the controllers' axis values.
void kyUsercmdGenLocal::PollInputDevices() {
  kyMouse* mouse = sys->GetMouse();
  mouse->Poll();
  mouse->EndPoll();
  kyKeyboard* keyboard = sys->GetKeyboard();
  keyboard->Poll();
  keyboard->EndPoll();
  zuControllerManager* controllers = sys->GetControllerManager();
  for (int i = 0; i < controllers->NumControllers(); i++) {
    zuController* controller = controllers->Controller(i);
    int count = controller->Poll();
    for (int j = 0; j < count; j++) {
      int32_t code = 0;
      int32_t value = 0;
      controller->GetEvent(j, code, value);
      if (code < CONTROLLER_BUTTONS) {
        // The hash has 31 bits: twice it plus the pressed bit fills the 32 bits without overflow.
        uint32_t deviceAndState = static_cast<uint32_t>(controller->deviceHash) * 2u + (value > 0 ? 1u : 0u);
        sys->QueueEvent(SE_CONTROLLER_BUTTON, code, static_cast<int32_t>(deviceAndState), 0, nullptr);
      } else if (code < CONTROLLER_AXIS_CODE + CONTROLLER_AXES) {
        // Scales a full deflection of 32767 to 1.0.
        controller->axisValues[code - CONTROLLER_AXIS_CODE] = value / 32767.0f;
      }
    }
    controller->EndPoll();
  }
}

void kyUsercmdGenLocal::Build(bool gameHooks, bool devicesHeld) {
  kyGame* game = commonLocal.Game();
  // Taken before keys, mouse and controllers turn the view, as the base for the pitch limit below.
  float startPitch = viewAngles[UCMD_PITCH];

  memset(&cmd, 0, sizeof(cmd));
  cmd.impulseSequence = static_cast<uint8_t>(impulseSequenceKept);
  cmd.impulse = static_cast<int8_t>(impulseKept);
  if (pendingImpulse != -1) {
    // Flipping the sequence marks a new impulse even when its number repeats: impulse 5 sent twice
    // gives sequence 1, then 0. Without a pending impulse both values are carried over unchanged.
    cmd.impulseSequence ^= 1;
    cmd.impulse = static_cast<int8_t>(pendingImpulse);
  }

  speedToggle.Update(Held(UB_SPEED), in_toggleRun.GetBool());
  sprintToggle.Update(Held(UB_SPRINT), in_toggleSprint.GetBool());

  int ticMsec = USERCMD_MSEC;
  if (timescale.GetFloat() != 1.0f) {
    // Computed in floating point first: a zero or tiny scale must not overflow the conversion.
    float scaled = USERCMD_MSEC / timescale.GetFloat();
    // Timescale 0.5 doubles the turn per tic. A scale of zero gives infinity, which becomes
    // 1000000, and a negative one becomes 1.
    ticMsec = scaled >= 1.0f ? (scaled < 1000000.0f ? static_cast<int>(scaled) : 1000000) : 1;
  }
  float speed = ticMsec * 0.001f;
  if (!speedToggle.state) {
    speed *= in_anglespeedkey.GetFloat();
  }

  if (!Held(UB_STRAFE)) {
    // Left and right held together cancel out. Before any speed factor, 140 degrees per second
    // over a 16 ms tic turns 2.24 degrees.
    viewAngles[UCMD_YAW] += speed * in_yawspeed.GetFloat() * (Held(UB_LEFT) - Held(UB_RIGHT));
  }
  viewAngles[UCMD_PITCH] += speed * in_pitchspeed.GetFloat() * (Held(UB_LOOKDOWN) - Held(UB_LOOKUP));

  uint16_t buttons = 0;
  if (Held(UB_BUTTON0)) buttons |= 1 << 0;
  if (!speedToggle.state) buttons |= BUTTON_RUN_OFF;
  if (Held(UB_BUTTON2)) buttons |= 1 << 2;
  // With in_freeLook on, holding the button switches mouse look off; with it off, holding the
  // button switches it on.
  if (Held(UB_MLOOK) == in_freeLook.GetBool()) buttons |= BUTTON_MLOOK_OFF;
  if (sprintToggle.state) buttons |= BUTTON_SPRINT;
  if (Held(UB_BUTTON5)) buttons |= 1 << 5;
  if (Held(UB_BUTTON6)) buttons |= 1 << 6;
  if (Held(UB_BUTTON7)) buttons |= 1 << 7;
  if (Held(UB_BUTTON8)) buttons |= 1 << 8;
  if (Held(UB_BUTTON9)) buttons |= 1 << 9;
  cmd.buttons = buttons;
  uint8_t extra = 0;
  for (int i = 0; i < 4; i++) {
    if (Held(UB_EXTRA0 + i)) extra |= static_cast<uint8_t>(1 << i);
  }
  cmd.extraButtons = extra;

  float forward = 127.0f * Held(UB_FORWARD) - 127.0f * Held(UB_BACK);
  float right = 127.0f * Held(UB_MOVERIGHT) - 127.0f * Held(UB_MOVELEFT);
  if (Held(UB_STRAFE)) {
    // While strafing, the turn keys move sideways instead; with a move key held as well the sum is
    // 254, clamped to 127 below.
    right += 127.0f * Held(UB_RIGHT) - 127.0f * Held(UB_LEFT);
  }
  float up = 127.0f * Held(UB_UP) - 127.0f * Held(UB_DOWN);
  forward = static_cast<float>(ClampMove(forward));
  right = static_cast<float>(ClampMove(right));
  up = static_cast<float>(ClampMove(up));
  // When the hook returns true the default store is skipped, so the moves stay as the hook left
  // them in cmd, or zero from the memset.
  if (!(game && game->MovementHook(forward, right, up, cmd))) {
    cmd.forwardmove = ClampMove(forward);
    cmd.rightmove = ClampMove(right);
    cmd.upmove = ClampMove(up);
  }

  // Must follow the button and move setup: it reads the mouse-look bit from cmd and adds to the
  // moves already there.
  MouseMove(gameHooks);

  if (game) {
    // The connected controllers of the joystick slots, in slot order, with their axes.
    zuControllerManager* manager = sys->GetControllerManager();
    int slots[MAX_CONTROLLER_SLOTS];
    // Points at the controllers' live values, not copies, which is why the device lock must still
    // be held when the hook runs.
    const float* axes[MAX_CONTROLLER_SLOTS];
    int count = 0;
    for (int slot = 1; devicesHeld && slot <= MAX_CONTROLLER_SLOTS; slot++) {
      zuController* controller = manager->GetControllerByJoySlot(slot);
      if (controller && controller->connected == 1) {
        // Entries are packed: if only slot 3 is connected, slots[0] is 3 and count is 1.
        slots[count] = slot;
        axes[count] = controller->axisValues;
        count++;
      }
    }
    game->ControllerHook(gameHooks, count, slots, axes, viewAngles, cmd);
  }

  // Limits the pitch change of one build to 90 degrees either way: from 10, a jump to 150 ends at
  // 100.
  if (viewAngles[UCMD_PITCH] - startPitch > 90.0f) {
    viewAngles[UCMD_PITCH] = startPitch + 90.0f;
  } else if (startPitch - viewAngles[UCMD_PITCH] > 90.0f) {
    viewAngles[UCMD_PITCH] = startPitch - 90.0f;
  }
  for (int i = 0; i < 3; i++) {
    // Maps a full turn to 65536 steps, so 90 degrees is 16384. Going through int first lets larger
    // angles wrap: 450 degrees is 81920, which also becomes 16384 in 16 bits.
    cmd.angles[i] = static_cast<int16_t>(static_cast<int>(viewAngles[i] * 65536.0f / 360.0f));
  }

  // Saved after the movement and controller hooks, so an impulse they put into cmd carries over
  // too, but before UsercmdFinishedHook, whose impulse changes do not.
  impulseSequenceKept = cmd.impulseSequence;
  impulseKept = cmd.impulse;
  pendingImpulse = -1;

  if (gameHooks && game) {
    game->UsercmdFinishedHook(cmd);
    for (int i = 0; i < 3; i++) {
      // Reads the angles back so that the hook's changes carry into the next build. This also
      // wraps them: 270 degrees returns as -90.
      viewAngles[i] = cmd.angles[i] * 360.0f / 65536.0f;
    }
  }
}

void kyUsercmdGenLocal::MouseMove(bool gameHooks) {
  kyGame* game = gameHooks ? commonLocal.Game() : nullptr;
  int index = mouseHistoryCounter & (MOUSE_HISTORY - 1);
  mouseHistory[index][0] = mouseDx;
  mouseHistory[index][1] = mouseDy;

  auto average = [](int samples, float& ax, float& ay) {
    if (samples < 1) samples = 1;
    if (samples > MOUSE_HISTORY) samples = MOUSE_HISTORY;
    ax = ay = 0.0f;
    for (int i = 0; i < samples; i++) {
      // Walks back from the newest sample; masking also wraps negative values, so -1 becomes slot
      // 7.
      int j = (mouseHistoryCounter - i) & (MOUSE_HISTORY - 1);
      ax += mouseHistory[j][0];
      ay += mouseHistory[j][1];
    }
    ax /= samples;
    ay /= samples;
  };
  float mx, my, sx, sy;
  average(m_smooth.GetInteger(), mx, my);
  average(m_strafeSmooth.GetInteger(), sx, sy);
  // Advanced after both averages, which count back from the sample just written.
  mouseHistoryCounter++;

  mx *= sensitivity.GetFloat();
  my *= sensitivity.GetFloat();
  if (m_showMouseRate.GetBool()) {
    Sys_DebugPrintf("[%3i %3i  = %5.1f %5.1f = %5.1f %5.1f] ", mouseDx, mouseDy, mx, my, sx, sy);
  }
  // Cleared before the early return, so this motion is not recorded again by the next build.
  mouseDx = 0;
  mouseDy = 0;
  if (sx == 0.0f && sy == 0.0f) {
    return;
  }
  bool strafe = Held(UB_STRAFE);
  bool mlookOff = (cmd.buttons & BUTTON_MLOOK_OFF) != 0;
  if (strafe || mlookOff) {
    sx *= m_strafeScale.GetFloat();
    sy *= m_strafeScale.GetFloat();
    // Shortens the vector as a whole to keep its direction, where clamping each axis would bend
    // it: (150, 200) has length 250 and becomes (76.2, 101.6).
    float length = sqrtf(sx * sx + sy * sy);
    if (length > 127.0f) {
      sx *= 127.0f / length;
      sy *= 127.0f / length;
    }
  }
  float yawScale = m_yaw.GetFloat();
  float pitchScale = m_pitch.GetFloat();
  if (game) {
    bool changeable = true;
    game->MouseScaleHook(yawScale, pitchScale, changeable);
  }
  float delta[3] = {0.0f, 0.0f, 0.0f};
  if (strafe) {
    cmd.rightmove = ClampMove(cmd.rightmove + sx);
  } else {
    // Positive x motion lowers yaw, as the right key does. With default settings 10 counts turn
    // the view by 10 * 5 * 0.022 = 1.1 degrees.
    delta[UCMD_YAW] = -yawScale * mx;
  }
  if (strafe || mlookOff) {
    // With mouse look off, or while strafing, vertical motion walks instead of pitching, on top of
    // the move set by the keys.
    cmd.forwardmove = ClampMove(cmd.forwardmove - sy);
  } else {
    delta[UCMD_PITCH] = pitchScale * my;
  }
  if (game) {
    bool changeable = true;
    // Called before the deltas are added, so the hook sees the angles without this build's mouse
    // motion.
    game->ViewDeltaHook(viewAngles, delta, changeable);
  }
  for (int i = 0; i < 3; i++) {
    viewAngles[i] += delta[i];
  }
}

static kyUsercmdGenLocal usercmdGenLocal;
// Initialized with a constant address, so the pointer is set before dynamic initializers run,
// though the object's own constructor may not have run yet.
kyUsercmdGen* usercmdGen = &usercmdGenLocal;
