// Fog lights and blend lights: lights whose material is drawn over the surfaces they touch, with
// the texture-coordinate planes of "lightFalloff_0" to "lightFalloff_3" made per surface, instead
// of lighting them. Back-end thread only.
#pragma once

struct drawSurf_t;
struct viewLight_t;

// Draws the fog and blend lights of the drawn view whose material sort is sort; the stencil test
// is on afterwards.
void RB_DrawFogAndBlendLights(int sort);
// The fog light's depth, fade and view planes in world space, from its material's first stage.
void RB_SetupFogPlanes(const viewLight_t* light);
// The four planes the last fog or blend light set up (plane 1 is not used by fog lights).
const float (*RB_FogPlanes())[4];
void RB_FogSurfaceCallback(const drawSurf_t* surface);
void RB_BlendSurfaceCallback(const drawSurf_t* surface);
