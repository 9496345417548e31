// Screen rectangles widened and narrowed by others: each corner coordinate is taken from its own
// side, and the depth range stays the rectangle's own.
#include <gtest/gtest.h>

#include "renderer/frontend/ScreenRect.h"

namespace {

kyScreenRect Rect(int x1, int y1, int x2, int y2) {
  return kyScreenRect{static_cast<int16_t>(x1), static_cast<int16_t>(y1), static_cast<int16_t>(x2),
                      static_cast<int16_t>(y2), 0.25f, 0.75f};
}

TEST(ScreenRect, UnionAndIntersectTakeEachCoordinateFromItsOwnSide) {
  kyScreenRect cleared;
  cleared.Clear();
  const struct {
    kyScreenRect a, b, united, common;
  } cases[] = {
      // Each coordinate won by a different side.
      {Rect(10, 2, 30, 90), Rect(5, 8, 40, 60), Rect(5, 2, 40, 90), Rect(10, 8, 30, 60)},
      // Negative coordinates and a rectangle wholly apart.
      {Rect(-300, -20, -100, 5), Rect(50, -400, 70, -390), Rect(-300, -400, 70, 5), Rect(50, -20, -100, -390)},
      // A cleared rectangle gives the other to a union, and leaves an intersection cleared.
      {cleared, Rect(1, 2, 3, 4), Rect(1, 2, 3, 4), Rect(32000, 32000, -32000, -32000)},
      {Rect(-32768, 32767, 32767, -32768), Rect(0, 0, 0, 0), Rect(-32768, 0, 32767, 0), Rect(0, 32767, 0, -32768)},
  };
  for (const auto& c : cases) {
    kyScreenRect united = c.a;
    united.Union(c.b);
    kyScreenRect common = c.a;
    common.Intersect(c.b);
    for (const auto& [got, want] : {std::pair{united, c.united}, std::pair{common, c.common}}) {
      EXPECT_EQ(got.x1, want.x1);
      EXPECT_EQ(got.y1, want.y1);
      EXPECT_EQ(got.x2, want.x2);
      EXPECT_EQ(got.y2, want.y2);
      EXPECT_EQ(got.zmin, c.a.zmin);
      EXPECT_EQ(got.zmax, c.a.zmax);
    }
  }
}

}  // namespace
