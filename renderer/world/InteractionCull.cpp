// Facing of a surface's triangles toward a light, and the pools of the per-surface test arrays.
#include "renderer/world/InteractionCull.h"

#include "corelib/geometry/StackScratch.h"
#include "corelib/memory/DynamicBlockAlloc.h"
#include "corelib/simd/SIMD.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/trisurf/TriSurface.h"
#include "renderer/trisurf/TriSurfTangents.h"
#include "renderer/frontend/RenderMatrix.h"
#include "renderer/world/RenderWorldLocal.h"

namespace {

typedef kyDynamicBlockAlloc<uint8_t, 1 << 16, 1 << 10> cullArrayAllocator_t;
cullArrayAllocator_t facingAllocator;
cullArrayAllocator_t cullBitsAllocator;

uint8_t* const ALL_INSIDE = reinterpret_cast<uint8_t*>(static_cast<intptr_t>(-1));

}  // namespace

void R_InitInteractionMemory() {
  facingAllocator.Init();
  cullBitsAllocator.Init();
}

void R_ShutdownInteractionMemory() {
  facingAllocator.Shutdown();
  cullBitsAllocator.Shutdown();
}

void R_CalcInteractionFacing(const kyRenderEntityLocal* entityDef, triSurface_t* tri,
                             const kyRenderLightLocal* lightDef, surfaceCullInfo_t& cullInfo) {
  if (cullInfo.facing) {
    return;
  }
  const int numFaces = tri->numIndexes / 3;
  if (!tri->facePlanes || !tri->facePlanesValid || tri->numFacePlanes < numFaces) {
    R_DeriveFacePlanes(tri);
  }
  uint8_t* facing = facingAllocator.Alloc(numFaces + 16);
  cullInfo.facing = facing;
  cullInfo.facingAligned = facing;
  if (!facing) {
    return;  // no array: every triangle counts as facing away
  }
  // The light as a plane-dot vector: a direction with w 0 for a fast parallel light, else the
  // point shadows are cast from with w 1.
  kyPlane light;
  const renderLight_t& parms = lightDef->parms;
  if ((parms.flags & LIGHTFLAG_PARALLEL) && r_useShadowFastParallel.GetBool()) {
    kyVec3 dir(parms.center[0], parms.center[1], parms.center[2]);
    if (dir.Normalize() < kyMath::FLT_EPS) {
      dir.Set(0.0f, 0.0f, 1.0f);
    }
    kyVec3 local;
    R_GlobalVectorToLocal(entityDef->modelMatrix, dir, local);
    light = kyPlane(local.x, local.y, local.z, 0.0f);
  } else {
    kyVec3 local;
    R_GlobalPointToLocal(entityDef->modelMatrix, lightDef->worldLightOrigin, local);
    light = kyPlane(local.x, local.y, local.z, 1.0f);
  }
  if (numFaces > 0) {
    kyStackScratch<float, 1024> dots(numFaces, numFaces);
    kySIMD::activeProcessor->Dot(dots.data(), light, tri->facePlanes, numFaces);
    kySIMD::activeProcessor->CmpGE(facing, dots.data(), 0.0f, numFaces);
  }
  facing[numFaces] = 1;
}

void R_FreeInteractionCullInfo(surfaceCullInfo_t& cullInfo) {
  if (cullInfo.facing) {
    facingAllocator.Free(cullInfo.facing);
  }
  if (cullInfo.cullBits && cullInfo.cullBits != ALL_INSIDE) {
    cullBitsAllocator.Free(cullInfo.cullBits);
  }
  cullInfo.facing = nullptr;
  cullInfo.facingAligned = nullptr;
  cullInfo.cullBits = nullptr;
  cullInfo.cullBitsAligned = nullptr;
}
