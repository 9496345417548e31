// The navigation file object: its loaders and writers of both forms, the checks every load ends
// with, and the queries of the interface.
#pragma once

#include "collision/AASFile.h"

class kyFile;
class kyLexer;

class kyAASFileLocal : public kyAASFile {
public:
  kyAASFileLocal();
  ~kyAASFileLocal() override = default;

  int GetReachNameValue(const char* name) const override;
  int MemorySize() const override;
  int DataSize() const override;
  int ClusterTableSize() const override;
  int ReachPairTableSize() const override;
  kyVec3 EdgeCenter(int edgeNum) const override;
  kyVec3 AreaCenter(int areaNum) const override;
  kyBounds EdgeBounds(int edgeNum) const override;
  kyBounds AreaBounds(int areaNum) const override;
  int PointAreaNum(const kyVec3& origin) const override;
  int FindAreaForPoint(const kyVec3& point, const kyVec3& unused, int areaFlags, int excludeTravelFlags) const override;
  int FindAreaInBounds(const kyBounds& bounds, int areaFlags, int excludeTravelFlags) const override;
  bool PushPointIntoArea(int areaNum, kyVec3& point) const override;
  bool Trace(kyAASTrace& trace, const kyVec3& start, const kyVec3& end) const override;
  bool Trace(kyAASHeightTrace& trace, const kyVec3& start, const kyVec3& end) const override;
  bool WalkTrace(kyAASWalkTrace& trace, const kyVec3& start, int startAreaNum, const kyVec3& end, int endAreaNum,
                 int travelFlags) override;

  // Loads the binary form (the name with "b" added) and else the text form; false when neither
  // loads or the file is out of date for the expected map CRC. A file that fails its checks is
  // refused with a warning naming it.
  bool Load(const char* fileName, uint32_t mapFileCRC);
  bool LoadBinary(const char* fileName, uint32_t mapFileCRC);
  // Write under fs_devpath; WriteText also writes the binary form beside the text.
  bool WriteText(const char* fileName, uint32_t mapFileCRC);
  bool WriteBinary(const char* fileName, uint32_t mapFileCRC);

  // Turns every element of every list from little-endian order into the host's (nothing on a
  // little-endian host).
  void SwapLittleEndian();
  // Clears every area's reachability links and frees the reachabilities and their names.
  void ClearReachabilities();
  // Whether the plane splits the area's boundary: some, but not all, start vertices lie behind it.
  bool PlaneSplitsArea(const kyPlane& plane, int areaNum) const;

  // The file's scratch list of WalkTrace, kept between walks.
  kyList<int32_t> visitedAreas;

private:
  // The start vertex of a signed edge (the second vertex of a negative one).
  const kyVec3& StartVertex(int32_t signedEdge) const {
    return signedEdge < 0 ? vertices[edges[-signedEdge].vertexNum[1]] : vertices[edges[signedEdge].vertexNum[0]];
  }
  const kyVec3& EndVertex(int32_t signedEdge) const {
    return signedEdge < 0 ? vertices[edges[-signedEdge].vertexNum[0]] : vertices[edges[signedEdge].vertexNum[1]];
  }
  bool ValidArea(int areaNum) const { return areaNum >= 0 && areaNum < areas.Num(); }
  // The first node of the tree, 0 (solid space) when the file holds fewer than two nodes.
  int RootNode() const { return nodes.Num() < 2 ? 0 : 1; }
  bool Accepted(int areaNum, int areaFlags, int excludeTravelFlags) const {
    const kyAASArea& a = areas[areaNum];
    return (a.flags & areaFlags) != 0 && (a.travelFlags & excludeTravelFlags) == 0;
  }

  bool ParseText(kyLexer& src, const char* fileName, uint32_t mapFileCRC);
  // Checks every index of the file and the tree, linking the reachabilities into their areas on
  // the way; false with a warning naming the file when one fails. Sets treeDepth.
  bool Validate(const char* fileName);
  // Walks the tree from node 1 as a tree, refusing a node reached twice; sets treeDepth.
  bool WalkTree(const char* fileName);
  // Marks the areas whose centre pushes into them.
  void FinishLoad();
  int treeDepth = 0;

  struct floorSearch_t;
  float FloorDistance(int areaNum, const kyVec3& point, const kyPlane* floor, float vertical, float horizontal) const;
  // The accepted area of the point's leaf (0 when none) and the last floor plane passed on the way.
  int DescendPoint(const kyVec3& point, int areaFlags, int excludeTravelFlags, const kyPlane*& floor) const;
  void BoxSearch(floorSearch_t& search, const kyBounds& box, int nodeNum, const kyPlane* floor) const;
  int BoundsAreaSearch(int nodeNum, const kyBounds& bounds, int areaFlags, int excludeTravelFlags) const;

  struct crossing_t {
    kyVec3 point;
    float value;
    int32_t edgeNum;
  };
  // Where the line of plane side enters and leaves the area along the walk (measured by ahead);
  // false when it misses the area.
  bool CrossArea(int areaNum, const kyPlane& side, const kyPlane& ahead, crossing_t& entry, crossing_t& exit);
  // Clears the marks of the visited areas after the first keep and drops them from the list.
  void ReleaseVisited(int keep);
  // The side values of an area's start vertices during a walk (bounded by the edge index, which
  // every area's edges lie in); grown to the most edges walked and kept.
  kyList<float> crossingSides;
};
