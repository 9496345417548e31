// The Mem_ functions, their statistics and the heap object.
#include "corelib/memory/Heap.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "corelib/Lib.h"
#include "corelib/host/Common.h"
#include "corelib/simd/SIMD.h"

namespace {

kyHeap* mem_heap = nullptr;

// A statistics record whose fields several threads update at once; relaxed, as the
// figures only feed reports.
struct atomicStats_t {
  std::atomic<int32_t> num{0};
  std::atomic<int32_t> minSize{MEM_STATS_CLEARED_MIN};
  std::atomic<int32_t> maxSize{0};
  std::atomic<int32_t> totalSize{0};

  void Clear() {
    num.store(0, std::memory_order_relaxed);
    minSize.store(MEM_STATS_CLEARED_MIN, std::memory_order_relaxed);
    maxSize.store(0, std::memory_order_relaxed);
    totalSize.store(0, std::memory_order_relaxed);
  }

  // Counts one block of size s and widens the size range to take it in.
  void Add(int32_t s) {
    num.fetch_add(1, std::memory_order_relaxed);
    int32_t cur = minSize.load(std::memory_order_relaxed);
    while (static_cast<uint32_t>(s) < static_cast<uint32_t>(cur) &&
           !minSize.compare_exchange_weak(cur, s, std::memory_order_relaxed)) {
    }
    cur = maxSize.load(std::memory_order_relaxed);
    while (static_cast<uint32_t>(s) > static_cast<uint32_t>(cur) &&
           !maxSize.compare_exchange_weak(cur, s, std::memory_order_relaxed)) {
    }
    if (s) {
      totalSize.fetch_add(s, std::memory_order_relaxed);
    }
  }

  void Remove(int32_t s) {
    num.fetch_sub(1, std::memory_order_relaxed);
    if (s) {
      totalSize.fetch_sub(s, std::memory_order_relaxed);
    }
  }

  memoryStats_t Load() const {
    return {num.load(std::memory_order_relaxed), minSize.load(std::memory_order_relaxed),
            maxSize.load(std::memory_order_relaxed), totalSize.load(std::memory_order_relaxed)};
  }
};

// The records are kept in shards on their own cache lines, each thread updating the shard it was given;
// readers merge the shards. Threads allocating at once then rarely touch the same counters.
constexpr unsigned STAT_SHARDS = 16;

struct alignas(64) statShard_t {
  atomicStats_t total;
  atomicStats_t frameAllocs;
  atomicStats_t frameFrees;
  std::atomic<int32_t> heapAllocs{0};  // the heap object's live allocation count
};

statShard_t mem_shards[STAT_SHARDS];
std::atomic<unsigned> mem_nextShard{0};

statShard_t& MyShard() {
  thread_local statShard_t* shard = &mem_shards[mem_nextShard.fetch_add(1, std::memory_order_relaxed) % STAT_SHARDS];
  return *shard;
}

memoryStats_t Merge(atomicStats_t statShard_t::*record) {
  memoryStats_t out = {0, MEM_STATS_CLEARED_MIN, 0, 0};
  uint32_t total = 0;
  uint32_t num = 0;
  for (const statShard_t& shard : mem_shards) {
    memoryStats_t s = (shard.*record).Load();
    num += static_cast<uint32_t>(s.num);
    total += static_cast<uint32_t>(s.totalSize);
    if (static_cast<uint32_t>(s.minSize) < static_cast<uint32_t>(out.minSize)) out.minSize = s.minSize;
    if (static_cast<uint32_t>(s.maxSize) > static_cast<uint32_t>(out.maxSize)) out.maxSize = s.maxSize;
  }
  out.num = static_cast<int32_t>(num);
  out.totalSize = static_cast<int32_t>(total);
  return out;
}

// The system allocator here has no block-size query, so every block is recorded with size 0.
constexpr int32_t SYSTEM_BLOCK_SIZE_UNKNOWN = 0;

void UpdateStatsAlloc(int32_t size) {
  statShard_t& shard = MyShard();
  shard.heapAllocs.fetch_add(1, std::memory_order_relaxed);
  shard.frameAllocs.Add(size);
  shard.total.Add(size);
}

void UpdateStatsFree(int32_t size) {
  statShard_t& shard = MyShard();
  shard.frameFrees.Add(size);
  shard.total.Remove(size);
  shard.heapAllocs.fetch_sub(1, std::memory_order_relaxed);
}

[[noreturn]] void HeapFatal(const char* fmt, long a, long b = 0) KY_PRINTF_FMT(1, 0);

void HeapFatal(const char* fmt, long a, long b) {
  char text[256];
  std::snprintf(text, sizeof(text), fmt, a, b);
  if (kyLib::common) {
    kyLib::common->FatalError("%s", text);
  }
  std::fprintf(stderr, "%s\n", text);
  std::abort();
}

void* AllocCounted(int size) {
  if (size == 0) {
    return nullptr;
  }
  if (!mem_heap) {
    return size > 0 ? std::malloc(static_cast<size_t>(size)) : nullptr;
  }
  void* mem = size > 0 ? std::malloc(static_cast<size_t>(size)) : nullptr;
  UpdateStatsAlloc(SYSTEM_BLOCK_SIZE_UNKNOWN);
  if (!mem) {
    HeapFatal("Mem_Alloc request for %li bytes failed", static_cast<long>(size));
  }
  return mem;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Aligned layout

bool Mem_IsValidAlignment(int alignment) {
  switch (alignment) {
    case 0: case 4: case 8: case 16: case 32: case 64: case 128:
      return true;
    default:
      return false;
  }
}

void* Mem_LayOutAligned(void* systemBlock, int alignment) {
  uintptr_t base = reinterpret_cast<uintptr_t>(systemBlock);
  uintptr_t result;
  if (alignment == 0) {
    result = base + kyHeap::ALIGN_WORD_SIZE;
  } else {
    uintptr_t a = static_cast<uintptr_t>(alignment);
    result = (base + a - 1) & ~(a - 1);
    while (result - base < kyHeap::ALIGN_WORD_SIZE) {
      result += a;
    }
  }
  std::memcpy(reinterpret_cast<void*>(result - kyHeap::ALIGN_WORD_SIZE), &systemBlock, sizeof(systemBlock));
  return reinterpret_cast<void*>(result);
}

namespace {

size_t AlignedSystemSize(size_t size, int alignment) {
  return size + static_cast<size_t>(alignment) + kyHeap::ALIGN_WORD_SIZE;
}

void* SystemBlockOf(void* aligned) {
  void* block;
  std::memcpy(&block, static_cast<char*>(aligned) - kyHeap::ALIGN_WORD_SIZE, sizeof(block));
  return block;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// kyHeap

kyHeap::kyHeap() {
  for (statShard_t& shard : mem_shards) {
    shard.heapAllocs.store(0, std::memory_order_relaxed);
  }
  smallCurPage = AllocatePage(pageSize);
  smallCurPageOffset = SMALL_HEADER_SIZE * 3;
}

kyHeap::~kyHeap() {
  auto freeList = [](page_t* p) {
    while (p) {
      page_t* next = p->next;
      std::free(p);
      p = next;
    }
  };
  if (smallCurPage) {
    std::free(smallCurPage);
  }
  freeList(smallFirstUsedPage);
  freeList(mediumFirstFreePage);
  freeList(mediumFirstUsedPage);
  freeList(largeFirstUsedPage);
  if (swapPage) {
    std::free(swapPage);
  }
  if (defragBlock) {
    std::free(defragBlock);
  }
}

void kyHeap::FreeDefragBlock(long requested, bool pageRequest) {
  if (pageRequest) {
    kyLib::common->Printf("Freeing defragBlock on alloc of %i.\n", static_cast<int>(requested));
  } else {
    kyLib::common->Printf("Freeing defragBlock on alloc of %li.\n", requested);
  }
  std::free(defragBlock);
  defragBlock = nullptr;
}

void kyHeap::TakeDefragBlock() {
  if (defragBlock) {
    return;
  }
  for (size_t size = 0x40000000; size > 0; size >>= 1) {
    defragBlock = std::malloc(size);
    if (defragBlock) {
      kyLib::common->Printf("Allocated a %i mb defrag block\n", static_cast<int>(size / (1024 * 1024)));
      return;
    }
  }
}

void* kyHeap::AllocateAligned(size_t size, int alignment) {
  if (!Mem_IsValidAlignment(alignment)) {
    HeapFatal("kyHeap::AllocateAligned: bad alignment %ld", alignment);
  }
  void* block = std::malloc(AlignedSystemSize(size, alignment));
  if (!block && defragBlock) {
    FreeDefragBlock(static_cast<long>(size), false);
    block = std::malloc(AlignedSystemSize(size, alignment));
    TakeDefragBlock();
  }
  if (!block) {
    HeapFatal("kyHeap::AllocateAligned request for %li bytes aligned at %li failed", static_cast<long>(size), alignment);
  }
  return Mem_LayOutAligned(block, alignment);
}

kyHeap::page_t* kyHeap::AllocatePage(int dataSize) {
  pageRequests++;
  page_t* p = nullptr;
  if (swapPage && swapPage->dataSize == dataSize) {
    p = swapPage;
    swapPage = nullptr;
  } else {
    size_t bytes = static_cast<size_t>(dataSize) + PAGE_OVERHEAD;
    void* block = dataSize >= 0 ? std::malloc(bytes) : nullptr;
    if (!block && defragBlock && dataSize >= 0) {
      FreeDefragBlock(static_cast<long>(bytes), true);
      block = std::malloc(bytes);
      TakeDefragBlock();
    }
    if (!block) {
      HeapFatal("kyHeap::AllocatePage request for %li bytes failed", dataSize);
    }
    p = static_cast<page_t*>(block);
    uintptr_t data = (reinterpret_cast<uintptr_t>(block) + PAGE_OVERHEAD) & ~uintptr_t(7);
    p->data = reinterpret_cast<void*>(data);
    p->dataSize = dataSize;
    p->largestFree = 0;
    p->firstFree = nullptr;
    osAllocs++;
  }
  p->next = nullptr;
  p->prev = nullptr;
  pagesInUse++;
  return p;
}

void kyHeap::FreePage(page_t* page) {
  if (!page) {
    return;
  }
  if (page->dataSize == pageSize && !swapPage) {
    swapPage = page;
  } else {
    std::free(page);
  }
  pagesInUse--;
}

void kyHeap::Dump() {
  auto printList = [](page_t* p, const char* what) {
    for (; p; p = p->next) {
      kyLib::common->Printf("%p  bytes %-8d  (%s)\n", p->data, p->dataSize, what);
    }
  };
  printList(smallFirstUsedPage, "in use by small heap");
  if (smallCurPage) {
    kyLib::common->Printf("%p  bytes %-8d  (small heap active page)\n", smallCurPage->data, smallCurPage->dataSize);
  }
  printList(mediumFirstUsedPage, "completely used by medium heap");
  printList(mediumFirstFreePage, "partially used by medium heap");
  printList(largeFirstUsedPage, "fully used by large heap");
  kyLib::common->Printf("pages allocated : %d\n", pagesInUse);
}

// ---------------------------------------------------------------------------------------------
// Mem_ functions

void Mem_Init() {
  mem_heap = new kyHeap;
  Mem_ClearFrameStats();
}

void Mem_Shutdown() {}

void Mem_DeleteHeap() {
  kyHeap* heap = mem_heap;
  mem_heap = nullptr;
  delete heap;
}

bool Mem_HeapExists() { return mem_heap != nullptr; }

void* Mem_Alloc(int size) { return AllocCounted(size); }

namespace {

// Through the SIMD processor once the library has chosen one; blocks cleared before that (or after the
// processors are gone) get the standard fill.
void ClearBlock(void* mem, int size) {
  if (kySIMD::activeProcessor) {
    kySIMD::activeProcessor->Memset(mem, 0, size);
  } else {
    std::memset(mem, 0, static_cast<size_t>(size));
  }
}

}  // namespace

void* Mem_ClearedAlloc(int size) {
  void* mem = AllocCounted(size);
  if (mem) {
    ClearBlock(mem, size);
  }
  return mem;
}

char* Mem_CopyString(const char* in) {
  if (!in) {
    return nullptr;
  }
  size_t len = std::strlen(in);
  if (len >= static_cast<size_t>(INT32_MAX)) {
    return nullptr;
  }
  char* out = static_cast<char*>(AllocCounted(static_cast<int>(len + 1)));
  if (out) {
    std::memcpy(out, in, len + 1);
  }
  return out;
}

void Mem_Free(void* ptr) {
  if (!ptr) {
    return;
  }
  if (mem_heap) {
    UpdateStatsFree(SYSTEM_BLOCK_SIZE_UNKNOWN);
  }
  std::free(ptr);
}

void* Mem_AllocAligned(int size, int alignment) {
  if (size == 0) {
    return nullptr;
  }
  if (mem_heap) {
    if (size < 0) {
      HeapFatal("kyHeap::AllocateAligned request for %li bytes aligned at %li failed", size, alignment);
    }
    return mem_heap->AllocateAligned(static_cast<size_t>(size), alignment);
  }
  // Without the heap object (static objects before start-up or after shutdown) the layout is the
  // same; only the counting and the reserve block are missing.
  if (!Mem_IsValidAlignment(alignment)) {
    HeapFatal("kyHeap::AllocateAligned: bad alignment %ld", alignment);
  }
  if (size < 0) {
    return nullptr;
  }
  void* block = std::malloc(AlignedSystemSize(static_cast<size_t>(size), alignment));
  return block ? Mem_LayOutAligned(block, alignment) : nullptr;
}

void* Mem_ClearedAllocAligned(int size, int alignment) {
  void* mem = Mem_AllocAligned(size, alignment);
  if (mem) {
    ClearBlock(mem, size);
  }
  return mem;
}

void Mem_FreeAligned(void* ptr) {
  if (!ptr) {
    return;
  }
  std::free(SystemBlockOf(ptr));
}

void Mem_GetStats(memoryStats_t& stats) { stats = Merge(&statShard_t::total); }

void Mem_GetFrameStats(memoryStats_t& allocs, memoryStats_t& frees) {
  allocs = Merge(&statShard_t::frameAllocs);
  frees = Merge(&statShard_t::frameFrees);
}

void Mem_ClearFrameStats() {
  for (statShard_t& shard : mem_shards) {
    shard.frameAllocs.Clear();
    shard.frameFrees.Clear();
  }
}

int kyHeap::GetAllocCount() const {
  uint32_t n = 0;
  for (const statShard_t& shard : mem_shards) {
    n += static_cast<uint32_t>(shard.heapAllocs.load(std::memory_order_relaxed));
  }
  return static_cast<int>(n);
}
