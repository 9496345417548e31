// Decoding stored sound: IMA ADPCM blocks against libsndfile's IMA ADPCM decoding of the same
// samples, and an Ogg Vorbis sample through a decoder against a bare float-read loop over the file,
// the two timed in turn.
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <vorbis/vorbisfile.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/PairedTiming.h"
#include "corelib/simd/SIMD.h"
#include "sound/ADPCM.h"
#include "sound/SampleDecoderLocal.h"
#include "sound/SoundCache.h"
#include "sound/StreamingAudioSample.h"
#include "tests/sound/SoundFixtures.h"

namespace {

constexpr int TONE_SAMPLES = 22050 * 5;

const std::vector<int16_t>& Pcm() {
  static const std::vector<int16_t> pcm = soundFixtures::Tone(TONE_SAMPLES, 1, 22050);
  return pcm;
}

// A growing file in memory for libsndfile's virtual I/O.
struct memoryFile_t {
  std::string bytes;
  sf_count_t position = 0;
};

sf_count_t MemLength(void* f) { return static_cast<sf_count_t>(static_cast<memoryFile_t*>(f)->bytes.size()); }
sf_count_t MemSeek(sf_count_t offset, int whence, void* f) {
  memoryFile_t* m = static_cast<memoryFile_t*>(f);
  m->position = (whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->position : MemLength(f)) + offset;
  return m->position;
}
sf_count_t MemRead(void* to, sf_count_t count, void* f) {
  memoryFile_t* m = static_cast<memoryFile_t*>(f);
  const sf_count_t left = MemLength(f) - m->position;
  const sf_count_t n = count < left ? count : left;
  std::memcpy(to, m->bytes.data() + m->position, static_cast<size_t>(n));
  m->position += n;
  return n;
}
sf_count_t MemWrite(const void* from, sf_count_t count, void* f) {
  memoryFile_t* m = static_cast<memoryFile_t*>(f);
  if (m->bytes.size() < static_cast<size_t>(m->position + count)) {
    m->bytes.resize(static_cast<size_t>(m->position + count));
  }
  std::memcpy(&m->bytes[static_cast<size_t>(m->position)], from, static_cast<size_t>(count));
  m->position += count;
  return count;
}
sf_count_t MemTell(void* f) { return static_cast<memoryFile_t*>(f)->position; }
SF_VIRTUAL_IO memoryIO = {MemLength, MemSeek, MemRead, MemWrite, MemTell};

void ADPCMDecodeOurs(benchmark::State& state) {
  const std::vector<int16_t>& pcm = Pcm();
  std::vector<uint8_t> packed(static_cast<size_t>(ADPCM_CompressedSize(TONE_SAMPLES)));
  ADPCM_Compress(pcm.data(), TONE_SAMPLES, packed.data());
  std::vector<int16_t> out(pcm.size());
  for (auto _ : state) {
    for (int done = 0; done < TONE_SAMPLES; done += ADPCM_BLOCK_SAMPLES) {
      const int n = TONE_SAMPLES - done < ADPCM_BLOCK_SAMPLES ? TONE_SAMPLES - done : ADPCM_BLOCK_SAMPLES;
      ADPCM_DecodeBlock(packed.data() + done / ADPCM_BLOCK_SAMPLES * ADPCM_BLOCK_BYTES, out.data() + done, n);
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * TONE_SAMPLES);
}

void ADPCMDecodeSndfile(benchmark::State& state) {
  memoryFile_t file;
  SF_INFO info = {};
  info.samplerate = 22050;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM;
  SNDFILE* writer = sf_open_virtual(&memoryIO, SFM_WRITE, &info, &file);
  if (!writer) {
    state.SkipWithError("libsndfile cannot write IMA ADPCM");
    return;
  }
  sf_write_short(writer, Pcm().data(), TONE_SAMPLES);
  sf_close(writer);
  std::vector<int16_t> out(Pcm().size());
  for (auto _ : state) {
    file.position = 0;
    SF_INFO readInfo = {};
    SNDFILE* reader = sf_open_virtual(&memoryIO, SFM_READ, &readInfo, &file);
    const sf_count_t n = sf_read_short(reader, out.data(), TONE_SAMPLES);
    sf_close(reader);
    if (n != TONE_SAMPLES) {
      state.SkipWithError("libsndfile decoded a different count");
      return;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * TONE_SAMPLES);
}

const std::string& OggFile() {
  static const std::string ogg = soundFixtures::EncodeOgg(1, 22050, Pcm());
  return ogg;
}

// A 5 s Ogg Vorbis sample decoded whole through a decoder, as a playing channel asks for it.
class kyOggThroughDecoder {
public:
  kyOggThroughDecoder() : sample(SOUND_FORMAT_OGG), out(8192) {
    kySIMD::Init();
    kySampleDecoder::Init();
    sample.objectInfo.formatTag = SOUND_FORMAT_OGG;
    sample.objectInfo.channels = 1;
    sample.objectInfo.samplesPerSec = 22050;
    sample.objectInfo.bitsPerSample = 16;
    sample.objectSize = TONE_SAMPLES;
    sample.objectMemSize = static_cast<int>(OggFile().size());
    stored.Load(&sample, reinterpret_cast<const int16_t*>(OggFile().data()), sample.objectMemSize);
  }
  ~kyOggThroughDecoder() {
    decoder.ClearDecoder();
    stored.Purge();
    kySampleDecoder::Shutdown();
  }
  void Run() {
    decoder.ClearDecoder();
    for (int offset = 0; !decoder.HasFailed(); offset += 8192) {
      decoder.Decode(&sample, sample.objectInfo, &stored, offset, 8192, out.data());
    }
    benchmark::ClobberMemory();
  }

private:
  kySoundSample sample;
  kyStreamingAudioSample stored;
  kySampleDecoderLocal decoder;
  std::vector<float> out;
};

// The reference: the same file through a bare float-read loop of the Vorbis file library.
void OggDecodePlain() {
  soundFixtures::oggMemoryReader_t reader = {&OggFile(), 0};
  OggVorbis_File vf;
  soundFixtures::OpenOggMemory(reader, vf, true);
  float** pcm = nullptr;
  int section = 0;
  long total = 0;
  for (long n; (n = ov_read_float(&vf, &pcm, 4096, &section)) > 0;) {
    total += n;
  }
  ov_clear(&vf);
  benchmark::DoNotOptimize(total);
}

// Ours and the reference in turn, in alternating order, PAIRS times an iteration: a decode takes a
// few milliseconds, so both meet the same load of a shared machine, where two runs of their own
// would each catch a different one. Each side's figure is the median of its PAIRS decodes. The
// iteration time is ours (one decode); the reference's is the paired counter.
void OggDecodePaired(benchmark::State& state) {
  constexpr int PAIRS = 15;
  kyOggThroughDecoder ours;
  RunPairedMedians(state, PAIRS, [&] { ours.Run(); }, [] { OggDecodePlain(); });
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * TONE_SAMPLES);
}

}  // namespace

BENCHMARK(ADPCMDecodeOurs)->Name("ADPCMDecode5s/ky")->Unit(benchmark::kMicrosecond);
BENCHMARK(ADPCMDecodeSndfile)->Name("ADPCMDecode5s/ref")->Unit(benchmark::kMicrosecond);
BENCHMARK(OggDecodePaired)->Name("OggDecode5s/ky")->Unit(benchmark::kMillisecond)->UseManualTime();

BENCHMARK_MAIN();
