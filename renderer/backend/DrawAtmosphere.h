// The atmosphere pass of a view: the atmosphere's material over the lit opaque surfaces, each
// pixel once, or as one full-screen post process. Back-end thread only.
#pragma once

#include <cstdint>

struct drawSurf_t;

// What the atmosphere drew this frame; the render system prints and resets it.
struct atmosphereCounters_t {
  int32_t surfaces;
  int32_t triangles;
  int32_t lastVertexes;
};
extern atmosphereCounters_t rbAtmosphereCounters;

// The pass over a view's surfaces in array order, or the post process under r_AtmospherePostprocess.
void RB_DrawAtmosphere(drawSurf_t** surfaces, int count);
// The pass over a light chain; never the post process.
void RB_DrawAtmosphereList(const drawSurf_t* chain);
