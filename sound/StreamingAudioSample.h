// The playable form of a sample for the software-mixing back ends: a copy of the sample's stored
// data in the sound cache's data memory, which the channels' decoders read.
#pragma once

#include <cstdint>

#include "sound/hardware/AudioHardware.h"

class kyStreamingAudioSample final : public kyAudioSample {
public:
  kyStreamingAudioSample() = default;
  ~kyStreamingAudioSample() override;
  kyStreamingAudioSample(const kyStreamingAudioSample&) = delete;
  kyStreamingAudioSample& operator=(const kyStreamingAudioSample&) = delete;

  void Load(kySoundSample* sample, const int16_t* samples, int bytes) override;
  void Purge() override;
  // The sample's memory size filled with 8192 values of 16384; the size stays 0.
  void MakeDefault(kySoundSample* sample) override;
  bool IsStreaming() const override { return true; }

  // The stored bytes from an offset (rounded down to even), at most 81920 of them; false without
  // data or for an offset outside them.
  bool GetData(int offset, const uint8_t** pointer, int* length) const;
  int Size() const { return size; }
  // All stored bytes, for the decoders of compressed streams; null without data.
  const uint8_t* Data() const { return size > 0 ? data : nullptr; }

  static constexpr int MAX_READ_BYTES = 81920;

private:
  int size = 0;
  uint8_t* data = nullptr;
};
