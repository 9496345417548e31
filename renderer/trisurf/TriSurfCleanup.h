// Finishing of raw triangle surfaces, the index sanity check, degenerate and duplicate removal, and
// the bounds tree over a large surface's triangles.
#pragma once

#include "renderer/trisurf/TriSurface.h"

class kyMaterial;

// Errors for a negative count, a count not a multiple of 3 or an index out of range; a warning when
// there are more vertexes than indexes.
void R_RangeCheckIndexes(const triSurface_t* tri);
// The full finishing; material may be null. silEdgeMode: 0 no edges, 1 on vertex numbers, 2 on
// shadow-vertex numbers. False when the mirrored vertex copies would pass 16-bit indexes: the
// surface is then finished without them and must not be drawn.
bool R_CleanupTriangles(triSurface_t* tri, const kyMaterial* material, bool deriveNormals, int silEdgeMode,
                        bool buildBoundsTree, bool useDominantTris);
// Builds boundsNodes for a surface of more than 900 indexes and reorders indexes to match.
void R_BuildBoundsTree(triSurface_t* tri);
// Writes (first index, end index, first vertex, end vertex) quadruples of the parts whose node
// bounds touch the local-space bounds; returns the ints written. Without a tree, or when out is too
// small, the whole surface.
int R_BoundsTreeIndexesInBounds(int* ranges, int maxInts, const kyBounds& bounds, const triSurface_t* tri);
void R_RemoveDegenerateTriangles(triSurface_t* tri);
void R_RemoveDuplicatedTriangles(triSurface_t* tri);

// Triangle order for the vertex cache: whole triangles move, windings stay.
void R_OptimizeIndexOrder(int numIndexes, uint16_t* indexes);
void R_OrderIndexes(int numIndexes, uint16_t* indexes);
// Misses of a 24-entry first-in-first-out vertex cache that starts empty.
int R_CountCacheMisses(int numIndexes, const uint16_t* indexes);
