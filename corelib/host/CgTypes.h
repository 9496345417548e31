// The types of the shader-compiler runtime's public C interface, as the engine's loader and the
// stand-in runtime share them. The engine never links the runtime: it resolves the functions at
// run time (see platform/linux/gl/CgLoader.h).
#pragma once

typedef struct cgContextRecord* CGcontext;
typedef struct cgProgramRecord* CGprogram;
typedef int CGenum;
typedef int CGprofile;
typedef int CGerror;
typedef void (*CGerrorCallbackFunc)(void);

enum {
  CG_NO_ERROR = 0,
  CG_COMPILER_ERROR = 1,
  CG_INVALID_CONTEXT_HANDLE_ERROR = 16,
  CG_INVALID_PROGRAM_HANDLE_ERROR = 17,
};

enum {
  CG_SOURCE = 4112,
  CG_OBJECT = 4113,
  CG_COMPILED_PROGRAM = 4106,
  CG_PROGRAM_SOURCE = 4104,
};

enum {
  CG_PROFILE_ARBVP1 = 6150,
  CG_PROFILE_ARBFP1 = 7000,
};
