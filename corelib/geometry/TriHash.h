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

  const kyDrawVert* verts;
  int numVerts;
  const uint16_t* indexes;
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
};
