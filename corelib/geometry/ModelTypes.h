// Per-surface records the bulk vertex operations read and write: shadow vertices, dominant triangles, silhouette edges.
#pragma once

#include <cstddef>
#include <cstdint>

#include "corelib/math/Vector.h"

// A shadow vertex: the position and a fourth float the bulk operations never write.
struct shadowCache_t {
  kyVec3 position;
  float w;
};

// The other two corners of a vertex's dominant triangle, in winding order after the vertex, and the
// scales of its tangent frame: first tangent, second tangent (its sign), normal.
struct dominantTri_t {
  uint16_t vert2;
  uint16_t vert3;
  float normalizationScale[3];
};

// An edge shared by two triangles: the triangle that defined it first, the one on the other side,
// and its two vertex numbers in the first triangle's winding (even when they address shadow
// vertexes: twice the vertex number).
struct silEdge_t {
  uint16_t tri1;
  uint16_t tri2;
  uint16_t vert1;
  uint16_t vert2;
};

static_assert(sizeof(shadowCache_t) == 16 && offsetof(shadowCache_t, w) == 12, "shadow vertex layout");
static_assert(sizeof(dominantTri_t) == 16, "dominant triangle layout");
static_assert(offsetof(dominantTri_t, vert3) == 2 && offsetof(dominantTri_t, normalizationScale) == 4,
              "dominant triangle layout");
static_assert(sizeof(silEdge_t) == 8 && offsetof(silEdge_t, tri2) == 2 && offsetof(silEdge_t, vert1) == 4 &&
                  offsetof(silEdge_t, vert2) == 6,
              "silhouette edge layout");
