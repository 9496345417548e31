// Both LCP solvers: complementarity of their results, the unbounded and bounded paths, box coupling,
// the restored matrix and the failure results.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "corelib/math/Lcp.h"
#include "tests/support/TestDoubles.h"

namespace {

// Runs the square and the symmetric solver through the same problems and checks x, the return
// value, the printed text and the caller's matrix. A solution makes w = M x - b zero for variables
// inside their bounds, non-negative at a lower bound and non-positive at an upper one. Random and
// large problems are judged by that rule, small ones by values worked out by hand. Solving
// reorders the matrix in place, so several tests compare it with its state before the call.
// Printed text goes to a shared capture that must be cleared before it is compared.
constexpr float INF = 1e30f;

struct Problem {
  kyMatX m;
  kyVecX b, lo, hi;
};

// Takes the matrix row by row, so with n = 2 the list {4, 1, 1, 3} puts its third value in
// m[1][0]. The lists are indexed without a check: m needs n * n values and the others n each.
Problem MakeProblem(int n, const std::vector<float>& m, const std::vector<float>& b, const std::vector<float>& lo,
                    const std::vector<float>& hi) {
  Problem p;
  p.m.SetDimensions(n, n);
  p.b.SetLength(n);
  p.lo.SetLength(n);
  p.hi.SetLength(n);
  for (int i = 0; i < n; i++) {
    for (int j = 0; j < n; j++) p.m[i][j] = m[i * n + j];
    p.b[i] = b[i];
    p.lo[i] = lo[i];
    p.hi[i] = hi[i];
  }
  return p;
}

// Symmetric positive definite A'A + I with random b and a mix of one-sided and boxed variables, and
// unbounded ones when asked (those stay in front of the clamped block, so without them removals reach
// its first rows).
Problem RandomProblem(int n, int seed, bool withUnbounded) {
  kyMatX a;
  a.Randomize(n, n, seed, -1.0f, 1.0f);
  Problem p;
  p.m.SetDimensions(n, n);
  for (int i = 0; i < n; i++) {
    for (int j = 0; j < n; j++) {
      float s = i == j ? 1.0f : 0.0f;
      // Entry (i, j) of A'A is column i of a times column j. Starting from the identity keeps
      // every eigenvalue at 1 or more, so the problem has exactly one solution however a is drawn.
      for (int k = 0; k < n; k++) s += a[k][i] * a[k][j];
      p.m[i][j] = s;
    }
  }
  p.b.Randomize(n, seed + 1, -2.0f, 2.0f);
  p.lo.SetLength(n);
  p.hi.SetLength(n);
  for (int i = 0; i < n; i++) {
    // Adding the seed shifts the pattern, so the kinds of bounds fall on different variables from
    // one seed to the next: seed 1 makes variable 0 one-sided, seed 2 makes it boxed.
    switch ((i + seed) % 4) {
      case 0: p.lo[i] = withUnbounded ? -INF : -0.1f; p.hi[i] = withUnbounded ? INF : 0.2f; break;
      case 1: p.lo[i] = 0.0f; p.hi[i] = INF; break;
      case 2: p.lo[i] = -0.3f; p.hi[i] = 0.3f; break;
      default: p.lo[i] = -INF; p.hi[i] = 0.5f; break;
    }
  }
  return p;
}

// Empty text when x solves the problem within tol, else what is wrong.
std::string Violation(const Problem& p, const kyVecX& x, float tol) {
  const int n = p.m.GetRows();
  for (int i = 0; i < n; i++) {
    // w is the residual M x - b, accumulated from -b.
    float w = -p.b[i];
    for (int j = 0; j < n; j++) w += p.m[i][j] * x[j];
    const bool atLo = std::fabs(x[i] - p.lo[i]) <= tol;
    const bool atHi = std::fabs(x[i] - p.hi[i]) <= tol;
    // At a bound, w may only push further outwards; between the bounds it must vanish. If lo
    // equals hi, either sign passes. A NaN in x makes all these comparisons false and is therefore
    // reported.
    const bool ok = (atLo && w >= -tol) || (atHi && w <= tol) ||
                    (x[i] >= p.lo[i] - tol && x[i] <= p.hi[i] + tol && std::fabs(w) <= tol);
    if (!ok) return "variable " + std::to_string(i) + ": x " + std::to_string(x[i]) + " w " + std::to_string(w);
  }
  return "";
}

struct SolverKind {
  const char* name;
  kyLCP* (*alloc)();
};
// The order matters: tests that loop over k pair entry 0 with the square solver's message and
// entry 1 with the symmetric one's.
const SolverKind solvers[] = {{"square", &kyLCP::AllocSquare}, {"symmetric", &kyLCP::AllocSymmetric}};

class LCP : public ::testing::Test {
protected:
  void SetUp() override { kyTestEnv::common.Clear(); }
};

TEST_F(LCP, RandomMixedProblemsAreSolvedAndTheMatrixIsRestored) {
  for (const SolverKind& s : solvers) {
    std::unique_ptr<kyLCP> lcp(s.alloc());
    EXPECT_EQ(lcp->GetMaxIterations(), 32);
    for (int seed = 1; seed <= 40; seed++) {
      // Sizes run from 3 to 9. Seeds up to 12 ask for unbounded variables, the rest do not.
      const int n = 3 + seed % 7;
      SCOPED_TRACE(std::string(s.name) + " seed " + std::to_string(seed));
      Problem p = RandomProblem(n, seed, seed <= 12);
      const kyMatX original = p.m;
      kyVecX x(n);
      x.Zero();
      EXPECT_TRUE(lcp->Solve(p.m, x, p.b, p.lo, p.hi));
      EXPECT_EQ(Violation(p, x, 2e-4f), "");
      for (int i = 0; i < n; i++) {
        // Equality is exact, so the matrix has to be put back value for value, not recomputed with
        // rounding.
        for (int j = 0; j < n; j++) ASSERT_EQ(p.m[i][j], original[i][j]);
      }
    }
  }
  EXPECT_EQ(kyTestEnv::common.printed, "");
}

TEST_F(LCP, AllUnboundedSolvesTheLinearSystemAndSizesX) {
  for (const SolverKind& s : solvers) {
    SCOPED_TRACE(s.name);
    std::unique_ptr<kyLCP> lcp(s.alloc());
    // The determinant is 4 * 3 - 1 * 1 = 11, so x = ((3 * 1 - 1 * 2) / 11, (4 * 2 - 1 * 1) / 11) =
    // (1/11, 7/11). x starts empty and must be sized by the solver.
    Problem p = MakeProblem(2, {4, 1, 1, 3}, {1, 2}, {-INF, -INF}, {INF, INF});
    kyVecX x;
    EXPECT_TRUE(lcp->Solve(p.m, x, p.b, p.lo, p.hi));
    ASSERT_EQ(x.GetSize(), 2);
    EXPECT_NEAR(x[0], 1.0f / 11.0f, 1e-6f);
    EXPECT_NEAR(x[1], 7.0f / 11.0f, 1e-6f);
  }
}

TEST_F(LCP, BoundedCasesEndAtTheirSides) {
  // The last member is the expected x. In the row where the upper bound stops the drive, x0 = 1
  // leaves w0 = 2 - 10 = -8, allowed at an upper bound, and w1 = 1, allowed at a lower one. In the
  // last row x0 = 3 / 2 and w1 = 1.5 + 3 = 4.5, so x1 stays at 0.
  struct Case {
    const char* what;
    std::vector<float> b, lo, hi, x;
  };
  // M = [[2, 1], [1, 2]].
  const Case cases[] = {
      {"residual -b >= 0 keeps every variable at 0", {-1, -2}, {0, 0}, {INF, INF}, {0, 0}},
      {"zero bounds stay at 0 whatever the residual", {5, -5}, {0, 0}, {0, 0}, {0, 0}},
      {"a positive lower bound is never reached from 0", {-1, 0}, {0.5f, 0}, {INF, INF}, {0, 0}},
      {"upper bound stops the drive", {10, 0}, {0, 0}, {1, INF}, {1, 0}},
      {"both clamp inside their boxes", {3, 3}, {-5, -5}, {5, 5}, {1, 1}},
      {"second variable pushed to its lower bound", {3, -3}, {0, 0}, {INF, INF}, {1.5f, 0}},
  };
  for (const SolverKind& s : solvers) {
    std::unique_ptr<kyLCP> lcp(s.alloc());
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(s.name) + ": " + c.what);
      Problem p = MakeProblem(2, {2, 1, 1, 2}, c.b, c.lo, c.hi);
      kyVecX x(2);
      x.Zero();
      EXPECT_TRUE(lcp->Solve(p.m, x, p.b, p.lo, p.hi));
      EXPECT_NEAR(x[0], c.x[0], 1e-5f);
      EXPECT_NEAR(x[1], c.x[1], 1e-5f);
    }
  }
}

TEST_F(LCP, BoxCoupledBoundsScaleWithTheSolvedValue) {
  for (const SolverKind& s : solvers) {
    SCOPED_TRACE(s.name);
    std::unique_ptr<kyLCP> lcp(s.alloc());
    // Variable 0 (coupled to 2) would be 5 alone; its box becomes 0.5 * |x2| = 1. Variable 2 is 2.
    Problem p = MakeProblem(3, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {5, -3, 2}, {-0.5f, -INF, 0}, {0.5f, INF, INF});
    // Each entry names the variable whose magnitude scales this one's bounds, and -1 means none.
    // Variable 0 depends on the later variable 2, so the result 1 needs x2 = 2 to be known before
    // the box of variable 0 is set.
    const int coupling[] = {2, 0, -1};
    kyVecX x(3);
    x.Zero();
    EXPECT_TRUE(lcp->Solve(p.m, x, p.b, p.lo, p.hi, coupling));
    EXPECT_NEAR(x[0], 1.0f, 1e-6f);
    EXPECT_NEAR(x[1], -3.0f, 1e-6f);
    EXPECT_NEAR(x[2], 2.0f, 1e-6f);
    EXPECT_EQ(p.m[0][0], 1.0f);
    EXPECT_EQ(p.m[1][1], 1.0f);
    EXPECT_EQ(p.m[0][1], 0.0f);

    // An infinite bound stays infinite; an index outside the problem couples nothing.
    Problem q = MakeProblem(2, {1, 0, 0, 1}, {-5, 4}, {-INF, 0}, {0.25f, INF});
    // The upper side of variable 0 becomes 0.25 * 4 = 1, which its value of -5 does not reach.
    // Variable 1 keeps its own bounds.
    const int coupling2[] = {1, 7};
    kyVecX y(2);
    y.Zero();
    EXPECT_TRUE(lcp->Solve(q.m, y, q.b, q.lo, q.hi, coupling2));
    EXPECT_NEAR(y[0], -5.0f, 1e-6f);
    EXPECT_NEAR(y[1], 4.0f, 1e-6f);
  }
}

TEST_F(LCP, IterationLimitFailsAndZeroesTheDrivenVariables) {
  for (const SolverKind& s : solvers) {
    SCOPED_TRACE(s.name);
    std::unique_ptr<kyLCP> lcp(s.alloc());
    lcp->SetMaxIterations(0);
    EXPECT_EQ(lcp->GetMaxIterations(), 0);
    // Variable 0 is unbounded and solved; variable 1 needs driving and fails, 2 is never reached.
    Problem p = MakeProblem(3, {2, 0, 0, 0, 2, 0, 0, 0, 2}, {2, 4, 6}, {-INF, 0, 0}, {INF, INF, INF});
    const kyMatX original = p.m;
    kyVecX x(3);
    // 9 differs from every expected value, so an entry the solver left alone would show. Unlike a
    // failed factorization, this failure does write x, with variable 0 at 2 / 2 = 1.
    x[0] = x[1] = x[2] = 9.0f;
    EXPECT_FALSE(lcp->Solve(p.m, x, p.b, p.lo, p.hi));
    EXPECT_FLOAT_EQ(x[0], 1.0f);
    EXPECT_EQ(x[1], 0.0f);
    EXPECT_EQ(x[2], 0.0f);
    EXPECT_TRUE(p.m.Compare(original, 0.0f));
    EXPECT_EQ(kyTestEnv::common.printed, "");
  }
}

TEST_F(LCP, SingularUnboundedBlockFailsWithItsMessageAndLeavesX) {
  const char* messages[] = {"kyLCP_Square::Solve: unbounded factorization failed\n",
                            "kyLCP_Symmetric::Solve: unbounded factorization failed\n"};
  for (int k = 0; k < 2; k++) {
    SCOPED_TRACE(solvers[k].name);
    // The fixture clears the capture once per test, so each solver needs its own clearing here, or
    // the second comparison would also see the first message.
    kyTestEnv::common.Clear();
    std::unique_ptr<kyLCP> lcp(solvers[k].alloc());
    // Variable 1 is unbounded and moves to the front; its diagonal is 0.
    Problem p = MakeProblem(2, {1, 2, 2, 0}, {1, 1}, {0, -INF}, {INF, INF});
    kyVecX x(2);
    x[0] = x[1] = 7.0f;
    EXPECT_FALSE(lcp->Solve(p.m, x, p.b, p.lo, p.hi));
    EXPECT_EQ(kyTestEnv::common.printed, messages[k]);
    EXPECT_EQ(x[0], 7.0f);
    EXPECT_EQ(x[1], 7.0f);
    // The caller's column order is back, as on every other return.
    EXPECT_EQ(p.m[0][0], 1.0f);
    EXPECT_EQ(p.m[0][1], 2.0f);
    EXPECT_EQ(p.m[1][0], 2.0f);
    EXPECT_EQ(p.m[1][1], 0.0f);
  }
}

TEST_F(LCP, SingularJoinPrintsTheSymmetricUpdateMessageAndGoesOn) {
  // The second variable joins the clamped block with a zero residual; the block [[1, 1], [1, 1]] is singular.
  const char* printed[] = {"", "kyLCP_Symmetric::AddClamped: updating factorization failed\n"};
  for (int k = 0; k < 2; k++) {
    SCOPED_TRACE(solvers[k].name);
    kyTestEnv::common.Clear();
    std::unique_ptr<kyLCP> lcp(solvers[k].alloc());
    // Driving x0 to 1 leaves w1 = 1 * 1 - 1 = 0. Both solvers still return true with x = (1, 0);
    // they differ only in what they print.
    Problem p = MakeProblem(2, {1, 1, 1, 1}, {1, 1}, {-5, -5}, {5, 5});
    kyVecX x(2);
    x.Zero();
    EXPECT_TRUE(lcp->Solve(p.m, x, p.b, p.lo, p.hi));
    EXPECT_EQ(kyTestEnv::common.printed, printed[k]);
    EXPECT_FLOAT_EQ(x[0], 1.0f);
    EXPECT_EQ(x[1], 0.0f);
  }
}

TEST_F(LCP, NaNInputEndsWithAFailure) {
  for (const SolverKind& s : solvers) {
    SCOPED_TRACE(s.name);
    std::unique_ptr<kyLCP> lcp(s.alloc());
    Problem p = MakeProblem(3, {2, 1, 0, 1, 2, 1, 0, 1, 2}, {1, NAN, 1}, {0, 0, -1}, {INF, INF, 1});
    kyVecX x(3);
    x.Zero();
    EXPECT_FALSE(lcp->Solve(p.m, x, p.b, p.lo, p.hi));
    // No variable is bounded here, so the NaN meets the factorization of the unbounded block,
    // whereas above it sits in b of a bounded variable.
    Problem q = MakeProblem(2, {NAN, 1, 1, 2}, {1, 1}, {-INF, -INF}, {INF, INF});
    EXPECT_FALSE(lcp->Solve(q.m, x, q.b, q.lo, q.hi));
  }
}

TEST_F(LCP, LargeProblemSolvesOnHeapStorageAndGrowsAShortX) {
  // 260 variables need more working storage than the solver keeps on the stack.
  const int n = 260;
  Problem p;
  p.m.Zero(n, n);
  p.b.Randomize(n, 5, -1.0f, 1.0f);
  p.lo.SetLength(n);
  p.hi.SetLength(n);
  for (int i = 0; i < n; i++) {
    p.m[i][i] = 3.0f;
    // With 3 on the diagonal and at most two neighbours of -1, each row is diagonally dominant, so
    // the matrix is positive definite and the solution unique.
    if (i > 0) p.m[i][i - 1] = p.m[i - 1][i] = -1.0f;
    p.lo[i] = i % 2 ? 0.0f : -0.2f;
    p.hi[i] = i % 3 ? INF : 0.2f;
  }
  for (const SolverKind& s : solvers) {
    SCOPED_TRACE(s.name);
    std::unique_ptr<kyLCP> lcp(s.alloc());
    kyVecX x;
    EXPECT_TRUE(lcp->Solve(p.m, x, p.b, p.lo, p.hi));
    // Stops the test on a wrong size, because Violation indexes x up to n - 1.
    ASSERT_EQ(x.GetSize(), n);
    EXPECT_EQ(Violation(p, x, 1e-4f), "");
  }
}

TEST_F(LCP, MismatchedSizesAreRefused) {
  for (const SolverKind& s : solvers) {
    SCOPED_TRACE(s.name);
    kyTestEnv::common.Clear();
    std::unique_ptr<kyLCP> lcp(s.alloc());
    Problem p = MakeProblem(3, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {1, 1, 1}, {0, 0, 0}, {1, 1, 1});
    kyVecX shortB(2);
    shortB.Zero();
    kyVecX x(3);
    EXPECT_FALSE(lcp->Solve(p.m, x, shortB, p.lo, p.hi));
    // The second letter tells the solvers apart: 'q' in "square", 'y' in "symmetric".
    EXPECT_EQ(kyTestEnv::common.printed, std::string(s.name[1] == 'q' ? "kyLCP_Square" : "kyLCP_Symmetric") +
                                             "::Solve: problem sizes do not match\n");
  }
}

}  // namespace
