// Fuzz entry for the terrain tile payload decoder: byte 0 picks the decode operation (bits 0-2)
// and the image size (bits 3-5), bytes 1-3 are the payload's quality header, the rest its coded
// bytes. Every decode must stay inside the coded bytes and the W x H destination.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "renderer/terraintexture/DCTCodec.h"
#include "tests/support/TestDoubles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kyTestEnv::BindLibraryOnce();
  if (size < 4) {
    return 0;
  }
  static const int sizes[8][2] = {{128, 128}, {16, 16}, {8, 8}, {20, 20}, {33, 17}, {1, 1}, {64, 8}, {0, 16}};
  const int kind = data[0] & 7;
  const int w = sizes[(data[0] >> 3) & 7][0];
  const int h = sizes[(data[0] >> 3) & 7][1];
  const int coded = static_cast<int>(size - 4);
  // The coded bytes alone in a block of their own size, so any read past them is caught.
  std::unique_ptr<uint8_t[]> payload(new uint8_t[coded > 0 ? coded : 1]);
  for (int i = 0; i < coded; i++) payload[i] = data[4 + i];
  static kyDCTDecoder decoder;
  decoder.SetQuality(data[1], data[2], data[3]);
  std::unique_ptr<uint8_t[]> out(new uint8_t[static_cast<size_t>(w) * h * 4 + 1]);
  bool ok = true;
  switch (kind) {
    case 0: ok = decoder.DecodeYCoCg(payload.get(), out.get(), w, h, coded); break;
    case 1: ok = decoder.DecodeYCoCgA(payload.get(), out.get(), w, h, coded); break;
    case 2: ok = decoder.DecodeToYCoCg(payload.get(), out.get(), w, h, coded); break;
    case 3: ok = decoder.DecodeGrey(payload.get(), out.get(), w, h, coded); break;
    default:
      for (int i = 0; i < w * h * 4; i++) out[i] = static_cast<uint8_t>(i);
      ok = decoder.DecodeLumaRefinement(payload.get(), out.get(), w, h, coded);
      break;
  }
  if (!ok) {
    abort();  // decoding never fails: damaged data gives wrong pixels
  }
  return 0;
}
