// Loading, reloading and purging samples, and the cache that finds them by name and purges what a
// level load left unused.
#include "sound/SoundCache.h"

#include <cstring>

#include "corelib/Lib.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/host/Common.h"
#include "corelib/host/FileSystem.h"
#include "corelib/memory/Heap.h"
#include "framework/decls/DeclManager.h"
#include "sound/ADPCM.h"
#include "sound/SoundCVars.h"
#include "sound/SoundSystemLocal.h"
#include "sound/WaveFile.h"
#include "sound/hardware/AudioHardware.h"

namespace {

// ResolveFileName measures this prefix with sizeof less one, which leaves out the terminating
// zero. That works only while this stays an array; a pointer would give the pointer's size.
const char ENGLISH_SOUNDS[] = "localization/english/sounds/";

// The time stamp ReadFile reports, -1 for a missing file.
int FileTimestamp(const char* path) {
  // Preset to -1 so that a read which succeeds without writing a stamp also reports -1.
  unsigned int stamp = static_cast<unsigned int>(-1);
  if (fileSystem->ReadFile(path, nullptr, &stamp) < 0) {
    return -1;
  }
  return static_cast<int>(stamp);
}

// An empty file counts as missing here, since the size must be at least 1, whereas FileTimestamp
// rejects only negative results.
bool FileExists(const char* path) { return fileSystem->ReadFile(path, nullptr, nullptr) >= 1; }

// For example "vo/a.wav" gives "generated/ogg/vo/a.ogg".
kyStr GeneratedOggPath(const kyStr& fileName) {
  kyStr path = kyStr::FormatTemp("generated/ogg/%s", fileName.c_str());
  path.SetFileExtension(".ogg");
  return path;
}

}  // namespace

soundDataAllocator_t& SoundCache_DataAllocator() {
  // Never destroyed: a sound system deleted at exit without its shutdown still frees its samples here.
  static soundDataAllocator_t* allocator = [] {
    soundDataAllocator_t* a = new soundDataAllocator_t;
    a->Init();
    return a;
  }();
  return *allocator;
}

kySoundSample::kySoundSample(int requested) : requestedFormat(requested) {}

kySoundSample::~kySoundSample() { PurgeSoundSample(); }

// Only names under the English prefix are localized. With sys_lang "french",
// "localization/english/sounds/vo/a.wav" becomes "localization/french/sounds/vo/a.wav", and the
// English name comes back when no such file is found.
void kySoundSample::ResolveFileName() {
  fileName = name;
  if (name.CompareN(ENGLISH_SOUNDS, static_cast<int>(sizeof(ENGLISH_SOUNDS) - 1)) != 0) {
    return;
  }
  kyStr rest = fileName;
  rest.StripLeadingText(ENGLISH_SOUNDS);
  fileName = kyStr::FormatTemp("localization/%s/sounds/%s", cvarSystem->GetCVarString("sys_lang"), rest.c_str());
  // The localized name is kept even if only its generated Ogg copy exists; GetNewTimeStamp looks
  // for that copy under the same name.
  if (requestedFormat == SOUND_FORMAT_OGG && FileExists(GeneratedOggPath(fileName).c_str())) {
    return;
  }
  if (!FileExists(fileName.c_str())) {
    fileName = name;
  }
}

void kySoundSample::Load() {
  if (!purged) {
    PurgeSoundSample();
  }
  ResolveFileName();
  timestamp = GetNewTimeStamp();
  // Cleared before the failure exits, so a defaulted sample counts as loaded: FindSound does not
  // try its file again on each request, and EndLevelLoad can purge it like the others.
  purged = false;
  if (timestamp == -1) {
    kyLib::common->Warning("Couldn't load sound '%s', defaulting", name.c_str());
    MakeDefault();
    return;
  }

  kyWaveFile wave;
  waveformatex_t info = {};
  // An OGG or THEORA request that fails to open gets a second try as WAV. WAV and ADPCM requests
  // have no second try.
  if (wave.Open(fileName.c_str(), requestedFormat, &info) != 0 &&
      (requestedFormat == SOUND_FORMAT_WAV || requestedFormat == SOUND_FORMAT_ADPCM ||
       wave.Open(fileName.c_str(), SOUND_FORMAT_WAV, &info) != 0)) {
    kyLib::common->Warning("Couldn't load sound '%s', defaulting", name.c_str());
    MakeDefault();
    return;
  }
  // The three format checks share one exit, so the opened wave is closed before the default sound
  // takes over.
  bool refused = true;
  if (info.channels != 1 && info.channels != 2) {
    kyLib::common->Warning("kySoundSample: %s has %i channels, defaulting", name.c_str(), info.channels);
  } else if (info.bitsPerSample != 16) {
    kyLib::common->Warning("kySoundSample: %s is %dbits, expected 16bits. Defaulting", name.c_str(),
                           info.bitsPerSample);
  } else if (info.samplesPerSec != 44100 && info.samplesPerSec != 22050 && info.samplesPerSec != 11025) {
    kyLib::common->Warning("kySoundCache: %s is %dHz, expected 11025, 22050 or 44100 Hz. Defaulting", name.c_str(),
                           static_cast<int>(info.samplesPerSec));
  } else {
    refused = false;
  }
  if (refused) {
    wave.Close();
    MakeDefault();
    return;
  }

  objectInfo = info;
  objectSize = wave.GetNumSamples();
  objectMemSize = wave.GetMemorySize();
  uint8_t* data = static_cast<uint8_t*>(Mem_Alloc(objectMemSize));
  const int read = data ? wave.Read(data, objectMemSize, nullptr) : -1;
  // A stream that decodes to less than its header promised leaves silence, not stale memory.
  if (data && read < objectMemSize) {
    // A failed read (-1) clears the whole buffer; a read of 1000 bytes out of 4096 clears the last
    // 3096.
    std::memset(data + (read > 0 ? read : 0), 0, static_cast<size_t>(objectMemSize - (read > 0 ? read : 0)));
  }
  if (data && s_force22kHz.GetBool() && objectInfo.formatTag == SOUND_FORMAT_WAV && objectInfo.samplesPerSec == 44100) {
    HalveRate(data);
  }
  // Has to follow the halving: HalveRate reads 16-bit PCM, and compression replaces that data and
  // changes the tag both steps test for.
  if (data && s_useAdpcmCompression.GetBool() && objectInfo.formatTag == SOUND_FORMAT_WAV && objectInfo.channels == 1) {
    CompressToADPCM(data);
  }
  if (kyAudioHardware* hardware = soundSystemLocal.GetHardware()) {
    hardwareSample = hardware->AllocSample(objectInfo, objectSize);
    if (hardwareSample) {
      // The buffer is freed just below, so the hardware sample must take what it needs during this
      // call. If the allocation failed it is given null and a size of 0.
      hardwareSample->Load(this, reinterpret_cast<const int16_t*>(data), data ? objectMemSize : 0);
    }
  }
  Mem_Free(data);
  wave.Close();
}

// Drops frames without filtering. A stereo sample of 88200 values has 44100 frames; 22050 are
// kept, giving 44100 values in 88200 bytes. LengthIn44kHzSamples still answers 88200, because it
// doubles the count at 22050 Hz. The caller's pointer is switched to the new buffer; if the
// allocation fails, data and fields stay as they were.
void kySoundSample::HalveRate(uint8_t*& data) {
  const int channels = objectInfo.channels;
  const int frames = objectSize / channels / 2;
  int16_t* halved = static_cast<int16_t*>(Mem_Alloc(frames * channels * 2));
  if (!halved) {
    return;
  }
  const int16_t* from = reinterpret_cast<const int16_t*>(data);
  for (int f = 0; f < frames; f++) {
    for (int c = 0; c < channels; c++) {
      halved[f * channels + c] = from[2 * f * channels + c];
    }
  }
  Mem_Free(data);
  data = reinterpret_cast<uint8_t*>(halved);
  objectSize = frames * channels;
  objectMemSize = objectSize * 2;
  objectInfo.avgBytesPerSec /= 2;
  objectInfo.samplesPerSec = 22050;
}

// objectSize keeps counting decoded samples, so the play length is unchanged; only objectMemSize
// and the tag describe the packed form. A failed allocation leaves the sample as PCM.
void kySoundSample::CompressToADPCM(uint8_t*& data) {
  const int n = objectMemSize / 2;
  const int bytes = static_cast<int>(ADPCM_CompressedSize(n));
  uint8_t* packed = static_cast<uint8_t*>(Mem_Alloc(bytes));
  if (!packed) {
    return;
  }
  ADPCM_Compress(reinterpret_cast<const int16_t*>(data), n, packed);
  Mem_Free(data);
  data = packed;
  objectInfo.formatTag = SOUND_FORMAT_ADPCM;
  objectMemSize = bytes;
}

// The sizes agree: 8192 samples of 2 bytes are 16384 bytes. The flag purged is left to the caller:
// Load has already cleared it, while Reload arrives here with it set.
void kySoundSample::MakeDefault() {
  objectInfo = {};
  objectInfo.channels = 1;
  objectInfo.bitsPerSample = 16;
  objectInfo.samplesPerSec = 44100;
  objectSize = 8192;
  objectMemSize = 16384;
  if (kyAudioHardware* hardware = soundSystemLocal.GetHardware()) {
    delete hardwareSample;
    hardwareSample = hardware->AllocSample(objectInfo, objectSize);
    if (hardwareSample) {
      hardwareSample->MakeDefault(this);
    }
  }
  defaultSound = true;
}

// Tries the file itself, then its generated Ogg copy, then an .ogg beside it, and the first one
// found gives the stamp. It uses the fileName settled by the last load and does not choose the
// language again.
int kySoundSample::GetNewTimeStamp() const {
  int stamp = FileTimestamp(fileName.c_str());
  if (stamp == -1) {
    stamp = FileTimestamp(GeneratedOggPath(fileName).c_str());
  }
  if (stamp == -1) {
    kyStr ogg = fileName;
    ogg.SetFileExtension(".ogg");
    stamp = FileTimestamp(ogg.c_str());
  }
  return stamp;
}

void kySoundSample::Reload(bool force) {
  if (!force) {
    const int stamp = GetNewTimeStamp();
    if (stamp == -1) {
      // A sample that is already defaulted returns quietly, so repeated reloads do not repeat the
      // warning. Once the file appears, its stamp differs from the stored -1 and it is loaded.
      if (!defaultSound) {
        kyLib::common->Warning("Couldn't load sound '%s', defaulting", name.c_str());
        PurgeSoundSample();
        MakeDefault();
      }
      return;
    }
    if (stamp == timestamp) {
      return;
    }
  }
  kyLib::common->Printf("reloading '%s'\n", name.c_str());
  Load();
}

// Name, format and sizes survive, so FindSound can still match a purged sample and load it again
// into the same object.
void kySoundSample::PurgeSoundSample() {
  // A reload of a vanished file leaves a purged sample holding the default sound's playable form.
  delete hardwareSample;
  hardwareSample = nullptr;
  if (purged) {
    return;
  }
  purged = true;
  timestamp = -1;
  defaultSound = false;
  referencedOutsideLevelLoad = false;
  levelLoadReferenced = false;
  onDemand = false;
}

kySoundCache::kySoundCache() {
  listCache.SetNum(1024);
  for (int i = 0; i < listCache.Num(); i++) {
    listCache[i] = nullptr;
  }
  listCache.SetGranularity(256);
}

kySoundCache::~kySoundCache() {
  // The samples go first, as their playable data lives in the allocator shut down below. The
  // allocator is then initialised again, ready for another cache.
  for (int i = 0; i < listCache.Num(); i++) {
    delete listCache[i];
  }
  listCache.Clear();
  hash.Free();
  soundDataAllocator_t& allocator = SoundCache_DataAllocator();
  allocator.Shutdown();
  allocator.Init();
}

kySoundSample* kySoundCache::FindSound(const char* requestedName, bool loadOnDemand, int requestedFormat) {
  kyStr name = requestedName;
  for (int i = 0; i < name.Length(); i++) {
    // Read as unsigned, since bytes from 0x80 up would be negative in a signed char and miss the
    // second range. 'A' (0x41) becomes 'a' (0x61).
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c == '\\') {
      name[i] = '/';
    } else if ((c >= 0x41 && c <= 0x5A) || (c >= 0xC0 && c <= 0xDF)) {
      name[i] = static_cast<char>(c + 0x20);
    }
  }
  declManager->DebugPrint("%s\n", name.c_str());

  const int key = kyStr::FileNameHash(requestedName, HASH_SIZE);
  for (int i = hash.First(key); i != -1; i = hash.Next(i)) {
    kySoundSample* sample = listCache[i];
    if (!sample || sample->name.CompareNoCase(name.c_str()) != 0) {
      continue;
    }
    const int tag = sample->objectInfo.formatTag;
    // One name can have several samples, one per format. A WAV request also accepts ADPCM data,
    // because Load may have compressed the wave it read.
    const bool matches = requestedFormat == SOUND_FORMAT_WAV
                             ? sample->requestedFormat == SOUND_FORMAT_WAV || tag == SOUND_FORMAT_WAV || tag == SOUND_FORMAT_ADPCM
                             : sample->requestedFormat == requestedFormat || tag == requestedFormat;
    if (!matches) {
      continue;
    }
    sample->levelLoadReferenced = true;
    if (sample->purged && !loadOnDemand) {
      sample->Load();
    }
    // Stays set until the sample is purged, so EndLevelLoad keeps a sound requested outside a load
    // even if the new level never asks for it.
    if (!insideLevelLoad) {
      sample->referencedOutsideLevelLoad = true;
    }
    return sample;
  }

  kySoundSample* sample = new kySoundSample(requestedFormat);
  int index = -1;
  // Takes the first empty entry and appends only when there is none. The hash stores this index,
  // so a sample must not move within the list.
  for (int i = 0; i < listCache.Num() && index == -1; i++) {
    if (!listCache[i]) {
      index = i;
    }
  }
  if (index == -1) {
    index = listCache.Append(sample);
  } else {
    listCache[index] = sample;
  }
  hash.Add(key, index);
  // The name must be set before Load, which derives fileName from it.
  sample->name = name;
  sample->fileName = name;
  sample->referencedOutsideLevelLoad = !insideLevelLoad;
  sample->levelLoadReferenced = true;
  sample->onDemand = loadOnDemand;
  if (!loadOnDemand) {
    sample->Load();
  }
  return sample;
}

void kySoundCache::BeginLevelLoad() {
  insideLevelLoad = true;
  for (kySoundSample* sample : listCache) {
    if (!sample) {
      continue;
    }
    if (cvarSystem->GetCVarBool("com_purgeAll")) {
      sample->PurgeSoundSample();
    }
    // Cleared here and set again by FindSound, so that at EndLevelLoad it marks just the samples
    // requested since this call.
    sample->levelLoadReferenced = false;
  }
  SoundCache_DataAllocator().ReleaseEmptyBaseBlocks();
}

void kySoundCache::EndLevelLoad() {
  kyCommon* common = kyLib::common;
  common->Printf("----- kySoundCache::EndLevelLoad -----\n");
  insideLevelLoad = false;
  int referenced = 0;
  int purgedBytes = 0;
  for (kySoundSample* sample : listCache) {
    if (!sample || sample->purged) {
      continue;
    }
    if (sample->levelLoadReferenced || sample->referencedOutsideLevelLoad) {
      referenced += sample->objectMemSize;
    } else {
      purgedBytes += sample->objectMemSize;
      sample->PurgeSoundSample();
    }
  }
  SoundCache_DataAllocator().ReleaseEmptyBaseBlocks();
  common->Printf("%5ik referenced\n", referenced / 1024);
  common->Printf("%5ik purged\n", purgedBytes / 1024);
  common->Printf("----------------------------------------\n");
}

void kySoundCache::ReloadSounds(bool force) {
  for (kySoundSample* sample : listCache) {
    if (sample) {
      sample->Reload(force);
    }
  }
}

// The objects stay in the list and the hash, so pointers held elsewhere remain valid.
void kySoundCache::PurgeAll() {
  for (kySoundSample* sample : listCache) {
    if (sample) {
      sample->PurgeSoundSample();
    }
  }
}
