// Complex arithmetic and the polynomial root finders.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "corelib/math/Polynomial.h"

namespace {

// Checks complex division, magnitude and square root, mostly by multiplying results back, and then
// the root finders on polynomials whose roots are known. Coefficients are given lowest power
// first, by index or by constructor; roots land in an array supplied by the caller, with their
// number as the return value. The order in which roots are written is mostly part of the
// expectation, so a finder that returns the right roots in another order fails here.
TEST(Complex, DivisionAbsAndSqrtAgreeWithDefinitions) {
  const kyComplex a(3.0f, -4.0f);
  EXPECT_FLOAT_EQ(a.Abs(), 5.0f);
  EXPECT_FLOAT_EQ(kyComplex(0.0f, -2.0f).Abs(), 2.0f);
  EXPECT_FLOAT_EQ(kyComplex(-7.0f, 0.0f).Abs(), 7.0f);
  // Large parts whose squares would overflow.
  EXPECT_FLOAT_EQ(kyComplex(3e30f, 4e30f).Abs(), 5e30f);

  // The larger part is real in the first divisor and imaginary in the second. In the third,
  // squaring 1e20 gives 1e40, which is beyond float, so a quotient formed over r * r + i * i would
  // not multiply back to a.
  const kyComplex divisors[] = {{2.0f, 1.0f}, {0.5f, -3.0f}, {-1e20f, 1e19f}};
  for (const kyComplex& d : divisors) {
    const kyComplex q = a / d;
    const kyComplex back = q * d;
    EXPECT_NEAR(back.r, a.r, 1e-5f);
    EXPECT_NEAR(back.i, a.i, 1e-5f);
  }

  const kyComplex values[] = {{-4.0f, 0.0f}, {0.0f, 2.0f}, {3.0f, -4.0f}, {-3.0f, -4.0f}, {1e-3f, 5.0f}};
  for (const kyComplex& v : values) {
    const kyComplex s = v.Sqrt();
    // Of the two square roots the one with a non-negative real part is expected: -3 - 4i gives 1 -
    // 2i, not -1 + 2i.
    EXPECT_GE(s.r, 0.0f);
    const kyComplex sq = s * s;
    EXPECT_NEAR(sq.r, v.r, 1e-4f);
    EXPECT_NEAR(sq.i, v.i, 1e-4f);
  }
  EXPECT_EQ(kyComplex(0.0f, 0.0f).Sqrt(), kyComplex(0.0f, 0.0f));
  EXPECT_EQ(kyComplex(-4.0f, 0.0f).Sqrt(), kyComplex(0.0f, 2.0f));
}

TEST(Polynomial, RealRootsClosedFormsByDegree) {
  struct Case {
    std::vector<float> coefficients;  // lowest power first
    std::vector<float> roots;         // in the order written
  };
  // A repeated real root is listed once and complex roots are left out. For the second case,
  // dividing 3 + 4x - 5x^2 by -5 gives x^2 - 0.8x - 0.6, with discriminant 0.64 + 2.4 = 3.04.
  const Case cases[] = {
      {{4.0f, -5.0f}, {0.8f}},
      {{3.0f, 4.0f, -5.0f}, {(0.8f - std::sqrt(3.04f)) / 2.0f, (0.8f + std::sqrt(3.04f)) / 2.0f}},  // smaller first
      {{1.0f, -2.0f, 1.0f}, {1.0f}},                                                    // double root
      {{1.0f, 0.0f, 1.0f}, {}},                                                         // x^2 + 1
      {{-6.0f, 11.0f, -6.0f, 1.0f}, {3.0f, 1.0f, 2.0f}},                                // (x-1)(x-2)(x-3)
      {{-2.0f, 0.0f, 0.0f, 1.0f}, {std::cbrt(2.0f)}},                                   // one real root
      {{-1.0f, 0.0f, 0.0f, 0.0f, 1.0f}, {1.0f, -1.0f}},                                 // x^4 - 1
      {{9.0f, 0.0f, -10.0f, 0.0f, 1.0f}, {3.0f, 1.0f, -1.0f, -3.0f}},                   // (x^2-1)(x^2-9)
      {{1.0f, 0.0f, 2.0f, 0.0f, 1.0f}, {}},                                             // (x^2+1)^2
  };
  for (const Case& c : cases) {
    kyPolynomial p(static_cast<int>(c.coefficients.size()) - 1);
    for (size_t k = 0; k < c.coefficients.size(); k++) p[static_cast<int>(k)] = c.coefficients[k];
    float roots[8];
    const int n = p.RealRoots(roots);
    SCOPED_TRACE(p.ToString(2));
    // This has to stop the test on a mismatch, because the loop below indexes c.roots up to n.
    ASSERT_EQ(n, static_cast<int>(c.roots.size()));
    for (int k = 0; k < n; k++) EXPECT_NEAR(roots[k], c.roots[k], 1e-4f) << "root " << k;
  }
}

TEST(Polynomial, QuinticRealRootsAreTheComplexRootsWithZeroImaginaryPart) {
  // (x-1)(x-2)(x-3)(x-4)(x-5)
  kyPolynomial p(5);
  const float c[] = {-120.0f, 274.0f, -225.0f, 85.0f, -15.0f, 1.0f};
  for (int k = 0; k <= 5; k++) p[k] = c[k];
  kyComplex complexRoots[5];
  ASSERT_EQ(p.ComplexRoots(complexRoots), 5);
  for (int k = 0; k < 5; k++) {
    // The exact zero matters, since the real roots are the complex ones whose imaginary part is
    // zero.
    EXPECT_EQ(complexRoots[k].i, 0.0f);
    EXPECT_NEAR(complexRoots[k].r, static_cast<float>(k + 1), 1e-3f);
  }
  float roots[5];
  ASSERT_EQ(p.RealRoots(roots), 5);
  for (int k = 0; k < 5; k++) EXPECT_NEAR(roots[k], static_cast<float>(k + 1), 1e-3f);

  // x^5 - x: real roots -1, 0, 1 and the pair +-i, which is dropped.
  kyPolynomial q(5);
  // Two of the six coefficients are set, so the test needs the degree constructor to leave the
  // others at 0.
  q[1] = -1.0f;
  q[5] = 1.0f;
  ASSERT_EQ(q.RealRoots(roots), 3);
  EXPECT_NEAR(roots[0], -1.0f, 1e-5f);
  EXPECT_NEAR(roots[1], 0.0f, 1e-5f);
  EXPECT_NEAR(roots[2], 1.0f, 1e-5f);
}

TEST(Polynomial, ComplexRootsOfUnitCircleQuadraticAreConjugates) {
  kyPolynomial p(1.0f, 0.0f, 1.0f);
  kyComplex roots[2];
  ASSERT_EQ(p.ComplexRoots(roots), 2);
  EXPECT_EQ(roots[0].r, 0.0f);
  EXPECT_EQ(roots[1].r, 0.0f);
  // Either conjugate may come first, so the magnitude and the opposite signs are checked instead
  // of fixed values.
  EXPECT_FLOAT_EQ(std::fabs(roots[0].i), 1.0f);
  EXPECT_FLOAT_EQ(roots[0].i, -roots[1].i);
}

TEST(Polynomial, RootAtZeroIsFoundWithoutDividingByTheZeroValue) {
  // x^2 + x: the search starts at x = 0, where the value and its error bound are both zero.
  kyPolynomial p(0.0f, 1.0f, 1.0f);
  kyComplex roots[2];
  ASSERT_EQ(p.ComplexRoots(roots), 2);
  EXPECT_EQ(roots[0], kyComplex(-1.0f, 0.0f));
  EXPECT_EQ(roots[1], kyComplex(0.0f, 0.0f));
}

TEST(Polynomial, LaguerreRefineStopsAtARootAndIsBoundedOnNaN) {
  const kyComplex coef[] = {{-1.0f, 0.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}};  // x^2 - 1
  kyComplex x(1.0f, 0.0f);
  // The value at x = 1 is already 0, so the first iteration ends the search and x stays as it was.
  EXPECT_EQ(kyPolynomial::LaguerreRefine(coef, 2, x), 1);
  EXPECT_EQ(x, kyComplex(1.0f, 0.0f));

  const kyComplex bad[] = {{NAN, 0.0f}, {1.0f, 0.0f}, {1.0f, 0.0f}};
  kyComplex y(0.5f, 0.0f);
  // With a NaN value no convergence comparison can hold, so the search has to end by its iteration
  // limit, seen here as 81.
  EXPECT_EQ(kyPolynomial::LaguerreRefine(bad, 2, y), 81);
}

TEST(Polynomial, AssignmentGrowsTheArrayAndCopiesEveryCoefficient) {
  kyPolynomial p(4.0f, -5.0f);
  // Two coefficients occupy four slots, and the seven of degree 6 occupy eight. Assigning a
  // shorter polynomial later keeps the eight.
  EXPECT_EQ(p.GetAllocated(), 4);
  kyPolynomial big(6);
  for (int k = 0; k <= 6; k++) big[k] = static_cast<float>(k);
  p = big;
  EXPECT_EQ(p.GetDegree(), 6);
  EXPECT_EQ(p.GetAllocated(), 8);
  EXPECT_STREQ(p.ToString(1), "0 1 2 3 4 5 6");
  p = kyPolynomial(1.5f, -2.0f);
  EXPECT_EQ(p.GetAllocated(), 8);
  EXPECT_STREQ(p.ToString(2), "1.5 -2");
}

}  // namespace
