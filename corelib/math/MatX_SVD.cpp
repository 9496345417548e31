// Singular value decomposition of kyMatX by Householder bidiagonalisation and implicit-shift QR sweeps.
// A (m x n, m >= n) becomes U; w receives the singular values (unsorted), V the right singular vectors.
#include "corelib/math/MatX.h"
#include "corelib/math/MatX_RowKernels.h"

namespace {

// Singular values below this count as zero in the solve, the inverse and the product.
constexpr float SVD_ZERO = 1.1920929e-7f;

constexpr int SVD_MAX_SWEEPS = 30;

// Rotates rows a and b of a transposed factor by (c, s), that is columns a and b of the factor:
// y = m[a][j], z = m[b][j] -> y c + z s, z c - y s.
void RotateRows(const kyMatXRows m, int count, int a, int b, float c, float s) {
  float* ra = m[a];
  float* rb = m[b];
  for (int j = 0; j < count; j++) {
    const float y = ra[j];
    const float z = rb[j];
    ra[j] = y * c + z * s;
    rb[j] = z * c - y * s;
  }
}

// to[c][r] = from[r][c] for an r x c from.
void TransposeInto(const kyMatXRows to, const kyMatXRows from, int rowCount, int columnCount) {
  for (int r = 0; r < rowCount; r++) {
    const float* row = from[r];
    for (int c = 0; c < columnCount; c++) to[c][r] = row[c];
  }
}

// The rows of a column sum, for reflections: sums[j] = sum over rows k of m[k][v] * m[k][j] in
// row order, j in [from, to), rows [first, last).
void ColumnDots(const kyMatXRows m, int v, int first, int last, int from, int to, float* sums) {
  for (int j = from; j < to; j++) sums[j] = 0.0f;
  for (int k = first; k < last; k++) {
    const float* row = m[k];
    const float u = row[v];
    for (int j = from; j < to; j++) sums[j] += u * row[j];
  }
}

// m[k][j] += t[j] * m[k][v] for rows [first, last), j in [from, to).
void AddScaledColumn(const kyMatXRows m, int v, int first, int last, int from, int to, const float* t) {
  for (int k = first; k < last; k++) {
    float* row = m[k];
    const float u = row[v];
    for (int j = from; j < to; j++) row[j] += t[j] * u;
  }
}

}  // namespace

float kyMatX::SafeHypot(float a, float b) {
  const float p = std::fabs(a);
  const float q = std::fabs(b);
  if (p > q) {
    const float t = q / p;
    return p * std::sqrt(1.0f + t * t);
  }
  if (q != 0.0f) {
    const float t = p / q;
    return q * std::sqrt(1.0f + t * t);
  }
  return 0.0f;
}

void kyMatX::SVD_Bidiagonalize(kyVecX& w, kyVecX& e, float& norm) {
  float* const wv = w.ToFloatPtr();
  float* const ev = e.ToFloatPtr();
  const kyMatXRows self = Rows();
  const int nRows = rows;
  const int nColumns = columns;
  const int m = nRows;
  const int n = nColumns;
  float g = 0.0f, scale = 0.0f, s = 0.0f;
  float* t = KY_MATX_STACK_FLOATS(n);
  norm = 0.0f;
  for (int i = 0; i < n; i++) {
    ev[i] = scale * g;
    const int l = i + 1;
    g = s = scale = 0.0f;
    if (i < m) {
      for (int k = i; k < m; k++) scale += std::fabs(self[k][i]);
      if (scale != 0.0f) {
        for (int k = i; k < m; k++) {
          self[k][i] /= scale;
          s += self[k][i] * self[k][i];
        }
        const float f = self[i][i];
        g = f >= 0.0f ? -std::sqrt(s) : std::sqrt(s);
        const float h = f * g - s;
        self[i][i] = f - g;
        // Column by column the reflection would walk down the columns; every column's sum and
        // update is independent of the others', so both run along the rows.
        ColumnDots(self, i, i, m, l, n, t);
        for (int j = l; j < n; j++) t[j] = t[j] / h;
        AddScaledColumn(self, i, i, m, l, n, t);
        for (int k = i; k < m; k++) self[k][i] *= scale;
      }
    }
    wv[i] = scale * g;
    g = s = scale = 0.0f;
    if (i < m && i != n - 1) {
      for (int k = l; k < n; k++) scale += std::fabs(self[i][k]);
      if (scale != 0.0f) {
        for (int k = l; k < n; k++) {
          self[i][k] /= scale;
          s += self[i][k] * self[i][k];
        }
        const float f = self[i][l];
        g = f >= 0.0f ? -std::sqrt(s) : std::sqrt(s);
        const float h = f * g - s;
        self[i][l] = f - g;
        const float invH = 1.0f / h;
        for (int k = l; k < n; k++) ev[k] = self[i][k] * invH;
        const float* rowI = self[i];
        int j = l;
        // Four rows' sums side by side: each is still summed in column order.
        for (; j + 4 <= m; j += 4) {
          float* r0 = self[j];
          float* r1 = self[j + 1];
          float* r2 = self[j + 2];
          float* r3 = self[j + 3];
          float t0 = 0.0f, t1 = 0.0f, t2 = 0.0f, t3 = 0.0f;
          for (int k = l; k < n; k++) {
            const float v = rowI[k];
            t0 += r0[k] * v;
            t1 += r1[k] * v;
            t2 += r2[k] * v;
            t3 += r3[k] * v;
          }
          for (int k = l; k < n; k++) r0[k] += t0 * ev[k];
          for (int k = l; k < n; k++) r1[k] += t1 * ev[k];
          for (int k = l; k < n; k++) r2[k] += t2 * ev[k];
          for (int k = l; k < n; k++) r3[k] += t3 * ev[k];
        }
        for (; j < m; j++) {
          float* row = self[j];
          float t0 = 0.0f;
          for (int k = l; k < n; k++) t0 += row[k] * rowI[k];
          for (int k = l; k < n; k++) row[k] += t0 * ev[k];
        }
        for (int k = l; k < n; k++) self[i][k] *= scale;
      }
    }
    const float a = std::fabs(wv[i]) + std::fabs(ev[i]);
    if (a > norm) norm = a;
  }
}

void kyMatX::SVD_AccumulateTransforms(kyVecX& w, kyMatX& V, const kyVecX& e) {
  float* const wv = w.ToFloatPtr();
  const kyMatXRows vr = V.Rows();
  const kyMatXRows self = Rows();
  const int nRows = rows;
  const int nColumns = columns;
  const int m = nRows;
  const int n = nColumns;
  float* t = KY_MATX_STACK_FLOATS(n);
  for (int i = n - 1; i >= 0; i--) {
    const int l = i + 1;
    if (i < n - 1) {
      const float g = e[i + 1];
      if (g != 0.0f) {
        for (int j = l; j < n; j++) vr[j][i] = (self[i][j] / self[i][l]) / g;
        for (int j = l; j < n; j++) t[j] = 0.0f;
        for (int k = l; k < n; k++) {
          const float a = self[i][k];
          const float* row = vr[k];
          for (int j = l; j < n; j++) t[j] += a * row[j];
        }
        AddScaledColumn(vr, i, l, n, l, n, t);
      }
      for (int j = l; j < n; j++) vr[i][j] = vr[j][i] = 0.0f;
    }
    vr[i][i] = 1.0f;
  }
  for (int i = n - 1; i >= 0; i--) {
    const int l = i + 1;
    float g = wv[i];
    for (int j = l; j < n; j++) self[i][j] = 0.0f;
    if (g != 0.0f) {
      g = 1.0f / g;
      ColumnDots(self, i, l, m, l, n, t);
      for (int j = l; j < n; j++) t[j] = (t[j] / self[i][i]) * g;
      AddScaledColumn(self, i, i, m, l, n, t);
      for (int j = i; j < m; j++) self[j][i] *= g;
    } else {
      for (int j = i; j < m; j++) self[j][i] = 0.0f;
    }
    self[i][i] += 1.0f;
  }
}

bool kyMatX::SVD_Factor(kyVecX& w, kyMatX& V) {
  const int m = rows;
  const int n = columns;
  if (m < n) return false;
  w.Zero(n);
  V.Zero(n, n);
  KY_MATX_STACK_VECTOR(e, n);
  e.Zero();
  float norm;
  SVD_Bidiagonalize(w, e, norm);
  SVD_AccumulateTransforms(w, V, e);
  float* const wv = w.ToFloatPtr();
  float* const ev = e.ToFloatPtr();
  // The sweeps rotate whole columns of U and V; they work on transposed copies, where a column
  // is a row, and the copies go back at the end.
  kyMatXScratch uScratch, vScratch;
  const kyMatXRows ut{KY_MATX_SCRATCH_FLOATS(uScratch, n * m), m};
  const kyMatXRows vt{KY_MATX_SCRATCH_FLOATS(vScratch, n * n), n};
  TransposeInto(ut, Rows(), m, n);
  TransposeInto(vt, V.Rows(), n, n);
  const bool converged = SVD_Diagonalize(wv, ev, norm, ut, vt);
  TransposeInto(Rows(), ut, n, m);
  TransposeInto(V.Rows(), vt, n, n);
  return converged;
}

bool kyMatX::SVD_Diagonalize(float* wv, float* ev, float norm, const kyMatXRows ut, const kyMatXRows vt) {
  const int m = rows;
  const int n = columns;

  for (int k = n - 1; k >= 0; k--) {
    for (int iteration = 1;; iteration++) {
      bool cancel = true;
      int l;
      for (l = k; l >= 0; l--) {
        // ev[0] is always 0; the index test also stops a NaN norm from reaching wv[-1].
        if (l == 0 || std::fabs(ev[l]) + norm == norm) {
          cancel = false;
          break;
        }
        if (std::fabs(wv[l - 1]) + norm == norm) break;
      }
      if (cancel) {
        float c = 0.0f;
        float s = 1.0f;
        for (int i = l; i <= k; i++) {
          const float f = s * ev[i];
          ev[i] = c * ev[i];
          if (std::fabs(f) + norm == norm) break;
          const float g = wv[i];
          float h = SafeHypot(f, g);
          wv[i] = h;
          h = 1.0f / h;
          c = g * h;
          s = -f * h;
          RotateRows(ut, m, l - 1, i, c, s);
        }
      }
      float z = wv[k];
      if (l == k) {
        if (z < 0.0f) {
          wv[k] = -z;
          for (int j = 0; j < n; j++) vt[k][j] = -vt[k][j];
        }
        break;
      }
      if (iteration >= SVD_MAX_SWEEPS) return false;

      float x = wv[l];
      float y = wv[k - 1];
      float g = ev[k - 1];
      float h = ev[k];
      float f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0f * h * y);
      g = SafeHypot(f, 1.0f);
      f = ((x - z) * (x + z) + h * ((y / (f + (f >= 0.0f ? g : -g))) - h)) / x;

      float c = 1.0f;
      float s = 1.0f;
      for (int j = l; j < k; j++) {
        const int i = j + 1;
        g = ev[i];
        y = wv[i];
        h = s * g;
        g = c * g;
        z = SafeHypot(f, h);
        ev[j] = z;
        c = f / z;
        s = h / z;
        f = x * c + g * s;
        g = g * c - x * s;
        h = y * s;
        y = y * c;
        RotateRows(vt, n, j, i, c, s);
        z = SafeHypot(f, h);
        wv[j] = z;
        if (z != 0.0f) {
          z = 1.0f / z;
          c = f * z;
          s = h * z;
        }
        f = c * g + s * y;
        x = c * y - s * g;
        RotateRows(ut, m, j, i, c, s);
      }
      ev[l] = 0.0f;
      ev[k] = f;
      wv[k] = x;
    }
  }
  return true;
}

void kyMatX::SVD_Solve(kyVecX& x, const kyVecX& b, const kyVecX& w, const kyMatX& V) const {
  const kyMatXRows vr = V.Rows();
  const kyMatXRows self = Rows();
  const int nRows = rows;
  const int nColumns = columns;
  const int m = nRows;
  const int n = nColumns;
  KY_MATX_STACK_VECTOR(t, n);
  for (int i = 0; i < n; i++) {
    float sum = 0.0f;
    if (w[i] >= SVD_ZERO) {
      for (int j = 0; j < m; j++) sum += self[j][i] * b[j];
      sum /= w[i];
    }
    t[i] = sum;
  }
  for (int i = 0; i < n; i++) {
    float sum = 0.0f;
    for (int j = 0; j < n; j++) sum += vr[i][j] * t[j];
    x[i] = sum;
  }
}

void kyMatX::SVD_Inverse(kyMatX& inv, const kyVecX& w, const kyMatX& V) const {
  const kyMatXRows self = Rows();
  const int n = rows;
  // A copy, not an assignment, so the caller's temporaries stay where they are.
  kyMatX scaled(V);
  for (int k = 0; k < n; k++) {
    const float f = w[k] >= SVD_ZERO ? 1.0f / w[k] : 0.0f;
    for (int j = 0; j < n; j++) scaled[j][k] *= f;
  }
  inv.SetDimensions(n, n);
  for (int l = 0; l < n; l++) {
    for (int c = 0; c < n; c++) {
      float sum = 0.0f;
      for (int k = 0; k < n; k++) sum += scaled[l][k] * self[c][k];
      inv[l][c] = sum;
    }
  }
}

void kyMatX::SVD_Reconstruct(kyMatX& m, const kyVecX& w, const kyMatX& V) const {
  const kyMatXRows vr = V.Rows();
  const kyMatXRows self = Rows();
  const int nRows = rows;
  const int nColumns = columns;
  const int r = nRows;
  const int n = nColumns;
  m.SetDimensions(r, n);
  for (int i = 0; i < r; i++) {
    for (int j = 0; j < n; j++) {
      float sum = 0.0f;
      for (int k = 0; k < n; k++) {
        if (w[k] >= SVD_ZERO) sum += self[i][k] * w[k] * vr[j][k];
      }
      m[i][j] = sum;
    }
  }
}
