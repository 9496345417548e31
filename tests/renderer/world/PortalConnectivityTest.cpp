// Area connectivity on a loaded map: region numbers and area portal flags after the load, portal
// states closing one kind of connection, the demo record of a state change, the error texts, and
// finding a portal by bounds.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "corelib/Lib.h"
#include "framework/demo/DemoFile.h"
#include "renderer/Image.h"
#include "renderer/Material.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/world/RenderDemo.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/renderer/frontend/FrontEndTestEnv.h"
#include "tests/renderer/world/AreaMaps.h"
#include "tests/support/SessionStub.h"

namespace {

struct RecordingSession : kySessionStub {
  kyDemoFile* RecordingDemo() const override { return demo; }
  kyDemoFile* demo = nullptr;
};

class PortalConnectivity : public kyMapWorldTest {
protected:
  void SetUp() override {
    kyMapWorldTest::SetUp();
    savedSession = gameSession;
    gameSession = &session;
    // Four areas in a row: portal 2 in the middle is "audio", portal 3 at the end "outside".
    files.Put("maps/c.procb", kySlabMap({PORTAL_VIS, PORTAL_VIS | PORTAL_AUDIO, PORTAL_OUTSIDE}).bin, 1);
    ASSERT_TRUE(world->InitFromMap("maps/c"));
  }
  void TearDown() override {
    kyMapWorldTest::TearDown();
    gameSession = savedSession;
  }
  // Whether areas a and b share a region, for every flag 1 .. 5.
  std::string Regions(int a, int b) {
    std::string s;
    for (int f = 1; f <= 5; f++) s += world->AreasAreConnected(a, b, static_cast<portalFlagNum_t>(f)) ? '1' : '0';
    return s;
  }

  RecordingSession session;
  kySession* savedSession = nullptr;
};

TEST_F(PortalConnectivity, TheLoadSeedsRegionsAndFlagsFromTheFlaggedPortals) {
  // "outside" marks the areas reached from its record's first area (2) without crossing it;
  // "audio" marks both of its sides.
  const int flags[4] = {world->GetAreaPortalFlags(0), world->GetAreaPortalFlags(1), world->GetAreaPortalFlags(2),
                        world->GetAreaPortalFlags(3)};
  EXPECT_EQ(flags[0], 0x02 | 0x08);
  EXPECT_EQ(flags[1], 0x02 | 0x08);
  EXPECT_EQ(flags[2], 0x02 | 0x08);
  EXPECT_EQ(flags[3], 0x08);
  // Flags 1 outside, 2 blockAmbient, 3 audio, 4 playZone, 5 occlusionTest.
  EXPECT_EQ(Regions(0, 1), "11111");
  EXPECT_EQ(Regions(1, 2), "11011") << "the audio portal splits the audio regions only";
  EXPECT_EQ(Regions(2, 3), "01111");
  EXPECT_EQ(Regions(0, 3), "01011");
  for (portalConnection_t kind : {PS_BLOCK_VIEW, PS_BLOCK_LOCATION, PS_BLOCK_AIR}) {
    EXPECT_TRUE(world->AreasAreConnected(0, 3, kind));
  }
  EXPECT_TRUE(world->AreasAreConnected(0, 3));
  EXPECT_FALSE(world->AreasAreConnected(-1, 3));
  EXPECT_FALSE(world->AreasAreConnected(0, -1, PS_BLOCK_VIEW));
  EXPECT_FALSE(world->AreasAreConnected(-1, 0, PORTALFLAG_AUDIO));
}

TEST_F(PortalConnectivity, AStateBitClosesOnlyItsKindAndIsRecordedOnceInTheDemo) {
  kyDemoFile demo;
  ASSERT_TRUE(demo.OpenForWriting("demos/p.demo"));
  session.demo = &demo;
  world->SetPortalState(2, PS_BLOCK_LOCATION);
  world->SetPortalState(2, PS_BLOCK_LOCATION);  // the same state: nothing written, nothing renumbered
  session.demo = nullptr;
  demo.Close();
  EXPECT_EQ(world->GetPortalState(2), PS_BLOCK_LOCATION);
  EXPECT_FALSE(world->AreasAreConnected(0, 3, PS_BLOCK_LOCATION));
  EXPECT_TRUE(world->AreasAreConnected(0, 1, PS_BLOCK_LOCATION));
  EXPECT_TRUE(world->AreasAreConnected(2, 3, PS_BLOCK_LOCATION));
  EXPECT_TRUE(world->AreasAreConnected(0, 3, PS_BLOCK_VIEW));
  EXPECT_TRUE(world->AreasAreConnected(0, 3, PS_BLOCK_AIR));
  EXPECT_TRUE(world->AreasAreConnected(0, 3));
  EXPECT_EQ(Regions(1, 2), "11011") << "states never move the regions";
  EXPECT_EQ(world->GetAreaPortalFlags(3), 0x08);

  // One record: channel, command, portal, state, then the end token.
  kyFile* f = files.OpenFileReadDefault("demos/p.demo", true, nullptr, true);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Length(), 4 * 4 + 4);
  files.CloseFile(f);

  world->SetPortalState(2, 0);
  EXPECT_TRUE(world->AreasAreConnected(0, 3, PS_BLOCK_LOCATION));
  // Portal 0 is no portal: ignored, and reads as open.
  world->SetPortalState(0, PS_BLOCK_ALL);
  EXPECT_EQ(world->GetPortalState(0), 0);
}

TEST_F(PortalConnectivity, ReloadingTheKeptMapOpensEveryPortalAgain) {
  world->SetPortalState(1, PS_BLOCK_ALL);
  ASSERT_TRUE(world->InitFromMap("maps/c"));
  EXPECT_EQ(world->GetPortalState(1), 0);
  EXPECT_TRUE(world->AreasAreConnected(0, 1, PS_BLOCK_VIEW));
}

TEST_F(PortalConnectivity, NumbersOutsideTheMapAreErrors) {
  const struct {
    std::function<void()> call;
    const char* error;
  } cases[] = {
      {[&] { world->SetPortalState(4, 1); }, "SetPortalState: bad portal number 4"},
      {[&] { world->SetPortalState(-1, 1); }, "SetPortalState: bad portal number -1"},
      {[&] { world->GetPortalState(4); }, "GetPortalState: bad portal number 4"},
      {[&] { world->AreasAreConnected(0, 4, PS_BLOCK_VIEW); }, "kyRenderWorldLocal::AreasAreConnected: bad areas: 0, 4"},
      {[&] { world->AreasAreConnected(-2, 0); }, "kyRenderWorldLocal::AreasAreConnected: bad areas: -2, 0"},
      {[&] { world->AreasAreConnected(4, 0, PORTALFLAG_AUDIO); }, "kyRenderWorldLocal::AreasAreConnected: bad areas: 4, 0"},
      {[&] { world->AreasAreConnected(0, 1, static_cast<portalConnection_t>(3)); },
       "kyRenderWorldLocal::AreasAreConnected: bad connection number: 3"},
      {[&] { world->AreasAreConnected(0, 1, static_cast<portalFlagNum_t>(6)); },
       "kyRenderWorldLocal::AreasAreConnected: bad flag: 6"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.call), c.error);
}

TEST_F(PortalConnectivity, APortalIsFoundOnlyByBoundsStraddlingItsPlane) {
  EXPECT_EQ(world->NumPortals(), 3);
  EXPECT_EQ(world->FindPortal(kyBounds(kyVec3(190, 40, 40), kyVec3(210, 60, 60))), 2);
  // Half a unit beside the plane (x 200), and so beside the winding's box too.
  EXPECT_EQ(world->FindPortal(kyBounds(kyVec3(200.5f, 40, 40), kyVec3(210, 60, 60))), 0);
  // Straddling the plane but beside the winding.
  EXPECT_EQ(world->FindPortal(kyBounds(kyVec3(190, 140, 40), kyVec3(210, 160, 60))), 0);
}

}  // namespace
