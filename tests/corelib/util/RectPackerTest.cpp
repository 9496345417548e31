// The rectangle packer: placement order, turning, consolidation of the unused space and growth.
#include <gtest/gtest.h>

#include <vector>

#include "corelib/util/RectPacker.h"

namespace {

// A request that could not be placed comes back as a rectangle of four zeros, so callers expect 0,
// 0, 0, 0 for a refusal.
void ExpectRect(const kyRectPackerRect& r, int x, int y, int w, int h) {
  EXPECT_EQ(r.x, x);
  EXPECT_EQ(r.y, y);
  EXPECT_EQ(r.width, w);
  EXPECT_EQ(r.height, h);
}

}  // namespace

TEST(RectPacker, AreaSidesRoundUpToPowersOfTwo) {
  struct Case {
    int in, out;
  } cases[] = {{100, 128}, {60, 64}, {64, 64}, {1, 1}, {0, 0}, {-5, 0}, {3, 4}};
  for (const Case& c : cases) {
    kyRectPacker p(c.in, 1);
    EXPECT_EQ(p.GetWidth(), c.out) << c.in;
  }
  // A packer made without a size takes it from its first request, even with growth off: 100x60
  // gives 128x64.
  kyRectPacker none;
  EXPECT_EQ(none.GetWidth(), 0);
  ExpectRect(none.Pack(100, 60, false), 0, 0, 100, 60);
  EXPECT_EQ(none.GetWidth(), 128);
  EXPECT_EQ(none.GetHeight(), 64);
}

TEST(RectPacker, VerticalCutsFillTheAreaThenRequestsFail) {
  kyRectPacker p(256, 256);
  // The request leaves 128 spare in width and none in height, so the cut is vertical and child[1]
  // is the free right half.
  ExpectRect(p.Pack(128, 256, false), 0, 0, 128, 256);
  ASSERT_FALSE(p.GetRoot()->IsLeaf());
  ExpectRect(p.GetRoot()->child[1]->rect, 128, 0, 128, 256);
  ExpectRect(p.Pack(128, 256, false), 128, 0, 128, 256);
  ExpectRect(p.Pack(128, 256, false), 0, 0, 0, 0);
  EXPECT_EQ(p.GetMaxX(), 256);
  EXPECT_EQ(p.GetMaxY(), 256);
}

TEST(RectPacker, TurnsOnlyWhenTheRequestDoesNotFitAsGiven) {
  kyRectPacker p(64, 16);
  ExpectRect(p.Pack(16, 64, false), 0, 0, 64, 16);
  kyRectPacker q(64, 64);
  ExpectRect(q.Pack(16, 64, false), 0, 0, 16, 64);
}

TEST(RectPacker, EqualSlackCutsHorizontally) {
  kyRectPacker p(64, 64);
  // 32 is spare both ways. The full-width top strip is split off first, then the square is cut
  // from it.
  ExpectRect(p.Pack(32, 32, false), 0, 0, 32, 32);
  const kyRectPackerNode* root = p.GetRoot();
  ExpectRect(root->child[0]->rect, 0, 0, 64, 32);
  ExpectRect(root->child[1]->rect, 0, 32, 64, 32);
}

TEST(RectPacker, GrowthDoublesSidesInTurnAfterConsolidating) {
  kyRectPacker p(64, 64);
  // Growth goes from 64x64 to 256x128, and the request lands in the right half.
  ExpectRect(p.Pack(128, 128, true), 128, 0, 128, 128);
  EXPECT_EQ(p.GetWidth(), 256);
  EXPECT_EQ(p.GetHeight(), 128);
  kyRectPackerRect r;
  // Only the size of the rectangle passed in counts; its position is replaced.
  r.x = 999;
  r.width = 200;
  r.height = 100;
  kyRectPackerRect placed = p.Pack(r);
  EXPECT_EQ(placed.width * placed.height, 200 * 100);
  // The free 128x128 holds 16384 pixels, fewer than the 20000 asked for, so the area has to double
  // at least once more.
  EXPECT_GE(p.GetWidth() * p.GetHeight(), 256 * 128 * 2);
}

TEST(RectPacker, FailedRequestStillConsolidatesTheFreeSpaceIntoOneStrip) {
  kyRectPacker p(64, 64);
  ExpectRect(p.Pack(16, 16, false), 0, 0, 16, 16);
  // Splitting left free leaves of 48x16 and 64x48; a 50x60 fits none of them in either turn.
  ExpectRect(p.Pack(50, 60, false), 0, 0, 0, 0);
  // The strip to the right of the used extent is now one free leaf of 48x64.
  ExpectRect(p.Pack(48, 64, false), 16, 0, 48, 64);
}

TEST(RectPacker, RequestsWithoutAreaOrSizeAreRefused) {
  kyRectPacker p(0, 0);
  // Doubling a side of 0 gives 0, so growth cannot help here.
  ExpectRect(p.Pack(4, 4, true), 0, 0, 0, 0);
  kyRectPacker q(8, 8);
  ExpectRect(q.Pack(0, 4, true), 0, 0, 0, 0);
  ExpectRect(q.Pack(4, -1, true), 0, 0, 0, 0);
}

TEST(RectPacker, CopiesOwnTheirTree) {
  kyRectPacker p(64, 64);
  p.Pack(32, 32, false);
  kyRectPacker copy(p);
  kyRectPacker assigned(8, 8);
  // The 8x8 tree is replaced by a copy. If any two packers shared nodes, the second 32x32 could
  // not land at 32, 0 in all three.
  assigned = p;
  ExpectRect(copy.Pack(32, 32, false), 32, 0, 32, 32);
  ExpectRect(assigned.Pack(32, 32, false), 32, 0, 32, 32);
  ExpectRect(p.Pack(32, 32, false), 32, 0, 32, 32);
  EXPECT_EQ(copy.GetMaxX(), 64);
}

TEST(RectPacker, DrawTreeOutlinesNodesAndCheckersUsedLeaves) {
  kyRectPacker p(16, 16);
  p.Pack(16, 8, false);
  // The value 7 marks pixels that DrawTree has not touched.
  std::vector<unsigned char> image(16 * 16 * 4, 7);
  p.DrawTree(image.data(), 16);
  auto pixel = [&](int x, int y) { return &image[(x + y * 16) * 4]; };
  EXPECT_EQ(pixel(0, 0)[0], 255);  // outline
  EXPECT_EQ(pixel(0, 0)[1], 0);
  // 5 / 5 + 2 / 5 = 1 is odd and gets painted; the pixel at 2, 2 gives 0 and is skipped.
  EXPECT_EQ(pixel(5, 2)[2], 255);  // used leaf, x / 5 + y / 5 odd
  EXPECT_EQ(pixel(5, 2)[0], 0);
  EXPECT_EQ(pixel(2, 2)[0], 7);  // even square left alone
  EXPECT_EQ(pixel(5, 12)[0], 7);  // free leaf inside
  // The free lower half is outlined too, here on its right edge.
  EXPECT_EQ(pixel(15, 12)[0], 255);
}
