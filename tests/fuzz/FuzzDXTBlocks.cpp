// Fuzz entry for the DXT block decoders, plane splitters and in-place conversions: byte 0 picks
// the operation (bits 0-3), bytes 1 and 2 the width and height (1..64), the rest is block data.
// Every operation must stay inside the stream of its size's blocks and inside its images.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "renderer/terraintexture/DXTCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) {
    return 0;
  }
  const int op = data[0] & 15;
  const int w = 1 + (data[1] & 63);
  const int h = 1 + (data[2] & 63);
  const bool sixteen = op != 0 && op != 4 && op != 9;  // DXT1 and ATI1 blocks are 8 bytes
  const size_t cells = static_cast<size_t>((w + 3) / 4) * ((h + 3) / 4);
  const size_t streamBytes = cells * (sixteen ? 16 : 8);
  // The stream in a block of exactly its size, the input repeated to fill it.
  std::unique_ptr<uint8_t[]> stream(new uint8_t[streamBytes]);
  for (size_t i = 0; i < streamBytes; i++) stream[i] = size > 3 ? data[3 + i % (size - 3)] : 0;
  std::unique_ptr<uint8_t[]> image(new uint8_t[static_cast<size_t>(w) * h * 4]);
  std::unique_ptr<uint8_t[]> ranks(new uint8_t[static_cast<size_t>(w) * h]);
  std::unique_ptr<uint8_t[]> ranks2(new uint8_t[static_cast<size_t>(w) * h]);
  std::unique_ptr<uint32_t[]> end0(new uint32_t[cells]), end1(new uint32_t[cells]);
  kyDXTCodec codec;
  bool ok = true;
  switch (op) {
    case 0: ok = codec.DecodeDXT1(stream.get(), image.get(), w, h); break;
    case 1: ok = codec.DecodeDXT5(stream.get(), image.get(), w, h); break;
    case 2: ok = codec.DecodeATI2Normal(stream.get(), image.get(), w, h); break;
    case 3: ok = codec.DecodeDXT5Normal(stream.get(), image.get(), w, h); break;
    case 4: ok = codec.DecodeDXT1ToPlanes(stream.get(), ranks.get(), end0.get(), end1.get(), w, h); break;
    case 5:
      ok = codec.DecodeDXT5ToPlanes(stream.get(), ranks.get(), ranks2.get(), end0.get(), end1.get(), w, h);
      break;
    case 6: {
      // A refused size must leave the data as it was.
      std::unique_ptr<uint8_t[]> copy(new uint8_t[streamBytes]);
      std::memcpy(copy.get(), stream.get(), streamBytes);
      if (!codec.ConvertATI2ToDXT5(stream.get(), w, h) && std::memcmp(copy.get(), stream.get(), streamBytes) != 0) {
        abort();
      }
      break;
    }
    case 7: codec.ConvertDXT5ToATI2(stream.get(), w, h); break;
    case 8: kyDXTCodec::ForceFourColorBlocks(stream.get(), w, h); break;
    case 9: codec.ConvertATI1ToDXT1(stream.get(), w, h); break;
    default:
      // A stream forced to four colours has no three-colour block left.
      kyDXTCodec::ForceFourColorBlocks(stream.get(), w, h);
      if (codec.HasThreeColorOrderBlocks(stream.get(), w, h)) {
        // Equal endpoints with index word 0 stay, and read alike in either order.
        for (size_t b = 0; b < cells; b++) {
          const uint8_t* c = &stream[b * 16 + 8];
          if ((c[0] | (c[1] << 8)) < (c[2] | (c[3] << 8))) abort();
        }
      }
      break;
  }
  if (!ok) {
    abort();  // the decoders never fail
  }
  return 0;
}
