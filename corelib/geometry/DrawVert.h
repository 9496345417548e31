// The 32-byte render vertex: position, colour, packed normal and tangent with their sign bytes, 4.12 texture coordinates.
#pragma once

#include <cmath>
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

  // Blends every attribute from a towards b by f. The packed normal and tangent are blended
  // component-wise and not renormalised; their third component decides the sign byte only.
  // The bitangent sign and the pad byte are taken from a.
  static void Interpolate(kyDrawVert& out, const kyDrawVert& a, const kyDrawVert& b, float f) {
    out.position = a.position + (b.position - a.position) * f;
    for (int i = 0; i < 2; i++) {
      const float s = a.texCoord[i] * (1.0f / 4096.0f);
      out.texCoord[i] = ToInt16((s + f * (b.texCoord[i] * (1.0f / 4096.0f) - s)) * 4096.0f);
    }
    BlendPacked(out.packedNormal, out.normalSign, a.packedNormal, a.normalSign, b.packedNormal, b.normalSign, f);
    BlendPacked(out.packedTangent, out.tangentSign, a.packedTangent, a.tangentSign, b.packedTangent, b.tangentSign,
                f);
    for (int i = 0; i < 4; i++) {
      float c = a.color[i] + f * (static_cast<float>(b.color[i]) - a.color[i]);
      c = c < 0.0f ? 0.0f : (c > 255.0f ? 255.0f : c);
      out.color[i] = static_cast<uint8_t>(c);
    }
    out.bitangentSign = a.bitangentSign;
    out.pad = a.pad;
  }

private:
  // Truncates toward zero; values past the 16-bit range (only when f lies outside [0, 1]) saturate.
  static int16_t ToInt16(float v) {
    if (!(v > -32768.0f)) return v != v ? 0 : -32768;
    if (v > 32767.0f) return 32767;
    return static_cast<int16_t>(v);
  }
  // The third component of a packed unit vector: its length from x and y, signed by the sign byte.
  static float UnpackZ(const int16_t xy[2], uint8_t sign) {
    const float x = xy[0], y = xy[1];
    const float r = 1.0f - (x * x + y * y) * (1.0f / (32767.0f * 32767.0f));
    return (r > 0.0f ? std::sqrt(r) : 0.0f) * (static_cast<float>(sign) - 1.0f);
  }
  static void BlendPacked(int16_t out[2], uint8_t& outSign, const int16_t a[2], uint8_t aSign, const int16_t b[2],
                          uint8_t bSign, float f) {
    // Both third components first: out may be a or b.
    const float za = UnpackZ(a, aSign), zb = UnpackZ(b, bSign);
    for (int i = 0; i < 2; i++) {
      const float x = a[i] * (1.0f / 32767.0f);
      out[i] = ToInt16((x + f * (b[i] * (1.0f / 32767.0f) - x)) * 32767.0f);
    }
    outSign = za + f * (zb - za) > 0.0f ? 2 : 0;
  }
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
