// A surface's tests against a light: facing of its triangles, cull bits of its vertexes against the
// light's volume, and the pools of their arrays.
#include "renderer/world/InteractionCull.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "corelib/memory/DynamicBlockAlloc.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/trisurf/TriSurface.h"
#include "renderer/trisurf/TriSurfTangents.h"
#include "renderer/frontend/RenderMatrix.h"
#include "renderer/world/Interaction.h"
#include "renderer/world/RenderWorldLocal.h"

namespace {

typedef kyDynamicBlockAlloc<uint8_t, 1 << 16, 1 << 10> cullArrayAllocator_t;
cullArrayAllocator_t facingAllocator;
cullArrayAllocator_t cullBitsAllocator;
kyDynamicBlockAlloc<interactionSurface_t, 1 << 10, 1 << 6> surfaceArrayAllocator;

// A vertex closer than this in front of a light plane counts as outside it.
const float LIGHT_CLIP_EPSILON = 0.1f;

#if defined(__SSE2__)
// Four lanes' mask bits spread to the low bit of four bytes, in memory order.
struct laneBytes_t {
  uint32_t value[16];
  constexpr laneBytes_t() : value() {
    for (int m = 0; m < 16; m++) {
      for (int lane = 0; lane < 4; lane++) {
        if (m & (1 << lane)) value[m] |= 1u << (8 * lane);
      }
    }
  }
};
constexpr laneBytes_t laneBytes;

// The same sums as the scalar loops, in the same order, four at a time.
inline __m128 PlaneSum(__m128 a, __m128 b, __m128 c, __m128 d, __m128 x, __m128 y, __m128 z, __m128 w) {
  return _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(a, x), _mm_mul_ps(b, y)), _mm_mul_ps(c, z)), _mm_mul_ps(d, w));
}
#endif

}  // namespace

void R_InitInteractionMemory() {
  surfaceArrayAllocator.Init();
  facingAllocator.Init();
  cullBitsAllocator.Init();
}

void R_ShutdownInteractionMemory() {
  surfaceArrayAllocator.Shutdown();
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
  const renderLight_t& parms = lightDef->record;
  if ((parms.flags & LIGHTFLAG_PARALLEL) && r_useShadowFastParallel.GetBool()) {
    kyVec3 dir(parms.center[0], parms.center[1], parms.center[2]);
    if (dir.Normalize() < kyMath::FLT_EPS) {
      dir.Set(0.0f, 0.0f, 1.0f);
    }
    kyVec3 local;
    R_GlobalVectorToLocal(entityDef->localToWorld, dir, local);
    light = kyPlane(local.x, local.y, local.z, 0.0f);
  } else {
    kyVec3 local;
    R_GlobalPointToLocal(entityDef->localToWorld, lightDef->worldLightOrigin, local);
    light = kyPlane(local.x, local.y, local.z, 1.0f);
  }
  // One pass over the face planes: each compared as it is read.
  const kyPlane* planes = tri->facePlanes;
  int i = 0;
#if defined(__SSE2__)
  const __m128 la = _mm_set1_ps(light.a), lb = _mm_set1_ps(light.b), lc = _mm_set1_ps(light.c),
               ld = _mm_set1_ps(light.d), zero = _mm_setzero_ps();
  for (; i + 4 <= numFaces; i += 4) {
    __m128 a = _mm_loadu_ps(planes[i].ToFloatPtr()), b = _mm_loadu_ps(planes[i + 1].ToFloatPtr());
    __m128 c = _mm_loadu_ps(planes[i + 2].ToFloatPtr()), d = _mm_loadu_ps(planes[i + 3].ToFloatPtr());
    _MM_TRANSPOSE4_PS(a, b, c, d);
    const int mask = _mm_movemask_ps(_mm_cmpge_ps(PlaneSum(a, b, c, d, la, lb, lc, ld), zero));
    std::memcpy(facing + i, &laneBytes.value[mask], 4);
  }
#endif
  for (; i < numFaces; i++) {
    const kyPlane& p = planes[i];
    facing[i] = static_cast<uint8_t>(p.a * light.a + p.b * light.b + p.c * light.c + p.d * light.d >= 0.0f);
  }
  facing[numFaces] = 1;
}

void R_ComputeSurfaceCullBits(const kyRenderEntityLocal* entityDef, const triSurface_t* tri,
                              const kyRenderLightLocal* lightDef, surfaceCullInfo_t& cullInfo) {
  if (cullInfo.cullBitsAligned) {
    return;
  }
  if ((lightDef->record.flags & LIGHTFLAG_OUTSIDE_AREAS_ONLY) || tri->shadowVerts) {
    cullInfo.cullBits = cullInfo.cullBitsAligned = CULL_BITS_ALL_INSIDE;
    return;
  }
  // The light's planes facing in, in the entity's space; a plane the whole surface lies well in
  // front of needs no per-vertex test.
  const kyBounds& bounds = tri->bounds;
  const kyVec3 center = bounds.GetCenter();
  const kyVec3 extents = bounds[1] - center;
  int frontBits = 0;
  for (int i = 0; i < 6; i++) {
    kyPlane& plane = cullInfo.localClipPlanes[i];
    R_GlobalPlaneToLocal(entityDef->localToWorld, -lightDef->frustumPlanes[i], plane);
    const kyVec3& n = plane.Normal();
    const float nearest = plane.Distance(center) - (kyMath::Fabs(n.x) * extents.x + kyMath::Fabs(n.y) * extents.y +
                                                     kyMath::Fabs(n.z) * extents.z);
    if (nearest >= LIGHT_CLIP_EPSILON) {
      frontBits |= 1 << i;
    }
  }
  if (frontBits == 63) {
    cullInfo.cullBits = cullInfo.cullBitsAligned = CULL_BITS_ALL_INSIDE;
    return;
  }
  const int numVerts = tri->numVerts;
  uint8_t* bits = cullBitsAllocator.Alloc(numVerts + 15);
  cullInfo.cullBits = cullInfo.cullBitsAligned = bits;
  if (!bits) {
    return;  // no array: no triangle survives the cull
  }
  // One pass over the vertexes, each tested against every plane it is not well inside of.
  kyPlane planes[6];
  uint8_t planeBits[6];
  int numPlanes = 0;
  for (int i = 0; i < 6; i++) {
    if (frontBits & (1 << i)) continue;
    planes[numPlanes] = cullInfo.localClipPlanes[i];
    planeBits[numPlanes++] = static_cast<uint8_t>(1 << i);
  }
  const kyDrawVert* verts = tri->verts;
  int v = 0;
#if defined(__SSE2__)
  __m128 pa[6], pb[6], pc[6], pd[6];
  for (int k = 0; k < numPlanes; k++) {
    pa[k] = _mm_set1_ps(planes[k].a);
    pb[k] = _mm_set1_ps(planes[k].b);
    pc[k] = _mm_set1_ps(planes[k].c);
    pd[k] = _mm_set1_ps(planes[k].d);
  }
  const __m128 epsilon = _mm_set1_ps(LIGHT_CLIP_EPSILON), one = _mm_set1_ps(1.0f);
  // A position and the four bytes after it (the colour) fill a register; the colour lane is dropped.
  for (; v + 4 <= numVerts; v += 4) {
    __m128 x = _mm_loadu_ps(&verts[v].position.x), y = _mm_loadu_ps(&verts[v + 1].position.x);
    __m128 z = _mm_loadu_ps(&verts[v + 2].position.x), w = _mm_loadu_ps(&verts[v + 3].position.x);
    _MM_TRANSPOSE4_PS(x, y, z, w);
    uint32_t out = 0;
    for (int k = 0; k < numPlanes; k++) {
      const int mask = _mm_movemask_ps(_mm_cmplt_ps(PlaneSum(pa[k], pb[k], pc[k], pd[k], x, y, z, one), epsilon));
      out |= laneBytes.value[mask] * planeBits[k];
    }
    std::memcpy(bits + v, &out, 4);
  }
#endif
  for (; v < numVerts; v++) {
    const kyVec3& p = verts[v].position;
    uint8_t b = 0;
    for (int k = 0; k < numPlanes; k++) {
      const kyPlane& q = planes[k];
      if (q.a * p.x + q.b * p.y + q.c * p.z + q.d < LIGHT_CLIP_EPSILON) b |= planeBits[k];
    }
    bits[v] = b;
  }
}

void R_FreeInteractionCullInfo(surfaceCullInfo_t& cullInfo) {
  if (cullInfo.facing) {
    facingAllocator.Free(cullInfo.facing);
  }
  if (cullInfo.cullBits && cullInfo.cullBits != CULL_BITS_ALL_INSIDE) {
    cullBitsAllocator.Free(cullInfo.cullBits);
  }
  cullInfo.facing = nullptr;
  cullInfo.facingAligned = nullptr;
  cullInfo.cullBits = nullptr;
  cullInfo.cullBitsAligned = nullptr;
}

interactionSurface_t* R_AllocInteractionSurfaces(int count) {
  interactionSurface_t* surfaces = surfaceArrayAllocator.Alloc(count);
  if (surfaces) std::memset(static_cast<void*>(surfaces), 0, sizeof(interactionSurface_t) * static_cast<size_t>(count));
  return surfaces;
}

void R_FreeInteractionSurfaces(interactionSurface_t* surfaces) {
  if (surfaces) surfaceArrayAllocator.Free(surfaces);
}
