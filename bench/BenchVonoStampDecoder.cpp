// The stamp editor's tile decoder beside libjpeg-turbo: 256 colour tiles of terrain-like pictures
// at quality 75 decoded on each path, against tjDecompress2 decoding the same tiles as baseline
// 4:2:0 JPEGs of quality 75, and the 128-bit path against the engine's own tile decoder; then the
// 128-bit inverse transform against the generic one. Each pair is timed in the same iterations.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <cstdint>
#include <vector>

#include "bench/PairedTiming.h"
#include "renderer/terraintexture/DCTCodec.h"
#include "renderer/terraintexture/DCTTransform.h"
#include "tests/support/TestDoubles.h"
#include "tests/tools/vonostamp/TilePictures.h"
#include "tools/vonostamp/DCTTileCodec.h"
#include "tools/vonostamp/InverseDCT.h"

namespace {

constexpr int SIDE = 128;
constexpr int TILES = 256;
constexpr int QUALITY = 75;

struct fixture_t {
  std::vector<std::vector<uint8_t>> coded;  // our tiles' coded data
  std::vector<std::vector<uint8_t>> jpegs;  // the same pictures as JPEGs
  // Coefficient blocks of the tiles, with their factors, for the transform figure.
  struct alignas(16) block_t {
    int16_t coefficients[64];
    uint16_t factors[64];
  };
  std::vector<block_t> blocks;

  fixture_t() {
    kyTestEnv::BindLibraryOnce();
    tjhandle tj = tjInitCompress();
    kyDCTCodec codec(QUALITY, QUALITY, QUALITY);
    codec.SetQuality(QUALITY, QUALITY, QUALITY);
    for (int t = 0; t < TILES; t++) {
      const std::vector<uint8_t> picture = tilePictures::Picture(SIDE, SIDE, 1000u + static_cast<uint32_t>(t));
      coded.push_back(tilePictures::Encode(picture, SIDE, SIDE, QUALITY, QUALITY, QUALITY, false));
      unsigned char* out = nullptr;
      unsigned long size = 0;
      tjCompress2(tj, picture.data(), SIDE, 0, SIDE, TJPF_RGBA, &out, &size, TJSAMP_420, QUALITY, 0);
      jpegs.emplace_back(out, out + size);
      tjFree(out);
      // Luma blocks of the tile, quantised as the encoder does.
      for (int b = 0; b < 16; b++) {
        block_t block;
        int16_t samples[64];
        for (int i = 0; i < 64; i++) {
          const uint8_t* p = &picture[((b / 4 * 32 + i / 8) * SIDE + (b % 4) * 32 + i % 8) * 4];
          samples[i] = static_cast<int16_t>(((p[0] + 2 * p[1] + p[2]) >> 2) - 128);
        }
        std::copy(codec.LumaTable(), codec.LumaTable() + 64, block.factors);
        R_FDCTFloat(samples, block.factors, block.coefficients);
        blocks.push_back(block);
      }
    }
    tjDestroy(tj);
  }
};

const fixture_t& Fixture() {
  static const fixture_t f;
  return f;
}

struct decoded_t {
  decoded_t() : texels(static_cast<size_t>(SIDE) * SIDE * 4 + 16) {}
  // 16-byte aligned, as the 128-bit path prefers.
  uint8_t* at() {
    const uintptr_t p = reinterpret_cast<uintptr_t>(texels.data());
    return texels.data() + ((16 - (p & 15)) & 15);
  }
  std::vector<uint8_t> texels;
};

void DecodeJpegs(tjhandle tj, const fixture_t& f, uint8_t* out) {
  for (const std::vector<uint8_t>& jpeg : f.jpegs) {
    tjDecompress2(tj, jpeg.data(), static_cast<unsigned long>(jpeg.size()), out, SIDE, 0, SIDE, TJPF_RGBA, 0);
    benchmark::DoNotOptimize(out);
  }
}

template <dctTilePath_t path>
void DecodeTiles(kyDCTTileCodec& codec, const fixture_t& f, uint8_t* out) {
  for (const std::vector<uint8_t>& tile : f.coded) {
    const int n = static_cast<int>(tile.size());
    if (path == DCT_TILE_PATH_SSE2) {
      codec.SetQuality_SSE2(QUALITY, QUALITY, QUALITY);
      codec.DecodeImageRGB_SSE2(tile.data(), out, SIDE, SIDE, n);
    } else if (path == DCT_TILE_PATH_MMX) {
      codec.SetQuality_MMX(QUALITY, QUALITY, QUALITY);
      codec.DecodeImageRGB_MMX(tile.data(), out, SIDE, SIDE, n);
    } else {
      codec.SetQuality(QUALITY, QUALITY, QUALITY);
      codec.DecodeImageRGB(tile.data(), out, SIDE, SIDE, n);
    }
    benchmark::DoNotOptimize(out);
  }
}

template <dctTilePath_t path>
void BM_DecodeVsJpeg(benchmark::State& state) {
  const fixture_t& f = Fixture();
  kyDCTTileCodec codec;
  tjhandle tj = tjInitDecompress();
  decoded_t ours, theirs;
  RunPairedMedians(state, 5, [&] { DecodeTiles<path>(codec, f, ours.at()); }, [&] { DecodeJpegs(tj, f, theirs.at()); });
  tjDestroy(tj);
  state.SetItemsProcessed(state.iterations() * TILES);
}

void BM_DecodeVsEngine(benchmark::State& state) {
  const fixture_t& f = Fixture();
  kyDCTTileCodec codec;
  kyDCTDecoder engine(QUALITY, QUALITY, QUALITY);
  decoded_t ours, theirs;
  RunPairedMedians(state, 5, [&] { DecodeTiles<DCT_TILE_PATH_SSE2>(codec, f, ours.at()); },
                   [&] {
                     for (const std::vector<uint8_t>& tile : f.coded) {
                       engine.SetQuality(QUALITY, QUALITY, QUALITY);
                       engine.DecodeYCoCg(tile.data(), theirs.at(), SIDE, SIDE, static_cast<int>(tile.size()));
                       benchmark::DoNotOptimize(theirs.texels.data());
                     }
                   });
  state.SetItemsProcessed(state.iterations() * TILES);
}

template <void (*transform)(const int16_t*, const uint16_t*, int16_t*)>
void TransformBlocks(const fixture_t& f, int16_t* out) {
  for (const fixture_t::block_t& b : f.blocks) {
    transform(b.coefficients, b.factors, out);
    benchmark::DoNotOptimize(out);
  }
}

void BM_Transform(benchmark::State& state) {
  const fixture_t& f = Fixture();
  alignas(16) int16_t ours[64], theirs[64];
  RunPairedMedians(state, 5, [&] { TransformBlocks<InverseDCT8x8_SSE2>(f, ours); },
                   [&] { TransformBlocks<InverseDCT8x8>(f, theirs); });
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(f.blocks.size()));
}

}  // namespace

// Goals: 128-bit >= 1.0x, 64-bit >= 0.7x, generic >= 0.35x libjpeg-turbo; 128-bit >= 2x the
// engine's decoder; the 128-bit transform >= 6x the generic one.
BENCHMARK(BM_DecodeVsJpeg<DCT_TILE_PATH_SSE2>)->Name("VonoStampDecode128bit/ky/256")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeVsJpeg<DCT_TILE_PATH_MMX>)->Name("VonoStampDecode64bit/ky/256")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeVsJpeg<DCT_TILE_PATH_GENERIC>)->Name("VonoStampDecodeGeneric/ky/256")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeVsEngine)->Name("VonoStampDecode128bitVsEngine/ky/256")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Transform)->Name("VonoStampTransform128bitVsGeneric/ky/4096")->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
