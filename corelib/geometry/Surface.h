// A surface of triangles: vertices, indexes and the edge lists derived from them.
#pragma once

#include "corelib/containers/List.h"
#include "renderer/DrawVert.h"

// An edge between two vertices with the triangles on either side (-1 when none).
struct surfaceEdge_t {
  int verts[2];
  int tris[2];
};

class kySurface {
public:
  kySurface() = default;
  virtual ~kySurface();

  int GetNumVertices() const { return verts.Num(); }
  int GetNumIndexes() const { return indexes.Num(); }
  const kyDrawVert& operator[](int index) const { return verts[index]; }
  kyDrawVert& operator[](int index) { return verts[index]; }

protected:
  kyList<kyDrawVert> verts;
  kyList<int> indexes;
  kyList<surfaceEdge_t> edges;
  kyList<int> edgeIndexes;
};
