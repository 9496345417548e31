// The sound system with its real hardware start-up, the back-end variables registered, a block
// clock the test moves by hand and a network double that plays a tone and keeps captured voice.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "corelib/simd/SIMD.h"
#include "sound/SoundCVars.h"
#include "sound/SoundSystemLocal.h"
#include "sound/hardware/AudioHardwareALSA.h"
#include "sound/hardware/AudioHardwareOSS.h"
#include "tests/framework/FrameworkTestEnv.h"
#include "tests/sound/TestAudioHardware.h"
#include "tests/support/TestDoubles.h"

// Received voice: a sine of the given frequency and peak on the chosen speakers, its phase
// running on across blocks; captured voice is kept in order.
class kyToneNetworkSystem final : public kyNetworkSystem {
public:
  bool IsDedicated() const override { return false; }
  int AddVoiceCaptureSamples(const int16_t* samples, int count) override {
    captured.insert(captured.end(), samples, samples + count);
    return count;
  }
  bool MixVoice(float* out, int numChannels, int numFrames) override {
    if (peak == 0.0f) {
      return false;
    }
    for (int f = 0; f < numFrames; f++, frame++) {
      const float value = peak * static_cast<float>(sin(2.0 * M_PI * frequency * static_cast<double>(frame) / 44100.0));
      for (int s = 0; s < numChannels; s++) {
        out[f * numChannels + s] = (speakerMask >> s) & 1 ? value : 0.0f;
      }
    }
    return true;
  }
  std::vector<int16_t> captured;
  float peak = 0.0f;
  double frequency = 1000.0;
  unsigned speakerMask = ~0u;
  int64_t frame = 0;
};

class kyBackEndTestRig {
public:
  kyBackEndTestRig() {
    if (!kySIMD::activeProcessor) {
      kySIMD::Init();
    }
    for (kyCVar* c : {&s_noSound, &s_numberOfSpeakers, &s_reverse, &s_volume_dB, &s_noMic, &s_device, &s_alsa_pcm,
                      &s_alsa_mic, &s_alsa_lib, &s_driver}) {
      env.Use(*c);
    }
    clockMs = 0;
    soundSystemLocal.Init();
  }
  ~kyBackEndTestRig() {
    soundSystemLocal.Shutdown();
    if (device) {
      device->clockMilliseconds = nullptr;
    }
  }

  // The hardware start-up; the block clock is set back to the start of the ring and put on the
  // test's clock.
  bool Start() {
    const bool started = soundSystemLocal.InitHW();
    if (zuAudioHardware_Software* hardware = Software()) {
      device = hardware->GetGameDevice();
      device->Reset();
      device->clockMilliseconds = TestClock;
    }
    return started;
  }
  zuAudioHardware_Software* Software() const {
    return dynamic_cast<zuAudioHardware_Software*>(soundSystemLocal.GetHardware());
  }
  // Runs one mixing step with the clock where it is.
  void Update() { soundSystemLocal.AsyncUpdate(0); }
  // Moves the clock into the next block of the given length and runs a mixing step, count times.
  void Steps(int count, double blockLengthMs) {
    for (int i = 0; i < count; i++) {
      blockNumber++;
      clockMs = static_cast<int>(ceil(blockNumber * blockLengthMs));
      Update();
    }
  }

  // Everything the back end printed through the common object since the last call.
  static std::string Take() {
    std::string text = kyTestEnv::common.printed;
    kyTestEnv::common.Clear();
    return text;
  }

  static int TestClock() { return clockMs; }
  static inline int clockMs = 0;
  int blockNumber = 0;
  zuAudioDevice_Software* device = nullptr;  // static in the back end
  kyFrameworkTestEnv env;
  kyToneNetworkSystem net;
  kyNetworkSystemSwap swap{&net};
};
