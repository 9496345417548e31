// Face planes, normals and tangent space of triangle surfaces, packed into the draw vertexes.
#pragma once

#include <cstdint>

#include "renderer/trisurf/TriSurface.h"

// One plane a triangle, from shadowVerts when the surface has them, else from verts.
void R_DeriveFacePlanes(triSurface_t* tri);
// Smoothed tangent space (normals summed over welded vertexes when silIndexes exist); nothing once
// tangentsValid is set.
void R_DeriveTangents(triSurface_t* tri);
// Tangents derived, the surface's packed normals kept.
void R_DeriveTangentsKeepNormals(triSurface_t* tri);
void R_DeriveUnsmoothedTangents(triSurface_t* tri);
// Normals only, summed over welded vertexes; silIndexes stay on the surface.
void R_DeriveSmoothedNormals(triSurface_t* tri);
// R_DeriveTangents over a caller's vertex array; the temporary face planes are returned.
void R_DeriveTangentsForVertexArray(kyDrawVert* verts, int numVerts, const uint16_t* indexes, int numIndexes);
void R_DeriveTangentsForVertexArrayIntIndexes(kyDrawVert* verts, int numVerts, const int32_t* indexes, int numIndexes);
// Negates the packed normals and flips every triangle's winding.
void R_ReverseTriangles(triSurface_t* tri);
void R_ReverseTriangleWinding(triSurface_t* tri);

// Packing of unit vectors into the draw vertex: x and y times 32767 truncated, a sign byte for z.
kyVec3 R_UnpackNormal(const kyDrawVert& v);
kyVec3 R_UnpackTangent(const kyDrawVert& v);
void R_PackNormal(kyDrawVert& v, const kyVec3& n);
void R_PackTangent(kyDrawVert& v, const kyVec3& t);
// The second tangent the packed normal, first tangent and bitangent sign describe.
kyVec3 R_UnpackBitangent(const kyDrawVert& v);

// Triangles whose texture corners span more area than this in texture space add tangents.
constexpr float TANGENT_AREA_EPSILON = 1e-20f;
// The tangent work counted this frame (indexes); read by the frame statistics.
extern int tr_tangentIndexes;
