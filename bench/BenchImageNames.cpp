// Image look-ups by name: ImageFromFile hits over 4096 loaded images (names given with ".tga" and
// in another case, as materials write them) beside a hash map find of the normalised names.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "renderer/Image.h"
#include "tests/support/TestDoubles.h"

namespace {

constexpr int NAMES = 4096;

struct Names {
  kyImageManagerLocal manager;
  std::vector<std::string> asWritten;
  std::vector<std::string> normalised;
  std::unordered_map<std::string, kyImage*> map;
  Names() {
    kyTestEnv::BindLibraryOnce();
    imageManager = &manager;
    manager.insideLevelLoad = true;  // creates without loading
    for (int i = 0; i < NAMES; i++) {
      char name[128];
      std::snprintf(name, sizeof(name), "textures/set%02d/group%03d/Surface_%04d.tga", i % 37, i % 101, i);
      kyImage* image = manager.ImageFromFile(name, imageParms_t());
      image->texnum = 1;  // counts as loaded: a hit only marks it
      asWritten.push_back(name);
      normalised.push_back(image->GetName());
      map[image->GetName()] = image;
    }
    manager.insideLevelLoad = false;
  }
};

Names& names() {
  static Names n;
  return n;
}

void BM_ImageFromFile_ky(benchmark::State& state) {
  Names& n = names();
  const imageParms_t parms;
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(n.manager.ImageFromFile(n.asWritten[i].c_str(), parms));
    i = (i + 1) & (NAMES - 1);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_ImageFromFile_ref(benchmark::State& state) {
  Names& n = names();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(n.map.find(n.normalised[i]));
    i = (i + 1) & (NAMES - 1);
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_ImageFromFile_ky)->Name("ImageFromFileHit/ky/4096");
BENCHMARK(BM_ImageFromFile_ref)->Name("ImageFromFileHit/ref/4096");

BENCHMARK_MAIN();
