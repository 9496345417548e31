// One block of the software mixer with received voice, against the same work in plain loops.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "corelib/simd/SIMD.h"
#include "network/NetworkSystem.h"
#include "sound/SoundSystemLocal.h"
#include "sound/hardware/AudioHardwareSoftware.h"

namespace {

// A device whose wall clock is always inside the last mixed block, so every call mixes.
class BenchDevice final : public zuAudioDevice_Software {
public:
  // The count must not exceed SOUND_MAX_SPEAKERS, for which output is sized.
  explicit BenchDevice(int n) : speakers(n) {}
  void Clear() override {}
  // Before the first mix lastBlockIndex is negative, and 0 is reported in its place.
  int GetBlockIndex() override { return lastBlockIndex < 0 ? 0 : lastBlockIndex; }
  void Submit() override {}
  int GetNumSpeakers() const override { return speakers; }
  // Every block gets the same buffer, so each mix overwrites the one before.
  int16_t* GetOutputBuffer(uint32_t) override { return output; }
  int speakers;
  int16_t output[SOUND_BLOCK_FRAMES * SOUND_MAX_SPEAKERS];
};

class BenchWorld final : public kySoundWorld {
public:
  void StopAllSounds() override {}
};

// Voice on every speaker, loud enough that a share of the samples clamps.
class BenchVoice final : public kyNetworkSystem {
public:
  bool IsDedicated() const override { return false; }
  BenchVoice() : pattern(SOUND_BLOCK_FRAMES * SOUND_MAX_SPEAKERS) {
    // Values run from -40000 to 39999 in scattered order; about 18 percent of that range lies
    // outside 16 bits. Sample 0 is -40000 and clamps, sample 1 is -32081 and does not.
    for (size_t i = 0; i < pattern.size(); i++) pattern[i] = static_cast<float>((i * 7919) % 80000) - 40000.0f;
  }
  int MixVoice(float* out, int numChannels, int numFrames) override {
    // Replaces what is in out instead of adding to it. The pattern covers one block at
    // SOUND_MAX_SPEAKERS, so a larger request would read past its end.
    std::memcpy(out, pattern.data(), static_cast<size_t>(numChannels) * numFrames * sizeof(float));
    return numChannels * numFrames;
  }
  std::vector<float> pattern;
};

void SoftwareBlock(benchmark::State& state) {
  kySIMD::Init();
  BenchVoice voice;
  kyNetworkSystem* previous = networkSystem;
  // The global points at a local object from here on, so the old pointer has to be put back before
  // this function returns. The same holds for the playing world.
  networkSystem = &voice;
  BenchWorld world;
  soundSystemLocal.SetPlayingSoundWorld(&world);
  BenchDevice device(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    device.Mix(soundSystemLocal, SOUND_MIX_WORLD | SOUND_MIX_VOICE);
    benchmark::ClobberMemory();
  }
  soundSystemLocal.SetPlayingSoundWorld(nullptr);
  networkSystem = previous;
  // Items are frames, not single samples, so the rates for 2 and 6 speakers count the same length
  // of sound.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * SOUND_BLOCK_FRAMES);
}

void PlainBlock(benchmark::State& state) {
  const int speakers = static_cast<int>(state.range(0));
  const int n = speakers * SOUND_BLOCK_FRAMES;
  BenchVoice voice;
  std::vector<float> mix(n), received(n);
  std::vector<int16_t> out(n);
  for (auto _ : state) {
    // The mix is added to below, so without this clearing it would grow from pass to pass.
    std::memset(mix.data(), 0, n * sizeof(float));
    std::memset(received.data(), 0, n * sizeof(float));
    voice.MixVoice(received.data(), speakers, SOUND_BLOCK_FRAMES);
    for (int i = 0; i < n; i++) mix[i] += received[i];
    // Clamping comes before the cast because converting a float outside the 16-bit range is
    // undefined; -40000 becomes -32768.
    for (int i = 0; i < n; i++) out[i] = static_cast<int16_t>(std::clamp(mix[i], -32768.0f, 32767.0f));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * SOUND_BLOCK_FRAMES);
}

}  // namespace

// The arguments 2 and 6 are speaker counts, read through state.range(0).
BENCHMARK(SoftwareBlock)->Name("MixBlockWithVoice/ky")->Arg(2)->Arg(6)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainBlock)->Name("MixBlockWithVoice/ref")->Arg(2)->Arg(6)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
