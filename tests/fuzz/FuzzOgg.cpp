// Fuzz entry for Ogg Vorbis files: the bytes are opened by the wave file reader as an Ogg sample and
// decoded through a decoder from the start, after a seek into the middle and past the end; every
// request is answered with exactly the floats asked for.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "corelib/host/CVarSystem.h"
#include "corelib/host/FileSystem.h"
#include "sound/SampleDecoderLocal.h"
#include "sound/SoundCache.h"
#include "sound/StreamingAudioSample.h"
#include "sound/WaveFile.h"
#include "tests/sound/SoundFixtures.h"
#include "tests/support/TestDoubles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static soundFixtures::kySoundTestFiles files;
  static const bool started = [] {
    kyTestEnv::BindLibraryOnce(&files);  // starts the SIMD processor too
    kySampleDecoder::Init();
    return true;
  }();
  (void)started;
  kyTestEnv::Reset();
  fileSystem = &files;
  cvarSystem = &kyTestEnv::cvars;
  files.Add("f.ogg", std::string(reinterpret_cast<const char*>(data), size));
  kyWaveFile wave;
  kySoundSample sample(SOUND_FORMAT_OGG);
  if (wave.Open("f.ogg", SOUND_FORMAT_OGG, &sample.objectInfo) != 0) {
    return 0;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(wave.GetMemorySize()) + 1);
  const int read = wave.Read(bytes.data(), wave.GetMemorySize(), nullptr);
  wave.Close();
  if (read != wave.GetMemorySize()) {
    abort();
  }
  sample.objectSize = wave.GetNumSamples();
  sample.objectMemSize = read;
  kyStreamingAudioSample stored;
  stored.Load(&sample, reinterpret_cast<const int16_t*>(bytes.data()), read);
  kySampleDecoder* decoder = kySampleDecoder::Alloc();
  std::vector<float> out(4097);
  const int length = sample.LengthIn44kHzSamples();
  for (int offset : {0, 4096, length / 2, length + 100}) {
    out[4096] = 12345.0f;
    decoder->Decode(&sample, sample.objectInfo, &stored, offset, 4096, out.data());
    if (out[4096] != 12345.0f) {
      abort();
    }
  }
  kySampleDecoder::Free(decoder);
  return 0;
}
