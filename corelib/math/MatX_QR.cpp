// Householder QR factorisation of square kyMatX, its solves, and Givens updates of an explicit Q, R pair.
// Packed form: column k on and below the diagonal holds the reflection vector u_k with
// H_k = I - u_k * u_k^T / c[k]; the strict upper part holds R, d holds R's diagonal.
#include "corelib/math/MatX.h"

// Returns false when a diagonal entry of R is zero, yet still finishes the packed form, so the
// factors can be extracted but not used for solving. c and d must already hold n entries.
bool kyMatX::QR_Factor(kyVecX& c, kyVecX& d) {
  const kyMatXRows self = Rows();
  const int n = rows;
  bool singular = false;
  float* tau = KY_MATX_STACK_FLOATS(n);
  for (int k = 0; k < n - 1; k++) {
    // Dividing by the largest magnitude keeps the squares from overflowing or vanishing. Column
    // (3, 4) becomes (0.75, 1), sigma is 1.25, u is (2, 1), c is 2.5 and d is -5.
    float scale = 0.0f;
    for (int i = k; i < n; i++) {
      const float a = std::fabs(self[i][k]);
      if (a > scale) scale = a;
    }
    if (scale == 0.0f) {
      singular = true;
      // A zero c[k] marks a skipped reflection, which BuildQ takes as the identity.
      c[k] = d[k] = 0.0f;
      continue;
    }
    const float inv = 1.0f / scale;
    for (int i = k; i < n; i++) self[i][k] *= inv;
    float sum = 0.0f;
    for (int i = k; i < n; i++) sum += self[i][k] * self[i][k];
    float sigma = std::sqrt(sum);
    // sigma takes the sign of the diagonal entry so that the addition below can't cancel.
    if (self[k][k] < 0.0f) sigma = -sigma;
    self[k][k] += sigma;
    c[k] = sigma * self[k][k];
    d[k] = -scale * sigma;
    // The reflection applied to the columns to the right, row by row through the storage.
    for (int j = k + 1; j < n; j++) tau[j] = 0.0f;
    for (int i = k; i < n; i++) {
      const float* row = self[i];
      const float u = row[k];
      for (int j = k + 1; j < n; j++) tau[j] += u * row[j];
    }
    const float ck = c[k];
    for (int j = k + 1; j < n; j++) tau[j] /= ck;
    for (int i = k; i < n; i++) {
      float* row = self[i];
      const float u = row[k];
      for (int j = k + 1; j < n; j++) row[j] -= tau[j] * u;
    }
  }
  // The last column needs no reflection; its remaining entry is R's diagonal.
  if (n > 0) d[n - 1] = self[n - 1][n - 1];
  if (singular || (n > 0 && d[n - 1] == 0.0f)) return false;
  return true;
}

// Applies H_0, H_1 and so on to b, which yields Q^T * b, then back-substitutes through R. It
// divides by the entries of c and d, so QR_Factor must have returned true. x may be b itself,
// because b is copied first.
void kyMatX::QR_Solve(kyVecX& x, const kyVecX& b, const kyVecX& c, const kyVecX& d) const {
  const kyMatXRows self = Rows();
  const int n = rows;
  for (int i = 0; i < n; i++) x[i] = b[i];
  for (int j = 0; j < n - 1; j++) {
    float s = 0.0f;
    for (int i = j; i < n; i++) s += self[i][j] * x[i];
    const float tau = s / c[j];
    for (int i = j; i < n; i++) x[i] -= tau * self[i][j];
  }
  for (int i = n - 1; i >= 0; i--) {
    float s = x[i];
    for (int k = i + 1; k < n; k++) s -= self[i][k] * x[k];
    x[i] = s / d[i];
  }
}

// Solves with an explicit pair. Only R's upper triangle is read, so rounding residue left below
// the diagonal by the Givens updates has no effect.
void kyMatX::QR_Solve(kyVecX& x, const kyVecX& b, const kyMatX& Q, const kyMatX& R) {
  const int n = Q.GetRows();
  kySIMD::activeProcessor->MatX_TransposeMulVecX(x, Q, b);
  for (int i = n - 1; i >= 0; i--) {
    float s = x[i];
    for (int j = i + 1; j < n; j++) s -= R[i][j] * x[j];
    x[i] = s / R[i][i];
  }
}

// Has the same precondition as the packed QR_Solve: no zero in d, nor in c before its last entry.
void kyMatX::QR_Inverse(kyMatX& inv, const kyVecX& c, const kyVecX& d) const {
  const int n = rows;
  inv.SetDimensions(n, n);
  InverseByUnitColumns(inv, n, [&](kyVecX& x, const kyVecX& b) { QR_Solve(x, b, c, d); });
}

namespace {

// Q = H_0 * H_1 * ... * H_{n-2} from the packed reflections.
void BuildQ(kyMatX& matrixQ, const kyMatX& packed, const kyVecX& c) {
  const int n = packed.GetRows();
  matrixQ.Identity(n, n);
  const kyMatXRows Q = matrixQ.Rows();
  const kyMatXRows a = packed.Rows();
  for (int k = 0; k < n - 1; k++) {
    if (c[k] == 0.0f) continue;
    // Multiplies Q by H_k from the right, one row of Q at a time. Columns before k stay as they
    // are because u_k has no entries there.
    for (int l = 0; l < n; l++) {
      float s = 0.0f;
      for (int m = k; m < n; m++) s += a[m][k] * Q[l][m];
      const float f = s / c[k];
      for (int m = k; m < n; m++) Q[l][m] -= f * a[m][k];
    }
  }
}

}  // namespace

// R's diagonal must come from d, since the packed diagonal holds the leading entries of the
// reflection vectors. Q and R have to be separate from this matrix, which is read throughout.
void kyMatX::QR_ExtractFactors(kyMatX& Q, kyMatX& R, const kyVecX& c, const kyVecX& d) const {
  const kyMatXRows self = Rows();
  const int n = rows;
  BuildQ(Q, *this, c);
  R.Zero(n, n);
  for (int m = 0; m < n; m++) {
    R[m][m] = d[m];
    for (int f = m + 1; f < n; f++) R[m][f] = self[m][f];
  }
}

void kyMatX::QR_Reconstruct(kyMatX& m, const kyVecX& c, const kyVecX& d) const {
  const kyMatXRows self = Rows();
  const int n = rows;
  kyMatX Q;
  BuildQ(Q, *this, c);
  m.SetDimensions(n, n);
  for (int j = 0; j < n; j++) {
    for (int k = 0; k < n; k++) {
      // The diagonal term of R comes from d and the terms above it from the packed upper part.
      float s = Q[j][k] * d[k];
      for (int l = 0; l < k; l++) s += Q[j][l] * self[l][k];
      m[j][k] = s;
    }
  }
}

// Rotates rows i and i + 1 of R, and the same columns of Q, so that Q * R stays unchanged. The
// rotation is cosine = a / h, sine = b / h with h = sqrt(a * a + b * b). Dividing the smaller by
// the larger keeps f within [-1, 1], and a = b = 0 gives a quarter turn instead of a division by
// zero.
void kyMatX::QR_ApplyGivens(kyMatX& R, int i, float a, float b) {
  const kyMatXRows self = Rows();
  const int nRows = rows;
  float cosine, sine;
  if (a == 0.0f) {
    cosine = 0.0f;
    sine = b >= 0.0f ? 1.0f : -1.0f;
  } else if (std::fabs(a) > std::fabs(b)) {
    const float f = b / a;
    const float t = 1.0f / std::sqrt(1.0f + f * f);
    cosine = a < 0.0f ? -t : t;
    sine = f * cosine;
  } else {
    const float f = a / b;
    const float t = 1.0f / std::sqrt(1.0f + f * f);
    sine = b < 0.0f ? -t : t;
    cosine = f * sine;
  }
  const int n = R.GetColumns();
  // Starting at column i is enough only while both rows are zero to its left.
  for (int j = i; j < n; j++) {
    const float y = R[i][j];
    const float z = R[i + 1][j];
    R[i][j] = cosine * y - sine * z;
    R[i + 1][j] = sine * y + cosine * z;
  }
  for (int j = 0; j < nRows; j++) {
    const float y = self[j][i];
    const float z = self[j][i + 1];
    self[j][i] = cosine * y - sine * z;
    self[j][i + 1] = sine * y + cosine * z;
  }
}

// Uses A + alpha * v * w^T = Q * (R + u * w^T) with u = alpha * Q^T * v. Rotations from the bottom
// up fold u into its first entry, which fills R's first subdiagonal; a second series clears it
// again.
bool kyMatX::QR_UpdateRankOne(kyMatX& R, const kyVecX& v, const kyVecX& w, float alpha) {
  const int n = rows;
  KY_MATX_STACK_VECTOR(u, v.GetSize());
  kySIMD::activeProcessor->MatX_TransposeMulVecX(u, *this, v);
  u *= alpha;
  // Trailing zeros of u need no rotation, so both series stop at the last nonzero entry.
  int k = n - 1;
  while (k > 0 && u[k] == 0.0f) k--;
  for (int i = k - 1; i >= 0; i--) {
    QR_ApplyGivens(R, i, u[i], -u[i + 1]);
    if (u[i] == 0.0f) {
      u[i] = std::fabs(u[i + 1]);
    } else {
      float p, q;
      if (std::fabs(u[i]) > std::fabs(u[i + 1])) {
        p = std::fabs(u[i]);
        q = u[i + 1] / u[i];
      } else {
        p = std::fabs(u[i + 1]);
        q = u[i] / u[i + 1];
      }
      // Keeps the rotated length without squaring large values: for u = (3, 4), p = 4 and q = 0.75
      // give 5.
      u[i] = p * std::sqrt(1.0f + q * q);
    }
  }
  // With u reduced to one entry, the whole outer product falls on row 0.
  for (int j = 0; j < n; j++) R[0][j] += u[0] * w[j];
  for (int i = 0; i < k; i++) QR_ApplyGivens(R, i, -R[i][i], R[i + 1][i]);
  return true;
}

// Adds v to column r and then w to row r, so entry (r, r) receives both v[r] and w[r].
bool kyMatX::QR_UpdateRowColumn(kyMatX& R, const kyVecX& v, const kyVecX& w, int r) {
  const int n = rows > columns ? rows : columns;
  KY_MATX_STACK_VECTOR(e, n);
  e.Zero();
  e[r] = 1.0f;
  QR_UpdateRankOne(R, v, e, 1.0f);
  QR_UpdateRankOne(R, e, w, 1.0f);
  return true;
}

// Starts from both factors bordered with a 1 in the corner and relies on Resize zeroing the other
// new cells. Taking 1 from v1[n] cancels that corner, which ends as v[n] + w[n]; w therefore needs
// n + 1 entries, with w[n] zero if v holds the corner.
bool kyMatX::QR_UpdateIncrement(kyMatX& R, const kyVecX& v, const kyVecX& w) {
  const int n = rows;
  Resize(n + 1, n + 1, true);
  const kyMatXRows self = Rows();
  self[n][n] = 1.0f;
  R.Resize(n + 1, n + 1, true);
  R[n][n] = 1.0f;
  KY_MATX_STACK_VECTOR(v1, n + 1);
  for (int i = 0; i <= n; i++) v1[i] = v[i];
  v1[n] -= 1.0f;
  return QR_UpdateRowColumn(R, v1, w, n);
}

// The update has to come before the deletions: row and column r can be dropped from both factors
// only once they are decoupled from the rest of the product.
bool kyMatX::QR_UpdateDecrement(kyMatX& R, const kyVecX& v, const kyVecX& w, int r) {
  const int n = rows;
  KY_MATX_STACK_VECTOR(v1, n);
  KY_MATX_STACK_VECTOR(w1, n);
  DecrementChange(v, w, r, v1, w1);
  if (!QR_UpdateRowColumn(R, v1, w1, r)) return false;
  DeleteRowColumn(r);
  R.DeleteRowColumn(r);
  return true;
}
