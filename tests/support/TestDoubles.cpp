// Recording and fake implementations of the engine interfaces for tests.
#include "tests/support/TestDoubles.h"

#include "corelib/Lib.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

std::string FormatV(const char* fmt, va_list args) {
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  if (n < 0) {
    return std::string();
  }
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(&out[0], out.size(), fmt, args);
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string Lower(const std::string& s) {
  std::string out = s;
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

void kyRecordingCommon::Printf(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  printed += FormatV(fmt, args);
  va_end(args);
}

void kyRecordingCommon::VPrintf(const char* fmt, va_list args) { printed += FormatV(fmt, args); }

void kyRecordingCommon::DPrintf(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  printed += FormatV(fmt, args);
  va_end(args);
}

void kyRecordingCommon::PrintfNoRefresh(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  printed += FormatV(fmt, args);
  va_end(args);
}

void kyRecordingCommon::WarningNoRefresh(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string text = FormatV(fmt, args);
  va_end(args);
  warnings.push_back(text);
  printed += "^3WARNING: ^1" + text + "\n";
}

void kyRecordingCommon::Warning(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string text = FormatV(fmt, args);
  va_end(args);
  warnings.push_back(text);
  printed += "^3WARNING: ^1" + text + "\n";
}

void kyRecordingCommon::DWarning(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string text = FormatV(fmt, args);
  va_end(args);
  warnings.push_back(text);
}

void kyRecordingCommon::Error(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string text = FormatV(fmt, args);
  va_end(args);
  errors.push_back(text);
  throw kyException(text.c_str());
}

void kyRecordingCommon::FatalError(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string text = FormatV(fmt, args);
  va_end(args);
  fatalErrors.push_back(text);
  throw kyTestFatalError{text};
}

void kyRecordingCommon::Clear() {
  printed.clear();
  warnings.clear();
  errors.clear();
  fatalErrors.clear();
  refreshChanges.clear();
}

void kyFakeSys::Printf(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  printed += FormatV(fmt, args);
  va_end(args);
}

void kyFakeSys::VPrintf(const char* fmt, va_list args) { printed += FormatV(fmt, args); }

const char* kyFakeCVarSystem::GetCVarString(const char* name) const {
  auto it = values.find(Lower(name));
  return it == values.end() ? "" : it->second.c_str();
}

bool kyFakeCVarSystem::GetCVarBool(const char* name) const { return GetCVarInteger(name) != 0; }

int kyFakeCVarSystem::GetCVarInteger(const char* name) const { return std::atoi(GetCVarString(name)); }

float kyFakeCVarSystem::GetCVarFloat(const char* name) const { return static_cast<float>(std::atof(GetCVarString(name))); }

void kyFakeCVarSystem::Set(const std::string& name, const std::string& value) { values[Lower(name)] = value; }

kyRecordingCommon kyTestEnv::common;
kyFakeSys kyTestEnv::sys;
kyFakeCVarSystem kyTestEnv::cvars;
kyFakeFileSystem kyTestEnv::fileSystem;

void kyTestEnv::Reset() {
  common.Clear();
  sys.printed.clear();
}

void kyTestEnv::BindLibrary(kyFileSystem* files) {
  kyLib::sys = &sys;
  kyLib::common = &common;
  kyLib::cvarSystem = &cvars;
  kyLib::fileSystem = files ? files : &fileSystem;
  kyLib::Init();
}
