// The renderer's helpers for other modules.
#include "renderer/system/RenderSystemUtilities.h"

#include <cstring>

#include "corelib/memory/Heap.h"
#include "corelib/simd/SIMD.h"
#include "renderer/RenderSystem.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/frontend/FrameMemory.h"
#include "renderer/frontend/LocalTrace.h"
#include "renderer/frontend/PolytopeSurface.h"
#include "renderer/model/RenderModelStatic.h"
#include "renderer/image/filters/ImageFilters.h"
#include "renderer/trisurf/TriSurfCleanup.h"
#include "renderer/trisurf/TriSurfCopy.h"
#include "renderer/trisurf/TriSurfSilhouette.h"
#include "renderer/trisurf/TriSurfTangents.h"
#include "renderer/world/InteractionCull.h"
#include "renderer/world/LightDefData.h"
#include "renderer/world/RenderEffectLocal.h"
#include "renderer/frontend/RenderMatrix.h"

// Gives other modules a single object through which they reach the renderer's free functions for
// triangle surfaces, light data, traces, image resampling and memory. Nearly all of the methods
// hand their arguments straight to one such function and return its result, so preconditions and
// failure behaviour are those of the function called. The methods that do more are the cleared
// allocation, which fills the block it gets, and the triangle cleanup, which runs a second step
// afterwards. Callers arrive through the pointer defined at the end, which refers to one
// statically stored instance.
void zuRenderSystemUtilities::DeriveFacePlanes(triSurface_t* tri) { R_DeriveFacePlanes(tri); }

// The 16 in the parameter is not enforced, because an array parameter is really a pointer: the
// caller must supply sixteen readable floats.
void zuRenderSystemUtilities::LocalPointToGlobal(const float modelMatrix[16], const kyVec3& in, kyVec3& out) {
  R_LocalPointToGlobal(modelMatrix, in, out);
}

// Here the matrix is the output and comes last, whereas the two transform helpers read it as their
// first argument. The caller provides room for sixteen floats.
void zuRenderSystemUtilities::AxisToModelMatrix(const kyMat3& axis, const kyVec3& origin, float modelMatrix[16]) {
  R_AxisToModelMatrix(axis, origin, modelMatrix);
}

void zuRenderSystemUtilities::BoundTriSurf(triSurface_t* tri) { R_BoundTriSurf(tri); }

void zuRenderSystemUtilities::GlobalVectorToLocal(const float modelMatrix[16], const kyVec3& in, kyVec3& out) {
  R_GlobalVectorToLocal(modelMatrix, in, out);
}

// The label and number are fixed, so each request made through this method carries the same tag
// whoever the caller is.
void* zuRenderSystemUtilities::FrameAlloc(int bytes) { return R_FrameAlloc(bytes, "renderer/RenderUtilities", 76); }

triSurface_t* zuRenderSystemUtilities::AllocStaticTriSurf() { return R_AllocStaticTriSurf(); }

triSurface_t* zuRenderSystemUtilities::CopyStaticTriSurf(const triSurface_t* tri) { return R_CopyStaticTriSurf(tri); }

void zuRenderSystemUtilities::AllocStaticTriSurfVerts(triSurface_t* tri, int numVerts) {
  R_AllocStaticTriSurfVerts(tri, numVerts);
}

void zuRenderSystemUtilities::AllocStaticTriSurfShadowVerts(triSurface_t* tri, int numVerts) {
  R_AllocStaticTriSurfShadowVerts(tri, numVerts);
}

void zuRenderSystemUtilities::AllocStaticTriSurfBoundsTree(triSurface_t* tri, int numNodes) {
  R_AllocStaticTriSurfBoundsTree(tri, numNodes);
}

void zuRenderSystemUtilities::FreeStaticTriSurfBoundsTree(triSurface_t* tri) { R_FreeStaticTriSurfBoundsTree(tri); }

void zuRenderSystemUtilities::AllocStaticTriSurfIndexes(triSurface_t* tri, int numIndexes) {
  R_AllocStaticTriSurfIndexes(tri, numIndexes);
}

void zuRenderSystemUtilities::ResizeStaticTriSurfIndexes(triSurface_t* tri, int numIndexes) {
  R_ResizeStaticTriSurfIndexes(tri, numIndexes);
}

void zuRenderSystemUtilities::FreeStaticTriSurf(triSurface_t* tri) { R_FreeStaticTriSurf(tri); }

void zuRenderSystemUtilities::FreeStaticTriSurfImmediate(triSurface_t* tri) { R_FreeStaticTriSurfImmediate(tri); }

void zuRenderSystemUtilities::ResetFrameData() { R_ResetFrameData(); }

// The caller owns the plane array and must provide room for six; the compiler does not check the
// size.
void zuRenderSystemUtilities::DeriveTemporaryLightData(const renderLight_t& parms, kyPlane frustumPlanes[6]) {
  R_DeriveTemporaryLightData(parms, frustumPlanes);
}

triSurface_t* zuRenderSystemUtilities::PolytopeSurface(int numPlanes, const kyPlane* planes, kyWinding** windings) {
  return R_PolytopeSurface(numPlanes, planes, windings);
}

kyRenderModel* zuRenderSystemUtilities::CreateEffectModel() { return new woRenderModelBSE; }

// Takes objects created with new, such as the model from CreateEffectModel; null is harmless.
// Blocks from AllocClearedAligned must go to FreeAligned instead.
void zuRenderSystemUtilities::DeleteObject(woOwnedObject* object) { delete object; }

// The destination is passed by address, so the resampler can set the caller's own pointer. Its
// success flag is returned unchanged.
bool zuRenderSystemUtilities::ResampleImage(const char* filterName, const uint8_t* source, int sourceWidth,
                                            int sourceHeight, uint8_t** destination, int destinationWidth,
                                            int destinationHeight, int bytesPerPixel) {
  return R_ImageResampler().Resample(filterName, source, sourceWidth, sourceHeight, destination, destinationWidth,
                                     destinationHeight, bytesPerPixel);
}

// Returns a zeroed block on a 16-byte boundary (0x1010 would qualify, 0x1018 would not), or null
// when the allocation fails. Release it with FreeAligned.
void* zuRenderSystemUtilities::AllocClearedAligned(int bytes) {
  void* block = Mem_AllocAligned(bytes, 16);
  if (block) {
    // The SIMD processor pointer can be null, so the C library fill stands in and the block is
    // zeroed either way.
    if (kySIMD::activeProcessor) {
      kySIMD::activeProcessor->Memset(block, 0, bytes);
    } else {
      memset(block, 0, bytes);
    }
  }
  return block;
}

void zuRenderSystemUtilities::FreeAligned(void* pointer) { Mem_FreeAligned(pointer); }

void zuRenderSystemUtilities::DeriveLightData(kyRenderLightLocal* light) { R_DeriveLightData(light); }

void zuRenderSystemUtilities::RangeCheckIndexes(const triSurface_t* tri) { R_RangeCheckIndexes(tri); }

void zuRenderSystemUtilities::FreeStaticTriSurfSilIndexes(triSurface_t* tri) { R_FreeStaticTriSurfSilIndexes(tri); }

void zuRenderSystemUtilities::FreeLightDefDerivedData(kyRenderLightLocal* light) { R_FreeLightDefDerivedData(light); }

void zuRenderSystemUtilities::DropDegenerateSilTriangles(triSurface_t* tri) { R_DropDegenerateSilTriangles(tri); }

void zuRenderSystemUtilities::CreateSilIndexes(triSurface_t* tri) { R_CreateSilIndexes(tri); }

void zuRenderSystemUtilities::FreeInteractionCullInfo(surfaceCullInfo_t& cullInfo) {
  R_FreeInteractionCullInfo(cullInfo);
}

// The silhouette indexes are built after the cleanup, so they are made from the triangles as the
// cleanup leaves them; swapping the two calls would build them from the uncleaned surface.
void zuRenderSystemUtilities::CleanupTriangles(triSurface_t* tri, bool deriveNormals, int silEdgeMode,
                                               bool buildBoundsTree) {
  R_CleanupTriangles(tri, nullptr, deriveNormals, silEdgeMode, buildBoundsTree, false);
  R_CreateSilIndexes(tri);
}

void zuRenderSystemUtilities::CreateSilhouetteData(triSurface_t* tri, bool deriveNormals, int silEdgeMode) {
  R_CreateSilhouetteData(tri, nullptr, deriveNormals, silEdgeMode, false);
}

void zuRenderSystemUtilities::DeriveTangents(triSurface_t* tri) { R_DeriveTangents(tri); }

// Works on bare arrays with 32-bit indexes. The variant below takes 16-bit ones, which reach no
// further than vertex 65535, so a mesh of 70000 vertices needs this one.
void zuRenderSystemUtilities::DeriveTangentsForVertexArrayIntIndexes(kyDrawVert* verts, int numVerts,
                                                                     const int32_t* indexes, int numIndexes) {
  R_DeriveTangentsForVertexArrayIntIndexes(verts, numVerts, indexes, numIndexes);
}

void zuRenderSystemUtilities::DeriveTangentsForVertexArray(kyDrawVert* verts, int numVerts, const uint16_t* indexes,
                                                           int numIndexes) {
  R_DeriveTangentsForVertexArray(verts, numVerts, indexes, numIndexes);
}

surfaceTrace_t zuRenderSystemUtilities::LocalTrace(const kyVec3& start, const kyVec3& end, float radius,
                                                   const triSurface_t* tri) {
  return R_LocalTrace(start, end, radius, tri);
}

// The entity and light are read-only here, but the surface is not const, so the call may change it
// as well as the cull record.
void zuRenderSystemUtilities::CalcInteractionFacing(const kyRenderEntityLocal* entityDef, triSurface_t* tri,
                                                    const kyRenderLightLocal* lightDef, surfaceCullInfo_t& cullInfo) {
  R_CalcInteractionFacing(entityDef, tri, lightDef, cullInfo);
}

namespace {
// Adds nothing to its base, so the bodies above are what runs. The unnamed namespace keeps both
// the type and its instance private to this source file.
class zuRenderSystemUtilitiesLocal final : public zuRenderSystemUtilities {};
zuRenderSystemUtilitiesLocal utilitiesLocal;
}  // namespace

// Points at static storage, so it must never be deleted. The address is a constant, which means
// the pointer is already set when other files' dynamic initialisers run.
zuRenderSystemUtilities* renderSystemUtilities = &utilitiesLocal;
