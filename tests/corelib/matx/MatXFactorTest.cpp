// Factorisations of kyMatX (LU, Cholesky, LDLT, QR, SVD) and the inverses: success and refusal cases,
// solves against known solutions, and updates against a fresh factorisation of the changed matrix.
#include <gtest/gtest.h>

#include "tests/corelib/matx/MatXTestUtil.h"

using namespace matxtest;

namespace {

// b = a * x for a known x.
kyVecX RightHandSide(const kyMatX& a, const kyVecX& x) {
  // b gets one entry per row of a, and x needs at least GetColumns() entries. The sums are rounded
  // floats, so a solve from this b can only be compared with x under a tolerance.
  kyVecX b(a.GetRows());
  for (int i = 0; i < a.GetRows(); i++) {
    float s = 0.0f;
    for (int j = 0; j < a.GetColumns(); j++) s += a[i][j] * x[j];
    b[i] = s;
  }
  return b;
}

kyVecX Known(int n) {
  kyVecX x;
  x.Randomize(n, 11, -2.0f, 2.0f);
  return x;
}

// ---------------------------------------------------------------------------------------------
// LU

TEST(MatXLU, PivotingDecidesWhetherAZeroLeadingElementFactors) {
  // With no index array LU_Factor has nowhere to record a row exchange, so it takes the pivots
  // where they stand. The first one is 0 and the call refuses, although the matrix is invertible.
  kyMatX m = Make(2, 2, {0, 1, 1, 0});
  EXPECT_FALSE(m.LU_Factor(nullptr));

  m = Make(2, 2, {0, 1, 1, 0});
  int index[2];
  float det = 0.0f;
  ASSERT_TRUE(m.LU_Factor(index, &det));
  // index[i] names the source row that ended up as row i of the factors. The swap gives {1, 0} and
  // turns the factors into the identity, so the determinant is 1 * 1 with its sign flipped once:
  // -1.
  EXPECT_EQ(index[0], 1);
  EXPECT_EQ(index[1], 0);
  EXPECT_EQ(det, -1.0f);
  EXPECT_TRUE(Near(m, Make(2, 2, {1, 0, 0, 1}), 0.0f));

  // Equal magnitudes: the upper row stays the pivot.
  m = Make(2, 2, {-2, 1, 2, 3});
  // Without a swap the multiplier is 2 / -2 = -1 and the second pivot 3 - (-1 * 1) = 4, so the
  // determinant is -2 * 4 = -8. Swapping the rows would also give -8, which is why index[0] has to
  // be checked to see how the tie was decided.
  ASSERT_TRUE(m.LU_Factor(index, &det));
  EXPECT_EQ(index[0], 0);
  EXPECT_EQ(det, -8.0f);
}

TEST(MatXLU, FactorsRebuildTheMatrixAndSolve) {
  for (int n : {3, 6, 9}) {
    const kyMatX a = General(n, n);
    kyMatX f(a);
    int index[16];
    ASSERT_TRUE(f.LU_Factor(index));
    kyMatX rebuilt;
    f.LU_Reconstruct(rebuilt, index);
    EXPECT_TRUE(Near(rebuilt, a, 1e-5f * n)) << n;

    // The extracted factors ignore the index: L * U is the row-permuted matrix.
    kyMatX lo, up;
    // LU_Reconstruct undoes the row order through the index, while this call has no index to work
    // with. Row i of lo * up must therefore be compared with row index[i] of a.
    f.LU_ExtractFactors(lo, up);
    const kyMatX product = Product(lo, up);
    for (int i = 0; i < n; i++) {
      for (int j = 0; j < n; j++) EXPECT_NEAR(product[i][j], a[index[i]][j], 1e-5f * n);
    }

    const kyVecX x = Known(n);
    kyVecX got(n);
    f.LU_Solve(got, RightHandSide(a, x), index);
    EXPECT_TRUE(NearVec(got, x, 1e-4f)) << n;

    kyMatX inv;
    f.LU_Inverse(inv, index);
    EXPECT_TRUE(Near(Product(inv, a), IdentityOf(n), 1e-4f)) << n;
  }
}

TEST(MatXLU, DeterminantOfASingularMatrixIsZeroAndLeavesItUnchanged) {
  const kyMatX singular = Make(3, 3, {1, 2, 3, 2, 4, 6, 1, 1, 1});
  kyMatX m(singular);
  // Row 1 is twice row 0. With 2 as the first pivot, row 0 is reduced by half of row 1 to 0, 0, 0,
  // and halves are exact in float, so the last pivot is exactly 0 and the test can ask for
  // equality. The elimination must run on a copy, as m is compared with the original next.
  EXPECT_EQ(m.Determinant_LU(), 0.0f);
  EXPECT_TRUE(Near(m, singular, 0.0f));
  EXPECT_FLOAT_EQ(Make(2, 2, {3, 1, 4, 2}).Determinant_LU(), 2.0f);
}

TEST(MatXLU, UpdatesMatchAFreshFactorisation) {
  const int n = 8;
  const kyMatX a = General(n, 4);
  kyVecX v, w;
  v.Randomize(n, 1, 0.0f, 1.0f);
  w.Randomize(n, 2, 0.0f, 1.0f);
  int index[n + 1];

  kyMatX f(a), rebuilt;
  f.LU_Factor(index);
  // The update works on the factors in place and needs the index that LU_Factor filled for them.
  // The same index then goes to LU_Reconstruct, so factors and index have to stay a matching pair.
  ASSERT_TRUE(f.LU_UpdateRankOne(v, w, 0.5f, index));
  kyMatX changed(a);
  changed.Update_RankOne(v, w, 0.5f);
  f.LU_Reconstruct(rebuilt, index);
  EXPECT_TRUE(Near(rebuilt, changed, 1e-4f));

  for (int r : {0, 3, n - 1}) {
    f = a;
    f.LU_Factor(index);
    kyVecX wr(w);
    // The changed row and column cross at [r][r]. With wr[r] at 0 the whole change of that element
    // comes from v[r], so it can't be counted twice.
    wr[r] = 0.0f;
    ASSERT_TRUE(f.LU_UpdateRowColumn(v, wr, r, index));
    changed = a;
    changed.Update_RowColumn(v, wr, r);
    f.LU_Reconstruct(rebuilt, index);
    EXPECT_TRUE(Near(rebuilt, changed, 1e-4f)) << r;
  }
}

TEST(MatXLU, IncrementFromEmptyAndDecrementOfAMovedRow) {
  kyMatX f;
  int index[4];
  // Growing an empty matrix leaves just the corner element, taken from v as 5, and the update must
  // also write the first index entry itself because no factorisation has filled it.
  ASSERT_TRUE(f.LU_UpdateIncrement(MakeVec({5}), MakeVec({0}), index));
  EXPECT_TRUE(Near(f, Make(1, 1, {5}), 0.0f));
  EXPECT_EQ(index[0], 0);

  // Row 0's largest element is small, so pivoting moves it: index[0] != 0.
  const kyMatX a = Make(3, 3, {0.1f, 2, 1, 3, 1, 0.5f, 1, 0.5f, 4});
  // Column 0 holds 0.1, 3 and 1, so row 1 becomes the first pivot and the index comes out as {1,
  // 0, 2}. Removing row 0 or row 1 then has to deal with a row that is not at its own place in the
  // factors.
  f = a;
  ASSERT_TRUE(f.LU_Factor(index));
  ASSERT_NE(index[0], 0);
  for (int r = 0; r < 3; r++) {
    f = a;
    f.LU_Factor(index);
    kyVecX v(3), w(3), u(3);
    for (int i = 0; i < 3; i++) {
      v[i] = a[i][r];
      w[i] = a[r][i];
      // LU_UpdateDecrement needs column r, row r and the original row that now sits at place r of
      // the factors. For r = 0 that is row 1, for r = 2 it is row 2 itself. u has to be read
      // before the update, which rewrites the index.
      u[i] = a[index[r]][i];
    }
    ASSERT_TRUE(f.LU_UpdateDecrement(v, w, u, r, index)) << r;
    kyMatX reduced(a);
    reduced.DeleteRowColumn(r);
    kyMatX rebuilt;
    f.LU_Reconstruct(rebuilt, index);
    EXPECT_TRUE(Near(rebuilt, reduced, 1e-4f)) << r;
    // After the removal the index must be renumbered for a 2 x 2 matrix. A leftover 2, or the same
    // row twice, would make it no permutation of rows 0 and 1.
    EXPECT_TRUE((index[0] == 0 && index[1] == 1) || (index[0] == 1 && index[1] == 0)) << r;
  }
}

// ---------------------------------------------------------------------------------------------
// Cholesky and LDLT

TEST(MatXCholesky, IndefiniteMatricesFailCholeskyButFactorByLDLT) {
  // The second pivot is 1 - 2 * 2 = -3. Cholesky needs its square root and refuses, while LDLT
  // just stores it in D. The packed result has D on the diagonal and the multiplier 2 below it;
  // the unit diagonal of L is implied and only appears when the factors are extracted.
  kyMatX m = Make(2, 2, {1, 2, 2, 1});
  EXPECT_FALSE(m.Cholesky_Factor());
  m = Make(2, 2, {1, 2, 2, 1});
  ASSERT_TRUE(m.LDLT_Factor());
  EXPECT_EQ(m[0][0], 1.0f);
  EXPECT_EQ(m[1][1], -3.0f);
  EXPECT_EQ(m[1][0], 2.0f);
  kyMatX lo, d;
  m.LDLT_ExtractFactors(lo, d);
  EXPECT_TRUE(Near(lo, Make(2, 2, {1, 0, 2, 1}), 0.0f));
  EXPECT_TRUE(Near(d, Make(2, 2, {1, 0, 0, -3}), 0.0f));

  // This matrix is invertible too, but LDLT_Factor takes the pivots in order, without exchanging
  // rows, and the first one is 0.
  m = Make(2, 2, {0, 1, 1, 0});
  EXPECT_FALSE(m.LDLT_Factor());
}

TEST(MatXCholesky, FactorsKeepTheUpperTriangleAndSolve) {
  const int n = 7;
  const kyMatX a = SymmetricPositiveDefinite(n, 5);
  kyMatX c(a), l(a);
  ASSERT_TRUE(c.Cholesky_Factor());
  ASSERT_TRUE(l.LDLT_Factor());
  for (int i = 0; i < n; i++) {
    for (int j = i + 1; j < n; j++) {
      // Both factorisations write only the diagonal and what lies below it, so the upper triangle
      // must still hold the values of a, bit for bit.
      EXPECT_EQ(c[i][j], a[i][j]);
      EXPECT_EQ(l[i][j], a[i][j]);
    }
  }
  kyMatX rebuilt, cleared(c);
  c.Cholesky_Reconstruct(rebuilt);
  EXPECT_TRUE(Near(rebuilt, a, 1e-4f));
  // c still carries the values of a above its diagonal and cleared has zeros there. Both must
  // rebuild the same matrix, which shows that the reconstruction reads the lower triangle only.
  cleared.ZeroAboveDiagonal();
  cleared.Cholesky_Reconstruct(rebuilt);
  EXPECT_TRUE(Near(rebuilt, a, 1e-4f));
  l.LDLT_Reconstruct(rebuilt);
  EXPECT_TRUE(Near(rebuilt, a, 1e-4f));

  const kyVecX x = Known(n);
  const kyVecX b = RightHandSide(a, x);
  kyVecX got(n);
  c.Cholesky_Solve(got, b);
  EXPECT_TRUE(NearVec(got, x, 1e-4f));
  l.LDLT_Solve(got, b);
  EXPECT_TRUE(NearVec(got, x, 1e-4f));
  kyMatX inv;
  c.Cholesky_Inverse(inv);
  EXPECT_TRUE(Near(Product(inv, a), IdentityOf(n), 1e-4f));
  l.LDLT_Inverse(inv);
  EXPECT_TRUE(Near(Product(inv, a), IdentityOf(n), 1e-4f));
}

TEST(MatXCholesky, UpdatesMatchAFreshFactorisation) {
  const int n = 8;
  const kyMatX a = SymmetricPositiveDefinite(n, 6);
  kyVecX v;
  v.Randomize(n, 3, -0.5f, 0.5f);
  // Family 0 runs the Cholesky calls and family 1 the LDLT calls on the same data. The two lambdas
  // read chol by reference, so they follow the family of the current pass.
  for (int family = 0; family < 2; family++) {
    const bool chol = family == 0;
    auto factor = [&](kyMatX& m) { return chol ? m.Cholesky_Factor() : m.LDLT_Factor(); };
    auto rebuild = [&](const kyMatX& m) {
      kyMatX r;
      if (chol) {
        m.Cholesky_Reconstruct(r);
      } else {
        m.LDLT_Reconstruct(r);
      }
      return r;
    };
    // Rank one.
    kyMatX f(a);
    factor(f);
    ASSERT_TRUE(chol ? f.Cholesky_UpdateRankOne(v, 0.5f) : f.LDLT_UpdateRankOne(v, 0.5f)) << family;
    kyMatX changed(a);
    // The factors must now stand for a + 0.5 * v * v^T. With a positive factor this sum stays
    // positive definite, so Cholesky has no reason to refuse it.
    changed.Update_RankOneSymmetric(v, 0.5f);
    EXPECT_TRUE(Near(rebuild(f), changed, 1e-4f)) << family;
    // Row and column.
    for (int r : {0, 4, n - 1}) {
      f = a;
      factor(f);
      ASSERT_TRUE(chol ? f.Cholesky_UpdateRowColumn(v, r) : f.LDLT_UpdateRowColumn(v, r)) << family << " " << r;
      changed = a;
      changed.Update_RowColumnSymmetric(v, r);
      EXPECT_TRUE(Near(rebuild(f), changed, 1e-3f)) << family << " " << r;
    }
    // Growth then removal of the same row and column gives the first factors' product back.
    const kyMatX grownSource = SymmetricPositiveDefinite(n + 1, 7);
    // lead is the leading n x n block of grownSource and last is its row n, with the new diagonal
    // element in last[n]. Adding last to the factors of lead must therefore give grownSource
    // again.
    kyMatX lead(grownSource);
    lead.Resize(n, n, false);
    kyVecX last(n + 1);
    for (int j = 0; j <= n; j++) last[j] = grownSource[n][j];
    f = lead;
    factor(f);
    ASSERT_TRUE(chol ? f.Cholesky_UpdateIncrement(last) : f.LDLT_UpdateIncrement(last)) << family;
    EXPECT_TRUE(Near(rebuild(f), grownSource, 1e-3f)) << family;
    // Each removal starts from a fresh factorisation of grownSource, not from the grown factors
    // above. Dropping the last row leaves the leading factors valid as they are, while dropping
    // row 0 affects all the rows after it, so the two ends exercise very different amounts of
    // work.
    for (int r : {0, n}) {
      f = grownSource;
      factor(f);
      kyVecX column(n + 1);
      for (int i = 0; i <= n; i++) column[i] = grownSource[i][r];
      ASSERT_TRUE(chol ? f.Cholesky_UpdateDecrement(column, r) : f.LDLT_UpdateDecrement(column, r)) << family << " " << r;
      kyMatX reduced(grownSource);
      reduced.DeleteRowColumn(r);
      EXPECT_TRUE(Near(rebuild(f), reduced, 1e-3f)) << family << " " << r;
    }
  }
}

TEST(MatXCholesky, UpdateEdgeCases) {
  // A 1 x 1 LDLT factor takes v[0] even when the sum is 0.
  kyMatX m = Make(1, 1, {2});
  EXPECT_TRUE(m.LDLT_UpdateRowColumn(MakeVec({-2}), 0));
  EXPECT_EQ(m[0][0], 0.0f);

  // A downdate that makes the matrix indefinite refuses.
  kyMatX c = Make(2, 2, {1, 0, 0, 1});
  // The identity is its own Cholesky factor. Subtracting (2, 0) times its transpose would make the
  // first diagonal element 1 - 4 = -3, which has no real square root.
  ASSERT_TRUE(c.Cholesky_Factor());
  EXPECT_FALSE(c.Cholesky_UpdateRankOne(MakeVec({2, 0}), -1.0f));

  // A failing pivot: LDLT stores the zero before refusing, Cholesky stores nothing.
  kyMatX ldlt = Make(1, 1, {1});
  EXPECT_FALSE(ldlt.LDLT_UpdateRankOne(MakeVec({1}), -1.0f));
  EXPECT_EQ(ldlt[0][0], 0.0f);
  kyMatX chol = Make(1, 1, {1});
  EXPECT_FALSE(chol.Cholesky_UpdateRankOne(MakeVec({1}), -1.0f));
  EXPECT_EQ(chol[0][0], 1.0f);

  kyMatX one = Make(1, 1, {4});
  // The factor of 4 is 2. Adding -5 would give 2 * 2 - 5 = -1, which is refused, and adding 5
  // gives 4 + 5 = 9 with the factor 3. The second result only comes out if the refused call left
  // the stored 2 alone.
  one.Cholesky_Factor();
  EXPECT_FALSE(one.Cholesky_UpdateRowColumn(MakeVec({-5}), 0));
  EXPECT_TRUE(one.Cholesky_UpdateRowColumn(MakeVec({5}), 0));
  EXPECT_EQ(one[0][0], 3.0f);
}

// ---------------------------------------------------------------------------------------------
// QR

TEST(MatXQR, FactorsAreOrthogonalAndTriangularAndSolve) {
  for (int n : {1, 4, 6, 9}) {
    const kyMatX a = General(n, 20 + n);
    kyMatX f(a);
    // c and d need n entries before the call. They hold the part of the factorisation that does
    // not fit in f, so extracting, rebuilding, solving and inverting all take them along with f,
    // and f alone is not enough.
    kyVecX c(n), d(n);
    ASSERT_TRUE(f.QR_Factor(c, d));
    kyMatX q, r, rebuilt;
    f.QR_ExtractFactors(q, r, c, d);
    EXPECT_TRUE(Near(Product(TransposeOf(q), q), IdentityOf(n), 1e-5f)) << n;
    for (int i = 0; i < n; i++) {
      for (int j = 0; j < i; j++) EXPECT_EQ(r[i][j], 0.0f);
    }
    EXPECT_TRUE(Near(Product(q, r), a, 1e-4f)) << n;
    f.QR_Reconstruct(rebuilt, c, d);
    EXPECT_TRUE(Near(rebuilt, a, 1e-4f)) << n;

    const kyVecX x = Known(n);
    const kyVecX b = RightHandSide(a, x);
    kyVecX got(n);
    f.QR_Solve(got, b, c, d);
    EXPECT_TRUE(NearVec(got, x, 1e-4f)) << n;
    kyMatX::QR_Solve(got, b, q, r);
    EXPECT_TRUE(NearVec(got, x, 1e-4f)) << n;
    kyMatX inv;
    f.QR_Inverse(inv, c, d);
    EXPECT_TRUE(Near(Product(inv, a), IdentityOf(n), 1e-4f)) << n;
  }
}

TEST(MatXQR, RefusesAZeroColumnButStillPacks) {
  const kyMatX a = Make(3, 3, {0, 1, 2, 0, 3, 1, 0, 1, 1});
  kyMatX f(a);
  kyVecX c(3), d(3);
  // A zero first column gives nothing to reflect, so c[0] and d[0] become 0 and the result turns
  // false. The factorisation still goes on with the later columns, which is why c[1] is set and
  // the packed form rebuilds a.
  EXPECT_FALSE(f.QR_Factor(c, d));
  EXPECT_EQ(c[0], 0.0f);
  EXPECT_EQ(d[0], 0.0f);
  EXPECT_NE(c[1], 0.0f);
  kyMatX rebuilt;
  f.QR_Reconstruct(rebuilt, c, d);
  EXPECT_TRUE(Near(rebuilt, a, 1e-5f));

  // A 1 x 1 matrix needs no reflection: its value goes straight to d[0], and the result only
  // depends on whether that value is zero.
  kyMatX one = Make(1, 1, {3});
  kyVecX c1(1), d1(1);
  EXPECT_TRUE(one.QR_Factor(c1, d1));
  EXPECT_EQ(d1[0], 3.0f);
  one = Make(1, 1, {0});
  EXPECT_FALSE(one.QR_Factor(c1, d1));
}

TEST(MatXQR, GivensWithZeroLeadingValueTurnsByAQuarter) {
  kyMatX q = IdentityOf(2);
  kyMatX r = Make(2, 2, {1, 2, 3, 4});
  // The rotation acts on the rows of r and on the columns of q. Row 0 of r becomes the old row 1,
  // and row 1 becomes the old row 0 negated. Column 0 of q takes the old column 1 and column 1 the
  // negated old column 0, so q * r is still {1, 2, 3, 4}.
  q.QR_ApplyGivens(r, 0, 0.0f, -1.0f);  // cos 0, sin -1
  EXPECT_TRUE(Near(r, Make(2, 2, {3, 4, -1, -2}), 0.0f));
  EXPECT_TRUE(Near(q, Make(2, 2, {0, -1, 1, 0}), 0.0f));
}

TEST(MatXQR, UpdatesKeepTheProductEqualToTheChangedMatrix) {
  const int n = 7;
  const kyMatX a = General(n, 31);
  kyVecX v, w;
  v.Randomize(n, 1, 0.0f, 1.0f);
  w.Randomize(n, 2, 0.0f, 1.0f);
  // The QR updates work on a full q and r instead of the packed form with c and d. This helper
  // makes them from a copy, so m is not changed.
  auto explicitFactors = [&](const kyMatX& m, kyMatX& q, kyMatX& r) {
    kyMatX f(m);
    kyVecX c(m.GetRows()), d(m.GetRows());
    f.QR_Factor(c, d);
    f.QR_ExtractFactors(q, r, c, d);
  };
  kyMatX q, r;
  explicitFactors(a, q, r);
  ASSERT_TRUE(q.QR_UpdateRankOne(r, v, w, 0.5f));
  kyMatX changed(a);
  changed.Update_RankOne(v, w, 0.5f);
  EXPECT_TRUE(Near(Product(q, r), changed, 1e-4f));
  // A correct product alone would not prove the update: q could have lost its orthogonality and r
  // made up for it. Both properties are needed for later solves with q and r.
  EXPECT_TRUE(Near(Product(TransposeOf(q), q), IdentityOf(n), 1e-5f));

  // Q^T v with only its first entry non-zero: no rotation, only R's first row changes.
  q = IdentityOf(n);
  // With q as the identity, Q^T * first is first itself, so the update reduces to adding w to row
  // 0 of r. That is one addition per element, hence the exact comparisons below.
  r = a;
  r.ZeroBelowDiagonal();
  const kyMatX rBefore(r);
  kyVecX first(n);
  first.Zero();
  first[0] = 1.0f;
  q.QR_UpdateRankOne(r, first, w, 1.0f);
  EXPECT_TRUE(Near(q, IdentityOf(n), 0.0f));
  for (int j = 0; j < n; j++) EXPECT_EQ(r[0][j], rBefore[0][j] + w[j]);
  for (int i = 1; i < n; i++) {
    for (int j = 0; j < n; j++) EXPECT_EQ(r[i][j], rBefore[i][j]);
  }

  // Growth by one row and column, then its removal.
  explicitFactors(a, q, r);
  kyVecX v1, w1;
  v1.Randomize(n + 1, 3, 0.0f, 1.0f);
  w1.Randomize(n + 1, 4, 0.0f, 1.0f);
  // The new corner element comes from v1[n] alone, with w1[n] held at 0.
  w1[n] = 0.0f;
  ASSERT_TRUE(q.QR_UpdateIncrement(r, v1, w1));
  kyMatX grown(a);
  grown.Update_Increment(v1, w1);
  EXPECT_TRUE(Near(Product(q, r), grown, 1e-4f));
  kyVecX column(n + 1), row(n + 1);
  for (int i = 0; i <= n; i++) {
    // For the removal, column and row are read from the grown matrix, so the corner appears in
    // both column[n] and row[n]. This differs from the increment, where w1[n] was 0.
    column[i] = grown[i][n];
    row[i] = grown[n][i];
  }
  ASSERT_TRUE(q.QR_UpdateDecrement(r, column, row, n));
  EXPECT_TRUE(Near(Product(q, r), a, 1e-3f));
}

// ---------------------------------------------------------------------------------------------
// SVD

TEST(MatXSVD, DecompositionReproducesTheMatrix) {
  struct Case {
    int rows, columns;
  };
  for (const Case& c : {Case{3, 2}, Case{6, 6}, Case{9, 4}, Case{1, 1}}) {
    kyMatX a;
    a.Randomize(c.rows, c.columns, c.rows * 7 + c.columns, -1.0f, 1.0f);
    kyMatX u(a), v;
    kyVecX w;
    ASSERT_TRUE(u.SVD_Factor(w, v)) << c.rows << "x" << c.columns;
    kyMatX d;
    d.FromDiagonal(w);
    // SVD_Factor replaces its matrix with U and fills w and v, so a = U * diag(w) * V^T. The
    // product is built by hand first and SVD_Reconstruct is then checked against the same a. The
    // singular values must not be negative, but no order among them is required here.
    EXPECT_TRUE(Near(Product(Product(u, d), TransposeOf(v)), a, 1e-5f)) << c.rows << "x" << c.columns;
    kyMatX p;
    u.SVD_Reconstruct(p, w, v);
    EXPECT_TRUE(Near(p, a, 1e-5f));
    for (int i = 0; i < w.GetSize(); i++) EXPECT_GE(w[i], 0.0f);
  }
}

TEST(MatXSVD, RefusesWideMatricesAndFlipsNegativeValues) {
  kyMatX wide = Make(2, 3, {1, 2, 3, 4, 5, 6});
  const kyMatX before(wide);
  kyMatX v;
  kyVecX w;
  // The matrix has more columns than rows and must be refused before anything is written to it.
  EXPECT_FALSE(wide.SVD_Factor(w, v));
  EXPECT_TRUE(Near(wide, before, 0.0f));

  const kyMatX diag = Make(3, 3, {2, 0, 0, 0, -3, 0, 0, 0, 1});
  kyMatX u(diag);
  ASSERT_TRUE(u.SVD_Factor(w, v));
  // The singular values are the magnitudes 2, 3, 1 in the order of the diagonal; they are not
  // sorted by size.
  EXPECT_TRUE(NearVec(w, MakeVec({2, 3, 1}), 0.0f));
  // The reflections turn some values negative; their V columns are negated to make them positive.
  int negated = 0;
  for (int i = 0; i < 3; i++) negated += v[i][i] == -1.0f;
  EXPECT_GE(negated, 1);
  kyMatX d;
  d.FromDiagonal(w);
  EXPECT_TRUE(Near(Product(Product(u, d), TransposeOf(v)), diag, 0.0f));
}

TEST(MatXSVD, RankDeficientSystemsGetThePseudoInverse) {
  // Rank one: the minimum-norm solution of [1 1; 1 1] x = (2, 2) is (1, 1).
  const kyMatX a = Make(2, 2, {1, 1, 1, 1});
  kyMatX u(a), v;
  kyVecX w;
  ASSERT_TRUE(u.SVD_Factor(w, v));
  // The exact singular values are 2 and 0, and rounding may leave a tiny value in place of the 0.
  // Solve and inverse have to drop it: dividing by it would swamp the result. What remains gives
  // the pseudo-inverse a / 4, so its elements are 0.25.
  EXPECT_LT(std::fmin(w[0], w[1]), 1.1920929e-7f);
  kyVecX x(2);
  u.SVD_Solve(x, MakeVec({2, 2}), w, v);
  EXPECT_TRUE(NearVec(x, MakeVec({1, 1}), 1e-5f));
  kyMatX inv;
  u.SVD_Inverse(inv, w, v);
  EXPECT_TRUE(Near(inv, Make(2, 2, {0.25f, 0.25f, 0.25f, 0.25f}), 1e-5f));

  const kyMatX g = General(5, 8);
  kyMatX gu(g);
  ASSERT_TRUE(gu.SVD_Factor(w, v));
  gu.SVD_Inverse(inv, w, v);
  EXPECT_TRUE(Near(Product(inv, g), IdentityOf(5), 1e-5f));
}

// ---------------------------------------------------------------------------------------------
// Inverses

TEST(MatXInverse, InverseSelfOfEverySize) {
  // An element this close to zero is refused as a divisor although it is not exactly 0, and it
  // must stay as it was.
  kyMatX tiny = Make(1, 1, {1e-15f});
  EXPECT_FALSE(tiny.InverseSelf());
  EXPECT_EQ(tiny[0][0], 1e-15f);
  kyMatX two = Make(1, 1, {2});
  EXPECT_TRUE(two.InverseSelf());
  EXPECT_EQ(two[0][0], 0.5f);

  for (int n = 2; n <= 9; n++) {
    const kyMatX a = General(n, 40 + n);
    kyMatX inv(a);
    ASSERT_TRUE(inv.InverseSelf()) << n;
    EXPECT_TRUE(Near(Product(inv, a), IdentityOf(n), 1e-5f)) << n;
  }
  kyMatX singular = Make(7, 7, {});
  singular.Zero();
  const kyMatX zero(singular);
  EXPECT_FALSE(singular.Inverse_LU());
  EXPECT_TRUE(Near(singular, zero, 0.0f));
}

TEST(MatXInverse, GaussJordanPivotsAndRefusesAZeroRow) {
  // Elimination keeps the zero row at zero, so once the other two rows have supplied their pivots
  // there is none left to divide by.
  kyMatX m = Make(3, 3, {1, 2, 3, 0, 0, 0, 4, 5, 7});
  EXPECT_FALSE(m.Inverse_GaussJordan());
  m = IdentityOf(4);
  EXPECT_TRUE(m.Inverse_GaussJordan());
  EXPECT_TRUE(Near(m, IdentityOf(4), 0.0f));
  // The largest elements sit off the diagonal: rows are swapped and the columns put back at the end.
  const kyMatX a = Make(3, 3, {0.1f, 9, 1, 8, 0.2f, 2, 1, 3, 7});
  m = a;
  ASSERT_TRUE(m.Inverse_GaussJordan());
  EXPECT_TRUE(Near(Product(m, a), IdentityOf(3), 1e-5f));
  kyMatX empty;
  EXPECT_TRUE(empty.Inverse_GaussJordan());
}

TEST(MatXInverse, TriangularInversesStopAtAZeroDiagonal) {
  const kyMatX lower = Make(3, 3, {2, 9, 9, 1, 4, 9, 3, 5, 8});  // the 9s are never read
  kyMatX m(lower);
  ASSERT_TRUE(m.LowerTriangularInverse());
  kyMatX l(lower);
  l.ZeroAboveDiagonal();
  kyMatX li(m);
  // The inverse is made in place and leaves the 9s above the diagonal, which would spoil the
  // product. They are cleared in a copy because m is still needed to check that they survived.
  li.ZeroAboveDiagonal();
  EXPECT_TRUE(Near(Product(li, l), IdentityOf(3), 1e-6f));
  EXPECT_EQ(m[0][2], 9.0f);

  m = Make(3, 3, {2, 0, 0, 1, 4, 0, 3, 5, 0});
  // Rows are inverted from the top, giving 1 / 2 and 1 / 4 on the diagonal, and the zero in row 2
  // stops the loop before that row is written. After a refusal the matrix is thus partly inverted,
  // and a caller that needs the original must keep a copy.
  EXPECT_FALSE(m.LowerTriangularInverse());
  EXPECT_EQ(m[0][0], 0.5f);
  EXPECT_EQ(m[1][1], 0.25f);
  EXPECT_EQ(m[2][0], 3.0f);  // row 2 untouched
  EXPECT_EQ(m[2][1], 5.0f);

  const kyMatX upper = TransposeOf(l);
  m = upper;
  ASSERT_TRUE(m.UpperTriangularInverse());
  EXPECT_TRUE(Near(Product(m, upper), IdentityOf(3), 1e-6f));
}

TEST(MatXInverse, UpdatesOfAHeldInverse) {
  kyMatX b = Make(1, 1, {1});
  // The changed matrix would be 1 + 1 * (1 * -1) = 0, which has no inverse, so the held one must
  // not be touched.
  EXPECT_FALSE(b.Inverse_UpdateRankOne(MakeVec({1}), MakeVec({-1}), 1.0f));  // 1 + alpha w.y = 0
  EXPECT_EQ(b[0][0], 1.0f);

  const int n = 7;
  const kyMatX a = General(n, 50);
  kyMatX inv(a);
  ASSERT_TRUE(inv.InverseSelf());
  const kyMatX heldInverse(inv);
  kyVecX v, w;
  v.Randomize(n + 1, 1, 0.0f, 1.0f);
  w.Randomize(n + 1, 2, 0.0f, 1.0f);
  w[n] = 0.0f;
  ASSERT_TRUE(inv.Inverse_UpdateIncrement(v, w));
  kyMatX grown(a);
  grown.Update_Increment(v, w);
  EXPECT_TRUE(Near(Product(inv, grown), IdentityOf(n + 1), 1e-4f));
  kyVecX column(n + 1), row(n + 1);
  for (int i = 0; i <= n; i++) {
    column[i] = grown[i][n];
    row[i] = grown[n][i];
  }
  ASSERT_TRUE(inv.Inverse_UpdateDecrement(column, row, n));
  EXPECT_TRUE(Near(inv, heldInverse, 1e-5f));

  for (int r : {0, 3}) {
    inv = heldInverse;
    kyVecX vr, wr;
    vr.Randomize(n, 5, 0.0f, 1.0f);
    wr.Randomize(n, 6, 0.0f, 1.0f);
    // Both this call and Update_RowColumn get the same vr and wr, wr[r] included. The product is
    // only the identity if they treat the element where row and column cross alike.
    ASSERT_TRUE(inv.Inverse_UpdateRowColumn(vr, wr, r));
    kyMatX changed(a);
    changed.Update_RowColumn(vr, wr, r);
    EXPECT_TRUE(Near(Product(inv, changed), IdentityOf(n), 1e-4f)) << r;
  }
}

}  // namespace

namespace {

TEST(MatXEmpty, EveryOperationAcceptsAZeroByZeroMatrix) {
  EnsureProcessor();
  kyMatX m, other, third;
  kyVecX x, b, c, d, w;
  // The index is not null, so the pivoting form of LU_Factor is the one tried, but with no rows
  // there is nothing to store in it.
  int index[1];
  EXPECT_TRUE(m.LU_Factor(index));
  EXPECT_EQ(m.Determinant_LU(), 1.0f);  // the empty product
  m.LU_Solve(x, b, index);
  EXPECT_TRUE(m.QR_Factor(c, d));
  EXPECT_TRUE(m.SVD_Factor(w, other));
  EXPECT_TRUE(m.Cholesky_Factor());
  EXPECT_TRUE(m.LDLT_Factor());
  m.Cholesky_Inverse(other);
  // other was last passed to SVD_Factor as V, and the inverse must leave it with no rows as well.
  EXPECT_EQ(other.GetRows(), 0);
  EXPECT_TRUE(m.Inverse_GaussJordan());
  EXPECT_TRUE(m.Inverse_LU());
  EXPECT_TRUE(m.LowerTriangularInverse());
  EXPECT_TRUE(m.TriDiagonal_Solve(x, b));
  EXPECT_TRUE(m.Eigen_SolveSymmetric(w));
  EXPECT_TRUE(m.Eigen_SolveSymmetricTriDiagonal(w));
  EXPECT_FALSE(m.Eigen_Solve(d, c));  // nothing to reduce: the all-zero case
  m.Eigen_SortIncreasing(w);
  EXPECT_TRUE(m.IsPMatrix(0.0f));
}

}  // namespace
