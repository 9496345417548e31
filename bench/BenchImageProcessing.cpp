// Image processing beside well-known libraries on the same pixels, one thread: mip-map halving
// beside OpenCV's area resize, the 4-tap resize beside stb_image_resize's box filter, the named
// resampling filters beside stb_image_resize (lanczos3 beside OpenCV's Lanczos, stb having none),
// and the gaussian kernel beside cv::filter2D.
#include <benchmark/benchmark.h>
#include <stb/stb_image_resize.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <vector>

#include "corelib/memory/Heap.h"
#include "renderer/image/filters/ImageFilters.h"
#include "renderer/image/process/ImageProcess.h"
#include "tests/renderer/image/ImageFixtures.h"

namespace {

// Keeps one test picture and hands out a reference to it, rebuilding it only when the requested
// size differs from the last one. A call with another size replaces the pixels behind every
// reference given out earlier, so a benchmark must stay with a single size while it runs. The
// calls sit before the timed loops, which keeps the building of the pattern out of the figures.
const std::vector<unsigned char>& Pixels(int width, int height) {
  static std::vector<unsigned char> pixels;
  static int w = 0, h = 0;
  if (w != width || h != height) {
    pixels = kyImageFixtures::Pattern(width, height).rgba;
    w = width, h = height;
  }
  return pixels;
}

void OneThread() { cv::setNumThreads(1); }

// Reports throughput as RGBA bytes for a picture of the given size. The width is widened to 64
// bits because the totals are large: 4096 x 4096 x 4 is 67,108,864 bytes an iteration, so 32
// iterations already pass the range of a 32-bit int. Both sides of a pair must pass the same size,
// or their rates cannot be compared.
void Bytes(benchmark::State& state, int width, int height) {
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(width) * height * 4);
}

void MipMap_Ours(benchmark::State& state) {
  const std::vector<unsigned char>& in = Pixels(4096, 4096);
  for (auto _ : state) {
    unsigned char* out = R_MipMap(in.data(), 4096, 4096, false);
    benchmark::DoNotOptimize(out);
    // The halved picture is a new buffer on each pass and is released here, so the timing includes
    // the allocation and the free.
    Mem_Free(out);
  }
  Bytes(state, 4096, 4096);
}

void MipMap_OpenCV(benchmark::State& state) {
  OneThread();
  const std::vector<unsigned char>& in = Pixels(4096, 4096);
  // The Mat only wraps the pixels without copying them. Its constructor wants a mutable pointer,
  // hence the cast, but the resize only reads from the source.
  const cv::Mat source(4096, 4096, CV_8UC4, const_cast<unsigned char*>(in.data()));
  for (auto _ : state) {
    // Declared inside the loop so that OpenCV has to provide a new output each pass, as the ky
    // side does.
    cv::Mat out;
    cv::resize(source, out, cv::Size(2048, 2048), 0, 0, cv::INTER_AREA);
    benchmark::DoNotOptimize(out.data);
  }
  Bytes(state, 4096, 4096);
}

void Resample4Tap_Ours(benchmark::State& state) {
  const std::vector<unsigned char>& in = Pixels(1000, 700);
  for (auto _ : state) {
    unsigned char* out = R_ResampleImage(in.data(), 1000, 700, 1024, 1024);
    benchmark::DoNotOptimize(out);
    Mem_Free(out);
  }
  // Counts the pixels written, not those read: 1000 x 700 grows to 1024 x 1024 here, while the
  // other benchmarks count their source.
  Bytes(state, 1024, 1024);
}

// Resizes four interleaved channels with stb. The zero strides mean tightly packed rows, and
// naming no alpha channel makes the fourth channel filter like the others, without weighting the
// colours. Linear colour space leaves out any sRGB conversion. The result is 0 on failure.
int StbResize(const unsigned char* in, int w, int h, unsigned char* out, int ow, int oh, stbir_filter filter) {
  return stbir_resize_uint8_generic(in, w, h, 0, out, ow, oh, 0, 4, STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_REFLECT,
                                    filter, STBIR_COLORSPACE_LINEAR, nullptr);
}

void Resample4Tap_Stb(benchmark::State& state) {
  const std::vector<unsigned char>& in = Pixels(1000, 700);
  std::vector<unsigned char> out(1024 * 1024 * 4);
  for (auto _ : state) {
    benchmark::DoNotOptimize(StbResize(in.data(), 1000, 700, out.data(), 1024, 1024, STBIR_FILTER_BOX));
  }
  Bytes(state, 1024, 1024);
}

void Filtered_Ours(benchmark::State& state, const char* name) {
  const std::vector<unsigned char>& in = Pixels(2048, 2048);
  std::vector<unsigned char> out(1024 * 1024 * 4);
  // The resampler takes the address of a pointer, which already points at a buffer of 1024 x 1024
  // x 4 bytes, the size of the result.
  unsigned char* outPtr = out.data();
  for (auto _ : state) {
    if (!R_ImageResampler().Resample(name, in.data(), 2048, 2048, &outPtr, 1024, 1024, 4)) {
      state.SkipWithError("resample failed");
      // SkipWithError does not leave the loop by itself, so the return has to follow it.
      return;
    }
    benchmark::DoNotOptimize(outPtr);
  }
  Bytes(state, 2048, 2048);
}

void Filtered_Stb(benchmark::State& state, stbir_filter filter) {
  const std::vector<unsigned char>& in = Pixels(2048, 2048);
  std::vector<unsigned char> out(1024 * 1024 * 4);
  for (auto _ : state) {
    benchmark::DoNotOptimize(StbResize(in.data(), 2048, 2048, out.data(), 1024, 1024, filter));
  }
  Bytes(state, 2048, 2048);
}

void Lanczos_OpenCV(benchmark::State& state) {
  OneThread();
  const std::vector<unsigned char>& in = Pixels(2048, 2048);
  const cv::Mat source(2048, 2048, CV_8UC4, const_cast<unsigned char*>(in.data()));
  for (auto _ : state) {
    cv::Mat out;
    // This mode reads a fixed 8 x 8 neighbourhood for each output pixel and does not widen it when
    // shrinking.
    cv::resize(source, out, cv::Size(1024, 1024), 0, 0, cv::INTER_LANCZOS4);
    benchmark::DoNotOptimize(out.data);
  }
  Bytes(state, 2048, 2048);
}

void Gaussian_Ours(benchmark::State& state) {
  const std::vector<unsigned char>& in = Pixels(2048, 2048);
  std::vector<unsigned char> out(in.size());
  unsigned char* outPtr = out.data();
  for (auto _ : state) {
    R_ImageProcessor().ApplyFilter("gaussian", in.data(), 2048, 2048, 4, &outPtr);
    benchmark::DoNotOptimize(outPtr);
  }
  Bytes(state, 2048, 2048);
}

void Gaussian_OpenCV(benchmark::State& state) {
  OneThread();
  const std::vector<unsigned char>& in = Pixels(2048, 2048);
  const cv::Mat source(2048, 2048, CV_8UC4, const_cast<unsigned char*>(in.data()));
  const float weights[9] = {1, 2, 1, 2, 5, 2, 1, 2, 1};
  // The weights add up to 17, so the division keeps flat areas unchanged: nine pixels of 100 give
  // 1700 / 17 = 100. The quotient is stored in a matrix of its own, and the const array is only
  // read.
  const cv::Mat kernel = cv::Mat(3, 3, CV_32F, const_cast<float*>(weights)) / 17.0f;
  for (auto _ : state) {
    cv::Mat out;
    // A depth of -1 keeps the output in the 8-bit format of the source.
    cv::filter2D(source, out, -1, kernel);
    benchmark::DoNotOptimize(out.data);
  }
  Bytes(state, 2048, 2048);
}

}  // namespace

BENCHMARK(MipMap_Ours)->Name("MipMap4096/ky")->Unit(benchmark::kMillisecond);
BENCHMARK(MipMap_OpenCV)->Name("MipMap4096/ref_opencv_area")->Unit(benchmark::kMillisecond);
BENCHMARK(Resample4Tap_Ours)->Name("Resize1000x700To1024/ky")->Unit(benchmark::kMillisecond);
BENCHMARK(Resample4Tap_Stb)->Name("Resize1000x700To1024/ref_stb_box")->Unit(benchmark::kMillisecond);
// The captured value is passed to the function after the state. The part of the name before the
// slash is the same for both sides of a pair.
BENCHMARK_CAPTURE(Filtered_Ours, mitchell, "mitchell")->Name("Mitchell2048To1024/ky")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Filtered_Stb, mitchell, STBIR_FILTER_MITCHELL)
    ->Name("Mitchell2048To1024/ref_stb")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Filtered_Ours, lanczos3, "lanczos3")->Name("Lanczos2048To1024/ky")->Unit(benchmark::kMillisecond);
BENCHMARK(Lanczos_OpenCV)->Name("Lanczos2048To1024/ref_opencv_lanczos4")->Unit(benchmark::kMillisecond);
BENCHMARK(Gaussian_Ours)->Name("Gaussian2048/ky")->Unit(benchmark::kMillisecond);
BENCHMARK(Gaussian_OpenCV)->Name("Gaussian2048/ref_opencv_filter2d")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
