// Triangle bin hash: building the bins and walking a segment through them.
#include "corelib/geometry/TriHash.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "corelib/Lib.h"
#include "corelib/geometry/Surface_Traceable.h"
#include "corelib/math/Math.h"
#include "corelib/memory/Heap.h"
#include "corelib/simd/SIMD.h"

#if defined(__SSE2__)
#include <emmintrin.h>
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

}  // namespace

kyTriHash::kyTriHash(const kyDrawVert* verts_, int numVerts_, const uint16_t* indexes_, int numIndexes_,
                     int binsPerAxis, int maxLinkBlocks_)
    : verts(verts_),
      numVerts(numVerts_ < 0 ? 0 : numVerts_),
      indexes(indexes_),
      numIndexes(numIndexes_ < 0 ? 0 : numIndexes_),
      triPlanes(nullptr),
      triTests(nullptr),
      numBins(1),
      numLinkBlocks(0),
      maxLinkBlocks(maxLinkBlocks_ < 1 ? 1 : (maxLinkBlocks_ > MAX_TRIHASH_LINK_BLOCKS ? MAX_TRIHASH_LINK_BLOCKS : maxLinkBlocks_)),
      numLinks(0),
      linkBlocks(),
      bins(nullptr),
      binStore(nullptr) {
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
  if (numTris > 0) Processor()->DeriveTriPlanes(triPlanes, verts, numVerts, indexes, numTris * 3);
  // What a trace tests of a triangle, in one cache line: the walk then touches one line a triangle
  // instead of the plane, the indexes and three vertices spread over the mesh.
  triTests = static_cast<triHashTest_t*>(Mem_AllocAligned((numTris > 0 ? numTris : 1) * static_cast<int>(sizeof(triHashTest_t)), 64));
  for (int t = 0; t < numTris; t++) {
    triHashTest_t& r = triTests[t];
    std::memset(&r, 0, sizeof(r));
    r.plane = triPlanes[t];
    for (int k = 0; k < 3; k++) r.corners[k] = verts[indexes[3 * t + k]].position;
  }
  CreateTriHash();
}

kyTriHash::~kyTriHash() {
  FreeBins();
  Mem_FreeAligned(triPlanes);
  Mem_FreeAligned(triTests);
}

void kyTriHash::FreeBins() {
  if (bins) {
    for (int i = 0; i < numBins; i++) delete[] bins[i];
    delete[] bins;
    bins = nullptr;
    delete[] binStore;
    binStore = nullptr;
  }
  for (int i = 0; i < numLinkBlocks; i++) {
    delete[] linkBlocks[i];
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
  binStore = new int[totalBins]();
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
        for (int z = lo[2]; z <= hi[2]; z++) {
          if (total == maxLinks) {
            lastTri = t;
            lastTriLinks = total - triStart;
            break;
          }
          bins[x][y][z]++;
          total++;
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
  for (int i = 0; i < numLinkBlocks; i++) linkBlocks[i] = new triHashLink_t[TRIHASH_LINKS_PER_BLOCK];

  // Each bin's run ends where the next one starts; the runs are filled from their ends, so the bin
  // count becomes the run's end first and its start once filled.
  int run = 0;
  for (int x = 0; x < numBins; x++) {
    for (int y = 0; y < numBins; y++) {
      int* row = bins[x][y];
      for (int z = 0; z < numBins; z++) {
        run += row[z];
        row[z] = run;
      }
    }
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
  for (int x = 0; x < numBins; x++) {
    for (int y = 0; y < numBins; y++) {
      int* row = bins[x][y];
      for (int z = 0; z < numBins; z++) {
        const int first = row[z];
        // The next run (or the end of all links) starts where this one ends.
        int end = numLinks;
        if (z + 1 < numBins) {
          end = row[z + 1];
        } else if (y + 1 < numBins) {
          end = bins[x][y + 1][0];
        } else if (x + 1 < numBins) {
          end = bins[x + 1][0][0];
        }
        if (first == end) {
          row[z] = -1;
          continue;
        }
        for (int l = first; l < end - 1; l++) Link(l).next = l + 1;
        Link(end - 1).next = -1;
      }
    }
  }
}

void kyTriHash::TriangleBins(int t, int lo[3], int hi[3]) const {
  const kyVec3& p0 = verts[indexes[3 * t + 0]].position;
  const kyVec3& p1 = verts[indexes[3 * t + 1]].position;
  const kyVec3& p2 = verts[indexes[3 * t + 2]].position;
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

// The rejections every triangle of a walked bin goes through, kept inline in the walk; the few that
// pass finish in HitTriangle.
inline float kyTriHash::TestTriangleInline(int tri, const kyVec3& start, const kyVec3& dir, float best, float limit,
                                           kyDrawVert& result) const {
  const triHashTest_t& rec = triTests[tri];
  const kyPlane& plane = rec.plane;
  const float dn = plane.Normal() * dir;
  // Only the front: the segment must run against the plane's normal (NaN planes of degenerate
  // triangles fail here too).
  if (!(-dn > MIN_FACING)) return best;
  const float s = plane.Normal() * start + plane.d;
  // The plane must lie between the start and the limit; a plane behind the start would give a
  // negative distance.
  if (s < 0.0f || s >= limit * -dn) return best;

  const kyVec3& p0 = rec.corners[0];
  const kyVec3& p1 = rec.corners[1];
  const kyVec3& p2 = rec.corners[2];
  const kyVec3 a0 = p0 - start, a1 = p1 - start, a2 = p2 - start;
  if (a0.Cross(a1) * dir < EDGE_EPSILON || a1.Cross(a2) * dir < EDGE_EPSILON || a2.Cross(a0) * dir < EDGE_EPSILON) {
    return best;
  }
  return HitTriangle(tri, start, dir, s / -dn, best, result);
}

#if defined(__SSE2__)
// The rejections of TestTriangleInline for four triangles at once, each lane computed with the same
// operations in the same order as the one-triangle test (so it rejects exactly what that test would
// with this limit). Bit i is set when triangle i may be a hit; the one-triangle test then decides.
int kyTriHash::PassMask4(const int tris[4], const kyVec3& start, const kyVec3& dir, float limit) const {
  const float* r0 = reinterpret_cast<const float*>(&triTests[tris[0]]);
  const float* r1 = reinterpret_cast<const float*>(&triTests[tris[1]]);
  const float* r2 = reinterpret_cast<const float*>(&triTests[tris[2]]);
  const float* r3 = reinterpret_cast<const float*>(&triTests[tris[3]]);
  __m128 nx = _mm_load_ps(r0), ny = _mm_load_ps(r1), nz = _mm_load_ps(r2), nd = _mm_load_ps(r3);
  _MM_TRANSPOSE4_PS(nx, ny, nz, nd);
  const __m128 dx = _mm_set1_ps(dir.x), dy = _mm_set1_ps(dir.y), dz = _mm_set1_ps(dir.z);
  const __m128 sx = _mm_set1_ps(start.x), sy = _mm_set1_ps(start.y), sz = _mm_set1_ps(start.z);
  const __m128 dn = _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, dx), _mm_mul_ps(ny, dy)), _mm_mul_ps(nz, dz));
  const __m128 negDn = _mm_sub_ps(_mm_setzero_ps(), dn);
  __m128 pass = _mm_cmpgt_ps(negDn, _mm_set1_ps(MIN_FACING));
  const __m128 sd =
      _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, sx), _mm_mul_ps(ny, sy)), _mm_mul_ps(nz, sz)), nd);
  pass = _mm_and_ps(pass, _mm_cmpnlt_ps(sd, _mm_setzero_ps()));
  pass = _mm_and_ps(pass, _mm_cmpnge_ps(sd, _mm_mul_ps(_mm_set1_ps(limit), negDn)));
  if (_mm_movemask_ps(pass) == 0) return 0;

  __m128 p0x = _mm_load_ps(r0 + 4), p0y = _mm_load_ps(r1 + 4), p0z = _mm_load_ps(r2 + 4), p1x = _mm_load_ps(r3 + 4);
  _MM_TRANSPOSE4_PS(p0x, p0y, p0z, p1x);
  __m128 p1y = _mm_load_ps(r0 + 8), p1z = _mm_load_ps(r1 + 8), p2x = _mm_load_ps(r2 + 8), p2y = _mm_load_ps(r3 + 8);
  _MM_TRANSPOSE4_PS(p1y, p1z, p2x, p2y);
  __m128 p2z = _mm_load_ps(r0 + 12), q1 = _mm_load_ps(r1 + 12), q2 = _mm_load_ps(r2 + 12), q3 = _mm_load_ps(r3 + 12);
  _MM_TRANSPOSE4_PS(p2z, q1, q2, q3);
  const __m128 a0x = _mm_sub_ps(p0x, sx), a0y = _mm_sub_ps(p0y, sy), a0z = _mm_sub_ps(p0z, sz);
  const __m128 a1x = _mm_sub_ps(p1x, sx), a1y = _mm_sub_ps(p1y, sy), a1z = _mm_sub_ps(p1z, sz);
  const __m128 a2x = _mm_sub_ps(p2x, sx), a2y = _mm_sub_ps(p2y, sy), a2z = _mm_sub_ps(p2z, sz);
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

float kyTriHash::HitTriangle(int tri, const kyVec3& start, const kyVec3& dir, float t, float best,
                             kyDrawVert& result) const {
  const kyDrawVert& v0 = verts[indexes[3 * tri + 0]];
  const kyDrawVert& v1 = verts[indexes[3 * tri + 1]];
  const kyDrawVert& v2 = verts[indexes[3 * tri + 2]];
  // The full vertices are only needed for a hit; their loads run while the weights are worked out
  // from the corners the test already holds.
  __builtin_prefetch(&v0);
  __builtin_prefetch(&v1);
  __builtin_prefetch(&v2);
  const triHashTest_t& rec = triTests[tri];
  const kyVec3 p = start + dir * t;
  float w[3];
  TriangleAreaWeights(rec.corners[0], rec.corners[1], rec.corners[2], p, w);
  if (w[0] + w[1] + w[2] > MAX_WEIGHT_SUM) return best;
  InterpolateDrawVert(v0, v1, v2, p, w, result);
  return t;
}

float kyTriHash::TestTriangle(int tri, const kyVec3& start, const kyVec3& dir, float best, float limit,
                              kyDrawVert& result) const {
  return TestTriangleInline(tri, start, dir, best, limit, result);
}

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
    bin[i] = ClampBin(ToBin(kyMath::Floor((first - bounds[0][i]) * invBinSize[i])), numBins);
    const int lastBin = ClampBin(ToBin(kyMath::Floor((last - bounds[0][i]) * invBinSize[i])), numBins);
    maxSteps += lastBin > bin[i] ? lastBin - bin[i] : bin[i] - lastBin;
  }
  const int sx = kyMath::FloatSignBit(dir.x), sy = kyMath::FloatSignBit(dir.y), sz = kyMath::FloatSignBit(dir.z);

  // The walk's bins do not depend on what it finds, so they are worked out a batch ahead and their
  // heads and link runs asked for together: the memory waits overlap instead of queueing bin by bin.
  // The boundary ahead on an axis, relative to the start.
  auto Boundary = [&](int i) {
    const int edge = dir[i] >= 0.0f ? bin[i] + 1 : bin[i];
    return static_cast<float>(edge) * binSize[i] + bounds[0][i] - start[i];
  };
  float b[3] = {Boundary(0), Boundary(1), Boundary(2)};
  int binStep[3], flatStep[3];
  for (int i = 0; i < 3; i++) binStep[i] = dir[i] < 0.0f ? -1 : 1;
  flatStep[0] = binStep[0] * numBins * numBins;
  flatStep[1] = binStep[1] * numBins;
  flatStep[2] = binStep[2];
  // The bin's flat number follows the steps; it is only used while the bin lies inside the grid.
  int binNumber = (bin[0] * numBins + bin[1]) * numBins + bin[2];
  constexpr int BATCH = 16;
  int flat[BATCH];
  int head[BATCH];
  float entries[BATCH];
  float best = length;
  float entry = enter;
  bool visited = false;
  for (int s = 0; s <= maxSteps;) {
    const int n = maxSteps + 1 - s < BATCH ? maxSteps + 1 - s : BATCH;
    for (int k = 0; k < n; k++) {
      flat[k] = ((bin[0] | bin[1] | bin[2]) & -numBins) ? -1 : binNumber;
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
      binNumber += flatStep[axis];
      entry = b[axis] * invDir[axis];
      b[axis] = Boundary(axis);  // only the stepped axis has a new boundary ahead
    }
    for (int k = 0; k < n; k++) head[k] = flat[k] >= 0 ? binStore[flat[k]] : -1;
    // The bins' links are consecutive; asking for all their triangles first overlaps the loads.
    // A bin's run is consecutive (each link's next is the one after it, the last one's -1), so the
    // walks below step by address instead of waiting on each link's next.
    for (int k = 0; k < n; k++) {
      if (head[k] < 0) continue;
      for (int l = head[k];; l++) {
        const triHashLink_t& link = Link(l);
        __builtin_prefetch(&triTests[link.tri]);
        if (link.next < 0) break;
      }
    }
    for (int k = 0; k < n; k++) {
      if (flat[k] < 0) {
        // Outside the grid (the walk starts at the bounds, so only rounding at their faces gets
        // here): before the first bin inside, step on; after it, the walk is done.
        if (visited) return best < length;
        continue;
      }
      if (best < length && best < entries[k]) return true;
      for (int l = head[k]; l >= 0;) {
        int tris[4];
        int m = 0;
        while (m < 4 && l >= 0) {
          const triHashLink_t& link = Link(l);
          tris[m++] = link.tri;
          l = link.next < 0 ? -1 : l + 1;
        }
#if defined(__SSE2__)
        // Four at a time through the shared rejections; the rare survivors are tested one by one,
        // in list order, against the best hit so far.
        for (int i = m; i < 4; i++) tris[i] = tris[0];
        int mask = PassMask4(tris, start, dir, best) & ((1 << m) - 1);
        while (mask) {
          const int i = __builtin_ctz(static_cast<unsigned>(mask));
          mask &= mask - 1;
          best = TestTriangleInline(tris[i], start, dir, best, best, result);
        }
#else
        for (int i = 0; i < m; i++) best = TestTriangleInline(tris[i], start, dir, best, best, result);
#endif
      }
      visited = true;
    }
    s += n;
  }
  return best < length;
}
