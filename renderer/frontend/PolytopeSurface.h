// The closed triangle surface of the convex volume bounded by up to six planes.
#pragma once

class kyPlane;
class kyWinding;
struct triSurface_t;

enum { MAX_POLYTOPE_PLANES = 6 };

// One fan of triangles per plane that keeps a face; the planes' normals face out of the volume.
// When windings is given it receives one new winding per plane (empty for a plane with no face),
// which the caller deletes. More than MAX_POLYTOPE_PLANES planes is an error.
triSurface_t* R_PolytopeSurface(int numPlanes, const kyPlane* planes, kyWinding** windings);

// The ordered boundary of a surface from its first index: each step follows a boundary edge (one
// no other triangle has reversed) to a corner not yet written. Writes at most numVerts indexes
// and returns how many (4 for a single quad).
int R_GetBoundaryLoop(const triSurface_t* tri, int* indexes);
