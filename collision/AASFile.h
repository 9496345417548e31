// A loaded navigation file as the game module sees it: its records, the data members it reads
// directly and the queries it calls, with the records the traces and the walk fill.
#pragma once

#include <cstdint>

#include "collision/AASSettings.h"
#include "corelib/containers/List.h"
#include "corelib/geometry/Bounds.h"
#include "corelib/math/Plane.h"
#include "corelib/math/Vector.h"
#include "corelib/text/Str.h"

// Area flags the engine itself sets or reads.
constexpr uint16_t AREA_REACH_PAIRS = 0x0002;  // counted by ReachPairTableSize
constexpr uint16_t AREA_CENTER_INSIDE = 0x0010;  // set at load: the vertex mean pushes into the area
constexpr uint16_t AREA_WALK_MARK = 0x8000;  // a temporary mark of WalkTrace, never in a file
// Edge flag: PushPointIntoArea skips the edge.
constexpr int32_t EDGE_NO_PUSH = 0x40;
// Node flags: a floor plane, and a height node whose height is (flags >> 2) - 8192.
constexpr uint16_t NODE_FLOOR = 0x0001;
constexpr uint16_t NODE_HEIGHT = 0x0002;
// The deepest node tree a file may hold (nodes on a path from node 1).
constexpr int MAX_AAS_TREE_DEPTH = 128;
// A link field that leads nowhere.
constexpr int32_t AAS_NO_REACH = -1;

struct kyAASEdge {
  int32_t vertexNum[2];
  int32_t flags;
};
static_assert(sizeof(kyAASEdge) == 12, "kyAASEdge is stored raw");

// The link fields are positions in the file's reachabilities (AAS_NO_REACH for none); they are
// rebuilt at every load and stored as 0.
struct kyAASArea {
  uint16_t travelFlags;
  uint16_t flags;
  int32_t numEdges;
  int32_t firstEdge;  // position of the first boundary edge in edgeIndex
  int16_t aux0;
  uint16_t aux1;
  int32_t aux2;
  int32_t reachHead;         // first reachability leaving the area
  int32_t reverseReachHead;  // first reachability entering it
};
static_assert(sizeof(kyAASArea) == 28, "kyAASArea is stored raw");

struct kyAASNode {
  uint16_t planeNum;
  uint16_t flags;
  int32_t children[2];  // front, back: > 0 a node, -a area a, 0 solid space
};
static_assert(sizeof(kyAASNode) == 12, "kyAASNode is stored raw");

struct kyAASReach {
  uint16_t travelFlags;
  uint16_t aux0;
  uint16_t fromAreaNum;
  uint16_t toAreaNum;
  int16_t start[3];
  int16_t end[3];
  int32_t aux1;  // the text form does not carry it
  int32_t nextFromArea;  // next reachability leaving the same area
  int32_t nextIntoArea;  // next reachability entering the same area
};
static_assert(sizeof(kyAASReach) == 32, "kyAASReach is stored raw");

struct kyAASPortal {
  uint16_t aux0;
  int16_t aux1;
  int16_t aux2;
  uint16_t aux3;
  uint16_t aux4;
  uint16_t reserved;
};
static_assert(sizeof(kyAASPortal) == 12, "kyAASPortal is stored raw");

struct kyAASCluster {
  int32_t aux0;
  int32_t count;
  int32_t aux2;
  int32_t aux3;
};
static_assert(sizeof(kyAASCluster) == 16, "kyAASCluster is stored raw");

struct kyAASReachName {
  char name[128];  // terminated, at most 127 characters
  int32_t value;
};
static_assert(sizeof(kyAASReachName) == 132, "kyAASReachName is stored raw");

static_assert(sizeof(kyPlane) == 16 && sizeof(kyVec3) == 12, "planes and vertices are stored raw");

// A trace through the area tree. The caller fills flags to maxAreas (and the arrays, either of
// which may be null); the trace fills the rest.
struct kyAASTrace {
  int32_t flags = 0;        // area flags that stop the trace
  int32_t travelFlags = 0;  // area travel flags that stop it
  int32_t maxAreas = 0;     // room in areas and points
  int32_t leaveSolid = 0;   // a trace starting in solid space goes on until it leaves it
  float fraction = 0.0f;
  kyVec3 endpos = kyVec3(0.0f, 0.0f, 0.0f);
  int32_t planeNum = 0;  // where it stopped, 0 when it was not stopped
  int32_t lastArea = 0;
  int32_t blockingArea = 0;  // 0 for solid space or no stop
  int32_t numAreas = 0;
  int32_t* areas = nullptr;   // areas entered, in order
  kyVec3* points = nullptr;   // where each of them was entered
};

// The heights of the height nodes a segment passes.
struct kyAASHeightTrace {
  int32_t maxPoints = 0;
  int32_t numPoints = 0;
  kyVec3* points = nullptr;
};

// How far a walk along the floor got.
struct kyAASWalkTrace {
  float fraction = 0.0f;
  kyVec3 endpos = kyVec3(0.0f, 0.0f, 0.0f);
  int32_t areaNum = 0;  // the area the walk ended in
  int32_t edgeNum = 0;  // the signed boundary edge through which it left that area, 0 for none
};

// The data members belong to the interface, in this order, so the game module reads them
// directly. Area, edge and node numbers outside their lists give the empty answer (area 0, the
// origin, the cleared box, false).
class kyAASFile {
public:
  virtual ~kyAASFile() = default;

  // The value of the first reach name equal to the text ignoring case; -1 when there is none.
  virtual int GetReachNameValue(const char* name) const = 0;
  virtual int MemorySize() const = 0;
  virtual int DataSize() const = 0;
  virtual int ClusterTableSize() const = 0;
  virtual int ReachPairTableSize() const = 0;
  virtual kyVec3 EdgeCenter(int edgeNum) const = 0;
  virtual kyVec3 AreaCenter(int areaNum) const = 0;
  virtual kyBounds EdgeBounds(int edgeNum) const = 0;
  virtual kyBounds AreaBounds(int areaNum) const = 0;
  // The area whose leaf holds the point; 0 in solid space.
  virtual int PointAreaNum(const kyVec3& origin) const = 0;
  // The area a mover standing at the point belongs to, or 0; the second argument is not read.
  virtual int FindAreaForPoint(const kyVec3& point, const kyVec3& unused, int areaFlags,
                               int excludeTravelFlags) const = 0;
  // The first accepted area the box touches, back sides before front sides; 0 when none.
  virtual int FindAreaInBounds(const kyBounds& bounds, int areaFlags, int excludeTravelFlags) const = 0;
  // Moves the point into the area's prism along gravity; true when it was moved.
  virtual bool PushPointIntoArea(int areaNum, kyVec3& point) const = 0;
  // True when an area or solid space stopped the trace.
  virtual bool Trace(kyAASTrace& trace, const kyVec3& start, const kyVec3& end) const = 0;
  virtual bool Trace(kyAASHeightTrace& trace, const kyVec3& start, const kyVec3& end) const = 0;
  // Walks along the floor; marks areas while it runs, so two walks on one file must not overlap.
  virtual bool WalkTrace(kyAASWalkTrace& trace, const kyVec3& start, int startAreaNum, const kyVec3& end,
                         int endAreaNum, int travelFlags) = 0;

  kyStr name;
  uint32_t crc = 0;
  kyAASSettings settings;
  kyList<kyPlane> planes;
  kyList<kyVec3> vertices;
  kyList<kyAASEdge> edges;
  kyList<int32_t> edgeIndex;
  kyList<kyAASReach> reachabilities;
  kyList<kyAASArea> areas;
  kyList<kyAASNode> nodes;
  kyList<kyAASPortal> portals;
  kyList<int32_t> portalIndex;
  kyList<kyAASCluster> clusters;
  kyList<uint8_t> obstaclePVS;
  kyList<kyAASReachName> reachNames;
};
