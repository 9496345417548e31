// Bulk array operations, culling bits and sound mixing of the generic SIMD processor against reference loops.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/BenchSIMDRefs.h"
#include "corelib/geometry/DrawVert.h"
#include "corelib/math/Random.h"
#include "corelib/simd/SIMD_Generic.h"

namespace {

// Times operations of one shared SIMD processor object, each beside a plain loop or the C library.
// A benchmark builds its own input before its timed loop, then runs one operation per pass and
// clobbers memory so that the stores must really happen. Inputs come from fixed formulas or fixed
// seeds, so both sides of a pair work on equal data. Register runs during static initialisation
// and names the pairs, which the main function at the end then finds.
kySIMD_Generic simd;

// Owns three buffers of n floats. The pointers a, b and c lie inside the allocations in raw, so
// memory must be freed through raw, and a copy of this struct would free it twice.
struct Arrays {
  // The three arrays start at different offsets modulo 4 KB so loads and stores of one index do not
  // falsely alias in the store buffer.
  explicit Arrays(size_t n) : count(n) {
    float** arrays[3] = {&a, &b, &c};
    for (int k = 0; k < 3; k++) {
      // The spare 4096 bytes make room for the shifts of 80, 160 and 240 floats, which are 320,
      // 640 and 960 bytes. These are multiples of 64, so the shifted arrays stay aligned to 64
      // bytes.
      raw[k] = static_cast<float*>(std::aligned_alloc(64, n * sizeof(float) + 4096));
      *arrays[k] = raw[k] + 16 * (k + 1) * 5;
      // Filling the arrays also touches their pages, which keeps first-use page faults out of the
      // timed loops.
      for (size_t i = 0; i < n; i++) (*arrays[k])[i] = static_cast<float>(i % 97) * 0.25f;
    }
  }
  ~Arrays() {
    for (float* r : raw) std::free(r);
  }
  size_t count;
  float *a, *b, *c;
  float* raw[3];
};

// Sizes are in floats per array: 1024 here and 16 777 216 for 64 MB. A benchmark allocates three
// such arrays.
constexpr size_t k4KB = 4096 / sizeof(float);
constexpr size_t k64MB = (64u << 20) / sizeof(float);

// Three streams: two read, one written, like the triad.
void ArrayAdd(benchmark::State& state, size_t n) {
  Arrays x(n);
  for (auto _ : state) {
    simd.Add(x.a, x.b, x.c, static_cast<int>(n));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(3 * n * sizeof(float)));
}
// Counted as three streams like the triad, since the destination is both read and written, so that
// the two rates can be compared directly.
void ArrayMulAdd(benchmark::State& state, size_t n) {
  Arrays x(n);
  for (auto _ : state) {
    simd.MulAdd(x.a, 0.5f, x.b, static_cast<int>(n));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(3 * n * sizeof(float)));
}
// Serves as the reference for both ArrayAdd and ArrayMulAdd.
void Triad(benchmark::State& state, size_t n) {
  Arrays x(n);
  for (auto _ : state) {
    RefTriad(x.a, x.b, x.c, 0.5f, static_cast<int>(n));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(3 * n * sizeof(float)));
}
void SimdMemcpy(benchmark::State& state, size_t n) {
  Arrays x(n);
  for (auto _ : state) {
    // The length is in bytes here, unlike the element counts passed to Add and MulAdd. The rate
    // below counts two streams, one read and one written.
    simd.Memcpy(x.a, x.b, static_cast<int>(n * sizeof(float)));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(2 * n * sizeof(float)));
}
void GlibcMemcpy(benchmark::State& state, size_t n) {
  Arrays x(n);
  for (auto _ : state) {
    std::memcpy(x.a, x.b, n * sizeof(float));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(2 * n * sizeof(float)));
}

struct CullData {
  // facing needs one element beyond the triangles, because the reference loop writes a 1 at
  // facing[numTriangles]. For 8192 triangles that is element 8192 of 8193.
  explicit CullData(int n) : planes(4 * (n + 1)), facing(n + 1), bits(n), verts(n) {
    // The fixed seed gives the SIMD and reference benchmarks the same planes and positions, and so
    // the same branch outcomes in the reference.
    kyRandom r(1);
    for (float& p : planes) p = r.NextSignedFloat();
    for (kyDrawVert& v : verts) {
      std::memset(&v, 0, sizeof(v));
      v.position = kyVec3(r.NextSignedFloat() * 10, r.NextSignedFloat() * 10, r.NextSignedFloat() * 10);
    }
  }
  std::vector<float> planes;
  std::vector<uint8_t> facing, bits;
  std::vector<kyDrawVert> verts;
};

constexpr int kTriangles = 8192;

void Facing(benchmark::State& state) {
  CullData d(kTriangles);
  const kyVec4 light(3, -2, 5, 1);
  for (auto _ : state) {
    simd.CalculateFacing(d.facing.data(), reinterpret_cast<const kyPlane*>(d.planes.data()), kTriangles, light);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kTriangles);
}
void RefFacing(benchmark::State& state) {
  CullData d(kTriangles);
  // Must hold the same four values as the kyVec4 in Facing, or the two would classify different
  // data.
  const float light[4] = {3, -2, 5, 1};
  for (auto _ : state) {
    RefCalculateFacing(d.facing.data(), d.planes.data(), kTriangles, light);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kTriangles);
}
void TraceCull(benchmark::State& state) {
  CullData d(kTriangles);
  uint8_t combined = 0;
  for (auto _ : state) {
    simd.TracePointCull(d.bits.data(), combined, 1.5f, reinterpret_cast<const kyPlane*>(d.planes.data()), d.verts.data(), kTriangles);
    // The combined bits are a local that nothing else reads, so they are consumed explicitly.
    benchmark::DoNotOptimize(combined);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kTriangles);
}
void RefTraceCull(benchmark::State& state) {
  CullData d(kTriangles);
  uint8_t combined = 0;
  for (auto _ : state) {
    // The stride counts floats, so 8 moves 32 bytes from one position to the next. It has to match
    // the size of kyDrawVert for both sides to read the same vertices.
    RefTracePointCull(d.bits.data(), combined, 1.5f, d.planes.data(), &d.verts[0].position.x, 8, kTriangles);
    benchmark::DoNotOptimize(combined);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kTriangles);
}

// 64 voices mixed into one 4096-frame block of 8 speakers.
constexpr int kVoices = 64;
// samples holds the voices end to end, one block each, and mix holds eight speaker values per
// frame. Both are sized from MIXER_BLOCK_FRAMES.
struct MixData {
  MixData() : samples(kVoices * MIXER_BLOCK_FRAMES), mix(8 * MIXER_BLOCK_FRAMES) {
    kyRandom r(2);
    for (float& s : samples) s = r.NextSignedFloat() * 20000.0f;
    for (int k = 0; k < 8; k++) {
      start[k] = r.NextFloat();
      end[k] = r.NextFloat();
    }
  }
  std::vector<float> samples, mix;
  float start[8], end[8];
};
void Mix64(benchmark::State& state) {
  MixData d;
  for (auto _ : state) {
    for (int v = 0; v < kVoices; v++) {
      simd.MixSoundEightSpeakerMono(d.mix.data(), d.samples.data() + v * MIXER_BLOCK_FRAMES, MIXER_BLOCK_FRAMES, d.start, d.end);
    }
    benchmark::ClobberMemory();
  }
  // One item is one frame of one voice, so a pass counts 64 * 4096 = 262 144 items.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kVoices * MIXER_BLOCK_FRAMES);
}
void RefMix64(benchmark::State& state) {
  MixData d;
  for (auto _ : state) {
    // The reference has 4096 frames built in, so it does equal work only while MIXER_BLOCK_FRAMES
    // is 4096. It adds into mix, which is not cleared between voices or passes.
    for (int v = 0; v < kVoices; v++) RefMixEightSpeakers(d.mix.data(), d.samples.data() + v * MIXER_BLOCK_FRAMES, d.start, d.end);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kVoices * MIXER_BLOCK_FRAMES);
}

// The value returned serves only to initialise the constant below. Trailing arguments such as k4KB
// are handed on to the benchmark function as n.
int Register() {
  // The 64 MB element-wise operations are compared with the triad's bandwidth; Memcpy with glibc's.
  benchmark::RegisterBenchmark("ArrayAdd/4KB/ky", ArrayAdd, k4KB);
  benchmark::RegisterBenchmark("ArrayAdd/4KB/ref", Triad, k4KB);
  benchmark::RegisterBenchmark("ArrayAdd/64MB/ky", ArrayAdd, k64MB)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("ArrayAdd/64MB/ref", Triad, k64MB)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("ArrayMulAdd/4KB/ky", ArrayMulAdd, k4KB);
  benchmark::RegisterBenchmark("ArrayMulAdd/4KB/ref", Triad, k4KB);
  benchmark::RegisterBenchmark("ArrayMulAdd/64MB/ky", ArrayMulAdd, k64MB)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("ArrayMulAdd/64MB/ref", Triad, k64MB)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Memcpy/4KB/ky", SimdMemcpy, k4KB);
  benchmark::RegisterBenchmark("Memcpy/4KB/ref", GlibcMemcpy, k4KB);
  benchmark::RegisterBenchmark("Memcpy/64MB/ky", SimdMemcpy, k64MB)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Memcpy/64MB/ref", GlibcMemcpy, k64MB)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("CalculateFacing/8192/ky", Facing)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("CalculateFacing/8192/ref", RefFacing)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("TracePointCull/8192/ky", TraceCull)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("TracePointCull/8192/ref", RefTraceCull)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Mix64VoicesEightSpeakers/ky", Mix64)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Mix64VoicesEightSpeakers/ref", RefMix64)->Unit(benchmark::kMicrosecond);
  return 0;
}
// Being a namespace-scope constant, it is initialised before main runs the benchmarks.
const int registered = Register();

}  // namespace

BENCHMARK_MAIN();
