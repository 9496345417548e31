// The clutter quad tree: its build, the per-frame walk that adds one draw surface per visible leaf
// with its instances indexed far to near, and the building of a leaf's cached geometry.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "corelib/geometry/PackedUnit.h"
#include "corelib/math/Angles.h"
#include "corelib/math/Matrix.h"
#include "renderer/Material.h"
#include "renderer/backend/DrawView.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/frontend/Culling.h"
#include "renderer/frontend/RenderMatrix.h"
#include "renderer/model/ModelStuff.h"
#include "renderer/model/StuffCache.h"
#include "renderer/trisurf/TriSurface.h"
#include "renderer/world/RenderWorldLocal.h"

namespace {

// Splits the instances of one surface into nodes of up to four children until the geometry of a
// node fits the leaf limits. AddToModel puts the view into a context and starts the walk, which
// culls child boxes and turns a leaf into a draw surface. A leaf's vertexes live in the cache and
// are written again when the lookup asks for it, while its indexes are rebuilt on each walk. Both
// halves meet in surface->firstVertex, set at build time from the order of the leaf's instance
// list, so that order must not change afterwards.
constexpr int LEAF_INSTANCES = 127;
// At 32 bytes a vertex this holds a leaf of several instances to 4159 vertexes at most, so its
// vertex offsets fit 16 bits.
constexpr int LEAF_BYTES = 133119;

// Vertex bytes plus 16-bit indexes rounded up to a multiple of 16: 100 vertexes and 150 indexes
// give 3200 + 304 = 3504. The sum is made in 64 bits and held at INT32_MAX, so a huge node
// compares as too large instead of wrapping.
int LeafBytes(int64_t numVerts, int64_t numIndexes) {
  const int64_t bytes = numVerts * 32 + ((numIndexes * 2 + 15) & ~int64_t(15));
  return bytes > INT32_MAX ? INT32_MAX : static_cast<int>(bytes);
}

}  // namespace

// Takes ownership of instanceList and reorders or deletes it. The region serves for nothing but
// the node's center, which orders siblings by distance; the culling bounds are gathered afresh
// from the instances and may reach outside the region.
zuStuffQuadTreeNode::zuStuffQuadTreeNode(kyList<int32_t>* instanceList, const kyBounds& region, zuStuffSurface* surface)
    : center(region.GetCenter()), instances(instanceList) {
  bounds.Clear();
  const int n = instances->Num();
  int64_t verts = 0;
  int64_t indexes = 0;
  for (int i = 0; i < n; i++) {
    const int instance = (*instances)[i];
    bounds.AddBounds(surface->InstanceBounds(instance));
    if (const triSurface_t* tri = surface->DrawnSurfaceUnchecked(instance)) {
      verts += tri->numVerts;
      indexes += tri->numIndexes;
    }
  }

  // A single instance is a leaf whatever its size, since it cannot be split further. An empty list
  // also ends here, so the code below can count on at least two instances.
  if (n <= LEAF_INSTANCES && (n == 1 || LeafBytes(verts, indexes) <= LEAF_BYTES)) {
    const stuffInstance_t* data = surface->instances;
    // Sorted by descending x through a copy of the keys; the draw walk reads this order from
    // either end to go far to near along x.
    std::vector<std::pair<float, int32_t>> keyed(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) keyed[i] = {data[(*instances)[i]].origin[0], (*instances)[i]};
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (int i = 0; i < n; i++) (*instances)[i] = keyed[i].second;
    yOrder = new kyList<int32_t>(16);
    yOrder->Resize(n);
    // The second number is a position in the x-sorted list, not an instance number. It has to be
    // taken after that sort, or yOrder would point at the wrong entries.
    for (int i = 0; i < n; i++) keyed[i] = {data[(*instances)[i]].origin[1], i};
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (int i = 0; i < n; i++) yOrder->Append(keyed[i].second);
    int v = 0;
    for (int i = 0; i < n; i++) {
      const int instance = (*instances)[i];
      // The running total is the offset at which the instance's vertexes land when the leaf is
      // filled in list order. Instances with 24, 10 and 8 vertexes get 0, 24 and 34; one without a
      // drawn surface adds nothing.
      surface->firstVertex[instance] = static_cast<int16_t>(v);
      if (const triSurface_t* tri = surface->DrawnSurfaceUnchecked(instance)) v += tri->numVerts;
    }
    numVerts = static_cast<int32_t>(verts);
    numIndexes = static_cast<int32_t>(indexes);
    isLeaf = true;
    return;
  }

  // Each instance goes to the first quadrant of the bounds that holds its origin, held inside the
  // bounds (a model whose bounds leave out its own origin cannot lose it).
  const kyVec3 c = bounds.GetCenter();
  std::vector<uint8_t> quadrant(static_cast<size_t>(n));
  int counts[4] = {};
  for (int i = 0; i < n; i++) {
    const int instance = (*instances)[i];
    const float x = std::min(std::max(surface->instances[instance].origin[0], bounds[0].x), bounds[1].x);
    const float y = std::min(std::max(surface->instances[instance].origin[1], bounds[0].y), bounds[1].y);
    // Bit 0 is the high x side and bit 1 the high y side, with ties going low. For a center of
    // (50, 50) an origin of (50, 80) gives 0 + 2 = 2.
    const int q = (x <= c.x ? 0 : 1) + (y <= c.y ? 0 : 2);
    quadrant[static_cast<size_t>(i)] = static_cast<uint8_t>(q);
    counts[q]++;
  }
  // Each list is sized once: growing by its granularity would copy a large list many times.
  kyList<int32_t>* lists[4] = {};
  for (int q = 0; q < 4; q++) {
    if (counts[q] == 0) continue;
    lists[q] = new kyList<int32_t>(16);
    lists[q]->Resize(counts[q]);
  }
  for (int i = 0; i < n; i++) lists[quadrant[static_cast<size_t>(i)]]->Append((*instances)[i]);
  int filled = 0;
  for (kyList<int32_t>* list : lists) filled += list ? 1 : 0;
  // With at least two instances one list or more is filled. Two or more filled lists are each
  // shorter than the parent's, so just the case of a single filled list needs another way to
  // shrink.
  if (filled == 1) {
    // Instances that cannot be told apart by position split by their place in the list, so every
    // split makes smaller nodes and the build ends.
    for (kyList<int32_t>*& list : lists) {
      delete list;
      list = nullptr;
    }
    lists[0] = new kyList<int32_t>(16);
    lists[1] = new kyList<int32_t>(16);
    // Neither half is empty, as n is at least 2 here: 5 instances split into 2 and 3.
    lists[0]->Resize(n / 2);
    lists[1]->Resize(n - n / 2);
    for (int i = 0; i < n; i++) lists[i < n / 2 ? 0 : 1]->Append((*instances)[i]);
    for (int q = 0; q < 2; q++) children[q] = new zuStuffQuadTreeNode(lists[q], bounds, surface);
  } else {
    for (int q = 0; q < 4; q++) {
      if (!lists[q]) continue;
      // The bits of q pick the box's side in x and y as in the sorting above, while z keeps the
      // full height.
      const kyVec3 lo((q & 1) ? c.x : bounds[0].x, (q & 2) ? c.y : bounds[0].y, bounds[0].z);
      const kyVec3 hi((q & 1) ? bounds[1].x : c.x, (q & 2) ? bounds[1].y : c.y, bounds[1].z);
      children[q] = new zuStuffQuadTreeNode(lists[q], kyBounds(lo, hi), surface);
    }
  }
  for (zuStuffQuadTreeNode* child : children) {
    if (!child) continue;
    // Totals are added up from the children, as the leaf branch that sets them directly was not
    // taken.
    numVerts += child->numVerts;
    numIndexes += child->numIndexes;
  }
  // An inner node's own list is not read again.
  delete instances;
  // Cleared so that the destructor's delete does nothing for an inner node.
  instances = nullptr;
}

// Deleting the root takes down the whole tree, and a leaf that holds a cache entry gives it back
// on the way.
zuStuffQuadTreeNode::~zuStuffQuadTreeNode() {
  delete instances;
  delete yOrder;
  for (zuStuffQuadTreeNode* child : children) delete child;
  if (cacheEntry) R_StuffCacheRelease(&cacheEntry);
}

// The leaf's totals are passed as the size wanted. Filling writes vertexes for as long as
// r_useQuadTree is on; the caller adds the indexes.
triSurface_t* zuStuffQuadTreeNode::GetCachedSurface(stuffDrawContext_t& context) {
  bool fill = false;
  triSurface_t* tri = R_StuffCacheLookup(&cacheEntry, numVerts, numIndexes, fill);
  if (fill) FillStuffLeafSurface(this, context, tri);
  return tri;
}

// Appends one instance's triangles to the leaf surface. An instance that does not fit the index
// capacity is left out whole, so no triangle is cut in half.
void zuStuffQuadTreeNode::AddInstanceIndexes(const stuffDrawContext_t& context, triSurface_t* tri, int position) const {
  const zuStuffSurface* surface = context.surface;
  const int instance = (*instances)[position];
  const triSurface_t* src = surface->DrawnSurface(instance);
  if (tri->indexesCapacity == 0 || !src || tri->numIndexes + src->numIndexes > tri->indexesCapacity) return;
  // The offset is stored signed and read back as unsigned. Index 5 of an instance whose vertexes
  // start at 200 becomes 205.
  const uint16_t base = static_cast<uint16_t>(surface->firstVertex[instance]);
  uint16_t* out = tri->indexes + tri->numIndexes;
  const uint16_t* in = src->indexes;
  const int count = src->numIndexes;
  for (int i = 0; i < count; i++) out[i] = static_cast<uint16_t>(in[i] + base);
  tri->numIndexes += count;
}

// Appends the instance's transformed vertexes at tri->numVerts. Calls must follow the list from
// position 0 up, or the offsets in firstVertex no longer match.
void zuStuffQuadTreeNode::WriteInstanceVertexes(triSurface_t* tri, const stuffDrawContext_t& context, int position,
                                                bool fullNormals) const {
  const zuStuffSurface* surface = context.surface;
  const int instance = (*instances)[position];
  const triSurface_t* src = surface->DrawnSurface(instance);
  if (!src || tri->numVerts + src->numVerts > tri->vertsCapacity) return;
  const stuffInstance_t& data = surface->instances[instance];
  // Maps stored angles of 0 to 255 onto 0 to 360 degrees: 51 becomes 72.
  const float scale = 360.0f / 255.0f;
  const kyMat3 m = kyAngles(data.pitch * scale, data.yaw * scale, data.roll * scale).ToMat3();
  const kyVec3 origin(data.origin[0], data.origin[1], data.origin[2]);
  const int first = tri->numVerts;
  kyDrawVert* out = tri->verts + first;
  for (int v = 0; v < src->numVerts; v++) {
    const kyDrawVert& in = src->verts[v];
    kyDrawVert& o = out[v];
    // The whole vertex is copied first, so what is not overwritten below, such as texture
    // coordinates, comes from the source.
    o = in;
    // The rows of m are the instance's axes in model space, so a source x of 1 moves the point
    // along m[0]. Normals and tangents below take the same sum without the origin.
    o.position = in.position.x * m[0] + in.position.y * m[1] + in.position.z * m[2] + origin;
    if (fullNormals) {
      const kyVec3 n = kyPackedUnit::Unpack(in.packedNormal, in.normalSign);
      kyPackedUnit::Pack(n.x * m[0] + n.y * m[1] + n.z * m[2], o.packedNormal, o.normalSign);
      const kyVec3 t = kyPackedUnit::Unpack(in.packedTangent, in.tangentSign);
      kyPackedUnit::Pack(t.x * m[0] + t.y * m[1] + t.z * m[2], o.packedTangent, o.tangentSign);
      // Reduces the sign to two values: a stored 2 stays 2, while 0 and 1 become 0.
      o.bitangentSign = static_cast<int>(in.bitangentSign) - 1 > 0 ? 2 : 0;
    } else {
      // Programs that move the vertexes themselves take the instance's up axis as its normal; the
      // tangent follows the instance's forward axis so nothing is left undefined.
      kyPackedUnit::Pack(m[2], o.packedNormal, o.normalSign);
      kyPackedUnit::Pack(m[0], o.packedTangent, o.tangentSign);
      o.bitangentSign = 2;
    }
    o.color[0] = data.red;
    o.color[1] = data.green;
    o.color[2] = data.blue;
    // The tint fills red, green and blue, and the source vertex's red channel moves into alpha.
    o.color[3] = in.color[0];
  }
  // With the quad tree off the per-frame walk does not run, so the indexes are written here once,
  // for all instances. They are offset by first, the vertex count before this instance, which is
  // why numVerts is raised last.
  if (!r_useQuadTree.GetBool() && tri->numIndexes + src->numIndexes <= tri->indexesCapacity) {
    for (int i = 0; i < src->numIndexes; i++) {
      tri->indexes[tri->numIndexes + i] = static_cast<uint16_t>(src->indexes[i] + first);
    }
    tri->numIndexes += src->numIndexes;
  }
  tri->numVerts += src->numVerts;
}

void FillStuffLeafSurface(zuStuffQuadTreeNode* node, stuffDrawContext_t& context, triSurface_t* tri) {
  // The cached surface may hold another fill, and WriteInstanceVertexes appends from these counts.
  tri->numIndexes = 0;
  tri->numVerts = 0;
  tri->stuffParameter = context.surface->distanceScale;
  const kyMaterial* material = context.surface->material;
  // A surface without a material gets full normals.
  const bool fullNormals = !(material && material->TestMaterialFlag(MF_CLUSTERTRANSFORM));
  for (int i = 0; i < node->instances->Num(); i++) node->WriteInstanceVertexes(tri, context, i, fullNormals);
  tri->bounds = node->bounds;
}

// Recurses from the root, whose own box is not tested here; culling happens at the parent for its
// children.
void R_AddStuffNodeSurfaces(zuStuffQuadTreeNode* node, stuffDrawContext_t& context) {
  if (r_showStuffCache.GetBool() && context.world) {
    context.world->DebugBounds(kyVec4(1, 0, 1, 0), node->bounds, kyVec3(0, 0, 0), mat3_identity, 0);
  }
  const zuStuffSurface* surface = context.surface;
  if (node->isLeaf) {
    triSurface_t* tri = node->GetCachedSurface(context);
    // Added before its indexes are chosen, so a leaf with no instance in range still yields a
    // surface, with zero indexes.
    context.surfaceList->Append(modelSurface_t{context.surfaceList->Num(), surface->material, tri});
    tri->numIndexes = 0;
    if (tri->indexCache) {
      // The buffer made from the previous indexes would not match the new ones, so it is dropped
      // even though the vertexes stay cached.
      if (vertexCache) vertexCache->Free(tri->indexCache);
      tri->indexCache = nullptr;
    }
    const kyList<int32_t>& list = *node->instances;
    const int n = list.Num();
    if (!r_sortStuff.GetBool()) {
      // Without sorting there is no distance test either: the whole leaf is drawn in list order.
      for (int i = 0; i < n; i++) node->AddInstanceIndexes(context, tri, i);
      return;
    }
    const float E = r_stuffFadeEnd.GetFloat();
    const float L = r_stuffLod.GetFloat();
    // Squared limits. With a fade end of 1000 and a lod distance of 3000, the normal surface
    // covers 0 to 1000 and the lod surface 1000 to 3000.
    const float lo = surface->isLodSurface ? E * E : 0.0f;
    const float hi = surface->isLodSurface ? L * L : E * E;
    const float s = surface->distanceScale;
    const kyVec3& o = context.localViewOrigin;
    const float fx = context.localViewForward.x, fy = context.localViewForward.y;
    // Orders along whichever of x and y the view faces more, an approximation of depth that needs
    // no sort per frame. Both lists run from high to low, so a view towards positive x reads from
    // the start: x of 30, 20, 10 is already far to near.
    const bool byX = std::fabs(fx) > std::fabs(fy);
    const bool forwards = byX ? fx > 0.0f : fy > 0.0f;
    for (int k = 0; k < n; k++) {
      const int step = forwards ? k : n - 1 - k;
      const int position = byX ? step : (*node->yOrder)[step];
      const float* p = surface->instances[list[position]].origin;
      const float dx = p[0] - o.x, dy = p[1] - o.y, dz = p[2] - o.z;
      // The scale acts on the squared distance: with s = 4 an instance 400 away counts as 800, and
      // one 600 away as 1200.
      const float d2 = (dx * dx + dy * dy + dz * dz) * s;
      if (d2 >= lo && d2 <= hi) node->AddInstanceIndexes(context, tri, position);
    }
    return;
  }
  std::pair<float, zuStuffQuadTreeNode*> visible[4];
  int count = 0;
  for (zuStuffQuadTreeNode* child : node->children) {
    if (!child || R_CullLocalBox(child->bounds, context.modelMatrix, 6, context.planes)) continue;
    // Measured to the center of the child's region, in model space like localViewOrigin.
    visible[count++] = {(child->center - context.localViewOrigin).LengthSqr(), child};
  }
  if (r_sortStuff.GetBool()) {
    // At most four keys, farthest first.
    for (int i = 1; i < count; i++) {
      for (int j = i; j > 0 && visible[j].first > visible[j - 1].first; j--) std::swap(visible[j], visible[j - 1]);
    }
  }
  for (int i = 0; i < count; i++) R_AddStuffNodeSurfaces(visible[i].second, context);
}

void zuStuffSurface::AddToModel(kyList<modelSurface_t>& surfaceList, const float modelMatrix[16],
                                const viewDef_t* view) {
  if (!quadTree || !r_useQuadTree.GetBool() || !view) return;
  stuffDrawContext_t context;
  for (int i = 0; i < 16; i++) context.modelMatrix[i] = modelMatrix[i];
  context.surface = this;
  context.surfaceList = &surfaceList;
  context.world = view->renderWorld;
  surfaceList.SetGranularity(16);
  for (int i = 0; i < 5; i++) context.planes[i] = view->frustum[i];
  // Kept before the lod branch replaces plane 4, as both new planes are built from it.
  const kyVec3 n = context.planes[4].Normal();
  // Undoes the scale for real distances: with distanceScale 4 a limit of 1000 lies 500 ahead, in
  // line with the leaf's test on squared distance. distanceScale must be above zero.
  const float k = 1.0f / std::sqrt(distanceScale);
  const kyVec3 f(view->renderView.axis[0][0], view->renderView.axis[0][1], view->renderView.axis[0][2]);
  const kyVec3 o(view->renderView.origin[0], view->renderView.origin[1], view->renderView.origin[2]);
  auto P = [&](float x) { return o + f * (x * k); };
  auto Plane = [](const kyVec3& normal, float d) {
    kyPlane p;
    p.SetNormal(normal);
    p[3] = d;
    return p;
  };
  const float E = r_stuffFadeEnd.GetFloat();
  // Passes through the point at the fade end and faces opposite to plane 4, closing the volume at
  // that distance.
  context.planes[5] = Plane(-n, n * P(E));
  if (isLodSurface) {
    // A lod surface is drawn between the two limits, so the near plane moves out to the fade end
    // and the far one to the lod distance.
    context.planes[4] = Plane(n, -(n * P(E)));
    context.planes[5] = Plane(-n, n * P(r_stuffLod.GetFloat()));
  }
  // Instance origins and node centers are in model space. The planes stay in world space, and the
  // box test gets the model matrix instead.
  R_GlobalPointToLocal(modelMatrix, o, context.localViewOrigin);
  R_GlobalVectorToLocal(modelMatrix, f, context.localViewForward);
  R_AddStuffNodeSurfaces(quadTree, context);
}
