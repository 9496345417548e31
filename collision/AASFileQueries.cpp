// The simpler queries of a navigation file: sizes, named values, edge and area geometry, the area
// of a point or a box, and moving a point into an area.
#include <cmath>

#include "collision/AASFileLocal.h"

namespace {

// Bytes of the file object and of the stored data besides the lists.
constexpr int OBJECT_BYTES = 356;
constexpr int DATA_BYTES = 180;

// Both helpers count in 64 bits, so the sums in MemorySize and DataSize narrow to int only once,
// at the return.
template <typename T>
int64_t Capacity(const kyList<T>& list) {
  return static_cast<int64_t>(list.NumAllocated()) * static_cast<int64_t>(sizeof(T));
}
template <typename T>
int64_t Used(const kyList<T>& list) {
  return static_cast<int64_t>(list.Num()) * static_cast<int64_t>(sizeof(T));
}

// Holds no point yet, so the first one added sets its extent; also the answer for edges and areas
// that do not exist.
kyBounds ClearedBounds() {
  kyBounds b;
  b.Clear();
  return b;
}

}  // namespace

// Ignores case and takes the first match. The -1 for an unknown name looks the same as a stored
// value of -1.
int kyAASFileLocal::GetReachNameValue(const char* text) const {
  for (const kyAASReachName& n : reachNames) {
    if (kyStr::CompareNoCase(n.name, text) == 0) {
      return n.value;
    }
  }
  return -1;
}

// Counts the room the lists have allocated, where DataSize counts only elements in use: 100
// elements of 12 bytes in a list with room for 128 add 1536 here and 1200 there.
int kyAASFileLocal::MemorySize() const {
  const int64_t bytes = OBJECT_BYTES + Capacity(planes) + Capacity(vertices) + Capacity(edges) + Capacity(edgeIndex) +
                        Capacity(reachabilities) + Capacity(areas) + Capacity(nodes) + Capacity(portals) +
                        Capacity(portalIndex) + Capacity(clusters) + Capacity(obstaclePVS);
  return static_cast<int>(bytes);
}

int kyAASFileLocal::DataSize() const {
  const int64_t bytes = DATA_BYTES + Used(planes) + Used(vertices) + Used(edges) + Used(edgeIndex) +
                        Used(reachabilities) + Used(areas) + Used(nodes) + Used(portals) + Used(portalIndex) +
                        Used(clusters) + Used(obstaclePVS);
  return static_cast<int>(bytes);
}

// Clusters with counts 3 and 5 and two portals give squares 34 and sum 8, so the result is 3 * (34
// + 2 * 8) = 150.
int kyAASFileLocal::ClusterTableSize() const {
  int64_t squares = 0, sum = 0;
  for (const kyAASCluster& c : clusters) {
    squares += static_cast<int64_t>(c.count) * c.count;
    sum += c.count;
  }
  return static_cast<int>(3 * (squares + static_cast<int64_t>(portals.Num()) * sum));
}

// Each flagged area pairs every reachability leaving it with every one entering it: 3 leaving and
// 4 entering make 12 pairs and add 24 to the result.
int kyAASFileLocal::ReachPairTableSize() const {
  int64_t pairs = 0;
  for (const kyAASArea& a : areas) {
    if (!(a.flags & AREA_REACH_PAIRS)) continue;
    int64_t leaving = 0, entering = 0;
    // A reachability sits in two chains at once, one through nextFromArea and one through
    // nextIntoArea, so each count must follow its own link.
    for (int r = a.reachHead; r != AAS_NO_REACH; r = reachabilities[r].nextFromArea) leaving++;
    for (int r = a.reverseReachHead; r != AAS_NO_REACH; r = reachabilities[r].nextIntoArea) entering++;
    pairs += leaving * entering;
  }
  return static_cast<int>(2 * pairs);
}

// Takes a plain edge number, not a signed edgeIndex entry: a negative one gives the origin, just
// as a number past the end does.
kyVec3 kyAASFileLocal::EdgeCenter(int edgeNum) const {
  if (edgeNum < 0 || edgeNum >= edges.Num()) {
    return kyVec3(0.0f, 0.0f, 0.0f);
  }
  const kyAASEdge& e = edges[edgeNum];
  return (vertices[e.vertexNum[0]] + vertices[e.vertexNum[1]]) * 0.5f;
}

// The mean of the edge midpoints, each weighing the same whatever the edge's length, so many short
// edges on one side pull the center that way.
kyVec3 kyAASFileLocal::AreaCenter(int areaNum) const {
  kyVec3 center(0.0f, 0.0f, 0.0f);
  if (!ValidArea(areaNum) || areas[areaNum].numEdges == 0) {
    return center;
  }
  const kyAASArea& a = areas[areaNum];
  for (int i = 0; i < a.numEdges; i++) {
    const int e = edgeIndex[a.firstEdge + i];
    center += EdgeCenter(e < 0 ? -e : e);
  }
  return center * (1.0f / static_cast<float>(a.numEdges));
}

// Accepts signed edgeIndex entries, unlike EdgeCenter, because the box is the same in either
// direction.
kyBounds kyAASFileLocal::EdgeBounds(int edgeNum) const {
  const int e = edgeNum < 0 ? -edgeNum : edgeNum;
  if (e < 0 || e >= edges.Num()) {
    return ClearedBounds();
  }
  kyBounds b(vertices[edges[e].vertexNum[0]]);
  b.AddPoint(vertices[edges[e].vertexNum[1]]);
  return b;
}

kyBounds kyAASFileLocal::AreaBounds(int areaNum) const {
  kyBounds b = ClearedBounds();
  if (!ValidArea(areaNum)) {
    return b;
  }
  const kyAASArea& a = areas[areaNum];
  for (int i = 0; i < a.numEdges; i++) {
    b.AddBounds(EdgeBounds(edgeIndex[a.firstEdge + i]));
  }
  return b;
}

// Positive child numbers are nodes, negative ones are areas and 0 is solid space, so a walk ending
// at -7 returns area 7 and one ending at 0 returns 0.
int kyAASFileLocal::PointAreaNum(const kyVec3& origin) const {
  int nodeNum = RootNode();
  while (nodeNum > 0) {
    const kyAASNode& node = nodes[nodeNum];
    // A point exactly on the plane goes to children[1], as it does in DescendPoint.
    nodeNum = planes[node.planeNum].Distance(origin) > 0.0f ? node.children[0] : node.children[1];
  }
  return -nodeNum;
}

// Returns the first accepted area in tree order, not the nearest or largest. Where the box crosses
// a plane, the back child is searched by recursion and the front child by going on with the loop.
int kyAASFileLocal::BoundsAreaSearch(int nodeNum, const kyBounds& bounds, int areaFlags,
                                     int excludeTravelFlags) const {
  while (nodeNum > 0) {
    const kyAASNode& node = nodes[nodeNum];
    const int side = bounds.PlaneSide(planes[node.planeNum], 0.1f);
    if (side == SIDE_FRONT) {
      nodeNum = node.children[0];
    } else if (side == SIDE_BACK) {
      nodeNum = node.children[1];
    } else {
      // The tree is at most MAX_AAS_TREE_DEPTH deep, which bounds the recursion.
      if (const int area = BoundsAreaSearch(node.children[1], bounds, areaFlags, excludeTravelFlags)) {
        return area;
      }
      nodeNum = node.children[0];
    }
  }
  // A rejected area gives 0 like solid space, which lets the caller one level up go on into its
  // front child.
  if (nodeNum < 0 && Accepted(-nodeNum, areaFlags, excludeTravelFlags)) {
    return -nodeNum;
  }
  return 0;
}

int kyAASFileLocal::FindAreaInBounds(const kyBounds& bounds, int areaFlags, int excludeTravelFlags) const {
  return BoundsAreaSearch(RootNode(), bounds, areaFlags, excludeTravelFlags);
}

// Returns true only when the point was moved; false leaves it untouched, whether it needed no push
// or the area is invalid or has no edges.
bool kyAASFileLocal::PushPointIntoArea(int areaNum, kyVec3& point) const {
  if (!ValidArea(areaNum) || areas[areaNum].numEdges == 0) {
    return false;
  }
  const kyAASArea& area = areas[areaNum];
  const kyVec3 given = point;
  kyVec3 p = point;
  bool pushed = false, onEdge = false;
  kyVec3 closest = given;
  float closestDist = 1e30f;
  for (int i = 0; i < area.numEdges; i++) {
    const int e = edgeIndex[area.firstEdge + i];
    if (edges[e < 0 ? -e : e].flags & EDGE_NO_PUSH) continue;
    const kyVec3& a = StartVertex(e);
    const kyVec3& b = EndVertex(e);
    // Measured from the given point, not the pushed one, so the fallback corner does not depend on
    // earlier pushes.
    const float d = (a - given).LengthSqr();
    if (d < closestDist) {
      closestDist = d;
      closest = a;
    }
    const kyVec3 along = b - a;
    kyVec3 normal = along.Cross(settings.invGravityDir);
    // An edge running along gravity has no sideways normal and cannot push, though its start
    // vertex still counts as a corner above.
    if (normal.Normalize() < kyMath::FLT_EPS) continue;
    normal.SnapAxialNormal();
    const float dist = normal * p - normal * b;
    if (dist < 0.0f) {
      // dist is negative here, so this moves p inward onto the edge's plane: with normal (1, 0, 0)
      // and dist -3, x grows by 3. Later edges work on the moved point.
      p -= normal * dist;
      pushed = true;
    } else if (std::fabs(dist) >= 0.1f) {
      continue;
    }
    // True when p lies between the two ends of the edge, not merely on its endless plane.
    if ((p - a) * along >= 0.0f && (p - b) * along <= 0.0f) {
      onEdge = true;
    }
  }
  if (!pushed) {
    return false;
  }
  // If p came to lie beside no edge, the nearest corner found is used instead.
  point = onEdge ? p : closest;
  return true;
}

// Looks at one start vertex per edge. A vertex exactly on the plane counts as not behind; of four,
// 1 to 3 behind is a split, 0 or 4 is not.
bool kyAASFileLocal::PlaneSplitsArea(const kyPlane& plane, int areaNum) const {
  if (!ValidArea(areaNum)) {
    return false;
  }
  const kyAASArea& area = areas[areaNum];
  int behind = 0;
  for (int i = 0; i < area.numEdges; i++) {
    if (plane.Distance(StartVertex(edgeIndex[area.firstEdge + i])) < 0.0f) behind++;
  }
  return behind > 0 && behind < area.numEdges;
}
