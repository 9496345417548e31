// The stuff cache: leaf surfaces of clutter quad trees in a pool of fixed 1 MB base blocks, a
// recently-used list evicted from its tail, entries from blocks of 256.
#include "renderer/model/StuffCache.h"

#include "corelib/host/CVar.h"
#include "corelib/host/Common.h"
#include "corelib/memory/BlockAlloc.h"
#include "corelib/memory/DynamicBlockAlloc.h"
#include "renderer/RenderSystem.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/model/ModelStuff.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/trisurf/TriSurface.h"

namespace {

constexpr int BASE_BLOCK_BYTES = 1048576;
typedef kyDynamicBlockAlloc<uint8_t, BASE_BLOCK_BYTES, 102400> stuffPool_t;
// The largest block a base block can give: all of it but its header.
constexpr int LARGEST_BLOCK = BASE_BLOCK_BYTES - stuffPool_t::HEADER_SIZE;

stuffPool_t pool;
kyBlockAlloc<stuffCacheEntry_t, 256> entryBlocks;
stuffCacheEntry_t* head = nullptr;
stuffCacheEntry_t* tail = nullptr;
int64_t usedBytes = 0;
int heapAllocations = 0;
bool started = false;

int CurrentFrame() { return renderSystemLocal.GetFrameCount(); }

int EntrySize(int numVerts, int numIndexes) { return numVerts * 32 + ((numIndexes * 2 + 15) & ~15); }

// The budget in bytes; the setting is held to 1..1024 MB so it neither overflows nor goes negative.
int64_t Budget() {
  int megs = r_stuffCacheMegs.GetInteger();
  megs = megs < 1 ? 1 : megs > 1024 ? 1024 : megs;
  return static_cast<int64_t>(megs) * BASE_BLOCK_BYTES;
}

int WantedBaseBlocks() {
  const int megs = r_stuffCacheMegs.GetInteger();
  return megs < 1 ? 1 : megs > 1024 ? 1024 : megs;
}

// Entries are made and freed on the main thread; another thread doing so while the render thread
// runs is reported and goes on.
void CheckMainThread(int line) {
  if (renderSystem && renderSystem->IsRenderThreadActive() && renderSideMarker != 0) {
    common->Printf("SMP warning %s:%d\n", __FILE__, line);
  }
}

void Unlink(stuffCacheEntry_t* entry) {
  if (entry->prev) {
    entry->prev->next = entry->next;
  } else {
    head = entry->next;
  }
  if (entry->next) {
    entry->next->prev = entry->prev;
  } else {
    tail = entry->prev;
  }
  entry->next = entry->prev = nullptr;
}

void LinkAtHead(stuffCacheEntry_t* entry) {
  entry->prev = nullptr;
  entry->next = head;
  if (head) head->prev = entry;
  head = entry;
  if (!tail) tail = entry;
}

stuffCacheEntry_t* NewEntry() {
  const int before = entryBlocks.GetTotalCount();
  stuffCacheEntry_t* entry = entryBlocks.Alloc();
  if (entryBlocks.GetTotalCount() != before) heapAllocations++;
  *entry = stuffCacheEntry_t{};
  return entry;
}

// Unlinks, frees and returns the entry to the free list.
void Drop(stuffCacheEntry_t* entry) {
  usedBytes -= entry->size;
  Unlink(entry);
  entry->Free();
  entryBlocks.Free(entry);
}

void EvictTail(bool report) {
  stuffCacheEntry_t* entry = tail;
  if (report && r_showStuffCache.GetBool()) common->Printf("StuffCache: Purge %i bytes\n", entry->size);
  Drop(entry);
}

bool AddBaseBlock() {
  if (!pool.AddFreeBaseBlock()) return false;
  heapAllocations++;
  return true;
}

class kyCVarCallback_ShowCacheMegs final : public kyCVarCallback {
public:
  // Wholly free base blocks go; then the pool is filled up to the new size. Blocks still in use
  // stay, and the budget evicts down to the new size over the next frames.
  void OnChanged() override {
    pool.ReleaseEmptyBaseBlocks();
    while (pool.GetNumBaseBlocks() < WantedBaseBlocks() && AddBaseBlock()) {
    }
  }
};
kyCVarCallback_ShowCacheMegs showCacheMegs;

}  // namespace

void stuffCacheEntry_t::Alloc(int numVerts, int numIndexes) {
  Free();
  surface = R_AllocStaticTriSurf();
  surface->deriveNormals = false;
  surface->tangentsValid = true;
  surface->foreignArrays = true;
  size = EntrySize(numVerts, numIndexes);
  lastUsedFrame = CurrentFrame();
  if (size > 0 && size <= LARGEST_BLOCK) {
    stuffPool_t::block_t* block = pool.AllocInternal(size);
    if (block) block = pool.ResizeInternal(block, size);
    pool.CountInternalAlloc(block);
    if (block) {
      uint8_t* memory = block->GetMemory();
      surface->verts = reinterpret_cast<kyDrawVert*>(memory);
      surface->indexes = reinterpret_cast<uint16_t*>(memory + static_cast<size_t>(numVerts) * 32);
      surface->vertsCapacity = numVerts;
      surface->indexesCapacity = numIndexes;
    }
  }
  CheckMainThread(__LINE__);
  R_FreeStaticTriSurfVertexCaches(surface);
}

void stuffCacheEntry_t::Free() {
  CheckMainThread(__LINE__);
  if (surface) {
    if (surface->verts) {
      auto* block = reinterpret_cast<stuffPool_t::block_t*>(reinterpret_cast<uint8_t*>(surface->verts) -
                                                            stuffPool_t::HEADER_SIZE);
      pool.CountInternalFree(block);
      pool.FreeInternal(block);
    }
    if (vertexCache) {
      if (surface->ambientCache) vertexCache->Free(surface->ambientCache);
      if (surface->indexCache) vertexCache->Free(surface->indexCache);
    }
    surface->ambientCache = nullptr;
    surface->indexCache = nullptr;
    R_UnlinkSharedTriSurfs(surface);
    surface->verts = nullptr;
    surface->indexes = nullptr;
    surface->numVerts = surface->numIndexes = 0;
    surface->vertsCapacity = surface->indexesCapacity = 0;
    R_FreeStaticTriSurf(surface);
  }
  if (owner) *owner = nullptr;
  surface = nullptr;
  owner = nullptr;
  next = prev = nullptr;
}

void R_InitStuffCache() {
  pool.Init();
  while (pool.GetNumBaseBlocks() < WantedBaseBlocks() && AddBaseBlock()) {
  }
  pool.SetGrowth(false);
  r_stuffCacheMegs.record->RegisterCallback(&showCacheMegs);
  started = true;
}

void R_ShutdownStuffCache() {
  if (!started) return;
  r_stuffCacheMegs.record->UnregisterCallback(&showCacheMegs);
  // The models are gone, and with them every leaf and its entry.
  while (tail) Drop(tail);
  entryBlocks.Shutdown();
  pool.Shutdown();
  started = false;
}

void R_ClearStuffCache() {
  while (tail) EvictTail(false);
}

const stuffCacheEntry_t* R_StuffCacheHead() { return head; }
int64_t R_StuffCacheUsedBytes() { return usedBytes; }
int R_StuffCacheBaseBlocks() { return pool.GetNumBaseBlocks(); }
int R_StuffCacheUsedBlocks() { return pool.GetNumUsedBlocks(); }
int R_StuffCacheHeapAllocations() { return heapAllocations; }

triSurface_t* R_StuffCacheLookup(stuffCacheEntry_t** owner, int numVerts, int numIndexes, bool& fill) {
  fill = false;
  const int frame = CurrentFrame();
  const int size = EntrySize(numVerts, numIndexes);
  if (stuffCacheEntry_t* entry = *owner) {
    // A leaf that once found no memory tries again while it could get some; otherwise it would
    // stay empty for as long as it stays in view.
    const bool starved = !entry->surface->verts && size > 0 && size <= LARGEST_BLOCK;
    if (!starved) {
      entry->lastUsedFrame = frame;
      if (entry != head) {
        Unlink(entry);
        LinkAtHead(entry);
      }
      return entry->surface;
    }
    Drop(entry);
  }
  const int64_t budget = Budget();
  while (tail && budget < size + usedBytes) {
    if (tail->lastUsedFrame > frame - 4) {
      common->Printf("Stuff cache not large enough for frame data, overflowed\n");
      break;
    }
    EvictTail(true);
  }
  if (r_showStuffCache.GetBool()) common->Printf("StuffCache: Alloc %i bytes\n", size);
  stuffCacheEntry_t* entry = NewEntry();
  entry->Alloc(numVerts, numIndexes);
  for (int retry = 0; retry < 4 && !entry->surface->verts; retry++) {
    if (!tail || tail->lastUsedFrame > frame - 8) break;
    EvictTail(true);
    entry->Alloc(numVerts, numIndexes);
  }
  LinkAtHead(entry);
  usedBytes += entry->size;
  *owner = entry;
  entry->owner = owner;
  fill = entry->surface->indexesCapacity > 0;
  return entry->surface;
}

void R_StuffCacheRelease(stuffCacheEntry_t** owner) {
  if (stuffCacheEntry_t* entry = *owner) Drop(entry);
  *owner = nullptr;
}
