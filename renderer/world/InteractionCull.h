// A surface's tests against one light, kept by the interaction of the pair: per-triangle facing
// toward the light and per-vertex cull bits against its volume, with the pools their arrays come
// from.
#pragma once

#include <cstdint>

#include "corelib/math/Plane.h"

class kyRenderEntityLocal;
class kyRenderLightLocal;
struct triSurface_t;

struct surfaceCullInfo_t {
  uint8_t* facing;  // one byte a triangle, 1 when the light is on or in front; null: not made
  uint8_t* facingAligned;
  // One byte a vertex: bit i set when the vertex is outside light plane i or within 0.1 of it;
  // null: not made; the pointer value -1: every vertex is inside, no array.
  uint8_t* cullBits;
  uint8_t* cullBitsAligned;
  kyPlane localClipPlanes[6];  // the light's planes in the entity's space, facing in
};

// The cullBits value of a surface whose every vertex is inside the light's volume.
uint8_t* const CULL_BITS_ALL_INSIDE = reinterpret_cast<uint8_t*>(static_cast<intptr_t>(-1));

struct interactionSurface_t;

// Creates and frees the pools of the interaction surface arrays and of the facing and cull-bit
// arrays (render-system start-up and shutdown).
void R_InitInteractionMemory();
void R_ShutdownInteractionMemory();

// Fills the facing array unless it is made already, deriving the surface's face planes when they
// are missing or stale.
void R_CalcInteractionFacing(const kyRenderEntityLocal* entityDef, triSurface_t* tri,
                             const kyRenderLightLocal* lightDef, surfaceCullInfo_t& cullInfo);
// Fills localClipPlanes and the cull bits unless they are made already: the marker -1 for an
// outside-areas light, a surface with its own shadow vertexes, or bounds well inside every plane.
void R_ComputeSurfaceCullBits(const kyRenderEntityLocal* entityDef, const triSurface_t* tri,
                              const kyRenderLightLocal* lightDef, surfaceCullInfo_t& cullInfo);
// An interaction's surface array, cleared; null when the pool may not grow. Freeing null is allowed.
interactionSurface_t* R_AllocInteractionSurfaces(int count);
void R_FreeInteractionSurfaces(interactionSurface_t* surfaces);

// Returns the facing and cull-bit arrays to their pools and clears the four pointers.
void R_FreeInteractionCullInfo(surfaceCullInfo_t& cullInfo);
