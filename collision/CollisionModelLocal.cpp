// The collision model's own operations: reset and release of its storage, memory accounting, the
// read-only views of the game interface and polygon drawing.
#include "collision/CollisionModelLocal.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

#include "corelib/geometry/Winding.h"
#include "corelib/host/Common.h"
#include "corelib/host/GLTable.h"
#include "corelib/memory/Heap.h"
#include "renderer/Material.h"

namespace {

// The value OpenGL defines for GL_POLYGON: one convex polygon from the vertices between glBegin
// and glEnd.
constexpr GLenum GL_POLYGON_PRIMITIVE = 9;

// The link is read before the block is released, because it lies in the block's own header. The
// chain is taken by reference and ends up null, so no pointer to freed blocks is left in the
// model.
void FreeBlocks(collisionBlock_t*& chain) {
  while (chain) {
    collisionBlock_t* next = chain->next;
    Mem_Free(chain);
    chain = next;
  }
}

int BlockBytes(const collisionBlock_t* chain) {
  int bytes = 0;
  for (; chain; chain = chain->next) bytes += chain->size;
  return bytes;
}

// Pages of material pointers that never move once made, so queries read them without a lock while
// a builder numbers new materials.
constexpr int MATERIAL_PAGE_SIZE = 256;
// 256 pages of 256 entries give numbers 0 to 65535; with 0 reserved, 65535 materials fit.
constexpr int MATERIAL_PAGES = 256;

// The lock guards numbers, count and the filling of pages; readers touch only pages. The
// destructor deletes the page arrays but not the materials, which the table does not own.
struct collisionMaterialTable_t {
  std::mutex lock;
  std::unordered_map<const kyMaterial*, uint32_t> numbers;
  uint32_t count = 1;  // number 0 is no material
  std::atomic<const kyMaterial**> pages[MATERIAL_PAGES] = {};
  ~collisionMaterialTable_t() {
    for (auto& page : pages) delete[] page.load();
  }
};

collisionMaterialTable_t& MaterialTable() {
  static collisionMaterialTable_t table;
  return table;
}

// Every node of the subtree unpacked; the caller frees the block their packed lists lie in.
void UnpackNodes(collisionNode_t* node) {
  // The loop runs down the first child and recurses only into the second, so stack depth grows
  // with second-child steps alone. A leaf ends it before its child links are read.
  for (; node; node = node->planeType == -1 ? nullptr : node->children[0]) {
    node->packed = false;
    node->packedPolygons = nullptr;
    if (node->planeType != -1) UnpackNodes(node->children[1]);
  }
}

}  // namespace

// A material keeps the number it first gets, so equal materials compare as equal numbers. The
// 300th distinct material gets number 300 and lands in page 1, entry 44.
uint32_t CM_MaterialNumber(const kyMaterial* material) {
  if (!material) return 0;
  collisionMaterialTable_t& table = MaterialTable();
  std::lock_guard<std::mutex> hold(table.lock);
  const auto found = table.numbers.find(material);
  if (found != table.numbers.end()) return found->second;
  const uint32_t number = table.count;
  // A full table warns and hands out 0, so the polygon then reads back as having no material.
  if (number >= static_cast<uint32_t>(MATERIAL_PAGE_SIZE * MATERIAL_PAGES)) {
    common->Warning("CM_MaterialNumber: more than %d collision materials", MATERIAL_PAGE_SIZE * MATERIAL_PAGES - 1);
    return 0;
  }
  std::atomic<const kyMaterial**>& slot = table.pages[number / MATERIAL_PAGE_SIZE];
  // A relaxed load is enough here, as pages are stored only under the lock already held.
  const kyMaterial** page = slot.load(std::memory_order_relaxed);
  if (!page) {
    page = new const kyMaterial*[MATERIAL_PAGE_SIZE]();
    // The page is zero-filled before the release store, which pairs with the acquire load in
    // CM_MaterialForNumber: a reader that sees the page sees null in its unused entries.
    slot.store(page, std::memory_order_release);
  }
  // This is a plain write made after the page may already be visible, so a number handed to
  // another thread must travel through something that orders it after this call.
  page[number % MATERIAL_PAGE_SIZE] = material;
  table.numbers.emplace(material, number);
  table.count++;
  return number;
}

// Null comes back for 0, for a number past the table, for a page not yet made and for an entry not
// yet filled.
const kyMaterial* CM_MaterialForNumber(uint32_t number) {
  if (number == 0 || number >= static_cast<uint32_t>(MATERIAL_PAGE_SIZE * MATERIAL_PAGES)) return nullptr;
  const kyMaterial** page = MaterialTable().pages[number / MATERIAL_PAGE_SIZE].load(std::memory_order_acquire);
  return page ? page[number % MATERIAL_PAGE_SIZE] : nullptr;
}

int CM_MaterialContents(const kyMaterial* material) { return material ? material->contentFlags : CONTENTS_SOLID; }

// With no flags, a polygon without a material never meets a mask, so the bounds and drawing
// queries select it only when wanted is false.
int CM_MaterialSurfaceFlags(const kyMaterial* material) { return material ? material->surfaceFlags : 0; }

// Only the 16-bit stamps count, not the 32-bit side and computed arrays. Capacities of 100, 200,
// 50 and 10 give 360 stamps, or 720 bytes.
int CM_CheckCacheStampBytes(const collisionCheckCache_t& cache) {
  return (cache.vertexCapacity + cache.edgeCapacity + cache.polygonCapacity + cache.brushCapacity) *
         static_cast<int>(sizeof(uint16_t));
}

// contentsEdits is set up here because Reset leaves it alone. Reset must run before anything else,
// since Clear would otherwise free uninitialised pointers.
kyCollisionModelLocal::kyCollisionModelLocal() : contentsEdits(16) { Reset(); }

kyCollisionModelLocal::~kyCollisionModelLocal() { Clear(); }

// Call this only when the storage is already freed or has passed to another model; on a model that
// still owns arrays it would lose them. A new field needs a line here and in TakeContents.
void kyCollisionModelLocal::Reset() {
  refCount = 0;
  bounds.Clear();
  contents = 0;
  isTraceModel = false;
  isConvex = false;
  maxVertices = numVertices = 0;
  vertices = nullptr;
  maxEdges = numEdges = 0;
  edges = nullptr;
  maxPolygonEdges = numPolygonEdges = 0;
  polygonEdges = nullptr;
  maxPolygons = numPolygons = 0;
  polygons = nullptr;
  maxBrushPlanes = numBrushPlanes = 0;
  brushPlanes = nullptr;
  maxBrushes = numBrushes = 0;
  brushes = nullptr;
  numNodes = 0;
  node = nullptr;
  nodeBlocks = polygonRefBlocks = brushRefBlocks = nullptr;
  packed = false;
  packedPolygonRefs = nullptr;
  walkNodes = nullptr;
  walkRoot = nullptr;
  walkEntries = nullptr;
  numLinedPolygons = 0;
  polygonLines = nullptr;
  polygonStarts = nullptr;
  vertexTexCoords = nullptr;
  wideEdgeVertices = nullptr;
  widePolygonEdges = nullptr;
  maxWidePolygonEdges = 0;
  primitiveCount = 0;
  numBrushRefs = numPolygonRefs = 0;
  numInternalEdges = 0;
  numSharpEdges = 0;
  numRemovedPolygons = 0;
  numMergedPolygons = 0;
  usedMemory = 0;
  userFlag = false;
}

// walkNodes has no free of its own because it points into packedPolygonRefs, and each brush's
// planes go with brushPlanes. Which of the two free calls an array gets must match how it was
// allocated.
void kyCollisionModelLocal::Clear() {
  FreeBlocks(polygonRefBlocks);
  FreeBlocks(brushRefBlocks);
  FreeBlocks(nodeBlocks);
  Mem_FreeAligned(packedPolygonRefs);
  Mem_FreeAligned(walkEntries);
  Mem_FreeAligned(polygonLines);
  Mem_FreeAligned(polygonStarts);
  Mem_FreeAligned(polygonEdges);
  Mem_FreeAligned(polygons);
  Mem_FreeAligned(brushPlanes);
  Mem_FreeAligned(brushes);
  Mem_Free(edges);
  Mem_Free(vertices);
  Mem_Free(vertexTexCoords);
  Mem_Free(wideEdgeVertices);
  Mem_Free(widePolygonEdges);
  Reset();
}

void kyCollisionModelLocal::DropPacking() {
  // The test uses the model's flag, not the root node's: CM_DropPacking clears only node flags, so
  // the packed storage is still found and freed here afterwards.
  if (!packed) return;
  UnpackNodes(node);
  Mem_FreeAligned(packedPolygonRefs);
  packedPolygonRefs = nullptr;
  // These two are only cleared: the walk nodes lay in the block just freed, and the root belongs
  // to nodeBlocks.
  walkNodes = nullptr;
  walkRoot = nullptr;
  Mem_FreeAligned(walkEntries);
  walkEntries = nullptr;
  Mem_FreeAligned(polygonLines);
  polygonLines = nullptr;
  Mem_FreeAligned(polygonStarts);
  polygonStarts = nullptr;
  numLinedPolygons = 0;
  packed = false;
}

// The other model must not be this one, since the first step frees this model's storage. Arrays
// change owner by pointer, without copying elements.
void kyCollisionModelLocal::TakeContents(kyCollisionModelLocal& other) {
  Clear();
  name = other.name;
  contentsEdits = other.contentsEdits;
  // Reset does not touch this list, so it is emptied by hand; the other model does keep its name.
  other.contentsEdits.Clear();
  refCount = other.refCount;
  bounds = other.bounds;
  contents = other.contents;
  isTraceModel = other.isTraceModel;
  isConvex = other.isConvex;
  maxVertices = other.maxVertices;
  numVertices = other.numVertices;
  vertices = other.vertices;
  maxEdges = other.maxEdges;
  numEdges = other.numEdges;
  edges = other.edges;
  maxPolygonEdges = other.maxPolygonEdges;
  numPolygonEdges = other.numPolygonEdges;
  polygonEdges = other.polygonEdges;
  maxPolygons = other.maxPolygons;
  numPolygons = other.numPolygons;
  polygons = other.polygons;
  maxBrushPlanes = other.maxBrushPlanes;
  numBrushPlanes = other.numBrushPlanes;
  brushPlanes = other.brushPlanes;
  maxBrushes = other.maxBrushes;
  numBrushes = other.numBrushes;
  brushes = other.brushes;
  numNodes = other.numNodes;
  // The nodes stay where they are in their blocks, so parent and child links, and walkRoot's match
  // with the root, survive the move.
  node = other.node;
  nodeBlocks = other.nodeBlocks;
  polygonRefBlocks = other.polygonRefBlocks;
  packed = other.packed;
  packedPolygonRefs = other.packedPolygonRefs;
  walkNodes = other.walkNodes;
  walkRoot = other.walkRoot;
  walkEntries = other.walkEntries;
  numLinedPolygons = other.numLinedPolygons;
  polygonLines = other.polygonLines;
  polygonStarts = other.polygonStarts;
  brushRefBlocks = other.brushRefBlocks;
  vertexTexCoords = other.vertexTexCoords;
  wideEdgeVertices = other.wideEdgeVertices;
  widePolygonEdges = other.widePolygonEdges;
  maxWidePolygonEdges = other.maxWidePolygonEdges;
  primitiveCount = other.primitiveCount;
  numBrushRefs = other.numBrushRefs;
  numPolygonRefs = other.numPolygonRefs;
  numInternalEdges = other.numInternalEdges;
  numSharpEdges = other.numSharpEdges;
  numRemovedPolygons = other.numRemovedPolygons;
  numMergedPolygons = other.numMergedPolygons;
  usedMemory = other.usedMemory;
  userFlag = other.userFlag;
  // This has to be Reset and not Clear, which would free the arrays this model has just taken
  // over.
  other.Reset();
}

// Arrays count by capacity, not by use: room for 1000 polygon edges, 500 edges and 300 polygons
// adds 2000 + 10000 + 19200 bytes. The packing and the build-time arrays are not in the sum, and
// the figure stays as it is until the next call.
void kyCollisionModelLocal::ComputeUsedMemory() {
  usedMemory = static_cast<int32_t>(sizeof(kyCollisionModelLocal)) +
               maxPolygonEdges * static_cast<int32_t>(sizeof(int16_t)) +
               maxEdges * static_cast<int32_t>(sizeof(collisionEdge_t)) +
               maxPolygons * static_cast<int32_t>(sizeof(collisionPolygon_t)) +
               maxVertices * static_cast<int32_t>(sizeof(kyVec3)) +
               maxBrushPlanes * static_cast<int32_t>(sizeof(kyPlane)) +
               maxBrushes * static_cast<int32_t>(sizeof(collisionBrush_t)) + BlockBytes(nodeBlocks) +
               BlockBytes(polygonRefBlocks) + BlockBytes(brushRefBlocks);
}

// Only counts are added, never storage or capacities. A model used as a total therefore has counts
// its arrays do not back, and must not be queried for vertices, edges or polygons.
void kyCollisionModelLocal::AddStats(const kyCollisionModelLocal& other) {
  numVertices += other.numVertices;
  numEdges += other.numEdges;
  numPolygons += other.numPolygons;
  numPolygonEdges += other.numPolygonEdges;
  numBrushes += other.numBrushes;
  numBrushPlanes += other.numBrushPlanes;
  numNodes += other.numNodes;
  numPolygonRefs += other.numPolygonRefs;
  numBrushRefs += other.numBrushRefs;
  numInternalEdges += other.numInternalEdges;
  numSharpEdges += other.numSharpEdges;
  numRemovedPolygons += other.numRemovedPolygons;
  numMergedPolygons += other.numMergedPolygons;
  usedMemory += other.usedMemory;
}

const kyVec3& kyCollisionModelLocal::GetModelVertex(int vertexNum) const {
  if (vertexNum < 0 || vertexNum >= numVertices) {
    common->Error("kyCollisionModelLocal::GetModelVertex: invalid vertex number");
  }
  return vertices[vertexNum];
}

void kyCollisionModelLocal::GetModelEdge(int edgeNum, kyVec3& start, kyVec3& end) const {
  // The magnitude is taken in unsigned arithmetic so the most negative number cannot overflow.
  const unsigned magnitude = edgeNum < 0 ? 0u - static_cast<unsigned>(edgeNum) : static_cast<unsigned>(edgeNum);
  // A trace model's edges occupy 1 to numEdges; every other model counts the reserved edge 0.
  const int limit = isTraceModel && numEdges > 0 ? numEdges + 1 : numEdges;
  // A trace model with 12 edges has limit 13 and accepts magnitudes up to 12. The test for a limit
  // of zero or less comes first because a negative limit cast to unsigned would let nearly any
  // number pass.
  if (limit <= 0 || magnitude >= static_cast<unsigned>(limit)) {
    common->Error("kyCollisionModelLocal::GetModelEdge: invalid edge number");
  }
  const collisionEdge_t& edge = edges[magnitude];
  // The ends come in stored order, so -5 gives the same start and end as 5.
  start = vertices[edge.vertexNum[0]];
  end = vertices[edge.vertexNum[1]];
}

// Each edge adds only its start vertex, since its end is the next edge's start. If edge 5 runs
// from vertex 7 to 9, the entry -5 adds vertex 9.
void kyCollisionModelLocal::GetPolygonWinding(int polygonNum, kyFixedWinding& winding) const {
  const collisionPolygon_t& polygon = polygons[polygonNum];
  winding.Clear();
  for (int i = 0; i < polygon.numEdges; i++) {
    winding.AddPoint(vertices[EdgeStartVertex(PolygonEdges(polygon)[i])]);
  }
}

// A polygon is visited once per reference, so one listed in several nodes comes up several times.
// The walk uses the linked lists, not the packed ones, and works whether or not the model is
// packed.
template <typename Visit>
void kyCollisionModelLocal::ForEachPolygonRef(const collisionNode_t* from, const Visit& visit) const {
  // Each node's own list first, then the first child, then the second; iterative down the second.
  while (from) {
    for (const collisionRef_t* ref = from->polygons; ref; ref = ref->next) visit(polygons[ref->index]);
    if (from->planeType == -1) break;
    ForEachPolygonRef(from->children[0], visit);
    from = from->children[1];
  }
}

// Repeated visits do not change the result. It is built from the polygons' outward-rounded integer
// boxes, so it can be larger than the vertices need: a polygon reaching x = 10.3 counts as 11.
void kyCollisionModelLocal::GetPolygonBounds(kyBounds& out, int surfaceFlagMask, bool wanted) const {
  out.Clear();
  ForEachPolygonRef(node, [&](const collisionPolygon_t& polygon) {
    // Flags 5 with mask 4 meet the mask and pass when wanted is true. A mask of 0 is met by
    // nothing, so it selects every polygon when wanted is false and none when true.
    if (((CM_MaterialSurfaceFlags(CM_MaterialForNumber(polygon.material)) & surfaceFlagMask) != 0) != wanted) return;
    out.AddPoint(kyVec3(polygon.bounds.b[0][0], polygon.bounds.b[0][1], polygon.bounds.b[0][2]));
    out.AddPoint(kyVec3(polygon.bounds.b[1][0], polygon.bounds.b[1][1], polygon.bounds.b[1][2]));
  });
}

// A polygon referenced from several nodes is drawn once for each reference.
void kyCollisionModelLocal::DrawPolygons(int surfaceFlagMask, bool wanted) const {
  const glTable_t& gl = glActiveTable;
  ForEachPolygonRef(node, [&](const collisionPolygon_t& polygon) {
    if (((CM_MaterialSurfaceFlags(CM_MaterialForNumber(polygon.material)) & surfaceFlagMask) != 0) != wanted) return;
    gl.glBegin(GL_POLYGON_PRIMITIVE);
    gl.glNormal3fv(polygon.plane.Normal().ToFloatPtr());
    // Vertices go out against the winding order, which flips the side GL takes as the front: start
    // vertices a, b, c, d are sent as d, c, b, a.
    for (int i = polygon.numEdges - 1; i >= 0; i--) {
      gl.glVertex3fv(vertices[EdgeStartVertex(PolygonEdges(polygon)[i])].ToFloatPtr());
    }
    gl.glEnd();
  });
}

// Height above the polygon's plane does not matter, because each dir is perpendicular to the
// normal. A polygon without edges contains every point.
bool kyCollisionModelLocal::PointInsidePolygon(const collisionPolygon_t& polygon, const kyVec3& point) const {
  for (int i = 0; i < polygon.numEdges; i++) {
    const int edgeNum = PolygonEdges(polygon)[i];
    const collisionEdge_t& edge = edges[edgeNum < 0 ? -edgeNum : edgeNum];
    // The comparison serves as the index: a negative edge number picks vertexNum[1] as the start
    // and vertexNum[0] as the end.
    const kyVec3& v1 = vertices[edge.vertexNum[edgeNum < 0]];
    const kyVec3& v2 = vertices[edge.vertexNum[edgeNum >= 0]];
    const kyVec3 dir = (v2 - v1).Cross(polygon.plane.Normal());
    // For normal (0,0,1) and an edge from the origin to (10,0,0), dir is (0,-10,0): point (5,-1,0)
    // gives 10 and is outside, (5,1,0) gives -10 and passes. dir is as long as the edge, so the
    // tolerance in distance shrinks with length: 0.01 units for this edge.
    if ((point - v1) * dir > 0.1f) return false;
  }
  return true;
}
