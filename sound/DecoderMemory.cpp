// A best-fit allocator over a fixed set of base blocks; every block carries a 16-byte header and
// its neighbours are found through the header's size and previous link.
#include "sound/DecoderMemory.h"

#include <cstring>

#include "corelib/memory/Heap.h"

// Hands out 16-byte aligned blocks cut from large base blocks, which headers and data fill end to
// end, so stepping by size reaches each following block. Taking a block cuts off its unused tail,
// and giving it back joins it with free neighbours, so that large requests can still be met later.
// The three counters follow each step and leave header bytes out. A base block that could not be
// reserved stays null and is passed over, and calling Init again fills just such gaps. Nothing
// here locks.
void kyDecoderMemory::Init() {
  for (int i = 0; i < NUM_BASE_BLOCKS; i++) {
    if (baseBlocks[i]) {
      continue;
    }
    baseBlocks[i] = static_cast<uint8_t*>(Mem_AllocAligned(BASE_BLOCK_BYTES, 16));
    if (!baseBlocks[i]) {
      continue;
    }
    block_t* block = reinterpret_cast<block_t*>(baseBlocks[i]);
    block->size = BASE_BLOCK_BYTES - HEADER_BYTES;
    block->free = 1;
    block->prev = nullptr;
    freeBlockMemory += block->size;
  }
}

// Nulling the base pointers lets Init reserve anew. Blocks handed out earlier are gone afterwards,
// so their holders must free them first, as Free reads the header in front of the memory.
void kyDecoderMemory::Shutdown() {
  for (uint8_t*& base : baseBlocks) {
    Mem_FreeAligned(base);
    base = nullptr;
  }
  numUsedBlocks = 0;
  usedBlockMemory = 0;
  freeBlockMemory = 0;
}

kyDecoderMemory::block_t* kyDecoderMemory::Next(block_t* block) const {
  uint8_t* next = reinterpret_cast<uint8_t*>(block) + HEADER_BYTES + block->size;
  for (uint8_t* base : baseBlocks) {
    // A header does not say which base block it lies in, so the end is compared with that of each
    // one.
    if (base && next == base + BASE_BLOCK_BYTES) {
      return nullptr;
    }
  }
  return reinterpret_cast<block_t*>(next);
}

void kyDecoderMemory::Split(block_t* block, int bytes) {
  // The tail needs a header of its own. With 262144 bytes cut from a fresh block of 2097136, the
  // rest is 2097136 - 262144 - 16 = 1834976. A rest below 128 stays in the block as slack.
  const int rest = block->size - bytes - HEADER_BYTES;
  if (rest < MIN_REMAINDER) {
    return;
  }
  block_t* tail = reinterpret_cast<block_t*>(reinterpret_cast<uint8_t*>(block) + HEADER_BYTES + bytes);
  tail->size = rest;
  tail->free = 1;
  tail->prev = block;
  // Next goes by block->size, so the block after must be found before the size is cut below.
  if (block_t* after = Next(block)) {
    after->prev = tail;
  }
  block->size = bytes;
  freeBlockMemory += rest;
  if (block->free) {
    freeBlockMemory -= rest + HEADER_BYTES;
  } else {
    usedBlockMemory -= rest + HEADER_BYTES;
  }
  // When Resize shrinks a block, the one after the new tail may be free already, and joining them
  // keeps free blocks from lying side by side.
  MergeNext(tail);
}

void kyDecoderMemory::MergeNext(block_t* block) {
  block_t* next = Next(block);
  if (!next || !next->free) {
    return;
  }
  if (block_t* after = Next(next)) {
    after->prev = block;
  }
  // The header of the absorbed block becomes usable memory, so one counter gains 16 bytes more
  // than next->size.
  block->size += HEADER_BYTES + next->size;
  freeBlockMemory -= next->size;
  if (block->free) {
    freeBlockMemory += HEADER_BYTES + next->size;
  } else {
    usedBlockMemory += HEADER_BYTES + next->size;
  }
}

void* kyDecoderMemory::Alloc(size_t request) {
  if (request == 0 || request > static_cast<size_t>(BASE_BLOCK_BYTES)) {
    return nullptr;
  }
  // Sizes stay multiples of 16, which keeps every following header and block aligned: 100 becomes
  // 112. The check above also keeps the cast to int in range.
  const int bytes = static_cast<int>((request + 15) & ~size_t(15));
  block_t* best = nullptr;
  for (uint8_t* base : baseBlocks) {
    for (block_t* b = reinterpret_cast<block_t*>(base); base && b; b = Next(b)) {
      if (b->free && b->size >= bytes && (!best || b->size < best->size)) {
        best = b;
      }
    }
  }
  if (!best) {
    return nullptr;
  }
  best->free = 0;
  freeBlockMemory -= best->size;
  usedBlockMemory += best->size;
  numUsedBlocks++;
  Split(best, bytes);
  return reinterpret_cast<uint8_t*>(best) + HEADER_BYTES;
}

void kyDecoderMemory::Free(void* memory) {
  if (!memory) {
    return;
  }
  block_t* block = reinterpret_cast<block_t*>(static_cast<uint8_t*>(memory) - HEADER_BYTES);
  block->free = 1;
  usedBlockMemory -= block->size;
  freeBlockMemory += block->size;
  numUsedBlocks--;
  // The following block is joined first, so that the previous one, if free, then takes in both at
  // once. Afterwards the header of this block may lie inside the previous block's memory.
  MergeNext(block);
  if (block->prev && block->prev->free) {
    MergeNext(block->prev);
  }
}

void* kyDecoderMemory::Resize(void* memory, size_t request) {
  if (!memory) {
    return Alloc(request);
  }
  if (request == 0) {
    Free(memory);
    return nullptr;
  }
  if (request > static_cast<size_t>(BASE_BLOCK_BYTES)) {
    return nullptr;
  }
  block_t* block = reinterpret_cast<block_t*>(static_cast<uint8_t*>(memory) - HEADER_BYTES);
  const int bytes = static_cast<int>((request + 15) & ~size_t(15));
  if (block->size < bytes) {
    block_t* next = Next(block);
    if (next && next->free && block->size + HEADER_BYTES + next->size >= bytes) {
      // Takes in the whole neighbour even if only part is needed; Split below gives the surplus
      // back.
      MergeNext(block);
    }
  }
  if (block->size >= bytes) {
    Split(block, bytes);
    return memory;
  }
  void* moved = Alloc(request);
  if (!moved) {
    return nullptr;
  }
  // The move happens only when growing, so the old size fits in the new block.
  std::memcpy(moved, memory, static_cast<size_t>(block->size));
  Free(memory);
  return moved;
}

kyDecoderMemory& Sound_DecoderMemory() {
  static kyDecoderMemory memory;
  return memory;
}

void* _decoder_malloc(size_t size) { return Sound_DecoderMemory().Alloc(size); }

void* _decoder_calloc(size_t count, size_t size) {
  // Dividing avoids an overflow in count * size. A size of 0 skips the division and gets null from
  // Alloc.
  if (size != 0 && count > static_cast<size_t>(kyDecoderMemory::BASE_BLOCK_BYTES) / size) {
    return nullptr;
  }
  void* block = _decoder_malloc(count * size);
  if (block) {
    std::memset(block, 0, count * size);
  }
  return block;
}

void* _decoder_realloc(void* block, size_t size) { return Sound_DecoderMemory().Resize(block, size); }

void _decoder_free(void* block) { Sound_DecoderMemory().Free(block); }
