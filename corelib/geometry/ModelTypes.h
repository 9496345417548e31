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

// The other two corners of a vertex's dominant triangle and the scales of its tangent frame.
struct dominantTri_t {
  uint16_t vertA;
  uint16_t vertB;
  float tangentScale;
  float bitangentScale;
  float normalScale;
};

// An edge shared by two triangles; the shadow vertex numbers are even (twice the vertex number).
struct silEdge {
  uint16_t faceA;
  uint16_t faceB;
  uint16_t shadowVertA;
  uint16_t shadowVertB;
};

static_assert(sizeof(shadowCache_t) == 16 && offsetof(shadowCache_t, w) == 12, "shadow vertex layout");
static_assert(sizeof(dominantTri_t) == 16, "dominant triangle layout");
static_assert(offsetof(dominantTri_t, vertB) == 2 && offsetof(dominantTri_t, tangentScale) == 4 &&
                  offsetof(dominantTri_t, bitangentScale) == 8 && offsetof(dominantTri_t, normalScale) == 12,
              "dominant triangle layout");
static_assert(sizeof(silEdge) == 8 && offsetof(silEdge, faceB) == 2 && offsetof(silEdge, shadowVertA) == 4 &&
                  offsetof(silEdge, shadowVertB) == 6,
              "silhouette edge layout");
