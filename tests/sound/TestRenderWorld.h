// A render world of areas in a row along x, each 100 units long and 400 wide and high, joined by
// square portals of 40 units across at x = 100, 200, ...; it answers the area and portal queries
// and records the debug shapes drawn into it. Everything else does nothing.
#pragma once

#include <string>
#include <vector>

#include "corelib/geometry/Bounds.h"
#include "corelib/geometry/Winding.h"
#include "corelib/math/Matrix.h"
#include "corelib/math/Vector.h"
#include "renderer/RenderWorld.h"

// Builds one winding and one blocking value for each boundary between neighbouring areas, and
// answers the portal queries from these two parallel vectors. Entry i separates areas i and i + 1,
// while callers of the interface know that portal as number i + 1. A state stored with
// SetPortalState shows in the blockingBits of the next GetPortal. The debug methods append to
// shapes in call order, and nothing here empties it, so a test that draws twice must clear it
// between passes.
class kyTestRenderWorld final : public kyRenderWorld {
public:
  struct shape_t {
    std::string kind;  // "arrow", "bounds", "circle", "text"
    kyVec4 color;
    kyVec3 a;          // start, origin
    kyVec3 b;          // end, normal
    float size;        // arrow size, circle radius, text scale
    int lifetime;
    // Holds the drawn string for "text", the step count in decimal for "circle", and is empty for
    // the other kinds.
    std::string text;
  };

  // areas areas; the portals whose numbers (0 for the one at x = 100) are in closed are shut.
  explicit kyTestRenderWorld(int areas, std::vector<int> closed = {}) : numAreas(areas) {
    // Three areas give i = 0 and 1, hence portals at x = 100 and 200; a single area gets none.
    for (int i = 0; i + 1 < areas; i++) {
      const float x = 100.0f * static_cast<float>(i + 1);
      kyWinding* w = new kyWinding;
      // Ordered so that each edge's normal, the plane's normal crossed with the edge, points out.
      for (const kyVec3& p : {kyVec3(x, -20, -20), kyVec3(x, -20, 20), kyVec3(x, 20, 20), kyVec3(x, 20, -20)}) {
        // The first edge runs along +z at y = -20, and (1, 0, 0) x (0, 0, 1) = (0, -1, 0) points
        // away from the centre.
        w->AddPoint(p);
      }
      windings.push_back(w);
      blocking.push_back(0);
    }
    // These numbers are plain indices and are not range checked, so each must be below areas - 1.
    for (int p : closed) blocking[static_cast<size_t>(p)] = PS_BLOCK_VIEW;
  }
  ~kyTestRenderWorld() override {
    for (kyWinding* w : windings) delete w;
  }
  // The windings are owned through raw pointers, so a copy would delete them a second time.
  kyTestRenderWorld(const kyTestRenderWorld&) = delete;
  kyTestRenderWorld& operator=(const kyTestRenderWorld&) = delete;

  int NumAreas() const override { return numAreas; }
  // The lower x face is inside and the upper one outside, so x = 100 belongs to area 1, not area
  // 0. The limits in y and z are both inside.
  int PointInArea(const kyVec3& p) const override {
    if (p.x < 0 || p.x >= 100.0f * static_cast<float>(numAreas) || p.y < -200 || p.y > 200 || p.z < -200 || p.z > 200) {
      return -1;
    }
    return static_cast<int>(p.x / 100.0f);
  }
  int NumPortalsInArea(int area) override { return (area > 0 ? 1 : 0) + (area + 1 < numAreas ? 1 : 0); }
  // An area's portal toward lower x comes first.
  portalInfo_t GetPortal(int area, int index) override {
    // Area 1 maps index 0 to portal 0 and index 1 to portal 1; area 0 has no lower neighbour, so
    // its index 0 is portal 0. The index must be below NumPortalsInArea, since nothing checks it
    // before the vectors are read.
    const int portal = area > 0 && index == 0 ? area - 1 : area;
    portalInfo_t info = {};
    info.areas[0] = area;
    // The area asked about comes first and the far side second.
    info.areas[1] = portal == area ? area + 1 : area - 1;
    // The winding is lent: it stays owned by this world and dies with it.
    info.w = windings[static_cast<size_t>(portal)];
    const float x = 100.0f * static_cast<float>(portal + 1);
    // The normal is +x from whichever side the portal is asked about. Portal index 1 has the plane
    // x - 200 = 0.
    info.plane[0] = 1.0f;
    info.plane[3] = -x;
    info.center[0] = x;
    info.blockingBits = blocking[static_cast<size_t>(portal)];
    info.portalNumber = portal + 1;
    return info;
  }

  void DebugArrow(const kyVec4& color, const kyVec3& start, const kyVec3& end, int size, int lifetime,
                  bool) override {
    shapes.push_back({"arrow", color, start, end, static_cast<float>(size), lifetime, ""});
  }
  void DebugBounds(const kyVec4& color, const kyBounds& bounds, const kyVec3& origin, const kyMat3&,
                   int lifetime) override {
    // Stored as two corners moved by the origin; the axis argument is not recorded.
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

  bool InitFromMap(const char*) override { return true; }
  int AddEntityDef(const renderEntity_t*) override { return 0; }
  void UpdateEntityDef(int, const renderEntity_t*) override {}
  void FreeEntityDef(int) override {}
  const renderEntity_t* GetRenderEntity(int) const override { return nullptr; }
  const renderEntity_t* GetRenderEntity(int) override { return nullptr; }
  int AddLightDef(const renderLight_t*) override { return 0; }
  void UpdateLightDef(int, const renderLight_t*) override {}
  void FreeLightDef(int) override {}
  const renderLight_t* GetRenderLight(int) const override { return nullptr; }
  void UpdateOcclusionTests() override {}
  void GenerateAllInteractions() override {}
  kyRenderModel* EntityDynamicModel(int) override { return nullptr; }
  void SetRenderView(const renderView_t&) override {}
  void QueueRenderScene(const renderView_t&) override {}
  void RenderScene(const renderView_t&) override {}
  int GetViewMatrices(const renderView_t&, float*, float*, bool) override { return 0; }
  int NumPortals() const override { return static_cast<int>(windings.size()); }
  // 0 is no portal's number, as these start at 1.
  int FindPortal(const kyBounds&) const override { return 0; }
  // Takes the numbers GetPortal reports, 1 to NumPortals(), unlike the constructor's list, which
  // starts at 0.
  void SetPortalState(int portal, int bits) override { blocking[static_cast<size_t>(portal - 1)] = bits; }
  int GetPortalState(int portal) override { return blocking[static_cast<size_t>(portal - 1)]; }
  void UpdatePortalOcclusionTests(int) override {}
  // The answer ignores blocking, so a closed portal shows only in its blocking bits.
  bool AreasAreConnected(int, int, portalConnection_t) override { return true; }
  bool AreasAreConnected(int, int, portalFlagNum_t) override { return true; }
  bool AreasAreConnected(int, int) override { return true; }
  int BoundsInAreas(const kyBounds&, int*, int) const override { return 0; }
  void SetAreaPortalFlags(int, int) override {}
  int GetAreaPortalFlags(int) override { return 0; }
  void RegenerateWorld() override {}
  void SetPointGrid(const kyBounds&, const float*, int, int) override {}
  const atmosLightProjection_t* FindAtmosLightProjection(int) const override { return nullptr; }

  std::vector<shape_t> shapes;

private:
  int numAreas;
  std::vector<kyWinding*> windings;
  std::vector<int> blocking;
};
