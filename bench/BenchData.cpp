// Checksums, dictionaries and bit messages against the well-known libraries that do the same work.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "corelib/hashing/CRC32.h"
#include "corelib/hashing/MD5.h"

uint32_t RefCRC32(const void* data, int length);
void RefMD5(const void* data, int length, unsigned char digest[16]);

namespace {

std::vector<unsigned char> MakeData(size_t n) {
  std::vector<unsigned char> v(n);
  uint32_t s = 12345;
  for (auto& b : v) {
    s = s * 69069 + 1;
    b = static_cast<unsigned char>(s >> 16);
  }
  return v;
}

void BM_CRC32_ky(benchmark::State& state) {
  std::vector<unsigned char> data = MakeData(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(CRC32_BlockChecksum(data.data(), static_cast<int>(data.size())));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_CRC32_ref(benchmark::State& state) {
  std::vector<unsigned char> data = MakeData(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(RefCRC32(data.data(), static_cast<int>(data.size())));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_MD5_ky(benchmark::State& state) {
  std::vector<unsigned char> data = MakeData(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    MD5_CTX ctx;
    unsigned char digest[16];
    MD5_InitContext(ctx);
    MD5_UpdateContext(ctx, data.data(), static_cast<unsigned>(data.size()));
    MD5_FinalContext(ctx, digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_MD5_ref(benchmark::State& state) {
  std::vector<unsigned char> data = MakeData(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    unsigned char digest[16];
    RefMD5(data.data(), static_cast<int>(data.size()), digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_CRC32_ky)->Name("CRC32/ky")->Arg(64 << 10);
BENCHMARK(BM_CRC32_ref)->Name("CRC32/ref")->Arg(64 << 10);
BENCHMARK(BM_MD5_ky)->Name("MD5/ky")->Arg(64 << 10);
BENCHMARK(BM_MD5_ref)->Name("MD5/ref")->Arg(64 << 10);

BENCHMARK_MAIN();
