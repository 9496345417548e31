// The device context: what each operation records into the 2D command stream.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "corelib/geometry/Winding2D.h"
#include "corelib/math/Vector.h"
#include "renderer/gui/DeviceContextLocal.h"
#include "renderer/gui/GuiModel.h"
#include "tests/renderer/gui/GuiTestSupport.h"
#include "tests/support/TestMaterial.h"

namespace {

using NamedMaterial = kyTestMaterial;

const kyVec4 white(1, 1, 1, 1);

// Fixture that drives the global deviceContext and reads the shared GUI model back as text lines.
// Expectations therefore compare recorded commands, in order, and nothing is drawn.
class DeviceContext : public ::testing::Test {
protected:
  void SetUp() override {
    R_GetGuiModel()->Clear();
    deviceContext->BeginEmitFullScreen();
  }
  std::vector<std::string> Lines() const { return RecordedLines(*R_GetGuiModel()); }
  // The recorded polygons' point counts.
  std::vector<int> PolygonSizes() const {
    std::vector<int> sizes;
    for (const std::string& l : Lines()) {
      if (l.rfind("polygon ", 0) == 0) {
        // A polygon line reads "polygon <material> <count> <points>", so the third word is the
        // count. This relies on material names without spaces, such as "m".
        std::istringstream in(l);
        std::string word, name;
        int n = 0;
        in >> word >> name >> n;
        sizes.push_back(n);
      }
    }
    return sizes;
  }
  NamedMaterial m{"m"};
};

TEST_F(DeviceContext, ColourIsRecordedOnlyWhenItsPackedValueChanges) {
  deviceContext->SetColorRGBA(1 / 255.0f, 1 / 255.0f, 1 / 255.0f, 1 / 255.0f);  // the replay's start value
  deviceContext->SetColor(kyVec4(1, 0, 0, 1));
  deviceContext->SetColor(kyVec4(1.0001f, 0, 0, 1));  // packs to the same bytes
  // Setting the multiplier records nothing by itself. It shows up at the next SetColor: 0.5 * 255
  // = 127.5 is cut to 127, and 127 / 255 gives the expected 0.498039.
  deviceContext->SetColorMultiplier(kyVec4(0.5f, 0.5f, 0.5f, 0.5f));
  const float regs[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  deviceContext->SetRegisters(regs);
  deviceContext->SetRegisters(regs);
  deviceContext->SetRegister(2, 1.0f);  // already 1
  deviceContext->SetColor(kyVec4(1, 0, 0, 1));  // the multiplier counts from here
  // Clipping is already on after the begin, so this call leaves no line and the next one records
  // "clip off".
  deviceContext->EnableClipping(true);
  deviceContext->EnableClipping(false);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"begin", "color 1 0 0 1", "registers 1 2 3 4 5 6 7 8",
                                               "color 0.498039 0 0 0.498039", "clip off"}));
}

TEST_F(DeviceContext, TextAtAlphaZeroAndCompositesWithoutMaterialOrAlphaRecordNothing) {
  const float rect[4] = {0, 0, 100, 20};
  // A colour change is recorded even at alpha 0. It is the text drawn with that colour that is
  // dropped.
  deviceContext->SetColor(kyVec4(1, 1, 1, 0));
  deviceContext->DrawText(L"hidden", rect, 0);
  deviceContext->DrawMaterialScaled(0, 0, 10, 10, nullptr, white, 1, 1, 0, 0, 0);
  deviceContext->DrawMaterialScaled(0, 0, 10, 10, &m, kyVec4(1, 1, 1, 0), 1, 1, 0, 0, 0);
  deviceContext->SetColor(white);
  deviceContext->DrawText(L"shown", rect, 3);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"begin", "color 1 1 1 0", "color 1 1 1 1",
                                               "text 0 0 100 20 3 \"shown\""}));
}

TEST_F(DeviceContext, MirroredScalesRunTheTextureBackwardsAndCancelInPairs) {
  // The negative width is recorded as a positive 20 with x still 10, and s runs from 1 to 0
  // instead. The second call's horizontal scale of -1 swaps s once more, back to 0 to 1.
  deviceContext->DrawMaterialScaled(10, 10, -20, 30, &m, white, 1, 1, 0, 0, 0);
  deviceContext->DrawMaterialScaled(10, 10, -20, 30, &m, white, -1, 1, 0, 0, 0);
  const std::vector<std::string> lines = Lines();
  // "begin", one colour and two materials: the second draw uses the same white, so it adds no
  // colour line.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[2], "clippedmaterial 10 10 20 30 1 0 0 1 m 0");
  EXPECT_EQ(lines[3], "clippedmaterial 10 10 20 30 0 0 1 1 m 0");
}

TEST_F(DeviceContext, ShapesBuildTheirPointCounts) {
  const kyVec2 r(10, 10);
  const kyVec4 tc(0.5f, 0.5f, 0.5f, 0.5f);
  deviceContext->DrawMaterialCircle(50, 50, &r, 2, &tc, &m, white, 0);    // a triangle
  deviceContext->DrawMaterialCircle(50, 50, &r, 100, &tc, &m, white, 0);  // capped at 32
  const kyVec2 small(0.5f, 10);
  deviceContext->DrawMaterialCircle(50, 50, &small, 8, &tc, &m, white, 0);  // radius below 1: nothing
  deviceContext->DrawArc(50, 50, 10, 8, 0.25f, white, 90, &m);             // centre and 8 rim points
  deviceContext->DrawArc(50, 50, 10, 100, 1.0f, white, 0, &m);             // 31 segments at most
  EXPECT_EQ(PolygonSizes(), (std::vector<int>{3, 32, 9, 32}));
  // The quarter arc's rim runs from 0 to 90 degrees: its last point at (50, 60).
  const std::string arc = Lines()[4];
  EXPECT_NE(arc.find(" 60,50:1,0.5 "), std::string::npos) << arc;
  EXPECT_EQ(arc.substr(arc.rfind(' ') + 1), "50,60:0.5,1") << arc;
}

TEST_F(DeviceContext, RadialWipesDrawTheVisiblePartOfTheClock) {
  const kyVec2 st0(0, 0), st1(1, 1);
  struct Case {
    float fraction;
    bool reverse;
    int triangles;
  };
  // Forward, the fraction is the part already wiped away: at 0 the whole square needs five
  // triangles (half the top edge, three full sides, the other half), while at 0.95 the remaining
  // 18 degrees fit in one. Reversed, both 0 and 1 record nothing.
  const Case cases[] = {{0.0f, false, 5}, {0.5f, false, 3}, {0.0f, true, 0}, {0.5f, true, 3}, {1.0f, true, 0},
                        {0.95f, false, 1}};
  for (const Case& c : cases) {
    // Called by hand to empty the model and open a new sequence, so each case counts just its own
    // polygons.
    SetUp();
    deviceContext->DrawRadialWipe(100, 100, 50, 50, c.fraction, white, &m, c.reverse, &st0, &st1);
    // Each triangle is a polygon command of its own, so the number of entries is the number of
    // triangles.
    EXPECT_EQ(PolygonSizes().size(), static_cast<size_t>(c.triangles)) << c.fraction << " " << c.reverse;
  }
  // At 0.5 the third triangle covers the right half of the bottom edge: it ends at its centre.
  SetUp();
  deviceContext->DrawRadialWipe(100, 100, 50, 50, 0.5f, white, &m, false, &st0, &st1);
  const std::vector<std::string> lines = Lines();
  EXPECT_EQ(lines.back(), "polygon m 3 100,100:0.5,0.5 150,150:1,1 100,150:0.5,1");
  // Reversed, the complement starts where the forward fill stopped.
  SetUp();
  deviceContext->DrawRadialWipe(100, 100, 50, 50, 0.5f, white, &m, true, &st0, &st1);
  EXPECT_EQ(Lines()[2], "polygon m 3 100,100:0.5,0.5 100,150:0.5,1 50,150:0,1");
}

TEST_F(DeviceContext, OutlinesAndLinesAreBarsAndQuads) {
  // The side bars leave out the corners, which the top and bottom bars cover: they start at y = 2
  // and are 50 - 2 * 2 = 46 high. Each pixel of the outline is thus covered once, which matters
  // for translucent colours.
  deviceContext->DrawRect(0, 0, 100, 50, 2, white);
  const kyVec2 p1(0, 0), p2(10, 0);
  deviceContext->DrawLine(&p1, &p2, 1, white);
  std::vector<std::string> lines = Lines();
  // The line is drawn in the current material, null while no materials are loaded: nothing.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[2], "material 0 2 2 46 0 0 0 0 (null) 0");    // left
  EXPECT_EQ(lines[3], "material 98 2 2 46 0 0 0 0 (null) 0");   // right
  EXPECT_EQ(lines[4], "material 0 0 100 2 0 0 0 0 (null) 0");   // top
  EXPECT_EQ(lines[5], "material 0 48 100 2 0 0 0 0 (null) 0");  // bottom
}

}  // namespace
