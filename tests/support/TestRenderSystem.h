// A render system and a render world that draw nothing, for test programs and fuzz entries that
// link no renderer of their own or put one in place of the engine's. Tests derive from them to
// record the calls they look at.
#pragma once

#include "renderer/RenderSystem.h"
#include "renderer/RenderWorld.h"

struct kyTestRenderSystem : kyRenderSystem {
  void Init() override {}
  void Shutdown() override {}
  bool IsOpenGLRunning() const override { return glRunning; }
  void FlushPendingUpdates() override {}
  int GetThreadedMode() const override { return 0; }
  int GetRenderThreadMarker() const override { return 0; }
  bool glRunning = true;
};

// Keeps no definitions: adds hand out handle 0 and gets return null.
struct kyTestRenderWorld : kyRenderWorld {
  bool InitFromMap(const char* map) override { return map && map[0]; }
  int AddEntityDef(const renderEntity_t*) override { return 0; }
  void UpdateEntityDef(int, const renderEntity_t*) override {}
  void FreeEntityDef(int) override {}
  const renderEntity_t* GetRenderEntity(int) const override { return nullptr; }
  const renderEntity_t* GetRenderEntity(int) override { return nullptr; }
  int AddLightDef(const renderLight_t*) override { return 0; }
  void UpdateLightDef(int, const renderLight_t*) override {}
  void FreeLightDef(int) override {}
  const renderLight_t* GetRenderLight(int) const override { return nullptr; }
  kyRenderModel* EntityDynamicModel(int) override { return nullptr; }
  void RegenerateWorld() override {}
  void GenerateAllInteractions() override {}
  void UpdateOcclusionTests() override {}
  void SetRenderView(const renderView_t&) override {}
  void QueueRenderScene(const renderView_t&) override {}
  void RenderScene(const renderView_t&) override {}
  int GetViewMatrices(const renderView_t&, float*, float*, bool) override { return 0; }
  // No map: no portals, and no areas to find or connect.
  int NumPortals() const override { return 0; }
  int FindPortal(const kyBounds&) const override { return 0; }
  void SetPortalState(int, int) override {}
  int GetPortalState(int) override { return 0; }
  void UpdatePortalOcclusionTests(int) override {}
  bool AreasAreConnected(int, int, portalConnection_t) override { return false; }
  bool AreasAreConnected(int, int, portalFlagNum_t) override { return false; }
  bool AreasAreConnected(int, int) override { return false; }
  int NumAreas() const override { return 0; }
  int PointInArea(const kyVec3&) const override { return -1; }
  int BoundsInAreas(const kyBounds&, int*, int) const override { return 0; }
  int NumPortalsInArea(int) override { return 0; }
  portalInfo_t GetPortal(int, int) override { return portalInfo_t{}; }
  void SetAreaPortalFlags(int, int) override {}
  int GetAreaPortalFlags(int) override { return 0; }
  void SetPointGrid(const kyBounds&, const float*, int, int) override {}
  const atmosLightProjection_t* FindAtmosLightProjection(int) const override { return nullptr; }
};
