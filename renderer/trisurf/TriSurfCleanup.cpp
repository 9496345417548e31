// Surface finishing, index checks, degenerate and duplicate removal, and the bounds tree.
#include "renderer/trisurf/TriSurfCleanup.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "corelib/host/Common.h"
#include "corelib/memory/Heap.h"
#include "renderer/trisurf/TriSurfPools.h"
#include "renderer/trisurf/TriSurfSilhouette.h"
#include "renderer/trisurf/TriSurfTangents.h"

namespace {

// Brings a triangle surface into its final index order and derives the data that depends on it.
// The cleanup routine runs the steps in a fixed sequence, because silhouette indexes, tree ranges
// and tangents each describe the index or vertex lists as they stand at that moment. The tree
// builder sorts triangles so that every node covers one contiguous run of indexes, then rewrites
// the surface's list to match. Queries walk the tree and return such runs, falling back to the
// whole surface whenever the tree cannot answer.
constexpr int BOUNDS_TREE_MIN_INDEXES = 900;
// Nodes with more triangles than this are candidates for a split.
constexpr int BOUNDS_TREE_LEAF_TRIS = 300;
// A node's index and vertex ranges are 16 bits wide: a surface that would need larger ones gets no
// tree (it is drawn and clipped whole).
constexpr int BOUNDS_TREE_MAX_VERTS = 65535;
// The end of a range must fit as well: 21845 triangles end at index 65535, the largest 16-bit
// value.
constexpr int BOUNDS_TREE_MAX_INDEXES = 65535;
constexpr int BOUNDS_WALK_STACK = 256;

// Build sorts these records, not the indexes; their final order is the new triangle order, with
// tri naming the original triangle.
struct triBuildRecord_t {
  kyBounds bounds;
  kyVec3 center;
  int tri;
};

// Gives the full surface area of the box: 1 x 2 x 3 yields 22. The split cost uses only ratios of
// two results, so a constant factor has no effect.
float HalfArea(const kyBounds& b) {
  const kyVec3 d = b[1] - b[0];
  return 2.0f * (d.x * d.y + d.z * d.y + d.z * d.x);
}

// One prefix and one suffix array serve all recursion levels. That works because a node has
// finished with them before it builds its children.
struct boundsTreeBuilder_t {
  const triSurface_t* tri;
  std::vector<triBuildRecord_t> records;
  std::vector<triBoundsNode_t> nodes;
  std::vector<kyBounds> prefix;
  std::vector<kyBounds> suffix;

  // Builds the node for records first up to, but not including, end and returns its number. The
  // number is taken before the children are built, so the root is node 0. Children sort only
  // inside their own part, which leaves the parent's run intact.
  int Build(int first, int end) {
    const int number = static_cast<int>(nodes.size());
    nodes.push_back(triBoundsNode_t{});
    kyBounds bounds;
    bounds.Clear();
    int minVert = 0x7fffffff, maxVert = -1;
    for (int r = first; r < end; r++) {
      bounds.AddBounds(records[r].bounds);
      const uint16_t* idx = tri->indexes + records[r].tri * 3;
      for (int k = 0; k < 3; k++) {
        minVert = std::min(minVert, static_cast<int>(idx[k]));
        maxVert = std::max(maxVert, static_cast<int>(idx[k]));
      }
    }
    int child0 = -1, child1 = -1;
    const int n = end - first;
    if (n > BOUNDS_TREE_LEAF_TRIS) {
      const kyVec3 extent = bounds[1] - bounds[0];
      // The longest side wins; on a tie x goes before y, and both before z.
      int axis = 0;
      if (extent.y > extent.x) axis = 1;
      if (extent.z > std::max(extent.x, extent.y)) axis = 2;
      std::sort(records.begin() + first, records.begin() + end,
                [axis](const triBuildRecord_t& a, const triBuildRecord_t& b) { return a.center[axis] < b.center[axis]; });
      // Union bounds of every leading and trailing run of the sorted range.
      prefix.resize(static_cast<size_t>(n + 1));
      suffix.resize(static_cast<size_t>(n + 1));
      prefix[0].Clear();
      for (int i = 0; i < n; i++) {
        prefix[i + 1] = prefix[i];
        prefix[i + 1].AddBounds(records[first + i].bounds);
      }
      suffix[n].Clear();
      for (int i = n - 1; i >= 0; i--) {
        suffix[i] = suffix[i + 1];
        suffix[i].AddBounds(records[first + i].bounds);
      }
      const float area = HalfArea(bounds);
      // Only the middle two thirds are tried. With 301 triangles from 0, s runs from 50 to 249, so
      // neither half is ever empty. A child gets at most about five sixths of its parent, which
      // holds the depth to some two dozen levels at the largest allowed size.
      const int mid = (first + end) / 2, w = n / 3;
      int best = -1;
      float bestCost = 0.0f;
      if (area > 0.0f) {
        for (int s = mid - w; s < mid + w; s++) {
          // Cost is each half's triangle count weighted by its share of the node's area. Halves of
          // 300 triangles with half the area each cost 300, against 600 for the undivided node.
          const float cost = (s - first) * HalfArea(prefix[s - first]) / area + (end - s) * HalfArea(suffix[s - first]) / area;
          if (best < 0 || cost < bestCost) {
            best = s;
            bestCost = cost;
          }
        }
      }
      // A half's box is never larger than the node's, so apart from rounding the cost stays within
      // n. A big node remains a leaf when its area is zero, as with triangles all on one
      // axis-parallel line.
      if (best >= 0 && bestCost <= static_cast<float>(n)) {
        child0 = Build(first, best);
        child1 = Build(best, end);
      }
    }
    // Looked up only now: the recursive calls append to nodes and may move its storage, which
    // would leave an earlier reference dangling.
    triBoundsNode_t& node = nodes[number];
    node.bounds = bounds;
    node.firstIndex = static_cast<uint16_t>(first * 3);
    node.endIndex = static_cast<uint16_t>(end * 3);
    node.firstVertex = static_cast<uint16_t>(minVert);
    node.endVertex = static_cast<uint16_t>(maxVert + 1);
    node.child0 = child0;
    node.child1 = child1;
    return number;
  }
};

// Boxes that merely touch count as overlapping.
bool Overlaps(const kyBounds& a, const kyBounds& b) {
  for (int i = 0; i < 3; i++) {
    if (a[1][i] < b[0][i] || a[0][i] > b[1][i]) return false;
  }
  return true;
}

bool Contains(const kyBounds& outer, const kyBounds& inner) {
  for (int i = 0; i < 3; i++) {
    if (inner[0][i] < outer[0][i] || inner[1][i] > outer[1][i]) return false;
  }
  return true;
}

// Mirrored copies are numbered past the original vertexes: the nodes' vertex ranges are taken again
// from their indexes (and the tree dropped should the copies pass the 16-bit range).
void RefreshBoundsTreeVertexRanges(triSurface_t* tri) {
  if (tri->numVerts > BOUNDS_TREE_MAX_VERTS) {
    R_FreeStaticTriSurfBoundsTree(tri);
    return;
  }
  // Mirroring changes index values but not their positions, so firstIndex and endIndex stay valid
  // and only the vertex range is recomputed.
  for (int n = 0; n < tri->numBoundsNodes; n++) {
    triBoundsNode_t& node = tri->boundsNodes[n];
    int minVert = 0x7fffffff, maxVert = -1;
    for (int i = node.firstIndex; i < node.endIndex; i++) {
      minVert = std::min(minVert, static_cast<int>(tri->indexes[i]));
      maxVert = std::max(maxVert, static_cast<int>(tri->indexes[i]));
    }
    node.firstVertex = static_cast<uint16_t>(minVert);
    node.endVertex = static_cast<uint16_t>(maxVert + 1);
  }
}

}  // namespace

void R_RangeCheckIndexes(const triSurface_t* tri) {
  if (tri->numIndexes < 0) {
    common->Error("R_RangeCheckIndexes: numIndexes < 0");
  }
  if (tri->numVerts < 0) {
    common->Error("R_RangeCheckIndexes: numVerts < 0");
  }
  if (tri->numIndexes % 3) {
    common->Error("R_RangeCheckIndexes: numIndexes %% 3");
  }
  for (int i = 0; i < tri->numIndexes; i++) {
    if (tri->indexes[i] >= tri->numVerts) {
      common->Error("R_RangeCheckIndexes: index out of range");
    }
  }
  // Not an error, but at least one vertex is then used by no triangle.
  if (tri->numVerts > tri->numIndexes) {
    common->Warning("R_RangeCheckIndexes: tri->numVerts > tri->numIndexes");
  }
}

void R_BuildBoundsTree(triSurface_t* tri) {
  // The old tree goes first, so that an early return cannot leave one describing a former index
  // order.
  R_FreeStaticTriSurfBoundsTree(tri);
  // At 900 indexes, or 300 triangles, the tree would be a single leaf and bring no gain.
  if (tri->numIndexes <= BOUNDS_TREE_MIN_INDEXES || tri->numIndexes > BOUNDS_TREE_MAX_INDEXES ||
      tri->numVerts > BOUNDS_TREE_MAX_VERTS) {
    return;
  }
  const int numTris = tri->numIndexes / 3;
  boundsTreeBuilder_t b;
  b.tri = tri;
  b.records.resize(static_cast<size_t>(numTris));
  for (int t = 0; t < numTris; t++) {
    triBuildRecord_t& r = b.records[t];
    r.bounds.Clear();
    for (int k = 0; k < 3; k++) {
      r.bounds.AddPoint(tri->verts[tri->indexes[t * 3 + k]].position);
    }
    r.center = r.bounds.GetCenter();
    r.tri = t;
  }
  b.nodes.reserve(16);
  b.Build(0, numTris);
  R_AllocStaticTriSurfBoundsTree(tri, static_cast<int>(b.nodes.size()));
  // Without storage for the nodes the index list is still untouched, and the surface stays usable
  // without a tree.
  if (!tri->boundsNodes) {
    return;
  }
  memcpy(static_cast<void*>(tri->boundsNodes), b.nodes.data(), b.nodes.size() * sizeof(triBoundsNode_t));
  // Triangles are permuted, so the source has to be a copy. If records[0].tri is 7, old indexes 21
  // to 23 move to 0 to 2.
  std::vector<uint16_t> old(tri->indexes, tri->indexes + tri->numIndexes);
  for (int k = 0; k < numTris; k++) {
    memcpy(tri->indexes + k * 3, old.data() + b.records[k].tri * 3, 3 * sizeof(uint16_t));
  }
  // Depth first, child0 before child1: each leaf's range ordered for the vertex cache.
  std::vector<int> stack{0};
  while (!stack.empty()) {
    const triBoundsNode_t& node = tri->boundsNodes[stack.back()];
    stack.pop_back();
    if (node.child0 < 0) {
      // Reordering within one leaf leaves every node's set of triangles unchanged; moving a
      // triangle across leaves would break the ranges.
      R_OptimizeIndexOrder(node.endIndex - node.firstIndex, tri->indexes + node.firstIndex);
    } else {
      stack.push_back(node.child1);
      stack.push_back(node.child0);
    }
  }
}

// Writes groups of four ints (first and end index, first and end vertex, ends exclusive) and
// returns the number of ints, not of groups. The result may include triangles outside the bounds,
// since leaves are taken whole. Zero means that nothing overlaps or that maxInts is below 4.
int R_BoundsTreeIndexesInBounds(int* ranges, int maxInts, const kyBounds& bounds, const triSurface_t* tri) {
  // Overwrites from the start of ranges, so groups gathered before a fallback are discarded.
  auto whole = [&]() {
    if (maxInts < 4) {
      return 0;
    }
    ranges[0] = 0;
    ranges[1] = tri->numIndexes;
    ranges[2] = 0;
    ranges[3] = tri->numVerts;
    return 4;
  };
  if (!tri->boundsNodes) {
    return whole();
  }
  int count = 0;
  // A fixed stack, as the cull walk's: the split rule bounds the depth; a deeper tree, or a child
  // number outside the tree, gives the whole surface.
  int stack[BOUNDS_WALK_STACK];
  int depth = 0;
  stack[depth++] = 0;
  while (depth > 0) {
    const int index = stack[--depth];
    if (index < 0 || index >= tri->numBoundsNodes) {
      return whole();
    }
    const triBoundsNode_t& node = tri->boundsNodes[index];
    if (!Overlaps(node.bounds, bounds)) {
      continue;
    }
    // An inner node lying fully inside the bounds is taken as one run without visiting its
    // children.
    if (node.child0 >= 0 && !Contains(bounds, node.bounds)) {
      if (depth + 2 > BOUNDS_WALK_STACK) {
        return whole();
      }
      stack[depth++] = node.child1;
      stack[depth++] = node.child0;
      continue;
    }
    // Child0 is visited first, so runs come in ascending order and neighbours can join: 0 to 900
    // followed by 900 to 1800 becomes 0 to 1800, with the vertex range widened to cover both.
    if (count > 0 && ranges[count - 3] == node.firstIndex) {
      ranges[count - 3] = node.endIndex;
      ranges[count - 2] = std::min(ranges[count - 2], static_cast<int>(node.firstVertex));
      ranges[count - 1] = std::max(ranges[count - 1], static_cast<int>(node.endVertex));
      continue;
    }
    // When the next group does not fit, the whole surface is returned, since cutting the list
    // short would lose overlapping triangles.
    if (count + 4 > maxInts) {
      return whole();
    }
    ranges[count++] = node.firstIndex;
    ranges[count++] = node.endIndex;
    ranges[count++] = node.firstVertex;
    ranges[count++] = node.endVertex;
  }
  return count;
}

void R_RemoveDegenerateTriangles(triSurface_t* tri) { R_DropDegenerateSilTriangles(tri); }

bool R_CleanupTriangles(triSurface_t* tri, const kyMaterial* material, bool deriveNormals, int silEdgeMode,
                        bool buildBoundsTree, bool useDominantTris) {
  bool castsShadows, keepsFacePlanes;
  R_SurfaceShadowNeeds(material, castsShadows, keepsFacePlanes);
  // Must come before the other steps, which use the indexes as subscripts into the vertexes.
  R_RangeCheckIndexes(tri);
  // Degenerate triangles go before the index list is ordered, so that a bounds tree's ranges
  // describe the final list. Only the indexes move until the mirrored copies: one remap serves
  // both passes.
  int32_t* remap = R_CreateSilRemap(tri);
  R_CreateSilIndexes(tri, remap);
  R_DropDegenerateSilTriangles(tri);
  // Needed even when no tree is wanted, as the reordering below would make an existing one wrong.
  R_FreeStaticTriSurfBoundsTree(tri);
  if (buildBoundsTree) {
    R_BuildBoundsTree(tri);
  } else {
    R_OptimizeIndexOrder(tri->numIndexes, tri->indexes);
  }
  // Made a second time because the index order has changed since the first; the vertexes have not,
  // so the remap still holds.
  R_CreateSilIndexes(tri, remap);
  Mem_FreeAligned(remap);
  R_BoundTriSurf(tri);
  // Mode 0 skips the edges; of the others, only 2 passes true.
  if (silEdgeMode != 0) {
    R_IdentifySilEdges(tri, silEdgeMode == 2);
  }
  const bool mirrored = R_DuplicateMirroredVertexes(tri);
  if (tri->boundsNodes && tri->numMirroredVerts) {
    RefreshBoundsTreeVertexRanges(tri);
  }
  // Dominant triangles take precedence, and deriveNormals is then ignored. The last branch keeps
  // the normals the vertexes came with.
  if (useDominantTris) {
    R_DeriveDominantTris(tri);
    R_DeriveUnsmoothedTangents(tri);
  } else if (deriveNormals) {
    R_DeriveTangents(tri);
  } else {
    R_DeriveFacePlanes(tri);
    R_DeriveTangentsKeepNormals(tri);
  }
  R_FinishSilhouetteArrays(tri, castsShadows, keepsFacePlanes);
  return mirrored;
}
