// The render system's interface as the engine framework calls it, reached through one global pointer.
#pragma once

#include <cstdint>

class kyRenderSystem {
public:
  virtual ~kyRenderSystem() = default;

  virtual void Init() = 0;
  virtual void Shutdown() = 0;
  // False on a dedicated server.
  virtual bool IsOpenGLRunning() const = 0;
  virtual void FlushPendingUpdates() = 0;
  // Non-zero when the back end may run on a render thread of its own.
  virtual int GetThreadedMode() const = 0;
  // 1 while a render thread exists, else 0.
  virtual int GetRenderThreadMarker() const = 0;
};

extern kyRenderSystem* renderSystem;

// Set to the render-thread marker on the render thread (and on the main thread while it runs the
// back end itself), 0 otherwise; printing is dropped on that side.
extern thread_local int32_t renderSideMarker;

// Frees the frame's deferred surfaces and rewinds the frame memory.
void R_ResetFrameData();
// The declaration callback of "renderBinding" declarations; after the declaration manager starts.
void R_InitEnvRenderBindings();
void R_ShutdownEnvRenderBindings();
