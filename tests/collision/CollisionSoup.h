// Collision models made in code from polygons given by their corners, for the collision tests.
#pragma once

#include <cmath>
#include <vector>

#include "collision/CollisionModelManagerLocal.h"
#include "corelib/memory/Heap.h"

// Polygons given by their corners, with shared vertices and edges, all in one leaf.
class CollisionSoup {
public:
  explicit CollisionSoup(kyCollisionModelManagerLocal& manager, int maxVertices = 64, int maxEdges = 128)
      : manager(manager), model(manager.AllocModel()) {
    model->maxVertices = maxVertices;
    model->vertices = static_cast<kyVec3*>(Mem_ClearedAlloc(maxVertices * static_cast<int>(sizeof(kyVec3))));
    model->maxEdges = maxEdges;
    model->edges = static_cast<collisionEdge_t*>(Mem_ClearedAlloc(maxEdges * static_cast<int>(sizeof(collisionEdge_t))));
    model->numEdges = 1;  // edge 0 is never used
    model->node = manager.AllocNode(model, 8);
    model->node->planeType = -1;
    manager.AddModel(model);
  }
  // Corners wound counter-clockwise seen from the front.
  int Add(const std::vector<kyVec3>& corners, int contents = 1) {
    const int n = static_cast<int>(corners.size());
    collisionPolygon_t* polygon = manager.AllocPolygon(model, n);
    kyBounds bounds;
    bounds.Clear();
    for (int i = 0; i < n; i++) {
      model->PolygonEdges(*polygon)[i] = static_cast<int16_t>(Edge(Vertex(corners[i]), Vertex(corners[(i + 1) % n])));
      bounds.AddPoint(corners[i]);
    }
    kyVec3 normal = (corners[1] - corners[0]).Cross(corners[2] - corners[0]);
    normal.Normalize();
    polygon->plane.SetNormal(normal);
    polygon->plane.FitThroughPoint(corners[0]);
    for (int a = 0; a < 3; a++) {
      polygon->bounds.b[0][a] = static_cast<int16_t>(std::floor(bounds[0][a]));
      polygon->bounds.b[1][a] = static_cast<int16_t>(std::ceil(bounds[1][a]));
    }
    polygon->contents = contents;
    const int number = model->numPolygons - 1;
    manager.AddPolygonRef(model, model->node, number);
    model->contents |= contents;
    return number;
  }
  // An axial rectangle at height z facing up.
  int Floor(float x0, float y0, float x1, float y1, float z, int contents = 1) {
    return Add({kyVec3(x0, y0, z), kyVec3(x1, y0, z), kyVec3(x1, y1, z), kyVec3(x0, y1, z)}, contents);
  }
  int Vertex(const kyVec3& p) {
    for (int i = 0; i < model->numVertices; i++) {
      if (model->vertices[i] == p) return i;
    }
    model->vertices[model->numVertices] = p;
    return model->numVertices++;
  }
  // The signed number of the edge from a to b.
  int Edge(int a, int b) {
    for (int i = 1; i < model->numEdges; i++) {
      const collisionEdge_t& e = model->edges[i];
      if (e.vertexNum[0] == a && e.vertexNum[1] == b) {
        model->edges[i].numUsers++;
        return i;
      }
      if (e.vertexNum[0] == b && e.vertexNum[1] == a) {
        model->edges[i].numUsers++;
        return -i;
      }
    }
    collisionEdge_t& e = model->edges[model->numEdges];
    e.numUsers = 1;
    e.vertexNum[0] = static_cast<uint16_t>(a);
    e.vertexNum[1] = static_cast<uint16_t>(b);
    return model->numEdges++;
  }

  kyCollisionModelManagerLocal& manager;
  kyCollisionModelLocal* model;
};

// A height field of 64-unit tiles, two triangles each, over size x size tiles.
inline std::vector<std::vector<kyVec3>> CollisionHeightField(int size) {
  const auto height = [](int i, int j) { return static_cast<float>(((i * 7 + j * 13) % 5) * 8); };
  std::vector<std::vector<kyVec3>> out;
  for (int i = 0; i < size; i++) {
    for (int j = 0; j < size; j++) {
      const kyVec3 a(i * 64.0f, j * 64.0f, height(i, j)), b((i + 1) * 64.0f, j * 64.0f, height(i + 1, j));
      const kyVec3 c((i + 1) * 64.0f, (j + 1) * 64.0f, height(i + 1, j + 1));
      const kyVec3 d(i * 64.0f, (j + 1) * 64.0f, height(i, j + 1));
      out.push_back({a, b, c});
      out.push_back({a, c, d});
    }
  }
  return out;
}
