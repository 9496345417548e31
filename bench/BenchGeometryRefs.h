// Reference implementations the geometry benchmarks measure against: plain float polygon clipping and
// six-plane box culling, and mesh ray tests through Bullet and Embree (their headers stay in the .cpp).
#pragma once

#include <cstdint>

// Polygons are n points of five floats (x, y, z, s, t); a plane is a, b, c, d with distance a*x + b*y + c*z + d.
// Sutherland-Hodgman: the part in front of the plane (points within epsilon count as on it) into out,
// which has room for n + 4 points; returns its point count.
int RefClipPolygon(const float* in, int n, const float plane[4], float epsilon, float* out);
// Both parts at once; returns 3 when the plane cuts, 0 when all is in front, 1 when all behind.
int RefSplitPolygon(const float* in, int n, const float plane[4], float epsilon, float* front, int& numFront, float* back,
                    int& numBack);
// True when the box lies wholly outside one of the six planes (outward normals).
bool RefCullBox(const float planes[6][4], const float mins[3], const float maxs[3]);

struct RefMesh;
enum RefMeshKind { REF_BULLET, REF_EMBREE };
// Builds the library's acceleration structure over the triangles (vertices three floats each).
RefMesh* RefMeshBuild(RefMeshKind kind, const float* verts, int numVerts, const int* indexes, int numTris);
// The nearest hit fraction of the segment, or a negative number when it misses.
float RefMeshTrace(RefMesh* mesh, const float start[3], const float end[3]);
void RefMeshFree(RefMesh* mesh);
