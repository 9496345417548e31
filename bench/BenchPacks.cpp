// Pack lookups, opening and reads beside libzip on the same packs: 30 packs of 20 000 entries each,
// looked up by name across all of them in search order (hits and misses) and inside one pack, one
// pack opened (also beside a plain read-and-parse of its directory), and deflated entries read whole.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "corelib/Lib.h"
#include "framework/filesystem/FileInZip.h"
#include "framework/filesystem/Pack.h"
#include "tests/support/PackWriter.h"
#include "tests/support/TestDoubles.h"

namespace {

// Times the engine's pack code and libzip on identical packs held by one static fixture. The first
// call to Data() writes the packs to a scratch directory, opens each with both libraries and draws
// the lists of names to look up. Later benchmarks share that fixture and do not change its lists.
// Small registered functions pick the side with a flag and pass it to Lookup, LookupOne or Read,
// while the open benchmarks use just the path of the first pack.
constexpr int PACKS = 30;
constexpr int ENTRIES = 20000;
constexpr int BIG_ENTRIES = 16;
constexpr int BIG_SIZE = 256 * 1024;

// The entry number keeps names distinct within a pack and the set number keeps them distinct
// across packs. Pack 3, entry 100 gives textures/set03/group003/surface_00100.tga, since 100 % 97
// is 3.
std::string EntryName(int pack, int entry) {
  char name[96];
  std::snprintf(name, sizeof(name), "textures/set%02d/group%03d/surface_%05d.tga", pack, entry % 97, entry);
  return name;
}

std::string BigName(int pack, int entry) { return "maps/pack" + std::to_string(pack) + "/area" + std::to_string(entry) + ".proc"; }

// ours, theirs and paths are filled in the same order, so one subscript means the same pack in all
// three.
struct Packs {
  kyScratchDir dir;
  std::vector<pakFile_t*> ours;
  std::vector<zip_t*> theirs;
  std::vector<std::string> hits;
  std::vector<std::string> misses;
  std::vector<std::string> hitsInFirst;
  std::vector<std::string> paths;
  std::vector<std::pair<int, std::string>> bigs;
  kyPackIndex index;  // the search list's index over all packs, as the file system keeps it

  Packs() {
    kyTestEnv::BindLibrary();
    for (int p = 0; p < PACKS; p++) {
      std::vector<kyTestPackEntry> entries;
      for (int e = 0; e < ENTRIES; e++) {
        entries.push_back({EntryName(p, e), "x", false});
        // 20000 / 16 is 1250, so a big entry follows small entries 0, 1250 and so on up to 18750.
        // That makes 16 per pack, 20 016 entries in all, and 480 big entries over the 30 packs.
        if (e % (ENTRIES / BIG_ENTRIES) == 0) {
          entries.push_back({BigName(p, e), TestPackData(BIG_SIZE, p * 1000 + e), true});
          bigs.emplace_back(p, BigName(p, e));
        }
      }
      std::string path = dir.Path("pak" + std::to_string(p) + ".pk4");
      WriteTestPack(path, entries);
      paths.push_back(path);
      ours.push_back(LoadPackFile(path.c_str()));
      index.Add(ours.back());
      int err = 0;
      theirs.push_back(zip_open(path.c_str(), ZIP_RDONLY, &err));
    }
    // A linear congruential generator with a fixed seed, so the same names are drawn on each run.
    // Unsigned arithmetic wraps modulo 2^32, which leaves the low bits with short periods; the
    // shifts below drop them.
    unsigned x = 12345;
    for (int i = 0; i < 4096; i++) {
      x = x * 1103515245u + 12345u;
      int p = (x >> 8) % PACKS;
      int e = (x >> 12) % ENTRIES;
      hits.push_back(EntryName(p, e));
      // Entry names end in .tga or .proc, so the extra letter guarantees a miss while the rest of
      // the path still matches a real entry.
      misses.push_back(EntryName(p, e) + "x");
      hitsInFirst.push_back(EntryName(0, e));
    }
  }
  // The body runs before the members are destroyed, so both sets of packs are closed while dir
  // still exists.
  ~Packs() {
    for (pakFile_t* p : ours) {
      FreePackFile(p);
    }
    for (zip_t* z : theirs) {
      zip_close(z);
    }
  }
};

// Built on the first call and reused afterwards. The benchmarks call it ahead of their timed
// loops, which keeps the cost of writing and opening the packs out of the results.
Packs& Data() {
  static Packs packs;
  return packs;
}

// The first pack in search order that holds the name, as the file system walks its search list:
// one probe of the search list's index, then each pack node is checked against its hits.
const pakFileEntry_t* FindOurs(const Packs& d, const std::string& name, pakFile_t** pack) {
  // The name is hashed once for all packs, and a negative result ends a miss without visiting any
  // of them.
  int hit = d.index.First(name.c_str(), PackPathHash(name.c_str()));
  if (hit < 0) {
    return nullptr;
  }
  for (pakFile_t* p : d.ours) {
    if (const pakFileEntry_t* e = d.index.EntryIn(hit, p)) {
      *pack = p;
      return e;
    }
  }
  return nullptr;
}

// Asks each archive in turn, so a miss costs 30 calls of zip_name_locate and a hit in pack p costs
// p + 1. The pack pointer is left untouched when nothing is found.
zip_int64_t FindTheirs(const Packs& d, const std::string& name, zip_flags_t flags, zip_t** pack) {
  for (zip_t* z : d.theirs) {
    zip_int64_t i = zip_name_locate(z, name.c_str(), flags);
    if (i >= 0) {
      *pack = z;
      return i;
    }
  }
  return -1;
}

void Lookup(benchmark::State& state, bool ours, bool hit, zip_flags_t flags) {
  const Packs& d = Data();
  const std::vector<std::string>& names = hit ? d.hits : d.misses;
  size_t i = 0;
  int found = 0;
  for (auto _ : state) {
    // The mask wraps the counter over the 4096 prepared names and works because that count is a
    // power of two.
    const std::string& name = names[i++ & 4095];
    if (ours) {
      pakFile_t* p = nullptr;
      found += FindOurs(d, name, &p) != nullptr;
    } else {
      zip_t* z = nullptr;
      found += FindTheirs(d, name, flags, &z) >= 0;
    }
  }
  // Consuming the count keeps the compiler from dropping the lookups as unused work.
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations());
}

void BM_LookupHit_ky(benchmark::State& s) { Lookup(s, true, true, 0); }
void BM_LookupHit_ref(benchmark::State& s) { Lookup(s, false, true, 0); }
void BM_LookupMiss_ky(benchmark::State& s) { Lookup(s, true, false, 0); }
void BM_LookupMiss_ref(benchmark::State& s) { Lookup(s, false, false, 0); }
// libzip's lookup that ignores case, as ours does, scans the directory.
void BM_LookupNoCaseHit_ky(benchmark::State& s) { Lookup(s, true, true, 0); }
// Its ky partner runs with the same arguments as BM_LookupHit_ky; the libzip flag is what sets
// this pair apart.
void BM_LookupNoCaseHit_ref(benchmark::State& s) { Lookup(s, false, true, ZIP_FL_NOCASE); }

// Opening one pack of the set (20 016 entries): our load (directory, index, checksum) beside a
// plain read-and-parse of the same directory and libzip's zip_open.
struct plainEntry_t {
  std::string name;
  // Offset of the record within the central directory, not of the file's data within the archive.
  uint64_t position;
  uint32_t crc;
  uint32_t size;
};

// Reads a little-endian number from its highest byte down. The two bytes 0x30 0x4e give 0x4e, then
// 0x4e30, which is 20016. More than four bytes would not fit the result.
uint32_t LE(const unsigned char* p, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; i--) {
    v = v << 8 | p[i];
  }
  return v;
}

// The end record (the packs carry no comment), one read of the directory and a loop over its
// records into names, positions, checksums and sizes.
size_t PlainReadAndParse(const std::string& path, std::vector<plainEntry_t>& out) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  fstat(fd, &st);
  unsigned char end[22];
  // Without a comment the end record is exactly the last 22 bytes of the file. If they cannot be
  // read, the result is 0 and out keeps its old contents.
  if (pread(fd, end, sizeof(end), st.st_size - 22) != 22) {
    close(fd);
    return 0;
  }
  // In the end record, offset 12 holds the directory's size, 16 its position in the file and 10
  // the number of entries.
  uint32_t size = LE(end + 12, 4);
  std::vector<unsigned char> directory(size);
  ssize_t got = pread(fd, directory.data(), size, LE(end + 16, 4));
  close(fd);
  out.clear();
  out.reserve(LE(end + 10, 2));
  // A short read skips the loop altogether. Otherwise a record is parsed only if its 46 fixed
  // bytes lie inside the directory.
  for (size_t p = 0; got == static_cast<ssize_t>(size) && p + 46 <= size;) {
    const unsigned char* h = &directory[p];
    if (LE(h, 4) != 0x02014b50) {
      break;
    }
    uint32_t nameLength = LE(h + 28, 2);
    if (p + 46 + nameLength > size) {
      break;
    }
    out.push_back({std::string(reinterpret_cast<const char*>(h + 46), nameLength), p, LE(h + 16, 4), LE(h + 24, 4)});
    // The next record starts after the fixed part, the name, the extra field and the comment. A
    // 41-character name with neither of the last two advances p by 46 + 41 = 87.
    p += 46 + nameLength + LE(h + 30, 2) + LE(h + 32, 2);
  }
  return out.size();
}

// Loading and freeing are both timed, and the rate is reported in entries rather than packs.
void BM_Open_ky(benchmark::State& state) {
  const std::string& path = Data().paths[0];
  size_t entries = 0;
  for (auto _ : state) {
    pakFile_t* pack = LoadPackFile(path.c_str());
    entries += pack->entries.size();
    FreePackFile(pack);
  }
  benchmark::DoNotOptimize(entries);
  state.SetItemsProcessed(static_cast<int64_t>(entries));
}

void BM_Open_plain(benchmark::State& state) {
  const std::string& path = Data().paths[0];
  std::vector<plainEntry_t> parsed;
  size_t entries = 0;
  for (auto _ : state) {
    entries += PlainReadAndParse(path, parsed);
    // Calling clear would keep the capacity; a new vector makes the next pass allocate again.
    parsed = std::vector<plainEntry_t>();  // freed, as a closed pack is
  }
  benchmark::DoNotOptimize(entries);
  state.SetItemsProcessed(static_cast<int64_t>(entries));
}

void BM_Open_libzip(benchmark::State& state) {
  const std::string& path = Data().paths[0];
  size_t entries = 0;
  for (auto _ : state) {
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
    entries += static_cast<size_t>(zip_get_num_entries(z, 0));
    zip_close(z);
  }
  benchmark::DoNotOptimize(entries);
  state.SetItemsProcessed(static_cast<int64_t>(entries));
}

// Looking names up inside one pack: its own name index beside libzip's zip_name_locate.
void LookupOne(benchmark::State& state, bool ours) {
  // Subscript 0 is the same pack on both sides, and hitsInFirst holds only names from it, so each
  // lookup should hit.
  const Packs& d = Data();
  const pakFile_t* pack = d.ours[0];
  zip_t* z = d.theirs[0];
  size_t i = 0;
  int found = 0;
  for (auto _ : state) {
    const std::string& name = d.hitsInFirst[i++ & 4095];
    if (ours) {
      found += pack->Find(name.c_str()) != nullptr;
    } else {
      found += zip_name_locate(z, name.c_str(), 0) >= 0;
    }
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations());
}

void BM_LookupOne_ky(benchmark::State& s) { LookupOne(s, true); }
void BM_LookupOne_ref(benchmark::State& s) { LookupOne(s, false); }

void Read(benchmark::State& state, bool ours) {
  const Packs& d = Data();
  std::vector<char> buffer(16384);
  size_t i = 0;
  int64_t bytes = 0;
  for (auto _ : state) {
    // Uses a remainder rather than a mask, as 480 is not a power of two.
    const std::string& name = d.bigs[i++ % d.bigs.size()].second;
    if (ours) {
      pakFile_t* p = nullptr;
      const pakFileEntry_t* e = FindOurs(d, name, &p);
      // The names in bigs were written into the packs, so e and p are expected to be set here. The
      // lookup and the opening are timed along with the read.
      kyFile_InZip* f = kyFile_InZip::Open(p, e, name.c_str());
      int n;
      // Reads in chunks of up to 16 KB until nothing more comes, so a 256 KB entry takes at least
      // 16 reads that return data. The bytes counted are the inflated ones.
      while ((n = f->Read(buffer.data(), static_cast<int>(buffer.size()))) > 0) {
        bytes += n;
      }
      delete f;
    } else {
      zip_t* z = nullptr;
      zip_int64_t index = FindTheirs(d, name, 0, &z);
      zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(index), 0);
      zip_int64_t n;
      while ((n = zip_fread(f, buffer.data(), buffer.size())) > 0) {
        bytes += n;
      }
      zip_fclose(f);
    }
  }
  state.SetBytesProcessed(bytes);
}

void BM_ReadDeflated_ky(benchmark::State& s) { Read(s, true); }
void BM_ReadDeflated_ref(benchmark::State& s) { Read(s, false); }

BENCHMARK(BM_LookupHit_ky)->Name("PackLookupHit/ky");
BENCHMARK(BM_LookupHit_ref)->Name("PackLookupHit/ref");
BENCHMARK(BM_LookupMiss_ky)->Name("PackLookupMiss/ky");
BENCHMARK(BM_LookupMiss_ref)->Name("PackLookupMiss/ref");
BENCHMARK(BM_LookupNoCaseHit_ky)->Name("PackLookupNoCaseHit/ky");
BENCHMARK(BM_LookupNoCaseHit_ref)->Name("PackLookupNoCaseHit/ref");
BENCHMARK(BM_LookupOne_ky)->Name("PackLookupOne/ky");
BENCHMARK(BM_LookupOne_ref)->Name("PackLookupOne/ref");
BENCHMARK(BM_Open_ky)->Name("PackOpen/ky")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Open_plain)->Name("PackOpen/ref_plain")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Open_libzip)->Name("PackOpen/ref_libzip")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadDeflated_ky)->Name("PackReadDeflated/ky")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadDeflated_ref)->Name("PackReadDeflated/ref")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
