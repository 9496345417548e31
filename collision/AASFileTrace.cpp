// The heavier queries of a navigation file: traces through the area tree, the height trace, the
// floor search of a point and the walk along the floor from area to area.
#include <cmath>

#include "collision/AASFileLocal.h"
#include "corelib/host/Common.h"

namespace {

// One entry for each tree level and the first segment: a tree that loads never overflows it.
constexpr int TRACE_STACK_SIZE = MAX_AAS_TREE_DEPTH + 1;
// Pieces this close to a plane on both ends stay on one side.
constexpr float ON_PLANE = 0.1f;
// Split points lie this far on the near side of the plane.
constexpr float SPLIT_OFFSET = 0.125f;
// How far from an area's boundary a point may lie for its height above the boundary to count.
constexpr float FLOOR_HORIZONTAL_LIMIT = 24.0f;

struct traceStep_t {
  kyVec3 start;
  kyVec3 end;
  int32_t planeNum;
  int32_t nodeNum;
};

// The descent both traces share: leaf(entry) is called for every piece that reaches a leaf or,
// when it returns true at an inner node, instead of descending it (innerStop). The walk stops
// when leaf returns false.
template <typename Leaf, typename InnerStop>
void DescendSegment(const kyList<kyAASNode>& nodes, const kyList<kyPlane>& planes, int root, const kyVec3& start,
                    const kyVec3& end, Leaf leaf, InnerStop innerStop) {
  traceStep_t stack[TRACE_STACK_SIZE];
  int depth = 1;
  stack[0] = {start, end, 0, root};
  while (depth > 0) {
    traceStep_t& top = stack[depth - 1];
    if (top.nodeNum <= 0 || innerStop(top)) {
      const traceStep_t piece = top;
      depth--;
      if (!leaf(piece)) return;
      continue;
    }
    const kyAASNode& node = nodes[top.nodeNum];
    const kyPlane& plane = planes[node.planeNum];
    const float f = plane.Distance(top.start);
    const float b = plane.Distance(top.end);
    if (f >= -ON_PLANE && b >= -ON_PLANE) {
      top.nodeNum = node.children[0];
      continue;
    }
    if (f < ON_PLANE && b < ON_PLANE) {
      top.nodeNum = node.children[1];
      continue;
    }
    float t = f < 0.0f ? (f + SPLIT_OFFSET) / (f - b) : (f - SPLIT_OFFSET) / (f - b);
    if (t < 0.0f) t = 0.001f;
    if (t > 1.0f) t = 0.999f;
    const kyVec3 mid = top.start + (top.end - top.start) * t;
    const int nearSide = f < 0.0f ? 1 : 0;
    if (depth == TRACE_STACK_SIZE) {
      common->Error("kyAASFileLocal::Trace: stack overflow");
    }
    const traceStep_t nearPiece = {top.start, mid, top.planeNum, node.children[nearSide]};
    top.start = mid;
    top.planeNum = node.planeNum;
    top.nodeNum = node.children[nearSide ^ 1];
    stack[depth++] = nearPiece;
  }
}

}  // namespace

bool kyAASFileLocal::Trace(kyAASTrace& trace, const kyVec3& start, const kyVec3& end) const {
  trace.numAreas = 0;
  trace.lastArea = 0;
  trace.blockingArea = 0;
  bool stopped = false;
  const auto stop = [&](const traceStep_t& piece, int blockingArea) {
    trace.blockingArea = blockingArea;
    trace.endpos = piece.start;
    kyVec3 dir(0.0f, 0.0f, 0.0f);
    if (trace.lastArea != 0) {
      dir = end - start;
      const float length = dir.Length();
      trace.fraction = length > 0.0f ? (trace.endpos - start).Length() / length : 0.0f;
    } else {
      trace.fraction = 0.0f;
    }
    trace.planeNum = piece.planeNum;
    if (piece.planeNum < planes.Num() && dir * planes[piece.planeNum].Normal() > 0.0f) {
      trace.planeNum ^= 1;
    }
    stopped = true;
  };
  DescendSegment(
      nodes, planes, RootNode(), start, end,
      [&](const traceStep_t& piece) {
        if (piece.nodeNum == 0) {
          stop(piece, 0);
          // A trace that starts in solid space may be asked to go on until it leaves it.
          if (trace.lastArea == 0 && trace.leaveSolid) {
            stopped = false;
            return true;
          }
          return false;
        }
        const int areaNum = -piece.nodeNum;
        const kyAASArea& area = areas[areaNum];
        if ((area.flags & trace.flags) || (area.travelFlags & trace.travelFlags)) {
          stop(piece, areaNum);
          return false;
        }
        trace.lastArea = areaNum;
        if (trace.numAreas < trace.maxAreas) {
          if (trace.areas) trace.areas[trace.numAreas] = areaNum;
          if (trace.points) trace.points[trace.numAreas] = piece.start;
          trace.numAreas++;
        }
        return true;
      },
      [](const traceStep_t&) { return false; });
  if (stopped) {
    return true;
  }
  if (trace.lastArea != 0) {
    trace.fraction = 1.0f;
    trace.endpos = end;
  } else {
    trace.fraction = 0.0f;
    trace.endpos = start;
  }
  trace.planeNum = 0;
  return false;
}

bool kyAASFileLocal::Trace(kyAASHeightTrace& trace, const kyVec3& start, const kyVec3& end) const {
  trace.numPoints = 0;
  DescendSegment(
      nodes, planes, RootNode(), start, end,
      [&](const traceStep_t& piece) {
        // Solid space and area leaves hold no height; only height nodes record one.
        if (piece.nodeNum > 0 && trace.numPoints < trace.maxPoints) {
          const int height = (nodes[piece.nodeNum].flags >> 2) - 8192;
          trace.points[trace.numPoints++] = kyVec3(piece.start.x, piece.start.y, static_cast<float>(height));
        }
        return true;
      },
      [this](const traceStep_t& piece) { return (nodes[piece.nodeNum].flags & NODE_HEIGHT) != 0; });
  return true;
}

struct kyAASFileLocal::floorSearch_t {
  kyVec3 point;
  int areaFlags;
  int excludeTravelFlags;
  float height;  // of the mover's box
  int bestArea;
  float bestDist;
  int secondArea;
  float secondDist;
};

float kyAASFileLocal::FloorDistance(int areaNum, const kyVec3& point, const kyPlane* floor, float vertical,
                                    float horizontal) const {
  // Without a floor plane yet the point counts as standing on the floor.
  float v = 0.0f;
  if (floor) {
    const float across = settings.invGravityDir * floor->Normal();
    v = std::fabs(floor->Distance(point));
    v = across != 0.0f ? v / across : 1e30f;
  }
  if (vertical > v) {
    return v;
  }
  const kyAASArea& area = areas[areaNum];
  float nearest = 1e30f;
  kyVec3 offset(0.0f, 0.0f, 0.0f);
  for (int i = 0; i < area.numEdges; i++) {
    const int e = edgeIndex[area.firstEdge + i];
    const kyAASEdge& edge = edges[e < 0 ? -e : e];
    const kyVec3& p1 = vertices[edge.vertexNum[0]];
    const kyVec3 along = vertices[edge.vertexNum[1]] - p1;
    const float lengthSqr = along.LengthSqr();
    if (lengthSqr < 0.1f) continue;
    float u = ((point - p1) * along) / lengthSqr;
    u = u < 0.0f ? 0.0f : (u > 1.0f ? 1.0f : u);
    const kyVec3 o = point - (p1 + along * u);
    if (o.LengthSqr() < nearest) {
      nearest = o.LengthSqr();
      offset = o;
    }
  }
  if (horizontal * horizontal > nearest) {
    const float up = std::fabs(offset * settings.invGravityDir);
    return up < v ? up : v;
  }
  return v;
}

int kyAASFileLocal::DescendPoint(const kyVec3& point, int areaFlags, int excludeTravelFlags,
                                 const kyPlane*& floor) const {
  int nodeNum = RootNode();
  while (nodeNum > 0) {
    const kyAASNode& node = nodes[nodeNum];
    const kyPlane& plane = planes[node.planeNum];
    if (plane.Distance(point) > 0.0f) {
      if (node.flags & NODE_FLOOR) floor = &plane;
      nodeNum = node.children[0];
    } else {
      nodeNum = node.children[1];
    }
  }
  return nodeNum < 0 && Accepted(-nodeNum, areaFlags, excludeTravelFlags) ? -nodeNum : 0;
}

void kyAASFileLocal::BoxSearch(floorSearch_t& search, const kyBounds& box, int nodeNum, const kyPlane* floor) const {
  while (nodeNum > 0) {
    const kyAASNode& node = nodes[nodeNum];
    const kyPlane& plane = planes[node.planeNum];
    const int side = box.PlaneSide(plane, 0.1f);
    if (side == SIDE_BACK) {
      nodeNum = node.children[1];
      continue;
    }
    if (side == SIDE_CROSS) {
      // Bounded by the tree depth.
      BoxSearch(search, box, node.children[1], floor);
    }
    if (node.flags & NODE_FLOOR) floor = &plane;
    nodeNum = node.children[0];
  }
  if (nodeNum < 0 && Accepted(-nodeNum, search.areaFlags, search.excludeTravelFlags)) {
    const float dist = FloorDistance(-nodeNum, search.point, floor, search.height, FLOOR_HORIZONTAL_LIMIT);
    if (search.bestDist - search.height > dist && search.secondDist > dist) {
      search.secondArea = -nodeNum;
      search.secondDist = dist;
    }
  }
}

int kyAASFileLocal::FindAreaForPoint(const kyVec3& point, const kyVec3& unused, int areaFlags,
                                     int excludeTravelFlags) const {
  (void)unused;
  const float height = settings.bounds[1].z - settings.bounds[0].z;
  floorSearch_t search = {point, areaFlags, excludeTravelFlags, height, 0, 1e30f, 0, 1e30f};
  const kyPlane* floor = nullptr;
  if (const int area = DescendPoint(point, areaFlags, excludeTravelFlags, floor)) {
    search.bestArea = area;
    search.bestDist = FloorDistance(area, point, floor, height, FLOOR_HORIZONTAL_LIMIT);
  } else {
    // A mover standing just below a step belongs to the area above it.
    const kyVec3 raised = point + settings.invGravityDir * settings.maxStepHeight;
    floor = nullptr;
    if (const int above = DescendPoint(raised, areaFlags, excludeTravelFlags, floor)) {
      search.bestArea = above;
      search.bestDist = FloorDistance(above, raised, floor, height, FLOOR_HORIZONTAL_LIMIT);
    }
  }
  if (height > search.bestDist) {
    return search.bestArea;
  }
  kyBounds box(point - kyVec3(4.0f, 4.0f, 0.0f), point + kyVec3(4.0f, 4.0f, 0.0f));
  for (int i = 0; i < 4; i++) {
    BoxSearch(search, box, RootNode(), nullptr);
    if (search.secondArea) {
      return search.secondArea;
    }
    box.ExpandSelf(4.0f);
  }
  return search.bestArea;
}

bool kyAASFileLocal::CrossArea(int areaNum, const kyPlane& side, const kyPlane& ahead, crossing_t& entry,
                               crossing_t& exit) {
  entry = {kyVec3(0.0f, 0.0f, 0.0f), 1e30f, 0};
  exit = {kyVec3(0.0f, 0.0f, 0.0f), -1e30f, 0};
  const kyAASArea& area = areas[areaNum];
  const int count = area.numEdges;
  if (crossingSides.Num() < count + 1) {
    crossingSides.SetNum(count + 1);  // kept for later walks
  }
  float* sides = crossingSides.Ptr();
  int negative = 0;
  for (int i = 0; i < count; i++) {
    sides[i] = side.Distance(StartVertex(edgeIndex[area.firstEdge + i]));
    if (std::signbit(sides[i])) negative++;
  }
  if (count > 0 && (negative == 0 || negative == count)) {
    return false;
  }
  sides[count] = count > 0 ? sides[0] : 0.0f;
  for (int i = 0; i < count; i++) {
    if (std::signbit(sides[i]) == std::signbit(sides[i + 1])) continue;
    const int e = edgeIndex[area.firstEdge + i];
    const kyVec3& a = StartVertex(e);
    const kyVec3& b = EndVertex(e);
    const kyVec3 x = a + (b - a) * (sides[i] / (sides[i] - sides[i + 1]));
    const float m = ahead.Distance(x);
    if (m < entry.value) entry = {x, m, e};
    if (m > exit.value) exit = {x, m, e};
  }
  return true;
}

namespace {

// The normal of the walk's planes: the vector divided by its length when it has one, cleaned of
// rounding when it is axial.
kyVec3 WalkNormal(const kyVec3& v) {
  kyVec3 n = v;
  n.Normalize();
  n.SnapAxialNormal();
  return n;
}

}  // namespace

bool kyAASFileLocal::WalkTrace(kyAASWalkTrace& trace, const kyVec3& start, int startAreaNum, const kyVec3& end,
                               int endAreaNum, int travelFlags) {
  trace.fraction = 0.0f;
  trace.endpos = start;
  trace.areaNum = startAreaNum;
  trace.edgeNum = 0;
  if (!ValidArea(startAreaNum)) {
    trace.areaNum = 0;
    return true;
  }
  const kyVec3 walk = end - start;
  if (walk.LengthSqr() == 0.0f) {
    // Nowhere to go: the walk has arrived.
    trace.fraction = 1.0f;
    trace.endpos = end;
    return true;
  }
  const kyVec3& g = settings.gravityDir;
  kyPlane side(WalkNormal(walk.Cross(g)), 0.0f);
  side.FitThroughPoint(start);
  kyPlane ahead(WalkNormal(g.Cross(side.Normal())), 0.0f);
  ahead.FitThroughPoint(start);
  const float endOffset = ahead.Normal() * end;

  crossing_t entry, exit;
  if (!CrossArea(startAreaNum, side, ahead, entry, exit)) {
    entry = exit = {start, 0.0f, 0};
  }
  ReleaseVisited(0);

  const float maxStepSqr = settings.maxStepHeight * settings.maxStepHeight;
  int current = startAreaNum;
  for (;;) {
    visitedAreas.Append(current);
    areas[current].flags |= AREA_WALK_MARK;
    trace.endpos = exit.point;
    trace.edgeNum = exit.edgeNum;
    if (current == endAreaNum || ahead.Normal() * trace.endpos - endOffset > 0.1f) {
      trace.endpos = end;
      trace.fraction = 1.0f;
      break;
    }
    ahead.FitThroughPoint(trace.endpos);
    const int remembered = visitedAreas.Num();
    int next = 0;
    for (int r = areas[current].reachHead; r != AAS_NO_REACH; r = reachabilities[r].nextFromArea) {
      const kyAASReach& reach = reachabilities[r];
      kyAASArea& to = areas[reach.toAreaNum];
      if ((reach.travelFlags & ~travelFlags) || (to.travelFlags & ~travelFlags) || (to.flags & AREA_WALK_MARK)) {
        continue;
      }
      visitedAreas.Append(reach.toAreaNum);
      to.flags |= AREA_WALK_MARK;
      crossing_t nextEntry, nextExit;
      CrossArea(reach.toAreaNum, side, ahead, nextEntry, nextExit);
      if (nextEntry.value >= 1e30f || nextExit.value < 0.1f) continue;
      kyVec3 delta = trace.endpos - nextEntry.point;
      for (int i = 0; i < 3; i++) {
        if (std::fabs(delta[i]) < kyMath::FLT_EPS) delta[i] = 0.0f;
      }
      const kyVec3 up = g * (delta * g);
      const kyVec3 across = delta - up;
      if (up.LengthSqr() <= maxStepSqr && across.LengthSqr() <= 0.04f) {
        next = reach.toAreaNum;
        entry = nextEntry;
        exit = nextExit;
        break;
      }
    }
    // Candidates turned down on the way are free again; the areas passed stay marked.
    ReleaseVisited(remembered);
    if (!next) {
      trace.fraction = std::sqrt((trace.endpos - start).LengthSqr() / walk.LengthSqr());
      break;
    }
    current = next;
  }
  trace.areaNum = current;
  ReleaseVisited(0);
  return true;
}

void kyAASFileLocal::ReleaseVisited(int keep) {
  // Emptied from the end, so the list keeps its storage between walks.
  while (visitedAreas.Num() > keep) {
    const int last = visitedAreas.Num() - 1;
    areas[visitedAreas[last]].flags &= ~AREA_WALK_MARK;
    visitedAreas.RemoveIndex(last);
  }
}
