// Storage of collision models: growing the polygon and brush arrays with their pools, node and
// reference blocks, record copies, the surface type at a contact and the check-count caches.
#include <cmath>
#include <cstring>
#include <mutex>

#include "collision/CollisionModelManagerLocal.h"
#include "collision/CollisionQuery.h"
#include "framework/decls/types/DeclSurfaceTypeMap.h"
#include "corelib/memory/Heap.h"
#include "renderer/Material.h"
#include "renderer/SurfaceTypeMapManager.h"

namespace {

// Polygons and their edges grow by a fixed step. Brushes grow by their current capacity instead,
// so small models stay small, and MAX_BRUSH_GROWTH caps that step.
constexpr int POLYGON_GROWTH = 1024;
constexpr int POLYGON_EDGE_GROWTH = 1024;
constexpr int MAX_BRUSH_GROWTH = 256;
// Blocks of this many references while a model holds fewer, of REF_BLOCK_LARGE after.
constexpr int REF_BLOCK_SMALL = 8;
constexpr int REF_BLOCK_LARGE = 256;

// Takes an element from the head block, first adding a block of blockSize elements when the chain
// is empty or the head block is used up. Free elements are linked through their link member.
template <typename T>
T* TakeFromBlocks(collisionBlock_t*& chain, int blockSize, T* T::*link) {
  // Looking at the head block alone is enough, because a new block is pushed in front only once
  // the head's free list is empty. blockSize matters only at that moment; otherwise it is ignored.
  if (!chain || !chain->freeList) {
    if (blockSize < 1) blockSize = 1;
    const int bytes = static_cast<int>(sizeof(collisionBlock_t) + sizeof(T) * static_cast<size_t>(blockSize));
    collisionBlock_t* block = static_cast<collisionBlock_t*>(Mem_ClearedAlloc(bytes));
    block->size = bytes;
    // The elements follow the block header in the same allocation, so the header's size must suit
    // the alignment of T.
    T* elements = reinterpret_cast<T*>(block + 1);
    for (int i = 0; i < blockSize - 1; i++) elements[i].*link = &elements[i + 1];
    elements[blockSize - 1].*link = nullptr;
    block->freeList = elements;
    block->next = chain;
    chain = block;
  }
  T* element = static_cast<T*>(chain->freeList);
  chain->freeList = element->*link;
  // Clears the free-list pointer out of the element. For nodes the link is parent, so a root would
  // otherwise seem to hang below the next free node, and SubdivideNode's walk up the parents would
  // run into unused nodes.
  element->*link = nullptr;
  return element;
}

// Moves an array to a larger allocation bytewise and frees the old one, so T must survive a plain
// memory copy and pointers into the old array go stale. Elements past oldCount are not cleared
// here; the Alloc methods zero each record as they hand it out.
template <typename T>
T* MoveToAligned(T* old, int oldCount, int newCount, int alignment) {
  T* fresh = static_cast<T*>(Mem_AllocAligned(static_cast<int>(sizeof(T)) * newCount, alignment));
  if (oldCount > 0) std::memcpy(static_cast<void*>(fresh), old, sizeof(T) * static_cast<size_t>(oldCount));
  Mem_FreeAligned(old);
  return fresh;
}

float WrapUnit(float v) { return (v < 0.0f || v > 1.0f) ? v - std::floor(v) : v; }

void ReplaceZeroedBits(uint32_t*& bits, int32_t wanted) {
  Mem_Free(bits);
  bits = static_cast<uint32_t*>(Mem_ClearedAlloc(wanted * static_cast<int>(sizeof(uint32_t))));
}

// The side bits and their marks come along for vertices and edges.
void ReplaceZeroed(uint16_t*& stamps, uint32_t** sides, uint32_t** computed, int32_t& capacity, int32_t wanted) {
  // Buffers only ever grow. Growing discards the old stamps and bits rather than copying them, so
  // it must not happen in the middle of a pass that relies on its marks.
  if (capacity >= wanted) return;
  Mem_Free(stamps);
  stamps = static_cast<uint16_t*>(Mem_ClearedAlloc(wanted * static_cast<int>(sizeof(uint16_t))));
  if (sides) {
    ReplaceZeroedBits(*sides, wanted);
    ReplaceZeroedBits(*computed, wanted);
  }
  capacity = wanted;
}

}  // namespace

// Appends a zeroed polygon with room for numEdges edge numbers, which the caller fills in. The
// returned pointer lasts only until a later call has to move the polygon array.
collisionPolygon_t* kyCollisionModelManagerLocal::AllocPolygon(kyCollisionModelLocal* model, int numEdges) const {
  // The packed lines, starts and lists were worked out from the polygons as they stood, so adding
  // one makes them stale.
  model->DropPacking();
  if (model->numPolygons >= model->maxPolygons) {
    const int grown = model->maxPolygons + POLYGON_GROWTH;
    model->polygons = MoveToAligned(model->polygons, model->numPolygons, grown, 64);
    model->maxPolygons = grown;
  }
  // With room for 1024 edges, 1000 used and 1100 wanted, 2100 are needed: the first step gives
  // 2048, which is too few, and the loop goes on to 3072.
  if (model->numPolygonEdges + numEdges > model->maxPolygonEdges) {
    // A polygon longer than one growth step still gets room for all its edges.
    int grown = model->maxPolygonEdges + POLYGON_EDGE_GROWTH;
    while (grown < model->numPolygonEdges + numEdges) grown += POLYGON_EDGE_GROWTH;
    // Polygons hold offsets into the pool, which stay valid when it moves.
    model->polygonEdges = MoveToAligned(model->polygonEdges, model->numPolygonEdges, grown, 16);
    model->maxPolygonEdges = grown;
  }
  collisionPolygon_t* polygon = &model->polygons[model->numPolygons++];
  std::memset(static_cast<void*>(polygon), 0, sizeof(*polygon));
  polygon->numEdges = static_cast<uint16_t>(numEdges);
  polygon->edges = static_cast<uint32_t>(model->numPolygonEdges);
  model->numPolygonEdges += numEdges;
  return polygon;
}

// Appends a zeroed brush with room for numPlanes planes. Either array may move, so brush and plane
// pointers taken earlier must be fetched again afterwards.
collisionBrush_t* kyCollisionModelManagerLocal::AllocBrush(kyCollisionModelLocal* model, int numPlanes) const {
  if (model->numBrushes >= model->maxBrushes) {
    // Capacity runs 4, 8, 16 and so on up to 256, then 512, 768, adding 256 each time.
    int step = model->maxBrushes == 0 ? 4 : model->maxBrushes;
    if (step > MAX_BRUSH_GROWTH) step = MAX_BRUSH_GROWTH;
    const int grown = model->maxBrushes + step;
    model->brushes = MoveToAligned(model->brushes, model->numBrushes, grown, 64);
    model->maxBrushes = grown;
  }
  const int need = model->numBrushPlanes + numPlanes;
  if (need > model->maxBrushPlanes) {
    // The step starts at the current capacity, at most 256, and widens until the request fits.
    // From 0 with 20 planes needed it goes 8, 16, 32; from 256 with 1000 needed it goes 256, 512,
    // 768, giving 1024.
    int step = model->maxBrushPlanes == 0 ? 8 : (model->maxBrushPlanes > 256 ? 256 : model->maxBrushPlanes);
    while (model->maxBrushPlanes + step < need) step = step <= 256 ? step * 2 : step + 256;
    const int grown = model->maxBrushPlanes + step;
    kyPlane* old = model->brushPlanes;
    kyPlane* fresh = MoveToAligned(old, model->numBrushPlanes, grown, 16);
    // Brushes hold pointers into the plane pool, not offsets as polygons do, so each is rebased:
    // planes that began 12 entries into the old pool begin 12 entries into the new one. The brush
    // being added is not counted yet and gets its pointer below.
    for (int i = 0; i < model->numBrushes; i++) {
      model->brushes[i].planes = fresh + (model->brushes[i].planes - old);
    }
    model->brushPlanes = fresh;
    model->maxBrushPlanes = grown;
  }
  collisionBrush_t* brush = &model->brushes[model->numBrushes++];
  std::memset(static_cast<void*>(brush), 0, sizeof(*brush));
  brush->numPlanes = numPlanes;
  brush->planes = model->brushPlanes + model->numBrushPlanes;
  model->numBrushPlanes += numPlanes;
  return brush;
}

// A new node comes back zeroed, so its planeType is 0, which means a split on x. The caller must
// set it to -1 to make a leaf.
collisionNode_t* kyCollisionModelManagerLocal::AllocNode(kyCollisionModelLocal* model, int blockSize) const {
  return TakeFromBlocks(model->nodeBlocks, blockSize, &collisionNode_t::parent);
}

collisionRef_t* kyCollisionModelManagerLocal::AllocPolygonRef(kyCollisionModelLocal* model, int blockSize) const {
  return TakeFromBlocks(model->polygonRefBlocks, blockSize, &collisionRef_t::next);
}

collisionRef_t* kyCollisionModelManagerLocal::AllocBrushRef(kyCollisionModelLocal* model, int blockSize) const {
  return TakeFromBlocks(model->brushRefBlocks, blockSize, &collisionRef_t::next);
}

// Puts the reference at the front of this node's list without looking at bounds or duplicates;
// InsertPolygonRef is what finds the right nodes. When references are only added, the first eight
// share a small block and the ninth opens a block of 256.
void kyCollisionModelManagerLocal::AddPolygonRef(kyCollisionModelLocal* model, collisionNode_t* node,
                                                 int polygonNum) const {
  model->DropPacking();
  collisionRef_t* ref =
      AllocPolygonRef(model, model->numPolygonRefs < REF_BLOCK_SMALL ? REF_BLOCK_SMALL : REF_BLOCK_LARGE);
  ref->index = polygonNum;
  ref->next = node->polygons;
  node->polygons = ref;
  CM_DropPacking(node);
  model->numPolygonRefs++;
}

// Unlike AddPolygonRef this leaves the packing alone, since only polygon lists are packed.
void kyCollisionModelManagerLocal::AddBrushRef(kyCollisionModelLocal* model, collisionNode_t* node,
                                               int brushNum) const {
  collisionRef_t* ref = AllocBrushRef(model, model->numBrushRefs < REF_BLOCK_SMALL ? REF_BLOCK_SMALL : REF_BLOCK_LARGE);
  ref->index = brushNum;
  ref->next = node->brushes;
  node->brushes = ref;
  model->numBrushRefs++;
}

// The target must already have room for the source's edges, as AllocPolygon gives it. Edge numbers
// are copied unchanged, so they mean the same edges only if both models number them alike;
// otherwise the caller has to remap them.
void kyCollisionModelManagerLocal::CopyPolygon(kyCollisionModelLocal* toModel, collisionPolygon_t* to,
                                               const kyCollisionModelLocal* fromModel,
                                               const collisionPolygon_t* from) const {
  toModel->DropPacking();
  // The offset belongs to the target model's pool and must survive the record copy, or the polygon
  // would name someone else's edges.
  const uint32_t keep = to->edges;
  *to = *from;
  to->edges = keep;
  std::memcpy(toModel->PolygonEdges(*to), fromModel->PolygonEdges(*from), sizeof(int16_t) * from->numEdges);
}

// The target keeps its own plane storage, which must hold at least from->numPlanes planes. Without
// that, both brushes would share the source's planes.
void kyCollisionModelManagerLocal::CopyBrush(collisionBrush_t* to, const collisionBrush_t* from) const {
  kyPlane* keep = to->planes;
  *to = *from;
  to->planes = keep;
  std::memcpy(static_cast<void*>(keep), from->planes, sizeof(kyPlane) * static_cast<size_t>(from->numPlanes));
}

void kyCollisionModelManagerLocal::AddBrushCopy(kyCollisionModelLocal* model, const collisionBrush_t* brush) const {
  // The source may live in this model's own pool, which the allocation can move.
  const bool own = brush >= model->brushes && brush < model->brushes + model->numBrushes;
  // An index survives the move of the brush array where the pointer would not. The source fetched
  // again through it also carries the rebased plane pointer that CopyBrush reads.
  const int ownIndex = own ? static_cast<int>(brush - model->brushes) : -1;
  collisionBrush_t* copy = AllocBrush(model, brush->numPlanes);
  if (own) brush = &model->brushes[ownIndex];
  CopyBrush(copy, brush);
  // The copy is linked at the root whatever its bounds; it is not sorted down the tree here.
  AddBrushRef(model, model->node, static_cast<int>(copy - model->brushes));
}

// Projects the point along the largest axis of the normal and keeps the other two in cyclic order:
// y,z for x, then z,x for y, then x,y for z. On a tie x wins over y and y over z, so a normal of
// (0.7, 0, 0.7) uses y and z.
void CM_SurfaceTexCoords(const collisionPolygon_t& polygon, const kyVec3& point, float st[2]) {
  const kyVec3& n = polygon.plane.Normal();
  const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
  float a, b;
  if (ax >= ay && ax >= az) {
    a = point.y, b = point.z;
  } else if (ay >= az) {
    a = point.z, b = point.x;
  } else {
    a = point.x, b = point.y;
  }
  const float* m = polygon.texMatrix;
  // Offsets count in 65536ths of a texture repeat, so 16384 shifts by 0.25. A projected 10 scaled
  // by 0.01 with an offset of 32768 gives 0.1 + 0.5 = 0.6.
  st[0] = WrapUnit(a * m[0] + b * m[2] + polygon.texOffset[0] / 65536.0f);
  st[1] = WrapUnit(a * m[1] + b * m[3] + polygon.texOffset[1] / 65536.0f);
}

// Tries the maps first, as they can vary across the surface, then the material's own type. Without
// a polygon there are no texture coordinates, so the maps are skipped. colour may be null.
const zuDeclSurfaceType* kyCollisionModelManagerLocal::GetContactSurfaceType(const contactInfo_t& contact,
                                                                              const collisionPolygon_t* polygon,
                                                                              float* colour) const {
  const kyMaterial* material = contact.material;
  if (!material) return nullptr;
  const zuDeclSurfaceTypeMap* map = material->GetSurfaceTypeMap();
  if (polygon && (map || material->surfaceTypeMap)) {
    float st[2];
    CM_SurfaceTexCoords(*polygon, contact.point, st);
    // A binary map answers alone, null included.
    if (!map) return material->surfaceTypeMap->GetSurfaceType(st, colour);
    // A null answer from this map is not final: it falls through to the material's own colour and
    // type.
    if (const zuDeclSurfaceType* type = map->GetSurfaceType(st, colour)) return type;
  }
  if (colour) {
    const kyVec3 c = material->GetSurfaceColor();
    colour[0] = c.x, colour[1] = c.y, colour[2] = c.z;
  }
  return material->GetSurfaceType();
}

void kyCollisionModelManagerLocal::CreateThreadCheckCache(collisionCheckCache_t& cache,
                                                          const collisionCheckCache_t& mainCache) const {
  // Overwrites the record without freeing anything, so it must not own buffers yet. The zero
  // capacities make the calls below allocate wherever the main cache has room.
  std::memset(&cache, 0, sizeof(cache));
  ReplaceZeroed(cache.vertexStamp, &cache.vertexSides, &cache.vertexComputed, cache.vertexCapacity,
                mainCache.vertexCapacity);
  ReplaceZeroed(cache.edgeStamp, &cache.edgeSides, &cache.edgeComputed, cache.edgeCapacity,
                mainCache.edgeCapacity);
  ReplaceZeroed(cache.polygonStamp, nullptr, nullptr, cache.polygonCapacity, mainCache.polygonCapacity);
  ReplaceZeroed(cache.brushStamp, nullptr, nullptr, cache.brushCapacity, mainCache.brushCapacity);
}

void kyCollisionModelManagerLocal::GrowCheckCache(collisionCheckCache_t& cache,
                                                  const kyCollisionModelLocal& model) const {
  if (cache.vertexCapacity >= model.maxVertices && cache.edgeCapacity >= model.maxEdges &&
      cache.polygonCapacity >= model.maxPolygons && cache.brushCapacity >= model.maxBrushes) {
    return;
  }
  // A registering thread sizes its cache from the main record's capacities under the lock.
  std::unique_lock<std::mutex> hold(threadLock, std::defer_lock);
  // Only the main record's cache is read by other threads when they register, so other caches grow
  // without the lock.
  if (mainQuery && &cache == &mainQuery->checkCache) hold.lock();
  ReplaceZeroed(cache.vertexStamp, &cache.vertexSides, &cache.vertexComputed, cache.vertexCapacity,
                model.maxVertices);
  ReplaceZeroed(cache.edgeStamp, &cache.edgeSides, &cache.edgeComputed, cache.edgeCapacity, model.maxEdges);
  ReplaceZeroed(cache.polygonStamp, nullptr, nullptr, cache.polygonCapacity, model.maxPolygons);
  ReplaceZeroed(cache.brushStamp, nullptr, nullptr, cache.brushCapacity, model.maxBrushes);
}

void kyCollisionModelManagerLocal::FreeCheckCache(collisionCheckCache_t& cache) const {
  Mem_Free(cache.vertexStamp);
  Mem_Free(cache.vertexSides);
  Mem_Free(cache.vertexComputed);
  Mem_Free(cache.edgeStamp);
  Mem_Free(cache.edgeSides);
  Mem_Free(cache.edgeComputed);
  Mem_Free(cache.polygonStamp);
  Mem_Free(cache.brushStamp);
  // The capacities must go to zero with the pointers, or GrowCheckCache would think the cache
  // large enough and leave its stamps null.
  std::memset(&cache, 0, sizeof(cache));
}

// Starts a new pass by making every earlier stamp stale, without touching the arrays. The count
// runs from 1 to 0xffff, so a zeroed stamp never matches it.
void kyCollisionModelManagerLocal::NextCheckCount(collisionCheckCache_t& cache) const {
  // Before the 16-bit count starts over, the stamps are cleared; otherwise an entry stamped 5 long
  // ago would look visited when the count reaches 5 again. The count then goes on at 1.
  if (cache.checkCount == 0xffff) {
    cache.checkCount = 0;
    auto clear = [](uint16_t* stamps, int32_t count) {
      if (stamps) std::memset(stamps, 0, sizeof(uint16_t) * static_cast<size_t>(count));
    };
    clear(cache.vertexStamp, cache.vertexCapacity);
    clear(cache.edgeStamp, cache.edgeCapacity);
    clear(cache.polygonStamp, cache.polygonCapacity);
    clear(cache.brushStamp, cache.brushCapacity);
  }
  cache.checkCount++;
}
