// The trace work record of one running collision query: the trace model carried into the model's
// space, the movement, the node-walk bounds and the result under construction. Each registered
// thread owns one, so queries of different threads share nothing but the read-only models.
#pragma once

#include <cstdint>

#include "collision/CollisionModelLocal.h"
#include "collision/CollisionModelManager.h"
#include "corelib/geometry/TraceModel.h"
#include "corelib/math/Pluecker.h"

// How far in front of what it hits every sweep stops.
constexpr float CM_CLIP_EPSILON = 0.5f;
// Trace models sweep at most this far (the square of 4096 units) in one translation.
constexpr float CM_MAX_TRANSLATION_SQR = 4096.0f * 4096.0f;
// A model polygon has at most this many edges.
constexpr int CM_MAX_POLYGON_EDGES = 64;

enum collisionQueryKind_t {
  CQ_TRANSLATION = 0,
  CQ_TRANSLATION_CONTACTS = 1,
  CQ_CONTACTS = 2,
  CQ_ROTATION = 3,
  CQ_POSITION = 4
};

struct queryVertex_t {
  kyVec3 p;  // start position in model space
  int32_t used;
  kyVec3 endp;  // p + direction
  kyPluecker pl;  // movement line from p to endp
};

struct queryEdge_t {
  int16_t used;
  int16_t bitNum;  // side-bit number: edge number - 1 for translations
  kyVec3 cross;    // sweep vector of the edge's line for the movement direction
  kyPluecker pl;   // line from the first vertex to the second at the start
  int16_t vertexNum[2];
};

struct queryPolygon_t {
  kyPlane plane;
  int16_t used;
  int16_t numEdges;
  int16_t edges[MAX_TRACEMODEL_POLYEDGES];
};

struct collisionQuery_t {
  queryVertex_t vertices[MAX_TRACEMODEL_VERTS];
  queryEdge_t edges[MAX_TRACEMODEL_EDGES + 1];
  queryPolygon_t polys[MAX_TRACEMODEL_POLYS];
  int32_t numVerts, numEdges, numPolys;
  kyVec3 start, end;
  kyVec3 dir;
  kyBoundsShort bounds;  // everything the movement can touch
  kyBoundsShort size;    // the trace model about the start
  kyVec3 extents;        // half-widths the node walk uses
  int32_t contentMask;
  kyCollisionModelLocal* model;
  kyPlane tracePlane1, tracePlane2;  // both contain the line of movement
  float traceDist1, traceDist2;      // how far from them a polygon may lie and still be met
  int32_t kind;  // collisionQueryKind_t
  bool pointTrace;
  bool isConvex;
  bool axisIntersectsTrm;
  bool quickExit;  // a test proved that nothing further can be hit
  trace_t trace;
  contactInfo_t* contacts;
  int32_t maxContacts;
  int32_t numContacts;
  float depth;
  kyPluecker polygonEdgePlueckerCache[CM_MAX_POLYGON_EDGES];
  kyPluecker polygonVertexPlueckerCache[CM_MAX_POLYGON_EDGES + 1];
  collisionCheckCache_t checkCache;
};
