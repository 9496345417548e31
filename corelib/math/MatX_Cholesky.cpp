// Cholesky (L * transpose(L)) and LDLT factorisations of symmetric kyMatX, their solves and updates.
// Only the lower triangle with the diagonal is read or written.
#include "corelib/math/MatX.h"
#include "corelib/math/MatX_RowKernels.h"


// ---------------------------------------------------------------------------------------------
// Factorisations

namespace {

inline int RoundUp4(int n) { return (n + 3) & ~3; }

// One row of a factorisation, worked in a copy padded with zeros to whole groups of four so every
// update runs four columns at a time. Column k of the factor is row k of columns (zero where not
// yet known); a finished value l of column k becomes scale[k] * l, and with record set also
// factor[k] * l in the row's own place of columns. Its columns [0, limit) are factorised; updates
// reach up to end (limit + 1 takes the diagonal along).
struct kyFactorRow {
  float* work;
  const kyMatXRows columns;
  const float* scale;
  const float* factor;

  void Run(float* row, int j, int limit, int end, bool record) {
    const int padded = RoundUp4(end);
    for (int k = 0; k < end; k++) work[k] = row[k];
    for (int k = end; k < padded; k++) work[k] = 0.0f;
    int k0 = 0;
    for (; k0 + 4 <= limit; k0 += 4) {
      // The group's own triangle, then the group against the rest of the row.
      const float* c0 = columns[k0];
      const float* c1 = columns[k0 + 1];
      const float* c2 = columns[k0 + 2];
      const float l0 = Finish(k0, j, record);
      work[k0 + 1] -= l0 * c0[k0 + 1];
      work[k0 + 2] -= l0 * c0[k0 + 2];
      work[k0 + 3] -= l0 * c0[k0 + 3];
      const float l1 = Finish(k0 + 1, j, record);
      work[k0 + 2] -= l1 * c1[k0 + 2];
      work[k0 + 3] -= l1 * c1[k0 + 3];
      const float l2 = Finish(k0 + 2, j, record);
      work[k0 + 3] -= l2 * c2[k0 + 3];
      Finish(k0 + 3, j, record);
      kyMatX_SubtractPivotRows(work, columns, k0, k0 + 4, k0 + 4, padded);
    }
    if (k0 < limit) {
      for (int k = k0; k < limit; k++) {
        const float l = Finish(k, j, record);
        for (int m = k + 1; m < limit; m++) work[m] -= l * columns[k][m];
      }
      kyMatX_SubtractPivotRows(work, columns, k0, limit, limit, padded);
    }
    for (int k = 0; k < end; k++) row[k] = work[k];
  }
  float Finish(int k, int j, bool record) {
    const float l = work[k] * scale[k];
    work[k] = l;
    if (record) columns[k][j] = factor ? factor[k] * l : l;
    return l;
  }
};

// Scratch for the transposed factor: n rows padded to four floats, zeroed.
float* ZeroScratch(float* p, int floats) {
  for (int i = 0; i < floats; i++) p[i] = 0.0f;
  return p;
}

}  // namespace

bool kyMatX::LDLT_Factor() {
  const kyMatXRows self = Rows();
  const int n = rows;
  const int stride = RoundUp4(n);
  float* d = KY_MATX_STACK_FLOATS(n);
  float* inverse = KY_MATX_STACK_FLOATS(n);
  kyMatXScratch scratch;
  // Row k holds D_k * L_mk for the rows m done so far.
  const kyMatXRows scaled{ZeroScratch(KY_MATX_SCRATCH_FLOATS(scratch, n * stride), n * stride), stride};
  kyFactorRow row{KY_MATX_STACK_FLOATS(stride), scaled, inverse, d};
  for (int i = 0; i < n; i++) {
    float* rowI = self[i];
    const float original = rowI[i];
    row.Run(rowI, i, i, i + 1, true);
    if (rowI[i] == 0.0f) {
      // As column by column would leave it: the diagonal as it was, and the columns before i
      // factorised in every row below.
      rowI[i] = original;
      for (int j = i + 1; j < n; j++) row.Run(self[j], j, i, i, false);
      return false;
    }
    d[i] = rowI[i];
    inverse[i] = 1.0f / d[i];
  }
  return true;
}

bool kyMatX::Cholesky_Factor() {
  const kyMatXRows self = Rows();
  const int n = rows;
  const int stride = RoundUp4(n);
  float* q = KY_MATX_STACK_FLOATS(n);
  kyMatXScratch scratch;
  // Row k holds column k of L for the rows done so far.
  const kyMatXRows columnsOfL{ZeroScratch(KY_MATX_SCRATCH_FLOATS(scratch, n * stride), n * stride), stride};
  kyFactorRow row{KY_MATX_STACK_FLOATS(stride), columnsOfL, q, nullptr};
  for (int j = 0; j < n; j++) {
    float* rowJ = self[j];
    const float diagonal = rowJ[j];
    row.Run(rowJ, j, j, j + 1, true);
    const float s = rowJ[j];
    if (s <= 0.0f) {
      rowJ[j] = diagonal;
      return false;
    }
    q[j] = 1.0f / std::sqrt(s);
    rowJ[j] = s * q[j];
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Solves, inverses, products of the factors

void kyMatX::LDLT_Solve(kyVecX& x, const kyVecX& b) const {
  const kyMatXRows self = Rows();
  const int n = rows;
  for (int i = 0; i < n; i++) {
    const float* row = self[i];
    float s = b[i];
    for (int k = 0; k < i; k++) s -= row[k] * x[k];
    x[i] = s;
  }
  for (int j = 0; j < n; j++) x[j] /= self[j][j];
  for (int i = n - 2; i >= 0; i--) {
    float s = x[i];
    for (int k = i + 1; k < n; k++) s -= self[k][i] * x[k];
    x[i] = s;
  }
}

void kyMatX::Cholesky_Solve(kyVecX& x, const kyVecX& b) const {
  const kyMatXRows self = Rows();
  const int n = rows;
  for (int i = 0; i < n; i++) {
    const float* row = self[i];
    float s = b[i];
    for (int k = 0; k < i; k++) s -= row[k] * x[k];
    x[i] = s / row[i];
  }
  for (int i = n - 1; i >= 0; i--) {
    float s = x[i];
    for (int k = i + 1; k < n; k++) s -= self[k][i] * x[k];
    x[i] = s / self[i][i];
  }
}

void kyMatX::LDLT_Inverse(kyMatX& inv) const {
  const int n = rows;
  inv.SetDimensions(n, n);
  InverseByUnitColumns(inv, n, [this](kyVecX& x, const kyVecX& b) { LDLT_Solve(x, b); });
}

void kyMatX::Cholesky_Inverse(kyMatX& inv) const {
  const int n = rows;
  inv.SetDimensions(n, n);
  InverseByUnitColumns(inv, n, [this](kyVecX& x, const kyVecX& b) { Cholesky_Solve(x, b); });
}

void kyMatX::LDLT_Reconstruct(kyMatX& m) const {
  const kyMatXRows self = Rows();
  const int n = rows;
  m.SetDimensions(n, n);
  float* t = KY_MATX_STACK_FLOATS(n);
  for (int i = 0; i < n; i++) {
    const float* rowI = self[i];
    for (int j = 0; j < i; j++) t[j] = rowI[j] * self[j][j];
    for (int j = 0; j < n; j++) {
      const float* rowJ = self[j];
      float x;
      if (j < i) {
        x = rowJ[j] * rowI[j];
      } else if (j == i) {
        x = rowI[i];
      } else {
        x = rowI[i] * rowJ[i];
      }
      const int kEnd = i < j ? i : j;
      for (int k = 0; k < kEnd; k++) x += rowJ[k] * t[k];
      m[i][j] = x;
    }
  }
}

void kyMatX::Cholesky_Reconstruct(kyMatX& m) const {
  const kyMatXRows self = Rows();
  const int n = rows;
  m.SetDimensions(n, n);
  for (int i = 0; i < n; i++) {
    for (int j = 0; j < n; j++) {
      const int kEnd = i < j ? i : j;
      float s = 0.0f;
      for (int k = 0; k <= kEnd; k++) s += self[i][k] * self[j][k];
      m[i][j] = s;
    }
  }
}

void kyMatX::LDLT_ExtractFactors(kyMatX& L, kyMatX& D) const {
  const kyMatXRows self = Rows();
  const int n = rows;
  L.Zero(n, n);
  D.Zero(n, n);
  for (int i = 0; i < n; i++) {
    for (int j = 0; j < i; j++) L[i][j] = self[i][j];
    L[i][i] = 1.0f;
    D[i][i] = self[i][i];
  }
}

// ---------------------------------------------------------------------------------------------
// Rank-one updates

bool kyMatX::LDLT_UpdateRankOne(const kyVecX& v, float alpha, int offset) {
  const kyMatXRows self = Rows();
  const int n = rows;
  KY_MATX_STACK_VECTOR(w, n);
  for (int i = 0; i < n; i++) w[i] = v[i];
  for (int i = offset; i < n; i++) {
    const float d0 = self[i][i];
    const float p = w[i];
    const float d = d0 + alpha * p * p;
    self[i][i] = d;
    if (d == 0.0f) return false;
    const float beta = alpha / d;
    for (int j = i + 1; j < n; j++) {
      float& l = self[j][i];
      const float u = l;
      w[j] -= p * u;
      l = u + (p * beta) * w[j];
    }
    alpha = beta * d0;
  }
  return true;
}

bool kyMatX::Cholesky_UpdateRankOne(const kyVecX& v, float alpha, int offset) {
  const kyMatXRows self = Rows();
  const int n = rows;
  KY_MATX_STACK_VECTOR(w, n);
  for (int i = 0; i < n; i++) w[i] = v[i];
  for (int i = offset; i < n; i++) {
    const float old = self[i][i];
    const float d0 = old * old;
    const float p = w[i];
    const float d = d0 + alpha * p * p;
    if (d <= 0.0f) return false;
    const float sqrtD = std::sqrt(d);
    self[i][i] = sqrtD;
    const float beta = alpha / d;
    for (int j = i + 1; j < n; j++) {
      float& l = self[j][i];
      const float u = l / old;
      w[j] -= p * u;
      l = sqrtD * (u + (p * beta) * w[j]);
    }
    alpha = beta * d0;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Row-and-column updates: the rows before r are fixed directly, then the change still missing on
// the trailing rows, e_r * u^T + u * e_r^T, is applied as one positive and one negative rank-one
// update in a single interleaved sweep.

namespace {

constexpr float HALF_SQRT_TWO = 0.70710677f;

}  // namespace

bool kyMatX::LDLT_UpdateRowColumn(const kyVecX& v, int r) {
  const kyMatXRows self = Rows();
  const int n = rows;
  KY_MATX_STACK_VECTOR(s, n);
  if (r == 0) {
    if (n == 1) {
      self[0][0] += v[0];
      return true;
    }
    for (int j = 0; j < n; j++) s[j] = v[j];
  } else {
    float* t = KY_MATX_STACK_FLOATS(n);
    float* a = KY_MATX_STACK_FLOATS(n);
    float* y = KY_MATX_STACK_FLOATS(n);
    float* rowR = self[r];
    for (int k = 0; k < r; k++) t[k] = rowR[k] * self[k][k];
    for (int j = 0; j < n; j++) {
      const float* rowJ = self[j];
      float x;
      int kEnd;
      if (j < r) {
        x = rowJ[j] * rowR[j];
        kEnd = j;
      } else if (j == r) {
        x = rowR[r];
        kEnd = r;
      } else {
        x = rowR[r] * rowJ[r];
        kEnd = r;
      }
      for (int k = 0; k < kEnd; k++) x += rowJ[k] * t[k];
      a[j] = x;
    }
    y[0] = a[0] + v[0];
    for (int j = 1; j < r; j++) {
      const float* rowJ = self[j];
      float x = a[j] + v[j];
      for (int k = 0; k < j; k++) x -= rowJ[k] * y[k];
      y[j] = x;
    }
    for (int j = 0; j < r; j++) rowR[j] = y[j] / self[j][j];
    if (r == n - 1) {
      float d = a[r] + v[r];
      for (int k = 0; k < r; k++) d -= rowR[k] * y[k];
      if (d == 0.0f) return false;
      rowR[r] = d;
      return true;
    }
    for (int k = 0; k < r; k++) t[k] = rowR[k] * self[k][k];
    for (int j = r; j < n; j++) {
      const float* rowJ = self[j];
      float b = j == r ? rowR[r] : rowR[r] * rowJ[r];
      for (int k = 0; k < r; k++) b += rowJ[k] * t[k];
      s[j] = v[j] - (b - a[j]);
    }
  }

  KY_MATX_STACK_VECTOR(w1, n);
  KY_MATX_STACK_VECTOR(w2, n);
  w1[r] = (0.5f * s[r] + 1.0f) * HALF_SQRT_TWO;
  w2[r] = (0.5f * s[r] - 1.0f) * HALF_SQRT_TWO;
  for (int j = r + 1; j < n; j++) w1[j] = w2[j] = s[j] * HALF_SQRT_TWO;

  float alpha1 = 1.0f;
  float alpha2 = -1.0f;
  for (int i = r; i < n; i++) {
    const float d0 = self[i][i];
    const float p = w1[i];
    const float h = d0 + alpha1 * p * p;
    if (h == 0.0f) return false;
    const float beta1 = p * (alpha1 / h);
    const float q = w2[i];
    const float d = h + alpha2 * q * q;
    if (d == 0.0f) return false;
    const float beta2 = q * (alpha2 / d);
    self[i][i] = d;
    for (int j = i + 1; j < n; j++) {
      float& l = self[j][i];
      const float u = l;
      w1[j] -= p * u;
      const float u2 = u + w1[j] * beta1;
      w2[j] -= q * u2;
      l = u2 + w2[j] * beta2;
    }
    alpha2 = h * (alpha2 / d);
    alpha1 = (alpha1 / h) * d0;
  }
  return true;
}

bool kyMatX::Cholesky_UpdateRowColumn(const kyVecX& v, int r) {
  const kyMatXRows self = Rows();
  const int n = rows;
  KY_MATX_STACK_VECTOR(s, n);
  if (r == 0) {
    if (n == 1) {
      const float b = self[0][0] * self[0][0] + v[0];
      if (b <= 0.0f) return false;
      self[0][0] = std::sqrt(b);
      return true;
    }
    for (int j = 0; j < n; j++) s[j] = v[j];
  } else {
    float* a = KY_MATX_STACK_FLOATS(n);
    float* rowR = self[r];
    for (int i = 0; i < n; i++) {
      const float* rowI = self[i];
      const int kEnd = i < r ? i : r;
      float x = 0.0f;
      for (int k = 0; k <= kEnd; k++) x += rowR[k] * rowI[k];
      a[i] = x;
    }
    rowR[0] = (a[0] + v[0]) / self[0][0];
    for (int j = 1; j < r; j++) {
      const float* rowJ = self[j];
      float x = a[j] + v[j];
      for (int k = 0; k < j; k++) x -= rowR[k] * rowJ[k];
      rowR[j] = x / rowJ[j];
    }
    if (r == n - 1) {
      float d = a[r] + v[r];
      for (int k = 0; k < r; k++) d -= rowR[k] * rowR[k];
      if (d <= 0.0f) return false;
      rowR[r] = std::sqrt(d);
      return true;
    }
    for (int i = r; i < n; i++) {
      const float* rowI = self[i];
      float x = 0.0f;
      for (int k = 0; k <= r; k++) x += rowR[k] * rowI[k];
      s[i] = v[i] - (x - a[i]);
    }
  }

  KY_MATX_STACK_VECTOR(w1, n);
  KY_MATX_STACK_VECTOR(w2, n);
  w1[r] = (0.5f * s[r] + 1.0f) * HALF_SQRT_TWO;
  w2[r] = (0.5f * s[r] - 1.0f) * HALF_SQRT_TWO;
  for (int j = r + 1; j < n; j++) w1[j] = w2[j] = s[j] * HALF_SQRT_TWO;

  float alpha1 = 1.0f;
  float alpha2 = -1.0f;
  for (int i = r; i < n; i++) {
    const float old = self[i][i];
    const float d0 = old * old;
    const float p = w1[i];
    const float h = d0 + alpha1 * p * p;
    if (h <= 0.0f) return false;
    const float beta1 = p * (alpha1 / h);
    const float q = w2[i];
    const float d = h + alpha2 * q * q;
    if (d <= 0.0f) return false;
    const float beta2 = q * (alpha2 / d);
    const float sqrtD = std::sqrt(d);
    self[i][i] = sqrtD;
    for (int j = i + 1; j < n; j++) {
      float& l = self[j][i];
      const float u = l / old;
      w1[j] -= p * u;
      const float u2 = u + w1[j] * beta1;
      w2[j] -= q * u2;
      l = sqrtD * (u2 + w2[j] * beta2);
    }
    alpha2 = h * (alpha2 / d);
    alpha1 = (alpha1 / h) * d0;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Growth and shrinkage by one row and column

bool kyMatX::LDLT_UpdateIncrement(const kyVecX& v) {
  Resize(rows + 1, columns + 1, false);
  const kyMatXRows self = Rows();
  const int nRows = rows;
  const int N = nRows;
  if (N == 1) {
    if (v[0] == 0.0f) return false;
    self[0][0] = v[0];
    return true;
  }
  float* y = KY_MATX_STACK_FLOATS(N);
  y[0] = v[0];
  for (int i = 1; i < N - 1; i++) {
    const float* rowI = self[i];
    float x = v[i];
    for (int k = 0; k < i; k++) x -= rowI[k] * y[k];
    y[i] = x;
  }
  float* last = self[N - 1];
  float d = v[N - 1];
  for (int j = 0; j < N - 1; j++) {
    const float f = y[j] / self[j][j];
    last[j] = f;
    d -= f * y[j];
  }
  if (d == 0.0f) return false;
  last[N - 1] = d;
  return true;
}

bool kyMatX::Cholesky_UpdateIncrement(const kyVecX& v) {
  Resize(rows + 1, columns + 1, false);
  const kyMatXRows self = Rows();
  const int nRows = rows;
  const int N = nRows;
  float* last = self[N - 1];
  float d = v[N - 1];
  for (int i = 0; i < N - 1; i++) {
    const float* rowI = self[i];
    float x = v[i];
    for (int k = 0; k < i; k++) x -= rowI[k] * last[k];
    last[i] = x / rowI[i];
    d -= last[i] * last[i];
  }
  if (d <= 0.0f) return false;
  last[N - 1] = std::sqrt(d);
  return true;
}

bool kyMatX::LDLT_UpdateDecrement(const kyVecX& v, int r) {
  const int n = rows;
  KY_MATX_STACK_VECTOR(v1, n);
  for (int i = 0; i < n; i++) v1[i] = -v[i];
  v1[r] += 1.0f;
  if (!LDLT_UpdateRowColumn(v1, r)) return false;
  DeleteRowColumn(r);
  return true;
}

bool kyMatX::Cholesky_UpdateDecrement(const kyVecX& v, int r) {
  const int n = rows;
  KY_MATX_STACK_VECTOR(v1, n);
  for (int i = 0; i < n; i++) v1[i] = -v[i];
  v1[r] += 1.0f;
  if (!Cholesky_UpdateRowColumn(v1, r)) return false;
  DeleteRowColumn(r);
  return true;
}
