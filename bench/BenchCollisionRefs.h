// Bullet's answers to the collision benchmarks' queries over the same triangles: ray tests against a
// quantized triangle-mesh tree with back faces filtered, box sweeps and box contact tests in a
// collision world holding that mesh. Bullet's headers stay in the .cpp.
#pragma once

struct RefCollisionWorld;

// Vertices three floats each, three indexes a triangle, wound anticlockwise seen from the front; the
// box of the sweeps and contact tests has the half extents (three floats).
RefCollisionWorld* RefCollisionBuild(const float* verts, int numVerts, const int* indexes, int numTris,
                                     const float halfExtents[3]);
void RefCollisionFree(RefCollisionWorld* world);
// The nearest front-facing hit fraction of the segment, or a negative number when it misses; the
// hit's normal goes to normal (three floats).
float RefCollisionRay(RefCollisionWorld* world, const float start[3], const float end[3], float normal[3]);
// The hit fraction of the box swept between the centres, 1 when it is free.
float RefCollisionBoxSweep(RefCollisionWorld* world, const float start[3], const float end[3]);
// The earliest hit fraction of the box turned by degrees about the axis through the pivot from the
// centre, 1 when it is free: a continuous convex cast against each triangle under the bounds of
// the turn.
float RefCollisionBoxRotation(RefCollisionWorld* world, const float centre[3], const float pivot[3], const float axis[3],
                              float degrees);
// The contact points of the box at the centre with the mesh.
int RefCollisionBoxContacts(RefCollisionWorld* world, const float centre[3]);
