// The triangle surface, the renderer's one unit of geometry, its element records and the pools that
// supply the record and each of its arrays; sharing of arrays between surfaces; immediate, deferred
// and level-load release; the memory report.
#pragma once

#include <cstdint>

#include "corelib/geometry/Bounds.h"
#include "corelib/geometry/DrawVert.h"
#include "corelib/geometry/ModelTypes.h"
#include "corelib/math/Plane.h"

class kyJointMat;
struct vertCache_t;
struct triSurface_t;

// Indexes are 16 bits: a surface can name no more vertexes.
constexpr int MAX_TRISURF_VERTEXES = 65536;

// A node of a surface's bounds tree: the node's triangles occupy the index range
// [firstIndex, endIndex) and use the vertexes [firstVertex, endVertex). Both children -1: a leaf.
struct triBoundsNode_t {
  kyBounds bounds;
  uint16_t firstIndex;
  uint16_t endIndex;
  uint16_t firstVertex;
  uint16_t endVertex;
  int32_t child0;
  int32_t child1;
};
static_assert(sizeof(triBoundsNode_t) == 40, "bounds-tree node is 40 bytes");

// The shared topology of a deformable mesh; its arrays come from the triangle-surface pools.
struct deformInfo_t {
  int32_t numSourceVerts;
  int32_t numOutputVerts;  // after the mirrored copies
  int32_t numMirroredVerts;
  int32_t* mirroredVerts;
  int32_t numIndexes;
  uint16_t* indexes;
  uint16_t* silIndexes;
  int32_t numSilEdges;
  silEdge_t* silEdges;
  dominantTri_t* dominantTris;
};

// One entry of a lender's list of the surfaces that borrow its arrays.
struct triSurfLink_t {
  triSurface_t* surface;
  triSurfLink_t* next;
  triSurfLink_t* nextFree;
};

// What a surface's indexes draw.
enum triPrimitive_t : int32_t { TRI_TRIANGLES = 0, TRI_POINTS = 1 };

struct triSurface_t {
  kyBounds bounds;  // of the vertexes (or shadow vertexes)
  int32_t lastViewCount;
  bool deriveNormals;        // normals come from the geometry when the surface is finished
  bool tangentsValid;        // packed normals and tangents of verts are current
  bool facePlanesValid;
  bool closedHull;           // no silhouette edge dangles
  bool sharesDeformInfo;     // topology arrays belong to a deformInfo_t
  bool ownsDeformIndexes;    // ... except the index list and edges this surface assembled itself
  bool foreignAmbientCache;  // the ambient cache handle is someone else's
  bool foreignVerts;         // verts is someone else's
  int32_t vertsCapacity;
  int32_t indexesCapacity;
  bool foreignArrays;  // no array is owned: freeing releases only handles, dependents and the record
  int32_t numVerts;
  kyDrawVert* verts;
  int32_t numIndexes;  // a multiple of 3
  uint16_t* indexes;
  uint16_t* silIndexes;  // numIndexes entries remapped onto welded vertexes, or null
  int32_t numMirroredVerts;
  int32_t* mirroredVerts;  // for each mirrored copy at the end of verts, the vertex it copies
  int32_t numSilEdges;
  silEdge_t* silEdges;
  int32_t numFacePlanes;
  kyPlane* facePlanes;  // one a triangle
  dominantTri_t* dominantTris;
  int32_t numShadowIndexesAllCaps;
  int32_t numShadowIndexesNoCaps;
  int32_t shadowCapBits;
  shadowCache_t* shadowVerts;
  triSurface_t* sourceSurface;    // the lender of shared arrays, or null
  triSurface_t* nextPendingFree;  // link of the deferred-free list
  int32_t surfaceWord;
  int32_t surfaceFlags;
  vertCache_t* indexCache;
  vertCache_t* ambientCache;
  vertCache_t* shadowCache;
  int32_t auxWord0;
  int32_t auxWord1;
  float* auxArray;  // aligned heap; owned unless the surface has a sourceSurface
  int32_t numBoundsNodes;
  triBoundsNode_t* boundsNodes;
  int32_t auxWord2;
  triSurfLink_t* dependents;  // borrowers of this surface's arrays, newest first
  float auxScale;
  int32_t primitiveType;           // triPrimitive_t
  triSurface_t* ambientSurface;    // the surface whose arrays a light's surface shares, or null
  vertCache_t* weightsCache;       // 8 bytes a vertex: 4 joint indexes, 4 weights
  int32_t numJoints;
  const kyJointMat* joints;
  bool hardSkinning;  // one joint a vertex, no weights
  float stuffParameter;  // a clutter surface's own fade value, handed to its programs
};

// The frame data's list of surfaces whose release waits for the end of the frame; the frame
// memory's record carries it.
struct triSurfDeferredFrees_t {
  triSurface_t* deferredFreeHead = nullptr;
  triSurface_t* deferredFreeTail = nullptr;
};

// Provided by the frame memory: the list of the current frame data, or null while no frame data
// exists (R_FreeStaticTriSurf then frees at once).
triSurfDeferredFrees_t* R_CurrentDeferredTriSurfs();

// Releases a vertex-cache handle; set by the vertex cache. While null, handles are only cleared.
extern void (*R_TriSurfVertexCacheFree)(vertCache_t* handle);

// Life of a record. The record pool and every array pool lock inside, so surfaces may be made on
// any thread; freeing, sharing and unlinking belong on the main thread.
void R_InitTriSurfData();
void R_ShutdownTriSurfData();
// A zeroed record with auxScale 1.
triSurface_t* R_AllocStaticTriSurf();
// Deferred to the end of the frame while frame data exists, else at once; null is ignored. A record
// already queued is an error "R_FreeStaticTriSurf: freed a freed triangle".
void R_FreeStaticTriSurf(triSurface_t* tri);
void R_FreeDeferredTriSurfs(triSurfDeferredFrees_t* frameData);
void R_FreeStaticTriSurfImmediate(triSurface_t* tri);
void R_FreeStaticTriSurfVertexCaches(triSurface_t* tri);
// Frees the deferred surfaces (frameData may be null) and returns every empty base block to the heap.
void R_PurgeTriSurfData(triSurfDeferredFrees_t* frameData);

// Sharing: the borrower records the lender; the lender lists its borrowers.
void R_LinkSharedTriSurf(triSurface_t* lender, triSurface_t* borrower);
void R_ShareStaticTriSurfVerts(triSurface_t* borrower, const triSurface_t* lender);
void R_ShareStaticTriSurfIndexes(triSurface_t* borrower, const triSurface_t* lender);
void R_UnlinkSharedTriSurfs(triSurface_t* tri);

// Arrays: each stores what it gets (null for a count of 0 or a request too large for its pool).
void R_AllocStaticTriSurfVerts(triSurface_t* tri, int numVerts);
void R_ResizeStaticTriSurfVerts(triSurface_t* tri, int numVerts);
void R_FreeStaticTriSurfVerts(triSurface_t* tri);
void R_AllocStaticTriSurfIndexes(triSurface_t* tri, int numIndexes);
uint16_t* R_AllocTriSurfIndexArray(int numIndexes);
void R_FreeTriSurfIndexArray(uint16_t* indexes);
void R_ResizeStaticTriSurfIndexes(triSurface_t* tri, int numIndexes);
void R_FreeStaticTriSurfIndexes(triSurface_t* tri);
void R_AllocStaticTriSurfShadowVerts(triSurface_t* tri, int numVerts);
void R_ResizeStaticTriSurfShadowVerts(triSurface_t* tri, int numVerts);
void R_AllocStaticTriSurfSilIndexes(triSurface_t* tri, int numIndexes);
// Also gives the silhouette-index pool's empty base blocks back at once.
void R_FreeStaticTriSurfSilIndexes(triSurface_t* tri);
void R_AllocStaticTriSurfSilEdges(triSurface_t* tri, int numSilEdges);
void R_FreeStaticTriSurfSilEdges(triSurface_t* tri);
void R_AllocStaticTriSurfFacePlanes(triSurface_t* tri, int numIndexes);
void R_FreeStaticTriSurfFacePlanes(triSurface_t* tri);
void R_AllocStaticTriSurfDominantTris(triSurface_t* tri, int numVerts);
void R_AllocStaticTriSurfMirroredVerts(triSurface_t* tri, int numMirroredVerts);
void R_AllocStaticTriSurfBoundsTree(triSurface_t* tri, int numNodes);
void R_FreeStaticTriSurfBoundsTree(triSurface_t* tri);
void R_AllocDeformInfoMirroredVerts(deformInfo_t* info, int count);
void R_ResizeDeformInfoMirroredVerts(deformInfo_t* info, int count);
void R_FreeDeformInfoMirroredVerts(deformInfo_t* info);
void R_ResizeDeformInfoDominantTris(deformInfo_t* info, int count);
// Returns an array of any pool kind taken by the deform info and silhouette code.
void R_FreeDeformInfoArrays(deformInfo_t* info);

// Bytes of the record and its arrays (bounds-tree nodes not counted); 0 for null and for (void*)-1.
int R_TriSurfMemory(const triSurface_t* tri);
void R_BoundTriSurf(triSurface_t* tri);
void R_BoundTriSurfShadowVerts(triSurface_t* tri);

// The "showTriSurfMemory" report.
void R_ShowTriSurfMemory_f();
// Live records, for reports and tests.
int R_TriSurfRecordCount();
// Base-block bytes of the vertex pool, for tests of pool reuse and purges.
int R_TriSurfVertexPoolMemory();
