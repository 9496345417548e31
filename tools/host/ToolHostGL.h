// The host's GL side: a frame buffer object for each window handle a tool prepares, and the render
// targets it hands out, over the entry points of the current context.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "tools/common/ToolAPI.h"

class kyImageManager;

class zuToolHostGL {
public:
  typedef void* (*procLookup_t)(const char* name);
  // False when the context lacks frame buffer objects.
  bool Init(procLookup_t lookup);
  zuToolHostGL();
  ~zuToolHostGL();
  zuToolHostGL(const zuToolHostGL&) = delete;
  zuToolHostGL& operator=(const zuToolHostGL&) = delete;

  // A window's surface of width x height (WINDOW_SIZE square when not given); a later MakeCurrent
  // with another size makes the surface over at that size.
  void PrepareWindow(void* handle, int width = WINDOW_SIZE, int height = WINDOW_SIZE);
  bool MakeCurrent(void* handle, int width = 0, int height = 0);
  void Finish();
  std::vector<uint8_t> ReadWindow(void* handle, int& width, int& height);

  // With an image manager, the colour buffers are engine images named "<name>_<index>" (a
  // name a held target has already gets "#<n>" added).
  zuRenderTarget* Acquire(const char* name, const renderTargetParms_t& parms, kyImageManager* images);
  void Release(zuRenderTarget* target);
  // Releases every target (before the image manager their buffers' images belong to stops).
  void ReleaseAll();
  void EndTargets();
  int BoundFrameBuffer() const;
  std::vector<zuRenderTarget*> Targets() const;
  std::vector<void*> WindowHandles() const;
  // A colour buffer's pixels as RGBA rows from the bottom; empty for a target not handed out.
  std::vector<uint8_t> ReadTarget(zuRenderTarget* target, int index);

  static constexpr int WINDOW_SIZE = 64;

  struct functions_t;

private:
  struct surface_t;
  class target_t;
  bool ready = false;
  int targetSerial = 0;
  std::unique_ptr<functions_t> f;
  std::map<void*, std::unique_ptr<surface_t>> windows;
  std::vector<std::unique_ptr<target_t>> targets;
};
