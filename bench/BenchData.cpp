// Checksums, dictionaries and bit messages against the well-known libraries that do the same work.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "corelib/Lib.h"
#include "corelib/data/BitMsg.h"
#include "corelib/data/Dict.h"
#include "corelib/hashing/CRC32.h"
#include "corelib/hashing/MD5.h"

// Times the library's checksums, dictionary and bit messages, each beside a reference run that
// does comparable work on the same amount of data. The digest references live behind these two
// functions in another unit, while the dictionary is set against unordered_map and the bit message
// against memcpy. Inputs are generated from fixed rules before the timed loops, so both sides of a
// pair get equal data. The macros near the end only record the benchmarks at start-up; main
// initialises the library and then the dictionary's shared state before it runs them.
uint32_t RefCRC32(const void* data, int length);
void RefMD5(const void* data, int length, unsigned char digest[16]);

namespace {

// A fixed seed gives the same bytes on every call, so both sides of a pair hash equal input. Bits
// 16 to 23 are used because the low bits of this generator repeat quickly.
std::vector<unsigned char> MakeData(size_t n) {
  std::vector<unsigned char> v(n);
  uint32_t s = 12345;
  for (auto& b : v) {
    s = s * 69069 + 1;
    b = static_cast<unsigned char>(s >> 16);
  }
  return v;
}

void BM_CRC32_ky(benchmark::State& state) {
  std::vector<unsigned char> data = MakeData(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(CRC32_BlockChecksum(data.data(), static_cast<int>(data.size())));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_CRC32_ref(benchmark::State& state) {
  std::vector<unsigned char> data = MakeData(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(RefCRC32(data.data(), static_cast<int>(data.size())));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_MD5_ky(benchmark::State& state) {
  std::vector<unsigned char> data = MakeData(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    // A context carries one digest from init to final, so each iteration sets up its own and the
    // timing includes that.
    MD5_CTX ctx;
    unsigned char digest[16];
    MD5_InitContext(ctx);
    MD5_UpdateContext(ctx, data.data(), static_cast<unsigned>(data.size()));
    MD5_FinalContext(ctx, digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_MD5_ref(benchmark::State& state) {
  std::vector<unsigned char> data = MakeData(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    unsigned char digest[16];
    RefMD5(data.data(), static_cast<int>(data.size()), digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// Entity-like keys and values: short names, a few of them repeated across dictionaries.
std::vector<std::string> Keys(int n) {
  std::vector<std::string> keys;
  for (int i = 0; i < n; i++) {
    char k[32];
    // Every third key is a target: target_0, spawnarg_1, spawnarg_2, target_3. The index at the
    // end keeps the keys distinct.
    std::snprintf(k, sizeof(k), "%s_%d", i % 3 ? "spawnarg" : "target", i);
    keys.push_back(k);
  }
  return keys;
}

void BM_DictSet_ky(benchmark::State& state) {
  std::vector<std::string> keys = Keys(static_cast<int>(state.range(0)));
  // Another dictionary holds the same texts, as the many entities of a map do: the pools keep them.
  kyDict resident;
  for (size_t i = 0; i < keys.size(); i++) {
    resident.Set(keys[i].c_str(), keys[(i * 7) % keys.size()].c_str());
  }
  for (auto _ : state) {
    // Built and destroyed inside the loop, so the time covers filling an empty dictionary and
    // freeing it.
    kyDict d;
    for (size_t i = 0; i < keys.size(); i++) {
      // Values are other keys, picked with a stride of 7. With 32 keys the stride shares no factor
      // with the count, so each text serves once as a value: key 5 gets key 35 % 32 = 3, which is
      // target_3.
      d.Set(keys[i].c_str(), keys[(i * 7) % keys.size()].c_str());
    }
    benchmark::DoNotOptimize(d.GetNumKeyVals());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_DictSet_ref(benchmark::State& state) {
  std::vector<std::string> keys = Keys(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::unordered_map<std::string, std::string> d;
    for (size_t i = 0; i < keys.size(); i++) {
      // The map owns a copy of both strings in each entry.
      d[keys[i]] = keys[(i * 7) % keys.size()];
    }
    benchmark::DoNotOptimize(d.size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_DictGet_ky(benchmark::State& state) {
  std::vector<std::string> keys = Keys(static_cast<int>(state.range(0)));
  kyDict d;
  // All keys are set before the timing, so the loop below measures successful lookups only.
  for (const std::string& k : keys) d.Set(k.c_str(), "value");
  for (auto _ : state) {
    for (const std::string& k : keys) {
      benchmark::DoNotOptimize(d.GetString(k.c_str()));
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_DictGet_ref(benchmark::State& state) {
  std::vector<std::string> keys = Keys(static_cast<int>(state.range(0)));
  std::unordered_map<std::string, std::string> d;
  for (const std::string& k : keys) d[k] = "value";
  for (auto _ : state) {
    for (const std::string& k : keys) {
      // Looked up from a C string as the dictionary's callers hold them.
      auto it = d.find(std::string(k.c_str()));
      // Dereferenced without a test against end(), which holds because the same keys filled the
      // map.
      benchmark::DoNotOptimize(it->second.c_str());
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A snapshot-like mix of field widths; the reference copies the same number of bytes.
constexpr int kBitFields = 4096;
// Eight widths used in turn; a negative one marks a signed field of that many bits. One round is
// 1+3+8+16+5+32+10+8 = 83 bits, so 4096 fields take 512 rounds, or 5312 bytes.
const int kWidths[8] = {1, 3, 8, 16, 5, 32, 10, -8};

void BM_BitMsgWrite_ky(benchmark::State& state) {
  // Four bytes a field covers the widest width, 32 bits, so the fields cannot outgrow the buffer.
  std::vector<uint8_t> buffer(kBitFields * 4 + 16);
  kyBitMsg msg;
  msg.Init(buffer.data(), static_cast<int>(buffer.size()));
  for (auto _ : state) {
    // Rewinds the message so that each iteration overwrites the same bytes and does not append.
    msg.BeginWriting();
    for (int i = 0; i < kBitFields; i++) {
      int bits = kWidths[i & 7];
      // The value is cut to what its field can hold. A width of 10 masks with 1023, so field 4086
      // writes 1014. A shift by 32 would be undefined in an int, hence the separate mask, and the
      // signed field gets 0 to -127, which fits eight bits.
      msg.WriteBits(bits < 0 ? -(i & 127) : (i & ((bits == 32) ? 0x7FFFFFFF : ((1 << bits) - 1))), bits);
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(state.iterations() * msg.GetSize());
}

void BM_BitMsgRead_ky(benchmark::State& state) {
  std::vector<uint8_t> buffer(kBitFields * 4 + 16);
  kyBitMsg msg;
  msg.Init(buffer.data(), static_cast<int>(buffer.size()));
  for (int i = 0; i < kBitFields; i++) {
    // Only 0 or 1 is written, which fits even the one-bit field. The signed width is made positive
    // for writing and used as it stands for reading.
    msg.WriteBits(i & 1, kWidths[i & 7] < 0 ? -kWidths[i & 7] : kWidths[i & 7]);
  }
  for (auto _ : state) {
    msg.BeginReading();
    // Summing the fields gives the reads a result the optimiser has to keep.
    int sum = 0;
    for (int i = 0; i < kBitFields; i++) {
      sum += msg.ReadBits(kWidths[i & 7]);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * msg.GetSize());
}

void BM_BitMsg_ref(benchmark::State& state) {
  std::vector<uint8_t> src(kBitFields * 4), dst(kBitFields * 4);
  int bytes = 0;
  // Adds up the field widths in bits, with the signed one counted as 8, so the copy moves the 5312
  // bytes that the packed fields occupy.
  for (int i = 0; i < kBitFields; i++) bytes += kWidths[i & 7] < 0 ? 8 : kWidths[i & 7];
  bytes /= 8;
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), static_cast<size_t>(bytes));
    benchmark::DoNotOptimize(dst.data());
    // Makes the compiler treat the copied bytes as read, or it could drop the repeated copies.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}

}  // namespace

BENCHMARK(BM_DictSet_ky)->Name("DictSet/ky")->Arg(32);
BENCHMARK(BM_DictSet_ref)->Name("DictSet/ref")->Arg(32);
BENCHMARK(BM_DictGet_ky)->Name("DictGet/ky")->Arg(32);
BENCHMARK(BM_DictGet_ref)->Name("DictGet/ref")->Arg(32);
BENCHMARK(BM_BitMsgWrite_ky)->Name("BitMsgWrite/ky");
BENCHMARK(BM_BitMsg_ref)->Name("BitMsgWrite/ref");
BENCHMARK(BM_BitMsgRead_ky)->Name("BitMsgRead/ky");
// The same copy stands beside both writing and reading, registered under two names.
BENCHMARK(BM_BitMsg_ref)->Name("BitMsgRead/ref");
BENCHMARK(BM_CRC32_ky)->Name("CRC32/ky")->Arg(64 << 10);
BENCHMARK(BM_CRC32_ref)->Name("CRC32/ref")->Arg(64 << 10);
BENCHMARK(BM_MD5_ky)->Name("MD5/ky")->Arg(64 << 10);
BENCHMARK(BM_MD5_ref)->Name("MD5/ref")->Arg(64 << 10);

int main(int argc, char** argv) {
  // The library runs without host interfaces here: nothing in these paths prints.
  kyLib::Init();
  // Must come before the benchmarks run, since they create dictionaries; the macros above have
  // only registered functions so far.
  kyDict::Init();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
