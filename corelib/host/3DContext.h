// The window with its OpenGL context and video mode, as the common start-up, the mode change and
// the renderer reach it through one global pointer; and the window request they pass it.
#pragma once

#include <cstdint>

// The window request built from the video settings. The window reads width, height and the
// full-screen flag; it keeps the rest and hands it back unread.
struct videoModeParms_t {
  int32_t width;
  int32_t height;
  bool fullScreen;  // in a 32-bit slot
  int32_t refreshRate;
  int32_t multiSamples;       // bits 0-7 of r_multiSamples
  int32_t multiSamplesExtra;  // bits 8-15 of r_multiSamples
  float scale;                // always 1.0
  bool modeAvailable;
};
static_assert(sizeof(videoModeParms_t) == 32, "window request layout");

// Every field equal (the padding is not compared).
bool VideoModeParmsEqual(const videoModeParms_t& a, const videoModeParms_t& b);

// The pixel format of the window's drawable; only the double-buffered flag is read.
class kyRenderContext {
public:
  virtual ~kyRenderContext() = default;
  virtual void RenderContextHookA() = 0;
  virtual void RenderContextHookB() = 0;
  virtual bool RenderContextQueryA() = 0;
  virtual bool RenderContextQueryB() = 0;
  // Draw and read buffer: the back buffer when double-buffered and r_frontBuffer is 0, else the
  // front buffer; through the active GL table, on the thread that holds the context.
  virtual void SetDrawBuffers() = 0;
  virtual void RenderContextHookC() = 0;
};

class ky3DContext {
public:
  virtual ~ky3DContext() = default;
  // Starts SDL when needed and opens the window; main thread only.
  virtual void Init(const videoModeParms_t* parms) = 0;
  // Clears the GL entry points and ends SDL (the joysticks too).
  virtual void Shutdown() = 0;
  virtual bool SetVideoModeFast(const videoModeParms_t* parms) = 0;
  // Null here; the value is handed back to MakeContextCurrent and ReleaseContext.
  virtual void* GetGLContext() = 0;
  virtual void* GetAuxHandle() { return nullptr; }
  virtual kyRenderContext* GetRenderContext() = 0;
  // Changes the mode of the open window; false (with a warning) when SDL refuses it.
  virtual bool SetVideoMode(const videoModeParms_t* parms) = 0;
  virtual kyRenderContext* GetCurrentRenderContext() = 0;
  // The stored request of the last Init or SetVideoMode.
  virtual videoModeParms_t* GetVideoModeParms() = 0;
  // Operations other platforms use: here they do nothing and answer fixed values.
  virtual void ContextHookF() {}
  // Any GL entry point by name, null when the library lacks it.
  virtual void* GetProcAddress(const char* name) = 0;
  virtual void ContextHookA() {}
  virtual void PrepareWindowedRestart() {}
  virtual bool IsFullscreen() = 0;
  virtual bool IsRenderingSuspended() { return false; }
  virtual void ContextHookB() {}
  // Make the window's context current on the calling thread, or let it go so another thread can
  // take it. The context is current on one thread at a time; the caller orders the hand-over.
  virtual bool MakeContextCurrent(void* context) = 0;
  virtual bool ReleaseContext(void* context) = 0;
  virtual int DisableContext() = 0;
  virtual void SwapBuffers() = 0;
  // 256 entries each; nothing unless the window is open.
  virtual void SetGammaRamp(const uint16_t* red, const uint16_t* green, const uint16_t* blue) = 0;
  virtual bool IsVideoModeAvailable(int width, int height) {
    (void)width, (void)height;
    return true;
  }
  virtual int ContextQueryA() { return 0; }
  virtual const char* ContextTextQuery(int value, int& out) {
    (void)value;
    out = 0;
    return "";
  }
  virtual bool ContextQueryB(int value) { return value == 0; }
  virtual int ContextQueryC() { return 0; }
  virtual void ContextHookC() {}
  virtual void ContextHookD() {}
  // Leaves the out record as it was on this platform.
  virtual void AdjustWindowedMode(const videoModeParms_t* parms, videoModeParms_t* out) { (void)parms, (void)out; }
  virtual void ContextHookE() {}
};

extern ky3DContext* context3D;
