// Tests of the triangle grid of traceable surfaces and of the triangle bin hash with its segment trace.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "corelib/geometry/Surface_Traceable.h"
#include "corelib/geometry/TriHash.h"
#include "tests/support/TestDoubles.h"

namespace {

kyDrawVert Vert(float x, float y, float z, int s = 0, int t = 0, uint8_t c = 0) {
  kyDrawVert v;
  std::memset(&v, 0, sizeof(v));
  v.position.Set(x, y, z);
  v.texCoord[0] = static_cast<int16_t>(s);
  v.texCoord[1] = static_cast<int16_t>(t);
  v.color[0] = v.color[1] = v.color[2] = v.color[3] = c;
  // Normal (0, 0, 1) and tangent (1, 0, 0).
  v.normalSign = 2;
  v.packedTangent[0] = 32767;
  v.tangentSign = 0;
  v.bitangentSign = 2;
  return v;
}

// A mesh kept alive for the hash, which borrows its arrays.
struct Mesh {
  std::vector<kyDrawVert> verts;
  std::vector<uint16_t> indexes;
  // A triangle whose front faces +z (segments running downward hit it), at height z.
  void AddQuadTri(float x0, float y0, float x1, float y1, float z, int st = 0) {
    const uint16_t base = static_cast<uint16_t>(verts.size());
    verts.push_back(Vert(x0, y0, z, st, st, 10));
    verts.push_back(Vert(x0, y1, z, st + 4096, st, 20));
    verts.push_back(Vert(x1, y0, z, st, st + 4096, 30));
    indexes.insert(indexes.end(), {base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2)});
  }
};

class TestTraceable : public kySurface_Traceable {
public:
  explicit TestTraceable(const Mesh& m) {
    for (const kyDrawVert& v : m.verts) verts.Append(v);
    for (uint16_t i : m.indexes) indexes.Append(i);
  }
};

}  // namespace

TEST(TriangleGrid, RayMissingTheBoundsTouchesNoStamp) {
  Mesh m;
  m.AddQuadTri(0, 0, 10, 10, 0);
  TestTraceable s(m);
  s.BuildTraceData(8, 4, 100.0f);
  float scale;
  kyDrawVert hit;
  EXPECT_FALSE(s.RayIntersection(kyVec3(50, 50, 5), kyVec3(0, 0, -1), scale, hit));
  EXPECT_EQ(s.checkCount, 0);
  EXPECT_TRUE(s.RayIntersection(kyVec3(1, 1, 5), kyVec3(0, 0, -1), scale, hit));
  EXPECT_EQ(s.checkCount, 1);
  EXPECT_FLOAT_EQ(scale, 5.0f);
  EXPECT_TRUE(hit.position.Compare(kyVec3(1, 1, 0), 1e-5f));
  kySurface_Traceable none;
  EXPECT_FALSE(none.RayIntersection(kyVec3(1, 1, 5), kyVec3(0, 0, -1), scale, hit));
}

TEST(TriangleGrid, FrontBackAndBehindTheStart) {
  Mesh m;
  m.AddQuadTri(0, 0, 10, 10, 0);
  TestTraceable s(m);
  s.BuildTraceData(8, 4, 100.0f);
  float scale;
  kyDrawVert hit;
  // From above the triangle's front is met; from below only without culling.
  EXPECT_TRUE(s.RayIntersection(kyVec3(1, 1, 5), kyVec3(0, 0, -1), scale, hit, true));
  EXPECT_TRUE(s.RayIntersection(kyVec3(1, 1, -5), kyVec3(0, 0, 1), scale, hit, false));
  EXPECT_FLOAT_EQ(scale, 5.0f);
  EXPECT_FALSE(s.RayIntersection(kyVec3(1, 1, -5), kyVec3(0, 0, 1), scale, hit, true));
  // A triangle behind the start is passed by.
  EXPECT_FALSE(s.RayIntersection(kyVec3(1, 1, -5), kyVec3(0, 0, -1), scale, hit));
}

TEST(TriangleGrid, MarchEndsAfterAThousandSteps) {
  Mesh m;
  m.AddQuadTri(100, 0, 110, 10, 0);
  m.AddQuadTri(0, 0, 10, 10, -50);
  TestTraceable s(m);
  s.BuildTraceData(16, 4, 10.0f);  // steps of 0.02: the march covers 20 units
  float scale;
  kyDrawVert hit;
  // Entering the grid at its top (z = 1) the march ends at z = -19, short of the triangle.
  EXPECT_FALSE(s.RayIntersection(kyVec3(1, 1, 30), kyVec3(0, 0, -1), scale, hit));
  s.BuildTraceData(16, 4, 100.0f);
  EXPECT_TRUE(s.RayIntersection(kyVec3(1, 1, 30), kyVec3(0, 0, -1), scale, hit));
  EXPECT_FLOAT_EQ(scale, 80.0f);
}

TEST(TriangleGrid, HitAtAVertexCarriesItsAttributes) {
  Mesh m;
  m.AddQuadTri(0, 0, 10, 10, 0, 100);
  TestTraceable s(m);
  s.BuildTraceData(4, 4, 100.0f);
  kyDrawVert hit;
  s.InterpolateVertex(kyVec3(0, 0, 0), 0, hit);
  EXPECT_EQ(hit.texCoord[0], 100);
  EXPECT_EQ(hit.texCoord[1], 100);
  EXPECT_EQ(hit.color[0], 10);
  EXPECT_EQ(hit.normalSign, 2);
  EXPECT_EQ(hit.packedNormal[0], 0);
  EXPECT_EQ(hit.packedTangent[0], 32767);
  EXPECT_EQ(hit.bitangentSign, 2);
  // The bin hash's hit exactly at a vertex is the same vertex.
  kyTriHash hash(m.verts.data(), 3, m.indexes.data(), 3, 4);
  kyDrawVert r;
  ASSERT_TRUE(hash.TraceSegment(kyVec3(0, 0, 5), kyVec3(0, 0, -5), r));
  EXPECT_EQ(std::memcmp(&r, &hit, sizeof(r)), 0);
}

TEST(TriHash, BinsPerAxisRoundDownToPowersOfTwo) {
  Mesh m;
  m.AddQuadTri(0, 0, 10, 10, 0);
  const int cases[][2] = {{64, 64}, {100, 64}, {6, 4}, {1, 1}, {0, 1}};
  for (const auto& c : cases) {
    kyTriHash hash(m.verts.data(), 3, m.indexes.data(), 3, c[0]);
    EXPECT_EQ(hash.GetNumBins(), c[1]) << c[0];
  }
}

TEST(TriHash, EmptyMeshWarnsOfBadBoundsAndNeverHits) {
  kyTestEnv::common.Clear();
  kyTriHash hash(nullptr, 0, static_cast<const uint16_t*>(nullptr), 0, 8);
  ASSERT_EQ(kyTestEnv::common.warnings.size(), 1u);
  EXPECT_EQ(kyTestEnv::common.warnings[0],
            "CreateTriHash: bad bounds: (1000000015047466219876688855040.000000 1000000015047466219876688855040.000000 "
            "1000000015047466219876688855040.000000) to (-1000000015047466219876688855040.000000 "
            "-1000000015047466219876688855040.000000 -1000000015047466219876688855040.000000)");
  kyDrawVert result;
  EXPECT_FALSE(hash.TraceSegment(kyVec3(0, 0, 10), kyVec3(0, 0, -10), result));
}

TEST(TriHash, SegmentsHitTheNearestFrontWithinTheirLength) {
  Mesh m;
  m.AddQuadTri(0, 0, 8, 8, 0);
  m.AddQuadTri(0, 0, 8, 8, 2, 4096);  // same bins, nearer from above, first in the bins' lists
  kyTriHash hash(m.verts.data(), int(m.verts.size()), m.indexes.data(), int(m.indexes.size()), 4);
  kyDrawVert r;
  ASSERT_TRUE(hash.TraceSegment(kyVec3(1, 2, 10), kyVec3(1, 2, -10), r));
  EXPECT_TRUE(r.position.Compare(kyVec3(1, 2, 2), 1e-5f));
  // The same two triangles built the other way round: the nearer one, now last in the lists, still wins.
  Mesh swapped;
  swapped.AddQuadTri(0, 0, 8, 8, 2, 4096);
  swapped.AddQuadTri(0, 0, 8, 8, 0);
  const kyTriHash other(swapped.verts.data(), 6, swapped.indexes.data(), 6, 4);
  kyDrawVert r2;
  ASSERT_TRUE(other.TraceSegment(kyVec3(1, 2, 10), kyVec3(1, 2, -10), r2));
  EXPECT_TRUE(r2.position.Compare(kyVec3(1, 2, 2), 1e-5f));
  // s and t blend the corners by area: (1, 2) in the triangle (0,0) (0,8) (8,0).
  EXPECT_EQ(r.texCoord[0], 4096 + 1024);
  EXPECT_EQ(r.texCoord[1], 4096 + 512);
  EXPECT_EQ(r.color[0], static_cast<uint8_t>(10 * 0.625f + 20 * 0.25f + 30 * 0.125f));

  struct Case {
    kyVec3 start, end;
    bool hit;
  } cases[] = {
      {{1, 2, 10}, {1, 2, 3}, false},    // ends before the first plane
      {{1, 2, -10}, {1, 2, 10}, false},  // from below: back faces are never hit
      {{1, 2, 1}, {1, 2, -1}, true},     // starts between the two, shorter than a bin, across a bin boundary
      {{1, 2, -1}, {1, 2, -5}, false},   // both planes behind the start
      {{20, 20, 10}, {20, 20, -10}, false},
      {{100, 100, 100}, {120, 100, 100}, false},  // outside the bounds
      {{1, 2, 10}, {1, 2, 10}, false},            // degenerate
      {{-199, 1, 1}, {201, 1, -1}, true},         // starts outside the grid and walks in
      {{-1e8f, -1e8f, 5}, {1e8f, -1e8f, 5}, false},  // far away, never entering the bounds
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hash.TraceSegment(c.start, c.end, r), c.hit) << c.start.x << " " << c.start.z << " -> " << c.end.z;
    if (!c.hit) {
      const kyDrawVert zero{};
      EXPECT_EQ(std::memcmp(&r, &zero, sizeof(r)), 0);
    }
  }
}

TEST(TriHash, ASegmentStartingPastAPlaneIsNotHitBehind) {
  // The segment's line crosses the triangle within the edge tolerance while its plane is behind the
  // start: that is no hit.
  Mesh m;
  m.AddQuadTri(0, 0, 8, 8, 0);
  kyTriHash hash(m.verts.data(), 3, m.indexes.data(), 3, 1);
  kyDrawVert r;
  EXPECT_FALSE(hash.TraceSegment(kyVec3(1, 1, -0.5f), kyVec3(1, 1, -3), r));
  kyDrawVert result{};
  EXPECT_EQ(hash.TestTriangle(0, kyVec3(1, 1, -0.5f), kyVec3(0, 0, -1), 7.0f, 7.0f, result), 7.0f);
}

TEST(TriHash, LargeTrianglesAreLinkedInEveryBinTheyTouch) {
  Mesh m;
  m.AddQuadTri(0, 0, 1000, 1000, 0);
  kyTriHash hash(m.verts.data(), 3, m.indexes.data(), 3, 8);
  // Bounds -64 .. 1064 in x and y, -64 .. 64 in z: bins of 141 x 141 x 16; the triangle touches
  // bins 0 .. 7 in x and y and the two bins around z = 0.
  EXPECT_EQ(hash.GetNumLinks(), 8 * 8 * 2);
  EXPECT_EQ(hash.GetBinCount(3, 3, 3), 1);
  EXPECT_EQ(hash.GetBinCount(3, 3, 4), 1);
  EXPECT_EQ(hash.GetBinCount(3, 3, 5), 0);
  EXPECT_EQ(hash.GetBinCount(8, 0, 0), -1);
  kyDrawVert r;
  EXPECT_TRUE(hash.TraceSegment(kyVec3(900, 5, 30), kyVec3(5, 900, -30), r));
  EXPECT_NEAR(r.position.z, 0.0f, 1e-4f);
  // Building again replaces the first build (nothing leaks, nothing is linked twice).
  hash.CreateTriHash();
  EXPECT_EQ(hash.GetNumLinks(), 8 * 8 * 2);
  kyDrawVert again;
  EXPECT_TRUE(hash.TraceSegment(kyVec3(900, 5, 30), kyVec3(5, 900, -30), again));
  EXPECT_EQ(std::memcmp(&r, &again, sizeof(r)), 0);
}

TEST(TriHash, StopsBuildingAtTheLinkLimitWithAWarning) {
  // 70 triangles over 128 x 128 bins each need more than the 1,048,576 links of one block.
  Mesh m;
  for (int i = 0; i < 70; i++) m.AddQuadTri(0, 0, 1000, 1000, 0.5f);
  kyTestEnv::common.Clear();
  kyTriHash hash(m.verts.data(), int(m.verts.size()), m.indexes.data(), int(m.indexes.size()), 128, 1);
  ASSERT_EQ(kyTestEnv::common.warnings.size(), 1u);
  EXPECT_EQ(kyTestEnv::common.warnings[0],
            "CreateTriHash: more than 1048576 triangle-bin links; triangles from 40 of 70 are left out");
  EXPECT_EQ(hash.GetNumLinks(), TRIHASH_LINKS_PER_BLOCK);
  // Each triangle touches bins 7..120 in x and y and 63..64 in z (25,992 links); the 41st gets the
  // 8,896 links left, in bin order: 39 whole x columns and the first four bins of the next.
  EXPECT_EQ(hash.GetBinCount(7, 7, 63), 41);
  EXPECT_EQ(hash.GetBinCount(45, 120, 64), 41);
  EXPECT_EQ(hash.GetBinCount(46, 8, 64), 41);
  EXPECT_EQ(hash.GetBinCount(46, 9, 63), 40);
  EXPECT_EQ(hash.GetBinCount(120, 120, 64), 40);
  EXPECT_EQ(hash.GetBinCount(6, 7, 63), 0);
  kyDrawVert r;
  EXPECT_TRUE(hash.TraceSegment(kyVec3(10, 10, 10), kyVec3(10, 10, -10), r));
}

TEST(TriHash, OfHitsAtOneDistanceTheFirstInTheBinListWins) {
  // Triangles on one plane: each bin lists the triangle made last first, and a later hit at the
  // same distance does not replace an earlier one, so the last triangle's texture coordinates come
  // back wherever the bins split the segment, with the lists one block of four or several.
  for (int count : {2, 11}) {
    Mesh m;
    for (int i = 0; i < count; i++) m.AddQuadTri(0, 0, 8, 8, 0, 2048 * i);
    for (int bins : {1, 4, 16}) {
      const kyTriHash hash(m.verts.data(), int(m.verts.size()), m.indexes.data(), int(m.indexes.size()), bins);
      kyDrawVert r;
      ASSERT_TRUE(hash.TraceSegment(kyVec3(1, 2, 10), kyVec3(1, 2, -10), r));
      EXPECT_EQ(r.texCoord[0], 2048 * (count - 1) + 1024) << count << " triangles, " << bins << " bins";
    }
  }
}

TEST(TriHash, ThirtyTwoBitIndexesTraceAsSixteenBitOnesAndReachPastTheirRange) {
  // A 300 x 300 grid of vertexes (90,000: past what 16 bits can name) over 0 .. 299 with heights
  // rising in x; the vertex numbers a hit carries must be the far ones, not wrapped at 65536.
  const int n = 300;
  std::vector<kyDrawVert> verts;
  for (int y = 0; y < n; y++) {
    for (int x = 0; x < n; x++) verts.push_back(Vert(float(x), float(y), 0.01f * float(x), x * 4, y * 4, uint8_t(y)));
  }
  std::vector<uint32_t> indexes;
  for (int y = 0; y + 1 < n; y++) {
    for (int x = 0; x + 1 < n; x++) {
      const uint32_t a = uint32_t(y * n + x), b = a + 1, c = a + uint32_t(n), d = c + 1;
      indexes.insert(indexes.end(), {a, d, b, a, c, d});
    }
  }
  kyTriHash wide(verts.data(), int(verts.size()), indexes.data(), int(indexes.size()), 32);
  struct Case {
    float x, y;
  } cases[] = {{0.5f, 0.5f}, {150.25f, 280.5f}, {298.5f, 298.5f}, {10.75f, 250.25f}};
  for (const Case& c : cases) {
    kyDrawVert r;
    ASSERT_TRUE(wide.TraceSegment(kyVec3(c.x, c.y, 50), kyVec3(c.x, c.y, -50), r)) << c.x << " " << c.y;
    EXPECT_NEAR(r.position.x, c.x, 1e-3f);
    EXPECT_NEAR(r.position.y, c.y, 1e-3f);
    EXPECT_NEAR(r.position.z, 0.01f * c.x, 1e-3f);
    EXPECT_NEAR(r.texCoord[1], 4.0f * c.y, 1.0f) << "the row's texture coordinate";
  }

  // A band of the same grid small enough for 16 bits: both forms give the same hits, bit for bit.
  const int rows = 60;
  std::vector<uint16_t> narrow;
  std::vector<uint32_t> wideBand;
  for (int y = 0; y + 1 < rows; y++) {
    for (int x = 0; x + 1 < n; x++) {
      const uint32_t a = uint32_t(y * n + x), b = a + 1, c = a + uint32_t(n), d = c + 1;
      for (uint32_t i : {a, d, b, a, c, d}) {
        narrow.push_back(uint16_t(i));
        wideBand.push_back(i);
      }
    }
  }
  const kyTriHash h16(verts.data(), rows * n, narrow.data(), int(narrow.size()), 32);
  const kyTriHash h32(verts.data(), rows * n, wideBand.data(), int(wideBand.size()), 32);
  EXPECT_EQ(h16.GetNumLinks(), h32.GetNumLinks());
  for (int i = 0; i < 200; i++) {
    const kyVec3 start(float(i % 37) * 7.9f + 0.3f, float(i % 29) * 2.0f + 0.1f, 40.0f);
    const kyVec3 end(start.x + float(i % 5) - 2.0f, start.y + float(i % 3), -40.0f);
    kyDrawVert r16, r32;
    const bool hit16 = h16.TraceSegment(start, end, r16);
    ASSERT_EQ(hit16, h32.TraceSegment(start, end, r32)) << i;
    EXPECT_EQ(std::memcmp(&r16, &r32, sizeof(r16)), 0) << i;
  }
}
