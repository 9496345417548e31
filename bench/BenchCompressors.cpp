// Compression and decompression throughput and coded sizes of every compressor kind on a demo-like
// buffer, beside zlib's deflate and inflate on the same buffer; the dictionary coders also beside
// zlib's fastest level and lz4; the fixed-table coder on snapshot-sized messages beside zlib's
// Huffman-only deflate.
#include <benchmark/benchmark.h>
#include <lz4.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "corelib/Lib.h"
#include "framework/compressors/Compressor.h"
#include "tests/support/TestDoubles.h"

namespace {

// Measures how fast the compressors work and how small their output is, on deterministic data
// built once and shared by the benchmarks. Whole-buffer runs pass 4 MiB through one coder; message
// runs cut the first 256 KiB into small pieces and code them independently. Register binds the
// library's interfaces and pairs the library's runs with zlib or lz4 runs under matching names.
// Buffers and coded input for the decoders are prepared before the timed loops, and decoded bytes
// are compared with the source after them, where a check is made.
constexpr int DATA_SIZE = 4 << 20;

// Entity records of slowly moving positions and small ids, resource names and zero stretches.
const std::vector<uint8_t>& DemoData() {
  // Built on the first call and kept for the life of the process. The fixed seed makes successive
  // runs code identical bytes, so sizes and speeds can be compared between runs.
  static std::vector<uint8_t> d = [] {
    std::vector<uint8_t> v;
    v.reserve(DATA_SIZE);
    uint32_t s = 77;
    auto rnd = [&s]() {
      // A linear congruential step that relies on unsigned wrap-around. The low eight bits are
      // dropped because the low bits of such a generator repeat after very short periods, which
      // would show in the small remainders taken below.
      s = s * 1664525u + 1013904223u;
      return s >> 8;
    };
    float pos[3] = {100.0f, -20.0f, 64.0f};
    static const char* names[] = {"models/weapons/rifle", "textures/base/floor", "sound/steps/metal", "player"};
    while (static_cast<int>(v.size()) < DATA_SIZE) {
      const uint32_t kind = rnd() % 8;
      // Kinds 0 to 4 write an entity record, 5 and 6 a name and 7 a zero stretch: odds of 5, 2 and
      // 1 in 8.
      if (kind < 5) {
        for (float& p : pos) {
          // The remainder 0 to 8 becomes a step of -4 to 4 quarters, so a coordinate moves by at
          // most 1.0. A remainder of 6, for example, adds 0.5. Quarter steps leave many mantissa
          // bytes zero.
          p += static_cast<float>(static_cast<int>(rnd() % 9) - 4) * 0.25f;
          const uint8_t* b = reinterpret_cast<const uint8_t*>(&p);
          v.insert(v.end(), b, b + 4);
        }
        // An id of 0 to 63 widened to four bytes, which makes a record 16 bytes long with its
        // three floats.
        v.insert(v.end(), {static_cast<uint8_t>(rnd() % 64), 0, 0, 0});
      } else if (kind < 7) {
        const char* n = names[rnd() % 4];
        // The characters go in without their terminating zero.
        v.insert(v.end(), n, n + std::strlen(n));
      } else {
        // Count and value have different types, so this picks the fill form of insert and not the
        // iterator range. It adds 0 to 47 zero bytes.
        v.insert(v.end(), rnd() % 48, 0);
      }
    }
    // The last item may run past the target size; the cut gives exactly DATA_SIZE bytes, which the
    // comparisons after decoding need.
    v.resize(DATA_SIZE);
    return v;
  }();
  return d;
}

int fixedTable[256];

kyCompressor* AllocFixed() {
  // Counts start at one so that a byte value absent from the data still has a nonzero frequency.
  // Setting them here also stops a second call from adding to the counts of the first.
  for (int& f : fixedTable) {
    f = 1;
  }
  for (uint8_t b : DemoData()) {
    fixedTable[b]++;
  }
  return kyCompressor::AllocFixedHuffman(fixedTable);
}

// Pairs a benchmark name with a factory. The caller owns the compressor the factory returns and
// holds it in a unique_ptr.
struct Kind {
  const char* name;
  kyCompressor* (*alloc)();
};

// Registered benchmarks keep pointers to these elements and run after Register has returned, so
// the array needs static lifetime.
const Kind kinds[] = {
    {"BitStream", kyCompressor::AllocBitStream},
    {"RunLength", kyCompressor::AllocRunLength},
    {"RunLength_ZeroBased", kyCompressor::AllocRunLength_ZeroBased},
    {"Huffman", kyCompressor::AllocHuffman},
    {"Arithmetic", kyCompressor::AllocArithmetic},
    {"LZSS", kyCompressor::AllocLZSS},
    {"LZSS_WordAligned", kyCompressor::AllocLZSS_WordAligned},
    {"LZW", kyCompressor::AllocLZW},
    {"FixedHuffman", AllocFixed},
};

// Codes the whole buffer into a memory file that grows as needed. The length is taken only after
// FinishCompress, when the stream is complete, and the bytes are copied out because the file dies
// with this function.
std::vector<uint8_t> Coded(kyCompressor* c) {
  kyFile_Memory out("coded");
  c->Init(&out, true, 8);
  c->Write(DemoData().data(), DATA_SIZE);
  c->FinishCompress();
  return std::vector<uint8_t>(out.GetDataPtr(), out.GetDataPtr() + out.Length());
}

// One compressor serves all iterations and Init starts it anew in Coded. The time therefore covers
// the growth of the memory file and the final copy as well as the coding.
void BM_Compress_ky(benchmark::State& state, const Kind* k) {
  std::unique_ptr<kyCompressor> c(k->alloc());
  size_t coded = 0;
  for (auto _ : state) {
    coded = Coded(c.get()).size();
  }
  state.SetBytesProcessed(state.iterations() * DATA_SIZE);
  // Coded size as a percentage of the plain size: 1 MiB from the 4 MiB gives 25, and lower is
  // better.
  state.counters["coded%"] = 100.0 * static_cast<double>(coded) / DATA_SIZE;
}

void BM_Decompress_ky(benchmark::State& state, const Kind* k) {
  std::unique_ptr<kyCompressor> c(k->alloc());
  const std::vector<uint8_t> coded = Coded(c.get());
  std::vector<uint8_t> plain(DATA_SIZE);
  for (auto _ : state) {
    // A new file over the same coded bytes starts reading from the beginning in each iteration.
    // Init gets the same last argument as in Coded.
    kyFile_Memory in("coded", reinterpret_cast<const char*>(coded.data()), static_cast<int>(coded.size()));
    c->Init(&in, false, 8);
    benchmark::DoNotOptimize(c->Read(plain.data(), DATA_SIZE));
  }
  // Compared outside the timed loop, so only the output of the last iteration is checked.
  if (plain != DemoData()) {
    state.SkipWithError("decoded data differs");
  }
  state.SetBytesProcessed(state.iterations() * DATA_SIZE);
}

std::vector<uint8_t> Deflated(int level) {
  // len goes in as the capacity of out and comes back as the coded length. compressBound gives
  // room for the worst case, so the resize only shrinks.
  uLongf len = compressBound(DATA_SIZE);
  std::vector<uint8_t> out(len);
  compress2(out.data(), &len, DemoData().data(), DATA_SIZE, level);
  out.resize(len);
  return out;
}

void BM_Compress_zlib(benchmark::State& state, int level) {
  std::vector<uint8_t> out(compressBound(DATA_SIZE));
  uLongf len = 0;
  for (auto _ : state) {
    // compress2 overwrites len with the coded size, so the capacity has to be restored before the
    // next call.
    len = out.size();
    compress2(out.data(), &len, DemoData().data(), DATA_SIZE, level);
  }
  state.SetBytesProcessed(state.iterations() * DATA_SIZE);
  state.counters["coded%"] = 100.0 * static_cast<double>(len) / DATA_SIZE;
}

void BM_Decompress_zlib(benchmark::State& state, int level) {
  const std::vector<uint8_t> coded = Deflated(level);
  std::vector<uint8_t> plain(DATA_SIZE);
  for (auto _ : state) {
    // An in-out value as well: the room in plain before the call, the decoded length after it.
    uLongf len = DATA_SIZE;
    uncompress(plain.data(), &len, coded.data(), coded.size());
    benchmark::DoNotOptimize(plain.data());
  }
  state.SetBytesProcessed(state.iterations() * DATA_SIZE);
}

std::vector<uint8_t> Lz4Coded() {
  std::vector<uint8_t> out(LZ4_compressBound(DATA_SIZE));
  const int len = LZ4_compress_default(reinterpret_cast<const char*>(DemoData().data()),
                                       reinterpret_cast<char*>(out.data()), DATA_SIZE, static_cast<int>(out.size()));
  // LZ4 returns 0 when it fails, which leaves an empty vector here.
  out.resize(len > 0 ? len : 0);
  return out;
}

void BM_Compress_lz4(benchmark::State& state) {
  std::vector<uint8_t> out(LZ4_compressBound(DATA_SIZE));
  int len = 0;
  for (auto _ : state) {
    len = LZ4_compress_default(reinterpret_cast<const char*>(DemoData().data()), reinterpret_cast<char*>(out.data()),
                               DATA_SIZE, static_cast<int>(out.size()));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * DATA_SIZE);
  state.counters["coded%"] = 100.0 * static_cast<double>(len) / DATA_SIZE;
}

void BM_Decompress_lz4(benchmark::State& state) {
  const std::vector<uint8_t> coded = Lz4Coded();
  std::vector<uint8_t> plain(DATA_SIZE);
  for (auto _ : state) {
    // The last argument is the room in plain; the decoder stops with a negative result before
    // writing past it.
    benchmark::DoNotOptimize(LZ4_decompress_safe(reinterpret_cast<const char*>(coded.data()),
                                                 reinterpret_cast<char*>(plain.data()), static_cast<int>(coded.size()),
                                                 DATA_SIZE));
  }
  if (plain != DemoData()) {
    state.SkipWithError("decoded data differs");
  }
  state.SetBytesProcessed(state.iterations() * DATA_SIZE);
}

// Snapshot-sized messages cut one after another from the demo-like buffer: the fixed-table coder
// the network uses against zlib's Huffman-only deflate (raw, no header, default window and memory
// level) reset for every message.
constexpr int MESSAGE_SPAN = 256 << 10;

// Whole messages only, the remainder of the span is left out: 50-byte messages give 5242 and leave
// 44 bytes, 1400-byte messages give 187.
int MessagesIn(int size) { return MESSAGE_SPAN / size; }

// Messages lie back to back from the start of the demo data. With m below MessagesIn(size) they
// stay inside the span, which is much smaller than the buffer.
const uint8_t* MessageAt(int m, int size) { return DemoData().data() + static_cast<size_t>(m) * size; }

// One message through the fixed-table coder into out; returns the coded length.
int CodeFixedMessage(kyCompressor* c, int m, int size, std::vector<char>& out) {
  kyFile_Memory file("message", out.data(), static_cast<int>(out.size()));
  // Init for each message makes it decodable alone. The decoding benchmark passes the same -1.
  c->Init(&file, true, -1);
  c->Write(MessageAt(m, size), size);
  c->FinishCompress();
  return file.Length();
}

// One message through zlib's reset stream into out; returns the coded length.
int DeflateMessage(z_stream& z, int m, int size, std::vector<uint8_t>& out) {
  // Starts a new stream but keeps the allocated state and the settings, so the cost of
  // deflateInit2 stays out of the message timing.
  deflateReset(&z);
  // zlib's input pointer is not const by default, though deflate only reads through it.
  z.next_in = const_cast<Bytef*>(MessageAt(m, size));
  z.avail_in = static_cast<uInt>(size);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  // Z_FINISH completes the stream in this single call only if the output has room for all of it;
  // the callers size out with deflateBound.
  deflate(&z, Z_FINISH);
  return static_cast<int>(out.size() - z.avail_out);
}

// The negative window bits select raw deflate, so the inflating side must be set up with -15 too.
// The caller releases the stream with deflateEnd.
void HuffmanOnlyInit(z_stream& z) { deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_HUFFMAN_ONLY); }

// coded is the total for one pass over all messages; a negative value means there is no ratio to
// report, as in the decoding runs. The plain size counts whole messages only: 5242 times 50 is
// 262100 bytes.
void SetMessageCounters(benchmark::State& state, int size, long long coded) {
  const double plain = static_cast<double>(MessagesIn(size)) * size;
  state.SetBytesProcessed(state.iterations() * MessagesIn(size) * size);
  if (coded >= 0) {
    state.counters["coded%"] = 100.0 * static_cast<double>(coded) / plain;
  }
}

// Decoded messages are stored back to back, just as they were cut, so one comparison with the
// start of the demo data covers them all.
void CheckDecoded(benchmark::State& state, const std::vector<uint8_t>& plain) {
  if (std::memcmp(plain.data(), DemoData().data(), plain.size()) != 0) {
    state.SkipWithError("decoded data differs");
  }
}

void BM_MessageCompress_ky(benchmark::State& state, int size) {
  std::unique_ptr<kyCompressor> c(AllocFixed());
  std::vector<char> out(static_cast<size_t>(size) * 40 + 64);
  long long coded = 0;
  for (auto _ : state) {
    // Cleared in each iteration so that it ends as the size of one pass, which SetMessageCounters
    // expects, and not the sum over all iterations.
    coded = 0;
    for (int m = 0; m < MessagesIn(size); m++) {
      coded += CodeFixedMessage(c.get(), m, size, out);
    }
    benchmark::DoNotOptimize(out.data());
  }
  SetMessageCounters(state, size, coded);
}

void BM_MessageCompress_zlib(benchmark::State& state, int size) {
  z_stream z{};
  HuffmanOnlyInit(z);
  // deflateBound depends on the stream's settings, so z must be initialised first.
  std::vector<uint8_t> out(deflateBound(&z, static_cast<uLong>(size)) + 64);
  long long coded = 0;
  for (auto _ : state) {
    coded = 0;
    for (int m = 0; m < MessagesIn(size); m++) {
      coded += DeflateMessage(z, m, size, out);
    }
    benchmark::DoNotOptimize(out.data());
  }
  deflateEnd(&z);
  SetMessageCounters(state, size, coded);
}

void BM_MessageDecompress_ky(benchmark::State& state, int size) {
  std::unique_ptr<kyCompressor> c(AllocFixed());
  // Every message coded on its own, as the sender puts them in packets.
  std::vector<std::vector<char>> messages;
  std::vector<char> out(static_cast<size_t>(size) * 40 + 64);
  for (int m = 0; m < MessagesIn(size); m++) {
    // out is never resized, so its pointer stays the same while the argument call fills it. The
    // vector copies just the coded bytes before the next message overwrites them.
    messages.emplace_back(out.data(), out.data() + CodeFixedMessage(c.get(), m, size, out));
  }
  std::vector<uint8_t> plain(static_cast<size_t>(MessagesIn(size)) * size);
  for (auto _ : state) {
    for (int m = 0; m < MessagesIn(size); m++) {
      // Read from the coded bytes (the const form; the other one writes into its buffer).
      kyFile_Memory file("message", static_cast<const char*>(messages[m].data()), static_cast<int>(messages[m].size()));
      c->Init(&file, false, -1);
      c->Read(plain.data() + static_cast<size_t>(m) * size, size);
    }
    benchmark::DoNotOptimize(plain.data());
  }
  CheckDecoded(state, plain);
  SetMessageCounters(state, size, -1);
}

void BM_MessageDecompress_zlib(benchmark::State& state, int size) {
  z_stream z{};
  HuffmanOnlyInit(z);
  std::vector<std::vector<uint8_t>> messages;
  std::vector<uint8_t> out(deflateBound(&z, static_cast<uLong>(size)) + 64);
  for (int m = 0; m < MessagesIn(size); m++) {
    messages.emplace_back(out.data(), out.data() + DeflateMessage(z, m, size, out));
  }
  // The messages own copies of their bytes, so the deflate state can go before the decoding
  // starts.
  deflateEnd(&z);
  z_stream in{};
  inflateInit2(&in, -15);
  std::vector<uint8_t> plain(static_cast<size_t>(MessagesIn(size)) * size);
  for (auto _ : state) {
    for (int m = 0; m < MessagesIn(size); m++) {
      // Each message is a complete stream, so the decoder has to leave its finished state before
      // the next one.
      inflateReset(&in);
      in.next_in = messages[m].data();
      in.avail_in = static_cast<uInt>(messages[m].size());
      // Message m is written to its own slot, and the room is exactly its plain size.
      in.next_out = plain.data() + static_cast<size_t>(m) * size;
      in.avail_out = static_cast<uInt>(size);
      inflate(&in, Z_FINISH);
    }
    benchmark::DoNotOptimize(plain.data());
  }
  inflateEnd(&in);
  CheckDecoded(state, plain);
  SetMessageCounters(state, size, -1);
}

// With a start position of 0, rfind can only match at the front, so this tests for a prefix: LZSS
// passes and RunLength does not.
bool IsDictionaryCoder(const std::string& name) { return name.rfind("LZ", 0) == 0; }

void Register() {
  // The interfaces are bound before kyLib::Init, and both come before a benchmark can allocate a
  // compressor.
  kyLib::sys = &kyTestEnv::sys;
  kyLib::common = &kyTestEnv::common;
  kyLib::cvarSystem = &kyTestEnv::cvars;
  kyLib::fileSystem = &kyTestEnv::fileSystem;
  kyLib::Init();
  for (int size : {50, 200, 600, 1400}) {
    const std::string n = std::to_string(size);
    benchmark::RegisterBenchmark(("CompressMessage/FixedHuffman/" + n + "/ky").c_str(), BM_MessageCompress_ky, size)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("CompressMessage/FixedHuffman/" + n + "/ref").c_str(), BM_MessageCompress_zlib, size)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("DecompressMessage/FixedHuffman/" + n + "/ky").c_str(), BM_MessageDecompress_ky, size)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("DecompressMessage/FixedHuffman/" + n + "/ref").c_str(), BM_MessageDecompress_zlib, size)
        ->Unit(benchmark::kMicrosecond);
  }
  // Taken by reference, since the address of k is handed to benchmarks that run later; a copy
  // would be gone by then.
  for (const Kind& k : kinds) {
    const std::string n = k.name;
    const auto ms = benchmark::kMillisecond;
    benchmark::RegisterBenchmark(("Compress/" + n + "/ky").c_str(), BM_Compress_ky, &k)->Unit(ms);
    // The zlib run is the same for all kinds and is registered again under each name, so every
    // kind has a partner to be read against.
    benchmark::RegisterBenchmark(("Compress/" + n + "/ref").c_str(), BM_Compress_zlib, Z_DEFAULT_COMPRESSION)->Unit(ms);
    if (IsDictionaryCoder(n)) {
      benchmark::RegisterBenchmark(("Compress/" + n + "/ref_zlib1").c_str(), BM_Compress_zlib, 1)->Unit(ms);
      benchmark::RegisterBenchmark(("Compress/" + n + "/ref_lz4").c_str(), BM_Compress_lz4)->Unit(ms);
    }
    benchmark::RegisterBenchmark(("Decompress/" + n + "/ky").c_str(), BM_Decompress_ky, &k)->Unit(ms);
    benchmark::RegisterBenchmark(("Decompress/" + n + "/ref").c_str(), BM_Decompress_zlib, Z_DEFAULT_COMPRESSION)
        ->Unit(ms);
    if (IsDictionaryCoder(n)) {
      benchmark::RegisterBenchmark(("Decompress/" + n + "/ref_zlib1").c_str(), BM_Decompress_zlib, 1)->Unit(ms);
      benchmark::RegisterBenchmark(("Decompress/" + n + "/ref_lz4").c_str(), BM_Decompress_lz4)->Unit(ms);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Bound here rather than during static set-up: the doubles are static objects of another unit.
  Register();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
