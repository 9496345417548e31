// The Mem_ functions, their statistics and the heap object.
#include "corelib/memory/Heap.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "corelib/Lib.h"
#include "corelib/host/Common.h"
#include "corelib/simd/SIMD.h"
#include "corelib/sys/SpinLock.h"

#ifdef KY_TOOL_BUILD
#include <malloc.h>
#include <sys/sysinfo.h>
#endif

namespace {

kyHeap* mem_heap = nullptr;

// The system allocator here has no block-size query, so every block is counted with size 0: a
// record's maximum and total stay 0 and its minimum is 0 once it has counted a block. The counting
// therefore keeps only how many blocks each thread has taken and released, and the records are
// made up from those counts when they are read.
//
// One thread's counts, on cache lines of its own and listed for the readers. Only its thread writes
// allocs and frees, with plain loads and stores (atomic only so that readers on other threads may
// look at any time); the frame bases are the counts at the last clearing of the frame statistics and
// are written and read under the lock only, so clearing never writes what the thread writes.
struct alignas(64) threadStats_t {
  std::atomic<uint64_t> allocs{0};
  std::atomic<uint64_t> frees{0};
  uint64_t frameAllocsBase = 0;
  uint64_t frameFreesBase = 0;
  enum { UNLISTED, LISTED, ENDED } state = UNLISTED;  // read and written by the owning thread only
  threadStats_t* prev = nullptr;  // the list links are guarded by the lock
  threadStats_t* next = nullptr;
};

// Guards the list, the frame bases and the retired counts; taken by readers, by the frame clearing,
// by threads starting to count and by threads leaving. Constant-initialised, so counting works from
// the first static constructor on.
zuSpinLock mem_statsLock;
threadStats_t* mem_threadStats = nullptr;
// The counts of the threads that have ended, folded in, and the counting of threads past their end.
threadStats_t mem_retiredStats;

// Each thread's own record lives in its thread-local storage, which lasts until the thread is gone,
// after the record has been unlisted. Trivially destructible and constant-initialised, so reaching
// it is one thread-pointer-relative access with no guard.
thread_local threadStats_t mem_myStats;

inline void Bump(std::atomic<uint64_t>& count) {
  count.store(count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

// Adds src's counts and frame bases into dst's; the caller holds the lock, and dst is the retired record.
void Fold(threadStats_t& dst, const threadStats_t& src) {
  dst.allocs.store(dst.allocs.load(std::memory_order_relaxed) + src.allocs.load(std::memory_order_relaxed),
                   std::memory_order_relaxed);
  dst.frees.store(dst.frees.load(std::memory_order_relaxed) + src.frees.load(std::memory_order_relaxed),
                  std::memory_order_relaxed);
  dst.frameAllocsBase += src.frameAllocsBase;
  dst.frameFreesBase += src.frameFreesBase;
}

// At thread exit: the thread's counts are folded into the retired ones and its record is unlisted.
// Blocks the thread counts after that (from later thread-exit code) are counted under the lock.
struct statsRetirer_t {
  bool armed = false;
  ~statsRetirer_t() {
    threadStats_t& s = mem_myStats;
    if (s.state == threadStats_t::LISTED) {
      zuScopedSpinLock hold(mem_statsLock);
      Fold(mem_retiredStats, s);
      if (s.prev) {
        s.prev->next = s.next;
      } else {
        mem_threadStats = s.next;
      }
      if (s.next) {
        s.next->prev = s.prev;
      }
    }
    s.state = threadStats_t::ENDED;
  }
};
thread_local statsRetirer_t mem_statsRetirer;

// The first count of a thread lists its record; a thread past its end counts in the retired record.
template <std::atomic<uint64_t> threadStats_t::*count>
__attribute__((noinline, cold)) void CountUnlisted() {
  threadStats_t& s = mem_myStats;
  if (s.state == threadStats_t::ENDED) {
    zuScopedSpinLock hold(mem_statsLock);
    Bump(mem_retiredStats.*count);
    return;
  }
  mem_statsRetirer.armed = true;  // registers the fold at thread exit
  zuScopedSpinLock hold(mem_statsLock);
  s.next = mem_threadStats;
  if (s.next) {
    s.next->prev = &s;
  }
  mem_threadStats = &s;
  s.state = threadStats_t::LISTED;
  Bump(s.*count);
}

// True when the calling thread counts on its own record, with a load, an add and a store.
inline bool CountsOnItsOwn() { return __builtin_expect(mem_myStats.state == threadStats_t::LISTED, 1); }

// The counts over every thread, ended ones included, and over the current frame.
struct countSums_t {
  uint64_t allocs = 0, frees = 0, frameAllocs = 0, frameFrees = 0;
};

[[maybe_unused]] countSums_t SumCounts() {
  countSums_t sum;
  auto take = [&sum](const threadStats_t& s) {
    uint64_t a = s.allocs.load(std::memory_order_relaxed);
    uint64_t f = s.frees.load(std::memory_order_relaxed);
    sum.allocs += a;
    sum.frees += f;
    sum.frameAllocs += a - s.frameAllocsBase;
    sum.frameFrees += f - s.frameFreesBase;
  };
  zuScopedSpinLock hold(mem_statsLock);
  take(mem_retiredStats);
  for (const threadStats_t* s = mem_threadStats; s; s = s->next) {
    take(*s);
  }
  return sum;
}

// The record of num blocks counted (or, for the total, num live) with size 0; cleared when none
// was ever counted in it.
memoryStats_t RecordOf(uint64_t num, bool counted) {
  return {static_cast<int32_t>(static_cast<uint32_t>(num)), counted ? 0 : MEM_STATS_CLEARED_MIN, 0, 0};
}

[[maybe_unused]] memoryStats_t TotalRecord(const countSums_t& sum) { return RecordOf(sum.allocs - sum.frees, sum.allocs != 0); }

// The live count when the heap object was made: its own count starts from there.
int32_t mem_heapCountBase = 0;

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

#ifdef KY_TOOL_BUILD
// The plug-ins print the machine's memory state before an out-of-memory error, so a designer's
// report shows whether the machine or the request was at fault.
void PrintMemoryReport() {
  struct sysinfo info;
  if (!kyLib::common || sysinfo(&info) != 0) {
    return;
  }
  const int64_t total = static_cast<int64_t>(info.totalram) * info.mem_unit;
  const int64_t available = static_cast<int64_t>(info.freeram + info.bufferram) * info.mem_unit;
  const int load = total > 0 ? static_cast<int>((total - available) * 100 / total) : 0;
  kyLib::common->Printf("\nTotal Physical Memory: %" PRId64 " bytes\nAvailable Physical Memory: %" PRId64
                        " bytes\nMemory Utilization: %d %%\n\n",
                        total, available, load);
}
#else
void PrintMemoryReport() {}
#endif

[[noreturn]] __attribute__((noinline, cold)) void AllocFailed(int size) {
  PrintMemoryReport();
  HeapFatal("Mem_Alloc request for %li bytes failed", static_cast<long>(size));
}

#ifdef KY_TOOL_BUILD
// The plug-ins record each block with the system allocator's usable size. They run on the host's
// one thread and must leave no thread-local destructor behind (the loader would keep an unloaded
// plug-in mapped until the thread ends), so they count in one record under the lock instead of in
// per-thread records.
struct sizedRecord_t {
  uint64_t num = 0;
  uint64_t total = 0;
  int64_t minSize = MEM_STATS_CLEARED_MIN;
  int64_t maxSize = 0;
  void Add(int64_t size) {
    num++;
    total += static_cast<uint64_t>(size);
    minSize = size < minSize ? size : minSize;
    maxSize = size > maxSize ? size : maxSize;
  }
  memoryStats_t Record(uint64_t count, uint64_t bytes) const {
    return {static_cast<int32_t>(static_cast<uint32_t>(count)), static_cast<int32_t>(minSize),
            static_cast<int32_t>(maxSize), static_cast<int32_t>(static_cast<uint32_t>(bytes))};
  }
};
// Every block counted, every release, and this frame's of each.
sizedRecord_t mem_sizedAllocs, mem_sizedFrees, mem_frameAllocs, mem_frameFrees;

void CountSized(void* mem, bool release) {
  const int64_t size = static_cast<int64_t>(malloc_usable_size(mem));
  zuScopedSpinLock hold(mem_statsLock);
  (release ? mem_sizedFrees : mem_sizedAllocs).Add(size);
  (release ? mem_frameFrees : mem_frameAllocs).Add(size);
}

memoryStats_t LiveRecord() {
  zuScopedSpinLock hold(mem_statsLock);
  memoryStats_t live = mem_sizedAllocs.Record(mem_sizedAllocs.num - mem_sizedFrees.num,
                                              mem_sizedAllocs.total - mem_sizedFrees.total);
  if (mem_sizedAllocs.num == 0) live.minSize = MEM_STATS_CLEARED_MIN;
  return live;
}
#endif

// Every allocation but a counted one of a positive size by a listed thread: size 0, a negative
// size, no heap object, a thread not yet listed or past its end.
[[maybe_unused]] __attribute__((noinline, cold)) void* AllocRare(int size) {
  if (size == 0) {
    return nullptr;
  }
  if (!mem_heap) {
    return size > 0 ? std::malloc(static_cast<size_t>(size)) : nullptr;
  }
  if (CountsOnItsOwn()) {
    Bump(mem_myStats.allocs);
  } else {
    CountUnlisted<&threadStats_t::allocs>();
  }
  void* mem = size > 0 ? std::malloc(static_cast<size_t>(size)) : nullptr;
  if (!mem) {
    AllocFailed(size);
  }
  return mem;
}

// Counted before the system call, so that nothing but the failure check follows the call; sizes
// 1 to INT32_MAX are one unsigned compare.
inline void* AllocCounted(int size) {
#ifdef KY_TOOL_BUILD
  if (size == 0) {
    return nullptr;
  }
  void* mem = size > 0 ? std::malloc(static_cast<size_t>(size)) : nullptr;
  if (!mem_heap) {
    return mem;
  }
  if (!mem) {
    AllocFailed(size);
  }
  CountSized(mem, false);
  return mem;
#else
  if (__builtin_expect(static_cast<uint32_t>(size) - 1u >= static_cast<uint32_t>(INT32_MAX), 0) || !mem_heap ||
      !CountsOnItsOwn()) {
    return AllocRare(size);
  }
  Bump(mem_myStats.allocs);
  void* mem = std::malloc(static_cast<size_t>(size));
  if (__builtin_expect(!mem, 0)) {
    AllocFailed(size);
  }
  return mem;
#endif
}

// A counted release by a thread not yet listed or past its end.
[[maybe_unused]] __attribute__((noinline, cold)) void FreeCountedRare(void* ptr) {
  CountUnlisted<&threadStats_t::frees>();
  std::free(ptr);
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
#ifdef KY_TOOL_BUILD
  mem_heapCountBase = LiveRecord().num;
#else
  mem_heapCountBase = TotalRecord(SumCounts()).num;
#endif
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
    PrintMemoryReport();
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
      PrintMemoryReport();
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
  if (mem_heap) {
    return;
  }
  mem_heap = new kyHeap;
  Mem_ClearFrameStats();
}

#ifdef KY_TOOL_BUILD
namespace {

// A plug-in's heap object lives as long as the plug-in is loaded: made before every other static
// object of it, so that each of their blocks is counted from the first, and gone at its unload.
struct pluginHeap_t {
  pluginHeap_t() { Mem_Init(); }
  ~pluginHeap_t() { Mem_DeleteHeap(); }
};
__attribute__((init_priority(101))) pluginHeap_t mem_pluginHeap;

}  // namespace
#endif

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
#ifdef KY_TOOL_BUILD
  if (mem_heap) {
    CountSized(ptr, true);
  }
  std::free(ptr);
#else
  if (mem_heap) {
    if (!CountsOnItsOwn()) {
      FreeCountedRare(ptr);
      return;
    }
    Bump(mem_myStats.frees);
  }
  std::free(ptr);
#endif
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

void Mem_GetStats(memoryStats_t& stats) {
#ifdef KY_TOOL_BUILD
  stats = LiveRecord();
#else
  stats = TotalRecord(SumCounts());
#endif
}

void Mem_GetFrameStats(memoryStats_t& allocs, memoryStats_t& frees) {
#ifdef KY_TOOL_BUILD
  {
    zuScopedSpinLock hold(mem_statsLock);
    allocs = mem_frameAllocs.Record(mem_frameAllocs.num, mem_frameAllocs.total);
    frees = mem_frameFrees.Record(mem_frameFrees.num, mem_frameFrees.total);
  }
#else
  countSums_t sum = SumCounts();
  allocs = RecordOf(sum.frameAllocs, sum.frameAllocs != 0);
  frees = RecordOf(sum.frameFrees, sum.frameFrees != 0);
#endif
}

// Starts a new frame: every record's frame counts start from its counts now.
void Mem_ClearFrameStats() {
#ifdef KY_TOOL_BUILD
  {
    zuScopedSpinLock hold(mem_statsLock);
    mem_frameAllocs = sizedRecord_t{};
    mem_frameFrees = sizedRecord_t{};
  }
#else
  auto rebase = [](threadStats_t& s) {
    s.frameAllocsBase = s.allocs.load(std::memory_order_relaxed);
    s.frameFreesBase = s.frees.load(std::memory_order_relaxed);
  };
  zuScopedSpinLock hold(mem_statsLock);
  rebase(mem_retiredStats);
  for (threadStats_t* s = mem_threadStats; s; s = s->next) {
    rebase(*s);
  }
#endif
}

int kyHeap::GetAllocCount() const {
#ifdef KY_TOOL_BUILD
  return LiveRecord().num - mem_heapCountBase;
#else
  return static_cast<int>(static_cast<uint32_t>(TotalRecord(SumCounts()).num) -
                          static_cast<uint32_t>(mem_heapCountBase));
#endif
}

namespace {

#ifndef KY_TOOL_BUILD
// The thread slots in use, a bit each.
zuSpinLock mem_slotLock;
uint64_t mem_slotsTaken = 0;

// Gives the thread's slot back when the thread ends; code running after that uses slot 0, which
// needs no giving back. Not in a plug-in, which takes no slot.
struct slotReturner_t {
  int* slot = nullptr;
  int taken = -1;
  ~slotReturner_t() {
    if (taken >= 0) {
      zuScopedSpinLock hold(mem_slotLock);
      mem_slotsTaken &= ~(uint64_t(1) << taken);
    }
    if (slot) {
      *slot = 0;
    }
  }
};
thread_local slotReturner_t mem_slotReturner;
#endif

}  // namespace

int Mem_TakeThreadSlot(int* slot) {
#ifdef KY_TOOL_BUILD
  // A plug-in runs on its host's thread alone, so it needs no slot but 0; and the clean-up at a
  // thread's end that a slot registers would keep the plug-in mapped after the host unloads it.
  *slot = 0;
  return 0;
#else
  int taken = -1;
  {
    zuScopedSpinLock hold(mem_slotLock);
    if (~mem_slotsTaken != 0) {
      taken = __builtin_ctzll(~mem_slotsTaken);
      mem_slotsTaken |= uint64_t(1) << taken;
    }
  }
  mem_slotReturner.slot = slot;
  mem_slotReturner.taken = taken;
  *slot = taken < 0 ? 0 : taken;
  return *slot;
#endif
}
