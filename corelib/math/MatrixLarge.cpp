// Out-of-line operations of the 4x4, 5x5 and 6x6 matrices: determinants, transposes, inverses by
// cofactors and inverses by block partitioning.
#include <cmath>

#include "corelib/math/Matrix.h"

namespace {

// Determinant of the k x k submatrix of an n-column row-major matrix picked by rows[] and cols[],
// expanded along rows[0]; the minors are formed in double precision.
double SubDeterminant(const float* m, int n, const int* rows, const int* cols, int k) {
  if (k == 1) return m[rows[0] * n + cols[0]];
  if (k == 2) {
    return static_cast<double>(m[rows[0] * n + cols[0]]) * m[rows[1] * n + cols[1]] -
           static_cast<double>(m[rows[0] * n + cols[1]]) * m[rows[1] * n + cols[0]];
  }
  int subCols[6];
  double det = 0.0;
  for (int c = 0; c < k; ++c) {
    int used = 0;
    for (int j = 0; j < k; ++j) {
      if (j != c) subCols[used++] = cols[j];
    }
    double minor = SubDeterminant(m, n, rows + 1, subCols, k - 1);
    double term = static_cast<double>(m[rows[0] * n + cols[c]]) * minor;
    det += (c & 1) ? -term : term;
  }
  return det;
}

// The full determinant expanded along the given row.
double DeterminantAlongRow(const float* m, int n, int row) {
  int rows[6], cols[6];
  int used = 0;
  for (int r = 0; r < n; ++r) {
    if (r != row) rows[used++] = r;
  }
  double det = 0.0;
  for (int c = 0; c < n; ++c) {
    int k = 0;
    for (int j = 0; j < n; ++j) {
      if (j != c) cols[k++] = j;
    }
    double term = static_cast<double>(m[row * n + c]) * SubDeterminant(m, n, rows, cols, n - 1);
    det += ((row + c) & 1) ? -term : term;
  }
  return det;
}

// In-place inverse by the adjugate; nothing is written unless the determinant passes the threshold.
bool InverseByCofactors(float* m, int n, int expansionRow) {
  double det = DeterminantAlongRow(m, n, expansionRow);
  if (std::fabs(det) < static_cast<double>(MATRIX_INVERSE_EPSILON)) return false;
  double invDet = 1.0 / det;
  float result[36];
  int rows[6], cols[6];
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      // result[i][j] = cofactor[j][i] / det
      int r = 0, c = 0;
      for (int k = 0; k < n; ++k) {
        if (k != j) rows[r++] = k;
        if (k != i) cols[c++] = k;
      }
      double cof = SubDeterminant(m, n, rows, cols, n - 1);
      if ((i + j) & 1) cof = -cof;
      result[i * n + j] = static_cast<float>(cof * invDet);
    }
  }
  for (int i = 0; i < n * n; ++i) m[i] = result[i];
  return true;
}

// dst (r x c) = a (r x k) * b (k x c), all row-major.
void MulBlock(float* dst, const float* a, const float* b, int r, int k, int c) {
  for (int i = 0; i < r; ++i) {
    for (int j = 0; j < c; ++j) {
      float sum = 0.0f;
      for (int l = 0; l < k; ++l) sum += a[i * k + l] * b[l * c + j];
      dst[i * c + j] = sum;
    }
  }
}

// Inverts a 2x2 or 3x3 block in place by the same adjugate routine as kyMat2/kyMat3.
bool InverseSmallBlock(float* m, int k) {
  if (k == 2) {
    kyMat2 b(m[0], m[1], m[2], m[3]);
    if (!b.InverseSelf()) return false;
    for (int i = 0; i < 4; ++i) m[i] = b.ToFloatPtr()[i];
    return true;
  }
  kyMat3 b(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
  if (!b.InverseSelf()) return false;
  for (int i = 0; i < 9; ++i) m[i] = b.ToFloatPtr()[i];
  return true;
}

// Block (Schur complement) inverse of [A B; G D] with A the leading k x k block.
bool InverseByBlocks(float* m, int n, int k) {
  const int d = n - k;
  float a[9], b[9], g[9], dd[9];
  for (int i = 0; i < k; ++i) {
    for (int j = 0; j < k; ++j) a[i * k + j] = m[i * n + j];
    for (int j = 0; j < d; ++j) b[i * d + j] = m[i * n + k + j];
  }
  for (int i = 0; i < d; ++i) {
    for (int j = 0; j < k; ++j) g[i * k + j] = m[(k + i) * n + j];
    for (int j = 0; j < d; ++j) dd[i * d + j] = m[(k + i) * n + k + j];
  }

  float r0[9], r1[9], r2[9], r3[9];
  for (int i = 0; i < k * k; ++i) r0[i] = a[i];
  if (!InverseSmallBlock(r0, k)) return false;
  MulBlock(r1, r0, b, k, k, d);   // r1 = A^-1 B
  MulBlock(r2, g, r1, d, k, d);   // r2 = G A^-1 B
  for (int i = 0; i < d * d; ++i) r3[i] = r2[i] - dd[i];  // minus the Schur complement
  if (!InverseSmallBlock(r3, d)) return false;

  float topRight[9], gr0[9], bottomLeft[9], r1bl[9];
  MulBlock(topRight, r1, r3, k, d, d);
  MulBlock(gr0, g, r0, d, k, k);
  MulBlock(bottomLeft, r3, gr0, d, d, k);
  MulBlock(r1bl, r1, bottomLeft, k, d, k);
  for (int i = 0; i < k; ++i) {
    for (int j = 0; j < k; ++j) m[i * n + j] = r0[i * k + j] - r1bl[i * k + j];
    for (int j = 0; j < d; ++j) m[i * n + k + j] = topRight[i * d + j];
  }
  for (int i = 0; i < d; ++i) {
    for (int j = 0; j < k; ++j) m[(k + i) * n + j] = bottomLeft[i * k + j];
    for (int j = 0; j < d; ++j) m[(k + i) * n + k + j] = -r3[i * d + j];
  }
  return true;
}

void TransposeInPlace(float* m, int n) {
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      float t = m[i * n + j];
      m[i * n + j] = m[j * n + i];
      m[j * n + i] = t;
    }
  }
}

}  // namespace

float kyMat4::Determinant() const { return static_cast<float>(DeterminantAlongRow(ToFloatPtr(), 4, 3)); }
float kyMat5::Determinant() const { return static_cast<float>(DeterminantAlongRow(ToFloatPtr(), 5, 0)); }
float kyMat6::Determinant() const { return static_cast<float>(DeterminantAlongRow(ToFloatPtr(), 6, 0)); }

kyMat4 kyMat4::Transpose() const {
  kyMat4 r = *this;
  return r.TransposeSelf();
}
kyMat4& kyMat4::TransposeSelf() {
  TransposeInPlace(ToFloatPtr(), 4);
  return *this;
}
kyMat5 kyMat5::Transpose() const {
  kyMat5 r = *this;
  return r.TransposeSelf();
}
kyMat5& kyMat5::TransposeSelf() {
  TransposeInPlace(ToFloatPtr(), 5);
  return *this;
}
kyMat6 kyMat6::Transpose() const {
  kyMat6 r = *this;
  return r.TransposeSelf();
}
kyMat6& kyMat6::TransposeSelf() {
  TransposeInPlace(ToFloatPtr(), 6);
  return *this;
}

bool kyMat4::InverseSelf() { return InverseByCofactors(ToFloatPtr(), 4, 3); }
bool kyMat5::InverseSelf() { return InverseByCofactors(ToFloatPtr(), 5, 0); }
bool kyMat6::InverseSelf() { return InverseByCofactors(ToFloatPtr(), 6, 0); }

bool kyMat4::InverseFastSelf() { return InverseByBlocks(ToFloatPtr(), 4, 2); }
bool kyMat5::InverseFastSelf() { return InverseByBlocks(ToFloatPtr(), 5, 3); }
bool kyMat6::InverseFastSelf() { return InverseByBlocks(ToFloatPtr(), 6, 3); }
