// Fuzz entry for the clutter binary reader: counts and lengths past the file are errors, never
// large allocations or reads past the data; what loads draws with indexes inside its vertexes.
#include "tests/fuzz/FuzzClutter.h"

namespace {

kyClutterFuzzHost host;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  host.Run("maps/fuzz.clustb", data, size);
  return 0;
}
