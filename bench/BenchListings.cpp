// Listing a pack's folders the way the declaration manager does at start-up: n declaration files in
// one folder (ListFiles) and n subfolders of one file each (ListFilesTree), per name found. The
// reference walks the same entry names once, keeping each folder's files in a std::unordered_set:
// a ratio that stays level from 1 000 to 50 000 names shows the listings linear in the count.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "bench/BenchEngine.h"
#include "tests/support/PackWriter.h"

namespace {

const int SIZES[] = {1000, 10000, 50000};

std::string FlatName(int n, int i) { return "flat" + std::to_string(n) + "/f" + std::to_string(i) + ".decl"; }
std::string TreeName(int n, int i) { return "tree" + std::to_string(n) + "/d" + std::to_string(i) + "/f.decl"; }

// Packs holding, for each size n, n files in "flat<n>" and n subfolders of "tree<n>".
struct Engine : kyBenchEngine {
  std::map<int, std::vector<std::string>> names;  // every entry name of a size
  Engine() {
    WriteTestPack(Base() + "/pak000.pk4", {{"fs.chk", "", false}});
    // A pack a listing shape and size, each below the zip directory's 65 535 entries.
    for (int n : SIZES) {
      for (int key : {n, -n}) {
        std::vector<kyTestPackEntry> entries;
        for (int i = 0; i < n; i++) {
          names[key].push_back(key > 0 ? FlatName(n, i) : TreeName(n, i));
          entries.push_back({names[key].back(), "", false});
        }
        WriteTestPack(Base() + "/pak" + std::to_string(key > 0 ? n : n + 1) + ".pk4", entries);
      }
    }
    StartFileSystem();
  }
};

Engine& TheEngine() {
  static Engine engine;
  return engine;
}

void ListFlat(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  TheEngine();
  const std::string folder = "flat" + std::to_string(n);
  int found = 0;
  for (auto _ : state) {
    fileList_t* list = fileSystem->ListFiles(folder.c_str(), ".decl", false);
    found = list->GetNumFiles();
    fileSystem->FreeFileList(list);
  }
  if (found != n) {
    state.SkipWithError("the listing missed files");
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void ListTree(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  TheEngine();
  const std::string root = "tree" + std::to_string(n);
  int found = 0;
  for (auto _ : state) {
    fileList_t* list = fileSystem->ListFilesTree(root.c_str(), ".decl", false);
    found = list->GetNumFiles();
    fileSystem->FreeFileList(list);
  }
  if (found != n) {
    state.SkipWithError("the listing missed files");
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// One walk over the size's names, each folder's files gathered in a set.
void WalkNames(benchmark::State& state, int key) {
  Engine& engine = TheEngine();
  const std::vector<std::string>& names = engine.names[key];
  for (auto _ : state) {
    std::unordered_map<std::string, std::unordered_set<std::string>> folders;
    for (const std::string& name : names) {
      const size_t slash = name.rfind('/');
      folders[name.substr(0, slash)].insert(name.substr(slash + 1));
    }
    benchmark::DoNotOptimize(folders.size());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}

void WalkFlat(benchmark::State& state) { WalkNames(state, static_cast<int>(state.range(0))); }
void WalkTree(benchmark::State& state) { WalkNames(state, -static_cast<int>(state.range(0))); }

}  // namespace

BENCHMARK(ListFlat)->Name("PackListFiles/ky")->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(WalkFlat)->Name("PackListFiles/ref_walk")->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(ListTree)->Name("PackListFilesTree/ky")->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(WalkTree)->Name("PackListFilesTree/ref_walk")->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
