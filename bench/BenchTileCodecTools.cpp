// The tile codecs' tool side: the quality search of a 128 x 128 tile beside libjpeg-turbo doing
// the same work (nine compressions and eight decompressions), the unrolled enlargements of a 64 x 64
// quadrant beside the reference form, DXT1 and DXT5 decoding beside libsquish, the alternative
// inverse DCT kernels beside the codec's own, and the exhaustive DXT1 encoder's quality beside
// libsquish's iterative cluster fit on 64 generated blocks.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>
#include <squish.h>

#include "bench/BenchJpeg.h"

#include "renderer/imagefilters/Resample2x.h"
#include "renderer/terraintexture/DCTCodec.h"
#include "renderer/terraintexture/DCTKernels.h"
#include "renderer/terraintexture/DCTQualitySearch.h"
#include "renderer/terraintexture/DCTTransform.h"
#include "renderer/terraintexture/DXTCodec.h"
#include "tests/support/TestDoubles.h"

namespace {

constexpr int SIDE = 128;

// Smooth waves with grain in red and green, repeatable for a given seed and C library. It reseeds
// the global rand(), so other users of rand() must seed for themselves.
std::vector<uint8_t> GrainyTile(int side, unsigned seed) {
  std::vector<uint8_t> img(static_cast<size_t>(side) * side * 4);
  srand(seed);
  for (int y = 0; y < side; y++)
    for (int x = 0; x < side; x++) {
      uint8_t* p = &img[(static_cast<size_t>(y) * side + x) * 4];
      // One offset from -8 to 8 is shared by red and green, so the grain moves them together while
      // blue keeps its exact pattern.
      const int n = rand() % 17 - 8;
      p[0] = static_cast<uint8_t>(std::max(0, std::min(255, static_cast<int>(110 + 80 * std::sin(x * 0.13 + y * 0.07)) + n)));
      p[1] = static_cast<uint8_t>(std::max(0, std::min(255, static_cast<int>(120 + 60 * std::cos(y * 0.11)) + n)));
      p[2] = static_cast<uint8_t>(70 + ((x ^ y) & 31));
      p[3] = 255;
    }
  return img;
}

const std::vector<uint8_t>& Tile() {
  // The comma operator binds the library before the tile is made, and the static makes both happen
  // once, on the first call.
  static const std::vector<uint8_t> t = (kyTestEnv::BindLibraryOnce(), GrainyTile(SIDE, 1));
  return t;
}

void BM_QualitySearch_ky(benchmark::State& state) {
  const std::vector<uint8_t>& tile = Tile();
  kyDCTQualitySearch search;
  std::vector<uint8_t> out(DCT_MaxCodedBytes(SIDE, SIDE)), scratch(SIDE * SIDE * 4);
  // Filled by the search through the three pointers; the luma entry left by the last iteration is
  // reported as a counter.
  int q[3];
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        search.EncodeYCoCg(tile.data(), SIDE, SIDE, out.data(), scratch.data(), &q[0], &q[1], &q[2], 0));
  }
  state.counters["luma_q"] = q[0];
}

// The same work with libjpeg-turbo: 4:2:0 compressions at nine qualities and eight decodings.
void BM_QualitySearch_ref(benchmark::State& state) {
  const std::vector<uint8_t>& tile = Tile();
  std::vector<uint8_t> rgb(SIDE * SIDE * 3), decoded(SIDE * SIDE * 3);
  for (int i = 0; i < SIDE * SIDE; i++)
    for (int k = 0; k < 3; k++) rgb[i * 3 + k] = tile[i * 4 + k];
  // The first eight results are also decoded. The ninth, at quality 90, is only compressed.
  static const int qualities[9] = {50, 75, 88, 94, 97, 99, 100, 100, 90};
  for (auto _ : state) {
    for (int pass = 0; pass < 9; pass++) {
      // jpeg_mem_src reads from this vector in place, so it has to live until the decompressor is
      // destroyed.
      const std::vector<uint8_t> jpeg = BenchJpegCompress(rgb.data(), SIDE, SIDE, qualities[pass]);
      if (pass < 8) {
        jpeg_decompress_struct d;
        jpeg_error_mgr err;
        d.err = jpeg_std_error(&err);
        jpeg_create_decompress(&d);
        jpeg_mem_src(&d, jpeg.data(), jpeg.size());
        jpeg_read_header(&d, TRUE);
        // With the output colour space left alone, libjpeg delivers a colour JPEG as RGB, hence
        // the stride of three bytes a pixel.
        jpeg_start_decompress(&d);
        while (d.output_scanline < d.output_height) {
          JSAMPROW row = &decoded[d.output_scanline * SIDE * 3];
          jpeg_read_scanlines(&d, &row, 1);
        }
        jpeg_finish_decompress(&d);
        jpeg_destroy_decompress(&d);
      }
    }
    benchmark::DoNotOptimize(decoded.data());
  }
}

template <void (*Upsample)(const uint8_t*, int, int, int, uint8_t*, int)>
void BM_Upsample(benchmark::State& state) {
  const std::vector<uint8_t>& tile = Tile();
  std::vector<uint8_t> out(SIDE * SIDE * 4);
  for (auto _ : state) {
    // Starts 64 pixels into the first row, at the top right quadrant. The quadrant's rows are
    // still SIDE pixels apart, and its enlargement fills the whole 128 x 128 output.
    Upsample(tile.data() + 64 * 4, 64, 64, SIDE, out.data(), 1);
    benchmark::DoNotOptimize(out.data());
  }
  // Counts bytes produced, four times those of the quadrant read.
  state.SetBytesProcessed(state.iterations() * SIDE * SIDE * 4);
}

// Both DXT decoders are timed on these same two streams, so a difference in time does not come
// from the input.
struct DXTStreams {
  std::vector<uint8_t> dxt1, dxt5;
  DXTStreams() {
    // Fetched before the codec is constructed, because the first call to Tile() also binds the
    // library.
    const std::vector<uint8_t>& tile = Tile();
    kyDXTCodec codec;
    int bytes = 0;
    // DXT1 takes 8 bytes for 16 pixels, half a byte each, and DXT5 takes 16, one byte each: 8192
    // and 16384 bytes here.
    dxt1.resize(SIDE * SIDE / 2);
    dxt5.resize(SIDE * SIDE);
    codec.EncodeDXT1BoundingBox(tile.data(), dxt1.data(), SIDE, SIDE, bytes);
    codec.EncodeDXT5BoundingBox(tile.data(), dxt5.data(), SIDE, SIDE, bytes);
  }
};
const DXTStreams& Streams() {
  static const DXTStreams s;
  return s;
}

template <bool five>
void BM_DecodeDXT_ky(benchmark::State& state) {
  std::vector<uint8_t> out(SIDE * SIDE * 4);
  kyDXTCodec codec;
  for (auto _ : state) {
    // Fixed by the template argument, so each instantiation always takes the same branch.
    if (five) {
      codec.DecodeDXT5(Streams().dxt5.data(), out.data(), SIDE, SIDE);
    } else {
      codec.DecodeDXT1(Streams().dxt1.data(), out.data(), SIDE, SIDE);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * SIDE * SIDE * 4);
}

template <bool five>
void BM_DecodeDXT_ref(benchmark::State& state) {
  std::vector<uint8_t> out(SIDE * SIDE * 4);
  for (auto _ : state) {
    squish::DecompressImage(out.data(), SIDE, SIDE, five ? Streams().dxt5.data() : Streams().dxt1.data(),
                            five ? squish::kDxt5 : squish::kDxt1);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * SIDE * SIDE * 4);
}

// 384 blocks, a colour tile's worth, of quantised coefficients at quality 75.
template <void (*Kernel)(const int16_t[64], const uint16_t[64], int16_t[64]), bool scaled>
void BM_IDCT(benchmark::State& state) {
  std::vector<int16_t> blocks(384 * 64);
  // A fixed seed gives each kernel the same coefficients, which the paired timings rely on.
  srand(3);
  // The first ten entries of a block range from -20 to 20. Of the rest about one in five is drawn
  // from -2 to 2 and the others are zero, so the blocks are sparse.
  for (size_t i = 0; i < blocks.size(); i++) blocks[i] = static_cast<int16_t>((i % 64) < 10 ? rand() % 41 - 20 : rand() % 5 == 0 ? rand() % 5 - 2 : 0);
  kyDCTCodec codec;
  uint16_t table[64];
  for (int v = 0; v < 8; v++)
    for (int u = 0; u < 8; u++) {
      const uint16_t q = codec.LumaTable()[8 * v + u];
      // The AAN kernels leave out part of the transform's scaling and expect it folded into the
      // table: with a factor of 1 on both axes, q = 16 is stored as 128. The other kernels take
      // the plain step. The scaled flag must therefore match the kernel at registration; a wrong
      // pairing still compiles but scales the coefficients wrongly.
      table[8 * v + u] = scaled ? static_cast<uint16_t>(std::lround(q * 8 * aanScaleFactors[u] * aanScaleFactors[v])) : q;
    }
  int16_t out[64];
  for (auto _ : state) {
    for (int b = 0; b < 384; b++) {
      Kernel(&blocks[b * 64], table, out);
      // Done for each block because the next one overwrites the same output.
      benchmark::DoNotOptimize(out);
    }
  }
}

// PSNR of DXT1 blocks against their pixels, decoded by libsquish.
double Psnr(const std::vector<uint8_t>& pixels, const std::vector<uint8_t>& blocks, int count) {
  double sum = 0;
  for (int b = 0; b < count; b++) {
    uint8_t decoded[64];
    squish::Decompress(decoded, &blocks[b * 8], squish::kDxt1);
    for (int i = 0; i < 64; i++) {
      // Skips alpha, which leaves 16 * 3 = 48 samples a block, the divisor used below.
      if (i % 4 == 3) continue;
      const double d = decoded[i] - pixels[b * 64 + i];
      sum += d * d;
    }
  }
  const double mse = sum / (count * 48.0);
  // A mean squared error of 1 gives about 48.1 dB. Identical pixels give an error of 0 and an
  // infinite result.
  return 10 * std::log10(255.0 * 255.0 / mse);
}

// Slow by design: the exhaustive search over 64 generated blocks, once, beside the cluster fit.
void BM_ExhaustiveDXT1Quality(benchmark::State& state) {
  kyTestEnv::BindLibraryOnce();  // the encoder prints its progress
  const int count = 64;
  std::vector<uint8_t> pixels(count * 64);
  srand(17);
  for (int b = 0; b < count; b++) {
    // Each block is a diagonal ramp plus noise. The base is 40 to 209, the ramp adds at most 3 * 6
    // = 18 either way and the noise 4, so values stay within 18 to 231 and the cast does not wrap.
    const int base[3] = {40 + rand() % 170, 40 + rand() % 170, 40 + rand() % 170};
    const int slope[3] = {rand() % 7 - 3, rand() % 7 - 3, rand() % 7 - 3};
    for (int i = 0; i < 16; i++)
      for (int k = 0; k < 3; k++)
        pixels[b * 64 + i * 4 + k] = static_cast<uint8_t>(base[k] + slope[k] * (i % 4 + i / 4) + rand() % 9 - 4);
    // Opaque alpha keeps libsquish from treating pixels as transparent, which DXT1 would encode in
    // a different block mode.
    for (int i = 0; i < 16; i++) pixels[b * 64 + i * 4 + 3] = 255;
  }
  std::vector<uint8_t> ours(count * 8), theirs(count * 8);
  kyDXTCodec codec;
  for (auto _ : state) {
    for (int b = 0; b < count; b++) {
      int bytes = 0;
      // Each block is passed as a 4 x 4 image of its own, so both encoders see the same 16 pixels
      // and write 8 bytes at the same offset.
      codec.EncodeDXT1Exhaustive(&pixels[b * 64], &ours[b * 8], 4, 4, bytes);
      squish::Compress(&pixels[b * 64], &theirs[b * 8], squish::kDxt1 | squish::kColourIterativeClusterFit);
    }
  }
  const double ourPsnr = Psnr(pixels, ours, count), theirPsnr = Psnr(pixels, theirs, count);
  state.counters["psnr_ky"] = ourPsnr;
  state.counters["psnr_squish"] = theirPsnr;
  state.counters["dB_behind"] = theirPsnr - ourPsnr;
  // Makes the benchmark a quality check as well: 40.0 dB against 40.2 is reported as an error,
  // while a lead gives a negative gap and passes.
  if (theirPsnr - ourPsnr > 0.1) state.SkipWithError("the exhaustive encoder is more than 0.1 dB behind the cluster fit");
}

}  // namespace

BENCHMARK(BM_QualitySearch_ky)->Name("QualitySearch/ky/128")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QualitySearch_ref)->Name("QualitySearch/ref/128")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Upsample<R_Upsample2xFixed>)->Name("Upsample2xFixed/ky/64");
// The reference form is registered once beside each variant, so that each pair can be read without
// looking elsewhere.
BENCHMARK(BM_Upsample<R_Upsample2x>)->Name("Upsample2xFixed/ref/64");
BENCHMARK(BM_Upsample<R_Upsample2xFloat>)->Name("Upsample2xFloat/ky/64");
BENCHMARK(BM_Upsample<R_Upsample2x>)->Name("Upsample2xFloat/ref/64");
BENCHMARK(BM_DecodeDXT_ky<false>)->Name("DecodeDXT1/ky/128");
BENCHMARK(BM_DecodeDXT_ref<false>)->Name("DecodeDXT1/ref/128");
BENCHMARK(BM_DecodeDXT_ky<true>)->Name("DecodeDXT5/ky/128");
BENCHMARK(BM_DecodeDXT_ref<true>)->Name("DecodeDXT5/ref/128");
// Each alternative inverse kernel beside the codec's own, timed next to it.
BENCHMARK(BM_IDCT<R_IDCTReference, false>)->Name("IDCTReference/ky/384");
// R_IDCTFloat is the partner in each of these pairs, always with the unscaled table.
BENCHMARK(BM_IDCT<R_IDCTFloat, false>)->Name("IDCTReference/ref/384");
BENCHMARK(BM_IDCT<R_IDCTAANFloat, true>)->Name("IDCTAANFloat/ky/384");
BENCHMARK(BM_IDCT<R_IDCTFloat, false>)->Name("IDCTAANFloat/ref/384");
BENCHMARK(BM_IDCT<R_IDCTAANFixed, true>)->Name("IDCTAANFixed/ky/384");
BENCHMARK(BM_IDCT<R_IDCTFloat, false>)->Name("IDCTAANFixed/ref/384");
BENCHMARK(BM_IDCT<R_IDCTLLMFixed, false>)->Name("IDCTLLMFixed/ky/384");
BENCHMARK(BM_IDCT<R_IDCTFloat, false>)->Name("IDCTLLMFixed/ref/384");
BENCHMARK(BM_IDCT<R_IDCTFixed, false>)->Name("IDCTFixed/ky/384");
BENCHMARK(BM_IDCT<R_IDCTFloat, false>)->Name("IDCTFixed/ref/384");
BENCHMARK(BM_IDCT<R_IDCTFixedRowRounded, false>)->Name("IDCTFixedRowRounded/ky/384");
BENCHMARK(BM_IDCT<R_IDCTFloat, false>)->Name("IDCTFixedRowRounded/ref/384");
// One iteration is enough for the quality figures, as the seeded blocks are the same on each pass.
BENCHMARK(BM_ExhaustiveDXT1Quality)->Name("ExhaustiveDXT1Quality/64")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
