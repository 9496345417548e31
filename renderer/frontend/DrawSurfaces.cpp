// Draw surfaces of a view: appending, registers, deforms, ambient volumes and sorting.
#include "renderer/frontend/DrawSurfaces.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "renderer/Material.h"
#include "renderer/backend/DrawView.h"
#include "renderer/frontend/Culling.h"
#include "renderer/frontend/Deform.h"
#include "renderer/frontend/FrameMemory.h"
#include "renderer/model/RenderModel.h"
#include "renderer/trisurf/TriSurface.h"
#include "renderer/world/RenderWorldLocal.h"

float translucentSortCounter = 0.0f;

namespace {

constexpr int FIRST_SURF_CAPACITY = 0x4000;

drawSurf_t* NewDrawSurf() { return static_cast<drawSurf_t*>(R_FrameAlloc(sizeof(drawSurf_t), __FILE__, __LINE__)); }

// Grows the array to 16384 entries when empty and doubles it when full; the old array is left to
// the frame reset.
__attribute__((noinline)) void GrowSurfList(viewDef_t* view) {
  const int capacity = view->surfCapacity == 0 ? FIRST_SURF_CAPACITY : view->surfCapacity * 2;
  drawSurf_t** grown =
      static_cast<drawSurf_t**>(R_FrameAlloc(capacity * static_cast<int>(sizeof(drawSurf_t*)), __FILE__, __LINE__));
  if (view->surfCount > 0) {
    memcpy(grown, view->surfList, sizeof(drawSurf_t*) * static_cast<size_t>(view->surfCount));
  }
  view->surfList = grown;
  view->surfCapacity = capacity;
}

// Appends the pointer, growing the array when it is full.
inline void AppendSurf(viewDef_t* view, drawSurf_t* surf) {
  if (__builtin_expect(view->surfCount == view->surfCapacity, 0)) GrowSurfList(view);
  view->surfList[view->surfCount++] = surf;
}

void FillSurf(drawSurf_t* s, const triSurface_t* geo, const viewEntity_t* space, const kyMaterial* material,
              const kyScreenRect* scissor) {
  s->geo = geo;
  s->space = space;
  s->material = material;
  s->registers = nullptr;
  s->nextOnLight = nullptr;
  if (scissor) {
    s->scissor = *scissor;
  } else {
    s->scissor.Clear();
  }
  s->kind = DSK_NORMAL;
  s->interactionValue = 0;
  s->programVariant = 0;
  // Frame memory is not cleared and the back end reads these of every surface: left alone they
  // would hold what the last frame put there (a stale "wants depth" bit picks another program).
  s->flags = 0;
  s->shadowLength = 0.0f;
  s->ambientVolumes = nullptr;
}

}  // namespace

namespace {

// Register blocks already evaluated in this view, found again by what they were evaluated from:
// the material, its 12 shader parameters (or none) and the value. The view's time and global
// parameters and the material global registers are the rest of the evaluation's input, kept
// beside the blocks (a change of any empties the memo); a sound emitter's
// amplitude is read live, so surfaces with one are always evaluated. Entities of one kind mostly
// share their parameters, so a view of thousands of surfaces evaluates a few dozen blocks.
// Direct-mapped: a colliding block replaces the one before.
struct evaluatedRegisters_t {
  uint32_t epoch;
  int32_t value;
  const kyMaterial* material;
  const float* registers;
  bool hasParms;
  float parms[MAX_ENTITY_SHADER_PARMS];
};

struct registerMemo_t {
  // What the blocks were evaluated under; any change empties the memo.
  const viewDef_t* view = nullptr;
  uint32_t generation = 0;
  float timeSeconds = 0.0f;
  float globals[8] = {};
  float expressionValues[GLOBAL_EXPRESSION_VALUES] = {};
  uint32_t epoch = 1;  // slots of another epoch are empty
  static constexpr int SLOT_BITS = 8;
  evaluatedRegisters_t slots[1 << SLOT_BITS] = {};
};
registerMemo_t registerMemo;  // a global of the front end's thread, as the translucent counter is

// The bits in which count floats differ, OR-ed together: 0 when they are alike bit for bit.
template <int count>
inline uint32_t DifferingBits(const float* a, const float* b) {
  uint32_t differ = 0;
  for (int i = 0; i < count; i++) {
    uint32_t x, y;
    memcpy(&x, &a[i], 4);
    memcpy(&y, &b[i], 4);
    differ |= x ^ y;
  }
  return differ;
}

// Whether the view, the frame memory or an input every block shares has changed since the memo's
// blocks were evaluated, without a branch a compare.
inline bool MemoStale(const registerMemo_t& memo, const viewDef_t* view) {
  static_assert(sizeof(view->globalShaderParms) == sizeof(memo.globals), "the view's global parameters");
  uint64_t differ = (reinterpret_cast<uintptr_t>(memo.view) ^ reinterpret_cast<uintptr_t>(view)) |
                    (memo.generation ^ frameMemoryGeneration);
  differ |= DifferingBits<8>(memo.globals, view->globalShaderParms);
  differ |= DifferingBits<GLOBAL_EXPRESSION_VALUES>(memo.expressionValues, globalExpressionValues);
  return (differ != 0) | (memo.timeSeconds != view->timeSeconds);
}

// The memo's slot for these inputs: the material and the parameters that most often tell
// entities apart.
inline evaluatedRegisters_t& MemoSlot(const kyMaterial* material, const float* shaderParms, int value) {
  uint64_t h = reinterpret_cast<uintptr_t>(material) ^ static_cast<uint32_t>(value);
  if (shaderParms) {
    uint32_t bits[4];
    memcpy(bits, shaderParms, sizeof(bits));
    h ^= (static_cast<uint64_t>(bits[0] ^ bits[2]) << 32 | (bits[1] ^ bits[3])) * 0x9E3779B97F4A7C15ull;
  }
  return registerMemo.slots[(h * 0x9E3779B97F4A7C15ull) >> (64 - registerMemo_t::SLOT_BITS)];
}

#if defined(__SSE2__)
inline __m128i XorBits4(const float* a, const float* b) {
  return _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(b)));
}
#endif

// Whether the slot holds the block these inputs evaluate to now: the memo not stale, the slot of
// its epoch and evaluated from the same material, value and parameters (compared by their bits,
// as equal bits evaluate alike). Every compare is folded into one value and tested once.
inline bool MemoHit(const evaluatedRegisters_t& slot, const kyMaterial* material, const float* shaderParms,
                    const viewDef_t* view, int value) {
  const registerMemo_t& memo = registerMemo;
  uint64_t differ = (reinterpret_cast<uintptr_t>(memo.view) ^ reinterpret_cast<uintptr_t>(view)) |
                    (memo.generation ^ frameMemoryGeneration) | (slot.epoch ^ memo.epoch) |
                    (reinterpret_cast<uintptr_t>(slot.material) ^ reinterpret_cast<uintptr_t>(material)) |
                    static_cast<uint32_t>(slot.value ^ value) |
                    static_cast<uint32_t>(slot.hasParms != (shaderParms != nullptr)) |
                    static_cast<uint32_t>(memo.timeSeconds != view->timeSeconds);
#if defined(__SSE2__)
  static_assert(GLOBAL_EXPRESSION_VALUES == 18 && MAX_ENTITY_SHADER_PARMS == 12, "the vector compares' widths");
  const float* g = globalExpressionValues;
  __m128i v = _mm_or_si128(XorBits4(memo.globals, view->globalShaderParms),
                           XorBits4(memo.globals + 4, view->globalShaderParms + 4));
  v = _mm_or_si128(v, _mm_or_si128(XorBits4(memo.expressionValues, g), XorBits4(memo.expressionValues + 4, g + 4)));
  v = _mm_or_si128(v, _mm_or_si128(XorBits4(memo.expressionValues + 8, g + 8),
                                   XorBits4(memo.expressionValues + 12, g + 12)));
  v = _mm_or_si128(v, _mm_xor_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(memo.expressionValues + 16)),
                                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(g + 16))));
  if (shaderParms) {
    v = _mm_or_si128(v, _mm_or_si128(XorBits4(slot.parms, shaderParms), XorBits4(slot.parms + 4, shaderParms + 4)));
    v = _mm_or_si128(v, XorBits4(slot.parms + 8, shaderParms + 8));
  }
  differ |= static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi32(v, _mm_setzero_si128())) ^ 0xffff);
#else
  differ |= DifferingBits<8>(memo.globals, view->globalShaderParms);
  differ |= DifferingBits<GLOBAL_EXPRESSION_VALUES>(memo.expressionValues, globalExpressionValues);
  if (shaderParms) differ |= DifferingBits<MAX_ENTITY_SHADER_PARMS>(slot.parms, shaderParms);
#endif
  return differ == 0;
}

// The miss: the block evaluated into frame memory and, with a slot, kept there (the memo emptied
// first when stale). Out of line, so the hit costs no more than its compares.
__attribute__((noinline)) const float* EvaluateSurfaceRegisters(const kyMaterial* material, const float* shaderParms,
                                                                kySoundEmitter* emitter, const viewDef_t* view,
                                                                int value, evaluatedRegisters_t* slot) {
  registerMemo_t& memo = registerMemo;
  if (slot && MemoStale(memo, view)) {
    memo.view = view;
    memo.generation = frameMemoryGeneration;
    memo.timeSeconds = view->timeSeconds;
    memcpy(memo.globals, view->globalShaderParms, sizeof(memo.globals));
    memcpy(memo.expressionValues, globalExpressionValues, sizeof(memo.expressionValues));
    memo.epoch++;
  }
  float* registers = static_cast<float*>(
      R_FrameAlloc(material->GetNumRegisters() * static_cast<int>(sizeof(float)), __FILE__, __LINE__));
  R_EvaluateExpression(material, registers, shaderParms, view->timeSeconds, view->globalShaderParms, emitter, value);
  if (slot) {
    slot->epoch = memo.epoch;
    slot->value = value;
    slot->material = material;
    slot->registers = registers;
    slot->hasParms = shaderParms != nullptr;
    if (shaderParms) memcpy(slot->parms, shaderParms, sizeof(slot->parms));
  }
  return registers;
}

}  // namespace

const float* R_SurfaceRegisters(const kyMaterial* material, const float* shaderParms, kySoundEmitter* emitter,
                                const viewDef_t* view, int value) {
  kyMaterial* m = const_cast<kyMaterial*>(material);
  if (const float* shared = m->EvaluateRegistersCached(shaderParms, view->renderView.time)) {
    return shared;
  }
  // An emitter's amplitude is read live: such a block is neither looked for nor kept.
  if (emitter) return EvaluateSurfaceRegisters(material, shaderParms, emitter, view, value, nullptr);
  evaluatedRegisters_t& slot = MemoSlot(material, shaderParms, value);
  if (__builtin_expect(MemoHit(slot, material, shaderParms, view, value), 1)) return slot.registers;
  return EvaluateSurfaceRegisters(material, shaderParms, emitter, view, value, &slot);
}

drawSurf_t* R_AddDrawSurf(const triSurface_t* geo, const viewEntity_t* space, const renderEntity_t* renderEntity,
                          const kyMaterial* material, const kyScreenRect* scissor, int programVariant) {
  viewDef_t* view = R_GetCurrentView();
  drawSurf_t* s = NewDrawSurf();
  FillSurf(s, geo, space, material, scissor);
  s->programVariant = programVariant < 0 ? 0 : programVariant + 1;
  if (material->coverage == MC_TRANSLUCENT) {
    translucentSortCounter += TRANSLUCENT_SORT_STEP;
    s->sort = translucentSortCounter + material->GetSort();
  } else {
    s->sort = material->GetSort();
  }
  AppendSurf(view, s);
  s->registers = R_SurfaceRegisters(material, renderEntity ? renderEntity->shaderParms : nullptr,
                                    renderEntity ? renderEntity->soundEmitter : nullptr, view, 0);
  // A surface without a deform keeps its geometry as it is.
  if (material->deform != DFRM_NONE && !R_RunSurfaceDeform(s)) {
    view->surfCount--;
    return nullptr;
  }
  return s;
}

drawSurf_t* R_AddWorldSpaceDrawSurf(const modelSurface_t* surface) {
  viewDef_t* view = R_GetCurrentView();
  // A world-space record with a mask of one word and no bits.
  viewEntity_t* space =
      static_cast<viewEntity_t*>(R_ClearedFrameAlloc(static_cast<int>(sizeof(viewEntity_t) + sizeof(uint32_t))));
  space->fade = 1.0f;
  memcpy(space->modelMatrix, view->worldEntity.modelMatrix, sizeof(space->modelMatrix));
  memcpy(space->modelViewMatrix, view->worldEntity.modelViewMatrix, sizeof(space->modelViewMatrix));
  space->scissorRect = kyScreenRect{-10000, -10000, 10000, 10000, 0.0f, 1.0f};
  space->ambientCubeMap = view->worldEntity.ambientCubeMap;
  space->surfaceMask = reinterpret_cast<uint32_t*>(space + 1);

  drawSurf_t* s = NewDrawSurf();
  FillSurf(s, surface->geometry, space, surface->material, &space->scissorRect);
  s->sort = surface->material->GetSort() + translucentSortCounter;
  translucentSortCounter += TRANSLUCENT_SORT_STEP;
  AppendSurf(view, s);
  s->registers = R_SurfaceRegisters(surface->material, nullptr, nullptr, view, 0);
  return s;
}

drawSurf_t* R_AddLightDrawSurf(drawSurf_t** chain, const triSurface_t* geo, const viewEntity_t* space,
                               const kyMaterial* material, const kyScreenRect* scissor, bool shadow,
                               int interactionValue) {
  viewDef_t* view = R_GetCurrentView();
  drawSurf_t* s = NewDrawSurf();
  if (!space) space = &view->worldEntity;
  FillSurf(s, geo, space, material, scissor);
  s->sort = 0.0f;
  s->kind = shadow ? DSK_SHADOW : DSK_NORMAL;
  s->interactionValue = interactionValue;
  if (material) {
    const renderEntity_t* r = space->entityDef ? &space->entityDef->record : nullptr;
    s->registers = R_SurfaceRegisters(material, r ? r->shaderParms : nullptr, r ? r->soundEmitter : nullptr, view, 0);
  }
  s->nextOnLight = *chain;
  *chain = s;
  return s;
}

void R_FindAmbientVolumes(const areaLink* firstRef, ambientVolumeList_t* list) {
  memset(list, 0, sizeof(*list));
  for (const areaLink* ref = firstRef; ref; ref = ref->ownerChain) {
    const kyRenderEntityLocal* entity = ref->entity;
    for (const kyRenderLightLocal* light = ref->area->ambientVolumes; light; light = light->nextAmbientVolume) {
      int priority = light->ambientPriority;
      if (priority == 0) continue;
      if (entity && light->exclusionWord == entity->record.entityNumber + 300) priority += 100;
      bool listed = false;
      for (int i = 0; i < list->count; i++) listed |= list->lights[i] == light;
      if (listed) continue;
      if (entity && R_CullLocalBox(entity->areaBounds, entity->localToWorld, 6, light->frustumPlanes)) continue;
      int slot = 0;
      while (slot < list->count && list->priorities[slot] >= priority) slot++;
      // A full list keeps its four; a lower light is skipped and the search goes on, so a higher
      // one found later still gets in.
      if (slot >= 4) continue;
      const int last = list->count < 4 ? list->count : 3;
      for (int i = last; i > slot; i--) {
        list->lights[i] = list->lights[i - 1];
        list->priorities[i] = list->priorities[i - 1];
      }
      list->lights[slot] = light;
      list->priorities[slot] = priority;
      if (list->count < 4) list->count++;
    }
  }
}

bool R_AddAmbientDrawSurf(const triSurface_t* geo, const viewEntity_t* space, const float* shaderParms,
                          kySoundEmitter* soundEmitter, const areaLink* firstRef, const kyMaterial* material,
                          const kyScreenRect* scissor) {
  viewDef_t* view = R_GetCurrentView();
  drawSurf_t* s = NewDrawSurf();
  FillSurf(s, geo, space, material, scissor);
  s->kind = DSK_AMBIENT;
  s->sort = material->GetSort() + translucentSortCounter;
  ambientVolumeList_t* volumes = static_cast<ambientVolumeList_t*>(R_FrameAlloc(sizeof(ambientVolumeList_t), __FILE__, __LINE__));
  R_FindAmbientVolumes(firstRef, volumes);
  s->ambientVolumes = volumes;
  translucentSortCounter += TRANSLUCENT_SORT_STEP;
  AppendSurf(view, s);
  s->registers = R_SurfaceRegisters(material, shaderParms, soundEmitter, view, volumes->count);
  return R_RunSurfaceDeform(s);
}

int R_DrawSurfCompare(const drawSurf_t* a, const drawSurf_t* b) {
  if (a->sort != b->sort) return a->sort < b->sort ? -1 : 1;
  const bool fa = a->space->sortFirst != 0, fb = b->space->sortFirst != 0;
  if (fa != fb) return fa ? -1 : 1;
  if (a->material != b->material) return std::less<const kyMaterial*>()(a->material, b->material) ? -1 : 1;
  const uintptr_t ca = reinterpret_cast<uintptr_t>(a->geo->ambientCache);
  const uintptr_t cb = reinterpret_cast<uintptr_t>(b->geo->ambientCache);
  if (ca != cb) return ca < cb ? -1 : 1;
  return 0;
}

namespace {

// Frame memory for count records of T.
template <class T>
T* FrameArray(int count) {
  return static_cast<T*>(R_FrameAlloc(count * static_cast<int>(sizeof(T)), __FILE__, __LINE__));
}

inline uint32_t OrderedFloatBits(float f) {
  uint32_t bits;
  memcpy(&bits, &f, 4);
  bits = (bits << 1) ? bits : 0;  // -0 and 0 are equal
  // A negative value's bits complemented, a positive value's sign bit set.
  return bits ^ (static_cast<uint32_t>(static_cast<int32_t>(bits) >> 31) | 0x80000000u);
}

// Bits needed to hold every value from 0 to v.
inline int BitWidth(uint64_t v) { return v ? 64 - __builtin_clzll(v) : 0; }

// The comparison's fields gathered beside each pointer, so the sort compares integers without
// reaching into the surfaces, their spaces and their geometry: the sort key's bits made to order
// as the float does, then sortFirst (set first), then the two addresses. The general form, for a
// view whose distinct addresses are too many to be numbered into one 64-bit key.
struct surfSortKey_t {
  uint64_t primary;
  uintptr_t material;
  uintptr_t cache;
  drawSurf_t* surf;
};

void SortByAddresses(viewDef_t* view) {
  const int n = view->surfCount;
  surfSortKey_t* keys = FrameArray<surfSortKey_t>(n);
  for (int i = 0; i < n; i++) {
    drawSurf_t* s = view->surfList[i];
    keys[i].primary = (static_cast<uint64_t>(OrderedFloatBits(s->sort)) << 32) | (s->space->sortFirst ? 0u : 1u);
    keys[i].material = reinterpret_cast<uintptr_t>(s->material);
    keys[i].cache = reinterpret_cast<uintptr_t>(s->geo->ambientCache);
    keys[i].surf = s;
  }
  std::sort(keys, keys + n, [](const surfSortKey_t& a, const surfSortKey_t& b) {
    if (a.primary != b.primary) return a.primary < b.primary;
    if (a.material != b.material) return a.material < b.material;
    return a.cache < b.cache;
  });
  for (int i = 0; i < n; i++) view->surfList[i] = keys[i].surf;
}

// The distinct addresses of a view's surfaces, numbered in the order they are first met and found
// again through an open-addressed table that doubles as it fills; afterwards each number's rank
// among the addresses in ascending order. A view holds few materials and few vertex caches, so
// ranks take a handful of bits where the addresses take 64.
class addressRanks_t {
public:
  addressRanks_t() { Rehash(64); }
  uint32_t Number(uintptr_t address) {
    if (count > 0 && address == lastAddress) return lastNumber;
    // Stored one above the address, so 0 marks an empty slot (no address is all ones).
    const uintptr_t tagged = address + 1;
    uint32_t i = Hash(address);
    while (slots[i].tagged != 0) {
      if (slots[i].tagged == tagged) return Remember(address, slots[i].number);
      i = (i + 1) & mask;
    }
    if (count == capacity) {
      uintptr_t* grown = FrameArray<uintptr_t>(capacity * 2);
      memcpy(grown, values, sizeof(uintptr_t) * static_cast<size_t>(count));
      values = grown;
      capacity *= 2;
    }
    const uint32_t number = static_cast<uint32_t>(count);
    values[count++] = address;
    slots[i] = slot_t{tagged, number};
    // Kept at most half full.
    if (static_cast<uint32_t>(count) * 2 > mask + 1) Rehash((mask + 1) * 2);
    return Remember(address, number);
  }
  int Count() const { return count; }
  // ranks[number]: the place of that address among the distinct ones in ascending order.
  const uint32_t* Ranks() {
    uintptr_t* sorted = FrameArray<uintptr_t>(count);
    memcpy(sorted, values, sizeof(uintptr_t) * static_cast<size_t>(count));
    std::sort(sorted, sorted + count);
    uint32_t* ranks = FrameArray<uint32_t>(count);
    for (int r = 0; r < count; r++) ranks[Find(sorted[r])] = static_cast<uint32_t>(r);
    return ranks;
  }

private:
  struct slot_t {
    uintptr_t tagged;
    uint32_t number;
  };
  // The product's top bits, which every bit of the address reaches.
  uint32_t Hash(uintptr_t address) const {
    return static_cast<uint32_t>((static_cast<uint64_t>(address) * 0x9E3779B97F4A7C15ull) >> shift);
  }
  uint32_t Remember(uintptr_t address, uint32_t number) {
    lastAddress = address;
    lastNumber = number;
    return number;
  }
  uint32_t Find(uintptr_t address) const {
    uint32_t i = Hash(address);
    while (slots[i].tagged != address + 1) i = (i + 1) & mask;
    return slots[i].number;
  }
  void Rehash(uint32_t size) {
    slots = static_cast<slot_t*>(R_ClearedFrameAlloc(static_cast<int>(size * sizeof(slot_t))));
    mask = size - 1;
    shift = 64 - __builtin_ctz(size);
    for (int n = 0; n < count; n++) {
      uint32_t i = Hash(values[n]);
      while (slots[i].tagged != 0) i = (i + 1) & mask;
      slots[i] = slot_t{values[n] + 1, static_cast<uint32_t>(n)};
    }
  }

  slot_t* slots = nullptr;
  uint32_t mask = 0;
  int shift = 64;
  uintptr_t* values = FrameArray<uintptr_t>(64);
  int count = 0, capacity = 64;
  uintptr_t lastAddress = 0;
  uint32_t lastNumber = 0;
};

// The first-met numbers of the surfaces' materials and ambient caches. The surfaces of one model
// surface share their geometry and mostly their material: the pair's numbers are kept in a small
// direct-mapped table in front of the two numberings, the numbering itself out of line so the
// common hit keeps the gathering loop's registers. A surface always has geometry, so a null one
// marks an empty slot.
struct pairNumbers_t {
  struct pair_t {
    const triSurface_t* geo;
    const kyMaterial* material;
    uint32_t materialNumber, cacheNumber;
  };
  static constexpr int MEMO_BITS = 8;
  addressRanks_t materials, caches;
  pair_t memo[1 << MEMO_BITS] = {};

  const pair_t& Of(const drawSurf_t* s) {
    pair_t& m = memo[(reinterpret_cast<uintptr_t>(s->geo) * 0x9E3779B97F4A7C15ull) >> (64 - MEMO_BITS)];
    if (__builtin_expect(m.geo != s->geo || m.material != s->material, 0)) Number(m, s);
    return m;
  }
  __attribute__((noinline)) void Number(pair_t& m, const drawSurf_t* s) {
    m.geo = s->geo;
    m.material = s->material;
    m.materialNumber = materials.Number(reinterpret_cast<uintptr_t>(s->material));
    m.cacheNumber = caches.Number(reinterpret_cast<uintptr_t>(s->geo->ambientCache));
  }
};

// A surface's fields as numbers: the ordered bits of its sort, and the first-met numbers of its
// material and its ambient cache, sortFirst in the material word's top bit.
struct surfFields_t {
  uint32_t sortBits;
  uint32_t material;
  uint32_t cache;
};
constexpr uint32_t SORT_FIRST_BIT = 0x80000000u;

struct keyedSurf_t {
  uint64_t key;
  drawSurf_t* surf;
};

// A byte's counts turned into the place of the first record of each of its values.
inline void CountsToPlaces(uint32_t* count) {
  uint32_t offset = 0;
  for (int d = 0; d < 256; d++) {
    const uint32_t c = count[d];
    count[d] = offset;
    offset += c;
  }
}

// Least significant byte first, a stable counting pass for each byte in which the keys differ;
// counts[b] holds how many keys have each value of byte b. Returns whichever of the two arrays
// holds the sorted records.
template <class Keyed>
Keyed* RadixSortKeys(Keyed* from, Keyed* to, int n, int bytes, uint32_t (*counts)[256]) {
  for (int b = 0; b < bytes; b++) {
    uint32_t* count = counts[b];
    const int shift = b * 8;
    if (count[(from[0].key >> shift) & 255] == static_cast<uint32_t>(n)) continue;  // every key alike here
    CountsToPlaces(count);
    for (int i = 0; i < n; i++) to[count[(from[i].key >> shift) & 255]++] = from[i];
    std::swap(from, to);
  }
  return from;
}

// Below this many records a comparison sort of the keys beats the counting passes.
constexpr int RADIX_SORT_MIN = 256;

// The records in ascending key order: compared below RADIX_SORT_MIN, else counted a byte at a time
// over the first `bytes` bytes, whose counts the caller gathered (or, when null, counted here).
// Returns the array that holds them, keyed itself or a second one in frame memory.
template <class Keyed>
const Keyed* SortByKey(Keyed* keyed, int n, int bytes, uint32_t (*counts)[256]) {
  if (n < RADIX_SORT_MIN) {
    std::sort(keyed, keyed + n, [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    return keyed;
  }
  uint32_t own[8][256];
  if (!counts) {
    memset(own, 0, sizeof(own[0]) * static_cast<size_t>(bytes));
    for (int i = 0; i < n; i++) {
      for (int b = 0; b < bytes; b++) own[b][(keyed[i].key >> (b * 8)) & 255]++;
    }
    counts = own;
  }
  return RadixSortKeys(keyed, FrameArray<Keyed>(n), n, bytes, counts);
}

// The surfaces in ascending key order, written to out: as SortByKey sorts them, but the last
// counting pass that moves records writes their surfaces to out in place of the records.
void SortSurfsByKey(keyedSurf_t* keyed, int n, int bytes, uint32_t (*counts)[256], drawSurf_t** out) {
  if (n < RADIX_SORT_MIN) {
    const keyedSurf_t* sorted = SortByKey(keyed, n, bytes, counts);
    for (int i = 0; i < n; i++) out[i] = sorted[i].surf;
    return;
  }
  // The passes over bytes in which every key is alike move nothing.
  int last = -1;
  for (int b = 0; b < bytes; b++) {
    if (counts[b][(keyed[0].key >> (b * 8)) & 255] != static_cast<uint32_t>(n)) last = b;
  }
  if (last < 0) {
    for (int i = 0; i < n; i++) out[i] = keyed[i].surf;
    return;
  }
  const keyedSurf_t* from = last > 0 ? RadixSortKeys(keyed, FrameArray<keyedSurf_t>(n), n, last, counts) : keyed;
  uint32_t* count = counts[last];
  const int shift = last * 8;
  CountsToPlaces(count);
  for (int i = 0; i < n; i++) out[count[(from[i].key >> shift) & 255]++] = from[i].surf;
}

// How a surface's fields are packed into its key: the sort bits above the shared low ones from
// minBits, then the sortFirst bit when both values occur, the material's rank and the cache's.
struct keyLayout_t {
  uint32_t minBits;
  int sortShift, lowBits, firstBits, materialBits, cacheBits;
  const uint32_t* materialRanks;
  const uint32_t* cacheRanks;
};

// The keys of the surfaces and the counts of each of their first `bytes` bytes, a key's bytes
// counted as it is made; the byte count fixed so the counting unrolls.
template <int bytes>
void BuildKeys(const keyLayout_t& l, const surfFields_t* fields, drawSurf_t* const* surfs, int n, keyedSurf_t* keyed,
               uint32_t (*counts)[256]) {
  for (int i = 0; i < n; i++) {
    const surfFields_t& f = fields[i];
    uint64_t key = static_cast<uint64_t>((f.sortBits - l.minBits) >> l.sortShift) << l.lowBits;
    if (l.firstBits) {
      key |= static_cast<uint64_t>((f.material & SORT_FIRST_BIT) ? 0 : 1) << (l.materialBits + l.cacheBits);
    }
    key |= static_cast<uint64_t>(l.materialRanks[f.material & ~SORT_FIRST_BIT]) << l.cacheBits;
    key |= l.cacheRanks[f.cache];
    keyed[i] = keyedSurf_t{key, surfs[i]};
    for (int b = 0; b < bytes; b++) counts[b][(key >> (b * 8)) & 255]++;
  }
}

}  // namespace

void R_SortDrawSurfs(viewDef_t* view) {
  const int n = view->surfCount;
  if (n < 2) return;
  // The order numbered into one key: the materials and caches become their ranks among the view's
  // distinct ones, the sort bits lose the high and low bits all surfaces share, sortFirst is a bit
  // when both values occur. Equal keys are equal under the comparison and vice versa.
  surfFields_t* fields = FrameArray<surfFields_t>(n);
  pairNumbers_t numbers;
  // The surfaces were written over the whole entity pass and have mostly left the cache: each is
  // fetched some way ahead, and its space and geometry once it has arrived.
  constexpr int SURF_AHEAD = 32, FIELDS_AHEAD = 16;
  for (int i = 0; i < n; i++) {
    if (i + SURF_AHEAD < n) __builtin_prefetch(view->surfList[i + SURF_AHEAD]);
    if (i + FIELDS_AHEAD < n) {
      const drawSurf_t* ahead = view->surfList[i + FIELDS_AHEAD];
      __builtin_prefetch(&ahead->space->sortFirst);
      __builtin_prefetch(&ahead->geo->ambientCache);
    }
    const drawSurf_t* s = view->surfList[i];
    const uint32_t first = s->space->sortFirst ? SORT_FIRST_BIT : 0u;
    fields[i].sortBits = OrderedFloatBits(s->sort);
    const pairNumbers_t::pair_t& m = numbers.Of(s);
    fields[i].material = m.materialNumber | first;
    fields[i].cache = m.cacheNumber;
  }
  // The spread of the sort bits and whether both values of sortFirst occur, from the fields once
  // gathered, in a loop of its own that holds them all in registers.
  uint32_t minBits = 0xffffffffu, maxBits = 0, bitsDiffering = 0, firstSet = 0, firstClear = 0;
  const uint32_t bits0 = fields[0].sortBits;
  for (int i = 0; i < n; i++) {
    const uint32_t bits = fields[i].sortBits;
    minBits = std::min(minBits, bits);
    maxBits = std::max(maxBits, bits);
    bitsDiffering |= bits ^ bits0;
    const uint32_t first = fields[i].material & SORT_FIRST_BIT;
    firstSet |= first;
    firstClear |= first ^ SORT_FIRST_BIT;
  }
  const int sortShift = bitsDiffering ? __builtin_ctz(bitsDiffering) : 0;
  addressRanks_t& materials = numbers.materials;
  addressRanks_t& caches = numbers.caches;
  const int cacheBits = BitWidth(static_cast<uint64_t>(caches.Count() - 1));
  const int materialBits = BitWidth(static_cast<uint64_t>(materials.Count() - 1));
  const int firstBits = (firstSet & firstClear) ? 1 : 0;
  const int lowBits = cacheBits + materialBits + firstBits;
  const int totalBits = lowBits + BitWidth((maxBits - minBits) >> sortShift);
  if (totalBits > 63) {
    SortByAddresses(view);
    return;
  }
  const uint32_t* materialRanks = materials.Ranks();
  const uint32_t* cacheRanks = caches.Ranks();
  const int bytes = (totalBits + 7) / 8;
  uint32_t counts[8][256];
  memset(counts, 0, sizeof(counts[0]) * static_cast<size_t>(bytes));
  keyedSurf_t* keyed = FrameArray<keyedSurf_t>(n);
  const keyLayout_t layout{minBits, sortShift, lowBits, firstBits, materialBits, cacheBits, materialRanks, cacheRanks};
  switch (bytes) {
    case 1: BuildKeys<1>(layout, fields, view->surfList, n, keyed, counts); break;
    case 2: BuildKeys<2>(layout, fields, view->surfList, n, keyed, counts); break;
    case 3: BuildKeys<3>(layout, fields, view->surfList, n, keyed, counts); break;
    case 4: BuildKeys<4>(layout, fields, view->surfList, n, keyed, counts); break;
    case 5: BuildKeys<5>(layout, fields, view->surfList, n, keyed, counts); break;
    case 6: BuildKeys<6>(layout, fields, view->surfList, n, keyed, counts); break;
    case 7: BuildKeys<7>(layout, fields, view->surfList, n, keyed, counts); break;
    default: BuildKeys<8>(layout, fields, view->surfList, n, keyed, counts); break;
  }
  SortSurfsByKey(keyed, n, bytes, counts, view->surfList);
}

void R_SortViewEntitiesFartherFirst(viewEntity_t** list, int count) {
  if (count < 2) return;
  // The distances gathered beside the records, so the sort reads neither; bits ordered as the
  // floats are, complemented for farthest first.
  struct keyed_t {
    uint64_t key;
    viewEntity_t* v;
  };
  keyed_t* keyed = FrameArray<keyed_t>(count);
  for (int i = 0; i < count; i++) keyed[i] = keyed_t{~OrderedFloatBits(list[i]->distanceSquared), list[i]};
  const keyed_t* sorted = SortByKey(keyed, count, 4, nullptr);
  for (int i = 0; i < count; i++) list[i] = sorted[i].v;
}
