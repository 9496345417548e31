// Navigation file queries over a generated file of 20 000 areas: the point search against a bare
// descent over a flat array of the same planes and children, 256-unit traces and walks beside the
// tests' own walks through the grid over the same segments, and the binary load against reading
// the same bytes from the page cache, into fresh memory and into a buffer kept between reads, on
// their own and timed in turn with the load.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchEngine.h"
#include "bench/PairedTiming.h"
#include "collision/AASFileLocal.h"
#include "tests/collision/AASReference.h"
#include "tests/support/MemoryFileSystem.h"

namespace {

constexpr int WIDTH = 200;
constexpr int HEIGHT = 101;  // the last row is wall: 20 000 areas

std::vector<std::string> Rows() {
  std::mt19937 random(7);
  std::vector<std::string> rows(HEIGHT, std::string(WIDTH, '#'));
  for (int j = 0; j + 1 < HEIGHT; j++) {
    for (int i = 0; i < WIDTH; i++) rows[j][i] = static_cast<char>('0' + random() % 3);
  }
  return rows;
}

struct flatNode_t {
  float normal[3];
  float d;
  int32_t children[2];
};

struct Scene {
  Scene() : grid(Rows()) {
    kyAASFileLocal built;
    grid.Build(built);
    kyFileSystem* engineFiles = fileSystem;
    fileSystem = kyLib::fileSystem = &memory;
    built.WriteBinary("maps/bench.aas", 1);
    bytes = *memory.Find("maps/bench.aasb");
    fileSystem = kyLib::fileSystem = engineFiles;
    std::ofstream out(engine.Base() + "/bench.aasb", std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    engine.StartFileSystem();
    file.reset(new kyAASFileLocal);
    if (!file->LoadBinary("bench.aas", 1) || file->areas.Num() != 20001) std::abort();

    for (const kyAASNode& n : file->nodes) {
      const kyPlane& p = file->planes[n.planeNum];
      flat.push_back({{p.a, p.b, p.c}, p.d, {n.children[0], n.children[1]}});
    }
    std::mt19937 random(11);
    std::uniform_real_distribution<float> x(1.0f, WIDTH * 64.0f - 1), y(1.0f, (HEIGHT - 1) * 64.0f - 1),
        z(1.0f, 100.0f), angle(0.0f, 6.2831853f);
    for (int i = 0; i < 4096; i++) points.emplace_back(x(random), y(random), z(random));
    for (int i = 0; i < 1024; i++) {
      kyVec3 s(x(random), y(random), 0.0f);
      const int area = grid.AreaAt(kyVec3(s.x, s.y, 100.0f));
      s.z = static_cast<float>(grid.floor[grid.cellOf[area]]) + 20.0f;
      const float a = angle(random);
      const kyVec3 e = s + kyVec3(std::cos(a) * 256.0f, std::sin(a) * 256.0f, 0.0f);
      segments.push_back({s, e, area});
    }
  }

  int FlatDescent(const kyVec3& p) const {
    int n = flat.size() < 2 ? 0 : 1;
    while (n > 0) {
      const flatNode_t& node = flat[n];
      n = node.normal[0] * p.x + node.normal[1] * p.y + node.normal[2] * p.z + node.d > 0.0f ? node.children[0]
                                                                                            : node.children[1];
    }
    return -n;
  }

  struct segment_t {
    kyVec3 start, end;
    int area;
  };
  kyBenchEngine engine;
  kyMemoryFileSystem memory;
  kyAASGrid grid;
  std::string bytes;
  std::unique_ptr<kyAASFileLocal> file;
  std::vector<flatNode_t> flat;
  std::vector<kyVec3> points;
  std::vector<segment_t> segments;
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

void PointAreaNum_ky(benchmark::State& state) {
  const Scene& s = TheScene();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(s.file->PointAreaNum(s.points[i++ & 4095]));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PointAreaNum_ky)->Name("PointAreaNum/ky");

void PointAreaNum_ref(benchmark::State& state) {
  const Scene& s = TheScene();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(s.FlatDescent(s.points[i++ & 4095]));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PointAreaNum_ref)->Name("PointAreaNum/ref");

void Trace_ky(benchmark::State& state) {
  const Scene& s = TheScene();
  int areas[64];
  size_t i = 0;
  for (auto _ : state) {
    const Scene::segment_t& g = s.segments[i++ & 1023];
    kyAASTrace t;
    t.maxAreas = 64;
    t.areas = areas;
    benchmark::DoNotOptimize(s.file->Trace(t, g.start, g.end));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Trace_ky)->Name("Trace/ky");

void Trace_ref(benchmark::State& state) {
  const Scene& s = TheScene();
  size_t i = 0;
  for (auto _ : state) {
    const Scene::segment_t& g = s.segments[i++ & 1023];
    benchmark::DoNotOptimize(ExpectTrace(s.grid, *s.file, g.start, g.end, 0, 0, false).fraction);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Trace_ref)->Name("Trace/ref");

void WalkTrace_ky(benchmark::State& state) {
  Scene& s = TheScene();
  size_t i = 0;
  for (auto _ : state) {
    const Scene::segment_t& g = s.segments[i++ & 1023];
    kyAASWalkTrace w;
    s.file->WalkTrace(w, g.start, g.area, g.end, 0, 1);
    benchmark::DoNotOptimize(w.fraction);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(WalkTrace_ky)->Name("WalkTrace/ky");

void WalkTrace_ref(benchmark::State& state) {
  const Scene& s = TheScene();
  size_t i = 0;
  for (auto _ : state) {
    const Scene::segment_t& g = s.segments[i++ & 1023];
    benchmark::DoNotOptimize(ExpectWalk(s.grid, *s.file, g.start, g.area, g.end, 0, 1).fraction);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(WalkTrace_ref)->Name("WalkTrace/ref");

void LoadBinary_ky(benchmark::State& state) {
  Scene& s = TheScene();
  for (auto _ : state) {
    kyAASFileLocal f;
    if (!f.LoadBinary("bench.aas", 1)) state.SkipWithError("the file did not load");
    benchmark::DoNotOptimize(f.areas.Num());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(s.bytes.size()));
}
BENCHMARK(LoadBinary_ky)->Name("LoadBinary/ky")->Unit(benchmark::kMillisecond);

// Reads the whole file with open and read into the buffer.
bool ReadWhole(const std::string& path, char* buffer, size_t size) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  size_t got = 0;
  while (got < size) {
    const ssize_t n = read(fd, buffer + got, size - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  return got == size;
}

// The bytes into a buffer of their own each time, as a load must take memory for what it reads.
void LoadBinary_ref_read(benchmark::State& state) {
  Scene& s = TheScene();
  const std::string path = s.engine.Base() + "/bench.aasb";
  for (auto _ : state) {
    std::unique_ptr<char[]> buffer(new char[s.bytes.size()]);
    if (!ReadWhole(path, buffer.get(), s.bytes.size())) state.SkipWithError("the file did not read");
    benchmark::DoNotOptimize(buffer.get());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(s.bytes.size()));
}
BENCHMARK(LoadBinary_ref_read)->Name("LoadBinary/ref_read")->Unit(benchmark::kMillisecond);

// The bytes into one buffer kept from the first read: the page cache's copy alone.
void LoadBinary_ref_reread(benchmark::State& state) {
  Scene& s = TheScene();
  const std::string path = s.engine.Base() + "/bench.aasb";
  std::vector<char> buffer(s.bytes.size());
  for (auto _ : state) {
    if (!ReadWhole(path, buffer.data(), buffer.size())) state.SkipWithError("the file did not read");
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(s.bytes.size()));
}
BENCHMARK(LoadBinary_ref_reread)->Name("LoadBinary/ref_reread")->Unit(benchmark::kMillisecond);

// The same load and reads timed in turn within each iteration, so that both meet the same load
// of a shared machine. Each read then follows a load, whose lists it finds in the caches and
// whose freed memory the allocator may have handed back, as a read that follows other work does.
bool LoadOnce() {
  kyAASFileLocal f;
  const bool loaded = f.LoadBinary("bench.aas", 1);
  benchmark::DoNotOptimize(f.areas.Num());
  return loaded;
}

template <typename Reference>
void LoadPaired(benchmark::State& state, Reference&& reference) {
  Scene& s = TheScene();
  bool loaded = true, read = true;
  RunPairedMedians(state, 5, [&] { loaded &= LoadOnce(); }, [&] { read &= reference(s); });
  if (!loaded) state.SkipWithError("the file did not load");
  if (!read) state.SkipWithError("the file did not read");
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(s.bytes.size()));
}

void LoadBinary_paired_read(benchmark::State& state) {
  LoadPaired(state, [](Scene& s) {
    std::unique_ptr<char[]> buffer(new char[s.bytes.size()]);
    const bool read = ReadWhole(s.engine.Base() + "/bench.aasb", buffer.get(), s.bytes.size());
    benchmark::DoNotOptimize(buffer.get());
    return read;
  });
}
BENCHMARK(LoadBinary_paired_read)->Name("LoadBinaryPaired/ky/read")->Unit(benchmark::kMillisecond)->UseManualTime();

void LoadBinary_paired_reread(benchmark::State& state) {
  std::vector<char> buffer(TheScene().bytes.size());
  LoadPaired(state, [&buffer](Scene& s) {
    const bool read = ReadWhole(s.engine.Base() + "/bench.aasb", buffer.data(), buffer.size());
    benchmark::DoNotOptimize(buffer.data());
    return read;
  });
}
BENCHMARK(LoadBinary_paired_reread)->Name("LoadBinaryPaired/ky/reread")->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
