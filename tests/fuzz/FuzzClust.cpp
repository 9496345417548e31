// Fuzz entry for the clutter text reader: any file may fail with an engine error; what loads
// builds its tree and draws with indexes inside its leaves' vertexes.
#include "tests/fuzz/FuzzClutter.h"

namespace {

kyClutterFuzzHost host;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  host.Run("maps/fuzz.clust", data, size);
  return 0;
}
