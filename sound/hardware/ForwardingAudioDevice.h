// The one output device and the one microphone of a back end that writes its blocks to a device
// of the system (ALSA, OSS): static objects that forward every call to the back end attached
// to them last, and do nothing while none is.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

#include "sound/SoundCVars.h"
#include "sound/StreamingAudioSample.h"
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
  void Start() override { enabled.store(true, std::memory_order_relaxed); }
  void Stop() override { enabled.store(false, std::memory_order_relaxed); }
  bool Poll() override { return owner && enabled.load(std::memory_order_relaxed) && owner->ReadCapture(); }
  int GetData(const int16_t** data) override {
    if (!owner) {
      return 0;
    }
    *data = owner->GetCaptureData();
    return owner->GetCapturedBytes();
  }

  Owner* owner = nullptr;
  // Switched on the main thread, read by the mixer's Poll.
  std::atomic<bool> enabled{false};
};

// What a back end with the one static device and microphone above shares: the device serves
// every role, samples stream, and the speaker count is the cvar's. Derived: the owner the two
// forward to; it fills mixBuffer, mixBufferSize bytes.
template <typename Derived>
class zuAudioHardware_OneDevice : public zuAudioHardware_Software {
public:
  ~zuAudioHardware_OneDevice() override {
    // The static objects must not keep serving a back end that is gone. ListDevices attaches
    // both together.
    if (device.GetOwner() == this) {
      device.SetOwner(nullptr);
      capture.owner = nullptr;
    }
  }

  kyAudioSample* AllocSample(const waveformatex_t&, int) override { return new kyStreamingAudioSample; }
  void ClearBuffers() override {
    if (mixBuffer) {
      memset(mixBuffer, 0, static_cast<size_t>(mixBufferSize));
    }
  }
  int16_t* GetMixBuffer() { return mixBuffer; }
  kyAudioCaptureBuffer* GetCaptureBuffer() override { return &capture; }
  bool SupportsSpeakerCount(int numSpeakers) override {
    return numSpeakers == s_numberOfSpeakers.GetInteger();
  }
  // Names nothing: attaches the back end's one device and microphone to this back end.
  void ListDevices(bool, soundDeviceList_t&) override {
    device.SetOwner(this);
    capture.owner = static_cast<Derived*>(this);
  }

  bool InitializeDevices() override { return true; }
  zuAudioDevice_Software* GetClockDevice() const override { return &device; }
  zuAudioDevice_Software* GetSecondaryDevice() const override { return &device; }
  zuAudioDevice_Software* GetGameDevice() const override { return &device; }
  zuAudioDevice_Software* GetVoiceDevice() const override { return &device; }

protected:
  int16_t* mixBuffer = nullptr;
  int mixBufferSize = 0;

private:
  static inline zuForwardingAudioDevice<Derived> device;
  static inline kyForwardingCaptureBuffer<Derived> capture;
};
