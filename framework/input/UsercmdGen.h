// The user-command generator's interface: one user command per tic from keys, mouse and
// controllers.
#pragma once

#include <cstdint>

#include "framework/game/Usercmd.h"

struct sysEvent_t;
struct zuBoundCommand;
class zuSysMutex;

constexpr int NUM_USERCMD_BUTTONS = 25;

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
