// A render world: the render geometry of one map and the scenes drawn from it.
#pragma once

#include <cstdint>

class kyDemoFile;

// What one scene is drawn from.
struct renderView_t {
  int32_t viewID;
  int32_t x, y, width, height;
  float fovX, fovY;
  float viewOrigin[3];
  float viewAxis[3][3];
  int32_t time;
  // Half the width and height the view covers in world units; a half-width other than 0 draws
  // the view with an orthographic projection instead of the fields of view.
  float orthoHalfWidth, orthoHalfHeight;
};

class kyRenderWorld {
public:
  virtual ~kyRenderWorld() = default;
  // Loads the map's render geometry; false when it cannot be loaded.
  virtual bool InitFromMap(const char* mapName) = 0;
  virtual void GenerateAllInteractions() = 0;
  virtual void UpdateOcclusionTests() = 0;
  virtual void QueueRenderScene(const renderView_t& view) = 0;

  // Render demos. Recording starts with what a fresh playback needs (the map and the world's
  // current state); playback hands the world one render record at a time, true when the record
  // finished a frame. The time offset is the demo's time base (unused until views carry time).
  virtual void StartWritingDemo(kyDemoFile* demo) { (void)demo; }
  virtual void StopWritingDemo() {}
  virtual bool ProcessDemoCommand(kyDemoFile* demo, renderView_t* view, int* timeOffset) {
    (void)demo, (void)view, (void)timeOffset;
    return false;
  }
};
