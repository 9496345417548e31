// An entity's environment from the areas it stands in, the terrain texture placement and the
// atmosphere light projections.
#include <gtest/gtest.h>

#include "framework/decls/types/DeclAmbientCubeMap.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/renderer/frontend/FrontEndTestEnv.h"

namespace {

// Gives distinct non-null pointers, such as 0x1010 for 1 and 0x1020 for 2. They point to no image:
// compare them, but never dereference them.
kyImage* FakeImage(int n) { return reinterpret_cast<kyImage*>(static_cast<uintptr_t>(0x1000 + 16 * n)); }

// A volume around the origin from -size to size, with one plane-less sub-volume as large.
struct Volume {
  // The volume points at the sub member of the same object, so a copied or moved Volume would
  // still refer to the sub-volume of its source.
  explicit Volume(float size, kyImage* image) {
    sub.bounds = kyBounds(kyVec3(-size, -size, -size), kyVec3(size, size, size));
    // Without planes, the bounds alone decide whether a point is inside.
    sub.numPlanes = 0;
    sub.planes = nullptr;
    volume.bounds = sub.bounds;
    volume.image = image;
    volume.numSubVolumes = 1;
    volume.subVolumes = &sub;
    volume.next = nullptr;
  }
  envSubVolume_t sub;
  envVolume_t volume;
};

class Environment : public ::testing::Test {
protected:
  // The entity's box of 16 lies between the sizes the tests use: a volume of 8 fits inside it,
  // while those of 32 and 64 enclose it.
  Environment() {
    indoor.indoors = true;
    def.record.bounds[0][0] = def.record.bounds[0][1] = def.record.bounds[0][2] = -16;
    def.record.bounds[1][0] = def.record.bounds[1][1] = def.record.bounds[1][2] = 16;
  }
  kyFrontEndTestEnv env{{&r_skipUpdates}};
  zuDeclAmbientCubeMap indoor, outdoor;
  kyRenderEntityLocal def;
  kyRenderWorldLocal world;
};

TEST_F(Environment, AnOutdoorCubeMapReplacesTheChoiceAndAnIndoorOneOnlyFillsAGap) {
  Volume firstVolume(64, FakeImage(1)), secondVolume(64, FakeImage(2));
  const struct {
    const zuDeclAmbientCubeMap* first;
    bool firstVolume;
    const zuDeclAmbientCubeMap* second;
    bool secondVolume;
    const zuDeclAmbientCubeMap* cubeMap;
    kyImage* image;
  } cases[] = {
      {&indoor, true, &indoor, true, &indoor, FakeImage(1)},    // keeps the first area's image
      {&indoor, true, &outdoor, false, &outdoor, nullptr},      // outdoors wins and clears the image
      {&indoor, true, &outdoor, true, &outdoor, FakeImage(2)},  // only the second area's volumes count
      {&indoor, false, &indoor, true, &indoor, FakeImage(2)},   // an indoor gap is filled
      {nullptr, true, &indoor, false, &indoor, nullptr},        // no cube map yet: the second one's
  };
  int row = 0;
  for (const auto& c : cases) {
    worldArea_t first, second;
    first.ambientCubeMap = c.first;
    first.envVolumes = c.firstVolume ? &firstVolume.volume : nullptr;
    second.ambientCubeMap = c.second;
    second.envVolumes = c.secondVolume ? &secondVolume.volume : nullptr;
    // The def is shared by all rows, and a choice depends on what is already there, so both
    // results are cleared before each pair of calls.
    def.ambientCubeMap = nullptr;
    def.environmentImage = nullptr;
    // The order matters, as the second call weighs its area against what the first one left. In
    // the third row the first call leaves the indoor map with image 1, and the second replaces
    // them with the outdoor map and image 2.
    world.SelectEnvVolumeInArea(&def, first);
    world.SelectEnvVolumeInArea(&def, second);
    EXPECT_EQ(def.ambientCubeMap, c.cubeMap) << "row " << row;
    EXPECT_EQ(def.environmentImage, c.image) << "row " << row;
    row++;
  }
}

TEST_F(Environment, AVolumeInsideTheEntitysOwnBoundsOrWithoutSubVolumesIsIgnored) {
  Volume inside(8, FakeImage(3)), around(32, FakeImage(4));
  // The small volume comes first in the list, so image 4 is found only if the walk skips it and
  // goes on.
  inside.volume.next = &around.volume;
  worldArea_t area;
  area.envVolumes = &inside.volume;
  world.SelectEnvVolumeInArea(&def, area);
  EXPECT_EQ(def.environmentImage, FakeImage(4));

  around.volume.numSubVolumes = 0;
  // The image from the call above is left in place on purpose: the null expected below has to come
  // from the call clearing it.
  def.ambientCubeMap = nullptr;
  world.SelectEnvVolumeInArea(&def, area);
  EXPECT_EQ(def.environmentImage, nullptr);
  // A sub-volume's planes bound it too: the origin must be on or behind each.
  around.volume.numSubVolumes = 1;
  kyPlane behind(1, 0, 0, 1);  // x + 1 <= 0 fails at the origin
  around.sub.planes = &behind;
  around.sub.numPlanes = 1;
  // The bounds still enclose the origin, so only the plane, at distance 0 + 1 = 1 in front, keeps
  // the volume from being chosen.
  world.SelectEnvVolumeInArea(&def, area);
  EXPECT_EQ(def.environmentImage, nullptr);
}

TEST_F(Environment, ThePointGridIsReplacedAndClearedWithTheWorld) {
  // Three x, y pairs for a grid of three columns and one row. Point 1 is therefore (0.5, 0), whose
  // x is the third float.
  const float points[6] = {0, 0, 0.5f, 0, 1, 1};
  world.SetPointGrid(kyBounds(kyVec3(-8, -8, -8), kyVec3(8, 8, 8)), points, 3, 1);
  EXPECT_EQ(world.vonoTextureInfo.numColumns, 3);
  EXPECT_EQ(world.vonoTextureInfo.numRows, 1);
  EXPECT_EQ(world.vonoTextureInfo.points[1].x, 0.5f);
  EXPECT_EQ(world.vonoTextureInfo.bounds[1], kyVec3(8, 8, 8));
  world.FreeWorld();
  EXPECT_EQ(world.vonoTextureInfo.points, nullptr);
  // Freeing brings back the large default bounds instead of zeroes, while the points go to null.
  EXPECT_EQ(world.vonoTextureInfo.bounds[1], kyVec3(16385, 16385, 16385));
}

TEST_F(Environment, TheFirstAtmosphereProjectionOfANumberIsFound) {
  for (int i = 0; i < 3; i++) {
    atmosLightProjection_t* p = new atmosLightProjection_t();
    // The numbers are 4, 7, 7, and the grid size records the position. Number 7 must give grid
    // size 1, the earlier of the two entries, and an unknown number gives null.
    p->number = i == 0 ? 4 : 7;
    p->gridSize = i;
    world.atmosLightProjections.Append(p);
  }
  EXPECT_EQ(world.FindAtmosLightProjection(7)->gridSize, 1);
  EXPECT_EQ(world.FindAtmosLightProjection(4)->gridSize, 0);
  EXPECT_EQ(world.FindAtmosLightProjection(5), nullptr);
}

}  // namespace
