// Surface deforms: a material's instruction to rebuild every surface drawn with it, each view,
// from the source geometry, the view and the evaluated registers. The source surface is never
// changed: the result is a frame-memory surface whose vertexes and indexes live in
// frame-temporary vertex-cache blocks.
#pragma once

class kyMaterial;
struct drawSurf_t;
struct triSurface_t;

// Runs the surface's material deform. True without a material, with r_skipDeforms, or for a
// material without deform; otherwise whether the geometry the surface then points at has
// indexes (false makes the caller withdraw the surface).
bool R_RunSurfaceDeform(drawSurf_t* surf);
// Whether surfaces of the material need normals and tangents derived (MF_FORCETANGENTS).
bool R_MaterialNeedsTangents(const kyMaterial* material);

void R_NormalExpandDeform(drawSurf_t* surf);
void R_ShiftXDeform(drawSurf_t* surf);
void R_TexTurbulenceDeform(drawSurf_t* surf);
// Each quad (four vertexes, six indexes) becomes a square facing the view plane.
void R_AutospriteDeform(drawSurf_t* surf);
// Each quad keeps its long axis and turns about it toward the viewer.
void R_TubeSpriteDeform(drawSurf_t* surf);
// Each quad becomes a view-facing square pulled toward the viewer, bright when seen from behind
// its plane.
void R_GlowDeform(drawSurf_t* surf);
// One quad becomes a halo of sixteen vertexes, tinted with the quad's colours when tint is set;
// withdrawn when seen from behind.
void R_FlareDeform(drawSurf_t* surf, bool tint);
// Two eyeballs and a triangle: the eyeballs' texture coordinates aim along the line between the
// other islands, and the triangle is dropped.
void R_EyeballDeform(drawSurf_t* surf);
