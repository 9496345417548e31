// The level windows and the tile cache without GL or threads: the tile passes run on the test's
// thread, so every count is exact.
#include <gtest/gtest.h>

#include <algorithm>

#include "renderer/world/MapGeometry.h"
#include "tests/renderer/terraintexture/VonoTestEnv.h"

namespace {

// Runs loader and decompressor passes until neither finds work.
void Settle(kyVonoTexture& t) {
  bool loaded = true;
  bool decoded = true;
  while (loaded || decoded) {
    loaded = vonoTileLoader.RunPass(&t);
    decoded = vonoTileDecompressor.RunPass(&t);
  }
}

bool Move(kyVonoTexture& t, int level, float s, float u, bool force = false) {
  zuScopedLock hold(t.mutex);
  return t.levels[level].UpdateWindow(s, u, force);
}

int Changed(kyVonoTextureLevel& level) { return level.PendingUploads(); }

// A world whose placement maps x and y over 0 .. 1024 straight onto s and t.
struct kyFlatWorld {
  kyFlatWorld() {
    world.vonoTextureInfo.bounds = kyBounds(kyVec3(0, 0, 0), kyVec3(1024, 1024, 64));
    world.vonoTextureInfo.numColumns = 2;
    world.vonoTextureInfo.numRows = 2;
    world.vonoTextureInfo.points = points;
  }
  ~kyFlatWorld() { world.vonoTextureInfo.points = nullptr; }
  kyVec2 points[4] = {kyVec2(0, 0), kyVec2(1, 0), kyVec2(0, 1), kyVec2(1, 1)};
  kyRenderWorldMap world;
};

class VonoWindow : public ::testing::Test {
protected:
  void SetUp() override {
    t.Set("r_vonoTilesPerSecond", "0");
    vonoWriterOptions_t o;
    o.size = 4096;
    o.flatLevels = ~0u;
    t.Write("win", o);
    texture.name = "win";
    texture.Load();
    ASSERT_FALSE(texture.unloaded);
  }
  kyVonoTestEnv t;
  kyVonoWatchdog watchdog;
  kyVonoTexture texture;
};

}  // namespace

TEST(VonoWindowLayout, CentreOfALevelOf256TilesAndTheCoarsestLevel) {
  kyVonoTestEnv t;
  kyVonoWatchdog watchdog;
  vonoWriterOptions_t o;
  o.size = 32768;
  o.uniformLevels = true;
  t.Write("big", o);
  kyVonoTexture texture;
  texture.name = "big";
  texture.Load();
  ASSERT_FALSE(texture.unloaded);
  Move(texture, 0, 0.5f, 0.5f);
  kyVonoTextureLevel& level = texture.levels[0];
  EXPECT_EQ(level.Slot(0, 0).x, 128);
  EXPECT_EQ(level.Slot(8, 0).x, 120);
  EXPECT_EQ(level.Slot(7, 0).x, 135);
  EXPECT_FLOAT_EQ(level.pendingOffset[0], -7.5f);
  // The mask coordinate of s = 0.5 is s * scale + offset = 0.5.
  EXPECT_FLOAT_EQ(0.5f * level.maskParams[3] + level.pendingOffset[0], 0.5f);
  // The coarsest level keeps its scale and offsets whatever the centre.
  kyVonoTextureLevel& coarsest = texture.levels[4];
  for (float s : {0.0f, 0.3f, 0.9f}) {
    Move(texture, 4, s, 1.0f - s);
    EXPECT_FLOAT_EQ(coarsest.maskParams[3], 0.25f);
    EXPECT_FLOAT_EQ(coarsest.pendingOffset[0], 0.25f);
    EXPECT_FLOAT_EQ(coarsest.pendingOffset[1], 0.25f);
  }
}

TEST_F(VonoWindow, MovesRefillOnlyTheSlotsWhoseTileChanges) {
  kyVonoTextureLevel& level = texture.levels[0];  // 32 tiles a side
  Move(texture, 0, 0.5f, 0.5f);
  Settle(texture);
  level.UploadTiles(100);
  ASSERT_EQ(Changed(level), 0);
  struct moveCase_t {
    float s, u;
    int changed;
    bool fades;
  } cases[] = {
      {0.5f + 1.0f / 32, 0.5f, 16, false},   // one tile: one column of 16 slots
      {0.5f + 1.0f / 32, 0.5f + 2.0f / 32, 32, false},
      {0.1f, 0.1f, 250, true},               // a jump: all but the 3 x 2 tiles both windows hold
      {0.1f + 10.0f / 32, 0.1f, 144, true},  // more than half
      {0.1f + 10.0f / 32, 0.1f + 9.0f / 32, 128, false},  // exactly half keeps the fade off
  };
  int time = 1000;
  for (const moveCase_t& c : cases) {
    SCOPED_TRACE(c.changed);
    level.fadeStart = 0;
    Move(texture, 0, c.s, c.u);
    EXPECT_EQ(Changed(level), c.changed);
    Settle(texture);
    EXPECT_FALSE(level.HasRequests());
    level.UploadTiles(time);
    EXPECT_EQ(level.fadeStart, c.fades ? time : 0);
    EXPECT_EQ(Changed(level), 0);
    time += 1000;
  }
}

TEST_F(VonoWindow, SlotsPastTheEdgeShowTheBlankTileAndAreNeverQueued) {
  kyVonoTextureLevel& level = texture.levels[0];
  Move(texture, 0, 0.0f, 0.0f);  // ox = oy = -7: the window starts 7 tiles before the edge
  int outside = 0;
  for (kyVonoTextureTile* slot : level.Requests()) {
    EXPECT_GE(slot->x, 0);
    EXPECT_GE(slot->y, 0);
  }
  for (int i = 0; i < 16; i++) {
    for (int j = 0; j < 16; j++) {
      kyVonoTextureTile& slot = level.Slot(i, j);
      if (slot.x < 0 || slot.y < 0) {
        outside++;
        EXPECT_TRUE(slot.needsUpload.load());
        EXPECT_EQ(slot.cacheTile, nullptr);
      }
    }
  }
  EXPECT_EQ(outside, 256 - 9 * 9);
  EXPECT_EQ(level.Requests().size(), 81u);
  Settle(texture);
  level.UploadTiles(0);
  EXPECT_EQ(Changed(level), 0);
}

TEST_F(VonoWindow, RequestListsStayInAscendingFileOrder) {
  Move(texture, 0, 0.37f, 0.61f);
  const std::vector<kyVonoTextureTile*> requests = texture.levels[0].Requests();
  ASSERT_EQ(requests.size(), 256u);
  std::vector<uint32_t> offsets;
  for (kyVonoTextureTile* slot : requests) {
    offsets.push_back(texture.tables.offsets[static_cast<size_t>(slot->y * 32 + slot->x)]);
  }
  EXPECT_TRUE(std::is_sorted(offsets.begin(), offsets.end()));
  // The first pass reads the first tile in the file of all those requested.
  const int before = vonoTileLoader.TilesLoaded();
  vonoTileLoader.RunPass(&texture);
  EXPECT_EQ(vonoTileLoader.TilesLoaded(), before + 1);
  EXPECT_TRUE(requests[0]->loaded);
}

TEST_F(VonoWindow, AViewMovingAwayAndBackIsServedFromTheFreeList) {
  kyVonoTextureLevel& level = texture.levels[0];
  Move(texture, 0, 0.5f, 0.5f);
  Settle(texture);
  level.UploadTiles(0);
  Move(texture, 0, 0.5f + 1.0f / 32, 0.5f);
  Settle(texture);
  level.UploadTiles(0);
  const int loaded = vonoTileLoader.TilesLoaded();
  const int decoded = vonoTileDecompressor.TilesDecoded();
  // Back: the column shown before is still decoded in the free list.
  EXPECT_FALSE(Move(texture, 0, 0.5f, 0.5f));
  EXPECT_FALSE(level.HasRequests());
  EXPECT_EQ(Changed(level), 16);
  for (int j = 0; j < 16; j++) {
    EXPECT_NE(level.Slot(8, j).cacheTile, nullptr);
  }
  Settle(texture);
  EXPECT_EQ(vonoTileLoader.TilesLoaded(), loaded);
  EXPECT_EQ(vonoTileDecompressor.TilesDecoded(), decoded);

  // A slot that asked for the column just released (still in the free list) without looking
  // there is read again, and the loader counts that read as one the cache could have served.
  const int cached = vonoTileLoader.CachedReads();
  const int records = vonoTileLoader.RecordsRead();
  kyVonoTextureTile& slot = level.Slot(8, 0);
  ASSERT_TRUE(slot.Update(slot.x + 16, slot.y, false));
  ASSERT_NE(level.FindFreeTile(slot.x, slot.y, level.firstTile), nullptr);
  level.AddRequestSorted(&slot);
  EXPECT_TRUE(vonoTileLoader.RunPass(&texture));
  EXPECT_EQ(vonoTileLoader.RecordsRead(), records + 1);
  EXPECT_EQ(vonoTileLoader.CachedReads(), cached + 1);
}

TEST_F(VonoWindow, TheViewMovesTheWindowsOnlyPastFourUnitsOrOnAShaderQualityChange) {
  kyFlatWorld flat;
  texture.SetRenderWorld(&flat.world);
  texture.UpdateOrigin(kyVec3(512, 512, 0));
  Settle(texture);
  texture.WaitForPendingTiles();
  kyVonoTextureLevel& level = texture.levels[0];
  struct viewCase_t {
    kyVec3 origin;
    const char* shaderQuality;
    const char* skip;
    int level0Changed;
    int coarsestChanged;
  } cases[] = {
      {kyVec3(516, 508, 4), "0", "0", 0, 0},     // 4 units on every axis: nothing moves
      {kyVec3(512 + 40, 512, 0), "0", "1", 0, 0},  // r_skipVonoTexture holds the windows
      {kyVec3(512 + 40, 512, 0), "0", "0", 16, 0},  // 40 units: 1.25 tiles of level 0
      {kyVec3(512 + 40, 512, 0), "1", "0", 256, 0},  // shader quality alone: all but the coarsest
  };
  for (const viewCase_t& c : cases) {
    SCOPED_TRACE(c.level0Changed);
    t.Set("r_shaderQuality", c.shaderQuality);
    t.Set("r_skipVonoTexture", c.skip);
    texture.UpdateOrigin(c.origin);
    EXPECT_EQ(Changed(level), c.level0Changed);
    EXPECT_EQ(Changed(texture.levels[1]), c.coarsestChanged);
    Settle(texture);
    texture.WaitForPendingTiles();
  }
}

TEST(VonoPlacement, ViewsMapBilinearlyThroughTheGridWithOneReflectionAtTheEdges) {
  kyVonoTestEnv t;
  kyVonoTexture texture;
  // A 3 x 3 grid whose points are not an affine map: the mapping must still be continuous.
  kyVec2 points[9] = {kyVec2(0.0f, 0.0f), kyVec2(0.5f, 0.1f), kyVec2(1.0f, 0.0f),
                      kyVec2(0.1f, 0.5f), kyVec2(0.4f, 0.6f), kyVec2(0.9f, 0.5f),
                      kyVec2(0.0f, 1.0f), kyVec2(0.5f, 0.9f), kyVec2(1.0f, 1.0f)};
  kyRenderWorldMap world;
  world.vonoTextureInfo.bounds = kyBounds(kyVec3(-100, 0, 0), kyVec3(100, 400, 0));
  world.vonoTextureInfo.numColumns = 3;
  world.vonoTextureInfo.numRows = 3;
  world.vonoTextureInfo.points = points;
  texture.SetRenderWorld(&world);
  auto at = [&](float x, float y) {
    float s, u;
    texture.MapToTexture(kyVec3(x, y, 0), s, u);
    return std::make_pair(s, u);
  };
  // Grid points map onto their own values.
  EXPECT_FLOAT_EQ(at(0, 200).first, 0.4f);
  EXPECT_FLOAT_EQ(at(0, 200).second, 0.6f);
  EXPECT_FLOAT_EQ(at(-100, 400).first, 0.0f);
  // Crossing the middle row changes nothing abruptly.
  const auto below = at(50, 199.99f);
  const auto above = at(50, 200.01f);
  EXPECT_NEAR(below.first, above.first, 1e-3f);
  EXPECT_NEAR(below.second, above.second, 1e-3f);
  // One reflection at each edge: dx = W + 10 maps like W - 10, dx = -10 like 10.
  EXPECT_FLOAT_EQ(at(110, 100).first, at(90, 100).first);
  EXPECT_FLOAT_EQ(at(-110, 100).first, at(-90, 100).first);
  // A placement without width maps to the middle instead of dividing by zero.
  world.vonoTextureInfo.bounds = kyBounds(kyVec3(5, 0, 0), kyVec3(5, 400, 0));
  world.vonoTextureInfo.numColumns = 2;  // a change makes the texture copy the placement again
  texture.SetRenderWorld(&world);
  EXPECT_FLOAT_EQ(at(5, 100).first, 0.5f);
  EXPECT_FLOAT_EQ(at(5, 100).second, 0.5f);
  world.vonoTextureInfo.points = nullptr;
}
