// The surface-tree library against the plain forms of the same work, measured in the same run:
// windows of an 8192² Targa file read row span by row span against whole file rows, and the image
// cache's operations over 10 000 sources against linear scans of lists, with the same eviction order.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <vector>

#include "bench/BenchEngine.h"
#include "bench/PairedTiming.h"
#include "corelib/host/CVar.h"
#include "tools/common/Class.h"
#include "tools/surfacetree/ImageManager.h"
#include "tools/surfacetree/ImageSource.h"
#include "tools/surfacetree/TextureTGA.h"

extern kyCVar st_imageCacheSize;

using namespace zuSurfaceTree;

namespace {

constexpr int SIDE = 8192;
constexpr int WINDOW = 256;
constexpr int WINDOWS = 16;

// The engine lives to the end of the program (the sources and the cache outlive every benchmark);
// only its scratch folder is removed at exit, for the picture is 200 MB of page cache.
std::string scratchFolder;
struct kyScratchRemoval {
  ~kyScratchRemoval() {
    if (!scratchFolder.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(scratchFolder, ignored);
    }
  }
} scratchRemoval;

kyBenchEngine& Engine() {
  static kyBenchEngine* engine = [] {
    kyBenchEngine* e = new kyBenchEngine;
    scratchFolder = e->folder;
    zuUtility::zuTypeRegistry::Global().EndStaticRegistration();
    // A sparse top-left 24-bit picture: its holes read as zeros at the speed of the page cache.
    mkdir((e->Base() + "/pics").c_str(), 0755);
    const std::string path = e->Base() + "/pics/big.tga";
    std::string header(18, '\0');
    header[2] = 2;
    header[12] = static_cast<char>(SIDE & 0xff);
    header[13] = static_cast<char>(SIDE >> 8);
    header[14] = static_cast<char>(SIDE & 0xff);
    header[15] = static_cast<char>(SIDE >> 8);
    header[16] = 24;
    header[17] = 0x20;
    std::ofstream(path, std::ios::binary) << header;
    if (truncate(path.c_str(), 18 + static_cast<off_t>(SIDE) * SIDE * 3) != 0) {
      throw std::runtime_error("cannot size the picture");
    }
    e->StartFileSystem();
    return e;
  }();
  return *engine;
}

struct window_t {
  int x, y;
};

std::vector<window_t> Windows() {
  std::mt19937 random(11);
  std::vector<window_t> out;
  for (int i = 0; i < WINDOWS; i++) {
    out.push_back({static_cast<int>(random() % (SIDE - WINDOW)), static_cast<int>(random() % (SIDE - WINDOW))});
  }
  return out;
}

// The page-in as first specified: the same opening of the file twice (the reload check and the
// read), then for each page row one whole file row read and the window's pixels converted.
uint64_t WholeRowPageIn(const window_t& w, uint8_t* page, std::vector<uint8_t>& row) {
  zuFile64 probe;
  probe.Open("pics/big.tga", 0);
  probe.Timestamp();
  zuFile64 file;
  file.Open("pics/big.tga", 0);
  uint8_t header[18];
  file.Read(header, 18);
  const int64_t rowBytes = static_cast<int64_t>(SIDE) * 3;
  file.Seek(18 + static_cast<int64_t>(w.y) * rowBytes, 0);
  uint64_t bytes = 0;
  for (int r = 0; r < WINDOW; r++) {
    bytes += static_cast<uint64_t>(file.Read(row.data(), static_cast<int>(rowBytes)));
    const uint8_t* in = row.data() + static_cast<size_t>(w.x) * 3;
    uint8_t* out = page + static_cast<size_t>(r) * WINDOW * 3;
    for (int c = 0; c < WINDOW; c++) {
      out[c * 3 + 0] = in[c * 3 + 2];
      out[c * 3 + 1] = in[c * 3 + 1];
      out[c * 3 + 2] = in[c * 3 + 0];
    }
  }
  return bytes;
}

void TGAWindowPageIns(benchmark::State& state) {
  Engine();
  const std::vector<window_t> windows = Windows();
  zuTextureTGA source("pics/big.tga", 0);
  source.Prepare();
  if (source.GetWidth() != SIDE) {
    state.SkipWithError("the picture did not open");
    return;
  }
  std::vector<uint8_t> page(static_cast<size_t>(WINDOW) * WINDOW * 3), row(static_cast<size_t>(SIDE) * 3);
  uint64_t oursBytes = 0, referenceBytes = 0, rounds = 0;
  RunPairedMedians(
      state, 5,
      [&] {
        const uint64_t before = source.BytesRead();
        for (const window_t& w : windows) {
          source.FreeData();
          source.PageInRect(w.x, w.y, WINDOW, WINDOW, 0, 0);
        }
        oursBytes += source.BytesRead() - before;
        rounds++;
      },
      [&] {
        for (const window_t& w : windows) {
          referenceBytes += WholeRowPageIn(w, page.data(), row);
        }
      });
  const double windowBytes = static_cast<double>(WINDOWS) * WINDOW * WINDOW * 3;
  state.counters["bytes_read_per_window_bytes"] = static_cast<double>(oursBytes) / rounds / windowBytes;
  state.counters["reference_bytes_per_window_bytes"] = static_cast<double>(referenceBytes) / rounds / windowBytes;
}

// ---- the cache against linear lists

constexpr int SOURCES = 10000;
constexpr int OPS = 60000;

// The sources the cache throws out, in order, while an allocation runs.
std::vector<const void*>* evicted = nullptr;
std::vector<int> oursOrder, referenceOrder;

class kyBenchSource : public zuImageSource {
public:
  void FreeData() override {
    if (evicted && data) {
      evicted->push_back(this);
    }
    zuImageSource::FreeData();
  }
  void Give(uint8_t* buffer) { data = buffer; }
};

// The cache as first specified: entries and kept buffers in plain lists, each found by a scan.
class kyLinearCache {
public:
  explicit kyLinearCache(uint64_t bytesLimit) : limit(bytesLimit) {}
  ~kyLinearCache() {
    for (auto& e : entries) delete[] e.data;
    for (auto& b : free) delete[] b.second;
  }
  uint8_t* Alloc(const void* source, size_t size) {
    while (bytes + size >= limit && !entries.empty()) {
      const void* oldest = entries.front().source;
      evictedOrder.push_back(oldest);
      Free(oldest);
    }
    size_t best = free.size();
    for (size_t i = 0; i < free.size(); i++) {
      if (free[i].first >= size && (best == free.size() || free[i].first < free[best].first)) best = i;
    }
    uint8_t* buffer;
    if (best < free.size()) {
      size = free[best].first;
      buffer = free[best].second;
      free.erase(free.begin() + static_cast<long>(best));
    } else {
      buffer = new uint8_t[size];
    }
    bytes += size;
    entries.push_back({source, buffer, size});
    return buffer;
  }
  void Free(const void* source) {
    for (size_t i = 0; i < entries.size(); i++) {
      if (entries[i].source == source) {
        bytes -= entries[i].size;
        free.emplace_back(entries[i].size, entries[i].data);
        entries.erase(entries.begin() + static_cast<long>(i));
        return;
      }
    }
  }
  void Touch(const void* source) {
    for (size_t i = 0; i < entries.size(); i++) {
      if (entries[i].source == source) {
        entry_t e = entries[i];
        entries.erase(entries.begin() + static_cast<long>(i));
        entries.push_back(e);
        return;
      }
    }
  }
  bool Holds(const void* source) const {
    for (const entry_t& e : entries) {
      if (e.source == source) return true;
    }
    return false;
  }
  std::vector<const void*> evictedOrder;

private:
  struct entry_t {
    const void* source;
    uint8_t* data;
    size_t size;
  };
  uint64_t limit;
  uint64_t bytes = 0;
  std::vector<entry_t> entries;
  std::vector<std::pair<size_t, uint8_t*>> free;
};

struct op_t {
  int source;
  int kind;  // 0 allocate (when the source holds none), 1 touch, 2 free
  size_t size;
};

std::vector<op_t> Operations() {
  std::mt19937 random(5);
  std::vector<op_t> ops;
  for (int i = 0; i < OPS; i++) {
    ops.push_back({static_cast<int>(random() % SOURCES), static_cast<int>(random() % 4 == 0 ? 2 : random() % 2),
                   static_cast<size_t>(512 + random() % 4096)});
  }
  return ops;
}

void CacheOperations(benchmark::State& state) {
  Engine();
  st_imageCacheSize.SetInteger(16);  // holds some 7 000 of the pages
  const std::vector<op_t> ops = Operations();
  bool sameOrder = true;
  // The sources live across the rounds; each round ends with every page given back.
  std::vector<kyBenchSource> sources(SOURCES);
  RunPairedMedians(
      state, 3,
      [&] {
        std::vector<const void*> order;
        zuImageManager& cache = zuImageManager::GetInstance();
        for (const op_t& op : ops) {
          kyBenchSource& s = sources[static_cast<size_t>(op.source)];
          if (op.kind == 0 && !s.GetData()) {
            evicted = &order;
            uint8_t* buffer = cache.AllocImageData(&s, op.size);
            evicted = nullptr;
            s.Give(buffer);
          } else if (op.kind == 1) {
            cache.TouchImageData(&s);
          } else if (op.kind == 2) {
            s.FreeData();
          }
        }
        // Sources are compared by their index.
        std::vector<int> indexes;
        for (const void* p : order) indexes.push_back(static_cast<int>(static_cast<const kyBenchSource*>(p) - sources.data()));
        for (kyBenchSource& s : sources) s.FreeData();
        cache.Clear();
        oursOrder = indexes;
      },
      [&] {
        kyLinearCache cache(16ull << 20);
        static const char names[SOURCES] = {};
        for (const op_t& op : ops) {
          const void* s = &names[op.source];
          if (op.kind == 0 && !cache.Holds(s)) {
            cache.Alloc(s, op.size);
          } else if (op.kind == 1) {
            cache.Touch(s);
          } else if (op.kind == 2) {
            cache.Free(s);
          }
        }
        referenceOrder.clear();
        for (const void* p : cache.evictedOrder) referenceOrder.push_back(static_cast<int>(static_cast<const char*>(p) - names));
      });
  sameOrder = oursOrder == referenceOrder && !oursOrder.empty();
  state.counters["evictions"] = static_cast<double>(oursOrder.size());
  state.counters["same_eviction_order"] = sameOrder ? 1.0 : 0.0;
  if (!sameOrder) {
    state.SkipWithError("the eviction orders differ");
  }
  st_imageCacheSize.SetInteger(512);
}

}  // namespace

BENCHMARK(TGAWindowPageIns)->Name("SurfaceTreeTGAWindows/ky")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(CacheOperations)->Name("SurfaceTreeCacheOps/ky")->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
