// A back end that plays emitter channels through OpenAL sources instead of mixing them: short
// samples go into OpenAL buffers, long ones stream through two queued buffers a source, received
// voice plays through a reserved source of a second device, and the microphone is captured. The
// library is loaded at run time; the back-end choice never creates this back end.
#pragma once

#include <atomic>
#include <cstdint>

#include "corelib/containers/List.h"
#include "corelib/host/CVar.h"
#include "corelib/text/Str.h"
#include "sound/hardware/AudioHardware.h"

extern kyCVar s_primaryDevice;
extern kyCVar s_voiceDevice;
extern kyCVar s_micDevice;
extern kyCVar s_libOpenAL;
extern kyCVar s_ignoreALErrors;
extern kyCVar s_decompressionLimit;
extern kyCVar s_useDeferredSettings;
extern kyCVar s_showForcedStopSound;

// The library's device and context handles.
struct ALCdevice_struct;
struct ALCcontext_struct;
typedef struct ALCdevice_struct ALCdevice;
typedef struct ALCcontext_struct ALCcontext;
class kyAudioHardwareOpenAL;

// The library's error queue: prints each pending error (always with force, else unless
// s_ignoreALErrors) and answers the last code, 0 when there was none.
namespace OpenAL {
int CheckErrors(bool force);
}

// One OpenAL source and the channel that plays through it.
struct openALSource_t {
  enum { IDLE = 0, READY = 1, PLAYING = 2 };
  uint32_t source = 0;
  kySoundChannel* channel = nullptr;
  uint32_t streamBuffers[2] = {~0u, ~0u};  // ~0u: not made
  int streamPosition = 0;                    // frames already decoded into them
  int state = IDLE;
};

class kyAudioChannelOpenAL final : public kyAudioChannel {
public:
  explicit kyAudioChannelOpenAL(kyAudioHardwareOpenAL* owner) : hardware(owner) {}
  ~kyAudioChannelOpenAL() override { Stop(); }
  kyAudioChannelOpenAL(const kyAudioChannelOpenAL&) = delete;
  kyAudioChannelOpenAL& operator=(const kyAudioChannelOpenAL&) = delete;
  // Gives the source back to the game device's free sources.
  void Stop() override;
  bool IsStopped(int time) override;

  kyAudioHardwareOpenAL* hardware;
  openALSource_t* source = nullptr;
};

class kyOpenALAudioSample final : public kyAudioSample {
public:
  ~kyOpenALAudioSample() override { Purge(); }
  void Load(kySoundSample* sample, const int16_t* data, int bytes) override;
  void Purge() override;
  void MakeDefault(kySoundSample* sample) override;
  bool IsStreaming() const override { return false; }
  const int16_t* GetAmplitudeData() const override { return amplitude.Num() ? amplitude.Ptr() : nullptr; }
  // Each run of 512 samples at 44.1 kHz (256 at 22 kHz, 128 at 11 kHz) as its minimum and maximum.
  void BuildAmplitudeData(const kySoundSample* sample, const int16_t* data);

  uint32_t buffer = ~0u;  // ~0u: none
  kyList<int16_t> amplitude;

private:
  void Upload(const kySoundSample* sample, const int16_t* data, int bytes);
};

class kyAudioCaptureBufferOpenAL final : public kyAudioCaptureBuffer {
public:
  kyAudioCaptureBufferOpenAL() = default;
  ~kyAudioCaptureBufferOpenAL() override;
  kyAudioCaptureBufferOpenAL(const kyAudioCaptureBufferOpenAL&) = delete;
  kyAudioCaptureBufferOpenAL& operator=(const kyAudioCaptureBufferOpenAL&) = delete;
  bool Open(const char* deviceName) override;
  void Start() override;
  void Stop() override;
  bool Poll() override;
  int GetData(const int16_t** data) override;

private:
  ALCdevice* device = nullptr;
  int16_t samples[22050] = {};
};

class kyAudioHardwareOpenAL final : public kyAudioHardware {
public:
  static constexpr int MAX_SOURCES = 256;

  // One opened device with its context and sources.
  class zuAlDevice {
  public:
    explicit zuAlDevice(kyAudioHardwareOpenAL* owner_) : owner(owner_) {}
    ~zuAlDevice() { Close(); }
    zuAlDevice(const zuAlDevice&) = delete;
    zuAlDevice& operator=(const zuAlDevice&) = delete;
    // Opens the device the variable names (or the default one) with its own context.
    bool Open(kyCVar& deviceVariable);
    void Close();
    // Makes sources up to count; with reserve the first becomes the reserved one.
    void AllocSources(int count, bool reserve);
    // A free source, else one taken from a playing channel; null when the device has none.
    openALSource_t* AllocSource();
    void FreeSource(openALSource_t* source);
    // The mixing step of this device: the world's channels and the listener, or voice.
    void Update(kySoundSystemLocal& soundSystem, int timeMs, int flags);
    int NumSources() const { return sources.Num(); }
    ALCcontext* Context() const { return context; }
    ALCdevice* Device() const { return device; }

    const char* vendor = nullptr;
    const char* renderer = nullptr;
    const char* version = nullptr;
    const char* extensions = nullptr;
    int alcMajor = 0;
    int alcMinor = 0;

  private:
    void UpdateChannel(kySoundEmitterLocal* emitter, kySoundChannel* channel);
    void UpdateVoice();
    // The buffers of a stream source that may be filled now, queued or not yet made.
    int GetStreamBuffers(openALSource_t* source, uint32_t names[2]);
    void ResetSource(openALSource_t* source);

    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    kyList<openALSource_t*> sources;  // owned
    kyList<openALSource_t*> inUse;
    kyList<openALSource_t*> freeSources;
    openALSource_t* reserved = nullptr;
    kyAudioHardwareOpenAL* owner;
  };

  kyAudioHardwareOpenAL() = default;
  ~kyAudioHardwareOpenAL() override;

  bool Initialize() override;
  void Shutdown() override;
  bool IsInitialized() const override { return true; }
  kyAudioChannel* AllocChannel() override { return new kyAudioChannelOpenAL(this); }
  kyAudioSample* AllocSample(const waveformatex_t& format, int objectSize) override;
  void ClearBuffers() override {}
  int Update(kySoundSystemLocal& soundSystem, int timeMs) override;
  int GetMixTime() const override { return mixTime.load(std::memory_order_relaxed); }
  kyAudioCaptureBuffer* GetCaptureBuffer() override { return capture; }
  bool SupportsSpeakerCount(int) override { return false; }
  void RefreshDevices() override;
  void ListDevices(bool captureList, soundDeviceList_t& list) override;

  zuAlDevice& GameDevice() { return gameDevice; }
  zuAlDevice& VoiceDevice() { return voiceDevice; }
  const kyList<kyStr>& PlaybackNames() const { return playbackNames; }
  const kyList<kyStr>& CaptureNames() const { return captureNames; }

private:
  // The playback names and the highest version of the listed devices (the default device's
  // without the enumeration extension); false when no device gave one.
  bool EnumeratePlayback(int& major, int& minor);
  void EnumerateCapture();

  void* library = nullptr;
  kyList<kyStr> playbackNames{1};
  kyList<kyStr> captureNames{1};
  zuAlDevice gameDevice{this};
  zuAlDevice voiceDevice{this};
  kyAudioCaptureBufferOpenAL* capture = nullptr;
  // The sound clock: written by the mixing step, read on the main thread.
  std::atomic<int> mixTime{0};
  bool version11 = false;
};
