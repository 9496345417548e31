// Navigation data made from a grid description, for the navigation tests, the fuzz seeds and the
// benchmark: each cell is a wall or a box area with its floor at a chosen height, split by a tree
// of x and y planes, with a floor node (also a height node) and a ceiling node under every area,
// reachabilities between neighbouring areas, portals, clusters, obstacle bytes and reach names.
// Beside the data it answers, by arithmetic on the grid, what the file's queries must answer.
#pragma once

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "collision/AASFileLocal.h"

class kyAASGrid {
public:
  static constexpr int WALL = -100000;
  // Sides of a cell, in the order of its boundary loop (clockwise seen from above).
  enum side_t { SIDE_NORTH = 0, SIDE_EAST = 1, SIDE_SOUTH = 2, SIDE_WEST = 3 };

  // rows[j][i] is the cell at x cell i, y cell j: '#' a wall, a digit d a floor d * step high.
  explicit kyAASGrid(const std::vector<std::string>& rows, float cell = 64.0f, float step = 8.0f,
                     float ceiling = 128.0f)
      : cellSize(cell), ceilingHeight(ceiling) {
    height = static_cast<int>(rows.size());
    width = height ? static_cast<int>(rows[0].size()) : 0;
    floor.assign(static_cast<size_t>(width * height), WALL);
    for (int j = 0; j < height; j++) {
      for (int i = 0; i < width; i++) {
        const char c = rows[j][i];
        if (c >= '0' && c <= '9') floor[Cell(i, j)] = static_cast<int>((c - '0') * step);
      }
    }
    areaFlags.assign(floor.size(), 0x1);
    travelFlags.assign(floor.size(), 0);
    inset.assign(floor.size(), 0.0f);
  }

  int Cell(int i, int j) const { return j * width + i; }
  bool IsWall(int cell) const { return floor[cell] == WALL; }

  // Fills the file's lists (the links are left for the load to make).
  void Build(kyAASFileLocal& file) {
    file.settings = settings;
    file.planes.Clear();
    file.vertices.Clear();
    file.edges.Clear();
    file.edgeIndex.Clear();
    file.reachabilities.Clear();
    file.areas.Clear();
    file.nodes.Clear();
    file.portals.Clear();
    file.portalIndex.Clear();
    file.clusters.Clear();
    file.obstaclePVS.Clear();
    file.reachNames.Clear();
    target = &file;
    planeCache.clear();

    areaOf.assign(floor.size(), 0);
    cellOf.assign(1, -1);
    sideEdges.assign(1, {0, 0, 0, 0});
    file.areas.Append(kyAASArea{});  // area 0 stands for none
    std::memset(&file.areas[0], 0, sizeof(kyAASArea));
    file.edges.Append(kyAASEdge{{0, 0}, 0});  // edge 0 is never used
    file.vertices.Append(kyVec3(0.0f, 0.0f, 0.0f));
    for (int j = 0; j < height; j++) {
      for (int i = 0; i < width; i++) {
        if (!IsWall(Cell(i, j))) AddArea(i, j);
      }
    }
    floorPlane.assign(cellOf.size(), 0);
    ceilingPlane.assign(cellOf.size(), 0);
    xPlane.assign(static_cast<size_t>(width + 1), -1);
    yPlane.assign(static_cast<size_t>(height + 1), -1);
    kyAASNode none = {};
    file.nodes.Append(none);  // node 0 is never used
    BuildTree(0, width, 0, height);

    for (int a = 1; a < static_cast<int>(cellOf.size()); a++) {
      const int c = cellOf[a], i = c % width, j = c / width;
      const int neighbours[4][2] = {{i, j + 1}, {i + 1, j}, {i, j - 1}, {i - 1, j}};
      for (int s = 0; s < 4; s++) {
        const int ni = neighbours[s][0], nj = neighbours[s][1];
        if (ni < 0 || nj < 0 || ni >= width || nj >= height || IsWall(Cell(ni, nj))) continue;
        const int to = areaOf[Cell(ni, nj)];
        kyAASReach r = {};
        auto custom = reachTravel.find({a, to});
        r.travelFlags = custom != reachTravel.end() ? custom->second : 1;
        r.aux0 = static_cast<uint16_t>(s);
        r.fromAreaNum = static_cast<uint16_t>(a);
        r.toAreaNum = static_cast<uint16_t>(to);
        const kyVec3 mid = file.EdgeCenter(std::abs(sideEdges[a][s]));
        for (int k = 0; k < 2; k++) {
          r.start[k] = r.end[k] = static_cast<int16_t>(mid[k]);
        }
        r.start[2] = static_cast<int16_t>(floor[c]);
        r.end[2] = static_cast<int16_t>(floor[Cell(ni, nj)]);
        r.aux1 = 1000 + static_cast<int>(file.reachabilities.Num());
        file.reachabilities.Append(r);
      }
    }

    file.portals.Append(kyAASPortal{});
    file.portals.Append(kyAASPortal{7, -3, 4, 65535, 2, 0});
    file.portalIndex.Append(0);
    file.portalIndex.Append(1);
    file.clusters.Append(kyAASCluster{});
    file.clusters.Append(kyAASCluster{1, static_cast<int32_t>(cellOf.size()) - 1, -5, 9});
    for (int i = 0; i < 19; i++) file.obstaclePVS.Append(static_cast<uint8_t>(i * 37));
    for (const auto& n : reachNames) {
      kyAASReachName entry;
      std::memset(&entry, 0, sizeof(entry));
      kyStr::Copynz(entry.name, n.first.c_str(), sizeof(entry.name));
      entry.value = n.second;
      file.reachNames.Append(entry);
    }
    target = nullptr;
  }

  // The area of a point found by arithmetic: its column of cells (a point on a split plane goes
  // to the lower cell), then floor < z <= ceiling.
  int AreaAt(const kyVec3& p) const {
    const int c = Cell(Column(p.x, width), Column(p.y, height));
    if (IsWall(c) || p.z <= floor[c] || p.z > floor[c] + ceilingHeight) return 0;
    return areaOf[c];
  }
  int Column(float v, int count) const {
    int i = static_cast<int>(std::ceil(v / cellSize)) - 1;
    return i < 0 ? 0 : (i >= count ? count - 1 : i);
  }

  int width = 0, height = 0;
  float cellSize, ceilingHeight;
  std::vector<int> floor;               // per cell, WALL for a wall
  std::vector<uint16_t> areaFlags;      // per cell
  std::vector<uint16_t> travelFlags;    // per cell
  std::vector<float> inset;             // per cell: the boundary loop shrinks, the tree does not
  std::map<std::pair<int, int>, uint16_t> reachTravel;  // (from area, to area): travel flags, 1 otherwise
  std::vector<std::pair<std::string, int>> reachNames = {{"walk", 1}, {"Jump", 2}, {"JUMP", 3}, {"ladder", 4}};
  kyAASSettings settings;

  // Filled by Build.
  std::vector<int> areaOf;                  // per cell, 0 for walls
  std::vector<int> cellOf;                  // per area
  std::vector<std::vector<int>> sideEdges;  // per area, the signed edge of each side
  std::vector<int> floorPlane, ceilingPlane;  // per area
  std::vector<int> xPlane, yPlane;  // per grid line, -1 where the tree has no split

private:
  // Planes come in pairs, the second facing the other way; equal planes are shared.
  int AddPlane(const kyVec3& normal, float d) {
    const auto key = std::make_pair(normal.x + 2.0f * normal.y + 4.0f * normal.z, d);
    auto known = planeCache.find(key);
    if (known != planeCache.end()) return known->second;
    const int n = target->planes.Append(kyPlane(normal.x, normal.y, normal.z, d));
    target->planes.Append(kyPlane(-normal.x, -normal.y, -normal.z, -d));
    planeCache[key] = n;
    return n;
  }
  std::map<std::pair<float, float>, int> planeCache;

  void AddArea(int i, int j) {
    kyAASFileLocal& file = *target;
    const int c = Cell(i, j);
    const int areaNum = file.areas.Num();
    areaOf[c] = areaNum;
    cellOf.push_back(c);
    const float in = inset[c];
    const float x0 = i * cellSize + in, x1 = (i + 1) * cellSize - in;
    const float y0 = j * cellSize + in, y1 = (j + 1) * cellSize - in;
    const float z = static_cast<float>(floor[c]);
    const int first = file.vertices.Num();
    file.vertices.Append(kyVec3(x0, y1, z));
    file.vertices.Append(kyVec3(x1, y1, z));
    file.vertices.Append(kyVec3(x1, y0, z));
    file.vertices.Append(kyVec3(x0, y0, z));
    kyAASArea area = {};
    area.flags = areaFlags[c];
    area.travelFlags = travelFlags[c];
    area.numEdges = 4;
    area.firstEdge = file.edgeIndex.Num();
    area.aux0 = static_cast<int16_t>(-i);
    area.aux1 = static_cast<uint16_t>(j);
    area.aux2 = c;
    std::vector<int> sides(4);
    for (int s = 0; s < 4; s++) {
      const int v0 = first + s, v1 = first + (s + 1) % 4;
      // Every other area stores its edges backwards, walked through negative numbers.
      const bool backwards = (areaNum & 1) != 0;
      const int e = file.edges.Append(kyAASEdge{{backwards ? v1 : v0, backwards ? v0 : v1}, 0});
      sides[s] = backwards ? -e : e;
      file.edgeIndex.Append(sides[s]);
    }
    sideEdges.push_back(sides);
    file.areas.Append(area);
  }

  // Returns the child that stands for cells [i0, i1) x [j0, j1).
  int BuildTree(int i0, int i1, int j0, int j1) {
    kyAASFileLocal& file = *target;
    if (i1 - i0 == 1 && j1 - j0 == 1) {
      const int c = Cell(i0, j0);
      if (IsWall(c)) return 0;
      const int areaNum = areaOf[c];
      const int floorNode = file.nodes.Append(kyAASNode{});
      const int ceilingNode = file.nodes.Append(kyAASNode{});
      const float z = static_cast<float>(floor[c]);
      floorPlane[areaNum] = AddPlane(kyVec3(0.0f, 0.0f, 1.0f), -z);
      ceilingPlane[areaNum] = AddPlane(kyVec3(0.0f, 0.0f, 1.0f), -(z + ceilingHeight));
      file.nodes[floorNode] = {static_cast<uint16_t>(floorPlane[areaNum]),
                               static_cast<uint16_t>(NODE_FLOOR | NODE_HEIGHT | ((floor[c] + 8192) << 2)),
                               {ceilingNode, 0}};
      file.nodes[ceilingNode] = {static_cast<uint16_t>(ceilingPlane[areaNum]), 0, {0, -areaNum}};
      return floorNode;
    }
    const int node = file.nodes.Append(kyAASNode{});
    kyAASNode n = {};
    if (i1 - i0 >= j1 - j0) {
      const int mid = (i0 + i1) / 2;
      if (xPlane[mid] < 0) xPlane[mid] = AddPlane(kyVec3(1.0f, 0.0f, 0.0f), -mid * cellSize);
      n.planeNum = static_cast<uint16_t>(xPlane[mid]);
      n.children[0] = BuildTree(mid, i1, j0, j1);
      n.children[1] = BuildTree(i0, mid, j0, j1);
    } else {
      const int mid = (j0 + j1) / 2;
      if (yPlane[mid] < 0) yPlane[mid] = AddPlane(kyVec3(0.0f, 1.0f, 0.0f), -mid * cellSize);
      n.planeNum = static_cast<uint16_t>(yPlane[mid]);
      n.children[0] = BuildTree(i0, i1, mid, j1);
      n.children[1] = BuildTree(i0, i1, j0, mid);
    }
    file.nodes[node] = n;
    return node;
  }

  kyAASFileLocal* target = nullptr;
};
