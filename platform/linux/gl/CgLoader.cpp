// Loading the shader-compiler runtime: module search, resolution of its functions, the shared
// context and the error callback.
#include "corelib/host/CgLoader.h"

#include "corelib/host/Common.h"
#include "corelib/host/FileSystem.h"
#include "corelib/host/Sys.h"

// Loads the Cg library at run time and reaches it through the function pointers below, which stay
// null until R_InitCg fills them. R_InitCg finds and loads the library, resolves the functions,
// creates the one shared context and hooks up the error callback. R_ShutdownCg undoes this in
// reverse order, and the pointers may be called only between the two.
CGcontext (*cgCreateContext)(void);
void (*cgDestroyContext)(CGcontext);
const char* (*cgGetLastListing)(CGcontext);
CGprogram (*cgCreateProgram)(CGcontext, CGenum, const char*, CGprofile, const char*, const char**);
void (*cgDestroyProgram)(CGprogram);
const char* (*cgGetProgramString)(CGprogram, CGenum);
CGerror (*cgGetError)(void);
const char* (*cgGetErrorString)(CGerror);
void (*cgSetErrorCallback)(CGerrorCallbackFunc);

static sysDLLHandle_t cgLibrary = 0;
static CGcontext cgContext = nullptr;

CGcontext R_CgContext() { return cgContext; }

void R_CgErrorCallback() {
  CGerror error = cgGetError();
  common->Printf("Cg error (%d): %s\n", error, cgGetErrorString(error));
}

// The pointer type is deduced from the variable passed in, so the signature declared above is what
// the symbol gets cast to.
template <typename function_t>
static bool Resolve(function_t& function, const char* name) {
  function = reinterpret_cast<function_t>(sys->DLL_GetProcAddress(cgLibrary, name));
  if (!function) {
    common->DPrintf("Couldn't find proc address for: %s\n", name);
    return false;
  }
  return true;
}

bool R_InitCg() {
  if (cgLibrary) {
    common->DPrintf("Cg is already initialised\n");
    return false;
  }
  char path[256];
  fileSystem->FindDLL("libCg", path, false, false);
  if (!path[0]) {
    common->DPrintf("couldn't load '%s' dynamic library\n", "libCg");
    return false;
  }
  cgLibrary = sys->DLL_Load(path);
  if (!cgLibrary) {
    common->DPrintf("couldn't load '%s' dynamic library\n", path);
    return false;
  }
  // The chain stops at the first name that is not found, and the pointers after it keep their
  // earlier value.
  if (!Resolve(cgCreateContext, "cgCreateContext") || !Resolve(cgDestroyContext, "cgDestroyContext") ||
      !Resolve(cgGetLastListing, "cgGetLastListing") || !Resolve(cgCreateProgram, "cgCreateProgram") ||
      !Resolve(cgDestroyProgram, "cgDestroyProgram") || !Resolve(cgGetProgramString, "cgGetProgramString") ||
      !Resolve(cgGetError, "cgGetError") || !Resolve(cgGetErrorString, "cgGetErrorString") ||
      !Resolve(cgSetErrorCallback, "cgSetErrorCallback")) {
    return false;
  }
  cgContext = cgCreateContext();
  cgSetErrorCallback(R_CgErrorCallback);
  return true;
}

void R_ShutdownCg() {
  // The context goes first, because cgDestroyContext lives in the library that is unloaded below.
  // Each handle has its own test, so this also cleans up after an R_InitCg that loaded the library
  // but got no context.
  if (cgContext) {
    cgDestroyContext(cgContext);
    cgContext = nullptr;
  }
  if (cgLibrary) {
    sys->DLL_Unload(cgLibrary);
    cgLibrary = 0;
  }
}
