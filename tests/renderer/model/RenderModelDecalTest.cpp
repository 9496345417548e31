// Projected decals: the projection volume, clipping onto model triangles, the per-entity records
// with their limits, fades and removal, and the decal model.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "corelib/geometry/Winding.h"
#include "renderer/frontend/DrawSurfaces.h"
#include "renderer/model/RenderModelDecal.h"
#include "renderer/trisurf/TriSurfCleanup.h"
#include "tests/renderer/model/DecalTestEnv.h"

namespace {

// Builds projection volumes from a winding, clips model triangles against them and checks what
// lands in kyRenderModelDecal records or in the decal model. Project fills info, whose planes,
// fade depth and material the later steps read, so it runs before windings are appended or decals
// created. Records form a chain linked by next, which a test owns and hands to FreeChain unless
// RemoveFadedDecals or FreeEmptyDecals has already emptied it. Times are in milliseconds: a
// record's triangles hold their colour for 1000, fade for 500 and can then be removed.
class DecalTest : public DecalTestBase {
protected:
  kyFixedWinding winding;
  decalProjection_t info{};

  // The square of 10 units at z = 0 projected from (5, 5, 20) or along its normal.
  void Project(bool parallel, float fadeDepth = 1.0f, float originHeight = 20.0f) {
    Square(winding, 0.0f, 10.0f, 0.0f);
    ASSERT_TRUE(kyRenderModelDecal::CreateProjectionInfo(info, winding, kyVec3(5, 5, originHeight), parallel,
                                                         fadeDepth, &material, 0, 0));
  }
  // A convex winding of n points around (5, 5) at height z, clockwise seen from +z.
  static void Polygon(kyWinding& w, int n, float z, float radius = 2.0f) {
    w.Clear();
    for (int i = 0; i < n; i++) {
      const float a = -6.2831853f * static_cast<float>(i) / static_cast<float>(n);
      w.AddPoint(kyVec5(5.0f + radius * std::cos(a), 5.0f + radius * std::sin(a), z, 0.5f, 0.5f));
    }
  }
  // A record holding one triangle started at time 0, 20 units in front of a winding whose fade
  // zones are 8 deep and whose origin's plane is 40 units away: fully faded in.
  kyRenderModelDecal* TriangleRecord() {
    Project(true, 8.0f, 40.0f);
    kyRenderModelDecal* decals = kyRenderModelDecal::Alloc();
    kyFixedWinding w;
    Polygon(w, 3, 20.0f);
    decals->AppendWinding(&w, &material, info.fadePlanes, info.fadeDepth, 0, 0);
    return decals;
  }
  static int NumRecords(const kyRenderModelDecal* d) {
    int n = 0;
    for (; d; d = d->next) n++;
    return n;
  }
  // The link is read before Free, because the record may not be touched afterwards. An empty chain
  // is accepted.
  static void FreeChain(kyRenderModelDecal* d) {
    while (d) {
      kyRenderModelDecal* next = d->next;
      kyRenderModelDecal::Free(d);
      d = next;
    }
  }
};

TEST_F(DecalTest, ProjectionNeedsFourPointsAndWindingsThatGiveUsableAxes) {
  // The message doubles as the expected result: null means the projection succeeds and prints
  // nothing.
  struct Case {
    const char* what;
    std::vector<kyVec5> points;
    float fadeDepth;
    const char* message;  // null: accepted
  };
  const char* const notFour = "kyRenderModelDecal::CreateProjectionInfo: winding must have 4 points\n";
  // The same message covers texture coordinates without area, such as (0, 0), (1, 1), (2, 2),
  // where 1 * 2 - 1 * 2 is 0, and corners that coincide although their texture coordinates do span
  // an area.
  const char* const noArea = "kyRenderModelDecal::CreateProjectionInfo: winding's texture coordinates span no area\n";
  const Case cases[] = {
      {"square", {{0, 0, 0, 0, 0}, {0, 10, 0, 0, 1}, {10, 10, 0, 1, 1}, {10, 0, 0, 1, 0}}, 1.0f, nullptr},
      {"three points", {{0, 0, 0, 0, 0}, {0, 10, 0, 0, 1}, {10, 10, 0, 1, 1}}, 1.0f, notFour},
      {"five points",
       {{0, 0, 0, 0, 0}, {0, 10, 0, 0, 1}, {5, 12, 0, 0, 1}, {10, 10, 0, 1, 1}, {10, 0, 0, 1, 0}},
       1.0f,
       notFour},
      {"one texture coordinate everywhere",
       {{0, 0, 0, 0.5f, 0.5f}, {0, 10, 0, 0.5f, 0.5f}, {10, 10, 0, 0.5f, 0.5f}, {10, 0, 0, 0.5f, 0.5f}},
       1.0f,
       noArea},
      {"texture coordinates on a line",
       {{0, 0, 0, 0, 0}, {0, 10, 0, 1, 1}, {10, 10, 0, 2, 2}, {10, 0, 0, 3, 3}},
       1.0f,
       noArea},
      {"corners in one point", {{1, 1, 0, 0, 0}, {1, 1, 0, 0, 1}, {1, 1, 0, 1, 1}, {1, 1, 0, 1, 0}}, 1.0f, noArea},
      {"fade depth 0",
       {{0, 0, 0, 0, 0}, {0, 10, 0, 0, 1}, {10, 10, 0, 1, 1}, {10, 0, 0, 1, 0}},
       0.0f,
       "kyRenderModelDecal::CreateProjectionInfo: fadeDepth must be a finite value other than 0\n"},
  };
  for (const Case& c : cases) {
    kyFixedWinding w;
    for (const kyVec5& p : c.points) w.AddPoint(p);
    // Output is compared as a whole string, so text left by the previous case would fail this one.
    env.recorded.Clear();
    decalProjection_t out{};
    const bool made = kyRenderModelDecal::CreateProjectionInfo(out, w, kyVec3(5, 5, 20), true, c.fadeDepth,
                                                               &material, 0, 0);
    EXPECT_EQ(made, c.message == nullptr) << c.what;
    EXPECT_EQ(env.recorded.printed, c.message ? c.message : "") << c.what;
    // A refused projection promises nothing about out, so its planes are examined only after
    // success.
    if (!made) continue;
    // Four edge planes and two depth planes; a division by a zero length or area would show up
    // here as an infinity or NaN.
    for (int j = 0; j < 6; j++) {
      for (int k = 0; k < 4; k++) EXPECT_TRUE(std::isfinite(out.boundingPlanes[j][k])) << c.what;
    }
  }
}

// The comparisons are exact on purpose: a component of 0.99999994 would fail. Edge normals point
// out of the volume, so a point inside has a distance of at most 0 to each bounding plane.
TEST_F(DecalTest, AxisNormalsAreSnappedToExactlyOne) {
  // Sides whose normalised normals are not exact without the snap.
  for (float side : {3.0f, 7.0f, 10.0f, 13.7f, 0.3f}) {
    Square(winding, 0.0f, side, 0.0f);
    ASSERT_TRUE(kyRenderModelDecal::CreateProjectionInfo(info, winding, kyVec3(1, 1, 20), true, 1.0f, &material, 0, 0));
    const kyVec3 expected[4] = {{-1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, -1, 0}};
    for (int j = 0; j < 4; j++) {
      EXPECT_EQ(info.boundingPlanes[j].Normal(), expected[j]) << side << " edge " << j;
    }
    // Depth is bounded by z <= 20 at the origin and z >= 0 at the winding. With parallel rays just
    // the origin's height counts: for the side 0.3 the origin at (1, 1) is not even above the
    // square.
    EXPECT_EQ(info.boundingPlanes[4], kyPlane(0, 0, 1, -20)) << side;
    EXPECT_EQ(info.boundingPlanes[5], kyPlane(0, 0, -1, 0)) << side;
    // Fade planes give negative distances inside their fade zones and positive ones between them:
    // at z = 10 both give 9, while z = 0.5 gives -0.5 to the first.
    EXPECT_EQ(info.fadePlanes[0], kyPlane(0, 0, 1, -1)) << side;
    EXPECT_EQ(info.fadePlanes[1], kyPlane(0, 0, -1, 19)) << side;
  }
}

// A texture axis is a plane whose distance at a point is the texture coordinate there. In the
// third winding s falls from 1 to 0 as x goes from 0 to 8, so x = 2 would give 0.75. The second
// one shows that coordinates above 1 are kept.
TEST_F(DecalTest, TextureAxesGiveEachCornerItsOwnCoordinates) {
  // A square, a rotated square and a sheared-free rectangle with its texture turned a quarter.
  const std::vector<std::vector<kyVec5>> windings = {
      {{0, 0, 0, 0, 0}, {0, 10, 0, 0, 1}, {10, 10, 0, 1, 1}, {10, 0, 0, 1, 0}},
      {{5, 0, 3, 0.25f, 0.5f}, {0, 5, 3, 0.25f, 1.5f}, {5, 10, 3, 1.25f, 1.5f}, {10, 5, 3, 1.25f, 0.5f}},
      {{0, 0, 2, 1, 0}, {0, 0, 6, 1, 1}, {8, 0, 6, 0, 1}, {8, 0, 2, 0, 0}},
  };
  for (size_t w = 0; w < windings.size(); w++) {
    kyFixedWinding fixed;
    for (const kyVec5& p : windings[w]) fixed.AddPoint(p);
    ASSERT_TRUE(kyRenderModelDecal::CreateProjectionInfo(info, fixed, kyVec3(4, 30, 4), false, 1.0f, &material, 0, 0));
    for (const kyVec5& p : windings[w]) {
      const kyVec3 xyz(p.x, p.y, p.z);
      EXPECT_NEAR(info.textureAxis[0].Distance(xyz), p.s, 1e-5f) << "winding " << w;
      EXPECT_NEAR(info.textureAxis[1].Distance(xyz), p.t, 1e-5f) << "winding " << w;
    }
  }
}

// Each shape runs against a parallel or a perspective volume. A triangle culled early leaves the
// record without a material; one that gets as far as clipping gives the record its material even
// if no vertex survives.
TEST_F(DecalTest, TrianglesAreSkippedClippedOrTakenByTheVolume) {
  struct Case {
    const char* what;
    bool parallel;
    std::vector<kyVec3> triangle;
    bool facePlanes;
    int verts;      // in the record afterwards
    bool material;  // the record took the material
    float maxX;     // of the points taken
    int16_t firstS;
  };
  const std::vector<kyVec3> inside = {{2, 2, 5}, {2, 8, 5}, {8, 8, 5}};
  const std::vector<kyVec3> outside = {{12, 2, 5}, {12, 8, 5}, {18, 8, 5}};
  // The corner at x = 15 is cut off, which turns the triangle into a quad: 4 vertexes and 3 * (4 -
  // 2) = 6 indexes. The perspective limit of 8.75 follows from the height: at z = 5 the volume has
  // 15/20 of its base width, 5 + 5 * 0.75.
  const std::vector<kyVec3> crossing = {{5, 2, 5}, {5, 8, 5}, {15, 8, 5}};
  const std::vector<kyVec3> away = {{2, 2, 5}, {8, 8, 5}, {2, 8, 5}};
  const Case cases[] = {
      // Parallel: s at the vertex itself (0.2); perspective: at its projection onto the winding
      // plane from the origin, (1, 1, 0), so 0.1.
      {"parallel inside", true, inside, false, 3, true, 8.0f, 819},
      {"perspective inside", false, inside, false, 3, true, 8.0f, 409},
      {"parallel outside an edge plane", true, outside, false, 0, false, 0.0f, 0},
      {"perspective outside an edge plane", false, outside, false, 0, false, 0.0f, 0},
      // The parallel volume ends at x = 10; the perspective one narrows to x = 8.75 at z = 5.
      {"parallel crossing an edge", true, crossing, false, 4, true, 10.0f, 2048},
      {"perspective crossing an edge", false, crossing, false, 4, true, 8.75f, 2048},
      {"facing away, face planes", true, away, true, 0, false, 0.0f, 0},
      {"facing away, no face planes", false, away, false, 0, true, 0.0f, 0},
  };
  for (const Case& c : cases) {
    Project(c.parallel);
    kyRenderModelStatic model;
    model.InitEmpty("target");
    AddTriangles(model, 0, &material, c.triangle, c.facePlanes);
    kyRenderModelDecal* decals = kyRenderModelDecal::Alloc();
    kyRenderModelDecal::CreateDecal(decals, &model, info);
    EXPECT_EQ(NumRecords(decals), 1) << c.what;
    EXPECT_EQ(decals->tri.numVerts, c.verts) << c.what;
    EXPECT_EQ(decals->tri.numIndexes, c.verts ? 3 * (c.verts - 2) : 0) << c.what;
    EXPECT_EQ(decals->material != nullptr, c.material) << c.what;
    float maxX = 0.0f;
    for (int v = 0; v < decals->tri.numVerts; v++) {
      maxX = std::max(maxX, decals->verts[v].position.x);
      // The side planes are vertical or slanted, but the triangle is level at z = 5 and clear of
      // both fade planes, so each cut point keeps that height.
      EXPECT_FLOAT_EQ(decals->verts[v].position.z, 5.0f) << c.what;
    }
    EXPECT_NEAR(maxX, c.maxX, 1e-3f) << c.what;
    if (c.verts) {
      // The tolerance of 1 allows for truncation: 0.2 * 4096 is 819.2 and 0.1 * 4096 is 409.6.
      EXPECT_NEAR(decals->verts[0].texCoord[0], c.firstS, 1) << c.what;
    }
    // Emptiness goes by the material, not the vertex count: the case facing away without face
    // planes holds no vertexes yet keeps its record. The call may set the head to null, which
    // FreeChain accepts.
    kyRenderModelDecal::FreeEmptyDecals(&decals);
    EXPECT_EQ(decals != nullptr, c.material) << c.what;
    FreeChain(decals);
  }
}

TEST_F(DecalTest, SurfacesThatRefuseOverlaysTakeDecalsOnlyWhenForced) {
  Project(true);
  kyDecalTestMaterial refusing("refusing");
  refusing.allowOverlays = false;
  kyRenderModelStatic model;
  model.InitEmpty("target");
  AddTriangles(model, 0, &refusing, {{2, 2, 5}, {2, 8, 5}, {8, 8, 5}});
  // Each pass gets a new record, so the three vertexes of the forced pass cannot be left over from
  // the other one.
  for (bool force : {false, true}) {
    info.force = force;
    kyRenderModelDecal* decals = kyRenderModelDecal::Alloc();
    kyRenderModelDecal::CreateDecal(decals, &model, info);
    EXPECT_EQ(decals->tri.numVerts, force ? 3 : 0);
    FreeChain(decals);
  }
}

// A winding of n points costs n vertexes and 3 * (n - 2) indexes, and either total can fill the
// record first. The fills are chosen so that one limit is hit while the other still has room: six
// pentagons plus one make 35 vertexes, within 39, but 69 indexes.
TEST_F(DecalTest, AFullRecordMovesTheAppendToANewRecord) {
  Project(true);
  struct Case {
    const char* what;
    std::vector<int> fill;  // windings by point count, in order
    int next;               // the point count appended last
    int records;
  };
  const Case cases[] = {
      // 5 quads and 5 triangles: 35 vertexes, 45 indexes; 35 + 5 > 39.
      {"vertex limit", {4, 4, 4, 4, 4, 3, 3, 3, 3, 3}, 5, 2},
      {"vertex room left", {4, 4, 4, 4, 4, 3, 3, 3, 3, 3}, 4, 1},
      // 6 pentagons: 30 vertexes, 54 indexes; 54 + 15 > 65.
      {"index limit", {5, 5, 5, 5, 5, 5}, 5, 2},
      {"index room left", {5, 5, 5, 5, 5, 5}, 3, 1},
  };
  for (const Case& c : cases) {
    kyRenderModelDecal* decals = kyRenderModelDecal::Alloc();
    kyFixedWinding w;
    for (int n : c.fill) {
      Polygon(w, n, 5.0f);
      decals->AppendWinding(&w, &material, info.fadePlanes, info.fadeDepth, 0, 0);
    }
    const int vertsBefore = decals->tri.numVerts;
    Polygon(w, c.next, 5.0f);
    decals->AppendWinding(&w, &material, info.fadePlanes, info.fadeDepth, 0, 0);
    EXPECT_EQ(NumRecords(decals), c.records) << c.what;
    if (c.records == 2) {
      // The winding moves on whole: the full record is left as it was and the next one gets every
      // vertex, so no polygon is shared between records.
      EXPECT_EQ(decals->tri.numVerts, vertsBefore) << c.what;
      EXPECT_EQ(decals->next->tri.numVerts, c.next) << c.what;
      EXPECT_EQ(decals->next->tri.numIndexes, 3 * (c.next - 2)) << c.what;
      EXPECT_EQ(decals->next->material, &material) << c.what;
    }
    EXPECT_LE(decals->tri.numVerts, 39) << c.what;
    EXPECT_LE(decals->tri.numIndexes, 60) << c.what;
    FreeChain(decals);
  }
}

// Passing such a winding along the chain would meet the same refusal in each new record, so the
// size has to be checked before a record is added. The chain therefore stays at one record.
TEST_F(DecalTest, AWindingNoRecordCouldHoldIsDropped) {
  Project(true);
  kyRenderModelDecal* decals = kyRenderModelDecal::Alloc();
  kyFixedWinding w;
  Polygon(w, 40, 5.0f);  // 40 vertexes: no empty record takes it either
  decals->AppendWinding(&w, &material, info.fadePlanes, info.fadeDepth, 0, 0);
  EXPECT_EQ(NumRecords(decals), 1);
  EXPECT_EQ(decals->tri.numVerts, 0);
  FreeChain(decals);
}

TEST_F(DecalTest, RecordsHoldOneMaterial) {
  Project(true);
  kyDecalTestMaterial other("other");
  kyRenderModelDecal* decals = kyRenderModelDecal::Alloc();
  kyFixedWinding w;
  Polygon(w, 3, 5.0f);
  decals->AppendWinding(&w, &material, info.fadePlanes, info.fadeDepth, 0, 0);
  decals->AppendWinding(&w, &other, info.fadePlanes, info.fadeDepth, 0, 0);
  // The third winding returns to the first record, because its material matches and it has room: 3
  // + 3 = 6 vertexes. The other material does not close the earlier record.
  decals->AppendWinding(&w, &material, info.fadePlanes, info.fadeDepth, 0, 0);
  ASSERT_EQ(NumRecords(decals), 2);
  EXPECT_EQ(decals->material, &material);
  EXPECT_EQ(decals->tri.numVerts, 6);
  EXPECT_EQ(decals->next->material, &other);
  FreeChain(decals);
}

// The fade is the distance into the volume over the fade depth, taken from whichever end is
// nearer: 2 / 8 = 0.25 near the winding and (40 - 36) / 8 = 0.5 near the origin. Colour bytes
// truncate, so 0.25 * 255 = 63.75 is stored as 63.
TEST_F(DecalTest, DepthFadesAcrossTheVolume) {
  // fadeDepth 8, the origin's plane 40 units in front of the winding.
  Project(true, 8.0f, 40.0f);
  const struct {
    float height;
    float fade;
    uint8_t color;
  } cases[] = {
      {0.0f, 0.0f, 0},    // on the winding plane: x = 1 > 0.99
      {2.0f, 0.25f, 63},  // 2 units in front
      {8.0f, 1.0f, 255},  {20.0f, 1.0f, 255}, {32.0f, 1.0f, 255},  // 8 in front to 8 short of the origin
      {36.0f, 0.5f, 127}, {40.0f, 0.0f, 0},
  };
  for (const auto& c : cases) {
    kyRenderModelDecal* decals = kyRenderModelDecal::Alloc();
    kyFixedWinding w;
    Polygon(w, 3, c.height);
    decals->AppendWinding(&w, &material, info.fadePlanes, info.fadeDepth, 0, 0);
    ASSERT_EQ(decals->tri.numVerts, 3) << c.height;
    // Index 3 is checked along with index 0 because the fade scales the fourth byte as well, not
    // just the first three.
    for (int v = 0; v < 3; v++) {
      EXPECT_FLOAT_EQ(decals->depthFade[v], c.fade) << c.height;
      EXPECT_EQ(decals->verts[v].color[0], c.color) << c.height;
      EXPECT_EQ(decals->verts[v].color[3], c.color) << c.height;
    }
    FreeChain(decals);
  }
}

// The fade is stored per vertex and interpolated between them. Unsplit, this triangle would run
// from 0.25 at z = 2 to 1 at z = 14 and show 0.625 at z = 8, where the fade should already be 1.
TEST_F(DecalTest, TrianglesCrossingAFadePlaneAreSplitAtIt) {
  Project(true, 8.0f, 40.0f);
  kyRenderModelStatic model;
  model.InitEmpty("target");
  // A slope facing mostly up, rising from z = 2 through the front fade plane at z = 8 to z = 14.
  AddTriangles(model, 0, &material, {{2, 2, 2}, {2, 8, 2}, {8, 8, 14}});
  kyRenderModelDecal* decals = kyRenderModelDecal::Alloc();
  kyRenderModelDecal::CreateDecal(decals, &model, info);
  // Two pieces meeting at z = 8: a quad in the fade zone and a triangle beyond it.
  EXPECT_EQ(decals->tri.numVerts, 7);
  EXPECT_EQ(decals->tri.numIndexes, 9);
  // The cut points are (5, 5, 8) and (5, 8, 8). The two pieces do not share vertexes, so each
  // point is stored twice.
  int onPlane = 0;
  for (int v = 0; v < decals->tri.numVerts; v++) {
    if (std::fabs(decals->verts[v].position.z - 8.0f) < 1e-4f) onPlane++;
  }
  EXPECT_EQ(onPlane, 4);
  FreeChain(decals);
}

TEST_F(DecalTest, ColoursStayThenFadeAndTheTrianglesGoWhenFaded) {
  kyRenderModelDecal* decals = TriangleRecord();
  EXPECT_EQ(decals->endTime, 1500);
  viewEntity_t space{};
  // After 1000 ms the colour falls over the next 500: at 1100 it is 0.8 * 255 = 204, at 1250 it is
  // 127.5, truncated to 127. Drawing does not remove anything, so a finished record still adds a
  // surface at 1600, in black.
  const struct {
    int time;
    uint8_t color;
  } timeline[] = {{0, 255}, {1000, 255}, {1100, 204}, {1250, 127}, {1500, 0}, {1600, 0}};
  int drawn = 0;
  for (const auto& step : timeline) {
    view.renderView.time = step.time;
    kyRenderModelDecal::AddDecalDrawSurf(decals, &space);
    ASSERT_EQ(view.surfCount, ++drawn) << step.time;
    const drawSurf_t* surf = view.surfList[view.surfCount - 1];
    EXPECT_EQ(surf->material, &material);
    // Fading a copy leaves the record's own colours at their full value, from which the next
    // frame's fade is worked out.
    EXPECT_NE(surf->geo, &decals->tri) << "drawn from a per-frame copy";
    const kyDrawVert* drawnVerts = cache.Read<kyDrawVert>(surf->geo->ambientCache);
    for (int v = 0; v < 3; v++) {
      EXPECT_EQ(drawnVerts[v].color[0], step.color) << step.time;
      EXPECT_EQ(drawnVerts[v].color[3], step.color) << step.time;
    }
  }
  // Removal includes the end time itself: at 1499 the triangle stays, at 1500 it goes. The
  // returned head replaces the old one, which may have been freed, and a null result leaves
  // nothing for the test to free.
  decals = kyRenderModelDecal::RemoveFadedDecals(decals, 1499);
  ASSERT_NE(decals, nullptr);
  EXPECT_EQ(decals->tri.numIndexes, 3);
  decals = kyRenderModelDecal::RemoveFadedDecals(decals, 1500);
  EXPECT_EQ(decals, nullptr);
}

TEST_F(DecalTest, RemovingFadedTrianglesCompactsTheRestAndFreesEmptyRecords) {
  Project(true, 8.0f, 40.0f);
  kyDecalTestMaterial other("other");
  kyRenderModelDecal* decals = kyRenderModelDecal::Alloc();
  kyFixedWinding older, newer;
  Polygon(older, 4, 20.0f);
  Polygon(newer, 3, 30.0f);
  decals->AppendWinding(&older, &material, info.fadePlanes, info.fadeDepth, 0, 0);
  decals->AppendWinding(&newer, &material, info.fadePlanes, info.fadeDepth, 1000, 0);
  decals->AppendWinding(&older, &other, info.fadePlanes, info.fadeDepth, 0, 0);  // a second record
  ASSERT_EQ(NumRecords(decals), 2);
  // The quad took vertexes 0 to 3, so the newer triangle begins at 4. The value is saved now
  // because compaction moves it to 0.
  const float newerFade = decals->depthFade[4];

  // At 1500 the quads started at 0 have run out in both records. The survivor's vertexes 4, 5, 6
  // move down to 0, 1, 2, and its indexes, start times and depth fades must move with them or they
  // would describe the wrong triangle.
  decals = kyRenderModelDecal::RemoveFadedDecals(decals, 1500);
  ASSERT_EQ(NumRecords(decals), 1) << "the record whose every triangle faded is freed";
  EXPECT_EQ(decals->material, &material);
  ASSERT_EQ(decals->tri.numVerts, 3);
  ASSERT_EQ(decals->tri.numIndexes, 3);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(decals->indexes[i], i);
    EXPECT_EQ(decals->indexStartTime[i], 1000);
    EXPECT_FLOAT_EQ(decals->verts[i].position.z, 30.0f);
  }
  EXPECT_FLOAT_EQ(decals->depthFade[0], newerFade);

  // The remaining triangle started at 1000, so it ends at exactly 2500.
  decals = kyRenderModelDecal::RemoveFadedDecals(decals, 2500);
  EXPECT_EQ(decals, nullptr);
}

TEST_F(DecalTest, EmptyRecordsAreFreedAndFinishedRecordsPurged) {
  kyRenderModelDecal* decals = TriangleRecord();
  kyFixedWinding w;
  Polygon(w, 3, 20.0f);
  // Two untouched records behind a used one check that the walk goes on after unlinking a record.
  // The head is passed by address so that it can be replaced as well.
  decals->next = kyRenderModelDecal::Alloc();
  decals->next->next = kyRenderModelDecal::Alloc();
  kyRenderModelDecal::FreeEmptyDecals(&decals);
  ASSERT_EQ(NumRecords(decals), 1);

  // Its content ended at 1500: a projection purging from 2000 starts the record from empty.
  decals->AppendWinding(&w, &material, info.fadePlanes, info.fadeDepth, 2000, 1499);
  EXPECT_EQ(decals->tri.numVerts, 6) << "not yet finished at the purge time";
  decals->AppendWinding(&w, &material, info.fadePlanes, info.fadeDepth, 4000, 3600);
  EXPECT_EQ(decals->tri.numVerts, 3);
  EXPECT_EQ(decals->indexStartTime[0], 4000);
  EXPECT_EQ(decals->endTime, 5500);
  FreeChain(decals);

  kyRenderModelDecal* none = nullptr;
  kyRenderModelDecal::FreeEmptyDecals(&none);
  EXPECT_EQ(none, nullptr);
}

TEST_F(DecalTest, LocalProjectionMovesPlanesIntoTheEntitySpace) {
  Project(false);
  // An entity at (100, 0, 0) turned a quarter about z: world x is its -y, world y its x.
  const kyMat3 axis(0, 1, 0, -1, 0, 0, 0, 0, 1);
  const kyVec3 origin(100, 0, 0);
  decalProjection_t world = info;
  // The winding moves by the entity's origin in x, so the volume stands around the entity while
  // its world and local coordinates differ.
  for (int i = 0; i < 4; i++) {
    const kyVec5& p = winding[i];
    winding[i] = kyVec5(p.x + 100, p.y, p.z, p.s, p.t);
  }
  ASSERT_TRUE(kyRenderModelDecal::CreateProjectionInfo(world, winding, kyVec3(105, 5, 20), false, 1.0f, &material, 7, 0));
  decalProjection_t local{};
  kyRenderModelDecal::GlobalProjectionInfoToLocal(local, world, origin, axis);
  // The world point (105, 5, 10) is (5, -5, 10) in the entity.
  const kyVec3 worldPoint(105, 5, 10), localPoint(5, -5, 10);
  // A rotation and a shift keep distances, so each plane must give the local point the distance
  // its world counterpart gives the world point.
  for (int j = 0; j < 6; j++) {
    EXPECT_NEAR(local.boundingPlanes[j].Distance(localPoint), world.boundingPlanes[j].Distance(worldPoint), 1e-4f);
  }
  EXPECT_NEAR(local.textureAxis[0].Distance(localPoint), world.textureAxis[0].Distance(worldPoint), 1e-4f);
  EXPECT_NEAR(local.origin.x, 5.0f, 1e-4f);
  EXPECT_NEAR(local.origin.y, -5.0f, 1e-4f);
  EXPECT_TRUE(local.bounds.ContainsPoint(localPoint));
  // The point (5, 5, 10) is where a shift without the rotation would put the test point; bounds
  // that ignored the turn would contain it.
  EXPECT_FALSE(local.bounds.ContainsPoint(kyVec3(5, 5, 10)));
  EXPECT_EQ(local.startTime, 7);
  EXPECT_EQ(local.material, &material);
}

// Adds the decal model, which gathers its windings in a single surface instead of a chain of
// records. The colour's components differ, 1, 0.5 and 0.25 giving 255, 127 and 63, so swapped
// channels would show.
class DecalModelTest : public DecalTest {
protected:
  zuRenderModelDecal decalModel;
  const float color[4] = {1.0f, 0.5f, 0.25f, 1.0f};
  const triSurface_t* Tri() const { return decalModel.Surface(0)->geometry; }
};

// Unlike the record chain, this AppendWinding returns false when a winding does not fit. Triangles
// reach the vertex limit first, since a 683rd would need 2049 vertexes; 32-point windings reach
// the index limit first, since a 35th would need 3150 indexes.
TEST_F(DecalModelTest, AcceptsWindingsUntilItsVertexOrIndexLimit) {
  const struct {
    int points;
    int accepted;
  } cases[] = {{3, 682}, {32, 34}};  // 682 x 3 = 2046 vertexes; 34 x 90 = 3060 indexes
  for (const auto& c : cases) {
    decalModel.Reset();
    kyFixedWinding w;
    Polygon(w, c.points, 5.0f);
    // The bound of 10000 ends the loop with a failed comparison if the model never refuses.
    int accepted = 0;
    while (decalModel.AppendWinding(&w, color) && accepted < 10000) accepted++;
    EXPECT_EQ(accepted, c.accepted) << c.points;
    EXPECT_LE(Tri()->numVerts, 2047);
    EXPECT_LE(Tri()->numIndexes, 3072);
  }
  const kyDrawVert& v = Tri()->verts[0];
  EXPECT_EQ(v.color[0], 255);
  EXPECT_EQ(v.color[1], 127);
  EXPECT_EQ(v.color[2], 63);
  EXPECT_EQ(v.texCoord[0], 2048);
}

TEST_F(DecalModelTest, TheMaterialListFiltersTheSurfaces) {
  Project(true);
  kyDecalTestMaterial second("second");
  kyRenderModelStatic model;
  model.InitEmpty("target");
  AddTriangles(model, 0, &material, {{2, 2, 5}, {2, 8, 5}, {8, 8, 5}});
  AddTriangles(model, 1, &second, {{2, 2, 6}, {2, 8, 6}, {8, 8, 6}});
  const kyMaterial* list[] = {&second, &material};
  // A null list and a count of -1 both take every surface, while a count of 0 with a list takes
  // none. A count of 1 looks at the first entry alone, here the second material.
  const struct {
    const char* what;
    const kyMaterial* const* list;
    int count;
    int verts;
  } cases[] = {
      {"no list", nullptr, 0, 6}, {"count 0", list, 0, 0}, {"count -1", list, -1, 6},
      {"first entry", list, 1, 3}, {"both entries", list, 2, 6},
  };
  for (const auto& c : cases) {
    decalModel.Reset();
    decalModel.AddProjectedDecal(&model, info, color, c.list, c.count);
    EXPECT_EQ(Tri()->numVerts, c.verts) << c.what;
  }
  // Both surfaces yield three vertexes, so the count cannot tell them apart; the height can, 5 for
  // the first and 6 for the second.
  decalModel.Reset();
  decalModel.AddProjectedDecal(&model, info, color, list, 1);
  EXPECT_FLOAT_EQ(Tri()->verts[0].position.z, 6.0f) << "only the second material's surface";
}

TEST_F(DecalModelTest, ResetEmptiesTheSurfaceAndRewritesOneStaticBlock) {
  EXPECT_TRUE(decalModel.IsLoaded());
  EXPECT_EQ(decalModel.NumSurfaces(), 1);
  EXPECT_EQ(decalModel.Surface(0)->surfaceId, 0);
  EXPECT_TRUE(Tri()->tangentsValid);
  kyFixedWinding w;
  Polygon(w, 4, 5.0f);
  ASSERT_TRUE(decalModel.AppendWinding(&w, color));
  EXPECT_EQ(Tri()->numVerts, 4);

  // Resetting clears both counts but leaves a vertex block sized for the surface's full 2048
  // vertexes, so later appends need no larger one.
  decalModel.Reset();
  EXPECT_EQ(Tri()->numVerts, 0);
  EXPECT_EQ(Tri()->numIndexes, 0);
  EXPECT_EQ(Tri()->indexCache, nullptr);
  vertCache_t* block = Tri()->ambientCache;
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->size, 2048 * static_cast<int>(sizeof(kyDrawVert)));
  EXPECT_TRUE(block->needsRewrite);
  // Cleared by hand so that the second Reset has to set the mark again; otherwise the check below
  // would pass on the old value.
  block->needsRewrite = false;
  decalModel.Reset();
  EXPECT_EQ(Tri()->ambientCache, block) << "the block is kept, only marked";
  EXPECT_TRUE(block->needsRewrite);
  EXPECT_TRUE(decalModel.IsLoaded());
}

TEST_F(DecalModelTest, TheBoundsTreeFindsWhatEveryTriangleWouldGive) {
  // 9 800 triangles: 70 x 70 unit cells, with a bounds tree over them.
  kyRenderModelStatic model;
  model.InitEmpty("grid");
  triSurface_t* tri = AddGrid(model, 0, &material, 70, 5.0f, 1.0f);
  R_BuildBoundsTree(tri);
  // A tree of one node would cull nothing, and the comparison would then prove little.
  ASSERT_GT(tri->numBoundsNodes, 1);
  // Decals one after another, over spots whose leaves share vertexes and over the same spot again:
  // what one call culled never stands for the next one's.
  // The decal model's projection through the bounds tree against the same projection over every
  // triangle: a record chain, which has no tree to use.
  const auto ExpectTreeGivesEveryTriangles = [&] {
    decalModel.Reset();
    decalModel.AddProjectedDecal(&model, info, color, nullptr, -1);
    const int withTree = Tri()->numVerts;
    // The record chain serves as the reference. Its vertexes are summed over the records because
    // each holds at most 39. The sums can match only while the decal model stays below its own
    // limit, where it would refuse windings.
    kyRenderModelDecal* decals = kyRenderModelDecal::Alloc();
    kyRenderModelDecal::CreateDecal(decals, &model, info);
    int everyTriangle = 0;
    for (kyRenderModelDecal* d = decals; d; d = d->next) everyTriangle += d->tri.numVerts;
    FreeChain(decals);
    // Two empty results would agree as well, so the volume is required to hit the grid.
    EXPECT_GT(withTree, 0);
    EXPECT_EQ(withTree, everyTriangle);
  };
  const float spots[][2] = {{30.0f, 31.0f}, {33.0f, 31.0f}, {30.0f, 31.0f}, {2.0f, 60.0f}};
  for (const auto& spot : spots) {
    SCOPED_TRACE(spot[0]);
    Square(winding, spot[0], spot[0] + 3.5f, 0.0f);
    ASSERT_TRUE(kyRenderModelDecal::CreateProjectionInfo(info, winding, kyVec3(spot[0] + 1, spot[1], 20), false,
                                                         1.0f, &material, 0, 0));
    ExpectTreeGivesEveryTriangles();
  }
  // Volumes with sharp corners (a thin slanted parallelogram, projected from near by and along
  // parallel rays), whose clipping keeps slivers past the volume's box: the tree's walk, which
  // passes over triangles well clear of the box, gives what every triangle gives.
  struct Skewed {
    float slant;
    bool parallel;
    float height;
  };
  // An origin at height 6 is one unit above the grid at z = 5, so the volume's cross-section there
  // is a sixth of the winding's size and its corners are very sharp. For the parallel case the
  // height sets just the depth.
  for (const Skewed& c : {Skewed{0.3f, false, 6.0f}, Skewed{0.3f, true, 20.0f}, Skewed{2.9f, false, 7.0f}}) {
    SCOPED_TRACE(c.slant);
    winding.Clear();
    winding.AddPoint(kyVec5(20.0f, 20.0f, 0.0f, 0, 0));
    winding.AddPoint(kyVec5(20.0f + c.slant, 23.0f, 0.0f, 0, 1));
    winding.AddPoint(kyVec5(23.2f + c.slant, 23.0f, 0.0f, 1, 1));
    winding.AddPoint(kyVec5(23.2f, 20.0f, 0.0f, 1, 0));
    ASSERT_TRUE(kyRenderModelDecal::CreateProjectionInfo(info, winding, kyVec3(21.5f, 21.5f, c.height), c.parallel,
                                                         1.0f, &material, 0, 0));
    ExpectTreeGivesEveryTriangles();
  }

  // A triangle naming a vertex the surface does not hold is passed over, not read past its array.
  Square(winding, 30.0f, 33.5f, 0.0f);
  ASSERT_TRUE(kyRenderModelDecal::CreateProjectionInfo(info, winding, kyVec3(31, 31, 20), false, 1.0f, &material, 0, 0));
  decalModel.Reset();
  decalModel.AddProjectedDecal(&model, info, color, nullptr, -1);
  // The intact grid's count is the baseline for the damaged one.
  const int whole = Tri()->numVerts;
  // Finds a triangle whose first corner is (31, 31, 5). At that height the volume covers x from
  // 30.25 to 32.875, so this triangle contributes vertexes and its loss must lower the count.
  int named = -1;
  for (int i = 0; i + 2 < tri->numIndexes && named < 0; i += 3) {
    if (tri->verts[tri->indexes[i]].position.Compare(kyVec3(31, 31, 5), 0.01f)) named = i;
  }
  ASSERT_GE(named, 0);
  // numVerts is the first index past the end, the smallest value that has to be caught. The tree
  // is not rebuilt, so its walk still reaches this triangle and the check has to happen there.
  tri->indexes[named] = static_cast<uint16_t>(tri->numVerts);
  decalModel.Reset();
  decalModel.AddProjectedDecal(&model, info, color, nullptr, -1);
  // The neighbours are still projected: one bad triangle drops out without ending the walk over
  // the surface.
  EXPECT_GT(Tri()->numVerts, 0);
  EXPECT_LT(Tri()->numVerts, whole);
}

}  // namespace
