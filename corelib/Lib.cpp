// The library frame's interface pointers and printf-style forwarding.
#include "corelib/Lib.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "framework/Common.h"

kySys* kyLib::sys = nullptr;
kyCommon* kyLib::common = nullptr;
kyCVarSystem* kyLib::cvarSystem = nullptr;
kyFileSystem* kyLib::fileSystem = nullptr;
int kyLib::frameNumber = 0;

kyException::kyException(const char* text) {
  std::snprintf(error, sizeof(error), "%s", text ? text : "");
}

void kyLib::Init() {}

void kyLib::ShutDown() {}

void kyLib::Printf(const char* fmt, ...) {
  char text[1024];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof(text), fmt, args);
  va_end(args);
  common->Printf("%s", text);
}

void kyLib::Warning(const char* fmt, ...) {
  char text[1024];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof(text), fmt, args);
  va_end(args);
  common->Warning("%s", text);
}

void kyLib::Error(const char* fmt, ...) {
  char text[1024];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof(text), fmt, args);
  va_end(args);
  common->Error("%s", text);
}
