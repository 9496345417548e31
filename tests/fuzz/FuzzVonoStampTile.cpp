// Fuzz entry for the stamp editor's tile decoder. Byte 0: bit 0 alpha, bit 1 picture mode, bits
// 2-4 the image size; bytes 1-3 the luma, chroma and alpha qualities; the rest the payload.
// Coded mode decodes the payload as coded data on the three paths into guarded images, the
// payload alone in a block of its size; the 64- and 128-bit paths must agree exactly. Picture
// mode takes the payload as texels of a picture, codes it with the terrain texture's encoder and
// decodes that: the SIMD paths agree exactly, the generic one within 3 in every channel.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "tests/support/TestDoubles.h"
#include "tests/tools/vonostamp/TilePictures.h"
#include "tools/vonostamp/DCTTileCodec.h"

namespace {

constexpr size_t GUARD = 32;
constexpr uint8_t GUARD_BYTE = 0xA5;

// Decodes into a guarded image and returns its texels; aborts on a written guard.
std::vector<uint8_t> DecodeGuarded(kyDCTTileCodec& codec, dctTilePath_t path, bool alpha, const uint8_t* q,
                                   const uint8_t* data, int size, int w, int h) {
  const size_t texels = static_cast<size_t>(w > 0 ? w : 0) * (h > 0 ? h : 0) * 4;
  std::vector<uint8_t> image(texels + 2 * GUARD, GUARD_BYTE);
  uint8_t* out = image.data() + GUARD;
  bool ok = false;
  switch (path) {
    case DCT_TILE_PATH_SSE2:
      codec.SetQuality_SSE2(q[0], q[1], q[2]);
      ok = alpha ? codec.DecodeImageRGBA_SSE2(data, out, w, h, size) : codec.DecodeImageRGB_SSE2(data, out, w, h, size);
      break;
    case DCT_TILE_PATH_MMX:
      codec.SetQuality_MMX(q[0], q[1], q[2]);
      ok = alpha ? codec.DecodeImageRGBA_MMX(data, out, w, h, size) : codec.DecodeImageRGB_MMX(data, out, w, h, size);
      break;
    default:
      codec.SetQuality(q[0], q[1], q[2]);
      ok = alpha ? codec.DecodeImageRGBA(data, out, w, h, size) : codec.DecodeImageRGB(data, out, w, h, size);
      break;
  }
  if (!ok) abort();  // decoding never fails
  for (size_t i = 0; i < GUARD; i++) {
    if (image[i] != GUARD_BYTE || image[GUARD + texels + i] != GUARD_BYTE) abort();
  }
  return std::vector<uint8_t>(out, out + texels);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kyTestEnv::BindLibraryOnce();
  if (size < 4) {
    return 0;
  }
  static const int sizes[8][2] = {{128, 128}, {16, 16}, {32, 16}, {20, 20}, {48, 32}, {8, 8}, {1, 1}, {0, 16}};
  const bool alpha = data[0] & 1;
  const bool pictureMode = data[0] & 2;
  const int w = sizes[(data[0] >> 2) & 7][0];
  const int h = sizes[(data[0] >> 2) & 7][1];
  const uint8_t* q = data + 1;
  std::vector<uint8_t> payload(data + 4, data + size);
  if (pictureMode) {
    std::vector<uint8_t> picture(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < picture.size(); i++) picture[i] = payload.empty() ? 0 : payload[i % payload.size()];
    payload = tilePictures::Encode(picture, w, h, q[0], q[1], q[2], alpha);
  }
  // The coded bytes alone in a block of their own size, so any read past them is caught.
  const int coded = static_cast<int>(payload.size());
  std::unique_ptr<uint8_t[]> exact(new uint8_t[coded > 0 ? coded : 1]);
  if (coded > 0) std::memcpy(exact.get(), payload.data(), payload.size());
  static kyDCTTileCodec codec;
  const std::vector<uint8_t> g = DecodeGuarded(codec, DCT_TILE_PATH_GENERIC, alpha, q, exact.get(), coded, w, h);
  const std::vector<uint8_t> m = DecodeGuarded(codec, DCT_TILE_PATH_MMX, alpha, q, exact.get(), coded, w, h);
  const std::vector<uint8_t> s = DecodeGuarded(codec, DCT_TILE_PATH_SSE2, alpha, q, exact.get(), coded, w, h);
  if (m != s) abort();
  if (pictureMode) {
    for (size_t i = 0; i < g.size(); i++) {
      if (std::abs(g[i] - s[i]) > 3) abort();
    }
  }
  return 0;
}
