// The records of a collision model and the one model class: vertices, edges, polygons and convex
// brushes in arrays, an axial node tree over them, and the per-thread check-count cache that lets
// several threads walk one model at once.
#pragma once

#include <cstdint>

#include "collision/CollisionModel.h"
#include "corelib/containers/List.h"
#include "corelib/math/Pluecker.h"
#include "corelib/math/Vector.h"
#include "corelib/text/Str.h"

// Surface-type lookups need nothing of the declaration but its type.
class zuDeclSurfaceType;
struct contactInfo_t;

struct collisionEdge_t {
  uint16_t internal;      // nonzero: the contact and sweep queries skip the edge
  uint16_t numUsers;      // polygons using it: 1 or 2; 0 in a model made from a trace model
  uint16_t vertexNum[2];  // first and second vertex
  kyVec3 normal;          // zero until the finishing passes compute it
};
static_assert(sizeof(collisionEdge_t) == 20, "an edge is 20 bytes");

// One cache line: the edge list and the material are 32-bit numbers, not pointers.
struct collisionPolygon_t {
  kyBoundsShort bounds;  // mins rounded down, maxs rounded up
  uint32_t material;     // number in the collision material table (CM_MaterialForNumber)
  kyPlane plane;
  uint32_t edges;  // offset into the model's polygon edge pool: signed edge numbers in winding order
  int32_t contents;
  uint16_t numEdges;
  int16_t primitiveNum;  // the map primitive or converted surface the polygon came from
  float texMatrix[4];    // point -> surface-type map coordinates (see GetContactSurfaceType)
  uint16_t texOffset[2]; // s and t offsets in units of 1/65536
};
static_assert(sizeof(collisionPolygon_t) == 64, "a polygon fills one 64-byte cache line");

struct collisionBrush_t {
  kyBoundsShort bounds;
  int32_t contents;  // all bits set for the brush of a trace model
  const kyMaterial* material;  // may be null
  int32_t primitiveNum;
  int32_t numPlanes;
  kyPlane* planes;  // slice of the model's brush plane pool
};

struct collisionRef_t {
  int32_t index;  // polygon or brush number
  collisionRef_t* next;
};

// Up to eight integer boxes side by side, axis by axis. In the lowest level of a node's packed
// polygons a lane holds one polygon's bounds, its place in the node's list and its number (see
// CM_PackedPlace); a lane of a level above bounds the eight records of the level below that it
// stands for.
struct alignas(16) collisionPackedRefs_t {
  int16_t mins[3][8];
  int16_t maxs[3][8];
  uint32_t place[8];
};
static_assert(sizeof(collisionPackedRefs_t) == 128, "eight packed boxes fill two cache lines");

// Longer lists are not packed, nor are the lists of a model with more polygons than a packed
// lane can name.
constexpr int CM_MAX_PACKED_POLYGONS = 16384;
constexpr int CM_PACKED_PLACE_BITS = 14;
static_assert(1 << CM_PACKED_PLACE_BITS == CM_MAX_PACKED_POLYGONS, "a packed lane's place takes its low bits");
constexpr int CM_MAX_PACKED_POLYGON_NUMBER = (1 << (32 - CM_PACKED_PLACE_BITS)) - 1;
constexpr int CM_MAX_PACKED_LEVELS = 5;  // 8^5 boxes cover the longest packed list

// A lowest-level lane's place in the node's list and its polygon number: the polygon is found
// from the lane that passed without a lookup of its own.
inline uint32_t CM_PackedLane(int place, int polygonNum) {
  return static_cast<uint32_t>(place) | (static_cast<uint32_t>(polygonNum) << CM_PACKED_PLACE_BITS);
}
inline int CM_PackedPlace(uint32_t lane) { return static_cast<int>(lane & (CM_MAX_PACKED_POLYGONS - 1)); }
inline int CM_PackedPolygon(uint32_t lane) { return static_cast<int>(lane >> CM_PACKED_PLACE_BITS); }

// A node's own polygon list packed for the queries, so that they reject what a movement (or a
// static query's bounds) cannot reach eight boxes at a time instead of following the list and
// reading every polygon: a
// small tree of packed boxes over the list's polygons in which near polygons share records.
// Record r of a level stands for records 8r to 8r + 7 of the level below.
struct collisionPackedPolygons_t {
  int32_t numPolygons;
  int32_t numLevels;  // the top level is one record
  kyBoundsShort bounds;  // of the list's polygons
  const collisionPackedRefs_t* levels[CM_MAX_PACKED_LEVELS];  // [0] holds the polygons
};

// The records of each level over n packed polygons, lowest first; returns the number of levels.
inline int CM_PackedLevels(int n, int counts[CM_MAX_PACKED_LEVELS]) {
  int levels = 0;
  do {
    n = (n + 7) / 8;
    counts[levels++] = n;
  } while (n > 1);
  return levels;
}

struct collisionNode_t {
  int32_t planeType;  // 0, 1, 2: split perpendicular to x, y, z; -1: leaf
  float planeDist;
  collisionRef_t* polygons;
  collisionRef_t* brushes;
  collisionNode_t* parent;      // null at the root; links free nodes inside a block
  collisionNode_t* children[2]; // [0] holds what lies above planeDist, [1] what lies below
  // Set by PackPolygonRefs and dropped by CM_DropPacking: whether the node is packed, the bounds
  // of every polygon at or below it (empty, minimums above maximums, for none), and its own list
  // packed when it is neither empty nor too long.
  bool packed;
  kyBoundsShort subtreeBounds;
  const collisionPackedPolygons_t* packedPolygons;  // &packedList, or null
  // Kept in the node, whose lines the walk has just read, so that a scan reaches the records
  // without first waiting for a header of their own.
  collisionPackedPolygons_t packedList;
};

// The node tree as the translations walk it, made when the tree is packed: one line a node, in
// depth-first order, holding what the walk reads of a node and of its packed list, so that a
// walk reads these lines, which stay cached across queries, and none of the nodes themselves.
enum collisionWalkList_t : uint8_t {
  CM_WALK_NO_LIST = 0,      // no polygon references
  CM_WALK_PACKED_LIST = 1,  // the packed list below
  CM_WALK_REF_LIST = 2      // references that were not packed, walked from the node
};
struct alignas(64) collisionWalkNode_t {
  int8_t planeType;  // as the node's; -1: leaf
  uint8_t list;      // collisionWalkList_t
  int16_t unused;
  float planeDist;
  int32_t children[2];  // indexes into the walk nodes, -1 for none
  kyBoundsShort subtreeBounds;
  kyBoundsShort listBounds;  // the packed list's
  int32_t numPolygons;       // in the packed list
  int32_t numLevels;
  const collisionPackedRefs_t* records;  // the packed list's levels, lowest first, one after another
  const collisionNode_t* node;
};
static_assert(sizeof(collisionWalkNode_t) == 64, "a walk node fills one cache line");
// Where a point's walk goes on from when its movement lies within one cell of a grid over the
// root's bounds across x and y: the deepest node that every such movement reaches by passing the
// root and the nodes below on one side, none of them holding anything its bounds could meet, so
// the walk need not read them one after another. A cell is two steps wide and one starts every
// step, so a movement up to a step long across x and y always lies within one. 0 for a cell whose
// movements the root may divide, and for every cell of a root with a list of its own.
constexpr int CM_WALK_CELL_STEP = 64;
struct collisionWalkEntries_t {
  float origin[2];   // the first cell's lower corner
  int32_t cells[2];  // across x and y; the entries follow the record, x fastest
  const int16_t* Entries() const { return reinterpret_cast<const int16_t*>(this + 1); }
};
static_assert(sizeof(collisionWalkEntries_t) == 16, "the entries follow a 16-byte header");
// Polygons with more edges have no lines of their own (see polygonLines).
constexpr int CM_LINED_POLYGON_EDGES = 4;
// Where a lined polygon's edges start, for the trace-model sweeps, in one line found from the
// polygon's number: its signed edge numbers as it runs them, and the number and position of the
// vertex each starts from, with the edge's internal flag above the number. Only for a polygon
// whose edges run one into the next from vertices numbered below CM_STARTS_INTERNAL; for any
// other, the first edge number is 0.
constexpr uint16_t CM_STARTS_INTERNAL = 0x8000;
struct alignas(64) collisionPolygonStarts_t {
  kyVec3 start[CM_LINED_POLYGON_EDGES];
  uint16_t vertexNum[CM_LINED_POLYGON_EDGES];
  int16_t edgeNum[CM_LINED_POLYGON_EDGES];
};
static_assert(sizeof(collisionPolygonStarts_t) == 64, "a polygon's starts fill one cache line");
// Deeper trees are walked node by node.
constexpr int CM_MAX_WALK_DEPTH = 128;

// Whatever changes a node's polygon list drops the packing of the node and of every node above it,
// whose subtree bounds it may widen; translations walk unpacked nodes as they are. What changes
// polygons, edges or their numbers drops the whole model's (kyCollisionModelLocal::DropPacking).
inline void CM_DropPacking(collisionNode_t* node) {
  for (; node; node = node->parent) {
    node->packed = false;
    node->packedPolygons = nullptr;
  }
}

// A block of nodes or references; the elements follow the header. Elements are only taken from
// the head block of a chain and are never freed one by one.
struct collisionBlock_t {
  int32_t size;  // bytes of the whole block, header included
  void* freeList;
  collisionBlock_t* next;
};

struct polygonContentsEdit_t {
  int32_t contentsAdded;
  int32_t contentsRemoved;
};

// Per-thread visited marks. A query that must visit each element once advances checkCount, skips
// every element whose stamp equals it and stamps each element it visits. Beside the stamps, the
// side bits a sweep computes for each vertex and edge, which hold while the element's stamp is the
// check count, and which of them a position test has computed: a translation computes all of an
// element's bits at once and asks for no marks, so kept apart they leave its lines to the bits.
struct collisionCheckCache_t {
  uint16_t* vertexStamp;
  uint32_t* vertexSides;
  uint32_t* vertexComputed;
  int32_t vertexCapacity;
  uint16_t* edgeStamp;
  uint32_t* edgeSides;
  uint32_t* edgeComputed;
  int32_t edgeCapacity;
  uint16_t* polygonStamp;
  int32_t polygonCapacity;
  uint16_t* brushStamp;
  int32_t brushCapacity;
  // A contact request handed from the contact query to the sweep.
  contactInfo_t* contacts;
  int32_t maxContacts;
  int32_t numContacts;
  uint16_t checkCount;
};

// Polygons name their material by a number in one table shared by every model, so a polygon
// copied into another model keeps it. Number 0 is no material. Numbering a material takes a
// lock; reading a number back does not: entries never move once written.
uint32_t CM_MaterialNumber(const kyMaterial* material);
const kyMaterial* CM_MaterialForNumber(uint32_t number);

class kyCollisionModelLocal : public kyCollisionModel {
public:
  kyCollisionModelLocal();
  ~kyCollisionModelLocal() override;
  kyCollisionModelLocal(const kyCollisionModelLocal&) = delete;
  kyCollisionModelLocal& operator=(const kyCollisionModelLocal&) = delete;

  const char* GetName() const override { return name.c_str(); }
  const kyBounds& GetBounds() const override { return bounds; }
  void GetPolygonBounds(kyBounds& out, int surfaceFlagMask, bool wanted) const override;
  int GetContents() const override { return contents; }
  const kyVec3& GetModelVertex(int vertexNum) const override;
  void GetModelEdge(int edgeNum, kyVec3& start, kyVec3& end) const override;
  void GetPolygonWinding(int polygonNum, kyFixedWinding& winding) const override;
  void DrawPolygons(int surfaceFlagMask, bool wanted) const override;
  int GetNumBrushPlanes() const override { return numBrushPlanes; }
  const kyPlane& GetBrushPlane(int planeNum) const override { return brushPlanes[planeNum]; }
  const kyMaterial* GetPolygonMaterial(int polygonNum) const override {
    return CM_MaterialForNumber(polygons[polygonNum].material);
  }
  const kyPlane& GetPolygonPlane(int polygonNum) const override { return polygons[polygonNum].plane; }
  int GetNumPolygons() const override { return numPolygons; }
  bool IsTraceModel() const override { return isTraceModel; }
  bool IsConvex() const override { return isConvex; }
  bool GetUserFlag() const override { return userFlag; }
  void SetUserFlag(bool set) override { userFlag = set; }

  // Every field back to the empty model's value, nothing freed; the name and contentsEdits stay.
  void Reset();
  // Frees all storage, then resets; the name and contentsEdits stay.
  void Clear();
  // Frees this model's storage and moves every field of other into it, the name and
  // contentsEdits included; other is left empty. refCount comes along too.
  void TakeContents(kyCollisionModelLocal& other);
  // Frees what PackPolygonRefs made (the walk nodes, the packed lists and the edge lines) and
  // marks every node unpacked, so translations walk the lists until the next packing. Every
  // operation that changes polygons, their edges or numbers, or the tree's polygon lists calls it
  // first; nothing happens when the model is not packed.
  void DropPacking();
  // Sets usedMemory from the capacities and the blocks.
  void ComputeUsedMemory();
  // Adds the counts and statistics of another model (for the summed listings).
  void AddStats(const kyCollisionModelLocal& other);

  // The polygon's signed edge numbers, in winding order.
  int16_t* PolygonEdges(const collisionPolygon_t& polygon) { return polygonEdges + polygon.edges; }
  const int16_t* PolygonEdges(const collisionPolygon_t& polygon) const { return polygonEdges + polygon.edges; }
  // The vertex a signed edge number starts from.
  int EdgeStartVertex(int signedEdge) const {
    return signedEdge >= 0 ? edges[signedEdge].vertexNum[0] : edges[-signedEdge].vertexNum[1];
  }
  // The vertex it ends at.
  int EdgeEndVertex(int signedEdge) const {
    return signedEdge >= 0 ? edges[signedEdge].vertexNum[1] : edges[-signedEdge].vertexNum[0];
  }
  // True when, for every edge, (point - edge start) . (edge direction x normal) <= 0.1.
  bool PointInsidePolygon(const collisionPolygon_t& polygon, const kyVec3& point) const;

  kyStr name;
  int32_t refCount;
  kyBounds bounds;
  int32_t contents;
  bool isTraceModel;
  bool isConvex;
  int32_t maxVertices, numVertices;
  kyVec3* vertices;
  int32_t maxEdges, numEdges;
  collisionEdge_t* edges;
  int32_t maxPolygonEdges, numPolygonEdges;
  int16_t* polygonEdges;
  int32_t maxPolygons, numPolygons;
  collisionPolygon_t* polygons;  // 64-byte aligned
  int32_t maxBrushPlanes, numBrushPlanes;
  kyPlane* brushPlanes;  // 16-byte aligned
  int32_t maxBrushes, numBrushes;
  collisionBrush_t* brushes;  // 64-byte aligned
  int32_t numNodes;
  collisionNode_t* node;
  kyList<polygonContentsEdit_t> contentsEdits;
  collisionBlock_t* nodeBlocks;
  collisionBlock_t* polygonRefBlocks;
  bool packed;  // set by PackPolygonRefs, cleared by DropPacking
  void* packedPolygonRefs;  // the walk nodes, then every node's packed list, one after another
  // The packed tree for translations (in packedPolygonRefs), valid while walkRoot is the root and
  // the root stays packed; null for a tree deeper than CM_MAX_WALK_DEPTH.
  const collisionWalkNode_t* walkNodes;
  const collisionNode_t* walkRoot;
  collisionWalkEntries_t* walkEntries;  // made and dropped with the walk nodes; null for none
  // For the point sweeps, made when the model is packed: for each of the first numLinedPolygons
  // polygons with at most CM_LINED_POLYGON_EDGES edges, at CM_LINED_POLYGON_EDGES * its number on,
  // the lines of its edges as the polygon runs them (from the first vertex to the second, negated
  // for a negative edge number). Found from the polygon's number alone, they are asked for as the
  // polygon is. Longer polygons and those added later have none.
  int32_t numLinedPolygons;
  kyPluecker* polygonLines;
  collisionPolygonStarts_t* polygonStarts;  // made with the lines, one for each lined polygon
  collisionBlock_t* brushRefBlocks;
  float* vertexTexCoords;  // s, t per vertex capacity while a model with surface-type maps is built
  // While a model is built its edges' vertex numbers (two per edge capacity) and its polygons'
  // edge numbers (one per polygon edge capacity) are kept in 32 bits as well, so a world that
  // passes the 16-bit numbers can still be split; freed when the model is finished.
  int32_t* wideEdgeVertices;
  int32_t* widePolygonEdges;
  int32_t maxWidePolygonEdges;
  int32_t primitiveCount;
  int32_t numBrushRefs, numPolygonRefs;
  int32_t numInternalEdges;
  int32_t numSharpEdges;
  int32_t numRemovedPolygons;
  int32_t numMergedPolygons;
  int32_t usedMemory;
  bool userFlag;

private:
  template <typename Visit>
  void ForEachPolygonRef(const collisionNode_t* from, const Visit& visit) const;
};

// What collision takes of a material. A missing material counts as solid with no surface bits.
int CM_MaterialContents(const kyMaterial* material);
int CM_MaterialSurfaceFlags(const kyMaterial* material);

// The surface-type map coordinates, wrapped into [0, 1], of a model-space point on the polygon:
// the two axes the polygon faces least, through its texture matrix and offsets.
void CM_SurfaceTexCoords(const collisionPolygon_t& polygon, const kyVec3& point, float st[2]);

// Bytes of the four stamp arrays of a cache.
int CM_CheckCacheStampBytes(const collisionCheckCache_t& cache);
