// Building collision models from map primitives: vertexes and edges shared through hashes,
// polygons from windings cut by the solid brushes of the model, brushes from map brushes and
// polygons from patch meshes.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "collision/CollisionModelManagerLocal.h"
#include "collision/CollisionQuery.h"
#include "corelib/host/Common.h"
#include "corelib/memory/Heap.h"
#include "renderer/Material.h"

namespace {

// Sends each brush side or patch cell as a winding through PolygonFromWinding, which has it cut by
// the model's brushes, and on to CreatePolygon, which asks FindOrAddEdge and FindOrAddVertex for
// elements to share. Those two search hashes whose vertex keys depend on hashOrigin, so
// ResetBuildHashes has to set the origin before a model's elements are hashed, and RehashModel
// enters what a model already holds. Cutting finds the brushes through the model's node tree, so a
// brush has to be in the tree before the polygons it should cut are made. The three chop lists are
// scratch memory shared by all these calls.
constexpr int VERTEX_HASH_SIZE = 4096;
constexpr int EDGE_HASH_SIZE = 16384;
constexpr int HASH_GRANULARITY = 1024;
constexpr float VERTEX_EPSILON = 0.1f;
constexpr float SNAP_EPSILON = 0.01f;
constexpr float CHOP_EPSILON = 0.1f;
constexpr int TWO_SIDED_CULL = 2;
// What collision takes of a material's contents: not the opaque bit, nor the bits that only the
// navigation, the area portals, carving and occlusion read.
constexpr int COLLISION_CONTENTS_MASK = static_cast<int>(0x8cfffffdu);

kyBoundsShort ShortBoundsOf(const kyWinding& w) {
  kyBounds b;
  w.GetBounds(b);
  kyBoundsShort out;
  for (int a = 0; a < 3; a++) {
    out.b[0][a] = static_cast<int16_t>(std::floor(b[0][a]));
    out.b[1][a] = static_cast<int16_t>(std::ceil(b[1][a]));
  }
  return out;
}

// Moves a value to the nearest whole number when it is closer than SNAP_EPSILON: 63.995 becomes
// 64, while 63.98 stays as it is.
float Snap(float v) {
  const float r = std::floor(v + 0.5f);
  return std::fabs(v - r) < SNAP_EPSILON ? r : v;
}

// Two zero components give the exact axis; a component of magnitude 1 clears the others.
bool FixDegenerateNormal(kyVec3& n) {
  // The copy is needed to report whether snapping changed anything; FixBrushPlane rounds the
  // distance on that answer.
  const kyVec3 before = n;
  n.SnapAxialNormal();
  return n.x != before.x || n.y != before.y || n.z != before.z;
}

// Counts are in elements, not bytes. The memory past the copied part is zero, and the old block is
// freed, so the caller has to store the result over its old pointer and drop other pointers into
// the block.
template <typename T>
T* Regrow(T* old, int oldCount, int newCount) {
  T* fresh = static_cast<T*>(Mem_ClearedAlloc(newCount * static_cast<int>(sizeof(T))));
  if (old && oldCount > 0) std::memcpy(static_cast<void*>(fresh), old, sizeof(T) * static_cast<size_t>(oldCount));
  Mem_Free(old);
  return fresh;
}

// Two-sided means that PolygonFromWinding makes a second, reversed polygon. A null material counts
// as one-sided.
bool IsTwoSided(const kyMaterial* material) {
  return material && (material->cullType == TWO_SIDED_CULL || material->backSideMaterial != nullptr);
}

}  // namespace

// The mask drops bit 1 and bits 24, 25, 28, 29 and 30. Chopping and brushes work with this masked
// value, whereas CreatePolygon stores the material's contents unmasked.
int CM_CollisionContents(const kyMaterial* material) { return CM_MaterialContents(material) & COLLISION_CONTENTS_MASK; }

// ---- build state ----

void kyCollisionModelManagerLocal::AllocBuildState() {
  // The growth code below reaches through mainQuery to its check cache, so the query has to exist
  // before any element is added.
  if (!mainQuery) Init();
  if (!vertexHash) {
    vertexHash = new kyHashIndex(VERTEX_HASH_SIZE, HASH_GRANULARITY);
    vertexHash->SetGranularity(HASH_GRANULARITY);
  }
  if (!edgeHash) {
    edgeHash = new kyHashIndex(EDGE_HASH_SIZE, HASH_GRANULARITY);
    edgeHash->SetGranularity(HASH_GRANULARITY);
  }
  // List 0 holds the windings being cut, list 1 collects the result for one brush, and list 2
  // holds the pieces of the plane order being tried.
  if (!chopLists) chopLists = new collisionChopList_t[3];
}

// Nulling the pointers lets AllocBuildState start over and makes a second call harmless. The hash
// entries are lost, so adding to the same model afterwards with sharing needs RehashModel.
void kyCollisionModelManagerLocal::FreeBuildState() {
  delete vertexHash;
  vertexHash = nullptr;
  delete edgeHash;
  edgeHash = nullptr;
  delete[] chopLists;
  chopLists = nullptr;
}

void kyCollisionModelManagerLocal::ResetBuildHashes(const kyBounds& bounds) {
  AllocBuildState();
  // The index size is passed back in, so that a hash grown for a large model keeps its room for
  // the next one.
  vertexHash->Clear(VERTEX_HASH_SIZE, vertexHash->GetIndexSize());
  edgeHash->Clear(EDGE_HASH_SIZE, edgeHash->GetIndexSize());
  buildBounds = bounds;
  // Vertex keys are measured from the lower corner of the bounds. Cleared bounds have no usable
  // corner, so the origin falls back to zero. Changing the origin makes earlier keys useless,
  // which is why it goes together with clearing the hashes.
  hashOrigin = bounds.IsCleared() ? kyVec3(0.0f, 0.0f, 0.0f) : bounds[0];
}

// Sets how far texture coordinates may differ for a vertex to be shared: a slopTexCoordMod of 5
// gives 0.005, and no material gives 0.001.
void kyCollisionModelManagerLocal::SetTexCoordEpsilon(const kyMaterial* material) {
  texCoordEpsilon = 0.001f * (material ? material->slopTexCoordMod : 1.0f);
}

// Prefers the 32-bit vertex numbers, because the edge's own fields are cut to 16 bits: vertex
// 70000 would read back as 4464.
int kyCollisionModelManagerLocal::EdgeVertex(const kyCollisionModelLocal* model, int edge, int which) {
  return model->wideEdgeVertices ? model->wideEdgeVertices[edge * 2 + which] : model->edges[edge].vertexNum[which];
}

// The wide array runs parallel to the model's 16-bit edge list and is indexed from the same
// polygon.edges offset. The number is signed, a negative one meaning that the edge is walked from
// its second vertex to its first.
int kyCollisionModelManagerLocal::PolygonEdgeNum(const kyCollisionModelLocal* model, const collisionPolygon_t& polygon,
                                                 int i) {
  return model->widePolygonEdges ? model->widePolygonEdges[polygon.edges + i] : model->PolygonEdges(polygon)[i];
}

// ---- vertexes and edges ----

namespace {

// One key covers a cube of about 4 units measured from the hash origin.
int VertexKey(const kyVec3& v, const kyVec3& origin) {
  const int kx = static_cast<int>(v.x - origin.x + 0.5f);
  const int ky = static_cast<int>(v.y - origin.y + 0.5f);
  const int kz = static_cast<int>(v.z - origin.z + 0.5f);
  // With the origin at zero, (10, 20, 30) gives 5 * 64 + 3 + 8 = 331. The mask is VERTEX_HASH_SIZE
  // - 1, so the two have to change together.
  return ((((ky + 2) >> 2) * 64) + ((kx + 2) >> 2) + ((kz + 2) >> 2)) & 0xfff;
}

}  // namespace

// Adds to the hashes without clearing them, so it belongs after ResetBuildHashes; running it twice
// would enter each number twice. The keys have to be formed just as FindOrAddVertex and
// FindOrAddEdge form them, or later searches miss these elements.
void kyCollisionModelManagerLocal::RehashModel(kyCollisionModelLocal* model) {
  AllocBuildState();
  for (int v = 0; v < model->numVertices; v++) vertexHash->Add(VertexKey(model->vertices[v], hashOrigin), v);
  // Edge 0 is a reserved slot: the sign of an edge number carries its direction, and zero has no
  // sign.
  for (int e = 1; e < model->numEdges; e++) {
    edgeHash->Add((EdgeVertex(model, e, 0) + EdgeVertex(model, e, 1)) & edgeHash->GetHashMask(), e);
  }
}

// Returns true when an existing vertex was reused and false when one was added; vertexNum is set
// either way. Position is snapped first, so key, comparison and stored value agree.
bool kyCollisionModelManagerLocal::FindOrAddVertex(kyCollisionModelLocal* model, const kyVec3& position,
                                                   int& vertexNum, const float* st) {
  AllocBuildState();
  const kyVec3 v(Snap(position.x), Snap(position.y), Snap(position.z));
  const int key = VertexKey(v, hashOrigin);
  const float zeroSt[2] = {0.0f, 0.0f};
  if (!st) st = zeroSt;
  for (int i = vertexHash->First(key); i >= 0; i = vertexHash->Next(i)) {
    const kyVec3& p = model->vertices[i];
    if (std::fabs(p.x - v.x) < VERTEX_EPSILON && std::fabs(p.y - v.y) < VERTEX_EPSILON &&
        std::fabs(p.z - v.z) < VERTEX_EPSILON) {
      if (model->vertexTexCoords) {
        const float* t = &model->vertexTexCoords[i * 2];
        // A vertex at the same place with other texture coordinates is passed over, so one
        // position can hold several vertices. Models without texture coordinates share by position
        // alone.
        if (std::fabs(t[0] - st[0]) >= texCoordEpsilon || std::fabs(t[1] - st[1]) >= texCoordEpsilon) continue;
      }
      vertexNum = i;
      return true;
    }
  }
  if (model->numVertices >= model->maxVertices) {
    // The + 1 lets an empty array grow: capacities run 0, 1, 2, 4, 7.
    const int grown = static_cast<int>(model->maxVertices * 1.5f + 1);
    model->vertices = Regrow(model->vertices, model->numVertices, grown);
    // When the texture coordinates are first made here, nothing is copied, and vertices already in
    // the model get zeros.
    if (model->vertexTexCoords || buildTexCoords) {
      model->vertexTexCoords = Regrow(model->vertexTexCoords, model->vertexTexCoords ? model->numVertices * 2 : 0,
                                      grown * 2);
    }
    model->maxVertices = grown;
    vertexHash->ResizeIndex(grown);
    // Queries index the cache's vertex stamps by vertex number, so the cache has to grow along
    // with the model.
    GrowCheckCache(mainQuery->checkCache, *model);
  }
  vertexNum = model->numVertices++;
  model->vertices[vertexNum] = v;
  if (model->vertexTexCoords) {
    model->vertexTexCoords[vertexNum * 2] = st[0];
    model->vertexTexCoords[vertexNum * 2 + 1] = st[1];
  }
  vertexHash->Add(key, vertexNum);
  return false;
}

// Gives a signed edge number: positive for a new edge, negative for an existing edge walked
// backwards, and 0 when both ends fall on one vertex. Returns false only when an edge was added. A
// startVertex of 0 or more skips the search for the start point.
bool kyCollisionModelManagerLocal::FindOrAddEdge(kyCollisionModelLocal* model, const kyVec3& start, const kyVec3& end,
                                                 int& edgeNum, int startVertex, const float* startSt,
                                                 const float* endSt) {
  AllocBuildState();
  if (!model->wideEdgeVertices) {
    // The wide numbers start from what the model holds already.
    model->wideEdgeVertices =
        static_cast<int32_t*>(Mem_ClearedAlloc((model->maxEdges > 0 ? model->maxEdges : 1) * 2 * 4));
    for (int i = 0; i < model->numEdges; i++) {
      model->wideEdgeVertices[i * 2] = model->edges[i].vertexNum[0];
      model->wideEdgeVertices[i * 2 + 1] = model->edges[i].vertexNum[1];
    }
  }
  // Takes up slot 0 before the first real edge, so that real edges start at 1 and can be negated.
  if (model->numEdges == 0) {
    if (model->maxEdges < 1) {
      model->edges = Regrow(model->edges, 0, 1);
      model->wideEdgeVertices = Regrow(model->wideEdgeVertices, 0, 2);
      model->maxEdges = 1;
    }
    model->numEdges = 1;
  }
  int v1, v2;
  bool found1 = true;
  if (startVertex >= 0) {
    v1 = startVertex;
  } else {
    found1 = FindOrAddVertex(model, start, v1, startSt);
  }
  const bool found2 = FindOrAddVertex(model, end, v2, endSt);
  // The ends merged into one vertex, so there is no edge; vertices added on the way remain in the
  // model.
  if (v1 == v2) {
    edgeNum = 0;
    return true;
  }
  // The sum does not depend on direction, so an edge from 3 to 7 and one from 7 to 3 both get key
  // 10 and meet in the same chain.
  const int key = (v1 + v2) & edgeHash->GetHashMask();
  if (found1 && found2) {
    for (int e = edgeHash->First(key); e >= 0; e = edgeHash->Next(e)) {
      collisionEdge_t& edge = model->edges[e];
      // An edge is shared by at most two polygons, and these have to run along it in opposite
      // directions. If edge 5 goes from 3 to 7, a polygon going from 7 to 3 gets -5 and closes it
      // to others; one going from 3 to 7 gets an edge of its own.
      if (edge.numUsers == 1 && EdgeVertex(model, e, 0) == v2 && EdgeVertex(model, e, 1) == v1) {
        edgeNum = -e;
        edge.numUsers = 2;
        return true;
      }
    }
  }
  if (model->numEdges >= model->maxEdges) {
    const int grown = static_cast<int>(model->maxEdges * 1.5f + 1);
    model->edges = Regrow(model->edges, model->numEdges, grown);
    model->wideEdgeVertices = Regrow(model->wideEdgeVertices, model->numEdges * 2, grown * 2);
    model->maxEdges = grown;
    edgeHash->ResizeIndex(grown);
    GrowCheckCache(mainQuery->checkCache, *model);
  }
  const int n = model->numEdges++;
  collisionEdge_t& edge = model->edges[n];
  edge.internal = 0;
  edge.numUsers = 1;
  edge.vertexNum[0] = static_cast<uint16_t>(v1);
  edge.vertexNum[1] = static_cast<uint16_t>(v2);
  edge.normal = kyVec3(0.0f, 0.0f, 0.0f);
  model->wideEdgeVertices[n * 2] = v1;
  model->wideEdgeVertices[n * 2 + 1] = v2;
  edgeHash->Add(key, n);
  edgeNum = n;
  return false;
}

// ---- polygons ----

void kyCollisionModelManagerLocal::CreatePolygon(kyCollisionModelLocal* model, const kyFixedWinding& w,
                                                 const kyPlane& plane, const kyMaterial* material, int primitiveNum,
                                                 int contentsAdd, int contentsRemove) {
  // Has to come before the edges are made, since FindOrAddVertex compares texture coordinates
  // against this tolerance.
  SetTexCoordEpsilon(material);
  const int n = w.GetNumPoints();
  int polyEdges[MAX_POINTS_ON_WINDING];
  int numPolyEdges = 0;
  int lastEnd = -1;
  for (int i = 0; i < n; i++) {
    const int next = (i + 1) % n;
    const float st0[2] = {w[i].s, w[i].t};
    const float st1[2] = {w[next].s, w[next].t};
    int e;
    FindOrAddEdge(model, w[i].ToVec3(), w[next].ToVec3(), e, lastEnd, st0, st1);
    // A collapsed side is left out. lastEnd keeps its value, so the next side still starts at the
    // vertex where the last kept one ended.
    if (e == 0) continue;
    polyEdges[numPolyEdges++] = e;
    // Takes the end vertex in walking order, which for a reversed edge is its first one. Handing
    // it on keeps consecutive edges joined at the same vertex, where a new search might pick
    // another one nearby.
    lastEnd = e > 0 ? EdgeVertex(model, e, 1) : EdgeVertex(model, -e, 0);
  }
  // Fewer than three sides enclose no area. Vertices and edges made so far stay in the model, here
  // and in the next check.
  if (numPolyEdges < 3) return;
  for (int i = 0; i < numPolyEdges; i++) {
    for (int j = i + 1; j < numPolyEdges; j++) {
      // The same edge twice, in either direction, means that the outline folds back on itself.
      if (std::abs(polyEdges[i]) == std::abs(polyEdges[j])) return;
    }
  }
  if (numPolyEdges > CM_MAX_POLYGON_EDGES) {
    common->Warning("kyCollisionModelManagerLocal::CreatePolygon: polygon has more than %d edges",
                    CM_MAX_POLYGON_EDGES);
    numPolyEdges = CM_MAX_POLYGON_EDGES;
  }
  collisionPolygon_t* polygon = AllocPolygon(model, numPolyEdges);
  // AllocPolygon may have enlarged the model's edge list, so the wide list catches up before it is
  // written at the same offsets.
  if (model->maxWidePolygonEdges < model->maxPolygonEdges) {
    model->widePolygonEdges = Regrow(model->widePolygonEdges, model->maxWidePolygonEdges, model->maxPolygonEdges);
    model->maxWidePolygonEdges = model->maxPolygonEdges;
  }
  for (int i = 0; i < numPolyEdges; i++) {
    model->PolygonEdges(*polygon)[i] = static_cast<int16_t>(polyEdges[i]);
    model->widePolygonEdges[polygon->edges + i] = polyEdges[i];
  }
  polygon->material = CM_MaterialNumber(material);
  polygon->primitiveNum = static_cast<int16_t>(std::abs(primitiveNum));
  // Removal comes last, so a bit that is both added and removed ends up clear.
  polygon->contents = (contentsAdd | CM_MaterialContents(material)) & ~contentsRemove;
  polygon->plane = plane;
  polygon->bounds = ShortBoundsOf(w);
  const int polygonNum = static_cast<int>(polygon - model->polygons);
  InsertPolygonRef(model, model->node, nullptr, polygonNum);
  // Appended past the early returns, so a dropped winding leaves no record. It keeps the two edits
  // apart from the merged contents above.
  model->contentsEdits.AppendDoubling(polygonContentsEdit_t{contentsAdd, contentsRemove});
}

// Drops the winding when it lies in solid render space of the world or is chopped away, and counts
// it as removed. primitiveNum identifies the source for chopping and warnings, while the polygon
// stores buildPrimitiveNum, which therefore has to be set before the call.
void kyCollisionModelManagerLocal::PolygonFromWinding(kyCollisionModelLocal* model, kyFixedWinding& winding,
                                                      const kyPlane& plane, const kyMaterial* material,
                                                      int contentsAdd, int contentsRemove, int primitiveNum) {
  const int contents = (contentsAdd | CM_CollisionContents(material)) & ~contentsRemove;
  if (model->name.CompareNoCase("worldMap") == 0 && IsInSolidRenderSpace(winding, plane.Normal(), contents)) {
    model->numRemovedPolygons++;
    return;
  }
  const kyFixedWinding* kept = ChopWindingByModelBrushes(model, winding, plane, contents, primitiveNum);
  if (!kept) {
    model->numRemovedPolygons++;
    return;
  }
  // Works on a copy, since kept may point into the shared chop list or at the caller's winding,
  // and the two-sided case reverses the points.
  kyFixedWinding w;
  for (int i = 0; i < kept->GetNumPoints(); i++) w.AddPoint((*kept)[i]);
  if (w.IsHuge()) {
    common->Warning("kyCollisionModelManagerLocal::PolygonFromWinding: model %s primitive %d is degenerate",
                    model->name.c_str(), std::abs(primitiveNum));
    return;
  }
  CreatePolygon(model, w, plane, material, buildPrimitiveNum, contentsAdd, contentsRemove);
  if (IsTwoSided(material)) {
    // The back polygon runs the other way round, so it can share those edges of the front polygon
    // that still have a single user.
    w.ReverseSelf();
    CreatePolygon(model, w, -plane, material, buildPrimitiveNum, contentsAdd, contentsRemove);
  }
}

// ---- chopping by the model's brushes ----

const kyFixedWinding* kyCollisionModelManagerLocal::ChopWindingByModelBrushes(kyCollisionModelLocal* model,
                                                                             const kyFixedWinding& winding,
                                                                             const kyPlane& plane, int contents,
                                                                             int primitiveNum) {
  // Returns null when nothing is left, otherwise one winding: a single surviving piece or the
  // whole original. Several pieces are not handed on, so one winding does not multiply into many
  // polygons. The result may point into chopLists[0] and holds until the next chop.
  AllocBuildState();
  collisionChopList_t& list = chopLists[0];
  kyBounds b;
  winding.GetBounds(b);
  const kyVec3 half = (b[1] - b[0]) * 0.5f;
  // Radius of a sphere around the box, used for a quick test against brush planes: a 64 by 64
  // square has half extents 32, 32, 0 and gets about 45.35.
  list.radius = half.Length() + 0.1f;
  list.origin = b[0] + half;
  list.bounds = b;
  list.bounds.ExpandSelf(0.1f);
  list.numWindings = 1;
  list.windings[0].Clear();
  for (int i = 0; i < winding.GetNumPoints(); i++) list.windings[0].AddPoint(winding[i]);
  list.normal = plane.Normal();
  list.contents = contents;
  list.primitiveNum = primitiveNum;
  GrowCheckCache(mainQuery->checkCache, *model);
  // A new count makes the stamps of earlier walks stale, so each brush can be visited again for
  // this winding.
  NextCheckCount(mainQuery->checkCache);
  ChopWindingListInTree(list, model, model->node);
  if (list.numWindings == 0) return nullptr;
  if (list.numWindings == 1) return &list.windings[0];
  if (model->name.Compare("worldMap") != 0) return &winding;
  int survivor = -1, survivors = 0;
  for (int i = 0; i < list.numWindings; i++) {
    // In the world, pieces within solid render space do not count. If one other piece remains, it
    // replaces the original.
    if (!IsInSolidRenderSpace(list.windings[i], list.normal, contents)) {
      survivor = i;
      survivors++;
    }
  }
  if (survivors == 0) return nullptr;
  if (survivors == 1) return &list.windings[survivor];
  return &winding;
}

void kyCollisionModelManagerLocal::ChopWindingListInTree(collisionChopList_t& list, kyCollisionModelLocal* model,
                                                         const collisionNode_t* node) {
  collisionCheckCache_t& cache = mainQuery->checkCache;
  while (node) {
    for (const collisionRef_t* ref = node->brushes; ref; ref = ref->next) {
      // A brush can be referenced from several nodes; the stamp lets it cut once per walk.
      if (cache.brushStamp[ref->index] == cache.checkCount) continue;
      cache.brushStamp[ref->index] = cache.checkCount;
      const collisionBrush_t& brush = model->brushes[ref->index];
      // A brush does not cut windings that carry its own primitive number, and brushes with
      // different contents leave the winding alone.
      if (brush.primitiveNum == list.primitiveNum || brush.contents != list.contents) continue;
      bool overlap = true;
      for (int a = 0; a < 3; a++) {
        if (brush.bounds.b[0][a] > list.bounds[1][a] || brush.bounds.b[1][a] < list.bounds[0][a]) overlap = false;
      }
      if (!overlap) continue;
      ChopWindingWithBrush(list, brush);
      if (list.numWindings == 0) return;
    }
    if (node->planeType == -1) return;
    const int a = node->planeType;
    // Bounds entirely on one side follow that child. When they touch or straddle the plane, child
    // 1 is handled by recursion and child 0 by the loop.
    if (list.bounds[0][a] > node->planeDist) {
      node = node->children[0];
    } else if (list.bounds[1][a] < node->planeDist) {
      node = node->children[1];
    } else {
      ChopWindingListInTree(list, model, node->children[1]);
      if (list.numWindings == 0) return;
      node = node->children[0];
    }
  }
}

// Removes from the list's windings what lies inside the brush. For each winding it tries the
// planes in rotated orders, because the order decides how many pieces result, and keeps the order
// with the fewest. Results are copied back only at the end, so an early return leaves the list
// unchanged.
void kyCollisionModelManagerLocal::ChopWindingWithBrush(collisionChopList_t& list, const collisionBrush_t& brush) {
  constexpr int MAX_BRUSH_PLANES = 64;
  if (brush.numPlanes > MAX_BRUSH_PLANES) return;
  int sides[MAX_BRUSH_PLANES];
  for (int i = 0; i < brush.numPlanes; i++) {
    // Brush planes face outward, so on the flipped plane the front is the inner side. A part of a
    // winding has to be in front of all of them to be inside the brush.
    const kyPlane inner = -brush.planes[i];
    const float s = inner.Distance(list.origin);
    if (s > list.radius) {
      sides[i] = WINDING_SIDE_FRONT;
    } else if (s < -list.radius) {
      sides[i] = WINDING_SIDE_BACK;
    } else {
      // The sphere could not decide, so the tighter box is tried. Planes settled here for the
      // whole list need no splitting later; the rest are split winding by winding.
      const int side = list.bounds.PlaneSide(inner, CHOP_EPSILON);
      sides[i] = side == kyPlane::SIDE_FRONT ? WINDING_SIDE_FRONT
                 : side == kyPlane::SIDE_BACK ? WINDING_SIDE_BACK
                                          : WINDING_SIDE_CROSS;
    }
  }
  collisionChopList_t& out = chopLists[1];
  collisionChopList_t& temp = chopLists[2];
  out.numWindings = 0;
  for (int k = 0; k < list.numWindings; k++) {
    int best = brush.numPlanes + 1;
    bool chopped = false;
    int startPlane = 0;
    do {
      kyFixedWinding w;
      // Starts again from the uncut winding, because Split shortens w with each plane order.
      for (int i = 0; i < list.windings[k].GetNumPoints(); i++) w.AddPoint(list.windings[k][i]);
      temp.numWindings = 0;
      bool outside = false;
      for (int i = 0; i < brush.numPlanes; i++) {
        const int p = (startPlane + i) % brush.numPlanes;
        int side = sides[p];
        kyFixedWinding back;
        if (side == WINDING_SIDE_CROSS) side = w.Split(&back, -brush.planes[p], CHOP_EPSILON);
        if (side == WINDING_SIDE_ON) {
          // The winding lies in a brush face that looks the same way. With a primitive number of 0
          // or more the whole list is left as it was; a negative number, as passed for patches
          // with an index above 0, goes on as if inside this plane.
          if (list.primitiveNum >= 0 && list.normal * brush.planes[p].Normal() > 0.0f) return;
          side = WINDING_SIDE_FRONT;
        }
        // What is left of the winding lies outside this plane, so it does not reach into the
        // brush. The uncut winding is kept instead of the pieces split off so far.
        if (side == WINDING_SIDE_BACK) {
          if (out.numWindings >= CM_MAX_CHOP_WINDINGS) {
            common->Warning("kyCollisionModelManagerLocal::ChopWindingWithBrush: primitive %d more than %d windings",
                            list.primitiveNum, CM_MAX_CHOP_WINDINGS);
            return;
          }
          out.windings[out.numWindings].Clear();
          for (int j = 0; j < list.windings[k].GetNumPoints(); j++) {
            out.windings[out.numWindings].AddPoint(list.windings[k][j]);
          }
          out.numWindings++;
          // Keeps the code after the loop from also counting pieces of an earlier plane order.
          chopped = false;
          outside = true;
          break;
        }
        if (side == WINDING_SIDE_CROSS) {
          if (temp.numWindings >= CM_MAX_CHOP_WINDINGS) {
            common->Warning("kyCollisionModelManagerLocal::ChopWindingWithBrush: primitive %d more than %d windings",
                            list.primitiveNum, CM_MAX_CHOP_WINDINGS);
            return;
          }
          temp.windings[temp.numWindings].Clear();
          // The back part is outside the brush and survives as a piece; w goes on to the next
          // plane with the inner part.
          for (int j = 0; j < back.GetNumPoints(); j++) temp.windings[temp.numWindings].AddPoint(back[j]);
          temp.numWindings++;
          chopped = true;
        }
        // This order already has as many pieces as the best one, so it cannot win.
        if (temp.numWindings >= best) break;
      }
      if (outside) break;
      if (temp.numWindings < best) {
        best = temp.numWindings;
        if (out.numWindings + best > CM_MAX_CHOP_WINDINGS) {
          common->Warning("kyCollisionModelManagerLocal::ChopWindingWithBrush: primitive %d more than %d windings",
                          list.primitiveNum, CM_MAX_CHOP_WINDINGS);
          return;
        }
        for (int j = 0; j < best; j++) {
          // Written past the counted windings without raising the count, so a better order can
          // overwrite them. For a strip from x = 0 to 10 and a brush covering it from x = 4 on,
          // one plane cuts, 0 to 4 is stored and best is 1.
          kyFixedWinding& to = out.windings[out.numWindings + j];
          to.Clear();
          for (int q = 0; q < temp.windings[j].GetNumPoints(); q++) to.AddPoint(temp.windings[j][q]);
        }
        if (best == 1) break;
      }
      startPlane++;
    } while (chopped && startPlane < brush.numPlanes);
    // With no cut and no plane that puts it outside, the winding is wholly inside the brush and is
    // dropped by adding nothing.
    if (chopped) out.numWindings += best;
  }
  list.numWindings = out.numWindings;
  for (int i = 0; i < out.numWindings; i++) {
    list.windings[i].Clear();
    for (int j = 0; j < out.windings[i].GetNumPoints(); j++) list.windings[i].AddPoint(out.windings[i][j]);
  }
}

// ---- map brushes and patches ----

namespace {

void FixBrushPlane(kyPlane& plane) {
  kyVec3 n = plane.Normal();
  if (FixDegenerateNormal(n)) {
    plane.SetNormal(n);
    const float r = std::floor(plane.d + 0.5f);
    // Done only when the normal was snapped, and only within 0.0001: a distance of -64.00005
    // becomes -64, while -64.25 stays.
    if (std::fabs(plane.d - r) < 0.0001f) plane.d = r;
  }
}

}  // namespace

// Cuts a large winding on a side's plane down to the brush face to find the bounds; the brush
// itself is stored as its planes. A brush whose contents come out as zero is not stored.
void kyCollisionModelManagerLocal::BrushFromMapBrush(kyCollisionModelLocal* model,
                                                     const collisionCompileEntity_t& entity, int brushIndex) {
  const collisionBrushRange_t& range = entity.brushes[brushIndex];
  const int numSides = range.endSide - range.firstSide;
  if (numSides <= 0) return;
  kyList<kyPlane> planes(16);
  for (int i = range.firstSide; i < range.endSide; i++) {
    kyPlane p = entity.brushSides[i].plane;
    FixBrushPlane(p);
    planes.Append(p);
  }
  kyBounds bounds;
  bounds.Clear();
  int contents = 0;
  const kyMaterial* material = nullptr;
  // The bounds need no winding for the last side, since the corners of a closed brush also lie on
  // neighbouring sides: five faces of a box already touch all eight corners.
  for (int i = 0; i < numSides - 1; i++) {
    const collisionBrushSide_t& side = entity.brushSides[range.firstSide + i];
    kyFixedWinding w;
    // The negated normal with d describes the same plane: the side x = 64 has normal (1, 0, 0) and
    // d = -64, and -x = -64 is again x = 64.
    w.BaseForPlane(-planes[i].Normal(), planes[i].d, MAX_WORLD_COORD_WINDING);
    for (int j = 0; j < numSides && w.GetNumPoints(); j++) {
      if (j == i) continue;
      w.ClipInPlace(-planes[j], 0.0f);
    }
    for (int j = 0; j < w.GetNumPoints(); j++) bounds.AddPoint(w[j].ToVec3());
    // Runs side by side in order, so a removal also clears bits gathered from earlier sides, and a
    // later side can set them again.
    contents = (contents | CM_CollisionContents(side.material) | side.contentsAdd) & ~side.contentsRemove;
    material = side.material;
  }
  if (contents == 0) return;
  collisionBrush_t* brush = AllocBrush(model, numSides);
  for (int i = 0; i < numSides; i++) brush->planes[i] = planes[i];
  brush->contents = contents;
  brush->material = material;
  brush->primitiveNum = buildPrimitiveNum;
  // Without any corner the bounds are still in their cleared state, which must not be converted to
  // 16-bit numbers.
  if (bounds.IsCleared()) bounds.Zero();
  for (int a = 0; a < 3; a++) {
    brush->bounds.b[0][a] = static_cast<int16_t>(std::floor(bounds[0][a]));
    brush->bounds.b[1][a] = static_cast<int16_t>(std::ceil(bounds[1][a]));
  }
  AddBrushRef(model, model->node, static_cast<int>(brush - model->brushes));
}

void kyCollisionModelManagerLocal::PolygonsFromMapBrush(kyCollisionModelLocal* model,
                                                        const collisionCompileEntity_t& entity, int brushIndex) {
  const collisionBrushRange_t& range = entity.brushes[brushIndex];
  for (int i = range.firstSide; i < range.endSide; i++) {
    const collisionBrushSide_t& side = entity.brushSides[i];
    // Tested on the material alone; contentsAdd does not bring in a side whose material has no
    // collision contents.
    if (CM_CollisionContents(side.material) == 0) continue;
    kyPlane plane = side.plane;
    FixBrushPlane(plane);
    kyFixedWinding w;
    const int n = side.winding.GetNumPoints();
    // Copies the points back to front, which turns the winding's direction round, and stops when
    // the fixed winding is full.
    for (int j = n - 1; j >= 0 && w.GetNumPoints() < MAX_POINTS_ON_WINDING; j--) w.AddPoint(side.winding[j]);
    if (w.GetNumPoints() == 0) continue;
    PolygonFromWinding(model, w, plane, side.material, side.contentsAdd, side.contentsRemove, brushIndex);
  }
}

namespace {

// The plane through three patch points; false when they are collinear.
bool PatchPlane(const kyVec3& p1, const kyVec3& a, const kyVec3& b, kyPlane& plane) {
  kyVec3 n = (a - p1).Cross(b - p1);
  // The cross product's length is twice the triangle's area, so a length near zero means that the
  // points are on a line or coincide.
  if (n.Normalize() < 1.1920929e-07f) return false;
  FixDegenerateNormal(n);
  plane.SetNormal(n);
  // Taken after the normal was snapped, so the plane still passes through p1.
  plane.d = -(n * p1);
  return true;
}

kyVec5 PatchPoint(const kyDrawVert& v) { return kyVec5(v.position.x, v.position.y, v.position.z, v.GetTexCoordS(), v.GetTexCoordT()); }

}  // namespace

// Makes one polygon for a flat cell of the grid and up to two triangles for a bent one. Meshes
// with fewer points than width * height are ignored.
void kyCollisionModelManagerLocal::PolygonsFromMapPatch(kyCollisionModelLocal* model, const collisionPatch_t& patch,
                                                        const kyMaterial* material, int patchIndex, int contentsAdd,
                                                        int contentsRemove) {
  const int width = patch.width;
  const int height = patch.height;
  if (width < 2 || height < 2 || patch.verts.Num() < width * height) return;
  for (int i = 0; i < width - 1; i++) {
    for (int j = 0; j < height - 1; j++) {
      // With a width of 3, cell (1, 0) has a = 1 and b = 4, so its corners in order are the points
      // 1, 2, 5 and 4.
      const int a = j * width + i;
      const int b = a + width;
      const kyDrawVert& v1 = patch.verts[a];
      const kyDrawVert& v2 = patch.verts[a + 1];
      const kyDrawVert& v3 = patch.verts[b + 1];
      const kyDrawVert& v4 = patch.verts[b];
      kyPlane planeA, planeB;
      const bool validA = PatchPlane(v1.position, v2.position, v3.position, planeA);
      kyFixedWinding w;
      // The cell counts as flat when its fourth corner is within 0.1 of the plane through the
      // other three.
      if (validA && std::fabs(planeA.Distance(v4.position)) < 0.1f) {
        w.AddPoint(PatchPoint(v1));
        w.AddPoint(PatchPoint(v2));
        w.AddPoint(PatchPoint(v3));
        w.AddPoint(PatchPoint(v4));
        PolygonFromWinding(model, w, planeA, material, contentsAdd, contentsRemove, -patchIndex);
        continue;
      }
      if (validA) {
        w.AddPoint(PatchPoint(v1));
        w.AddPoint(PatchPoint(v2));
        w.AddPoint(PatchPoint(v3));
        PolygonFromWinding(model, w, planeA, material, contentsAdd, contentsRemove, -patchIndex);
      }
      // The second triangle runs from v1 to v3 where the first closes from v3 to v1, so the two
      // can share the diagonal. It is tried even when the first three corners gave no plane.
      if (PatchPlane(v1.position, v3.position, v4.position, planeB)) {
        w.Clear();
        w.AddPoint(PatchPoint(v1));
        w.AddPoint(PatchPoint(v3));
        w.AddPoint(PatchPoint(v4));
        PolygonFromWinding(model, w, planeB, material, contentsAdd, contentsRemove, -patchIndex);
      }
    }
  }
}
