// The factorisations against their plain one-element-at-a-time forms, kept here as references:
// every element sees the same operations in the same order, so factors, failures and what a
// failure leaves behind are equal bit for bit, at sizes around every grouping of the fast forms.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/corelib/matx/MatXTestUtil.h"

using namespace matxtest;

namespace {

// Holds scalar versions of LU, Cholesky, LDLT, the singular value decomposition and the triangular
// solves, and runs each beside the kyMatX method on equal input. The factorisations must agree bit
// for bit, so the order of the float operations here is part of the test: reordering a sum, or
// turning a reciprocal and multiplication into a division, can break the comparison. Where LU,
// Cholesky or LDLT refuses a matrix, both forms must return false and leave the same partly
// written elements. The solves share one factor and are compared within a tolerance.
bool ReferenceLU(kyMatX& m, int* index, float* det) {
  const int nRows = m.GetRows(), nColumns = m.GetColumns();
  if (index) {
    for (int i = 0; i < nRows; i++) index[i] = i;
  }
  float d = 1.0f;
  const int p = nRows < nColumns ? nRows : nColumns;
  for (int i = 0; i < p; i++) {
    int pivot = i;
    float best = std::fabs(m[i][i]);
    if (index) {
      for (int j = i + 1; j < nRows; j++) {
        // A strict comparison keeps the upper row on a tie, and both forms must choose alike for
        // the index arrays to match.
        if (std::fabs(m[j][i]) > best) {
          best = std::fabs(m[j][i]);
          pivot = j;
        }
      }
    }
    // Without an index there was no search, so a zero diagonal element fails even if a lower row
    // could serve. Earlier columns and exchanges stay in place, and det is not written.
    if (best == 0.0f) return false;
    if (pivot != i) {
      // pivot differs from i only after a search, which needs an index, so index is not null here.
      std::swap(index[i], index[pivot]);
      m.SwapRows(i, pivot);
      d = -d;
    }
    // The reciprocal is rounded once and then multiplied in, which can differ in the last bit from
    // dividing each element.
    const float ratio = 1.0f / m[i][i];
    for (int j = i + 1; j < nRows; j++) m[j][i] *= ratio;
    // Updates the whole remaining block before the next pivot is chosen. Without exchanges, rows
    // (2, 1) and (4, 5) give the multiplier 2 and then 5 - 2 * 1 = 3, so the determinant is 2 * 3
    // = 6.
    for (int j = i + 1; j < nRows; j++) {
      for (int k = i + 1; k < nColumns; k++) m[j][k] -= m[j][i] * m[i][k];
    }
  }
  if (det) {
    // d enters as 1 or -1 from the row exchanges, and multiplying it in first fixes the order of
    // the product.
    for (int i = 0; i < p; i++) d *= m[i][i];
    *det = d;
  }
  return true;
}

// Works down the rows, writing the lower triangle and leaving the upper one alone. q keeps the
// reciprocals of the finished diagonal. For rows (4, 2) and (2, 5), the diagonal 4 becomes 2, the
// 2 below it becomes 2 * 0.5 = 1, and 5 - 1 = 4 gives the last diagonal, 2.
bool ReferenceCholesky(kyMatX& m) {
  const int n = m.GetRows();
  std::vector<float> q(n);
  for (int j = 0; j < n; j++) {
    for (int k = 0; k < j; k++) {
      float sum = m[j][k];
      for (int l = 0; l < k; l++) sum -= m[j][l] * m[k][l];
      m[j][k] = sum * q[k];
    }
    float s = m[j][j];
    for (int l = 0; l < j; l++) s -= m[j][l] * m[j][l];
    // Leaves before the diagonal is stored, so the failing row has its new elements to the left
    // but its old diagonal.
    if (s <= 0.0f) return false;
    q[j] = 1.0f / std::sqrt(s);
    // Formed as s times the reciprocal root, not as sqrt(s), since the two can round differently.
    m[j][j] = s * q[j];
  }
  return true;
}

// Leaves D on the diagonal and the unit lower factor below it, whose ones are not stored. For rows
// (4, 2) and (2, 5), the element below 4 becomes 0.25 * 2 = 0.5, then t[0] = 4 * 0.5 = 2 and the
// second pivot is 5 - 0.5 * 2 = 4.
bool ReferenceLDLT(kyMatX& m) {
  const int n = m.GetRows();
  std::vector<float> t(n);
  for (int i = 0; i < n; i++) {
    float d = m[i][i];
    for (int j = 0; j < i; j++) {
      t[j] = m[j][j] * m[i][j];
      d -= m[i][j] * t[j];
    }
    // Just an exact zero is refused; negative pivots are accepted, unlike in the Cholesky form.
    // The diagonal keeps its input value on failure.
    if (d == 0.0f) return false;
    m[i][i] = d;
    const float invD = 1.0f / d;
    for (int j = i + 1; j < n; j++) {
      float sum = m[j][i];
      // t holds row i already multiplied by D, so the sum over D needs no further factor.
      for (int k = 0; k < i; k++) sum -= m[j][k] * t[k];
      m[j][i] = invD * sum;
    }
  }
  return true;
}

// The singular value decomposition with its reflections walked down the columns and its rotations
// applied to the columns of U and V in place.
void ReferenceRotateColumns(const kyMatX& matrix, int a, int b, float c, float s) {
  const kyMatXRows m = matrix.Rows();
  for (int j = 0; j < matrix.GetRows(); j++) {
    // Both elements are read before either is written, because each new value needs both old ones.
    // With c = 0 and s = 1 the pair (y, z) becomes (z, -y).
    const float y = m[j][a];
    const float z = m[j][b];
    m[j][a] = y * c + z * s;
    m[j][b] = z * c - y * s;
  }
}

// Reduces the matrix to two diagonals by alternating column and row reflections. The main diagonal
// goes to w and the one above it to e, with e[0] = 0, while the reflection vectors stay in a,
// where the accumulation step reads them.
void ReferenceBidiagonalize(kyMatX& a, kyVecX& w, kyVecX& e, float& norm) {
  float* const wv = w.ToFloatPtr();
  float* const ev = e.ToFloatPtr();
  const kyMatXRows self = a.Rows();
  const int nRows = a.GetRows();
  const int nColumns = a.GetColumns();
  const int m = nRows;
  const int n = nColumns;
  float g = 0.0f, scale = 0.0f, s = 0.0f;
  norm = 0.0f;
  for (int i = 0; i < n; i++) {
    // Stores the result of the previous pass's row reflection, so it has to come before g and
    // scale are cleared.
    ev[i] = scale * g;
    const int l = i + 1;
    g = s = scale = 0.0f;
    if (i < m) {
      // Dividing by the sum of magnitudes keeps the squares from overflowing or vanishing; the
      // factor is multiplied back in afterwards. A column of zeros needs no reflection and is
      // skipped.
      for (int k = i; k < m; k++) scale += std::fabs(self[k][i]);
      if (scale != 0.0f) {
        for (int k = i; k < m; k++) {
          self[k][i] /= scale;
          s += self[k][i] * self[k][i];
        }
        const float f = self[i][i];
        // g takes the sign opposite to f, so f - g adds magnitudes and loses no digits. For a
        // column (3, 4) the scale is 7, g is -5/7 and the stored diagonal is 7 * -5/7 = -5.
        g = f >= 0.0f ? -std::sqrt(s) : std::sqrt(s);
        const float h = f * g - s;
        self[i][i] = f - g;
        for (int j = l; j < n; j++) {
          float sum = 0.0f;
          for (int k = i; k < m; k++) sum += self[k][i] * self[k][j];
          const float t = sum / h;
          for (int k = i; k < m; k++) self[k][j] += t * self[k][i];
        }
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
        // Uses the entries of e beyond i as scratch space. Each is overwritten with its real value
        // when the outer loop reaches it.
        for (int k = l; k < n; k++) ev[k] = self[i][k] * invH;
        for (int j = l; j < m; j++) {
          float t = 0.0f;
          for (int k = l; k < n; k++) t += self[j][k] * self[i][k];
          for (int k = l; k < n; k++) self[j][k] += t * ev[k];
        }
        for (int k = l; k < n; k++) self[i][k] *= scale;
      }
    }
    // The largest such sum is the yardstick by which the iteration later judges an element
    // negligible.
    const float a = std::fabs(wv[i]) + std::fabs(ev[i]);
    if (a > norm) norm = a;
  }
}

// Turns the stored reflections into V and then, inside a, into U. Both loops run from the last
// column to the first, so that each reflection meets the part already built.
void ReferenceAccumulate(kyMatX& a, kyVecX& w, kyMatX& V, const kyVecX& e) {
  float* const wv = w.ToFloatPtr();
  const kyMatXRows vr = V.Rows();
  const kyMatXRows self = a.Rows();
  const int nRows = a.GetRows();
  const int nColumns = a.GetColumns();
  const int m = nRows;
  const int n = nColumns;
  for (int i = n - 1; i >= 0; i--) {
    const int l = i + 1;
    if (i < n - 1) {
      const float g = e[i + 1];
      if (g != 0.0f) {
        // Divides twice rather than once by the product of the two, which could underflow.
        for (int j = l; j < n; j++) vr[j][i] = (self[i][j] / self[i][l]) / g;
        for (int j = l; j < n; j++) {
          float t = 0.0f;
          for (int k = l; k < n; k++) t += self[i][k] * vr[k][j];
          for (int k = l; k < n; k++) vr[k][j] += t * vr[k][i];
        }
      }
      for (int j = l; j < n; j++) vr[i][j] = vr[j][i] = 0.0f;
    }
    vr[i][i] = 1.0f;
  }
  for (int i = n - 1; i >= 0; i--) {
    const int l = i + 1;
    float g = wv[i];
    // Clears the row reflections kept above the diagonal. The loop for V reads them, so it has to
    // be finished before this one starts.
    for (int j = l; j < n; j++) self[i][j] = 0.0f;
    if (g != 0.0f) {
      g = 1.0f / g;
      for (int j = l; j < n; j++) {
        float sum = 0.0f;
        for (int k = l; k < m; k++) sum += self[k][i] * self[k][j];
        const float t = (sum / self[i][i]) * g;
        for (int k = i; k < m; k++) self[k][j] += t * self[k][i];
      }
      for (int j = i; j < m; j++) self[j][i] *= g;
    } else {
      for (int j = i; j < m; j++) self[j][i] = 0.0f;
    }
    // Completes the reflection, which is the identity plus a product of vectors. For a zero
    // singular value the column was just cleared, so it becomes a unit vector.
    self[i][i] += 1.0f;
  }
}

bool ReferenceSVD(kyMatX& a, kyVecX& w, kyMatX& V) {
  const int m = a.GetRows();
  const int n = a.GetColumns();
  // Wide matrices are refused before w and V are touched.
  if (m < n) return false;
  w.Zero(n);
  V.Zero(n, n);
  KY_MATX_STACK_VECTOR(e, n);
  e.Zero();
  float norm;
  ReferenceBidiagonalize(a, w, e, norm);
  ReferenceAccumulate(a, w, V, e);
  float* const wv = w.ToFloatPtr();
  float* const ev = e.ToFloatPtr();
  const kyMatXRows vr = V.Rows();

  // Settles one singular value at a time from the last to the first. Each pass looks for a place
  // to split the bidiagonal matrix, clears a superdiagonal element if a diagonal one vanished, and
  // otherwise performs one shifted QR step on the block from l to k.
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
        // A negligible diagonal element above l leaves cancel set. The sum equals norm when the
        // element is too small to change it in float.
        if (std::fabs(wv[l - 1]) + norm == norm) break;
      }
      if (cancel) {
        float c = 0.0f;
        float s = 1.0f;
        for (int i = l; i <= k; i++) {
          // On the first pass c is 0 and s is 1, so f is ev[l] itself and ev[l] becomes 0. The
          // rotations then carry f along until it is negligible.
          const float f = s * ev[i];
          ev[i] = c * ev[i];
          if (std::fabs(f) + norm == norm) break;
          const float g = wv[i];
          float h = kyMatX::SafeHypot(f, g);
          wv[i] = h;
          h = 1.0f / h;
          c = g * h;
          s = -f * h;
          ReferenceRotateColumns(a, l - 1, i, c, s);
        }
      }
      float z = wv[k];
      // The block has shrunk to one element, so this value has converged. Singular values are not
      // negative, so a sign is moved into the matching column of V.
      if (l == k) {
        if (z < 0.0f) {
          wv[k] = -z;
          for (int j = 0; j < n; j++) vr[j][k] = -vr[j][k];
        }
        break;
      }
      // Convergence is tested before this limit, so a value gets at most 29 QR steps and one last
      // check.
      if (iteration >= 30) return false;

      float x = wv[l];
      float y = wv[k - 1];
      float g = ev[k - 1];
      float h = ev[k];
      // Derives the shift from the lowest two rows of the block, which speeds up convergence of
      // the last element.
      float f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0f * h * y);
      g = kyMatX::SafeHypot(f, 1.0f);
      f = ((x - z) * (x + z) + h * ((y / (f + (f >= 0.0f ? g : -g))) - h)) / x;

      float c = 1.0f;
      float s = 1.0f;
      // Sweeps down the block with pairs of rotations, the first applied to V and the second to U.
      // Each one removes the element the previous one pushed out of the two diagonals.
      for (int j = l; j < k; j++) {
        const int i = j + 1;
        g = ev[i];
        y = wv[i];
        h = s * g;
        g = c * g;
        z = kyMatX::SafeHypot(f, h);
        ev[j] = z;
        c = f / z;
        s = h / z;
        f = x * c + g * s;
        g = g * c - x * s;
        h = y * s;
        y = y * c;
        ReferenceRotateColumns(V, j, i, c, s);
        z = kyMatX::SafeHypot(f, h);
        wv[j] = z;
        // With z = 0 no new angle is defined, and c and s keep the values of the rotation just
        // applied to V.
        if (z != 0.0f) {
          z = 1.0f / z;
          c = f * z;
          s = h * z;
        }
        f = c * g + s * y;
        x = c * y - s * g;
        ReferenceRotateColumns(a, j, i, c, s);
      }
      // The sweep carried f and x in local variables, so the last superdiagonal and diagonal
      // elements must be stored before the next pass tests them.
      ev[l] = 0.0f;
      ev[k] = f;
      wv[k] = x;
    }
  }
  return true;
}

// The solves as substitutions row after row, each sum in column order.
void ReferenceLUSolve(const kyMatX& m, kyVecX& x, const kyVecX& b, const int* index) {
  const int n = m.GetRows();
  for (int i = 0; i < n; i++) {
    // Applies the row exchanges while reading b. As x is written in plain order, x and b must be
    // separate vectors when an index reorders them.
    float s = b[index ? index[i] : i];
    for (int j = 0; j < i; j++) s -= m[i][j] * x[j];
    x[i] = s;
  }
  for (int i = n - 1; i >= 0; i--) {
    float s = x[i];
    for (int j = i + 1; j < n; j++) s -= m[i][j] * x[j];
    // Only the upper factor is divided by its diagonal; the lower one has ones there, which are
    // not stored.
    x[i] = s / m[i][i];
  }
}

void ReferenceSymmetricSolve(const kyMatX& m, kyVecX& x, const kyVecX& b, bool ldlt) {
  const int n = m.GetRows();
  for (int i = 0; i < n; i++) {
    float s = b[i];
    for (int k = 0; k < i; k++) s -= m[i][k] * x[k];
    // The LDLT factor has a unit diagonal, so D is left to the backward pass. Cholesky divides by
    // its diagonal in both passes.
    x[i] = ldlt ? s : s / m[i][i];
  }
  for (int i = n - 1; i >= 0; i--) {
    float s = ldlt ? x[i] / m[i][i] : x[i];
    // Reads column i of the lower triangle as row i of the transposed factor, since the upper
    // triangle does not hold it.
    for (int k = i + 1; k < n; k++) s -= m[k][i] * x[k];
    x[i] = ldlt ? s : s / m[i][i];
  }
}

// Equal bits, so a NaN or a signed zero cannot hide a difference.
void ExpectSameBits(const kyMatX& got, const kyMatX& want, const char* what, int n) {
  // An ASSERT failure returns from this helper alone, and the calling test goes on with its next
  // statement.
  ASSERT_EQ(got.GetRows(), want.GetRows());
  ASSERT_EQ(got.GetColumns(), want.GetColumns());
  const int count = got.GetRows() * got.GetColumns();
  for (int i = 0; i < count; i++) {
    ASSERT_EQ(std::memcmp(got.ToFloatPtr() + i, want.ToFloatPtr() + i, sizeof(float)), 0)
        << what << " n " << n << " element " << i << ": " << got.ToFloatPtr()[i] << " vs " << want.ToFloatPtr()[i];
  }
}

// Below 17 the symmetric factorisations take their plain loops.
const int sizes[] = {1, 2, 3, 4, 5, 7, 8, 9, 13, 16, 17, 18, 21, 64, 130};

}  // namespace

TEST(MatXFactorOrder, LUEqualsTheOneColumnAtATimeForm) {
  for (int n : sizes) {
    // Without pivoting a null index is passed, both index vectors stay zero, and the comparison
    // rests on the matrix and the determinant.
    for (bool pivoting : {true, false}) {
      const kyMatX a = General(n, 100 + n);
      kyMatX fast(a), plain(a);
      std::vector<int> fastIndex(n), plainIndex(n);
      float fastDet = 0.0f, plainDet = 0.0f;
      ASSERT_TRUE(fast.LU_Factor(pivoting ? fastIndex.data() : nullptr, &fastDet));
      ASSERT_TRUE(ReferenceLU(plain, pivoting ? plainIndex.data() : nullptr, &plainDet));
      ExpectSameBits(fast, plain, "LU", n);
      EXPECT_EQ(fastIndex, plainIndex);
      EXPECT_EQ(std::memcmp(&fastDet, &plainDet, sizeof(float)), 0) << n;
    }
  }
  // Random entries pivot on most columns; wide and tall shapes run past the square part.
  struct Shape {
    int rows, columns;
  };
  for (const Shape& s : {Shape{9, 6}, Shape{6, 9}, Shape{70, 64}, Shape{64, 70}, Shape{5, 1}, Shape{1, 5}}) {
    kyMatX a;
    a.Randomize(s.rows, s.columns, 7 + s.rows, -1.0f, 1.0f);
    kyMatX fast(a), plain(a);
    std::vector<int> fastIndex(s.rows), plainIndex(s.rows);
    EXPECT_EQ(fast.LU_Factor(fastIndex.data()), ReferenceLU(plain, plainIndex.data(), nullptr));
    // The label packs the shape into one number, so 906 stands for 9 x 6.
    ExpectSameBits(fast, plain, "LU shape", s.rows * 100 + s.columns);
    EXPECT_EQ(fastIndex, plainIndex);
  }
  // A zero pivot inside a column group and at its start: the same refusal and the same leftovers.
  for (int zeroAt : {0, 5, 6, 8, 11}) {
    kyMatX a = General(12, 3);
    for (int j = 0; j < 12; j++) a[zeroAt][j] = j < zeroAt ? a[0][j] : 0.0f;
    // Each elimination step subtracts a multiple of 0 from this column, so it stays zero in every
    // row. No exchange can then supply a pivot, and the search there ends with best = 0.
    for (int j = 0; j < 12; j++) a[j][zeroAt] = 0.0f;
    kyMatX fast(a), plain(a);
    std::vector<int> fastIndex(12), plainIndex(12);
    EXPECT_FALSE(fast.LU_Factor(fastIndex.data()));
    EXPECT_FALSE(ReferenceLU(plain, plainIndex.data(), nullptr));
    ExpectSameBits(fast, plain, "LU failed", zeroAt);
    EXPECT_EQ(fastIndex, plainIndex);
  }
}

TEST(MatXFactorOrder, CholeskyAndLDLTEqualTheRowAtATimeForms) {
  for (int n : sizes) {
    const kyMatX a = SymmetricPositiveDefinite(n, 200 + n);
    kyMatX fast(a), plain(a);
    ASSERT_TRUE(fast.Cholesky_Factor());
    ASSERT_TRUE(ReferenceCholesky(plain));
    ExpectSameBits(fast, plain, "Cholesky", n);
    // The first factorisation overwrote both copies, so they start again from a.
    fast = a;
    plain = a;
    ASSERT_TRUE(fast.LDLT_Factor());
    ASSERT_TRUE(ReferenceLDLT(plain));
    ExpectSameBits(fast, plain, "LDLT", n);
  }
  // Failing at a row inside a group of four and at the start of one: the rows above factorised,
  // the failing row's diagonal and everything the form had not reached as they were.
  for (int at : {0, 3, 4, 6, 9, 17, 22}) {
    kyMatX a = SymmetricPositiveDefinite(23, 5);
    // Cholesky subtracts squares from the diagonal, so s stays negative in this row whatever lies
    // to its left.
    a[at][at] = -1.0e6f;
    kyMatX fast(a), plain(a);
    EXPECT_FALSE(fast.Cholesky_Factor()) << at;
    EXPECT_FALSE(ReferenceCholesky(plain)) << at;
    ExpectSameBits(fast, plain, "Cholesky failed", at);

    // 2 I with small whole entries below row at, and row at equal to row 0: exact arithmetic
    // gives the pivot at exactly 0.
    for (int i = 0; i < 23; i++) {
      for (int j = 0; j < 23; j++) {
        const int lo = i < j ? i : j, hi = i < j ? j : i;
        // lo and hi are the ordered index pair, which keeps the matrix symmetric. The entries
        // below row at are -1, 0 or 1, and column at is left empty beneath its diagonal.
        a[i][j] = i == j ? 2.0f : (hi > at && lo != at ? static_cast<float>((i + j) % 3 - 1) : 0.0f);
      }
    }
    if (at == 0) {
      a[0][0] = 0.0f;
    } else {
      // The factor element in this row becomes 2 * 0.5 = 1, and the pivot is then 2 - 1 * 2 = 0
      // without any rounding.
      a[at][0] = a[0][at] = 2.0f;
    }
    fast = a;
    plain = a;
    EXPECT_FALSE(fast.LDLT_Factor()) << at;
    EXPECT_FALSE(ReferenceLDLT(plain)) << at;
    ExpectSameBits(fast, plain, "LDLT failed", at);
  }
}

TEST(MatXFactorOrder, SVDEqualsTheColumnWalkingForm) {
  struct Shape {
    int rows, columns;
  };
  // 130 x 127 takes its transposed U from the heap.
  const Shape shapes[] = {{1, 1}, {2, 2}, {3, 2}, {5, 5}, {9, 4}, {17, 17}, {64, 64}, {70, 33}, {130, 127}, {3, 3}};
  for (const Shape& shape : shapes) {
    kyMatX a;
    a.Randomize(shape.rows, shape.columns, 300 + shape.rows, -1.0f, 1.0f);
    if (shape.rows == 3 && shape.columns == 3) {
      // Rank deficient: the cancellation step runs.
      for (int j = 0; j < 3; j++) a[2][j] = a[0][j] + a[1][j];
    }
    // V and w start empty, so both forms must size them as well as fill them.
    kyMatX fast(a), plain(a), fastV, plainV;
    kyVecX fastW, plainW;
    ASSERT_TRUE(fast.SVD_Factor(fastW, fastV));
    ASSERT_TRUE(ReferenceSVD(plain, plainW, plainV));
    const int id = shape.rows * 100 + shape.columns;
    ExpectSameBits(fast, plain, "SVD U", id);
    ExpectSameBits(fastV, plainV, "SVD V", id);
    ASSERT_EQ(fastW.GetSize(), plainW.GetSize());
    EXPECT_EQ(std::memcmp(fastW.ToFloatPtr(), plainW.ToFloatPtr(), plainW.GetSize() * sizeof(float)), 0) << id;
  }
}

// The solves sum the solved part of a row before its nearest columns (LU) or take the transposed
// triangle by rows from the far end (Cholesky, LDLT): within float rounding of the row-after-row
// substitutions.
TEST(MatXFactorOrder, SolvesMatchTheRowAfterRowSubstitutions) {
  for (int n : sizes) {
    kyVecX b;
    b.Randomize(n, 9 + n, -1.0f, 1.0f);
    kyMatX lu = General(n, 400 + n);
    std::vector<int> index(n);
    ASSERT_TRUE(lu.LU_Factor(index.data()));
    kyVecX fast(n), plain(n);
    lu.LU_Solve(fast, b, index.data());
    // Both solves use the factor made by kyMatX, so a difference can come from the substitution
    // alone.
    ReferenceLUSolve(lu, plain, b, index.data());
    // The bound is absolute near zero and relative for large values: 1e-6 at 0 and about 1e-4 at
    // 100.
    for (int i = 0; i < n; i++) EXPECT_NEAR(fast[i], plain[i], 1e-6f * (1.0f + std::fabs(plain[i]))) << "LU " << n;

    for (bool ldlt : {false, true}) {
      kyMatX m = SymmetricPositiveDefinite(n, 500 + n);
      // The conditional runs just one of the two, which matters because either one overwrites m
      // with its own kind of factor.
      ASSERT_TRUE(ldlt ? m.LDLT_Factor() : m.Cholesky_Factor());
      if (ldlt) {
        m.LDLT_Solve(fast, b);
      } else {
        m.Cholesky_Solve(fast, b);
      }
      // The flag must match the factor in m, since the two forms store different diagonals.
      ReferenceSymmetricSolve(m, plain, b, ldlt);
      for (int i = 0; i < n; i++) {
        EXPECT_NEAR(fast[i], plain[i], 1e-6f * (1.0f + std::fabs(plain[i]))) << (ldlt ? "LDLT " : "Cholesky ") << n;
      }
    }
  }
}
