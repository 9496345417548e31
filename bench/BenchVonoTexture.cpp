// The streamed terrain texture's tile pipeline beside well-known libraries on the same tile:
// colour, colour-and-alpha and refinement decoding beside libjpeg-turbo decoding a 4:2:0 baseline
// JPEG of the tile (the two timed in turn within each iteration), DXT1/DXT5 chain encoding beside stb_dxt (decoded quality measured with libsquish's
// decoder), the two-times enlargement of a 64 x 64 quadrant beside stb_image_resize's Catmull-Rom
// doubling, the whole tile (decode, mip chain, DXT1) beside libjpeg-turbo plus stb_dxt, and the
// loader's record reads beside a pread loop over the same records.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <squish.h>
#include <turbojpeg.h>

#define STB_DXT_IMPLEMENTATION
#include <stb/stb_dxt.h>
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image_resize.h>

#include "bench/PairedTiming.h"
#include "corelib/host/File.h"
#include "renderer/imagefilters/PixelHelpers.h"
#include "renderer/imagefilters/Resample2x.h"
#include "renderer/terraintexture/DCTCodec.h"
#include "renderer/terraintexture/DXTCodec.h"
#include "renderer/terraintexture/VonoTextureFile.h"
#include "tests/support/TestDoubles.h"
#include "tests/tools/VonoWriter.h"

namespace {

// Tiles are square RGBA8 images of this many texels a side, so level 0 takes 128 * 128 * 4 = 65536
// bytes. Halving it down to 4 gives the six levels the DXT encoders work on, 21840 texels in all.
constexpr int SIDE = 128;

// Holds the inputs the tile benchmarks share, so that our codecs and the libraries work on the
// same picture. The constructor's steps depend on each other: the tile comes first, then its
// records, then the refinement, which needs the decoded parent, and last the JPEG, whose size is
// matched to the colour record.
struct Fixture {
  std::vector<uint8_t> tile;       // RGBA8, with room for its mip chain
  std::vector<uint8_t> alphaRecord;
  std::vector<uint8_t> parentRecord;
  std::vector<uint8_t> refineRecord;
  std::vector<uint8_t> colorRecord;
  std::vector<uint8_t> jpeg;
  Fixture() {
    kyTestEnv::BindLibraryOnce();
    // The buffer has room for the whole chain, but only level 0 is filled here. The smaller levels
    // stay zero until a user copies the tile and generates them.
    tile.assign(VONO_RGBA_CHAIN_BYTES, 0);
    for (int y = 0; y < SIDE; y++) {
      for (int x = 0; x < SIDE; x++) {
        // Terrain with grain: a payload of a few kilobytes, like the tiles of real maps.
        uint8_t* p = &tile[(y * SIDE + x) * 4];
        VONO_ProceduralTexel(9, 1024, 300 + x, 500 + y, p);
        // Each masked term runs from 0 to 15, so the grain lies between -15 and 15. At x = 1, y =
        // 2 it is 13 + 3 - 15 = 1.
        const int grain = ((x * 7 + y * 3) & 15) + ((x ^ y) & 15) - 15;
        // The sum can leave the byte range, so it is clamped before the cast, which would
        // otherwise wrap around. Alpha gets no grain.
        for (int c = 0; c < 3; c++) p[c] = static_cast<uint8_t>(std::min(255, std::max(0, p[c] + grain)));
      }
    }
    kyDCTCodec encoder;
    // One worst-case buffer serves every encode below. Each result has to be copied out with
    // record() before the next encode overwrites it.
    std::vector<uint8_t> coded(DCT_MaxCodedBytes(SIDE, SIDE));
    // Wraps the first bytes of coded as a file record: three leading bytes, the payload and two
    // zero bytes. A record is thus payload + 5 bytes long, which is why the decode calls pass
    // size() - 5 as the length while pointing at the start of the record.
    auto record = [&](int bytes) {
      std::vector<uint8_t> r = {75, 75, 75};
      r.insert(r.end(), coded.begin(), coded.begin() + bytes);
      r.resize(r.size() + 2);
      return r;
    };
    int bytes = 0;
    encoder.EncodeYCoCg(tile.data(), coded.data(), SIDE, SIDE, &bytes);
    colorRecord = record(bytes);
    encoder.EncodeYCoCgA(tile.data(), coded.data(), SIDE, SIDE, &bytes);
    alphaRecord = record(bytes);
    // A parent tile (the same place at half resolution) and the refinement of one quadrant.
    std::vector<uint8_t> parent(SIDE * SIDE * 4);
    for (int y = 0; y < SIDE; y++) {
      // Halving both the texture size and the origin covers the same place: parent texel 150 + x /
      // 2 lies under tile texel 300 + x. The tile is therefore the parent's quadrant 0, 0, the one
      // enlarged below.
      for (int x = 0; x < SIDE; x++) VONO_ProceduralTexel(9, 512, 150 + x, 250 + y, &parent[(y * SIDE + x) * 4]);
    }
    encoder.EncodeYCoCg(parent.data(), coded.data(), SIDE, SIDE, &bytes);
    parentRecord = record(bytes);
    kyDCTDecoder decoder;
    // The target is a copy of level 0 because the colour conversion below works in place, and the
    // tile itself must stay RGBA for the JPEG and the benchmarks.
    std::vector<uint8_t> ycocg(SIDE * SIDE * 4), reference(SIDE * SIDE * 4), target(tile.begin(), tile.begin() + SIDE * SIDE * 4);
    VONO_DecodeParent(decoder, parentRecord.data(), static_cast<int>(parentRecord.size()) - 5, ycocg.data());
    // The refinement is coded against the decoded and enlarged parent, not against the parent's
    // source picture, because that is what a decoder has at hand when it applies the refinement.
    VONO_UpsampleQuadrant(ycocg.data(), 0, 0, reference.data());
    R_ConvertRGBToYCoCg(target.data(), SIDE, SIDE);
    encoder.EncodeLumaRefinement(target.data(), reference.data(), coded.data(), SIDE, SIDE, &bytes);
    refineRecord = record(bytes);
    // libjpeg-turbo's baseline 4:2:0 JPEG at the quality whose size comes closest to the payload.
    tjhandle tj = tjInitCompress();
    size_t best = 0;
    for (int q = 10; q <= 98; q++) {
      unsigned char* out = nullptr;
      unsigned long size = 0;
      tjCompress2(tj, tile.data(), SIDE, 0, SIDE, TJPF_RGBA, &out, &size, TJSAMP_420, q, 0);
      // Both sizes are made signed before subtracting, since the JPEG may be smaller than the
      // payload and an unsigned difference would wrap.
      const size_t diff = static_cast<size_t>(std::labs(static_cast<long>(size) - static_cast<long>(colorRecord.size() - 5)));
      // The empty test accepts the first quality, when best is still 0 and no difference could be
      // below it. On a tie the lower quality stays: for a payload of 3000 bytes, a JPEG of 2900 is
      // not replaced by a later one of 3100.
      if (jpeg.empty() || diff < best) {
        best = diff;
        jpeg.assign(out, out + size);
      }
      // tjCompress2 allocated this buffer because out was null, so it must be released with tjFree
      // on each pass.
      tjFree(out);
    }
    tjDestroy(tj);
  }
};

// Built on the first call and then shared. The benchmarks call it before their timed loops, which
// keeps the encoding and the quality search out of the figures.
const Fixture& fixture() {
  static const Fixture f;
  return f;
}

// For benchmarks that produce one 128 x 128 tile an iteration. PairedWithJpeg runs eight and
// counts its bytes itself.
void CountBytes(benchmark::State& state) { state.SetBytesProcessed(state.iterations() * SIDE * SIDE * 4); }

void DecodeJpeg(tjhandle tj, const std::vector<uint8_t>& jpeg, uint8_t* out) {
  // A pitch of 0 means tightly packed rows, here 512 bytes each, so out must hold 65536 bytes.
  tjDecompress2(tj, jpeg.data(), static_cast<unsigned long>(jpeg.size()), out, SIDE, 0, SIDE, TJPF_RGBA, 0);
}

// Our decode and libjpeg-turbo's of the same tile timed in turn within each iteration, so that
// both meet the same load of a shared machine.
template <class Decode>
void PairedWithJpeg(benchmark::State& state, Decode decode) {
  const Fixture& f = fixture();
  tjhandle tj = tjInitDecompress();
  std::vector<uint8_t> out(SIDE * SIDE * 4), reference(SIDE * SIDE * 4);
  RunPairedMedians(
      state, 9,
      [&] {
        // Eight decodes make up each side of a pair, and the byte count below carries the same
        // factor. Changing one loop means changing the other and that count.
        for (int i = 0; i < 8; i++) {
          decode(out.data());
          benchmark::DoNotOptimize(out.data());
        }
      },
      [&] {
        for (int i = 0; i < 8; i++) {
          DecodeJpeg(tj, f.jpeg, reference.data());
          benchmark::DoNotOptimize(reference.data());
        }
      });
  tjDestroy(tj);
  state.SetBytesProcessed(state.iterations() * 8 * SIDE * SIDE * 4);
  // The JPEG was matched to the colour record only, so in the alpha and refinement benchmarks its
  // size may differ from the payload decoded beside it.
  state.counters["jpeg_bytes"] = static_cast<double>(f.jpeg.size());
}

void BM_DecodeColour_ky(benchmark::State& state) {
  const Fixture& f = fixture();
  kyDCTDecoder decoder;
  PairedWithJpeg(state, [&](uint8_t* out) {
    VONO_DecodeColorTile(decoder, VONO_KIND_COLOR, f.colorRecord.data(), static_cast<int>(f.colorRecord.size()) - 5, out);
  });
  state.counters["bytes"] = static_cast<double>(f.colorRecord.size() - 5);
}

void BM_DecodeAlpha_ky(benchmark::State& state) {
  const Fixture& f = fixture();
  kyDCTDecoder decoder;
  PairedWithJpeg(state, [&](uint8_t* out) {
    VONO_DecodeColorTile(decoder, VONO_KIND_COLOR_ALPHA, f.alphaRecord.data(), static_cast<int>(f.alphaRecord.size()) - 5, out);
  });
}

void BM_DecodeRefinement_ky(benchmark::State& state) {
  const Fixture& f = fixture();
  kyDCTDecoder decoder;
  std::vector<uint8_t> parent(SIDE * SIDE * 4);
  // The parent is decoded once for four children.
  int child = 0;
  PairedWithJpeg(state, [&](uint8_t* out) {
    // Calls 0, 4, 8 and so on decode the parent first, so a group of eight decodes includes two
    // parent decodes. The counter and the parent buffer live outside the lambda, so the other
    // calls find the parent left by an earlier one.
    if ((child++ & 3) == 0) VONO_DecodeParent(decoder, f.parentRecord.data(), static_cast<int>(f.parentRecord.size()) - 5, parent.data());
    // The quadrant 0, 0 must be the one the refinement was encoded against in the fixture.
    VONO_DecodeRefinementTile(decoder, parent.data(), 0, 0, f.refineRecord.data(), static_cast<int>(f.refineRecord.size()) - 5, out);
  });
}

// stb_dxt over every 4 x 4 block of the six levels of a chain.
int StbChain(const uint8_t* chain, uint8_t* out, bool alpha) {
  int written = 0;
  const uint8_t* level = chain;
  // The step uses the old side before halving it: after the 128 level the pointer moves on 65536
  // bytes, then side becomes 64. The loop ends after the 4 x 4 level.
  for (int side = SIDE; side >= 4; level += side * side * 4, side /= 2) {
    for (int by = 0; by < side; by += 4) {
      for (int bx = 0; bx < side; bx += 4) {
        uint8_t block[64];
        // stb_dxt takes 16 contiguous RGBA texels, so the four rows are gathered from the wider
        // image first.
        for (int r = 0; r < 4; r++) std::memcpy(block + r * 16, level + ((by + r) * side + bx) * 4, 16);
        stb_compress_dxt_block(out + written, block, alpha ? 1 : 0, STB_DXT_NORMAL);
        // The chain has 1024 + 256 + 64 + 16 + 4 + 1 = 1365 blocks, so out needs 10920 bytes for
        // DXT1 and 21840 for DXT5.
        written += alpha ? 16 : 8;
      }
    }
  }
  return written;
}

// PSNR of level 0 of a DXT chain against the tile, decoded by libsquish.
double ChainPSNR(const uint8_t* tile, const uint8_t* blocks, bool alpha) {
  std::vector<uint8_t> decoded(SIDE * SIDE * 4);
  squish::DecompressImage(decoded.data(), SIDE, SIDE, blocks, alpha ? squish::kDxt5 : squish::kDxt1);
  double error = 0.0;
  for (int i = 0; i < SIDE * SIDE; i++) {
    // DXT1 is judged on colour alone; DXT5 includes alpha in the mean.
    for (int c = 0; c < (alpha ? 4 : 3); c++) {
      const double d = static_cast<double>(decoded[i * 4 + c]) - tile[i * 4 + c];
      error += d * d;
    }
  }
  error /= SIDE * SIDE * (alpha ? 4 : 3);
  // An exact match would divide by zero, so it reports 99. A mean square error of 65.025 gives
  // 65025 / 65.025 = 1000, or 30 dB.
  return error > 0.0 ? 10.0 * std::log10(255.0 * 255.0 / error) : 99.0;
}

// The encoder path the decompressor takes on this processor (its flags as the platform reports them).
int EnginePath() {
  const int flags = (__builtin_cpu_supports("sse2") ? 0x80 : 0) | (__builtin_cpu_supports("sse") ? 0x10 | 0x40 : 0);
  return R_DXTPathForProcessor(flags);
}

void DXT(benchmark::State& state, bool alpha, bool reference) {
  // A copy, because the fixture is constant and the mip chain is written behind level 0. It is
  // made before timing, so only the encoding is measured.
  std::vector<uint8_t> chain = fixture().tile;
  R_GenerateMipChain(chain.data(), 7);
  // Sized for DXT5, the larger of the two formats, so it serves both.
  std::vector<uint8_t> out(VONO_DXT5_CHAIN_BYTES);
  const int path = EnginePath();
  for (auto _ : state) {
    if (reference) {
      benchmark::DoNotOptimize(StbChain(chain.data(), out.data(), alpha));
    } else {
      // The six levels of the ready chain, as the decompressor encodes them.
      kyDXTCodec codec;
      int written = 0, bytes = 0;
      const uint8_t* level = chain.data();
      for (int side = SIDE; side >= 4; level += side * side * 4, side /= 2) {
        codec.EncodeDXT(path, alpha, level, out.data() + written, side, side, &bytes);
        written += bytes;
      }
      benchmark::DoNotOptimize(out.data());
    }
  }
  // The RGBA bytes of the six levels: 21840 texels * 4.
  state.SetBytesProcessed(state.iterations() * 87360);
  // Reads the blocks left by the last iteration. Both encoders put the 128 level at the start of
  // out, which is the part measured.
  state.counters["PSNR"] = ChainPSNR(chain.data(), out.data(), alpha);
}

void BM_DXT1_ky(benchmark::State& s) { DXT(s, false, false); }
void BM_DXT1_ref(benchmark::State& s) { DXT(s, false, true); }
void BM_DXT5_ky(benchmark::State& s) { DXT(s, true, false); }
void BM_DXT5_ref(benchmark::State& s) { DXT(s, true, true); }

void BM_Upsample_ky(benchmark::State& state) {
  const Fixture& f = fixture();
  std::vector<uint8_t> out(SIDE * SIDE * 4);
  for (auto _ : state) {
    // The source is the tile's top left 64 x 64 quadrant, so the row stride is the full tile's 128
    // texels. The stb call below gives the same stride in bytes, SIDE * 4.
    R_Upsample2x(f.tile.data(), 64, 64, SIDE, out.data(), 1);
    benchmark::DoNotOptimize(out.data());
  }
  CountBytes(state);
}

void BM_Upsample_ref(benchmark::State& state) {
  const Fixture& f = fixture();
  std::vector<uint8_t> out(SIDE * SIDE * 4);
  for (auto _ : state) {
    // All four channels are filtered alike, with no alpha weighting and no gamma conversion, so
    // this is plain filtering of the stored bytes.
    stbir_resize_uint8_generic(f.tile.data(), 64, 64, SIDE * 4, out.data(), SIDE, SIDE, SIDE * 4, 4,
                               STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_CATMULLROM,
                               STBIR_COLORSPACE_LINEAR, nullptr);
    benchmark::DoNotOptimize(out.data());
  }
  CountBytes(state);
}

void BM_WholeTile_ky(benchmark::State& state) {
  const Fixture& f = fixture();
  kyDCTDecoder decoder;
  kyDXTCodec codec;
  std::vector<uint8_t> staging(VONO_RGBA_CHAIN_BYTES), out(VONO_DXT1_CHAIN_BYTES);
  const int path = EnginePath();
  for (auto _ : state) {
    VONO_DecodeColorTile(decoder, VONO_KIND_COLOR, f.colorRecord.data(), static_cast<int>(f.colorRecord.size()) - 5, staging.data());
    // Decoding has filled level 0 of staging only; the levels behind it are made from it here and
    // must exist before the encoding loop reads them.
    R_GenerateMipChain(staging.data(), 7);
    int written = 0, bytes = 0;
    for (int m = 0; m < 6; m++) {
      codec.EncodeDXT(path, false, staging.data() + VONO_RGBAMipOffset(m), out.data() + written, SIDE >> m, SIDE >> m, &bytes);
      written += bytes;
    }
    benchmark::DoNotOptimize(out.data());
  }
  CountBytes(state);
}

void BM_WholeTile_ref(benchmark::State& state) {
  const Fixture& f = fixture();
  tjhandle tj = tjInitDecompress();
  std::vector<uint8_t> staging(VONO_RGBA_CHAIN_BYTES), out(VONO_DXT1_CHAIN_BYTES);
  for (auto _ : state) {
    DecodeJpeg(tj, f.jpeg, staging.data());
    // The same mip chain code as in our pipeline, so the two whole-tile figures differ only in the
    // decoder and the encoder.
    R_GenerateMipChain(staging.data(), 7);
    benchmark::DoNotOptimize(StbChain(staging.data(), out.data(), false));
  }
  tjDestroy(tj);
  CountBytes(state);
}

// A file of one level of 256 real records, read record by record in file order.
struct RecordFile {
  std::string path;
  vonoFileLayout_t layout;
  RecordFile() {
    kyTestEnv::BindLibraryOnce();
    // The process id keeps benchmark runs going on at the same time from writing over each other's
    // file.
    path = "/tmp/bench_vono_" + std::to_string(getpid()) + ".vono";
    vonoWriterOptions_t o;
    std::string error;
    VONO_WriteFile(path, o, &error);
    FILE* f = std::fopen(path.c_str(), "rb");
    std::string bytes;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) bytes.append(buffer, n);
    std::fclose(f);
    kyFile_Memory file("bench", static_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    int32_t version = 0;
    // The identifier is read first because it yields the version that the table reader needs, and
    // both read through the same file object.
    VONO_ReadIdentifier(&file, path.c_str(), version);
    VONO_ReadTables(&file, path.c_str(), version, static_cast<int64_t>(bytes.size()), layout);
  }
  // The object is a function's static, so the file stays on disk for both read benchmarks and is
  // removed at normal program exit.
  ~RecordFile() { std::remove(path.c_str()); }
};

const RecordFile& records() {
  static const RecordFile r;
  return r;
}

// The loader's reads: a seek and one read of size + 3 bytes a record through the file class.
class kyBenchFile : public kyFile {
public:
  explicit kyBenchFile(const char* path) : f(std::fopen(path, "rb")) {}
  ~kyBenchFile() override { std::fclose(f); }
  int Read(void* buffer, int len) override { return static_cast<int>(std::fread(buffer, 1, static_cast<size_t>(len), f)); }
  // The origin is ignored and offsets count from the start of the file, which fits the FS_SEEK_SET
  // used below.
  int Seek(long offset, fsOrigin_t) override { return fseeko(f, offset, SEEK_SET); }

private:
  FILE* f;
};

void BM_LoaderReads_ky(benchmark::State& state) {
  const RecordFile& r = records();
  kyBenchFile file(r.path.c_str());
  // Large enough for the level's largest payload plus the record's extra bytes, so no read in the
  // loop needs to allocate.
  std::vector<uint8_t> buffer(r.layout.maxPayload[0] + VONO_RECORD_SLACK);
  int64_t bytes = 0;
  for (auto _ : state) {
    for (int i = 0; i < r.layout.numTiles; i++) {
      file.Seek(static_cast<long>(r.layout.offsets[static_cast<size_t>(i)]), FS_SEEK_SET);
      // The table's sizes count the payload alone; the 3 adds the record's leading bytes. Summing
      // what Read returns reports the bytes really delivered.
      bytes += file.Read(buffer.data(), r.layout.sizes[static_cast<size_t>(i)] + 3);
    }
  }
  state.SetBytesProcessed(bytes);
}

void BM_LoaderReads_ref(benchmark::State& state) {
  const RecordFile& r = records();
  const int fd = open(r.path.c_str(), O_RDONLY);
  std::vector<uint8_t> buffer(r.layout.maxPayload[0] + VONO_RECORD_SLACK);
  int64_t bytes = 0;
  for (auto _ : state) {
    for (int i = 0; i < r.layout.numTiles; i++) {
      // pread takes the offset itself, so each record costs one system call with no seek and no
      // stdio buffer between.
      bytes += pread(fd, buffer.data(), static_cast<size_t>(r.layout.sizes[static_cast<size_t>(i)] + 3),
                     static_cast<off_t>(r.layout.offsets[static_cast<size_t>(i)]));
    }
  }
  close(fd);
  state.SetBytesProcessed(bytes);
}

}  // namespace

// The paired benchmarks run two workloads in each iteration, so they report manually set times;
// the loop's own clock would cover both. The plain loops further down use the library's normal
// timing.
BENCHMARK(BM_DecodeColour_ky)->Name("VonoDecodeColour/ky/128")->UseManualTime();
BENCHMARK(BM_DecodeAlpha_ky)->Name("VonoDecodeAlpha/ky/128")->UseManualTime();
BENCHMARK(BM_DecodeRefinement_ky)->Name("VonoDecodeRefinement/ky/128")->UseManualTime();
BENCHMARK(BM_DXT1_ky)->Name("VonoDXT1Chain/ky/128");
BENCHMARK(BM_DXT1_ref)->Name("VonoDXT1Chain/ref/128");
BENCHMARK(BM_DXT5_ky)->Name("VonoDXT5Chain/ky/128");
BENCHMARK(BM_DXT5_ref)->Name("VonoDXT5Chain/ref/128");
BENCHMARK(BM_Upsample_ky)->Name("VonoUpsampleQuadrant/ky/64");
BENCHMARK(BM_Upsample_ref)->Name("VonoUpsampleQuadrant/ref/64");
BENCHMARK(BM_WholeTile_ky)->Name("VonoWholeTile/ky/128");
BENCHMARK(BM_WholeTile_ref)->Name("VonoWholeTile/ref/128");
BENCHMARK(BM_LoaderReads_ky)->Name("VonoLoaderReads/ky/256");
BENCHMARK(BM_LoaderReads_ref)->Name("VonoLoaderReads/ref/256");
BENCHMARK_MAIN();
