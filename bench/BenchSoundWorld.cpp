// Sound world hot paths against references measured in the same run: 256 mono voices mixed on
// two speakers into one block (gather, pitch, gains, ramped add) against the same work in plain
// scalar loops, timed in turn with it, and against the system OpenAL's loopback rendering of 256
// sources; portal occlusion of 256 emitters on a 10 x 10 grid of areas against a Dijkstra search
// per emitter, timed in turn with it.
#include <benchmark/benchmark.h>

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <queue>
#include <vector>

#include "bench/PairedTiming.h"
#include "corelib/simd/SIMD.h"
#include "sound/SampleDecoder.h"
#include "sound/SoundCache.h"
#include "sound/SoundShader.h"
#include "sound/SoundSystemLocal.h"
#include "sound/SoundWorldLocal.h"
#include "sound/StreamingAudioSample.h"
#include "sound/hardware/AudioHardwareSoftware.h"
#include "tests/sound/GridRenderWorld.h"

namespace {

constexpr int VOICES = 256;
constexpr int SOURCE_FRAMES = 44100;
constexpr float PITCHES[4] = {0.75f, 0.9f, 1.1f, 1.25f};

std::vector<int16_t> Source() {
  std::vector<int16_t> samples(SOURCE_FRAMES);
  for (int i = 0; i < SOURCE_FRAMES; i++) samples[i] = static_cast<int16_t>(12000.0 * std::sin(i * 0.0712));
  return samples;
}

// 256 channels on eight emitters around the listener, each playing the one sample.
struct voiceSet_t {
  voiceSet_t() : data(Source()) {
    kySIMD::Init();
    kySampleDecoder::Init();
    sample.objectInfo.formatTag = SOUND_FORMAT_WAV;
    sample.objectInfo.channels = 1;
    sample.objectInfo.samplesPerSec = 44100;
    sample.objectInfo.bitsPerSample = 16;
    sample.objectSize = SOURCE_FRAMES;
    sample.purged = false;
    stored = new kyStreamingAudioSample;
    stored->Load(&sample, data.data(), SOURCE_FRAMES * 2);
    sample.hardwareSample = stored;
    world.Init(nullptr);
    for (int e = 0; e < VOICES / kySoundEmitterLocal::SOUND_MAX_CHANNELS; e++) {
      kySoundEmitterLocal* emitter = world.AllocLocalSoundEmitter();
      emitter->origin = kyVec3(200.0f * std::cos(e * 0.8f), 200.0f * std::sin(e * 0.8f), 0.0f);
      emitter->listenerId = 1;
      emitter->Spatialize(world.listenerPos, 0, nullptr);
      for (kySoundChannel& c : emitter->channels) {
        const int i = static_cast<int>(channels.size());
        c.leadinSample = &sample;
        c.soundShader = &shader;
        c.lastVolume = 0.5f;
        c.currentPitch = PITCHES[i % 4];
        c.playPosition = (i * 997) % 20000;
        c.parms.minDistance = 1.0f;
        c.parms.maxDistance = 100.0f;
        c.start44kHzTime = -1;
        c.decoder = kySampleDecoder::Alloc();
        channels.push_back(&c);
        emitters.push_back(emitter);
      }
    }
  }
  // One block of every voice.
  void Mix(std::vector<float>& mix) {
    std::memset(mix.data(), 0, mix.size() * sizeof(float));
    for (size_t i = 0; i < channels.size(); i++) channels[i]->Mix(emitters[i], 0, 2, mix.data());
    benchmark::DoNotOptimize(mix.data());
  }
  ~voiceSet_t() {
    for (kySoundChannel* c : channels) {
      kySampleDecoder::Free(c->decoder);
      c->decoder = nullptr;
    }
    world.Shutdown();
    sample.hardwareSample = nullptr;
    delete stored;
    kySampleDecoder::Shutdown();
  }

  std::vector<int16_t> data;
  kySoundSample sample;
  kyStreamingAudioSample* stored = nullptr;
  kySoundShader shader;
  kySoundWorldLocal world;
  std::vector<kySoundChannel*> channels;
  std::vector<kySoundEmitterLocal*> emitters;
};

// The same work in plain loops: the sample's values from the play position, nearest-sample pitch,
// the two-speaker gains of the direction, and a ramp from the last gains.
struct plainVoices_t {
  plainVoices_t() : data(Source()), buffer(8 * SOUND_BLOCK_FRAMES + 8) {
    for (int i = 0; i < VOICES; i++) {
      const int e = i / 32;
      const float x = 200.0f * std::cos(e * 0.8f), y = 200.0f * std::sin(e * 0.8f);
      voices.push_back({(i * 997) % 20000, PITCHES[i % 4], y / std::sqrt(x * x + y * y), {0.2f, 0.2f}});
    }
  }
  void Mix(std::vector<float>& mix) {
    std::memset(mix.data(), 0, mix.size() * sizeof(float));
    for (voice_t& v : voices) {
      const int n = static_cast<int>(v.pitch * SOUND_BLOCK_FRAMES + 0.5f);
      for (int j = 0; j < n; j++) buffer[j] = v.position + j < SOURCE_FRAMES ? data[v.position + j] : 0.0f;
      if (v.pitch > 1.0f) {
        for (int j = 1; j < SOUND_BLOCK_FRAMES; j++) buffer[j] = buffer[static_cast<int>(j * v.pitch)];
      } else {
        for (int j = SOUND_BLOCK_FRAMES - 1; j >= 1; j--) buffer[j] = buffer[static_cast<int>(j * v.pitch)];
      }
      const float gains[2] = {0.5f * std::max((1.1f + v.y) / 2.1f, 0.25f), 0.5f * std::max((1.1f - v.y) / 2.1f, 0.25f)};
      float l = v.last[0], r = v.last[1];
      const float dl = (gains[0] - l) / SOUND_BLOCK_FRAMES, dr = (gains[1] - r) / SOUND_BLOCK_FRAMES;
      for (int f = 0; f < SOUND_BLOCK_FRAMES; f++) {
        mix[2 * f] += buffer[f] * l;
        mix[2 * f + 1] += buffer[f] * r;
        l += dl;
        r += dr;
      }
      v.last[0] = gains[0];
      v.last[1] = gains[1];
    }
    benchmark::DoNotOptimize(mix.data());
  }

  struct voice_t {
    int position;
    float pitch, y, last[2];
  };
  const std::vector<int16_t> data;
  std::vector<float> buffer;
  std::vector<voice_t> voices;
};

// A block takes about a millisecond: ours and the plain loops in turn, nine times an iteration.
void MixVoicesPaired(benchmark::State& state) {
  constexpr int PAIRS = 9;
  voiceSet_t voices;
  plainVoices_t plain;
  std::vector<float> mix(2 * SOUND_BLOCK_FRAMES), plainMix(2 * SOUND_BLOCK_FRAMES);
  RunPairedMedians(state, PAIRS, [&] { voices.Mix(mix); }, [&] { plain.Mix(plainMix); });
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * VOICES * SOUND_BLOCK_FRAMES);
}

// The system OpenAL rendering 256 looping sources of the same sample into a stereo float block.
void MixVoicesOpenAL(benchmark::State& state) {
  auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  ALCdevice* device = openLoopback ? openLoopback(nullptr) : nullptr;
  if (!device || !render) {
    state.SkipWithError("no OpenAL loopback device");
    return;
  }
  const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                               ALC_FREQUENCY, 44100, ALC_MONO_SOURCES, VOICES, 0};
  ALCcontext* context = alcCreateContext(device, attributes);
  alcMakeContextCurrent(context);
  const std::vector<int16_t> data = Source();
  ALuint buffer = 0;
  alGenBuffers(1, &buffer);
  alBufferData(buffer, AL_FORMAT_MONO16, data.data(), static_cast<ALsizei>(data.size() * 2), 44100);
  std::vector<ALuint> sources(VOICES);
  alGenSources(VOICES, sources.data());
  for (int i = 0; i < VOICES; i++) {
    const int e = i / 32;
    alSourcei(sources[i], AL_BUFFER, static_cast<ALint>(buffer));
    alSourcei(sources[i], AL_LOOPING, AL_TRUE);
    alSourcef(sources[i], AL_PITCH, PITCHES[i % 4]);
    alSourcef(sources[i], AL_GAIN, 0.5f);
    alSourcef(sources[i], AL_ROLLOFF_FACTOR, 0.0f);
    alSource3f(sources[i], AL_POSITION, -5.0f * std::sin(e * 0.8f), 0.0f, -5.0f * std::cos(e * 0.8f));
    alSourcePlay(sources[i]);
  }
  std::vector<float> out(2 * SOUND_BLOCK_FRAMES);
  for (auto _ : state) {
    render(device, out.data(), SOUND_BLOCK_FRAMES);
    benchmark::DoNotOptimize(out.data());
  }
  alDeleteSources(VOICES, sources.data());
  alDeleteBuffers(1, &buffer);
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(context);
  alcCloseDevice(device);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * VOICES * SOUND_BLOCK_FRAMES);
}

constexpr int GRID = 10;
constexpr int EMITTERS = 256;

// Emitters in the cells of the grid, the listener in one near the middle; the sounds reach as far
// as maxDistance (metres; the grid is 25 by 100).
struct occlusionSet_t {
  explicit occlusionSet_t(float maxDistance) : grid(GRID, GRID) {
    world.Init(&grid);
    world.listenerArea = grid.Area(5, 4);
    world.listenerQU = kyVec3(550, 1600, 0);
    world.listenerPos = world.listenerQU * 0.0254f;
    for (int i = 0; i < EMITTERS; i++) {
      kySoundEmitterLocal* e = world.AllocLocalSoundEmitter();
      const int cell = (i * 37) % (GRID * GRID);
      e->origin = kyVec3(100.0f * (cell % GRID) + 30.0f + (i % 5) * 10.0f, 400.0f * (cell / GRID) + (i % 7) * 20.0f - 60.0f, 0);
      e->listenerId = 1;
      kySoundChannel& c = e->channels[0];
      c.parms.minDistance = 1.0f;
      c.parms.maxDistance = maxDistance;
      c.soundShader = &shader;
      c.active = true;
      e->MoveToActive(&c);
      emitters.push_back(e);
    }
    // The graph the reference searches: areas joined by portals, weighed centre to centre.
    edges.resize(GRID * GRID);
    for (int a = 0; a < GRID * GRID; a++) {
      for (int p = 0; p < grid.NumPortalsInArea(a); p++) {
        const portalInfo_t info = grid.GetPortal(a, p);
        const kyVec3 centre(info.center[0], info.center[1], info.center[2]);
        edges[a].push_back({info.areas[1], (centre - Centre(a)).Length() + (Centre(info.areas[1]) - centre).Length()});
      }
    }
  }
  ~occlusionSet_t() {
    for (kySoundEmitterLocal* e : emitters) e->channels[0].active = false;
    world.Shutdown();
  }
  kyVec3 Centre(int area) const { return kyVec3(100.0f * (area % GRID) + 50.0f, 400.0f * (area / GRID), 0); }
  // Every emitter searched again.
  void RunEngine() {
    for (kySoundEmitterLocal* e : emitters) {
      e->lastListenerArea = -1;
      e->Spatialize(world.listenerPos, world.listenerArea, &grid);
    }
    benchmark::DoNotOptimize(emitters.back()->realDistance);
  }
  // The shortest way from each emitter's area to the listener's over the weighed graph.
  void RunDijkstra() {
    typedef std::pair<float, int> entry_t;
    float total = 0.0f;
    for (kySoundEmitterLocal* e : emitters) {
      const int from = grid.PointInArea(e->origin), to = world.listenerArea;
      std::fill(best.begin(), best.end(), 1e30f);
      std::priority_queue<entry_t, std::vector<entry_t>, std::greater<entry_t>> open;
      best[from] = 0.0f;
      open.push({0.0f, from});
      while (!open.empty()) {
        const entry_t top = open.top();
        open.pop();
        if (top.second == to) break;
        if (top.first > best[top.second]) continue;
        for (const edge_t& edge : edges[top.second]) {
          const float length = top.first + edge.length;
          if (length < best[edge.to]) {
            best[edge.to] = length;
            open.push({length, edge.to});
          }
        }
      }
      total += best[to];
    }
    benchmark::DoNotOptimize(total);
  }

  kyGridRenderWorld grid;
  kySoundShader shader;
  kySoundWorldLocal world;
  std::vector<kySoundEmitterLocal*> emitters;
  struct edge_t {
    int to;
    float length;
  };
  std::vector<std::vector<edge_t>> edges;
  std::vector<float> best = std::vector<float>(GRID * GRID);
};

// A pass over the 256 emitters takes a few hundred microseconds: ours and Dijkstra's in turn,
// fifteen times an iteration.
void OcclusionPaired(benchmark::State& state) {
  constexpr int PAIRS = 15;
  occlusionSet_t set(static_cast<float>(state.range(0)));
  RunPairedMedians(state, PAIRS, [&] { set.RunEngine(); }, [&] { set.RunDijkstra(); });
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * EMITTERS);
}

}  // namespace

BENCHMARK(MixVoicesPaired)->Name("MixVoices256/ky")->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(MixVoicesOpenAL)->Name("MixVoices256/ref_openal")->Unit(benchmark::kMicrosecond);
BENCHMARK(OcclusionPaired)->Name("Occlusion256/ky")->Arg(30)->Arg(500)->Unit(benchmark::kMicrosecond)->UseManualTime();

BENCHMARK_MAIN();
