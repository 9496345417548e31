// The lowest layer of the back end: sending a triangle surface's indexes to GL and counting what
// was drawn, the immediate-mode fallback, and the projection and depth-range changes of entities
// drawn with a depth hack. Back-end thread only.
#pragma once

#include <cstdint>

struct triSurface_t;

// What the back end drew this frame; the render system prints and resets it.
struct backEndDrawCounters_t {
  int32_t drawElements;   // draw calls
  int32_t drawIndexes;
  int32_t drawVertexes;
  int32_t drawRefIndexes;   // indexes shared with the surface's ambient surface
  int32_t drawRefVertexes;  // vertexes shared with it
  int32_t indexesSent;      // what actually reached GL (after culling instances and ranges)
  int32_t lastIndexes;      // of the last draw
  int32_t lastVertexes;
  int32_t drawSurfaces;  // the draw surfaces of the views drawn
  // Of the draws above, those of shadow volumes.
  int32_t shadowElements;
  int32_t shadowIndexes;
  int32_t shadowVertexes;
};

extern backEndDrawCounters_t rbDrawCounters;

// The surface's indexes from its index cache (or its own array), for each visible instance of an
// instanced space, or the ranges of its bounds tree the view may see. Points are drawn as 64-pixel
// point sprites.
void RB_DrawIndexedCounted(const triSurface_t* tri);
// glBegin / glEnd of every index, for geometry with no vertex cache.
void RB_DrawElementsImmediate(const triSurface_t* tri);

// A weapon is drawn in the front of the depth range, with its own field of view when both angles
// (degrees) are above 0 and its depth squeezed towards the viewer.
void RB_BeginWeaponDepthRange(float fovX, float fovY);
// An entity pulled towards the viewer by depth units of the projection's depth translation.
void RB_BeginModelDepthRange(float depth);
// Back to the view's depth range and projection.
void RB_EndDepthRange();
