// The shadow volume an entity's surface casts from a light: silhouette quads and caps over the
// surface's shadow vertexes (each vertex and its copy pushed away from the light), no vertexes of
// its own.
#pragma once

class kyRenderEntityLocal;
class kyRenderLightLocal;
struct surfaceCullInfo_t;
struct triSurface_t;

// A new surface the caller owns (freed with R_FreeStaticTriSurf), or null when shadows are off,
// the surface cannot cast, or every triangle faces the light or lies outside its volume. Fills the
// cull info's facing (and, with projected culling, its cull bits) when missing.
triSurface_t* R_CreateShadowVolume(const kyRenderEntityLocal* entity, triSurface_t* tri,
                                   const kyRenderLightLocal* light, surfaceCullInfo_t& cullInfo);
