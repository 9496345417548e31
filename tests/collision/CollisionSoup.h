// Collision models made in code from polygons given by their corners, for the collision tests.
#pragma once

#include <cmath>
#include <map>
#include <tuple>
#include <utility>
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
  // A solid axial box brush of the contents, referenced from the root.
  int Brush(const kyVec3& lo, const kyVec3& hi, int contents) {
    collisionBrush_t* brush = manager.AllocBrush(model, 6);
    for (int a = 0; a < 3; a++) {
      kyVec3 n = vec3_zero;
      n[a] = 1.0f;
      brush->planes[2 * a] = kyPlane(n, hi[a]);
      brush->planes[2 * a + 1] = kyPlane(-n, -lo[a]);
      brush->bounds.b[0][a] = static_cast<int16_t>(std::floor(lo[a]));
      brush->bounds.b[1][a] = static_cast<int16_t>(std::ceil(hi[a]));
    }
    brush->contents = contents;
    const int number = model->numBrushes - 1;
    manager.AddBrushRef(model, model->node, number);
    model->contents |= contents;
    return number;
  }
  // An axial rectangle at height z facing up.
  int Floor(float x0, float y0, float x1, float y1, float z, int contents = 1) {
    return Add({kyVec3(x0, y0, z), kyVec3(x1, y0, z), kyVec3(x1, y1, z), kyVec3(x0, y1, z)}, contents);
  }
  int Vertex(const kyVec3& p) {
    const auto found = vertexNumbers.find(std::make_tuple(p.x, p.y, p.z));
    if (found != vertexNumbers.end()) return found->second;
    model->vertices[model->numVertices] = p;
    vertexNumbers.emplace(std::make_tuple(p.x, p.y, p.z), model->numVertices);
    return model->numVertices++;
  }
  // The signed number of the edge from a to b.
  int Edge(int a, int b) {
    const auto found = edgeNumbers.find(std::make_pair(a < b ? a : b, a < b ? b : a));
    if (found != edgeNumbers.end()) {
      const int i = found->second;
      model->edges[i].numUsers++;
      return model->edges[i].vertexNum[0] == a ? i : -i;
    }
    collisionEdge_t& e = model->edges[model->numEdges];
    e.numUsers = 1;
    e.vertexNum[0] = static_cast<uint16_t>(a);
    e.vertexNum[1] = static_cast<uint16_t>(b);
    edgeNumbers.emplace(std::make_pair(a < b ? a : b, a < b ? b : a), model->numEdges);
    return model->numEdges++;
  }
  // What a builder does last: the node tree, edge normals, internal edges, bounds and the packed
  // polygon lists.
  void Finish() {
    manager.BuildNodeTree(model, model->node);
    collisionCheckCache_t& cache = manager.GetMainQuery()->checkCache;
    manager.NextCheckCount(cache);
    manager.ComputeEdgeNormals(model, model->node);
    manager.NextCheckCount(cache);
    manager.FindInternalEdges(model, model->node);
    manager.ComputeModelBounds(model, model->bounds, model->node);
    manager.PackPolygonRefs(model);
  }

  kyCollisionModelManagerLocal& manager;
  kyCollisionModelLocal* model;

private:
  std::map<std::tuple<float, float, float>, int> vertexNumbers;
  std::map<std::pair<int, int>, int> edgeNumbers;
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

// The six faces of an axial box, facing out.
inline void CollisionAddBox(std::vector<std::vector<kyVec3>>& out, const kyVec3& lo, const kyVec3& hi) {
  const auto corner = [&](int i) { return kyVec3(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z); };
  const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& f : faces) out.push_back({corner(f[0]), corner(f[1]), corner(f[2]), corner(f[3])});
}

// Closed boxes of 16 to 80 units scattered over an area of side `extent`, resting on z = 0.
inline std::vector<std::vector<kyVec3>> CollisionScatteredBoxes(int count, float extent, unsigned seed) {
  std::vector<std::vector<kyVec3>> out;
  unsigned state = seed;
  const auto next = [&](float range) {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>((state >> 8) % 1024u) / 1024.0f * range;
  };
  for (int i = 0; i < count; i++) {
    const kyVec3 lo(std::floor(next(extent)), std::floor(next(extent)), 0.0f);
    const kyVec3 size(16 + std::floor(next(64)), 16 + std::floor(next(64)), 16 + std::floor(next(64)));
    CollisionAddBox(out, lo, lo + size);
  }
  return out;
}

// A round room seen from inside: a floor and a ceiling of `sides` edges each and the wall quads
// between them, all facing in.
inline std::vector<std::vector<kyVec3>> CollisionRoom(int sides, float radius, float height) {
  std::vector<kyVec3> ring;
  for (int i = 0; i < sides; i++) {
    const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(sides);
    ring.push_back(kyVec3(std::round(radius * std::cos(a)), std::round(radius * std::sin(a)), 0.0f));
  }
  std::vector<std::vector<kyVec3>> out;
  std::vector<kyVec3> floor = ring, ceiling;
  for (int i = sides - 1; i >= 0; i--) ceiling.push_back(ring[i] + kyVec3(0, 0, height));
  out.push_back(floor);
  out.push_back(ceiling);
  for (int i = 0; i < sides; i++) {
    const kyVec3& a = ring[i];
    const kyVec3& b = ring[(i + 1) % sides];
    out.push_back({b, a, a + kyVec3(0, 0, height), b + kyVec3(0, 0, height)});
  }
  return out;
}

// A closed non-convex solid: a star of `points` points extruded by `height`, facing out, its caps
// fanned from the centre.
inline std::vector<std::vector<kyVec3>> CollisionStarPrism(int points, float outer, float inner, float height) {
  std::vector<kyVec3> ring;
  for (int i = 0; i < 2 * points; i++) {
    const float a = 3.14159265f * static_cast<float>(i) / static_cast<float>(points);
    const float r = i % 2 ? inner : outer;
    ring.push_back(kyVec3(std::round(r * std::cos(a)), std::round(r * std::sin(a)), 0.0f));
  }
  const int n = static_cast<int>(ring.size());
  const kyVec3 up(0, 0, height);
  std::vector<std::vector<kyVec3>> out;
  for (int i = 0; i < n; i++) {
    const kyVec3& a = ring[i];
    const kyVec3& b = ring[(i + 1) % n];
    out.push_back({a, b, b + up, a + up});
    out.push_back({kyVec3(0, 0, 0), b, a});
    out.push_back({up, a + up, b + up});
  }
  return out;
}
