// The render system: until the renderer exists it starts no GL and draws nothing.
#include "renderer/RenderSystem.h"

class kyRenderSystemLocal : public kyRenderSystem {
public:
  void Init() override {}
  void Shutdown() override {}
  bool IsOpenGLRunning() const override { return false; }
  void FlushPendingUpdates() override {}
  int GetThreadedMode() const override { return 0; }
  int GetRenderThreadMarker() const override { return 0; }
};

thread_local int32_t renderSideMarker = 0;

static kyRenderSystemLocal renderSystemLocal;
kyRenderSystem* renderSystem = &renderSystemLocal;

void R_ResetFrameData() {}
void R_InitEnvRenderBindings() {}
void R_ShutdownEnvRenderBindings() {}
