// Back ends that mix every playing channel themselves: a float block of 4096 frames at 44.1 kHz,
// kept one block ahead of the wall clock, converted to 16-bit samples and handed to the device.
#pragma once

#include <atomic>
#include <cstdint>

#include "sound/hardware/AudioHardware.h"

constexpr int SOUND_BLOCK_FRAMES = 4096;
constexpr int SOUND_RING_BLOCKS = 10;
constexpr int SOUND_RING_FRAMES = SOUND_BLOCK_FRAMES * SOUND_RING_BLOCKS;
constexpr int SOUND_MIX_RATE = 44100;
constexpr int SOUND_MAX_SPEAKERS = 8;

// Bits of the Mix flags.
enum {
  SOUND_MIX_WORLD = 1,  // the playing world's channels
  SOUND_MIX_VOICE = 2,  // received voice chat
};

class zuAudioDevice_Software {
public:
  zuAudioDevice_Software();
  virtual ~zuAudioDevice_Software() = default;
  zuAudioDevice_Software(const zuAudioDevice_Software&) = delete;
  zuAudioDevice_Software& operator=(const zuAudioDevice_Software&) = delete;

  virtual void Clear() = 0;
  virtual bool IsOpen() const { return true; }
  // The wall clock's block in the ring, 0..9.
  virtual int GetBlockIndex() = 0;
  virtual bool IsReady() const { return true; }
  // Starts writing the freshly converted block.
  virtual void Submit() = 0;
  virtual int GetNumSpeakers() const = 0;
  // Where the 16-bit block of the given start frame goes.
  virtual int16_t* GetOutputBuffer(uint32_t blockStart) = 0;

  // Forgets the block clock: the next Mix starts at the wall clock's block.
  void Reset();
  // The ring index of the block the wall clock is in. The division is done in double precision:
  // in single precision the quotient loses whole blocks after some twelve days of uptime.
  static int BlockIndexAt(int milliseconds, double blockLengthMs);
  // The wall clock of the back ends' block index; tests put a clock of their own here.
  int (*clockMilliseconds)() = nullptr;
  int ClockMilliseconds() const;
  // Mixes the block after the last one when the wall clock has reached the last one; else nothing.
  void Mix(kySoundSystemLocal& soundSystem, int flags);

  int GetLastBlockIndex() const { return lastBlockIndex; }
  int GetLastMixPosition() const { return static_cast<int>(lastMixPosition.load(std::memory_order_relaxed)); }
  const float* GetMixBuffer() const { return mixBuffer; }
  kyAudioHardware* GetOwner() const { return owner; }
  void SetOwner(kyAudioHardware* hardware) { owner = hardware; }

protected:
  int32_t lastBlockIndex = -1;
  uint32_t lastBlockStart = 0;
  uint32_t ringWrapCount = 0;
  // The sound clock: written by the mixer, read on the main thread; it carries no other data.
  std::atomic<uint32_t> lastMixPosition{0};
  alignas(16) float mixBuffer[SOUND_BLOCK_FRAMES * SOUND_MAX_SPEAKERS];
  kyAudioHardware* owner = nullptr;
};

class zuAudioHardware_Software : public kyAudioHardware {
public:
  // Opens the devices, then resets the game and voice devices.
  bool Initialize() override;
  kyAudioChannel* AllocChannel() override { return new kyAudioChannelSoftware; }
  void ClearBuffers() override;
  int Update(kySoundSystemLocal& soundSystem, int timeMs) override;
  int GetMixTime() const override;

  virtual bool InitializeDevices() = 0;
  // The device whose last mix position GetMixTime reports.
  virtual zuAudioDevice_Software* GetClockDevice() const = 0;
  virtual zuAudioDevice_Software* GetSecondaryDevice() const = 0;
  // The device Update mixes into.
  virtual zuAudioDevice_Software* GetGameDevice() const = 0;
  virtual zuAudioDevice_Software* GetVoiceDevice() const = 0;
};
