// Model overlays: picking an instance's triangles in texture space, and rebuilding them on each new
// instance of the model from its current vertex positions.
#include "renderer/model/RenderModelOverlay.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "corelib/host/Common.h"
#include "corelib/memory/Heap.h"
#include "corelib/simd/SIMD.h"
#include "renderer/Material.h"
#include "renderer/model/RenderModelDecal.h"
#include "renderer/model/RenderModelStatic.h"
#include "renderer/trisurf/TriSurface.h"
#include "renderer/world/RenderWorldLocal.h"

namespace {

// Trims a scratch array to the part in use: the copy is a Mem_Alloc block of exactly count
// elements, which FreeSurface later hands to Mem_Free. The bytes are copied as they stand, so T
// has to be plain data like the vertex and index records used here. A failed allocation gives
// null.
template <class T>
T* CopyArray(const T* source, int count) {
  T* out = static_cast<T*>(Mem_Alloc(count * static_cast<int>(sizeof(T))));
  if (out) std::memcpy(out, source, sizeof(T) * static_cast<size_t>(count));
  return out;
}

// Skinned positions come from the entity's own model, which fills the instance surface's 16-byte
// positions; null when there are none.
const shadowCache_t* SkinnedPositions(kyRenderEntityLocal* entityDef, const modelSurface_t* surface) {
  // The geometry is read without a test, so both callers check it for null before they come here.
  const triSurface_t* tri = surface->geometry;
  if (!tri->shadowVerts) return nullptr;
  // Skinning has to run before the pointer is returned, or the caller would read positions of an
  // earlier pose. With no entity or no model the positions are returned as they stand.
  if (entityDef && entityDef->record.model) entityDef->record.model->PrepareSurfaceSkinning(entityDef, surface);
  return tri->shadowVerts;
}

}  // namespace

kyRenderModelOverlay* kyRenderModelOverlay::Alloc() { return new kyRenderModelOverlay; }

void kyRenderModelOverlay::Free(kyRenderModelOverlay* overlay) { delete overlay; }

kyRenderModelOverlay::~kyRenderModelOverlay() {
  // The lists hold bare pointers, so each surface is freed before the record whose list names it.
  for (overlayMaterial_t* record : materials) {
    for (overlaySurface_t* surface : record->surfaces) FreeSurface(surface);
    delete record;
  }
  materials.Clear();
}

// Both arrays go before the struct that holds their pointers. All three blocks come from Mem_Alloc
// in CreateOverlay, so none of them may be released with delete.
void kyRenderModelOverlay::FreeSurface(overlaySurface_t* surface) {
  if (!surface) return;
  Mem_Free(surface->verts);
  Mem_Free(surface->indexes);
  Mem_Free(surface);
}

void kyRenderModelOverlay::CreateOverlay(kyRenderEntityLocal* entityDef, const kyRenderModel* model,
                                         const kyPlane localTextureAxes[2], const kyMaterial* material) {
  if (!model) return;
  int maxVerts = 0, maxIndexes = 0;
  // The largest counts of the surfaces size one set of scratch arrays, which each surface then
  // reuses in turn.
  for (int s = 0; s < model->NumSurfaces(); s++) {
    const triSurface_t* tri = model->Surface(s)->geometry;
    if (!tri) continue;
    if (tri->numVerts > maxVerts) maxVerts = tri->numVerts;
    if (tri->numIndexes > maxIndexes) maxIndexes = tri->numIndexes;
  }
  if (maxVerts == 0 || maxIndexes == 0) return;

  // On the heap: at tens of thousands of vertexes the scratch would be over a megabyte of stack.
  std::vector<overlayVertex_t> overlayVerts(static_cast<size_t>(maxVerts));
  std::vector<uint16_t> overlayIndexes(static_cast<size_t>(maxIndexes));
  std::vector<uint8_t> cullBits(static_cast<size_t>(maxVerts));
  std::vector<kyVec2> texCoords(static_cast<size_t>(maxVerts));
  std::vector<int> remap(static_cast<size_t>(maxVerts));

  for (int s = 0; s < model->NumBaseSurfaces(); s++) {
    const modelSurface_t* surface = model->Surface(s);
    const triSurface_t* tri = surface->geometry;
    if (!tri || !surface->material || !surface->material->allowOverlays) continue;
    if (tri->numVerts <= 0 || tri->numIndexes <= 0 || !tri->verts || !tri->indexes) continue;
    bool inside = true;
    // A coarse test of the whole box, made before any vertex is touched: its distance to both
    // texture planes has to lie in 0 to 1. A distance of 1.3 on the first axis skips the surface
    // without testing the second.
    for (int a = 0; a < 2 && inside; a++) {
      const float d = tri->bounds.PlaneDistance(localTextureAxes[a]);
      inside = d >= 0.0f && d <= 1.0f;
    }
    if (!inside) continue;

    if (const shadowCache_t* skinned = SkinnedPositions(entityDef, surface)) {
      kySIMD::activeProcessor->OverlayPointCull(cullBits.data(), texCoords.data(), localTextureAxes, skinned,
                                                tri->numVerts);
    } else {
      kySIMD::activeProcessor->OverlayPointCull(cullBits.data(), texCoords.data(), localTextureAxes, tri->verts,
                                                tri->numVerts);
    }

    // -1 marks a vertex not yet taken. Only the part this surface uses is reset, since the index
    // test below keeps reads within numVerts.
    std::fill(remap.begin(), remap.begin() + tri->numVerts, -1);
    int numVerts = 0, numIndexes = 0;
    // The i + 2 bound leaves out an incomplete last triangle: 7 indexes give two triangles.
    for (int i = 0; i + 2 < tri->numIndexes; i += 3) {
      const int v[3] = {tri->indexes[i], tri->indexes[i + 1], tri->indexes[i + 2]};
      if (v[0] >= tri->numVerts || v[1] >= tri->numVerts || v[2] >= tri->numVerts) continue;
      // A triangle goes only when its three corners share a cull bit, so all lie beyond the same
      // limit. Bits 1, 1 and 3 share bit 1 and are dropped; bits 1, 2 and 4 share none, and the
      // triangle stays because it may cross the square.
      if (cullBits[v[0]] & cullBits[v[1]] & cullBits[v[2]]) continue;
      for (int k = 0; k < 3; k++) {
        // Vertexes are renumbered in order of first use, so shared corners are stored once.
        // Triangles (7, 3, 9) and (9, 3, 12) store vertexes 7, 3, 9, 12 and indexes 0, 1, 2, 2, 1,
        // 3. Sixteen bits are enough because the source indexes have sixteen bits too.
        if (remap[v[k]] < 0) {
          remap[v[k]] = numVerts;
          overlayVerts[numVerts].vertexNum = v[k];
          overlayVerts[numVerts].st[0] = texCoords[v[k]].x;
          overlayVerts[numVerts].st[1] = texCoords[v[k]].y;
          numVerts++;
        }
        overlayIndexes[numIndexes++] = static_cast<uint16_t>(remap[v[k]]);
      }
    }
    if (numIndexes == 0) continue;

    auto* made = static_cast<overlaySurface_t*>(Mem_Alloc(sizeof(overlaySurface_t)));
    made->surfaceNum = s;
    made->surfaceId = surface->surfaceId;
    made->numIndexes = numIndexes;
    made->indexes = CopyArray(overlayIndexes.data(), numIndexes);
    made->numVerts = numVerts;
    made->verts = CopyArray(overlayVerts.data(), numVerts);

    overlayMaterial_t* record = nullptr;
    // One record serves all overlays of a material. Its place in the list matters, because
    // AddOverlaySurfacesToModel derives the surface identifier from it.
    for (overlayMaterial_t* r : materials) {
      if (r->material == material) {
        record = r;
        break;
      }
    }
    if (!record) {
      record = new overlayMaterial_t{material, kyList<overlaySurface_t*>(16)};
      record->surfaces.Resize(MAX_OVERLAY_SURFACES);
      materials.Append(record);
    }
    record->surfaces.Append(made);
  }

  for (overlayMaterial_t* record : materials) {
    // New surfaces are appended, so the front is the oldest. A record of 15 that gains 3 in this
    // call reaches 18 and loses its first two.
    while (record->surfaces.Num() > MAX_OVERLAY_SURFACES) {
      FreeSurface(record->surfaces[0]);
      record->surfaces.RemoveIndex(0);
    }
  }
}

void kyRenderModelOverlay::AddOverlaySurfacesToModel(kyRenderEntityLocal* entityDef, kyRenderModel* baseModel) {
  if (!baseModel || baseModel->IsDefaultModel() || baseModel->NumSurfaces() == 0) return;
  auto* model = dynamic_cast<kyRenderModelStatic*>(baseModel);
  if (baseModel->IsDynamicModel() != 0 || !model) {
    common->Error("kyRenderModelOverlay::AddOverlaySurfacesToModel: baseModel is not a static model");
    return;
  }

  // The count starts again for this instance and grows by one for each record that is rebuilt
  // successfully.
  model->overlaysAdded = 0;
  if (materials.Num() == 0) {
    model->DeleteSurfacesWithNegativeId();
    return;
  }

  for (int i = 0; i < materials.Num(); i++) {
    overlayMaterial_t* record = materials[i];
    // Record 0 gives -1 and record 2 gives -3. Negative identifiers keep rebuilt surfaces apart
    // from the source surfaces, which are looked up only by identifiers of 0 and above.
    const int id = -1 - i;

    // The instance surface indexes with 16 bits: the oldest overlay surfaces give way until the
    // rest fit.
    int totalVerts = 0, totalIndexes = 0;
    // The totals are summed afresh after each removal. Surfaces of 40000, 20000 and 10000 vertexes
    // make 70000, which is over 65535; without the first, 30000 fit.
    for (;;) {
      totalVerts = totalIndexes = 0;
      for (const overlaySurface_t* surface : record->surfaces) {
        totalVerts += surface->numVerts;
        totalIndexes += surface->numIndexes;
      }
      if (totalVerts <= MAX_SURFACE_VERTEXES || record->surfaces.Num() == 0) break;
      FreeSurface(record->surfaces[0]);
      record->surfaces.RemoveIndex(0);
    }
    if (record->surfaces.Num() == 0) {
      model->DeleteSurfaceWithId(id);
      continue;
    }

    int position;
    if (!model->FindSurfaceWithId(id, position)) {
      model->AddSurface(modelSurface_t{id, record->material, nullptr});
      position = model->surfaces.Num() - 1;
    }
    // A reference to the model's own pointer, so a new allocation lands in the model. It must not
    // be used once the surface list changes, which is why each deletion below is followed by
    // continue.
    triSurface_t*& geo = model->surfaces[position].geometry;
    // Large enough buffers are kept, and only their vertex caches are released because the
    // contents change. The counts are those last filled in.
    if (geo && geo->verts && geo->indexes && geo->numVerts >= totalVerts && geo->numIndexes >= totalIndexes) {
      R_FreeStaticTriSurfVertexCaches(geo);
    } else {
      R_FreeStaticTriSurf(geo);
      geo = R_AllocStaticTriSurf();
      R_AllocStaticTriSurfVerts(geo, totalVerts);
      R_AllocStaticTriSurfIndexes(geo, totalIndexes);
      // The loop below writes only positions and texture coordinates; the other vertex fields stay
      // zero.
      if (geo->verts) std::memset(static_cast<void*>(geo->verts), 0, sizeof(kyDrawVert) * static_cast<size_t>(totalVerts));
    }
    if (!geo->verts || !geo->indexes) {
      model->DeleteSurfaceWithId(id);
      continue;
    }

    int numVerts = 0, numIndexes = 0;
    bool outOfRange = false;
    kyVec3 mins(1e30f, 1e30f, 1e30f), maxs(-1e30f, -1e30f, -1e30f);
    // j advances only after a surface is copied, since a removal moves the next one into its
    // place.
    for (int j = 0; j < record->surfaces.Num();) {
      overlaySurface_t* surface = record->surfaces[j];
      const int count = model->NumSurfaces();
      // The stored position is tried first; if the identifier there differs, the surface has moved
      // and is searched for by identifier.
      if (surface->surfaceNum < 0 || surface->surfaceNum >= count ||
          model->surfaces[surface->surfaceNum].surfaceId != surface->surfaceId) {
        int found;
        if (surface->surfaceId >= 0 && model->FindSurfaceWithId(surface->surfaceId, found)) {
          surface->surfaceNum = found;
        } else {
          FreeSurface(surface);
          record->surfaces.RemoveIndex(j);
          continue;
        }
      }
      const modelSurface_t* source = &model->surfaces[surface->surfaceNum];
      const triSurface_t* sourceTri = source->geometry;
      const shadowCache_t* skinned = sourceTri ? SkinnedPositions(entityDef, source) : nullptr;
      const int sourceVerts = sourceTri ? sourceTri->numVerts : 0;
      const overlayVertex_t* in = surface->verts;
      kyDrawVert* out = geo->verts + numVerts;
      bool fits = sourceTri != nullptr;
      // The vertex number is checked before it is read. Output and bounds may already be partly
      // written when a check fails, which does no harm because the whole surface is then deleted.
      for (int v = 0; v < surface->numVerts && fits; v++) {
        const int vertexNum = in[v].vertexNum;
        fits = vertexNum >= 0 && vertexNum < sourceVerts;
        if (!fits) break;
        const kyVec3& position = skinned ? skinned[vertexNum].position : sourceTri->verts[vertexNum].position;
        out[v].position = position;
        // The bounds are gathered on the way rather than by a second pass over the vertexes.
        for (int c = 0; c < 3; c++) {
          mins[c] = std::min(mins[c], position[c]);
          maxs[c] = std::max(maxs[c], position[c]);
        }
        out[v].texCoord[0] = R_PackDecalTexCoord(in[v].st[0]);
        out[v].texCoord[1] = R_PackDecalTexCoord(in[v].st[1]);
      }
      if (!fits) {
        common->Warning(
            "kyRenderModelOverlay::AddOverlaySurfacesToModel: overlay vertex out of range.  Model has probably "
            "changed since generating the overlay.");
        FreeSurface(surface);
        record->surfaces.RemoveIndex(j);
        outOfRange = true;
        break;
      }
      const uint16_t* indexes = surface->indexes;
      uint16_t* outIndexes = geo->indexes + numIndexes;
      const int first = numVerts, numSurfaceIndexes = surface->numIndexes;
      // Indexes are moved past the vertexes already written: after 40 vertexes, index 2 becomes
      // 42. The trimming above keeps the sum within 16 bits.
      for (int k = 0; k < numSurfaceIndexes; k++) outIndexes[k] = static_cast<uint16_t>(indexes[k] + first);
      numIndexes += surface->numIndexes;
      numVerts += surface->numVerts;
      j++;
    }
    // This instance goes without the material's surface; the other records are still rebuilt and
    // the next instance goes on without the dropped overlay surface.
    if (outOfRange || numIndexes == 0) {
      model->DeleteSurfaceWithId(id);
      continue;
    }
    geo->numVerts = numVerts;
    geo->numIndexes = numIndexes;
    geo->bounds = kyBounds(mins, maxs);
    model->overlaysAdded++;
  }

  // Surfaces of records that no longer exist would otherwise count as base surfaces.
  for (int s = model->surfaces.Num() - 1; s >= 0; s--) {
    if (model->surfaces[s].surfaceId < -materials.Num()) {
      R_FreeStaticTriSurf(model->surfaces[s].geometry);
      model->surfaces.RemoveIndex(s);
    }
  }
}
