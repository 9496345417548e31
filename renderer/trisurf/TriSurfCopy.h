// Copying, merging, compacting and validating triangle surfaces.
#pragma once

#include "renderer/trisurf/TriSurface.h"

class kyMaterial;

// A new surface with copies of the vertexes and indexes only.
triSurface_t* R_CopyStaticTriSurf(const triSurface_t* tri);
// Null when either surface has dominant triangles or a bounds tree.
triSurface_t* R_MergeTriangles(const triSurface_t* first, const triSurface_t* second);
triSurface_t* R_MergeTriSurfList(const triSurface_t* const* surfaces, int count);
triSurface_t* R_MergeTwoTriSurfs(const triSurface_t* first, const triSurface_t* second);
// Drops vertexes no index and no silhouette index uses; an index out of range is an error.
void R_RemoveUnusedVerts(triSurface_t* tri);
// False (with warnings) when an edge belongs to more than two triangles or twice to one direction.
bool R_ValidateSurfaceEdges(const triSurface_t* tri);
// False (with a warning) when the texture coordinates span more than 4.12 fixed point holds.
bool R_ValidateTexCoordExtents(const kyMaterial* material, const triSurface_t* tri);
void R_TriSurfTexelDensity(const triSurface_t* tri, float& min, float& average, float& max);
