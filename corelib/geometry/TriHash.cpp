// Triangle bin hash: building the bins and walking a segment through them.
#include "corelib/geometry/TriHash.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "corelib/Lib.h"
#include "corelib/geometry/Surface_Traceable.h"
#include "corelib/math/Math.h"
#include "corelib/memory/Heap.h"
#include "corelib/simd/SIMD.h"

#include <atomic>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define TRIHASH_AVX2 1
#endif

namespace {

constexpr float BIN_EPSILON = 0.001f;
constexpr float BOUNDS_MARGIN = 64.0f;
constexpr float MIN_FACING = 0.0001f;
constexpr float EDGE_EPSILON = -0.001f;
constexpr float MAX_WEIGHT_SUM = 1.1f;
// Coordinates are clamped this far before they become bin numbers, so that far-away points cannot
// overflow the conversion.
constexpr float MAX_BIN_COORD = 1e9f;
constexpr size_t LARGE_PAGE = size_t(2) << 20;

// The bins, the links and the blocks are megabytes each, written once at build and read anywhere
// by traces: starting on a large page, the system can back them with large pages, which spares the
// build a page fault every 4 KB and traces most page walks.
void* AllocLarge(size_t bytes) {
  void* p = ::operator new[](bytes > 0 ? bytes : 1, std::align_val_t(LARGE_PAGE));
#if defined(__linux__)
  if (bytes >= LARGE_PAGE) madvise(p, bytes & ~(LARGE_PAGE - 1), MADV_HUGEPAGE);
#endif
  return p;
}

void FreeLarge(void* p) {
  if (p) ::operator delete[](p, std::align_val_t(LARGE_PAGE));
}

kySIMDProcessor* Processor() {
  if (!kySIMD::activeProcessor) kySIMD::Init();
  return kySIMD::activeProcessor;
}

int ToBin(float v) {
  if (!(v > -MAX_BIN_COORD)) return v != v ? 0 : -static_cast<int>(MAX_BIN_COORD);
  if (v > MAX_BIN_COORD) return static_cast<int>(MAX_BIN_COORD);
  return static_cast<int>(v);
}

int ClampBin(int b, int n) { return b < 0 ? 0 : (b >= n ? n - 1 : b); }

// ClampBin(ToBin(floor(v)), n) without the floor: below 0 (and NaN) is bin 0, and at or above 0
// the floor is the truncation.
int FloorBin(float v, int n) {
  if (!(v >= 0.0f)) return 0;
  return v < static_cast<float>(n) ? static_cast<int>(v) : n - 1;
}

// ---------------------------------------------------------------------------------------------
// Testing the triangles of a block. Every path computes each lane with the operations of the
// one-triangle test in the same order (no fused multiply-adds), so they reject the same triangles
// and hand on the same plane distances.

// The segment as the lane tests read it.
struct Segment {
  kyVec3 start, dir;
};

// Bit i set when lane i faces the segment, its plane lies from the start to below limit times the
// facing, and the segment's line passes inside its three edges; sd and negDn get every lane's
// start distance and facing (n . start + d, -(n . dir)).
int LaneMaskScalar(const triHashBlock_t& b, const Segment& g, float limit, float sd[], float negDn[]) {
  int mask = 0;
  for (int i = 0; i < 4; i++) {
    const kyVec3 n(b.nx[i], b.ny[i], b.nz[i]);
    const float dn = n * g.dir;
    negDn[i] = -dn;
    if (!(-dn > MIN_FACING)) continue;
    const float s = n * g.start + b.d[i];
    sd[i] = s;
    if (s < 0.0f || s >= limit * -dn) continue;
    const kyVec3 a0 = kyVec3(b.corner[0][i], b.corner[1][i], b.corner[2][i]) - g.start;
    const kyVec3 a1 = kyVec3(b.corner[3][i], b.corner[4][i], b.corner[5][i]) - g.start;
    const kyVec3 a2 = kyVec3(b.corner[6][i], b.corner[7][i], b.corner[8][i]) - g.start;
    if (a0.Cross(a1) * g.dir < EDGE_EPSILON || a1.Cross(a2) * g.dir < EDGE_EPSILON || a2.Cross(a0) * g.dir < EDGE_EPSILON) {
      continue;
    }
    mask |= 1 << i;
  }
  return mask;
}

#if defined(__SSE2__)
int LaneMaskSSE2(const triHashBlock_t& b, const Segment& g, float limit, float sd[4], float negDn[4]) {
  const __m128 dx = _mm_set1_ps(g.dir.x), dy = _mm_set1_ps(g.dir.y), dz = _mm_set1_ps(g.dir.z);
  const __m128 sx = _mm_set1_ps(g.start.x), sy = _mm_set1_ps(g.start.y), sz = _mm_set1_ps(g.start.z);
  const __m128 nx = _mm_load_ps(b.nx), ny = _mm_load_ps(b.ny), nz = _mm_load_ps(b.nz);
  const __m128 dn = _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, dx), _mm_mul_ps(ny, dy)), _mm_mul_ps(nz, dz));
  const __m128 nd = _mm_sub_ps(_mm_setzero_ps(), dn);
  __m128 pass = _mm_cmpgt_ps(nd, _mm_set1_ps(MIN_FACING));
  if (_mm_movemask_ps(pass) == 0) return 0;
  const __m128 s =
      _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, sx), _mm_mul_ps(ny, sy)), _mm_mul_ps(nz, sz)), _mm_load_ps(b.d));
  pass = _mm_and_ps(pass, _mm_cmpnlt_ps(s, _mm_setzero_ps()));
  pass = _mm_and_ps(pass, _mm_cmpnge_ps(s, _mm_mul_ps(_mm_set1_ps(limit), nd)));
  if (_mm_movemask_ps(pass) == 0) return 0;
  _mm_storeu_ps(sd, s);
  _mm_storeu_ps(negDn, nd);
  const __m128 a0x = _mm_sub_ps(_mm_load_ps(b.corner[0]), sx), a0y = _mm_sub_ps(_mm_load_ps(b.corner[1]), sy),
               a0z = _mm_sub_ps(_mm_load_ps(b.corner[2]), sz);
  const __m128 a1x = _mm_sub_ps(_mm_load_ps(b.corner[3]), sx), a1y = _mm_sub_ps(_mm_load_ps(b.corner[4]), sy),
               a1z = _mm_sub_ps(_mm_load_ps(b.corner[5]), sz);
  const __m128 a2x = _mm_sub_ps(_mm_load_ps(b.corner[6]), sx), a2y = _mm_sub_ps(_mm_load_ps(b.corner[7]), sy),
               a2z = _mm_sub_ps(_mm_load_ps(b.corner[8]), sz);
  const __m128 eps = _mm_set1_ps(EDGE_EPSILON);
  // (a x b) . dir, term by term as kyVec3::Cross and the dot product compute it.
  auto edge = [&](__m128 ax, __m128 ay, __m128 az, __m128 bx, __m128 by, __m128 bz) {
    const __m128 cx = _mm_sub_ps(_mm_mul_ps(ay, bz), _mm_mul_ps(az, by));
    const __m128 cy = _mm_sub_ps(_mm_mul_ps(az, bx), _mm_mul_ps(ax, bz));
    const __m128 cz = _mm_sub_ps(_mm_mul_ps(ax, by), _mm_mul_ps(ay, bx));
    const __m128 e = _mm_add_ps(_mm_add_ps(_mm_mul_ps(cx, dx), _mm_mul_ps(cy, dy)), _mm_mul_ps(cz, dz));
    return _mm_cmpnlt_ps(e, eps);
  };
  pass = _mm_and_ps(pass, edge(a0x, a0y, a0z, a1x, a1y, a1z));
  pass = _mm_and_ps(pass, edge(a1x, a1y, a1z, a2x, a2y, a2z));
  pass = _mm_and_ps(pass, edge(a2x, a2y, a2z, a0x, a0y, a0z));
  return _mm_movemask_ps(pass);
}
#endif

#if defined(TRIHASH_AVX2)
// Two consecutive blocks of one bin at once: lanes 0..3 are the first block's, 4..7 the second's.
// Only AVX2 is enabled here, not FMA, so no product is fused into a sum.
#define TRIHASH_AVX2_FN __attribute__((target("avx2"), always_inline)) inline
TRIHASH_AVX2_FN __m256 Load2x4(const float* first, const float* second) {
  return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_load_ps(first)), _mm_load_ps(second), 1);
}
// (a x b) . dir not below eps, term by term as kyVec3::Cross and the dot product compute it.
TRIHASH_AVX2_FN __m256 EdgePass8(__m256 ax, __m256 ay, __m256 az, __m256 bx, __m256 by, __m256 bz, __m256 dx, __m256 dy,
                                 __m256 dz, __m256 eps) {
  const __m256 cx = _mm256_sub_ps(_mm256_mul_ps(ay, bz), _mm256_mul_ps(az, by));
  const __m256 cy = _mm256_sub_ps(_mm256_mul_ps(az, bx), _mm256_mul_ps(ax, bz));
  const __m256 cz = _mm256_sub_ps(_mm256_mul_ps(ax, by), _mm256_mul_ps(ay, bx));
  const __m256 e = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(cx, dx), _mm256_mul_ps(cy, dy)), _mm256_mul_ps(cz, dz));
  return _mm256_cmp_ps(e, eps, _CMP_NLT_UQ);
}

TRIHASH_AVX2_FN int LaneMaskAVX2(const triHashBlock_t* b, const Segment& g, float limit, float sd[8],
                                                 float negDn[8]) {
  const __m256 dx = _mm256_set1_ps(g.dir.x), dy = _mm256_set1_ps(g.dir.y), dz = _mm256_set1_ps(g.dir.z);
  const __m256 sx = _mm256_set1_ps(g.start.x), sy = _mm256_set1_ps(g.start.y), sz = _mm256_set1_ps(g.start.z);
  const __m256 nx = Load2x4(b[0].nx, b[1].nx), ny = Load2x4(b[0].ny, b[1].ny), nz = Load2x4(b[0].nz, b[1].nz);
  const __m256 dn = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(nx, dx), _mm256_mul_ps(ny, dy)), _mm256_mul_ps(nz, dz));
  const __m256 nd = _mm256_sub_ps(_mm256_setzero_ps(), dn);
  __m256 pass = _mm256_cmp_ps(nd, _mm256_set1_ps(MIN_FACING), _CMP_GT_OQ);
  if (_mm256_movemask_ps(pass) == 0) return 0;
  const __m256 s = _mm256_add_ps(
      _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(nx, sx), _mm256_mul_ps(ny, sy)), _mm256_mul_ps(nz, sz)), Load2x4(b[0].d, b[1].d));
  // Not less than / not greater or equal: a NaN distance passes, as in the one-triangle test.
  pass = _mm256_and_ps(pass, _mm256_cmp_ps(s, _mm256_setzero_ps(), _CMP_NLT_UQ));
  pass = _mm256_and_ps(pass, _mm256_cmp_ps(s, _mm256_mul_ps(_mm256_set1_ps(limit), nd), _CMP_NGE_UQ));
  if (_mm256_movemask_ps(pass) == 0) return 0;
  _mm256_storeu_ps(sd, s);
  _mm256_storeu_ps(negDn, nd);
  const __m256 a0x = _mm256_sub_ps(Load2x4(b[0].corner[0], b[1].corner[0]), sx);
  const __m256 a0y = _mm256_sub_ps(Load2x4(b[0].corner[1], b[1].corner[1]), sy);
  const __m256 a0z = _mm256_sub_ps(Load2x4(b[0].corner[2], b[1].corner[2]), sz);
  const __m256 a1x = _mm256_sub_ps(Load2x4(b[0].corner[3], b[1].corner[3]), sx);
  const __m256 a1y = _mm256_sub_ps(Load2x4(b[0].corner[4], b[1].corner[4]), sy);
  const __m256 a1z = _mm256_sub_ps(Load2x4(b[0].corner[5], b[1].corner[5]), sz);
  const __m256 a2x = _mm256_sub_ps(Load2x4(b[0].corner[6], b[1].corner[6]), sx);
  const __m256 a2y = _mm256_sub_ps(Load2x4(b[0].corner[7], b[1].corner[7]), sy);
  const __m256 a2z = _mm256_sub_ps(Load2x4(b[0].corner[8], b[1].corner[8]), sz);
  const __m256 eps = _mm256_set1_ps(EDGE_EPSILON);
  pass = _mm256_and_ps(pass, EdgePass8(a0x, a0y, a0z, a1x, a1y, a1z, dx, dy, dz, eps));
  pass = _mm256_and_ps(pass, EdgePass8(a1x, a1y, a1z, a2x, a2y, a2z, dx, dy, dz, eps));
  pass = _mm256_and_ps(pass, EdgePass8(a2x, a2y, a2z, a0x, a0y, a0z, dx, dy, dz, eps));
  return _mm256_movemask_ps(pass);
}
#endif

kyTriHash::testPath_t Supported(kyTriHash::testPath_t path) {
#if defined(TRIHASH_AVX2)
  __builtin_cpu_init();
  const bool avx2 = __builtin_cpu_supports("avx2");
#else
  const bool avx2 = false;
#endif
#if defined(__SSE2__)
  const bool sse2 = true;
#else
  const bool sse2 = false;
#endif
  if (path >= kyTriHash::TEST_AVX2 && avx2) return kyTriHash::TEST_AVX2;
  if (path >= kyTriHash::TEST_SSE2 && sse2) return kyTriHash::TEST_SSE2;
  return kyTriHash::TEST_SCALAR;
}

std::atomic<int> testPath{Supported(kyTriHash::TEST_BEST)};

}  // namespace

kyTriHash::kyTriHash(const kyDrawVert* verts_, int numVerts_, const uint16_t* indexes_, int numIndexes_,
                     int binsPerAxis, int maxLinkBlocks_)
    : kyTriHash(verts_, numVerts_, indexes_, nullptr, numIndexes_, binsPerAxis, maxLinkBlocks_) {}

kyTriHash::kyTriHash(const kyDrawVert* verts_, int numVerts_, const uint32_t* indexes_, int numIndexes_,
                     int binsPerAxis, int maxLinkBlocks_)
    : kyTriHash(verts_, numVerts_, nullptr, indexes_, numIndexes_, binsPerAxis, maxLinkBlocks_) {}

kyTriHash::kyTriHash(const kyDrawVert* verts_, int numVerts_, const uint16_t* indexes16_, const uint32_t* indexes32_,
                     int numIndexes_, int binsPerAxis, int maxLinkBlocks_)
    : verts(verts_),
      numVerts(numVerts_ < 0 ? 0 : numVerts_),
      indexes(indexes16_),
      indexes32(indexes32_),
      numIndexes(numIndexes_ < 0 ? 0 : numIndexes_),
      triPlanes(nullptr),
      numBins(1),
      numLinkBlocks(0),
      maxLinkBlocks(maxLinkBlocks_ < 1 ? 1 : (maxLinkBlocks_ > MAX_TRIHASH_LINK_BLOCKS ? MAX_TRIHASH_LINK_BLOCKS : maxLinkBlocks_)),
      numLinks(0),
      linkBlocks(),
      bins(nullptr),
      binStore(nullptr),
      columns(nullptr),
      binBlocks(nullptr),
      blocks(nullptr),
      numBlocks(0) {
  // The largest power of two not above the request.
  if (binsPerAxis > 1) {
    unsigned n = static_cast<unsigned>(binsPerAxis);
    unsigned p = 1;
    while (p <= n / 2) p <<= 1;
    numBins = static_cast<int>(p);
  }
  bounds.Clear();
  if (numVerts > 0) Processor()->MinMax(bounds[0], bounds[1], verts, numVerts);
  bounds[0] -= kyVec3(BOUNDS_MARGIN);
  bounds[1] += kyVec3(BOUNDS_MARGIN);

  const int numTris = numIndexes / 3;
  triPlanes = static_cast<kyPlane*>(Mem_AllocAligned((numTris > 0 ? numTris : 1) * static_cast<int>(sizeof(kyPlane)), 16));
  if (numTris > 0) {
    if (indexes32) {
      DeriveTriPlanes32(numTris);
    } else {
      Processor()->DeriveTriPlanes(triPlanes, verts, numVerts, indexes, numTris * 3);
    }
  }
  CreateTriHash();
}

void kyTriHash::DeriveTriPlanes32(int numTris) {
  constexpr int RUN = 4096;
  kyDrawVert* corners = static_cast<kyDrawVert*>(Mem_AllocAligned(RUN * 3 * static_cast<int>(sizeof(kyDrawVert)), 16));
  uint16_t* runIndexes = static_cast<uint16_t*>(Mem_AllocAligned(RUN * 3 * static_cast<int>(sizeof(uint16_t)), 16));
  for (int i = 0; i < RUN * 3; i++) runIndexes[i] = static_cast<uint16_t>(i);
  for (int first = 0; first < numTris; first += RUN) {
    const int count = numTris - first < RUN ? numTris - first : RUN;
    for (int i = 0; i < count * 3; i++) corners[i] = verts[indexes32[first * 3 + i]];
    Processor()->DeriveTriPlanes(triPlanes + first, corners, count * 3, runIndexes, count * 3);
  }
  Mem_FreeAligned(runIndexes);
  Mem_FreeAligned(corners);
}

kyTriHash::~kyTriHash() {
  FreeBins();
  Mem_FreeAligned(triPlanes);
}

void kyTriHash::FreeBins() {
  if (bins) {
    for (int i = 0; i < numBins; i++) delete[] bins[i];
    delete[] bins;
    bins = nullptr;
    FreeLarge(binStore);
    binStore = nullptr;
  }
  delete[] columns;
  columns = nullptr;
  delete[] binBlocks;
  binBlocks = nullptr;
  FreeLarge(blocks);
  blocks = nullptr;
  numBlocks = 0;
  for (int i = 0; i < numLinkBlocks; i++) {
    FreeLarge(linkBlocks[i]);
    linkBlocks[i] = nullptr;
  }
  numLinkBlocks = 0;
  numLinks = 0;
}

void kyTriHash::CreateTriHash() {
  // A second build replaces the first instead of leaking it.
  FreeBins();
  for (int i = 0; i < 3; i++) {
    binSize[i] = (bounds[1][i] - bounds[0][i]) / static_cast<float>(numBins);
    if (!(binSize[i] > 0.0f)) {
      kyLib::Warning("CreateTriHash: bad bounds: (%f %f %f) to (%f %f %f)", bounds[0][0], bounds[0][1], bounds[0][2],
                     bounds[1][0], bounds[1][1], bounds[1][2]);
      return;
    }
    invBinSize[i] = 1.0f / binSize[i];
  }

  // The rows of bins live in one block, x major, so that a trace can also reach a bin by its flat
  // number, one load instead of three.
  const size_t totalBins = static_cast<size_t>(numBins) * static_cast<size_t>(numBins) * static_cast<size_t>(numBins);
  binStore = static_cast<int*>(AllocLarge(totalBins * sizeof(int)));
  std::memset(binStore, 0, totalBins * sizeof(int));
  bins = new int**[numBins];
  for (int i = 0; i < numBins; i++) {
    bins[i] = new int*[numBins];
    for (int j = 0; j < numBins; j++) {
      bins[i][j] = binStore + (static_cast<size_t>(i) * static_cast<size_t>(numBins) + static_cast<size_t>(j)) * static_cast<size_t>(numBins);
    }
  }

  // The links are laid out bin by bin, each bin's run in its list order (the triangle made last
  // first), so that a trace reads a bin's links from consecutive memory instead of chasing them
  // across the blocks. The lists are the ones making the links triangle by triangle, each at the
  // head of its bin's list, would give; the bins first count their links.
  // Each column also notes the lowest and highest of its bins that get a link; the passes over all
  // bins then only look inside those ranges.
  const size_t n = static_cast<size_t>(numBins);
  struct zRange {
    int zMin, zMax;
  };
  std::vector<zRange> ranges(n * n, zRange{numBins, -1});
  const int numTris = numIndexes / 3;
  const int64_t maxLinks = static_cast<int64_t>(maxLinkBlocks) * TRIHASH_LINKS_PER_BLOCK;
  int64_t total = 0;
  int lastTri = numTris;  // triangles from here on are left out
  int64_t lastTriLinks = 0;  // links the first left-out triangle still gets, in bin order
  for (int t = 0; t < numTris && lastTri == numTris; t++) {
    const int64_t triStart = total;
    int lo[3], hi[3];
    TriangleBins(t, lo, hi);
    for (int x = lo[0]; x <= hi[0] && lastTri == numTris; x++) {
      for (int y = lo[1]; y <= hi[1] && lastTri == numTris; y++) {
        zRange& col = ranges[static_cast<size_t>(x) * n + static_cast<size_t>(y)];
        int* row = bins[x][y];
        for (int z = lo[2]; z <= hi[2]; z++) {
          if (total == maxLinks) {
            lastTri = t;
            lastTriLinks = total - triStart;
            break;
          }
          row[z]++;
          total++;
          if (z < col.zMin) col.zMin = z;
          if (z > col.zMax) col.zMax = z;
        }
      }
    }
  }
  if (lastTri < numTris) {
    kyLib::Warning("CreateTriHash: more than %d triangle-bin links; triangles from %d of %d are left out",
                   static_cast<int>(total), lastTri, numTris);
  }

  numLinks = static_cast<int>(total);
  numLinkBlocks = numLinks == 0 ? 1 : (numLinks + TRIHASH_LINKS_PER_BLOCK - 1) / TRIHASH_LINKS_PER_BLOCK;
  for (int i = 0; i < numLinkBlocks; i++) {
    linkBlocks[i] = static_cast<triHashLink_t*>(AllocLarge(TRIHASH_LINKS_PER_BLOCK * sizeof(triHashLink_t)));
  }

  // Each bin's run ends where the next one starts; the runs are filled from their ends, so the bin
  // count becomes the run's end first and its start once filled.
  int run = 0;
  for (size_t c = 0; c < n * n; c++) {
    int* row = binStore + c * n;
    const zRange& col = ranges[c];
    if (col.zMax < col.zMin) {
      std::fill_n(row, n, run);
      continue;
    }
    std::fill_n(row, col.zMin, run);
    for (int z = col.zMin; z <= col.zMax; z++) {
      run += row[z];
      row[z] = run;
    }
    std::fill_n(row + col.zMax + 1, numBins - 1 - col.zMax, run);
  }
  for (int t = 0; t <= lastTri && t < numTris; t++) {
    int lo[3], hi[3];
    TriangleBins(t, lo, hi);
    int64_t budget = t == lastTri ? lastTriLinks : INT64_MAX;
    for (int x = lo[0]; x <= hi[0] && budget > 0; x++) {
      for (int y = lo[1]; y <= hi[1] && budget > 0; y++) {
        for (int z = lo[2]; z <= hi[2] && budget > 0; z++, budget--) {
          const int l = --bins[x][y][z];
          Link(l).tri = t;
        }
      }
    }
  }
  // Each run is chained (next is the link after it, -1 at the run's end), and each column's
  // directory gets the blocks of its bins from the lowest to the highest holding a link: the walk
  // passes the empty space above and below a surface on the small column table alone.
  columns = new triHashColumn_t[n * n];
  std::vector<int32_t> directory;
  std::vector<int32_t> counts;
  int64_t blockCount = 0;
  for (size_t c = 0; c < n * n; c++) {
    int* row = binStore + c * n;
    zRange& range = ranges[c];
    if (range.zMax < range.zMin) {
      std::fill_n(row, n, -1);
      range.zMin = 0;
      range.zMax = -1;
    } else {
      std::fill_n(row, range.zMin, -1);
      std::fill_n(row + range.zMax + 1, numBins - 1 - range.zMax, -1);
    }
    counts.clear();
    for (int z = range.zMin; z <= range.zMax; z++) {
      const int first = row[z];
      // The next run (or the end of all links) starts where this one ends; the bins past this
      // column's range are empty, so after its last bin that is the next column's first run (not
      // yet visited here).
      const int end = z < range.zMax ? row[z + 1] : (c + 1 < n * n ? binStore[(c + 1) * n] : numLinks);
      counts.push_back((end - first + 3) / 4);
      if (first == end) {
        row[z] = -1;
        continue;
      }
      for (int l = first; l < end - 1; l++) Link(l).next = l + 1;
      Link(end - 1).next = -1;
    }
    triHashColumn_t& col = columns[c];
    std::memset(&col, 0, sizeof(col));
    col.zMin = static_cast<uint16_t>(range.zMin);
    col.numZ = static_cast<uint16_t>(range.zMax - range.zMin + 1);
    int64_t columnBlocks = 0;
    for (int32_t k : counts) columnBlocks += k;
    if (counts.size() <= sizeof(col.ends) && columnBlocks <= 255) {
      col.firstBlock = static_cast<int32_t>(blockCount);
      int64_t end = 0;
      for (size_t j = 0; j < counts.size(); j++) {
        end += counts[j];
        col.ends[j] = static_cast<uint8_t>(end);
      }
      blockCount += columnBlocks;
    } else {
      col.firstBlock = -1 - static_cast<int32_t>(directory.size());
      for (int32_t k : counts) {
        directory.push_back(static_cast<int32_t>(blockCount));
        blockCount += k;
      }
      directory.push_back(static_cast<int32_t>(blockCount));
    }
  }
  binBlocks = new int32_t[directory.size() + 1];
  if (!directory.empty()) std::memcpy(binBlocks, directory.data(), directory.size() * sizeof(int32_t));
  numBlocks = blockCount;
  BuildBlocks();
}

void kyTriHash::BuildBlocks() {
  blocks = static_cast<triHashBlock_t*>(AllocLarge(static_cast<size_t>(numBlocks) * sizeof(triHashBlock_t)));
  // The blocks follow the links: both are laid out bin by bin in the same order, each bin's run
  // ending at the link whose next is -1, where the bin's last block is padded.
  triHashBlock_t* block = blocks;
  int lane = 0;
  for (int l = 0; l < numLinks; l++) {
#if defined(__SSE2__)
    // A whole block from the next four links of a run, their planes transposed four at a time.
    if (lane == 0 && l + 3 < numLinks && Link(l).next >= 0 && Link(l + 1).next >= 0 && Link(l + 2).next >= 0) {
      int t[4];
      for (int k = 0; k < 4; k++) t[k] = Link(l + k).tri;
      __m128 p0 = _mm_load_ps(triPlanes[t[0]].ToFloatPtr()), p1 = _mm_load_ps(triPlanes[t[1]].ToFloatPtr());
      __m128 p2 = _mm_load_ps(triPlanes[t[2]].ToFloatPtr()), p3 = _mm_load_ps(triPlanes[t[3]].ToFloatPtr());
      _MM_TRANSPOSE4_PS(p0, p1, p2, p3);
      _mm_store_ps(block->nx, p0);
      _mm_store_ps(block->ny, p1);
      _mm_store_ps(block->nz, p2);
      _mm_store_ps(block->d, p3);
      for (int k = 0; k < 3; k++) {
        for (int i = 0; i < 4; i++) {
          const int v = Index(3 * t[i] + k);
          const kyVec3& p = verts[v].position;
          block->corner[3 * k + 0][i] = p.x;
          block->corner[3 * k + 1][i] = p.y;
          block->corner[3 * k + 2][i] = p.z;
          block->vert[k][i] = v;
        }
      }
      l += 3;
      block++;
      continue;
    }
#endif
    const triHashLink_t& link = Link(l);
    const int t = link.tri;
    const kyPlane& plane = triPlanes[t];
    block->nx[lane] = plane[0];
    block->ny[lane] = plane[1];
    block->nz[lane] = plane[2];
    block->d[lane] = plane[3];
    for (int k = 0; k < 3; k++) {
      const int v = Index(3 * t + k);
      const kyVec3& p = verts[v].position;
      block->corner[3 * k + 0][lane] = p.x;
      block->corner[3 * k + 1][lane] = p.y;
      block->corner[3 * k + 2][lane] = p.z;
      block->vert[k][lane] = v;
    }
    lane++;
    if (link.next < 0) {
      // Lanes past the bin's last triangle: a zero plane faces nothing.
      for (; lane < 4; lane++) {
        block->nx[lane] = block->ny[lane] = block->nz[lane] = block->d[lane] = 0.0f;
        for (int k = 0; k < 9; k++) block->corner[k][lane] = 0.0f;
        for (int k = 0; k < 3; k++) block->vert[k][lane] = 0;
      }
    }
    if (lane == 4) {
      lane = 0;
      block++;
    }
  }
}

void kyTriHash::TriangleBins(int t, int lo[3], int hi[3]) const {
  const kyVec3& p0 = verts[Index(3 * t + 0)].position;
  const kyVec3& p1 = verts[Index(3 * t + 1)].position;
  const kyVec3& p2 = verts[Index(3 * t + 2)].position;
  for (int a = 0; a < 3; a++) {
    const float mn = std::min(std::min(p0[a], p1[a]), p2[a]), mx = std::max(std::max(p0[a], p1[a]), p2[a]);
    lo[a] = ClampBin(ToBin(invBinSize[a] * (mn - bounds[0][a] - BIN_EPSILON)), numBins);
    hi[a] = ClampBin(ToBin(invBinSize[a] * (mx - bounds[0][a] + BIN_EPSILON)), numBins);
  }
}

int kyTriHash::GetBinCount(int x, int y, int z) const {
  if (!bins || ((x | y | z) & -numBins)) return -1;
  int count = 0;
  for (int l = bins[x][y][z]; l >= 0; l = Link(l).next) {
    count++;
  }
  return count;
}

kyTriHash::testPath_t kyTriHash::SetTestPath(testPath_t path) {
  const testPath_t used = Supported(path);
  testPath.store(used, std::memory_order_relaxed);
  return used;
}

float kyTriHash::TestTriangle(int tri, const kyVec3& start, const kyVec3& dir, float best, float limit,
                              kyDrawVert& result) const {
  const kyPlane& plane = triPlanes[tri];
  const float dn = plane.Normal() * dir;
  // Only the front: the segment must run against the plane's normal (NaN planes of degenerate
  // triangles fail here too).
  if (!(-dn > MIN_FACING)) return best;
  const float s = plane.Normal() * start + plane.d;
  // The plane must lie between the start and the limit; a plane behind the start would give a
  // negative distance.
  if (s < 0.0f || s >= limit * -dn) return best;

  const kyDrawVert& v0 = verts[Index(3 * tri + 0)];
  const kyDrawVert& v1 = verts[Index(3 * tri + 1)];
  const kyDrawVert& v2 = verts[Index(3 * tri + 2)];
  const kyVec3 a0 = v0.position - start, a1 = v1.position - start, a2 = v2.position - start;
  if (a0.Cross(a1) * dir < EDGE_EPSILON || a1.Cross(a2) * dir < EDGE_EPSILON || a2.Cross(a0) * dir < EDGE_EPSILON) {
    return best;
  }
  const float t = s / -dn;
  const kyVec3 p = start + dir * t;
  float w[3];
  TriangleAreaWeights(v0.position, v1.position, v2.position, p, w);
  if (w[0] + w[1] + w[2] > MAX_WEIGHT_SUM) return best;
  InterpolateDrawVert(v0, v1, v2, p, w, result);
  return t;
}

namespace {

// The nearest hit so far; the draw vertex is interpolated once, for the final one.
struct BestHit {
  float t;
  int vert[3];
  kyVec3 point;
  float w[3];
};

// Lanes of a block that passed the rejections, in lane order (the bin's list order) against the best
// hit so far: the plane must still lie nearer than it, and the hit point inside the triangle's
// weight tolerance. A hit at the same distance as the best does not replace it.
inline void TakeHits(const triHashBlock_t& b, int mask, const float sd[], const float negDn[], const Segment& g,
                     const kyDrawVert* verts, BestHit& best) {
  while (mask) {
    const int i = __builtin_ctz(static_cast<unsigned>(mask));
    mask &= mask - 1;
    const float s = sd[i], nd = negDn[i];
    if (s >= best.t * nd) continue;
    // Nearly every lane that gets here is the new best: its vertices are read while its weights
    // are worked out and the walk goes on.
    for (int k = 0; k < 3; k++) __builtin_prefetch(&verts[b.vert[k][i]]);
    const float t = s / nd;
    const kyVec3 p = g.start + g.dir * t;
    const kyVec3 c0(b.corner[0][i], b.corner[1][i], b.corner[2][i]);
    const kyVec3 c1(b.corner[3][i], b.corner[4][i], b.corner[5][i]);
    const kyVec3 c2(b.corner[6][i], b.corner[7][i], b.corner[8][i]);
    float w[3];
    TriangleAreaWeights(c0, c1, c2, p, w);
    if (w[0] + w[1] + w[2] > MAX_WEIGHT_SUM) continue;
    best.t = t;
    for (int k = 0; k < 3; k++) best.vert[k] = b.vert[k][i];
    best.point = p;
    best.w[0] = w[0];
    best.w[1] = w[1];
    best.w[2] = w[2];
  }
}

#if defined(TRIHASH_AVX2)
// A bin's blocks two at a time (the last one alone), in one function compiled for AVX2 so that the
// segment's lanes are set up once a bin.
__attribute__((target("avx2"))) void TestBinAVX2(const triHashBlock_t* blk, const triHashBlock_t* last, const Segment& segment,
                                                 const kyDrawVert* verts, BestHit& best) {
  const Segment g = segment;
  float sd[8], negDn[8];
  for (; blk + 1 < last; blk += 2) {
    const int mask = LaneMaskAVX2(blk, g, best.t, sd, negDn);
    if (mask & 15) TakeHits(blk[0], mask & 15, sd, negDn, g, verts, best);
    if (mask >> 4) TakeHits(blk[1], mask >> 4, sd + 4, negDn + 4, g, verts, best);
  }
  if (blk < last) {
    const int mask = LaneMaskSSE2(*blk, g, best.t, sd, negDn);
    if (mask) TakeHits(*blk, mask, sd, negDn, g, verts, best);
  }
}
#endif

}  // namespace

bool kyTriHash::TraceSegment(const kyVec3& start, const kyVec3& end, kyDrawVert& result) const {
  std::memset(&result, 0, sizeof(result));
  if (numLinkBlocks == 0) return false;

  kyVec3 dir = end - start;
  const float len = dir.Length();
  float length = 0.0f;
  if (len >= kyMath::FLT_EPS) {
    dir *= 1.0f / len;
    length = len;
  }
  kyVec3 invDir;
  for (int i = 0; i < 3; i++) {
    // -0 would read as a negative direction in the sign tests below.
    if (dir[i] == 0.0f) dir[i] = 0.0f;
    invDir[i] = dir[i] != 0.0f ? 1.0f / dir[i] : 1.0f;
  }
  // Only the part of the segment inside the bounds can meet a triangle: a segment that starts outside
  // begins its walk where it enters them, one that never enters them is done.
  float enter = 0.0f, leave = length;
  for (int i = 0; i < 3; i++) {
    if (dir[i] == 0.0f) {
      if (start[i] < bounds[0][i] || start[i] > bounds[1][i]) return false;
      continue;
    }
    float t1 = (bounds[0][i] - start[i]) * invDir[i];
    float t2 = (bounds[1][i] - start[i]) * invDir[i];
    if (t1 > t2) std::swap(t1, t2);
    if (t1 > enter) enter = t1;
    if (t2 < leave) leave = t2;
  }
  if (!(enter <= leave)) return false;
  // One step for each bin boundary between the entry's bin and the exit's: the segment's length in
  // bins, truncated, would miss the bin across a boundary that a short segment crosses.
  int bin[3];
  int maxSteps = 0;
  for (int i = 0; i < 3; i++) {
    const float first = start[i] + dir[i] * enter, last = start[i] + dir[i] * leave;
    bin[i] = FloorBin((first - bounds[0][i]) * invBinSize[i], numBins);
    const int lastBin = FloorBin((last - bounds[0][i]) * invBinSize[i], numBins);
    maxSteps += lastBin > bin[i] ? lastBin - bin[i] : bin[i] - lastBin;
  }
  const int sx = kyMath::FloatSignBit(dir.x), sy = kyMath::FloatSignBit(dir.y), sz = kyMath::FloatSignBit(dir.z);

  // The walk's bins do not depend on what it finds, so they are worked out a batch ahead and their
  // blocks asked for together: the memory waits overlap instead of queueing bin by bin.
  // The boundary ahead on an axis, relative to the start.
  auto Boundary = [&](int i) {
    const int edge = dir[i] >= 0.0f ? bin[i] + 1 : bin[i];
    return static_cast<float>(edge) * binSize[i] + bounds[0][i] - start[i];
  };
  float b[3] = {Boundary(0), Boundary(1), Boundary(2)};
  int binStep[3];
  for (int i = 0; i < 3; i++) binStep[i] = dir[i] < 0.0f ? -1 : 1;
  constexpr int BATCH = 16;
  constexpr int OUTSIDE = -1;
  int firstBlock[BATCH];  // OUTSIDE for a bin outside the grid
  int endBlock[BATCH];
  float entries[BATCH];
  const Segment g{start, dir};
  const int path = testPath.load(std::memory_order_relaxed);
  BestHit best{length, {0, 0, 0}, kyVec3(0.0f, 0.0f, 0.0f), {0.0f, 0.0f, 0.0f}};
  auto Finish = [&]() {
    if (!(best.t < length)) return false;
    InterpolateDrawVert(verts[best.vert[0]], verts[best.vert[1]], verts[best.vert[2]], best.point, best.w, result);
    return true;
  };
  float entry = enter;
  bool visited = false;
  for (int s = 0; s <= maxSteps;) {
    const int n = maxSteps + 1 - s < BATCH ? maxSteps + 1 - s : BATCH;
    for (int k = 0; k < n; k++) {
      if ((bin[0] | bin[1] | bin[2]) & -numBins) {
        firstBlock[k] = OUTSIDE;
      } else {
        const triHashColumn_t& col = columns[bin[0] * numBins + bin[1]];
        const unsigned j = static_cast<unsigned>(bin[2] - col.zMin);
        if (j < col.numZ) {
          ColumnBins(col, j, firstBlock[k], endBlock[k]);
        } else {
          firstBlock[k] = endBlock[k] = 0;
        }
      }
      entries[k] = entry;
      // Which boundary ahead the segment reaches first, without dividing.
      const int q1 = kyMath::FloatSignBit(b[1] * dir.x - b[0] * dir.y);
      const int q2 = kyMath::FloatSignBit(b[2] * dir.x - b[0] * dir.z);
      const int q3 = kyMath::FloatSignBit(b[2] * dir.y - b[1] * dir.z);
      const bool zBeforeY = (sy ^ sz ^ q3) != 0;
      const bool yFirst = (sx ^ sy ^ q1) != 0 && !zBeforeY;
      const bool zFirst = zBeforeY && (sx ^ sz ^ q2) != 0;
      const int axis = zFirst ? 2 : (yFirst ? 1 : 0);
      bin[axis] += binStep[axis];
      entry = b[axis] * invDir[axis];
      b[axis] = Boundary(axis);  // only the stepped axis has a new boundary ahead
    }
    // A bin's blocks are consecutive; asking for all of the batch's first overlaps the loads.
    for (int k = 0; k < n; k++) {
      if (firstBlock[k] == OUTSIDE) continue;
      const char* p = reinterpret_cast<const char*>(blocks + firstBlock[k]);
      const char* e = reinterpret_cast<const char*>(blocks + endBlock[k]);
      for (; p < e; p += 64) __builtin_prefetch(p);
    }
    for (int k = 0; k < n; k++) {
      if (firstBlock[k] == OUTSIDE) {
        // Outside the grid (the walk starts at the bounds, so only rounding at their faces gets
        // here): before the first bin inside, step on; after it, the walk is done.
        if (visited) return Finish();
        continue;
      }
      if (best.t < length && best.t < entries[k]) return Finish();
      visited = true;
      const triHashBlock_t* blk = blocks + firstBlock[k];
      const triHashBlock_t* last = blocks + endBlock[k];
      float sd[8], negDn[8];
#if defined(TRIHASH_AVX2)
      if (path == TEST_AVX2) {
        if (blk < last) TestBinAVX2(blk, last, g, verts, best);
        continue;
      }
#endif
      for (; blk < last; blk++) {
#if defined(__SSE2__)
        const int mask = path == TEST_SCALAR ? LaneMaskScalar(*blk, g, best.t, sd, negDn) : LaneMaskSSE2(*blk, g, best.t, sd, negDn);
#else
        const int mask = LaneMaskScalar(*blk, g, best.t, sd, negDn);
#endif
        if (mask) TakeHits(*blk, mask, sd, negDn, g, verts, best);
      }
    }
    s += n;
  }
  return Finish();
}
