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

struct kyTestRenderWorld : kyRenderWorld {
  bool InitFromMap(const char* map) override { return map && map[0]; }
  void GenerateAllInteractions() override {}
  void UpdateOcclusionTests() override {}
  void QueueRenderScene(const renderView_t&) override {}
};
