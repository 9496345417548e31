// A world past the 16-bit vertex and edge numbers compiles into pieces that together hold its
// whole geometry, and sweeps over the pieces land where the geometry says and where one model
// of the same polygons stops them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "collision/CollisionModelManagerLocal.h"
#include "collision/CollisionQuery.h"
#include "tests/collision/CollisionMapSupport.h"
#include "tests/collision/CollisionSoup.h"
#include "tests/collision/CollisionTestSupport.h"

namespace {

constexpr int GRID = 260;  // 260 x 260 points: 67 600 vertexes, 67 081 cells
constexpr float CELL = 64.0f;

// Zig-zags in x and y: every cell is planar, and no two neighbours are coplanar.
float Height(int i, int j) { return 24.0f * static_cast<float>(i & 1) + 16.0f * static_cast<float>(j & 1); }

// The height field under a point, from the cell's plane.
float GroundAt(float x, float y) {
  const int i = static_cast<int>(std::floor(x / CELL)), j = static_cast<int>(std::floor(y / CELL));
  const float fx = x / CELL - static_cast<float>(i), fy = y / CELL - static_cast<float>(j);
  return Height(i, j) + fx * (Height(i + 1, j) - Height(i, j)) + fy * (Height(i, j + 1) - Height(i, j));
}

TEST(CollisionSplit, AWorldPastTheSixteenBitNumbersIsCompiledIntoPieces) {
  kyCollisionTestEnv env;
  kyCollisionTestMaterial ground("textures/ground", 1, 0);
  env.extra.push_back(&ground);
  kyCollisionModelManagerLocal manager;
  manager.Init();
  collisionCompileRequest_t request;
  collisionCompileEntity_t& world = CM_NewEntity(request);
  std::vector<kyVec3> points;
  for (int j = 0; j < GRID; j++) {
    for (int i = 0; i < GRID; i++) points.push_back(kyVec3(i * CELL, j * CELL, Height(i, j)));
  }
  CM_AddPatch(world, GRID, GRID, points, &ground);
  // Three boxes floating above the field, each to land in one piece.
  for (int k = 0; k < 3; k++) {
    const float x = 1000.0f + 5000.0f * k;
    CM_AddBox(world, kyVec3(x, x, 200), kyVec3(x + 64, x + 64, 264), &ground);
  }
  request.fileName = "maps/big";
  manager.CompileMapCollision(request);

  const kyList<kyCollisionModelLocal*>& pieces = manager.GetModels();
  ASSERT_GE(pieces.Num(), 2);
  int polygons = 0, brushes = 0;
  for (int p = 0; p < pieces.Num(); p++) {
    const kyCollisionModelLocal& piece = *pieces[p];
    EXPECT_STREQ(piece.name.c_str(), ("worldMap" + std::to_string(p)).c_str());
    EXPECT_LT(piece.numVertices, 65536);
    EXPECT_LT(piece.numEdges, 32768);
    polygons += piece.numPolygons;
    brushes += piece.numBrushes;
    CM_ExpectFinished(piece);
  }
  EXPECT_EQ(polygons, (GRID - 1) * (GRID - 1) + 3 * 6);  // no cell merged, none lost or doubled
  // The cells of a row (or a column) share their centre across it: a piece keeps them in the
  // order they had, neighbour after neighbour, rather than scattered through its arrays.
  int pairs = 0, neighbours = 0;
  for (int p = 0; p < pieces.Num(); p++) {
    const kyCollisionModelLocal& piece = *pieces[p];
    for (int k = 0; k + 1 < piece.numPolygons; k++) {
      const kyBoundsShort& a = piece.polygons[k].bounds;
      const kyBoundsShort& b = piece.polygons[k + 1].bounds;
      if (a.b[1][2] > 100 || b.b[1][2] > 100) continue;
      pairs++;
      const int dx = std::abs(b.b[0][0] - a.b[0][0]), dy = std::abs(b.b[0][1] - a.b[0][1]);
      neighbours += (dx == 0 && dy == CELL) || (dx == CELL && dy == 0);
    }
  }
  EXPECT_GT(neighbours, pairs * 9 / 10);
  EXPECT_EQ(brushes, 3);
  EXPECT_EQ(manager.FindModel("worldMap"), nullptr);

  // Boxes dropped onto the field stop at its surface, whichever piece holds the cell.
  manager.RegisterThread();
  const kyTraceModel box = BoxTrm(kyVec3(-4, -4, 0), kyVec3(4, 4, 8));
  int checked = 0;
  for (int k = 0; k < 40; k++) {
    const float x = 300.0f + 403.0f * k, y = 16000.0f - 397.0f * k + 0.37f * k * k;
    float best = 1.0f;
    trace_t hit{};
    for (int p = 0; p < pieces.Num(); p++) {
      trace_t tr;
      manager.Translation(&tr, kyVec3(x, y, 150), kyVec3(x, y, -100), &box, mat3_identity, 1, pieces[p], vec3_zero,
                          mat3_identity);
      if (tr.fraction < best) {
        best = tr.fraction;
        hit = tr;
      }
    }
    ASSERT_LT(best, 1.0f) << x << " " << y;
    // The box's lowest point rests just above the highest ground under its footprint.
    // The field is linear inside a cell, so its highest point under the footprint lies on a corner
    // of the footprint or where a cell border crosses it.
    auto candidates = [](float c) {
      std::vector<float> out = {c - 4.0f, c + 4.0f};
      const float border = std::floor((c + 4.0f) / CELL) * CELL;
      if (border > c - 4.0f) out.push_back(border);
      return out;
    };
    float top = -1e9f;
    for (float px : candidates(x)) {
      for (float py : candidates(y)) top = std::max(top, GroundAt(px, py));
    }
    EXPECT_GE(hit.endpos.z, top - 0.01f) << x << " " << y;
    EXPECT_LE(hit.endpos.z, top + 1.5f) << x << " " << y;
    checked++;
  }

  // Dropped and slanted sweeps, many crossing cells and piece borders, against one model of every
  // source polygon within reach of the sweep, assembled here from the field and the boxes: no
  // single model of the whole world fits the 16-bit numbers, but one of the reachable part does.
  std::mt19937 random(6161);
  std::uniform_real_distribution<float> unit(0, 1);
  int met = 0;
  for (int k = 0; k < 60; k++) {
    const kyVec3 start(200 + unit(random) * 16000, 200 + unit(random) * 16000, 60 + unit(random) * 240);
    kyVec3 dir(unit(random) - 0.5f, unit(random) - 0.5f, k % 3 == 0 ? -1.0f : -unit(random) * 0.5f);
    dir.Normalize();
    const float length = 100 + unit(random) * 900;
    const kyVec3 end = start + dir * length;
    trace_t split{};
    split.fraction = 1.0f;
    for (int p = 0; p < pieces.Num(); p++) {
      trace_t tr;
      manager.Translation(&tr, start, end, &box, mat3_identity, 1, pieces[p], vec3_zero, mat3_identity);
      if (tr.fraction < split.fraction) split = tr;
    }
    kyBounds reach;
    reach.Clear();
    reach.AddPoint(start);
    reach.AddPoint(end);
    reach.ExpandSelf(2 * CELL);
    const int i0 = std::max(0, static_cast<int>(std::floor(reach[0].x / CELL)));
    const int i1 = std::min(GRID - 2, static_cast<int>(std::floor(reach[1].x / CELL)));
    const int j0 = std::max(0, static_cast<int>(std::floor(reach[0].y / CELL)));
    const int j1 = std::min(GRID - 2, static_cast<int>(std::floor(reach[1].y / CELL)));
    const int ni = i1 - i0 + 1, nj = j1 - j0 + 1;
    CollisionSoup whole(manager, (ni + 1) * (nj + 1) + 24, ni * (nj + 1) + nj * (ni + 1) + 40);
    for (int j = j0; j <= j1; j++) {
      for (int i = i0; i <= i1; i++) {
        const auto at = [](int a, int b) { return kyVec3(a * CELL, b * CELL, Height(a, b)); };
        whole.Add({at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
      }
    }
    std::vector<std::vector<kyVec3>> boxes;
    for (int b = 0; b < 3; b++) {
      const float x = 1000.0f + 5000.0f * b;
      CollisionAddBox(boxes, kyVec3(x, x, 200), kyVec3(x + 64, x + 64, 264));
    }
    for (const auto& face : boxes) whole.Add(face);
    whole.Finish();
    trace_t one;
    manager.Translation(&one, start, end, &box, mat3_identity, 1, whole.model, vec3_zero, mat3_identity);
    SCOPED_TRACE(std::string(start.ToString()) + " to " + end.ToString());
    EXPECT_NEAR(split.fraction * length, one.fraction * length, 0.01);
    if (one.fraction < 1.0f && split.fraction < 1.0f) {
      met++;
      EXPECT_NEAR((split.endpos - one.endpos).Length(), 0.0f, 0.01f);
      EXPECT_NEAR((split.c.normal - one.c.normal).Length(), 0.0f, 0.001f);
    }
  }
  EXPECT_GT(met, 40);
  manager.UnregisterThread();
  EXPECT_EQ(checked, 40);
  manager.Shutdown();
}

}  // namespace
