// Getting a triangle surface's vertexes into the vertex cache before it is drawn: the ambient
// cache of its 32-byte draw vertexes and the shadow cache of its shadow vertexes.
#pragma once

struct triSurface_t;

// Whether the surface has an ambient cache afterwards. A kept entry is left alone unless it is
// marked for rewriting; tangents are derived first when asked and not derived yet.
bool R_CreateAmbientCache(triSurface_t* tri, bool needsTangents);
// A cache entry for the surface's shadow vertexes (nothing without them).
void R_CreateShadowCache(triSurface_t* tri);
// The shadow cache a surface's shadow volumes draw from when they have no vertexes of their own:
// each vertex as (x, y, z, 1) and (x, y, z, 0). Made when missing, sent again when marked.
void R_CreateVertexShadowCache(triSurface_t* tri);
// Rewrites the shadow-cache entry in place.
void R_UpdateShadowCache(triSurface_t* tri);
// The index cache of a surface's 16-bit indexes, made when r_useIndexBuffers is set and touched
// when present.
void R_TouchIndexCache(triSurface_t* tri);
