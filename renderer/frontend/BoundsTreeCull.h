// The parts of a large surface a view may see, from the surface's bounds tree, as index ranges the
// back end draws.
#pragma once

struct triSurface_t;
struct viewDef_t;

// Writes (first index, end index) pairs of the parts of the surface that the view may see, merging
// ranges that follow each other, and returns the number of ints written. A surface without a tree,
// or more ranges than maxInts holds, gives the single pair (0, numIndexes).
int R_BoundsTreeCullIndexes(int* ranges, int maxInts, const float modelMatrix[16], const viewDef_t* view,
                            const triSurface_t* tri);
