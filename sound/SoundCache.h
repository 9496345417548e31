// The registry of sound samples. Samples are not loaded from files yet: the cache keeps its list,
// its level-load mark and the records the sound commands list.
#pragma once

#include <cstdint>

#include "corelib/containers/List.h"
#include "corelib/text/Str.h"

class kyAudioSample;

// The format of a sample's data, laid out as in wave files.
#pragma pack(push, 1)
struct waveformatex_t {
  uint16_t formatTag;  // 0 none (the default sound), 1 PCM, 2 ADPCM, 3 OGG, 4 THEORA
  uint16_t channels;
  uint32_t samplesPerSec;
  uint32_t avgBytesPerSec;
  uint16_t blockAlign;
  uint16_t bitsPerSample;
  uint16_t extraSize;
};
#pragma pack(pop)
static_assert(sizeof(waveformatex_t) == 18, "wave format record is 18 bytes");

enum soundFormat_t {
  SOUND_FORMAT_WAV = 1,
  SOUND_FORMAT_ADPCM = 2,
  SOUND_FORMAT_OGG = 3,
  SOUND_FORMAT_THEORA = 4,
};

class kySoundSample {
public:
  kySoundSample() = default;
  kySoundSample(const kySoundSample&) = delete;
  kySoundSample& operator=(const kySoundSample&) = delete;

  // 44.1 kHz samples over all channels.
  int LengthIn44kHzSamples() const {
    if (objectInfo.samplesPerSec == 11025) return objectSize * 4;
    if (objectInfo.samplesPerSec == 22050) return objectSize * 2;
    return objectSize;
  }

  kyStr name;
  kyStr fileName;
  int timestamp = -1;
  bool defaultSound = false;
  bool purged = true;
  bool referencedOutsideLevelLoad = false;
  bool levelLoadReferenced = false;
  bool onDemand = false;
  waveformatex_t objectInfo = {};
  int objectSize = 0;     // 16-bit samples over all channels
  int objectMemSize = 0;  // bytes of the playable form
  int requestedFormat = SOUND_FORMAT_WAV;
  kyAudioSample* hardwareSample = nullptr;
};

class kySoundCache {
public:
  kySoundCache();
  ~kySoundCache();
  kySoundCache(const kySoundCache&) = delete;
  kySoundCache& operator=(const kySoundCache&) = delete;

  void BeginLevelLoad() { insideLevelLoad = true; }
  void EndLevelLoad() { insideLevelLoad = false; }
  bool IsInsideLevelLoad() const { return insideLevelLoad; }
  void ReloadSounds(bool force) { (void)force; }
  void PurgeAll() {}
  // Null for an index outside the list or an empty entry.
  const kySoundSample* EntityAt(int index) const {
    return index >= 0 && index < listCache.Num() ? listCache[index] : nullptr;
  }
  int NumEntities() const { return listCache.Num(); }

  // Owned samples; empty entries are null.
  kyList<kySoundSample*> listCache;

private:
  bool insideLevelLoad = false;
};
