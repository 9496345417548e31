// The renderer's helpers handed to code outside it (the particle effects reach them through one
// global pointer): triangle surfaces, matrices, frame memory, cleared aligned blocks, object
// deletion and the shared image resampler. No data of its own; almost every operation forwards
// one-to-one to the renderer function of the same name with the R_ prefix.
#pragma once

#include <cstddef>
#include <cstdint>

class kyDrawVert;
class kyMat3;
class kyPlane;
class kyRenderEntityLocal;
class kyRenderLightLocal;
class kyRenderModel;
class kyVec3;
class kyWinding;
class woOwnedObject;
struct renderLight_t;
struct surfaceCullInfo_t;
struct surfaceTrace_t;
struct triSurface_t;

class zuRenderSystemUtilities {
public:
  virtual void DeriveFacePlanes(triSurface_t* tri);
  virtual void LocalPointToGlobal(const float modelMatrix[16], const kyVec3& in, kyVec3& out);
  virtual void AxisToModelMatrix(const kyMat3& axis, const kyVec3& origin, float modelMatrix[16]);
  virtual void BoundTriSurf(triSurface_t* tri);
  virtual void GlobalVectorToLocal(const float modelMatrix[16], const kyVec3& in, kyVec3& out);
  // 16-byte-aligned memory valid until the end of the frame (a fatal error past its capacity).
  virtual void* FrameAlloc(int bytes);
  virtual triSurface_t* AllocStaticTriSurf();
  virtual triSurface_t* CopyStaticTriSurf(const triSurface_t* tri);
  virtual void AllocStaticTriSurfVerts(triSurface_t* tri, int numVerts);
  virtual void AllocStaticTriSurfShadowVerts(triSurface_t* tri, int numVerts);
  virtual void AllocStaticTriSurfBoundsTree(triSurface_t* tri, int numNodes);
  virtual void FreeStaticTriSurfBoundsTree(triSurface_t* tri);
  virtual void AllocStaticTriSurfIndexes(triSurface_t* tri, int numIndexes);
  virtual void ResizeStaticTriSurfIndexes(triSurface_t* tri, int numIndexes);
  // Deferred to the end of the frame while frame data exists.
  virtual void FreeStaticTriSurf(triSurface_t* tri);
  virtual void FreeStaticTriSurfImmediate(triSurface_t* tri);
  // Rewinds the frame memory.
  virtual void ResetFrameData();
  // The six world-space frustum planes of a light with these parameters.
  virtual void DeriveTemporaryLightData(const renderLight_t& parms, kyPlane frustumPlanes[6]);
  // The closed surface of the convex volume of up to six planes; windings, when given, receive one
  // new winding a plane for the caller to delete.
  virtual triSurface_t* PolytopeSurface(int numPlanes, const kyPlane* planes, kyWinding** windings);
  // A new particle-effect model named "<undefined>" with no surfaces and cleared bounds; the caller
  // deletes it.
  virtual kyRenderModel* CreateEffectModel();
  // Destroys the object through its virtual destructor; null does nothing.
  virtual void DeleteObject(woOwnedObject* object);
  // Resamples pixels of any channel count into the caller's *destination with the named filter of
  // the process-wide resampler (made on first use); false for an unknown filter, an absent
  // destination or an empty size.
  virtual bool ResampleImage(const char* filterName, const uint8_t* source, int sourceWidth, int sourceHeight,
                             uint8_t** destination, int destinationWidth, int destinationHeight, int bytesPerPixel);
  // A 16-byte-aligned block of zero bytes; released with FreeAligned.
  virtual void* AllocClearedAligned(int bytes);
  virtual void FreeAligned(void* pointer);
  virtual void DeriveLightData(kyRenderLightLocal* light);
  // Errors for bad counts and indexes out of range.
  virtual void RangeCheckIndexes(const triSurface_t* tri);
  virtual void FreeStaticTriSurfSilIndexes(triSurface_t* tri);
  virtual void FreeLightDefDerivedData(kyRenderLightLocal* light);
  virtual void DropDegenerateSilTriangles(triSurface_t* tri);
  virtual void CreateSilIndexes(triSurface_t* tri);
  // Returns a surface's facing and cull-bit arrays to their pools and clears the record's pointers.
  virtual void FreeInteractionCullInfo(surfaceCullInfo_t& cullInfo);
  // The full finishing without a material and without dominant triangles, leaving the silhouette
  // indexes on the surface.
  virtual void CleanupTriangles(triSurface_t* tri, bool deriveNormals, int silEdgeMode, bool buildBoundsTree);
  virtual void CreateSilhouetteData(triSurface_t* tri, bool deriveNormals, int silEdgeMode);
  virtual void DeriveTangents(triSurface_t* tri);
  virtual void DeriveTangentsForVertexArrayIntIndexes(kyDrawVert* verts, int numVerts, const int32_t* indexes,
                                                      int numIndexes);
  virtual void DeriveTangentsForVertexArray(kyDrawVert* verts, int numVerts, const uint16_t* indexes, int numIndexes);
  // The nearest hit of the segment, grown by radius, on the surface's front-facing triangles.
  virtual surfaceTrace_t LocalTrace(const kyVec3& start, const kyVec3& end, float radius, const triSurface_t* tri);
  // Fills the facing of the surface's triangles toward the light unless it is made already.
  virtual void CalcInteractionFacing(const kyRenderEntityLocal* entityDef, triSurface_t* tri,
                                     const kyRenderLightLocal* lightDef, surfaceCullInfo_t& cullInfo);

protected:
  ~zuRenderSystemUtilities() = default;
};

extern zuRenderSystemUtilities* renderSystemUtilities;

