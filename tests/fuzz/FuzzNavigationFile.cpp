// Fuzz entry for navigation files: byte 0 picks the form (0 text, 1 binary, 2 a settings block),
// the rest is the file. A file may be refused, but only with a warning or, for a tree too deep in
// the binary form, the recoverable error; a file that loads then answers point searches, both
// traces and a walk between its areas without reading outside its lists.
#include <cstddef>
#include <cstdint>
#include <string>

#include "collision/AASFileLocal.h"
#include "corelib/Lib.h"
#include "corelib/host/Common.h"
#include "corelib/host/FileSystem.h"
#include "corelib/parse/Lexer.h"
#include "tests/support/MemoryFileSystem.h"
#include "tests/support/TestDoubles.h"

namespace {

kyMemoryFileSystem files;

void Ask(kyAASFileLocal& file) {
  const int count = file.areas.Num() < 8 ? file.areas.Num() : 8;
  kyVec3 points[8];
  int areas[8];
  for (int a = 0; a < count; a++) {
    const kyVec3 center = file.AreaCenter(a);
    const kyVec3 above = center + kyVec3(0.0f, 0.0f, 1.0f);
    file.PointAreaNum(above);
    file.FindAreaForPoint(above, center, -1, 0);
    file.FindAreaInBounds(file.AreaBounds(a).Expand(8.0f), -1, 0);
    kyVec3 pushed = center + kyVec3(500.0f, -300.0f, 0.0f);
    file.PushPointIntoArea(a, pushed);
    const kyVec3 other = file.AreaCenter((a + 1) % count) + kyVec3(0.0f, 0.0f, 1.0f);
    kyAASTrace trace;
    trace.maxAreas = 8;
    trace.areas = areas;
    trace.points = points;
    trace.leaveSolid = a & 1;
    file.Trace(trace, above, other);
    kyAASHeightTrace height;
    height.maxPoints = 8;
    height.points = points;
    file.Trace(height, above + kyVec3(0.0f, 0.0f, 400.0f), other - kyVec3(0.0f, 0.0f, 400.0f));
    kyAASWalkTrace walk;
    file.WalkTrace(walk, center, a, other, (a + 1) % count, -1);
  }
  file.ClusterTableSize();
  file.ReachPairTableSize();
  file.GetReachNameValue("walk");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kyTestEnv::BindLibraryOnce(&files);
  kyTestEnv::Reset();
  if (size < 1 || size > (1 << 20)) {
    return 0;
  }
  common = &kyTestEnv::common;
  fileSystem = &files;
  files.Clear();
  const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
  const int form = data[0] % 3;
  if (form == 2) {
    kyLexer src(body.c_str(), static_cast<int>(body.size()), "fuzz.settings", 0x134);
    kyAASSettings settings;
    settings.FromParser(src);
    return 0;
  }
  files.AddFile(form == 1 ? "maps/fuzz.aasb" : "maps/fuzz.aas", body);
  kyAASFileLocal file;
  bool loaded = false;
  try {
    loaded = file.Load("maps/fuzz.aas", 0);
  } catch (const kyException&) {
    // A binary tree deeper than the traces allow stops its load here.
  }
  if (loaded) {
    Ask(file);
  }
  return 0;
}
