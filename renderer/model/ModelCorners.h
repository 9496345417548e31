// The distinct corners of one model surface being built from a file's separate lists: each
// becomes one render vertex, found again through a chain per welded position.
#pragma once

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <vector>

#include "corelib/host/Common.h"
#include "corelib/math/Vector.h"
#include "renderer/model/ModelPacking.h"
#include "renderer/trisurf/TriSurface.h"

struct modelCorner_t {
  int next;
  int position;  // welded position index
  int texCoord;  // welded texture-coordinate index, or -1 for none
  uint8_t color[4];
  kyVec3 normal;
};

class kyModelCorners {
public:
  // The converter and model name appear in the warning of a surface past 16-bit indexes.
  kyModelCorners(int numPositions, const char* converter, const char* modelName)
      : heads(static_cast<size_t>(numPositions)), tails(static_cast<size_t>(numPositions)), converter(converter),
        modelName(modelName) {}

  // Starts building tri, room for numCorners indexes.
  void Begin(triSurface_t* surface, int numCorners) {
    tri = surface;
    numIndexes = 0;
    R_AllocStaticTriSurfIndexes(tri, numCorners);
    std::fill(heads.begin(), heads.end(), -1);
    records.clear();
    records.reserve(static_cast<size_t>(numCorners));
  }

  // Appends the index of the corner's vertex: the first record of its welded position with the
  // same texture coordinate and colour and, with useNormals, a normal whose dot product with the
  // corner's is at least normalSlop (any record of the position with positionOnly); else a new
  // record at the end of the chain. False, with a warning, when the surface would need more
  // vertexes than 16-bit indexes reach.
  bool Append(const modelCorner_t& corner, bool positionOnly, bool useNormals, float normalSlop) {
    int match = -1;
    for (int r = heads[static_cast<size_t>(corner.position)]; r != -1 && match < 0; r = records[static_cast<size_t>(r)].next) {
      const modelCorner_t& rec = records[static_cast<size_t>(r)];
      if (positionOnly || (rec.texCoord == corner.texCoord && std::memcmp(rec.color, corner.color, 4) == 0 &&
                           (!useNormals || rec.normal * corner.normal >= normalSlop))) {
        match = r;
      }
    }
    if (match < 0) {
      if (static_cast<int>(records.size()) == MAX_SURFACE_VERTEXES) {
        common->Warning("%s: model '%s' needs more than %d vertexes in one surface", converter, modelName,
                        MAX_SURFACE_VERTEXES);
        return false;
      }
      match = static_cast<int>(records.size());
      records.push_back(corner);
      records.back().next = -1;
      int& head = heads[static_cast<size_t>(corner.position)];
      if (head < 0) {
        head = match;
      } else {
        records[static_cast<size_t>(tails[static_cast<size_t>(corner.position)])].next = match;
      }
      tails[static_cast<size_t>(corner.position)] = match;
    }
    tri->indexes[numIndexes++] = static_cast<uint16_t>(match);
    return true;
  }

  // Sets the surface's index count and gives it one vertex per record; the records, in vertex
  // order, to write the vertexes from.
  const std::vector<modelCorner_t>& Finish() {
    tri->numIndexes = numIndexes;
    R_AllocStaticTriSurfVerts(tri, static_cast<int>(records.size()));
    tri->numVerts = static_cast<int>(records.size());
    return records;
  }

private:
  std::vector<int> heads, tails;
  std::vector<modelCorner_t> records;
  const char* converter;
  const char* modelName;
  triSurface_t* tri = nullptr;
  int numIndexes = 0;
};
