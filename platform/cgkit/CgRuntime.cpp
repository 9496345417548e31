// A stand-in for the shader-compiler runtime library, built as "libCgx86.so" beside the program.
// It keeps contexts and errors like the real runtime but compiles nothing: every program it is
// asked to create fails through the error callback with a compiler error and a listing saying so.
// Built without CGKIT_OMIT_ERROR_CALLBACK it exports all nine functions the engine resolves; built
// with CGKIT_RECORD_SOURCE it also keeps the last source it was given, for tests to read through
// "cgkitRecordedSource".
#include <cstdlib>
#include <cstring>
#include <string>

#include "corelib/host/CgTypes.h"

struct cgContextRecord {
  std::string lastListing;
};

namespace {
CGerror lastError = CG_NO_ERROR;
CGerrorCallbackFunc errorCallback = nullptr;

void RaiseError(CGerror error) {
  lastError = error;
  if (errorCallback) {
    errorCallback();
  }
}
}  // namespace

#define CGKIT_EXPORT extern "C" __attribute__((visibility("default")))

CGKIT_EXPORT CGcontext cgCreateContext(void) { return new cgContextRecord; }

CGKIT_EXPORT void cgDestroyContext(CGcontext context) {
  if (!context) {
    RaiseError(CG_INVALID_CONTEXT_HANDLE_ERROR);
    return;
  }
  delete context;
}

CGKIT_EXPORT const char* cgGetLastListing(CGcontext context) {
  if (!context) {
    RaiseError(CG_INVALID_CONTEXT_HANDLE_ERROR);
    return nullptr;
  }
  return context->lastListing.empty() ? nullptr : context->lastListing.c_str();
}

#ifdef CGKIT_RECORD_SOURCE
namespace {
std::string recordedSource;
}
CGKIT_EXPORT const char* cgkitRecordedSource(void) { return recordedSource.c_str(); }
#endif

CGKIT_EXPORT CGprogram cgCreateProgram(CGcontext context, CGenum, const char* source, CGprofile, const char* entry,
                                       const char**) {
#ifdef CGKIT_RECORD_SOURCE
  recordedSource = source ? source : "";
#endif
  if (!context) {
    RaiseError(CG_INVALID_CONTEXT_HANDLE_ERROR);
    return nullptr;
  }
  context->lastListing = "(0) : error C0000: this runtime has no compiler; cannot compile '";
  context->lastListing += entry ? entry : "main";
  context->lastListing += "'";
  if (!source) {
    context->lastListing += " (no source)";
  }
  context->lastListing += "\n";
  RaiseError(CG_COMPILER_ERROR);
  return nullptr;
}

CGKIT_EXPORT void cgDestroyProgram(CGprogram program) {
  if (!program) {
    RaiseError(CG_INVALID_PROGRAM_HANDLE_ERROR);
  }
}

CGKIT_EXPORT const char* cgGetProgramString(CGprogram program, CGenum) {
  if (!program) {
    RaiseError(CG_INVALID_PROGRAM_HANDLE_ERROR);
  }
  return "";
}

CGKIT_EXPORT CGerror cgGetError(void) {
  CGerror error = lastError;
  lastError = CG_NO_ERROR;
  return error;
}

CGKIT_EXPORT const char* cgGetErrorString(CGerror error) {
  switch (error) {
    case CG_NO_ERROR:
      return "CG_NO_ERROR";
    case CG_COMPILER_ERROR:
      return "The compile returned an error.";
    case CG_INVALID_CONTEXT_HANDLE_ERROR:
      return "Invalid context handle.";
    case CG_INVALID_PROGRAM_HANDLE_ERROR:
      return "Invalid program handle.";
    default:
      return "Unknown error.";
  }
}

#ifndef CGKIT_OMIT_ERROR_CALLBACK
CGKIT_EXPORT void cgSetErrorCallback(CGerrorCallbackFunc callback) { errorCallback = callback; }
#endif
