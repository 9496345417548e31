// Where a segment first enters a static triangle mesh: triangles binned into a power-of-two grid of
// bins over the mesh bounds, traced by walking the bins the segment crosses.
#pragma once

#include <cstdint>

#include "corelib/geometry/Bounds.h"
#include "corelib/geometry/DrawVert.h"
#include "corelib/math/Plane.h"
#include "corelib/math/Vector.h"

struct triHashLink_t {
  int tri;
  int next;  // next link of the same bin, -1 at the end
};
static_assert(sizeof(triHashLink_t) == 8, "links are two ints");

// Four triangles of one bin as the trace tests them, one array per coordinate: the planes first (a
// block whose planes all fail is done after one cache line), then the corners and the vertex
// numbers a hit interpolates. Lanes past a bin's last triangle have a zero plane, which never faces
// a segment.
struct alignas(64) triHashBlock_t {
  float nx[4], ny[4], nz[4], d[4];
  float corner[9][4];  // corner k's x, y, z in rows 3k, 3k + 1, 3k + 2
  int32_t vert[3][4];
};
static_assert(sizeof(triHashBlock_t) == 256, "four cache lines for four triangles");

// Where a column of bins (one x, y) keeps its blocks: only bins zMin .. zMin + numZ - 1 may hold
// any. When the column's range and blocks are small, ends[j] is the end of bin zMin + j's blocks
// counted from firstBlock (bin zMin + j starts where bin zMin + j - 1 ends), so one load finds a
// bin's blocks; otherwise firstBlock is -1 - (the range's first entry in the bin block directory).
struct triHashColumn_t {
  int32_t firstBlock;
  uint16_t zMin;
  uint16_t numZ;
  uint8_t ends[8];
};
static_assert(sizeof(triHashColumn_t) == 16, "four columns a cache line");

constexpr int TRIHASH_LINKS_PER_BLOCK = 1 << 20;
constexpr int MAX_TRIHASH_LINK_BLOCKS = 256;

class kyTriHash {
public:
  // Keeps the mesh arrays (borrowed: they must outlive the hash) and builds the bins. binsPerAxis is
  // rounded down to a power of two (at least 1). maxLinkBlocks (at most 256) bounds the link memory
  // at 8 MB a block.
  kyTriHash(const kyDrawVert* verts, int numVerts, const uint16_t* indexes, int numIndexes, int binsPerAxis,
            int maxLinkBlocks = MAX_TRIHASH_LINK_BLOCKS);
  // The same over 32-bit indexes, for meshes past 65536 vertices (the editors' terrain). Traces give
  // what the 16-bit form gives over the same triangles.
  kyTriHash(const kyDrawVert* verts, int numVerts, const uint32_t* indexes, int numIndexes, int binsPerAxis,
            int maxLinkBlocks = MAX_TRIHASH_LINK_BLOCKS);
  ~kyTriHash();
  kyTriHash(const kyTriHash&) = delete;
  kyTriHash& operator=(const kyTriHash&) = delete;

  // (Re)builds bins and links from the mesh. A mesh with bad bounds (none, or flat to nothing) gets a
  // warning and an empty hash; a mesh that needs more links than the blocks allow gets a warning and
  // keeps the triangles binned so far.
  void CreateTriHash();
  // True when the segment hits the front of a triangle between its start and its end (the end
  // itself excluded); result is the draw vertex at the nearest hit, or all zero.
  bool TraceSegment(const kyVec3& start, const kyVec3& end, kyDrawVert& result) const;
  // The distance along dir of a hit on triangle tri nearer than limit (filling result), else best.
  float TestTriangle(int tri, const kyVec3& start, const kyVec3& dir, float best, float limit,
                     kyDrawVert& result) const;

  // How four triangles at a time are tested: the widest the processor has, or narrower (the results
  // are the same on every path). Returns the path in use.
  enum testPath_t { TEST_SCALAR, TEST_SSE2, TEST_AVX2, TEST_BEST };
  static testPath_t SetTestPath(testPath_t path);

  int GetNumBins() const { return numBins; }
  int GetNumLinks() const { return numLinks; }
  // Links of the bin in list order are counted; -1 outside the grid or for an empty hash.
  int GetBinCount(int x, int y, int z) const;
  const kyBounds& GetBounds() const { return bounds; }

private:
  kyTriHash(const kyDrawVert* verts, int numVerts, const uint16_t* indexes16, const uint32_t* indexes32,
            int numIndexes, int binsPerAxis, int maxLinkBlocks);
  int Index(int i) const { return indexes32 ? static_cast<int>(indexes32[i]) : indexes[i]; }
  // The planes of the 32-bit mesh, derived in runs of triangles copied out with 16-bit indexes.
  void DeriveTriPlanes32(int numTris);
  void FreeBins();
  // The bin range a triangle's bounds touch on each axis, clamped to the grid.
  void TriangleBins(int t, int lo[3], int hi[3]) const;
  void BuildBlocks();
  // The blocks of bin zMin + j of a column (j below its numZ).
  void ColumnBins(const triHashColumn_t& col, unsigned j, int32_t& first, int32_t& end) const {
    if (col.firstBlock >= 0) {
      first = col.firstBlock + (j > 0 ? col.ends[j - 1] : 0);
      end = col.firstBlock + col.ends[j];
    } else {
      const int32_t* e = binBlocks + (-1 - col.firstBlock) + j;
      first = e[0];
      end = e[1];
    }
  }
  triHashLink_t& Link(int l) const {
    return linkBlocks[static_cast<unsigned>(l) / TRIHASH_LINKS_PER_BLOCK][static_cast<unsigned>(l) % TRIHASH_LINKS_PER_BLOCK];
  }

  const kyDrawVert* verts;
  int numVerts;
  const uint16_t* indexes;
  const uint32_t* indexes32;  // in place of indexes when not null
  int numIndexes;
  kyBounds bounds;
  kyPlane* triPlanes;
  kyVec3 binSize;
  kyVec3 invBinSize;
  int numBins;
  int numLinkBlocks;
  int maxLinkBlocks;
  int numLinks;
  triHashLink_t* linkBlocks[MAX_TRIHASH_LINK_BLOCKS];
  int*** bins;
  int* binStore;  // every bin, x major then y then z; bins' rows point into it
  // What the trace reads: each bin's triangles in list order, packed four to a block, reached from
  // its column's directory entries (numBins x numBins columns, x major).
  triHashColumn_t* columns;
  int32_t* binBlocks;  // for wide columns: a bin's blocks run from its entry to the next entry
  triHashBlock_t* blocks;
  int64_t numBlocks;
};
