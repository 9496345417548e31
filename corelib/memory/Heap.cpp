// The Mem_ functions, their statistics and the heap object.
#include "corelib/memory/Heap.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "corelib/Lib.h"
#include "corelib/host/Common.h"
#include "corelib/simd/SIMD.h"
#include "corelib/sys/SpinLock.h"

namespace {

kyHeap* mem_heap = nullptr;

// One thread's share of a statistics record. Only its thread writes it, with plain loads and stores
// (atomic only so that readers on other threads may look at any time); readers merge the shares.
struct statShare_t {
  std::atomic<int32_t> num{0};
  std::atomic<int32_t> minSize{MEM_STATS_CLEARED_MIN};
  std::atomic<int32_t> maxSize{0};
  std::atomic<int32_t> totalSize{0};

  static void Bump(std::atomic<int32_t>& field, int32_t by) {
    field.store(static_cast<int32_t>(static_cast<uint32_t>(field.load(std::memory_order_relaxed)) +
                                     static_cast<uint32_t>(by)),
                std::memory_order_relaxed);
  }

  void Clear() {
    num.store(0, std::memory_order_relaxed);
    minSize.store(MEM_STATS_CLEARED_MIN, std::memory_order_relaxed);
    maxSize.store(0, std::memory_order_relaxed);
    totalSize.store(0, std::memory_order_relaxed);
  }

  // Counts one block of size s and widens the size range to take it in.
  void Add(int32_t s) {
    Bump(num, 1);
    if (static_cast<uint32_t>(s) < static_cast<uint32_t>(minSize.load(std::memory_order_relaxed))) {
      minSize.store(s, std::memory_order_relaxed);
    }
    if (static_cast<uint32_t>(s) > static_cast<uint32_t>(maxSize.load(std::memory_order_relaxed))) {
      maxSize.store(s, std::memory_order_relaxed);
    }
    if (s) {
      Bump(totalSize, s);
    }
  }

  void Remove(int32_t s) {
    Bump(num, -1);
    if (s) {
      Bump(totalSize, -s);
    }
  }

  // Merges this share into out: counts and totals add up, the size range widens.
  void MergeInto(memoryStats_t& out) const {
    out.num = static_cast<int32_t>(static_cast<uint32_t>(out.num) + static_cast<uint32_t>(num.load(std::memory_order_relaxed)));
    out.totalSize = static_cast<int32_t>(static_cast<uint32_t>(out.totalSize) +
                                         static_cast<uint32_t>(totalSize.load(std::memory_order_relaxed)));
    int32_t lo = minSize.load(std::memory_order_relaxed);
    int32_t hi = maxSize.load(std::memory_order_relaxed);
    if (static_cast<uint32_t>(lo) < static_cast<uint32_t>(out.minSize)) out.minSize = lo;
    if (static_cast<uint32_t>(hi) > static_cast<uint32_t>(out.maxSize)) out.maxSize = hi;
  }
};

// The shares of one thread, on cache lines of their own and listed for the readers. The frame
// records belong to the frame numbered frame; a thread that finds the frame number moved on clears
// them before counting, so clearing the frame statistics never writes another thread's shares.
struct alignas(64) threadStats_t {
  statShare_t total;  // its count goes negative on a thread that releases more blocks than it takes
  statShare_t frameAllocs;
  statShare_t frameFrees;
  std::atomic<uint32_t> frame{0};
  enum { UNLISTED, LISTED, ENDED } state = UNLISTED;  // read and written by the owning thread only
  threadStats_t* prev = nullptr;  // the list links are guarded by the lock
  threadStats_t* next = nullptr;
};

// Guards the list and the retired shares; taken by readers, by threads starting to count and by
// threads leaving. Constant-initialised, so counting works from the first static constructor on.
zuSpinLock mem_statsLock;
threadStats_t* mem_threadStats = nullptr;
// The shares of the threads that have ended, folded in, and the counting of threads past their end.
threadStats_t mem_retiredStats;
std::atomic<uint32_t> mem_frame{1};

// Each thread's own record lives in its thread-local storage, which lasts until the thread is gone,
// after the record has been unlisted.
thread_local threadStats_t mem_myStats;

// The caller holds the lock or owns s.
inline void CatchUpFrame(threadStats_t& s) {
  uint32_t frame = mem_frame.load(std::memory_order_relaxed);
  if (s.frame.load(std::memory_order_relaxed) != frame) {
    s.frameAllocs.Clear();
    s.frameFrees.Clear();
    s.frame.store(frame, std::memory_order_release);
  }
}

// Adds src's share into dst's; the caller holds the lock, and dst is the retired record.
void FoldShare(statShare_t& dst, const statShare_t& src) {
  memoryStats_t m = {dst.num.load(std::memory_order_relaxed), dst.minSize.load(std::memory_order_relaxed),
                     dst.maxSize.load(std::memory_order_relaxed), dst.totalSize.load(std::memory_order_relaxed)};
  src.MergeInto(m);
  dst.num.store(m.num, std::memory_order_relaxed);
  dst.minSize.store(m.minSize, std::memory_order_relaxed);
  dst.maxSize.store(m.maxSize, std::memory_order_relaxed);
  dst.totalSize.store(m.totalSize, std::memory_order_relaxed);
}

// At thread exit: the thread's shares are folded into the retired ones and its record is unlisted.
// Blocks the thread counts after that (from later thread-exit code) are counted under the lock.
struct statsRetirer_t {
  bool armed = false;
  ~statsRetirer_t() {
    threadStats_t& s = mem_myStats;
    if (s.state == threadStats_t::LISTED) {
      zuScopedSpinLock hold(mem_statsLock);
      FoldShare(mem_retiredStats.total, s.total);
      CatchUpFrame(mem_retiredStats);
      if (s.frame.load(std::memory_order_relaxed) == mem_retiredStats.frame.load(std::memory_order_relaxed)) {
        FoldShare(mem_retiredStats.frameAllocs, s.frameAllocs);
        FoldShare(mem_retiredStats.frameFrees, s.frameFrees);
      }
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

// The calling thread's record when it is not listed yet: lists it, or null once the thread has
// passed its end.
threadStats_t* ListMyStats() {
  threadStats_t& s = mem_myStats;
  if (s.state == threadStats_t::ENDED) {
    return nullptr;
  }
  mem_statsRetirer.armed = true;  // registers the fold at thread exit
  zuScopedSpinLock hold(mem_statsLock);
  s.next = mem_threadStats;
  if (s.next) {
    s.next->prev = &s;
  }
  mem_threadStats = &s;
  s.state = threadStats_t::LISTED;
  return &s;
}

// Applies one update to the calling thread's shares, or to the retired shares under the lock.
template <class Fn>
void Count(Fn update) {
  threadStats_t* s = &mem_myStats;
  if (s->state == threadStats_t::LISTED || (s = ListMyStats())) {
    CatchUpFrame(*s);
    update(*s);
    return;
  }
  zuScopedSpinLock hold(mem_statsLock);
  CatchUpFrame(mem_retiredStats);
  update(mem_retiredStats);
}

// Merges one record over every thread, ended ones included.
memoryStats_t Merge(statShare_t threadStats_t::*record, bool frameRecord) {
  memoryStats_t out = {0, MEM_STATS_CLEARED_MIN, 0, 0};
  zuScopedSpinLock hold(mem_statsLock);
  uint32_t frame = mem_frame.load(std::memory_order_relaxed);
  auto take = [&](const threadStats_t& s) {
    if (!frameRecord || s.frame.load(std::memory_order_acquire) == frame) {
      (s.*record).MergeInto(out);
    }
  };
  take(mem_retiredStats);
  for (const threadStats_t* s = mem_threadStats; s; s = s->next) {
    take(*s);
  }
  return out;
}

// The live count when the heap object was made: its own count starts from there.
int32_t mem_heapCountBase = 0;

// The system allocator here has no block-size query, so every block is recorded with size 0.
constexpr int32_t SYSTEM_BLOCK_SIZE_UNKNOWN = 0;

void UpdateStatsAlloc(int32_t size) {
  Count([size](threadStats_t& s) {
    s.frameAllocs.Add(size);
    s.total.Add(size);
  });
}

void UpdateStatsFree(int32_t size) {
  Count([size](threadStats_t& s) {
    s.frameFrees.Add(size);
    s.total.Remove(size);
  });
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
  mem_heapCountBase = Merge(&threadStats_t::total, false).num;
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

void Mem_GetStats(memoryStats_t& stats) { stats = Merge(&threadStats_t::total, false); }

void Mem_GetFrameStats(memoryStats_t& allocs, memoryStats_t& frees) {
  allocs = Merge(&threadStats_t::frameAllocs, true);
  frees = Merge(&threadStats_t::frameFrees, true);
}

// Starts a new frame: every thread clears its own frame records before it next counts.
void Mem_ClearFrameStats() { mem_frame.fetch_add(1, std::memory_order_release); }

int kyHeap::GetAllocCount() const {
  return static_cast<int>(static_cast<uint32_t>(Merge(&threadStats_t::total, false).num) -
                          static_cast<uint32_t>(mem_heapCountBase));
}

namespace {

// The thread slots in use, a bit each.
zuSpinLock mem_slotLock;
uint64_t mem_slotsTaken = 0;

// Gives the thread's slot back when the thread ends; code running after that uses slot 0, which
// needs no giving back.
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

}  // namespace

int Mem_TakeThreadSlot(int* slot) {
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
}
