// Convex polygons of points with texture coordinates, in heap, fixed and growing storage.
#pragma once

#include <cstdint>

#include "corelib/containers/List.h"
#include "corelib/geometry/Bounds.h"
#include "corelib/math/Plane.h"
#include "corelib/math/Vector.h"

// Side codes of a winding against a plane.
enum {
  WINDING_SIDE_FRONT = 0,
  WINDING_SIDE_BACK = 1,
  WINDING_SIDE_ON = 2,
  WINDING_SIDE_CROSS = 3
};

constexpr int MAX_POINTS_ON_WINDING = 64;
constexpr float MAX_WORLD_COORD_WINDING = 131072.0f;

class kyWinding {
public:
  kyWinding() = default;
  kyWinding(const kyWinding&) = delete;
  kyWinding& operator=(const kyWinding&) = delete;
  virtual ~kyWinding();

  // Frees the storage; fixed and growing windings return to their built-in array.
  virtual void Clear();
  // Gives room for n points (heap storage rounded up to 4); keep copies the current points.
  virtual bool ReAllocate(int n, bool keep);

  int GetNumPoints() const { return numPoints; }
  int GetAllocedSize() const { return allocedSize; }
  const kyVec5& operator[](int i) const { return p[i]; }
  kyVec5& operator[](int i) { return p[i]; }
  const kyVec5* Points() const { return p; }
  // Resizes to n points keeping the current ones; new points are left for the caller to fill.
  void SetPointCount(int n) {
    if (n >= 0 && EnsureAlloced(n, true)) numPoints = n;
  }
  // Appends one point; false when the storage cannot grow.
  bool AddPoint(const kyVec5& v);
  bool AddPoint(const kyVec3& v) { return AddPoint(kyVec5(v.x, v.y, v.z, 0.0f, 0.0f)); }

  // A square of half side size in the plane normal.x = dist.
  void BaseForPlane(const kyVec3& normal, float dist, float size);
  void BaseForPlane(const kyPlane& plane) { BaseForPlane(plane.Normal(), -plane.d, MAX_WORLD_COORD_WINDING); }
  kyWinding* Copy() const;
  kyWinding* Reverse() const;
  void ReverseSelf();

  void insertPoint(const kyVec3& point, int spot);
  void removePoint(int point);
  void RemoveCoincidentPoints(float epsilon = 0.1f);
  void RemoveCollinearPoints(const kyVec3& normal, float epsilon = 0.1f);

  float GetArea() const;
  kyVec3 GetCenter() const;
  float GetRadius(const kyVec3& center) const;
  void GetBounds(kyBounds& bounds) const;
  kyBounds GetBoundsByValue() const {
    kyBounds b;
    GetBounds(b);
    return b;
  }
  void GetPlane(kyPlane& plane) const;
  kyPlane GetPlane() const {
    kyPlane pl;
    GetPlane(pl);
    return pl;
  }
  void GetPlane(kyVec3& normal, float& dist) const;
  kyVec3 GetNormal() const;
  float PlaneDistance(const kyPlane& plane) const;
  int PlaneSide(const kyPlane& plane, float epsilon = 0.1f) const;
  bool IsTiny() const { return IsTiny(0.2f); }
  bool IsTiny(float epsilon) const;
  bool IsHuge() const { return IsHuge(MAX_WORLD_COORD_WINDING); }
  bool IsHuge(float limit) const;
  void Print() const;
  bool Check(bool print = true) const;

  // Clipping and splitting by a plane.
  bool ClipInPlace(const kyPlane& plane, float epsilon = 0.1f, bool keepOn = false);
  int Split(const kyPlane& plane, float epsilon, kyWinding** back);
  int Split(const kyPlane& plane, float epsilon, kyWinding& front, kyWinding& back) const;
  int Split(const kyPlane& plane, float epsilon, kyWinding** front, kyWinding** back) const;
  // Forms whose edge numbers (one per point, for the edge it starts) follow the points;
  // edges lying in the cutting plane get newEdgeNum. Codes: 0 untouched, 1 emptied, 2 all on, 3 clipped.
  int ClipInPlace(kyList<int>& edgeNums, const kyPlane& plane, int newEdgeNum, float epsilon = 0.1f,
                  bool keepOn = false);
  // The two arrays handed out are the caller's to free with delete[].
  int Split(const int* edgeNums, const kyPlane& plane, int newEdgeNum, float epsilon, kyWinding** front,
            kyWinding** back, int** frontEdgeNums, int** backEdgeNums) const;

  // Side codes and double distances of every point, entry numPoints repeating entry 0.
  void Classify(const kyPlane& plane, float epsilon, double* dists, uint8_t* sides, int counts[3]) const;
  // The crossing point of the edge from point i to the next, interpolated from its front end.
  kyVec5 CrossingPoint(const kyPlane& plane, int i, const double* dists, const uint8_t* sides) const;
  // True when the winding's own plane faces along the given plane's normal.
  bool FacesPlane(const kyPlane& plane) const;

  // Hulls, merging and intersection tests.
  void AddToHull(const kyVec3& point, const kyVec3& normal, float epsilon = 0.1f);
  void AddToHull(const kyWinding* other, const kyVec3& normal, float epsilon = 0.1f);
  kyWinding* MergeWith(const kyWinding* other, const kyVec3& planeNormal, bool keepAll = false) const;
  bool IsConcaveWith(const kyWinding& other, const kyVec3& normal, const kyVec3& otherNormal, float dist,
                     float otherDist) const;
  bool InsertPointOnEdge(const kyVec3& point, const kyPlane& plane, float epsilon = 0.1f, int* spot = nullptr);
  bool PointInside(const kyVec3& normal, const kyVec3& point, float epsilon) const;
  bool RayIntersection(const kyPlane& plane, const kyVec3& start, const kyVec3& dir, float& scale,
                       bool backFaceCull = false) const;
  bool LineIntersection(const kyPlane& plane, const kyVec3& start, const kyVec3& end,
                        bool backFaceCull = false) const;
  // Writes three indexes per triangle into room for 3 * numPoints ints; returns the count written.
  int TriangulateFan(int* indexes, float epsilon = 0.1f) const;

protected:
  // Makes room for n points when the storage is smaller; false when it cannot grow.
  bool EnsureAlloced(int n, bool keep = false) { return n <= allocedSize || ReAllocate(n, keep); }

  int numPoints = 0;
  kyVec5* p = nullptr;
  int allocedSize = 0;
};

class kyFixedWinding : public kyWinding {
public:
  kyFixedWinding() {
    p = data;
    allocedSize = MAX_POINTS_ON_WINDING;
  }
  ~kyFixedWinding() override {
    p = nullptr;
    allocedSize = 0;
  }
  void Clear() override { numPoints = 0; }
  bool ReAllocate(int n, bool keep) override;
  using kyWinding::Split;
  // Keeps the front part in place and writes the back part into back; never allocates.
  int Split(kyFixedWinding* back, const kyPlane& plane, float epsilon = 0.1f);

protected:
  kyVec5 data[MAX_POINTS_ON_WINDING];
};

class kyGrowingWinding : public kyWinding {
public:
  kyGrowingWinding() {
    p = data;
    allocedSize = MAX_POINTS_ON_WINDING;
  }
  ~kyGrowingWinding() override {
    if (p == data) {
      p = nullptr;
    }
  }
  void Clear() override;
  bool ReAllocate(int n, bool keep) override;

protected:
  kyVec5 data[MAX_POINTS_ON_WINDING];
};
