// Loading a map into the render world: which file is read, when a loaded map is kept, the default
// world, the area entities, the cull sectors, the nodes' common areas and freeing.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "corelib/Lib.h"
#include "framework/demo/DemoFile.h"
#include "renderer/Image.h"
#include "renderer/ModelManager.h"
#include "renderer/model/RenderModel.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/trisurf/TriSurface.h"
#include "renderer/world/RenderDemo.h"
#include "tests/renderer/frontend/FrontEndTestEnv.h"
#include "tests/renderer/world/AreaMaps.h"

namespace {

kyMapSurface Triangle(float x) {
  kyMapSurface s;
  s.material = 0;
  s.colored = false;
  for (float px : {x, x + 10, x}) {
    kyMapVert v = {};
    v.xyz[0] = px;
    v.xyz[1] = px == x ? 0.0f : 20.0f;
    v.xyz[2] = -5.0f;
    s.verts.push_back(v);
  }
  s.indexes = {0, 1, 2};
  return s;
}

// Two areas on either side of x = 0, each with a model; areas 0 and 1 under one node and a solid
// leaf under the other.
kyMapGeometryWriter TwoAreas() {
  kyMapGeometryWriter w;
  w.Materials({"textures/a"});
  w.Model("_area0", {0}, {Triangle(-100)});
  w.Model("_area1", {1}, {Triangle(100)});
  w.Portals(2, {{{0, 1}, 0, 0, {1, 1, 1}, {{0, 0, 0}, {0, 10, 0}, {0, 10, 10}}}});
  w.Nodes({{{1, 0, 0, 0}, {-2, 1}}, {{0, 1, 0, 0}, {-1, 0}}});
  return w;
}

class WorldLoad : public kyMapWorldTest {
protected:
  std::string Printed() {
    std::string text = env.recorded.printed;
    env.recorded.printed.clear();
    return text;
  }
  int LiveEntities() const {
    int n = 0;
    for (kyRenderEntityLocal* def : world->EntityDefs()) n += def != nullptr;
    return n;
  }
};

TEST_F(WorldLoad, AMapBecomesAreasWithOneEntityEachAndItsBoundsAndCullSectors) {
  files.Put("maps/two.procb", TwoAreas().bin, 7);
  ASSERT_TRUE(world->InitFromMap("maps/two.world")) << Printed();
  EXPECT_STREQ(world->GetMapName(), "maps/two.world");
  ASSERT_EQ(world->numPortalAreas, 2);
  ASSERT_EQ(LiveEntities(), 2);
  const kyRenderEntityLocal* area1 = world->EntityDef(1);
  EXPECT_EQ(area1->record.model, renderModelManager->CheckModel("_area1"));
  EXPECT_EQ(area1->record.entityNumber, static_cast<int32_t>(0xFFFF0000u));
  EXPECT_EQ(area1->pendingRecord.entityNumber, area1->record.entityNumber);
  EXPECT_EQ(area1->record.shaderParms[3], 1.0f);
  EXPECT_EQ(area1->record.axis[2][2], 1.0f);
  EXPECT_EQ(area1->localToWorld[15], 1.0f);
  EXPECT_EQ(area1->areaBounds, kyBounds(kyVec3(100, 0, -5), kyVec3(110, 20, -5)));
  // The bounds always hold the origin; the grid splits x and y in eight across them.
  EXPECT_EQ(world->GetBounds(), kyBounds(kyVec3(-100, 0, -5), kyVec3(110, 20, 0)));
  ASSERT_EQ(world->numCullSectors, 64);
  EXPECT_EQ(world->cullSectors[9].bounds, kyBounds(kyVec3(-73.75f, 2.5f, -32768), kyVec3(-47.5f, 5, 32768)));
  EXPECT_EQ(world->cullSectorScale.x, 8.0f / 210.0f);
  // Node 1 holds area 0 and solid only; the root holds both areas.
  EXPECT_EQ(world->areaNodes[1].commonChildrenArea, 0);
  EXPECT_EQ(world->areaNodes[0].commonChildrenArea, -2);
}

TEST_F(WorldLoad, TheBinaryFileIsPreferredAndTheTextOneReadWithoutIt) {
  kyMapGeometryWriter text = TwoAreas();
  kyMapGeometryWriter binary;
  binary.Materials({"textures/a"});
  binary.Model("_area0", {}, {Triangle(0)});
  files.Put("maps/m.proc", text.text, 1);
  files.Put("maps/m.procb", binary.bin, 1);
  ASSERT_TRUE(world->InitFromMap("maps/m"));
  EXPECT_EQ(world->numPortalAreas, 1);  // the binary file has no areas: the default world
  EXPECT_EQ(LiveEntities(), 1);
  // The loading screen says what is read, once a binary load.
  const std::vector<std::wstring> geometry = {L"guis/mainmenu/loading/loading_geometry"};
  EXPECT_EQ(env.recorded.loadingTexts, geometry);

  kyRenderWorldLocal other;
  files.Put("maps/t.proc", text.text, 1);
  ASSERT_TRUE(other.InitFromMap("maps/t"));
  EXPECT_EQ(other.numPortalAreas, 2);
  other.FreeWorld();
  EXPECT_EQ(env.recorded.loadingTexts, geometry) << "not for the text form";
}

TEST_F(WorldLoad, TheSameUnchangedMapIsKeptAndAChangedOneLoadedAgain) {
  files.Put("maps/two.procb", TwoAreas().bin, 7);
  ASSERT_TRUE(world->InitFromMap("maps/two"));
  const worldArea_t* areas = world->portalAreas;
  renderEntity_t extra = {};
  extra.model = renderModelManager->CheckModel("_area0");
  world->AddEntityDef(&extra);
  renderSystemLocal.FlushPendingUpdates();
  ASSERT_EQ(LiveEntities(), 3);
  Printed();

  ASSERT_TRUE(world->InitFromMap("maps/two"));
  EXPECT_EQ(Printed(), "kyRenderWorldLocal::InitFromMap: retaining existing map\n");
  EXPECT_EQ(world->portalAreas, areas);
  EXPECT_EQ(LiveEntities(), 2) << "only the area entities are made again";

  files.stamps["maps/two.procb"] = 8;
  ASSERT_TRUE(world->InitFromMap("maps/two"));
  EXPECT_EQ(Printed(), "kyRenderWorldLocal::InitFromMap: timestamp has changed, reloading.\n");
  EXPECT_EQ(world->numPortalAreas, 2);

  // A stamp of -1 never keeps the map.
  files.stamps["maps/two.procb"] = 0xFFFFFFFFu;
  ASSERT_TRUE(world->InitFromMap("maps/two"));
  Printed();
  ASSERT_TRUE(world->InitFromMap("maps/two"));
  EXPECT_EQ(Printed(), "kyRenderWorldLocal::InitFromMap: timestamp has changed, reloading.\n");
}

TEST_F(WorldLoad, WithoutAFileOrWithABadOneTheWorldIsTheDefaultWorld) {
  EXPECT_FALSE(world->InitFromMap("maps/none"));
  EXPECT_EQ(Printed(), "kyRenderWorldLocal::InitFromMap: maps/none.proc not found\n");
  ASSERT_EQ(world->numPortalAreas, 1);
  EXPECT_EQ(world->PointInArea(kyVec3(5000, -5000, 1)), 0);
  EXPECT_EQ(world->GetBounds()[1], kyVec3(131072, 131072, 131072));
  ASSERT_EQ(world->numCullSectors, 64);
  EXPECT_EQ(world->cullSectors[63].bounds[0], kyVec3(98304, 98304, -32768));

  files.Put("maps/bad.proc", "mapProcFile010\nmodle { }\n", 1);
  EXPECT_FALSE(world->InitFromMap("maps/bad"));
  EXPECT_NE(Printed().find("kyRenderWorldLocal::InitFromMap: maps/bad.proc not found\n"), std::string::npos);
  EXPECT_EQ(world->numPortalAreas, 1);
  EXPECT_EQ(LiveEntities(), 0);

  // A file without areas needs an "_area0" model for the default world's one area.
  kyMapGeometryWriter noModel;
  files.Put("maps/nomodel.procb", noModel.bin, 1);
  try {
    world->InitFromMap("maps/nomodel");
    ADD_FAILURE() << "no error";
  } catch (const kyException& e) {
    EXPECT_STREQ(e.GetError(), "kyRenderWorldLocal::InitFromMap: bad area model lookup '0'");
  }

  EXPECT_TRUE(world->InitFromMap(""));
  EXPECT_STREQ(world->GetMapName(), "");
  EXPECT_EQ(world->numPortalAreas, 1);

  // The failed lookup leaves no model behind that a later map's areas would meet.
  files.Put("maps/two.procb", TwoAreas().bin, 7);
  ASSERT_TRUE(world->InitFromMap("maps/two"));
  EXPECT_EQ(LiveEntities(), 2);
  world->FreeWorld();
  EXPECT_EQ(renderModelManager->CheckModel("_area0"), nullptr);
}

TEST_F(WorldLoad, FreeingTheWorldRemovesTheMapAndItsDefinitions) {
  files.Put("maps/two.procb", TwoAreas().bin, 7);
  ASSERT_TRUE(world->InitFromMap("maps/two"));
  world->FreeWorld();
  EXPECT_STREQ(world->GetMapName(), "<FREED>");
  EXPECT_EQ(world->numPortalAreas, 0);
  EXPECT_EQ(world->numCullSectors, 0);
  EXPECT_EQ(LiveEntities(), 0);
  EXPECT_EQ(renderModelManager->CheckModel("_area1"), nullptr);
}

// A model record of a played-back demo becomes a model the manager finds by name, until the world
// that holds it is freed.
TEST_F(WorldLoad, ADemoModelRecordIsFoundByNameUntilTheWorldIsFreed) {
  std::string demo;
  const auto add = [&demo](const void* v, size_t n) { demo.append(static_cast<const char*>(v), n); };
  const auto i32 = [&add](int32_t v) { add(&v, 4); };
  const auto text = [&](const char* t) {
    i32(-1);
    i32(static_cast<int32_t>(strlen(t)));
    add(t, strlen(t));
  };
  i32(DEMO_RENDER);
  i32(DC_DEFINE_MODEL);
  text("models/played");
  i32(1);
  text("textures/a");
  i32(3);
  for (int32_t index : {0, 1, 2}) i32(index);
  i32(3);
  for (float x : {0.0f, 8.0f, 0.0f}) {
    const float values[14] = {x, x == 0.0f ? 0.0f : 8.0f, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 1};
    add(values, sizeof(values));
    const uint8_t bytes[8] = {255, 255, 255, 255, 0, 0, 0, 0};
    add(bytes, 8);
  }
  i32(DEMO_END);
  files.Put("demos/model.demo", demo, 1);
  kyDemoFile in;
  ASSERT_TRUE(in.OpenForReading("demos/model.demo"));
  int channel = 0;
  ASSERT_TRUE(in.ReadInt(channel));
  EXPECT_FALSE(world->ProcessDemoCommand(&in, nullptr, nullptr));
  kyRenderModel* model = renderModelManager->CheckModel("models/played");
  ASSERT_NE(model, nullptr);
  ASSERT_EQ(model->NumSurfaces(), 1);
  EXPECT_EQ(model->Surface(0)->geometry->numIndexes, 3);
  EXPECT_FALSE(model->IsDefaultModel());
  world->FreeWorld();
  EXPECT_EQ(renderModelManager->CheckModel("models/played"), nullptr);
}

}  // namespace
