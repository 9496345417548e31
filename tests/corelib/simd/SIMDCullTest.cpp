// The generic processor's cull bits, triangle planes, facing and shadow-volume builders.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "corelib/geometry/DrawVert.h"
#include "corelib/geometry/ModelTypes.h"
#include "corelib/simd/SIMD_Generic.h"

namespace {

// Checks the generic processor's geometry routines on small hand-made inputs: cull bytes per
// vertex, planes and facing per triangle, and index lists for shadow volumes. Planes are written
// as four plain floats and cast to the plane type, and most routines are run on both drawing
// vertices and shadow vertices. In use the results build on each other: planes give facing flags,
// cull bytes can add to those flags, and the flags decide which silhouette and cap triangles are
// written. Spare elements after the outputs hold marker values that must survive.
struct PlaneData {
  float a, b, c, d;
};
// Valid only while the plane type is laid out as four floats in the order a, b, c, d.
const kyPlane* P(const PlaneData* p) { return reinterpret_cast<const kyPlane*>(p); }

std::vector<kyDrawVert> Verts(std::initializer_list<kyVec3> points) {
  std::vector<kyDrawVert> v(points.size());
  // Everything but the position is zeroed. An empty vector is skipped because its data pointer may
  // be null.
  if (!v.empty()) std::memset(v.data(), 0, v.size() * sizeof(kyDrawVert));
  size_t i = 0;
  for (const kyVec3& p : points) v[i++].position = p;
  return v;
}

class SIMDCull : public ::testing::Test {
protected:
  kySIMD_Generic simd;
};

// The low four bits are set where distance + radius is not negative, the high four where distance
// - radius is negative. For (2, 2, 0) with radius 1 the distances are 2, -2, 2, -2, so planes 0
// and 2 set 0x05, planes 1 and 3 set 0xA0, and the byte is 0xA5.
TEST_F(SIMDCull, TracePointCullUsesSignBitsOfDistancePlusAndMinusRadius) {
  // Four planes facing +x, -x, +y, -y through the origin.
  const PlaneData planes[4] = {{1, 0, 0, 0}, {-1, 0, 0, 0}, {0, 1, 0, 0}, {0, -1, 0, 0}};
  struct Case {
    kyVec3 p;
    float radius;
    uint8_t bits;
  } cases[] = {
      // Exactly on planes 0 and 1 (distance +0, the plane's d turns -0 into +0): bits 0 and 1 set, 4 and 5 clear.
      {kyVec3(0, 0.5f, 0), 0.0f, 0x01 | 0x02 | 0x04 | 0x80},
      {kyVec3(2, 2, 0), 1.0f, 0x01 | 0x04 | 0x20 | 0x80},
      {kyVec3(0.5f, 0.5f, 0), 1.0f, 0xFF},
  };
  uint8_t combinedAll = 0;
  for (const Case& c : cases) {
    auto verts = Verts({c.p});
    std::vector<shadowCache_t> shadow(1);
    shadow[0].position = c.p;
    uint8_t bits[2] = {0, 0xCC}, combined = 0;
    simd.TracePointCull(bits, combined, c.radius, P(planes), verts.data(), 1);
    EXPECT_EQ(bits[0], c.bits) << c.p.ToString();
    // With a single vertex the combined byte equals that vertex's byte.
    EXPECT_EQ(combined, c.bits);
    EXPECT_EQ(bits[1], 0xCC);
    simd.TracePointCull(bits, combined, c.radius, P(planes), shadow.data(), 1);
    EXPECT_EQ(bits[0], c.bits) << c.p.ToString();
    combinedAll |= c.bits;
  }
  uint8_t combined = 0x55, none[1] = {0x66};
  auto empty = Verts({kyVec3(0, 0, 0)});
  // Without vertices the combined byte is still reset to 0 from its earlier 0x55, and the
  // per-vertex array is left alone.
  simd.TracePointCull(none, combined, 1.0f, P(planes), empty.data(), 0);
  EXPECT_EQ(combined, 0);
  EXPECT_EQ(none[0], 0x66);
  (void)combinedAll;
}

TEST_F(SIMDCull, DecalAndOverlayBits) {
  // A unit box: six planes facing inwards.
  const PlaneData box[6] = {{1, 0, 0, 0}, {-1, 0, 0, 1}, {0, 1, 0, 0}, {0, -1, 0, 1}, {0, 0, 1, 0}, {0, 0, -1, 1}};
  auto verts = Verts({kyVec3(0.5f, 0.5f, 0.5f), kyVec3(0.5f, -1.0f, 0.5f), kyVec3(2, 2, 2)});
  uint8_t bits[4] = {0, 0, 0, 0xAA};
  simd.DecalPointCull(bits, P(box), verts.data(), 3);
  // A set bit means the point is on the inner side. The second point lies below y = 0 and loses
  // only bit 2, giving 0x3B; the third is beyond three far sides and loses bits 1, 3 and 5, giving
  // 0x15.
  EXPECT_EQ(bits[0], 0x3F);
  EXPECT_EQ(bits[1], 0x3B);
  EXPECT_EQ(bits[2], 0x15);
  EXPECT_EQ(bits[3], 0xAA);

  // Index forms write only the named vertices, at their vertex number.
  const int idx32[2] = {2, 2};
  const index16 idx16[1] = {1};
  uint8_t sparse[3] = {0x99, 0x99, 0x99};
  // Vertex 2 is named twice, which only writes the same byte again.
  simd.DecalPointCull(sparse, P(box), verts.data(), 3, idx32, 2);
  EXPECT_EQ(sparse[0], 0x99);
  EXPECT_EQ(sparse[2], 0x15);
  simd.DecalPointCull(sparse, P(box), verts.data(), 3, idx16, 1);
  EXPECT_EQ(sparse[0], 0x99);
  EXPECT_EQ(sparse[1], 0x3B);

  // These planes turn x and y directly into the two texture coordinates. The bits have the
  // opposite sense to the decal ones: 0 means inside. A second coordinate of 1.5 is above 1 and
  // sets 0x08, and a first one of -0.25 is below 0 and sets 0x01.
  const PlaneData st[2] = {{1, 0, 0, 0}, {0, 1, 0, 0}};
  auto ov = Verts({kyVec3(0.5f, 1.5f, 9), kyVec3(-0.25f, 0.5f, 0), kyVec3(0.25f, 0.75f, 0)});
  kyVec2 tc[3];
  uint8_t ob[3];
  simd.OverlayPointCull(ob, tc, P(st), ov.data(), 3);
  EXPECT_EQ(ob[0], 0x08);
  EXPECT_EQ(ob[1], 0x01);
  EXPECT_EQ(ob[2], 0x00);
  EXPECT_EQ(tc[0], kyVec2(0.5f, 1.5f));
  std::vector<shadowCache_t> sv(1);
  sv[0].position = kyVec3(-0.25f, 0.5f, 0);
  simd.OverlayPointCull(ob, tc, P(st), sv.data(), 1);
  EXPECT_EQ(ob[0], 0x01);
}

TEST_F(SIMDCull, DeriveTriPlanesNormalisesWithTheEstimate) {
  auto verts = Verts({kyVec3(0, 0, 2), kyVec3(4, 0, 2), kyVec3(0, 4, 2), kyVec3(1, 1, 1)});
  const index16 tris[6] = {0, 1, 2, 0, 2, 1};
  PlaneData planes[3];
  // This entry lies past the two triangles and must keep its 7s.
  planes[2] = {7, 7, 7, 7};
  simd.DeriveTriPlanes(reinterpret_cast<kyPlane*>(planes), verts.data(), 4, tris, 6);
  // The normal is d1 x d0: counter-clockwise (0, 1, 2) seen from above faces down.
  EXPECT_NEAR(planes[0].c, -1.0f, 2e-3f);
  EXPECT_EQ(planes[0].a, 0.0f);
  // The distance comes from the already scaled normal, so the plane passes through the first
  // corner at z = 2 even though the normal's length is only close to 1.
  EXPECT_EQ(planes[0].d, -(planes[0].c * 2.0f));
  EXPECT_NEAR(planes[1].c, 1.0f, 2e-3f);
  EXPECT_EQ(planes[2].a, 7.0f);
  // The estimate itself, not an exact normalisation.
  const float n2 = 16.0f * 16.0f;
  // The normal before scaling is 16 long, and the result must equal 16 times the estimate exactly;
  // a more precise square root would fail here.
  EXPECT_EQ(planes[1].c, 16.0f * kyMath::RSqrt(n2));

  std::vector<shadowCache_t> sv(3);
  sv[0].position = kyVec3(0, 0, 0);
  sv[1].position = kyVec3(0, 0, 0);
  sv[2].position = kyVec3(0, 0, 0);
  // All three corners coincide, so the normal is zero. The plane must come out as zeros, which
  // also rules out a NaN from scaling by the length.
  simd.DeriveTriPlanes(reinterpret_cast<kyPlane*>(planes), sv.data(), 3, tris, 3);
  EXPECT_EQ(std::fabs(planes[0].a) + std::fabs(planes[0].b) + std::fabs(planes[0].c) + std::fabs(planes[0].d), 0.0f);
}

// The one-triangle derivation, each step in its order: the batched one must give the same bits.
PlaneData PlaneOf(const kyVec3& p0, const kyVec3& p1, const kyVec3& p2) {
  const kyVec3 d0 = p1 - p0;
  const kyVec3 d1 = p2 - p0;
  // This is d1 x d0. Swapping the factors would turn every plane around, and regrouping the terms
  // could change the last bits.
  const kyVec3 n(d0.z * d1.y - d0.y * d1.z, d0.x * d1.z - d0.z * d1.x, d0.y * d1.x - d0.x * d1.y);
  const float k = kyMath::RSqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  PlaneData out{n.x * k, n.y * k, n.z * k, 0};
  // The scaled normal is used here, not n, so the distance carries the same estimate as the other
  // three values.
  out.d = -(out.a * p0.x + out.b * p0.y + out.c * p0.z);
  return out;
}

TEST_F(SIMDCull, DeriveTriPlanesGivesTheOneTriangleBitsForEveryCount) {
  // Random positions of mixed magnitudes and signs, with repeated vertexes (degenerate triangles).
  uint32_t seed = 12345;
  // A fixed seed makes every run use the same data. The multiplication wraps as unsigned
  // arithmetic, and the shift drops the low bits, which repeat soonest in such a generator.
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  constexpr int numVerts = 40;
  std::vector<kyDrawVert> verts(numVerts);
  // Nonzero bytes around the positions expose a read from the wrong field.
  std::memset(verts.data(), 0x5A, verts.size() * sizeof(kyDrawVert));
  std::vector<shadowCache_t> shadow(numVerts);
  for (int v = 0; v < numVerts; v++) {
    float c[3];
    // A whole number within a million either side of zero is divided by 1 to 1000, which spreads
    // the magnitudes. Numbers this small convert to float without rounding.
    for (float& f : c) f = (static_cast<float>(next() % 2000001) - 1000000.0f) / static_cast<float>(1 + next() % 1000);
    verts[v].position = kyVec3(c[0], c[1], c[2]);
    shadow[v].position = verts[v].position;
    shadow[v].w = 1.0f;
  }
  std::vector<index16> indexes(3 * 37 + 2);
  for (index16& i : indexes) i = static_cast<index16>(next() % numVerts);
  // The second triangle uses one vertex three times, so a degenerate case is certain and not left
  // to chance.
  indexes[3] = indexes[4] = indexes[5] = 7;
  // Some counts are not multiples of three: 2 makes no triangle, 11 makes three, and both 12 and
  // 13 make four. The leftover indexes must be ignored.
  for (int numIndexes : {0, 2, 3, 11, 12, 13, 24, 36, 3 * 37, 3 * 37 + 2}) {
    const int numTris = numIndexes / 3;
    // The extra element checks for overrun and also keeps the vector non-empty when there are no
    // triangles.
    std::vector<PlaneData> got(static_cast<size_t>(numTris) + 1, PlaneData{7, 7, 7, 7});
    std::vector<PlaneData> gotShadow = got;
    simd.DeriveTriPlanes(reinterpret_cast<kyPlane*>(got.data()), verts.data(), numVerts, indexes.data(), numIndexes);
    simd.DeriveTriPlanes(reinterpret_cast<kyPlane*>(gotShadow.data()), shadow.data(), numVerts, indexes.data(),
                         numIndexes);
    for (int t = 0; t < numTris; t++) {
      const PlaneData want = PlaneOf(verts[indexes[3 * t]].position, verts[indexes[3 * t + 1]].position,
                                     verts[indexes[3 * t + 2]].position);
      // Comparing memory asks for identical bits, including the sign of zero, so the batched code
      // has to round exactly as the single version does.
      EXPECT_EQ(std::memcmp(&got[t], &want, sizeof(want)), 0) << numIndexes << " triangle " << t;
      EXPECT_EQ(std::memcmp(&gotShadow[t], &want, sizeof(want)), 0) << numIndexes << " triangle " << t;
    }
    EXPECT_EQ(got[numTris].a, 7.0f) << numIndexes;  // nothing written past the last whole triangle
    EXPECT_EQ(gotShadow[numTris].d, 7.0f) << numIndexes;
  }
}

TEST_F(SIMDCull, FacingAndCullBits) {
  const PlaneData planes[3] = {{0, 0, 1, 0}, {0, 0, -1, 0}, {1, 0, 0, -5}};
  uint8_t facing[5] = {9, 9, 9, 9, 9};
  simd.CalculateFacing(facing, P(planes), 3, kyVec4(0, 0, 10, 1));
  // The planes give 10, -10 and -5 at the light's position, hence 1, 0, 0. One further flag after
  // the last plane is set to 1, so the array must have room for the number of planes plus one.
  const uint8_t want[5] = {1, 0, 0, 1, 9};
  for (int i = 0; i < 5; i++) EXPECT_EQ(facing[i], want[i]) << i;
  simd.CalculateFacing(facing, P(planes), 0, kyVec4(0, 0, 10, 1));
  // With no planes that extra flag lands in element 0, and nothing else is written.
  EXPECT_EQ(facing[0], 1);
  EXPECT_EQ(facing[1], 0);

  const PlaneData light[6] = {{1, 0, 0, 0}, {-1, 0, 0, 0}, {0, 1, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}, {0, 0, -1, 0}};
  auto verts = Verts({kyVec3(1, 1, 1), kyVec3(-1, 0, -1)});
  uint8_t cull[3] = {0xFF, 0xFF, 0x5A};
  simd.CalculateCullBits(cull, verts.data(), 2, 0, P(light));
  // Here a set bit means behind the plane. The point (1, 1, 1) is behind planes 1, 3 and 5, which
  // gives 0x02 + 0x08 + 0x20 = 0x2A.
  EXPECT_EQ(cull[0], 0x2A);
  EXPECT_EQ(cull[1], 0x11);  // y = 0 lies on planes 2 and 3: not behind either
  EXPECT_EQ(cull[2], 0x5A);
  // The mask names planes to leave out, so with all six masked no bit can be set.
  simd.CalculateCullBits(cull, verts.data(), 2, 0x3F, P(light));
  EXPECT_EQ(cull[0], 0);
  EXPECT_EQ(cull[1], 0);
  // Leaving out planes 0 and 4 clears the second vertex's 0x11 and does not affect the first.
  simd.CalculateCullBits(cull, verts.data(), 2, 0x01 | 0x10, P(light));
  EXPECT_EQ(cull[0], 0x2A);
  EXPECT_EQ(cull[1], 0);
}

TEST_F(SIMDCull, ShadowCacheAndFacingCounts) {
  auto verts = Verts({kyVec3(1, 2, 3), kyVec3(4, 5, 6), kyVec3(7, 8, 9)});
  kyVec4 cache[7];
  cache[6] = kyVec4(-1, -1, -1, -1);
  // Each vertex yields two entries, one with w = 1 and one with w = 0, so the output needs twice
  // the vertex count and the return value is that size.
  EXPECT_EQ(simd.CreateShadowCache(cache, verts.data(), 3), 6);
  EXPECT_EQ(cache[0], kyVec4(1, 2, 3, 1));
  EXPECT_EQ(cache[1], kyVec4(1, 2, 3, 0));
  EXPECT_EQ(cache[5], kyVec4(7, 8, 9, 0));
  EXPECT_EQ(cache[6], kyVec4(-1, -1, -1, -1));
  std::vector<shadowCache_t> sv(1);
  sv[0].position = kyVec3(3, 2, 1);
  // The source's own w must not reach the output, which sets w itself.
  sv[0].w = 42.0f;
  EXPECT_EQ(simd.CreateShadowCache(cache, sv.data(), 1), 2);
  EXPECT_EQ(cache[1], kyVec4(3, 2, 1, 0));
  EXPECT_EQ(simd.CreateShadowCache(cache, sv.data(), 0), 0);

  const uint8_t f[4] = {1, 0, 1, 1};
  EXPECT_EQ(simd.ShadowVolume_CountFacing(f, 4), 3);
  EXPECT_EQ(simd.ShadowVolume_CountFacing(f, 0), 0);

  // Triangle 1's corners share bit 0x02 of their cull bytes: it counts as facing from now on.
  uint8_t facing[3] = {0, 0, 1};
  const index16 tris[9] = {0, 1, 2, 1, 2, 3, 0, 1, 3};
  const uint8_t cull[4] = {0x01, 0x03, 0x02, 0x06};
  // The three cull bytes of a triangle are ANDed. For triangle 1 that is 0x03 & 0x02 & 0x06 =
  // 0x02, so its flag is set in place; triangle 0 gives 0 and stays as it was. Triangle 2 was set
  // already, so the count is 2.
  EXPECT_EQ(simd.ShadowVolume_CountFacingCull(facing, 3, tris, cull), 2);
  EXPECT_EQ(facing[0], 0);
  EXPECT_EQ(facing[1], 1);
  EXPECT_EQ(facing[2], 1);
}

TEST_F(SIMDCull, SilhouetteAndCapTriangles) {
  index16 out[16];
  std::fill(out, out + 16, 0xBEEF);
  const uint8_t f10[2] = {1, 0};
  // The edge joins triangles 0 and 1 and runs between vertices 4 and 10.
  const silEdge_t edge = {0, 1, 4, 10};
  EXPECT_EQ(simd.ShadowVolume_CreateSilTriangles(out, f10, &edge, 1), 6);
  // Each vertex is paired with the next number, 4 with 5 and 10 with 11, and the two pairs form a
  // quad of two triangles.
  const index16 want[6] = {4, 10, 11, 4, 11, 5};
  for (int i = 0; i < 6; i++) EXPECT_EQ(out[i], want[i]) << i;
  EXPECT_EQ(out[6], 0xBEEF);

  const uint8_t f01[2] = {0, 1};
  EXPECT_EQ(simd.ShadowVolume_CreateSilTriangles(out, f01, &edge, 1), 6);
  // With the facing swapped, the same two triangles are wound the other way round.
  const index16 want01[6] = {4, 11, 10, 5, 11, 4};
  for (int i = 0; i < 6; i++) EXPECT_EQ(out[i], want01[i]) << i;

  // Both sides face the same way, so the edge is not part of the silhouette and nothing may be
  // written.
  const uint8_t same[2] = {1, 1};
  std::fill(out, out + 16, 0xBEEF);
  EXPECT_EQ(simd.ShadowVolume_CreateSilTriangles(out, same, &edge, 1), 0);
  EXPECT_EQ(simd.ShadowVolume_CreateSilTrianglesP(out, same, &edge, 1), 0);
  EXPECT_EQ(out[0], 0xBEEF);

  // The P form writes one triangle per edge: the two edge vertices and the fixed index 1. Swapping
  // the facing exchanges the last two.
  EXPECT_EQ(simd.ShadowVolume_CreateSilTrianglesP(out, f10, &edge, 1), 3);
  EXPECT_EQ(out[0], 4);
  EXPECT_EQ(out[1], 10);
  EXPECT_EQ(out[2], 1);
  EXPECT_EQ(simd.ShadowVolume_CreateSilTrianglesP(out, f01, &edge, 1), 3);
  EXPECT_EQ(out[1], 1);
  EXPECT_EQ(out[2], 10);

  const index16 tris[6] = {1, 2, 3, 4, 5, 6};
  const uint8_t capFacing[2] = {0, 1};
  std::fill(out, out + 16, 0xBEEF);
  EXPECT_EQ(simd.ShadowVolume_CreateCapTriangles(out, capFacing, tris, 6), 6);
  // Only the triangle whose flag is 0 is written. Its indexes 1, 2, 3 are doubled to 2, 4, 6, then
  // follow the odd partners 7, 5, 3 in reverse order so the second cap faces the other way.
  const index16 cap[6] = {2, 4, 6, 7, 5, 3};
  for (int i = 0; i < 6; i++) EXPECT_EQ(out[i], cap[i]) << i;
  EXPECT_EQ(out[6], 0xBEEF);
  std::fill(out, out + 16, 0xBEEF);
  // The P form writes only the first cap with the doubled indexes, so three indexes come out
  // instead of six.
  EXPECT_EQ(simd.ShadowVolume_CreateCapTrianglesP(out, capFacing, tris, 6), 3);
  EXPECT_EQ(out[2], 6);
  EXPECT_EQ(out[3], 0xBEEF);
  EXPECT_EQ(simd.ShadowVolume_CreateCapTriangles(out, capFacing, tris, 0), 0);
}

}  // namespace
