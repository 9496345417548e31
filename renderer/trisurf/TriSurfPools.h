// The pools behind the triangle-surface arrays, for the surface code's own units.
#pragma once

#include "corelib/memory/DynamicBlockAlloc.h"
#include "renderer/trisurf/TriSurface.h"

// Gives each kind of surface array a block allocator type of its own, with its element type and
// two size constants, and declares the one shared instance of each. The instances are extern, so
// exactly one source file has to define them.
typedef kyDynamicBlockAlloc<kyDrawVert, 1 << 20, 1 << 10> triVertexAllocator_t;
typedef kyDynamicBlockAlloc<uint16_t, 1 << 18, 1 << 8> triIndexAllocator_t;
typedef kyDynamicBlockAlloc<shadowCache_t, 1 << 18, 1 << 10> triShadowVertexAllocator_t;
typedef kyDynamicBlockAlloc<kyPlane, 1 << 17, 1 << 10> triPlaneAllocator_t;
// Holds uint16_t like triIndexAllocator_t, so the compiler cannot tell their pointers apart; a
// block has to go back to the pool it came from.
typedef kyDynamicBlockAlloc<uint16_t, 1 << 17, 1 << 8> triSilIndexAllocator_t;
typedef kyDynamicBlockAlloc<silEdge_t, 1 << 17, 1 << 10> triSilEdgeAllocator_t;
typedef kyDynamicBlockAlloc<dominantTri_t, 1 << 16, 1 << 10> triDominantTriAllocator_t;
typedef kyDynamicBlockAlloc<int32_t, 1 << 16, 1 << 8> triMirroredVertAllocator_t;
typedef kyDynamicBlockAlloc<triBoundsNode_t, 1 << 14, 1 << 8> triBoundsNodeAllocator_t;

extern triVertexAllocator_t triVertexAllocator;
extern triIndexAllocator_t triIndexAllocator;
extern triShadowVertexAllocator_t triShadowVertexAllocator;
extern triPlaneAllocator_t triPlaneAllocator;
extern triSilIndexAllocator_t triSilIndexAllocator;
extern triSilEdgeAllocator_t triSilEdgeAllocator;
extern triDominantTriAllocator_t triDominantTriAllocator;
extern triMirroredVertAllocator_t triMirroredVertAllocator;
extern triBoundsNodeAllocator_t triBoundsNodeAllocator;
