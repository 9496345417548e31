// Frame memory: blocks of MEMORY_BLOCK_SIZE bytes handed out front to back during a frame and
// rewound together at its end. The chain keeps the most blocks any frame needed, so a steady frame
// makes no heap call.
#include "renderer/frontend/FrameMemory.h"

#include "corelib/host/Common.h"
#include "corelib/memory/Heap.h"
#include "corelib/simd/SIMD.h"
#include "renderer/RenderSystem.h"
#include "renderer/model/ImposterGeometry.h"
#include "renderer/system/RenderCVars.h"

frameMemory_t* frameData = nullptr;
uint32_t frameMemoryGeneration = 0;
frameCursor_t frameCursor = {nullptr, nullptr};

// The cursor's position written back into the block it runs in.
static void R_SyncCurrentBlock(frameMemory_t* frame) {
  frameBlock_t* block = frame->currentBlock;
  if (block && frameCursor.end == block->base + block->size) {
    block->used = static_cast<int32_t>(frameCursor.next - block->base);
  }
}

// Makes the block current with `used` bytes taken.
static void R_EnterFrameBlock(frameMemory_t* frame, frameBlock_t* block, int32_t used) {
  frame->currentBlock = block;
  block->used = used;
  frameCursor.next = block->base + used;
  frameCursor.end = block->base + block->size;
}

static frameBlock_t* R_NewFrameBlock(const char* failure, int64_t size = MEMORY_BLOCK_SIZE) {
  const int64_t bytes = static_cast<int64_t>(offsetof(frameBlock_t, base)) + size;
  frameBlock_t* block = bytes <= 0x7fffffff ? static_cast<frameBlock_t*>(Mem_Alloc(static_cast<int>(bytes))) : nullptr;
  if (!block) {
    common->FatalError("%s", failure);
  }
  block->next = nullptr;
  block->size = static_cast<int32_t>(size);
  block->used = 0;
  return block;
}

// A request larger than a block: the smallest free large block that holds it (so a frame that
// repeats its requests gets the same blocks back), else a new one of the request's size in whole
// 64 KB.
static void* R_LargeFrameAlloc(frameMemory_t* frame, int64_t taken) {
  frameBlock_t* best = nullptr;
  for (frameBlock_t* block = frame->largeBlocks; block; block = block->next) {
    if (block->used == 0 && block->size >= taken && (!best || block->size < best->size)) {
      best = block;
    }
  }
  if (!best) {
    best = R_NewFrameBlock("R_FrameAlloc: Mem_Alloc() failed", (taken + 0xffff) & ~int64_t{0xffff});
    best->next = frame->largeBlocks;
    frame->largeBlocks = best;
  }
  best->used = best->size;
  frame->largeBlocksInUse++;
  return best->base;
}

// Bytes in use, with the high-water mark raised to them. With `rewind` every block is emptied as it
// is counted. The blocks after the current one are empty (only a rewind leads back to them), so
// the walk stops there, and the large blocks are walked only when the frame took one.
static int R_WalkFrameBlocks(frameMemory_t* frame, bool rewind) {
  R_SyncCurrentBlock(frame);
  int count = 0;
  for (frameBlock_t* block = frame->firstBlock; block; block = block->next) {
    count += block->used;
    if (rewind) {
      block->used = 0;
    }
    if (block == frame->currentBlock) {
      break;
    }
  }
  if (frame->largeBlocksInUse) {
    for (frameBlock_t* block = frame->largeBlocks; block; block = block->next) {
      count += block->used;
      if (rewind) {
        block->used = 0;
      }
    }
    if (rewind) {
      frame->largeBlocksInUse = 0;
    }
  }
  if (count > frame->highWaterMark) {
    frame->highWaterMark = count;
  }
  return count;
}

triSurfDeferredFrees_t* R_CurrentDeferredTriSurfs() { return frameData ? &frameData->deferredFrees : nullptr; }

static void R_DestroyFrameObjects(frameMemory_t* frame) {
  while (frameObject_t* o = frame->objects) {
    frame->objects = o->next;
    o->destroy(o->object);
  }
}

void R_FrameDestroyLater(void* object, void (*destroy)(void* object)) {
  frameObject_t* o = static_cast<frameObject_t*>(R_FrameAlloc(static_cast<int>(sizeof(frameObject_t)), __FILE__, __LINE__));
  o->destroy = destroy;
  o->object = object;
  o->next = frameData->objects;
  frameData->objects = o;
}

// The end of the frame's use of its memory: its objects and deferred surfaces go, the peak is kept
// and every block is empty again.
static void R_RewindFrameData(frameMemory_t* frame) {
  frameMemoryGeneration++;
  R_DestroyFrameObjects(frame);
  if (frame->deferredFrees.deferredFreeHead) {
    R_FreeDeferredTriSurfs(&frame->deferredFrees);
  }
  R_WalkFrameBlocks(frame, true);
  R_EnterFrameBlock(frame, frame->firstBlock, 0);
}

void R_ShutdownFrameData() {
  frameMemory_t* frame = frameData;
  if (!frame) {
    return;
  }
  frameMemoryGeneration++;
  R_DestroyFrameObjects(frame);
  R_FreeDeferredTriSurfs(&frame->deferredFrees);
  for (frameBlock_t* chain : {frame->firstBlock, frame->largeBlocks}) {
    for (frameBlock_t* block = chain; block;) {
      frameBlock_t* next = block->next;
      Mem_Free(block);
      block = next;
    }
  }
  Mem_Free(frame);
  frameData = nullptr;
  frameCursor = {nullptr, nullptr};
}

void R_InitFrameData() {
  R_ShutdownFrameData();
  frameMemory_t* frame = static_cast<frameMemory_t*>(Mem_ClearedAlloc(static_cast<int>(sizeof(frameMemory_t))));
  if (!frame) {
    common->FatalError("R_InitFrameData: Mem_Alloc() failed");
  }
  frameData = frame;
  frame->firstBlock = R_NewFrameBlock("R_InitFrameData: Mem_Alloc() failed");
  R_EnterFrameBlock(frame, frame->firstBlock, 0);
  frame->highWaterMark = 0;
  if (!r_lockSurfaces.GetBool()) {
    R_RewindFrameData(frame);
  }
}

void* R_FrameAllocSlow(int bytes, const char* file, int line) {
  (void)file, (void)line;
  frameMemory_t* frame = frameData;
  if (!frame || bytes < 0) {
    common->FatalError("R_FrameAlloc of %d bytes %s", bytes, frame ? "is negative" : "without frame data");
  }
  // The rounding always adds 1 to 16 bytes; done in 64 bits so no request can wrap round.
  const int64_t taken = (static_cast<int64_t>(bytes) + 16) & ~static_cast<int64_t>(15);
  if (taken > MEMORY_BLOCK_SIZE) {
    return R_LargeFrameAlloc(frame, taken);
  }
  R_SyncCurrentBlock(frame);
  frameBlock_t* block = frame->currentBlock;
  if (block->size - block->used >= taken) {
    R_EnterFrameBlock(frame, block, block->used + static_cast<int32_t>(taken));
    return frameCursor.next - taken;
  }
  frameBlock_t* next = block->next;
  if (!next) {
    next = R_NewFrameBlock("R_FrameAlloc: Mem_Alloc() failed");
    block->next = next;
  }
  if (next->size != MEMORY_BLOCK_SIZE) {
    common->FatalError("R_FrameAlloc of %d exceeded MEMORY_BLOCK_SIZE, memory corruption detected (%d != %d)",
                       static_cast<int>(taken), static_cast<int>(MEMORY_BLOCK_SIZE), next->size);
  }
  R_EnterFrameBlock(frame, next, static_cast<int32_t>(taken));
  return next->base;
}

void* R_ClearedFrameAlloc(int bytes) {
  void* memory = R_FrameAlloc(bytes, __FILE__, __LINE__);
  kySIMD::activeProcessor->Memset(memory, 0, bytes);
  return memory;
}

int R_CountFrameData() {
  frameMemory_t* frame = frameData;
  return frame ? R_WalkFrameBlocks(frame, false) : 0;
}

void R_ResetFrameData() {
  // Locked surfaces keep the last frame's records so it can be drawn again from a moved view.
  if (!frameData || r_lockSurfaces.GetBool()) {
    return;
  }
  // The queued imposter instances are frame memory.
  R_ClearImposterQueue();
  R_RewindFrameData(frameData);
}
