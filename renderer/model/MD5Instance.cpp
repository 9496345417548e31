// A skinned model posed for one entity: the instance model kept in the entity's cache, each merge
// group skinned on the GPU (bind pose plus a joint palette) or on the CPU, and the debug skeleton.
#include <cstring>
#include <vector>

#include "corelib/host/CVar.h"
#include "corelib/host/Common.h"
#include "corelib/memory/Heap.h"
#include "corelib/simd/SIMD.h"
#include "network/NetworkSystem.h"
#include "renderer/Material.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/frontend/EntitySurfaces.h"
#include "renderer/backend/DrawView.h"
#include "renderer/frontend/ViewRecords.h"
#include "renderer/model/RenderModelMD5.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/world/RenderWorldLocal.h"

// Decides in InstantiateSurface whether a surface that is posed again frees its vertex caches or
// keeps them and marks them for rewriting.
extern kyCVar r_useRewriteVbo;

namespace {

// Without a network system the process counts as not dedicated.
bool DedicatedServer() { return networkSystem && networkSystem->IsDedicated(); }

// A rectangle the entity was last seen through that holds no pixel.
bool EmptyRect(const kyRenderEntityLocal* def) {
  // Both corners are inclusive, so x1 = x2 = 10 is still one pixel wide and only x2 = 9 with x1 =
  // 10 is empty. An entity with no rectangle recorded isn't empty, so it is posed in full.
  return def->hasScreenRect && (def->screenRect.x2 < def->screenRect.x1 || def->screenRect.y2 < def->screenRect.y1);
}

// The mask holds 64 ids in two 32-bit words: id 37 is bit 5 of word 1. An id outside 0 to 63 has
// no bit and can't be suppressed.
bool SurfaceSuppressed(const renderEntity_t& e, int surfaceId) {
  if (surfaceId < 0 || surfaceId > 63) return false;
  return (e.surfaceMask[surfaceId / 32] >> (surfaceId % 32)) & 1u;
}

// MF_FORCESHADOWS wins when both flags are set. A null material casts nothing.
bool MaterialCastsShadows(const kyMaterial* m) {
  return m && (m->TestMaterialFlag(MF_FORCESHADOWS) || !m->TestMaterialFlag(MF_NOSHADOWS));
}

// The material the entity's replacement material or skin puts in place of the mesh's.
const kyMaterial* RemapMaterial(const kyMaterial* m, const renderEntity_t& e) {
  if (e.replacementMaterial) return e.replacementMaterial;
  return m;
}

// Asked afresh on each pass instead of being stored, so a change of the cvar or the entity flag
// can move a surface between GPU and CPU while its geometry is kept. InstantiateSurface has to
// undo the state of the other path for that reason.
bool OnGpu(const kyMD5Mesh* holder, const renderEntity_t& e) {
  return holder->bindVertsCache && !(e.flags & RENDERENTITY_FLAG_NO_GPU_SKINNING) && r_MD5UseHardwareSkinning.GetBool();
}

}  // namespace

// Suppression drops a whole group only when it has a single member. In a larger group the
// suppressed members are left out later, when InstantiateSurface joins the index lists. A material
// with no stages and no GUI still counts as drawn if it casts shadows. The material is written
// only once the suppression test has passed, and it may be null.
bool kyRenderModelMD5::GroupDrawn(const kyMD5Mesh* holder, const renderEntity_t& e, const kyMaterial** material) const {
  if (holder->Group()->members.Num() == 1 && SurfaceSuppressed(e, holder->surfaceId)) return false;
  const kyMaterial* m = RemapMaterial(holder->material, e);
  if (material) *material = m;
  return m && (m->GetNumStages() > 0 || m->HasGui() || MaterialCastsShadows(m));
}

// Brings the cache slot of the current frame data set up to date. Unusable joints delete the
// cached model; otherwise the instance is created or reused, each drawn group goes through
// InstantiateSurface, and the bounds are settled last, when it is known whether any group was
// posed on the CPU.
void kyRenderModelMD5::InstantiateDynamicModel(kyRenderEntityLocal* def, const viewDef_t* view, int lodIndex) {
  kyRenderEntityLocal::dynamicModelCache_t& cache = def->dynamicModelCache[R_FrameDataSet()];
  // Surface ids are group indexes within one LOD, so an instance made for another LOD can't be
  // refreshed in place.
  if (cache.model && (!r_useCachedDynamicModels.GetBool() || cache.model->GetLod() != lodIndex)) {
    delete cache.model;
    cache.model = nullptr;
  }
  // The reload has to come before the joint count is compared, since that test and the skinning
  // below read the model's own joint data.
  if (purged) {
    common->DWarning("model %s instantiated while purged", name.c_str());
    LoadModel();
  }
  const renderEntity_t& e = def->record;
  if (!e.joints) {
    common->Printf("kyRenderModelMD5::InstantiateDynamicModel: NULL joints on renderEntity for '%s'\n", name.c_str());
    delete cache.model;
    cache.model = nullptr;
    return;
  }
  // MultiplyJoints and the palette copies index the entity's joints by the model's count and
  // numbering, so a differing count can't be posed.
  if (e.numJoints != joints.Num()) {
    common->Printf(
        "kyRenderModelMD5::InstantiateDynamicModel: renderEntity has different number of joints than model for '%s'\n",
        name.c_str());
    delete cache.model;
    cache.model = nullptr;
    return;
  }
  // An unknown LOD falls back to 0. The model may still have no merge groups at all, which is why
  // the later uses of mergeGroups[lodIndex] check the count first.
  if (lodIndex < 0 || lodIndex >= mergeGroups.Num()) lodIndex = 0;

  if (!cache.model) {
    kyRenderModelStatic* created = new kyRenderModelStatic;
    created->InitEmpty("_MD5_Snapshot_");
    cache.model = created;
  }
  kyRenderModelStatic* instance = static_cast<kyRenderModelStatic*>(cache.model);
  kyBounds instanceBounds;
  instanceBounds.Clear();
  instance->SetLod(lodIndex);

  // A value of 1 draws the skeleton along with the model; 2 or more draws it in place of the
  // model, leaving an instance with no surfaces and cleared bounds.
  if (r_showSkel.GetInteger() != 0) {
    const bool suppressed = view && r_skipSuppress.GetBool() && e.viewFilters[0] != 0 &&
                            e.viewFilters[0] == view->renderView.viewId;
    if (view && !suppressed) DrawJoints(&e, view);
    if (r_showSkel.GetInteger() >= 2) {
      instance->InitEmpty("_MD5_Snapshot_");
      instance->SetBounds(instanceBounds);
      cache.poseChanged = false;
      return;
    }
  }

  // Built once, by the first group that needs it, and shared by the rest. It stays null when no
  // drawn group is on the GPU and the entity's rectangle is empty, so InstantiateSurface must
  // accept null.
  kyJointMat* skinning = nullptr;
  bool anyCpu = false;
  if (mergeGroups.Num() > 0) {
    const kyList<md5MergeGroup_t*>& groups = mergeGroups[lodIndex];
    for (int i = 0; i < groups.Num(); i++) {
      // The first member is the group's holder: its vertexes, weights and joint palette serve all
      // members.
      kyMD5Mesh* H = groups[i]->members[0];
      const kyMaterial* m = nullptr;
      if (!GroupDrawn(H, e, &m)) {
        // The surface may be left from an earlier pass when the group was still drawn. The -1
        // makes the bounds loop below skip this group.
        instance->DeleteSurfaceWithId(i);
        H->instanceSurface = -1;
        continue;
      }
      if (!skinning && (OnGpu(H, e) || !def->hasScreenRect || !EmptyRect(def))) {
        skinning = static_cast<kyJointMat*>(Mem_AllocAligned(joints.Num() * static_cast<int>(sizeof(kyJointMat)), 16));
        kySIMD::activeProcessor->MultiplyJoints(skinning, e.joints, inverseBindPose, joints.Num());
      }
      int k = -1;
      if (instance->FindSurfaceWithId(i, k)) {
        H->instanceSurface = k;
        // A mesh that doesn't animate needs another visit only when the pose is marked as changed,
        // which also rebuilds its indexes.
        if (!(H->noAnimate && !cache.poseChanged)) {
          anyCpu |= InstantiateSurface(H, def, skinning, const_cast<modelSurface_t*>(instance->Surface(k)), false);
        }
      } else {
        H->instanceSurface = instance->NumSurfaces();
        // The surface's id is the group's index i, not its position in the instance.
        // PrepareSurfaceSkinning relies on this to get from a surface back to its group.
        instance->AddSurface(modelSurface_t{i, nullptr, nullptr});
        anyCpu |= InstantiateSurface(H, def, skinning, const_cast<modelSurface_t*>(instance->Surface(H->instanceSurface)),
                                     false);
      }
      const triSurface_t* geo = instance->Surface(H->instanceSurface)->geometry;
      if (geo) instanceBounds.AddBounds(geo->bounds);
    }
  }
  // Surfaces hold copies of the matrices they need, so nothing points into this block any more.
  Mem_FreeAligned(skinning);
  // With no CPU positions to measure, the bounds come from the entity's pose through Bounds.
  if (!anyCpu) instanceBounds = Bounds(&e);
  instance->SetBounds(instanceBounds);
  if (mergeGroups.Num() > 0) {
    for (md5MergeGroup_t* group : mergeGroups[lodIndex]) {
      const kyMD5Mesh* H = group->members[0];
      if (H->instanceSurface < 0) continue;
      triSurface_t* geo = instance->Surface(H->instanceSurface)->geometry;
      // The vertexes of these surfaces are still in bind pose, so bounds measured from them
      // wouldn't follow the animation. They take the bounds of the whole instance instead.
      if (geo && (H->cpuVertsUnused || (geo->surfaceFlags & 0x200))) geo->bounds = instanceBounds;
    }
  }
  // Cleared last, because InstantiateSurface reads this flag from the cache to decide on
  // rebuilding indexes.
  cache.poseChanged = false;
}

// Poses one merge group into its surface: geometry is allocated or recycled, indexes are joined,
// vertexes are chosen or transformed, and the GPU palette is filled or released. S may be null.
// The result is true when the surface's CPU vertexes are usable for this pose, which includes a
// mesh that doesn't animate; the caller uses it to choose the source of the instance bounds.
bool kyRenderModelMD5::InstantiateSurface(kyMD5Mesh* H, kyRenderEntityLocal* def, const kyJointMat* S,
                                          modelSurface_t* ms, bool keepForShadows) const {
  const renderEntity_t& e = def->record;
  kyRenderEntityLocal::dynamicModelCache_t& cache = def->dynamicModelCache[R_FrameDataSet()];
  const bool gpu = OnGpu(H, e);
  bool rebuildIndexes = !ms->geometry || cache.poseChanged;
  ms->material = H->material;
  // The surface keeps the mesh's own material; the replacement is used here only to decide whether
  // shadow positions are needed.
  const kyMaterial* m = RemapMaterial(H->material, e);
  const md5MergeGroup_t* group = H->Group();
  const int numOutput = H->deformInfo.numOutputVerts;

  triSurface_t* tri = ms->geometry;
  // The vertex arrays are sized for the output count, so geometry of another size can't be
  // recycled.
  if (tri && tri->numVerts != numOutput) {
    R_FreeStaticTriSurf(tri);
    tri = nullptr;
  }
  bool isNew = false;
  if (!tri) {
    tri = R_AllocStaticTriSurf();
    ms->geometry = tri;
    isNew = true;
    rebuildIndexes = true;
    // A joined group needs its own index array, sized for all members, suppressed ones included,
    // so that a later change of the mask still fits. A single mesh lends its arrays instead.
    if (group->members.Num() > 1) {
      int totalIndexes = 0, totalEdges = 0;
      for (const kyMD5Mesh* D : group->members) {
        totalIndexes += D->numIndexes;
        totalEdges += D->numSilEdges;
      }
      tri->indexes = R_AllocTriSurfIndexArray(totalIndexes);
      if (MaterialCastsShadows(H->material) && totalEdges > 0) R_AllocStaticTriSurfSilEdges(tri, totalEdges);
      tri->ownsDeformIndexes = true;
    }
  } else {
    // After a switch from GPU to CPU the surface still points at the mesh's shared bind-pose
    // buffer. The pointer is dropped first, so that the steps below neither free that buffer nor
    // mark it for rewriting.
    if (!gpu && tri->ambientCache == H->bindVertsCache) tri->ambientCache = nullptr;
    if (!r_useRewriteVbo.GetBool()) {
      R_FreeStaticTriSurfVertexCaches(tri);
    } else if (!tri->sourceSurface) {
      if (!gpu && tri->ambientCache) tri->ambientCache->needsRewrite = true;
      if (tri->shadowCache) tri->shadowCache->needsRewrite = true;
    }
  }

  tri->surfaceFlags |= 0x10;
  // The mirrored vertexes and dominant triangles point into the holder's deform info and aren't
  // copied, so the holder must outlive the surface.
  tri->sharesDeformInfo = true;
  // Every pass starts with tangents invalid. Paths that show bind vertexes or skin on the GPU set
  // the flag again below, and DynamicModelNeedsUpdate reads it for CPU surfaces.
  tri->tangentsValid = false;
  tri->facePlanesValid = false;
  tri->numMirroredVerts = H->deformInfo.numMirroredVerts;
  tri->mirroredVerts = H->deformInfo.mirroredVerts;
  tri->dominantTris = H->deformInfo.dominantTris;
  tri->numVerts = numOutput;

  if (rebuildIndexes) {
    if (group->members.Num() > 1) {
      tri->numIndexes = 0;
      tri->numSilEdges = 0;
      tri->silIndexes = nullptr;
      for (const kyMD5Mesh* D : group->members) {
        if (SurfaceSuppressed(e, D->surfaceId)) continue;
        const int before = tri->numIndexes;
        // Indexes are two bytes each and are copied unchanged, as members already index the
        // holder's shared vertexes.
        std::memcpy(tri->indexes + before, D->indexes, static_cast<size_t>(D->numIndexes) * 2);
        if (tri->silEdges && D->silEdges) {
          for (int k = 0; k < D->numSilEdges; k++) {
            silEdge_t edge = D->silEdges[k];
            // Edges name triangles within their own mesh, so they shift by the triangles already
            // joined. With 300 indexes before this member, triangle 5 becomes 105.
            edge.tri1 = static_cast<uint16_t>(edge.tri1 + before / 3);
            edge.tri2 = static_cast<uint16_t>(edge.tri2 + before / 3);
            tri->silEdges[tri->numSilEdges + k] = edge;
          }
          tri->numSilEdges += D->numSilEdges;
        }
        tri->numIndexes += D->numIndexes;
      }
      // The buffer was filled from the previous index list, so it can't be kept after a rebuild.
      if (tri->indexCache && R_TriSurfVertexCacheFree) R_TriSurfVertexCacheFree(tri->indexCache);
      tri->indexCache = nullptr;
    } else {
      tri->numIndexes = H->numIndexes;
      tri->indexes = H->indexes;
      tri->silIndexes = nullptr;
      tri->numSilEdges = H->numSilEdges;
      tri->silEdges = H->silEdges;
    }
  }

  bool transformed = false;
  bool cpuTransform = true;
  // The surface borrows the mesh's bind vertexes and buffer, both marked foreign because the mesh
  // owns them. The bounds can't change, so they are measured once, for new geometry.
  if (H->noAnimate) {
    tri->verts = H->bindVerts;
    tri->tangentsValid = true;
    tri->foreignVerts = true;
    tri->ambientCache = H->bindVertsCache;
    tri->foreignAmbientCache = true;
    if (isNew && H->bindVerts) kySIMD::activeProcessor->MinMax(tri->bounds[0], tri->bounds[1], H->bindVerts, numOutput);
    return true;
  }
  // No shadow volume needs CPU positions of this group.
  const bool noShadowPositions = ((e.flags & RENDERENTITY_FLAG_NO_SHADOWS) || !MaterialCastsShadows(m) ||
                                  !r_shadows.GetBool()) &&
                                 !keepForShadows && m && m->deform == DFRM_NONE;
  if (gpu) {
    if (H->cpuVertsUnused) {
      tri->verts = H->bindVerts;
      tri->tangentsValid = true;
      tri->foreignVerts = true;
      tri->ambientCache = H->bindVertsCache;
      cpuTransform = false;
      if (tri->shadowVerts && noShadowPositions) {
        tri->surfaceFlags |= 0x200;
        tri->ambientCache = H->bindVertsCache;
      }
    } else {
      // Shadow vertexes receive the posed positions while verts keeps pointing at the bind pose
      // that the GPU skins.
      if (!tri->shadowVerts) {
        R_ResizeStaticTriSurfShadowVerts(tri, numOutput);
        tri->verts = H->bindVerts;
        tri->tangentsValid = true;
        tri->foreignVerts = true;
      }
      // Flag 0x200 records that CPU positions were put off. PrepareSurfaceSkinning computes them
      // if they are wanted after all.
      if (noShadowPositions) {
        tri->surfaceFlags |= 0x200;
        tri->ambientCache = H->bindVertsCache;
        cpuTransform = false;
      }
    }
  } else if (!tri->verts || tri->foreignVerts) {
    // Borrowed vertexes belong to the mesh, so the pointer is cleared, not freed, before the
    // surface gets its own array.
    tri->foreignVerts = false;
    tri->verts = nullptr;
    R_AllocStaticTriSurfVerts(tri, numOutput);
    const int numSource = H->deformInfo.numSourceVerts;
    if (H->texCoords.Num() == numSource && H->bitangentSigns) {
      for (int v = 0; v < numSource; v++) {
        kyDrawVert& d = tri->verts[v];
        std::memset(static_cast<void*>(&d), 0, sizeof(d));
        // Texture coordinates are stored in units of 1/4096: 0.5 becomes 2048, and 16 bits reach
        // from -8 to just under 8.
        d.texCoord[0] = static_cast<int16_t>(H->texCoords[v].s * 4096.0f);
        d.texCoord[1] = static_cast<int16_t>(H->texCoords[v].t * 4096.0f);
        std::memcpy(d.color, H->texCoords[v].color, 4);
        // One bit per vertex, where a set bit stores 0 and a clear bit 2. Vertex 10 is bit 2 of
        // byte 1.
        d.bitangentSign = (H->bitangentSigns[v / 8] >> (v % 8)) & 1 ? 0 : 2;
      }
      for (int i = 0; i < H->deformInfo.numMirroredVerts; i++) {
        // Mirrored vertexes fill the end of the array: with 100 outputs and 4 mirrored, they are
        // 96 to 99. Each copies its source vertex but takes its own sign bit, so the source loop
        // has to run first.
        const int o = numOutput - H->deformInfo.numMirroredVerts + i;
        tri->verts[o] = tri->verts[H->deformInfo.mirroredVerts[i]];
        tri->verts[o].bitangentSign = (H->bitangentSigns[o / 8] >> (o % 8)) & 1 ? 0 : 2;
      }
    } else if (H->bindVerts) {
      // No software arrays (freed after hardware finishing, or a cached model): the bind vertexes
      // carry the texture coordinates, colours and signs.
      std::memcpy(static_cast<void*>(tri->verts), H->bindVerts, static_cast<size_t>(numOutput) * sizeof(kyDrawVert));
    } else {
      std::memset(static_cast<void*>(tri->verts), 0, static_cast<size_t>(numOutput) * sizeof(kyDrawVert));
    }
  }

  if (cpuTransform && (H->weightIndex || (H->bindVerts && H->firstJointOffsets))) {
    const bool visible = !EmptyRect(def);
    const bool packed = visible && !gpu && !DedicatedServer() && H->baseVerts && H->weightIndex;
    // Bind-pose positions (the shadow-only path, and the fast path) take skinning matrices; only
    // the weights, which are in joint space, take the entity's own joints.
    const bool bindPath = H->bindVerts && H->firstJointOffsets &&
                          (tri->shadowVerts != nullptr || r_MD5UseDrawVertFast.GetBool() || !H->scaledWeights);
    const bool useWeights = !packed && H->scaledWeights && H->weightIndex && !bindPath;
    const kyJointMat* J = useWeights ? e.joints : S;
    // J is null for a CPU surface with an empty rectangle that doesn't use the weights; its
    // vertexes are then left as they were.
    if (J) {
      H->UpdateTriangles(tri, J, packed, false, tri->shadowVerts != nullptr);
      transformed = true;
    }
  }

  if (gpu) {
    tri->foreignAmbientCache = true;
    tri->tangentsValid = true;
    // A buffer left from CPU skinning belongs to this surface and is released before the pointer
    // is replaced. The shared bind buffer is exempt.
    if (tri->ambientCache && tri->ambientCache != H->bindVertsCache && R_TriSurfVertexCacheFree) {
      R_TriSurfVertexCacheFree(tri->ambientCache);
    }
    tri->ambientCache = H->bindVertsCache;
    if (H->singleWeight) tri->surfaceFlags |= 0x4;
    tri->auxWord0 = 0;
    tri->weightsCache = H->gpuSkinDataCache;
    tri->hardSkinning = H->singleWeight;
    tri->auxWord1 = H->jointPalette.Num();
    // Each palette entry takes 12 floats, or 48 bytes. The block is allocated once and refilled on
    // later passes.
    if (!tri->auxArray && H->jointPalette.Num() > 0) {
      tri->auxArray = static_cast<float*>(Mem_AllocAligned(48 * H->jointPalette.Num(), 16));
    }
    if (S) {
      for (int k = 0; k < H->jointPalette.Num(); k++) {
        // The palette is compact: entry k holds the matrix of joint jointPalette[k]. With a
        // palette of joints 4 and 9, the matrix of joint 9 starts at float 12.
        std::memcpy(tri->auxArray + 12 * k, &S[H->jointPalette[k]], 48);
      }
    }
    tri->numJoints = H->jointPalette.Num();
    tri->joints = reinterpret_cast<const kyJointMat*>(tri->auxArray);
  } else {
    tri->auxWord0 = 0;
    tri->weightsCache = nullptr;
    tri->hardSkinning = false;
    tri->numJoints = 0;
    tri->joints = nullptr;
    // Left from an earlier GPU pass. The joints pointer aliases this block, so it is cleared above
    // as well.
    if (tri->auxArray) {
      tri->auxWord1 = 0;
      Mem_FreeAligned(tri->auxArray);
      tri->auxArray = nullptr;
    }
  }
  // New geometry that wasn't transformed still needs some bounds, so it starts with those of the
  // bind pose.
  if (isNew && !transformed && H->bindVerts) {
    kySIMD::activeProcessor->MinMax(tri->bounds[0], tri->bounds[1], H->bindVerts, numOutput);
  }
  return transformed;
}

// Tells whether the cached instance can be used as it is. Groups are filtered with the same
// GroupDrawn test as in InstantiateDynamicModel, so a group that isn't drawn never asks for an
// update.
bool kyRenderModelMD5::DynamicModelNeedsUpdate(kyRenderEntityLocal* def, const viewDef_t*, int lodIndex) const {
  const kyRenderEntityLocal::dynamicModelCache_t& cache = def->dynamicModelCache[R_FrameDataSet()];
  if (!cache.model || cache.poseChanged) return true;
  if (lodIndex < 0 || lodIndex >= mergeGroups.Num()) return false;
  const renderEntity_t& e = def->record;
  const kyList<md5MergeGroup_t*>& groups = mergeGroups[lodIndex];
  for (int i = 0; i < groups.Num(); i++) {
    const kyMD5Mesh* H = groups[i]->members[0];
    if (!GroupDrawn(H, e, nullptr)) continue;
    int k = -1;
    const kyRenderModelStatic* instance = static_cast<const kyRenderModelStatic*>(cache.model);
    // A drawn group can lack its surface when it was suppressed or had nothing to draw on the last
    // pass.
    if (!instance->FindSurfaceWithId(i, k)) return true;
    if (H->noAnimate) continue;
    const triSurface_t* geo = instance->Surface(k)->geometry;
    if (!geo) return true;
    // Only a CPU surface that can be seen on a client needs valid tangents. One posed while its
    // rectangle was empty may lack them and is updated once the entity comes into view.
    if (!OnGpu(H, e) && !EmptyRect(def) && !DedicatedServer() && !geo->tangentsValid) return true;
  }
  return false;
}

// Finishes the CPU positions that InstantiateSurface put off, for a surface that needs them after
// all. Without flag 0x200 it does nothing.
void kyRenderModelMD5::PrepareSurfaceSkinning(kyRenderEntityLocal* def, const modelSurface_t* ms) {
  triSurface_t* geo = ms ? ms->geometry : nullptr;
  if (!geo || !(geo->surfaceFlags & 0x200)) return;
  const kyRenderEntityLocal::dynamicModelCache_t& cache = def->dynamicModelCache[R_FrameDataSet()];
  // The surface id indexes the groups of the LOD the instance was built for, so the LOD is read
  // from the cached model.
  const int lodIndex = cache.model ? cache.model->GetLod() : 0;
  if (lodIndex < 0 || lodIndex >= mergeGroups.Num() || ms->surfaceId < 0 || ms->surfaceId >= mergeGroups[lodIndex].Num()) {
    return;
  }
  const kyMD5Mesh* H = mergeGroups[lodIndex][ms->surfaceId]->members[0];
  const renderEntity_t& e = def->record;
  if (!e.joints || e.numJoints != joints.Num()) return;
  // The palette holds the skinning matrices of the joints the group uses; the others stay unused.
  std::vector<kyJointMat> scratch(static_cast<size_t>(e.numJoints) + 1);
  // The spare element keeps the array from being empty, and identity gives joints outside the
  // palette a defined value.
  for (kyJointMat& j : scratch) j.Identity();
  for (int k = 0; k < H->jointPalette.Num() && geo->auxArray; k++) {
    // Reverses the palette copy: entry k goes back to the slot of its joint. The full matrix array
    // was freed at the end of InstantiateDynamicModel, so the palette is the remaining source.
    std::memcpy(&scratch[H->jointPalette[k]], geo->auxArray + 12 * k, 48);
  }
  // The vertexes of a 0x200 surface are the mesh's bind pose: positions go to shadow vertexes.
  if (!geo->shadowVerts) R_ResizeStaticTriSurfShadowVerts(geo, geo->numVerts);
  if (!geo->shadowVerts) return;
  const bool skinningMatrices = H->bindVerts && H->firstJointOffsets &&
                                (r_MD5UseDrawVertFast.GetBool() || !H->scaledWeights);
  // The matrices must match the vertex data: bind-pose positions take skinning matrices, while
  // weights in joint space take the entity's own joints.
  if (skinningMatrices) {
    H->UpdateTriangles(geo, scratch.data(), false, true, true);
  } else {
    H->UpdateTriangles(geo, e.joints, false, true, true);
  }
  // Makes further calls return at once, until a later pass puts the positions off again.
  geo->surfaceFlags &= ~0x200;
}

// Measures one mesh of LOD 0 in the frame given by origin and axis. Vertexes are shared by the
// merge group, so the mesh's own indexes pick the ones that count. A bad mesh index or a failed
// transform returns cleared bounds.
kyBounds kyRenderModelMD5::MeshBounds(int meshIndex, const kyJointMat* jointMats, const kyVec3& origin,
                                      const kyMat3& axis, bool bindPoseOnly) const {
  if (lods.Num() == 0) return kyRenderModelStatic::MeshBounds(meshIndex, jointMats, origin, axis, bindPoseOnly);
  kyBounds result;
  result.Clear();
  if (meshIndex < 0 || meshIndex >= lods[0].Num()) return result;
  const kyMD5Mesh* M = lods[0][meshIndex];
  const kyMD5Mesh* H = M->Holder();
  const int numOutput = H->deformInfo.numOutputVerts;
  std::vector<kyDrawVert> scratch;
  const kyDrawVert* verts = H->bindVerts;
  // Bind vertexes are used directly for a mesh that doesn't animate or when the bind pose was
  // asked for, provided they exist.
  if ((!M->noAnimate && !bindPoseOnly) || !H->bindVerts) {
    scratch.resize(static_cast<size_t>(numOutput) + 1);
    // Without the weights, the first joints of the bind vertexes under skinning matrices.
    std::vector<kyJointMat> skinning(static_cast<size_t>(joints.Num()) + 1);
    if (jointMats && inverseBindPose) {
      kySIMD::activeProcessor->MultiplyJoints(skinning.data(), jointMats, inverseBindPose, joints.Num());
    }
    if (!H->TransformPositions(scratch.data(), skinning.data(), jointMats)) return result;
    verts = scratch.data();
  }
  if (!verts) return result;
  // An axis within 1e-6 of identity skips the three dot products for each vertex.
  bool identity = true;
  const kyMat3 I = kyMat3(1, 0, 0, 0, 1, 0, 0, 0, 1);
  for (int r = 0; r < 3; r++) {
    for (int c = 0; c < 3; c++) identity = identity && std::fabs(axis[r][c] - I[r][c]) <= 1e-6f;
  }
  for (int i = 0; i < M->numIndexes; i++) {
    const int v = M->indexes[i];
    if (v >= numOutput) continue;
    const kyVec3 p = verts[v].position - origin;
    // Dot products with the axis rows bring the point into that frame. With origin (10,0,0) and
    // rows (0,1,0), (-1,0,0), (0,0,1), the vertex (12,0,0) becomes (0,-2,0).
    result.AddPoint(identity ? p : kyVec3(p * axis[0], p * axis[1], p * axis[2]));
  }
  return result;
}

void kyRenderModelMD5::DrawJoints(const renderEntity_t* e, const viewDef_t* view) const {
  kyRenderWorld* world = view ? static_cast<kyRenderWorld*>(view->renderWorld) : nullptr;
  if (!world || !e->joints) return;
  const kyVec3 origin(e->origin[0], e->origin[1], e->origin[2]);
  const kyMat3 axis(e->axis);
  const float axisLength = r_debugAxisLength.GetFloat();
  // Both counts limit the loop, since the matrices come from the entity and the names and parents
  // from the model.
  for (int j = 0; j < e->numJoints && j < joints.Num(); j++) {
    const kyVec3 P = origin + e->joints[j].ToVec3() * axis;
    if (joints[j].parent) {
      // The parent is stored as a pointer into the joints list, so subtracting the first element
      // gives its index.
      const int p = static_cast<int>(joints[j].parent - &joints[0]);
      world->DebugLine(kyVec4(1, 1, 1, 1), origin + e->joints[p].ToVec3() * axis, P);
    }
    const kyVec4 colours[3] = {kyVec4(1, 0, 0, 1), kyVec4(0, 1, 0, 1), kyVec4(0, 0, 1, 1)};
    for (int k = 0; k < 3; k++) {
      // Gathers column k of the 3x4 matrix, so k = 0 takes elements 0, 4 and 8: one joint axis,
      // drawn in red, green or blue.
      const kyVec3 column(e->joints[j].mat[k], e->joints[j].mat[4 + k], e->joints[j].mat[8 + k]);
      world->DebugLine(colours[k], P, P + (column * axis) * axisLength);
    }
  }
  const kyBounds b = Bounds(e);
  kyBounds turned;
  // The box is turned about zero and only moved to the entity's origin when drawn, so the test
  // below subtracts that origin from the eye.
  turned.FromTransformedBounds(b, kyVec3(0.0f, 0.0f, 0.0f), axis);
  world->DebugBounds(kyVec4(1, 0, 1, 1), turned, origin, kyMat3(1, 0, 0, 0, 1, 0, 0, 0, 1));
  // A scale of 0 turns joint names off. Otherwise they show only while the eye is inside the
  // bounds grown by 128 units on each side.
  if (r_jointNameScale.GetFloat() != 0.0f) {
    kyBounds near = turned;
    near.ExpandSelf(128.0f);
    const kyVec3 eye(view->renderView.origin[0], view->renderView.origin[1], view->renderView.origin[2]);
    if (near.ContainsPoint(eye - origin)) {
      for (int j = 0; j < e->numJoints && j < joints.Num(); j++) {
        const kyVec3 P = origin + e->joints[j].ToVec3() * axis;
        world->DrawText(joints[j].name.c_str(), P + kyVec3(0.0f, 0.0f, r_jointNameOffset.GetFloat()),
                        r_jointNameScale.GetFloat(), kyVec4(1, 1, 1, 1), kyMat3(view->renderView.axis), 1);
      }
    }
  }
}
