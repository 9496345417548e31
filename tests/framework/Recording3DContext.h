// A window that opens nothing and notes the calls the framework makes of it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "corelib/host/3DContext.h"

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
  void* GetAuxHandle() override { return nullptr; }
  kyRenderContext* GetRenderContext() override { return nullptr; }
  bool SetVideoMode(const videoModeParms_t* p) override {
    Note("window.SetVideoMode " + std::to_string(p->width) + "x" + std::to_string(p->height) +
         (p->fullScreen ? " full" : " windowed"));
    parms = *p;
    return true;
  }
  kyRenderContext* GetCurrentRenderContext() override { return nullptr; }
  videoModeParms_t* GetVideoModeParms() override { return &parms; }
  void ContextHookF() override {}
  void* GetProcAddress(const char*) override { return nullptr; }
  void ContextHookA() override {}
  void PrepareWindowedRestart() override { Note("window.PrepareWindowedRestart"); }
  bool IsFullscreen() override { return parms.fullScreen; }
  bool IsRenderingSuspended() override { return false; }
  void ContextHookB() override {}
  bool MakeContextCurrent(void*) override { return true; }
  bool ReleaseContext(void*) override { return true; }
  int DisableContext() override { return 0; }
  void SwapBuffers() override {}
  void SetGammaRamp(const uint16_t*, const uint16_t*, const uint16_t*) override {}
  bool IsVideoModeAvailable(int, int) override { return true; }
  int ContextQueryA() override { return 0; }
  const char* ContextTextQuery(int, int& out) override {
    out = 0;
    return "";
  }
  bool ContextQueryB(int value) override { return value == 0; }
  int ContextQueryC() override { return 0; }
  void ContextHookC() override {}
  void ContextHookD() override {}
  void AdjustWindowedMode(const videoModeParms_t*, videoModeParms_t*) override {}
  void ContextHookE() override {}

  // Where the calls are noted; by default into calls.
  std::function<void(const std::string&)> note;
  std::vector<std::string> calls;
  videoModeParms_t parms = {};

private:
  void Note(const std::string& call) {
    if (note) {
      note(call);
    } else {
      calls.push_back(call);
    }
  }
};
