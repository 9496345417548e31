// Cholesky (L * transpose(L)) and LDLT factorisations of symmetric kyMatX, their solves and updates.
// Only the lower triangle with the diagonal is read or written.
#include <cstring>

#include "corelib/math/MatX.h"
#include "corelib/math/MatX_RowKernels.h"


// ---------------------------------------------------------------------------------------------
// Factorisations

namespace {

constexpr int SYMMETRIC_PANEL = 4;

// Cholesky (ldlt false) and LDLT by panels of four columns: each panel's columns are finished in
// every row below it, then the rest of those rows takes the panel's four updates in one pass. Each
// element sees the same updates in the same order as row after row would, and a failure leaves
// what row after row would have left.
template <bool ldlt>
struct kySymmetricFactor {
  const kyMatXRows self;
  const int n;
  float* d;        // LDLT: the diagonal D
  float* inverse;  // 1 / D, or the reciprocal square roots of the Cholesky diagonal

  // Turns columns [first, limit) of row j into the factor, each once the updates of the columns
  // before it are in; each also updates the row's columns below upto (j itself when j < upto).
  // The columns are few (a panel's), so they are worked in registers.
  void PanelRow(int j, int first, int limit, int upto) const {
    const kyMatXRows rows = self;
    const float* inv = inverse;
    const float* diagonal = d;
    float* row = rows[j] + first;
    const int count = upto - first;
    float w[SYMMETRIC_PANEL];
    for (int c = 0; c < count; c++) w[c] = row[c];
    for (int k = 0; k < limit - first; k++) {
      const float l = ldlt ? inv[first + k] * w[k] : w[k] * inv[first + k];
      w[k] = l;
      for (int c = k + 1; c < count; c++) {
        const float v = first + c == j ? l : rows[first + c][first + k];
        w[c] -= ldlt ? l * (diagonal[first + k] * v) : l * v;
      }
    }
    for (int c = 0; c < count; c++) row[c] = w[c];
  }

  // PanelRow of a row below a whole panel; triangle[c][k] is the panel's own factor (LDLT: times D).
  static void PanelRowBelow(float* row, const float* inv, const float (&triangle)[SYMMETRIC_PANEL][SYMMETRIC_PANEL]) {
    float w0 = row[0], w1 = row[1], w2 = row[2], w3 = row[3];
    const float l0 = ldlt ? inv[0] * w0 : w0 * inv[0];
    w1 -= l0 * triangle[1][0];
    w2 -= l0 * triangle[2][0];
    w3 -= l0 * triangle[3][0];
    const float l1 = ldlt ? inv[1] * w1 : w1 * inv[1];
    w2 -= l1 * triangle[2][1];
    w3 -= l1 * triangle[3][1];
    const float l2 = ldlt ? inv[2] * w2 : w2 * inv[2];
    w3 -= l2 * triangle[3][2];
    const float l3 = ldlt ? inv[3] * w3 : w3 * inv[3];
    row[0] = l0;
    row[1] = l1;
    row[2] = l2;
    row[3] = l3;
  }

  bool Run() const {
    // Locals, not members: a float store could otherwise make every member be read again.
    const kyMatXRows rows = self;
    float* const diagonal = d;
    float* const inv = inverse;
    const int stride = rows.stride;
    if (n == 0) return true;
    kyMatXScratch savedScratch;
    // The matrix as given, to put back what row after row would not yet have touched on a failure.
    const kyMatXRows saved{KY_MATX_SCRATCH_FLOATS(savedScratch, n * stride), stride};
    std::memcpy(saved.data, rows.data, static_cast<size_t>(n) * stride * sizeof(float));
    // Column k of the panel, the factor's L_mk (LDLT: D_k * L_mk), as a row of n floats; what the
    // rows below have not reached yet is never used.
    const kyMatXRows panel{KY_MATX_STACK_FLOATS(SYMMETRIC_PANEL * n), n};
    for (int first = 0; first < n; first += SYMMETRIC_PANEL) {
      const int last = first + SYMMETRIC_PANEL < n ? first + SYMMETRIC_PANEL : n;
      for (int j = first; j < last; j++) {
        PanelRow(j, first, j, j + 1);
        float* row = rows[j];
        const float s = row[j];
        if (ldlt ? s == 0.0f : s <= 0.0f) {
          Fail(j, first, saved);
          return false;
        }
        if (ldlt) {
          diagonal[j] = s;
          inv[j] = 1.0f / s;
        } else {
          inv[j] = 1.0f / std::sqrt(s);
          row[j] = s * inv[j];
        }
      }
      if (last - first == SYMMETRIC_PANEL) {
        float triangle[SYMMETRIC_PANEL][SYMMETRIC_PANEL] = {};
        for (int c = 1; c < SYMMETRIC_PANEL; c++) {
          for (int k = 0; k < c; k++) {
            const float l = rows[first + c][first + k];
            triangle[c][k] = ldlt ? diagonal[first + k] * l : l;
          }
        }
        for (int j = last; j < n; j++) PanelRowBelow(rows[j] + first, inv + first, triangle);
      } else {
        for (int j = last; j < n; j++) PanelRow(j, first, last, last);
      }
      for (int p = first; p < last; p++) {
        float* column = panel[p - first];
        for (int m = last; m < n; m++) column[m] = ldlt ? diagonal[p] * rows[m][p] : rows[m][p];
      }
      for (int j = last; j < n; j++) {
        kyMatX_SubtractPivotRows(rows[j], rows[j] + first, panel, last - first, last, j + 1, n);
      }
    }
    return true;
  }

  // Row after row stops at row f with its columns before f factorised and its diagonal untouched.
  // Cholesky has not reached the rows below; LDLT, column by column, has factorised their columns
  // before f and left the rest.
  void Fail(int f, int first, const kyMatXRows saved) const {
    self[f][f] = saved[f][f];
    const int restoreFrom = ldlt ? f : 0;
    for (int j = f + 1; j < n; j++) {
      if (ldlt) PanelRow(j, first, f, f);
      for (int k = restoreFrom; k <= j; k++) self[j][k] = saved[j][k];
    }
  }
};

// Below this size the panels cost more than they save; the plain loops give the same values.
constexpr int SYMMETRIC_PANEL_FROM = 17;

}  // namespace

bool kyMatX::LDLT_Factor() {
  const kyMatXRows self = Rows();
  const int n = rows;
  if (n >= SYMMETRIC_PANEL_FROM) {
    return kySymmetricFactor<true>{self, n, KY_MATX_STACK_FLOATS(n), KY_MATX_STACK_FLOATS(n)}.Run();
  }
  float* t = KY_MATX_STACK_FLOATS(n);
  for (int i = 0; i < n; i++) {
    float* rowI = self[i];
    float d = rowI[i];
    for (int j = 0; j < i; j++) {
      t[j] = self[j][j] * rowI[j];
      d -= rowI[j] * t[j];
    }
    if (d == 0.0f) return false;
    rowI[i] = d;
    const float invD = 1.0f / d;
    for (int j = i + 1; j < n; j++) {
      float* rowJ = self[j];
      float sum = rowJ[i];
      for (int k = 0; k < i; k++) sum -= rowJ[k] * t[k];
      rowJ[i] = invD * sum;
    }
  }
  return true;
}

bool kyMatX::Cholesky_Factor() {
  const kyMatXRows self = Rows();
  const int n = rows;
  float* q = KY_MATX_STACK_FLOATS(n);
  if (n >= SYMMETRIC_PANEL_FROM) return kySymmetricFactor<false>{self, n, nullptr, q}.Run();
  for (int j = 0; j < n; j++) {
    float* rowJ = self[j];
    for (int k = 0; k < j; k++) {
      const float* rowK = self[k];
      float sum = rowJ[k];
      for (int l = 0; l < k; l++) sum -= rowJ[l] * rowK[l];
      rowJ[k] = sum * q[k];
    }
    float s = rowJ[j];
    for (int l = 0; l < j; l++) s -= rowJ[l] * rowJ[l];
    if (s <= 0.0f) return false;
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
  const float* bv = b.ToFloatPtr();
  float* xv = x.ToFloatPtr();
  kyMatX_ForwardSubstitute(self, n, xv, [bv](int i) { return bv[i]; }, [](int, float s) { return s; });
  for (int j = 0; j < n; j++) xv[j] /= self[j][j];
  kyMatX_BackSubstituteTransposed(self, n, xv, false);
}

void kyMatX::Cholesky_Solve(kyVecX& x, const kyVecX& b) const {
  const kyMatXRows self = Rows();
  const int n = rows;
  const float* bv = b.ToFloatPtr();
  float* xv = x.ToFloatPtr();
  kyMatX_ForwardSubstitute(self, n, xv, [bv](int i) { return bv[i]; }, [self](int i, float s) { return s / self[i][i]; });
  kyMatX_BackSubstituteTransposed(self, n, xv, true);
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
