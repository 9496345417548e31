// Tridiagonal solves and the symmetric and general eigen solvers on small known matrices.
#include <gtest/gtest.h>

#include "tests/corelib/matx/MatXTestUtil.h"

using namespace matxtest;

namespace {

// A * V == V * diag(values), and every column of V has unit length.
::testing::AssertionResult IsEigenSystem(const kyMatX& a, const kyMatX& vectors, const kyVecX& values, float epsilon) {
  const int n = a.GetRows();
  const kyMatX av = Product(a, vectors);
  for (int j = 0; j < n; j++) {
    float length = 0.0f;
    for (int i = 0; i < n; i++) {
      length += vectors[i][j] * vectors[i][j];
      // Written as a negated <= so that a NaN difference counts as a failure; a plain > would let
      // it pass.
      if (!(std::fabs(av[i][j] - vectors[i][j] * values[j]) <= epsilon)) {
        return ::testing::AssertionFailure() << "column " << j << " row " << i;
      }
    }
    // length is the sum of squares, which is 1 exactly when the length is 1, so no square root is
    // needed.
    if (!(std::fabs(length - 1.0f) <= epsilon)) return ::testing::AssertionFailure() << "column " << j << " length " << length;
  }
  return ::testing::AssertionSuccess();
}

TEST(MatXTriDiagonal, SolvesInvertsAndRefusesAZeroLeadingPivot) {
  const kyMatX a = Make(4, 4, {4, 1, 9, 9, 2, 5, 1, 9, 9, 1, 6, 2, 9, 9, 3, 7});  // the 9s are never read
  kyMatX band(a);
  band.TriDiagonal_ClearOutside();
  EXPECT_EQ(band[0][2], 0.0f);
  EXPECT_EQ(band[3][0], 0.0f);
  EXPECT_EQ(band[2][3], 2.0f);
  kyVecX x = MakeVec({1, -2, 3, 0.5f});
  kyVecX b(4);
  for (int i = 0; i < 4; i++) {
    float s = 0.0f;
    for (int j = 0; j < 4; j++) s += band[i][j] * x[j];
    // The right side comes from the cleared band, while the solve below runs on a with its 9s
    // still in place. Reading any of them would move the answer away from x.
    b[i] = s;
  }
  kyVecX got(4);
  ASSERT_TRUE(a.TriDiagonal_Solve(got, b));
  EXPECT_TRUE(NearVec(got, x, 1e-5f));
  kyMatX inv;
  a.TriDiagonal_Inverse(inv);
  // The inverse is also taken from a and multiplied by the cleared band, which gives the identity
  // only if the outside elements play no part.
  EXPECT_TRUE(Near(Product(inv, band), IdentityOf(4), 1e-5f));

  // Invertible, but without pivoting the first pivot is 0.
  kyMatX swap = Make(2, 2, {0, 1, 1, 0});
  kyVecX x2(2);
  // The system has the solution (1, 1), but reaching it needs a row exchange, so the solver has to
  // refuse.
  EXPECT_FALSE(swap.TriDiagonal_Solve(x2, MakeVec({1, 1})));

  // A 2 x 2 matrix has no element outside the three diagonals, so nothing may change.
  kyMatX small = Make(2, 2, {1, 2, 3, 4});
  small.TriDiagonal_ClearOutside();
  EXPECT_TRUE(Near(small, Make(2, 2, {1, 2, 3, 4}), 0.0f));
}

TEST(MatXEigenSymmetric, DiagonalMatrixNeedsNoSweep) {
  kyMatX m = Make(3, 3, {3, 0, 0, 0, -1, 0, 0, 0, 2});
  kyVecX values;
  ASSERT_TRUE(m.Eigen_SolveSymmetric(values));
  // Without a sort the values keep the order of the diagonal, and the vectors must be the exact
  // identity.
  EXPECT_TRUE(NearVec(values, MakeVec({3, -1, 2}), 0.0f));
  EXPECT_TRUE(Near(m, IdentityOf(3), 0.0f));
}

TEST(MatXEigenSymmetric, TwoByTwoSortsWithItsVectors) {
  const kyMatX a = Make(2, 2, {2, 1, 1, 2});
  // The solver replaces the matrix by its eigenvectors, one per column, so a keeps the original
  // for the check at the end.
  kyMatX m(a);
  kyVecX values;
  ASSERT_TRUE(m.Eigen_SolveSymmetric(values));
  // The values are the roots of x^2 - 4x + 3, which are 1 and 3. Sorting first makes the indices
  // below meaningful.
  m.Eigen_SortIncreasing(values);
  EXPECT_NEAR(values[0], 1.0f, 1e-6f);
  EXPECT_NEAR(values[1], 3.0f, 1e-6f);
  EXPECT_NEAR(std::fabs(m[0][0]), kyMath::SQRT_HALF, 1e-6f);
  EXPECT_NEAR(m[0][0], -m[1][0], 1e-6f);  // (1, -1) / sqrt 2 up to sign
  EXPECT_NEAR(m[0][1], m[1][1], 1e-6f);
  m.Eigen_SortDecreasing(values);
  EXPECT_NEAR(values[0], 3.0f, 1e-6f);
  // The second sort must move the columns together with the values, otherwise the pairs no longer
  // fit a.
  EXPECT_TRUE(IsEigenSystem(a, m, values, 1e-5f));
}

TEST(MatXEigenSymmetric, SortIsASelectionSortWithSwaps) {
  // Values 2, 2, 1: the swap of the first and the last puts the equal values in reversed order.
  kyMatX m = Make(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  kyVecX values = MakeVec({2, 2, 1});
  m.Eigen_SortIncreasing(values);
  EXPECT_TRUE(NearVec(values, MakeVec({1, 2, 2}), 0.0f));
  // The columns come out as 3, 2, 1. A stable sort would give 3, 1, 2, so this pins the treatment
  // of equal values.
  EXPECT_TRUE(Near(m, Make(3, 3, {3, 2, 1, 6, 5, 4, 9, 8, 7}), 0.0f));
}

TEST(MatXEigenSymmetric, SolversGiveTheEigenSystem) {
  for (int n : {1, 3, 6, 10}) {
    const kyMatX a = SymmetricPositiveDefinite(n, 60 + n);
    kyMatX m(a);
    kyVecX values;
    ASSERT_TRUE(m.Eigen_SolveSymmetric(values)) << n;
    // The tolerance grows with n, as rounding errors add up over longer sums.
    EXPECT_TRUE(IsEigenSystem(a, m, values, 1e-4f * n)) << n;

    kyMatX band(a);
    band.TriDiagonal_ClearOutside();
    // m holds eigenvectors from the first solve and has to be refilled with the band. Clearing a
    // symmetric matrix outside the band keeps it symmetric, as this solver needs.
    m = band;
    ASSERT_TRUE(m.Eigen_SolveSymmetricTriDiagonal(values)) << n;
    EXPECT_TRUE(IsEigenSystem(band, m, values, 1e-4f * n)) << n;
  }
}

TEST(MatXEigenSymmetric, NaNInputFailsInsteadOfLooping) {
  kyMatX m = Make(3, 3, {1, std::nanf(""), 0, std::nanf(""), 2, 1, 0, 1, 3});
  kyVecX values;
  // Comparisons with NaN are false, so a convergence test may never succeed; the solver has to
  // give up and report failure.
  EXPECT_FALSE(m.Eigen_SolveSymmetric(values));
}

TEST(MatXEigenGeneral, KnownMatrices) {
  kyVecX d, e;
  kyMatX zero = Make(3, 3, {0, 0, 0, 0, 0, 0, 0, 0, 0});
  // The zero matrix is reported as a failure, yet both vectors are still sized and filled with
  // zeros.
  EXPECT_FALSE(zero.Eigen_Solve(d, e));
  EXPECT_TRUE(NearVec(d, MakeVec({0, 0, 0}), 0.0f));
  EXPECT_TRUE(NearVec(e, MakeVec({0, 0, 0}), 0.0f));

  kyMatX zero1 = Make(1, 1, {0});
  EXPECT_FALSE(zero1.Eigen_Solve(d, e));
  kyMatX one = Make(1, 1, {-4});
  ASSERT_TRUE(one.Eigen_Solve(d, e));
  EXPECT_EQ(d[0], -4.0f);
  EXPECT_EQ(e[0], 0.0f);
  EXPECT_EQ(one[0][0], 1.0f);

  kyMatX rotation = Make(2, 2, {0, -1, 1, 0});
  ASSERT_TRUE(rotation.Eigen_Solve(d, e));
  EXPECT_TRUE(NearVec(d, MakeVec({0, 0}), 0.0f));
  // The eigenvalues are i and -i: d holds the real parts and e the imaginary parts, with the
  // positive one of a pair first.
  EXPECT_TRUE(NearVec(e, MakeVec({1, -1}), 0.0f));

  const kyMatX upper = Make(3, 3, {1, 2, 3, 0, 4, 5, 0, 0, 6});
  kyMatX u(upper);
  ASSERT_TRUE(u.Eigen_Solve(d, e));
  // The eigenvalues of a triangular matrix are its diagonal elements, expected here in diagonal
  // order.
  EXPECT_TRUE(NearVec(d, MakeVec({1, 4, 6}), 1e-6f));
  EXPECT_TRUE(NearVec(e, MakeVec({0, 0, 0}), 0.0f));
  kyMatX av = Product(upper, u);
  for (int j = 0; j < 3; j++) {
    float length = 0.0f;
    for (int i = 0; i < 3; i++) {
      EXPECT_NEAR(av[i][j], u[i][j] * d[j], 1e-5f);
      length += u[i][j] * u[i][j];
    }
    // The vectors are not required to have unit length, but a column of zeros would satisfy A v =
    // d v for any d, so it has to be ruled out.
    EXPECT_GT(length, 0.1f);  // a real vector, not zeros
  }
}

TEST(MatXEigenGeneral, SymmetricAndComplexPairsSatisfyAVEqualsVD) {
  const kyMatX sym = SymmetricPositiveDefinite(6, 70);
  kyMatX v(sym);
  kyVecX d, e;
  ASSERT_TRUE(v.Eigen_Solve(d, e));
  for (int j = 0; j < 6; j++) EXPECT_EQ(e[j], 0.0f);
  kyMatX av = Product(sym, v);
  for (int i = 0; i < 6; i++) {
    for (int j = 0; j < 6; j++) EXPECT_NEAR(av[i][j], v[i][j] * d[j], 1e-4f);
  }

  // A general matrix with complex pairs: A V = V D with 2 x 2 blocks for each pair.
  kyMatX a;
  a.Randomize(5, 5, 12, -1.0f, 1.0f);
  kyMatX g(a);
  ASSERT_TRUE(g.Eigen_Solve(d, e));
  kyMatX dm(5, 5);
  // The loop writes the diagonal and the pair elements, so the rest must be 0 beforehand.
  dm.Zero();
  int pairs = 0;
  for (int j = 0; j < 5; j++) {
    dm[j][j] = d[j];
    // Handles a pair once, at its positive half. Column j + 1 holds the conjugate, so the block
    // becomes d, e over -e, d.
    if (e[j] > 0.0f) {
      dm[j][j + 1] = e[j];
      dm[j + 1][j] = e[j + 1];
      pairs++;
    }
  }
  // Without a complex pair in this random matrix the block form would go untested.
  EXPECT_GE(pairs, 1);
  EXPECT_TRUE(Near(Product(a, g), Product(g, dm), 1e-4f));
}

TEST(MatXEigenGeneral, NaNInputStopsAfterBoundedIterations) {
  kyMatX m = Make(3, 3, {1, 2, 3, 4, std::nanf(""), 6, 7, 8, 9});
  kyVecX d, e;
  // The failure must be reported instead of iterating on, since a NaN element keeps the matrix
  // from converging.
  EXPECT_FALSE(m.Eigen_Solve(d, e));
}

}  // namespace
