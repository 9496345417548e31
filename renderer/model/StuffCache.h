// The stuff cache: the built geometry of clutter quad-tree leaves kept between frames in a fixed
// pool of r_stuffCacheMegs MB, least recently used first out, never what the last frames used.
#pragma once

#include <cstdint>

struct triSurface_t;

// One cached leaf surface.
struct stuffCacheEntry_t {
  int32_t size;  // numVerts * 32 + numIndexes * 2 rounded up to 16
  triSurface_t* surface;
  stuffCacheEntry_t* next;  // towards the least recently used end
  stuffCacheEntry_t* prev;  // towards the most recently used end
  stuffCacheEntry_t** owner;  // the cacheEntry field of the leaf that uses it
  int32_t lastUsedFrame;
  stuffCacheEntry_t* freeNext;

  // Frees what the entry holds and gives it a surface with room for the counts, or an empty
  // surface when the pool has no block for them.
  void Alloc(int numVerts, int numIndexes);
  // Gives the memory back and frees the surface; callers unlink the entry first.
  void Free();
};

// Called by the render system's start-up, shutdown and render-thread changes.
void R_InitStuffCache();
void R_ShutdownStuffCache();
void R_ClearStuffCache();

// The most recently used entry, null when the cache holds nothing.
const stuffCacheEntry_t* R_StuffCacheHead();
// Bytes counted against the budget.
int64_t R_StuffCacheUsedBytes();
// Base blocks the pool holds, and its blocks in use.
int R_StuffCacheBaseBlocks();
int R_StuffCacheUsedBlocks();
// Heap allocations the cache made (entry blocks and base blocks), for checking steady frames.
int R_StuffCacheHeapAllocations();

// The leaf side of an entry: a hit moves it to the head; a miss makes one, evicting within the
// budget, and returns it for the caller to fill. fill is set when the new surface wants filling.
triSurface_t* R_StuffCacheLookup(stuffCacheEntry_t** owner, int numVerts, int numIndexes, bool& fill);
// Releases the leaf's entry when the leaf goes.
void R_StuffCacheRelease(stuffCacheEntry_t** owner);
