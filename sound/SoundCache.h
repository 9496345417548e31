// Sound samples and their one registry: samples are found by name, loaded from their files (or
// left to be loaded when played), reloaded when their files change and purged between level loads.
#pragma once

#include <cstdint>

#include "corelib/containers/HashIndex.h"
#include "corelib/containers/List.h"
#include "corelib/memory/DynamicBlockAlloc.h"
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

// The memory of every sample's playable data: 1 MB base blocks, added whenever needed.
typedef kyDynamicBlockAlloc<uint8_t, 1 << 20, 1024> soundDataAllocator_t;
soundDataAllocator_t& SoundCache_DataAllocator();

class kySoundSample {
public:
  explicit kySoundSample(int requestedFormat = SOUND_FORMAT_WAV);
  ~kySoundSample();
  kySoundSample(const kySoundSample&) = delete;
  kySoundSample& operator=(const kySoundSample&) = delete;

  // (Re)reads the file; a missing or unusable file gives the default sound with a warning.
  // Reloading and purging replace or delete hardwareSample, which a mixing step reads: the caller
  // holds the mixing mutex when a channel may be playing the sample. None of these take it, as
  // StartSound loads while it holds it.
  void Load();
  // Without force only a file whose time stamp changed is read again.
  void Reload(bool force);
  void PurgeSoundSample();
  // One channel of 8192 16-bit samples at 44.1 kHz; the format tag stays 0.
  void MakeDefault();
  // The current time stamp of the file the sample reads, or -1 when there is none.
  int GetNewTimeStamp() const;
  // 44.1 kHz samples over all channels.
  int LengthIn44kHzSamples() const {
    if (objectInfo.samplesPerSec == 11025) return objectSize * 4;
    if (objectInfo.samplesPerSec == 22050) return objectSize * 2;
    return objectSize;
  }

  kyStr name;      // normalised: forward slashes, lower case
  kyStr fileName;  // the file read: the name or its localized variant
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
  kyAudioSample* hardwareSample = nullptr;  // owned; null without a back end or when purged

private:
  // Where the file the sample reads is: the localized variant or its Ogg copy when they exist.
  void ResolveFileName();
  // Keeps every second frame of 44.1 kHz PCM.
  void HalveRate(uint8_t*& data);
  // Stores mono PCM as ADPCM blocks.
  void CompressToADPCM(uint8_t*& data);
};

class kySoundCache {
public:
  kySoundCache();
  ~kySoundCache();
  kySoundCache(const kySoundCache&) = delete;
  kySoundCache& operator=(const kySoundCache&) = delete;

  // The sample of that name for the format (1 wave, 2 ADPCM, 3 OGG, 4 THEORA), made when new and
  // loaded unless loadOnDemand; never null.
  kySoundSample* FindSound(const char* name, bool loadOnDemand, int requestedFormat);
  void BeginLevelLoad();
  // Purges every sample the level did not ask for and prints the referenced and purged totals.
  void EndLevelLoad();
  bool IsInsideLevelLoad() const { return insideLevelLoad; }
  void ReloadSounds(bool force);
  void PurgeAll();
  // Null for an index outside the list or an empty entry.
  kySoundSample* EntityAt(int index) const {
    return index >= 0 && index < listCache.Num() ? listCache[index] : nullptr;
  }
  int NumEntities() const { return listCache.Num(); }

  // Owned samples; empty entries are null. An entry's index is its number in the hash.
  kyList<kySoundSample*> listCache;

private:
  static constexpr int HASH_SIZE = 1024;
  bool insideLevelLoad = false;
  kyHashIndex hash{HASH_SIZE, 0};
};
