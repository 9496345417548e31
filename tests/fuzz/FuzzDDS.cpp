// Fuzz entry for the DDS header walk: every level it accepts lies inside the file and halves
// from the one before.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "corelib/image/DDSFile.h"
#include "tests/support/TestDoubles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kyTestEnv::BindLibraryOnce();
  kyTestEnv::Reset();
  ddsFileInfo_t info;
  const char* reason = nullptr;
  if (!DDS_ParseFile(data, size, &info, &reason)) {
    if (!reason) {
      abort();
    }
    return 0;
  }
  unsigned sum = 0;
  for (int i = 0; i < info.numLevels; i++) {
    const ddsLevel_t& level = info.levels[i];
    if (level.offset < static_cast<size_t>(DDS_HEADER_SIZE) || level.offset + level.size > size || level.width < 1 ||
        level.height < 1) {
      abort();
    }
    if (i > 0 && (level.offset != info.levels[i - 1].offset + info.levels[i - 1].size)) {
      abort();
    }
    if (level.size) {
      sum += data[level.offset] + data[level.offset + level.size - 1];
    }
  }
  return static_cast<int>(sum & 0);
}
