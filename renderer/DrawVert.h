// The 32-byte render vertex: position, colour, packed normal and tangent with their sign bytes, 4.12 texture coordinates.
#pragma once

#include <cstddef>
#include <cstdint>

#include "corelib/math/Vector.h"

class kyDrawVert {
public:
  kyVec3 position;
  uint8_t color[4];
  int16_t packedNormal[2];   // normal x, y times 32767, truncated
  int16_t packedTangent[2];  // tangent x, y times 32767, truncated
  uint8_t normalSign;        // 2 when the normal's z is positive, else 0
  uint8_t tangentSign;
  uint8_t bitangentSign;
  uint8_t pad;
  int16_t texCoord[2];  // s, t in 4.12 fixed point

  float GetTexCoordS() const { return texCoord[0] * (1.0f / 4096.0f); }
  float GetTexCoordT() const { return texCoord[1] * (1.0f / 4096.0f); }
};

static_assert(sizeof(kyDrawVert) == 32, "render vertex is 32 bytes");
static_assert(offsetof(kyDrawVert, position) == 0, "render vertex layout");
static_assert(offsetof(kyDrawVert, color) == 12, "render vertex layout");
static_assert(offsetof(kyDrawVert, packedNormal) == 16, "render vertex layout");
static_assert(offsetof(kyDrawVert, packedTangent) == 20, "render vertex layout");
static_assert(offsetof(kyDrawVert, normalSign) == 24, "render vertex layout");
static_assert(offsetof(kyDrawVert, tangentSign) == 25, "render vertex layout");
static_assert(offsetof(kyDrawVert, bitangentSign) == 26, "render vertex layout");
static_assert(offsetof(kyDrawVert, texCoord) == 28, "render vertex layout");
