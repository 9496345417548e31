// Recording and fake implementations of the engine interfaces for tests.
#include "tests/support/TestDoubles.h"

#include "corelib/Lib.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

// Formatting takes two passes: the first writes nothing and only measures, the second fills a
// string of that size. Since vsnprintf uses up the list it reads, the measuring pass runs on a
// copy. The caller's list is spent afterwards and must not be read again. A format error gives an
// empty string.
std::string FormatV(const char* fmt, va_list args) {
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  if (n < 0) {
    return std::string();
  }
  // One character more than the text, for the terminator vsnprintf writes: "ab" measures 2, is
  // written into 3 and cut back to 2.
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(&out[0], out.size(), fmt, args);
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string Lower(const std::string& s) {
  std::string out = s;
  // The unsigned char parameter matters, as tolower is undefined for negative values other than
  // EOF.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

void kyRecordingCommon::Print(const std::string& text) {
  if (toStdout) {
    std::fputs(text.c_str(), stdout);
  } else {
    printed += text;
  }
}

void kyRecordingCommon::Printf(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  Print(FormatV(fmt, args));
  va_end(args);
}

void kyRecordingCommon::VPrintf(const char* fmt, va_list args) { Print(FormatV(fmt, args)); }

void kyRecordingCommon::DPrintf(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  Print(FormatV(fmt, args));
  va_end(args);
}

void kyRecordingCommon::PrintfNoRefresh(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  Print(FormatV(fmt, args));
  va_end(args);
}

void kyRecordingCommon::WarningNoRefresh(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string text = FormatV(fmt, args);
  va_end(args);
  warnings.push_back(text);
  // The caret codes are left out on standard output and kept in the recorded text.
  Print((toStdout ? "WARNING: " : "^3WARNING: ^1") + text + "\n");
}

void kyRecordingCommon::Warning(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string text = FormatV(fmt, args);
  va_end(args);
  warnings.push_back(text);
  Print((toStdout ? "WARNING: " : "^3WARNING: ^1") + text + "\n");
}

// Recorded among the warnings like the others, but never printed.
void kyRecordingCommon::DWarning(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string text = FormatV(fmt, args);
  va_end(args);
  warnings.push_back(text);
}

// The text is recorded before the throw, so a test can still read it from errors when other code
// has caught the exception.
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
  // This type does not derive from kyException, so a handler for ordinary errors lets it pass.
  throw kyTestFatalError{text};
}

// Only the recordings go; toStdout keeps its setting.
void kyRecordingCommon::Clear() {
  printed.clear();
  warnings.clear();
  errors.clear();
  fatalErrors.clear();
  refreshChanges.clear();
  loadingTexts.clear();
}

std::string kyRecordingCommon::TakeWarnings() {
  std::string all;
  for (const std::string& w : warnings) {
    all += w + "\n";
  }
  warnings.clear();
  return all;
}

void kyFakeSys::Printf(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  VPrintf(fmt, args);
  va_end(args);
}

void kyFakeSys::VPrintf(const char* fmt, va_list args) {
  if (realTime) {
    std::vprintf(fmt, args);
  } else {
    printed += FormatV(fmt, args);
  }
}

namespace {
double MonotonicNanoseconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}
}  // namespace

// Without realTime this and GetClockTicks read separate fields, so moving one clock leaves the
// other where it was.
int kyFakeSys::Milliseconds() { return realTime ? static_cast<int>(MonotonicNanoseconds() / 1e6) : milliseconds; }

double kyFakeSys::GetClockTicks() { return realTime ? MonotonicNanoseconds() : clockTicks; }

// When the shared length matches, the shorter name sorts first: "abc" comes before "ABCD" because
// 3 < 4. Names differing only in case are less in neither direction, which the map takes as the
// same key.
bool kyFakeCVarSystem::NoCaseLess::Less(const char* a, size_t na, const char* b, size_t nb) {
  const size_t n = na < nb ? na : nb;
  for (size_t i = 0; i < n; i++) {
    const int ca = std::tolower(static_cast<unsigned char>(a[i]));
    const int cb = std::tolower(static_cast<unsigned char>(b[i]));
    if (ca != cb) {
      return ca < cb;
    }
  }
  return na < nb;
}

// An unset name reads as "", hence as 0 and false in the getters below. The pointer is into the
// map's own string, so setting that variable again or clearing the map can invalidate it.
const char* kyFakeCVarSystem::GetCVarString(const char* name) const {
  auto it = values.find(name);
  return it == values.end() ? "" : it->second.c_str();
}

// Goes through atoi, so "true" and "0.5" both read as false.
bool kyFakeCVarSystem::GetCVarBool(const char* name) const { return GetCVarInteger(name) != 0; }

int kyFakeCVarSystem::GetCVarInteger(const char* name) const { return std::atoi(GetCVarString(name)); }

float kyFakeCVarSystem::GetCVarFloat(const char* name) const { return static_cast<float>(std::atof(GetCVarString(name))); }

void kyFakeCVarSystem::Set(const std::string& name, const std::string& value) { values[Lower(name)] = value; }

kyRecordingCommon kyTestEnv::common;
kyFakeSys kyTestEnv::sys;
kyFakeCVarSystem kyTestEnv::cvars;
kyFakeFileSystem kyTestEnv::fileSystem;

// Console variables, clocks and input state survive this; a test that changes them has to restore
// them itself.
void kyTestEnv::Reset() {
  common.Clear();
  sys.printed.clear();
}

// All four pointers are set before Init, so anything it calls through them reaches the doubles.
// Only the address of the given file system is kept, so it must outlive its use by the library.
void kyTestEnv::BindLibrary(kyFileSystem* files) {
  kyLib::sys = &sys;
  kyLib::common = &common;
  kyLib::cvarSystem = &cvars;
  kyLib::fileSystem = files ? files : &fileSystem;
  kyLib::Init();
}
