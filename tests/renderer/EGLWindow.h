// A window over the off-screen test context, shared by the renderer tests and benchmarks (no test
// framework here): making it current is an EGL hand-over; hand-overs, swaps and ramps are counted.
#pragma once

#include <atomic>
#include <cstdint>

#include "corelib/host/3DContext.h"
#include "tests/support/GLTestContext.h"

// The off-screen context draws into its only buffer: nothing to choose.
class kyEGLRenderContext : public kyRenderContext {
public:
  void RenderContextHookA() override {}
  void RenderContextHookB() override {}
  bool RenderContextQueryA() override { return true; }
  bool RenderContextQueryB() override { return true; }
  void SetDrawBuffers() override {}
  void RenderContextHookC() override {}
};

class kyEGL3DContext : public ky3DContext {
public:
  void Init(const videoModeParms_t*) override {}
  void Shutdown() override {}
  bool SetVideoModeFast(const videoModeParms_t*) override { return true; }
  void* GetGLContext() override { return nullptr; }
  kyRenderContext* GetRenderContext() override { return nullptr; }
  bool SetVideoMode(const videoModeParms_t*) override { return true; }
  kyRenderContext* GetCurrentRenderContext() override { return currentRenderContext; }
  videoModeParms_t* GetVideoModeParms() override { return &parms; }
  void* GetProcAddress(const char* name) override { return kyGLTestContext::GetProcAddress(name); }
  bool IsFullscreen() override { return false; }
  bool MakeContextCurrent(void*) override {
    makeCurrents++;
    return gl && gl->MakeCurrent();
  }
  bool ReleaseContext(void*) override {
    releases++;
    return gl && gl->Release();
  }
  int DisableContext() override { return 0; }
  void SwapBuffers() override { swaps++; }
  void SetGammaRamp(const uint16_t* red, const uint16_t*, const uint16_t*) override {
    for (int i = 0; i < 256; i++) {
      ramp[i] = red[i];
    }
    ramps++;
  }

  kyGLTestContext* gl = nullptr;
  kyEGLRenderContext ownRenderContext;
  kyRenderContext* currentRenderContext = &ownRenderContext;
  videoModeParms_t parms = {};
  std::atomic<int> makeCurrents{0};
  std::atomic<int> releases{0};
  std::atomic<int> swaps{0};
  int ramps = 0;
  uint16_t ramp[256] = {};
};
