// Effects that are not area-linked live in the world's 8 x 8 cull sectors, so placing one never
// walks the area tree: four truncations and at most 64 pooled references.
#include <algorithm>

#include "effects/DeclEffect.h"
#include "framework/decls/types/DeclAmbientCubeMap.h"
#include "renderer/world/RenderWorldLocal.h"

// The pool grows by this many references at a time; single blocks are never handed back before the
// destructor runs.
static constexpr int SECTOR_REFS_PER_BLOCK = 1024;

// Deletes whole blocks and looks at no single reference, so any reference still linked in a sector
// dangles afterwards.
kyRenderWorldLocal::sectorRefPool_t::~sectorRefPool_t() {
  for (cullSectorRef_t* block : blocks) delete[] block;
}

// Pops the head of the free list under the lock. The record comes back with whatever its last user
// left in it, so the caller must set each field it relies on.
cullSectorRef_t* kyRenderWorldLocal::sectorRefPool_t::Alloc() {
  zuScopedLock hold(lock);
  if (!freeList) {
    cullSectorRef_t* block = new cullSectorRef_t[SECTOR_REFS_PER_BLOCK];
    blocks.Append(block);
    // Linking from the last element down leaves block[0] at the head, so a fresh block is handed
    // out in ascending address order.
    for (int i = SECTOR_REFS_PER_BLOCK - 1; i >= 0; i--) {
      block[i].poolNext = freeList;
      freeList = &block[i];
    }
    total += SECTOR_REFS_PER_BLOCK;
  }
  cullSectorRef_t* ref = freeList;
  freeList = ref->poolNext;
  active++;
  return ref;
}

// Pushes the reference back as the next one to be handed out. It must already be out of its
// sector's list, since nothing here touches prev or next.
void kyRenderWorldLocal::sectorRefPool_t::Free(cullSectorRef_t* ref) {
  zuScopedLock hold(lock);
  ref->poolNext = freeList;
  freeList = ref;
  active--;
}

// The cube map of the first area the bounds touch, replaced by any later area's outdoor one.
static const zuDeclAmbientCubeMap* ChooseEffectCubeMap(const kyRenderWorldLocal& world, const kyBounds& bounds) {
  int areas[8];
  const int n = world.BoundsInAreas(bounds, areas, 8);
  const zuDeclAmbientCubeMap* chosen = nullptr;
  for (int i = 0; i < n; i++) {
    const zuDeclAmbientCubeMap* cubeMap = world.portalAreas[areas[i]].ambientCubeMap;
    // The first area's choice is taken even when it is null; later ones need an outdoor cube map.
    // Areas giving indoor A, outdoor B, outdoor C end with C.
    if (i == 0 || (cubeMap && !cubeMap->indoors)) chosen = cubeMap;
  }
  return chosen;
}

void kyRenderWorldLocal::AddEffectToCullSectors(woRenderEffectLocal* def) {
  if (!cullSectors) return;
  const renderEffectParms_t& r = def->record;
  const kyVec3 origin(r.origin[0], r.origin[1], r.origin[2]);
  kyBounds box;
  // With unit-length rows, ones on the diagonal force the other elements to zero, so three
  // comparisons detect an unrotated effect and spare the box transform.
  if (r.axis[0][0] == 1.0f && r.axis[1][1] == 1.0f && r.axis[2][2] == 1.0f) {
    box = kyBounds(def->effectBounds[0] + origin, def->effectBounds[1] + origin);
  } else {
    box.FromTransformedBounds(def->effectBounds, origin, kyMat3(r.axis));
  }
  // Effects that ask for it are lit by the environment they stand in.
  const zuDeclAmbientCubeMap* cubeMap =
      r.effect && (r.effect->flags & EFLAG_SAMPLES_SCREEN) ? ChooseEffectCubeMap(*this, box) : nullptr;

  // Gives a half-open range holding at least one sector for ordered bounds, even off the grid. In
  // sector units, 2.3 to 3.6 gives 2 and 4 (sectors 2 and 3), -5 to -3 gives 0 and 1, and 9 to 12
  // gives 7 and 8.
  auto range = [](float lo, float hi, float sectorOrigin, float scale, int& first, int& last) {
    first = std::clamp(static_cast<int>((lo - sectorOrigin) * scale), 0, 7);
    last = std::clamp(static_cast<int>((hi - sectorOrigin) * scale) + 1, 1, 8);
  };
  int x0, x1, y0, y1;
  range(box[0].x, box[1].x, cullSectorOrigin.x, cullSectorScale.x, x0, x1);
  range(box[0].y, box[1].y, cullSectorOrigin.y, cullSectorScale.y, y0, y1);
  if (y0 >= y1) return;
  for (int y = y0; y < y1; y++) {
    for (int x = x0; x < x1; x++) {
      cullSector_t& sector = cullSectors[y * 8 + x];
      cullSectorRef_t* ref = sectorRefPool.Alloc();
      ref->effect = def;
      ref->ambientCubeMap = cubeMap;
      // Remembering the list head lets FreeSectorRefs unlink a first element without working out
      // its sector again.
      ref->sectorHead = &sector.effectRefs;
      ref->prev = nullptr;
      ref->next = sector.effectRefs;
      if (ref->next) ref->next->prev = ref;
      sector.effectRefs = ref;
      // A second, singly linked chain gathers the effect's references. Earlier ones are kept, so a
      // moved effect needs its chain freed before it is added again, or it stands twice in a
      // sector.
      ref->effectNext = def->sectorRefs;
      def->sectorRefs = ref;
    }
  }
}

void kyRenderWorldLocal::FreeSectorRefs(cullSectorRef_t*& chain) {
  while (cullSectorRef_t* ref = chain) {
    // The chain moves on before the reference returns to the pool, where another Alloc may take it
    // at once. Being a reference parameter, the owner's chain ends up null.
    chain = ref->effectNext;
    if (ref->prev) {
      ref->prev->next = ref->next;
    } else {
      *ref->sectorHead = ref->next;
    }
    if (ref->next) ref->next->prev = ref->prev;
    sectorRefPool.Free(ref);
  }
}
