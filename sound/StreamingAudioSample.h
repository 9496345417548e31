// The playable form of a sample for the software-mixing back ends: a copy of the sample's stored
// data that the channels' decoders read from. Nothing decodes from it yet.
#pragma once

#include <cstdint>
#include <vector>

#include "sound/SoundCache.h"
#include "sound/hardware/AudioHardware.h"

class kyStreamingAudioSample final : public kyAudioSample {
public:
  void Load(kySoundSample*, const int16_t* samples, int bytes) override {
    const uint8_t* from = reinterpret_cast<const uint8_t*>(samples);
    data.assign(from, from + (samples && bytes > 0 ? bytes : 0));
    size = static_cast<int>(data.size());
  }
  void Purge() override {
    data.clear();
    data.shrink_to_fit();
    size = 0;
  }
  // 8192 values of 16384 in the sample's memory size (at least 16384 bytes); the size stays 0.
  void MakeDefault(kySoundSample* sample) override {
    const int bytes = sample && sample->objectMemSize > 16384 ? sample->objectMemSize : 16384;
    data.assign(static_cast<size_t>(bytes), 0);
    int16_t* values = reinterpret_cast<int16_t*>(data.data());
    for (int i = 0; i < 8192; i++) {
      values[i] = 16384;
    }
    size = 0;
  }
  bool IsStreaming() const override { return true; }
  int Size() const { return size; }

private:
  std::vector<uint8_t> data;
  int size = 0;
};
