// kyStrAllocator: the shared, locked allocator of every kyStr's heap text in a module; modules hand
// it to each other so strings may be freed by either side.
#pragma once

#include <cstddef>

#include "corelib/SysLock.h"

class kyStrAllocator {
public:
  static constexpr int BASE_BLOCK_SIZE = 1 << 18;
  static constexpr int MIN_BLOCK_SIZE = 128;

  kyStrAllocator();
  ~kyStrAllocator();
  kyStrAllocator(const kyStrAllocator&) = delete;
  kyStrAllocator& operator=(const kyStrAllocator&) = delete;

  void Init();
  // Frees every block; strings still pointing into it must not be used afterwards.
  void Shutdown();
  // A block of exactly bytes bytes (bytes > 0). Locked.
  char* Alloc(int bytes);
  // Null is ignored. Locked.
  void Free(char* block);
  // Returns every entirely free base block to the heap. Not locked: only while no other thread allocates.
  void FreeEmptyBaseBlocks();

  // Report figures; not locked.
  int GetBaseBlockMemory() const;
  int GetFreeMemory() const;
  int GetNumFreeBlocks() const;
  int GetNumEmptyBaseBlocks() const;
  // Blocks handed out and not yet freed.
  int GetNumUsedBlocks() const;

private:
  struct Impl;
  Impl* impl;
  zuSysMutex lock;
};
