// A render world: the render geometry of one map and the scenes drawn from it.
#pragma once

#include <cstdint>

// What one scene is drawn from.
struct renderView_t {
  int32_t viewID;
  int32_t x, y, width, height;
  float fovX, fovY;
  float viewOrigin[3];
  float viewAxis[3][3];
  int32_t time;
};

class kyRenderWorld {
public:
  virtual ~kyRenderWorld() = default;
  // Loads the map's render geometry; false when it cannot be loaded.
  virtual bool InitFromMap(const char* mapName) = 0;
  virtual void GenerateAllInteractions() = 0;
  virtual void UpdateOcclusionTests() = 0;
  virtual void QueueRenderScene(const renderView_t& view) = 0;
};
