// The engine's explicit allocations (Mem_ functions) and their statistics, over the system allocator.
#pragma once

#include <cstddef>
#include <cstdint>

// Allocation statistics; sizes compare as unsigned numbers.
struct memoryStats_t {
  int32_t num;
  int32_t minSize;
  int32_t maxSize;
  int32_t totalSize;
};
static_assert(sizeof(memoryStats_t) == 16, "memoryStats_t is four 32-bit values");

// The smallest size of a cleared record: seven hexadecimal F digits.
constexpr int32_t MEM_STATS_CLEARED_MIN = 0x0FFFFFFF;

// Creates the heap object; from then on the plain allocations are counted.
void Mem_Init();
// Kept for the common shutdown; does nothing.
void Mem_Shutdown();
// Clears the heap pointer, then destroys the heap object; allocations are uncounted again.
void Mem_DeleteHeap();

// Null for size 0 (uncounted). With the heap object a failure is a fatal error; without it, null.
void* Mem_Alloc(int size);
void* Mem_ClearedAlloc(int size);
// A copy of a zero-terminated string in a block of length + 1 bytes; release with Mem_Free. Null gives null.
char* Mem_CopyString(const char* in);
// Releases a block of Mem_Alloc, Mem_ClearedAlloc or Mem_CopyString; null is ignored.
void Mem_Free(void* ptr);

// The calling thread's slot: the lowest slot free when the thread first asks (0 for the first
// thread), given back when the thread ends, so the threads alive at one time hold different slots;
// code that runs after the thread's end gets slot 0. The allocators' arenas are chosen by it.
int Mem_TakeThreadSlot(int* slot);
inline int Mem_ThreadSlot() {
  static thread_local int slot = -1;
  return slot >= 0 ? slot : Mem_TakeThreadSlot(&slot);
}

// Alignment 0, 4, 8, 16, 32, 64 or 128; any other is a fatal error. Null for size 0. Not counted.
// The block layout is the same whether or not the heap object exists, so a block may be released
// in a different heap state than the one it was allocated in.
void* Mem_AllocAligned(int size, int alignment);
void* Mem_ClearedAllocAligned(int size, int alignment);
// Releases a block of Mem_AllocAligned or Mem_ClearedAllocAligned; null is ignored.
void Mem_FreeAligned(void* ptr);

void Mem_GetStats(memoryStats_t& stats);
void Mem_GetFrameStats(memoryStats_t& allocs, memoryStats_t& frees);
void Mem_ClearFrameStats();

// True while the heap object exists.
bool Mem_HeapExists();

// The heap object: counting, the aligned layout, a reserve block given back when memory runs out,
// and a page store of which only the first small page is ever taken.
class kyHeap {
public:
  static constexpr int PAGE_SIZE = 65512;
  static constexpr int SMALL_HEADER_SIZE = 2;
  static constexpr int MAX_SMALL_CLASS = 32;

  // Page record at the start of each page's system block.
  struct page_t {
    void* data;
    int32_t dataSize;
    page_t* next;
    page_t* prev;
    int32_t largestFree;
    void* firstFree;
  };
  // Room in a page's system block before its data, with the data rounded down to 8 bytes.
  static constexpr size_t PAGE_OVERHEAD = sizeof(page_t) + 7;
  // Bytes before an aligned result that hold the system block's address.
  static constexpr size_t ALIGN_WORD_SIZE = sizeof(void*);

  kyHeap();
  ~kyHeap();
  kyHeap(const kyHeap&) = delete;
  kyHeap& operator=(const kyHeap&) = delete;

  // Fatal error on a bad alignment; one retry after giving back the reserve block, then a fatal error.
  void* AllocateAligned(size_t size, int alignment);
  // A page with dataSize bytes of data; fatal error when none can be had.
  page_t* AllocatePage(int dataSize);
  void FreePage(page_t* page);
  // Prints every page through the common interface.
  void Dump();

  int GetPagesInUse() const { return pagesInUse; }
  int GetPageRequests() const { return pageRequests; }
  int GetOSAllocs() const { return osAllocs; }
  bool HasDefragBlock() const { return defragBlock != nullptr; }

  // Blocks counted by Mem_Alloc and its companions and not yet released.
  int GetAllocCount() const;

private:
  void FreeDefragBlock(long requested, bool pageRequest);
  void TakeDefragBlock();

  void* smallFirstFree[MAX_SMALL_CLASS + 1] = {};
  page_t* smallCurPage = nullptr;
  size_t smallCurPageOffset = SMALL_HEADER_SIZE * 3;
  page_t* smallFirstUsedPage = nullptr;
  page_t* mediumFirstFreePage = nullptr;
  page_t* mediumLastFreePage = nullptr;
  page_t* mediumFirstUsedPage = nullptr;
  page_t* largeFirstUsedPage = nullptr;
  page_t* swapPage = nullptr;
  int32_t pagesInUse = 0;
  int32_t pageSize = PAGE_SIZE;
  int32_t pageRequests = 0;
  int32_t osAllocs = 0;
  void* defragBlock = nullptr;
};

// Lays an aligned block out in a system block of size + alignment + ALIGN_WORD_SIZE bytes: returns
// the aligned address at least ALIGN_WORD_SIZE bytes in, with the system block's address stored just
// before it. Alignment 0 gives the system block + ALIGN_WORD_SIZE.
void* Mem_LayOutAligned(void* systemBlock, int alignment);
// True for 0, 4, 8, 16, 32, 64 and 128.
bool Mem_IsValidAlignment(int alignment);
