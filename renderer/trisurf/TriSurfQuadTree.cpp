// The triangle octant tree: build by clipping each triangle to the octants, box and ray queries
// that visit each triangle once.
#include "renderer/trisurf/TriSurfQuadTree.h"

#include <vector>

#include "corelib/geometry/Winding.h"
#include "corelib/host/Common.h"
#include "renderer/trisurf/TriSurface.h"

namespace {

// Sorts the triangles of a surface into nested boxes so that queries visit only the parts they
// need. R_CreateQuadTree builds the root, whose constructor splits recursively; a node with a
// triangle list is a leaf, and one without has children. A triangle can be in several leaves, so
// both queries carry a byte for each triangle to handle it once. The tree refers to the surface
// instead of copying it, so the surface must outlive it unchanged. The two counters here are
// shared by all builds, which must not overlap.
int numNodes = 0;
int maxDepth = 0;

// More triangles than this split a node, down to depth 5.
constexpr int MAX_LEAF_TRIANGLES = 63;
constexpr int MAX_SPLIT_DEPTH = 5;

const kyVec3& Corner(const triSurface_t* tri, int triangle, int k) {
  return tri->verts[tri->indexes[3 * triangle + k]].position;
}

// Whether anything of the triangle lies inside the box (within the clip's epsilon).
bool TouchesBox(const triSurface_t* tri, int triangle, const kyBounds& box) {
  kyFixedWinding w;
  for (int k = 0; k < 3; k++) w.AddPoint(Corner(tri, triangle, k));
  // The normals point inwards, so inside is positive: with a top at z 8, a point at z 10 has
  // distance -2.
  const kyPlane planes[6] = {
      {0, 0, -1, box[1].z}, {0, 0, 1, -box[0].z}, {0, -1, 0, box[1].y},
      {0, 1, 0, -box[0].y}, {-1, 0, 0, box[1].x}, {1, 0, 0, -box[0].x},
  };
  for (const kyPlane& plane : planes) {
    if (!w.ClipInPlace(plane, 0.1f, true)) return false;
  }
  return true;
}

// Results are as coarse as the leaves: all triangles of a touched leaf are reported, even those
// outside bounds. The node passed in is not tested itself, only its children.
void BoundsQuery(const quadTreeNode_t* node, const kyBounds& bounds, int* output, int& outputCount, int capacity,
                 std::vector<uint8_t>& marked) {
  if (node->triangles) {
    const kyList<int>& list = *node->triangles;
    // A leaf is taken only if its whole list would fit, including triangles already reported. With
    // 60 written, a capacity of 100 and a list of 50, it is skipped.
    if (list.Num() == 0 || outputCount + list.Num() > capacity) return;
    for (int t : list) {
      if (static_cast<size_t>(t) < marked.size() && !marked[static_cast<size_t>(t)]) {
        marked[static_cast<size_t>(t)] = 1;
        output[outputCount++] = t;
      }
    }
    return;
  }
  for (const quadTreeNode_t* child : node->children) {
    if (child && child->bounds.IntersectsBounds(bounds)) {
      BoundsQuery(child, bounds, output, outputCount, capacity, marked);
    }
  }
}

// Needs the surface's facePlanes. On a hit it records the triangle, the fraction and the weights
// in trace; otherwise trace is left as it was.
bool TestTriangle(const triSurface_t* tri, int k, quadTreeTrace_t& trace) {
  const kyPlane& plane = tri->facePlanes[k];
  const float denom = trace.dir * plane.Normal();
  // Only rays running along the plane normal can hit. This also keeps the division below away from
  // zero.
  if (denom <= 0.0001f) return false;
  // For the plane z = 10 with an upward normal, a start at the origin and dir (0, 0, 20), this is
  // 10 / 20 = 0.5.
  const float f = -plane.Distance(trace.start) / denom;
  if (f > trace.maxFraction || f < trace.minFraction) return false;
  const kyVec3& p0 = Corner(tri, k, 0);
  const kyVec3& p1 = Corner(tri, k, 1);
  const kyVec3& p2 = Corner(tri, k, 2);
  const kyVec3 e0 = p0 - trace.start, e1 = p1 - trace.start, e2 = p2 - trace.start;
  if (e0.Cross(e1) * trace.dir > 0.0f || e1.Cross(e2) * trace.dir > 0.0f || e2.Cross(e0) * trace.dir > 0.0f) {
    return false;
  }
  const kyVec3 h = trace.start + trace.dir * f;
  const float area = (p2 - p0).Cross(p1 - p0).Length();
  if (area <= 0.0f) return false;
  // Each weight is the area between the hit point and the side opposite its corner, relative to
  // the whole. Lengths have no sign, so the sum is 1 inside and grows outside; 1.1 leaves room for
  // rounding.
  const float w0 = (p1 - h).Cross(p2 - h).Length() / area;
  const float w1 = (h - p0).Cross(p2 - p0).Length() / area;
  const float w2 = (h - p0).Cross(p1 - p0).Length() / area;
  if (w0 + w1 + w2 > 1.1f) return false;
  trace.barycentric[0] = w0;
  trace.barycentric[1] = w1;
  trace.barycentric[2] = w2;
  trace.triangle = k;
  trace.hitSurface = tri;
  // Later hits must be nearer: the query ends with the nearest, whatever the order of descent.
  trace.maxFraction = f;
  return true;
}

void Trace(const quadTreeNode_t* node, quadTreeTrace_t& trace, std::vector<uint8_t>& tested) {
  if (node->triangles) {
    for (int t : *node->triangles) {
      if (!tested[static_cast<size_t>(t)]) {
        tested[static_cast<size_t>(t)] = 1;
        TestTriangle(node->surface, t, trace);
      }
    }
    return;
  }
  for (const quadTreeNode_t* child : node->children) {
    float scale = 0.0f;
    // maxFraction shrinks with every hit, so boxes entered beyond the nearest hit so far are
    // skipped.
    if (child && child->bounds.RayIntersection(trace.start, trace.dir, scale) && scale >= trace.minFraction &&
        scale <= trace.maxFraction) {
      Trace(child, trace, tested);
    }
  }
}

}  // namespace

// Takes ownership of list: a leaf keeps it, and a split node deletes it once the children have
// their own lists.
quadTreeNode_t::quadTreeNode_t(kyList<int>* list, const kyBounds& box, const triSurface_t* tri, int depth)
    : triangles(list), bounds(box), surface(tri) {
  numNodes++;
  maxDepth = depth > maxDepth ? depth : maxDepth;
  // A node at depth 5 may still split, so leaves can lie at depth 6.
  if (list->Num() <= MAX_LEAF_TRIANGLES || depth > MAX_SPLIT_DEPTH) return;
  const kyVec3 centre = (box[0] + box[1]) * 0.5f;
  const kyVec3 half = box[1] - centre;
  for (int i = 0; i < 8; i++) {
    // A set bit picks the lower half of its axis. For a box from 0 to 8, octant 1 spans x 0 to 4,
    // and y and z 4 to 8.
    const kyVec3 lo((i & 1) ? box[0].x : centre.x, (i & 2) ? box[0].y : centre.y, (i & 4) ? box[0].z : centre.z);
    const kyBounds octant(lo, lo + half);
    kyList<int>* inside = new kyList<int>();
    inside->SetGranularity(16);
    for (int t : *list) {
      if (TouchesBox(tri, t, octant)) inside->Append(t);
    }
    if (inside->Num() > 0) {
      children[i] = new quadTreeNode_t(inside, octant, tri, depth + 1);
    } else {
      delete inside;
    }
  }
  // The null pointer is what marks this node as an inner one for the queries.
  delete triangles;
  triangles = nullptr;
}

quadTreeNode_t::~quadTreeNode_t() {
  delete triangles;
  for (quadTreeNode_t* child : children) delete child;
}

// The surface's bounds must be set beforehand, as they become the root box. The caller owns the
// returned root, and deleting it frees the whole tree.
quadTreeNode_t* R_CreateQuadTree(const triSurface_t* surface) {
  const int count = surface->numIndexes / 3;
  kyList<int>* all = new kyList<int>();
  all->SetGranularity(16);
  all->Resize(count > 0 ? count : 0);
  for (int i = 0; i < count; i++) all->Append(i);
  numNodes = 0;
  maxDepth = 0;
  quadTreeNode_t* root = new quadTreeNode_t(all, surface->bounds, surface, 0);
  common->Printf("QuadTree Generated: %i nodes, depth %i\n", numNodes, maxDepth);
  return root;
}

// Appends at outputCount, which the caller must have set; it is not reset here. Triangle numbers
// from numTriangles upwards are left out.
void R_QuadTreeBoundsQuery(const quadTreeNode_t* root, const kyBounds& bounds, int* output, int& outputCount,
                           int capacity, int numTriangles) {
  std::vector<uint8_t> marked(static_cast<size_t>(numTriangles > 0 ? numTriangles : 0));
  BoundsQuery(root, bounds, output, outputCount, capacity, marked);
}

// The caller sets start, dir and both fractions. A hit lowers maxFraction, so it has to be set
// again before trace is reused.
bool R_QuadTreeTrace(const quadTreeNode_t* root, quadTreeTrace_t& trace) {
  std::vector<uint8_t> tested(static_cast<size_t>(root->surface->numIndexes / 3));
  trace.triangle = -1;
  Trace(root, trace, tested);
  return trace.triangle >= 0;
}
