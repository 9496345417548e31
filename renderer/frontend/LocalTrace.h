// Where a segment, optionally thickened to a cylinder, first meets the triangles of one surface,
// in that surface's own space.
#pragma once

#include <cstdint>

#include "corelib/math/Vector.h"

struct modelSurface_t;
struct triSurface_t;
class zuDeclSurfaceType;

// The result of one local trace; the point, normal and indexes mean something only when
// hitFraction is below 1.
struct surfaceTrace_t {
  float hitFraction;  // 0 at the start, 1 at the end; 1 when nothing was hit
  kyVec3 hitPoint;    // where the segment meets the hit triangle's plane
  kyVec3 hitNormal;   // unit normal of that plane
  int32_t hitIndexes[3];
};
static_assert(sizeof(surfaceTrace_t) == 40, "a trace result is 40 bytes");

// The nearest hit of the segment, grown by radius (0 for a thin ray), on the triangles that face
// its start; positions from the draw vertexes. A later triangle wins only with a strictly smaller
// fraction. Triangles with an index past the vertex count are skipped.
surfaceTrace_t R_LocalTrace(const kyVec3& start, const kyVec3& end, float radius, const triSurface_t* tri);
// The same with positions from the surface's shadow vertexes.
surfaceTrace_t R_LocalTraceShadowVerts(const kyVec3& start, const kyVec3& end, float radius, const triSurface_t* tri);

// Debug drawing: the outline of every triangle that faces the point, grown by the radius with
// rounded corners, as GL line loops in the current state.
void R_DrawExpandedTriangles(const triSurface_t* tri, float radius, const kyVec3& point);

// The surface type at a hit on the surface: from the material's surface-type map at the hit's
// texture coordinate (wrapped into 0..1) when it has one, else the material's own type and colour.
// colour (three floats) and st (two floats) may be null. Null without a material, and for a
// surface type the material does not name.
const zuDeclSurfaceType* R_SurfaceTypeAtTrace(const surfaceTrace_t& trace, const modelSurface_t& surface, float* colour,
                                              float* st);
