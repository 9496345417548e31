// A world past the 16-bit vertex and edge numbers compiles into pieces that together hold its
// whole geometry, and sweeps over the pieces land where the geometry says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "collision/CollisionModelManagerLocal.h"
#include "collision/CollisionQuery.h"
#include "tests/collision/CollisionMapSupport.h"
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
  manager.UnregisterThread();
  EXPECT_EQ(checked, 40);
  manager.Shutdown();
}

}  // namespace
