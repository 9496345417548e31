// Small convex polytopes in homogeneous coordinates (w 0 for points at infinity) and the segments
// clipped by them: the box of a bounds, its extrusion away from a point, segment clipping, and the
// interaction scissor built from the light box and the shadow the entity box casts.
#pragma once

#include <cstdint>

#include "renderer/frontend/ScreenRect.h"

class kyBounds;
class kyRenderEntityLocal;
class kyRenderLightLocal;
class kyVec4;
struct viewDef_t;

// A homogeneous point, or a plane (a, b, c, d): a point is outside when a x + b y + c z + d w > 0.
struct clipVec4_t {
  float x, y, z, w;
};

struct clipPolygon_t {
  int32_t indexes[4];  // around the face
  int32_t numIndexes;
  int32_t neighbours[4];  // entry k: the polygon across the edge from index k to index k + 1; -1 none
  int32_t numNeighbours;  // always 4
  clipVec4_t plane;       // outward
};
static_assert(sizeof(clipPolygon_t) == 56, "a polytope polygon is 56 bytes");

struct clipEdge_t {
  int32_t vertexA, vertexB;
  int32_t polyA, polyB;
};

struct clipPolytope_t {
  static constexpr int MAX_VERTS = 16, MAX_POLYS = 9, MAX_EDGES = 15;
  clipVec4_t verts[MAX_VERTS];
  int32_t numVerts;
  clipPolygon_t polys[MAX_POLYS];
  int32_t numPolys;
  clipEdge_t edges[MAX_EDGES];
  int32_t numEdges;
};
static_assert(sizeof(clipPolytope_t) == 1012, "a polytope is 1012 bytes and holds no pointer");

// Points 2i and 2i + 1 are segment i.
struct clipSegments_t {
  static constexpr int MAX_POINTS = 36;
  clipVec4_t points[MAX_POINTS];
  int32_t numPoints;
};
static_assert(sizeof(clipSegments_t) == 580, "a segment list is 580 bytes and holds no pointer");

// The box of the bounds, wound as the unit cube template, its planes facing out.
clipPolytope_t R_PolytopeFromBounds(const kyBounds& bounds);
// The plane through three homogeneous points; false (and nothing written) when all three lie at
// infinity.
bool R_PlaneFromHomogeneousPoints(const clipVec4_t& a, const clipVec4_t& b, const clipVec4_t& c, clipVec4_t& plane);
// Rebuilds the polygons' neighbours and the edges shared by two polygons.
void R_BuildPolytopeAdjacency(clipPolytope_t& polytope);
// The region the faces the point sees sweep away from it, closed by quads through the silhouette
// edges out to infinity; empty when the point sees no face. The input is a box of the template.
clipPolytope_t R_ExtrudePolytopeFromPoint(const clipPolytope_t& polytope, const clipVec4_t& point);
// Appends the part of each input segment inside the polytope; a segment that finds the list full is
// dropped (false returned), never written past the end.
bool R_ClipSegmentsToPolytope(const clipPolytope_t& polytope, const clipSegments_t& in, clipSegments_t& out);
// Empties the list and writes each edge as a segment, building the edges first when missing.
void R_BuildPolytopeEdges(clipPolytope_t& polytope, clipSegments_t& out);
// Debug lines of the world of the view, the end points divided by w.
void R_DebugDrawPolytopeEdges(const viewDef_t* view, const clipPolytope_t& polytope, const kyVec4& color);
void R_DebugDrawSegments(const viewDef_t* view, const clipSegments_t& segments, const kyVec4& color);
// The interaction's scissor: the segments of the entity's shadow inside the light box and of the
// light box inside the shadow, projected and cut to the light's own scissor; the light's scissor
// when a point lies behind the eye. r_useInteractionScissors -2 draws what it used.
kyScreenRect R_InteractionScissorFromPolytopes(const kyRenderLightLocal* light, const kyRenderEntityLocal* entity,
                                               const viewDef_t* view);
