// The stamp editor's terrain texture extractor reading an area of 16 x 16 tiles (256 tiles of a
// 2048-texel texture, without the upload) on the 128-bit path, beside the terrain texture's own
// decoder, mip chain and bounding-box DXT1 encoder called on the same tile records.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <string>
#include <vector>

#include "bench/PairedTiming.h"
#include "corelib/Lib.h"
#include "renderer/imagefilters/PixelHelpers.h"
#include "renderer/terraintexture/DCTCodec.h"
#include "renderer/terraintexture/DXTCodec.h"
#include "renderer/terraintexture/VonoTextureFile.h"
#include "tests/support/MemoryFileSystem.h"
#include "tests/support/TestDoubles.h"
#include "tests/tools/VonoWriter.h"
#include "tools/vonostamp/VonoTextureExtractor.h"

namespace {

// The file's bytes, written once by the test writer into a scratch file.
const std::string& TextureBytes() {
  static const std::string bytes = [] {
    kyTestEnv::BindLibraryOnce();
    char path[] = "/tmp/benchvonostampXXXXXX";
    const int fd = mkstemp(path);
    if (fd >= 0) close(fd);
    vonoWriterOptions_t o;
    o.size = 2048;
    o.seed = 3;
    std::string error;
    std::string out;
    if (VONO_WriteFile(path, o, &error)) {
      FILE* f = std::fopen(path, "rb");
      char buffer[65536];
      size_t n;
      while (f && (n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) out.append(buffer, n);
      if (f) std::fclose(f);
    }
    std::remove(path);
    return out;
  }();
  return bytes;
}

void BM_ExtractArea(benchmark::State& state) {
  const std::string& bytes = TextureBytes();
  if (bytes.empty()) {
    state.SkipWithError("the texture could not be written");
    return;
  }
  static kyMemoryFileSystem files;
  files.AddFile("vonotextures/bench.vono", bytes);
  kyLib::fileSystem = &files;
  kyTestEnv::sys.processorId = 0x10 | 0x40 | 0x80;  // every x86-64 processor has SSE2
  zuVonoTextureExtractor extractor;
  if (!extractor.Load("bench")) {
    state.SkipWithError("the texture did not load");
    return;
  }
  // The reference: the same records through the engine's decoder, mip chain and encoder.
  kyFile_Memory memory("bench.vono", bytes.data(), static_cast<int>(bytes.size()));
  int32_t version = 0;
  vonoFileLayout_t layout;
  VONO_ReadIdentifier(&memory, "bench.vono", version);
  VONO_ReadTables(&memory, "bench.vono", version, static_cast<int64_t>(bytes.size()), layout);
  kyDCTDecoder decoder;
  std::vector<uint8_t> record(static_cast<size_t>(extractor.GetLargestTile()) + 8), chain(VONO_RGBA_CHAIN_BYTES),
      blocks(VONO_DXT1_CHAIN_BYTES);
  const float centre[2] = {0.5f, 0.5f};
  RunPairedMedians(state, 5, [&] { extractor.ExtractTiles(16, centre, false); }, [&] {
    kyDXTCodec encoder;
    for (int k = 0; k < 256; k++) {
      const size_t n = static_cast<size_t>(layout.sizes[static_cast<size_t>(k)]) + 3;
      std::memcpy(record.data(), bytes.data() + layout.offsets[static_cast<size_t>(k)], n);
      VONO_DecodeColorTile(decoder, layout.kinds[0], record.data(), layout.sizes[static_cast<size_t>(k)], chain.data());
      R_GenerateMipChain(chain.data(), 7);
      uint8_t* cursor = blocks.data();
      for (int l = 0; l < 6; l++) {
        int written = 0;
        encoder.EncodeDXT1BoundingBox(chain.data() + VONO_RGBAMipOffset(l), cursor, 128 >> l, 128 >> l, written);
        cursor += written;
      }
      benchmark::DoNotOptimize(blocks.data());
    }
  });
  state.SetItemsProcessed(state.iterations() * 256);
}

}  // namespace

BENCHMARK(BM_ExtractArea)->Name("ExtractArea/ky/256")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

BENCHMARK_MAIN();
