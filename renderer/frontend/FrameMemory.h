// Frame memory: the bump allocator every short-lived front-end record comes from, rewound in one
// step once the back end has drawn the frame. The same record carries the frame's deferred
// triangle-surface frees and the two back-end command lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "renderer/backend/BackEnd.h"
#include "renderer/trisurf/TriSurface.h"

enum { MEMORY_BLOCK_SIZE = 0x100000 };

// One heap block of frame memory; the data area starts 16 bytes after the block.
struct frameBlock_t {
  frameBlock_t* next;
  int32_t size;  // MEMORY_BLOCK_SIZE in the main chain; a large block's own size
  int32_t used;  // a multiple of 16
#if UINTPTR_MAX == 0xffffffffu
  int32_t spare;  // the header stays 16 bytes on a 32-bit build
#endif
  uint8_t base[MEMORY_BLOCK_SIZE];  // a large block's data area is its own size
};
static_assert(sizeof(void*) + 8 <= 16 && offsetof(frameBlock_t, base) == 16, "the data area starts 16 bytes in");

// An object in frame memory whose destructor runs when the frame's memory is rewound.
struct frameObject_t {
  frameObject_t* next;
  void (*destroy)(void* object);
  void* object;
};

// The frame data, one record reached through `frameData` (null before R_InitFrameData and after
// R_ShutdownFrameData).
struct frameMemory_t {
  frameBlock_t* firstBlock;
  frameBlock_t* currentBlock;
  // Blocks made for single requests larger than MEMORY_BLOCK_SIZE, each wholly used by one
  // request; kept across frames like the main chain, so a steady frame reuses them.
  frameBlock_t* largeBlocks;
  int32_t largeBlocksInUse;  // large blocks handed out since the last rewind
  // Triangle surfaces whose free waits for the end of the frame, linked through the surfaces.
  triSurfDeferredFrees_t deferredFrees;
  frameObject_t* objects;  // newest first
  int32_t highWaterMark;  // the most bytes ever found in use
  int32_t activeCommandList;  // the list the front end appends to; the back end runs the other
  int32_t numCommands[2];
  renderCommand_t commands[2][MAX_RENDER_COMMANDS];
};

extern frameMemory_t* frameData;
// Counts the times frame memory was rewound, made or released: what keeps a pointer into it
// across calls checks that the count has not moved.
extern uint32_t frameMemoryGeneration;

// (Re)creates the frame data with one block; a heap refusal is a fatal error.
void R_InitFrameData();
// Releases the deferred surfaces, every block and the record; nothing without a record.
void R_ShutdownFrameData();
// Where the next request of the current block goes and where that block ends; both null without
// frame data. The current block's `used` is brought up to date from it whenever the allocator
// leaves the block, counts or rewinds, so the common case stores one pointer and reads nothing
// through the frame record. Hidden, so position-independent code reaches it directly rather than
// through the global offset table (nothing outside the program links the renderer).
struct frameCursor_t {
  uint8_t* next;
  uint8_t* end;
};
extern __attribute__((visibility("hidden"))) frameCursor_t frameCursor;

// Memory valid until the next reset, at a multiple of 16 bytes from its block's data area. The
// file and line name the caller and are not used. A request of MEMORY_BLOCK_SIZE bytes or more
// takes a large block of its own; a heap refusal is a fatal error. The common case (room in the
// current block) is a load, an add, a compare and a store here; everything else is
// R_FrameAllocSlow.
void* R_FrameAllocSlow(int bytes, const char* file, int line);
inline void* R_FrameAlloc(int bytes, const char* file, int line) {
  // A negative request becomes huge here and so takes the slow path, which refuses it. Done in
  // 64 bits, so neither sum can wrap: an address plus less than 2^33 stays far below 2^64.
  const uint64_t taken = (static_cast<uint64_t>(static_cast<uint32_t>(bytes)) + 16) & ~uint64_t{15};
  uint8_t* const memory = frameCursor.next;
  const uint64_t after = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(memory)) + taken;
  if (__builtin_expect(after <= static_cast<uint64_t>(reinterpret_cast<uintptr_t>(frameCursor.end)), 1)) {
    frameCursor.next = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(after));
    return memory;
  }
  return R_FrameAllocSlow(bytes, file, line);
}
// R_FrameAlloc filled with zeros.
void* R_ClearedFrameAlloc(int bytes);
// Makes the destructor run at the next rewind (or shutdown) of the frame data, before older ones.
void R_FrameDestroyLater(void* object, void (*destroy)(void* object));
// A value-initialised T in frame memory (at most 16-byte aligned), destroyed with the frame: for
// records that own heap memory of their own.
template <class T>
T* R_FrameNew() {
  static_assert(alignof(T) <= 16, "frame memory is 16-byte aligned");
  T* object = new (R_FrameAlloc(static_cast<int>(sizeof(T)), __FILE__, __LINE__)) T();
  R_FrameDestroyLater(object, [](void* o) { static_cast<T*>(o)->~T(); });
  return object;
}
// Bytes in use now; raises the high-water mark.
int R_CountFrameData();

// R_ResetFrameData (declared with the render system) frees the deferred surfaces, records the peak
// and rewinds every block; while r_lockSurfaces is set it leaves the frame as it is.
