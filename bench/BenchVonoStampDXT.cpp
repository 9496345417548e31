// The real-time DXT1 and DXT5 encoders of terrain tile chains (levels 128 down to 4) on the
// generic, 64-bit and 128-bit paths (the last also with its AVX encoding turned off), each timed
// beside libsquish's range fit on the same chain, with the RMSE of both and of libsquish's cluster
// fit; and the mip chain of a tile beside memcpy of its 128 x 128 level.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <squish.h>

#include "bench/PairedTiming.h"
#include "renderer/imagefilters/PixelHelpers.h"
#include "renderer/terraintexture/DXTCodec.h"

namespace {

constexpr int SIDE = 128;
constexpr int LEVELS = 6;  // 128 ... 4
constexpr size_t CHAIN_TEXELS = 21840;

// A terrain-like tile: smooth colour fields, grain and, for DXT5, a blend mask in alpha; with its
// mip chain behind it.
std::vector<uint8_t> TileChain(bool alpha) {
  std::vector<uint8_t> img(CHAIN_TEXELS * 4 + 64);
  uint32_t state = 12345;
  for (int y = 0; y < SIDE; y++) {
    for (int x = 0; x < SIDE; x++) {
      state = state * 1664525u + 1013904223u;
      const int n = static_cast<int>(state >> 28) - 8;
      uint8_t* p = &img[(static_cast<size_t>(y) * SIDE + x) * 4];
      auto clamp = [](double v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
      p[0] = clamp(100 + 60 * std::sin(x * 0.09 + y * 0.05) + n);
      p[1] = clamp(115 + 45 * std::cos(y * 0.07 - x * 0.02) + n);
      p[2] = clamp(70 + 30 * std::sin((x + y) * 0.11) + n / 2);
      p[3] = alpha ? clamp(128 + 120 * std::sin(x * 0.04) * std::cos(y * 0.06)) : 255;
    }
  }
  R_GenerateMipChain(img.data(), 7);
  return img;
}

size_t LevelOffset(int level) {
  size_t texels = 0;
  for (int l = 0; l < level; l++) texels += static_cast<size_t>(SIDE >> l) * (SIDE >> l);
  return texels * 4;
}

int EncodeChain(int path, bool alpha, const uint8_t* chain, uint8_t* out) {
  kyDXTCodec codec;
  uint8_t* cursor = out;
  for (int l = 0; l < LEVELS; l++) {
    int bytes = 0;
    const int side = SIDE >> l;
    codec.EncodeDXT(path, alpha, chain + LevelOffset(l), cursor, side, side, &bytes);
    cursor += bytes;
  }
  return static_cast<int>(cursor - out);
}

// Block by block on this thread (libsquish's own image loop may spread over threads).
int SquishChain(int flags, const uint8_t* chain, uint8_t* out) {
  uint8_t* cursor = out;
  const int blockBytes = (flags & squish::kDxt1) ? 8 : 16;
  for (int l = 0; l < LEVELS; l++) {
    const int side = SIDE >> l;
    const uint8_t* level = chain + LevelOffset(l);
    for (int by = 0; by < side; by += 4) {
      for (int bx = 0; bx < side; bx += 4) {
        uint8_t block[64];
        for (int r = 0; r < 4; r++) {
          std::memcpy(block + r * 16, level + (static_cast<size_t>(by + r) * side + bx) * 4, 16);
        }
        squish::Compress(block, cursor, flags);
        cursor += blockBytes;
      }
    }
  }
  return static_cast<int>(cursor - out);
}

// Root mean square error over the colour channels (and alpha for DXT5) of every level.
double ChainRmse(bool alpha, const uint8_t* chain, const uint8_t* blocks) {
  const int format = alpha ? squish::kDxt5 : squish::kDxt1;
  double sum = 0;
  size_t count = 0;
  const uint8_t* cursor = blocks;
  std::vector<uint8_t> decoded(SIDE * SIDE * 4);
  for (int l = 0; l < LEVELS; l++) {
    const int side = SIDE >> l;
    squish::DecompressImage(decoded.data(), side, side, cursor, format);
    cursor += squish::GetStorageRequirements(side, side, format);
    const uint8_t* source = chain + LevelOffset(l);
    for (int i = 0; i < side * side * 4; i++) {
      if (!alpha && (i & 3) == 3) continue;
      const double d = static_cast<double>(decoded[static_cast<size_t>(i)]) - source[i];
      sum += d * d;
      count++;
    }
  }
  return std::sqrt(sum / static_cast<double>(count));
}

// With vex false the 128-bit path runs in the two-operand encoding even where the processor has
// AVX, which the encoder otherwise picks; the choice is restored at the end.
template <int path, bool alpha, bool vex = true>
void BM_DXTChain(benchmark::State& state) {
  R_DXTAllowVexEncoding(vex);
  const std::vector<uint8_t> chain = TileChain(alpha);
  std::vector<uint8_t> ours(CHAIN_TEXELS + 64), theirs(CHAIN_TEXELS + 64), cluster(CHAIN_TEXELS + 64);
  const int format = alpha ? squish::kDxt5 : squish::kDxt1;
  int bytes = 0;
  RunPairedMedians(state, 5, [&] { bytes = EncodeChain(path, alpha, chain.data(), ours.data()); },
                   [&] { SquishChain(format | squish::kColourRangeFit, chain.data(), theirs.data()); });
  benchmark::DoNotOptimize(bytes);
  SquishChain(format | squish::kColourClusterFit, chain.data(), cluster.data());
  const double rmse = ChainRmse(alpha, chain.data(), ours.data());
  const double rangeRmse = ChainRmse(alpha, chain.data(), theirs.data());
  const double clusterRmse = ChainRmse(alpha, chain.data(), cluster.data());
  state.counters["rmse_ky"] = rmse;
  state.counters["rmse_rangefit"] = rangeRmse;
  state.counters["rmse_clusterfit"] = clusterRmse;
  state.counters["rmse_vs_cluster"] = rmse / clusterRmse;
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(CHAIN_TEXELS));
  R_DXTAllowVexEncoding(true);
}

// The chain of one tile beside memcpy of the tile's 64 KiB level 0.
void BM_MipChain(benchmark::State& state) {
  const std::vector<uint8_t> source = TileChain(true);
  std::vector<uint8_t> chain = source, copy(SIDE * SIDE * 4);
  int side = 0;
  RunPairedMedians(state, 21, [&] {
    for (int i = 0; i < 8; i++) {
      side += R_GenerateMipChain(chain.data(), 7);
      benchmark::ClobberMemory();
    }
  }, [&] {
    for (int i = 0; i < 8; i++) {
      std::memcpy(copy.data(), source.data(), copy.size());
      benchmark::ClobberMemory();
    }
  });
  benchmark::DoNotOptimize(side);
  state.SetBytesProcessed(state.iterations() * 8 * SIDE * SIDE * 4);
}

}  // namespace

// A fixed count: libsquish takes tens of times ours, which alone would set the count.
BENCHMARK(BM_DXTChain<DXT_PATH_SSE2, false>)->Name("DXT1TileChainSSE2/ky/128")->UseManualTime()->Iterations(40);
BENCHMARK(BM_DXTChain<DXT_PATH_MMX, false>)->Name("DXT1TileChainMMX/ky/128")->UseManualTime()->Iterations(40);
BENCHMARK(BM_DXTChain<DXT_PATH_GENERIC, false>)->Name("DXT1TileChainGeneric/ky/128")->UseManualTime()->Iterations(40);
BENCHMARK(BM_DXTChain<DXT_PATH_SSE2, true>)->Name("DXT5TileChainSSE2/ky/128")->UseManualTime()->Iterations(40);
BENCHMARK(BM_DXTChain<DXT_PATH_MMX, true>)->Name("DXT5TileChainMMX/ky/128")->UseManualTime()->Iterations(40);
BENCHMARK(BM_DXTChain<DXT_PATH_GENERIC, true>)->Name("DXT5TileChainGeneric/ky/128")->UseManualTime()->Iterations(40);
BENCHMARK(BM_DXTChain<DXT_PATH_SSE2, false, false>)->Name("DXT1TileChainSSE2NoVEX/ky/128")->UseManualTime()->Iterations(40);
BENCHMARK(BM_DXTChain<DXT_PATH_SSE2, true, false>)->Name("DXT5TileChainSSE2NoVEX/ky/128")->UseManualTime()->Iterations(40);
BENCHMARK(BM_MipChain)->Name("MipChain/ky/128")->UseManualTime();

BENCHMARK_MAIN();
