// Fuzz entry for map source files: no input may make the entity, brush or patch readers read outside
// their buffers, leak, or end the program. The first byte chooses the reader and options; the rest
// is the text, read from memory or as a whole file through the file system. What was read is
// written back and read again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "corelib/Lib.h"
#include "corelib/data/Dict.h"
#include "corelib/host/Common.h"
#include "corelib/map/MapFile.h"
#include "corelib/parse/Lexer.h"
#include "tests/support/MemoryFileSystem.h"
#include "tests/support/TestDoubles.h"

namespace {

kyMemoryFileSystem files;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kyTestEnv::BindLibraryOnce(&files);
  kyTestEnv::Reset();
  if (size < 1) {
    return 0;
  }
  const uint8_t mode = data[0];
  const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
  // A fatal error (kyTestFatalError) is not caught: bad input must never end the program.
  if (mode & 1) {
    // Entity by entity on a lexer whose errors are warnings: readers return null and keep nothing.
    kyLexer src(input.c_str(), static_cast<int>(input.size()), "fuzz.map",
                LEXER_SEPARATE_STRINGS | LEXER_RAW_BACKSLASHES | LEXER_PATH_NAMES | LEXER_SOFT_ERRORS);
    kyMapFile map;
    for (int i = 0; i < 4096; i++) {
      kyMapEntity* e = (mode & 4) ? kyMapEntity::ParseActions(src) : kyMapEntity::Parse(src, i == 0);
      if (!e) {
        break;
      }
      map.AddEntity(e);
    }
    kyStr out;
    map.WriteToString(out);
    return 0;
  }
  kyMapFile map;
  try {
    if (mode & 8) {
      // A whole file through the file system, as the engine loads a map.
      files.Clear();
      files.AddFile("maps/fuzz.map", input);
      map.Parse("maps/fuzz.map", true, false, (mode & 2) != 0, true);
    } else {
      map.ParseBuffer(kyStr(input.c_str()), kyStr("fuzz.map"), (mode & 2) != 0);
    }
  } catch (const kyException&) {
    return 0;
  }
  kyStr out;
  map.WriteToString(out);
  // Numbers out of range (written as "inf") need not read back; the reading must still be safe.
  kyMapFile again;
  try {
    again.ParseBuffer(out, kyStr("again.map"), false);
  } catch (const kyException&) {
  }
  return 0;
}
