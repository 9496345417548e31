// A render world of areas on a grid: columns along x, 100 units each, and rows along y, 400 units
// each, all 400 high; neighbours are joined by square portals of 40 units across in the middle of
// the wall between them. It answers the area and portal queries and records the debug shapes
// drawn into it.
#pragma once

#include <string>
#include <vector>

#include "corelib/geometry/Bounds.h"
#include "corelib/geometry/Winding.h"
#include "corelib/math/Matrix.h"
#include "corelib/math/Vector.h"
#include "renderer/RenderWorld.h"
#include "tests/support/TestRenderSystem.h"

class kyGridRenderWorld final : public kyTestRenderWorld {
public:
  struct shape_t {
    std::string kind;  // "arrow", "bounds", "circle", "text"
    kyVec4 color;
    kyVec3 a;          // start, origin
    kyVec3 b;          // end, normal
    float size;        // arrow size, circle radius, text scale
    int lifetime;
    std::string text;
  };

  // Portals are numbered from 0: those between columns row by row, then those between rows; the
  // ones in closed are shut.
  kyGridRenderWorld(int columns_, int rows_, std::vector<int> closed = {}) : columns(columns_), rows(rows_) {
    areaPortals.resize(static_cast<size_t>(columns * rows));
    for (int r = 0; r < rows; r++) {
      for (int c = 0; c + 1 < columns; c++) {
        const float x = 100.0f * static_cast<float>(c + 1), y = 400.0f * static_cast<float>(r);
        // Ordered so that each edge's normal, the plane's normal crossed with the edge, points out.
        Add(Area(c, r), Area(c + 1, r), kyVec3(1, 0, 0), x,
            {kyVec3(x, y - 20, -20), kyVec3(x, y - 20, 20), kyVec3(x, y + 20, 20), kyVec3(x, y + 20, -20)});
      }
    }
    for (int r = 0; r + 1 < rows; r++) {
      for (int c = 0; c < columns; c++) {
        const float x = 100.0f * static_cast<float>(c) + 50.0f, y = 400.0f * static_cast<float>(r) + 200.0f;
        Add(Area(c, r), Area(c, r + 1), kyVec3(0, 1, 0), y,
            {kyVec3(x - 20, y, -20), kyVec3(x + 20, y, -20), kyVec3(x + 20, y, 20), kyVec3(x - 20, y, 20)});
      }
    }
    for (int p : closed) portals[static_cast<size_t>(p)].blocking = PS_BLOCK_VIEW;
  }
  ~kyGridRenderWorld() override {
    for (portal_t& p : portals) delete p.w;
  }
  kyGridRenderWorld(const kyGridRenderWorld&) = delete;
  kyGridRenderWorld& operator=(const kyGridRenderWorld&) = delete;

  int Area(int column, int row) const { return row * columns + column; }
  int NumAreas() const override { return columns * rows; }
  int PointInArea(const kyVec3& p) const override {
    const float c = p.x / 100.0f, r = (p.y + 200.0f) / 400.0f;
    if (c < 0 || c >= static_cast<float>(columns) || r < 0 || r >= static_cast<float>(rows) || p.z < -200 || p.z > 200) {
      return -1;
    }
    return Area(static_cast<int>(c), static_cast<int>(r));
  }
  int NumPortalsInArea(int area) override { return static_cast<int>(areaPortals[static_cast<size_t>(area)].size()); }
  // An area's portals toward lower x first, then higher x, lower y, higher y.
  portalInfo_t GetPortal(int area, int index) override {
    const int number = areaPortals[static_cast<size_t>(area)][static_cast<size_t>(index)];
    const portal_t& p = portals[static_cast<size_t>(number)];
    portalInfo_t info = {};
    info.areas[0] = area;
    info.areas[1] = p.areas[0] == area ? p.areas[1] : p.areas[0];
    info.w = p.w;
    info.plane[0] = p.normal.x;
    info.plane[1] = p.normal.y;
    info.plane[2] = p.normal.z;
    info.plane[3] = -p.dist;
    info.center[0] = p.centre.x;
    info.center[1] = p.centre.y;
    info.center[2] = p.centre.z;
    info.blockingBits = p.blocking;
    info.portalNumber = number + 1;
    return info;
  }

  void DebugArrow(const kyVec4& color, const kyVec3& start, const kyVec3& end, int size, int lifetime,
                  bool) override {
    shapes.push_back({"arrow", color, start, end, static_cast<float>(size), lifetime, ""});
  }
  void DebugBounds(const kyVec4& color, const kyBounds& bounds, const kyVec3& origin, const kyMat3&,
                   int lifetime) override {
    shapes.push_back({"bounds", color, origin + bounds[0], origin + bounds[1], 0.0f, lifetime, ""});
  }
  void DebugCircle(const kyVec4& color, const kyVec3& origin, const kyVec3& normal, float radius, int steps,
                   int lifetime, bool) override {
    shapes.push_back({"circle", color, origin, normal, radius, lifetime, std::to_string(steps)});
  }
  void DrawText(const char* text, const kyVec3& origin, float scale, const kyVec4& color, const kyMat3&, int,
                int lifetime, bool) override {
    shapes.push_back({"text", color, origin, kyVec3(0, 0, 0), scale, lifetime, text});
  }

  int NumPortals() const override { return static_cast<int>(portals.size()); }
  void SetPortalState(int portal, int bits) override { portals[static_cast<size_t>(portal - 1)].blocking = bits; }
  int GetPortalState(int portal) override { return portals[static_cast<size_t>(portal - 1)].blocking; }

  std::vector<shape_t> shapes;

private:
  struct portal_t {
    int areas[2];
    kyVec3 normal;
    float dist;
    kyWinding* w;
    kyVec3 centre;  // kept, as the render world keeps its portals' centres
    int blocking;
  };
  void Add(int a, int b, const kyVec3& normal, float dist, std::initializer_list<kyVec3> points) {
    kyWinding* w = new kyWinding;
    for (const kyVec3& p : points) w->AddPoint(p);
    const int number = static_cast<int>(portals.size());
    portals.push_back({{a, b}, normal, dist, w, w->GetCenter(), 0});
    areaPortals[static_cast<size_t>(a)].push_back(number);
    areaPortals[static_cast<size_t>(b)].push_back(number);
  }

  int columns;
  int rows;
  std::vector<portal_t> portals;
  std::vector<std::vector<int>> areaPortals;
};
