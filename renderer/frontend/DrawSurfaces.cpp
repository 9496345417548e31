// Draw surfaces of a view: appending, registers, deforms, ambient volumes and sorting.
#include "renderer/frontend/DrawSurfaces.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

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

// Appends the pointer, growing the array to 16384 entries when empty and doubling it when full;
// the old array is left to the frame reset.
void AppendSurf(viewDef_t* view, drawSurf_t* surf) {
  if (view->surfCount == view->surfCapacity) {
    const int capacity = view->surfCapacity == 0 ? FIRST_SURF_CAPACITY : view->surfCapacity * 2;
    drawSurf_t** grown =
        static_cast<drawSurf_t**>(R_FrameAlloc(capacity * static_cast<int>(sizeof(drawSurf_t*)), __FILE__, __LINE__));
    if (view->surfCount > 0) {
      memcpy(grown, view->surfList, sizeof(drawSurf_t*) * static_cast<size_t>(view->surfCount));
    }
    view->surfList = grown;
    view->surfCapacity = capacity;
  }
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

const float* R_SurfaceRegisters(const kyMaterial* material, const float* shaderParms, kySoundEmitter* emitter,
                                const viewDef_t* view, int value) {
  kyMaterial* m = const_cast<kyMaterial*>(material);
  if (const float* shared = m->EvaluateRegistersCached(shaderParms, view->renderView.time)) {
    return shared;
  }
  float* registers =
      static_cast<float*>(R_FrameAlloc(m->GetNumRegisters() * static_cast<int>(sizeof(float)), __FILE__, __LINE__));
  R_EvaluateExpression(material, registers, shaderParms, view->timeSeconds, view->globalShaderParms, emitter, value);
  return registers;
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
  if (!R_RunSurfaceDeform(s)) {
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

// The comparison's fields gathered beside each pointer, so the sort compares integers without
// reaching into the surfaces, their spaces and their geometry: the sort key's bits made to order
// as the float does, then sortFirst (set first), then the two addresses.
struct surfSortKey_t {
  uint64_t primary;
  uintptr_t material;
  uintptr_t cache;
  drawSurf_t* surf;
};

inline uint64_t OrderedFloatBits(float f) {
  uint32_t bits;
  memcpy(&bits, &f, 4);
  if (f == 0.0f) bits = 0;  // -0 and 0 are equal
  return (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
}

}  // namespace

void R_SortDrawSurfs(viewDef_t* view) {
  const int n = view->surfCount;
  if (n < 2) return;
  surfSortKey_t* keys =
      static_cast<surfSortKey_t*>(R_FrameAlloc(n * static_cast<int>(sizeof(surfSortKey_t)), __FILE__, __LINE__));
  for (int i = 0; i < n; i++) {
    drawSurf_t* s = view->surfList[i];
    keys[i].primary = (OrderedFloatBits(s->sort) << 32) | (s->space->sortFirst ? 0u : 1u);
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
