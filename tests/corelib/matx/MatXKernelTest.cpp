// The generic matrix kernels: products touch exactly the elements they should, the triangular solves
// and the unpivoted factorisations give the formulas' results on every size path.
#include <gtest/gtest.h>

#include "tests/corelib/matx/MatXTestUtil.h"

using namespace matxtest;

namespace {

kySIMD_Generic generic;
kySIMDProcessor& simd = generic;  // the interface carries the default solvedRows
// -777 lies far outside the results of the products below and is exact in float, so a stray write
// shows up under plain equality.
constexpr float SENTINEL = -777.0f;

// A vector of n values whose storage holds `extra` sentinels after them.
kyVecX Sentinels(int n, int extra) {
  // The vector reports n + extra as its own size. A kernel that took its count from the
  // destination instead of the matrix would run into the sentinels.
  kyVecX v(n + extra);
  for (int i = 0; i < n + extra; i++) v[i] = SENTINEL;
  return v;
}

TEST(MatXKernels, MatrixVectorProductsOnEverySizePath) {
  for (int nc = 1; nc <= 9; nc++) {
    // The row counts are 1, 4 and 7, each paired with 1 to 9 columns. The transposed products swap
    // the roles: they read nr values and write nc.
    for (int nr = 1; nr <= 8; nr += 3) {
      kyMatX m;
      m.Randomize(nr, nc, nr * 10 + nc, -1.0f, 1.0f);
      kyVecX x;
      x.Randomize(nc, 3, -1.0f, 1.0f);
      kyVecX xt;
      xt.Randomize(nr, 4, -1.0f, 1.0f);

      kyVecX y = Sentinels(nr, 2);
      simd.MatX_MultiplyVecX(y, m, x);
      kyVecX yt = Sentinels(nc, 2);
      simd.MatX_TransposeMulVecX(yt, m, xt);
      for (int i = 0; i < nr; i++) {
        float s = 0.0f;
        for (int j = 0; j < nc; j++) s += m[i][j] * x[j];
        EXPECT_NEAR(y[i], s, 1e-5f) << nr << "x" << nc;
      }
      for (int i = 0; i < nc; i++) {
        float s = 0.0f;
        for (int j = 0; j < nr; j++) s += m[j][i] * xt[j];
        EXPECT_NEAR(yt[i], s, 1e-5f) << nr << "x" << nc;
      }
      EXPECT_EQ(y[nr], SENTINEL);
      EXPECT_EQ(y[nr + 1], SENTINEL);
      EXPECT_EQ(yt[nc], SENTINEL);

      // The copies start with the product already in them, sentinels included. Adding the product
      // again must double each value and subtracting it must bring it to about 0, so no separate
      // reference is needed.
      kyVecX add(y), sub(y);
      simd.MatX_MultiplyAddVecX(add, m, x);
      simd.MatX_MultiplySubVecX(sub, m, x);
      kyVecX tadd(yt), tsub(yt);
      simd.MatX_TransposeMulAddVecX(tadd, m, xt);
      simd.MatX_TransposeMulSubVecX(tsub, m, xt);
      for (int i = 0; i < nr; i++) {
        EXPECT_NEAR(add[i], 2.0f * y[i], 1e-5f);
        EXPECT_NEAR(sub[i], 0.0f, 1e-5f);
      }
      for (int i = 0; i < nc; i++) {
        EXPECT_NEAR(tadd[i], 2.0f * yt[i], 1e-5f);
        EXPECT_NEAR(tsub[i], 0.0f, 1e-5f);
      }
      EXPECT_EQ(add[nr], SENTINEL);
      EXPECT_EQ(tsub[nc], SENTINEL);
    }
  }
}

TEST(MatXKernels, AccumulatingProductsAddTheWholeRowSumAtOnce) {
  // 2^24 + 1 + 1 term by term rounds back to 2^24; adding the sum 2 gives 2^24 + 2.
  kyMatX m = Make(1, 2, {1, 1});
  kyVecX x = MakeVec({1, 1});
  kyVecX y = MakeVec({16777216.0f});
  // Floats at 2^24 are 2 apart, so a single 1 is lost to rounding while a 2 is kept. The
  // transposed case below subtracts a sum of -2 and must end at the same value.
  simd.MatX_MultiplyAddVecX(y, m, x);
  EXPECT_EQ(y[0], 16777218.0f);
  kyVecX t = MakeVec({16777216.0f, 0});
  simd.MatX_TransposeMulSubVecX(t, Make(2, 1, {-1, -1}), x);
  EXPECT_EQ(t[0], 16777218.0f);
}

TEST(MatXKernels, TransposedProductOfAThreeByTwoWritesTwoElements) {
  kyMatX m = Make(3, 2, {1, 2, 3, 4, 5, 6});
  kyVecX x = MakeVec({1, 1, 1});
  kyVecX y = Sentinels(2, 2);
  simd.MatX_TransposeMulVecX(y, m, x);
  // Each column is summed over three rows: 1 + 3 + 5 = 9 and 2 + 4 + 6 = 12. The result has as
  // many elements as the matrix has columns, so y[2] lies outside it even though x has three.
  EXPECT_EQ(y[0], 9.0f);
  EXPECT_EQ(y[1], 12.0f);
  EXPECT_EQ(y[2], SENTINEL);
}

TEST(MatXKernels, MatrixProductsWriteExactlyTheirElements) {
  struct Shape {
    int r, k, c;
  };
  const Shape shapes[] = {{1, 6, 1}, {4, 6, 6}, {6, 6, 3}, {6, 6, 6}, {3, 5, 6}, {5, 6, 5}, {2, 1, 6}, {7, 8, 5}, {1, 9, 1}};
  for (const Shape& s : shapes) {
    kyMatX a, b, at;
    a.Randomize(s.r, s.k, 1, -1.0f, 1.0f);
    b.Randomize(s.k, s.c, 2, -1.0f, 1.0f);
    at = TransposeOf(a);
    const kyMatX expect = Product(a, b);

    // dst is a single column used as flat storage, so its own shape says nothing about the
    // product. The kernel has to take r and c from a and b and write r * c values row after row
    // without gaps; the four after them must survive.
    kyMatX dst(s.r * s.c + 4, 1);
    for (int i = 0; i < s.r * s.c + 4; i++) dst[i][0] = SENTINEL;
    simd.MatX_MultiplyMatX(dst, a, b);
    kyMatX dstT(dst);
    for (int i = 0; i < s.r * s.c + 4; i++) dstT[i][0] = SENTINEL;
    // at is a transposed, so at^T * b is a * b and both kernels share one expected result.
    simd.MatX_TransMultiplyMatX(dstT, at, b);
    for (int i = 0; i < s.r * s.c; i++) {
      EXPECT_NEAR(dst.ToFloatPtr()[i], expect.ToFloatPtr()[i], 1e-5f) << s.r << "x" << s.k << "x" << s.c;
      EXPECT_NEAR(dstT.ToFloatPtr()[i], expect.ToFloatPtr()[i], 1e-5f) << s.r << "x" << s.k << "x" << s.c;
    }
    for (int i = s.r * s.c; i < s.r * s.c + 4; i++) {
      EXPECT_EQ(dst.ToFloatPtr()[i], SENTINEL);
      EXPECT_EQ(dstT.ToFloatPtr()[i], SENTINEL);
    }
  }
}

TEST(MatXKernels, TriangularSolvesWithImpliedUnitDiagonal) {
  for (int n = 1; n <= 12; n++) {
    kyMatX m;
    m.Randomize(n, n + 1, n, -0.5f, 0.5f);  // a wider matrix: the row stride is the column count
    for (int i = 0; i < n; i++) m[i][i] = 1000.0f;  // never read
    kyVecX x;
    x.Randomize(n, 7, -1.0f, 1.0f);

    kyMatX lower(n, n), upper(n, n);
    lower.Zero();
    upper.Zero();
    for (int i = 0; i < n; i++) {
      for (int j = 0; j < n; j++) {
        if (j < i) lower[i][j] = m[i][j];
        if (j > i) upper[i][j] = m[i][j];
      }
      lower[i][i] = upper[i][i] = 1.0f;
    }
    // The order must match the values of s tested below: lower, lower transposed, upper, upper
    // transposed. The kernels all get m itself, and the T forms read the same stored triangle as
    // if it were transposed.
    const kyMatX systems[4] = {lower, TransposeOf(lower), upper, TransposeOf(upper)};
    for (int s = 0; s < 4; s++) {
      kyVecX b(n);
      for (int i = 0; i < n; i++) {
        float sum = 0.0f;
        for (int j = 0; j < n; j++) sum += systems[s][i][j] * x[j];
        b[i] = sum;
      }
      kyVecX got(n);
      got.Zero();
      if (s == 0) simd.MatX_LowerTriangularSolve(m, got.ToFloatPtr(), b.ToFloatPtr(), n);
      if (s == 1) simd.MatX_LowerTriangularSolveT(m, got.ToFloatPtr(), b.ToFloatPtr(), n);
      if (s == 2) simd.MatX_UpperTriangularSolve(m, got.ToFloatPtr(), b.ToFloatPtr(), n);
      if (s == 3) simd.MatX_UpperTriangularSolveT(m, got.ToFloatPtr(), b.ToFloatPtr(), n);
      EXPECT_TRUE(NearVec(got, x, 1e-4f)) << "n " << n << " solve " << s;
    }
  }
}

TEST(MatXKernels, LowerSolveContinuesFromSolvedRowsAndEmptySolvesDoNothing) {
  kyMatX l;
  l.Randomize(5, 5, 9, -1.0f, 1.0f);
  kyVecX b = MakeVec({1, 2, 3, 4, 5});
  kyVecX full(5);
  simd.MatX_LowerTriangularSolve(l, full.ToFloatPtr(), b.ToFloatPtr(), 5);

  kyVecX part = MakeVec({full[0], full[1], full[2], SENTINEL, SENTINEL});
  // The last argument says how many leading entries of x are already solved. Only rows 3 and 4 are
  // computed, and they must equal the full solve exactly.
  simd.MatX_LowerTriangularSolve(l, part.ToFloatPtr(), b.ToFloatPtr(), 5, 3);
  EXPECT_TRUE(NearVec(part, full, 0.0f));

  // Rows before solvedRows are read, not written: a wrong prefix changes only the rows after it.
  kyVecX wrong = MakeVec({0, 0, 0, SENTINEL, SENTINEL});
  simd.MatX_LowerTriangularSolve(l, wrong.ToFloatPtr(), b.ToFloatPtr(), 5, 3);
  EXPECT_EQ(wrong[0], 0.0f);
  // With the first three entries at 0 nothing is subtracted in row 3, so the result is b[3]
  // itself.
  EXPECT_EQ(wrong[3], b[3]);

  kyVecX untouched = MakeVec({SENTINEL, SENTINEL, SENTINEL, SENTINEL, SENTINEL});
  simd.MatX_LowerTriangularSolve(l, untouched.ToFloatPtr(), b.ToFloatPtr(), 5, 5);
  simd.MatX_LowerTriangularSolveT(l, untouched.ToFloatPtr(), b.ToFloatPtr(), 0);
  simd.MatX_UpperTriangularSolve(l, untouched.ToFloatPtr(), b.ToFloatPtr(), -1);
  simd.MatX_UpperTriangularSolveT(l, untouched.ToFloatPtr(), b.ToFloatPtr(), 0);
  for (int i = 0; i < 5; i++) EXPECT_EQ(untouched[i], SENTINEL);

  kyMatX m = Make(1, 1, {5});
  kyVecX r = MakeVec({SENTINEL});
  // A size of 0 or less counts as success and leaves both the matrix and the reciprocals as they
  // were.
  EXPECT_TRUE(simd.MatX_LU_Factor(m, r, 0));
  EXPECT_TRUE(simd.MatX_LDLT_Factor(m, r, -2));
  EXPECT_EQ(m[0][0], 5.0f);
  EXPECT_EQ(r[0], SENTINEL);
}

TEST(MatXKernels, UnpivotedLUStopsAtAZeroPivot) {
  // After two elimination steps the third pivot is exactly 0.
  kyMatX m = Make(3, 3, {2, 1, 1, 4, 3, 3, 2, 2, 2});
  kyVecX r = MakeVec({SENTINEL, SENTINEL, SENTINEL});
  // The first pivot 2 gives the reciprocal 0.5 and reduces rows 1 and 2 to 1, 1 each. The second
  // pivot 1 gives 1 and reduces the last element to 1 - 1 = 0. The kernel stops there, before it
  // writes r[2].
  EXPECT_FALSE(simd.MatX_LU_Factor(m, r, 3));
  EXPECT_EQ(r[0], 0.5f);
  EXPECT_EQ(r[1], 1.0f);
  EXPECT_EQ(r[2], SENTINEL);

  kyMatX a = General(7, 3);
  kyMatX f(a);
  kyVecX rp(7);
  ASSERT_TRUE(simd.MatX_LU_Factor(f, rp, 7));
  kyMatX lo, up;
  f.LU_ExtractFactors(lo, up);
  // No rows were exchanged, so lo * up is a directly, without an index. The kernel also hands back
  // the reciprocals of U's diagonal, which spares later solves the divisions.
  EXPECT_TRUE(Near(Product(lo, up), a, 1e-4f));
  for (int i = 0; i < 7; i++) EXPECT_FLOAT_EQ(rp[i], 1.0f / f[i][i]);
}

TEST(MatXKernels, LDLTRebuildsASymmetricMatrixFromItsLowerTriangle) {
  for (int n : {1, 3, 6, 9}) {
    kyMatX a = SymmetricPositiveDefinite(n, n);
    kyMatX f(a);
    for (int i = 0; i < n; i++) {
      for (int j = i + 1; j < n; j++) f[i][j] = SENTINEL;  // never read, never written
    }
    kyVecX r(n);
    ASSERT_TRUE(simd.MatX_LDLT_Factor(f, r, n));
    for (int i = 0; i < n; i++) {
      for (int j = i + 1; j < n; j++) EXPECT_EQ(f[i][j], SENTINEL);
      // The diagonal of f holds D, and r gets its reciprocals, as with the LU kernel.
      EXPECT_FLOAT_EQ(r[i], 1.0f / f[i][i]);
    }
    kyMatX rebuilt;
    f.LDLT_Reconstruct(rebuilt);
    EXPECT_TRUE(Near(rebuilt, a, 1e-4f * n)) << n;
  }
}

}  // namespace
