// What the navigation traces and the walk must answer for a grid, worked out by stepping along the
// segment through the grid's cells rather than through the file's tree.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/collision/AASGrid.h"

struct kyAASTraceExpect {
  bool usable = true;  // false when the segment runs too close to a corner or along a plane to decide
  bool stopped = false;
  int blockingArea = 0;
  int lastArea = 0;
  int planeNum = 0;
  float fraction = 0.0f;
  kyVec3 endpos;
  std::vector<int> areas;  // in the order entered
};

// stopFlags and stopTravel stop the trace in an area as the trace's flags do.
inline kyAASTraceExpect ExpectTrace(const kyAASGrid& grid, const kyAASFileLocal& file, const kyVec3& start,
                                    const kyVec3& end, int stopFlags, int stopTravel, bool leaveSolid) {
  kyAASTraceExpect out;
  const kyVec3 dir = end - start;
  const float length = dir.Length();
  struct event_t {
    float t;
    int plane;
  };
  std::vector<event_t> events;
  auto addPlane = [&](int plane) {
    if (plane < 0) return;
    const kyPlane& p = file.planes[plane];
    const float f = p.Distance(start), b = p.Distance(end);
    if ((f > 0) == (b > 0) || f == b) return;
    events.push_back({f / (f - b), plane});
  };
  for (int i = 1; i < grid.width; i++) addPlane(grid.xPlane[i]);
  for (int j = 1; j < grid.height; j++) addPlane(grid.yPlane[j]);
  for (size_t a = 1; a < grid.floorPlane.size(); a++) {
    addPlane(grid.floorPlane[a]);
    addPlane(grid.ceilingPlane[a]);
  }
  std::sort(events.begin(), events.end(), [](const event_t& a, const event_t& b) { return a.t < b.t; });
  const float margin = 2.0f / length;
  if (!events.empty() && (events.front().t < margin || events.back().t > 1.0f - margin)) {
    out.usable = false;  // an end within the tolerance of a plane
    return out;
  }
  // -1 solid, else the area; blocking areas are told apart by the flags.
  auto stateAt = [&](float t) { return grid.AreaAt(start + dir * t); };
  auto blocks = [&](int area) {
    return area == 0 || (file.areas[area].flags & stopFlags) || (file.areas[area].travelFlags & stopTravel);
  };
  std::vector<float> bounds = {0.0f};
  for (const event_t& e : events) bounds.push_back(e.t);
  bounds.push_back(1.0f);
  int current = stateAt(bounds.size() > 2 ? bounds[1] * 0.5f : 0.5f);
  bool inSolidStart = current == 0;
  auto enter = [&](int area) {
    out.lastArea = area;
    out.areas.push_back(area);
  };
  if (!blocks(current)) {
    enter(current);
  } else if (!(current == 0 && leaveSolid)) {
    out.stopped = true;
    out.blockingArea = current;
    out.endpos = start;
    return out;
  }
  float lastChange = 0.0f;
  for (size_t k = 1; k + 1 < bounds.size(); k++) {
    const float mid = 0.5f * (bounds[k] + bounds[k + 1]);
    const int next = stateAt(mid);
    if (next == current) continue;
    const event_t& e = events[k - 1];
    const kyPlane& plane = file.planes[e.plane];
    if (e.t - lastChange < margin || 1.0f - e.t < margin ||
        std::fabs(plane.Normal() * dir) < 0.2f * length ||
        (k < events.size() && events[k].t - e.t < margin) || (k >= 2 && e.t - events[k - 2].t < margin)) {
      out.usable = false;
      return out;
    }
    lastChange = e.t;
    current = next;
    if (blocks(next)) {
      if (inSolidStart && next == 0 && out.lastArea == 0) continue;
      const float f = plane.Distance(start), b = plane.Distance(end);
      const float t = f < 0 ? (f + 0.125f) / (f - b) : (f - 0.125f) / (f - b);
      out.stopped = true;
      out.blockingArea = next;
      out.endpos = start + dir * t;
      out.fraction = out.lastArea ? t : 0.0f;
      out.planeNum = e.plane;
      if (out.lastArea && plane.Normal() * dir > 0.0f) out.planeNum ^= 1;
      if (!out.lastArea) out.endpos = start + dir * t;
      return out;
    }
    inSolidStart = false;
    enter(next);
  }
  out.fraction = out.lastArea ? 1.0f : 0.0f;
  out.endpos = out.lastArea ? end : start;
  return out;
}

struct kyAASWalkExpect {
  bool usable = true;
  float fraction = 0.0f;
  kyVec3 endpos;
  int areaNum = 0;
  int edgeNum = 0;
};

// Steps from cell to cell along the walk line: on while the next cell is an area the travel flags
// allow, within a step height and a gap of 0.2 of the cell left.
inline kyAASWalkExpect ExpectWalk(const kyAASGrid& grid, const kyAASFileLocal& file, const kyVec3& start, int startArea,
                                  const kyVec3& end, int endArea, int travelFlags) {
  kyAASWalkExpect out;
  // The walk line runs along the normal of the plane across it, cleaned as the walk cleans it
  // (a nearly axial line becomes axial).
  const kyVec3& g = file.settings.gravityDir;
  kyVec3 sideNormal = (end - start).Cross(g);
  sideNormal.Normalize();
  sideNormal.SnapAxialNormal();
  kyVec3 ahead = g.Cross(sideNormal);
  ahead.Normalize();
  ahead.SnapAxialNormal();
  const float ux = ahead.x, uy = ahead.y;
  const float flat = ahead * (end - start);
  // Where the line enters and leaves a cell's boundary loop, as distances along it from the start.
  struct clip_t {
    float in, out;
    int outSide;
    bool corner;
  };
  auto clip = [&](int cell) {
    const int i = cell % grid.width, j = cell / grid.width;
    const float in = grid.inset[cell];
    const float x0 = i * grid.cellSize + in, x1 = (i + 1) * grid.cellSize - in;
    const float y0 = j * grid.cellSize + in, y1 = (j + 1) * grid.cellSize - in;
    float tin = -1e30f, tout = 1e30f;
    int outSide = -1;
    float outs[2] = {1e30f, 1e30f};
    const float slabs[2][4] = {{x0, x1, start.x, ux}, {y0, y1, start.y, uy}};
    for (int axis = 0; axis < 2; axis++) {
      const float lo = slabs[axis][0], hi = slabs[axis][1], p = slabs[axis][2], u = slabs[axis][3];
      if (u == 0.0f) continue;
      float a = (lo - p) / u, b = (hi - p) / u;
      const bool positive = u > 0;
      if (!positive) std::swap(a, b);
      tin = std::max(tin, a);
      outs[axis] = b;
      if (b < tout) {
        tout = b;
        outSide = axis == 0 ? (positive ? kyAASGrid::SIDE_EAST : kyAASGrid::SIDE_WEST)
                            : (positive ? kyAASGrid::SIDE_NORTH : kyAASGrid::SIDE_SOUTH);
      }
    }
    return clip_t{tin, tout, outSide, std::fabs(outs[0] - outs[1]) < 1.0f};
  };
  auto point = [&](float s, int cell) {
    return kyVec3(start.x + ux * s, start.y + uy * s, static_cast<float>(grid.floor[cell]));
  };
  const float maxStep = file.settings.maxStepHeight;
  int cell = grid.cellOf[startArea];
  int area = startArea;
  std::vector<bool> visited(grid.floor.size(), false);
  for (;;) {
    visited[cell] = true;
    const clip_t c = clip(cell);
    if (c.corner) {
      out.usable = false;
      return out;
    }
    const kyVec3 exit = point(c.out, cell);
    out.edgeNum = grid.sideEdges[area][c.outSide];
    out.areaNum = area;
    if (area == endArea || c.out - flat > 0.1f) {
      out.fraction = 1.0f;
      out.endpos = end;
      return out;
    }
    const int i = cell % grid.width, j = cell / grid.width;
    const int step[4][2] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
    const int ni = i + step[c.outSide][0], nj = j + step[c.outSide][1];
    bool moved = false;
    if (ni >= 0 && nj >= 0 && ni < grid.width && nj < grid.height && !grid.IsWall(grid.Cell(ni, nj))) {
      const int next = grid.Cell(ni, nj), nextArea = grid.areaOf[next];
      auto custom = grid.reachTravel.find({area, nextArea});
      const int reachFlags = custom != grid.reachTravel.end() ? custom->second : 1;
      const clip_t n = clip(next);
      const kyVec3 entry = point(n.in, next);
      const float up = std::fabs(exit.z - entry.z);
      const float across = std::fabs(c.out - n.in);
      if (!(reachFlags & ~travelFlags) && !(grid.travelFlags[next] & ~travelFlags) && !visited[next] &&
          up <= maxStep && across * across <= 0.04f) {
        if (std::fabs(across * across - 0.04f) < 1e-3f || std::fabs(up - maxStep) < 1e-3f) {
          out.usable = false;
          return out;
        }
        cell = next;
        area = nextArea;
        moved = true;
      }
    }
    if (!moved) {
      out.endpos = exit;
      out.fraction = (exit - start).Length() / (end - start).Length();
      return out;
    }
  }
}
