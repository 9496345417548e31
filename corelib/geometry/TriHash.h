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

// A triangle as the trace tests it: its plane and corner positions.
struct alignas(64) triHashTest_t {
  kyPlane plane;
  kyVec3 corners[3];
};
static_assert(sizeof(triHashTest_t) == 64, "one cache line a triangle");

constexpr int TRIHASH_LINKS_PER_BLOCK = 1 << 20;
constexpr int MAX_TRIHASH_LINK_BLOCKS = 256;

class kyTriHash {
public:
  // Keeps the mesh arrays (borrowed: they must outlive the hash) and builds the bins. binsPerAxis is
  // rounded down to a power of two (at least 1). maxLinkBlocks (at most 256) bounds the link memory
  // at 8 MB a block.
  kyTriHash(const kyDrawVert* verts, int numVerts, const uint16_t* indexes, int numIndexes, int binsPerAxis,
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

  int GetNumBins() const { return numBins; }
  int GetNumLinks() const { return numLinks; }
  // Links of the bin in list order are counted; -1 outside the grid or for an empty hash.
  int GetBinCount(int x, int y, int z) const;
  const kyBounds& GetBounds() const { return bounds; }

private:
  void FreeBins();
  // The bin range a triangle's bounds touch on each axis, clamped to the grid.
  void TriangleBins(int t, int lo[3], int hi[3]) const;
  float TestTriangleInline(int tri, const kyVec3& start, const kyVec3& dir, float best, float limit,
                           kyDrawVert& result) const;
  int PassMask4(const int tris[4], const kyVec3& start, const kyVec3& dir, float limit) const;
  float HitTriangle(int tri, const kyVec3& start, const kyVec3& dir, float t, float best, kyDrawVert& result) const;
  triHashLink_t& Link(int l) const {
    return linkBlocks[static_cast<unsigned>(l) / TRIHASH_LINKS_PER_BLOCK][static_cast<unsigned>(l) % TRIHASH_LINKS_PER_BLOCK];
  }

  const kyDrawVert* verts;
  int numVerts;
  const uint16_t* indexes;
  int numIndexes;
  kyBounds bounds;
  kyPlane* triPlanes;
  triHashTest_t* triTests;
  kyVec3 binSize;
  kyVec3 invBinSize;
  int numBins;
  int numLinkBlocks;
  int maxLinkBlocks;
  int numLinks;
  triHashLink_t* linkBlocks[MAX_TRIHASH_LINK_BLOCKS];
  int*** bins;
  int* binStore;  // every bin, x major then y then z; bins' rows point into it
};
