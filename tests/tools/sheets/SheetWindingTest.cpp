// Sheet windings and surface-type windings without a window: points and handles, slicing,
// deleting, moving, snapping, transforms, sort levels, undo, containment and the map's areas.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corelib/host/File.h"
#include "tests/tools/common/ToolLibraryEnv.h"
#include "tools/common/Undo.h"
#include "tools/sheets/SurfaceTypeWinding.h"

namespace {

// Exercises windings directly, without a window or a document file. Tests build a winding from a
// list of points or take the default square of a surface-type winding, apply one operation, and
// compare the resulting points as text. Being selected means being linked into a selection list,
// so the fixture supplies such a list and the tests link windings into it themselves. The order of
// the points matters throughout, since containment depends on the direction in which they run.
struct Pt {
  float x, y;
};

// A plain winding through the points (texture coordinates s = x / 100, t = y / 100).
std::unique_ptr<zuSheetWinding> Make(const std::vector<Pt>& pts) {
  // Relies on a plain winding starting without points, so the result holds just the given ones in
  // their order.
  auto w = std::make_unique<zuSheetWinding>();
  for (const Pt& p : pts) w->AddPoint(kyVec2(p.x, p.y), kyVec2(p.x / 100.0f, p.y / 100.0f));
  return w;
}

// The square 0..10 in the winding order every winding has (negative signed area).
const std::vector<Pt> square = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};

// Copies the positions only; tests that care about texture coordinates read them from the winding.
std::vector<Pt> PointsOf(const zuSheetWinding& w) {
  std::vector<Pt> out;
  for (int i = 0; i < w.NumPoints(); i++) out.push_back({w.GetPoints().p[i].x, w.GetPoints().p[i].y});
  return out;
}

// Cuts each number after two decimals instead of rounding it: 28.000000 becomes 28.00, but
// 27.999998 would become 27.99. Expected strings work best with values that floats hold exactly.
std::string Text(const std::vector<Pt>& pts) {
  std::string s;
  for (const Pt& p : pts) s += "(" + std::to_string(p.x).substr(0, std::to_string(p.x).find('.') + 3) + " " +
                               std::to_string(p.y).substr(0, std::to_string(p.y).find('.') + 3) + ")";
  return s;
}

class SheetWindingTest : public ::testing::Test {
protected:
  SheetWindingTest() { EndToolRegistration(); }
  // A list the window would keep its selection in.
  kyLinkList<zuSheetWinding> selection;
};

TEST_F(SheetWindingTest, AFullWindingTakesNoPointAndSlicesNothing) {
  auto w = std::make_unique<zuSheetWinding_SurfaceType>();
  w->ClearPoints();
  for (int i = 0; i < 32; i++) w->AddPoint(kyVec2(static_cast<float>(i), 0.0f), kyVec2(0.0f, 0.0f));
  // The 33rd point is ignored without an error, and the handles stay in step with the points.
  w->AddPoint(kyVec2(99.0f, 99.0f), kyVec2(0.0f, 0.0f));
  EXPECT_EQ(w->NumPoints(), 32);
  EXPECT_EQ(w->GetHandles().Num(), 32);
  // The segment runs through (0, 0), a corner of this winding, so the full point list is what
  // keeps a point from being inserted.
  w->Slice(kyVec2(-5.0f, -5.0f), kyVec2(50.0f, 50.0f));
  EXPECT_EQ(w->NumPoints(), 32);
}

TEST_F(SheetWindingTest, SlicesInsertPointsWhereTheSegmentCrossesEdges) {
  struct Case {
    const char* what;
    kyVec2 start, end;
    std::string points;
  } cases[] = {
      {"two opposite edges", kyVec2(-5, 4), kyVec2(15, 4), "(0.00 0.00)(0.00 4.00)(0.00 10.00)(10.00 10.00)(10.00 4.00)(10.00 0.00)"},
      {"ends before the far edge", kyVec2(-5, 4), kyVec2(5, 4), "(0.00 0.00)(0.00 4.00)(0.00 10.00)(10.00 10.00)(10.00 0.00)"},
      // The edge itself adds nothing; its neighbours are crossed at their corners, each of which
      // gets a second point.
      {"along an edge", kyVec2(0, -5), kyVec2(0, 15), "(0.00 0.00)(0.00 10.00)(0.00 10.00)(10.00 10.00)(10.00 0.00)(0.00 0.00)"},
  };
  for (const Case& c : cases) {
    auto w = std::make_unique<zuSheetWinding_SurfaceType>();
    w->ClearPoints();
    for (const Pt& p : square) w->AddPoint(kyVec2(p.x, p.y), kyVec2(p.x / 10.0f, p.y / 10.0f));
    // Each crossing is inserted between the ends of its edge, so the order round the winding
    // holds. At height 4 the segment crosses the left edge at (0, 4) and the right edge at (10,
    // 4); when it stops at x = 5, only the left edge gains a point.
    w->Slice(c.start, c.end);
    EXPECT_EQ(Text(PointsOf(*w)), c.points) << c.what;
  }
  // The texture coordinate of a new point lies between its edge's ends.
  auto w = std::make_unique<zuSheetWinding_SurfaceType>();
  w->ClearPoints();
  for (const Pt& p : square) w->AddPoint(kyVec2(p.x, p.y), kyVec2(p.x / 10.0f, p.y / 10.0f));
  w->Slice(kyVec2(-5, 4), kyVec2(15, 4));
  // The left edge runs from t = 0 to t = 1 and is cut 4 units along its 10, giving 0.4. The right
  // edge has s = 1 at both ends, so its new point has 1 as well.
  EXPECT_FLOAT_EQ(w->GetPoints().st[1].y, 0.4f);
  EXPECT_FLOAT_EQ(w->GetPoints().st[4].x, 1.0f);
  // A plain winding is never sliced.
  auto plain = Make(square);
  plain->Slice(kyVec2(-5, 4), kyVec2(15, 4));
  EXPECT_EQ(plain->NumPoints(), 4);
}

// Fewer than three points make no area. Removing two of four would leave two, so nothing is
// removed; removing one leaves three; selecting all four empties the winding.
TEST_F(SheetWindingTest, DeletingSelectedPointsKeepsThreeOrTakesAll) {
  struct Case {
    std::vector<int> selected;
    int left;
  } cases[] = {{{0, 2}, 4}, {{1}, 3}, {{0, 1, 2, 3}, 0}, {{}, 4}};
  for (const Case& c : cases) {
    auto w = std::make_unique<zuSheetWinding_SurfaceType>();
    for (int i : c.selected) w->SelectPoint(i);
    w->DeleteSelectedPoints();
    EXPECT_EQ(w->NumPoints(), c.left) << c.selected.size() << " selected";
    EXPECT_EQ(w->GetHandles().Num(), c.left);
  }
  // One corner gone leaves the other three in order.
  auto w = std::make_unique<zuSheetWinding_SurfaceType>();
  w->SelectPoint(1);
  w->DeleteSelectedPoints();
  EXPECT_EQ(Text(PointsOf(*w)), "(0.00 0.00)(32.00 32.00)(32.00 0.00)");
}

TEST_F(SheetWindingTest, MoveAndSnapActOnSelectedPointsElseOnASelectedWinding) {
  // Nothing selected: nothing moves.
  auto w = Make(square);
  w->MovePoints(kyVec2(3, 3));
  w->SnapPoints(4);
  EXPECT_EQ(Text(PointsOf(*w)), Text(square));
  // The winding selected: every point moves.
  w->GetLink(zuSheetWinding::LINK_SELECTION).AddToEnd(selection);
  // Membership in the selection list is enough to move the whole winding while none of its points
  // is selected.
  w->MovePoints(kyVec2(1.5f, -2));
  EXPECT_EQ(Text(PointsOf(*w)), "(1.50 -2.00)(1.50 8.00)(11.50 8.00)(11.50 -2.00)");
  // Selected points win over the selected winding.
  w->SelectPoint(2);
  w->MovePoints(kyVec2(10, 0));
  EXPECT_EQ(Text(PointsOf(*w)), "(1.50 -2.00)(1.50 8.00)(21.50 8.00)(11.50 -2.00)");
  // Only the selected point snaps: 21.5 / 4 = 5.375 goes to 5 and so to 20, and 8 already lies on
  // the grid. The other points keep their fractions.
  w->SnapPoints(4);
  EXPECT_EQ(Text(PointsOf(*w)), "(1.50 -2.00)(1.50 8.00)(20.00 8.00)(11.50 -2.00)");

  // Grid 4: halves round up.
  auto snap = Make({{5.9f, 6.0f}, {-6.0f, -6.1f}});
  snap->GetLink(zuSheetWinding::LINK_SELECTION).AddToEnd(selection);
  snap->SnapPoints(4);
  // 5.9 / 4 = 1.475 goes to 1 and 6 / 4 = 1.5 to 2, giving 4 and 8. Up also holds below zero: -1.5
  // goes to -1, giving -4, while -6.1 / 4 = -1.525 goes to -2, giving -8.
  EXPECT_EQ(Text(PointsOf(*snap)), "(4.00 8.00)(-4.00 -8.00)");
}

TEST_F(SheetWindingTest, TransformsTurnSelectedWindingsAboutTheirAverageAndFlipsStayWindings) {
  const kyMat2 quarter(0, -1, 1, 0);
  auto w = Make(square);
  w->Transform(quarter);
  EXPECT_EQ(Text(PointsOf(*w)), Text(square)) << "neither selected nor fully point-selected";
  w->SelectPoint(0);
  w->Transform(quarter);
  EXPECT_EQ(Text(PointsOf(*w)), Text(square)) << "one point selected of four";
  // Point 0 is selected already. With the other three added, the winding counts as selected for a
  // transform although it is in no selection list.
  for (int i = 1; i < 4; i++) w->SelectPoint(i);
  w->Transform(quarter);
  // The average is (5, 5) and the matrix takes an offset (x, y) to (-y, x). The corner (0, 0) has
  // the offset (-5, -5), which becomes (5, -5), so it lands on (10, 0).
  EXPECT_EQ(Text(PointsOf(*w)), "(10.00 0.00)(0.00 0.00)(0.00 10.00)(10.00 10.00)");
  EXPECT_FLOAT_EQ(w->GetPoints().st[0].x, 0.0f) << "texture coordinates stay";
  EXPECT_TRUE(w->ContainsPoint(kyVec2(5, 5), 0.0f));

  // A flip (negative determinant) reverses the points with their texture coordinates: the winding
  // keeps its turn and still contains its inside, with every point still selected.
  auto f = Make({{0, 0}, {0, 10}, {20, 10}, {20, 0}});
  f->GetLink(zuSheetWinding::LINK_SELECTION).AddToEnd(selection);
  f->SelectPoint(2);
  // About the average (10, 5) the corner (20, 0) goes to (0, 0), and reversing the list brings it
  // from index 3 to index 0. The selected index 2 becomes 4 - 1 - 2 = 1 in the same way.
  f->Transform(kyMat2(-1, 0, 0, 1));
  EXPECT_EQ(Text(PointsOf(*f)), "(0.00 0.00)(0.00 10.00)(20.00 10.00)(20.00 0.00)");
  EXPECT_FLOAT_EQ(f->GetPoints().st[0].x, 0.2f) << "the point at (0, 0) came from (20, 0)";
  EXPECT_TRUE(f->ContainsPoint(kyVec2(5, 5), 0.0f));
  ASSERT_EQ(f->NumSelectedPoints(), 1);
  EXPECT_EQ(f->GetSelectedPoints().Next()->index, 1) << "the selected point moved with its position";
}

TEST_F(SheetWindingTest, SortLevelsClampAndTellTheirListeners) {
  auto w = Make(square);
  int told = 0;
  w->SortLevelValue().AddChangeCallback(
      zuFunctions::zuCallableCaller2<void, const int&, const int&>([&](const int&, const int&) { told++; }));
  w->ChangeSortLevel(3);
  // The argument is added to the level and the sum is held within -4 to 4. The first two calls
  // each change the level, the second one being cut off at 4. The later step of 1 finds it at the
  // limit already, so the callback count stays at 2.
  w->ChangeSortLevel(3);
  EXPECT_EQ(w->GetSortLevel(), 4);
  w->ChangeSortLevel(1);
  EXPECT_EQ(told, 2) << "an unchanged level tells nobody";
  w->ChangeSortLevel(-10);
  EXPECT_EQ(w->GetSortLevel(), -4);
}

TEST_F(SheetWindingTest, UndoBringsPointsBackUnselectedAndMembershipsBack) {
  zuUndo::zuUndoManagerLocal undo;
  auto w = Make(square);
  w->SelectPoint(1);
  zuUndo::undoSession_t s = undo.BeginSession("Move selection");
  // Recorded before the move, because this is the state that Undo returns to. The flag limits the
  // record to the points.
  undo.Record(s, w.get(), SHEET_UNDO_POINTS);
  w->MovePoints(kyVec2(5, 5));
  undo.EndSession(s);
  ASSERT_TRUE(undo.Undo());
  EXPECT_EQ(Text(PointsOf(*w)), Text(square));
  EXPECT_EQ(w->NumSelectedPoints(), 0);
  EXPECT_EQ(w->GetHandles().Num(), 4);
  ASSERT_TRUE(undo.Redo());
  // Redo brings back the moved position, (0, 10) plus (5, 5), without the move being carried out
  // again by the test.
  EXPECT_EQ(Text(PointsOf(*w)), "(0.00 0.00)(5.00 15.00)(10.00 10.00)(10.00 0.00)");

  // Memberships: a winding moved from the document's list into the deleted list comes back.
  kyLinkList<zuSheetWinding> document, deleted;
  w->GetLink(zuSheetWinding::LINK_CLASS).AddToEnd(document);
  w->GetLink(zuSheetWinding::LINK_SELECTION).AddToEnd(selection);
  s = undo.BeginSession("Delete selection");
  undo.Record(s, w.get(), SHEET_UNDO_SELECTION);
  // Takes the winding out of the document's list and the selection together. It is then linked
  // into the deleted list through the same class link, so that link's list head tells where the
  // winding currently belongs.
  w->UnlinkFromLists();
  w->GetLink(zuSheetWinding::LINK_CLASS).AddToEnd(deleted);
  undo.EndSession(s);
  ASSERT_TRUE(undo.Undo());
  EXPECT_EQ(w->GetLink(zuSheetWinding::LINK_CLASS).ListHead(), &document);
  EXPECT_TRUE(w->IsSelected());
  ASSERT_TRUE(undo.Redo());
  EXPECT_EQ(w->GetLink(zuSheetWinding::LINK_CLASS).ListHead(), &deleted);
  EXPECT_FALSE(w->IsSelected());
  undo.Clear();
  // Clearing the undo manager also leaves the winding without a stored state under this key.
  EXPECT_FALSE(w->HasUndoState(0));
  // A key without a state changes nothing.
  w->RestoreUndoState(12345, SHEET_UNDO_POINTS | SHEET_UNDO_SELECTION);
  EXPECT_EQ(w->NumPoints(), 4);
}

TEST_F(SheetWindingTest, ContainmentIncludesEdgesAndNeedsTheTurn) {
  auto w = Make(square);
  for (kyVec2 p : {kyVec2(5, 5), kyVec2(0, 5), kyVec2(10, 10), kyVec2(5, 0)}) {
    EXPECT_TRUE(w->ContainsPoint(p, 0.0f)) << p.x << " " << p.y;
  }
  EXPECT_FALSE(w->ContainsPoint(kyVec2(10.01f, 5), 0.0f));
  // The same square with its points running the other way: the inside test relies on the
  // direction, so even the middle counts as outside.
  auto reversed = Make({{10, 0}, {10, 10}, {0, 10}, {0, 0}});
  EXPECT_FALSE(reversed->ContainsPoint(kyVec2(5, 5), 0.0f));
  // A winding without points has no corner to report, so its origin is a huge value instead of a
  // position on the sheet.
  EXPECT_EQ(zuSheetWinding().GetOrigin().x, 1e30f);
}

TEST_F(SheetWindingTest, HandlesNearAPointAreHighlightedAndToggledWithinFourScreenPixels) {
  auto w = Make(square);
  // The second argument is the zoom, so four screen pixels are 4 / 2 = 2 sheet units here. The
  // distance is taken per axis: (1.9, 1.9) hits the corner (0, 0) although it lies about 2.7 units
  // away in a straight line.
  EXPECT_EQ(w->HighlightPointsNear(kyVec2(1.9f, 1.9f), 2.0f), 1);
  EXPECT_EQ(w->HighlightPointsNear(kyVec2(2.0f, 0.0f), 2.0f), 0) << "strictly within";
  // At zoom 1 the reach is 4 units, which includes (10, 10) but none of the other corners. The
  // same call again clears the selection, and the result counts handles hit, not handles left
  // selected.
  EXPECT_EQ(w->TogglePointsNear(kyVec2(9, 9), 1.0f), 1);
  EXPECT_EQ(w->NumSelectedPoints(), 1);
  EXPECT_EQ(w->TogglePointsNear(kyVec2(9, 9), 1.0f), 1);
  EXPECT_EQ(w->NumSelectedPoints(), 0);
  // A rectangle without height still catches the two corners lying on it. The next call covers all
  // four corners and returns 2, the number newly selected.
  EXPECT_EQ(w->SelectPointsInRect(kyVec2(0, 0), kyVec2(10, 0)), 2) << "bounds included";
  EXPECT_EQ(w->SelectPointsInRect(kyVec2(0, 0), kyVec2(10, 10)), 2) << "only the unselected are added";
  EXPECT_TRUE(w->AllPointsSelected());
}

TEST_F(SheetWindingTest, ANewSurfaceTypeWindingIsAUnitSquareAtLevelOne) {
  zuUtility::zuClass* made = zuUtility::CreateClassByName("zuSheetWinding_SurfaceType");
  // A name without a creation function yields no object, so stop here before the pointer is used.
  ASSERT_NE(made, nullptr);
  auto* w = static_cast<zuSheetWinding_SurfaceType*>(made);
  EXPECT_TRUE(w->IsType(zuSheetWinding::Type));
  EXPECT_EQ(Text(PointsOf(*w)), "(0.00 0.00)(0.00 32.00)(32.00 32.00)(32.00 0.00)");
  EXPECT_EQ(w->GetSortLevel(), 1);
  EXPECT_EQ(w->GetSurfaceType(), "default");
  EXPECT_EQ(w->GetSurfaceTypeColor(), (zuColor3{1, 1, 1}));
  // A clone keeps the points, the level and both properties, and is never in a list.
  w->SurfaceTypeValue().Set(kyStr("gravel"));
  w->GetLink(zuSheetWinding::LINK_SELECTION).AddToEnd(selection);
  // The clone belongs to the caller, as does the object created by name, which is deleted at the
  // end of the test.
  std::unique_ptr<zuSheetWinding_SurfaceType> copy(static_cast<zuSheetWinding_SurfaceType*>(w->Clone()));
  EXPECT_EQ(copy->GetSurfaceType(), "gravel");
  EXPECT_EQ(copy->GetSortLevel(), 1);
  EXPECT_EQ(copy->NumPoints(), 4);
  EXPECT_FALSE(copy->IsSelected());
  delete w;
}

// The map's area of a winding on a sheet 512 high.
std::string Area(zuSheetWinding_SurfaceType& w) {
  kyFile_Memory file;
  w.WriteSurfaceTypeArea(&file, 1024.0f, 512.0f);
  // Built from pointer and length, so the text does not depend on a terminating zero in the memory
  // file.
  return std::string(file.GetDataPtr(), static_cast<size_t>(file.Length()));
}

TEST_F(SheetWindingTest, SurfaceTypeAreasAreRectanglesOrReversedFlippedPolygons) {
  zuSheetWinding_SurfaceType w;
  // Refills the same winding, so its surface type and colour carry over from one shape to the
  // next.
  auto set = [&](const std::vector<Pt>& pts) {
    w.ClearPoints();
    for (const Pt& p : pts) w.AddPoint(kyVec2(p.x, p.y), kyVec2(0, 0));
  };
  set({{0, 0}, {0, 50}, {100, 50}, {100, 0}});
  // Heights are turned over against the sheet's 512: 0 becomes 512 and 50 becomes 462. The
  // rectangle is written from its smaller to its larger corner after that flip.
  EXPECT_EQ(Area(w), "rect {\n\tsurfaceType\tdefault\n\tsurfaceColor\t( 1 1 1 )\n\tcoords ( 0 462 ) ( 100 512 )\n}\n");
  w.SurfaceTypeValue().Set(kyStr("grass"));
  w.SurfaceTypeColorValue().Set(zuColor3{0.5f, 0.25f, 0.75f});
  set({{0, 0}, {0, 10}, {10, 0}});
  // Flipping the heights would reverse the direction of the points, so they are written last to
  // first to keep it: (10, 0), (0, 10), (0, 0) become (10, 512), (0, 502), (0, 512).
  EXPECT_EQ(Area(w),
            "winding {\n\tsurfaceType\tgrass\n\tsurfaceColor\t( 0.5 0.25 0.75 )\n\tcoords 3 {\n\t\t( 10 512 )\n"
            "\t\t( 0 502 )\n\t\t( 0 512 )\n\t}\n}\n");
  // One slanted edge makes the whole winding a polygon.
  set({{0, 0}, {0, 50}, {100, 50}, {100.5f, 0}});
  EXPECT_EQ(Area(w).substr(0, 9), "winding {");
}

TEST_F(SheetWindingTest, ASliceAcrossACornerAddsTwoPointsAndTheCutCornerDeletes) {
  zuSheetWinding_SurfaceType w;
  // Across the edges meeting at (32, 32): the top edge and the right edge.
  w.Slice(kyVec2(20, 40), kyVec2(40, 20));
  ASSERT_EQ(w.NumPoints(), 6);
  EXPECT_EQ(Text(PointsOf(w)), "(0.00 0.00)(0.00 32.00)(28.00 32.00)(32.00 32.00)(32.00 28.00)(32.00 0.00)");
  w.SelectPoint(3);
  w.DeleteSelectedPoints();
  EXPECT_EQ(Text(PointsOf(w)), "(0.00 0.00)(0.00 32.00)(28.00 32.00)(32.00 28.00)(32.00 0.00)");
  // With the corner gone, the cut is the new edge: 29 + 29 = 58 lies below 60 and inside, 31 + 31
  // = 62 beyond it and outside.
  EXPECT_TRUE(w.ContainsPoint(kyVec2(29, 29), 0.0f));
  EXPECT_FALSE(w.ContainsPoint(kyVec2(31, 31), 0.0f));
}

}  // namespace
