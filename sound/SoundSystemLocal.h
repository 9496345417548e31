// The sound system: the audio back end, the sample cache, the sound worlds and the one that is
// heard, the mixing mutex, the master volume and voice capture.
#pragma once

#include <atomic>

#include "corelib/containers/List.h"
#include "corelib/host/CVar.h"
#include "corelib/sys/SysLock.h"
#include "sound/SoundSystem.h"

class kyAudioHardware;
class kySoundCache;
class kyCmdArgs;

class kySoundSystemLocal final : public kySoundSystem {
public:
  ~kySoundSystemLocal() override;

  void Init() override;
  void Shutdown() override;
  void ClearBuffer() override;
  bool InitHW() override;
  bool ShutdownHW() override;
  zuSysMutex& GetMutex() override { return mutex; }
  int AsyncUpdate(int timeMs) override;
  void SetMute(bool mute) override { muted = mute; }
  bool IsMuted() const override { return muted; }
  soundLevelMeterImage_t GetLevelMeterImage(int index, bool waveform) override;
  int GetSoundDecoderInfo(int index, soundDecoderInfo_t& info) override;
  kySoundWorld* AllocSoundWorld(kyRenderWorld* renderWorld) override;
  void FreeSoundWorld(kySoundWorld* world) override;
  // Changed under the mixing mutex, which every mixing step holds while it uses the world: once
  // this returns, no step still mixes the world heard before, so it may be freed.
  void SetPlayingSoundWorld(kySoundWorld* world) override;
  kySoundWorld* GetPlayingSoundWorld() override { return playingWorld; }
  void BeginLevelLoad() override;
  void EndLevelLoad() override;
  void StartVoiceCapture() override;
  void StopVoiceCapture() override;
  bool SupportsSpeakerCount(int numSpeakers) override;
  void RefreshDevices() override;
  soundDeviceList_t* GetPlaybackDeviceList() override;
  soundDeviceList_t* GetCaptureDeviceList() override;

  // Takes over a freshly created back end (null: none), lists its devices (the software back ends
  // attach their devices while they are listed) and marks it initialised; false for null.
  bool AttachHardware(kyAudioHardware* created);
  // The restart of the "s_restart" command: the back end is shut down and created again.
  void Restart();

  // The linear scale of a level in decibels, 6 dB a doubling.
  float DBToScale(float dB) const;
  // The sound clock in 44.1 kHz frames: the back end's mix position, else derived from the
  // millisecond clock.
  int GetCurrent44kHzTime() const;
  static int SamplesToMilliseconds(int samples) { return samples / 44; }
  static int MillisecondsToSamples(int ms) { return ms * 44; }
  // Run by the back end at the start of each mixing step: hands captured samples to voice chat
  // while capture is on, drops them otherwise.
  void UpdateVoiceCapture();

  kyAudioHardware* GetHardware() const { return hardware; }
  kySoundCache* GetCache() const { return soundCache; }
  bool IsHardwareInitialized() const { return hardwareInitialized; }
  bool IsShuttingDown() const { return shuttingDown; }
  bool IsVoiceCaptureOn() const { return voiceCaptureOn; }
  int NumSoundWorlds() const { return soundWorlds.Num(); }
  kySoundWorld* SoundWorldAt(int index) const { return soundWorlds[index]; }

  // Scales every channel's volume: DBToScale of s_volume_dB, set on the main thread and read by
  // the mixer.
  static std::atomic<float> masterVolumeScale;

  static constexpr int DB_TABLE_SIZE = 1200;

private:
  void ListHardwareDevices(bool capture);
  // Takes the back end away under the mixing mutex, so no mixing step still uses it, then deletes it.
  void DeleteHardware();

  zuSysMutex mutex;
  kySoundCache* soundCache = nullptr;
  // Written on the main thread under the mutex; read there freely and by the mixer under it.
  kySoundWorld* playingWorld = nullptr;
  kyList<kySoundWorld*> soundWorlds{16};
  // Read by the mixing thread without the mutex: ShutdownHW raises shuttingDown before it
  // deletes the back end.
  std::atomic<kyAudioHardware*> hardware{nullptr};
  std::atomic<bool> hardwareInitialized{false};
  std::atomic<bool> muted{false};
  std::atomic<bool> shuttingDown{false};
  std::atomic<bool> voiceCaptureOn{false};
  float dBTable[DB_TABLE_SIZE] = {};
};

extern kySoundSystemLocal soundSystemLocal;

// Completion of the device console variables: "<first word> \"<device>\"" for every playback or
// capture device of the back end, in its order; nothing without a back end.
void ArgCompletion_PlaybackDevice(const kyCmdArgs& args, argCompletionCallback_t callback);
void ArgCompletion_CaptureDevice(const kyCmdArgs& args, argCompletionCallback_t callback);
