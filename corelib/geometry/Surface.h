// A surface of triangles: vertices, indexes and the edge lists derived from them.
#pragma once

#include <cstdint>

#include "corelib/containers/List.h"
#include "corelib/geometry/DrawVert.h"
#include "corelib/math/Plane.h"

// An edge between two vertices with the triangles on either side (-1 when none).
struct surfaceEdge_t {
  int verts[2];
  int tris[2];
};

class kySurface {
public:
  kySurface() { SetGranularities(); }
  kySurface(const kySurface& other) {
    SetGranularities();
    verts = other.verts;
    indexes = other.indexes;
    edges = other.edges;
    edgeIndexes = other.edgeIndexes;
  }
  virtual ~kySurface();

  int GetNumVertices() const { return verts.Num(); }
  int GetNumIndexes() const { return indexes.Num(); }
  int GetIndex(int index) const { return indexes[index]; }
  const kyDrawVert& operator[](int index) const { return verts[index]; }
  kyDrawVert& operator[](int index) { return verts[index]; }

  // Rebuilds the edge list (entry 0 a placeholder) and the signed edge number of every triangle
  // corner from verts and indexes.
  void GenerateEdgeIndexes();
  // The signed number of the edge between the two vertices; 0 when there is none.
  int FindEdge(int v1, int v2) const;
  // True when every triangle is reachable from every other across shared edges.
  bool IsConnected() const;
  // True when the surface is closed and no vertex lies more than epsilon in front of a triangle.
  bool IsPolytope(float epsilon = 0.1f) const;
  // SIDE_FRONT, SIDE_BACK, SIDE_ON or SIDE_CROSS of the vertices.
  int PlaneSide(const kyPlane& plane, float epsilon = 0.1f) const;
  // 0 when the vertices straddle or touch the plane, else the distance of the nearest vertex.
  float PlaneDistance(const kyPlane& plane) const;
  // The hit nearest the start (in absolute scale, behind it too); scale is 1e30 on a miss. With
  // backFaceCull, triangles met from behind (the ray moving along their normal) are passed by.
  bool RayIntersection(const kyVec3& start, const kyVec3& dir, float& scale, bool backFaceCull = false) const;
  bool LineIntersection(const kyVec3& start, const kyVec3& end) const;

  // Cuts the surface by the plane into new heap surfaces owned by the caller (null where a side
  // gets nothing). Returns SIDE_FRONT, SIDE_BACK or SIDE_CROSS. For SIDE_CROSS the optional lists
  // receive the index positions whose edges lie in the plane, ended by -1; each needs room for
  // three entries per triangle plus one.
  int Split(const kyPlane& plane, float epsilon, kySurface** front, kySurface** back,
            int* frontOnPlaneEdges = nullptr, int* backOnPlaneEdges = nullptr) const;
  // Exchanges the four lists wholesale with another surface.
  void SwapTriangles(kySurface& other);

  // Keeps only the part in front of the plane; false when nothing remains.
  bool ClipInPlace(const kyPlane& plane, float epsilon = 0.0f, bool keepOn = false);

protected:
  void SetGranularities() {
    verts.SetGranularity(16);
    indexes.SetGranularity(16);
    edges.SetGranularity(16);
    edgeIndexes.SetGranularity(16);
  }

  kyList<kyDrawVert> verts;
  kyList<uint16_t> indexes;
  kyList<surfaceEdge_t> edges;
  kyList<int> edgeIndexes;
};
