// The editor host services of the GL tool tests: GL entry points from the off-screen test context,
// everything else a no-op.
#pragma once

#include "tests/support/GLTestContext.h"
#include "tools/common/ToolAPI.h"

class kyTestToolHost : public zuToolHostServices {
public:
  void* GetMainWindow() override { return nullptr; }
  void PrepareWindowGL(void*) override {}
  void MakeCurrentGL(void*) override {}
  void FinishGL() override {}
  void* GetHostDC() override { return nullptr; }
  void* GetGLProcAddress(const char* name) override { return kyGLTestContext::GetProcAddress(name); }
  void NotifyToolStarted() override {}
  void NotifyToolShutdown() override {}
};
