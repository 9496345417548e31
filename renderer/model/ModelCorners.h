// The distinct corners of one model surface being built from a file's separate lists: each
// becomes one render vertex, found again through a chain per welded position.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "corelib/math/Vector.h"
#include "renderer/model/ModelPacking.h"

struct modelCorner_t {
  int next;
  int position;  // welded position index
  int texCoord;  // welded texture-coordinate index, or -1 for none
  uint8_t color[4];
  kyVec3 normal;
};

class kyModelCorners {
public:
  explicit kyModelCorners(int numPositions)
      : heads(static_cast<size_t>(numPositions)), tails(static_cast<size_t>(numPositions)) {}

  // Starts a surface of at most numCorners corners.
  void Begin(int numCorners) {
    std::fill(heads.begin(), heads.end(), -1);
    records.clear();
    records.reserve(static_cast<size_t>(numCorners));
  }

  // The vertex number of the corner: the first record of its welded position with the same
  // texture coordinate and colour and, with useNormals, a normal whose dot product with the
  // corner's is at least normalSlop (any record of the position with positionOnly); else a new
  // record at the end of the chain. -1 when the surface would need more vertexes than 16-bit
  // indexes reach.
  int Add(const modelCorner_t& corner, bool positionOnly, bool useNormals, float normalSlop) {
    for (int r = heads[static_cast<size_t>(corner.position)]; r != -1; r = records[static_cast<size_t>(r)].next) {
      const modelCorner_t& rec = records[static_cast<size_t>(r)];
      if (positionOnly || (rec.texCoord == corner.texCoord && std::memcmp(rec.color, corner.color, 4) == 0 &&
                           (!useNormals || rec.normal * corner.normal >= normalSlop))) {
        return r;
      }
    }
    if (static_cast<int>(records.size()) == MAX_SURFACE_VERTEXES) return -1;
    const int added = static_cast<int>(records.size());
    records.push_back(corner);
    records.back().next = -1;
    int& head = heads[static_cast<size_t>(corner.position)];
    if (head < 0) {
      head = added;
    } else {
      records[static_cast<size_t>(tails[static_cast<size_t>(corner.position)])].next = added;
    }
    tails[static_cast<size_t>(corner.position)] = added;
    return added;
  }

  const std::vector<modelCorner_t>& Records() const { return records; }

private:
  std::vector<int> heads, tails;
  std::vector<modelCorner_t> records;
};
