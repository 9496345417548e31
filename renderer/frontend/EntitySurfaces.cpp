// View entities, dynamic models and the entity pass.
#include "renderer/frontend/EntitySurfaces.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "corelib/geometry/Box.h"
#include "corelib/host/Common.h"
#include "effects/BSE.h"
#include "effects/BSEManager.h"
#include "effects/DeclEffect.h"
#include "framework/decls/types/DeclSkin.h"
#include "renderer/Material.h"
#include "renderer/backend/DrawView.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/frontend/Culling.h"
#include "renderer/frontend/Deform.h"
#include "renderer/frontend/DrawSurfaces.h"
#include "renderer/frontend/FrameMemory.h"
#include "renderer/frontend/FrontEndCVars.h"
#include "renderer/frontend/RenderMatrix.h"
#include "renderer/frontend/SurfaceCaches.h"
#include "renderer/model/ImposterGeometry.h"
#include "renderer/model/RenderModel.h"
#include "renderer/model/RenderModelCheapDecal.h"
#include "renderer/model/RenderModelDecal.h"
#include "renderer/model/RenderModelOverlay.h"
#include "renderer/model/RenderModelStatic.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/trisurf/TriSurface.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/RenderEffect.h"

extern kyCVar com_gpuSpec;

namespace {

kyVec3 Origin(const renderEntity_t& r) { return kyVec3(r.origin[0], r.origin[1], r.origin[2]); }

// The first vertex outside the surface bounds or the reference bounds (each widened by a unit) is
// printed; the check ends there.
void CheckSurfaceBounds(const triSurface_t* tri, const kyBounds& reference, const kyRenderModel* model,
                        const kyMaterial* material) {
  for (int i = 0; i < tri->numVerts; i++) {
    const kyVec3& p = tri->verts[i].position;
    for (int k = 0; k < 3; k++) {
      if (p[k] < tri->bounds[0][k] - 1.0f || p[k] > tri->bounds[1][k] + 1.0f) {
        common->Printf("bad tri->bounds on %s:%s\n", model->Name(), material->GetName());
        return;
      }
      if (p[k] < reference[0][k] - 1.0f || p[k] > reference[1][k] + 1.0f) {
        common->Printf("bad referenceBounds on %s:%s\n", model->Name(), material->GetName());
        return;
      }
    }
  }
}

// The entity's interactions with the lights this view has.
void AddEntityInteractions(kyRenderEntityLocal* def) {
  kyInteraction* next = nullptr;
  for (kyInteraction* inter = def->interactions; inter; inter = next) {
    // Adding may move an empty interaction to the back of the chain.
    next = inter->entityNext;
    if (inter->lightDef && inter->lightDef->viewCount == renderSystemLocal.viewCount && inter->lightDef->viewLight) {
      inter->AddToView();
    }
  }
}

// The view's answers for the surfaces of one entity's model, worked out a batch at a time as the
// surface loop reaches them: one pass of the batched box test in place of a test a surface. The
// answers are those of R_CullSurfaceToView.
class surfaceCulls_t {
public:
  surfaceCulls_t(const kyRenderModel* model, int numSurfaces, const float* modelMatrix, const viewDef_t* view)
      : model(model), numSurfaces(numSurfaces), modelMatrix(modelMatrix), view(view) {}
  bool Culled(int surface) {
    if (surface < first || surface >= first + count) Fill(surface);
    return culled[surface - first] != 0;
  }

private:
  static constexpr int BATCH = 64;
  void Fill(int from) {
    first = from;
    count = std::min(BATCH, numSurfaces - from);
    for (int i = 0; i < count; i++) {
      const modelSurface_t* surf = model->Surface(from + i);
      // A surface without geometry is skipped before its answer is asked.
      bounds[i] = surf && surf->geometry ? surf->geometry->bounds : kyBounds(kyVec3(0, 0, 0), kyVec3(0, 0, 0));
    }
    // Whole groups of four, the last filled out with copies of its first: the test's one-box form
    // for the remainder costs more than the lanes.
    const int lanes = (count + 3) & ~3;
    for (int i = count; i < lanes; i++) bounds[i] = bounds[count & ~3];
    R_CullLocalBoundsToViewBatch(bounds, lanes, modelMatrix, view, culled);
  }
  const kyRenderModel* model;
  int numSurfaces;
  const float* modelMatrix;
  const viewDef_t* view;
  int first = 0, count = 0;
  kyBounds bounds[BATCH];
  uint8_t culled[BATCH];
};

// The entity pass meets the defs in distance order, all over the heap: the lines of the view
// record and of its def that the pass reads are asked for some entities ahead.
constexpr int RECORD_AHEAD = 8, DEF_AHEAD = 4;
inline void PrefetchViewEntity(const viewEntity_t* v) {
  const char* p = reinterpret_cast<const char*>(v);
  for (size_t line = 0; line < sizeof(viewEntity_t); line += 64) __builtin_prefetch(p + line);
}
inline void PrefetchEntityDef(const kyRenderEntityLocal* def) {
  __builtin_prefetch(&def->record.model);
  __builtin_prefetch(&def->record.replacementMaterial);
  __builtin_prefetch(&def->record.shaderParms[8]);
  __builtin_prefetch(&def->record.flags);
  __builtin_prefetch(&def->areaBounds);
  __builtin_prefetch(&def->dynamicModelCache);
  __builtin_prefetch(&def->screenRect);
  __builtin_prefetch(&def->interactions);
  __builtin_prefetch(&def->overlay);
}

// A view entity's record and its mask words are cleared in whole 16-byte blocks (frame memory
// hands out whole blocks), but for the blocks the fade and the two matrices fill, which its
// making writes in full. Those of a record with the fewest mask words are each cleared in line;
// the words of a larger mask in a loop.
constexpr size_t FILLED_FROM = (offsetof(viewEntity_t, fade) + 15) & ~size_t{15};
constexpr size_t FILLED_TO = offsetof(viewEntity_t, distanceSquared) & ~size_t{15};
static_assert(offsetof(viewEntity_t, modelMatrix) == offsetof(viewEntity_t, fade) + sizeof(float) &&
                  offsetof(viewEntity_t, modelViewMatrix) == offsetof(viewEntity_t, modelMatrix) + 16 * sizeof(float) &&
                  offsetof(viewEntity_t, distanceSquared) == offsetof(viewEntity_t, modelViewMatrix) + 16 * sizeof(float),
              "the fade and the matrices lie in one run");
constexpr int MIN_MASK_BITS = 128;
constexpr size_t FEWEST_WORDS_BYTES = (sizeof(viewEntity_t) + (MIN_MASK_BITS / 32 + 1) * 4 + 15) & ~size_t{15};

typedef uint8_t block_t __attribute__((vector_size(16)));

// The blocks from `from` on, each by a store of its own: a loop over them would be made a call to
// the general clear, or a string store, either costing more than the stores for so few.
template <size_t... Block>
inline void ClearBlocksInLine(uint8_t* from, std::index_sequence<Block...>) {
  const block_t zero = {};
  (std::memcpy(from + Block * 16, &zero, sizeof(zero)), ...);
}

inline void ClearViewEntityBlocks(viewEntity_t* v, int bytes) {
  uint8_t* q = reinterpret_cast<uint8_t*>(v);
  ClearBlocksInLine(q, std::make_index_sequence<FILLED_FROM / 16>());
  ClearBlocksInLine(q + FILLED_TO, std::make_index_sequence<(FEWEST_WORDS_BYTES - FILLED_TO) / 16>());
  const block_t zero = {};
  for (int at = static_cast<int>(FEWEST_WORDS_BYTES); at < bytes; at += 16) std::memcpy(q + at, &zero, sizeof(zero));
}

// Where the view entity places its def: the model matrix of the axis and origin, as
// R_AxisToModelMatrix makes it, and with a view its product with the view's model-view matrix, as
// R_MatrixMultiply gives it (zeros without a view), and the distances from the view origin to the
// centre of the placed reference bounds and to the bounds, as the vector and placement helpers
// give them. With SSE2 a row of the matrix is one load of the record's floats and one store, and
// the rest is worked out from those rows in the same order of steps.
inline void PlaceViewEntity(const kyRenderEntityLocal* def, const viewDef_t* view, viewEntity_t* v) {
  const renderEntity_t& r = def->record;
  const kyBounds& bounds = def->areaBounds;
  float* m = v->modelMatrix;
#if defined(__SSE2__)
  static_assert(offsetof(renderEntity_t, axis) == offsetof(renderEntity_t, origin) + 3 * sizeof(float) &&
                    offsetof(renderEntity_t, replacementMaterial) >= offsetof(renderEntity_t, axis) + 10 * sizeof(float),
                "a row of the placement read as four floats stays in the record");
  static_assert(sizeof(kyBounds) == 6 * sizeof(float), "a box is its six floats");
  const __m128 firstThree = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
  const __m128 a0 = _mm_and_ps(_mm_loadu_ps(r.axis[0]), firstThree);
  const __m128 a1 = _mm_and_ps(_mm_loadu_ps(r.axis[1]), firstThree);
  const __m128 a2 = _mm_and_ps(_mm_loadu_ps(r.axis[2]), firstThree);
  const __m128 a3 = _mm_or_ps(_mm_and_ps(_mm_loadu_ps(r.origin), firstThree), _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f));
  _mm_storeu_ps(m, a0);
  _mm_storeu_ps(m + 4, a1);
  _mm_storeu_ps(m + 8, a2);
  _mm_storeu_ps(m + 12, a3);
  if (!view) {
    const __m128 zero = _mm_setzero_ps();
    for (int row = 0; row < 4; row++) _mm_storeu_ps(v->modelViewMatrix + row * 4, zero);
    return;
  }
  auto lane = [](__m128 x, int k) {
    const __m128i bits = _mm_castps_si128(x);
    switch (k) {
      case 0: return _mm_castsi128_ps(_mm_shuffle_epi32(bits, 0x00));
      case 1: return _mm_castsi128_ps(_mm_shuffle_epi32(bits, 0x55));
      default: return _mm_castsi128_ps(_mm_shuffle_epi32(bits, 0xaa));
    }
  };
  // x + y + z of the first three lanes, in that order.
  auto sumOfThree = [&](__m128 x) { return _mm_add_ss(_mm_add_ss(x, lane(x, 1)), lane(x, 2)); };
  const float* w = view->worldEntity.modelViewMatrix;
  const __m128 b0 = _mm_loadu_ps(w), b1 = _mm_loadu_ps(w + 4), b2 = _mm_loadu_ps(w + 8), b3 = _mm_loadu_ps(w + 12);
  // The rows of the axis end in 0, which weights b3 by 0 (kept: it is -0 or NaN where b3 is
  // negative or NaN); the origin's row ends in 1, which leaves b3 as it is.
  const __m128 noneOfB3 = _mm_mul_ps(_mm_setzero_ps(), b3);
  auto product = [&](__m128 row, __m128 last) {
    const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_mul_ps(lane(row, 0), b0), _mm_mul_ps(lane(row, 1), b1)),
                                  _mm_mul_ps(lane(row, 2), b2));
    return _mm_add_ps(sum, last);
  };
  _mm_storeu_ps(v->modelViewMatrix, product(a0, noneOfB3));
  _mm_storeu_ps(v->modelViewMatrix + 4, product(a1, noneOfB3));
  _mm_storeu_ps(v->modelViewMatrix + 8, product(a2, noneOfB3));
  _mm_storeu_ps(v->modelViewMatrix + 12, product(a3, b3));
  // The box's ends in the first three lanes: the six floats read as four from each end.
  const __m128 lo = _mm_loadu_ps(bounds[0].ToFloatPtr());
  const __m128 hi = _mm_castsi128_ps(_mm_shuffle_epi32(_mm_castps_si128(_mm_loadu_ps(bounds[0].ToFloatPtr() + 2)), 0x39));
  const kyVec3& eye = view->viewOrigin;
  const __m128 viewOrigin = _mm_setr_ps(eye.x, eye.y, eye.z, 0.0f);
  const __m128 fromCentre = _mm_sub_ps(_mm_add_ps(_mm_mul_ps(_mm_add_ps(lo, hi), _mm_set1_ps(0.5f)), a3), viewOrigin);
  v->distanceSquared = _mm_cvtss_f32(sumOfThree(_mm_mul_ps(fromCentre, fromCentre)));
  // The view origin in the entity's space, each coordinate summed along a row of the axis.
  const __m128 t = _mm_sub_ps(viewOrigin, a3);
  const __m128 p0 = _mm_mul_ps(t, a0), p1 = _mm_mul_ps(t, a1), p2 = _mm_mul_ps(t, a2);
  const __m128 p01lo = _mm_unpacklo_ps(p0, p1), p2lo = _mm_unpacklo_ps(p2, _mm_setzero_ps());
  const __m128 p01hi = _mm_unpackhi_ps(p0, p1), p2hi = _mm_unpackhi_ps(p2, _mm_setzero_ps());
  const __m128 local = _mm_add_ps(_mm_add_ps(_mm_movelh_ps(p01lo, p2lo), _mm_movehl_ps(p2lo, p01lo)),
                                  _mm_movelh_ps(p01hi, p2hi));
  // The nearest point of the box as std::min(std::max(local, lo), hi) picks it, NaNs and zeros
  // included.
  const __m128 off = _mm_sub_ps(local, _mm_min_ps(hi, _mm_max_ps(lo, local)));
  v->distance = _mm_cvtss_f32(_mm_sqrt_ss(sumOfThree(_mm_mul_ps(off, off))));
#else
  const kyVec3 origin = Origin(r);
  R_AxisToModelMatrix(kyMat3(r.axis), origin, m);
  if (!view) {
    std::memset(v->modelViewMatrix, 0, sizeof(v->modelViewMatrix));
    return;
  }
  R_MatrixMultiplyApart(m, view->worldEntity.modelViewMatrix, v->modelViewMatrix);
  const kyVec3 centre = bounds.GetCenter() + origin;
  v->distanceSquared = (centre - view->viewOrigin).LengthSqr();
  kyVec3 local;
  R_GlobalPointToLocal(m, view->viewOrigin, local);
  kyVec3 nearest = local;
  for (int k = 0; k < 3; k++) nearest[k] = std::min(std::max(local[k], bounds[0][k]), bounds[1][k]);
  v->distance = (local - nearest).Length();
#endif
}

}  // namespace

const kyMaterial* R_RemapShaderBySkin(const kyMaterial* material, const renderEntity_t& r) {
  return R_RemapShaderBySkin(material, r.skin, r.replacementMaterial);
}

viewEntity_t* R_ViewEntityForDef(kyRenderEntityLocal* def) {
  const int viewCount = renderSystemLocal.viewCount;
  if (def->viewCount == viewCount && def->viewEntity) return def->viewEntity;
  viewDef_t* view = R_GetCurrentView();
  const renderEntity_t& r = def->record;
  const int n = r.model ? r.model->NumSurfaces() + 33 : MIN_MASK_BITS;
  const int maskBits = n <= MIN_MASK_BITS ? MIN_MASK_BITS : n;
  const int bytes = static_cast<int>(sizeof(viewEntity_t)) + (maskBits / 32 + 1) * 4;
  viewEntity_t* v = static_cast<viewEntity_t*>(R_FrameAlloc(bytes, __FILE__, __LINE__));
  ClearViewEntityBlocks(v, bytes);
  v->entityDef = def;
  v->scissorRect.Clear();
  v->visible = 1;
  v->sortFirst = (r.flags & 0x10) ? 1 : 0;
  v->maxSurfID = maskBits;
  v->surfaceMask = reinterpret_cast<uint32_t*>(v + 1);
  v->soundEmitter = r.soundEmitter;
  PlaceViewEntity(def, view, v);
  if (view) {
    v->next = view->viewEntitys;
    view->viewEntitys = v;
  }
  if (r.maxVisibleDistance < 1 || r_useMaxVisDist.GetInteger() < 1) {
    v->fade = 1.0f;
  } else {
    const int useMax = r_useMaxVisDist.GetInteger();
    const int limit = useMax >= 2 ? useMax : r.maxVisibleDistance;
    // No fade distance is given, so the window's ends fade over a quarter of it.
    const float fade =
        R_ComputeDistanceFade(def->areaBounds.GetCenter() + Origin(r), limit, r.minVisibleDistance, view) * 4.0f;
    v->fade = fade > 1.0f ? 1.0f : (fade < 0.0f ? 0.0f : fade);
  }
  def->viewCount = viewCount;
  def->viewEntity = v;
  return v;
}

bool R_IssueEntityDefCallback(kyRenderEntityLocal* def) {
  const viewDef_t* view = R_GetCurrentView();
  def->callbackCalls++;
  const bool changed = def->record.callback(&def->record, view ? &view->renderView : nullptr);
  if (!def->record.model) {
    common->Error("R_IssueEntityDefCallback: dynamic entity callback didn't set model");
  }
  return changed;
}

void R_ReleaseEntityDynamicModel(kyRenderEntityLocal* def) {
  // The interactions' surfaces of the released model come with the lit world.
  kyRenderEntityLocal::dynamicModelCache_t& cache = def->dynamicModelCache[R_FrameDataSet()];
  delete cache.model;
  cache.model = nullptr;
  if (r_showDynamicDefs.GetBool() && def->lastUpdateFrame != renderSystemLocal.GetFrameCount() && def->world) {
    R_DebugEntityBounds(def->world, kyVec4(0, 1, 1, 1), def->record);
  }
}

kyRenderModel* R_EntityDefDynamicModel(kyRenderEntityLocal* def) {
  const bool callbackChanged = def->record.callback ? R_IssueEntityDefCallback(def) : false;
  kyRenderModel* model = def->record.model;
  if (!model) {
    common->Error("R_EntityDefDynamicModel: NULL model");
  }
  kyRenderEntityLocal::dynamicModelCache_t& cache = def->dynamicModelCache[R_FrameDataSet()];
  if (model->IsDynamicModel() == DM_STATIC) {
    cache.model = nullptr;
    cache.frameCount = 0;
    return model;
  }
  const viewDef_t* view = R_GetCurrentView();
  const int frameCount = renderSystemLocal.GetFrameCount();
  bool stale = cache.needsUpdate || callbackChanged;
  if (view && !view->subview && cache.frameCount != frameCount) {
    int lod = cache.lod;
    if (model->SelectLod(&def->record, view, cache.model, lod)) stale = true;
    cache.lod = lod;
  }
  if (model->IsDynamicModel() == DM_CONTINUOUS && cache.frameCount != frameCount) stale = true;
  if (model->DynamicModelNeedsUpdate(def, view, cache.lod)) stale = true;
  if (stale) R_ReleaseEntityDynamicModel(def);
  if (!cache.model) {
    model->InstantiateDynamicModel(def, view, cache.lod);
    // An instance is made without the overlay's surfaces; a reused one may hold old ones.
    if (auto* instance = dynamic_cast<kyRenderModelStatic*>(cache.model)) {
      if (!def->overlay || r_skipOverlays.GetBool()) {
        instance->RemoveOverlaySurfaces();
      } else {
        def->overlay->AddOverlaySurfacesToModel(def, instance);
      }
    }
    if (cache.model && r_checkBounds.GetBool()) {
      const kyBounds b = cache.model->Bounds(&def->record);
      for (int k = 0; k < 3; k++) {
        if (b[0][k] < def->areaBounds[0][k] - 1.0f || b[1][k] > def->areaBounds[1][k] + 1.0f) {
          common->Printf("entity %i dynamic model exceeded reference bounds\n", def->index);
          break;
        }
      }
    }
    cache.needsUpdate = false;
    cache.frameCount = frameCount;
  }
  if (cache.model && model->DepthHack() != 0.0f && view) {
    float eye[4], clip[4];
    R_PointToClip(Origin(def->record), view->worldEntity.modelViewMatrix, view->projectionMatrix, eye, clip);
    kyVec3 device;
    R_ClipToDevice(clip, device);
    def->depthHack = model->DepthHack() * (1.0f - device.z);
  }
  return cache.model;
}

kyScreenRect R_EntityScissorRect(const viewEntity_t* v) {
  const viewDef_t* view = R_GetCurrentView();
  const kyRenderEntityLocal* def = v->entityDef;
  const renderEntity_t& r = def->record;
  const kyMat3 axis(r.axis);
  const kyVec3 c = def->areaBounds.GetCenter();
  const kyBox box(Origin(r) + c * axis, def->areaBounds[1] - c, axis);
  kyBounds projected;
  if (!view->viewFrustum.ProjectionBoundsOfBox(box, projected) || projected.IsCleared()) {
    kyScreenRect empty;
    empty.Clear();
    return empty;
  }
  return R_ScreenRectFromProjectionBounds(projected, view);
}

void R_AddEntitySurfaces() {
  viewDef_t* view = R_GetCurrentView();
  int count = 0;
  for (const viewEntity_t* v = view->viewEntitys; v; v = v->next) count++;
  viewEntity_t** list = static_cast<viewEntity_t**>(R_FrameAlloc(count * static_cast<int>(sizeof(viewEntity_t*)), __FILE__, __LINE__));
  int visible = 0;
  for (viewEntity_t* v = view->viewEntitys; v; v = v->next) {
    if (v->entityDef && R_EntityVisibleForView(v->entityDef)) list[visible++] = v;
  }
  R_SortViewEntitiesFartherFirst(list, visible);
  view->surfCount = 0;
  view->surfCapacity = 0;
  view->surfList = nullptr;

  // Console variables are read once a pass.
  const int single = r_singleSurface.GetInteger();
  const int gpuSpec = com_gpuSpec.GetInteger();
  const bool checkBounds = r_checkBounds.GetBool();
  for (int e = 0; e < visible; e++) {
    if (e + RECORD_AHEAD < visible) PrefetchViewEntity(list[e + RECORD_AHEAD]);
    if (e + DEF_AHEAD < visible) PrefetchEntityDef(list[e + DEF_AHEAD]->entityDef);
    viewEntity_t* v = list[e];
    kyRenderEntityLocal* def = v->entityDef;
    if (r_useEntityScissors.GetBool()) {
      v->scissorRect.Intersect(R_EntityScissorRect(v));
      if (r_showEntityScissors.GetBool()) R_ShowScissorRect(v->scissorRect, def->index, view);
    }
    // Skinned models skin an entity seen through an empty rectangle for its positions only.
    def->hasScreenRect = true;
    def->screenRect = v->scissorRect;
    if (v->scissorRect.IsEmpty()) {
      // Its surfaces are not drawn; its interactions with the lights of the view still are.
      if (r_debugViewEntities.GetInteger() & 2) R_DebugEntityBounds(def->world, kyVec4(1, 0, 0, 1), def->record);
      AddEntityInteractions(def);
      continue;
    }
    kyRenderModel* model = R_EntityDefDynamicModel(def);
    if (!model || model->NumSurfaces() <= 0) continue;
    // Adding the surfaces changes nothing of the model: its count is asked once.
    const int numSurfaces = model->NumSurfaces();
    surfaceCulls_t culls(model, numSurfaces, v->modelMatrix, view);
    // Without a skin or a replacement, remapping gives every material back as it is.
    const bool remapped = def->record.skin || def->record.replacementMaterial || view->renderView.globalSkin;
    for (int i = single >= 0 ? single : 0; i < numSurfaces; i++) {
      const modelSurface_t* surf = model->Surface(i);
      triSurface_t* tri = surf ? surf->geometry : nullptr;
      if (!tri || tri->numIndexes <= 0) {
        if (single >= 0) break;
        continue;
      }
      const kyMaterial* material = remapped ? R_RemapShaderBySkin(surf->material, def->record) : surf->material;
      bool keep = material != nullptr;
      if (keep && material->GetNumStages() == 0 && material->deform == DFRM_NONE) keep = view->depthView;
      if (keep && view->depthView && !material->TestMaterialFlag(MF_FORCESHADOWS) &&
          material->TestMaterialFlag(MF_NOSHADOWS) && material->coverage != MC_PERFORATED) {
        keep = false;
      }
      if (keep && material->gpuSpec > gpuSpec) keep = false;
      if (keep && checkBounds && tri->verts) CheckSurfaceBounds(tri, def->areaBounds, model, material);
      if (keep && culls.Culled(i)) keep = false;
      if (keep) {
        def->lastSurfacesViewCount = renderSystemLocal.viewCount;
        // A kept entry not marked for rewriting is what R_CreateAmbientCache leaves alone: the common
        // case asks nothing more of the material.
        const bool kept = tri->ambientCache && !tri->ambientCache->needsRewrite;
        if (!kept && !R_CreateAmbientCache(tri, R_MaterialNeedsTangents(material))) break;
        vertexCache->Touch(tri->ambientCache);
        R_TouchIndexCache(tri);
        R_AddDrawSurf(tri, v, &def->record, material, &v->scissorRect, i);
        tri->lastViewCount = renderSystemLocal.viewCount;
      }
      if (single >= 0) break;
    }
    // The entity's marks, in its space; a depth view draws none.
    if (!view->depthView) {
      for (kyRenderModelDecal* decal = def->decals; decal; decal = decal->next) {
        kyRenderModelDecal::AddDecalDrawSurf(decal, v);
      }
      if (def->cheapDecals) def->cheapDecals->AddEntityDrawSurfs(v);
    }
    // Drawn, or as much of it as the vertex cache had room for.
    if (r_debugViewEntities.GetInteger() & 1) R_DebugEntityBounds(def->world, kyVec4(0, 1, 0, 1), def->record);
    AddEntityInteractions(def);
  }
  if (view->renderWorld && view->renderWorld->cheapDecals && !view->depthView) {
    view->renderWorld->cheapDecals->AddWorldDrawSurfs();
  }
}

namespace {

// An effect's view record: the view-entity layout, its def after it.
struct effectViewRecord_t {
  viewEntity_t view;
  woRenderEffectLocal* def;
};

}  // namespace

viewEntity_t* R_ViewEntityForEffect(woRenderEffectLocal* def) {
  const int viewCount = renderSystemLocal.viewCount;
  if (def->viewCount == viewCount && def->viewEntity) return def->viewEntity;
  viewDef_t* view = R_GetCurrentView();
  const renderEffectParms_t& r = def->record;
  const kyMat3 axis(r.axis);
  const kyVec3 origin(r.origin[0], r.origin[1], r.origin[2]);
  const kyBounds& bounds = def->effectBounds;
  effectViewRecord_t* record = static_cast<effectViewRecord_t*>(R_ClearedFrameAlloc(sizeof(effectViewRecord_t)));
  record->def = def;
  viewEntity_t* v = &record->view;
  def->viewCount = viewCount;
  def->viewEntity = v;
  v->scissorRect.Clear();
  v->visible = 1;
  R_AxisToModelMatrix(axis, origin, v->modelMatrix);
  if (view) {
    R_MatrixMultiply(v->modelMatrix, view->worldEntity.modelViewMatrix, v->modelViewMatrix);
    v->distanceSquared = (bounds.GetCenter() + origin - view->viewOrigin).LengthSqr();
    kyVec3 local;
    R_GlobalPointToLocal(v->modelMatrix, view->viewOrigin, local);
    kyVec3 nearest = local;
    for (int k = 0; k < 3; k++) nearest[k] = std::min(std::max(local[k], bounds[0][k]), bounds[1][k]);
    v->distance = (local - nearest).Length();
    v->next = view->effects;
    view->effects = v;
  }
  return v;
}

woRenderEffectLocal* R_EffectDefOfViewEntity(const viewEntity_t* v) {
  static_assert(offsetof(effectViewRecord_t, view) == 0, "an effect's view record starts its record");
  return v ? reinterpret_cast<const effectViewRecord_t*>(v)->def : nullptr;
}

kyRenderModel* R_EffectModelForView(woRenderEffectLocal* def) {
  const viewDef_t* view = R_GetCurrentView();
  if (!view || !def->instance || !bseManager) return nullptr;
  const char* name = def->record.effect ? def->record.effect->GetName() : "";
  if (bseManager->Filtered(name, 0)) return nullptr;
  if (def->instance->TakeModelStale()) {
    delete def->effectModel;
    def->effectModel = nullptr;
    def->modelFrame = -1;
  }
  const int frame = renderSystemLocal.GetFrameCount();
  if (def->modelFrame != frame) {
    def->modelFrame = frame;
    kyRenderModel* model = def->instance->Render(def->effectModel, def->record, view->renderView, view->timeSeconds);
    if (model != def->effectModel) {
      // bse_render 0 gives no model: the one kept from before is not drawn either.
      delete def->effectModel;
      def->effectModel = model;
    }
  }
  return def->effectModel;
}

void R_AddEffectSurfaces() {
  viewDef_t* view = R_GetCurrentView();
  int count = 0;
  for (viewEntity_t* v = view->effects; v; v = v->next) count++;
  if (count == 0) return;
  viewEntity_t** list = static_cast<viewEntity_t**>(R_FrameAlloc(count * static_cast<int>(sizeof(viewEntity_t*)), __FILE__, __LINE__));
  int n = 0;
  for (viewEntity_t* v = view->effects; v; v = v->next) list[n++] = v;
  if (r_sortEffects.GetBool()) std::stable_sort(list, list + n, R_ViewEntityFartherFirst);
  for (int e = 0; e < n; e++) {
    viewEntity_t* v = list[e];
    if (v->scissorRect.IsEmpty()) continue;
    woRenderEffectLocal* def = reinterpret_cast<effectViewRecord_t*>(v)->def;
    kyRenderModel* model = R_EffectModelForView(def);
    if (!model || model->NumSurfaces() <= 0) continue;
    for (int i = 0; i < model->NumSurfaces(); i++) {
      const modelSurface_t* surf = model->Surface(i);
      triSurface_t* tri = surf ? surf->geometry : nullptr;
      if (!tri || tri->numIndexes <= 0) continue;
      const kyMaterial* material = surf->material;
      if (!material || (material->GetNumStages() == 0 && material->deform == DFRM_NONE)) continue;
      if (R_CullSurfaceToView(tri, v->modelMatrix, view)) continue;
      def->lastSurfacesViewCount = renderSystemLocal.viewCount;
      if (!R_CreateAmbientCache(tri, false)) break;
      vertexCache->Touch(tri->ambientCache);
      R_TouchIndexCache(tri);
      R_AddAmbientDrawSurf(tri, v, def->record.shaderParms, nullptr, def->areaRefs, material, &v->scissorRect);
      tri->lastViewCount = renderSystemLocal.viewCount;
    }
  }
}

void R_AddImposterSurfaces() {
  const viewDef_t* view = R_GetCurrentView();
  for (zuImposterGeometry* g = imposterQueue; g; g = g->nextQueued) {
    const modelSurface_t* surf = g->SurfaceForView(view->viewOrigin);
    if (!surf) continue;
    // Out of vertex-cache room: the walk stops and the queue stays as it is for the next view.
    if (!R_CreateAmbientCache(surf->geometry, false)) return;
    vertexCache->Touch(surf->geometry->ambientCache);
    R_TouchIndexCache(surf->geometry);
    R_AddWorldSpaceDrawSurf(surf);
    surf->geometry->lastViewCount = renderSystemLocal.viewCount;
  }
  R_ClearImposterQueue();
}
