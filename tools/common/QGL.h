// qgl: a plug-in's own OpenGL binding, the GL 1.1 table and the extension table in the engine's
// layouts, filled once (in the tool's Init) through the host's GetGLProcAddress.
#pragma once

#include "corelib/host/GLExtTable.h"
#include "corelib/host/GLTable.h"

class zuToolHostServices;

struct zuQGL {
  glTable_t gl;
  glExtTable_t ext;
};

extern zuQGL qgl;

// Resolves every entry. False when a GL 1.1 entry is missing (its name in *missing, when given);
// the GLX entries and the extensions may stay null, and callers test an extension before its slots.
bool QGL_Init(zuToolHostServices* host, const char** missing = nullptr);
// Empties both tables.
void QGL_Shutdown();
