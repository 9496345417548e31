// The sheet document window on its frame-buffer window: the view, the mouse editing, the selection
// commands, by their state and by what the window drew.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "tests/support/TestPng.h"
#include "tests/tools/sheets/SheetsFixture.h"

namespace kySheets {
namespace {

// Drives a sheet window with mouse messages and commands, then checks its windings, its undo steps
// and the pixels it painted. Every test gets a fresh 512 by 512 window placed so that one sheet
// unit is one pixel, which lets the same numbers serve for clicks and pixel lookups. Tests put
// windings straight on the sheet, press, move and release through Mouse, then read the state back
// or paint and look up single pixels. The window is made after the fixture has started the module
// and the host, and must go before they shut down.
class SheetWndTest : public SheetsTest {
protected:
  void SetUp() override {
    StartSheets({{"tex/blue64.tga", Solid(64, 64, 0, 0, 255)}, {"tex/ramp.tga", Ramp(64, 32)}});
    sheet = std::make_unique<CSheetWnd>(nullptr);
    sheet->ShowWindow(SW_SHOW);
    // The sheet's lower left quarter fills the window: client pixel (x, 511 - y) shows sheet (x, y).
    sheet->SetViewCentre(kyVec2(256, 256));
  }
  void TearDown() override {
    // The base TearDown shuts down the module and destroys the host, while a member would be
    // destroyed only after it; so the window is released here first.
    sheet.reset();
    SheetsTest::TearDown();
  }
  // Client y counts down from the top row, so sheet y 116 is sent as 395. This holds only at zoom
  // 1 with the view centre from SetUp. Alt has no MK_ flag; a test that needs it sets
  // module->keysDown.
  LRESULT Mouse(UINT message, UINT flags, int sheetX, int sheetY) {
    return sheet->SendMessage(message, flags, MAKELPARAM(sheetX, 511 - sheetY));
  }
  // A winding through the points (an image winding over the picture, its corners' texture
  // coordinates those of a new one's).
  zuSheetWinding* Add(const char* cls, const std::vector<kyVec2>& points, int level = 0, const char* picture = nullptr) {
    auto* w = static_cast<zuSheetWinding*>(zuUtility::CreateClassByName(cls));
    // The cast is unchecked: a picture may be given only when cls names the image winding class.
    if (picture) static_cast<zuSheetWinding_Image*>(w)->TextureURLValue().Set(kyStr(picture));
    // In the order of Square's corners: lower left, upper left, upper right, lower right. The
    // second coordinate is 0 at the top, so the picture stands upright.
    const kyVec2 st[4] = {kyVec2(0, 1), kyVec2(0, 0), kyVec2(1, 0), kyVec2(1, 1)};
    w->ClearPoints();
    for (size_t i = 0; i < points.size(); i++) w->AddPoint(points[i], st[i % 4]);
    w->SortLevelValue().Set(level);
    sheet->AddWinding(w);
    return w;
  }
  static std::vector<kyVec2> Square(float x0, float y0, float x1, float y1) {
    return {kyVec2(x0, y0), kyVec2(x0, y1), kyVec2(x1, y1), kyVec2(x1, y0)};
  }
  // The window painted now, RGBA rows from the bottom.
  std::vector<uint8_t> Paint() {
    sheet->RedrawWindow();
    int w = 0, h = 0;
    std::vector<uint8_t> pixels = windowHost->ReadWindow(sheet->GetDC()->m_hDC, w, h);
    EXPECT_EQ(w, 512);
    EXPECT_EQ(h, 512);
    return pixels;
  }
  // Rows start at the bottom, so with SetUp's view x and y are sheet units too. (99, 120) is read
  // at byte (120 * 512 + 99) * 4 = 246156; alpha is left out.
  static std::string At(const std::vector<uint8_t>& p, int x, int y) {
    const uint8_t* c = &p[(static_cast<size_t>(y) * 512 + static_cast<size_t>(x)) * 4];
    return std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]);
  }

  std::unique_ptr<CSheetWnd> sheet;
};

TEST_F(SheetWndTest, TheWheelZoomsByFactorsThatUndoEachOther) {
  EXPECT_EQ(sheet->GetZoom(), 1.0f);
  for (int i = 0; i < 5; i++) sheet->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
  // Five notches in give 1.25^5, about 3.05. Each notch out must divide by the same factor: taking
  // a quarter off instead would end near 0.72, not 1.
  EXPECT_NEAR(sheet->GetZoom(), std::pow(1.25f, 5.0f), 1e-4f);
  // MAKEWPARAM keeps the low 16 bits of the delta, 0xFF88, which read as a signed word are -120,
  // one notch back.
  for (int i = 0; i < 5; i++) sheet->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<unsigned>(-120)), 0);
  EXPECT_NEAR(sheet->GetZoom(), 1.0f, 1e-5f);
}

TEST_F(SheetWndTest, MinorGridLinesNeedFourPixelsACellAndMajorOnesSpreadWhenFarOut) {
  // Zoom times grid is the cell in pixels: 1.0 * 4 = 4 just shows minor lines, 0.9 * 4 = 3.6 does
  // not, and 2.0 * 2 = 4 does again.
  struct Case {
    float zoom;
    int grid;
    bool minor;
    float spacing;
  } cases[] = {{1.0f, 4, true, 64}, {0.9f, 4, false, 64}, {0.1f, 32, false, 64}, {0.05f, 32, false, 128},
               {0.01f, 4, false, 1024}, {2.0f, 2, true, 64}};
  for (const Case& c : cases) {
    sheet->SetZoom(c.zoom);
    sheet->gridSize = c.grid;
    // LastGrid tells of the latest paint, so each case must paint after setting its zoom and grid.
    Paint();
    EXPECT_EQ(sheet->LastGrid().minorLines > 0, c.minor) << c.zoom;
    EXPECT_EQ(sheet->LastGrid().majorSpacing, c.spacing) << c.zoom;
    EXPECT_GT(sheet->LastGrid().majorLines, 0) << c.zoom;
  }
}

TEST_F(SheetWndTest, ANewWindingIsSnappedSelectedAndAtTheCentreWhenTheCursorIsOutside) {
  const kyVec2 where(101, 203);
  zuSheetWinding* w = sheet->NewWinding(&zuSheetWinding_SurfaceType::Type, &where);
  ASSERT_NE(w, nullptr);
  // Each coordinate goes to the nearest multiple of 4: 101 down to 100, 203 up to 204.
  EXPECT_EQ(w->GetPoints().p[0], kyVec2(100, 204));
  EXPECT_TRUE(w->IsSelected());
  EXPECT_TRUE(sheet->IsModified());
  // The cursor far outside the sheet: the sheet's centre.
  module->cursor = POINT{-5000, -5000};
  zuSheetWinding* c = sheet->NewWinding(&zuSheetWinding_SurfaceType::Type, nullptr);
  ASSERT_NE(c, nullptr);
  // The view is centred on (256, 256), so (512, 512) shows that the sheet's own centre is used and
  // not the view's.
  EXPECT_EQ(c->GetPoints().p[0], kyVec2(512, 512));
  EXPECT_FALSE(w->IsSelected());
  // A class that is not a winding is refused with null and leaves no undo step: the Undo below
  // takes back the winding made before this call.
  EXPECT_EQ(sheet->NewWinding(&zuSheetDocumentProperties::Type, &where), nullptr);
  // Undone, a new winding goes to the windings kept for undo.
  ASSERT_TRUE(sheet->GetUndoManager().Undo());
  EXPECT_EQ(sheet->Windings().size(), 1u);
  EXPECT_EQ(sheet->NumDeleted(), 1);
  ASSERT_TRUE(sheet->GetUndoManager().Redo());
  EXPECT_EQ(sheet->Windings().size(), 2u);
}

TEST_F(SheetWndTest, DraggingMovesInWholeGridStepsAndSlowMovementAddsUp) {
  zuSheetWinding* w = Add("zuSheetWinding_SurfaceType", Square(100, 100, 132, 132));
  w->SelectPoint(0);
  // The press is far from the winding: with points selected, a plain drag moves them wherever it
  // starts.
  Mouse(WM_LBUTTONDOWN, MK_LBUTTON, 300, 300);
  // One pixel at a time: nothing until half a step (2 units at grid 4), then one whole step.
  Mouse(WM_MOUSEMOVE, MK_LBUTTON, 301, 300);
  EXPECT_EQ(w->GetPoints().p[0], kyVec2(100, 100));
  Mouse(WM_MOUSEMOVE, MK_LBUTTON, 302, 300);
  EXPECT_EQ(w->GetPoints().p[0], kyVec2(104, 100));
  Mouse(WM_MOUSEMOVE, MK_LBUTTON, 303, 300);
  // Three units have been dragged and four already moved, so no further step is due.
  EXPECT_EQ(w->GetPoints().p[0], kyVec2(104, 100));
  // Up the sheet (the client y falls).
  Mouse(WM_MOUSEMOVE, MK_LBUTTON, 302, 310);
  // Halves do not round alike both ways: 2 units to the right made a full step, while 10 units up,
  // two and a half steps, make two.
  EXPECT_EQ(w->GetPoints().p[0], kyVec2(104, 108)) << "8 of the 10 units up; 2 are kept";
  EXPECT_EQ(w->GetPoints().p[2], kyVec2(132, 132)) << "only the selected point moves";
  Mouse(WM_LBUTTONUP, 0, 302, 310);
  kyStr name;
  EXPECT_EQ(sheet->GetUndoManager().GetNewestUndo(&name), 0);
  EXPECT_EQ(name, "Move selection");
  // One Undo takes back every step of the drag, since the whole drag from press to release is a
  // single undo step.
  ASSERT_TRUE(sheet->GetUndoManager().Undo());
  EXPECT_EQ(w->GetPoints().p[0], kyVec2(100, 100));
}

TEST_F(SheetWndTest, DeletingRemovesSelectedWindingsAndFullyPointSelectedImageWindings) {
  zuSheetWinding* image = Add("zuSheetWinding_Image", Square(0, 0, 64, 64));
  zuSheetWinding* partly = Add("zuSheetWinding_Image", Square(100, 0, 164, 64));
  // The winding itself is not selected; having all four of its points selected is enough to delete
  // it.
  for (int i = 0; i < 4; i++) image->SelectPoint(i);
  partly->SelectPoint(0);
  partly->SelectPoint(1);
  sheet->DeleteSelection();
  EXPECT_EQ(sheet->Windings(), std::vector<zuSheetWinding*>{partly});
  // An image winding loses no single points: with two of four selected it stays whole.
  EXPECT_EQ(partly->NumPoints(), 4);
  EXPECT_EQ(sheet->NumDeleted(), 1);
  ASSERT_TRUE(sheet->GetUndoManager().Undo());
  EXPECT_EQ(sheet->Windings().size(), 2u);
  // The same object comes back: deletion only set it aside for undo, so the pointer taken before
  // is still good.
  EXPECT_EQ(image->NumPoints(), 4);
}

TEST_F(SheetWndTest, SortToFrontStopsAtFour) {
  zuSheetWinding* w = Add("zuSheetWinding_SurfaceType", Square(0, 0, 10, 10), 4);
  // A shift click selects a whole winding. (5, 5) is the middle of the square, clear of the
  // handles at its corners.
  Mouse(WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, 5, 5);
  Mouse(WM_LBUTTONUP, MK_SHIFT, 5, 5);
  ASSERT_TRUE(w->IsSelected());
  sheet->SortSelection(1);
  EXPECT_EQ(w->GetSortLevel(), 4);
  sheet->SortSelection(-1);
  // The refused step up is not remembered, so one step down goes straight from 4 to 3.
  EXPECT_EQ(w->GetSortLevel(), 3);
}

TEST_F(SheetWndTest, ARubberBandSelectsPointsOnlyWhenItHasArea) {
  zuSheetWinding* w = Add("zuSheetWinding_SurfaceType", Square(100, 100, 132, 132));
  module->keysDown.insert(VK_MENU);
  Mouse(WM_LBUTTONDOWN, MK_LBUTTON, 90, 90);
  Mouse(WM_MOUSEMOVE, MK_LBUTTON, 90, 140);
  Mouse(WM_LBUTTONUP, 0, 90, 140);
  // The band is 50 units high but runs from x 90 to x 90, along the left of the winding.
  EXPECT_EQ(w->NumSelectedPoints(), 0) << "no width";
  Mouse(WM_LBUTTONDOWN, MK_LBUTTON, 90, 90);
  Mouse(WM_MOUSEMOVE, MK_LBUTTON, 110, 140);
  Mouse(WM_LBUTTONUP, 0, 110, 140);
  module->keysDown.clear();
  // The band spans x 90 to 110 and y 90 to 140, which takes in (100, 100) and (100, 132) but not
  // the corners at x 132.
  EXPECT_EQ(w->NumSelectedPoints(), 2);
  EXPECT_TRUE(sheet->HasSelection());
}

TEST_F(SheetWndTest, ShiftClicksPickTheHigherOfOverlappingWindingsAndNothingOutside) {
  zuSheetWinding* low = Add("zuSheetWinding_SurfaceType", Square(0, 0, 100, 100), 1);
  zuSheetWinding* high = Add("zuSheetWinding_SurfaceType", Square(50, 50, 150, 150), 2);
  Mouse(WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, 300, 300);
  Mouse(WM_LBUTTONUP, MK_SHIFT, 300, 300);
  EXPECT_FALSE(sheet->HasSelection());
  // (75, 75) lies in both squares, which overlap from 50 to 100; the sort level decides.
  Mouse(WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, 75, 75);
  Mouse(WM_LBUTTONUP, MK_SHIFT, 75, 75);
  EXPECT_TRUE(high->IsSelected());
  EXPECT_FALSE(low->IsSelected());
  // A click on a handle toggles the point, not the winding.
  Mouse(WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, 1, 1);
  Mouse(WM_LBUTTONUP, MK_SHIFT, 1, 1);
  EXPECT_FALSE(low->IsSelected());
  EXPECT_EQ(low->NumSelectedPoints(), 1);
}

TEST_F(SheetWndTest, PastingTwiceMakesTwoCopiesInPlaceWithoutUndo) {
  zuSheetWinding* w = Add("zuSheetWinding_SurfaceType", Square(10, 10, 20, 20));
  Mouse(WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, 15, 15);
  Mouse(WM_LBUTTONUP, MK_SHIFT, 15, 15);
  zuSheetClassMap clipboard;
  sheet->CopySelection(clipboard);
  // Emptied after the copy, so that an Undo that succeeds below could only come from the pasting.
  sheet->GetUndoManager().Clear();
  sheet->PasteClipboard(clipboard);
  sheet->PasteClipboard(clipboard);
  const std::vector<zuSheetWinding*> all = sheet->Windings();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[2]->GetPoints().p[0], w->GetPoints().p[0]);
  // Each paste selects its own copy and drops the selection before it, so only the second copy is
  // left selected.
  EXPECT_EQ(sheet->SelectedWindings(), std::vector<zuSheetWinding*>{all[2]});
  EXPECT_FALSE(sheet->GetUndoManager().Undo());
  EXPECT_EQ(sheet->Windings().size(), 3u);
  clipboard.Clear();
}

TEST_F(SheetWndTest, ASliceDragCutsSurfaceTypeWindings) {
  zuSheetWinding* w = Add("zuSheetWinding_SurfaceType", Square(100, 100, 132, 132));
  Mouse(WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, 90, 116);
  Mouse(WM_MOUSEMOVE, MK_LBUTTON | MK_CONTROL, 140, 116);
  Mouse(WM_LBUTTONUP, MK_CONTROL, 140, 116);
  // The cut at y 116 crosses the left edge at x 100 and the right edge at x 132, and each crossing
  // adds a point: 4 + 2 = 6.
  EXPECT_EQ(w->NumPoints(), 6);
  ASSERT_TRUE(sheet->GetUndoManager().Undo());
  EXPECT_EQ(w->NumPoints(), 4);
}

TEST_F(SheetWndTest, WindingsAreDrawnOverTheBackgroundInTheirColours) {
  // No grid, so that pixels away from the windings show the bare clear colour.
  sheet->displayFlags = 0;
  Add("zuSheetWinding_SurfaceType", Square(100, 100, 140, 140));
  windowHost->events.clear();
  std::vector<uint8_t> p = Paint();
  // The drawing ends the paint, and the paint once more.
  EXPECT_EQ(Occurrences(std::accumulate(windowHost->events.begin(), windowHost->events.end(), std::string()), "FinishGL"), 2);
  // gridBackground 0.5: the clear colour rounds to 128. A line 1 wide on a whole unit lies in the
  // pixel below it.
  EXPECT_EQ(At(p, 300, 300), "128 128 128") << "the background";
  EXPECT_EQ(At(p, 120, 120), "128 128 128") << "inside an unselected outline";
  EXPECT_EQ(At(p, 99, 120), "255 255 255") << "its left edge, white";
  EXPECT_EQ(At(p, 101, 120), "128 128 128") << "1 wide";
  EXPECT_EQ(At(p, 120, 139), "255 255 255") << "its top edge";
  EXPECT_EQ(At(p, 102, 102), "255 255 255") << "a handle, 6 wide";
  // The handle on (140, 140) covers pixels 137 to 142, so 136 is just clear of it and would show a
  // marker if there were one.
  EXPECT_EQ(At(p, 136, 136), "128 128 128") << "no marker";

  // Selected: a red outline 2 wide, the surface-type marker in its upper right corner, red handles.
  auto* marked = static_cast<zuSheetWinding_SurfaceType*>(Add("zuSheetWinding_SurfaceType", Square(200, 100, 240, 140)));
  marked->SurfaceTypeColorValue().Set(zuColor3{0, 1, 0});
  Mouse(WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, 220, 120);
  Mouse(WM_LBUTTONUP, MK_SHIFT, 220, 120);
  ASSERT_TRUE(marked->IsSelected());
  // An image winding shows its picture.
  Add("zuSheetWinding_Image", Square(300, 300, 364, 364), 0, "tex/blue64.tga");
  p = Paint();
  EXPECT_EQ(At(p, 200, 120), "255 0 0");
  // Red and blue are 128 / 4 = 32; green is 255 * 3/4 + 128 / 4, about 223.
  EXPECT_EQ(At(p, 235, 135), "32 223 32") << "green at three quarters over the background";
  EXPECT_EQ(At(p, 330, 330), "0 0 255");
  EXPECT_EQ(At(p, 120, 120), "128 128 128");

  // A picture to look at: the grid with its numbers, a ramp winding, and the windings above.
  sheet->displayFlags = CSheetWnd::SHOW_GRID | CSheetWnd::SHOW_GRID_NUMBERS;
  Add("zuSheetWinding_Image", Square(40, 300, 168, 364), -1, "tex/ramp.tga");
  // This picture is not in the pack, so the image also shows how a winding with a missing picture
  // looks.
  Add("zuSheetWinding_Image", Square(400, 20, 440, 60), 0, "tex/none.tga");
  p = Paint();
  kyWriteTestPng("sheet-window.png", p, 512, 512);
}

}  // namespace
}  // namespace kySheets
