// An off-screen OpenGL context for unit tests: Mesa's software rasteriser (llvmpipe) through EGL on
// the surfaceless platform, so GL tests need neither a window nor an X server.
#pragma once

#include <string>

class kyGLTestContext {
public:
  kyGLTestContext() = default;
  kyGLTestContext(const kyGLTestContext&) = delete;
  kyGLTestContext& operator=(const kyGLTestContext&) = delete;
  ~kyGLTestContext() { Destroy(); }

  // Creates a compatibility-profile context with an RGBA8 / depth 24 / stencil 8 off-screen
  // surface of the given size and makes it current on the calling thread. False with the reason
  // in Error() when EGL or the driver refuses.
  bool Create(int width = 16, int height = 16);
  // Releases the context from this thread and destroys it; safe to call twice. The EGL display
  // stays initialised for the rest of the process: unloading the driver between tests would
  // hide its own allocations from the leak checker as leaks of an unloaded module.
  void Destroy();
  bool IsCurrent() const { return context != nullptr; }
  // Hands the context between threads: current on the calling thread, or on no thread. Each answers
  // false when there is no context or EGL refuses.
  bool MakeCurrent();
  bool Release();
  const std::string& Error() const { return error; }

  // A GL or GLX function by name: GL names through EGL, GLX names from the GL library. Null when
  // neither knows it. Usable as the look-up of the engine's GL entry-point table.
  static void* GetProcAddress(const char* name);

private:
  void* context = nullptr;
  void* surface = nullptr;
  std::string error;
};
