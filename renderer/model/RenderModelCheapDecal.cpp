// Cheap decals: quads written into surfaces whose indexes never change, expired by the time they
// carry in their tangent slots, with a joint palette for quads on animated entities.
#include "renderer/model/RenderModelCheapDecal.h"

#include <cmath>
#include <cstring>

#include "corelib/math/JointTransform.h"
#include "corelib/math/Math.h"
#include "corelib/math/Matrix.h"
#include "corelib/math/Random.h"
#include "corelib/memory/Heap.h"
#include "framework/decls/types/DeclDecal.h"
#include "renderer/Material.h"
#include "renderer/backend/DrawView.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/frontend/DrawSurfaces.h"
#include "renderer/frontend/SurfaceCaches.h"
#include "renderer/model/RenderModelDecal.h"
#include "renderer/world/RenderWorldLocal.h"

namespace {

// The expiry is split over the two 16-bit tangent slots; this is the largest it can hold.
constexpr int MAX_EXPIRY = 32767 * 32767 + 32766;

// Maps -1..1 to -32767..32767, truncating toward zero, so 0.5 gives 16383. The input must lie
// within that range, since a larger value would not fit 16 bits.
int16_t PackUnit(float v) { return static_cast<int16_t>(v * 32767.0f); }

// True when the material has stages beyond its ambient ones or forces tangents; a null material
// needs none. UpdateSurface hands the answer to R_CreateAmbientCache.
bool NeedsTangents(const kyMaterial* material) {
  return material && (material->GetNumStages() != material->GetNumAmbientStages() ||
                      material->TestMaterialFlag(MF_FORCETANGENTS));
}

const kyMaterial* DecalMaterial(const zuDeclDecal* decal) {
  // The declaration manager makes the material type's own object, so the declaration is one.
  return decal ? static_cast<const kyMaterial*>(decal->material) : nullptr;
}

}  // namespace

// The capacity is clamped to at least one quad and to a quarter of the vertex limit, so the
// highest index that SurfaceForMaterial writes, 4 * q + 3, still names a vertex within that limit.
zuRenderModelCheapDecal::zuRenderModelCheapDecal(int quads, bool follow)
    : quadsPerSurface(quads > 0 ? (quads > MAX_TRISURF_VERTEXES / 4 ? MAX_TRISURF_VERTEXES / 4 : quads) : 1),
      followJoints(follow) {}

// Undoes the split made in AddDecal: an expiry of 40000 is stored as 1 and 7233, and 1 * 32767 +
// 7233 gives 40000 back.
int zuRenderModelCheapDecal::QuadExpiry(const kyDrawVert& first) {
  return first.packedTangent[0] * 32767 + first.packedTangent[1];
}

// Changes nothing: AddDecal claims the slot later. A freed slot keeps its old joint index, so a
// match counts while its reference count is above zero.
int zuRenderModelCheapDecal::FindJointSlot(int joint) const {
  for (int i = 0; i < jointSlotCount; i++) {
    if (jointRefCount[i] > 0 && jointIndex[i] == joint) return i;
  }
  for (int i = jointSlotCount - 1; i >= 0; i--) {
    if (jointRefCount[i] <= 0) return i;
  }
  return jointSlotCount < MAX_JOINT_SLOTS ? jointSlotCount : -1;
}

modelSurface_t* zuRenderModelCheapDecal::SurfaceForMaterial(const kyMaterial* material) {
  for (modelSurface_t& surface : surfaces) {
    if (surface.material == material) return &surface;
  }
  // Both arrays are made at full capacity here and do not grow afterwards; AddDecal turns quads
  // away once the surface is full.
  triSurface_t* tri = AllocSurfaceTriangles(4 * quadsPerSurface, 6 * quadsPerSurface);
  if (!tri->verts || !tri->indexes) {
    FreeSurfaceTriangles(tri);
    return nullptr;
  }
  tri->tangentsValid = true;  // the tangent slots hold the expiry; nothing may derive them
  for (int q = 0; q < quadsPerSurface; q++) {
    static const int order[6] = {0, 1, 2, 0, 2, 3};
    // Quad 2 gets 8, 9, 10, 8, 10, 11. The pattern is the same for every quad, so UpdateSurface
    // can move vertexes about and leave the indexes alone, and numIndexes decides how many are
    // drawn.
    for (int k = 0; k < 6; k++) tri->indexes[6 * q + k] = static_cast<uint16_t>(4 * q + order[k]);
  }
  if (followJoints) {
    // The joints pointer looks into auxArray, so the matrices UpdateSurface writes there are the
    // ones the surface shows as its joints.
    tri->auxArray = static_cast<float*>(Mem_ClearedAllocAligned(JOINT_PALETTE_BYTES, 16));
    tri->joints = reinterpret_cast<const kyJointMat*>(tri->auxArray);
    tri->numJoints = MAX_JOINT_SLOTS;
    tri->surfaceFlags |= SURFACE_FOLLOWS_JOINTS;
  }
  AddSurface(modelSurface_t{surfaces.Num(), material, tri});
  return &surfaces[surfaces.Num() - 1];
}

void zuRenderModelCheapDecal::AddDecal(kyRenderEntityLocal* entityDef, const cheapDecalParms_t& parms, int time) {
  const zuDeclDecal* decl = parms.decal;
  if (!decl) return;
  int slot = 0;
  if (followJoints) {
    // The palette copies the slot's joint out of the entity's array, which must hold it.
    if (parms.joint < 0 || !entityDef || parms.joint >= entityDef->record.numJoints) return;
    slot = FindJointSlot(parms.joint);
    if (slot < 0) return;
  }

  modelSurface_t* surface = SurfaceForMaterial(DecalMaterial(decl));
  if (!surface) return;
  triSurface_t* tri = surface->geometry;
  // Expired quads count as well until UpdateSurface has dropped them.
  if (tri->numVerts / 4 >= quadsPerSurface) return;

  // Only a decal that is added holds its slot, so the counts stay those of the live quads.
  if (followJoints) {
    if (jointRefCount[slot] > 0) {
      jointRefCount[slot]++;
    } else {
      // A slot taken over from a dead joint gets the new index; the slot count grows only when the
      // slot lies just past those in use.
      jointRefCount[slot] = 1;
      jointIndex[slot] = static_cast<int16_t>(parms.joint);
      if (slot == jointSlotCount) jointSlotCount++;
    }
  }

  // With time 12500 and a life of 20 seconds the sum is 32.5, stored as 32, so truncation can end
  // a quad up to a second early. The negated test also turns a NaN into 0.
  double expirySeconds = time * 0.001 + decl->lifeTime;
  if (!(expirySeconds > 0.0)) expirySeconds = 0.0;
  // The clamp comes before the cast because converting a double too large for an int is undefined.
  const int expiry = expirySeconds >= MAX_EXPIRY ? MAX_EXPIRY : static_cast<int>(expirySeconds);

  kyMat3 basis;
  parms.normal.OrthogonalBasis(basis);
  const kyVec3& b1 = basis[1];
  const kyVec3& b2 = basis[2];
  // The random factor runs from 0 up to but not including 1: a minimum of 4 with a range of 2
  // gives sizes from 4 to just under 6.
  const float size = decl->minSize + static_cast<float>(kyRandom::shared.NextInt() & 0x7fff) / 32768.0f * decl->sizeRange;

  // A declaration without images draws its whole texture, as the declaration's default does.
  zuDeclDecal::rect_t rect{0.0f, 0.0f, 1.0f, 1.0f};
  if (decl->images.Num() > 0) rect = decl->images[kyMath::RandomInt(0, decl->images.Num() - 1)];

  // The corners lie on the two basis axes at distance size from the origin, so size is half the
  // diagonal: size 4 gives a square with sides of about 5.66. They run around the edge in order,
  // as the 0, 1, 2, 0, 2, 3 index pattern needs.
  const kyVec3 corners[4] = {parms.origin + b1 * size, parms.origin - b2 * size, parms.origin - b1 * size,
                             parms.origin + b2 * size};
  const float st[4][2] = {{rect.left, rect.top}, {rect.right, rect.top}, {rect.right, rect.bottom},
                          {rect.left, rect.bottom}};
  kyDrawVert* out = tri->verts + tri->numVerts;
  for (int k = 0; k < 4; k++) {
    kyDrawVert& v = out[k];
    std::memset(static_cast<void*>(&v), 0, sizeof(v));
    v.position = corners[k];
    v.texCoord[0] = R_PackDecalTexCoord(st[k][0]);
    v.texCoord[1] = R_PackDecalTexCoord(st[k][1]);
    std::memset(v.color, 255, 4);
    // The packed normal has room for x and y; of z just the sign is kept.
    v.packedNormal[0] = PackUnit(parms.normal.x);
    v.packedNormal[1] = PackUnit(parms.normal.y);
    v.normalSign = parms.normal.z > 0.0f ? 2 : 0;
    // All four vertexes get the same pair, though QuadExpiry reads it from the first alone.
    v.packedTangent[0] = static_cast<int16_t>(expiry / 32767);
    v.packedTangent[1] = static_cast<int16_t>(expiry % 32767);
    v.tangentSign = -size * b1.z > 0.0f ? 2 : 0;
    v.bitangentSign = 2;
    // Counted in matrix rows of four floats, three to a joint: slot 5 is stored as 15, and
    // UpdateSurface divides by 3 to find the slot again.
    v.pad = static_cast<uint8_t>(followJoints ? slot * 3 : 0);
  }
  tri->numVerts += 4;
  tri->numIndexes += 6;
  if (tri->ambientCache) tri->ambientCache->needsRewrite = true;
}

// The surface is const but its geometry is not: quads are removed, the palette is rewritten and
// reference counts fall here.
bool zuRenderModelCheapDecal::UpdateSurface(kyRenderEntityLocal* entityDef, const modelSurface_t* surface, float now) {
  triSurface_t* tri = surface->geometry;
  if (!tri) return false;
  if (followJoints && tri->numVerts > 0 && tri->auxArray) {
    tri->numJoints = jointSlotCount;
    const kyJointMat* joints = entityDef ? entityDef->record.joints : nullptr;
    const int numJoints = entityDef ? entityDef->record.numJoints : 0;
    for (int i = 0; i < jointSlotCount; i++) {
      // Slot 2 starts at float 24, which is row 6, the value its quads carry in pad.
      float* matrix = tri->auxArray + 12 * i;
      if (joints && jointIndex[i] >= 0 && jointIndex[i] < numJoints) {
        std::memcpy(matrix, joints[jointIndex[i]].mat, 12 * sizeof(float));
      } else {
        // The entity lost the joint since the decal was placed: the quad stays where it was put.
        static const float identity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
        std::memcpy(matrix, identity, sizeof(identity));
      }
    }
  }

  // The index stays put after a removal, because the last quad has moved into the hole and needs
  // its own test. Of three quads with the first expired, the third is copied over it and checked
  // next.
  for (int q = 0; 4 * q < tri->numVerts;) {
    kyDrawVert* quad = tri->verts + 4 * q;
    if (static_cast<float>(QuadExpiry(quad[0])) >= now) {
      q++;
      continue;
    }
    if (followJoints) {
      const int slot = quad[0].pad / 3;
      if (slot < MAX_JOINT_SLOTS) jointRefCount[slot]--;
    }
    tri->numVerts -= 4;
    tri->numIndexes -= 6;
    // When the removed quad was the last one there is nothing to move, and the copy would overlap
    // itself.
    if (4 * q < tri->numVerts) std::memcpy(quad, tri->verts + tri->numVerts, 4 * sizeof(kyDrawVert));
    if (tri->ambientCache) tri->ambientCache->needsRewrite = true;
  }

  if (tri->numIndexes == 0) return false;
  R_CreateAmbientCache(tri, NeedsTangents(surface->material));
  return true;
}

void zuRenderModelCheapDecal::AddEntityDrawSurfs(viewEntity_t* space) {
  const viewDef_t* view = R_GetCurrentView();
  if (!view || !space) return;
  const float now = view->renderView.time * 0.001f;
  kyRenderEntityLocal* def = space->entityDef;
  bool added = false;
  for (int i = 0; i < surfaces.Num(); i++) {
    if (!UpdateSurface(def, &surfaces[i], now)) continue;
    R_AddDrawSurf(surfaces[i].geometry, space, def ? &def->record : nullptr, surfaces[i].material,
                  &space->scissorRect, -1);
    added = true;
  }
  // With no live quad anywhere no slot is in use, so the slot count can return to 0; apart from
  // this reset it does not shrink.
  if (!added) {
    jointSlotCount = 0;
    std::memset(jointRefCount, 0, sizeof(jointRefCount));
  }
}

void zuRenderModelCheapDecal::AddWorldDrawSurfs() {
  const viewDef_t* view = R_GetCurrentView();
  if (!view) return;
  const float now = view->renderView.time * 0.001f;
  bool added = false;
  for (int i = 0; i < surfaces.Num(); i++) {
    // With a null entity the palette of a joint-following surface is filled with identity
    // matrices, so its quads stay where they were placed.
    if (!UpdateSurface(nullptr, &surfaces[i], now)) continue;
    R_AddWorldSpaceDrawSurf(&surfaces[i]);
    added = true;
  }
  if (!added) {
    jointSlotCount = 0;
    std::memset(jointRefCount, 0, sizeof(jointRefCount));
  }
}

void zuRenderModelCheapDecal::Release() {
  // Released here rather than through FreeVertexCache, which may defer the release to the render
  // thread's command stream past the model's own deletion.
  for (modelSurface_t& surface : surfaces) {
    if (surface.geometry) R_FreeStaticTriSurfVertexCaches(surface.geometry);
  }
  // The object must have come from new, and the caller must not touch it afterwards.
  delete this;
}

bool zuRenderModelCheapDecal::FreeEmptySurfaces() {
  // Walked from the end so that removing an entry does not shift those still to be visited.
  for (int i = surfaces.Num() - 1; i >= 0; i--) {
    triSurface_t* tri = surfaces[i].geometry;
    if (tri && tri->numVerts != 0) continue;
    if (tri) {
      R_FreeStaticTriSurfVertexCaches(tri);
      FreeSurfaceTriangles(tri);
    }
    surfaces.RemoveIndex(i);
  }
  return surfaces.Num() == 0;
}
