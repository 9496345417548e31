// The tile decompressor's hot steps on a 128 x 128 tile: its mip chain beside a plain 2x2 box loop
// and beside the scalar chain builder, DXT1 and DXT5 encoding of its six mip levels beside a plain
// encoder (box endpoints, nearest palette entry by squared distance), and
// decoding a colour payload beside libjpeg-turbo decoding a 4:2:0 baseline JPEG of the same tile
// at the same quality.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <vector>

#include <jpeglib.h>

#include "bench/BenchJpeg.h"

#include "renderer/imagefilters/PixelHelpers.h"
#include "renderer/terraintexture/DCTCodec.h"
#include "renderer/terraintexture/DXTCodec.h"
#include "tests/support/TestDoubles.h"

namespace {

constexpr int SIDE = 128;
// Bytes of RGBA in a 128 x 128 level and its mips down to 4 x 4: 16384 + 4096 + 1024 + 256 + 64 +
// 16 = 21840 pixels, times 4. Code that changes SIDE must change this and the 21840-byte output
// buffers with it.
constexpr int CHAIN_BYTES = 87360;

// The constructor's steps depend on each other: the pixels come first, the mip chain is built
// behind them, and both codecs then compress the same top level, so the two decoders start from
// one picture.
struct Tile {
  std::vector<uint8_t> chain;  // the tile and its mip levels
  std::vector<uint8_t> coded;  // colour payload at quality 75
  std::vector<uint8_t> jpeg;
  Tile() {
    kyTestEnv::BindLibraryOnce();
    chain.resize(CHAIN_BYTES);
    for (int y = 0; y < SIDE; y++) {
      for (int x = 0; x < SIDE; x++) {
        uint8_t* p = &chain[(y * SIDE + x) * 4];
        p[0] = static_cast<uint8_t>(110 + 80 * std::sin(x * 0.13 + y * 0.07));
        // None of the channels wraps in the cast: red stays within 30 to 190, green within 60 to
        // 195 and blue within 70 to 101.
        p[1] = static_cast<uint8_t>(120 + 60 * std::cos(y * 0.11) + ((x * 7 + y * 3) & 15));
        p[2] = static_cast<uint8_t>(70 + ((x ^ y) & 31));
        // The left half is opaque and the right half ramps from 128 to 255 down the tile, so the
        // alpha encoder meets both flat blocks and blocks with a gradient.
        p[3] = static_cast<uint8_t>(x < 64 ? 255 : 128 + y);
      }
    }
    // The 7 is the base-two logarithm of SIDE (1 << 7 = 128) and has to follow it.
    R_GenerateMipChain(chain.data(), 7);
    kyDCTCodec encoder;
    // Sized for the worst case before encoding, then cut to the byte count the encoder reports,
    // because the decoder is later given coded.size() as its input length.
    coded.resize(DCT_MaxCodedBytes(SIDE, SIDE));
    int bytes = 0;
    encoder.EncodeYCoCg(chain.data(), coded.data(), SIDE, SIDE, &bytes);
    coded.resize(bytes);
    EncodeJpeg();
  }
  void EncodeJpeg() {
    std::vector<uint8_t> rgb(SIDE * SIDE * 3);
    // Drops alpha and packs the top level to three bytes a pixel, the layout handed to the JPEG
    // compressor.
    for (int i = 0; i < SIDE * SIDE; i++)
      for (int k = 0; k < 3; k++) rgb[i * 3 + k] = chain[i * 4 + k];
    jpeg = BenchJpegCompress(rgb.data(), SIDE, SIDE, 75);
  }
};

Tile& tile() {
  // Built on the first call and kept for the whole run, so the benchmarks share one set of inputs.
  // A benchmark that writes to the pixels must work on a copy, as MipChain does.
  static Tile t;
  return t;
}

// The plain encoder: endpoints at the block's per-channel box, each pixel the palette entry of
// least squared distance.
int PlainColorBlock(const uint8_t* src, int width, uint8_t* out) {
  // The bounds start inverted, so the first pixel replaces both of them.
  int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++)
      for (int k = 0; k < 3; k++) {
        const int v = src[(r * width + c) * 4 + k];
        lo[k] = v < lo[k] ? v : lo[k];
        hi[k] = v > hi[k] ? v : hi[k];
      }
  // Packs the corners as 5:6:5. A high corner of (255, 128, 0) becomes 31 << 11 | 32 << 5 | 0 =
  // 0xFC00. As each high channel is at least its low one, c0 is never below c1.
  const uint16_t c0 = static_cast<uint16_t>(((hi[0] >> 3) << 11) | ((hi[1] >> 2) << 5) | (hi[2] >> 3));
  const uint16_t c1 = static_cast<uint16_t>(((lo[0] >> 3) << 11) | ((lo[1] >> 2) << 5) | (lo[2] >> 3));
  int pal[4][3] = {{hi[0], hi[1], hi[2]}, {lo[0], lo[1], lo[2]}};
  for (int k = 0; k < 3; k++) {
    // Entries 2 and 3 lie a third of the way in from each end: 90 and 30 give 70 and 50.
    pal[2][k] = (2 * pal[0][k] + pal[1][k]) / 3;
    pal[3][k] = (pal[0][k] + 2 * pal[1][k]) / 3;
  }
  uint32_t word = 0;
  for (int i = 0; i < 16; i++) {
    // Pixel i sits at row i / 4 and column i % 4, with width counted in pixels: in a 128-wide
    // level pixel 6 is 130 pixels, or 520 bytes, past the block's corner.
    const uint8_t* p = src + ((i / 4) * width + i % 4) * 4;
    int best = 0, bestError = 1 << 30;
    for (int e = 0; e < 4; e++) {
      int error = 0;
      for (int k = 0; k < 3; k++) error += (p[k] - pal[e][k]) * (p[k] - pal[e][k]);
      // The strict comparison keeps the lower index on a tie. The starting value exceeds the
      // largest possible error, 3 * 255 * 255 = 195075, so entry 0 is always accepted first.
      if (error < bestError) bestError = error, best = e;
    }
    word |= static_cast<uint32_t>(best) << (2 * i);
  }
  // Endpoints and index word are written low byte first by shifting, which gives the same stream
  // whatever the host's byte order.
  out[0] = static_cast<uint8_t>(c0), out[1] = static_cast<uint8_t>(c0 >> 8);
  out[2] = static_cast<uint8_t>(c1), out[3] = static_cast<uint8_t>(c1 >> 8);
  for (int i = 0; i < 4; i++) out[4 + i] = static_cast<uint8_t>(word >> (8 * i));
  return 8;
}

// Fills the first half of a DXT5 block: two endpoint bytes, then sixteen 3-bit indices in 48 bits.
// In a flat block the eight palette entries are equal and the strict comparison keeps index 0, so
// indices 6 and 7, which mean 0 and 255 when the endpoints are equal, are not used.
int PlainAlphaBlock(const uint8_t* src, int width, uint8_t* out) {
  int lo = 255, hi = 0;
  for (int i = 0; i < 16; i++) {
    const int v = src[((i / 4) * width + i % 4) * 4 + 3];
    lo = v < lo ? v : lo;
    hi = v > hi ? v : hi;
  }
  int pal[8] = {hi, lo};
  // Six even steps from high to low: endpoints 140 and 70 give 130, 120, 110, 100, 90 and 80 in
  // entries 2 to 7.
  for (int i = 1; i < 7; i++) pal[i + 1] = ((7 - i) * hi + i * lo) / 7;
  uint64_t bits = 0;
  for (int i = 0; i < 16; i++) {
    const int v = src[((i / 4) * width + i % 4) * 4 + 3];
    int best = 0, bestError = 1 << 30;
    for (int e = 0; e < 8; e++) {
      const int error = (v - pal[e]) * (v - pal[e]);
      if (error < bestError) bestError = error, best = e;
    }
    bits |= static_cast<uint64_t>(best) << (3 * i);
  }
  out[0] = static_cast<uint8_t>(hi), out[1] = static_cast<uint8_t>(lo);
  for (int i = 0; i < 6; i++) out[2 + i] = static_cast<uint8_t>(bits >> (8 * i));
  return 8;
}

int PlainEncodeChain(const uint8_t* chain, uint8_t* out, bool alpha) {
  int written = 0;
  const uint8_t* level = chain;
  // The level pointer moves on by the old side's size before the side is halved; swapping the two
  // would land inside the level just encoded.
  for (int side = SIDE; side >= 4; level += side * side * 4, side /= 2) {
    for (int y = 0; y < side; y += 4) {
      for (int x = 0; x < side; x += 4) {
        const uint8_t* block = level + (y * side + x) * 4;
        // DXT5 stores a block's alpha half ahead of its colour half. The chain has 1365 blocks, so
        // it takes 10920 bytes without alpha and 21840 with it.
        if (alpha) written += PlainAlphaBlock(block, side, out + written);
        written += PlainColorBlock(block, side, out + written);
      }
    }
  }
  return written;
}

void DXTChain(benchmark::State& state, bool alpha) {
  const Tile& t = tile();
  std::vector<uint8_t> out(21840);
  kyDXTCodec codec;
  for (auto _ : state) {
    int total = 0;
    const uint8_t* level = t.chain.data();
    for (int side = SIDE; side >= 4; level += side * side * 4, side /= 2) {
      // Starts at zero for each level, so total grows by that level's size alone and the next
      // level is written right behind it.
      int bytes = 0;
      if (alpha) {
        codec.EncodeDXT5BoundingBox(level, out.data() + total, side, side, bytes);
      } else {
        codec.EncodeDXT1BoundingBox(level, out.data() + total, side, side, bytes);
      }
      total += bytes;
    }
    benchmark::DoNotOptimize(out.data());
  }
  // Counts RGBA bytes read, not blocks written, so the DXT1 and DXT5 rates can be compared
  // directly.
  state.SetBytesProcessed(state.iterations() * CHAIN_BYTES);
}

void PlainChain(benchmark::State& state, bool alpha) {
  const Tile& t = tile();
  std::vector<uint8_t> out(21840);
  for (auto _ : state) {
    benchmark::DoNotOptimize(PlainEncodeChain(t.chain.data(), out.data(), alpha));
  }
  state.SetBytesProcessed(state.iterations() * CHAIN_BYTES);
}

void BM_DXT1_ky(benchmark::State& s) { DXTChain(s, false); }
void BM_DXT1_ref(benchmark::State& s) { PlainChain(s, false); }
void BM_DXT5_ky(benchmark::State& s) { DXTChain(s, true); }
void BM_DXT5_ref(benchmark::State& s) { PlainChain(s, true); }

// The reference chain: one texel and one channel at a time.
int PlainMipChain(uint8_t* pixels, int n) {
  uint8_t* src = pixels;
  for (int side = 1 << n; side > 4; side /= 2) {
    // Each smaller level is written straight after its source in the same buffer, and becomes the
    // source of the next pass.
    uint8_t* dst = src + side * side * 4;
    const int half = side / 2;
    for (int y = 0; y < half; y++) {
      for (int x = 0; x < half; x++) {
        const uint8_t* p = src + (2 * y * side + 2 * x) * 4;
        for (int k = 0; k < 4; k++) {
          dst[(y * half + x) * 4 + k] =
              static_cast<uint8_t>((p[k] + p[4 + k] + p[side * 4 + k] + p[side * 4 + 4 + k]) >> 2);
        }
      }
    }
    src = dst;
  }
  // The side of the last level. MipChain ignores it; the int return is there to fit its template
  // parameter.
  return 4;
}

template <int (*Generate)(uint8_t*, int)>
void MipChain(benchmark::State& state) {
  // A private copy, since the generators write into the buffer they are given. It already has room
  // for the whole chain.
  std::vector<uint8_t> chain = tile().chain;
  for (auto _ : state) {
    Generate(chain.data(), 7);
    benchmark::DoNotOptimize(chain.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * SIDE * SIDE * 4);
}

void BM_TileDecode_ky(benchmark::State& state) {
  const Tile& t = tile();
  kyDCTDecoder decoder;
  decoder.SetQuality(75, 75, 75);
  std::vector<uint8_t> out(SIDE * SIDE * 4);
  for (auto _ : state) {
    decoder.DecodeYCoCg(t.coded.data(), out.data(), SIDE, SIDE, static_cast<int>(t.coded.size()));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * SIDE * SIDE * 4);
  state.counters["coded%"] = 100.0 * t.coded.size() / (SIDE * SIDE * 3);
}

void BM_TileDecode_ref(benchmark::State& state) {
  const Tile& t = tile();
  std::vector<uint8_t> out(SIDE * SIDE * 4);
  for (auto _ : state) {
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    // The error manager must be in place before the decompressor is created, because creation
    // itself can report errors through it.
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, t.jpeg.data(), t.jpeg.size());
    jpeg_read_header(&d, TRUE);
    // Has to come after the header is read, which sets the default colour space, and before
    // decompression starts. Four bytes a pixel match the row stride below and the other decoder's
    // output.
    d.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&d);
    // libjpeg advances output_scanline by the rows it delivers, so it serves as both loop counter
    // and row index.
    while (d.output_scanline < d.output_height) {
      JSAMPROW rows[1] = {out.data() + d.output_scanline * SIDE * 4};
      jpeg_read_scanlines(&d, rows, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * SIDE * SIDE * 4);
  // Payload size relative to 24-bit RGB, 49152 bytes for this tile.
  state.counters["coded%"] = 100.0 * t.jpeg.size() / (SIDE * SIDE * 3);
}

}  // namespace

BENCHMARK(MipChain<R_GenerateMipChainFast>)->Name("MipChainFast/ky/128");
BENCHMARK(MipChain<PlainMipChain>)->Name("MipChainFast/ref/128");
// A second reference for the same task, named so that the three mip chain results read as one
// group.
BENCHMARK(MipChain<R_GenerateMipChain>)->Name("MipChainFast/ref_scalarchain/128");
BENCHMARK(BM_DXT1_ky)->Name("EncodeDXT1Chain/ky/128");
BENCHMARK(BM_DXT1_ref)->Name("EncodeDXT1Chain/ref/128");
BENCHMARK(BM_DXT5_ky)->Name("EncodeDXT5Chain/ky/128");
BENCHMARK(BM_DXT5_ref)->Name("EncodeDXT5Chain/ref/128");
BENCHMARK(BM_TileDecode_ky)->Name("DecodeColourTile/ky/128");
BENCHMARK(BM_TileDecode_ref)->Name("DecodeColourTile/ref/128");
BENCHMARK_MAIN();
