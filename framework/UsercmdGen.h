// The user-command generator's interface: one user command per tic from the input devices.
#pragma once

#include <cstdint>

// One tic's user command; the generator fills it.
struct usercmd_t {
  int32_t gameFrame;
  int32_t gameTime;
  int32_t duplicateCount;
  uint8_t buttons;
  int8_t forwardmove;
  int8_t rightmove;
  int8_t upmove;
  int16_t angles[3];
  uint8_t impulse;
  uint8_t flags;
  int32_t sequence;
};
static_assert(sizeof(usercmd_t) == 28, "a user command is 28 bytes");

class kyUsercmdGen {
public:
  virtual ~kyUsercmdGen() = default;
  virtual void Init() = 0;
  virtual void Shutdown() = 0;
  // Samples the input devices on the asynchronous tic (com_asyncInput).
  virtual void UsercmdInterrupt() = 0;
};

extern kyUsercmdGen* usercmdGen;
