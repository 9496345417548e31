// Fuzz entry for wave files: the bytes are opened by the wave file reader, which must report sizes
// its file holds and read no more, and loaded as a sample through the cache, which must answer a
// sample whatever the file holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "corelib/host/CVarSystem.h"
#include "corelib/host/FileSystem.h"
#include "sound/SoundCache.h"
#include "sound/WaveFile.h"
#include "tests/sound/SoundFixtures.h"
#include "tests/support/TestDoubles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static soundFixtures::kySoundTestFiles files;
  kyTestEnv::BindLibraryOnce(&files);
  kyTestEnv::Reset();
  fileSystem = &files;
  cvarSystem = &kyTestEnv::cvars;
  files.Add("f.wav", std::string(reinterpret_cast<const char*>(data), size));
  {
    kyWaveFile wave;
    waveformatex_t format = {};
    if (wave.Open("f.wav", SOUND_FORMAT_WAV, &format) == 0) {
      if (wave.GetMemorySize() < 0 || static_cast<size_t>(wave.GetDataOffset()) + wave.GetMemorySize() > size ||
          wave.GetNumSamples() != wave.GetMemorySize() / 2) {
        abort();
      }
      std::vector<uint8_t> bytes(static_cast<size_t>(wave.GetMemorySize()) + 1);
      if (wave.Read(bytes.data(), wave.GetMemorySize(), nullptr) != wave.GetMemorySize()) {
        abort();
      }
    }
  }
  kySoundCache cache;
  const kySoundSample* sample = cache.FindSound("f.wav", false, SOUND_FORMAT_WAV);
  if (!sample || sample->objectMemSize < 0 || sample->objectSize < 0) {
    abort();
  }
  return 0;
}
