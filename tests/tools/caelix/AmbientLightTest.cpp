// The ambient light dialog on the engine's own cube maps: lights made, aimed, coloured and renamed,
// the renderer's widget variables, Save As with the unsaved fields, and the cube map of the areas
// around the viewer.
#include <cmath>

#include "corelib/host/GLTable.h"
#include "renderer/RenderWorld.h"
#include "tests/support/TestPng.h"
#include "tests/tools/caelix/CaelixFixture.h"

namespace {

// Each test here begins with the ambient light dialog open and one frame run. The last call in
// SetUp empties the record of what the opening wrote, so a later Record() returns what the test
// itself caused.
class CaelixAmbient : public CaelixTest {
protected:
  void SetUp() override {
    CaelixTest::SetUp();
    Start("editAmbient");
    Record();
  }
  HWND Lights() const { return Find(7009, "ListBox"); }
  // Light is a row of the list box, counted from 0; -1 clears the selection. The frame afterwards
  // lets the dialog react before the test reads it.
  void Select(int light) {
    edkit->Choose(module, Lights(), light);
    host->Frame();
  }
  // The 11 is the length of "position": with its quotes and colon, so atoi starts at the number
  // and stops at the comma or brace after it.
  int Position(int id) const {
    const std::string dump = Dump(Find(id, "Slider"));
    return std::atoi(dump.c_str() + dump.find("\"position\":") + 11);
  }
  void ExpectDirection(const zuAmbientLight& l, float x, float y, float z) {
    EXPECT_NEAR(l.direction[0], x, 1e-5f);
    EXPECT_NEAR(l.direction[1], y, 1e-5f);
    EXPECT_NEAR(l.direction[2], z, 1e-5f);
  }
};

}  // namespace

TEST_F(CaelixAmbient, ANewLightIsNamedAfterItsPlaceAndPointsUp) {
  zuDeclAmbientCubeMap* day = CubeMap("day");
  ASSERT_EQ(day->lights.Num(), 3);
  Command(32799);
  ASSERT_EQ(day->lights.Num(), 4);
  // The three lights of day hold the indices 0 to 2, so the new one lands at 3 and its name
  // carries that index. It also becomes the selected row, and the renderer's variable follows.
  EXPECT_STREQ(day->lights[3].name.c_str(), "Light3");
  ExpectDirection(day->lights[3], 0.0f, 0.0f, 1.0f);
  EXPECT_NE(Dump(Lights()).find("\"Light3\"],\"selection\":3"), std::string::npos) << Dump(Lights());
  EXPECT_EQ(r_selectedAmbientLight.GetInteger(), 3);
}

TEST_F(CaelixAmbient, TheAngleSlidersAimTheSelectedLight) {
  zuDeclAmbientCubeMap* day = CubeMap("day");
  EXPECT_EQ(Text(1009, "Edit"), "~!~") << "no light selected";
  Select(0);
  // Slider 1022 is the angle from straight up and 1023 the turn around that axis. The first light
  // points up, so the turn of 90 has no effect on the direction until 1022 also reaches 90: x =
  // sin 90 * cos 90 = 0, y = sin 90 * sin 90 = 1, z = cos 90 = 0.
  Slide(1004, 1023, 90);
  Slide(1004, 1022, 90);
  ExpectDirection(day->lights[0], 0.0f, 1.0f, 0.0f);
  EXPECT_EQ(Text(1009, "Edit"), "90");
  EXPECT_EQ(Text(1007, "Edit"), "90");
  // The third light of day has the direction 0 0 -1, which is 180 degrees from up, one more than
  // the slider can show.
  Select(2);
  EXPECT_EQ(Position(1022), 179) << "straight down is 180, shown at the slider's end";
}

TEST_F(CaelixAmbient, TheBrightnessSliderLeavesTheLightsDirection) {
  zuDeclAmbientCubeMap* day = CubeMap("day");
  // A unit vector whose turn is no whole number of degrees: 0.09 + 0.16 = 0.25, z is the root of
  // 0.75, and the turn is about 53.13 degrees. Had the brightness slider also stored the angle
  // sliders, a turn of 53 would give x = 0.3009 and the exact comparisons below would fail.
  day->lights[1].direction[0] = 0.3f;
  day->lights[1].direction[1] = 0.4f;
  day->lights[1].direction[2] = std::sqrt(1.0f - 0.25f);
  Select(1);
  // The slider counts hundredths, so 250 stands for a brightness of 2.5.
  Slide(1004, 1024, 250);
  EXPECT_EQ(day->brightness, 2.5f);
  EXPECT_EQ(Text(1010, "Edit"), "2.50");
  EXPECT_EQ(day->lights[1].direction[0], 0.3f) << "not snapped to whole degrees";
  EXPECT_EQ(day->lights[1].direction[1], 0.4f);
}

TEST_F(CaelixAmbient, TheWidgetFollowsTheCubeMapUntilTheClose) {
  EXPECT_STREQ(r_showAmbientLights.GetString(), "day");
  edkit->Choose(module, Find(1075, "ComboBox"), edkit->FindItem(module, Find(1075, "ComboBox"), "night"));
  EXPECT_STREQ(r_showAmbientLights.GetString(), "night");
  EXPECT_EQ(Text(1010, "Edit"), "0.25");
  // The command flips the draw mode, 0 to 1 and back to 0, so it is sent twice.
  Command(32815);
  EXPECT_EQ(r_ambientLightDrawMode.GetInteger(), 1);
  Command(32815);
  EXPECT_EQ(r_ambientLightDrawMode.GetInteger(), 0);
  // Closing has to empty the variable, or the renderer would go on drawing the lights of a cube
  // map that is no longer edited.
  Command(32782);
  EXPECT_STREQ(r_showAmbientLights.GetString(), "");
  env.Run("");
  EXPECT_EQ(host->NumActiveTools(), 0);
}

TEST_F(CaelixAmbient, SaveAsGivesTheTargetTheUnsavedFields) {
  // Position 300 is a brightness of 3, held in memory and not yet in a file. The copy must take it
  // from the edited object, since the text of day on disk names no brightness.
  Slide(1004, 1024, 300);
  Select(0);
  // Answers are queued before the command that asks for them, in the order of the questions: first
  // the name, whose spaces become underscores, then the file, which gains the extension .atm.
  Answer(IDOK, "copy of day");
  Answer(IDOK, "atmosphere/copies");
  Command(32784);
  zuDeclAmbientCubeMap* copy = CubeMap("copy_of_day");
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy->GetFileName(), "atmosphere/copies.atm");
  EXPECT_EQ(copy->brightness, 3.0f);
  ASSERT_EQ(copy->lights.Num(), 3);
  EXPECT_STREQ(copy->lights[0].name.c_str(), "Sky");
  EXPECT_NE(SavedText("atmosphere/copies.atm").find("ambientCubeMap copy_of_day {"), std::string::npos);
  EXPECT_NE(SavedText("atmosphere/copies.atm").find("\tbrightness 3\n"), std::string::npos)
      << SavedText("atmosphere/copies.atm");
  EXPECT_STREQ(r_showAmbientLights.GetString(), "copy_of_day") << "the copy is current";
}

TEST_F(CaelixAmbient, ThePickerUsedAfterTheLightsSelectionWentChangesNothing) {
  zuDeclAmbientCubeMap* day = CubeMap("day");
  Select(0);
  // The click opens the picker for the light selected at that moment. The picker stays open
  // through the later change of selection, which is the case this test is about.
  edkit->Click(module, Find(1050, "ColorMarker"), 0);
  edkit->PickColor(module, 0.0f, 1.0f, 0.0f, 1.0f);
  EXPECT_EQ(day->lights[0].color[0], 0.0f) << "picked for the selected light";
  Select(-1);
  // With no light selected the marker turns grey: 0.5 * 255 = 127.5, cut to 127.
  EXPECT_NE(Dump(Find(1050, "ColorMarker")).find("\"text\":\"127 127 127 255\""), std::string::npos);
  edkit->PickColor(module, 1.0f, 0.0f, 0.0f, 1.0f);
  // The first light keeps the red of 0 from the green pick and the others their initial 1. A pick
  // of red that still reached the first light would make it 1, and one that reached the ambient
  // colour would change its 0.5.
  for (int i = 0; i < 3; i++) EXPECT_EQ(day->lights[i].color[0], i == 0 ? 0.0f : 1.0f) << i;
  EXPECT_EQ(day->ambientColor[0], 0.5f);
}

TEST_F(CaelixAmbient, RenamingKeepsSpacesAndRefusesQuotes) {
  Select(1);
  Answer(IDOK, "warm fill");
  Command(32802);
  EXPECT_STREQ(CubeMap("day")->lights[1].name.c_str(), "warm fill");
  // Names stand between quotes in the declaration text, as "Sky" does in the fixture, so a quote
  // inside one would end it early. The rename is refused with a message and the former name stays.
  Answer(IDOK, "bad\"name");
  Command(32802);
  EXPECT_STREQ(CubeMap("day")->lights[1].name.c_str(), "warm fill");
  EXPECT_EQ(Record().back().find("MessageBox | The name 'bad\"name' cannot be used"), 0u);
  EXPECT_NE(Dump(Lights()).find("\"warm fill\""), std::string::npos);
}

class CaelixAmbientOnAMap : public CaelixTest {
protected:
  std::vector<std::pair<std::string, std::string>> Files() override { return FilesWithAreaMap(); }
};

TEST_F(CaelixAmbientOnAMap, ACubeMapChosenGoesToTheConnectedAreasAndTheAreaGivesItBack) {
  ASSERT_TRUE(host->LoadMap("amb"));
  // The viewer must stand in the second area before the tool starts, because the dialog takes its
  // first cube map from the area around the viewer.
  host->gameView.position = host->gameView.origin = kyVec3(150.0f, 50.0f, 50.0f);
  Start("editAmbient");
  kyRenderWorld* world = host->gameView.renderWorld;
  EXPECT_STREQ(r_showAmbientLights.GetString(), "day") << "no cube map in the area yet: the first";
  edkit->Choose(module, Find(1075, "ComboBox"), edkit->FindItem(module, Find(1075, "ComboBox"), "night"));
  zuDeclAmbientCubeMap* night = CubeMap("night");
  // The choice spreads from the viewer's area 1 to area 0 through the open portal, but not to area
  // 2, whose portal blocks ambient light.
  EXPECT_EQ(world->GetAreaAmbientCubeMap(0), night);
  EXPECT_EQ(world->GetAreaAmbientCubeMap(1), night);
  EXPECT_NE(world->GetAreaAmbientCubeMap(2), night);
  edkit->Choose(module, Find(1075, "ComboBox"), 0);
  // Choosing row 0 made day current again. The area is then given night behind the dialog's back,
  // so the command below can show night only by asking the world.
  world->SetAreaAmbientCubeMap(1, night);
  Command(32817);
  EXPECT_STREQ(r_showAmbientLights.GetString(), "night") << "the viewer's area's cube map";
}

// The renderer's ambient-light widget draws the edited cube map's lights in front of the viewer, in
// their colours, the selected one boxed in red; the close takes it away.
TEST_F(CaelixAmbientOnAMap, TheWidgetShowsTheEditedLightsInTheGameView) {
  ASSERT_TRUE(host->LoadMap("amb"));
  host->gameView.position = host->gameView.origin = kyVec3(150.0f, 50.0f, 50.0f);
  Start("editAmbient");
  edkit->Choose(module, Find(7009, "ListBox"), 1);
  edkit->Click(module, Find(1050, "ColorMarker"), 0);
  edkit->PickColor(module, 0.0f, 1.0f, 0.0f, 1.0f);
  EXPECT_EQ(CubeMap("day")->lights[1].color[0], 0.0f);
  // Renders one frame and counts its clearly green and clearly red pixels. The picture is written
  // to a file when a name is given, so the second call, with a null name, leaves the first picture
  // alone.
  auto count = [this](const char* png) {
    // The view draws over what the surface held: start each frame from black.
    glActiveTable.glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glActiveTable.glClear(0x4000);
    host->Frame();
    int width = 0, height = 0;
    const std::vector<uint8_t> pixels = host->ReadGameView(width, height);
    if (png) kyWriteTestPng(png, pixels, width, height);
    int green = 0, red = 0;
    for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
      // A pixel counts when its own channel is above 200 and the other two below 100. White
      // lights, high in all three channels, count as neither.
      green += pixels[i] < 100 && pixels[i + 1] > 200 && pixels[i + 2] < 100 ? 1 : 0;
      red += pixels[i] > 200 && pixels[i + 1] < 100 && pixels[i + 2] < 100 ? 1 : 0;
    }
    return std::make_pair(green, red);
  };
  const auto shown = count("caelix_ambient_widget.png");
  EXPECT_GT(shown.first, 200) << "the green light's spheres";
  EXPECT_GT(shown.second, 20) << "the selected light's red box";
  Command(32782);
  env.Run("");
  // The closed widget must leave no such pixel at all, which also shows that the map itself adds
  // none to the counts above.
  const auto closed = count(nullptr);
  EXPECT_EQ(closed.first, 0);
  EXPECT_EQ(closed.second, 0);
}

TEST_F(CaelixAmbient, TheLightCommandsAreEnabledWhileALightIsSelected) {
  // Cuts one button's object out of the toolbar's dump, up to and including its closing brace. The
  // comma after the number keeps an identifier from matching a longer one that starts with the
  // same digits. An absent button gives an empty string.
  auto button = [this](UINT id) {
    const std::string dump = Dump(Find(-1, "ToolBar"));
    const size_t at = dump.find("{\"id\":" + std::to_string(id) + ",");
    return at == std::string::npos ? std::string() : dump.substr(at, dump.find('}', at) - at + 1);
  };
  // The first frame had the new windows' paints to deliver; the idle update runs in the next.
  host->Frame();
  EXPECT_EQ(button(32800), "{\"id\":32800,\"enabled\":false,\"checked\":0}");
  EXPECT_EQ(button(32799), "{\"id\":32799,\"enabled\":true,\"checked\":0}");
  EXPECT_EQ(button(32815), "{\"id\":32815,\"enabled\":true,\"checked\":1}") << "marked while the draw mode is 0";
  Select(0);
  // The buttons are updated when the host is idle, so the selection shows in them after another
  // frame.
  host->Frame();
  EXPECT_EQ(button(32800), "{\"id\":32800,\"enabled\":true,\"checked\":0}");
  EXPECT_EQ(button(32802), "{\"id\":32802,\"enabled\":true,\"checked\":0}");
}
