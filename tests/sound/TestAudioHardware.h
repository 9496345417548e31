// A software-mixing back end whose device is a block in memory and whose wall-clock block and
// microphone the test sets by hand; a network double that receives captured voice and mixes
// scripted voice.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "network/NetworkSystem.h"
#include "sound/StreamingAudioSample.h"
#include "sound/hardware/AudioHardwareSoftware.h"

class kyTestAudioDevice final : public zuAudioDevice_Software {
public:
  void Clear() override { clears++; }
  int GetBlockIndex() override { return clockBlock; }
  void Submit() override { submits++; }
  int GetNumSpeakers() const override { return speakers; }
  int16_t* GetOutputBuffer(uint32_t) override { return output; }
  // Moves the block clock as a long run would have.
  void SetRing(int blockIndex, uint32_t wraps) {
    lastBlockIndex = blockIndex;
    lastBlockStart = static_cast<uint32_t>(blockIndex) * SOUND_BLOCK_FRAMES;
    ringWrapCount = wraps;
  }

  int clockBlock = 0;
  int speakers = 2;
  int clears = 0;
  int submits = 0;
  int16_t output[SOUND_BLOCK_FRAMES * SOUND_MAX_SPEAKERS] = {};
};

class kyTestCaptureBuffer final : public kyAudioCaptureBuffer {
public:
  bool Open(const char*) override { return true; }
  void Start() override { starts++; }
  void Stop() override { stops++; }
  bool Poll() override {
    polls++;
    return !pending.empty();
  }
  int GetData(const int16_t** data) override {
    taken = pending;
    pending.clear();
    *data = taken.data();
    return static_cast<int>(taken.size() * sizeof(int16_t));
  }
  std::vector<int16_t> pending;
  std::vector<int16_t> taken;
  int starts = 0, stops = 0, polls = 0;
};

class kyTestAudioHardware final : public zuAudioHardware_Software {
public:
  kyAudioSample* AllocSample(const waveformatex_t&, int) override { return new kyStreamingAudioSample; }
  kyAudioCaptureBuffer* GetCaptureBuffer() override { return &capture; }
  void ListDevices(bool capture_, soundDeviceList_t& list) override {
    for (const wchar_t* name : capture_ ? captureNames : playbackNames) {
      list.Append(kyWStr(name));
    }
  }
  bool InitializeDevices() override { return true; }
  zuAudioDevice_Software* GetClockDevice() const override { return device; }
  zuAudioDevice_Software* GetSecondaryDevice() const override { return device; }
  zuAudioDevice_Software* GetGameDevice() const override { return device; }
  zuAudioDevice_Software* GetVoiceDevice() const override { return device; }

  kyTestAudioDevice* device = nullptr;  // not owned
  kyTestCaptureBuffer capture;
  std::vector<const wchar_t*> playbackNames;
  std::vector<const wchar_t*> captureNames;
};

class kyTestNetworkSystem final : public kyNetworkSystem {
public:
  bool IsDedicated() const override { return false; }
  int AddVoiceCaptureSamples(const int16_t* samples, int count) override {
    captured.insert(captured.end(), samples, samples + count);
    return count;
  }
  // Fills frame f, speaker s with voice[s] when voice is set; else with a sine of tonePeak on the
  // speakers of toneSpeakers when that is set, its phase running on across blocks.
  int MixVoice(float* out, int numChannels, int numFrames) override {
    mixCalls++;
    if (voice.empty() && tonePeak == 0.0f) {
      return 0;
    }
    for (int f = 0; f < numFrames; f++) {
      const float tone = tonePeak * static_cast<float>(sin(2.0 * M_PI * toneHz * static_cast<double>(toneFrame++) /
                                                           44100.0));
      for (int s = 0; s < numChannels; s++) {
        out[f * numChannels + s] = !voice.empty() ? voice[s % voice.size()] : (toneSpeakers >> s) & 1 ? tone : 0.0f;
      }
    }
    return numFrames * numChannels;
  }
  std::vector<int16_t> captured;
  std::vector<float> voice;
  int mixCalls = 0;
  float tonePeak = 0.0f;
  double toneHz = 1000.0;
  unsigned toneSpeakers = ~0u;
  int64_t toneFrame = 0;
};

// Points the global network system at a double for one test.
class kyNetworkSystemSwap {
public:
  explicit kyNetworkSystemSwap(kyNetworkSystem* with) : previous(networkSystem) { networkSystem = with; }
  ~kyNetworkSystemSwap() { networkSystem = previous; }
  kyNetworkSystemSwap(const kyNetworkSystemSwap&) = delete;
  kyNetworkSystemSwap& operator=(const kyNetworkSystemSwap&) = delete;

private:
  kyNetworkSystem* previous;
};
