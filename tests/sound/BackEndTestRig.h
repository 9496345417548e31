// The sound system with its real hardware start-up, the back-end variables registered, a block
// clock the test moves by hand and the network double, which keeps captured voice and plays a tone.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "corelib/simd/SIMD.h"
#include "sound/SoundCVars.h"
#include "sound/SoundSystemLocal.h"
#include "sound/hardware/AudioHardwareALSA.h"
#include "sound/hardware/AudioHardwareOSS.h"
#include "tests/framework/FrameworkTestEnv.h"
#include "tests/sound/TestAudioHardware.h"
#include "tests/support/TestDoubles.h"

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
  kyTestNetworkSystem net;
  kyNetworkSystemSwap swap{&net};
};
