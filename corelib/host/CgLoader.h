// The shader-compiler runtime, loaded at run time as the module "libCg": the nine functions the
// engine uses and the one context the whole engine shares.
#pragma once

#include "corelib/host/CgTypes.h"

// Null until R_InitCg has resolved them; not cleared by R_ShutdownCg, and not to be used while no
// runtime is loaded.
extern CGcontext (*cgCreateContext)(void);
extern void (*cgDestroyContext)(CGcontext context);
extern const char* (*cgGetLastListing)(CGcontext context);
extern CGprogram (*cgCreateProgram)(CGcontext context, CGenum programType, const char* source, CGprofile profile,
                                    const char* entry, const char** args);
extern void (*cgDestroyProgram)(CGprogram program);
extern const char* (*cgGetProgramString)(CGprogram program, CGenum name);
extern CGerror (*cgGetError)(void);
extern const char* (*cgGetErrorString)(CGerror error);
extern void (*cgSetErrorCallback)(CGerrorCallbackFunc callback);

// The context every program is created in; null while not initialised.
CGcontext R_CgContext();
// Finds and loads the runtime, resolves the nine functions, creates the shared context and
// installs the error callback. False (with a developer line saying why) when the runtime is
// missing or lacks a function, or when it is already initialised.
bool R_InitCg();
// Destroys the shared context and unloads the runtime; nothing when none is loaded.
void R_ShutdownCg();
// Prints the runtime's last error; the runtime calls it when a call fails.
void R_CgErrorCallback();
