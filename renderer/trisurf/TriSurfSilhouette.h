// Silhouette data of triangle surfaces: welded silhouette indexes, silhouette edges, mirrored
// vertexes, dominant triangles, and the deform info of meshes whose vertexes move every frame.
#pragma once

#include <cstdint>

#include "renderer/trisurf/TriSurface.h"

class kyMaterial;

// For each vertex the first vertex with exactly the same position (itself with r_useSilRemap 0);
// released with Mem_FreeAligned.
int32_t* R_CreateSilRemap(const triSurface_t* tri);
// Rebuilds silIndexes from the remap.
void R_CreateSilIndexes(triSurface_t* tri);
// The same from a remap the caller made for the surface's current vertexes.
void R_CreateSilIndexes(triSurface_t* tri, const int32_t* remap);
// Builds silEdges, numSilEdges and closedHull from silIndexes (which must exist). Main thread only:
// one edge builder serves the program. With doubled numbers a surface of more than 32768 vertexes
// keeps no edges, with a warning.
void R_IdentifySilEdges(triSurface_t* tri, bool doubleVertexNumbers);
void R_DoubleSilEdgeVerts(triSurface_t* tri);
// Copies for the negative-texture-space triangles of the vertexes both kinds share; false, with a
// warning and nothing changed, when the copies would pass what 16-bit indexes can name.
bool R_DuplicateMirroredVertexes(triSurface_t* tri);
void R_DeriveDominantTris(triSurface_t* tri);
// Removes every triangle whose silhouette indexes repeat a vertex from indexes and silIndexes.
void R_DropDegenerateSilTriangles(triSurface_t* tri);
// Silhouette-only finishing; material may be null.
void R_CreateSilhouetteData(triSurface_t* tri, const kyMaterial* material, bool deriveNormals, int silEdgeMode,
                            bool useDominantTris);
// Fill a caller-owned record from the caller's vertexes and indexes, which stay the caller's.
void R_BuildDeformInfo(deformInfo_t* info, int numVerts, const kyDrawVert* verts, int numIndexes,
                       const uint16_t* indexes, bool useDominantTris);
void R_BuildDeformInfoMirrored(deformInfo_t* info, int numVerts, const kyDrawVert* verts, int numIndexes,
                               const uint16_t* indexes, bool useDominantTris);
// Returns the info's arrays to their pools; the record stays the caller's.
void R_FreeDeformInfo(deformInfo_t* info);

// What a material asks of a finished surface: whether it casts shadows and keeps face planes
// (a null material does both).
void R_SurfaceShadowNeeds(const kyMaterial* material, bool& castsShadows, bool& keepsFacePlanes);

// The last steps of every finishing: the silhouette indexes go, the edges go unless the surface
// casts shadows, and the face planes are derived or freed.
void R_FinishSilhouetteArrays(triSurface_t* tri, bool castsShadows, bool keepsFacePlanes);

// Releases the edge builder's storage (renderer shutdown).
void R_ShutdownSilEdgeBuilder();
