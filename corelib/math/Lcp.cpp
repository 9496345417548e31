// The pivoting LCP solvers: the shared driver, and the LU (square) and LDLT (symmetric) updates of the
// clamped block.
#include "corelib/math/Lcp.h"

#include <alloca.h>

#include <cmath>

#include "corelib/host/Common.h"
#include "corelib/memory/Heap.h"
#include "corelib/text/Str.h"

namespace {

// Finds x within lo and hi such that each component of m * x - b is zero, or points against the
// bound its variable rests on. The driver brings in one variable at a time and keeps the positions
// ordered: unbounded variables, then clamped ones whose residual is held at zero, then those
// resting on a bound, then those not yet handled. The two solvers supply the factorization of the
// clamped block, which grows and shrinks by one variable as limits are met. Matrix, vectors and
// factors must stay in the same variable order, so reordering goes through SwapVariables. The
// solver object holds the state of the running call, so one object can't run two solves at once.
constexpr float LCP_BOUND_EPSILON = 1e-5f;
// Residuals this close to zero count as zero when a variable is first looked at.
constexpr float LCP_ACCEL_EPSILON = 1e-5f;
// Rates of change below this are taken as no change, which keeps them out of the divisions that
// compute a step.
constexpr float LCP_DELTA_EPSILON = 1e-9f;
// A bound is absent only when it equals this value or its negative exactly; a larger finite bound
// is still treated as a bound.
constexpr float INF = 1e30f;
// Working storage up to this size lives on the stack; larger problems take one heap block.
constexpr int STACK_STORAGE_BYTES = 64 * 1024;

// For counts of 0 or more: 4 stays 4, 5 becomes 8.
inline int Round4(int n) { return (n + 3) & ~3; }

template <typename T>
inline void Swap(T& a, T& b) {
  T t = a;
  a = b;
  b = t;
}

// Read anew on each call, so activeProcessor has to be set before a solve starts.
kySIMDProcessor* simd() { return kySIMD::activeProcessor; }

}  // namespace

// The object comes from plain new and passes to the caller. The limit of 32 applies to each
// variable driven, not to the whole solve.
kyLCP* kyLCP::AllocSquare() {
  kyLCP* lcp = new kyLCP_Square;
  lcp->SetMaxIterations(32);
  return lcp;
}

kyLCP* kyLCP::AllocSymmetric() {
  kyLCP* lcp = new kyLCP_Symmetric;
  lcp->SetMaxIterations(32);
  return lcp;
}

// ---- the driver shared by both solvers

template <typename Solver>
bool kyLCP_SolvePivoting(Solver& s, const kyMatX& o_m, kyVecX& o_x, const kyVecX& o_b, const kyVecX& o_lo, const kyVecX& o_hi,
                         const int* o_boxCoupling) {
  const int n = o_m.GetRows();
  // Larger vectors and extra columns are accepted; the problem size is the row count. o_x is not
  // checked here because it is lengthened below when too short.
  if (o_m.GetColumns() < n || o_b.GetSize() < n || o_lo.GetSize() < n || o_hi.GetSize() < n) {
    kyLib::common->Printf("%s::Solve: problem sizes do not match\n", Solver::CLASS_NAME);
    return false;
  }
  // An empty problem counts as solved and leaves o_x untouched.
  if (n <= 0) {
    return true;
  }
  if (o_x.GetSize() < n) o_x.ChangeLength(n);

  // One block of per-call storage, 16-byte aligned, every vector rounded up to four floats.
  const int cols = o_m.GetColumns();
  const int vecFloats = Round4(n);
  const int bFloats = Round4(o_b.GetSize());
  const int numVectors = 9;  // lo, hi, solution, deltas (2), invDiagonal, caches (2), spare
  // For n = cols = 6 with six entries in b: 8 * 9 + 16 + 36 + 24 + 16 = 164 floats, or 672 bytes
  // with the 16 spare bytes for alignment. A vector added to the block must be counted here, since
  // take() does not check the end.
  const long totalFloats = static_cast<long>(vecFloats) * numVectors + 2L * bFloats + Round4(n * cols) +
                           3L * vecFloats /* int arrays */ + 2L * vecFloats /* row pointers */;
  const long totalBytes = totalFloats * static_cast<long>(sizeof(float)) + 16;
  float* heapBlock = nullptr;
  float* block;
  // With square matrices and b of length n, n = 100 needs 46416 bytes and stays on the stack; n =
  // 128 needs 73744 and goes to the heap.
  if (totalBytes <= STACK_STORAGE_BYTES) {
    // alloca memory lasts until this function returns, so this call cannot move into a helper or a
    // lambda.
    block = reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(alloca(totalBytes)) + 15) & ~static_cast<uintptr_t>(15));
  } else {
    heapBlock = static_cast<float*>(Mem_AllocAligned(static_cast<int>(totalBytes), 16));
    block = heapBlock;
  }
  float* next = block;
  // Hands out consecutive pieces of the block. Rounding each size to four floats keeps the next
  // piece 16-byte aligned.
  auto take = [&next](int floats) {
    float* p = next;
    next += Round4(floats);
    return p;
  };

  s.solution.UseExternalStorage(n, take(n));
  s.residual.UseExternalStorage(o_b.GetSize(), take(o_b.GetSize()));
  // The solve starts from x = 0, and variables not yet reached stay 0; the shortened dot products
  // in the main loop rely on that.
  s.solution.Zero();
  s.residual.Zero();
  // b, lo and hi are reordered during the solve, and bounds may be rewritten, so they get storage
  // of their own instead of using the caller's vectors.
  s.b.UseExternalStorage(o_b.GetSize(), take(o_b.GetSize()));
  s.lo.UseExternalStorage(n, take(n));
  s.hi.UseExternalStorage(n, take(n));
  s.b = o_b;
  // Only the first n bounds take part.
  simd()->Copy16(s.lo.ToFloatPtr(), o_lo.ToFloatPtr(), n);
  simd()->Copy16(s.hi.ToFloatPtr(), o_hi.ToFloatPtr(), n);
  s.solutionDelta.UseExternalStorage(n, take(n));
  s.residualDelta.UseExternalStorage(n, take(n));
  s.invDiagonal.UseExternalStorage(n, take(n));
  s.factors.UseExternalStorage(n, cols, take(n * cols));
  int* boundSide = reinterpret_cast<int*>(take(n));
  int* permutation = reinterpret_cast<int*>(take(n));
  int* boxCoupling = nullptr;
  if (o_boxCoupling) {
    boxCoupling = reinterpret_cast<int*>(take(n));
    // An index outside the problem couples nothing.
    for (int i = 0; i < n; i++) boxCoupling[i] = (o_boxCoupling[i] < n) ? o_boxCoupling[i] : -1;
  }
  // Two floats of space per row hold one pointer of up to eight bytes.
  float** rowView = reinterpret_cast<float**>(take(2 * n));
  s.PrepareCaches(take, n);

  // The caller's matrix is worked on in place. SwapVariables exchanges its columns for real, while
  // rows move only through rowView, so each return from here on has to go through release().
  s.m.UseExternalStorage(n, cols, const_cast<float*>(o_m.ToFloatPtr()));
  s.rowView = rowView;
  s.boundSide = boundSide;
  s.permutation = permutation;
  s.boxCoupling = boxCoupling;
  // permutation[p] is the caller's index of the variable now at position p. boundSide is -1 at the
  // lower bound, 1 at the upper and 0 otherwise.
  for (int i = 0; i < n; i++) {
    rowView[i] = s.m[i];
    permutation[i] = i;
    boundSide[i] = 0;
  }

  float* solution = s.solution.ToFloatPtr();
  float* residual = s.residual.ToFloatPtr();
  float* lo = s.lo.ToFloatPtr();
  float* hi = s.hi.ToFloatPtr();
  const float* bb = s.b.ToFloatPtr();

  // Every return gives the caller's matrix its column order back.
  auto release = [&]() {
    // Columns before k are already home, so the search ends at k or later. Permutation {2, 0, 1}
    // swaps columns 0 and 1 to give {0, 2, 1}, then columns 1 and 2 to give {0, 1, 2}.
    for (int k = 0; k < n; k++) {
      int p = 0;
      while (permutation[p] != k) p++;
      if (p != k) {
        for (int r = 0; r < n; r++) Swap(s.m[r][k], s.m[r][p]);
        Swap(permutation[k], permutation[p]);
      }
    }
    // The members are detached before the block goes away, so the solver keeps no pointers into it
    // between calls.
    s.m.UseExternalStorage(0, 0, nullptr);
    s.b.UseExternalStorage(0, nullptr);
    s.lo.UseExternalStorage(0, nullptr);
    s.hi.UseExternalStorage(0, nullptr);
    s.solution.UseExternalStorage(0, nullptr);
    s.residual.UseExternalStorage(0, nullptr);
    s.solutionDelta.UseExternalStorage(0, nullptr);
    s.residualDelta.UseExternalStorage(0, nullptr);
    s.invDiagonal.UseExternalStorage(0, nullptr);
    s.factors.UseExternalStorage(0, 0, nullptr);
    s.ReleaseCaches();
    s.rowView = nullptr;
    s.boundSide = s.permutation = s.boxCoupling = nullptr;
    // Comes last because permutation, used above, lies in the block. heapBlock is still null when
    // the stack was used.
    Mem_FreeAligned(heapBlock);
  };

  // Unbounded variables to the front, in their order.
  s.unboundedCount = 0;
  // The variable swapped out to position i was already found to be bounded, so it needs no second
  // look.
  for (int i = 0; i < n; i++) {
    if (lo[i] == -INF && hi[i] == INF) {
      if (s.unboundedCount != i) s.SwapVariables(s.unboundedCount, i);
      s.unboundedCount++;
    }
  }
  // Box-coupled variables to the back.
  int boxStart = n;
  if (boxCoupling) {
    // Running downward means that the variable swapped into position i has been tested already and
    // is not coupled.
    for (int i = n - 1; i >= s.unboundedCount; i--) {
      if (boxCoupling[i] >= 0 && (lo[i] != -INF || hi[i] != INF)) {
        boxStart--;
        if (boxStart != i) s.SwapVariables(boxStart, i);
      }
    }
  }

  // Unbounded variables count as clamped from the start and stay so: ComputeMaxStep looks for
  // limits only from unboundedCount on.
  s.clampedCount = s.unboundedCount;
  if (s.unboundedCount > 0) {
    if (!s.FactorClampedBlock()) {
      kyLib::common->Printf("%s::Solve: unbounded factorization failed\n", Solver::CLASS_NAME);
      release();
      return false;
    }
    // Solves for the unbounded variables alone, with the bounded ones still at 0.
    s.SolveClampedBlock(solution, bb);
    if (s.unboundedCount == n) {
      // With every variable unbounded no swap took place, so the solution is already in the
      // caller's order.
      o_x = s.solution;
      bool finite = true;
      for (int i = 0; i < n; i++) finite = finite && !std::isnan(o_x[i]);
      release();
      return finite;
    }
  }

  bool limitReached = false;
  for (int i = s.unboundedCount; i < n; i++) {
    s.BeginPass();
    // All uncoupled variables have been handled by now. Their values go to o_x in the caller's
    // order because boxCoupling holds the caller's indices.
    if (i == boxStart) {
      for (int j = 0; j < i; j++) o_x[permutation[j]] = solution[j];
      for (int j = boxStart; j < n; j++) {
        const float scale = o_x[boxCoupling[j]];
        // A coupled bound is a factor on the size of the other variable: with bounds -0.5 and 0.5
        // and a value of -10 the limits become -5 and 5. This happens once, before the first
        // coupled variable is driven.
        if (lo[j] != -INF) lo[j] = -std::fabs(lo[j] * scale);
        if (hi[j] != INF) hi[j] = std::fabs(hi[j] * scale);
      }
    }

    float dot;
    // The first i entries are enough, since solution[i] and those after it are still 0.
    simd()->Dot(dot, rowView[i], solution, i);
    residual[i] = dot - bb[i];

    // The variable can rest at its starting value 0 if 0 is its lower bound and the residual is
    // not negative. With lo = 0, dot = 1 and b = -2 the residual is 3 and it stays there.
    if (lo[i] >= -LCP_BOUND_EPSILON && residual[i] >= -LCP_ACCEL_EPSILON) {
      boundSide[i] = -1;
      continue;
    }
    if (hi[i] <= LCP_BOUND_EPSILON && residual[i] <= LCP_ACCEL_EPSILON) {
      boundSide[i] = 1;
      continue;
    }
    // The residual is zero already, so the variable joins the clamped block without moving. The
    // flag is false because no solve for its row has been made yet.
    if (std::fabs(residual[i]) <= LCP_ACCEL_EPSILON) {
      boundSide[i] = 0;
      s.AddClamped(i, false);
      continue;
    }

    // Drive the variable until it or another one reaches a limit.
    if (s.maxIterations < 1) limitReached = true;
    for (int k = 0; !limitReached;) {
      // A negative residual is raised by increasing the variable, a positive one lowered by
      // decreasing it.
      const float dir = (residual[i] <= 0.0f) ? 1.0f : -1.0f;
      s.ComputeForceDelta(i, dir);
      float* solutionDelta = s.solutionDelta.ToFloatPtr();
      float* residualDelta = s.residualDelta.ToFloatPtr();
      const int c = s.clampedCount;
      // Rows before c need no update: ComputeForceDelta picks the clamped changes so that those
      // residuals do not move. Variables between c and i rest on bounds, so only the clamped ones
      // and variable i contribute.
      for (int j = c; j <= i; j++) {
        float d;
        simd()->Dot(d, rowView[j], solutionDelta, c);
        residualDelta[j] = d + rowView[j][i] * solutionDelta[i];
      }
      float step;
      int limit, limitSide;
      // Picks the longest step up to the first limit. With residual -6 changing by 2 per unit the
      // step is 3; if the variable starts at 0 and hi is 2, the step is 2 and limitSide 1.
      s.ComputeMaxStep(i, dir, step, limit, limitSide);
      if (step <= 0.0f) {
        // The variable cannot move: it is ignored.
        lo[i] = hi[i] = 0.0f;
        solution[i] = 0.0f;
        boundSide[i] = -1;
        break;
      }
      // Moves the clamped variables, then variable i, then the residuals from c to i, all by the
      // same step, so that they remain consistent.
      simd()->MulAdd(solution, step, solutionDelta, c);
      solution[i] += step * solutionDelta[i];
      simd()->MulAdd(residual + c, step, residualDelta + c, i - c + 1);

      boundSide[limit] = limitSide;
      // Side 0 means that a residual reached zero: either variable i is finished or a variable
      // resting on a bound comes free. The residual is set to exactly 0 to drop rounding, and the
      // cached solves are used only for variable i, whose row they were made for.
      if (limitSide == 0) {
        residual[limit] = 0.0f;
        s.AddClamped(limit, limit == i);
      } else if (limitSide == 1) {
        // The bound is stored exactly instead of the rounded sum. Variable i is not in the clamped
        // block yet, so only another variable has to be taken out of it.
        solution[limit] = hi[limit];
        if (limit != i) s.RemoveClamped(limit);
      } else {
        solution[limit] = lo[limit];
        if (limit != i) s.RemoveClamped(limit);
      }
      // Variable i has settled on a bound or joined the clamped block. If another variable was the
      // limit, i is driven on with the changed block.
      if (limit == i) break;
      // The count restarts for each variable i; with a limit of 32, the 32nd step that leaves i
      // unsettled ends the solve.
      if (++k >= s.maxIterations) limitReached = true;
    }
    if (limitReached) {
      // The reason is kept for a debugger; the caller sees the false result.
      [[maybe_unused]] const char* failReason = kyStr::FormatTemp("max iterations %d", s.maxIterations);
      // Variables from i on are reported as 0. The ones before keep their values, so o_x is filled
      // even though the result is false.
      for (int j = i; j < n; j++) solution[j] = 0.0f;
      break;
    }
  }

  bool finite = true;
  // Puts the values back into the caller's order; this must precede release(), which resets
  // permutation and gives up the block.
  for (int j = 0; j < n; j++) {
    o_x[permutation[j]] = solution[j];
    finite = finite && !std::isnan(solution[j]);
  }

  release();
  return !limitReached && finite;
}

// ---- parts shared in shape by both solvers

#define KY_LCP_SWAP_VARIABLES(Class)                                         \
  void Class::SwapVariables(int i, int j) {                                  \
    if (i == j) return;                                                      \
    Swap(rowView[i], rowView[j]);                                            \
    const int n = m.GetRows();                                               \
    for (int r = 0; r < n; r++) Swap(m[r][i], m[r][j]);                      \
    Swap(b[i], b[j]);                                                        \
    Swap(lo[i], lo[j]);                                                      \
    Swap(hi[i], hi[j]);                                                      \
    Swap(residual[i], residual[j]);                                          \
    Swap(solution[i], solution[j]);                                          \
    if (boxCoupling) Swap(boxCoupling[i], boxCoupling[j]);                   \
    Swap(boundSide[i], boundSide[j]);                                        \
    Swap(permutation[i], permutation[j]);                                    \
  }

// Candidates win only when strictly shorter, so ties keep the current variable, then lower positions.
#define KY_LCP_COMPUTE_MAX_STEP(Class)                                                                    \
  void Class::ComputeMaxStep(int d, float dir, float& maxStep, int& limit, int& limitSide) const {        \
    maxStep = (std::fabs(residualDelta[d]) > LCP_DELTA_EPSILON) ? -residual[d] / residualDelta[d] : 0.0f; \
    limit = d;                                                                                            \
    limitSide = 0;                                                                                        \
    if (dir < 0.0f) {                                                                                     \
      if (lo[d] != -INF) {                                                                                \
        const float s = (lo[d] - solution[d]) / dir;                                                      \
        if (s < maxStep) {                                                                                \
          maxStep = s;                                                                                    \
          limitSide = -1;                                                                                 \
        }                                                                                                 \
      }                                                                                                   \
    } else if (hi[d] != INF) {                                                                            \
      const float s = (hi[d] - solution[d]) / dir;                                                        \
      if (s < maxStep) {                                                                                  \
        maxStep = s;                                                                                      \
        limitSide = 1;                                                                                    \
      }                                                                                                   \
    }                                                                                                     \
    for (int j = unboundedCount; j < clampedCount; j++) {                                                 \
      if (solutionDelta[j] < -LCP_DELTA_EPSILON && lo[j] != -INF) {                                       \
        const float s = (lo[j] - solution[j]) / solutionDelta[j];                                         \
        if (s < maxStep) {                                                                                \
          maxStep = s;                                                                                    \
          limit = j;                                                                                      \
          limitSide = -1;                                                                                 \
        }                                                                                                 \
      } else if (solutionDelta[j] > LCP_DELTA_EPSILON && hi[j] != INF) {                                  \
        const float s = (hi[j] - solution[j]) / solutionDelta[j];                                         \
        if (s < maxStep) {                                                                                \
          maxStep = s;                                                                                    \
          limit = j;                                                                                      \
          limitSide = 1;                                                                                  \
        }                                                                                                 \
      }                                                                                                   \
    }                                                                                                     \
    for (int j = clampedCount; j < d; j++) {                                                              \
      if (boundSide[j] == -1) {                                                                           \
        if (residualDelta[j] >= -LCP_DELTA_EPSILON) continue;                                             \
      } else if (boundSide[j] == 1) {                                                                     \
        if (residualDelta[j] <= LCP_DELTA_EPSILON) continue;                                              \
      } else {                                                                                            \
        continue;                                                                                         \
      }                                                                                                   \
      if (lo[j] >= -LCP_BOUND_EPSILON && hi[j] <= LCP_BOUND_EPSILON) continue;                            \
      const float s = -residual[j] / residualDelta[j];                                                    \
      if (s < maxStep) {                                                                                  \
        maxStep = s;                                                                                      \
        limit = j;                                                                                        \
        limitSide = 0;                                                                                    \
      }                                                                                                   \
    }                                                                                                     \
  }

// SwapVariables moves a whole variable: its row by pointer, its column element by element, and its
// entries in the vectors. The delta vectors are left out because each step computes them again.
// The factors are not touched either, so AddClamped and RemoveClamped have to bring them in line
// with the new order.
KY_LCP_SWAP_VARIABLES(kyLCP_Square)
KY_LCP_SWAP_VARIABLES(kyLCP_Symmetric)
KY_LCP_COMPUTE_MAX_STEP(kyLCP_Square)
KY_LCP_COMPUTE_MAX_STEP(kyLCP_Symmetric)

// ---- square solver: LU factors

bool kyLCP_Square::Solve(const kyMatX& o_m, kyVecX& o_x, const kyVecX& o_b, const kyVecX& o_lo, const kyVecX& o_hi,
                         const int* o_boxCoupling) {
  return kyLCP_SolvePivoting(*this, o_m, o_x, o_b, o_lo, o_hi, o_boxCoupling);
}

bool kyLCP_Square::FactorClampedBlock() {
  const int c = clampedCount;
  // Rows are read through rowView, so the copy has the current variable order and the matrix
  // itself is not overwritten by the factors.
  for (int i = 0; i < c; i++) simd()->Copy16(factors[i], rowView[i], c);
  return simd()->MatX_LU_Factor(factors, invDiagonal, c);
}

void kyLCP_Square::SolveClampedBlock(float* out, const float* rhs) const {
  const int c = clampedCount;
  // Forward pass with the unit lower factor, then backward with the upper one, whose pivots are
  // stored inverted. Factors {2, 1} and {0.5, 3} with rhs (4, 5) give (4, 3) after the first pass
  // and (1.5, 1) after the second.
  for (int i = 0; i < c; i++) {
    const float* row = factors[i];
    float sum = rhs[i];
    for (int j = 0; j < i; j++) sum -= row[j] * out[j];
    out[i] = sum;
  }
  for (int i = c - 1; i >= 0; i--) {
    const float* row = factors[i];
    float sum = out[i];
    for (int j = i + 1; j < c; j++) sum -= row[j] * out[j];
    out[i] = sum * invDiagonal[i];
  }
}

void kyLCP_Square::ComputeForceDelta(int d, float dir) {
  float* delta = solutionDelta.ToFloatPtr();
  delta[d] = dir;
  const int c = clampedCount;
  if (c == 0) return;
  float* column = KY_MATX_STACK_FLOATS(c);
  // The matrix need not be symmetric, so column d is gathered element by element.
  for (int j = 0; j < c; j++) column[j] = rowView[j][d];
  SolveClampedBlock(delta, column);
  // The clamped changes must cancel column d times dir. For dir = -1 the two minus signs cancel,
  // so the solve result is used as it is.
  if (dir > 0.0f) {
    for (int j = 0; j < c; j++) delta[j] = -delta[j];
  }
}

void kyLCP_Square::AddClamped(int r, bool) {
  const int c = clampedCount;
  // Both positions lie outside the factored block, so the existing factors stay valid and only
  // gain a row and a column.
  SwapVariables(c, r);
  float* rowC = factors[c];
  // The new row of the lower factor comes first, because the last element of the new upper column
  // is computed from it. Adding row (1, 3.5) and column entry 1 to the factor {2} gives 0.5 below,
  // 1 above and pivot 3.5 - 0.5 * 1 = 3.
  for (int i = 0; i < c; i++) {
    float sum = rowView[c][i];
    for (int j = 0; j < i; j++) sum -= rowC[j] * factors[j][i];
    rowC[i] = sum * invDiagonal[i];
  }
  for (int i = 0; i <= c; i++) {
    const float* rowI = factors[i];
    float sum = rowView[i][c];
    for (int j = 0; j < i; j++) sum -= rowI[j] * factors[j][c];
    factors[i][c] = sum;
  }
  invDiagonal[c] = 1.0f / factors[c][c];
  clampedCount = c + 1;
}

void kyLCP_Square::RemoveClamped(int r) {
  clampedCount--;
  const int c = clampedCount;
  // Dropping the last variable leaves the leading factors valid as they are.
  if (r == c) return;

  float* y0 = KY_MATX_STACK_FLOATS(c);
  float* y1 = KY_MATX_STACK_FLOATS(c);
  float* z0 = KY_MATX_STACK_FLOATS(c);
  float* z1 = KY_MATX_STACK_FLOATS(c);
  // The last clamped variable takes the place of r. y0 and z1 collect the change of column r and
  // row r as new minus old, so the old values must be read before the swap.
  for (int i = 0; i < c; i++) {
    y0[i] = -rowView[i][r];
    z1[i] = -rowView[r][i];
    y1[i] = z0[i] = 0.0f;
  }
  // The unit vectors place the changes: y0 * z0' alters column r, y1 * z1' alters row r.
  y1[r] = z0[r] = 1.0f;

  SwapVariables(r, c);

  for (int i = 0; i < c; i++) {
    y0[i] += rowView[i][r];
    z1[i] += rowView[r][i];
  }
  // The corner element changes with both column and row; its difference stays in y0[r] so that it
  // is counted once.
  z1[r] = 0.0f;

  // Rows and columns above r.
  for (int i = 0; i < r; i++) {
    // Here z0 and y1 are still 0, so the pivots keep their values. Only column r of the upper
    // factor and row r of the lower one change, and the rest is passed down through y0 and z1.
    const double p0 = y0[i];
    const double beta1 = z1[i] * invDiagonal[i];
    factors[i][r] = static_cast<float>(factors[i][r] + p0);
    for (int j = i + 1; j < c; j++) z1[j] = static_cast<float>(z1[j] - beta1 * factors[i][j]);
    for (int j = i + 1; j < c; j++) y0[j] = static_cast<float>(y0[j] - p0 * factors[j][i]);
    factors[r][i] = static_cast<float>(factors[r][i] + beta1);
  }

  // The lower right corner from r on.
  for (int i = r; i < c; i++) {
    // Applies both rank-one changes to each pivot in turn, in double. If a single variable remains
    // and its diagonal goes from 2 to 5, y0 is 3, the first change gives 2 + 3 = 5 and the second
    // adds 0.
    double diag = factors[i][i];
    const double p0 = y0[i];
    const double p1 = z0[i];
    diag += p0 * p1;
    if (diag == 0.0) {
      kyLib::common->Printf("kyLCP_Square::RemoveClamped: updating factorization failed\n");
      return;
    }
    const double beta0 = p1 / diag;
    const double q0 = y1[i];
    const double q1 = z1[i];
    diag += q0 * q1;
    if (diag == 0.0) {
      kyLib::common->Printf("kyLCP_Square::RemoveClamped: updating factorization failed\n");
      return;
    }
    const double d = 1.0 / diag;
    const double beta1 = q1 * d;
    factors[i][i] = static_cast<float>(diag);
    invDiagonal[i] = static_cast<float>(d);

    for (int j = i + 1; j < c; j++) {
      // z0 is reduced with the element after the first change and z1 with the element after the
      // second, so these lines must keep their order.
      double t = factors[i][j];
      t += p0 * z0[j];
      z0[j] = static_cast<float>(z0[j] - beta0 * t);
      t += q0 * z1[j];
      z1[j] = static_cast<float>(z1[j] - beta1 * t);
      factors[i][j] = static_cast<float>(t);
    }
    for (int j = i + 1; j < c; j++) {
      double t = factors[j][i];
      // In the lower factor the order is the other way round: y0 and y1 are reduced with the
      // element before their own change is added to it.
      y0[j] = static_cast<float>(y0[j] - p0 * t);
      t += beta0 * y0[j];
      y1[j] = static_cast<float>(y1[j] - q0 * t);
      t += beta1 * y1[j];
      factors[j][i] = static_cast<float>(t);
    }
  }
}

// ---- symmetric solver: LDLT factors

bool kyLCP_Symmetric::Solve(const kyMatX& o_m, kyVecX& o_x, const kyVecX& o_b, const kyVecX& o_lo, const kyVecX& o_hi,
                            const int* o_boxCoupling) {
  return kyLCP_SolvePivoting(*this, o_m, o_x, o_b, o_lo, o_hi, o_boxCoupling);
}

bool kyLCP_Symmetric::FactorClampedBlock() {
  // factorChangeStart is the first row whose cached forward solve is out of date; new factors make
  // the whole cache stale.
  factorChangeStart = 0;
  const int c = clampedCount;
  for (int i = 0; i < c; i++) simd()->Copy16(factors[i], rowView[i], c);
  return simd()->MatX_LDLT_Factor(factors, invDiagonal, c);
}

void kyLCP_Symmetric::SolveClampedBlock(float* out, const float* rhs) {
  const int c = clampedCount;
  // Solves L y = rhs, divides by the diagonal, then solves with L transposed. Forward results
  // before factorChangeStart are reused, which holds only while rhs keeps the same leading values;
  // a different right-hand side needs a start of 0.
  simd()->MatX_LowerTriangularSolve(factors, lowerSolveCache.ToFloatPtr(), rhs, c, factorChangeStart);
  simd()->Mul(scaledSolveCache.ToFloatPtr(), lowerSolveCache.ToFloatPtr(), invDiagonal.ToFloatPtr(), c);
  simd()->MatX_LowerTriangularSolveT(factors, out, scaledSolveCache.ToFloatPtr(), c);
  factorChangeStart = c;
}

// Row d stands in for column d: the matrix is symmetric.
void kyLCP_Symmetric::ComputeForceDelta(int d, float dir) {
  float* delta = solutionDelta.ToFloatPtr();
  delta[d] = dir;
  const int c = clampedCount;
  if (c == 0) return;
  SolveClampedBlock(delta, rowView[d]);
  // The direction is applied to delta after the solve, so the caches hold the plain row d and
  // AddClamped can use them whichever way the variable moved.
  if (dir > 0.0f) {
    for (int j = 0; j < c; j++) delta[j] = -delta[j];
  }
}

void kyLCP_Symmetric::AddClamped(int r, bool useCachedSolves) {
  const int c = clampedCount;
  // Row c of the factors is about to be rewritten, so cached results from c on no longer hold,
  // while earlier ones do.
  if (c < factorChangeStart) factorChangeStart = c;
  SwapVariables(c, r);
  float dot;
  if (useCachedSolves) {
    // Valid only for the current variable: the caches were made for its row in this step.
    simd()->Copy16(factors[c], scaledSolveCache.ToFloatPtr(), c);
    // The scaled solve is the new row of L, and its product with the unscaled one is what the
    // earlier variables take from the pivot.
    simd()->Dot(dot, scaledSolveCache.ToFloatPtr(), lowerSolveCache.ToFloatPtr(), c);
  } else {
    float* v = KY_MATX_STACK_FLOATS(c);
    // After the swap rowView[c] is the row of the added variable. This solve starts at 0 and uses
    // its own buffer, leaving the caches of the current variable intact.
    simd()->MatX_LowerTriangularSolve(factors, v, rowView[c], c, 0);
    simd()->Mul(factors[c], v, invDiagonal.ToFloatPtr(), c);
    simd()->Dot(dot, factors[c], v, c);
  }
  // With one pivot of 4 and a new row (2, 5): v = 2, the factor element is 0.5, dot is 1 and the
  // new pivot 4.
  const float d = rowView[c][c] - dot;
  if (d == 0.0f) {
    kyLib::common->Printf("kyLCP_Symmetric::AddClamped: updating factorization failed\n");
    clampedCount++;
    return;
  }
  factors[c][c] = d;
  invDiagonal[c] = 1.0f / d;
  clampedCount++;
}

void kyLCP_Symmetric::RemoveClamped(int r) {
  // Rows before r are not changed by the removal, so their cached forward results remain usable.
  if (r < factorChangeStart) factorChangeStart = r;
  clampedCount--;
  const int c = clampedCount;
  if (r == c) return;

  SwapVariables(r, c);

  float* s = KY_MATX_STACK_FLOATS(c);
  if (r == 0) {
    if (c == 1) {
      const float diag = rowView[0][0];
      if (diag == 0.0f) {
        kyLib::common->Printf("kyLCP_Symmetric::RemoveClamped: updating factorization failed\n");
        return;
      }
      factors[0][0] = diag;
      invDiagonal[0] = 1.0f / diag;
      return;
    }
    // After the swap position 0 holds the new variable and position c the removed one, so s is the
    // new row minus the old one.
    s[0] = rowView[0][0] - rowView[c][c];
    for (int i = 1; i < c; i++) s[i] = rowView[0][i] - rowView[c][i];
  } else {
    float* y = KY_MATX_STACK_FLOATS(r);
    // Rows above r stay valid. The part of row r left of the diagonal is computed afresh for the
    // variable moved in, and the rows below are corrected afterwards.
    simd()->MatX_LowerTriangularSolve(factors, y, rowView[r], r, 0);
    simd()->Mul(factors[r], y, invDiagonal.ToFloatPtr(), r);
    // With no rows below r, the new pivot finishes the work.
    if (r == c - 1) {
      float dot;
      simd()->Dot(dot, factors[r], y, r);
      const float diag = rowView[r][r] - dot;
      if (diag == 0.0f) {
        kyLib::common->Printf("kyLCP_Symmetric::RemoveClamped: updating factorization failed\n");
        return;
      }
      factors[r][r] = diag;
      invDiagonal[r] = 1.0f / diag;
      return;
    }
    for (int i = 0; i < r; i++) y[i] = factors[r][i] * factors[i][i];
    // s is row r of the matrix minus what the factors give at this point, with the new left part
    // but still the old pivot and the old column r.
    for (int i = r; i < c; i++) {
      float sum = (i == r) ? factors[r][r] : factors[r][r] * factors[i][r];
      const float* rowI = factors[i];
      for (int j = 0; j < r; j++) sum += rowI[j] * y[j];
      s[i] = rowView[r][i] - sum;
    }
  }

  // s as row and column r through u1 u1' - u2 u2'.
  const float k = 0.70710677f;
  float* u1 = KY_MATX_STACK_FLOATS(c);
  float* u2 = KY_MATX_STACK_FLOATS(c);
  // k squared is one half, so the difference of the two outer products leaves s in row and column
  // r and cancels elsewhere. For s[r] = 4 the vectors start with 3k and 1k, and (9 - 1) / 2 = 4.
  u1[r] = (0.5f * s[r] + 1.0f) * k;
  u2[r] = (0.5f * s[r] - 1.0f) * k;
  for (int i = r + 1; i < c; i++) u1[i] = u2[i] = s[i] * k;

  // The signs of the two terms: u1 u1' is added, u2 u2' subtracted.
  double alpha1 = 1.0;
  double alpha2 = -1.0;
  for (int i = r; i < c; i++) {
    double diag = factors[i][i];
    const float p1 = u1[i];
    // Both terms are applied to a pivot before moving on. With pivot 2 and s[r] = 4 the first
    // gives 2 + 4.5 = 6.5 and the second 6.5 - 0.5 = 6.
    double newDiag = diag + alpha1 * p1 * p1;
    if (newDiag == 0.0) {
      kyLib::common->Printf("kyLCP_Symmetric::RemoveClamped: updating factorization failed\n");
      return;
    }
    alpha1 /= newDiag;
    // beta1 needs alpha1 divided by the new pivot but not yet multiplied by the old one, so it
    // sits between the two updates of alpha1.
    const double beta1 = p1 * alpha1;
    alpha1 *= diag;

    diag = newDiag;
    const float p2 = u2[i];
    newDiag = diag + alpha2 * p2 * p2;
    if (newDiag == 0.0) {
      kyLib::common->Printf("kyLCP_Symmetric::RemoveClamped: updating factorization failed\n");
      return;
    }
    factors[i][i] = static_cast<float>(newDiag);
    const double inv = 1.0 / newDiag;
    invDiagonal[i] = static_cast<float>(inv);
    alpha2 *= inv;
    const double beta2 = p2 * alpha2;
    alpha2 *= diag;

    for (int j = i + 1; j < c; j++) {
      float t = factors[j][i];
      // u1[j] is reduced with the old element before its own correction is added; u2[j] then works
      // on the element corrected by the first term.
      u1[j] -= p1 * t;
      t = static_cast<float>(t + beta1 * u1[j]);
      u2[j] -= p2 * t;
      t = static_cast<float>(t + beta2 * u2[j]);
      factors[j][i] = t;
    }
  }
}
