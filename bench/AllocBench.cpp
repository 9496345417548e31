// The variable-size block allocator and Mem_Alloc against glibc malloc/free, on one to eight threads.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "corelib/memory/DynamicBlockAlloc.h"
#include "corelib/memory/Heap.h"

namespace {

// Shared between all benchmark threads, as the string allocator is.
kyDynamicBlockAlloc<char, 1 << 18, 128> sharedAlloc;

constexpr int SLOTS = 1024;

// A string-like mix of sizes, mostly short.
int SizeFor(uint32_t r) {
  static const int sizes[] = {24, 32, 40, 48, 64, 80, 100, 128, 200, 256, 400, 600, 1000, 2000, 4000, 64};
  return sizes[r & 15] + static_cast<int>((r >> 4) & 15);
}

// Each iteration releases one slot's block and allocates a new one of a new size into it.
template <class AllocFn, class FreeFn>
void Churn(benchmark::State& state, AllocFn alloc, FreeFn release) {
  std::vector<char*> slots(SLOTS, nullptr);
  uint32_t seed = 12345u + static_cast<uint32_t>(state.thread_index()) * 7919u;
  for (auto _ : state) {
    seed = seed * 69069u + 1u;
    char*& slot = slots[(seed >> 8) % SLOTS];
    release(slot);
    slot = alloc(SizeFor(seed >> 18));
    slot[0] = 1;
    benchmark::DoNotOptimize(slot);
  }
  for (char* p : slots) {
    release(p);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_DynamicBlockAlloc_ky(benchmark::State& state) {
  Churn(state, [](int n) { return sharedAlloc.Alloc(n); }, [](char* p) { sharedAlloc.Free(p); });
}

void BM_MemAlloc_ky(benchmark::State& state) {
  Churn(state, [](int n) { return static_cast<char*>(Mem_Alloc(n)); }, [](char* p) { Mem_Free(p); });
}

void BM_Malloc_ref(benchmark::State& state) {
  Churn(state, [](int n) { return static_cast<char*>(std::malloc(static_cast<size_t>(n))); }, [](char* p) { std::free(p); });
}

}  // namespace

int main(int argc, char** argv) {
  Mem_Init();  // counted allocations, as in the running engine
  sharedAlloc.Init();
  // Each figure first runs untimed for a while, so that it is measured on a heap its own churn has
  // shaped rather than on what the figure before it left.
  constexpr double WARM_UP_SECONDS = 0.1;
  for (int threads : {1, 2, 4, 8}) {
    benchmark::RegisterBenchmark("DynamicBlockAlloc/ky", BM_DynamicBlockAlloc_ky)->Threads(threads)->UseRealTime()->MinWarmUpTime(WARM_UP_SECONDS);
    benchmark::RegisterBenchmark("DynamicBlockAlloc/ref", BM_Malloc_ref)->Threads(threads)->UseRealTime()->MinWarmUpTime(WARM_UP_SECONDS);
    benchmark::RegisterBenchmark("MemAlloc/ky", BM_MemAlloc_ky)->Threads(threads)->UseRealTime()->MinWarmUpTime(WARM_UP_SECONDS);
    benchmark::RegisterBenchmark("MemAlloc/ref", BM_Malloc_ref)->Threads(threads)->UseRealTime()->MinWarmUpTime(WARM_UP_SECONDS);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  sharedAlloc.Shutdown();
  Mem_DeleteHeap();
  return 0;
}
