// Fuzz entry for the stamp editor's terrain texture extractor: the input is a whole ".vono" file,
// served as "vonotextures/fuzz.vono". Its load checks run over it; when they pass, three areas of
// 4 x 4 tiles (the centre, a corner reaching outside the texture, the far corner) are read,
// decoded and encoded without GL, on the processor path the input's last byte picks.
#include <cstddef>
#include <cstdint>
#include <string>

#include "corelib/Lib.h"
#include "tests/support/MemoryFileSystem.h"
#include "tests/support/TestDoubles.h"
#include "tools/vonostamp/VonoTextureExtractor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kyTestEnv::BindLibraryOnce();
  static kyMemoryFileSystem files;
  files.Clear();
  files.AddFile("vonotextures/fuzz.vono", std::string(reinterpret_cast<const char*>(data), size));
  kyFileSystem* saved = kyLib::fileSystem;
  kyLib::fileSystem = &files;
  const int flags[4] = {0, 0x10 | 0x40, 0x80 | 0x40 | 0x10, 0x10};
  kyTestEnv::sys.processorId = size > 0 ? flags[data[size - 1] & 3] : 0;
  {
    zuVonoTextureExtractor extractor;
    if (extractor.Load("fuzz")) {
      const float centres[3][2] = {{0.5f, 0.5f}, {0.0f, 0.0f}, {1.0f, 0.98f}};
      for (const auto& centre : centres) extractor.ExtractTiles(4, centre, false);
    }
  }
  kyTestEnv::sys.processorId = 0;
  kyLib::fileSystem = saved;
  return 0;
}
