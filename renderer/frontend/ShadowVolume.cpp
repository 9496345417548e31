// Shadow volumes: the silhouette quads and caps of a surface's triangles that face away from a
// light, written by the SIMD processor straight into a worst-case index array that then shrinks.
#include "renderer/frontend/ShadowVolume.h"

#include "corelib/simd/SIMD.h"
#include "renderer/frontend/RenderMatrix.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/trisurf/TriSurface.h"
#include "renderer/world/InteractionCull.h"
#include "renderer/world/RenderWorldLocal.h"

namespace {

// A parallel light's volume reaches down to the world's lowest point: its bounds in the entity's
// space, swept along the light direction from the surface's highest world z to there.
kyBounds ParallelShadowBounds(const kyRenderEntityLocal* entity, const triSurface_t* tri, const kyVec3& dir) {
  kyBounds bounds(kyVec3(1e30f, 1e30f, 1e30f), kyVec3(-1e30f, -1e30f, -1e30f));
  if (dir.z <= 0.0f || !entity->world) return bounds;
  const kyMat3 axis(entity->record.axis);
  const kyVec3 origin(entity->record.origin[0], entity->record.origin[1], entity->record.origin[2]);
  kyBounds world;
  world.FromTransformedBounds(tri->bounds, origin, axis);
  const float lowest = entity->world->GetBounds()[0].z;
  const float h = world[1].z - lowest;
  if (h > 0.0f) {
    const float k = h / dir.z;
    for (int i = 0; i < 2; i++) {
      if (dir[i] >= 0.0f) {
        world[0][i] -= k * dir[i];
      } else {
        world[1][i] -= k * dir[i];
      }
    }
  }
  world[0].z = lowest;
  // Back into the entity's space: the corners through the inverse placement.
  kyVec3 corners[8];
  world.ToPoints(corners);
  bounds.Clear();
  for (const kyVec3& corner : corners) {
    kyVec3 local;
    R_GlobalPointToLocal(entity->localToWorld, corner, local);
    bounds.AddPoint(local);
  }
  return bounds;
}

}  // namespace

triSurface_t* R_CreateShadowVolume(const kyRenderEntityLocal* entity, triSurface_t* tri,
                                   const kyRenderLightLocal* light, surfaceCullInfo_t& cullInfo) {
  if (!r_shadows.GetBool() || tri->numSilEdges == 0 || !tri->silEdges || tri->numIndexes == 0 || tri->numVerts == 0) {
    return nullptr;
  }
  renderSystemLocal.frontEndCounters[22]++;  // createShadowVolumes

  const bool projectedCull = r_useShadowProjectedCull.GetBool();
  R_CalcInteractionFacing(entity, tri, light, cullInfo);
  if (projectedCull) R_ComputeSurfaceCullBits(entity, tri, light, cullInfo);
  if (!cullInfo.facing) return nullptr;

  const int numTris = tri->numIndexes / 3;
  int facing;
  if (cullInfo.cullBits && cullInfo.cullBits != CULL_BITS_ALL_INSIDE && projectedCull) {
    facing = kySIMD::activeProcessor->ShadowVolume_CountFacingCull(cullInfo.facing, numTris, tri->indexes,
                                                                     cullInfo.cullBits);
  } else {
    facing = kySIMD::activeProcessor->ShadowVolume_CountFacing(cullInfo.facing, numTris);
  }
  const int capTris = numTris - facing;
  if (capTris == 0) return nullptr;

  const bool parallel = (light->record.flags & LIGHTFLAG_PARALLEL) != 0;
  const bool fastParallel = parallel && r_useShadowFastParallel.GetBool() && r_useShadowInfinite.GetBool();
  const int perCap = fastParallel ? 3 : 6;

  triSurface_t* volume = R_AllocStaticTriSurf();
  volume->numVerts = 2 * tri->numVerts;
  R_AllocStaticTriSurfIndexes(volume, (capTris + tri->numSilEdges) * perCap);
  const int silIndexes =
      fastParallel
          ? kySIMD::activeProcessor->ShadowVolume_CreateSilTrianglesP(volume->indexes, cullInfo.facing, tri->silEdges,
                                                                      tri->numSilEdges)
          : kySIMD::activeProcessor->ShadowVolume_CreateSilTriangles(volume->indexes, cullInfo.facing, tri->silEdges,
                                                                     tri->numSilEdges);
  volume->numIndexes = silIndexes + capTris * perCap;
  volume->numShadowIndexesAllCaps = volume->numIndexes;
  volume->numShadowIndexesNoCaps = silIndexes;
  // Room for one cap triangle past the end, as the cap writers may store one.
  R_ResizeStaticTriSurfIndexes(volume, volume->numIndexes + perCap);

  volume->bounds = kyBounds(kyVec3(1e30f, 1e30f, 1e30f), kyVec3(-1e30f, -1e30f, -1e30f));
  if (parallel) {
    kyVec3 dir(light->record.center[0], light->record.center[1], light->record.center[2]);
    volume->bounds = ParallelShadowBounds(entity, tri, dir);
  }

  uint16_t* caps = volume->indexes + silIndexes;
  if (fastParallel) {
    kySIMD::activeProcessor->ShadowVolume_CreateCapTrianglesP(caps, cullInfo.facing, tri->indexes, tri->numIndexes);
  } else {
    kySIMD::activeProcessor->ShadowVolume_CreateCapTriangles(caps, cullInfo.facing, tri->indexes, tri->numIndexes);
  }
  return volume;
}
