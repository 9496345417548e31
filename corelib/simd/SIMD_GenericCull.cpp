// The generic processor's culling bits, triangle planes, facing and shadow-volume index builders.
#include <cstring>

#if defined(__SSE2__)
#include <xmmintrin.h>
#include <emmintrin.h>
#endif

#include "corelib/geometry/DrawVert.h"
#include "corelib/geometry/ModelTypes.h"
#include "corelib/simd/SIMD_Generic.h"
#include "corelib/simd/SIMD_Planes.h"

namespace {

// The IEEE sign bit of a single-precision result: -0.0 counts as negative, +0.0 as not negative.
inline uint8_t Neg(float f) { return static_cast<uint8_t>(kyMath::FloatSignBit(f)); }

// Signed distance of a point from a plane stored as four floats: positive on the side the normal
// points to, and a true length only when the normal has unit length.
inline float Distance(const float* p, const kyVec3& v) { return p[0] * v.x + p[1] * v.y + p[2] * v.z + p[3]; }

// Tests each vertex against a band of half-width radius round each of four planes. Bit k is set
// when the vertex is not behind band k, and bit 4 + k when it is not in front of it. With radius
// 1, a distance of 0.5 sets both bits, 3 sets only bit k, and -3 sets only bit 4 + k.
template <typename Vert>
void TraceCull(uint8_t* cullBits, uint8_t& combinedBits, float radius, const kyPlane* planes, const Vert* verts, int numVerts) {
  const float* p = PlaneFloats(planes);
  // Gathered in a local that starts at 0, so an empty vertex list reports 0.
  uint8_t combined = 0;
  for (int i = 0; i < numVerts; i++) {
    const kyVec3& v = verts[i].position;
    uint8_t bits = 0;
    for (int k = 0; k < 4; k++) {
      float d = Distance(p + 4 * k, v);
      float front = d + radius;
      float back = d - radius;
      bits |= static_cast<uint8_t>((Neg(front) ^ 1) << k);
      bits |= static_cast<uint8_t>(Neg(back) << (4 + k));
    }
    cullBits[i] = bits;
    combined |= bits;
  }
  // A bit that is clear here was clear for each vertex. With bit k clear, for example, the whole
  // mesh lies behind band k.
  combinedBits = combined;
}

// A vertex at distance -2 from plane 0 and in front of the other five gets 0x3E: bit 0 clear, bits
// 1 to 5 set.
inline uint8_t DecalBits(const float* p, const kyVec3& v) {
  uint8_t bits = 0;
  for (int k = 0; k < 6; k++) bits |= static_cast<uint8_t>((Neg(Distance(p + 4 * k, v)) ^ 1) << k);
  return bits;
}

// The distances from the first two planes serve as s and t, and the byte flags the ones outside 0
// to 1. For s = 1.25 and t = 0.5, 1 - s is -0.25, so only bit 2 is set and the byte is 4. An s of
// exactly 1 leaves +0.0 and counts as inside.
template <typename Vert>
void OverlayCull(uint8_t* cullBits, kyVec2* texCoords, const kyPlane* planes, const Vert* verts, int numVerts) {
  const float* p = PlaneFloats(planes);
  for (int i = 0; i < numVerts; i++) {
    const kyVec3& v = verts[i].position;
    float s = Distance(p, v);
    float t = Distance(p + 4, v);
    texCoords[i].x = s;
    texCoords[i].y = t;
    float s1 = 1.0f - s;
    float t1 = 1.0f - t;
    cullBits[i] = static_cast<uint8_t>(Neg(s) | (Neg(t) << 1) | (Neg(s1) << 2) | (Neg(t1) << 3));
  }
}

#if defined(__SSE2__)
// A vertex's position and the four bytes after it, which every vertex record holds.
template <typename Vert>
__m128 LoadPosition(const Vert* verts, index16 index) {
  // The fourth lane receives whatever follows the position; it goes through the transposes but
  // takes no part in the plane.
  return _mm_loadu_ps(&verts[index].position.x);
}

// Four triangles' planes at once. Every lane does the operations of the one-triangle loop below in
// its order, without fused multiply-adds, so the planes are the same bits.
template <typename Vert>
int TriPlanes4(float* out, const Vert* verts, const index16* indexes, int numIndexes) {
  int i = 0;
  const __m128 half = _mm_set1_ps(0.5f);
  const __m128 threeHalves = _mm_set1_ps(1.5f);
  const __m128i magic = _mm_set1_epi32(0x5F3759DF);
  const __m128 sign = _mm_set1_ps(-0.0f);
  // Twelve indexes make four triangles and sixteen output floats. The bound keeps indexes[i + 11]
  // inside the array.
  for (; i + 11 < numIndexes; i += 12, out += 16) {
    // These names hold only after the transposes below. Until then p0x is the whole first corner
    // of triangle 0, p0y that of triangle 1 and so on, which is why the indexes here go up by 3.
    __m128 p0x = LoadPosition(verts, indexes[i + 0]), p0y = LoadPosition(verts, indexes[i + 3]);
    __m128 p0z = LoadPosition(verts, indexes[i + 6]), p0w = LoadPosition(verts, indexes[i + 9]);
    __m128 p1x = LoadPosition(verts, indexes[i + 1]), p1y = LoadPosition(verts, indexes[i + 4]);
    __m128 p1z = LoadPosition(verts, indexes[i + 7]), p1w = LoadPosition(verts, indexes[i + 10]);
    __m128 p2x = LoadPosition(verts, indexes[i + 2]), p2y = LoadPosition(verts, indexes[i + 5]);
    __m128 p2z = LoadPosition(verts, indexes[i + 8]), p2w = LoadPosition(verts, indexes[i + 11]);
    _MM_TRANSPOSE4_PS(p0x, p0y, p0z, p0w);
    _MM_TRANSPOSE4_PS(p1x, p1y, p1z, p1w);
    _MM_TRANSPOSE4_PS(p2x, p2y, p2z, p2w);
    const __m128 d0x = _mm_sub_ps(p1x, p0x), d0y = _mm_sub_ps(p1y, p0y), d0z = _mm_sub_ps(p1z, p0z);
    const __m128 d1x = _mm_sub_ps(p2x, p0x), d1y = _mm_sub_ps(p2y, p0y), d1z = _mm_sub_ps(p2z, p0z);
    const __m128 nx = _mm_sub_ps(_mm_mul_ps(d0z, d1y), _mm_mul_ps(d0y, d1z));
    const __m128 ny = _mm_sub_ps(_mm_mul_ps(d0x, d1z), _mm_mul_ps(d0z, d1x));
    const __m128 nz = _mm_sub_ps(_mm_mul_ps(d0y, d1x), _mm_mul_ps(d0x, d1y));
    const __m128 sq = _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, nx), _mm_mul_ps(ny, ny)), _mm_mul_ps(nz, nz));
    // Halving the float's bits as an integer and subtracting them from the constant gives a first
    // estimate of 1 / sqrt(sq), which the next line refines with one Newton step. For sq = 0 the
    // estimate is finite, so a zero normal stays zero and does not turn into NaN.
    const __m128 y = _mm_castsi128_ps(_mm_sub_epi32(magic, _mm_srai_epi32(_mm_castps_si128(sq), 1)));
    const __m128 k = _mm_mul_ps(y, _mm_sub_ps(threeHalves, _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(half, sq), y), y)));
    __m128 a = _mm_mul_ps(nx, k), b = _mm_mul_ps(ny, k), c = _mm_mul_ps(nz, k);
    // Flipping the sign bit matches the unary minus of the scalar loop even for zero, where 0 - x
    // would give +0.0 in place of -0.0.
    __m128 d = _mm_xor_ps(
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(a, p0x), _mm_mul_ps(b, p0y)), _mm_mul_ps(c, p0z)), sign);
    // Turns the columns back into one plane per register, so that the stores follow triangle
    // order.
    _MM_TRANSPOSE4_PS(a, b, c, d);
    _mm_storeu_ps(out + 0, a);
    _mm_storeu_ps(out + 4, b);
    _mm_storeu_ps(out + 8, c);
    _mm_storeu_ps(out + 12, d);
  }
  // The number of indexes used up, a multiple of 12, from which the caller works out where to go
  // on.
  return i;
}
#endif

template <typename Vert>
void TriPlanes(kyPlane* planes, const Vert* verts, const index16* indexes, int numIndexes) {
  float* out = PlaneFloats(planes);
  int first = 0;
#if defined(__SSE2__)
  first = TriPlanes4(out, verts, indexes, numIndexes);
  // The helper advanced only its own copy of out. With 30 indexes it handles 24, so 24 / 3 * 4 =
  // 32 floats are skipped and the loop below does the last two triangles.
  out += first / 3 * 4;
#endif
  // One or two indexes left over at the end make no triangle and are ignored.
  for (int i = first; i + 2 < numIndexes; i += 3, out += 4) {
    const kyVec3& p0 = verts[indexes[i + 0]].position;
    const kyVec3& p1 = verts[indexes[i + 1]].position;
    const kyVec3& p2 = verts[indexes[i + 2]].position;
    kyVec3 d0 = p1 - p0;
    kyVec3 d1 = p2 - p0;
    // This is d1 x d0, so the normal points to the side from which the corners run clockwise.
    // Corners (0,0,0), (1,0,0), (0,1,0) give (0,0,-1).
    kyVec3 n(d0.z * d1.y - d0.y * d1.z, d0.x * d1.z - d0.z * d1.x, d0.y * d1.x - d0.x * d1.y);
    float k = kyMath::RSqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    out[0] = n.x * k;
    out[1] = n.y * k;
    out[2] = n.z * k;
    // Chosen so that the first corner has distance 0 from the plane.
    out[3] = -(out[0] * p0.x + out[1] * p0.y + out[2] * p0.z);
  }
}

// Vertex i becomes shadow vertices 2i with w = 1 and 2i + 1 with w = 0. The index builders below
// rely on this pairing when they double an index or flip its lowest bit.
template <typename Vert>
int ShadowCache(kyVec4* vertexCache, const Vert* verts, int numVerts) {
  for (int i = 0; i < numVerts; i++) {
    const kyVec3& v = verts[i].position;
    vertexCache[2 * i + 0] = kyVec4(v, 1.0f);
    vertexCache[2 * i + 1] = kyVec4(v, 0.0f);
  }
  return numVerts > 0 ? 2 * numVerts : 0;
}

// For every silhouette edge whose two triangles face opposite ways: with quad the two triangles from the
// edge's near vertices to their far partners, wound by the side that faces the light; otherwise the one
// triangle to shadow vertex 1. Returns the number of indexes written.
template <bool quad>
int SilTriangles(index16* shadowIndexes, const uint8_t* facing, const silEdge_t* silEdges, int numSilEdges) {
  index16* out = shadowIndexes;
  for (int i = 0; i < numSilEdges; i++) {
    const silEdge_t& e = silEdges[i];
    // The values must be exactly 0 or 1, because they are XORed into vertex indexes below to
    // choose between a near vertex and its far partner.
    const unsigned fA = facing[e.tri1];
    const unsigned fB = facing[e.tri2];
    if (fA == fB) continue;
    const unsigned sA = e.vert1;
    const unsigned sB = e.vert2;
    if (quad) {
      // With vert1 = 4 and vert2 = 6, a facing tri1 gives 4,6,7 and 4,7,5, while a facing tri2
      // gives 4,7,6 and 5,7,4: the same quad wound the other way.
      out[0] = static_cast<index16>(sA);
      out[1] = static_cast<index16>(sB ^ fB);
      out[2] = static_cast<index16>(sB ^ fA);
      out[3] = static_cast<index16>(sA ^ fB);
      out[4] = static_cast<index16>(sB ^ 1);
      out[5] = static_cast<index16>(sA ^ fA);
      out += 6;
    } else {
      out[0] = static_cast<index16>(sA);
      // For the same edge 4, 6 this gives 4,6,1 when tri1 faces and 4,1,6 when tri2 does.
      out[1] = static_cast<index16>(fA ? sB : 1);
      out[2] = static_cast<index16>(fB ? sB : 1);
      out += 3;
    }
  }
  return static_cast<int>(out - shadowIndexes);
}

// The near cap of every back-facing triangle in its own winding (its even shadow vertices), followed with
// farCap by the far cap reversed (their odd partners). Returns the number of indexes written.
template <bool farCap>
int CapTriangles(index16* shadowIndexes, const uint8_t* facing, const index16* indexes, int numIndexes) {
  index16* out = shadowIndexes;
  for (int i = 0, t = 0; i + 2 < numIndexes; i += 3, t++) {
    if (facing[t]) continue;
    // Doubling maps a mesh vertex to its near shadow vertex, so the doubled number must still fit
    // in index16.
    const index16 a = static_cast<index16>(indexes[i + 0] << 1);
    const index16 b = static_cast<index16>(indexes[i + 1] << 1);
    const index16 c = static_cast<index16>(indexes[i + 2] << 1);
    out[0] = a;
    out[1] = b;
    out[2] = c;
    if (farCap) {
      // Triangle 1,2,3 has the near cap 2,4,6 and here the far cap 7,5,3; the reversed order makes
      // the far cap face away from the near one.
      out[3] = static_cast<index16>(c + 1);
      out[4] = static_cast<index16>(b + 1);
      out[5] = static_cast<index16>(a + 1);
    }
    out += farCap ? 6 : 3;
  }
  return static_cast<int>(out - shadowIndexes);
}

}  // namespace

void kySIMD_Generic::TracePointCull(uint8_t* cullBits, uint8_t& combinedBits, const float radius, const kyPlane* planes,
                                    const kyDrawVert* verts, const int numVerts) {
  TraceCull(cullBits, combinedBits, radius, planes, verts, numVerts);
}
void kySIMD_Generic::TracePointCull(uint8_t* cullBits, uint8_t& combinedBits, const float radius, const kyPlane* planes,
                                    const shadowCache_t* verts, const int numVerts) {
  TraceCull(cullBits, combinedBits, radius, planes, verts, numVerts);
}

void kySIMD_Generic::DecalPointCull(uint8_t* cullBits, const kyPlane* planes, const kyDrawVert* verts, const int numVerts) {
  const float* p = PlaneFloats(planes);
  for (int i = 0; i < numVerts; i++) cullBits[i] = DecalBits(p, verts[i].position);
}
void kySIMD_Generic::DecalPointCull(uint8_t* cullBits, const kyPlane* planes, const kyDrawVert* verts, const int,
                                    const int* indexes, const int numIndexes) {
  const float* p = PlaneFloats(planes);
  // A vertex shared by several triangles is computed again for each mention, with the same result.
  for (int i = 0; i < numIndexes; i++) cullBits[indexes[i]] = DecalBits(p, verts[indexes[i]].position);
}
void kySIMD_Generic::DecalPointCull(uint8_t* cullBits, const kyPlane* planes, const kyDrawVert* verts, const int,
                                    const index16* indexes, const int numIndexes) {
  const float* p = PlaneFloats(planes);
  for (int i = 0; i < numIndexes; i++) cullBits[indexes[i]] = DecalBits(p, verts[indexes[i]].position);
}

void kySIMD_Generic::OverlayPointCull(uint8_t* cullBits, kyVec2* texCoords, const kyPlane* planes, const kyDrawVert* verts,
                                      const int numVerts) {
  OverlayCull(cullBits, texCoords, planes, verts, numVerts);
}
void kySIMD_Generic::OverlayPointCull(uint8_t* cullBits, kyVec2* texCoords, const kyPlane* planes, const shadowCache_t* verts,
                                      const int numVerts) {
  OverlayCull(cullBits, texCoords, planes, verts, numVerts);
}

void kySIMD_Generic::DeriveTriPlanes(kyPlane* planes, const kyDrawVert* verts, const int, const index16* indexes,
                                     const int numIndexes) {
  TriPlanes(planes, verts, indexes, numIndexes);
}
void kySIMD_Generic::DeriveTriPlanes(kyPlane* planes, const shadowCache_t* verts, const int, const index16* indexes,
                                     const int numIndexes) {
  TriPlanes(planes, verts, indexes, numIndexes);
}

void kySIMD_Generic::CalculateFacing(uint8_t* facing, const kyPlane* planes, const int numTriangles, const kyVec4& light) {
  if (numTriangles < 0) return;
  const float* p = PlaneFloats(planes);
  for (int i = 0; i < numTriangles; i++, p += 4) {
    // The light's w scales the plane distance, so w = 1 treats it as a point and w = 0 as a
    // direction. A light exactly in the plane does not count as facing.
    facing[i] = (p[0] * light.x + p[1] * light.y + p[2] * light.z + p[3] * light.w) > 0.0f;
  }
  // An edge that names triangle numTriangles reads this entry and so sees a facing neighbour. It
  // is written even when there are no triangles.
  facing[numTriangles] = 1;
}

void kySIMD_Generic::CalculateCullBits(uint8_t* cullBits, const kyDrawVert* verts, const int numVerts, const int frontBits,
                                       const kyPlane* lightPlanes) {
  if (numVerts <= 0) return;
  // The loops below only add bits, so the bytes must start at 0; planes skipped through frontBits
  // keep their 0 for each vertex.
  std::memset(cullBits, 0, static_cast<size_t>(numVerts));
  const float* planes = PlaneFloats(lightPlanes);
  for (int p = 0; p < 6; p++) {
    // With frontBits = 5, planes 0 and 2 are skipped without touching a vertex, which is why the
    // plane loop is the outer one.
    if (frontBits & (1 << p)) continue;
    const float* plane = planes + 4 * p;
    const uint8_t bit = static_cast<uint8_t>(1 << p);
    for (int i = 0; i < numVerts; i++) {
      if (Distance(plane, verts[i].position) < 0.0f) cullBits[i] |= bit;
    }
  }
}

int kySIMD_Generic::CreateShadowCache(kyVec4* vertexCache, const kyDrawVert* verts, const int numVerts) {
  return ShadowCache(vertexCache, verts, numVerts);
}
int kySIMD_Generic::CreateShadowCache(kyVec4* vertexCache, const shadowCache_t* verts, const int numVerts) {
  return ShadowCache(vertexCache, verts, numVerts);
}

int kySIMD_Generic::ShadowVolume_CountFacing(const uint8_t* facing, const int numFaces) {
  int n = 0;
  for (int i = 0; i < numFaces; i++) n += facing[i];
  return n;
}

int kySIMD_Generic::ShadowVolume_CountFacingCull(uint8_t* facing, const int numFaces, const index16* indexes, const uint8_t* cull) {
  int n = 0;
  for (int i = 0; i < numFaces; i++) {
    // A bit survives only if all three corners lie behind the same plane. Corner bytes 3, 6 and 2
    // share bit 1, while 1, 2 and 4 share nothing although each corner is behind some plane.
    uint8_t shared = cull[indexes[3 * i + 0]] & cull[indexes[3 * i + 1]] & cull[indexes[3 * i + 2]];
    // Marking a culled triangle as facing makes the cap builders pass over it, and the silhouette
    // then runs round it.
    facing[i] |= (shared != 0);
    n += facing[i];
  }
  return n;
}

int kySIMD_Generic::ShadowVolume_CreateSilTriangles(index16* shadowIndexes, const uint8_t* facing, const silEdge_t* silEdges,
                                                    const int numSilEdges) {
  return SilTriangles<true>(shadowIndexes, facing, silEdges, numSilEdges);
}

int kySIMD_Generic::ShadowVolume_CreateSilTrianglesP(index16* shadowIndexes, const uint8_t* facing, const silEdge_t* silEdges,
                                                     const int numSilEdges) {
  return SilTriangles<false>(shadowIndexes, facing, silEdges, numSilEdges);
}

int kySIMD_Generic::ShadowVolume_CreateCapTriangles(index16* shadowIndexes, const uint8_t* facing, const index16* indexes,
                                                    const int numIndexes) {
  return CapTriangles<true>(shadowIndexes, facing, indexes, numIndexes);
}

int kySIMD_Generic::ShadowVolume_CreateCapTrianglesP(index16* shadowIndexes, const uint8_t* facing, const index16* indexes,
                                                     const int numIndexes) {
  return CapTriangles<false>(shadowIndexes, facing, indexes, numIndexes);
}
