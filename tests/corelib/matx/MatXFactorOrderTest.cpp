// The factorisations against their plain one-element-at-a-time forms, kept here as references:
// every element sees the same operations in the same order, so factors, failures and what a
// failure leaves behind are equal bit for bit, at sizes around every grouping of the fast forms.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/corelib/matx/MatXTestUtil.h"

using namespace matxtest;

namespace {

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
        if (std::fabs(m[j][i]) > best) {
          best = std::fabs(m[j][i]);
          pivot = j;
        }
      }
    }
    if (best == 0.0f) return false;
    if (pivot != i) {
      std::swap(index[i], index[pivot]);
      m.SwapRows(i, pivot);
      d = -d;
    }
    const float ratio = 1.0f / m[i][i];
    for (int j = i + 1; j < nRows; j++) m[j][i] *= ratio;
    for (int j = i + 1; j < nRows; j++) {
      for (int k = i + 1; k < nColumns; k++) m[j][k] -= m[j][i] * m[i][k];
    }
  }
  if (det) {
    for (int i = 0; i < p; i++) d *= m[i][i];
    *det = d;
  }
  return true;
}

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
    if (s <= 0.0f) return false;
    q[j] = 1.0f / std::sqrt(s);
    m[j][j] = s * q[j];
  }
  return true;
}

bool ReferenceLDLT(kyMatX& m) {
  const int n = m.GetRows();
  std::vector<float> t(n);
  for (int i = 0; i < n; i++) {
    float d = m[i][i];
    for (int j = 0; j < i; j++) {
      t[j] = m[j][j] * m[i][j];
      d -= m[i][j] * t[j];
    }
    if (d == 0.0f) return false;
    m[i][i] = d;
    const float invD = 1.0f / d;
    for (int j = i + 1; j < n; j++) {
      float sum = m[j][i];
      for (int k = 0; k < i; k++) sum -= m[j][k] * t[k];
      m[j][i] = invD * sum;
    }
  }
  return true;
}

// Equal bits, so a NaN or a signed zero cannot hide a difference.
void ExpectSameBits(const kyMatX& got, const kyMatX& want, const char* what, int n) {
  ASSERT_EQ(got.GetRows(), want.GetRows());
  ASSERT_EQ(got.GetColumns(), want.GetColumns());
  const int count = got.GetRows() * got.GetColumns();
  for (int i = 0; i < count; i++) {
    ASSERT_EQ(std::memcmp(got.ToFloatPtr() + i, want.ToFloatPtr() + i, sizeof(float)), 0)
        << what << " n " << n << " element " << i << ": " << got.ToFloatPtr()[i] << " vs " << want.ToFloatPtr()[i];
  }
}

const int sizes[] = {1, 2, 3, 4, 5, 7, 8, 9, 13, 17, 64, 130};

}  // namespace

TEST(MatXFactorOrder, LUEqualsTheOneColumnAtATimeForm) {
  for (int n : sizes) {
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
    ExpectSameBits(fast, plain, "LU shape", s.rows * 100 + s.columns);
    EXPECT_EQ(fastIndex, plainIndex);
  }
  // A zero pivot inside a column group and at its start: the same refusal and the same leftovers.
  for (int zeroAt : {0, 5, 6, 8, 11}) {
    kyMatX a = General(12, 3);
    for (int j = 0; j < 12; j++) a[zeroAt][j] = j < zeroAt ? a[0][j] : 0.0f;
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
    fast = a;
    plain = a;
    ASSERT_TRUE(fast.LDLT_Factor());
    ASSERT_TRUE(ReferenceLDLT(plain));
    ExpectSameBits(fast, plain, "LDLT", n);
  }
  // Failing at a row inside a group of four and at the start of one: the rows above factorised,
  // the failing row's diagonal and everything the form had not reached as they were.
  for (int at : {0, 3, 4, 6, 9}) {
    kyMatX a = SymmetricPositiveDefinite(11, 5);
    a[at][at] = -1.0e6f;
    kyMatX fast(a), plain(a);
    EXPECT_FALSE(fast.Cholesky_Factor()) << at;
    EXPECT_FALSE(ReferenceCholesky(plain)) << at;
    ExpectSameBits(fast, plain, "Cholesky failed", at);

    // 2 I with small whole entries below row at, and row at equal to row 0: exact arithmetic
    // gives the pivot at exactly 0.
    for (int i = 0; i < 11; i++) {
      for (int j = 0; j < 11; j++) {
        const int lo = i < j ? i : j, hi = i < j ? j : i;
        a[i][j] = i == j ? 2.0f : (hi > at && lo != at ? static_cast<float>((i + j) % 3 - 1) : 0.0f);
      }
    }
    if (at == 0) {
      a[0][0] = 0.0f;
    } else {
      a[at][0] = a[0][at] = 2.0f;
    }
    fast = a;
    plain = a;
    EXPECT_FALSE(fast.LDLT_Factor()) << at;
    EXPECT_FALSE(ReferenceLDLT(plain)) << at;
    ExpectSameBits(fast, plain, "LDLT failed", at);
  }
}
