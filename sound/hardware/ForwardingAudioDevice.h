// The one output device and the one microphone of a back end that writes its blocks to a device
// of the system (ALSA, OSS): static objects that forward every call to the back end attached
// to them last, and do nothing while none is.
#pragma once

#include <cstdint>

#include "sound/hardware/AudioHardwareSoftware.h"

// Owner: ClearBuffers, ServiceOutput (once a mixing step, before the clock is read),
// GetBlockLengthMs, Write(flush), GetChannels, GetMixBuffer.
template <typename Owner>
class zuForwardingAudioDevice : public zuAudioDevice_Software {
public:
  void Clear() override {
    if (Owner* attached = Attached()) {
      attached->ClearBuffers();
    }
  }
  bool IsOpen() const override { return owner != nullptr; }
  int GetBlockIndex() override {
    Attached()->ServiceOutput();
    return BlockIndexAt(ClockMilliseconds(), Attached()->GetBlockLengthMs());
  }
  void Submit() override { Attached()->Write(false); }
  int GetNumSpeakers() const override { return Attached()->GetChannels(); }
  int16_t* GetOutputBuffer(uint32_t) override { return Attached()->GetMixBuffer(); }

private:
  Owner* Attached() const { return static_cast<Owner*>(owner); }
};

// Owner: ReadCapture, GetCaptureData, GetCapturedBytes.
template <typename Owner>
class kyForwardingCaptureBuffer : public kyAudioCaptureBuffer {
public:
  bool Open(const char*) override { return true; }
  void Start() override { enabled = true; }
  void Stop() override { enabled = false; }
  bool Poll() override { return owner && enabled && owner->ReadCapture(); }
  int GetData(const int16_t** data) override {
    if (!owner) {
      return 0;
    }
    *data = owner->GetCaptureData();
    return owner->GetCapturedBytes();
  }

  Owner* owner = nullptr;
  bool enabled = false;
};
