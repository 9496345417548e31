// In-place inverses of square kyMatX and O(n^2) updates of a held inverse as its matrix changes.
#include "corelib/math/MatX.h"
#include "corelib/math/Matrix.h"

namespace {

// The fixed-size inverses refuse a smaller absolute determinant.
constexpr float INVERSE_MIN_DETERMINANT = 1e-14f;

}  // namespace

// Expects a square matrix, as only rows selects the method. Sizes 1 to 6 use direct inverses;
// others go through LU factorisation.
bool kyMatX::InverseSelf() {
  switch (rows) {
    case 1:
      if (std::fabs(data[0]) < INVERSE_MIN_DETERMINANT) return false;
      data[0] = 1.0f / data[0];
      return true;
    // The storage of an N x N matrix has the layout of the fixed-size matrix of that size.
    case 2: return reinterpret_cast<kyMat2*>(data)->InverseSelf();
    case 3: return reinterpret_cast<kyMat3*>(data)->InverseSelf();
    case 4: return reinterpret_cast<kyMat4*>(data)->InverseSelf();
    case 5: return reinterpret_cast<kyMat5*>(data)->InverseSelf();
    case 6: return reinterpret_cast<kyMat6*>(data)->InverseSelf();
    default: return Inverse_LU();
  }
}

// Factors a copy and solves for one unit vector per column. Results are written only after the
// factorisation succeeds, so a false return leaves the matrix as it was.
bool kyMatX::Inverse_LU() {
  const kyMatXRows self = Rows();
  const int n = rows;
  KY_MATX_STACK_MATRIX(lu, n, n);
  kySIMD::activeProcessor->Copy16(lu.ToFloatPtr(), data, n * n);
  int* index = static_cast<int*>(alloca((n + 1) * sizeof(int)));
  if (!lu.LU_Factor(index, nullptr)) return false;
  KY_MATX_STACK_VECTOR(b, n);
  KY_MATX_STACK_VECTOR(y, n);
  b.Zero();
  for (int i = 0; i < n; i++) {
    b[i] = 1.0f;
    for (int m = 0; m < n; m++) {
      const float* row = lu[m];
      // index[m] names the original row that pivoting moved to row m. There is no division in this
      // pass because the diagonal of L is an implied one.
      float s = b[index[m]];
      for (int t = 0; t < m; t++) s -= row[t] * y[t];
      y[m] = s;
    }
    for (int m = n - 1; m >= 0; m--) {
      const float* row = lu[m];
      float s = y[m];
      for (int t = m + 1; t < n; t++) s -= row[t] * y[t];
      // y is reused for the backward pass: entries above m are already final, while y[m] still
      // holds the forward result.
      y[m] = s / row[m];
    }
    for (int m = 0; m < n; m++) self[m][i] = y[m];
    b[i] = 0.0f;
  }
  return true;
}

// Gauss-Jordan elimination in place with full pivoting: each step takes the largest element
// outside the used rows and columns. A zero best means the matrix is singular, and it is then left
// partly reduced.
bool kyMatX::Inverse_GaussJordan() {
  const kyMatXRows self = Rows();
  const int n = rows;
  int* pivotRow = static_cast<int*>(alloca((n + 1) * sizeof(int)));
  int* pivotColumn = static_cast<int*>(alloca((n + 1) * sizeof(int)));
  unsigned char* used = static_cast<unsigned char*>(alloca(n + 1));
  for (int i = 0; i < n; i++) used[i] = 0;

  for (int i = 0; i < n; i++) {
    float best = 0.0f;
    int r = 0;
    int c = 0;
    for (int j = 0; j < n; j++) {
      if (used[j]) continue;
      for (int k = 0; k < n; k++) {
        if (used[k]) continue;
        const float a = std::fabs(self[j][k]);
        if (a > best) {
          best = a;
          r = j;
          c = k;
        }
      }
    }
    if (best == 0.0f) return false;
    used[c] = 1;
    // Brings the pivot onto the diagonal, so one used flag covers both row c and column c.
    if (r != c) SwapRows(r, c);
    pivotRow[i] = r;
    pivotColumn[i] = c;

    float* rowC = self[c];
    const float p = rowC[c];
    // Storing one before the scaling leaves 1 / p in the pivot's place, so the inverse grows
    // inside the matrix: a lone 4 becomes 1 and then 0.25. Clearing rowL[c] below serves the same
    // purpose.
    rowC[c] = 1.0f;
    const float invP = 1.0f / p;
    for (int k = 0; k < n; k++) rowC[k] *= invP;
    for (int l = 0; l < n; l++) {
      if (l == c) continue;
      float* rowL = self[l];
      const float d = rowL[c];
      rowL[c] = 0.0f;
      for (int k = 0; k < n; k++) rowL[k] -= d * rowC[k];
    }
  }
  // Row swaps of the matrix are column swaps of its inverse, and they have to be undone in reverse
  // order.
  for (int i = n - 1; i >= 0; i--) {
    if (pivotRow[i] != pivotColumn[i]) SwapColumns(pivotRow[i], pivotColumn[i]);
  }
  return true;
}

// Goes downwards because row i needs the rows above already inverted. For rows (2, 0) and (1, 4),
// the lower left element becomes -(1 * 0.5) * 0.25 = -0.125. A zero diagonal returns false with
// the earlier rows already replaced.
bool kyMatX::LowerTriangularInverse() {
  const kyMatXRows self = Rows();
  const int n = rows;
  for (int i = 0; i < n; i++) {
    float* rowI = self[i];
    const float a = rowI[i];
    if (a == 0.0f) return false;
    const float invA = 1.0f / a;
    rowI[i] = invA;
    for (int j = 0; j < i; j++) {
      float sum = 0.0f;
      for (int k = j; k < i; k++) sum -= rowI[k] * self[k][j];
      rowI[j] = sum * invA;
    }
  }
  return true;
}

bool kyMatX::UpperTriangularInverse() {
  const kyMatXRows self = Rows();
  const int n = rows;
  for (int i = n - 1; i >= 0; i--) {
    float* rowI = self[i];
    const float a = rowI[i];
    if (a == 0.0f) return false;
    const float invA = 1.0f / a;
    rowI[i] = invA;
    // The mirror of the lower case: j descends so that the elements of row i still to be read keep
    // their original values.
    for (int j = n - 1; j > i; j--) {
      float sum = 0.0f;
      for (int k = j; k > i; k--) sum -= rowI[k] * self[k][j];
      rowI[j] = sum * invA;
    }
  }
  return true;
}

// Sherman-Morrison update of a held inverse for the change alpha * v * transpose(w). With inverse
// 0.5, v = w = 1 and alpha = 2: y = z = 0.5, beta = 2, f = 1, and the result is 0.25, the inverse
// of 2 + 2. A zero beta means the changed matrix is singular; nothing has been written by then.
bool kyMatX::Inverse_UpdateRankOne(const kyVecX& v, const kyVecX& w, float alpha) {
  const kyMatXRows self = Rows();
  const int nColumns = columns;
  const int n = rows;
  KY_MATX_STACK_VECTOR(y, n);
  KY_MATX_STACK_VECTOR(z, n);
  kySIMD::activeProcessor->MatX_MultiplyVecX(y, *this, v);
  kySIMD::activeProcessor->MatX_TransposeMulVecX(z, *this, w);
  float dot = 0.0f;
  for (int i = 0; i < w.GetSize(); i++) dot += w[i] * y[i];
  const float beta = 1.0f + alpha * dot;
  if (beta == 0.0f) return false;
  const float f = alpha / beta;
  for (int j = 0; j < n; j++) {
    float* row = self[j];
    const float fy = f * y[j];
    for (int k = 0; k < nColumns; k++) row[k] -= fy * z[k];
  }
  return true;
}

// Applies the column change and then the row change as two rank-one updates. If the second fails,
// the first stays applied. A singular matrix between the two also returns false.
bool kyMatX::Inverse_UpdateRowColumn(const kyVecX& v, const kyVecX& w, int r) {
  const int n = rows > columns ? rows : columns;
  KY_MATX_STACK_VECTOR(e, n);
  e.Zero();
  e[r] = 1.0f;
  if (!Inverse_UpdateRankOne(v, e, 1.0f)) return false;
  return Inverse_UpdateRankOne(e, w, 1.0f);
}

bool kyMatX::Inverse_UpdateIncrement(const kyVecX& v, const kyVecX& w) {
  const int n = rows;
  Resize(n + 1, n + 1, true);
  const kyMatXRows self = Rows();
  // The old inverse must now be bordered by zeros; with a one in the corner it is the inverse of
  // the old matrix extended by an identity row and column.
  self[n][n] = 1.0f;
  KY_MATX_STACK_VECTOR(v1, n + 1);
  for (int i = 0; i <= n; i++) v1[i] = v[i];
  // Removes the one already in the corner. w is used over its full length, so the corner ends as
  // v[n] + w[n].
  v1[n] -= 1.0f;
  return Inverse_UpdateRowColumn(v1, w, n);
}

// Builds the changes that turn column r, given as v, and row r, given as w, into those of the
// identity. The corner is handled by v1 alone, so w1[r] is zero to avoid counting it twice.
void kyMatX::DecrementChange(const kyVecX& v, const kyVecX& w, int r, kyVecX& v1, kyVecX& w1) {
  const int n = v1.GetSize();
  for (int i = 0; i < n; i++) {
    v1[i] = -v[i];
    w1[i] = -w[i];
  }
  v1[r] += 1.0f;
  w1[r] = 0.0f;
}

bool kyMatX::Inverse_UpdateDecrement(const kyVecX& v, const kyVecX& w, int r) {
  const int n = rows;
  KY_MATX_STACK_VECTOR(v1, n);
  KY_MATX_STACK_VECTOR(w1, n);
  DecrementChange(v, w, r, v1, w1);
  if (!Inverse_UpdateRowColumn(v1, w1, r)) return false;
  // Row and column r are now decoupled from the rest, so deleting them leaves the inverse of the
  // smaller matrix. The deletion must come after the update, and a failed update skips it.
  DeleteRowColumn(r);
  return true;
}
