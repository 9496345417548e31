// The axial node tree of a collision model and the passes that finish a model being built:
// inserting references, subdividing, bounds, contents, edge normals, internal edges, and the
// walks that merging, compaction, trace-model conversion and the map builder use.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "collision/CollisionModelManagerLocal.h"
#include "collision/CollisionQuery.h"
#include "corelib/geometry/TraceModel.h"
#include "corelib/geometry/Winding.h"
#include "corelib/memory/Heap.h"
#include "renderer/Material.h"

namespace {

constexpr int NODE_BLOCK = 256;
// Nodes narrower than this are not split, and no split lies closer than half of it to a border.
constexpr float MIN_NODE_SIZE = 256.0f;
constexpr float SPLIT_MARGIN = 128.0f;
constexpr int TWO_SIDED_CULL = 2;

void AddShortBounds(kyBounds& bounds, const kyBoundsShort& b) {
  bounds.AddPoint(kyVec3(b.b[0][0], b.b[0][1], b.b[0][2]));
  bounds.AddPoint(kyVec3(b.b[1][0], b.b[1][1], b.b[1][2]));
}

bool Straddles(const kyBoundsShort& b, const collisionNode_t* node) {
  const int a = node->planeType;
  return b.b[0][a] < node->planeDist && node->planeDist < b.b[1][a];
}

}  // namespace

bool kyCollisionModelManagerLocal::CrossesAllPlanes(const collisionNode_t* node, const kyBoundsShort& bounds) const {
  while (node && node->planeType != -1) {
    const int a = node->planeType;
    if (bounds.b[0][a] >= node->planeDist || node->planeDist >= bounds.b[1][a]) return false;
    if (!CrossesAllPlanes(node->children[1], bounds)) return false;
    node = node->children[0];
  }
  return true;
}

// Links the reference (or a new one from add) where the bounds cross every plane below, into
// both sides of a plane they straddle otherwise.
template <typename Add>
void kyCollisionModelManagerLocal::InsertRef(collisionNode_t* node, collisionRef_t* ref, collisionRef_t* collisionNode_t::*list,
                                             const kyBoundsShort& b, const Add& add) const {
  while (node->planeType != -1) {
    const int a = node->planeType;
    if (b.b[0][a] >= node->planeDist) {
      node = node->children[0];
    } else if (node->planeDist >= b.b[1][a]) {
      node = node->children[1];
    } else if (CrossesAllPlanes(node->children[0], b) && CrossesAllPlanes(node->children[1], b)) {
      break;
    } else {
      InsertRef(node->children[1], nullptr, list, b, add);
      node = node->children[0];
    }
  }
  if (ref) {
    ref->next = node->*list;
    node->*list = ref;
    CM_DropPacking(node);
  } else {
    add(node);
  }
}

void kyCollisionModelManagerLocal::InsertPolygonRef(kyCollisionModelLocal* model, collisionNode_t* node,
                                                    collisionRef_t* ref, int polygonNum) const {
  model->DropPacking();
  InsertRef(node, ref, &collisionNode_t::polygons, model->polygons[polygonNum].bounds,
            [&](collisionNode_t* at) { AddPolygonRef(model, at, polygonNum); });
}

void kyCollisionModelManagerLocal::InsertBrushRef(kyCollisionModelLocal* model, collisionNode_t* node,
                                                  collisionRef_t* ref, int brushNum) const {
  InsertRef(node, ref, &collisionNode_t::brushes, model->brushes[brushNum].bounds,
            [&](collisionNode_t* at) { AddBrushRef(model, at, brushNum); });
}

collisionNode_t* kyCollisionModelManagerLocal::SubdivideNode(kyCollisionModelLocal* model, collisionNode_t* node,
                                                             const kyBounds& bounds) const {
  model->DropPacking();
  node->planeType = -1;
  int order[3] = {0, 1, 2};
  const kyVec3 size = bounds[1] - bounds[0];
  for (int pass = 0; pass < 2; pass++) {
    for (int i = 0; i < 2 - pass; i++) {
      if (size[order[i + 1]] > size[order[i]]) {
        const int t = order[i];
        order[i] = order[i + 1];
        order[i + 1] = t;
      }
    }
  }
  int own = 0;
  for (const collisionRef_t* ref = node->polygons; ref && own <= 2; ref = ref->next) own++;
  if (own <= 2 || size[order[0]] < MIN_NODE_SIZE) return node;

  int axis = -1;
  float dist = 0.0f;
  for (int i = 0; i < 3 && axis < 0; i++) {
    const int a = order[i];
    if (size[a] < MIN_NODE_SIZE) break;
    const float lo = bounds[0][a], hi = bounds[1][a];
    float bestCost = size[a];
    bool found = false;
    float best = 0.0f;
    for (const collisionNode_t* n = node; n; n = n->parent) {
      for (const collisionRef_t* ref = n->polygons; ref; ref = ref->next) {
        const kyBoundsShort& b = model->polygons[ref->index].bounds;
        for (int end = 0; end < 2; end++) {
          const float v = b.b[end][a];
          if (v <= lo || v >= hi) continue;
          const float cost = std::fabs(static_cast<float>(static_cast<int>((hi - v) - (v - lo))));
          if (cost < bestCost) {
            bestCost = cost;
            best = v;
            found = true;
          }
        }
      }
    }
    if (found && best - lo > SPLIT_MARGIN && hi - best > SPLIT_MARGIN) {
      axis = a;
      dist = best;
    }
  }
  if (axis < 0) return node;

  kyBounds childBounds[2] = {bounds, bounds};
  childBounds[0][0][axis] = dist;
  childBounds[1][1][axis] = dist;
  for (int i = 0; i < 2; i++) {
    collisionNode_t* child = AllocNode(model, NODE_BLOCK);
    child->planeType = -1;
    child->parent = node;
    node->children[i] = child;
  }
  model->numNodes += 2;
  node->planeType = axis;
  node->planeDist = dist;

  // References of the node and its ancestors stay only where they still cross every plane below.
  const auto redistribute = [&](collisionRef_t* collisionNode_t::*list, const auto& boundsOf, const auto& insert) {
    for (collisionNode_t* n = node; n; n = n->parent) {
      collisionRef_t* pending = n->*list;
      n->*list = nullptr;
      CM_DropPacking(n);
      collisionRef_t** keepTail = &(n->*list);
      while (pending) {
        collisionRef_t* ref = pending;
        pending = pending->next;
        const kyBoundsShort& b = boundsOf(ref->index);
        if (Straddles(b, n) && CrossesAllPlanes(n->children[0], b) && CrossesAllPlanes(n->children[1], b)) {
          ref->next = nullptr;
          *keepTail = ref;
          keepTail = &ref->next;
        } else {
          insert(n, ref);
        }
      }
    }
  };
  redistribute(
      &collisionNode_t::polygons, [&](int i) -> const kyBoundsShort& { return model->polygons[i].bounds; },
      [&](collisionNode_t* n, collisionRef_t* ref) { InsertPolygonRef(model, n, ref, ref->index); });
  redistribute(
      &collisionNode_t::brushes, [&](int i) -> const kyBoundsShort& { return model->brushes[i].bounds; },
      [&](collisionNode_t* n, collisionRef_t* ref) { InsertBrushRef(model, n, ref, ref->index); });
  SubdivideNode(model, node->children[0], childBounds[0]);
  SubdivideNode(model, node->children[1], childBounds[1]);
  return node;
}

collisionNode_t* kyCollisionModelManagerLocal::BuildNodeTree(kyCollisionModelLocal* model,
                                                             collisionNode_t* root) const {
  kyBounds bounds;
  bounds.Clear();
  for (const collisionRef_t* ref = root->polygons; ref; ref = ref->next) {
    AddShortBounds(bounds, model->polygons[ref->index].bounds);
  }
  for (const collisionRef_t* ref = root->brushes; ref; ref = ref->next) {
    AddShortBounds(bounds, model->brushes[ref->index].bounds);
  }
  return SubdivideNode(model, root, bounds);
}

void kyCollisionModelManagerLocal::TreeBounds(const kyCollisionModelLocal* model, kyBounds& bounds,
                                              const collisionNode_t* node) const {
  for (; node; node = node->planeType == -1 ? nullptr : node->children[1]) {
    for (const collisionRef_t* ref = node->brushes; ref; ref = ref->next) {
      AddShortBounds(bounds, model->brushes[ref->index].bounds);
    }
    for (const collisionRef_t* ref = node->polygons; ref; ref = ref->next) {
      AddShortBounds(bounds, model->polygons[ref->index].bounds);
    }
    if (node->planeType != -1) TreeBounds(model, bounds, node->children[0]);
  }
}

void kyCollisionModelManagerLocal::ComputeModelBounds(const kyCollisionModelLocal* model, kyBounds& bounds,
                                                      const collisionNode_t* root) const {
  bounds.Clear();
  TreeBounds(model, bounds, root);
  if (bounds[0][0] > bounds[1][0]) bounds.Zero();
}

int kyCollisionModelManagerLocal::TreeContents(const kyCollisionModelLocal* model,
                                               const collisionNode_t* node) const {
  int contents = 0;
  for (; node; node = node->planeType == -1 ? nullptr : node->children[1]) {
    for (const collisionRef_t* ref = node->brushes; ref; ref = ref->next) {
      contents |= model->brushes[ref->index].contents;
    }
    for (const collisionRef_t* ref = node->polygons; ref; ref = ref->next) {
      contents |= model->polygons[ref->index].contents;
    }
    if (node->planeType != -1) contents |= TreeContents(model, node->children[0]);
  }
  return contents;
}

// Calls visit once per polygon of the subtree (own polygons, then the second child, then the
// first), stamped in the main record's cache; the caller advances its check count.
template <typename Visit>
void kyCollisionModelManagerLocal::ForEachTreePolygon(kyCollisionModelLocal* model, const collisionNode_t* node,
                                                      const Visit& visit) const {
  collisionCheckCache_t& cache = mainQuery->checkCache;
  for (; node; node = node->planeType == -1 ? nullptr : node->children[0]) {
    for (const collisionRef_t* ref = node->polygons; ref; ref = ref->next) {
      if (cache.polygonStamp[ref->index] == cache.checkCount) continue;
      cache.polygonStamp[ref->index] = cache.checkCount;
      if (!visit(ref->index)) return;
    }
    if (node->planeType != -1) ForEachTreePolygon(model, node->children[1], visit);
  }
}

void kyCollisionModelManagerLocal::ComputeEdgeNormals(kyCollisionModelLocal* model,
                                                      const collisionNode_t* node) const {
  GrowCheckCache(mainQuery->checkCache, *model);
  ForEachTreePolygon(model, node, [&](int polygonNum) {
    const collisionPolygon_t& p = model->polygons[polygonNum];
    const kyVec3& pn = p.plane.Normal();
    for (int i = 0; i < p.numEdges; i++) {
      const int e = model->PolygonEdges(p)[i];
      collisionEdge_t& edge = model->edges[std::abs(e)];
      const kyVec3& start = model->vertices[edge.vertexNum[e < 0 ? 1 : 0]];
      const kyVec3& end = model->vertices[edge.vertexNum[e < 0 ? 0 : 1]];
      if (edge.normal.x == 0.0f && edge.normal.y == 0.0f && edge.normal.z == 0.0f) {
        if (edge.numUsers == 1) {
          edge.normal = pn.Cross(start - end);
          const float length = edge.normal.Length();
          if (length >= 1.1920929e-07f) edge.normal *= 1.0f / length;
        } else {
          edge.normal = pn;
        }
        continue;
      }
      const float dot = edge.normal * pn;
      if (dot >= -0.7f) {
        edge.normal = (edge.normal + pn) * (1.0f / (1.0f + dot));
      } else {
        // A sharp edge: the normal points out of the wedge, long enough to keep the clip
        // distance from both faces.
        const kyVec3 dir = end - start;
        edge.normal = edge.normal.Cross(dir) + pn.Cross(-dir);
        const float length = edge.normal.Length();
        if (length > 0.0f) edge.normal *= (10.0f / 3.0f) / length;
        model->numSharpEdges++;
      }
    }
    return true;
  });
}

void kyCollisionModelManagerLocal::InternalEdgesAgainst(kyCollisionModelLocal* model, const collisionPolygon_t& p,
                                                        const collisionPolygon_t& q) const {
  for (int a = 0; a < 3; a++) {
    if (p.bounds.b[0][a] > q.bounds.b[1][a] || q.bounds.b[0][a] > p.bounds.b[1][a]) return;
  }
  for (int i = 0; i < p.numEdges; i++) {
    const int e = model->PolygonEdges(p)[i];
    collisionEdge_t& edge = model->edges[std::abs(e)];
    if (edge.internal) continue;
    const kyVec3& A = model->vertices[edge.vertexNum[e < 0 ? 1 : 0]];
    const kyVec3& B = model->vertices[edge.vertexNum[e < 0 ? 0 : 1]];
    bool within = true;
    for (int a = 0; a < 3; a++) {
      const float lo = q.bounds.b[0][a] - 0.1f, hi = q.bounds.b[1][a] + 0.1f;
      if (A[a] < lo || A[a] > hi || B[a] < lo || B[a] > hi) within = false;
    }
    if (!within) continue;
    int shared = 0;
    for (int j = 0; j < q.numEdges; j++) {
      if (std::abs(model->PolygonEdges(q)[j]) == std::abs(e)) shared = model->PolygonEdges(q)[j];
    }
    if (shared) {
      if (edge.numUsers > 2 || shared == e) continue;
    } else if (std::fabs(q.plane.Distance(A)) > 0.1f || std::fabs(q.plane.Distance(B)) > 0.1f) {
      continue;
    }
    if (p.plane.Normal().Cross(B - A) * q.plane.Normal() < 0.0f) return;
    if (!shared && (!model->PointInsidePolygon(q, A) || !model->PointInsidePolygon(q, B))) continue;
    edge.internal = 1;
    model->numInternalEdges++;
  }
}

void kyCollisionModelManagerLocal::InternalEdgesNear(kyCollisionModelLocal* model, int polygonNum,
                                                     const collisionNode_t* node) const {
  const collisionPolygon_t& p = model->polygons[polygonNum];
  while (node) {
    for (const collisionRef_t* ref = node->polygons; ref; ref = ref->next) {
      const collisionPolygon_t& q = model->polygons[ref->index];
      if (ref->index == polygonNum || q.material != p.material || q.contents != p.contents) continue;
      InternalEdgesAgainst(model, p, q);
    }
    if (node->planeType == -1) return;
    const int a = node->planeType;
    if (p.bounds.b[0][a] > node->planeDist) {
      node = node->children[0];
    } else if (node->planeDist > p.bounds.b[1][a]) {
      node = node->children[1];
    } else {
      InternalEdgesNear(model, polygonNum, node->children[1]);
      node = node->children[0];
    }
  }
}

void kyCollisionModelManagerLocal::FindInternalEdges(kyCollisionModelLocal* model,
                                                     const collisionNode_t* node) const {
  GrowCheckCache(mainQuery->checkCache, *model);
  ForEachTreePolygon(model, node, [&](int polygonNum) {
    const kyMaterial* material = CM_MaterialForNumber(model->polygons[polygonNum].material);
    if (material && material->cullType == TWO_SIDED_CULL) return true;
    InternalEdgesNear(model, polygonNum, model->node);
    return true;
  });
}

void kyCollisionModelManagerLocal::ReplacePolygonRefs(kyCollisionModelLocal* model, collisionNode_t* node, int p1,
                                                      int p2, int replacement) const {
  model->DropPacking();
  const kyBoundsShort& b1 = model->polygons[p1].bounds;
  const kyBoundsShort& b2 = model->polygons[p2].bounds;
  while (node) {
    CM_DropPacking(node);
    bool replaced = false;
    for (collisionRef_t** link = &node->polygons; *link;) {
      collisionRef_t* ref = *link;
      if (ref->index != p1 && ref->index != p2) {
        link = &ref->next;
      } else if (!replaced) {
        ref->index = replacement;
        replaced = true;
        link = &ref->next;
      } else {
        *link = ref->next;
        model->numPolygonRefs--;
      }
    }
    if (node->planeType == -1) return;
    const int a = node->planeType;
    const bool below = b1.b[0][a] <= node->planeDist || b2.b[0][a] <= node->planeDist;
    const bool above = b1.b[1][a] >= node->planeDist || b2.b[1][a] >= node->planeDist;
    if (below && above) ReplacePolygonRefs(model, node->children[1], p1, p2, replacement);
    node = above ? node->children[0] : (below ? node->children[1] : nullptr);
  }
}

void kyCollisionModelManagerLocal::RemapPolygonRefs(collisionNode_t* node, const uint16_t* table) const {
  for (; node; node = node->planeType == -1 ? nullptr : node->children[0]) {
    for (collisionRef_t* ref = node->polygons; ref; ref = ref->next) ref->index = table[ref->index];
    CM_DropPacking(node);
    if (node->planeType != -1) RemapPolygonRefs(node->children[1], table);
  }
}

void kyCollisionModelManagerLocal::RemapBrushRefs(collisionNode_t* node, const uint16_t* table) const {
  for (; node; node = node->planeType == -1 ? nullptr : node->children[0]) {
    for (collisionRef_t* ref = node->brushes; ref; ref = ref->next) ref->index = table[ref->index];
    if (node->planeType != -1) RemapBrushRefs(node->children[1], table);
  }
}

void kyCollisionModelManagerLocal::RemapPolygonEdges(kyCollisionModelLocal* model, const collisionNode_t* node,
                                                     const uint16_t* table) const {
  // The edges are renumbered: their lines go until the next packing.
  model->DropPacking();
  GrowCheckCache(mainQuery->checkCache, *model);
  ForEachTreePolygon(model, node, [&](int polygonNum) {
    collisionPolygon_t& p = model->polygons[polygonNum];
    for (int i = 0; i < p.numEdges; i++) {
      const int e = model->PolygonEdges(p)[i];
      model->PolygonEdges(p)[i] = static_cast<int16_t>(e >= 0 ? table[e] : -table[-e]);
    }
    return true;
  });
}

namespace {

// The references of a node's list that are packed: those naming a polygon (the others are never
// tested), or none when there are more than a packed list holds.
int PackableRefs(const kyCollisionModelLocal* model, const collisionNode_t* node) {
  int n = 0;
  for (const collisionRef_t* ref = node->polygons; ref; ref = ref->next) {
    if (ref->index >= 0 && ref->index < model->numPolygons) n++;
  }
  return n <= CM_MAX_PACKED_POLYGONS && model->numPolygons <= CM_MAX_PACKED_POLYGON_NUMBER + 1 ? n : 0;
}

int PackedBytes(int n) {
  if (n == 0) return 0;
  int bytes = 0;
  int counts[CM_MAX_PACKED_LEVELS];
  const int levels = CM_PackedLevels(n, counts);
  for (int i = 0; i < levels; i++) bytes += counts[i] * static_cast<int>(sizeof(collisionPackedRefs_t));
  return bytes;
}

void AddBounds(kyBoundsShort& to, const kyBoundsShort& b) {
  for (int a = 0; a < 3; a++) {
    to.b[0][a] = std::min(to.b[0][a], b.b[0][a]);
    to.b[1][a] = std::max(to.b[1][a], b.b[1][a]);
  }
}

const kyBoundsShort EMPTY_SHORT_BOUNDS(32767, 32767, 32767, -32768, -32768, -32768);

struct packedItem_t {
  kyBoundsShort bounds;
  float centre[3];
  int32_t place;
  int32_t polygonNum;
};

// Orders the items so that every run of 8, 64, 512, ... items starting at a multiple of that
// length lies close together: each range is halved along the longest spread of its centres at a
// multiple of the largest power of 8 below its length.
void OrderItems(packedItem_t* items, int n) {
  if (n <= 8) return;
  int chunk = 8;
  while (chunk * 8 < n) chunk *= 8;
  float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
  for (int i = 0; i < n; i++) {
    for (int a = 0; a < 3; a++) {
      lo[a] = std::min(lo[a], items[i].centre[a]);
      hi[a] = std::max(hi[a], items[i].centre[a]);
    }
  }
  int axis = 0;
  for (int a = 1; a < 3; a++) {
    if (hi[a] - lo[a] > hi[axis] - lo[axis]) axis = a;
  }
  int split = (n / 2 + chunk / 2) / chunk * chunk;
  split = std::max(chunk, std::min(split, (n - 1) / chunk * chunk));
  std::nth_element(items, items + split, items + n, [axis](const packedItem_t& x, const packedItem_t& y) {
    return x.centre[axis] < y.centre[axis] || (x.centre[axis] == y.centre[axis] && x.place < y.place);
  });
  OrderItems(items, split);
  OrderItems(items + split, n - split);
}

// Packs the node's own list into the bytes at out, under the header packed.
void PackNodeList(const kyCollisionModelLocal* model, const collisionNode_t* node, int n,
                  collisionPackedPolygons_t* packed, char* out) {
  int counts[CM_MAX_PACKED_LEVELS];
  packed->numPolygons = n;
  packed->numLevels = CM_PackedLevels(n, counts);
  collisionPackedRefs_t* records = reinterpret_cast<collisionPackedRefs_t*>(out);
  collisionPackedRefs_t* levels[CM_MAX_PACKED_LEVELS];
  for (int i = 0; i < packed->numLevels; i++) {
    levels[i] = records;
    packed->levels[i] = records;
    records += counts[i];
  }

  std::vector<packedItem_t> items;
  items.reserve(static_cast<size_t>(n));
  for (const collisionRef_t* ref = node->polygons; ref; ref = ref->next) {
    if (ref->index < 0 || ref->index >= model->numPolygons) continue;
    packedItem_t item;
    item.bounds = model->polygons[ref->index].bounds;
    for (int a = 0; a < 3; a++) item.centre[a] = item.bounds.GetCenter(a);
    item.place = static_cast<int32_t>(items.size());
    item.polygonNum = ref->index;
    items.push_back(item);
  }
  OrderItems(items.data(), n);

  // Every lane starts as an empty box that the polygons below it widen.
  for (int i = 0; i < packed->numLevels; i++) {
    for (int r = 0; r < counts[i]; r++) {
      for (int a = 0; a < 3; a++) {
        for (int lane = 0; lane < 8; lane++) {
          levels[i][r].mins[a][lane] = EMPTY_SHORT_BOUNDS.b[0][a];
          levels[i][r].maxs[a][lane] = EMPTY_SHORT_BOUNDS.b[1][a];
        }
      }
    }
  }
  packed->bounds = EMPTY_SHORT_BOUNDS;
  for (int k = 0; k < n; k++) {
    const packedItem_t& item = items[static_cast<size_t>(k)];
    AddBounds(packed->bounds, item.bounds);
    int at = k;
    for (int i = 0; i < packed->numLevels; i++) {
      collisionPackedRefs_t& record = levels[i][at / 8];
      const int lane = at % 8;
      for (int a = 0; a < 3; a++) {
        record.mins[a][lane] = std::min(record.mins[a][lane], item.bounds.b[0][a]);
        record.maxs[a][lane] = std::max(record.maxs[a][lane], item.bounds.b[1][a]);
      }
      if (i == 0) record.place[lane] = CM_PackedLane(item.place, item.polygonNum);
      at /= 8;
    }
  }
}

// Bytes the packing of the subtree takes.
int SubtreePackedBytes(const kyCollisionModelLocal* model, const collisionNode_t* node) {
  int bytes = 0;
  for (; node; node = node->planeType == -1 ? nullptr : node->children[0]) {
    bytes += PackedBytes(PackableRefs(model, node));
    if (node->planeType != -1) bytes += SubtreePackedBytes(model, node->children[1]);
  }
  return bytes;
}

// Packs every node of the subtree into the bytes from out on, which it advances; returns the
// bounds of the subtree's polygons.
kyBoundsShort PackSubtree(const kyCollisionModelLocal* model, collisionNode_t* node, char*& out) {
  const int n = PackableRefs(model, node);
  node->packedPolygons = nullptr;
  if (n > 0) {
    PackNodeList(model, node, n, &node->packedList, out);
    node->packedPolygons = &node->packedList;
    out += PackedBytes(n);
  }
  kyBoundsShort bounds = EMPTY_SHORT_BOUNDS;
  for (const collisionRef_t* ref = node->polygons; ref; ref = ref->next) {
    if (ref->index >= 0 && ref->index < model->numPolygons) AddBounds(bounds, model->polygons[ref->index].bounds);
  }
  if (node->planeType != -1) {
    for (collisionNode_t* child : node->children) {
      if (child) AddBounds(bounds, PackSubtree(model, child, out));
    }
  }
  node->subtreeBounds = bounds;
  node->packed = true;
  return bounds;
}

// The nodes of the subtree, and in deepest the most nodes on one path from the root.
int CountWalkNodes(const collisionNode_t* node, int depth, int& deepest) {
  if (!node) return 0;
  if (depth > deepest) deepest = depth;
  if (node->planeType == -1) return 1;
  return 1 + CountWalkNodes(node->children[0], depth + 1, deepest) +
         CountWalkNodes(node->children[1], depth + 1, deepest);
}

// Writes the walk nodes of the packed subtree from nodes[next] on, depth first; returns the
// subtree's index.
int FillWalkNodes(const collisionNode_t* node, collisionWalkNode_t* nodes, int& next) {
  if (!node) return -1;
  const int index = next++;
  collisionWalkNode_t& w = nodes[index];
  w.planeType = static_cast<int8_t>(node->planeType);
  w.planeDist = node->planeDist;
  w.subtreeBounds = node->subtreeBounds;
  w.node = node;
  w.list = CM_WALK_NO_LIST;
  if (node->packedPolygons) {
    w.list = CM_WALK_PACKED_LIST;
    w.listBounds = node->packedPolygons->bounds;
    w.numPolygons = node->packedPolygons->numPolygons;
    w.numLevels = node->packedPolygons->numLevels;
    w.records = node->packedPolygons->levels[0];
  } else if (node->polygons) {
    w.list = CM_WALK_REF_LIST;
  }
  w.children[0] = w.children[1] = -1;
  if (node->planeType != -1) {
    const int above = FillWalkNodes(node->children[0], nodes, next);
    const int below = FillWalkNodes(node->children[1], nodes, next);
    nodes[index].children[0] = above;
    nodes[index].children[1] = below;
  }
  return index;
}

// The grid of walk entries over the root's subtree bounds across x and y, or 0 cells where there
// is none: for a tree whose nodes a 16-bit entry cannot all name, bounds near the 16-bit limits
// or too wide a tree.
void WalkEntryCells(const collisionNode_t* root, int numWalkNodes, int cells[2]) {
  cells[0] = cells[1] = 0;
  const kyBoundsShort& b = root->subtreeBounds;
  if (numWalkNodes > INT16_MAX) return;
  for (int a = 0; a < 2; a++) {
    if (b.b[0][a] > b.b[1][a] || b.b[0][a] < -30000 || b.b[1][a] > 30000) return;
  }
  const int across = (b.b[1][0] - b.b[0][0]) / CM_WALK_CELL_STEP + 1;
  const int along = (b.b[1][1] - b.b[0][1]) / CM_WALK_CELL_STEP + 1;
  // A tree spread wider than this asks its nodes one by one.
  if (across * along > 65536) return;
  cells[0] = across;
  cells[1] = along;
}

// Which side of a node's plane every point of a cell's movements lies on: 0 above, 1 below, -1
// either. A movement lies within lower..upper on the plane's axis; above needs each end at least
// the walk's half-width of 1 past the plane, below more than 1 before it, worked out in floats,
// which round monotonically: a margin of 1 more below covers the rounding of the difference.
int CellSide(const collisionWalkNode_t& node, const float lower[2], const float upper[2]) {
  if (node.planeType != 0 && node.planeType != 1) return -1;
  const int a = node.planeType;
  if (node.planeDist <= lower[a] - 1.0f) return 0;
  if (node.planeDist >= upper[a] + 2.0f) return 1;
  return -1;
}

// Fills the entries of the grid (see collisionWalkEntries_t). A cell's movements have bounds within
// 3 units of the cell, whatever their heights; a node whose packed list's bounds meet those is
// visited, as is every node with references or a side the cell does not decide.
void FillWalkEntries(const collisionWalkNode_t* nodes, collisionWalkEntries_t& grid, int16_t* entries) {
  for (int j = 0; j < grid.cells[1]; j++) {
    for (int i = 0; i < grid.cells[0]; i++) {
      const float lower[2] = {grid.origin[0] + static_cast<float>(i * CM_WALK_CELL_STEP),
                              grid.origin[1] + static_cast<float>(j * CM_WALK_CELL_STEP)};
      const float upper[2] = {lower[0] + 2.0f * CM_WALK_CELL_STEP, lower[1] + 2.0f * CM_WALK_CELL_STEP};
      const int reach[2][2] = {{static_cast<int>(lower[0]) - 3, static_cast<int>(lower[1]) - 3},
                               {static_cast<int>(upper[0]) + 3, static_cast<int>(upper[1]) + 3}};
      int16_t& entry = entries[j * grid.cells[0] + i];
      entry = 0;
      // The root's own list is tested where it has one.
      if (nodes[0].list != CM_WALK_NO_LIST) continue;
      int side = nodes[0].planeType == -1 ? -1 : CellSide(nodes[0], lower, upper);
      if (side < 0) continue;
      int n = nodes[0].children[side];
      while (n >= 0) {
        const collisionWalkNode_t& node = nodes[n];
        if (node.planeType == -1 || node.list == CM_WALK_REF_LIST) break;
        if (node.list == CM_WALK_PACKED_LIST) {
          const kyBoundsShort& b = node.listBounds;
          if (b.b[0][0] <= reach[1][0] && reach[0][0] <= b.b[1][0] && b.b[0][1] <= reach[1][1] &&
              reach[0][1] <= b.b[1][1]) {
            break;
          }
        }
        side = CellSide(node, lower, upper);
        if (side < 0) break;
        n = node.children[side];
      }
      entry = static_cast<int16_t>(n);
    }
  }
}

}  // namespace

void kyCollisionModelManagerLocal::PackPolygonRefs(kyCollisionModelLocal* model) const {
  model->DropPacking();
  if (!model->node) return;
  model->packed = true;
  constexpr int linesBytes = CM_LINED_POLYGON_EDGES * static_cast<int>(sizeof(kyPluecker));
  // Beyond what one block holds, the point sweeps work out the lines as they go.
  model->numLinedPolygons = model->numPolygons <= INT_MAX / linesBytes ? model->numPolygons : 0;
  model->polygonLines = static_cast<kyPluecker*>(Mem_ClearedAllocAligned(
      (model->numLinedPolygons > 1 ? model->numLinedPolygons : 1) * linesBytes, 64));
  model->polygonStarts = static_cast<collisionPolygonStarts_t*>(Mem_ClearedAllocAligned(
      (model->numLinedPolygons > 1 ? model->numLinedPolygons : 1) * static_cast<int>(sizeof(collisionPolygonStarts_t)),
      64));
  // A polygon naming an edge or vertex the model does not hold ends the lined polygons: a line left
  // out would answer for the edge. Edges are checked against the capacity, as a model made from a
  // trace model counts its edges without edge 0 and so holds one at numEdges.
  for (int p = 0; p < model->numLinedPolygons; p++) {
    const collisionPolygon_t& polygon = model->polygons[p];
    if (polygon.numEdges > CM_LINED_POLYGON_EDGES) continue;
    bool held = polygon.edges + polygon.numEdges <= static_cast<uint32_t>(model->numPolygonEdges);
    for (int i = 0; held && i < polygon.numEdges; i++) {
      const int e = model->PolygonEdges(polygon)[i];
      const int edgeNum = e < 0 ? -e : e;
      held = edgeNum < model->maxEdges && model->edges[edgeNum].vertexNum[0] < model->numVertices &&
             model->edges[edgeNum].vertexNum[1] < model->numVertices;
    }
    if (!held) {
      model->numLinedPolygons = p;
      break;
    }
    for (int i = 0; i < polygon.numEdges; i++) {
      const int e = model->PolygonEdges(polygon)[i];
      const int edgeNum = e < 0 ? -e : e;
      const collisionEdge_t& edge = model->edges[edgeNum];
      kyPluecker line = CM_Line(model->vertices[edge.vertexNum[0]], model->vertices[edge.vertexNum[1]]);
      if (e < 0) {
        for (int k = 0; k < 6; k++) line[k] = -line[k];
      }
      model->polygonLines[CM_LINED_POLYGON_EDGES * p + i] = line;
    }
    // Its starts where each edge ends where the next starts.
    bool runs = true;
    for (int i = 0; runs && i < polygon.numEdges; i++) {
      const int e = model->PolygonEdges(polygon)[i];
      const int next = model->PolygonEdges(polygon)[(i + 1) % polygon.numEdges];
      runs = model->EdgeStartVertex(e) < CM_STARTS_INTERNAL && model->EdgeEndVertex(e) == model->EdgeStartVertex(next);
    }
    if (!runs) continue;
    collisionPolygonStarts_t& starts = model->polygonStarts[p];
    for (int i = 0; i < polygon.numEdges; i++) {
      const int e = model->PolygonEdges(polygon)[i];
      const int v = model->EdgeStartVertex(e);
      starts.edgeNum[i] = static_cast<int16_t>(e);
      starts.vertexNum[i] =
          static_cast<uint16_t>(v | (model->edges[e < 0 ? -e : e].internal ? CM_STARTS_INTERNAL : 0));
      starts.start[i] = model->vertices[v];
    }
  }
  int deepest = 0;
  const int numWalkNodes = CountWalkNodes(model->node, 1, deepest);
  const int walkBytes = deepest <= CM_MAX_WALK_DEPTH ? numWalkNodes * static_cast<int>(sizeof(collisionWalkNode_t)) : 0;
  const int bytes = walkBytes + SubtreePackedBytes(model, model->node);
  char* out = static_cast<char*>(Mem_ClearedAllocAligned(bytes, 64));
  model->packedPolygonRefs = out;
  char* lists = out ? out + walkBytes : nullptr;
  PackSubtree(model, model->node, lists);
  if (walkBytes) {
    int next = 0;
    collisionWalkNode_t* nodes = reinterpret_cast<collisionWalkNode_t*>(out);
    FillWalkNodes(model->node, nodes, next);
    model->walkNodes = nodes;
    model->walkRoot = model->node;
    // The grid over the root's subtree bounds, which packing the lists has just worked out.
    int cells[2];
    WalkEntryCells(model->node, numWalkNodes, cells);
    if (cells[0]) {
      const int entryBytes =
          static_cast<int>(sizeof(collisionWalkEntries_t)) + cells[0] * cells[1] * static_cast<int>(sizeof(int16_t));
      collisionWalkEntries_t* grid = static_cast<collisionWalkEntries_t*>(Mem_ClearedAllocAligned(entryBytes, 64));
      if (!grid) return;
      grid->origin[0] = model->node->subtreeBounds.b[0][0];
      grid->origin[1] = model->node->subtreeBounds.b[0][1];
      grid->cells[0] = cells[0];
      grid->cells[1] = cells[1];
      FillWalkEntries(nodes, *grid, reinterpret_cast<int16_t*>(grid + 1));
      model->walkEntries = grid;
    }
  }
}

bool kyCollisionModelManagerLocal::GatherTrmPolygons(kyTraceModel& trm, kyCollisionModelLocal* model,
                                                     const collisionNode_t* node, int primitiveFilter) const {
  GrowCheckCache(mainQuery->checkCache, *model);
  bool fits = true;
  ForEachTreePolygon(model, node, [&](int polygonNum) {
    const collisionPolygon_t& p = model->polygons[polygonNum];
    if (primitiveFilter >= 0 && p.primitiveNum != primitiveFilter) return true;
    // A polygon longer than a trace-model polygon holds fails the gathering as one too many does.
    if (trm.numPolys >= MAX_TRACEMODEL_POLYS || p.numEdges > MAX_TRACEMODEL_POLYEDGES) {
      fits = false;
      return false;
    }
    traceModelPoly_t& out = trm.polys[trm.numPolys];
    out.normal = p.plane.Normal();
    out.dist = p.plane.Dist();
    out.bounds[0] = kyVec3(p.bounds.b[0][0], p.bounds.b[0][1], p.bounds.b[0][2]);
    out.bounds[1] = kyVec3(p.bounds.b[1][0], p.bounds.b[1][1], p.bounds.b[1][2]);
    const int numEdges = p.numEdges < MAX_TRACEMODEL_POLYEDGES ? p.numEdges : MAX_TRACEMODEL_POLYEDGES;
    out.numEdges = numEdges;
    for (int i = 0; i < numEdges; i++) out.edges[i] = model->PolygonEdges(p)[i];
    trm.polyMaterials[trm.numPolys] = CM_MaterialForNumber(p.material);
    trm.numPolys++;
    return true;
  });
  return fits;
}

bool kyCollisionModelManagerLocal::WindingInSolidProcNode(kyFixedWinding& winding, const kyVec3& normal, int nodeNum,
                                                          int depth) const {
  const int numNodes = procNodes.Num();
  for (;;) {
    // A child outside the tree, or a path longer than the tree (a cycle), is no proof of solid.
    if (nodeNum < 0 || nodeNum >= numNodes || depth++ > numNodes) return false;
    const collisionProcNode_t& node = procNodes[nodeNum];
    kyBounds bounds;
    winding.GetBounds(bounds);
    const kyVec3 origin = (bounds[0] + bounds[1]) * 0.5f;
    const float radius = ((bounds[1] - bounds[0]) * 0.5f).Length() + 0.1f;
    const float dist = node.plane.Distance(origin);
    int child;
    if (dist > radius) {
      child = node.children[0];
    } else if (dist < -radius) {
      child = node.children[1];
    } else {
      kyFixedWinding back;
      switch (winding.Split(&back, node.plane, 0.1f)) {
        case WINDING_SIDE_FRONT:
          child = node.children[0];
          break;
        case WINDING_SIDE_BACK:
          child = node.children[1];
          break;
        case WINDING_SIDE_ON:
          child = node.plane.Normal() * normal > 0.0f ? node.children[0] : node.children[1];
          break;
        default:
          // Both parts must lie in solid space.
          if (node.children[0] < 0 || node.children[1] < 0) return false;
          if (node.children[1] > 0 && !WindingInSolidProcNode(back, normal, node.children[1], depth)) return false;
          child = node.children[0];
          break;
      }
    }
    if (child == 0) return true;
    if (child < 0) return false;
    nodeNum = child;
  }
}

bool kyCollisionModelManagerLocal::IsInSolidRenderSpace(const kyWinding& winding, const kyVec3& normal,
                                                        int contents) const {
  if (procNodes.Num() == 0 || !(contents & CONTENTS_SOLID)) return false;
  // A winding of more points than a fixed winding holds is not tested: the face is kept.
  if (winding.GetNumPoints() > MAX_POINTS_ON_WINDING) return false;
  kyFixedWinding copy;
  for (int i = 0; i < winding.GetNumPoints(); i++) copy.AddPoint(winding[i]);
  return WindingInSolidProcNode(copy, normal, 0, 0);
}

void kyCollisionModelManagerLocal::CopyProcNodes(const collisionProcNode_t* nodes, int count) {
  procNodes.Clear();
  for (int i = 0; i < count; i++) procNodes.Append(nodes[i]);
}
