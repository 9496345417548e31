// kyStr appending and copying against std::string, and kyHashIndex lookups against std::unordered_map.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "corelib/containers/HashIndex.h"
#include "corelib/containers/List.h"
#include "corelib/memory/Heap.h"
#include "corelib/text/Str.h"

namespace {

// Times four jobs on kyStr and kyHashIndex, each paired with a standard-library counterpart that
// does the same work on the same input. main brings up the heap and the string allocator,
// registers the pairs under names ending in /ky and /ref, runs them and tears down in reverse.
// Source texts, keys and tables are built ahead of the timed loops, so only appends, copies or
// lookups are measured.
constexpr const char* WORD = "word ";
constexpr int WORDS = 64;

// Builds a 320-character text out of short words, as messages and paths are built.
void BM_StrAppend_ky(benchmark::State& state) {
  for (auto _ : state) {
    // A new string each iteration, so growing from empty and releasing the storage are part of the
    // figure.
    kyStr s;
    for (int i = 0; i < WORDS; i++) {
      s += WORD;
    }
    benchmark::DoNotOptimize(s.c_str());
  }
  // Counts single appends, not finished strings: 10 iterations report 640 items.
  state.SetItemsProcessed(state.iterations() * WORDS);
}

void BM_StrAppend_ref(benchmark::State& state) {
  for (auto _ : state) {
    std::string s;
    for (int i = 0; i < WORDS; i++) {
      s += WORD;
    }
    benchmark::DoNotOptimize(s.c_str());
  }
  state.SetItemsProcessed(state.iterations() * WORDS);
}

// Copies a text of the given length into a fresh string: 12 stays inline, 100 and 1000 take blocks.
void BM_StrCopy_ky(benchmark::State& state, int length) {
  std::string text(static_cast<size_t>(length), 'c');
  kyStr source(text.c_str());
  for (auto _ : state) {
    // The copy dies at the end of the iteration, so its destruction is timed with its
    // construction.
    kyStr copy(source);
    benchmark::DoNotOptimize(copy.c_str());
  }
}

void BM_StrCopy_ref(benchmark::State& state, int length) {
  std::string source(static_cast<size_t>(length), 'c');
  for (auto _ : state) {
    std::string copy(source);
    benchmark::DoNotOptimize(copy.c_str());
  }
}

constexpr int NAMES = 8192;

// The largest number is 8191 * 7 = 57337, which still fits five digits, so the names are all
// distinct and all 26 characters long. They share their first 19 characters, so a comparison from
// the front learns nothing until it reaches the digits.
std::vector<std::string> MakeNames() {
  std::vector<std::string> names;
  for (int i = 0; i < NAMES; i++) {
    char name[64];
    std::snprintf(name, sizeof(name), "textures/base/wall_%05d_d", i * 7);
    names.push_back(name);
  }
  return names;
}

// Looks every name up by its text: the dictionary's and the language tables' road.
void BM_HashIndexStringLookup_ky(benchmark::State& state) {
  std::vector<std::string> names = MakeNames();
  kyList<kyStr> list(1024);
  kyHashIndex index(8192, NAMES);
  for (const std::string& n : names) {
    int p = list.Append(n.c_str());
    // The index stores only the hash and the list position. This hash must equal the one the
    // lookup takes over name and length, or the entry is never found.
    index.Add(kyStr::Hash(n.c_str()), p);
  }
  size_t next = 0;
  for (auto _ : state) {
    const char* name = names[next].c_str();
    next = (next + 1) % names.size();
    // The dictionary's road: one pass for the length, the hash over it, then lengths and bytes.
    const int length = static_cast<int>(std::strlen(name));
    int found = -1;
    // Different names can share a chain, so each candidate is checked against the list's text; -1
    // ends the chain.
    for (int i = index.First(kyStr::Hash(name, length)); i != -1; i = index.Next(i)) {
      if (list[i].Length() == length && kyStr::EqualN(list[i].c_str(), name, length)) {
        found = i;
        break;
      }
    }
    benchmark::DoNotOptimize(found);
  }
}

void BM_HashIndexStringLookup_ref(benchmark::State& state) {
  std::vector<std::string> names = MakeNames();
  std::unordered_map<std::string, int> map;
  for (size_t i = 0; i < names.size(); i++) {
    map.emplace(names[i], static_cast<int>(i));
  }
  size_t next = 0;
  for (auto _ : state) {
    const char* name = names[next].c_str();
    next = (next + 1) % names.size();
    // The key arrives as plain text, as it does for the engine's lookups.
    auto it = map.find(std::string(name));
    // A miss gives -1, as in the kyHashIndex loop, so both sides deliver the same kind of answer.
    int found = it == map.end() ? -1 : it->second;
    benchmark::DoNotOptimize(found);
  }
}

// Integer keys straight to positions.
void BM_HashIndexIntLookup_ky(benchmark::State& state) {
  kyHashIndex index(8192, NAMES);
  std::vector<int> keys;
  for (int i = 0; i < NAMES; i++) {
    // The product wraps modulo 2^32 and the shift leaves 25 bits, so a key is never negative as an
    // int. For i = 1 it is 20737779, for i = 2 it is 7921126.
    keys.push_back(i * 2654435761u >> 7);
    index.Add(keys.back(), i);
  }
  size_t next = 0;
  for (auto _ : state) {
    int key = keys[next];
    next = (next + 1) % keys.size();
    int found = -1;
    for (int i = index.First(key); i != -1; i = index.Next(i)) {
      // The stored position leads back to the full key, which settles whether this chain entry is
      // the one sought.
      if (keys[static_cast<size_t>(i)] == key) {
        found = i;
        break;
      }
    }
    benchmark::DoNotOptimize(found);
  }
}

void BM_HashIndexIntLookup_ref(benchmark::State& state) {
  std::unordered_map<int, int> map;
  std::vector<int> keys;
  for (int i = 0; i < NAMES; i++) {
    keys.push_back(i * 2654435761u >> 7);
    map.emplace(keys.back(), i);
  }
  size_t next = 0;
  for (auto _ : state) {
    int key = keys[next];
    next = (next + 1) % keys.size();
    auto it = map.find(key);
    int found = it == map.end() ? -1 : it->second;
    benchmark::DoNotOptimize(found);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The heap comes first and goes last, around the string allocator; the benchmarks' kyStr objects
  // are locals, gone before either is shut down.
  Mem_Init();
  kyStr::InitStringAllocator();
  benchmark::RegisterBenchmark("StrAppend/ky", BM_StrAppend_ky);
  benchmark::RegisterBenchmark("StrAppend/ref", BM_StrAppend_ref);
  for (int length : {12, 100, 1000}) {
    benchmark::RegisterBenchmark(("StrCopy" + std::to_string(length) + "/ky").c_str(), BM_StrCopy_ky, length);
    benchmark::RegisterBenchmark(("StrCopy" + std::to_string(length) + "/ref").c_str(), BM_StrCopy_ref, length);
  }
  benchmark::RegisterBenchmark("HashIndexStringLookup/ky", BM_HashIndexStringLookup_ky);
  benchmark::RegisterBenchmark("HashIndexStringLookup/ref", BM_HashIndexStringLookup_ref);
  benchmark::RegisterBenchmark("HashIndexIntLookup/ky", BM_HashIndexIntLookup_ky);
  benchmark::RegisterBenchmark("HashIndexIntLookup/ref", BM_HashIndexIntLookup_ref);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  kyStr::ShutdownStringAllocator();
  Mem_DeleteHeap();
  return 0;
}
