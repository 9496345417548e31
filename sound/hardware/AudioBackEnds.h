// The output back ends s_driver chooses between. Neither device driver is built yet: each
// back end reports that it cannot open its device, and the engine then runs without sound.
#pragma once

#include "sound/hardware/AudioHardware.h"

class kyAudioHardwareUnopened : public kyAudioHardware {
public:
  explicit kyAudioHardwareUnopened(const char* driverName) : driver(driverName) {}
  // Says why, switches s_noSound on and fails.
  bool Initialize() override;
  kyAudioChannel* AllocChannel() override { return nullptr; }
  kyAudioSample* AllocSample(const waveformatex_t&) override { return nullptr; }
  void ClearBuffers() override {}
  int Update(kySoundSystemLocal&, int) override { return 0; }
  int GetMixTime() const override { return 0; }

  const char* const driver;
};

class kyAudioHardwareALSA final : public kyAudioHardwareUnopened {
public:
  kyAudioHardwareALSA() : kyAudioHardwareUnopened("ALSA") {}
};

class kyAudioHardwareOSS final : public kyAudioHardwareUnopened {
public:
  kyAudioHardwareOSS() : kyAudioHardwareUnopened("OSS") {}
};
