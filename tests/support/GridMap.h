// Generated grid maps for the area tests and benchmarks: nx by ny square areas joined by a portal
// to each neighbour, with an area tree that halves the grid along x first, then along y.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/support/MapGeometryWriter.h"

// One triangle across the cell at (x, y), rising from z 10 to 90.
inline kyMapSurface kyCellTriangle(float x, float y, float size) {
  kyMapSurface s;
  s.material = 0;
  s.colored = false;
  const std::vector<std::vector<float>> corners = {{x + 10, y + 10, 10}, {x + size - 10, y + 10, 10},
                                                   {x + 10, y + size - 10, 90}};
  for (const std::vector<float>& p : corners) {
    kyMapVert v = {};
    for (int i = 0; i < 3; i++) v.xyz[i] = p[i];
    s.verts.push_back(v);
  }
  s.indexes = {0, 1, 2};
  return s;
}

// Areas of side `size` (area y * nx + x), each 100 high, each with the model cell(x, y, size) makes;
// flags(a, b) gives the flags of the portal between areas a and b.
inline kyMapGeometryWriter kyGridMap(int nx, int ny, const std::function<int(int, int)>& flags, float size = 100.0f,
                                     const std::function<kyMapSurface(float, float, float)>& cell = kyCellTriangle) {
  kyMapGeometryWriter w;
  w.Materials({"textures/a"});
  for (int a = 0; a < nx * ny; a++) {
    w.Model(("_area" + std::to_string(a)).c_str(), {a}, {cell((a % nx) * size, (a / nx) * size, size)});
  }
  std::vector<kyMapPortal> portals;
  for (int a = 0; a < nx * ny; a++) {
    const float x = (a % nx + 1) * size, y = (a / nx + 1) * size;
    if (a % nx + 1 < nx) {
      kyMapPortal p = {{a, a + 1}, flags(a, a + 1), 0, {1, 1, 1}, {}};
      p.points = {{x, y - size, 0}, {x, y, 0}, {x, y, 100}, {x, y - size, 100}};
      portals.push_back(p);
    }
    if (a / nx + 1 < ny) {
      kyMapPortal p = {{a, a + nx}, flags(a, a + nx), 0, {1, 1, 1}, {}};
      p.points = {{x - size, y, 0}, {x - size, y, 100}, {x, y, 100}, {x, y, 0}};
      portals.push_back(p);
    }
  }
  std::vector<kyMapAreaNode> nodes;
  // Returns the child value for the cells [x0, x1) x [y0, y1).
  std::function<int(int, int, int, int)> build = [&](int x0, int x1, int y0, int y1) -> int {
    if (x1 - x0 == 1 && y1 - y0 == 1) return -1 - (y0 * nx + x0);
    const int index = static_cast<int>(nodes.size());
    nodes.push_back(kyMapAreaNode{});
    kyMapAreaNode n = {};
    int front, back;
    if (x1 - x0 > 1) {
      const int mid = (x0 + x1) / 2;
      n.plane[0] = 1;
      n.plane[3] = -mid * size;
      back = build(x0, mid, y0, y1);
      front = build(mid, x1, y0, y1);
    } else {
      const int mid = (y0 + y1) / 2;
      n.plane[1] = 1;
      n.plane[3] = -mid * size;
      back = build(x0, x1, y0, mid);
      front = build(x0, x1, mid, y1);
    }
    n.children[0] = front;
    n.children[1] = back;
    nodes[index] = n;
    return index;
  };
  build(0, nx, 0, ny);
  w.Portals(nx * ny, portals);
  w.Nodes(nodes);
  return w;
}
