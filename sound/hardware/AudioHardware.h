// The boundary between the sound system and an output device: the back end, its voices, its
// playable samples and its microphone, with the queue of channels waiting for the next block.
#pragma once

#include <cstdint>

#include "corelib/sys/SysLock.h"
#include "sound/SoundSystem.h"

class kySoundSystemLocal;
class kySoundSample;
class kySoundEmitterLocal;
class kySoundChannel;
struct waveformatex_t;

// One emitter channel waiting to be mixed into the next block. The link is intrusive and circular:
// an unlinked record points to itself.
struct audioMixRequest_t {
  audioMixRequest_t* head;
  audioMixRequest_t* next;
  audioMixRequest_t* prev;
  audioMixRequest_t* owner;  // the record itself
  kySoundEmitterLocal* emitter;
  kySoundChannel* emitterChannel;
  audioMixRequest_t* nextFree;  // null while in use
};

// The back end's handle of one playing voice.
class kyAudioChannel {
public:
  virtual ~kyAudioChannel() = default;
  virtual void Stop() {}
  // The software channel never reports stopped: the emitter channel decides by its position.
  virtual bool IsStopped(int time) {
    (void)time;
    return false;
  }
};

// The software mixer keeps all of a voice's state in the emitter channel.
class kyAudioChannelSoftware : public kyAudioChannel {};

// The playable form of one sound sample, owned by the sample.
class kyAudioSample {
public:
  virtual ~kyAudioSample() = default;
  virtual void Load(kySoundSample* sample, const int16_t* data, int bytes) = 0;
  virtual void Purge() = 0;
  virtual void MakeDefault(kySoundSample* sample) = 0;
  virtual bool IsStreaming() const = 0;
  // The min/max envelope, null when there is none.
  virtual const int16_t* GetAmplitudeData() const { return nullptr; }
};

// Microphone input: 16-bit signed mono at 22050 Hz.
class kyAudioCaptureBuffer {
public:
  virtual ~kyAudioCaptureBuffer() = default;
  virtual bool Open(const char* deviceName) = 0;
  virtual void Start() = 0;
  virtual void Stop() = 0;
  // Takes what arrived since the last call; whether anything did.
  virtual bool Poll() = 0;
  // Bytes taken by the last Poll and where they are.
  virtual int GetData(const int16_t** data) = 0;
};

class kyAudioHardware {
public:
  kyAudioHardware();
  virtual ~kyAudioHardware();
  kyAudioHardware(const kyAudioHardware&) = delete;
  kyAudioHardware& operator=(const kyAudioHardware&) = delete;

  // False means the back end is unusable; it has then said why.
  virtual bool Initialize() { return true; }
  virtual void Shutdown() {}
  virtual bool IsInitialized() const { return true; }
  virtual kyAudioChannel* AllocChannel() = 0;
  // objectSize: the sample's 16-bit values over all channels.
  virtual kyAudioSample* AllocSample(const waveformatex_t& format, int objectSize) = 0;
  virtual void ClearBuffers() = 0;
  // One mixing step under the sound system's mutex; the milliseconds since timeMs.
  virtual int Update(kySoundSystemLocal& soundSystem, int timeMs) = 0;
  // The absolute position of the last mixed block, in 44.1 kHz frames.
  virtual int GetMixTime() const = 0;
  virtual kyAudioCaptureBuffer* GetCaptureBuffer() { return nullptr; }
  virtual soundLevelMeterImage_t GetLevelMeterImage(int index, bool waveform) {
    (void)index, (void)waveform;
    return soundLevelMeterImage_t{};
  }
  virtual bool SupportsSpeakerCount(int numSpeakers) {
    (void)numSpeakers;
    return false;
  }
  virtual void RefreshDevices() {}
  // Appends the names of the playback (capture false) or capture devices.
  virtual void ListDevices(bool capture, soundDeviceList_t& list) { (void)capture, (void)list; }

  // Queues an emitter channel for the next block; the caller holds the sound system's mutex.
  audioMixRequest_t* AddToMix(kySoundEmitterLocal* emitter, kySoundChannel* channel);
  void RemoveFromMix(audioMixRequest_t* request);
  // The next queued request after one (null: the first), null at the end.
  audioMixRequest_t* NextMixRequest(const audioMixRequest_t* request) const;
  int NumMixRequestsAllocated() const { return requestsAllocated; }
  int NumMixRequestsInUse() const { return requestsInUse; }

  // A device variable holds a device's name or its name hash; the index in the list, or -1.
  int FindDevice(bool capture, const char* value);
  int FindDeviceByHash(bool capture, int hash);
  int FindDeviceByName(bool capture, const wchar_t* name);

protected:
  // Lets go of every queued request, clearing its channel's link to it, and frees the pool.
  void ReleaseMixRequests();

  static constexpr int REQUESTS_PER_GROUP = 32;
  struct requestGroup_t {
    requestGroup_t* previous;
    audioMixRequest_t records[REQUESTS_PER_GROUP];
  };

  audioMixRequest_t requestList;  // the head
  requestGroup_t* requestGroups = nullptr;
  audioMixRequest_t* freeRequests = nullptr;
  int requestsAllocated = 0;
  int requestsInUse = 0;
  zuSysMutex requestPoolMutex;

private:
  void FreeRequestPool();
};

// The back end named by s_driver, initialised; null when it could not start.
kyAudioHardware* CreateAudioHardware();
