// The library frame: binds the core library to its host's interfaces and forwards printing and errors.
#pragma once

#include "corelib/Defines.h"

class kySys;
class kyCommon;
class kyCVarSystem;
class kyFileSystem;

class kyLib {
public:
  static kySys* sys;
  static kyCommon* common;
  static kyCVarSystem* cvarSystem;
  static kyFileSystem* fileSystem;
  static int frameNumber;

  // The four interface pointers must be set before Init.
  static void Init();
  static void ShutDown();

  // Bounded to 1023 characters; the text is passed on through "%s".
  static void Printf(const char* fmt, ...) KY_PRINTF_FMT(1, 2);
  static void Warning(const char* fmt, ...) KY_PRINTF_FMT(1, 2);
  static void Error(const char* fmt, ...) KY_PRINTF_FMT(1, 2) KY_NORETURN;
};
