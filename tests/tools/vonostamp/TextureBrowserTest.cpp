// The texture browser by read-back of its window: cells at the starting zoom, the zoom's limits by
// wheel and by drag, a filter that leaves no texture, the current material's red outline, a click
// choosing a material, the scroll limits, and no texture kept past its source.
#include "tests/support/TestPng.h"
#include "tests/tools/vonostamp/StampWindowsFixture.h"

using zuSurfaceTree::zuDeclStampMaterial;

namespace {

class TextureBrowserTest : public kyStampWindows::StampWindowsTest {
protected:
  void SetUp() override {
    StampWindowsTest::SetUp();
    browser = new CTextureBrowser(&frame, 2001, CRect(0, 0, 320, 240), &selection);
  }
  void TearDown() override {
    delete browser;
    StampWindowsTest::TearDown();
  }
  std::vector<uint8_t> Read() { return StampWindowsTest::Read(browser); }
  CTextureBrowser* browser = nullptr;
};

}  // namespace

TEST_F(TextureBrowserTest, CellsAtTheStartingZoomAndTheCurrentMaterialsOutline) {
  browser->SetFile("vonogen/stamps/test.stamp");
  selection.current = Material("grassGreen");
  module->printed.clear();
  const std::vector<uint8_t> p = Read();
  kyWriteTestPng("texture_browser.png", p, 320, 240);
  // Row 1: coverOnly (no diffuse picture: a 64-wide cell at zoom 100, 32 here, and 128 pixels of
  // row width, nothing drawn in diffuse mode), grassRed at x 144 and grassGreen at 280, which
  // just fits; rockBig (128 wide) starts row 2 at y 8 + 32 + 14.
  EXPECT_TRUE(Is(p, 9, 30, 51, 51, 51)) << "nothing drawn for a material without the picture shown";
  EXPECT_TRUE(Is(p, 144, 18, 255, 0, 0));
  EXPECT_TRUE(Is(p, 175, 49, 255, 0, 0));
  EXPECT_TRUE(Is(p, 176, 49, 255, 255, 255)) << "a 32-pixel cell, then its white outline";
  EXPECT_TRUE(Is(p, 177, 49, 51, 51, 51));
  EXPECT_TRUE(Is(p, 280, 18, 0, 255, 0));
  EXPECT_TRUE(Is(p, 8, 64, 255, 255, 0));
  EXPECT_TRUE(Is(p, 135, 191, 255, 255, 0));
  // grassGreen is current: its red outline three pixels wide, four pixels out.
  int red = 0;
  for (int x = 268; x < 280; x++) red += Is(p, x, 34, 255, 0, 0) ? 1 : 0;
  EXPECT_EQ(red, 3);
  EXPECT_FALSE(Is(p, 140, 34, 255, 0, 0)) << "only the current material has one";
  EXPECT_EQ(module->printed, (std::vector<std::string>{"grassred", "grassgreen", "rockbig"}));

  // The cover pictures: coverOnly now shows its 16-pixel picture in the 32-pixel cell.
  browser->SetViewMode(CTextureBrowser::VIEW_COVER);
  const std::vector<uint8_t> cover = Read();
  EXPECT_TRUE(Is(cover, 8, 18, 0, 0, 255));
  EXPECT_TRUE(Is(cover, 39, 49, 0, 0, 255));
  EXPECT_TRUE(Is(cover, 40, 49, 255, 255, 255)) << "its outline";
}

TEST_F(TextureBrowserTest, AClickChoosesTheMaterialUnderIt) {
  browser->SetFile("vonogen/stamps/test.stamp");
  Read();
  browser->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(150, 30));
  EXPECT_EQ(selection.current, Material("grassRed"));
  browser->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(250, 30));
  EXPECT_EQ(selection.current, Material("grassRed")) << "a click on nothing keeps the material";
  browser->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(290, 30));
  EXPECT_EQ(selection.current, Material("grassGreen"));
}

TEST_F(TextureBrowserTest, ZoomStaysWithinItsLimitsByWheelAndByDrag) {
  browser->SetFile("vonogen/stamps/test.stamp");
  module->keysDown.insert(VK_CONTROL);
  for (int i = 0; i < 40; i++) browser->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, WHEEL_DELTA), 0);
  EXPECT_EQ(browser->GetZoom(), 500.0f);
  for (int i = 0; i < 40; i++) browser->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, static_cast<unsigned>(-WHEEL_DELTA)), 0);
  EXPECT_EQ(browser->GetZoom(), 10.0f);
  module->keysDown.erase(VK_CONTROL);
  module->keysDown.insert(VK_RBUTTON);
  module->keysDown.insert(VK_MENU);
  browser->SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(10, 100));
  browser->SendMessage(WM_MOUSEMOVE, MK_RBUTTON, MAKELPARAM(10, 90));
  EXPECT_EQ(browser->GetZoom(), 10.0f) << "never below 10";
  browser->SendMessage(WM_MOUSEMOVE, MK_RBUTTON, MAKELPARAM(10, 100 + 700));
  EXPECT_EQ(browser->GetZoom(), 500.0f) << "never above 500";
  browser->SendMessage(WM_RBUTTONUP, 0, MAKELPARAM(10, 100));
  EXPECT_EQ(module->cursorShown, 0) << "the cursor hidden for the drag is shown again";
}

TEST_F(TextureBrowserTest, ScrollingNeverPassesTheTopAndALineDownStopsShortOfTheMaximum) {
  browser->SetFile("vonogen/stamps/test.stamp");
  Read();
  const int maximum = browser->GetScrollMaximum();
  EXPECT_EQ(maximum, 8 + 32 + 14 + 100) << "the last row's y, plus 100";
  browser->SendMessage(WM_VSCROLL, SB_LINEUP, 0);
  EXPECT_EQ(browser->GetScrollPos(SB_VERT), 0);
  int lastPosition = 0;
  for (int i = 0; i < 20; i++) {
    browser->SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_LT(browser->GetScrollPos(SB_VERT), maximum);
    lastPosition = browser->GetScrollPos(SB_VERT);
  }
  EXPECT_EQ(lastPosition, 150) << "15 a line, the line that would reach 154 not taken";
  EXPECT_EQ(browser->GetScrollOffset(), -150);
  // A drag up never scrolls above the top.
  module->keysDown.insert(VK_RBUTTON);
  browser->SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(10, 100));
  browser->SendMessage(WM_MOUSEMOVE, MK_RBUTTON, MAKELPARAM(10, 400));
  EXPECT_EQ(browser->GetScrollOffset(), 0);
}

TEST_F(TextureBrowserTest, AFilterThatMatchesNothingLeavesNoTexture) {
  browser->SetFile("vonogen/stamps/test.stamp");
  Read();
  const std::vector<unsigned int> made = browser->TextureNumbers();
  EXPECT_EQ(made.size(), 3u);
  EXPECT_EQ(Live(made).size(), 3u);
  browser->SetFilter("GRASS");
  EXPECT_EQ(browser->NumTextures(), 2) << "the filter ignores case";
  browser->SetFilter("nothing");
  EXPECT_EQ(browser->NumTextures(), 0);
  EXPECT_TRUE(Live(made).empty()) << "deleted in GL, not only forgotten";
  EXPECT_EQ(Material("grassRed")->GetDiffuse()->GetSource()->GetData(), nullptr) << "the pixels went back too";
  browser->SetFile("vonogen/stamps/other.stamp");
  browser->SetFilter("");
  EXPECT_EQ(browser->NumTextures(), 1) << "only the other file's material, whose picture a hidden one shares";
}

TEST_F(TextureBrowserTest, NoTextureOutlivesItsSource) {
  browser->SetFile("vonogen/stamps/test.stamp");
  Read();
  const std::vector<unsigned int> made = browser->TextureNumbers();
  // The cache takes the pixels back behind the browser's back: the textures must still go once
  // their pictures are no longer drawn.
  for (const char* name : {"grassRed", "rockBig"}) Material(name)->GetDiffuse()->GetSource()->FreeData();
  browser->SetFilter("Green");
  EXPECT_EQ(browser->NumTextures(), 1);
  EXPECT_EQ(Live(made).size(), 1u);
  EXPECT_EQ(kyTestEnv::common.TakeWarnings(), "");
}
