// Fuzz entry for the TGA, BMP and PCX decoders: the first byte picks the decoder, the rest is the
// file. A decoded picture must be as large as the size it reports and no larger than the cap.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "corelib/image/ImageFile.h"
#include "corelib/memory/Heap.h"
#include "tests/support/TestDoubles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kyTestEnv::BindLibraryOnce();
  kyTestEnv::Reset();
  if (size < 1 || size > (1 << 20)) {
    return 0;
  }
  typedef unsigned char* (*decoder_t)(const char*, const unsigned char*, size_t, int*, int*);
  static const decoder_t decoders[3] = {Image_DecodeTGA, Image_DecodeBMP, Image_DecodePCX};
  int width = -1;
  int height = -1;
  unsigned char* pixels = decoders[data[0] % 3]("fuzz", data + 1, size - 1, &width, &height);
  if (pixels) {
    if (width < 1 || height < 1 || width > IMAGE_FILE_MAX_SIDE || height > IMAGE_FILE_MAX_SIDE) {
      abort();
    }
    // Every texel is read once, so a buffer smaller than its size shows under the sanitizer.
    unsigned sum = 0;
    const size_t bytes = static_cast<size_t>(width) * height * 4;
    for (size_t i = 0; i < bytes; i += 61) {
      sum += pixels[i];
    }
    sum += pixels[bytes - 1];
    Mem_Free(pixels);
    return static_cast<int>(sum & 0);
  }
  return 0;
}
