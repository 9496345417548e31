// The networking interfaces: the one offered to the game module and the engine's async front.
#pragma once

#include <cstdint>

class kyNetworkSystem {
public:
  virtual ~kyNetworkSystem() = default;
  // net_serverDedicated is non-zero.
  virtual bool IsDedicated() const = 0;
  // Voice chat is switched off while a map loads.
  virtual void EnableVoice() {}
  virtual void DisableVoice() {}
  // Called by the audio mixer under the sound system's mutex: captured 16-bit mono samples at
  // 22050 Hz, and received voice added into a float block; MixVoice is false when no voice came.
  virtual int AddVoiceCaptureSamples(const int16_t* samples, int count) {
    (void)samples, (void)count;
    return 0;
  }
  virtual bool MixVoice(float* out, int numChannels, int numFrames) {
    (void)out, (void)numChannels, (void)numFrames;
    return false;
  }
};

extern kyNetworkSystem* networkSystem;
