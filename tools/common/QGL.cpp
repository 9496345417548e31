// Filling a plug-in's GL tables through the host.
#include "tools/common/QGL.h"

#include <cstring>

#include "tools/common/ToolAPI.h"

zuQGL qgl;

bool QGL_Init(zuToolHostServices* host, const char** missing) {
  if (missing) *missing = nullptr;
  if (!host) {
    return false;
  }
  bool complete = true;
  auto resolve = [&](void*& slot, const char* name, bool required) {
    slot = host->GetGLProcAddress(name);
    if (!slot && required && complete) {
      complete = false;
      if (missing) *missing = name;
    }
  };
  void** slots = reinterpret_cast<void**>(&qgl.gl);
  int i = 0;
#define GL_ENTRY(ret, name, params, args) resolve(slots[i++], #name, std::strncmp(#name, "glX", 3) != 0);
#include "corelib/host/GLEntryList.inc"
#undef GL_ENTRY
  slots = reinterpret_cast<void**>(&qgl.ext);
  i = 0;
#define GL_EXT_ENTRY(ret, name, params) resolve(slots[i++], #name, false);
#include "corelib/host/GLExtEntryList.inc"
#undef GL_EXT_ENTRY
  return complete;
}

void QGL_Shutdown() { qgl = zuQGL{}; }
