// Structural edits, plain-matrix updates and property tests of kyMatX.
#include <cstring>

#include "corelib/math/MatX.h"

// ---------------------------------------------------------------------------------------------
// Structural edits

kyMatX& kyMatX::SwapRows(int r1, int r2) {
  if (r1 == r2) return *this;
  // Rows lie back to back with a stride of exactly columns floats, so a whole row moves as one
  // block through a stack buffer. Equal indices return earlier because memcpy does not allow a
  // range to be copied onto itself.
  float* tmp = KY_MATX_STACK_FLOATS(columns);
  float* a = data + r1 * columns;
  float* b = data + r2 * columns;
  std::memcpy(tmp, a, columns * sizeof(float));
  std::memcpy(a, b, columns * sizeof(float));
  std::memcpy(b, tmp, columns * sizeof(float));
  return *this;
}

// A column is spread over the rows, so the exchange goes element by element. The eigenvalue sorts
// use it to keep vectors beside their values, and Inverse_GaussJordan uses it to undo its row
// pivoting.
kyMatX& kyMatX::SwapColumns(int c1, int c2) {
  for (int i = 0; i < rows; i++) {
    float* row = data + i * columns;
    const float t = row[c1];
    row[c1] = row[c2];
    row[c2] = t;
  }
  return *this;
}

kyMatX& kyMatX::DeleteRow(int r) {
  // Lowering the count first makes rows - r the number of rows behind r: with 4 rows and r = 1,
  // rows becomes 3 and 2 rows move up. For the last row nothing moves.
  rows--;
  // Source and destination overlap when more than one row moves, hence memmove.
  std::memmove(data + r * columns, data + (r + 1) * columns, static_cast<size_t>(rows - r) * columns * sizeof(float));
  return *this;
}

// Compacts the storage in place; r is a column index here.
kyMatX& kyMatX::DeleteColumn(int r) {
  const int newColumns = columns - 1;
  int out = 0;
  for (int i = 0; i < rows; i++) {
    for (int j = 0; j < columns; j++) {
      // out advances at most once per element read, so it never passes the read position and no
      // element is lost before it is copied. In a 2 x 3 matrix with r = 1, elements 0, 2, 3 and 5
      // move to 0 through 3.
      if (j != r) data[out++] = data[i * columns + j];
    }
  }
  // The reads above need the old stride, so columns changes only after the loop.
  columns = newColumns;
  return *this;
}

// Needs a square matrix, because n is both the row count and the stride. With n = 3 and r = 1,
// elements 0, 2, 6 and 8 become the new 2 x 2 matrix.
kyMatX& kyMatX::DeleteRowColumn(int r) {
  const int n = rows;
  int out = 0;
  for (int i = 0; i < n; i++) {
    if (i == r) continue;
    for (int j = 0; j < n; j++) {
      if (j != r) data[out++] = data[i * n + j];
    }
  }
  rows = columns = n - 1;
  return *this;
}

void kyMatX::ZeroAboveDiagonal() {
  for (int i = 0; i < rows; i++) {
    for (int j = i + 1; j < columns; j++) data[i * columns + j] = 0.0f;
  }
}

void kyMatX::ZeroBelowDiagonal() {
  for (int i = 1; i < rows; i++) {
    // The second bound keeps a matrix with more rows than columns from writing past the end of a
    // row.
    for (int j = 0; j < i && j < columns; j++) data[i * columns + j] = 0.0f;
  }
}

void kyMatX::FromDiagonal(const kyVecX& v) {
  const int n = v.GetSize();
  Zero(n, n);
  for (int i = 0; i < n; i++) data[i * n + i] = v[i];
}

// ---------------------------------------------------------------------------------------------
// Updates of the plain matrix

void kyMatX::Update_RankOne(const kyVecX& v, const kyVecX& w, float alpha) {
  for (int i = 0; i < rows; i++) {
    // Adds alpha * v * transpose(w): the factor alpha * v[i] is constant along row i. v needs an
    // element for each row and w one for each column.
    const float s = alpha * v[i];
    float* row = data + i * columns;
    for (int j = 0; j < columns; j++) row[j] += s * w[j];
  }
}

void kyMatX::Update_RankOneSymmetric(const kyVecX& v, float alpha) {
  for (int i = 0; i < rows; i++) {
    const float s = alpha * v[i];
    float* row = data + i * columns;
    for (int j = 0; j < columns; j++) row[j] += s * v[j];
  }
}

// The element at (r, r) is on both passes and receives v[r] + w[r]. Inverse_UpdateRowColumn
// follows the same convention.
void kyMatX::Update_RowColumn(const kyVecX& v, const kyVecX& w, int r) {
  for (int i = 0; i < rows; i++) data[i * columns + r] += v[i];
  for (int j = 0; j < columns; j++) data[r * columns + j] += w[j];
}

// Unlike Update_RowColumn with v passed twice, the diagonal element gets v[r] once, not twice,
// which is why the loop skips r.
void kyMatX::Update_RowColumnSymmetric(const kyVecX& v, int r) {
  for (int i = 0; i < rows; i++) {
    if (i == r) continue;
    data[r * columns + i] += v[i];
    data[i * columns + r] += v[i];
  }
  data[r * columns + r] += v[r];
}

void kyMatX::Update_Increment(const kyVecX& v, const kyVecX& w) {
  Resize(rows + 1, columns + 1, false);
  // Taken after Resize, so it is the index of the new column. The corner comes from v[last]; the
  // last element of w is not read.
  const int last = columns - 1;
  for (int i = 0; i < rows; i++) data[i * columns + last] = v[i];
  for (int j = 0; j < last; j++) data[(rows - 1) * columns + j] = w[j];
}

void kyMatX::Update_IncrementSymmetric(const kyVecX& v) {
  Resize(rows + 1, columns + 1, false);
  const int last = columns - 1;
  for (int i = 0; i < rows - 1; i++) data[i * columns + last] = v[i];
  for (int j = 0; j < columns; j++) data[(rows - 1) * columns + j] = v[j];
}

// A plain matrix only loses the row and column, whereas Inverse_UpdateDecrement must adjust the
// remaining elements before it deletes.
void kyMatX::Update_Decrement(int r) { DeleteRowColumn(r); }

// ---------------------------------------------------------------------------------------------
// Property tests

bool kyMatX::IsZMatrix(float epsilon) const {
  if (rows != columns) return false;
  for (int i = 0; i < rows; i++) {
    for (int j = 0; j < columns; j++) {
      // Only off-diagonal elements are restricted. The negated comparison also rejects NaN, which
      // a plain > would let through.
      if (i != j && !(data[i * columns + j] <= epsilon)) return false;
    }
  }
  return true;
}

bool kyMatX::IsOrthogonal(float epsilon) const {
  if (rows != columns) return false;
  // Row i times row j: the product with the transpose, which is the identity for every rotation.
  for (int i = 0; i < rows; i++) {
    for (int j = 0; j < rows; j++) {
      const float* a = data + i * columns;
      const float* b = data + j * columns;
      float s = 0.0f;
      for (int k = 0; k < columns; k++) s += a[k] * b[k];
      const float target = i == j ? 1.0f : 0.0f;
      if (!(std::fabs(s - target) <= epsilon)) return false;
    }
  }
  return true;
}

bool kyMatX::IsOrthonormal(float epsilon) const {
  if (!IsOrthogonal(epsilon)) return false;
  // Columns of unit length as well (rows are, by the product test).
  for (int j = 0; j < columns; j++) {
    float s = 0.0f;
    for (int i = 0; i < rows; i++) s += data[i * columns + j] * data[i * columns + j];
    if (!(std::fabs(s - 1.0f) <= epsilon)) return false;
  }
  return true;
}

// Checks that the principal minors are positive by recursion. Those without index 0 belong to the
// submatrix left after dropping row and column 0; those with it equal data[0] times a minor of the
// Schur complement. Two calls per level double the work with each added row. epsilon is compared
// with the leading elements, not with the minors.
bool kyMatX::IsPMatrix(float epsilon) const {
  if (rows != columns) return false;
  const int n = rows;
  if (n == 0) return true;
  if (data[0] <= epsilon) return false;
  if (n == 1) return true;
  const int m = n - 1;
  kyMatX s(m, m, KY_MATX_STACK_FLOATS(m * m));
  for (int i = 1; i < n; i++) {
    for (int j = 1; j < n; j++) s[i - 1][j - 1] = data[i * n + j];
  }
  if (!s.IsPMatrix(epsilon)) return false;
  for (int i = 1; i < n; i++) {
    const float f = data[i * n] / data[0];
    // The first recursive call is finished, so s can be reused. For rows (1, 2) and (3, 1), f = 3
    // and the element is 1 - 3 * 2 = -5, so the test fails.
    for (int j = 1; j < n; j++) s[i - 1][j - 1] = data[i * n + j] - f * data[j];
  }
  return s.IsPMatrix(epsilon);
}

namespace {

// a = m + transpose(m) into stack memory of the caller.
void SymmetricSum(kyMatX& a, const kyMatX& m) {
  const int n = m.GetRows();
  for (int i = 0; i < n; i++) {
    for (int j = 0; j < n; j++) a[i][j] = m[i][j] + m[j][i];
  }
}

// One elimination step without pivoting. The caller must have checked that a[i][i] is not zero.
void EliminateBelow(kyMatX& a, int i) {
  const int n = a.GetRows();
  for (int k = i + 1; k < n; k++) {
    const float d = a[k][i];
    a[k][i] = 0.0f;
    const float f = d / a[i][i];
    for (int c = i + 1; c < n; c++) a[k][c] -= f * a[i][c];
  }
}

}  // namespace

bool kyMatX::IsPositiveDefinite(float epsilon) const {
  if (rows != columns) return false;
  const int n = rows;
  kyMatX a(n, n, KY_MATX_STACK_FLOATS(n * n));
  // The quadratic form depends only on the symmetric part of the matrix. The sum is twice that
  // part, so epsilon is compared with doubled pivots.
  SymmetricSum(a, *this);
  for (int i = 0; i < n; i++) {
    for (int j = i; j < n; j++) {
      // Every remaining diagonal element must stay positive, including the pivot that
      // EliminateBelow divides by. Rows (1, 2) and (2, 1) sum to (2, 4) and (4, 2); after one step
      // the last element is 2 - 2 * 4 = -6 and the test fails.
      if (!(a[j][j] > epsilon)) return false;
    }
    EliminateBelow(a, i);
  }
  return true;
}

bool kyMatX::IsSymmetricPositiveDefinite(float epsilon) const {
  if (!IsSymmetric(epsilon)) return false;
  const int n = rows;
  kyMatX a(n, n, KY_MATX_STACK_FLOATS(n * n));
  kySIMD::activeProcessor->Copy16(a.ToFloatPtr(), data, n * n);
  return a.Cholesky_Factor();
}

bool kyMatX::IsPositiveSemiDefinite(float epsilon) const {
  if (rows != columns) return false;
  const int n = rows;
  kyMatX a(n, n, KY_MATX_STACK_FLOATS(n * n));
  SymmetricSum(a, *this);
  for (int i = 0; i < n; i++) {
    for (int j = i; j < n; j++) {
      if (a[j][j] < -epsilon) return false;
      if (a[j][j] <= epsilon) {
        for (int k = 0; k < n; k++) {
          if (std::fabs(a[j][k]) > epsilon || std::fabs(a[k][j]) > epsilon) return false;
        }
      }
    }
    // A pivot this small cannot be divided by, and its column needs no elimination because the
    // check above found it within epsilon of zero.
    if (a[i][i] <= epsilon) continue;
    EliminateBelow(a, i);
  }
  return true;
}

bool kyMatX::IsSymmetricPositiveSemiDefinite(float epsilon) const {
  return IsSymmetric(epsilon) && IsPositiveSemiDefinite(epsilon);
}
