// The render system's interface as the engine framework calls it, reached through one global pointer.
#pragma once

class kyRenderSystem {
public:
  virtual ~kyRenderSystem() = default;

  virtual void Init() = 0;
  virtual void Shutdown() = 0;
  // False on a dedicated server.
  virtual bool IsOpenGLRunning() const = 0;
  virtual void FlushPendingUpdates() = 0;
};

extern kyRenderSystem* renderSystem;

// Frees the frame's deferred surfaces and rewinds the frame memory.
void R_ResetFrameData();
// The declaration callback of "renderBinding" declarations; after the declaration manager starts.
void R_InitEnvRenderBindings();
void R_ShutdownEnvRenderBindings();
