// The general real eigen solver of kyMatX: orthogonal reduction to upper Hessenberg form, Francis
// double-shift QR iteration to real Schur form, and back-substitution of the eigenvectors.
#include "corelib/math/MatX.h"

namespace {

// Deflation, zero-divisor and overflow threshold of the iteration (a float constant, on purpose far
// below the single-precision epsilon).
constexpr float EIGEN_EPS = 2.0e-16f;

// Iterations spent on one eigenvalue (or pair) before the solve gives up; bounds NaN input too.
constexpr int EIGEN_MAX_ITERATIONS = 30;

inline float Square(float x) { return x * x; }

}  // namespace

// Divides xr + i * xi by yr + i * yi, scaling by the ratio of the divisor's parts so that their
// squares are not summed. For (1 + 2i) / (3 + 4i), r = 0.75 and den = 6.25, giving 0.44 + 0.08i.
// Inputs are taken by value, so the results may go to elements that were also operands. A zero
// divisor is not handled.
void kyMatX::ComplexDivide(float xr, float xi, float yr, float yi, float& cdivr, float& cdivi) {
  if (std::fabs(yr) > std::fabs(yi)) {
    const float r = yi / yr;
    const float den = yr + r * yi;
    cdivr = (xr + r * xi) / den;
    cdivi = (xi - r * xr) / den;
  } else {
    const float r = yr / yi;
    const float den = yi + r * yr;
    cdivr = (r * xr + xi) / den;
    cdivi = (r * xi - xr) / den;
  }
}

// d receives the real and e the imaginary parts of the eigenvalues, while the matrix is replaced
// by the eigenvectors, which are not normalized. A complex pair shares two columns: the real and
// imaginary parts of the vector whose eigenvalue has the positive imaginary part.
bool kyMatX::Eigen_Solve(kyVecX& d, kyVecX& e) {
  const int n = rows;
  d.Zero(n);
  e.Zero(n);
  kyMatX H(n, n);
  // The iteration runs on a copy because Hessenberg_Reduce turns this matrix into the accumulated
  // transformation that Hessenberg_ToRealSchur continues.
  kySIMD::activeProcessor->Copy16(H.ToFloatPtr(), data, n * n);
  Hessenberg_Reduce(H);
  return Hessenberg_ToRealSchur(H, d, e);
}

void kyMatX::Hessenberg_Reduce(kyMatX& matrixH) {
  const int n = matrixH.GetRows();
  const kyMatXRows H = matrixH.Rows();
  const int high = n - 1;
  KY_MATX_STACK_VECTOR(ort, n);
  ort.Zero();
  // Each pass reflects column m - 1 to clear it below the subdiagonal. Up to size 2 there is
  // nothing to clear, and the transformation stays the identity.
  for (int m = 1; m < high; m++) {
    float scale = 0.0f;
    for (int i = m; i <= high; i++) scale += std::fabs(H[i][m - 1]);
    if (scale == 0.0f) continue;
    float h = 0.0f;
    for (int i = high; i >= m; i--) {
      ort[i] = H[i][m - 1] / scale;
      h += ort[i] * ort[i];
    }
    float g = std::sqrt(h);
    // The sign opposite to ort[m] avoids cancellation in the subtraction below.
    if (ort[m] > 0.0f) g = -g;
    h -= ort[m] * g;
    ort[m] -= g;
    for (int j = m; j < n; j++) {
      float f = 0.0f;
      for (int i = high; i >= m; i--) f += ort[i] * H[i][j];
      f /= h;
      for (int i = m; i <= high; i++) H[i][j] -= f * ort[i];
    }
    // The same reflection is applied from the right as well, which makes the step a similarity
    // transform and preserves the eigenvalues.
    for (int i = 0; i <= high; i++) {
      float f = 0.0f;
      for (int j = high; j >= m; j--) f += ort[j] * H[i][j];
      f /= h;
      for (int j = m; j <= high; j++) H[i][j] -= f * ort[j];
    }
    // H[m][m - 1] now takes the new subdiagonal element, so the first vector component lives on in
    // ort[m]. The others stay in H below the subdiagonal, where the accumulation reads them.
    ort[m] = scale * ort[m];
    H[m][m - 1] = scale * g;
  }

  Identity(n, n);
  const kyMatXRows V = Rows();
  for (int m = high - 1; m >= 1; m--) {
    if (H[m][m - 1] == 0.0f) continue;
    for (int i = m + 1; i <= high; i++) ort[i] = H[i][m - 1];
    for (int j = m; j <= high; j++) {
      float g = 0.0f;
      for (int i = m; i <= high; i++) g += ort[i] * V[i][j];
      // ort[m] * H[m][m - 1] equals minus h in unscaled size, which is why the update below adds.
      // Dividing twice avoids forming that product, which could underflow.
      g = (g / ort[m]) / H[m][m - 1];
      for (int i = m; i <= high; i++) V[i][j] += g * ort[i];
    }
  }
}

// Finds eigenvalues from the bottom right corner upwards, with n as the last row of the active
// block, then solves for the vectors of the triangular form and maps them back through V. V must
// hold the transformation from Hessenberg_Reduce on entry.
bool kyMatX::Hessenberg_ToRealSchur(kyMatX& matrixH, kyVecX& d, kyVecX& e) {
  const kyMatXRows V = Rows();
  const kyMatXRows H = matrixH.Rows();
  const int nn = matrixH.GetRows();
  int n = nn - 1;
  const float eps = EIGEN_EPS;
  float exshift = 0.0f;
  float p = 0.0f, q = 0.0f, r = 0.0f, s = 0.0f, z = 0.0f, t, w, x, y;

  float norm = 0.0f;
  for (int i = 0; i < nn; i++) {
    // Starts at the subdiagonal because the elements below it still hold leftover reflection
    // vectors.
    for (int j = i > 0 ? i - 1 : 0; j < nn; j++) norm += std::fabs(H[i][j]);
  }

  int iter = 0;
  while (n >= 0) {
    int l = n;
    while (l > 0) {
      s = std::fabs(H[l - 1][l - 1]) + std::fabs(H[l][l]);
      // With both diagonal neighbours zero the test would compare against zero, so the norm stands
      // in.
      if (s == 0.0f) s = norm;
      if (std::fabs(H[l][l - 1]) < eps * s) break;
      l--;
    }

    if (l == n) {
      // One root.
      H[n][n] = H[n][n] + exshift;
      d[n] = H[n][n];
      e[n] = 0.0f;
      n--;
      iter = 0;
    } else if (l == n - 1) {
      // Two roots.
      w = H[n][n - 1] * H[n - 1][n];
      p = (H[n - 1][n - 1] - H[n][n]) * 0.5f;
      // q is the discriminant of the trailing 2 x 2 block: not negative means two real roots,
      // negative a complex pair. For rows (2, 1) and (1, 2), p = 0 and q = 1, giving the roots 3
      // and 2 - 1/1 = 1.
      q = p * p + w;
      z = std::sqrt(std::fabs(q));
      H[n][n] = H[n][n] + exshift;
      H[n - 1][n - 1] = H[n - 1][n - 1] + exshift;
      x = H[n][n];
      if (q >= 0.0f) {
        // z takes the sign of p so that the terms add up; the other root follows from w / z
        // without cancellation.
        z = p >= 0.0f ? p + z : p - z;
        d[n - 1] = x + z;
        d[n] = d[n - 1];
        if (z != 0.0f) d[n] = x - w / z;
        e[n - 1] = 0.0f;
        e[n] = 0.0f;
        x = H[n][n - 1];
        s = std::fabs(x) + std::fabs(z);
        p = x / s;
        q = z / s;
        r = std::sqrt(p * p + q * q);
        p = p / r;
        q = q / r;
        // Rotates the block to triangular form. Rows run to the full width and V is rotated too,
        // because back-substitution needs the complete Schur form and not just the active block.
        for (int j = n - 1; j < nn; j++) {
          z = H[n - 1][j];
          H[n - 1][j] = q * z + p * H[n][j];
          H[n][j] = q * H[n][j] - p * z;
        }
        for (int i = 0; i <= n; i++) {
          z = H[i][n - 1];
          H[i][n - 1] = q * z + p * H[i][n];
          H[i][n] = q * H[i][n] - p * z;
        }
        for (int i = 0; i < nn; i++) {
          z = V[i][n - 1];
          V[i][n - 1] = q * z + p * V[i][n];
          V[i][n] = q * V[i][n] - p * z;
        }
      } else {
        d[n - 1] = x + p;
        d[n] = x + p;
        // The positive imaginary part comes first. Back-substitution relies on this order to
        // recognise the lower row of a pair.
        e[n - 1] = z;
        e[n] = -z;
      }
      n = n - 2;
      iter = 0;
    } else {
      // No convergence yet: a bounded number of double-shift steps.
      if (iter == EIGEN_MAX_ITERATIONS) return false;
      x = H[n][n];
      y = 0.0f;
      w = 0.0f;
      if (l < n) {
        y = H[n - 1][n - 1];
        w = H[n][n - 1] * H[n - 1][n];
      }
      if (iter == 10) {
        // Exceptional shift.
        exshift += x;
        for (int i = 0; i <= n; i++) H[i][i] -= x;
        // l is at most n - 2 in this branch, so n - 2 is a valid index.
        s = std::fabs(H[n][n - 1]) + std::fabs(H[n - 1][n - 2]);
        x = y = 0.75f * s;
        w = -0.4375f * s * s;
      }
      iter++;

      // Looks upwards for two small consecutive subdiagonal elements, so that the step can start
      // at m instead of l. p, q and r form the scaled first column of the double-shift product.
      int m = n - 2;
      while (m >= l) {
        z = H[m][m];
        r = x - z;
        s = y - z;
        p = (r * s - w) / H[m + 1][m] + H[m][m + 1];
        q = H[m + 1][m + 1] - z - r - s;
        r = H[m + 2][m + 1];
        s = std::fabs(p) + std::fabs(q) + std::fabs(r);
        p = p / s;
        q = q / s;
        r = r / s;
        // Must precede the next test, which would read column -1 when m is 0.
        if (m == l) break;
        if (std::fabs(H[m][m - 1]) * (std::fabs(q) + std::fabs(r)) <
            eps * (std::fabs(p) * (std::fabs(H[m - 1][m - 1]) + std::fabs(z) + std::fabs(H[m + 1][m + 1])))) {
          break;
        }
        m--;
      }
      // Clears what lies below the subdiagonal, including old reflection vectors, before the step
      // uses those places.
      for (int i = m + 2; i <= n; i++) {
        H[i][i - 2] = 0.0f;
        if (i > m + 2) H[i][i - 3] = 0.0f;
      }

      // Double QR step on rows l..n and columns m..n.
      for (int k = m; k <= n - 1; k++) {
        // The last reflection spans two rows instead of three, so r and row k + 2 drop out.
        const bool notlast = k != n - 1;
        if (k != m) {
          p = H[k][k - 1];
          q = H[k + 1][k - 1];
          r = notlast ? H[k + 2][k - 1] : 0.0f;
          x = std::fabs(p) + std::fabs(q) + std::fabs(r);
          if (x != 0.0f) {
            p = p / x;
            q = q / x;
            r = r / x;
          }
        }
        if (x == 0.0f) break;
        s = std::sqrt(p * p + q * q + r * r);
        // Giving s the sign of p keeps p + s from cancelling.
        if (p < 0.0f) s = -s;
        if (s != 0.0f) {
          if (k != m) {
            H[k][k - 1] = -s * x;
          } else if (l != m) {
            H[k][k - 1] = -H[k][k - 1];
          }
          p = p + s;
          x = p / s;
          y = q / s;
          z = r / s;
          q = q / p;
          r = r / p;
          for (int j = k; j < nn; j++) {
            p = H[k][j] + q * H[k + 1][j];
            if (notlast) {
              p = p + r * H[k + 2][j];
              H[k + 2][j] = H[k + 2][j] - p * z;
            }
            H[k][j] = H[k][j] - p * x;
            H[k + 1][j] = H[k + 1][j] - p * y;
          }
          // Below row k + 3 these columns are still zero, so the column update can stop there, or
          // at n if that is nearer.
          const int iEnd = n < k + 3 ? n : k + 3;
          for (int i = 0; i <= iEnd; i++) {
            p = x * H[i][k] + y * H[i][k + 1];
            if (notlast) {
              p = p + z * H[i][k + 2];
              H[i][k + 2] = H[i][k + 2] - p * r;
            }
            H[i][k] = H[i][k] - p;
            H[i][k + 1] = H[i][k + 1] - p * q;
          }
          for (int i = 0; i < nn; i++) {
            p = x * V[i][k] + y * V[i][k + 1];
            if (notlast) {
              p = p + z * V[i][k + 2];
              V[i][k + 2] = V[i][k + 2] - p * r;
            }
            V[i][k] = V[i][k] - p;
            V[i][k + 1] = V[i][k + 1] - p * q;
          }
        }
      }
    }
  }

  if (norm == 0.0f) return false;

  // Back-substitute to find the vectors of the upper triangular form.
  for (n = nn - 1; n >= 0; n--) {
    p = d[n];
    q = e[n];
    if (q == 0.0f) {
      int l = n;
      H[n][n] = 1.0f;
      for (int i = n - 1; i >= 0; i--) {
        w = H[i][i] - p;
        r = 0.0f;
        for (int j = l; j <= n; j++) r = r + H[i][j] * H[j][n];
        // A negative e[i] marks the lower row of a 2 x 2 block. Its coefficients are kept in z and
        // s, and both unknowns are solved when i reaches the upper row.
        if (e[i] < 0.0f) {
          z = w;
          s = r;
        } else {
          l = i;
          if (e[i] == 0.0f) {
            // A zero w means a repeated eigenvalue; a tiny divisor relative to the norm replaces
            // it.
            H[i][n] = w != 0.0f ? -r / w : -r / (eps * norm);
          } else {
            x = H[i][i + 1];
            y = H[i + 1][i];
            q = Square(d[i] - p) + Square(e[i]);
            t = (x * s - z * r) / q;
            H[i][n] = t;
            H[i + 1][n] = std::fabs(x) > std::fabs(z) ? (-r - w * t) / x : (-s - y * t) / z;
          }
          t = std::fabs(H[i][n]);
          // Rescales the column once t passes about 7e7, where eps * t * t exceeds one, so that
          // growth cannot overflow.
          if ((eps * t) * t > 1.0f) {
            for (int j = i; j <= n; j++) H[j][n] = H[j][n] / t;
          }
        }
      }
    } else if (q < 0.0f) {
      int l = n - 1;
      // Fixes the last component of the vector at 0 + 1i and solves for the one above, dividing by
      // the larger off-diagonal element.
      if (std::fabs(H[n][n - 1]) > std::fabs(H[n - 1][n])) {
        H[n - 1][n - 1] = q / H[n][n - 1];
        H[n - 1][n] = -(H[n][n] - p) / H[n][n - 1];
      } else {
        ComplexDivide(0.0f, -H[n - 1][n], H[n - 1][n - 1] - p, q, H[n - 1][n - 1], H[n - 1][n]);
      }
      H[n][n - 1] = 0.0f;
      H[n][n] = 1.0f;
      for (int i = n - 2; i >= 0; i--) {
        float ra = 0.0f, sa = 0.0f;
        for (int j = l; j <= n; j++) {
          ra = ra + H[i][j] * H[j][n - 1];
          sa = sa + H[i][j] * H[j][n];
        }
        w = H[i][i] - p;
        if (e[i] < 0.0f) {
          z = w;
          r = ra;
          s = sa;
        } else {
          l = i;
          if (e[i] == 0.0f) {
            ComplexDivide(-ra, -sa, w, q, H[i][n - 1], H[i][n]);
          } else {
            x = H[i][i + 1];
            y = H[i + 1][i];
            // vr and vi are the complex determinant of the 2 x 2 system; if both vanish, a small
            // value scaled by the norm is substituted.
            float vr = Square(d[i] - p) + Square(e[i]) - q * q;
            const float vi = (d[i] - p) * 2.0f * q;
            if (vr == 0.0f && vi == 0.0f) {
              vr = eps * norm * (std::fabs(w) + std::fabs(q) + std::fabs(x) + std::fabs(y) + std::fabs(z));
            }
            ComplexDivide(x * r - z * ra + q * sa, x * s - z * sa - q * ra, vr, vi, H[i][n - 1], H[i][n]);
            if (std::fabs(x) > std::fabs(z) + std::fabs(q)) {
              H[i + 1][n - 1] = (-ra - w * H[i][n - 1] + q * H[i][n]) / x;
              H[i + 1][n] = (-sa - w * H[i][n] - q * H[i][n - 1]) / x;
            } else {
              ComplexDivide(-r - y * H[i][n - 1], -s - y * H[i][n], z, q, H[i + 1][n - 1], H[i + 1][n]);
            }
          }
          t = std::fmax(std::fabs(H[i][n - 1]), std::fabs(H[i][n]));
          if ((eps * t) * t > 1.0f) {
            for (int j = i; j <= n; j++) {
              H[j][n - 1] = H[j][n - 1] / t;
              H[j][n] = H[j][n] / t;
            }
          }
        }
      }
    }
  }

  // Back transformation to the eigenvectors of the original matrix.
  for (int j = nn - 1; j >= 0; j--) {
    for (int i = 0; i < nn; i++) {
      z = 0.0f;
      for (int k = 0; k <= j; k++) z = z + V[i][k] * H[k][j];
      V[i][j] = z;
    }
  }
  return true;
}
