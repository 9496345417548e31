// Variable-size arrays carved from large base blocks, best fit through size-class lists for small free
// blocks and a size-ordered free tree for the rest, in one arena for each thread slot.
#pragma once

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>

#include "corelib/Lib.h"
#include "corelib/memory/BlockAlloc.h"
#include "corelib/memory/BTree.h"
#include "corelib/memory/Heap.h"
#include "corelib/sys/SpinLock.h"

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

  int32_t size;   // negated for the first block of a base block
  int32_t arena;  // the arena whose base block holds the block
  kyDynamicBlock* prev;
  kyDynamicBlock* next;
  // While free: the block's free-tree leaf, or the owner's front mark for a block filed in a size
  // class list. Null while handed out.
  kyBTreeNode<kyDynamicBlock, int>* node;
};

template <class type, int baseBlockSize, int minBlockSize, bool sizeFront>
class kyDynamicBlockAlloc;

// One arena of a kyDynamicBlockAlloc: its own base blocks, free blocks, lock and counters, a stretch
// of the owner's block list. Every operation but the owner's start-up and purge runs under the arena's
// lock (or in a user that takes no lock at all); an arena touches the blocks of another only at the
// boundary of its stretch, through links that only the arena before the boundary writes.
//
// Every request gets the smallest free block of the arena that fits, the one freed last among blocks
// of that size. Free blocks of 16 to FRONT_MAX_BYTES bytes are filed in the size front: one list per
// 16-byte size class, most recently freed first, linked through the free blocks' own memory, and a
// bitmap of the classes that hold blocks, so the best fit is found with two bit scans. Other free
// blocks (larger ones, and the empty blocks that only the Internal operations make) are filed in the
// free tree. Without sizeFront every free block goes to the tree; both forms hand out the same blocks.
template <class type, int baseBlockSize, int minBlockSize, bool sizeFront = true>
class kyDynamicBlockArena {
public:
  typedef kyDynamicBlock<type> block_t;
  typedef kyBTreeNode<block_t, int> node_t;
  // Bytes of every block header; every block size and base block is a multiple of 16.
  static constexpr int HEADER_SIZE = static_cast<int>(sizeof(block_t));
  static_assert(HEADER_SIZE % 16 == 0, "block headers keep the arrays 16-byte aligned");
  static_assert(baseBlockSize % 16 == 0, "base blocks keep every block size a multiple of 16");
  // The largest block in bytes; larger requests fail instead of wrapping.
  static constexpr int64_t MAX_BLOCK_BYTES = INT32_MAX - HEADER_SIZE;
  // The largest free block filed in the size front (-1 without the front): below 16 KB, and below the
  // base block size, so that small allocators keep small class tables.
  static constexpr int FRONT_MAX_BYTES =
      !sizeFront ? -1 : ((baseBlockSize < 16384 ? baseBlockSize : 16384) - 16) & ~15;
  static constexpr int FRONT_CLASSES = FRONT_MAX_BYTES / 16 + 1;
  static constexpr int FRONT_WORDS = (FRONT_CLASSES + 63) / 64;
  static_assert(FRONT_WORDS <= 64, "one summary word covers the class bitmap");

  kyDynamicBlockArena() = default;
  kyDynamicBlockArena(const kyDynamicBlockArena&) = delete;
  kyDynamicBlockArena& operator=(const kyDynamicBlockArena&) = delete;

  // The public operations' steps; the caller holds the lock. An arena without blocks links its first
  // base block into the owner's list, which needs every arena's lock (the owner takes them).
  __attribute__((noinline)) type* AllocLocked(int n);
  type* ResizeLocked(type* p, int n);
  __attribute__((always_inline)) void FreeLocked(type* p);
  __attribute__((noinline)) void FreeLockedOutOfLine(type* p) { FreeLocked(p); }
  // The commonest requests, done in the same way as AllocLocked without its general searches: the
  // head of a front class, or a cut off the tree's first leaf whose rest keeps the leaf. Null, with
  // nothing changed, when AllocLocked must run instead.
  __attribute__((always_inline)) type* AllocFast(int n);
  // The commonest releases, done in the same way as FreeLocked: a block that merges with nothing, or
  // only with the free block after it that holds the tree's last leaf. False, with nothing changed,
  // when FreeLocked must run instead.
  __attribute__((always_inline)) bool FreeFast(type* p);
  // Alloc and Free of an arena that has blocks: its lock, the quick forms, else the general ones.
  type* AllocUnderLock(int n);
  void FreeUnderLock(type* p);

  block_t* AllocInternal(int n);
  block_t* ResizeInternal(block_t* block, int n);
  void FreeInternal(block_t* block);

  bool HasBlocks() const { return lastBlock != nullptr; }
  int GetNumBaseBlocks() const { return numBaseBlocks; }
  int GetBaseBlockMemory() const { return baseBlockMemory; }
  int GetNumUsedBlocks() const { return numUsedBlocks; }
  int GetUsedBlockMemory() const { return usedBlockMemory; }
  int GetNumFreeBlocks() const { return numFreeBlocks; }
  int GetFreeBlockMemory() const { return freeBlockMemory; }
  int GetNumAllocs() const { return numAllocs; }
  int GetNumResizes() const { return numResizes; }
  int GetNumFrees() const { return numFrees; }

  // For reports and consistency checks: the arena's stretch of the block list, the free tree, and the
  // size front's lists (the entry of the block freed last in a class of 16-byte sizes, linked
  // through next).
  const block_t* GetFirstBlock() const { return firstBlock; }
  const block_t* GetLastBlock() const { return lastBlock; }
  const kyBTree<block_t, int, 4>& GetFreeTree() const { return freeTree; }
  const block_t* GetFrontList(int sizeClass) const { return sizeFront ? frontHeads[sizeClass] : nullptr; }
  static const block_t* GetFrontNext(const block_t* block) { return LinksOf(const_cast<block_t*>(block)).next; }
  const block_t* GetFrontPrev(const block_t* block) const {
    return frontHeads[block->GetSize() >> 4] == block ? nullptr : LinksOf(const_cast<block_t*>(block)).prev;
  }
  bool IsInFront(const block_t* block) const { return block->node == &frontMark; }
  bool IsFrontClassMarked(int sizeClass) const {
    return sizeFront && (frontBits[sizeClass >> 6] >> (sizeClass & 63) & 1) != 0 &&
           (frontWords >> (sizeClass >> 6) & 1) != 0;
  }

private:
  friend class kyDynamicBlockAlloc<type, baseBlockSize, minBlockSize, sizeFront>;
  static constexpr int B = baseBlockSize;
  static constexpr int M = minBlockSize;
  static constexpr bool F = sizeFront;

  static block_t* BlockOf(type* p) { return reinterpret_cast<block_t*>(reinterpret_cast<unsigned char*>(p) - HEADER_SIZE); }
  // n elements in bytes rounded up to 16, or -1 when that is negative or past MAX_BLOCK_BYTES.
  static int64_t ByteSize(int n) {
    if (n < 0) {
      return -1;
    }
    int64_t bytes = (static_cast<int64_t>(n) * static_cast<int64_t>(sizeof(type)) + 15) & ~int64_t(15);
    return bytes > MAX_BLOCK_BYTES ? -1 : bytes;
  }
  static bool InFront(int size) { return size <= FRONT_MAX_BYTES && size > 0; }
  // The block after block in its base block, or null. The arena's last block is never followed by one
  // of its own, and the first block of the next arena's stretch is not read while that arena works.
  block_t* NextInBaseBlock(block_t* block) const {
    block_t* next = block == lastBlock ? nullptr : block->next;
    return next && !next->IsBaseBlock() ? next : nullptr;
  }
  // A front block's list links, in its own free memory. A class's head is known by the head field,
  // so its prev link is left stale and popping the head touches no other block.
  struct frontLinks_t {
    block_t* next;
    block_t* prev;
  };
  static_assert(sizeof(frontLinks_t) <= 16, "the links fit the smallest block");
  static frontLinks_t& LinksOf(block_t* block) { return *reinterpret_cast<frontLinks_t*>(block->GetMemory()); }
  // The smallest marked front class holding blocks of bytes or more, or -1.
  __attribute__((always_inline)) int FindFrontClass(int bytes) const;
  // Unfiles and returns the block freed last in a marked class.
  block_t* TakeFrontHead(int sizeClass);
  // Appends a base block for a request of bytes that no free block fits.
  block_t* NewBaseBlock(int64_t bytes);
  bool allowGrowth = true;
  void UnmarkFrontClass(int sizeClass) {
    uint64_t& bits = frontBits[sizeClass >> 6];
    bits &= ~(uint64_t(1) << (sizeClass & 63));
    if (!bits) {
      frontWords &= ~(uint64_t(1) << (sizeClass >> 6));
    }
  }
  void FileFree(block_t* block);
  // Files block, free, in the place of the free-tree leaf it takes over: the leaf of a free block that
  // has just been merged into block or cut down to it, still counted as a free block of its key's
  // bytes. The leaf keeps its place in the tree when the new size leaves the order unchanged, which
  // saves a removal and an insertion; the leaf order, and so every block handed out, is the same.
  __attribute__((always_inline)) void RefileFree(block_t* block, node_t* leaf);
  // Whether a free block is filed in the tree (and with the front on, may lend its leaf).
  bool InTree(const block_t* block) const { return block->node != &frontMark; }
  // True when Trim would cut block down to bytes.
  static bool CanCut(const block_t* block, int64_t bytes) {
    // The first block of a base block is marked by its negative size, so it is never cut down to
    // nothing: an empty first block would pass for an inner block and merge across base blocks.
    return static_cast<int64_t>(block->GetSize()) - bytes - HEADER_SIZE >= M && !(bytes == 0 && block->IsBaseBlock());
  }
  // Cuts block down to bytes and returns the rest as a new block, not yet filed (CanCut holds).
  __attribute__((always_inline)) block_t* Cut(block_t* block, int64_t bytes) { return Cut(block, block->GetSize(), bytes); }
  // The same for a block of size bytes.
  __attribute__((always_inline)) block_t* Cut(block_t* block, int size, int64_t bytes);
  // Cuts what block holds past bytes off as a free block when that is at least the split minimum;
  // without nextMayBeFree the caller knows the block after is not free, so the cut is filed as it is.
  void Trim(block_t* block, int64_t bytes, bool nextMayBeFree);
  void UnfileFree(block_t* block);
  // True for a free block that is the whole of a base block larger than the normal size, one made
  // for a request too large for a normal base block. Such a base block goes back to the heap once
  // free, except the arena's first (the link in front of it belongs to the arena before).
  bool IsReleasableOversizeBlock(const block_t* block) const {
    return block->GetSize() > B - HEADER_SIZE && block->IsBaseBlock() && block != firstBlock &&
           !NextInBaseBlock(const_cast<block_t*>(block));
  }
  // Unlinks that base block and gives it back to the heap.
  void ReleaseOversizeBlock(block_t* block);
  // Joins next (which directly follows block in the same base block) into block.
  void Absorb(block_t* block, block_t* next) {
    block->SetSize(block->GetSize() + HEADER_SIZE + next->GetSize(), block->IsBaseBlock());
    block->next = next->next;
    if (next == lastBlock) {
      lastBlock = block;
    }
    if (next->next) {
      next->next->prev = block;
    }
  }
  // Clears everything but the place in the owner; the memory is the owner's to free.
  void Reset();

  block_t* firstBlock = nullptr;  // the arena's stretch of the owner's block list
  block_t* lastBlock = nullptr;
  kyBTree<block_t, int, 4> freeTree;
  zuSpinLock lock;
  // The size front: list heads per class, a bit per class with blocks, a bit per non-zero bitmap word.
  block_t* frontHeads[sizeFront ? FRONT_CLASSES : 1] = {};
  uint64_t frontBits[sizeFront ? FRONT_WORDS : 1] = {};
  uint64_t frontWords = 0;
  node_t frontMark = {};  // the node of every front block: marks it free and filed in the front

  // Whether the arena has blocks, read before taking a lock; it changes under every arena's lock.
  std::atomic<bool> active{false};
  // The place in the owner: the arena's number, the owner's arenas and its list head.
  int index = 0;
  kyDynamicBlockArena* arenas = nullptr;
  block_t** head = nullptr;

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

// Arrays of type from base blocks of baseBlockSize bytes; a free remainder below minBlockSize bytes stays
// with its block. Alloc, Resize and Free take a lock; the Internal operations, Init, Shutdown and the
// purge do not (their caller uses the allocator from one thread at a time).
//
// A new array comes from the arena of the calling thread's slot, and a block is resized and released
// in the arena that holds it, so a thread that works alone gets exactly the blocks one single arena
// would give it, while threads working at once rarely meet on a lock. Each arena's base blocks form one
// stretch of the block list, in the order of the arenas; the counters are the sums of the arenas'.
template <class type, int baseBlockSize, int minBlockSize, bool sizeFront = true>
class kyDynamicBlockAlloc {
public:
  typedef kyDynamicBlockArena<type, baseBlockSize, minBlockSize, sizeFront> arena_t;
  typedef kyDynamicBlock<type> block_t;
  typedef kyBTreeNode<block_t, int> node_t;
  static constexpr int HEADER_SIZE = arena_t::HEADER_SIZE;
  static constexpr int64_t MAX_BLOCK_BYTES = arena_t::MAX_BLOCK_BYTES;
  static constexpr int FRONT_MAX_BYTES = arena_t::FRONT_MAX_BYTES;
  static constexpr int FRONT_CLASSES = arena_t::FRONT_CLASSES;
  // Thread slots share arenas modulo this.
  static constexpr int ARENAS = 8;

  kyDynamicBlockAlloc() {
    for (int i = 0; i < ARENAS; i++) {
      arenas[i].index = i;
      arenas[i].arenas = arenas;
      arenas[i].head = &firstBlock;
    }
  }
  ~kyDynamicBlockAlloc() { Shutdown(); }
  kyDynamicBlockAlloc(const kyDynamicBlockAlloc&) = delete;
  kyDynamicBlockAlloc& operator=(const kyDynamicBlockAlloc&) = delete;

  // The other arenas' trees take their roots when they first file a block.
  void Init() { arenas[0].freeTree.Init(); }
  // Releases every base block, blocks in use included; Init is needed again afterwards.
  void Shutdown();

  // n elements, or null for n <= 0 or a request past the largest block.
  type* Alloc(int n);
  // Null for a null pointer; contents are kept up to the smaller size. Null p allocates, n 0 releases
  // (returning null). A failed resize returns null and leaves the old block in use and unchanged.
  type* Resize(type* p, int n);
  void Free(type* p);

  block_t* AllocInternal(int n);
  block_t* ResizeInternal(block_t* block, int n) { return Holder(block).ResizeInternal(block, n); }
  void FreeInternal(block_t* block) { Holder(block).FreeInternal(block); }
  // The counts Alloc and Free keep, for an owner that drives the Internal steps itself: a block
  // handed out (null for a request that got none) and a block about to be given back.
  void CountInternalAlloc(const block_t* block) {
    arena_t& a = block ? Holder(block) : ThreadArena();
    a.numAllocs++;
    if (block) {
      a.numUsedBlocks++;
      a.usedBlockMemory += block->GetSize();
    }
  }
  void CountInternalFree(const block_t* block) {
    arena_t& a = Holder(block);
    a.numFrees++;
    a.numUsedBlocks--;
    a.usedBlockMemory -= block->GetSize();
  }

  // Gives every wholly free base block back to the heap.
  void ReleaseEmptyBaseBlocks();
  // With growth off, a request that no free block fits fails instead of taking a new base block,
  // so the allocator holds exactly the base blocks its owner gave it. Shutdown turns it on again.
  void SetGrowth(bool allow) {
    for (arena_t& a : arenas) a.allowGrowth = allow;
  }
  // Adds one base block of baseBlockSize bytes as a single free block, also while growth is off;
  // false when the heap has no memory for it. Init must have run.
  bool AddFreeBaseBlock();
  int CountEmptyBaseBlocks() const;

  int GetNumBaseBlocks() const { return Sum(&arena_t::numBaseBlocks); }
  int GetBaseBlockMemory() const { return Sum(&arena_t::baseBlockMemory); }
  int GetNumUsedBlocks() const { return Sum(&arena_t::numUsedBlocks); }
  int GetUsedBlockMemory() const { return Sum(&arena_t::usedBlockMemory); }
  int GetNumFreeBlocks() const { return Sum(&arena_t::numFreeBlocks); }
  int GetFreeBlockMemory() const { return Sum(&arena_t::freeBlockMemory); }
  int GetNumAllocs() const { return Sum(&arena_t::numAllocs); }
  int GetNumResizes() const { return Sum(&arena_t::numResizes); }
  int GetNumFrees() const { return Sum(&arena_t::numFrees); }

  // The whole block list: every arena's stretch, in the order of the arenas.
  const block_t* GetFirstBlock() const { return firstBlock; }
  const arena_t& GetArena(int i) const { return arenas[i]; }
  const arena_t& ArenaOf(const block_t* block) const { return arenas[block->arena]; }

private:
  arena_t& Holder(const block_t* block) { return arenas[block->arena]; }
  arena_t& ThreadArena() { return arenas[static_cast<unsigned>(Mem_ThreadSlot()) % ARENAS]; }
  // Runs op under the lock of arena a; an arena without blocks first takes every arena's lock, in
  // order, because its first base block is linked in between the blocks of the arenas around it.
  template <class Op>
  auto InArena(arena_t& a, Op op);
  template <class Op>
  __attribute__((noinline)) auto InEveryArena(arena_t& a, Op op);
  // Counts a release of null, as every call is counted.
  __attribute__((noinline)) void FreeNull();
  int Sum(int arena_t::*counter) const {
    // The counters wrap as the single ones did.
    uint32_t sum = 0;
    for (const arena_t& a : arenas) {
      sum += static_cast<uint32_t>(a.*counter);
    }
    return static_cast<int>(sum);
  }
  static bool IsEmptyBaseBlock(const block_t* block) {
    return block->IsBaseBlock() && block->IsFree() && (!block->next || block->next->IsBaseBlock());
  }

  block_t* firstBlock = nullptr;
  arena_t arenas[ARENAS];
};

template <class type, int B, int M, bool F>
void kyDynamicBlockArena<type, B, M, F>::Reset() {
  freeTree.Shutdown();
  std::memset(frontHeads, 0, sizeof(frontHeads));
  std::memset(frontBits, 0, sizeof(frontBits));
  frontWords = 0;
  firstBlock = lastBlock = nullptr;
  numBaseBlocks = baseBlockMemory = 0;
  numUsedBlocks = usedBlockMemory = 0;
  numFreeBlocks = freeBlockMemory = 0;
  numAllocs = numResizes = numFrees = 0;
  allowGrowth = true;
  active.store(false, std::memory_order_relaxed);
}

template <class type, int B, int M, bool F>
type* kyDynamicBlockArena<type, B, M, F>::AllocLocked(int n) {
  numAllocs++;
  if (n == 0) {
    return nullptr;
  }
  int64_t bytes = ByteSize(n);
  block_t* block = nullptr;
  if (F && bytes > 0) {
    int sizeClass = bytes <= FRONT_MAX_BYTES ? FindFrontClass(static_cast<int>(bytes)) : -1;
    if (sizeClass >= 0) {
      block = TakeFrontHead(sizeClass);
    } else if (node_t* node = freeTree.FindSmallestLargerEqual(static_cast<int>(bytes))) {
      // The tree's best fit: when it is cut, the rest takes over its leaf. A string allocator cuts
      // most of its requests off the free rest of its last base block this way.
      block = node->object;
      block->node = nullptr;
      if (CanCut(block, bytes)) {
        RefileFree(Cut(block, bytes), node);
      } else {
        freeTree.Remove(node);
        numFreeBlocks--;
        freeBlockMemory -= block->GetSize();
      }
      numUsedBlocks++;
      usedBlockMemory += block->GetSize();
      return block->GetMemory();
    } else {
      block = NewBaseBlock(bytes);
    }
  } else {
    block = AllocInternal(n);
  }
  if (!block) {
    return nullptr;
  }
  // A block just taken from the free blocks is large enough, and the block after it is not free.
  Trim(block, bytes, false);
  numUsedBlocks++;
  usedBlockMemory += block->GetSize();
  return block->GetMemory();
}

template <class type, int B, int M, bool F>
inline type* kyDynamicBlockArena<type, B, M, F>::AllocFast(int n) {
  if (!F || n <= 0 || n > B / static_cast<int>(sizeof(type))) {
    return nullptr;
  }
  int bytes = static_cast<int>((static_cast<int64_t>(n) * static_cast<int64_t>(sizeof(type)) + 15) & ~int64_t(15));
  block_t* block;
  if (bytes <= FRONT_MAX_BYTES) {
    int sizeClass = FindFrontClass(bytes);
    if (sizeClass >= 0) {
      block = TakeFrontHead(sizeClass);
      Trim(block, bytes, false);
      numAllocs++;
      numUsedBlocks++;
      usedBlockMemory += block->GetSize();
      return block->GetMemory();
    }
  }
  // No front class fits, so the best fit is the tree's first leaf when that fits. Its rest keeps the
  // leaf in place: a smaller key for the first leaf leaves the order as it is.
  node_t* leaf = freeTree.GetFirstLeaf();
  if (!leaf || leaf->key < bytes) {
    return nullptr;
  }
  int rest = leaf->key - bytes - HEADER_SIZE;
  if (rest < M || InFront(rest)) {
    return nullptr;
  }
  block = leaf->object;
  block->node = nullptr;
  block_t* cut = Cut(block, leaf->key, bytes);
  cut->node = leaf;
  freeTree.Rekey(leaf, cut, rest);
  numAllocs++;
  numUsedBlocks++;
  usedBlockMemory += bytes;
  freeBlockMemory -= bytes + HEADER_SIZE;
  return block->GetMemory();
}

template <class type, int B, int M, bool F>
inline bool kyDynamicBlockArena<type, B, M, F>::FreeFast(type* p) {
  block_t* block = BlockOf(p);
  if (!F || block->IsFree() || (!block->IsBaseBlock() && block->prev->IsFree())) {
    return false;
  }
  int size = block->GetSize();
  if (size > B - HEADER_SIZE) {
    return false;  // may free a whole oversize base block
  }
  block_t* next = NextInBaseBlock(block);
  if (next && next->IsFree()) {
    // The merged block is larger than the last leaf's block, so it keeps the leaf in place.
    node_t* leaf = next->node;
    if (leaf != freeTree.GetLastLeaf()) {
      return false;
    }
    int merged = size + HEADER_SIZE + leaf->key;
    if (InFront(merged) || merged > B - HEADER_SIZE) {
      return false;
    }
    Absorb(block, next);
    block->node = leaf;
    freeTree.Rekey(leaf, block, merged);
    freeBlockMemory += size + HEADER_SIZE;
  } else {
    FileFree(block);
  }
  numFrees++;
  numUsedBlocks--;
  usedBlockMemory -= size;
  return true;
}

template <class type, int B, int M, bool F>
type* kyDynamicBlockArena<type, B, M, F>::AllocUnderLock(int n) {
  zuScopedSpinLock hold(lock);
  if (type* p = AllocFast(n)) {
    return p;
  }
  return AllocLocked(n);
}

template <class type, int B, int M, bool F>
void kyDynamicBlockArena<type, B, M, F>::FreeUnderLock(type* p) {
  zuScopedSpinLock hold(lock);
  if (!FreeFast(p)) {
    FreeLockedOutOfLine(p);
  }
}

template <class type, int B, int M, bool F>
type* kyDynamicBlockArena<type, B, M, F>::ResizeLocked(type* p, int n) {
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

template <class type, int B, int M, bool F>
inline void kyDynamicBlockArena<type, B, M, F>::FreeLocked(type* p) {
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

template <class type, int B, int M, bool F>
kyDynamicBlock<type>* kyDynamicBlockArena<type, B, M, F>::AllocInternal(int n) {
  int64_t bytes = ByteSize(n);
  if (bytes < 0) {
    return nullptr;
  }
  // Every block in the tree but the empty ones is larger than every block in the front, so the tree
  // is searched only when no front class fits, or first for an empty request.
  block_t* found = nullptr;
  if (bytes == 0 && F) {
    node_t* node = freeTree.FindSmallestLargerEqual(0);
    if (node && node->key == 0) {
      found = node->object;
    }
  }
  if (!found && bytes <= FRONT_MAX_BYTES) {
    int sizeClass = FindFrontClass(static_cast<int>(bytes));
    if (sizeClass >= 0) {
      return TakeFrontHead(sizeClass);
    }
  }
  if (!found) {
    if (node_t* node = freeTree.FindSmallestLargerEqual(static_cast<int>(bytes))) {
      found = node->object;
    }
  }
  if (found) {
    UnfileFree(found);
    return found;
  }
  return NewBaseBlock(bytes);
}

template <class type, int B, int M, bool F>
kyDynamicBlock<type>* kyDynamicBlockArena<type, B, M, F>::TakeFrontHead(int sizeClass) {
  // The head of its class: unfiled without reading its header.
  block_t* block = frontHeads[sizeClass];
  block_t* next = LinksOf(block).next;
  frontHeads[sizeClass] = next;
  if (!next) {
    UnmarkFrontClass(sizeClass);
  }
  block->node = nullptr;
  numFreeBlocks--;
  freeBlockMemory -= sizeClass * 16;
  return block;
}

template <class type, int B, int M, bool F>
kyDynamicBlock<type>* kyDynamicBlockArena<type, B, M, F>::NewBaseBlock(int64_t bytes) {
  // A request too large for a base block gets a base block of its own.
  if (!allowGrowth) {
    return nullptr;
  }
  int64_t take = bytes + HEADER_SIZE < B ? B : bytes + HEADER_SIZE;
  block_t* block = static_cast<block_t*>(Mem_AllocAligned(static_cast<int>(take), 16));
  if (!block) {
    return nullptr;
  }
  block->SetSize(static_cast<int>(take - HEADER_SIZE), true);
  block->arena = index;
  block->node = nullptr;
  if (lastBlock) {
    block->prev = lastBlock;
    block->next = lastBlock->next;
    lastBlock->next = block;
  } else {
    // The arena's first base block goes after the last block of the nearest arena before it that has
    // blocks (the owner holds every arena's lock).
    block_t* before = nullptr;
    for (int i = index - 1; i >= 0 && !before; i--) {
      before = arenas[i].lastBlock;
    }
    block->prev = before;
    block->next = before ? before->next : *head;
    if (before) {
      before->next = block;
    } else {
      *head = block;
    }
    firstBlock = block;
  }
  if (block->next) {
    block->next->prev = block;
  }
  lastBlock = block;
  numBaseBlocks++;
  baseBlockMemory += static_cast<int>(take);
  return block;
}

template <class type, int B, int M, bool F>
kyDynamicBlock<type>* kyDynamicBlockArena<type, B, M, F>::ResizeInternal(block_t* block, int n) {
  int64_t bytes = ByteSize(n);
  if (bytes < 0) {
    return nullptr;
  }
  if (bytes > block->GetSize()) {
    block_t* next = NextInBaseBlock(block);
    if (next && next->IsFree() && bytes <= static_cast<int64_t>(block->GetSize()) + HEADER_SIZE + next->GetSize()) {
      if (F && InTree(next)) {
        // The cut-off rest, if any, takes over the neighbour's leaf; the block after the neighbour
        // is not free, so the rest merges with nothing.
        node_t* leaf = next->node;
        Absorb(block, next);
        if (CanCut(block, bytes)) {
          RefileFree(Cut(block, bytes), leaf);
        } else {
          numFreeBlocks--;
          freeBlockMemory -= leaf->key;
          freeTree.Remove(leaf);
        }
        return block;
      }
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
  Trim(block, bytes, true);
  return block;
}

template <class type, int B, int M, bool F>
void kyDynamicBlockArena<type, B, M, F>::Trim(block_t* block, int64_t bytes, bool nextMayBeFree) {
  if (CanCut(block, bytes)) {
    block_t* cut = Cut(block, bytes);
    if (nextMayBeFree) {
      FreeInternal(cut);
    } else {
      FileFree(cut);
    }
  }
}

template <class type, int B, int M, bool F>
inline kyDynamicBlock<type>* kyDynamicBlockArena<type, B, M, F>::Cut(block_t* block, int size, int64_t bytes) {
  int64_t rest = static_cast<int64_t>(size) - bytes - HEADER_SIZE;
  block_t* cut = reinterpret_cast<block_t*>(reinterpret_cast<unsigned char*>(block) + HEADER_SIZE + bytes);
  cut->SetSize(static_cast<int>(rest), false);
  cut->arena = block->arena;
  cut->prev = block;
  cut->next = block->next;
  cut->node = nullptr;
  if (block == lastBlock) {
    lastBlock = cut;
  }
  if (block->next) {
    block->next->prev = cut;
  }
  block->next = cut;
  block->SetSize(static_cast<int>(bytes), block->IsBaseBlock());
  return cut;
}

template <class type, int B, int M, bool F>
inline void kyDynamicBlockArena<type, B, M, F>::RefileFree(block_t* block, node_t* leaf) {
  int size = block->GetSize();
  int oldSize = leaf->key;
  if (!InFront(size) && freeTree.ReplaceInPlace(leaf, block, size)) {
    block->node = leaf;
    freeBlockMemory += size - oldSize;
    return;
  }
  freeTree.Remove(leaf);
  numFreeBlocks--;
  freeBlockMemory -= oldSize;
  FileFree(block);
}

template <class type, int B, int M, bool F>
void kyDynamicBlockArena<type, B, M, F>::FreeInternal(block_t* block) {
  // With the front on, the merged block takes over the leaf of a neighbour filed in the tree.
  node_t* leaf = nullptr;
  if (block_t* next = NextInBaseBlock(block); next && next->IsFree()) {
    if (F && InTree(next)) {
      leaf = next->node;
    } else {
      UnfileFree(next);
    }
    Absorb(block, next);
  }
  // The first block of a base block has no neighbour before it; its prev link belongs to whatever
  // precedes the base block in the list.
  if (!block->IsBaseBlock() && block->prev->IsFree()) {
    block_t* prev = block->prev;
    if (F && !leaf && InTree(prev)) {
      leaf = prev->node;
    } else {
      UnfileFree(prev);
    }
    Absorb(prev, block);
    block = prev;
  }
  if (IsReleasableOversizeBlock(block)) {
    if (leaf) {
      freeTree.Remove(leaf);
      numFreeBlocks--;
      freeBlockMemory -= leaf->key;
    }
    ReleaseOversizeBlock(block);
  } else if (leaf) {
    RefileFree(block, leaf);
  } else {
    FileFree(block);
  }
}

template <class type, int B, int M, bool F>
void kyDynamicBlockArena<type, B, M, F>::ReleaseOversizeBlock(block_t* block) {
  // Not the arena's first block, so the block before it is the arena's own.
  block->prev->next = block->next;
  if (block->next) {
    block->next->prev = block->prev;
  }
  if (block == lastBlock) {
    lastBlock = block->prev;
  }
  numBaseBlocks--;
  baseBlockMemory -= block->GetSize() + HEADER_SIZE;
  Mem_FreeAligned(block);
}

template <class type, int B, int M, bool F>
inline int kyDynamicBlockArena<type, B, M, F>::FindFrontClass(int bytes) const {
  int sizeClass = (bytes + 15) >> 4;
  int word = sizeClass >> 6;
  uint64_t bits = frontBits[word] & (~uint64_t(0) << (sizeClass & 63));
  if (!bits) {
    uint64_t words = word + 1 < 64 ? frontWords & (~uint64_t(0) << (word + 1)) : 0;
    if (!words) {
      return -1;
    }
    word = __builtin_ctzll(words);
    bits = frontBits[word];
  }
  return word * 64 + __builtin_ctzll(bits);
}

template <class type, int B, int M, bool F>
void kyDynamicBlockArena<type, B, M, F>::FileFree(block_t* block) {
  int size = block->GetSize();
  if (InFront(size)) {
    int sizeClass = size >> 4;
    frontLinks_t& links = LinksOf(block);
    links.next = frontHeads[sizeClass];
    if (links.next) {
      LinksOf(links.next).prev = block;
    } else {
      frontBits[sizeClass >> 6] |= uint64_t(1) << (sizeClass & 63);
      frontWords |= uint64_t(1) << (sizeClass >> 6);
    }
    frontHeads[sizeClass] = block;
    block->node = &frontMark;
  } else {
    block->node = freeTree.Add(block, size);
  }
  numFreeBlocks++;
  freeBlockMemory += size;
}

template <class type, int B, int M, bool F>
void kyDynamicBlockArena<type, B, M, F>::UnfileFree(block_t* block) {
  int size = block->GetSize();
  if (InFront(size)) {
    int sizeClass = size >> 4;
    frontLinks_t& links = LinksOf(block);
    if (frontHeads[sizeClass] == block) {
      // The next block becomes the head; its stale prev link is not looked at while it is.
      frontHeads[sizeClass] = links.next;
      if (!links.next) {
        UnmarkFrontClass(sizeClass);
      }
    } else {
      LinksOf(links.prev).next = links.next;
      if (links.next) {
        LinksOf(links.next).prev = links.prev;
      }
    }
  } else {
    freeTree.Remove(block->node);
  }
  block->node = nullptr;
  numFreeBlocks--;
  freeBlockMemory -= size;
}

template <class type, int B, int M, bool F>
void kyDynamicBlockAlloc<type, B, M, F>::Shutdown() {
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
  firstBlock = nullptr;
  for (arena_t& a : arenas) {
    a.Reset();
  }
}

template <class type, int B, int M, bool F>
template <class Op>
auto kyDynamicBlockAlloc<type, B, M, F>::InArena(arena_t& a, Op op) {
  if (!a.active.load(std::memory_order_relaxed)) {
    return InEveryArena(a, op);
  }
  zuScopedSpinLock hold(a.lock);
  return op();
}

template <class type, int B, int M, bool F>
template <class Op>
auto kyDynamicBlockAlloc<type, B, M, F>::InEveryArena(arena_t& a, Op op) {
  for (arena_t& each : arenas) {
    each.lock.Lock();
  }
  auto result = op();
  a.active.store(a.HasBlocks(), std::memory_order_relaxed);
  for (int i = ARENAS - 1; i >= 0; i--) {
    arenas[i].lock.Unlock();
  }
  return result;
}

template <class type, int B, int M, bool F>
type* kyDynamicBlockAlloc<type, B, M, F>::Alloc(int n) {
  arena_t& a = ThreadArena();
  if (!a.active.load(std::memory_order_relaxed)) {
    return InEveryArena(a, [&a, n] { return a.AllocLocked(n); });
  }
  return a.AllocUnderLock(n);
}

template <class type, int B, int M, bool F>
type* kyDynamicBlockAlloc<type, B, M, F>::Resize(type* p, int n) {
  arena_t& a = p ? Holder(arena_t::BlockOf(p)) : ThreadArena();
  return InArena(a, [&] { return a.ResizeLocked(p, n); });
}

template <class type, int B, int M, bool F>
void kyDynamicBlockAlloc<type, B, M, F>::Free(type* p) {
  if (!p) {
    FreeNull();
    return;
  }
  // A block's arena has blocks, so its own lock is enough.
  arena_t& a = Holder(arena_t::BlockOf(p));
  a.FreeUnderLock(p);
}

template <class type, int B, int M, bool F>
void kyDynamicBlockAlloc<type, B, M, F>::FreeNull() {
  arena_t& a = ThreadArena();
  InArena(a, [&a] {
    a.FreeLocked(nullptr);
    return 0;
  });
}

template <class type, int B, int M, bool F>
kyDynamicBlock<type>* kyDynamicBlockAlloc<type, B, M, F>::AllocInternal(int n) {
  arena_t& a = ThreadArena();
  if (!a.active.load(std::memory_order_relaxed)) {
    return InEveryArena(a, [&a, n] { return a.AllocInternal(n); });
  }
  return a.AllocInternal(n);
}

template <class type, int B, int M, bool F>
void kyDynamicBlockAlloc<type, B, M, F>::ReleaseEmptyBaseBlocks() {
  block_t* block = firstBlock;
  while (block) {
    block_t* next = block->next;
    if (IsEmptyBaseBlock(block)) {
      arena_t& a = Holder(block);
      a.UnfileFree(block);
      block_t* prev = block->prev;
      if (prev) {
        prev->next = next;
      } else {
        firstBlock = next;
      }
      if (next) {
        next->prev = prev;
      }
      bool first = a.firstBlock == block;
      bool last = a.lastBlock == block;
      if (first && last) {
        a.firstBlock = a.lastBlock = nullptr;
        a.active.store(false, std::memory_order_relaxed);
      } else if (first) {
        a.firstBlock = next;
      } else if (last) {
        a.lastBlock = prev;
      }
      a.numBaseBlocks--;
      a.baseBlockMemory -= block->GetSize() + HEADER_SIZE;
      Mem_FreeAligned(block);
    }
    block = next;
  }
}

template <class type, int B, int M, bool F>
bool kyDynamicBlockAlloc<type, B, M, F>::AddFreeBaseBlock() {
  arena_t& a = ThreadArena();
  return InEveryArena(a, [&a] {
    const bool allow = a.allowGrowth;
    a.allowGrowth = true;
    block_t* block = a.NewBaseBlock(0);
    a.allowGrowth = allow;
    if (!block) {
      return false;
    }
    a.FileFree(block);
    return true;
  });
}

template <class type, int B, int M, bool F>
int kyDynamicBlockAlloc<type, B, M, F>::CountEmptyBaseBlocks() const {
  int count = 0;
  for (const block_t* block = firstBlock; block; block = block->next) {
    if (IsEmptyBaseBlock(block)) {
      count++;
    }
  }
  return count;
}
