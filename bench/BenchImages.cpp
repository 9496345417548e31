// Image decoding at 2048 x 2048 beside stb_image on the same files (TGA true colour, raw and
// run-length, and BMP), and the TGA encoder beside a plain memcpy of the pixels.
#include <benchmark/benchmark.h>
#include <stb/stb_image.h>

#include <cstring>
#include <string>
#include <vector>

#include "corelib/image/ImageFile.h"
#include "corelib/memory/Heap.h"
#include "tests/renderer/image/ImageFixtures.h"
#include "tests/support/TestDoubles.h"

namespace {

using namespace kyImageFixtures;

constexpr int SIDE = 2048;

// A picture of short runs and gradients, as painted textures have, so run-length files are realistic.
Picture Painted() {
  Picture p;
  p.width = p.height = SIDE;
  p.rgba.resize(static_cast<size_t>(SIDE) * SIDE * 4);
  for (int y = 0; y < SIDE; y++) {
    for (int x = 0; x < SIDE; x++) {
      unsigned char* t = &p.rgba[(static_cast<size_t>(y) * SIDE + x) * 4];
      // The colours depend only on x / 6 and y / 5, so six neighbouring pixels in a row are
      // identical and a run-length packet has something to join. The products wrap at 256: at x =
      // 2047 red is 341 * 3 = 1023, stored as 255.
      t[0] = static_cast<unsigned char>((x / 6) * 3);
      t[1] = static_cast<unsigned char>((y / 5) * 7);
      t[2] = static_cast<unsigned char>(((x / 6) ^ (y / 5)) * 11);
      t[3] = 255;
    }
  }
  return p;
}

// Holds the picture and its encoded files, which the decoding benchmarks share. The picture is
// filled by its member initialiser, so it is complete before the constructor body encodes it.
struct Files {
  Picture picture = Painted();
  std::string tga32, tga24, tgaRle, bmp24;
  Files() {
    kyTestEnv::BindLibraryOnce();
    TGAOptions o;
    tga32 = TGA(picture, o);
    o.bits = 24;
    tga24 = TGA(picture, o);
    // One options object serves all three TGA files, so the depth has to go back to 32 before type
    // 10, run-length true colour, is chosen. Otherwise the run-length file would keep the 24 bits
    // of the file before it.
    o.bits = 32;
    o.type = 10;
    tgaRle = TGA(picture, o);
    bmp24 = BMP(picture, 24);
  }
};

// Builds the files on the first call. The benchmarks call it before their loops start, so the
// encoding is never timed.
Files& files() {
  static Files f;
  return f;
}

// The shape shared by the TGA and BMP decoders, which lets one loop time both. The returned pixels
// are released with Mem_Free.
typedef unsigned char* (*decoder_t)(const char*, const unsigned char*, size_t, int*, int*);

void Ours(benchmark::State& state, const std::string& file, decoder_t decode) {
  for (auto _ : state) {
    int w = 0, h = 0;
    unsigned char* p = decode("bench", reinterpret_cast<const unsigned char*>(file.data()), file.size(), &w, &h);
    benchmark::DoNotOptimize(p);
    Mem_Free(p);
  }
  // Counts decoded RGBA bytes, 2048 x 2048 x 4 = 16,777,216 an iteration, and not the size of the
  // file. Figures for 24-bit and run-length files can therefore be compared with the 32-bit ones.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * SIDE * SIDE * 4);
}

void Reference(benchmark::State& state, const std::string& file) {
  for (auto _ : state) {
    int w = 0, h = 0, n = 0;
    // The final 4 makes stb expand every file to RGBA, 24-bit ones included, while n receives the
    // channel count of the file itself.
    stbi_uc* p = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(file.data()), static_cast<int>(file.size()), &w,
                                       &h, &n, 4);
    benchmark::DoNotOptimize(p);
    // These pixels come from stb's allocator, so they go back through stb and not through
    // Mem_Free.
    stbi_image_free(p);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * SIDE * SIDE * 4);
}

void BM_TGA32_ky(benchmark::State& s) { Ours(s, files().tga32, Image_DecodeTGA); }
void BM_TGA32_ref(benchmark::State& s) { Reference(s, files().tga32); }
void BM_TGA24_ky(benchmark::State& s) { Ours(s, files().tga24, Image_DecodeTGA); }
void BM_TGA24_ref(benchmark::State& s) { Reference(s, files().tga24); }
void BM_TGARLE_ky(benchmark::State& s) { Ours(s, files().tgaRle, Image_DecodeTGA); }
void BM_TGARLE_ref(benchmark::State& s) { Reference(s, files().tgaRle); }
void BM_BMP24_ky(benchmark::State& s) { Ours(s, files().bmp24, Image_DecodeBMP); }
void BM_BMP24_ref(benchmark::State& s) { Reference(s, files().bmp24); }

void BM_WriteTGABuffer_ky(benchmark::State& state) {
  const Picture& p = files().picture;
  for (auto _ : state) {
    // The encoder hands its buffer back through this pointer, and each pass frees it, so
    // allocation is part of the time.
    unsigned char* out = nullptr;
    benchmark::DoNotOptimize(Image_EncodeTGA(&out, p.rgba.data(), SIDE, SIDE, 4, true, false));
    Mem_Free(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * SIDE * SIDE * 4);
}

// The reference copies the same pixels into a fresh buffer of the same size.
void BM_WriteTGABuffer_ref(benchmark::State& state) {
  const Picture& p = files().picture;
  for (auto _ : state) {
    // Leaves room for the 18 bytes of a TGA header in front of the pixels, 16,777,234 bytes in
    // all. The header bytes are not written, so the copy is the only work on the data.
    unsigned char* out = static_cast<unsigned char*>(Mem_Alloc(static_cast<int>(p.rgba.size()) + 18));
    std::memcpy(out + 18, p.rgba.data(), p.rgba.size());
    benchmark::DoNotOptimize(out);
    Mem_Free(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * SIDE * SIDE * 4);
}

}  // namespace

BENCHMARK(BM_TGA32_ky)->Name("DecodeTGA32/ky/2048");
BENCHMARK(BM_TGA32_ref)->Name("DecodeTGA32/ref/2048");
BENCHMARK(BM_TGA24_ky)->Name("DecodeTGA24/ky/2048");
BENCHMARK(BM_TGA24_ref)->Name("DecodeTGA24/ref/2048");
BENCHMARK(BM_TGARLE_ky)->Name("DecodeTGARLE/ky/2048");
BENCHMARK(BM_TGARLE_ref)->Name("DecodeTGARLE/ref/2048");
BENCHMARK(BM_BMP24_ky)->Name("DecodeBMP24/ky/2048");
BENCHMARK(BM_BMP24_ref)->Name("DecodeBMP24/ref/2048");
BENCHMARK(BM_WriteTGABuffer_ky)->Name("WriteTGABuffer/ky/2048");
BENCHMARK(BM_WriteTGABuffer_ref)->Name("WriteTGABuffer/ref/2048");

BENCHMARK_MAIN();
