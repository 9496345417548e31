// A spatial index over one triangle surface's triangles: each node splits its box into eight
// octants. Box queries give the triangles that may overlap a bounds; ray queries the nearest hit.
#pragma once

#include "corelib/containers/List.h"
#include "corelib/geometry/Bounds.h"
#include "corelib/math/Vector.h"

struct triSurface_t;

class quadTreeNode_t {
public:
  // Takes the list; splits while it holds more than 63 triangles and depth is at most 5.
  quadTreeNode_t(kyList<int>* triangles, const kyBounds& bounds, const triSurface_t* surface, int depth);
  ~quadTreeNode_t();
  quadTreeNode_t(const quadTreeNode_t&) = delete;
  quadTreeNode_t& operator=(const quadTreeNode_t&) = delete;

  quadTreeNode_t* children[8] = {};
  kyList<int>* triangles;  // leaves only
  kyBounds bounds;
  const triSurface_t* surface;
};

struct quadTreeTrace_t {
  kyVec3 start;
  kyVec3 dir;  // the ray is start + dir * f
  float minFraction;
  float maxFraction;  // a hit narrows it to its own f
  float barycentric[3];
  int triangle;  // -1 until something is hit
  const triSurface_t* hitSurface;
};

// Builds the tree over every triangle and prints "QuadTree Generated: %i nodes, depth %i\n".
// The caller deletes the root; it must not outlive the surface.
quadTreeNode_t* R_CreateQuadTree(const triSurface_t* surface);
// Appends to output the triangles of every leaf whose box overlaps the bounds, each once; a leaf
// that would pass the capacity is skipped whole.
void R_QuadTreeBoundsQuery(const quadTreeNode_t* root, const kyBounds& bounds, int* output, int& outputCount,
                           int capacity, int numTriangles);
// The nearest triangle the ray meets from its back side within [minFraction, maxFraction]; the
// surface's face planes must be present. True on a hit.
bool R_QuadTreeTrace(const quadTreeNode_t* root, quadTreeTrace_t& trace);
