// Tridiagonal solves and the symmetric eigen solvers of kyMatX: Householder reduction to tridiagonal
// form, then the QL algorithm with implicit shifts; eigenvectors end up in the matrix's columns.
#include "corelib/math/MatX.h"

namespace {

// The sweep after which an eigenvalue that has not converged fails the solve.
constexpr int QL_MAX_SWEEPS = 32;

}  // namespace

// Forward elimination followed by back-substitution, reading only the three middle diagonals.
// There is no pivoting, so an exactly zero pivot returns false even for an invertible matrix such
// as rows (0, 1) and (1, 0), and x may then be partly written. x must already hold n elements.
bool kyMatX::TriDiagonal_Solve(kyVecX& x, const kyVecX& b) const {
  const kyMatXRows self = Rows();
  const int n = rows;
  if (n == 0) return true;
  KY_MATX_STACK_VECTOR(gamma, n);
  float beta = self[0][0];
  if (beta == 0.0f) return false;
  x[0] = (1.0f / beta) * b[0];
  for (int k = 1; k < n; k++) {
    // gamma[k] is the superdiagonal element after its row is divided by the pivot. For rows (2, 1)
    // and (1, 2) with b = (3, 3): x[0] = 1.5, gamma[1] = 0.5, beta = 1.5 and x[1] = 1; the
    // backward pass then gives x[0] = 1.5 - 0.5 = 1.
    gamma[k] = (1.0f / beta) * self[k - 1][k];
    beta = self[k][k] - self[k][k - 1] * gamma[k];
    if (beta == 0.0f) return false;
    x[k] = (b[k] - self[k][k - 1] * x[k - 1]) / beta;
  }
  for (int k = n - 2; k >= 0; k--) x[k] -= gamma[k + 1] * x[k + 1];
  return true;
}

// Solves against one unit vector at a time; the solution for unit vector i is column i of the
// inverse. inv must be a different matrix, since each solve reads this one again.
void kyMatX::TriDiagonal_Inverse(kyMatX& inv) const {
  const int n = rows;
  inv.SetDimensions(n, n);
  KY_MATX_STACK_VECTOR(b, n);
  KY_MATX_STACK_VECTOR(x, n);
  b.Zero();
  x.Zero();
  for (int i = 0; i < n; i++) {
    b[i] = 1.0f;
    TriDiagonal_Solve(x, b);
    for (int j = 0; j < n; j++) inv[j][i] = x[j];
    // Restores b to zeros so that the next pass again has a single one in it.
    b[i] = 0.0f;
  }
}

void kyMatX::TriDiagonal_ClearOutside() {
  const kyMatXRows self = Rows();
  const int n = rows;
  for (int i = 0; i < n - 2; i++) {
    for (int j = i + 2; j < n; j++) {
      self[i][j] = 0.0f;
      self[j][i] = 0.0f;
    }
  }
}

// Reads the diagonal and the elements just below it; the ones above are taken to be equal. e[j]
// couples j and j + 1, and its last entry stays zero, as TriDiagonal_QLImplicit expects.
bool kyMatX::Eigen_SolveSymmetricTriDiagonal(kyVecX& eigenValues) {
  const kyMatXRows self = Rows();
  const int n = rows;
  eigenValues.SetLength(n);
  KY_MATX_STACK_VECTOR(e, n);
  e.Zero();
  for (int j = 0; j < n - 1; j++) {
    eigenValues[j] = self[j][j];
    e[j] = self[j + 1][j];
  }
  if (n > 0) eigenValues[n - 1] = self[n - 1][n - 1];
  // Must follow the reads above, because it overwrites the matrix. The QL rotations then build the
  // eigenvectors up from the identity.
  Identity();
  return TriDiagonal_QLImplicit(eigenValues, e);
}

// The matrix is replaced by the eigenvectors, one per column. Eigenvalues come out in no set
// order; the sort methods reorder both together.
bool kyMatX::Eigen_SolveSymmetric(kyVecX& eigenValues) {
  const int n = rows;
  eigenValues.SetLength(n);
  KY_MATX_STACK_VECTOR(e, n);
  HouseholderTridiagonalize(eigenValues, e);
  return TriDiagonal_QLImplicit(eigenValues, e);
}

// Works from the last row upwards, using the lower triangle only: each Householder reflection
// leaves row i with a single element beside the diagonal. The second half multiplies the
// reflections together in the same storage, which then holds the orthogonal matrix.
void kyMatX::HouseholderTridiagonalize(kyVecX& d, kyVecX& e) {
  const int n = rows;
  d.SetLength(n);
  e.SetLength(n);
  float* const dv = d.ToFloatPtr();
  float* const ev = e.ToFloatPtr();
  const kyMatXRows a = Rows();
  for (int i = n - 1; i > 0; i--) {
    const int l = i - 1;
    float h = 0.0f;
    if (l > 0) {
      float scale = 0.0f;
      // Dividing by the sum of magnitudes keeps the squares in range. A zero sum means the row is
      // already clear, so h stays 0 and marks that no reflection was made.
      for (int k = 0; k <= l; k++) scale += std::fabs(a[i][k]);
      if (scale == 0.0f) {
        ev[i] = a[i][l];
      } else {
        const float invScale = 1.0f / scale;
        for (int k = 0; k <= l; k++) {
          a[i][k] *= invScale;
          h += a[i][k] * a[i][k];
        }
        float f = a[i][l];
        // g takes the sign opposite to f so that f - g does not cancel. For a row part (3, 4),
        // scale is 7, f = 4/7, g = -5/7 and ev[i] = -5.
        float g = f > 0.0f ? -std::sqrt(h) : std::sqrt(h);
        ev[i] = scale * g;
        h -= f * g;
        a[i][l] = f - g;
        const float t = 1.0f / h;
        f = 0.0f;
        for (int j = 0; j <= l; j++) {
          // Column i above the diagonal is free, so it stores the reflection vector divided by h
          // for the accumulation further down.
          a[j][i] = t * a[i][j];
          g = 0.0f;
          for (int k = 0; k <= j; k++) g += a[j][k] * a[i][k];
          // Only the lower triangle is kept current, so elements right of the diagonal are read
          // from their mirrored place.
          for (int k = j + 1; k <= l; k++) g += a[k][j] * a[i][k];
          ev[j] = t * g;
          f += ev[j] * a[i][j];
        }
        const float hh = t * (0.5f * f);
        for (int j = 0; j <= l; j++) {
          f = a[i][j];
          g = ev[j] - hh * f;
          ev[j] = g;
          // Row j needs ev[0] to ev[j], which are final by now, so the symmetric rank-two update
          // can run in the same loop.
          for (int k = 0; k <= j; k++) a[j][k] -= f * ev[k] + g * a[i][k];
        }
      }
    } else {
      ev[i] = a[i][l];
    }
    dv[i] = h;
  }
  if (n > 0) {
    dv[0] = 0.0f;
    ev[0] = 0.0f;
  }
  float* g = KY_MATX_STACK_FLOATS(n);
  for (int i = 0; i < n; i++) {
    // dv[i] still holds h from the reduction; zero means row i has no reflection to apply.
    if (dv[i] != 0.0f) {
      // Each column's factor reads only that column and row i, so all factors are formed first and
      // the columns updated after, both walking the storage row by row.
      for (int j = 0; j < i; j++) g[j] = 0.0f;
      for (int k = 0; k < i; k++) {
        const float aik = a[i][k];
        const float* rowK = a[k];
        for (int j = 0; j < i; j++) g[j] += aik * rowK[j];
      }
      for (int k = 0; k < i; k++) {
        float* rowK = a[k];
        const float aki = rowK[i];
        for (int j = 0; j < i; j++) rowK[j] -= g[j] * aki;
      }
    }
    // The finished diagonal element must be saved before row and column i become those of the
    // identity, which the next pass expects.
    dv[i] = a[i][i];
    a[i][i] = 1.0f;
    for (int j = 0; j < i; j++) a[j][i] = a[i][j] = 0.0f;
  }
  // Shifts the off-diagonal elements down so that ev[i] couples i and i + 1.
  for (int i = 1; i < n; i++) ev[i - 1] = ev[i];
  if (n > 0) ev[n - 1] = 0.0f;
}

namespace {

void TransposeSquare(const kyMatXRows& a, int n) {
  for (int i = 0; i < n; i++) {
    for (int j = i + 1; j < n; j++) {
      const float t = a[i][j];
      a[i][j] = a[j][i];
      a[j][i] = t;
    }
  }
}

}  // namespace

bool kyMatX::TriDiagonal_QLImplicit(kyVecX& d, kyVecX& e) {
  float* const dv = d.ToFloatPtr();
  float* const ev = e.ToFloatPtr();
  const int n = rows;
  const kyMatXRows a = Rows();
  // The rotations work on the transposed storage, where each touches two contiguous rows; the
  // arithmetic is the same, and the matrix is transposed back on every return.
  TransposeSquare(a, n);
  for (int l = 0; l < n; l++) {
    int sweeps = 0;
    for (;;) {
      int m;
      for (m = l; m < n - 1; m++) {
        const float dd = std::fabs(dv[m]) + std::fabs(dv[m + 1]);
        // An off-diagonal element counts as zero when adding it no longer changes the neighbouring
        // diagonal magnitudes: in single precision 2 + 1e-8 is still 2. If none is found, m ends
        // at n - 1.
        if (std::fabs(ev[m]) + dd == dd) break;
      }
      if (m == l) break;
      // ev[l] is not zero here, since the search would have stopped at l. The shift comes from the
      // 2 x 2 block at l, and the sign choice below adds magnitudes instead of cancelling them.
      float g = (dv[l + 1] - dv[l]) / (2.0f * ev[l]);
      float r = std::sqrt(g * g + 1.0f);
      g = dv[m] - dv[l] + ev[l] / (g < 0.0f ? g - r : g + r);
      float s = 1.0f, c = 1.0f, p = 0.0f;
      for (int i = m - 1; i >= l; i--) {
        const float f = s * ev[i];
        const float b = c * ev[i];
        // Dividing the smaller value by the larger keeps the ratio within one, so its square
        // cannot overflow.
        if (std::fabs(g) <= std::fabs(f)) {
          const float q = g / f;
          const float u = std::sqrt(q * q + 1.0f);
          ev[i + 1] = f * u;
          s = 1.0f / u;
          c = q * s;
        } else {
          const float q = f / g;
          const float u = std::sqrt(q * q + 1.0f);
          ev[i + 1] = g * u;
          c = 1.0f / u;
          s = q * c;
        }
        g = dv[i + 1] - p;
        r = (dv[i] - g) * s + 2.0f * c * b;
        p = s * r;
        dv[i + 1] = g + p;
        g = c * r - b;
        // Columns i and i + 1 of the matrix are rows i and i + 1 of the transposed storage.
        float* rowI = a[i];
        float* rowNext = a[i + 1];
        for (int k = 0; k < n; k++) {
          const float t = rowNext[k];
          rowNext[k] = s * rowI[k] + c * t;
          rowI[k] = c * rowI[k] - s * t;
        }
      }
      dv[l] -= p;
      ev[l] = g;
      ev[m] = 0.0f;
      // The count restarts for each l. The last permitted sweep fails at once, without another
      // convergence test.
      if (++sweeps == QL_MAX_SWEEPS) {
        TransposeSquare(a, n);
        return false;
      }
    }
  }
  TransposeSquare(a, n);
  return true;
}

// Selection sort, which needs at most n - 1 column swaps. Each swap moves a value and its vector
// together, so eigenvalue i still belongs to column i.
void kyMatX::Eigen_SortIncreasing(kyVecX& eigenValues) {
  const int n = rows;
  for (int i = 0; i < n - 1; i++) {
    int best = i;
    for (int j = i + 1; j < n; j++) {
      if (eigenValues[j] < eigenValues[best]) best = j;
    }
    if (best != i) {
      const float t = eigenValues[i];
      eigenValues[i] = eigenValues[best];
      eigenValues[best] = t;
      SwapColumns(i, best);
    }
  }
}

void kyMatX::Eigen_SortDecreasing(kyVecX& eigenValues) {
  const int n = rows;
  for (int i = 0; i < n - 1; i++) {
    int best = i;
    for (int j = i + 1; j < n; j++) {
      // The strict comparison avoids swapping equal values.
      if (eigenValues[j] > eigenValues[best]) best = j;
    }
    if (best != i) {
      const float t = eigenValues[i];
      eigenValues[i] = eigenValues[best];
      eigenValues[best] = t;
      SwapColumns(i, best);
    }
  }
}
