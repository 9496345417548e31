// Variable-size arrays carved from large base blocks, best fit through a size-ordered free tree.
#pragma once

#include <climits>
#include <cstdint>
#include <cstring>

#include "corelib/Lib.h"
#include "corelib/memory/BTree.h"
#include "corelib/memory/Heap.h"
#include "corelib/sys/SysLock.h"

// The header in front of every block; the caller's memory starts right after it.
template <class type>
class kyDynamicBlock {
public:
  type* GetMemory() const {
    return reinterpret_cast<type*>(reinterpret_cast<unsigned char*>(const_cast<kyDynamicBlock*>(this)) + sizeof(kyDynamicBlock));
  }
  // Bytes after the header.
  int GetSize() const { return size < 0 ? -size : size; }
  void SetSize(int s, bool isBaseBlock) { size = isBaseBlock ? -s : s; }
  // True for the first block of a base block, the one at the base block's address.
  bool IsBaseBlock() const { return size < 0; }
  bool IsFree() const { return node != nullptr; }

  int32_t size;  // negated for the first block of a base block
  kyDynamicBlock* prev;
  kyDynamicBlock* next;
  kyBTreeNode<kyDynamicBlock, int>* node;  // the free-tree leaf while free; null while handed out
};

// Arrays of type from base blocks of baseBlockSize bytes; a free remainder below minBlockSize bytes stays
// with its block. Alloc, Resize and Free take the allocator's lock; the Internal operations, Init, Shutdown
// and the purge do not (their caller holds the lock or uses the allocator from one thread).
template <class type, int baseBlockSize, int minBlockSize>
class kyDynamicBlockAlloc {
public:
  typedef kyDynamicBlock<type> block_t;
  // Bytes of every block header; every block size and base block is a multiple of 16.
  static constexpr int HEADER_SIZE = static_cast<int>(sizeof(block_t));
  static_assert(HEADER_SIZE % 16 == 0, "block headers keep the arrays 16-byte aligned");
  // The largest block in bytes; larger requests fail instead of wrapping.
  static constexpr int64_t MAX_BLOCK_BYTES = INT32_MAX - HEADER_SIZE;

  kyDynamicBlockAlloc() = default;
  ~kyDynamicBlockAlloc() { Shutdown(); }
  kyDynamicBlockAlloc(const kyDynamicBlockAlloc&) = delete;
  kyDynamicBlockAlloc& operator=(const kyDynamicBlockAlloc&) = delete;

  void Init() { freeTree.Init(); }
  // Releases every base block, blocks in use included; Init is needed again afterwards.
  void Shutdown();

  // n elements, or null for n <= 0 or a request past the largest block.
  type* Alloc(int n);
  // Null for a null pointer; contents are kept up to the smaller size. Null p allocates, n 0 releases
  // (returning null). A failed resize returns null and leaves the old block in use and unchanged.
  type* Resize(type* p, int n);
  void Free(type* p);

  block_t* AllocInternal(int n);
  block_t* ResizeInternal(block_t* block, int n);
  void FreeInternal(block_t* block);

  // Gives every wholly free base block back to the heap.
  void ReleaseEmptyBaseBlocks();
  int CountEmptyBaseBlocks() const;

  int GetNumBaseBlocks() const { return numBaseBlocks; }
  int GetBaseBlockMemory() const { return baseBlockMemory; }
  int GetNumUsedBlocks() const { return numUsedBlocks; }
  int GetUsedBlockMemory() const { return usedBlockMemory; }
  int GetNumFreeBlocks() const { return numFreeBlocks; }
  int GetFreeBlockMemory() const { return freeBlockMemory; }
  int GetNumAllocs() const { return numAllocs; }
  int GetNumResizes() const { return numResizes; }
  int GetNumFrees() const { return numFrees; }

  // For reports and consistency checks: the block list and the free tree.
  const block_t* GetFirstBlock() const { return firstBlock; }
  const kyBTree<block_t, int, 4>& GetFreeTree() const { return freeTree; }

private:
  // The steps of Alloc and Free; the caller holds the lock.
  type* AllocLocked(int n);
  void FreeLocked(type* p);
  static block_t* BlockOf(type* p) { return reinterpret_cast<block_t*>(reinterpret_cast<unsigned char*>(p) - HEADER_SIZE); }
  // n elements in bytes rounded up to 16, or -1 when that is negative or past MAX_BLOCK_BYTES.
  static int64_t ByteSize(int n) {
    if (n < 0) {
      return -1;
    }
    int64_t bytes = (static_cast<int64_t>(n) * static_cast<int64_t>(sizeof(type)) + 15) & ~int64_t(15);
    return bytes > MAX_BLOCK_BYTES ? -1 : bytes;
  }
  static bool IsEmptyBaseBlock(const block_t* block) {
    return block->IsBaseBlock() && block->IsFree() && (!block->next || block->next->IsBaseBlock());
  }
  void UnfileFree(block_t* block) {
    freeTree.Remove(block->node);
    block->node = nullptr;
    numFreeBlocks--;
    freeBlockMemory -= block->GetSize();
  }
  // Joins next (which directly follows block in the same base block) into block.
  void Absorb(block_t* block, block_t* next) {
    block->SetSize(block->GetSize() + HEADER_SIZE + next->GetSize(), block->IsBaseBlock());
    block->next = next->next;
    if (next->next) {
      next->next->prev = block;
    } else {
      lastBlock = block;
    }
  }

  block_t* firstBlock = nullptr;
  block_t* lastBlock = nullptr;
  kyBTree<block_t, int, 4> freeTree;
  zuSysMutex mutex;

  int numBaseBlocks = 0;
  int baseBlockMemory = 0;
  int numUsedBlocks = 0;
  int usedBlockMemory = 0;
  int numFreeBlocks = 0;
  int freeBlockMemory = 0;
  int numAllocs = 0;
  int numResizes = 0;
  int numFrees = 0;
};

template <class type, int B, int M>
void kyDynamicBlockAlloc<type, B, M>::Shutdown() {
  // Every block lies inside the base block that starts with a negative size; freeing the base blocks
  // releases everything at once.
  block_t* block = firstBlock;
  while (block) {
    block_t* next = block->next;
    while (next && !next->IsBaseBlock()) {
      next = next->next;
    }
    Mem_FreeAligned(block);
    block = next;
  }
  freeTree.Shutdown();
  firstBlock = lastBlock = nullptr;
  numBaseBlocks = baseBlockMemory = 0;
  numUsedBlocks = usedBlockMemory = 0;
  numFreeBlocks = freeBlockMemory = 0;
  numAllocs = numResizes = numFrees = 0;
}

template <class type, int B, int M>
type* kyDynamicBlockAlloc<type, B, M>::Alloc(int n) {
  zuScopedLock lock(mutex);
  return AllocLocked(n);
}

template <class type, int B, int M>
type* kyDynamicBlockAlloc<type, B, M>::AllocLocked(int n) {
  numAllocs++;
  if (n == 0) {
    return nullptr;
  }
  block_t* block = AllocInternal(n);
  if (!block || !(block = ResizeInternal(block, n))) {
    return nullptr;
  }
  numUsedBlocks++;
  usedBlockMemory += block->GetSize();
  return block->GetMemory();
}

template <class type, int B, int M>
type* kyDynamicBlockAlloc<type, B, M>::Resize(type* p, int n) {
  zuScopedLock lock(mutex);
  numResizes++;
  if (!p) {
    return AllocLocked(n);
  }
  if (n == 0) {
    FreeLocked(p);
    return nullptr;
  }
  block_t* block = BlockOf(p);
  KY_ASSERT_ALWAYS(!block->IsFree());  // resizing a released block would corrupt the free tree
  int oldSize = block->GetSize();
  block = ResizeInternal(block, n);
  if (!block) {
    return nullptr;
  }
  usedBlockMemory += block->GetSize() - oldSize;
  return block->GetMemory();
}

template <class type, int B, int M>
void kyDynamicBlockAlloc<type, B, M>::Free(type* p) {
  zuScopedLock lock(mutex);
  FreeLocked(p);
}

template <class type, int B, int M>
void kyDynamicBlockAlloc<type, B, M>::FreeLocked(type* p) {
  numFrees++;
  if (!p) {
    return;
  }
  block_t* block = BlockOf(p);
  KY_ASSERT_ALWAYS(!block->IsFree());  // released twice: would corrupt the free tree
  numUsedBlocks--;
  usedBlockMemory -= block->GetSize();
  FreeInternal(block);
}

template <class type, int B, int M>
kyDynamicBlock<type>* kyDynamicBlockAlloc<type, B, M>::AllocInternal(int n) {
  int64_t bytes = ByteSize(n);
  if (bytes < 0) {
    return nullptr;
  }
  if (auto* node = freeTree.FindSmallestLargerEqual(static_cast<int>(bytes))) {
    block_t* block = node->object;
    UnfileFree(block);
    return block;
  }
  // A request too large for a base block gets a base block of its own.
  int64_t take = bytes + HEADER_SIZE < B ? B : bytes + HEADER_SIZE;
  block_t* block = static_cast<block_t*>(Mem_AllocAligned(static_cast<int>(take), 16));
  if (!block) {
    return nullptr;
  }
  block->SetSize(static_cast<int>(take - HEADER_SIZE), true);
  block->prev = lastBlock;
  block->next = nullptr;
  block->node = nullptr;
  if (lastBlock) {
    lastBlock->next = block;
  } else {
    firstBlock = block;
  }
  lastBlock = block;
  numBaseBlocks++;
  baseBlockMemory += static_cast<int>(take);
  return block;
}

template <class type, int B, int M>
kyDynamicBlock<type>* kyDynamicBlockAlloc<type, B, M>::ResizeInternal(block_t* block, int n) {
  int64_t bytes = ByteSize(n);
  if (bytes < 0) {
    return nullptr;
  }
  if (bytes > block->GetSize()) {
    block_t* next = block->next;
    if (next && !next->IsBaseBlock() && next->IsFree() &&
        bytes <= static_cast<int64_t>(block->GetSize()) + HEADER_SIZE + next->GetSize()) {
      UnfileFree(next);
      Absorb(block, next);
    } else {
      block_t* moved = AllocInternal(n);
      if (!moved) {
        return nullptr;
      }
      std::memcpy(moved->GetMemory(), block->GetMemory(), static_cast<size_t>(block->GetSize()));
      FreeInternal(block);
      block = moved;
    }
  }
  int64_t rest = static_cast<int64_t>(block->GetSize()) - bytes - HEADER_SIZE;
  if (rest >= M) {
    block_t* cut = reinterpret_cast<block_t*>(reinterpret_cast<unsigned char*>(block) + HEADER_SIZE + bytes);
    cut->SetSize(static_cast<int>(rest), false);
    cut->prev = block;
    cut->next = block->next;
    cut->node = nullptr;
    if (block->next) {
      block->next->prev = cut;
    } else {
      lastBlock = cut;
    }
    block->next = cut;
    block->SetSize(static_cast<int>(bytes), block->IsBaseBlock());
    FreeInternal(cut);
  }
  return block;
}

template <class type, int B, int M>
void kyDynamicBlockAlloc<type, B, M>::FreeInternal(block_t* block) {
  block_t* next = block->next;
  if (next && !next->IsBaseBlock() && next->IsFree()) {
    UnfileFree(next);
    Absorb(block, next);
  }
  block_t* prev = block->prev;
  if (!block->IsBaseBlock() && prev && prev->IsFree()) {
    UnfileFree(prev);
    Absorb(prev, block);
    block = prev;
  }
  block->node = freeTree.Add(block, block->GetSize());
  numFreeBlocks++;
  freeBlockMemory += block->GetSize();
}

template <class type, int B, int M>
void kyDynamicBlockAlloc<type, B, M>::ReleaseEmptyBaseBlocks() {
  block_t* block = firstBlock;
  while (block) {
    block_t* next = block->next;
    if (IsEmptyBaseBlock(block)) {
      UnfileFree(block);
      if (block->prev) {
        block->prev->next = next;
      } else {
        firstBlock = next;
      }
      if (next) {
        next->prev = block->prev;
      } else {
        lastBlock = block->prev;
      }
      numBaseBlocks--;
      baseBlockMemory -= block->GetSize() + HEADER_SIZE;
      Mem_FreeAligned(block);
    }
    block = next;
  }
}

template <class type, int B, int M>
int kyDynamicBlockAlloc<type, B, M>::CountEmptyBaseBlocks() const {
  int count = 0;
  for (const block_t* block = firstBlock; block; block = block->next) {
    if (IsEmptyBaseBlock(block)) {
      count++;
    }
  }
  return count;
}
