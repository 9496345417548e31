// The atmosphere editor's five pages on the engine's own atmosphere: each control's field, the
// values a slider shows and stores (only its own), the sun's direction, colours through the shared
// picker, cloud layers with their material's parameters, precipitation by type, and the text the
// editor saves read back by the engine's parser.
#include <cmath>

#include "corelib/host/File.h"
#include "renderer/Material.h"
#include "renderer/RenderWorld.h"
#include "renderer/model/RenderModel.h"
#include "tests/tools/caelix/CaelixFixture.h"

namespace {

// Resource identifiers of the five pages. Control identifiers repeat between pages: 1022 is a
// slider on the sun page and the toolbar on the cloud page, and 1039 a slider on the fog page and
// the layer list on the cloud page. A look-up of a page's control therefore goes through Page() to
// get the right window.
constexpr int CLOUDS = 1001, SUN = 1002, FOG = 1003, POST = 1005, WEATHER = 1006;

// Each test begins with the editor open on the atmosphere "clear", whose fields the fixture's
// sky.atm sets to values that sliders cannot show exactly: a wind angle of 400, a wind strength of
// 12.75, a fog start of 150000.
class CaelixPages : public CaelixTest {
protected:
  void SetUp() override {
    CaelixTest::SetUp();
    Start("editAtmos");
    Record();
  }
  zuDeclAtmosphere* Clear() const { return Atmosphere("clear"); }
  HWND Tree(int page) const { return Find(CPropertyDialogTreeId(), "OptionTree", Page(page)); }
  static int CPropertyDialogTreeId() { return 11306; }
  // The option tree's line of an item ("url = text ...").
  std::string TreeLine(int page, const std::string& url) const {
    const std::string dump = Dump(Tree(page));
    // The opening quote and the " = " are part of the search, so a name that is merely the end or
    // the start of another item's does not match. The result runs to the next quote and is empty
    // when the tree has no such item, which the tests use to show that a parameter is left out.
    const size_t at = dump.find("\"" + url + " = ");
    return at == std::string::npos ? "" : dump.substr(at + 1, dump.find('"', at + 1) - at - 1);
  }
  bool Enabled(int page, int id, const char* cls) const {
    return Dump(Find(id, cls, Page(page))).find("\"enabled\":true") != std::string::npos;
  }
  int Position(int page, int id) const {
    const std::string dump = Dump(Find(id, "Slider", Page(page)));
    const size_t at = dump.find("\"position\":");
    return std::atoi(dump.c_str() + at + 11);
  }
  // Finds the control by number alone, whatever its class, so it serves for buttons, check boxes
  // and colour markers alike. The frame lets the page finish its reaction.
  void Click(int page, int id) {
    edkit->Click(module, Find(id, nullptr, Page(page)), 0);
    host->Frame();
  }
};

}  // namespace

TEST_F(CaelixPages, TheSunsAnglesGiveItsDirection) {
  Slide(SUN, 1020, 37);
  Slide(SUN, 1021, 90);
  // The pointer goes to the declaration's own array, so the checks after the later moves read the
  // new direction without fetching it again.
  const float* d = Clear()->sunDir;
  EXPECT_NEAR(d[0], 0.0f, 1e-6f);
  EXPECT_NEAR(d[1], 0.0f, 1e-6f);
  EXPECT_NEAR(d[2], 1.0f, 1e-6f) << "zenith 90 whatever the azimuth";
  // The zenith angle is counted up from the horizon here: 90 is straight up and 0 level, where an
  // azimuth of 90 points along x. In the ambient light dialog, 0 is straight up.
  Slide(SUN, 1021, 0);
  Slide(SUN, 1020, 90);
  EXPECT_NEAR(d[0], 1.0f, 1e-6f);
  EXPECT_NEAR(d[1], 0.0f, 1e-6f);
  EXPECT_NEAR(d[2], 0.0f, 1e-6f);
  // The degree sign is the single byte B0 in the text of the windows, not a UTF-8 sequence.
  EXPECT_EQ(Text(1004, "Edit", Page(SUN)), "90\xB0");
  EXPECT_EQ(Text(1005, "Edit", Page(SUN)), "0\xB0");
  EXPECT_TRUE(Clear()->modified);
  EXPECT_TRUE(Has(host->events, "RequestUpdate 0 1 0"));
}

TEST_F(CaelixPages, FlareSlidersAreLockedUntilUnlockedAndAMoveStoresOnlyItsOwnField) {
  zuDeclAtmosphere* a = Clear();
  EXPECT_FALSE(Enabled(SUN, 1023, "Slider"));
  EXPECT_FALSE(Enabled(SUN, 1022, "Slider"));
  // The flare's field holds 45.5 while its slider can hold 45. A page that stored all its sliders
  // on any move would turn the field into 45 here, so moving the azimuth must write the azimuth
  // alone.
  Slide(SUN, 1020, 10);
  EXPECT_EQ(a->sunFlareAzi, 45.5f) << "the disabled flare slider's truncated 45 is not stored";
  EXPECT_EQ(a->sunSpriteSize, 12600.0f);
  // The check box sets the declaration's flag and unlocks the flare sliders together. After that
  // the flare and the sun's azimuth are still separate values, 120 and 10.
  Click(SUN, 1059);
  EXPECT_TRUE(a->enableSunFlareAziZen);
  EXPECT_TRUE(Enabled(SUN, 1023, "Slider"));
  Slide(SUN, 1023, 120);
  EXPECT_EQ(a->sunFlareAzi, 120.0f);
  EXPECT_EQ(a->sunAzimuth, 10.0f);
}

TEST_F(CaelixPages, TheShadowColourLivesInMemoryOnly) {
  // Two buttons share one picker. The first opens it with the sun's colour; the second finds it
  // open and merely becomes the receiver of the next pick, so there is one line in the record and
  // not two.
  Click(SUN, 1049);
  Click(SUN, 1055);
  EXPECT_EQ(Record(), (std::vector<std::string>{"ColorPicker | 0.000000 0.000000 0.000000 1.000000"}))
      << "the open picker keeps the sun's colour it shows, for the shadow button too";
  edkit->PickColor(module, 0.25f, 0.5f, 1.0f, 1.0f);
  zuDeclAtmosphere* a = Clear();
  EXPECT_EQ(a->minSpecShadowColor[1], 0.5f) << "the last button pressed takes the colour";
  EXPECT_EQ(a->sunColor[1], 0.0f);
  // The marker cuts to whole numbers: 0.25 * 255 = 63.75 gives 63 and 0.5 * 255 = 127.5 gives 127.
  EXPECT_NE(Dump(Find(1055, "ColorMarker", Page(SUN))).find("\"text\":\"63 127 255 255\""), std::string::npos);
  Command(57603);
  const std::string saved = SavedText("atmosphere/sky.atm");
  ASSERT_NE(saved.find("atmosphere clear"), std::string::npos);
  // The colour picked was 0.25 0.5 1, so its last two numbers side by side would betray it in the
  // saved text.
  EXPECT_EQ(saved.find("0.5 1"), std::string::npos) << saved;
  // Parsing the declaration again drops what lived in memory. The colour is not in the text, so it
  // falls back to its default.
  a->Invalidate();
  a->EnsureParsed();
  EXPECT_EQ(a->minSpecShadowColor[1], 0.75f) << "read again, the default";
}

TEST_F(CaelixPages, FogSlidersShowTheirSignAndAMoveLeavesTheOthers) {
  zuDeclAtmosphere* a = Clear();
  // Fog start is 150000, but its slider ends at 100000 and shows that. Moving the slider of
  // another field must not write the 100000 back.
  Slide(FOG, 1037, 1200);
  EXPECT_EQ(a->fogHeightHalf, 1200.0f);
  EXPECT_EQ(a->fogStart, 150000.0f) << "beyond the slider's end, untouched";
  EXPECT_EQ(Text(1044, "Edit", Page(FOG)), "100000");
  // The height offset may be negative, so both the slider and the text beside it have to carry the
  // sign.
  Slide(FOG, 1039, -1500);
  EXPECT_EQ(a->fogHeightOffset, -1500.0f);
  EXPECT_EQ(Text(1040, "Edit", Page(FOG)), "-1500gu");
  Click(FOG, 1094);
  EXPECT_FALSE(a->drawAtmosphereLast);
  Click(FOG, 1093);
  edkit->PickColor(module, 0.1f, 0.2f, 0.3f, 1.0f);
  EXPECT_EQ(a->fogColor[2], 0.3f);
}

TEST_F(CaelixPages, PostProcessingShowsTheBlockAndAMoveKeepsEveryOtherValueInBothCopies) {
  const int sliders[] = {1010, 1011, 1015, 1049, 1051, 1053, 1029, 1057};
  // The sliders count hundredths, cut to whole numbers. The 83 comes from 0.84f, which lies
  // slightly below 0.84 as a float, so the cut drops it from 84 to 83. The two values of 30 are
  // the first two glare bases of the file.
  const int shown[] = {100, 100, 83, 100, 0, 100, 30, 30};
  for (int i = 0; i < 8; i++) EXPECT_EQ(Position(POST, sliders[i]), shown[i]) << sliders[i];
  EXPECT_EQ(Text(1017, "Edit", Page(POST)), "83%");
  zuDeclAtmosphere* a = Clear();
  // A copy of the whole block by value, taken before the first move, to compare with afterwards.
  // The third and fourth glare bases, 0.7 and 0.9 in the file, are not changed by the sliders
  // moved here and must come through untouched.
  const zuPostProcessParms before = a->postProcessParms;
  Slide(POST, 1010, -80);
  EXPECT_EQ(a->postProcessParms.saturation, -0.8f);
  EXPECT_EQ(Text(1012, "Edit", Page(POST)), "-80%");
  EXPECT_EQ(a->postProcessParms.glareParms[0], 0.84f) << "not the slider's 83";
  EXPECT_EQ(a->postProcessParms.glareBases[2], before.glareBases[2]) << "the third and fourth bases are kept";
  EXPECT_EQ(a->postProcessParms.glareBases[3], before.glareBases[3]);
  // Guards the comparison above: had the file's bases not been read, zero would equal zero and
  // prove nothing.
  EXPECT_NE(before.glareBases[3], 0.0f);
  Slide(POST, 1057, 45);
  // Written as the product because the comparison is exact, and 45 * 0.01f need not be the same
  // float as 0.45f.
  EXPECT_EQ(a->postProcessParms.glareBases[1], 45 * 0.01f);
  Click(POST, 1014);
  edkit->PickColor(module, 1.0f, 0.5f, 0.25f, 1.0f);
  EXPECT_EQ(a->postProcessParms.tint[1], 0.5f);
  // The block is held twice, and an edit has to reach both copies. They are compared as thirteen
  // floats in a row from the tint on, so this loop depends on the order and the number of the
  // struct's members.
  const float* first = &a->postProcessParms.tint[0];
  const float* second = &a->currentPostProcessParms.tint[0];
  for (int i = 0; i < 13; i++) EXPECT_EQ(first[i], second[i]) << i;
  edkit->Choose(module, Find(1003, "ComboBox"), 1);
  // The edits above are unsaved, so leaving the atmosphere needs an answer. The choice is made
  // again with No waiting, and then the page shows dusk, whose saturation of -0.5 reads as -50.
  Answer(IDNO);
  edkit->Choose(module, Find(1003, "ComboBox"), 1);
  EXPECT_EQ(Position(POST, 1010), -50) << "dusk's negative saturation";
  EXPECT_EQ(Text(1012, "Edit", Page(POST)), "-50%");
}

TEST_F(CaelixPages, WindSlidersStoreOnlyTheirOwnValue) {
  zuDeclAtmosphere* a = Clear();
  EXPECT_EQ(Position(WEATHER, 1018), 360) << "400 shown at the end";
  EXPECT_EQ(Text(1020, "Edit", Page(WEATHER)), "360\xB0");
  // The wind angle of 400 is shown as 360 and the strength of 12.75 has a fraction no whole
  // position can hold. Both would be damaged if this move wrote back more than the deviation.
  Slide(WEATHER, 1016, 7);
  EXPECT_EQ(a->windStrengthDev, 7.0f);
  EXPECT_EQ(a->windAngle, 400.0f);
  EXPECT_EQ(a->windStrength, 12.75f) << "no fraction lost";
  EXPECT_EQ(Text(1017, "Edit", Page(WEATHER)), "7");
}

TEST_F(CaelixPages, PrecipitationTypesSetTheirDefaultsAndUnlockTheirItems) {
  zuDeclAtmosphere* a = Clear();
  const HWND types = Find(1060, "ComboBox", Page(WEATHER));
  // Which tree items can be edited depends on the precipitation type. The tree marks the others
  // with "(locked)", and a new atmosphere starts with type 0, where Tumble is locked.
  EXPECT_EQ(TreeLine(WEATHER, "Layer/Tumble"), "Layer/Tumble = 0 (locked)");
  edkit->Choose(module, types, 2);
  EXPECT_EQ(a->precipitationLayers[0].type, 2);
  EXPECT_EQ(a->precipitationLayers[0].tumbleStrength, 24.0f);
  EXPECT_EQ(TreeLine(WEATHER, "Layer/Tumble"), "Layer/Tumble = 24");
  EXPECT_EQ(TreeLine(WEATHER, "Layer/Model"), "Layer/Model =  (locked)");
  // For type 3 the same field serves another purpose, so the tree adds a label to it, and the
  // default goes from 24 to 0.
  edkit->Choose(module, types, 3);
  EXPECT_EQ(TreeLine(WEATHER, "Layer/Tumble"), "Layer/Tumble = 0 [Grow Speed]");
  edkit->Choose(module, types, 4);
  ASSERT_NE(a->precipitationLayers[0].model, nullptr);
  EXPECT_STREQ(a->precipitationLayers[0].model->Name(), "models/effects/rain.obj");
  EXPECT_EQ(TreeLine(WEATHER, "Layer/Model"), "Layer/Model = models/effects/rain.obj");
  EXPECT_EQ(TreeLine(WEATHER, "Layer/Tumble"), "Layer/Tumble = 0 (locked)");

  // A tree edit rewrites the record from the items, but its type.
  ASSERT_TRUE(edkit->EditItem(module, Tree(WEATHER), "Layer/Max Particles", "1234"));
  EXPECT_EQ(a->precipitationLayers[0].maxParticles, 1234);
  // The type is chosen in the combo box and is not an item of the tree. An edit that rebuilt the
  // record from the items alone would lose it.
  EXPECT_EQ(a->precipitationLayers[0].type, 4);
  EXPECT_STREQ(a->precipitationLayers[0].model->Name(), "models/effects/rain.obj");

  // Rain has no model, and an edit does not make one of the empty name.
  edkit->Choose(module, types, 1);
  ASSERT_TRUE(edkit->EditItem(module, Tree(WEATHER), "Layer/Wind", "55"));
  EXPECT_EQ(a->precipitationLayers[0].windScale, 55.0f);
  // The tree shows an absent model as empty text. Looking that text up as a name would put some
  // model there, so empty text must stay a null pointer.
  EXPECT_EQ(a->precipitationLayers[0].model, nullptr);
  EXPECT_EQ(a->precipitationLayers[0].effect, nullptr);
  EXPECT_EQ(a->precipitationLayers[1].model, nullptr) << "the other layer neither";
}

TEST_F(CaelixPages, TheSecondLayerStaysShownAcrossAChangeOfAtmosphere) {
  const HWND layers = Find(1061, "ComboBox", Page(WEATHER));
  // The layer box decides which of the two records the type box writes: with row 1 chosen, type 2
  // goes to the second record and the first keeps 0.
  edkit->Choose(module, layers, 1);
  edkit->Choose(module, Find(1060, "ComboBox", Page(WEATHER)), 2);
  EXPECT_EQ(Clear()->precipitationLayers[1].type, 2);
  EXPECT_EQ(Clear()->precipitationLayers[0].type, 0);
  // The answer for the unsaved changes must wait in the queue before the other atmosphere is
  // chosen. The new page keeps the layer row at 1 but reads the type from dusk.
  Answer(IDNO);
  edkit->Choose(module, Find(1003, "ComboBox"), 1);
  EXPECT_EQ(ComboSelection(1061, Page(WEATHER)), "1");
  EXPECT_EQ(ComboSelection(1060, Page(WEATHER)), "0") << "dusk's second layer";
}

TEST_F(CaelixPages, CloudLayersAreAddedListedMovedAndDeleted) {
  zuDeclAtmosphere* a = Clear();
  const HWND list = Find(1039, "ListBox", Page(CLOUDS));
  EXPECT_FALSE(Enabled(CLOUDS, 1028, "Button")) << "no layer, no material button";
  // The same number sent to the main window adds nothing; the click on the page's own toolbar
  // does, which is why the count below is 1 and not 2.
  Command(32818);
  edkit->Click(module, Find(1022, "ToolBar", Page(CLOUDS)), 32818);
  host->Frame();
  ASSERT_EQ(a->cloudLayers.Num(), 1);
  EXPECT_NE(Dump(list).find("\"items\":[\"1: _default\"],\"selection\":0"), std::string::npos) << Dump(list);
  EXPECT_TRUE(Enabled(CLOUDS, 1028, "Button"));
  for (int i = 0; i < 2; i++) edkit->Click(module, Find(1022, "ToolBar", Page(CLOUDS)), 32818);
  // The first parameter serves as a tag to follow the layers through the moves: 1 marks the first
  // and 3 the last.
  a->cloudLayers[0].parms[0] = 1.0f;
  a->cloudLayers[2].parms[0] = 3.0f;
  edkit->Choose(module, list, 0);
  edkit->Click(module, Find(1022, "ToolBar", Page(CLOUDS)), 32819);
  EXPECT_EQ(a->cloudLayers[0].parms[0], 1.0f) << "the first layer does not move up";
  // Moving down swaps rows 0 and 1, so the tag 1 is now at index 1. The selection stays on row 0
  // and therefore names another layer than before.
  edkit->Click(module, Find(1022, "ToolBar", Page(CLOUDS)), 32820);
  EXPECT_EQ(a->cloudLayers[1].parms[0], 1.0f);
  EXPECT_NE(Dump(list).find("\"selection\":0"), std::string::npos) << "the row stays";
  edkit->Choose(module, list, 2);
  edkit->Click(module, Find(1022, "ToolBar", Page(CLOUDS)), 32820);
  EXPECT_EQ(a->cloudLayers[2].parms[0], 3.0f) << "the last layer does not move down";
  // Deleting row 2 leaves two layers and no row 2 to select, so the selection becomes -1.
  edkit->Click(module, Find(1022, "ToolBar", Page(CLOUDS)), 32821);
  EXPECT_EQ(a->cloudLayers.Num(), 2);
  EXPECT_NE(Dump(list).find("\"selection\":-1"), std::string::npos) << "the last row went";
  edkit->Choose(module, list, 0);
  // Deleting row 0 moves the tagged layer back to index 0. That row still exists, so it stays
  // selected and the numbering in the list starts at 1 again.
  edkit->Click(module, Find(1022, "ToolBar", Page(CLOUDS)), 32821);
  EXPECT_EQ(a->cloudLayers[0].parms[0], 1.0f);
  EXPECT_NE(Dump(list).find("\"items\":[\"1: _default\"],\"selection\":0"), std::string::npos);
}

TEST_F(CaelixPages, ALayersMaterialGivesItsParametersAsProperties) {
  zuDeclAtmosphere* a = Clear();
  edkit->Click(module, Find(1022, "ToolBar", Page(CLOUDS)), 32818);
  Record();
  // The browser opens inside the click and takes its answer at once, so the answer has to be
  // queued first.
  Answer(IDOK, "sky/clouds");
  Click(CLOUDS, 1028);
  EXPECT_EQ(Record()[0], "FileSystemBrowser | 0 | 0 |  | atmospheres/skydomes | Choose a material | 1 | 1 | sky/clouds");
  ASSERT_EQ(a->cloudLayers.Num(), 1);
  // A float parameter fills one slot and a colour three from its number on: density goes to slot
  // 0, tint to 3, 4 and 5, haze to 7, 8 and 9. Glow would need 10, 11 and 12, but the slots end at
  // 11, so it is not offered.
  EXPECT_EQ(a->cloudLayers[0].parms[0], 0.5f) << "another material: its defaults";
  EXPECT_EQ(a->cloudLayers[0].parms[3], 1.0f);
  EXPECT_EQ(a->cloudLayers[0].parms[4], 0.5f);
  EXPECT_EQ(Text(1033, "Edit", Page(CLOUDS)), "sky/clouds");
  EXPECT_EQ(TreeLine(CLOUDS, "Material Parameters/density"), "Material Parameters/density = 0.5");
  EXPECT_EQ(TreeLine(CLOUDS, "Material Parameters/tint"), "Material Parameters/tint = 1 0.5 0");
  EXPECT_EQ(TreeLine(CLOUDS, "Material Parameters/haze"), "Material Parameters/haze = 0.1 0.2 0.3");
  EXPECT_EQ(TreeLine(CLOUDS, "Material Parameters/glow"), "") << "a colour at slot 10 would pass the twelfth";

  // Empties the printed output, so the comparisons below see what the edits print and nothing from
  // the choice of material.
  Printed();
  ASSERT_TRUE(edkit->EditItem(module, Tree(CLOUDS), "Material Parameters/density", "1.5"));
  // An edit that sets the colour to the value it already has still prints once, like one that
  // changes it.
  ASSERT_TRUE(edkit->EditItem(module, Tree(CLOUDS), "Material Parameters/tint", "1 0.5 0"));
  EXPECT_EQ(Printed(), "SetExpressionValueColor 1.000000 0.500000 0.000000\n") << "once an edit";
  ASSERT_TRUE(edkit->EditItem(module, Tree(CLOUDS), "Material Parameters/tint", "0.25 0.5 0.75"));
  EXPECT_EQ(Printed(), "SetExpressionValueColor 0.250000 0.500000 0.750000\n");
  EXPECT_EQ(a->cloudLayers[0].parms[0], 1.5f);
  EXPECT_EQ(a->cloudLayers[0].parms[5], 0.75f);

  // The same material keeps the values; another resets its named slots only.
  a->cloudLayers[0].parms[11] = 9.0f;
  Answer(IDOK, "sky/clouds");
  Click(CLOUDS, 1028);
  EXPECT_EQ(a->cloudLayers[0].parms[0], 1.5f);
  // The new material names slot 0 and the colour at 6 to 8, and those take its defaults. Slot 3
  // keeps the 0.25 of the tint edited above, and slot 11 the 9 set by hand, as neither is named.
  Answer(IDOK, "sky/cover");
  Click(CLOUDS, 1028);
  EXPECT_EQ(a->cloudLayers[0].parms[0], 0.25f);
  EXPECT_EQ(a->cloudLayers[0].parms[6], 0.5f);
  EXPECT_EQ(a->cloudLayers[0].parms[3], 0.25f) << "slot 3 is not named by sky/cover";
  EXPECT_EQ(a->cloudLayers[0].parms[11], 9.0f);
  EXPECT_NE(Dump(Find(1039, "ListBox", Page(CLOUDS))).find("\"1: sky/cover\""), std::string::npos);
}

// The colour accessors check the slot: the tenth layer's colours are edited as the first's.
TEST_F(CaelixPages, TheTenthLayersColoursAreReadAndWritten) {
  zuDeclAtmosphere* a = Clear();
  // A layer just added becomes the selected one, so after ten clicks the material and the edits go
  // to index 9.
  for (int i = 0; i < 10; i++) edkit->Click(module, Find(1022, "ToolBar", Page(CLOUDS)), 32818);
  ASSERT_EQ(a->cloudLayers.Num(), 10);
  Answer(IDOK, "sky/clouds");
  Click(CLOUDS, 1028);
  EXPECT_EQ(TreeLine(CLOUDS, "Material Parameters/haze"), "Material Parameters/haze = 0.1 0.2 0.3");
  ASSERT_TRUE(edkit->EditItem(module, Tree(CLOUDS), "Material Parameters/haze", "1 0 1"));
  // Haze starts at slot 7, so "1 0 1" puts 1 into slots 7 and 9 of the tenth layer. The ninth
  // layer is checked for a write that went one layer astray.
  EXPECT_EQ(a->cloudLayers[9].parms[7], 1.0f);
  EXPECT_EQ(a->cloudLayers[9].parms[9], 1.0f);
  EXPECT_EQ(a->cloudLayers[8].parms[7], 0.0f);
}

TEST_F(CaelixPages, TheTextTheEditorSavesReadsBackAsTheObjectEdited) {
  zuDeclAtmosphere* a = Clear();
  // One or two edits on each page, so that the saved text has something from all five to bring
  // back.
  Slide(SUN, 1020, 200);
  Slide(SUN, 1021, 30);
  Slide(FOG, 1041, 4321);
  Slide(POST, 1011, 150);
  edkit->Choose(module, Find(1060, "ComboBox", Page(WEATHER)), 2);
  edkit->Click(module, Find(1022, "ToolBar", Page(CLOUDS)), 32818);
  Answer(IDOK, "sky/clouds");
  Click(CLOUDS, 1028);
  edkit->Choose(module, Find(1087, "ComboBox", Page(CLOUDS)), 1);
  Command(57603);
  const std::string saved = SavedText("atmosphere/sky.atm");
  kyDecl* copy = declManager->CreateNewDecl(AtmosphereType(), "reread", "atmosphere/reread.atm");
  const size_t brace = saved.find('{');
  // Gives the saved body another name: the text from the first brace, up to where dusk begins,
  // follows a new header. The edited object stays as it is and the two can be compared side by
  // side.
  const std::string text = "atmosphere reread " + saved.substr(brace, saved.find("atmosphere dusk") - brace);
  copy->SetText(text.c_str());
  // The text set above is parsed when the declaration is marked invalid and then asked for, so
  // these calls must come in this order before any field is read.
  copy->Invalidate();
  copy->EnsureParsed();
  zuDeclAtmosphere* b = static_cast<zuDeclAtmosphere*>(copy);
  // Without this check a text that failed to parse would show up below as a puzzling list of
  // different fields.
  ASSERT_EQ(b->GetState(), DS_PARSED) << text;
  // The angles are compared with a tolerance, the fields after them exactly.
  EXPECT_NEAR(b->sunAzimuth, a->sunAzimuth, 1e-3f);
  EXPECT_NEAR(b->sunZenith, a->sunZenith, 1e-3f);
  EXPECT_EQ(b->fogDistHalf, 4321.0f);
  EXPECT_EQ(b->postProcessParms.contrast, a->postProcessParms.contrast);
  EXPECT_EQ(b->precipitationLayers[0].type, 2);
  EXPECT_EQ(b->precipitationLayers[0].tumbleStrength, 24.0f);
  ASSERT_EQ(b->cloudLayers.Num(), 1);
  EXPECT_EQ(b->cloudLayers[0].material, a->cloudLayers[0].material);
  EXPECT_EQ(b->cloudLayers[0].style, 1);
  for (int i = 0; i < 12; i++) EXPECT_EQ(b->cloudLayers[0].parms[i], a->cloudLayers[0].parms[i]) << i;
  // The wind angle was not edited, so the save must write the 400 of the file and not the 360 its
  // slider shows.
  EXPECT_EQ(b->windAngle, 400.0f);
}

// SetUp goes straight to the host's own set-up, passing over those of the two classes between. The
// map has to be loaded and the viewer placed in the first area before the plug-in loads and the
// editor starts, which the inherited order would not allow.
class CaelixSunOnAMap : public CaelixPages {
protected:
  std::vector<std::pair<std::string, std::string>> Files() override { return FilesWithAreaMap(); }
  void SetUp() override {
    ToolHostTest::SetUp();
    ASSERT_TRUE(host->LoadMap("amb"));
    host->gameView.position = kyVec3(50.0f, 50.0f, 50.0f);
    CaelixTest::SetUpTool();
    Start("editAtmos");
  }
};

TEST_F(CaelixSunOnAMap, TheCubeMapGoesToTheViewersAreaAndTheAreasItsLightReaches) {
  kyRenderWorld* world = host->gameView.renderWorld;
  ASSERT_EQ(world->NumAreas(), 3);
  const HWND combo = Find(1075, "ComboBox", Page(SUN));
  edkit->Choose(module, combo, edkit->FindItem(module, combo, "night"));
  zuDeclAmbientCubeMap* night = CubeMap("night");
  // The choice is stored twice: in the atmosphere, as a field to be saved, and in the world, for
  // the viewer's area 0 and for area 1, which its light reaches through the open portal.
  EXPECT_EQ(Clear()->ambientCubeMap, night);
  EXPECT_EQ(world->GetAreaAmbientCubeMap(0), night);
  EXPECT_EQ(world->GetAreaAmbientCubeMap(1), night);
  EXPECT_NE(world->GetAreaAmbientCubeMap(2), night) << "behind the portal that blocks ambient light";
}
