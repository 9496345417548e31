// The user-command generator's interface: one user command per tic from keys, mouse and
// controllers.
#pragma once

#include <cstdint>

struct sysEvent_t;
struct zuBoundCommand;
class zuSysMutex;

// One tic of player input; the game module's binary interface fixes this little-endian layout.
struct usercmd_t {
  int32_t gameFrame;  // filled outside the generator
  int32_t gameTime;   // milliseconds, filled outside the generator
  int32_t duplicateCount;  // times the server or client repeated it for a frame it lacked
  uint16_t buttons;   // bits 0-9
  int8_t forwardmove;
  int8_t rightmove;
  int8_t upmove;
  uint8_t reserved1;
  int16_t angles[3];  // pitch, yaw, roll in units of 360/65536 degree
  int8_t impulse;
  uint8_t impulseSequence;  // flips whenever a new impulse is sent
  uint8_t extraButtons;     // bits 0-3
  uint8_t reserved2;

  // Equal in buttons, moves, angles, impulse and impulse sequence.
  bool operator==(const usercmd_t& other) const {
    return buttons == other.buttons && forwardmove == other.forwardmove && rightmove == other.rightmove &&
           upmove == other.upmove && angles[0] == other.angles[0] && angles[1] == other.angles[1] &&
           angles[2] == other.angles[2] && impulse == other.impulse && impulseSequence == other.impulseSequence;
  }
  bool operator!=(const usercmd_t& other) const { return !(*this == other); }
  // Little-endian angles to host order (nothing to do on a little-endian host).
  void ByteSwap();
};
static_assert(sizeof(usercmd_t) == 28, "a user command is 28 bytes");

enum {
  UCMD_PITCH = 0,
  UCMD_YAW = 1,
  UCMD_ROLL = 2,
};

constexpr int NUM_USERCMD_BUTTONS = 25;
constexpr int USERCMD_MSEC = 33;

class kyUsercmdGen {
public:
  virtual ~kyUsercmdGen() = default;
  virtual void Init() = 0;
  virtual void InitForNewMap() = 0;
  virtual void Shutdown() = 0;
  // Zeroes the button counters and the accumulated mouse motion.
  virtual void Clear() = 0;
  virtual void ClearAngles() = 0;
  // The command of a tic; a tic more than one ahead of com_ticNumber is an error.
  virtual usercmd_t TicCmd(int ticNumber) = 0;
  // Builds the command of the next tic into the ring (the asynchronous tic's input).
  virtual void BuildCurrentUsercmd() = 0;
  // Builds a command on demand; the ring is untouched.
  virtual usercmd_t MakeUsercmd(bool gameHooks) = 0;
  // Applies a key's bound command on press or release.
  virtual void ButtonEvent(zuBoundCommand* bound, bool down) = 0;
  // Mouse motion and key, mouse-button and controller-button presses; true when handled.
  virtual bool ProcessEvent(const sysEvent_t& event) = 0;

  // Held while the input devices are polled, and by the main thread while it shuts the devices
  // and the window down and makes them again (a video restart, an engine reload): with
  // com_asyncInput the Async thread polls, and must never pump a window or poll a controller that
  // is being re-made. A poll that finds it taken is skipped; the input waits in SDL's queue.
  static zuSysMutex& DeviceLock();
};

extern kyUsercmdGen* usercmdGen;
