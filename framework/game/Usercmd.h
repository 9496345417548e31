// The user command: one tic of a player's input, as the engine hands it to the game module and
// the network carries it.
#pragma once

#include <cstdint>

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

constexpr int USERCMD_MSEC = 33;
