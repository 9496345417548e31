// Structural edits, plain-matrix updates and the property tests of kyMatX.
#include <gtest/gtest.h>

#include "tests/corelib/matx/MatXTestUtil.h"

using namespace matxtest;

namespace {

// 4 x 4 with element [i][j] = 10 i + j.
kyMatX Numbered(int r, int c) {
  EnsureProcessor();
  kyMatX m(r, c);
  for (int i = 0; i < r; i++) {
    // The digits name the source position, so 21 comes from row 2, column 1, and a moved element
    // shows where it started.
    for (int j = 0; j < c; j++) m[i][j] = static_cast<float>(10 * i + j);
  }
  return m;
}

TEST(MatXEdit, DeletionsStrikeOutExactlyTheirRowAndColumn) {
  for (int r = 0; r < 4; r++) {
    kyMatX m = Numbered(4, 4);
    m.DeleteRowColumn(r);
    ASSERT_EQ(m.GetRows(), 3);
    ASSERT_EQ(m.GetColumns(), 3);
    for (int i = 0; i < 3; i++) {
      for (int j = 0; j < 3; j++) {
        // Maps a position in the result back to the original: indices from r onwards shift by one.
        // With r = 1, result [1][0] comes from [2][0] and must be 20.
        const int si = i < r ? i : i + 1;
        const int sj = j < r ? j : j + 1;
        EXPECT_EQ(m[i][j], static_cast<float>(10 * si + sj)) << "r " << r;
      }
    }
  }
  // A matrix that is not square shows a mix-up of row and column counts, and r = 4 covers the last
  // column, where nothing has to move up.
  for (int r = 0; r < 5; r++) {
    kyMatX m = Numbered(3, 5);
    m.DeleteColumn(r);
    ASSERT_EQ(m.GetColumns(), 4);
    for (int i = 0; i < 3; i++) {
      for (int j = 0; j < 4; j++) EXPECT_EQ(m[i][j], static_cast<float>(10 * i + (j < r ? j : j + 1)));
    }
  }
  kyMatX m = Numbered(4, 3);
  m.DeleteRow(1);
  EXPECT_TRUE(Near(m, Make(3, 3, {0, 1, 2, 20, 21, 22, 30, 31, 32}), 0.0f));
  m.SwapRows(0, 2);
  EXPECT_TRUE(Near(m, Make(3, 3, {30, 31, 32, 20, 21, 22, 0, 1, 2}), 0.0f));
  // Swapping a row with itself must leave it intact.
  m.SwapRows(1, 1);
  EXPECT_EQ(m[1][0], 20.0f);
}

TEST(MatXEdit, TrianglesAndDiagonal) {
  kyMatX m = Numbered(3, 3);
  m.ZeroAboveDiagonal();
  EXPECT_TRUE(Near(m, Make(3, 3, {0, 0, 0, 10, 11, 0, 20, 21, 22}), 0.0f));
  m = Numbered(3, 3);
  m.ZeroBelowDiagonal();
  EXPECT_TRUE(Near(m, Make(3, 3, {0, 1, 2, 0, 11, 12, 0, 0, 22}), 0.0f));
  // The vector's length sets the new size, so the 3 x 3 matrix becomes 2 x 2.
  m.FromDiagonal(MakeVec({1, 2}));
  EXPECT_TRUE(Near(m, Make(2, 2, {1, 0, 0, 2}), 0.0f));
}

TEST(MatXEdit, UpdatesChangeTheirElements) {
  const kyVecX v = MakeVec({1, 2, 3});
  const kyVecX w = MakeVec({10, 20, 30});

  kyMatX m = Numbered(3, 3);
  // Column 1 gains v and row 1 gains w. The crossing element gains both, 11 + 2 + 20 = 33.
  m.Update_RowColumn(v, w, 1);
  EXPECT_TRUE(Near(m, Make(3, 3, {0, 2, 2, 20, 11 + 2 + 20, 42, 20, 24, 22}), 0.0f));

  m = Numbered(3, 3);
  // One vector serves the row and the column, and the crossing element gains it once: 11 + 2 = 13,
  // not 15.
  m.Update_RowColumnSymmetric(v, 1);
  EXPECT_TRUE(Near(m, Make(3, 3, {0, 2, 2, 11, 13, 15, 20, 24, 22}), 0.0f));

  m = Numbered(3, 3);
  m.Update_RankOne(v, w, 0.5f);
  // Row 2 and column 1 pick v[2] = 3 and w[1] = 20, so 21 grows by 30 to 51.
  EXPECT_EQ(m[2][1], 21.0f + 0.5f * 3 * 20);
  m = Numbered(3, 3);
  m.Update_RankOneSymmetric(v, 2.0f);
  EXPECT_EQ(m[0][2], 2.0f + 2.0f * 3);
  EXPECT_EQ(m[2][0], 20.0f + 2.0f * 3);

  kyMatX g;
  g.Randomize(6, 6, 1, 0.0f, 1.0f);
  const kyMatX old(g);
  kyVecX v7, w7;
  v7.Randomize(7, 1, 0.0f, 1.0f);
  w7.Randomize(7, 2, 0.0f, 1.0f);
  w7[6] = 1000.0f;  // not used
  // Grows the matrix by one row and one column. The first vector becomes the new column, including
  // the corner, and the second fills the rest of the new row.
  g.Update_Increment(v7, w7);
  ASSERT_EQ(g.GetRows(), 7);
  EXPECT_EQ(g[6][6], v7[6]);
  for (int i = 0; i < 6; i++) {
    EXPECT_EQ(g[i][6], v7[i]);
    EXPECT_EQ(g[6][i], w7[i]);
    for (int j = 0; j < 6; j++) EXPECT_EQ(g[i][j], old[i][j]);
  }
  // Removing row and column 6 undoes the increment, and the zero tolerance demands the old
  // elements exactly.
  g.Update_Decrement(6);
  EXPECT_TRUE(Near(g, old, 0.0f));

  kyMatX s = Numbered(2, 2);
  s.Update_IncrementSymmetric(MakeVec({5, 6, 7}));
  EXPECT_TRUE(Near(s, Make(3, 3, {0, 1, 5, 10, 11, 6, 5, 6, 7}), 0.0f));
}

TEST(MatXEdit, PropertyTests) {
  const float nan = std::nanf("");
  struct Case {
    const char* name;
    kyMatX m;
    bool z, orthogonal, p, pd, spd, psd;
  };
  // The flags follow the order of the struct's fields. Definiteness does not imply symmetry here:
  // the skew plus identity matrix has the identity as its symmetric part, so it is definite
  // without being symmetric. For the quarter turn x * Ax is 0 for every x, which makes it
  // semi-definite but not definite. The exchange matrix has eigenvalues 1 and -1 and is neither.
  const Case cases[] = {
      {"identity", IdentityOf(3), true, true, true, true, true, true},
      {"empty", kyMatX(), true, true, true, true, true, true},
      {"exchange", Make(2, 2, {0, 1, 1, 0}), false, true, false, false, false, false},
      {"quarter turn", Make(2, 2, {0, -1, 1, 0}), false, true, false, false, false, true},
      {"rotation", Make(2, 2, {0.6f, -0.8f, 0.8f, 0.6f}), false, true, true, true, false, true},
      {"upper", Make(2, 2, {1, 2, 0, 1}), false, false, true, false, false, false},
      {"skew plus identity", Make(2, 2, {1, 10, -10, 1}), false, false, true, true, false, true},
      {"zero", Make(2, 2, {0, 0, 0, 0}), true, false, false, false, false, true},
      {"indefinite", Make(2, 2, {1, 2, 2, 1}), false, false, false, false, false, false},
      {"z-matrix", Make(2, 2, {2, -1, -1, 2}), true, false, true, true, true, true},
      {"nan off diagonal", Make(2, 2, {1, nan, 0, 1}), false, false, true, false, false, true},
      {"not square", Make(2, 3, {1, 0, 0, 0, 1, 0}), false, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.m.IsZMatrix(0.0f), c.z) << c.name;
    EXPECT_EQ(c.m.IsOrthogonal(1e-6f), c.orthogonal) << c.name;
    EXPECT_EQ(c.m.IsPMatrix(0.0f), c.p) << c.name;
    EXPECT_EQ(c.m.IsPositiveDefinite(0.0f), c.pd) << c.name;
    EXPECT_EQ(c.m.IsSymmetricPositiveDefinite(0.0f), c.spd) << c.name;
    EXPECT_EQ(c.m.IsPositiveSemiDefinite(0.0f), c.psd) << c.name;
  }
  EXPECT_TRUE(Make(2, 2, {0.6f, -0.8f, 0.8f, 0.6f}).IsOrthonormal(1e-6f));
  EXPECT_FALSE(Make(2, 3, {1, 0, 0, 0, 1, 0}).IsOrthonormal(1e-6f));

  // The positive definite test works on a copy.
  kyMatX spd = SymmetricPositiveDefinite(5, 2);
  // Taken before the tests run, so a factorisation done in place would show up as a difference
  // afterwards.
  const kyMatX before(spd);
  EXPECT_TRUE(spd.IsSymmetricPositiveDefinite(1e-6f));
  EXPECT_TRUE(spd.IsSymmetricPositiveSemiDefinite(1e-6f));
  EXPECT_TRUE(Near(spd, before, 0.0f));
}

}  // namespace
