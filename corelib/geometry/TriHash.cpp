// Triangle bin hash: building the bins and walking a segment through them.
#include "corelib/geometry/TriHash.h"

#include <cstring>
#include <utility>

#include "corelib/Lib.h"
#include "corelib/geometry/Surface_Traceable.h"
#include "corelib/math/Math.h"
#include "corelib/memory/Heap.h"
#include "corelib/simd/SIMD.h"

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
      numBins(1),
      numLinkBlocks(0),
      maxLinkBlocks(maxLinkBlocks_ < 1 ? 1 : (maxLinkBlocks_ > MAX_TRIHASH_LINK_BLOCKS ? MAX_TRIHASH_LINK_BLOCKS : maxLinkBlocks_)),
      numLinks(0),
      linkBlocks(),
      bins(nullptr) {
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
  CreateTriHash();
}

kyTriHash::~kyTriHash() {
  FreeBins();
  Mem_FreeAligned(triPlanes);
}

void kyTriHash::FreeBins() {
  if (bins) {
    for (int i = 0; i < numBins; i++) {
      for (int j = 0; j < numBins; j++) {
        delete[] bins[i][j];
      }
      delete[] bins[i];
    }
    delete[] bins;
    bins = nullptr;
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

  bins = new int**[numBins];
  for (int i = 0; i < numBins; i++) {
    bins[i] = new int*[numBins];
    for (int j = 0; j < numBins; j++) {
      bins[i][j] = new int[numBins];
      std::memset(bins[i][j], 0xFF, sizeof(int) * static_cast<size_t>(numBins));
    }
  }
  linkBlocks[0] = new triHashLink_t[TRIHASH_LINKS_PER_BLOCK];
  numLinkBlocks = 1;

  const int numTris = numIndexes / 3;
  for (int t = 0; t < numTris; t++) {
    kyBounds tb;
    tb.Clear();
    for (int k = 0; k < 3; k++) tb.AddPoint(verts[indexes[3 * t + k]].position);
    int lo[3], hi[3];
    for (int a = 0; a < 3; a++) {
      lo[a] = ClampBin(ToBin(invBinSize[a] * (tb[0][a] - bounds[0][a] - BIN_EPSILON)), numBins);
      hi[a] = ClampBin(ToBin(invBinSize[a] * (tb[1][a] - bounds[0][a] + BIN_EPSILON)), numBins);
    }
    for (int x = lo[0]; x <= hi[0]; x++) {
      for (int y = lo[1]; y <= hi[1]; y++) {
        for (int z = lo[2]; z <= hi[2]; z++) {
          if (numLinks == numLinkBlocks * TRIHASH_LINKS_PER_BLOCK) {
            if (numLinkBlocks == maxLinkBlocks) {
              kyLib::Warning("CreateTriHash: more than %d triangle-bin links; triangles from %d of %d are left out",
                             numLinks, t, numTris);
              return;
            }
            linkBlocks[numLinkBlocks++] = new triHashLink_t[TRIHASH_LINKS_PER_BLOCK];
          }
          triHashLink_t& link = linkBlocks[numLinks / TRIHASH_LINKS_PER_BLOCK][numLinks % TRIHASH_LINKS_PER_BLOCK];
          link.tri = t;
          link.next = bins[x][y][z];
          bins[x][y][z] = numLinks++;
        }
      }
    }
  }
}

int kyTriHash::GetBinCount(int x, int y, int z) const {
  if (!bins || ((x | y | z) & -numBins)) return -1;
  int count = 0;
  for (int l = bins[x][y][z]; l >= 0; l = linkBlocks[l / TRIHASH_LINKS_PER_BLOCK][l % TRIHASH_LINKS_PER_BLOCK].next) {
    count++;
  }
  return count;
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

  const kyDrawVert& v0 = verts[indexes[3 * tri + 0]];
  const kyDrawVert& v1 = verts[indexes[3 * tri + 1]];
  const kyDrawVert& v2 = verts[indexes[3 * tri + 2]];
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

  float best = length;
  float entry = enter;
  bool visited = false;
  for (int s = 0; s <= maxSteps; s++) {
    if ((bin[0] | bin[1] | bin[2]) & -numBins) {
      // Outside the grid (the walk starts at the bounds, so only rounding at their faces gets here):
      // before the first bin inside, step on; after it, the walk is done.
      if (visited) break;
    } else {
      if (best < length && best < entry) break;
      for (int l = bins[bin[0]][bin[1]][bin[2]]; l >= 0;) {
        const triHashLink_t& link = linkBlocks[l / TRIHASH_LINKS_PER_BLOCK][l % TRIHASH_LINKS_PER_BLOCK];
        best = TestTriangle(link.tri, start, dir, best, best, result);
        l = link.next;
      }
      visited = true;
    }

    // The boundary ahead on each axis, and which one the segment reaches first, without dividing.
    float b[3];
    for (int i = 0; i < 3; i++) {
      const int edge = dir[i] >= 0.0f ? bin[i] + 1 : bin[i];
      b[i] = static_cast<float>(edge) * binSize[i] + bounds[0][i] - start[i];
    }
    const int q1 = kyMath::FloatSignBit(b[1] * dir.x - b[0] * dir.y);
    const int q2 = kyMath::FloatSignBit(b[2] * dir.x - b[0] * dir.z);
    const int q3 = kyMath::FloatSignBit(b[2] * dir.y - b[1] * dir.z);
    const bool zBeforeY = (sy ^ sz ^ q3) != 0;
    const bool yFirst = (sx ^ sy ^ q1) != 0 && !zBeforeY;
    const bool zFirst = zBeforeY && (sx ^ sz ^ q2) != 0;
    const int axis = zFirst ? 2 : (yFirst ? 1 : 0);
    bin[axis] += dir[axis] < 0.0f ? -1 : 1;
    entry = b[axis] * invDir[axis];
  }
  return best < length;
}
