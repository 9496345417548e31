// A window that opens nothing and notes the calls the framework makes of it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "corelib/host/3DContext.h"

// Stands in for the window and graphics context. Init and both mode changes note themselves and
// store the parameters given, so the later questions about the mode answer with the last one set.
// Contexts are null, and making one current always succeeds.
class kyRecording3DContext : public ky3DContext {
public:
  void Init(const videoModeParms_t* p) override {
    Note("window.Init");
    parms = *p;
  }
  void Shutdown() override { Note("window.Shutdown"); }
  bool SetVideoModeFast(const videoModeParms_t* p) override {
    Note("window.SetVideoModeFast");
    parms = *p;
    return true;
  }
  void* GetGLContext() override { return nullptr; }
  kyRenderContext* GetRenderContext() override { return nullptr; }
  bool SetVideoMode(const videoModeParms_t* p) override {
    // A 640 by 480 window is noted as "window.SetVideoMode 640x480 windowed".
    Note("window.SetVideoMode " + std::to_string(p->width) + "x" + std::to_string(p->height) +
         (p->fullScreen ? " full" : " windowed"));
    parms = *p;
    return true;
  }
  kyRenderContext* GetCurrentRenderContext() override { return nullptr; }
  // Hands out the stored structure itself, so a caller's change also shows in IsFullscreen.
  videoModeParms_t* GetVideoModeParms() override { return &parms; }
  void* GetProcAddress(const char*) override { return nullptr; }
  void PrepareWindowedRestart() override { Note("window.PrepareWindowedRestart"); }
  bool IsFullscreen() override { return parms.fullScreen; }
  bool MakeContextCurrent(void*) override { return true; }
  bool ReleaseContext(void*) override { return true; }
  int DisableContext() override { return 0; }
  void SwapBuffers() override {}
  void SetGammaRamp(const uint16_t*, const uint16_t*, const uint16_t*) override {}

  // Where the calls are noted; by default into calls.
  std::function<void(const std::string&)> note;
  std::vector<std::string> calls;
  videoModeParms_t parms = {};

private:
  void Note(const std::string& call) {
    if (note) {
      // With a callback set, calls stays empty; a test can so merge these notes with those of
      // other objects in one ordered list.
      note(call);
    } else {
      calls.push_back(call);
    }
  }
};
